/*
 * Hands out lights from a pool made by Init and passes their switching to the device through
 * RasterizerFuncTable. CreateLight and DestroyLight move a pool light between the free and the
 * active list, and a handle is the light's active-list node. The shared state sits in s_Lights,
 * with bit sets by device index for indexes in use, lights on and lights to restore. Init must
 * come before CreateLight; ApplyAll switches the active lights together. The scene's ambient is
 * one colour and intensity, set directly or by an ambient light.
 */
#include "K_Rasterizer/K_LightMgr.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Vector.h"

#include <cmath>
#include <limits>
#include <new>

// Named, so that unity builds cannot mix these up with another file's helpers.
namespace light_mgr {

// The device's "no range limit": the square root of the largest float.
const float kLightRangeMax = std::sqrt(std::numeric_limits<float>::max());

struct LightManagerState {
    uint32_t count = 0;
    K_Light* pPool = nullptr;
    K_List<K_Light*> freeList;
    K_List<K_Light*> activeList;
    K_BitArray usedIndices; // by device index
    K_BitArray on;          // by device index
    K_BitArray remembered;  // by device index
    K_Color ambientColour = K_Color(1.0f, 1.0f, 1.0f, 1.0f);
    float ambientIntensity = 0.0f;
    int ready = 0;
    // The active-list node of each pool light (null while it is free): tells a live handle from
    // a destroyed one, so destroying a light twice cannot link its node into both lists.
    LightHandle* pNodeOf = nullptr;
};

LightManagerState s_Lights;

// The range test comes first, since the subtraction gives a valid pNodeOf position only for a
// pointer into the pool. The node comparison then rejects a light that is free or was handed out
// under another node.
K_Light* LightOf(LightHandle handle) {
    if (!handle || !s_Lights.pPool) return nullptr;
    K_Light* light = handle->m_Data;
    if (light < s_Lights.pPool || light >= s_Lights.pPool + s_Lights.count) return nullptr;
    return s_Lights.pNodeOf[light - s_Lights.pPool] == handle ? light : nullptr;
}

void SendAmbient(float scale, const K_Color& colour) {
    if (RasterizerFuncTable.SetAmbientScaled) RasterizerFuncTable.SetAmbientScaled(scale, &colour);
}

void SendLight(const K_Light* light, int on) {
    if (RasterizerFuncTable.SetLight) RasterizerFuncTable.SetLight(light, on);
}

// An ambient light switched on becomes the scene's ambient.
void ApplyAmbientLight(const K_Light* light) {
    s_Lights.ambientColour = light->m_Ambient;
    // For an ambient light m_Range carries the intensity, as SetAmbient stores it.
    s_Lights.ambientIntensity = light->m_Range;
    SendAmbient(s_Lights.ambientIntensity, s_Lights.ambientColour);
}

void SetOnBit(const K_Light* light, int on) {
    if (on)
        s_Lights.on.Set(light->m_Index);
    else
        s_Lights.on.Clear(light->m_Index);
}

// Switching for ApplyAll: unlike EnableLight, an ambient light switched off blacks out the
// scene's ambient.
void Switch(const K_Light* light, int on) {
    if (light->m_Type == kLightAmbient) {
        if (on)
            ApplyAmbientLight(light);
        else
            SendAmbient(0.0f, K_Color::Black);
    } else {
        SendLight(light, on);
    }
    SetOnBit(light, on);
}

} // namespace light_mgr

K_Light::K_Light()
    : m_Type(kLightPoint), m_Index(0), m_Diffuse(1.0f, 1.0f, 1.0f, 1.0f),
      m_Specular(0.0f, 0.0f, 0.0f, 0.0f),
      m_Ambient(0.0f, 0.0f, 0.0f, 0.0f), m_Position{0.0f, 0.0f, 0.0f}, m_Direction{0.0f, 0.0f,
                                                                                   -1.0f},
      m_Range(1.0f), m_Attenuation{1.0f, 0.0f, 0.0f}, m_Theta(0.0f), m_Phi(0.0f) {}

