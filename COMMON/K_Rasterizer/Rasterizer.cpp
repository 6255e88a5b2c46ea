/*
 * Starts and stops the rasterizer and holds the camera, projection, viewport and culling state
 * behind the device. Setters record their values in one shared FrontEndState and pass them on
 * through RasterizerFuncTable, whose slots are checked for null before they are called.
 * SetPerspective supplies the near-plane half sizes and SetCameraLookAt the view and eye;
 * UpdateViewVolume joins the two into the volume the visibility tests use, so the perspective
 * should be set before the camera. WorldToScreen and ScreenToRay reuse the same values to go
 * between world and screen. RasterizerCamera sits on top and turns a target, a radius and two
 * angles into those calls.
 */
#include "K_Rasterizer/Rasterizer.h"

#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "K_Rasterizer/ViewFrustum.h"
#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_String.h"

#include <cmath>
#include <cstring>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace fe {

// Points whose view depth is at or below this have no screen position: dividing by the depth
// would blow up at the eye's plane and mirror points behind it onto the screen.
constexpr float kMinProjectableDepth = 1e-4f;
// Screen coordinates are clamped to this before they become integers.
constexpr float kMaxScreenCoordinate = 1073741824.0f;

// One instance, shared by the whole front end. Shutdown clears the ready flag and the adapter
// fields but leaves camera, projection and viewport, so they can still be read back and applied to
// a new device.
struct FrontEndState {
    int m_Ready;
    K_Vector3 m_Eye;
    K_Vector3 m_Target;
    K_Vector3 m_Up;
    K_Matrix m_View;       // engine form, as slot 57 gives it
    K_Matrix m_DeviceView; // third row negated
    K_Matrix m_World;
    float m_Fov; // horizontal, radians
    float m_Aspect;
    float m_Near;
    float m_Far;
    K_Matrix m_Projection;
    float m_NearHalfWidth;
    float m_NearHalfHeight;
    float m_VerticalFov;
    float m_InverseAspect;
    float m_ScaleX; // near / half width
    float m_ScaleY; // near / half height
    RasterViewport m_Viewport;
    uint32_t m_ScreenHalfWidth;
    uint32_t m_ScreenHalfHeight;
    ViewFrustum m_ViewVolume;
    K_Matrix m_BillboardMatrix;
    int m_BillboardValid;
    uint32_t m_VendorId;
    uint32_t m_DeviceId;
    K_String m_Description;
    int m_IsVoodooAdapter;
};

// Built on the first call, so it can be reached whatever the order of static initialisation. The
// zero matrices give every point a view depth of 0, so WorldToScreen refuses all points until a
// camera is set.
FrontEndState& State() {
    static FrontEndState s_State = [] {
        FrontEndState state{};
        state.m_Ready = 0;
        state.m_View.SetZero();
        state.m_DeviceView.SetZero();
        state.m_World.SetZero();
        state.m_Projection.SetZero();
        state.m_BillboardMatrix.SetZero();
        return state;
    }();
    return s_State;
}

// Registered by Init and removed by Shutdown, so the device is let go before a fatal error ends
// the program.
void ShutdownOnFatal(uint32_t) {
    Rasterizer::Shutdown();
}

// SetPerspective passes half the field of view. Near a full angle of pi the cosine goes to 0 and
// the near half width grows without bound.
float Tan(float angle) {
    return static_cast<float>(K_Sin(angle) / K_Cos(angle));
}

// With row vectors, the upper three entries of a view matrix column are a camera axis in world
// space: column 0 right, 1 up, 2 forward.
K_Vector3 Column(const K_Matrix& matrix, int column) {
    return K_Vector3(matrix.m[0][column], matrix.m[1][column], matrix.m[2][column]);
}

// Passes null for the flags because the hook reports just the yes or no.
int HookAnyPointInside(const K_Vector3 points[8]) {
    return Rasterizer::TestCorners(points, nullptr);
}

