// Player, alliance, statistics, computer-player, war-party, building-rule and roadblock commands
// on the small world: player 1 is a computer player, a sector map of four sectors (sector 2 a
// roadblock) serves the pathing categories 0 and 3.
#include "script/ScriptWorld.h"

#include "../world/PathTestMaps.h"
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIWarParty.h"
#include "buildings/KeepManager.h"
#include "buildings/PeasantManager.h"
#include "world/FOW.h"
#include "world/LevelMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using script_test_world::ScriptWorld;

namespace {

// 40 x 10 cells (80 x 20 world units): four sectors side by side, each 20 world units wide.
path_test::DrawnMap FourSectors() {
    path_test::DrawnMap m;
    m.width = 40;
    m.height = 10;
    // Each row holds ten cells of each digit and a cell is 2 world units wide, so sector n covers
    // x from 20n to 20n + 20. A unit at x = 50 stands in cell 25, in sector 2.
    for (uint32_t y = 0; y < m.height; ++y)
        m.rows.push_back(std::string(10, '0') + std::string(10, '1') + std::string(10, '2') +
                         std::string(10, '3'));
    m.roadblocks[2] = 7; // sector 2 is roadblock 7
    return m;
}

} // namespace

// Sets up players 0, 1 and 9 with a computer player for 1, and runs the script commands through
// m_Interface. Results are mostly read from the global managers, not through the interface, so a
// command and its reader cannot agree on a wrong value.
class ScriptPlayerCommands : public ScriptWorld {
protected:
    // Building type 20 is removed by closed roadblocks; type 21 is not.
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        for (Data_Buildings& r : rows) {
            // Both types carry the remove mark and differ only in the keep mark, so the roadblock
            // test shows that the keep mark is what spares a building.
            if (r.m_Id == 20) r.m_RoadblocksRemove = 1, r.m_RoadblocksKeep = 0;
            if (r.m_Id == 21) r.m_RoadblocksRemove = 1, r.m_RoadblocksKeep = 1;
        }
    }
    void SetUp() override {
        ScriptWorld::SetUp();
        fow_globals::BuildFOW();
        // The map has to be loaded before the categories below are pointed at its sector map.
        ASSERT_EQ(m_Map.Load(FourSectors()), 1);
        m_Level.CreatePathingCategories();
        // Categories 0 and 3 share one sector map that belongs to m_Map, so closing a sector shows
        // in both. TearDown takes the two pointers back.
        m_Level.GetPathingCategory(0)->m_pSectorMap = &m_Map.m_Map;
        m_Level.GetPathingCategory(3)->m_pSectorMap = &m_Map.m_Map;
        gAIManager.SetLevel(&m_Level);
        for (int p : {0, 1, 9}) gPlayerManager.GetPlayer(p)->SetInGame(1);
        // Player 1 is marked as a computer player before Start; the assertion at the end holds
        // that an AI then exists for it.
        gPlayerManager.GetPlayer(1)->SetComputer(1);
        gKeepManager.Reset();
        gAIManager.Start();
        ASSERT_NE(gAIManager.GetAI(1), nullptr);
    }
    void TearDown() override {
        // The computer players go first, while the level and its sector maps are still in place.
        gAIManager.Reset();
        gAIManager.SetLevel(nullptr);
        m_Level.GetPathingCategory(0)->m_pSectorMap = nullptr;
        m_Level.GetPathingCategory(3)->m_pSectorMap = nullptr;
        gKeepManager.Reset();
        fow_globals::DestroyFOW();
        ScriptWorld::TearDown();
    }
    // Reaches the commands' own copies, such as the alliance masks and the computer switches,
    // which the tests compare with the state of the game.
    RiziruScriptCommands& Commands() { return *m_Interface.GetCommands(); }

    path_test::LoadedMap m_Map;
    LevelMap m_Level;
};

