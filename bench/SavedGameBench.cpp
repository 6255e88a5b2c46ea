// Saving and loading a big game: the demo skirmish, headless (the shown parts are written as a new
// game's), filled with soldiers until it has UNITS units (800 unless given; 2000 fills the unit
// pool), played 20 turns and saved. Printed: the save
// (every part through the safe writer) against writing the same bytes raw through K_File (and,
// apart, through the safe writer, whose commit flushes the file to the disk and renames it), and
// the load (the file's walk and every part) against reading the same bytes raw, each as a ratio.
// The load of a saved game also loads its level and models; those are timed apart as a new game
// of the same level and left out of the load's ratio. The units the load rebuilds are also made
// afresh (a new game of the level filled with the same soldiers, no file read): what making the
// objects costs without any reading, the floor under the load's parts; and each part's own load
// step is timed, the costliest listed. Medians of 5 runs, in processor time of this thread (a
// machine busy with other work stretches the wall clock, not the work; the disk's flush is waiting,
// not work, and is left out that way).
// Aims: the save within 3x the raw write, the load within 5x the raw read.
//
//   SavedGameBench [GAME_DIR] [UNITS] [RUNS]
// GAME_DIR defaults to build/ci/demo-game (scripts/build-demo.sh --shared build/ci build/ci/demo-game).
#include "DemoGameBench.h"
#include "ProcessorClock.h"

#include "buildings/Player.h"
#include "k_standard/K_Quaternion.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "platform/UserData.h"
#include "savegame/SavedGame.h"
#include "units/Unit.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int kRuns = 5;
constexpr uint32_t kTurnsBeforeSaving = 20;

// Processor time of this thread, in ms.
struct Clock {
    using time_point = double;
    static double now() { return bench_clock::ThreadMs(); }
};