// Goes through the front end rather than straight to the table, so that GetWorldMatrix agrees with
// what the device was given.
void HookSetWorldMatrix(const K_Matrix& matrix) {
    Rasterizer::SetWorldMatrix(&matrix);
}

// The wire box of the bounding volumes' debug view: the 12 edges of a box of the given full size
// centred on the current world matrix, unlit, with the material "K_RUTBox".
void HookDrawDebugBox(float sizeX, float sizeY, float sizeZ, const K_Color& colour) {
    struct LineVertex {
        float x, y, z;
        uint32_t colour;
    };
    const float hx = sizeX * 0.5f;
    const float hy = sizeY * 0.5f;
    const float hz = sizeZ * 0.5f;
    // Corners 0 to 3 lie on the -z face and 4 to 7 on the +z face; corner i + 4 is corner i moved
    // along z.
    const float corners[8][3] = {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {-hx, hy, -hz},
                                 {-hx, -hy, hz},  {hx, -hy, hz},  {hx, hy, hz},  {-hx, hy, hz}};
    // Four edges around each face, then the four that join them. Each edge gets its own two
    // vertices, hence the 24 below.
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    LineVertex vertices[24];
    for (int e = 0; e < 12; ++e) {
        for (int end = 0; end < 2; ++end) {
            const float* c = corners[edges[e][end]];
            vertices[e * 2 + end] = {c[0], c[1], c[2], colour.packed};
        }
    }
    const RasterizerSlots& table = RasterizerFuncTable;
    if (!table.DrawLineList || !table.SetLighting) return;
    // Null when the pool is empty or has no free material; the box is then drawn with the texture
    // stages as they stand.
    K_Material* material =
        MaterialCache::GetMaterial(MaterialCache::FindOrLoad(K_String("K_RUTBox"), nullptr, 0));
    if (material && table.ApplyMaterial) table.ApplyMaterial(material);
    // The vertices have a colour but no normal, so lighting must be off for the colour to show.
    // The returned value is the earlier setting, put back after the draw.
    const int lighting = table.SetLighting(0, 0);
    // The count is in lines, not vertices: 12 lines use all 24 vertices.
    table.DrawLineList(vertices, 12, RasterFvf::kXyz | RasterFvf::kDiffuse);
    table.SetLighting(lighting, 0);
    if (material && table.ResetTextureStages) table.ResetTextureStages();
}

const K_BoundingVolumeRenderHooks kBoundingVolumeHooks = {HookAnyPointInside, HookSetWorldMatrix,
                                                          HookDrawDebugBox};

} // namespace fe

