#pragma once
// The sound-effect player: a fixed pool of effect instances above the device's voices. It works
// out each positioned instance's volume from its distance to the listener and its pan from the
// side of the camera's facing it lies on, silences what the fog hides, keeps instances out of
// hearing as virtual sounds whose time runs on without a voice, limits the instances of one
// sound event and steals instances by priority when the pool is full. Files come through the
// sample cache and play from memory. Main thread only, except the device's finished callback,
// which only queues the instance under the finished lock.
//
// Results: 0 success, 1 nothing played or no such handle, 12 device not started, 13 already
// started, 14 not started, 15 the file could not be registered or loaded; others are the
// device's.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_String.h"

#include <cstdint>

class SampleCache;
class SoundRows;

enum SoundEffectState : int {
    kEffectFree = 0,
    kEffectFailed = 1,
    kEffectPlaying = 2,
    kEffectFadingOut = 3,
    kEffectVirtual = 4,
    kEffectWaiting = 5,
    kEffectPausedPlaying = 6,
    kEffectPausedVirtual = 7,
    kEffectPausedWaiting = 8,
};

enum SoundEffectKind : int {
    kEffectSound2D = 0,
    kEffectSound3D = 1,
    kEffectSpeech2D = 3,
    kEffectSpeech3D = 4,
};

struct SoundEffectInstance {
    uint32_t m_Handle = 0;
    uint32_t m_VoiceHandle = 0;
    int m_State = kEffectFree;
    int m_Group = -1;
    int m_Kind = -1;
    int m_SoundId = -1;
    int m_Event = -1;
    uint32_t m_Priority = 100;
    int m_Loop = 0;
    float m_Volume = 0.0f;
    float m_FadeIn = 0.0f;
    int m_FogCheck = 1;
    float m_Pan = 0.0f;
    float m_Position[3] = {0.0f, 0.0f, 0.0f};
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    int m_NoPosition = 0;
    float m_Length = 0.0f;
    float m_Elapsed = 0.0f;
    int m_StopRequested = 0;
};

class SoundEffects {
public:
    static constexpr int kGameInstances = 64;
    static constexpr float kEventSpacing = 0.2f; // seconds between two instances of one event

    // The rows the player reads (the game's database, or a test's); kept, not owned.
    static void SetRows(const SoundRows* pRows);
    static void SetEnabled(int enabled);
    static int IsEnabled();
    static int Start(int instanceCount);
    static int Shutdown(float fade);
    static int IsStarted();
    static void Update();

    static int Play2DEvent(int soundId, uint32_t* pHandle, int group, uint32_t priority, int loop,
                           float volume, float pan, float fadeIn);
    // pPosition null: no position, the base volume as given.
    static int Play3D(int soundId, int event, uint32_t* pHandle, int group, uint32_t priority,
                      int loop, float volume, const float* pPosition, float minDistance,
                      float maxDistance, float fadeIn, int fogCheck);
    static int PlaySpeech2D(int speechId, uint32_t* pHandle, uint32_t priority, float volume,
                            float pan);
    static int PlaySpeech3D(int speechId, uint32_t* pHandle, uint32_t priority, float volume,
                            const float* pPosition, float minDistance, float maxDistance);
    static int PlayFile(const K_String& name, uint32_t* pHandle, K_ArchiveNode* pArchive, int group,
                        uint32_t priority, int loop, float volume, float pan, float fadeIn);

    static int Stop(uint32_t handle, float fade);
    static int Pause(uint32_t handle, float fade);
    static int Resume(uint32_t handle, float fade);
    static void StopAll(float fade);
    static void PauseAll(float fade, uint32_t lowestPriority);
    static void ResumeAll(float fade, uint32_t lowestPriority);
    static int SetInstanceVolume(uint32_t handle, float volume);
    static int SetPosition(uint32_t handle, const float* pPosition);
    static int IsSoundActive(uint32_t handle);
    static int IsPlaying(int& playing);

    static void SetListenerPosition(const float* pPoint);
    static void SetListener(const float* pFacing, const float* pSecond);

    static int SetVolume(float volume);
    static float GetVolume();
    static float GetRememberedVolume();
    static int SetMute(int mute);
    static int IsMuted();
    // Registry "SFXMute" and "SFXVolume" (the remembered volume while muted).
    static void SaveSettings();
    static int GetFileLength(const K_String& name, K_ArchiveNode* pArchive, float& seconds);

    // For the sound manager, tests and tools.
    static int GetInstanceCount();
    static const SoundEffectInstance* GetInstance(int index);
    static const SoundEffectInstance* FindInstance(uint32_t handle);
    static SampleCache& GetCache();
    // Voices asked of the device since Start (started or refused: each calls back once) and
    // finished callbacks taken: equal once every voice has ended and Update has run, when no
    // callback was lost or taken twice.
    static void GetVoiceTally(uint64_t& started, uint64_t& finished);

    // Volume and pan of a base volume at a point for the listener (the attenuation the update
    // uses; the point's height is replaced by the listener's, as the stored position is).
    static void Attenuate(float position[3], float minDistance, float maxDistance, float volume,
                          float& outVolume, float& outPan);
};
