// A Lotus watchtower's lightning strike as the drawn game shows it, and as a headless game does
// not: the bolt from the tower and the weather's flash at the strike point once the weather is
// wet enough for lightning; the strike lands alike either way.
#include "SkirmishFixture.h"

#include "K_Rasterizer/Rasterizer.h"
#include "buildings/AreaDamage.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "frame/WorldRenderWiring.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/LightningManager.h"
#include "render/TerrainRender.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"
#include "world/Weather.h"

#include <typeinfo>

namespace skirmish_tower_strike_show_test {

using skirmish_test::Skirmish;

// Runs one strike in three fresh games and compares counters taken just before StartStrike with
// those just after it. Headless and dry is not among the cases: headless already expects neither
// bolt nor flash even when the air is wet.
TEST_F(Skirmish, ALotusTowerStrikeShowsItsBoltAndFlashOnlyWhenDrawn) {
    struct Case {
        bool m_Drawn;
        bool m_Wet; // the humidity at the weather's lightning level, else one below
    };
    const Case cases[] = {{false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_Drawn ? "drawn" : "headless") + (c.m_Wet ? ", wet" : ", dry"));
        if (c.m_Drawn) {
            ResetRasterizerForTest();
            DisplayModeSettings settings;
            settings.resolutionIndex = 1;
            settings.colorDepth = 32;
            ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
            ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
        }
        StartSkirmish();
        // Typeid on the dereferenced pointer gives the dynamic type, so this tells the plain base
        // object, in place when headless, from the derived one that drawing puts there.
        EXPECT_EQ(typeid(*gpTowerStrikePresentation) != typeid(TowerStrikePresentation), c.m_Drawn);
        K_List<Unit*>::Node* cursor = nullptr;
        Unit* pEnemy = gUnitManager.GetFirstPlayerUnit(1, cursor);
        ASSERT_NE(pEnemy, nullptr);
        Building* pTower = gBuildingManager.CreateBuilding(53, 0, -1, kBuildingUnderConstruction);
        ASSERT_NE(pTower, nullptr);
        // The tower stands six units from the enemy along x, at ground height, so that StartStrike
        // has a target near it.
        const float x = pEnemy->m_Position.x + 6.0f, y = pEnemy->m_Position.y;
        pTower->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
        // Work worth the full hit points, in fixed point, takes the tower from under construction
        // to finished in one call.
        pTower->AddConstructionWork(IntToFixed(pTower->GetMaxHitPoints()));
        pTower->SetTowerPower(0x10000);

        const uint32_t enabled = gWeather.m_Enabled;
        const float humidity = gWeather.m_Humidity;
        gWeather.m_Enabled = 1;
        // Wet puts the humidity exactly on the threshold, so the flash must come at equality; dry
        // is one below it, where it must not.
        gWeather.m_Humidity = float(gWeather.m_LightningThreshold) - (c.m_Wet ? 0.0f : 1.0f);
        const uint32_t flashes = gWeather.m_FlashSerial;
        const uint32_t bolts = gLightningManager.GetCount();
        ASSERT_EQ(pTower->StartStrike(), 1);
        const K_Vector3 point = pTower->m_TowerStrikePoint;
        // The bolt needs only drawing, while the flash needs drawing and wet air together.
        const bool flashed = c.m_Drawn && c.m_Wet;
        EXPECT_EQ(gWeather.m_FlashSerial - flashes, flashed ? 1u : 0u);
        if (flashed) {
            EXPECT_EQ(gWeather.m_FlashKind, 1);
            EXPECT_EQ(gWeather.m_HasStrikePosition, 1);
            EXPECT_EQ(gWeather.m_StrikePosition.x, point.x);
            EXPECT_EQ(gWeather.m_StrikePosition.y, point.y);
            EXPECT_FLOAT_EQ(gWeather.m_StrikePosition.z, point.z + 0.2f);
        }
        EXPECT_EQ(gLightningManager.GetCount() - bolts, c.m_Drawn ? 1u : 0u);
        // A time 200 past the strike's own must clear the pending strike, in the headless case as
        // in the drawn ones.
        pTower->UpdateStrike(uint32_t(pTower->m_TowerStrikeTime) + 200);
        EXPECT_EQ(pTower->m_TowerStrikePending, 0);
        // The weather is a global shared with later cases, so both changed fields go back.
        gWeather.m_Enabled = enabled;
        gWeather.m_Humidity = humidity;

        EndGame();
        if (c.m_Drawn) {
            RemoveUnitDrawing();
            // With drawing removed the base object must be back, or a later headless game would
            // still show strikes.
            EXPECT_EQ(typeid(*gpTowerStrikePresentation), typeid(TowerStrikePresentation));
            TerrainRender::Shutdown();
            ResetRasterizerForTest();
        }
    }
}

} // namespace skirmish_tower_strike_show_test
