#pragma once
// The small world of the fighting tests: the unit test world with weapons (a sword for the
// soldier, type 1; a sword and a bow for the ranged soldier, type 30), the units' sweep index
// as the free-position search's, and a combat seam whose maximum attackers a test sets.
#include "UnitTestWorld.h"

#include "script/ToolScript.h"
#include "world/PathingGroup.h"

namespace unit_combat_world {

inline uint32_t HandleOf(const Unit* pUnit) {
    return uint32_t(pUnit->GetHandle());
}

constexpr int32_t kSword = 10;
constexpr int32_t kBow = 11;

struct Blow {
    uint32_t m_Time;
    uint32_t m_Attacker;
    uint32_t m_Victim;
    int32_t m_VictimHealth;
    bool operator==(const Blow&) const = default;
};

// Answers as a test sets them and records what the players, statistics and managers are told.
class CombatFake : public CombatSeam {
public:
    int32_t GetMaxAttackersOfType(int32_t) override { return m_MaxAttackers; }
    float GetHelpRadius(Unit*) override { return m_HelpRadius; }
    int IsPointVisible(int, float, float) override { return m_PointsVisible; }
    float GetRainFraction() override { return m_Rain; }
    float GetDifficultyFactor(int) override { return m_Difficulty; }
    int32_t GetPlayerPoints(int player, int yang) override {
        return player == m_PointsPlayer && yang == m_PointsYang ? m_Points : 0;
    }
    void EarnForDamageTaken(int player, int32_t amount) override { m_Taken.push_back({player, amount}); }
    void EarnForDamage(int player, Unit*, int32_t amount) override { m_Earned.push_back({player, amount}); }
    void EarnForPeasantDamage(int player, Unit*, int32_t amount) override {
        m_PeasantEarned.push_back({player, amount});
    }
    void EarnForUnitKill(int player, int32_t type) override { m_KillValues.push_back({player, type}); }
    void AddYinYang(int, float yin, float yang) override {
        m_Yin += yin;
        m_Yang += yang;
    }
    void CountUnitLost(Unit*) override { ++m_Lost; }
    void CountUnitKilled(int, Unit*) override { ++m_Killed; }
    void CountHeroKilled(int, Unit*) override { ++m_HeroesKilled; }
    void TellSpecialManagersOfDeath(Unit*) override { ++m_ManagersTold; }
    void TriggerOnStrike(Unit* pAttacker, Unit* pVictim) override {
        m_Blows.push_back({gGameTimer.GetGameTime(), uint32_t(pAttacker->GetHandle()),
                           uint32_t(pVictim->GetHandle()), pVictim->m_Health});
    }
    int32_t m_MaxAttackers = 4;
    float m_HelpRadius = 0.0f;
    int m_PointsVisible = 1;
    float m_Rain = 0.0f;
    float m_Difficulty = 1.0f;
    int m_PointsPlayer = -1, m_PointsYang = 0;
    int32_t m_Points = 0;
    std::vector<std::pair<int, int32_t>> m_Taken, m_Earned, m_PeasantEarned, m_KillValues;
    float m_Yin = 0.0f, m_Yang = 0.0f;
    int m_Lost = 0, m_Killed = 0, m_HeroesKilled = 0, m_ManagersTold = 0;
    std::vector<Blow> m_Blows;
};

inline Data_Weapons WeaponRow(int32_t id, float damage, float minRange, float maxRange,
                              int32_t damageKind) {
    Data_Weapons w{};
    w.m_Id = id;
    w.m_Damage = damage;
    w.m_MinRange = minRange;
    w.m_MaxRange = maxRange;
    w.m_MountedMaxRange = maxRange;
    w.m_DamageKind = damageKind;
    w.m_Projectile = -1;
    return w;
}

class CombatWorld : public unit_test_world::UnitWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        for (Data_Units& u : units) {
            u.m_CloseCombatWeapon = kSword;
            u.m_RangedWeapon = u.m_Id == 30 ? kBow : -1;
        }
        // The soldier (1) sees 30 cells; the hero (85) has 20 health, halves damage kind 1 and doubles kind 3; the peasant
        // (51) deals 0.1 more damage per point of its player.
        for (Data_Units& u : units) {
            if (u.m_Id == 85) {
                u.m_MaxHealth = 20;
                u.m_DamageMultiplierKind1 = 0.5f;
                u.m_DamageMultiplierKind3 = 2.0f;
            }
            if (u.m_Id == 51) u.m_PointDamageBonus = 0.1f;
            if (u.m_Id == 1) u.m_SightRange = 30; // a battle's soldiers see across it
        }
        Data_Weapons bow = WeaponRow(kBow, 5.0f, 3.0f, 20.0f, 1);
        bow.m_RiderShare = 0.3f; // the rider's share
        std::vector<Data_Weapons> weapons = {WeaponRow(kSword, 10.0f, 0.0f, 1.0f, 0), bow};
        writer.SetTableRows(kDat_Weapons, weapons);
        std::vector<Data_ScriptCommands> commands(24);
        for (int32_t i = 0; i < 24; ++i) {
            commands[size_t(i)] = Data_ScriptCommands{};
            commands[size_t(i)].m_Id = i;
            commands[size_t(i)].m_Name.SetNarrow(("Command" + std::to_string(i)).c_str());
        }
        writer.SetTableRows(kDat_ScriptCommands, commands);
        // The burning hit: a fifth at once, 5 s by default.
        std::vector<Data_WorldVariables> world(1);
        world[0] = Data_WorldVariables{};
        world[0].m_BurnSeconds = 5;
        world[0].m_ImmediateBurnShare = 0.2f;
        writer.SetTableRows(kDat_WorldVariables, world);
    }

    void SetUp() override {
        UnitWorld::SetUp();
        PathingWorld world;
        world.m_pUnits = &gSweepIndexes[kSweepUnits];
        world.m_MapWidth = world.m_MapHeight = 100.0f;
        SetPathingWorld(world);
        gCombatSeams.m_pCombat = &m_Combat;
        // The soldier with the death states 3, 4, 5 of 1 s and a blow half-way through its
        // swing (command 1 with the weapon's impact: the model's list ends at id 0).
        UnitModel::ClearDefinitions();
        UnitModelDefinition soldier = unit_test_world::SoldierModel("Soldier");
        soldier.m_Animations[0].m_Variants[0].m_Events[0] = UnitModelEvent{1, 0.5f, 1.0f, -1, -1};
        // The ranged attack state 2: one shot a second.
        soldier.m_Animations[2].m_VariantCount = 1;
        soldier.m_Animations[2].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(), {}};
        for (int state : {3, 4, 5}) {
            soldier.m_Animations[state].m_VariantCount = 1;
            soldier.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(), {}};
        }
        ASSERT_EQ(UnitModel::AddDefinition(soldier), 1);
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(ToolScript::Open(path), 1);
        Unit::RegisterHitCommands();
    }

    void TearDown() override {
        ToolScript::Release();
        ResetCombatSeams();
        SetPathingWorld(PathingWorld());
        UnitWorld::TearDown();
    }

    CombatFake m_Combat;
};

} // namespace unit_combat_world
