/*
 * Declares the dispatch table as a struct of typed function pointers, with one global instance
 * that callers use directly. Each slot has a name, by which it is called, and a position from 0 to
 * 91, by which RasterizerSlotIsSet finds it; both follow from the order of the members. No wrapper
 * stands between a caller and a null slot, so code that may run while the table is empty has to
 * test the slot first, as ScreenQuad does. Filling and emptying replace the whole table by
 * assignment.
 */
#pragma once
// The table of 92 entry points through which all drawing reaches the device. Game code, the
// interface and the effects call its slots; the front end calls the ones that need bookkeeping.
// The table layer fills it (at static initialisation and again in Rasterizer::Init) and
// Rasterizer::Shutdown empties it. Slots 71 and 72 belong to back ends this engine does not
// have and are only ever tested for being set.
#include "K_Rasterizer/RasterTypes.h"

#include <cstddef>
#include <cstdint>

// Declarations are enough here because the slots take these types by pointer; a caller that passes
// a real object includes the definition itself.
class K_Color;
class K_Matrix;
class K_String;
class K_Vector3;
class K_Material;
class K_Light;
struct DisplayModeSettings;
struct PlatformWindow;
struct VertexBufferObject;

using DisplayModeCallback = void (*)(void* userData, const DisplayModeSettings* settings,
                                     const K_String* description);

