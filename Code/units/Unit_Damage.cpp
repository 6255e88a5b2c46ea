// Damage, death and removal. Every hit on a unit goes through TakeDamage: the split between a
// rider and its horse, burning, the defences, the rain, the difficulty, points and statistics,
// the knock-down, and death through Kill, which gives the dying order and undoes the unit's
// ties. The blows of the attack animations land here too (the melee-hit commands 0 and 1).
// Health and stamina are 16.16; data floats enter through FloatToFixed, saturating, and a value
// that is not a number gives 0.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "script/ToolScript.h"
#include "units/PlayerSelections.h"
#include "units/Unit.h"
#include "units/UnitTechniques.h"
#include "units/ProjectileCommands.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/PathingGroup.h"
#include "world/WorldObject.h"
#include "world/WorldSeams.h"
#include "k_standard/K_MathFunctions.h"

#include <cmath>
#include <cstring>

namespace unitdamage_internal {

constexpr uint32_t kLyingTime = 11500; // ms between the end of the fall and the removal
constexpr int32_t kHitCommand = 0;
constexpr int32_t kHitCommandWithImpact = 1;
// Bounds for PlayImpact's arguments: StrikeBlow drops impact kinds outside 0 to 16 and armour
// kinds outside 0 to 3.
constexpr int32_t kImpactKinds = 17;
constexpr int32_t kArmourKinds = 4;

int32_t ToFixed(float value) {
    // Infinite values fail this test too and give 0, not the saturated maximum.
    return std::isfinite(value) ? FloatToFixed(value) : 0;
}

// The product kept within the 32-bit range (damage from data must not wrap into healing).
int32_t SaturatingMul(int32_t a, int32_t b) {
    // Both factors are 16.16, so the 64-bit product carries 32 fraction bits and the shift brings
    // it back to 16: 2.0 x 1.5 is 131072 x 98304 >> 16 = 196608, which is 3.0.
    const int64_t product = (int64_t(a) * int64_t(b)) >> 16;
    if (product > INT32_MAX) return INT32_MAX;
    if (product < INT32_MIN) return INT32_MIN;
    return int32_t(product);
}

int32_t ScaleBy(int32_t value, float factor) {
    return SaturatingMul(value, ToFixed(factor));
}

// The opposite kept within range: the smallest value has no opposite of its own.
int32_t Negated(int32_t value) {
    // TakeDamage turns a loss into a health change with this; a plain minus would overflow on the
    // smallest value.
    return value == INT32_MIN ? INT32_MAX : -value;
}

Unit* AsUnit(WorldObject* pObject) {
    return pObject && pObject->GetKind() == kObjectKindUnit ? static_cast<Unit*>(pObject) : nullptr;
}

// Horses, animals and creatures are left out of the lost and killed statistics, and striking them
// gives no yin or yang.
int IsUncountedType(const Unit& unit) {
    return IsHorseType(unit.m_Type) || IsAnimalType(unit.m_Type) || unit.IsCreature();
}

const Data_WorldVariables* WorldVariables() {
    // The row may be missing, so each caller tests it and has a default of its own.
    return gDatLoader.FindWorldVariablesRecord(0);
}

// The rider's share of a hit: half from anything that is not an armed unit, else the rider share
// of the attacker's ranged weapon, or of its close-combat weapon when it has both and that one
// deals this kind. An attacker with only a close-combat weapon has no ranged share: 0.
float RiderShare(Unit* pAttacker, int32_t kind) {
    if (!pAttacker) return 0.5f;
    const int close = pAttacker->HasWeapon(0, pAttacker), ranged = pAttacker->HasWeapon(1, pAttacker);
    if (!close && !ranged) return 0.5f;
    if (close && ranged && pAttacker->GetWeaponDamageKind(0, pAttacker) == kind)
        return pAttacker->GetWeaponRiderShare(0, pAttacker);
    return pAttacker->GetWeaponRiderShare(1, pAttacker);
}

// A horse that dies or is freed lets its rider go: a forced dismount, in place when the rider
// is mounting or has no room for a new order.
void ReleaseRider(Unit& horse) {
    Unit* pRider = horse.m_pRider;
    // A rider who is already dying keeps the dying order; a dismount would replace it.
    if (!pRider || pRider->IsDeadOrDying()) return;
    UnitOrder* pCurrent = pRider->GetCurrentOrder();
    if (pCurrent && (pCurrent->m_Type == UnitOrders_Mount || pRider->GetFreeOrderSlots() == 0)) {
        // Overwriting the type needs no free order slot. As SetOrder is not called on this path,
        // the state change is reported by hand.
        pCurrent->m_Type = UnitOrders_ForcedDismount;
        NoteUnitStateChange();
    } else {
        UnitOrder order{};
        order.m_Type = UnitOrders_ForcedDismount;
        order.m_Mode = pRider->GetOrderMode();
        order.m_Commanded = 1;
        pRider->SetOrder(&order);
    }
    // After the dismount order the rider's abilities, fight and engage point are dropped too, on
    // both paths.
    gCombatSeams.m_pCombat->StopBusyAbilities(pRider);
    pRider->Disengage();
    pRider->ClearEngagePoint();
}

// A new order of a type pushed with the mode of the unit's current order.
void PushPlainOrder(Unit& unit, int32_t type) {
    UnitOrder order{};
    order.m_Type = type;
    order.m_Mode = unit.GetOrderMode();
    unit.PushOrder(&order, 0);
}

constexpr float kFleeMapMargin = 2.0f;
constexpr float kFullTurn = 6.2831855f;
constexpr float kRollOverDrop = -2.25f; // 1.5 x -1.5
constexpr int32_t kLotusCoat = 10;
constexpr int32_t kStrikeTechnique = 17;
constexpr int32_t kNoThrowTechnique = 29;

float GroundHeight(float x, float y) {
    return GetTerrainSeam().GetHeight(x, y);
}

// The ground's normal from the heights one unit to either side.
K_Vector3 GroundNormal(float x, float y) {
    // Half the height difference across two units is the slope: heights 2 and 1 on either side
    // give -0.5 in x. The z of 1 keeps the vector from being zero, so it can be normalised.
    K_Vector3 n(-(GroundHeight(x + 1.0f, y) - GroundHeight(x - 1.0f, y)) * 0.5f,
                -(GroundHeight(x, y + 1.0f) - GroundHeight(x, y - 1.0f)) * 0.5f, 1.0f);
    n.Normalize();
    return n;
}

// The claims between riders and horses, and the followers, undone. Each follower is taken off
// the list before it is told, so a list that does not shrink cannot hold the turn.
void UndoClaims(Unit& unit) {
    unit.ReleaseRidingPartners(); // riding too: a pair never outlives one of its units
    unit.StopFollowing();
}

} // namespace unitdamage_internal

