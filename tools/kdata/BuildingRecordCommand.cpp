// kdata record dump|build building: a building's 204-byte sync record (a game-log record of
// kind 1) as editable text and back, read and written by the engine's own reader and writer.
// One field a line, "Name value...", named as in BuildingSyncRecord; floats with nine digits or
// as 0xXXXXXXXX bits when nine digits would not read back. A refused file prints the reader's
// refusal line on stderr.
#include "kdata/KdataCommands.h"

#include "buildings/BuildingSyncRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Both directions share the table that Fields makes over a local record: dump fills the record
// from the file and prints through the table's pointers, build parses text through the same
// pointers and then writes the record out. Returns 0 when done, 1 when a file or its content is
// refused and 2 for wrong arguments.
int RunBuildingRecordCommand(const std::string& command, int argc, char** argv);

namespace kdata_building {

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// Each field: its name and the record's words it holds (a float or an integer each).
struct Field {
    const char* m_Name;
    // Points into the caller's record and its two 16-bit variables, so a Field may not outlive
    // them.
    std::vector<void*> m_Words;
    bool m_Float;
};

// The order here is the order of the dump's lines; build finds fields by name, so its source may
// list them in any order. Words are read and written as 4 bytes through void pointers, which is
// why the two 16-bit members are passed in as separate variables that the caller can recognise by
// address.
std::vector<Field> Fields(BuildingSyncRecord& r, int16_t* pClan, int16_t* pInside) {
    std::vector<Field> f;
    f.push_back({"Handle", {&r.m_Handle}, false});
    f.push_back({"Position", {&r.m_Position.x, &r.m_Position.y, &r.m_Position.z}, true});
    f.push_back({"SecondVector", {&r.m_SecondVector.x, &r.m_SecondVector.y, &r.m_SecondVector.z}, true});
    f.push_back({"Rotation", {&r.m_Rotation.w, &r.m_Rotation.x, &r.m_Rotation.y, &r.m_Rotation.z}, true});
    f.push_back({"Owner", {&r.m_Owner}, false});
    f.push_back({"Type", {&r.m_Type}, false});
    f.push_back({"State", {&r.m_State}, false});
    f.push_back({"StateTime", {&r.m_StateTime}, false});
    f.push_back({"FireAmount", {&r.m_FireAmount}, true});
    f.push_back({"HitPoints", {&r.m_HitPoints}, false});
    f.push_back({"TowerPower", {&r.m_TowerPower}, false});
    f.push_back({"Clan", {pClan}, false});
    f.push_back({"RallyPointSet", {&r.m_RallyPointSet}, false});
    f.push_back({"Rally", {&r.m_RallyX, &r.m_RallyY}, true});
    f.push_back({"RallyTargetKind", {&r.m_RallyTargetKind}, false});
    f.push_back({"RallyTarget", {&r.m_RallyTarget}, false});
    f.push_back({"UnitInside", {pInside}, false});
    f.push_back({"FirstHutFlag", {&r.m_FirstHutFlag}, false});
    f.push_back({"SpareSync", {&r.m_SpareSync}, false});
    f.push_back({"TowerStrikePending", {&r.m_TowerStrikePending}, false});
    f.push_back({"TowerStrikeTime", {&r.m_TowerStrikeTime}, false});
    f.push_back({"TowerStrikePoint", {&r.m_TowerStrikePoint.x, &r.m_TowerStrikePoint.y, &r.m_TowerStrikePoint.z}, true});
    f.push_back({"PathingSector", {&r.m_PathingSector}, false});
    f.push_back({"BuildPoints", {&r.m_BuildPoints}, false});
    // Takes one word for each element of m_Inside, so the number of values the text needs follows
    // the array's size.
    Field inside{"Inside", {}, false};
    for (int32_t& w : r.m_Inside) inside.m_Words.push_back(&w);
    f.push_back(inside);
    f.push_back({"Saved", {&r.m_Saved[0], &r.m_Saved[1], &r.m_Saved[2]}, false});
    f.push_back({"AnimationPosition", {&r.m_AnimationPosition}, true});
    f.push_back({"AnimationIndex", {&r.m_AnimationIndex}, false});
    f.push_back({"AnimationVariant", {&r.m_AnimationVariant}, false});
    f.push_back({"SecondAIMark", {&r.m_SecondAIMark}, false});
    return f;
}

std::string FormatFloat(float value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    const float back = std::strtof(text, nullptr);
    // Compares bits, not values: with == a NaN would never match itself, and 0 and -0 would count
    // as equal. So 0.1f is printed as 0.100000001, while a NaN whose payload is lost on the way
    // back falls through to the hexadecimal form.
    if (std::memcmp(&back, &value, 4) == 0) return text;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    std::snprintf(text, sizeof text, "0x%08X", bits);
    return text;
}

bool ParseWord(const std::string& token, bool isFloat, uint32_t& out) {
    char* end = nullptr;
    // A float in 0x form is a bit pattern and must not reach strtof, which would read 0x3F800000
    // as the number 1065353216 instead of the bits of 1.0.
    const bool bits = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    if (isFloat && !bits) {
        const float value = std::strtof(token.c_str(), &end);
        if (token.empty() || *end) return false;
        std::memcpy(&out, &value, 4);
        return true;
    }
    const long long v = std::strtoll(token.c_str(), &end, 0);
    // An empty token needs its own test because *end is zero for it too. The range joins signed
    // and unsigned 32-bit values, so -1 and 4294967295 both give 0xFFFFFFFF. Base 0 above also
    // means that a leading zero makes a number octal: 010 is 8.
    if (token.empty() || *end || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out = uint32_t(uint64_t(v));
    return true;
}

} // namespace kdata_building

int RunBuildingRecordCommand(const std::string& command, int argc, char** argv) {
    using namespace kdata_building;
    BuildingSyncRecord record;
    int16_t clan = 0, inside = 0;
    if (command == "dump" && argc == 1) {
        const std::string path = argv[0];
        std::ifstream in(path, std::ios::binary);
        if (!in) return Fail("cannot open " + path);
        // One byte past the record is enough to refuse a longer file.
        char bytes[kBuildingSyncRecordSize + 1];
        // Reading an exact or shorter file ends in a failed stream state, so the state is not
        // tested; gcount tells Read how many bytes really came.
        in.read(bytes, sizeof bytes);
        if (!record.Read(reinterpret_cast<const uint8_t*>(bytes), uint32_t(in.gcount()), path.c_str()))
            return 1;
        // Has to come before the printing, which reads these two variables and not the record's
        // own members.
        clan = record.m_Clan;
        inside = record.m_UnitInside;
        for (const Field& f : Fields(record, &clan, &inside)) {
            std::printf("%s", f.m_Name);
            for (void* p : f.m_Words) {
                if (f.m_Float) std::printf(" %s", FormatFloat(*static_cast<float*>(p)).c_str());
                else if (p == &clan || p == &inside) std::printf(" %d", int(*static_cast<int16_t*>(p)));
                else std::printf(" %d", *static_cast<int32_t*>(p));
            }
            std::printf("\n");
        }
        return 0;
    }
    if (command == "build" && argc == 2) {
        const std::string source = argv[0], path = argv[1];
        std::ifstream in(source, std::ios::binary);
        if (!in) return Fail("cannot read " + source);
        std::map<std::string, std::vector<std::string>> given;
        std::string line;
        // The number counts blank and comment lines too, so it matches the line in an editor.
        for (int number = 1; std::getline(in, line); ++number) {
            std::istringstream words(line);
            std::string name;
            if (!(words >> name) || name[0] == '#') continue;
            if (given.count(name)) return Fail("line " + std::to_string(number) + ": " + name + " given twice");
            // Makes the entry even when no value follows, so a bare name is later refused for its
            // value count and not as missing.
            std::vector<std::string>& values = given[name];
            for (std::string v; words >> v;) values.push_back(v);
        }
        std::vector<Field> fields = Fields(record, &clan, &inside);
        for (const Field& f : fields) {
            auto it = given.find(f.m_Name);
            if (it == given.end()) return Fail(std::string("missing field ") + f.m_Name);
            if (it->second.size() != f.m_Words.size())
                return Fail(std::string("field ") + f.m_Name + " needs " + std::to_string(f.m_Words.size()) + " values");
            for (size_t i = 0; i < f.m_Words.size(); ++i) {
                uint32_t word = 0;
                if (!ParseWord(it->second[i], f.m_Float, word))
                    return Fail(std::string("field ") + f.m_Name + ": bad value \"" + it->second[i] + "\"");
                // Without this branch the 4-byte copy below would run past a 16-bit variable. A
                // word of 0xFFFFFFFF counts as -1 and fits, while 65535 is refused.
                if (f.m_Words[i] == &clan || f.m_Words[i] == &inside) {
                    if (int32_t(word) < INT16_MIN || int32_t(word) > INT16_MAX)
                        return Fail(std::string("field ") + f.m_Name + " must fit 16 bits");
                    *static_cast<int16_t*>(f.m_Words[i]) = int16_t(int32_t(word));
                } else {
                    std::memcpy(f.m_Words[i], &word, 4);
                }
            }
            // Removes what has been used, so whatever is left after the loop is a name that Fields
            // does not know.
            given.erase(it);
        }
        if (!given.empty()) return Fail("unknown field " + given.begin()->first);
        // The parsed values are still only in the local variables; they have to be in the record
        // before Write.
        record.m_Clan = clan;
        record.m_UnitInside = inside;
        uint8_t bytes[kBuildingSyncRecordSize];
        record.Write(bytes);
        // Opening empties an existing file, so it waits until the whole source has been accepted.
        // A failed open shows up in the write's test below.
        std::ofstream out(path, std::ios::binary);
        if (!out.write(reinterpret_cast<const char*>(bytes), sizeof bytes)) return Fail("cannot write " + path);
        return 0;
    }
    std::fprintf(stderr, "usage: kdata record dump building FILE | kdata record build building SRC FILE\n");
    return 2;
}
