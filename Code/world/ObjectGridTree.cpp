/*
 * Files world objects into a square grid by their x and y and keeps a quadtree of bounding spheres
 * over the cells, so that the view test can drop or accept whole regions at once. Build lays out
 * the node array and the two tables between cells and leaves. AddObject, Remove and MoveObject
 * edit the per-cell chains and queue the touched leaves; UpdateBounds drains that queue upwards,
 * and FindVisible walks down from nodes 0 - 3 into the per-kind lists. UpdateBounds has to run
 * after the edits and before FindVisible, or the walk tests old spheres.
 */
#include "world/ObjectGridTree.h"

#include "k_standard/K_Fatal.h"
#include "k_standard/K_Memory.h"
#include "world/WorldObject.h"

#include <cmath>

ObjectGridTree::ObjectGridTree()
    : m_CellWidth(0), m_CellHeight(0), m_CellsPerRow(0), m_CellsPerColumn(0), m_LeafCount(0),
      m_NodeCount(0), m_FirstLeaf(0), m_MarkWordCount(0), m_ppCellChains(nullptr),
      m_pNodes(nullptr), m_pCellToLeaf(nullptr), m_pLeafToCell(nullptr), m_pChangeMarks(nullptr),
      m_ChangedNodes(256, 256), m_pView(nullptr) {
    for (K_List<WorldObject*>& list : m_VisibleLists) list.Init(64, 64);
}

// Building starts from Free, so a refused size or depth also drops the earlier tree. The size
// checks are negated comparisons so that a NaN is refused too. Objects of an earlier tree are not
// carried over and have to be added again.
int ObjectGridTree::Build(float width, float height, int depth) {
    Free();
    if (!(width > 0.0f) || !(height > 0.0f) || depth < 1 || depth > 7) return 0;
    const int32_t side = 1 << depth;
    m_CellWidth = width / float(side);
    m_CellHeight = height / float(side);
    m_CellsPerRow = side;
    m_CellsPerColumn = side;
    m_LeafCount = side * side;
    // The levels hold 4, 16, 64 and so on down to the leaves, which sums to (4 x leaves - 4) / 3.
    // Depth 2 gives 16 leaves, 20 nodes and first leaf 4, so nodes 0 - 3 sit above leaves 4 - 19.
    // Depth 7 gives 21844 nodes, which still fits the 16-bit tables.
    m_NodeCount = (4 * m_LeafCount - 4) / 3;
    m_FirstLeaf = m_NodeCount - m_LeafCount;
    // One bit per node, node count / 32 + 1 words: 20 nodes take one word, 84 nodes take three.
    m_MarkWordCount = (4 * m_LeafCount - 4) / 96 + 1;

    m_ppCellChains = static_cast<WorldObject**>(K_AllocZeroed(m_LeafCount, sizeof(WorldObject*)));
    m_pNodes = static_cast<GridTreeNode*>(K_AllocZeroed(m_NodeCount, sizeof(GridTreeNode)));
    for (int32_t n = 0; n < m_NodeCount; ++n) m_pNodes[n].m_Index = n;
    m_pCellToLeaf = static_cast<uint16_t*>(K_Alloc(m_LeafCount * sizeof(uint16_t)));
    m_pLeafToCell = static_cast<uint16_t*>(K_Alloc(m_LeafCount * sizeof(uint16_t)));
    for (int32_t i = 0; i < m_LeafCount; ++i) m_pCellToLeaf[i] = m_pLeafToCell[i] = 0xFFFF;
    m_pChangeMarks = static_cast<uint32_t*>(K_AllocZeroed(m_MarkWordCount, sizeof(uint32_t)));
    // The whole grid is the implicit root, whose children are nodes 0 - 3 (4 x -1 + 4).
    Split(-1, 0, side - 1, 0, side - 1);
    m_ChangedNodes.Init(256, 256);
    for (K_List<WorldObject*>& list : m_VisibleLists) list.Init(64, 64);
    return 1;
}

