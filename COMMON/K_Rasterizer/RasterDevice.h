#pragma once
// The thin device interface under the rasterizer's table layer. The table layer (render-state
// caches, matrix algorithms, material flush, texture and vertex-buffer records) calls a device
// only for real changes; a back end (OpenGL, null) turns those calls into its own API. State
// identifiers and values are the fixed-function device's numbers the engine was written against,
// so a back end reproduces that device's behaviour from them.
#include "K_Rasterizer/RasterTypes.h"

#include <cstdint>
#include <vector>

struct PlatformWindow;

// Render states (the device's numbering).
enum class RasterState : uint32_t {
    ZEnable = 7,
    FillMode = 8,  // 1 point, 2 wireframe, 3 solid
    ShadeMode = 9, // 1 flat, 2 Gouraud
    ZWriteEnable = 14,
    AlphaTestEnable = 15,
    SrcBlend = 19,  // blend factors: 1 zero, 2 one, 3 src colour, 4 inv src colour, 5 src alpha,
    DestBlend = 20, // 6 inv src alpha, 7 dest alpha, 8 inv dest alpha, 9 dest colour,
                    // 10 inv dest colour, 11 src alpha saturate
    CullMode = 22,  // 1 none, 2 clockwise, 3 counter-clockwise (in screen space, y down)
    ZFunc = 23,     // 1 never, 2 less, 3 equal, 4 less-equal, 5 greater, 6 not-equal,
                    // 7 greater-equal, 8 always
    AlphaRef = 24,  // 0..255
    AlphaFunc = 25, // as ZFunc
    DitherEnable = 26,
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    FogColor = 34,     // packed ARGB
    FogTableMode = 35, // 0 none, 1 exp, 2 exp2, 3 linear
    FogStart = 36,     // float bits
    FogEnd = 37,       // float bits
    FogDensity = 38,   // float bits
    ZBias = 47,        // 0..16
    TextureFactor = 60, // packed ARGB
    Clipping = 136,
    Lighting = 137,
    Extents = 138,
    Ambient = 139,       // packed ARGB
    FogVertexMode = 140, // 0 none, 1 exp, 2 exp2, 3 linear
    ColorVertex = 141,
    LocalViewer = 142,
    NormalizeNormals = 143,
    DiffuseMaterialSource = 145, // 0 material, 1 vertex colour 1 (diffuse), 2 colour 2 (specular)
    SpecularMaterialSource = 146,
    AmbientMaterialSource = 147,
    EmissiveMaterialSource = 148,
};

// Texture-stage states (the device's numbering).
enum class RasterStageState : uint32_t {
    ColorOp = 1, // 1 disable, 2 select arg 1, 3 select arg 2, 4 modulate, 5 modulate 2x,
                 // 6 modulate 4x, 7 add, 8 add signed, 9 add signed 2x, 10 subtract,
                 // 11 add smooth, 12 blend diffuse alpha, 13 blend texture alpha,
                 // 14 blend factor alpha, 15 blend texture alpha premultiplied,
                 // 16 blend current alpha, 17 premodulate, 18 modulate alpha add colour,
                 // 19 modulate colour add alpha, 20 modulate inv alpha add colour,
                 // 21 modulate inv colour add alpha, 22/23 bump mapping, 24 dot product 3
    ColorArg1 = 2, // 0 diffuse, 1 current, 2 texture, 3 texture factor, 4 specular;
    ColorArg2 = 3, // | 0x10 complement, | 0x20 alpha replicate
    AlphaOp = 4,
    AlphaArg1 = 5,
    AlphaArg2 = 6,
    TexCoordIndex = 11, // set index + generation mode x 0x10000
    Address = 12,       // 1 wrap, 2 mirror, 3 clamp, 4 border
    AddressU = 13,
    AddressV = 14,
    BorderColor = 15,
    MagFilter = 16, // 1 point, 2 linear (3-5 taken as linear)
    MinFilter = 17, // 1 point, 2 linear (3 taken as linear)
    MipFilter = 18, // 1 none, 2 point, 3 linear
};

struct RasterColorValue {
    float r, g, b, a;
};

