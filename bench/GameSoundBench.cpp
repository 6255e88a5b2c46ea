// The game's sound during a large battle: 200 soldiers a side of the demo skirmish fight it out
// headless with the game's sound hooks on (the null output, the demo's sound rows), and every
// sound the battle starts is recorded with its game time, event and place. The benchmark replays
// that record at its own rate, second by second, through the sound-event table with
// SoundEffects::Update at 60 frames a second and the device ticked and its output mixed every
// 10 ms, as in real time. Beside it the device alone with the battle's own voices: at every tick
// as many voices playing as the battle had playing at that tick of its replay (the effect sounds
// looping, started and stopped as the count rises and falls), ticked and mixed the same way. Times
// are processor time per second of sound. Prints each as a share of one core and their ratio.
//
//   GameSoundBench [--benchmark flags]   (the demo game folder: build/ci/demo-game)
#include "DemoGameBench.h"

#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "frame/SoundWiring.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "units/Unit.h"
#include "formats/WavSource.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSounds = 6;
const char* const kSources[kSounds] = {"hit_blade", "hit_heavy", "bow_release",
                                       "arrow_hit", "arrow_ground", "building_fall"};
constexpr int kFramesPerSecond = 60;
constexpr int kSoldiers = 200;       // a side
constexpr uint32_t kBattleTurns = 3000; // at most five minutes of game time
constexpr uint32_t kTickFrames = 441; // 10 ms

std::vector<std::vector<uint8_t>>& Files() {
    static std::vector<std::vector<uint8_t>> files;
    return files;
}

// The demo's effect sources rendered once, for the device alone; false when one fails.
bool MakeFiles() {
    std::vector<std::vector<uint8_t>>& files = Files();
    for (int i = int(files.size()); i < kSounds; ++i) {
        std::ifstream in(std::string(KAIDOMAR_DEMO_SOUND_DIR) + "/SFX/" + kSources[i] + ".wav.src");
        std::stringstream text;
        text << in.rdbuf();
        std::vector<uint8_t> bytes;
        std::string error;
        if (!WavSource::Render(text.str(), bytes, error)) return false;
        files.push_back(bytes);
    }
    return true;
}

// One sound the battle started: game time, event and place.
struct Call {
    uint32_t m_Ms;
    int m_Event;
    float m_At[3];
};
std::vector<Call> g_Calls;
uint32_t g_Seconds = 0;
float g_Centre[3] = {0.0f, 0.0f, 0.0f};

// The first soldier of the player: the type and place the extra soldiers take.
Unit* FirstSoldier(int32_t player) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsPeasant()) return p;
    return nullptr;
}

// Plays the demo battle with the sound hooks on and records what it sounds; false on failure.
bool RecordBattle(demo_game_bench::DemoGame& game) {
    DatSoundRows rows(gDatLoader);
    NullSoundOutput output;
    SoundManager::SetRows(&rows);
    SoundManager::SetEnabled(1);
    SoundManager::SetEffectChannels(32);
    if (SoundManager::Start(&output, 0) != 0) return false;
    InstallSoundWiring();
    bool played = game.ApplySetup() && StartGame() == 1;
    Unit* pSides[2] = {played ? FirstSoldier(0) : nullptr, played ? FirstSoldier(1) : nullptr};
    played = played && pSides[0] && pSides[1];
    if (played) {
        const int32_t types[2] = {pSides[0]->m_Type, pSides[1]->m_Type};
        const K_Vector3 starts[2] = {pSides[0]->m_Position, pSides[1]->m_Position};
        K_Quaternion facing;
        facing.SetIdentity();
        for (int32_t side = 0; side < 2; ++side)
            for (int i = 0; i < kSoldiers; ++i) {
                const K_Vector3 at(starts[side].x + float(i % 20) * 1.5f - 14.0f,
                                   starts[side].y + float(i / 20) * 1.5f - 7.0f, starts[side].z);
                gUnitManager.CreateUnit(types[side], side, at, facing, -1);
            }
        // The human side's soldiers sent at the other side's first, as a player would; the
        // other side answers when attacked.
        Unit* pTarget = FirstSoldier(1);
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
            gNetCommands.WriteSelectUnit(p->GetHandle());
        gNetCommands.WriteUnitTargetCommand(0, pTarget);
        SoundEventTable::SetWatcher([](int event, const float* pAt) {
            if (pAt) g_Calls.push_back({gSyncChecksumRing.GetLastTurn() * 100, event, {pAt[0], pAt[1], pAt[2]}});
        });
        while (gInGameMarker.IsSet() && gSyncChecksumRing.GetLastTurn() < kBattleTurns) {
            game.m_Clock.Advance(100);
            gAppStateDispatcher.Run();
            if (!FirstSoldier(0) || !FirstSoldier(1)) break;
        }
        SoundEventTable::SetWatcher(nullptr);
        g_Seconds = gSyncChecksumRing.GetLastTurn() / 10;
        // The listener stands where the fighting was: the mean of the places that sounded.
        for (const Call& call : g_Calls)
            for (int i = 0; i < 3; ++i) g_Centre[i] += call.m_At[i] / float(g_Calls.size());
        EndGame();
    }
    RemoveSoundWiring();
    SoundManager::Shutdown();
    SoundManager::SetRows(nullptr);
    return played && g_Seconds > 0;
}

