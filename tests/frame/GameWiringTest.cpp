// The pieces of a running game answering each other, headless on the demo level with the null
// back end and the game-start seam's own answers: a skirmish started through StartGame hosts its
// own session, starts the wild-creature spawner and gives the keep manager its players' flags;
// the frame's in-game passes run its turns, whose end checks eliminate the sides left with
// nothing and see the game over; the end of the game resets the managers and closes the session.
#include "buildings/BuildingSeams.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/PeasantManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/SplitPairManager.h"
#include "database/DatLoader.h"
#include "frontend/OnlineLobby.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "platform/Window.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "units/OrderManager.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "net/NetCommands.h"
#include "frame/GameWiring.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/PlayerSelections.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "world/FOW.h"
#include "world/LevelMap.h"
#include "world/PathFinder.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/WorldSeams.h"
#include "world/Weather.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

using testing_support::RunCommand;
using testing_support::TempDir;

namespace gamewiring_test {

// Starting towns need buildings that a headless game does not have yet; everything else is the
// game's own.
class NoTownServices : public GameSetupServices {
public:
    const Data_StartingTowns* FindStartingTownsRecord(int32_t) override { return nullptr; }
    const Data_StartingArmies* FindStartingArmiesRecord(int32_t) override { return nullptr; }
};

class HeadlessSeam : public GameStartSeam {
public:
    GameSetupServices& GetSetupServices() override { return m_Services; }
    NoTownServices m_Services;
};

class GameWiring : public testing::Test {
protected:
    void SetUp() override {
        const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
        const std::string content = std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo";
        ASSERT_EQ(RunCommand("mkdir -p '" + m_Dir.Native("Levels") + "' && '" + kdata +
                             "' level build '" + content + "/levels/Demo' '" +
                             m_Dir.Native("Levels/Demo.rnw") + "' && '" + kdata + "' dat build '" +
                             content + "/data' '" + m_Dir.Native("Kaidomar.Dat") + "' >/dev/null"),
                  0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(m_Dir.Path().c_str()), 0);
        RefreshProgramDirectory();

        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        m_pWindow = CreateGameWindow(nullptr);
        ASSERT_NE(m_pWindow, nullptr);
        platform::WindowMessage message{};
        while (platform::PeekWindowMessage(m_pWindow, message)) {
        }
        gGameApp = GameApp();
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, activate);
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);
        ASSERT_EQ(gBuildingManager.Init(), 1);
        ASSERT_EQ(gObjectManager.Init(), 1);
        SetGameStartSeam(&m_Seam);

        // Two players of a skirmish without the level's placements, victory mode 3.
        gGameSetup.Reset();
        gGameSetup.m_LevelFile = u"\\Levels\\Demo.rnw";
        gGameSetup.m_Seed = 2026;
        gGameSetup.m_bCampaign = 0;
        gGameSetup.m_GameType = 3;
        for (int i = 0; i < 2; ++i) {
            gGameSetup.m_Slots[i].m_InUse = 1;
            gGameSetup.m_Slots[i].m_State = i == 0 ? kSlotHuman : kSlotComputer;
            gGameSetup.m_Slots[i].m_Clan = i == 0 ? 0 : 5;
            gGameSetup.m_Slots[i].m_Colour = uint16_t(i);
        }
        gGameSetup.m_Slots[1].m_KeepWord = 1;
        // The demo level's animals (wild horses, tameable animals, creatures) share one model;
        // its wild hunter has one of its own.
        for (const char* pName : {"horse.mdf", "hunter.mdf"}) {
            UnitModelDefinition animal{};
            std::strcpy(animal.m_Name, pName);
            animal.m_HalfSize = K_Vector3(0.4f, 0.4f, 1.0f);
            ASSERT_EQ(UnitModel::AddDefinition(animal), 1);
        }
    }
    void TearDown() override {
        EndGame();
        SetGameStartSeam(nullptr);
        BuildingModel::ClearDefinitions();
        UnitModel::ClearDefinitions();
        gObjectManager.Shutdown();
        gBuildingManager.Shutdown();
        gUnitManager.Shutdown();
        gOrderManager.Shutdown();
        DestroyGameWindow();
        gGameApp = GameApp();
        OnlineLobby::Release();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }
    // The demo data with rows added or replaced (by id), loaded as the game's database: each row
    // names its columns' values; every other column is 0 (or empty).
    struct Row {
        const char* m_Table; // the table file, such as "12_Data_Clans.tsv"
        std::vector<std::pair<std::string, std::string>> m_Values;
    };
    void LoadDataWithRows(const std::vector<Row>& rows) {
        const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
        const std::string data = m_Dir.Native("data");
        ASSERT_EQ(RunCommand("cp -r '" + std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/data' '" +
                             data + "'"),
                  0);
        for (const Row& row : rows) {
            const std::string path = data + "/" + row.m_Table;
            std::ifstream in(path);
            std::string header;
            ASSERT_TRUE(std::getline(in, header)) << path;
            in.close();
            std::string line;
            size_t start = 0;
            for (int column = 0; start <= header.size(); ++column) {
                size_t end = header.find('\t', start);
                if (end == std::string::npos) end = header.size();
                const std::string field = header.substr(start, end - start);
                const std::string name = field.substr(0, field.find(':'));
                const std::string type = field.substr(field.find(':') + 1);
                std::string value = type == "string" ? "" : "0";
                for (const auto& named : row.m_Values)
                    if (named.first == name) value = named.second;
                line += (column ? "\t" : "") + value;
                start = end + 1;
            }
            // A row of the same id in the demo data gives way to this one.
            const std::string id = line.substr(0, line.find('\t'));
            std::ifstream again(path);
            std::string kept, existing;
            for (bool first = true; std::getline(again, existing); first = false)
                if (first || existing.substr(0, existing.find('\t')) != id) kept += existing + "\n";
            again.close();
            std::ofstream out(path, std::ios::trunc);
            out << kept << line << "\n";
        }
        ASSERT_EQ(RunCommand("'" + kdata + "' dat build '" + data + "' '" +
                             m_Dir.Native("Kaidomar.Dat") + "' >/dev/null"),
                  0);
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
    }

    // Passes 20 ms apart, as the main loop runs them.
    void RunPasses(int count) {
        for (int pass = 0; pass < count; ++pass) {
            m_Clock.Advance(20);
            gAppStateDispatcher.Run();
        }
    }

    TempDir m_Dir;
    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    HeadlessSeam m_Seam;
};

