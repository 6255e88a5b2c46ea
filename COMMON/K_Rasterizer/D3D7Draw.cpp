/*
 * Turns the engine's draw calls into calls on the raster device, after bringing the device's
 * texture stages in line with the current material. Every draw path flushes the material, issues
 * the draw and then adds its triangles to the counter that D3D7RenderState keeps. The flush reads
 * the material D3D7RenderState applied last, so a material must be applied before the draws that
 * use it. g_Draw mirrors the stage words and texture factor sent so far; code that changes those
 * states on the device directly must correct the mirror through MarkStageDisabled,
 * SetTextureFactorCache or ClearState.
 */
#include "K_Rasterizer/D3D7Draw.h"

#include "K_Rasterizer/D3D7RenderState.h"
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/RasterDevice.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "k_standard/K_Color.h"

#include <cstdint>

namespace {

// ResetTextureStages loops over the same 8 stages with its own literal, so the two must change
// together.
constexpr uint32_t kDrawStageCount = 8;
constexpr uint32_t kDrawOperationFields = 0x3FFu;              // word A bits 0-9
constexpr uint32_t kDrawBothOperationsDisabled = 1u | 1u << 5; // colour and alpha operation 1

// The two flags are independent. After ResetTextureStages on a new device, known is 0 and
// opsDisabled is 1: a null record then sends nothing, while a real record sends all of its states.
struct DrawStageCache {
    uint32_t wordA = 0;
    uint32_t wordB = 0;
    int known = 0;       // the two words are what the device holds
    int opsDisabled = 0; // the device holds colour and alpha operation "disable"
};

struct DrawBlock {
    DrawStageCache stages[kDrawStageCount];
    uint32_t textureFactor = 0;
};

DrawBlock g_Draw;

// The width must stay below 32, or the shift that builds the mask is undefined. For word 0x21,
// shift 5 and width 5 give (0x21 >> 5) & 0x1F = 1.
uint32_t DrawBits(uint32_t word, uint32_t shift, uint32_t width) {
    return (word >> shift) & ((1u << width) - 1u);
}

// Strips and fans draw count - 2 triangles; fewer than 3 vertices draw none.
uint32_t DrawStripTriangles(uint32_t count) {
    // Without the test, a count of 0 or 1 would wrap to about four billion triangles. A count of 5
    // gives 3.
    return count >= 2 ? count - 2 : 0;
}

RasterResult DrawFromMemory(RasterPrimitive type, const void* vertices, uint32_t vertexCount,
                            uint32_t fvf, uint32_t triangles) {
    // The flush has to come before the draw, because the device draws with the stage states it
    // holds at that moment.
    D3D7Draw::FlushMaterial();
    RasterResult result = GetRasterDevice()->Draw(type, fvf, vertices, vertexCount);
    D3D7RenderState::AddTriangles(triangles);
    return result;
}

RasterResult DrawIndexedFromMemory(RasterPrimitive type, const void* vertices, uint32_t vertexCount,
                                   uint32_t fvf, const uint16_t* indices, uint32_t indexCount,
                                   uint32_t triangles) {
    D3D7Draw::FlushMaterial();
    RasterResult result =
        GetRasterDevice()->DrawIndexed(type, fvf, vertices, vertexCount, indices, indexCount);
    D3D7RenderState::AddTriangles(triangles);
    return result;
}

RasterResult DrawFromBuffer(RasterPrimitive type, VertexBufferObject* buffer, uint32_t start,
                            uint32_t vertexCount, uint32_t triangles) {
    D3D7Draw::FlushMaterial();
    RasterBufferId id = buffer ? D3D7VertexBuffer::DeviceBuffer(buffer) : 0;
    // A null buffer, or one without a device buffer, keeps this result and skips the device call;
    // the material has been flushed by then all the same.
    RasterResult result = kRasterInvalidArg;
    if (id != 0) result = GetRasterDevice()->DrawBuffer(type, id, start, vertexCount);
    D3D7RenderState::AddTriangles(triangles);
    return result;
}

} // namespace

RasterResult D3D7Draw::DrawLineList(const void* vertices, uint32_t lineCount, uint32_t fvf) {
    // Two vertices per line must fit in 32 bits: 0x80000000 lines would wrap to 0 vertices. The
    // refusal comes before the flush, so nothing is sent.
    if (lineCount > UINT32_MAX / 2) return kRasterInvalidArg;
    return DrawFromMemory(RasterPrimitive::LineList, vertices, 2 * lineCount, fvf, 0);
}

RasterResult D3D7Draw::DrawLineStrip(const void* vertices, uint32_t vertexCount, uint32_t fvf) {
    return DrawFromMemory(RasterPrimitive::LineStrip, vertices, vertexCount, fvf, 0);
}

