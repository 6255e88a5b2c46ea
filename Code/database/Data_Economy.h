#pragma once
// Row layouts of the building, technique, ability and economy tables of "Kaidomar.Dat": building
// types with what they train and need, techniques, abilities, spells and magic objects, clans,
// the world-wide tuning values and the starting towns and armies. Fields stand in stored order,
// which level scripts rely on; "Open" fields are carried exactly as read. Id fields hold -1 for
// none.
#include "database/DataTable.h"

#include <cstdint>

// Data_Buildings: one row per building type (ids 0 to 110).
// The six damage multipliers stand in the order damage kind 1, 5, 0, 3, 2, 4, as in Data_Units.
struct Data_Buildings {
    int32_t m_Id; // building type id
    K_String m_Open2;
    int32_t m_Model; // Data_Models id
    int32_t m_Clan;  // Data_Clans id; value 4 plays clan 0's completion sound
    // the computer players build this type only when a count of theirs has reached it
    int32_t m_AIRequiredCount;
    int32_t m_AIRequiredCountExpansion; // the same in expansion games
    int32_t m_MaxHitPoints;             // whole units; construction work is clamped to it
    // scales fire damage and the growth (x 0.02) and dying down (x 0.05) of the fire level
    float m_BurnRate;
    float m_DamageMultiplierKind1;
    float m_DamageMultiplierKind5;
    float m_DamageMultiplierKind0;
    float m_DamageMultiplierKind3;
    float m_DamageMultiplierKind2;
    float m_DamageMultiplierKind4;
    int32_t m_SightRange; // a watchtower whose occupant is not fighting sees half
    int32_t m_RiceCost;
    int32_t m_WaterCost;
    int32_t m_RiceRefund; // when cancelled while under construction
    int32_t m_WaterRefund;
    // what the building counts for on the computer players' threat map: its value and its
    // support value
    float m_AIValue;
    int32_t m_AISupport;
    struct TrainingPair {
        int32_t m_UnitIn;  // Data_Units id that enters (-1 = none)
        int32_t m_UnitOut; // unit type that comes out
        int32_t m_Open;
        int32_t m_Time; // whole units, turned into 16.16 and scaled by technique effect kind 11
    };
    // training pairs; a unit finds its pair by its own type among the entering types (first match)
    TrainingPair m_Training[6];
    // read by the command console
    int32_t m_ResearchButton1;
    int32_t m_ResearchButton2;
    int32_t m_ResearchButton3;
    int32_t m_ImpactCategory; // 0 to 3, as Data_Units ImpactCategory
    float m_BuildTime; // seconds of construction work; the computer players weigh spending by it
    int32_t m_Open51;
    int32_t m_Open52;
    int32_t m_ToolTip; // Data_ConsoleToolTips id
    int32_t m_DescriptionToolTip; // Data_ConsoleToolTips id of the description shown under the name
    int32_t m_TakesDamage; // zero: the type takes no damage and is no target
    int32_t m_Open56;
    // non-zero: a destroyed building's slot is reusable once unregistered (else after 13000 ms)
    int32_t m_ReuseSlotAtOnce;
    K_String m_Open58;
    // a number as text; non-zero: a player may own only one building of this type
    K_String m_UniqueText;
    int32_t m_Open60;
    int32_t m_EnteringUnitType; // unit type that a click on the building sends in to dock
    int32_t m_DockingCapacity; // how many units the building holds
    int32_t m_LaunchAbility; // Data_Abilities id a full docking building launches
    int32_t m_CombineSeconds; // seconds to combine docked units; non-zero: a full building combines
    int32_t m_CombinedUnitType; // unit type the combination makes
    int32_t m_RoadblocksRemove; // non-zero (with RoadblocksKeep zero): removed as a roadblock
    int32_t m_RoadblocksKeep; // non-zero: kept although RoadblocksRemove is set
    int32_t m_TypeLimit; // how many buildings of this type a player may own
    int32_t m_Open69;
    // how the computer players adjust the priority from their profile, 0 to 4
    int32_t m_AIPriorityAdjust;
    int32_t m_AIPriority; // base priority for the computer players (at most 100)
    float m_FireDamageFactor;
    float m_FireDieDownLevel; // fire level (0 to 1) below which the fire dies down
    float m_FireGrowLevel;    // fire level above which the fire grows
    int32_t m_LimitRaisedType; // building type whose limit owning one of this type raises
    int32_t m_LimitRaise; // how much it raises that limit
    int32_t m_Open77;
    int32_t m_SpawnEffect; // Data_Effects id started at a unit that comes out (-1 = none)
    uint8_t m_TrainsUnits; // non-zero: the type trains units and takes a rally point
    int32_t m_TransformType; // Data_Buildings id this type transforms into (expansion; -1 = none)
    float m_TransformSpeed; // how fast the transformation proceeds
    int32_t m_TransformRiceCost;
    int32_t m_TransformWaterCost;
    int32_t m_TransformRiceRefund;
    int32_t m_TransformWaterRefund;
    int32_t m_Open86; // read by the drawing of the remembered building image
    int32_t m_Open87;
    int32_t m_Open88;
    int32_t m_Open89;
    int32_t m_Open90;
    // read by the drawing of the remembered building image
    int32_t m_Open91;
    int32_t m_Open92;
    int32_t m_Open93;
    // read by the drawing of the remembered building image
    int32_t m_Open94;
    int32_t m_Open95;
    int32_t m_Open96;
    int32_t m_Open97;
    int32_t m_Open98;
    // read by the drawing of the remembered building image
    int32_t m_Open99;
    int32_t m_Open100;
    K_String m_TeamTextureA; // team texture names A and B (recoloured for the owner)
    K_String m_TeamTextureB;
    int32_t m_Open103; // Data_Abilities id read by the ability objects
    int32_t m_Open104;
    int32_t m_AmbientSound; // Data_SoundEvents id of the looping working sound (-1 none)

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("Model", m_Model);
        v.Int32("Clan", m_Clan);
        v.Int32("AIRequiredCount", m_AIRequiredCount);
        v.Int32("AIRequiredCountExpansion", m_AIRequiredCountExpansion);
        v.Int32("MaxHitPoints", m_MaxHitPoints);
        v.Float("BurnRate", m_BurnRate);
        v.Float("DamageMultiplierKind1", m_DamageMultiplierKind1);
        v.Float("DamageMultiplierKind5", m_DamageMultiplierKind5);
        v.Float("DamageMultiplierKind0", m_DamageMultiplierKind0);
        v.Float("DamageMultiplierKind3", m_DamageMultiplierKind3);
        v.Float("DamageMultiplierKind2", m_DamageMultiplierKind2);
        v.Float("DamageMultiplierKind4", m_DamageMultiplierKind4);
        v.Int32("SightRange", m_SightRange);
        v.Int32("RiceCost", m_RiceCost);
        v.Int32("WaterCost", m_WaterCost);
        v.Int32("RiceRefund", m_RiceRefund);
        v.Int32("WaterRefund", m_WaterRefund);
        v.Float("AIValue", m_AIValue);
        v.Int32("AISupport", m_AISupport);
        for (int i = 0; i < 6; ++i) {
            v.Int32("TrainingUnitIn", m_Training[i].m_UnitIn, i);
            v.Int32("TrainingUnitOut", m_Training[i].m_UnitOut, i);
            v.Int32("TrainingOpen", m_Training[i].m_Open, i);
            v.Int32("TrainingTime", m_Training[i].m_Time, i);
        }
        v.Int32("ResearchButton1", m_ResearchButton1);
        v.Int32("ResearchButton2", m_ResearchButton2);
        v.Int32("ResearchButton3", m_ResearchButton3);
        v.Int32("ImpactCategory", m_ImpactCategory);
        v.Float("BuildTime", m_BuildTime);
        v.Int32("Open51", m_Open51);
        v.Int32("Open52", m_Open52);
        v.Int32("ToolTip", m_ToolTip);
        v.Int32("DescriptionToolTip", m_DescriptionToolTip);
        v.Int32("TakesDamage", m_TakesDamage);
        v.Int32("Open56", m_Open56);
        v.Int32("ReuseSlotAtOnce", m_ReuseSlotAtOnce);
        v.String("Open58", m_Open58);
        v.String("UniqueText", m_UniqueText);
        v.Int32("Open60", m_Open60);
        v.Int32("EnteringUnitType", m_EnteringUnitType);
        v.Int32("DockingCapacity", m_DockingCapacity);
        v.Int32("LaunchAbility", m_LaunchAbility);
        v.Int32("CombineSeconds", m_CombineSeconds);
        v.Int32("CombinedUnitType", m_CombinedUnitType);
        v.Int32("RoadblocksRemove", m_RoadblocksRemove);
        v.Int32("RoadblocksKeep", m_RoadblocksKeep);
        v.Int32("TypeLimit", m_TypeLimit);
        v.Int32("Open69", m_Open69);
        v.Int32("AIPriorityAdjust", m_AIPriorityAdjust);
        v.Int32("AIPriority", m_AIPriority);
        v.Float("FireDamageFactor", m_FireDamageFactor);
        v.Float("FireDieDownLevel", m_FireDieDownLevel);
        v.Float("FireGrowLevel", m_FireGrowLevel);
        v.Int32("LimitRaisedType", m_LimitRaisedType);
        v.Int32("LimitRaise", m_LimitRaise);
        v.Int32("Open77", m_Open77);
        v.Int32("SpawnEffect", m_SpawnEffect);
        v.Byte("TrainsUnits", m_TrainsUnits);
        v.Int32("TransformType", m_TransformType);
        v.Float("TransformSpeed", m_TransformSpeed);
        v.Int32("TransformRiceCost", m_TransformRiceCost);
        v.Int32("TransformWaterCost", m_TransformWaterCost);
        v.Int32("TransformRiceRefund", m_TransformRiceRefund);
        v.Int32("TransformWaterRefund", m_TransformWaterRefund);
        v.Int32("Open86", m_Open86);
        v.Int32("Open87", m_Open87);
        v.Int32("Open88", m_Open88);
        v.Int32("Open89", m_Open89);
        v.Int32("Open90", m_Open90);
        v.Int32("Open91", m_Open91);
        v.Int32("Open92", m_Open92);
        v.Int32("Open93", m_Open93);
        v.Int32("Open94", m_Open94);
        v.Int32("Open95", m_Open95);
        v.Int32("Open96", m_Open96);
        v.Int32("Open97", m_Open97);
        v.Int32("Open98", m_Open98);
        v.Int32("Open99", m_Open99);
        v.Int32("Open100", m_Open100);
        v.String("TeamTextureA", m_TeamTextureA);
        v.String("TeamTextureB", m_TeamTextureB);
        v.Int32("Open103", m_Open103);
        v.Int32("Open104", m_Open104);
        v.Int32("AmbientSound", m_AmbientSound);
    }
};

