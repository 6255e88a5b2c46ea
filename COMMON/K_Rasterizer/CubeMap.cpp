/*
 * Draws a scene into the faces of a cube texture through a caller's callback, one call per face,
 * and puts the caller's view back afterwards. One request is kept for the whole module: Render
 * replaces it and draws at once if faces and device are ready, else marks it pending. When faces
 * are made again, OnFacesMade draws the kept request or marks it pending, and RenderPending
 * finishes it once the device is ready. The kept record pointer is borrowed, so OnRecordReleased
 * has to drop it when the texture goes.
 */
#include "K_Rasterizer/CubeMap.h"

#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/D3D7Draw.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"

#include <cmath>

namespace CubeMap {
namespace {

struct RenderRequest {
    TextureRecord* m_pRecord = nullptr; // null: none kept
    K_Vector3 m_Position;
    CubeMapDrawCallback m_pfnDraw = nullptr;
    void* m_pUserData = nullptr;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int m_Pending = 0; // faces made again while the device was not ready to draw
};
RenderRequest g_Request;

constexpr uint32_t kFaceClearColor = 0x000000FF;
constexpr float kFaceNear = 1.0f;
constexpr float kFaceFar = 1000.0f;

// Face 0 is the record's own surface and faces 1 to 5 sit in m_CubeFaces[0] to [4], so face 3
// reads m_CubeFaces[2].
RasterSurfaceId FaceSurface(const TextureRecord* pRecord, uint32_t face) {
    return face == 0 ? pRecord->m_Surface : pRecord->m_CubeFaces[face - 1];
}

int HasFaces(const TextureRecord* pRecord) {
    if (!pRecord || !pRecord->m_CubeMap) return 0;
    for (uint32_t face = 0; face < 6; ++face)
        if (!FaceSurface(pRecord, face)) return 0;
    return 1;
}

// Draws with whatever g_Request holds. The callers check HasFaces and IsReady first, because
// nothing in here does.
void RenderInto(TextureRecord* pRecord) {
    RenderRequest& r = g_Request;
    RasterDevice* pDevice = GetRasterDevice();
    RasterViewport savedViewport{};
    Rasterizer::GetViewport(&savedViewport);
    const K_Matrix savedWorld = Rasterizer::GetWorldMatrix();
    float savedCamera[9];
    float savedPerspective[4];
    Rasterizer::GetCameraRecord(savedCamera);
    Rasterizer::GetPerspectiveRecord(savedPerspective);

    // The whole face from its corner: the caller's viewport may sit anywhere on the screen.
    RasterViewport faceViewport = savedViewport;
    faceViewport.x = 0;
    faceViewport.y = 0;
    // A request of 512 x 512 on a 256 x 256 face is cut to 256 x 256, while 128 x 128 covers just
    // that corner of the face.
    faceViewport.width = r.m_Width < pRecord->m_Width ? r.m_Width : pRecord->m_Width;
    faceViewport.height = r.m_Height < pRecord->m_Height ? r.m_Height : pRecord->m_Height;
    const K_Matrix identity;
    K_Matrix matrix;
    for (uint32_t face = 0; face < 6; ++face) {
        // A face that cannot become the target is skipped; drawing on regardless would land in the
        // previous target.
        if (pDevice->SetRenderTarget(FaceSurface(pRecord, face)) != kRasterOk) continue;
        Rasterizer::SetViewport(&faceViewport);
        Rasterizer::SetWorldMatrix(&identity);
        K_Vector3 direction, up;
        GetFaceView(face, &direction, &up);
        const K_Vector3 target = r.m_Position + direction;
        Rasterizer::SetCameraLookAt(&matrix, &r.m_Position, &target, &up);
        // A 90 degree view with aspect 1 covers exactly one side of the cube, so the six pictures
        // meet at their edges without gap or overlap.
        Rasterizer::SetPerspective(&matrix, 3.14159265f / 2.0f, 1.0f, kFaceNear, kFaceFar);
        pDevice->Clear(kRasterClearTarget | kRasterClearDepth | kRasterClearStencil,
                       kFaceClearColor, 1.0f, 0);
        r.m_pfnDraw(r.m_pUserData);
    }
    pDevice->SetRenderTarget(0);

    Rasterizer::SetViewport(&savedViewport);
    Rasterizer::SetWorldMatrix(&savedWorld);
    Rasterizer::SetCameraLookAtRecord(&matrix, savedCamera);
    // A projection never set (all zero) cannot be built again; the device keeps the last one.
    if (std::fabs(savedPerspective[3] - savedPerspective[2]) >= 0.01f &&
        std::fabs(std::sin(savedPerspective[0] / 2.0f)) >= 0.01f && savedPerspective[1] != 0.0f)
        Rasterizer::SetPerspectiveRecord(&matrix, savedPerspective);
}

int HasCubeMaps() {
    RasterizerCaps caps{};
    D3D7Device::GetCaps(&caps);
    return caps.valid && caps.cubeMaps;
}

} // namespace

void GetFaceView(uint32_t face, K_Vector3* pDirection, K_Vector3* pUp) {
    // The cube lookup reads face +x with s along -z and t along -y, and so on; a camera whose
    // right is s and whose up is t draws each face the way it is read.
    static const float kViews[6][6] = {
        {1, 0, 0, 0, -1, 0}, {-1, 0, 0, 0, -1, 0}, {0, 1, 0, 0, 0, 1},
        {0, -1, 0, 0, 0, -1}, {0, 0, 1, 0, -1, 0}, {0, 0, -1, 0, -1, 0},
    };
    const float* v = kViews[face < 6 ? face : 0];
    pDirection->Set(v[0], v[1], v[2]);
    pUp->Set(v[3], v[4], v[5]);
}

int Create(K_TextureHandle* pOut, const K_String& name) {
    if (pOut) *pOut = nullptr;
    // The caps are zero until a first device creation succeeds, so Create also returns 0 before
    // that.
    if (!HasCubeMaps()) return 0;
    const K_TextureHandle handle = K_TextureMgr::Load(name, kTextureCubeMap);
    if (pOut) *pOut = handle;
    return handle != nullptr;
}

int Release(K_TextureHandle handle) {
    return K_TextureMgr::Release(handle);
}

void Render(K_TextureHandle handle, const K_Vector3* pPosition, CubeMapDrawCallback pfnDraw,
            void* pUserData, uint32_t width, uint32_t height) {
    if (!pfnDraw) return;
    TextureRecord* pRecord = K_TextureMgr::GetTexture(handle);
    if (!pRecord || !pRecord->m_CubeMap) return;
    RenderRequest& r = g_Request;
    // The request stays stored after it is drawn, which lets OnFacesMade repeat it on a new
    // device. Rendering a second cube takes its place, so just the latest one is repeated.
    r.m_pRecord = pRecord;
    r.m_Position = pPosition ? *pPosition : K_Vector3();
    r.m_pfnDraw = pfnDraw;
    r.m_pUserData = pUserData;
    r.m_Width = width;
    r.m_Height = height;
    r.m_Pending = 0;
    if (!HasFaces(pRecord) || !D3D7Device::IsReady()) {
        r.m_Pending = 1;
        return;
    }
    RenderInto(pRecord);
}

void DrawFaces(K_TextureHandle handle) {
    TextureRecord* pRecord = K_TextureMgr::GetTexture(handle);
    if (!HasFaces(pRecord)) return;
    struct ScreenVertex {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    // Six squares of 64 pixels side by side from the top left corner: face 0 spans x 0 to 64, face
    // 5 spans 320 to 384.
    for (uint32_t face = 0; face < 6; ++face) {
        const float left = 64.0f * float(face), right = left + 64.0f;
        // A face's rows are stored bottom row first: v runs up the screen.
        const ScreenVertex strip[4] = {
            {left, 64.0f, 0.0001f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
            {left, 0.0f, 0.0001f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
            {right, 64.0f, 0.0001f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
            {right, 0.0f, 0.0001f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f},
        };
        D3D7Texture::BindCubeFace(pRecord, face, 0);
        D3D7Draw::DrawTriangleStrip(strip, 4, RasterFvf::kScreenColorTex1);
    }
}

void OnFacesMade(TextureRecord* pRecord) {
    if (g_Request.m_pRecord != pRecord) return;
    // During a device creation IsReady is still 0, so faces made then take the pending branch and
    // wait for RenderPending.
    if (D3D7Device::IsReady() && HasFaces(pRecord)) {
        g_Request.m_Pending = 0;
        RenderInto(pRecord);
    } else {
        g_Request.m_Pending = 1;
    }
}

void RenderPending() {
    RenderRequest& r = g_Request;
    if (!r.m_Pending || !r.m_pRecord || !HasFaces(r.m_pRecord) || !D3D7Device::IsReady()) return;
    r.m_Pending = 0;
    RenderInto(r.m_pRecord);
}

void OnRecordReleased(const TextureRecord* pRecord) {
    if (g_Request.m_pRecord == pRecord) g_Request = RenderRequest{};
}

void ClearState() {
    g_Request = RenderRequest{};
}

} // namespace CubeMap

CubeMapFuncTable CubeMapTable = {CubeMap::DrawFaces, CubeMap::Create, CubeMap::Release,
                                 CubeMap::Render};
