#pragma once
// Row layouts of the unit and combat tables of "Kaidomar.Dat": unit types, weapons, projectiles,
// battle gear, animation states, unit speech, creatures, horse sounds and the computer players'
// judgement of units. Fields stand in stored order, which level scripts rely on; "Open" fields
// are carried exactly as read. Id fields hold -1 for none; damage kinds run 0 to 5.
#include "database/DataTable.h"

#include <cstdint>

// Data_Units: one row per unit type (ids 0 to 154).
struct Data_Units {
    int32_t m_Id; // unit type id
    K_String m_Open2;
    int32_t m_Model; // Data_Models id of the unit's model
    K_String m_TeamTexture; // team texture name for model detail other than 0
    K_String m_TeamTextureLowDetail; // team texture name for model detail 0
    int32_t m_Clan;       // Data_Clans id; also picks the clan's block of technique ids
    int32_t m_AICategory; // category the computer players match when they pick units for a purpose
    int32_t m_FightsAtRange; // non-zero: ranged weapon, zero: close-combat weapon
    float m_EyeHeight;       // added to the ground height for line-of-sight tests
    int32_t m_RiceCost;      // rice cost of training
    int32_t m_WaterCost;     // water cost of training
    int32_t m_PointCost;     // yin points (Lotus, Serpent) or yang points (Vovivu, Vado)
    int32_t m_MaxHealth;     // whole units, before the owner's modifiers
    // fraction of max health up to which unit types 31 to 33 heal themselves
    float m_SelfHealLimit;
    float m_HealRate;             // percent of max health per unit of game time
    int32_t m_StartHealthPercent; // starting health in percent of max health
    int32_t m_StartStamina;       // whole units
    int32_t m_MaxStamina;         // whole units, before modifiers
    float m_StaminaRegen;         // stamina regained per unit of game time
    float m_PointDamageBonus;     // damage dealt x (1 + points x value); 0: no bonus
    int32_t m_PathingCategory;
    int32_t m_RangedWeapon;      // Data_Weapons id, -1 = none
    int32_t m_CloseCombatWeapon; // Data_Weapons id, -1 = none
    int32_t m_HuntsWildAnimals; // non-zero: the type hunts wild animals (82, 133, 134)
    int32_t m_NeverHealed; // non-zero: healers never take units of the type as patients
    // Data_Effects id started at the hit point by damage of kind 1 (-1 = none)
    int32_t m_HitEffectKind1;
    int32_t m_HitEffectKind5;      // same for damage kind 5
    int32_t m_HitEffectKind0;      // same for damage kind 0
    int32_t m_HitEffectKind3;      // same for damage kind 3
    int32_t m_HitEffectKind2;      // same for damage kind 2
    int32_t m_HitEffectKind4;      // same for damage kind 4
    float m_DamageMultiplierKind1; // damage taken of kind 1 is multiplied by it
    float m_DamageMultiplierKind5;
    float m_DamageMultiplierKind0;
    float m_DamageMultiplierKind3;
    float m_DamageMultiplierKind2;
    float m_DamageMultiplierKind4;
    int32_t m_Open38;
    int32_t m_Open39;
    int32_t m_Open40;
    int32_t m_RideableHorseType; // horse unit type a unit of this type rides; -1 = none
    int32_t m_LeadsHorses; // non-zero: leads a clicked horse away (order 13), not mounting it
    int32_t m_SightRange;     // map cells, before modifiers
    float m_WorldObjectValue; // the unit's answer to the world object's float query
    int32_t m_Open45;
    int32_t m_Open46;
    int32_t m_Open47;
    // special command ids; the interface looks for the first that is 4, 11 or 16
    int32_t m_SpecialCommand[5];
    float m_ShadowSize; // extent of the shadow drawn under a unit that does not ride
    // 0 to 3: which of a projectile's impact effects and sounds play on this unit
    int32_t m_ImpactCategory;
    int32_t m_Rank; // higher outranks lower; equal ranks fall back to higher health
    // read as whole numbers, used as floats by the drawing
    int32_t m_Open56;
    int32_t m_Open57;
    int32_t m_ProducerBuilding[3]; // Data_Buildings ids that produce this unit (-1 = none)
    K_String m_Portrait; // UV-animation name of the console portrait
    int32_t m_ToolTip; // Data_ConsoleToolTips id
    int32_t m_Open63;
    int32_t m_Open64;
    int32_t m_RiziruGear[3]; // Data_RiziruGear ids this unit type can take up (-1 = none)
    int32_t m_DefaultRiziruGear; // Data_RiziruGear id a new unit of the type equips; -1: none
    int32_t m_Open69;
    float m_RunStaminaCost; // stamina a running unit spends a second
    int32_t m_Open71;
    // returned by a unit query
    float m_Open72;
    float m_Open73;
    int32_t m_Open74;
    int32_t m_Open75;
    // read together by one unit query
    float m_Open76;
    float m_Open77;
    float m_Open78;
    float m_Open79;
    float m_Open80;
    float m_Open81;
    float m_Open82;
    float m_Open83;   // returned by a unit query
    int32_t m_DefaultAbility; // Data_Abilities id attached to a new unit of the type; -1: none
    float m_RiderThrowChance; // chance (0 to 1) that a hit throws the rider off this horse type
    // non-zero: the type acts on a unit (takes it in), and the type may be acted on
    int32_t m_ActionFlag;
    int32_t m_ActionTargetFlag;
    int32_t m_Open88; // flag tested before a unit state change
    int32_t m_Open89;
    // non-zero: kind-1 weapon damage between this unit and a higher or lower target is not
    // height-adjusted
    int32_t m_NoHeightAdjustment;
    int32_t m_MaxAttackers; // how many attackers may engage a unit of this type at once
    int32_t m_FollowerCapacity; // the number of horses a unit of this type leads out of a stable
    float m_Open93;
    int32_t m_FullPoseFlag; // non-zero: the skeleton pose is kept whole each turn
    int32_t m_ReducedPoseFlag; // non-zero: a reduced pose while the unit was in view last turn
    int32_t m_Open96;
    int32_t m_Open97;
    int32_t m_Open98; // returned by a unit query
    int32_t m_NoWaterEffects; // non-zero: no water effects; also skips a passability test
    int32_t m_Open100;
    int32_t m_Open101;
    int32_t m_Open102;
    // wake effects (Data_Effects ids, -1 = none) of a walking and of a running unit
    int32_t m_WalkWakeEffect;
    int32_t m_RunWakeEffect;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("Model", m_Model);
        v.String("TeamTexture", m_TeamTexture);
        v.String("TeamTextureLowDetail", m_TeamTextureLowDetail);
        v.Int32("Clan", m_Clan);
        v.Int32("AICategory", m_AICategory);
        v.Int32("FightsAtRange", m_FightsAtRange);
        v.Float("EyeHeight", m_EyeHeight);
        v.Int32("RiceCost", m_RiceCost);
        v.Int32("WaterCost", m_WaterCost);
        v.Int32("PointCost", m_PointCost);
        v.Int32("MaxHealth", m_MaxHealth);
        v.Float("SelfHealLimit", m_SelfHealLimit);
        v.Float("HealRate", m_HealRate);
        v.Int32("StartHealthPercent", m_StartHealthPercent);
        v.Int32("StartStamina", m_StartStamina);
        v.Int32("MaxStamina", m_MaxStamina);
        v.Float("StaminaRegen", m_StaminaRegen);
        v.Float("PointDamageBonus", m_PointDamageBonus);
        v.Int32("PathingCategory", m_PathingCategory);
        v.Int32("RangedWeapon", m_RangedWeapon);
        v.Int32("CloseCombatWeapon", m_CloseCombatWeapon);
        v.Int32("HuntsWildAnimals", m_HuntsWildAnimals);
        v.Int32("NeverHealed", m_NeverHealed);
        v.Int32("HitEffectKind1", m_HitEffectKind1);
        v.Int32("HitEffectKind5", m_HitEffectKind5);
        v.Int32("HitEffectKind0", m_HitEffectKind0);
        v.Int32("HitEffectKind3", m_HitEffectKind3);
        v.Int32("HitEffectKind2", m_HitEffectKind2);
        v.Int32("HitEffectKind4", m_HitEffectKind4);
        v.Float("DamageMultiplierKind1", m_DamageMultiplierKind1);
        v.Float("DamageMultiplierKind5", m_DamageMultiplierKind5);
        v.Float("DamageMultiplierKind0", m_DamageMultiplierKind0);
        v.Float("DamageMultiplierKind3", m_DamageMultiplierKind3);
        v.Float("DamageMultiplierKind2", m_DamageMultiplierKind2);
        v.Float("DamageMultiplierKind4", m_DamageMultiplierKind4);
        v.Int32("Open38", m_Open38);
        v.Int32("Open39", m_Open39);
        v.Int32("Open40", m_Open40);
        v.Int32("RideableHorseType", m_RideableHorseType);
        v.Int32("LeadsHorses", m_LeadsHorses);
        v.Int32("SightRange", m_SightRange);
        v.Float("WorldObjectValue", m_WorldObjectValue);
        v.Int32("Open45", m_Open45);
        v.Int32("Open46", m_Open46);
        v.Int32("Open47", m_Open47);
        v.Int32s("SpecialCommand", m_SpecialCommand);
        v.Float("ShadowSize", m_ShadowSize);
        v.Int32("ImpactCategory", m_ImpactCategory);
        v.Int32("Rank", m_Rank);
        v.Int32("Open56", m_Open56);
        v.Int32("Open57", m_Open57);
        v.Int32s("ProducerBuilding", m_ProducerBuilding);
        v.String("Portrait", m_Portrait);
        v.Int32("ToolTip", m_ToolTip);
        v.Int32("Open63", m_Open63);
        v.Int32("Open64", m_Open64);
        v.Int32s("RiziruGear", m_RiziruGear);
        v.Int32("DefaultRiziruGear", m_DefaultRiziruGear);
        v.Int32("Open69", m_Open69);
        v.Float("RunStaminaCost", m_RunStaminaCost);
        v.Int32("Open71", m_Open71);
        v.Float("Open72", m_Open72);
        v.Float("Open73", m_Open73);
        v.Int32("Open74", m_Open74);
        v.Int32("Open75", m_Open75);
        v.Float("Open76", m_Open76);
        v.Float("Open77", m_Open77);
        v.Float("Open78", m_Open78);
        v.Float("Open79", m_Open79);
        v.Float("Open80", m_Open80);
        v.Float("Open81", m_Open81);
        v.Float("Open82", m_Open82);
        v.Float("Open83", m_Open83);
        v.Int32("DefaultAbility", m_DefaultAbility);
        v.Float("RiderThrowChance", m_RiderThrowChance);
        v.Int32("ActionFlag", m_ActionFlag);
        v.Int32("ActionTargetFlag", m_ActionTargetFlag);
        v.Int32("Open88", m_Open88);
        v.Int32("Open89", m_Open89);
        v.Int32("NoHeightAdjustment", m_NoHeightAdjustment);
        v.Int32("MaxAttackers", m_MaxAttackers);
        v.Int32("FollowerCapacity", m_FollowerCapacity);
        v.Float("Open93", m_Open93);
        v.Int32("FullPoseFlag", m_FullPoseFlag);
        v.Int32("ReducedPoseFlag", m_ReducedPoseFlag);
        v.Int32("Open96", m_Open96);
        v.Int32("Open97", m_Open97);
        v.Int32("Open98", m_Open98);
        v.Int32("NoWaterEffects", m_NoWaterEffects);
        v.Int32("Open100", m_Open100);
        v.Int32("Open101", m_Open101);
        v.Int32("Open102", m_Open102);
        v.Int32("WalkWakeEffect", m_WalkWakeEffect);
        v.Int32("RunWakeEffect", m_RunWakeEffect);
    }
};

