#pragma once
// Our own software mixer. Each voice owns a SoundBuffer: the 24576-byte ring it streams into,
// played looping like a hardware secondary buffer, with a play cursor, a volume and a pan in
// hundredths of a decibel. The mixer consumes every playing ring at its own rate and mixes them
// to stereo 16-bit 44100 Hz. Buffers and mixer are used under the device's sound lock.
#include <cstdint>

class SoundBuffer {
public:
    static constexpr uint32_t kSize = 24576;
    static constexpr int32_t kVolumeMin = -10000; // silence
    static constexpr int32_t kPanLeft = -10000;
    static constexpr int32_t kPanRight = 10000;

    // Formats the ring for 16-bit PCM of the channel count (1 or 2) and rate; clears it.
    int Create(uint32_t channels, uint32_t samplesPerSec);

    // Every call below returns 0 on success, non-zero on failure, as the buffer calls of a
    // sound card's driver do; a buffer that was never created fails them all.
    int GetCurrentPosition(uint32_t& playCursor) const;
    int SetCurrentPosition(uint32_t playCursor);
    int Play(int looping);
    int Stop();
    // bytes at offset, split in two parts when the region wraps; entire = the whole ring.
    int Lock(uint32_t offset, uint32_t bytes, uint8_t*& pPart1, uint32_t& size1, uint8_t*& pPart2,
             uint32_t& size2, int entire);
    int Unlock();
    int SetVolume(int32_t hundredthsOfDecibel);
    int SetPan(int32_t pan);

    // Moves the play cursor on by whole frames while the buffer plays (the mixer, or a test
    // standing in for the sound card).
    void Advance(uint32_t bytes);

    int IsCreated() const { return m_Channels != 0; }
    int IsPlaying() const { return m_Playing; }
    uint32_t GetChannels() const { return m_Channels; }
    uint32_t GetSamplesPerSec() const { return m_SamplesPerSec; }
    int32_t GetVolume() const { return m_Volume; }
    int32_t GetPan() const { return m_Pan; }
    const uint8_t* GetRing() const { return m_Ring; }

private:
    friend class SoundMixer;

    uint8_t m_Ring[kSize] = {};
    uint32_t m_Channels = 0;
    uint32_t m_SamplesPerSec = 0;
    uint32_t m_PlayCursor = 0;
    uint32_t m_Phase = 0; // output frames owed towards the next source frame (rate conversion)
    int m_Playing = 0;
    int m_Locked = 0;
    int32_t m_Volume = 0;
    int32_t m_Pan = 0;
};

class SoundMixer {
public:
    static constexpr uint32_t kOutputRate = 44100;
    static constexpr uint32_t kOutputChannels = 2;

    // Linear gain of a volume or of one side of a pan, in hundredths of a decibel;
    // the minimum (-10000) and below is silence.
    static float AttenuationToGain(int32_t hundredthsOfDecibel);
    // The gains of the left and right channels for a pan: the far side is attenuated by the
    // pan's size, the near side stays at full level.
    static void PanToGains(int32_t pan, float& left, float& right);

    // Mixes frames of stereo output (interleaved left, right) from every playing buffer,
    // advancing their play cursors. Sums are rounded to the nearest sample and clipped.
    static void Mix(SoundBuffer* const* ppBuffers, uint32_t count, int16_t* pOutput,
                    uint32_t frames);
};