namespace Rasterizer {

// Starts with Shutdown, so a second Init begins from nothing. A failed device creation returns
// before the fatal callback and the hooks are installed. Otherwise the result is that of the
// adapter query, so a negative value can come back with the rasterizer ready; IsReady tells
// whether a device was made.
int Init(int option, const DisplayModeSettings* settings, PlatformWindow* window) {
    fe::FrontEndState& s = fe::State();
    Shutdown();
    MaterialCache::Init();
    FillRasterizerFuncTable();
    const RasterizerSlots& table = RasterizerFuncTable;
    if (table.CreateDevice) {
        // Set before the call, so code that runs during device creation already sees IsReady as 1;
        // taken back on failure.
        s.m_Ready = 1;
        const RasterResult created = table.CreateDevice(settings, window);
        if (created < 0) {
            s.m_Ready = 0;
            return created;
        }
    }
    K_AddPreFatalCallback(fe::ShutdownOnFatal, 0);
    K_SetBoundingVolumeRenderHooks(&fe::kBoundingVolumeHooks);
    // Has to follow device creation, since the light limit is the device's.
    K_LightMgr::Init(table.GetMaxActiveLights ? table.GetMaxActiveLights() : 0);
    D3D7Texture::InitTable(option);
    K_TextureMgr::Init(256);
    VertexBuffer::InitTable(option);
    VertexBuffer::InitList();

    uint32_t width = 0;
    uint32_t height = 0;
    if (table.GetScreenSize) table.GetScreenSize(&width, &height);
    // Halves are whole numbers, so an odd size loses a pixel: 1025 gives 512, and ScreenToRay then
    // takes the screen as 1024 wide.
    s.m_ScreenHalfWidth = width / 2;
    s.m_ScreenHalfHeight = height / 2;

    const K_Color black(0.0f, 0.0f, 0.0f);
    if (table.Clear) table.Clear(kRasterClearTarget | kRasterClearDepth, &black);
    K_LightMgr::ApplyAll(0, 0);
    RasterResult identified = kRasterOk;
    if (table.GetDeviceIdentifier)
        identified = table.GetDeviceIdentifier(&s.m_VendorId, &s.m_DeviceId, &s.m_Description);
    // Compares the ids the query above stored, so it must come after it.
    IdentifyAdapter();
    if (table.SetGamma) table.SetGamma(1.0f);
    return identified;
}

// Textures, vertex buffers, materials and lights go before the device that backs them, and the
// table is emptied last because ReleaseDevice is called through it. Init calls this first, so it
// must also work when nothing has been set up.
void Shutdown() {
    fe::FrontEndState& s = fe::State();
    K_TextureMgr::Shutdown();
    VertexBuffer::ReleaseAll();
    MaterialCache::Shutdown();
    K_LightMgr::Shutdown();
    if (RasterizerFuncTable.ReleaseDevice) RasterizerFuncTable.ReleaseDevice();
    EmptyRasterizerFuncTable();
    s.m_Ready = 0;
    s.m_VendorId = 0;
    s.m_DeviceId = 0;
    s.m_Description.Clear();
    s.m_IsVoodooAdapter = 0;
    K_SetBoundingVolumeRenderHooks(nullptr);
    K_RemovePreFatalCallback(fe::ShutdownOnFatal);
}

int IsReady() {
    return fe::State().m_Ready;
}

// Takes a horizontal angle and derives the vertical one the table wants. For 90 degrees, aspect
// 4/3 and near 1, the half width is 1, the half height 0.75 and the vertical angle 2 atan(0.75),
// about 73.7 degrees. Aspect and near must not be 0, as both end up as divisors. The view volume
// is not rebuilt here: with a camera that stays put, call UpdateViewVolume afterwards.
RasterResult SetPerspective(K_Matrix* out, float fov, float aspect, float nearZ, float farZ) {
    fe::FrontEndState& s = fe::State();
    s.m_Fov = fov;
    s.m_Aspect = aspect;
    s.m_Near = nearZ;
    s.m_Far = farZ;
    const float halfWidth = nearZ * fe::Tan(fov * 0.5f);
    const float inverseAspect = 1.0f / aspect;
    const float halfHeight = halfWidth * inverseAspect;
    const float verticalFov = 2.0f * K_Atan2F(halfHeight, nearZ);
    s.m_NearHalfWidth = halfWidth;
    s.m_NearHalfHeight = halfHeight;
    s.m_InverseAspect = inverseAspect;
    s.m_VerticalFov = verticalFov;
    // Returned when the projection slot is empty; the values above are kept even so.
    RasterResult result = kRasterFail;
    if (RasterizerFuncTable.SetProjection)
        result = RasterizerFuncTable.SetProjection(&s.m_Projection, verticalFov, inverseAspect,
                                                   nearZ, farZ);
    if (out) *out = s.m_Projection;
    // Cotangents of the half angles, which WorldToScreen multiplies by. In the example above they
    // are 1 and about 1.333.
    s.m_ScaleX = nearZ / halfWidth;
    s.m_ScaleY = nearZ / halfHeight;
    return result;
}

// Same order as GetPerspectiveRecord writes: angle, aspect, near, far.
RasterResult SetPerspectiveRecord(K_Matrix* out, const float params[4]) {
    if (!params) return kRasterInvalidArg;
    return SetPerspective(out, params[0], params[1], params[2], params[3]);
}

RasterResult SetCameraLookAt(K_Matrix* out, const K_Vector3* eye, const K_Vector3* target,
                             const K_Vector3* up) {
    fe::FrontEndState& s = fe::State();
    if (!eye || !target || !up || !RasterizerFuncTable.SetViewLookAt) {
        if (out) *out = s.m_View;
        return kRasterInvalidArg;
    }
    // The table works on a copy, so a refused camera cannot damage the stored view.
    K_Matrix view = s.m_View;
    const RasterResult result = RasterizerFuncTable.SetViewLookAt(&view, eye, target, up);
    if (result < 0) {
        // The refused camera is not kept either, so what a display-mode change restores is the
        // view still in force.
        if (out) *out = s.m_View;
        return result;
    }
    s.m_Eye = *eye;
    s.m_Target = *target;
    s.m_Up = *up;
    s.m_View = view;
    if (out) *out = s.m_View;
    s.m_DeviceView = s.m_View;
    for (float& element : s.m_DeviceView.m[2]) element = -element;
    // The volume is rebuilt at once, but the billboard matrix stays invalid until
    // UpdateBillboardMatrix is called with the new view.
    s.m_ViewVolume.m_Valid = 0;
    s.m_BillboardValid = 0;
    UpdateViewVolume();
    return result;
}

RasterResult SetCameraLookAtRecord(K_Matrix* out, const float record[9]) {
    // Three nulls take the refusal path, which still hands out the current view.
    if (!record) return SetCameraLookAt(out, nullptr, nullptr, nullptr);
    const K_Vector3 eye(record[0], record[1], record[2]);
    const K_Vector3 target(record[3], record[4], record[5]);
    const K_Vector3 up(record[6], record[7], record[8]);
    return SetCameraLookAt(out, &eye, &target, &up);
}

void SetWorldMatrix(const K_Matrix* matrix) {
    if (!matrix) return;
    fe::State().m_World = *matrix;
    if (RasterizerFuncTable.SetWorldMatrix) RasterizerFuncTable.SetWorldMatrix(matrix);
}

// The new half sizes also steer WorldToScreen and the default rectangle of ScreenToRay. The
// viewport's x and y are not used there, so those coordinates count from the viewport's own
// corner.
RasterResult SetViewport(const RasterViewport* viewport) {
    if (!viewport) return kRasterInvalidArg;
    fe::FrontEndState& s = fe::State();
    s.m_Viewport = *viewport;
    s.m_ScreenHalfWidth = viewport->width / 2;
    s.m_ScreenHalfHeight = viewport->height / 2;
    if (!RasterizerFuncTable.SetViewportRect) return kRasterFail;
    return RasterizerFuncTable.SetViewportRect(viewport);
}

// Asks the table rather than returning the copy SetViewport kept.
RasterResult GetViewport(RasterViewport* viewport) {
    if (!viewport || !RasterizerFuncTable.GetViewportRect) return kRasterFail;
    return RasterizerFuncTable.GetViewportRect(viewport);
}

// Returns 0 and leaves x and y alone for a point at or behind the eye. A point off the screen
// still gives 1, with coordinates outside it. With scale 1 and a 640 pixel wide viewport, view
// position x 1 at depth 2 gives 320 + 1 / 2 * 320 = 480.
int WorldToScreen(const K_Vector3* point, int* x, int* y) {
    if (!point) return 0;
    fe::FrontEndState& s = fe::State();
    // The negated z cancels the negated third row of the device view, so the result equals the
    // point under the engine view.
    K_Vector3 v(point->x, point->y, -point->z);
    v.Transform(s.m_DeviceView);
    // Written as a negated test so that a NaN depth is refused too.
    if (!(v.z > fe::kMinProjectableDepth)) return 0;
    if ((s.m_ScreenHalfWidth == 0 || s.m_ScreenHalfHeight == 0) &&
        RasterizerFuncTable.GetScreenSize) {
        uint32_t width = 0;
        uint32_t height = 0;
        RasterizerFuncTable.GetScreenSize(&width, &height);
        s.m_ScreenHalfWidth = width / 2;
        s.m_ScreenHalfHeight = height / 2;
    }
    const float halfWidth = static_cast<float>(s.m_ScreenHalfWidth);
    const float halfHeight = static_cast<float>(s.m_ScreenHalfHeight);
    // Converting a float beyond the int range is undefined, so the value is clamped first; the
    // negated test sends NaN to the lower limit. The limit is 2^30, which leaves room to add the
    // half size without overflow.
    auto toInt = [](float value) {
        if (!(value > -fe::kMaxScreenCoordinate)) value = -fe::kMaxScreenCoordinate;
        if (value > fe::kMaxScreenCoordinate) value = fe::kMaxScreenCoordinate;
        return static_cast<int>(value);
    };
    const int sx = toInt(s.m_ScaleX * v.x / v.z * halfWidth);
    const int sy = toInt(s.m_ScaleY * v.y / v.z * halfHeight);
    if (x) *x = static_cast<int>(s.m_ScreenHalfWidth) + sx;
    // Subtracted because screen rows count downwards while the view's y points up.
    if (y) *y = static_cast<int>(s.m_ScreenHalfHeight) - sy;
    return 1;
}

// Gives the unit world direction from the eye through a pixel by finding the pixel's place on the
// near plane. On a 640 pixel wide screen, x 480 lies (480 - 320) / 320 = 0.5 of the near half
// width to the right.
void ScreenToRay(unsigned x, unsigned y, const RasterRect* rect, K_Vector3* direction) {
    if (!direction) return;
    fe::FrontEndState& s = fe::State();
    RasterRect screen = {0, 0, static_cast<int32_t>(s.m_ScreenHalfWidth * 2),
                         static_cast<int32_t>(s.m_ScreenHalfHeight * 2)};
    if (!rect) rect = &screen;
    const float cx = static_cast<float>(rect->right - rect->left) * 0.5f;
    const float cy = static_cast<float>(rect->bottom - rect->top) * 0.5f;
    // Widened to 64 bits because unsigned arithmetic would wrap left of the rectangle: x 10 with
    // left 20 must give -10.
    const float px = static_cast<float>(static_cast<int64_t>(x) - rect->left);
    const float py = static_cast<float>(static_cast<int64_t>(y) - rect->top);
    // An empty rectangle has no offsets to scale: its ray is the centre ray.
    const float a = cx != 0.0f ? s.m_NearHalfWidth * (px - cx) / cx : 0.0f;
    const float b = cy != 0.0f ? s.m_NearHalfHeight * -(py - cy) / cy : 0.0f;
    *direction = fe::Column(s.m_View, 2) * s.m_Near + fe::Column(s.m_View, 0) * a +
                 fe::Column(s.m_View, 1) * b;
    direction->Normalize();
}

// Plane distances grow outwards, so a sphere is culled once it lies wholly beyond one plane;
// touching counts as outside. At distance 2, radius 2 is culled and radius 2.1 is visible. A null
// centre is culled.
int TestPoint(const K_Vector3* centre, float radius, unsigned* flags) {
    const ViewFrustum& volume = fe::State().m_ViewVolume;
    if (centre) {
        int visible = 1;
        for (int p = 0; p < 6 && visible; ++p)
            visible = !(volume.Distance(p, *centre) - radius >= 0.0f);
        if (visible) {
            if (flags) *flags = 0;
            return 1;
        }
    }
    if (flags) *flags = kViewVolumeCulled;
    return 0;
}

// The volume reports the wholly-inside flag as an integer; callers of this function get it as a
// float.
int TestSphere(const K_Vector3* centre, float radius, float* inside) {
    unsigned wholly = 0;
    const int result = fe::State().m_ViewVolume.TestSphere(centre, radius, &wholly);
    if (inside) *inside = static_cast<float>(wholly);
    return result;
}

int TestCorners(const K_Vector3 corners[8], unsigned* flags) {
    if (!corners) {
        if (flags) *flags = kViewVolumeCulled;
        return 0;
    }
    return fe::State().m_ViewVolume.TestCorners(corners, flags);
}

int TestBoxConservative(const K_Vector3 corners[8]) {
    return corners ? fe::State().m_ViewVolume.TestBoxConservative(corners) : 0;
}

// Uses the view, eye and near-plane sizes as last stored. SetCameraLookAt calls it for each
// accepted camera; a change of perspective alone needs a call of its own.
void UpdateViewVolume() {
    fe::FrontEndState& s = fe::State();
    s.m_ViewVolume.Build(s.m_View, s.m_Eye, s.m_NearHalfWidth, s.m_NearHalfHeight, s.m_Near,
                         s.m_Far, -1.0f, 1.0f, -1.0f, 1.0f);
    s.m_ViewVolume.m_Valid = 1;
}

// Builds axes that face the viewer: n is the view's forward axis reversed, u its up axis, and side
// is perpendicular to both. It works from the view passed in, not the stored one, and a null view
// leaves matrix and flag as they were.
void UpdateBillboardMatrix(const K_Matrix* view) {
    if (!view) return;
    fe::FrontEndState& s = fe::State();
    const K_Vector3 u = fe::Column(*view, 1);
    const K_Vector3 n = -fe::Column(*view, 2);
    K_Vector3 side;
    side.Cross(u, n);
    s.m_BillboardMatrix.SetIdentity();
    s.m_BillboardMatrix.SetAxes(n, side, u);
    s.m_BillboardValid = 1;
}

// Vendor and device must both match one entry. The zero ids left by Shutdown match none.
void IdentifyAdapter() {
    struct AdapterId {
        uint32_t vendor;
        uint32_t device;
    };
    static const AdapterId kAdapters[] = {{0x121A, 1},     {0x121A, 2}, {0x121A, 3},
                                          {0x121A, 5},     {0x121A, 9}, {0x10D9, 0x8626},
                                          {0x1142, 0x643D}};
    fe::FrontEndState& s = fe::State();
    s.m_IsVoodooAdapter = 0;
    for (const AdapterId& id : kAdapters) {
        if (id.vendor == s.m_VendorId && id.device == s.m_DeviceId) s.m_IsVoodooAdapter = 1;
    }
}

// Writes eye, target and up in the layout SetCameraLookAtRecord reads, so a camera can be saved
// and set again.
void GetCameraRecord(float record[9]) {
    if (!record) return;
    const fe::FrontEndState& s = fe::State();
    const K_Vector3* vectors[3] = {&s.m_Eye, &s.m_Target, &s.m_Up};
    for (int i = 0; i < 3; ++i) {
        record[i * 3] = vectors[i]->x;
        record[i * 3 + 1] = vectors[i]->y;
        record[i * 3 + 2] = vectors[i]->z;
    }
}

void GetPerspectiveRecord(float params[4]) {
    if (!params) return;
    const fe::FrontEndState& s = fe::State();
    params[0] = s.m_Fov;
    params[1] = s.m_Aspect;
    params[2] = s.m_Near;
    params[3] = s.m_Far;
}

int IsVoodooAdapter() {
    return fe::State().m_IsVoodooAdapter;
}

// Points into the shared state at the first of six planes; the values change with the next
// UpdateViewVolume.
const float* GetViewPlanes() {
    return &fe::State().m_ViewVolume.m_Planes[0][0];
}

// A reference to the live state, like the matrix and vector getters below: copy it to keep a value
// across the next setter call.
const K_Matrix& GetViewMatrix() {
    return fe::State().m_View;
}
const K_Matrix& GetDeviceViewMatrix() {
    return fe::State().m_DeviceView;
}
const K_Matrix& GetProjectionMatrix() {
    return fe::State().m_Projection;
}
const K_Matrix& GetWorldMatrix() {
    return fe::State().m_World;
}
const K_Vector3& GetEye() {
    return fe::State().m_Eye;
}
const K_Vector3& GetTarget() {
    return fe::State().m_Target;
}
const K_Vector3& GetUp() {
    return fe::State().m_Up;
}
float GetNear() {
    return fe::State().m_Near;
}
float GetFar() {
    return fe::State().m_Far;
}
float GetNearHalfWidth() {
    return fe::State().m_NearHalfWidth;
}
float GetNearHalfHeight() {
    return fe::State().m_NearHalfHeight;
}

void GetScreenScale(float* sx, float* sy) {
    if (sx) *sx = fe::State().m_ScaleX;
    if (sy) *sy = fe::State().m_ScaleY;
}

uint32_t GetScreenHalfWidth() {
    return fe::State().m_ScreenHalfWidth;
}
uint32_t GetScreenHalfHeight() {
    return fe::State().m_ScreenHalfHeight;
}
const ViewFrustum& GetViewVolume() {
    return fe::State().m_ViewVolume;
}
const K_Matrix& GetBillboardMatrix() {
    return fe::State().m_BillboardMatrix;
}
// Goes back to 0 with every accepted camera, so check it before using the matrix.
int IsBillboardMatrixValid() {
    return fe::State().m_BillboardValid;
}

void GetAdapterIdentity(uint32_t* vendorId, uint32_t* deviceId) {
    if (vendorId) *vendorId = fe::State().m_VendorId;
    if (deviceId) *deviceId = fe::State().m_DeviceId;
}

} // namespace Rasterizer

