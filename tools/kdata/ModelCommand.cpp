// kdata model: the model system's files (definitions, meshes, joint animations, skins) as
// editable text and back. The text has one field a line, "key value", indented by record, in
// the order the file stores them; build reads the same lines in the same order. Strings are
// quoted ("-" for a string stored without text; "narrow" before the quotes for one stored in the
// narrow form, "bytes" and its stored bytes in hex for any other that the wide form would not
// give back), floats print with nine digits (non-finite ones
// as "bits:0x..."), bit sets as "none" or "<set bits> <bits> <words in hex>", byte blocks in hex.
// An animation event's bytes are one tool-script command and print as "command Name arg ..." in
// the text form of `kdata toolscript` (the event data and each event's length and offset follow
// from the commands); a definition whose event data holds anything else keeps them as numbers and
// the data in hex. The dump reads the file with the engine's own readers and prints the first
// refusal (check and byte offset) when they do not load it.
#include "formats/ModelWriter.h"
#include "kdata/KdataCommands.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Unicode.h"
#include "models/JointAnimData.h"
#include "models/MeshData.h"
#include "models/ModelDefinition.h"
#include "models/ModelFileReader.h"
#include "models/SkinData.h"
#include "script/ToolScriptText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Converts the four kinds of model file to indented text and back with one template walk a kind.
// RunDump loads a file with the engine's reader and runs the walk with a Printer; RunBuild runs
// the same walk with a Parser, which fills an empty object that ModelWriter turns into bytes. Both
// classes offer the same field calls, and kReading switches on the allocations and checks that
// only parsing needs. The stored bytes of strings travel beside the objects and are matched to
// them by order alone, so a walk must visit strings in file order.
const char* const kModelUsage =
    "  kdata model dump KIND FILE      a model file (KIND: definition, mesh, joints or skin)\n"
    "                                  as text, or the first failed check and its offset\n"
    "  kdata model build SRC FILE      a model file from text in the dump's form\n";

