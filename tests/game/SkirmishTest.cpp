// The demo skirmish played headless by the simulation: the game folder built by the demo build
// script, its models' data read for the units and buildings, the Skirmish set-up started, the
// human side's army ordered through game commands to attack the other side, and the turns run on
// the simulation's local turns. The per-turn sync values are the same for the same game, however
// the passes fall between the turns.
#include "SkirmishFixture.h"
#include "game/SaveCarryOver.h"

#include "ai/AI.h"
#include "script/ToolScript.h"
#include "world/ObjectHandle.h"
#include "ai/AIManager.h"
#include "ai/AIWarParty.h"
#include "k_standard/K_BitArray.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/MapSpawner.h"
#include "buildings/PeasantManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Tables.h"
#include "k_standard/K_Fixed.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"
#include "units/GameModelFiles.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "net/SyncChecksumRing.h"
#include "database/Data_Graphics.h"
#include "k_standard/K_Color.h"
#include "platform/Clock.h"
#include "platform/UserData.h"
#include "support/DemoGame.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "savegame/SavedGame.h"
#include "units/UnitSyncImage.h"
#include "world/Path.h"
#include "world/PathingGroup.h"
#include "k_standard/K_Refusal.h"
#include "units/OrderManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/MagicAbilityManager.h"
#include "units/ProjectileManager.h"
#include "units/PlayerSelections.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/WorldSeams.h"
#include "world/Weather.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace skirmish_test {


// The same skirmish with the same orders gives the same sync value every turn, whether the
// frames come every 20 ms, at irregular times, or only once a second.
TEST_F(Skirmish, TheSameGameGivesTheSameSyncValuesHoweverTheFramesFall) {
    const uint32_t kTurns = 60;
    const std::vector<std::vector<int>> frames = {{20}, {7, 33, 1, 95, 16, 250, 3}, {1000}};
    std::vector<std::vector<uint32_t>> runs;
    for (const std::vector<int>& steps : frames) {
        StartSkirmish();
        OrderAttack();
        runs.push_back(Play(kTurns, steps));
        EndGame();
        ASSERT_EQ(runs.back().size(), size_t(kTurns)) << "the turns stopped";
    }
    for (size_t r = 1; r < runs.size(); ++r)
        for (uint32_t t = 0; t < kTurns; ++t)
            EXPECT_EQ(runs[r][t], runs[0][t]) << "run " << r << ", turn " << t + 1;
    // The units' value (turns divisible by 3) covers both armies, and they change as the game goes on.
    EXPECT_NE(runs[0][2], 0xFFFFFFFFu);
    EXPECT_NE(runs[0][5], runs[0][2]);
}

// The units of a skirmish in full battle, with their paths and gear, go back into an emptied pool
// as they were: every unit's synchronised state (the replicated selection aside: selections are not
// saved) and the same bytes when saved again.
TEST_F(Skirmish, TheUnitsOfABattleComeBackFromTheirSavedPart) {
    StartSkirmish();
    OrderAttack();
    ASSERT_EQ(Play(40, {20}).size(), 40u);
    auto images = [] {
        std::vector<std::vector<uint32_t>> out;
        for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
            UnitSyncImage image;
            p->m_Data->BuildSyncImage(image);
            std::vector<uint32_t> words;
            for (uint32_t w = 1; w <= kUnitSyncImageWords; ++w)
                if (w != 25) words.push_back(image.GetWord(w));
            out.push_back(words);
        }
        return out;
    };
    const std::vector<std::vector<uint32_t>> before = images();
    const std::string bytes = SaveUnitsPart("units");
    ASSERT_FALSE(bytes.empty());
    LoadUnitsPart("units");
    EXPECT_TRUE(images() == before);
    EXPECT_TRUE(SaveUnitsPart("again") == bytes);
    EndGame();
}

// A battle saved mid-walk (paths, groups, units, world objects, gear, ability and magic objects)
// and put back at once into emptied pools saves the same bytes again and plays on.
TEST_F(Skirmish, ABattleReloadedMidWalkComesBackWhole) {
    const uint32_t kTurns = 70;
    StartSkirmish();
    OrderAttack();
    std::vector<uint32_t> values = Play(40, {20});
    ASSERT_NE(GetFirstActivePath(), nullptr) << "units walk when the game is saved";
    const int steps[] = {kStepPaths,   kStepPathingGroupManager, kStepUnits,       kStepObjects,
                         kStepRiziruGear, kStepMagicAbilities, kStepMagicObjects};
    auto save = [&](const char* name) {
        K_File file;
        EXPECT_TRUE(file.Create(s_pGame->Engine(name).c_str()));
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = 0;
        for (int step : steps) EXPECT_TRUE(RunSavedGameSaveStep(step)) << step;
        gSavedGame.m_pFile = nullptr;
        file.Close();
        return s_pGame->ReadFile(name);
    };
    const std::string bytes = save("battle");
    const uint32_t objects = gObjectManager.GetObjectCount();
    EXPECT_GT(objects, 0u) << "the level's rice fields";
    gMagicObjectManager.Reset();
    gRiziruGearManager.Reset();
    gMagicAbilityManager.Reset();
    gUnitManager.Reset();
    gObjectManager.Reset();
    gPathingGroupManager.Shutdown();
    gPathingGroupManager.Init();
    K_File file;
    ASSERT_TRUE(file.Open(s_pGame->Engine("battle").c_str()));
    gSavedGame.m_pFile = &file;
    gSavedGame.m_MarkerCounter = 0;
    for (int step : steps) EXPECT_TRUE(RunSavedGameLoadStep(step)) << step << ": " << K_GetLastRefusal();
    gSavedGame.m_pFile = nullptr;
    file.Close();
    EXPECT_EQ(gObjectManager.GetObjectCount(), objects);
    EXPECT_TRUE(save("again") == bytes);
    values = Play(kTurns, {20}, values);
    EXPECT_EQ(values.size(), size_t(kTurns)) << "the turns stopped";
    EXPECT_EQ(gMagicAbilityManager.GetActiveList().GetCount() + gMagicAbilityManager.GetFreeCount(),
              gMagicAbilityManager.IsInitialised() ? kMagicAbilityPoolSize : 0u);
    EXPECT_EQ(gObjectManager.GetObjectCount() + gObjectManager.m_FreeList.GetCount(), kMaxObjects);
    EndGame();
}

// The computer player (slot 1) of a skirmish where it has a hut, six idle peasants and stocks.
// The demo level holds no rice fields or water sources, so its planner's work shows in the
// buildings it orders: a peasant gets a build order for the clan's second hut or its well.
TEST_F(Skirmish, TheComputerPlayerPlansAndOrdersItsBuildingsAlikeOnEveryRun) {
    const ComputerRun a = RunComputerPlayer(600, {20});
    const ComputerRun b = RunComputerPlayer(600, {7, 33, 1, 95, 16, 250, 3});
    ASSERT_EQ(a.m_SyncValues.size(), size_t(600));
    ASSERT_EQ(b.m_SyncValues.size(), size_t(600));
    for (size_t t = 0; t < a.m_SyncValues.size(); ++t)
        ASSERT_EQ(a.m_SyncValues[t], b.m_SyncValues[t]) << "turn " << t + 1;
    EXPECT_EQ(a.m_Draws, b.m_Draws);
    EXPECT_GT(a.m_Draws, 0u); // the battle-gear timer and the building facings draw
    for (size_t i = 0; i < a.m_Snapshot.size(); ++i)
        ASSERT_EQ(a.m_Snapshot[i], b.m_Snapshot[i]) << "snapshot byte " << i;
    EXPECT_EQ(a.m_BuildOrders, b.m_BuildOrders);
    EXPECT_EQ(a.m_Launches, b.m_Launches);
    EXPECT_EQ(a.m_AttackOrders, b.m_AttackOrders);
}

// With its starting army the computer player gathers war parties and sends them at the human
// side: parties launch and their members take attack orders, alike on two runs.
TEST_F(Skirmish, TheComputerPlayerLaunchesWarPartiesAndAttacks) {
    const ComputerRun a = RunComputerPlayer(1500, {100});
    const ComputerRun b = RunComputerPlayer(1500, {16, 45, 1, 130});
    ASSERT_EQ(a.m_SyncValues, b.m_SyncValues);
    EXPECT_EQ(a.m_Draws, b.m_Draws);
    EXPECT_EQ(a.m_Snapshot, b.m_Snapshot);
    std::printf("launches %u, slices with attack orders %u\n", a.m_Launches, a.m_AttackOrders);
    EXPECT_GT(a.m_Launches, 0u);
    EXPECT_GT(a.m_AttackOrders, 0u);
    EXPECT_EQ(a.m_Launches, b.m_Launches);
    EXPECT_EQ(a.m_AttackOrders, b.m_AttackOrders);
}

// The demo models' walk and run cycles carry their units over the ground at a walking and a
// running pace; the horse trots and gallops faster than a man runs.
TEST_F(Skirmish, DemoUnitsWalkAndRunAtTheirModelsPace) {
    StartSkirmish();
    struct Case {
        int32_t type;
        float walkLow, walkHigh, runLow, runHigh;
    };
    const Case kCases[] = {
        {5, 1.0f, 1.5f, 3.0f, 4.0f},  // peasant
        {1, 1.0f, 1.5f, 3.0f, 4.0f},  // close-combat soldier
        {2, 1.0f, 1.5f, 3.0f, 4.0f},  // archer
        {52, 1.0f, 1.5f, 3.0f, 4.0f}, // another clan's soldier
        {79, 2.5f, 3.5f, 7.0f, 9.0f}, // horse
    };
    for (const Case& c : kCases) {
        Unit* pUnit = gUnitManager.CreateUnit(c.type, 0, K_Vector3(30.0f, 40.0f, 0.0f), K_Quaternion(), -1);
        ASSERT_NE(pUnit, nullptr) << "type " << c.type;
        const float walk = gUnitManager.GetWalkSpeed(pUnit), run = gUnitManager.GetRunSpeed(pUnit);
        EXPECT_TRUE(walk >= c.walkLow && walk <= c.walkHigh) << "type " << c.type << " walks at " << walk;
        EXPECT_TRUE(run >= c.runLow && run <= c.runHigh) << "type " << c.type << " runs at " << run;
    }
}

// Units left standing with nothing to do stay where they stand: the starting army and two
// units made on one spot, over 300 turns.
TEST_F(Skirmish, IdleUnitsStayWhereTheyStand) {
    StartSkirmish();
    for (const int32_t type : {1, 5})
        ASSERT_NE(gUnitManager.CreateUnit(type, 0, K_Vector3(30.0f, 40.0f, 0.0f), K_Quaternion(), -1), nullptr);
    std::vector<std::pair<Unit*, K_Vector3>> starts;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
        starts.emplace_back(p, p->m_Position);
    ASSERT_GE(starts.size(), 10u);
    Play(300, {100});
    for (const auto& [pUnit, start] : starts) {
        const float dx = pUnit->m_Position.x - start.x, dy = pUnit->m_Position.y - start.y;
        EXPECT_EQ(pUnit->GetCurrentOrderType(), int32_t(UnitOrders_Idle)) << "type " << pUnit->m_Type;
        EXPECT_LT(dx * dx + dy * dy, 0.01f) << "type " << pUnit->m_Type << " went to " << pUnit->m_Position.x
                                            << ", " << pUnit->m_Position.y;
    }
}