// Tells whether a blow is heavy enough to knock the victim down. It must be asked before the loss
// is applied, because it compares the hit with the health still left.
int Unit::IsKnockdownHit(int32_t health, int32_t kind) const {
    if (kind != 0 && kind != 2 && kind != 4) return 0;
    if (m_Health <= 0) return 0;
    // Both values are cut to whole points. With a maximum of 200 and 15 left, the hit must reach
    // 30; with 5 left, the tenth of the maximum decides and it must reach 20.
    const int32_t damage = health >> 16, left = m_Health >> 16;
    return damage >= 2 * left && damage * 10 >= GetMaxHealth(this);
}

// Stores the blow's direction and a strength from 0 to 1 for the fall.
void Unit::RecordHit(const K_Vector3& direction, int32_t health) {
    m_HitRecord.m_Direction = direction;
    const float maxHealth = float(GetMaxHealth(this));
    // (damage - 0.1 max) / (0.15 max - 0.1 max); a type without health is hit at full strength.
    if (maxHealth <= 0.0f) {
        m_HitRecord.m_Strength = 1.0f;
        return;
    }
    const float damage = float(health) / 65536.0f;
    // With a maximum of 200, 20 damage gives 0, 25 gives 0.5 and 30 gives 1; smaller and larger
    // hits are clamped.
    float strength = (damage - 0.1f * maxHealth) / (0.15f * maxHealth - 0.1f * maxHealth);
    strength = strength < 0.0f ? 0.0f : (strength > 1.0f ? 1.0f : strength);
    m_HitRecord.m_Strength = strength;
}