double Ms(Clock::time_point from) {
    return Clock::now() - from;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Soldiers of the first unit's type, in rows around the players' starts, until the game has
// `units` units or the pool is full.
int FillWithSoldiers(uint32_t units) {
    K_List<Unit*>::Node* cursor = nullptr;
    const Unit* pFirst = gUnitManager.GetFirstPlayerUnit(0, cursor);
    if (!pFirst) return 0;
    const int32_t type = pFirst->m_Type;
    const K_Quaternion facing(0.0f, 0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; gUnitManager.GetFreeList().GetCount() && gUnitManager.GetActiveList().GetCount() < units;
         ++i) {
        const int32_t player = int32_t(i % 2);
        const K_Vector3 start = gPlayerManager.GetPlayer(player)->GetStartPosition();
        const float x = start.x - 30.0f + 2.0f * float((i / 2) % 30), y = start.y - 30.0f + 2.0f * float(i / 60);
        const K_Vector3 at(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
        if (!gUnitManager.CreateUnit(type, player, at, facing, -1)) return 0;
    }
    return 1;
}

int PlayTo(demo_game_bench::DemoGame& game, uint32_t turn) {
    for (int pass = 0; pass < 20000 && gSyncChecksumRing.GetLastTurn() < turn; ++pass) {
        game.Pass(20);
    }
    return gSyncChecksumRing.GetLastTurn() >= turn;
}

// Each part's load step through a timing wrapper around the installed one.
std::array<SavedPartFunction, kSavedGameStepCount + 1> s_PartLoads{};
std::array<std::vector<double>, kSavedGameStepCount + 1> s_PartMs;

template <int Step> int TimedLoad(K_File& file) {
    const Clock::time_point t = Clock::now();
    const int ok = s_PartLoads[Step](file);
    s_PartMs[Step].push_back(Ms(t));
    return ok;
}

template <int... Steps> void TimeEveryPart(std::integer_sequence<int, Steps...>) {
    ((s_PartLoads[Steps + 1] = GetSavedGameStep(Steps + 1).m_Load,
      s_PartLoads[Steps + 1] ? SetSavedGamePart(Steps + 1, GetSavedGameStep(Steps + 1).m_Save, &TimedLoad<Steps + 1>,
                                                GetSavedGameStep(Steps + 1).m_Walk)
                             : void()),
     ...);
}

std::u16string Engine(const std::string& native) {
    return std::u16string(native.begin(), native.end()); // a plain ASCII temporary path
}

} // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/SavedGameBench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string previousFolder = platform::SetUserDataFolder(folder);
    demo_game_bench::DemoGame game;
    const uint32_t wanted = argc > 2 ? uint32_t(std::max(1, std::atoi(argv[2]))) : 800u;
    if (argc > 3) kRuns = std::max(1, std::atoi(argv[3]));
    if (!game.Start("SavedGameBench", argc > 1 ? argv[1] : nullptr)) return 1;
    if (!game.ApplySetup() || game.Begin() != 1) return !game.Fail("the skirmish did not start");
    gTurns.SetEndChecksEnabled(0);
    if (!FillWithSoldiers(wanted)) return !game.Fail("the soldiers could not be made");
    if (!PlayTo(game, kTurnsBeforeSaving)) return !game.Fail("the game stopped");
    const uint32_t units = gUnitManager.GetActiveList().GetCount();

    std::vector<double> save, rawWrite, safeWrite, load, level, rawRead, afresh;
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point t = Clock::now();
        if (WriteSavedGame(K_String(u"Bench")) != 1) return !game.Fail("the game was not saved");
        save.push_back(Ms(t));
    }
    K_String path;
    GetSavedGamePath(K_String(u"Bench"), path);
    std::vector<uint8_t> bytes;
    {
        K_File file;
        if (file.Open(path.GetWide()) != 1) return !game.Fail("the save does not open");
        bytes.resize(size_t(file.GetSize()));
        if (!file.Read(bytes.data(), uint32_t(bytes.size()), 1)) return !game.Fail("the save does not read");
    }
    const std::u16string raw = Engine(std::string(folder) + "/raw.bin");
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point t = Clock::now();
        K_File file;
        if (file.Create(raw.c_str()) != 1 || !file.Write(bytes.data(), uint32_t(bytes.size()), 1))
            return !game.Fail("the raw file was not written");
        file.Close();
        rawWrite.push_back(Ms(t));
    }
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point t = Clock::now();
        K_SafeFileWriter writer;
        if (writer.Open(raw.c_str()) != 1 || !writer.GetFile().Write(bytes.data(), uint32_t(bytes.size()), 1) ||
            writer.Commit() != 1)
            return !game.Fail("the raw file was not written safely");
        safeWrite.push_back(Ms(t));
    }
    for (int run = 0; run < kRuns; ++run) {
        std::vector<uint8_t> back(bytes.size());
        const Clock::time_point t = Clock::now();
        K_File file;
        if (file.Open(raw.c_str()) != 1 || !file.Read(back.data(), uint32_t(back.size()), 1))
            return !game.Fail("the raw file was not read");
        file.Close();
        rawRead.push_back(Ms(t));
    }
    TimeEveryPart(std::make_integer_sequence<int, kSavedGameStepCount>());
    for (int run = 0; run < kRuns; ++run) {
        game.End();
        Clock::time_point t = Clock::now();
        if (!game.ApplySetup() || game.Begin() != 1) return !game.Fail("a new game of the level did not start");
        level.push_back(Ms(t));
        t = Clock::now();
        if (!FillWithSoldiers(wanted)) return !game.Fail("the soldiers could not be made again");
        afresh.push_back(Ms(t));
        game.End();
        t = Clock::now();
        if (LoadSavedGame(K_String(u"Bench")) != 1) return !game.Fail("the save did not read");
        if (game.Begin() != 1) {
            const char* why = GetSimulationGameFailure().m_Message;
            std::fprintf(stderr, "%s\n", why ? why : "no reason given");
            return !game.Fail("the loaded game did not start");
        }
        load.push_back(Ms(t));
    }
    const uint32_t loadedUnits = gUnitManager.GetActiveList().GetCount();
    game.End();

    const double saveMs = Median(save), writeMs = Median(rawWrite), readMs = Median(rawRead);
    const double levelMs = Median(level), loadMs = Median(load);
    const double partsMs = std::max(loadMs - levelMs, 0.0);
    std::printf("A %u-unit game of the demo level (%u units after the load), saved at turn %u: %zu bytes\n", units,
                loadedUnits, kTurnsBeforeSaving, bytes.size());
    std::printf("  save        %8.3f ms   raw K_File write %8.3f ms   x %.2f (aim: within 3x)\n", saveMs, writeMs,
                writeMs > 0.0 ? saveMs / writeMs : 0.0);
    const double safeMs = Median(safeWrite);
    std::printf("              raw safe write   %8.3f ms   x %.2f (the same bytes, flushed and renamed as a save is)\n",
                safeMs, safeMs > 0.0 ? saveMs / safeMs : 0.0);
    std::printf("  load        %8.3f ms   of which level and models (a new game of the level) %8.3f ms\n", loadMs,
                levelMs);
    std::printf("  load's parts %7.3f ms   raw K_File read  %8.3f ms   x %.2f (aim: within 5x)\n", partsMs, readMs,
                readMs > 0.0 ? partsMs / readMs : 0.0);
    const double afreshMs = Median(afresh);
    std::printf("  the same units made afresh, no file: %8.3f ms   the load's parts x %.2f of that\n", afreshMs,
                afreshMs > 0.0 ? partsMs / afreshMs : 0.0);
    std::vector<std::pair<double, int>> parts;
    for (int step = 1; step <= kSavedGameStepCount; ++step)
        parts.emplace_back(s_PartMs[step].empty() ? 0.0 : Median(s_PartMs[step]), step);
    std::sort(parts.rbegin(), parts.rend());
    std::printf("  costliest parts:");
    for (size_t i = 0; i < 5; ++i)
        std::printf(" %s %.3f ms%s", GetSavedGameStep(parts[i].second).m_Name, parts[i].first, i < 4 ? "," : "\n");
    game.Stop();
    platform::SetUserDataFolder(previousFolder);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return units == loadedUnits ? 0 : 1;
}