// Player 0's army, ordered to a point past the first rice fields, gets there and stops.
TEST_F(Skirmish, AnArmyOrderedToMoveArrives) {
    StartSkirmish();
    const float kX = 44.0f, kY = 30.0f;
    std::vector<Unit*> army;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor)) {
        if (p->IsPeasant()) continue; // they start with the army and stay home
        army.push_back(p);
        gNetCommands.WriteSelectUnit(p->GetHandle());
    }
    ASSERT_EQ(army.size(), 4u);
    const K_Vector3 start = army[0]->m_Position;
    gNetCommands.WriteMoveCommand(0, kX, kY);
    Play(400, {100});
    EXPECT_NE(army[0]->m_Position.x, start.x);
    // The army moves as one group at its slowest one's pace; each ends at its own place round
    // the point, as far from it as it stood from the group's centre.
    for (Unit* p : army) {
        const K_Vector3& offset = p->m_PathingFields.m_FormationOffset;
        const float dx = p->m_Position.x - kX - offset.x, dy = p->m_Position.y - kY - offset.y;
        EXPECT_LT(dx * dx + dy * dy, 5.0f * 5.0f) << "type " << p->m_Type << " stopped at " << p->m_Position.x
                                                 << ", " << p->m_Position.y;
        EXPECT_NE(p->GetCurrentOrderType(), int32_t(UnitOrders_Move)) << "type " << p->m_Type;
    }
}

// A blow with a splash radius hurts the enemies round the point, less toward the edge, and
// spares those beyond it and the firer's own side.
TEST_F(Skirmish, ASplashHurtsTheEnemiesRoundThePoint) {
    StartSkirmish();
    Data_Weapons* pSword = const_cast<Data_Weapons*>(gDatLoader.FindWeaponsRecord(0));
    ASSERT_NE(pSword, nullptr);
    pSword->m_SplashRadius = 3.0f; // splash radius
    pSword->m_SplashHurtsAllies = 0;    // allies spared
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pFirer = gUnitManager.GetFirstPlayerUnit(0, cursor);
    ASSERT_NE(pFirer, nullptr);
    ASSERT_EQ(pFirer->GetCloseCombatWeapon(pFirer), 0);
    std::vector<Unit*> enemies;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(1, cursor); p; p = gUnitManager.GetNextPlayerUnit(1, cursor))
        enemies.push_back(p);
    ASSERT_GE(enemies.size(), 2u);
    Unit* pNear = enemies[0];
    Unit* pEdge = enemies[1];
    Unit* pFriend = gUnitManager.CreateUnit(1, 0, pNear->m_Position, K_Quaternion(), -1);
    ASSERT_NE(pFriend, nullptr);
    const K_Vector3 centre = pNear->m_Position;
    pEdge->SetPosition(centre.x + 2.5f, centre.y, 0.0f);
    std::vector<int32_t> before;
    for (Unit* p : enemies) before.push_back(p->m_Health);
    const int32_t friendBefore = pFriend->m_Health;

    gCombatSeams.m_pCombat->ApplySplashDamage(centre, nullptr, pFirer, 0, 0);

    const int32_t nearLoss = before[0] - pNear->m_Health, edgeLoss = before[1] - pEdge->m_Health;
    EXPECT_GT(nearLoss, 0);
    EXPECT_GT(edgeLoss, 0);
    EXPECT_LT(edgeLoss, nearLoss);
    for (size_t i = 2; i < enemies.size(); ++i)
        EXPECT_EQ(enemies[i]->m_Health, before[i]) << "a unit " << i << " beyond the radius";
    EXPECT_EQ(pFriend->m_Health, friendBefore);
}

// A splash reaches the magic objects round its point: the demo's lanterns cannot be targeted and
// keep their hit points; a mending shrine of the other side takes the blow at full strength,
// scaled by its row's multiplier for the damage kind, while the firer's own shrine is spared.
TEST_F(Skirmish, ASplashHurtsTargetableMagicObjectsOfTheOtherSideOnly) {
    StartSkirmish();
    Data_Weapons* pSword = const_cast<Data_Weapons*>(gDatLoader.FindWeaponsRecord(0));
    ASSERT_NE(pSword, nullptr);
    pSword->m_SplashRadius = 3.0f; // splash radius
    pSword->m_SplashHurtsAllies = 0;    // allies spared
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pFirer = gUnitManager.GetFirstPlayerUnit(0, cursor);
    ASSERT_NE(pFirer, nullptr);
    ASSERT_EQ(pFirer->GetCloseCombatWeapon(pFirer), 0);
    MagicObject* pLantern = nullptr;
    for (auto* p = gMagicObjectManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->GetPlayer() == 1) pLantern = p->m_Data;
    ASSERT_NE(pLantern, nullptr);
    ASSERT_FALSE(pLantern->IsTargetable());
    const K_Vector3 centre = pLantern->m_Position;
    const K_Vector3 beside(centre.x + 1.0f, centre.y, centre.z);
    MagicObject* pTheirs = gMagicObjectManager.CreateMagicObject(1, 1, K_Quaternion(), centre, -1);
    MagicObject* pOurs = gMagicObjectManager.CreateMagicObject(1, 0, K_Quaternion(), beside, -1);
    ASSERT_TRUE(pTheirs && pOurs);
    ASSERT_TRUE(pTheirs->IsTargetable());
    const int32_t full = IntToFixed(60);
    ASSERT_EQ(pTheirs->m_HitPoints, full);

    gCombatSeams.m_pCombat->ApplySplashDamage(centre, nullptr, pFirer, 0, 0);

    EXPECT_EQ(pLantern->m_HitPoints, IntToFixed(40));
    // d = 0: the whole blow, kind 0 at the row's 0.5.
    const int32_t blow = FloatToFixed(pFirer->GetWeaponDamage(0, pFirer));
    ASSERT_GT(blow, 0);
    EXPECT_EQ(pTheirs->m_HitPoints, full - FixedMul(blow, 0x8000));
    EXPECT_EQ(pOurs->m_HitPoints, full);
}

// The demo's watchtowers charge toward their clan's power cost: a Lotus tower of player 0 beside
// player 1's army strikes only once half charged, at an enemy within the clan's strike radius,
// and the strike lands 200 ms later; the turns charge a spent tower again.
TEST_F(Skirmish, ALotusWatchtowerStrikesOnceHalfCharged) {
    StartSkirmish();
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pEnemy = gUnitManager.GetFirstPlayerUnit(1, cursor);
    ASSERT_NE(pEnemy, nullptr);
    Building* pTower = gBuildingManager.CreateBuilding(53, 0, -1, kBuildingUnderConstruction);
    ASSERT_NE(pTower, nullptr);
    const float x = pEnemy->m_Position.x + 6.0f, y = pEnemy->m_Position.y;
    pTower->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
    pTower->AddConstructionWork(IntToFixed(pTower->GetMaxHitPoints()));
    ASSERT_TRUE(pTower->IsWatchtower(1));
    ASSERT_NE(pTower->FindStrikeTarget(), nullptr);

    pTower->SetTowerPower(0x7D70); // 0.49
    EXPECT_EQ(pTower->StartStrike(), 0);
    EXPECT_EQ(pTower->m_TowerPower, 0x7D70);
    pTower->SetTowerPower(0x8000);
    ASSERT_EQ(pTower->StartStrike(), 1);
    EXPECT_EQ(pTower->m_TowerPower, 0);
    EXPECT_EQ(pTower->m_TowerStrikePending, 1);
    const uint32_t at = uint32_t(pTower->m_TowerStrikeTime);
    pTower->UpdateStrike(at + 199);
    EXPECT_EQ(pTower->m_TowerStrikePending, 1);
    pTower->UpdateStrike(at + 200);
    EXPECT_EQ(pTower->m_TowerStrikePending, 0);
    Play(20, {100});
    EXPECT_GT(pTower->m_TowerPower, 0);
    EXPECT_LT(pTower->m_TowerPower, 0x8000);
}

