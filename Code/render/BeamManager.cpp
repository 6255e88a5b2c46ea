/*
 * Turns rows of the beam table into type records, hands them to a pool and drives that pool
 * through each frame. SetDatabase has to come before Init for the rows to be used. In a frame,
 * Update ages and culls the beams first and then sets the fade of those still visible, ready for
 * Render.
 */
#include "render/BeamManager.h"

#include "database/DatLoader.h"
#include "world/FOW.h"
#include "world/GlobalSlot.h"

#include <new>

BeamManager::BeamManager() : m_pDatabase(nullptr) {}

BeamManager::~BeamManager() {
    Shutdown();
}

// The row keeps every stage's colour as red, green, blue, alpha; the type record keeps its
// start stage red, blue, green. The kind and blend columns are stored inverted (0 and 1 swap);
// another value is taken as its nonzero side.
void BeamManager::BuildType(const Data_Beams& row, BeamType& type) {
    type.m_Id = uint32_t(row.m_Id);
    type.m_Kind = row.m_Open2 == 0 ? 1u : 0u;
    // The fifth entry of each stage comes from a separate run of columns, 9 to 12, not from the
    // colour columns.
    const float start[5] = {row.m_Open13, row.m_Open15, row.m_Open14, row.m_Open16, row.m_Open9};
    const float a[5] = {row.m_Open17, row.m_Open18, row.m_Open19, row.m_Open20, row.m_Open10};
    const float b[5] = {row.m_Open21, row.m_Open22, row.m_Open23, row.m_Open24, row.m_Open11};
    const float end[5] = {row.m_Open25, row.m_Open26, row.m_Open27, row.m_Open28, row.m_Open12};
    for (int i = 0; i < 5; ++i) {
        type.m_Start[i] = start[i];
        type.m_StageA[i] = a[i];
        type.m_StageB[i] = b[i];
        type.m_End[i] = end[i];
    }
    type.m_AgeA = row.m_Open7;
    type.m_AgeB = row.m_Open8;
    type.m_MaxAge = uint32_t(row.m_Open30);
    type.m_Lifetime = row.m_Open32;
    type.m_BlendMode = row.m_Open31 == 0 ? 1u : 0u;
    type.m_Sides = uint32_t(row.m_Open29);
}

int BeamManager::Init() {
    Shutdown();
    BeamType* pTypes = new (std::nothrow) BeamType[kTypeCount];
    if (!pTypes) return 0;
    for (uint32_t i = 0; i < kTypeCount; ++i) {
        // With no database set the lookup is skipped, and every type keeps the values it was
        // constructed with.
        const Data_Beams* pRow = m_pDatabase ? m_pDatabase->FindBeamsRecord(int(i)) : nullptr;
        if (pRow) BuildType(*pRow, pTypes[i]);
    }
    // The table is deleted straight after this call, so the pool must not keep a pointer into it.
    const int result = m_Pool.Init(pTypes, kTypeCount);
    delete[] pTypes;
    return result;
}

void BeamManager::Shutdown() {
    m_Pool.Free();
}

void BeamManager::Reset() {
    m_Pool.RemoveAll();
    Init();
}

Beam* BeamManager::AddBeam(uint32_t typeIndex, const K_Vector3& start, BeamEndCallback pfnEnd,
                           void* pUserData, uint32_t value, float lifetime) {
    return m_Pool.AddBeam(typeIndex, start, pfnEnd, pUserData, value, lifetime);
}

void BeamManager::Update(uint32_t time) {
    m_Pool.Update(time);
    m_Pool.Cull();
    // The walk's position is kept in the pool, so nothing inside this loop may start a second
    // walk.
    for (Beam* pBeam = m_Pool.FirstVisible(); pBeam; pBeam = m_Pool.NextVisible()) {
        K_Vector3 centre;
        pBeam->GetCentre(centre);
        const float shade = gFOW.GetShade(centre.x, centre.y);
        // Stretches the upper half of the shade over the whole fade: 0.75 gives 0.5, and 0.5 gives
        // 0.
        pBeam->m_Fade = shade >= 0.5f ? (shade - 0.5f) * 2.0f : 0.0f;
    }
}

void BeamManager::Render() {
    m_Pool.Render();
}

namespace beam_manager_globals {
GlobalSlot<BeamManager> sBeamManager;
void BuildBeamManager() {
    BuildGlobalSlot<BeamManager, sBeamManager>();
}
void DestroyBeamManager() {
    DestroyGlobalSlot<BeamManager, sBeamManager>();
}
} // namespace beam_manager_globals

constinit BeamManager& gBeamManager = beam_manager_globals::sBeamManager.m_Object;