// Data_Weapons: ids 0 to 193.
struct Data_Weapons {
    int32_t m_Id;   // weapon id
    float m_Damage; // adjusted by height difference, techniques and abilities
    float m_BuildingFire; // fire set in a struck building; scaled by technique effect kind 21
    float m_LifeDrain; // above 0: the attacker regains this share of the damage dealt as health
    float m_StaminaDamage; // stamina a hit takes, height-adjusted: value x (1 + fraction x factor)
    float m_StaminaDrain; // above 0: the attacker regains this share of it as stamina
    float m_RiderShare;   // the share of a hit that reaches a mounted target's rider
    int32_t m_Open8;
    float m_MinRange;
    float m_MaxRange; // lengthened by techniques and by the building the unit stands in
    float m_MountedMaxRange; // maximum range used instead of MaxRange while the unit rides
    int32_t m_Open12;
    int32_t m_Open13;
    int32_t m_Open14;
    // kind 1 is exempted from the height adjustment by Data_Units NoHeightAdjustment
    int32_t m_WeaponKind;
    int32_t m_DamageKind; // 0 to 5: selects the target's damage multiplier
    int32_t m_Open17;
    float m_SplashRadius; // damage radius around the hit point; 0 also changes the attack decision
    int32_t m_Open19;     // adjusted by techniques when read
    int32_t m_Projectile; // Data_Projectiles id fired; -1: no projectile
    int32_t m_SplashHurtsAllies; // non-zero: the splash damage also strikes the attacker's allies
    int32_t m_SplashNoFalloff; // non-zero: the splash damage does not fall off with distance
    float m_HeightSpan; // height difference / span gives the adjustment fraction, clamped to -1..1
    float m_HigherTargetFactor; // damage factor at full fraction when the target stands higher
    float m_LowerTargetFactor;  // damage factor at full fraction when the target stands lower
    int32_t m_BurnFlag;         // handed to the hit as its burn flag
    int32_t m_BurnTime;         // seconds of burning; shifted into 16.16 fixed point when read
    int32_t m_Open28;
    int32_t m_YinFactor;  // above 0: yin for the attacker's player per hit, scaled by the hit
    int32_t m_YangFactor; // above 0: the same for yang
    int32_t m_ImpactKind; // impact kind whose sound and effect play when the caller names none
    int32_t m_Open32;

