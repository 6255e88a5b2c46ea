// The demo game data: a game folder built by the demo build script, the models of its model
// archive served to the units and buildings, the building manager started on its shared models, and the
// skirmish set-up started so that each player gets the starting army (and, in victory mode 1,
// the starting town) of its clan.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/GameSetupPlayers.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "game/DemoSetup.h"
#include "game/DemoSkirmish.h"
#include "units/GameModelFiles.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "models/ModelSystem.h"
#include "support/DemoGame.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/GameGlobals.h"
#include "world/ObjectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace demo_data_test {

class SkirmishSeam : public GameStartSeam {
public:
    int StartLocalSession() override { return 1; }
    int32_t GetSessionMode() override { return 2; }
    int32_t GetLocalPlayerIndex() override { return 0; }
};

class DemoData : public skirmish_test::DemoGameFolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_Built);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(s_pGame->Path().c_str()), 0);
        RefreshProgramDirectory();

        ConstructGlobalObjects();
        gGameApp = GameApp();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        // The game's models come from its model archive.
        m_pArchive = K_ArchiveRegistry::Open(s_pGame->Engine("models/Models.V2E").c_str(), 1, 0);
        ASSERT_NE(m_pArchive, nullptr);
        m_Archives.Init(1, 1);
        m_Archives.AddTail(m_pArchive);
        ASSERT_EQ(m_Models.Init(&m_First, &m_Second, K_String("Models"), 0), 1);
        const GameModelsResult models = RegisterGameModels(gDatLoader, m_Models.GetModelDirectory(), &m_Archives);
        ASSERT_EQ(models.m_Failed, 0u);
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);
        ASSERT_EQ(gObjectManager.Init(), 1);
        ASSERT_EQ(gBuildingManager.Init(), 1); // its shared models are in the data
        SetGameStartSeam(&m_Seam);
    }
    void TearDown() override {
        EndGame();
        SetGameStartSeam(nullptr);
        gBuildingManager.Shutdown();
        gObjectManager.Shutdown();
        gUnitManager.Shutdown();
        gOrderManager.Shutdown();
        m_Models.Shutdown();
        m_Archives.Release();
        K_ArchiveRegistry::Release(m_pArchive);
        UnitModel::ClearDefinitions();
        BuildingModel::ClearDefinitions();
        gDatLoader.Clear();
        gGameApp = GameApp();
        DestroyGlobalObjects();
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }
    void ReadSkirmish() {
        ASSERT_NO_FATAL_FAILURE(skirmish_test::ApplyDemoSetup(*s_pGame, "Skirmish"));
    }
    static std::vector<int32_t> UnitTypes(int32_t player) {
        std::vector<int32_t> types;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
             p = gUnitManager.GetNextPlayerUnit(player, cursor))
            types.push_back(p->m_Type);
        std::sort(types.begin(), types.end());
        return types;
    }
    static std::vector<int32_t> CompletedBuildingTypes(int32_t player) {
        std::vector<int32_t> types;
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
             p = gBuildingManager.GetNextPlayerBuilding(player, cursor))
            if (p->IsComplete()) types.push_back(p->GetType());
        std::sort(types.begin(), types.end());
        return types;
    }

    std::string m_OldDirectory;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
    SkirmishSeam m_Seam;
};

// Clan 0 against clan 5, army size 1: two swordsmen, two archers and four peasants of each clan.
TEST_F(DemoData, TheSkirmishGivesEachPlayerTheArmyOfItsClan) {
    ReadSkirmish();
    ASSERT_EQ(StartGame(), 1);
    ASSERT_NE(gPlayerManager.GetPlayer(1), nullptr);
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetClan(), 0);
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->GetClan(), 5);
    EXPECT_EQ(UnitTypes(0), (std::vector<int32_t>{1, 1, 2, 2, 5, 5, 5, 5}));
    EXPECT_EQ(UnitTypes(1), (std::vector<int32_t>{51, 51, 51, 51, 52, 52, 53, 53}));
    // Victory mode 3 places no starting buildings.
    EXPECT_TRUE(CompletedBuildingTypes(0).empty());
    EXPECT_TRUE(CompletedBuildingTypes(1).empty());
}

// Victory mode 1: the town of each clan's first row, made by the building manager through the
// game's own set-up services, complete, beside the army.
TEST_F(DemoData, VictoryMode1AlsoGivesEachPlayerTheTownOfItsClan) {
    ReadSkirmish();
    gGameSetup.m_GameType = 1;
    ASSERT_EQ(StartGame(), 1);
    // keep, hut, training hall, well, storage
    EXPECT_EQ(CompletedBuildingTypes(0), (std::vector<int32_t>{5, 6, 7, 12, 14}));
    EXPECT_EQ(CompletedBuildingTypes(1), (std::vector<int32_t>{58, 59, 60, 64, 67}));
    // Each keep allows two watchtowers.
    EXPECT_EQ(gBuildingManager.GetBuildLimit(0, 13), 2);
    EXPECT_EQ(gBuildingManager.GetBuildLimit(1, 66), 2);
    EXPECT_EQ(UnitTypes(0), (std::vector<int32_t>{1, 1, 2, 2, 5, 5, 5, 5}));
    EXPECT_EQ(UnitTypes(1), (std::vector<int32_t>{51, 51, 51, 51, 52, 52, 53, 53}));
}

} // namespace demo_data_test