// Each bad call must be counted as refused exactly once and must leave the game as it was. The
// values sit at or past the edge of what is accepted, for instance player 10 where 9 is the last,
// or NaN for a position.
TEST_F(ScriptPlayerCommands, BadPlayersAndValuesAreRefusedAndChangeNothing) {
    Player& p0 = *gPlayerManager.GetPlayer(0);
    // Known values to compare with after the calls: a rice count that is not 0, and no alliance
    // with player 1.
    p0.SetRice(50);
    p0.ClearAlly(1);
    const uint32_t yin = p0.GetYin();
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // The limits differ between commands. Player 9 is refused as the first player of an alliance
    // and for the computer switches, while elsewhere the first refused number is 10. Player -1
    // arrives as 0xFFFFFFFF because the parameter is unsigned.
    const Case cases[] = {
        {"rice for player 10", [&] { m_Interface.ResourceSetRice(10, 7); }},
        {"water added for player -1", [&] { m_Interface.ResourceAddWater(0xFFFFFFFFu, 7); }},
        {"yin score NaN", [&] { m_Interface.AddYinToScore(0, NAN); }},
        {"yang score infinite", [&] { m_Interface.AddYangToScore(0, INFINITY); }},
        {"points for player 12", [&] { m_Interface.AddToYinPoints(12, 3); }},
        {"alliance of first player 9", [&] { m_Interface.SetAllianceOn(9, 0); }},
        {"alliance with player 10", [&] { m_Interface.SetAllianceOn(0, 10); }},
        {"cease-fire with player 32", [&] { m_Interface.SetCeaseFireOn(0, 32); }},
        {"technique 82", [&] { m_Interface.GainTechnique(0, 82); }},
        {"technique level of player 10", [&] { m_Interface.SetPlayerTechLevel(10, 3); }},
        {"unit limit of player 10", [&] { m_Interface.SetMaxUnits(10, 3); }},
        {"convert to player 10", [&] { m_Interface.ConvertPlayer(0, 10); }},
        {"kill player 10", [&] { m_Interface.KillPlayer(10); }},
        {"dead player 10", [&] { m_Interface.SetPlayerDead(10, 1); }},
        {"shared sight with 10", [&] { m_Interface.ShareLOS(0, 10, 1); }},
        {"peasants of player 10", [&] { m_Interface.DisablePeasantCreation(10); }},
        {"computer switch of 9", [&] { m_Interface.DisableAIBuilding(9); }},
        {"unit type 155", [&] { m_Interface.EnableAIUnitTraining(1, 155, 0); }},
        {"building type 111", [&] { m_Interface.LimitAIBuildings(1, 111, 2); }},
        {"building type -1", [&] { m_Interface.EnableBuildingType(-1, 0); }},
        {"training type 111", [&] { m_Interface.EnableBuildingTypeTraining(111, 0); }},
        {"deploy to NaN", [&] { m_Interface.DeployWarPartyToPosition(1, 0, 0, 7, NAN, 1.0f); }},
        {"roadblock the level lacks", [&] { m_Interface.SetRoadblockPassability(8, 0); }},
    };
    for (const Case& c : cases) {
        // Read anew for each case, so a call that is counted twice or not at all is reported under
        // its own name.
        const uint32_t before = m_Interface.GetRefusedCalls();
        c.call();
        EXPECT_EQ(m_Interface.GetRefusedCalls(), before + 1) << c.name;
    }
    EXPECT_EQ(p0.GetRice(), 50u);
    EXPECT_EQ(p0.GetYin(), yin);
    EXPECT_FALSE(p0.IsAlly(1));
    EXPECT_FALSE(p0.IsDead());
    // The commands keep their own alliance masks besides the player's, and a refused call must not
    // touch those either.
    EXPECT_EQ(Commands().m_AllianceMasks[0], 0u);
    EXPECT_FALSE(p0.HasTechnique(82));
    EXPECT_EQ(gAIManager.IsBuildingEnabled(1), 1);
    // Roadblock 8 is not on this map; sector 2 belongs to roadblock 7 and has to stay open.
    EXPECT_EQ(m_Map.m_Map.GetSector(2)->IsOpen(), 1);
    // Readers past the players answer 0 and change nothing.
    EXPECT_EQ(m_Interface.GetPlayerNumUnitsKilled(10), 0u);
    EXPECT_EQ(m_Interface.GetPlayerEfficiency(10), 0.0f);
    EXPECT_EQ(m_Interface.IsAIBuildingEnabled(9), 0);
}

