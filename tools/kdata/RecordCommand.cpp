// kdata record: the world's saved records as editable text and back, read and written by the
// engine's own readers and writers. One field a line, "Name value...", named as in the code:
//   kdata record dump static FILE      a static object's saved part (version 100 or 101)
//   kdata record build static SRC FILE
//   kdata record dump fog FILE         the fog of war's saved part (version 100 or 101)
//   kdata record build fog SRC FILE
//   kdata record dump orders FILE      a unit's stored order queue (OrdersRecordCommand.cpp)
//   kdata record build orders SRC FILE
//   kdata record dump building FILE    a building's 204-byte sync record (BuildingRecordCommand.cpp)
//   kdata record build building SRC FILE
//   kdata record dump peasants FILE    the peasant manager's 200-byte sync record (PeasantRecordCommand.cpp)
//   kdata record build peasants SRC FILE
//   kdata record dump projectile FILE  a projectile's 192-byte sync record (ProjectileRecordCommand.cpp)
//   kdata record build projectile SRC FILE
//   kdata record dump turns FILE       the game-turn driver's saved part (TurnsRecord.cpp)
//   kdata record build turns SRC FILE
//   kdata record dump|build object|state ...  (ObjectRecordFormat.cpp)
//   kdata record dump gamesetup FILE   a saved game's set-up header (GameSetupRecord.cpp)
//   kdata record build gamesetup SRC FILE
//   kdata record dump docking FILE [VERSION]   the docking manager's part (DockingRecordCommand.cpp)
//   kdata record build docking SRC FILE
//   kdata record dump weather FILE             the weather's part (WeatherRecordCommand.cpp)
//   kdata record build weather SRC FILE
//   kdata record dump aiprofiles FILE          the computer-player profiles' part
//   kdata record build aiprofiles SRC FILE     (AIProfilesRecordCommand.cpp)
//   kdata record dump aisync FILE              the computer players' sync snapshot
//   kdata record build aisync SRC FILE         (AISyncRecordCommand.cpp)
//   kdata record dump keep FILE                the keep manager's part (KeepRecordCommand.cpp)
//   kdata record build keep SRC FILE
//   kdata record dump player FILE              one player's record of the players' part
//   kdata record build player SRC FILE         (PlayerRecordCommand.cpp)
//   kdata record dump statistics FILE VERSION  the players' part's statistics block
//   kdata record build statistics SRC FILE     (StatisticsRecordCommand.cpp)
//   kdata record dump unit FILE                one unit of the units' part, reference and record
//   kdata record build unit SRC FILE           (UnitRecordCommand.cpp)
//   kdata record dump ai FILE                  one computer player's record of the computer
//   kdata record build ai SRC FILE             players' part (AIRecordCommand.cpp)
//   kdata record dump ability FILE             one ability object of the ability objects' part
//   kdata record build ability SRC FILE        (AbilityRecordCommand.cpp)
//   kdata record dump magicobject FILE         one magic object of the magic objects' part
//   kdata record build magicobject SRC FILE    (MagicObjectRecordCommand.cpp)
//   kdata record dump gear FILE                one item of the battle gear's part
//   kdata record build gear SRC FILE           (GearRecordCommand.cpp)
//   kdata record dump cryp FILE                the cryp manager's part
//   kdata record build cryp SRC FILE           (CrypRecordCommand.cpp)
//   kdata record dump serpent FILE             the serpent charge manager's part
//   kdata record build serpent SRC FILE        (SerpentRecordCommand.cpp)
//   kdata record dump interface FILE           the interface's part
//   kdata record build interface SRC FILE      (InterfaceRecordCommand.cpp)
//   kdata record dump music FILE               the music player's part
//   kdata record build music SRC FILE          (MusicRecordCommand.cpp)
// Floats print with nine digits, which read back to the same bits; a value that would not (NaN)
// prints as its bits, 0xXXXXXXXX, which build takes as bits. A refused file prints the reader's
// refusal line (file, check, offset) on stderr.
#include "kdata/KdataCommands.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "world/FOW.h"
#include "world/StaticObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

const char* const kRecordUsage =
    "  kdata record dump KIND FILE       a saved record as \"Name value\" lines (KIND: static, "
    "fog, orders, building, turns, object, state, gamesetup, docking, weather, peasants, "
    "projectile, aiprofiles, aisync, keep, player, statistics, unit, ai, ability, magicobject, gear, cryp, serpent, interface, music; docking "
    "takes the "
    "saved game's VERSION after FILE, statistics the players part's)\n"
    "  kdata record build KIND SRC FILE  a saved record from lines in the dump's form\n";

