// kdata record, kinds object and state: an object's saved part (336 bytes, read and written by
// Object::Load and Object::Save) and its 132-byte state record (the sync check's and the game
// log's), as "Name value..." lines in stored order. Integers print in decimal, bit sets and
// 16.16 values in hex, floats as the record kind's other floats do.
#include "kdata/KdataCommands.h"

#include "kdata/ObjectRecordFields.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kdata_record {
// Shared with the other record kinds (RecordCommand.cpp).
using Fields = std::map<std::string, std::vector<std::string>>;
std::string FormatFloat(float value);
bool ParseLines(const std::string& text, Fields& fields, std::string& error);
} // namespace kdata_record

namespace kdata_object_record {

const Field kStateFields[] = {
    {"Handle", kInt, 1},
    {"Motion", kFloat, 3},
    {"Position", kFloat, 3},
    {"Orientation", kFloat, 4},
    {"Type", kInt, 1},
    {"Removed", kInt, 1},
    {"Owner", kInt, 1},
    {"CreationGameTime", kUInt, 1},
    {"Amount", kHex, 1},
    {"AtRest", kInt, 1},
    {"RollAngle", kFloat, 1},
    {"Radius", kFloat, 1},
    {"BounceCount", kUInt, 1},
    {"BoulderConstant", kFloat, 1},
    {"InWater", kInt, 1},
    {"CrushMarks", kHex, 1},
    {"SimulationTime", kUInt, 1},
    {"LastSpawnTime", kUInt, 1},
    {"SpawnArmed", kInt, 1},
    {"RiceLook", kInt, 1},
    {"Claimed", kInt, 1},
    {"Claimer", kHex, 1},
    {"WaterLevel", kUInt, 1},
    {"GrowthAccumulator", kUInt, 1},
    {"Reserved", kInt, 1},
    {"LastGrowthTime", kUInt, 1},
};

template <size_t N> uint32_t LayoutSize(const Field (&fields)[N]) {
    uint32_t size = 0;
    for (const Field& f : fields) size += 4u * uint32_t(f.count);
    return size;
}

uint32_t GetWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutWord(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

template <size_t N> void Print(const Field (&fields)[N], const uint8_t* p) {
    for (const Field& f : fields) {
        std::printf("%s", f.name);
        for (int i = 0; i < f.count; ++i, p += 4) {
            const uint32_t w = GetWord(p);
            float value;
            std::memcpy(&value, &w, 4);
            switch (f.type) {
            case kInt:
                std::printf(" %d", int32_t(w));
                break;
            case kUInt:
                std::printf(" %u", w);
                break;
            case kHex:
                std::printf(" 0x%08X", w);
                break;
            case kFloat:
                std::printf(" %s", kdata_record::FormatFloat(value).c_str());
                break;
            }
        }
        std::printf("\n");
    }
}

// One token as the field's type: integers in any base strtoll takes (within 32 bits), floats
// as text or as 0x bits.
bool ParseWord(const std::string& token, FieldType type, uint32_t& out) {
    char* end = nullptr;
    const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    if (type == kFloat && !hex) {
        const float v = std::strtof(token.c_str(), &end);
        if (!end || *end) return false;
        std::memcpy(&out, &v, 4);
        return true;
    }
    const long long v = std::strtoll(token.c_str(), &end, 0);
    if (!end || *end || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out = uint32_t(uint64_t(v));
    return true;
}

template <size_t N>
bool Encode(const Field (&fields)[N], const kdata_record::Fields& text, std::vector<uint8_t>& out,
            std::string& error) {
    out.assign(LayoutSize(fields), 0);
    uint8_t* p = out.data();
    for (const Field& f : fields) {
        auto it = text.find(f.name);
        if (it == text.end()) {
            error = std::string("missing field ") + f.name;
            return false;
        }
        if (it->second.size() != size_t(f.count)) {
            error =
                std::string("field ") + f.name + " needs " + std::to_string(f.count) + " values";
            return false;
        }
        for (int i = 0; i < f.count; ++i, p += 4) {
            uint32_t w = 0;
            if (!ParseWord(it->second[size_t(i)], f.type, w)) {
                error = std::string("field ") + f.name + ": bad value \"" + it->second[size_t(i)] +
                        "\"";
                return false;
            }
            PutWord(p, w);
        }
    }
    return true;
}

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

std::vector<uint8_t> ReadAll(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

} // namespace kdata_object_record

// The object record is checked by the engine's reader before it is shown; the state record has
// no reader in the engine, so its one check is its length.
int DumpObjectRecord(const std::string& kind, const std::string& path) {
    using namespace kdata_object_record;
    bool ok = false;
    const std::vector<uint8_t> bytes = ReadAll(path, ok);
    if (!ok) return Fail("cannot open " + path);
    if (kind == "state") {
        if (bytes.size() != kObjectStateRecordSize) {
            K_ReportRefusal(path.c_str(), "state record is not 132 bytes", int64_t(bytes.size()));
            return 1;
        }
        Print(kStateFields, bytes.data());
        return 0;
    }
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    Object object;
    if (!object.Load(file)) return 1;
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the record in " + path);
    Print(kObjectFields, bytes.data());
    return 0;
}

// The object record's bytes are read back by Object::Load and written again by Object::Save, so
// what is built is what the game reads and writes.
int BuildObjectRecord(const std::string& kind, const std::string& source, const std::string& path) {
    using namespace kdata_object_record;
    bool ok = false;
    const std::vector<uint8_t> text = ReadAll(source, ok);
    if (!ok) return Fail("cannot read " + source);
    kdata_record::Fields fields;
    std::string error;
    if (!kdata_record::ParseLines(std::string(text.begin(), text.end()), fields, error))
        return Fail(source + ": " + error);
    std::vector<uint8_t> bytes;
    if (kind == "state") {
        if (!Encode(kStateFields, fields, bytes, error)) return Fail(source + ": " + error);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return out ? 0 : Fail("cannot write " + path);
    }
    if (!Encode(kObjectFields, fields, bytes, error)) return Fail(source + ": " + error);
    {
        std::ofstream raw(path, std::ios::binary);
        raw.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!raw) return Fail("cannot write " + path);
    }
    Object object;
    {
        K_File raw;
        if (!raw.Open(KdataEnginePath(path).GetWide())) return Fail("cannot read back " + path);
        if (!object.Load(raw)) {
            std::remove(path.c_str());
            return Fail(source + ": the engine refuses the record");
        }
    }
    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    if (!object.Save(file)) return Fail("cannot write " + path);
    return file.Close() ? 0 : Fail("cannot write " + path);
}
