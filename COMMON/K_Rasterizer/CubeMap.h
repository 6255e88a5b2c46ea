#pragma once
// Environment cube maps: a 256 x 256 cube texture whose six faces are rendered from one position
// by a caller's scene-drawing callback. The texture half (the six face surfaces) is made by
// D3D7Texture::CreateCubeMap; this half renders into them, keeps the last request so that a new
// device gets its faces drawn again, and shows the faces for debugging. Main thread only.
//
// Face i is drawn looking along the world direction the device's cube lookup samples it by:
// +x, -x, +y, -y, +z, -z, with the camera's up chosen so that the lookup of a world direction
// reads what the camera saw along it. A scene therefore samples the cube with world directions.
#include "K_Rasterizer/D3D7Texture.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_String;

using CubeMapDrawCallback = void (*)(void* pUserData);

constexpr uint32_t kCubeMapSide = 256;

// The cube-map entry points, in the order draw the faces, create, release, render.
struct CubeMapFuncTable {
    void (*DrawFaces)(K_TextureHandle handle);
    int (*Create)(K_TextureHandle* pOut, const K_String& name);
    int (*Release)(K_TextureHandle handle);
    void (*Render)(K_TextureHandle handle, const K_Vector3* pPosition,
                   CubeMapDrawCallback pfnDraw, void* pUserData, uint32_t width,
                   uint32_t height);
};
extern CubeMapFuncTable CubeMapTable;

namespace CubeMap {

// 0 (nothing loaded, *pOut null) when the device has no cube maps or the faces cannot be made.
int Create(K_TextureHandle* pOut, const K_String& name);
int Release(K_TextureHandle handle); // the texture manager's result
// Nothing without a callback or a cube texture. width and height are the faces' viewport
// (at most the face side). Camera, projection, world matrix, viewport and render target are
// those of before the call when it returns.
void Render(K_TextureHandle handle, const K_Vector3* pPosition, CubeMapDrawCallback pfnDraw,
            void* pUserData, uint32_t width, uint32_t height);
void DrawFaces(K_TextureHandle handle);

// The world direction and camera up of face i (0-5).
void GetFaceView(uint32_t face, K_Vector3* pDirection, K_Vector3* pUp);

// The texture layer: a cube texture's faces were made (again). The kept request is rendered
// into them once the device is ready for drawing; RenderPending does it after a creation.
void OnFacesMade(TextureRecord* pRecord);
void RenderPending();
// The texture layer: a cube texture is gone; a kept request for it is dropped.
void OnRecordReleased(const TextureRecord* pRecord);
// Tests: no request kept.
void ClearState();

} // namespace CubeMap