// Data_BuildingTechTree: row id = building type (0 to 110).
struct Data_BuildingTechTree {
    int32_t m_Id; // building type id
    // Data_Buildings ids the player must own before this type can be built (-1 = none)
    int32_t m_Prerequisite[4];

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32s("Prerequisite", m_Prerequisite);
    }
};

// Data_Techniques: ids 0 to 81, grouped by clan: Vovivu 0-24, Serpent 25-39, Lotus 40-54, Vado
// 55-69; expansion 70-72, 73-75, 76-78, 79-81 in the same clan order.
struct Data_Techniques {
    int32_t m_Id;         // technique id
    int32_t m_PaidInYang; // zero: yin points, non-zero: yang points
    int32_t m_PointCost;
    int32_t m_ResearchTime; // whole units, turned into 16.16 when read
    // Data_Clans id: the modifiers apply to every unit type of that clan; -1: only to UnitType
    int32_t m_Clan;
    int32_t m_UnitType[4]; // Data_Units ids the technique applies to (-1 = none)
    int32_t m_Open10;      // Data_Buildings id weighed by the computer players' research choice
    K_String m_Open11;
    int32_t m_Open12;
    int32_t m_EffectKind1; // effect kind of modifier 1
    float m_EffectValue1;  // value of modifier 1
    // summed over the learned techniques whose Ability names the ability in question
    int32_t m_AbilityAmount;
    int32_t m_WeaponFilter; // -1 none; 1 close-combat weapon only; 2 ranged weapon only; else both
    int32_t m_Open17;       // handed to the damage step
    int32_t m_Building; // Data_Buildings id whose training costs and times it modifies (-1 = none)
    int32_t m_Ability;  // Data_Abilities id that AbilityAmount adds to
    int32_t m_EffectKind2;
    float m_EffectValue2;
    int32_t m_EffectKind3;
    float m_EffectValue3;
    int32_t m_EffectKind4;
    float m_EffectValue4;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("PaidInYang", m_PaidInYang);
        v.Int32("PointCost", m_PointCost);
        v.Int32("ResearchTime", m_ResearchTime);
        v.Int32("Clan", m_Clan);
        v.Int32s("UnitType", m_UnitType);
        v.Int32("Open10", m_Open10);
        v.String("Open11", m_Open11);
        v.Int32("Open12", m_Open12);
        v.Int32("EffectKind1", m_EffectKind1);
        v.Float("EffectValue1", m_EffectValue1);
        v.Int32("AbilityAmount", m_AbilityAmount);
        v.Int32("WeaponFilter", m_WeaponFilter);
        v.Int32("Open17", m_Open17);
        v.Int32("Building", m_Building);
        v.Int32("Ability", m_Ability);
        v.Int32("EffectKind2", m_EffectKind2);
        v.Float("EffectValue2", m_EffectValue2);
        v.Int32("EffectKind3", m_EffectKind3);
        v.Float("EffectValue3", m_EffectValue3);
        v.Int32("EffectKind4", m_EffectKind4);
        v.Float("EffectValue4", m_EffectValue4);
    }
};