// Scales the hit step by step, applies the loss, then hands out rewards and reports. The result is
// health plus stamina taken in 16.16, capped at what the victim had left; a unit that cannot be
// hurt gives 0.
int32_t Unit::TakeDamage(int32_t attackingPlayer, WorldObject* pAttacker, int32_t health,
                         int32_t stamina, int32_t kind, const K_Vector3& effectPoint,
                         const K_Vector3& direction, int burn, int32_t burnTime, int raw) {
    using namespace unitdamage_internal;
    if (IsInactive() || m_Garrisoned || IsInvulnerable()) return 0;
    CombatSeam& combat = *gCombatSeams.m_pCombat;
    Unit* pAttackerUnit = AsUnit(pAttacker);

    if (m_pMount && m_Riding) {
        // f stays with the rider and 1 - f goes to the horse: 40 damage at 0.5 gives 20 to each.
        const float f = RiderShare(pAttackerUnit, kind);
        // A zero share is raised to 0.001 for stamina, so neither half of the pair is left out
        // entirely; the health share may be exactly 0.
        const float horseStaminaShare = 1.0f - f == 0.0f ? 0.001f : 1.0f - f;
        const float riderStaminaShare = f == 0.0f ? 0.001f : f;
        // The horse takes its part through a TakeDamage of its own, with its own defences. This
        // has to precede the lines below, which cut health and stamina down to the rider's part.
        m_pMount->TakeDamage(attackingPlayer, pAttacker, ScaleBy(health, 1.0f - f),
                             ScaleBy(stamina, horseStaminaShare), kind, effectPoint, direction,
                             burn, burnTime, raw);
        health = ScaleBy(health, f);
        stamina = ScaleBy(stamina, riderStaminaShare);
    }
    if (IsHorseType(m_Type)) {
        const int32_t neigh = gUnitRand.NextInRange(0, 100);
        if (neigh < 10) gCombatSeams.m_pPresentation->PlaySpeech(this, -1);
    }
    if (pAttackerUnit && pAttackerUnit->m_Type == kUnitTypeAlarming)
        gCombatSeams.m_pPresentation->AlertLocalPlayer(this, m_Position);

    if (burn) {
        const Data_WorldVariables* pWorld = WorldVariables();
        const float immediate = pWorld ? pWorld->m_ImmediateBurnShare : 1.0f;
        // 40 damage with an immediate share of 0.25 lands 10 now and sets 30 aside. The split
        // comes before rain, defence and difficulty, so the part set aside is not scaled by them
        // here. Without the data row the whole hit lands at once.
        const int32_t now = ScaleBy(health, immediate);
        // A unit already on fire keeps its running amount and time; a further burning hit adds
        // just its immediate part.
        if (!m_Burning) {
            m_BurnDamageLeft = health - now;
            // A burn time of 0 means the default from the world row, turned from seconds into
            // 16.16.
            m_BurnTimeLeft =
                burnTime != 0 ? burnTime : IntToFixed(pWorld ? pWorld->m_BurnSeconds : 0);
        }
        m_Burning = 1;
        health = now;
    }

    if (kind == 3) {
        float rain = combat.GetRainFraction();
        // Clamped to 0..1, so rain removes at most 30 percent of a kind 3 hit: half rain leaves
        // 0.85, full rain 0.7.
        rain = rain > 1.0f ? 1.0f : (rain < 0.0f ? 0.0f : rain);
        if (rain > 0.0f) health = ScaleBy(health, 1.0f - 0.3f * rain);
    }
    // A multiplier on what gets through: 0.5 halves the hit and 1.25 makes it worse.
    const float defense = GetDefense(this, kind);
    health = ScaleBy(health, defense);
    stamina = ScaleBy(stamina, defense);
    if (kind >= 0 && kind <= 5) gCombatSeams.m_pPresentation->PlaySpeech(this, 8 + kind);
    if ((kind == 2 || kind == 3 || kind == 4) && m_pMount && m_Riding)
        m_pMount->ThrowRider(0, 0, 0);
    // A raw hit skips this one factor; the defence above and the difficulty below still apply to
    // it.
    if (!raw) {
        const float taken = GetDamageTakenFactor(this);
        health = ScaleBy(health, taken);
        stamina = ScaleBy(stamina, taken);
    }
    if (pAttackerUnit) {
        const Data_Units* pRow = pAttackerUnit->GetTypeRecord();
        const float k = pRow ? pRow->m_PointDamageBonus : 0.0f;
        // A bonus of 0.02 with 10 points makes the health damage 1.2 times as large. Stamina
        // damage is not raised.
        if (k != 0.0f) {
            const int clan = gUnitSeams.m_pPlayers->GetPlayerClan(pAttackerUnit->m_Player);
            const int32_t points =
                combat.GetPlayerPoints(pAttackerUnit->m_Player, (clan == 2 || clan == 3) ? 0 : 1);
            health = ScaleBy(health, 1.0f + k * float(points));
        }
    }
    const float difficulty = combat.GetDifficultyFactor(m_Player);
    health = ScaleBy(health, difficulty);
    stamina = ScaleBy(stamina, difficulty);
    // Decided on the fully scaled hit and before ChangeHealth, while m_Health is still the value
    // the blow met. Each hit overwrites the previous answer.
    m_HitRecord.m_Hit = IsKnockdownHit(health, kind);

    const int32_t healthLeft = m_Health > 0 ? m_Health : 0;
    const int32_t staminaLeft = m_Stamina > 0 ? m_Stamina : 0;
    // A hit of 50 on a unit with 20 left counts as 20, and a negative one as 0. Rewards and the
    // return value use these capped amounts, while the full amount goes to ChangeHealth.
    int32_t healthTaken = health < healthLeft ? health : healthLeft;
    int32_t staminaTaken = stamina < staminaLeft ? stamina : staminaLeft;
    if (healthTaken < 0) healthTaken = 0;
    if (staminaTaken < 0) staminaTaken = 0;
    // Added in 64 bits, because two large 16.16 values can exceed the 32-bit range.
    const int64_t sum = int64_t(healthTaken) + int64_t(staminaTaken);
    const int32_t dealt = sum > INT32_MAX ? INT32_MAX : int32_t(sum);
    if (attackingPlayer != m_Player)
        combat.EarnForDamageTaken(m_Player, healthTaken > staminaTaken ? healthTaken : staminaTaken);

    // Remembered from before the loss, so that further hits on a unit already at zero do not count
    // the death again.
    const int hadHealth = m_Health > 0;
    Unit* pLinked = combat.GetDamageShareLink(this);
    if (pLinked && pLinked != this && !pLinked->IsDeadOrDying() && !pLinked->m_Garrisoned) {
        // Battle gear shares the loss between the two: each its fraction of the world row.
        const Data_WorldVariables* pWorld = WorldVariables();
        const float linkedShare = pWorld ? pWorld->m_LinkedDamageShare : 0.0f;
        const float ownShare = pWorld ? pWorld->m_OwnDamageShare : 1.0f;
        // The partner's part goes straight to its health and stamina and not through TakeDamage,
        // so the link is not followed back and no defence is applied twice. Without the world row
        // the victim bears it all.
        pLinked->ChangeHealth(Negated(ScaleBy(health, linkedShare)));
        pLinked->ChangeStamina(Negated(ScaleBy(stamina, linkedShare)));
        ChangeHealth(Negated(ScaleBy(health, ownShare)));
        ChangeStamina(Negated(ScaleBy(stamina, ownShare)));
    } else {
        ChangeHealth(Negated(health));
        ChangeStamina(Negated(stamina));
    }

    // A war party of -1 means none. The health taken is turned from 16.16 into plain points.
    if (pAttackerUnit && attackingPlayer != m_Player && pAttackerUnit->m_WarParty != -1)
        combat.CreditWarPartyDamage(pAttackerUnit->m_Player, pAttackerUnit->m_WarParty,
                                    float(healthTaken) / 65536.0f);
    if (m_WarParty != -1) combat.CountWarPartyHit(m_Player, m_WarParty, attackingPlayer);
    if (pAttackerUnit && attackingPlayer != m_Player) {
        // An attacker in garrison earns half: 20 points of damage are rewarded as 10.
        if (pAttackerUnit->m_Garrisoned)
            combat.EarnForDamage(attackingPlayer, pAttackerUnit, healthTaken / 2);
        else if (pAttackerUnit->IsPeasant())
            combat.EarnForPeasantDamage(attackingPlayer, pAttackerUnit, healthTaken);
        else
            combat.EarnForDamage(attackingPlayer, pAttackerUnit, healthTaken);
        if (m_Player != kAnimalPlayer) {
            combat.TellComputerPlayer(this, 5);
            combat.TellComputerPlayerOfAttacker(this, pAttackerUnit);
        }
    }

    if (m_Health <= 0) {
        // The strength matters for a knock-down alone; for other deaths the direction stored below
        // is enough.
        if (m_HitRecord.m_Hit) RecordHit(direction, health);
        if (hadHealth) {
            m_HitRecord.m_Direction = direction;
            if (!IsUncountedType(*this)) combat.CountUnitLost(this);
        }
        if (pAttackerUnit && hadHealth) combat.EarnForUnitKill(pAttackerUnit->m_Player, m_Type);
        if (pAttackerUnit && !pAttackerUnit->IsDeadOrDying())
            gCombatSeams.m_pPresentation->PlaySpeech(pAttackerUnit, 21);
        // Attacking player -1, used by KillOutright and the technique strikes, credits the kill to
        // nobody. The loss above is still counted for the owner.
        if (hadHealth && attackingPlayer != -1 && !IsUncountedType(*this)) {
            combat.CountUnitKilled(attackingPlayer, this);
            if (IsHero() && m_Type != kUnitTypeCharger)
                combat.CountHeroKilled(attackingPlayer, this);
        }
    }
    gCombatSeams.m_pPresentation->PlayHit(this, kind, effectPoint);
    combat.TriggerOnDamage(this, pAttackerUnit, raw);
    // The strikes call TakeDamage again without an attacker, so this line is skipped in the inner
    // call and the recursion ends there.
    if (pAttackerUnit) ApplyTechniqueStrikes(pAttackerUnit);
    if (pAttackerUnit && pAttackerUnit->m_Type == kUnitTypeAlarming && !IsDeadOrDying())
        OnAttacked(pAttackerUnit);
    // StrikeBlow bases life drain, stamina drain and splash on this value.
    return dealt;
}

