/*
 * Plays sounds and speech from a fixed pool of instances, which may hold a device voice or merely
 * keep time without one. A positioned play that cannot be heard, or whose event is at its limit,
 * goes without a voice. Update moves the clocks on, works out volume and pan again, and starts or
 * stops voices as things move. The device's callback just queues an instance index;
 * ProcessFinished later frees the instance and releases its cached sample. Update has to run
 * regularly so that finished instances come free. SetRows, SetEnabled and Start come before the
 * plays.
 */
#include "audio/SoundEffects.h"

#include "audio/AudioSeams.h"
#include "audio/SoundRows.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_Thread.h"
#include "k_standard/K_Time.h"
#include "sound/SampleCache.h"
#include "sound/SoundSystem.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace sfx_internal {

// An instance has at most one voice whose callback is still due, so the finished queue of this
// same size has room for them all.
constexpr int kMaxInstances = 256;
// Sound rows run from 0 to 1186 and speech rows from 0 to 2926.
constexpr int kSoundRows = 1187;
constexpr int kSpeechRows = 2927;
// Seconds. A positioned voice that falls silent is stopped over the first time, and one that is
// heard again comes in over the second.
constexpr float kOutOfHearingFade = 0.1f;
constexpr float kComeBackFadeIn = 0.2f;

struct RowEntry {
    // Null until the row is first used. The entry belongs to the cache, so Start and Shutdown
    // reset these pointers along with it.
    SampleEntry* m_pEntry = nullptr;
    // 0 means not measured, and RowLength then tries again.
    float m_Length = 0.0f;
};

struct EffectsState {
    int m_Enabled = 0;
    int m_Started = 0;
    int m_Muted = 0;
    float m_Volume = 1.0f;
    float m_Remembered = 1.0f;
    uint32_t m_HandleCounter = 0;
    uint64_t m_LastUpdate = 0;
    // How much of the pool is in use since Start; the play and update loops end here.
    int m_Count = 0;
    SoundEffectInstance m_Instances[kMaxInstances];
    int m_HoldsEntry[kMaxInstances] = {}; // 1 while the instance's voice holds a cache reference
    // Filled by the device's callback and emptied by ProcessFinished, both under m_FinishedLock.
    int m_Finished[kMaxInstances] = {};
    int m_FinishedCount = 0;
    K_CriticalSection m_FinishedLock;
    uint64_t m_VoicesStarted = 0;  // voices asked of the device (each calls back once)
    uint64_t m_VoicesFinished = 0; // their finished callbacks, as taken by the main thread
    K_ArchiveNode* m_pArchives[4] = {};
    float m_Listener[3] = {0.0f, 0.0f, 0.0f};
    float m_Facing[3] = {1.0f, 0.0f, 0.0f};
    float m_Second[3] = {0.0f, 0.0f, 0.0f};
    SampleCache m_Cache;
    RowEntry m_Sounds[kSoundRows];
    RowEntry m_Speech[kSpeechRows];
    const SoundRows* m_pRows = nullptr;
};

EffectsState& Effects() {
    static EffectsState state;
    return state;
}

bool Finite(float value) {
    return std::isfinite(value);
}

bool FinitePoint(const float* p) {
    // A null point passes, because a play without a position is allowed. Callers that need a point
    // test for null themselves.
    return !p || (Finite(p[0]) && Finite(p[1]) && Finite(p[2]));
}