namespace kdata_record {

int Fail(const std::string& message) { return KdataFail("record", message); }

std::string FormatFloat(float value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    const float back = std::strtof(text, nullptr);
    if (std::memcmp(&back, &value, 4) == 0) return text;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    std::snprintf(text, sizeof text, "0x%08X", bits);
    return text;
}

// The fields of one record: name -> the rest of its line's tokens.
using Fields = std::map<std::string, std::vector<std::string>>;

bool ParseLines(const std::string& text, Fields& fields, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        std::vector<std::string> values;
        for (std::string v; words >> v;) values.push_back(v);
        if (fields.count(name)) {
            error = "line " + std::to_string(number) + ": " + name + " given twice";
            return false;
        }
        fields[name] = values;
    }
    return true;
}

class FieldReader {
public:
    FieldReader(const Fields& fields) : m_Fields(fields) {}

    bool Int(const char* name, int32_t& out, size_t index = 0) {
        std::string token;
        if (!Token(name, index, token)) return false;
        char* end = nullptr;
        const long long v = std::strtoll(token.c_str(), &end, 0);
        if (!end || *end || v < INT32_MIN || v > int64_t(UINT32_MAX))
            return Bad(name, token);
        out = int32_t(uint32_t(uint64_t(v)));
        return true;
    }
    bool UInt(const char* name, uint32_t& out) {
        int32_t v;
        if (!Int(name, v)) return false;
        out = uint32_t(v);
        return true;
    }
    bool Float(const char* name, float& out, size_t index = 0) {
        std::string token;
        if (!Token(name, index, token)) return false;
        char* end = nullptr;
        if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
            const unsigned long bits = std::strtoul(token.c_str(), &end, 16);
            if (!end || *end || bits > UINT32_MAX) return Bad(name, token);
            const uint32_t b = uint32_t(bits);
            std::memcpy(&out, &b, 4);
            return true;
        }
        out = std::strtof(token.c_str(), &end);
        if (!end || *end) return Bad(name, token);
        return true;
    }
    bool Vector(const char* name, K_Vector3& v) {
        return Float(name, v.x, 0) && Float(name, v.y, 1) && Float(name, v.z, 2);
    }
    const std::string& Error() const { return m_Error; }

private:
    bool Token(const char* name, size_t index, std::string& token) {
        auto it = m_Fields.find(name);
        if (it == m_Fields.end()) {
            m_Error = std::string("missing field ") + name;
            return false;
        }
        if (index >= it->second.size()) {
            m_Error = std::string("field ") + name + " has too few values";
            return false;
        }
        token = it->second[index];
        return true;
    }
    bool Bad(const char* name, const std::string& token) {
        m_Error = std::string("field ") + name + ": bad value \"" + token + "\"";
        return false;
    }

    const Fields& m_Fields;
    std::string m_Error;
};

void DumpStatic(const StaticObject& o) {
    auto f = FormatFloat;
    std::printf("Version %d\n", o.m_StaticVersion);
    std::printf("Type %d\n", o.m_Type);
    std::printf("Orientation %s %s %s %s\n", f(o.m_Orientation.w).c_str(),
                f(o.m_Orientation.x).c_str(), f(o.m_Orientation.y).c_str(),
                f(o.m_Orientation.z).c_str());
    auto vector = [&](const char* name, const K_Vector3& v) {
        std::printf("%s %s %s %s\n", name, f(v.x).c_str(), f(v.y).c_str(), f(v.z).c_str());
    };
    vector("Position", o.m_Position);
    vector("Motion", o.m_Motion);
    vector("HalfExtents", o.m_HalfExtents);
    vector("BaseHalfExtents", o.m_BaseHalfExtents);
    std::printf("HitPoints 0x%08X\n", uint32_t(o.m_HitPoints));
    std::printf("BurnLevel 0x%08X\n", uint32_t(o.m_BurnLevel));
    std::printf("TypeValue0 %d\n", o.m_TypeValues[0]);
    if (o.m_StaticVersion == kStaticObjectVersion) std::printf("WaterRegion %d\n", o.m_WaterRegion);
    vector("Scale", o.m_Scale);
    std::printf("Type61Flag %u\n", unsigned(o.m_Type61Flag));
    std::printf("TypeValue1 %d\n", o.m_TypeValues[1]);
    std::printf("TypeValue2 %d\n", o.m_TypeValues[2]);
    std::printf("RemainsAlpha %s\n", f(o.m_RemainsAlpha).c_str());
    std::printf("SeeThroughAlpha %s\n", f(o.m_SeeThroughAlpha).c_str());
    std::printf("SeeThroughActive %d\n", o.m_SeeThroughActive);
    std::printf("FadingBack %d\n", o.m_FadingBack);
    std::printf("SeeThroughTime %u\n", o.m_SeeThroughTime);
    std::printf("RemainsFadeStart %u\n", o.m_RemainsFadeStart);
    std::printf("LastFireSpreadTime %u\n", o.m_LastFireSpreadTime);
    std::printf("FireSpreadInterval %u\n", o.m_FireSpreadInterval);
}