// The lighting material as the device takes it.
struct RasterMaterial {
    RasterColorValue diffuse;
    RasterColorValue ambient;
    RasterColorValue specular;
    RasterColorValue emissive;
    float power;
};

// One device light, already in the device's (z-mirrored) space.
struct RasterLight {
    uint32_t type; // 1 point, 2 spot, 3 directional
    RasterColorValue diffuse;
    RasterColorValue specular;
    RasterColorValue ambient;
    float position[3];
    float direction[3];
    float range;
    float falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta, phi; // spot inner and outer cone angles, radians
};

enum class RasterTransform : uint32_t { World = 1, View = 2, Projection = 3 };

// A pixel format a device can give textures: bit count and channel masks, or a FourCC
// ("DXT1".."DXT5" as little-endian words) for compressed formats (masks 0).
struct RasterPixelFormat {
    uint32_t bitCount;
    uint32_t redMask, greenMask, blueMask, alphaMask;
    uint32_t fourCC;
};

// A display mode a device can render.
struct RasterDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
};

// What a back end reports of itself at enumeration: one display driver with its devices.
struct RasterDeviceDesc {
    char name[40];            // at most 39 characters
    int hardwareRasterization;
    int hardwareTransform;
    int canRenderWindowed;
    uint32_t renderDepths;    // bit 0: 16-bit targets, bit 1: 24-bit, bit 2: 32-bit
    uint32_t maxActiveLights;
    RasterizerCaps caps;      // valid word ignored
    int needsNoDepthBuffer;   // the device removes hidden surfaces without a depth buffer
};

struct RasterDriverDesc {
    char description[40];
    int primary;              // the primary display driver
    int gammaSupport;         // SetGammaRamp works (a back end may emulate the ramp as a final
                              // colour scale when the display cannot take one)
    std::vector<RasterDisplayMode> modes; // in the order the display reports them
    std::vector<RasterDeviceDesc> devices;
};

struct RasterDeviceCreateParams {
    uint32_t driverIndex;
    uint32_t deviceIndex;
    PlatformWindow* window; // null: render offscreen
    int fullScreen;
    uint32_t width, height;  // surface size
    uint32_t colorDepth;     // 16 or 32
    uint32_t depthBits;      // 0: no depth buffer
    uint32_t stencilBits;
};

using RasterSurfaceId = uint32_t; // 0 = none
using RasterBufferId = uint32_t;  // 0 = none

class RasterDevice {
public:
    virtual ~RasterDevice() = default;

    // Enumeration (no device needed). Depth formats are asked before Create (the table layer
    // picks one and passes its bits in the create parameters); texture formats after it.
    virtual RasterResult EnumerateDrivers(std::vector<RasterDriverDesc>& out) = 0;
    virtual uint32_t GetDesktopDepth() = 0; // colour depth of the desktop, for windowed play
    virtual void GetDesktopSize(uint32_t& width, uint32_t& height) = 0;

    virtual RasterResult Create(const RasterDeviceCreateParams& params) = 0;
    virtual void Release() = 0; // surfaces, buffers and textures of the device are gone
    virtual int IsCreated() = 0;
    virtual void GetTextureFormats(std::vector<RasterPixelFormat>& out) = 0;
    virtual void GetDepthFormats(std::vector<RasterPixelFormat>& out) = 0; // bitCount = depth bits, alphaMask = stencil bits
    virtual void GetIdentifier(uint32_t& vendorId, uint32_t& deviceId, char description[512]) = 0;

    virtual RasterResult BeginScene() = 0;
    virtual RasterResult EndScene() = 0;
    // Shows the back buffer; `destination` is the window's client rectangle in screen pixels
    // (windowed) or null (full screen).
    virtual RasterResult Present(const RasterRect* destination) = 0;
    virtual int IsSurfaceLost() = 0;
    virtual RasterResult RestoreSurfaces() = 0;
    // The whole back buffer: colour (packed ARGB), depth and stencil as the flags say.
    virtual RasterResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;

