#include "units/Unit.h"

#include "buildings/Building.h"
#include "units/RiziruGear.h"
#include "units/UnitUpkeep.h"

namespace unit_upkeep_internal {
TowerEntrySeam sNoTowers;
constexpr float kTowerFadeMs = 600.0f;
} // namespace unit_upkeep_internal

TowerEntrySeam* gpTowerEntrySeam = &unit_upkeep_internal::sNoTowers;

void ResetTowerEntrySeam() { gpTowerEntrySeam = &unit_upkeep_internal::sNoTowers; }

void Unit::ReleaseRiziruGear() {
    if (!m_pRiziruGear) return;
    RiziruGear* pGear = m_pRiziruGear;
    m_pRiziruGear = nullptr;
    gRiziruGearManager.ReleaseRiziruGear(pGear);
}

void Unit::EnterTower(uint32_t building) {
    m_WorkBuilding = building;
    ReserveEntrance(building);
    m_TowerExit[0] = m_TowerExit[1] = -1;
    m_Garrisoned = 1;
    NoteUnitStateChange();
    if (m_Selected) gpTowerEntrySeam->DeselectLocal(this);
    K_Vector3 stand = m_Position;
    float sight = 0.0f;
    const int tower = gpTowerEntrySeam->OccupyTower(building, this, stand, sight);
    PlayAnimation(10, -1, 1);
    UnitOrder order{};
    order.m_Type = UnitOrders_InWatchtower;
    order.m_Mode = 1;
    SetOrder(&order);
    if (!tower) return;
    SetPositionExact(stand.x, stand.y, stand.z + 0.01f);
    SetSightRadius(sight);
}

float Unit::GetTowerFade() const {
    const float t = float(GetDisplacementTimeLeft()) / unit_upkeep_internal::kTowerFadeMs;
    switch (GetCurrentOrderType()) {
    case UnitOrders_Attack:
    case UnitOrders_CastSpell:
    case UnitOrders_InWatchtower: return 1.0f;
    case UnitOrders_LeaveWatchtower: return t;
    default: return 1.0f - t;
    }
}

int Unit::IsStaminaFull() const { return int64_t(m_Stamina) == int64_t(GetMaxStamina(this)) << 16; }

int Unit::IsType19Class() const { return m_Type == 19 || (m_Type == 130 && IsExpansionGame()); }
