#pragma once
// Ability ids (rows of the ability table) that the game's rules single out by id. Everything
// else about an ability comes from its row. Ids are the data file's: never renumber.
#include <cstdint>

// Stamina gifts to the owner's own units: each needs 25.0 stamina in the owner and pays a share
// of the owner's stamina that depends on the target's type.
constexpr int32_t kAbilityFirstStaminaGift = 14;
constexpr int32_t kAbilityLastStaminaGift = 16;

constexpr int32_t kAbilityCatchWildHorse = 43; // brings the nearest free wild horse to its owner
constexpr int32_t kAbilityRaiseCorpses = 77;   // the cryp raises the corpses of an area
// A sight factor below 1 does not make the units it blinds stop.
constexpr int32_t kAbilityBlindsWithoutStopping = 97;
constexpr int32_t kAbilityCallPeasant = 123; // no more while the player has three called peasants
constexpr int32_t kAbilityTakeCorpse = 145;  // a unit it kills with kind-5 damage becomes its unit
constexpr int32_t kAbilityGrantToNonHeroes = 159; // grants only to non-heroes that can be hurt
// Takes its holder's position and gathers its targets again at twice the radius.
constexpr int32_t kAbilityHolderRefresh = 171;

// Expansion games.
constexpr int32_t kAbilitySplit = 198;        // splits its owner in two
constexpr int32_t kAbilityTeleportGear = 200; // a teleport that equips gear 129 and ends there
constexpr int32_t kAbilityGearWhenDone = 201; // gives its owner gear 130 when switched off
constexpr int32_t kAbilityKillsOwnerWhenDone = 213;
constexpr int32_t kAbilityRaiseUndead = 216;   // the cryp decides whether it may start
constexpr int32_t kAbilityIdleAfterward = 228; // its owner takes animation 14, not 10, at its end
constexpr int32_t kAbilitySerpentCharge = 231; // the serpent charge manager is told when it fires
constexpr int32_t kAbilitySerpentChargeEnd = 233; // ... and when it is switched off