    virtual void SetRenderState(RasterState state, uint32_t value) = 0;
    virtual void SetStageState(uint32_t stage, RasterStageState state, uint32_t value) = 0;
    virtual void SetTexture(uint32_t stage, RasterSurfaceId surface) = 0; // 0 unbinds
    virtual void SetMaterial(const RasterMaterial& material) = 0;
    virtual void GetMaterial(RasterMaterial& material) = 0;
    virtual void SetLight(uint32_t index, const RasterLight& light) = 0;
    virtual void EnableLight(uint32_t index, int on) = 0;
    virtual void SetTransform(RasterTransform which, const float matrix[16]) = 0; // row vectors
    virtual void SetViewport(const RasterViewport& viewport) = 0;
    virtual void GetViewport(RasterViewport& viewport) = 0;
    virtual RasterResult SetGammaRamp(const uint16_t ramp[3][256]) = 0;
    virtual int32_t GetZBias() = 0;
    virtual RasterResult ValidateDevice(uint32_t& passes) = 0;

    // Draws from memory: `vertexCount` vertices of the format; indices are 16-bit.
    virtual RasterResult Draw(RasterPrimitive type, uint32_t fvf, const void* vertices,
                              uint32_t vertexCount) = 0;
    virtual RasterResult DrawIndexed(RasterPrimitive type, uint32_t fvf, const void* vertices,
                                     uint32_t vertexCount, const uint16_t* indices,
                                     uint32_t indexCount) = 0;
    virtual RasterResult DrawBuffer(RasterPrimitive type, RasterBufferId buffer, uint32_t start,
                                    uint32_t vertexCount) = 0;
    virtual RasterResult DrawBufferIndexed(RasterPrimitive type, RasterBufferId buffer,
                                           uint32_t start, uint32_t vertexCount,
                                           const uint16_t* indices, uint32_t indexCount) = 0;

    // Vertex buffers. `writeOnly` and `systemMemory` are hints.
    virtual RasterBufferId CreateVertexBuffer(uint32_t fvf, uint32_t vertexCount, int writeOnly,
                                              int systemMemory) = 0;
    virtual RasterResult LockVertexBuffer(RasterBufferId buffer, uint32_t flags, void** data,
                                          uint32_t* size) = 0;
    virtual RasterResult UnlockVertexBuffer(RasterBufferId buffer) = 0;
    virtual RasterResult OptimizeVertexBuffer(RasterBufferId buffer) = 0;
    virtual void ReleaseVertexBuffer(RasterBufferId buffer) = 0;

    // Textures: a surface of one of the formats GetTextureFormats offered. Pixel data is in that
    // format (rows `pitch` bytes apart); compressed surfaces take the file's blocks as they are.
    virtual RasterSurfaceId CreateTexture(uint32_t width, uint32_t height,
                                          const RasterPixelFormat& format, int dynamic) = 0;
    virtual RasterResult LockTexture(RasterSurfaceId surface, void** data, uint32_t* pitch) = 0;
    virtual RasterResult UnlockTexture(RasterSurfaceId surface) = 0;
    virtual void ReleaseTexture(RasterSurfaceId surface) = 0;
    // Cube textures: six square faces of one uncompressed format made together, in the order
    // +x, -x, +y, -y, +z, -z of the direction a cube lookup samples. Each face is a surface of
    // its own that binds and locks like a texture and can be a render target. A face's rows run
    // as the lookup's t does, so a picture rendered into a face is stored bottom row first.
    // Fails, with every id 0, when a face cannot be made.
    virtual RasterResult CreateCubeTexture(uint32_t size, const RasterPixelFormat& format,
                                           RasterSurfaceId faces[6]) = 0;
    // Clears, draws, viewports and back-buffer reads go to the cube face (with a depth buffer
    // of the face's size when the back buffer has one), or to the back buffer again for 0. A surface that is no cube
    // face is refused and the target stays.
    virtual RasterResult SetRenderTarget(RasterSurfaceId surface) = 0;
    // Pixels of the rectangle of the render target as packed ARGB words, top row first.
    virtual RasterResult ReadBackBuffer(const RasterRect& rect, uint32_t* argb) = 0;
    virtual uint32_t GetBackBufferDepth() = 0;
};
