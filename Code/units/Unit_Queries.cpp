// What a unit of its type can do, as changed for this unit by its learned techniques, the
// ability objects acting on it and its battle gear.
#include "units/Unit.h"

#include "buildings/Building.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Fatal.h"
#include "units/MagicAbility.h"
#include "units/OrderManager.h"
#include "units/Projectile.h"
#include "units/RiziruGear.h"
#include "units/UnitAttackProfile.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "units/UnitTechniques.h"
#include "world/GameGlobals.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <cstring>

namespace unit_queries {

// The integer part of a whole-unit value times a technique factor.
int32_t Scaled(int32_t value, float factor) {
    // Cut toward zero, not rounded: 15 * 1.5 = 22.5 gives 22.
    const float scaled = float(value) * factor;
    // Comparing the value with itself catches not-a-number. Converting such a value, or one beyond
    // 32 bits, to an integer is undefined in C++, so the unscaled value is returned instead.
    if (!(scaled == scaled) || scaled >= 2147483648.0f || scaled <= -2147483648.0f) return value;
    return int32_t(scaled);
}

// The row of the unit's gear ability while the gear is on; null otherwise.
const Data_Abilities* ActiveGearAbility(const Unit& unit) {
    // Any missing link, be it gear, ability or row, gives null, so callers test just one pointer.
    MagicAbility* pAbility = unit.m_pRiziruGear ? unit.m_pRiziruGear->m_pAbility : nullptr;
    if (!pAbility || !gpGearAbilitySeam->GetRow(pAbility)) return nullptr;
    return pAbility->IsActive() ? pAbility->GetRow() : nullptr;
}

// The weapon an active gear ability puts in the unit's hands: -1 none.
int32_t GearWeapon(const Unit* pUnit) {
    // Accepts null, which reads as no gear weapon.
    const Data_Abilities* pRow = pUnit ? ActiveGearAbility(*pUnit) : nullptr;
    return pRow ? pRow->m_Weapon : -1;
}

// Calls visit(row) for every switched-on ability object that acts on the unit.
template <class Visit> void ForEachActiveAbility(const Unit* pUnit, Visit visit) {
    // A null unit has no abilities, so callers can pass theirs on untested. The visits follow the
    // list's order, which matters to GetDefense, where one row may replace what earlier ones built
    // up.
    if (!pUnit) return;
    for (K_List<MagicAbility*>::Node* p = pUnit->m_TargetingAbilities.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->IsActive() && p->m_Data->GetRow()) visit(*p->m_Data->GetRow(), *p->m_Data);
}

// A float of the clan record of the unit's type kept in a column the table reads as a whole
// number; 0 when the row is missing or the value is not finite.
float ClanFloat(const Unit& unit, int32_t Data_Clans::*pField) {
    const Data_Units* pRow = unit.GetTypeRecord();
    const Data_Clans* pClan = pRow ? gDatLoader.FindClansRecord(pRow->m_Clan) : nullptr;
    if (!pClan) return 0.0f;
    float value = 0.0f;
    // The bits are copied, not the number converted: a column holding 1065353216 (0x3F800000)
    // yields 1.0, where a cast would yield about a billion.
    std::memcpy(&value, &(pClan->*pField), sizeof(value));
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace unit_queries

// The three tower values apply only to a unit in a garrison and are 0 outside, so callers can add
// them without asking.
float Unit::GetTowerRangeBonus() const {
    return m_Garrisoned ? unit_queries::ClanFloat(*this, &Data_Clans::m_TowerRangeBonus) : 0.0f;
}

float Unit::GetTowerMinimumRange() const {
    return m_Garrisoned ? unit_queries::ClanFloat(*this, &Data_Clans::m_TowerMinimumRange) : 0.0f;
}

float Unit::GetTowerHeight() const {
    return m_Garrisoned ? unit_queries::ClanFloat(*this, &Data_Clans::m_TowerHeight) : 0.0f;
}

// Here and in the other methods taking pUnit, the object itself supplies the type's base value and
// pUnit the techniques and abilities that change it; null asks for the bare base value. A base of
// 200 with a modifier of 1.25 gives 250.
int32_t Unit::GetMaxHealth(const Unit* pUnit) const {
    if (!pUnit) return GetMaxHealth();
    return unit_queries::Scaled(GetMaxHealth(), pUnit->GetTechniqueModifier(13, 1));
}

int32_t Unit::GetMaxStamina(const Unit* pUnit) const {
    if (!pUnit) return GetMaxStamina();
    return unit_queries::Scaled(GetMaxStamina(), pUnit->GetTechniqueModifier(14, 1));
}

// Uses the same modifier kind as the maximum, so starting stamina and maximum grow in step.
int32_t Unit::GetStartStamina(const Unit* pUnit) const {
    if (!pUnit) return GetStartStamina();
    return unit_queries::Scaled(GetStartStamina(), pUnit->GetTechniqueModifier(14, 1));
}

// The abilities' factors and the technique modifier all multiply: a rate of 2.0 with an ability of
// 1.5 and a modifier of 2.0 gives 6.0.
float Unit::GetHealthRegenRate(const Unit* pUnit) const {
    const Data_Units* pRow = GetTypeRecord();
    float rate = pRow ? pRow->m_HealRate : 0.0f;
    if (!pUnit) return rate;
    unit_queries::ForEachActiveAbility(pUnit, [&](const Data_Abilities& a, const MagicAbility&) {
        if (a.m_HealRateFlag) rate *= a.m_HealRateFactor;
    });
    return rate * pUnit->GetTechniqueModifier(12, 1);
}

float Unit::GetStartHealthFraction() const {
    const Data_Units* pRow = GetTypeRecord();
    // The column holds a percentage: 75 becomes 0.75.
    return pRow ? float(pRow->m_StartHealthPercent) * 0.01f : 0.0f;
}

float Unit::GetStaminaRegen() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_StaminaRegen : 0.0f;
}

float Unit::GetRegenLimit() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_SelfHealLimit : 0.0f;
}

