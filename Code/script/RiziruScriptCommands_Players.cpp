// Script commands on the players: resources and score, statistics, alliances and cease-fires,
// defeat, heroes and the keep, shared sight, peasant creation. A player past 9 is refused (the
// commands that keep a copy per computer-player slot refuse a first player past 8).
#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/KeepManager.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_List.h"
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/FOW.h"

#include <cmath>
#include <vector>

namespace kscriptplayers_internal {

// Carries out script commands on players by checking the player number and then calling the
// manager that owns the data: players, units, buildings, keep, peasants, computer players or fog
// of war. A number out of range is refused or answered with 0, while a valid number with no player
// behind it is mostly passed over quietly. The alliance commands also share state in the command
// object: saved alliance and cease-fire masks, computer-player switches and a flag.
// MakeEveryoneNeutral fills these and RestoreAlliances writes them back, so the two are called in
// that order.
constexpr uint32_t kPlayers = 10;
// Limits the first player of an alliance or cease-fire, since that number indexes the saved masks.
// Player 9 can still be the second one: (0, 9) is accepted and (9, 0) is refused.
constexpr uint32_t kCopiedPlayers = 9; // the computer-player slots the command object copies
// Inclusive, so 81 is accepted and 82 is refused.
constexpr uint32_t kLastTechnique = 81;

// The range is tested while the number is still unsigned; 0xFFFFFFFF would otherwise turn into -1
// in the cast. Callers must test the result for null.
Player* PlayerOf(uint32_t player) {
    return player < kPlayers ? gPlayerManager.GetPlayer(int32_t(player)) : nullptr;
}

// The player's mask as 32 bits, read through its per-bit tests.
template <typename Test> uint32_t MaskOf(const Player& p, Test test) {
    // The test is a pointer to a Player member, so one loop serves both alliances and cease-fires.
    // A player for whom bits 0 and 3 answer yes gives 1 + 8 = 9.
    uint32_t mask = 0;
    for (int32_t bit = 0; bit < 32; ++bit)
        if ((p.*test)(bit)) mask |= 1u << bit;
    return mask;
}

// Replaces the player's state and does not add to it: a bit missing from a mask is cleared. An
// alliance mask of 5 sets bits 0 and 2 and clears the other thirty.
void WriteMasks(Player& p, uint32_t alliance, uint32_t ceaseFire) {
    for (int32_t bit = 0; bit < 32; ++bit) {
        if (alliance >> bit & 1u) p.SetAlly(bit);
        else p.ClearAlly(bit);
        if (ceaseFire >> bit & 1u) p.SetCeaseFire(bit);
        else p.ClearCeaseFire(bit);
    }
}

} // namespace kscriptplayers_internal

using namespace kscriptplayers_internal;

// ---- Resources and score.

void RiziruScriptCommands::ResourceSet(uint32_t player, uint32_t amount, int water) {
    if (player >= kPlayers) return Refuse();
    Player* p = PlayerOf(player);
    // A missing player is not an error, unlike a number past 9, so nothing is refused.
    if (!p) return;
    if (water) p->SetWater(amount);
    else p->SetRice(amount);
}

// The output is written only when the player exists. In the other cases it keeps the caller's
// value, so it should be set beforehand.
void RiziruScriptCommands::ResourceGet(uint32_t player, uint32_t& out, int water) {
    if (player >= kPlayers) return Refuse();
    if (const Player* p = PlayerOf(player)) out = water ? p->GetWater() : p->GetRice();
}

void RiziruScriptCommands::ResourceAdd(uint32_t player, uint32_t amount, int water) {
    if (player >= kPlayers) return Refuse();
    Player* p = PlayerOf(player);
    if (!p) return;
    if (water) p->AddWater(amount, 0);
    else p->AddRice(amount, 0);
}

uint32_t RiziruScriptCommands::GetPlayerResource(uint32_t player, int water) {
    // Measured against the current player list and not the fixed ten, and answered with 0 without
    // a refusal. PlayerOf still applies the limit of ten after it.
    if (player >= uint32_t(gPlayerManager.GetListCount())) return 0;
    const Player* p = PlayerOf(player);
    return !p ? 0 : water ? p->GetWater() : p->GetRice();
}

