// The demo's sounds: the game's sound started on the demo folder (null output, the device ticked
// by hand) finds and decodes every sound, speech, music track and dialogue line its data names,
// and the hooks the game installs play the fights' sounds where they happen.
#include "audio/AudioSeams.h"
#include "audio/DialoguePlayer.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "buildings/Building.h"
#include "buildings/BuildingSeams.h"
#include "buildings/DockingManager.h"
#include "database/DatLoader.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "interface/Interface2D.h"
#include "interface/MessageList.h"
#include "frame/SoundWiring.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "script/ToolScript.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"
#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace demo_sound_test {

using testing_support::TempDir;

class DemoSound : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pGame = new TempDir();
        std::string out;
        s_Built = testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR,
                                                s_pGame->Path(), &out);
        if (!s_Built) std::fprintf(stderr, "the demo game folder was not built:\n%s\n", out.c_str());
    }
    static void TearDownTestSuite() {
        delete s_pGame;
        s_pGame = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_Built);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(s_pGame->Path().c_str()), 0);
        ConstructGlobalObjects();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        m_pRows = new DatSoundRows(gDatLoader);
        SoundManager::SetRows(m_pRows);
        SoundManager::SetEnabled(1);
        SoundManager::SetEffectChannels(16);
        DialoguePlayer::SetFolder(K_String(s_pGame->Engine().c_str())); // the player adds "Sound\Dialogue"
        ASSERT_EQ(SoundManager::Start(&m_Output, 0), 0);
    }
    void TearDown() override {
        SoundManager::Shutdown();
        SoundManager::SetRows(nullptr);
        DialoguePlayer::SetFolder(K_String());
        delete m_pRows;
        gDatLoader.Clear();
        DestroyGlobalObjects();
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
    }

    static TempDir* s_pGame;
    static bool s_Built;
    NullSoundOutput m_Output;
    DatSoundRows* m_pRows = nullptr;
    std::string m_OldDirectory;
};
TempDir* DemoSound::s_pGame = nullptr;
bool DemoSound::s_Built = false;

TEST_F(DemoSound, EverySoundSpeechTrackAndLineTheDataNamesPlays) {
    // Sounds and speech: the row's file opens and its first blocks decode (a voice whose refill
    // fails stops and frees its instance).
    int sounds = 0;
    for (int id = 0; id < SoundEventTable::kSoundCount; ++id) {
        const Data_Sounds* pRow = gDatLoader.FindSoundsRecord(id);
        if (!pRow || pRow->m_FileName.IsEmpty()) continue;
        uint32_t handle = 0;
        EXPECT_EQ(SoundEffects::Play2DEvent(id, &handle, SOUNDGROUP_MONO, 50, 0, 1.0f, 0.0f, 0.0f),
                  0)
            << pRow->m_FileName.GetNarrow();
        SoundSystem::Tick();
        SoundEffects::Update();
        EXPECT_TRUE(SoundEffects::IsSoundActive(handle)) << pRow->m_FileName.GetNarrow();
        SoundEffects::StopAll(0.0f);
        SoundEffects::Update();
        ++sounds;
    }
    EXPECT_EQ(sounds, 12);
    int speech = 0;
    for (int id = 0; id < 4; ++id) {
        uint32_t handle = 0;
        EXPECT_EQ(SoundEffects::PlaySpeech2D(id, &handle, 40, 1.0f, 0.0f), 0) << id;
        SoundSystem::Tick();
        SoundEffects::Update();
        EXPECT_TRUE(SoundEffects::IsSoundActive(handle)) << id;
        SoundEffects::StopAll(0.0f);
        SoundEffects::Update();
        ++speech;
    }
    EXPECT_EQ(speech, 4);

    // Two tracks in each of the three themes, all in the default playlist.
    for (int track = 0; track < 2; ++track) {
        EXPECT_TRUE(Music::IsInPlaylist(track));
        for (int theme = 0; theme < Music::kThemeCount; ++theme) {
            uint32_t handle = 0;
            EXPECT_EQ(Music::PlayTrack(track, theme, &handle, 1.0f, 0.0f), 0) << track << theme;
            float seconds = 0.0f;
            EXPECT_EQ(SoundSystem::GetLength(handle, seconds), 0);
            EXPECT_NEAR(seconds, 20.0f, 0.05f) << track << theme;
            SoundSystem::Stop(handle, 0.0f);
            SoundSystem::Tick();
        }
    }

    // The guard's lines (his text table in the demo's language): "Halt! Who goes there?" is
    // 1.05 s long.
    const char16_t language = K_GetTextTableLanguage();
    K_SetTextTableLanguage(u'E');
    const int loaded = DialoguePlayer::LoadActor(0);
    K_SetTextTableLanguage(language);
    ASSERT_EQ(loaded, 1);
    uint32_t duration = 0;
    EXPECT_EQ(DialoguePlayer::PlayLine(0, 1, 500, duration), 1);
    EXPECT_NEAR(double(duration), 1550.0, 2.0);
    DialoguePlayer::UnloadAll();
}

