#pragma once
// The "Name value..." lines of the saved records' text forms (kdata record player, statistics,
// unit, ai): a printer that lays fields down in order, and a builder that takes each field once,
// with the number of its line in every error. Words print as their type's numbers and build from
// any 32-bit number; floats (and words that hold a float's bits) as nine digits or bits; names
// quoted; bit sets as their set bits; lists as their values, as many as the line has.
#include "kdata/KdataCommands.h"

#include "buildings/Player.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <iterator>
#include <random>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kdata_lines {

inline std::string WordText(int32_t v) { return std::to_string(v); }
inline std::string WordText(uint32_t v) { return std::to_string(v); }

struct Printer {
    std::string m_Text;
    std::string m_Error;

    void Line(const char* name, const std::string& values) {
        m_Text += name;
        m_Text += values;
        m_Text += '\n';
    }
    template <class T> void Word(const char* name, T& v) { Words(name, &v, 1); }
    template <class T> void Words(const char* name, T* v, int n) {
        std::string values;
        for (int i = 0; i < n; ++i) {
            values += ' ';
            values += WordText(v[i]);
        }
        Line(name, values);
    }
    void Floats(const char* name, float* v, int n) {
        std::string values;
        for (int i = 0; i < n; ++i) {
            values += ' ';
            values += KdataFloatText(v[i]);
        }
        Line(name, values);
    }
    void FloatWords(const char* name, int32_t* v, int n) {
        std::string values;
        for (int i = 0; i < n; ++i) {
            float f;
            std::memcpy(&f, &v[i], 4);
            values += ' ';
            values += KdataFloatText(f);
        }
        Line(name, values);
    }
    void List(const char* name, std::vector<int32_t>& list) { Words(name, list.data(), int(list.size())); }
    // A value that sizes what follows (the builder refuses one outside lo..hi).
    void Range(const char*, int32_t, int32_t, int32_t) {}
    // The number of entries of a list whose entries have lines of their own.
    template <class T> void Size(const char* name, std::vector<T>& entries, int32_t) {
        int32_t n = int32_t(entries.size());
        Word(name, n);
    }
    void Text(const char* name, K_String& text) {
        std::string values(1, ' ');
        values += KdataQuotedText(text);
        Line(name, values);
    }
    // The text keeps the set bits: a set whose stored count or spare bits say otherwise would
    // not build back to its bytes, so it is refused.
    void Bits(const char* name, K_BitArray& bits, uint32_t = 0) {
        std::string values;
        uint32_t set = 0;
        for (uint32_t b = 0; b < bits.GetBitCount(); ++b)
            if (bits.Test(b)) {
                values += ' ';
                values += std::to_string(b);
                ++set;
            }
        // Spare bits only in a last word the set fills in part (a whole last word has none, and an
        // empty set has no words).
        const uint32_t tail = bits.GetBitCount() % 32;
        const uint32_t spare = tail ? bits.GetWords()[bits.GetBitCount() / 32] >> tail : 0;
        if ((set != bits.GetSetBitCount() || spare) && m_Error.empty())
            m_Error = std::string(name) + ": the stored set-bit count or spare bits disagree with the set bits";
        Line(name, values);
    }
};

struct Builder {
    // name -> line number and values
    std::map<std::string, std::pair<int, std::vector<std::string>>> m_Lines;
    std::string m_Error;

