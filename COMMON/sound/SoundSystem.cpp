#include "sound/SoundSystem.h"

#include "k_standard/K_Memory.h"
#include "k_standard/K_Thread.h"
#include "sound/SoundMixer.h"
#include "sound/SoundOutput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Error codes: 0 success; 1 the device or its voices could not be set up, a length of a sound
// without frames, a position at or past the end, a seek past the data, handle 0 given to
// SetVolume or SetPan; 2 a buffer call or the timer failed; 3 no voice holds the handle; 4 the
// file could not be opened; 5 a chunk could not be read; 6 not a RIFF WAVE file, a format we do
// not play (anything but 16-bit PCM and MS ADPCM, or a rate or channel count other than the
// voice group's); 7 the decoder's bad parameter, memory, busy or unprepared stream; 8 no voice
// of the group could be had. 9 to 11 (codec manager too old, driver library missing or
// incomplete) have no counterpart here.
namespace sound_system {

constexpr int kGroupCount = 4;
// Voices are laid out stereo first, then mono, 3-D and 22 kHz.
constexpr int kLayoutOrder[kGroupCount] = {SOUNDGROUP_STEREO, SOUNDGROUP_MONO, SOUNDGROUP_3D,
                                           SOUNDGROUP_MONO22};

struct DeviceState {
    int started = 0;
    std::atomic<int> busy{0};
    int counts[kGroupCount] = {};
    int voiceCount = 0;
    int first[kGroupCount] = {};
    int last[kGroupCount] = {}; // one past the group's last index
    SoundVoice* pVoices = nullptr;
    SoundBuffer** ppBuffers = nullptr;
    SoundVoiceShared* pShared = nullptr;
    SoundOutput* pOutput = nullptr;
    int listenerDirty = 0;
    float rolloffFactor = 1.0f;
    float rememberedMasterVolume = 1.0f;
    int masterMuted = 0;
    float masterVolume = 0.0f; // kept here too while no voices share it
    float defaultMinDistance = 1.0f;
    float defaultMaxDistance = 1000.0f;
    uint32_t handleCounter = 0;

