// The dialogue player on the device's null output: actors loaded from their archive in a
// temporary "Sound\Dialogue" folder, the line file and its length, the subtitle's time and
// colour, speech off, reference counts and the volume of the next line.
#include "audio/AudioSeams.h"
#include "audio/DialoguePlayer.h"
#include "audio/SoundRows.h"
#include "formats/TextTableWriter.h"
#include "formats/V2EWriter.h"
#include "formats/WavWriter.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace dialogue_player_test {

// Runs DialoguePlayer against a real archive but a null sound output, so its results can be
// checked without hearing anything. SetUp builds the archive in a temporary folder, starts the
// sound device, points the player's subtitle hook at AddSubtitle and only then starts the player.
// The tests load actor 3, play its lines and compare three views of each: PlayLine's result and
// duration, the subtitles gathered in g_Subtitles, and the device's voices found by file name.
// TearDown undoes the global set-up, because the player, the device and the seams outlive a single
// test.
struct Subtitle {
    std::string text;
    uint32_t milliseconds;
    float red, green, blue, alpha;
};
// Global because the seam takes a plain function pointer, which cannot carry the fixture. It has
// to be cleared before each count, or entries of an earlier line would be counted too.
std::vector<Subtitle> g_Subtitles;

// Stands in for the subtitle display and records each call in order. A text with no narrow form is
// stored as an empty string, since building a std::string from a null pointer is undefined.
void AddSubtitle(const K_String& text, uint32_t milliseconds, float red, float green, float blue,
                 float alpha) {
    g_Subtitles.push_back(
        {text.GetNarrow() ? text.GetNarrow() : "", milliseconds, red, green, blue, alpha});
}

// Answers lookups for one dialogue actor, id 3, and null for the rest, so loading any other id
// finds no row.
struct ActorRows : SoundRows {
    Data_DialogueResources guard{};
    const Data_SoundEvents* FindEvent(int) const override { return nullptr; }
    const Data_Sounds* FindSound(int) const override { return nullptr; }
    const Data_SpeechFX* FindSpeech(int) const override { return nullptr; }
    const Data_SpeechFXEvents* FindSpeechEvent(int) const override { return nullptr; }
    const Data_DialogueResources* FindDialogueActor(int id) const override {
        return id == 3 ? &guard : nullptr;
    }
};

class DialoguePlayerTest : public testing::Test {
protected:
    // Actor 3, "Guard": line 7 speaks for 2.25 s ("Halt!"), line 8 has only its text.
    void SetUp() override {
        // 99225 samples at 44100 per second give 99225 / 44100 = 2.25 s, the 2250 ms on which the
        // expected durations below rest.
        std::vector<int16_t> samples(99225);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 53) % 9000);
        TextTableWriter texts;
        texts.AddEntryUtf8(7, "Halt!");
        texts.AddEntryUtf8(8, "Who goes there?");
        ASSERT_TRUE(texts.WriteFile(m_Dir.Native("Guard.kt")));
        // The table is written as a loose file just to get its bytes, which then go into the
        // archive as a member. The loose copy is removed afterwards, so the texts have to come
        // from the archive.
        const std::string table = m_Dir.ReadFile("Guard.kt");
        V2EWriter archive;
        ASSERT_TRUE(archive.AddMember("Guard_0007.wav", WavWriter::Pcm16File(1, 44100, samples),
                                      V2EStorage::Stored));
        ASSERT_TRUE(archive.AddMember("Guard.kt", std::vector<uint8_t>(table.begin(), table.end()),
                                      V2EStorage::Stored));
        std::filesystem::create_directories(m_Dir.Native("Sound/Dialogue"));
        ASSERT_TRUE(archive.WriteFile(m_Dir.Native("Sound/Dialogue/Guard.v2e")));
        std::remove(m_Dir.Native("Guard.kt").c_str());

        m_Rows.guard.m_Id = 3;
        m_Rows.guard.m_Name = K_String("Guard");
        m_Rows.guard.m_Archive = K_String("Guard.v2e");
        // The three channels differ, so a mix-up between those compared later would show.
        m_Rows.guard.m_SubtitleRed = 1.0f;
        m_Rows.guard.m_SubtitleGreen = 0.5f;
        m_Rows.guard.m_SubtitleBlue = 0.25f;
        ASSERT_EQ(SoundSystem::Init(&m_Output, 40, 5, 4, 0, 0, 0, 0), 0);
        gAudioSeams.m_pAddSubtitle = &AddSubtitle;
        g_Subtitles.clear();
        DialoguePlayer::SetRows(&m_Rows);
        DialoguePlayer::SetFolder(EngineText(m_Dir.Engine()));
        DialoguePlayer::Init();
        DialoguePlayer::EnableSpeech();
        DialoguePlayer::EnableSubtitles();
    }
    // The player stops first, while its rows and the device still exist. The globals must then let
    // go of m_Rows and m_Output, which are destroyed with the fixture right after this.
    void TearDown() override {
        DialoguePlayer::Shutdown();
        DialoguePlayer::SetFolder(K_String());
        DialoguePlayer::SetRows(nullptr);
        gAudioSeams = AudioSeams();
        SoundSystem::Shutdown();
    }
    static K_String EngineText(const std::u16string& text) {
        K_String out;
        out.SetWide(text.c_str());
        return out;
    }
    // The voice playing the named file, null when none does.
    // Looked up under the sound lock: the device's timer thread may be running.
    static SoundVoice* VoiceOf(const char* file) {
        SoundVoice* pFound = nullptr;
        SoundSystem::Lock();
        for (int i = 0; i < SoundSystem::GetVoiceCount() && !pFound; ++i) {
            SoundVoice* pVoice = SoundSystem::GetVoice(i);
            const char* pName = pVoice->m_Name.GetNarrow();
            // A free voice is passed over whatever name it still holds, and the null test must
            // come before strcmp, which needs a real string.
            if (pVoice->m_State != SOUNDVOICE_FREE && pName && std::strcmp(pName, file) == 0)
                pFound = pVoice;
        }
        SoundSystem::Unlock();
        return pFound;
    }

    testing_support::TempDir m_Dir;
    NullSoundOutput m_Output;
    ActorRows m_Rows;
};