// Null arguments keep the present value. The other fields are overwritten so that nothing stays
// from an earlier use as another type; attenuation 1, 0, 0 means no fall-off with distance.
void K_Light::SetDirectional(const K_Color* colour, const K_Vector3* direction) {
    m_Type = kLightDirectional;
    if (colour) m_Diffuse = *colour;
    if (direction) {
        m_Direction[0] = direction->x;
        m_Direction[1] = direction->y;
        m_Direction[2] = direction->z;
    }
    m_Specular.Set(0.0f, 0.0f, 0.0f, 0.0f);
    m_Ambient.Set(0.0f, 0.0f, 0.0f, 0.0f);
    m_Range = light_mgr::kLightRangeMax;
    m_Attenuation[0] = 1.0f;
    m_Attenuation[1] = 0.0f;
    m_Attenuation[2] = 0.0f;
    m_Theta = 0.0f;
    m_Phi = 0.0f;
}

// Changes the light only; the scene's ambient follows when the light is switched on.
void K_Light::SetAmbient(const K_Color* colour, float intensity) {
    m_Type = kLightAmbient;
    if (colour) m_Ambient = *colour;
    m_Range = intensity;
}

// Drops whatever an earlier Init made, so handles from before must not be used again. The count is
// capped at kMaxLights; with 0 there is no pool and CreateLight returns null.
void K_LightMgr::Init(unsigned n) {
    Shutdown();
    const uint32_t count = n < kMaxLights ? n : kMaxLights;
    light_mgr::s_Lights.count = count;
    light_mgr::s_Lights.freeList.Init(count, 0);
    light_mgr::s_Lights.activeList.Init(count, 0);
    if (count) {
        light_mgr::s_Lights.pPool = static_cast<K_Light*>(K_Alloc(sizeof(K_Light) * count));
        // Zeroed, because a null node is what marks a light as free.
        light_mgr::s_Lights.pNodeOf =
            static_cast<LightHandle*>(K_AllocZeroed(count, sizeof(LightHandle)));
        for (uint32_t i = 0; i < count; ++i) {
            // The pool is raw memory, hence the construction in place here and the explicit
            // destructor calls in Shutdown.
            new (&light_mgr::s_Lights.pPool[i]) K_Light;
            light_mgr::s_Lights.freeList.AddTail(&light_mgr::s_Lights.pPool[i]);
        }
    }
    light_mgr::s_Lights.usedIndices.Resize(count);
    light_mgr::s_Lights.on.Resize(count);
    light_mgr::s_Lights.remembered.Resize(count);
    light_mgr::s_Lights.ready = 1;
}

void K_LightMgr::Shutdown() {
    if (light_mgr::s_Lights.pPool) {
        for (uint32_t i = 0; i < light_mgr::s_Lights.count; ++i)
            light_mgr::s_Lights.pPool[i].~K_Light();
        K_Free(light_mgr::s_Lights.pPool);
        light_mgr::s_Lights.pPool = nullptr;
    }
    K_Free(light_mgr::s_Lights.pNodeOf);
    light_mgr::s_Lights.pNodeOf = nullptr;
    light_mgr::s_Lights.count = 0;
    light_mgr::s_Lights.freeList.Reset();
    light_mgr::s_Lights.activeList.Reset();
    light_mgr::s_Lights.usedIndices.Free();
    light_mgr::s_Lights.on.Free();
    light_mgr::s_Lights.remembered.Free();
    light_mgr::s_Lights.ambientColour.Set(1.0f, 1.0f, 1.0f, 1.0f);
    light_mgr::s_Lights.ambientIntensity = 0.0f;
    light_mgr::s_Lights.ready = 0;
}

