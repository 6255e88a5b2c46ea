// The remembered object images at the start of a game and for a boulder moving in and out of
// the local player's sight: which copies are seen (drawn) and which fade in.
#include "render/VisualObject.h"
#include "world/Object.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace visual_object_test {

// The local player sees the west of the map (x below the edge), or everything.
class WestOnly : public VisualObjectSight {
public:
    int IsSpotVisible(float x, float) override { return m_bAll || x < m_Edge; }
    int m_bAll = 0;
    float m_Edge = 50.0f;
};

constexpr float kInSight = 10.0f;
constexpr float kOutOfSight = 100.0f;

std::unique_ptr<Object> MakeObject(int32_t type, float x) {
    auto pObject = std::make_unique<Object>();
    pObject->m_Type = type;
    pObject->m_Removed = 0;
    pObject->m_AtRest = 1; // a boulder lies still unless a test rolls it
    pObject->m_Position = pObject->m_DisplayPosition = K_Vector3(x, 20.0f, 0.0f);
    return pObject;
}

class VisualObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(manager.Init(), 1);
        manager.SetSight(&sight);
    }
    void TearDown() override {
        manager.SetSight(nullptr);
        manager.Shutdown();
    }
    VisualObject* Copy(int32_t type, float x) {
        objects.push_back(MakeObject(type, x));
        return manager.CreateFromObject(objects.back().get());
    }
    VisualObjectManager manager;
    WestOnly sight;
    std::vector<std::unique_ptr<Object>> objects;
};

// A new game shows every object the level placed, under the fog too, except the boulders: one in
// sight is drawn at once, one out of sight only once seen, fading in then; asked to, the start
// keeps the boulders too.
TEST_F(VisualObjectTest, AtTheStartEveryCopyIsSeenButTheBouldersOutOfSight) {
    struct Case {
        const char* m_pName;
        int32_t m_Type; // -1: scenery
        float m_X;
        int m_BouldersToo;
        int m_SeenAtStart;  // after the first update
        int m_SeenInSight;  // once the whole map is in sight
        int m_FadesInSight; // fading in then
    };
    const Case cases[] = {
        {"rice field under the fog", kObjectTypeRiceField, kOutOfSight, 0, 1, 1, 0},
        {"dropped load under the fog", kObjectTypeRiceLoad, kOutOfSight, 0, 1, 1, 0},
        {"dropped load in sight", kObjectTypeWaterLoad, kInSight, 0, 1, 1, 0},
        {"boulder in sight", kObjectTypeBoulder41, kInSight, 0, 1, 1, 0},
        {"boulder under the fog", kObjectTypeBoulder42, kOutOfSight, 0, 0, 1, 1},
        {"boulder under the fog, kept", kObjectTypeBoulder49, kOutOfSight, 1, 1, 1, 0},
        {"scenery under the fog", -1, kOutOfSight, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pName);
        manager.Reset();
        sight.m_bAll = 0;
        StaticObject scenery;
        scenery.m_Position = K_Vector3(c.m_X, 20.0f, 0.0f);
        VisualObject* pCopy =
            c.m_Type < 0 ? manager.CreateFromStaticObject(&scenery) : Copy(c.m_Type, c.m_X);
        ASSERT_NE(pCopy, nullptr);
        manager.MarkAllSeen(c.m_BouldersToo);
        manager.UpdateAll(1000);
        EXPECT_EQ(pCopy->m_Seen, c.m_SeenAtStart);
        EXPECT_EQ(pCopy->m_Fading, 0);
        sight.m_bAll = 1;
        manager.UpdateAll(2000);
        EXPECT_EQ(pCopy->m_Seen, c.m_SeenInSight);
        EXPECT_EQ(pCopy->m_Fading, c.m_FadesInSight);
        EXPECT_EQ(manager.GetActiveCount(), 1u);
    }
}

// The script's hiding forgets every boulder at once and nothing else; the boulders in sight are
// drawn again at the next update, the others once seen.
TEST_F(VisualObjectTest, HidingTheBouldersForgetsTheirCopiesOnly) {
    VisualObject* pNear = Copy(kObjectTypeBoulder41, kInSight);
    VisualObject* pFar = Copy(kObjectTypeBoulder49, kOutOfSight);
    VisualObject* pLoad = Copy(kObjectTypeWaterLoad, kOutOfSight);
    manager.MarkAllSeen(1);
    manager.MarkBouldersUnseen();
    EXPECT_EQ(pNear->m_Seen, 0);
    EXPECT_EQ(pFar->m_Seen, 0);
    EXPECT_EQ(pLoad->m_Seen, 1);
    manager.UpdateAll(1000);
    EXPECT_EQ(pNear->m_Seen, 1);
    EXPECT_EQ(pNear->m_Fading, 0);
    EXPECT_EQ(pFar->m_Seen, 0);
}

// A boulder rolling into the fog is not drawn where it went; rolling back into sight elsewhere
// it fades in where it is, and a boulder left under the fog stays drawn where it lay.
TEST_F(VisualObjectTest, ABoulderIsDrawnWhereItIsSeenOrWhereItLayWhenTheSightLeft) {
    VisualObject* pRolling = Copy(kObjectTypeBoulder41, kInSight);
    VisualObject* pLying = Copy(kObjectTypeBoulder42, 20.0f);
    Object& rolling = *objects[0];
    manager.UpdateAll(1000);
    ASSERT_EQ(pRolling->m_Seen, 1);
    ASSERT_EQ(pLying->m_Seen, 1);

    rolling.m_DisplayPosition.x = kOutOfSight;
    manager.UpdateAll(1100);
    EXPECT_EQ(pRolling->m_Seen, 0);
    EXPECT_EQ(pRolling->m_Position.x, kOutOfSight);

    rolling.m_DisplayPosition.x = 30.0f;
    manager.UpdateAll(1200);
    EXPECT_EQ(pRolling->m_Seen, 1);
    EXPECT_EQ(pRolling->m_Fading, 1);
    EXPECT_EQ(pRolling->m_Position.x, 30.0f);
    manager.UpdateAll(1800);
    EXPECT_FLOAT_EQ(pRolling->m_FadeFraction, 0.5f);
    manager.UpdateAll(2400);
    EXPECT_EQ(pRolling->m_Fading, 0);

    // The sight leaves the lying boulder: it stays as it was seen.
    sight.m_Edge = 15.0f;
    manager.UpdateAll(2500);
    EXPECT_EQ(pLying->m_Seen, 1);
    EXPECT_EQ(pLying->m_Position.x, 20.0f);
}

} // namespace visual_object_test