float Clamp01(float value) {
    // NaN fails both comparisons and comes out unchanged, so callers check Finite first.
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

float NonNegative(float value) {
    return Finite(value) && value > 0.0f ? value : 0.0f;
}

void FreeInstance(SoundEffectInstance& instance) {
    // The caller's old handle finds nothing afterwards, because FindIndex passes over free
    // instances.
    instance = SoundEffectInstance();
}

int IsSpeech(const SoundEffectInstance& instance) {
    return instance.m_Kind == kEffectSpeech2D || instance.m_Kind == kEffectSpeech3D;
}

// The row's cache entry and stored length; null for a row without a file.
RowEntry* EntryOf(int speech, int row) {
    EffectsState& g = Effects();
    // Just the range is checked here; whether the row exists is for FileOf to say.
    if (speech) return row >= 0 && row < kSpeechRows ? &g.m_Speech[row] : nullptr;
    return row >= 0 && row < kSoundRows ? &g.m_Sounds[row] : nullptr;
}

const K_String* FileOf(int speech, int row) {
    EffectsState& g = Effects();
    // The result points into the row itself, so the row tables have to stay alive while it is
    // used.
    if (!g.m_pRows) return nullptr;
    if (speech) {
        const Data_SpeechFX* pRow = g.m_pRows->FindSpeech(row);
        return pRow ? &pRow->m_FileName : nullptr;
    }
    const Data_Sounds* pRow = g.m_pRows->FindSound(row);
    return pRow ? &pRow->m_FileName : nullptr;
}

// Registers the row's file with the cache under the sound lock; null when it cannot be.
SampleEntry* RegisterRow(int speech, int row) {
    RowEntry* pRow = EntryOf(speech, row);
    const K_String* pName = FileOf(speech, row);
    if (!pRow || !pName) return nullptr;
    // The entry is registered once and remembered, so later plays of the row share the same cached
    // data.
    if (!pRow->m_pEntry) pRow->m_pEntry = Effects().m_Cache.Register(*pName);
    return pRow->m_pEntry;
}

// Measures a row's file on first use and remembers the length. 0 means the row cannot be played,
// and the plays refuse it.
float RowLength(int speech, int row) {
    RowEntry* pRow = EntryOf(speech, row);
    if (!pRow) return 0.0f;
    if (pRow->m_Length > 0.0f) return pRow->m_Length;
    SoundSystem::Lock();
    SampleEntry* pEntry = RegisterRow(speech, row);
    const uint8_t* pData = nullptr;
    uint32_t size = 0;
    const int acquired = pEntry && Effects().m_Cache.Acquire(pEntry, pData, size);
    SoundSystem::Unlock();
    if (!acquired) return 0.0f;
    float seconds = 0.0f;
    // The data is held just for the measurement and given back below; StartVoice takes a reference
    // of its own. A failed measurement stores 0, which does not count as known, so the next call
    // measures again.
    if (SoundSystem::GetMemoryLength(pData, size, seconds) != 0 || !Finite(seconds)) seconds = 0.0f;
    Effects().m_Cache.Release(pEntry);
    pRow->m_Length = seconds;
    return seconds;
}

void OnFinished(uintptr_t value) {
    EffectsState& g = Effects();
    g.m_FinishedLock.Enter();
    // Nothing but the index is recorded, because the device may call this on its own thread while
    // the main thread works on the instances.
    if (g.m_FinishedCount < kMaxInstances) g.m_Finished[g.m_FinishedCount++] = int(value);
    g.m_FinishedLock.Leave();
}

void ProcessFinished() {
    EffectsState& g = Effects();
    g.m_FinishedLock.Enter();
    // Counted before the loop, so the tally includes entries the range check below passes over.
    g.m_VoicesFinished += uint64_t(g.m_FinishedCount);
    for (int n = 0; n < g.m_FinishedCount; ++n) {
        const int index = g.m_Finished[n];
        if (index < 0 || index >= g.m_Count) continue;
        SoundEffectInstance& instance = g.m_Instances[index];
        // A sound played by file name holds no cache reference, so the flag decides whether there
        // is one to give back.
        if (g.m_HoldsEntry[index]) {
            RowEntry* pRow = EntryOf(IsSpeech(instance), instance.m_SoundId);
            if (pRow && pRow->m_pEntry) g.m_Cache.Release(pRow->m_pEntry);
            g.m_HoldsEntry[index] = 0;
        }
        // A voice that faded because it went out of hearing leaves its instance virtual, still
        // keeping time, so it can come back. One that ended by itself, failed or was stopped on
        // request is freed.
        if (instance.m_State == kEffectFadingOut && !instance.m_StopRequested) {
            instance.m_State = kEffectVirtual;
            instance.m_VoiceHandle = 0;
        } else {
            FreeInstance(instance);
        }
    }
    g.m_FinishedCount = 0;
    g.m_FinishedLock.Leave();
}

int VoicePlays(uint32_t voice) {
    int playing = 0;
    // The device's call returns 0 for success, and only then does playing carry the answer.
    return voice && SoundSystem::IsPlaying(voice, playing) == 0 && playing;
}

uint32_t NextHandle() {
    EffectsState& g = Effects();
    // 0 stands for no sound, so the counter steps over it when it wraps: after 0xFFFFFFFF comes 1.
    if (++g.m_HandleCounter == 0) ++g.m_HandleCounter;
    return g.m_HandleCounter;
}

// The first free instance, else the least important one above the priority, freed; -1: none.
int TakeInstance(uint32_t priority) {
    EffectsState& g = Effects();
    // A free instance is used before anything is displaced.
    for (int i = 0; i < g.m_Count; ++i)
        if (g.m_Instances[i].m_State == kEffectFree) return i;
    int best = -1;
    uint32_t bestScore = 0;
    for (int i = 0; i < g.m_Count; ++i) {
        const SoundEffectInstance& instance = g.m_Instances[i];
        const int state = instance.m_State;
        if (state != kEffectPlaying && state != kEffectVirtual && state != kEffectWaiting) continue;
        // Higher numbers are less important. A loop counts half, and a one-shot without a voice
        // counts 100 more. For a request at 60, a playing one-shot of 80 scores 80, a loop of 140
        // scores 70 and a virtual one-shot of 50 scores 150, so the virtual one goes.
        uint32_t score = instance.m_Loop ? instance.m_Priority / 2 : instance.m_Priority;
        if (!instance.m_Loop && state != kEffectPlaying) score += 100;
        // The score has to be strictly above the request, so a sound of equal score is never
        // displaced. Among equals the first found is taken.
        if (score > priority && (best < 0 || score > bestScore)) {
            best = i;
            bestScore = score;
        }
    }
    if (best < 0) return -1;
    SoundEffectInstance& victim = g.m_Instances[best];
    if (victim.m_State == kEffectPlaying) {
        victim.m_StopRequested = 1;
        SoundSystem::Stop(victim.m_VoiceHandle, 0.0f);
        ProcessFinished();
        // The instance comes free here only if the callback ran during the stop. Otherwise the new
        // play is refused, since a late callback for this index would free the new sound.
        if (victim.m_State != kEffectFree) return -1;
    } else {
        // Virtual and waiting instances have no voice, so no callback will come to free them.
        FreeInstance(victim);
    }
    return best;
}

int CountsForLimit(const SoundEffectInstance& instance) {
    // Speech and unpositioned sounds carry event -1 and are never held back.
    return instance.m_Kind == kEffectSound3D && instance.m_Event >= 0;
}

// Whether the instance's event already plays as often, or as closely, as it may.
int EventLimitReached(int index) {
    EffectsState& g = Effects();
    const SoundEffectInstance& self = g.m_Instances[index];
    const Data_SoundEvents* pEvent = g.m_pRows ? g.m_pRows->FindEvent(self.m_Event) : nullptr;
    // An event without a row has no limit.
    if (!pEvent) return 0;
    int count = 0;
    for (int i = 0; i < g.m_Count; ++i) {
        const SoundEffectInstance& other = g.m_Instances[i];
        // Instances that are virtual, waiting, paused or fading take no place in the limit.
        if (i == index || other.m_State != kEffectPlaying || other.m_Kind != kEffectSound3D ||
            other.m_Event != self.m_Event)
            continue;
        ++count;
        // Two copies at nearly the same point of the sound count as too close, however few are
        // playing.
        if (std::fabs(other.m_Elapsed - self.m_Elapsed) < SoundEffects::kEventSpacing) return 1;
        // For a loop the distance across the wrap counts too: another copy of 10 s at 9.9 s has
        // 0.1 s to go, which is compared with this one's elapsed time, 0 for a new sound.
        if (self.m_Loop && std::fabs(other.m_Length - other.m_Elapsed - self.m_Elapsed) <
                               SoundEffects::kEventSpacing)
            return 1;
    }
    return count >= pEvent->m_Open5;
}

// Starts the instance on a voice at the volume (before the effect volume).
int StartVoice(int index, float volume) {
    EffectsState& g = Effects();
    SoundEffectInstance& instance = g.m_Instances[index];
    const int speech = IsSpeech(instance);
    // Registering and acquiring happen under one hold of the sound lock; the play itself runs
    // after it is released.
    SoundSystem::Lock();
    SampleEntry* pEntry = RegisterRow(speech, instance.m_SoundId);
    const uint8_t* pData = nullptr;
    uint32_t size = 0;
    const int acquired = pEntry && g.m_Cache.Acquire(pEntry, pData, size);
    SoundSystem::Unlock();
    if (!acquired) {
        // No voice was asked for, so no callback would free the instance. The handle already given
        // to the caller finds nothing from here on.
        FreeInstance(instance);
        return 15;
    }
    // The reference keeps the sample data in memory while the device reads it. ProcessFinished
    // gives it back.
    g.m_HoldsEntry[index] = 1;
    uint32_t voice = 0;
    ++g.m_VoicesStarted; // the device calls back once whether or not the voice starts
    // Starting at m_Elapsed lets a sound that was out of hearing come back at the point it would
    // have reached, not from its beginning.
    const int result = SoundSystem::Play(
        K_String(), nullptr, pData, size, &OnFinished, uintptr_t(index), instance.m_Group, &voice,
        instance.m_Priority, instance.m_Loop, Clamp01(volume * g.m_Volume), instance.m_Pan,
        instance.m_FadeIn, instance.m_Elapsed);
    if (result != 0) {
        // The instance is not freed here: its callback is still due, and ProcessFinished then
        // releases the cache reference and frees it.
        instance.m_State = kEffectFailed;
        instance.m_VoiceHandle = 0;
        return result;
    }
    instance.m_VoiceHandle = voice;
    return 0;
}

// The attenuated volume and pan of a positioned instance, fog included.
void Hear(SoundEffectInstance& instance, float& volume, float& pan) {
    // Copied first, because Attenuate sets the position's height to the listener's, while the fog
    // test needs the point as it was on entry.
    const float heard[3] = {instance.m_Position[0], instance.m_Position[1], instance.m_Position[2]};
    SoundEffects::Attenuate(instance.m_Position, instance.m_MinDistance, instance.m_MaxDistance,
                            instance.m_Volume, volume, pan);
    if (instance.m_FogCheck && !gAudioSeams.IsPointVisible(heard[0], heard[1], heard[2]))
        volume = 0.0f;
}

void StartHeard(int index, float volume, float pan) {
    SoundEffectInstance& instance = Effects().m_Instances[index];
    // An elapsed time outside the file would be an unusable start offset, so the sound begins
    // again.
    if (instance.m_Elapsed < 0.0f || instance.m_Elapsed >= instance.m_Length)
        instance.m_Elapsed = 0.0f;
    if (CountsForLimit(instance) && EventLimitReached(index)) {
        // A waiting instance keeps time, and Update tries it again on each pass while it would be
        // heard.
        instance.m_State = kEffectWaiting;
        return;
    }
    instance.m_State = kEffectPlaying;
    instance.m_FadeIn = kComeBackFadeIn;
    instance.m_Pan = pan;
    StartVoice(index, volume);
}

int FindIndex(uint32_t handle) {
    EffectsState& g = Effects();
    // 0 is the handle of no sound, so it never matches.
    if (!handle) return -1;
    for (int i = 0; i < g.m_Count; ++i)
        if (g.m_Instances[i].m_Handle == handle && g.m_Instances[i].m_State != kEffectFree)
            return i;
    return -1;
}

int IsReady() {
    const EffectsState& g = Effects();
    return g.m_Enabled && g.m_Started && g.m_pRows && SoundSystem::IsStarted();
}

// Shared by the positioned plays of sounds and speech.
int PlayPositioned(int kind, int row, int event, uint32_t* pHandle, int group, uint32_t priority,
                   int loop, float volume, const float* pPosition, float minDistance,
                   float maxDistance, float fadeIn, int fogCheck) {
    if (pHandle) *pHandle = 0;
    if (!IsReady()) return 1;
    if (!Finite(volume) || !FinitePoint(pPosition) || !Finite(minDistance) ||
        !Finite(maxDistance) || !Finite(fadeIn))
        return 1;
    EffectsState& g = Effects();
    const int speech = kind == kEffectSpeech3D;
    if (!FileOf(speech, row)) return 1;
    const int index = TakeInstance(priority);
    if (index < 0) return 1;
    const float length = RowLength(speech, row);
    // The instance taken is still free here, so leaving needs no clean-up.
    if (!(length > 0.0f)) return 1;
    SoundEffectInstance& instance = g.m_Instances[index];
    instance.m_Kind = kind;
    instance.m_SoundId = row;
    instance.m_Event = event;
    instance.m_Group = group;
    instance.m_State = kEffectPlaying;
    instance.m_Priority = priority;
    instance.m_Loop = loop;
    instance.m_Volume = Clamp01(volume);
    instance.m_MinDistance = minDistance;
    instance.m_MaxDistance = maxDistance;
    instance.m_FadeIn = NonNegative(fadeIn);
    instance.m_FogCheck = fogCheck;
    instance.m_Elapsed = 0.0f;
    instance.m_Length = length;
    // The handle is given out even when the sound begins without a voice, so the caller can still
    // stop, pause or move it.
    instance.m_Handle = NextHandle();
    if (pHandle) *pHandle = instance.m_Handle;
    float heard = instance.m_Volume;
    if (pPosition) {
        for (int k = 0; k < 3; ++k) instance.m_Position[k] = pPosition[k];
        Hear(instance, heard, instance.m_Pan);
    } else {
        // Without a position the sound plays at its own volume, and Update leaves its volume and
        // pan alone until SetPosition gives it a point.
        instance.m_NoPosition = 1;
    }
    // Out of hearing counts as success: the instance is virtual, and Update starts its voice once
    // it can be heard.
    if (!(heard > 0.0f)) {
        instance.m_State = kEffectVirtual;
        return 0;
    }
    if (CountsForLimit(instance) && EventLimitReached(index)) {
        instance.m_State = kEffectWaiting;
        return 0;
    }
    return StartVoice(index, heard);
}

// Unpositioned plays never go virtual or wait. They ask for a voice at once, and their end is
// known from the device's callback, since Update does not keep time for them.
int Play2D(int kind, int row, uint32_t* pHandle, int group, uint32_t priority, int loop,
           float volume, float pan, float fadeIn) {
    if (pHandle) *pHandle = 0;
    if (!IsReady()) return 1;
    if (!Finite(volume) || !Finite(pan) || !Finite(fadeIn)) return 1;
    EffectsState& g = Effects();
    const int speech = kind == kEffectSpeech2D;
    if (!FileOf(speech, row)) return 1;
    const int index = TakeInstance(priority);
    if (index < 0) return 1;
    const float length = RowLength(speech, row);
    if (!(length > 0.0f)) return 1;
    SoundEffectInstance& instance = g.m_Instances[index];
    instance.m_Kind = kind;
    instance.m_SoundId = row;
    instance.m_Event = -1;
    instance.m_Group = group;
    instance.m_State = kEffectPlaying;
    instance.m_Priority = priority;
    instance.m_Loop = loop;
    instance.m_Volume = Clamp01(volume);
    instance.m_Pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    instance.m_FadeIn = NonNegative(fadeIn);
    instance.m_NoPosition = 1;
    instance.m_Length = length;
    instance.m_Handle = NextHandle();
    if (pHandle) *pHandle = instance.m_Handle;
    return StartVoice(index, instance.m_Volume);
}

void ApplyVolumes() {
    EffectsState& g = Effects();
    for (int i = 0; i < g.m_Count; ++i) {
        const SoundEffectInstance& instance = g.m_Instances[i];
        // Instances without a voice need no call, because StartVoice multiplies the effect volume
        // in when they start.
        if (instance.m_State == kEffectPlaying && instance.m_VoiceHandle)
            SoundSystem::SetVolume(instance.m_VoiceHandle, Clamp01(instance.m_Volume * g.m_Volume),
                                   0.0f);
    }
}

const char16_t* const kArchivePaths[4] = {u"Sound\\SFX.V2E", u"Sound\\SPEECHFX.V2E",
                                          u"Sound\\SFX2.V2E", u"Sound\\SPEECHFX2.V2E"};

} // namespace sfx_internal

