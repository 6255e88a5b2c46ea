// Damage, fire and destruction of a building. Hit points are 16.16 fixed point, the fire level a
// float 0..1. Blows, projectiles, area damage and scripts arrive through TakeDamage; the turn's
// fire step burns the building, grows or dies down the fire and throws burning debris that
// spreads it. When the hit points run out the building is destroyed once: it empties, its
// tower occupant drops, and both players' statistics count it.
#include "buildings/Building.h"

#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/KeepManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DamageMultipliers.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"
#include "net/Turns.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Weather.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace building_damage_internal {

constexpr int32_t kDebrisProjectile = 29;
constexpr int32_t kDebrisPlayer = 9;
// Entry k here belongs to entry k of kFireEffectTypes: 0x400 gives 84, 0x1000 gives 86 and 0x800
// gives 85. Reorder both arrays together.
constexpr uint32_t kFireBoneFlags[3] = {0x400, 0x1000, 0x800};
constexpr int32_t kFireEffectTypes[3] = {84, 86, 85};
// Slightly below the exact 43690, so a building at exactly two thirds still counts as undamaged.
constexpr int32_t kStageHigh = 43647; // two thirds of the hit points, 16.16
constexpr int32_t kStageLow = 21823;  // one third

// The fire points' thresholds only decide what is drawn: they come from a stream of their own
// that no simulation value reads.
K_Random sFireLookRand;

float TurnSeconds() {
    return float(Turns::kTurnSecondsFixed) * (1.0f / 65536.0f);
}