TEST_F(GameWiring, ASkirmishStartsItsManagersAndSessionAndEndsThem) {
    ASSERT_EQ(StartGame(), 1);
    EXPECT_EQ(gGameApp.GetState(), kAppStateGameRunning);
    EXPECT_EQ(gGameSession.IsStarted(), 1) << "a session of its own";
    EXPECT_EQ(gPlayerManager.GetLocalPlayerId(), 0);
    EXPECT_EQ(gAppStateDispatcher.IsWaitingForFirstTurn(), 1);
    EXPECT_EQ(gMapSpawner.m_Initialised, 1);
    EXPECT_EQ(gSplitPairServices->IsGameRunning(), 1);
    // Slot 1's keep word turns off its player's monk-ninja choice; slot 0 keeps the default.
    EXPECT_EQ(gKeepManager.GetMonkNinjaChoice(0), 1);
    EXPECT_EQ(gKeepManager.GetMonkNinjaChoice(1), 0);
    EndGame();
    EXPECT_EQ(gGameSession.IsStarted(), 0);
    EXPECT_EQ(gMapSpawner.m_Initialised, 0);
    EXPECT_EQ(gKeepManager.GetMonkNinjaChoice(1), 1) << "the keeps' defaults again";
    EXPECT_EQ(gSplitPairServices->IsGameRunning(), 0) << "the units are released after this";
}

TEST_F(GameWiring, TheTurnsRunAtTheSetUpsSpeedWithTheSinglePlayerLead) {
    for (uint32_t speed : {7u, 2u}) {
        gGameSetup.m_GameSpeed = speed;
        ASSERT_EQ(StartGame(), 1);
        RunPasses(20);
        EXPECT_EQ(gTurns.GetGameSpeed(), speed);
        EXPECT_EQ(gTurns.GetLead(), 1u) << "one net turn ahead alone";
        EndGame();
    }
}

TEST_F(GameWiring, TheTurnsEndAGameThatNoSideCanGoOnWith) {
    ASSERT_EQ(StartGame(), 1);
    // Neither player has a unit or a building: the first turn's end checks remove both, and the
    // last removal sees the game over without a winner.
    RunPasses(150); // 3 s
    EXPECT_EQ(gAppStateDispatcher.IsWaitingForFirstTurn(), 0);
    EXPECT_GE(gTurns.GetGameTurn(), 10u);
    for (int player = 0; player < 2; ++player) {
        const Player* pPlayer = gPlayerManager.GetPlayer(player);
        ASSERT_NE(pPlayer, nullptr);
        EXPECT_EQ(pPlayer->IsDead(), 1) << player;
    }
    EXPECT_EQ(gTurns.IsGameWon(), 0u);
    EXPECT_GT(gTurns.GetEndTurn(), 0u) << "the end of the game was seen";
    EXPECT_LT(gTurns.GetEndTurn(), gTurns.GetGameTurn() + 100u);
}

// Game data without the buildings' shared model rows starts the building manager all the same,
// with one line that says what is missing.
TEST_F(GameWiring, TheBuildingsStartWithoutTheirSharedModelRows) {
    K_ClearLastRefusal();
    ASSERT_EQ(gBuildingManager.Init(), 1);
    EXPECT_EQ(K_GetLastRefusal(), "game data: 9 of 9 shared building models left out: no data row "
                                  "for model 0 (Data_Objects row 9)");
}

// Each game turn updates the buildings and then the peasants, and stores the buildings' sync
// value on turns with remainder 1, the units' on remainder 0 and nothing on remainder 2.
TEST_F(GameWiring, TheTurnsUpdateTheBuildingsAndPeasantsAndStoreTheirSyncValues) {
    // Clan 0's peasant hut (type 6) and its clan row: 10 to 30 s between peasants, cap 20.
    LoadDataWithRows({{"12_Data_Clans.tsv",
                       {{"Id", "0"},
                        {"PeasantIntervalMin", "10"},
                        {"PeasantIntervalMax", "30"},
                        {"PeasantCap1", "20"},
                        {"PeasantCap2", "20"},
                        {"PeasantCap3", "20"}}},
                      {"40_Data_Models.tsv", {{"Id", "7"}, {"Name", "hut.mdf"}}},
                      {"09_Data_Buildings.tsv",
                       {{"Id", "6"}, {"Model", "7"}, {"Clan", "0"}, {"MaxHitPoints", "400"}}}});
    BuildingModelDefinition hut{};
    std::strcpy(hut.m_Name, "hut.mdf");
    hut.m_AnimationLengths[1] = 1.0f;
    ASSERT_EQ(BuildingModel::AddDefinition(hut), 1);
    ASSERT_EQ(StartGame(), 1);
    // The level's wild animals (player 9) are taken off the map: the turns below hold the hut alone.
    std::vector<Unit*> animals;
    K_List<Unit*>::Node* at = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(9, at); p; p = gUnitManager.GetNextPlayerUnit(9, at))
        animals.push_back(p);
    for (Unit* p : animals) gUnitManager.FreeUnit(p);
    EXPECT_EQ(gPeasantManager.GetPeasantCap(0), 20u) << "the peasant manager starts with the game";
    EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), 0u) << "the ring is emptied at set-up";
    Building* pHut = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    ASSERT_NE(pHut, nullptr);
    ASSERT_EQ(gPeasantManager.CountPeasantHuts(0), 1);
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 0u);

    RunPasses(40);
    const uint32_t last = gSyncChecksumRing.GetLastTurn();
    ASSERT_GE(last, 3u);
    for (uint32_t turn = last - 2; turn <= last; ++turn) {
        if (turn % 3 == 1)
            EXPECT_NE(gSyncChecksumRing.Get(turn), 0xFFFFFFFFu) << "the hut's record, turn " << turn;
        else
            EXPECT_EQ(gSyncChecksumRing.Get(turn), 0xFFFFFFFFu) << "no unit and nothing, turn " << turn;
    }
    // In victory mode 3 the first scheduling after a hut appears sets the next peasant to never.
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 0xFFFFFFFFu);
    EndGame();
    EXPECT_EQ(gBuildingManager.GetActiveList().GetCount(), 0u) << "the buildings are reset";
    EXPECT_EQ(gPeasantManager.GetNextPeasantTime(0), 0u) << "the peasant manager is released";
}

// A unit that dies or leaves the world is gone for the managers that keep its type, and a
// peasant's loads follow its new order: through the seams the units call.
// The units see their players in the running game: clan, colour and learned techniques; the
// fights earn the players' statistics.
TEST_F(GameWiring, UnitsAndFightsAnswerFromThePlayers) {
    ASSERT_EQ(StartGame(), 1);
    Player* pFirst = gPlayerManager.GetPlayer(0);
    ASSERT_TRUE(pFirst);
    PlayerUnitSeam& players = *gUnitSeams.m_pPlayers;
    EXPECT_EQ(players.GetPlayerClan(0), pFirst->GetClan());
    EXPECT_EQ(players.GetPlayerClan(12), -1);
    EXPECT_EQ(players.HasTechnique(0, 5), 0);
    pFirst->LearnTechnique(5);
    EXPECT_EQ(players.HasTechnique(0, 5), 1);
    Unit victim;
    victim.m_Type = 1;
    victim.m_Player = 1;
    const uint32_t lost = gPlayerManager.GetStat(1, kStatUnitsLost);
    gCombatSeams.m_pCombat->CountUnitLost(&victim);
    gCombatSeams.m_pCombat->CountUnitKilled(0, &victim);
    EXPECT_EQ(gPlayerManager.GetStat(1, kStatUnitsLost), lost + 1);
    EXPECT_EQ(gPlayerManager.GetStat(1, kStatUnitsLostTo + 0), 1u);
}