// Gives every counter a different value, so a getter that reads its neighbour's counter fails.
TEST_F(ScriptPlayerCommands, StatisticsGettersReadTheRecord) {
    // Counter k holds 100 + k; the five summon counters (13..17) hold 3, 5, 5, 1, 0.
    for (int32_t k = 0; k < kPlayerGameStatCount; ++k) gPlayerManager.AddStat(1, k, 100u + uint32_t(k));
    const uint32_t summons[5] = {3, 5, 5, 1, 0};
    for (int32_t k = 0; k < 5; ++k) {
        const uint32_t have = gPlayerManager.GetStat(1, kStatHeroesSummoned + k);
        // AddStat can only add, so the difference is added as an unsigned number. Counter 13 holds
        // 113 and should hold 3: 3 - 113 wraps around, and adding it brings the counter down to 3.
        gPlayerManager.AddStat(1, kStatHeroesSummoned + k, summons[k] - have);
    }
    using Getter = unsigned int (RiziruScriptInterface::*)(unsigned int);
    // The offset is in bytes and the counters are four bytes wide, so offset 72 is counter 18,
    // which holds 118.
    struct Case {
        Getter getter;
        uint32_t offset;
    };
    const Case cases[] = {
        {&RiziruScriptInterface::GetPlayerNumUnitsKilled, 0},
        {&RiziruScriptInterface::GetPlayerNumUnitsLost, 4},
        {&RiziruScriptInterface::GetPlayerNumBuildingsDestroyed, 8},
        {&RiziruScriptInterface::GetPlayerNumBuildingsLost, 12},
        {&RiziruScriptInterface::GetPlayerYinYangAcquired, 16},
        {&RiziruScriptInterface::GetPlayerTotalRiceCollected, 20},
        {&RiziruScriptInterface::GetPlayerTotalWaterCollected, 24},
        {&RiziruScriptInterface::GetPlayerNumTechniquesLearned, 28},
        {&RiziruScriptInterface::GetPlayerNumRiziruGearAcquired, 32},
        {&RiziruScriptInterface::GetPlayerNumPeasantsGenerated, 36},
        {&RiziruScriptInterface::GetPlayerNumUnitsTrained, 40},
        {&RiziruScriptInterface::GetPlayerNumHorsesCollected, 44},
        {&RiziruScriptInterface::GetPlayerNumHerosKilled, 48},
        {&RiziruScriptInterface::GetPlayerTotalRiceWatered, 72},
    };
    for (const Case& c : cases) EXPECT_EQ((m_Interface.*c.getter)(1), 100u + c.offset / 4) << c.offset;
    // The sum of all five summon counters: 3 + 5 + 5 + 1 + 0.
    EXPECT_EQ(m_Interface.GetPlayerNumHerosSummoned(1), 14u);
    // Counters 1 and 2 tie at 5, and the first of them wins.
    EXPECT_EQ(m_Interface.GetPlayerFavoriteHero(1), 1u);
    EXPECT_EQ(m_Interface.GetPlayerFavoriteHero(0), 0u); // all zero

    struct Efficiency {
        uint32_t killed, lost;
        float expected;
    };
    // With no losses the efficiency is the number killed, 10, with no division by zero. Otherwise
    // it is the quotient: 10 / 4 = 2.5.
    for (const Efficiency& e : {Efficiency{10, 0, 10.0f}, Efficiency{10, 4, 2.5f}}) {
        // AddStat adds to what is there, so the second pair would otherwise be counted on top of
        // the first.
        gPlayerManager.ClearStatistics();
        gPlayerManager.AddStat(0, kStatUnitsKilled, e.killed);
        gPlayerManager.AddStat(0, kStatUnitsLost, e.lost);
        EXPECT_EQ(m_Interface.GetPlayerEfficiency(0), e.expected) << e.killed << "/" << e.lost;
    }
}

