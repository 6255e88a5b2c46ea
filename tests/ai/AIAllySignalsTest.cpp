// An ally's minimap signals to a computer player: "look here" names the signalled half of the map
// as the target when there is none yet and counts the signal; a point off the minimap does
// nothing; "fight here" sends the launched parties as they stand and the free army in a new
// party to the signalled sector at once, and breaks up the parties still gathering.
#include "WarPartyTestWorld.h"

#include "units/Unit.h"
#include "units/UnitManager.h"

#include <gtest/gtest.h>

#include <set>

namespace warparty_test {

class AIAllySignals : public WarPartyWorld {
protected:
    std::set<Unit*> Members(int index) const {
        std::set<Unit*> out;
        const AIWarParty* p = m_pAI->GetWarParty(index);
        for (int i = 0; i < kWarPartySlots; ++i)
            if (Unit* u = p->GetSlotUnit(i)) out.insert(u);
        return out;
    }
};

TEST_F(AIAllySignals, LookHereSetsATargetOnlyWhenThereIsNone) {
    struct Case {
        float u, v;
        uint32_t target; // afterwards
        uint32_t counted;
    };
    const Case cases[] = {
        {1.5f, 0.5f, kAINoSector, 0}, // off the minimap: nothing
        {0.75f, 0.5f, 1, 1},          // the right half becomes the target
        {0.25f, 0.5f, 1, 2},          // a target already chosen stays; the signal still counts
    };
    ASSERT_EQ(m_pAI->GetTargetSector(), kAINoSector);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        m_pAI->OnAllyLookSignal(c.u, c.v);
        EXPECT_EQ(m_pAI->GetTargetSector(), c.target);
        EXPECT_EQ(m_pAI->GetCounter(kCounterAllySignals), c.counted);
    }
    EXPECT_EQ(m_pAI->FindSignalSector(0.25f, 0.5f), 0u);
    EXPECT_EQ(m_pAI->FindSignalSector(0.75f, 0.5f), 1u);
}

TEST_F(AIAllySignals, FightHereSendsTheLaunchedPartiesAndTheFreeArmyAtOnce) {
    AIWarParty* pOut = Party(0, 2, 10.0f, 10.0f);
    pOut->SetLaunched(1);
    const std::set<Unit*> out = Members(0);
    AIWarParty* pGathering = Party(1, 1, 10.0f, 20.0f);
    const std::set<Unit*> gathering = Members(1);
    ASSERT_FALSE(pGathering->IsLaunched());
    std::set<Unit*> free = gathering;
    for (int i = 0; i < 3; ++i) free.insert(Create(1, 1, 20.0f + float(i), 30.0f));
    Unit* pHorse = Create(79, 1, 25.0f, 30.0f); // never a fighter
    Unit* pOther = Create(1, 3, 25.0f, 32.0f);  // another player's

    m_pAI->OnAllyFightSignal(0.75f, 0.5f);
    EXPECT_EQ(m_pAI->GetCounter(kCounterAllySignals), 1u);
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        const AIWarParty* p = m_pAI->GetWarParty(index);
        EXPECT_TRUE(p->IsActive() && p->IsLaunched());
        EXPECT_EQ(p->GetMission(), 3);
        EXPECT_EQ(p->GetTargetSector(), 1u);
    }
    EXPECT_EQ(Members(0), out) << "the launched party goes as it stood";
    EXPECT_EQ(Members(1), free) << "the free army, the gathering party's member with it";
    EXPECT_FALSE(m_pAI->GetWarParty(2)->IsActive());
    EXPECT_EQ(pHorse->m_WarParty, -1);
    EXPECT_EQ(pOther->m_WarParty, -1);

    // A signal off the minimap leaves the parties alone.
    m_pAI->OnAllyFightSignal(-0.5f, 0.5f);
    EXPECT_EQ(m_pAI->GetCounter(kCounterAllySignals), 1u);
    EXPECT_EQ(Members(1), free);
}

} // namespace warparty_test
