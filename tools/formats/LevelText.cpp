/*
 * Turns a level source into a folder of readable text and back: level.txt holds one key per line,
 * and bulky grids, byte blocks and vertex fields go to side files it names. WriteLevelText gathers
 * the lines and files in memory and then writes them out. ReadLevelText walks the lines in order,
 * attaching each to the category, camera path or bit array opened before it, and then finishes the
 * parts that need the whole text: splines, vertex fields, derived grids and lastly derived
 * sectors. Record lines go through one Fields list per type, run with FieldOut to print and
 * FieldIn to parse. Numbers are printed so that they read back to the same bits, because the
 * folder must be able to rebuild the stored level exactly.
 */
#include "formats/LevelText.h"

#include "formats/SectorMapDerive.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "world/PassabilityGrid.h"
#include "world/Terrain.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h>

namespace level_text {

// ---- Numbers and texts ----

// The shortest decimal that reads back to the same bits; "#" and the bits in hex otherwise
// (NaN payloads).
std::string Float(float f) {
    // The text is parsed again and the bits are compared, not the values: a NaN never equals
    // itself, and -0 equals 0 although their bits differ. An ordinary value such as 0.1f prints as
    // "0.1" and passes; a NaN whose payload is lost in the parse goes out as "#" and eight digits,
    // which ParseFloat turns straight back into those bits.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
    std::string text(buffer, result.ptr);
    float back = 0.0f;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), back);
    if (parsed.ec != std::errc() || std::bit_cast<uint32_t>(back) != std::bit_cast<uint32_t>(f)) {
        std::snprintf(buffer, sizeof buffer, "#%08X", std::bit_cast<uint32_t>(f));
        return buffer;
    }
    return text;
}

// Accepts both forms that Float writes and refuses leftovers, so "1.5x" fails. On such a partial
// match out has already been set to 1.5; callers must go by the result and not by out. An empty
// text fails too, since from_chars finds no number in it.
bool ParseFloat(const std::string& text, float& out) {
    if (!text.empty() && text[0] == '#') {
        char* end = nullptr;
        const unsigned long bits = std::strtoul(text.c_str() + 1, &end, 16);
        // The size test refuses a lone "#", for which strtoul would return 0 with nothing left
        // over. The end test refuses trailing characters that are not hex digits.
        if (text.size() < 2 || *end || bits > 0xFFFFFFFFul) return false;
        out = std::bit_cast<float>(uint32_t(bits));
        return true;
    }
    const char* first = text.data();
    // from_chars takes no leading plus, so a hand-typed "+2.5" is read from its second character.
    if (!text.empty() && text[0] == '+') ++first;
    const auto parsed = std::from_chars(first, text.data() + text.size(), out);
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

// Decimal, hexadecimal with 0x, or negative (taken as its 32-bit pattern).
bool ParseU32(const std::string& text, uint32_t& out) {
    // Signed and unsigned fields share this parser, so a 32-bit word can be typed either way: "-1"
    // and "0xFFFFFFFF" give the same bits. The negative branch goes down to -2147483648, which
    // becomes 0x80000000, and refuses anything below. Text after the number fails in both
    // branches, and out is left untouched on failure.
    if (text.empty()) return false;
    char* end = nullptr;
    if (text[0] == '-') {
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (*end || v < INT32_MIN) return false;
        out = uint32_t(int32_t(v));
        return true;
    }
    // Base 0 lets the prefix choose the radix, which is why readers of bare hex digits put "0x" in
    // front before calling. The wide type makes a value such as 0x100000000 visible as too large
    // instead of letting it wrap to 0.
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

// A presence word after the words of its line: left out when it is the writer's 1.
std::string PresentWord(uint32_t word) {
    // The result brings its own leading space, so callers append it directly. A word of 1 gives
    // "pathing present", a word of 5 gives "pathing present 5", and the presence helper in
    // ReadLevelText takes the missing word as 1 again.
    return word == 1 ? std::string() : " " + std::to_string(word);
}

// The digit count is a minimum, not a limit: a value with more digits is printed whole. The
// longest result is "0x" and eight digits, which with the terminator takes 11 of the 16 bytes.
std::string Hex(uint32_t v, int digits = 8) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, v);
    return buffer;
}

// Appends one code point as one to four bytes, six payload bits to a continuation byte. For 0xE9
// the two-byte branch gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9. Surrogates are not
// checked for here; Escape joins or escapes them before it calls.
void PutUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)),
            out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F)),
            out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
}

std::string Escape(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t c = text[i];
        const bool end = i == 0 || i + 1 == text.size();
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] < 0xE000) {
            // Joins two UTF-16 units into one code point: 0xD83D and 0xDE00 give 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600. The branch must stand before the next one, which escapes
            // any surrogate still left, and the extra step of i skips the second half of the pair.
            PutUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000) || (c == ' ' && end)) {
            // A surrogate without its partner has no UTF-8 form, so it is kept as an escape of the
            // bare unit. The units here are 16 bits wide, so an escape is six characters and fits
            // the buffer with its terminator.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
            out += buffer;
        } else {
            PutUtf8(out, c);
        }
    }
    return out;
}