// The demo level places a lantern for each valley's first player and a shrine for player 0: all
// stand on the ground at the start with their row's hit points, and the end of the game takes
// them away.
TEST_F(Skirmish, TheLevelsMagicObjectsStandUntilTheGameEnds) {
    StartSkirmish();
    std::vector<MagicObject*> objects;
    for (auto* p = gMagicObjectManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        objects.push_back(p->m_Data);
    ASSERT_EQ(objects.size(), 3u);
    std::sort(objects.begin(), objects.end(), [](const MagicObject* a, const MagicObject* b) {
        return a->GetType() != b->GetType() ? a->GetType() < b->GetType() : a->GetPlayer() < b->GetPlayer();
    });
    // The two lanterns, one a side, and player 0's mending shrine, which can be attacked.
    struct Expected {
        int32_t player, type;
        float x;
        int32_t hitPoints;
        bool targetable;
    };
    const Expected kExpected[3] = {{0, 0, 64.0f, 40, false}, {1, 0, 76.0f, 40, false}, {0, 1, 58.0f, 60, true}};
    for (int i = 0; i < 3; ++i) {
        const MagicObject& o = *objects[size_t(i)];
        const Expected& e = kExpected[i];
        EXPECT_EQ(o.GetPlayer(), e.player);
        EXPECT_EQ(o.GetType(), e.type);
        EXPECT_FLOAT_EQ(o.m_Position.x, e.x);
        EXPECT_FLOAT_EQ(o.m_Position.y, 4.0f);
        EXPECT_FLOAT_EQ(o.m_Position.z, GetTerrainSeam().GetHeight(e.x, 4.0f));
        EXPECT_EQ(o.m_HitPoints, IntToFixed(e.hitPoints));
        EXPECT_EQ(o.IsTargetable() != 0, e.targetable);
    }
    EXPECT_EQ(gMagicObjectManager.GetPlayerCount(0), 2u);
    EXPECT_EQ(gMagicObjectManager.GetPlayerCount(1), 1u);

    EndGame();
    EXPECT_EQ(gMagicObjectManager.GetActiveList().GetHeadNode(), nullptr);
}

// The start positions of the two valleys are joined by a walkers' path round the lake, longer than
// the straight line; with the game ended no path is known.

TEST_F(Skirmish, ThePlayersMeasurePathsOnTheLevel) {
    StartSkirmish();
    const K_Vector3 west(20.0f, 40.0f, 0.0f), east(120.0f, 40.0f, 0.0f);
    const float length = gPlayerServices->GetPathLength(west, east);
    EXPECT_GE(length, 100.0f);
    EXPECT_LT(length, 200.0f);
    EndGame();
    EXPECT_EQ(gPlayerServices->GetPathLength(west, east), FLT_MAX);
}

// The demo level's rice fields and water sources lie near the starts: one peasant ordered to
// harvest the field nearest its hut and one sent to the nearest water source carry loads home,
// and the player's stocks grow.
TEST_F(Skirmish, PeasantsBringRiceAndWaterFromTheLevelHome) {
    StartSkirmish(0);
    GiveHutAndPeasants(0, 2);
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    pPlayer->RaiseRiceLimit(1000);
    pPlayer->RaiseWaterLimit(1000);
    const uint32_t rice = pPlayer->GetRice(), water = pPlayer->GetWater();
    K_List<Unit*>::Node* cursor = nullptr;
    std::vector<Unit*> peasants;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
        if (p->IsPeasant()) peasants.push_back(p);
    ASSERT_GE(peasants.size(), 2u);
    const K_Vector3 at = peasants[0]->m_Position;
    Object* pField = gPeasantManager.FindRiceFieldWithRice(0, at.x, at.y, 0.0f, 3);
    StaticObject* pSource = gPeasantManager.FindNearestNaturalWaterSource(at.x, at.y, 3);
    ASSERT_NE(pField, nullptr) << "no rice field on the level";
    ASSERT_NE(pSource, nullptr) << "no water source on the level";

    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_HarvestRice;
    order.m_Mode = 1;
    order.m_Params[0] = int32_t(pField->GetHandle());
    order.m_Params[1] = int32_t(kNoHandle);
    ASSERT_TRUE(peasants[0]->SetOrder(&order));
    order.m_Type = UnitOrders_PeasantAI_GatherWater;
    order.m_Params[0] = int32_t(pSource->GetHandle());
    order.m_Params[2] = 7; // a source, not a well
    ASSERT_TRUE(peasants[1]->SetOrder(&order));

    Play(800, {100});
    EXPECT_GT(pPlayer->GetRice(), rice);
    EXPECT_GT(pPlayer->GetWater(), water);
}

// A rolling boulder's blows hurt a unit through the world objects' seam and say when one killed
// it; the seam gives the unit's sight range in world units.
TEST_F(Skirmish, TheWorldObjectsHurtUnitsAndSeeTheirSight) {
    StartSkirmish();
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pUnit = gUnitManager.GetFirstPlayerUnit(1, cursor);
    ASSERT_NE(pUnit, nullptr);
    ObjectSeam& seam = GetObjectSeam();
    EXPECT_EQ(seam.GetUnitSightRange(pUnit), float(pUnit->GetTypeRecord()->m_SightRange));
    const int32_t before = pUnit->m_Health;
    const K_Vector3 direction(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(seam.DamageUnit(pUnit, 10 * 65536, pUnit->m_Position, direction), 0);
    EXPECT_LT(pUnit->m_Health, before);
    EXPECT_EQ(seam.DamageUnit(pUnit, 10000 * 65536, pUnit->m_Position, direction), 1);
    EXPECT_TRUE(pUnit->IsDeadOrDying());
    EXPECT_EQ(seam.DamageUnit(pUnit, 10 * 65536, pUnit->m_Position, direction), 0) << "already dying";
}


namespace skirmish_test {

// What each side of the demo skirmish (clan 0 against clan 5, army size 1) owns once the game is
// set up, by game type: the starting town only in type 1, the keep alone in type 2, the army
// (four soldiers and four peasants) always; with the level's own placements instead, the level's keep, hut and three peasants.
// No side falls in the first 300 turns, whatever decides the game.
TEST_F(Skirmish, EachGameTypeStartsWithItsTownsAndArmiesAndRunsOn) {
    struct Owned {
        int buildings, keeps, huts, soldiers, peasants;
    };
    struct Case {
        int gameType, placements;
        Owned side[2];
    };
    const Case kCases[] = {
        {0, 0, {{0, 0, 0, 4, 4}, {0, 0, 0, 4, 4}}},
        {1, 0, {{5, 1, 1, 4, 4}, {5, 1, 1, 4, 4}}},
        {2, 0, {{1, 1, 0, 4, 4}, {1, 1, 0, 4, 4}}},
        {3, 0, {{0, 0, 0, 4, 4}, {0, 0, 0, 4, 4}}},
        {0, 1, {{2, 1, 1, 0, 3}, {2, 1, 1, 0, 3}}},
        {2, 1, {{2, 1, 1, 0, 3}, {2, 1, 1, 0, 3}}},
    };
    auto owned = [](int32_t player) {
        Owned o{0, 0, 0, 0, 0};
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, at); b;
             b = gBuildingManager.GetNextPlayerBuilding(player, at)) {
            if (b->IsDestroyed()) continue;
            ++o.buildings;
            o.keeps += b->IsKeep() ? 1 : 0;
            o.huts += b->IsPeasantHut() ? 1 : 0;
        }
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
             p = gUnitManager.GetNextPlayerUnit(player, cursor))
            ++(p->IsPeasant() ? o.peasants : o.soldiers);
        return o;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.gameType * 10 + c.placements);
        StartSkirmish(c.gameType, c.placements);
        for (int32_t player = 0; player < 2; ++player) {
            const Owned o = owned(player), &want = c.side[player];
            EXPECT_EQ(o.buildings, want.buildings) << "player " << player;
            EXPECT_EQ(o.keeps, want.keeps) << "player " << player;
            EXPECT_EQ(o.huts, want.huts) << "player " << player;
            EXPECT_EQ(o.soldiers, want.soldiers) << "player " << player;
            EXPECT_EQ(o.peasants, want.peasants) << "player " << player;
        }
        const std::vector<uint32_t> values = Play(300, {100});
        EXPECT_EQ(values.size(), size_t(300));
        EXPECT_FALSE(GameOver()) << "the game ended";
        EXPECT_EQ(gTurns.GetEndTurn(), 0u);
        for (int32_t player = 0; player < 2; ++player) {
            const Player* pPlayer = gPlayerManager.GetPlayer(player);
            EXPECT_TRUE(pPlayer && !pPlayer->IsDead()) << "player " << player << " fell";
        }
        EndGame();
    }
}

} // namespace skirmish_test

// A peasant that starts with the army, told to place a hut on free ground beside it, walks to
// the site and lays the foundation where the place command put it, then goes to build it.
TEST_F(Skirmish, AStartingPeasantWalksToItsSiteAndLaysTheFoundation) {
    StartSkirmish(0);
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->RaiseRiceLimit(2000);
    pPlayer->RaiseWaterLimit(2000);
    pPlayer->SetRice(2000);
    pPlayer->SetWater(2000);
    Unit* pPeasant = nullptr;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p && !pPeasant; p = gUnitManager.GetNextPlayerUnit(0, cursor))
        if (p->IsPeasant()) pPeasant = p;
    ASSERT_NE(pPeasant, nullptr);
    const int32_t type = AIHutType(pPlayer->GetClan());
    const K_Vector3 start = pPeasant->m_Position;
    const float x = start.x + 8.0f, y = start.y;
    const K_Vector3 site(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
    float width = 0.0f, depth = 0.0f;
    ASSERT_TRUE(Building::GetPlacementFootprint(type, width, depth));
    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WritePlaceBuilding(uint16_t(type), site, width * 0.5f, depth * 0.5f, K_Quaternion(), 0, 0);
    Building* pHut = nullptr;
    for (uint32_t turns = 20; turns <= 200 && !pHut; turns += 20) {
        Play(turns, {100});
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b; b = gBuildingManager.GetNextPlayerBuilding(0, at))
            if (b->GetType() == type) pHut = b;
    }
    ASSERT_NE(pHut, nullptr) << "the peasant never laid the foundation";
    EXPECT_TRUE(pHut->IsUnderConstruction());
    EXPECT_FLOAT_EQ(pHut->m_Position.x, site.x);
    EXPECT_FLOAT_EQ(pHut->m_Position.y, site.y);
    Play(160, {100});
    EXPECT_GT(pPeasant->m_Position.x, start.x + 3.0f) << "the peasant did not walk towards the site";
    EXPECT_TRUE(pPeasant->HasOrderType(UnitOrders_HelpBuild, 0));
}

// A peasant the player sends into a training hall of its starting town (a right click on the
// hall: the building target command) walks in, is paid for, and comes out as the hall's soldier
// 20 s of training later; the same game played twice gives the same sync values.
TEST_F(Skirmish, APeasantSentIntoATrainingHallComesOutTrained) {
    struct Run {
        std::vector<uint32_t> m_SyncValues;
        uint32_t m_WentIn = 0, m_CameOut = 0;
        int64_t m_RiceDrop = 0, m_WaterDrop = 0;
    };
    int32_t hallType = -1, outType = -1;
    auto run = [&]() {
        Run r;
        StartSkirmish(1);
        Player* pPlayer = gPlayerManager.GetPlayer(0);
        pPlayer->RaiseRiceLimit(2000);
        pPlayer->RaiseWaterLimit(2000);
        pPlayer->SetRice(500);
        pPlayer->SetWater(500);
        Unit* pPeasant = nullptr;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p && !pPeasant; p = gUnitManager.GetNextPlayerUnit(0, cursor))
            if (p->IsPeasant()) pPeasant = p;
        Building* pHall = nullptr;
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b && pPeasant && !pHall;
             b = gBuildingManager.GetNextPlayerBuilding(0, at))
            if (b->IsComplete() && b->GetTrainingResult(pPeasant->m_Type) != -1) pHall = b;
        EXPECT_NE(pHall, nullptr);
        if (!pHall) return r;
        hallType = pHall->GetType();
        outType = pHall->GetTrainingResult(pPeasant->m_Type);
        const int32_t before = gUnitManager.CountUnitsOfType(0, outType);
        gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
        gNetCommands.WriteBuildingTargetCommand(0, pHall, pHall->m_Position.x, pHall->m_Position.y, 0);
        for (uint32_t t = 1; t <= 1200 && !r.m_CameOut; ++t) {
            const uint32_t rice = pPlayer->GetRice(), water = pPlayer->GetWater();
            r.m_SyncValues = Play(t, {100}, r.m_SyncValues);
            if (!r.m_WentIn && pHall->HasUnitInside()) {
                r.m_WentIn = t;
                r.m_RiceDrop = int64_t(rice) - pPlayer->GetRice();
                r.m_WaterDrop = int64_t(water) - pPlayer->GetWater();
            }
            if (gUnitManager.CountUnitsOfType(0, outType) > before) r.m_CameOut = t;
        }
        EndGame();
        return r;
    };
    const Run first = run();
    ASSERT_GT(first.m_WentIn, 0u) << "the peasant never went in";
    EXPECT_EQ(first.m_RiceDrop, gUnitManager.GetRiceCost(0, outType, hallType));
    EXPECT_EQ(first.m_WaterDrop, gUnitManager.GetWaterCost(0, outType, hallType));
    ASSERT_GT(first.m_CameOut, 0u) << "no soldier came out";
    // 20 s at 33000 (16.16 percent) a turn is 199 building steps; the first runs in the turn the
    // peasant went in, since buildings update after units.
    EXPECT_EQ(first.m_CameOut - first.m_WentIn, 198u);
    const Run second = run();
    EXPECT_EQ(second.m_CameOut, first.m_CameOut);
    EXPECT_EQ(second.m_SyncValues, first.m_SyncValues);
}

// A computer player with a complete training hall, asked for the hall's soldier as a war party
// asks for a missing member, sends spare peasants in and they come out trained, alike on two
// runs.
TEST_F(Skirmish, TheComputerPlayerTrainsPeasantsAtItsHall) {
    auto run = [&](uint32_t& trained) {
        gAIPlayerProfileManager.Load();
        StartSkirmish(0);
        GiveHutAndPeasants(1, 8);
        Player* pPlayer = gPlayerManager.GetPlayer(1);
        const int32_t clan = pPlayer->GetClan();
        const int32_t hallType = clan == 0 ? 7 : clan == 2 ? 47 : clan == 3 ? 30 : 60;
        Building* pHall = gBuildingManager.CreateBuilding(hallType, 1, -1, kBuildingUnderConstruction);
        EXPECT_NE(pHall, nullptr);
        const K_Vector3 start = pPlayer->GetStartPosition();
        const float x = start.x - 12.0f, y = start.y;
        pHall->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
        pHall->AddConstructionWork(IntToFixed(pHall->GetMaxHitPoints()));
        EXPECT_TRUE(pHall->IsComplete());
        pPlayer->RaiseRiceLimit(2000);
        pPlayer->RaiseWaterLimit(2000);
        pPlayer->SetRice(2000);
        pPlayer->SetWater(2000);
        const int32_t soldier = pHall->GetTrainingResult(AIBasicPeasantType(clan));
        EconomyManager* pEconomy = gAIManager.GetAI(1) ? gAIManager.GetAI(1)->GetEconomy() : nullptr;
        const int32_t before = gUnitManager.CountUnitsOfType(1, soldier);
        EXPECT_NE(pEconomy, nullptr);
        std::vector<uint32_t> values;
        for (uint32_t t = 1; t <= 400 && pEconomy; ++t) {
            values = Play(t, {100}, values);
            pEconomy->RequestUnit(soldier, -1, 1, start);
        }
        trained = uint32_t(gUnitManager.CountUnitsOfType(1, soldier) - before);
        EndGame();
        gAIPlayerProfileManager.Reset();
        return values;
    };
    uint32_t trained = 0, again = 0;
    const std::vector<uint32_t> first = run(trained);
    EXPECT_GE(trained, 1u);
    EXPECT_EQ(run(again), first);
    EXPECT_EQ(again, trained);
}

