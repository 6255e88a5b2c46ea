// `kdata wav dump` and the raw sources `kdata wav build` reads back: every sound the engine
// takes comes back byte for byte (the demo's, another writer's, chunks the reader steps over,
// odd sizes and bytes it never walks), files the engine's reader refuses are refused with its
// check and offset, and raw sources are refused with their line and reason.
#include "formats/WavSource.h"
#include "formats/WavWriter.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kdata_wav_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct ToolRun {
    int exitCode;
    std::string out; // stdout and stderr together
};

ToolRun Kdata(const std::string& arguments) {
    ToolRun run{-1, ""};
    run.exitCode = testing_support::RunCommand(
        std::string("'") + KDATA_PATH + "' " + arguments + " 2>&1", &run.out);
    return run;
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What the engine calls a native path: '/' written as '\'.
std::string Engine(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// "" when FILE dumps, and the dump builds back to FILE's bytes; else what went wrong. The dump's
// text is left in FILE.txt.
std::string RoundTrip(const std::string& file) {
    const std::string text = file + ".txt", again = file + ".again";
    const int dumped = testing_support::RunCommand("'" + std::string(KDATA_PATH) + "' wav dump " +
                                                   Quote(file) + " >" + Quote(text) + " 2>&1");
    if (dumped != 0) {
        const Bytes output = Read(text);
        return "dump failed: " + std::string(output.begin(), output.end());
    }
    const ToolRun built = Kdata("wav build " + Quote(text) + " " + Quote(again));
    if (built.exitCode != 0) return "build failed: " + built.out;
    if (Read(again) != Read(file)) return "built bytes differ";
    return "";
}

std::string DumpText(const std::string& file) {
    const Bytes text = Read(file + ".txt");
    return std::string(text.begin(), text.end());
}

Bytes Le16(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8)};
}

