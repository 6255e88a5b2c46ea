// The WAV container as the reader walks it: which chunks it takes and steps over, sizes taken as
// they stand, and truncated or corrupt files refused with their codes. Every case runs on both
// sources (a memory block and a disk file) and must read the same.
#include "SoundTestSupport.h"
#include "formats/V2EWriter.h"
#include "formats/WavWriter.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace wave_file_test {

using namespace sound_test;

const Bytes kSamples = {1, 0, 2, 0, 3, 0, 4, 0}; // four mono 16-bit samples

Bytes PcmFormat() {
    return WavWriter::Pcm16Format(1, 22050);
}

// An MS ADPCM record with its coefficient count and extra size changed, cut to keep bytes.
Bytes Adpcm(uint16_t coefficientCount, size_t keep, uint8_t extraSize = 32) {
    Bytes format = WavWriter::AdpcmFormat(1, 22050, 256);
    format[16] = extraSize;
    format[20] = uint8_t(coefficientCount);
    format.resize(keep);
    return format;
}

// The 16-byte PCM record followed by an extra size word.
Bytes PcmStatingExtra(uint8_t extraSize) {
    Bytes format = PcmFormat();
    format.insert(format.end(), {extraSize, 0});
    return format;
}

Bytes Patched(Bytes file, size_t at, char value) {
    file[at] = uint8_t(value);
    return file;
}

Bytes Fact(uint32_t count, size_t size = 4) {
    Bytes bytes(size, 0);
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(count >> (8 * i));
    return bytes;
}

Bytes Cue(uint32_t count, uint32_t points) {
    Bytes bytes(4 + 24 * size_t(points), 0x5A);
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(count >> (8 * i));
    return bytes;
}

struct ContainerCase {
    const char* name;
    Bytes file;
    int result;
    uint32_t dataOffset; // when the result is 0
    uint32_t factCount;
};

std::vector<ContainerCase> ContainerCases() {
    const WavChunk fmt{"fmt ", PcmFormat()};
    const WavChunk data{"data", kSamples};
    // The RIFF size promises another chunk; the file ends with fewer bytes than its header.
    Bytes withTrailer = WavWriter::BuildRiff({fmt, data}, 44 + 8);
    withTrailer.insert(withTrailer.end(), {0, 0, 0});
    Bytes twoFormats = WavWriter::BuildRiff({{"fmt ", WavWriter::Pcm16Format(2, 8000)}, fmt, data});
    return {
        {"plain", WavWriter::BuildRiff({fmt, data}), 0, 44, 0},
        {"LIST, cue and unknown chunks before the data",
         WavWriter::BuildRiff(
             {fmt, {"LIST", Bytes(10, 'L')}, {"cue ", Cue(2, 2)}, {"junk", Bytes(6, 'J')}, data}),
         0, 44 + 18 + 60 + 14, 0},
        {"fact count", WavWriter::BuildRiff({fmt, {"fact", Fact(3)}, data}), 0, 56, 3},
        {"odd chunk size with no pad byte",
         WavWriter::BuildRiff({fmt, {"junk", Bytes(3, 7)}, data}), 0, 55, 0},
        {"trailing bytes shorter than a chunk header", withTrailer, 0, 44, 0},
        {"RIFF size past the file's end", WavWriter::BuildRiff({fmt, data}, 100000), 0, 44, 0},
        {"a second format chunk replaces the first", twoFormats, 0, 68, 0},

        {"fact chunk of 8 bytes", WavWriter::BuildRiff({fmt, {"fact", Fact(3, 8)}, data}), 5, 0, 0},
        {"pad byte after an odd chunk",
         WavWriter::BuildRiff({fmt, {"junk", {7, 7, 7, 0}, 3}, data}), 5, 0, 0},
        {"data past the file's end", WavWriter::BuildRiff({fmt, {"data", kSamples, 9}}), 5, 0, 0},
        {"skipped chunk past the file's end",
         WavWriter::BuildRiff({fmt, data, {"LIST", Bytes(4, 0), 5000}}), 5, 0, 0},
        {"cue points past the chunk", WavWriter::BuildRiff({fmt, {"cue ", Cue(3, 2)}, data}), 5, 0,
         0},
        {"cue chunk without its count", WavWriter::BuildRiff({fmt, {"cue ", {1, 0}}, data}), 5, 0,
         0},
        {"format chunk shorter than a format", WavWriter::BuildRiff({{"fmt ", Bytes(14, 1)}, data}),
         5, 0, 0},
        {"format extra size past the chunk",
         WavWriter::BuildRiff({{"fmt ", PcmStatingExtra(10)}, data}), 5, 0, 0},
        {"MS ADPCM coefficient table past the chunk",
         WavWriter::BuildRiff({{"fmt ", Adpcm(8, 50)}, data}), 5, 0, 0},
        {"MS ADPCM record without its coefficient count",
         WavWriter::BuildRiff({{"fmt ", Adpcm(7, 20, 2)}, data}), 5, 0, 0},
        {"format chunk longer than any format",
         WavWriter::BuildRiff({{"fmt ", Bytes(70000, 0)}, data}), 5, 0, 0},

        {"RIFF size ends before the data", WavWriter::BuildRiff({fmt, data}, 4 + 24), 6, 0, 0},
        {"no format chunk", WavWriter::BuildRiff({data}), 6, 0, 0},
        {"no data chunk", WavWriter::BuildRiff({fmt}), 6, 0, 0},
        {"not RIFF", Patched(WavWriter::BuildRiff({fmt, data}), 3, 'X'), 6, 0, 0},
        {"not WAVE", Patched(WavWriter::BuildRiff({fmt, data}), 8, 'A'), 6, 0, 0},
        {"header cut short", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, 6, 0, 0},
        {"empty", {}, 6, 0, 0},
    };
}

