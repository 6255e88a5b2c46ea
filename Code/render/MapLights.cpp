/*
 * Turns the level's light records into light manager lights and chooses which of them shine on
 * what is drawn next. Build creates them switched off and keeps each handle with its group and
 * name. A MapLightsPass then turns lighting on and passes its group ids to gMapLights, which
 * switches every map light on or off to match.
 */
#include "render/MapLights.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"

#include <cstring>

MapLights gMapLights;

namespace kmap_lights {
constexpr uint32_t kDirectional = 3;
constexpr uint32_t kSunGroup = 2; // the level's sun: lights the terrain, not a map light

float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
} // namespace kmap_lights

void MapLights::Build(LevelMap& level) {
    using namespace kmap_lights;
    // Destroys the lights of an earlier level before the table is replaced.
    Release();
    const LevelArray<LightRecord>& records = level.m_Lights;
    // Sized for all records though some may be skipped; m_Count tells how many entries are filled.
    // Five records with one sun among them leave m_Count at 4.
    m_pLights = new Entry[records.m_Count ? records.m_Count : 1];
    for (uint32_t i = 0; i < records.m_Count; ++i) {
        const LightRecord& r = records.m_pRecords[i];
        if (r.m_Type == kDirectional && r.m_Group == kSunGroup) continue;
        LightHandle handle = K_LightMgr::CreateLight();
        K_Light* pLight = K_LightMgr::GetLight(handle);
        if (!pLight) continue;
        pLight->m_Type = int(r.m_Type);
        pLight->m_Diffuse = K_Color(r.m_Colors[0]);
        pLight->m_Specular = K_Color(r.m_Colors[1]);
        pLight->m_Ambient = K_Color(r.m_Colors[2]);
        pLight->m_Position[0] = r.m_Position.x;
        pLight->m_Position[1] = r.m_Position.y;
        pLight->m_Position[2] = r.m_Position.z;
        pLight->m_Direction[0] = r.m_Direction.x;
        pLight->m_Direction[1] = r.m_Direction.y;
        pLight->m_Direction[2] = r.m_Direction.z;
        // The six parameters in the light object's order.
        pLight->m_Range = AsFloat(r.m_Parameters[0]);
        for (int k = 0; k < 3; ++k) pLight->m_Attenuation[k] = AsFloat(r.m_Parameters[1 + k]);
        pLight->m_Theta = AsFloat(r.m_Parameters[4]);
        pLight->m_Phi = AsFloat(r.m_Parameters[5]);
        Entry& e = m_pLights[m_Count++];
        e.m_Light = handle;
        e.m_Group = r.m_Group;
        if (const K_String* pName = level.GetObjectName(r.m_NameIndex)) e.m_Name = *pName;
        K_LightMgr::EnableLight(handle, 0);
    }
    // Must come after the loop, which reads the records by reference.
    level.ReleaseLights();
}

void MapLights::EnableGroups(uint32_t n) {
    if (n == 0) return;
    if (n > kMapLightGroupSlots) n = kMapLightGroupSlots;
    for (uint32_t i = 0; i < m_Count; ++i) {
        int on = 0;
        // With ids 1, 3 and 6, a light of group 3 matches at the second id and the search stops;
        // one of group 4 matches none and is switched off, even if an earlier pass had lit it.
        for (uint32_t k = 0; k < n && !on; ++k) on = m_pLights[i].m_Group == m_LightGroupIds[k];
        K_LightMgr::EnableLight(m_pLights[i].m_Light, on);
    }
}

void MapLights::EnableGroupList(const uint32_t* pIds, uint32_t n) {
    if (n > kMapLightGroupSlots) n = kMapLightGroupSlots;
    // Ids left over beyond n do no harm, since EnableGroups reads only the first n.
    for (uint32_t k = 0; k < n; ++k) m_LightGroupIds[k] = pIds[k];
    EnableGroups(n);
}

MapLightsPass::MapLightsPass(const uint32_t* pIds, uint32_t n) {
    // Remembering keeps the switches of the lights that are not map lights.
    if (RasterizerFuncTable.SetLighting) m_Lighting = RasterizerFuncTable.SetLighting(1, 1);
    gMapLights.EnableGroupList(pIds, n);
}

MapLightsPass::~MapLightsPass() {
    // Only the lighting setting is restored; the map lights keep this pass's switches until the
    // next list is enabled.
    if (m_Lighting >= 0) RasterizerFuncTable.SetLighting(m_Lighting, 1);
}

void MapLights::Clear() {
    Release();
    std::memset(m_LightGroupIds, 0, sizeof m_LightGroupIds);
}

// Can be called repeatedly: the null pointer and zero count make a second call do nothing.
void MapLights::Release() {
    for (uint32_t i = 0; i < m_Count; ++i) K_LightMgr::DestroyLight(m_pLights[i].m_Light);
    delete[] m_pLights;
    m_pLights = nullptr;
    m_Count = 0;
}