double g_AverageVoices = 0.0;
// The voices playing at each tick of the longest replay, in tick order.
std::vector<int> g_VoiceTrace;

void BM_BattleSound(benchmark::State& state) {
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    DatSoundRows rows(gDatLoader);
    NullSoundOutput output;
    if (g_Calls.empty() || SoundSystem::Init(&output, 10, 1, 32, 2, 0, 0, 0) != 0) {
        platform::SetClockSource(pPrevious);
        state.SkipWithError("no battle was recorded or the device did not start");
        return;
    }
    SoundEffects::SetRows(&rows);
    SoundEffects::SetEnabled(1);
    SoundEffects::Start(SoundEffects::kGameInstances);
    SoundEventTable::SetRows(&rows);
    SoundEventTable::SetEnabled(1);
    SoundEventTable::Build();
    const float facing[3] = {1.0f, 0.0f, 0.0f};
    SoundEffects::SetListenerPosition(g_Centre);
    SoundEffects::SetListener(facing, facing);
    std::vector<int16_t> stereo(size_t(kTickFrames) * 2);
    uint64_t voiceSamples = 0, samples = 0, calls = 0;
    size_t next = 0;
    uint32_t second = 0;
    std::vector<int> trace;
    for (auto _ : state) {
        // One second of the battle: 100 device ticks; the frames and the calls due by each
        // frame fall between them in time order.
        if (second == g_Seconds || next == g_Calls.size()) second = 0, next = 0;
        const uint32_t base = second * 1000;
        int frame = 0;
        for (int tick = 0; tick < 100; ++tick) {
            const uint32_t now = uint32_t(tick) * 10;
            while (frame < kFramesPerSecond && uint32_t(frame) * 1000 / kFramesPerSecond <= now) {
                const uint32_t due = base + uint32_t(frame + 1) * 1000 / kFramesPerSecond;
                for (; next < g_Calls.size() && g_Calls[next].m_Ms < due; ++next, ++calls)
                    SoundEventTable::PlayEventAt(g_Calls[next].m_Event, g_Calls[next].m_At, 0.0f, 1,
                                                 -1.0f, 20.0f, 40.0f);
                SoundEffects::Update();
                ++frame;
            }
            SoundSystem::Tick();
            SoundSystem::MixOutput(nullptr, stereo.data(), kTickFrames);
            benchmark::DoNotOptimize(stereo.data());
            int active = 0;
            for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i) {
                const SoundEffectInstance* pInstance = SoundEffects::GetInstance(i);
                if (pInstance->m_State == kEffectPlaying && pInstance->m_VoiceHandle) ++active;
            }
            voiceSamples += uint64_t(active);
            trace.push_back(active);
            ++samples;
            clock.Advance(10);
        }
        ++second;
    }
    g_AverageVoices = samples ? double(voiceSamples) / double(samples) : 0.0;
    if (trace.size() > g_VoiceTrace.size()) g_VoiceTrace.swap(trace);
    state.counters["voices"] = g_AverageVoices;
    state.counters["calls/s"] = samples ? double(calls) * 100.0 / double(samples) : 0.0;
    SoundEffects::Shutdown(0.0f);
    SoundEventTable::Clear();
    SoundEventTable::SetRows(nullptr);
    SoundEffects::SetRows(nullptr);
    SoundSystem::Shutdown();
    platform::SetClockSource(pPrevious);
}

