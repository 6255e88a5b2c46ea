#pragma once
// The sound device: a fixed set of streaming voices in four groups (stereo, mono, 3-D and mono
// at 22 kHz), created once by Init, refilled by a periodic timer thread, mixed by our own mixer
// into one output. One global state behind static operations; every operation returns the
// device's error code (0 success, 1 to 11 as listed in SoundSystem.cpp) and takes the sound lock.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_String.h"
#include "sound/SoundVoice.h"

#include <cstdint>

class SoundOutput;

class SoundSystem {
public:
    // Instead of a window the device is given its output (it stays the caller's and must outlive
    // the device). runTimer 0 starts no timer thread: the owner calls Tick itself.
    static int Init(SoundOutput* pOutput, uint32_t timerPeriod, uint32_t timerResolution,
                    int monoCount, int stereoCount, int count3D, int count22k, int runTimer = 1);
    static int Shutdown();
    static int IsStarted();

    // An empty name plays the WAV file held in data/size (it must stay valid while the sound
    // plays); otherwise the named file in the archive (null: disk, then every mounted archive).
    static int Play(const K_String& name, K_ArchiveNode* pArchive, const void* pData, uint32_t size,
                    SoundFinishedCallback pCallback, uintptr_t userValue, int group,
                    uint32_t* pHandle, uint32_t priority, int loop, float volume, float pan,
                    float fadeIn, float startOffset);
    static int Stop(uint32_t handle, float fade);
    static int Pause(uint32_t handle, float fade);
    static int Resume(uint32_t handle, float fade);
    static int SetVolume(uint32_t handle, float volume, float fade);
    static int SetPan(uint32_t handle, float pan);
    static int IsPlaying(uint32_t handle, int& playing);
    static int IsStopping(uint32_t handle);
    static int GetLength(uint32_t handle, float& seconds);
    static int GetPosition(uint32_t handle, float& seconds);
    static int GetMemoryLength(const void* pData, uint32_t size, float& seconds);
    static int GetFileLength(const K_String& name, K_ArchiveNode* pArchive, float& seconds);
    static int SetMasterVolume(float volume, float fade);
    static int GetMasterVolume(float& volume);
    static int GetRememberedMasterVolume(float& volume);
    static int SetMasterMute(int mute);
    static int IsMasterMuted();
    static int SetRolloffFactor(float factor);
    static int SetDefaultMinDistance(float distance);
    static int GetDefaultMinDistance(float& distance);
    static int SetDefaultMaxDistance(float distance);
    static int GetDefaultMaxDistance(float& distance);
    static int Lock();
    static int Unlock();

    // One timer tick: every voice updated in index order under the sound lock. A tick that
    // finds another one running returns at once.
    static void Tick();
    // The outputs' mixing function: mixes every playing voice under the sound lock.
    static void MixOutput(void* user, int16_t* pStereo, uint32_t frames);

    // For tests and tools: the voices in index order, the state they share, and the last handle
    // given out.
    static int GetVoiceCount();
    static SoundVoice* GetVoice(int index);
    static SoundVoiceShared* GetShared();
    static void SetHandleCounter(uint32_t last);
};
