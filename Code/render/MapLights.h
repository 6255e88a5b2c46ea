#pragma once
// The level's own lights (torches, glowing buildings): made from the level's light records as
// lights of the light manager, all off, and switched on per drawn object for exactly the light
// groups it belongs to. One global object (gMapLights).
#include "K_Rasterizer/K_LightMgr.h"
#include "k_standard/K_String.h"

#include <cstdint>

class LevelMap;

constexpr uint32_t kMapLightGroupSlots = 8;

// The light groups that light each kind of drawn object: units 1, 3 and 4; buildings' copies and
// scenery 1 and 3; magic objects 1, 3 and 6; projectiles the first two, 1 and 3.
constexpr uint32_t kUnitLightGroups[3] = {1, 3, 4};
constexpr uint32_t kBuildingLightGroups[2] = {1, 3};
constexpr uint32_t kSceneryLightGroups[2] = {1, 3};
constexpr uint32_t kMagicObjectLightGroups[3] = {1, 3, 6};
constexpr uint32_t kProjectileLightGroups[2] = {1, 3};

class MapLights {
public:
    MapLights() = default;
    ~MapLights() { Release(); }
    MapLights(const MapLights&) = delete;
    MapLights& operator=(const MapLights&) = delete;

    // Every record but the directional lights of group 2 becomes a light, switched off; the
    // level's records are freed after. A light the manager has no room for is left out.
    void Build(LevelMap& level);
    // n = 0 changes nothing; otherwise a light is on exactly when its group is one of the first
    // n entries of m_LightGroupIds.
    void EnableGroups(uint32_t n);
    // Fills m_LightGroupIds with the n ids (at most the slots) and switches their lights on.
    void EnableGroupList(const uint32_t* pIds, uint32_t n);
    void Clear();
    void Release();

    uint32_t GetCount() const { return m_Count; }
    LightHandle GetLight(uint32_t i) const { return m_pLights[i].m_Light; }
    uint32_t GetGroup(uint32_t i) const { return m_pLights[i].m_Group; }
    const K_String& GetName(uint32_t i) const { return m_pLights[i].m_Name; }

    uint32_t m_LightGroupIds[kMapLightGroupSlots] = {};

private:
    struct Entry {
        LightHandle m_Light = nullptr;
        uint32_t m_Group = 0;
        K_String m_Name;
    };
    Entry* m_pLights = nullptr;
    uint32_t m_Count = 0;
};

extern MapLights gMapLights;

// A model pass lit by the map lights of its groups: lighting on (the other lights of the manager
// keep their switches) and the groups' lights on for the pass; the lighting setting is put back
// when the pass ends.
class MapLightsPass {
public:
    MapLightsPass(const uint32_t* pIds, uint32_t n);
    ~MapLightsPass();
    MapLightsPass(const MapLightsPass&) = delete;
    MapLightsPass& operator=(const MapLightsPass&) = delete;

private:
    int m_Lighting = -1; // -1: the back end has no lighting switch
};