// A whole game saved and loaded: the demo skirmish with a computer player and an attack under
// way is saved at turn 40, loaded into a fresh game, saved again at once (the same bytes), and
// played on for 60 turns; a second load of the same save plays the same sync values turn by
// turn. (Random streams and the other members the omission table names are not in the file:
// a loaded game goes on like the saved one, and every load of one save goes on alike.)
TEST_F(Skirmish, ASavedGameLoadsAndEveryLoadGoesOnAlike) {
    for (int step = 1; step <= kSavedGameStepCount; ++step)
        ASSERT_TRUE(GetSavedGameStep(step).m_Save && GetSavedGameStep(step).m_Load)
            << "the " << GetSavedGameStep(step).m_Name << " part cannot be saved or loaded";
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    OrderAttack();
    ASSERT_EQ(Play(40, {20}).size(), 40u);
    ASSERT_EQ(WriteSavedGame(K_String(u"Accept")), 1) << K_GetLastRefusal();
    const std::string saved = s_pGame->ReadFile("Saved Games/Accept.km1");
    ASSERT_FALSE(saved.empty());

    // The sync value of every turn after the load, for `turns` turns.
    constexpr size_t kSetupFlagAt = 12 + 5 + 3084;
    auto loadAndPlay = [&](const char16_t* again, uint32_t turns) {
        std::vector<uint32_t> values;
        EndGame();
        if (!LoadSavedGame(K_String(u"Accept"))) {
            ADD_FAILURE() << "refused: " << K_GetLastRefusal();
            return values;
        }
        if (!StartGame()) {
            ADD_FAILURE() << "the loaded game did not start: " << K_GetLastRefusal();
            return values;
        }
        if (again) {
            EXPECT_EQ(WriteSavedGame(K_String(again)), 1) << K_GetLastRefusal();
            K_String name(again);
            std::string bytes = s_pGame->ReadFile(std::string("Saved Games/") + name.GetNarrow() + ".km1");
            // The set-up flag at header position 3084, which a completed load clears.
            if (bytes.size() == saved.size()) bytes.replace(kSetupFlagAt, 4, saved, kSetupFlagAt, 4);
            EXPECT_TRUE(bytes == saved) << "saving right after the load wrote other bytes";
        }
        const uint32_t first = 40; // the turn saved
        for (int pass = 0; pass < 20000 && values.size() < turns; ++pass) {
            RunPass(20);
            while (values.size() < turns && first + values.size() + 1 <= gSyncChecksumRing.GetLastTurn())
                values.push_back(gSyncChecksumRing.Get(uint32_t(first + values.size() + 1)));
        }
        EXPECT_EQ(values.size(), size_t(turns)) << "the loaded game stopped";
        return values;
    };
    const std::vector<uint32_t> once = loadAndPlay(u"Again", 60);
    const std::vector<uint32_t> twice = loadAndPlay(nullptr, 60);
    ASSERT_EQ(once.size(), twice.size());
    for (size_t t = 0; t < once.size(); ++t) EXPECT_EQ(twice[t], once[t]) << "turn " << 41 + t;
    EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}


// The path and pathing-group pools hold every slot once: free plus active is the capacity.
void ExpectWholePools(const std::string& when) {
    uint32_t activePaths = 0;
    for (Path* p = GetFirstActivePath(); p; p = GetNextActivePath(p)) ++activePaths;
    EXPECT_EQ(activePaths + GetFreePathCount(), kPathPoolSize) << when;
    EXPECT_EQ(gPathingGroupManager.GetActiveCount() + gPathingGroupManager.GetFreeCount(), kPathingGroupPoolSize)
        << when;
}

// Saves at turns 1, 2, 100, 1,000 and two turns drawn once (fixed here so that a failure
// repeats) of a game with a computer player building its town and army (the ordered attack of
// the other tests decides the game before turn 700): each loads, saves again at once to the
// same bytes, leaves the pools whole and plays on with the pools whole: 30 turns, the last until
// a side wins or to turn 5,000. The random streams' positions are not in the file, so a loaded
// game need not follow the unsaved one turn by turn nor end where it did; that every load of one
// save goes on alike is asked above.
TEST_F(Skirmish, SavesAtEarlyMiddleAndLateTurnsLoadBackWhole) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    const std::vector<uint32_t> saveTurns = {1, 2, 100, 347, 713, 1000};
    std::vector<uint32_t> values;
    for (uint32_t t : saveTurns) {
        values = Play(t, {20}, values);
        ASSERT_EQ(gSyncChecksumRing.GetLastTurn(), t);
        ASSERT_EQ(WriteSavedGame(K_String("Turn%u", t)), 1) << t << K_GetLastRefusal();
        ExpectWholePools("saving at turn " + std::to_string(t));
    }
    if (gInGameMarker.IsSet()) EndGame();
    constexpr size_t kSetupFlagAt = 12 + 5 + 3084;
    for (uint32_t t : saveTurns) {
        const std::string name = "Turn" + std::to_string(t);
        const std::string saved = s_pGame->ReadFile("Saved Games/" + name + ".km1");
        ASSERT_FALSE(saved.empty()) << name;
        ASSERT_EQ(LoadSavedGame(K_String("%s", name.c_str())), 1) << name << ": " << K_GetLastRefusal();
        ASSERT_EQ(StartGame(), 1) << name << ": " << K_GetLastRefusal();
        ExpectWholePools("right after loading " + name);
        ASSERT_EQ(WriteSavedGame(K_String(u"Again")), 1) << K_GetLastRefusal();
        std::string again = s_pGame->ReadFile("Saved Games/Again.km1");
        if (again.size() == saved.size()) again.replace(kSetupFlagAt, 4, saved, kSetupFlagAt, 4);
        EXPECT_TRUE(again == saved) << "saving right after loading " << name << " wrote other bytes";
        const int last = t == saveTurns.back();
        const uint32_t until = last ? 5000 : t + 30;
        std::vector<uint32_t> after(t, 0);
        after = Play(until, {20}, after);
        if (last && GameOver()) {
            // Won before turn 5,000: the turns ran to the game's end turn, and the ended game
            // has given its pools back.
            EXPECT_TRUE(gTurns.IsGameWon()) << "the game loaded from " << name << " ended unwon";
            EXPECT_GT(gTurns.GetEndTurn(), t);
            EXPECT_EQ(after.size(), size_t(gTurns.GetEndTurn())) << "the game loaded from " << name << " stopped";
            EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), gTurns.GetEndTurn());
            continue;
        }
        EXPECT_EQ(after.size(), size_t(until)) << "the game loaded from " << name << " stopped";
        EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), until);
        ASSERT_FALSE(GameOver()) << "the game loaded from " << name << " ended";
        ExpectWholePools("at turn " + std::to_string(until) + " after loading " + name);
        EndGame();
    }
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}

} // namespace skirmish_test

namespace skirmish_test {

// The computer player's town as it stands: each building of the player with its type, state and
// square footprint (the side the computer player places it with).
struct TownBuilding {
    int32_t m_Type;
    int32_t m_State;
    float m_X, m_Y, m_Side;
    bool operator==(const TownBuilding& o) const {
        return m_Type == o.m_Type && m_State == o.m_State && m_X == o.m_X && m_Y == o.m_Y && m_Side == o.m_Side;
    }
};

std::vector<TownBuilding> TownOf(int32_t player) {
    AIPlacementSeam sizes;
    std::vector<TownBuilding> town;
    K_List<Building*>::Node* at = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, at); b;
         b = gBuildingManager.GetNextPlayerBuilding(player, at))
        town.push_back({b->GetType(), int32_t(b->m_State), b->m_Position.x, b->m_Position.y,
                        sizes.GetBuildingSize(b->GetType())});
    return town;
}

