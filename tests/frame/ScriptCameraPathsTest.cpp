// The level's camera paths as the drawn script camera flies them: made from the level's records
// (named key points only, the path's settings and timing curve), the records released, found by
// name; a name the level lacks finds nothing, and loading again drops the earlier paths.
#include "frame/ScriptCameraPaths.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_String.h"
#include "render/CameraPath.h"
#include "world/LevelMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

namespace {

// Names 0 "Intro" and 1 "key", laid out as the level file holds them.
void LoadNames(LevelMap& map) {
    std::vector<uint8_t> block = {2, 0, 0, 0, 20, 0, 0, 0};
    for (const char16_t* text : {u"Intro", u"key"})
        for (const char16_t* c = text;; ++c) {
            block.push_back(uint8_t(*c)), block.push_back(uint8_t(*c >> 8));
            if (!*c) break;
        }
    ASSERT_EQ(map.m_NameTable.Load(block.data(), uint32_t(block.size())), 1);
}

void SetEvent(CameraPathEvent& e, uint32_t name, float x) {
    new (&e) CameraPathEvent();
    e.m_NameIndex = name;
    e.m_Vector1 = K_Vector3(x, 10.0f, 5.0f);
    e.m_Vector2 = K_Vector3(x, 20.0f, 0.0f);
    e.m_Rotation.SetIdentity();
}

} // namespace

TEST(ScriptCameraPaths, TheLevelsPathsAreMadeFromItsRecordsAndFoundByName) {
    LevelMap map;
    LoadNames(map);
    CameraPathRecord* pPaths = map.m_CameraPaths.Allocate(2);
    pPaths[0].m_NameIndex = 0;
    const uint32_t words[4] = {0, 1, 0, 3000}; // constant speed, look along, spline, duration
    for (int i = 0; i < 4; ++i) pPaths[0].m_PathWords[i] = words[i];
    pPaths[0].m_pEvents = static_cast<CameraPathEvent*>(K_Alloc(sizeof(CameraPathEvent) * 3));
    pPaths[0].m_EventCount = 3;
    SetEvent(pPaths[0].m_pEvents[0], 1, 10.0f);
    SetEvent(pPaths[0].m_pEvents[1], 99, 15.0f); // no name: not a key point of the path
    SetEvent(pPaths[0].m_pEvents[2], 1, 20.0f);
    pPaths[1].m_NameIndex = 99; // a path without a name is made but never found

    EXPECT_EQ(LoadScriptCameraPaths(map), 2u);
    EXPECT_EQ(map.m_CameraPaths.m_Count, 0u);
    const CameraPath* pIntro = FindScriptCameraPath(K_String("Intro"));
    ASSERT_NE(pIntro, nullptr);
    EXPECT_EQ(pIntro->m_Points.GetCount(), 2u);
    EXPECT_EQ(pIntro->m_DurationMs, 3000);
    EXPECT_EQ(pIntro->m_LookAlongPath, 1);
    K_Vector3 at;
    K_Quaternion facing;
    ASSERT_EQ(pIntro->Evaluate(0.0f, at, facing), 1); // a path starts at its first key
    EXPECT_FLOAT_EQ(at.x, 10.0f);
    ASSERT_EQ(pIntro->Evaluate(1.0f, at, facing), 1);
    EXPECT_FLOAT_EQ(at.x, 20.0f);
    EXPECT_EQ(FindScriptCameraPath(K_String("Nowhere")), nullptr);
    EXPECT_EQ(FindScriptCameraPath(K_String()), nullptr);

    LevelMap empty;
    EXPECT_EQ(LoadScriptCameraPaths(empty), 0u);
    EXPECT_EQ(FindScriptCameraPath(K_String("Intro")), nullptr);
    ClearScriptCameraPaths();
}