namespace unit_queries {

// The technique weapon filter: -1 applies to no weapon, 1 to the close-combat weapon only, 2 to
// the ranged weapon only, any other value to both.
constexpr int32_t kFilterNone = -1;
constexpr int32_t kFilterCloseCombatOnly = 1;
constexpr int32_t kFilterRangedOnly = 2;

int AppliesToWeapon(int32_t filter, int ranged) {
    // Filter 1 with the ranged weapon gives 0, filter 2 gives 1, and a filter of 0 gives 1 for
    // both weapons.
    if (filter == kFilterNone) return 0;
    return ranged ? filter != kFilterCloseCombatOnly : filter != kFilterRangedOnly;
}

// Calls visit(technique row, kind, value) for every pair of the unit's learned techniques in its
// type's clan blocks.
template <class Visit> void ForEachTypeClanPair(const Unit& unit, Visit visit) {
    const Data_Units* pRow = unit.GetTypeRecord();
    // Without a type record there is no clan to look under, so nothing is visited.
    if (pRow) unit_techniques::ForEachLearnedPair(unit, pRow->m_Clan, visit);
}

// The weapon techniques: each technique for this weapon with a pair of kind 20 multiplies by
// that value (the last such pair of a technique).
float ApplyWeaponTechniques(const Unit* pUnit, int ranged, float value) {
    // Without a unit, or when its player has no clan, the value comes back untouched: the ability
    // factors further down are left out as well.
    if (!pUnit || gUnitSeams.m_pPlayers->GetPlayerClan(pUnit->m_Player) < 0) return value;
    const Data_Techniques* pLast = nullptr;
    float factor = 1.0f;
    ForEachTypeClanPair(*pUnit, [&](const Data_Techniques& t, int32_t kind, float v) {
        if (kind != 20 || !AppliesToWeapon(t.m_WeaponFilter, ranged)) return;
        // A technique's factor is held back until the next technique begins, so a later pair of
        // the same one overwrites it. With pairs 1.2 and 1.5 from one technique and 2.0 from the
        // next, 10 becomes 15 and then 30. This relies on the pairs of one technique arriving
        // together.
        if (&t != pLast && pLast) value *= factor;
        pLast = &t;
        factor = v;
    });
    // The last technique has no successor to trigger its factor, so it is applied here.
    if (pLast) value *= factor;
    ForEachActiveAbility(pUnit, [&](const Data_Abilities& a, const MagicAbility&) {
        if (a.m_WeaponDamageFlag) value *= a.m_WeaponDamageFactor;
    });
    return value;
}

// The common way from a unit to its weapon row, used by the weapon getters below. Null means no
// weapon or no such row, and each getter then returns its own neutral value.
const Data_Weapons* Weapon(const Unit& unit, int ranged, const Unit* pUnit) {
    const int32_t id = ranged ? unit.GetRangedWeapon(pUnit) : unit.GetCloseCombatWeapon(pUnit);
    return id < 0 ? nullptr : gDatLoader.FindWeaponsRecord(id);
}

int32_t AbilityWeapon(int32_t ability) {
    const Data_Abilities* p = ability >= 0 ? gDatLoader.FindAbilitiesRecord(ability) : nullptr;
    return p ? p->m_Weapon : -1;
}

int32_t LevelSideInCells() {
    const int32_t columns = gWorldSeams.m_pTerrain->GetVertexColumns();
    const int32_t rows = gWorldSeams.m_pTerrain->GetVertexRows();
    // Guards against a terrain with no cells, for which the caller leaves out its upper limit.
    if (columns <= 1 || rows <= 1) return 0;
    // There is one vertex more than cells along a side: 65 by 129 vertices give a shorter side of
    // 64 cells.
    return (columns < rows ? columns : rows) - 1;
}

} // namespace unit_queries