void Unit::ApplyTechniqueStrikes(Unit* pAttacker) {
    using namespace unitdamage_internal;
    const Data_Units* pRow = pAttacker->GetTypeRecord();
    int32_t first[2], last[2];
    // Fills up to two ranges of technique numbers, both ends included. A missing type row is
    // passed on as clan -1.
    const int blocks = unit_techniques::ClanTechniqueBlocks(pRow ? pRow->m_Clan : -1, first, last);
    const K_Vector3 from = pAttacker->m_Position;
    for (int b = 0; b < blocks; ++b) {
        for (int32_t t = first[b]; t <= last[b]; ++t) {
            // The range test comes first, so no bit beyond the set's size is read.
            if (uint32_t(t) >= pAttacker->m_Techniques.GetBitCount() ||
                !pAttacker->m_Techniques.Test(uint32_t(t)))
                continue;
            const Data_Techniques* p = gDatLoader.FindTechniquesRecord(t);
            if (!p || p->m_EffectKind1 != kStrikeTechnique) continue;
            // An earlier strike of the loop may have changed the victim's state, so it is checked
            // again before each one.
            if (IsInactive()) return;
            // The word at byte 76 both asks for burning and gives its time.
            TakeDamage(-1, nullptr, ToFixed(p->m_EffectValue1), 0, p->m_Open17, from, from,
                       p->m_AbilityAmount != 0, p->m_AbilityAmount, 0);
        }
    }
}

int32_t Unit::KillOutright() {
    // Maximum plus current health leaves a surplus for factors below 1: with 100 and 60 the amount
    // is 160, still 80 after a defence factor of 0.5.
    const int32_t amount = IntToFixed(GetMaxHealth(this)) + m_Health;
    return TakeDamage(-1, nullptr, amount, 0, 2, m_Position, m_Position, 0, 0, 1);
}

// Gives the dying order and cuts the unit's ties. A unit already dying is refused unless a Remove
// order is running; the result is 0 on every path.
int Unit::Kill() {
    using namespace unitdamage_internal;
    // Read before ClearOrders, which wipes the order it looks at.
    const int removing = GetCurrentOrderType() == UnitOrders_Remove;
    if (!removing && IsDeadOrDying()) return 0;
    if (IsInactive()) return 0;
    // Holds when m_Removing was already set on entry, which means a Kill reached again while a
    // removal is in progress; the death cry is then left out.
    const int silent = removing && m_Removing;
    if (removing) m_Removing = 1;
    // Killed on a watchtower: out of it, the body comes down before it lies.
    if (m_Garrisoned) StartTowerDrop(gGameTimer.GetGameTime());
    ClearOrders();
    UnitOrder dying{};
    // A horse being ridden has m_Riding set as well, so the type test keeps it on the plain death;
    // DieMounted is for the rider.
    dying.m_Type = (!IsHorseType(m_Type) && m_Riding && m_pMount) ? UnitOrders_DieMounted
                                                                  : UnitOrders_Die;
    dying.m_Mode = kOrderModeNormal;
    SetOrder(&dying);
    m_AnimationStarted = 1;
    m_Removing = 0;
    ResetKnockback();
    Disengage();
    ClearEngagePoint();
    if (!silent && !m_HitRecord.m_Hit) gCombatSeams.m_pPresentation->PlaySpeech(this, 14);

    CombatSeam& combat = *gCombatSeams.m_pCombat;
    combat.TriggerOnDeath(this);
    combat.TellSpecialManagersOfDeath(this);
    gUnitSeams.m_pPlayers->DeselectLocalSilently(this);
    m_TowerExit[0] = m_TowerExit[1] = -1;
    if (gCombatSeams.m_pSelections) gCombatSeams.m_pSelections->DropFromPlayerSelections(this);

    // Goes before UndoClaims, because it finds the rider through the very link that is undone
    // there.
    ReleaseRider(*this);
    UndoClaims(*this);
    return 0;
}

