#pragma once
// Helpers of the sound tests: sox as the independent WAV implementation (run on files in a
// temporary folder), raw sample files, and the engine's own decode of a WAV file through the
// reader and the codec stream, in pieces of whole blocks as a voice feeds them.
#include "k_standard/K_String.h"
#include "sound/AcmStream.h"
#include "sound/WaveFile.h"
#include "sound/WaveFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace sound_test {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

inline std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// Runs a command line (stdout and stderr kept); the exit code, -1 when it did not run.
inline int RunCommand(const std::string& command, std::string* pOutput = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    if (pOutput) *pOutput = output;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// sox with its arguments; fails the test when sox is missing or reports an error. -D: no
// dither, so a decode is the decoder's samples and nothing else.
inline bool Sox(const std::string& arguments) {
    std::string output;
    const int code = RunCommand("sox -D " + arguments, &output);
    EXPECT_EQ(code, 0) << "sox " << arguments << ":\n"
                       << output
                       << (code == 127 ? "(sox is installed by scripts/install-deps.sh --tests)"
                                       : "");
    return code == 0;
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Samples ToSamples(const Bytes& bytes) {
    Samples samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// What sox decodes a WAV file to: 16-bit little-endian samples, channels interleaved.
inline Samples SoxDecode(const std::string& wav, const std::string& rawScratch) {
    if (!Sox(Quote(wav) + " -t raw -e signed-integer -b 16 -L " + Quote(rawScratch))) return {};
    return ToSamples(ReadBytes(rawScratch));
}

inline K_String EnginePath(const std::u16string& path) {
    K_String text;
    text.SetWide(path.c_str());
    return text;
}

// The engine's decode of an open reader: every whole block of the data, blocksPerPiece at a
// time, the final piece flagged last (which also decodes a trailing part of a block). 0 and the
// samples, or the first error code.
inline int EngineDecode(WaveFile& reader, Samples& out, uint32_t blocksPerPiece = 3,
                        int includeTail = 0) {
    out.clear();
    const uint8_t* pFormat = reader.GetFormat();
    const uint16_t channels = WaveReadU16(pFormat + kWaveFormatChannels);
    const uint32_t blockAlign = WaveReadU16(pFormat + kWaveFormatBlockAlign);
    uint8_t destination[kWaveFormatExSize];
    WaveMakePcm16Format(destination, channels, WaveReadU32(pFormat + kWaveFormatSamplesPerSec));
    AcmStream decoder;
    int result = decoder.Open(pFormat, destination);
    if (result != 0) return result;
    const uint32_t dataSize = reader.GetDataSize();
    const uint32_t wanted = includeTail ? dataSize : dataSize / blockAlign * blockAlign;
    Bytes source(size_t(blocksPerPiece) * blockAlign);
    Bytes decoded(source.size() * 4 + 4);
    while (reader.GetConsumed() < wanted) {
        const uint32_t n =
            std::min<uint32_t>(wanted - reader.GetConsumed(), uint32_t(source.size()));
        const uint8_t* pIn = source.data();
        if (reader.GetSourceKind() == WaveFile::kMemory) {
            pIn = reader.Take(n);
            if (!pIn) return 5;
        } else if ((result = reader.Read(source.data(), n)) != 0) {
            return result;
        }
        uint32_t produced = 0;
        result = decoder.Convert(pIn, n, decoded.data(), uint32_t(decoded.size()), produced,
                                 reader.GetConsumed() == wanted);
        if (result != 0) return result;
        for (uint32_t i = 0; i + 1 < produced; i += 2)
            out.push_back(int16_t(decoded[i] | decoded[i + 1] << 8));
    }
    return 0;
}

} // namespace sound_test