using namespace sfx_internal;

void SoundEffects::SetRows(const SoundRows* pRows) {
    Effects().m_pRows = pRows;
}

void SoundEffects::SetEnabled(int enabled) {
    Effects().m_Enabled = enabled;
}

int SoundEffects::IsEnabled() {
    return Effects().m_Enabled;
}

int SoundEffects::IsStarted() {
    return Effects().m_Started;
}

int SoundEffects::Start(int instanceCount) {
    EffectsState& g = Effects();
    if (!g.m_Enabled) return 0;
    // A count of 0 or less turns effects off and still returns success.
    if (instanceCount <= 0) {
        g.m_Enabled = 0;
        return 0;
    }
    if (g.m_Started) return 13;
    g.m_Volume = 1.0f;
    g.m_Remembered = 1.0f;
    g.m_Muted = 0;
    g.m_Started = 1;
    for (RowEntry& entry : g.m_Sounds) entry = RowEntry();
    for (RowEntry& entry : g.m_Speech) entry = RowEntry();
    g.m_Cache.Init(SampleCache::kGameBudget);
    // A request for more than the pool holds is cut down to it: 300 gives 256.
    g.m_Count = instanceCount < kMaxInstances ? instanceCount : kMaxInstances;
    for (int i = 0; i < kMaxInstances; ++i) {
        FreeInstance(g.m_Instances[i]);
        g.m_HoldsEntry[i] = 0;
    }
    g.m_FinishedCount = 0;
    g.m_VoicesStarted = g.m_VoicesFinished = 0;
    for (int i = 0; i < 4; ++i) g.m_pArchives[i] = K_ArchiveRegistry::Open(kArchivePaths[i], 1, 0);
    // Set here so that the first Update measures from the start and not from a stale time.
    g.m_LastUpdate = K_GetPerformanceCounter();
    // Stored settings: a volume that is not a number or below 0 counts as 0, above 1 as 1.
    float volume = 1.0f;
    // The test also turns NaN into 0. The volume comes before the mute, because SetMute keeps the
    // current volume to restore later.
    if (K_RegistryReadFloat(K_String("SFXVolume"), volume))
        SetVolume(volume >= 0.0f ? volume : 0.0f);
    int mute = 0;
    if (K_RegistryReadDword(K_String("SFXMute"), mute)) SetMute(mute);
    return 0;
}

