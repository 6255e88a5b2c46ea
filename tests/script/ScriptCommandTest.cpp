// Script commands: id resolution, bad arguments, unit and building effects, the waits and the
// level flow, on the small world.
#include "script/ScriptWorld.h"

#include "k_standard/K_Fixed.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "script/RiziruScriptManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using script_test_world::ScriptWorld;

namespace {

// Holds the script body for RunBody, which the pool can call as a plain function. It must not be
// replaced while a script is parked in it, since that would destroy the lambda the script is going
// to resume in.
std::function<void(RiziruScriptInterface*)>& Body() {
    static std::function<void(RiziruScriptInterface*)> body;
    return body;
}
void RunBody(RiziruScriptInterface* pInterface) { Body()(pInterface); }

// The bit pattern of a float, for comparing with order parameters, which keep coordinates as raw
// bits in integer fields. 20.0f gives 0x41A00000, not 20. Copying the bytes avoids reading a float
// through an integer pointer.
uint32_t Word(float value) {
    uint32_t w;
    std::memcpy(&w, &value, 4);
    return w;
}

// Shared by the flow hooks, whose lambdas capture nothing. Entries stay until cleared, so a test
// empties it before its first command.
std::vector<std::string>& FlowLog() {
    static std::vector<std::string> log;
    return log;
}

} // namespace

class ScriptCommandWorld : public ScriptWorld {
protected:
    void TearDown() override {
        Body() = nullptr;
        ScriptWorld::TearDown();
    }
    // One game turn: the clock, the units, then the parked scripts, as the turn runs them.
    void ScriptTurn() {
        m_Now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
        // Units move before the scripts are checked, so a script waiting for a move sees it
        // finished in the same turn. The other way round it would resume one turn late.
        gUnitManager.UpdateAll(gGameTimer.GetGameTime());
        gScriptThreadPool.ResumeWaitingScripts();
    }
};

TEST_F(ScriptCommandWorld, IdsResolveOnlyToTheExactLiveObject) {
    Unit* first = MakeUnit(1, 0);
    // Taken before the unit is freed, after which the pointer may no longer be read.
    const uint32_t stale = first->GetHandle();
    gUnitManager.FreeUnit(first);
    // The slot taken again under the next generation, as a loaded game or a later creation does.
    K_Quaternion identity;
    identity.SetIdentity();
    // The last argument asks for a given generation. The new unit shares the low 14 bits of the
    // old handle and differs above them, which is the case a lookup by slot alone would get wrong.
    Unit* reused = gUnitManager.CreateUnit(5, 0, K_Vector3(10.0f, 10.0f, 0.0f), identity,
                                           int32_t(NextHandleGeneration(stale)));
    ASSERT_NE(reused, nullptr);
    // Without the same slot the stale id would merely point at an empty place, and the test would
    // not show that the generation is compared.
    ASSERT_EQ(reused->GetHandle() & 0x3FFF, stale & 0x3FFF); // the slot came back
    ASSERT_NE(reused->GetHandle(), stale);
    const uint32_t live = reused->GetHandle();

    struct Case {
        const char* name;
        uint32_t id;
        uint32_t type; // what UnitGetType leaves in its output
    };
    // 77 is the value put in before each call, so finding it afterwards means that the command
    // wrote nothing. 0x3FFF is the highest slot number, with generation 0, and 0xFFFF is the id
    // that stands for no object.
    const Case cases[] = {
        {"exact", live, 5},
        {"stale after the slot was reused", stale, 77},
        {"slot past the pool", 0x3FFF, 77},
        {"above 0xFFFF", live | 0x10000, 77},
        {"none", 0xFFFF, 77},
    };
    for (const Case& c : cases) {
        uint32_t type = 77;
        m_Interface.UnitGetType(c.id, type);
        EXPECT_EQ(type, c.type) << c.name;
    }
    // A stale id changes neither the old unit nor the new one.
    const int32_t health = reused->m_Health;
    // The health set here would be visible on the new unit if the command ignored the generation,
    // and so would the kill.
    m_Interface.UnitSetHealth(stale, 10);
    m_Interface.UnitKill(stale);
    EXPECT_EQ(reused->m_Health, health);
    EXPECT_FALSE(reused->IsDeadOrDying());
}