bool Unescape(const std::string& text, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = uint8_t(text[i]);
        if (b == '\\') {
            if (i + 1 < text.size() && text[i + 1] == '\\') {
                out += u'\\';
                i += 2;
                continue;
            }
            // An escape takes six characters: the backslash, the u and four digits. The length is
            // tested before the digits are cut out, so an escape broken off at the end of the text
            // fails instead of being read short.
            if (i + 6 > text.size() || text[i + 1] != 'u') return false;
            char* end = nullptr;
            const std::string digits = text.substr(i + 2, 4);
            const unsigned long unit = std::strtoul(digits.c_str(), &end, 16);
            if (*end) return false;
            out += char16_t(unit);
            i += 6;
            continue;
        }
        uint32_t c, extra;
        // The lead byte tells how many continuation bytes follow and supplies the top bits of the
        // code point. A byte of the form 10xxxxxx cannot start a character and is refused by the
        // last branch.
        if (b < 0x80) c = b, extra = 0;
        else if ((b & 0xE0) == 0xC0) c = b & 0x1F, extra = 1;
        else if ((b & 0xF0) == 0xE0) c = b & 0x0F, extra = 2;
        else if ((b & 0xF8) == 0xF0) c = b & 0x07, extra = 3;
        else return false;
        // Tests that the last continuation byte lies inside the text. A two-byte lead in the last
        // position has i = size - 1 and extra = 1, so the sum equals the size and the text is
        // refused. With extra = 0 the bound is one higher and the test cannot fire.
        if (i + extra >= text.size() + (extra ? 0 : 1)) return false;
        for (uint32_t k = 1; k <= extra; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        i += extra + 1;
        // Code points above 0xFFFF need two UTF-16 units: 0x1F600 leaves 0xF600, whose top ten
        // bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00. Values past 0x10FFFF do
        // not fit this form and are refused.
        if (c >= 0x10000) {
            if (c > 0x10FFFF) return false;
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return true;
}

// The two modes treat gaps differently. With a space, runs of any white space separate the parts,
// line breaks included, so a whole grid file can be split in one call and no part is empty. With
// another separator, empty parts in the middle are kept but one after a final separator is not:
// "1,2," gives two parts and ",2" gives an empty part and "2".
std::vector<std::string> Split(const std::string& text, char by = ' ') {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    if (by == ' ') {
        while (in >> part) parts.push_back(part);
    } else {
        while (std::getline(in, part, by)) parts.push_back(part);
    }
    return parts;
}

// ---- Records as "key=value" fields ----

struct FieldOut {
    // The writing half of the pair used by the Fields lists. Its method names match those of
    // FieldIn, so one template can drive both, and a new kind of field needs a method in each.
    // RecordLine puts the record kind in here first, and the calls then add " key=value" in the
    // order of the list.
    std::string line;
    void Key(const char* key) { (line += ' ') += key, line += '='; }
    void U(const char* key, const uint32_t& v) { Key(key), line += std::to_string(v); }
    void I(const char* key, const int32_t& v) { Key(key), line += std::to_string(v); }
    // Differs from U in print only. FieldIn reads both through ParseU32, so moving a key between
    // hex and decimal does not make older texts unreadable.
    void H(const char* key, const uint32_t& v) { Key(key), line += Hex(v); }
    void F(const char* key, const float& v) { Key(key), line += Float(v); }
    // List items are joined by commas without spaces because the reader splits a record line at
    // white space; a space inside a value would cut it in two.
    void Fs(const char* key, const float* v, int n) {
        Key(key);
        for (int i = 0; i < n; ++i) {
            if (i) line += ',';
            line += Float(v[i]);
        }
    }
    void Us(const char* key, const uint32_t* v, int n) {
        Key(key);
        for (int i = 0; i < n; ++i) {
            if (i) line += ',';
            line += std::to_string(v[i]);
        }
    }
    void Hs(const char* key, const uint32_t* v, int n) {
        Key(key);
        for (int i = 0; i < n; ++i) {
            if (i) line += ',';
            line += Hex(v[i]);
        }
    }
    void Bytes(const char* key, const uint8_t* v, int n) {
        Key(key);
        for (int i = 0; i < n; ++i) {
            if (i) line += ',';
            line += std::to_string(v[i]);
        }
    }
    void V(const char* key, const K_Vector3& v) {
        const float f[3] = {v.x, v.y, v.z};
        Fs(key, f, 3);
    }
    // The text order is w, x, y, z. FieldIn::Q takes the numbers back in that order, so the two
    // must change together.
    void Q(const char* key, const K_Quaternion& q) {
        const float f[4] = {q.w, q.x, q.y, q.z};
        Fs(key, f, 4);
    }
};

// Keys absent from a line keep the record's default; unknown keys and bad values fail.
struct FieldIn {
    // The reading half. ParseRecord fills the map, the Fields list takes its keys out one by one,
    // and what remains afterwards is by definition unknown to the record. A method whose key is
    // missing leaves its variable alone.
    std::map<std::string, std::string> values;
    std::string error;

    // Removing the pair marks the key as known. Without the erase, ParseRecord would report every
    // correct key as unknown.
    bool Take(const char* key, std::string& value) {
        auto it = values.find(key);
        if (it == values.end()) return false;
        value = it->second;
        values.erase(it);
        return true;
    }
    // Keeps the first bad key; the field list runs on to its end after a failure, and later ones
    // must not replace the message.
    void Bad(const char* key) {
        if (error.empty()) error = std::string("bad value of ") + key;
    }
    void U(const char* key, uint32_t& v) {
        std::string text;
        if (Take(key, text) && !ParseU32(text, v)) Bad(key);
    }
    // Passes through the unsigned parser, so "-5" and its 32-bit pattern are both accepted. The
    // copy starts from the present value, which makes an absent key or a bad number leave v as it
    // was.
    void I(const char* key, int32_t& v) {
        uint32_t u = uint32_t(v);
        U(key, u);
        v = int32_t(u);
    }
    void H(const char* key, uint32_t& v) { U(key, v); }
    void F(const char* key, float& v) {
        std::string text;
        if (Take(key, text) && !ParseFloat(text, v)) Bad(key);
    }
    // The item count must be exactly n, so "pos=1,2" is a bad value and does not leave a
    // coordinate at its default. The items are stored as they are parsed, so a bad third item
    // leaves the first two already changed; the record is to be dropped once error is set.
    template <typename T, typename P> void List(const char* key, T* v, int n, P parse) {
        std::string text;
        if (!Take(key, text)) return;
        const std::vector<std::string> parts = Split(text, ',');
        if (int(parts.size()) != n) return Bad(key);
        for (int i = 0; i < n; ++i)
            if (!parse(parts[i], v[i])) return Bad(key);
    }
    void Fs(const char* key, float* v, int n) { List(key, v, n, ParseFloat); }
    void Us(const char* key, uint32_t* v, int n) { List(key, v, n, ParseU32); }
    void Hs(const char* key, uint32_t* v, int n) { List(key, v, n, ParseU32); }
    void Bytes(const char* key, uint8_t* v, int n) {
        // Parsed as a full word first and then limited, so that 256 is refused instead of becoming
        // 0.
        List(key, v, n, [](const std::string& text, uint8_t& out) {
            uint32_t u;
            if (!ParseU32(text, u) || u > 255) return false;
            out = uint8_t(u);
            return true;
        });
    }
    // The array starts from the vector's present components because Fs does nothing when the key
    // is absent; the assignment below then puts the same values back.
    void V(const char* key, K_Vector3& v) {
        float f[3] = {v.x, v.y, v.z};
        Fs(key, f, 3);
        v = K_Vector3(f[0], f[1], f[2]);
    }
    void Q(const char* key, K_Quaternion& q) {
        float f[4] = {q.w, q.x, q.y, q.z};
        Fs(key, f, 4);
        q.w = f[0], q.x = f[1], q.y = f[2], q.z = f[3];
    }
};

// One field list per record type, shared by writing and reading.
template <typename V> void Fields(V& v, PlacementRecord& r) {
    // The key strings are the text format itself: renaming one makes existing sources fail with an
    // unknown key. The order of the calls sets the order on the written line only, since reading
    // looks keys up by name.
    v.I("type", r.m_Type), v.U("name", r.m_NameIndex), v.V("pos", r.m_Position);
    v.Q("rot", r.m_Rotation), v.H("w32", r.m_Word32), v.H("w36", r.m_Word36);
    v.Hs("values", r.m_Values, 3);
}
template <typename V> void Fields(V& v, ScaledPlacementRecord& r) {
    v.I("type", r.m_Type), v.U("name", r.m_NameIndex), v.V("pos", r.m_Position);
    v.Q("rot", r.m_Rotation), v.V("scale", r.m_Scale), v.H("w32", r.m_Word32);
    v.H("w36", r.m_Word36);
}
template <typename V> void Fields(V& v, MagicPlacementRecord& r) {
    v.I("type", r.m_Type), v.U("name", r.m_NameIndex), v.V("pos", r.m_Position);
    v.Q("rot", r.m_Rotation), v.V("scale", r.m_Scale), v.U("player", r.m_Player);
    v.H("w32", r.m_Word32), v.H("w36", r.m_Word36);
}
template <typename V> void Fields(V& v, StaticObject2Record& r) {
    // The placement's keys and "words" share one line, so the names in the two lists must stay
    // different. With a repeated name, the first call on reading would take the key and the second
    // would find nothing.
    Fields(v, r.m_Placement);
    v.Hs("words", r.m_Words, 2);
}
template <typename V> void Fields(V& v, PairedObjectRecord& r) {
    v.I("type", r.m_Type), v.U("name", r.m_NameIndex), v.V("pos", r.m_Position);
    v.Q("rot", r.m_Rotation), v.V("pos2", r.m_SecondPosition), v.H("w32", r.m_Word32);
    v.H("w36", r.m_Word36), v.H("w56", r.m_Word56);
}
template <typename V> void Fields(V& v, PlayerSetupRecord& r) {
    v.U("player", r.m_PlayerIndex), v.U("clan", r.m_ClanId), v.V("vector", r.m_Vector);
    v.H("value", r.m_Value), v.H("flag", r.m_Flag), v.Us("relations", r.m_Relations, 10);
    v.H("w68", r.m_Word68);
}
template <typename V> void Fields(V& v, ScriptWaypointRecord& r) {
    v.U("name", r.m_NameIndex), v.V("pos", r.m_Position), v.F("value", r.m_Value);
}
template <typename V> void Fields(V& v, Marker61Record& r) {
    v.U("name", r.m_NameIndex), v.V("pos", r.m_Position), v.Bytes("bytes", r.m_Bytes, 4);
    v.F("value", r.m_Value);
}
template <typename V> void Fields(V& v, SpawnPointRecord& r) {
    v.U("name", r.m_NameIndex), v.V("pos", r.m_Position), v.F("value", r.m_Value);
    v.H("w0", r.m_Word0), v.H("w4", r.m_Word4), v.U("w28", r.m_Word28), v.I("w32", r.m_Word32);
    v.I("w36", r.m_Word36);
}
template <typename V> void Fields(V& v, StartPositionRecord& r) {
    v.V("pos", r.m_Position), v.Hs("words", r.m_Words, 2);
}
template <typename V> void Fields(V& v, Marker70Record& r) {
    v.U("name", r.m_NameIndex), v.V("pos", r.m_Position), v.H("w16", r.m_Word16);
}
template <typename V> void Fields(V& v, SpareRecord& r) {
    v.Hs("words", r.m_Words, 2);
}
template <typename V> void Fields(V& v, LightRecord& r) {
    v.U("type", r.m_Type), v.U("group", r.m_Group), v.I("name", *reinterpret_cast<int32_t*>(&r.m_NameIndex));
    v.Hs("colors", r.m_Colors, 3), v.V("pos", r.m_Position), v.V("dir", r.m_Direction);
    v.Hs("parameters", r.m_Parameters, 6);
}
template <typename V> void Fields(V& v, CameraWaypointRecord& r) {
    v.U("name", r.m_NameIndex), v.Fs("values", r.m_Values, 6);
}
// Covers the path's own words only. Its splines and events are lines of their own that follow it
// in level.txt and are tied to it by position.
template <typename V> void Fields(V& v, CameraPathSource& p) {
    v.U("name", p.nameIndex), v.Hs("words", p.pathWords, 4);
}
template <typename V> void Fields(V& v, CameraPathEventSource& e) {
    v.U("name", e.nameIndex), v.Fs("v1", e.vector1, 3), v.Fs("v2", e.vector2, 3);
    v.Fs("rot", e.rotation, 4), v.Hs("words", e.words, 4);
}

// The record is taken by value because the Fields lists need a reference they could write through,
// while callers hold const records. The kind may be two words, as in "cameraSpline position".
template <typename T> std::string RecordLine(const char* kind, T record) {
    FieldOut out;
    out.line = kind;
    Fields(out, record);
    return out.line;
}

// Reads "key=value ..." into record; an error message on failure.
template <typename T> std::string ParseRecord(const std::vector<std::string>& words, T& record) {
    // Words start at index 1 because the first is the record kind, which callers must leave in
    // place. In "unit type=3 pos=1,2,0" the pairs are type to "3" and pos to "1,2,0". The cut is
    // made at the first equals sign, and of two equal keys the later one counts. Success is the
    // empty string, so callers test for empty().
    FieldIn in;
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) return "\"" + words[i] + "\" is not key=value";
        in.values[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    Fields(in, record);
    if (!in.error.empty()) return in.error;
    if (!in.values.empty()) return "unknown key " + in.values.begin()->first;
    return "";
}

// ---- Camera-path splines ----
// A camera path's three splines (positions, rotations, targets) are stored in the spline
// classes' own form. The source shows each as a `cameraSpline` line followed by its arc-length
// tables (`cameraTable`, positions and targets only) and its keys (`cameraKey`), with every
// stored value, tangents and arc lengths included, so a path builds back to the same bytes.

constexpr uint32_t kSplineVersion = 101;
// Each stored table holds this many floats, 400 bytes in all. The reader of the text demands the
// same number of values on a cameraTable line, and WriteSpline stores the constant as the sample
// count.
constexpr uint32_t kSplineTableSamples = 100;
// The index is the place of the spline in the stored bytes, and index 1 is the rotation.
// SplineLines relies on that order when writing, and ReadLevelText when it names the next spline
// it expects.
const char* const kSplineKinds[3] = {"position", "rotation", "target"};

// The rotation flag is not printed as a field. It must be set before Fields runs, because it
// decides which keys belong on the line; for the text it follows from the spline's name.
struct SplineHeaderText {
    bool rotation = false;
    uint32_t mode = 0;
    uint32_t time = 1000;
    float length = 0.0f; // the header words below are not stored for rotations
    uint32_t arcMode = 0;
    uint32_t tables = 0;
};
// One struct serves both key shapes: rotations use four components in the value and tangent
// arrays, positions and targets use three and leave the last at 0. The flag has to be copied from
// the spline's header before a key is parsed or printed.
struct SplineKeyText {
    bool rotation = false;
    float value[4] = {};  // position x,y,z or rotation w,x,y,z
    float arc = 0.0f;     // positions: arc length from the first key
    float vector[4] = {}; // rotations: the unit 4-vector interpolated in
    float cr[4] = {};
    float out[4] = {};
    float in[4] = {};
    float tcb[3] = {};
};
// For a rotation the tables stay empty. For the other two splines they are filled only when the
// header's tables word is not 0.
struct SplineText {
    SplineHeaderText header;
    std::vector<std::vector<float>> tables;
    std::vector<SplineKeyText> keys;
};

template <typename V> void Fields(V& v, SplineHeaderText& h) {
    v.U("mode", h.mode), v.U("time", h.time);
    if (!h.rotation) v.F("length", h.length), v.U("arcMode", h.arcMode), v.U("tables", h.tables);
}
// A key line carries either rot and vector or pos and arc. With the flag set wrongly, the keys of
// the other shape would be reported as unknown.
template <typename V> void Fields(V& v, SplineKeyText& k) {
    const int n = k.rotation ? 4 : 3;
    if (k.rotation)
        v.Fs("rot", k.value, 4), v.Fs("vector", k.vector, 4);
    else
        v.Fs("pos", k.value, 3), v.F("arc", k.arc);
    v.Fs("cr", k.cr, n), v.Fs("out", k.out, n), v.Fs("in", k.in, n), v.Fs("tcb", k.tcb, 3);
}

// A cursor over the stored bytes, shared by the three ParseSpline calls so that each spline starts
// where the one before ended. It holds a reference, so the byte vector must outlive it.
struct SplineBytesIn {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    size_t Left() const { return bytes.size() - at; }
    bool U32(uint32_t& v) {
        // The length is tested before the cursor moves, so at stays within the bytes and Left()
        // cannot wrap below zero.
        if (Left() < 4) return false;
        // Builds the word from the low byte up, whatever the byte order of the machine: the bytes
        // 65 00 00 00 give 101, the version a spline must start with.
        v = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
            uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool F32(float& f) {
        uint32_t u;
        if (!U32(u)) return false;
        f = std::bit_cast<float>(u);
        return true;
    }
    bool Floats(float* f, int n) {
        for (int i = 0; i < n; ++i)
            if (!F32(f[i])) return false;
        return true;
    }
};

// One spline from its stored form; false where the spline classes would refuse it.
bool ParseSpline(SplineBytesIn& in, bool rotation, SplineText& s) {
    // Starts from an empty spline, so nothing from an earlier use of s can mix with the new
    // values. On false, s may be half filled and the cursor may stand in the middle of the spline.
    s = SplineText();
    s.header.rotation = rotation;
    uint32_t version, count;
    if (!in.U32(version) || version != kSplineVersion) return false;
    if (!in.U32(s.header.mode) || !in.U32(s.header.time)) return false;
    if (!rotation) {
        uint32_t tableCount = 0, samples = 0;
        if (!in.F32(s.header.length) || !in.U32(s.header.arcMode) || !in.U32(s.header.tables))
            return false;
        if (s.header.tables) {
            // The table count comes from the file and is held against the bytes that are left
            // before memory is reserved for it. Dividing what is left by 400 avoids the overflow
            // that multiplying the count could cause: with 1000 bytes left, two tables pass and
            // three are refused.
            if (!in.U32(tableCount) || !in.U32(samples) || samples != kSplineTableSamples ||
                tableCount > in.Left() / (4 * kSplineTableSamples))
                return false;
            s.tables.assign(tableCount, std::vector<float>(kSplineTableSamples));
            for (std::vector<float>& table : s.tables)
                if (!in.Floats(table.data(), int(kSplineTableSamples))) return false;
        }
    }
    // A rotation key is an id, five groups of four floats and three more floats: 4 + 80 + 12 = 96
    // bytes. A position key is an id, an arc length, four groups of three floats and three more: 4
    // + 4 + 48 + 12 = 68. The sizes must follow the reads below, since they bound the key count
    // before the keys are allocated.
    const size_t keyBytes = rotation ? 96 : 68;
    if (!in.U32(count) || count > in.Left() / keyBytes) return false;
    // There is one table for each pair of neighbouring keys, so five keys need four tables. The
    // case of no keys is set apart because count - 1 would wrap around.
    if (s.header.tables && s.tables.size() != (count ? count - 1 : 0)) return false;
    s.keys.assign(count, SplineKeyText());
    for (uint32_t i = 0; i < count; ++i) {
        SplineKeyText& k = s.keys[i];
        k.rotation = rotation;
        uint32_t id;
        // Ids must run 0, 1, 2 and so on. The text does not show them and WriteSpline numbers the
        // keys afresh, so other ids could not be rebuilt.
        if (!in.U32(id) || id != i) return false;
        // The order here is the stored order, not that of the text: arc comes before a position's
        // value, while a rotation's vector comes after its tangents. WriteSpline must write in the
        // same order.
        const bool read = rotation ? in.Floats(k.value, 4) && in.Floats(k.cr, 4) &&
                                         in.Floats(k.out, 4) && in.Floats(k.in, 4) &&
                                         in.Floats(k.vector, 4)
                                   : in.F32(k.arc) && in.Floats(k.value, 3) && in.Floats(k.cr, 3) &&
                                         in.Floats(k.out, 3) && in.Floats(k.in, 3);
        if (!read || !in.Floats(k.tcb, 3)) return false;
    }
    return true;
}

// Low byte first, the counterpart of SplineBytesIn::U32.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutFloats(std::vector<uint8_t>& out, const float* f, int n) {
    for (int i = 0; i < n; ++i) PutU32(out, std::bit_cast<uint32_t>(f[i]));
}

// Appends one spline in the form ParseSpline reads, field for field, so a path's three splines can
// be written one after another into the same vector. The counts come from the vectors' sizes. It
// does not compare tables with keys; ReadLevelText does that before calling.
void WriteSpline(const SplineText& s, std::vector<uint8_t>& out) {
    const bool rotation = s.header.rotation;
    PutU32(out, kSplineVersion);
    PutU32(out, s.header.mode);
    PutU32(out, s.header.time);
    if (!rotation) {
        PutFloats(out, &s.header.length, 1);
        PutU32(out, s.header.arcMode);
        PutU32(out, s.header.tables);
        if (s.header.tables) {
            // The table and sample counts are stored only when the header's tables word is not 0.
            // ParseSpline expects them under that same condition, and would otherwise take them
            // for the key count.
            PutU32(out, uint32_t(s.tables.size()));
            PutU32(out, kSplineTableSamples);
            for (const std::vector<float>& table : s.tables)
                PutFloats(out, table.data(), int(table.size()));
        }
    }
    PutU32(out, uint32_t(s.keys.size()));
    for (size_t i = 0; i < s.keys.size(); ++i) {
        const SplineKeyText& k = s.keys[i];
        PutU32(out, uint32_t(i));
        if (rotation) {
            PutFloats(out, k.value, 4), PutFloats(out, k.cr, 4), PutFloats(out, k.out, 4);
            PutFloats(out, k.in, 4), PutFloats(out, k.vector, 4);
        } else {
            PutFloats(out, &k.arc, 1), PutFloats(out, k.value, 3), PutFloats(out, k.cr, 3);
            PutFloats(out, k.out, 3), PutFloats(out, k.in, 3);
        }
        PutFloats(out, k.tcb, 3);
    }
}

// The source lines of a path's three splines; false when the bytes are not three whole splines.
bool SplineLines(const std::vector<uint8_t>& bytes, std::vector<std::string>& lines) {
    // Lines are appended as the splines are parsed, so a false result can leave some behind.
    // WriteLevelText gives up in that case and writes no files.
    SplineBytesIn in{bytes};
    for (int i = 0; i < 3; ++i) {
        SplineText s;
        if (!ParseSpline(in, i == 1, s)) return false;
        // The spline's name stands second on the line, after the line's own key. The reader drops
        // that key and lets the name fill the slot ParseRecord skips, giving "position" and then
        // the key=value words.
        lines.push_back(
            RecordLine((std::string("cameraSpline ") + kSplineKinds[i]).c_str(), s.header));
        for (const std::vector<float>& table : s.tables) {
            std::string line = "cameraTable";
            for (float f : table) (line += ' ') += Float(f);
            lines.push_back(line);
        }
        for (const SplineKeyText& k : s.keys) lines.push_back(RecordLine("cameraKey", k));
    }
    // Bytes after the third spline have no place in the text and would be lost, so they count as a
    // failure.
    return in.Left() == 0;
}

// The optional arrays: the name of the array ("array NAME" declares it present, also when
// empty) and the kind of its record lines.
struct ArrayEntry {
    // Hides the record type behind three functions, so arrays of different types can stand in one
    // table. write prints the array line and its records, declare stores the presence word, and
    // add parses one record line and appends it, returning an error text or an empty string.
    const char* arrayName;
    const char* kind;
    std::function<void(const LevelSource&, std::vector<std::string>&)> write;
    std::function<void(LevelSource&, uint32_t)> declare;
    std::function<std::string(LevelSource&, const std::vector<std::string>&)> add;
};

template <typename T>
ArrayEntry MakeArray(const char* arrayName, const char* kind, LevelSourceArray<T> LevelSource::*member) {
    // The lambdas capture by copy, the two names as plain pointers. That works because Arrays
    // passes string literals, which live as long as the program.
    ArrayEntry e;
    e.arrayName = arrayName;
    e.kind = kind;
    e.write = [=](const LevelSource& s, std::vector<std::string>& lines) {
        const LevelSourceArray<T>& array = s.*member;
        if (!array.present) return;
        // Printed even when there are no records, because an array that is present but empty is
        // stored differently from one that is absent.
        lines.push_back(std::string("array ") + arrayName + PresentWord(array.present));
        for (const T& record : array.records) lines.push_back(RecordLine(kind, record));
    };
    e.declare = [=](LevelSource& s, uint32_t word) { (s.*member).present = word; };
    e.add = [=](LevelSource& s, const std::vector<std::string>& words) {
        T record;
        const std::string error = ParseRecord(words, record);
        if (error.empty()) {
            // A record line alone is enough to make its array present, so a hand-written source
            // can leave out the array line. A word already declared, say 5, is kept.
            if (!(s.*member).present) (s.*member).present = 1;
            (s.*member).records.push_back(record);
        }
        return error;
    };
    return e;
}

// Built once on first use. The order of the entries is the order of the arrays in level.txt. A new
// array needs an entry here and a Fields list for its record type, and its kind must not match a
// key that ReadLevelText tests earlier, because the kinds are tried last.
const std::vector<ArrayEntry>& Arrays() {
    static const std::vector<ArrayEntry> s_Arrays = {
        MakeArray("players", "player", &LevelSource::players),
        MakeArray("units", "unit", &LevelSource::units),
        MakeArray("buildings", "building", &LevelSource::buildings),
        MakeArray("objects", "object", &LevelSource::objects),
        MakeArray("staticObjects", "staticObject", &LevelSource::staticObjects),
        MakeArray("magicObjects", "magicObject", &LevelSource::magicObjects),
        MakeArray("effects", "effect", &LevelSource::effects),
        MakeArray("mapSounds", "mapSound", &LevelSource::mapSounds),
        MakeArray("staticObjects2", "staticObject2", &LevelSource::staticObjects2),
        MakeArray("pairedObjects", "pairedObject", &LevelSource::pairedObjects),
        MakeArray("scriptWaypoints", "scriptWaypoint", &LevelSource::scriptWaypoints),
        MakeArray("markers61", "marker61", &LevelSource::markers61),
        MakeArray("spawnPoints", "spawnPoint", &LevelSource::spawnPoints),
        MakeArray("startPositions", "startPosition", &LevelSource::startPositions),
        MakeArray("markers70", "marker70", &LevelSource::markers70),
        MakeArray("spareRecords", "spare", &LevelSource::spareRecords),
        MakeArray("lights", "light", &LevelSource::lights),
        MakeArray("forestAlerts", "forestAlert", &LevelSource::forestAlerts),
        MakeArray("cameraWaypoints", "cameraWaypoint", &LevelSource::cameraWaypoints),
    };
    return s_Arrays;
}

// ---- Grid files ----

bool WriteText(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps line feeds and raw bytes unchanged. BuildTerrain depends on this when it
    // sends a binary terrain section through here.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// Fails only when the file cannot be opened. An empty file gives an empty text and true, which
// suits an empty byte block.
bool ReadText(const std::filesystem::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Cells as '#' (set) and '.', width a line; bits read back from every '#', '1', '.', '0'.
std::string BitsText(const std::vector<bool>& bits, uint32_t width) {
    // A width of 0 falls back to 64, since the remainder below cannot be taken by 0. The final
    // line may be short: 130 bits at width 64 come out as lines of 64, 64 and 2.
    std::string text;
    if (!width) width = 64;
    for (size_t i = 0; i < bits.size(); ++i) {
        text += bits[i] ? '#' : '.';
        if ((i + 1) % width == 0 || i + 1 == bits.size()) text += '\n';
    }
    return text;
}

// White space is skipped and line lengths carry no meaning, so a grid's sides must come from
// level.txt. Any other character fails, which catches a wrong file being named.
bool ParseBits(const std::string& text, std::vector<bool>& bits) {
    bits.clear();
    for (char c : text) {
        if (c == '#' || c == '1') bits.push_back(true);
        else if (c == '.' || c == '0') bits.push_back(false);
        else if (c != '\n' && c != '\r' && c != ' ' && c != '\t') return false;
    }
    return true;
}

// Puts 32 bytes on a line. No bytes give an empty text, which ParseBytes reads back as an empty
// block.
std::string BytesText(const std::vector<uint8_t>& bytes) {
    std::string text;
    char buffer[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        text += buffer;
        text += (i + 1) % 32 == 0 || i + 1 == bytes.size() ? '\n' : ' ';
    }
    return text;
}

// A word must have exactly two characters, so digits that have run together, such as "0A1B", are
// refused and not taken as one number.
bool ParseBytes(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    for (const std::string& word : Split(text)) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(word.c_str(), &end, 16);
        if (*end || word.size() != 2 || v > 255) return false;
        bytes.push_back(uint8_t(v));
    }
    return true;
}

// The per-vertex fields, one file each, a row of the grid a line.
struct VertexField {
    // The file name also identifies the field: the writer and the reader compare it to treat
    // heights and spare bits specially. write must return one non-empty word without white space,
    // because the reader splits the file at white space and counts the words.
    const char* file;
    std::function<std::string(const TerrainVertexSource&)> write;
    std::function<bool(const std::string&, TerrainVertexSource&)> read;
};

const std::vector<VertexField>& VertexFields() {
    static const std::vector<VertexField> s_Fields = {
        {"terrain-heights.txt", [](const TerrainVertexSource& v) { return Float(v.height); },
         [](const std::string& t, TerrainVertexSource& v) { return ParseFloat(t, v.height); }},
        {"terrain-colors.txt",
         [](const TerrainVertexSource& v) {
             char b[16];
             // The top byte is printed only when it is not 0: 0x00336699 becomes "336699" and
             // 0xFF336699 becomes "FF336699". Six digits therefore read back with a zero top byte.
             std::snprintf(b, sizeof b, v.color >> 24 ? "%08X" : "%06X", v.color);
             return std::string(b);
         },
         [](const std::string& t, TerrainVertexSource& v) {
             return ParseU32("0x" + t, v.color);
         }},
        {"terrain-shades.txt",
         [](const TerrainVertexSource& v) {
             char b[16];
             std::snprintf(b, sizeof b, "%02X/%02X", v.directShade, v.ambientShade);
             return std::string(b);
         },
         [](const std::string& t, TerrainVertexSource& v) {
             uint32_t d, a;
             // The fixed length of five and the slash in the middle leave at most two digits to a
             // side, so both numbers fit a byte and the casts below lose nothing. 0x80 and 0x40
             // are written "80/40".
             if (t.size() != 5 || t[2] != '/' || !ParseU32("0x" + t.substr(0, 2), d) ||
                 !ParseU32("0x" + t.substr(3), a))
                 return false;
             v.directShade = uint8_t(d), v.ambientShade = uint8_t(a);
             return true;
         }},
        {"terrain-ground.txt",
         [](const TerrainVertexSource& v) { return std::to_string(v.groundTextureIndex); },
         [](const std::string& t, TerrainVertexSource& v) {
             uint32_t u;
             if (!ParseU32(t, u) || u > 255) return false;
             v.groundTextureIndex = uint8_t(u);
             return true;
         }},
        {"terrain-tiles.txt",
         [](const TerrainVertexSource& v) { return std::to_string(v.tileNameIndex); },
         [](const std::string& t, TerrainVertexSource& v) {
             uint32_t u;
             if (!ParseU32(t, u)) return false;
             // A negative index is printed with its sign and parsed as a 32-bit pattern, which
             // this cast turns back into the same negative number.
             v.tileNameIndex = int32_t(u);
             return true;
         }},
        {"terrain-water.txt",
         [](const TerrainVertexSource& v) { return std::to_string(v.waterRegion); },
         [](const std::string& t, TerrainVertexSource& v) { return ParseU32(t, v.waterRegion); }},
        {"terrain-flags.txt",
         [](const TerrainVertexSource& v) {
             char b[16];
             std::snprintf(b, sizeof b, "%08X", v.flags);
             return std::string(b);
         },
         [](const std::string& t, TerrainVertexSource& v) { return ParseU32("0x" + t, v.flags); }},
        {"terrain-spare.txt",
         [](const TerrainVertexSource& v) { return Hex(v.spareBits, 1).substr(2); },
         [](const std::string& t, TerrainVertexSource& v) {
             // The writer cuts off the "0x", so it is put back here; without it ParseU32 would
             // take the digits as decimal.
             return ParseU32("0x" + t, v.spareBits);
         }},
    };
    return s_Fields;
}

// ---- Derivations ----

// The terrain as the game builds it from the source, for slope and water tests.
bool BuildTerrain(const LevelSource& s, Terrain& terrain, std::string& error) {
    // Slopes and water are answered by the engine's own Terrain, so the source is first built into
    // its stored section and then loaded the way a level's terrain is. The section passes through
    // a scratch file because the loader reads from a K_File. The vertices must be filled in before
    // the call.
    const std::vector<uint8_t> section = BuildTerrainSection(s.terrain, s.version);
    // mkstemp overwrites the six X characters with a unique ending, so the name has to be a
    // writable array. It also creates and opens the file; only the name is needed, so the handle
    // is closed at once.
    char name[] = "/tmp/kdata-terrain-XXXXXX";
    const int handle = mkstemp(name);
    if (handle < 0) {
        error = "cannot make a scratch file";
        return false;
    }
    close(handle);
    WriteText(name, std::string(section.begin(), section.end()));
    // The engine receives a copy of the path with backslashes, while the original spelling is kept
    // for removing the file afterwards.
    std::string engine = name;
    for (char& c : engine)
        if (c == '/') c = '\\';
    K_String path;
    path.SetNarrow(engine.c_str());
    K_File file;
    const int ok = file.OpenInMemory(path.GetWide(), nullptr, 0) && terrain.Load(file, s.version);
    // The file is closed before the scratch file is deleted, and both steps run whether or not the
    // load worked, so a failed load leaves nothing behind in the scratch folder.
    file.Close();
    std::remove(name);
    if (!ok) error = "the terrain does not load";
    return ok;
}

// The sectors of the entry's grid, or of cells (the grid with objects' cells blocked) when given.
bool DeriveSectors(PathingEntrySource& e, const std::vector<bool>* pCells,
                   std::vector<uint8_t>& block) {
    // Serves both directions: the writer uses it to find out whether stored sectors could be
    // derived, the reader to produce them. It needs a grid with exactly width times height cells,
    // and on failure block keeps its old content.
    SectorMapSource map;
    const std::vector<bool>& cells = pCells ? *pCells : e.gridCells;
    if (!e.hasGrid || cells.size() != size_t(e.gridWidth) * e.gridHeight ||
        !DeriveSectorMap(e.gridWidth, e.gridHeight, cells, map))
        return false;
    block = WriteSectorMapBlock(map);
    return true;
}

// ---- Writing ----

std::string Line(const char* key, const std::string& value) {
    // The first space on a line ends the key, so a key cannot contain one. An empty value leaves
    // "name " with nothing after the space, which reads back as an empty text.
    return std::string(key) + " " + value;
}

template <typename T, typename F> std::string Join(const T* v, int n, F format) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? " " : "") + format(v[i]);
    return text;
}

// Plain one-argument functions that can be handed to Join. Hex has a second parameter, whose
// default does not apply through a pointer, and std::to_string is a set of overloads.
std::string HexOf(uint32_t v) {
    return Hex(v);
}
std::string DecOf(uint32_t v) {
    return std::to_string(v);
}

// "storedText FIELD FORM [BYTES]": a text kept in its stored form, the bytes in hex without
// spaces (units low byte first, terminator included).
void StoredTextLine(const char* field, const StoredText& stored, std::vector<std::string>& lines) {
    // Writes nothing unless the stored form was kept, in which case the text line above it cannot
    // rebuild the same bytes by itself. A form of 1 with the bytes 41 00 00 00 gives "storedText
    // name 1 41000000".
    if (!stored.kept) return;
    std::string bytes;
    char b[4];
    for (uint8_t byte : stored.bytes) std::snprintf(b, sizeof b, "%02X", byte), bytes += b;
    lines.push_back(Line("storedText", std::string(field) + " " + std::to_string(stored.form) +
                                           (bytes.empty() ? "" : " " + bytes)));
}
// The first word names the text and has already been used by the caller to pick the target. A
// missing third word means no bytes. Form 0 further needs an even byte count, that is, whole
// two-byte units.
bool ParseStoredText(const std::vector<std::string>& words, StoredText& stored) {
    uint32_t form;
    if (words.size() < 2 || words.size() > 3 || !ParseU32(words[1], form) || form > 255) return false;
    stored = StoredText{true, uint8_t(form), {}};
    const std::string hex = words.size() == 3 ? words[2] : "";
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        uint32_t byte;
        if (!ParseU32("0x" + hex.substr(i, 2), byte) || byte > 255) return false;
        stored.bytes.push_back(uint8_t(byte));
    }
    // The size the writer stores must read back the same bytes.
    return form ? true : stored.bytes.size() % 2 == 0;
}