    std::thread timer;
    std::mutex timerLock;
    std::condition_variable timerSignal;
    bool timerStop = false;
};

DeviceState& State() {
    static DeviceState state;
    return state;
}

// The sound lock: recursive, since a caller that holds it through Lock may call the device.
K_CriticalSection& SoundLock() {
    static K_CriticalSection lock;
    return lock;
}

class Guard {
public:
    Guard() { SoundLock().Enter(); }
    ~Guard() { SoundLock().Leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

SoundVoice* FindVoice(uint32_t handle) {
    DeviceState& s = State();
    if (!s.started || handle == 0) return nullptr;
    for (int i = 0; i < s.voiceCount; ++i)
        if (s.pVoices[i].m_Handle == handle) return &s.pVoices[i];
    return nullptr;
}

void FreeVoice(SoundVoice& voice) {
    voice.Reset();
    voice.m_Handle = 0;
    voice.m_State = SOUNDVOICE_FREE;
}

// First a free voice, then a finished one, then the first whose priority value is strictly
// greater (less important); never one of equal or smaller value.
SoundVoice* TakeVoice(int group, uint32_t priority) {
    DeviceState& s = State();
    if (!s.started || group < 0 || group >= kGroupCount) return nullptr;
    for (int i = s.first[group]; i < s.last[group]; ++i)
        if (s.pVoices[i].m_State == SOUNDVOICE_FREE) return &s.pVoices[i];
    for (int i = s.first[group]; i < s.last[group]; ++i)
        if (s.pVoices[i].m_State == SOUNDVOICE_FINISHED) {
            FreeVoice(s.pVoices[i]);
            return &s.pVoices[i];
        }
    for (int i = s.first[group]; i < s.last[group]; ++i)
        if (s.pVoices[i].m_Priority > priority) {
            s.pVoices[i].Stop(0.0f); // the stolen sound's callback runs here
            FreeVoice(s.pVoices[i]);
            return &s.pVoices[i];
        }
    return nullptr;
}

// Sets the master volume and re-applies every voice's volume. A voice in the middle of a fade
// keeps its fade (and what follows it, such as a stop) and only takes the new master volume.
int ApplyMasterVolume(float volume, float fade) {
    DeviceState& s = State();
    s.masterVolume = volume;
    if (s.pShared) s.pShared->m_MasterVolume = volume;
    for (int i = 0; i < s.voiceCount; ++i) {
        SoundVoice& voice = s.pVoices[i];
        if (voice.m_Handle == 0) continue;
        const int result = voice.m_Fading ? voice.ApplyFactor(voice.GetCurrentFactor())
                                          : voice.SetVolume(voice.m_Volume, fade);
        if (result != 0) return result;
    }
    return 0;
}

// The refill timer: an absolute-time sleep to the next period boundary, so the period does not
// drift by the time the ticks take. A tick that comes late is not made up for with a burst.
void TimerLoop(uint32_t period) {
    DeviceState& s = State();
    const std::chrono::milliseconds step(period);
    auto next = std::chrono::steady_clock::now() + step;
    std::unique_lock<std::mutex> lock(s.timerLock);
    while (!s.timerStop) {
        if (s.timerSignal.wait_until(lock, next, [&s] { return s.timerStop; })) break;
        lock.unlock();
        SoundSystem::Tick();
        lock.lock();
        next += step;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
    }
}

void StopTimer() {
    DeviceState& s = State();
    if (!s.timer.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(s.timerLock);
        s.timerStop = true;
    }
    s.timerSignal.notify_all();
    s.timer.join();
}

void DestroyVoices() {
    DeviceState& s = State();
    for (int i = 0; i < s.voiceCount; ++i) s.pVoices[i].~SoundVoice();
    K_Free(s.pVoices);
    K_Free(s.ppBuffers);
    K_Delete(s.pShared);
    s.pVoices = nullptr;
    s.ppBuffers = nullptr;
    s.pShared = nullptr;
    s.voiceCount = 0;
}

} // namespace sound_system

using namespace sound_system;

int SoundSystem::Init(SoundOutput* pOutput, uint32_t timerPeriod, uint32_t /*timerResolution*/,
                      int monoCount, int stereoCount, int count3D, int count22k, int runTimer) {
    DeviceState& s = State();
    {
        Guard guard;
        if (s.started) return 0;
        if (!pOutput || monoCount < 0 || stereoCount < 0 || count3D < 0 || count22k < 0 ||
            (runTimer && timerPeriod == 0))
            return 1;
        s.counts[SOUNDGROUP_MONO] = monoCount;
        s.counts[SOUNDGROUP_STEREO] = stereoCount;
        s.counts[SOUNDGROUP_3D] = count3D;
        s.counts[SOUNDGROUP_MONO22] = count22k;
        int index = 0;
        for (int group : kLayoutOrder) {
            s.first[group] = index;
            index += s.counts[group];
            s.last[group] = index;
        }
        s.voiceCount = index;
        s.pShared = K_New<SoundVoiceShared>();
        s.pVoices = static_cast<SoundVoice*>(K_Alloc(sizeof(SoundVoice) * (index ? index : 1)));
        s.ppBuffers =
            static_cast<SoundBuffer**>(K_Alloc(sizeof(SoundBuffer*) * (index ? index : 1)));
        for (int i = 0; i < index; ++i) new (&s.pVoices[i]) SoundVoice();
        for (int group : kLayoutOrder)
            for (int i = s.first[group]; i < s.last[group]; ++i) {
                if (s.pVoices[i].SetGroup(group, s.pShared) != 0) {
                    DestroyVoices();
                    return 2;
                }
                s.ppBuffers[i] = &s.pVoices[i].GetBuffer();
            }
        s.listenerDirty = 0;
        s.pShared->m_Clock.Start();
        s.pShared->m_MasterVolume = 1.0f;
        s.masterVolume = 1.0f;
        s.started = 1;
    }
    // The output and the timer are started outside the sound lock: both call into the device
    // from their own threads, which take it.
    if (!pOutput->Open(&SoundSystem::MixOutput, nullptr)) {
        Guard guard;
        s.started = 0;
        DestroyVoices();
        return 1;
    }
    s.pOutput = pOutput;
    if (runTimer) {
        s.timerStop = false;
        s.timer = std::thread(TimerLoop, timerPeriod);
    }
    return 0;
}

int SoundSystem::Shutdown() {
    DeviceState& s = State();
    {
        Guard guard;
        if (!s.started) return 0;
    }
    StopTimer();
    if (s.pOutput) s.pOutput->Close();
    Guard guard;
    s.pOutput = nullptr;
    s.started = 0;
    for (int i = 0; i < s.voiceCount; ++i) s.pVoices[i].GetBuffer().Stop();
    DestroyVoices();
    s.masterVolume = 0.0f;
    return 0;
}

int SoundSystem::IsStarted() {
    Guard guard;
    return State().started;
}

int SoundSystem::Play(const K_String& name, K_ArchiveNode* pArchive, const void* pData,
                      uint32_t size, SoundFinishedCallback pCallback, uintptr_t userValue,
                      int group, uint32_t* pHandle, uint32_t priority, int loop, float volume,
                      float pan, float fadeIn, float startOffset) {
    Guard guard;
    DeviceState& s = State();
    if (pHandle) *pHandle = 0;
    SoundVoice* pVoice = TakeVoice(group, priority);
    if (!pVoice) {
        if (pCallback) pCallback(userValue);
        return 8;
    }
    SoundVoice& voice = *pVoice;
    voice.m_Name = name;
    voice.m_pArchive = pArchive;
    voice.m_pData = pData;
    voice.m_Size = size;
    voice.m_pFinishedCallback = pCallback;
    voice.m_UserValue = userValue;
    voice.m_Priority = priority;
    voice.m_Loop = loop;
    voice.m_Volume = volume;
    if (group == SOUNDGROUP_MONO || group == SOUNDGROUP_MONO22) voice.SetPan(pan);
    voice.m_State = SOUNDVOICE_REQUESTED;
    s.handleCounter = s.handleCounter + 1 == 0 ? 1 : s.handleCounter + 1;
    voice.m_Handle = s.handleCounter;
    if (pHandle) *pHandle = voice.m_Handle;
    if (fadeIn > 0.0f) voice.StartFade(0.0f, 1.0f, fadeIn);

    int result = voice.Open();
    float length = 0.0f;
    if (result == 0) result = voice.GetLength(length);
    if (result == 0 && startOffset > 0.0f && startOffset < length) result = voice.Seek(startOffset);
    if (result != 0) {
        FreeVoice(voice);
        if (pHandle) *pHandle = 0;
        if (pCallback) pCallback(userValue);
        return result;
    }
    voice.m_Ready = 1;
    return 0;
}

int SoundSystem::Stop(uint32_t handle, float fade) {
    Guard guard;
    SoundVoice* pVoice = FindVoice(handle);
    return pVoice ? pVoice->Stop(fade) : 3;
}

int SoundSystem::Pause(uint32_t handle, float fade) {
    Guard guard;
    SoundVoice* pVoice = FindVoice(handle);
    if (!pVoice) return 3;
    if (pVoice->m_State != SOUNDVOICE_REQUESTED && pVoice->m_State != SOUNDVOICE_PLAYING) return 0;
    return pVoice->Pause(fade);
}

int SoundSystem::Resume(uint32_t handle, float fade) {
    Guard guard;
    SoundVoice* pVoice = FindVoice(handle);
    return pVoice ? pVoice->Resume(fade) : 3;
}

int SoundSystem::SetVolume(uint32_t handle, float volume, float fade) {
    if (handle == 0) return 1;
    Guard guard;
    SoundVoice* pVoice = FindVoice(handle);
    return pVoice ? pVoice->SetVolume(volume, fade) : 3;
}

int SoundSystem::SetPan(uint32_t handle, float pan) {
    if (handle == 0) return 1;
    Guard guard;
    SoundVoice* pVoice = FindVoice(handle);
    if (!pVoice) return 3;
    if (pVoice->m_Group != SOUNDGROUP_MONO && pVoice->m_Group != SOUNDGROUP_MONO22) return 0;
    return pVoice->SetPan(pan);
}

int SoundSystem::IsPlaying(uint32_t handle, int& playing) {
    Guard guard;
    playing = 0;
    SoundVoice* pVoice = FindVoice(handle);
    if (!pVoice) return 3;
    playing = pVoice->m_State == SOUNDVOICE_REQUESTED || pVoice->m_State == SOUNDVOICE_PLAYING ||
              pVoice->m_State == SOUNDVOICE_PAUSED;
    return 0;
}

int SoundSystem::IsStopping(uint32_t handle) {
    Guard guard;
    SoundVoice* pVoice = FindVoice(handle);
    return pVoice && pVoice->m_Fading && pVoice->m_StopAfterFade ? 1 : 0;
}

int SoundSystem::GetLength(uint32_t handle, float& seconds) {
    Guard guard;
    seconds = 0.0f;
    SoundVoice* pVoice = FindVoice(handle);
    return pVoice ? pVoice->GetLength(seconds) : 3;
}

int SoundSystem::GetPosition(uint32_t handle, float& seconds) {
    Guard guard;
    seconds = 0.0f;
    SoundVoice* pVoice = FindVoice(handle);
    return pVoice ? pVoice->GetPosition(seconds) : 3;
}

namespace sound_system {

// A temporary voice without a group (any rate and channel count) opens the source and reports
// its length; it is destroyed outside the sound lock.
int MeasureLength(const K_String& name, K_ArchiveNode* pArchive, const void* pData, uint32_t size,
                  float& seconds) {
    seconds = 0.0f;
    SoundVoice* pVoice = K_New<SoundVoice>();
    int result = 0;
    {
        Guard guard;
        pVoice->SetGroup(-1, State().pShared);
        pVoice->m_Name = name;
        pVoice->m_pArchive = pArchive;
        pVoice->m_pData = pData;
        pVoice->m_Size = size;
        result = pVoice->Open();
        if (result == 0) result = pVoice->GetLength(seconds);
        pVoice->Reset();
    }
    K_Delete(pVoice);
    return result;
}

} // namespace sound_system

int SoundSystem::GetMemoryLength(const void* pData, uint32_t size, float& seconds) {
    return MeasureLength(K_String(), nullptr, pData, size, seconds);
}

int SoundSystem::GetFileLength(const K_String& name, K_ArchiveNode* pArchive, float& seconds) {
    if (name.IsEmpty()) {
        seconds = 0.0f;
        return 4;
    }
    return MeasureLength(name, pArchive, nullptr, 0, seconds);
}

int SoundSystem::SetMasterVolume(float volume, float fade) {
    Guard guard;
    DeviceState& s = State();
    if (s.masterMuted) {
        s.rememberedMasterVolume = volume;
        return 0;
    }
    return ApplyMasterVolume(volume, fade);
}

int SoundSystem::GetMasterVolume(float& volume) {
    Guard guard;
    volume = State().masterVolume;
    return 0;
}

int SoundSystem::GetRememberedMasterVolume(float& volume) {
    Guard guard;
    volume = State().rememberedMasterVolume;
    return 0;
}

int SoundSystem::SetMasterMute(int mute) {
    Guard guard;
    DeviceState& s = State();
    if (!s.started) return 1;
    if (mute) {
        if (!s.masterMuted) s.rememberedMasterVolume = s.masterVolume;
        const int result = ApplyMasterVolume(0.0f, 0.0f);
        s.masterMuted = 1;
        return result;
    }
    if (!s.masterMuted) return 0;
    s.masterMuted = 0;
    return ApplyMasterVolume(s.rememberedMasterVolume, 0.0f);
}

int SoundSystem::IsMasterMuted() {
    Guard guard;
    return State().masterMuted;
}

int SoundSystem::SetRolloffFactor(float factor) {
    Guard guard;
    State().rolloffFactor = factor;
    State().listenerDirty = 1;
    return 0;
}

int SoundSystem::SetDefaultMinDistance(float distance) {
    Guard guard;
    State().defaultMinDistance = distance;
    return 0;
}

int SoundSystem::GetDefaultMinDistance(float& distance) {
    Guard guard;
    distance = State().defaultMinDistance;
    return 0;
}

int SoundSystem::SetDefaultMaxDistance(float distance) {
    Guard guard;
    State().defaultMaxDistance = distance;
    return 0;
}

int SoundSystem::GetDefaultMaxDistance(float& distance) {
    Guard guard;
    distance = State().defaultMaxDistance;
    return 0;
}

int SoundSystem::Lock() {
    SoundLock().Enter();
    return 0;
}

int SoundSystem::Unlock() {
    SoundLock().Leave();
    return 0;
}

void SoundSystem::Tick() {
    DeviceState& s = State();
    if (s.busy.exchange(1)) return;
    {
        Guard guard;
        if (s.started) {
            for (int i = 0; i < s.voiceCount; ++i) s.pVoices[i].Update();
            // The 3-D voices play as plain mono voices: a listener setting has nothing to commit.
            if (s.counts[SOUNDGROUP_3D] > 0) s.listenerDirty = 0;
        }
    }
    s.busy.store(0);
}

void SoundSystem::MixOutput(void* /*user*/, int16_t* pStereo, uint32_t frames) {
    Guard guard;
    DeviceState& s = State();
    SoundMixer::Mix(s.started ? s.ppBuffers : nullptr, s.started ? uint32_t(s.voiceCount) : 0,
                    pStereo, frames);
}

int SoundSystem::GetVoiceCount() {
    Guard guard;
    return State().voiceCount;
}

SoundVoice* SoundSystem::GetVoice(int index) {
    Guard guard;
    DeviceState& s = State();
    return index >= 0 && index < s.voiceCount ? &s.pVoices[index] : nullptr;
}

SoundVoiceShared* SoundSystem::GetShared() {
    Guard guard;
    return State().pShared;
}

void SoundSystem::SetHandleCounter(uint32_t last) {
    Guard guard;
    State().handleCounter = last;
}
