// The skirmish screen's level catalogue: OnlineLobby::ScanLevels over 200 generated levels in the
// program folder's "Levels" (half named by a text id of "EMFL_Levels", half by their header's
// name; 2 to 8 players), against reading the same 200 headers alone with LevelMap::ReadHeader.
// The catalogue reads each header and finds its display name, then keeps the list sorted; the
// aim is a ratio under 1.2.
#include "buildings/GameSetup.h"
#include "formats/LevelWriter.h"
#include "formats/TextTableWriter.h"
#include "frontend/OnlineLobby.h"
#include "frontend/SetupText.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "world/LevelMap.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLevels = 200;
constexpr int kScans = 20;

double CpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("LevelCatalogueBench." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder / "Levels");
    std::filesystem::create_directories(folder / "Interface" / "Text");
    TextTableWriter texts;
    for (uint32_t id = 1; id <= kLevels / 2; ++id) texts.AddEntryUtf8(id, "Province of the " + std::to_string(id) + " rivers");
    if (!texts.WriteFile((folder / "Interface" / "Text" / "EMFL_Levels.kt").string())) {
        std::fprintf(stderr, "LevelCatalogueBench: the level names were not written\n");
        return 1;
    }
    std::vector<std::string> files;
    for (int i = 0; i < kLevels; ++i) {
        LevelSource source;
        source.name = Wide("Level " + std::to_string((i * 37) % kLevels));
        source.headerWords[0] = i % 2 ? uint32_t(i / 2 + 1) : 0; // a text id, or the header's name
        source.headerWords[2] = uint32_t(2 + i % 7);
        const std::vector<uint8_t> bytes = BuildLevelFile(source);
        files.push_back("Level" + std::to_string(i) + ".rnw");
        std::ofstream(folder / "Levels" / files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<K_String> names;
    for (const std::string& file : files) {
        K_String name;
        name.SetNarrow(file.c_str());
        names.push_back(name);
    }
    const std::string previous = std::filesystem::current_path().string();
    if (chdir(folder.c_str()) != 0) return 1;
    RefreshProgramDirectory();
    gGameSetup.Reset();

    OnlineLobby::ScanLevels(); // the text table loaded once, as in the program
    double start = CpuMs();
    for (int i = 0; i < kScans; ++i) OnlineLobby::ScanLevels();
    const double scanMs = (CpuMs() - start) / kScans;
    const uint32_t listed = OnlineLobby::GetLevelCount();

    uint32_t read = 0;
    start = CpuMs();
    for (int i = 0; i < kScans; ++i) {
        read = 0;
        for (const K_String& file : names) {
            LevelMap header;
            read += header.ReadHeader(file) != 0;
        }
    }
    const double headersMs = (CpuMs() - start) / kScans;
    const double ratio = headersMs > 0 ? scanMs / headersMs : 0.0;
    std::printf("\nThe level catalogue over %d generated levels (%d scans)\n", kLevels, kScans);
    std::printf("  %-24s %10s %8s\n", "case", "ms", "levels");
    std::printf("  %-24s %10.4f %8u\n", "ScanLevels", scanMs, listed);
    std::printf("  %-24s %10.4f %8u\n", "headers alone", headersMs, read);
    std::printf("  ratio %.3f; aim: under 1.2: %s\n", ratio, ratio < 1.2 ? "met" : "missed");

    OnlineLobby::Release();
    K_ReleaseAllTextTables();
    SetupText::SetTextTable(nullptr);
    if (chdir(previous.c_str()) != 0) return 1;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return listed == uint32_t(kLevels) && read == uint32_t(kLevels) ? 0 : 1;
}