    // The height adjustment fraction for a target heightDifference above (> 0) or below (< 0)
    // the attacker: heightDifference / m_HeightSpan clamped to -1..1. A row with a span of 0
    // gives 0 (no adjustment) instead of dividing by zero; shipped data may hold such rows.
    float GetHeightFraction(float heightDifference) const;
    // value x (1 - |f|) + value x modifier x factor x |f|, with f the fraction above, factor
    // m_HigherTargetFactor for f > 0 and m_LowerTargetFactor for f < 0, and modifier the unit
    // modifier (1 without modifiers); f = 0 leaves value unchanged.
    float AdjustForHeight(float value, float heightDifference, float modifier) const;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Float("Damage", m_Damage);
        v.Float("BuildingFire", m_BuildingFire);
        v.Float("LifeDrain", m_LifeDrain);
        v.Float("StaminaDamage", m_StaminaDamage);
        v.Float("StaminaDrain", m_StaminaDrain);
        v.Float("RiderShare", m_RiderShare);
        v.Int32("Open8", m_Open8);
        v.Float("MinRange", m_MinRange);
        v.Float("MaxRange", m_MaxRange);
        v.Float("MountedMaxRange", m_MountedMaxRange);
        v.Int32("Open12", m_Open12);
        v.Int32("Open13", m_Open13);
        v.Int32("Open14", m_Open14);
        v.Int32("WeaponKind", m_WeaponKind);
        v.Int32("DamageKind", m_DamageKind);
        v.Int32("Open17", m_Open17);
        v.Float("SplashRadius", m_SplashRadius);
        v.Int32("Open19", m_Open19);
        v.Int32("Projectile", m_Projectile);
        v.Int32("SplashHurtsAllies", m_SplashHurtsAllies);
        v.Int32("SplashNoFalloff", m_SplashNoFalloff);
        v.Float("HeightSpan", m_HeightSpan);
        v.Float("HigherTargetFactor", m_HigherTargetFactor);
        v.Float("LowerTargetFactor", m_LowerTargetFactor);
        v.Int32("BurnFlag", m_BurnFlag);
        v.Int32("BurnTime", m_BurnTime);
        v.Int32("Open28", m_Open28);
        v.Int32("YinFactor", m_YinFactor);
        v.Int32("YangFactor", m_YangFactor);
        v.Int32("ImpactKind", m_ImpactKind);
        v.Int32("Open32", m_Open32);
    }
};
static_assert(sizeof(Data_Weapons) == 32 * 4, "a weapon row is 32 four-byte fields in memory");

