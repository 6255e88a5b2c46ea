// kdata save dump|build: a saved game as editable text and back.
//   kdata save dump FILE [DATA]  the head, the header and every part, read through the load's own
//                                walk (refusals name the file, the check, the offset); DATA is
//                                the game's data file the walk checks type rows against
//   kdata save build SRC FILE    the file from that text, any file version 5 to 14
// The text: "Version", "SessionMode", "LocalPlayer", "Marker0", the header's fields as in
// `kdata record dump gamesetup` (the layout by the version: 8656 bytes from 12, 8652 before),
// "Marker1", then each part the walk passed in file order: "Part NAME N Offset X Version V" (the
// step's name, the marker counter at the part's start, where the part begins in the file and,
// for a part that begins with one, its own version; a build takes "Part NAME N" alone as well and
// recomputes the rest), then the part's fields (markers inside it numbered on from N, the frame's
// left out), or else the part's bytes (markers included) as "Bytes" lines of hex, 32 bytes a
// line. A refused field names its line in the text. What follows the last part the walk passed
// (without DATA, from the first part that names a type) is "PartBytes N" and its bytes as "Bytes"
// lines. A part whose fields would not build back to its bytes is given as bytes. The markers of
// the head are the bytes the file holds ("GOOD" and a number); a build writes them from the given
// numbers. Build, dump and build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"

#include "buildings/GameSetup.h"
#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "units/ProjectileManager.h"
#include "world/GameGlobals.h"
#include "world/Path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

const char* const kSaveUsage =
    "  kdata save dump FILE [DATA]       a saved game as \"Name value\" lines: head, header, "
    "each part's fields or bytes (DATA: the game's data file the walk checks rows against)\n"
    "  kdata save build SRC FILE         the saved game from such lines (file version 5 to 14)\n";

namespace kdata_save {

int Fail(const std::string& message) {
    return KdataFail("save", message);
}

// Bytes as "Bytes" lines of hex, 32 bytes a line.
std::string BytesLines(const std::string& bytes) {
    std::string lines;
    for (size_t at = 0; at < bytes.size(); at += 32) {
        lines += "Bytes ";
        for (size_t k = at; k < bytes.size() && k < at + 32; ++k) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", uint8_t(bytes[k]));
            lines += hex;
        }
        lines += '\n';
    }
    return lines;
}