// Children in the order (low x, low y), (high x, low y), (low x, high y), (high x, high y); a
// range of one column or one row is a leaf for its first cell.
void ObjectGridTree::Split(int32_t node, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (node >= 0 && (x0 == x1 || y0 == y1)) {
        // Both ranges shrink to one cell together, because the grid has the same power of two on
        // each side. Cells are numbered by rows but leaves in quadtree order, hence the two
        // inverse tables: in a 4 x 4 grid cell 4 (x 0, y 1) is leaf 6.
        const int32_t cell = x0 + y0 * m_CellsPerRow;
        m_pCellToLeaf[cell] = uint16_t(node);
        m_pLeafToCell[node - m_FirstLeaf] = uint16_t(cell);
        return;
    }
    const int32_t hx = (x1 - x0 + 1) / 2;
    const int32_t hy = (y1 - y0 + 1) / 2;
    // The position in the array gives the family, so no child pointers are stored: node 1 has
    // children 8 - 11.
    const int32_t first = 4 * node + 4;
    Split(first, x0, x0 + hx - 1, y0, y0 + hy - 1);
    Split(first + 1, x0 + hx, x1, y0, y0 + hy - 1);
    Split(first + 2, x0, x0 + hx - 1, y0 + hy, y1);
    Split(first + 3, x0 + hx, x1, y0 + hy, y1);
}

// A null m_pNodes is the sign of an unbuilt tree that the other methods test for. The world
// objects are not owned by the tree and are left untouched.
void ObjectGridTree::Free() {
    K_Free(m_ppCellChains);
    K_Free(m_pNodes);
    K_Free(m_pCellToLeaf);
    K_Free(m_pLeafToCell);
    K_Free(m_pChangeMarks);
    m_ppCellChains = nullptr;
    m_pNodes = nullptr;
    m_pCellToLeaf = m_pLeafToCell = nullptr;
    m_pChangeMarks = nullptr;
    m_CellWidth = m_CellHeight = 0.0f;
    m_CellsPerRow = m_CellsPerColumn = m_LeafCount = m_NodeCount = m_FirstLeaf = 0;
    m_MarkWordCount = 0;
    m_ChangedNodes.Reset();
    for (K_List<WorldObject*>& list : m_VisibleLists) list.Reset();
}

// Callers keep drawn objects on the map; a position off it (or not a number) is held to the
// nearest edge cell rather than indexing past the arrays.
int32_t ObjectGridTree::GetCell(float x, float y) const {
    auto index = [](float v, float size, int32_t count) {
        const float f = v / size;
        // Negated so that NaN and negative values end in cell 0. The upper bound is tested before
        // the cast, because converting a float beyond the int32_t range is undefined.
        if (!(f >= 1.0f)) return 0;
        if (f >= float(count)) return count - 1;
        const int32_t i = int32_t(f);
        return i < count ? i : count - 1;
    };
    return index(y, m_CellHeight, m_CellsPerColumn) * m_CellsPerRow +
           index(x, m_CellWidth, m_CellsPerRow);
}

// The bit keeps a node from being queued twice, however many of its objects change before the next
// UpdateBounds. Node 37 is bit 5 of word 1.
void ObjectGridTree::MarkNodeChanged(int32_t node) {
    uint32_t& word = m_pChangeMarks[node >> 5];
    const uint32_t bit = 1u << (node & 31);
    if (word & bit) return;
    word |= bit;
    m_ChangedNodes.AddTail(&m_pNodes[node]);
}

WorldObject* ObjectGridTree::AddObject(WorldObject* pObject) {
    if (!m_pNodes) return pObject;
    const int32_t cell = GetCell(pObject->m_Position.x, pObject->m_Position.y);
    MarkNodeChanged(m_pCellToLeaf[cell]);
    // Insertion at the head needs no walk. The object must not be in a chain already, since its
    // single link is overwritten.
    pObject->m_pGridTreeNext = m_ppCellChains[cell];
    m_ppCellChains[cell] = pObject;
    pObject->m_GridTreeCell = cell;
    return pObject;
}

void ObjectGridTree::Remove(WorldObject* pObject) {
    if (!m_pNodes) return;
    const int32_t cell = pObject->m_GridTreeCell;
    if (cell < 0 || cell >= m_LeafCount) return;
    MarkNodeChanged(m_pCellToLeaf[cell]);
    RemoveObject(cell, pObject);
}

void ObjectGridTree::RemoveObject(int32_t cell, WorldObject* pObject) {
    // ppLink points at the link that leads to the object, be it the chain head or another object's
    // m_pGridTreeNext, so removing the first object and a later one is the same store.
    WorldObject** ppLink = cell >= 0 && cell < m_LeafCount ? &m_ppCellChains[cell] : nullptr;
    while (ppLink && *ppLink && *ppLink != pObject) ppLink = &(*ppLink)->m_pGridTreeNext;
    if (!ppLink || !*ppLink) K_FATAL(u"ObjectGridTree::RemoveObject() failed.");
    *ppLink = pObject->m_pGridTreeNext;
    pObject->m_pGridTreeNext = nullptr;
    pObject->m_GridTreeCell = kNoGridTreeCell;
}

