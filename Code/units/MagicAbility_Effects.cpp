// What an ability does: the activate, deactivate, upkeep and fire steps of its row, and the six
// kinds of damage it deals.
#include "units/MagicAbility.h"

#include "buildings/AreaDamage.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/AbilityIds.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "net/Turns.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <vector>

namespace magic_ability_effects {
// Slightly under one hundredth (0.01 is 655.36 in 16.16), so Percent lands a little low: 100
// percent of 200 health is 20000 * 655 / 65536, about 199.89. Tests against Percent are therefore
// met just before the round figure.
constexpr int32_t kPercent = 655;                                 // 0.01 in 16.16
constexpr int32_t kTurnFixed = int32_t(Turns::kTurnSecondsFixed); // one turn in seconds, 16.16
constexpr float kPerSecondTurn = 0.1f; // per-second damage and heals count 100 ms a turn
constexpr int32_t kCastOrder = 29;
constexpr int32_t kCastOrderWord = 54;

int32_t Percent(int32_t p, int32_t x) {
    return FixedMul(FixedMul(p, x), kPercent);
}
int32_t MaxHealth(const Unit* pUnit) {
    return IntToFixed(pUnit->GetMaxHealth(pUnit));
}
int32_t MaxStamina(const Unit* pUnit) {
    return IntToFixed(pUnit->GetMaxStamina(pUnit));
}

// Fire and Deactivate both use this test to decide whether a unit's speed factors are worked out
// again. A row flag that affects speed has to be listed here, or units keep a stale speed when the
// ability starts or ends.
int SpeedChanging(const Data_Abilities& r) {
    return r.m_TerrainSpeedFlag || r.m_PeasantSpeedFlag1 || r.m_PeasantSpeedFlag2 ||
           r.m_MovingSpeedFlag || r.m_SpeedFlag;
}

// Only real healing asks this. The callers let a negative heal percentage through whatever the
// unit's type, because such a row takes health away.
int AcceptsHealing(const Unit& unit) {
    return !gCombatSeams.m_pCombat->IsUnhealableType(unit.m_Type);
}

// The handles of a list as they stand: damage, kills and grants may change the lists.
std::vector<int32_t> Handles(const K_List<int32_t>& list) {
    // The copy can outlive what it names, so the callers look each handle up again and skip the
    // ones that no longer give an object.
    std::vector<int32_t> out;
    out.reserve(list.GetCount());
    for (K_List<int32_t>::Node* p = list.GetHeadNode(); p; p = p->m_pNext) out.push_back(p->m_Data);
    return out;
}

// Relies on TakeCastOrder storing the ability id in m_Params[1]; the order type alone would also
// match a cast of some other ability.
int IsCastingAbility(const Unit& unit, int32_t ability) {
    const UnitOrder* pOrder = unit.GetCurrentOrder();
    return pOrder && pOrder->m_Type == kCastOrder && pOrder->m_Params[1] == ability;
}
} // namespace magic_ability_effects

// Gives the unit a cast order that carries this ability's id, which IsCastingAbility later reads
// back. With replace set the order goes through SetOrder, otherwise through PushOrder; the callers
// ask for replacement when the row's m_Targeting is 2.
void MagicAbility::TakeCastOrder(Unit* pUnit, int replace) {
    using namespace magic_ability_effects;
    if (!pUnit) return;
    UnitOrder order{};
    order.m_Type = kCastOrder;
    order.m_Mode = kOrderModeNormal;
    order.m_Commanded = 1;
    order.m_Params[0] = kCastOrderWord;
    order.m_Params[1] = m_AbilityId;
    if (replace)
        pUnit->SetOrder(&order);
    else
        pUnit->PushOrder(&order, 0);
}

// Ties one effect to one target through a link record, with kind 0 for units and 1 for buildings.
// The record is taken first and handed back if no effect starts, so m_Links holds only links that
// have an effect and no record leaks from the manager's fixed supply.
void MagicAbility::AddTargetEffect(WorldObject* pTarget, int32_t kind) {
    if (!m_pRow || m_pRow->m_TargetEffect == -1) return;
    const int32_t link = gMagicAbilityManager.TakeLink(int32_t(pTarget->GetHandle()), kind);
    if (link < 0) return; // no record left: the target goes without its effect
    const uint32_t effect =
        gpAbilityPresentation->StartEffect(m_pRow->m_TargetEffect, pTarget->m_Position,
                                           m_pRow->m_TargetEffectFollows ? pTarget : nullptr);
    if (!effect) {
        gMagicAbilityManager.ReturnLink(link);
        return;
    }
    gMagicAbilityManager.GetLink(link)->m_Effect = effect;
    gMagicAbilityManager.AddRetiringEffect(effect, gGameTimer.GetGameTime());
    m_Links.AddTail(link);
}

// A loaded ability shows again what it showed when it was saved: the owner's child models and
// material set, its own effect, and one effect per affected unit and building.
void MagicAbility::RestoreEffects() {
    using namespace magic_ability_effects;
    // Only an ability that is running has anything to show; an inactive or released one must not
    // start effects that nothing would end.
    if (!m_pRow || !m_Active || m_Freed) return;
    const Data_Abilities& r = *m_pRow;
    if (m_pOwner && !m_pOwner->IsDeadOrDying()) {
        // The last argument depends on m_GroupOff: with -1 Activate and this method pass 1 and
        // Deactivate passes 0; with another value it is the other way round. The three calls have
        // to stay in step.
        if (r.m_GroupBit) gpAbilityPresentation->SetGroup(m_pOwner, r.m_GroupBit, r.m_GroupOff == -1);
        if (r.m_MaterialSetFlag) gpAbilityPresentation->BindMaterialSet(m_pOwner, r.m_MaterialSet);
    }
    // The test on m_Effect keeps an effect that already has a handle from being started a second
    // time.
    if (r.m_Effect != -1 && !m_Effect) {
        m_Effect = gpAbilityPresentation->StartEffect(r.m_Effect, m_Position,
                                                      r.m_EffectFollowsOwner ? m_pOwner : nullptr);
        gMagicAbilityManager.AddRetiringEffect(m_Effect, gGameTimer.GetGameTime());
    }
    for (int32_t handle : Handles(m_AffectedUnits))
        if (Unit* pUnit = GetUnitByHandle(uint32_t(handle), 0)) AddTargetEffect(pUnit, 0);
    for (int32_t handle : Handles(m_AffectedBuildings))
        if (Building* pBuilding = gBuildingManager.GetBuildingByHandle(uint32_t(handle), 0))
            AddTargetEffect(pBuilding, 1);
}

