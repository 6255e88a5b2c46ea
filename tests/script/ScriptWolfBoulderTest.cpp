// Three unit and object switches of the scripts: a wolf given to a leader (its owner, leader,
// follower list and order words; refused when it follows already or the leader leads its limit),
// the boulder switch (an off boulder takes no push; the saved object keeps it) and
// the unit's collision switch.
#include "script/ScriptWorld.h"

#include "database/Data_Combat.h"
#include "formats/DatWriter.h"
#include "k_standard/K_Matrix.h"
#include "units/UnitOrder.h"
#include "world/Object.h"

#include <gtest/gtest.h>

#include <vector>

using script_test_world::ScriptWorld;

namespace {

class ScriptSwitches : public ScriptWorld {
protected:
    void ChangeTables(DatWriter& writer) override {
        for (int32_t id : {9, 41}) {
            Data_Objects o{};
            o.m_Id = id;
            o.m_Model = 2;
            m_Objects.push_back(o);
        }
        writer.SetTableRows(kDat_Objects, m_Objects);
    }
    std::vector<Data_Objects> m_Objects;
};

TEST_F(ScriptSwitches, AWolfFollowsItsNewLeaderUpToTheLeadersLimit) {
    Unit* leader = MakeUnit(1, 0, 10.0f, 10.0f);
    Unit* wolves[3] = {MakeUnit(5, 1, 20.0f, 10.0f), MakeUnit(5, 1, 22.0f, 10.0f),
                       MakeUnit(5, 1, 24.0f, 10.0f)};
    Unit* other = MakeUnit(1, 1, 30.0f, 10.0f);
    const uint32_t mode = wolves[0]->GetCurrentOrder() ? uint32_t(wolves[0]->GetCurrentOrder()->m_Mode) : 0;
    m_Interface.UnitGiveWolfToUnit(leader->GetHandle(), wolves[0]->GetHandle());
    EXPECT_EQ(wolves[0]->m_Player, 0);
    EXPECT_EQ(wolves[0]->m_pClaimer, leader);
    ASSERT_EQ(leader->m_Followers.GetCount(), 1u);
    if (UnitOrder* order = wolves[0]->GetCurrentOrder()) {
        EXPECT_EQ(order->m_Params[0], 0xFFFF);
        EXPECT_EQ(order->m_Params[1], 27);
        EXPECT_EQ(uint32_t(order->m_Mode), mode);
    }
    // Already following: no second leader.
    m_Interface.UnitGiveWolfToUnit(other->GetHandle(), wolves[0]->GetHandle());
    EXPECT_EQ(wolves[0]->m_pClaimer, leader);
    EXPECT_EQ(other->m_Followers.GetCount(), 0u);
    // The leader leads two at most.
    m_Interface.UnitGiveWolfToUnit(leader->GetHandle(), wolves[1]->GetHandle());
    m_Interface.UnitGiveWolfToUnit(leader->GetHandle(), wolves[2]->GetHandle());
    EXPECT_EQ(leader->m_Followers.GetCount(), 2u);
    EXPECT_EQ(wolves[2]->m_pClaimer, nullptr);
    EXPECT_EQ(wolves[2]->m_Player, 1);
    // Dead, unknown or the same unit: nothing.
    wolves[2]->Kill();
    m_Interface.UnitGiveWolfToUnit(other->GetHandle(), wolves[2]->GetHandle());
    m_Interface.UnitGiveWolfToUnit(other->GetHandle(), 0x12345);
    m_Interface.UnitGiveWolfToUnit(other->GetHandle(), other->GetHandle());
    EXPECT_EQ(other->m_Followers.GetCount(), 0u);
}

TEST_F(ScriptSwitches, AnOffBoulderTakesNoPush) {
    ASSERT_EQ(gObjectManager.Init(), 1);
    K_Matrix at;
    at.SetIdentity();
    Object* boulder = gObjectManager.CreateObject(41, 0, at, -1);
    ASSERT_NE(boulder, nullptr);
    m_Interface.ObjectEnableBoulder(boulder->GetHandle(), 0);
    EXPECT_EQ(boulder->m_BoulderOff, 1);
    boulder->Push(K_Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(boulder->m_Velocity.x, 0.0f);
    m_Interface.ObjectEnableBoulder(0x10000 | boulder->GetHandle(), 1); // past 16 bits: nothing
    EXPECT_EQ(boulder->m_BoulderOff, 1);
    m_Interface.ObjectEnableBoulder(boulder->GetHandle(), 7);
    EXPECT_EQ(boulder->m_BoulderOff, 0);
    boulder->Push(K_Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(boulder->m_Velocity.x, 1.0f);
}

TEST_F(ScriptSwitches, TheCollisionSwitchFollowsTheScript) {
    Unit* u = MakeUnit(1, 0);
    EXPECT_EQ(u->m_CollisionOff, 0);
    m_Interface.UnitSetCollision(u->GetHandle(), 0);
    EXPECT_EQ(u->m_CollisionOff, 1);
    m_Interface.UnitSetCollision(0x10000 | u->GetHandle(), 1);
    EXPECT_EQ(u->m_CollisionOff, 1);
    m_Interface.UnitSetCollision(u->GetHandle(), 1);
    EXPECT_EQ(u->m_CollisionOff, 0);
}

} // namespace