// round-down(x x 65536 + 0.5) as the fixed-point factor of a float; NaN gives 0.
int32_t FactorOf(float x) {
    const double v = std::floor(double(x) * 65536.0 + 0.5);
    if (!(v == v)) return 0;
    // The limits are tested before the cast, because converting a double outside the int32_t range
    // is undefined. In range, 1.5 gives 98304 and 0.7 gives 45875.
    if (v > 2147483647.0) return INT32_MAX;
    if (v < -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

float RainFraction() {
    const float rain = gWeather.GetRainFraction();
    // Written as a negation so that NaN also ends up as 0.
    if (!(rain > 0.0f)) return 0.0f;
    return rain > 1.0f ? 1.0f : rain;
}

// -1 means no sound, and callers test for it before playing.
int32_t DestructionSound(int32_t clan) {
    switch (clan) {
    case 0:
    case 4: return 201;
    case 2: return 367;
    case 3: return 518;
    case 5: return 649;
    default: return -1;
    }
}

int IsValidPlayer(int32_t p) {
    return p >= 0 && p < kMaxPlayers;
}

int IsActiveComputer(int32_t p) {
    // The range test comes first, so the manager is asked only about valid player numbers.
    return IsValidPlayer(p) && p != kWildPlayer && gPlayerManager.IsComputerPlayer(p) &&
           gPlayerManager.IsPlayerActive(p);
}

float ClampFire(float f) {
    // The negated test turns NaN into 0 as well, so the fire level stays within 0..1.
    if (!(f > 0.0f)) return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

} // namespace building_damage_internal

void Building::TakeDamage(int32_t attackerPlayer, WorldObject* pAttacker, int32_t damage, float fire,
                          int32_t kind, int halve) {
    using namespace building_damage_internal;
    // A building that is already destroyed takes nothing more, so the destruction counted further
    // down can only be the work of this blow.
    if (IsDestroyed() || pAttacker == this) return;
    if (!std::isfinite(fire)) fire = 0.0f;
    if (damage < 0) damage = 0; // a blow never heals
    if (halve) damage = FixedMul(damage, 32768);
    const float rain = RainFraction();
    // Full rain takes away half of the fire: at rain 0.5 a fire of 0.4 becomes 0.3.
    if (rain > 0.0f) fire *= 1.0f - 0.5f * rain;
    // A kind outside 0..5, or a building without a type row, leaves the damage unscaled, whereas
    // BuildingsForMovement::GetDamageFactor answers 0 for these.
    if (m_pTypeRecord && kind >= 0 && kind <= 5) {
        // Full rain costs a blow of kind 3 three tenths of its damage.
        if (kind == 3 && rain > 0.0f) damage = FixedMul(damage, FactorOf(1.0f - rain * 0.3f));
        damage = FixedMul(damage, FactorOf(DamageMultiplierOf(*m_pTypeRecord, kind)));
    }
    const float factor = gPlayerManager.GetDamageFactor(m_Owner);
    // Fire is added before the hit points fall. AddFire ignores a destroyed building, and the
    // debris thrown at destruction depends on the fire level, so a killing blow must bring its
    // fire first.
    AddFire(fire * factor, attackerPlayer);

    // The kind is tested before the cast because the attacker can be another sort of world object.
    Unit* pUnit = pAttacker && pAttacker->GetKind() == kObjectKindUnit ? static_cast<Unit*>(pAttacker) : nullptr;
    const Player* pAttacking = gPlayerManager.GetPlayer(attackerPlayer);
    if (pUnit && pAttacking) {
        const Data_Units* pRow = pUnit->GetTypeRecord();
        const float bonus = pRow ? pRow->m_PointDamageBonus : 0.0f;
        if (bonus != 0.0f) {
            const int32_t clan = pAttacking->GetClan();
            // Clans 2 and 3 count yin, the others yang. With 4 points and a bonus of 0.05 the
            // damage is multiplied by 1.2.
            const uint32_t n = clan == 2 || clan == 3 ? pAttacking->GetYin() : pAttacking->GetYang();
            damage = FixedMul(damage, FactorOf(float(n) * bonus + 1.0f));
        }
    }
    damage = FixedMul(damage, FactorOf(factor));
    // Read before the hit points change, so the earnings cover only what the building had left: 50
    // points of damage against 20 remaining count as 20.
    const int32_t dealt = damage < m_HitPoints ? damage : m_HitPoints;
    ChangeHitPoints(-damage);

    if (pUnit) {
        if (Player* pEarner = gPlayerManager.GetPlayer(attackerPlayer)) {
            const float distance = pEarner->GetDistanceToHutCentre(pUnit->m_Position);
            if (pUnit->IsPeasant()) pEarner->EarnForPeasantDamage(dealt, distance);
            else pEarner->EarnForDamage(dealt, distance);
        }
        if (IsActiveComputer(m_Owner)) gBuildingSeams.m_pManagers->TellBuildingAttacked(this, pUnit);
        // The war party is credited with the full scaled damage in points, not with the capped
        // amount in dealt.
        if (IsActiveComputer(attackerPlayer) && pUnit->m_WarParty != -1)
            gBuildingSeams.m_pManagers->CreditWarPartyDamage(attackerPlayer, pUnit->m_WarParty,
                                                         float(damage) / 65536.0f);
    }
    if (IsDestroyedState()) {
        gPlayerManager.AddStat(m_Owner, kStatBuildingsLost);
        // Without an attacking object the loss is counted for the owner, but nobody gets the
        // credit.
        if (pAttacker && IsValidPlayer(attackerPlayer))
            gPlayerManager.CountBuildingDestroyed(attackerPlayer, m_Owner);
    }
    if (pUnit) OnAttacked(pUnit);
}

// Calls for defenders within twice the help radius of the owner's clan. Without an owner, a clan
// row or a usable radius nobody is called, but the presentation still hears of the attack.
void Building::OnAttacked(Unit* pAttacker) {
    if (!pAttacker || IsFree()) return;
    const Player* pOwner = gPlayerManager.GetPlayer(m_Owner);
    const Data_Clans* pClan = pOwner ? gDatLoader.FindClansRecord(pOwner->GetClan()) : nullptr;
    float radius = 0.0f;
    if (pClan)
        std::memcpy(&radius, &pClan->m_HelpRadius, sizeof(radius)); // a float in an int column
    // Arbitrary column bits can read as NaN or infinity, which must not reach the search as a
    // radius.
    if (std::isfinite(radius) && radius > 0.0f)
        Unit::DefendBuilding(m_Owner, m_Position, 2.0f * radius, pAttacker);
    gBuildingSeams.m_pPresentation->BuildingAttacked(this);
}

void Building::Kill() {
    // Takes the normal path, so an invulnerable building or a type that takes no damage survives
    // this, and no statistics are counted here.
    ChangeHitPoints(-m_HitPoints);
}

int Building::IsDamaged() const {
    // A building still being built has few hit points as a matter of course and does not count as
    // damaged.
    return IsComplete() && m_HitPoints < IntToFixed(GetMaxHitPoints());
}

// Adds a signed 16.16 amount and keeps the result between 0 and the maximum. UpdateDamageLook must
// run before the last test, because it is what sets the destroyed state at 0 hit points.
void Building::ChangeHitPoints(int32_t delta) {
    if (IsDestroyed()) return;
    // This also turns away gains, while m_Invulnerable below stops only losses.
    if (m_pTypeRecord && !m_pTypeRecord->m_TakesDamage) return; // the type takes no damage
    if (delta < 0 && m_Invulnerable) return;
    const int32_t max = IntToFixed(GetMaxHitPoints());
    // Summed in 64 bits, so an extreme delta cannot wrap around before it is clamped.
    int64_t points = int64_t(m_HitPoints) + delta;
    if (points > max) points = max;
    if (points < 0) points = 0;
    m_HitPoints = int32_t(points);
    // Build progress follows the hit points, so damage to a building site also sets back the work.
    if (IsUnderConstruction()) m_BuildPoints = m_HitPoints;
    UpdateDamageLook(1);
    if (IsDestroyedState()) RunDestructionTail();
}

// Level files and scripts: no effects, no statistics. Reaching 0 destroys the building and, as
// any destruction does, empties it and hands on what it held.
void Building::SetHitPointsPercent(int32_t percent) {
    if (IsDestroyed()) return;
    // Sets the points directly, so neither m_Invulnerable nor a type that takes no damage prevents
    // it.
    const int32_t max = IntToFixed(GetMaxHitPoints());
    // percent is 16.16, and 655 is about a hundredth in that format. 50 percent gives 32750 of
    // 65536, a little under half. The same route would leave 100 percent short of the maximum, so
    // that case is set apart.
    if (percent >= IntToFixed(100)) m_HitPoints = max;
    else if (percent < 0) m_HitPoints = 0;
    else m_HitPoints = FixedMul(FixedMul(percent, 655), max);
    UpdateDamageLook(0);
    if (IsDestroyedState()) RunDestructionTail();
}

// The second half of a destruction, run once UpdateDamageLook has set the state and emptied the
// building. Both callers return early for a destroyed building, so it does not run twice.
void Building::RunDestructionTail() {
    BuildingPresentation& show = *gBuildingSeams.m_pPresentation;
    gBuildingSeams.m_pSight->InvalidateBuildingSight(m_Owner);
    m_AIMarks[0] = m_AIMarks[1] = -1;
    // Tested before the two flags are cleared, since they tell whether there is a selection to
    // take back.
    if (m_LocallySelected || m_Highlighted) show.ClearLocalSelection(this);
    m_LocallySelected = m_Highlighted = 0;
    show.RemoveMinimapMarker(this);
    if (IsPeasantHut() && m_HutFlags[0]) gBuildingManager.PassHutFlags(m_Owner, m_Type);
    // Only a keep that is registered as the owner's keep is struck out; a different registered
    // keep stays.
    if (IsKeep() && gKeepManager.GetKeep(m_Owner) == uint32_t(GetHandle())) gKeepManager.SetKeep(m_Owner, 0);
    Unit* pOccupant = m_Occupant == kBuildingNoHandle ? nullptr : GetUnitByHandle(m_Occupant, 0);
    if (pOccupant && IsWatchtower()) {
        UnitOrder order{};
        order.m_Mode = kOrderModeNormal;
        pOccupant->Disengage();
        // An occupant of clan 2 teleports down; one of another clan falls and is given an amount
        // that depends on the height.
        if (GetClan() == 2) {
            pOccupant->m_StandGround = 0;
            pOccupant->ClearOrders();
            order.m_Type = UnitOrders_TeleportWatchtower;
            order.m_Params[0] = 0xFFFF;
            order.m_Params[1] = int32_t(GetHandle());
            order.m_Params[2] = 48;
        } else {
            const Data_WorldVariables* pWorld = gDatLoader.FindWorldVariablesRecord(0);
            const float ground = GetTerrainSeam().GetHeight(pOccupant->m_Position.x, pOccupant->m_Position.y);
            // Height above the ground times the table's factor: 12 above it with a factor of 2
            // gives 24. Without the table row the result is 0.
            const float fall = (pOccupant->m_Position.z - ground) * float(pWorld ? pWorld->m_FallDamageFactor : 0);
            order.m_Type = UnitOrders_FallFromWatchtower;
            order.SetParamFloat(0, fall);
            order.m_Params[1] = 51;
        }
        pOccupant->SetOrder(&order);
    }
    // Cleared after the occupant has been looked up, and for buildings that are not watchtowers as
    // well.
    m_Occupant = kBuildingNoHandle;
}

// The model's animation position serves as the damage stage: 0 above two thirds, 0.5 down to one
// third and 1 below that. Comparing it with the new stage shows whether a border was crossed, so
// debris, sounds and rebuilt fire points come only with a change. 500 of 1000 hit points give f =
// 32768 and stage 0.5.
void Building::UpdateDamageLook(int showEffects) {
    using namespace building_damage_internal;
    const int32_t max = IntToFixed(GetMaxHitPoints());
    if (max <= 0 || IsDestroyed()) return; // a type without hit points has no stages
    BuildingPresentation& show = *gBuildingSeams.m_pPresentation;
    const int32_t f = FixedDiv(m_HitPoints, max);
    const float stage = f > kStageHigh ? 0.0f : (f >= kStageLow ? 0.5f : 1.0f);
    const float a = m_Model.GetAnimationPosition();
    const int32_t sound = DestructionSound(GetClan());
    const int32_t effect = m_pTypeRecord ? m_pTypeRecord->m_Open103 : -1;
    if (f == 0) {
        if (showEffects) {
            if (sound >= 0) show.PlaySoundAt(this, sound);
            if (effect >= 0) show.CreateEffectAt(this, effect);
        }
        // Thrown while the fire points still stand. -1 skips the waiting time, here and at the
        // stage changes below.
        ThrowBurningDebris(-1, 4);
        // The state is set before the emptying, so the code called from there already meets a
        // destroyed building.
        SetState(kBuildingDestroyed);
        EmptyOnDestruction();
        return;
    }
    // A building that is not complete gets no damage stages, but the branch above destroys it all
    // the same at 0.
    if (stage == a || !IsComplete()) return;
    SetAnimationPosition(stage);
    if (stage == 0.5f) {
        if (IsExpansionGame() && m_HasVisualBuilding) {
            show.SetEffectGroup(this, 3, 1);
            m_DamageSmokeTime = int32_t(gGameTimer.GetGameTime());
            m_DamageSmokeOn = 1;
        }
        ThrowBurningDebris(-1, 2);
    } else if (stage == 1.0f) {
        ThrowBurningDebris(-1, 3);
    }
    // A smaller stage means the building was repaired, so there is no sound or effect; the work
    // positions are collected again instead. The strike tower takes this path at each change of
    // stage.
    if (stage < a || m_Type == kBuildingTypeStrikeTower) {
        CollectWorkPositions(0);
        BuildFirePoints();
        return;
    }
    if (showEffects) {
        if (sound >= 0) show.PlaySoundAt(this, sound);
        if (stage != 0.0f && effect >= 0) show.CreateEffectAt(this, effect);
    }
    BuildFirePoints();
}

// Research is lost without refund; a running transform stops; the unit inside comes back out
// with what it took in; held units and effect groups are let go.
void Building::EmptyOnDestruction() {
    Player* pOwner = gPlayerManager.GetPlayer(m_Owner);
    if (m_ResearchItem != -1 && !m_Transforming && !IsEquippingUnit()) {
        // Kept in a local because the field is cleared before the calls that need the item.
        const int32_t item = m_ResearchItem;
        m_ResearchItem = -1; // before the cancel, so nothing is refunded
        m_ResearchProgress = 0;
        const Data_Techniques* pT = gDatLoader.FindTechniquesRecord(item);
        if (pOwner && pT && pT->m_PointCost > 0) pOwner->RemoveInvestedPoints(uint32_t(pT->m_PointCost));
        if (pOwner) pOwner->CancelTechnique(item, GetHandle());
    }
    if (m_Transforming) {
        m_ResearchItem = -1;
        m_ResearchProgress = 0;
        m_Transforming = 0;
        SetTransformEffects(0);
    }
    // Only the type and saved values of the unit inside were kept, so a new unit is spawned and
    // given them back. If the spawn fails, the building is emptied all the same.
    if (m_UnitTypeInside != -1) {
        if (Unit* pUnit = SpawnUnit(m_UnitTypeInside, m_Owner)) {
            pUnit->m_Health = m_SavedHealth;
            pUnit->m_Stamina = m_SavedStamina;
            pUnit->m_WarParty = m_SavedWarPartyMark;
            NoteUnitStateChange();
            if (m_SavedBattleGear != -1)
                gBuildingSeams.m_pGear->RestoreGear(pUnit, m_SavedBattleGear, m_SavedBattleGearValue);
            GiveBackCarriedOrders(pUnit);
            gBuildingSeams.m_pPresentation->UnitCameOut(this, pUnit);
        }
        m_ResearchItem = -1;
        EmptyUnitInside();
    }
    ReleaseHeldUnits();
    StopGroup2Effects();
    StopWorkingEffects();
    SetTransformEffects(0);
}

// A negative amount lowers the fire. The type's burn rate scales the amount, and without a type
// row nothing is added: fire 0.3 plus an amount of 0.5 at a rate of 0.4 gives 0.5.
void Building::AddFire(float amount, int32_t starter) {
    using namespace building_damage_internal;
    if (!std::isfinite(amount) || amount == 0.0f || IsDestroyed()) return;
    // Tested against the old level, so the start is announced only when the building was not
    // burning before.
    if (amount > 0.0f && !(m_FireAmount > 0.0f)) gBuildingSeams.m_pPresentation->FireStarted(this);
    // The first known starter keeps the credit until the fire is out; later ones do not replace
    // it.
    if (starter != -1 && m_FireStarter == -1) m_FireStarter = starter;
    const float flammability = m_pTypeRecord ? m_pTypeRecord->m_BurnRate : 0.0f;
    m_FireAmount = ClampFire(m_FireAmount + amount * flammability);
    if (m_FireAmount == 0.0f) gBuildingSeams.m_pPresentation->RemoveMinimapMarker(this);
}

// One turn of fire: rain lowers it, it costs hit points, then it grows or dies down, and last the
// sound follows the new level. The order matters, because each step uses the level the one before
// it left.
void Building::UpdateFire(uint32_t gameTime) {
    using namespace building_damage_internal;
    if (IsDestroyed()) {
        if (m_FireSoundEvent != -1) StopFireSound(2.0f);
        return;
    }
    // With no fire left the starter is forgotten, so the next fire gets its own.
    if (!m_Burning && !(m_FireAmount > 0.0f)) {
        m_FireStarter = -1;
        return;
    }
    // The fire is out but m_Burning is still set from the turn before. This one extra pass stops
    // the sound and lets UpdateFirePoints end the effects and clear the flag.
    if (m_FireAmount == 0.0f) {
        m_FireStarter = -1;
        gBuildingSeams.m_pPresentation->RemoveMinimapMarker(this);
        StopFireSound(2.0f);
    }
    if (!IsUnderConstruction() && !IsComplete()) return;
    UpdateFirePoints();
    if (!(m_FireAmount > 0.0f) || !m_pTypeRecord) return;
    const float t = TurnSeconds();
    const Data_Buildings& row = *m_pTypeRecord;
    const Data_WorldVariables* pWorld = gDatLoader.FindWorldVariablesRecord(0);
    const float wet =
        pWorld && std::isfinite(pWorld->m_WetFireFactor) ? pWorld->m_WetFireFactor : 0.0f;
    const float rain = RainFraction();
    if (rain > 0.0f) ReduceFire(rain * wet * t * 0.01f);

    const float factor = gPlayerManager.GetDamageFactor(m_Owner);
    // The loss as a negative 16.16 amount, growing with the fire level. The cast cuts towards
    // zero, so a loss of half a point becomes -32767. A value outside the range or not finite
    // costs nothing.
    const double burn = -double(factor * t * row.m_FireDamageFactor * row.m_BurnRate * m_FireAmount) * 65536.0 + 0.5;
    const int32_t h = std::isfinite(burn) && burn > -2147483648.0 && burn < 2147483647.0 ? int32_t(burn) : 0;
    const int32_t before = m_HitPoints;
    // Copied first, because the call below may destroy the building, and the statistics need the
    // values from before.
    const int32_t owner = m_Owner, starter = m_FireStarter;
    ChangeHitPoints(h);
    // Hit points that were above 0 before the call show that the fire of this turn brought the
    // building down.
    if (before > 0 && m_HitPoints == 0 && IsDestroyedState()) {
        gPlayerManager.AddStat(owner, kStatBuildingsLost);
        if (IsValidPlayer(starter)) gPlayerManager.CountBuildingDestroyed(starter, owner);
    }
    if (IsDestroyed()) return;

    float fire = m_FireAmount;
    // Above the grow level the fire gains 0.02 a second times the burn rate, below the die-down
    // level it loses 0.05, and between the two it holds.
    if (fire > row.m_FireGrowLevel) {
        fire += t * row.m_BurnRate * 0.02f;
        // Stored before the debris is thrown, since ThrowBurningDebris reads m_FireAmount for its
        // interval.
        m_FireAmount = ClampFire(fire);
        ThrowBurningDebris(int32_t(gameTime), 1);
        fire = m_FireAmount;
    }
    if (fire < row.m_FireDieDownLevel) fire -= t * row.m_BurnRate * 0.05f;
    m_FireAmount = ClampFire(fire);
    const int32_t event = m_FireAmount > row.m_FireGrowLevel ? 74 : (m_FireAmount > row.m_FireDieDownLevel ? 75 : 76);
    PlayFireSound(event, 2.0f);
}

void Building::PlayFireSound(int32_t event, float fade) {
    // The fire step calls this each turn, so the same event must not start the sound again.
    if (m_FireSoundEvent == event) return;
    m_FireSoundEvent = event;
    gBuildingSeams.m_pPresentation->PlayFireSound(this, event, fade);
}

void Building::StopFireSound(float fade) {
    gBuildingSeams.m_pPresentation->StopFireSound(this, fade);
    m_FireSoundEvent = -1;
    m_FireSoundHandle = 0;
}

void Building::PlayAmbientSound(int32_t event, float fade) {
    if (m_AmbientSoundEvent == event) return;
    m_AmbientSoundEvent = event;
    gBuildingSeams.m_pPresentation->PlayAmbientSound(this, event, fade);
}

void Building::StopAmbientSound(float fade) {
    // The presentation is called only if a sound was set, so UpdateAmbientSound can ask for
    // silence repeatedly.
    if (m_AmbientSoundEvent != -1) gBuildingSeams.m_pPresentation->StopAmbientSound(this, fade);
    m_AmbientSoundEvent = -1;
    m_AmbientSoundHandle = 0;
}

void Building::UpdateAmbientSound() {
    // A type without a row or with -1 in this column has no ambient sound.
    const int32_t event = m_pTypeRecord ? m_pTypeRecord->m_AmbientSound : -1;
    if (event == -1 || !IsComplete())
        StopAmbientSound(0.0f);
    else if (m_Model.GetAnimationPosition() > 0.01f) // the building shows damage
        StopAmbientSound(0.5f);
    else
        PlayAmbientSound(event, 0.0f);
}

// Collects up to kMaxFirePoints places for flames from the model's flagged bones. A bone with
// several of the flags yields one point for each, all at the same position.
void Building::BuildFirePoints() {
    using namespace building_damage_internal;
    // Must come before the reset, which would wipe the m_Effect marks and the count that tell
    // which effects are running.
    StopFireEffects();
    for (FirePoint& p : m_FirePoints) {
        p = FirePoint{};
        p.m_Rotation.SetIdentity();
        p.m_Bone = p.m_EffectType = -1;
    }
    m_FirePointCount = 0;
    for (uint32_t bone = 0; bone < m_Model.GetBoneCount() && m_FirePointCount < kMaxFirePoints; ++bone) {
        const uint32_t flags = m_Model.GetBoneFlags(bone);
        if (!(flags & (0x400u | 0x1000u | 0x800u))) continue;
        const K_Vector3 at = GetBonePosition(bone);
        for (int k = 0; k < 3 && m_FirePointCount < kMaxFirePoints; ++k) {
            if (!(flags & kFireBoneFlags[k])) continue;
            FirePoint& p = m_FirePoints[m_FirePointCount++];
            p.m_Position = at;
            p.m_Rotation = m_Orientation;
            p.m_Bone = int32_t(bone);
            p.m_EffectType = kFireEffectTypes[k];
        }
    }
    SetFireThresholds();
}

// The first point of each type lights exactly at its base level: 84 from 0, 86 from 0.333 and 85
// from 0.666. Further points of that type start up to 0.1665 later, so the flames spread as the
// fire rises.
void Building::SetFireThresholds() {
    using building_damage_internal::sFireLookRand;
    int first84 = 1, first86 = 1, first85 = 1;
    for (uint32_t i = 0; i < m_FirePointCount; ++i) {
        FirePoint& p = m_FirePoints[i];
        float base = 0.0f;
        int* pFirst = &first84;
        if (p.m_EffectType == 86) base = 0.333f, pFirst = &first86;
        if (p.m_EffectType == 85) base = 0.666f, pFirst = &first85;
        if (*pFirst) {
            p.m_LowerThreshold = base;
            *pFirst = 0;
        } else {
            p.m_LowerThreshold = base + sFireLookRand.NextFloat(0.0f, 0.1665f);
        }
        // Full strength is reached 0.1665 to 0.4995 above the lower threshold, but at 1 at the
        // latest: 0.8 plus 0.3 is cut to 1.
        const float upper = p.m_LowerThreshold + sFireLookRand.NextFloat(0.1665f, 0.4995f);
        p.m_UpperThreshold = upper > 1.0f ? 1.0f : upper;
    }
}

void Building::UpdateFirePoints() {
    // UpdateFire reads this next turn to notice that a fire has gone out.
    m_Burning = m_FireAmount != 0.0f;
    for (uint32_t i = 0; i < m_FirePointCount; ++i) {
        FirePoint& p = m_FirePoints[i];
        // On a building site only bones with flag 0x1000 show flames.
        const int shows = (!IsUnderConstruction() || (m_Model.GetBoneFlags(uint32_t(p.m_Bone)) & 0x1000u)) &&
                          m_FireAmount > 0.0f && m_FireAmount >= p.m_LowerThreshold;
        if (shows) {
            const float span = p.m_UpperThreshold - p.m_LowerThreshold;
            // Strength rises evenly between the thresholds: with 0.25 and 0.75, a fire of 0.5
            // gives 0.5. An empty span counts as full, which avoids dividing by 0.
            const float level = m_FireAmount > p.m_UpperThreshold || !(span > 0.0f)
                                    ? 1.0f
                                    : (m_FireAmount - p.m_LowerThreshold) / span;
            ShowFirePoint(i, level);
        } else if (p.m_Effect) {
            gBuildingSeams.m_pPresentation->StopFirePoint(this, i);
            p.m_Effect = 0;
        }
    }
}

void Building::ShowFirePoint(uint32_t i, float level) {
    if (i >= m_FirePointCount) return;
    // Maps 0..1 to 0.25..1, so a point that has just caught fire is already visible.
    const float intensity = level * 0.75f + 0.25f;
    m_FirePoints[i].m_Effect = 1;
    if (intensity > 0.0f) gBuildingSeams.m_pPresentation->ShowFirePoint(this, i, intensity);
}

void Building::StopFireEffects() {
    for (uint32_t i = 0; i < m_FirePointCount; ++i) {
        if (!m_FirePoints[i].m_Effect) continue;
        gBuildingSeams.m_pPresentation->StopFirePoint(this, i);
        m_FirePoints[i].m_Effect = 0;
    }
}

// Each draw is its own statement, in the order point, x, y, z.
void Building::ThrowBurningDebris(int32_t gameTime, int32_t count) {
    using namespace building_damage_internal;
    // Needs a fire at or above the die-down level; the negated test also stops on NaN.
    if (!m_pTypeRecord || !(m_FireAmount >= m_pTypeRecord->m_FireDieDownLevel)) return;
    if (gameTime != -1) {
        // Worked in double: at full fire (1 - 0.66) / 0.34 must come out as 1.
        const double c = (double(m_FireAmount) - 0.66) / 0.34;
        // Full fire gives divisor 2 and a wait of 2000. A fire of 0.8 gives 1 and 4000. Below 0.66
        // the result can reach 0 or less, so the next line lifts it to 1 before the division.
        int32_t divisor = int32_t(std::floor((2.0 - 1.0) * c + 1.0));
        if (divisor < 1) divisor = 1;
        m_FireSpreadInterval = 4000 / divisor;
        // Too early: the stored time stays as it is, so the wait goes on from the last throw.
        if (ElapsedTicks(uint32_t(m_FireSpreadTime), uint32_t(gameTime)) < uint32_t(m_FireSpreadInterval)) return;
        m_FireSpreadTime = gameTime;
    }
    uint32_t points[kMaxFirePoints];
    uint32_t n = 0;
    // Only points of type 84 throw debris; without one the function ends before any random draw.
    for (uint32_t i = 0; i < m_FirePointCount; ++i)
        if (m_FirePoints[i].m_EffectType == 84) points[n++] = i;
    if (n == 0) return;
    for (int32_t k = 0; k < count; ++k) {
        Projectile* pDebris = gProjectileManager.CreateProjectile(kDebrisProjectile, kDebrisPlayer,
                                                                  uint32_t(GetHandle()), kObjectKindBuilding, 0.0f);
        // A projectile that could not be created uses no random numbers, so the shared stream
        // moves on only for debris that flies.
        if (!pDebris) continue;
        const uint32_t pick = gBuildingRand.NextBelow(n);
        K_Vector3 velocity;
        // Sideways speed runs from -10 to 10 on each axis, and upward speed from 5 to 10, so
        // debris always starts upwards.
        velocity.x = gBuildingRand.NextFloat(0.0f, 20.0f) - 10.0f;
        velocity.y = gBuildingRand.NextFloat(0.0f, 20.0f) - 10.0f;
        velocity.z = gBuildingRand.NextFloat(5.0f, 10.0f);
        pDebris->Launch(m_FirePoints[points[pick]].m_Position, velocity);
    }
}