// The computer player (player 1, a hut and six idle peasants, stocks half full) lays its town:
// build orders reach its peasants, foundations stand upright on free ground (off the rice fields
// and water, apart from each other), spare gatherers join the builders, the buildings are
// finished, and the same game gives the same town and sync values on a second run with other
// frame timings.
TEST_F(Skirmish, TheComputerPlayerLaysItsTownOnFreeGroundAlikeOnEveryRun) {
    struct Run {
        std::vector<uint32_t> m_Sync;
        int32_t m_OrderSlices = 0; // 20-turn slices that ended with a peasant holding order 18 or 19
        std::vector<TownBuilding> m_Town;
        std::vector<std::string> m_Blocked; // buildings whose footprint meets another or a field
        int32_t m_MostBuilders = 0;          // most peasants seen building one foundation
        int32_t m_Completed = 0;             // buildings complete at the end
    };
    auto run = [this](const std::vector<int>& frames) {
        Run r;
        gAIPlayerProfileManager.Load();
        StartSkirmish(0);
        GiveHutAndPeasants(1, 6);
        Player* pPlayer = gPlayerManager.GetPlayer(1);
        pPlayer->RaiseRiceLimit(2000);
        pPlayer->RaiseWaterLimit(2000);
        pPlayer->SetRice(1000); // room left: its peasants gather
        pPlayer->SetWater(1000);
        // The builders of each foundation, seen at the end of every slice (they finish and go).
        auto countBuilders = [&r] {
            K_List<Building*>::Node* site = nullptr;
            for (Building* p = gBuildingManager.GetFirstPlayerBuilding(1, site); p;
                 p = gBuildingManager.GetNextPlayerBuilding(1, site)) {
                int32_t builders = 0;
                K_List<Unit*>::Node* at = nullptr;
                for (Unit* u = gUnitManager.GetFirstPlayerUnit(1, at); u; u = gUnitManager.GetNextPlayerUnit(1, at)) {
                    const UnitOrder* o = u->GetCurrentOrder();
                    if (o && o->m_Type == UnitOrders_Move) o = u->GetOrderBelowCurrent(); // on its way
                    if (o && o->m_Type == UnitOrders_HelpBuild && uint32_t(o->m_Params[0]) == uint32_t(p->GetHandle()))
                        ++builders;
                }
                if (builders > r.m_MostBuilders) r.m_MostBuilders = builders;
            }
        };
        for (uint32_t t = 20; t <= 600; t += 20) {
            r.m_Sync = Play(t, frames, r.m_Sync);
            K_List<Unit*>::Node* at = nullptr;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(1, at); p; p = gUnitManager.GetNextPlayerUnit(1, at))
                if (p->HasOrderType(UnitOrders_PlaceBuilding, 0) || p->HasOrderType(UnitOrders_HelpBuild, 0)) {
                    ++r.m_OrderSlices;
                    break;
                }
            countBuilders();
        }
        r.m_Town = TownOf(1);
        K_List<Building*>::Node* done = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(1, done); p;
             p = gBuildingManager.GetNextPlayerBuilding(1, done))
            r.m_Completed += p->IsComplete() ? 1 : 0;
        // Every building stands upright: its rotation turns about the vertical axis only.
        K_List<Building*>::Node* built = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(1, built); p;
             p = gBuildingManager.GetNextPlayerBuilding(1, built)) {
            const K_Quaternion& q = p->m_Orientation;
            if (q.x != 0.0f || q.y != 0.0f || std::fabs(q.w * q.w + q.z * q.z - 1.0f) > 1e-4f)
                r.m_Blocked.push_back("building " + std::to_string(p->GetType()) + " tilted");
        }
        for (size_t i = 0; i < r.m_Town.size(); ++i) {
            const TownBuilding& b = r.m_Town[i];
            const float h = b.m_Side * 0.5f;
            for (size_t j = 0; j < i; ++j) {
                const TownBuilding& o = r.m_Town[j];
                const float reach = h + o.m_Side * 0.5f;
                if (std::fabs(b.m_X - o.m_X) < reach && std::fabs(b.m_Y - o.m_Y) < reach)
                    r.m_Blocked.push_back("building " + std::to_string(b.m_Type) + " on " + std::to_string(o.m_Type));
            }
            K_List<Object*>::Node* cursor = nullptr;
            for (Object* o = gObjectManager.FirstObject(cursor); o; o = gObjectManager.NextObject(cursor))
                if (!o->IsRiceLoad() && !o->IsWaterLoad() &&
                    std::fabs(b.m_X - o->m_Position.x) < h + o->m_HalfExtents.x &&
                    std::fabs(b.m_Y - o->m_Position.y) < h + o->m_HalfExtents.y)
                    r.m_Blocked.push_back("building " + std::to_string(b.m_Type) + " on object " + std::to_string(o->m_Type));
        }
        EndGame();
        gAIPlayerProfileManager.Reset();
        return r;
    };
    const Run a = run({20});
    const Run b = run({7, 33, 1, 95, 16, 250, 3});
    std::printf("slices with build orders %d, buildings %zu (%d complete), most builders at one site %d\n",
                a.m_OrderSlices, a.m_Town.size(), a.m_Completed, a.m_MostBuilders);
    EXPECT_GT(a.m_OrderSlices, 0);
    EXPECT_GT(a.m_Town.size(), 1u) << "no foundation laid beside the given hut";
    EXPECT_TRUE(a.m_Blocked.empty()) << a.m_Blocked.front();
    EXPECT_GE(a.m_MostBuilders, 2) << "no spare gatherer was sent to help build";
    EXPECT_GT(a.m_Completed, 1) << "no foundation of the computer player's was finished";
    ASSERT_EQ(a.m_Sync.size(), b.m_Sync.size());
    for (size_t t = 0; t < a.m_Sync.size(); ++t) ASSERT_EQ(a.m_Sync[t], b.m_Sync[t]) << "turn " << t + 1;
    EXPECT_EQ(a.m_OrderSlices, b.m_OrderSlices);
    EXPECT_TRUE(a.m_Town == b.m_Town);
    EXPECT_EQ(a.m_MostBuilders, b.m_MostBuilders);
}

} // namespace skirmish_test

namespace skirmish_test {

// The place command as the interface writes it: a footprint of the type's size at the site, for
// the one peasant selected.
void OrderPlace(Unit* pPeasant, int32_t type, const K_Vector3& site) {
    float width = 0.0f, depth = 0.0f;
    ASSERT_TRUE(Building::GetPlacementFootprint(type, width, depth));
    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WritePlaceBuilding(uint16_t(type), site, width * 0.5f, depth * 0.5f, K_Quaternion(), 0, 0);
}

Building* FindPlayerBuilding(int32_t type, const K_Vector3& site) {
    K_List<Building*>::Node* at = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b; b = gBuildingManager.GetNextPlayerBuilding(0, at))
        if (b->GetType() == type && b->m_Position.x == site.x && b->m_Position.y == site.y) return b;
    return nullptr;
}

int IsWorkingAt(const Unit* pPeasant, const Building* b) {
    return pPeasant->m_AnimationState == 55 && pPeasant->m_WorkPositionBuilding == uint32_t(b->GetHandle()) &&
           pPeasant->GetCurrentOrderType() == UnitOrders_HelpBuild;
}

K_Vector3 GroundPoint(float x, float y) {
    return K_Vector3(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
}

// The hut a starting peasant lays goes up by the turn's share of its build time: 600 hit points
// over 20 s is 30.0 a second, FixedMul(6600, 30.0) = 198000 build points a turn from one worker,
// of which the hit points take FixedMul(FixedDiv(198000, 600.0) = 330, FixedMul(600.0, 58982))
// = 178198; two workers add that twice. A second peasant given the same plan finds the
// foundation and helps; the finished hut counts, and both stand idle beside it instead of
// walking on.
TEST_F(Skirmish, APlacedHutIsBuiltToTheEndAndASecondPeasantHelps) {
    StartSkirmish(0);
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->RaiseRiceLimit(2000);
    pPlayer->RaiseWaterLimit(2000);
    pPlayer->SetRice(2000);
    pPlayer->SetWater(2000);
    const std::vector<Unit*> peasants = PlayerPeasants(2);
    ASSERT_GE(peasants.size(), 2u);
    const int32_t type = AIHutType(pPlayer->GetClan());
    const int32_t huts = gPeasantManager.CountPeasantHuts(0);
    const K_Vector3 start = peasants[0]->m_Position;
    const K_Vector3 site = GroundPoint(start.x + 8.0f, start.y);
    OrderPlace(peasants[0], type, site);

    uint32_t turn = 0;
    Building* pHut = nullptr;
    while (turn < 200 && !(pHut && IsWorkingAt(peasants[0], pHut))) {
        Play(++turn, {100});
        if (!pHut) pHut = FindPlayerBuilding(type, site);
    }
    ASSERT_NE(pHut, nullptr) << "the peasant never laid the foundation";
    ASSERT_TRUE(IsWorkingAt(peasants[0], pHut)) << "the peasant never started work";
    int32_t before = pHut->m_HitPoints;
    Play(++turn, {100});
    EXPECT_EQ(pHut->m_HitPoints - before, 178198);

    const int32_t rice = int32_t(pPlayer->GetRice());
    OrderPlace(peasants[1], type, site);
    while (turn < 400 && !IsWorkingAt(peasants[1], pHut)) Play(++turn, {100});
    ASSERT_TRUE(IsWorkingAt(peasants[1], pHut)) << "the second peasant never joined the work";
    EXPECT_EQ(int32_t(pPlayer->GetRice()), rice) << "the foundation is paid once";
    ASSERT_TRUE(IsWorkingAt(peasants[0], pHut));
    before = pHut->m_HitPoints;
    Play(++turn, {100});
    EXPECT_EQ(pHut->m_HitPoints - before, 2 * 178198);

    // From 60 to 600 hit points at 178198 a turn is 199 turns of one worker's work.
    while (turn < 600 && !pHut->IsComplete()) Play(++turn, {100});
    ASSERT_TRUE(pHut->IsComplete()) << "the hut was never finished";
    EXPECT_EQ(pHut->m_HitPoints, IntToFixed(pHut->GetMaxHitPoints()));
    EXPECT_EQ(gPeasantManager.CountPeasantHuts(0), huts + 1);
    Play(turn + 20, {100});
    for (Unit* p : peasants) {
        EXPECT_FALSE(p->HasOrderType(UnitOrders_HelpBuild, 0));
        EXPECT_EQ(p->m_WorkPositionIndex, -1);
        EXPECT_EQ(p->m_AnimationState, p->ResolveAnimation(10)) << "a peasant done building stands idle";
        const K_Vector3 at = p->m_Position;
        Play(turn + 40, {100});
        EXPECT_EQ(p->m_Position.x, at.x);
        EXPECT_EQ(p->m_Position.y, at.y);
        turn += 20;
    }
}

// A damaged hut is mended by a peasant sent at it in repair mode: the demo's repair factor 2.0
// halves the build rate, 99000 build points a turn, of which the hit points take 0.9 (89099),
// until the hut is whole and the repair ends.
TEST_F(Skirmish, APeasantRepairsADamagedHutWhole) {
    StartSkirmish(0);
    GiveHutAndPeasants(0, 1);
    K_List<Building*>::Node* at = nullptr;
    Building* pHut = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b; b = gBuildingManager.GetNextPlayerBuilding(0, at))
        if (b->GetType() == AIHutType(gPlayerManager.GetPlayer(0)->GetClan())) pHut = b;
    ASSERT_NE(pHut, nullptr);
    const std::vector<Unit*> peasants = PlayerPeasants(1);
    ASSERT_FALSE(peasants.empty());
    Unit* pPeasant = peasants.back();
    const int32_t max = IntToFixed(pHut->GetMaxHitPoints());
    pHut->ChangeHitPoints(-(max / 2));
    ASSERT_TRUE(pHut->IsDamaged());
    ASSERT_FALSE(pHut->m_FireAmount > 0.0f);
    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WriteBuildingTargetCommand(0, pHut, pHut->m_Position.x, pHut->m_Position.y, 1);

    uint32_t turn = 0;
    auto repairing = [&]() {
        return pPeasant->GetCurrentOrderType() == UnitOrders_Repair && pPeasant->m_AnimationState == 55 &&
               pPeasant->m_WorkPositionBuilding == uint32_t(pHut->GetHandle());
    };
    while (turn < 200 && !repairing()) Play(++turn, {100});
    ASSERT_TRUE(repairing()) << "the peasant never started the repair";
    const int32_t before = pHut->m_HitPoints;
    Play(++turn, {100});
    EXPECT_EQ(pHut->m_HitPoints - before, 89099);
    while (turn < 800 && pHut->IsDamaged()) Play(++turn, {100});
    EXPECT_EQ(pHut->m_HitPoints, max);
    Play(turn + 2, {100});
    EXPECT_NE(pPeasant->GetCurrentOrderType(), UnitOrders_Repair);
    EXPECT_EQ(pHut->CountTakenWorkPositions(), 0u);
}

// Every building type of the clan that the player may place is laid and built to the end by one
// peasant, one after the other: each model gives work positions the peasant reaches.
TEST_F(Skirmish, EveryBuildingTypeOfTheClanIsBuiltToTheEnd) {
    StartSkirmish(0);
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->RaiseRiceLimit(20000);
    pPlayer->RaiseWaterLimit(20000);
    pPlayer->SetRice(20000);
    pPlayer->SetWater(20000);
    const std::vector<Unit*> peasants = PlayerPeasants(1);
    ASSERT_FALSE(peasants.empty());
    Unit* pPeasant = peasants[0];
    const K_Vector3 start = pPeasant->m_Position;
    std::vector<int32_t> types;
    const Data_Buildings* pRows = static_cast<const Data_Buildings*>(gDatLoader.GetRows(kDat_Buildings));
    for (uint32_t i = 0; i < gDatLoader.GetCount(kDat_Buildings); ++i)
        if (pRows[i].m_Clan == pPlayer->GetClan() && !IsUniqueBuildingType(pRows[i].m_Id)) types.push_back(pRows[i].m_Id);
    ASSERT_GE(types.size(), 5u);
    uint32_t turn = 0;
    int k = 0;
    for (int32_t type : types) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        if (!gBuildingManager.CanBuildAnother(0, type)) continue; // kept back by a limit
        // Sites on a grid of 7 beside the start.
        const K_Vector3 site = GroundPoint(start.x + 8.0f + 7.0f * float(k % 3), start.y + 7.0f * float(k / 3));
        ++k;
        OrderPlace(pPeasant, type, site);
        const uint32_t end = turn + 600;
        Building* b = nullptr;
        while (turn < end && !(b && b->IsComplete())) {
            Play(++turn, {100});
            if (!b) b = FindPlayerBuilding(type, site);
        }
        ASSERT_NE(b, nullptr) << "not laid";
        EXPECT_TRUE(b->IsComplete()) << "not finished";
    }
}

