// kdata script dump|build: the scripts part of a saved game as "Name value" lines and back, read
// without loading any script library, with the checks of the game's loader.
//   kdata script dump FILE
//   kdata script build SRC FILE
// Lines, in the order the part stores them: "Name" (the scripts' names in load order, a line
// break between two), "Expansion 0|1", "Marker N" (the number of the part's first marker; the
// others count up from it), "CampaignGlobals" and
// "CampaignSnapshot" (20 words each), one "Call SCRIPT CODE A B" per queued Event call (SCRIPT:
// the script's load position), then per script interface a "Script K" line (K from 0) followed by
// "Paused", "Globals N" (the count), one "Global INDEX VALUE" per global that is not 0, "Status",
// "Parameters" (10 words), "Waypoint X Y", "Vector X Y Z" and "Event KIND WORDS..." lines; then
// "Object HANDLE NAME", "MapWaypoint X Y Z NAME", "CameraWaypoint X Y Z TX TY TZ NAME" and, in an
// expansion part, "CountdownStart", "CountdownLength", "CountdownState", "CountdownText".
// Floats print with nine digits, which read back to the same bits (a NaN as its bits, 0x...).
// Texts are quoted UTF-8 ("" for no text; \\, \" and \xHH escaped); a text stored in a form the
// game does not write prints as "bytes" and its stored bytes in hex. The build reads its output
// back with the dump's checks before it writes the file.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "savegame/ScriptSavedPart.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Unicode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Converts between a ScriptSavedPart and its text lines: Print turns the struct into lines, Parse
// fills the struct from them, and the binary form is left to the saved-part readers and writers.
// Dump goes from file to struct to text, while Build goes from text to struct to file and then
// opens the result again. StringText and Unquote are a pair, as are Signed and ParseSigned, so a
// change to one form needs its match in the other. ScriptPartText offers the same Print and Parse
// to a caller that holds an open file and a running marker counter.
const char* const kScriptUsage =
    "  kdata script dump FILE          the scripts part of a saved game as \"Name value\" lines,\n"
    "                                  or the first failed check and its offset\n"
    "  kdata script build SRC FILE     the scripts part from lines in the dump's form\n";