TEST_F(GameWiring, AUnitGoneIsGoneForTheManagersThatKeepItsType) {
    ASSERT_EQ(StartGame(), 1);
    gKeepManager.m_HeroType[0 * kHeroSlots + 2] = 85;
    gKeepManager.m_HeroSummoned[0 * kHeroSlots + 2] = 1;
    gKeepManager.m_MonkNinjaCount[1] = 2;
    struct Case {
        int32_t m_Type, m_Player;
        int m_HeroSummoned;
        uint32_t m_MonkNinjas;
    } cases[] = {
        {1, 0, 1, 2},  // an ordinary soldier: nobody keeps it
        {66, 1, 1, 1}, // a monk-ninja of player 1
        {68, 1, 1, 0}, // the other monk-ninja type
        {85, 0, 0, 0}, // player 0's hero in slot 2
    };
    for (const Case& c : cases) {
        Unit unit;
        unit.m_Type = c.m_Type;
        unit.m_Player = c.m_Player;
        gUnitSeams.m_pDamage->TellSpecialManagersOfDeath(&unit);
        EXPECT_EQ(gKeepManager.IsHeroSummoned(0, 2), c.m_HeroSummoned) << c.m_Type;
        EXPECT_EQ(gKeepManager.GetMonkNinjaCount(1), c.m_MonkNinjas) << c.m_Type;
    }
    // Units kept apart by the keep do not count toward the player's unit limit.
    gKeepManager.m_MonkNinjaCount[1] = 2;
    gKeepManager.m_HeroSummoned[1 * kHeroSlots + 0] = 1;
    gKeepManager.m_HeroType[1 * kHeroSlots + 0] = 86;
    EXPECT_EQ(gPlayerServices->CountUnitsOutsideCap(1), 3);
    EXPECT_EQ(gPlayerServices->CountUnitsOutsideCap(0), 0);

    // A peasant handing over rice that is ordered to gather again hands the load over at once.
    Unit peasant;
    peasant.m_Type = 5;
    peasant.m_Player = 0;
    peasant.m_CarriedRice = 3000;
    peasant.m_AnimationState = 62;
    UnitOrder gather{};
    gather.m_Type = 9;
    GetUnitOrderSeam().HandleLoadsOnOrderChange(&peasant, &gather);
    EXPECT_EQ(peasant.m_CarriedRice, 0u);
}

// The special managers learn the buildings' type, owner and state from the building manager.
TEST_F(GameWiring, TheSpecialManagersAskTheBuildingManager) {
    LoadDataWithRows({{"40_Data_Models.tsv", {{"Id", "7"}, {"Name", "keep.mdf"}}},
                      {"09_Data_Buildings.tsv",
                       {{"Id", "5"}, {"Model", "7"}, {"Clan", "0"}, {"MaxHitPoints", "900"}, {"TakesDamage", "1"}}}});
    BuildingModelDefinition keep{};
    std::strcpy(keep.m_Name, "keep.mdf");
    keep.m_AnimationLengths[1] = 1.0f;
    ASSERT_EQ(BuildingModel::AddDefinition(keep), 1);
    ASSERT_EQ(StartGame(), 1);
    Building* pKeep = gBuildingManager.CreateBuilding(5, 1, -1, 1);
    ASSERT_NE(pKeep, nullptr);
    const uint32_t handle = pKeep->GetHandle();
    EXPECT_EQ(gKeepServices->GetBuildingType(handle), 5);
    EXPECT_EQ(gCrypServices->GetBuildingOwner(handle), 1);
    EXPECT_EQ(gKeepServices->IsBuildingComplete(handle), 1);
    EXPECT_EQ(gDockingServices->IsBuildingDestroyed(handle), 0);
    EXPECT_EQ(gDockingServices->ResolveSavedBuilding(handle), handle);
    EXPECT_EQ(gSpawnerServices->CountStableAnimals(1, 79), 0) << "a keep is no stable";
    // The world objects see it too.
    const uint32_t slot = handle & 0x3FFF;
    EXPECT_EQ(GetObjectSeam().GetBuildingBySlot(slot), pKeep);
    EXPECT_EQ(GetObjectSeam().GetBuildingOwner(pKeep), 1);
    EXPECT_EQ(GetObjectSeam().IsBuildingDestroyed(pKeep), 0);
    // A boulder's blow takes hit points off it.
    const int32_t points = GetObjectSeam().GetBuildingHitPoints(pKeep);
    ASSERT_GT(points, 10 * 65536);
    GetObjectSeam().AddBuildingHitPoints(pKeep, -10 * 65536);
    EXPECT_EQ(GetObjectSeam().GetBuildingHitPoints(pKeep), points - 10 * 65536);
    // So do moving and attacking units, which see the two sides as enemies.
    EXPECT_EQ(gMoveSeams.m_pObjects->GetObject(1, handle), pKeep);
    EXPECT_NE(gMoveSeams.m_pObjects->GetObject(2, handle), pKeep) << "world objects are looked up apart";
    EXPECT_EQ(gMoveSeams.m_pPlayers->AreEnemies(0, 1), 1);
    EXPECT_EQ(gMoveSeams.m_pPlayers->AreAllies(0, 1), 0);

    gBuildingManager.DestroyBuilding(pKeep);
    EXPECT_EQ(gDockingServices->BuildingExists(handle), 0);
    EXPECT_EQ(gKeepServices->IsBuildingDestroyed(handle), 1);
    EXPECT_EQ(gCrypServices->GetBuildingType(handle), -1);
    EXPECT_EQ(GetObjectSeam().GetBuildingBySlot(slot), nullptr);
    EXPECT_EQ(gMoveSeams.m_pObjects->GetObject(1, handle), nullptr);
}