void RiziruScriptCommands::AddToScore(uint32_t player, float amount, int yang) {
    // A NaN added to a running score would stay in it from then on, so it is stopped here.
    // Negative amounts pass.
    if (player >= kPlayers || !std::isfinite(amount)) return Refuse();
    Player* p = PlayerOf(player);
    if (!p) return;
    if (yang) p->AddYangToScore(amount);
    else p->AddYinToScore(amount);
}

void RiziruScriptCommands::AddToPoints(uint32_t player, uint32_t n, int yang) {
    if (player >= kPlayers) return Refuse();
    Player* p = PlayerOf(player);
    if (!p) return;
    if (yang) p->AddToYangPoints(n);
    else p->AddToYinPoints(n);
}

void RiziruScriptCommands::EnableYinYang(int on) { gPlayerManager.m_Settings.m_YinYangEnabled = on ? 1 : 0; }

// ---- Statistics.

uint32_t RiziruScriptCommands::GetPlayerStat(uint32_t player, int32_t stat) {
    // Only the player is checked here; the statistic's number goes to the manager as it is.
    return player < kPlayers ? gPlayerManager.GetStat(int32_t(player), stat) : 0;
}

uint32_t RiziruScriptCommands::GetPlayerNumHerosSummoned(uint32_t player) {
    return player < kPlayers ? gPlayerManager.GetPlayerNumHerosSummoned(int32_t(player)) : 0;
}

float RiziruScriptCommands::GetPlayerEfficiency(uint32_t player) {
    return player < kPlayers ? gPlayerManager.GetPlayerEfficiency(int32_t(player)) : 0.0f;
}

uint32_t RiziruScriptCommands::GetPlayerFavoriteHero(uint32_t player) {
    return player < kPlayers ? uint32_t(gPlayerManager.GetPlayerFavoriteHero(int32_t(player))) : 0;
}

// ---- Alliances.

void RiziruScriptCommands::SetAlliance(uint32_t player, uint32_t other, int on) {
    // The limits differ because the first number indexes the saved masks and the second is only a
    // bit in them.
    if (player >= kCopiedPlayers || other >= kPlayers) return Refuse();
    Player* p = PlayerOf(player);
    if (!p) return;
    if (on) {
        p->SetAlly(int32_t(other));
        // The saved mask follows the live change, bit by bit: other = 3 sets the value 8. A change
        // made while everyone is neutral therefore survives RestoreAlliances, which writes these
        // masks back.
        m_AllianceMasks[player] |= 1u << other;
        return;
    }
    p->ClearAlly(int32_t(other));
    p->ClearCeaseFire(int32_t(other));
    m_AllianceMasks[player] &= ~(1u << other);
}

void RiziruScriptCommands::SetCeaseFire(uint32_t player, uint32_t other, int on) {
    if (player >= kCopiedPlayers || other >= kPlayers) return Refuse();
    Player* p = PlayerOf(player);
    if (!p) return;
    if (on) {
        p->SetCeaseFire(int32_t(other));
        m_CeaseFireMasks[player] |= 1u << other;
    } else {
        p->ClearCeaseFire(int32_t(other));
        m_CeaseFireMasks[player] &= ~(1u << other);
    }
}