// Works in whole cells and cuts the fraction after each factor, so several small factors give less
// than their product: 5 * 1.5 is 7, and 7 * 1.5 is 10, while 5 * 2.25 would be 11. Abilities are
// applied first, then techniques.
int32_t Unit::GetSightRange(const Unit* pUnit) const {
    const Data_Units* pRow = GetTypeRecord();
    int32_t r = pRow ? pRow->m_SightRange : 0;
    unit_queries::ForEachActiveAbility(pUnit, [&](const Data_Abilities& a, const MagicAbility&) {
        if (a.m_SightFlag) r = unit_queries::Scaled(r, a.m_SightFactor);
    });
    if (pUnit)
        unit_queries::ForEachTypeClanPair(*pUnit, [&](const Data_Techniques& t, int32_t kind, float v) {
            // Any filter but -1 counts, whichever weapon it names, since sight belongs to no
            // weapon.
            if (kind == 23 && t.m_WeaponFilter != unit_queries::kFilterNone)
                r = unit_queries::Scaled(r, v);
        });
    // The minimum comes before the level's limit, so on a very small level the limit wins: with a
    // side of 2 the range is 2, not 3.
    if (r < 3) r = 3;
    const int32_t side = unit_queries::LevelSideInCells();
    if (side > 0 && r > side) r = side;
    return r;
}

float Unit::GetDefenseReciprocal(int32_t kind) const {
    // An unknown kind gives 0 here, while GetDefense gives the neutral 1.0.
    if (kind < 0 || kind > 5) return 0.0f;
    // The cache follows the row's column order: kinds 1, 5, 0, 3, 2, 4.
    static const int32_t kColumnOfKind[6] = {2, 0, 4, 3, 5, 1};
    const Data_Units* pRow = GetTypeRecord();
    if (!pRow) return 0.0f;
    const float byColumn[6] = {pRow->m_DamageMultiplierKind1, pRow->m_DamageMultiplierKind5,
                               pRow->m_DamageMultiplierKind0, pRow->m_DamageMultiplierKind3,
                               pRow->m_DamageMultiplierKind2, pRow->m_DamageMultiplierKind4};
    const float value = byColumn[kColumnOfKind[kind]];
    // A multiplier of 0.5 gives 2.0. Zero has no reciprocal and is answered with 0, so callers
    // must not read 0 as a very strong defence.
    return value != 0.0f ? 1.0f / value : 0.0f;
}

