#include "BuildingTestWorld.h"

#include "database/Data_World.h"
#include "world/FreePosition.h"
#include "world/ObjectGridTree.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace building_geometry_test {
using namespace building_test_world;

class BuildingGeometryTest : public BuildingWorld {};

TEST_F(BuildingGeometryTest, WorkPositionsTakeFlaggedBonesInOrderUpToSixteen) {
    Building* p = Create(20, 0, 1, 50.0f, 50.0f);
    ASSERT_NE(p, nullptr);
    // The hall's bones 1 and 2 carry flag 4.
    ASSERT_EQ(p->GetWorkPositionCount(), 2u);
    EXPECT_EQ(p->m_WorkPositions[0].m_Bone, 1);
    EXPECT_EQ(p->m_WorkPositions[1].m_Bone, 2);
    EXPECT_EQ(p->GetWorkPositionPoint(0), K_Vector3(55.0f, 50.0f, 0.0f));

    struct Case {
        float fromX;
        uint32_t taken; // bit i: position i held
        float reachMaxX;
        int found;
        uint32_t index;
        float distance;
    };
    const Case kCases[] = {
        {60.0f, 0, 1e9f, 1, 0, 25.0f},   // (55, 50) is nearer than (45, 50)
        {40.0f, 0, 1e9f, 1, 1, 25.0f},
        {60.0f, 1, 1e9f, 1, 1, 225.0f},  // the nearer one is taken
        {60.0f, 3, 1e9f, 0, 16, FLT_MAX},
        {60.0f, 0, 50.0f, 1, 1, 225.0f}, // (55, 50) cannot be reached
        {60.0f, 2, 50.0f, 0, 16, FLT_MAX},
    };
    for (const Case& c : kCases) {
        for (uint32_t i = 0; i < 2; ++i) p->SetWorkPositionUnit(i, (c.taken >> i) & 1 ? 77 + i : kBuildingNoHandle);
        m_Reach.m_MaxX = c.reachMaxX;
        uint32_t index = 99;
        float distance = 0.0f;
        EXPECT_EQ(p->FindNearestFreeWorkPosition(K_Vector3(c.fromX, 50.0f, 0.0f), index, distance), c.found);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(distance, c.distance);
    }
    p->SetWorkPositionUnit(0, 9);
    p->SetWorkPositionUnit(1, 9);
    EXPECT_EQ(p->AreAllSlotsTaken(), 1);
    p->ReleaseWorkPositions(9);
    EXPECT_EQ(p->CountTakenWorkPositions(), 0u);
    p->SetWorkPositionUnit(16, 4); // past the count: nothing
    EXPECT_EQ(p->GetWorkPositionUnit(16), kBuildingNoHandle);
}

TEST_F(BuildingGeometryTest, ModelsWithoutOrWithManyWorkBones) {
    struct Case {
        uint32_t flaggedBones;
        uint32_t want;
    };
    const Case kCases[] = {{0, 0}, {15, 15}, {16, 16}, {20, 16}};
    for (const Case& c : kCases) {
        BuildingModelDefinition d = HallModel("Hall");
        d.m_BoneCount = 0;
        d.m_Bones[d.m_BoneCount++] = BuildingModelBone{K_Vector3(), K_Quaternion{1, 0, 0, 0}, 0};
        for (uint32_t i = 0; i < c.flaggedBones; ++i)
            d.m_Bones[d.m_BoneCount++] = BuildingModelBone{K_Vector3(float(i), 1.0f, 0.0f), K_Quaternion{1, 0, 0, 0}, kBoneFlagWorkPosition};
        ASSERT_EQ(BuildingModel::AddDefinition(d), 1);
        Building* p = Create(20, 0, 1);
        EXPECT_EQ(p->GetWorkPositionCount(), c.want) << c.flaggedBones;
        if (c.want) {
            EXPECT_EQ(p->m_WorkPositions[c.want - 1].m_Bone, int32_t(c.want)); // bone order, after bone 0
        }
        uint32_t index = 0;
        float distance = 0.0f;
        EXPECT_EQ(p->FindNearestFreeWorkPosition(K_Vector3(), index, distance), c.want ? 1 : 0);
        if (!c.want) {
            EXPECT_EQ(index, 16u);
        }
        gBuildingManager.DestroyBuilding(p);
    }
}