// The ability objects' notices reach the special managers of the running game: in a game of the
// expansion the serpent manager turns the owner of ability 231 into type 122 and that of 233
// into type 121, the split-pair manager splits the owner of 198 into two halves (types 116 and
// 117), and the crypt lets ability 216 start only with a corpse in its raiser's reach.
TEST_F(GameWiring, AbilitiesReachTheSerpentSplitPairAndCryptManagers) {
    auto unitRow = [](const char* id) {
        return Row{"69_Data_Units.tsv", {{"Id", id}, {"Model", "13"}, {"Clan", "3"}, {"MaxHealth", "100"}}};
    };
    LoadDataWithRows({unitRow("116"), unitRow("117"), unitRow("121"), unitRow("122"), unitRow("125")});
    gGameSetup.m_bExpansion = 1;
    ASSERT_EQ(StartGame(), 1);
    const K_Vector3 at(40.0f, 40.0f, 0.0f);
    Unit* pUnit = gUnitManager.CreateUnit(125, 0, at, K_Quaternion(), -1);
    ASSERT_NE(pUnit, nullptr);
    AbilityWorldSeam& world = *gpAbilityWorldSeam;

    EXPECT_EQ(world.CrypAllows(pUnit, 5), 0) << "no corpse in reach";
    world.TellSerpentManager(231, pUnit);
    EXPECT_EQ(pUnit->m_Type, 122);
    world.TellSerpentManager(233, pUnit);
    EXPECT_EQ(pUnit->m_Type, 121);
    world.TellSerpentManager(232, pUnit);
    EXPECT_EQ(pUnit->m_Type, 121) << "no other ability changes the type";

    Unit* pWhole = gUnitManager.CreateUnit(116, 0, at, K_Quaternion(), -1);
    ASSERT_NE(pWhole, nullptr);
    const uint32_t pairs = gSplitPairManager.GetPairCount();
    world.TellSplitPairManager(pWhole);
    EXPECT_EQ(pWhole->m_Type, 117);
    EXPECT_EQ(gSplitPairManager.GetPairCount(), pairs + 1);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(0, 117), 2);
}

// A split unit's survivor turns whole again when its twin is lost during the game; once the game
// is ending (its in-game marker cleared before the units are released) it is left as it is.
TEST_F(GameWiring, ASplitUnitsSurvivorTurnsWholeOnlyWhileTheGameRuns) {
    auto unitRow = [](const char* id) {
        return Row{"69_Data_Units.tsv", {{"Id", id}, {"Model", "13"}, {"Clan", "3"}, {"MaxHealth", "100"}}};
    };
    LoadDataWithRows({unitRow("116"), unitRow("117")});
    gGameSetup.m_bExpansion = 1;
    ASSERT_EQ(StartGame(), 1);
    struct Case {
        bool m_Running;
        int32_t m_Survivor; // its type after the twin is gone
    };
    const Case cases[] = {{true, 116}, {false, 117}};
    for (const Case& c : cases) {
        Unit* pUnit = gUnitManager.CreateUnit(116, 0, K_Vector3(40.0f, 40.0f, 0.0f), K_Quaternion(), -1);
        ASSERT_NE(pUnit, nullptr);
        gSplitPairManager.Split(pUnit);
        ASSERT_EQ(pUnit->m_Type, 117);
        Unit* pTwin = nullptr;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
            if (p != pUnit && p->m_Type == 117) pTwin = p;
        ASSERT_NE(pTwin, nullptr);
        if (!c.m_Running) gInGameMarker.Clear();
        gUnitManager.FreeUnit(pTwin);
        EXPECT_EQ(pUnit->m_Type, c.m_Survivor) << (c.m_Running ? "in the game" : "at its end");
        gInGameMarker.Set();
        gUnitManager.FreeUnit(pUnit);
    }
}

// Ability 43 catches the nearest free wild horse for the owner's player: it becomes a tame horse
// of that player, comes to the owner and counts as a horse stabled; a farther one, a ridden or
// claimed one and a tame one are left as they are.
TEST_F(GameWiring, CatchingAWildHorseTamesTheNearestFreeOne) {
    LoadDataWithRows({});
    ASSERT_EQ(StartGame(), 1);
    // The level's own wild horses leave, so that only the test's are there to take.
    for (int32_t player = 0; player < kUnitPlayerCount; ++player) {
        std::vector<Unit*> wild;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (p->m_Type == 81) wild.push_back(p);
        for (Unit* p : wild) gUnitManager.FreeUnit(p);
    }
    // Every unit here is of a type drawn with the level's one animal model.
    Unit* pOwner = gUnitManager.CreateUnit(82, 0, K_Vector3(40.0f, 40.0f, 0.0f), K_Quaternion(), -1);
    Unit* pTame = gUnitManager.CreateUnit(79, 9, K_Vector3(41.0f, 40.0f, 0.0f), K_Quaternion(), -1);
    Unit* pFar = gUnitManager.CreateUnit(81, 9, K_Vector3(40.0f, 52.0f, 0.0f), K_Quaternion(), -1);
    Unit* pNear = gUnitManager.CreateUnit(81, 9, K_Vector3(46.0f, 40.0f, 0.0f), K_Quaternion(), -1);
    ASSERT_TRUE(pOwner && pTame && pFar && pNear);
    const uint32_t stabled = gPlayerManager.GetStat(0, kStatHorses);

    gpAbilityWorldSeam->CatchWildHorse(pOwner, 0);

    EXPECT_EQ(pNear->m_Type, 79);
    EXPECT_EQ(pNear->m_Player, 0);
    ASSERT_EQ(pNear->GetCurrentOrderType(), UnitOrders_Move);
    EXPECT_EQ(pNear->GetCurrentOrder()->GetParamFloat(0), 40.0f);
    EXPECT_EQ(pNear->GetCurrentOrder()->GetParamFloat(1), 40.0f);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatHorses), stabled + 1);
    EXPECT_EQ(pFar->m_Type, 81);
    EXPECT_EQ(pTame->m_Player, 9);

    // The next catch takes the farther one; then none is left to take.
    gpAbilityWorldSeam->CatchWildHorse(pOwner, 0);
    EXPECT_EQ(pFar->m_Type, 79);
    gpAbilityWorldSeam->CatchWildHorse(pOwner, 0);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatHorses), stabled + 2);
}

// A started game's units plan with the level's finders and sector maps, steer as units and ask
// the level's terrain about the ground; the end of the game takes all of it back.
TEST_F(GameWiring, UnitsMoveOnTheLevelOfTheRunningGame) {
    ASSERT_EQ(StartGame(), 1);
    LevelMap& level = GetGameLevelMap();
    const Terrain* pTerrain = level.GetTerrain();
    ASSERT_NE(pTerrain, nullptr);
    const uint32_t kWalkers = 3;
    EXPECT_NE(GetUnitPathFinders().Get(kWalkers), nullptr);
    EXPECT_EQ(GetUnitPathFinders().Get(kWalkers), GetGamePathFinders().Get(kWalkers));
    EXPECT_EQ(GetUnitSectorMap(int32_t(kWalkers)), level.GetSectorMap(int32_t(kWalkers)));
    EXPECT_EQ(GetUnitPathFinders().Get(1), nullptr) << "building placement has no finder";
    Unit* pUnit = gUnitManager.GetUnitByIndex(0); // a slot of the pool, free or not
    ASSERT_NE(pUnit, nullptr);
    EXPECT_EQ(GetPathingSeam().GetMotion(pUnit), &pUnit->m_MotionRecord);
    const float x = float(pTerrain->GetWorldWidth()) / 2, y = float(pTerrain->GetWorldHeight()) / 2;
    // A segment from high above to far below passes through the ground.
    const K_Vector3 above(x, y, 1000.0f), below(x, y, -1000.0f);
    EXPECT_EQ(gMoveSeams.m_pTerrain->CutsSegment(above, below), 1);
    EXPECT_EQ(gStaticObjectManager.m_Initialised, 1);

    EndGame();
    EXPECT_EQ(GetUnitPathFinders().Get(kWalkers), nullptr);
    EXPECT_EQ(GetUnitSectorMap(int32_t(kWalkers)), nullptr);
    EXPECT_EQ(GetPathingSeam().GetMotion(pUnit), nullptr);
    EXPECT_EQ(gMoveSeams.m_pTerrain->CutsSegment(above, below), 0);
}