// Data_Abilities: abilities of battle gear, buildings and magic (ids 0 to 234); one ability object
// is made from a row. Member N+1 is the row's field N (field 0 the id, field 1 the name); every
// flag-and-value pair acts only while its flag is non-zero.
struct Data_Abilities {
    int32_t m_Id; // ability id
    K_String m_Open2;
    int32_t m_ActivationKind; // 1: always on
    // -1: takes no target; else the value the interface enters its command mode with
    int32_t m_Targeting;
    int32_t m_RangeKind;  // decides whether a target is in reach
    int32_t m_OnMapPoint; // non-zero: usable on a map point
    int32_t m_StaysOn; // stays on until switched off; a gear ability with it waits for a target
    int32_t m_OneShot; // stops after each firing
    int32_t m_Charges; // uses (0 = unlimited)
    // what fires it: 0 activation, 12 the owner's moves, 13 every turn; 1, 3, 5, 7, 9, 10, 11 the
    // unit's events (an active gear ability of kind 11 keeps its carrier out of close combat)
    int32_t m_AbilityKind;
    int32_t m_GathersTargets; // 0: affects only its owner; else gathers targets around it
    int32_t m_Radius; // whole units; also the fixed range of range kind 1
    int32_t m_Open13;
    int32_t m_StaysWithoutTargets; // an instant ability without targets stays on
    int32_t m_StackLimit; // the most abilities of this id one unit may carry
    int32_t m_Open16;
    int32_t m_Open17;
    int32_t m_Open18;
    int32_t m_QueryAllObjects; // 0: object queries stop at the first hit
    int32_t m_HealthNeededPercent;
    int32_t m_HealthCostPercent; // health lost when it fires, in percent of max health
    int32_t m_HealthDrainPercent; // per second while on (negative heals)
    int32_t m_StaminaNeededPercent; // stamina needed to fire, percent of max stamina
    int32_t m_StaminaCostPercent;   // stamina spent when it fires, percent of max stamina
    float m_StaminaDrain; // per second while on (negative restores)
    int32_t m_Open26;
    int32_t m_YinCost; // yin points spent when it fires; it does not fire with fewer
    int32_t m_Open28;
    int32_t m_YangCost; // yang points spent when it fires; it does not fire with fewer
    int32_t m_Open30;
    int32_t m_Open31;
    int32_t m_Open32;
    int32_t m_Open33;
    int32_t m_Open34;
    int32_t m_Open35;
    int32_t m_ChancePercent; // chance it fires when used (100 or more: always)
    int32_t m_Open37;
    int32_t m_AffectsAllies;
    int32_t m_AffectsEnemies;
    int32_t m_OwnClanOnly;
    int32_t m_AffectsObjects; // objects and static objects in the radius
    int32_t m_Open42;
    int32_t m_Open43;
    int32_t m_AffectsUnits; // units in the radius
    int32_t m_Open45;
    int32_t m_TypeFilter0; // type record ids allowed (-1 in the first: all)
    int32_t m_TypeFilter1;
    int32_t m_TypeFilter2;
    int32_t m_TypeFilter3;
    int32_t m_TypeFilter4;
    int32_t m_Duration; // ms while on (-1 unlimited)
    int32_t m_MagicObjectLimit; // most magic objects alive at once (-1 no limit)
    int32_t m_Effect; // Data_Effects id started at the carrier when it fires (-1 = none)
    int32_t m_EffectFollowsOwner;
    int32_t m_TargetEffect; // Data_Effects id placed on every affected unit and building
    int32_t m_TargetEffectFollows;
    int32_t m_TerrainSpeedFlag;
    float m_TerrainSpeedFactor;
    int32_t m_PeasantSpeedFlag1;
    int32_t m_Open60;
    int32_t m_PeasantSpeedFlag2;
    int32_t m_Open62;
    int32_t m_MovingSpeedFlag;
    int32_t m_MovingSpeedFactor;
    int32_t m_SpeedFlag;
    float m_SpeedFactor;
    int32_t m_HealRateFlag;
    float m_HealRateFactor; // on Data_Units HealRate
    int32_t m_TargetFlag68;
    int32_t m_Open70;
    int32_t m_PeasantTargetFlag70;
    int32_t m_Open72;
    int32_t m_PeasantTargetFlag72;
    int32_t m_Open74;
    int32_t m_PeasantTargetFlag74;
    int32_t m_Open76;
    int32_t m_TargetFlag76;
    int32_t m_Open78;
    int32_t m_PeasantTargetFlag78;
    int32_t m_Open80;
    int32_t m_WaterRiceFlag;
    float m_WaterRiceAmount; // water added to a rice field per firing
    int32_t m_SightFlag;
    float m_SightFactor;
    int32_t m_RangeFlag;
    float m_RangeFactor; // on the maximum range; the minimum range is clamped to it
    int32_t m_AddedValueFlag;
    float m_AddedValue;
    int32_t m_DamageTakenFlag;
    float m_DamageTakenFactor; // on the damage the unit takes
    // non-zero: the values below multiply the carrier's damage multipliers; zero: replace them
    int32_t m_MultiplyDamageMultipliers;
    int32_t m_DamageMultiplierKind0Flag;
    float m_DamageMultiplierKind0;
    int32_t m_DamageMultiplierKind5Flag;
    float m_DamageMultiplierKind5;
    int32_t m_DamageMultiplierKind1Flag;
    float m_DamageMultiplierKind1;
    int32_t m_DamageMultiplierKind3Flag;
    float m_DamageMultiplierKind3;
    int32_t m_DamageMultiplierKind2Flag;
    float m_DamageMultiplierKind2; // always multiplies
    int32_t m_DamageMultiplierKind4Flag;
    float m_DamageMultiplierKind4;
    int32_t m_WeaponDamageFlag;
    float m_WeaponDamageFactor;
    int32_t m_DamagePerSecond; // non-zero: the damage amounts below are per second
    int32_t m_StrikeDamageKind0Flag;
    float m_StrikeDamageKind0; // dealt to the units, objects and static objects struck
    int32_t m_StrikeDamageKind5Flag;
    float m_StrikeDamageKind5;
    int32_t m_StrikeDamageKind1Flag;
    float m_StrikeDamageKind1;
    int32_t m_StrikeDamageKind3Flag;
    float m_StrikeDamageKind3;
    int32_t m_StrikeDamageKind2Flag;
    float m_StrikeDamageKind2;
    int32_t m_StrikeDamageKind4Flag;
    float m_StrikeDamageKind4;
    int32_t m_Open119;
    int32_t m_KillsNonHeroes;
    int32_t m_KillsHeroes;
    int32_t m_Open122;
    int32_t m_ReplacesOwner; // the owner is killed and replaced by the summoned unit
    int32_t m_Summons; // a unit per firing
    int32_t m_SummonType;
    int32_t m_SummonsUnlisted; // summoned units stay off the player's summoned list
    int32_t m_SummonLimit; // most live summoned units (0 or less: no limit)
    int32_t m_YinScoreFlag;
    float m_YinScore;
    int32_t m_YangScoreFlag;
    float m_YangScore;
    int32_t m_OwnerAnimation; // animation state while casting (-1 none)
    int32_t m_HorseAnimation; // the owner's horse while casting (-1: 39)
    int32_t m_StanceReplacement; // state played for the fighting stance (0) while the gear is on
    int32_t m_AttackReplacement; // state played for the attack (2) while the gear is on
    int32_t m_GroupBit; // child models and model effects switched while on
    int32_t m_GroupOff; // not -1: switched off instead
    int32_t m_MaterialSetFlag;
    int32_t m_MaterialSet;
    int32_t m_Exclusive; // exclusive and busy flag
    int32_t m_Priority; // exclusive priority; busy limit
    int32_t m_HidesCarrier; // non-zero: hides the carrier from targeting
    int32_t m_TargetFlag142;
    int32_t m_BlocksAttacking;
    int32_t m_CloaksCarrier;
    int32_t m_Open146;
    int32_t m_Open147;
    int32_t m_Heals;
    int32_t m_HealPercent; // of maximum health (negative hurts)
    int32_t m_HealPerSecond;
    int32_t m_StaminaGiftFlag;
    int32_t m_StaminaGiftPercent;
    int32_t m_Weapon; // Data_Weapons id that replaces the carrier's weapon while on (-1 = none)
    int32_t m_GivesGearKind; // battle-gear kind given to affected units (-1 none)
    int32_t m_TakesGear;
    int32_t m_TargetFlag155;
    int32_t m_GrantsAbility; // ability granted to affected units (-1 none)
    int32_t m_Open158;
    int32_t m_Open159;
    int32_t m_Open160;
    int32_t m_TargetFlag160;
    int32_t m_TargetFlag161;
    int32_t m_TargetFlag162;
    int32_t m_TargetFlag163;
    int32_t m_UnitAimed;
    int32_t m_TargetFlag165;
    int32_t m_Open167;
    int32_t m_Teleport; // also the first hold flag
    int32_t m_Hold; // the second hold flag
    int32_t m_GearRefundPercent;
    int32_t m_ThrowsRiders;
    int32_t m_Open172;
    int32_t m_CallsHorses;
    int32_t m_Humidity; // added to the weather's humidity per firing
    int32_t m_MagicObjectType; // created per firing (-1 none)
    int32_t m_EndsWithMagicObject;
    int32_t m_TowerDrainPercent; // per second while on
    int32_t m_BuildingRadius; // also requires an enemy watchtower within it
    int32_t m_ExclusiveOnTargets;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("ActivationKind", m_ActivationKind);
        v.Int32("Targeting", m_Targeting);
        v.Int32("RangeKind", m_RangeKind);
        v.Int32("OnMapPoint", m_OnMapPoint);
        v.Int32("StaysOn", m_StaysOn);
        v.Int32("OneShot", m_OneShot);
        v.Int32("Charges", m_Charges);
        v.Int32("AbilityKind", m_AbilityKind);
        v.Int32("GathersTargets", m_GathersTargets);
        v.Int32("Radius", m_Radius);
        v.Int32("Open13", m_Open13);
        v.Int32("StaysWithoutTargets", m_StaysWithoutTargets);
        v.Int32("StackLimit", m_StackLimit);
        v.Int32("Open16", m_Open16);
        v.Int32("Open17", m_Open17);
        v.Int32("Open18", m_Open18);
        v.Int32("QueryAllObjects", m_QueryAllObjects);
        v.Int32("HealthNeededPercent", m_HealthNeededPercent);
        v.Int32("HealthCostPercent", m_HealthCostPercent);
        v.Int32("HealthDrainPercent", m_HealthDrainPercent);
        v.Int32("StaminaNeededPercent", m_StaminaNeededPercent);
        v.Int32("StaminaCostPercent", m_StaminaCostPercent);
        v.Float("StaminaDrain", m_StaminaDrain);
        v.Int32("Open26", m_Open26);
        v.Int32("YinCost", m_YinCost);
        v.Int32("Open28", m_Open28);
        v.Int32("YangCost", m_YangCost);
        v.Int32("Open30", m_Open30);
        v.Int32("Open31", m_Open31);
        v.Int32("Open32", m_Open32);
        v.Int32("Open33", m_Open33);
        v.Int32("Open34", m_Open34);
        v.Int32("Open35", m_Open35);
        v.Int32("ChancePercent", m_ChancePercent);
        v.Int32("Open37", m_Open37);
        v.Int32("AffectsAllies", m_AffectsAllies);
        v.Int32("AffectsEnemies", m_AffectsEnemies);
        v.Int32("OwnClanOnly", m_OwnClanOnly);
        v.Int32("AffectsObjects", m_AffectsObjects);
        v.Int32("Open42", m_Open42);
        v.Int32("Open43", m_Open43);
        v.Int32("AffectsUnits", m_AffectsUnits);
        v.Int32("Open45", m_Open45);
        v.Int32("TypeFilter0", m_TypeFilter0);
        v.Int32("TypeFilter1", m_TypeFilter1);
        v.Int32("TypeFilter2", m_TypeFilter2);
        v.Int32("TypeFilter3", m_TypeFilter3);
        v.Int32("TypeFilter4", m_TypeFilter4);
        v.Int32("Duration", m_Duration);
        v.Int32("MagicObjectLimit", m_MagicObjectLimit);
        v.Int32("Effect", m_Effect);
        v.Int32("EffectFollowsOwner", m_EffectFollowsOwner);
        v.Int32("TargetEffect", m_TargetEffect);
        v.Int32("TargetEffectFollows", m_TargetEffectFollows);
        v.Int32("TerrainSpeedFlag", m_TerrainSpeedFlag);
        v.Float("TerrainSpeedFactor", m_TerrainSpeedFactor);
        v.Int32("PeasantSpeedFlag1", m_PeasantSpeedFlag1);
        v.Int32("Open60", m_Open60);
        v.Int32("PeasantSpeedFlag2", m_PeasantSpeedFlag2);
        v.Int32("Open62", m_Open62);
        v.Int32("MovingSpeedFlag", m_MovingSpeedFlag);
        v.Int32("MovingSpeedFactor", m_MovingSpeedFactor);
        v.Int32("SpeedFlag", m_SpeedFlag);
        v.Float("SpeedFactor", m_SpeedFactor);
        v.Int32("HealRateFlag", m_HealRateFlag);
        v.Float("HealRateFactor", m_HealRateFactor);
        v.Int32("TargetFlag68", m_TargetFlag68);
        v.Int32("Open70", m_Open70);
        v.Int32("PeasantTargetFlag70", m_PeasantTargetFlag70);
        v.Int32("Open72", m_Open72);
        v.Int32("PeasantTargetFlag72", m_PeasantTargetFlag72);
        v.Int32("Open74", m_Open74);
        v.Int32("PeasantTargetFlag74", m_PeasantTargetFlag74);
        v.Int32("Open76", m_Open76);
        v.Int32("TargetFlag76", m_TargetFlag76);
        v.Int32("Open78", m_Open78);
        v.Int32("PeasantTargetFlag78", m_PeasantTargetFlag78);
        v.Int32("Open80", m_Open80);
        v.Int32("WaterRiceFlag", m_WaterRiceFlag);
        v.Float("WaterRiceAmount", m_WaterRiceAmount);
        v.Int32("SightFlag", m_SightFlag);
        v.Float("SightFactor", m_SightFactor);
        v.Int32("RangeFlag", m_RangeFlag);
        v.Float("RangeFactor", m_RangeFactor);
        v.Int32("AddedValueFlag", m_AddedValueFlag);
        v.Float("AddedValue", m_AddedValue);
        v.Int32("DamageTakenFlag", m_DamageTakenFlag);
        v.Float("DamageTakenFactor", m_DamageTakenFactor);
        v.Int32("MultiplyDamageMultipliers", m_MultiplyDamageMultipliers);
        v.Int32("DamageMultiplierKind0Flag", m_DamageMultiplierKind0Flag);
        v.Float("DamageMultiplierKind0", m_DamageMultiplierKind0);
        v.Int32("DamageMultiplierKind5Flag", m_DamageMultiplierKind5Flag);
        v.Float("DamageMultiplierKind5", m_DamageMultiplierKind5);
        v.Int32("DamageMultiplierKind1Flag", m_DamageMultiplierKind1Flag);
        v.Float("DamageMultiplierKind1", m_DamageMultiplierKind1);
        v.Int32("DamageMultiplierKind3Flag", m_DamageMultiplierKind3Flag);
        v.Float("DamageMultiplierKind3", m_DamageMultiplierKind3);
        v.Int32("DamageMultiplierKind2Flag", m_DamageMultiplierKind2Flag);
        v.Float("DamageMultiplierKind2", m_DamageMultiplierKind2);
        v.Int32("DamageMultiplierKind4Flag", m_DamageMultiplierKind4Flag);
        v.Float("DamageMultiplierKind4", m_DamageMultiplierKind4);
        v.Int32("WeaponDamageFlag", m_WeaponDamageFlag);
        v.Float("WeaponDamageFactor", m_WeaponDamageFactor);
        v.Int32("DamagePerSecond", m_DamagePerSecond);
        v.Int32("StrikeDamageKind0Flag", m_StrikeDamageKind0Flag);
        v.Float("StrikeDamageKind0", m_StrikeDamageKind0);
        v.Int32("StrikeDamageKind5Flag", m_StrikeDamageKind5Flag);
        v.Float("StrikeDamageKind5", m_StrikeDamageKind5);
        v.Int32("StrikeDamageKind1Flag", m_StrikeDamageKind1Flag);
        v.Float("StrikeDamageKind1", m_StrikeDamageKind1);
        v.Int32("StrikeDamageKind3Flag", m_StrikeDamageKind3Flag);
        v.Float("StrikeDamageKind3", m_StrikeDamageKind3);
        v.Int32("StrikeDamageKind2Flag", m_StrikeDamageKind2Flag);
        v.Float("StrikeDamageKind2", m_StrikeDamageKind2);
        v.Int32("StrikeDamageKind4Flag", m_StrikeDamageKind4Flag);
        v.Float("StrikeDamageKind4", m_StrikeDamageKind4);
        v.Int32("Open119", m_Open119);
        v.Int32("KillsNonHeroes", m_KillsNonHeroes);
        v.Int32("KillsHeroes", m_KillsHeroes);
        v.Int32("Open122", m_Open122);
        v.Int32("ReplacesOwner", m_ReplacesOwner);
        v.Int32("Summons", m_Summons);
        v.Int32("SummonType", m_SummonType);
        v.Int32("SummonsUnlisted", m_SummonsUnlisted);
        v.Int32("SummonLimit", m_SummonLimit);
        v.Int32("YinScoreFlag", m_YinScoreFlag);
        v.Float("YinScore", m_YinScore);
        v.Int32("YangScoreFlag", m_YangScoreFlag);
        v.Float("YangScore", m_YangScore);
        v.Int32("OwnerAnimation", m_OwnerAnimation);
        v.Int32("HorseAnimation", m_HorseAnimation);
        v.Int32("StanceReplacement", m_StanceReplacement);
        v.Int32("AttackReplacement", m_AttackReplacement);
        v.Int32("GroupBit", m_GroupBit);
        v.Int32("GroupOff", m_GroupOff);
        v.Int32("MaterialSetFlag", m_MaterialSetFlag);
        v.Int32("MaterialSet", m_MaterialSet);
        v.Int32("Exclusive", m_Exclusive);
        v.Int32("Priority", m_Priority);
        v.Int32("HidesCarrier", m_HidesCarrier);
        v.Int32("TargetFlag142", m_TargetFlag142);
        v.Int32("BlocksAttacking", m_BlocksAttacking);
        v.Int32("CloaksCarrier", m_CloaksCarrier);
        v.Int32("Open146", m_Open146);
        v.Int32("Open147", m_Open147);
        v.Int32("Heals", m_Heals);
        v.Int32("HealPercent", m_HealPercent);
        v.Int32("HealPerSecond", m_HealPerSecond);
        v.Int32("StaminaGiftFlag", m_StaminaGiftFlag);
        v.Int32("StaminaGiftPercent", m_StaminaGiftPercent);
        v.Int32("Weapon", m_Weapon);
        v.Int32("GivesGearKind", m_GivesGearKind);
        v.Int32("TakesGear", m_TakesGear);
        v.Int32("TargetFlag155", m_TargetFlag155);
        v.Int32("GrantsAbility", m_GrantsAbility);
        v.Int32("Open158", m_Open158);
        v.Int32("Open159", m_Open159);
        v.Int32("Open160", m_Open160);
        v.Int32("TargetFlag160", m_TargetFlag160);
        v.Int32("TargetFlag161", m_TargetFlag161);
        v.Int32("TargetFlag162", m_TargetFlag162);
        v.Int32("TargetFlag163", m_TargetFlag163);
        v.Int32("UnitAimed", m_UnitAimed);
        v.Int32("TargetFlag165", m_TargetFlag165);
        v.Int32("Open167", m_Open167);
        v.Int32("Teleport", m_Teleport);
        v.Int32("Hold", m_Hold);
        v.Int32("GearRefundPercent", m_GearRefundPercent);
        v.Int32("ThrowsRiders", m_ThrowsRiders);
        v.Int32("Open172", m_Open172);
        v.Int32("CallsHorses", m_CallsHorses);
        v.Int32("Humidity", m_Humidity);
        v.Int32("MagicObjectType", m_MagicObjectType);
        v.Int32("EndsWithMagicObject", m_EndsWithMagicObject);
        v.Int32("TowerDrainPercent", m_TowerDrainPercent);
        v.Int32("BuildingRadius", m_BuildingRadius);
        v.Int32("ExclusiveOnTargets", m_ExclusiveOnTargets);
    }
};

