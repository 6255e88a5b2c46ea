#pragma once
// Plain types shared by the rasterizer's function table, its front end and its back ends:
// result codes, rectangles, the viewport record, the capability words and the flexible vertex
// format bits. Values are those of the device interface the engine was written against, so that
// numbers stored in files (.mat stage words, vertex formats) mean what they always meant.
#include <cstdint>

using RasterResult = int32_t;

constexpr RasterResult kRasterOk = 0;
constexpr RasterResult kRasterFail = static_cast<RasterResult>(0x80004005u);        // E_FAIL
constexpr RasterResult kRasterInvalidArg = static_cast<RasterResult>(0x80070057u);  // E_INVALIDARG
constexpr RasterResult kRasterGenericFail = static_cast<RasterResult>(0x80000000u); // load failures
constexpr RasterResult kRasterSurfaceLost = static_cast<RasterResult>(0x887601C2u);
constexpr RasterResult kRasterWasStillDrawing = static_cast<RasterResult>(0x8876021Cu);
// The rasterizer's own codes (device enumeration and choice).
constexpr RasterResult kRasterNoDriver = static_cast<RasterResult>(0x81000001u);
constexpr RasterResult kRasterNoDevice = static_cast<RasterResult>(0x81000002u);
constexpr RasterResult kRasterNoMode = static_cast<RasterResult>(0x81000003u);

// A window rectangle (left, top inclusive; right, bottom exclusive), in pixels.
struct RasterRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The viewport record of the table's viewport slots: six 32-bit fields in this order.
struct RasterViewport {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    float minZ;
    float maxZ;
};

// Rebuilt at every device creation from the chosen device.
struct RasterizerCaps {
    uint32_t valid;          // 1 once a device was created
    uint32_t zBiasTriangles; // non-zero: depth bias works on triangles
    uint32_t zBiasLines;
    uint32_t cubeMaps;
};

// Flexible vertex format bits. The table passes formats through; only the back ends read them.
namespace RasterFvf {
constexpr uint32_t kPositionMask = 0x00E;
constexpr uint32_t kXyz = 0x002;
constexpr uint32_t kXyzRhw = 0x004; // pre-transformed: render-target pixels, z 0..1, 1/w
constexpr uint32_t kXyzB1 = 0x006;
constexpr uint32_t kXyzB2 = 0x008;
constexpr uint32_t kXyzB3 = 0x00A;
constexpr uint32_t kXyzB4 = 0x00C;
constexpr uint32_t kXyzB5 = 0x00E;
constexpr uint32_t kNormal = 0x010;
constexpr uint32_t kPointSize = 0x020;
constexpr uint32_t kDiffuse = 0x040;  // packed ARGB
constexpr uint32_t kSpecular = 0x080; // packed ARGB; its alpha is the vertex fog factor
constexpr uint32_t kTexCountMask = 0xF00;
constexpr uint32_t kTexCountShift = 8;
// Bits 16 + 2i give the size of coordinate set i: 0 two floats, 1 three, 2 four, 3 one.
constexpr uint32_t kTexCoordSizeShift = 16;
constexpr uint32_t kScreenColorTex1 = 324; // kXyzRhw | kDiffuse | one set
constexpr uint32_t kNormalTex1 = 274;      // kXyz | kNormal | one set
} // namespace RasterFvf

// Primitive types of the draw calls.
enum class RasterPrimitive : uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

// Clear flags.
constexpr uint32_t kRasterClearTarget = 1;
constexpr uint32_t kRasterClearDepth = 2;
constexpr uint32_t kRasterClearStencil = 4;