void ObjectGridTree::MoveObject(WorldObject* pObject) {
    if (!m_pNodes) return;
    const int32_t old = pObject->m_GridTreeCell;
    if (old < 0 || old >= m_LeafCount) return;
    const int32_t cell = GetCell(pObject->m_Position.x, pObject->m_Position.y);
    if (cell == old) {
        // The object's box has moved even though its cell has not, so the leaf's sphere must be
        // computed again.
        MarkNodeChanged(m_pCellToLeaf[cell]);
        return;
    }
    // The old leaf is marked as well so that its sphere shrinks or empties; RemoveObject does no
    // marking itself.
    MarkNodeChanged(m_pCellToLeaf[old]);
    MarkNodeChanged(m_pCellToLeaf[cell]);
    RemoveObject(old, pObject);
    pObject->m_pGridTreeNext = m_ppCellChains[cell];
    m_ppCellChains[cell] = pObject;
    pObject->m_GridTreeCell = cell;
}

// The queue is first in, first out and every leaf lies at one depth, so a parent is recomputed
// after all of its changed children; marks stay set until the end, so each node once per pass.
void ObjectGridTree::UpdateBounds() {
    if (!m_pNodes) return;
    GridTreeNode* pNode;
    while (m_ChangedNodes.RemoveHead(&pNode)) {
        const int32_t n = pNode->m_Index;
        // Integer division inverts the child numbering: children 20 - 23 of node 4 give 5 - 1 = 4.
        if (RecomputeNode(n)) MarkNodeChanged(n / 4 - 1);
    }
    for (int32_t w = 0; w < m_MarkWordCount; ++w) m_pChangeMarks[w] = 0;
}

// 1 when the sphere changed and the node has a parent to update (nodes 0 - 3 have none).
int ObjectGridTree::RecomputeNode(int32_t n) {
    GridTreeNode sphere{0, 0, 0, 0, n};
    if (n < m_FirstLeaf) {
        int found = 0;
        for (int32_t c = 4 * n + 4; c < 4 * n + 8; ++c) {
            const GridTreeNode& child = m_pNodes[c];
            // An empty child has its centre at zero, which would drag the merged sphere towards
            // the map origin.
            if (child.m_Radius == 0.0f) continue;
            if (!found) {
                sphere.m_X = child.m_X;
                sphere.m_Y = child.m_Y;
                sphere.m_Z = child.m_Z;
                sphere.m_Radius = child.m_Radius;
                found = 1;
            } else {
                MergeSphere(sphere, child);
            }
        }
    } else {
        WorldObject* pObject = m_ppCellChains[m_pLeafToCell[n - m_FirstLeaf]];
        if (pObject) {
            K_Vector3 min = pObject->m_Position - pObject->m_HalfExtents;
            K_Vector3 max = pObject->m_Position + pObject->m_HalfExtents;
            for (pObject = pObject->m_pGridTreeNext; pObject; pObject = pObject->m_pGridTreeNext) {
                const K_Vector3 low = pObject->m_Position - pObject->m_HalfExtents;
                const K_Vector3 high = pObject->m_Position + pObject->m_HalfExtents;
                min.Set(std::fmin(min.x, low.x), std::fmin(min.y, low.y), std::fmin(min.z, low.z));
                max.Set(std::fmax(max.x, high.x), std::fmax(max.y, high.y),
                        std::fmax(max.z, high.z));
            }
            // The leaf's sphere surrounds the box that holds the boxes of the whole chain, with
            // half the diagonal as radius: spans of 6, 8 and 0 give 5.
            const K_Vector3 span = max - min;
            const K_Vector3 centre = min + span / 2.0f;
            sphere.m_X = centre.x;
            sphere.m_Y = centre.y;
            sphere.m_Z = centre.z;
            sphere.m_Radius = span.Length() / 2.0f;
        }
    }
    GridTreeNode& stored = m_pNodes[n];
    // The same input gives the same floats, so an exact comparison is enough to stop the climb at
    // a node that did not change.
    if (stored.m_X == sphere.m_X && stored.m_Y == sphere.m_Y && stored.m_Z == sphere.m_Z &&
        stored.m_Radius == sphere.m_Radius)
        return 0;
    stored = sphere;
    return n >= 4;
}