// The player's selection command goes through the net turn to the executors, which act on the
// replicated selections (the move after it reaches the unit's own move order, which this unit
// without movement data ends at once); a unit freed leaves the selections.
TEST_F(GameWiring, CommandsSelectThePlayersUnitsInTheReplicatedSelections) {
    LoadDataWithRows({{"40_Data_Models.tsv", {{"Id", "8"}, {"Name", "soldier.mdf"}}},
                      {"69_Data_Units.tsv",
                       {{"Id", "1"}, {"Model", "8"}, {"MaxHealth", "100"},
                        {"StartHealthPercent", "100"}, {"SightRange", "12"},
                        {"DamageMultiplierKind0", "1"}, {"DamageMultiplierKind1", "1"},
                        {"DamageMultiplierKind2", "1"}, {"DamageMultiplierKind3", "1"},
                        {"DamageMultiplierKind4", "1"}, {"DamageMultiplierKind5", "1"}}}});
    UnitModelDefinition soldier{};
    std::strcpy(soldier.m_Name, "soldier.mdf");
    soldier.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    ASSERT_EQ(UnitModel::AddDefinition(soldier), 1);
    ASSERT_EQ(StartGame(), 1);
    const Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    const float x = float(pTerrain->GetWorldWidth()) / 2, y = float(pTerrain->GetWorldHeight()) / 2;
    K_Quaternion facing;
    facing.SetIdentity();
    Unit* pUnit = gUnitManager.CreateUnit(1, 0, K_Vector3(x, y, 0.0f), facing, -1);
    ASSERT_NE(pUnit, nullptr);
    EXPECT_EQ(GetObjectSeam().GetUnitBySlot(uint32_t(pUnit->GetHandle()) & 0x3FFF), pUnit);
    EXPECT_EQ(GetObjectSeam().GetUnitOwner(pUnit), 0);

    gNetCommands.WriteSelectUnit(pUnit->GetHandle());
    gNetCommands.WriteMoveCommand(0, x + 8.0f, y);
    // Up to the pass whose net turn runs the commands.
    int pass = 0;
    for (; pass < 100 && !GetGameSelections().IsInPlayerSelection(pUnit, 0); ++pass) RunPasses(1);
    ASSERT_LT(pass, 100) << "the selection command never ran";
    EXPECT_EQ(GetGameSelections().IsInPlayerSelection(pUnit, 1), 0);
    // The pathing groups walk the same selection.
    int cursor = 0;
    EXPECT_EQ(GetPathingSeam().GetFirstSelectedUnit(0, cursor), pUnit);
    EXPECT_EQ(GetPathingSeam().GetNextSelectedUnit(0, cursor), nullptr);
    EXPECT_EQ(GetPathingSeam().GetFirstSelectedUnit(1, cursor), nullptr);

    gUnitManager.FreeUnit(pUnit);
    EXPECT_EQ(GetGameSelections().GetPlayerSelectionCount(0), 0u);

    // A player removed from the game loses its units.
    Unit* pOther = gUnitManager.CreateUnit(1, 0, K_Vector3(x, y, 0.0f), facing, -1);
    ASSERT_NE(pOther, nullptr);
    gPlayerServices->KillPlayerUnits(0);
    EXPECT_EQ(pOther->IsDeadOrDying(), 1);
}

// In a game of the expansion the commands hand a follower over and free a captive: the selected
// unit of type 142 gives its first follower to a unit whose type leads one (category 1, limit
// 1) and no second one to it at its limit; a unit sent at a captive goes to free it.
TEST_F(GameWiring, ExpansionCommandsHandOverAFollowerAndFreeACaptive) {
    auto unitRow = [](const char* id, const char* category, const char* limit) {
        return Row{"69_Data_Units.tsv",
                   {{"Id", id},
                    {"Model", "13"},
                    {"Clan", "0"},
                    {"MaxHealth", "100"},
                    {"StartHealthPercent", "100"},
                    {"AICategory", category},
                    {"FollowerCapacity", limit}}};
    };
    // Every unit here is of a type drawn with the level's one animal model.
    LoadDataWithRows({unitRow("142", "2", "3"), unitRow("150", "1", "1"), unitRow("151", "2", "0")});
    gGameSetup.m_bExpansion = 1;
    ASSERT_EQ(StartGame(), 1);
    const Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    const float x = float(pTerrain->GetWorldWidth()) / 2, y = float(pTerrain->GetWorldHeight()) / 2;
    const auto create = [](int32_t type, int32_t player, float ux, float uy) {
        return gUnitManager.CreateUnit(type, player, K_Vector3(ux, uy, 0.0f), K_Quaternion(), -1);
    };
    Unit* pGiver = create(142, 0, x, y);
    Unit* pTaker = create(150, 1, x + 4.0f, y);
    ASSERT_TRUE(pGiver && pTaker);
    std::vector<Unit*> pets;
    for (int i = 0; i < 2; ++i) {
        Unit* pPet = create(82, 0, x - 2.0f, y + float(i));
        ASSERT_NE(pPet, nullptr);
        pPet->m_pClaimer = pGiver;
        pGiver->m_Followers.AddTail(pPet);
        pets.push_back(pPet);
    }
    gNetCommands.WriteSelectUnit(pGiver->GetHandle());
    gNetCommands.WriteTransferFollower(pTaker);
    gNetCommands.WriteTransferFollower(pTaker);
    int pass = 0;
    for (; pass < 100 && pTaker->m_Followers.GetCount() == 0; ++pass) RunPasses(1);
    ASSERT_LT(pass, 100) << "the hand-over never ran";
    RunPasses(20);
    EXPECT_EQ(pTaker->m_Followers.GetCount(), 1u);
    EXPECT_EQ(pGiver->m_Followers.GetCount(), 1u);
    EXPECT_EQ(pets[0]->GetClaimer(), pTaker);
    EXPECT_EQ(pets[0]->m_Player, 1);
    EXPECT_EQ(pets[1]->GetClaimer(), pGiver);

    Unit* pCaptive = create(151, 9, x, y + 6.0f);
    Unit* pSoldier = create(151, 0, x + 2.0f, y + 6.0f);
    ASSERT_TRUE(pCaptive && pSoldier);
    pCaptive->m_OrderHandler.GetBaseOrder()->m_Order.m_Type = UnitOrders_Captive;
    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(pSoldier->GetHandle());
    gNetCommands.WriteUnitTargetCommand(0, pCaptive);
    for (pass = 0; pass < 100 && !pSoldier->HasOrderType(UnitOrders_FreeCaptive, 0) &&
                   pCaptive->m_Player != 0;
         ++pass)
        RunPasses(1);
    ASSERT_LT(pass, 100) << "the soldier was never sent to free the captive";
    EXPECT_FALSE(pSoldier->HasOrderType(UnitOrders_Attack, 0));
}