TEST_F(ScriptPlayerCommands, ResourcesPointsAndSwitches) {
    Player& p0 = *gPlayerManager.GetPlayer(0);
    m_Interface.ResourceSetRice(0, 30);
    m_Interface.ResourceAddRice(0, 1000000); // held to storage
    // Water starts at 77 so that the 40 read further down must have been written by the call.
    unsigned int rice = 0, water = 77;
    m_Interface.ResourceGetRice(0, rice);
    EXPECT_EQ(rice, p0.GetRiceLimit());
    EXPECT_EQ(m_Interface.GetPlayerRice(0), p0.GetRiceLimit());
    // Three players are in the game (0, 1, 9): numbers from 3 up read 0, player 9 among them.
    m_Interface.ResourceSetWater(9, 40);
    EXPECT_EQ(m_Interface.GetPlayerWater(9), 0u);
    // Unlike GetPlayerWater, this reader is not bound by the number of players in the game, so it
    // sees the 40 that was set for player 9.
    m_Interface.ResourceGetWater(9, water);
    EXPECT_EQ(water, 40u);

    // While yin and yang are switched off, points are dropped, not kept for later: yin is still 0
    // after 3 were added.
    m_Interface.EnableYinYang(0);
    m_Interface.AddToYinPoints(0, 3);
    EXPECT_EQ(p0.GetYin(), 0u);
    m_Interface.EnableYinYang(1);
    // More than the maximum is held to kMaxYinYangPoints; the call is not refused.
    m_Interface.AddToYinPoints(0, 30);
    EXPECT_EQ(p0.GetYin(), kMaxYinYangPoints);

    m_Interface.SetPlayerTechLevel(0, 4);
    m_Interface.SetMaxUnits(1, 60);
    EXPECT_EQ(p0.m_TechLevel, 4u);
    EXPECT_EQ(gPlayerManager.m_UnitLimits[1], 60u);
    // The choice and its active state are set by separate commands and read back separately.
    m_Interface.SetMonkNinja(1, 1);
    m_Interface.SetMonkNinjaActive(1, 1);
    EXPECT_EQ(gKeepManager.GetMonkNinjaChoice(1), 1);
    EXPECT_EQ(gKeepManager.IsMonkNinjaActive(1), 1);
    m_Interface.ShareLOS(0, 1, 1);
    EXPECT_EQ(gFOW.GetVisionSharing(0, 1), kShareAlways);
    m_Interface.ShareLOS(0, 1, 0);
    EXPECT_EQ(gFOW.GetVisionSharing(0, 1), kShareNever);
    // Here -1 is accepted and reaches several players at once. Creation is then enabled for player
    // 4 alone, and player 3 must stay disabled.
    m_Interface.DisablePeasantCreation(-1);
    EXPECT_EQ(gPeasantManager.IsPeasantCreationEnabled(4), 0);
    m_Interface.EnablePeasantCreation(4);
    EXPECT_EQ(gPeasantManager.IsPeasantCreationEnabled(4), 1);
    EXPECT_EQ(gPeasantManager.IsPeasantCreationEnabled(3), 0);

    // Six hero slots: a seventh hero is ignored; deactivating frees the first slot holding it.
    for (uint32_t hero = 85; hero < 92; ++hero) m_Interface.ActivateHero(0, hero);
    // Heroes 85 to 90 fill the slots in order, so slot 2 holds 87, and 91 is the one that found no
    // room.
    for (int32_t slot = 0; slot < kHeroSlots; ++slot) EXPECT_EQ(gKeepManager.GetHeroType(0, slot), 85 + slot);
    m_Interface.DeactivateHero(0, 87);
    // A freed slot reads -1 and the heroes behind it do not move up. Activating 91 again then
    // fills this gap.
    EXPECT_EQ(gKeepManager.GetHeroType(0, 2), -1);
    m_Interface.ActivateHero(0, 91);
    EXPECT_EQ(gKeepManager.GetHeroType(0, 2), 91);
}