float Unit::GetDefense(const Unit* pUnit, int32_t kind) const {
    const Data_Units* pRow = GetTypeRecord();
    // 1.0 leaves damage as it is, so a missing row or an unknown kind has no effect on a product.
    if (!pRow || kind < 0 || kind > 5) return 1.0f;
    const float byKind[6] = {pRow->m_DamageMultiplierKind0, pRow->m_DamageMultiplierKind1,
                             pRow->m_DamageMultiplierKind2, pRow->m_DamageMultiplierKind3,
                             pRow->m_DamageMultiplierKind4, pRow->m_DamageMultiplierKind5};
    // Technique effect kinds 0..5 defend against damage kinds 0, 2, 3, 4, 5, 1.
    static const int32_t kEffectOfKind[6] = {0, 5, 1, 2, 3, 4};
    float defense = byKind[kind];
    if (!pUnit) return defense;
    // The flags and values are laid out by damage kind, so the same index picks the matching pair
    // from both.
    unit_queries::ForEachActiveAbility(pUnit, [&](const Data_Abilities& a, const MagicAbility&) {
        const int32_t flags[6] = {a.m_DamageMultiplierKind0Flag, a.m_DamageMultiplierKind1Flag,
                                  a.m_DamageMultiplierKind2Flag, a.m_DamageMultiplierKind3Flag,
                                  a.m_DamageMultiplierKind4Flag, a.m_DamageMultiplierKind5Flag};
        const float values[6] = {a.m_DamageMultiplierKind0, a.m_DamageMultiplierKind1, a.m_DamageMultiplierKind2,
                                 a.m_DamageMultiplierKind3, a.m_DamageMultiplierKind4, a.m_DamageMultiplierKind5};
        // Replacing throws away what earlier abilities did, so their order counts. From 0.8, a
        // factor of 0.5 followed by a replacement of 0.9 ends at 0.9; the other way round it ends
        // at 0.45. The technique modifier multiplies whatever is left at the end.
        if (!flags[kind]) return;
        // Kind 2 always multiplies; the others multiply or replace by the row's flag.
        if (kind == 2 || a.m_MultiplyDamageMultipliers) defense *= values[kind];
        else defense = values[kind];
    });
    return defense * pUnit->GetTechniqueModifier(kEffectOfKind[kind], 1);
}

float Unit::GetDefense0(const Unit* pUnit) const { return GetDefense(pUnit, 0); }
float Unit::GetDefense1(const Unit* pUnit) const { return GetDefense(pUnit, 1); }
float Unit::GetDefense2(const Unit* pUnit) const { return GetDefense(pUnit, 2); }
float Unit::GetDefense3(const Unit* pUnit) const { return GetDefense(pUnit, 3); }
float Unit::GetDefense4(const Unit* pUnit) const { return GetDefense(pUnit, 4); }
float Unit::GetDefense5(const Unit* pUnit) const { return GetDefense(pUnit, 5); }

float Unit::GetDamageTakenFactor(const Unit* pUnit) const {
    // Starts at the neutral factor, so a unit without such abilities, or a null one, takes the
    // damage unchanged.
    float factor = 1.0f;
    unit_queries::ForEachActiveAbility(pUnit, [&](const Data_Abilities& a, const MagicAbility&) {
        if (a.m_DamageTakenFlag) factor *= a.m_DamageTakenFactor;
    });
    return factor;
}

int32_t Unit::GetRank() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_Rank : 0;
}

int Unit::IsSameRank(const Unit& other) const { return GetRank() == other.GetRank(); }
int Unit::HasLowerRank(const Unit& other) const { return GetRank() < other.GetRank(); }
int Unit::HasHigherRank(const Unit& other) const { return GetRank() > other.GetRank(); }

// Between equal ranks the higher health decides. The comparison is strict, so of two units with
// the same rank and health neither outranks the other; IsEqualInRank covers that case.
int Unit::OutranksUnit(const Unit& other) const {
    if (IsSameRank(other)) return m_Health > other.m_Health;
    return HasHigherRank(other);
}

int Unit::IsOutrankedBy(const Unit& other) const { return other.OutranksUnit(*this); }

int Unit::IsEqualInRank(const Unit& other) const {
    return IsSameRank(other) && m_Health == other.m_Health;
}

int32_t Unit::GetAttackType(int32_t index) const {
    const Data_Units* pRow = GetTypeRecord();
    // The row has five slots, 0 to 4. Anything outside, or a missing row, reads as -1, which lets
    // the loops below run without checks of their own.
    return pRow && index >= 0 && index < 5 ? pRow->m_SpecialCommand[index] : -1;
}

int Unit::HasAttackType(int32_t type) const {
    for (int32_t i = 0; i < 5; ++i)
        if (GetAttackType(i) == type) return 1;
    return 0;
}

// Slots are read in order and the first of the types 4, 11 and 16 wins, should a unit have
// several.
int32_t Unit::GetRangedAttackType() const {
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t t = GetAttackType(i);
        if (t == 4 || t == 11 || t == 16) return t;
    }
    return -1;
}