// For a unit already dying this changes nothing but the fade flag; otherwise it goes through the
// full Kill first.
void Unit::Remove(int fade) {
    if (!IsDeadOrDying()) Kill();
    m_FadeFlag = fade ? 1 : 0;
}

// Two draws decide: whether the horse rears, then whether the rider comes off. It returns 0 when
// this is not a ridden horse or its coat protects it, and 1 otherwise, even if neither draw
// succeeds.
int Unit::ThrowRider(int force, int riderStays, int riderOff) {
    using namespace unitdamage_internal;
    if (m_Type != kUnitTypeHorse || !m_Riding) return 0;
    if (m_Coat == kLotusCoat && !force) return 0;
    const Data_WorldVariables* pWorld = WorldVariables();
    const Data_Units* pRow = GetTypeRecord();
    const float throwChance = force ? 1.0f : (pWorld ? pWorld->m_RiderThrowChance : 0.0f);
    Unit* pRider = m_pClaimer;
    float offChance = riderOff ? 1.0f : (pRow ? pRow->m_RiderThrowChance : 0.0f);
    if (riderStays || HasTechniqueEffect(kNoThrowTechnique) ||
        (pRider && pRider->HasTechniqueEffect(kNoThrowTechnique)))
        offChance = -1.0f;
    // A draw from 0 to 1 is never below -1, so the offChance set above keeps the rider on;
    // riderStays thereby beats riderOff. The first draw is unaffected, and the horse may still
    // rear.
    const float rear = gUnitRand.NextFloat(0.0f, 1.0f);
    // With a chance of 0.3, a draw of 0.2 makes the horse rear and 0.3 does not. Without the world
    // row the chance is 0 and nothing happens unless forced.
    if (rear >= throwChance) return 1;
    PushPlainOrder(*this, UnitOrders_Rear);
    if (!pRider) return 1;
    const float off = gUnitRand.NextFloat(0.0f, 1.0f);
    if (off >= offChance) {
        // The rider stays in the saddle and gets a rearing order of its own to match the horse.
        PushPlainOrder(*pRider, UnitOrders_Rear);
        return 1;
    }
    CombatSeam& combat = *gCombatSeams.m_pCombat;
    combat.ReleaseHorse(this);
    // Horse and rider each hold a fight and an engage point of their own, so both are cleared
    // separately.
    Disengage();
    ClearEngagePoint();
    pRider->Disengage();
    pRider->ClearEngagePoint();
    UnitOrder dismount{};
    dismount.m_Type = UnitOrders_ForcedDismount;
    dismount.m_Mode = pRider->GetOrderMode();
    pRider->SetOrder(&dismount);
    combat.StopBusyAbilities(pRider);
    return 1;
}

// Sends a horse or creature running 10 to 15 units away from the threat, or in a random direction
// when none is given. Other units and dying ones are left alone.
void Unit::Flee(const K_Vector3* pThreat) {
    using namespace unitdamage_internal;
    if (!(IsHorseType(m_Type) || IsCreature()) || IsDeadOrDying()) return;
    if (IsCreature() && gMoveSeams.m_pCreatures->VanishesWhenThreatened(this)) {
        gUnitSeams.m_pDamage->Kill(this);
        return;
    }
    if (IsHorseType(m_Type) && m_Coat == kLotusCoat) return;
    K_Vector3 way;
    if (pThreat) {
        // Points from the threat to the unit, so going along it increases the distance.
        way = K_Vector3(m_Position.x - pThreat->x, m_Position.y - pThreat->y, 0.0f);
        if (GetCurrentOrderType() == UnitOrders_Move) {
            // The move's way turned toward the flight, by the angle between the two.
            K_Vector3 moving(m_Motion.x, m_Motion.y, 0.0f);
            if (moving.x != 0.0f || moving.y != 0.0f) {
                // Cross and dot product give the signed angle from the present way to the flight.
                // Moving (1, 0) with flight (0, 1) gives a quarter turn, and the turned vector is
                // (0, 1); its length is evened out by the later Normalize.
                float angle = K_Atan2F(moving.x * way.y - moving.y * way.x,
                                       moving.x * way.x + moving.y * way.y);
                if (angle > kFullTurn * 0.5f) angle = kFullTurn * 0.5f;
                float sine = K_SinF(angle);
                sine = sine > 1.0f ? 1.0f : (sine < -1.0f ? -1.0f : sine);
                const float cosine = K_CosF(angle);
                way = K_Vector3(moving.x * cosine - moving.y * sine,
                                moving.x * sine + moving.y * cosine, 0.0f);
            }
        }
    } else {
        const float x = gUnitRand.NextFloat(-1.0f, 1.0f);
        const float y = gUnitRand.NextFloat(-1.0f, 1.0f);
        way = K_Vector3(x, y, 0.0f);
    }
    // A threat on the unit's own spot (or a draw of 0, 0) gives no way: it runs along x.
    if (way.x == 0.0f && way.y == 0.0f) way = K_Vector3(1.0f, 0.0f, 0.0f);
    way.Normalize();
    const float distance = gUnitRand.NextFloat(10.0f, 15.0f);
    K_Vector3 target(m_Position.x + way.x * distance, m_Position.y + way.y * distance, 0.0f);
    const PathingWorld& world = GetPathingWorld();
    // Keeps the goal two units inside the edge: x = 103 on a map 100 wide becomes 98. On a map of
    // 4 or less the two limits would meet or cross, so no clamp is made.
    if (world.m_MapWidth > 2.0f * kFleeMapMargin && world.m_MapHeight > 2.0f * kFleeMapMargin) {
        target.x = std::fmax(kFleeMapMargin, std::fmin(target.x, world.m_MapWidth - kFleeMapMargin));
        target.y = std::fmax(kFleeMapMargin, std::fmin(target.y, world.m_MapHeight - kFleeMapMargin));
    }
    K_Vector3 home;
    float homeRadius = 0.0f;
    if (IsCreature() && gMoveSeams.m_pCreatures->GetHomeArea(this, home, homeRadius)) {
        const float dx = target.x - home.x, dy = target.y - home.y;
        // Tested after the map clamp, on the final goal. A creature whose flight would leave its
        // home area runs to the centre of it instead.
        if (dx * dx + dy * dy > homeRadius * homeRadius) target = K_Vector3(home.x, home.y, 0.0f);
    }
    // Old orders are cleared first, so the flight starts now and does not wait behind them.
    ClearOrders();
    OrderMove(target.x, target.y, 1, 1, kOrderModePassive, GetRadius());
    m_FleeTime = gGameTimer.GetGameTime();
    // Between one and three minutes, in milliseconds.
    m_CalmDownDelay = gUnitRand.NextInRange(60000, 180000);
}

