// Taming in the demo game: a tamer that comes up to the level's tameable animals takes them as
// its followers within the reactions' next passes; they change to its side, name it as their
// leader, and it leads no more than its limit.
#include "SkirmishFixture.h"

#include "units/UnitSeams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace skirmish_test {

TEST_F(Skirmish, ATamerBesideTheDemoAnimalsTakesThemAsFollowers) {
    StartSkirmish();
    std::vector<uint32_t> values = Play(20, {20});
    ASSERT_EQ(values.size(), 20u);
    std::vector<Unit*> animals;
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
        if (n->m_Data->m_Type == 82) animals.push_back(n->m_Data);
    ASSERT_FALSE(animals.empty()) << "the level has no tameable animal";
    const K_Vector3 at = animals[0]->m_Position;
    Unit* pTamer = gUnitManager.CreateUnit(54, 0, K_Vector3(at.x + 2.0f, at.y, 0.0f), K_Quaternion(), -1);
    ASSERT_NE(pTamer, nullptr);
    // The reactions run every few seconds: half a game minute is plenty.
    for (uint32_t turns = 40; turns <= 300 && pTamer->m_Followers.GetCount() == 0; turns += 20)
        values = Play(turns, {20}, values);
    EXPECT_GT(pTamer->m_Followers.GetCount(), 0u) << "the tamer took no follower";
    EXPECT_LE(int32_t(pTamer->m_Followers.GetCount()), gCombatSeams.m_pCombat->GetTameLimit(54));
    for (auto* n = pTamer->m_Followers.GetHeadNode(); n; n = n->m_pNext) {
        EXPECT_EQ(n->m_Data->m_Type, 82);
        EXPECT_EQ(n->m_Data->m_Player, 0);
        EXPECT_EQ(n->m_Data->GetClaimer(), pTamer);
    }
    EndGame();
}

} // namespace skirmish_test
