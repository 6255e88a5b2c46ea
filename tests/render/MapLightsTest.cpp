// Map lights on the null back end: which level records become lights, with what values, and
// the switching by light group.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "render/MapLights.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace map_lights_test {

// Copies the four bytes of the float unchanged, so 1.0f gives 0x3F800000, where a cast to uint32_t
// would give 1. memcpy does this without breaking the aliasing rules.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Builds a record in which type, group and x vary. The six parameters are stored as raw float bits
// and come back from a built light as range, three attenuation factors, theta and phi, in that
// order. Their values all differ, so a swapped pair would fail the test.
LightRecord Light(uint32_t type, uint32_t group, float x) {
    LightRecord r;
    r.m_Colors[0] = 0xFF804020u;
    r.m_Colors[1] = 0xFF102030u;
    r.m_Colors[2] = 0xFF000010u;
    r.m_Position = K_Vector3(x, 2.0f, 3.0f);
    r.m_Direction = K_Vector3(0.0f, 0.0f, -1.0f);
    const float parameters[6] = {50.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.75f};
    for (int i = 0; i < 6; ++i) r.m_Parameters[i] = Bits(parameters[i]);
    r.m_Type = type;
    r.m_Group = group;
    r.m_NameIndex = 0xFFFFFFFFu;
    return r;
}

// The on-state of a light, read through EnableLight's previous value and put back.
int IsOn(LightHandle handle) {
    const int on = K_LightMgr::EnableLight(handle, 0);
    // Without this second call the question itself would leave the light off, and later checks of
    // the same light would read 0.
    K_LightMgr::EnableLight(handle, on);
    return on;
}

class MapLightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    }
    void TearDown() override {
        // The member is destroyed only after TearDown, so its lights are given up here, while the
        // rasterizer is still running.
        lights.Clear();
        Rasterizer::Shutdown();
    }
    void Records(const std::vector<LightRecord>& records) {
        LightRecord* p = level.m_Lights.Allocate(uint32_t(records.size()));
        for (size_t i = 0; i < records.size(); ++i) p[i] = records[i];
    }
    LevelMap level;
    MapLights lights;
};

// Type 3 and group 2 together mark the sun. The next test keeps a type 3 light of group 7, so the
// type alone does not rule a record out.
TEST_F(MapLightsTest, TheSunIsNoMapLight) {
    Records({Light(3, 2, 0), Light(3, 2, 1)});
    lights.Build(level);
    EXPECT_EQ(lights.GetCount(), 0u);
    EXPECT_EQ(level.m_Lights.m_Count, 0u); // the records are freed
}