// An active gear ability that names a weapon replaces the close-combat weapon of a unit that
// fights in close combat, and the ranged weapon of one that does not.
int32_t Unit::GetCloseCombatWeapon(const Unit* pUnit) const {
    const Data_Units* pRow = GetTypeRecord();
    if (!pRow) return -1;
    const int32_t gear = unit_queries::GearWeapon(pUnit);
    // GearWeapon returns -1 for a null pUnit, so the pointer is known to be valid once the first
    // test has passed.
    if (gear != -1 && const_cast<Unit*>(pUnit)->IsMeleeAttacker()) return gear;
    return pRow->m_CloseCombatWeapon;
}

// Several sources compete, in this order: the creature count for the gatherer type, the charge
// weapon, the gear weapon, the type's own weapon. Without pUnit only the type's own weapon is
// known.
int32_t Unit::GetRangedWeapon(const Unit* pUnit) const {
    const Data_Units* pRow = GetTypeRecord();
    if (!pRow) return -1;
    if (!pUnit) return pRow->m_RangedWeapon;
    // Decided before the gear is looked at, so gear does not change this type's ranged weapon.
    if (pRow->m_Id == kUnitTypeGatherer) {
        // The raised-creature count is kept within 0..3 where it changes and where it is loaded.
        const int32_t count = gUnitSeams.m_pSpecialManagers->GetSpawnCount(const_cast<Unit*>(pUnit));
        if (count < 0 || count > 3) K_FATAL(u"INVALID RAVEN COUNT!!!");
        // The count picks the weapon row directly: 1 gives 101, 3 gives 103, and with none the
        // unit has no ranged weapon.
        return count == 0 ? -1 : 100 + count;
    }
    int32_t weapon = pRow->m_RangedWeapon;
    const int32_t gear = unit_queries::GearWeapon(pUnit);
    if (gear != -1 && !const_cast<Unit*>(pUnit)->IsMeleeAttacker()) weapon = gear;
    const int32_t charge = GetChargeWeapon(pUnit);
    // No conflict with the gear weapon can arise, because GetChargeWeapon returns -1 while a gear
    // ability is on.
    return charge >= 0 ? charge : weapon;
}

int32_t Unit::GetChargeWeapon(const Unit* pUnit) const {
    const Data_Units* pRow = GetTypeRecord();
    if (!pRow || !pUnit || pRow->m_Id != kUnitTypeChargeArcher ||
        unit_queries::ActiveGearAbility(*pUnit))
        return -1;
    // Stamina is kept in fixed point and the maximum in whole units, hence the conversion. The
    // match has to be exact: the smallest bit of stamina missing brings back the ordinary weapon.
    if (pUnit->m_Stamina != IntToFixed(pUnit->GetMaxStamina(pUnit))) return -1;
    return unit_queries::AbilityWeapon(pRow->m_DefaultAbility);
}

int Unit::HasWeapon(int ranged, const Unit* pUnit) const {
    return (ranged ? GetRangedWeapon(pUnit) : GetCloseCombatWeapon(pUnit)) != -1;
}

float Unit::GetWeaponDamage(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    // The form without height, also used by IsUnarmed; no weapon means 0.
    return p ? unit_queries::ApplyWeaponTechniques(pUnit, ranged, p->m_Damage) : 0.0f;
}

// Shots up or down a hill: the height difference over the weapon's span, within -1..1, blends
// the damage toward the weapon's uphill or downhill factor.
float Unit::GetWeaponDamage(int ranged, const Unit* pUnit, float otherHeight) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    if (!p) return 0.0f;
    float d = p->m_Damage;
    if (p->m_HeightSpan != 0.0f && pUnit) {
        // Positive when the target stands higher. A garrisoned shooter counts from the top of its
        // tower, as GetTowerHeight is 0 outside one. A span of 0 never gets here, so there is no
        // division by zero.
        float f = (otherHeight - (pUnit->m_Position.z + pUnit->GetTowerHeight())) / p->m_HeightSpan;
        f = f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f);
        if (f != 0.0f) {
            const float g = pUnit->GetTechniqueModifier(22, 1);
            // The side is chosen by the sign, so this has to come before the sign is removed on
            // the next line.
            const float factor = f > 0.0f ? g * p->m_HigherTargetFactor : g * p->m_LowerTargetFactor;
            if (f < 0.0f) f = -f;
            // With damage 20, a span of 10, a target 5 higher, a factor of 0.8 and no technique, f
            // is 0.5 and the result is 0.8 * 0.5 * 20 + 20 * 0.5 = 18. At the full span the factor
            // applies completely, giving 16.
            d = factor * f * d + d * (1.0f - f);
        }
    }
    return unit_queries::ApplyWeaponTechniques(pUnit, ranged, d);
}