// The text form of a step's part, when its kind has one.
const kdata_lines::PartText* FieldsOf(int step) {
    static const kdata_lines::PartText kMusic = kdata_lines::MusicPartText();
    static const kdata_lines::PartText kInterface = kdata_lines::InterfacePartText();
    static const kdata_lines::PartText kSerpent = kdata_lines::SerpentPartText();
    static const kdata_lines::PartText kCryp = kdata_lines::CrypPartText();
    static const kdata_lines::PartText kKeep = kdata_lines::KeepPartText();
    // The parts of objects in the world.
    static const kdata_lines::PartText kProjectiles = kdata_lines::ProjectilesPartText();
    static const kdata_lines::PartText kGear = kdata_lines::GearPartText();
    static const kdata_lines::PartText kAbilities = kdata_lines::AbilitiesPartText();
    static const kdata_lines::PartText kMagicObjects = kdata_lines::MagicObjectsPartText();
    static const kdata_lines::PartText kObjects = kdata_lines::ObjectsPartText();
    static const kdata_lines::PartText kStaticObjects = kdata_lines::StaticObjectsPartText();
    static const kdata_lines::PartText kVisualObjects = kdata_lines::VisualObjectsPartText();
    static const kdata_lines::PartText kVisualBuildings = kdata_lines::VisualBuildingsPartText();
    // The players', peasants' and computer players' parts.
    static const kdata_lines::PartText kPlayers = kdata_lines::PlayersPartText();
    static const kdata_lines::PartText kPeasants = kdata_lines::PeasantPartText();
    static const kdata_lines::PartText kAI = kdata_lines::AIPartText();
    static const kdata_lines::PartText kProfiles = kdata_lines::AIProfilesPartText();
    // The frame's parts and the level's: fog, clock, paths, groups, camera, scripts, weather,
    // turn counters, docking, game speed, roadblocks, yin-yang.
    static const kdata_lines::PartText kFOW = kdata_lines::FOWPartText();
    static const kdata_lines::PartText kGameTimer = kdata_lines::GameTimerPartText();
    static const kdata_lines::PartText kPaths = kdata_lines::PathsPartText();
    static const kdata_lines::PartText kPathingGroups = kdata_lines::PathingGroupsPartText();
    static const kdata_lines::PartText kGameCamera = kdata_lines::GameCameraPartText();
    static const kdata_lines::PartText kScript = kdata_lines::ScriptPartText();
    static const kdata_lines::PartText kWeather = kdata_lines::WeatherPartText();
    static const kdata_lines::PartText kTurns = kdata_lines::TurnsPartText();
    static const kdata_lines::PartText kDocking = kdata_lines::DockingPartText();
    static const kdata_lines::PartText kGameSpeed = kdata_lines::GameSpeedPartText();
    static const kdata_lines::PartText kRoadblocks = kdata_lines::RoadblocksPartText();
    static const kdata_lines::PartText kGlobals = kdata_lines::GlobalsPartText();
    // The units and the buildings.
    static const kdata_lines::PartText kUnits = kdata_lines::UnitsPartText();
    static const kdata_lines::PartText kBuildings = kdata_lines::BuildingsPartText();
    switch (step) {
    case kStepMusicState: return &kMusic;
    case kStepInterfaceState: return &kInterface;
    case kStepSerpentManager: return &kSerpent;
    case kStepCrypManager: return &kCryp;
    case kStepKeepManager: return &kKeep;
    // The parts of objects in the world.
    case kStepProjectiles: return &kProjectiles;
    case kStepRiziruGear: return &kGear;
    case kStepMagicAbilities: return &kAbilities;
    case kStepMagicObjects: return &kMagicObjects;
    case kStepObjects: return &kObjects;
    case kStepStaticObjects: return &kStaticObjects;
    case kStepVisualObjects: return &kVisualObjects;
    case kStepVisualBuildings: return &kVisualBuildings;
    // The players', peasants' and computer players' parts.
    case kStepPeasantManager: return &kPeasants;
    case kStepPlayers: return &kPlayers;
    case kStepAIPlayerProfileManager: return &kProfiles;
    case kStepAI: return &kAI;
    case kStepFOW: return &kFOW;
    case kStepGameTimer: return &kGameTimer;
    case kStepPaths: return &kPaths;
    case kStepPathingGroupManager: return &kPathingGroups;
    case kStepGameCamera: return &kGameCamera;
    case kStepRiziruScript: return &kScript;
    case kStepWeather: return &kWeather;
    case kStepTurns: return &kTurns;
    case kStepDockingManager: return &kDocking;
    case kStepGameSpeed: return &kGameSpeed;
    case kStepRoadblockRegions: return &kRoadblocks;
    case kStepGlobals: return &kGlobals;
    // The units and the buildings.
    case kStepUnits: return &kUnits;
    case kStepBuildings: return &kBuildings;
    default: return nullptr;
    }
}

// Where a part's own version word lies from the part's start (its frame markers included), for
// the parts that begin with one; -1 for the others (their layout follows the file's version, or
// their version sits inside their records). The word's top bit (an expansion game's) is left out.
int VersionAt(int step) {
    switch (step) {
    case kStepMusicState:
    case kStepFOW:
    case kStepPaths:
    case kStepPathingGroupManager:
    case kStepInterfaceState:
    case kStepCrypManager: return 5;
    case kStepObjects:
    case kStepStaticObjects:
    case kStepVisualObjects:
    case kStepPlayers:
    case kStepWeather:
    case kStepTurns:
    case kStepRiziruGear:
    case kStepSerpentManager:
    case kStepKeepManager: return 0;
    default: return -1;
    }
}

