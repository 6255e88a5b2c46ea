#pragma once
// A saved record's text lines and its bytes laid down side by side, field by field, for the
// `kdata record` tests: every value comes from its place (a running number, floats a quarter
// above it) so that a word in the wrong place shows, and the markers count up from 0. With the
// runs of `kdata record` that build a record and that expect spoilt bytes or lines refused.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace kdata_record_bytes {

struct RecordBytes {
    std::string lines, bytes;
    uint32_t markers = 0;
    int32_t next = 1;

    void Put(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i)));
    }
    void Marker() {
        bytes += "GOOD";
        bytes.push_back(char(markers++));
    }
    // Numbers are appended in two steps: GCC 12 at -O3 warns (falsely) of an overlapping copy
    // in `" " + std::to_string(...)`.
    void Words(const std::string& name, int n) {
        lines += name;
        for (int i = 0; i < n; ++i) {
            (lines += ' ') += std::to_string(next);
            Put(uint32_t(next++));
        }
        lines += "\n";
    }
    void Fixed(const std::string& name, std::initializer_list<int32_t> values) {
        lines += name;
        for (int32_t v : values) {
            (lines += ' ') += std::to_string(v);
            Put(uint32_t(v));
        }
        lines += "\n";
    }
    // The next float's bytes, and its text with a leading space.
    std::string Float() {
        const float f = float(next++) + 0.25f;
        char text[32];
        std::snprintf(text, sizeof text, " %.9g", double(f));
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put(bits);
        return text;
    }
    void Floats(const std::string& name, int n) {
        lines += name;
        for (int i = 0; i < n; ++i) lines += Float();
        lines += "\n";
    }
    // A list of n words after its count.
    void List(const std::string& name, int n) {
        Put(uint32_t(n));
        Words(name, n);
    }
};

inline int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments, out);
}

// The bytes `kdata record build KIND` makes of the lines (NAME.txt to NAME.bin in the folder), or
// "exit N" with its output in out.
inline std::string BuildRecord(const std::string& kind, testing_support::TempDir& dir, const std::string& lines,
                               const std::string& name, std::string* out) {
    dir.WriteFile(name + ".txt", lines);
    const int code =
        RunKdata("record build " + kind + " '" + dir.Native(name + ".txt") + "' '" + dir.Native(name + ".bin") + "' 2>&1", out);
    return code == 0 ? dir.ReadFile(name + ".bin") : "exit " + std::to_string(code);
}

// `kdata record build KIND` makes the record's bytes of its lines, the dump gives the lines back,
// and they build to the same bytes again.
inline void ExpectBuildsAndDumpsBack(const std::string& kind, const RecordBytes& record) {
    testing_support::TempDir dir;
    std::string out;
    ASSERT_EQ(BuildRecord(kind, dir, record.lines, "record", &out), record.bytes) << out;
    ASSERT_EQ(RunKdata("record dump " + kind + " '" + dir.Native("record.bin") + "'", &out), 0) << out;
    EXPECT_EQ(out, record.lines);
    EXPECT_EQ(BuildRecord(kind, dir, out, "again", &out), record.bytes) << out;
}

// The bytes with the word at `at` replaced by v.
inline std::string WithWord(std::string bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(v >> (8 * i));
    return bytes;
}

// The lines with the first `from` replaced by `to`.
inline std::string Replaced(std::string lines, const std::string& from, const std::string& to) {
    lines.replace(lines.find(from), from.size(), to);
    return lines;
}

struct SpoiltBytes {
    const char* what;
    std::string bytes;
    std::string reason;
};

// Each dump fails and says its reason.
inline void ExpectDumpsRefused(const std::string& kind, const std::vector<SpoiltBytes>& cases) {
    for (const SpoiltBytes& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        dir.WriteFile("record.bin", c.bytes);
        std::string out;
        EXPECT_EQ(RunKdata("record dump " + kind + " '" + dir.Native("record.bin") + "' 2>&1", &out), 1);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    }
}

struct SpoiltLines {
    std::string lines;
    std::string reason;
};

// Each build fails, says its reason and leaves no file.
inline void ExpectBuildsRefused(const std::string& kind, const std::vector<SpoiltLines>& cases) {
    for (const SpoiltLines& c : cases) {
        SCOPED_TRACE(c.reason);
        testing_support::TempDir dir;
        std::string out;
        EXPECT_EQ(BuildRecord(kind, dir, c.lines, "record", &out), "exit 1");
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_FALSE(dir.Exists("record.bin"));
    }
}

} // namespace kdata_record_bytes