// Gathers what one hit needs into a single record. Each getter works out the weapon again from
// pUnit, so the unit's stamina and gear must not change between the calls, or the fields could
// come from different weapons.
void GetAttackProfile(const Unit& unit, int ranged, const Unit* pUnit, float otherHeight, AttackInfo& out) {
    // Reset first, so that nothing from an earlier use of the record remains.
    out = AttackInfo();
    out.m_Damage = unit.GetWeaponDamage(ranged, pUnit, otherHeight);
    out.m_StaminaDamage = unit.GetWeaponStaminaDamage(ranged, pUnit, otherHeight);
    out.m_Weapon = ranged ? unit.GetRangedWeapon(pUnit) : unit.GetCloseCombatWeapon(pUnit);
    out.m_DamageKind = unit.GetWeaponDamageKind(ranged, pUnit);
    out.m_SplashRadius = unit.GetWeaponSplashRadius(ranged, pUnit);
    out.m_SplashHurtsAllies = unit.GetWeaponSplashHurtsAllies(ranged, pUnit);
    out.m_SplashNoFalloff = unit.GetWeaponSplashNoFalloff(ranged, pUnit);
    out.m_Burn = unit.GetWeaponBurnFlag(ranged, pUnit);
    out.m_LifeDrain = unit.GetWeaponLifeDrain(ranged, pUnit);
    out.m_StaminaDrain = unit.GetWeaponStaminaDrain(ranged, pUnit);
    out.m_BurnTime = unit.GetWeaponBurnTime(ranged, pUnit);
    out.m_BuildingFire = unit.GetWeaponBuildingFire(ranged, pUnit);
}

// Unlike the health damage, the height share is not limited to 1, leaves out the tower height and
// is added on top instead of blended. With 10, a share of 0.5 and a factor of 0.4 the result is 10
// + 10 * 0.5 * 0.4 = 12.
float Unit::GetWeaponStaminaDamage(int ranged, const Unit* pUnit, float otherHeight) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    if (!p) return 0.0f;
    float s = p->m_StaminaDamage;
    if (p->m_HeightSpan != 0.0f && pUnit) {
        const float f = (otherHeight - pUnit->m_Position.z) / p->m_HeightSpan;
        if (f > 0.0f) s = s + s * f * p->m_HigherTargetFactor;
        else if (f < 0.0f) s = s + s * -f * p->m_LowerTargetFactor;
    }
    return unit_queries::ApplyWeaponTechniques(pUnit, ranged, s);
}

float Unit::GetWeaponBuildingFire(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    if (!p) return 0.0f;
    // The modifier is applied whichever weapon is asked for; no weapon filter is tested here.
    return pUnit ? p->m_BuildingFire * pUnit->GetTechniqueModifier(21, 1) : p->m_BuildingFire;
}

float Unit::GetWeaponLifeDrain(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    // -1 stands for no weapon, which callers must tell apart from a weapon that drains 0.
    return p ? p->m_LifeDrain : -1.0f;
}

float Unit::GetWeaponStaminaDrain(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_StaminaDrain : -1.0f;
}

float Unit::GetWeaponRiderShare(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_RiderShare : 0.0f;
}