// A second load of the same actor raises its count instead of failing, and one unload takes back
// just one of the two.
TEST_F(DialoguePlayerTest, ReferenceCounts) {
    EXPECT_EQ(DialoguePlayer::LoadActor(3), 1);
    EXPECT_EQ(DialoguePlayer::LoadActor(3), 1);
    EXPECT_EQ(DialoguePlayer::GetReferenceCount(3), 2);
    DialoguePlayer::UnloadActor(3);
    EXPECT_EQ(DialoguePlayer::GetReferenceCount(3), 1);
    uint32_t duration = 0;
    EXPECT_EQ(DialoguePlayer::PlayLine(3, 8, 0, duration), 0); // still loaded: its text shows
    EXPECT_EQ(g_Subtitles.size(), 1u);
    DialoguePlayer::UnloadActor(3);
    EXPECT_EQ(DialoguePlayer::GetReferenceCount(3), 0);
    // Id 4 is an ordinary number without a row; -1 and 65 are the ids the next test treats as out
    // of range.
    for (int actor : {-1, 4, 65}) EXPECT_EQ(DialoguePlayer::LoadActor(actor), 0) << actor;
}

TEST_F(DialoguePlayerTest, LinesTheirDurationAndSubtitles) {
    ASSERT_EQ(DialoguePlayer::LoadActor(3), 1);
    struct Case {
        const char* what;
        int actor, line, speech;
        int result;
        uint32_t duration;
        const char* subtitle; // null: none
        int voice;
    } cases[] = {
        {"spoken line", 3, 7, 1, 1, 2750, "Halt!", 1},
        {"text without a file", 3, 8, 1, 0, 500, "Who goes there?", 0},
        {"speech off", 3, 7, 0, 1, 2750, "Halt!", 0},
        {"actor not loaded", 2, 7, 1, 0, 500, nullptr, 0},
        {"actor out of range", -1, 7, 1, 0, 0, nullptr, 0},
        {"actor out of range", 65, 7, 1, 0, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        g_Subtitles.clear();
        if (c.speech)
            DialoguePlayer::EnableSpeech();
        else
            DialoguePlayer::DisableSpeech();
        // No case expects 123, so a PlayLine that left the duration unwritten would fail, even for
        // an id out of range.
        uint32_t duration = 123;
        EXPECT_EQ(DialoguePlayer::PlayLine(c.actor, c.line, 500, duration), c.result) << c.what;
        EXPECT_EQ(duration, c.duration) << c.what;
        // Must be an ASSERT, because the checks below read element 0.
        ASSERT_EQ(g_Subtitles.size(), c.subtitle ? 1u : 0u) << c.what;
        if (c.subtitle) {
            EXPECT_EQ(g_Subtitles[0].text, c.subtitle);
            // The subtitle stays up for the whole duration, the added 500 ms included.
            EXPECT_EQ(g_Subtitles[0].milliseconds, c.duration);
            EXPECT_EQ(g_Subtitles[0].green, 0.5f);
            EXPECT_EQ(g_Subtitles[0].blue, 0.25f);
            EXPECT_EQ(g_Subtitles[0].alpha, 1.0f);
        }
        SoundVoice* pVoice = VoiceOf("Guard_0007.wav");
        EXPECT_EQ(pVoice != nullptr, c.voice != 0) << c.what;
        EXPECT_EQ(DialoguePlayer::IsPlaying(), c.voice) << c.what;
        // The null output never finishes a line, so it is stopped by hand with no fade; otherwise
        // its voice would still be found in the next case.
        if (pVoice) SoundSystem::Stop(pVoice->m_Handle, 0.0f);
        EXPECT_EQ(DialoguePlayer::IsPlaying(), 0) << c.what;
    }
    // Subtitles off: nothing shows, the line still plays.
    g_Subtitles.clear();
    DialoguePlayer::EnableSpeech();
    DialoguePlayer::DisableSubtitles();
    uint32_t duration = 0;
    EXPECT_EQ(DialoguePlayer::PlayLine(3, 7, 0, duration), 1);
    EXPECT_TRUE(g_Subtitles.empty());
}

TEST_F(DialoguePlayerTest, ANewVolumeIsForTheNextLine) {
    ASSERT_EQ(DialoguePlayer::LoadActor(3), 1);
    uint32_t duration = 0;
    ASSERT_EQ(DialoguePlayer::PlayLine(3, 7, 0, duration), 1);
    SoundVoice* pFirst = VoiceOf("Guard_0007.wav");
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->m_Volume, 1.0f);
    DialoguePlayer::SetVolume(0.5f);
    EXPECT_EQ(pFirst->m_Volume, 1.0f);
    EXPECT_EQ(DialoguePlayer::IsPlaying(), 1);
    // VoiceOf returns the first voice with a matching name, so the old one has to be gone before
    // the same line is played again.
    SoundSystem::Stop(pFirst->m_Handle, 0.0f);
    ASSERT_EQ(DialoguePlayer::PlayLine(3, 7, 0, duration), 1);
    SoundVoice* pNext = VoiceOf("Guard_0007.wav");
    ASSERT_NE(pNext, nullptr);
    EXPECT_EQ(pNext->m_Volume, 0.5f);
    // Volumes are kept to 0..1; muted, only the remembered volume changes.
    DialoguePlayer::SetVolume(1.7f);
    EXPECT_EQ(DialoguePlayer::GetVolume(), 1.0f);
    DialoguePlayer::SetMute(1);
    // Two effects meet here: the current volume reads 0 because of the mute, while the remembered
    // one is 0 because -0.3 is raised to the lower limit.
    DialoguePlayer::SetVolume(-0.3f);
    EXPECT_EQ(DialoguePlayer::GetVolume(), 0.0f);
    EXPECT_EQ(DialoguePlayer::GetRememberedVolume(), 0.0f);
    DialoguePlayer::SetMute(0);
    // The second line was never stopped by the test, so this also checks that unloading leaves
    // nothing playing.
    DialoguePlayer::UnloadAll();
    EXPECT_EQ(DialoguePlayer::IsPlaying(), 0);
}

