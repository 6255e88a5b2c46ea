#pragma once
// The small world of the fighting tests: the unit test world with weapons (a sword for the
// soldier, type 1; a sword and a bow for the ranged soldier, type 30), the units' sweep index
// as the free-position search's, and a combat seam whose maximum attackers a test sets.
#include "UnitTestWorld.h"

#include "world/PathingGroup.h"

namespace unit_combat_world {

constexpr int32_t kSword = 10;
constexpr int32_t kBow = 11;

class CombatFake : public CombatSeam {
public:
    int32_t GetMaxAttackersOfType(int32_t) override { return m_MaxAttackers; }
    int IsPointVisible(int, float, float) override { return m_PointsVisible; }
    int32_t m_MaxAttackers = 4;
    int m_PointsVisible = 1;
};

inline Data_Weapons WeaponRow(int32_t id, float damage, float minRange, float maxRange,
                              int32_t damageKind) {
    Data_Weapons w{};
    w.m_Id = id;
    w.m_Damage = damage;
    w.m_MinRange = minRange;
    w.m_MaxRange = maxRange;
    w.m_Open11 = maxRange;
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
        std::vector<Data_Weapons> weapons = {WeaponRow(kSword, 10.0f, 0.0f, 1.0f, 0),
                                             WeaponRow(kBow, 5.0f, 3.0f, 20.0f, 1)};
        writer.SetTableRows(kDat_Weapons, weapons);
    }

    void SetUp() override {
        UnitWorld::SetUp();
        PathingWorld world;
        world.m_pUnits = &gSweepIndexes[kSweepUnits];
        world.m_MapWidth = world.m_MapHeight = 100.0f;
        SetPathingWorld(world);
        gCombatSeams.m_pCombat = &m_Combat;
    }

    void TearDown() override {
        ResetCombatSeams();
        SetPathingWorld(PathingWorld());
        UnitWorld::TearDown();
    }

    CombatFake m_Combat;
};

} // namespace unit_combat_world
