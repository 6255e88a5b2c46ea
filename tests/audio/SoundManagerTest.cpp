// The sound manager on the device's null output with the clock moved by hand: the INI limits,
// start-up with no effect channels and with a device that cannot open, the stored master volume,
// clan sounds with their alert spacing and their player, and the theme that follows the
// fighting.
#include "audio/AudioSeams.h"
#include "audio/DialoguePlayer.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "audio/SpeechEventTable.h"
#include "formats/WavWriter.h"
#include "k_standard/K_Registry.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "sound/SampleCache.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

namespace sound_manager_test {

// Runs the sound manager against rows held in maps, a clock that stands still until moved, and
// seams that answer from three globals. The fixture installs all of these before a test calls
// Start, because starting reads settings made earlier, such as the channel count. Tests then
// change a global or a row, drive the manager, and read the result back from the music, dialogue,
// effect and event-table classes. That state is static and outlives a test, so whatever a test
// changes is put back by TearDown or by the test itself.
struct ManagerRows : SoundRows {
    std::map<int, Data_SoundEvents> events;
    std::map<int, Data_Sounds> sounds;
    std::map<int, Data_ClanSFX> clans;
    std::map<int, Data_SpeechFX> speech;
    std::map<int, Data_SpeechFXEvents> speechEvents;
    // Returns a pointer into the map, or null for an unknown id. Map nodes keep their address as
    // other rows are added, so a row pointer stays good until its own row is erased.
    const Data_SoundEvents* FindEvent(int id) const override {
        auto it = events.find(id);
        return it == events.end() ? nullptr : &it->second;
    }
    const Data_Sounds* FindSound(int id) const override {
        auto it = sounds.find(id);
        return it == sounds.end() ? nullptr : &it->second;
    }
    const Data_SpeechFX* FindSpeech(int id) const override {
        auto it = speech.find(id);
        return it == speech.end() ? nullptr : &it->second;
    }
    const Data_SpeechFXEvents* FindSpeechEvent(int id) const override {
        auto it = speechEvents.find(id);
        return it == speechEvents.end() ? nullptr : &it->second;
    }
    const Data_ClanSFX* FindClanSounds(int id) const override {
        auto it = clans.find(id);
        return it == clans.end() ? nullptr : &it->second;
    }
};

// An Open result of 0 means failure, which Start must turn into a nonzero result.
class FailingOutput : public SoundOutput {
public:
    int Open(SoundMixFunction, void*) override { return 0; }
    void Close() override {}
};

// The seam functions below capture nothing and so cannot reach fixture members; what they answer
// has to live in globals, which SetUp resets for each test.
uint32_t g_GameTime = 0;
int g_Engaged = 0;
int g_HasLocal = 1;

class SoundManagerTest : public testing::Test {
protected:
    // Sound 0 (2 s) plays for events 0 to 9. Clan 0's row names event 1 in every field, clan
    // 2's row event 2. The local player is 3, of clan 2.
    void SetUp() override {
        // The source replaced here is kept for TearDown, and for the timer thread test, which
        // needs it back while it runs.
        m_pPrevious = platform::SetClockSource(&m_Clock);
        m_PreviousFolder = platform::SetSettingsFolder(m_Dir.Native("config"));
        // 88200 mono samples at 44100 Hz make the 2 s.
        std::vector<int16_t> samples(88200, 1000);
        const std::vector<uint8_t> wav = WavWriter::Pcm16File(1, 44100, samples);
        m_Dir.WriteFile("tone.wav", std::string(wav.begin(), wav.end()));
        Data_Sounds sound{};
        sound.m_FileName.SetWide(m_Dir.Engine("tone.wav").c_str());
        sound.m_PriorityRank = 50;
        sound.m_Volume = 1.0f;
        m_Rows.sounds[0] = sound;
        for (int e = 0; e < 10; ++e) {
            Data_SoundEvents event{};
            event.m_Id = e;
            event.m_Open5 = 10;
            // A zeroed choice would name sound 0, which exists here, so unused choices are marked
            // with -1 first.
            for (auto& choice : event.m_Choices) choice = {-1, 0};
            event.m_Choices[0] = {0, 1};
            m_Rows.events[e] = event;
        }
        for (int clan : {0, 2}) {
            Data_ClanSFX row{};
            row.m_Id = clan;
            for (int32_t& id : row.m_Sound) id = clan == 0 ? 1 : 2;
            m_Rows.clans[clan] = row;
        }
        g_GameTime = 0;
        g_Engaged = 0;
        g_HasLocal = 1;
        // Player and clan are filled in even when the result is 0, so a caller that ignored the
        // result would still find player 3.
        gAudioSeams.m_pGetLocalPlayer = [](int& player, int& clan) {
            player = 3;
            clan = 2;
            return g_HasLocal;
        };
        gAudioSeams.m_pGetGameTime = [] { return g_GameTime; };
        gAudioSeams.m_pAlertsShown = [] { return 1; };
        // The count stops at the limit asked for: 5 engaged units under a limit of 3 are reported
        // as 3.
        gAudioSeams.m_pCountEngagedUnits = [](int limit) {
            return g_Engaged < limit ? g_Engaged : limit;
        };
        SoundManager::SetRows(&m_Rows);
        SoundManager::SetEnabled(1);
        // A test that wants another channel count sets it after this and before its own Start.
        SoundManager::SetEffectChannels(16);
    }
    void TearDown() override {
        // Shutdown comes first, while the rows, seams and clock it may use are still in place. It
        // must bear being called with nothing running: the timer settings test never starts the
        // manager, and the volume tests have already shut it down.
        SoundManager::Shutdown();
        // Closes a key that a failed ASSERT may have left open in the middle of a test.
        K_CloseRegistryKey();
        // A start that fails switches the manager off, which would silence the tests after it.
        SoundManager::SetEnabled(1);
        SoundManager::SetRows(nullptr);
        gAudioSeams = AudioSeams();
        platform::SetSettingsFolder(m_PreviousFolder);
        platform::SetClockSource(m_pPrevious);
    }
    // Counts every instance that is not free, so one that was stopped but not yet reclaimed still
    // counts.
    static int CountInUse() {
        int n = 0;
        for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i)
            n += SoundEffects::GetInstance(i)->m_State != kEffectFree;
        return n;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
    std::string m_PreviousFolder;
    testing_support::TempDir m_Dir;
    NullSoundOutput m_Output;
    ManagerRows m_Rows;
};

// A period outside 30 to 60 moves to the nearer end, so 100 becomes 60 and 10 becomes 30. A
// resolution of 20 comes out as 5 and not as some upper limit, while 7 passes unchanged.
TEST_F(SoundManagerTest, TimerSettingsAreLimited) {
    struct Case {
        int period, wantPeriod, resolution, wantResolution;
    } cases[] = {{100, 60, 0, 5}, {10, 30, 20, 5}, {45, 45, 7, 7}};
    for (const Case& c : cases) {
        // Each case starts from the same valid pair, so no result is left over from the case
        // before.
        SoundManager::SetTimerPeriod(40);
        SoundManager::SetTimerResolution(5);
        SoundManager::SetTimerPeriod(c.period);
        SoundManager::SetTimerResolution(c.resolution);
        EXPECT_EQ(SoundManager::GetTimerPeriod(), c.wantPeriod) << c.period;
        EXPECT_EQ(SoundManager::GetTimerResolution(), c.wantResolution) << c.resolution;
    }
    SoundManager::SetTimerPeriod(40);
    SoundManager::SetTimerResolution(5);
}

TEST_F(SoundManagerTest, NoEffectChannelsLeavesMusicAndDialogue) {
    // Zero channels is a valid setting and no failure: Start still returns 0, and playing an event
    // just answers handle 0.
    SoundManager::SetEffectChannels(0);
    ASSERT_EQ(SoundManager::Start(&m_Output, 0), 0);
    EXPECT_EQ(SoundManager::IsStarted(), 1);
    EXPECT_EQ(SoundEffects::IsEnabled(), 0);
    EXPECT_EQ(SoundEventTable::IsEnabled(), 0);
    EXPECT_EQ(SpeechEventTable::IsEnabled(), 0);
    EXPECT_EQ(Music::IsStarted(), 1);
    EXPECT_EQ(DialoguePlayer::IsInitialised(), 1);
    EXPECT_EQ(SoundEventTable::PlayEvent(1, -1.0f, 0.0f), 0u);
}

TEST_F(SoundManagerTest, ADeviceThatCannotOpenLeavesTheGameSilent) {
    FailingOutput output;
    EXPECT_NE(SoundManager::Start(&output, 0), 0);
    EXPECT_EQ(SoundManager::IsStarted(), 0);
    EXPECT_EQ(SoundManager::IsEnabled(), 0);
    EXPECT_EQ(SoundEffects::IsEnabled(), 0);
    EXPECT_EQ(SoundEventTable::PlayEvent(1, -1.0f, 0.0f), 0u);
    // Dialogue still runs: a line counts as spoken without a device.
    EXPECT_EQ(DialoguePlayer::IsInitialised(), 1);
    DialoguePlayer::EnableSpeech();
    // The 7 is a marker: only PlayLine can turn it into the 300 passed in.
    uint32_t duration = 7;
    EXPECT_EQ(DialoguePlayer::PlayLine(0, 1, 300, duration), 0); // no actor, no text
    EXPECT_EQ(duration, 300u);
}

TEST_F(SoundManagerTest, StoredMasterVolumesAreKeptInRange) {
    // NaN has its own case because it fails every comparison, so a plain pair of limit checks
    // would let it through.
    struct Case {
        float stored, volume;
    } cases[] = {{1.7f, 1.0f}, {-0.3f, 0.0f}, {std::nanf(""), 0.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        uint32_t bits = 0;
        // The setting holds the float's bit pattern, not a converted number: 0.25 is stored as
        // 0x3E800000.
        std::memcpy(&bits, &c.stored, sizeof bits);
        K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
        K_RegistryWriteDword(K_String("MasterVolume"), bits);
        K_CloseRegistryKey();
        K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
        ASSERT_EQ(SoundManager::Start(&m_Output, 0), 0);
        float volume = -1.0f;
        SoundSystem::GetMasterVolume(volume);
        EXPECT_FLOAT_EQ(volume, c.volume) << c.stored;
        SoundManager::Shutdown();
        K_CloseRegistryKey();
    }
}

// The master volume and mute saved go back in at the next start; while muted the volume kept is
// the one the mute remembers.
TEST_F(SoundManagerTest, MasterSettingsSavedComeBackAtTheNextStart) {
    for (int mute = 0; mute < 2; ++mute) {
        K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
        ASSERT_EQ(SoundManager::Start(&m_Output, 0), 0);
        // The volume is set before the mute, so 0.625 is what the mute has to remember. Saving
        // comes before Shutdown, while the values are still live.
        SoundSystem::SetMasterVolume(0.625f, 0.0f);
        SoundSystem::SetMasterMute(mute);
        SoundManager::SaveMasterSettings();
        SoundManager::Shutdown();
        K_CloseRegistryKey();
        K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
        ASSERT_EQ(SoundManager::Start(&m_Output, 0), 0);
        float volume = -1.0f, remembered = -1.0f;
        SoundSystem::GetMasterVolume(volume);
        SoundSystem::GetRememberedMasterVolume(remembered);
        EXPECT_EQ(SoundSystem::IsMasterMuted(), mute);
        EXPECT_FLOAT_EQ(mute ? remembered : volume, 0.625f) << mute;
        if (mute) {
            EXPECT_FLOAT_EQ(volume, 0.0f);
        }
        SoundManager::Shutdown();
        K_CloseRegistryKey();
    }
}

TEST_F(SoundManagerTest, ClanSounds) {
    ASSERT_EQ(SoundManager::Start(&m_Output, 0), 0);
    // The cases run in order and share the alert times. Kind 18 plays at 0, is refused at 5000 and
    // plays again at 20000, while kind 17 at 5000 is not held back by it.
    struct Case {
        const char* what;
        uint32_t time;
        int player, kind, any;
        int plays;
    } cases[] = {
        {"minimap alert", 0, 3, 18, 0, 1},
        {"again 5 s later", 5000, 3, 18, 0, 0},
        {"another alert kind keeps its own time", 5000, 3, 17, 0, 1},
        {"20 s after the first", 20000, 3, 18, 0, 1},
        {"another player", 20000, 4, 1, 0, 0},
        {"another player, any player set", 20000, 4, 1, 1, 1},
        {"kind out of range", 20000, 3, 25, 0, 0},
        {"kind below 0", 20000, 3, -1, 0, 0},
    };
    for (const Case& c : cases) {
        g_GameTime = c.time;
        // Earlier sounds may still hold instances, so only the difference counts. Four cases play,
        // well within 16 channels, so a new sound need not take another's instance.
        const int before = CountInUse();
        SoundManager::PlayClanSound(c.player, c.kind, c.any);
        EXPECT_EQ(CountInUse() - before, c.plays) << c.what;
    }
    g_HasLocal = 0;
    const int before = CountInUse();
    SoundManager::PlayClanSound(3, 1, 0);
    EXPECT_EQ(CountInUse(), before);
}

TEST_F(SoundManagerTest, TheThemeFollowsTheFighting) {
    ASSERT_EQ(SoundManager::Start(&m_Output, 0), 0);
    ASSERT_EQ(Music::GetCurrentTheme(), 2);
    // Five engaged units make theme 0 pending and three keep it pending, but none cancels it (-1).
    // The clock stands still here, so the current theme stays 2 throughout.
    struct Case {
        int engaged, pending;
    } cases[] = {{5, 0}, {3, 0}, {0, -1}, {4, 0}};
    for (const Case& c : cases) {
        g_Engaged = c.engaged;
        SoundManager::Update();
        EXPECT_EQ(Music::GetPendingTheme(), c.pending) << c.engaged;
        EXPECT_EQ(Music::GetCurrentTheme(), 2);
    }
    // The last case left theme 0 pending; it becomes current only once enough time has passed.
    m_Clock.Advance(10000);
    SoundManager::Update();
    EXPECT_EQ(Music::GetCurrentTheme(), 0);
    // With automatic switching off, the end of the fighting must not make another theme pending.
    SoundManager::SetAutoThemeSwitching(0);
    g_Engaged = 0;
    SoundManager::Update();
    EXPECT_EQ(Music::GetPendingTheme(), -1);
    EXPECT_EQ(Music::GetCurrentTheme(), 0);
    SoundManager::SetAutoThemeSwitching(1);
}

// The device's own timer thread runs while effects and unit speech start, end on their own,
// are stolen and stop from this thread: once everything is stopped, no instance or cached file
// is left in use and every voice's finished callback was taken exactly once.
TEST_F(SoundManagerTest, TheTimerThreadLeavesNothingInUse) {
    platform::SetClockSource(m_pPrevious); // the real clocks, for the timer thread
    // Sound 1 and speech 0, 1 last 30 ms, so many voices end by themselves during the run.
    const std::vector<uint8_t> blip = WavWriter::Pcm16File(1, 44100, std::vector<int16_t>(1323, 500));
    m_Dir.WriteFile("blip.wav", std::string(blip.begin(), blip.end()));
    Data_Sounds shortSound = m_Rows.sounds[0];
    shortSound.m_FileName.SetWide(m_Dir.Engine("blip.wav").c_str());
    m_Rows.sounds[1] = shortSound;
    // Events 0 to 4 keep the 2 s sound, so the run mixes voices that end by themselves with ones
    // that last until stolen or stopped.
    for (int e = 5; e < 10; ++e) m_Rows.events[e].m_Choices[0] = {1, 1};
    for (int id = 0; id < 2; ++id) {
        Data_SpeechFX line{};
        line.m_Id = id;
        line.m_FileName.SetWide(m_Dir.Engine("blip.wav").c_str());
        line.m_Open3 = 30;
        line.m_MinVolume = line.m_MaxVolume = 1.0f;
        m_Rows.speech[id] = line;
    }
    Data_SpeechFXEvents speaks{};
    speaks.m_Id = 0;
    speaks.m_ChancePercent = 100;
    for (auto& choice : speaks.m_Choices) choice = {-1, 0};
    speaks.m_Choices[0] = {0, 1};
    speaks.m_Choices[1] = {1, 1};
    m_Rows.speechEvents[0] = speaks;
    // Each round asks for two effects and speech, so four channels are soon full and voices must
    // be stolen.
    SoundManager::SetEffectChannels(4);
    ASSERT_EQ(SoundManager::Start(&m_Output, 1), 0);
    const float point[3] = {5.0f, 0.0f, 0.0f};
    std::vector<uint32_t> handles;
    int spoke = 0;
    for (int round = 0; round < 300; ++round) {
        handles.push_back(
            SoundEventTable::PlayEventAt(round % 10, point, 0.0f, 0, 1.0f, 20.0f, 40.0f));
        handles.push_back(SoundEventTable::PlayEvent(round % 7, 0.5f, 0.0f));
        spoke += SpeechEventTable::PlayEvent(0, point, round % 2) != 0;
        // Two handles are added per round, so this index reaches back about half the run: round 6
        // stops the first sound of round 3. Many such handles belong to voices already ended or
        // stolen, and Stop must cope with them.
        if (round % 3 == 0) SoundEffects::Stop(handles[size_t(round)], 0.0f);
        SoundManager::Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(spoke, 0);
    SoundEffects::StopAll(0.0f);
    uint64_t started = 0, finished = 0;
    // The bound keeps a lost callback from hanging the test. The loop also ends when finished
    // exceeds started, so a callback taken twice fails the equality check below.
    for (int wait = 0; wait < 2000; ++wait) { // stopped voices end on the device's next ticks
        SoundEffects::Update();
        SoundEffects::GetVoiceTally(started, finished);
        if (finished >= started) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // 300 rounds ask for 600 effects, so a higher tally shows that speech voices were counted too.
    EXPECT_GT(started, 600u);
    EXPECT_EQ(finished, started);
    EXPECT_EQ(CountInUse(), 0);
    EXPECT_EQ(SoundEffects::GetCache().CountReferences(), 0u);
    SoundManager::Shutdown();
    platform::SetClockSource(&m_Clock);
}

} // namespace sound_manager_test
