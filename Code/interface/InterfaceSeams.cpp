// The interface's default seam: the rasterizer's own projection and pick ray, the terrain's ray
// pick, and nothing for the subsystems still to come.
#include "interface/InterfaceSeams.h"

#include "K_Rasterizer/Rasterizer.h"
#include "interface/Console.h"
#include "interface/HelpPages.h"
#include "render/GameCamera.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace interfaceseams_internal {
InterfaceSeams sDefaultSeams;
InterfaceSeams* sSeams = &sDefaultSeams;
} // namespace interfaceseams_internal
using namespace interfaceseams_internal;

void InterfaceSeams::ShowHelpPages() {
    HelpPages::Open(0);
}

void InterfaceSeams::OpenConsoleMenu() {
    Console::OpenSubScreen(0, 1);
}

InterfaceSeams::~InterfaceSeams() {}

// The ray from the eye of the view the rasterizer draws through the pixel.
int InterfaceSeams::GetPickRay(int32_t x, int32_t y, PickRay* pRay) {
    if (!pRay || !Rasterizer::IsReady()) return 0;
    pRay->m_Origin = Rasterizer::GetEye();
    Rasterizer::ScreenToRay(unsigned(x < 0 ? 0 : x), unsigned(y < 0 ? 0 : y), nullptr, &pRay->m_Direction);
    return 1;
}

int InterfaceSeams::ProjectToScreen(const K_Vector3& point, float* pX, float* pY) {
    int x = 0, y = 0;
    if (!Rasterizer::IsReady() || !Rasterizer::WorldToScreen(&point, &x, &y)) return 0;
    *pX = float(x);
    *pY = float(y);
    return 1;
}

void InterfaceSeams::GetDisplaySize(int32_t* pWidth, int32_t* pHeight) {
    *pWidth = 800;
    *pHeight = 600;
}

int32_t InterfaceSeams::GetGameViewWidth() {
    uint32_t width = 0;
    gGameCamera.GetViewportSize(&width, nullptr);
    if (width) return int32_t(width);
    int32_t displayWidth = 0, displayHeight = 0;
    GetDisplaySize(&displayWidth, &displayHeight);
    return displayWidth;
}

// The ray is walked in steps of a quarter unit over the level's extent until it passes below
// the ground, and the crossing is narrowed down by halving.
int InterfaceSeams::PickGround(const PickRay& ray, K_Vector3* pPoint) {
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth(), depth = terrain.GetWorldHeight();
    const K_Vector3& o = ray.m_Origin;
    const K_Vector3& d = ray.m_Direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(width > 0.0f) || !(depth > 0.0f) || !(length > 0.0f)) return 0;
    auto at = [&](float t) { return K_Vector3(o.x + d.x * t / length, o.y + d.y * t / length, o.z + d.z * t / length); };
    auto inside = [&](const K_Vector3& p) { return p.x >= 0.0f && p.y >= 0.0f && p.x <= width && p.y <= depth; };
    const float step = 0.25f, reach = 4.0f * (width + depth) + std::fabs(o.z);
    float before = 0.0f;
    for (float t = 0.0f; t <= reach; t += step) {
        const K_Vector3 p = at(t);
        if (inside(p) && p.z <= terrain.GetHeight(p.x, p.y)) {
            float low = before, high = t;
            for (int i = 0; i < 20; ++i) {
                const float mid = 0.5f * (low + high);
                const K_Vector3 m = at(mid);
                if (inside(m) && m.z <= terrain.GetHeight(m.x, m.y)) high = mid;
                else low = mid;
            }
            K_Vector3 hit = at(high);
            hit.z = terrain.GetHeight(hit.x, hit.y);
            *pPoint = hit;
            return 1;
        }
        before = t;
    }
    return 0;
}

void SetInterfaceSeams(InterfaceSeams* pSeams) {
    sSeams = pSeams ? pSeams : &sDefaultSeams;
}

InterfaceSeams& GetInterfaceSeams() {
    return *sSeams;
}
