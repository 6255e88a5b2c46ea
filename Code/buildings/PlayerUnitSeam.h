#pragma once
// The players' answers to the units: clan, colour, techniques and the living-unit flags come
// from the player manager; the fog, the computer players and the selections keep the units'
// defaults until their own issues. PlayersForCombat gives the fights their players: points
// earned by damage and kills, the statistics, the difficulty's damage factor and the rain.
#include "units/UnitSeams.h"

class PlayersForUnits : public PlayerUnitSeam {
public:
    int GetPlayerClan(int player) override;
    int GetColourIndex(int player) override;
    int HasTechnique(int player, int technique) override;
    void ClearLivingUnitFlags() override;
    void SetLivingUnitFlag(int player) override;
};

class PlayersForCombat : public CombatSeam {
public:
    float GetRainFraction() override;
    float GetDifficultyFactor(int player) override;
    int32_t GetPlayerPoints(int player, int yang) override;
    void EarnForDamageTaken(int player, int32_t damage) override;
    void EarnForDamage(int player, Unit* pAttacker, int32_t damage) override;
    void EarnForPeasantDamage(int player, Unit* pAttacker, int32_t damage) override;
    void EarnForUnitKill(int player, int32_t unitType) override;
    void AddYinYang(int player, float yin, float yang) override;
    void CountUnitLost(Unit* pUnit) override;
    void CountUnitKilled(int killer, Unit* pVictim) override;
    void CountHeroKilled(int killer, Unit* pVictim) override;
};
