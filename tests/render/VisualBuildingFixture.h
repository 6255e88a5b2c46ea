#pragma once
// The buildings' copies on the null back end with the demo game's data and models: a manager of
// its own whose local player 0 sees everything, and the world matrices the models are drawn at.
#include "DemoGameFixture.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "database/DatLoader.h"
#include "render/StatusMeters.h"
#include "render/VisualBuilding.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace visual_building_fixture {

inline std::vector<int> g_TextureCategories;
inline int RecordTextureCategory(int category) {
    g_TextureCategories.push_back(category);
    return 0;
}

// Player 0 is local and sees everything; the ground stands 2.5 high.
class LocalSight : public VisualBuildingSight {
public:
    int GetLocalPlayer() override { return 0; }
    float GetGroundHeight(float, float) override { return 2.5f; }
};

class VisualBuildingExtras : public demo_game_fixture::DemoGameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EnterDemoGame());
        BuildDataAndClocks();
        status_meters_globals::BuildStatusMeters();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        ASSERT_NO_FATAL_FAILURE(OpenModels());
        ASSERT_NO_FATAL_FAILURE(StartNullRasterizer());
        ASSERT_EQ(m_Manager.Init(&m_Models, &m_Archives, &gDatLoader), 1);
        m_Manager.SetSight(&m_Sight);
        RecordWorlds();
    }
    void TearDown() override {
        StopRecordingWorlds();
        m_Manager.SetSight(nullptr);
        m_Manager.Shutdown();
        const K_Matrix identity;
        Rasterizer::SetWorldMatrix(&identity);
        Rasterizer::Shutdown();
        CloseModels();
        gDatLoader.Clear();
        status_meters_globals::DestroyStatusMeters();
        DestroyDataAndClocks();
        LeaveDemoGame();
    }
    // A complete demo building of a type, turned a quarter about z, at (20, 30, 1).
    void MakeBuilding(Building& b, int32_t type, int32_t owner) {
        b.m_Id = 1;
        b.m_Type = type;
        b.m_pTypeRecord = gDatLoader.FindBuildingsRecord(type);
        ASSERT_NE(b.m_pTypeRecord, nullptr);
        b.m_Owner = owner;
        b.m_State = kBuildingComplete;
        b.m_Position.Set(20, 30, 1);
        b.m_Orientation.SetAxisAngle(0.0f, 0.0f, 1.0f, 1.5707964f);
        b.m_HalfExtents.Set(2, 2, 2);
    }
    VisualBuilding* Show(Building& b, uint32_t now) {
        VisualBuilding* pCopy = m_Manager.CreateVisualBuilding(&b);
        if (pCopy) m_Manager.UpdateAll(now);
        return pCopy;
    }

    VisualBuildingManager m_Manager;
    LocalSight m_Sight;
};

} // namespace visual_building_fixture
