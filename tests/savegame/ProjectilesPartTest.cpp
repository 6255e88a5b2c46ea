// The projectiles' part: every shot comes back in its slot under its handle, in creation order,
// with its flight state (saving again gives the same bytes); a target that died is not kept; what
// flew before the load is gone; a part the pool cannot hold is refused before the pool changes.
#include "buildings/BuildingTestWorld.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "support/TempDir.h"
#include "units/ProjectileManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr size_t kShotEntry = 5 + 4 + 4;                // the first entry: handle, category
constexpr size_t kShotRecord = kShotEntry + 8;          // its record's marker
constexpr size_t kShotBase = kShotRecord + 5 + 20;      // its object base record
constexpr size_t kShotHits = kShotBase + 68;            // its hit-list count
constexpr size_t kShotGroups = 236;                     // the flight groups and the damage

class ProjectilesPart : public building_test_world::BuildingWorld {
protected:
    void SetUp() override {
        BuildingWorld::SetUp();
        ASSERT_EQ(gProjectileManager.Init(), 1);
        m_Type.m_Id = 7;
        m_Type.m_Speed = 20.0f;
        m_Type.m_FlightMode = 4;
        gProjectileManager.SetType(7, &m_Type);
    }
    void TearDown() override {
        gProjectileManager.Shutdown();
        BuildingWorld::TearDown();
    }
    Unit* MakeUnit(float x) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(1, 0, K_Vector3(x, 40.0f, 0.0f), identity, -1);
    }
    Projectile* Shoot(int player, Unit* pTarget, float x) {
        Projectile* p = gProjectileManager.CreateProjectile(7, player, 0x4001, 0, 0.0f);
        EXPECT_NE(p, nullptr);
        p->m_State = kProjectileFlying;
        p->m_Position.Set(x, 20.0f, 3.0f);
        p->m_Motion.Set(5.0f, 0.0f, 1.5f);
        p->m_StateTime = p->m_TurnTime = 300;
        p->m_Attack.m_Damage = 4.5f;
        p->m_Attack.m_BurnTime = 2000;
        if (pTarget) p->SetTarget(pTarget, pTarget->m_Position);
        return p;
    }
    std::string Save() {
        K_File file;
        const std::u16string path = m_Dir.Engine("shots");
        EXPECT_TRUE(file.Create(path.c_str()));
        gSavedGame.m_MarkerCounter = 0;
        EXPECT_EQ(SaveProjectilesPart(file), 1);
        file.Close();
        return m_Dir.ReadFile("shots");
    }
    int Load(const std::string& bytes) {
        m_Dir.WriteFile("load", bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("load");
        gSavedGame.m_MarkerCounter = 0;
        return file.Open(path.c_str()) ? LoadProjectilesPart(file) : -1;
    }
    ProjectileType m_Type;
    testing_support::TempDir m_Dir;
};