// Data_Projectiles: ids 0 to 130. Times are seconds, distances world units, angles degrees; -1
// names no effect, sound, beam, model, object, decal, weapon or projectile type.
struct Data_Projectiles {
    int32_t m_Id; // projectile type id
    K_String m_Name;
    int32_t m_Kind;            // drawn in flight as 1 a sprite (material and UV animation), 2 a model
    int32_t m_ModelOrMaterial; // Data_Models id (kind 2) or material id (kind 1)
    K_String m_UvAnimation;    // UV-animation name of a sprite
    // Data_Weapons id: -1 carries no damage; a unit firer uses its own ranged attack, any other
    // firer this weapon's values
    int32_t m_Weapon;
    float m_Speed;     // flight time = distance to the target point / speed
    float m_Clearance; // height kept above the ground by flight model 5
    // 1 arc under gravity, 3 second arc form, 4 straight line, 5 level flight; others set no
    // velocity
    int32_t m_FlightModel;
    int32_t m_OrientationMode; // drawn orientation 0, 1 or 2
    float m_BottomOffset;      // from the centre down to the contact point
    // gravity 9.8 x value; non-zero: flight time from the horizontal distance only
    float m_GravityFactor;
    float m_Lifetime;                // seconds, 0: none; older projectiles end as if they had missed
    int32_t m_ImpactKind;            // drawn after impact as 1 a sprite, 2 a model
    int32_t m_ImpactModelOrMaterial; // model or material id after impact
    float m_ImpactFadeStart;         // seconds after impact
    float m_ImpactFadeEnd;
    float m_SpinBaseX; // spin axis
    float m_SpinBaseY;
    float m_SpinBaseZ;
    float m_SpinRangeX; // random range added to the spin axis
    float m_SpinRangeY;
    float m_SpinRangeZ;
    float m_SpinRate; // degrees per second
    float m_SpinRateRange;
    int32_t m_UseOrientationMode; // 0: drawn by the spin alone
    int32_t m_LaunchEffect;       // Data_Effects id
    int32_t m_TrailEffect;        // Data_Effects id following the projectile in flight
    // Data_Effects ids at the impact point: armour classes 1, 0, 2, 3, then ground types 0, 3, 2,
    // water, 1, 4, 6
    int32_t m_ImpactEffect[11];
    int32_t m_MissEffect;  // Data_Effects id where the projectile ends without a hit
    int32_t m_LaunchSound; // Data_SoundEvents id
    // Data_SoundEvents ids at the impact point, in the order of m_ImpactEffect
    int32_t m_ImpactSound[11];
    int32_t m_MissSound; // Data_SoundEvents id where the projectile ends without a hit
    int32_t m_Homing;    // non-zero: re-aims at a moving target
    int32_t m_TrailBeam; // Data_Beams id drawn from the firing point
    float m_Scale;
    float m_ScaleGrowth;
    float m_ScaleLimit;
    // what an impact does, in the order of m_ImpactEffect: -1 nothing, 0 end, 1 stick, 2 bounce,
    // 3 roll, 4 make an object, 5 spawn projectiles, 6 float
    int32_t m_ImpactAction[11];
    float m_Restitution;        // bounce factor of the velocity and the spin
    int32_t m_ImpactObjectType; // Data_Objects id made by impact action 4
    float m_FadeStart;          // seconds: from then on the projectile fades out
    float m_FadeEnd;            // seconds: fully faded and ended (0: no fading)
    int32_t m_SecondaryProjectile; // Data_Projectiles id released during flight
    int32_t m_SecondarySpread;     // degrees
    float m_SecondaryRate;         // per second; positive: secondary projectiles are released
    float m_SecondaryMinSpeed;
    float m_SecondaryMaxSpeed;
    int32_t m_SpawnedProjectile; // Data_Projectiles id spawned by impact action 5
    int32_t m_SpawnSpread;       // degrees
    int32_t m_SpawnCountMin;
    int32_t m_SpawnCountMax;
    float m_SpawnMinSpeed;
    float m_SpawnMaxSpeed;
    int32_t m_NoHitTests;          // non-zero: no hit tests while flying (ground and water only)
    int32_t m_Pierce;              // most objects one projectile hits (at most 10)
    int32_t m_RestAfterGroundHits; // ground or water impacts before it comes to rest
    int32_t m_ImpactDecal;         // Data_Decals id placed once at the impact point
    int32_t m_Mature;              // 1: not drawn while mature content is off
    // non-zero: a static object that deflects turns the projectile aside
    int32_t m_StaticObjectHitFlag;
    float m_StaticObjectHitFactor; // multiplies the static object's deflection angle

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Name", m_Name);
        v.Int32("Kind", m_Kind);
        v.Int32("ModelOrMaterial", m_ModelOrMaterial);
        v.String("UvAnimation", m_UvAnimation);
        v.Int32("Weapon", m_Weapon);
        v.Float("Speed", m_Speed);
        v.Float("Clearance", m_Clearance);
        v.Int32("FlightModel", m_FlightModel);
        v.Int32("OrientationMode", m_OrientationMode);
        v.Float("BottomOffset", m_BottomOffset);
        v.Float("GravityFactor", m_GravityFactor);
        v.Float("Lifetime", m_Lifetime);
        v.Int32("ImpactKind", m_ImpactKind);
        v.Int32("ImpactModelOrMaterial", m_ImpactModelOrMaterial);
        v.Float("ImpactFadeStart", m_ImpactFadeStart);
        v.Float("ImpactFadeEnd", m_ImpactFadeEnd);
        v.Float("SpinBaseX", m_SpinBaseX);
        v.Float("SpinBaseY", m_SpinBaseY);
        v.Float("SpinBaseZ", m_SpinBaseZ);
        v.Float("SpinRangeX", m_SpinRangeX);
        v.Float("SpinRangeY", m_SpinRangeY);
        v.Float("SpinRangeZ", m_SpinRangeZ);
        v.Float("SpinRate", m_SpinRate);
        v.Float("SpinRateRange", m_SpinRateRange);
        v.Int32("UseOrientationMode", m_UseOrientationMode);
        v.Int32("LaunchEffect", m_LaunchEffect);
        v.Int32("TrailEffect", m_TrailEffect);
        v.Int32s("ImpactEffect", m_ImpactEffect);
        v.Int32("MissEffect", m_MissEffect);
        v.Int32("LaunchSound", m_LaunchSound);
        v.Int32s("ImpactSound", m_ImpactSound);
        v.Int32("MissSound", m_MissSound);
        v.Int32("Homing", m_Homing);
        v.Int32("TrailBeam", m_TrailBeam);
        v.Float("Scale", m_Scale);
        v.Float("ScaleGrowth", m_ScaleGrowth);
        v.Float("ScaleLimit", m_ScaleLimit);
        v.Int32s("ImpactAction", m_ImpactAction);
        v.Float("Restitution", m_Restitution);
        v.Int32("ImpactObjectType", m_ImpactObjectType);
        v.Float("FadeStart", m_FadeStart);
        v.Float("FadeEnd", m_FadeEnd);
        v.Int32("SecondaryProjectile", m_SecondaryProjectile);
        v.Int32("SecondarySpread", m_SecondarySpread);
        v.Float("SecondaryRate", m_SecondaryRate);
        v.Float("SecondaryMinSpeed", m_SecondaryMinSpeed);
        v.Float("SecondaryMaxSpeed", m_SecondaryMaxSpeed);
        v.Int32("SpawnedProjectile", m_SpawnedProjectile);
        v.Int32("SpawnSpread", m_SpawnSpread);
        v.Int32("SpawnCountMin", m_SpawnCountMin);
        v.Int32("SpawnCountMax", m_SpawnCountMax);
        v.Float("SpawnMinSpeed", m_SpawnMinSpeed);
        v.Float("SpawnMaxSpeed", m_SpawnMaxSpeed);
        v.Int32("NoHitTests", m_NoHitTests);
        v.Int32("Pierce", m_Pierce);
        v.Int32("RestAfterGroundHits", m_RestAfterGroundHits);
        v.Int32("ImpactDecal", m_ImpactDecal);
        v.Int32("Mature", m_Mature);
        v.Int32("StaticObjectHitFlag", m_StaticObjectHitFlag);
        v.Float("StaticObjectHitFactor", m_StaticObjectHitFactor);
    }
};

