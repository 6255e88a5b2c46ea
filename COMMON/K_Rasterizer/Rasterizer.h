#pragma once
// The engine-side front end of the rasterizer: free functions over one global state block. It
// starts and stops the whole rasterizer (table, device, caches, managers), owns the camera,
// projection and world transforms as the rest of the engine sees them, keeps the view volume of
// the software visibility tests, projects points to the screen, casts rays from it and
// identifies the adapter. Everything else is reached through the slots of RasterizerFuncTable.
#include "K_Rasterizer/RasterTypes.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

struct DisplayModeSettings;
struct PlatformWindow;
class ViewFrustum;

namespace Rasterizer {

// 0, or the device creation's negative code (the table then stays filled and the rasterizer is
// not ready). A second Init shuts the first down.
int Init(int option, const DisplayModeSettings* settings, PlatformWindow* window);
void Shutdown();
int IsReady();

// fov is the horizontal field of view (radians), aspect width / height. Slot 54's result.
RasterResult SetPerspective(K_Matrix* out, float fov, float aspect, float nearZ, float farZ);
RasterResult SetPerspectiveRecord(K_Matrix* out, const float params[4]); // fov, aspect, near, far
// Slot 57's result; on a refused camera (eye on the target) the previous camera and view stay
// and the output receives that view.
RasterResult SetCameraLookAt(K_Matrix* out, const K_Vector3* eye, const K_Vector3* target,
                             const K_Vector3* up);
RasterResult SetCameraLookAtRecord(K_Matrix* out, const float record[9]); // eye, target, up
void SetWorldMatrix(const K_Matrix* matrix);
RasterResult SetViewport(const RasterViewport* viewport);
RasterResult GetViewport(RasterViewport* viewport);

// 1 with the pixel written; 0 (nothing written) when the point lies at or behind the eye's
// plane, where it has no screen position.
int WorldToScreen(const K_Vector3* point, int* x, int* y);
// The unit ray from the eye through the pixel (x, y) of the rectangle (null: the screen).
void ScreenToRay(unsigned x, unsigned y, const RasterRect* rect, K_Vector3* direction);

// Tests against the six planes of the view volume (flags 0 visible, 0x00FFF000 culled).
int TestPoint(const K_Vector3* centre, float radius, unsigned* flags);
int TestSphere(const K_Vector3* centre, float radius, float* inside);
// Visible only when a corner lies inside all six planes: a box enclosing the view is not.
// For selecting (rectangle queries); render culling uses TestBoxConservative.
int TestCorners(const K_Vector3 corners[8], unsigned* flags);
// 0 only when all eight corners lie outside one plane.
int TestBoxConservative(const K_Vector3 corners[8]);
void UpdateViewVolume();
void UpdateBillboardMatrix(const K_Matrix* view);
void IdentifyAdapter();

// What the device layer saves across a display-mode change.
void GetCameraRecord(float record[9]);
void GetPerspectiveRecord(float params[4]);
int IsVoodooAdapter();
const float* GetViewPlanes(); // 6 x {nx, ny, nz, d}

const K_Matrix& GetViewMatrix();       // engine form
const K_Matrix& GetDeviceViewMatrix(); // third row negated
const K_Matrix& GetProjectionMatrix();
const K_Matrix& GetWorldMatrix();
const K_Vector3& GetEye();
const K_Vector3& GetTarget();
const K_Vector3& GetUp();
float GetNear();
float GetFar();
float GetNearHalfWidth();
float GetNearHalfHeight();
void GetScreenScale(float* sx, float* sy);
uint32_t GetScreenHalfWidth();
uint32_t GetScreenHalfHeight();
const ViewFrustum& GetViewVolume();
const K_Matrix& GetBillboardMatrix();
int IsBillboardMatrixValid();
void GetAdapterIdentity(uint32_t* vendorId, uint32_t* deviceId);

} // namespace Rasterizer

// A small orbit camera (interface and logo screens): the eye sits on a sphere around the target.
class RasterizerCamera {
public:
    float m_Radius;
    float m_Azimuth;     // from +x toward +y
    float m_Inclination; // from +z
    K_Vector3 m_Target;
    K_Vector3 m_Eye;
    K_Vector3 m_Up;
    K_Matrix m_View;
    K_Matrix m_Projection;
    float m_Near;
    float m_Far;

    RasterizerCamera();
    virtual ~RasterizerCamera();

    int SetProjection(float fov, float aspect, float nearZ, float farZ); // 0 when not ready
    int Apply();                                                         // 0 when not ready
};
