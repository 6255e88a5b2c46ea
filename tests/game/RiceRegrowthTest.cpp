// Rice that grows back on the demo level: a field harvested down to 4 % gets over the 5 % line
// again on its own (the demo climate keeps every field's water level above nothing), at the rate
// the set-up's rice regrowth option chooses, so peasants can harvest and water it again.
#include "buildings/GameSetup.h"
#include "database/Data_World.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_List.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

#include "SkirmishFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace skirmish_test {

// Every rice field of the level, each set down to 4 % of its rice; the fields' count.
int32_t HarvestEveryFieldLow() {
    int32_t fields = 0;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* o = gObjectManager.FirstObject(cursor); o; o = gObjectManager.NextObject(cursor)) {
        if (!o->IsRiceField()) continue;
        const int32_t full = o->m_pTypeRecord ? o->m_pTypeRecord->m_MaxAmount : 0;
        o->SetAmount(IntToFixed(full * 4 / 100));
        ++fields;
    }
    return fields;
}

// The rice fields holding more than 5 % of their rice again.
int32_t FieldsOverTheLine() {
    int32_t over = 0;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* o = gObjectManager.FirstObject(cursor); o; o = gObjectManager.NextObject(cursor))
        if (o->IsRiceField() && o->HasRiceAnyClaim()) ++over;
    return over;
}

TEST_F(Skirmish, AFieldHarvestedLowGrowsBackAtTheSetUpsRegrowthRate) {
    // Growth steps come every 2 s (20 turns). Unwatered, a demo field gathers a rice's worth of
    // growth every 400 turns; the option adds nothing of it (0), half of it (1, kept back every
    // other time), all of it (2) or twice it (3). From 4 % a field of 100 needs two rice to
    // get over the 5 % line. The armies meet and end the game after some 1,100 turns.
    struct Case {
        uint16_t m_Option;
        int32_t m_Gained;  // rice every field gained in 1,000 turns
        uint32_t m_Within; // the turn every field was over the line again; 0 not within 1,000
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 800}, {3, 4, 400}};
    constexpr uint32_t kTurns = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE("rice regrowth " + std::to_string(c.m_Option));
        StartSkirmish(0);
        gGameSetup.m_RiceRegrowth = c.m_Option;
        RemoveStartingPeasants(); // nobody harvests or waters
        const int32_t fields = HarvestEveryFieldLow();
        ASSERT_GT(fields, 0);
        ASSERT_EQ(FieldsOverTheLine(), 0);
        std::vector<uint32_t> sync;
        uint32_t allBack = 0;
        for (uint32_t t = 20; t <= kTurns; t += 20) {
            sync = Play(t, {100}, sync);
            if (!allBack && FieldsOverTheLine() == fields) allBack = t;
        }
        ASSERT_EQ(sync.size(), size_t(kTurns)) << "the game ended early";
        std::vector<std::string> otherGain;
        K_List<Object*>::Node* cursor = nullptr;
        for (Object* o = gObjectManager.FirstObject(cursor); o; o = gObjectManager.NextObject(cursor)) {
            if (!o->IsRiceField()) continue;
            const int32_t gained = (o->GetAmount() >> 16) - o->m_pTypeRecord->m_MaxAmount * 4 / 100;
            if (gained != c.m_Gained) otherGain.push_back(std::to_string(gained));
        }
        std::printf("rice regrowth %d: every field over 5 %% at turn %u\n", int(c.m_Option), allBack);
        EXPECT_TRUE(otherGain.empty()) << otherGain.size() << " fields gained otherwise, the first "
                                       << otherGain.front();
        EXPECT_EQ(allBack, c.m_Within);
        EndGame();
    }
}

} // namespace skirmish_test