// Follows one scene: an uneven state is set up, everyone is made neutral, one alliance changes
// during the scene, and the restore has to bring back the earlier state together with that change.
TEST_F(ScriptPlayerCommands, NeutralThenRestoreGivesBackMasksAndComputerSwitches) {
    Player& p0 = *gPlayerManager.GetPlayer(0);
    Player& p1 = *gPlayerManager.GetPlayer(1);
    // Before: 0 allied with 9, cease-fire with 1; the computer player 1 trains nothing and its
    // peasants fight at 2.
    p0.SetAlly(9);
    p0.SetCeaseFire(1);
    m_Interface.DisableAITraining(1);
    // Peasant fighting is a number, not just on or off, so the restore must bring back 2 and not
    // merely 1.
    m_Interface.EnableAIPeasantFighting(1, 2);

    m_Interface.RestoreAlliances(); // nothing saved: nothing changes
    EXPECT_TRUE(p0.IsAlly(9));
    EXPECT_FALSE(p0.IsAlly(1));
    EXPECT_EQ(gAIManager.IsTrainingEnabled(1), 0);

    m_Interface.MakeEveryoneNeutral();
    // Neutral means that players 0 and 1 hold both alliance and cease-fire with each other, in
    // both directions.
    EXPECT_TRUE(p0.IsAlly(1) && p0.HasCeaseFire(1) && p1.IsAlly(0) && p1.HasCeaseFire(0));
    EXPECT_TRUE(p0.IsAlly(9)); // 9 is beyond the copied slots, its bit kept
    // All five computer switches of player 1 are off during the scene, including those that were
    // on before it.
    for (int which = 0; which < 5; ++which) EXPECT_EQ(m_Interface.GetCommands()->IsAISwitchOn(1, which), 0) << which;

    m_Interface.SetAllianceOn(1, 0); // a change during the scene is what the restore writes back
    m_Interface.RestoreAlliances();
    EXPECT_TRUE(p0.IsAlly(9));
    EXPECT_FALSE(p0.IsAlly(1));
    EXPECT_TRUE(p0.HasCeaseFire(1));
    // This alliance was not there before the scene. It comes from the SetAllianceOn call made
    // during it, which went into the saved copy; the cease-fire had no such call and is gone.
    EXPECT_TRUE(p1.IsAlly(0));
    EXPECT_FALSE(p1.HasCeaseFire(0));
    EXPECT_EQ(gAIManager.IsBuildingEnabled(1), 1);
    EXPECT_EQ(gAIManager.IsFightingEnabled(1), 1);
    // Training was off before the scene and stays off, while building, fighting and harvesting
    // come back on. A restore that simply switched everything on would fail here.
    EXPECT_EQ(gAIManager.IsTrainingEnabled(1), 0);
    EXPECT_EQ(gAIManager.IsHarvestingEnabled(1), 1);
    EXPECT_EQ(gAIManager.IsPeasantFightingEnabled(1), 2);
    // The saved mark is down again, as it was for the first restore, which changed nothing.
    EXPECT_EQ(Commands().m_bNeutralSaved, 0);

    // A switch command for a player without a computer player writes only the copy.
    m_Interface.DisableAIBuilding(0);
    EXPECT_EQ(Commands().m_AISwitches[0][RiziruScriptCommands::kAIBuilding], 0);
    EXPECT_EQ(m_Interface.IsAIBuildingEnabled(0), 0);
}