// Data_RiziruGear: battle gear, ids 0 to 131.
struct Data_RiziruGear {
    int32_t m_Id;        // battle gear id
    int32_t m_RiceCost;  // refunded when the gear is not taken up
    int32_t m_WaterCost; // refunded likewise
    int32_t m_Ability;   // Data_Abilities id of the ability the gear gives its carrier
    int32_t m_UnitType;  // Data_Units id that goes with this gear
    K_String m_Open6;
    int32_t m_GearKind; // which buildings offer it (the unit's gear of a kind)
    int32_t m_Open8;
    int32_t m_Open9;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("RiceCost", m_RiceCost);
        v.Int32("WaterCost", m_WaterCost);
        v.Int32("Ability", m_Ability);
        v.Int32("UnitType", m_UnitType);
        v.String("Open6", m_Open6);
        v.Int32("GearKind", m_GearKind);
        v.Int32("Open8", m_Open8);
        v.Int32("Open9", m_Open9);
    }
};

// Data_UnitAndRiziruGear: unit-and-gear combinations the computer players weigh, ids 0 to 229.
struct Data_UnitAndRiziruGear {
    int32_t m_Id;         // combination id
    int32_t m_UnitType;   // Data_Units id
    int32_t m_RiziruGear; // Data_RiziruGear id carried (-1 = none)
    int32_t m_Open4;      // flag tested when a combination is chosen for a purpose

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("UnitType", m_UnitType);
        v.Int32("RiziruGear", m_RiziruGear);
        v.Int32("Open4", m_Open4);
    }
};

