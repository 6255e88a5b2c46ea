// Horses, towers and the living world decide the same game however the frames fall and whoever
// sits at the machine: 3,000 turns of the demo skirmish with its wild horses, animals, walkers,
// flyers and hunter, a peasant catching a wild horse for a stable, a tamer among the animals,
// riders seated and thrown off, a soldier up a watchtower that falls, and soldiers sent among
// the creatures. Every turn keeps its sync value, the draws of the horse and unit streams, and a
// log of what each wild unit, rider and tower guard was doing (handle, order, place): two runs,
// frames 10 and 60 a turn and at random times, player 1's seat, and a second program agree, and
// a mismatch names the turn, the unit's handle and the stream whose draws differ.
#include "SkirmishFixture.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "net/Turns.h"
#include "support/RunCommand.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace skirmish_living_world_determinism_test {

using skirmish_test::Skirmish;

constexpr uint32_t kTurns = 3000;

// One unit's line of the turn's log.
struct Entry {
    uint32_t m_Handle, m_Order, m_X, m_Y;
    bool operator==(const Entry& o) const {
        return m_Handle == o.m_Handle && m_Order == o.m_Order && m_X == o.m_X && m_Y == o.m_Y;
    }
};

struct Turn {
    uint32_t m_Sync = 0, m_HorseDraws = 0, m_UnitDraws = 0;
    std::vector<Entry> m_Log;
};

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The wild units, the riders and their horses, the guards on towers and the units leading or
// catching: what each is doing and where it stands.
std::vector<Entry> TurnLog() {
    std::vector<Entry> log;
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const Unit* p = n->m_Data;
        if (p->m_Player != 9 && !p->m_pMount && !p->m_pRider && !p->m_Garrisoned && !p->GetClaimer() &&
            p->m_Type != 54)
            continue;
        log.push_back({uint32_t(p->GetHandle()), uint32_t(p->GetCurrentOrderType()), Bits(p->m_Position.x),
                       Bits(p->m_Position.y)});
    }
    return log;
}

// The first difference between two games, or empty: the turn, then the unit or the stream.
std::string FirstMismatch(const std::vector<Turn>& a, const std::vector<Turn>& b) {
    std::ostringstream out;
    if (a.size() != b.size()) {
        out << "the games ran " << a.size() << " and " << b.size() << " turns";
        return out.str();
    }
    for (size_t t = 0; t < a.size(); ++t) {
        const Turn &x = a[t], &y = b[t];
        for (size_t i = 0; i < x.m_Log.size() || i < y.m_Log.size(); ++i) {
            if (i < x.m_Log.size() && i < y.m_Log.size() && x.m_Log[i] == y.m_Log[i]) continue;
            const uint32_t handle = i < x.m_Log.size() ? x.m_Log[i].m_Handle : y.m_Log[i].m_Handle;
            out << "turn " << t + 1 << ": unit 0x" << std::hex << handle << std::dec;
            if (i < x.m_Log.size() && i < y.m_Log.size())
                out << " order " << x.m_Log[i].m_Order << " / " << y.m_Log[i].m_Order;
            return out.str();
        }
        if (x.m_HorseDraws != y.m_HorseDraws)
            return (out << "turn " << t + 1 << ": gHorseRand draw " << x.m_HorseDraws << " / " << y.m_HorseDraws, out.str());
        if (x.m_UnitDraws != y.m_UnitDraws)
            return (out << "turn " << t + 1 << ": gUnitRand draw " << x.m_UnitDraws << " / " << y.m_UnitDraws, out.str());
        if (x.m_Sync != y.m_Sync) return (out << "turn " << t + 1 << ": sync value", out.str());
    }
    return std::string();
}