    const std::vector<std::string>* Take(const char* name, int count) {
        if (!m_Error.empty()) return nullptr;
        auto it = m_Lines.find(name);
        if (it == m_Lines.end()) {
            m_Error = std::string("missing field ") + name;
            return nullptr;
        }
        const int line = it->second.first;
        if (count >= 0 && it->second.second.size() != size_t(count)) {
            m_Error = "line " + std::to_string(line) + ": field " + name + " needs " + std::to_string(count) +
                      " value" + (count == 1 ? "" : "s");
            return nullptr;
        }
        m_Used.insert(name);
        return &it->second.second;
    }
    void Bad(const char* name, const std::string& value) {
        if (m_Error.empty())
            m_Error = "line " + std::to_string(m_Lines[name].first) + ": field " + name + ": bad value \"" +
                      value + "\"";
    }
    template <class T> void Word(const char* name, T& v) { Words(name, &v, 1); }
    template <class T> void Words(const char* name, T* v, int n) {
        const std::vector<std::string>* values = Take(name, n);
        for (int i = 0; values && i < n; ++i) {
            const std::string& token = (*values)[size_t(i)];
            char* end = nullptr;
            const long long w = std::strtoll(token.c_str(), &end, 10);
            if (token.empty() || *end || w < INT32_MIN || w > int64_t(UINT32_MAX)) return Bad(name, token);
            v[i] = T(uint32_t(uint64_t(w)));
        }
    }
    void Floats(const char* name, float* v, int n) {
        const std::vector<std::string>* values = Take(name, n);
        for (int i = 0; values && i < n; ++i)
            if (!KdataParseFloat((*values)[size_t(i)], v[i])) return Bad(name, (*values)[size_t(i)]);
    }
    void FloatWords(const char* name, int32_t* v, int n) {
        const std::vector<std::string>* values = Take(name, n);
        for (int i = 0; values && i < n; ++i) {
            float f;
            if (!KdataParseFloat((*values)[size_t(i)], f)) return Bad(name, (*values)[size_t(i)]);
            std::memcpy(&v[i], &f, 4);
        }
    }
    void List(const char* name, std::vector<int32_t>& list) {
        const int count = Count(name);
        list.assign(size_t(count < 0 ? 0 : count), 0);
        Words(name, list.data(), count);
    }
    void Range(const char* name, int32_t v, int32_t lo, int32_t hi) {
        if (m_Error.empty() && (v < lo || v > hi)) Bad(name, std::to_string(v));
    }
    template <class T> void Size(const char* name, std::vector<T>& entries, int32_t max) {
        int32_t n = 0;
        Word(name, n);
        if (m_Error.empty() && (n < 0 || n > max)) Bad(name, std::to_string(n));
        entries.assign(m_Error.empty() ? size_t(n) : 0, T());
    }
    void Text(const char* name, K_String& text) {
        const std::vector<std::string>* values = Take(name, -1);
        if (!values) return;
        std::string quoted;
        for (const std::string& token : *values) quoted += (quoted.empty() ? "" : " ") + token;
        if (!KdataParseQuoted(quoted, text)) Bad(name, quoted);
    }
    // A set of bitCount bits (the players' technique count unless the text gives another).
    void Bits(const char* name, K_BitArray& bits, uint32_t bitCount = uint32_t(kTechniqueCount)) {
        const std::vector<std::string>* values = Take(name, -1);
        if (!values) return;
        bits.Resize(bitCount);
        for (const std::string& token : *values) {
            char* end = nullptr;
            const long b = std::strtol(token.c_str(), &end, 10);
            if (token.empty() || *end || b < 0 || b >= long(bitCount) || bits.Test(uint32_t(b)))
                return Bad(name, token);
            bits.Set(uint32_t(b));
        }
    }
    // Every line's name and values, or why not (a name given twice).
    std::string ReadLines(std::istream& in) {
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::istringstream words(line);
            std::string name;
            if (!(words >> name) || name[0] == '#') continue;
            if (m_Lines.count(name)) return "line " + std::to_string(number) + ": " + name + " given twice";
            auto& entry = m_Lines[name];
            entry.first = number;
            for (std::string v; words >> v;) entry.second.push_back(v);
        }
        return "";
    }
    // The first error, or a line no field took.
    std::string Finish() {
        for (const auto& [name, entry] : m_Lines) {
            if (!m_Error.empty()) break;
            if (!m_Used.count(name)) m_Error = "line " + std::to_string(entry.first) + ": unknown field " + name;
        }
        return m_Error;
    }
    // The number of values a field's line holds (-1 when it is missing).
    int Count(const std::string& name) const {
        auto it = m_Lines.find(name);
        return it == m_Lines.end() ? -1 : int(it->second.second.size());
    }
    std::set<std::string> m_Used; // a set: a part of many entries has many thousand lines
};

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 1 when write(scratch), which builds the record from a dump's text into a scratch file, gives the
// bytes of the dumped file: what a reader takes but the text cannot give back is refused rather
// than dumped to other bytes.
inline int BuildsBackTo(const std::string& path, const std::function<int(const std::string& scratch)>& write) {
    std::random_device entropy;
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("kdata-record-" + std::to_string(entropy()) + ".bin")).string();
    const int same = write(scratch) && FileBytes(scratch) == FileBytes(path);
    std::filesystem::remove(scratch);
    return same;
}

// The object base record's floats (savegame/SavedObjectBase.h), its version being fixed.
template <class V> void VisitObjectBase(float* base, V& v) {
    v.Floats("Orientation", &base[0], 4);
    v.Floats("Position", &base[4], 3);
    v.Floats("Motion", &base[7], 3);
    v.Floats("HalfExtents", &base[10], 3);
    v.Floats("BaseHalfExtents", &base[13], 3);
}

// A record kind R whose engine reader and writer are R::Read(file, counter) and
// R::Write(file, counter), as text and back: visit(record, printer or builder) names every field
// in file order (a field may hang on one before it, as the version). The dump refuses what its
// text would not build back to; the build leaves nothing the engine's reader refuses.
template <class R, class Visit> std::string RecordFromText(std::istream& in, R& r, Visit visit) {
    Builder builder;
    const std::string error = builder.ReadLines(in);
    if (!error.empty()) return error;
    visit(r, builder);
    return builder.Finish();
}

template <class R> int WriteRecordFile(const R& r, const std::string& path) {
    K_File file;
    uint32_t counter = 0;
    if (!file.Create(KdataEnginePath(path).GetWide())) return KdataFail("record", "cannot create " + path);
    if (!r.Write(file, counter) || !file.Close()) return KdataFail("record", "cannot write " + path);
    return 0;
}