// Checks the owner's needs, puts owner and mount into the cast, prepares the affected units and,
// for kind 0 only, fires at once. Returns 0 when the row cannot be activated, a need is not met or
// a kind 0 ability finds no target; the last two also call Stop. Otherwise returns 1.
int MagicAbility::Activate() {
    using namespace magic_ability_effects;
    if (!m_pRow || m_pRow->m_ActivationKind == -1) return 0;
    const Data_Abilities& r = *m_pRow;
    Unit* pOwner = m_pOwner;
    if (pOwner) {
        // A percentage of 0 means no requirement. With 25 percent and a maximum of 200 stamina the
        // owner needs about 49.97. Nothing is paid here; PayFireCosts makes the same test again
        // when the ability fires.
        if ((r.m_StaminaNeededPercent &&
             pOwner->m_Stamina <
                 Percent(IntToFixed(r.m_StaminaNeededPercent), MaxStamina(pOwner))) ||
            (r.m_HealthNeededPercent &&
             pOwner->m_Health < Percent(IntToFixed(r.m_HealthNeededPercent), MaxHealth(pOwner)))) {
            Stop();
            return 0;
        }
        // Activation kind 2 keeps the position the ability already has; the other kinds work from
        // where the owner stands now.
        if (r.m_ActivationKind != 2) m_Position = pOwner->m_Position;
        if (r.m_OwnerAnimation != -1) {
            TakeCastOrder(pOwner, r.m_Targeting == 2);
            pOwner->PlayAnimation(r.m_OwnerAnimation, -1, m_AbilityId != kAbilityGearWhenDone);
            // The mount takes the same order and an animation of its own, so that rider and horse
            // act together; a row without a horse animation falls back to 39.
            if (Unit* pHorse = pOwner->GetMount()) {
                TakeCastOrder(pHorse, r.m_Targeting == 2);
                pHorse->PlayAnimation(r.m_HorseAnimation == -1 ? 39 : r.m_HorseAnimation, -1, 1);
            }
        }
        if (r.m_GroupBit) gpAbilityPresentation->SetGroup(pOwner, r.m_GroupBit, r.m_GroupOff == -1);
        if (r.m_MaterialSetFlag) gpAbilityPresentation->BindMaterialSet(pOwner, r.m_MaterialSet);
    }
    // Kind 0 has to know its targets now, because the count further down decides whether the
    // ability may stay. For other kinds the loop below sees whatever the list already holds.
    if (r.m_AbilityKind == 0) {
        GatherTargets(1.0f);
        TargetOwner();
    }
    int counted = 0;
    for (int32_t handle : Handles(m_AffectedUnits)) {
        Unit* pUnit = GetUnitByHandle(uint32_t(handle), 0);
        // Garrisoned units are passed over and not counted, unless the row is exclusive on its
        // targets.
        if (!pUnit || (!r.m_ExclusiveOnTargets && pUnit->m_Garrisoned)) continue;
        ++counted;
        if (r.m_ExclusiveOnTargets) {
            const int32_t ownType = pUnit->GetDefaultAbility();
            const int32_t gear = pUnit->m_pRiziruGear && pUnit->m_pRiziruGear->m_pRow
                                     ? pUnit->m_pRiziruGear->m_pRow->m_Ability
                                     : -1;
            // Switches off the target's other active abilities, sparing its type's default
            // ability, the one from its gear and those with this same id. The pointers are copied
            // first because SetActive(0) could change the carried list during the walk.
            std::vector<MagicAbility*> others;
            for (K_List<MagicAbility*>::Node* p = pUnit->m_CarriedAbilities.GetHeadNode(); p;
                 p = p->m_pNext)
                others.push_back(p->m_Data);
            for (MagicAbility* pOther : others) {
                const int32_t id = pOther->m_AbilityId;
                if (pOther != this && pOther->m_Active && id != ownType && id != gear &&
                    id != m_AbilityId)
                    pOther->SetActive(0);
            }
        }
        if (r.m_SightFlag) {
            pUnit->SetSightRadius(float(pUnit->GetSightRange(pUnit)));
            gUnitSeams.m_pSight->InvalidateUnitSight(pUnit->m_Player);
            // A sight factor below 1 also gives the unit a stop order, except for horses and for
            // the one ability id named here.
            if (r.m_SightFactor < 1.0f && m_AbilityId != kAbilityBlindsWithoutStopping &&
                !IsHorseType(pUnit->m_Type)) {
                UnitOrder stop{};
                stop.m_Type = UnitOrders_Stop;
                stop.m_Mode = kOrderModeNormal;
                pUnit->PushOrder(&stop, 0);
            }
        }
        // Covers only the case no other place handles: with an owner animation the owner took the
        // order above, and for kind 0 Fire gives it to the owner.
        if (r.m_Exclusive && r.m_AbilityKind != 0 && r.m_OwnerAnimation == -1)
            TakeCastOrder(pUnit, r.m_Targeting == 2);
        if (r.m_BlocksAttacking && pUnit->GetCurrentOrderType() == 3) pUnit->ClearOrders();
    }
    // Objects and static objects count as targets here but buildings do not, so a kind 0 ability
    // that reaches only buildings stops unless its row has m_StaysWithoutTargets.
    counted += int(m_AffectedObjects.GetCount() + m_AffectedStaticObjects.GetCount());
    if (r.m_AbilityKind == 0 && !r.m_StaysWithoutTargets && counted == 0) {
        Stop();
        return 0;
    }
    // If the owner is already playing animation 0 or 2, the row's replacement is started straight
    // away in its place.
    if (pOwner) {
        if (pOwner->GetAnimation() == 0 && r.m_StanceReplacement != -1)
            pOwner->PlayAnimation(r.m_StanceReplacement, -1, 1);
        else if (pOwner->GetAnimation() == 2 && r.m_AttackReplacement != -1)
            pOwner->PlayAnimation(r.m_AttackReplacement, -1, 1);
    }
    if (r.m_AbilityKind == 0) Fire();
    // Fire may have released this ability when its last charge went, hence the test of m_Freed
    // before anything more is done in its name.
    if (m_AbilityId == kAbilityTeleportGear && pOwner && !m_Freed) {
        const K_Vector3 forward = pOwner->GetForward();
        gpAbilityPresentation->PlaceDecal(9, pOwner->m_Position + forward, forward);
    }
    return 1;
}