// Data_Spells: ids 0 to 21.
struct Data_Spells {
    int32_t m_Id; // spell id
    float m_Range;
    int32_t m_StaminaCost;
    int32_t m_Open4;
    int32_t m_Open5;
    int32_t m_NeedsTarget;
    int32_t m_Open7;
    int32_t m_CastState;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Float("Range", m_Range);
        v.Int32("StaminaCost", m_StaminaCost);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        v.Int32("NeedsTarget", m_NeedsTarget);
        v.Int32("Open7", m_Open7);
        v.Int32("CastState", m_CastState);
    }
};

// Data_MagicObjects: ids 0 to 25.
struct Data_MagicObjects {
    int32_t m_Id; // magic object type id
    K_String m_Open2;
    int32_t m_Model; // Data_Models id of the object's model; -1 = none
    int32_t m_SightRadius; // sight radius while above 0
    int32_t m_HitPoints; // whole hit points of a new object
    int32_t m_Open6;
    int32_t m_Targetable; // non-zero: units may attack the object
    int32_t m_Open8;
    float m_DamageMultiplierKind1;
    float m_DamageMultiplierKind5;
    float m_DamageMultiplierKind0;
    float m_DamageMultiplierKind3;
    float m_DamageMultiplierKind2;
    float m_DamageMultiplierKind4;
    int32_t m_Open15;
    int32_t m_MainAbility; // Data_Abilities id the object holds
    int32_t m_SecondAbility; // a second one, -1 = none
    int32_t m_PlayerLimit; // most objects of the type a player may have; 0 or less: no limit
    int32_t m_Effect; // Data_Effects id the object shows (-1 = none)
    int32_t m_Open20;
    int32_t m_RandomTurn; // non-zero: a new object is turned at random about the vertical axis
    uint8_t m_Open22; // flag
    int32_t m_DeathAbility; // Data_Abilities id made where the object is destroyed (-1 = none)
    int32_t m_Open24;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("Model", m_Model);
        v.Int32("SightRadius", m_SightRadius);
        v.Int32("HitPoints", m_HitPoints);
        v.Int32("Open6", m_Open6);
        v.Int32("Targetable", m_Targetable);
        v.Int32("Open8", m_Open8);
        v.Float("DamageMultiplierKind1", m_DamageMultiplierKind1);
        v.Float("DamageMultiplierKind5", m_DamageMultiplierKind5);
        v.Float("DamageMultiplierKind0", m_DamageMultiplierKind0);
        v.Float("DamageMultiplierKind3", m_DamageMultiplierKind3);
        v.Float("DamageMultiplierKind2", m_DamageMultiplierKind2);
        v.Float("DamageMultiplierKind4", m_DamageMultiplierKind4);
        v.Int32("Open15", m_Open15);
        v.Int32("MainAbility", m_MainAbility);
        v.Int32("SecondAbility", m_SecondAbility);
        v.Int32("PlayerLimit", m_PlayerLimit);
        v.Int32("Effect", m_Effect);
        v.Int32("Open20", m_Open20);
        v.Int32("RandomTurn", m_RandomTurn);
        v.Byte("Open22", m_Open22);
        v.Int32("DeathAbility", m_DeathAbility);
        v.Int32("Open24", m_Open24);
    }
};