// Data_UnitToWarPartyEffectiveness: row id = the Data_UnitAndRiziruGear combination it rates (0 to
// 229).
struct Data_UnitToWarPartyEffectiveness {
    int32_t m_Id; // combination id
    // weight for one purpose of the war-party planning (which purpose is open)
    int32_t m_Weight[12];

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32s("Weight", m_Weight);
    }
};

// Data_UnitToUnitAndRiziruGear: row id = a unit type (0 to 154).
struct Data_UnitToUnitAndRiziruGear {
    int32_t m_Id; // unit type id
    // read when the computer players plan what the unit type can become
    int32_t m_Open2;
    int32_t m_Open3;
    int32_t m_Open4;
    int32_t m_Open5;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.Int32("Open3", m_Open3);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
    }
};

// Data_UnitAnimStates: ids 0 to 71.
struct Data_UnitAnimStates {
    int32_t m_Id; // animation state id
    K_String m_Open2;
    K_String m_Open3;
    K_String m_Open4;
    int32_t m_Open5; // compared when a unit plays an animation
    // read by the animation step
    int32_t m_Open6;
    int32_t m_Open7;
    int32_t m_Open8;
    int32_t m_Open9;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.String("Open3", m_Open3);
        v.String("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
        v.Int32("Open8", m_Open8);
        v.Int32("Open9", m_Open9);
    }
};