// Undoes what Activate set up, then runs the few endings tied to certain ability ids. The affected
// units are visited before LetGoOfAllTargets, while the list still names them.
int MagicAbility::Deactivate() {
    using namespace magic_ability_effects;
    if (!m_pRow) return 0;
    const Data_Abilities& r = *m_pRow;
    for (int32_t handle : Handles(m_AffectedUnits)) {
        Unit* pUnit = GetUnitByHandle(uint32_t(handle), 0);
        if (!pUnit || pUnit->IsDeadOrDying()) continue;
        if (SpeedChanging(r)) pUnit->UpdateSpeedFactors();
        if (r.m_SightFlag && r.m_SightFactor < 1.0f) {
            gUnitSeams.m_pSight->InvalidateUnitSight(pUnit->m_Player);
            if (pUnit->GetCurrentOrderType() == 5) pUnit->ClearOrders();
        }
    }
    LetGoOfAllTargets();
    // An effect for which RunsOn holds keeps its handle in m_Effect, so a later Fire finds it and
    // does not start another. Any other effect is marked done and forgotten, and the zeroed handle
    // lets the next firing start afresh.
    if (m_Effect && !gpAbilityPresentation->RunsOn(m_Effect)) {
        gMagicAbilityManager.MarkRetiringDone(m_Effect);
        gpAbilityPresentation->ForgetOwner(m_Effect);
        m_Effect = 0;
    }
    if (m_pOwner) {
        // Passes the opposite of what Activate passed, which puts the owner's model group back.
        if (r.m_GroupBit)
            gpAbilityPresentation->SetGroup(m_pOwner, r.m_GroupBit, r.m_GroupOff != -1);
        if (r.m_MaterialSetFlag) gpAbilityPresentation->BindMaterialSet(m_pOwner, 0);
    }
    // Without this flag the created magic objects outlive the ability. With it they are removed
    // and the list is emptied, so no dead handles count against m_MagicObjectLimit at the next
    // firing.
    if (r.m_EndsWithMagicObject) {
        for (int32_t handle : Handles(m_CreatedMagicObjects))
            if (MagicObject* pObject = GetLiveMagicObject(uint32_t(handle), 0))
                gMagicObjectManager.RemoveMagicObject(pObject);
        m_CreatedMagicObjects.RemoveAll();
    }
    if (IsExpansionGame()) {
        const int alive = m_pOwner && !m_pOwner->IsDeadOrDying();
        if (m_AbilityId == kAbilityGearWhenDone && alive)
            gpAbilityWorldSeam->EquipGear(m_pOwner, 130, 0);
        // Unlike its neighbours this call does not ask for a living owner: the manager is told
        // even when the owner is dead or null.
        if (m_AbilityId == kAbilitySerpentChargeEnd)
            gpAbilityWorldSeam->TellSerpentManager(kAbilitySerpentChargeEnd, m_pOwner);
        if (m_AbilityId == kAbilityKillsOwnerWhenDone && alive) m_pOwner->Kill();
    }
    return 1;
}