// Works in two passes: the state of the slots is saved first, and only then is anything switched
// off or allied. Call it once per RestoreAlliances, because a second call would save the neutral
// state over the real one.
void RiziruScriptCommands::MakeEveryoneNeutral() {
    m_bNeutralSaved = 1;
    gUnitManager.DisengageAllUnits();
    gUnitManager.ClearAllNonPeasantOrders();
    for (uint32_t i = 0; i < kCopiedPlayers; ++i) {
        m_AllianceMasks[i] = m_CeaseFireMasks[i] = 0;
        // Defaults for slots that are inactive or not played by the computer: the switches count
        // as on and the masks as empty. The lines below overwrite them where there is something to
        // read.
        for (int32_t& s : m_AISwitches[i]) s = 1;
        const int slot = int(i);
        if (!gPlayerManager.IsPlayerActive(slot)) continue;
        if (gPlayerManager.IsComputerPlayer(slot)) {
            m_AISwitches[i][kAIBuilding] = gAIManager.IsBuildingEnabled(slot);
            m_AISwitches[i][kAIFighting] = gAIManager.IsFightingEnabled(slot);
            m_AISwitches[i][kAITraining] = gAIManager.IsTrainingEnabled(slot);
            m_AISwitches[i][kAIHarvesting] = gAIManager.IsHarvestingEnabled(slot);
            m_AISwitches[i][kAIPeasantFighting] = gAIManager.IsPeasantFightingEnabled(slot);
        }
        const Player& p = *gPlayerManager.GetPlayer(slot);
        m_AllianceMasks[i] = MaskOf(p, &Player::IsAlly);
        m_CeaseFireMasks[i] = MaskOf(p, &Player::HasCeaseFire);
    }
    // Starts only after the saving loop has ended, so no mask is read after a neutral alliance has
    // been written. It covers active slots of both kinds, human and computer.
    for (int j = 0; j < int(kCopiedPlayers); ++j) {
        if (!gPlayerManager.IsPlayerActive(j)) continue;
        gAIManager.DisableBuilding(j);
        gAIManager.DisableFighting(j);
        gAIManager.DisableTraining(j);
        gAIManager.DisableHarvesting(j);
        gAIManager.EnablePeasantFighting(j, 0);
        Player& p = *gPlayerManager.GetPlayer(j);
        for (int k = 0; k < int(kCopiedPlayers); ++k) {
            // A player is not allied with itself, and empty slots are left out. With slots 0, 1
            // and 2 active, slot 0 gets 1 and 2.
            if (k == j || !gPlayerManager.IsPlayerActive(k)) continue;
            p.SetAlly(k);
            p.SetCeaseFire(k);
        }
    }
}

void RiziruScriptCommands::RestoreAlliances() {
    // Without a saved state the masks must not be written back. The flag is cleared at the end, so
    // a second call changes nothing.
    if (m_bNeutralSaved) {
        for (uint32_t i = 0; i < kCopiedPlayers; ++i) {
            const int slot = int(i);
            if (!gPlayerManager.IsPlayerActive(slot)) continue;
            if (gPlayerManager.IsComputerPlayer(slot)) {
                // Taken as a copy so that the loop works from the saved values even if SetAISwitch
                // writes to the same row. The index doubles as the switch number passed to it.
                const int32_t saved[5] = {m_AISwitches[i][0], m_AISwitches[i][1], m_AISwitches[i][2],
                                          m_AISwitches[i][3], m_AISwitches[i][4]};
                for (int which = 0; which < 5; ++which) SetAISwitch(i, which, saved[which]);
            }
            // Clears the alliances that neutrality added as well as setting the saved ones,
            // because WriteMasks covers the full 32 bits.
            WriteMasks(*gPlayerManager.GetPlayer(slot), m_AllianceMasks[i], m_CeaseFireMasks[i]);
        }
    }
    m_bNeutralSaved = 0;
}

// ---- Ownership, techniques, limits, heroes.

void RiziruScriptCommands::ConvertPlayer(uint32_t from, uint32_t to) {
    if (from >= kPlayers || to >= kPlayers) return Refuse();
    // Both managers are needed, so that a player's units are not handed over without the
    // buildings.
    if (!gUnitManager.IsInitialised() || !gBuildingManager.IsInitialised()) return;
    // Gathered first: a change of owner moves the object to the other player's list.
    std::vector<Unit*> units;
    K_List<Unit*>::Node* uc = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(int32_t(from), uc); u;
         u = gUnitManager.GetNextPlayerUnit(int32_t(from), uc))
        units.push_back(u);
    std::vector<Building*> buildings;
    K_List<Building*>::Node* bc = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(int32_t(from), bc); b;
         b = gBuildingManager.GetNextPlayerBuilding(int32_t(from), bc))
        buildings.push_back(b);
    // The unit's own type is passed back in, so only the owner changes.
    for (Unit* u : units) u->ChangeType(u->m_Type, int32_t(to));
    for (Building* b : buildings) b->SetOwner(int32_t(to));
    // Sight has to be worked out again on both sides: one player lost these objects and the other
    // gained them.
    for (uint32_t p : {from, to}) {
        gFOW.InvalidateBuildingSight(int(p));
        gFOW.InvalidateUnitSight(int(p));
    }
}