// Takes the lowest free index, which need not be the light's place in the pool. With two of four
// lights made and the first destroyed, the free list runs 2, 3, 0, so the next light is pool entry
// 2 with index 0. That is why pNodeOf goes by pool position.
LightHandle K_LightMgr::CreateLight() {
    if (!light_mgr::s_Lights.ready || !light_mgr::s_Lights.pPool) return nullptr;
    K_Light* light = nullptr;
    if (!light_mgr::s_Lights.freeList.RemoveHead(&light)) return nullptr;
    // A free light always leaves a free index: as many indices as lights.
    uint32_t index = 0;
    while (index < light_mgr::s_Lights.count && light_mgr::s_Lights.usedIndices.Test(index))
        ++index;
    light->m_Index = index;
    light_mgr::s_Lights.usedIndices.Set(index);
    LightHandle handle = light_mgr::s_Lights.activeList.AddTail(light);
    light_mgr::s_Lights.pNodeOf[light - light_mgr::s_Lights.pPool] = handle;
    return handle;
}

K_Light* K_LightMgr::GetLight(LightHandle handle) {
    return light_mgr::LightOf(handle);
}

void K_LightMgr::DestroyLight(LightHandle handle) {
    K_Light* light = light_mgr::LightOf(handle);
    if (!light) return;
    light_mgr::s_Lights.usedIndices.Clear(light->m_Index);
    // Has to run before pNodeOf is cleared: EnableLight looks the handle up again and would
    // otherwise return without switching the light off.
    EnableLight(handle, 0);
    // Forgotten too, or the next light given this index would be switched on when lighting
    // comes back although nobody switched it on.
    light_mgr::s_Lights.remembered.Clear(light->m_Index);
    light_mgr::s_Lights.pNodeOf[light - light_mgr::s_Lights.pPool] = nullptr;
    light_mgr::s_Lights.activeList.Remove(handle);
    light_mgr::s_Lights.freeList.AddTail(light);
}

// Returns the earlier on state, so a caller can put it back; a dead handle also gives 0.
int K_LightMgr::EnableLight(LightHandle handle, int on) {
    K_Light* light = light_mgr::LightOf(handle);
    if (!light) return 0;
    const int previous = light_mgr::s_Lights.on.Test(light->m_Index);
    if (light->m_Type == kLightAmbient) {
        // Switching an ambient light off sends nothing: the scene keeps its ambient.
        if (on) light_mgr::ApplyAmbientLight(light);
    } else {
        light_mgr::SendLight(light, on);
    }
    light_mgr::SetOnBit(light, on);
    return previous;
}

// With remember, off saves the on bits and darkens everything, and on brings back only the saved
// lights; without it, all active lights are switched. If lights 0 and 2 of three are on, off and
// then on with remember leaves light 1 dark.
void K_LightMgr::ApplyAll(int on, int remember) {
    if (!light_mgr::s_Lights.ready || !light_mgr::s_Lights.pPool || !Rasterizer::IsReady()) return;
    if (remember && on) {
        for (LightHandle node = light_mgr::s_Lights.activeList.GetHeadNode(); node;
             node = node->m_pNext) {
            if (light_mgr::s_Lights.remembered.Test(node->m_Data->m_Index))
                light_mgr::Switch(node->m_Data, 1);
        }
        light_mgr::s_Lights.remembered.ClearAll();
        return;
    }
    // Copied before the loop, because Switch changes the on bits as it goes. Another such call
    // replaces the saved set, so restore before switching off with remember again.
    if (remember) light_mgr::s_Lights.remembered.CopyFrom(light_mgr::s_Lights.on);
    for (LightHandle node = light_mgr::s_Lights.activeList.GetHeadNode(); node;
         node = node->m_pNext)
        light_mgr::Switch(node->m_Data, on);
}

void K_LightMgr::SetAmbientIntensity(float x) {
    light_mgr::s_Lights.ambientIntensity = x;
    light_mgr::SendAmbient(light_mgr::s_Lights.ambientIntensity, light_mgr::s_Lights.ambientColour);
}

// A null colour keeps the current one and changes only the intensity.
void K_LightMgr::SetAmbientLight(float x, const K_Color* colour) {
    if (colour) light_mgr::s_Lights.ambientColour = *colour;
    light_mgr::s_Lights.ambientIntensity = x;
    light_mgr::SendAmbient(light_mgr::s_Lights.ambientIntensity, light_mgr::s_Lights.ambientColour);
}
