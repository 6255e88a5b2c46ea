#pragma once
// The players' answers to the units: clan, colour, techniques and the living-unit flags come
// from the player manager; the fog, the computer players and the selections keep the units'
// defaults until their own issues.
#include "units/UnitSeams.h"

class PlayersForUnits : public PlayerUnitSeam {
public:
    int GetPlayerClan(int player) override;
    int GetColourIndex(int player) override;
    int HasTechnique(int player, int technique) override;
    void ClearLivingUnitFlags() override;
    void SetLivingUnitFlag(int player) override;
};