bool BuildStatic(const Fields& fields, StaticObject& o, int32_t& version, std::string& error) {
    FieldReader r(fields);
    int32_t flag = 0;
    bool ok = r.Int("Version", version) && r.Int("Type", o.m_Type) &&
              r.Float("Orientation", o.m_Orientation.w, 0) &&
              r.Float("Orientation", o.m_Orientation.x, 1) &&
              r.Float("Orientation", o.m_Orientation.y, 2) &&
              r.Float("Orientation", o.m_Orientation.z, 3) && r.Vector("Position", o.m_Position) &&
              r.Vector("Motion", o.m_Motion) && r.Vector("HalfExtents", o.m_HalfExtents) &&
              r.Vector("BaseHalfExtents", o.m_BaseHalfExtents) &&
              r.Int("HitPoints", o.m_HitPoints) && r.Int("BurnLevel", o.m_BurnLevel) &&
              r.Int("TypeValue0", o.m_TypeValues[0]) && r.Vector("Scale", o.m_Scale) &&
              r.Int("Type61Flag", flag) && r.Int("TypeValue1", o.m_TypeValues[1]) &&
              r.Int("TypeValue2", o.m_TypeValues[2]) &&
              r.Float("RemainsAlpha", o.m_RemainsAlpha) &&
              r.Float("SeeThroughAlpha", o.m_SeeThroughAlpha) &&
              r.Int("SeeThroughActive", o.m_SeeThroughActive) &&
              r.Int("FadingBack", o.m_FadingBack) && r.UInt("SeeThroughTime", o.m_SeeThroughTime) &&
              r.UInt("RemainsFadeStart", o.m_RemainsFadeStart) &&
              r.UInt("LastFireSpreadTime", o.m_LastFireSpreadTime) &&
              r.UInt("FireSpreadInterval", o.m_FireSpreadInterval);
    if (ok && version == kStaticObjectVersion) ok = r.Int("WaterRegion", o.m_WaterRegion);
    if (!ok) {
        error = r.Error();
        return false;
    }
    if (version != kStaticObjectVersion && version != kStaticObjectVersionNoWater) {
        error = "Version must be 100 or 101";
        return false;
    }
    if (flag < 0 || flag > 255) {
        error = "Type61Flag must be 0 to 255";
        return false;
    }
    o.m_Type61Flag = uint8_t(flag);
    return true;
}

void DumpFog(const FOW& fog) {
    std::printf("SaveVersion %d\n", fog.m_SaveVersion);
    std::printf("Enabled %d\n", fog.m_Enabled);
    if (fog.m_SaveVersion != kFOWSaveVersion) return;
    std::printf("MatrixSize %d\n", fog.m_SavedMatrixSize);
    for (int32_t row = 0; row < fog.m_SavedMatrixSize; ++row) {
        std::printf("VisionSharing%d", row);
        for (int32_t column = 0; column < fog.m_SavedMatrixSize; ++column)
            std::printf(" %d", fog.m_VisionSharing[row][column]);
        std::printf("\n");
    }
}

bool BuildFog(const Fields& fields, FOW& fog, int32_t& version, int32_t& size, std::string& error) {
    FieldReader r(fields);
    size = 0;
    bool ok = r.Int("SaveVersion", version) && r.Int("Enabled", fog.m_Enabled);
    if (ok && version == kFOWSaveVersion) ok = r.Int("MatrixSize", size);
    if (ok && (size < 0 || size > kFOWPlayerCount)) {
        error = "MatrixSize must be 0 to 10";
        return false;
    }
    for (int32_t row = 0; ok && row < size; ++row) {
        const std::string name = "VisionSharing" + std::to_string(row);
        for (int32_t column = 0; ok && column < size; ++column)
            ok = r.Int(name.c_str(), fog.m_VisionSharing[row][column], size_t(column));
    }
    if (!ok) {
        error = r.Error();
        return false;
    }
    if (version != kFOWSaveVersion && version != kFOWSaveVersionFlagOnly) {
        error = "SaveVersion must be 100 or 101";
        return false;
    }
    return true;
}

int Dump(const std::string& kind, const std::string& path) {
    if (kind == "turns") return DumpTurnsRecord(path);
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    if (kind == "static") {
        StaticObject o;
        if (!o.Load(file)) return 1;
        DumpStatic(o);
    } else {
        FOW fog;
        if (!fog.Load(file)) return 1;
        DumpFog(fog);
    }
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the record in " + path);
    return 0;
}

