#pragma once
// One voice of the sound device: holds one play request at a time and streams it into its ring,
// decoding whole source blocks into the free part every tick, padding with silence after the
// end and joining the end of a looping sound exactly to its start. Also runs the voice's timed
// fades. Owned by the device's voice array; touched only under the sound lock.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "sound/AcmStream.h"
#include "sound/SoundMixer.h"
#include "sound/WaveFile.h"
#include "sound/WaveFormat.h"

#include <cstdint>

// Called once when a sound ends, is stopped, is stolen or fails to start.
using SoundFinishedCallback = void (*)(uintptr_t userValue);

// What every voice shares with the device: the master volume, the clock of fades and pauses,
// and the scratch buffers of the refill (used only inside a tick).
struct SoundVoiceShared {
    static constexpr uint32_t kScratchSize = SoundBuffer::kSize;

    float m_MasterVolume = 1.0f;
    K_Clock m_Clock;
    uint8_t m_ReadScratch[kScratchSize];
    uint8_t m_DecodeScratch[kScratchSize];
    uint8_t m_LoopReadScratch[kScratchSize];
    uint8_t m_LoopScratch[kScratchSize];
};

enum SoundVoiceState : int {
    SOUNDVOICE_REQUESTED = 0,
    SOUNDVOICE_PLAYING = 1,
    SOUNDVOICE_FINISHED = 2,
    SOUNDVOICE_PAUSED = 3,
    SOUNDVOICE_FREE = 4,
};

enum SoundVoiceGroup : int {
    SOUNDGROUP_MONO = 0,
    SOUNDGROUP_STEREO = 1,
    SOUNDGROUP_3D = 2,
    SOUNDGROUP_MONO22 = 3,
};

class SoundVoice {
public:
    static constexpr uint32_t kRingSize = SoundBuffer::kSize;

    SoundVoice() = default;
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;

    // The group's ring format; 1 for a group outside 0..3.
    static int GetGroupFormat(int group, uint32_t& channels, uint32_t& samplesPerSec);
    // Linear 0..1 to hundredths of a decibel (12 dB less for every halving), and -1..1 to the
    // pan in the same units.
    static int32_t ConvertVolume(float volume);
    static int32_t ConvertPan(float pan);

    // At start-up: the group, the shared state, and the ring in the group's format. A group
    // outside 0..3 leaves the voice without a ring (a temporary voice that only measures).
    int SetGroup(int group, SoundVoiceShared* pShared);
    void Reset();
    int Open();
    int GetLength(float& seconds) const;
    int Seek(float offset);
    int Update();
    int Stop(float fade);
    int Pause(float fade);
    int Resume(float fade);
    int SetVolume(float volume, float fade);
    int SetPan(float pan);
    int GetPosition(float& seconds) const;
    int ApplyFactor(float factor);
    float GetCurrentFactor();
    void StartFade(float from, float to, float duration); // clears what was to follow a fade

    SoundBuffer& GetBuffer() { return m_Buffer; }

    K_String m_Name;
    K_ArchiveNode* m_pArchive = nullptr;
    const void* m_pData = nullptr;
    uint32_t m_Size = 0;
    SoundFinishedCallback m_pFinishedCallback = nullptr;
    uintptr_t m_UserValue = 0;
    uint32_t m_Priority = 0;
    int m_Group = -1;
    float m_Pan = 0.0f;
    float m_Volume = 1.0f;
    int m_Loop = 0;
    uint64_t m_PauseTime = 0;
    uint32_t m_Handle = 0;
    int m_State = SOUNDVOICE_FREE;
    AcmStream m_Decoder;
    WaveFile m_Reader;
    int m_Ready = 0;
    const uint8_t* m_pDestinationFormat = nullptr;
    uint32_t m_SourceBlockSize = 0;
    uint32_t m_DecodedBytesPerBlock = 0;
    uint32_t m_DataSize = 0;
    uint32_t m_TotalDecodedBytes = 0;
    uint32_t m_ExpansionRatio = 0;
    uint32_t m_RingSize = kRingSize;
    uint32_t m_DecodedBytesPerFrame = 0;
    uint32_t m_SamplesPerBlock = 0;
    uint32_t m_ExactBytesPerBlock = 0;
    uint32_t m_BlockCount = 0;
    uint32_t m_TotalFrames = 0;
    int m_EndReached = 0;
    uint32_t m_EndPosition = 0;
    // Signed: a loop wrap takes the sound's length off both while the play cursor may still be
    // in the previous pass, which leaves played below 0 until it crosses the loop point.
    int64_t m_Written = 0;
    int64_t m_Played = 0;
    uint32_t m_LastPlayCursor = 0;
    uint32_t m_WriteCursor = 0;
    int m_Fading = 0;
    uint64_t m_FadeStart = 0;
    float m_FadeDuration = 0.0f;
    float m_FadeFrom = 0.0f;
    float m_FadeTo = 0.0f;
    int m_StopAfterFade = 0;
    int m_PauseAfterFade = 0;
    int m_SetVolumeAfterFade = 0;
    float m_PendingVolume = 0.0f;

    // Of our own: whether the timer thread has started the request (a resume must know it, and
    // after a seek "written" is no longer 0 before the start), and whether the source failed
    // while streaming (the voice then plays out its ring and ends).
    int m_Started = 0;
    int m_SourceFailed = 0;

private:
    int Start();
    int Refill();
    int DecodeAndWrite(uint32_t sourceBytes, uint32_t want);
    int WriteRing(const uint8_t* pBytes, uint32_t n);
    int WriteSilence(uint32_t n);
    int LoopWrap(uint32_t want);
    const uint8_t* TakeSource(uint32_t n, uint8_t* pScratch);
    void FadeStep();
    void ClearFade();
    void StopNow();
    int PauseNow();
    void CloseSource();
    void FailSource();
    uint64_t Now();

    SoundBuffer m_Buffer;
    SoundVoiceShared* m_pShared = nullptr;
};
