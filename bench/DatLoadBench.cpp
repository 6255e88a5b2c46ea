// Loading the game data file: DatLoader::Load and DatLoader::Clear, timed apart, against reading
// the same file's bytes into memory with open/read, on the demo data file and on a generated file
// with every table filled to its capacity. The read is timed warm (the file in the page cache)
// and cold (its pages dropped first with posix_fadvise DONTNEED; the files are written beside
// the program, on a disk-backed folder, since a memory file system keeps no cold state). The
// steps alternate within each round so that both sides see the same machine, and the report gives
// the median of each and the ratios to the read: loading should cost little more than reading.
// Every load is checked: all 65 tables present with their row counts.
#include "database/DatLoader.h"
#include "formats/DatSource.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
    uint32_t counts[kDatTableCount] = {}; // rows per table, checked after every load
};

fs::path g_Folder;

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
    const fs::path path = g_Folder / ("kaidomar-datbench-" + std::to_string(random()) + "-" + name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    BenchFile file;
    file.native = path.string();
    std::string engine = file.native;
    for (char& c : engine)
        if (c == '/') c = '\\';
    file.engine.SetNarrow(engine.c_str());
    file.bytes = bytes.size();
    DatLoader loader;
    if (loader.Load(file.engine) != 1) {
        std::fprintf(stderr, "%s does not load\n", file.native.c_str());
        std::exit(1);
    }
    for (int t = 0; t < kDatTableCount; ++t) file.counts[t] = loader.GetCount(t);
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

bool Loaded(const BenchFile& file, const DatLoader& loader) {
    for (int t = 0; t < kDatTableCount; ++t)
        if (loader.GetCount(t) != file.counts[t]) return false;
    return true;
}

bool LoadAndDestroy(const BenchFile& file) {
    DatLoader loader;
    return loader.Load(file.engine) == 1 && Loaded(file, loader);
}

// The baseline: the file's bytes read into memory, as a loader that parses nothing would; into
// the given block, or into a fresh heap block when there is none.
bool ReadInto(const BenchFile& file, char* block) {
    const int fd = open(file.native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && uint64_t(info.st_size) == file.bytes;
    char* bytes = block ? block : static_cast<char*>(std::malloc(file.bytes));
    size_t done = 0;
    while (ok && done < file.bytes) {
        const ssize_t got = read(fd, bytes + done, file.bytes - done);
        if (got <= 0)
            ok = false;
        else
            done += size_t(got);
    }
    benchmark::DoNotOptimize(bytes);
    if (!block) std::free(bytes);
    close(fd);
    return ok;
}

bool Read(const BenchFile& file) {
    return ReadInto(file, nullptr);
}

// Drops the file's pages from the page cache, so that the next read goes to the disk.
bool DropCache(const BenchFile& file) {
    const int fd = open(file.native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return ok;
}

void Run(benchmark::State& state, const BenchFile& file, bool (*step)(const BenchFile&)) {
    for (auto _ : state)
        if (!step(file)) state.SkipWithError("failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Warm rounds (read, load, destroy), then cold rounds (read and load, each after the file's
// pages were dropped): medians of each. The reads go into one block kept for all rounds, so that
// they time the bytes alone (the system call and the copy from the page cache or the disk), not
// the page faults of memory that the heap hands out fresh or not depending on what ran before.
struct Figures {
    double warmRead, coldRead, load, destroy, coldLoad;
};

Figures Measure(const BenchFile& file, int warmRounds, int coldRounds) {
    std::vector<double> warmRead, coldRead, load, destroy, coldLoad;
    DatLoader loader;
    auto fail = [&file](const char* what) {
        std::fprintf(stderr, "%s: %s failed\n", file.native.c_str(), what);
        std::exit(1);
    };
    std::vector<char> block(file.bytes, 1);
    ReadInto(file, block.data()); // warm the cache
    for (int round = 0; round < warmRounds; ++round) {
        Clock::time_point start = Clock::now();
        if (!ReadInto(file, block.data())) fail("read");
        warmRead.push_back(Since(start));

        start = Clock::now();
        if (loader.Load(file.engine) != 1) fail("load");
        load.push_back(Since(start));
        if (!Loaded(file, loader)) fail("load (row counts)");
        start = Clock::now();
        loader.Clear();
        destroy.push_back(Since(start));
    }
    for (int round = 0; round < coldRounds; ++round) {
        if (!DropCache(file)) fail("dropping the page cache");
        Clock::time_point start = Clock::now();
        if (!ReadInto(file, block.data())) fail("cold read");
        coldRead.push_back(Since(start));

        if (!DropCache(file)) fail("dropping the page cache");
        start = Clock::now();
        if (loader.Load(file.engine) != 1) fail("cold load");
        coldLoad.push_back(Since(start));
        loader.Clear();
    }
    return {Median(warmRead), Median(coldRead), Median(load), Median(destroy), Median(coldLoad)};
}

} // namespace

int main(int argc, char** argv) {
    g_Folder = fs::absolute(fs::path(argv[0])).parent_path();
    MakeFiles();
    benchmark::RegisterBenchmark("DatLoadAndDestroy/demo", Run, g_Demo, LoadAndDestroy)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadWarm/demo", Run, g_Demo, Read)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DatLoadAndDestroy/full", Run, g_Full, LoadAndDestroy)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadWarm/full", Run, g_Full, Read)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("medians of 200 warm and 40 cold rounds; ratios to the read of the same bytes\n");
    for (const auto& [name, file] :
         {std::pair<const char*, const BenchFile*>{"demo", &g_Demo}, {"full", &g_Full}}) {
        const Figures f = Measure(*file, 200, 40);
        std::printf("%s (%llu bytes): warm read %.3f ms, cold read %.3f ms; load %.3f ms (%.2f x "
                    "warm, %.2f x cold), destroy %.3f ms (%.2f x warm), load + destroy %.2f x "
                    "warm; cold load %.3f ms (%.2f x cold read)\n",
                    name, static_cast<unsigned long long>(file->bytes), f.warmRead, f.coldRead,
                    f.load, f.load / f.warmRead, f.load / f.coldRead, f.destroy,
                    f.destroy / f.warmRead, (f.load + f.destroy) / f.warmRead, f.coldLoad,
                    f.coldLoad / f.coldRead);
    }
    std::error_code ignored;
    fs::remove(g_Demo.native, ignored);
    fs::remove(g_Full.native, ignored);
    benchmark::Shutdown();
    return 0;
}