// The step of a running ability: expiry, the owner's means, drains, per-second damage and healing,
// the end of the cast animation, and last the gathering of targets. Every Stop is followed by a
// return, so no later step works for an ability that has ended.
void MagicAbility::Upkeep(uint32_t now) {
    using namespace magic_ability_effects;
    if (!m_pRow) return;
    const Data_Abilities& r = *m_pRow;
    // A duration of -1 never runs out. Otherwise it is stretched by the technique multiplier:
    // 10000 with a multiplier of 1.5 ends once more than 15000 has passed since m_StartTime.
    if (r.m_Duration != -1 &&
        float(r.m_Duration) * GetTechniqueMultiplier(7) < float(now - m_StartTime)) {
        Stop();
        return;
    }
    Unit* pOwner = m_pOwner && !m_pOwner->IsDeadOrDying() ? m_pOwner : nullptr;
    // Only tests whether the owner could pay for another firing; the stamina itself is taken in
    // PayFireCosts. Both use multiplier 9, so they agree on the price.
    if (pOwner && r.m_StaminaCostPercent && r.m_StaysOn && r.m_AbilityKind != 0) {
        const int32_t cost =
            Percent(FloatToFixed(float(r.m_StaminaCostPercent) * GetTechniqueMultiplier(9)),
                    MaxStamina(pOwner));
        if (pOwner->m_Stamina < cost) {
            Stop();
            return;
        }
    }
    // A row with a drain is presumed finished until a branch below still moves stamina or health.
    // A negative drain is a gift and so ends once the owner is full. With no living owner neither
    // branch runs, and the ability stops.
    int done = r.m_StaminaDrain != 0.0f || r.m_HealthDrainPercent != 0;
    if (pOwner && r.m_StaminaDrain != 0.0f) {
        const int32_t s = FixedMul(kTurnFixed, FloatToFixed(r.m_StaminaDrain));
        if (s < 0) {
            if (pOwner->m_Stamina < MaxStamina(pOwner)) {
                pOwner->ChangeStamina(-s);
                done = 0;
            }
        } else {
            // Stops when less than one turn's drain is left, so the drain cannot push stamina
            // below zero.
            if (pOwner->m_Stamina < s) {
                Stop();
                return;
            }
            pOwner->ChangeStamina(-s);
            done = 0;
        }
    }
    if (pOwner && r.m_HealthDrainPercent != 0) {
        // One turn's share of the yearly-style rate is built as turn * percent * maximum, then
        // scaled by kPercent as in Percent. The player's damage factor is applied in floating
        // point, which is why the value leaves 16.16 and comes back.
        int32_t h = FixedMul(
            FixedMul(FixedMul(kTurnFixed, IntToFixed(r.m_HealthDrainPercent)), MaxHealth(pOwner)),
            kPercent);
        h = FloatToFixed(float(h) / 65536.0f * gPlayerManager.GetDamageFactor(m_Player));
        if (h < 0) {
            if (pOwner->m_Health < MaxHealth(pOwner)) {
                pOwner->ChangeHealth(-h);
                done = 0;
            }
        } else {
            if (pOwner->m_Health < h) {
                Stop();
                return;
            }
            pOwner->ChangeHealth(-h);
            done = 0;
        }
    }
    // This ability lasts as long as its owner lives and plays animation 22. Ending it leads to the
    // gear step in Deactivate, which needs the owner alive.
    if (m_AbilityId == kAbilityGearWhenDone)
        done = done || !m_pOwner || m_pOwner->IsDeadOrDying() || m_pOwner->GetAnimation() != 22;
    if (done) {
        Stop();
        return;
    }
    // Both per-second amounts are cut to a tenth: 20 damage a second is 2 a turn, and a heal of 5
    // percent a second is 0.5 percent a turn. Life is tested again before the heal because the
    // damage may just have killed the unit.
    for (int32_t handle : Handles(m_AffectedUnits)) {
        Unit* pUnit = GetUnitByHandle(uint32_t(handle), 0);
        if (!pUnit || pUnit->IsDeadOrDying()) continue;
        if (r.m_DamagePerSecond) ApplyDamage(pUnit, 1);
        if (r.m_Heals && r.m_HealPerSecond && (AcceptsHealing(*pUnit) || r.m_HealPercent < 0) &&
            !pUnit->IsDeadOrDying())
            pUnit->ChangeHealth(
                Percent(FloatToFixed(float(r.m_HealPercent) * kPerSecondTurn), MaxHealth(pUnit)));
    }
    // Damage and deaths in the loop can lead to this ability being released, after which it must
    // not gather or fire.
    if (m_Freed) return;
    if (r.m_TowerDrainPercent > 0 && m_AffectedBuildings.GetCount()) DrainTowerPower();
    // An ability with no other end lasts as long as its owner's cast animation. m_Started keeps
    // the first upkeep from judging it; the flag is set at the end of this method.
    if (pOwner && r.m_OwnerAnimation != -1 && !r.m_StaysOn && r.m_Duration == -1 && m_Started &&
        !r.m_EndsWithMagicObject) {
        if (pOwner->IsAnimationFinished()) {
            if (m_AbilityId != kAbilityTeleportGear)
                pOwner->PlayAnimation(
                    m_AbilityId == kAbilityIdleAfterward && IsExpansionGame() ? 14 : 10, -1, 1);
            if (Unit* pHorse = pOwner->GetMount()) pHorse->PlayIdleAnimation(now);
            Stop();
            return;
        }
        // Some other animation has taken over, so the cast was broken off. The ability stops and
        // leaves the new animation alone, whereas a finished cast sets the follow-up animation
        // itself.
        if (pOwner->GetAnimation() != r.m_OwnerAnimation) {
            Stop();
            return;
        }
    }
    if (r.m_AbilityKind == 0) GatherTargets(1.0f);
    // A row with a building radius of 1 or more runs only while a building is affected; without
    // one control falls through to the Stop at the end.
    if (r.m_BuildingRadius < 1 || m_AffectedBuildings.GetCount()) {
        if (r.m_AbilityKind == 13) {
            // This ability moves with its holder, so the old targets are dropped and gathered anew
            // around the new position, with a factor of 2 in place of the usual 1.
            if (m_AbilityId == kAbilityHolderRefresh && m_pHolder) {
                m_Position = m_pHolder->m_Position;
                LetGoOfAllTargets();
                GatherTargets(2.0f);
            } else {
                GatherTargets(1.0f);
            }
            // Kind 13 fires on each upkeep that gets here, using the targets just gathered.
            if (r.m_AffectsUnits) Fire();
        }
        m_Started = 1;
        return;
    }
    Stop();
}

// Takes the same amount from each affected building rather than sharing it out. The delta is
// negative: 50 percent gives -0.5 a second, scaled to one turn.
void MagicAbility::DrainTowerPower() {
    using namespace magic_ability_effects;
    const int32_t delta =
        FixedMul(FloatToFixed(-float(m_pRow->m_TowerDrainPercent) / 100.0f), kTurnFixed);
    for (int32_t handle : Handles(m_AffectedBuildings))
        if (Building* pBuilding = gBuildingManager.GetBuildingByHandle(uint32_t(handle), 0))
            pBuilding->AddTowerPower(delta);
}

