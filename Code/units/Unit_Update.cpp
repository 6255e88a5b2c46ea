// The update of a unit's game turn: the current order's step through its handler, then the
// upkeep every unit does each turn. All health and stamina arithmetic is 16.16 integer, so every
// peer reaches the same values; floats from the data enter it through FloatToFixed.
#include "units/Unit.h"

#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "units/UnitTechniques.h"
#include "world/GameGlobals.h"

namespace unit_update {

// The turn in seconds as 16.16: 100 ms times 66, the rounded 16.16 form of 0.001.
constexpr int32_t kTurnSeconds = 6600;
// How long a temporary creature stays after its release, in game ms.
constexpr uint32_t kTemporaryLifetime = 3000;

int IsEngagedOrFiring(const Unit& unit) {
    return unit.m_Engaged || unit.m_EngagePoint;
}

void Burn(Unit& unit) {
    if (!unit.m_Burning) return;
    if (unit.m_BurnTimeLeft <= 0 || unit.m_BurnDamageLeft <= 0) {
        unit.m_Burning = 0;
        return;
    }
    if (unit.m_BurnTimeLeft < kTurnSeconds) {
        const int32_t rest = unit.m_BurnDamageLeft;
        unit.m_BurnDamageLeft = 0;
        unit.m_BurnTimeLeft = 0;
        unit.ChangeHealth(-rest);
        return;
    }
    const int32_t share = FixedMul(FixedDiv(kTurnSeconds, unit.m_BurnTimeLeft), unit.m_BurnDamageLeft);
    unit.m_BurnDamageLeft -= share;
    unit.m_BurnTimeLeft -= kTurnSeconds;
    unit.ChangeHealth(-share);
}

void Regenerate(Unit& unit, int idle) {
    const Data_Units* pRow = unit.GetTypeRecord();
    if (!pRow) return;
    const int32_t type = unit.m_Type;
    if (IsHorseType(type) && unit.m_pRider && IsEngagedOrFiring(*unit.m_pRider)) return;
    if (!idle && !(type == kUnitTypeMarcher && !unit.IsRunning())) return;
    if (type < kUnitTypeFirstBound || type > kUnitTypeLastBound)
        unit.ChangeStamina(FixedMul(kTurnSeconds, FloatToFixed(pRow->m_StaminaRegen)));
    const int32_t maxHealth = IntToFixed(unit.GetMaxHealth(&unit));
    const int32_t cap = FixedMul(maxHealth, FloatToFixed(pRow->m_SelfHealLimit));
    if (unit.m_Health >= cap || !idle || unit.m_Summoned) return;
    const int32_t perSecond = FixedMul(maxHealth, 655); // 1 % of max health
    unit.ChangeHealth(FixedMul(FixedMul(perSecond, kTurnSeconds),
                               FloatToFixed(unit.GetHealthRegenRate(&unit))));
    if (unit.m_Health < 0) unit.m_Health = 0;
    if (unit.m_Health > cap) unit.m_Health = cap;
}

// Running costs the type's stamina per second, scaled by the techniques and by how fast the
// unit's path runs against the type's normal speed. Without a normal speed nothing is spent.
void Tire(Unit& unit) {
    const Data_Units* pRow = unit.GetTypeRecord();
    if (!pRow || !unit.IsRunning() || unit.IsCreature() || unit.m_TemporaryCreature) return;
    const int32_t normal = FloatToFixed(gUnitManager.GetBaseRunSpeed(&unit));
    if (normal <= 0) return;
    const int32_t speed = FloatToFixed(gUnitSeams.m_pPaths->GetPathSpeed(&unit));
    int32_t cost = FixedMul(kTurnSeconds, FloatToFixed(pRow->m_RunStaminaCost));
    cost = FixedMul(cost, FloatToFixed(unit.GetTechniqueModifier(16, 1)));
    cost = FixedMul(cost, FixedDiv(speed, normal));
    unit.SpendStamina(cost);
}

} // namespace unit_update

