// The object grid tree: node numbering and the cell maps, clamping of off-map positions, the
// sphere bookkeeping through adds, moves and removals, and the visibility walk through a view
// that stands in for the renderer.
#include "support/TestHooks.h"
#include "world/ObjectGridTree.h"
#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<WorldObject> MakeObject(uint32_t kind, float x, float y,
                                        K_Vector3 half = {1, 0, 0}) {
    auto pObject = std::make_unique<WorldObject>();
    static uint32_t slot = 0;
    pObject->InitId(++slot & 0x3FFF, kind);
    pObject->AcquireHandle();
    pObject->m_Position = K_Vector3(x, y, 0);
    pObject->m_HalfExtents = half;
    return pObject;
}

void ExpectSphere(const GridTreeNode* pNode, float x, float y, float z, float radius) {
    ASSERT_NE(pNode, nullptr);
    EXPECT_FLOAT_EQ(pNode->m_X, x);
    EXPECT_FLOAT_EQ(pNode->m_Y, y);
    EXPECT_FLOAT_EQ(pNode->m_Z, z);
    EXPECT_FLOAT_EQ(pNode->m_Radius, radius);
}

TEST(ObjectGridTree, NodeNumberingAndCellMaps) {
    ObjectGridTree tree;
    ASSERT_EQ(tree.Build(512.0f, 512.0f, 5), 1);
    EXPECT_EQ(tree.GetLeafCount(), 1024);
    EXPECT_EQ(tree.GetNodeCount(), 1364);
    EXPECT_EQ(tree.GetFirstLeaf(), 340);
    EXPECT_EQ(tree.GetMarkWordCount(), 43);
    // The leaves of node 0 (the quadrant of columns and rows 0 - 15) are nodes 340 - 595.
    for (int32_t leaf = 340; leaf < 596; ++leaf) {
        const int32_t cell = tree.GetCellOfLeaf(leaf);
        EXPECT_LT(cell % 32, 16) << leaf;
        EXPECT_LT(cell / 32, 16) << leaf;
        EXPECT_EQ(tree.GetLeafOfCell(cell), leaf);
    }

    // 4 x 4 cells: quadrant q's children 4q + 4 .. 4q + 7 are its cells in the order
    // (low x, low y), (high x, low y), (low x, high y), (high x, high y).
    ASSERT_EQ(tree.Build(16.0f, 16.0f, 2), 1);
    const int32_t cellOfLeaf[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    for (int32_t leaf = 4; leaf < 20; ++leaf)
        EXPECT_EQ(tree.GetCellOfLeaf(leaf), cellOfLeaf[leaf - 4]);
    EXPECT_EQ(tree.Build(16.0f, 16.0f, 8), 0);
    EXPECT_FALSE(tree.IsBuilt());
}

TEST(ObjectGridTree, PositionsOffTheMapClampToTheEdgeCells) {
    ObjectGridTree tree;
    ASSERT_EQ(tree.Build(64.0f, 32.0f, 2), 1); // cells 16 x 8
    struct Case {
        float x, y;
        int32_t cell;
    };
    const Case cases[] = {
        {-5, -5, 0},    {64, 32, 15},  {1000, 10, 7},      {10, 1e9f, 12},
        {-1e9f, 20, 8}, {NAN, NAN, 0}, {63.9f, 31.9f, 15}, {16, 8, 5},
    };
    std::vector<std::unique_ptr<WorldObject>> objects;
    for (const Case& c : cases) {
        objects.push_back(MakeObject(kObjectKindUnit, c.x, c.y));
        tree.AddObject(objects.back().get());
        EXPECT_EQ(objects.back()->m_GridTreeCell, c.cell) << c.x << ", " << c.y;
        tree.MoveObject(objects.back().get());
        EXPECT_EQ(objects.back()->m_GridTreeCell, c.cell);
    }
    tree.UpdateBounds();
    for (auto& pObject : objects) tree.Remove(pObject.get());
    for (int32_t cell = 0; cell < 16; ++cell) EXPECT_EQ(tree.GetCellChain(cell), nullptr);
}

// 16 x 16 map, depth 2: cells of 4 x 4. Spheres of objects with half extents (1, 0, 0) have
// radius 1 around the position.
TEST(ObjectGridTree, SpheresFollowAddsMovesAndRemovals) {
    ObjectGridTree tree;
    ASSERT_EQ(tree.Build(16.0f, 16.0f, 2), 1);
    auto a = MakeObject(kObjectKindUnit, 1, 1); // cell 0, leaf 4
    auto b = MakeObject(kObjectKindUnit, 7, 1); // cell 1, leaf 5
    tree.AddObject(a.get());
    tree.AddObject(b.get());
    tree.UpdateBounds();
    ExpectSphere(tree.GetNode(4), 1, 1, 0, 1);
    ExpectSphere(tree.GetNode(5), 7, 1, 0, 1);
    // Merged: d = 6, r = (1 + 6 + 1) / 2 = 4, centre moved 3 toward b.
    ExpectSphere(tree.GetNode(0), 4, 1, 0, 4);
    ExpectSphere(tree.GetNode(1), 0, 0, 0, 0);

    // Moving within its cell still marks the leaf.
    a->m_Position = K_Vector3(2, 3, 0);
    tree.MoveObject(a.get());
    tree.UpdateBounds();
    ExpectSphere(tree.GetNode(4), 2, 3, 0, 1);

    // b leaves for cell 2 (leaf 8, under node 1): its old leaf empties and node 0 is rebuilt
    // from leaf 4 alone.
    b->m_Position = K_Vector3(9, 1, 0);
    tree.MoveObject(b.get());
    EXPECT_EQ(b->m_GridTreeCell, 2);
    tree.UpdateBounds();
    ExpectSphere(tree.GetNode(5), 0, 0, 0, 0);
    ExpectSphere(tree.GetNode(0), 2, 3, 0, 1);
    ExpectSphere(tree.GetNode(1), 9, 1, 0, 1);

    // A leaf of two objects: the box over both, radius half its diagonal.
    auto c = MakeObject(kObjectKindUnit, 11, 3, K_Vector3(1, 1, 1));
    tree.AddObject(c.get()); // same cell as b: box (8, 1, -1) - (12, 4, 1)
    tree.UpdateBounds();
    ExpectSphere(tree.GetNode(8), 10, 2.5f, 0, std::sqrt(16.0f + 9.0f + 4.0f) / 2.0f);
    EXPECT_EQ(tree.GetCellChain(2), c.get()); // most recently linked first

    tree.Remove(b.get());
    tree.Remove(c.get());
    EXPECT_EQ(b->m_GridTreeCell, kNoGridTreeCell);
    EXPECT_EQ(b->m_pGridTreeNext, nullptr);
    tree.UpdateBounds();
    ExpectSphere(tree.GetNode(1), 0, 0, 0, 0);
}

TEST(ObjectGridTree, MergeSphereKeepsTheEnclosingOne) {
    struct Case {
        GridTreeNode a, b, expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 5, 0}, {1, 1, 0, 1, 0}, {0, 0, 0, 5, 0}},  // b inside a: a unchanged
        {{1, 1, 0, 1, 0}, {0, 0, 0, 5, 0}, {0, 0, 0, 5, 0}},  // a inside b: becomes b
        {{0, 0, 0, 1, 0}, {10, 0, 0, 1, 0}, {5, 0, 0, 6, 0}}, // apart: the sphere around both
        {{0, 0, 0, 2, 0}, {0, 0, 0, 2, 0}, {0, 0, 0, 2, 0}},  // equal
    };
    for (const Case& c : cases) {
        GridTreeNode a = c.a;
        ObjectGridTree::MergeSphere(a, c.b);
        ExpectSphere(&a, c.expected.m_X, c.expected.m_Y, c.expected.m_Z, c.expected.m_Radius);
    }
}