namespace kdata_script {

int Fail(const std::string& message) { return KdataFail("script", message); }

// The buffer is made one byte longer than the converted length to leave room for a terminator,
// then cut back so that the terminator does not become part of the string. Text of length 0 skips
// the conversion and gives an empty string.
std::string Utf8(const K_String& text) {
    const uint32_t units = text.GetLength();
    std::string utf8;
    if (units) {
        const size_t length = K_Utf16ToUtf8Length(text.GetWide(), units);
        utf8.assign(length + 1, '\0');
        K_Utf16ToUtf8(text.GetWide(), units, utf8.data(), utf8.size());
        utf8.resize(length);
    }
    return utf8;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // The high half of the byte comes first, so 0x4F becomes "4f", the order in which Unquote
    // reads each pair back.
    for (uint8_t b : bytes) text += kDigits[b >> 4], text += kDigits[b & 15];
    return text;
}

// Declared ahead of its definition because StringText checks its own output by parsing it again.
bool Unquote(const std::string& text, ScriptSavedString& out);

// Builds the quoted form first and falls back to the hex form when quoting would lose something.
// Bytes from 0x80 up pass through unchanged, so letters outside ASCII stay readable; a tab becomes
// \x09.
std::string StringText(const ScriptSavedString& s) {
    std::string quoted = "\"";
    for (char c : Utf8(s.m_Text)) {
        // The unsigned copy matters where char is signed: a UTF-8 byte such as 0xC3 would be
        // negative there, pass the test for values below 0x20 and be escaped as a control
        // character.
        const uint8_t b = uint8_t(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (b < 0x20 || b == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", b);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    // Quoted only when the quoted text gives the stored bytes back.
    ScriptSavedString back;
    if (Unquote(quoted, back) && ScriptSavedStringBytes(back) == ScriptSavedStringBytes(s)) return quoted;
    return "bytes " + Hex(ScriptSavedStringBytes(s));
}

// Accepts the two forms StringText writes and returns false for anything else, without a message;
// Parse adds the line number and the text. On failure the output may already be changed, so
// callers must not use it.
bool Unquote(const std::string& text, ScriptSavedString& out) {
    // Bytes left from an earlier use must not survive, because m_Stored is filled again only by
    // the "bytes" form.
    out.m_Stored.clear();
    if (text.rfind("bytes ", 0) == 0) {
        const std::string digits = text.substr(6);
        // Checked before the conversion, since std::stoul throws on a pair that does not start
        // with a digit. An odd number of digits has no whole last byte and is refused too.
        if (digits.empty() || digits.size() % 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        std::vector<uint8_t> bytes(digits.size() / 2);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::stoul(digits.substr(i * 2, 2), nullptr, 16));
        uint64_t used = 0;
        // The bytes must form one stored string exactly: a string that ends before the last byte
        // is refused, as the rest would have no place in the part.
        if (!out.m_Text.ReadFromMemory(bytes.data(), bytes.size(), used) || used != bytes.size()) return false;
        out.m_Stored = std::move(bytes);
        return true;
    }
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    std::string utf8;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        // A quote inside the text must be escaped, so a bare one here means that the text ended
        // early and something follows it.
        if (c == '"') return false;
        if (c == '\\') {
            // The escaped character must lie before the closing quote. In the four characters "a\"
            // the backslash is at index 2, and 2 + 2 reaches the size, so the text is refused as
            // unclosed.
            if (i + 2 >= text.size()) return false;
            c = text[++i];
            if (c == 'x') {
                // Here i stands on the x, the two digits are at i + 1 and i + 2, and i + 3 must
                // still exist as the closing quote. For "\x41" the size is 6 and i is 2, so index
                // 5 is that quote and the result is the letter A.
                if (i + 3 >= text.size()) return false;
                const std::string pair = text.substr(i + 1, 2);
                if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
                // The escape gives one raw byte of UTF-8, not a character code: \xc3\xa9 together
                // make one letter.
                c = char(std::stoul(pair, nullptr, 16));
                i += 2;
            } else if (c != '"' && c != '\\') {
                return false;
            }
        }
        utf8 += c;
    }
    // Text with a zero byte in it cannot be set from UTF-8: such text is written as bytes.
    if (utf8.find('\0') != std::string::npos) return false;
    // Cleared first so that "" gives a string without text even when the caller's object held one
    // before.
    out.m_Text = K_String();
    if (!utf8.empty()) out.m_Text.SetNarrow(utf8.c_str());
    return true;
}

std::string Word(uint32_t v) { return std::to_string(v); }
std::string Handle(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}
// Shows a stored word as a signed number, so 0xFFFFFFFF prints as -1; ParseSigned turns it back
// into the same word.
std::string Signed(uint32_t v) { return std::to_string(int32_t(v)); }
std::string Floats(const float* v, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i) text += ' ';
        text += KdataFloatText(v[i]);
    }
    return text;
}
std::string Words(const uint32_t* v, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        if (i) text += ' ';
        text += Word(v[i]);
    }
    return text;
}