namespace kdata_model {
namespace {

int Fail(const std::string& message) { return KdataFail("model", message); }

// Gives an empty result both for no text and for empty text; Quote tells the two apart before it
// calls this.
std::string ToUtf8(const K_String& text) {
    const uint32_t units = text.GetLength();
    std::string utf8;
    if (units) {
        // Room for the terminator the conversion writes.
        const size_t length = K_Utf16ToUtf8Length(text.GetWide(), units);
        utf8.assign(length + 1, '\0');
        K_Utf16ToUtf8(text.GetWide(), units, utf8.data(), utf8.size());
        // Cuts the terminator off again, so that the result holds only the text.
        utf8.resize(length);
    }
    return utf8;
}

// A string without text becomes a bare -, an empty one becomes two quotes, and a text that is
// itself a dash is quoted, so the three stay distinct. Line breaks are escaped because the Parser
// splits its input into lines before it looks at values.
std::string Quote(const K_String& text) {
    if (!text.GetWide()) return "-";
    std::string out = "\"";
    for (char c : ToUtf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Reverses Quote. The first and last characters must be quotes; an unescaped quote between them is
// taken as a plain character.
bool Unquote(const std::string& text, K_String& out) {
    if (text == "-") {
        out = K_String();
        return true;
    }
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    std::string utf8;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // An escape needs a character after it that is not the closing quote. In "ab\" the
            // backslash is at index 3 of 5, and 3 + 2 reaches the size, so the text is refused.
            if (i + 2 >= text.size()) return false;
            c = text[++i];
            // A character other than n, r and t stands for itself, which covers the escaped quote
            // and backslash.
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        utf8 += c;
    }
    // An empty quoted text is a string stored with only its terminator.
    if (utf8.empty()) {
        static const char16_t kEmpty[] = {0};
        out.SetWide(kEmpty);
    } else {
        out.SetNarrow(utf8.c_str());
    }
    return true;
}

std::string HexDigits(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) text += kDigits[b >> 4], text += kDigits[b & 15];
    return text;
}

bool ParseHexDigits(const std::string& digits, std::vector<uint8_t>& out) {
    // Two digits make a byte, so an odd number of them is refused; an empty text gives an empty
    // block.
    if (digits.size() % 2) return false;
    out.resize(digits.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const std::string pair = digits.substr(i * 2, 2);
        // Tested before the conversion because stoul takes more than digits: it would read "+5" as
        // 5 and stop quietly at the g of "5g".
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        out[i] = uint8_t(std::stoul(pair, nullptr, 16));
    }
    return true;
}

// The narrow stored form of a string (form 1, size, Windows-1252 bytes, terminator); false when
// it has no text or a unit the code page lacks.
bool NarrowForm(const K_String& text, std::vector<uint8_t>& out) {
    const char16_t* units = text.GetWide();
    if (!units) return false;
    std::vector<uint8_t> bytes;
    for (const char16_t* u = units; *u; ++u) {
        int found = -1;
        // Searches the code page for the byte that decodes to this unit. It starts at 1 because 0
        // is the terminator and cannot be part of the text.
        for (int b = 1; b < 256 && found < 0; ++b)
            if (K_Windows1252ToUnicode(uint8_t(b)) == *u) found = b;
        if (found < 0) return false;
        bytes.push_back(uint8_t(found));
    }
    bytes.push_back(0);
    // The size counts the terminator: "ab" gives form byte 1, size 3, then the bytes 61 62 00 in
    // hex.
    out.assign({1});
    ModelWriter::AppendU32(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

// Nine significant digits bring any finite float back to the same bits. Infinities and NaNs go out
// as their bits, since a printed nan would lose its payload; positive infinity is bits:0x7F800000.
std::string FloatText(float value) {
    char text[48];
    if (std::isfinite(value)) {
        std::snprintf(text, sizeof text, "%.9g", double(value));
    } else {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        std::snprintf(text, sizeof text, "bits:0x%08X", bits);
    }
    return text;
}

bool ParseFloat(const std::string& text, float& out) {
    if (text.rfind("bits:", 0) == 0) {
        char* end = nullptr;
        // Skips the five characters of "bits:"; base 16 also accepts the 0x that FloatText writes.
        const unsigned long long bits = std::strtoull(text.c_str() + 5, &end, 16);
        if (*end || bits > 0xFFFFFFFFull) return false;
        const uint32_t word = uint32_t(bits);
        std::memcpy(&out, &word, 4);
        return true;
    }
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    // The whole word must be used up. Empty text needs its own test, since strtof stops at once at
    // its end and gives 0.
    return !text.empty() && *end == '\0';
}

// Both limits are inclusive, and the output is set only on success. Base 0 reads decimal and 0x
// forms, and a leading zero means octal, so 010 is 8. On overflow strtoll returns a 64-bit limit,
// which lies outside the ranges passed in this program text, so such numbers are refused too.
bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (*end || value < low || value > high) return false;
    out = value;
    return true;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// Writes fields as lines.
class Printer {
public:
    // Known at compile time, so that if constexpr drops the branches that call Parser-only members
    // such as Refuse and Next, which this class does not have.
    static constexpr bool kReading = false;
    // Returns true so that the walks can chain fields with && in both directions. An empty value
    // leaves the key alone, without a trailing space.
    bool Line(const char* key, const std::string& value) {
        m_Out << std::string(size_t(m_Depth) * 2, ' ') << key;
        if (!value.empty()) m_Out << ' ' << value;
        m_Out << '\n';
        return true;
    }
    // The parameter is a non-const reference only to match the Parser, which writes through it;
    // printing leaves the value as it is.
    bool U32(const char* key, uint32_t& v) { return Line(key, std::to_string(v)); }
    bool I32(const char* key, int32_t& v) { return Line(key, std::to_string(v)); }
    bool F32(const char* key, float& v) { return Line(key, FloatText(v)); }
    // The file's strings as stored, in the order read (none: each printed as its text).
    explicit Printer(const std::vector<std::vector<uint8_t>>* stored = nullptr) : m_pStored(stored) {}
    // Uses up one stored entry a call, so a walk that visited strings in another order than the
    // reader would compare the wrong ones. Once the entries run out, strings print as plain quoted
    // text.
    bool Str(const char* key, K_String& v) {
        if (m_pStored && m_NextStored < m_pStored->size()) {
            const std::vector<uint8_t>& stored = (*m_pStored)[m_NextStored++];
            std::vector<uint8_t> wide, narrow;
            ModelWriter::AppendString(wide, v);
            // Quoted text alone means the wide form, so it is used only when the writer's wide
            // form equals the stored bytes. The next try is the standard narrow form; what matches
            // neither goes out as hex, which keeps the bytes exactly.
            if (stored != wide) {
                if (NarrowForm(v, narrow) && stored == narrow) return Line(key, "narrow " + Quote(v));
                return Line(key, "bytes " + HexDigits(stored));
            }
        }
        return Line(key, Quote(v));
    }
    bool Floats(const char* key, float* v, uint32_t n) {
        std::string text;
        for (uint32_t i = 0; i < n; ++i) {
            if (i) text += ' ';
            text += FloatText(v[i]);
        }
        return Line(key, text);
    }
    // The count goes first, which lets the Parser check the number of words: the values 4 5 6
    // print as "3 4 5 6", and an empty list prints as "0".
    template <typename T> bool List(const char* key, std::vector<T>& v) {
        std::string text = std::to_string(v.size());
        for (T value : v) {
            text += ' ';
            text += std::to_string(value);
        }
        return Line(key, text);
    }
    // The count is in bytes, not digits: FF 00 prints as "2 ff00", and an empty block as "0" with
    // no second word.
    bool Hex(const char* key, std::vector<uint8_t>& v) {
        return Line(key, std::to_string(v.size()) + (v.empty() ? "" : " ") + HexDigits(v));
    }
    // A tool-script command record (id and words) as its text line.
    bool Command(const char* key, std::vector<uint8_t>& record) {
        return Line(key, ToolScriptRecordToText(record));
    }
    bool Bits(const char* key, K_BitArray& v) {
        // No word storage differs from a set of zero bits, which still prints one word, so it has
        // its own spelling.
        if (!v.GetWords()) return Line(key, "none");
        char word[16];
        std::string text = std::to_string(v.GetSetBitCount()) + " " + std::to_string(v.GetBitCount());
        // There is one word more than bits / 32: 31 bits print one word and 32 bits print two.
        // Parser::Bits demands the same number.
        for (uint32_t i = 0; i < v.GetBitCount() / 32 + 1; ++i) {
            std::snprintf(word, sizeof word, " 0x%X", v.GetWords()[i]);
            text += word;
        }
        return Line(key, text);
    }
    // Each Begin needs its End, or the lines that follow stay indented one level too deep.
    bool Begin(const char* key) {
        Line(key, "");
        ++m_Depth;
        return true;
    }
    void End() { --m_Depth; }
    std::string Text() const { return m_Out.str(); }

private:
    std::ostringstream m_Out;
    int m_Depth = 0;
    // Not owned, and may be null. It is held as a pointer because RunDump creates the printer
    // before the reader fills the list.
    const std::vector<std::vector<uint8_t>>* m_pStored;
    size_t m_NextStored = 0;
};

// Reads fields back from lines, each with the key the printer gave it.
class Parser {
public:
    static constexpr bool kReading = true;
    explicit Parser(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Drops the carriage return, so a text with Windows line ends reads the same.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos || line[first] == '#') {
                ++m_Skipped;
                // Blank lines and comments keep an empty slot, so that an index plus one is still
                // the line number in the source text.
                m_Lines.push_back({});
                continue;
            }
            // Only leading spaces go, which makes the indentation free; trailing ones remain part
            // of the value.
            m_Lines.push_back(line.substr(first));
        }
    }
    // The value of the next line with that key; false (with the error set) otherwise.
    bool Value(const char* key, std::string& value) {
        while (m_At < m_Lines.size() && m_Lines[m_At].empty()) ++m_At;
        if (m_At >= m_Lines.size()) return Error(std::string("missing \"") + key + "\"");
        const std::string& line = m_Lines[m_At];
        const size_t space = line.find(' ');
        // There is no search ahead: a missing, extra or swapped field fails here. The position has
        // not moved yet, so the error names the line that was found instead.
        if (line.substr(0, space) != key) return Error(std::string("expected \"") + key + "\"");
        value = space == std::string::npos ? "" : line.substr(space + 1);
        // From here on m_At, an index from 0, equals the number from 1 of the line just read.
        // Error and LineJustRead depend on this.
        ++m_At;
        return true;
    }
    // A failure of Value has already set its error, so only a number that is malformed or out of
    // range is reported here, on the line just read.
    bool Number(const char* key, int64_t low, int64_t high, int64_t& out) {
        std::string value;
        if (!Value(key, value)) return false;
        if (!ParseNumber(value, low, high, out)) return Error("bad number", true);
        return true;
    }
    bool U32(const char* key, uint32_t& v) {
        int64_t n;
        if (!Number(key, 0, 0xFFFFFFFFll, n)) return false;
        v = uint32_t(n);
        return true;
    }
    bool I32(const char* key, int32_t& v) {
        int64_t n;
        if (!Number(key, INT32_MIN, INT32_MAX, n)) return false;
        v = int32_t(n);
        return true;
    }
    bool F32(const char* key, float& v) {
        std::string value;
        // Error returns false, so a bad float records its message and fails the expression in one
        // step.
        return Value(key, value) && (ParseFloat(value, v) || Error("bad float", true));
    }
    // Each string's stored bytes for the writer: empty for the wide form, else as given.
    bool Str(const char* key, K_String& v) {
        std::string value;
        if (!Value(key, value)) return false;
        std::vector<uint8_t> stored;
        // The Printer's plain form starts with a quote or a dash, so these prefixes cannot be
        // mistaken for a string's text.
        if (value.rfind("narrow ", 0) == 0) {
            // The text must also fit the code page, as NarrowForm has to produce the bytes that
            // the writer will store.
            if (!Unquote(value.substr(7), v) || !NarrowForm(v, stored)) return Error("bad narrow string", true);
        } else if (value.rfind("bytes ", 0) == 0) {
            uint64_t used = 0;
            // The engine's own reading gives the text for these bytes, and it must use all of
            // them: a rest would not belong to this string.
            if (!ParseHexDigits(value.substr(6), stored) ||
                !v.ReadFromMemory(stored.data(), stored.size(), used) || used != stored.size())
                return Error("bad stored string", true);
        } else if (!Unquote(value, v)) {
            return Error("bad string", true);
        }
        // Pushed for the wide form too, where it is empty. Entries are paired with strings by
        // order, so leaving one out would shift those after it.
        m_Stored.push_back(std::move(stored));
        return true;
    }
    const std::vector<std::vector<uint8_t>>& Stored() const { return m_Stored; }
    bool Floats(const char* key, float* v, uint32_t n) {
        std::string value;
        if (!Value(key, value)) return false;
        const std::vector<std::string> words = Words(value);
        if (words.size() != n) return Error("wrong number of floats", true);
        for (uint32_t i = 0; i < n; ++i)
            if (!ParseFloat(words[i], v[i])) return Error("bad float", true);
        return true;
    }
    template <typename T> bool List(const char* key, std::vector<T>& v) {
        std::string value;
        if (!Value(key, value)) return false;
        const std::vector<std::string> words = Words(value);
        int64_t count;
        // The count must agree with the words that follow: "3 4 5 6" has four words for a count of
        // three. The vector is sized only after that test, so a large count alone cannot make it
        // allocate.
        if (words.empty() || !ParseNumber(words[0], 0, 1 << 24, count) ||
            words.size() != size_t(count) + 1)
            return Error("bad list", true);
        v.resize(size_t(count));
        for (size_t i = 0; i < v.size(); ++i) {
            int64_t n;
            const int64_t low = std::is_signed_v<T> ? INT32_MIN : 0;
            const int64_t high = std::is_signed_v<T> ? INT32_MAX : 0xFFFFFFFFll;
            if (!ParseNumber(words[i + 1], low, high, n)) return Error("bad list", true);
            v[i] = T(n);
        }
        return true;
    }
    bool Hex(const char* key, std::vector<uint8_t>& v) {
        std::string value;
        if (!Value(key, value)) return false;
        const std::vector<std::string> words = Words(value);
        int64_t count;
        if (words.empty() || !ParseNumber(words[0], 0, 1 << 26, count)) return Error("bad bytes", true);
        // An empty block has only its count, so a missing second word stands for no digits; the
        // size test then demands a count of 0.
        const std::string digits = words.size() > 1 ? words[1] : "";
        if (words.size() > 2 || digits.size() != size_t(count) * 2 || !ParseHexDigits(digits, v))
            return Error("bad bytes", true);
        return true;
    }
    bool Command(const char* key, std::vector<uint8_t>& record) {
        std::string value;
        if (!Value(key, value)) return false;
        const std::string why = ToolScriptRecordFromText(value, record);
        return why.empty() || Error(why, true);
    }
    // Whether the next line has that key (nothing is read).
    bool Next(const char* key) {
        while (m_At < m_Lines.size() && m_Lines[m_At].empty()) ++m_At;
        if (m_At >= m_Lines.size()) return false;
        const std::string& line = m_Lines[m_At];
        return line.substr(0, line.find(' ')) == key;
    }
    bool Fault(const std::string& what) { return Error(what); }
    // Reads "none" or the set-bit count, the bit count and the words. With 40 bits the line needs
    // 40 / 32 + 1 = 2 words after the two counts, four in all.
    bool Bits(const char* key, K_BitArray& v) {
        std::string value;
        if (!Value(key, value)) return false;
        // Comes before the test for "none", which has to leave the set without words whatever it
        // held before.
        v.Free();
        if (value == "none") return true;
        const std::vector<std::string> words = Words(value);
        int64_t set, bits;
        if (words.size() < 2 || !ParseNumber(words[0], 0, 0xFFFFFFFFll, set) ||
            !ParseNumber(words[1], 0, 1 << 24, bits) || set > bits ||
            words.size() != size_t(bits / 32 + 1) + 2)
            return Error("bad bit set", true);
        // Built through the engine's own reader, so the stored set-bit count stays as given.
        std::vector<uint8_t> record;
        ModelWriter::AppendU32(record, uint32_t(set));
        ModelWriter::AppendU32(record, uint32_t(bits));
        for (size_t i = 2; i < words.size(); ++i) {
            int64_t word;
            if (!ParseNumber(words[i], 0, 0xFFFFFFFFll, word)) return Error("bad bit set", true);
            ModelWriter::AppendU32(record, uint32_t(word));
        }
        return FromBytes(record, v) || Error("bad bit set", true);
    }
    // Takes the record's header line and drops any value on it. Indentation is not checked, so End
    // has nothing to do.
    bool Begin(const char* key) {
        std::string value;
        return Value(key, value);
    }
    void End() {}
    // Called once a walk has succeeded: a field line left over means that a count was too small or
    // a line is extra, and the build is refused instead of ignoring it.
    bool AtEnd() {
        while (m_At < m_Lines.size() && m_Lines[m_At].empty()) ++m_At;
        return m_At >= m_Lines.size() || Error("unexpected line");
    }
    const std::string& GetError() const { return m_Error; }
    // A value the game would refuse, on the line just read.
    bool Refuse(const std::string& what) { return Error(what, true); }
    // The line just read (from 1), and a refusal of a value read earlier on such a line.
    size_t LineJustRead() const { return m_At; }
    // Serves checks that must wait for later fields; the caller saves LineJustRead at the value
    // and passes it here.
    bool RefuseLine(size_t line, const std::string& what) {
        if (m_Error.empty()) m_Error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

private:
    bool Error(const std::string& what, bool previous = false) {
        if (m_Error.empty())
            m_Error = "line " + std::to_string(m_At + (previous ? 0 : 1)) + ": " + what;
        return false;
    }
    static bool FromBytes(const std::vector<uint8_t>& record, K_BitArray& v);

    std::vector<std::string> m_Lines;
    size_t m_At = 0;
    int m_Skipped = 0;
    std::string m_Error;
    std::vector<std::vector<uint8_t>> m_Stored;
};

} // namespace
} // namespace kdata_model

namespace kdata_model {
namespace {

K_String ToEnginePath(const std::string& native) { return KdataEnginePath(native); }

// The engine's bit set keeps its stored set-bit count only when it reads the record itself, so
// the record goes through a scratch file.
bool Parser::FromBytes(const std::vector<uint8_t>& record, K_BitArray& v) {
    // The addresses of the set and of the record go into the name, so that calls whose objects are
    // alive together use different files.
    const std::string scratch = (std::filesystem::temp_directory_path() /
                                 ("kdata-bitset-" + std::to_string(uintptr_t(&v)) + "-" +
                                  std::to_string(uintptr_t(&record))))
                                    .string();
    if (!ModelWriter::WriteFile(scratch, record)) return false;
    K_File file;
    const K_String path = ToEnginePath(scratch);
    const bool ok = file.Open(path.GetWide()) && v.Read(file);
    // Closed before the removal because Windows does not delete a file that is held open in the
    // usual way. The removal uses the error_code form, so its failure neither throws nor changes
    // the result.
    file.Close();
    std::error_code error;
    std::filesystem::remove(scratch, error);
    return ok;
}

// The events' bytes as tool-script command records, one an event: only when the events, in
// order, follow one another through the whole event data, and each holds a command the reader
// takes and whose text line builds back to the same bytes.
bool EventCommands(const ModelDefinition& d, std::vector<std::vector<uint8_t>>& commands) {
    commands.clear();
    uint64_t at = 0;
    for (uint32_t i = 0; i < d.m_Events.Count(); ++i) {
        const AnimEvent& e = d.m_Events[i];
        // Each event must start where the one before ended. Since at never passes the size of the
        // data, the subtraction cannot wrap, and the length is tested before the bytes are copied.
        if (e.offset != at || uint64_t(e.length) > d.m_EventData.size() - at) return false;
        std::vector<uint8_t> file;
        // The record reader takes a file's form, a length and then the record, so each event is
        // wrapped as a file with a single record.
        ModelWriter::AppendU32(file, e.length);
        file.insert(file.end(), d.m_EventData.begin() + ptrdiff_t(at),
                    d.m_EventData.begin() + ptrdiff_t(at + e.length));
        std::vector<std::vector<uint8_t>> records;
        if (!ReadToolScriptRecords(file.data(), file.size(), records, nullptr) || records.size() != 1)
            return false;
        std::vector<uint8_t> back;
        // A command is offered only when its own text gives the same bytes again; otherwise the
        // dump would print a line that builds something else.
        if (!ToolScriptRecordFromText(ToolScriptRecordToText(records[0]), back).empty() ||
            back != records[0])
            return false;
        commands.push_back(std::move(records[0]));
        at += e.length;
    }
    // Without events this is false even when there is no event data, so the dump then prints the
    // eventData line that the parser expects.
    return !commands.empty() && at == d.m_EventData.size();
}

// Every field of a file in its stored order; the same walk prints and parses.
template <typename IO> bool VisitDefinition(IO& io, ModelDefinition& d) {
    // The first key also names the kind of file: RunBuild picks this walk by the word
    // "definition".
    uint32_t version = uint32_t(d.m_Version);
    if (!io.U32("definition", version)) return false;
    d.m_Version = int32_t(version);
    if (!io.I32("groupId", d.m_AnimGroupId) || !io.Str("text", d.m_Text) ||
        !io.Hex("nameIndex", d.m_NameIndexBlock) || !io.List("nameValues", d.m_NameIndexValues))
        return false;
    // List works on vectors, so the fixed array goes through a copy. The length must be tested
    // before the copy back, since the text could give more values than the array holds.
    std::vector<uint32_t> counts(d.m_Counts, d.m_Counts + ModelDefinition::kCountCount);
    if (!io.List("counts", counts) || counts.size() != ModelDefinition::kCountCount) return false;
    std::copy(counts.begin(), counts.end(), d.m_Counts);

    // Prints an array's length, or reads it and allocates, so that the loops below can run to
    // Count() in both directions. A count above 1 << 20 fails without a message of its own;
    // RunBuild then says that a count or value is out of range.
    auto count = [&](const char* key, auto& array) {
        uint32_t n = array.Count();
        if (!io.U32(key, n)) return false;
        if constexpr (IO::kReading) {
            if (n > (1u << 20)) return false;
            array.Allocate(n);
        }
        return true;
    };
    if (!count("jointAnims", d.m_JointAnimNames)) return false;
    for (uint32_t i = 0; i < d.m_JointAnimNames.Count(); ++i)
        if (!io.Str("jointAnim", d.m_JointAnimNames[i])) return false;
    if (!count("meshSkins", d.m_MeshSkinNames)) return false;
    for (uint32_t i = 0; i < d.m_MeshSkinNames.Count(); ++i)
        if (!io.Str("mesh", d.m_MeshSkinNames[i].mesh) || !io.Str("skin", d.m_MeshSkinNames[i].skin))
            return false;
    if (!count("animations", d.m_Animations)) return false;
    for (uint32_t i = 0; i < d.m_Animations.Count(); ++i) {
        ModelAnimation& a = d.m_Animations[i];
        if (!io.Begin("animation") || !io.U32("version", a.version) || !io.I32("valueA", a.valueA) ||
            !io.I32("valueB", a.valueB) || !io.U32("totalWeight", a.totalWeight) ||
            !io.U32("flags", a.flags) || !count("variants", a.variants))
            return false;
        for (uint32_t j = 0; j < a.variants.Count(); ++j) {
            ModelAnimVariant& v = a.variants[j];
            if (!io.Begin("variant") || !io.I32("version", v.version) ||
                !io.I32("valueA", v.valueA) || !io.I32("jointClip", v.jointClip) ||
                !io.I32("valueC", v.valueC) || !io.I32("meshAnimation", v.meshAnimation) ||
                !io.U32("weight", v.weight) || !io.List("events", v.events) ||
                !io.List("markers", v.markers) || !io.Bits("childSet", v.childSet) ||
                !io.Bits("effectSet", v.effectSet) || !io.Bits("setC", v.setC) ||
                !io.Bits("setD", v.setD))
                return false;
            io.End();
        }
        io.End();
    }
    if (!count("children", d.m_Children)) return false;
    for (uint32_t i = 0; i < d.m_Children.Count(); ++i) {
        ChildModelAttachment& c = d.m_Children[i];
        if (!io.Begin("child") || !io.U32("version", c.version) || !io.Str("name", c.name) ||
            !io.I32("valueA", c.valueA) || !io.I32("parentMode", c.parentMode) ||
            !io.I32("parentJoint", c.parentJoint) || !io.I32("valueD", c.valueD) ||
            !io.I32("childMode", c.childMode) || !io.I32("childJoint", c.childJoint) ||
            !io.I32("startAnimation", c.startAnimation) || !io.I32("valueH", c.valueH) ||
            !io.U32("valueI", c.valueI))
            return false;
        // The child's version, read first, decides which fields follow: ownTime from 102,
        // randomSource from 103, groupMask and list from 101. A version 100 child has none of
        // these, and both directions take the same branches.
        if (c.version >= 102 && !io.U32("ownTime", c.ownTime)) return false;
        if (c.version >= 103 && !io.I32("randomSource", c.randomSource)) return false;
        if (!io.Bits("lodMask", c.lodMask)) return false;
        if (c.version >= 101 && (!io.Bits("groupMask", c.groupMask) || !io.List("list", c.list)))
            return false;
        io.End();
    }
    // Only version 302 stores effects; for another version the text has no effects count either.
    if (d.m_Version == 302) {
        if (!count("effects", d.m_Effects)) return false;
        for (uint32_t i = 0; i < d.m_Effects.Count(); ++i) {
            EffectAttachment& e = d.m_Effects[i];
            if (!io.Begin("effect") || !io.U32("version", e.version) || !io.Str("name", e.name) ||
                !io.I32("valueA", e.valueA) || !io.I32("mode", e.mode) ||
                !io.I32("joint", e.joint) || !io.I32("valueD", e.valueD) ||
                !io.Bits("lodMask", e.lodMask) || !io.Bits("groupMask", e.groupMask) ||
                !io.List("list", e.list))
                return false;
            io.End();
        }
    }
    AttachPointTable& t = d.m_AttachPoints;
    if (!io.Begin("attachPoints") || !io.U32("version", t.m_Version)) return false;
    if constexpr (IO::kReading)
        if (t.m_Version != 100) return io.Refuse("the attach-point table's version is not 100");
    if (!io.U32("kinds", t.m_KindCount)) return false;
    if constexpr (IO::kReading) {
        if (t.m_KindCount > (1u << 16)) return false;
        // The engine's reader is not run on a build, so the table's arrays are made by hand. The
        // empty parentheses set the counts to zero before the loop fills them.
        t.m_pCounts.reset(new uint32_t[t.m_KindCount + 1]());
        t.m_pPoints.reset(new std::unique_ptr<AttachPoint[]>[t.m_KindCount + 1]);
        t.m_Valid = 1;
    }
    for (uint32_t k = 0; k < t.m_KindCount; ++k) {
        if (!io.U32("kind", t.m_pCounts[k])) return false;
        if constexpr (IO::kReading) {
            if (t.m_pCounts[k] > (1u << 20)) return false;
            // A kind without points gets a null array, which the loop below does not touch because
            // its count is 0.
            t.m_pPoints[k].reset(t.m_pCounts[k] ? new AttachPoint[t.m_pCounts[k]] : nullptr);
        }
        for (uint32_t i = 0; i < t.m_pCounts[k]; ++i) {
            AttachPoint& p = t.m_pPoints[k][i];
            // Ten floats on one line: half extents, centre, then the rotation with w first. They
            // are copied out and back because the box keeps them in separate members; on printing,
            // the copy back stores the same values.
            float box[10] = {p.box.m_HalfExtents.x, p.box.m_HalfExtents.y, p.box.m_HalfExtents.z,
                             p.box.m_Centre.x,      p.box.m_Centre.y,      p.box.m_Centre.z,
                             p.box.m_Rotation.w,    p.box.m_Rotation.x,    p.box.m_Rotation.y,
                             p.box.m_Rotation.z};
            if (!io.Begin("point") || !io.U32("version", p.version)) return false;
            if constexpr (IO::kReading)
                if (p.version != 100) return io.Refuse("the attach point's version is not 100");
            if (!io.I32("mode", p.mode) ||
                !io.I32("joint", p.joint) || !io.I32("valueC", p.valueC) ||
                !io.U32("followRotation", p.followRotation) || !io.Floats("box", box, 10))
                return false;
            p.box.m_HalfExtents.Set(box[0], box[1], box[2]);
            p.box.m_Centre.Set(box[3], box[4], box[5]);
            p.box.m_Rotation.w = box[6], p.box.m_Rotation.x = box[7];
            p.box.m_Rotation.y = box[8], p.box.m_Rotation.z = box[9];
            io.End();
        }
    }
    io.End();
    if (!io.List("lodMeshes", d.m_LodMeshIndices)) return false;
    if (!count("markers", d.m_Markers)) return false;
    for (uint32_t i = 0; i < d.m_Markers.Count(); ++i) {
        AnimMarker& m = d.m_Markers[i];
        if (!io.Begin("marker") || !io.I32("version", m.version) || !io.I32("valueA", m.valueA) ||
            !io.I32("valueB", m.valueB) || !io.I32("valueC", m.valueC) ||
            !io.Str("name", m.name) || !io.I32("type", m.type) || !io.F32("value", m.value))
            return false;
        io.End();
    }
    if (!count("events", d.m_Events)) return false;
    // The events as commands when the dump can give them so; the parser takes either form, one
    // for the whole definition.
    std::vector<std::vector<uint8_t>> commands;
    // For the dump the data decides the form, for the parser the first event does. With no events
    // it stays false in both directions.
    bool asCommands = false;
    if constexpr (!IO::kReading) asCommands = EventCommands(d, commands);
    // Emptied because each command is appended to it, and its size gives the next event's offset.
    if constexpr (IO::kReading) d.m_EventData.clear();
    for (uint32_t i = 0; i < d.m_Events.Count(); ++i) {
        AnimEvent& e = d.m_Events[i];
        std::vector<int32_t> values(e.values, e.values + 4);
        if (!io.Begin("event") || !io.U32("version", e.version) || !io.List("values", values) ||
            values.size() != 4 || !io.F32("time", e.time))
            return false;
        if constexpr (IO::kReading) {
            const bool command = io.Next("command");
            // The first event fixes the form for all. A mixture cannot be allowed: number events
            // refer to an eventData line, and command events have none.
            if (i == 0) asCommands = command;
            if (command != asCommands)
                return io.Fault("events given both as commands and as lengths and offsets");
            if (asCommands) {
                std::vector<uint8_t> record;
                if (!io.Command("command", record)) return false;
                // Length and offset follow from the data gathered so far: commands of 12 and 8
                // bytes get offsets 0 and 12. The offset has to be taken before the record is
                // appended.
                e.length = uint32_t(record.size());
                e.offset = uint32_t(d.m_EventData.size());
                d.m_EventData.insert(d.m_EventData.end(), record.begin(), record.end());
            }
        } else if (asCommands) {
            if (!io.Command("command", commands[i])) return false;
        }
        if (!asCommands && (!io.U32("length", e.length) || !io.U32("offset", e.offset))) return false;
        std::copy(values.begin(), values.end(), e.values);
        // Version 100 events have no hold value; the field is left at its default.
        if (e.version != 100 && !io.U32("hold", e.hold)) return false;
        io.End();
    }
    // Present only in the number form, and also when there are no events at all, so that leftover
    // data is not lost.
    if (!asCommands && !io.Hex("eventData", d.m_EventData)) return false;
    if (!count("materialSets", d.m_MaterialSets)) return false;
    for (uint32_t i = 0; i < d.m_MaterialSets.Count(); ++i) {
        MaterialSet& s = d.m_MaterialSets[i];
        if (!io.Begin("materialSet") || !io.U32("version", s.version) ||
            !io.List("lodNames", s.lodNames) || !count("names", s.names))
            return false;
        for (uint32_t n = 0; n < s.names.Count(); ++n)
            if (!io.Str("name", s.names[n])) return false;
        io.End();
    }
    return true;
}

// The count matters only when reading, where it sizes the vector; printing goes by the vector's
// own size. The text carries no count here, so the caller must have given it in an earlier field.
template <typename IO> bool Vectors(IO& io, const char* key, std::vector<K_Vector3>& v, size_t n) {
    if constexpr (IO::kReading) v.resize(n);
    for (K_Vector3& x : v) {
        float f[3] = {x.x, x.y, x.z};
        if (!io.Floats(key, f, 3)) return false;
        x.Set(f[0], f[1], f[2]);
    }
    return true;
}

// Works as Vectors does, with w as the first of the four numbers.
template <typename IO>
bool Rotations(IO& io, const char* key, std::vector<K_Quaternion>& v, size_t n) {
    if constexpr (IO::kReading) v.resize(n);
    for (K_Quaternion& q : v) {
        float f[4] = {q.w, q.x, q.y, q.z};
        if (!io.Floats(key, f, 4)) return false;
        q.w = f[0], q.x = f[1], q.y = f[2], q.z = f[3];
    }
    return true;
}

// Each colour takes two lines, the four floats and the packed word. Both are kept as given, and
// neither is worked out from the other.
template <typename IO> bool Colors(IO& io, std::vector<MeshColor>& v, size_t n) {
    if constexpr (IO::kReading) v.resize(n);
    for (MeshColor& c : v) {
        float f[4] = {c.r, c.g, c.b, c.a};
        if (!io.Floats("colour", f, 4) || !io.U32("packed", c.packed)) return false;
        c.r = f[0], c.g = f[1], c.b = f[2], c.a = f[3];
    }
    return true;
}

template <typename IO> bool Uvs(IO& io, std::vector<MeshUv>& v, size_t n) {
    if constexpr (IO::kReading) v.resize(n);
    for (MeshUv& uv : v) {
        float f[2] = {uv.u, uv.v};
        if (!io.Floats("uv", f, 2)) return false;
        uv.u = f[0], uv.v = f[1];
    }
    return true;
}

template <typename IO> bool VisitMesh(IO& io, MeshData& m) {
    // Printed from the constant and compared with it after parsing, so a text for another version
    // stops at its first line.
    uint32_t version = MeshData::kVersion;
    if (!io.U32("mesh", version) || version != MeshData::kVersion ||
        !io.Str("name", m.m_MeshName) || !io.Str("material", m.m_MaterialName))
        return false;
    // Taken from the vectors when printing. When parsing they start from an empty mesh and the
    // baseCounts line replaces them.
    uint32_t counts[kMeshAttributeCount] = {uint32_t(m.m_Positions.size()),
                                            uint32_t(m.m_Normals.size()),
                                            uint32_t(m.m_Colors.size()), uint32_t(m.m_Uvs.size())};
    std::vector<uint32_t> base(counts, counts + 4);
    std::vector<uint32_t> animated(m.m_AnimatedCounts, m.m_AnimatedCounts + 4);
    std::vector<uint16_t> indices = m.m_Indices;
    if (!io.List("baseCounts", base) || base.size() != 4 || !io.List("animatedCounts", animated) ||
        animated.size() != 4)
        return false;
    for (uint32_t a = 0; a < 4; ++a) {
        // Tested before these counts size any vector, so an absurd number in the text does not
        // lead to a huge allocation.
        if (base[a] > (1u << 24) || animated[a] > (1u << 24)) return false;
        m.m_BaseCounts[a] = base[a];
        m.m_AnimatedCounts[a] = animated[a];
    }
    if (!Vectors(io, "position", m.m_Positions, base[0]) ||
        !Vectors(io, "normal", m.m_Normals, base[1]) || !Colors(io, m.m_Colors, base[2]) ||
        !Uvs(io, m.m_Uvs, base[3]) || !io.List("triangles", m.m_Indices))
        return false;
    size_t trianglesLine = 0;
    // The triangles are checked only after the index lists have been read, so their line is kept
    // for the message.
    if constexpr (IO::kReading) trianglesLine = io.LineJustRead();
    const char* const indexKeys[4] = {"posIndex", "normIndex", "colIndex", "uvIndex"};
    std::vector<uint32_t>* const indexLists[4] = {&m.m_PosIndex, &m.m_NormIndex, &m.m_ColIndex,
                                                  &m.m_UvIndex};
    for (uint32_t a = 0; a < 4; ++a) {
        if (!io.List(indexKeys[a], *indexLists[a])) return false;
        // The game reads one index a vertex for each attribute the mesh has, each below the
        // attribute's count, and triangles of vertices below the vertex count.
        if constexpr (IO::kReading) {
            // A base count of 0 means that the mesh lacks the attribute, and its index list is
            // then not held to the vertex count.
            if (!base[a]) continue;
            bool fits = indexLists[a]->size() == m.GetVertexCount();
            for (uint32_t index : *indexLists[a]) fits = fits && index < base[a];
            if (!fits)
                return io.Refuse("the indices are not one a vertex, each below the attribute's "
                                 "base count");
        }
    }
    if constexpr (IO::kReading) {
        for (uint16_t index : m.m_Indices)
            if (index >= m.GetVertexCount())
                return io.RefuseLine(trianglesLine, "a triangle's vertex is not below the vertex count");
    }
    for (uint32_t a = 0; a < 4; ++a) {
        MeshSharing& sharing = m.m_Sharing[a];
        if (!io.List("shareCounts", sharing.counts)) return false;
        if constexpr (IO::kReading) {
            // The game reads one count an entry, adding up to the vertex count.
            uint64_t total = 0;
            // Summed in 64 bits, so that large counts cannot wrap round to the right total. With
            // three entries and five vertices, 2 2 1 passes and 2 2 2 does not.
            for (uint32_t count : sharing.counts) total += count;
            if (sharing.counts.size() != base[a] || (base[a] && total != m.GetVertexCount()))
                return io.Refuse("the share counts are not one an entry, adding up to the "
                                 "vertex count");
        }
        if (!io.List("shareVertices", sharing.vertices)) return false;
        if constexpr (IO::kReading) {
            // An attribute with no entries must have an empty list here; the others need one item
            // a vertex.
            bool below = sharing.vertices.size() == (base[a] ? m.GetVertexCount() : 0);
            for (uint32_t v : sharing.vertices) below = below && v < m.GetVertexCount();
            if (!below)
                return io.Refuse("the shared vertices are not one a vertex, each below the "
                                 "vertex count");
        }
    }
    uint32_t n = m.m_Animations.Count();
    if (!io.U32("animations", n)) return false;
    if constexpr (IO::kReading) {
        if (n > (1u << 16)) return false;
        m.m_Animations.Allocate(n);
    }
    for (uint32_t i = 0; i < n; ++i) {
        MeshVertexAnimation& a = m.m_Animations[i];
        if (!io.Begin("animation") || !io.Str("name", a.name) ||
            !io.U32("frames", a.frameCount) || !io.U32("flags", a.flags) ||
            !io.F32("duration", a.duration) || a.frameCount > (1u << 20))
            return false;
        if constexpr (IO::kReading) a.times.resize(a.frameCount);
        if (!io.Floats("times", a.times.data(), a.frameCount)) return false;
        // The values of all frames form one run: 10 frames with 4 animated positions take 40
        // position lines. As a size_t the product has room on 64-bit builds, where the limits
        // allow up to 2^44.
        const size_t f = a.frameCount;
        if (a.HasAttribute(kMeshPositions) && !Vectors(io, "position", a.positions, f * animated[0]))
            return false;
        if (a.HasAttribute(kMeshNormals) && !Vectors(io, "normal", a.normals, f * animated[1]))
            return false;
        if (a.HasAttribute(kMeshColors) && !Colors(io, a.colors, f * animated[2])) return false;
        if (a.HasAttribute(kMeshUvs) && !Uvs(io, a.uvs, f * animated[3])) return false;
        io.End();
    }
    return true;
}

template <typename IO> bool VisitJoints(IO& io, JointAnimData& d) {
    uint32_t version = JointAnimData::kVersion;
    // Printing starts from the sizes of the arrays. Parsing replaces both numbers from the text,
    // tests them, and only then allocates.
    uint32_t joints = d.m_Joints.Count();
    uint32_t clips = d.m_Clips.Count();
    if (!io.U32("joints", version) || version != JointAnimData::kVersion ||
        !io.U32("jointCount", joints) || !io.U32("root", d.m_RootIndex) ||
        !io.List("values", d.m_Values) || joints > (1u << 16))
        return false;
    if constexpr (IO::kReading) d.m_Joints.Allocate(joints);
    if (!Vectors(io, "defaultPosition", d.m_DefaultPositions, joints) ||
        !Vectors(io, "restPosition", d.m_RestPositions, joints) ||
        !Rotations(io, "restRotation", d.m_RestRotations, joints))
        return false;
    for (uint32_t j = 0; j < joints; ++j) {
        // Refers to an array allocated before the loop, so the parser writes each field straight
        // into the joint's place.
        JointRecord& r = d.m_Joints[j];
        if (!io.Begin("joint") || !io.Str("name", r.name) || !io.U32("flags", r.flags) ||
            !io.I32("parent", r.parent))
            return false;
        // The game evaluates the joints in order: a parent comes first.
        if constexpr (IO::kReading)
            if (r.parent != -1 && (r.parent < 0 || uint32_t(r.parent) >= j))
                return io.Refuse("the parent is not -1 or an earlier joint");
        // Read after the parent check because Refuse names the line just read; moved up, the
        // message would point at the wrong field.
        if (!io.U32("marker", r.marker) || !io.U32("valueE", r.valueE)) return false;
        io.End();
    }
    if (!io.U32("clips", clips) || clips > (1u << 16)) return false;
    if constexpr (IO::kReading) d.m_Clips.Allocate(clips);
    for (uint32_t c = 0; c < clips; ++c) {
        JointClip& clip = d.m_Clips[c];
        if (!io.Begin("clip") || !io.Str("name", clip.name) || !io.F32("duration", clip.duration))
            return false;
        // Every clip has one track a joint, so the text gives no track count and the joint count
        // sizes the list.
        if constexpr (IO::kReading) clip.tracks.Allocate(joints);
        for (uint32_t j = 0; j < joints; ++j) {
            JointTrack& t = clip.tracks[j];
            if (!io.Begin("track") || !io.U32("keys", t.keyCount) ||
                !io.U32("hasPositions", t.hasPositions) ||
                !io.U32("hasRotations", t.hasRotations) || t.keyCount > (1u << 20))
                return false;
            // A track without keys has no times and no values, even when its two flags are set;
            // the flags themselves are still kept.
            if (t.keyCount) {
                if constexpr (IO::kReading) t.times.resize(t.keyCount);
                if (!io.Floats("times", t.times.data(), t.keyCount)) return false;
                if (t.hasPositions && !Vectors(io, "position", t.positions, t.keyCount))
                    return false;
                if (t.hasRotations && !Rotations(io, "rotation", t.rotations, t.keyCount))
                    return false;
            }
            io.End();
        }
        io.End();
    }
    return true;
}

template <typename IO> bool VisitSkin(IO& io, SkinData& s) {
    uint32_t version = SkinData::kVersion;
    uint32_t vertices = s.GetVertexCount(), influences = s.GetInfluenceCount();
    if (!io.U32("skin", version) || version != SkinData::kVersion ||
        !io.U32("vertices", vertices) || vertices > (1u << 24))
        return false;
    if constexpr (IO::kReading) s.m_Vertices.resize(vertices);
    // The lines of each vertex's "first" and each influence's "joint", for the checks the game
    // makes once the counts that follow them are known.
    std::vector<size_t> vertexLines, influenceLines;
    for (SkinVertex& v : s.m_Vertices) {
        if (!io.U32("first", v.first)) return false;
        if constexpr (IO::kReading) vertexLines.push_back(io.LineJustRead());
        if (!io.U32("count", v.count)) return false;
    }
    if (!io.U32("influences", influences) || influences > (1u << 24)) return false;
    if constexpr (IO::kReading) {
        // Added in 64 bits: a first of 0xFFFFFFFF with a count of 2 would wrap to 1 and pass. The
        // end may equal the total, so first 6 with count 4 fits 10 influences.
        for (size_t v = 0; v < s.m_Vertices.size(); ++v)
            if (uint64_t(s.m_Vertices[v].first) + s.m_Vertices[v].count > influences)
                return io.RefuseLine(vertexLines[v],
                                     "the vertex's influences run past the influence count");
        // Sized only after the vertices have been checked; the loop below then reads one joint and
        // one weight for each element.
        s.m_Influences.resize(influences);
    }
    for (SkinInfluence& i : s.m_Influences) {
        if (!io.U32("joint", i.joint)) return false;
        if constexpr (IO::kReading) influenceLines.push_back(io.LineJustRead());
        if (!io.F32("weight", i.weight)) return false;
    }
    uint32_t offsets = s.GetJointCount();
    if (!io.U32("jointOffsets", offsets) || offsets > (1u << 16)) return false;
    // The number of joint offsets comes after the influences in the text, so their joints can be
    // tested only now, with the saved lines for the message.
    if constexpr (IO::kReading) {
        for (size_t i = 0; i < s.m_Influences.size(); ++i)
            if (s.m_Influences[i].joint >= offsets)
                return io.RefuseLine(influenceLines[i], "the influence's joint has no offset");
    }
    return Vectors(io, "offset", s.m_JointOffsets, offsets);
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Loads with the reader for the given kind and prints through the matching walk. The text goes out
// only when the whole walk has succeeded, so a failure leaves stdout empty.
int RunDump(const std::string& kind, const std::string& path) {
    K_File file;
    const K_String enginePath = ToEnginePath(path);
    if (!file.OpenInMemory(enginePath.GetWide(), nullptr, 0))
        return Fail(path + ": cannot be read (missing or empty)");
    std::vector<std::vector<uint8_t>> stored;
    Printer printer(&stored);
    bool ok = false;
    // Has to be set before the read: the reader adds each string's stored bytes to the list as it
    // goes, and the printer takes them in that order.
    ModelFileReader::KeepStoredStrings(&file, &stored);
    // Ends the collecting on every way out, including the early returns for a refused file;
    // otherwise the setting would keep pointers to locals that are gone. Declared after them, it
    // is destroyed first.
    struct Unkeep {
        ~Unkeep() { ModelFileReader::KeepStoredStrings(nullptr, nullptr); }
    } unkeep;
    if (kind == "definition") {
        auto d = std::make_unique<ModelDefinition>();
        if (!d->Read(file, 1)) return 1;
        ok = VisitDefinition(printer, *d);
    } else if (kind == "mesh") {
        auto m = std::make_unique<MeshData>();
        if (!m->Read(file)) return 1;
        ok = VisitMesh(printer, *m);
    } else if (kind == "joints") {
        auto d = std::make_unique<JointAnimData>();
        if (!d->Read(file)) return 1;
        ok = VisitJoints(printer, *d);
    } else if (kind == "skin") {
        auto s = std::make_unique<SkinData>();
        if (!s->Read(file)) return 1;
        ok = VisitSkin(printer, *s);
    } else {
        return Fail("unknown kind \"" + kind + "\" (definition, mesh, joints or skin)");
    }
    if (!ok) return Fail(path + ": cannot be printed");
    std::fputs(printer.Text().c_str(), stdout);
    // A failed flush, for example on a full disk, shows in the exit code.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Parses the whole text into an object and builds the bytes in memory; the output file is not
// touched until both have been done.
int RunBuild(const std::string& sourcePath, const std::string& outPath) {
    std::string text;
    if (!ReadFile(sourcePath, text)) return Fail(sourcePath + ": cannot be read");
    Parser parser(text);
    std::vector<uint8_t> bytes;
    std::string first;
    {
        // Finds the first word that is not in a comment, which names the kind. The Parser has its
        // own copy of the lines and reads that same line again as the walk's first field.
        std::istringstream lines(text);
        while (std::getline(lines, first)) {
            const std::vector<std::string> words = Words(first);
            if (!words.empty() && words[0][0] != '#') {
                first = words[0];
                break;
            }
        }
    }
    bool ok = false;
    // Passes the address of the parser's list, which is still empty here. The walk fills it before
    // the Build call, which runs only after a successful parse.
    ModelWriter::UseStoredStrings(&parser.Stored());
    // Clears that address on every return, before the parser that owns the list is destroyed.
    struct Unuse {
        ~Unuse() { ModelWriter::UseStoredStrings(nullptr); }
    } unuse;
    if (first == "definition") {
        auto d = std::make_unique<ModelDefinition>();
        ok = VisitDefinition(parser, *d) && parser.AtEnd();
        if (ok) bytes = ModelWriter::BuildDefinition(*d);
    } else if (first == "mesh") {
        auto m = std::make_unique<MeshData>();
        ok = VisitMesh(parser, *m) && parser.AtEnd();
        if (ok) bytes = ModelWriter::BuildMesh(*m);
    } else if (first == "joints") {
        auto d = std::make_unique<JointAnimData>();
        ok = VisitJoints(parser, *d) && parser.AtEnd();
        if (ok) bytes = ModelWriter::BuildJointAnim(*d);
    } else if (first == "skin") {
        auto s = std::make_unique<SkinData>();
        ok = VisitSkin(parser, *s) && parser.AtEnd();
        if (ok) bytes = ModelWriter::BuildSkin(*s);
    } else {
        return Fail(sourcePath + ": starts with neither definition, mesh, joints nor skin");
    }
    if (!ok) {
        const std::string& error = parser.GetError();
        // Some limits in the walks return false without setting an error, so an empty message
        // stands for one of those.
        return Fail(sourcePath + ": " + (error.empty() ? "a count or value out of range" : error));
    }
    std::string error;
    if (!ModelWriter::WriteFile(outPath, bytes, &error)) return Fail(error);
    return 0;
}

} // namespace
} // namespace kdata_model

// Only dump takes a kind, because a model file is read by the reader for its kind; a source text
// names its own kind in its first field.
int RunModelCommand(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[0], "dump")) return kdata_model::RunDump(argv[1], argv[2]);
    if (argc == 3 && !std::strcmp(argv[0], "build"))
        return kdata_model::RunBuild(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kModelUsage);
    return 2;
}
