// DCL explode: the engine's K_Explode against StormLib's SCompExplode on the same streams, in
// one run. The data is a set of members like an archive's (sizes 1 KB to 256 KB, about 4 MB in
// all) of text and of binary tables. Binary-literal streams come from StormLib's own implode;
// ASCII-literal streams (which it does not write) from our encoder. Prints StormLib's time over
// ours for each pair: above 1 means the engine is faster.
#include "formats/DclImplode.h"
#include "k_standard/K_Decompress.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

// Declared here rather than through <StormLib.h>, which brings Windows-style macros along.
extern "C" {
// In StormLib's interface the length is passed in as the room in the output and comes back as the
// bytes written, so callers set it before each call.
int SCompImplode(void* output, int* outputLength, void* input, int inputLength);
int SCompExplode(void* output, int* outputLength, void* input, int inputLength);
}

namespace {

using Bytes = std::vector<uint8_t>;

// The original bytes and their compressed form. The stream is empty until StormLibStreams or
// AsciiStreams fills it; the data stays as the reference for CheckSame.
struct Member {
    Bytes data;
    Bytes stream;
};

// Appends random words until the data holds at least size bytes, then cuts the last word to fit.
// The size is the final length of the whole buffer, not the amount to add.
void AppendText(Bytes& data, size_t size, std::mt19937& random) {
    static const char* const kWords[] = {
        "the ",   "unit ",  "Builds ",   "a ",       "tower ", "near ",  "river.\r\n",
        "and ",   "\t",     "attacks, ", "Gold: ",   "wood ",  "north ", "42 ",
        "level ", "enemy ", "harbour ",  "archers ", "wall; ", "=",      "0.75\r\n"};
    while (data.size() < size) {
        const char* word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
        data.insert(data.end(), word, word + std::strlen(word));
    }
    data.resize(size);
}

// Model and table records: counters, small values, floats, a byte of noise each.
void AppendBinary(Bytes& data, size_t size, std::mt19937& random) {
    // A record is 21 bytes, five words and one random byte. For 1024 bytes the loop writes 49
    // records (1029 bytes) and the resize below drops the last 5.
    for (uint32_t record = 0; data.size() < size; ++record) {
        float position = float(record % 97) * 0.25f;
        // Copying the bits gives the float's stored pattern; a plain conversion would give its
        // rounded integer value.
        uint32_t bits;
        std::memcpy(&bits, &position, 4);
        uint32_t words[5] = {record, bits, uint32_t(random() % 8), 0x3F800000u, record / 16};
        // The low byte goes first whatever the machine's own byte order, so the data is the same
        // everywhere.
        for (uint32_t word : words)
            for (int i = 0; i < 4; ++i) data.push_back(uint8_t(word >> (8 * i)));
        data.push_back(uint8_t(random()));
    }
    data.resize(size);
}

// The fixed seed makes every run build the same members. The total is a lower limit: sizes are
// added until it is reached, so the last member can carry the sum past it by up to 255 KB.
std::vector<Member> MakeMembers(bool text, size_t total, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Member> members;
    size_t sum = 0;
    while (sum < total) {
        // The shift runs from 0 to 8. The largest size, 1024 << 8 = 262144, is exactly the output
        // buffer in Engine and StormLib, so raising it means enlarging those too.
        size_t size = size_t(1024) << (random() % 9); // 1 KB .. 256 KB
        Member member;
        if (text)
            AppendText(member.data, size, random);
        else
            AppendBinary(member.data, size, random);
        sum += size;
        members.push_back(std::move(member));
    }
    return members;
}

// About 2 MB of text and 2 MB of records, from different seeds, compressed into one list.
std::vector<Member> StormLibStreams() {
    std::vector<Member> members = MakeMembers(true, 2 << 20, 1);
    std::vector<Member> binary = MakeMembers(false, 2 << 20, 2);
    for (Member& member : binary) members.push_back(std::move(member));
    for (Member& member : members) {
        // Leaves room for data that grows when packed: a 1024-byte member gets 2112 bytes. The
        // length then comes back as the stream's real size and the buffer is cut to it.
        member.stream.resize(member.data.size() * 2 + 64);
        int length = int(member.stream.size());
        SCompImplode(member.stream.data(), &length, member.data.data(), int(member.data.size()));
        member.stream.resize(size_t(length));
    }
    return members;
}

// Only text here, about 4 MB, with the dictionary size picked for each member from its length.
std::vector<Member> AsciiStreams() {
    std::vector<Member> members = MakeMembers(true, 4 << 20, 3);
    for (Member& member : members) {
        DclImplode(member.data.data(), member.data.size(), DclLiteralMode::Ascii,
                   DclDictionaryBitsFor(member.data.size()), member.stream);
    }
    return members;
}

// Both sets are built on the first call, whichever is asked for, and kept until the program ends.
// Engine and StormLib therefore decode the same streams, and as they call this before their timed
// loops, the compression is not measured.
const std::vector<Member>& Streams(bool ascii) {
    static const std::vector<Member> binary = StormLibStreams();
    static const std::vector<Member> text = AsciiStreams();
    return ascii ? text : binary;
}

// Counts uncompressed bytes, so the reported throughput is that of the output.
size_t TotalSize(const std::vector<Member>& members) {
    size_t total = 0;
    for (const Member& member : members) total += member.data.size();
    return total;
}

// The lengths are compared first, so memcmp runs only when produced equals the size of the
// original and stays inside it.
void CheckSame(benchmark::State& state, const Bytes& output, size_t produced,
               const Member& member) {
    if (produced != member.data.size() ||
        std::memcmp(output.data(), member.data.data(), produced) != 0)
        state.SkipWithError("output differs from the original data");
}

// One iteration decodes the whole set. The output is checked in a second pass after the timed
// loop, which keeps the comparison out of the figures.
void Engine(benchmark::State& state, bool ascii) {
    const std::vector<Member>& members = Streams(ascii);
    Bytes output(256 << 10);
    for (auto _ : state) {
        for (const Member& member : members) {
            size_t consumed = 0, produced = 0;
            K_Explode(member.stream.data(), member.stream.size(), output.data(), output.size(),
                      &consumed, &produced);
            benchmark::DoNotOptimize(output.data());
        }
    }
    for (const Member& member : members) {
        size_t consumed = 0, produced = 0;
        K_Explode(member.stream.data(), member.stream.size(), output.data(), output.size(),
                  &consumed, &produced);
        CheckSame(state, output, produced, member);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * TotalSize(members)));
}