// The order of the output is also what Parse relies on: a Script line comes before that script's
// fields, and Globals before its Global lines. Moving a line here can make the dump unreadable for
// the build.
std::string Print(const ScriptSavedPart& p) {
    std::ostringstream out;
    out << "Name " << StringText(p.m_Name) << "\n";
    out << "Expansion " << p.m_Expansion << "\n";
    // The marker is a single byte, which a stream would print as a character; the cast makes it a
    // number.
    out << "Marker " << unsigned(p.m_FirstMarker) << "\n";
    out << "CampaignGlobals " << Words(p.m_CampaignGlobals, ScriptSavedPart::kCampaignGlobalCount) << "\n";
    out << "CampaignSnapshot " << Words(p.m_CampaignSnapshot, ScriptSavedPart::kCampaignGlobalCount) << "\n";
    for (const ScriptSavedCall& c : p.m_Calls)
        out << "Call " << Word(c.m_Script) << " " << Word(c.m_Code) << " " << Word(c.m_A) << " " << Word(c.m_B) << "\n";
    for (size_t k = 0; k < p.m_Scripts.size(); ++k) {
        const ScriptSavedInterface& s = p.m_Scripts[k];
        out << "Script " << k << "\n";
        out << "Paused " << Word(s.m_Paused) << "\n";
        out << "Globals " << s.m_Globals.size() << "\n";
        // Zeros are left out because Parse fills the table with zeros from the count. Globals 0,
        // 7, 0, 0 print as "Globals 4" and "Global 1 7".
        for (size_t i = 0; i < s.m_Globals.size(); ++i)
            if (s.m_Globals[i]) out << "Global " << i << " " << Word(s.m_Globals[i]) << "\n";
        out << "Status " << Signed(s.m_Status) << "\n";
        out << "Parameters " << Words(s.m_Parameters, 10) << "\n";
        for (const ScriptSavedWaypoint& w : s.m_Waypoints) {
            const float xy[2] = {w.m_X, w.m_Y};
            out << "Waypoint " << Floats(xy, 2) << "\n";
        }
        for (const ScriptSavedVector& v : s.m_Vectors) {
            const float xyz[3] = {v.m_X, v.m_Y, v.m_Z};
            out << "Vector " << Floats(xyz, 3) << "\n";
        }
        for (const ScriptSavedEvent& e : s.m_Events) {
            out << "Event " << Word(e.m_Kind);
            // An event without further words ends after its kind, with no blank behind it.
            if (!e.m_Words.empty()) out << " " << Words(e.m_Words.data(), e.m_Words.size());
            out << "\n";
        }
    }
    for (const ScriptSavedObject& o : p.m_Objects)
        out << "Object " << Handle(o.m_Handle) << " " << StringText(o.m_Name) << "\n";
    for (const ScriptSavedMapWaypoint& w : p.m_MapWaypoints)
        out << "MapWaypoint " << Floats(w.m_Position, 3) << " " << StringText(w.m_Name) << "\n";
    for (const ScriptSavedCameraWaypoint& w : p.m_CameraWaypoints)
        out << "CameraWaypoint " << Floats(w.m_Position, 3) << " " << Floats(w.m_Target, 3) << " "
            << StringText(w.m_Name) << "\n";
    // The countdown fields are written only for an expansion part, so a dump with "Expansion 0"
    // does not show them.
    if (p.m_Expansion) {
        out << "CountdownStart " << Word(p.m_CountdownStart) << "\n";
        out << "CountdownLength " << Word(p.m_CountdownLength) << "\n";
        out << "CountdownState " << Signed(p.m_CountdownState) << "\n";
        out << "CountdownText " << StringText(p.m_CountdownText) << "\n";
    }
    return out.str();
}

// One line: its name, then `count` blank-separated values and, when `text` is given, the rest of
// the line as one text.
class LineReader {
public:
    LineReader(const std::string& rest, int number) : m_Rest(rest), m_Number(number) {}

    // Appends to the caller's vector, so it must arrive empty for the indexes to match. With a
    // count of 1, the rest 0x00000012 "Old Gate" gives one value and the text "Old Gate" with its
    // quotes and inner blank. Without pText, anything after the last value is an error, which
    // catches a surplus word.
    bool Values(size_t count, std::vector<std::string>& values, std::string* pText, std::string& error) {
        size_t at = 0;
        for (size_t i = 0; i < count; ++i) {
            at = m_Rest.find_first_not_of(" \t", at);
            if (at == std::string::npos) return Bad(error, "too few values");
            const size_t end = m_Rest.find_first_of(" \t", at);
            values.push_back(m_Rest.substr(at, end == std::string::npos ? std::string::npos : end - at));
            // After a value that ends the line, the position moves to the end of the string, so
            // the next search finds nothing and reports too few values or an empty tail.
            at = end == std::string::npos ? m_Rest.size() : end;
        }
        at = m_Rest.find_first_not_of(" \t", at);
        const std::string tail = at == std::string::npos ? "" : m_Rest.substr(at);
        if (pText) {
            if (tail.empty()) return Bad(error, "a text is missing");
            *pText = tail;
        } else if (!tail.empty()) {
            return Bad(error, "too many values");
        }
        return true;
    }
    // Always returns false, so that a caller can set the message and fail in one return statement.
    bool Bad(std::string& error, const std::string& why) const {
        error = "line " + std::to_string(m_Number) + ": " + why;
        return false;
    }

private:
    std::string m_Rest;
    int m_Number;
};