// "storedBits SET|- PAST_END" after the line naming a bit array: its stored set-bit count when
// it is not the bits set, and the bits set past its last bit.
void StoredBitsLine(const StoredBits& stored, std::vector<std::string>& lines) {
    // Two default values mean the bits alone rebuild the array, and the line is left out. The dash
    // holds the first place when the count is not kept, so the line has two words in either case,
    // for example "- 0x00000004".
    if (!stored.keepSetCount && !stored.pastEnd) return;
    lines.push_back(Line("storedBits", (stored.keepSetCount ? std::to_string(stored.setCount) : "-") +
                                           " " + Hex(stored.pastEnd)));
}
bool ParseStoredBits(const std::vector<std::string>& words, StoredBits& stored) {
    stored = StoredBits();
    if (words.size() != 2 || !ParseU32(words[1], stored.pastEnd)) return false;
    // A dash leaves the set count at its default and means the count of the bits themselves will
    // do.
    stored.keepSetCount = words[0] != "-";
    return !stored.keepSetCount || ParseU32(words[0], stored.setCount);
}

// ---- Derived grids ----

struct DeriveGrid {
    // A request for a grid, filled while level.txt is read and carried out once the terrain is
    // complete. The category is held by index because the list of categories may grow and move in
    // the meantime.
    size_t entry = 0;
    float minNormalZ = 0.0f;
    bool water = false;
    std::vector<int32_t> staticTypes; // blocked under these static objects' footprints
    float staticHalf = 0.0f;
};