void RiziruScriptCommands::SetPlayerTechLevel(uint32_t player, uint32_t level) {
    if (player >= kPlayers) return Refuse();
    if (Player* p = PlayerOf(player)) p->m_TechLevel = level;
}

void RiziruScriptCommands::GainTechnique(uint32_t player, uint32_t technique) {
    if (player >= kPlayers || technique > kLastTechnique) return Refuse();
    if (Player* p = PlayerOf(player)) p->LearnTechnique(int32_t(technique));
}

void RiziruScriptCommands::SetMaxUnits(uint32_t player, uint32_t max) {
    if (player >= kPlayers) return Refuse();
    // The limit is kept by the manager under the player's number, so no player object is looked
    // up.
    gPlayerManager.m_UnitLimits[player] = max;
}

void RiziruScriptCommands::SetMonkNinja(uint32_t player, int on, int active) {
    if (player >= kPlayers) return Refuse();
    // The keep manager refreshes the console's keep buttons for the local player.
    if (active) gKeepManager.SetMonkNinjaActive(int32_t(player), on);
    else gKeepManager.SetMonkNinja(int32_t(player), on);
}

void RiziruScriptCommands::ActivateHero(uint32_t player, uint32_t hero) {
    // The managers take a signed number; a larger hero number would become negative in the cast,
    // 0xFFFFFFFF turning into -1.
    if (player >= kPlayers || hero > 0x7FFFFFFFu) return Refuse();
    gKeepManager.ActivateHero(int32_t(player), int32_t(hero));
}

void RiziruScriptCommands::DeactivateHero(uint32_t player, uint32_t hero) {
    if (player >= kPlayers || hero > 0x7FFFFFFFu) return Refuse();
    gKeepManager.DeactivateHero(int32_t(player), int32_t(hero));
}

void RiziruScriptCommands::SetHeroAsAlreadyActive(uint32_t player, uint32_t hero) {
    if (player >= kPlayers || hero > 0x7FFFFFFFu) return Refuse();
    gKeepManager.SetHeroAsAlreadyActive(int32_t(player), int32_t(hero));
}

// ---- Defeat, sight, peasants, difficulty.

void RiziruScriptCommands::KillPlayer(uint32_t player) {
    if (player >= kPlayers) return Refuse();
    if (gBuildingManager.IsInitialised()) gBuildingManager.KillPlayerBuildings(int32_t(player));
    KillAllUnitsForPlayer(player);
    SetPlayerDead(player, 1);
}

void RiziruScriptCommands::SetPlayerDead(uint32_t player, int state) {
    if (player >= kPlayers) return Refuse();
    // The state is handed on as given, so this command serves for more than the death that
    // KillPlayer reports with 1.
    if (Player* p = PlayerOf(player)) p->SetDead(state);
}

void RiziruScriptCommands::ShareLOS(uint32_t player, uint32_t other, int on) {
    if (player >= kPlayers || other >= kPlayers) return Refuse();
    gFOW.SetVisionSharing(int(player), int(other), on);
}

void RiziruScriptCommands::SetPeasantCreation(int player, int on) {
    if (player >= int(kPlayers)) return Refuse();
    if (on) gPeasantManager.EnablePeasantCreation(player);
    else gPeasantManager.DisablePeasantCreation(player);
}

uint32_t RiziruScriptCommands::GetDifficultyLevel() {
    return uint32_t(gPlayerManager.m_Settings.m_OptionsDifficulty);
}