// Only text with a minus sign is handled here; the rest goes to the unsigned parser. The value is
// read in 64 bits, so -2147483649 is seen to be below the 32-bit range and refused instead of
// wrapping.
bool ParseSigned(const std::string& text, uint32_t& out) {
    if (!text.empty() && text[0] == '-') {
        char* end = nullptr;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (*end || v < INT32_MIN) return false;
        out = uint32_t(int32_t(v));
        return true;
    }
    return KdataParseU32(text, out);
}

// Reads line by line and stops at the first error, leaving the part half filled. The script
// pointer is the only state between lines besides the list of seen fields: it names the block that
// Paused, Globals, Event and the like belong to.
bool Parse(const std::string& text, ScriptSavedPart& p, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<std::string> seen; // the fields given once
    ScriptSavedInterface* script = nullptr;
    while (std::getline(in, line)) {
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // A # starts a comment only as the first character of a line that is not blank, so a
        // quoted text may contain one.
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t nameEnd = line.find_first_of(" \t", start);
        const std::string name = line.substr(start, nameEnd == std::string::npos ? std::string::npos : nameEnd - start);
        LineReader r(nameEnd == std::string::npos ? "" : line.substr(nameEnd), number);
        std::vector<std::string> v;
        std::string tail;
        // Reads exactly the given count of words straight into the target array, which must have
        // room for them.
        auto words = [&](size_t count, uint32_t* out) {
            if (!r.Values(count, v, nullptr, error)) return false;
            for (size_t i = 0; i < count; ++i)
                if (!KdataParseU32(v[i], out[i])) return r.Bad(error, "bad word \"" + v[i] + "\"");
            return true;
        };
        // Takes its values from v, so Values must have run first. The first index lets a camera
        // line read its position from v[0] to v[2] and its target from v[3] to v[5].
        auto floats = [&](size_t first, size_t count, float* out) {
            for (size_t i = 0; i < count; ++i)
                if (!KdataParseFloat(v[first + i], out[i])) return r.Bad(error, "bad number \"" + v[first + i] + "\"");
            return true;
        };
        auto string = [&](ScriptSavedString& out) {
            return Unquote(tail, out) || r.Bad(error, "bad text " + tail);
        };
        // Inside a script block the key includes the script's number, so each script can have its
        // own Paused or Status line, but not two of them.
        auto once = [&]() {
            const std::string key = script ? name + " in script " + std::to_string(p.m_Scripts.size() - 1) : name;
            for (const std::string& s : seen)
                if (s == key) return r.Bad(error, name + " given twice");
            seen.push_back(key);
            return true;
        };
        // Must stand first in its condition: the later operands use the script pointer, which is
        // null outside a block, and the short circuit keeps them from being evaluated.
        auto inScript = [&]() { return script || r.Bad(error, name + " before any Script line"); };

        if (name == "Name") {
            if (!once() || !r.Values(0, v, &tail, error) || !string(p.m_Name)) return false;
        } else if (name == "Expansion") {
            uint32_t e = 0;
            if (!once() || !words(1, &e)) return false;
            if (e > 1) return r.Bad(error, "Expansion must be 0 or 1");
            p.m_Expansion = int(e);
        } else if (name == "Marker") {
            uint32_t m = 0;
            if (!once() || !words(1, &m)) return false;
            if (m > 255) return r.Bad(error, "Marker must be 0 to 255");
            p.m_FirstMarker = uint8_t(m);
        } else if (name == "CampaignGlobals") {
            if (!once() || !words(ScriptSavedPart::kCampaignGlobalCount, p.m_CampaignGlobals)) return false;
        } else if (name == "CampaignSnapshot") {
            if (!once() || !words(ScriptSavedPart::kCampaignGlobalCount, p.m_CampaignSnapshot)) return false;
        } else if (name == "Call") {
            uint32_t w[4];
            if (!words(4, w)) return false;
            p.m_Calls.push_back(ScriptSavedCall{w[0], w[1], w[2], w[3]});
        } else if (name == "Script") {
            uint32_t k = 0;
            if (!words(1, &k)) return false;
            // Script numbers must run 0, 1, 2 without gaps or repeats, because a script's position
            // in the list is its identity and the number itself is not kept.
            if (k != p.m_Scripts.size()) return r.Bad(error, "Script " + std::to_string(p.m_Scripts.size()) + " expected");
            p.m_Scripts.emplace_back();
            // Taken anew after every emplace_back, since growing the vector may move its elements
            // and leave an older pointer dangling.
            script = &p.m_Scripts.back();
        } else if (name == "Paused") {
            if (!inScript() || !once() || !words(1, &script->m_Paused)) return false;
        } else if (name == "Globals") {
            uint32_t n = 0;
            if (!inScript() || !once() || !words(1, &n)) return false;
            if (n > ScriptSavedPart::kMaxScriptGlobals) return r.Bad(error, "at most 256 globals");
            script->m_Globals.assign(n, 0);
        } else if (name == "Global") {
            uint32_t w[2];
            if (!inScript() || !words(2, w)) return false;
            // The table is empty until the Globals line has sized it, so this also refuses a
            // Global line that comes before its count.
            if (w[0] >= script->m_Globals.size()) return r.Bad(error, "global past the Globals count");
            script->m_Globals[w[0]] = w[1];
        } else if (name == "Status") {
            if (!inScript() || !once() || !r.Values(1, v, nullptr, error)) return false;
            if (!ParseSigned(v[0], script->m_Status)) return r.Bad(error, "bad Status");
        } else if (name == "Parameters") {
            if (!inScript() || !once() || !words(10, script->m_Parameters)) return false;
        } else if (name == "Waypoint") {
            float xy[2];
            if (!inScript() || !r.Values(2, v, nullptr, error) || !floats(0, 2, xy)) return false;
            script->m_Waypoints.push_back(ScriptSavedWaypoint{xy[0], xy[1]});
        } else if (name == "Vector") {
            float xyz[3];
            if (!inScript() || !r.Values(3, v, nullptr, error) || !floats(0, 3, xyz)) return false;
            script->m_Vectors.push_back(ScriptSavedVector{xyz[0], xyz[1], xyz[2]});
        } else if (name == "Event") {
            if (!inScript()) return false;
            // An event has no fixed number of words, so the line is split here and not by Values.
            // "Event 3 10 20" gives kind 3 and the words 10 and 20.
            std::istringstream tokens(nameEnd == std::string::npos ? std::string() : line.substr(nameEnd));
            std::vector<uint32_t> w;
            for (std::string t; tokens >> t;) {
                uint32_t value = 0;
                if (!KdataParseU32(t, value)) return r.Bad(error, "bad word \"" + t + "\"");
                w.push_back(value);
            }
            if (w.empty()) return r.Bad(error, "Event needs its kind");
            p.m_Scripts.back().m_Events.push_back(ScriptSavedEvent{w[0], std::vector<uint32_t>(w.begin() + 1, w.end())});
        } else if (name == "Object") {
            ScriptSavedObject o;
            // The text is the tail left after one value, so Values has to run before string looks
            // at it.
            if (!r.Values(1, v, &tail, error) || !string(o.m_Name)) return false;
            if (!KdataParseU32(v[0], o.m_Handle)) return r.Bad(error, "bad handle \"" + v[0] + "\"");
            p.m_Objects.push_back(std::move(o));
        } else if (name == "MapWaypoint") {
            ScriptSavedMapWaypoint w;
            if (!r.Values(3, v, &tail, error) || !floats(0, 3, w.m_Position) || !string(w.m_Name)) return false;
            p.m_MapWaypoints.push_back(std::move(w));
        } else if (name == "CameraWaypoint") {
            ScriptSavedCameraWaypoint w;
            if (!r.Values(6, v, &tail, error) || !floats(0, 3, w.m_Position) || !floats(3, 3, w.m_Target) ||
                !string(w.m_Name))
                return false;
            p.m_CameraWaypoints.push_back(std::move(w));
        } else if (name == "CountdownStart" || name == "CountdownLength" || name == "CountdownState") {
            // With the pointer cleared, once files the field under its plain name, and a later
            // Paused or Status line is refused until another Script line opens a block.
            script = nullptr; // the countdown follows every script block
            if (!once() || !r.Values(1, v, nullptr, error)) return false;
            uint32_t& out = name == "CountdownStart"    ? p.m_CountdownStart
                            : name == "CountdownLength" ? p.m_CountdownLength
                                                        : p.m_CountdownState;
            if (!ParseSigned(v[0], out)) return r.Bad(error, "bad " + name);
        } else if (name == "CountdownText") {
            script = nullptr;
            if (!once() || !r.Values(0, v, &tail, error) || !string(p.m_CountdownText)) return false;
        } else {
            return r.Bad(error, "unknown field " + name);
        }
    }
    // Only these five must be given. Other fields that are left out keep the value a new
    // ScriptSavedPart or ScriptSavedInterface starts with.
    for (const char* required : {"Name", "Expansion", "Marker", "CampaignGlobals", "CampaignSnapshot"}) {
        bool found = false;
        for (const std::string& s : seen) found = found || s == required;
        if (!found) {
            error = std::string("missing field ") + required;
            return false;
        }
    }
    return true;
}