// The units have different types and a third already belongs to player 1, so the test shows that
// only the owner changes and that the receiver keeps what it had.
TEST_F(ScriptPlayerCommands, ConvertPlayerMovesEveryUnitAndBuildingAndBothSights) {
    Unit* a = MakeUnit(1, 0);
    Unit* b = MakeUnit(5, 0, 30.0f, 10.0f);
    Unit* other = MakeUnit(1, 1, 60.0f, 10.0f);
    Building* hall = Create(5, 0, kBuildingComplete);
    // Cleared after the units and the hall are made, so that marks seen later come from
    // ConvertPlayer alone.
    for (int p = 0; p < 10; ++p) gFOW.m_UnitSightDirty[p] = gFOW.m_BuildingSightDirty[p] = 0;
    m_Interface.ConvertPlayer(0, 1);
    EXPECT_EQ(a->m_Player, 1);
    EXPECT_EQ(b->m_Player, 1);
    EXPECT_EQ(a->m_Type, 1);
    EXPECT_EQ(b->m_Type, 5);
    EXPECT_EQ(other->m_Player, 1);
    EXPECT_EQ(hall->GetOwner(), 1);
    K_List<Unit*>::Node* cursor = nullptr;
    // Player 0's own list must be empty too: changing the owner field of a unit without moving it
    // between the lists would fail here.
    EXPECT_EQ(gUnitManager.GetFirstPlayerUnit(0, cursor), nullptr);
    for (int p = 0; p < 10; ++p) {
        // Sight has to be worked out again for the player who lost the units and the one who
        // gained them, and for nobody else.
        const int expected = p == 0 || p == 1;
        EXPECT_EQ(gFOW.m_UnitSightDirty[p], expected) << p;
        EXPECT_EQ(gFOW.m_BuildingSightDirty[p], expected) << p;
    }
    // Player 1 now owns the converted units and the hall, so they fall with it.
    m_Interface.KillPlayer(1);
    EXPECT_TRUE(a->IsDeadOrDying());
    EXPECT_TRUE(hall->IsDestroyed() || hall->m_HitPoints <= 0);
    EXPECT_TRUE(gPlayerManager.GetPlayer(1)->IsDead());
}

// Mission codes 0 to 6 and approach codes 7 to 11 translate to the same number as kind, each with
// its own value. Any code outside the table's range gives 255 for both.
TEST_F(ScriptPlayerCommands, MissionAndApproachTables) {
    struct Row {
        int code;
        int32_t kind, value;
    };
    const Row missions[] = {{0, 0, 29}, {1, 1, 23}, {2, 2, 0}, {3, 3, 50}, {4, 4, 35}, {5, 5, 6},
                            {6, 6, 45}, {7, 255, 255}, {9, 255, 255}, {-1, 255, 255}};
    const Row approaches[] = {{7, 7, 15}, {8, 8, 18}, {9, 9, 21}, {10, 10, 12}, {11, 11, 41},
                              {6, 255, 255}, {12, 255, 255}, {-1, 255, 255}};
    for (const Row& r : missions) {
        // Left without a value on purpose of the check: the translation has to write both numbers
        // for unknown codes too.
        int32_t kind, value;
        RiziruScriptCommands::TranslateMission(r.code, kind, value);
        EXPECT_EQ(kind, r.kind) << "mission " << r.code;
        EXPECT_EQ(value, r.value) << "mission " << r.code;
    }
    for (const Row& r : approaches) {
        int32_t kind, value;
        RiziruScriptCommands::TranslateApproach(r.code, kind, value);
        EXPECT_EQ(kind, r.kind) << "approach " << r.code;
        EXPECT_EQ(value, r.value) << "approach " << r.code;
    }
}