TEST_F(DemoSound, TheDemoEventsHaveALimitAndTheFightsEventsChooseSounds) {
    int silent = 0;
    for (int event = 0; event < SoundEventTable::kEventCount; ++event) {
        const Data_SoundEvents* pRow = gDatLoader.FindSoundEventsRecord(event);
        ASSERT_NE(pRow, nullptr) << event;
        EXPECT_GE(pRow->m_Open5, 1) << event;
        if (SoundEventTable::PickSound(event, 0) < 0) ++silent;
    }
    EXPECT_LT(silent, SoundEventTable::kEventCount);
    // Blows (normal and strong), the arrow's launch, hit and miss, rain's thunder, points, the
    // four start-up logos.
    for (int event : {100, 101, 102, 103, 104, 105, 0, 1, 362, 363, 364, 365})
        EXPECT_GE(SoundEventTable::PickSound(event, 50), 0) << event;
    EXPECT_EQ(SoundEventTable::PickSound(100, 0), 0);  // the blade
    EXPECT_EQ(SoundEventTable::PickSound(100, 99), 1); // the heavy blow
    EXPECT_TRUE(SoundEventTable::IsEventLooped(74));   // a building's fire
    // The workshops' working sound and the stream placed in the level loop; every building type
    // has a working sound that loops, or none.
    EXPECT_TRUE(SoundEventTable::IsEventLooped(77));
    EXPECT_TRUE(SoundEventTable::IsEventLooped(78));
    int working = 0;
    for (int type = 0; type < 111; ++type) {
        const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type);
        if (!pRow || pRow->m_AmbientSound == -1) continue;
        EXPECT_TRUE(SoundEventTable::IsEventLooped(pRow->m_AmbientSound)) << type;
        ++working;
    }
    EXPECT_EQ(working, 8);
}

// A building's looping sounds play at the building, a working sound that was cut off starts
// again on the building's next update, and the building going silences them; a unit launched
// from a docking building sounds where it lands.
TEST_F(DemoSound, BuildingLoopsPlayAtTheBuildingAndComeBackWhenCutOff) {
    InstallSoundWiring();
    Building building;
    building.m_Position = K_Vector3(12.0f, 9.0f, 0.0f);
    auto playing = [](int event) {
        int n = 0;
        for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i) {
            const SoundEffectInstance* p = SoundEffects::GetInstance(i);
            if (p->m_State == kEffectFree || p->m_Event != event) continue;
            EXPECT_EQ(p->m_Position[0], 12.0f);
            EXPECT_EQ(p->m_Position[1], 9.0f);
            ++n;
        }
        return n;
    };
    BuildingPresentation& shown = *gBuildingSeams.m_pPresentation;
    building.m_AmbientSoundEvent = 77;
    shown.PlayAmbientSound(&building, 77, 0.0f);
    EXPECT_EQ(playing(77), 1);
    SoundEffects::StopAll(0.0f);
    SoundSystem::Tick();
    SoundEffects::Update();
    EXPECT_EQ(playing(77), 0);
    shown.UpdateSounds(&building);
    EXPECT_EQ(playing(77), 1);
    shown.UpdateSounds(&building); // still sounding: nothing more
    EXPECT_EQ(playing(77), 1);
    building.m_FireSoundEvent = 74;
    shown.PlayFireSound(&building, 74, 0.0f);
    EXPECT_EQ(playing(74), 1);
    shown.StopSounds(&building);
    SoundSystem::Tick();
    SoundEffects::Update();
    EXPECT_EQ(playing(77) + playing(74), 0);

    const int32_t launch = gDockingPresentation->PlayLaunchSound(K_Vector3(12.0f, 9.0f, 0.0f));
    EXPECT_EQ(launch != 0, SoundEventTable::PickSound(224, 0) >= 0);
    RemoveSoundWiring();
}