int Dump(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    ScriptSavedPart part;
    // The text is made only after the whole part has been read, so a refused file puts no partial
    // dump on the standard output.
    if (!ReadScriptSavedPart(file, part)) return 1;
    std::fputs(Print(part).c_str(), stdout);
    return 0;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::stringstream text;
    text << in.rdbuf();
    ScriptSavedPart part;
    std::string error;
    // Parsed in full before the output is created, so an error in the source leaves an existing
    // file at the path as it was.
    if (!Parse(text.str(), part, error)) return Fail(source + ": " + error);
    {
        // The inner scope ends the writing file object before the path is opened for reading. A
        // failed Close counts as a failed write.
        K_File file;
        if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
        if (!WriteScriptSavedPart(file, part) || !file.Close()) return Fail("cannot write " + path);
    }
    // What the game would refuse is not left behind: the part is read back as the dump reads it.
    K_File file;
    ScriptSavedPart back;
    if (!file.Open(KdataEnginePath(path).GetWide()) || !ReadScriptSavedPart(file, back)) {
        // Closed before the removal, because Windows normally does not delete a file that is still
        // open.
        file.Close();
        std::remove(path.c_str());
        return Fail(source + ": the built part is refused (above)");
    }
    return 0;
}

} // namespace kdata_script

// The part inside a saved game's text (`kdata save`): these lines, its "Marker" the part's first
// marker, which the build checks against the file's counter.
kdata_lines::PartText kdata_lines::ScriptPartText() {
    PartText part;
    // Returns 0 when the reader refuses the part and leaves the caller's text alone; the counter
    // is handed to the reader by reference.
    part.m_Dump = [](K_File& in, uint32_t& counter, std::string& text) {
        ScriptSavedPart p;
        if (!ReadScriptSavedPartInFile(in, p, counter)) return 0;
        text = kdata_script::Print(p);
        return 1;
    };
    // An empty string means success and any other string is the error message, the reverse of the
    // 1 and 0 of m_Dump.
    part.m_Build = [](const std::string& text, K_File& out, uint32_t& counter) {
        ScriptSavedPart p;
        std::string error;
        if (!kdata_script::Parse(text, p, error)) return error;
        // The part stores one byte of the counter, so only its low eight bits are compared: at
        // counter 300 the Marker line must say 44.
        if (p.m_FirstMarker != uint8_t(counter))
            return "field Marker: " + std::to_string(p.m_FirstMarker) + " is not the part's first marker " +
                   std::to_string(uint8_t(counter));
        return WriteScriptSavedPartInFile(out, p, counter) ? std::string() : std::string("the part cannot be written");
    };
    return part;
}

// The arguments start after the word "script", so argv[0] is the action. A wrong action or count
// prints the usage and returns 2.
int RunScriptCommand(int argc, char** argv) {
    if (argc == 2 && std::string(argv[0]) == "dump") return kdata_script::Dump(argv[1]);
    if (argc == 3 && std::string(argv[0]) == "build") return kdata_script::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kScriptUsage);
    return 2;
}
