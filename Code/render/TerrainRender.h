#pragma once
// The drawing side of the terrain: the two vertex buffers the ground and water passes stream
// through ("QUADTREE_VB", "WATER_VB"), the batch index memory and the write position of the
// ground buffer that every user of that buffer shares. The frame makes them once the rasterizer
// is up and frees them before it shuts down; Terrain::RenderGround, RenderWater and AnimateWater
// (TerrainRender.cpp) draw through them.
#include "K_Rasterizer/VertexBuffer.h"

#include <cstdint>

namespace TerrainRender {

constexpr uint32_t kBufferVertices = 1200;
constexpr uint32_t kGroundFvf = 706; // position, diffuse, specular, two coordinate pairs
constexpr uint32_t kWaterFvf = 578;  // position, diffuse, two coordinate pairs
constexpr uint32_t kLockNoOverwrite = 0x1020;
constexpr uint32_t kLockDiscard = 0x2020;

int Init(); // 1 with both buffers made; 0 before the rasterizer is ready
void Shutdown();
int IsReady();

// The ground buffer and its shared write position: whoever appends to it (the ground pass,
// decals) starts at the position, locks with kLockNoOverwrite while the vertices fit and
// otherwise restarts at 0 with kLockDiscard, then advances the position.
VertexBufferObject* GetGroundBuffer();
uint32_t& GroundWritePosition();
VertexBufferObject* GetWaterBuffer();

// The texture-coordinate range of water frame k (0..5) of the 6 x 6-frame water atlas.
float WaterFrameStart(uint32_t k);
float WaterFrameEnd(uint32_t k);

} // namespace TerrainRender