// Data_UnitSpeechFXEvents: row id = a unit type (0 to 154).
// A unit's speech of kind k plays one field, chosen by k (* : does not start while the unit's
// previous speech still plays); any other kind plays nothing:
// Event[0] 26; [1] 15, 16, 18, 20, 23, 27; [2] 2, 4; [3] 5*; [4] 3*; [5] 8 to 13*; [6] 19*;
// [7] 21*; [8] 17*; [9] 14*.
struct Data_UnitSpeechFXEvents {
    int32_t m_Id;        // unit type id
    int32_t m_Event[10]; // Data_SpeechFXEvents ids (-1 = none); see the speech kinds below

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32s("Event", m_Event);
    }
};

// Data_WeaponEffects: ids 0 to 16.
struct Data_WeaponEffects {
    int32_t m_Id;
    int32_t m_Open2;
    int32_t m_Open3;
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_Open6;
    int32_t m_Open7;
    int32_t m_Open8;
    int32_t m_Open9;
    int32_t m_Open10;
    int32_t m_Open11;
    int32_t m_Open12;
    int32_t m_Open13;
    // read by the attack step
    int32_t m_Open14;
    int32_t m_Open15;
    int32_t m_Open16;
    int32_t m_Open17;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.Int32("Open3", m_Open3);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
        v.Int32("Open8", m_Open8);
        v.Int32("Open9", m_Open9);
        v.Int32("Open10", m_Open10);
        v.Int32("Open11", m_Open11);
        v.Int32("Open12", m_Open12);
        v.Int32("Open13", m_Open13);
        v.Int32("Open14", m_Open14);
        v.Int32("Open15", m_Open15);
        v.Int32("Open16", m_Open16);
        v.Int32("Open17", m_Open17);
    }
};

