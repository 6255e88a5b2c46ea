// The sound-effect player and the sound events on the device's null output, with the clock moved
// by hand and the device ticked by the test: attenuation and pan, the events' picks, virtual
// sounds coming back at their running time, the event limit, stealing, stop, pause and resume,
// looping virtual sounds, the fog, failed voices and input that must play nothing.
#include "audio/AudioSeams.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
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
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace sound_effects_test {

// Checks which sounds get a voice, which run on silently and which are refused, by playing events
// and phrases and reading back the state of their instances. The fixture writes short WAV files to
// a temporary folder, describes them in table rows it owns, and starts the device, the effect
// player and the two event tables on top of them. A test plays something, moves time with Step,
// and looks the instance up again by its handle, since an instance can be freed or reused between
// steps. The players hold pointers into the fixture and into file-level globals, so TearDown must
// detach them before the fixture goes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The maps own the rows and the finders hand out pointers into them. A std::map node does not move
// when others are added, so a test can add rows after SetUp without spoiling pointers already
// given out.
struct TestRows : SoundRows {
    std::map<int, Data_SoundEvents> events;
    std::map<int, Data_Sounds> sounds;
    std::map<int, Data_SpeechFX> speech;
    std::map<int, Data_SpeechFXEvents> speechEvents;
    const Data_SoundEvents* FindEvent(int id) const override {
        // An id without a row must give null. The find call does that, where operator[] would
        // insert an empty row and could not be used in a const method.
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
};

// An event of one sound (the rest of the choices ended), or of the choices given.
Data_SoundEvents Event(int id, int limit, int looped, std::vector<std::pair<int, int>> choices) {
    Data_SoundEvents row{};
    row.m_Id = id;
    row.m_Looped = looped;
    // This field carries the limit on instances of the event: with 2 a third one waits, with 0
    // every positioned one does.
    row.m_Open5 = limit;
    // Unused slots need -1 because the zeroed row would name sound 0, which is a real sound here.
    // The list passed in may hold at most these ten entries.
    for (int i = 0; i < 10; ++i) row.m_Choices[i] = {-1, 0};
    for (size_t i = 0; i < choices.size(); ++i)
        row.m_Choices[i] = {choices[i].first, choices[i].second};
    return row;
}

Data_SpeechFXEvents SpeechEvent(int id, int exclusive, int chance,
                                std::vector<std::pair<int, int>> choices) {
    Data_SpeechFXEvents row{};
    row.m_Id = id;
    // An event with this set stays silent while its own earlier phrase still sounds; other events
    // may speak meanwhile.
    row.m_WaitsForSpeech = exclusive;
    row.m_ChancePercent = chance;
    for (int i = 0; i < 10; ++i) row.m_Choices[i] = {-1, 0};
    for (size_t i = 0; i < choices.size(); ++i)
        row.m_Choices[i] = {choices[i].first, choices[i].second};
    return row;
}

int g_HiddenBeyondX = 1 << 30; // the fog hides points with x beyond this

// Despite the name, the result is nonzero for a point that can be seen, as the m_pIsPointVisible
// seam expects. With the bound at 5, x = 2 gives 1 and x = 10 gives 0.
int FogHides(float x, float, float) {
    return x <= float(g_HiddenBeyondX);
}

class SoundEffectsTest : public testing::Test {
protected:
    // Sounds: 0 lasts 2 s, 1 lasts 0.5 s, 2 has no file on disk.
    static constexpr int kLong = 0, kShort = 1, kMissing = 2;
    // Events: 5 (limit 2, sound 0), 6 (looping, sound 1), 7 (sound 1), 8 (limit 0).
    void SetUp() override {
        // The hand-moved clock goes in before the device starts and comes out after the device is
        // shut down, so the device runs on one clock for its whole life.
        m_pPrevious = platform::SetClockSource(&m_Clock);
        ASSERT_EQ(SoundSystem::Init(&m_Output, 40, 5, 70, 0, 0, 0, 0), 0);
        // The files are written at 44100 frames a second, so 88200 frames last 2 s and 22050 last
        // 0.5 s.
        AddSound(kLong, "long.wav", 88200);
        AddSound(kShort, "short.wav", 22050);
        // This sound has a row but no file, so playing it gets past the row lookup and fails at
        // the file. An id such as 5000 fails earlier, for want of a row.
        m_Rows.sounds[kMissing] = Sound(kMissing, "missing.wav");
        m_Rows.events[5] = Event(5, 2, 0, {{kLong, 1}});
        m_Rows.events[6] = Event(6, 8, 1, {{kShort, 1}});
        m_Rows.events[7] = Event(7, 8, 0, {{kShort, 1}});
        m_Rows.events[8] = Event(8, 0, 0, {{kShort, 1}});
        SoundEffects::SetRows(&m_Rows);
        SoundEffects::SetEnabled(1);
        ASSERT_EQ(SoundEffects::Start(SoundEffects::kGameInstances), 0);
        SoundEventTable::SetRows(&m_Rows);
        SoundEventTable::SetEnabled(1);
        // Build comes after the rows are filled in. A test that adds event rows later has to call
        // it again.
        SoundEventTable::Build();
        // Phrases 0 and 1 (0.5 s, volume 0.7), 2 (2 s, volume 0.2 to 0.6). Speech events: 0 two
        // phrases, 1 one phrase, 2 chance 0, 3 exclusive, 4 the varying phrase.
        m_Rows.speech[0] = Speech(0, "short.wav", 0.7f, 0.7f);
        // Phrases 0 and 1 share a file and a volume, so only the sound id in the instance tells
        // them apart.
        m_Rows.speech[1] = Speech(1, "short.wav", 0.7f, 0.7f);
        m_Rows.speech[2] = Speech(2, "long.wav", 0.2f, 0.6f);
        m_Rows.speechEvents[0] = SpeechEvent(0, 0, 100, {{0, 1}, {1, 1}});
        m_Rows.speechEvents[1] = SpeechEvent(1, 0, 100, {{1, 1}});
        m_Rows.speechEvents[2] = SpeechEvent(2, 0, 0, {{0, 1}});
        m_Rows.speechEvents[3] = SpeechEvent(3, 1, 100, {{2, 1}});
        m_Rows.speechEvents[4] = SpeechEvent(4, 0, 100, {{2, 1}});
        SpeechEventTable::SetRows(&m_Rows);
        SpeechEventTable::SetEnabled(1);
        SpeechEventTable::Build();
        Listen(0.0f, 0.0f);
        // The bound is a global and outlives the fixture, so a value left by the fog test must not
        // reach the next test.
        g_HiddenBeyondX = 1 << 30;
    }
    void TearDown() override {
        // Only this seam is reset here. A test that sets others has to put them back itself, as
        // the map sound test does.
        gAudioSeams.m_pIsPointVisible = nullptr;
        EXPECT_EQ(SoundEffects::Shutdown(0.0f), 0);
        // This runs after every test: once the effects are shut down, no instance may still hold a
        // reference to a cached sample.
        EXPECT_EQ(SoundEffects::GetCache().CountReferences(), 0u);
        SoundEventTable::Clear();
        SoundEventTable::SetRows(nullptr);
        SpeechEventTable::Clear();
        SpeechEventTable::SetRows(nullptr);
        SpeechEventTable::SetDialogueCheck(nullptr);
        SoundEffects::SetRows(nullptr);
        // The device goes down after the effects, whose instances hold handles to its voices.
        SoundSystem::Shutdown();
        platform::SetClockSource(m_pPrevious);
    }

    Data_Sounds Sound(int id, const std::string& file) {
        Data_Sounds row{};
        row.m_Id = id;
        row.m_FileName.SetWide(m_Dir.Engine(file).c_str());
        row.m_PriorityRank = 50;
        row.m_Volume = 1.0f;
        return row;
    }
    Data_SpeechFX Speech(int id, const std::string& file, float low, float high) {
        Data_SpeechFX row{};
        row.m_Id = id;
        row.m_FileName.SetWide(m_Dir.Engine(file).c_str());
        // Positioned speech takes its priority from this field; the speech position test expects
        // the same 30 in the instance.
        row.m_Open3 = 30;
        row.m_MinVolume = low;
        row.m_MaxVolume = high;
        return row;
    }
    // Plays the speech event and stops what it started; the phrase, -1 for none.
    int Say(int event) {
        const uint32_t handle = SpeechEventTable::PlayEvent(event, nullptr, 0);
        const SoundEffectInstance* pInstance = SoundEffects::FindInstance(handle);
        // The phrase is read before Stop, because the instance may be gone afterwards. An event
        // that stayed silent gives handle 0, no instance and so -1.
        const int phrase = pInstance ? pInstance->m_SoundId : -1;
        SoundEffects::Stop(handle, 0.0f);
        // No time passes, but the tick and the update let the stopped voice end and its instance
        // go free. Without this, hundreds of calls in a row would pile up in the pool.
        Step(0);
        return phrase;
    }
    void AddSound(int id, const std::string& file, uint32_t frames) {
        std::vector<int16_t> samples(frames);
        // The arithmetic is unsigned and wraps below zero, and the cast brings it back: for i = 0
        // it is 4294957296, whose low 16 bits read as -10000. The samples run from -10000 to 9999.
        for (uint32_t i = 0; i < frames; ++i) samples[i] = int16_t((i * 37) % 20000 - 10000);
        const std::vector<uint8_t> bytes = WavWriter::Pcm16File(1, 44100, samples);
        m_Dir.WriteFile(file, std::string(bytes.begin(), bytes.end()));
        m_Rows.sounds[id] = Sound(id, file);
    }
    // The listener at (x, y, 0) facing +x.
    static void Listen(float x, float y) {
        const float point[3] = {x, y, 0.0f};
        const float facing[3] = {1.0f, 0.0f, 0.0f};
        SoundEffects::SetListenerPosition(point);
        SoundEffects::SetListener(facing, facing);
    }
    // The order matters: the clock moves first, the tick then brings the voices up to the new
    // time, and Update acts last on what the tick ended. A step of 0 still does the last two,
    // which is how a test applies a moved listener or a stop without letting time pass.
    void Step(uint32_t milliseconds) {
        m_Clock.Advance(milliseconds);
        SoundSystem::Tick();
        SoundEffects::Update();
    }
    // Distances are fixed at minimum 20 and maximum 40 with full volume and no fade, so a sound 45
    // from the listener starts out of hearing and one within 20 is at full volume.
    static uint32_t At(int event, float x, float y = 0.0f, int fogCheck = 0) {
        const float point[3] = {x, y, 0.0f};
        return SoundEventTable::PlayEventAt(event, point, 0.0f, fogCheck, 1.0f, 20.0f, 40.0f);
    }
    // A handle that no instance holds reads as free, and so does a handle of 0. A test that
    // expects free should therefore have seen the instance in another state first.
    static int State(uint32_t handle) {
        const SoundEffectInstance* pInstance = SoundEffects::FindInstance(handle);
        return pInstance ? pInstance->m_State : kEffectFree;
    }
    // Waiting, virtual, paused and failed instances count too, not only those with a voice.
    static int CountInUse() {
        int n = 0;
        for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i)
            n += SoundEffects::GetInstance(i)->m_State != kEffectFree;
        return n;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
    NullSoundOutput m_Output;
    testing_support::TempDir m_Dir;
    TestRows m_Rows;
};

// Listener at the origin facing +x, minimum 20, maximum 40, base volume 1. Left is +y.
TEST_F(SoundEffectsTest, AttenuationAndPan) {
    // Volume falls in a straight line from the minimum to the maximum: at d = 31.623 it is (40 -
    // 31.623) / 20 = 0.41886. Pan is the sideways offset over the minimum distance, held to the
    // range -1 to 1: 10 / 20 gives 0.5, while 35 / 20 stops at 1.
    struct Case {
        float x, y, z;
        float volume, pan;
    } cases[] = {
        {15, 0, 0, 1.0f, 0.0f},       // within the minimum, straight ahead
        {30, 0, 0, 0.5f, 0.0f},       // half way between minimum and maximum
        {45, 0, 0, 0.0f, 0.0f},       // beyond the maximum
        {0, 20, 0, 1.0f, -1.0f},      // 20 to the left
        {0, -20, 0, 1.0f, 1.0f},      // 20 to the right
        {0, 35, 0, 0.25f, -1.0f},     // far to the left
        {30, 10, 0, 0.41886f, -0.5f}, // d = sqrt(1000); 10 across of 20
        {0, 0, 30, 0.5f, 0.0f},       // height counts for the distance only
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, because Attenuate writes to the position it is given.
        float position[3] = {c.x, c.y, c.z};
        // Both start outside their valid ranges, so a result that was never written fails the
        // comparison.
        float volume = -1.0f, pan = -2.0f;
        SoundEffects::Attenuate(position, 20.0f, 40.0f, 1.0f, volume, pan);
        EXPECT_NEAR(volume, c.volume, 1e-4f) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(pan, c.pan, 1e-4f) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(position[2], 0.0f); // from now on measured at the listener's height
    }
}

TEST_F(SoundEffectsTest, EventsPickByCumulativeWeight) {
    // Weights 1 and 3 make shares of 25 and 75 in a hundred. The draws counted to the first sound
    // include 25 itself, so 25 picks sound 12 and 26 picks 13. Neither sound has a row here, so
    // the pick must work without one.
    m_Rows.events[20] = Event(20, 1, 0, {{12, 1}, {13, 3}});
    m_Rows.events[21] = Event(21, 1, 0, {{12, 0}, {13, 0}}); // weights sum to 0: silent
    m_Rows.events[22] = Event(22, 1, 0, {{1187, 1}});        // no such sound
    SoundEventTable::Build();
    struct Case {
        int event, draw, sound;
    } cases[] = {{20, 0, 12},  {20, 25, 12}, {20, 26, 13}, {20, 99, 13}, {21, 50, -1},
                 {22, 50, -1}, {-1, 0, -1},  {765, 0, -1}, {30, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(SoundEventTable::PickSound(c.event, c.draw), c.sound)
            << "event " << c.event << " draw " << c.draw;
    // An event that picks nothing gives handle 0.
    EXPECT_EQ(SoundEventTable::PlayEvent(21, -1.0f, 0.0f), 0u);
    EXPECT_EQ(SoundEventTable::PlayEvent(22, -1.0f, 0.0f), 0u);
    EXPECT_EQ(SoundEventTable::IsEventLooped(6), 1);
    EXPECT_EQ(SoundEventTable::IsEventLooped(765), 0);
}

TEST_F(SoundEffectsTest, AVirtualSoundComesBackAtItsRunningTime) {
    const uint32_t handle = At(5, 45.0f);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(State(handle), kEffectVirtual);
    EXPECT_EQ(SoundEffects::FindInstance(handle)->m_VoiceHandle, 0u);
    // One second is half of this sound's 2 s, so it is still running, silently, when the listener
    // comes near.
    Step(1000);
    EXPECT_EQ(State(handle), kEffectVirtual);
    Listen(10.0f, 0.0f); // 35 away: a quarter of the volume
    Step(0);
    const SoundEffectInstance* pInstance = SoundEffects::FindInstance(handle);
    ASSERT_EQ(pInstance->m_State, kEffectPlaying);
    // It was started without a fade. The 0.2 s comes from its return, so that a sound entered in
    // the middle does not begin abruptly.
    EXPECT_FLOAT_EQ(pInstance->m_FadeIn, 0.2f);
    float position = 0.0f;
    ASSERT_EQ(SoundSystem::GetPosition(pInstance->m_VoiceHandle, position), 0);
    EXPECT_NEAR(position, 1.0f, 0.01f);
    // Out of hearing again: it fades out and becomes virtual when its voice ends.
    Listen(-100.0f, 0.0f);
    Step(10);
    EXPECT_EQ(State(handle), kEffectFadingOut);
    // The count keeps a fade that never ends from hanging the test. Even all 400 ms would bring
    // the sound to only 1.41 s of its 2 s, so it must turn virtual and not end.
    for (int i = 0; i < 20 && State(handle) == kEffectFadingOut; ++i) Step(20);
    EXPECT_EQ(State(handle), kEffectVirtual);
}

TEST_F(SoundEffectsTest, TheEventLimitHoldsInstancesBack) {
    // A third instance over the limit of 2 waits until one of the two ends.
    const uint32_t first = At(5, 0.0f);
    // Half a second between starts keeps the instances clear of the 0.2 s spacing rule tested
    // below, so only the limit can hold the third one back.
    Step(500);
    const uint32_t second = At(5, 0.0f);
    Step(500);
    const uint32_t third = At(5, 0.0f);
    EXPECT_EQ(State(first), kEffectPlaying);
    EXPECT_EQ(State(second), kEffectPlaying);
    EXPECT_EQ(State(third), kEffectWaiting);
    // The first instance is only 1 s into its 2 s, so it is this stop that makes room for the
    // third.
    SoundEffects::Stop(first, 0.0f);
    Step(10);
    EXPECT_EQ(State(first), kEffectFree);
    EXPECT_EQ(State(third), kEffectPlaying);

    // Closer than 0.2 s to a playing instance of its event, an instance waits too.
    SoundEffects::StopAll(0.0f);
    Step(10);
    const uint32_t early = At(5, 0.0f);
    Step(100);
    const uint32_t close = At(5, 0.0f);
    EXPECT_EQ(State(early), kEffectPlaying);
    EXPECT_EQ(State(close), kEffectWaiting);
    Step(150);
    EXPECT_EQ(State(close), kEffectWaiting); // both run on together: still 0.1 s apart
    // A limit of 0 holds every positioned instance back.
    EXPECT_EQ(State(At(8, 0.0f)), kEffectWaiting);
}

TEST_F(SoundEffectsTest, AFullPoolStealsOnlyLessImportantInstances) {
    std::vector<uint32_t> handles;
    for (int i = 0; i < SoundEffects::kGameInstances; ++i) {
        uint32_t handle = 0;
        // The whole pool is filled at priority 50, so the next request must either take an
        // instance over or be refused.
        ASSERT_EQ(SoundEffects::Play2DEvent(kLong, &handle, 0, 50, 0, 1.0f, 0.0f, 0.0f), 0);
        handles.push_back(handle);
    }
    // A value no refusal should leave behind: a failed call has to set the handle to 0.
    uint32_t handle = 123;
    EXPECT_EQ(SoundEffects::Play2DEvent(kLong, &handle, 0, 60, 0, 1.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(handle, 0u);
    // A lower number is more important, so 40 displaces a 50 where 60 could not. Among equals the
    // first instance gives way, and the new sound takes its place in the pool.
    EXPECT_EQ(SoundEffects::Play2DEvent(kLong, &handle, 0, 40, 0, 1.0f, 0.0f, 0.0f), 0);
    EXPECT_FALSE(SoundEffects::IsSoundActive(handles[0]));
    EXPECT_TRUE(SoundEffects::IsSoundActive(handles[1]));
    EXPECT_EQ(SoundEffects::GetInstance(0)->m_Handle, handle);
    EXPECT_EQ(CountInUse(), SoundEffects::kGameInstances);
}

TEST_F(SoundEffectsTest, StopFreesVirtualAtOnceAndPlayingWhenItsVoiceEnds) {
    const uint32_t far = At(7, 45.0f);
    // It starts at the same moment as the other instance of its event, yet does not wait: the
    // spacing rule looks only at playing instances, and the far one is virtual.
    const uint32_t near = At(7, 0.0f, 10.0f);
    ASSERT_EQ(State(far), kEffectVirtual);
    ASSERT_EQ(State(near), kEffectPlaying);
    // A virtual instance has no voice to fade, so the half second asked for makes no difference.
    EXPECT_EQ(SoundEffects::Stop(far, 0.5f), 0);
    EXPECT_EQ(State(far), kEffectFree);
    EXPECT_EQ(SoundEffects::Stop(near, 0.1f), 0);
    EXPECT_TRUE(SoundEffects::IsSoundActive(near));
    // These steps cover at most 400 ms, less than the sound's 0.5 s, so it must be the 0.1 s fade
    // that ends it.
    for (int i = 0; i < 20 && SoundEffects::IsSoundActive(near); ++i) Step(20);
    EXPECT_FALSE(SoundEffects::IsSoundActive(near));
    EXPECT_EQ(SoundEffects::Stop(near, 0.0f), 1); // no instance holds it any more
}

TEST_F(SoundEffectsTest, VirtualSoundsRunOnWrappingWhenTheyLoop) {
    const uint32_t looped = At(6, 45.0f);
    const uint32_t once = At(7, 45.0f);
    // The looping sound keeps the remainder each time it passes its end: 0.3, then 0.6 - 0.5 =
    // 0.1, and so on to 3.3 - 6 * 0.5 = 0.3. The one that does not loop is freed once past 0.5 s.
    for (int i = 0; i < 11; ++i) Step(300); // 3.3 s of a 0.5 s sound
    ASSERT_EQ(State(looped), kEffectVirtual);
    EXPECT_NEAR(SoundEffects::FindInstance(looped)->m_Elapsed, 0.3f, 1e-3f);
    EXPECT_EQ(State(once), kEffectFree);
}

TEST_F(SoundEffectsTest, TheFogSilencesWhatItHides) {
    gAudioSeams.m_pIsPointVisible = &FogHides;
    g_HiddenBeyondX = 5;
    // At 10 from the listener it would be at full volume, so only the fog can make it virtual. The
    // same call without the fog check plays.
    EXPECT_EQ(State(At(7, 10.0f, 0.0f, 1)), kEffectVirtual);
    EXPECT_EQ(State(At(7, 10.0f, 0.0f, 0)), kEffectPlaying);
    // A second playing instance of event 7 at this moment would break the 0.2 s spacing and wait,
    // whatever the fog says.
    const uint32_t seen = At(5, 2.0f, 0.0f, 1); // another event: no limit in the way
    EXPECT_EQ(State(seen), kEffectPlaying);
}

TEST_F(SoundEffectsTest, PauseAndResumeKeepWhatTheInstanceWas) {
    const uint32_t playing = At(5, 0.0f);
    Step(300);
    // Event 8 has a limit of 0, which keeps this instance waiting for the whole test.
    const uint32_t waiting = At(8, 0.0f);
    const uint32_t virtualOne = At(5, 45.0f);
    struct Case {
        uint32_t handle;
        int before, paused;
    } cases[] = {{playing, kEffectPlaying, kEffectPausedPlaying},
                 {waiting, kEffectWaiting, kEffectPausedWaiting},
                 {virtualOne, kEffectVirtual, kEffectPausedVirtual}};
    for (const Case& c : cases) ASSERT_EQ(State(c.handle), c.before);
    // Each kind of instance has its own paused state, and that is how ResumeAll knows what to
    // return it to.
    SoundEffects::PauseAll(0.0f, 0);
    for (const Case& c : cases) EXPECT_EQ(State(c.handle), c.paused);
    const float elapsed = SoundEffects::FindInstance(virtualOne)->m_Elapsed;
    Step(500);
    EXPECT_EQ(SoundEffects::FindInstance(virtualOne)->m_Elapsed, elapsed); // paused time stands
    SoundEffects::ResumeAll(0.0f, 0);
    for (const Case& c : cases) EXPECT_EQ(State(c.handle), c.before);
    EXPECT_EQ(SoundEffects::Resume(playing, 0.0f), 1); // not paused
}

TEST_F(SoundEffectsTest, AFailedVoiceIsFreedByItsCallback) {
    uint32_t handle = 0;
    // The device has no voices of group 3.
    EXPECT_NE(SoundEffects::Play2DEvent(kShort, &handle, 3, 50, 0, 1.0f, 0.0f, 0.0f), 0);
    // Unlike a missing file, a voice that cannot start leaves an instance behind: the call reports
    // failure but still gives a handle. The instance stays failed until the next step runs its
    // callback, which also gives up the sample.
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(State(handle), kEffectFailed);
    Step(0);
    EXPECT_EQ(State(handle), kEffectFree);
    EXPECT_EQ(SoundEffects::GetCache().CountReferences(), 0u);
}

TEST_F(SoundEffectsTest, BadInputPlaysNothing) {
    const float nanPoint[3] = {kNaN, 0.0f, 0.0f};
    const float point[3] = {0.0f, 0.0f, 0.0f};
    // The calls are made while this array is being built, each with one bad value among good ones.
    struct Case {
        const char* what;
        uint32_t handle;
    } cases[] = {
        {"position", SoundEventTable::PlayEventAt(7, nanPoint, 0.0f, 0, 1.0f, 20.0f, 40.0f)},
        {"volume", SoundEventTable::PlayEventAt(7, point, 0.0f, 0, kNaN, 20.0f, 40.0f)},
        {"fade", SoundEventTable::PlayEventAt(7, point, kInf, 0, 1.0f, 20.0f, 40.0f)},
        {"distance", SoundEventTable::PlayEventAt(7, point, 0.0f, 0, 1.0f, kNaN, 40.0f)},
        {"event", SoundEventTable::PlayEventAt(-1, point, 0.0f, 0, 1.0f, 20.0f, 40.0f)},
        {"event", SoundEventTable::PlayEvent(765, 1.0f, 0.0f)},
        {"2-D volume", SoundEventTable::PlayEvent(7, kInf, 0.0f)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.handle, 0u) << c.what;
    uint32_t handle = 0;
    EXPECT_EQ(SoundEffects::Play2DEvent(kMissing, &handle, 0, 50, 0, 1.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(SoundEffects::Play2DEvent(5000, &handle, 0, 50, 0, 1.0f, 0.0f, 0.0f), 1);
    // One count covers every refused call above: none of them may leave an instance in use.
    EXPECT_EQ(CountInUse(), 0);
    // Volumes above 1 are kept to 1.
    const uint32_t loud = SoundEventTable::PlayEvent(7, 1.7f, 0.0f);
    ASSERT_NE(loud, 0u);
    EXPECT_EQ(SoundEffects::FindInstance(loud)->m_Volume, 1.0f);
}

TEST_F(SoundEffectsTest, NoPhraseIsSaidTwiceRunning) {
    int last = Say(0);
    ASSERT_GE(last, 0);
    // With two phrases the rule forces strict alternation. If the picks were independent and even,
    // 40 tries without a repeat would come up about once in 2^40 runs.
    for (int i = 0; i < 40; ++i) {
        const int phrase = Say(0);
        ASSERT_GE(phrase, 0);
        EXPECT_NE(phrase, last) << "try " << i;
        last = phrase;
    }
    // The rule must not silence an event that has nothing else to say.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Say(1), 1); // one phrase: every time
}

TEST_F(SoundEffectsTest, AChanceOfZeroSpeaksOnlyOnADrawOfZero) {
    int spoke = 0;
    for (int i = 0; i < 400; ++i) {
        // This has to be a copy: drawing from the table's own generator would use up the number it
        // is about to draw. It also relies on the chance being the first draw the table makes.
        K_Random next = SpeechEventTable::GetRandom(); // the draw the table is about to make
        const int expected = next.NextBelow(100) == 0 ? 0 : -1;
        ASSERT_EQ(Say(2), expected) << "try " << i;
        spoke += expected == 0;
    }
    // Shows that the draw of zero really came up; at 1 in 100, about four of the 400 tries should
    // speak.
    EXPECT_GT(spoke, 0);
}

TEST_F(SoundEffectsTest, SpeechHoldsBackForItsExclusivePhraseAndForDialogue) {
    const uint32_t first = SpeechEventTable::PlayEvent(3, nullptr, 0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(SpeechEventTable::PlayEvent(3, nullptr, 0), 0u);
    EXPECT_NE(SpeechEventTable::PlayEvent(1, nullptr, 0), 0u); // not exclusive
    // Stopping alone is not enough: the step lets the phrase end, and only then may the exclusive
    // event speak again.
    SoundEffects::Stop(first, 0.0f);
    Step(0);
    EXPECT_NE(SpeechEventTable::PlayEvent(3, nullptr, 0), 0u);

    // Dialogue holds back even event 1, which is not exclusive.
    SpeechEventTable::SetDialogueCheck([] { return 1; });
    EXPECT_EQ(SpeechEventTable::PlayEvent(1, nullptr, 0), 0u);
    // The check is removed first, so that the silence below comes from the event ids and not from
    // dialogue.
    SpeechEventTable::SetDialogueCheck(nullptr);
    for (int event : {-1, 814, 20}) EXPECT_EQ(SpeechEventTable::PlayEvent(event, nullptr, 0), 0u);
}

TEST_F(SoundEffectsTest, SpeechVolumeAndPosition) {
    const float point[3] = {30.0f, 0.0f, 0.0f};
    const SoundEffectInstance* pFixed =
        SoundEffects::FindInstance(SpeechEventTable::PlayEvent(1, point, 1));
    ASSERT_NE(pFixed, nullptr);
    EXPECT_EQ(pFixed->m_Kind, kEffectSpeech3D);
    // The point is 30 away, where the sound is heard at half volume, but m_Volume keeps the
    // phrase's own value from before attenuation.
    EXPECT_FLOAT_EQ(pFixed->m_Volume, 0.7f);
    EXPECT_EQ(pFixed->m_MinDistance, 20.0f);
    EXPECT_EQ(pFixed->m_MaxDistance, 40.0f);
    EXPECT_EQ(pFixed->m_Priority, 30u);
    // The last argument decides the kind: with 0 the speech is flat even though a point is given,
    // and its priority is 0 instead of the row's 30.
    const SoundEffectInstance* pFlat =
        SoundEffects::FindInstance(SpeechEventTable::PlayEvent(4, point, 0));
    ASSERT_NE(pFlat, nullptr);
    EXPECT_EQ(pFlat->m_Kind, kEffectSpeech2D);
    EXPECT_EQ(pFlat->m_Priority, 0u);
    // The volume is picked between the phrase's two bounds, so only the range can be tested.
    EXPECT_GE(pFlat->m_Volume, 0.2f);
    EXPECT_LE(pFlat->m_Volume, 0.6f);
}

// Each case is a run that stored the value and a later run that starts the effects.
TEST_F(SoundEffectsTest, StoredVolumesAreKeptInRange) {
    // Settings go to the temporary folder for this test, so the user's own are neither read nor
    // changed.
    const std::string previous = platform::SetSettingsFolder(m_Dir.Native("config"));
    auto store = [](float volume, int mute) {
        uint32_t bits = 0;
        // The registry stores whole dwords, so the float is kept as its bit pattern, which also
        // lets a NaN through unchanged.
        std::memcpy(&bits, &volume, sizeof bits);
        K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
        K_RegistryWriteDword(K_String("SFXVolume"), bits);
        K_RegistryWriteDword(K_String("SFXMute"), uint32_t(mute));
        K_CloseRegistryKey();
    };
    // The key is left open on return, because Start reads the settings through it and a test may
    // save through it afterwards. Each call therefore needs its own K_CloseRegistryKey.
    auto restart = [] {
        K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
        EXPECT_EQ(SoundEffects::Shutdown(0.0f), 0);
        EXPECT_EQ(SoundEffects::Start(SoundEffects::kGameInstances), 0);
    };
    struct Case {
        float stored, volume;
    } cases[] = {{1.7f, 1.0f}, {-0.3f, 0.0f}, {kNaN, 0.0f}, {0.4f, 0.4f}};
    for (const Case& c : cases) {
        store(c.stored, 0);
        restart();
        EXPECT_FLOAT_EQ(SoundEffects::GetVolume(), c.volume) << c.stored;
        K_CloseRegistryKey();
    }
    // Saved while muted: the remembered volume, and muted again at the next start.
    restart();
    SoundEffects::SetVolume(0.3f);
    EXPECT_EQ(SoundEffects::SetMute(1), 0);
    // The result tells a change from no change: 1 means it was muted already.
    EXPECT_EQ(SoundEffects::SetMute(1), 1);
    SoundEffects::SetVolume(0.6f); // only the remembered volume changes
    EXPECT_EQ(SoundEffects::GetVolume(), 0.0f);
    SoundEffects::SaveSettings();
    K_CloseRegistryKey();
    restart();
    EXPECT_EQ(SoundEffects::IsMuted(), 1);
    EXPECT_EQ(SoundEffects::GetVolume(), 0.0f);
    // The volume set while muted is what was saved, not the 0 in force at the time nor the earlier
    // 0.3.
    EXPECT_FLOAT_EQ(SoundEffects::GetRememberedVolume(), 0.6f);
    K_CloseRegistryKey();
    platform::SetSettingsFolder(previous);
}

// The seams are plain function pointers, so their lambdas cannot capture a local; the switch has
// to be a global.
int g_MapSoundsOn = 0;

TEST_F(SoundEffectsTest, MapSoundsStartWhenTheOptionIsOn) {
    gAudioSeams.m_pMapSoundsEnabled = [] { return g_MapSoundsOn; };
    // One more than the list below holds, so the last index is refused by the getter and must be
    // passed over.
    gAudioSeams.m_pGetPlacedSoundCount = [] { return 4; };
    gAudioSeams.m_pGetPlacedSound = [](int index, PlacedSound& out) {
        const PlacedSound sounds[3] = {{7, {10, 0, 0}, 0.5f, 20, 40},
                                       {-5, {0, 0, 0}, 1.0f, 20, 40},
                                       {6, {45, 0, 0}, 1.0f, 20, 40}};
        if (index >= 3) return 0;
        out = sounds[index];
        return 1;
    };
    gAudioSeams.m_pIsPointVisible = [](float, float, float) { return 0; }; // no fog check
    g_MapSoundsOn = 0;
    EXPECT_EQ(SoundEventTable::PlayMapSounds(), 0);
    EXPECT_EQ(CountInUse(), 0);
    g_MapSoundsOn = 1;
    // Of four indexes two start: the one with event -5 and the one past the end give nothing.
    // Neither uses up an instance, so the two that start are instances 0 and 1.
    EXPECT_EQ(SoundEventTable::PlayMapSounds(), 2);
    const SoundEffectInstance* pNear = SoundEffects::GetInstance(0);
    // It is 10 from the listener and the seam calls every point hidden, so it plays only if map
    // sounds ignore the fog.
    EXPECT_EQ(pNear->m_State, kEffectPlaying);
    EXPECT_EQ(pNear->m_FadeIn, 1.0f);
    EXPECT_EQ(pNear->m_Volume, 0.5f);
    // At 45 it is beyond its maximum of 40, but it still holds an instance, looping silently until
    // the listener comes near.
    EXPECT_EQ(SoundEffects::GetInstance(1)->m_State, kEffectVirtual);
    EXPECT_EQ(SoundEffects::GetInstance(1)->m_Loop, 1);
    gAudioSeams = AudioSeams();
}

} // namespace sound_effects_test
