// The music player on the device's null output with the clock moved by hand, in a temporary
// folder holding loose track files "Sound/Music/<track>_<theme>.wav": the playlist, theme 2's
// factor in a game and in the front end, deferred and cancelled theme changes, the cross-fade at
// the same relative position, shuffling, mute and enable, and a track that fails to start.
#include "audio/AudioSeams.h"
#include "audio/Music.h"
#include "audio/SoundRows.h"
#include "formats/V2EWriter.h"
#include "formats/WavWriter.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "support/MusicTableRows.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace music_test {

using MusicRows = testing_support::MusicTableRows;

int g_FrontEnd = 0;

class MusicTest : public testing::Test {
protected:
    // Tracks T0..T23; T0 and T1 have files: T0 4 s in theme Calm, 8 s in theme Battle; T1 2 s
    // in Calm. T0 and T2 are in the default playlist, T1 and T5 listed under key 7.
    void SetUp() override {
        std::filesystem::create_directories(m_Dir.Native("Sound/Music"));
        WriteTrack("T0_Calm.wav", 4);
        WriteTrack("T0_Battle.wav", 8);
        WriteTrack("T1_Calm.wav", 2);
        const char* themes[3] = {"Battle", "Alert", "Calm"};
        for (int t = 0; t < Music::kThemeCount; ++t) {
            m_Rows.themes[t].m_Id = t;
            m_Rows.themes[t].m_Name.Format("%s", themes[t]);
        }
        for (int t = 0; t < Music::kTrackCount; ++t) {
            Data_Music& row = m_Rows.tracks[t];
            row.m_Id = t;
            row.m_Name.Format("T%d", t);
            for (int& key : row.m_PlaylistKey) key = -1;
            row.m_DefaultPlaylist = t == 0 || t == 2;
            if (t == 1 || t == 5) row.m_PlaylistKey[2] = 7;
        }
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(m_Dir.Path().c_str()), 0);
        RefreshProgramDirectory();
        m_pPrevious = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(100000);
        ASSERT_EQ(SoundSystem::Init(&m_Output, 40, 5, 0, 4, 0, 0, 0), 0);
        g_FrontEnd = 0;
        gAudioSeams.m_pInFrontEnd = [] { return g_FrontEnd; };
        Music::SetRows(&m_Rows);
        Music::SetAllowed(1);
        ASSERT_EQ(Music::Start(), 0);
    }
    void TearDown() override {
        Music::Enable(1);
        Music::Shutdown(0.0f);
        Music::SetAllowed(0);
        Music::SetRows(nullptr);
        gAudioSeams = AudioSeams();
        SoundSystem::Shutdown();
        platform::SetClockSource(m_pPrevious);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }
    void WriteTrack(const std::string& name, int seconds) {
        std::vector<int16_t> samples(size_t(seconds) * 44100 * 2);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 29) % 12000);
        const std::vector<uint8_t> bytes = WavWriter::Pcm16File(2, 44100, samples);
        m_Dir.WriteFile("Sound/Music/" + name, std::string(bytes.begin(), bytes.end()));
    }
    static float VoiceVolume(uint32_t handle) {
        for (int i = 0; i < SoundSystem::GetVoiceCount(); ++i)
            if (SoundSystem::GetVoice(i)->m_Handle == handle)
                return SoundSystem::GetVoice(i)->m_Volume;
        return -1.0f;
    }
    static int PlayingSlot() {
        for (int i = 0; i < Music::kSlotCount; ++i)
            if (Music::GetSlot(i).m_InUse && !SoundSystem::IsStopping(Music::GetSlot(i).m_Handle))
                return i;
        return -1;
    }

    testing_support::TempDir m_Dir;
    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
    NullSoundOutput m_Output;
    MusicRows m_Rows;
};

TEST_F(MusicTest, Playlists) {
    EXPECT_EQ(Music::GetPlaylistCount(), 24); // every track after the start
    Music::BuildDefaultPlaylist();
    EXPECT_EQ(Music::GetPlaylistCount(), 2);
    EXPECT_EQ(Music::GetPlaylistEntry(0), 0);
    EXPECT_EQ(Music::GetPlaylistEntry(1), 2);
    EXPECT_EQ(Music::AddToPlaylist(2), 0); // already there: nothing changes
    EXPECT_EQ(Music::GetPlaylistCount(), 2);
    for (int track : {-1, 24}) EXPECT_EQ(Music::AddToPlaylist(track), 1);
    EXPECT_EQ(Music::GetPlaylistCount(), 2);
    Music::BuildPlaylistForKey(7);
    EXPECT_EQ(Music::GetPlaylistCount(), 2);
    EXPECT_EQ(Music::GetPlaylistEntry(0), 1);
    EXPECT_EQ(Music::GetPlaylistEntry(1), 5);
    EXPECT_EQ(Music::IsInPlaylist(0), 0);
}