Bytes Le32(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The demo's sound sources rendered, dumped and built again, three at a time. The six music
// tracks share one kind (20 s of stereo MS ADPCM in 2048-byte blocks) and take long to encode:
// one of them stands for the rest.
TEST(KdataWav, DemoSoundsComeBackByteForByteThroughTheDump) {
    testing_support::TempDir folder;
    const fs::path sounds = fs::path(KAIDOMAR_DEMO_DATA_DIR).parent_path() / "sound";
    std::vector<fs::path> sources;
    for (const auto& entry : fs::recursive_directory_iterator(sounds)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".wav.src") == 0)
            sources.push_back(entry.path());
    }
    std::sort(sources.begin(), sources.end());
    const auto isMusic = [](const fs::path& path) {
        return path.parent_path().filename() == "Music";
    };
    const auto firstTrack = std::find_if(sources.begin(), sources.end(), isMusic);
    ASSERT_NE(firstTrack, sources.end());
    sources.erase(std::remove_if(firstTrack + 1, sources.end(), isMusic), sources.end());
    ASSERT_GE(sources.size(), 15u); // effects, speech, a dialogue actor's lines, a track

    std::atomic<size_t> next{0};
    std::mutex lock;
    std::vector<std::string> failures;
    auto work = [&] {
        for (size_t i = next++; i < sources.size(); i = next++) {
            const std::string wav = folder.Native(std::to_string(i) + ".wav");
            const ToolRun rendered =
                Kdata("wav build " + Quote(sources[i].string()) + " " + Quote(wav));
            std::string failure = rendered.exitCode == 0 ? RoundTrip(wav) : rendered.out;
            if (failure.empty() && DumpText(wav).find("\nriff ") == std::string::npos)
                failure = "the dump has no riff statement";
            std::lock_guard<std::mutex> guard(lock);
            if (!failure.empty()) failures.push_back(sources[i].string() + ": " + failure);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// Files the engine takes that kdata's own writer never makes, each with the dump lines that
// show the reader's view of it.
TEST(KdataWav, OtherWritersOddChunksAndUnwalkedBytesComeBackByteForByte) {
    testing_support::TempDir folder;
    const Bytes pcm = WavWriter::Pcm16Format(1, 8000);
    const Bytes samples = WavWriter::EncodePcm16({1, -2, 3, -4});
    Bytes cue = Le32(1);
    cue.resize(4 + 24, 7);

    // Chunks the reader steps over between the format and the data, an odd "LIST" with no pad
    // byte (as the reader walks it), and an odd last chunk whose pad byte lies past the RIFF
    // size.
    Bytes stepped = WavWriter::BuildRiff({{"fmt ", pcm},
                                          {"LIST", Text("abc")},
                                          {"id3 ", Text("tags!")},
                                          {"cue ", cue},
                                          {"data", samples},
                                          {"note", Text("z")}});
    stepped.push_back(0);

    // An 18-byte PCM record, two data chunks (the reader keeps the later), an id that needs
    // escapes, and a last chunk beyond a RIFF size that stops short of it.
    Bytes pcmEx = pcm;
    pcmEx.insert(pcmEx.end(), {0, 0});
    Bytes shortRiff = WavWriter::BuildRiff({{"fmt ", pcmEx},
                                            {"data", samples},
                                            {std::string("\x01\"a\\", 4), Text("hi")},
                                            {"data", Bytes(samples.begin(), samples.begin() + 4)},
                                            {"tail", Text("not walked")}});
    const uint32_t riffSize = uint32_t(shortRiff.size() - 8 - 18);
    std::copy_n(Le32(riffSize).begin(), 4, shortRiff.begin() + 4);

    // Our MS ADPCM: the 50-byte record with its coefficients, "fact" and whole blocks.
    std::vector<int16_t> ramp(2000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(int(i * 13 % 4000) - 2000);
    const Bytes adpcm = WavWriter::AdpcmFile(2, 22050, 512, ramp);

    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> lines; // lines the dump holds, comments cut
    };
    const Case cases[] = {
        {"stepped.wav",
         stepped,
         {"chunk \"LIST\" 3", "bytes 616263", "chunk \"id3 \" 5", "cue-points 1",
          "chunk \"note\" 1", "bytes 7A", "after", "bytes 00"}},
        {"short-riff.wav",
         shortRiff,
         {"riff " + std::to_string(riffSize), "extra-size 0", "chunk \"\\x01\\x22a\\x5C\" 2",
          "bytes 6869", "after", "bytes 7461696C0A0000006E6F742077616C6B6564"}},
        {"adpcm.wav",
         adpcm,
         {"format-tag 2", "channels 2", "samples-per-second 22050", "block-align 512",
          "bits-per-sample 4", "extra-size 32", "samples-per-block 500", "coefficient-count 7",
          "coefficient 256 0", "coefficient 460 -208", "coefficient 392 -232",
          "sample-count 1000"}},
    };
    for (const Case& c : cases) {
        const std::string file = folder.Native(c.name);
        Write(file, c.bytes);
        EXPECT_EQ(RoundTrip(file), "") << c.name;
        std::vector<std::string> lines;
        std::istringstream text(DumpText(file));
        for (std::string line; std::getline(text, line);) {
            line = line.substr(0, line.find(" #"));
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
        }
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
                << c.name << ": no line '" << line << "' in\n"
                << DumpText(file);
    }
    // The later "data" chunk is the one the reader plays; the dump says so at the first.
    EXPECT_NE(DumpText(folder.Native("short-riff.wav")).find("the reader keeps the later one"),
              std::string::npos);

    // Another writer's MS ADPCM, when the machine has one.
    if (testing_support::RunCommand("command -v sox >/dev/null") == 0) {
        const std::string file = folder.Native("sox.wav");
        ASSERT_EQ(testing_support::RunCommand("sox -R -n -r 11025 -c 2 -e ms-adpcm " + Quote(file) +
                                              " synth 0.05 sine 440 square 200"),
                  0);
        EXPECT_EQ(RoundTrip(file), "");
    }
}

// The dump refuses what the engine's reader and decoder refuse, with their line: the file, the
// check and the byte offset.
TEST(KdataWav, DumpRefusesWhatTheEngineRefusesWithCheckAndOffset) {
    testing_support::TempDir folder;
    const Bytes pcm = WavWriter::Pcm16Format(1, 8000);
    const Bytes samples = WavWriter::EncodePcm16({1, 2});
    Bytes eightBit = pcm;
    eightBit[14] = 8;
    Bytes adpcmFormat = WavWriter::AdpcmFormat(1, 22050, 256);
    adpcmFormat[20] = 9; // nine coefficient pairs in a record that holds seven
    Bytes chunkPastEnd = WavWriter::BuildRiff({{"fmt ", pcm}, {"data", samples, 100}});
    // A pad byte after an odd chunk inside the file: the reader takes no pad byte, so the next
    // header starts at the pad (id "\0dat") and states 0x461 bytes ("a" and the data's size).
    const Bytes padded = Join({Text("RIFF"),
                               Le32(4 + 24 + 12 + 8 + 4),
                               Text("WAVE"),
                               Text("fmt "),
                               Le32(16),
                               pcm,
                               Text("LIST"),
                               Le32(3),
                               Text("abc"),
                               {0},
                               Text("data"),
                               Le32(4),
                               Bytes(4, 0)});
    struct Case {
        const char* name;
        Bytes bytes;
        std::string check;
    };
    const Case cases[] = {
        {"rifx.wav", Join({Text("RIFX"), Le32(4), Text("WAVE")}),
         "not a RIFF WAVE file (offset 0)"},
        {"short.wav", Text("RIFF"), "RIFF header runs past the end of the file (offset 0)"},
        {"no-data.wav", WavWriter::BuildRiff({{"fmt ", pcm}}), "no data chunk (offset 12)"},
        {"past-end.wav", chunkPastEnd, "chunk runs past the end of the file (offset 36)"},
        {"fact.wav",
         WavWriter::BuildRiff({{"fmt ", pcm}, {"fact", Bytes(3, 0)}, {"data", samples}}),
         "fact chunk is not 4 bytes (offset 36)"},
        {"cue.wav", WavWriter::BuildRiff({{"fmt ", pcm}, {"cue ", Le32(2)}, {"data", samples}}),
         "cue points run past the end of the cue chunk (offset 44)"},
        {"eight-bit.wav", WavWriter::BuildRiff({{"fmt ", eightBit}, {"data", samples}}),
         "format cannot be decoded (16-bit PCM or 4-bit MS ADPCM only) (offset 20)"},
        {"coefficients.wav", WavWriter::BuildRiff({{"fmt ", adpcmFormat}, {"data", Bytes(256)}}),
         "ADPCM coefficients run past the format chunk (offset 40)"},
        {"padded.wav", padded, "chunk runs past the end of the file (offset 47)"},
    };
    for (const Case& c : cases) {
        const std::string file = folder.Native(c.name);
        Write(file, c.bytes);
        const ToolRun run = Kdata("wav dump " + Quote(file));
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.out;
        EXPECT_NE(run.out.find(testing_support::ShownPath(Engine(file)) + ": " + c.check + "\n"),
                  std::string::npos)
            << c.name << "\n"
            << run.out;
        EXPECT_EQ(run.out.find("riff"), std::string::npos) << c.name; // no text on stdout
    }
}

// A raw source with comments and quotes builds the bytes it spells out; one that makes a file
// the engine refuses builds nothing.
TEST(KdataWav, RawSourcesBuildTheirBytesAndNothingTheEngineRefuses) {
    testing_support::TempDir folder;
    const std::string source = "# hand-written\n"
                               "riff 46   # the data's end and the pad byte lie past it\n"
                               "chunk \"fmt \" 16\n"
                               "  format-tag 1\n"
                               "  channels 1\n"
                               "  samples-per-second 8000\n"
                               "  average-bytes-per-second 16000\n"
                               "  block-align 2\n"
                               "  bits-per-sample 16\n"
                               "chunk \"#x\\x00\\x5c\" 1   # an odd chunk, no pad byte\n"
                               "  bytes ab\n"
                               "chunk \"data\" 4\n"
                               "  bytes 0100 FEff\n"
                               "after\n"
                               "  bytes 00\n";
    const Bytes expected = Join({Text("RIFF"),
                                 Le32(46),
                                 Text("WAVE"),
                                 Text("fmt "),
                                 Le32(16),
                                 WavWriter::Pcm16Format(1, 8000),
                                 Text("#x"),
                                 {0, '\\'},
                                 Le32(1),
                                 {0xAB},
                                 Text("data"),
                                 Le32(4),
                                 {1, 0, 0xFE, 0xFF},
                                 {0}});
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(WavSource::IsRaw(source));
    ASSERT_TRUE(WavSource::Render(source, bytes, error)) << error;
    EXPECT_EQ(bytes, expected);
    std::string text;
    ASSERT_TRUE(WavSource::Dump(bytes, text));
    Bytes again;
    ASSERT_TRUE(WavSource::Render(text, again, error)) << error << "\n" << text;
    EXPECT_EQ(again, expected);

    const std::string good = folder.Native("good.src"), goodWav = folder.Native("good.wav");
    Write(good, Text(source));
    const ToolRun built = Kdata("wav build " + Quote(good) + " " + Quote(goodWav));
    EXPECT_EQ(built.exitCode, 0) << built.out;
    EXPECT_EQ(Read(goodWav), expected);

    // Without its data chunk the file is one the game cannot play: nothing is written.
    const std::string bad = folder.Native("bad.src"), badWav = folder.Native("bad.wav");
    Write(bad, Text(source.substr(0, source.find("chunk \"data\""))));
    const ToolRun refused = Kdata("wav build " + Quote(bad) + " " + Quote(badWav));
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
    EXPECT_NE(refused.out.find("no data chunk (offset 12)"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("kdata wav: " + bad +
                               ": the engine's reader refuses the built file (error 6, above); "
                               "nothing is written"),
              std::string::npos)
        << refused.out;
    EXPECT_FALSE(fs::exists(badWav));
}

TEST(KdataWav, RawSourcesAreRefusedWithTheLineAndTheReason) {
    const std::string fmt = "riff 4\nchunk \"fmt \" 16\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"riff 4\ntone 440 1 0.5\n",
         "line 2: 'tone' belongs to a generated source, and this one starts with 'riff'"},
        {"silence 0.1\nchunk \"data\" 0\n",
         "line 2: 'chunk' belongs to a raw source, which starts with 'riff'"},
        {"silence 0.1\nriff 4\n",
         "line 2: 'riff' starts a raw source and must be its first statement"},
        {"riff 4\nriff 4\n", "line 2: 'riff' comes once, as the first statement"},
        {"riff\n", "line 1: riff takes the RIFF size, 0 to 4294967295"},
        {"riff -1\n", "line 1: riff takes the RIFF size, 0 to 4294967295"},
        {"riff 4\nhum\n", "line 2: unknown statement 'hum'"},
        {"riff 4\nbytes 00\n", "line 2: 'bytes' belongs inside a chunk or after 'after'"},
        {"riff 4\nchunk \"fmt\" 0\n",
         "line 2: a chunk id is four characters in quotes (\\xHH for a byte)"},
        {"riff 4\nchunk \"da\\x4\" 0\n",
         "line 2: a chunk id is four characters in quotes (\\xHH for a byte)"},
        {"riff 4\nchunk data 0\n",
         "line 2: a chunk id is four characters in quotes (\\xHH for a byte)"},
        {"riff 4\nchunk \"data 0\n", "line 2: a quote is not closed"},
        {"riff 4\nchunk \"data\"0\n", "line 2: text after a closing quote"},
        {"riff 4\nchunk \"data\"\n", "line 2: chunk takes an id in quotes and a size"},
        {"riff 4\nchunk \"data\" 4294967296\n",
         "line 2: '4294967296' is not a size of 0 to 4294967295"},
        {"riff 4\nchunk \"data\" 2\nbytes 0A1\n", "line 3: bytes takes hex digits in pairs"},
        {"riff 4\nchunk \"data\" 2\nbytes 0G\n", "line 3: '0G' is not hex digits in pairs"},
        {"riff 4\nchunk \"data\" 1\nbytes 0102\n",
         "line 3: the statements run past the chunk's stated 1 byte"},
        {"riff 4\nchunk \"data\" 3\nbytes 01\nchunk \"LIST\" 0\n",
         "line 2: chunk \"data\" states 3 bytes; its statements give 1"},
        {"riff 4\nchunk \"data\" 1\nafter\n",
         "line 2: chunk \"data\" states 1 byte; its statements give 0"},
        {"riff 4\nchunk \"data\" 2\n# the end\n",
         "line 2: chunk \"data\" states 2 bytes; its statements give 0"},
        {"riff 4\nafter\nchunk \"data\" 0\n", "line 3: no chunk may follow 'after'"},
        {"riff 4\nafter\nafter\n", "line 3: 'after' comes once, after the chunks"},
        {fmt + "channels 1\n", "line 3: 'channels' out of place: the next field is 'format-tag'"},
        {fmt + "format-tag 70000\n", "line 3: '70000' is not a value of 0 to 65535"},
        {fmt + "format-tag 1 2\n", "line 3: format-tag takes 1 value"},
        {fmt + "format-tag 1\nchannels 1\nsamples-per-second 8000\naverage-bytes-per-second "
               "16000\nblock-align 2\nbits-per-sample 16\nextra-size 0\n",
         "line 9: the statements run past the chunk's stated 16 bytes"},
        {"riff 4\nchunk \"fmt \" 20\nformat-tag 1\nchannels 1\nsamples-per-second 8000\n"
         "average-bytes-per-second 16000\nblock-align 2\nbits-per-sample 16\nextra-size 2\n"
         "samples-per-block 2\n",
         "line 10: no field 'samples-per-block' at this place in a \"fmt \" chunk"},
        {"riff 4\nchunk \"fmt \" 30\nformat-tag 2\nchannels 1\nsamples-per-second 8000\n"
         "average-bytes-per-second 4096\nblock-align 256\nbits-per-sample 4\nextra-size 4\n"
         "samples-per-block 500\ncoefficient-count 1\ncoefficient 256\n",
         "line 12: coefficient takes 2 values"},
        {"riff 4\nchunk \"fmt \" 30\nformat-tag 2\nchannels 1\nsamples-per-second 8000\n"
         "average-bytes-per-second 4096\nblock-align 256\nbits-per-sample 4\nextra-size 4\n"
         "samples-per-block 500\ncoefficient-count 1\ncoefficient 256 -32769\n",
         "line 12: '-32769' is not a value of -32768 to 32767"},
        {"riff 4\nsample-count 1\n", "line 2: 'sample-count' belongs inside a \"fact\" chunk"},
        {"riff 4\nchunk \"data\" 4\nsample-count 1\n",
         "line 3: no field 'sample-count' at this place in a \"data\" chunk"},
        {"riff 4\nchunk \"fact\" 4\nbytes 01\nsample-count 1\n",
         "line 4: 'sample-count' after the chunk's bytes: fields come first"},
        {"riff 4\nchunk \"cue \" 8\ncue-points 1\ncue-points 1\n",
         "line 4: no field 'cue-points' at this place in a \"cue \" chunk"},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        std::string error;
        EXPECT_FALSE(WavSource::Render(c.text, bytes, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(bytes.empty()) << c.text;
    }
}

} // namespace kdata_wav_test