int Build(const std::string& kind, const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::stringstream text;
    text << in.rdbuf();
    Fields fields;
    std::string error;
    if (!ParseLines(text.str(), fields, error)) return Fail(source + ": " + error);
    if (kind == "turns") return BuildTurnsRecord(fields, source, path);
    K_File file;
    if (kind == "static") {
        StaticObject o;
        int32_t version = 0;
        if (!BuildStatic(fields, o, version, error)) return Fail(source + ": " + error);
        if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
        if (!o.SaveAs(file, version)) return Fail("cannot write " + path);
    } else {
        FOW fog;
        int32_t version = 0, size = 0;
        if (!BuildFog(fields, fog, version, size, error)) return Fail(source + ": " + error);
        if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
        if (!fog.SaveAs(file, version, size)) return Fail("cannot write " + path);
    }
    return file.Close() ? 0 : Fail("cannot write " + path);
}

} // namespace kdata_record

int RunOrdersRecordCommand(const std::string& command, int argc, char** argv);
int RunBuildingRecordCommand(const std::string& command, int argc, char** argv);
int RunGameSetupRecordCommand(const std::string& command, int argc, char** argv);
int RunPeasantRecordCommand(const std::string& command, int argc, char** argv);
int RunProjectileRecordCommand(const std::string& command, int argc, char** argv);

int RunRecordCommand(int argc, char** argv) {
    using namespace kdata_record;
    if (argc < 3) {
        std::fprintf(stderr, "%s", kRecordUsage);
        return 2;
    }
    const std::string command = argv[0];
    const std::string kind = argv[1];
    if (kind == "orders") return RunOrdersRecordCommand(command, argc - 2, argv + 2);
    if (kind == "building") return RunBuildingRecordCommand(command, argc - 2, argv + 2);
    if (kind == "gamesetup") return RunGameSetupRecordCommand(command, argc - 2, argv + 2);
    if (kind == "docking") return RunDockingRecordCommand(command, argc - 2, argv + 2);
    if (kind == "weather") return RunWeatherRecordCommand(command, argc - 2, argv + 2);
    if (kind == "peasants") return RunPeasantRecordCommand(command, argc - 2, argv + 2);
    if (kind == "projectile") return RunProjectileRecordCommand(command, argc - 2, argv + 2);
    if (kind == "aiprofiles") return RunAIProfilesRecordCommand(command, argc - 2, argv + 2);
    if (kind == "aisync") return RunAISyncRecordCommand(command, argc - 2, argv + 2);
    if (kind == "keep") return RunKeepRecordCommand(command, argc - 2, argv + 2);
    if (kind == "player") return RunPlayerRecordCommand(command, argc - 2, argv + 2);
    if (kind == "statistics") return RunStatisticsRecordCommand(command, argc - 2, argv + 2);
    if (kind == "unit") return RunUnitRecordCommand(command, argc - 2, argv + 2);
    if (kind == "ai") return RunAIRecordCommand(command, argc - 2, argv + 2);
    if (kind == "ability") return RunAbilityRecordCommand(command, argc - 2, argv + 2);
    if (kind == "magicobject") return RunMagicObjectRecordCommand(command, argc - 2, argv + 2);
    if (kind == "gear") return RunGearRecordCommand(command, argc - 2, argv + 2);
    if (kind == "cryp") return RunCrypRecordCommand(command, argc - 2, argv + 2);
    if (kind == "serpent") return RunSerpentRecordCommand(command, argc - 2, argv + 2);
    if (kind == "interface") return RunInterfaceRecordCommand(command, argc - 2, argv + 2);
    if (kind == "music") return RunMusicRecordCommand(command, argc - 2, argv + 2);
    if (kind != "static" && kind != "fog" && kind != "turns" && kind != "object" &&
        kind != "state") {
        std::fprintf(stderr,
                     "kdata record: unknown kind \"%s\" (static, fog, orders, building, turns, "
                     "object, state, gamesetup, docking, weather, peasants, projectile, aiprofiles, "
                     "aisync, keep, player, statistics, unit, ai, ability, magicobject, gear, cryp, serpent, interface, music)\n",
                     kind.c_str());
        return 2;
    }
    if (kind == "object" || kind == "state") {
        if (command == "dump" && argc == 3) return DumpObjectRecord(kind, argv[2]);
        if (command == "build" && argc == 4) return BuildObjectRecord(kind, argv[2], argv[3]);
        std::fprintf(stderr, "%s", kRecordUsage);
        return 2;
    }
    if (command == "dump" && argc == 3) return Dump(kind, argv[2]);
    if (command == "build" && argc == 4) return Build(kind, argv[2], argv[3]);
    std::fprintf(stderr, "%s", kRecordUsage);
    return 2;
}