TEST_F(MusicTest, ThemeTwoIsQuieterInAGameOnly) {
    ASSERT_EQ(Music::SetVolume(0.8f, 0.0f), 0);
    struct Case {
        int frontEnd;
        float volume;
    } cases[] = {{0, 0.6f}, {1, 0.8f}};
    for (const Case& c : cases) {
        g_FrontEnd = c.frontEnd;
        uint32_t handle = 0;
        ASSERT_EQ(Music::PlayTrack(0, 2, &handle, 1.0f, 0.0f), 0);
        EXPECT_NEAR(VoiceVolume(handle), c.volume, 1e-6f) << c.frontEnd;
        Music::FadeOutAll(0.0f);
        EXPECT_EQ(Music::IsPlaying(), 0);
    }
    // Out of range and not finite: nothing starts.
    uint32_t handle = 0;
    EXPECT_EQ(Music::PlayTrack(24, 2, &handle, 1.0f, 0.0f), 1);
    EXPECT_EQ(Music::PlayTrack(0, 3, &handle, 1.0f, 0.0f), 1);
    EXPECT_EQ(Music::PlayTrack(0, -1, &handle, 1.0f, 0.0f), 1);
    EXPECT_EQ(Music::PlayTrack(0, 2, &handle, 1.0f, std::nanf("")), 1);
    EXPECT_EQ(Music::IsPlaying(), 0);
}

TEST_F(MusicTest, ThemeChangesWaitTheirTurnAndCanBeCancelled) {
    Music::BuildDefaultPlaylist();
    Music::Update(); // T0 in Calm
    ASSERT_EQ(Music::GetSlot(PlayingSlot()).m_Track, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Music::ChangeTheme(0, 0), 0);
    EXPECT_EQ(Music::GetPendingTheme(), 0);
    EXPECT_EQ(Music::ChangeTheme(2, 0), 0); // back to the current theme: cancelled
    EXPECT_EQ(Music::GetPendingTheme(), -1);
    Music::ChangeTheme(0, 0);
    m_Clock.Advance(5000);
    Music::Update();
    EXPECT_EQ(Music::GetCurrentTheme(), 2);
    m_Clock.Advance(5000);
    Music::Update();
    EXPECT_EQ(Music::GetCurrentTheme(), 0);
    EXPECT_EQ(Music::GetPendingTheme(), -1);
    EXPECT_EQ(Music::GetSlot(PlayingSlot()).m_Theme, 0);
    EXPECT_EQ(Music::ChangeTheme(-1, 1), 1);
    EXPECT_EQ(Music::ChangeTheme(3, 0), 1);
}

// 1 s into the 4 s track is a quarter: the 8 s track of the new theme starts 2 s in.
TEST_F(MusicTest, AThemeChangeKeepsTheRelativePosition) {
    uint32_t old = 0;
    ASSERT_EQ(Music::PlayTrack(0, 2, &old, 1.0f, 1.0f), 0);
    ASSERT_EQ(Music::ChangeTheme(0, 1), 0);
    EXPECT_EQ(SoundSystem::IsStopping(old), 1);
    const int slot = PlayingSlot();
    ASSERT_GE(slot, 0);
    float position = 0.0f;
    ASSERT_EQ(SoundSystem::GetPosition(Music::GetSlot(slot).m_Handle, position), 0);
    EXPECT_NEAR(position, 2.0f, 0.01f);
    // A theme without a file leaves the old track playing under the new theme.
    ASSERT_EQ(Music::ChangeTheme(1, 1), 0);
    EXPECT_EQ(Music::GetCurrentTheme(), 1);
    EXPECT_EQ(Music::GetSlot(PlayingSlot()).m_Theme, 0);
}

TEST_F(MusicTest, ShuffleDrawsEveryTrackOnceAndPlaysEntryOneFirst) {
    gRand.Seed(99);
    Music::SetShuffle(1);
    std::vector<int> order;
    for (int i = 0; i < Music::GetPlaylistCount(); ++i) order.push_back(Music::GetPlaylistEntry(i));
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), 24u);
    for (int t = 0; t < 24; ++t) EXPECT_EQ(sorted[t], t);
    Music::ClearPlaylist();
    Music::AddToPlaylist(0);
    Music::AddToPlaylist(1);
    Music::SetShuffle(1);
    const int second = Music::GetPlaylistEntry(1);
    Music::Update();
    EXPECT_EQ(Music::GetSlot(PlayingSlot()).m_Track, second);
}