void Unit::StartFall(int32_t state, uint32_t now) {
    using namespace unitdamage_internal;
    (void)state;
    // The root joint's place in the model, turned as the unit stands, is where the body lands.
    K_Vector3 root;
    // A model without that joint gives no offset, and the body comes down where the unit stands.
    if (!m_Model.GetBonePosition(0, root)) root = K_Vector3();
    K_Vector3 offset(root.x, root.y, 0.0f);
    m_Orientation.RotateVector(offset);
    // Turning the offset may have given it a height; that is discarded, and the terrain difference
    // takes its place below.
    offset.z = 0.0f;
    const float landX = m_Position.x + offset.x, landY = m_Position.y + offset.y;
    // Negative when the landing spot lies lower than the unit.
    const float drop = GroundHeight(landX, landY) - GroundHeight(m_Position.x, m_Position.y);
    offset.z = drop;
    // A length of 2.0 gives a fall of 1000 ms, which the slide and the tilt share so that they end
    // together.
    const uint32_t duration = uint32_t(GetAnimationLength() * 500.0f);
    if (!m_Garrisoned && duration > 0) StartDisplacement(offset, now, duration, 0);
    // The body turns its up axis onto the ground's normal there; a deep drop rolls it over once.
    const K_Vector3 normal = GroundNormal(landX, landY);
    K_Vector3 up(0.0f, 0.0f, 1.0f);
    m_Orientation.RotateVector(up);
    // The cross product of up and normal is the axis that turns the one onto the other.
    const K_Vector3 axis(up.y * normal.z - up.z * normal.y, up.z * normal.x - up.x * normal.z,
                         up.x * normal.y - up.y * normal.x);
    float cosine = up.x * normal.x + up.y * normal.y + up.z * normal.z;
    // Rounding can push the dot product just past 1, where the arc cosine has no value.
    cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
    float angle = K_AcosF(cosine);
    // A full extra turn ends in the same pose: 0.3 radians becomes about 6.58, and the body rolls
    // over once on the way.
    if (drop < kRollOverDrop) angle += angle < 0.0f ? -kFullTurn : kFullTurn;
    m_Tilt.Set(axis, angle, duration, now);
}

// Runs the death turn by turn. m_DeathStarted goes from 0 to 1 when the animation starts and to 2
// when it has ended; from then on the lying time is counted.
void Unit::UpdateDying(uint32_t now) {
    using namespace unitdamage_internal;
    int32_t state = 3;
    if (m_HitRecord.m_Hit) {
        state = 4;
    } else if (!IsHorseType(m_Type)) {
        const K_Vector3 forward = GetForward();
        const K_Vector3& hit = m_HitRecord.m_Direction;
        // A blow whose direction agrees with the way the unit faces came from behind and picks
        // animation 5; one from the front keeps 3. A knock-down uses 4 in either case, and a horse
        // not knocked down keeps 3.
        if (forward.x * hit.x + forward.y * hit.y + forward.z * hit.z >= 0.0f) state = 5;
    }
    m_MoveFlag = 0;
    m_Motion = K_Vector3();
    m_EngagePoint = 0;
    m_Engaged = 0;
    ReleaseRider(*this);
    UndoClaims(*this);
    if (m_TowerDrop) {
        if (!m_DeathStarted) {
            // Marking the death as started here means the ordinary animation and StartFall below
            // are skipped once the drop from the tower is over.
            m_DeathStarted = 1;
            PlayAnimation(26, -1, 1);
            gUnitSeams.m_pPlayers->DeselectLocalSilently(this);
        }
        if (StepTowerDrop(now)) return;
    }
    if (!m_DeathStarted) {
        m_DeathStarted = 1;
        PlayAnimation(state, -1, 1);
        StartFall(state, now);
        gUnitSeams.m_pPlayers->DeselectLocalSilently(this);
        return;
    }
    // Waits for the death animation to end or loop. A negative animation state counts as finished,
    // so a unit with nothing playing is not held here.
    if (!IsAnimationFinished() && !HasAnimationLooped() && m_AnimationState >= 0) return;
    if (m_DeathStarted == 1) {
        m_DeathStarted = 2;
        m_DeathTime = now;
        return;
    }
    // The unsigned difference stays right even when the timer wraps. Removal follows on the first
    // turn more than 11500 ms after the noted end.
    if (now - m_DeathTime > kLyingTime) m_OrderHandler.Kill();
}