void Unit::Update(uint32_t time) {
    using namespace unit_update;
    for (K_Vector3& v : m_TurnVectors) v = K_Vector3();
    m_TurnVectors[0] = m_Position;
    RunAnimationEvents(); // the blows the animations reached since the last turn
    if (IsInactive()) return;
    const int idle = IsIdle();

    // The ground and wake effects and the movement loop, asked of the presentation; a
    // summoned unit wears away on every turn that shows no ground effect and does not burn.
    UpdateGroundEffects();
    UpdateMoveSound();
    if (IsInactive()) return;

    // The pre-steps of the attack order, then the order's step.
    UpdateOrderHold(time);
    UpdatePendingOrder(time);
    CheckGearApproach();
    AcquireTargets(0);
    if (!IsAbilityBusyAt(0)) {
        const int32_t type = GetCurrentOrderType();
        // An idle unit's sight goes into the owner's cached sight plane; the fog rebuilds that
        // plane whenever a unit enters or leaves it.
        const int32_t idleSight = type == UnitOrders_Idle ? 1 : 0;
        if (idleSight != m_CachedSight) {
            m_CachedSight = idleSight;
            gUnitSeams.m_pSight->InvalidateUnitSight(m_Player);
        }
        // Newly idle peasants call for work; whether the player sees them is the frame's to say.
        if (type == UnitOrders_Idle && IsPeasant() && !IsIdlePose(m_AnimationState))
            gCombatSeams.m_pPresentation->AlertIdlePeasant(this, m_DrawnPosition);
        if (type == UnitOrders_Attack)
            UpdateAttack(time);
        else if (type == UnitOrders_Die)
            UpdateDying(time);
        else if (type == UnitOrders_DieMounted)
            UpdateDieMounted(time);
        else
            RunCurrentOrder(time);
    }
    m_TurnVectors[1] = m_Position;
    if (IsInactive()) return;

    if (GetCurrentOrderType() == UnitOrders_Move || m_PathingSector == kNoHandle) {
        const Data_Units* pRow = GetTypeRecord();
        m_PathingSector = gUnitSeams.m_pPaths->FindSector(pRow ? pRow->m_PathingCategory : 0,
                                                          m_Position.x, m_Position.y);
    }
    Burn(*this);
    if (IsInactive()) return;
    Regenerate(*this, idle);
    Tire(*this);
    UpdateReservedHealer();
    PruneCarriedAbilities();
    ChangeStamina(0); // the clamp
    // A temporary creature has faded out by now: it goes without a second fade.
    if (m_TemporaryCreature && !IsDeadOrDying() && time - m_TemporaryStart > kTemporaryLifetime) {
        Remove(0);
        if (IsInactive()) return;
    }
    CheckTowerGuard();

    m_DrawnPosition = m_Position;
    m_DrawnRotation = m_Orientation;
}

void Unit::ChangeHealth(int32_t delta) {
    if (delta < 0 && IsInvulnerable()) return;
    const int64_t max = int64_t(GetMaxHealth(this)) << 16;
    int64_t health = int64_t(m_Health) + delta;
    if (health > max) health = max;
    if (health < INT32_MIN) health = INT32_MIN;
    m_Health = int32_t(health);
    if (delta < 0 && (m_Type == kUnitTypeWildHorse || IsCreature()) && m_Health > 0) Flee(nullptr);
    if (m_Health <= 0 && !IsDeadOrDying()) gUnitSeams.m_pDamage->Kill(this);
}

void Unit::ChangeStamina(int32_t delta) {
    const int64_t max = int64_t(GetMaxStamina(this)) << 16;
    int64_t stamina = int64_t(m_Stamina) + delta;
    if (stamina > max) stamina = max;
    if (stamina < 0) stamina = 0;
    m_Stamina = int32_t(stamina);
}

void Unit::SpendStamina(int32_t amount) {
    ChangeStamina(amount < 0 ? 0 : -amount);
}

float Unit::GetTechniqueModifier(int32_t effectKind, int multiply) const {
    float result = multiply ? 1.0f : 0.0f;
    const int32_t clan = gUnitSeams.m_pPlayers->GetPlayerClan(m_Player);
    unit_techniques::ForEachLearnedPair(*this, clan, [&](const Data_Techniques&, int32_t kind, float value) {
        if (kind != effectKind) return;
        if (multiply) result *= value;
        else result += value;
    });
    return result;
}

int Unit::HasTechniqueEffect(int32_t effectKind) const {
    int found = 0;
    const int32_t clan = gUnitSeams.m_pPlayers->GetPlayerClan(m_Player);
    unit_techniques::ForEachLearnedPair(
        *this, clan, [&](const Data_Techniques&, int32_t kind, float) { found |= kind == effectKind; });
    return found;
}

// The healer that reserved this unit keeps the reservation while its first spell order still
// aims at this unit.
void Unit::UpdateReservedHealer() {
    if (m_ReservedHealer == kNoHandle) return;
    Unit* pHealer = GetUnitByHandle(m_ReservedHealer, 0);
    int keep = 0;
    if (pHealer && !pHealer->IsDeadOrDying()) {
        const int32_t index = pHealer->FindOrderIndex(UnitOrders_CastSpell, 1);
        const UnitOrder* pSpell = index >= 0 ? pHealer->GetOrderByIndex(uint32_t(index)) : nullptr;
        keep = pSpell && uint32_t(pSpell->m_Params[1]) == uint32_t(GetHandle());
    }
    if (!keep) m_ReservedHealer = kNoHandle;
}

namespace unit_techniques {

int ClanTechniqueBlocks(int32_t clan, int32_t (&first)[2], int32_t (&last)[2]) {
    switch (clan) {
    case 0: first[0] = 0, last[0] = 24, first[1] = 70, last[1] = 72; return 2;
    case 3: first[0] = 25, last[0] = 39, first[1] = 73, last[1] = 75; return 2;
    case 2: first[0] = 40, last[0] = 54, first[1] = 76, last[1] = 78; return 2;
    case 5: first[0] = 55, last[0] = 69, first[1] = 79, last[1] = 81; return 2;
    default: return 0;
    }
}

} // namespace unit_techniques
