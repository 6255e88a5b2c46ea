/*
 * Turns interleaved 16-bit samples into the bytes of a RIFF WAVE file, as PCM or MS ADPCM.
 * Pcm16File and AdpcmFile build the format record and the encoded data as separate chunks, and
 * BuildRiff joins them under one header; putting the bytes on disk is a separate call to
 * WriteFile. The ADPCM path is a search: for each block and channel EncodeAdpcm runs EncodeChannel
 * with many settings and keeps the one with the least squared error. No state lasts between calls.
 */
#include "formats/WavWriter.h"

#include <cstdio>
#include <utility>

namespace wav_writer {

// Weights of the last two samples in 1/256 units: {256, 0} repeats the last sample, {512, -256}
// continues the line through both. AdpcmFormat writes this table into the file and blocks store an
// index into it, so the order matters.
constexpr int16_t kStandardCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                                 {240, 0}, {460, -208}, {392, -232}};
// Step factors in 1/256 units, indexed by the raw nibble, so entries 8 to 15 belong to codes -8 to
// -1. Small codes shrink the step (230/256, about 0.9); code -8 triples it (768/256).
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};

// Low byte first, and bits above the lower 16 are dropped: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Emits exactly four bytes, padding a short id with spaces and cutting a long one, so the size
// field that follows stays in place.
void PutId(std::vector<uint8_t>& out, const std::string& id) {
    for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

std::vector<uint8_t> BaseFormat(uint16_t tag, uint16_t channels, uint32_t rate,
                                uint32_t avgBytesPerSec, uint16_t blockAlign, uint16_t bits) {
    std::vector<uint8_t> out;
    Put16(out, tag);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, avgBytesPerSec);
    Put16(out, blockAlign);
    Put16(out, bits);
    return out;
}

// One channel of one block with a given predictor and starting step: the codes, and the
// squared error of what a decoder makes of them. The decoder's own steps are repeated exactly,
// so the error is the one a listener gets.
struct ChannelCode {
    // One code per byte in the low nibble, starting at the block's third sample; EncodeAdpcm packs
    // them in pairs.
    std::vector<uint8_t> codes;
    uint64_t error = 0;
};

// Needs at least two samples, a predictor of 0 to 6 and a positive step. The first two samples get
// no code because the block header stores them.
ChannelCode EncodeChannel(const std::vector<int32_t>& x, int predictor, int32_t startDelta) {
    ChannelCode result;
    const int64_t c1 = kStandardCoefficients[predictor][0];
    const int64_t c2 = kStandardCoefficients[predictor][1];
    int64_t sample1 = x[1], sample2 = x[0], delta = startDelta;
    for (size_t i = 2; i < x.size(); ++i) {
        const int64_t prediction = (sample1 * c1 + sample2 * c2) >> 8;
        const int64_t difference = x[i] - prediction;
        // Rounds to the nearest step, with negatives mirrored because integer division cuts toward
        // zero. With prediction 100, sample 150 and step 16, (50 + 8) / 16 gives code 3 and a
        // decoded value of 148.
        int64_t code = difference >= 0 ? (difference + delta / 2) / delta
                                       : -((-difference + delta / 2) / delta);
        code = code < -8 ? -8 : code > 7 ? 7 : code;
        int64_t value = prediction + code * delta;
        value = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
        result.error += uint64_t((value - x[i]) * (value - x[i]));
        const uint8_t nibble = uint8_t(code & 0x0F);
        result.codes.push_back(nibble);
        // The history takes the decoded value, not the input sample, because a decoder has nothing
        // else to predict from; otherwise the two would drift apart.
        sample2 = sample1;
        sample1 = value;
        delta = (kAdaptation[nibble] * delta) >> 8;
        // Without this floor small codes would shrink the step toward zero, and the division above
        // would fail.
        if (delta < 16) delta = 16;
    }
    return result;
}

void SetError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

} // namespace wav_writer

std::vector<uint8_t> WavWriter::Pcm16Format(uint16_t channels, uint32_t rate) {
    return wav_writer::BaseFormat(1, channels, rate, rate * 2u * channels, uint16_t(2 * channels),
                                  16);
}

// The header takes 7 bytes per channel and holds two frames; the remaining bytes hold two codes
// each. Mono with 256 bytes gives 249 * 2 + 2 = 500 frames. Channels must not be zero and the
// block must cover its header, or the unsigned subtraction wraps.
uint32_t WavWriter::AdpcmSamplesPerBlock(uint16_t channels, uint16_t blockAlign) {
    return (blockAlign - 7u * channels) * 2u / channels + 2u;
}

std::vector<uint8_t> WavWriter::AdpcmFormat(uint16_t channels, uint32_t rate, uint16_t blockAlign) {
    using namespace wav_writer;
    const uint32_t samplesPerBlock = AdpcmSamplesPerBlock(channels, blockAlign);
    // The product is taken in 64 bits because a high rate times a large block can exceed 32. Mono
    // at 44100 with 256-byte blocks gives 22579, rounded down.
    const uint32_t avgBytesPerSec = uint32_t(uint64_t(rate) * blockAlign / samplesPerBlock);
    std::vector<uint8_t> out = BaseFormat(2, channels, rate, avgBytesPerSec, blockAlign, 4);
    // The extra size counts what follows it: two 16-bit fields and seven pairs of 4 bytes, 32 in
    // all.
    Put16(out, 4 + 4 * 7);
    Put16(out, samplesPerBlock);
    Put16(out, 7);
    for (const auto& pair : kStandardCoefficients) {
        Put16(out, uint16_t(pair[0]));
        Put16(out, uint16_t(pair[1]));
    }
    return out;
}

