#pragma once
// The rasterizer's lights: a pool sized by the device's maximum number of active lights (at
// most 256), the device index of each light, which lights are on, and the scene's ambient light.
// Map lights, the weather and effects create and switch lights through K_LightMgr; the
// rasterizer has it re-apply them when lighting is toggled. One global, main thread only.
#include "k_standard/K_Color.h"
#include "k_standard/K_List.h"

#include <cstdint>

class K_Vector3;

// Types 1 point, 2 spot, 3 directional are the device's; type 4 is the engine's own ambient
// light, which changes the scene's ambient instead of taking a device light.
constexpr int kLightPoint = 1;
constexpr int kLightSpot = 2;
constexpr int kLightDirectional = 3;
constexpr int kLightAmbient = 4;

class K_Light {
public:
    K_Light(); // a white point light at the origin, pointing down

    void SetDirectional(const K_Color* colour, const K_Vector3* direction);
    void SetAmbient(const K_Color* colour, float intensity);

    int m_Type;
    uint32_t m_Index; // device light index, given by K_LightMgr::CreateLight
    K_Color m_Diffuse;
    K_Color m_Specular;
    K_Color m_Ambient; // type 4: the ambient light's colour
    float m_Position[3];
    float m_Direction[3];
    float m_Range; // type 4: the ambient intensity
    float m_Attenuation[3];
    float m_Theta; // spot cone angles, radians
    float m_Phi;
};

using LightHandle = K_List<K_Light*>::Node*; // the light's active-list node

constexpr uint32_t kMaxLights = 256;

class K_LightMgr {
public:
    static void Init(unsigned n); // pool of min(n, 256) lights
    static void Shutdown();
    static LightHandle CreateLight();             // null when every light is in use
    static K_Light* GetLight(LightHandle handle); // null for a null or stale handle
    static void DestroyLight(LightHandle handle);
    static int EnableLight(LightHandle handle, int on); // the previous on-state
    static void ApplyAll(int on, int remember);
    static void SetAmbientIntensity(float x);
    static void SetAmbientLight(float x, const K_Color* colour);
};