// "Part NAME N Offset X [Version V]": the step, its first marker's number, where the part began in
// the dumped file and its own version. A build takes the offset and the version as they are
// given (the fields and the bytes hold what is written).
std::string PartLine(const SavedPartSpan& span, const std::string& bytes) {
    std::string line = std::string("Part ") + GetSavedGameStep(span.m_Step).m_Name + " " +
                       std::to_string(span.m_FirstMarker) + " Offset " + std::to_string(span.m_Start);
    const int at = VersionAt(span.m_Step);
    if (at >= 0 && bytes.size() >= size_t(at) + 4) {
        uint32_t version = 0;
        std::memcpy(&version, bytes.data() + at, 4);
        line += " Version " + std::to_string(version & 0x7FFFFFFFu);
    }
    return line + "\n";
}

int FindStep(const std::string& name) {
    for (int step = 1; step <= kSavedGameStepCount; ++step)
        if (name == GetSavedGameStep(step).m_Name) return step;
    return 0;
}

// A part built from its fields with the step's frame markers, markers numbered from first; empty
// with the reason in error when the text does not build.
std::string BuildPartBytes(int step, uint32_t first, const std::string& text, std::string& error) {
    const kdata_lines::PartText* pFields = FieldsOf(step);
    if (!pFields) {
        error = std::string("the ") + GetSavedGameStep(step).m_Name + " part has no fields: give its Bytes";
        return std::string();
    }
    std::random_device entropy;
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("kdata-part-" + std::to_string(entropy()) + ".bin")).string();
    const uint32_t frame = GetSavedGameStep(step).m_FrameMarkers;
    uint32_t counter = first;
    {
        K_File out;
        if (!out.Create(KdataEnginePath(scratch).GetWide())) {
            error = "cannot create a scratch file";
            return std::string();
        }
        if ((frame & kFrameMarkerBefore) && !WriteSavedGameMarker(out, counter)) error = "cannot write";
        if (error.empty()) error = pFields->m_Build(text, out, counter);
        if (error.empty() && (frame & kFrameMarkerAfter) && !WriteSavedGameMarker(out, counter)) error = "cannot write";
        out.Close();
    }
    const std::string bytes = error.empty() ? kdata_lines::FileBytes(scratch) : std::string();
    std::filesystem::remove(scratch);
    return bytes;
}

// The lines of one part: its fields when they build back to its bytes, else its bytes.
std::string PartLines(K_File& file, const SavedPartSpan& span, const std::string& bytes) {
    const kdata_lines::PartText* pFields = FieldsOf(span.m_Step);
    const uint32_t frame = GetSavedGameStep(span.m_Step).m_FrameMarkers;
    std::string text;
    if (pFields && file.Seek(span.m_Start + ((frame & kFrameMarkerBefore) ? 5 : 0))) {
        uint32_t counter = span.m_FirstMarker + ((frame & kFrameMarkerBefore) ? 1 : 0);
        std::string error;
        if (pFields->m_Dump(file, counter, text) &&
            file.Tell() == span.m_End - ((frame & kFrameMarkerAfter) ? 5 : 0) &&
            BuildPartBytes(span.m_Step, span.m_FirstMarker, text, error) == bytes)
            return text;
    }
    return BytesLines(bytes);
}

