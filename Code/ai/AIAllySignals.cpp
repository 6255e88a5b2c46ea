// An allied player's minimap signals: "look here" makes the signalled sector the computer
// player's target, "fight here" sends its launched war parties and its free army there at once.
#include "ai/AI.h"
#include "ai/AIWarParty.h"

#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/MinimapPoint.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <vector>

// The category-0 sector of the free spot nearest the signalled minimap point.
uint32_t AI::FindSignalSector(float u, float v) const {
    TerrainSeam& terrain = GetTerrainSeam();
    const int32_t columns = terrain.GetVertexColumns(), rows = terrain.GetVertexRows();
    if (columns < 2 || rows < 2) return kAINoSector;
    K_Vector3 point;
    if (!MinimapPointToWorld(uint32_t(columns - 1), uint32_t(rows - 1), u, v, point.x, point.y)) return kAINoSector;
    const float reach = terrain.GetWorldWidth() > terrain.GetWorldHeight() ? terrain.GetWorldWidth() : terrain.GetWorldHeight();
    K_Vector3 spot;
    if (!FindFreePosition(point, 1.0f, spot, nullptr, reach, nullptr, 0)) return kAINoSector;
    return FindTallySector(spot);
}

void AI::OnAllyLookSignal(float u, float v) {
    const uint32_t sector = FindSignalSector(u, v);
    if (sector == kAINoSector) return;
    ++m_Counters[kCounterAllySignals];
    if (m_TargetSector == kAINoSector) m_TargetSector = sector;
    m_ForcedTargetSector = sector;
    Retarget();
}

void AI::OnAllyFightSignal(float u, float v) {
    const uint32_t sector = FindSignalSector(u, v);
    if (sector == kAINoSector) return;
    ++m_Counters[kCounterAllySignals];
    auto sendOff = [&](int32_t index) {
        m_WarParties[index].SetMission(kMissionAssault, 50, -1, -1, kAINoSector, kAINoSector,
                                       sector);
        m_WarParties[index].Launch(1);
    };
    // The parties out already are sent as they stand: each is ended and its members start a new
    // party with the signalled sector for its attack.
    std::vector<int32_t> launched;
    for (int32_t i = 0; i < kWarPartyCount; ++i)
        if (m_WarParties[i].IsActive() && m_WarParties[i].IsLaunched()) launched.push_back(i);
    for (int32_t i : launched) {
        std::vector<uint16_t> help;
        for (int k = 0; k < kWarPartySlots; ++k) {
            Unit* p = m_WarParties[i].GetSlotUnit(k);
            if (p && !p->IsDeadOrDying()) help.push_back(uint16_t(p->GetHandle()));
        }
        m_WarParties[i].Disband();
        const int32_t index = FindFreeWarParty();
        if (index == -1) return;
        for (uint16_t h : help)
            if (Unit* p = GetUnitByHandle(h, 0)) m_WarParties[index].AddMember(p, 3);
        sendOff(index);
    }
    for (AIWarParty& w : m_WarParties)
        if (w.IsActive() && !w.IsLaunched()) w.Disband();
    const int32_t index = FindFreeWarParty();
    if (index == -1) return;
    int joined = 0;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(m_PlayerId, cursor); p; p = gUnitManager.GetNextPlayerUnit(m_PlayerId, cursor)) {
        if (p->IsFree() || p->IsDeadOrDying() || p->m_Garrisoned || p->m_WarParty >= 0 || p->IsPeasant() ||
            IsExcludedType(p->m_Type))
            continue;
        m_WarParties[index].AddMember(p, 3);
        joined = 1;
    }
    if (joined) sendOff(index);
}