std::vector<uint8_t> WavWriter::EncodePcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t sample : samples) wav_writer::Put16(out, uint16_t(sample));
    return out;
}

std::vector<uint8_t> WavWriter::EncodeAdpcm(const std::vector<int16_t>& samples, uint16_t channels,
                                            uint16_t blockAlign) {
    using namespace wav_writer;
    std::vector<uint8_t> out;
    if (channels == 0 || channels > 2 || blockAlign < 7u * channels) return out;
    const size_t framesPerBlock = AdpcmSamplesPerBlock(channels, blockAlign);
    // A trailing partial frame is dropped; with no whole frame the result is empty.
    const size_t frames = samples.size() / channels;
    for (size_t first = 0; first < frames; first += framesPerBlock) {
        int predictor[2] = {};
        int32_t delta[2] = {};
        int32_t sample1[2] = {}, sample2[2] = {};
        std::vector<uint8_t> codes[2];
        for (uint16_t c = 0; c < channels && c < 2; ++c) {
            std::vector<int32_t> x(framesPerBlock);
            for (size_t f = 0; f < framesPerBlock; ++f) {
                const size_t frame = first + f < frames ? first + f : frames - 1;
                x[f] = samples[frame * channels + c];
            }
            uint64_t best = UINT64_MAX;
            for (int p = 0; p < 7; ++p) {
                // Each step is half as large again as the one before (16, 24, 36, 54, 81 and so on
                // to 15585), which makes 18 starts and 126 attempts per channel with the seven
                // predictors.
                for (int32_t start = 16; start <= 16384; start += start / 2) {
                    ChannelCode attempt = EncodeChannel(x, p, start);
                    // On a tie the earlier attempt stays, so the same input gives the same bytes.
                    if (attempt.error >= best) continue;
                    best = attempt.error;
                    predictor[c] = p;
                    delta[c] = start;
                    codes[c] = std::move(attempt.codes);
                }
            }
            // The later of the two header samples is sample1, matching the history EncodeChannel
            // starts from.
            sample1[c] = x[1];
            sample2[c] = x[0];
        }
        // The header is grouped by field, not by channel: both predictors, then both steps, then
        // the samples.
        for (uint16_t c = 0; c < channels; ++c) out.push_back(uint8_t(predictor[c]));
        for (uint16_t c = 0; c < channels; ++c) Put16(out, uint16_t(delta[c]));
        for (uint16_t c = 0; c < channels; ++c) Put16(out, uint16_t(sample1[c]));
        for (uint16_t c = 0; c < channels; ++c) Put16(out, uint16_t(sample2[c]));
        // Codes high nibble first, the channels of a frame one after the other.
        std::vector<uint8_t> interleaved;
        for (size_t f = 0; f + 2 < framesPerBlock; ++f)
            for (uint16_t c = 0; c < channels; ++c) interleaved.push_back(codes[c][f]);
        for (size_t i = 0; i < interleaved.size(); i += 2)
            out.push_back(uint8_t(interleaved[i] << 4 |
                                  (i + 1 < interleaved.size() ? interleaved[i + 1] : 0)));
        // Keeps each block at a multiple of blockAlign. For mono with 256 bytes, 7 header bytes
        // and 249 code bytes already reach it.
        const size_t blockEnd = (first / framesPerBlock + 1) * size_t(blockAlign);
        out.resize(blockEnd, 0);
    }
    return out;
}

std::vector<uint8_t> WavWriter::BuildRiff(const std::vector<WavChunk>& chunks, int64_t riffSize) {
    using namespace wav_writer;
    std::vector<uint8_t> body;
    for (const WavChunk& chunk : chunks) {
        PutId(body, chunk.id);
        // A stated size changes only the header field; the chunk's real bytes are still written in
        // full.
        Put32(body,
              chunk.statedSize >= 0 ? uint32_t(chunk.statedSize) : uint32_t(chunk.bytes.size()));
        body.insert(body.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    // Counts "WAVE" and the chunks but not the first 8 bytes: a 46-byte file with one mono PCM
    // sample states 38.
    Put32(out, riffSize >= 0 ? uint32_t(riffSize) : uint32_t(4 + body.size()));
    PutId(out, "WAVE");
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> WavWriter::Pcm16File(uint16_t channels, uint32_t rate,
                                          const std::vector<int16_t>& samples) {
    return BuildRiff({{"fmt ", Pcm16Format(channels, rate)}, {"data", EncodePcm16(samples)}});
}

std::vector<uint8_t> WavWriter::AdpcmFile(uint16_t channels, uint32_t rate, uint16_t blockAlign,
                                          const std::vector<int16_t>& samples) {
    std::vector<uint8_t> fact;
    // Holds the frames given, not those encoded: 501 mono frames in 256-byte blocks fill two
    // blocks, or 1000 frames, and this count tells the real length.
    wav_writer::Put32(fact, uint32_t(channels ? samples.size() / channels : 0));
    return BuildRiff({{"fmt ", AdpcmFormat(channels, rate, blockAlign)},
                      {"fact", fact},
                      {"data", EncodeAdpcm(samples, channels, blockAlign)}});
}

bool WavWriter::WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes,
                          std::string* error) {
    FILE* file = std::fopen(nativePath.c_str(), "wb");
    if (!file) {
        wav_writer::SetError(error, nativePath + ": cannot be created");
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so its result counts too. The file is
    // closed even after a short write, and a partial file stays behind.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        wav_writer::SetError(error, nativePath + ": could not be written");
        return false;
    }
    return true;
}