// The device alone with the battle's voices tick by tick, looping the same files; the voices that
// play longest are the first started.
void BM_DeviceAlone(benchmark::State& state) {
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    NullSoundOutput output;
    if (g_VoiceTrace.empty() || !MakeFiles() ||
        SoundSystem::Init(&output, 10, 1, 32, 2, 0, 0, 0) != 0) {
        platform::SetClockSource(pPrevious);
        state.SkipWithError("no voices were traced, or the sources or the device did not start");
        return;
    }
    std::vector<uint32_t> playing;
    uint64_t voiceSamples = 0, samples = 0;
    size_t next = 0;
    std::vector<int16_t> stereo(size_t(kTickFrames) * 2);
    for (auto _ : state) {
        for (int tick = 0; tick < 100; ++tick) {
            const size_t wanted = size_t(g_VoiceTrace[next]);
            next = next + 1 == g_VoiceTrace.size() ? 0 : next + 1;
            while (playing.size() > wanted) {
                SoundSystem::Stop(playing.back(), 0.0f);
                playing.pop_back();
            }
            while (playing.size() < wanted) {
                const std::vector<uint8_t>& file = Files()[playing.size() % kSounds];
                uint32_t handle = 0;
                if (SoundSystem::Play(K_String(), nullptr, file.data(), uint32_t(file.size()),
                                      nullptr, 0, SOUNDGROUP_MONO, &handle, 1, 1, 0.5f, 0.0f, 0.0f,
                                      0.0f) != 0 ||
                    !handle)
                    break;
                playing.push_back(handle);
            }
            voiceSamples += playing.size();
            ++samples;
            SoundSystem::Tick();
            SoundSystem::MixOutput(nullptr, stereo.data(), kTickFrames);
            benchmark::DoNotOptimize(stereo.data());
            clock.Advance(10);
        }
    }
    state.counters["voices"] = samples ? double(voiceSamples) / double(samples) : 0.0;
    SoundSystem::Shutdown();
    platform::SetClockSource(pPrevious);
}

BENCHMARK(BM_BattleSound)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceAlone)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_Seconds[run.run_name.function_name] =
                    run.cpu_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    double Get(const std::string& name) const {
        auto found = m_Seconds.find(name);
        return found == m_Seconds.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> m_Seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    demo_game_bench::DemoGame game;
    if (!game.Start("GameSoundBench", nullptr)) return 1;
    if (!RecordBattle(game)) {
        std::fprintf(stderr, "GameSoundBench: the demo battle did not play\n");
        game.Stop();
        return 1;
    }
    std::printf("recorded battle: %u s of game time, %zu sounds (%.1f a second)\n", g_Seconds,
                g_Calls.size(), double(g_Calls.size()) / double(g_Seconds));
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double battle = reporter.Get("BM_BattleSound"), alone = reporter.Get("BM_DeviceAlone");
    if (battle >= 0.0)
        std::printf("battle sound (calls, effects update, device): %.3f %% of one core\n",
                    100.0 * battle);
    if (alone >= 0.0)
        std::printf("device alone with the battle's voices tick by tick (%.2f on average): %.3f %% "
                    "of one core\n",
                    g_AverageVoices, 100.0 * alone);
    if (battle > 0.0 && alone > 0.0) std::printf("battle / device alone = %.2f\n", battle / alone);
    benchmark::Shutdown();
    game.Stop();
    return 0;
}
