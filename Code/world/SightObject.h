#pragma once
// The world-object base of what sees through the fog of war (buildings, units, magic objects):
// a sight radius, its size in fog cells, and the point from which the fog measures it. The fog
// of war only ever reads the sight position; the subclasses move it after they move.
#include "world/WorldObject.h"

class SightObject : public WorldObject {
public:
    SightObject();
    ~SightObject() override;

    // The factor on the squared sight radius while the observer stands on a cover vertex.
    virtual float GetCoverSightFactor();

    // The radius in world units and its cell count int((1 + r) / 2), at least 1: the fog grid
    // has a vertex every 2 world units. Only ClearSightRadius gives 0 cells.
    void SetSightRadius(float radius);
    void ClearSightRadius();
    void UpdateSightPosition(); // the position, unless the hold flag is set

    int32_t m_HoldSightPosition;
    int32_t m_CachedSight; // units: drawn into the player's cached unit-sight plane
    float m_SightRadius;
    int32_t m_SightRadiusCells;
    K_Vector3 m_SightPosition;
};
