#pragma once
// The built-in back end of headless runs and tests: it draws nothing, but enumerates one display
// driver with one device, lets every creation succeed, keeps buffer and texture memory so that
// locks work, and records every call it receives. Tests read the record and turn the knobs
// (public members) to change what it enumerates and answers. GetRasterDevice returns the one
// instance unless a back end was installed.
#include "K_Rasterizer/RasterDevice.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

enum class NullCall : uint32_t {
    Create,
    Release,
    BeginScene,
    EndScene,
    Present,
    RestoreSurfaces,
    Clear,
    SetRenderState,
    SetStageState,
    SetTexture,
    SetMaterial,
    SetLight,
    EnableLight,
    SetTransform,
    SetViewport,
    SetGammaRamp,
    ValidateDevice,
    Draw,
    DrawIndexed,
    DrawBuffer,
    DrawBufferIndexed,
    CreateVertexBuffer,
    ReleaseVertexBuffer,
    CreateTexture,
    ReleaseTexture,
    CreateCubeTexture,
    SetRenderTarget,
};

// One call as it reached the device. Which fields mean something depends on the kind:
//   SetRenderState: a state, b value.   SetStageState: a stage, b state, c value.
//   SetTexture: a stage, b surface.      EnableLight: a index, b on.   SetLight: a index, light.
//   SetTransform: a which, matrix.       SetViewport: viewport.        SetMaterial: material.
//   Clear: a flags, b colour, c stencil, z.   Present: rect (hasRect 0 for none).
//   Draw*: a primitive, b fvf or buffer, c vertex count, d index count, e start vertex; Draw and
//   DrawIndexed keep a copy of the vertices (vertexBytes, by the format's size) and indices
//   while the keepDrawData knob is set.
//   Create: createParams.   CreateVertexBuffer / CreateTexture / Release*: a id.
//   CreateCubeTexture: a first face's id (the six are made by CreateTexture, in order), b size.
//   SetRenderTarget: a surface (0 the back buffer), b the result.
//   SetGammaRamp: gammaRamp (red channel; the three are kept by the device).
struct NullDeviceCall {
    NullCall kind;
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
    float z = 0.0f;
    float matrix[16] = {};
    RasterLight light{};
    RasterMaterial material{};
    RasterViewport viewport{};
    RasterRect rect{};
    int hasRect = 0;
    RasterDeviceCreateParams createParams{};
    std::vector<uint8_t> vertexBytes;
    std::vector<uint16_t> indices;
};

class NullRasterDevice : public RasterDevice {
public:
    NullRasterDevice(); // knobs at their defaults (RestoreDefaults)

    // Knobs back to the defaults, log and counters cleared, device released.
    void RestoreDefaults();
    void ClearLog();
    // Calls of a kind in the log; with a state, SetRenderState calls of that state only.
    uint32_t Count(NullCall kind) const;
    uint32_t CountRenderState(RasterState state) const;
    uint32_t CountStageState(uint32_t stage, RasterStageState state) const;
    // The last value the device received for a state (the device's own view), -1 when none.
    int64_t RenderState(RasterState state) const;
    int64_t StageState(uint32_t stage, RasterStageState state) const;

    // --- knobs ---
    std::vector<RasterDriverDesc> drivers; // what EnumerateDrivers reports
    RasterResult enumerateResult = kRasterOk;
    uint32_t desktopDepth = 32;
    uint32_t desktopWidth = 1920, desktopHeight = 1080;
    std::vector<RasterPixelFormat> textureFormats;
    std::vector<RasterPixelFormat> depthFormats;
    RasterResult createResult = kRasterOk;
    RasterResult presentResult = kRasterOk; // e.g. kRasterSurfaceLost
    int surfaceLost = 0;                    // IsSurfaceLost; RestoreSurfaces clears it
    RasterResult gammaResult = kRasterOk;
    uint32_t vendorId = 0x1AF4, deviceId = 0x0001;
    uint32_t validatePasses = 1;

    // Calls kept in the log at most; at the limit the log starts over, so a long headless run
    // does not grow without bound (tests clear it long before).
    size_t logLimit = 1u << 16;
    // Draws from memory copy their vertices and indices into the log only when set (a headless
    // game draws far too much to keep).
    int keepDrawData = 0;

    // --- the device's view ---
    std::vector<NullDeviceCall> log;
    // Every vertex-buffer lock with its flags (no-overwrite or discard), cleared with the log.
    struct Lock {
        RasterBufferId buffer;
        uint32_t flags;
    };
    std::vector<Lock> locks;
    int created = 0;
    RasterDeviceCreateParams params{};
    uint16_t gammaRamp[3][256] = {};
    RasterMaterial material{};
    RasterViewport viewport{};
    RasterSurfaceId boundTextures[8] = {};
    float transforms[3][16] = {};
    std::vector<uint32_t> backBuffer; // packed ARGB, what Clear wrote
    RasterSurfaceId renderTarget = 0;  // a cube face, or 0 for the back buffer