// "statics TYPE,TYPE.. HALF" after a derived grid: an empty text, or what is wrong.
std::string ParseStaticFootprints(const std::string& word, const std::string& types,
                                  const std::string& half, DeriveGrid& d) {
    // Checks the optional tail of a derive line and stores it in d. The half-size test is written
    // as a negated range so that a NaN, which fails both comparisons, is refused as well.
    if (word != "statics") return "after land|water comes statics TYPE,TYPE.. HALF";
    // Split does not report an empty part at the end, so "12,15," would pass as two types without
    // this test. An empty part elsewhere fails later in ParseU32.
    if (types.empty() || types.back() == ',') return "bad static type list \"" + types + "\"";
    for (const std::string& type : Split(types, ',')) {
        uint32_t v;
        // "-1" parses as 0xFFFFFFFF, so the sign is tested after the cast. The same test refuses
        // numbers above 2147483647.
        if (!ParseU32(type, v) || int32_t(v) < 0)
            return "bad static type \"" + type + "\" (a row number)";
        d.staticTypes.push_back(int32_t(v));
    }
    // Far beyond any map (256 cells are 512 units), so the cells' arithmetic stays in range.
    if (!ParseFloat(half, d.staticHalf) || !(d.staticHalf > 0.0f && d.staticHalf <= 1024.0f))
        return "bad footprint half-size \"" + half + "\" (above 0, at most 1024)";
    return "";
}