// The order of the members is a contract: the initialiser in RasterizerFuncTable.cpp lists its
// functions by position, and slot numbers are used as indexes. Inserting a member in the middle
// renumbers those after it, so the struct, the initialiser and kRasterizerSlotCount have to change
// together.
struct RasterizerSlots {
    RasterResult (*BeginScene)();                                                       // 0
    RasterResult (*Clear)(uint32_t flags, const K_Color* color);                        // 1
    RasterResult (*ComputeSphereVisibility)(const float* centres, const float* radii,
                                            uint32_t count, uint32_t* flags);           // 2
    // The unit of the count differs between slots: lines here and triangles in slot 6, but
    // vertices in slots 4, 5 and 7. A quad is a count of 2 in slot 6 (six vertices) and a count of
    // 4 in slot 7.
    RasterResult (*DrawLineList)(const void* vertices, uint32_t lineCount, uint32_t fvf); // 3
    RasterResult (*DrawLineStrip)(const void* vertices, uint32_t vertexCount, uint32_t fvf);
    RasterResult (*DrawPointList)(const void* vertices, uint32_t vertexCount, uint32_t fvf);
    RasterResult (*DrawTriangleList)(const void* vertices, uint32_t triangleCount, uint32_t fvf);
    RasterResult (*DrawTriangleStrip)(const void* vertices, uint32_t vertexCount, uint32_t fvf);
    int (*SetAlphaBlend)(int enable, uint32_t srcFactor, uint32_t dstFactor);           // 8
    int (*SetAlphaBlendEx)(int enable, uint32_t* previousSrc, uint32_t* previousDst,
                           uint32_t srcFactor, uint32_t dstFactor);                     // 9
    int (*SetAlphaTest)(int enable, float reference);                                   // 10
    // ScreenQuad keeps this slot's result and passes it back after drawing to restore the clipping
    // state, so the function behind it must return the previous setting.
    int (*SetClipping)(int enable);
    int (*SetCullMode)(int mode);
    // Slots of the same type, such as this one and SetSpecular, can be exchanged in the
    // initialiser without a compile error; each call would then reach the wrong function.
    int (*SetDither)(int enable);
    int (*SetFillMode)(int mode);
    int (*SetLighting)(int enable, int lightArg);                                       // 15
    int (*SetShadeMode)(int mode);
    int (*SetSpecular)(int enable);
    int (*SetColorVertex)(int enable);
    int (*SetZEnable)(int enable);
    int (*SetZWrite)(int enable);                                                       // 20
    int (*SetNormalizeNormals)(int enable);
    RasterResult (*EndScene)();
    RasterResult (*FlipToGdi)(int redrawFrame);
    int (*GetColorDepth)();
    int (*GetCullMode)();                                                               // 25
    int (*GetFillMode)();
    RasterResult (*GetMaterial)(K_Material* out);
    uint32_t (*GetMaxActiveLights)();
    int (*GetDisplayOption)();
    RasterResult (*GetBackBufferDC)(void** dc);                                         // 30
    void (*GetScreenSize)(uint32_t* width, uint32_t* height);
    int (*GetShadeMode)();
    int (*GetZBias)();
    int (*GetAlphaBlend)();
    int (*GetAlphaTest)();                                                              // 35
    int (*GetClipping)();
    int (*GetDither)();
    int (*IsFullScreen)();
    int (*GetLighting)();
    int (*IsDeviceReady)();                                                             // 40
    int (*GetSpecular)();
    int (*GetColorVertex)();
    int (*GetZWrite)();
    void (*SetWindowPosition)(int x, int y);
    RasterResult (*ResetDevice)(const RasterRect* windowRect);                          // 45
    RasterResult (*ReleaseBackBufferDC)(void* dc);
    void (*RestoreSurfaces)(int flag);
    void (*RestoreVertexBuffers)();
    void (*RestoreTextures)();
    RasterResult (*SetAmbient)(const K_Color* color);                                   // 50
    RasterResult (*SetAmbientScaled)(float scale, const K_Color* color);
    // As a parameter, params[4] is just a pointer, so the compiler does not check the length; the
    // caller must supply four floats.
    int (*GetProjectionParams)(const K_Matrix* matrix, float params[4]);
    int (*BuildProjectionMatrix)(K_Matrix* out, float fov, float aspect, float nearZ,
                                 float farZ);
    RasterResult (*SetProjection)(K_Matrix* out, float fov, float aspect, float nearZ,
                                  float farZ);
    RasterResult (*SetProjectionMatrix)(const K_Matrix* matrix);                        // 55
    RasterResult (*SetProjectionFromMatrix)(const K_Matrix* source, K_Matrix* copy);
    RasterResult (*SetViewLookAt)(K_Matrix* out, const K_Vector3* eye, const K_Vector3* target,
                                  const K_Vector3* up);
    RasterResult (*SetFogColor)(const K_Color* color);
    RasterResult (*SetFog)(int mode, float start, float end, float density);
    RasterResult (*SetLight)(const K_Light* light, int enable);                         // 60
    RasterResult (*ApplyDefaultMaterial)();
    // The material is not const, so the call may modify it. ScreenQuad uses this slot for a
    // non-null material and goes through slots 66 and 61 when it has none.
    RasterResult (*ApplyMaterial)(K_Material* material);
    int (*SetZBias)(int bias);
    RasterResult (*Present)();
    void (*ReleaseDevice)();                                                            // 65
    void (*ResetTextureStages)();
    RasterResult (*ValidateDevice)(uint32_t* passes);
    void (*GetErrorName)(RasterResult code, K_String* out);
    float (*SetGamma)(float gamma);
    RasterResult (*CreateDevice)(const DisplayModeSettings* settings,
                                 PlatformWindow* window);                               // 70
    // This slot and the next are null even after FillRasterizerFuncTable, so a call without a test
    // goes through a null pointer.
    void (*EnumerateModesSecond)(uint32_t flags, DisplayModeCallback callback, void* userData);
    void (*EnumerateModesThird)(uint32_t flags, DisplayModeCallback callback, void* userData);
    RasterResult (*SetDisplayMode)(const DisplayModeSettings* settings,
                                   const RasterRect* windowRect);
    int (*SetZFunc)(int function);
    int (*GetZFunc)();                                                                  // 75
    int (*SetFogEnable)(int enable);
    int (*SetUserFlag)(int value);
    RasterResult (*SetWorldMatrix)(const K_Matrix* matrix);
    // The indices are 16 bits wide, so one call can address vertices 0 to 65535 at most; larger
    // meshes have to be split.
    RasterResult (*DrawIndexedTriangleList)(const void* vertices, uint32_t vertexCount,
                                            uint32_t fvf, const uint16_t* indices,
                                            uint32_t indexCount);
    RasterResult (*DrawIndexedTriangleStrip)(const void* vertices, uint32_t vertexCount,
                                             uint32_t fvf, const uint16_t* indices,
                                             uint32_t indexCount);                      // 80
    RasterResult (*DrawIndexedTriangleFan)(const void* vertices, uint32_t vertexCount,
                                           uint32_t fvf, const uint16_t* indices,
                                           uint32_t indexCount);
    RasterResult (*DrawIndexedTriangleListVB)(VertexBufferObject* buffer, uint32_t startVertex,
                                              uint32_t vertexCount, const uint16_t* indices,
                                              uint32_t indexCount);
    RasterResult (*DrawTriangleStripVB)(VertexBufferObject* buffer, uint32_t startVertex,
                                        uint32_t vertexCount);
    // Counts vertices, unlike slot 6, which counts triangles: two triangles are 6 here and 2
    // there.
    RasterResult (*DrawTriangleListVB)(VertexBufferObject* buffer, uint32_t startVertex,
                                       uint32_t vertexCount);
    void (*GetCaps)(RasterizerCaps* out);                                               // 85
    RasterResult (*SetViewportRect)(const RasterViewport* viewport);
    RasterResult (*GetViewportRect)(RasterViewport* out);
    RasterResult (*SetDepthRange)(float minZ, float maxZ);
    RasterResult (*GetDeviceIdentifier)(uint32_t* vendorId, uint32_t* deviceId,
                                        K_String* description);
    void (*ResetTriangleCount)();                                                       // 90
    uint32_t (*GetTriangleCount)();
};

// The last valid index is one less, 91. RasterizerSlotIsSet uses this value both as its bound and
// as the size of its word array.
constexpr size_t kRasterizerSlotCount = 92;
// Stops the build when a member is added or removed without updating the count, or when function
// pointers are not the size of void*. It cannot notice two members that changed places.
static_assert(sizeof(RasterizerSlots) == kRasterizerSlotCount * sizeof(void*),
              "the table is 92 pointer-sized entries");

// Plain shared state without a lock: a fill or empty must not overlap with calls through the table
// from another thread.
extern RasterizerSlots RasterizerFuncTable;

// Whether slot `index` (0-91) is set; indexes outside the table are not.
int RasterizerSlotIsSet(size_t index);
// The table layer's fill (done at static initialisation and by Rasterizer::Init) and the empty
// state Rasterizer::Shutdown leaves.
void FillRasterizerFuncTable();
// Afterwards RasterizerSlotIsSet returns 0 for each index until the next fill, and a slot called
// without a test is a call through null.
void EmptyRasterizerFuncTable();
