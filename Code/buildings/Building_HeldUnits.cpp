// Combining: a full docking building of a combining type (its row names the seconds to combine)
// takes over the units docked at it, holds them while the combination runs, then makes one unit
// of the row's result type. A cancel or the building's end lets the held units out again. The
// type-52 building throws lightning while it combines.
#include "buildings/Building.h"

#include "buildings/BuildingSeams.h"
#include "buildings/DockingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"
#include "net/Turns.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldSeams.h"

#include <algorithm>

namespace building_heldunits_internal {
constexpr int32_t kTurnSeconds = int32_t(Turns::kTurnSecondsFixed);
constexpr int32_t kHundred = 100 << 16;
constexpr int32_t kLightningType = 52;
constexpr int32_t kSoundType = 39; // the result whose making is heard
constexpr int32_t kMadeSound = 416;

// (random -2..2 + 3) seconds, in ms.
int32_t DrawLightningInterval() {
    return int32_t((gBuildingRand.NextFloat(-2.0f, 2.0f) + 3.0f) * 1000.0f);
}

HeldUnitEntry FromDocked(const DockingEntry& d) {
    HeldUnitEntry e{};
    e.m_Unit = d.m_UnitHandle;
    int32_t* w = e.m_Words;
    w[kHeldUnitType] = d.m_UnitType;
    w[kHeldCombineProgress] = 0;
    w[kHeldHealth] = d.m_Health;
    w[kHeldStamina] = d.m_Stamina;
    w[kHeldWarParty] = d.m_WarParty;
    w[kHeldLocalGroup] = d.m_LocalGroup;
    w[kHeldReplicatedGroup] = d.m_ReplicatedGroup;
    w[kHeldGearType] = d.m_GearType;
    w[kHeldDockTime] = int32_t(d.m_DockTime);
    w[kHeldMaxHealth] = d.m_MaxHealth;
    w[kHeldMaxStamina] = d.m_MaxStamina;
    w[kHeldBay] = d.m_Bay;
    return e;
}
} // namespace building_heldunits_internal

int Building::TakeDockedUnits() {
    using namespace building_heldunits_internal;
    if (IsDestroyed() || !m_pTypeRecord) return 0;
    StopGroup2Effects();
    StartWorkingEffects();
    m_HeldUnits.RemoveAll();
    const uint32_t handle = GetHandle();
    const int32_t n = gDockingManager.CountDockedAt(handle);
    if (n < m_pTypeRecord->m_DockingCapacity || !gDockingManager.IsBuildingFull(handle)) return 0;
    for (int32_t i = 0; i < n; ++i) {
        DockingEntry docked;
        gDockingManager.GetDockedEntry(docked, handle, 0);
        if (docked.m_UnitType == -1) break;
        m_HeldUnits.AddTail(FromDocked(docked));
        gDockingManager.RemoveDockedEntry(handle, 0);
    }
    gDockingManager.RemoveDockedEntries(handle);
    m_HoldingUnits = 1;
    m_LightningTime = int32_t(gGameTimer.GetGameTime());
    m_LightningInterval = DrawLightningInterval();
    return 1;
}

void Building::UpdateHeldUnits(uint32_t gameTime) {
    using namespace building_heldunits_internal;
    K_List<HeldUnitEntry>::Node* pFirst = m_HeldUnits.GetHeadNode();
    if (!m_HoldingUnits || !pFirst || !m_pTypeRecord) return;
    int32_t* first = pFirst->m_Data.m_Words;
    // No seconds in the row: the combination takes one turn.
    const int32_t seconds = m_pTypeRecord->m_CombineSeconds;
    first[kHeldCombineProgress] += seconds > 0 ? FixedDiv(FixedMul(kHundred, kTurnSeconds), seconds << 16) : kHundred;
    if (first[kHeldCombineProgress] >= kHundred) {
        StopWorkingEffects();
        StopGroup2Effects();
        const int32_t result = m_pTypeRecord->m_CombinedUnitType;
        Unit* pUnit = SpawnUnit(result, m_Owner);
        if (!pUnit) return; // tried again next turn
        BuildingPresentation& presentation = *gBuildingSeams.m_pPresentation;
        if (result == kSoundType) presentation.PlaySoundAt(this, kMadeSound);
        presentation.MinimapPing(this);
        gPlayerManager.AddStat(m_Owner, kStatUnitsTrained);
        pUnit->m_WarParty = first[kHeldWarParty];
        NoteUnitStateChange();
        if (HasComputerOwner()) gBuildingSeams.m_pManagers->TellUnitFromBuilding(this, pUnit);
        presentation.UnitCameOut(this, pUnit);
        pFirst->m_Data.m_Unit = kBuildingNoHandle;
        first[kHeldCombineProgress] = 0;
        first[kHeldUnitType] = -1;
        first[kHeldWarParty] = first[kHeldLocalGroup] = first[kHeldReplicatedGroup] = -1;
        m_HoldingUnits = 0;
        return;
    }
    if (m_Type != kLightningType || int32_t(gameTime - uint32_t(m_LightningTime)) <= m_LightningInterval) return;
    // Drawn here, not by the drawing, so that every peer draws alike whatever it shows.
    TerrainSeam& terrain = GetTerrainSeam();
    const float dx = gBuildingRand.NextFloat(-10.0f, 10.0f);
    const float dy = gBuildingRand.NextFloat(-10.0f, 10.0f);
    const uint32_t duration = uint32_t(gBuildingRand.NextInRange(250, 500));
    const float maxX = std::max(0.0f, terrain.GetWorldWidth() - 1.0f);
    const float maxY = std::max(0.0f, terrain.GetWorldHeight() - 1.0f);
    const K_Vector3 point(std::clamp(m_Position.x + dx, 0.0f, maxX), std::clamp(m_Position.y + dy, 0.0f, maxY), 30.0f);
    gBuildingSeams.m_pPresentation->LightningBolt(this, point, duration);
    m_LightningTime = int32_t(gameTime);
    m_LightningInterval = DrawLightningInterval();
}

// A unit that cannot be made again stays held (the cancel can be tried again) unless the
// building is gone, so that a full unit pool does not lose it.
void Building::ReleaseHeldUnits() {
    if (!m_HoldingUnits) return;
    K_List<HeldUnitEntry> kept(4, 2);
    HeldUnitEntry e;
    while (m_HeldUnits.RemoveHead(&e)) {
        const int32_t* w = e.m_Words;
        if (w[kHeldUnitType] == -1) continue;
        Unit* pUnit = SpawnUnit(w[kHeldUnitType], m_Owner);
        if (!pUnit) {
            kept.AddTail(e);
            continue;
        }
        pUnit->m_Health = w[kHeldHealth];
        pUnit->m_Stamina = w[kHeldStamina];
        pUnit->m_WarParty = w[kHeldWarParty];
        NoteUnitStateChange();
        gDockingServices->SetControlGroups(pUnit, w[kHeldLocalGroup], w[kHeldReplicatedGroup]);
        if (HasComputerOwner()) gBuildingSeams.m_pManagers->TellUnitFromBuilding(this, pUnit);
        if (w[kHeldGearType] != -1) gDockingServices->EquipGear(pUnit, w[kHeldGearType]);
        gBuildingSeams.m_pPresentation->UnitCameOut(this, pUnit);
    }
    if (IsDestroyed() || !kept.GetCount()) {
        m_HoldingUnits = 0;
        return;
    }
    while (kept.RemoveHead(&e)) m_HeldUnits.AddTail(e);
}