int DumpWithData(const std::string& path, const std::string& data) {
    K_File file;
    if (!file.OpenInMemory(KdataEnginePath(path).GetWide(), nullptr, 0)) return Fail("cannot open " + path);
    SavedGameHead head;
    GameSetupHeader header;
    uint32_t counter = 0;
    if (!WalkSavedGameHead(file, head, header, counter)) return 1;
    if (!data.empty() && !gDatLoader.Load(KdataEnginePath(data))) return Fail("cannot load the data file " + data);
    gProjectileManager.LoadTypes(); // the projectiles' rows the walk checks types against
    kdata_lines::PartFileVersion() = head.m_Version;
    std::printf("Version %u\n", head.m_Version);
    std::printf("SessionMode %u\n", head.m_SessionMode);
    std::printf("LocalPlayer %d\n", head.m_LocalPlayer);
    std::printf("Marker0 0\n");
    PrintGameSetupHeaderFields(header, head.m_Version);
    std::printf("Marker1 1\n");

    // The parts, as far as the load's walk passes them.
    GameSetup trial;
    trial.Reset();
    ApplyGameSetupHeader(header, head.m_Version, KdataEnginePath(path), trial);
    const int64_t partsStart = file.Tell();
    std::vector<SavedPartSpan> spans;
    const int walked = WalkSavedGameParts(file, head.m_Version, int(trial.m_bExpansion), counter, &spans);
    const std::string stoppedBy = walked ? std::string() : K_GetLastRefusal();
    if (!walked && !spans.empty()) spans.pop_back(); // the part the walk stopped in
    std::vector<uint8_t> all(size_t(file.GetSize()));
    if (!file.Seek(0) || (!all.empty() && !file.Read(all.data(), uint32_t(all.size()), 1)))
        return Fail(path + ": cannot read the parts");
    auto bytesOf = [&](int64_t from, int64_t to) {
        return std::string(all.begin() + from, all.begin() + to);
    };
    int64_t at = partsStart;
    // A part's reader takes the game's expansion flag as the file's header gives it.
    const uint32_t gameExpansion = gGameSetup.m_bExpansion;
    gGameSetup.m_bExpansion = trial.m_bExpansion;
    for (const SavedPartSpan& span : spans) {
        const std::string bytes = bytesOf(span.m_Start, span.m_End);
        const std::string lines = PartLine(span, bytes) + PartLines(file, span, bytes);
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        at = span.m_End;
    }
    gGameSetup.m_bExpansion = gameExpansion;
    const int64_t rest = int64_t(all.size()) - at;
    if (rest || spans.empty()) {
        if (!stoppedBy.empty()) std::printf("# the walk stopped: %s\n", stoppedBy.c_str());
        std::printf("PartBytes %lld\n", static_cast<long long>(rest));
        const std::string lines = BytesLines(bytesOf(at, int64_t(all.size())));
        std::fwrite(lines.data(), 1, lines.size(), stdout);
    }
    return 0;
}

// The walk looks type rows up in the game's data loader: one for the dump's time, empty without
// a data file (the walk then stops at the first part that names a type).
int Dump(const std::string& path, const std::string& data) {
    game_globals::BuildDatLoader();
    const int result = DumpWithData(path, data);
    game_globals::DestroyDatLoader();
    return result;
}

bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && !*end && out >= low && out <= high;
}

bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
    if (text.empty() || text.size() % 2) return false;
    for (size_t k = 0; k < text.size(); k += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(k, 2);
        const unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
        if (*end || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') return false;
        out.push_back(uint8_t(byte));
    }
    return true;
}