// A tower-power command reaches the sender's own complete watchtower through the building
// manager and spends the clan's cost (0.25 of a full charge); another player's tower is left alone.
TEST_F(GameWiring, TowerPowerCommandsUseTheSendersOwnWatchtower) {
    LoadDataWithRows({{"12_Data_Clans.tsv", {{"Id", "0"}, {"PowerCost", "1048576000"}}},
                      {"40_Data_Models.tsv", {{"Id", "7"}, {"Name", "tower.mdf"}}},
                      {"09_Data_Buildings.tsv",
                       {{"Id", "13"}, {"Model", "7"}, {"Clan", "0"}, {"MaxHitPoints", "700"}}}});
    BuildingModelDefinition tower{};
    std::strcpy(tower.m_Name, "tower.mdf");
    tower.m_AnimationLengths[1] = 1.0f;
    ASSERT_EQ(BuildingModel::AddDefinition(tower), 1);
    ASSERT_EQ(StartGame(), 1);
    Building* pOwn = gBuildingManager.CreateBuilding(13, 0, -1, 1);
    Building* pTheirs = gBuildingManager.CreateBuilding(13, 1, -1, 1);
    ASSERT_NE(pOwn, nullptr);
    ASSERT_NE(pTheirs, nullptr);
    pOwn->m_TowerPower = 0x10000;
    pTheirs->m_TowerPower = 0x10000;

    gNetCommands.WriteTowerAbility(pOwn);
    gNetCommands.WriteTowerAbility(pTheirs);
    int pass = 0;
    for (; pass < 100 && pOwn->m_TowerPower == 0x10000; ++pass) RunPasses(1);
    ASSERT_LT(pass, 100) << "the tower ability never ran";
    EXPECT_LE(pOwn->m_TowerPower, 0xC000 + 0x1000) << "a quarter spent, a little regained";
    EXPECT_EQ(pTheirs->m_TowerPower, 0x10000);
}

// Building commands act through the building manager on the sender's own buildings: a move with
// a training building selected sets its rally point with the modifier bits as target and kind;
// the peasant-hut switch flips, and the last hut switched off turns the first back on; a
// building destroyed by its owner goes down with its full hit points; another's stays.
TEST_F(GameWiring, BuildingCommandsActOnTheSendersOwnBuildings) {
    LoadDataWithRows(
        {{"40_Data_Models.tsv", {{"Id", "7"}, {"Name", "house.mdf"}}},
         {"09_Data_Buildings.tsv",
          {{"Id", "6"}, {"Model", "7"}, {"MaxHitPoints", "300"}, {"TakesDamage", "1"}}},
         {"09_Data_Buildings.tsv",
          {{"Id", "20"},
           {"Model", "7"},
           {"MaxHitPoints", "500"},
           {"TakesDamage", "1"},
           {"TrainsUnits", "1"},
           {"RiceCost", "30"},
           {"WaterCost", "20"}}}});
    BuildingModelDefinition house{};
    std::strcpy(house.m_Name, "house.mdf");
    house.m_AnimationLengths[1] = 1.0f;
    ASSERT_EQ(BuildingModel::AddDefinition(house), 1);
    ASSERT_EQ(StartGame(), 1);
    gGameSetup.m_GameType = 1; // any building keeps its player in the game
    Building* pBarracks = gBuildingManager.CreateBuilding(20, 0, -1, 1);
    Building* pTheirs = gBuildingManager.CreateBuilding(20, 1, -1, 1);
    Building* pHutA = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    Building* pHutB = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    ASSERT_TRUE(pBarracks && pTheirs && pHutA && pHutB);
    for (Building* p : {pBarracks, pTheirs, pHutA, pHutB}) p->SetHitPointsPercent(100 << 16);
    pBarracks->SetPosition(20.0f, 20.0f, 0.0f);
    pHutA->m_HutFlags[0] = pHutB->m_HutFlags[0] = 1;
    const auto runUntil = [&](const char* what, auto done) {
        int pass = 0;
        for (; pass < 100 && !done(); ++pass) RunPasses(1);
        EXPECT_LT(pass, 100) << what << " never ran";
    };

    gNetCommands.WriteSelectBuilding(pBarracks->GetHandle());
    gNetCommands.WriteMoveCommand(0x0001 | 0x0010, 40.0f, 24.0f); // Ctrl and Alt
    runUntil("the rally point", [&] { return pBarracks->m_RallyPointSet != 0; });
    EXPECT_EQ(pBarracks->m_RallyX, 40.0f);
    EXPECT_EQ(pBarracks->m_RallyY, 24.0f);
    EXPECT_EQ(pBarracks->m_RallyTarget, 1);
    EXPECT_EQ(pBarracks->m_RallyTargetKind, 1);

    gNetCommands.WriteTogglePeasantHut(pHutA);
    runUntil("the hut switch", [&] { return pHutA->m_HutFlags[0] == 0; });
    EXPECT_EQ(pHutB->m_HutFlags[0], 1);
    gNetCommands.WriteTogglePeasantHut(pHutB);
    runUntil("the last hut's switch", [&] { return pHutA->m_HutFlags[0] + pHutB->m_HutFlags[0] != 1 || pHutB->m_HutFlags[0] == 0; });
    EXPECT_EQ(pHutA->m_HutFlags[0] + pHutB->m_HutFlags[0], 1) << "one hut stays switched on";

    gNetCommands.WriteDestroyBuilding(pTheirs->GetHandle(), 0);
    gNetCommands.WriteDestroyBuilding(pBarracks->GetHandle(), 0);
    runUntil("the destruction", [&] { return pBarracks->IsDestroyed() != 0; });
    EXPECT_EQ(pTheirs->IsDestroyed(), 0);
}

