#pragma once
// Writes RIFF WAVE files as the engine's WaveFile reads them: the chunks in the order given,
// each header followed by exactly its bytes (no pad byte after an odd size), with our own
// encoders for 16-bit PCM and MS ADPCM. Used by `kdata wav decode` for its output and by tests
// for their fixtures, including files a reader must refuse (a stated size that is not the
// bytes' size, a wrong RIFF size).
#include <cstdint>
#include <string>
#include <vector>

struct WavChunk {
    std::string id; // four characters
    std::vector<uint8_t> bytes;
    int64_t statedSize = -1; // the size written in the chunk header; -1: the bytes' size
};

class WavWriter {
public:
    // The 16-byte PCM record.
    static std::vector<uint8_t> Pcm16Format(uint16_t channels, uint32_t rate);
    // The 50-byte MS ADPCM record with the seven standard coefficient pairs.
    static std::vector<uint8_t> AdpcmFormat(uint16_t channels, uint32_t rate, uint16_t blockAlign);
    static uint32_t AdpcmSamplesPerBlock(uint16_t channels, uint16_t blockAlign);

    // Samples are interleaved by channel.
    static std::vector<uint8_t> EncodePcm16(const std::vector<int16_t>& samples);
    // Whole blocks; the last one is filled up by repeating the final frame. For each block and
    // channel the encoder tries every standard predictor and a range of starting steps and keeps
    // the closest result. Empty for other than 1 or 2 channels or a block too short for its header.
    static std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& samples, uint16_t channels,
                                            uint16_t blockAlign);

    // "RIFF", the RIFF size (computed when riffSize is -1), "WAVE", then the chunks.
    static std::vector<uint8_t> BuildRiff(const std::vector<WavChunk>& chunks,
                                          int64_t riffSize = -1);
    // "fmt " and "data".
    static std::vector<uint8_t> Pcm16File(uint16_t channels, uint32_t rate,
                                          const std::vector<int16_t>& samples);
    // "fmt ", "fact" (the frame count given) and "data".
    static std::vector<uint8_t> AdpcmFile(uint16_t channels, uint32_t rate, uint16_t blockAlign,
                                          const std::vector<int16_t>& samples);

    // Writes the bytes to a native (Linux) path, replacing any file there.
    static bool WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes,
                          std::string* error = nullptr);
};