// An animation's sound commands play their event at the owner: 40 with event 100 (a blow) is
// heard at the owner's point; a looping event (74, fire) and an owner-less command are not.
TEST_F(DemoSound, AnimationSoundCommandsPlayAtTheirOwner) {
    ASSERT_EQ(ToolScript::Open(K_String("Kaidomar.Dat")), 1);
    RegisterSoundCommands();
    WorldObject owner;
    owner.m_Position = K_Vector3(3.0f, 4.0f, 0.0f);
    auto command = [](uint32_t id, int32_t argument) {
        std::vector<uint8_t> record(8);
        for (int i = 0; i < 4; ++i) {
            record[size_t(i)] = uint8_t(id >> (8 * i));
            record[size_t(4 + i)] = uint8_t(uint32_t(argument) >> (8 * i));
        }
        return record;
    };
    const std::vector<uint8_t> blow = command(40, 100), fire = command(39, 74);
    EXPECT_EQ(ToolScript::Execute(blow.data(), uint32_t(blow.size()), nullptr), 0);
    EXPECT_EQ(ToolScript::Execute(fire.data(), uint32_t(fire.size()), &owner), 0);
    EXPECT_EQ(ToolScript::Execute(blow.data(), uint32_t(blow.size()), &owner), 1);
    int heard = 0;
    for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i) {
        const SoundEffectInstance* pInstance = SoundEffects::GetInstance(i);
        if (pInstance->m_State == kEffectFree) continue;
        ++heard;
        EXPECT_EQ(pInstance->m_Position[0], 3.0f);
        EXPECT_EQ(pInstance->m_Position[1], 4.0f);
    }
    EXPECT_EQ(heard, 1);
    ToolScript::Release();
}

// What the frame answers the sound: a dialogue line's subtitle shows on both cinematic text lists
// in the actor's colour; the level's placed sounds start when the game option lets them (one
// with no event stays silent); alerts sound only while the running game's console takes input
// and the interface is enabled.
TEST_F(DemoSound, TheFrameAnswersSubtitlesPlacedSoundsAndAlerts) {
    InstallSoundWiring();
    for (MessageList* pList : {&gCinematicText, &gCinematicTextBox}) {
        pList->Init(nullptr, 0.0f);
        pList->SetLayout(0.1f, 0.1f, 0.8f, 0.5f, 0.05f);
    }
    gAudioSeams.m_pAddSubtitle(K_String("Halt!"), 2750, 0.25f, 0.5f, 1.0f, 1.0f);
    for (MessageList* pList : {&gCinematicText, &gCinematicTextBox}) {
        ASSERT_EQ(pList->GetLineCount(), 1u);
        const MessageList::Line& line = pList->GetShownLines().front();
        EXPECT_EQ(line.m_FadeOutStart - line.m_FadeInEnd, 2750u);
        EXPECT_EQ(line.m_Colour.b, 1.0f);
        pList->Reset();
    }

    LevelArray<PlacementRecord>& sounds = GetGameLevelMap().m_MapSounds;
    PlacementRecord* pRecords = sounds.Allocate(2);
    pRecords[0].m_Type = 100; // a blow, heard fully within 5, not beyond 30
    pRecords[0].m_Position = K_Vector3(7.0f, 8.0f, 0.0f);
    pRecords[0].m_Values[0] = std::bit_cast<uint32_t>(-1.0f);
    pRecords[0].m_Values[1] = std::bit_cast<uint32_t>(5.0f);
    pRecords[0].m_Values[2] = std::bit_cast<uint32_t>(30.0f);
    pRecords[1].m_Type = -1;
    gGameOptions.SetMapSoundsEnabled(0);
    EXPECT_EQ(SoundEventTable::PlayMapSounds(), 0);
    gGameOptions.SetMapSoundsEnabled(1);
    EXPECT_EQ(SoundEventTable::PlayMapSounds(), 1);
    int placed = 0;
    for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i) {
        const SoundEffectInstance* pInstance = SoundEffects::GetInstance(i);
        if (pInstance->m_State == kEffectFree) continue;
        ++placed;
        EXPECT_EQ(pInstance->m_Position[0], 7.0f);
        EXPECT_EQ(pInstance->m_Position[1], 8.0f);
    }
    EXPECT_EQ(placed, 1);
    sounds.Release();

    struct Case {
        int state, consoleActive, enabled, shown;
    };
    const Case cases[] = {
        {kAppStateGameRunning, 1, 1, 1},
        {kAppStateGameRunning, 0, 1, 0}, // a console sub-screen or menu owns the screen
        {kAppStateGameRunning, 1, 0, 0}, // the level script disabled the interface
        {kAppStateFrontEnd, 1, 1, 0},
    };
    for (const Case& c : cases) {
        gGameApp.SetState(c.state);
        gInterface2D.m_bConsoleActive = c.consoleActive;
        gInterface2D.m_bEnabled = c.enabled;
        EXPECT_EQ(gAudioSeams.m_pAlertsShown(), c.shown) << c.state << " " << c.consoleActive << c.enabled;
    }
    gGameApp = GameApp();
    gInterface2D.m_bConsoleActive = 0;
    gInterface2D.m_bEnabled = 1;
    RemoveSoundWiring();
}

} // namespace demo_sound_test