// A soldier ordered into a watchtower of its clan, built beside it, climbs in and stands guard;
// the tower's destruction brings it down to the ground; alike on two runs.
TEST_F(Skirmish, ASoldierClimbsIntoADemoWatchtowerAndComesDownWhenItFalls) {
    struct Run {
        std::vector<uint32_t> m_SyncValues;
        uint32_t m_OnTop = 0, m_Down = 0;
    };
    auto run = [&]() {
        Run r;
        StartSkirmish(1);
        Unit* pSoldier = nullptr;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p && !pSoldier; p = gUnitManager.GetNextPlayerUnit(0, cursor))
            if (!p->IsPeasant() && !IsHorseType(p->m_Type) && !p->IsDeadOrDying()) pSoldier = p;
        EXPECT_NE(pSoldier, nullptr);
        if (!pSoldier) return r;
        const int32_t clan = gPlayerManager.GetPlayer(0)->GetClan();
        const int32_t towerType = clan == 2 ? 53 : clan == 3 ? 39 : clan == 5 ? 66 : 13;
        Building* pTower = gBuildingManager.CreateBuilding(towerType, 0, -1, kBuildingComplete);
        EXPECT_NE(pTower, nullptr);
        if (!pTower) return r;
        K_Quaternion identity;
        identity.SetIdentity();
        pTower->SetPosition(pSoldier->m_Position.x + 6.0f, pSoldier->m_Position.y, 0.0f);
        pTower->SetOrientation(identity);
        const uint32_t soldier = uint32_t(pSoldier->GetHandle());
        UnitOrder enter{};
        enter.m_Type = UnitOrders_EnterWatchtower;
        enter.m_Mode = 1;
        enter.m_Commanded = 1;
        enter.m_Params[0] = int32_t(pTower->GetHandle());
        EXPECT_EQ(pSoldier->SetOrder(&enter), 1);
        for (uint32_t t = 1; t <= 600 && !r.m_Down; ++t) {
            r.m_SyncValues = Play(t, {100}, r.m_SyncValues);
            Unit* p = GetUnitByHandle(soldier, 0);
            if (!p) break;
            if (!r.m_OnTop && p->GetCurrentOrderType() == UnitOrders_InWatchtower) {
                r.m_OnTop = t;
                EXPECT_EQ(pTower->m_Occupant, soldier);
                pTower->Kill();
            } else if (r.m_OnTop && !p->m_Garrisoned) {
                r.m_Down = t;
                EXPECT_EQ(p->m_Tower, uint32_t(kNoHandle));
            }
        }
        EndGame();
        return r;
    };
    const Run first = run();
    ASSERT_GT(first.m_OnTop, 0u) << "the soldier never stood on the tower";
    ASSERT_GT(first.m_Down, 0u) << "the soldier stayed on the fallen tower";
    const Run second = run();
    EXPECT_EQ(second.m_OnTop, first.m_OnTop);
    EXPECT_EQ(second.m_Down, first.m_Down);
    EXPECT_EQ(second.m_SyncValues, first.m_SyncValues);
}

// Every part of the running game as a save writes it, each part's bytes apart (index step - 1).
std::vector<std::string> SavedPartsNow(const std::string& path) {
    std::vector<std::string> parts(kSavedGameStepCount);
    std::vector<int64_t> ends;
    {
        K_File file;
        if (file.Create(K_String("%s", path.c_str()).GetWide()) != 1) return parts;
        gSavedGame.m_pFile = &file;
        gSavedGame.m_Version = gGameSetup.m_bExpansion ? kSavedGameVersion : kSavedGameBaseVersion;
        gSavedGame.m_MarkerCounter = 2;
        for (int step = 1; step <= kSavedGameStepCount; ++step) {
            EXPECT_TRUE(RunSavedGameSaveStep(step)) << step;
            ends.push_back(file.Tell());
        }
        gSavedGame.m_pFile = nullptr;
    }
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    int64_t at = 0;
    for (size_t i = 0; i < ends.size() && int64_t(bytes.size()) >= ends[i]; ++i) {
        parts[i] = bytes.substr(size_t(at), size_t(ends[i] - at));
        at = ends[i];
    }
    return parts;
}

// Every part where two games differ, with its first differing byte and the bytes there; empty
// when they agree. Left out: the game clock's real-time words (turn start, estimate, frame time,
// pause times) and the session's net turn in the turn part, which follow the machine's clock
// and the session, not the game.
std::string PartDifferences(std::vector<std::string> a, std::vector<std::string> b) {
    for (std::vector<std::string>* v : {&a, &b}) {
        std::string& clock = (*v)[kStepGameTimer - 1];
        for (size_t word : {0u, 1u, 4u, 5u, 6u})
            if (clock.size() >= 5 + 4 * word + 4) clock.replace(5 + 4 * word, 4, 4, '\0');
        std::string& turns = (*v)[kStepTurns - 1];
        if (turns.size() >= 138) turns.replace(134, 4, 4, '\0');
    }
    std::string out;
    for (int i = 0; i < kSavedGameStepCount; ++i) {
        const std::string& x = a[size_t(i)];
        const std::string& y = b[size_t(i)];
        if (x == y) continue;
        size_t k = 0;
        while (k < x.size() && k < y.size() && x[k] == y[k]) ++k;
        auto hex = [k](const std::string& v) {
            std::string h;
            for (size_t j = k; j < v.size() && j < k + 8; ++j) {
                char b2[4];
                std::snprintf(b2, sizeof b2, "%02x", uint8_t(v[j]));
                h += b2;
            }
            return h;
        };
        char line[160];
        std::snprintf(line, sizeof line, "[part %d %s, byte %zu of %zu/%zu: %s/%s] ", i + 1,
                      GetSavedGameStep(i + 1).m_Name, k, x.size(), y.size(), hex(x).c_str(), hex(y).c_str());
        out += line;
    }
    return out;
}

// What the file leaves out and the load cannot put back (the omission table's random streams,
// the weather's timers, the computer players' working state and the replicated selections),
// taken from a running game and given to a loaded one.
struct UnsavedState {
    K_Random m_Streams[kRandomStreamCount];
    float m_HumidityStep = 0.0f;
    int32_t m_TargetTimer = 0, m_LightningTimer = 0, m_ThunderTimer = 0;
    uint32_t m_LastUpdateTime = 0;
    AIUnsavedState m_AI;
    std::vector<uint32_t> m_Selections[kSelectionPlayerCount]; // unit handles in list order
    uint32_t m_SelectedBuildings[kSelectionPlayerCount] = {};
    std::vector<std::pair<uint32_t, int32_t>> m_Marks;        // unit handle, replicated mark
    std::vector<int> m_FreePaths;                             // the path pool's free order

    static K_Random* Stream(int i) {
        K_Random* const streams[kRandomStreamCount] = {
            &gRand,        &gInitRand,   &gAIRand,        &gBuildingRand, &gMiscRand,
            &gHorseRand,   &gObjectRand, &gProjectileRand, &gUnitRand,    &gWeatherRand,
            &gMagicRand,   &gModelRand,  &gModelDisplayRand};
        return streams[i];
    }
    void Take() {
        for (int i = 0; i < kRandomStreamCount; ++i) m_Streams[i] = *Stream(i);
        m_HumidityStep = gWeather.m_HumidityStep;
        m_TargetTimer = gWeather.m_TargetTimer;
        m_LightningTimer = gWeather.m_LightningTimer;
        m_ThunderTimer = gWeather.m_ThunderTimer;
        m_LastUpdateTime = gWeather.m_LastUpdateTime;
        m_AI.Take();
        m_FreePaths.assign(kPathPoolSize, -1);
        m_FreePaths.resize(GetFreePathOrder(m_FreePaths.data(), kPathPoolSize));
        PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
        m_Marks.clear();
        for (int p = 0; p < int(kSelectionPlayerCount); ++p) {
            m_Selections[p].clear();
            K_List<Unit*>::Node* at = nullptr;
            for (Unit* u = selections.GetFirstSelectedUnit(p, at); u; u = selections.GetNextSelectedUnit(p, at))
                m_Selections[p].push_back(u->GetHandle());
            m_SelectedBuildings[p] = selections.GetPlayerSelectedBuilding(p);
            for (Unit* u = gUnitManager.GetFirstPlayerUnit(p, at); u; u = gUnitManager.GetNextPlayerUnit(p, at))
                if (u->m_InPlayerSelection) m_Marks.emplace_back(u->GetHandle(), u->m_InPlayerSelection);
        }
    }
    void Give() const {
        for (int i = 0; i < kRandomStreamCount; ++i) *Stream(i) = m_Streams[i];
        gWeather.m_HumidityStep = m_HumidityStep;
        gWeather.m_TargetTimer = m_TargetTimer;
        gWeather.m_LightningTimer = m_LightningTimer;
        gWeather.m_ThunderTimer = m_ThunderTimer;
        gWeather.m_LastUpdateTime = m_LastUpdateTime;
        m_AI.Give();
        EXPECT_EQ(SetFreePathOrder(m_FreePaths.data(), uint32_t(m_FreePaths.size())), 1);
        PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
        for (int p = 0; p < int(kSelectionPlayerCount); ++p) {
            for (uint32_t h : m_Selections[p])
                if (Unit* u = GetUnitByHandle(h, 0)) selections.AddToPlayerSelection(p, u);
            if (m_SelectedBuildings[p] != kNoHandle) selections.SetPlayerSelectedBuilding(p, m_SelectedBuildings[p]);
        }
        for (const std::pair<uint32_t, int32_t>& mark : m_Marks)
            if (Unit* u = GetUnitByHandle(mark.first, 0)) u->m_InPlayerSelection = mark.second;
    }
};

// A battle saved at turn 40 and loaded goes on exactly like the game that was never saved, once
// the loaded game is given what the file leaves out (the random streams, the weather's timers,
// the computer players' working state and the replicated selections): every part the file
// stores is compared turn by turn, so a member that a load gets wrong shows with its turn, part
// and byte, and every turn's sync value is the unsaved game's. (A unit whose swing was held at
// its end came back with its animation looping by the row and swung again.)
TEST_F(Skirmish, ALoadedBattleGoesOnLikeTheUnsavedOne) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    OrderAttack();
    std::vector<uint32_t> unsavedValues = Play(40, {20});
    ASSERT_EQ(WriteSavedGame(K_String(u"Drift")), 1) << K_GetLastRefusal();
    UnsavedState unsavedState;
    unsavedState.Take();
    const std::string scratch = s_pGame->Path() + "/drift.parts";
    std::vector<std::vector<std::string>> unsaved{SavedPartsNow(scratch)};
    constexpr uint32_t kLastTurn = 100;
    for (uint32_t t = 41; t <= kLastTurn; ++t) {
        unsavedValues = Play(t, {20}, unsavedValues);
        ASSERT_EQ(gSyncChecksumRing.GetLastTurn(), t);
        unsaved.push_back(SavedPartsNow(scratch));
    }

    EndGame();
    ASSERT_EQ(LoadSavedGame(K_String(u"Drift")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartGame(), 1) << K_GetLastRefusal();
    EXPECT_EQ(PartDifferences(unsaved[0], SavedPartsNow(scratch)), "") << "right after the load";
    unsavedState.Give();
    std::vector<uint32_t> values(unsavedValues.begin(), unsavedValues.begin() + 40);
    for (uint32_t t = 41; t <= kLastTurn; ++t) {
        values = Play(t, {20}, values);
        ASSERT_EQ(gSyncChecksumRing.GetLastTurn(), t);
        const std::string difference = PartDifferences(unsaved[t - 40], SavedPartsNow(scratch));
        ASSERT_EQ(difference, "") << "turn " << t;
        ASSERT_EQ(values[t - 1], unsavedValues[t - 1]) << "sync value of turn " << t;
    }
    EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}