TEST_F(MusicTest, MutedOrDisabledStartsNothing) {
    Music::BuildDefaultPlaylist();
    Music::SetMute(1);
    Music::Update();
    EXPECT_EQ(Music::IsPlaying(), 0);
    Music::SetMute(0);
    EXPECT_EQ(Music::GetVolume(), 1.0f);
    Music::Update();
    EXPECT_EQ(Music::IsPlaying(), 1);
    Music::Enable(0);
    EXPECT_EQ(SoundSystem::IsStopping(Music::GetSlot(0).m_Handle), 1);
    Music::FadeOutAll(0.0f);
    Music::Update();
    EXPECT_EQ(Music::IsPlaying(), 0);
}

// T2 has no file: its slot is freed at once and the next update goes on to the next entry.
TEST_F(MusicTest, ATrackThatFailsLeavesNoSlotInUse) {
    Music::ClearPlaylist();
    Music::AddToPlaylist(2);
    Music::AddToPlaylist(1);
    Music::Update();
    EXPECT_EQ(Music::IsPlaying(), 0);
    Music::Update();
    ASSERT_EQ(Music::IsPlaying(), 1);
    EXPECT_EQ(Music::GetSlot(PlayingSlot()).m_Track, 1);
}

// The device's own timer thread ends faded tracks and frees their slots while this thread starts
// tracks, changes themes and steps through the playlist: when all is faded out, no slot is left
// in use.
TEST_F(MusicTest, TheTimerThreadLeavesNoSlotInUse) {
    Music::Shutdown(0.0f);
    SoundSystem::Shutdown();
    platform::SetClockSource(m_pPrevious); // the real clocks, for the timer thread
    ASSERT_EQ(SoundSystem::Init(&m_Output, 10, 1, 0, 4, 0, 0, 1), 0);
    ASSERT_EQ(Music::Start(), 0);
    Music::ClearPlaylist();
    Music::AddToPlaylist(0);
    Music::AddToPlaylist(1);
    for (int round = 0; round < 400; ++round) {
        Music::Update();
        if (round % 20 == 5) Music::ChangeTheme(round % 40 == 5 ? 0 : 2, 1);
        if (round % 50 == 10) {
            int track = -1, theme = -1;
            Music::PlayNextTrack(track, theme);
        }
        if (round % 70 == 30) Music::FadeOutAll(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    Music::FadeOutAll(0.05f);
    int inUse = 1;
    for (int wait = 0; wait < 200 && inUse; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        inUse = 0;
        for (int i = 0; i < Music::kSlotCount; ++i) inUse += Music::GetSlot(i).m_InUse;
    }
    EXPECT_EQ(inUse, 0);
    Music::Shutdown(0.0f);
    SoundSystem::Shutdown();
    platform::SetClockSource(&m_Clock);
    ASSERT_EQ(SoundSystem::Init(&m_Output, 40, 5, 0, 4, 0, 0, 0), 0);
    ASSERT_EQ(Music::Start(), 0);
}

// A track in both music archives is taken from the second one; with the second missing, the
// first's own.
TEST_F(MusicTest, TheSecondMusicArchiveGoesBeforeTheFirst) {
    auto archive = [&](const char* name, int seconds) {
        std::vector<int16_t> samples(size_t(seconds) * 44100 * 2);
        V2EWriter writer;
        ASSERT_TRUE(writer.AddMember("T1_Calm.wav", WavWriter::Pcm16File(2, 44100, samples), V2EStorage::Stored));
        ASSERT_TRUE(writer.WriteFile(m_Dir.Native(std::string("Sound/") + name)));
    };
    auto length = [] {
        float seconds = -1.0f;
        K_ArchiveNode* pMusic = K_ArchiveRegistry::Open(u"Sound\\Music.V2E", 1, 0);
        SoundSystem::GetFileLength(K_String("T1_Calm.wav"), pMusic, seconds);
        K_ArchiveRegistry::Release(pMusic);
        return seconds;
    };
    Music::Shutdown(0.0f);
    archive("Music.V2E", 4);
    ASSERT_EQ(Music::Start(), 0);
    EXPECT_FLOAT_EQ(length(), 4.0f);
    Music::Shutdown(0.0f);
    archive("Music2.V2E", 6);
    ASSERT_EQ(Music::Start(), 0);
    EXPECT_FLOAT_EQ(length(), 6.0f);
    Music::Shutdown(0.0f);
    EXPECT_FLOAT_EQ(length(), 4.0f) << "the second archive stays attached after the music stops";
    ASSERT_EQ(Music::Start(), 0);
}

} // namespace music_test