// Deals each flagged damage kind as a separate hit. The per-second scaling applies to units only;
// objects and static objects take the full amount, and the calls for them in Fire pass 0.
void MagicAbility::ApplyDamage(WorldObject* pTarget, int perSecond) {
    using namespace magic_ability_effects;
    if (!pTarget || !m_pRow) return;
    const Data_Abilities& r = *m_pRow;
    const struct {
        int32_t m_Flag;
        float m_Amount;
        int32_t m_Kind;
    } pairs[6] = {{r.m_StrikeDamageKind0Flag, r.m_StrikeDamageKind0, 0},
                  {r.m_StrikeDamageKind1Flag, r.m_StrikeDamageKind1, 1},
                  {r.m_StrikeDamageKind2Flag, r.m_StrikeDamageKind2, 2},
                  {r.m_StrikeDamageKind3Flag, r.m_StrikeDamageKind3, 3},
                  {r.m_StrikeDamageKind4Flag, r.m_StrikeDamageKind4, 4},
                  {r.m_StrikeDamageKind5Flag, r.m_StrikeDamageKind5, 5}};
    const uint32_t kind = pTarget->GetKind();
    for (const auto& pair : pairs) {
        if (!pair.m_Flag) continue;
        if (kind == kObjectKindUnit) {
            Unit* pUnit = static_cast<Unit*>(pTarget);
            // Tested for each kind, since an earlier hit in this same loop may have killed or
            // removed the unit.
            if (pUnit->m_Type == -1 || pUnit->IsDeadOrDying()) return;
            const int32_t amount =
                FloatToFixed(perSecond ? pair.m_Amount * kPerSecondTurn : pair.m_Amount);
            // Catches the hit that would kill, before it is dealt. Position and rotation are
            // copied before Remove, because the victim cannot be relied on afterwards, and the
            // method returns at once so that no further kind touches it.
            if (m_AbilityId == kAbilityTakeCorpse && pair.m_Kind == 5 &&
                amount >= pUnit->m_Health) {
                // The victim turns into a unit of the ability's type for its player.
                const K_Vector3 at(
                    pUnit->m_Position.x, pUnit->m_Position.y,
                    gWorldSeams.m_pTerrain->GetHeight(pUnit->m_Position.x, pUnit->m_Position.y));
                const K_Quaternion rotation = pUnit->m_Orientation;
                pUnit->Remove(0);
                if (Unit* pNew =
                        gUnitManager.CreateUnit(r.m_SummonType, m_Player, at, rotation, -1))
                    pNew->m_Summoned = 1;
                return;
            }
            K_Vector3 direction = pUnit->m_Position - m_Position;
            const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                           direction.z * direction.z);
            // A unit standing exactly on the ability's position gives length 0; the direction then
            // stays a zero vector instead of dividing by zero.
            if (length > 0.0f) direction = direction * (1.0f / length);
            pUnit->TakeDamage(m_Player, m_pOwner, amount, 0, pair.m_Kind, pUnit->m_Position,
                              direction, 0, 0, 0);
        } else if (kind == kObjectKindObject) {
            static_cast<Object*>(pTarget)->TakeDamage(FloatToFixed(pair.m_Amount), pair.m_Kind, 0);
        } else if (kind == kObjectKindStaticObject) {
            static_cast<StaticObject*>(pTarget)->TakeDamage(FloatToFixed(pair.m_Amount),
                                                            pair.m_Kind, 0);
        }
    }
}

// Takes the price of one firing and returns 0 when it cannot be met, on which Fire stops the
// ability. A dead or absent owner pays nothing, but the player's Yang and Yin are still charged.
int MagicAbility::PayFireCosts() {
    using namespace magic_ability_effects;
    const Data_Abilities& r = *m_pRow;
    Unit* pOwner = m_pOwner && !m_pOwner->IsDeadOrDying() ? m_pOwner : nullptr;
    if (pOwner) {
        if (r.m_StaminaNeededPercent &&
            pOwner->m_Stamina < Percent(IntToFixed(r.m_StaminaNeededPercent), MaxStamina(pOwner)))
            return 0;
        if (r.m_HealthNeededPercent &&
            pOwner->m_Health < Percent(IntToFixed(r.m_HealthNeededPercent), MaxHealth(pOwner)))
            return 0;
        if (r.m_StaminaCostPercent) {
            const int32_t cost =
                Percent(FloatToFixed(float(r.m_StaminaCostPercent) * GetTechniqueMultiplier(9)),
                        MaxStamina(pOwner));
            if (pOwner->m_Stamina < cost) return 0;
            pOwner->ChangeStamina(-cost);
        }
        // Health is not tested against this cost, so paying may kill the owner. That death is
        // recorded on both the ability and the unit as the ability's doing.
        if (r.m_HealthCostPercent) {
            const int32_t cost = Percent(IntToFixed(r.m_HealthCostPercent), MaxHealth(pOwner));
            pOwner->ChangeHealth(-cost);
            if (pOwner->IsDeadOrDying()) {
                m_OwnerDead = 1;
                pOwner->m_KilledByAbility = 1;
            }
        }
    }
    Player* pPlayer = gPlayerManager.GetPlayer(m_Player);
    // Both balances are tested before either is reduced. The comparison is made in 64 bits so that
    // a large balance cannot turn negative next to the signed cost.
    if (r.m_YangCost > 0 || r.m_YinCost > 0) {
        if (!pPlayer || int64_t(pPlayer->GetYang()) < r.m_YangCost ||
            int64_t(pPlayer->GetYin()) < r.m_YinCost)
            return 0;
        if (r.m_YangCost > 0) pPlayer->RemoveYangPoints(uint32_t(r.m_YangCost));
        if (r.m_YinCost > 0) pPlayer->RemoveYinPoints(uint32_t(r.m_YinCost));
    }
    if (pPlayer && r.m_YinScoreFlag) pPlayer->AddYinToScore(r.m_YinScore);
    if (pPlayer && r.m_YangScoreFlag) pPlayer->AddYangToScore(r.m_YangScore);
    return 1;
}