void ObjectGridTree::MergeSphere(GridTreeNode& a, const GridTreeNode& b) {
    const float vx = b.m_X - a.m_X, vy = b.m_Y - a.m_Y, vz = b.m_Z - a.m_Z;
    const float d2 = vx * vx + vy * vy + vz * vz;
    const float delta = b.m_Radius - a.m_Radius;
    // The centres lie no further apart than the radii differ, so one sphere contains the other and
    // the larger is kept. Equal centres end here too, which keeps the division by d below from
    // meeting zero.
    if (delta * delta >= d2) {
        if (delta >= 0.0f) {
            a.m_X = b.m_X;
            a.m_Y = b.m_Y;
            a.m_Z = b.m_Z;
            a.m_Radius = b.m_Radius;
        }
        return;
    }
    const float d = std::sqrt(d2);
    // The new sphere spans both along the line of centres. With radius 1 at x 0 and radius 2 at x
    // 5, r is (2 + 5 + 1) / 2 = 4 and t is 3 / 5, so the centre moves to x 3 and covers -1 to 7.
    const float r = (b.m_Radius + d + a.m_Radius) / 2.0f;
    const float t = (r - a.m_Radius) / d;
    a.m_X += vx * t;
    a.m_Y += vy * t;
    a.m_Z += vz * t;
    a.m_Radius = r;
}

void ObjectGridTree::FindVisible() {
    for (K_List<WorldObject*>& list : m_VisibleLists) list.RemoveAll();
    if (!m_pNodes || !m_pView) return;
    // This precedes the walk because it clears the marks that ReportVisible then sets.
    m_pView->BeginVisibilityPass();
    for (int32_t n = 0; n < 4; ++n) CollectVisible(n);
}

void ObjectGridTree::CollectVisible(int32_t n) {
    const GridTreeNode& node = m_pNodes[n];
    if (node.m_Radius == 0.0f) return;
    int whollyInside = 0;
    if (!m_pView->TestSphereInView(K_Vector3(node.m_X, node.m_Y, node.m_Z), node.m_Radius,
                                   &whollyInside))
        return;
    if (n >= m_FirstLeaf) {
        // A leaf cut by the edge of the view has its objects tested one by one; a leaf wholly
        // inside passes them on untested.
        ReportCell(m_pLeafToCell[n - m_FirstLeaf], !whollyInside);
        return;
    }
    if (!whollyInside) {
        for (int32_t c = 4 * n + 4; c < 4 * n + 8; ++c) CollectVisible(c);
        return;
    }
    // The leaves below a node are consecutive.
    int32_t first = 4 * n + 4;
    // Descends along the first child until the leaf level, with four times the leaves at each
    // step. At depth 3 the first leaf is 20, so node 1 goes from 8 with 4 nodes to 36 with 16,
    // which are leaves 36 - 51.
    int32_t count = 4;
    while (first < m_FirstLeaf) {
        first = 4 * first + 4;
        count *= 4;
    }
    for (int32_t leaf = first; leaf < first + count; ++leaf)
        ReportCell(m_pLeafToCell[leaf - m_FirstLeaf], 0);
}

void ObjectGridTree::ReportCell(int32_t cell, int testEach) {
    for (WorldObject* pObject = m_ppCellChains[cell]; pObject; pObject = pObject->m_pGridTreeNext)
        if (!testEach || m_pView->IsOnScreen(pObject)) ReportVisible(pObject);
}

void ObjectGridTree::ReportVisible(WorldObject* pObject) {
    // The low half of m_Id holds the kind, which picks the list and is handed on to MarkVisible.
    const uint32_t kind = pObject->m_Id & 0xFFFF;
    int list;
    switch (kind) {
    case kObjectKindUnit:
        list = kVisibleUnits;
        break;
    case kObjectKindBuilding:
        list = kVisibleBuildings;
        break;
    case kObjectKindObject:
        list = kVisibleObjects;
        break;
    case kObjectKindStaticObject:
        list = kVisibleStaticObjects;
        break;
    case kObjectKindEffect:
        list = kVisibleEffects;
        break;
    case kObjectKindProjectile:
        list = kVisibleProjectiles;
        break;
    case kObjectKindDecal:
        list = kVisibleDecals;
        break;
    case kObjectKindVisualBuilding:
        list = kVisibleVisualBuildings;
        break;
    case kObjectKindVisualObject:
        list = kVisibleVisualObjects;
        break;
    case kObjectKindMagicObject:
        list = kVisibleMagicObjects;
        break;
    default:
        return; // kinds 7 and 10 (and free objects) are neither listed nor marked
    }
    m_VisibleLists[list].AddTail(pObject);
    m_pView->MarkVisible(pObject, kind);
}
