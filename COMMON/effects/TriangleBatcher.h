#pragma once
// Gathers small pieces of world geometry (ground decals, selection rings) that share a material
// into one vertex array and one index array, drawn with a single indexed triangle-list call when
// the material changes, the batch fills or its owner flushes. Two batches (one texture with
// normals, two textures) share one pending state. Started once by the engine, after the
// rasterizer; main thread only.
#include <cstdint>

class K_Material;

struct BatchNormalVertex { // position, normal, diffuse, one texture pair: 36 bytes
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};

struct BatchTwoTexVertex { // position, diffuse, specular, two texture pairs: 36 bytes
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u0, v0;
    float u1, v1;
};

namespace TriangleBatcher {

constexpr uint32_t kVertexCapacity = 2048;
constexpr uint32_t kIndexCapacity = 0x3000;
constexpr uint32_t kNormalFvf = 0x152;
constexpr uint32_t kTwoTexFvf = 0x2C2;

int Init(); // 1, or 0 when an array could not be had
void Shutdown();
void Reset(); // drops what is pending without drawing it

// Room for vertexCount vertices and indexCount indices; the caller adds *pBaseIndex to its
// indices. 0 (nothing changed) for more than a whole batch. The material is the caller's.
int LockNormal(uint32_t vertexCount, uint32_t indexCount, BatchNormalVertex** ppVertices,
               uint16_t** ppIndices, K_Material* pMaterial, uint32_t* pBaseIndex);
void UnlockNormal(uint32_t vertexCount, uint32_t indexCount);
void FlushNormal();
int LockTwoTex(uint32_t vertexCount, uint32_t indexCount, BatchTwoTexVertex** ppVertices,
               uint16_t** ppIndices, K_Material* pMaterial, uint32_t* pBaseIndex);
void UnlockTwoTex(uint32_t vertexCount, uint32_t indexCount);
void FlushTwoTex();

uint32_t GetPendingVertexCount();
uint32_t GetPendingIndexCount();

} // namespace TriangleBatcher