    RasterResult EnumerateDrivers(std::vector<RasterDriverDesc>& out) override;
    uint32_t GetDesktopDepth() override;
    void GetDesktopSize(uint32_t& width, uint32_t& height) override;
    RasterResult Create(const RasterDeviceCreateParams& createParams) override;
    void Release() override;
    int IsCreated() override;
    void GetTextureFormats(std::vector<RasterPixelFormat>& out) override;
    void GetDepthFormats(std::vector<RasterPixelFormat>& out) override;
    void GetIdentifier(uint32_t& vendor, uint32_t& device, char description[512]) override;
    RasterResult BeginScene() override;
    RasterResult EndScene() override;
    RasterResult Present(const RasterRect* destination) override;
    int IsSurfaceLost() override;
    RasterResult RestoreSurfaces() override;
    RasterResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
    void SetRenderState(RasterState state, uint32_t value) override;
    void SetStageState(uint32_t stage, RasterStageState state, uint32_t value) override;
    void SetTexture(uint32_t stage, RasterSurfaceId surface) override;
    void SetMaterial(const RasterMaterial& value) override;
    void GetMaterial(RasterMaterial& out) override;
    void SetLight(uint32_t index, const RasterLight& light) override;
    void EnableLight(uint32_t index, int on) override;
    void SetTransform(RasterTransform which, const float matrix[16]) override;
    void SetViewport(const RasterViewport& value) override;
    void GetViewport(RasterViewport& out) override;
    RasterResult SetGammaRamp(const uint16_t ramp[3][256]) override;
    int32_t GetZBias() override;
    RasterResult ValidateDevice(uint32_t& passes) override;
    RasterResult Draw(RasterPrimitive type, uint32_t fvf, const void* vertices,
                      uint32_t vertexCount) override;
    RasterResult DrawIndexed(RasterPrimitive type, uint32_t fvf, const void* vertices,
                             uint32_t vertexCount, const uint16_t* indices,
                             uint32_t indexCount) override;
    RasterResult DrawBuffer(RasterPrimitive type, RasterBufferId buffer, uint32_t start,
                            uint32_t vertexCount) override;
    RasterResult DrawBufferIndexed(RasterPrimitive type, RasterBufferId buffer, uint32_t start,
                                   uint32_t vertexCount, const uint16_t* indices,
                                   uint32_t indexCount) override;
    RasterBufferId CreateVertexBuffer(uint32_t fvf, uint32_t vertexCount, int writeOnly,
                                      int systemMemory) override;
    RasterResult LockVertexBuffer(RasterBufferId buffer, uint32_t flags, void** data,
                                  uint32_t* size) override;
    RasterResult UnlockVertexBuffer(RasterBufferId buffer) override;
    RasterResult OptimizeVertexBuffer(RasterBufferId buffer) override;
    void ReleaseVertexBuffer(RasterBufferId buffer) override;
    RasterSurfaceId CreateTexture(uint32_t width, uint32_t height, const RasterPixelFormat& format,
                                  int dynamic) override;
    RasterResult LockTexture(RasterSurfaceId surface, void** data, uint32_t* pitch) override;
    RasterResult UnlockTexture(RasterSurfaceId surface) override;
    void ReleaseTexture(RasterSurfaceId surface) override;
    RasterResult CreateCubeTexture(uint32_t size, const RasterPixelFormat& format,
                                   RasterSurfaceId faces[6]) override;
    RasterResult SetRenderTarget(RasterSurfaceId surface) override;
    RasterResult ReadBackBuffer(const RasterRect& rect, uint32_t* argb) override;
    uint32_t GetBackBufferDepth() override;

    struct Buffer {
        uint32_t fvf;
        uint32_t vertexCount;
        uint32_t stride;
        int writeOnly;
        int systemMemory;
        int locked;
        std::vector<uint8_t> bytes;
    };
    struct Texture {
        uint32_t width, height;
        RasterPixelFormat format;
        int dynamic;
        int locked;
        uint32_t pitch;
        std::vector<uint8_t> bytes;
        int cubeFace = -1; // 0-5 for a face of a cube texture
    };
    std::map<RasterBufferId, Buffer> buffers;
    std::map<RasterSurfaceId, Texture> textures;

private:
    NullDeviceCall& Record(NullCall kind);
    void KeepVertices(NullDeviceCall& call, uint32_t fvf, const void* vertices, uint32_t vertexCount);
    void ReleaseResources();

    std::map<uint32_t, uint32_t> m_RenderStates;
    std::map<uint32_t, uint32_t> m_StageStates; // stage x 256 + state
    uint32_t m_NextId = 1;
};

// The size in bytes of one vertex of a flexible vertex format (0 for an unknown position type).
uint32_t NullVertexSize(uint32_t fvf);