// The same reading on both sources: the code, and for a good file the data where it belongs.
TEST(WaveFile, ContainerRulesOnEverySource) {
    testing_support::TempDir dir;
    for (const ContainerCase& item : ContainerCases()) {
        SCOPED_TRACE(item.name);
        dir.WriteFile("case.wav", std::string(item.file.begin(), item.file.end()));
        WaveFile memory, disk;
        const uint8_t none = 0;
        EXPECT_EQ(memory.OpenMemory(item.file.empty() ? &none : item.file.data(),
                                    uint32_t(item.file.size())),
                  item.result);
        EXPECT_EQ(disk.OpenFile(EnginePath(dir.Engine("case.wav")), nullptr), item.result);
        for (WaveFile* pReader : {&memory, &disk}) {
            if (item.result != 0) {
                EXPECT_EQ(pReader->GetSourceKind(), WaveFile::kClosed);
                continue;
            }
            EXPECT_EQ(pReader->GetDataOffset(), item.dataOffset);
            EXPECT_EQ(pReader->GetDataSize(), kSamples.size());
            EXPECT_EQ(pReader->GetFactCount(), item.factCount);
            EXPECT_EQ(WaveReadU16(pReader->GetFormat() + kWaveFormatChannels), 1);
            Bytes got(kSamples.size());
            if (pReader == &memory) {
                const uint8_t* p = memory.Take(uint32_t(got.size()));
                ASSERT_NE(p, nullptr);
                got.assign(p, p + got.size());
            } else {
                ASSERT_EQ(disk.Read(got.data(), uint32_t(got.size())), 0);
            }
            EXPECT_EQ(got, kSamples);
        }
    }
}

TEST(WaveFile, RecordsTheChunksItStepsOver) {
    const Bytes file = WavWriter::BuildRiff(
        {{"fmt ", PcmFormat()}, {"LIST", Bytes(10, 'L')}, {"cue ", Cue(2, 2)}, {"data", kSamples}});
    WaveFile reader;
    ASSERT_EQ(reader.OpenMemory(file.data(), uint32_t(file.size())), 0);
    EXPECT_EQ(reader.GetListOffset(), 44u);
    EXPECT_EQ(reader.GetListSize(), 10u);
    EXPECT_EQ(reader.GetCueCount(), 2u);
    EXPECT_EQ(reader.GetFactSize(), 0u);
    // A 16-byte PCM record has no samples-per-block word; the bytes after it are the next chunk.
    EXPECT_EQ(reader.GetSamplesPerBlock(), 0);

    const Bytes adpcm = WavWriter::AdpcmFile(2, 44100, 2048, Samples(8000, 0));
    ASSERT_EQ(reader.OpenMemory(adpcm.data(), uint32_t(adpcm.size())), 0);
    EXPECT_EQ(reader.GetSamplesPerBlock(), 2036);
    EXPECT_EQ(reader.GetFactCount(), 4000u);
}

