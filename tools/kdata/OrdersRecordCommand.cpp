// kdata record dump|build orders: a unit's stored order queue as editable text and back, read
// and written by the engine's own reader and writer. One field a line, "Name value...":
//   Count N                  orders held, base included (1 to 10)
//   OrderI.Type T            for I = 0 (the base) up to N - 1 (the current order)
//   OrderI.Mode, OrderI.Commanded, OrderI.CommandValue, OrderI.Held
//   OrderI.Params P0 .. P13  integers, except the words the type holds as floats (a move's
//                            target point and distance, an attack's or guard's point, a
//                            spell's P3 and P4), printed with nine digits or as 0xXXXXXXXX bits
// The words are dumped as stored: a move's P9 is its arrival test's slot (-1 none) and P7 is
// whatever the file holds. A refused file prints the reader's refusal line on stderr.
#include "kdata/KdataCommands.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "units/UnitOrderRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Turns a unit's stored order queue into named text lines and back again. For a dump, the engine's
// reader fills a fixed array of orders and a count, and printing starts only once the whole file
// proves to be used up. For a build, the source is first split into a map from name to tokens,
// then the orders are filled by looking names up, so the order of lines in the source does not
// matter. Printing and parsing of parameters share one rule for which words are floats, and two
// functions outside the namespace offer that same pair to other code.
int RunOrdersRecordCommand(const std::string& command, int argc, char** argv);

namespace kdata_orders {

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// The parameter words a type keeps as floats.
bool IsFloatParam(int32_t type, uint32_t param) {
    switch (type) {
    case UnitOrders_Move:
        return param == 0 || param == 1 || param == 4;
    case UnitOrders_Attack:
    case UnitOrders_Guard:
        return param == 0 || param == 1;
    case UnitOrders_CastSpell:
        return param == 3 || param == 4;
    default:
        return false;
    }
}

std::string FormatParam(int32_t type, uint32_t param, int32_t word) {
    char text[40];
    if (!IsFloatParam(type, param)) {
        std::snprintf(text, sizeof text, "%d", word);
        return text;
    }
    float value;
    // Copies the bits rather than converting the number: the word 1065353216 (0x3F800000) prints
    // as 1.
    std::memcpy(&value, &word, 4);
    std::snprintf(text, sizeof text, "%.9g", double(value));
    // Nine significant digits bring back every finite float, but a NaN can lose its payload in
    // text. The text is therefore read back and compared bit by bit, since a NaN never equals
    // itself under ==, and the hex form is used when the bits differ.
    const float back = std::strtof(text, nullptr);
    if (std::memcmp(&back, &value, 4) == 0) return text;
    std::snprintf(text, sizeof text, "0x%08X", uint32_t(word));
    return text;
}

bool ParseInt(const std::string& token, int32_t& out) {
    char* end = nullptr;
    // Base 0 lets the prefix choose: 0x10 is 16, and a leading zero means octal, so 010 is 8.
    const long long v = std::strtoll(token.c_str(), &end, 0);
    // An empty token would otherwise pass as 0, because the end pointer already stands on the
    // terminator. The range spans signed and unsigned 32-bit values, so both -1 and 0xFFFFFFFF are
    // taken and give the same word.
    if (token.empty() || !end || *end || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out = int32_t(uint32_t(uint64_t(v)));
    return true;
}

bool ParseParam(int32_t type, uint32_t param, const std::string& token, int32_t& out) {
    const bool bits = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    // A 0x token in a float word is its raw bits, matching FormatParam's fallback. strtof would
    // read 0x3F800000 as the number 1065353216 instead of 1.
    if (!IsFloatParam(type, param) || bits) return ParseInt(token, out);
    char* end = nullptr;
    const float value = std::strtof(token.c_str(), &end);
    if (token.empty() || !end || *end) return false;
    std::memcpy(&out, &value, 4);
    return true;
}

void Dump(const UnitOrder* pOrders, uint32_t count) {
    std::printf("Count %u\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        const UnitOrder& o = pOrders[i];
        std::printf("Order%u.Type %d\n", i, o.m_Type);
        std::printf("Order%u.Mode %d\n", i, o.m_Mode);
        std::printf("Order%u.Commanded %d\n", i, o.m_Commanded);
        std::printf("Order%u.CommandValue %d\n", i, o.m_CommandValue);
        std::printf("Order%u.Held %d\n", i, o.m_Held);
        std::printf("Order%u.Params", i);
        for (uint32_t p = 0; p < kUnitOrderParams; ++p)
            std::printf(" %s", FormatParam(o.m_Type, p, o.m_Params[p]).c_str());
        std::printf("\n");
    }
}

using Fields = std::map<std::string, std::vector<std::string>>;

bool ParseLines(const std::string& text, Fields& fields, std::string& error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string name;
        // Only a # that opens the first word makes a comment; one placed after values is kept as
        // another value and upsets the field's count.
        if (!(words >> name) || name[0] == '#') continue;
        // Must come before the map access below, which creates the entry. Without it a repeated
        // name would append its values to the earlier ones.
        if (fields.count(name)) {
            error = "line " + std::to_string(number) + ": " + name + " given twice";
            return false;
        }
        std::vector<std::string>& values = fields[name];
        for (std::string v; words >> v;) values.push_back(v);
    }
    return true;
}

bool Field(const Fields& fields, const std::string& name, size_t count,
           std::vector<std::string>& values, std::string& error) {
    auto it = fields.find(name);
    if (it == fields.end()) {
        error = "missing field " + name;
        return false;
    }
    if (it->second.size() != count) {
        error = "field " + name + " needs " + std::to_string(count) + " values";
        return false;
    }
    values = it->second;
    return true;
}

bool Int(const Fields& fields, const std::string& name, int32_t& out, std::string& error) {
    std::vector<std::string> values;
    if (!Field(fields, name, 1, values, error)) return false;
    if (ParseInt(values[0], out)) return true;
    error = "field " + name + ": bad value \"" + values[0] + "\"";
    return false;
}

// Needs room for kMaxStoredOrders orders. On failure the array may be partly filled, and count is
// set only on success. Names nobody looks up are ignored, such as Order5 lines when Count is 3.
bool Build(const Fields& fields, UnitOrder* pOrders, uint32_t& count, std::string& error) {
    int32_t stored = 0;
    if (!Int(fields, "Count", stored, error)) return false;
    if (stored < 1 || stored > int32_t(kMaxStoredOrders)) {
        error = "Count must be 1 to 10";
        return false;
    }
    for (int32_t i = 0; i < stored; ++i) {
        const std::string name = "Order" + std::to_string(i) + ".";
        UnitOrder& o = pOrders[i];
        // Type has to be read before the parameters, since ParseParam uses it to tell floats from
        // integers.
        if (!Int(fields, name + "Type", o.m_Type, error) ||
            !Int(fields, name + "Mode", o.m_Mode, error) ||
            !Int(fields, name + "Commanded", o.m_Commanded, error) ||
            !Int(fields, name + "CommandValue", o.m_CommandValue, error) ||
            !Int(fields, name + "Held", o.m_Held, error))
            return false;
        std::vector<std::string> params;
        if (!Field(fields, name + "Params", kUnitOrderParams, params, error)) return false;
        for (uint32_t p = 0; p < kUnitOrderParams; ++p) {
            if (ParseParam(o.m_Type, p, params[p], o.m_Params[p])) continue;
            error = "field " + name + "Params: bad value \"" + params[p] + "\"";
            return false;
        }
        // What the engine's reader would refuse is not made.
        if (!IsValidOrderType(o.m_Type)) {
            error = name + "Type must be 0 to 50 and not 33";
            return false;
        }
        // Only a move's slot is range-checked; in other types this word may hold any value.
        const int32_t slot = o.m_Params[kMoveStoredSlotParam];
        if (o.m_Type == UnitOrders_Move && (slot < -1 || slot >= kArrivalCallbackCount)) {
            error = name + "Params: a move's P9 (its arrival test) must be -1 to 6";
            return false;
        }
    }
    count = uint32_t(stored);
    return true;
}

} // namespace kdata_orders