TEST_F(ProjectilesPart, ShotsComeBackInTheirSlotsAndOrder) {
    Unit* target = MakeUnit(30.0f);
    Unit* dead = MakeUnit(50.0f);
    Projectile* first = Shoot(0, target, 10.0f);
    first->m_HitList[0][0] = kObjectKindUnit;
    first->m_HitList[0][1] = dead->GetHandle();
    first->m_HitList[1][0] = kObjectKindUnit;
    first->m_HitList[1][1] = target->GetHandle();
    first->m_HitCount = 2;
    Projectile* second = Shoot(3, dead, 30.0f);
    const uint32_t firstHandle = first->GetHandle(), secondHandle = second->GetHandle();
    gUnitManager.FreeUnit(dead); // the second shot's target and the first one's hit die
    ASSERT_EQ(gProjectileManager.GetActiveCount(), 2u);
    const std::string bytes = Save();
    EXPECT_EQ(bytes.size(), kShotEntry + 2 * (8 + 5 + 20 + 68 + 4 + 4 + kShotGroups) + 2 * 8);

    // What flies when the load begins ends.
    gProjectileManager.Reset();
    gProjectileManager.SetType(7, &m_Type); // a reset reads the types from the data again
    Shoot(5, nullptr, 40.0f);
    Shoot(5, nullptr, 41.0f);
    Shoot(5, nullptr, 42.0f);
    ASSERT_EQ(Load(bytes), 1) << K_GetLastRefusal();
    EXPECT_EQ(Save(), bytes);
    ASSERT_EQ(gProjectileManager.GetActiveCount(), 2u);
    const Projectile* a = gProjectileManager.GetActive(0);
    const Projectile* b = gProjectileManager.GetActive(1);
    EXPECT_EQ(a->GetHandle(), firstHandle);
    EXPECT_EQ(b->GetHandle(), secondHandle);
    EXPECT_EQ(a->m_TargetHandle, uint32_t(target->GetHandle()));
    EXPECT_EQ(a->m_HitCount, 1u);
    EXPECT_EQ(b->m_TargetHandle, 0xFFFFu);
    EXPECT_EQ(a->m_Position.x, 10.0f);
    EXPECT_EQ(a->m_Attack.m_BurnTime, 2000);
    EXPECT_EQ(a->m_FirerHandle, 0x4001u);
    EXPECT_EQ(gProjectileManager.GetPlayerCount(3), 1u);
    EXPECT_EQ(gProjectileManager.GetPlayerCount(5), 0u);
    // The next shot takes the lowest free slot.
    EXPECT_EQ(gProjectileManager.GetFreeFront(), 2u);
}

TEST_F(ProjectilesPart, RefusedPartsLeaveThePoolAlone) {
    Shoot(2, nullptr, 10.0f);
    Shoot(2, nullptr, 11.0f);
    const std::string good = Save();
    const size_t second = kShotEntry + 8 + 5 + 20 + 68 + 4 + 4 + kShotGroups;
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* refusal;
    };
    const uint32_t nan = 0x7FC00000u;
    const Case kCases[] = {
        {"part marker", 0, 0x444F4F48, "projectile marker is wrong"},
        {"part version", 5, 101, "ProjectileManager load failed: bad version number"},
        {"count above the bytes", 9, 3, "projectile count above the pool or the bytes left"},
        {"count above the pool", 9, 1001, "projectile count above the pool or the bytes left"},
        {"slot outside the pool", kShotEntry, 1000, "projectile handle outside the pool"},
        {"slot twice", second, 0, "projectile slot named twice"},
        {"category", kShotEntry + 4, 10, "projectile category outside 0..9"},
        {"record version", kShotRecord + 5, 102, "Projectile load failed: bad version number"},
        {"type without a row", kShotRecord + 9, 8, "projectile type without a row"},
        {"categories differ", kShotRecord + 13, 3, "projectile categories of entry and record differ"},
        {"position not finite", kShotBase + 20, nan, "projectile position or orientation not finite"},
        {"hit list above ten", kShotHits, 11, "projectile hit list above ten entries"},
        {"alpha not finite", kShotHits + 8 + 8, nan, "projectile flight value not finite"},
        {"state", kShotHits + 8, 5, "projectile state outside 0..4"},
    };
    for (const Case& c : kCases) {
        std::string bad = good;
        if (std::string(c.name) == "slot twice") std::memcpy(&bad[c.at], &good[kShotEntry], 4);
        else std::memcpy(&bad[c.at], &c.value, 4);
        K_ClearLastRefusal();
        EXPECT_EQ(Load(bad), 0) << c.name;
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << c.name << ": " << K_GetLastRefusal();
        EXPECT_EQ(gProjectileManager.GetActiveCount(), 2u) << c.name;
        EXPECT_EQ(gProjectileManager.GetPlayerCount(2), 2u) << c.name;
    }
    EXPECT_EQ(Load(good.substr(0, good.size() - 1)), 0);
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 2u);
}

} // namespace
