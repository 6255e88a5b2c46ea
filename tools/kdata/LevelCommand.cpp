// kdata level: what the game sees in a level file, and levels as readable source folders and
// back (formats/LevelText.h describes the folder); kdata tts: texture sets as editable text and
// back. A texture set's text has one field a line, in stored order:
//   word 0
//   climate 3
//   text Temperate set
//   entry 12 4 0xFF6A8F3C grass01.tga | Grass      (texture index, ground type, minimap colour,
//                                                   then the two names, split by " | ")
// Names are UTF-8. The dump reads the file with bounded reads of its own, so that a set the
// game would refuse (a ground type outside 0..6) still shows every entry.
#include "formats/LevelReader.h"
#include "formats/LevelText.h"
#include "formats/LevelWriter.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Unicode.h"
#include "kdata/KdataCommands.h"
#include "world/LevelMap.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Turns level files and texture sets into text and back for two subcommands that share the helpers
// in kdata_level. A level passes through LevelSource: dump reads the file into it, writes the
// folder, then lays the same structure out again and compares the bytes with the file, while build
// fills it from the folder and writes the result. The info command loads through the engine's
// LevelMap instead, so it shows what the game sees rather than what is stored. A texture set is
// printed straight from bounded reads and built through TextureSetSource. Handlers return 0 or
// Fail's result; a command line that matches none gets the usage text and 2.
const char* const kLevelUsage =
    "  kdata level info FILE           load a level as the game does and print what it sees\n"
    "  kdata level dump FILE DIR       every stored field of a level into a source folder\n"
    "  kdata level build DIR FILE      a level file from a source folder\n";
const char* const kTtsUsage =
    "  kdata tts dump FILE             the fields of a texture set, one \"key value\" a line\n"
    "  kdata tts build SRC FILE        a texture set from lines in the dump's form\n";

