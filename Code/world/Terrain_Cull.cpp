// Culling of the terrain against the view: the patch tree over the patches, and each patch's
// walk of its quadtree. Only the drawing side reads what it collects.
#include "world/Terrain.h"
#include "world/TerrainPatch.h"

#include <algorithm>

namespace kterrainio_internal {
// Read anew by each TestSphere call; while it is null, sphere tests report nothing in view.
extern const TerrainPresentationHooks* g_pTerrainHooks;
}

namespace kterrain_cull {

// The patch rectangle (low corner and side in patches) of a tree node.
void NodePatches(uint32_t node, uint32_t& px, uint32_t& py, uint32_t& size) {
    // Nodes 0 to 3 are the quadrants of an 8 x 8 patch square. Below them the parent of n is (n -
    // 4) / 4, and bits 0 and 1 of the child number pick column and row. Node 27 is child 3 of node
    // 5, which is child 1 of node 0: corner (0,0) size 4, then (2,0) size 2, then (3,1) size 1.
    if (node < 4) {
        px = (node & 1) * 4, py = (node >> 1) * 4, size = 4;
        return;
    }
    NodePatches((node - 4) / 4, px, py, size);
    const uint32_t k = (node - 4) % 4;
    size /= 2;
    px += (k & 1) * size, py += (k >> 1) * size;
}

// The first node and the node count of a subtree's descendants on the level starting at
// firstOfLevel (the node itself when it already is on that level or below).
void DescendantRange(uint32_t node, uint32_t firstOfLevel, uint32_t& first, uint32_t& count) {
    // A node's descendants on one level are numbered consecutively. From node 1 to the tile level,
    // first goes 8, 36, 148 and count 4, 16, 64, giving tiles 148 to 211.
    first = node, count = 1;
    while (first < firstOfLevel) first = 4 * first + 4, count *= 4;
}

} // namespace kterrain_cull

// Needs the patches finished first, since it reads their tile counts and spheres. Inner nodes are
// marked present even with no patch below them; their radius then stays 0 and CullNode skips them.
void Terrain::InitPatchTree() {
    for (uint32_t n = 0; n < kTerrainTreeNodes; ++n) {
        TerrainTreeNode& node = m_PatchTree[n];
        node = TerrainTreeNode();
        node.m_Present = 1;
        if (n < kTerrainFirstPatchNode) continue;
        uint32_t px, py, size;
        kterrain_cull::NodePatches(n, px, py, size);
        node.m_Present = px < m_PatchesX && py < m_PatchesY;
        // Leaves beyond the patch grid get null, as their position would index the wrong patch or
        // run past the array.
        node.m_pPatch = node.m_Present ? m_pPatches[py * m_PatchesX + px] : nullptr;
    }
    // Culling appends tiles without a bounds check, so the list must hold the tiles of all patches
    // at once.
    uint32_t tiles = 0;
    for (uint32_t i = 0; i < m_PatchesX * m_PatchesY; ++i) tiles += m_pPatches[i]->m_TileCount;
    K_Free(m_ppVisibleTiles);
    K_Free(m_ppVisiblePatches);
    m_VisibleTileCapacity = tiles;
    m_ppVisibleTiles = static_cast<TerrainTile**>(K_AllocZeroed(tiles ? tiles : 1, sizeof(void*)));
    m_ppVisiblePatches = static_cast<TerrainPatch**>(
        K_AllocZeroed(m_PatchesX * m_PatchesY, sizeof(TerrainPatch*)));
    m_VisibleTileCount = m_VisiblePatchCount = 0;
    ComputeTreeSpheres();
}

// Children have higher numbers than their parent (4n + 4 to 4n + 7), so walking backwards finishes
// their spheres before the parent merges them.
void Terrain::ComputeTreeSpheres() {
    // Leaves copy their patch's sphere; an inner node encloses its present children's spheres.
    for (uint32_t n = kTerrainTreeNodes; n-- > 0;) {
        TerrainTreeNode& node = m_PatchTree[n];
        node.m_Centre = K_Vector3();
        node.m_Radius = 0.0f;
        if (n >= kTerrainFirstPatchNode) {
            if (node.m_pPatch) {
                node.m_Centre = node.m_pPatch->m_SphereCentre;
                node.m_Radius = node.m_pPatch->m_SphereRadius;
            }
            continue;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            const TerrainTreeNode& child = m_PatchTree[4 * n + 4 + k];
            // A child with radius 0 is empty and its centre is just the origin, so it must not
            // take part in the merge.
            if (child.m_Present && child.m_Radius > 0.0f)
                MergeBoundingSphere(node.m_Centre, node.m_Radius, child.m_Centre, child.m_Radius);
        }
    }
}

int Terrain::TestSphere(const K_Vector3& centre, float radius, int* pInside) {
    const TerrainPresentationHooks* pHooks = kterrainio_internal::g_pTerrainHooks;
    *pInside = 0;
    return pHooks && pHooks->pTestSphere ? pHooks->pTestSphere(centre, radius, pInside) : 0;
}

void Terrain::CullPatches() {
    // Reset before the patch check, so a terrain without patches does not keep an earlier result.
    m_VisibleTileCount = m_VisiblePatchCount = 0;
    if (!m_pPatches) return;
    for (uint32_t root = 0; root < 4; ++root) CullNode(root, 0);
    // Tiles of one texture together, in the order they were found within a texture.
    std::stable_sort(m_ppVisibleTiles, m_ppVisibleTiles + m_VisibleTileCount,
                     [](const TerrainTile* a, const TerrainTile* b) {
                         // Compared as integers because < on pointers to unrelated objects has no
                         // guaranteed order.
                         return uintptr_t(a->m_pTexture) < uintptr_t(b->m_pTexture);
                     });
}

