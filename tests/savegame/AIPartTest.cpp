// The computer players' part: two computer players with a war party on a mission come back
// with the same synchronised state and save to the same bytes; an unused war party takes 13
// bytes; a part the game cannot hold is refused before any computer player changes.
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIWarParty.h"
#include "ai/EconomyManager.h"
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedPartFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using saved_part_file::PartBytes;
using saved_part_file::PartFile;
using saved_part_file::WithWord;

// Offsets in the part below (no level: no sector entries).
constexpr size_t kManagerVersion = 5, kManagerCount = 9, kRoundRobin = 13;
// The first player record is player 0's. Since the sector count is zero, the table count follows
// it directly, 34 + 4 = 38; sector entries would shift every later offset.
constexpr size_t kFirstAIVersion = 30, kSectorCount = 34, kTableCount = 38;
constexpr size_t kHomeOwner = 332, kHomeMission = 336, kHomeMissionTableCount = 400;

// Players 0 and 2 are computer players and player 1 is not. Only player 2 is given settings and a
// war party, so the tests look at its state after a load.
class AIPart : public testing::Test {
protected:
    void SetUp() override {
        // Loading a part can change this global flag, so the value found here is kept and put back
        // in TearDown.
        m_Expansion = gGameSetup.m_bExpansion;
        gGameSetup.m_bExpansion = 0;
        PlayerManager& m = gPlayerManager;
        m.Begin();
        for (int32_t p = 0; p < 3; ++p) {
            m.AddPlayer(p, K_String("P"), 1);
            m.GetPlayer(p)->SetInGame(1);
            m.GetPlayer(p)->SetComputer(p != 1);
        }
        gAIManager.SetLevel(nullptr);
        gAIManager.Start();
        AI* pAI = gAIManager.GetAI(2);
        ASSERT_NE(pAI, nullptr);
        pAI->SetEnemyPlayer(1);
        pAI->ScaleMissionWeight(3, 1.5f);
        pAI->GetEconomy()->SetTrainEnabled(0);
        pAI->SetUnitTypeAllowed(12, 0);
        const int32_t party = pAI->FindFreeWarParty();
        // The party must be number 0: the save test expects the other seven of player 2 to be
        // unused and to end the part.
        ASSERT_EQ(party, 0);
        AIWarParty* pParty = pAI->GetWarParty(party);
        pParty->SetMission(3, 50, -1, -1, 4, 5, 6);
        pParty->AddRecruit(7, 3, 0);
        pParty->EditPath().AddTail(K_Vector3(1.0f, 2.0f, 3.0f));
        pParty->EditPath().AddTail(K_Vector3(4.0f, 5.0f, 6.0f));
        pParty->SetWaypoint(K_Vector3(7.0f, 8.0f, 9.0f));
    }
    void TearDown() override {
        gAIManager.Reset();
        gPlayerManager.Release();
        gGameSetup.m_bExpansion = m_Expansion;
    }
    // The synchronised state of the computer players as bytes, so that two moments can be compared
    // whole.
    static std::vector<uint8_t> Snapshot() {
        std::vector<uint8_t> out(kAISyncSnapshotBytes);
        gAIManager.FillSyncSnapshot(out.data());
        return out;
    }

    PartFile m_Part;
    uint32_t m_Expansion = 0;
};