// One "Part" section of the text: the step, the marker counter at its start, and its fields or
// its bytes.
struct PartSection {
    int m_Step = 0;
    uint32_t m_FirstMarker = 0;
    int m_Line = 0;
    int m_FieldLines = 0; // the lines of SRC that m_Fields holds (blank for the others)
    std::string m_Fields;
    std::vector<uint8_t> m_Bytes;
};

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::map<std::string, std::string> lines;
    std::vector<uint8_t> parts; // the bytes after the last part section
    std::vector<PartSection> sections;
    PartSection* pSection = nullptr; // the section the lines go to, none for the head's
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        const std::string where = source + ": line " + std::to_string(number) + ": ";
        if (name == "Part") {
            std::istringstream words(value);
            std::string stepName, firstText, key, keyValue;
            words >> stepName >> firstText;
            PartSection section;
            section.m_Line = number;
            section.m_Step = FindStep(stepName);
            int64_t first = 0, given = 0;
            if (!section.m_Step) return Fail(where + "no part is named \"" + stepName + "\"");
            if (!ParseNumber(firstText, 0, 0xFFFFFFFFLL, first))
                return Fail(where + "a part needs its name and its first marker's number");
            // What the dump adds for the reader: the part's offset and version, each once.
            std::string seen;
            while (words >> key) {
                if ((key != "Offset" && key != "Version") || seen.find(key) != std::string::npos ||
                    !(words >> keyValue) || !ParseNumber(keyValue, 0, INT64_MAX, given))
                    return Fail(where + "after the marker's number a part line holds only \"Offset N\" and "
                                        "\"Version N\"");
                seen += key;
            }
            section.m_FirstMarker = uint32_t(first);
            sections.push_back(section);
            pSection = &sections.back();
            continue;
        }
        if (name == "PartBytes") pSection = nullptr; // the bytes after the parts; other lines are the head's
        if (name == "Bytes") {
            if (!ParseHex(value, pSection ? pSection->m_Bytes : parts)) return Fail(where + "bad hex bytes");
            continue;
        }
        if (pSection) {
            // Blank lines keep the text's numbering, so a refused field names its line in SRC.
            const int at = number;
            pSection->m_Fields.resize(pSection->m_Fields.size() + size_t(at - 1 - pSection->m_FieldLines), '\n');
            pSection->m_Fields += line + "\n";
            pSection->m_FieldLines = at;
            continue;
        }
        if (!lines.emplace(name, value).second) return Fail(where + name + " given twice");
    }
    int64_t values[6] = {};
    const char* const kNames[6] = {"Version", "SessionMode", "LocalPlayer",
                                   "Marker0", "Marker1",     "PartBytes"};
    const int64_t kHigh[6] = {kSavedGameVersion, 0xFFFFFFFFLL, INT32_MAX, 255, 255, INT32_MAX};
    const int64_t kLow[6] = {kSavedGameOldestVersion, 0, INT32_MIN, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        auto it = lines.find(kNames[i]);
        // Without parts given one by one, the text gives the parts' bytes whole.
        if (it == lines.end() && i == 5 && !sections.empty()) continue;
        if (it == lines.end()) return Fail(source + ": missing field " + kNames[i]);
        if (!ParseNumber(it->second, kLow[i], kHigh[i], values[i]))
            return Fail(source + ": field " + kNames[i] + ": bad value \"" + it->second + "\"");
    }
    if (values[5] != int64_t(parts.size()))
        return Fail(source + ": PartBytes is " + std::to_string(values[5]) +
                    " but the Bytes lines hold " + std::to_string(parts.size()));
    const uint32_t version = uint32_t(values[0]);
    kdata_lines::PartFileVersion() = version;
    GameSetupHeader header;
    const std::string error = BuildGameSetupHeaderFields(lines, version, header);
    if (!error.empty()) return Fail(source + ": " + error);
    // Each part's bytes: given, or built from its fields.
    std::vector<std::string> built;
    for (const PartSection& section : sections) {
        const std::string where = source + ": the part at line " + std::to_string(section.m_Line) + ": ";
        if (!section.m_Bytes.empty() && !section.m_Fields.empty())
            return Fail(where + "give its fields or its bytes, not both");
        if (section.m_Fields.empty()) {
            built.emplace_back(section.m_Bytes.begin(), section.m_Bytes.end());
            continue;
        }
        std::string why;
        built.push_back(BuildPartBytes(section.m_Step, section.m_FirstMarker, section.m_Fields, why));
        if (!why.empty()) return Fail(where + why);
    }

    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    const uint32_t head[3] = {version, uint32_t(values[1]), uint32_t(int32_t(values[2]))};
    const uint8_t marker0[5] = {'G', 'O', 'O', 'D', uint8_t(values[3])};
    const uint8_t marker1[5] = {'G', 'O', 'O', 'D', uint8_t(values[4])};
    int ok = file.Write(head, 4, 3) && file.Write(marker0, 5, 1) &&
             WriteGameSetupHeader(file, header, version) && file.Write(marker1, 5, 1);
    for (const std::string& bytes : built)
        if (ok && !bytes.empty()) ok = file.Write(bytes.data(), uint32_t(bytes.size()), 1);
    if (ok && !parts.empty()) ok = file.Write(parts.data(), uint32_t(parts.size()), 1);
    if (!ok || !file.Close()) return Fail("cannot write " + path);
    return 0;
}

} // namespace kdata_save

int RunSaveCommand(int argc, char** argv) {
    const std::string command = argc > 0 ? argv[0] : "";
    if (command == "dump" && (argc == 2 || argc == 3)) return kdata_save::Dump(argv[1], argc == 3 ? argv[2] : "");
    if (command == "build" && argc == 3) return kdata_save::Build(argv[1], argv[2]);
    std::fprintf(stderr, "%s", kSaveUsage);
    return 2;
}