class SkirmishLivingWorld : public Skirmish {
protected:
    std::vector<Turn> PlayOut(int32_t seat, const std::vector<int>& steps) {
        std::vector<Turn> turns;
        StartSkirmish();
        gTurns.SetEndChecksEnabled(0); // played out whoever wins
        Terrain* pTerrain = GetGameLevelMap().GetTerrain();
        K_Quaternion facing;
        facing.SetIdentity();
        auto ground = [&](float x, float y) { return K_Vector3(x, y, pTerrain->GetHeight(x, y)); };

        // A stable of player 0 near the wild horses and a peasant sent at the nearest one.
        if (Building* pStable = gBuildingManager.CreateBuilding(10, 0, -1, kBuildingUnderConstruction)) {
            pStable->SetPosition(28.0f, 70.0f, pTerrain->GetHeight(28.0f, 70.0f));
            pStable->AddConstructionWork(IntToFixed(pStable->GetMaxHitPoints()));
        }
        Unit* pPeasant = gUnitManager.CreateUnit(5, 0, ground(34.0f, 78.0f), facing, -1);
        Unit* pHorse = nullptr;
        float nearest = 0.0f;
        for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
            Unit* p = n->m_Data;
            if (p->m_Type != 81) continue;
            const float d = p->m_Position.DistanceSquaredXY(K_Vector3(34.0f, 78.0f, 0.0f));
            if (!pHorse || d < nearest) pHorse = p, nearest = d;
        }
        if (pPeasant && pHorse) {
            gNetCommands.WriteClearUnitSelection();
            gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
            gNetCommands.WriteUnitTargetCommand(0, pHorse);
        }
        // A tamer among the animals; a soldier among the walkers; riders of player 0.
        gUnitManager.CreateUnit(54, 0, ground(126.0f, 80.0f), facing, -1);
        std::vector<std::pair<uint32_t, uint32_t>> riders;
        for (int i = 0; i < 3; ++i) {
            Unit* pRider = gUnitManager.CreateUnit(1, 0, ground(30.0f + 3.0f * float(i), 30.0f), facing, -1);
            Unit* pMount = gUnitManager.CreateUnit(79, 0, ground(31.0f + 3.0f * float(i), 30.0f), facing, -1);
            if (pRider && pMount) riders.push_back({uint32_t(pRider->GetHandle()), uint32_t(pMount->GetHandle())});
        }
        // A watchtower of player 0 with a soldier sent up it.
        Unit* pGuard = gUnitManager.CreateUnit(1, 0, ground(40.0f, 30.0f), facing, -1);
        Building* pTower = gBuildingManager.CreateBuilding(13, 0, -1, kBuildingComplete);
        uint32_t tower = 0xFFFF;
        if (pTower && pGuard) {
            pTower->SetPosition(46.0f, 30.0f, pTerrain->GetHeight(46.0f, 30.0f));
            tower = uint32_t(pTower->GetHandle());
            UnitOrder enter{};
            enter.m_Type = UnitOrders_EnterWatchtower;
            enter.m_Mode = 1;
            enter.m_Commanded = 1;
            enter.m_Params[0] = int32_t(tower);
            pGuard->SetOrder(&enter);
        }

        std::vector<uint32_t> values;
        uint32_t horseBefore = gHorseRand.GetDrawCount(), unitBefore = gUnitRand.GetDrawCount();
        for (uint32_t t = 1; t <= kTurns && gInGameMarker.IsSet(); ++t) {
            if (t == 10) {
                // Another player sits at the machine: its view only.
                gSelectionManager.SetLocalPlayer(seat);
                gPlayerManager.SetLocalPlayerId(seat);
            }
            if (t == 20)
                for (const auto& [rider, mount] : riders)
                    if (Unit* p = GetUnitByHandle(rider, 0)) p->MountAtOnce(mount);
            if (t == 700 && !riders.empty()) // the first horse is killed under its rider
                if (Unit* p = GetUnitByHandle(riders.front().second, 0)) p->Kill();
            if (t == 900)
                for (const auto& [rider, mount] : riders)
                    if (Unit* p = GetUnitByHandle(rider, 0); p && p->m_Riding) {
                        UnitOrder down{};
                        down.m_Type = UnitOrders_Dismount;
                        down.m_Mode = 1;
                        down.m_Commanded = 1;
                        p->SetOrder(&down);
                        break;
                    }
            if (t == 1200)
                if (Building* p = gBuildingManager.GetBuildingByHandle(tower, 0); p && !p->IsFree()) p->Kill();
            if (t == 1500) gUnitManager.CreateUnit(1, 0, ground(10.0f, 12.0f), facing, -1);
            if (t == 2200) // soldiers sent at the hunter
                for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
                    if (n->m_Data->m_Type == 129 && !n->m_Data->IsDeadOrDying()) {
                        for (const auto& [rider, mount] : riders)
                            if (Unit* p = GetUnitByHandle(rider, 0))
                                p->OrderAttack(n->m_Data, 1, 0, kOrderModeNormal, 0);
                        break;
                    }
            values = Play(t, steps, values);
            if (values.size() < t) break;
            Turn turn;
            turn.m_Sync = values[t - 1];
            turn.m_HorseDraws = gHorseRand.GetDrawCount() - horseBefore;
            turn.m_UnitDraws = gUnitRand.GetDrawCount() - unitBefore;
            turn.m_Log = TurnLog();
            turns.push_back(turn);
        }
        gSelectionManager.SetLocalPlayer(0);
        gPlayerManager.SetLocalPlayerId(0);
        gTurns.SetEndChecksEnabled(1);
        EndGame();
        return turns;
    }

    // The living game (player 0's seat, a pass every 100 ms) as another process of this program
    // plays it from its start; `output` gets what that process printed.
    std::vector<Turn> PlayedByAFreshProgram(std::string* output) {
        std::vector<Turn> there;
        const std::string out = s_pGame->Native("living-sync.txt");
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        EXPECT_GT(length, 0);
        if (length <= 0) return there;
        self[length] = 0;
        const int code = testing_support::RunCommand(
            "KAIDOMAR_TEST_LIVING_OUT=" + skirmish_test::Quote(out) + " " +
                testing_support::kOneTestOfItsOwn + skirmish_test::Quote(self) +
                " --gtest_also_run_disabled_tests --gtest_filter=SkirmishLivingWorld.DISABLED_PlaysTheLivingGameForAFirstProgram 2>&1",
            output);
        EXPECT_EQ(code, 0) << *output;
        std::ifstream file(out);
        for (std::string line; std::getline(file, line);) {
            std::istringstream words(line);
            Turn t;
            size_t n = 0;
            words >> t.m_Sync >> t.m_HorseDraws >> t.m_UnitDraws >> n;
            for (size_t i = 0; i < n; ++i) {
                Entry e{};
                words >> e.m_Handle >> e.m_Order >> e.m_X >> e.m_Y;
                t.m_Log.push_back(e);
            }
            there.push_back(t);
        }
        std::remove(out.c_str());
        return there;
    }
};

