/*
 * Plays ring buffers of 16-bit mono or stereo samples into one interleaved stereo output. A buffer
 * is set up by Create, filled through Lock and Unlock, and read by Mix while it is playing. Its
 * play cursor is a byte offset into the ring and its phase the fraction of a source frame already
 * played; Mix stores both back, so playback continues smoothly from one call to the next.
 */
#include "sound/SoundMixer.h"

#include <cmath>
#include <cstring>

int SoundBuffer::Create(uint32_t channels, uint32_t samplesPerSec) {
    // Mix steps at most one source frame per output frame, so a rate above the output rate is
    // refused.
    if ((channels != 1 && channels != 2) || samplesPerSec == 0 ||
        samplesPerSec > SoundMixer::kOutputRate)
        return 1;
    std::memset(m_Ring, 0, kSize);
    m_Channels = channels;
    m_SamplesPerSec = samplesPerSec;
    m_PlayCursor = 0;
    m_Phase = 0;
    m_Playing = 0;
    m_Locked = 0;
    m_Volume = 0;
    m_Pan = 0;
    return 0;
}

int SoundBuffer::GetCurrentPosition(uint32_t& playCursor) const {
    playCursor = m_PlayCursor;
    return IsCreated() ? 0 : 1;
}

int SoundBuffer::SetCurrentPosition(uint32_t playCursor) {
    if (!IsCreated() || playCursor >= kSize) return 1;
    const uint32_t frameBytes = 2 * m_Channels;
    // Rounds down to a whole frame so that channels stay in step: in stereo, offset 7 becomes 4.
    m_PlayCursor = playCursor / frameBytes * frameBytes;
    m_Phase = 0;
    return 0;
}

int SoundBuffer::Play(int /*looping*/) {
    // The voices always play their rings looping; a one-shot play has no user here.
    if (!IsCreated()) return 1;
    m_Playing = 1;
    return 0;
}

int SoundBuffer::Stop() {
    if (!IsCreated()) return 1;
    m_Playing = 0;
    return 0;
}

int SoundBuffer::Lock(uint32_t offset, uint32_t bytes, uint8_t*& pPart1, uint32_t& size1,
                      uint8_t*& pPart2, uint32_t& size2, int entire) {
    pPart1 = pPart2 = nullptr;
    size1 = size2 = 0;
    if (!IsCreated() || m_Locked) return 1;
    if (entire) {
        offset = 0;
        bytes = kSize;
    }
    if (offset >= kSize || bytes == 0 || bytes > kSize) return 1;
    pPart1 = m_Ring + offset;
    // A range that passes the end of the ring wraps to its start: 300 bytes from 100 before the
    // end give parts of 100 and 200.
    size1 = bytes <= kSize - offset ? bytes : kSize - offset;
    if (size1 < bytes) {
        pPart2 = m_Ring;
        size2 = bytes - size1;
    }
    m_Locked = 1;
    return 0;
}

int SoundBuffer::Unlock() {
    if (!m_Locked) return 1;
    m_Locked = 0;
    return 0;
}

int SoundBuffer::SetVolume(int32_t hundredthsOfDecibel) {
    if (!IsCreated() || hundredthsOfDecibel < kVolumeMin || hundredthsOfDecibel > 0) return 1;
    m_Volume = hundredthsOfDecibel;
    return 0;
}

int SoundBuffer::SetPan(int32_t pan) {
    if (!IsCreated() || pan < kPanLeft || pan > kPanRight) return 1;
    m_Pan = pan;
    return 0;
}

// Moves the cursor without mixing, by whole frames only (10 bytes in stereo move it 8), and leaves
// the phase as it is.
void SoundBuffer::Advance(uint32_t bytes) {
    if (!m_Playing) return;
    const uint32_t frameBytes = 2 * m_Channels;
    m_PlayCursor = (m_PlayCursor + bytes / frameBytes * frameBytes) % kSize;
}

float SoundMixer::AttenuationToGain(int32_t hundredthsOfDecibel) {
    if (hundredthsOfDecibel <= SoundBuffer::kVolumeMin) return 0.0f;
    if (hundredthsOfDecibel >= 0) return 1.0f;
    // The exponent divides by 2000 because 20 dB is a factor of ten in amplitude: -2000 gives 0.1
    // and -600 about 0.5.
    return float(std::pow(10.0, double(hundredthsOfDecibel) / 2000.0));
}

// Only the side away from the pan is attenuated; the other stays at full gain, so a pan of 600
// gives about 0.5 left and 1 right.
void SoundMixer::PanToGains(int32_t pan, float& left, float& right) {
    left = pan > 0 ? AttenuationToGain(-pan) : 1.0f;
    right = pan < 0 ? AttenuationToGain(pan) : 1.0f;
}

namespace sound_mixer {

constexpr uint32_t kChunkFrames = 256;

int16_t ReadSample(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

int16_t ToSample(float value) {
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3. The limits are applied before the
    // cast, since converting an out-of-range float to an integer is undefined.
    const float rounded = value >= 0.0f ? std::floor(value + 0.5f) : -std::floor(-value + 0.5f);
    return rounded > 32767.0f ? 32767 : rounded < -32768.0f ? -32768 : int16_t(rounded);
}

} // namespace sound_mixer

void SoundMixer::Mix(SoundBuffer* const* ppBuffers, uint32_t count, int16_t* pOutput,
                     uint32_t frames) {
    using namespace sound_mixer;
    // Working in chunks bounds this array whatever the frame count. Summing in float lets loud
    // buffers exceed 16 bits and cancel before the final clamp.
    float sums[kChunkFrames * kOutputChannels];
    while (frames > 0) {
        const uint32_t chunk = frames < kChunkFrames ? frames : kChunkFrames;
        std::memset(sums, 0, sizeof sums);
        for (uint32_t b = 0; b < count; ++b) {
            SoundBuffer* pBuffer = ppBuffers[b];
            if (!pBuffer || !pBuffer->m_Playing) continue;
            const float gain = AttenuationToGain(pBuffer->m_Volume);
            float left = 0.0f, right = 0.0f;
            PanToGains(pBuffer->m_Pan, left, right);
            left *= gain;
            right *= gain;
            const uint32_t frameBytes = 2 * pBuffer->m_Channels;
            const uint32_t rate = pBuffer->m_SamplesPerSec;
            uint32_t cursor = pBuffer->m_PlayCursor;
            uint32_t phase = pBuffer->m_Phase;
            for (uint32_t f = 0; f < chunk; ++f) {
                const uint8_t* p = pBuffer->m_Ring + cursor;
                const float first = ReadSample(p);
                // A mono sample feeds both sides, so pan works on mono and stereo alike.
                const float second = frameBytes == 4 ? float(ReadSample(p + 2)) : first;
                sums[2 * f] += first * left;
                sums[2 * f + 1] += second * right;
                // A source frame lasts kOutputRate / rate output frames (two for 22050 Hz).
                phase += rate;
                // One subtraction is enough, because phase and rate are each at most the output
                // rate. At half that rate the phase reaches the limit on every second output
                // frame.
                if (phase >= kOutputRate) {
                    phase -= kOutputRate;
                    cursor = (cursor + frameBytes) % SoundBuffer::kSize;
                }
            }
            pBuffer->m_PlayCursor = cursor;
            pBuffer->m_Phase = phase;
        }
        // With no buffer playing the sums are zero, so the output is still filled, with silence.
        for (uint32_t i = 0; i < chunk * kOutputChannels; ++i) pOutput[i] = ToSample(sums[i]);
        pOutput += chunk * kOutputChannels;
        frames -= chunk;
    }
}
