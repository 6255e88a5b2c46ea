// The one line the WAV reader reports when it refuses a container: the file (or the memory
// block), the check and the byte offset. Files are laid out by hand: "RIFF", size, "WAVE", then
// chunks of a four-letter id, a 32-bit size and that many bytes.
#include "k_standard/K_Refusal.h"
#include "sound/WaveFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wave_refusal_test {

using Bytes = std::vector<uint8_t>;
using testing_support::ScratchFile;

void U32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

void Chunk(Bytes& bytes, const char* id, uint32_t size, size_t present) {
    bytes.insert(bytes.end(), id, id + 4);
    U32(bytes, size);
    bytes.resize(bytes.size() + present, 0);
}

// A 16-byte PCM record: tag 1, one channel, 22050 Hz, 44100 bytes a second, align 2, 16 bits.
void PcmFormat(Bytes& bytes) {
    const uint8_t record[16] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0};
    bytes.insert(bytes.end(), {'f', 'm', 't', ' ', 16, 0, 0, 0});
    bytes.insert(bytes.end(), record, record + 16);
}

Bytes Riff() {
    Bytes bytes = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V', 'E'};
    return bytes;
}

TEST(WaveRefusal, ContainerNamesFileCheckAndOffset) {
    const Bytes riff = Riff();
    Bytes notWave = Riff();
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    Bytes dataPastEnd = Riff();
    PcmFormat(dataPastEnd);
    Chunk(dataPastEnd, "data", 1000, 4); // its header is at 12 + 24
    Bytes shortFormat = Riff();
    Chunk(shortFormat, "fmt ", 8, 8);
    Bytes noData = Riff();
    PcmFormat(noData);
    Bytes longFact = Riff();
    PcmFormat(longFact);
    Chunk(longFact, "fact", 6, 6); // at 36
    Chunk(longFact, "data", 4, 4);
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        const char* check;
        int64_t offset;
    };
    const Case cases[] = {
        {"cut header", Bytes(riff.begin(), riff.begin() + 8), WaveFile::kNotWave,
         "RIFF header runs past the end of the file", 0},
        {"not WAVE", notWave, WaveFile::kNotWave, "not a RIFF WAVE file", 0},
        {"data past the end", dataPastEnd, WaveFile::kReadFailed,
         "chunk runs past the end of the file", 36},
        {"format too short", shortFormat, WaveFile::kReadFailed,
         "format chunk size is not that of a format record", 12},
        {"no data", noData, WaveFile::kNotWave, "no data chunk", 12},
        {"fact not 4 bytes", longFact, WaveFile::kReadFailed, "fact chunk is not 4 bytes", 36},
    };
    for (const Case& c : cases) {
        ScratchFile scratch("sound.wav");
        scratch.WriteBytes(c.bytes);
        K_String path;
        path.SetWide(scratch.Path());
        const std::string name = testing_support::ShownPath(path.GetNarrow());
        const std::string line =
            std::string(c.check) + " (offset " + std::to_string(c.offset) + ")";

        K_ClearLastRefusal();
        WaveFile reader;
        EXPECT_EQ(reader.OpenFile(path, nullptr), c.result) << c.what;
        EXPECT_EQ(K_GetLastRefusal(), name + ": " + line) << c.what;

        K_ClearLastRefusal();
        WaveFile memory;
        EXPECT_EQ(memory.OpenMemory(c.bytes.data(), uint32_t(c.bytes.size())), c.result) << c.what;
        EXPECT_EQ(K_GetLastRefusal(), "wave data in memory: " + line) << c.what;
    }
}

} // namespace wave_refusal_test
