#pragma once
// The render-state half of the table layer: the cached setters and getters behind the table's
// slots, fog, ambient, the transforms with their z mirror, the projection and look-at
// algorithms, the viewport, materials and lights as the device takes them, and the triangle
// counter. Every setter sends to the device only a real change and returns the previous cached
// value; getters answer from the caches, never from the device.
#include "K_Rasterizer/RasterTypes.h"

#include <cstdint>

class K_Color;
class K_Light;
class K_Material;
class K_Matrix;
class K_Vector3;

namespace D3D7RenderState {
int SetAlphaBlend(int enable, uint32_t srcFactor, uint32_t dstFactor); // 8
int SetAlphaBlendEx(int enable, uint32_t* previousSrc, uint32_t* previousDst, uint32_t srcFactor,
                    uint32_t dstFactor);       // 9
int SetAlphaTest(int enable, float reference); // 10
int SetClipping(int enable);                   // 11
int SetCullMode(int mode);                     // 12
int SetDither(int enable);                     // 13
int SetFillMode(int mode);                     // 14
int SetLighting(int enable, int lightArg);     // 15
int SetShadeMode(int mode);                    // 16
int SetSpecular(int enable);                   // 17
int SetColorVertex(int enable);                // 18
int SetZEnable(int enable);                    // 19
int SetZWrite(int enable);                     // 20
int SetNormalizeNormals(int enable);           // 21
int GetCullMode();
int GetFillMode();
RasterResult GetMaterial(K_Material* out); // 27
int GetShadeMode();
int GetZBias(); // 33
int GetAlphaBlend();
int GetAlphaTest();
int GetClipping();
int GetDither();
int GetLighting();
int GetSpecular();
int GetColorVertex();
int GetZWrite();
RasterResult SetAmbient(const K_Color* color);                    // 50
RasterResult SetAmbientScaled(float scale, const K_Color* color); // 51
int GetProjectionParams(const K_Matrix* matrix, float params[4]); // 52
int BuildProjectionMatrix(K_Matrix* out, float fov, float aspect, float nearZ, float farZ);
RasterResult SetProjection(K_Matrix* out, float fov, float aspect, float nearZ, float farZ);
RasterResult SetProjectionMatrix(const K_Matrix* matrix);                     // 55
RasterResult SetProjectionFromMatrix(const K_Matrix* source, K_Matrix* copy); // 56
RasterResult SetViewLookAt(K_Matrix* out, const K_Vector3* eye, const K_Vector3* target,
                           const K_Vector3* up);                      // 57
RasterResult SetFogColor(const K_Color* color);                       // 58
RasterResult SetFog(int mode, float start, float end, float density); // 59
RasterResult SetLight(const K_Light* light, int enable);              // 60
RasterResult ApplyDefaultMaterial();                                  // 61
RasterResult ApplyMaterial(K_Material* material);                     // 62
int SetZBias(int bias);                                               // 63
void ResetTextureStages();                                            // 66
RasterResult ValidateDevice(uint32_t* passes);                        // 67
int SetZFunc(int function);                                           // 74
int GetZFunc();                                                       // 75
int SetFogEnable(int enable);                                         // 76
int SetUserFlag(int value);                                           // 77
RasterResult SetWorldMatrix(const K_Matrix* matrix);                  // 78
RasterResult SetViewportRect(const RasterViewport* viewport);         // 86
RasterResult GetViewportRect(RasterViewport* out);                    // 87
RasterResult SetDepthRange(float minZ, float maxZ);                   // 88
void ResetTriangleCount();                                            // 90
uint32_t GetTriangleCount();                                          // 91
RasterResult ComputeSphereVisibility(const float* centres, const float* radii, uint32_t count,
                                     uint32_t* flags); // 2

K_Material* GetCurrentMaterial();
void SetCurrentViewport(const RasterViewport& viewport); // device creation's full viewport
void AddTriangles(uint32_t count);

// Tests: the caches back to their values at program start (D3D7Device::DefaultRenderState,
// defined with them, overwrites them all after a creation).
void ClearState();
} // namespace D3D7RenderState
