// The end of the demo skirmish as the players see it: when the computer's side falls, the fall
// and the win are told in the front end's and the in-game messages' words (the slot's name, the
// player word and number for a slot without one, the team word and number for a team), and the
// winning side hears its clan's win sound.
#include "SkirmishFixture.h"

#include "NullGameSound.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "frame/SoundWiring.h"
#include "interface/Interface2D.h"
#include "interface/MessageList.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_TextTable.h"
#include "sound/SoundOutput.h"

#include <string>

namespace skirmish_test {

namespace {

std::string Lines(const MessageList& list) {
    std::string all;
    for (const MessageList::Line& line : list.GetShownLines()) {
        const char* pText = line.m_Text.GetText().GetNarrow();
        all += pText ? pText : "";
        all += '\n';
    }
    return all;
}

constexpr uint32_t kSpeechPriority = 25; // the clan speech lines' priority

} // namespace

TEST_F(Skirmish, TheFallAndTheWinAreToldByNameAndTheWinnersHearTheirSound) {
    struct Case {
        const char* m_Name;
        int m_KeepNames;
        uint16_t m_Team; // both sides' team number after the start (0 none)
        const char* m_Fallen;
        const char* m_Winner;
    };
    const Case cases[] = {
        {"named", 1, 0, "Computer", "Akemi"},
        {"unnamed", 0, 0, "Player 2", "Player 1"},
        {"team", 1, 5, "Computer", "Team 5"},
    };
    // The text tables and the clans' speech, as start-up mounts them.
    K_ArchiveNode* pTexts =
        K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface_Text.V2E").c_str(), 1, 0);
    ASSERT_NE(pTexts, nullptr);
    K_ArchiveNode* pSpeech = K_ArchiveRegistry::Open(s_pGame->Engine("sound/SPEECHFX.V2E").c_str(), 1, 0);
    ASSERT_NE(pSpeech, nullptr);
    K_SetTextTableLanguage(u'E');
    NullGameSound sound;
    ASSERT_EQ(sound.Start(), 1);
    SetUpMessageLists(nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        StartSkirmish();
        if (!c.m_KeepNames)
            for (GameSetupSlot& slot : gGameSetup.m_Slots) slot.m_Name.Clear();
        gGameSetup.m_Slots[0].m_Team = gGameSetup.m_Slots[1].m_Team = c.m_Team;
        gInterface2D.m_bConsoleActive = 1; // the alerts and interface sounds are shown
        gInterface2D.m_bEnabled = 1;
        Play(20, {100}); // past the quiet first turns
        ASSERT_FALSE(gTurns.IsGameWon());
        gGameMessages.Clear();
        gEventMessages.Clear();

        gUnitManager.KillPlayerUnits(1);
        std::vector<uint32_t> values;
        for (uint32_t turns = 40; turns <= 400 && !gTurns.IsGameWon(); turns += 20)
            values = Play(turns, {100}, values);
        ASSERT_TRUE(gTurns.IsGameWon());

        const std::string game = Lines(gGameMessages), event = Lines(gEventMessages);
        EXPECT_NE(game.find(c.m_Fallen), std::string::npos) << game;
        EXPECT_NE(event.find(c.m_Winner), std::string::npos) << event;
        EXPECT_EQ(game.find("<Player"), std::string::npos) << game;
        EXPECT_EQ(event.find("<Player"), std::string::npos) << event;

        // The win is the clan's speech line (a file played flat, at the speech priority).
        int heard = 0;
        for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i) {
            const SoundEffectInstance* p = SoundEffects::GetInstance(i);
            if (p && p->m_State == kEffectPlaying && p->m_NoPosition && p->m_Priority == kSpeechPriority)
                ++heard;
        }
        EXPECT_EQ(heard, 1);
        SoundEffects::StopAll(0.0f);
        EndGame();
    }
    sound.Stop();
    ResetMessageLists();
    K_ArchiveRegistry::Release(pSpeech);
    K_ArchiveRegistry::Release(pTexts);
}

// The lines that tell a passed time limit, and the player and team words, come from the front
// end's text table as the started game reads it.
TEST_F(Skirmish, TheEndChecksReadTheFrontEndsTexts) {
    K_ArchiveNode* pTexts =
        K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface_Text.V2E").c_str(), 1, 0);
    ASSERT_NE(pTexts, nullptr);
    K_SetTextTableLanguage(u'E');
    StartSkirmish();
    for (uint32_t id : {195u, 196u, 197u, 51u}) {
        K_String text;
        EXPECT_EQ(m_Seam.GetEndChecks().GetFrontEndText(id, text), 1) << id;
        const char* pText = text.GetNarrow();
        EXPECT_GT(std::string(pText ? pText : "").size(), 0u) << id;
    }
    EndGame();
    K_ArchiveRegistry::Release(pTexts);
}

} // namespace skirmish_test
