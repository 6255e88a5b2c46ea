// The sound device on the null output with a clock moved by hand and ticks called by the test:
// taking and stealing voices, handles, failing requests, master mute. Then the real timer
// thread and SDL's dummy driver with voices started and stopped from this thread.
#include "formats/WavWriter.h"
#include "platform/Clock.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace sound_system_test {

using Bytes = std::vector<uint8_t>;

Bytes Tone(uint32_t frames, uint16_t channels = 1, uint32_t rate = 44100) {
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 37) % 20000 - 10000);
    return WavWriter::Pcm16File(channels, rate, samples);
}

// Stands in for the sound-effect player's finished-sounds queue: callbacks arrive on any
// thread under the sound lock and take only this lock.
struct FinishedQueue {
    std::mutex lock;
    std::vector<uintptr_t> values;
    void Add(uintptr_t value) {
        std::lock_guard<std::mutex> guard(lock);
        values.push_back(value);
    }
    size_t Count(uintptr_t value) {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (uintptr_t v : values) n += v == value;
        return n;
    }
    size_t Size() {
        std::lock_guard<std::mutex> guard(lock);
        return values.size();
    }
};

FinishedQueue* g_pQueue = nullptr;

void OnFinished(uintptr_t value) {
    g_pQueue->Add(value);
}

class SoundSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pQueue = &m_Queue;
        m_pPrevious = platform::SetClockSource(&m_Clock);
        // Two stereo voices (indices 0, 1), then two mono ones (2, 3); no 3-D or 22 kHz voices.
        ASSERT_EQ(SoundSystem::Init(&m_Output, 40, 5, 2, 2, 0, 0, 0), 0);
    }
    void TearDown() override {
        SoundSystem::SetMasterMute(0);
        SoundSystem::Shutdown();
        platform::SetClockSource(m_pPrevious);
        g_pQueue = nullptr;
    }

    int Play(const Bytes& file, int group, uint32_t priority, uintptr_t value, uint32_t* pHandle,
             float offset = 0.0f, int loop = 0) {
        return SoundSystem::Play(K_String(), nullptr, file.data(), uint32_t(file.size()),
                                 &OnFinished, value, group, pHandle, priority, loop, 1.0f, 0.0f,
                                 0.0f, offset);
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
    NullSoundOutput m_Output;
    FinishedQueue m_Queue;
};

TEST_F(SoundSystemTest, VoicesAreTakenFreeThenFinishedThenByStrictlyGreaterPriority) {
    const Bytes mono = Tone(50000);
    uint32_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(Play(mono, SOUNDGROUP_MONO, 25, 1, &a), 0);
    ASSERT_EQ(Play(mono, SOUNDGROUP_MONO, 25, 2, &b), 0);
    EXPECT_EQ(SoundSystem::GetVoice(2)->m_Handle, a); // mono voices follow the stereo ones
    EXPECT_EQ(SoundSystem::GetVoice(3)->m_Handle, b);
    SoundSystem::Tick();

    // An equal priority never steals: the request fails and its callback still runs once.
    EXPECT_EQ(Play(mono, SOUNDGROUP_MONO, 25, 3, &c), 8);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(m_Queue.Count(3), 1u);

    // A more important request takes the first voice in index order; the stolen sound's
    // callback runs before the call returns.
    EXPECT_EQ(Play(mono, SOUNDGROUP_MONO, 10, 4, &c), 0);
    EXPECT_EQ(m_Queue.Count(1), 1u);
    EXPECT_EQ(SoundSystem::GetVoice(2)->m_Handle, c);
    int playing = 1;
    EXPECT_EQ(SoundSystem::IsPlaying(a, playing), 3);
    EXPECT_EQ(playing, 0);

    // A finished voice is taken before any steal, even by a less important request.
    EXPECT_EQ(SoundSystem::Stop(b, 0.0f), 0);
    EXPECT_EQ(m_Queue.Count(2), 1u);
    EXPECT_EQ(Play(mono, SOUNDGROUP_MONO, 90, 5, &d), 0);
    EXPECT_EQ(SoundSystem::GetVoice(3)->m_Handle, d);
    EXPECT_EQ(m_Queue.Count(4), 0u);
    EXPECT_EQ(m_Queue.Size(), 3u);
}