TEST_F(ScriptPlayerCommands, WarPartiesFormMoveAndDeploy) {
    // Starts at 0, a valid party number, so 0xFFFFFFFF must have been written by the refused
    // request. The other party numbers start at 0xFFFFFFFF for the opposite reason.
    unsigned int party = 0;
    m_Interface.CreateNewWarParty(0, party); // a human player
    EXPECT_EQ(party, 0xFFFFFFFFu);
    unsigned int first = 0xFFFFFFFFu, second = 0xFFFFFFFFu;
    m_Interface.CreateNewWarParty(1, first);
    m_Interface.CreateNewWarParty(1, second);
    ASSERT_LT(first, 8u);
    ASSERT_LT(second, 8u);
    ASSERT_NE(first, second);

    Unit* u = MakeUnit(1, 1, 10.0f, 10.0f);
    m_Interface.AddUnitToWarParty(1, first, u->GetHandle());
    AI& ai = *gAIManager.GetAI(1);
    // Membership is kept in two places, the unit's party number and the party's list of members,
    // and both have to agree.
    EXPECT_EQ(u->m_WarParty, int32_t(first));
    EXPECT_EQ(ai.GetWarParty(int32_t(first))->CountLiveMembers(), 1);
    // Moving the last living member out of the first party disbands that party.
    m_Interface.AddUnitToWarParty(1, second, u->GetHandle());
    EXPECT_EQ(u->m_WarParty, int32_t(second));
    EXPECT_FALSE(ai.GetWarParty(int32_t(first))->IsActive());

    // Mission 9 still deploys, with kind and value 255, into the sector of the point.
    m_Interface.DeployWarPartyToPosition(1, second, 9, 8, 50.0f, 10.0f);
    AIWarParty& sent = *ai.GetWarParty(int32_t(second));
    EXPECT_TRUE(sent.IsLaunched());
    // Mission 9 is not in the table and becomes 255 and 255, while approach 8 translates to 8 and
    // 18. The point at x = 50 lies in sector 2.
    EXPECT_EQ(sent.GetMission(), 255);
    EXPECT_EQ(sent.GetPhase(), 255);
    EXPECT_EQ(sent.GetSubMission(), 8);
    EXPECT_EQ(sent.GetSubPhase(), 18);
    EXPECT_EQ(sent.GetTargetSector(), 2u);
    // Out on its mission: further members and orders are ignored.
    Unit* late = MakeUnit(1, 1, 12.0f, 10.0f);
    m_Interface.AddUnitToWarParty(1, second, late->GetHandle());
    // The late unit has no party, which leaves it free to join the third one below.
    EXPECT_EQ(late->m_WarParty, -1);
    m_Interface.DeployWarPartyToPosition(1, second, 0, 7, 70.0f, 10.0f);
    // The ignored order pointed to x = 70, which would be sector 3.
    EXPECT_EQ(sent.GetTargetSector(), 2u);

    // A waypoint id past the list goes to (0, 0), in sector 0.
    unsigned int third = 0xFFFFFFFFu, fourth = 0xFFFFFFFFu;
    m_Interface.CreateNewWarParty(1, third);
    m_Interface.CreateNewWarParty(1, fourth);
    ASSERT_LT(third, 8u);
    ASSERT_LT(fourth, 8u);
    m_Interface.AddUnitToWarParty(1, third, late->GetHandle());
    m_Interface.DeployWarPartyToWayPoint(1, third, 0, 7, 99);
    EXPECT_TRUE(ai.GetWarParty(int32_t(third))->IsLaunched());
    EXPECT_EQ(ai.GetWarParty(int32_t(third))->GetTargetSector(), 0u);
    // To a player: the unit of that player nearest to the first member.
    Unit* member = MakeUnit(1, 1, 12.0f, 12.0f);
    m_Interface.AddUnitToWarParty(1, fourth, member->GetHandle());
    MakeUnit(1, 0, 75.0f, 10.0f);
    MakeUnit(1, 0, 30.0f, 10.0f);
    // The member stands at x = 12. The targets are 63 and 18 units away along x, so the one at x =
    // 30 is taken, in sector 1. The farther unit is made first, so taking the first one found
    // would fail.
    m_Interface.DeployWarPartyToPlayerID(1, fourth, 0, 7, 0);
    EXPECT_TRUE(ai.GetWarParty(int32_t(fourth))->IsLaunched());
    EXPECT_EQ(ai.GetWarParty(int32_t(fourth))->GetTargetSector(), 1u);

    // Eight parties at most: the ninth request gives none.
    unsigned int last = 0;
    // The second, third and fourth parties still exist, so eight more requests must run past the
    // limit. Only the last answer is kept and checked.
    for (int i = 0; i < 8; ++i) m_Interface.CreateNewWarParty(1, last);
    EXPECT_EQ(last, 0xFFFFFFFFu);
}