std::string KdataOrderParamText(int32_t type, uint32_t param, int32_t word) {
    return kdata_orders::FormatParam(type, param, word);
}

bool KdataParseOrderParam(int32_t type, uint32_t param, const std::string& token, int32_t& out) {
    return kdata_orders::ParseParam(type, param, token, out);
}

// "dump FILE" or "build SRC FILE" (the arguments after the kind).
int RunOrdersRecordCommand(const std::string& command, int argc, char** argv) {
    using namespace kdata_orders;
    UnitOrder orders[kMaxStoredOrders] = {};
    uint32_t count = 0;
    K_File file;
    if (command == "dump" && argc == 1) {
        const std::string path = argv[0];
        if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
        if (!ReadStoredOrderQueue(file, orders, count)) return 1;
        // The reader can succeed and still leave data behind it, so the position is compared with
        // the file's size before anything is printed.
        if (file.Tell() != file.GetSize()) return Fail("bytes left after the record in " + path);
        Dump(orders, count);
        return 0;
    }
    if (command == "build" && argc == 2) {
        const std::string source = argv[0], path = argv[1];
        std::ifstream in(source, std::ios::binary);
        if (!in) return Fail("cannot read " + source);
        std::stringstream text;
        text << in.rdbuf();
        Fields fields;
        std::string error;
        // Parsing and checking finish before the target is created, so a refused source leaves an
        // existing target file untouched.
        if (!ParseLines(text.str(), fields, error) || !Build(fields, orders, count, error))
            return Fail(source + ": " + error);
        if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
        if (!WriteStoredOrderQueue(file, orders, count)) return Fail("cannot write " + path);
        // Closing can fail too, so success is reported only after it.
        return file.Close() ? 0 : Fail("cannot write " + path);
    }
    std::fprintf(stderr, "%s", kRecordUsage);
    return 2;
}