TEST_F(ScriptCommandWorld, HealthAndStaminaPercentsInExactFixedPoint) {
    Unit* u = MakeUnit(1, 0); // maximum health 100, maximum stamina 80
    const uint32_t id = u->GetHandle();
    struct Case {
        uint32_t percent;
        int stamina;
        int32_t expected; // worked by hand: max << 16 times (p << 16) / (100 << 16), in 16.16
    };
    // The division comes first and drops its remainder: 33 / 100 in 16.16 is 21626.88, cut to
    // 21626. Times 100 that is 2162600, 88 less than 33 << 16, and times 80 it is 1730080.
    // Multiplying first would give other numbers. The result depends on the maximum and not on the
    // current value, so the cases can follow one another on one unit.
    const Case cases[] = {
        {50, 0, 50 << 16}, {33, 0, 2162600}, {100, 0, 100 << 16},
        {50, 1, 40 << 16}, {33, 1, 1730080},
    };
    for (const Case& c : cases) {
        if (c.stamina) m_Interface.UnitSetStamina(id, c.percent);
        else m_Interface.UnitSetHealth(id, c.percent);
        EXPECT_EQ(c.stamina ? u->m_Stamina : u->m_Health, c.expected) << c.percent << " " << c.stamina;
    }
}

TEST_F(ScriptCommandWorld, BadArgumentsChangeNothingAndAreCounted) {
    Unit* u = MakeUnit(1, 0, 10.0f, 10.0f);
    const uint32_t id = u->GetHandle();
    Building* b = Create(5, 0, kBuildingComplete);
    const uint32_t bid = b->GetHandle();
    // Half health makes a wrongly accepted percentage visible. On a full building, 40000 % clamped
    // to the maximum would look like no change. This method takes its percentage in 16.16, unlike
    // the script command, which takes whole percents.
    b->SetHitPointsPercent(50 << 16);
    const int32_t buildingHealth = b->m_HitPoints;

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    uint32_t out = 0;
    // 32768 is the first percentage that no longer fits, since 32768 << 16 is 2 to the 31st and
    // overflows a signed 32-bit value. Player 0xFFFFFFFF is -1 when read as signed, which an upper
    // bound alone would let through. In the UnitKillAll case the player is what is wrong; the same
    // second argument is accepted with player 1 in a later test.
    const Case cases[] = {
        {"create for player 10", [&] { m_Interface.UnitCreate(1, 10, out, 5.0f, 5.0f); }},
        {"create for player -1", [&] { m_Interface.UnitCreate(1, 0xFFFFFFFF, out, 5.0f, 5.0f); }},
        {"create at NaN", [&] { m_Interface.UnitCreate(1, 0, out, NAN, 5.0f); }},
        {"kill all of player 10", [&] { m_Interface.UnitKillAll(10, 0xFFFFFFFF); }},
        {"kill all units of player -1", [&] { m_Interface.KillAllUnitsForPlayer(0xFFFFFFFF); }},
        {"give to player 10", [&] { m_Interface.UnitChangePlayer(id, 10); }},
        {"move to infinity", [&] { m_Interface.UnitMovePosition(id, INFINITY, 1.0f, 0, 0, 0, 1); }},
        {"place at NaN", [&] { uint32_t u2 = id; m_Interface.UnitSetPosition(u2, NAN, 1.0f); }},
        {"health 32768 %", [&] { m_Interface.UnitSetHealth(id, 32768); }},
        {"wait NaN seconds", [&] { m_Interface.WaitGameTime(NAN); }},
        {"building for player 10", [&] { out = m_Interface.BuildingCreateBuilding(5, 10, 5.0f, 5.0f, 0.0f); }},
        {"building at infinite angle", [&] { out = m_Interface.BuildingCreateBuilding(5, 0, 5.0f, 5.0f, INFINITY); }},
        {"building health 40000 %", [&] { m_Interface.BuildingSetHealthPct(bid, 40000); }},
        {"tower power 32768 %", [&] { m_Interface.BuildingSetTowerPowerPct(bid, 32768); }},
    };
    // Counted before the calls, so that both an unwanted creation and an unwanted removal would
    // show afterwards.
    const uint32_t units = gUnitManager.GetActiveList().GetCount();
    const uint32_t buildings = gBuildingManager.GetActiveList().GetCount();
    for (const Case& c : cases) {
        const uint32_t refused = m_Interface.GetRefusedCalls();
        out = 0;
        c.call();
        EXPECT_EQ(m_Interface.GetRefusedCalls(), refused + 1) << c.name;
        // Cases that don't use out leave it at 0, while a refused creation may also hand back
        // 0xFFFF for no object.
        EXPECT_TRUE(out == 0 || out == 0xFFFF) << c.name;
    }
    EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), units);
    EXPECT_EQ(gBuildingManager.GetActiveList().GetCount(), buildings);
    EXPECT_EQ(u->m_Player, 0);
    EXPECT_FLOAT_EQ(u->m_Position.x, 10.0f);
    EXPECT_EQ(u->m_Health, 100 << 16);
    EXPECT_EQ(u->GetCurrentOrderType() == UnitOrders_Move, false);
    EXPECT_EQ(b->m_HitPoints, buildingHealth);
}