// Derives the radius and angles from the default eye, so that Apply gives that same eye back. The
// offset (0, -1, 0) has radius 1, azimuth -pi/2 and inclination pi/2, measured from the +z axis.
RasterizerCamera::RasterizerCamera()
    : m_Radius(0.0f), m_Azimuth(0.0f), m_Inclination(0.0f), m_Target(0.0f, 0.0f, 0.0f),
      m_Eye(0.0f, -1.0f, 0.0f), m_Up(0.0f, 0.0f, 1.0f), m_Near(1.0f), m_Far(1000.0f) {
    const K_Vector3 offset = m_Eye - m_Target;
    m_Radius = offset.Length();
    m_Azimuth = K_Atan2F(offset.y, offset.x);
    m_Inclination = K_Atan2F(std::sqrt(offset.x * offset.x + offset.y * offset.y), offset.z);
}

RasterizerCamera::~RasterizerCamera() = default;

// Before Init the two planes are just remembered and 0 is returned, the same value as kRasterOk.
int RasterizerCamera::SetProjection(float fov, float aspect, float nearZ, float farZ) {
    m_Near = nearZ;
    m_Far = farZ;
    if (!Rasterizer::IsReady()) return 0;
    return Rasterizer::SetPerspective(&m_Projection, fov, aspect, nearZ, farZ);
}

// Recomputes the eye from target, radius and angles, so a value written straight to m_Eye is lost;
// move the camera through those instead. The eye is updated even when the rasterizer is not ready.
int RasterizerCamera::Apply() {
    K_Spherical spherical;
    spherical.radius = m_Radius;
    spherical.azimuth = m_Azimuth;
    spherical.polar = m_Inclination;
    K_Vector3 offset;
    offset.SetSpherical(spherical);
    m_Eye = m_Target + offset;
    if (!Rasterizer::IsReady()) return 0;
    return Rasterizer::SetCameraLookAt(&m_View, &m_Eye, &m_Target, &m_Up);
}