void SoundEffects::SaveSettings() {
    const EffectsState& g = Effects();
    // While muted m_Volume is 0, so the remembered volume is the one worth saving. Its bits are
    // written unchanged, as a float.
    const float volume = g.m_Muted ? g.m_Remembered : g.m_Volume;
    uint32_t bits = 0;
    std::memcpy(&bits, &volume, sizeof bits);
    K_RegistryWriteDword(K_String("SFXMute"), uint32_t(g.m_Muted));
    K_RegistryWriteDword(K_String("SFXVolume"), bits);
}

int SoundEffects::Shutdown(float fade) {
    EffectsState& g = Effects();
    if (!g.m_Enabled) return 0;
    if (!SoundSystem::IsStarted()) return 12;
    if (!g.m_Started) return 14;
    fade = NonNegative(fade);
    StopAll(fade);
    if (fade > 0.0f) {
        // The device may have stopped ticking: the wait ends with the fade and a second more,
        // and whatever still plays is then stopped at once.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(int64_t(fade * 1000.0f) + 1000);
        int playing = 1;
        while (IsPlaying(playing) == 0 && playing && std::chrono::steady_clock::now() < deadline) {
            // Update is needed inside the wait: ProcessFinished, which it calls, is what takes
            // ended instances out of the playing states.
            Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (int i = 0; i < g.m_Count; ++i)
        if (g.m_Instances[i].m_VoiceHandle) SoundSystem::Stop(g.m_Instances[i].m_VoiceHandle, 0.0f);
    // The finished voices give back their cache references here, before the cache is cleared
    // below.
    ProcessFinished();
    g.m_Started = 0;
    g.m_Volume = 0.0f;
    g.m_Cache.Clear();
    for (RowEntry& entry : g.m_Sounds) entry = RowEntry();
    for (RowEntry& entry : g.m_Speech) entry = RowEntry();
    for (K_ArchiveNode*& pArchive : g.m_pArchives) {
        K_ArchiveRegistry::Release(pArchive);
        pArchive = nullptr;
    }
    for (int i = 0; i < kMaxInstances; ++i) {
        FreeInstance(g.m_Instances[i]);
        g.m_HoldsEntry[i] = 0;
    }
    return 0;
}

void SoundEffects::Update() {
    EffectsState& g = Effects();
    if (!g.m_Started) return;
    // First, so that the loop below sees voices that have already ended as free or virtual.
    ProcessFinished();
    const uint64_t now = K_GetPerformanceCounter();
    float dt = K_SecondsBetween(g.m_LastUpdate, now);
    g.m_LastUpdate = now;
    // A clock difference that is negative or not finite counts as no time, so elapsed times never
    // run backwards.
    if (!Finite(dt) || dt < 0.0f) dt = 0.0f;
    for (int i = 0; i < g.m_Count; ++i) {
        SoundEffectInstance& instance = g.m_Instances[i];
        if (instance.m_State == kEffectFree) continue;
        // Only positioned kinds keep time here; the others end through their callback.
        if (instance.m_Kind != kEffectSound3D && instance.m_Kind != kEffectSpeech3D) continue;
        if (instance.m_State >= kEffectPausedPlaying) continue;
        // Time also runs for instances without a voice, so they return at the right point or run
        // out.
        instance.m_Elapsed += dt;
        const int state = instance.m_State;
        if (instance.m_Elapsed >= instance.m_Length) {
            if (instance.m_Loop && state >= kEffectPlaying && state <= kEffectWaiting) {
                // The remainder keeps the place within the loop: 7.5 s into a 3 s loop is 1.5 s.
                if (instance.m_Length > 0.0f)
                    instance.m_Elapsed = std::fmod(instance.m_Elapsed, instance.m_Length);
                else
                    instance.m_Elapsed = 0.0f;
            } else if (state == kEffectVirtual || state == kEffectWaiting) {
                // A one-shot that runs out unheard has no voice, so it is freed here. A playing
                // one is left to its callback.
                FreeInstance(instance);
                continue;
            }
        }
        if ((state == kEffectPlaying || state == kEffectVirtual || state == kEffectWaiting) &&
            !instance.m_NoPosition) {
            float volume = 0.0f;
            float pan = 0.0f;
            Hear(instance, volume, pan);
            if (volume > 0.0f) {
                if (state == kEffectPlaying) {
                    instance.m_Pan = pan;
                    SoundSystem::SetPan(instance.m_VoiceHandle, pan);
                    SoundSystem::SetVolume(instance.m_VoiceHandle, Clamp01(volume * g.m_Volume),
                                           0.0f);
                } else {
                    // The event limit is checked again first, so the instance may end up waiting
                    // instead of playing.
                    StartHeard(i, volume, pan);
                }
            } else if (state == kEffectPlaying) {
                // The state changes before the stop, so that the finished callback is read as out
                // of hearing and makes the instance virtual. A later Update can then bring it
                // back.
                instance.m_State = kEffectFadingOut;
                SoundSystem::Stop(instance.m_VoiceHandle, kOutOfHearingFade);
            } else if (state == kEffectWaiting) {
                // Out of hearing it no longer waits for a place in its event; that is tested again
                // when it is heard.
                instance.m_State = kEffectVirtual;
            }
        } else if (state == kEffectFadingOut && VoicePlays(instance.m_VoiceHandle) &&
                   !SoundSystem::IsStopping(instance.m_VoiceHandle)) {
            // Asks again for the stop if the voice still plays and is not already stopping.
            SoundSystem::Stop(instance.m_VoiceHandle, kOutOfHearingFade);
        }
    }
}

int SoundEffects::Play2DEvent(int soundId, uint32_t* pHandle, int group, uint32_t priority,
                              int loop, float volume, float pan, float fadeIn) {
    return Play2D(kEffectSound2D, soundId, pHandle, group, priority, loop, volume, pan, fadeIn);
}

int SoundEffects::Play3D(int soundId, int event, uint32_t* pHandle, int group, uint32_t priority,
                         int loop, float volume, const float* pPosition, float minDistance,
                         float maxDistance, float fadeIn, int fogCheck) {
    return PlayPositioned(kEffectSound3D, soundId, event, pHandle, group, priority, loop, volume,
                          pPosition, minDistance, maxDistance, fadeIn, fogCheck);
}

int SoundEffects::PlaySpeech2D(int speechId, uint32_t* pHandle, uint32_t priority, float volume,
                               float pan) {
    // Unpositioned speech is always group 0, plays once and has no fade-in.
    return Play2D(kEffectSpeech2D, speechId, pHandle, 0, priority, 0, volume, pan, 0.0f);
}

int SoundEffects::PlaySpeech3D(int speechId, uint32_t* pHandle, uint32_t priority, float volume,
                               const float* pPosition, float minDistance, float maxDistance) {
    // Positioned speech has no event, so no event limit applies, and the fog test is always on.
    return PlayPositioned(kEffectSpeech3D, speechId, -1, pHandle, 0, priority, 0, volume, pPosition,
                          minDistance, maxDistance, 0.0f, 1);
}

int SoundEffects::PlayFile(const K_String& name, uint32_t* pHandle, K_ArchiveNode* pArchive,
                           int group, uint32_t priority, int loop, float volume, float pan,
                           float fadeIn) {
    if (pHandle) *pHandle = 0;
    EffectsState& g = Effects();
    // The rows are not needed for a file played by name, so their absence does not refuse it.
    if (!g.m_Enabled || !g.m_Started || !SoundSystem::IsStarted()) return 1;
    if (!Finite(volume) || !Finite(pan) || !Finite(fadeIn)) return 1;
    const int index = TakeInstance(priority);
    if (index < 0) return 1;
    float length = 0.0f;
    if (SoundSystem::GetFileLength(name, pArchive, length) != 0 || !(length > 0.0f)) return 1;
    SoundEffectInstance& instance = g.m_Instances[index];
    instance.m_Kind = kEffectSound2D;
    instance.m_State = kEffectPlaying;
    instance.m_Group = group;
    instance.m_Priority = priority;
    instance.m_Loop = loop;
    instance.m_Volume = Clamp01(volume);
    instance.m_Pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    instance.m_FadeIn = NonNegative(fadeIn);
    instance.m_NoPosition = 1;
    instance.m_Length = length;
    instance.m_Handle = NextHandle();
    if (pHandle) *pHandle = instance.m_Handle;
    uint32_t voice = 0;
    ++g.m_VoicesStarted;
    // The device reads the file itself, so no cache reference is taken and m_HoldsEntry stays 0
    // for this instance.
    const int result = SoundSystem::Play(
        name, pArchive, nullptr, 0, &OnFinished, uintptr_t(index), group, &voice, priority, loop,
        Clamp01(instance.m_Volume * g.m_Volume), instance.m_Pan, instance.m_FadeIn, 0.0f);
    if (result != 0) {
        instance.m_State = kEffectFailed;
        return result;
    }
    instance.m_VoiceHandle = voice;
    return 0;
}

int SoundEffects::Stop(uint32_t handle, float fade) {
    const int index = FindIndex(handle);
    if (index < 0) return 1;
    SoundEffectInstance& instance = Effects().m_Instances[index];
    // Set before the state is looked at: a voice already fading out of hearing is then freed when
    // it ends and does not turn virtual.
    instance.m_StopRequested = 1;
    switch (instance.m_State) {
    case kEffectPlaying:
    case kEffectFadingOut:
    case kEffectPausedPlaying:
        if (instance.m_VoiceHandle) SoundSystem::Stop(instance.m_VoiceHandle, NonNegative(fade));
        break;
    case kEffectVirtual:
    case kEffectWaiting:
    case kEffectPausedVirtual:
    case kEffectPausedWaiting:
        // With no voice there is no callback to wait for.
        FreeInstance(instance);
        break;
    default:
        break; // failed: freed when its callback is processed
    }
    return 0;
}

int SoundEffects::Pause(uint32_t handle, float fade) {
    const int index = FindIndex(handle);
    if (index < 0) return 1;
    SoundEffectInstance& instance = Effects().m_Instances[index];
    fade = NonNegative(fade);
    switch (instance.m_State) {
    case kEffectPlaying:
        // A voice already asked to stop is stopped, not paused, so a pause cannot hold back its
        // end.
        if (instance.m_StopRequested) {
            SoundSystem::Stop(instance.m_VoiceHandle, fade);
        } else {
            SoundSystem::Pause(instance.m_VoiceHandle, fade);
            // Each paused state remembers the one it came from, so Resume can put it back. Update
            // passes over paused instances, so their time stands still.
            instance.m_State = kEffectPausedPlaying;
        }
        break;
    case kEffectVirtual:
        instance.m_State = kEffectPausedVirtual;
        break;
    case kEffectWaiting:
        instance.m_State = kEffectPausedWaiting;
        break;
    default:
        // A sound that is fading out, failed or already paused is left as it is, and the call
        // still returns 0.
        break;
    }
    return 0;
}

int SoundEffects::Resume(uint32_t handle, float fade) {
    const int index = FindIndex(handle);
    if (index < 0) return 1;
    SoundEffectInstance& instance = Effects().m_Instances[index];
    switch (instance.m_State) {
    case kEffectPausedPlaying:
        instance.m_State = kEffectPlaying;
        return SoundSystem::Resume(instance.m_VoiceHandle, NonNegative(fade));
    case kEffectPausedVirtual:
        // No voice is started here; the next Update does that if the sound can be heard.
        instance.m_State = kEffectVirtual;
        return 0;
    case kEffectPausedWaiting:
        instance.m_State = kEffectWaiting;
        return 0;
    default:
        // Nothing was paused, so nothing was done.
        return 1;
    }
}

void SoundEffects::StopAll(float fade) {
    EffectsState& g = Effects();
    // Stop may free an instance, but instances never move within the pool, so the loop goes on
    // unharmed.
    for (int i = 0; i < g.m_Count; ++i)
        if (g.m_Instances[i].m_Handle) Stop(g.m_Instances[i].m_Handle, fade);
}

void SoundEffects::PauseAll(float fade, uint32_t lowestPriority) {
    EffectsState& g = Effects();
    // Higher numbers are less important: with lowestPriority 50, sounds of 50 and 80 pause while
    // one of 20 plays on. A value of 0 takes them all.
    for (int i = 0; i < g.m_Count; ++i)
        if (g.m_Instances[i].m_Handle && g.m_Instances[i].m_Priority >= lowestPriority)
            Pause(g.m_Instances[i].m_Handle, fade);
}

void SoundEffects::ResumeAll(float fade, uint32_t lowestPriority) {
    EffectsState& g = Effects();
    for (int i = 0; i < g.m_Count; ++i) {
        const SoundEffectInstance& instance = g.m_Instances[i];
        // The comparison takes in kEffectPausedPlaying and the states numbered after it; Resume
        // refuses those that are not paused.
        if (instance.m_State >= kEffectPausedPlaying && instance.m_Priority >= lowestPriority)
            Resume(instance.m_Handle, fade);
    }
}

int SoundEffects::SetInstanceVolume(uint32_t handle, float volume) {
    const int index = FindIndex(handle);
    if (index < 0 || !Finite(volume)) return 1;
    SoundEffectInstance& instance = Effects().m_Instances[index];
    instance.m_Volume = Clamp01(volume);
    // Without a voice the stored volume is enough: it is used when a voice starts.
    if (instance.m_VoiceHandle)
        SoundSystem::SetVolume(instance.m_VoiceHandle,
                               Clamp01(instance.m_Volume * Effects().m_Volume), 0.0f);
    return 0;
}

int SoundEffects::SetPosition(uint32_t handle, const float* pPosition) {
    const int index = FindIndex(handle);
    // Null is tested separately, because FinitePoint lets it pass.
    if (index < 0 || !pPosition || !FinitePoint(pPosition)) return 1;
    SoundEffectInstance& instance = Effects().m_Instances[index];
    for (int k = 0; k < 3; ++k) instance.m_Position[k] = pPosition[k];
    // A positioned kind that was played without a point follows the listener from the next Update
    // on.
    instance.m_NoPosition = 0;
    return 0;
}

int SoundEffects::IsSoundActive(uint32_t handle) {
    const EffectsState& g = Effects();
    // True for instances that are virtual, waiting or paused as well, so a silent sound still
    // counts as active.
    return g.m_Enabled && SoundSystem::IsStarted() && g.m_Started && FindIndex(handle) >= 0;
}

int SoundEffects::IsPlaying(int& playing) {
    const EffectsState& g = Effects();
    playing = 0;
    for (int i = 0; i < g.m_Count; ++i) {
        const int state = g.m_Instances[i].m_State;
        // Counts instances in the states that hold a voice, paused ones included; virtual and
        // waiting ones do not count. The answer is in playing, and the return value is always 0.
        if (state == kEffectPlaying || state == kEffectFadingOut || state == kEffectPausedPlaying)
            playing = 1;
    }
    return 0;
}

void SoundEffects::SetListenerPosition(const float* pPoint) {
    // A missing or non-finite point leaves the listener where it was.
    if (!pPoint || !FinitePoint(pPoint)) return;
    for (int k = 0; k < 3; ++k) Effects().m_Listener[k] = pPoint[k];
}

void SoundEffects::SetListener(const float* pFacing, const float* pSecond) {
    if (pFacing && FinitePoint(pFacing))
        for (int k = 0; k < 3; ++k) Effects().m_Facing[k] = pFacing[k];
    if (pSecond && FinitePoint(pSecond))
        for (int k = 0; k < 3; ++k) Effects().m_Second[k] = pSecond[k];
}

int SoundEffects::SetVolume(float volume) {
    if (!Finite(volume)) return 1;
    EffectsState& g = Effects();
    volume = Clamp01(volume);
    // The mute stays in force, and the new volume is heard once it is lifted.
    if (g.m_Muted) {
        g.m_Remembered = volume;
        return 0;
    }
    g.m_Volume = volume;
    ApplyVolumes();
    return 0;
}

float SoundEffects::GetVolume() {
    return Effects().m_Volume;
}

float SoundEffects::GetRememberedVolume() {
    return Effects().m_Remembered;
}

int SoundEffects::SetMute(int mute) {
    EffectsState& g = Effects();
    mute = mute ? 1 : 0;
    // Asking for the state already set returns 1. Without this, a second mute would overwrite the
    // remembered volume with 0.
    if (mute == g.m_Muted) return 1;
    if (mute) {
        g.m_Remembered = g.m_Volume;
        g.m_Volume = 0.0f;
    } else {
        g.m_Volume = g.m_Remembered;
    }
    g.m_Muted = mute;
    ApplyVolumes();
    return 0;
}

int SoundEffects::IsMuted() {
    return Effects().m_Muted;
}

int SoundEffects::GetFileLength(const K_String& name, K_ArchiveNode* pArchive, float& seconds) {
    return SoundSystem::GetFileLength(name, pArchive, seconds);
}

int SoundEffects::GetInstanceCount() {
    return Effects().m_Count;
}

const SoundEffectInstance* SoundEffects::GetInstance(int index) {
    // The pointer leads into the pool, whose instances are reused, so it does not stand for the
    // same sound for long.
    return index >= 0 && index < Effects().m_Count ? &Effects().m_Instances[index] : nullptr;
}

const SoundEffectInstance* SoundEffects::FindInstance(uint32_t handle) {
    const int index = FindIndex(handle);
    return index < 0 ? nullptr : &Effects().m_Instances[index];
}

void SoundEffects::GetVoiceTally(uint64_t& started, uint64_t& finished) {
    EffectsState& g = Effects();
    // Equal numbers mean that the callback of each voice asked for has been taken by
    // ProcessFinished.
    g.m_FinishedLock.Enter();
    started = g.m_VoicesStarted;
    finished = g.m_VoicesFinished;
    g.m_FinishedLock.Leave();
}

SampleCache& SoundEffects::GetCache() {
    return Effects().m_Cache;
}

// Turns a point into a volume that falls off in a straight line and a pan from -1 for the left to
// 1 for the right. The caller's point is changed: its height becomes the listener's.
void SoundEffects::Attenuate(float position[3], float minDistance, float maxDistance, float volume,
                             float& outVolume, float& outPan) {
    const EffectsState& g = Effects();
    const float* listener = g.m_Listener;
    float r[3];
    for (int k = 0; k < 3; ++k) r[k] = position[k] - listener[k];
    const float d = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // With distances 10 and 110, a point 60 away at volume 0.8 gives 0.8 * (1 - 50 / 100) = 0.4.
    // The division is reached only between the two distances, so maxDistance is then above
    // minDistance and the divisor is not 0.
    if (d <= minDistance)
        outVolume = volume;
    else if (d > maxDistance)
        outVolume = 0.0f;
    else
        outVolume = volume * (1.0f - (d - minDistance) / (maxDistance - minDistance));

    // Pan across the horizontal facing; from here on the point is measured at the listener's
    // height.
    float f[3] = {g.m_Facing[0], g.m_Facing[1], 0.0f};
    const float length = std::sqrt(f[0] * f[0] + f[1] * f[1]);
    // A facing straight up or down has no horizontal part and stays 0, which avoids dividing by 0.
    if (length > 0.0f) {
        f[0] /= length;
        f[1] /= length;
    }
    position[2] = listener[2];
    r[2] = 0.0f;
    const float along = r[0] * f[0] + r[1] * f[1];
    // What remains of the offset once the part along the facing is taken out; its length is how
    // far to the side the point lies. Facing (1, 0) with the point at (3, 4) from the listener,
    // along is 3 and side is 4.
    const float across[2] = {f[0] * along - r[0], f[1] * along - r[1]};
    const float side = std::sqrt(across[0] * across[0] + across[1] * across[1]);
    // The pan grows with the distance to the side and is full from minDistance on. With side 4 and
    // minDistance 10 it is 1 - 6 / 10 = 0.4.
    float magnitude = side >= minDistance ? 1.0f : 1.0f - (minDistance - side) / minDistance;
    // A result that is not finite, such as from an overflowing distance, counts as a full pan.
    if (!Finite(magnitude)) magnitude = 1.0f;
    // The facing turned a quarter to the left. Comparing both points along it gives the side:
    // facing (1, 0) from the origin, the point (3, 4) has 4 against 0, so it lies left and the pan
    // of 0.4 becomes -0.4.
    const float left[3] = {-f[1], f[0], f[2]};
    const float leftOfPoint = left[0] * position[0] + left[1] * position[1] + left[2] * position[2];
    const float leftOfListener =
        left[0] * listener[0] + left[1] * listener[1] + left[2] * listener[2];
    outPan = leftOfPoint > leftOfListener ? -magnitude : magnitude;
}