// The centres of the level's static objects (both lists) of the grid's listed types.
std::vector<FootprintCentre> StaticFootprintCentres(const LevelSource& s, const DeriveGrid& d) {
    std::vector<FootprintCentre> centres;
    auto add = [&](const ScaledPlacementRecord& r) {
        for (int32_t type : d.staticTypes)
            if (r.m_Type == type) {
                // Leaves at the first match, so a type listed twice still yields one centre for an
                // object.
                centres.push_back({r.m_Position.x, r.m_Position.y});
                return;
            }
    };
    for (const ScaledPlacementRecord& r : s.staticObjects.records) add(r);
    for (const StaticObject2Record& r : s.staticObjects2.records) add(r.m_Placement);
    return centres;
}

} // namespace level_text

// Nothing is written until the source has been turned into text completely, so a camera path with
// bad splines leaves the files in the folder as they were. The version tests decide which lines
// appear, and s is not changed.
bool WriteLevelText(const LevelSource& s, const std::string& folder, std::string& error) {
    using namespace level_text;
    namespace fs = std::filesystem;
    std::error_code ec;
    // A failure is not reported here. If the folder cannot be used, the first file written below
    // fails and names its path.
    fs::create_directories(folder, ec);
    const fs::path dir(folder);
    std::vector<std::string> lines;
    std::map<std::string, std::string> files;
    // The version goes first because the reader checks thumbnail pixels against it as soon as it
    // meets them.
    lines.push_back(Line("version", Float(s.version)));
    // The version is a float, so it is compared with float literals. Against the double 0.7 a
    // stored 0.7f would count as lower, since its value is about 0.69999999, and the lines that
    // begin with that version would be left out.
    const float v = s.version;
    if (v >= 0.65f) {
        lines.push_back(Line("name", Escape(s.name)));
        StoredTextLine("name", s.nameStored, lines);
        lines.push_back(Line("text", Escape(s.text)));
        StoredTextLine("text", s.textStored, lines);
        lines.push_back(Line("headerWords", Join(s.headerWords, 6, DecOf)));
        lines.push_back(Line("flagWord", Hex(s.flagWord, 4)));
        std::string grid;
        bool any = false;
        // Before 0.67 the pixels come from the 32-bit array and take eight digits; from 0.67 on
        // they come from the 16-bit array and take four.
        const bool wide = v < 0.67f;
        const size_t count = wide ? s.thumbnail32.size() : s.thumbnail.size();
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = wide ? s.thumbnail32[i] : s.thumbnail[i];
            // Notes whether some pixel is not 0. A picture of zeros gets neither a file nor a
            // line, and the reader then leaves the thumbnail at its default.
            any = any || p;
            char b[16];
            std::snprintf(b, sizeof b, wide ? "%08X" : "%04X", p);
            grid += b;
            grid += (i + 1) % 128 == 0 || i + 1 == count ? '\n' : ' ';
        }
        if (any) {
            files["thumbnail.txt"] = grid;
            lines.push_back("thumbnail thumbnail.txt");
        }
    }
    if (v < 0.57f)
        lines.push_back(Line("oldLight", Float(s.oldLightValue) + " " + Hex(s.oldLightColor)));
    lines.push_back(Line("terrain", s.hasTerrain == 1 ? "yes"
                                    : s.hasTerrain   ? std::to_string(s.hasTerrain)
                                                     : "no"));
    if (s.hasTerrain) {
        const TerrainSource& t = s.terrain;
        for (const std::u16string& name : t.tileNames) lines.push_back(Line("tileName", Escape(name)));
        // The raw block is written beside the readable names when the source has kept it, and the
        // reader restores both.
        if (t.tileNamesKept) {
            files["tile-names.hex"] = BytesText(t.tileNamesBlock);
            lines.push_back("tileNameBlock tile-names.hex");
        }
        if (t.hasTextureSet) {
            lines.push_back(Line("textureSet", Escape(t.textureSetName)));
            StoredTextLine("textureSet", t.textureSetNameStored, lines);
            lines.push_back(Line("detailVariant", std::to_string(t.detailVariant)));
            // The textureSet line by itself means a word of 1, so another value needs its own
            // line.
            if (t.hasTextureSet != 1)
                lines.push_back(Line("textureSetWord", std::to_string(t.hasTextureSet)));
        }
        // Older versions hold three floats here, later ones nine. The reader goes by the number of
        // words on the line.
        lines.push_back(Line("lightDirections", Join(t.lightDirections, v >= 0.56f ? 9 : 3, Float)));
        if (v >= 0.56f) lines.push_back(Line("lightColors", Join(t.lightColors, 3, HexOf)));
        // Written apart from the levels so that a list that is present but empty is not lost.
        if (t.hasWaterLevels) {
            lines.push_back("waterLevels present" + PresentWord(t.hasWaterLevels));
            for (const auto& level : t.waterLevels)
                lines.push_back(Line("waterLevel", std::to_string(level.first) + " " +
                                                       Float(level.second)));
        }
        lines.push_back(Line("rainLevel", Float(t.rainLevel)));
        if (v >= 0.66f) lines.push_back(Line("weather", Join(t.weather, 4, Float)));
        lines.push_back(Line("cloudDirection", Join(t.cloudDirection, 3, Float)));
        if (v >= 0.7f) lines.push_back(Line("precipitation", std::to_string(t.precipitation)));
        lines.push_back(Line("terrainWords", Join(t.words, 2, HexOf)));
        lines.push_back(Line("vertices", std::to_string(t.verticesX) + " " +
                                             std::to_string(t.verticesY)));
        lines.push_back(Line("waterPattern", std::to_string(t.waterPatternIndex)));
        // Records how the vertex data was packed, since the same vertices can be stored either way
        // and the bytes would differ.
        lines.push_back(Line("vertexBlock", t.implode ? "imploded" : "stored"));
        for (const VertexField& field : VertexFields()) {
            // Spare bits are written only when a vertex stores some.
            if (std::string(field.file) == "terrain-spare.txt" &&
                std::none_of(t.vertices.begin(), t.vertices.end(),
                             [](const TerrainVertexSource& v) { return v.spareBits != 0; }))
                continue;
            std::string text;
            for (size_t i = 0; i < t.vertices.size(); ++i) {
                text += field.write(t.vertices[i]);
                // One row of the grid to a line. This is for the eye only, as the reader counts
                // words and ignores the line breaks. The remainder is taken only when there are
                // vertices, so an empty terrain does not divide by 0.
                text += (i + 1) % t.verticesX == 0 || i + 1 == t.vertices.size() ? '\n' : ' ';
            }
            files[field.file] = text;
        }
    }
    lines.push_back(Line("storedColors", Join(s.storedColors, 2, HexOf)));
    lines.push_back(Line("storedValues", Join(s.storedValues, 3, DecOf)));
    if (v >= 0.68f) lines.push_back(Line("fogColor", Hex(s.fogColor)));
    if (v >= 0.70f) lines.push_back(Line("fogShadeBase", Float(s.fogShadeBase)));
    for (const std::u16string& name : s.names) lines.push_back(Line("objectName", Escape(name)));
    if (s.namesKept) {
        files["object-names.hex"] = BytesText(s.namesBlock);
        lines.push_back("objectNameBlock object-names.hex");
    }
    for (const ArrayEntry& array : Arrays()) array.write(s, lines);

    if (s.hasPathing) lines.push_back("pathing present" + PresentWord(s.hasPathing));
    for (size_t k = 0; k < s.pathing.size(); ++k) {
        // A copy, because DeriveSectors takes an entry it could change and s is const.
        PathingEntrySource e = s.pathing[k];
        const std::string prefix = "pathing-" + std::to_string(k);
        lines.push_back(Line("category", Escape(e.name)));
        StoredTextLine("category", e.nameStored, lines);
        lines.push_back(Line("word", Hex(e.word)));
        lines.push_back(Line("values", Float(e.a) + " " + Float(e.b)));
        if (e.hasBits) {
            files[prefix + "-bits.txt"] = BitsText(e.bits, 64);
            lines.push_back(Line("bits", prefix + "-bits.txt" + PresentWord(e.hasBits)));
            // Has to follow the line of its bit array directly: the reader gives a storedBits line
            // to the bit array named last.
            StoredBitsLine(e.bitsStored, lines);
        }
        if (e.hasGrid) {
            files[prefix + "-grid.txt"] = BitsText(e.gridCells, e.gridWidth);
            lines.push_back(Line("grid", prefix + "-grid.txt " + std::to_string(e.gridWidth) +
                                             " " + std::to_string(e.gridHeight) +
                                             PresentWord(e.hasGrid)));
            StoredBitsLine(e.gridStored, lines);
        }
        if (e.hasSectorMap) {
            std::vector<uint8_t> derived;
            // The sectors are worked out from the grid and compared with the stored bytes. Only an
            // exact match is shortened to "derive", which lets someone edit the grid and have the
            // sectors follow; otherwise the bytes are written out so that the level still rebuilds
            // identically.
            if (DeriveSectors(e, nullptr, derived) && derived == e.sectorMapBlock) {
                lines.push_back("sectors derive" + PresentWord(e.hasSectorMap));
            } else {
                files[prefix + "-sectors.hex"] = BytesText(e.sectorMapBlock);
                lines.push_back(
                    Line("sectors", prefix + "-sectors.hex" + PresentWord(e.hasSectorMap)));
            }
        }
    }
    if (s.hasSectorValues) lines.push_back("sectorValues present" + PresentWord(s.hasSectorValues));
    for (float f : s.sectorValues) lines.push_back(Line("sectorValue", Float(f)));
    if (s.hasCameraPaths) lines.push_back("cameraPaths present" + PresentWord(s.hasCameraPaths));
    for (const CameraPathSource& p : s.cameraPaths) {
        lines.push_back(RecordLine("cameraPath", p));
        if (!SplineLines(p.splines, lines)) {
            // The path's number is its distance from the start of the vector, so the loop variable
            // must remain a reference into it.
            error = "camera path " + std::to_string(&p - s.cameraPaths.data()) +
                    ": its splines are not three whole splines";
            return false;
        }
        for (const CameraPathEventSource& e : p.events)
            lines.push_back(RecordLine("cameraEvent", e));
    }
    // The pairs and the old grids are written only under this presence word, which the oldPairs
    // line carries after the pair count.
    if (s.oldPairsPresent) {
        lines.push_back(
            Line("oldPairs", std::to_string(s.oldPairCount) + PresentWord(s.oldPairsPresent)));
        for (const auto& pair : s.oldPairs)
            lines.push_back(Line("oldPair", Float(pair.first) + " " + Float(pair.second)));
        for (size_t k = 0; k < s.oldGrids.size(); ++k) {
            const LevelSource::OldGrid& g = s.oldGrids[k];
            const std::string file = "old-grid-" + std::to_string(k) + ".txt";
            files[file] = BitsText(g.cells, g.width);
            lines.push_back(Line("oldGrid", file + " " + std::to_string(g.width) + " " +
                                                std::to_string(g.height)));
            StoredBitsLine(g.stored, lines);
        }
    }
    // The stored counts are kept apart from the entries that follow and are not worked out from
    // them. A count of 0 is left out.
    if (s.oldGridCount) lines.push_back(Line("oldGridCount", std::to_string(s.oldGridCount)));
    if (s.oldSectorMapsPresent)
        lines.push_back("oldSectorMaps present" + PresentWord(s.oldSectorMapsPresent));
    if (s.oldSectorMapCount)
        lines.push_back(Line("oldSectorMapCount", std::to_string(s.oldSectorMapCount)));
    for (size_t k = 0; k < s.oldSectorMaps.size(); ++k) {
        const std::string file = "old-sectors-" + std::to_string(k) + ".hex";
        files[file] = BytesText(s.oldSectorMaps[k]);
        lines.push_back(Line("oldSectorMap", file));
    }
    if (s.oldBitArraysPresent)
        lines.push_back("oldBitArrays present" + PresentWord(s.oldBitArraysPresent));
    if (s.oldBitArrayCount)
        lines.push_back(Line("oldBitArrayCount", std::to_string(s.oldBitArrayCount)));
    for (size_t k = 0; k < s.oldBitArrays.size(); ++k) {
        const std::string file = "old-bits-" + std::to_string(k) + ".txt";
        files[file] = BitsText(s.oldBitArrays[k], 64);
        lines.push_back(Line("oldBitArray", file));
        // The stored-bits list may be shorter than the list of arrays, as the reader extends it
        // only when a storedBits line asks for it.
        if (k < s.oldBitArraysStored.size()) StoredBitsLine(s.oldBitArraysStored[k], lines);
    }

    std::string text = "# Level source: kdata level build FOLDER FILE makes the level file.\n";
    for (const std::string& line : lines) text += line + "\n";
    files["level.txt"] = text;
    // Files go out in name order and the first failure stops the loop, so files written before it
    // stay in the folder.
    for (const auto& file : files)
        if (!WriteText(dir / file.first, file.second)) {
            error = "cannot write " + (dir / file.first).string();
            return false;
        }
    return true;
}