TEST_F(SoundSystemTest, HandlesCountFromOneAndSkipZero) {
    const Bytes mono = Tone(1000);
    uint32_t handle = 0;
    SoundSystem::SetHandleCounter(0); // as at program start
    ASSERT_EQ(Play(mono, SOUNDGROUP_MONO, 1, 0, &handle), 0);
    EXPECT_EQ(handle, 1u);
    ASSERT_EQ(Play(mono, SOUNDGROUP_MONO, 1, 0, &handle), 0);
    EXPECT_EQ(handle, 2u);
    SoundSystem::SetHandleCounter(0xFFFFFFFEu);
    ASSERT_EQ(Play(Tone(1000, 2), SOUNDGROUP_STEREO, 1, 0, &handle), 0);
    EXPECT_EQ(handle, 0xFFFFFFFFu);
    ASSERT_EQ(Play(Tone(1000, 2), SOUNDGROUP_STEREO, 1, 0, &handle), 0);
    EXPECT_EQ(handle, 1u);
    // Handle 0 names nothing.
    EXPECT_EQ(SoundSystem::SetVolume(0, 0.5f, 0.0f), 1);
    EXPECT_EQ(SoundSystem::SetPan(0, 0.5f), 1);
    EXPECT_EQ(SoundSystem::IsStopping(0), 0);
    int playing = 0;
    EXPECT_EQ(SoundSystem::IsPlaying(0, playing), 3);
}