// Data_Clans: ids 0 to 5; rows 0 "Vovivu", 2 "Lotus", 3 "Serpent" and 5 "Vado" are the clans.
// Rice storage limit = RiceStorage + RiceStoragePerBuilding x (rice storage buildings - 1) +
// RiceStoragePerOtherBuilding x (the two further kinds); water alike.
struct Data_Clans {
    int32_t m_Id; // clan id
    int32_t m_Open2;
    int32_t m_Open3;
    int32_t m_UnitTimerCap1; // seconds, first of two unit timers
    int32_t m_UnitTimerCap2; // seconds, second unit timer
    int32_t m_RiceMaximum;
    int32_t m_Open7;
    int32_t m_Open8;
    int32_t m_RiceStorage;            // base rice storage limit
    int32_t m_StartingRice;           // normal setting
    int32_t m_RiceStoragePerBuilding; // per rice storage building beyond the first
    int32_t m_Open12;
    int32_t m_WaterMaximum;
    int32_t m_Open14;
    int32_t m_Open15;
    int32_t m_WaterStorage;
    int32_t m_StartingWater;
    int32_t m_WaterStoragePerBuilding;
    int32_t m_Open19;
    int32_t m_Open20;
    int32_t m_HelpRadius; // a float kept as its bit pattern: how far attacked units call for help
    // first unit timer of a horse (unit type 79) ridden by a unit of this clan
    int32_t m_HorseTimerCap1;
    int32_t m_HorseTimerCap2;
    int32_t m_Open24;
    int32_t m_Open25;
    int32_t m_Open26;
    int32_t m_EarnsYang; // non-zero: the clan earns yang points, else yin points
    int32_t m_PeasantIntervalMin;
    int32_t m_PeasantIntervalMax;
    int32_t m_PeasantCap1;
    int32_t m_PeasantCap2;
    int32_t m_PeasantCap3;
    int32_t m_PeasantCapShare; // a float as its bit pattern: share of the cap that slows peasants
    int32_t m_Open34;
    int32_t m_Open35;
    int32_t m_MonkNinjaLimit; // how many special units a keep may make
    int32_t m_Open37;
    int32_t m_Open38;
    int32_t m_Open39;
    float m_PointMultiplier; // a rate kept by each player in 16.16 fixed point
    int32_t m_RiceStoragePerOtherBuilding; // per building of two further kinds
    int32_t m_WaterStoragePerOtherBuilding;
    int32_t m_PowerCost; // a float kept as its bit pattern: the cost of a watchtower's power
    float m_DockingTargetRadius; // how far from a docking building its units may be sent
    int32_t m_StrikeRadius; // a float kept as its bit pattern: the radius of a watchtower's strike
    // a garrisoned unit's watchtower values, floats kept as their bit patterns: the minimum
    // range, the range added to its weapon's and the height of its stand
    int32_t m_TowerMinimumRange;
    int32_t m_TowerRangeBonus;
    int32_t m_TowerHeight;
    K_String m_TeamTexture[4]; // texture names recoloured for a team colour (read from row 5 only)

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.Int32("Open3", m_Open3);
        v.Int32("UnitTimerCap1", m_UnitTimerCap1);
        v.Int32("UnitTimerCap2", m_UnitTimerCap2);
        v.Int32("RiceMaximum", m_RiceMaximum);
        v.Int32("Open7", m_Open7);
        v.Int32("Open8", m_Open8);
        v.Int32("RiceStorage", m_RiceStorage);
        v.Int32("StartingRice", m_StartingRice);
        v.Int32("RiceStoragePerBuilding", m_RiceStoragePerBuilding);
        v.Int32("Open12", m_Open12);
        v.Int32("WaterMaximum", m_WaterMaximum);
        v.Int32("Open14", m_Open14);
        v.Int32("Open15", m_Open15);
        v.Int32("WaterStorage", m_WaterStorage);
        v.Int32("StartingWater", m_StartingWater);
        v.Int32("WaterStoragePerBuilding", m_WaterStoragePerBuilding);
        v.Int32("Open19", m_Open19);
        v.Int32("Open20", m_Open20);
        v.Int32("HelpRadius", m_HelpRadius);
        v.Int32("HorseTimerCap1", m_HorseTimerCap1);
        v.Int32("HorseTimerCap2", m_HorseTimerCap2);
        v.Int32("Open24", m_Open24);
        v.Int32("Open25", m_Open25);
        v.Int32("Open26", m_Open26);
        v.Int32("EarnsYang", m_EarnsYang);
        v.Int32("PeasantIntervalMin", m_PeasantIntervalMin);
        v.Int32("PeasantIntervalMax", m_PeasantIntervalMax);
        v.Int32("PeasantCap1", m_PeasantCap1);
        v.Int32("PeasantCap2", m_PeasantCap2);
        v.Int32("PeasantCap3", m_PeasantCap3);
        v.Int32("PeasantCapShare", m_PeasantCapShare);
        v.Int32("Open34", m_Open34);
        v.Int32("Open35", m_Open35);
        v.Int32("MonkNinjaLimit", m_MonkNinjaLimit);
        v.Int32("Open37", m_Open37);
        v.Int32("Open38", m_Open38);
        v.Int32("Open39", m_Open39);
        v.Float("PointMultiplier", m_PointMultiplier);
        v.Int32("RiceStoragePerOtherBuilding", m_RiceStoragePerOtherBuilding);
        v.Int32("WaterStoragePerOtherBuilding", m_WaterStoragePerOtherBuilding);
        v.Int32("PowerCost", m_PowerCost);
        v.Float("DockingTargetRadius", m_DockingTargetRadius);
        v.Int32("StrikeRadius", m_StrikeRadius);
        v.Int32("TowerMinimumRange", m_TowerMinimumRange);
        v.Int32("TowerRangeBonus", m_TowerRangeBonus);
        v.Int32("TowerHeight", m_TowerHeight);
        v.Strings("TeamTexture", m_TeamTexture);
    }
};