// Both results are written even without a weapon, as 0 and 0. The order of the steps matters: the
// base range, then the tower, then the techniques, then the abilities, each working on what came
// before.
void Unit::GetWeaponRanges(int ranged, const Unit* pUnit, float& minimum, float& maximum) const {
    using namespace unit_queries;
    minimum = maximum = 0.0f;
    const Data_Weapons* p = Weapon(*this, ranged, pUnit);
    if (!p) return;
    minimum = p->m_MinRange;
    // A mount alone is not enough; the unit must also be riding for the mounted range to count.
    maximum = pUnit && pUnit->m_pMount && pUnit->m_Riding ? p->m_MountedMaxRange : p->m_MaxRange;
    if (!pUnit) return;
    if (ranged && pUnit->m_Garrisoned) {
        // The tower's minimum replaces the weapon's, while its bonus is added to the maximum. As
        // techniques multiply later, they enlarge the bonus too: (20 + 5) * 1.2 = 30.
        minimum = pUnit->GetTowerMinimumRange();
        maximum += pUnit->GetTowerRangeBonus();
    }
    ForEachTypeClanPair(*pUnit, [&](const Data_Techniques& t, int32_t kind, float v) {
        if (kind != 23) return;
        // The close-combat reach grows by every technique not for the ranged weapon alone; the
        // ranged reach only by those for the ranged weapon alone.
        if (ranged ? t.m_WeaponFilter == kFilterRangedOnly : t.m_WeaponFilter != kFilterRangedOnly)
            maximum *= v;
    });
    if (ranged)
        ForEachActiveAbility(pUnit, [&](const Data_Abilities& a, const MagicAbility&) {
            if (!a.m_RangeFlag) return;
            maximum *= a.m_RangeFactor;
            minimum = minimum < 0.0f ? 0.0f : (minimum > a.m_RangeFactor ? a.m_RangeFactor : minimum);
        });
    // Keeps the ranged interval from turning inside out when the tower's minimum lies beyond the
    // maximum.
    if (ranged && minimum > maximum) minimum = maximum;
}

int32_t Unit::GetWeaponClass(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_WeaponKind : -1;
}

int32_t Unit::GetWeaponDamageKind(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_DamageKind : 0;
}

float Unit::GetWeaponSplashRadius(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_SplashRadius : 0.0f;
}

int32_t Unit::GetWeaponExtraFlag(int ranged, const Unit* pUnit) const {
    using namespace unit_queries;
    const Data_Weapons* p = Weapon(*this, ranged, pUnit);
    if (!p) return 0;
    // The row's value is the start, and a fitting technique of kind 18 sets the lowest bit,
    // leaving the others alone: 2 becomes 3.
    int32_t flag = p->m_Open19;
    if (pUnit)
        ForEachTypeClanPair(*pUnit, [&](const Data_Techniques& t, int32_t kind, float) {
            if (kind == 18 && AppliesToWeapon(t.m_WeaponFilter, ranged)) flag |= 1;
        });
    return flag;
}

int32_t Unit::GetWeaponProjectile(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_Projectile : -1;
}

int Unit::HasWeaponProjectile(int ranged, const Unit* pUnit) const {
    return GetWeaponProjectile(ranged, pUnit) != -1;
}

int32_t Unit::GetWeaponSplashHurtsAllies(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_SplashHurtsAllies : 0;
}

int32_t Unit::GetWeaponSplashNoFalloff(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_SplashNoFalloff : 0;
}

int32_t Unit::GetWeaponBurnFlag(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_BurnFlag : 0;
}

int32_t Unit::GetWeaponValue124(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_Open32 : 0;
}

int32_t Unit::GetWeaponYinFactor(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    // No weapon gives -1 here, not 0, and the same goes for the method below.
    return p ? p->m_YinFactor : -1;
}

int32_t Unit::GetWeaponYangFactor(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    return p ? p->m_YangFactor : -1;
}

int32_t Unit::GetWeaponBurnTime(int ranged, const Unit* pUnit) const {
    const Data_Weapons* p = unit_queries::Weapon(*this, ranged, pUnit);
    // The row holds whole numbers; callers receive fixed point.
    return p ? IntToFixed(p->m_BurnTime) : 0;
}

int32_t Unit::GetStamina() const {
    constexpr int32_t kExhaustingAbility = 67;
    if (m_Type == kUnitTypeExhaustible) {
        const Data_Abilities* pRow = unit_queries::ActiveGearAbility(*this);
        // The stored stamina is not touched, so the old value shows again once the gear is off.
        // Code that reads m_Stamina directly, such as GetChargeWeapon, does not see this zero.
        if (pRow && pRow->m_Id == kExhaustingAbility) return 0;
    }
    return m_Stamina;
}

int Unit::IsUnarmed(const Unit* pUnit) const {
    // Null is answered with 0, that is, as not known to be unarmed.
    if (!pUnit) return 0;
    // Judged by damage after techniques and abilities, not by whether a weapon is there: a weapon
    // that does no damage also counts as none.
    return !(GetWeaponDamage(0, pUnit) > 0.0f) && !(GetWeaponDamage(1, pUnit) > 0.0f);
}

