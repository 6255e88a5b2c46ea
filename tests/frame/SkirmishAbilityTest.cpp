// Battle gear in the demo skirmish: units placed beside the human side's army carry their
// type's default gear from the demo data, and game commands use it as a player would. The
// effect shows in the simulation (an enemy struck, a wounded unit healed) and the game runs the
// same turn for turn however the frames fall.
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "frontend/OnlineLobby.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "game/DemoSetup.h"
#include "game/DemoSkirmish.h"
#include "units/GameModelFiles.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "models/ModelSystem.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SimulationManagers.h"
#include "net/SyncChecksumRing.h"
#include "platform/Clock.h"
#include "platform/UserData.h"
#include "platform/Window.h"
#include "support/DemoGame.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/ObjectManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace skirmish_gear {

const std::vector<std::vector<int>> kFrames = {{20}, {7, 33, 1, 95, 16, 250, 3}};

class SkirmishGear : public skirmish_test::DemoGameFolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_Built);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(s_pGame->Path().c_str()), 0);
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
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        LoadPlayerRules(gDatLoader, gPlayerManager);
        m_pArchive = K_ArchiveRegistry::Open(s_pGame->Engine("models/Models.V2E").c_str(), 1, 0);
        ASSERT_NE(m_pArchive, nullptr);
        m_Archives.Init(1, 1);
        m_Archives.AddTail(m_pArchive);
        ASSERT_EQ(m_Models.Init(&m_First, &m_Second, K_String("Models"), 0), 1);
        ASSERT_EQ(RegisterGameModels(gDatLoader, m_Models.GetModelDirectory(), &m_Archives).m_Failed, 0u);
        ASSERT_EQ(StartSimulationManagers(), 1);
        SetGameStartSeam(&m_Seam);
    }
    void TearDown() override {
        EndGame();
        SetGameStartSeam(nullptr);
        StopSimulationManagers();
        m_Models.Shutdown();
        m_Archives.Release();
        K_ArchiveRegistry::Release(m_pArchive);
        UnitModel::ClearDefinitions();
        BuildingModel::ClearDefinitions();
        gDatLoader.Clear();
        for (PlayerClanRules& rules : gPlayerManager.m_ClanRules) rules = PlayerClanRules();
        DestroyGameWindow();
        gGameApp = GameApp();
        OnlineLobby::Release();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }

    void StartSkirmish() {
        ASSERT_NO_FATAL_FAILURE(skirmish_test::ApplyDemoSetup(*s_pGame, "Skirmish"));
        ASSERT_EQ(StartGame(), 1);
    }
    // Frames `steps` ms apart (in turn) until the game has played `turns` more turns; after
    // each turn `watch` records what the test follows.
    template <class Watch>
    void Play(uint32_t turns, const std::vector<int>& steps, std::vector<uint32_t>& sync, Watch watch) {
        const size_t until = sync.size() + turns;
        size_t i = 0;
        for (int pass = 0; pass < 20000 && sync.size() < until; ++pass) {
            m_Clock.Advance(uint32_t(steps[i++ % steps.size()]));
            gAppStateDispatcher.Run();
            const uint32_t last = gSyncChecksumRing.GetLastTurn();
            while (sync.size() < until && sync.size() + 1 <= last) {
                sync.push_back(gSyncChecksumRing.Get(uint32_t(sync.size() + 1)));
                watch();
            }
        }
    }
    static Unit* Place(int32_t type, int32_t player, float x, float y) {
        return gUnitManager.CreateUnit(type, player, K_Vector3(x, y, 0.0f), K_Quaternion(), -1);
    }
    static const MagicAbility* GearAbility(const Unit* pUnit) {
        return pUnit->m_pRiziruGear ? pUnit->m_pRiziruGear->m_pAbility : nullptr;
    }

    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
    GameStartSeam m_Seam;
};