TEST_F(ScriptCommandWorld, BuildingsStandCompleteAndTakePercents) {
    const uint32_t id = m_Interface.BuildingCreateBuilding(5, 0, 30.0f, 40.0f, 90.0f);
    Building* b = RiziruScriptCommands::ResolveBuilding(id);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsComplete());
    EXPECT_FLOAT_EQ(b->m_Position.x, 30.0f);
    // The maximum is a whole number and m_HitPoints is 16.16, hence the shift.
    const int32_t full = b->GetMaxHitPoints() << 16;

    // 150 is clamped to full health, not refused. Refusal starts at percentages too large for
    // 16.16, as the test of bad arguments shows.
    m_Interface.BuildingSetHealthPct(id, 150);
    EXPECT_EQ(b->m_HitPoints, full);
    m_Interface.BuildingSetHealthPct(id, 0);
    EXPECT_EQ(b->m_HitPoints, 0);

    Building* tower = Create(5, 0, kBuildingComplete);
    const uint32_t tid = tower->GetHandle();
    m_Interface.BuildingSetTowerPowerPct(tid, 50);
    // Tower power is stored as a fraction where 65536 is the whole, so 50 % is 32768. Health, by
    // contrast, is stored in points.
    EXPECT_EQ(tower->m_TowerPower, 32768);
    EXPECT_EQ(m_Interface.BuildingGetTowerPowerPct(tid), 50u);
    m_Interface.BuildingSetTowerPowerPct(tid, 150);
    EXPECT_EQ(m_Interface.BuildingGetTowerPowerPct(tid), 100u);
    EXPECT_EQ(m_Interface.BuildingGetTowerPowerPct(0xFFFF), 0u);

    m_Interface.BuildingDeleteBuilding(tid);
    // The deletion may take effect at once or leave the building marked as destroyed. The order of
    // the two checks matters: tower is read only while its id still resolves, since otherwise the
    // object may be gone.
    EXPECT_EQ(RiziruScriptCommands::ResolveBuilding(tid) == nullptr || tower->IsDestroyed(), true);
}