void StormLib(benchmark::State& state, bool ascii) {
    const std::vector<Member>& members = Streams(ascii);
    Bytes output(256 << 10);
    // Copied before the timed loop, so the copies cost the StormLib side nothing.
    std::vector<Bytes> inputs; // its interface takes non-const input
    for (const Member& member : members) inputs.push_back(member.stream);
    for (auto _ : state) {
        for (Bytes& input : inputs) {
            // Set again for every call, because the call replaces it with the size it produced; a
            // small member would otherwise shrink the room offered to the next.
            int length = int(output.size());
            SCompExplode(output.data(), &length, input.data(), int(input.size()));
            benchmark::DoNotOptimize(output.data());
        }
    }
    for (size_t i = 0; i < members.size(); ++i) {
        int length = int(output.size());
        SCompExplode(output.data(), &length, inputs[i].data(), int(inputs[i].size()));
        CheckSame(state, output, size_t(length), members[i]);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * TotalSize(members)));
}

void BM_Explode_Binary_Engine(benchmark::State& state) {
    Engine(state, false);
}
void BM_Explode_Binary_StormLib(benchmark::State& state) {
    StormLib(state, false);
}
void BM_Explode_Ascii_Engine(benchmark::State& state) {
    Engine(state, true);
}
void BM_Explode_Ascii_StormLib(benchmark::State& state) {
    StormLib(state, true);
}
// main looks the times up by these function names. An option that adds to the reported name, such
// as UseRealTime, would make the lookup miss and the ratio vanish without a message.
BENCHMARK(BM_Explode_Binary_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode_Binary_StormLib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode_Ascii_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode_Ascii_StormLib)->Unit(benchmark::kMillisecond);

// Console output as usual, and each run's time per iteration kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates such as means are left out, and with repetitions the last one replaces those
        // before it. A run that failed CheckSame has its error set and leaves no time, so no ratio
        // is printed for wrong output.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const char* what, const std::string& engine,
                    const std::string& stormLib) const {
        auto ours = m_Times.find(engine);
        auto theirs = m_Times.find(stormLib);
        // Stays silent when either side has no time, as when a filter on the command line left it
        // out. With 30 ms for StormLib and 20 ms for the engine it prints 1.50.
        if (ours == m_Times.end() || theirs == m_Times.end() || ours->second <= 0) return;
        std::printf("%s: StormLib / engine time = %.2f\n", what, theirs->second / ours->second);
    }

private:
    std::map<std::string, double> m_Times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistake and ends the
    // program before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("explode, binary literals (StormLib's streams)", "BM_Explode_Binary_Engine",
                        "BM_Explode_Binary_StormLib");
    reporter.PrintRatio("explode, ASCII literals (our encoder's streams)",
                        "BM_Explode_Ascii_Engine", "BM_Explode_Ascii_StormLib");
    benchmark::Shutdown();
    return 0;
}