// Turns each animation event that fired into a byte record and runs it as a command on this unit;
// melee blows reach StrikeBlow this way.
void Unit::RunAnimationEvents() {
    using namespace unitdamage_internal;
    // A copy: a command may change the animation, and with it the list.
    const std::vector<uint32_t> fired = m_Model.GetFiredEvents();
    if (fired.empty() || IsDeadOrDying()) return;
    const UnitModelVariant* pVariant =
        m_Model.FindVariant(m_Model.GetAnimation(), m_Model.GetAnimationVariant());
    if (!pVariant) return;
    for (uint32_t i : fired) {
        // The indexes refer to the variant's event list, so one beyond its end stops the run
        // before anything is read.
        if (i >= pVariant->m_Events.Size()) break;
        const UnitModelEvent event = pVariant->m_Events[i];
        // A record: the command id, then its argument words.
        uint32_t record[1 + kUnitModelEventWords] = {uint32_t(event.m_Id)};
        uint32_t words = 1;
        float factor = event.m_Factor;
        uint32_t factorBits;
        // The command reads the float's bit pattern, so the bits are copied; a cast would store a
        // rounded whole number.
        std::memcpy(&factorBits, &factor, 4);
        const bool hit = event.m_Id == kHitCommandWithImpact;
        // Command 1 is written as impact kind, factor, bone, the order in which MeleeHit reads it
        // back.
        if (hit) record[words++] = uint32_t(event.m_ImpactKind);
        // For other commands a single argument word is the bone; the factor goes ahead of it from
        // two words on, and further words follow from the third.
        if (hit || event.m_ArgWords >= 2) record[words++] = factorBits;
        if (hit || event.m_ArgWords >= 1) record[words++] = uint32_t(event.m_Bone);
        for (uint32_t w = 2; !hit && w < event.m_ArgWords && w < kUnitModelEventWords; ++w)
            record[words++] = event.m_MoreWords[w - 2];
        uint8_t bytes[4 * (1 + kUnitModelEventWords)];
        // Written lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02
        // 01.
        for (uint32_t w = 0; w < words; ++w)
            for (uint32_t b = 0; b < 4; ++b) bytes[4 * w + b] = uint8_t(record[w] >> (8 * b));
        ToolScript::Execute(bytes, 4 * words, this);
        // The command may have killed its own unit; the remaining events of this turn are then
        // dropped.
        if (IsDeadOrDying()) return;
    }
}

namespace unitdamage_internal {

// Commands 0 (factor, bone) and 1 (impact kind, factor, bone) of a unit's animation.
int MeleeHit(uint32_t id, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    // An owner that is not a unit has no weapon to strike with, and the command reports 0.
    Unit* pUnit = AsUnit(pOwner);
    if (!pUnit) return 0;
    ToolScript::BeginArgs(args, length);
    int32_t impact = -1, bone = -1;
    float factor = 0.0f;
    // Just command 1 carries an impact kind. Reading it for command 0 would shift the factor and
    // bone by one word.
    if (id == uint32_t(kHitCommandWithImpact)) ToolScript::ReadArg(impact);
    ToolScript::ReadArg(factor);
    ToolScript::ReadArg(bone);
    // An impact of -1 tells StrikeBlow to take the weapon's own impact kind.
    pUnit->StrikeBlow(ToFixed(factor), id == uint32_t(kHitCommandWithImpact) ? impact : -1, bone);
    return 1;
}

// The target's armour kind (0..3) for the impact's sound and effect; -1 without one.
int32_t ArmourKind(WorldObject* pTarget) {
    Unit* pUnit = AsUnit(pTarget);
    if (!pUnit) return -1;
    const Data_Units* pRow = pUnit->GetTypeRecord();
    // Handed on unchecked from the data; StrikeBlow does the range test before using it. Buildings
    // and missing targets give -1 and so play no impact.
    return pRow ? pRow->m_ImpactCategory : -1;
}

} // namespace unitdamage_internal

void Unit::RegisterHitCommands() {
    // One handler serves both commands and tells them apart by the id it is given.
    ToolScript::SetHandler(uint32_t(unitdamage_internal::kHitCommand), unitdamage_internal::MeleeHit);
    ToolScript::SetHandler(uint32_t(unitdamage_internal::kHitCommandWithImpact),
                           unitdamage_internal::MeleeHit);
    RegisterLaunchCommands(); // 18, 19 and 23
}

