#pragma once
// The format record of a WAV file (WAVEFORMATEX, as the "fmt " chunk stores it) and its fields.
// A memory source hands out the record in place inside the file's bytes, so it may sit at any
// address: fields are read byte by byte, little-endian, never through a struct cast.
#include <cstdint>

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_ADPCM = 2; // MS ADPCM

// Byte offsets inside the record.
constexpr uint32_t kWaveFormatTag = 0;
constexpr uint32_t kWaveFormatChannels = 2;
constexpr uint32_t kWaveFormatSamplesPerSec = 4;
constexpr uint32_t kWaveFormatAvgBytesPerSec = 8;
constexpr uint32_t kWaveFormatBlockAlign = 12;
constexpr uint32_t kWaveFormatBitsPerSample = 14;
constexpr uint32_t kWaveFormatExtraSize = 16;       // cbSize: bytes of extra data after the record
constexpr uint32_t kWaveFormatSamplesPerBlock = 18; // MS ADPCM's first extra word
constexpr uint32_t kWaveFormatCoefficientCount = 20;
constexpr uint32_t kWaveFormatCoefficients = 22; // pairs of signed 16-bit coefficients

constexpr uint32_t kWaveFormatPcmSize = 16; // the record without its extra size word
constexpr uint32_t kWaveFormatExSize = 18;  // with it, before any extra data

inline uint16_t WaveReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t WaveReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int16_t WaveReadS16(const uint8_t* p) {
    return int16_t(WaveReadU16(p));
}

// A 16-bit PCM record (18 bytes, extra size 0): the format a voice plays.
inline void WaveMakePcm16Format(uint8_t (&record)[kWaveFormatExSize], uint16_t channels,
                                uint32_t samplesPerSec) {
    const uint16_t blockAlign = uint16_t(channels * 2);
    const uint32_t avgBytesPerSec = samplesPerSec * blockAlign;
    const uint32_t fields[][2] = {
        {kWaveFormatTag, WAVE_FORMAT_PCM},   {kWaveFormatChannels, channels},
        {kWaveFormatBlockAlign, blockAlign}, {kWaveFormatBitsPerSample, 16},
        {kWaveFormatExtraSize, 0},
    };
    for (const auto& field : fields) {
        record[field[0]] = uint8_t(field[1]);
        record[field[0] + 1] = uint8_t(field[1] >> 8);
    }
    for (int i = 0; i < 4; ++i) {
        record[kWaveFormatSamplesPerSec + i] = uint8_t(samplesPerSec >> (8 * i));
        record[kWaveFormatAvgBytesPerSec + i] = uint8_t(avgBytesPerSec >> (8 * i));
    }
}