// The gear command reaches the unit's gear: aimed at an enemy in reach, the bolt hits it. A smart order on
// a world object finds the object (the commands' object answers were empty): the unit walks to it.
TEST_F(GameWiring, GearAndObjectCommandsActOnTheirTargets) {
    LoadDataWithRows({{"40_Data_Models.tsv", {{"Id", "8"}, {"Name", "soldier.mdf"}}},
                      {"69_Data_Units.tsv",
                       {{"Id", "1"}, {"Model", "8"}, {"MaxHealth", "100"},
                        {"StartHealthPercent", "100"}, {"SightRange", "12"}, {"RiziruGear[0]", "9"},
                        {"RiziruGear[1]", "-1"}, {"RiziruGear[2]", "-1"},
                        {"DamageMultiplierKind0", "1"}, {"DamageMultiplierKind1", "1"},
                        {"DamageMultiplierKind2", "1"}, {"DamageMultiplierKind3", "1"},
                        {"DamageMultiplierKind4", "1"}, {"DamageMultiplierKind5", "1"}}},
                      {"00_Data_Abilities.tsv",
                       {{"Id", "90"}, {"Targeting", "1"}, {"RangeKind", "1"}, {"Radius", "6"},
                        {"OneShot", "1"}, {"ChancePercent", "100"},
                        {"AffectsEnemies", "1"}, {"UnitAimed", "1"}, {"StrikeDamageKind1Flag", "1"},
                        {"StrikeDamageKind1", "12.5"}, {"TypeFilter0", "-1"}, {"Duration", "-1"},
                        {"MagicObjectLimit", "-1"}, {"Effect", "-1"}, {"TargetEffect", "-1"},
                        {"SummonType", "-1"}, {"OwnerAnimation", "-1"}, {"HorseAnimation", "-1"},
                        {"StanceReplacement", "-1"}, {"AttackReplacement", "-1"}, {"GroupOff", "-1"},
                        {"MaterialSet", "-1"}, {"Weapon", "-1"}, {"GivesGearKind", "-1"},
                        {"GrantsAbility", "-1"}, {"MagicObjectType", "-1"}}},
                      {"05_Data_RiziruGear.tsv", {{"Id", "9"}, {"Ability", "90"}, {"UnitType", "1"}}}});
    UnitModelDefinition soldier{};
    std::strcpy(soldier.m_Name, "soldier.mdf");
    soldier.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    ASSERT_EQ(UnitModel::AddDefinition(soldier), 1);
    ASSERT_EQ(StartGame(), 1);
    if (!gMagicAbilityManager.IsInitialised()) {
        ASSERT_EQ(gMagicAbilityManager.Init(), 1);
    }
    if (!gRiziruGearManager.IsInitialised()) {
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
    }
    const Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    const float x = float(pTerrain->GetWorldWidth()) / 2, y = float(pTerrain->GetWorldHeight()) / 2;
    K_Quaternion facing;
    facing.SetIdentity();
    Unit* pUnit = gUnitManager.CreateUnit(1, 0, K_Vector3(x, y, 0.0f), facing, -1);
    Unit* pEnemy = gUnitManager.CreateUnit(1, 1, K_Vector3(x + 4.0f, y, 0.0f), facing, -1);
    ASSERT_TRUE(pUnit && pEnemy);
    pUnit->EquipRiziruGear(9);
    ASSERT_NE(pUnit->m_pRiziruGear, nullptr);
    const int32_t health = pEnemy->m_Health;
    gNetCommands.WriteUseRiziruGear(pUnit, pEnemy, 0, nullptr, nullptr, 0.0f, 0.0f);
    int pass = 0;
    for (; pass < 200 && pEnemy->m_Health == health; ++pass) RunPasses(1);
    ASSERT_LT(pass, 200) << "the gear never hit";
    EXPECT_EQ(pEnemy->m_Health, health - int32_t(12.5f * 65536.0f));

    K_Matrix at;
    at.SetTranslation(x, y + 10.0f, 0.0f);
    Object* pObject = gObjectManager.CreateObject(9, -1, at, -1);
    ASSERT_NE(pObject, nullptr);
    gNetCommands.WriteSelectUnit(pUnit->GetHandle());
    gNetCommands.WriteObjectTargetCommand(0, pObject, 0);
    for (pass = 0; pass < 200 && pUnit->GetCurrentOrderType() != UnitOrders_Move; ++pass) RunPasses(1);
    EXPECT_LT(pass, 200) << "the smart order on the object never moved the unit";
}

// A unit freed leaves the local selection as well as the replicated ones.
TEST_F(GameWiring, AUnitFreedLeavesTheLocalSelection) {
    LoadDataWithRows({{"40_Data_Models.tsv", {{"Id", "8"}, {"Name", "soldier.mdf"}}},
                      {"69_Data_Units.tsv",
                       {{"Id", "1"}, {"Model", "8"}, {"MaxHealth", "100"},
                        {"StartHealthPercent", "100"}, {"SightRange", "12"}}}});
    UnitModelDefinition soldier{};
    std::strcpy(soldier.m_Name, "soldier.mdf");
    soldier.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    ASSERT_EQ(UnitModel::AddDefinition(soldier), 1);
    ASSERT_EQ(StartGame(), 1);
    const Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    const float x = float(pTerrain->GetWorldWidth()) / 2, y = float(pTerrain->GetWorldHeight()) / 2;
    K_Quaternion facing;
    facing.SetIdentity();
    Unit* pUnit = gUnitManager.CreateUnit(1, 0, K_Vector3(x, y, 0.0f), facing, -1);
    ASSERT_NE(pUnit, nullptr);
    gSelectionManager.SelectUnit(pUnit);
    ASSERT_EQ(gSelectionManager.GetSelectionCount(), 1u);
    gUnitManager.FreeUnit(pUnit);
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), 0u);
    EXPECT_EQ(pUnit->m_Selected, 0);
}

