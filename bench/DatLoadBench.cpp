// Loading the game data file: DatLoader::Load against reading the same file into memory with
// the standard library, on the demo data file and on a generated file with every table filled
// to its capacity. Reports milliseconds per load and bytes per second for each, then the ratio
// load time / read time per file: loading should cost little more than reading.
#include "database/DatLoader.h"
#include "formats/DatSource.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct BenchFile {
    std::string native;
    K_String engine;
    uint64_t bytes = 0;
};

// Every field of every row set: ints and floats from a counter, strings like resource names.
class BenchFill : public DatVisitor<BenchFill> {
public:
    explicit BenchFill(int32_t id) : m_Id(id) {}
    void Int32(const char*, int32_t& v, int = -1) {
        v = m_Field++ == 0 ? m_Id : m_Id * 7 + m_Field;
    }
    void UInt32(const char*, uint32_t& v, int = -1) { v = uint32_t(m_Id + m_Field++); }
    void Float(const char*, float& v, int = -1) { v = float(m_Id + m_Field++) * 0.5f; }
    void Fixed(const char*, int32_t& v, int = -1) { v = (m_Id + m_Field++) << 8; }
    void Byte(const char*, uint8_t& v, int = -1) { v = uint8_t(m_Id + m_Field++); }
    void String(const char*, K_String& v, int = -1) {
        char text[48];
        std::snprintf(text, sizeof text, "Resource_%05d_%02d.tga", int(m_Id), m_Field++);
        v.SetNarrow(text);
    }

private:
    int32_t m_Id;
    int m_Field = 0;
};

template <class Row> void FillTable(DatWriter& writer, int t) {
    std::vector<Row> rows(size_t(kDatTables[t].m_Capacity));
    for (int32_t id = 0; id < kDatTables[t].m_Capacity; ++id) {
        BenchFill fill(id);
        rows[size_t(id)].VisitFields(fill);
    }
    writer.SetTableRows(t, rows);
}

BenchFile Save(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::random_device random;
    const fs::path path =
        fs::temp_directory_path() / ("kaidomar-datbench-" + std::to_string(random()) + "-" + name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    BenchFile file;
    file.native = path.string();
    std::string engine = file.native;
    for (char& c : engine)
        if (c == '/') c = '\\';
    file.engine.SetNarrow(engine.c_str());
    file.bytes = bytes.size();
    return file;
}

BenchFile g_Demo;
BenchFile g_Full;

void MakeFiles() {
    std::vector<DatSourceTable> tables;
    std::string error;
    DatWriter demo;
    std::vector<std::string> warnings;
    if (!DatReadSourceFolder(KAIDOMAR_DEMO_DATA_DIR, tables, &error) ||
        !DatCompile(tables, demo, warnings, &error)) {
        std::fprintf(stderr, "demo data: %s\n", error.c_str());
        std::exit(1);
    }
    g_Demo = Save(demo.Build(), "demo.dat");

    DatWriter full;
    DatAddEmptyTables(full);
#define KAIDOMAR_BENCH_FILL(Name, Position, Capacity, Lookup)                                      \
    FillTable<Data_##Name>(full, kDat_##Name);
    KAIDOMAR_DAT_TABLES(KAIDOMAR_BENCH_FILL)
#undef KAIDOMAR_BENCH_FILL
    g_Full = Save(full.Build(), "full.dat");
}

bool Load(const BenchFile& file) {
    DatLoader loader;
    return loader.Load(file.engine) == 1;
}

bool Read(const BenchFile& file) {
    std::ifstream in(file.native, std::ios::binary);
    std::vector<char> bytes(file.bytes);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
    return bool(in);
}

void Run(benchmark::State& state, const BenchFile& file, bool (*step)(const BenchFile&)) {
    for (auto _ : state)
        if (!step(file)) state.SkipWithError("failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
}

double MillisecondsPer(const BenchFile& file, bool (*step)(const BenchFile&)) {
    const int rounds = 20;
    step(file);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) step(file);
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

} // namespace

int main(int argc, char** argv) {
    MakeFiles();
    benchmark::RegisterBenchmark("DatLoad/demo", Run, g_Demo, Load)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadIntoMemory/demo", Run, g_Demo, Read)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DatLoad/full", Run, g_Full, Load)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadIntoMemory/full", Run, g_Full, Read)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [name, file] :
         {std::pair<const char*, const BenchFile*>{"demo", &g_Demo}, {"full", &g_Full}}) {
        const double load = MillisecondsPer(*file, Load);
        const double read = MillisecondsPer(*file, Read);
        std::printf("%s (%llu bytes): load %.3f ms, read %.3f ms, load / read %.2f\n", name,
                    static_cast<unsigned long long>(file->bytes), load, read, load / read);
    }
    std::error_code ignored;
    fs::remove(g_Demo.native, ignored);
    fs::remove(g_Full.native, ignored);
    benchmark::Shutdown();
    return 0;
}