void Terrain::CullNode(uint32_t n, int inside) {
    const TerrainTreeNode& node = m_PatchTree[n];
    if (!node.m_Present || node.m_Radius == 0.0f) return;
    // Once a sphere lies wholly in view, inside is passed down and the nodes below skip their
    // tests.
    if (!inside && !TestSphere(node.m_Centre, node.m_Radius, &inside)) return;
    if (node.m_pPatch) {
        // Ground tiles go to the shared list here, while the patch itself is listed only if it has
        // visible water.
        if (node.m_pPatch->CollectVisible(m_ppVisibleTiles, &m_VisibleTileCount, inside))
            m_ppVisiblePatches[m_VisiblePatchCount++] = node.m_pPatch;
        return;
    }
    if (n >= kTerrainFirstPatchNode) return;
    for (uint32_t k = 0; k < 4; ++k) CullNode(4 * n + 4 + k, inside);
}

// Positions count nine vertices per visible tile: first = 13 starts at vertex 4 of tile 1 and ends
// at vertex 3 of tile 2. Vertices shared by neighbouring tiles come up repeatedly. A result below
// nine means the list has ended.
uint32_t Terrain::GetVisibleVertices(uint32_t first, uint32_t* pIndexes) const {
    uint32_t written = 0;
    for (uint32_t at = first; written < 9 && at / 9 < m_VisibleTileCount; ++at) {
        const TerrainVertex* pVertex = m_ppVisibleTiles[at / 9]->m_pVertices[at % 9];
        pIndexes[written++] = uint32_t(pVertex - m_pVertices);
    }
    return written;
}

int TerrainPatch::CollectVisible(TerrainTile** ppList, uint32_t* pCount, int inside) {
    // Only the water groups restart here; tiles are appended after those of earlier patches.
    m_VisibleWaterGroupCount = 0;
    for (uint32_t q = 0; q < 4; ++q) {
        if (inside)
            AddAllVisible(q, ppList, pCount);
        else
            CullNode(q, ppList, pCount, 0, 0);
    }
    return m_VisibleWaterGroupCount > 0;
}

void TerrainPatch::AddVisibleWaterGroup(const WaterGroup* pGroup) {
    // The group added last is not added again.
    if (m_VisibleWaterGroupCount &&
        m_pVisibleWaterGroups[m_VisibleWaterGroupCount - 1] == pGroup)
        return;
    if (m_VisibleWaterGroupCount < 64) m_pVisibleWaterGroups[m_VisibleWaterGroupCount++] = pGroup;
}

// Ground and water have separate spheres, so water can be in view where the ground node is not. In
// that case the walk goes on with waterOnly set, which skips ground tests and adds no tiles.
void TerrainPatch::CullNode(uint32_t node, TerrainTile** ppList, uint32_t* pCount, int inside,
                            int waterOnly) {
    const uint32_t bits = m_Nodes[node].m_Bits;
    if ((bits & kTerrainNodeOutside) || m_NodeRadii[node] == 0.0f) return;
    int visible = inside;
    if (!inside && !waterOnly)
        visible = Terrain::TestSphere(m_NodeCentres[node], m_NodeRadii[node], &inside);
    const int tile = node >= kTerrainFirstTileNode;
    if (visible && tile) {
        if (!(bits & kTerrainNodeInner)) ppList[(*pCount)++] = &m_pTiles[bits & kTerrainNodeTileMask];
        return;
    }
    if (const WaterGroup* pGroup = m_Nodes[node].m_pWaterGroup) {
        int groupInside = 0;
        // Group spheres are indexed by creation number, not by node. The test is skipped when the
        // ground node is wholly in view.
        if (inside || Terrain::TestSphere(m_pGroupCentres[pGroup->m_Number],
                                          m_pGroupRadii[pGroup->m_Number], &groupInside))
            AddVisibleWaterGroup(pGroup);
        // Groups hang on 4 x 4-cell nodes only, so nothing below matters to a water-only walk.
        if (waterOnly) return;
    }
    const int water = (bits & kTerrainNodeWaterMask) != 0;
    if (water && !visible) waterOnly = 1;
    if (!water && !visible && !waterOnly) return;
    if (tile) return;
    for (uint32_t k = 0; k < 4; ++k) {
        // inside may have been set by this node's own test above; its children then need none.
        if (inside)
            AddAllVisible(4 * node + 4 + k, ppList, pCount);
        else
            CullNode(4 * node + 4 + k, ppList, pCount, 0, waterOnly);
    }
}

// Takes whole number ranges instead of recursing: for quadrant 1, tiles 148 to 211 and group nodes
// 36 to 51.
void TerrainPatch::AddAllVisible(uint32_t node, TerrainTile** ppList, uint32_t* pCount) {
    uint32_t first, count;
    kterrain_cull::DescendantRange(node, kTerrainFirstTileNode, first, count);
    for (uint32_t n = first; n < first + count; ++n) {
        const uint32_t bits = m_Nodes[n].m_Bits;
        if (!(bits & (kTerrainNodeOutside | kTerrainNodeInner)))
            ppList[(*pCount)++] = &m_pTiles[bits & kTerrainNodeTileMask];
    }
    // A tile has no group of its own; its parent's was handled by CullNode before it descended.
    if (node >= kTerrainFirstTileNode) return;
    kterrain_cull::DescendantRange(node, kTerrainFirstGroupNode, first, count);
    for (uint32_t n = first; n < first + count; ++n)
        if (m_Nodes[n].m_pWaterGroup) AddVisibleWaterGroup(m_Nodes[n].m_pWaterGroup);
}