TEST(ObjectGridTree, RemovalFaults) {
    ObjectGridTree unbuilt;
    auto a = MakeObject(kObjectKindUnit, 1, 1);
    unbuilt.Remove(a.get()); // nothing

    ObjectGridTree tree;
    ASSERT_EQ(tree.Build(16.0f, 16.0f, 2), 1);
    tree.Remove(a.get()); // in no cell: nothing
    tree.MoveObject(a.get());
    EXPECT_EQ(a->m_GridTreeCell, kNoGridTreeCell);

    testing_support::ClearBoxes();
    EXPECT_THROW(tree.RemoveObject(3, a.get()), testing_support::ExitRequested);
    ASSERT_FALSE(testing_support::Boxes().empty());
    EXPECT_NE(testing_support::Boxes().back().text.find("ObjectGridTree::RemoveObject() failed."),
              std::string::npos);
}

// A view whose frustum is the band lo <= x <= hi; every call is recorded.
class BandView : public GridTreeView {
public:
    BandView(float lo, float hi) : m_Lo(lo), m_Hi(hi) {}
    void BeginVisibilityPass() override { ++m_Passes; }
    int TestSphereInView(const K_Vector3& centre, float radius, int* pWhollyInside) override {
        ++m_SphereTests;
        if (centre.x + radius < m_Lo || centre.x - radius > m_Hi) return 0;
        *pWhollyInside = centre.x - radius >= m_Lo && centre.x + radius <= m_Hi;
        return 1;
    }
    int IsOnScreen(WorldObject* pObject) override {
        ++m_ObjectTests;
        return pObject->m_Position.x >= m_Lo && pObject->m_Position.x <= m_Hi;
    }
    void MarkVisible(WorldObject* pObject, uint32_t kind) override {
        m_Marked.push_back(pObject);
        m_MarkedKinds.push_back(kind);
    }
    float m_Lo, m_Hi;
    int m_Passes = 0, m_SphereTests = 0, m_ObjectTests = 0;
    std::vector<WorldObject*> m_Marked;
    std::vector<uint32_t> m_MarkedKinds;
};