// Reads stay inside the data chunk on both sources; seeks move the position and the count.
TEST(WaveFile, PiecesStayInsideTheData) {
    testing_support::TempDir dir;
    const Bytes file =
        WavWriter::BuildRiff({{"fmt ", PcmFormat()}, {"data", kSamples}, {"LIST", Bytes(16, 'L')}});
    dir.WriteFile("pieces.wav", std::string(file.begin(), file.end()));

    WaveFile memory;
    ASSERT_EQ(memory.OpenMemory(file.data(), uint32_t(file.size())), 0);
    EXPECT_EQ(memory.Take(9), nullptr);
    ASSERT_NE(memory.Take(6), nullptr);
    EXPECT_EQ(memory.Take(3), nullptr);
    EXPECT_EQ(*memory.Take(2), 4);
    EXPECT_EQ(memory.SeekData(2), 0);
    EXPECT_EQ(memory.GetConsumed(), 2u);
    EXPECT_EQ(*memory.Take(1), 2);
    EXPECT_EQ(memory.SeekData(9), 1);
    EXPECT_EQ(memory.Rewind(), 0);
    EXPECT_EQ(*memory.Take(1), 1);
    uint8_t byte;
    EXPECT_EQ(memory.Read(&byte, 1), 5); // a memory source is used in place

    WaveFile disk;
    ASSERT_EQ(disk.OpenFile(EnginePath(dir.Engine("pieces.wav")), nullptr), 0);
    uint8_t buffer[9];
    EXPECT_EQ(disk.Read(buffer, 9), 5);
    EXPECT_EQ(disk.Read(buffer, 8), 0);
    EXPECT_EQ(disk.Read(buffer, 1), 5); // the LIST chunk behind the data is not sound
    EXPECT_EQ(disk.SeekData(6), 0);
    EXPECT_EQ(disk.Read(buffer, 2), 0);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(disk.SeekData(8), 0);
    EXPECT_EQ(disk.GetConsumed(), 8u);
    EXPECT_EQ(disk.Rewind(), 0);
    EXPECT_EQ(disk.Read(buffer, 1), 0);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(disk.Take(1), nullptr);

    disk.Close();
    EXPECT_EQ(disk.GetSourceKind(), WaveFile::kClosed);
    EXPECT_EQ(disk.Read(buffer, 1), 5);
}

// Named files come from the disk, from the given archive only, or from any mounted archive.
TEST(WaveFile, OpensArchiveMembers) {
    testing_support::TempDir dir;
    const Bytes file = WavWriter::BuildRiff({{"fmt ", PcmFormat()}, {"data", kSamples}});
    V2EWriter writer;
    ASSERT_TRUE(writer.AddMember("Sound\\boom.wav", file, V2EStorage::Compressed));
    ASSERT_TRUE(writer.WriteFile(dir.Native("sfx.v2e")));
    K_ArchiveNode* pArchive = K_ArchiveRegistry::Open(EnginePath(dir.Engine("sfx.v2e")), 0, 0);
    ASSERT_NE(pArchive, nullptr);

    WaveFile reader;
    EXPECT_EQ(reader.OpenFile(EnginePath(u"sound\\BOOM.wav"), pArchive), 0);
    EXPECT_EQ(reader.GetDataSize(), kSamples.size());
    EXPECT_EQ(reader.OpenFile(EnginePath(u"Sound\\boom.wav"), nullptr), 0); // mounted
    Bytes got(kSamples.size());
    EXPECT_EQ(reader.Read(got.data(), uint32_t(got.size())), 0);
    EXPECT_EQ(got, kSamples);
    EXPECT_EQ(reader.OpenFile(EnginePath(u"Sound\\missing.wav"), pArchive), 4);
    EXPECT_EQ(reader.GetSourceKind(), WaveFile::kClosed);
    EXPECT_EQ(reader.OpenFile(K_String(), nullptr), 4);
    K_ArchiveRegistry::Release(pArchive);
}

} // namespace wave_file_test
