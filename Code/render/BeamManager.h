#pragma once
// The game's owner of the engine beam pool: builds the 24 beam types from Data_Beams, lets
// projectiles start trails, ages and culls the beams, fades them with the local fog of war and
// draws them. One global (gBeamManager). Beams only draw: nothing simulated reads them.
#include "effects/BeamPool.h"

#include <cstdint>

class DatLoader;
struct Data_Beams;

class BeamManager {
public:
    static constexpr uint32_t kTypeCount = 24;

    BeamManager();
    ~BeamManager(); // Shutdown

    int Init(); // 1, or 0 when the type table cannot be made
    void Shutdown();
    void Reset();
    Beam* AddBeam(uint32_t typeIndex, const K_Vector3& start, BeamEndCallback pfnEnd,
                  void* pUserData, uint32_t value, float lifetime);
    // Ages the beams to the time, culls them and fades the visible ones by the fog's shade at
    // their centres (full at shade 1, none at 0.5 and below).
    void Update(uint32_t time);
    void Render();

    // The type record of a Data_Beams row; a missing row leaves the pool's defaults.
    static void BuildType(const Data_Beams& row, BeamType& type);
    void SetDatabase(const DatLoader* pLoader) { m_pDatabase = pLoader; }
    BeamPool& GetPool() { return m_Pool; }

private:
    BeamPool m_Pool;
    const DatLoader* m_pDatabase;
};

extern BeamManager& gBeamManager;

namespace beam_manager_globals {
void BuildBeamManager();
void DestroyBeamManager();
} // namespace beam_manager_globals