std::vector<WorldObject*> ListOf(ObjectGridTree& tree, int list) {
    std::vector<WorldObject*> out;
    for (auto* pNode = tree.GetVisibleList(list).GetHeadNode(); pNode; pNode = pNode->m_pNext)
        out.push_back(pNode->m_Data);
    return out;
}

TEST(ObjectGridTree, FindVisibleListsEachKindInWalkOrder) {
    ObjectGridTree tree;
    ASSERT_EQ(tree.Build(16.0f, 16.0f, 2), 1);
    // Every kind in cell 0 (quadrant 0), in kind order; the chain holds them newest first.
    std::vector<std::unique_ptr<WorldObject>> objects;
    for (uint32_t kind = 0; kind <= 11; ++kind) {
        objects.push_back(MakeObject(kind, 1.5f, 1.5f, K_Vector3(0.5f, 0.5f, 0)));
        tree.AddObject(objects.back().get());
    }
    // Quadrant 1 (x 8 - 16): a unit in each of cells 2 and 3, where the band cuts leaf 7's cell.
    auto inside = MakeObject(kObjectKindUnit, 9, 1, K_Vector3(0.5f, 0.5f, 0)); // cell 2
    auto cut = MakeObject(kObjectKindUnit, 13, 1, K_Vector3(2, 0.5f, 0)); // cell 3, box 11 - 15
    auto cutOff =
        MakeObject(kObjectKindUnit, 14.5f, 3, K_Vector3(0.5f, 0.5f, 0)); // cell 3, off screen
    tree.AddObject(inside.get());
    tree.AddObject(cut.get());
    tree.AddObject(cutOff.get());
    tree.UpdateBounds();

    BandView view(0.0f, 14.0f);
    tree.FindVisible(); // no view installed: only clears
    EXPECT_EQ(view.m_Passes, 0);
    tree.SetView(&view);
    tree.FindVisible();
    EXPECT_EQ(view.m_Passes, 1);

    // Quadrant 0 lies wholly inside: its twelve objects are reported without object tests.
    // Quadrant 1 is cut: leaf 8 (cell 2) wholly inside, leaf 9 (cell 3) cut, so its objects are
    // tested one by one; nodes 2 and 3 are empty and never tested.
    EXPECT_EQ(view.m_ObjectTests, 2);
    EXPECT_EQ(view.m_SphereTests, 2 + 2); // nodes 0 and 1, then leaves 8 and 9
    const std::vector<WorldObject*> units = ListOf(tree, kVisibleUnits);
    EXPECT_EQ(units, (std::vector<WorldObject*>{objects[0].get(), inside.get(), cut.get()}));
    const int listOfKind[12] = {kVisibleUnits,
                                kVisibleBuildings,
                                kVisibleObjects,
                                kVisibleStaticObjects,
                                kVisibleEffects,
                                kVisibleProjectiles,
                                kVisibleDecals,
                                -1,
                                kVisibleVisualBuildings,
                                kVisibleVisualObjects,
                                -1,
                                kVisibleMagicObjects};
    for (uint32_t kind = 1; kind <= 11; ++kind) {
        if (listOfKind[kind] < 0) continue;
        EXPECT_EQ(ListOf(tree, listOfKind[kind]), std::vector<WorldObject*>{objects[kind].get()})
            << kind;
    }
    // Kinds 7 and 10 are neither listed nor marked; marks follow the walk (chain newest first).
    const std::vector<uint32_t> marked{11, 9, 8, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    EXPECT_EQ(view.m_MarkedKinds, marked);

    // A second pass starts from empty lists.
    tree.FindVisible();
    EXPECT_EQ(ListOf(tree, kVisibleUnits).size(), 3u);
}

} // namespace
