// What the start and the end of the demo skirmish set up and take down around the simulation:
// the level's own lights, the local profile's keys, the network game's opening line, and the
// sounds that a finished game leaves behind. The teams' starting places: game/FourComputersTest.cpp.
#include "SkirmishFixture.h"

#include "NullGameSound.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "frame/SoundWiring.h"
#include "frontend/PlayerProfileList.h"
#include "interface/KeyMap.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "interface/MessageList.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_TextTable.h"
#include "render/MapLights.h"
#include "sound/SoundOutput.h"

#include <string>

namespace skirmish_test {

namespace set_up_steps {

int CountEffectsPlayingAtEnd() {
    int playing = 0;
    for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i) {
        const SoundEffectInstance* p = SoundEffects::GetInstance(i);
        if (p && p->m_State == kEffectPlaying) ++playing;
    }
    return playing;
}

} // namespace set_up_steps

using namespace set_up_steps;

// The demo level holds three lights, one of them the sun's second light, which the terrain's own
// lighting already gives: the other two light the game.
TEST_F(Skirmish, TheLevelsOwnLightsLightTheGame) {
    K_LightMgr::Init(8); // as a drawing device gives it
    StartSkirmish();
    EXPECT_EQ(gMapLights.GetCount(), 2u);
    EndGame();
    EXPECT_EQ(gMapLights.GetCount(), 0u);
    K_LightMgr::Shutdown();
}

// A skirmish plays with the keys of the profile named like the local player; a name without a
// profile plays with the default keys.
TEST_F(Skirmish, TheLocalProfilesKeysReachTheSkirmish) {
    constexpr int32_t kHotKey = 0;
    KeyMap defaults;
    defaults.LoadDefaultFile();
    const int32_t key = defaults.GetKey(kHotKey) == 30 ? 31 : 30;

    PlayerProfileList::Init();
    PlayerProfile profile;
    PlayerProfileList::Entry entry = PlayerProfileList::Create(&profile);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(profile.SetName(K_String(u"Akemi"))); // set-up slot 0's name
    ASSERT_EQ(profile.m_KeyMap.SetBinding(kHotKey, key, 1, 0), 1);
    ASSERT_TRUE(PlayerProfileList::Store(entry, profile));

    struct Case {
        const char16_t* m_Name;
        int32_t m_Key;
    };
    for (const Case& c : {Case{u"Akemi", key}, Case{u"Nobody", defaults.GetKey(kHotKey)}}) {
        ASSERT_NO_FATAL_FAILURE(ApplyDemoSetup(*s_pGame, "Skirmish"));
        gGameSetup.m_Slots[0].m_Name = K_String(c.m_Name);
        ASSERT_EQ(StartGame(), 1);
        EXPECT_EQ(gKeyMap.GetKey(kHotKey), c.m_Key);
        EndGame();
    }
    EXPECT_TRUE(PlayerProfileList::Delete(profile));
}

// A network game opens with the front end's line that it has begun, in the game's messages.
TEST_F(Skirmish, ANetworkGameTellsItsPlayersThatItHasBegun) {
    K_ArchiveNode* pTexts =
        K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface_Text.V2E").c_str(), 1, 0);
    ASSERT_NE(pTexts, nullptr);
    K_SetTextTableLanguage(u'E');
    SetUpMessageLists(nullptr);
    StartSkirmish();
    gGameMessages.Clear();
    ASSERT_EQ(m_Seam.Run(GameStep::NetworkGameMessage), 1);
    ASSERT_EQ(gGameMessages.GetShownLines().size(), 1u);
    const char* pLine = gGameMessages.GetShownLines().front().m_Text.GetText().GetNarrow();
    EXPECT_GT(std::string(pLine ? pLine : "").size(), 0u);
    EndGame();
    ResetMessageLists();
    K_ArchiveRegistry::Release(pTexts);
}

// The sounds of a finished game stop with it, and the music turns to the front end's theme.
TEST_F(Skirmish, TheEndOfAGameStopsItsSoundsAndTurnsTheMusicToTheFrontEnd) {
    K_ArchiveNode* pSpeech = K_ArchiveRegistry::Open(s_pGame->Engine("sound/SPEECHFX.V2E").c_str(), 1, 0);
    ASSERT_NE(pSpeech, nullptr);
    NullGameSound sound;
    ASSERT_EQ(sound.Start(), 1);

    StartSkirmish();
    Play(5, {100});
    SoundManager::PlayClanSound(0, 22, 1); // the win line of the local clan
    ASSERT_EQ(CountEffectsPlayingAtEnd(), 1);
    EndGame();
    SoundEffects::Update(); // the stopped instances let go
    EXPECT_EQ(CountEffectsPlayingAtEnd(), 0);
    EXPECT_TRUE(Music::GetCurrentTheme() == 2 || Music::GetPendingTheme() == 2)
        << Music::GetCurrentTheme() << " " << Music::GetPendingTheme();

    sound.Stop();
    K_ArchiveRegistry::Release(pSpeech);
}

} // namespace skirmish_test