// Moves the owner to the ability's position, or to a free spot near it that the owner is connected
// to. Returns 0 without a living owner or a usable spot. After a 1 the caller may use m_pOwner
// without a null test.
int MagicAbility::Teleport() {
    Unit* pOwner = m_pOwner;
    if (!pOwner || pOwner->IsDeadOrDying()) return 0;
    K_Vector3 spot;
    if (gpAbilityWorldSeam->AllowsUnreachableTeleport()) {
        spot = m_Position;
    } else {
        if (!gpAbilityWorldSeam->FindFreeSpot(m_Position, 1.0f, 35.0f, spot)) return 0;
        if (!gpAbilityWorldSeam->AreConnected(pOwner, spot)) return 0;
    }
    pOwner->SetPositionExact(spot.x, spot.y, spot.z);
    // The old fight, engage point and orders belong to the place just left, so they are dropped
    // after the move.
    pOwner->Disengage();
    pOwner->ClearEngagePoint();
    pOwner->SetOrderHold();
    return 1;
}

// Returns 0 only when no free place is found beside the owner, which makes Fire stop. A reached
// peasant limit or a failed creation returns 1 and the ability carries on.
int MagicAbility::Summon() {
    const Data_Abilities& r = *m_pRow;
    // The limit is three: with two the call still makes one, with three it makes none.
    if (m_AbilityId == kAbilityCallPeasant &&
        gUnitManager.CountUnitsOfType(m_Player, kUnitTypeCalledPeasant) > 2)
        return 1;
    const K_Vector3 at(m_Position.x, m_Position.y,
                       gWorldSeams.m_pTerrain->GetHeight(m_Position.x, m_Position.y));
    Unit* pNew = gUnitManager.CreateUnit(r.m_SummonType, m_Player, at, m_Orientation, -1);
    if (!pNew) return 1; // a full pool makes nothing; the ability goes on
    if (m_pOwner && !m_pOwner->IsDeadOrDying()) {
        K_Vector3 spot;
        // The unit has to exist before the search, since its own size sets the radius. The larger
        // half extent is used so that the longer side fits as well; if there is no room the unit
        // is freed again.
        const float radius = pNew->m_BaseHalfExtents.x > pNew->m_BaseHalfExtents.y
                                 ? pNew->m_BaseHalfExtents.x
                                 : pNew->m_BaseHalfExtents.y;
        if (!FindFreePosition(m_pOwner->m_Position, radius, spot, pNew, 100.0f, nullptr, 0)) {
            gUnitManager.FreeUnit(pNew);
            return 0;
        }
        pNew->SetPosition(spot.x, spot.y, 0.0f);
        AddTargetEffect(pNew, 0);
    }
    pNew->m_Summoned = 1;
    // The player's list in the manager can be skipped by the row, but the ability's own list
    // always gets the unit, because Fire measures m_SummonLimit against it.
    if (!r.m_SummonsUnlisted) gMagicAbilityManager.AddSummoned(m_Player, pNew);
    m_SummonedUnits.AddTail(int32_t(pNew->GetHandle()));
    return 1;
}

