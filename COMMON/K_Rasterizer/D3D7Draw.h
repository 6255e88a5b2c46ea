#pragma once
// The drawing half of the table layer: the draw slots, and the per-draw flush that turns the
// current material's packed stage words into texture-stage states. Stage states reach the device
// only when one of a stage's two words changes; the material sources go before every draw.
#include "K_Rasterizer/RasterTypes.h"

#include <cstdint>

class K_Color;
struct TextureStageRecord;
struct VertexBufferObject;

namespace D3D7Draw {
RasterResult DrawLineList(const void* vertices, uint32_t lineCount, uint32_t fvf);         // 3
RasterResult DrawLineStrip(const void* vertices, uint32_t vertexCount, uint32_t fvf);      // 4
RasterResult DrawPointList(const void* vertices, uint32_t vertexCount, uint32_t fvf);      // 5
RasterResult DrawTriangleList(const void* vertices, uint32_t triangleCount, uint32_t fvf); // 6
RasterResult DrawTriangleStrip(const void* vertices, uint32_t vertexCount, uint32_t fvf);  // 7
RasterResult DrawIndexedTriangleList(const void* vertices, uint32_t vertexCount, uint32_t fvf,
                                     const uint16_t* indices, uint32_t indexCount); // 79
RasterResult DrawIndexedTriangleStrip(const void* vertices, uint32_t vertexCount, uint32_t fvf,
                                      const uint16_t* indices, uint32_t indexCount); // 80
RasterResult DrawIndexedTriangleFan(const void* vertices, uint32_t vertexCount, uint32_t fvf,
                                    const uint16_t* indices, uint32_t indexCount); // 81
RasterResult DrawIndexedTriangleListVB(VertexBufferObject* buffer, uint32_t startVertex,
                                       uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t indexCount); // 82
RasterResult DrawTriangleStripVB(VertexBufferObject* buffer, uint32_t startVertex,
                                 uint32_t vertexCount); // 83
RasterResult DrawTriangleListVB(VertexBufferObject* buffer, uint32_t startVertex,
                                uint32_t vertexCount); // 84

void FlushMaterial();
// `record` null: the stage's colour and alpha operations are disabled, its texture stays bound.
void ApplyStage(uint32_t stage, const TextureStageRecord* record);
RasterResult SetTextureFactor(const K_Color* color); // 0 and nothing sent when unchanged

// Caches the default render state and ResetTextureStages write without sending.
void SetTextureFactorCache(uint32_t packed);
void MarkStageDisabled(uint32_t stage); // the cached word A's two operation fields become 1
void ClearState();                      // tests: caches as at program start
} // namespace D3D7Draw