// Data_WorldVariables: exactly one row, id 0: world-wide tuning values.
struct Data_WorldVariables {
    int32_t m_Id; // row id; the program reads row 0
    // read by two unit order handlers
    int32_t m_Open2;
    int32_t m_Open3;
    float m_RiderThrowChance; // chance that a hit throws the rider off a horse
    int32_t m_Open5;
    int32_t m_Open6;
    int32_t m_Open7;
    int32_t m_MeterMiddlePercent; // health percent below which status meters show the middle colour
    int32_t m_MeterLowPercent; // health percent below which they turn to the low colour
    // read by the tool-script commands
    float m_Open10;
    float m_Open11;
    int32_t m_Open12;
    int32_t m_Open13;
    // read by the player state
    int32_t m_LowPointCost;
    int32_t m_HighPointCost;
    int32_t m_Open16;
    int32_t m_Open17; // read by the command console
    int32_t m_Open18;
    int32_t m_Open19;
    int32_t m_Open20;
    int32_t m_SpawnerPeriod; // seconds between map spawner releases
    int32_t m_FallDamageFactor; // damage per unit of height an occupant of a destroyed tower falls
    int32_t m_Open23;        // read by a unit order handler
    float m_Difficulty4Factor; // point factor of difficulty 4
    int32_t m_Open25;
    // read by the player manager
    float m_DifficultyFactor2;
    float m_DifficultyFactor1;
    float m_DifficultyFactor0;
    float m_RepairFactor; // scales the repair work of peasants
    float m_WetFireFactor; // factor applied with the weather value to a burning building's fire
    float m_SerpentWastingRate; // percent of maximum health the serpent units waste a second
    float m_UndeadWastingRate; // the same for raised undead
    int32_t m_ExposureDelay; // read by the player state and the console
    // read by the unit damage step
    float m_LinkedDamageShare;
    float m_OwnDamageShare;
    int32_t m_BurnSeconds; // seconds a hit unit burns when the hit names no time
    float m_ImmediateBurnShare; // share of burn damage dealt at once; the rest while burning
    float m_DamagePointFactor; // points earned per damage dealt
    int32_t m_KillPointFactor;
    int32_t m_NearPointFactor;
    int32_t m_FarPointFactor;
    int32_t m_PointDistanceRadius; // distance that separates near and far factors

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.Int32("Open3", m_Open3);
        v.Float("RiderThrowChance", m_RiderThrowChance);
        v.Int32("Open5", m_Open5);
        v.Int32("Open6", m_Open6);
        v.Int32("Open7", m_Open7);
        v.Int32("MeterMiddlePercent", m_MeterMiddlePercent);
        v.Int32("MeterLowPercent", m_MeterLowPercent);
        v.Float("Open10", m_Open10);
        v.Float("Open11", m_Open11);
        v.Int32("Open12", m_Open12);
        v.Int32("Open13", m_Open13);
        v.Int32("LowPointCost", m_LowPointCost);
        v.Int32("HighPointCost", m_HighPointCost);
        v.Int32("Open16", m_Open16);
        v.Int32("Open17", m_Open17);
        v.Int32("Open18", m_Open18);
        v.Int32("Open19", m_Open19);
        v.Int32("Open20", m_Open20);
        v.Int32("SpawnerPeriod", m_SpawnerPeriod);
        v.Int32("FallDamageFactor", m_FallDamageFactor);
        v.Int32("Open23", m_Open23);
        v.Float("Difficulty4Factor", m_Difficulty4Factor);
        v.Int32("Open25", m_Open25);
        v.Float("DifficultyFactor2", m_DifficultyFactor2);
        v.Float("DifficultyFactor1", m_DifficultyFactor1);
        v.Float("DifficultyFactor0", m_DifficultyFactor0);
        v.Float("RepairFactor", m_RepairFactor);
        v.Float("WetFireFactor", m_WetFireFactor);
        v.Float("SerpentWastingRate", m_SerpentWastingRate);
        v.Float("UndeadWastingRate", m_UndeadWastingRate);
        v.Int32("ExposureDelay", m_ExposureDelay);
        v.Float("LinkedDamageShare", m_LinkedDamageShare);
        v.Float("OwnDamageShare", m_OwnDamageShare);
        v.Int32("BurnSeconds", m_BurnSeconds);
        v.Float("ImmediateBurnShare", m_ImmediateBurnShare);
        v.Float("DamagePointFactor", m_DamagePointFactor);
        v.Int32("KillPointFactor", m_KillPointFactor);
        v.Int32("NearPointFactor", m_NearPointFactor);
        v.Int32("FarPointFactor", m_FarPointFactor);
        v.Int32("PointDistanceRadius", m_PointDistanceRadius);
    }
};

