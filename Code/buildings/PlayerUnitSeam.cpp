#include "buildings/PlayerUnitSeam.h"

#include "buildings/PlayerManager.h"

int PlayersForUnits::GetPlayerClan(int player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? p->GetClan() : -1;
}

// A player without a colour yet (or no player) draws in its own index's colour.
int PlayersForUnits::GetColourIndex(int player) {
    const Player* p = gPlayerManager.GetPlayer(player);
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
