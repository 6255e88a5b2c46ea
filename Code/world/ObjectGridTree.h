#pragma once
// The drawing side's spatial index: a fixed grid of square cells over the map arranged as a
// quadtree whose nodes carry a bounding sphere of the objects below them. One instance, built at
// game set-up for the level's map size and freed when the game ends; the frame pass brings the
// spheres up to date and collects the visible objects per kind. The simulation never reads it.
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class WorldObject;

struct GridTreeNode {
    float m_X, m_Y, m_Z; // sphere centre
    float m_Radius;      // 0: nothing below this node
    int32_t m_Index;     // the node's own position in the array
};

// The seam to the renderer: the view frustum and the per-kind visible marks live there. The
// rasterizer side installs one with ObjectGridTree::SetView; without one FindVisible only clears
// the lists.
class GridTreeView {
public:
    virtual ~GridTreeView() = default;
    // Start of the pass: clear the managers' visible-this-frame marks and set up the per-object
    // view test for this frame.
    virtual void BeginVisibilityPass() = 0;
    // 0 when the sphere is outside the view; otherwise nonzero, with *pWhollyInside saying
    // whether it lies entirely within.
    virtual int TestSphereInView(const K_Vector3& centre, float radius, int* pWhollyInside) = 0;
    virtual int IsOnScreen(WorldObject* pObject) = 0;
    // The kind's own visible mark (in-view flag or slot bit), for an object just listed.
    virtual void MarkVisible(WorldObject* pObject, uint32_t kind) = 0;
};

enum GridTreeVisibleList : int {
    kVisibleUnits,
    kVisibleBuildings,
    kVisibleObjects,
    kVisibleStaticObjects,
    kVisibleEffects,
    kVisibleProjectiles,
    kVisibleDecals,
    kVisibleVisualBuildings,
    kVisibleVisualObjects,
    kVisibleMagicObjects,
    kVisibleListCount
};

class ObjectGridTree {
public:
    ObjectGridTree();
    ~ObjectGridTree() { Free(); }
    ObjectGridTree(const ObjectGridTree&) = delete;
    ObjectGridTree& operator=(const ObjectGridTree&) = delete;

    // 1 ok; 0 for a size that is not positive or a depth outside 1 .. 7 (node indexes are
    // 16-bit), leaving the tree unbuilt.
    int Build(float width, float height, int depth);
    void Free();
    int IsBuilt() const { return m_pNodes != nullptr; }

    // Positions off the map count as the nearest edge cell.
    WorldObject* AddObject(WorldObject* pObject);
    void Remove(WorldObject* pObject); // nothing on an unbuilt tree or for an object in no cell
    void RemoveObject(int32_t cell, WorldObject* pObject); // fatal when not in that cell's chain
    void MoveObject(WorldObject* pObject);                 // nothing for an object in no cell

    void UpdateBounds();
    void FindVisible();

    void SetView(GridTreeView* pView) { m_pView = pView; }
    GridTreeView* GetView() const { return m_pView; }
    K_List<WorldObject*>& GetVisibleList(int list) { return m_VisibleLists[list]; }

    int32_t GetCell(float x, float y) const;
    const GridTreeNode* GetNode(int32_t node) const {
        return node >= 0 && node < m_NodeCount ? &m_pNodes[node] : nullptr;
    }
    int32_t GetNodeCount() const { return m_NodeCount; }
    int32_t GetFirstLeaf() const { return m_FirstLeaf; }
    int32_t GetLeafCount() const { return m_LeafCount; }
    int32_t GetMarkWordCount() const { return m_MarkWordCount; }
    int32_t GetLeafOfCell(int32_t cell) const { return m_pCellToLeaf[cell]; }
    int32_t GetCellOfLeaf(int32_t node) const { return m_pLeafToCell[node - m_FirstLeaf]; }
    WorldObject* GetCellChain(int32_t cell) const { return m_ppCellChains[cell]; }

    static void MergeSphere(GridTreeNode& a, const GridTreeNode& b);

private:
    void Split(int32_t node, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
    void MarkNodeChanged(int32_t node);
    int RecomputeNode(int32_t node);
    void CollectVisible(int32_t node);
    void ReportCell(int32_t cell, int testEach);
    void ReportVisible(WorldObject* pObject);

    float m_CellWidth;
    float m_CellHeight;
    int32_t m_CellsPerRow;
    int32_t m_CellsPerColumn;
    int32_t m_LeafCount;
    int32_t m_NodeCount;
    int32_t m_FirstLeaf;
    int32_t m_MarkWordCount;
    WorldObject** m_ppCellChains;
    GridTreeNode* m_pNodes;
    uint16_t* m_pCellToLeaf;
    uint16_t* m_pLeafToCell;
    uint32_t* m_pChangeMarks;
    K_List<GridTreeNode*> m_ChangedNodes;
    K_List<WorldObject*> m_VisibleLists[kVisibleListCount];
    GridTreeView* m_pView;
};