// Runs one firing in a fixed order: chance, special conditions, costs, effect, targets, then
// teleport, summons, magic objects and charges. Damage or the last charge can release the ability
// on the way, so m_Freed is tested again after the steps that may do so.
void MagicAbility::Fire() {
    using namespace magic_ability_effects;
    if (m_Freed || !m_pRow) return;
    const Data_Abilities& r = *m_pRow;
    // A failed chance just skips this firing: nothing is paid and the ability is not stopped. Rows
    // at 100 or more draw no random number.
    if (r.m_ChancePercent < 100 && gMagicRand.NextInRange(0, 100) > r.m_ChancePercent) return;
    if (r.m_CallsHorses) gpAbilityWorldSeam->CallHorses(m_pOwner, m_Player);
    // These abilities are judged by the first affected unit alone, and before PayFireCosts, so an
    // unsuitable target costs nothing.
    if (m_AbilityId == kAbilityTakeCorpse ||
        (m_AbilityId >= kAbilityFirstStaminaGift && m_AbilityId <= kAbilityLastStaminaGift)) {
        Unit* pFirst = m_AffectedUnits.GetCount()
                           ? GetUnitByHandle(uint32_t(m_AffectedUnits.GetHeadNode()->m_Data), 0)
                           : nullptr;
        int ok = pFirst != nullptr;
        if (ok && m_AbilityId == kAbilityTakeCorpse) {
            const int32_t t = pFirst->m_Type;
            ok = !(t >= 31 && t <= 33) && !pFirst->IsHero() && !pFirst->IsCreature() &&
                 !IsAnimalType(t) && t != 27 && t != 36 && t != 54 && t != 63 && t != 67 &&
                 t != 83 && t != 104;
        } else if (ok) {
            ok = pFirst->m_Player == m_Player && m_pOwner;
            if (ok) {
                const int32_t t = pFirst->m_Type;
                int32_t cost = 0;
                // The price goes by the target's type. For an owner with 200 maximum stamina type
                // 30 costs 50 and type 39 costs 100, while types not listed cost nothing.
                if (t == 30 || t == 35 || t == 37 || t == 38 || t == 41 || t == 42 || t == 124 ||
                    t == 125)
                    cost = MaxStamina(m_pOwner) / 4;
                else if (t == 39 || t == 43)
                    cost = MaxStamina(m_pOwner) / 2;
                ok = m_pOwner->m_Stamina >= cost;
                if (ok) m_pOwner->ChangeStamina(-cost);
            }
        }
        if (!ok) {
            Stop();
            return;
        }
    }
    if (!PayFireCosts()) {
        Stop();
        return;
    }
    if (r.m_Effect != -1) {
        // For an owner of type 4 the old effect is retired so that each firing starts a new one;
        // for others an effect still held in m_Effect is kept.
        const int oldKind = m_pOwner && m_pOwner->m_Type == 4;
        if (oldKind && m_Effect) {
            gMagicAbilityManager.MarkRetiringDone(m_Effect);
            m_Effect = 0;
        }
        if (!m_Effect) {
            m_Effect = gpAbilityPresentation->StartEffect(
                r.m_Effect, m_Position, r.m_EffectFollowsOwner ? m_pOwner : nullptr);
            gMagicAbilityManager.AddRetiringEffect(m_Effect, gGameTimer.GetGameTime());
        }
    }
    if (m_AbilityId == kAbilityRaiseCorpses)
        gpAbilityWorldSeam->CrypFire(m_Player, m_Position, r.m_Radius, r.m_HealPercent,
                                     r.m_StaminaGiftPercent);
    if (m_AbilityId == kAbilityRaiseUndead && IsExpansionGame())
        gpAbilityWorldSeam->CrypFireOwner(m_pOwner, r.m_Radius);
    if (m_AbilityId == kAbilityCatchWildHorse)
        gpAbilityWorldSeam->CatchWildHorse(m_pOwner, m_Player);
    if (r.m_Humidity > 0) gpAbilityWorldSeam->RaiseHumidity(r.m_Humidity);
    // Kind 13 gathered its targets in Upkeep just before this call, and the loops below read its
    // area lists instead of the affected ones.
    if (r.m_AbilityKind != 13) {
        GatherTargets(1.0f);
        TargetOwner();
    }
    if (r.m_Exclusive && m_pOwner && !IsHorseType(m_pOwner->m_Type) && !m_pOwner->IsDeadOrDying()) {
        // The owner may hold this order since Activate; the test avoids giving it twice.
        if (!IsCastingAbility(*m_pOwner, m_AbilityId)) TakeCastOrder(m_pOwner, r.m_Targeting == 2);
        if (r.m_OwnerAnimation == -1) {
            m_pOwner->PlayAnimation(10, -1, 1);
            if (Unit* pHorse = m_pOwner->GetMount()) pHorse->PlayAnimation(10, -1, 1);
        }
    }
    for (int32_t handle : Handles(r.m_AbilityKind == 13 ? m_AreaUnits : m_AffectedUnits)) {
        Unit* pUnit = GetUnitByHandle(uint32_t(handle), 0);
        if (!pUnit || !pUnit->CanStartAbility()) continue;
        if (r.m_TakesGear && pUnit != m_pOwner)
            gpAbilityWorldSeam->TakeGear(pUnit, m_Player, r.m_GearRefundPercent);
        // A summoning ability puts its effect on the new unit in Summon instead.
        if (r.m_TargetEffect != -1 && !r.m_Summons) AddTargetEffect(pUnit, 0);
        // Only the one-time heal belongs here. Rows with m_HealPerSecond heal in Upkeep, and
        // damage is divided the same way by m_DamagePerSecond, so neither is applied twice.
        if (r.m_Heals && !r.m_HealPerSecond && !pUnit->IsDeadOrDying() &&
            (AcceptsHealing(*pUnit) || r.m_HealPercent < 0))
            pUnit->ChangeHealth(Percent(IntToFixed(r.m_HealPercent), MaxHealth(pUnit)));
        if (r.m_StaminaGiftFlag && !pUnit->IsDeadOrDying()) {
            pUnit->ChangeStamina(Percent(IntToFixed(r.m_StaminaGiftPercent), MaxStamina(pUnit)));
            if (pUnit->m_Stamina >= MaxStamina(pUnit))
                gpAbilityWorldSeam->EquipGearOfKind(pUnit, 7);
        }
        if (!r.m_DamagePerSecond) ApplyDamage(pUnit, 0);
        if (m_Freed) return;
        // The hit may have killed the unit or turned it into another, and the remaining steps are
        // meant for the living.
        if (pUnit->m_Type == -1 || pUnit->IsDeadOrDying()) continue;
        if (r.m_KillsNonHeroes || r.m_KillsHeroes) {
            if (pUnit->IsInvulnerable()) continue;
            if ((r.m_KillsNonHeroes && !pUnit->IsHero()) || (r.m_KillsHeroes && pUnit->IsHero())) {
                pUnit->Kill();
                continue;
            }
        }
        if (r.m_ThrowsRiders && IsHorseType(pUnit->m_Type) && pUnit->GetRider())
            pUnit->ThrowRider(1, 0, 1);
        if (r.m_GrantsAbility != -1) {
            const Data_Abilities* pGranted = gDatLoader.FindAbilitiesRecord(r.m_GrantsAbility);
            // Counts how many copies the unit already carries: with a limit of 3 a fourth is
            // refused. A limit of 0 or less sets no bound. The refusal also skips the gear and
            // speed steps below for this unit.
            int32_t carried = 0;
            for (K_List<MagicAbility*>::Node* p = pUnit->m_CarriedAbilities.GetHeadNode(); p;
                 p = p->m_pNext)
                carried += p->m_Data->m_AbilityId == r.m_GrantsAbility;
            if (pGranted && pGranted->m_StackLimit > 0 && carried >= pGranted->m_StackLimit)
                continue;
            if (m_AbilityId != kAbilityGrantToNonHeroes ||
                (!pUnit->IsHero() && !pUnit->IsInvulnerable())) {
                gpAbilityWorldSeam->GrantAbility(pUnit, r.m_GrantsAbility);
                if (Unit* pMount = pUnit->GetMount())
                    gpAbilityWorldSeam->GrantAbility(pMount, r.m_GrantsAbility);
                if (Unit* pRider = pUnit->GetRider())
                    gpAbilityWorldSeam->GrantAbility(pRider, r.m_GrantsAbility);
            }
        }
        if (r.m_GivesGearKind != -1) gpAbilityWorldSeam->EquipGearOfKind(pUnit, r.m_GivesGearKind);
        if (SpeedChanging(r)) pUnit->UpdateSpeedFactors();
    }
    for (int32_t handle : Handles(m_AffectedObjects))
        if (Object* pObject = GetObjectByHandle(uint32_t(handle), 0)) {
            ApplyDamage(pObject, 0);
            if (r.m_WaterRiceFlag)
                gpAbilityWorldSeam->WaterRiceField(pObject, int32_t(r.m_WaterRiceAmount));
        }
    for (int32_t handle : Handles(m_AffectedStaticObjects))
        if (StaticObject* pObject = GetStaticObjectByHandle(uint32_t(handle), 0))
            ApplyDamage(pObject, 0);
    for (int32_t handle : Handles(r.m_AbilityKind == 13 ? m_AreaBuildings : m_AffectedBuildings))
        if (Building* pBuilding = gBuildingManager.GetBuildingByHandle(uint32_t(handle), 0))
            AddTargetEffect(pBuilding, 1);
    if (m_Freed) return;
    if (r.m_Teleport) {
        if (!Teleport()) {
            Stop();
            return;
        }
        // This ability leaves Fire here, so its firing never reaches the one-shot, summon or
        // charge steps.
        if (m_AbilityId == kAbilityTeleportGear) {
            if (!m_pOwner->IsDeadOrDying()) {
                gpAbilityWorldSeam->EquipGear(m_pOwner, 129, 1);
                m_pOwner->Disengage();
            }
            return;
        }
        m_pOwner->ClearOrders();
    }
    // Stop does not end the firing: a one-shot ability still goes on to its summons and magic
    // objects below.
    if (r.m_OneShot) Stop();
    // The owner dies before Summon runs, so Summon finds no living owner and leaves the new unit
    // at the ability's own position without searching for a free spot. The body is removed only
    // once the replacement step is through.
    if (r.m_ReplacesOwner && m_pOwner && !m_pOwner->IsDeadOrDying()) {
        m_pOwner->Kill();
        m_OwnerDead = 1;
        m_pOwner->m_KilledByAbility = 1;
    }
    // A limit below 1 means no limit. The count is widened to 64 bits so that it compares
    // correctly with a signed limit.
    if (r.m_Summons &&
        (r.m_SummonLimit < 1 || int64_t(m_SummonedUnits.GetCount()) < r.m_SummonLimit)) {
        if (!Summon()) {
            Stop();
            return;
        }
        if (r.m_ReplacesOwner && m_pOwner && m_pOwner->IsDeadOrDying()) m_pOwner->Remove(0);
    }
    if (r.m_MagicObjectType != -1) {
        const int limited = r.m_MagicObjectLimit != -1;
        // A limit of 0 or below a row may give leaves nothing to make room in (the list may be
        // empty) and no room to make: the oldest goes only when there is one, and nothing is
        // made while the list is still at the limit.
        if (limited && int64_t(m_CreatedMagicObjects.GetCount()) >= r.m_MagicObjectLimit &&
            m_CreatedMagicObjects.GetCount()) {
            if (MagicObject* pOldest =
                    GetLiveMagicObject(uint32_t(m_CreatedMagicObjects.GetHeadNode()->m_Data), 0))
                gMagicObjectManager.RemoveMagicObject(pOldest);
            // New objects go to the tail, so the head is the oldest. It leaves the list even if
            // its handle no longer gives an object, otherwise a dead entry would hold a place.
            m_CreatedMagicObjects.Remove(m_CreatedMagicObjects.GetHeadNode());
        }
        if (!limited || int64_t(m_CreatedMagicObjects.GetCount()) < r.m_MagicObjectLimit)
            if (MagicObject* pObject = gMagicObjectManager.CreateMagicObject(
                    r.m_MagicObjectType, m_Player, m_Orientation, m_Position, -1))
                m_CreatedMagicObjects.AddTail(int32_t(pObject->GetHandle()));
    }
    if (m_Freed) return;
    // A count of 0 on entry means unlimited use; from 1 this is the last firing. An ability that
    // belongs to its owner's gear goes by way of TakeGear, since the gear holds it, and any other
    // is released directly. Nothing may follow but the return.
    if (m_Charges != 0) {
        --m_Charges;
        if (m_Charges == 0) {
            Stop();
            if (m_pOwner && m_pOwner->m_pRiziruGear &&
                m_pOwner->m_pRiziruGear->m_pAbility == this) {
                gpAbilityWorldSeam->TakeGear(m_pOwner, -1, 0);
            } else {
                gMagicAbilityManager.Release(this);
            }
            return;
        }
    }
    if (IsExpansionGame()) {
        if (m_AbilityId == kAbilitySerpentCharge)
            gpAbilityWorldSeam->TellSerpentManager(kAbilitySerpentCharge, m_pOwner);
        if (m_AbilityId == kAbilitySplit) gpAbilityWorldSeam->TellSplitPairManager(m_pOwner);
    }
}