TEST_F(ScriptCommandWorld, OrdersAreGivenAsTheirRecords) {
    Unit* u = MakeUnit(1, 0, 10.0f, 10.0f);
    const uint32_t id = u->GetHandle();

    // The last argument ends up in m_Held. The guard order further down has 0 there.
    m_Interface.UnitFacePosition(id, 20.0f, 30.0f, 1);
    UnitOrder* face = u->GetCurrentOrder();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->m_Type, UnitOrders_Face);
    EXPECT_EQ(face->m_Held, 1);
    EXPECT_EQ(uint32_t(face->m_Params[0]), Word(20.0f));
    EXPECT_EQ(uint32_t(face->m_Params[1]), Word(30.0f));

    // Replaces the facing order as the current one. It guards a place and no object, so the target
    // fields hold -1 and 0xFFFF while the guard point is marked valid.
    m_Interface.UnitGuardLocation(id);
    UnitOrder* guard = u->GetCurrentOrder();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->m_Type, UnitOrders_Guard);
    EXPECT_EQ(guard->m_Mode, 3);
    EXPECT_EQ(guard->m_Held, 0);
    EXPECT_EQ(guard->m_Params[2], -1);
    EXPECT_EQ(guard->m_Params[3], 0xFFFF);
    EXPECT_EQ(u->m_GuardTarget, 0xFFFFu);
    EXPECT_EQ(u->m_GuardKind, -1);
    EXPECT_EQ(u->m_GuardPointValid, 1);

    m_Interface.UnitSetAsSlave(id);
    EXPECT_EQ(u->GetCurrentOrderType(), UnitOrders_Captive);

    uint32_t created = 0;
    // An x of -1 is accepted, unlike NaN, and the y of 5 is dropped with it: the unit stands at
    // (0, 0), not (0, 5).
    m_Interface.UnitCreate(1, 1, created, -1.0f, 5.0f); // x = -1: at the origin
    Unit* atOrigin = RiziruScriptCommands::ResolveUnit(created);
    ASSERT_NE(atOrigin, nullptr);
    EXPECT_FLOAT_EQ(atOrigin->m_Position.x, 0.0f);
    EXPECT_FLOAT_EQ(atOrigin->m_Position.y, 0.0f);

    m_Interface.UnitKillAll(1, 0xFFFFFFFF); // removed, not killed
    // The id stops resolving straight away, with no dying state in between.
    EXPECT_EQ(RiziruScriptCommands::ResolveUnit(created), nullptr);
}

TEST_F(ScriptCommandWorld, WaitsResumeOnTheTurnTheirConditionHoldsAndNeverInAbort) {
    std::vector<std::string> log;
    Body() = [&](RiziruScriptInterface* s) {
        log.push_back("wait at " + std::to_string(gGameTimer.GetGameTime()));
        s->WaitGameTime(0.25f);
        log.push_back("on at " + std::to_string(gGameTimer.GetGameTime()));
        s->WaitGameTime(0.0f);
        log.push_back("again at " + std::to_string(gGameTimer.GetGameTime()));
    };
    // Returns as soon as the script parks in its first wait, so "wait at 0" is logged before any
    // turn has run. The turns below then resume it; the fifth is spare.
    gScriptThreadPool.CallScript(&RunBody, &m_Interface);
    for (int turn = 0; turn < 5; ++turn) ScriptTurn();
    // Due at 250: the turn that reaches 300 resumes; a wait of 0 resumes at the next check.
    EXPECT_EQ(log, (std::vector<std::string>{"wait at 0", "on at 300", "again at 400"}));

    log.clear();
    // The first script has finished by now, so its body can be replaced.
    Body() = [&](RiziruScriptInterface* s) {
        s->WaitGameTime(10.0f);
        s->WaitSystemTime(10.0f);
        log.push_back("abort went on");
    };
    // No turn runs after this call, so the log can fill only if both waits return at once. The
    // waiting count confirms that nothing stayed parked.
    gScriptThreadPool.CallAbort(&RunBody, &m_Interface);
    EXPECT_EQ(log, (std::vector<std::string>{"abort went on"}));
    EXPECT_EQ(gScriptThreadPool.GetWaitingCount(), 0u);
}

