// Shots loosed by hand in the headless demo skirmish: the level's scenery and shrines to aim at,
// demo arrows launched by nobody, and turns played one at a time.
#pragma once

#include "SkirmishFixture.h"

#include "database/Data_World.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "net/SyncChecksumRing.h"
#include "world/StaticObject.h"

#include <cstdint>

namespace skirmish_test {

class SkirmishShots : public Skirmish {
protected:
    // A standing tree of the level: the first of type 0 in the manager's order.
    static StaticObject* FindTree() {
        K_List<StaticObject*>::Node* cursor = nullptr;
        for (StaticObject* p = gStaticObjectManager.FirstObject(cursor); p;
             p = gStaticObjectManager.NextObject(cursor))
            if (p->m_Type == 0 && !p->IsDead()) return p;
        return nullptr;
    }
    static MagicObject* FindShrine() {
        for (auto* p = gMagicObjectManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
            if (p->m_Data->GetType() == 1 && p->m_Data->IsTargetable()) return p->m_Data;
        return nullptr;
    }
    // A demo arrow of the player, flying level along x (side 1: from lower x, -1: from higher)
    // from 6.0 short of the point at its height, 20 damage of kind 0, fired by nobody.
    static Projectile* LooseArrowAt(int player, const K_Vector3& at, float side = 1.0f) {
        return LooseArrow(player, K_Vector3(at.x - 6.0f * side, at.y, at.z),
                          K_Vector3(30.0f * side, 0.0f, 0.0f));
    }
    // A demo arrow of the player launched from `from` with `velocity`, 20 damage of kind 0.
    static Projectile* LooseArrow(int player, const K_Vector3& from, const K_Vector3& velocity) {
        Projectile* p = gProjectileManager.CreateProjectile(0, player, 0xFFFF, -1, 0.0f);
        if (!p) return nullptr;
        p->m_Attack.m_Damage = 20.0f;
        p->m_Attack.m_DamageKind = 0;
        p->Launch(from, velocity);
        return p;
    }
    // Turn by turn until the hit points change (at most `turns`): 1 when they did.
    int PlayUntilHurt(const int32_t& hitPoints, uint32_t turns) {
        const int32_t before = hitPoints;
        for (uint32_t i = 0; i < turns && hitPoints == before; ++i) PlayTurns(1);
        return hitPoints != before;
    }
    void PlayTurns(uint32_t turns) {
        const uint32_t end = gSyncChecksumRing.GetLastTurn() + turns;
        for (int pass = 0; pass < 1000 && gSyncChecksumRing.GetLastTurn() < end; ++pass) {
            RunPass(100);
        }
    }
};

} // namespace skirmish_test
