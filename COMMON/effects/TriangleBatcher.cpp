/*
 * Collects geometry in two heap-allocated batches and hands it to the rasterizer in few draw
 * calls. A caller locks room, writes through the returned pointers, then unlocks with the counts
 * it really wrote, which is what makes them pending; a flush draws and empties. The material and
 * both pending counts are shared by the two batches, so one batch has to be flushed before the
 * other is locked. Until Init has run, a lock returns 0.
 */
#include "effects/TriangleBatcher.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_Memory.h"

namespace triangle_batcher {

static_assert(sizeof(BatchNormalVertex) == 36 && sizeof(BatchTwoTexVertex) == 36);

struct Batch {
    void* pVertices = nullptr;
    uint16_t* pIndices = nullptr;
    uint32_t fvf = 0;
};

Batch g_Normal{nullptr, nullptr, TriangleBatcher::kNormalFvf};
Batch g_TwoTex{nullptr, nullptr, TriangleBatcher::kTwoTexFvf};
// Borrowed from the last lock and kept after a flush, because the next lock compares against it.
// The object has to stay alive until another lock replaces it or Reset clears it.
K_Material* g_pMaterial = nullptr;
uint32_t g_PendingVertices = 0;
uint32_t g_PendingIndices = 0;

void Flush(const Batch& batch) {
    // Without a material nothing is drawn, but what is pending is still dropped: keeping it would
    // let the next lock hand out room past the end of the arrays.
    if (g_pMaterial) {
        if (RasterizerFuncTable.ApplyMaterial) RasterizerFuncTable.ApplyMaterial(g_pMaterial);
        if (g_PendingVertices && g_PendingIndices && RasterizerFuncTable.DrawIndexedTriangleList &&
            batch.pVertices) {
            RasterizerFuncTable.DrawIndexedTriangleList(
                batch.pVertices, g_PendingVertices, batch.fvf, batch.pIndices, g_PendingIndices);
        }
    }
    g_PendingVertices = 0;
    g_PendingIndices = 0;
}

template <class Vertex>
int Lock(Batch& batch, uint32_t v, uint32_t i, Vertex** ppVertices, uint16_t** ppIndices,
         K_Material* pMaterial, uint32_t* pBaseIndex) {
    using namespace TriangleBatcher;
    if (v > kVertexCapacity || i > kIndexCapacity || !batch.pVertices) return 0;
    // Materials are compared by Equals, not by address, so two objects with equal settings share a
    // batch. The flush comes before the assignment below so that pending pieces are drawn with the
    // material they were locked with.
    if (g_pMaterial && !(pMaterial && g_pMaterial->Equals(*pMaterial))) Flush(batch);
    g_pMaterial = pMaterial;
    // With 2000 vertices pending, 48 are left, so a request for 100 flushes first and starts again
    // at base index 0. The size check at the top ensures that an emptied batch has the room.
    if (kVertexCapacity - g_PendingVertices < v || kIndexCapacity - g_PendingIndices < i)
        Flush(batch);
    *ppVertices = static_cast<Vertex*>(batch.pVertices) + g_PendingVertices;
    *ppIndices = batch.pIndices + g_PendingIndices;
    *pBaseIndex = g_PendingVertices;
    return 1;
}

// Counts beyond the arrays are held at their ends, so that a caller's slip cannot turn the
// room left into a wrapped-around number.
void Unlock(uint32_t v, uint32_t i) {
    using namespace TriangleBatcher;
    // With 2000 pending, a count of 100 adds 48 and stops at 2048.
    g_PendingVertices +=
        v < kVertexCapacity - g_PendingVertices ? v : kVertexCapacity - g_PendingVertices;
    g_PendingIndices +=
        i < kIndexCapacity - g_PendingIndices ? i : kIndexCapacity - g_PendingIndices;
}

void Free(Batch& batch) {
    K_Free(batch.pVertices);
    K_Free(batch.pIndices);
    batch.pVertices = nullptr;
    batch.pIndices = nullptr;
}

} // namespace triangle_batcher

namespace TriangleBatcher {

int Init() {
    using namespace triangle_batcher;
    // Releases what an earlier Init allocated, so that a second call does not leak it.
    Shutdown();
    g_Normal.pIndices = static_cast<uint16_t*>(K_Alloc(kIndexCapacity * sizeof(uint16_t)));
    g_Normal.pVertices = K_AllocZeroed(kVertexCapacity, sizeof(BatchNormalVertex));
    g_TwoTex.pIndices = static_cast<uint16_t*>(K_Alloc(kIndexCapacity * sizeof(uint16_t)));
    g_TwoTex.pVertices = K_AllocZeroed(kVertexCapacity, sizeof(BatchTwoTexVertex));
    return 1; // the engine's allocator ends the program rather than fail
}

void Shutdown() {
    using namespace triangle_batcher;
    Free(g_Normal);
    Free(g_TwoTex);
    Reset();
}

void Reset() {
    using namespace triangle_batcher;
    g_pMaterial = nullptr;
    g_PendingVertices = 0;
    g_PendingIndices = 0;
}

int LockNormal(uint32_t v, uint32_t i, BatchNormalVertex** ppVertices, uint16_t** ppIndices,
               K_Material* pMaterial, uint32_t* pBaseIndex) {
    return triangle_batcher::Lock(triangle_batcher::g_Normal, v, i, ppVertices, ppIndices,
                                  pMaterial, pBaseIndex);
}
void UnlockNormal(uint32_t v, uint32_t i) {
    triangle_batcher::Unlock(v, i);
}
void FlushNormal() {
    triangle_batcher::Flush(triangle_batcher::g_Normal);
}
int LockTwoTex(uint32_t v, uint32_t i, BatchTwoTexVertex** ppVertices, uint16_t** ppIndices,
               K_Material* pMaterial, uint32_t* pBaseIndex) {
    return triangle_batcher::Lock(triangle_batcher::g_TwoTex, v, i, ppVertices, ppIndices,
                                  pMaterial, pBaseIndex);
}
void UnlockTwoTex(uint32_t v, uint32_t i) {
    triangle_batcher::Unlock(v, i);
}
void FlushTwoTex() {
    triangle_batcher::Flush(triangle_batcher::g_TwoTex);
}
uint32_t GetPendingVertexCount() {
    return triangle_batcher::g_PendingVertices;
}
uint32_t GetPendingIndexCount() {
    return triangle_batcher::g_PendingIndices;
}

} // namespace TriangleBatcher
