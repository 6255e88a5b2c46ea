#pragma once
// Unit type ids (rows of the unit table) that the game's rules single out by id. Everything else
// about a unit type comes from its row; these are the types a rule names because the row has no
// column for what makes them special. Ids are the data file's: never renumber.
#include <cstdint>

constexpr int32_t kUnitTypeRowCount = 155;
constexpr int32_t kUnitTypeFirstExpansion = 116; // this type and the ones after it: expansion games

// Peasants: one type per clan (clans 0, 2, 3, 5) and the peasant an ability calls up, which
// computer players never send to work or to train.
constexpr int32_t kUnitTypePeasant = 5; // clan 0's, and the type that stands for any peasant
constexpr int32_t kUnitTypeClan2Peasant = 40;
constexpr int32_t kUnitTypeClan3Peasant = 24;
constexpr int32_t kUnitTypeClan5Peasant = 51;
constexpr int32_t kUnitTypeCalledPeasant = 36;

// Animals: created for the wild player whatever player the creator names.
constexpr int32_t kUnitTypeHorse = 79;           // tame: ridden, led, stabled
constexpr int32_t kUnitTypeWildHorse = 81;       // claimed and led to a stable to be tamed
constexpr int32_t kUnitTypeHerdAnimal = 82;      // spawn kind 11; follows the unit that leads it
constexpr int32_t kUnitTypeHuntingAnimal = 129;  // spawn kind 30; hunts other units
constexpr int32_t kUnitTypeDoomedFollower = 133; // a follower that dies with its leader
constexpr int32_t kUnitTypeFollowerAnimal = 134;

// Heroes: two ranges, the second only in expansion games.
constexpr int32_t kUnitTypeFirstHero = 85;
constexpr int32_t kUnitTypeLastHero = 115;
constexpr int32_t kUnitTypeFirstExpansionHero = 136;
constexpr int32_t kUnitTypeLastExpansionHero = 154;

// The cryp's three bound units (bound kinds 0, 1, 2), its gathering caster, the storm units and
// the expansion's raiser with the undead it raises.
constexpr int32_t kUnitTypeFirstBound = 31;
constexpr int32_t kUnitTypeSecondBound = 32;
constexpr int32_t kUnitTypeLastBound = 33;
constexpr int32_t kUnitTypeGatherer = 34;
constexpr int32_t kUnitTypeStormUnit = 114;
constexpr int32_t kUnitTypeSecondStormUnit = 115;
constexpr int32_t kUnitTypeRaiser = 125;
constexpr int32_t kUnitTypeUndead = 130;

// The serpent's units: the charging unit (one per player), the units bound to it, the wasting
// units, and the two forms a transform turns a unit into.
constexpr int32_t kUnitTypeCharger = 104;
constexpr int32_t kUnitTypeSerpentBound = 27;
constexpr int32_t kUnitTypeWasting = 83;
constexpr int32_t kUnitTypeGearlessSerpentForm = 121;
constexpr int32_t kUnitTypeSerpentForm = 122;

// The expansion's split pair: one unit that splits into two halves side by side.
constexpr int32_t kUnitTypeSplittable = 116;
constexpr int32_t kUnitTypeSplitHalf = 117;

// The keep's special recruit (the monk-ninja): the first type when the clan's choice says so,
// else the second.
constexpr int32_t kUnitTypeMonkNinja = 66;
constexpr int32_t kUnitTypeOtherMonkNinja = 68;

// Types with one rule of their own each.
constexpr int32_t kUnitTypeChargeArcher = 0;  // fires its default ability's weapon at full stamina
constexpr int32_t kUnitTypeMarcher = 3;       // regains stamina while walking; walks when spent
constexpr int32_t kUnitTypeEffectHolder = 4;  // its ability effect retires when replaced
constexpr int32_t kUnitTypeCorpseEater = 19;  // absorbs corpses; may be cloaked by its gear
constexpr int32_t kUnitTypeAlarming = 23;     // its hits raise an alert and a reaction
constexpr int32_t kUnitTypeExhaustible = 29;  // has no stamina while its gear exhausts it
constexpr int32_t kUnitTypeCoverWatcher = 38; // keeps its sight in cover while its ability runs
constexpr int32_t kUnitTypeRestorer = 43;     // absorbing an own unit restores it fully
constexpr int32_t kUnitTypeHerdLeader = 50;   // leads stabled herd animals out of the herd stable
constexpr int32_t kUnitTypeTamer = 54;        // tames wild animals; reaches further to push
constexpr int32_t kUnitTypeCoverIgnorer = 87; // keeps its sight in cover always
constexpr int32_t kUnitTypeStanceKeeper = 91; // keeps its gear's stance while it fights
constexpr int32_t kUnitTypeGearKeeper = 126;  // keeps its gear; walks to where the gear aims
constexpr int32_t kUnitTypeFollowerGiver = 142; // hands its followers to allied units