template <class R, class Visit> int DumpRecordFile(const std::string& path, Visit visit) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return KdataFail("record", "cannot open " + path);
    std::unique_ptr<R> pRecord(new R);
    uint32_t counter = 0;
    if (!pRecord->Read(file, counter)) return 1;
    if (file.Tell() != file.GetSize()) return KdataFail("record", "bytes left after the record in " + path);
    Printer printer;
    visit(*pRecord, printer);
    if (!printer.m_Error.empty()) return KdataFail("record", path + ": " + printer.m_Error);
    std::istringstream lines(printer.m_Text);
    std::unique_ptr<R> pAgain(new R);
    if (!RecordFromText(lines, *pAgain, visit).empty() ||
        !BuildsBackTo(path, [&](const std::string& scratch) { return WriteRecordFile(*pAgain, scratch) == 0; }))
        return KdataFail("record", path + ": the record's text would not build back to its bytes");
    std::fwrite(printer.m_Text.data(), 1, printer.m_Text.size(), stdout);
    return 0;
}

template <class R, class Visit> int BuildRecordFile(const std::string& source, const std::string& path, Visit visit) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return KdataFail("record", "cannot read " + source);
    std::unique_ptr<R> pRecord(new R);
    const std::string error = RecordFromText(in, *pRecord, visit);
    if (!error.empty()) return KdataFail("record", source + ": " + error);
    if (WriteRecordFile(*pRecord, path)) return 1;
    K_File check;
    std::unique_ptr<R> pAgain(new R);
    uint32_t counter = 0;
    if (check.Open(KdataEnginePath(path).GetWide()) && pAgain->Read(check, counter) && check.Tell() == check.GetSize())
        return 0;
    check.Close();
    std::filesystem::remove(path);
    return KdataFail("record", source + ": the engine's reader refuses the record built from it");
}

// A whole part of a saved game as lines and back, for `kdata save`: dump reads the record at the
// file's position (markers numbered from counter) and gives its lines; build takes such lines and
// writes the record at the file's position, or says why not.
struct PartText {
    std::function<int(K_File& in, uint32_t& counter, std::string& text)> m_Dump;
    std::function<std::string(const std::string& text, K_File& out, uint32_t& counter)> m_Build;
};

// P and B: a printer and a builder with the methods of their own that the visit calls.
template <class R, class P, class B, class Visit> PartText MakePartTextWith(Visit visit) {
    PartText part;
    part.m_Dump = [visit](K_File& in, uint32_t& counter, std::string& text) {
        std::unique_ptr<R> pRecord(new R);
        if (!pRecord->Read(in, counter)) return 0;
        P printer;
        visit(*pRecord, printer);
        text = printer.m_Text;
        return printer.m_Error.empty() ? 1 : 0;
    };
    part.m_Build = [visit](const std::string& text, K_File& out, uint32_t& counter) {
        std::istringstream lines(text);
        std::unique_ptr<R> pRecord(new R);
        B builder;
        std::string error = builder.ReadLines(lines);
        if (!error.empty()) return error;
        visit(*pRecord, builder);
        error = builder.Finish();
        if (!error.empty()) return error;
        return pRecord->Write(out, counter) ? std::string() : std::string("the record cannot be written");
    };
    return part;
}

template <class R, class Visit> PartText MakePartText(Visit visit) {
    return MakePartTextWith<R, Printer, Builder>(visit);
}

// The record kinds that are whole parts of a saved game (their command files).
PartText MusicPartText();
PartText InterfacePartText();
PartText SerpentPartText();
PartText CrypPartText();
PartText KeepPartText();
// The parts of objects in the world (SaveObjectParts.cpp).
PartText ProjectilesPartText();
PartText GearPartText();
PartText AbilitiesPartText();
PartText MagicObjectsPartText();
PartText ObjectsPartText();
PartText StaticObjectsPartText();
PartText VisualObjectsPartText();
PartText VisualBuildingsPartText();
// The players', peasants' and computer players' parts (SavePlayerParts.cpp).
PartText PlayersPartText();
PartText PeasantPartText();
PartText AIPartText();
PartText AIProfilesPartText();

// The frame's parts and the level's (SaveFrameParts.cpp and the record commands' files): fog of
// war, game clock, paths, pathing groups, game camera, scripts, weather, turn counters, docking,
// game speed, roadblocks, yin-yang.
PartText FOWPartText();
PartText GameTimerPartText();
PartText PathsPartText();
PartText PathingGroupsPartText();
PartText GameCameraPartText();
PartText ScriptPartText();
PartText WeatherPartText();
PartText TurnsPartText();
PartText DockingPartText();
PartText GameSpeedPartText();
PartText RoadblocksPartText();
PartText GlobalsPartText();
// The version of the saved game whose parts are dumped or built (a part whose layout follows the
// file's version, as the docking part, reads it here).
inline uint32_t& PartFileVersion() {
    static uint32_t version = 14;
    return version;
}
// The units' and the buildings' parts (SaveUnitsBuildingsParts.cpp).
PartText UnitsPartText();
PartText BuildingsPartText();

} // namespace kdata_lines