// With the device's own timer thread, unloading the actor while its line plays waits for the
// line. The null output mixes nothing, so the line never ends by itself: the wait ends a second
// past its length and the line is stopped, its voice freed and the actor released.
TEST_F(DialoguePlayerTest, UnloadingWhileALinePlaysEndsWithinTheLineAndASecond) {
    // The device is restarted to get its timer thread, with the player shut down before it and
    // started after it. The rows and folder from SetUp are not given again, so the test relies on
    // them surviving Shutdown.
    DialoguePlayer::Shutdown();
    SoundSystem::Shutdown();
    ASSERT_EQ(SoundSystem::Init(&m_Output, 10, 1, 4, 0, 0, 0, 1), 0);
    DialoguePlayer::Init();
    DialoguePlayer::EnableSpeech();
    DialoguePlayer::EnableSubtitles();
    ASSERT_EQ(DialoguePlayer::LoadActor(3), 1);
    uint32_t duration = 0;
    ASSERT_EQ(DialoguePlayer::PlayLine(3, 7, 0, duration), 1);
    EXPECT_NE(VoiceOf("Guard_0007.wav"), nullptr);
    const auto start = std::chrono::steady_clock::now();
    DialoguePlayer::UnloadActor(3);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    // The lower bound is the line's own length. The expected end is about 2250 + 1000 = 3250 ms,
    // which leaves 1250 ms of slack for a slow machine.
    EXPECT_GE(waited, 2250);
    EXPECT_LT(waited, 4500);
    EXPECT_EQ(DialoguePlayer::GetReferenceCount(3), 0);
    // The voice may be freed a little after UnloadActor returns, so this polls for up to 50 x 10 =
    // 500 ms and stops as soon as it is gone.
    for (int wait = 0; wait < 50 && VoiceOf("Guard_0007.wav"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(VoiceOf("Guard_0007.wav"), nullptr);
}

} // namespace dialogue_player_test