// The clan-2 soldier's storm scroll, aimed at an enemy in reach through the gear command,
// strikes it for exactly 12.5 and spends one of its three charges.
TEST_F(SkirmishGear, TheStormScrollStrikesTheEnemyItIsAimedAt) {
    std::vector<std::vector<uint32_t>> sync(2), health(2);
    for (size_t run = 0; run < kFrames.size(); ++run) {
        StartSkirmish();
        Unit* pCaster = Place(44, 0, 30.0f, 40.0f);
        Unit* pEnemy = Place(52, 1, 32.5f, 40.0f);
        ASSERT_TRUE(pCaster && pEnemy);
        const MagicAbility* pBolt = GearAbility(pCaster);
        ASSERT_NE(pBolt, nullptr) << "type 44 carries no default gear";
        EXPECT_EQ(pCaster->m_pRiziruGear->m_GearType, 3);
        ASSERT_EQ(pBolt->m_Charges, 3);
        const int32_t before = pEnemy->m_Health;
        gNetCommands.WriteUseRiziruGear(pCaster, pEnemy, 0, nullptr, nullptr, 0.0f, 0.0f);
        int32_t struck = -1; // the enemy's loss in the turn the charge went
        int32_t last = before;
        Play(30, kFrames[run], sync[run], [&] {
            health[run].push_back(uint32_t(pEnemy->m_Health));
            if (struck < 0 && pBolt->m_Charges == 2) struck = last - pEnemy->m_Health;
            last = pEnemy->m_Health;
        });
        ASSERT_EQ(sync[run].size(), 30u) << "the turns stopped";
        EXPECT_EQ(struck, int32_t(12.5f * 65536.0f)) << "run " << run;
        EXPECT_EQ(pBolt->m_Charges, 2) << "run " << run;
        EndGame();
    }
    EXPECT_EQ(sync[1], sync[0]);
    EXPECT_EQ(health[1], health[0]);
}

// The clan-3 soldier's healing charm, switched on through the gear command, mends a wounded
// bearer by 5 % of its health a second and stops at full health.
TEST_F(SkirmishGear, TheHealingCharmMendsItsWoundedBearer) {
    std::vector<std::vector<uint32_t>> sync(2), health(2);
    for (size_t run = 0; run < kFrames.size(); ++run) {
        StartSkirmish();
        Unit* pBearer = Place(25, 0, 30.0f, 40.0f);
        ASSERT_NE(pBearer, nullptr);
        ASSERT_NE(GearAbility(pBearer), nullptr) << "type 25 carries no default gear";
        EXPECT_EQ(pBearer->m_pRiziruGear->m_GearType, 2);
        const int32_t full = pBearer->m_Health;
        pBearer->ChangeHealth(-full / 2);
        const int32_t wounded = pBearer->m_Health;
        Play(5, kFrames[run], sync[run], [] {});
        ASSERT_EQ(pBearer->m_Health, wounded) << "healed before the charm was used";
        gNetCommands.WriteToggleRiziruGear(pBearer);
        Play(40, kFrames[run], sync[run], [&] { health[run].push_back(uint32_t(pBearer->m_Health)); });
        ASSERT_EQ(sync[run].size(), 45u) << "the turns stopped";
        // Ten seconds of 7.5 a second, less the first turns the command takes to arrive.
        EXPECT_GT(pBearer->m_Health, wounded + 15 * 65536) << "run " << run;
        EXPECT_LE(pBearer->m_Health, full);
        EndGame();
    }
    EXPECT_EQ(sync[1], sync[0]);
    EXPECT_EQ(health[1], health[0]);
}

// Clans 0 and 5 carry gear too: the swordsmen's battle drum and war drum switch on by the gear
// command, the archers' thunder charm and storm drum strike an enemy they are aimed at for 12.5
// and spend one of three charges.
TEST_F(SkirmishGear, TheFirstAndSixthClansSoldiersUseTheirGear) {
    struct Case {
        int32_t m_Type, m_Gear;
        int m_Aimed;
    };
    const Case kCases[] = {{1, 7, 0}, {52, 4, 0}, {2, 5, 1}, {53, 6, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.m_Type);
        StartSkirmish();
        Unit* pBearer = Place(c.m_Type, 0, 30.0f, 40.0f);
        Unit* pEnemy = Place(24, 1, 32.5f, 40.0f);
        ASSERT_TRUE(pBearer && pEnemy);
        const MagicAbility* pAbility = GearAbility(pBearer);
        ASSERT_NE(pAbility, nullptr) << "no default gear";
        EXPECT_EQ(pBearer->m_pRiziruGear->m_GearType, c.m_Gear);
        if (c.m_Aimed) gNetCommands.WriteUseRiziruGear(pBearer, pEnemy, 0, nullptr, nullptr, 0.0f, 0.0f);
        else gNetCommands.WriteToggleRiziruGear(pBearer);
        std::vector<uint32_t> sync;
        int32_t struck = -1, last = pEnemy->m_Health; // the enemy's loss in the turn the charge went
        Play(30, kFrames[0], sync, [&] {
            if (struck < 0 && pAbility->m_Charges == 2) struck = last - pEnemy->m_Health;
            last = pEnemy->m_Health;
        });
        ASSERT_EQ(sync.size(), 30u) << "the turns stopped";
        if (c.m_Aimed) {
            EXPECT_EQ(pAbility->m_Charges, 2);
            EXPECT_EQ(struck, int32_t(12.5f * 65536.0f));
        } else {
            EXPECT_TRUE(pAbility->IsActive());
            EXPECT_EQ(pBearer->m_RiziruGearOn, 1);
        }
        EndGame();
    }
}

} // namespace skirmish_gear