RasterResult D3D7Draw::DrawPointList(const void* vertices, uint32_t vertexCount, uint32_t fvf) {
    return DrawFromMemory(RasterPrimitive::PointList, vertices, vertexCount, fvf, 0);
}

RasterResult D3D7Draw::DrawTriangleList(const void* vertices, uint32_t triangleCount,
                                        uint32_t fvf) {
    // The largest accepted count is 1431655765; one more would make 3 * triangleCount wrap to 2.
    if (triangleCount > UINT32_MAX / 3) return kRasterInvalidArg;
    return DrawFromMemory(RasterPrimitive::TriangleList, vertices, 3 * triangleCount, fvf,
                          triangleCount);
}

RasterResult D3D7Draw::DrawTriangleStrip(const void* vertices, uint32_t vertexCount, uint32_t fvf) {
    return DrawFromMemory(RasterPrimitive::TriangleStrip, vertices, vertexCount, fvf,
                          DrawStripTriangles(vertexCount));
}

RasterResult D3D7Draw::DrawIndexedTriangleList(const void* vertices, uint32_t vertexCount,
                                               uint32_t fvf, const uint16_t* indices,
                                               uint32_t indexCount) {
    // The counter takes whole triangles only: 7 indices count as 2.
    return DrawIndexedFromMemory(RasterPrimitive::TriangleList, vertices, vertexCount, fvf, indices,
                                 indexCount, indexCount / 3);
}

RasterResult D3D7Draw::DrawIndexedTriangleStrip(const void* vertices, uint32_t vertexCount,
                                                uint32_t fvf, const uint16_t* indices,
                                                uint32_t indexCount) {
    // An indexed strip is counted by its indices, not its vertices: 4 vertices drawn through 6
    // indices count as 4 triangles.
    return DrawIndexedFromMemory(RasterPrimitive::TriangleStrip, vertices, vertexCount, fvf,
                                 indices, indexCount, DrawStripTriangles(indexCount));
}

RasterResult D3D7Draw::DrawIndexedTriangleFan(const void* vertices, uint32_t vertexCount,
                                              uint32_t fvf, const uint16_t* indices,
                                              uint32_t indexCount) {
    return DrawIndexedFromMemory(RasterPrimitive::TriangleFan, vertices, vertexCount, fvf, indices,
                                 indexCount, DrawStripTriangles(indexCount));
}

RasterResult D3D7Draw::DrawIndexedTriangleListVB(VertexBufferObject* buffer, uint32_t startVertex,
                                                 uint32_t vertexCount, const uint16_t* indices,
                                                 uint32_t indexCount) {
    FlushMaterial();
    RasterBufferId id = buffer ? D3D7VertexBuffer::DeviceBuffer(buffer) : 0;
    RasterResult result = kRasterInvalidArg;
    if (id != 0) {
        result = GetRasterDevice()->DrawBufferIndexed(
            RasterPrimitive::TriangleList, id, startVertex, vertexCount, indices, indexCount);
    }
    D3D7RenderState::AddTriangles(indexCount / 3);
    return result;
}

RasterResult D3D7Draw::DrawTriangleStripVB(VertexBufferObject* buffer, uint32_t startVertex,
                                           uint32_t vertexCount) {
    return DrawFromBuffer(RasterPrimitive::TriangleStrip, buffer, startVertex, vertexCount,
                          DrawStripTriangles(vertexCount));
}

RasterResult D3D7Draw::DrawTriangleListVB(VertexBufferObject* buffer, uint32_t startVertex,
                                          uint32_t vertexCount) {
    return DrawFromBuffer(RasterPrimitive::TriangleList, buffer, startVertex, vertexCount,
                          vertexCount / 3);
}

void D3D7Draw::FlushMaterial() {
    K_Material* material = D3D7RenderState::GetCurrentMaterial();
    // With no material applied nothing is sent, and the draw uses whatever states the device
    // already holds.
    if (!material) return;
    if (material->m_StageMask != 0) {
        // All stages are visited, not just the used ones, so that a stage left active by an
        // earlier material is disabled. A mask of 5 applies records 0 and 2 and passes null for
        // the other six.
        for (uint32_t stage = 0; stage < kDrawStageCount; ++stage) {
            int used = (material->m_StageMask >> stage) & 1u;
            ApplyStage(stage, used ? &material->m_Stages[stage] : nullptr);
        }
    } else {
        // Disabling stage 0 is enough: a disabled colour operation ends the fixed-function
        // cascade, so the later stages have no effect and can keep their states.
        ApplyStage(0, nullptr);
    }
    RasterDevice* device = GetRasterDevice();
    device->SetRenderState(RasterState::DiffuseMaterialSource,
                           static_cast<uint32_t>(material->m_DiffuseSource));
    device->SetRenderState(RasterState::AmbientMaterialSource,
                           static_cast<uint32_t>(material->m_AmbientSource));
    device->SetRenderState(RasterState::SpecularMaterialSource,
                           static_cast<uint32_t>(material->m_SpecularSource));
    device->SetRenderState(RasterState::EmissiveMaterialSource,
                           static_cast<uint32_t>(material->m_EmissiveSource));
    // ApplyMaterial sets this flag. The flush only clears it and does its work whatever the flag
    // held.
    material->m_Changed = 0;
}