TEST_F(MapLightsTest, RecordsBecomeLightsThatTheirGroupsSwitch) {
    // A point light of group 7, a directional light of group 2 (the sun), a directional light
    // of group 7, a spot light of group 3.
    Records({Light(1, 7, 10), Light(3, 2, 20), Light(3, 7, 30), Light(2, 3, 40)});
    // The skipped sun leaves no gap: records 0, 2 and 3 become lights 0, 1 and 2, which the x
    // values 10, 30 and 40 confirm.
    lights.Build(level);
    ASSERT_EQ(lights.GetCount(), 3u);
    const uint32_t groups[3] = {7, 7, 3};
    const int types[3] = {1, 3, 2};
    const float xs[3] = {10, 30, 40};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lights.GetGroup(i), groups[i]);
        const K_Light* p = K_LightMgr::GetLight(lights.GetLight(i));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_Type, types[i]);
        EXPECT_EQ(p->m_Position[0], xs[i]);
        EXPECT_EQ(p->m_Diffuse.packed, 0xFF804020u);
        EXPECT_EQ(p->m_Specular.packed, 0xFF102030u);
        EXPECT_EQ(p->m_Ambient.packed, 0xFF000010u);
        EXPECT_EQ(p->m_Direction[2], -1.0f);
        EXPECT_EQ(p->m_Range, 50.0f);
        EXPECT_EQ(p->m_Attenuation[0], 1.0f);
        EXPECT_EQ(p->m_Attenuation[1], 0.5f);
        EXPECT_EQ(p->m_Attenuation[2], 0.25f);
        EXPECT_EQ(p->m_Theta, 0.125f);
        EXPECT_EQ(p->m_Phi, 0.75f);
        EXPECT_EQ(IsOn(lights.GetLight(i)), 0);
        EXPECT_TRUE(lights.GetName(i).IsEmpty());
    }
    struct Case {
        std::vector<uint32_t> ids;
        int on[3];
    };
    // The cases run in order on the same lights, so each must also undo the one before: {3} turns
    // off the two lights that {7} lit, and {5}, which matches no light, turns all three off.
    const Case cases[] = {
        {{7}, {1, 1, 0}}, {{3}, {0, 0, 1}}, {{3, 7}, {1, 1, 1}}, {{5}, {0, 0, 0}}};
    for (const Case& c : cases) {
        for (size_t k = 0; k < c.ids.size(); ++k) lights.m_LightGroupIds[k] = c.ids[k];
        lights.EnableGroups(uint32_t(c.ids.size()));
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(IsOn(lights.GetLight(i)), c.on[i]) << i;
    }
    // No groups given: the lights stay as they are.
    lights.m_LightGroupIds[0] = 3;
    lights.EnableGroups(1);
    lights.m_LightGroupIds[0] = 7;
    // The 7 in the first slot is not read when the count is 0. Light 2 stays on from the call
    // before and light 0 stays off.
    lights.EnableGroups(0);
    EXPECT_EQ(IsOn(lights.GetLight(0)), 0);
    EXPECT_EQ(IsOn(lights.GetLight(2)), 1);
}

// Each kind of drawn object's pass lights it by its own groups only, with lighting on for the
// pass and put back after it.
TEST_F(MapLightsTest, EachKindOfObjectIsLitByItsOwnGroups) {
    const uint32_t groups[5] = {1, 3, 4, 6, 7};
    Records({Light(1, 1, 0), Light(1, 3, 1), Light(1, 4, 2), Light(1, 6, 3), Light(1, 7, 4)});
    // The pass is given only group ids and a count and works on the global lights, so the
    // fixture's own member would not do here.
    gMapLights.Build(level);
    ASSERT_EQ(gMapLights.GetCount(), 5u);
    struct Case {
        const char* kind;
        const uint32_t* ids;
        uint32_t n;
        int on[5]; // groups 1, 3, 4, 6, 7
    };
    const Case cases[] = {{"units", kUnitLightGroups, 3, {1, 1, 1, 0, 0}},
                          {"buildings", kBuildingLightGroups, 2, {1, 1, 0, 0, 0}},
                          {"scenery", kSceneryLightGroups, 2, {1, 1, 0, 0, 0}},
                          {"magic objects", kMagicObjectLightGroups, 3, {1, 1, 0, 1, 0}},
                          {"projectiles", kProjectileLightGroups, 2, {1, 1, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RasterizerFuncTable.SetLighting(0, 1);
        {
            MapLightsPass pass(c.ids, c.n);
            // SetLighting returns the earlier value, so 1 shows that the pass had turned lighting
            // on. It also leaves lighting on, so the 0 read after the block must come from the
            // pass's destructor.
            const int lighting = RasterizerFuncTable.SetLighting(1, 1);
            EXPECT_EQ(lighting, 1) << "lit during the pass";
            for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(IsOn(gMapLights.GetLight(i)), c.on[i]) << "group " << groups[i];
        }
        EXPECT_EQ(RasterizerFuncTable.SetLighting(0, 1), 0) << "put back after the pass";
    }
    // TearDown clears only the fixture's member, so the global lights have to be emptied here,
    // before the rasterizer shuts down.
    gMapLights.Clear();
}

} // namespace map_lights_test