TEST_F(BuildingGeometryTest, BuriedPickBoxesNeverAnswerARay) {
    Building* p = Create(20, 0, 1, 50.0f, 50.0f);
    const K_Vector3 down(0.0f, 0.0f, -1.0f);
    struct Case {
        float terrain;
        int wholeBody;
        int want;
    };
    // The pick box spans z 0..4, the hit box z 0..3.
    const Case kCases[] = {{0.0f, 0, 1}, {0.0f, 1, 1}, {3.5f, 0, 1}, {3.5f, 1, 0}, {4.5f, 0, 0}};
    for (const Case& c : kCases) {
        m_Terrain.m_Height = c.terrain;
        EXPECT_EQ(p->IntersectRay(K_Vector3(50.0f, 50.0f, 20.0f), down, c.wholeBody), c.want) << c.terrain;
    }
    m_Terrain.m_Height = 0.0f;
    EXPECT_EQ(p->IntersectRay(K_Vector3(60.0f, 50.0f, 20.0f), down, 0), 0); // beside it
}

// The manager answers the first building of its list that the ray hits, destroyed ones too;
// with wholeBody only the hit boxes count (z 0..3 here, the pick boxes reach 4).
TEST_F(BuildingGeometryTest, TheFirstBuildingOnARayInListOrder) {
    Building* pFirst = Create(20, 0, 1, 50.0f, 50.0f);
    Building* pSecond = Create(20, 1, 1, 50.0f, 50.0f);
    Building* pOther = Create(20, 0, 1, 20.0f, 20.0f);
    ASSERT_TRUE(pFirst && pSecond && pOther);
    const K_Vector3 down(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(gBuildingManager.FindBuildingOnRay(K_Vector3(50.0f, 50.0f, 20.0f), down, 0), pFirst);
    EXPECT_EQ(gBuildingManager.FindBuildingOnRay(K_Vector3(20.0f, 20.0f, 20.0f), down, 1), pOther);
    EXPECT_EQ(gBuildingManager.FindBuildingOnRay(K_Vector3(35.0f, 35.0f, 20.0f), down, 0), nullptr);
    // Level at z 3.5, sideways: above the hit boxes, inside the pick boxes.
    const K_Vector3 across(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(gBuildingManager.FindBuildingOnRay(K_Vector3(0.0f, 20.0f, 3.5f), across, 0), pOther);
    EXPECT_EQ(gBuildingManager.FindBuildingOnRay(K_Vector3(0.0f, 20.0f, 3.5f), across, 1), nullptr);
    pFirst->SetState(kBuildingDestroyed);
    EXPECT_EQ(gBuildingManager.FindBuildingOnRay(K_Vector3(50.0f, 50.0f, 20.0f), down, 0), pFirst);
    // Under the mouse: the pick boxes of a standing building only, a ruin passed over.
    EXPECT_EQ(gBuildingManager.HoverByRay(K_Vector3(50.0f, 50.0f, 20.0f), down), pSecond);
    EXPECT_EQ(gBuildingManager.HoverByRay(K_Vector3(0.0f, 20.0f, 3.5f), across), pOther);
    EXPECT_EQ(gBuildingManager.HoverByRay(K_Vector3(35.0f, 35.0f, 20.0f), down), nullptr);
    pSecond->SetState(kBuildingDestroyed);
    EXPECT_EQ(gBuildingManager.HoverByRay(K_Vector3(50.0f, 50.0f, 20.0f), down), nullptr);
}

// The footprint rectangle (half 3 x 2) follows the building when it is moved after being
// turned, turns with it, and falls back to the body's box for a model without one.
TEST_F(BuildingGeometryTest, TheFootprintStandsWhereTheBuildingDoes) {
    Building* p = Create(20, 0, 1, 50.0f, 50.0f);
    ASSERT_NE(p, nullptr);
    p->SetPosition(30.0f, 40.0f, 0.0f);
    EXPECT_EQ(p->GetFootprint().m_Centre, K_Vector3(30.0f, 40.0f, 0.0f));
    struct Case {
        float dx, dy;
        int inside;
    };
    auto check = [](const Building* b, float cx, float cy, const std::vector<Case>& cases) {
        FootprintEdges edges;
        b->GetFootprintEdges(edges);
        for (const Case& c : cases) {
            K_Vector3 closest;
            int inside = -1;
            edges.ClosestPoint(K_Vector3(cx + c.dx, cy + c.dy, 0.0f), closest, inside);
            EXPECT_EQ(inside, c.inside) << c.dx << ", " << c.dy;
        }
    };
    check(p, 30.0f, 40.0f, {{2.9f, 0.0f, 1}, {3.1f, 0.0f, 0}, {0.0f, 1.9f, 1}, {0.0f, 2.1f, 0}});
    K_Quaternion quarter; // a quarter turn about z: the long side along y
    quarter.SetIdentity();
    quarter.w = std::sqrt(0.5f);
    quarter.z = std::sqrt(0.5f);
    p->SetOrientation(quarter);
    check(p, 30.0f, 40.0f, {{0.0f, 2.9f, 1}, {2.9f, 0.0f, 0}, {1.9f, 0.0f, 1}});

    BuildingModelDefinition d = HallModel("Hall");
    d.m_AttachCounts[kAttachFootprint] = 0;
    d.m_AttachCounts[kAttachHit] = 0; // nothing to make a footprint from either
    ASSERT_EQ(BuildingModel::AddDefinition(d), 1);
    Building* q = Create(20, 0, 1, 20.0f, 20.0f);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetFootprint().m_HalfExtents.x, 0.0f);
    const K_Vector3 half = q->m_BaseHalfExtents;
    ASSERT_GT(half.x, 0.0f);
    check(q, 20.0f, 20.0f, {{half.x - 0.1f, 0.0f, 1}, {half.x + 0.1f, 0.0f, 0}});
}

TEST_F(BuildingGeometryTest, DistancesWithAndWithoutHitBoxes) {
    Building* p = Create(20, 0, 1, 50.0f, 50.0f);
    K_Vector3 nearest;
    // The hit box reaches x 47..53: from (60, 50, 1.5) the surface is 7 away.
    EXPECT_FLOAT_EQ(p->DistanceToFootprint(K_Vector3(60.0f, 50.0f, 1.5f), nearest), 7.0f);
    EXPECT_FLOAT_EQ(nearest.x, 53.0f);

    BuildingModelDefinition d = HallModel("Hall");
    d.m_AttachCounts[kAttachHit] = 0;
    ASSERT_EQ(BuildingModel::AddDefinition(d), 1);
    Building* q = Create(20, 0, 1, 20.0f, 20.0f);
    // The selection box around the position: x 16..24.
    EXPECT_FLOAT_EQ(q->DistanceToFootprint(K_Vector3(30.0f, 20.0f, 0.0f), nearest), 6.0f);
    EXPECT_FLOAT_EQ(nearest.x, 24.0f);
}

TEST_F(BuildingGeometryTest, GeneratedFootprintAndCube) {
    struct Case {
        std::vector<K_OrientedBox> hitBoxes;
        int made;
        K_Vector3 centre, half;
    };
    const Case kCases[] = {
        // Two grounded boxes (x -2..4, y -1..3) and a roof wholly at 3.0 or above, left out.
        {{Box(0, 0, 1, 2, 1, 1), Box(3, 1, 1, 1, 2, 1), Box(0, 0, 5, 9, 9, 2)}, 1,
         K_Vector3(1.0f, 1.0f, 5.0f), K_Vector3(3.0f, 2.0f, 5.0f)},
        // Only roofs: no footprint rather than infinities.
        {{Box(0, 0, 5, 9, 9, 2)}, 0, K_Vector3(), K_Vector3()},
        {{}, 0, K_Vector3(), K_Vector3()},
    };
    int n = 0;
    for (const Case& c : kCases) {
        BuildingModelDefinition d = HallModel("Hall");
        d.m_AttachCounts[kAttachFootprint] = 0;
        d.m_AttachCounts[kAttachCube] = 0;
        d.m_AttachCounts[kAttachHit] = uint32_t(c.hitBoxes.size());
        for (size_t i = 0; i < c.hitBoxes.size(); ++i) d.m_AttachPoints[kAttachHit][i] = c.hitBoxes[i];
        ASSERT_EQ(BuildingModel::AddDefinition(d), 1);
        Building* p = Create(20, 0, 1);
        K_OrientedBox footprint;
        ASSERT_EQ(p->GetAttachPoint(kAttachFootprint, 0, footprint), c.made) << n;
        if (c.made) {
            EXPECT_EQ(footprint.m_Centre, c.centre);
            EXPECT_EQ(footprint.m_HalfExtents, c.half);
            EXPECT_EQ(p->GetFootprint().m_HalfExtents, K_Vector3(c.half.x, c.half.y, 0.0f));
        }
        // The cube: max(4, 3) + the model row's 0.5 on every axis.
        K_OrientedBox cube;
        ASSERT_EQ(p->GetAttachPoint(kAttachCube, 0, cube), 1);
        EXPECT_EQ(cube.m_HalfExtents, K_Vector3(4.5f, 4.5f, 4.5f));
        EXPECT_EQ(p->GetAttachPointCount(kAttachCube), 1u); // a second building adds none
        gBuildingManager.DestroyBuilding(p);
        ++n;
    }
}

TEST_F(BuildingGeometryTest, BonesByFlagBit) {
    Building* p = Create(20, 0, 1, 50.0f, 50.0f);
    uint32_t index = 0;
    float distance = 0.0f;
    ASSERT_EQ(p->FindNearestBone(3, K_Vector3(49.0f, 60.0f, 0.0f), index, distance), 1); // flag 8
    EXPECT_EQ(index, 4u);
    EXPECT_FLOAT_EQ(distance, 1.0f + 64.0f);
    K_Vector3 exit;
    ASSERT_EQ(p->GetBonePointWithFlag(15, exit), 1);
    EXPECT_EQ(exit, K_Vector3(50.0f, 44.0f, 0.0f));
    EXPECT_EQ(p->FindNearestBone(20, K_Vector3(), index, distance), 0);
    EXPECT_EQ(p->FindNearestBone(40, K_Vector3(), index, distance), 0);
    float x = 0.0f, y = 0.0f;
    EXPECT_EQ(p->GetBonePositionXY(14, x, y), 0);
}

} // namespace building_geometry_test