// Named, so that unity builds cannot mix these up with the other commands' helpers.
namespace kdata_level {

int Fail(const char* tool, const std::string& message) { return KdataFail(tool, message); }

// Engine paths use '\' where Linux uses '/'; a relative path is taken from the current folder.
K_String ToEnginePath(const std::string& native) {
    return KdataEnginePath(std::filesystem::absolute(native).string());
}

// Measures the UTF-8 length first, then converts into a string of exactly that size. Text of no
// length skips both calls and gives an empty string.
std::string ToUtf8(const K_String& text) {
    const uint32_t units = text.GetLength();
    std::string utf8;
    if (units) {
        utf8.assign(K_Utf16ToUtf8Length(text.GetWide(), units), '\0');
        // The size passed is one more than the string's length because the conversion also writes
        // a terminator; it lands on the closing null that std::string keeps after its last
        // character.
        K_Utf16ToUtf8(text.GetWide(), units, utf8.data(), utf8.size() + 1);
    }
    return utf8;
}

// The text goes over as a pointer to a null-terminated string, so it ends at its first zero unit.
std::string ToUtf8(const std::u16string& text) {
    K_String s;
    s.SetWide(text.c_str());
    return ToUtf8(s);
}

// The tests on pointer and length keep a null pointer away from the u16string constructor; empty
// input gives an empty string.
std::u16string FromUtf8(const std::string& text) {
    K_String s;
    s.SetNarrow(text.c_str());
    return s.GetWide() && s.GetLength() ? std::u16string(s.GetWide(), s.GetLength())
                                        : std::u16string();
}

// An empty file succeeds with no bytes; false means that the file did not open.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Prints nothing on stdout until the load has succeeded, then one "key value" line a field.
// Pointers from the map are used only while the map is alive in this function.
int Info(const std::string& file) {
    LevelMap map;
    if (!map.Load(ToEnginePath(file))) return Fail("level", "\"" + file + "\" does not load");
    std::printf("version %.2f\n", double(map.GetVersion()));
    std::printf("name %s\n", ToUtf8(map.m_Name).c_str());
    std::printf("key %s\n", ToUtf8(map.m_KeyName).c_str());
    std::printf("text %s\n", ToUtf8(map.m_Text).c_str());
    std::printf("textId %u\nplayers %u\nsetupSwitch %u\nflags 0x%04X\n", map.m_DisplayNameTextId,
                map.m_PlayerCount, map.m_SetupSwitch, map.m_FlagWord);
    std::printf("names %u\n", map.m_NameTable.GetCount());
    struct Count {
        const char* name;
        uint32_t count;
    };
    // Pairs each label with its list's count so that one loop can print them; the order of the
    // rows is the order of the output.
    const Count counts[] = {{"playerRecords", map.m_Players.m_Count},
                            {"units", map.m_Units.m_Count},
                            {"buildings", map.m_Buildings.m_Count},
                            {"objects", map.m_Objects.m_Count},
                            {"staticObjects", map.m_StaticObjects.m_Count},
                            {"magicObjects", map.m_MagicObjects.m_Count},
                            {"effects", map.m_Effects.m_Count},
                            {"mapSounds", map.m_MapSounds.m_Count},
                            {"staticObjects2", map.m_StaticObjects2.m_Count},
                            {"pairedObjects", map.m_PairedObjects.m_Count},
                            {"scriptWaypoints", map.m_ScriptWaypoints.m_Count},
                            {"markers61", map.m_Markers61.m_Count},
                            {"spawnPoints", map.m_SpawnPoints.m_Count},
                            {"startPositions", map.m_StartPositions.m_Count},
                            {"markers70", map.m_Markers70.m_Count},
                            {"spareRecords", map.m_SpareRecords.m_Count},
                            {"lights", map.m_Lights.m_Count},
                            {"forestAlerts", map.m_ForestAlerts.m_Count},
                            {"cameraWaypoints", map.m_CameraWaypoints.m_Count},
                            {"cameraPaths", map.m_CameraPaths.m_Count}};
    for (const Count& c : counts) std::printf("%s %u\n", c.name, c.count);
    // A category's sector map and grid may be null and then print as zeros, while the category
    // itself must exist for 0 to 3, since its name is read without a test.
    for (int32_t i = 0; i < 4; ++i) {
        const PathingCategory* c = map.GetPathingCategory(i);
        const SectorMap* pMap = map.GetSectorMap(i);
        const PassabilityGrid* pGrid = map.GetPassabilityGrid(i);
        std::printf("category %d %s sectors %s %u areas %u grid %ux%u\n", i,
                    ToUtf8(c->m_Name).c_str(), c->m_HasSectors ? "yes" : "no",
                    pMap ? pMap->GetSectorCount() : 0, pMap ? pMap->GetAreaCount() : 0,
                    pGrid ? pGrid->m_Width : 0, pGrid ? pGrid->m_Height : 0);
    }
    std::printf("sectorValues %u\n", map.GetSectorValueCount());
    const Terrain* t = map.GetTerrain();
    // A level can load without a terrain. That is a result and not a failure, so the command says
    // so and still returns 0.
    if (!t) {
        std::printf("terrain none\n");
        return 0;
    }
    std::printf("terrain %ux%u cells, %ux%u patches\n", t->GetCellsX(), t->GetCellsY(),
                t->GetPatchesX(), t->GetPatchesY());
    std::printf("textureSet %s detail %u climate %d\n", ToUtf8(t->m_TextureSetName).c_str(),
                t->m_DetailVariant, t->m_Climate);
    for (auto* n = t->GetWaterLevels().GetHeadNode(); n; n = n->m_pNext)
        std::printf("water %u %g\n", n->m_Data.m_RegionId, double(n->m_Data.m_Height));
    std::printf("heights %g %g\n", double(t->GetMinHeight()), double(t->GetMaxHeight()));
    std::printf("checksum 0x%08X\n", t->ComputeChecksum());
    return 0;
}

// Writes the folder first and compares afterwards, so a failed comparison leaves the whole folder
// on disk along with the error.
int Dump(const std::string& file, const std::string& folder) {
    LevelSource source;
    if (!ReadLevelSource(ToEnginePath(file), source))
        return Fail("level", "\"" + file + "\" does not read");
    std::string error;
    if (!WriteLevelText(source, folder, error)) return Fail("level", error);
    // A file the writer would lay out otherwise (a name table or bit array in another form,
    // a vertex block imploded by another encoder) cannot be built back from its source: say so.
    std::vector<uint8_t> bytes;
    if (!ReadFile(file, bytes)) return Fail("level", "cannot read \"" + file + "\"");
    // The rebuild starts from the structure in memory, not from the text just written: it tests
    // the file's layout, while the text itself is read only by Build.
    const std::vector<uint8_t> rebuilt = BuildLevelFile(source);
    if (rebuilt != bytes) {
        // Ends as the index of the first difference, or as the shorter length when one is the
        // start of the other: 100 file bytes against 98 equal rebuilt ones report byte 98.
        size_t at = 0;
        while (at < bytes.size() && at < rebuilt.size() && bytes[at] == rebuilt[at]) ++at;
        return Fail("level", "the source in \"" + folder +
                                 "\" does not build the same bytes (first difference at byte " +
                                 std::to_string(at) + ")");
    }
    return 0;
}

int Build(const std::string& folder, const std::string& file) {
    LevelSource source;
    std::string error;
    if (!ReadLevelText(folder, source, error)) return Fail("level", error);
    const std::vector<uint8_t> bytes = BuildLevelFile(source);
    // An empty result stands for a version without a layout. It is tested before the output is
    // opened, so an existing file keeps its contents in that case.
    if (bytes.empty()) return Fail("level", "no layout for a version below 0.49");
    if (!WriteFile(file, bytes)) return Fail("level", "cannot write \"" + file + "\"");
    return 0;
}

// Bounded reads over a texture set's bytes.
struct TtsReader {
    const std::vector<uint8_t>& bytes;
    // Stays at or below bytes.size(), because a read moves it only after its bounds test; this
    // keeps the unsigned subtraction bytes.size() - at from wrapping.
    size_t at = 0;
    // Takes the low byte first: 0C 00 00 00 gives 12. A failed read changes neither the position
    // nor the output.
    bool U32(uint32_t& out) {
        if (bytes.size() - at < 4) return false;
        out = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
              uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool U8(uint8_t& out) {
        if (bytes.size() - at < 1) return false;
        out = bytes[at++];
        return true;
    }
    // Wide strings only; the writer makes no other form.
    bool String(std::u16string& out) {
        uint8_t form;
        uint32_t size;
        // A refusal here leaves the position after the parts already read, so a caller has to stop
        // at the first false, as TtsDump does.
        if (!U8(form) || !U32(size) || form != 0) return false;
        // Widened to 64 bits before doubling: a size of 0x80000001 would wrap to 2 in 32 bits and
        // pass the test.
        if (uint64_t(size) * 2 > bytes.size() - at) return false;
        out.clear();
        // The size counts the terminator, so size 5 gives four characters. Written as i + 1 <
        // size, the test also holds for size 0, where size - 1 would wrap.
        for (uint32_t i = 0; i + 1 < size; ++i)
            out += char16_t(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
        at += size_t(size) * 2;
        return true;
    }
};

// Prints while it reads, so the entries before an unreadable one still reach stdout ahead of the
// error.
int TtsDump(const std::string& file) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(file, bytes)) return Fail("tts", "cannot read \"" + file + "\"");
    TtsReader in{bytes};
    TextureSetSource s;
    uint32_t climate, count;
    if (!in.U32(s.word) || !in.U32(climate) || !in.String(s.text) || !in.U32(count))
        return Fail("tts", "short or unreadable head");
    // The climate is stored as an unsigned word but shown signed, so 0xFFFFFFFF prints as -1,
    // which the build reads back into the same field.
    std::printf("word %u\nclimate %d\ntext %s\n", s.word, int32_t(climate), ToUtf8(s.text).c_str());
    for (uint32_t i = 0; i < count; ++i) {
        TextureSetEntrySource e;
        uint32_t type;
        // The stored order is name, index, name, type, colour. The printed order differs: the
        // names go last because they may hold spaces.
        if (!in.String(e.name1) || !in.U8(e.textureIndex) || !in.String(e.name2) || !in.U32(type) ||
            !in.U32(e.minimapColor))
            return Fail("tts", "entry " + std::to_string(i) + " is short or unreadable");
        std::printf("entry %u %d 0x%08X %s | %s\n", e.textureIndex, int32_t(type), e.minimapColor,
                    ToUtf8(e.name1).c_str(), ToUtf8(e.name2).c_str());
    }
    if (in.at != bytes.size()) return Fail("tts", "bytes after the last entry");
    return 0;
}

// Collects the whole text before it writes anything, so a bad line leaves the output file alone. A
// repeated word, climate or text line replaces the earlier one, while each entry line adds an
// entry in the order of the text.
int TtsBuild(const std::string& source, const std::string& file) {
    std::ifstream in(source);
    if (!in) return Fail("tts", "cannot read \"" + source + "\"");
    TextureSetSource s;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        // Without a space, find gives npos, so substr takes the whole line as the key and the rest
        // is empty.
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::istringstream fields(rest);
        bool ok = true;
        if (key == "word") {
            ok = bool(fields >> s.word);
        } else if (key == "climate") {
            ok = bool(fields >> s.climate);
        } else if (key == "text") {
            s.text = FromUtf8(rest);
        } else if (key == "entry") {
            TextureSetEntrySource e;
            unsigned index;
            std::string colour;
            // The index is read as an unsigned number and tested before it is narrowed to a byte;
            // otherwise 300 would pass as 44.
            ok = bool(fields >> index >> e.groundType >> colour) && index < 256;
            e.textureIndex = uint8_t(index);
            char* end = nullptr;
            // Base 0 accepts both 0x and decimal forms. The end pointer stays null when the fields
            // before failed, and the next test needs it at the end of the word, so a colour with
            // trailing letters is refused.
            if (ok) e.minimapColor = uint32_t(std::strtoul(colour.c_str(), &end, 0));
            ok = ok && end && *end == '\0';
            std::string names;
            // The one space after the colour is the separator; what follows may start with " | ".
            std::getline(fields, names);
            if (!names.empty() && names[0] == ' ') names.erase(0, 1);
            // The first bar splits the names. In "grass01.tga | Grass" it is found at 11, so the
            // first name is the 11 characters before it and the second starts at 14. Without a bar
            // the second name stays empty.
            const size_t bar = names.find(" | ");
            e.name1 = FromUtf8(names.substr(0, bar));
            if (bar != std::string::npos) e.name2 = FromUtf8(names.substr(bar + 3));
            s.entries.push_back(e);
        } else {
            ok = false;
        }
        if (!ok)
            return Fail("tts",
                        source + ":" + std::to_string(number) + ": cannot read \"" + line + "\"");
    }
    if (!WriteFile(file, BuildTextureSet(s))) return Fail("tts", "cannot write \"" + file + "\"");
    return 0;
}

} // namespace kdata_level

// The arguments start at the command word, after the format name. The count is part of each match,
// so a known command with a path too few also ends in the usage text.
int RunLevelCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "info")) return kdata_level::Info(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "dump")) return kdata_level::Dump(argv[1], argv[2]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_level::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kLevelUsage);
    return 2;
}

int RunTtsCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_level::TtsDump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_level::TtsBuild(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kTtsUsage);
    return 2;
}