// Places one thing on each side of every distinction: units inside and outside the sector, a
// building type that is removed and one that is kept, and the removable type again in another
// sector.
TEST_F(ScriptPlayerCommands, ClosingARoadblockClearsOnlyItsSectors) {
    Unit* inside = MakeUnit(1, 0, 50.0f, 10.0f);   // sector 2
    Unit* outside = MakeUnit(1, 0, 30.0f, 10.0f);  // sector 1
    Building* removable = Create(20, 0, kBuildingComplete, 45.0f, 10.0f);
    Building* kept = Create(21, 0, kBuildingComplete, 55.0f, 10.0f);
    Building* elsewhere = Create(20, 0, kBuildingComplete, 70.0f, 10.0f);

    m_Interface.SetRoadblockPassability(7, 1); // opening clears nothing
    EXPECT_FALSE(inside->IsDeadOrDying());
    EXPECT_FALSE(removable->IsDestroyed());

    m_Interface.SetRoadblockPassability(7, 0);
    EXPECT_FALSE(m_Map.m_Map.GetSector(2)->IsOpen());
    EXPECT_TRUE(inside->IsDeadOrDying());
    EXPECT_FALSE(outside->IsDeadOrDying());
    EXPECT_TRUE(removable->m_HitPoints <= 0 || removable->IsDestroyed());
    // Type 21 stands in the same closed sector, spared by the keep mark set in ChangeRows.
    EXPECT_GT(kept->m_HitPoints, 0);
    // The same type as the removed building, but at x = 70 and so in sector 3.
    EXPECT_GT(elsewhere->m_HitPoints, 0);

    m_Interface.SetRoadblockPassability(7, 1);
    EXPECT_TRUE(m_Map.m_Map.GetSector(2)->IsOpen());
}

TEST_F(ScriptPlayerCommands, BuildingRulesAndComputerLimits) {
    // Type 12 is read through a disabled mark and type 13 below through an allowed mark, so the
    // same argument 0 gives true here and false there.
    m_Interface.EnableBuildingType(12, 0);
    EXPECT_TRUE(gBuildingManager.IsTypeDisabled(12));
    m_Interface.EnableBuildingType(12, 1);
    EXPECT_FALSE(gBuildingManager.IsTypeDisabled(12));
    m_Interface.EnableBuildingTypeTraining(13, 1);
    EXPECT_TRUE(gBuildingManager.IsTypeAllowed(13));
    m_Interface.EnableBuildingTypeTraining(13, 0);
    EXPECT_FALSE(gBuildingManager.IsTypeAllowed(13));
    m_Interface.LimitAIBuildings(1, 12, 3);
    EXPECT_EQ(gBuildingManager.GetTypeLimit(1, 12), 3);
    m_Interface.ResetAIBuildingsDefault(1);
    // The default comes from the type's own data row, so it is read from there and not written as
    // a number.
    EXPECT_EQ(gBuildingManager.GetTypeLimit(1, 12), FindBuildingType(12)->m_TypeLimit);
    m_Interface.AllowUnreachableTeleporting(5);
    // Any value other than 0 is meant to count as on: 5 is stored as 1.
    EXPECT_EQ(gUnitManager.m_UnreachableTeleportingAllowed, 1);
    m_Interface.AllowUnreachableTeleporting(0);
    EXPECT_EQ(gUnitManager.m_UnreachableTeleportingAllowed, 0);
}