// Works against the cached words for the stage: a null record sends at most the two disable
// operations, and a real record sends either its whole set of states or none of them. The texture
// is handled apart from that comparison.
void D3D7Draw::ApplyStage(uint32_t stage, const TextureStageRecord* record) {
    if (stage >= kDrawStageCount) return;
    DrawStageCache& cache = g_Draw.stages[stage];
    RasterDevice* device = GetRasterDevice();
    if (!record) {
        if (!cache.opsDisabled) {
            device->SetStageState(stage, RasterStageState::ColorOp, 1);
            device->SetStageState(stage, RasterStageState::AlphaOp, 1);
        }
        // The cached word A must show the disabled operations too. Otherwise the next record equal
        // to the old words would look unchanged and the stage would stay off.
        MarkStageDisabled(stage);
        return;
    }
    uint32_t a = record->wordA;
    uint32_t b = record->wordB;
    // One differing bit in either word resends all eleven states. While known is 0 the comparison
    // is not trusted, since zeroed words could happen to equal a real record.
    if (!cache.known || a != cache.wordA || b != cache.wordB) {
        device->SetStageState(stage, RasterStageState::ColorOp, DrawBits(a, 0, 5));
        device->SetStageState(stage, RasterStageState::AlphaOp, DrawBits(a, 5, 5));
        device->SetStageState(stage, RasterStageState::ColorArg1, DrawBits(a, 10, 6));
        device->SetStageState(stage, RasterStageState::ColorArg2, DrawBits(a, 16, 6));
        device->SetStageState(stage, RasterStageState::AlphaArg1, DrawBits(b, 0, 5));
        device->SetStageState(stage, RasterStageState::AlphaArg2, DrawBits(b, 5, 5));
        device->SetStageState(stage, RasterStageState::MinFilter, DrawBits(a, 22, 2));
        device->SetStageState(stage, RasterStageState::MagFilter, DrawBits(a, 24, 2));
        device->SetStageState(stage, RasterStageState::MipFilter, DrawBits(a, 26, 2));
        device->SetStageState(stage, RasterStageState::Address, DrawBits(a, 28, 3));
        // The low 16 bits carry the coordinate set and the high bits the generation mode, so the
        // two fields are joined here. Set 1 with mode 2 gives 1 + 2 * 0x10000 = 0x20001.
        device->SetStageState(stage, RasterStageState::TexCoordIndex,
                              DrawBits(b, 12, 4) + DrawBits(b, 10, 2) * 0x10000u);
        cache.wordA = a;
        cache.wordB = b;
        cache.known = 1;
        // A record may itself hold operation 1 in both fields (low ten bits 0x21); a later null
        // record then has nothing left to send.
        cache.opsDisabled = (a & kDrawOperationFields) == kDrawBothOperationsDisabled;
    }
    // The texture is not part of the two words, so it is bound even when they are unchanged. With
    // no texture in the record, or none found for it, the stage keeps its earlier binding.
    if (record->texture) {
        if (TextureRecord* texture = K_TextureMgr::GetTexture(record->texture)) {
            D3D7Texture::Bind(texture, stage);
        }
    }
}

RasterResult D3D7Draw::SetTextureFactor(const K_Color* color) {
    if (!color) return kRasterInvalidArg;
    if (color->packed == g_Draw.textureFactor) return kRasterOk;
    g_Draw.textureFactor = color->packed;
    GetRasterDevice()->SetRenderState(RasterState::TextureFactor, color->packed);
    return kRasterOk;
}

// Used to prime the cache after a device is created, so that a first colour other than the primed
// one gets sent.
void D3D7Draw::SetTextureFactorCache(uint32_t packed) {
    g_Draw.textureFactor = packed;
}

void D3D7Draw::MarkStageDisabled(uint32_t stage) {
    if (stage >= kDrawStageCount) return;
    DrawStageCache& cache = g_Draw.stages[stage];
    // Only the ten operation bits change, so 0x00400084 becomes 0x00400021. The other fields stay,
    // as the device still holds them, and known is left as it was.
    cache.wordA = (cache.wordA & ~kDrawOperationFields) | kDrawBothOperationsDisabled;
    cache.opsDisabled = 1;
}

void D3D7Draw::ClearState() {
    // Clearing known and opsDisabled makes the next ApplyStage of each stage send its states,
    // which a newly created device needs.
    g_Draw = DrawBlock{};
}