// Every failing request reports its error and calls its callback exactly once, whether it fails
// in the call or when the timer thread starts it; the pointer-sized value comes back whole.
TEST_F(SoundSystemTest, FailingRequestsCallTheirCallbackOnce) {
    static int anchor = 0;
    const uintptr_t value = reinterpret_cast<uintptr_t>(&anchor);
    Bytes badBlock = WavWriter::AdpcmFile(1, 44100, 512, std::vector<int16_t>(3000, 100));
    badBlock[20 + 18] ^= 0x01; // samples per block no longer matches the block size
    const struct {
        const char* what;
        Bytes file;
        int group;
        int code;
    } cases[] = {
        {"not a WAVE file", Bytes(64, 'x'), SOUNDGROUP_MONO, 6},
        {"wrong rate for the group", Tone(1000, 1, 22050), SOUNDGROUP_MONO, 6},
        {"wrong channels for the group", Tone(1000, 1), SOUNDGROUP_STEREO, 6},
        {"3-D group without voices", Tone(1000), SOUNDGROUP_3D, 8},
        {"22 kHz group without voices", Tone(1000, 1, 22050), SOUNDGROUP_MONO22, 8},
        {"no such group", Tone(1000), 7, 8},
        {"decoder refuses at start", badBlock, SOUNDGROUP_MONO, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_Queue.values.clear();
        uint32_t handle = 99;
        EXPECT_EQ(Play(c.file, c.group, 1, value, &handle), c.code);
        EXPECT_EQ(handle == 0, c.code != 0);
        SoundSystem::Tick();
        SoundSystem::Tick();
        EXPECT_EQ(m_Queue.Count(value), 1u);
        EXPECT_EQ(m_Queue.Size(), 1u);
        int playing = 0;
        EXPECT_EQ(SoundSystem::IsPlaying(handle, playing), 3);
    }
}

TEST_F(SoundSystemTest, StartOffsetAndLengthQueries) {
    const Bytes mono = Tone(44100);
    float length = 0.0f;
    EXPECT_EQ(SoundSystem::GetMemoryLength(mono.data(), uint32_t(mono.size()), length), 0);
    EXPECT_FLOAT_EQ(length, 1.0f);
    // An offset equal to the length plays from the beginning; half of it starts half-way.
    uint32_t handle = 0;
    ASSERT_EQ(Play(mono, SOUNDGROUP_MONO, 1, 0, &handle, 1.0f), 0);
    EXPECT_EQ(SoundSystem::GetVoice(2)->m_Reader.GetConsumed(), 0u);
    float position = 1.0f;
    EXPECT_EQ(SoundSystem::GetPosition(handle, position), 0);
    EXPECT_FLOAT_EQ(position, 0.0f);
    ASSERT_EQ(Play(mono, SOUNDGROUP_MONO, 1, 0, &handle, 0.5f), 0);
    EXPECT_EQ(SoundSystem::GetPosition(handle, position), 0);
    EXPECT_FLOAT_EQ(position, 0.5f);
    EXPECT_EQ(SoundSystem::GetLength(handle, length), 0);
    EXPECT_FLOAT_EQ(length, 1.0f);
    const Bytes empty = WavWriter::Pcm16File(1, 44100, {});
    EXPECT_EQ(SoundSystem::GetMemoryLength(empty.data(), uint32_t(empty.size()), length), 1);
}

TEST_F(SoundSystemTest, MasterMuteRemembersTheVolume) {
    uint32_t handle = 0;
    const Bytes mono = Tone(50000);
    ASSERT_EQ(Play(mono, SOUNDGROUP_MONO, 1, 0, &handle), 0);
    SoundSystem::Tick();
    SoundBuffer& buffer = SoundSystem::GetVoice(2)->GetBuffer();
    float volume = 0.0f;
    ASSERT_EQ(SoundSystem::SetMasterVolume(0.5f, 0.0f), 0);
    EXPECT_EQ(buffer.GetVolume(), -1200);

    ASSERT_EQ(SoundSystem::SetMasterMute(1), 0);
    EXPECT_EQ(buffer.GetVolume(), -10000);
    ASSERT_EQ(SoundSystem::SetMasterMute(1), 0); // the first mute's volume stays remembered
    SoundSystem::GetRememberedMasterVolume(volume);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    SoundSystem::GetMasterVolume(volume);
    EXPECT_FLOAT_EQ(volume, 0.0f);
    ASSERT_EQ(SoundSystem::SetMasterVolume(0.25f, 0.0f), 0); // only remembered while muted
    SoundSystem::GetMasterVolume(volume);
    EXPECT_FLOAT_EQ(volume, 0.0f);
    EXPECT_EQ(buffer.GetVolume(), -10000);

    ASSERT_EQ(SoundSystem::SetMasterMute(0), 0);
    SoundSystem::GetMasterVolume(volume);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    EXPECT_EQ(buffer.GetVolume(), -2400);
    ASSERT_EQ(SoundSystem::SetMasterMute(0), 0); // not muted: nothing changes
    SoundSystem::GetMasterVolume(volume);
    EXPECT_FLOAT_EQ(volume, 0.25f);

    // A voice fading out to a stop keeps its fade through a master change.
    ASSERT_EQ(SoundSystem::Stop(handle, 1.0f), 0);
    EXPECT_EQ(SoundSystem::IsStopping(handle), 1);
    ASSERT_EQ(SoundSystem::SetMasterVolume(1.0f, 0.5f), 0);
    EXPECT_EQ(SoundSystem::IsStopping(handle), 1);
    m_Clock.Advance(1001);
    SoundSystem::Tick();
    EXPECT_EQ(SoundSystem::IsStopping(handle), 0);
    int playing = 1;
    SoundSystem::IsPlaying(handle, playing);
    EXPECT_EQ(playing, 0);
}

TEST(SoundSystemNotStarted, MuteNeedsTheDeviceAndInitTwiceIsHarmless) {
    EXPECT_EQ(SoundSystem::SetMasterMute(1), 1);
    uint32_t handle = 5;
    const Bytes mono = Tone(100);
    EXPECT_EQ(SoundSystem::Play(K_String(), nullptr, mono.data(), uint32_t(mono.size()), nullptr, 0,
                                SOUNDGROUP_MONO, &handle, 1, 0, 1.0f, 0.0f, 0.0f, 0.0f),
              8);
    EXPECT_EQ(handle, 0u);
    NullSoundOutput output;
    ASSERT_EQ(SoundSystem::Init(&output, 40, 5, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(SoundSystem::Init(&output, 40, 5, 3, 3, 0, 0, 0), 0);
    EXPECT_EQ(SoundSystem::GetVoiceCount(), 2);
    EXPECT_EQ(SoundSystem::Shutdown(), 0);
    EXPECT_EQ(SoundSystem::IsStarted(), 0);
}

// The real timer thread refills while SDL's audio thread (the dummy driver on a machine without
// a sound card) consumes the rings and this thread starts, stops and steals sounds: every
// request gets exactly one callback, on whichever thread ended it.
TEST(SoundSystemThreads, TimerThreadLosesNoCallback) {
    platform::SetClockSource(nullptr);
    FinishedQueue queue;
    g_pQueue = &queue;
    SdlSoundOutput output;
    ASSERT_EQ(SoundSystem::Init(&output, 40, 5, 4, 2, 0, 0, 1), 0);
    EXPECT_STRNE(output.GetDriverName(), "");
    const Bytes shortMono = Tone(2000);
    const Bytes longMono = Tone(30000);
    const Bytes stereo = Tone(5000, 2);
    std::vector<uint32_t> handles;
    uintptr_t next = 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        uint32_t handle = 0;
        const int kind = int(next % 4);
        const Bytes& file = kind == 0 ? longMono : kind == 1 ? stereo : shortMono;
        const int group = kind == 1 ? SOUNDGROUP_STEREO : SOUNDGROUP_MONO;
        const uintptr_t value = next++;
        SoundSystem::Play(K_String(), nullptr, file.data(), uint32_t(file.size()), &OnFinished,
                          value, group, &handle, uint32_t(value % 50), int(value % 7 == 0), 1.0f,
                          0.0f, value % 3 ? 0.0f : 0.05f, 0.0f);
        if (handle) handles.push_back(handle);
        if (next % 5 == 0 && !handles.empty()) {
            SoundSystem::Stop(handles[handles.size() / 2], next % 2 ? 0.0f : 0.03f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    for (uint32_t handle : handles) SoundSystem::Stop(handle, 0.0f);
    SoundSystem::Tick();
    SoundSystem::Shutdown();
    for (uintptr_t value = 1; value < next; ++value)
        ASSERT_EQ(queue.Count(value), 1u) << "request " << value;
    EXPECT_EQ(queue.Size(), size_t(next - 1));
    g_pQueue = nullptr;
}

} // namespace sound_system_test
