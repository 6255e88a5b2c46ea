#pragma once
// What peers compare of a loaded terrain: its checksum and its answers to the height, water,
// ground-type and segment queries on fixed points, as one text. Shared by the tests that load a
// level under different drawing set-ups.
#include "world/Terrain.h"

#include <cstdio>
#include <string>

namespace terrain_digest {

inline std::string Digest(const Terrain* pTerrain) {
    if (!pTerrain) return "no terrain";
    std::string digest = std::to_string(pTerrain->ComputeChecksum());
    char line[160];
    for (float y = -3.0f; y < float(pTerrain->GetWorldHeight()) + 3.0f; y += 7.3f)
        for (float x = -3.0f; x < float(pTerrain->GetWorldWidth()) + 3.0f; x += 5.9f) {
            std::snprintf(line, sizeof line, " %a/%d/%d", double(pTerrain->GetHeight(x, y)),
                          pTerrain->IsWaterAt(x, y, 0), pTerrain->GetGroundType(x, y));
            digest += line;
        }
    for (int i = 0; i < 16; ++i) {
        K_Vector3 hit, normal;
        const K_Vector3 from(float(7 * i), float(3 * i), 40.0f);
        const K_Vector3 to(float(130 - 5 * i), 80.0f, -5.0f);
        const int hits = pTerrain->IntersectSegment(from, to, &hit, &normal);
        std::snprintf(line, sizeof line, " %d:%a,%a,%a", hits, double(hit.x), double(hit.y),
                      double(hit.z));
        digest += line;
    }
    return digest;
}

} // namespace terrain_digest