// Data_WeaponImpact: ids 0 to 16; no game code reads its rows.
struct Data_WeaponImpact {
    int32_t m_Id;
    K_String m_Open2;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
    }
};

// Data_WeaponSFX: ids 0 to 16; no game code reads its rows.
struct Data_WeaponSFX {
    int32_t m_Id;
    int32_t m_Open2;
    int32_t m_Open3;
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_Open6;
    int32_t m_Open7;
    int32_t m_Open8;
    int32_t m_Open9;
    int32_t m_Open10;
    int32_t m_Open11;
    int32_t m_Open12;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.Int32("Open3", m_Open3);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
        v.Int32("Open8", m_Open8);
        v.Int32("Open9", m_Open9);
        v.Int32("Open10", m_Open10);
        v.Int32("Open11", m_Open11);
        v.Int32("Open12", m_Open12);
    }
};

// Data_UnitRiziruPlans: ids 0 and 1; no game code reads its rows.
struct Data_UnitRiziruPlans {
    int32_t m_Id;
    K_String m_Open2;
    int32_t m_Open3;
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_Open6;
    int32_t m_Open7;
    int32_t m_Open8;
    int32_t m_Open9;
    int32_t m_Open10;
    int32_t m_Open11;
    int32_t m_Open12;
    int32_t m_Open13;
    int32_t m_Open14;
    int32_t m_Open15;
    int32_t m_Open16;
    int32_t m_Open17;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("Open3", m_Open3);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
        v.Int32("Open8", m_Open8);
        v.Int32("Open9", m_Open9);
        v.Int32("Open10", m_Open10);
        v.Int32("Open11", m_Open11);
        v.Int32("Open12", m_Open12);
        v.Int32("Open13", m_Open13);
        v.Int32("Open14", m_Open14);
        v.Int32("Open15", m_Open15);
        v.Int32("Open16", m_Open16);
        v.Int32("Open17", m_Open17);
    }
};

// Data_Creatures: ids 0 to 43.
struct Data_Creatures {
    int32_t m_Id;       // creature id
    int32_t m_UnitType; // Data_Units id a map spawner releases for this creature

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("UnitType", m_UnitType);
    }
};

// Data_HorseSound: ids 0 to 3; the program reads row 0.
struct Data_HorseSound {
    int32_t m_Id;
    int32_t m_DeathSound; // Data_SoundEvents id played where a horse (unit type 79 or 81) dies
    int32_t m_DeathSoundState10; // played instead when the dying horse was in unit state 10

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("DeathSound", m_DeathSound);
        v.Int32("DeathSoundState10", m_DeathSoundState10);
    }
};