namespace level_text {

// What the game's grid reader refuses: a side past the largest map, or fewer cells than the
// sides give.
std::string GridProblem(uint32_t width, uint32_t height, size_t cells) {
    // The sides are checked first, and the product is taken in 64 bits so that it cannot wrap.
    // Surplus cells are accepted: a 64 by 64 grid needs at least 4096.
    if (width > kPassabilityGridMaxSize || height > kPassabilityGridMaxSize)
        return "a grid side is above " + std::to_string(kPassabilityGridMaxSize) + " cells";
    if (cells < uint64_t(width) * height)
        return "the grid file holds " + std::to_string(cells) + " cells for " +
               std::to_string(width) + " x " + std::to_string(height);
    return std::string();
}

} // namespace level_text

// Works in stages whose order matters. The lines come first, then the splines are packed, the
// vertex files read, the grids derived from the finished terrain and the sectors derived from the
// finished grids. On failure error names the cause and s is left partly filled, so it must not be
// used.
bool ReadLevelText(const std::string& folder, LevelSource& s, std::string& error) {
    using namespace level_text;
    namespace fs = std::filesystem;
    const fs::path dir(folder);
    std::string text;
    // Starting from a fresh source is what gives keys missing from the text their default values.
    s = LevelSource();
    if (!ReadText(dir / "level.txt", text)) {
        error = "cannot read " + (dir / "level.txt").string();
        return false;
    }
    // A file named by the source: a plain name in the source folder.
    auto fileText = [&](const std::string& name, std::string& out) {
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return false;
        return ReadText(dir / name, out);
    };
    // Work put off until the lines have been read. The numbers stored in these lists and maps are
    // positions in s.pathing and s.cameraPaths, so they stay right while those vectors grow.
    std::vector<DeriveGrid> deriveGrids;
    std::vector<size_t> deriveSectors;
    std::map<size_t, std::vector<bool>> sectorCells; // entries whose sectors leave out objects
    std::map<size_t, std::vector<SplineText>> pathSplines; // by camera path
    bool haveVertices = false;
    // A function that looks the target up by index when called, not a pointer: the vectors may
    // move their elements between the line naming the array and the storedBits line.
    std::function<StoredBits*()> lastBits; // the bit array the last line named
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Lets a file saved with carriage returns be read; otherwise the last word on a line would
        // end in one.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        // Kept unsplit beside words because names and texts may contain runs of spaces that
        // splitting would lose.
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        const std::vector<std::string> words = Split(rest);
        std::string problem;
        auto floats = [&](float* out, size_t n) {
            if (words.size() != n) return false;
            for (size_t i = 0; i < n; ++i)
                if (!ParseFloat(words[i], out[i])) return false;
            return true;
        };
        auto u32s = [&](uint32_t* out, size_t n) {
            if (words.size() != n) return false;
            for (size_t i = 0; i < n; ++i)
                if (!ParseU32(words[i], out[i])) return false;
            return true;
        };
        auto text16 = [&](std::u16string& out) { return Unescape(rest, out); };
        // A presence word: the word at index at when the line gives one (not 0), else 1.
        auto presence = [&](size_t at, uint32_t& out) {
            // A missing word means 1, the counterpart of PresentWord. For "pathing present 5" at
            // is 1 and the result is 5. A 0 is refused because absence is expressed by leaving the
            // line out, and so is a further word after it.
            out = 1;
            return words.size() <= at ||
                   (words.size() == at + 1 && ParseU32(words[at], out) && out);
        };
        auto present = [&](uint32_t& out) {
            return !words.empty() && words[0] == "present" && presence(1, out);
        };
        // Looked up afresh for each use, since the next category line can move the entries.
        auto entry = [&]() -> PathingEntrySource* {
            return s.pathing.empty() ? nullptr : &s.pathing.back();
        };
        TerrainSource& t = s.terrain;
        bool ok = true;
        if (key == "version") {
            ok = floats(&s.version, 1);
        } else if (key == "name") {
            ok = text16(s.name);
        } else if (key == "text") {
            ok = text16(s.text);
        } else if (key == "headerWords") {
            ok = u32s(s.headerWords, 6);
        } else if (key == "flagWord") {
            uint32_t w;
            ok = u32s(&w, 1) && w <= 0xFFFF;
            s.flagWord = uint16_t(w);
        } else if (key == "thumbnail") {
            std::string grid;
            ok = words.size() == 1 && fileText(words[0], grid);
            std::vector<uint32_t> pixels;
            for (const std::string& word : Split(grid)) {
                uint32_t p;
                ok = ok && ParseU32("0x" + word, p);
                pixels.push_back(p);
            }
            // A picture has at most 128 by 128 pixels; a shorter one is accepted.
            ok = ok && pixels.size() <= 128 * 128;
            // Both arrays are filled because the writer picks one by version. From 0.67 on, a
            // pixel that does not fit 16 bits is refused, so the version line has to come before
            // this one.
            s.thumbnail32 = pixels;
            s.thumbnail.clear();
            for (uint32_t p : pixels) {
                ok = ok && (s.version < 0.67f || p <= 0xFFFF);
                s.thumbnail.push_back(uint16_t(p));
            }
        } else if (key == "oldLight") {
            ok = words.size() == 2 && ParseFloat(words[0], s.oldLightValue) &&
                 ParseU32(words[1], s.oldLightColor);
        } else if (key == "terrain") {
            // "yes" sets 1 and "no" sets 0. Another word must be a number other than 0 and is
            // stored as it stands.
            s.hasTerrain = rest == "yes";
            ok = rest == "yes" || rest == "no" || (ParseU32(rest, s.hasTerrain) && s.hasTerrain);
        } else if (key == "tileName") {
            t.tileNames.emplace_back();
            ok = text16(t.tileNames.back());
        } else if (key == "tileNameBlock" || key == "objectNameBlock") {
            std::string bytes;
            const bool tiles = key == "tileNameBlock";
            (tiles ? t.tileNamesKept : s.namesKept) = true;
            ok = words.size() == 1 && fileText(words[0], bytes) &&
                 ParseBytes(bytes, tiles ? t.tileNamesBlock : s.namesBlock);
        } else if (key == "storedText") {
            // The name, text and texture set each have one target. "category" means the category
            // opened last, so it fails before the first one.
            StoredText* pStored = nullptr;
            if (!words.empty() && words[0] == "name") pStored = &s.nameStored;
            else if (!words.empty() && words[0] == "text") pStored = &s.textStored;
            else if (!words.empty() && words[0] == "textureSet") pStored = &t.textureSetNameStored;
            else if (!words.empty() && words[0] == "category" && entry()) pStored = &entry()->nameStored;
            ok = pStored && ParseStoredText(words, *pStored);
            if (!ok) problem = "storedText name|text|textureSet|category FORM [BYTES]";
        } else if (key == "storedBits") {
            StoredBits* pStored = lastBits ? lastBits() : nullptr;
            ok = pStored && ParseStoredBits(words, *pStored);
            if (!ok) problem = "storedBits SET|- PAST_END after a bit array";
        } else if (key == "textureSetWord") {
            ok = u32s(&t.hasTextureSet, 1) && t.hasTextureSet;
        } else if (key == "textureSet") {
            // Does not overwrite a word from a textureSetWord line, so the two lines may come in
            // either order.
            if (!t.hasTextureSet) t.hasTextureSet = 1;
            ok = text16(t.textureSetName);
        } else if (key == "detailVariant") {
            ok = u32s(&t.detailVariant, 1);
        } else if (key == "lightDirections") {
            ok = floats(t.lightDirections, words.size() == 3 ? 3 : 9);
        } else if (key == "lightColors") {
            ok = u32s(t.lightColors, 3);
        } else if (key == "waterLevels") {
            ok = present(t.hasWaterLevels);
        } else if (key == "waterLevel") {
            std::pair<uint32_t, float> level;
            ok = words.size() == 2 && ParseU32(words[0], level.first) &&
                 ParseFloat(words[1], level.second);
            if (!t.hasWaterLevels) t.hasWaterLevels = 1;
            t.waterLevels.push_back(level);
        } else if (key == "rainLevel") {
            ok = floats(&t.rainLevel, 1);
        } else if (key == "weather") {
            ok = floats(t.weather, 4);
        } else if (key == "cloudDirection") {
            ok = floats(t.cloudDirection, 3);
        } else if (key == "precipitation") {
            ok = u32s(&t.precipitation, 1);
        } else if (key == "terrainWords") {
            ok = u32s(t.words, 2);
        } else if (key == "vertices") {
            // Far more than a level holds (257 x 257), far less than would exhaust memory.
            ok = u32s(&t.verticesX, 2) && t.verticesX >= 1 && t.verticesY >= 1 &&
                 uint64_t(t.verticesX) * t.verticesY <= (1u << 20);
            // Both counts were read through the address of verticesX, which relies on verticesY
            // being declared right after it. The flag is tested after the loop, where a terrain
            // without counts is refused.
            haveVertices = ok;
        } else if (key == "waterPattern") {
            uint32_t u;
            ok = u32s(&u, 1);
            t.waterPatternIndex = int32_t(u);
        } else if (key == "vertexBlock") {
            ok = rest == "imploded" || rest == "stored";
            t.implode = rest == "imploded";
        } else if (key == "storedColors") {
            ok = u32s(s.storedColors, 2);
        } else if (key == "storedValues") {
            ok = u32s(s.storedValues, 3);
        } else if (key == "fogColor") {
            ok = u32s(&s.fogColor, 1);
        } else if (key == "fogShadeBase") {
            ok = floats(&s.fogShadeBase, 1);
        } else if (key == "objectName") {
            s.names.emplace_back();
            ok = text16(s.names.back());
        } else if (key == "array") {
            // Stays false unless the name is in the table and the optional word is good, so an
            // unknown array name stops the read.
            ok = false;
            uint32_t word = 1;
            for (const ArrayEntry& array : Arrays())
                if (!words.empty() && words[0] == array.arrayName && presence(1, word))
                    array.declare(s, word), ok = true;
        } else if (key == "pathing") {
            ok = present(s.hasPathing);
        } else if (key == "category") {
            if (!s.hasPathing) s.hasPathing = 1;
            // Opens a new category. The word, values, bits, grid and sectors lines that follow
            // fill this one until the next category line.
            s.pathing.emplace_back();
            ok = text16(s.pathing.back().name);
        } else if (key == "word" || key == "values" || key == "bits" || key == "grid" ||
                   key == "sectors") {
            PathingEntrySource* e = entry();
            ok = e != nullptr;
            if (!ok) problem = "no category before it";
            else if (key == "word") ok = u32s(&e->word, 1);
            else if (key == "values") {
                float ab[2];
                ok = floats(ab, 2);
                e->a = ab[0], e->b = ab[1];
            } else if (key == "bits") {
                std::string bits;
                ok = !words.empty() && presence(1, e->hasBits) && fileText(words[0], bits) &&
                     ParseBits(bits, e->bits);
                const size_t k = s.pathing.size() - 1;
                lastBits = [&s, k] { return &s.pathing[k].bitsStored; };
            } else if (key == "grid" && !words.empty() && words[0] == "derive") {
                // Only a request is noted here; the sides and cells come from the terrain once its
                // vertices have been read. Three words, as in "grid derive 0.7 land", make a plain
                // grid, and six add footprints, as in "grid derive 0.7 land statics 12,15 1.5".
                e->hasGrid = true;
                DeriveGrid& d = deriveGrids.emplace_back();
                d.entry = s.pathing.size() - 1;
                d.water = words.size() >= 3 && words[2] == "water";
                ok = (words.size() == 3 || words.size() == 6) &&
                     ParseFloat(words[1], d.minNormalZ) &&
                     (words[2] == "land" || words[2] == "water");
                if (!ok) {
                    problem = "grid derive MIN_NORMAL_Z land|water [statics TYPE,TYPE.. HALF]";
                } else if (words.size() == 6) {
                    problem = ParseStaticFootprints(words[3], words[4], words[5], d);
                    ok = problem.empty();
                }
            } else if (key == "grid") {
                std::string bits;
                ok = words.size() >= 3 && presence(3, e->hasGrid) && fileText(words[0], bits) &&
                     ParseBits(bits, e->gridCells) && ParseU32(words[1], e->gridWidth) &&
                     ParseU32(words[2], e->gridHeight);
                const size_t k = s.pathing.size() - 1;
                lastBits = [&s, k] { return &s.pathing[k].gridStored; };
                // A grid too small for its sides is refused at its own line, so the message can
                // give the place in level.txt.
                if (ok) problem = GridProblem(e->gridWidth, e->gridHeight, e->gridCells.size());
                ok = ok && problem.empty();
            } else if (!words.empty() && words[0] == "derive") {
                ok = presence(1, e->hasSectorMap);
                // The sectors line may stand before or after the grid line, because the sectors
                // are worked out after the grids are finished.
                deriveSectors.push_back(s.pathing.size() - 1);
            } else {
                std::string bytes;
                ok = !words.empty() && presence(1, e->hasSectorMap) && fileText(words[0], bytes) &&
                     ParseBytes(bytes, e->sectorMapBlock);
            }
        } else if (key == "sectorValues") {
            ok = present(s.hasSectorValues);
        } else if (key == "sectorValue") {
            if (!s.hasSectorValues) s.hasSectorValues = 1;
            ok = floats(&s.sectorValues.emplace_back(), 1);
        } else if (key == "cameraPaths") {
            ok = present(s.hasCameraPaths);
        } else if (key == "cameraSpline") {
            std::vector<SplineText>* pSplines =
                s.cameraPaths.empty() ? nullptr : &pathSplines[s.cameraPaths.size() - 1];
            // The splines come directly after their path and before its events, as the writer puts
            // them. The number already read tells which one must come next.
            if (!pSplines || pSplines->size() >= 3 || s.cameraPaths.back().events.size()) {
                problem = "a camera spline belongs after its camera path, three to a path";
            } else if (words.empty() || words[0] != kSplineKinds[pSplines->size()]) {
                problem = std::string("the next camera spline is the ") +
                          kSplineKinds[pSplines->size()] + " spline";
            } else {
                SplineText& spline = pSplines->emplace_back();
                // The size is 2 once the second spline has been added, and the second is the
                // rotation. The flag must be set before ParseRecord, which would otherwise accept
                // length, arcMode and tables for it.
                spline.header.rotation = pSplines->size() == 2;
                // Splitting the rest and not the whole line leaves the spline's name in slot 0,
                // the one ParseRecord skips.
                std::vector<std::string> fields = Split(rest);
                problem = ParseRecord(fields, spline.header);
            }
            ok = problem.empty();
        } else if (key == "cameraTable" || key == "cameraKey") {
            // Uses find so that looking for a spline does not create an entry for the path.
            auto found = s.cameraPaths.empty() ? pathSplines.end()
                                               : pathSplines.find(s.cameraPaths.size() - 1);
            SplineText* pSpline = found == pathSplines.end() || found->second.empty() ||
                                          s.cameraPaths.back().events.size()
                                      ? nullptr
                                      : &found->second.back();
            if (!pSpline) {
                problem = "no camera spline before it";
            } else if (key == "cameraTable") {
                // A table must come before the first key of its spline, and the header must have
                // announced tables. Whether their number fits the keys can be told only once the
                // keys are known, so that is checked after the loop.
                if (pSpline->header.rotation || !pSpline->header.tables || pSpline->keys.size())
                    problem = "arc-length tables belong to a position or target spline with "
                              "tables=1, before its keys";
                else if (words.size() != kSplineTableSamples)
                    problem = "an arc-length table holds 100 values";
                else if (!floats(pSpline->tables.emplace_back(kSplineTableSamples).data(),
                                 kSplineTableSamples))
                    problem = "bad arc-length table value";
            } else {
                SplineKeyText& k = pSpline->keys.emplace_back();
                k.rotation = pSpline->header.rotation;
                std::vector<std::string> fields = Split(line);
                problem = ParseRecord(fields, k);
            }
            ok = problem.empty();
        } else if (key == "cameraPath" || key == "cameraEvent") {
            std::vector<std::string> fields = {key};
            for (const std::string& word : words) fields.push_back(word);
            if (key == "cameraPath") {
                // A new path may begin only when the one before has its three splines. The last
                // path has no successor to trigger this, so the loop over the paths further down
                // checks it.
                if (!s.cameraPaths.empty() && pathSplines[s.cameraPaths.size() - 1].size() != 3) {
                    problem = "the camera path before this one lacks splines";
                } else {
                    if (!s.hasCameraPaths) s.hasCameraPaths = 1;
                    CameraPathSource& p = s.cameraPaths.emplace_back();
                    problem = ParseRecord(fields, p);
                }
            } else if (s.cameraPaths.empty()) {
                problem = "no camera path before it";
            } else {
                problem = ParseRecord(fields, s.cameraPaths.back().events.emplace_back());
            }
            ok = problem.empty();
        } else if (key == "oldPairs") {
            ok = !words.empty() && ParseU32(words[0], s.oldPairCount) &&
                 presence(1, s.oldPairsPresent);
        } else if (key == "oldGridCount") {
            ok = u32s(&s.oldGridCount, 1);
        } else if (key == "oldSectorMapCount") {
            ok = u32s(&s.oldSectorMapCount, 1);
        } else if (key == "oldBitArrayCount") {
            ok = u32s(&s.oldBitArrayCount, 1);
        } else if (key == "oldPair") {
            float ab[2];
            ok = floats(ab, 2);
            s.oldPairs.emplace_back(ab[0], ab[1]);
        } else if (key == "oldGrid") {
            std::string bits;
            LevelSource::OldGrid& g = s.oldGrids.emplace_back();
            ok = words.size() == 3 && fileText(words[0], bits) && ParseBits(bits, g.cells) &&
                 ParseU32(words[1], g.width) && ParseU32(words[2], g.height);
            const size_t k = s.oldGrids.size() - 1;
            lastBits = [&s, k] { return &s.oldGrids[k].stored; };
            if (ok) problem = GridProblem(g.width, g.height, g.cells.size());
            ok = ok && problem.empty();
        } else if (key == "oldSectorMaps") {
            ok = present(s.oldSectorMapsPresent);
        } else if (key == "oldSectorMap") {
            std::string bytes;
            // An entry implies that its list is present, as with the record arrays, but a word
            // declared earlier is kept.
            if (!s.oldSectorMapsPresent) s.oldSectorMapsPresent = 1;
            ok = words.size() == 1 && fileText(words[0], bytes) &&
                 ParseBytes(bytes, s.oldSectorMaps.emplace_back());
        } else if (key == "oldBitArrays") {
            ok = present(s.oldBitArraysPresent);
        } else if (key == "oldBitArray") {
            std::string bits;
            if (!s.oldBitArraysPresent) s.oldBitArraysPresent = 1;
            ok = words.size() == 1 && fileText(words[0], bits) &&
                 ParseBits(bits, s.oldBitArrays.emplace_back());
            const size_t k = s.oldBitArrays.size() - 1;
            lastBits = [&s, k] {
                // The list is extended here and not when the array is read, so arrays without a
                // storedBits line need no entry, and those skipped over get default ones.
                if (s.oldBitArraysStored.size() <= k) s.oldBitArraysStored.resize(k + 1);
                return &s.oldBitArraysStored[k];
            };
        } else {
            ok = false;
            // Keys not handled above are tried as record kinds. The whole line is passed on
            // because ParseRecord expects the kind in front.
            for (const ArrayEntry& array : Arrays())
                if (key == array.kind) {
                    problem = array.add(s, Split(line));
                    ok = problem.empty();
                }
            if (!ok && problem.empty()) problem = "unknown key";
        }
        // The first bad line ends the read. The message gives the file and line number, and then
        // either the specific problem or the line itself.
        if (!ok) {
            error = (dir / "level.txt").string() + ":" + std::to_string(number) + ": " +
                    (problem.empty() ? "cannot read \"" + line + "\"" : problem);
            return false;
        }
    }

    // Each camera path's splines, in their stored form.
    for (size_t i = 0; i < s.cameraPaths.size(); ++i) {
        // A path without spline lines gets an empty list here, so it fails the count below like a
        // path with too few.
        const std::vector<SplineText>& splines = pathSplines[i];
        const std::string path = "level.txt: camera path " + std::to_string(i);
        if (splines.size() != 3) {
            error = path + " needs its position, rotation and target splines";
            return false;
        }
        std::vector<uint8_t>& bytes = s.cameraPaths[i].splines;
        bytes.clear();
        for (const SplineText& spline : splines) {
            const size_t keys = spline.keys.size();
            // The same rule ParseSpline applies, checked before packing so that the bytes made
            // here can be read again. Three keys need two tables.
            if (spline.header.tables && spline.tables.size() != (keys ? keys - 1 : 0)) {
                error = path + ": a spline with tables has one table for each pair of keys";
                return false;
            }
            WriteSpline(spline, bytes);
        }
    }

    // The vertex grids: heights are needed, the other fields keep their defaults when absent.
    if (s.hasTerrain) {
        TerrainSource& t = s.terrain;
        if (!haveVertices) {
            error = "level.txt: a terrain needs \"vertices COLUMNS ROWS\"";
            return false;
        }
        // Sized from the counts in level.txt before the files are read, so a field whose file is
        // missing keeps its default in every vertex.
        t.vertices.assign(size_t(t.verticesX) * t.verticesY, TerrainVertexSource());
        for (const VertexField& field : VertexFields()) {
            std::string grid;
            if (!ReadText(dir / field.file, grid)) {
                if (std::string(field.file) == "terrain-heights.txt") {
                    error = "cannot read " + (dir / field.file).string();
                    return false;
                }
                continue;
            }
            const std::vector<std::string> values = Split(grid);
            // The total must match exactly. The row breaks are not checked, so a file with its
            // rows wrapped differently still reads.
            if (values.size() != t.vertices.size()) {
                error = (dir / field.file).string() + ": " + std::to_string(values.size()) +
                        " values for " + std::to_string(t.vertices.size()) + " vertices";
                return false;
            }
            for (size_t i = 0; i < values.size(); ++i)
                if (!field.read(values[i], t.vertices[i])) {
                    error = (dir / field.file).string() + ": bad value \"" + values[i] +
                            "\" at vertex " + std::to_string(i);
                    return false;
                }
        }
    }
    if (!deriveGrids.empty()) {
        Terrain terrain;
        if (!s.hasTerrain) {
            error = "a derived grid needs a terrain";
            return false;
        }
        // Built once for all derived grids, and only when there is one, because it means building
        // and loading the whole terrain section.
        if (!BuildTerrain(s, terrain, error)) return false;
        for (const DeriveGrid& d : deriveGrids) {
            PathingEntrySource& e = s.pathing[d.entry];
            // A derived grid takes its sides from the terrain's cells, so they agree with the
            // passability cells produced from it.
            e.gridWidth = terrain.GetCellsX();
            e.gridHeight = terrain.GetCellsY();
            e.gridCells = DerivePassability(terrain, d.minNormalZ, d.water);
            // With derived sectors the grid keeps the ground's answer and the cells under the
            // objects are left out of the sectors only, so the game can open them again when
            // such an object is felled.
            // A category without sectors has only its grid to carry them.
            if (!d.staticTypes.empty()) {
                const bool sectors = std::find(deriveSectors.begin(), deriveSectors.end(),
                                               d.entry) != deriveSectors.end();
                // Picks where the footprints are blocked. With derived sectors it is a separate
                // copy filled from the plain grid on the next line; otherwise it is the category's
                // own grid, which is changed in place.
                std::vector<bool>& cells = sectors ? sectorCells[d.entry] : e.gridCells;
                if (sectors) cells = e.gridCells;
                BlockFootprints(e.gridWidth, e.gridHeight, cells, StaticFootprintCentres(s, d),
                                d.staticHalf);
            }
        }
    }
    for (size_t k : deriveSectors) {
        PathingEntrySource& e = s.pathing[k];
        // An entry exists only for a category whose footprints were kept out of its grid. The
        // others pass null and derive the sectors from the grid as it is.
        const auto blocked = sectorCells.find(k);
        if (!DeriveSectors(e, blocked != sectorCells.end() ? &blocked->second : nullptr,
                           e.sectorMapBlock)) {
            error = "category " + std::to_string(k) + ": no sector map derives from its grid";
            return false;
        }
    }
    return true;
}