// The demo skirmish as it starts for a player (both sides with their starting town and army) and
// no help from the test: the computer player composes war parties with wish lists, trains the
// soldiers its parties ask for, and its parties march on the human's town and hurt it within ten
// game minutes, alike on a second run with other frame timings.
TEST_F(Skirmish, TheComputerPlayerComposesTrainsAndAttacksOnItsOwn) {
    struct Run {
        std::vector<uint32_t> m_Sync;
        uint32_t m_Draws = 0;
        uint32_t m_MostWishes = 0;  // most open or filled wish-list entries of one party
        uint32_t m_Trained = 0;     // the computer player's units-trained statistic
        uint32_t m_Launches = 0;
        uint32_t m_FirstNearTurn = 0; // first slice end with a party member near the human's start
        uint32_t m_HumanLosses = 0;   // the human's units and buildings lost, and buildings damaged
        bool m_PartyInTheField = false; // a war party still active at the last slice
        std::vector<uint8_t> m_Snapshot;
    };
    auto run = [this](const std::vector<int>& frames) {
        Run r;
        gAIPlayerProfileManager.Load();
        StartSkirmish(1);
        const K_Vector3 home = gPlayerManager.GetPlayer(0)->GetStartPosition();
        const uint32_t draws = gAIRand.GetDrawCount();
        for (uint32_t t = 50; t <= 6000; t += 50) {
            r.m_Sync = Play(t, frames, r.m_Sync);
            const AI* pAI = gAIManager.GetAI(1);
            if (!pAI) break; // the game is decided
            r.m_Trained = gPlayerManager.GetStat(1, kStatUnitsTrained);
            r.m_Launches = pAI->GetPartiesLaunched();
            r.m_PartyInTheField = false;
            for (int i = 0; i < kWarPartyCount; ++i) r.m_PartyInTheField |= pAI->GetWarParty(i)->IsActive() != 0;
            uint32_t losses = gPlayerManager.GetStat(0, kStatUnitsLost) + gPlayerManager.GetStat(0, kStatBuildingsLost);
            K_List<Building*>::Node* b = nullptr;
            for (Building* p = gBuildingManager.GetFirstPlayerBuilding(0, b); p;
                 p = gBuildingManager.GetNextPlayerBuilding(0, b))
                if (p->IsDamaged()) ++losses;
            r.m_HumanLosses = std::max(r.m_HumanLosses, losses);
            for (int i = 0; i < kWarPartyCount; ++i) {
                const AIWarParty* p = pAI->GetWarParty(i);
                uint32_t wishes = 0;
                for (int k = 0; k < kWarPartySlots && p->IsActive(); ++k)
                    if (p->GetSlot(k).m_UnitKind != -1) ++wishes;
                r.m_MostWishes = std::max(r.m_MostWishes, wishes);
            }
            K_List<Unit*>::Node* at = nullptr;
            for (Unit* u = gUnitManager.GetFirstPlayerUnit(1, at); u && !r.m_FirstNearTurn;
                 u = gUnitManager.GetNextPlayerUnit(1, at)) {
                const float dx = u->m_Position.x - home.x, dy = u->m_Position.y - home.y;
                if (!u->IsDeadOrDying() && u->m_WarParty >= 0 && dx * dx + dy * dy < 40.0f * 40.0f)
                    r.m_FirstNearTurn = t;
            }
        }
        r.m_Draws = gAIRand.GetDrawCount() - draws;
        r.m_Snapshot.resize(kAISyncSnapshotBytes);
        gAIManager.FillSyncSnapshot(r.m_Snapshot.data());
        EndGame();
        gAIPlayerProfileManager.Reset();
        return r;
    };
    const Run a = run({100});
    std::printf("turns %zu, most wishes %u, trained %u, launches %u, first near the human's start at turn %u, "
                "human losses %u, a party in the field at the end %d\n",
                a.m_Sync.size(), a.m_MostWishes, a.m_Trained, a.m_Launches, a.m_FirstNearTurn, a.m_HumanLosses,
                int(a.m_PartyInTheField));
    EXPECT_GE(a.m_MostWishes, 3u) << "no party was composed";
    EXPECT_GE(a.m_Trained, 1u) << "no soldier was trained";
    // A new war party is composed only while none is active: a first party that lives on in the
    // field holds the next one back (its members take their own spots round their targets and
    // last), so one launch is the game's due while it stands.
    EXPECT_GE(a.m_Launches, a.m_PartyInTheField ? 1u : 2u);
    EXPECT_GT(a.m_FirstNearTurn, 0u) << "no party reached the human's town";
    EXPECT_GT(a.m_HumanLosses, 0u) << "the human's town was not hurt";
    const Run b = run({16, 45, 1, 130});
    ASSERT_EQ(a.m_Sync.size(), b.m_Sync.size());
    for (size_t t = 0; t < a.m_Sync.size(); ++t) ASSERT_EQ(a.m_Sync[t], b.m_Sync[t]) << "turn " << t + 1;
    EXPECT_EQ(a.m_Draws, b.m_Draws);
    EXPECT_EQ(a.m_Snapshot, b.m_Snapshot);
    EXPECT_EQ(a.m_Trained, b.m_Trained);
    EXPECT_EQ(a.m_Launches, b.m_Launches);
    EXPECT_EQ(a.m_PartyInTheField, b.m_PartyInTheField);
    EXPECT_EQ(a.m_FirstNearTurn, b.m_FirstNearTurn);
    EXPECT_EQ(a.m_HumanLosses, b.m_HumanLosses);
}

} // namespace skirmish_test

namespace skirmish_test {

// Two huts of player 0 catch fire. The one at full fire throws burning debris every 2 s (four
// building draws each: point, x, y, z) and, left alone, burns down: the demo's fire damage of 10
// takes a full fire's hit points at 1.0 a turn. The other burns at 0.5, neither growing nor dying
// down, until a peasant sent at it fetches water at the well beside it and pours: 0.15 is left,
// below the die-down level, and the fire goes out by itself.
TEST_F(Skirmish, APeasantPutsOutOneBurningHutAndTheOtherBurnsDown) {
    StartSkirmish(0);
    GiveHutAndPeasants(0, 1);
    const int32_t clan = gPlayerManager.GetPlayer(0)->GetClan();
    Building* pHut = nullptr;
    K_List<Building*>::Node* at = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b; b = gBuildingManager.GetNextPlayerBuilding(0, at))
        if (b->GetType() == AIHutType(clan)) pHut = b;
    ASSERT_NE(pHut, nullptr);
    Building* pWell = MakeCompleteBuilding(AIWellType(clan), 10.0f, -12.0f);
    Building* pOther = MakeCompleteBuilding(AIHutType(clan), -14.0f, 0.0f);
    ASSERT_NE(pWell, nullptr);
    ASSERT_NE(pOther, nullptr);
    const std::vector<Unit*> peasants = PlayerPeasants(1);
    ASSERT_FALSE(peasants.empty());
    Unit* pPeasant = peasants.back();
    const uint32_t lost = gPlayerManager.GetStat(0, kStatBuildingsLost);

    pHut->SetFireAmount(0.5f);
    pOther->SetFireAmount(1.0f);
    const uint32_t draws = gBuildingRand.GetDrawCount();
    uint32_t turn = 0;
    Play(turn += 100, {100});
    const uint32_t thrown = gBuildingRand.GetDrawCount() - draws;
    EXPECT_GE(thrown, 16u) << "a full fire throws debris every 20 turns";
    EXPECT_EQ(thrown % 4, 0u);
    EXPECT_EQ(pHut->m_FireAmount, 0.5f);
    const int32_t hitPoints = pHut->m_HitPoints;
    EXPECT_LT(hitPoints, IntToFixed(pHut->GetMaxHitPoints()));

    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WriteBuildingTargetCommand(0, pHut, pHut->m_Position.x, pHut->m_Position.y, 0);
    int fought = 0;
    while (turn < 1200 && pHut->m_FireAmount > 0.0f) {
        Play(++turn, {100});
        fought |= pPeasant->GetCurrentOrderType() == UnitOrders_ExtinguishFire;
    }
    EXPECT_TRUE(fought);
    EXPECT_EQ(pHut->m_FireAmount, 0.0f) << "the fire was never put out";
    EXPECT_FALSE(pHut->IsDestroyed());
    // Once done with the water in hand, the peasant leaves the hut whose fire is out (for a fire
    // within 20 of it, or idle); any further fire fighting is called off.
    const auto onFirst = [&]() {
        const UnitOrder* p = pPeasant->GetCurrentOrder();
        return p && p->m_Type == UnitOrders_ExtinguishFire && uint32_t(p->m_Params[0]) == uint32_t(pHut->GetHandle());
    };
    const uint32_t out = turn;
    while (turn < out + 300 && onFirst()) Play(++turn, {100});
    EXPECT_FALSE(onFirst());
    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WriteStopCommand();
    Play(turn += 2, {100});
    EXPECT_NE(pPeasant->GetCurrentOrderType(), UnitOrders_ExtinguishFire);

    while (turn < 1500 && !pOther->IsDestroyed()) Play(++turn, {100});
    EXPECT_TRUE(pOther->IsDestroyed()) << "the hut left burning still stands";
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatBuildingsLost), lost + 1);
}