TEST_F(AIPart, ComputerPlayersComeBackAsSaved) {
    const std::vector<uint8_t> before = Snapshot();
    const std::string bytes = m_Part.Save(kStepAI, 7);
    ASSERT_FALSE(bytes.empty());
    // Markers: the part's, then per player its own, its planner's, its home party's and eight
    // war parties'; the last seven of player 2 are unused: marker, version, owner -1, mission.
    PartBytes unused;
    // Counting from 7, the part takes marker 7, player 0 takes 8 to 18, and player 2 takes 19 to
    // 22 up to its used party. The unused parties therefore carry 23 to 29.
    for (uint8_t n = 7 + 1 + 11 + 4; n < 7 + 1 + 11 + 11; ++n)
        unused.Marker(n).I32(100).I32(-1).I32(-1);
    // Without this check a shorter part would make the subtraction below wrap around.
    ASSERT_GT(bytes.size(), unused.b.size());
    EXPECT_EQ(bytes.substr(bytes.size() - unused.b.size()), unused.b);

    // Emptied first, so that what is found after the load can only come from the saved bytes.
    gAIManager.Reset();
    ASSERT_EQ(m_Part.Load(kStepAI, bytes, 7), 1) << K_GetLastRefusal();
    EXPECT_EQ(m_Part.m_Left, 0);
    // The counter ends one past the last marker: 7 + 1 + 11 + 11 = 30.
    EXPECT_EQ(m_Part.m_EndCounter, 7u + 1 + 11 + 11);
    EXPECT_TRUE(Snapshot() == before);
    const AIWarParty* pParty = gAIManager.GetAI(2)->GetWarParty(0);
    EXPECT_EQ(pParty->GetPath().GetCount(), 2u);
    EXPECT_EQ(pParty->GetSlot(0).m_UnitKind, 7);
    EXPECT_FALSE(gAIManager.GetAI(2)->GetEconomy()->IsTrainEnabled());
    EXPECT_EQ(m_Part.Save(kStepAI, 7), bytes);
}

TEST_F(AIPart, ExpansionRecordsCarryTheUnitTypeTable) {
    gGameSetup.m_bExpansion = 1;
    const std::string bytes = m_Part.Save(kStepAI);
    // Cleared after saving, so the 1 expected below must have been set by the load.
    gGameSetup.m_bExpansion = 0;
    gAIManager.Reset();
    ASSERT_EQ(m_Part.Load(kStepAI, bytes), 1) << K_GetLastRefusal();
    EXPECT_EQ(gGameSetup.m_bExpansion, 1u);
    EXPECT_FALSE(gAIManager.GetAI(2)->IsUnitTypeAllowed(12));
    // Type 12 was forbidden in SetUp; type 13 was left alone and shows that the table is not
    // simply all zero.
    EXPECT_TRUE(gAIManager.GetAI(2)->IsUnitTypeAllowed(13));
}

TEST_F(AIPart, APartTheGameCannotHoldChangesNothing) {
    const std::string bytes = m_Part.Save(kStepAI);
    const std::vector<uint8_t> before = Snapshot();
    // An unchanged pointer, together with an equal snapshot, shows that the computer player was
    // neither replaced nor altered.
    const AI* pBefore = gAIManager.GetAI(2);
    struct Case {
        const char* m_Name;
        std::string m_Bytes;
    };
    // Each case spoils one spot of a valid part. The last one cuts into the final unused party's
    // mission, so the fault lies at the very end, after records that are all valid.
    const Case cases[] = {
        {"manager version", WithWord(bytes, kManagerVersion, 101)},
        {"more computer players than the game's", WithWord(bytes, kManagerCount, 3)},
        {"round-robin index 8", WithWord(bytes, kRoundRobin, 8)},
        {"player record version", WithWord(bytes, kFirstAIVersion, 99)},
        {"sector entries the level lacks", WithWord(bytes, kSectorCount, 1)},
        {"table count above 12", WithWord(bytes, kTableCount, 13)},
        {"home party of another player", WithWord(bytes, kHomeOwner, 2)},
        {"mission 12", WithWord(bytes, kHomeMission, 12)},
        {"mission table count above 10", WithWord(bytes, kHomeMissionTableCount, 11)},
        {"bad marker", WithWord(bytes, 0, 0x444F4F48)},
        {"one byte short", bytes.substr(0, bytes.size() - 1)},
    };
    // Nothing is reset between cases: each refused load must leave the state that the next case
    // starts from.
    for (const Case& c : cases) {
        EXPECT_EQ(m_Part.Load(kStepAI, c.m_Bytes), 0) << c.m_Name;
        EXPECT_EQ(gAIManager.GetAI(2), pBefore) << c.m_Name;
        EXPECT_TRUE(Snapshot() == before) << c.m_Name;
    }
}

} // namespace
