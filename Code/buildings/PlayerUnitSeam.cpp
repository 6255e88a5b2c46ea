/*
 * Passes the units' and the fights' questions and events on to gPlayerManager, and the rain
 * question to gWeather. Nothing is kept here: each call names the player by index. Where a Player
 * is fetched, a null result gives a fallback answer or drops the points.
 */
#include "buildings/PlayerUnitSeam.h"

#include "buildings/PlayerManager.h"
#include "units/Unit.h"
#include "world/Weather.h"

int PlayersForUnits::GetPlayerClan(int player) {
    // -1 stands for no player because 0 is itself a clan index.
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? p->GetClan() : -1;
}

// A player without a colour yet (or no player) draws in its own index's colour.
int PlayersForUnits::GetColourIndex(int player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    // The fallback returns the index unchecked, so player -1 yields -1.
    return (p && p->GetColour() >= 0) ? p->GetColour() : player;
}

int PlayersForUnits::HasTechnique(int player, int technique) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? p->HasTechnique(technique) : 0;
}

void PlayersForUnits::ClearLivingUnitFlags() {
    gPlayerManager.ClearLivingUnitFlags();
}

void PlayersForUnits::SetLivingUnitFlag(int player) {
    gPlayerManager.SetLivingUnitFlag(player);
}

float PlayersForCombat::GetRainFraction() {
    return gWeather.GetRainFraction();
}

float PlayersForCombat::GetDifficultyFactor(int player) {
    // Not a pure read: in session modes 0 and 1 the manager may refresh the local player's
    // difficulty first.
    return gPlayerManager.GetDamageFactor(player);
}

int32_t PlayersForCombat::GetPlayerPoints(int player, int yang) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? int32_t(yang ? p->GetYang() : p->GetYin()) : 0;
}

void PlayersForCombat::EarnForDamageTaken(int player, int32_t damage) {
    // Goes through EarnForKill, which takes no distance, so the place of the fight plays no part
    // in this call.
    if (Player* p = gPlayerManager.GetPlayer(player)) p->EarnForKill(damage);
}

// Damage dealt earns more the farther the attacker fights from its own huts.
void PlayersForCombat::EarnForDamage(int player, Unit* pAttacker, int32_t damage) {
    Player* p = gPlayerManager.GetPlayer(player);
    // Without an attacker there is no position to measure from, so nothing is earned.
    if (p && pAttacker) p->EarnForDamage(damage, p->GetDistanceToHutCentre(pAttacker->m_Position));
}

void PlayersForCombat::EarnForPeasantDamage(int player, Unit* pAttacker, int32_t damage) {
    Player* p = gPlayerManager.GetPlayer(player);
    if (p && pAttacker)
        p->EarnForPeasantDamage(damage, p->GetDistanceToHutCentre(pAttacker->m_Position));
}

void PlayersForCombat::EarnForUnitKill(int player, int32_t unitType) {
    if (Player* p = gPlayerManager.GetPlayer(player)) p->EarnForUnitKill(unitType);
}

void PlayersForCombat::AddYinYang(int player, float yin, float yang) {
    Player* p = gPlayerManager.GetPlayer(player);
    if (!p) return;
    // Each amount is tested alone: yin 3 with yang 0 adds only yin, and a negative amount takes
    // nothing away.
    if (yin > 0.0f) p->AddYinToScore(yin);
    if (yang > 0.0f) p->AddYangToScore(yang);
}

void PlayersForCombat::CountUnitLost(Unit* pUnit) {
    // The unit is read for its owner, so it must not be null.
    gPlayerManager.AddStat(pUnit->m_Player, kStatUnitsLost);
}

void PlayersForCombat::CountUnitKilled(int killer, Unit* pVictim) {
    gPlayerManager.CountUnitKilled(killer, pVictim->m_Player);
}

void PlayersForCombat::CountHeroKilled(int killer, Unit*) {
    // Only the killer's index is used; the victim is ignored.
    gPlayerManager.AddStat(killer, kStatHeroesKilled);
}