// Lands one blow of the attack animation. The factor in 16.16 scales the weapon's damage, so an
// animation can spread its damage over several blows.
void Unit::StrikeBlow(int32_t factor, int32_t impactKind, int32_t bone) {
    using namespace unitdamage_internal;
    // A blow uses the ranged weapon while firing, else the close-combat weapon. A unit that is
    // neither engaged nor firing strikes only with a weapon that splashes.
    const int ranged = m_EngagePoint != 0;
    if (!m_Engaged && !m_EngagePoint && !(GetWeaponSplashRadius(0, this) > 0.0f)) return;
    if (!HasWeapon(ranged, this)) return;
    WorldObject* pTarget = GetObjectByKindAndHandle(m_AttackTargetKind, m_AttackTarget);
    // A dead target is treated as none: the blow can then still splash, but hits nobody directly.
    if (pTarget && pTarget->IsDead()) pTarget = nullptr;
    Unit* pTargetUnit = AsUnit(pTarget);
    // Without a target the unit's own position stands in, and its height goes into the damage
    // lookup.
    K_Vector3 at = m_Position;
    if (pTarget) pTarget->GetPosition(at);
    const int32_t kind = GetWeaponDamageKind(ranged, this);
    // A factor of 0.5 with a weapon damage of 40 gives 20, held within the 32-bit range.
    const int32_t damage = SaturatingMul(factor, ToFixed(GetWeaponDamage(ranged, this, at.z)));
    const int32_t second =
        SaturatingMul(factor, ToFixed(GetWeaponStaminaDamage(ranged, this, at.z)));
    const int32_t weapon = ranged ? GetRangedWeapon(this) : GetCloseCombatWeapon(this);
    const int splash = GetWeaponSplashRadius(ranged, this) > 0.0f;
    CombatSeam& combat = *gCombatSeams.m_pCombat;

    if (pTargetUnit) {
        K_Vector3 direction(at.x - m_Position.x, at.y - m_Position.y, at.z - m_Position.z);
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                       direction.z * direction.z);
        // Two objects on the same spot leave the direction at zero, so nothing is divided by 0.
        if (length > 0.0f) direction = K_Vector3(direction.x / length, direction.y / length,
                                                 direction.z / length);
        const int32_t dealt = pTargetUnit->TakeDamage(
            m_Player, this, damage, second, kind, at, direction, GetWeaponBurnFlag(ranged, this),
            GetWeaponBurnTime(ranged, this), 0);
        // Splash gets what the target really lost; against a building or other object it gets the
        // damage sent, and without a target 0.
        if (splash) combat.ApplySplashDamage(at, pTarget, this, weapon, dealt);
        const float leech = GetWeaponLifeDrain(ranged, this);
        const float gain = GetWeaponStaminaDrain(ranged, this);
        // Drain is a share of the damage dealt, not of the damage sent: 20 dealt at 0.1 heals 2,
        // and a blow that took nothing heals nothing.
        if (leech > 0.0f) ChangeHealth(SaturatingMul(dealt, ToFixed(leech)));
        if (gain > 0.0f) ChangeStamina(SaturatingMul(dealt, ToFixed(gain)));
        if (!IsUncountedType(*pTargetUnit)) {
            const int32_t yin = GetWeaponYinFactor(ranged, this);
            const int32_t yang = GetWeaponYangFactor(ranged, this);
            // The blow's factor as a plain number: 0.5 with a yin value of 4 adds 2.0. Values of 0
            // or less add nothing.
            const float share = float(factor) / 65536.0f;
            if (yin > 0 || yang > 0)
                combat.AddYinYang(m_Player, yin > 0 ? share * float(yin) : 0.0f,
                                  yang > 0 ? share * float(yang) : 0.0f);
        }
        m_LastVictim = uint32_t(pTargetUnit->GetHandle());
        combat.TriggerOnStrike(this, pTargetUnit);
    } else if (pTarget) {
        int destroyed = 0;
        Building* pBuilding = nullptr;
        if (pTarget->GetKind() == kObjectKindBuilding) {
            m_LastVictim = kNoHandle;
            if (gBuildingManager.IsInitialised())
                pBuilding = gBuildingManager.GetBuildingByHandle(uint32_t(pTarget->GetHandle()), 0);
        }
        // A building of the pool takes the blow itself; other objects through their seam.
        if (pBuilding && pBuilding == pTarget) {
            pBuilding->TakeDamage(m_Player, this, damage, GetWeaponBuildingFire(ranged, this), kind, 0);
            destroyed = pBuilding->IsDestroyed();
        } else {
            destroyed = combat.DamageObject(int32_t(pTarget->GetKind()), uint32_t(pTarget->GetHandle()),
                                            this, damage, kind);
        }
        if (splash) combat.ApplySplashDamage(at, pTarget, this, weapon, damage);
        // A blow that destroys its target ends here, without an impact sound.
        if (destroyed) return;
    } else {
        // With no target, a splashing weapon still goes off around the unit itself.
        if (splash) combat.ApplySplashDamage(m_Position, nullptr, this, weapon, 0);
    }

    // The impact's sound and effect: outside the table's rows or kinds nothing plays.
    const Data_Weapons* pWeapon = weapon >= 0 ? gDatLoader.FindWeaponsRecord(weapon) : nullptr;
    if (!pWeapon) return;
    // A kind given by the animation replaces the weapon's own.
    const int32_t impact = impactKind >= 0 ? impactKind : pWeapon->m_ImpactKind;
    const int32_t armour = ArmourKind(pTarget);
    if (impact < 0 || impact >= kImpactKinds || armour < 0 || armour >= kArmourKinds) return;
    float defense = 1.0f;
    if (pTargetUnit) defense = pTargetUnit->GetDefense(pTargetUnit, pWeapon->m_DamageKind);
    // A higher factor means softer armour: 1.3 gives strength 2, 1.0 gives 1 and 0.3 gives 0.
    const int32_t strength = defense >= 1.25f ? 2 : (defense >= 0.5f ? 1 : 0);
    gCombatSeams.m_pPresentation->PlayImpact(this, pTarget, impact, armour, strength,
                                             impactKind < 0, bone);
}