// The demo level's wild life over three game minutes of a skirmish: the spawner places the
// level's horses, tameable animals and two kinds of creatures near their spawn points, all of the
// wild player; the creatures that wander walk, the kind that never wanders stays put, a creature
// flees from a soldier that comes near, and a peasant sent at a wild horse catches it and leads
// it into its stable, where it counts for the stable's owner. Two runs with other frame timings
// give the same sync values and leave every animal in the same place.
TEST_F(Skirmish, TheLivingWorldWandersFleesFollowsAndIsCaught) {
    struct Run {
        std::vector<uint32_t> m_SyncValues;
        std::vector<float> m_Places; // where each wild unit stands at the end
    };
    auto living = [&](const std::vector<int>& frames) {
        Run run;
        StartSkirmish();
        EXPECT_EQ(gMapSpawner.m_PointCount, 6);
        EXPECT_EQ(gMapSpawner.m_HorsesWanted, 3u);
        EXPECT_EQ(gMapSpawner.m_Kind11Wanted, 2u);
        struct Wild {
            uint32_t m_Handle;
            int32_t m_Type;
            K_Vector3 m_Start;
        };
        std::vector<Wild> wild;
        int byType[200] = {};
        for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
            Unit* p = n->m_Data;
            if (p->m_Player != kWildPlayer) continue;
            wild.push_back({uint32_t(p->GetHandle()), p->m_Type, p->m_Position});
            if (p->m_Type >= 0 && p->m_Type < 200) ++byType[p->m_Type];
        }
        EXPECT_EQ(byType[81], 3);
        EXPECT_EQ(byType[82], 2);
        EXPECT_EQ(byType[55], 3);
        EXPECT_EQ(byType[56], 2);
        EXPECT_EQ(byType[58], 2);  // the flyers
        EXPECT_EQ(byType[129], 1); // the hunter
        EXPECT_EQ(wild.size(), 13u) << "only the level's animals belong to the wild player";

        // A stable of the human side near the horses, a peasant beside them sent at the nearest
        // wild horse, as a right click would; a tamer beside the animals; a soldier among the
        // creatures that walk.
        Building* pStable = gBuildingManager.CreateBuilding(10, 0, -1, kBuildingUnderConstruction);
        EXPECT_NE(pStable, nullptr);
        if (!pStable) return run;
        pStable->SetPosition(28.0f, 70.0f, GetGameLevelMap().GetTerrain()->GetHeight(28.0f, 70.0f));
        pStable->AddConstructionWork(IntToFixed(pStable->GetMaxHitPoints()));
        EXPECT_TRUE(pStable->IsComplete());
        K_Quaternion facing;
        facing.SetIdentity();
        Unit* pPeasant = gUnitManager.CreateUnit(5, 0, K_Vector3(34.0f, 78.0f, 0.0f), facing, -1);
        Unit* pTamer = gUnitManager.CreateUnit(54, 0, K_Vector3(126.0f, 80.0f, 0.0f), facing, -1);
        EXPECT_TRUE(pPeasant && pTamer);
        if (!pPeasant || !pTamer) return run;
        Unit* pHorse = nullptr;
        float nearest = 0.0f;
        for (const Wild& w : wild) {
            Unit* p = GetUnitByHandle(w.m_Handle, 0);
            if (!p || p->m_Type != 81) continue;
            const float dx = p->m_Position.x - 34.0f, dy = p->m_Position.y - 78.0f;
            if (pHorse && dx * dx + dy * dy >= nearest) continue;
            pHorse = p;
            nearest = dx * dx + dy * dy;
        }
        EXPECT_NE(pHorse, nullptr);
        if (!pHorse) return run;
        const uint32_t horse = uint32_t(pHorse->GetHandle());
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
        gNetCommands.WriteUnitTargetCommand(0, pHorse);

        const uint32_t unitDraws = gUnitRand.GetDrawCount();
        const uint32_t horseDraws = gHorseRand.GetDrawCount();
        run.m_SyncValues = Play(1200, frames);
        // Two game minutes on, the creatures that never wander stand where they were placed.
        int stayed = 0;
        for (const Wild& w : wild) {
            const Unit* p = GetUnitByHandle(w.m_Handle, 0);
            if (!p || w.m_Type != 56) continue;
            const float dx = p->m_Position.x - w.m_Start.x, dy = p->m_Position.y - w.m_Start.y;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy), 0.01f) << "a creature that never wanders moved";
            ++stayed;
        }
        EXPECT_EQ(stayed, 2);
        // Then a soldier comes among the creatures.
        Unit* pSoldier = gUnitManager.CreateUnit(1, 0, K_Vector3(10.0f, 12.0f, 0.0f), facing, -1);
        EXPECT_NE(pSoldier, nullptr);
        run.m_SyncValues = Play(1800, frames, run.m_SyncValues);
        EXPECT_EQ(run.m_SyncValues.size(), 1800u);
        EXPECT_GT(gHorseRand.GetDrawCount(), horseDraws) << "the animals' walks draw from the horse stream";
        EXPECT_GT(gUnitRand.GetDrawCount(), unitDraws) << "fleeing draws from the units' stream";

        // The horse was led in: the stable holds it and it has left the world.
        EXPECT_EQ(GetUnitByHandle(horse, 0), nullptr) << "the caught horse is still in the world";
        EXPECT_GE(pStable->CountHorses(), 1);
        EXPECT_EQ(gPlayerManager.GetStat(0, kStatHorses), uint32_t(pStable->CountHorses()))
            << "each wild horse stabled counts for the stable's owner";
        // A tamer's followers are animals of its own side.
        for (auto* n = pTamer->m_Followers.GetHeadNode(); n; n = n->m_pNext) {
            EXPECT_EQ(n->m_Data->m_Type, 82);
            EXPECT_EQ(n->m_Data->m_Player, 0);
            EXPECT_EQ(n->m_Data->GetClaimer(), pTamer);
        }
        int walked = 0, fled = 0;
        for (const Wild& w : wild) {
            const Unit* p = GetUnitByHandle(w.m_Handle, 0);
            if (!p) continue;
            run.m_Places.push_back(p->m_Position.x);
            run.m_Places.push_back(p->m_Position.y);
            const float dx = p->m_Position.x - w.m_Start.x, dy = p->m_Position.y - w.m_Start.y;
            const float moved = std::sqrt(dx * dx + dy * dy);
            if (w.m_Type == 55 || w.m_Type == 81) walked += moved > 0.5f;
            if (w.m_Type == 55 && pSoldier) {
                const float sx = p->m_Position.x - pSoldier->m_Position.x, sy = p->m_Position.y - pSoldier->m_Position.y;
                fled += std::sqrt(sx * sx + sy * sy) > 8.0f;
            }
        }
        EXPECT_GE(walked, 3) << "the wild horses and creatures wander";
        EXPECT_GE(fled, 1) << "no creature keeps away from the soldier";
        EndGame();
        return run;
    };
    const Run first = living({20});
    const Run second = living({7, 33, 100, 1, 50});
    ASSERT_EQ(first.m_SyncValues.size(), second.m_SyncValues.size());
    for (size_t t = 0; t < first.m_SyncValues.size(); ++t)
        ASSERT_EQ(first.m_SyncValues[t], second.m_SyncValues[t]) << "turn " << t + 1;
    EXPECT_EQ(first.m_Places, second.m_Places);
}

// The animals' and catchers' words come back from the units part: a follower left behind at a
// building with the time its wait started, a catcher's failed first try and its choice of tame
// horses, a horse reserved by that catcher, a horse waiting at the stable door. A link to a
// unit that is gone is written as none.
TEST_F(Skirmish, TheWildLifesWordsComeBackFromTheUnitsPart) {
    StartSkirmish();
    ASSERT_EQ(Play(20, {20}).size(), 20u);
    std::vector<Unit*> horses, pets;
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        if (n->m_Data->m_Type == 81) horses.push_back(n->m_Data);
        if (n->m_Data->m_Type == 82) pets.push_back(n->m_Data);
    }
    ASSERT_EQ(horses.size(), 3u);
    ASSERT_EQ(pets.size(), 2u);
    K_Quaternion facing;
    facing.SetIdentity();
    Unit* pCatcher = gUnitManager.CreateUnit(5, 0, K_Vector3(34.0f, 78.0f, 0.0f), facing, -1);
    Unit* pGone = gUnitManager.CreateUnit(5, 0, K_Vector3(36.0f, 78.0f, 0.0f), facing, -1);
    ASSERT_TRUE(pCatcher && pGone);
    Building* pHall = gBuildingManager.CreateBuilding(10, 0, -1, kBuildingUnderConstruction);
    ASSERT_NE(pHall, nullptr);
    pHall->SetPosition(28.0f, 70.0f, GetGameLevelMap().GetTerrain()->GetHeight(28.0f, 70.0f));
    const uint32_t building = uint32_t(pHall->GetHandle());
    pCatcher->m_FailedHorse = uint32_t(horses[0]->GetHandle());
    pCatcher->m_CatchesWild = 0;
    horses[0]->m_ReservedBy = uint32_t(pCatcher->GetHandle());
    horses[1]->m_ReservedBy = uint32_t(pGone->GetHandle());
    horses[2]->m_EnterStableTime = 1234;
    pets[0]->m_HomeBuilding = building;
    pets[0]->m_LeftBehindTime = 4321;
    gUnitManager.FreeUnit(pGone);

    const uint32_t catcher = uint32_t(pCatcher->GetHandle());
    const uint32_t handles[4] = {uint32_t(horses[0]->GetHandle()), uint32_t(horses[1]->GetHandle()),
                                 uint32_t(horses[2]->GetHandle()), uint32_t(pets[0]->GetHandle())};
    const std::string bytes = SaveUnitsPart("wild");
    ASSERT_FALSE(bytes.empty());
    LoadUnitsPart("wild");

    Unit* pLoaded = GetUnitByHandle(catcher, 0);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_FailedHorse, handles[0]);
    EXPECT_EQ(pLoaded->m_CatchesWild, 0);
    EXPECT_EQ(pLoaded->m_ReservedBy, kNoHandle);
    Unit* pHorses[3];
    for (int i = 0; i < 3; ++i) {
        pHorses[i] = GetUnitByHandle(handles[i], 0);
        ASSERT_NE(pHorses[i], nullptr);
        EXPECT_EQ(pHorses[i]->m_FailedHorse, kNoHandle);
        EXPECT_EQ(pHorses[i]->m_CatchesWild, 1);
    }
    EXPECT_EQ(pHorses[0]->m_ReservedBy, catcher);
    EXPECT_EQ(pHorses[1]->m_ReservedBy, kNoHandle) << "a reservation by a unit that is gone";
    EXPECT_EQ(pHorses[2]->m_EnterStableTime, 1234u);
    EXPECT_EQ(pHorses[2]->m_LeftBehindTime, 0u);
    Unit* pPet = GetUnitByHandle(handles[3], 0);
    ASSERT_NE(pPet, nullptr);
    EXPECT_EQ(pPet->m_HomeBuilding, building);
    EXPECT_EQ(pPet->m_LeftBehindTime, 4321u);
    EXPECT_EQ(pPet->m_EnterStableTime, 0u);
    EXPECT_TRUE(SaveUnitsPart("wild again") == bytes);
    EndGame();
}


// A peasant sent to a rice field in target mode waters it while the set-up's rice option is on,
// and harvests it when the option is off.
TEST_F(Skirmish, APeasantSentToWaterAFieldWatersItOnlyWithTheOptionOn) {
    for (const uint16_t option : {uint16_t(2), uint16_t(0)}) {
        SCOPED_TRACE(testing::Message() << "option " << option);
        StartSkirmish(0);
        gGameSetup.m_RiceRegrowth = option;
        const std::vector<Unit*> peasants = PlayerPeasants(1);
        ASSERT_FALSE(peasants.empty());
        Unit* pPeasant = peasants.back();
        Object* pField = gPeasantManager.FindRiceFieldWithRice(0, pPeasant->m_Position.x, pPeasant->m_Position.y, 0.0f, 3);
        ASSERT_NE(pField, nullptr) << "no rice field on the level";
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
        gNetCommands.WriteObjectTargetCommand(0, pField, 1);
        Play(2, {100});
        // The walk to the field goes on top of the order given.
        const UnitOrder* pBelow = pPeasant->GetOrderBelowCurrent();
        ASSERT_NE(pBelow, nullptr);
        EXPECT_EQ(pPeasant->GetCurrentOrderType(), UnitOrders_Move);
        EXPECT_EQ(pBelow->m_Type, int32_t(option ? UnitOrders_PeasantAI_WaterRice : UnitOrders_HarvestRice));
        EndGame();
    }
}
} // namespace skirmish_test
