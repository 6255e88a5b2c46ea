/*
 * Holds the one global table of function pointers that the engine draws through, and the constant
 * list of Direct3D 7 layer functions it is filled from. The constant is the master and
 * RasterizerFuncTable is a writable copy, so filling is a plain struct assignment that can be
 * repeated. Emptying assigns a table of null pointers in the same way. RasterizerSlotIsSet looks
 * at the copy by position, so a caller can ask about a slot by number.
 */
#include "K_Rasterizer/RasterizerFuncTable.h"

#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/D3D7Draw.h"
#include "K_Rasterizer/D3D7RenderState.h"

#include <cstdint>
#include <cstring>

namespace {

// The table layer's entry points in slot order. Constant-initialised, so the table below holds
// them before any code runs: queries such as slot 31 work before Rasterizer::Init.
constexpr RasterizerSlots kFilledRasterizerSlots = {
    D3D7Device::BeginScene, // 0
    D3D7Device::Clear,
    D3D7RenderState::ComputeSphereVisibility,
    D3D7Draw::DrawLineList,
    D3D7Draw::DrawLineStrip,
    D3D7Draw::DrawPointList, // 5
    D3D7Draw::DrawTriangleList,
    D3D7Draw::DrawTriangleStrip,
    D3D7RenderState::SetAlphaBlend,
    D3D7RenderState::SetAlphaBlendEx,
    D3D7RenderState::SetAlphaTest, // 10
    D3D7RenderState::SetClipping,
    D3D7RenderState::SetCullMode,
    D3D7RenderState::SetDither,
    D3D7RenderState::SetFillMode,
    D3D7RenderState::SetLighting, // 15
    D3D7RenderState::SetShadeMode,
    D3D7RenderState::SetSpecular,
    D3D7RenderState::SetColorVertex,
    D3D7RenderState::SetZEnable,
    D3D7RenderState::SetZWrite, // 20
    D3D7RenderState::SetNormalizeNormals,
    D3D7Device::EndScene,
    D3D7Device::FlipToGdi,
    D3D7Device::GetColorDepth,
    D3D7RenderState::GetCullMode, // 25
    D3D7RenderState::GetFillMode,
    D3D7RenderState::GetMaterial,
    D3D7Device::GetMaxActiveLights,
    D3D7Device::GetDisplayOption,
    D3D7Device::GetBackBufferDC, // 30
    D3D7Device::GetScreenSize,
    D3D7RenderState::GetShadeMode,
    D3D7RenderState::GetZBias,
    D3D7RenderState::GetAlphaBlend,
    D3D7RenderState::GetAlphaTest, // 35
    D3D7RenderState::GetClipping,
    D3D7RenderState::GetDither,
    D3D7Device::IsFullScreen,
    D3D7RenderState::GetLighting,
    D3D7Device::IsDeviceReady, // 40
    D3D7RenderState::GetSpecular,
    D3D7RenderState::GetColorVertex,
    D3D7RenderState::GetZWrite,
    D3D7Device::SetWindowPosition,
    D3D7Device::ResetDevice, // 45
    D3D7Device::ReleaseBackBufferDC,
    D3D7Device::RestoreSurfaces,
    D3D7Device::RestoreVertexBuffers,
    D3D7Device::RestoreTextures,
    D3D7RenderState::SetAmbient, // 50
    D3D7RenderState::SetAmbientScaled,
    D3D7RenderState::GetProjectionParams,
    D3D7RenderState::BuildProjectionMatrix,
    D3D7RenderState::SetProjection,
    D3D7RenderState::SetProjectionMatrix, // 55
    D3D7RenderState::SetProjectionFromMatrix,
    D3D7RenderState::SetViewLookAt,
    D3D7RenderState::SetFogColor,
    D3D7RenderState::SetFog,
    D3D7RenderState::SetLight, // 60
    D3D7RenderState::ApplyDefaultMaterial,
    D3D7RenderState::ApplyMaterial,
    D3D7RenderState::SetZBias,
    D3D7Device::Present,
    D3D7Device::ReleaseDevice, // 65
    D3D7RenderState::ResetTextureStages,
    D3D7RenderState::ValidateDevice,
    D3D7Device::GetErrorName,
    D3D7Device::SetGamma,
    D3D7Device::CreateDevice, // 70
    nullptr,                  // 71: a back end this engine does not have
    nullptr,                  // 72: the same
    D3D7Device::SetDisplayMode,
    D3D7RenderState::SetZFunc,
    D3D7RenderState::GetZFunc, // 75
    D3D7RenderState::SetFogEnable,
    D3D7RenderState::SetUserFlag,
    D3D7RenderState::SetWorldMatrix,
    D3D7Draw::DrawIndexedTriangleList,
    D3D7Draw::DrawIndexedTriangleStrip, // 80
    D3D7Draw::DrawIndexedTriangleFan,
    D3D7Draw::DrawIndexedTriangleListVB,
    D3D7Draw::DrawTriangleStripVB,
    D3D7Draw::DrawTriangleListVB,
    D3D7Device::GetCaps, // 85
    D3D7RenderState::SetViewportRect,
    D3D7RenderState::GetViewportRect,
    D3D7RenderState::SetDepthRange,
    D3D7Device::GetDeviceIdentifier,
    D3D7RenderState::ResetTriangleCount, // 90
    D3D7RenderState::GetTriangleCount,
};

} // namespace

// Writable, unlike its source: an entry changed here stays changed until the next fill or empty.
RasterizerSlots RasterizerFuncTable = kFilledRasterizerSlots;

// Reads the live table, so the answer follows each fill and empty. After a fill, index 70 gives 1,
// while 71 and 72 give 0 because their entries are null.
int RasterizerSlotIsSet(size_t index) {
    // This test must come before the array read: index 92 would read past the end of words. A
    // negative argument converts to a huge size_t and is refused here too.
    if (index >= kRasterizerSlotCount) return 0;
    // The table is 92 pointer-sized function pointers in a row (checked in the header); its
    // bytes are read as words, where an empty slot is 0 on every platform the engine runs on.
    uintptr_t words[kRasterizerSlotCount];
    static_assert(sizeof(words) == sizeof(RasterizerSlots), "one word per slot");
    // Copying the bytes avoids reading function pointers through a uintptr_t pointer, which the
    // aliasing rules do not allow.
    std::memcpy(words, &RasterizerFuncTable, sizeof(words));
    return words[index] != 0;
}

// Overwrites all 92 entries whatever they held, so it also works on a table that is already
// filled.
void FillRasterizerFuncTable() {
    RasterizerFuncTable = kFilledRasterizerSlots;
}

void EmptyRasterizerFuncTable() {
    // The empty braces value-initialise the struct, which makes each pointer null; a slot added
    // later is cleared without a change here.
    RasterizerFuncTable = RasterizerSlots{};
}