namespace building_geometry_test {

// Scenery rows: 0 a tree (the forest flag lets it fade), 1 a rock.
class BuildingSceneryFadeTest : public BuildingWorld {
protected:
    void ChangeTables(DatWriter& writer) override {
        std::vector<Data_StaticObjects> rows(2);
        rows[0].m_Id = 0;
        rows[0].m_Forest = 1;
        rows[1].m_Id = 1;
        writer.SetTableRows(kDat_StaticObjects, rows);
    }
    void SetUp() override {
        BuildingWorld::SetUp();
        static_object_globals::BuildStaticObjectManager();
        gWorldSeams.m_pWorldRender = &m_Render;
    }
    void TearDown() override {
        gObjectGridTree.GetVisibleList(kVisibleBuildings).RemoveAll();
        gObjectGridTree.GetVisibleList(kVisibleStaticObjects).RemoveAll();
        for (StaticObject& o : m_Scenery) o.m_pImage = nullptr;
        static_object_globals::DestroyStaticObjectManager();
        BuildingWorld::TearDown();
    }
    // Every image counts as drawn this frame.
    class DrawnImages : public WorldRenderSeam {
    public:
        int IsImageMarkedVisible(VisualObject*) override { return 1; }
    };
    StaticObject& Scenery(int32_t type, float x, float y, int visible) {
        StaticObject& o = m_Scenery[m_Count];
        o.InitId(uint32_t(m_Count), kObjectKindStaticObject);
        ++m_Count;
        o.m_Type = type;
        o.m_pTypeRecord = gDatLoader.FindStaticObjectsRecord(type);
        o.m_pImage = reinterpret_cast<VisualObject*>(&m_ImageStandIn);
        o.m_Position = K_Vector3(x, y, 0.0f);
        o.m_HalfExtents = K_Vector3(1.0f, 1.0f, 15.0f);
        o.m_Orientation.SetIdentity();
        if (visible) gObjectGridTree.GetVisibleList(kVisibleStaticObjects).AddTail(&o);
        return o;
    }
    DrawnImages m_Render;
    StaticObject m_Scenery[8];
    int m_Count = 0;
    int m_ImageStandIn = 0;
};

// The eye stands south of the hall (selection box 4 x 3 at (50, 50)) and above it; the ray
// toward the corner (46, 47, 0) passes (47.78, 35) at height 13.3. Only the visible tree on that
// ray turns see-through, and only in front of the local player's building, while the scenery
// fade is switched on.
TEST_F(BuildingSceneryFadeTest, TreesBetweenTheCameraAndTheLocalPlayersBuildingFade) {
    ASSERT_NE(gDatLoader.FindStaticObjectsRecord(0), nullptr);
    const K_Vector3 eye(50.0f, 20.0f, 30.0f);
    StaticObject& onRay = Scenery(0, 47.8f, 35.0f, 1);
    StaticObject& rock = Scenery(1, 47.8f, 35.0f, 1);
    StaticObject& unseen = Scenery(0, 47.8f, 35.0f, 0);
    StaticObject& aside = Scenery(0, 20.0f, 80.0f, 1);
    const struct {
        const char* what;
        int32_t owner;
        int fadeSwitch;
        float onRayAlpha;
    } kCases[] = {
        {"the local player's building", 0, 1, 0.99f},
        {"another player's building", 1, 1, 1.0f},
        {"scenery fade switched off", 0, 0, 1.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < m_Count; ++i) {
            m_Scenery[i].m_SeeThroughAlpha = 1.0f;
            m_Scenery[i].m_SeeThroughActive = 0;
        }
        gStaticObjectManager.m_TreeFadeEnabled = c.fadeSwitch;
        Building* pHall = Create(20, c.owner, 1, 50.0f, 50.0f);
        ASSERT_NE(pHall, nullptr);
        gObjectGridTree.GetVisibleList(kVisibleBuildings).RemoveAll();
        gObjectGridTree.GetVisibleList(kVisibleBuildings).AddTail(pHall);
        gBuildingManager.FadeSceneryInFront(eye, 1000);
        EXPECT_FLOAT_EQ(onRay.m_SeeThroughAlpha, c.onRayAlpha);
        EXPECT_EQ(onRay.m_SeeThroughActive, c.onRayAlpha < 1.0f ? 1 : 0);
        EXPECT_EQ(rock.m_SeeThroughAlpha, 1.0f) << "a type that does not fade";
        EXPECT_EQ(unseen.m_SeeThroughAlpha, 1.0f) << "not drawn this frame";
        EXPECT_EQ(aside.m_SeeThroughAlpha, 1.0f) << "on no ray";
        gBuildingManager.DestroyBuilding(pHall);
    }
}

} // namespace building_geometry_test