TEST_F(ScriptCommandWorld, AMoveThatWaitsResumesWhenTheMoveHasEnded) {
    Unit* u = MakeUnit(1, 0, 10.0f, 10.0f);
    const uint32_t id = u->GetHandle();
    int resumed = 0;
    Body() = [&](RiziruScriptInterface* s) {
        s->UnitMovePosition(id, 14.0f, 10.0f, 0, 1, 0, 1);
        resumed = 1;
    };
    gScriptThreadPool.CallScript(&RunBody, &m_Interface);
    // The command gives the order first and parks afterwards, so the unit is already moving while
    // the script waits.
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(u->GetCurrentOrderType(), UnitOrders_Move);
    int turns = 0;
    // The limit of 200 turns keeps a move that never ends from hanging the test.
    while (!resumed && turns < 200) {
        ScriptTurn();
        ++turns;
        if (resumed) {
            // Checked in the very turn the script resumes: by then the move must no longer be the
            // current order.
            EXPECT_NE(u->GetCurrentOrderType(), UnitOrders_Move);
        }
    }
    EXPECT_EQ(resumed, 1);
}

TEST_F(ScriptCommandWorld, EndGameIsFourTurnsOnAndLoadMapLooksInTheProgramFolderFirst) {
    // This fixture does not build the turn object, so the test makes it for the end-of-game calls
    // and destroys it again before the map part.
    net_globals::BuildTurns();
    m_Interface.EndGame();
    EXPECT_EQ(gTurns.GetEndTurn(), gTurns.GetGameTurn() + 4);
    m_Interface.EnableCheckForEndGame(1);
    EXPECT_EQ(gTurns.AreEndChecksEnabled(), 1u);
    m_Interface.DisableCheckForEndGame();
    EXPECT_EQ(gTurns.AreEndChecksEnabled(), 0u);
    net_globals::DestroyTurns();

    testing_support::TempDir program;
    ScriptFlowHooks hooks;
    hooks.m_SetAppState = [](int state) { FlowLog().push_back("state " + std::to_string(state)); };
    hooks.m_SetNextGame = [](const std::string& path, const K_String& name2, int a, int b) {
        FlowLog().push_back(path + " " + name2.GetNarrow() + " " + std::to_string(a) + " " +
                            std::to_string(b));
    };
    SetScriptFlowHooks(hooks);
    // Passed with a trailing slash on purpose for the comparison: the paths expected below have a
    // single separator.
    gRiziruScriptManager.SetProgramFolder(program.Path() + "/");
    K_String level, second;
    level.SetNarrow("Pass.lvl");
    second.SetNarrow("n2");

    FlowLog().clear();
    // With the file in neither place, no next game is set and the state does not change.
    m_Interface.LoadMap(level, second, 1, 2); // in neither place
    EXPECT_TRUE(FlowLog().empty());

    program.WriteFile("Levels/Pass.lvl", "x");
    m_Interface.LoadMap(level, second, 1, 2);
    // Both places now hold the file, and the copy directly in the program folder wins over the one
    // in Levels. The second LoadMap therefore logs a different path for the same name.
    program.WriteFile("Pass.lvl", "x");
    m_Interface.LoadMap(level, second, 3, 4);
    m_Interface.RollCredits();
    m_Interface.RollEmflCredits();
    // Each load hands over the next game before it switches the state, so the path entry precedes
    // "state 5". The credits commands only switch the state.
    EXPECT_EQ(FlowLog(), (std::vector<std::string>{
                             program.Path() + "/Levels/Pass.lvl n2 1 2", "state 5",
                             program.Path() + "/Pass.lvl n2 3 4", "state 5", "state 9", "state 10"}));
    // Hooks and program folder are global, and the folder disappears with this test, so both are
    // put back to empty.
    SetScriptFlowHooks(ScriptFlowHooks());
    gRiziruScriptManager.SetProgramFolder(std::string());
}