// Units take and give back a building's work positions through the building manager: the
// nearest free one first, a taken one skipped, all of a unit's given back at once.
TEST_F(GameWiring, UnitsTakeTheWorkPositionsOfTheManagersBuildings) {
    LoadDataWithRows({{"40_Data_Models.tsv", {{"Id", "7"}, {"Name", "hut.mdf"}}},
                      {"09_Data_Buildings.tsv",
                       {{"Id", "6"}, {"Model", "7"}, {"Clan", "0"}, {"MaxHitPoints", "400"}}}});
    BuildingModelDefinition hut{};
    std::strcpy(hut.m_Name, "hut.mdf");
    hut.m_AnimationLengths[1] = 1.0f;
    hut.m_BoneCount = 3;
    hut.m_Bones[0].m_Position = K_Vector3(-3.0f, 0.0f, 0.0f);
    hut.m_Bones[0].m_Flags = kBoneFlagWorkPosition;
    hut.m_Bones[1].m_Position = K_Vector3(0.0f, 0.0f, 2.0f); // not a work position
    hut.m_Bones[2].m_Position = K_Vector3(3.0f, 0.0f, 0.0f);
    hut.m_Bones[2].m_Flags = kBoneFlagWorkPosition;
    for (auto& bone : hut.m_Bones) bone.m_RestRotation.SetIdentity();
    ASSERT_EQ(BuildingModel::AddDefinition(hut), 1);
    ASSERT_EQ(StartGame(), 1);
    const Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    const float x = float(pTerrain->GetWorldWidth()) / 2, y = float(pTerrain->GetWorldHeight()) / 2;
    Building* pHut = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    ASSERT_NE(pHut, nullptr);
    pHut->SetPosition(x, y, 0.0f);
    K_Quaternion facing;
    facing.SetIdentity();
    pHut->SetOrientation(facing);
    ASSERT_EQ(pHut->GetWorkPositionCount(), 2u);
    const uint32_t handle = pHut->GetHandle();
    Unit worker;
    worker.m_Id = uint32_t(0x1234) << 16;

    // The hut stands wherever the test puts it, lake or land: which positions a unit can
    // reach is not what this test looks at, so every position counts as reachable.
    struct Everywhere : BuildingReachSeam {
        BuildingReachSeam* m_pReal = gBuildingSeams.m_pReach;
        Everywhere() { gBuildingSeams.m_pReach = this; }
        ~Everywhere() override { gBuildingSeams.m_pReach = m_pReal; }
    } everywhere;
    BuildingSeam& buildings = *gUnitSeams.m_pBuildings;
    EXPECT_EQ(buildings.BuildingExists(handle), 1);
    EXPECT_EQ(buildings.BuildingExists(handle ^ 0x4000), 0) << "another generation";
    ASSERT_EQ(buildings.FindNearestFreeWorkPosition(handle, x + 10.0f, y), 1) << "the east one";
    buildings.SetWorkPositionUnit(handle, 1, &worker);
    EXPECT_EQ(pHut->GetWorkPositionUnit(1), 0x1234u);
    EXPECT_EQ(buildings.FindNearestFreeWorkPosition(handle, x + 10.0f, y), 0) << "the east one taken";
    buildings.SetWorkPositionUnit(handle, 0, &worker);
    EXPECT_EQ(buildings.FindNearestFreeWorkPosition(handle, x + 10.0f, y), -1);
    buildings.ReleaseWorkPositions(handle, &worker);
    EXPECT_EQ(pHut->CountTakenWorkPositions(), 0u);
}

// A player's standing buildings see through the fog: the one placed far from every unit is
// visible to its owner (and the owner sees its own building) after the next turns, and to the
// other player only while the owner shares its sight; once it is gone its spot is fogged again.
TEST_F(GameWiring, ThePlayersBuildingsSeeThroughTheFog) {
    LoadDataWithRows({{"40_Data_Models.tsv", {{"Id", "7"}, {"Name", "hut.mdf"}}},
                      {"09_Data_Buildings.tsv",
                       {{"Id", "6"}, {"Model", "7"}, {"Clan", "0"}, {"MaxHitPoints", "400"},
                        {"SightRange", "10"}}}});
    BuildingModelDefinition hut{};
    std::strcpy(hut.m_Name, "hut.mdf");
    hut.m_AnimationLengths[1] = 1.0f;
    ASSERT_EQ(BuildingModel::AddDefinition(hut), 1);
    ASSERT_EQ(StartGame(), 1);
    const Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    const float x = float(pTerrain->GetWorldWidth()) / 2, y = 4.0f;
    RunPasses(10);
    ASSERT_EQ(gFOW.IsPointVisible(0, x, y), 0) << "no unit near the spot";
    Building* pHut = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    ASSERT_NE(pHut, nullptr);
    pHut->SetPosition(x, y, 0.0f);
    RunPasses(30);
    EXPECT_EQ(gFOW.IsPointVisible(0, x, y), 1);
    EXPECT_EQ(gFOW.IsBuildingVisible(0, pHut), 1);
    EXPECT_EQ(gFOW.IsPointVisible(1, x, y), gPlayerManager.AreAllies(0, 1)) << "by alliance";
    gFOW.SetVisionSharing(0, 1, 0); // player 0 shares nothing with player 1
    RunPasses(30);
    EXPECT_EQ(gFOW.IsPointVisible(0, x, y), 1);
    EXPECT_EQ(gFOW.IsPointVisible(1, x, y), 0);
    EXPECT_EQ(gFOW.IsBuildingVisible(1, pHut), 0);
    gBuildingManager.DestroyBuilding(pHut);
    RunPasses(30);
    EXPECT_EQ(gFOW.IsPointVisible(0, x, y), 0);
}

// The game turns run the level's weather, set up with the level, and its water's clock.
TEST_F(GameWiring, TheTurnsRunTheWeatherAndTheWater) {
    ASSERT_EQ(StartGame(), 1);
    Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    ASSERT_NE(pTerrain, nullptr);
    const float phase = pTerrain->m_WaterPhase;
    RunPasses(40);
    ASSERT_GT(gGameTimer.GetGameTime(), 0u);
    EXPECT_EQ(gWeather.m_LastUpdateTime, gGameTimer.GetGameTime());
    EXPECT_NE(pTerrain->m_WaterPhase, phase);
}

// A network game: the host's session runs the lobby's net turns in the front end, the start
// message names the start net turn, and the game started through StartGame then runs its game
// turns in lockstep (a host alone completes every turn with its own data).
class NetworkHostGame : public SessionGameSeam {
public:
    int GetNetworkRole() override { return 1; }
    int GetConnectionType() override { return 3; }
    int PlayerExists(int) override { return 1; }
    int IsGameRunning() override {
        const int state = gGameApp.GetState();
        return state == kAppStateGameRunning || state == kAppStateInGameMenu;
    }
};

TEST_F(GameWiring, ANetworkGameStartedAfterItsLobbyRunsItsGameTurns) {
    platform::LossyTransport network(7);
    platform::SocketProvider* pPreviousSockets = platform::SetSocketProvider(&network);
    NetworkHostGame host;
    gGameSetup.m_LobbyReturn = 1;
    gGameSession.SetGame(&host);
    ASSERT_EQ(gGameSession.Start(0), 1);
    ASSERT_EQ(gGameSession.Host(), 1);
    gGameApp.SetState(kAppStateFrontEnd);
    RunPasses(100); // 2 s of lobby
    const int lobbyTurn = gGameSession.GetNetTurn();
    EXPECT_GT(lobbyTurn, 3);
    gNetCommands.WriteStartGame();
    for (int pass = 0; pass < 100 && gGameSetup.m_StartNetTurn == 0; ++pass) RunPasses(1);
    ASSERT_NE(gGameSetup.m_StartNetTurn, 0u);
    ASSERT_EQ(StartGame(), 1);
    RunPasses(250); // 5 s
    EXPECT_GT(gGameSession.GetNetTurn(), lobbyTurn + 20);
    EXPECT_GT(gTurns.GetGameTurn(), 20u);
    EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), gTurns.GetGameTurn());
    EndGame();
    gGameSession.SetGame(nullptr);
    platform::SetSocketProvider(pPreviousSockets);
}

} // namespace gamewiring_test