// Data_AIWarPartyMakeUps: ids 0 to 11, one per kind of war-party mission.
struct Data_AIWarPartyMakeUps {
    int32_t m_Id; // make-up id
    // the share of each recruit category, in the order 2, 3, 0 (mounted), 5, 7 (gear), 1
    float m_Weight[6];
    int32_t m_MinSize; // recruits of a party's first launch
    int32_t m_MaxSize; // recruits at most, once the computer player has launched four parties

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Floats("Weight", m_Weight);
        v.Int32("MinSize", m_MinSize);
        v.Int32("MaxSize", m_MaxSize);
    }
};

// Data_StartingTowns: ids 0 to 11.
struct Data_StartingTowns {
    int32_t m_Id; // starting town id
    // Data_Buildings ids placed complete near the start position (-1 = none)
    int32_t m_Building[5];

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32s("Building", m_Building);
    }
};

// Data_StartingArmies: ids 0 to 11.
struct Data_StartingArmies {
    int32_t m_Id;      // starting army id
    int32_t m_Unit[8]; // Data_Units ids placed near the start position (-1 = none)

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32s("Unit", m_Unit);
    }
};

// Data_Upgrades: ids 0 to 59; no game code reads its rows.
struct Data_Upgrades {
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
    K_String m_Open14;
    int32_t m_Open15;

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
        v.String("Open14", m_Open14);
        v.Int32("Open15", m_Open15);
    }
};