int Unit::IsTargetable() const {
    // A garrisoned unit is ruled out whatever its gear does.
    if (m_Garrisoned) return 0;
    const Data_Abilities* pRow = unit_queries::ActiveGearAbility(*this);
    return !(pRow && pRow->m_HidesCarrier);
}

int Unit::IsCloaked() const {
    // For any other type the row's cloak flag is ignored, even with the gear switched on.
    if (m_Type != kUnitTypeCorpseEater && m_Type != kUnitTypeOtherMonkNinja &&
        m_Type != kUnitTypeGearKeeper)
        return 0;
    const Data_Abilities* pRow = unit_queries::ActiveGearAbility(*this);
    return pRow && pRow->m_CloaksCarrier;
}

int Unit::KeepsSightInCover() const {
    return m_Type ==
           kUnitTypeCoverIgnorer; // type 38 with an ability object that does comes with abilities
}


int32_t Unit::GetDefaultRiziruGear() const {
    // Horses do not use the type's row: coat 10 gives gear 99, any other coat 100.
    if (m_Type == kUnitTypeHorse) return m_Coat == 10 ? 99 : 100;
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_DefaultRiziruGear : -1;
}

int32_t Unit::GetDefaultAbility() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_DefaultAbility : -1;
}

int32_t Unit::GetActionFlag() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_ActionFlag : 0;
}

int32_t Unit::GetActionTargetFlag() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_ActionTargetFlag : 0;
}

int32_t Unit::GetHorseLeadingFlag() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_LeadsHorses : 0;
}

int32_t Unit::GetTypeFlag468() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_Open98 : 0;
}

int32_t Unit::GetTypeFlag480() const {
    const Data_Units* pRow = GetTypeRecord();
    // The column counts only in the expansion game and reads as 0 otherwise.
    return pRow && IsExpansionGame() ? pRow->m_Open101 : 0;
}

float Unit::GetMoveValue1(const Unit* pUnit) const {
    const Data_Units* pRow = GetTypeRecord();
    // Technique effect 25 overrides the row and is tested first, so it gives 1.0 even without a
    // type record.
    if (pUnit && pUnit->HasTechniqueEffect(25)) return 1.0f;
    return pRow ? pRow->m_Open72 : 0.0f;
}

float Unit::GetMoveValue2(const Unit* pUnit) const {
    const Data_Units* pRow = GetTypeRecord();
    if (pUnit && pUnit->HasTechniqueEffect(25)) return 1.0f;
    return pRow ? pRow->m_Open73 : 0.0f;
}

float Unit::GetMoveValueByIndex(int32_t index) const {
    const Data_Units* pRow = GetTypeRecord();
    // Seven columns are served, index 0 to 6; anything else reads as 0, like a missing row.
    if (!pRow || index < 0 || index > 6) return 0.0f;
    const float values[7] = {pRow->m_Open76, pRow->m_Open77, pRow->m_Open78, pRow->m_Open79,
                             pRow->m_Open80, pRow->m_Open81, pRow->m_Open82};
    return values[index];
}

float Unit::GetMoveValue3() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_Open83 : 0.0f;
}

float Unit::GetAddedValue(const Unit* pUnit) const {
    if (!pUnit) return 0.0f;
    float sum = 0.0f;
    unit_queries::ForEachActiveAbility(pUnit, [&](const Data_Abilities& a, const MagicAbility& ability) {
        // Ability 130 adds its value only while the unit runs; the others add theirs as long as
        // they are switched on.
        if (a.m_AddedValueFlag && (ability.GetAbilityId() != 130 || pUnit->IsRunning())) sum += a.m_AddedValue;
    });
    // The technique part is added here, not multiplied as in the getters above, and it counts even
    // when no ability contributes.
    return sum + pUnit->GetTechniqueModifier(26, 0);
}

int Unit::IsSlave() const {
    if (!IsExpansionGame()) return 0;
    // The whole order list is searched, so a captive who is busy with another order on top is
    // still recognised.
    for (uint32_t i = 0; i < uint32_t(m_OrderHandler.GetSize()); ++i) {
        const OrderNode* pNode = m_OrderHandler.GetOrderByIndex(i);
        if (pNode && pNode->m_Order.m_Type == UnitOrders_Captive) return 1;
    }
    return 0;
}