// The second program's half of the next test: writes each turn, a line of words, to the file the
// environment names. Disabled: only that test runs it.
TEST_F(SkirmishLivingWorld, DISABLED_PlaysTheLivingGameForAFirstProgram) {
    const char* out = std::getenv("KAIDOMAR_TEST_LIVING_OUT");
    if (!out) FAIL() << "only run by TheLivingWorldPlaysAlikeEveryWay";
    std::ofstream file(out);
    for (const Turn& t : PlayOut(0, {100})) {
        file << t.m_Sync << " " << t.m_HorseDraws << " " << t.m_UnitDraws << " " << t.m_Log.size();
        for (const Entry& e : t.m_Log) file << " " << e.m_Handle << " " << e.m_Order << " " << e.m_X << " " << e.m_Y;
        file << "\n";
    }
}

TEST_F(SkirmishLivingWorld, TheLivingWorldPlaysAlikeEveryWay) {
    const std::vector<Turn> first = PlayOut(0, {100});
    ASSERT_EQ(first.size(), size_t(kTurns)) << "the game ended early";
    EXPECT_GT(first.back().m_HorseDraws, 0u) << "the wild life never drew";
    EXPECT_EQ(FirstMismatch(first, PlayOut(0, {100})), "") << "a second run";
    EXPECT_EQ(FirstMismatch(first, PlayOut(0, {10})), "") << "ten frames a turn";
    EXPECT_EQ(FirstMismatch(first, PlayOut(1, {60, 7, 33, 1, 100})), "") << "player 1's seat, frames at random times";

    std::string output;
    const std::vector<Turn> there = PlayedByAFreshProgram(&output);
    EXPECT_EQ(FirstMismatch(first, there), "") << "the other program\n" << output;
}

// A second game of an evening: after a computer player's game, a battle between starting towns
// and a game left half played, the living game plays turn for turn as a program that plays
// nothing else (a peer that has just started).
TEST_F(SkirmishLivingWorld, AGameAfterOtherGamesPlaysAsInAFreshProgram) {
    RunComputerPlayer(400, {100});
    StartSkirmish(1);
    OrderAttack();
    Play(300, {100});
    EndGame();
    StartSkirmish();
    Play(50, {100});
    EndGame();

    const std::vector<Turn> after = PlayOut(0, {100});
    ASSERT_EQ(after.size(), size_t(kTurns)) << "the game ended early";
    std::string output;
    const std::vector<Turn> fresh = PlayedByAFreshProgram(&output);
    EXPECT_EQ(FirstMismatch(fresh, after), "") << "the fresh program first\n" << output;
}

} // namespace skirmish_living_world_determinism_test
