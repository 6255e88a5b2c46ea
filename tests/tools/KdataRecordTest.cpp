// `kdata record` run as a modder runs it: saved records built from "Name value" lines, compared
// with records laid out by hand byte by byte, and dumped back to the same lines.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kdata_record_test {

using testing_support::TempDir;

// Leaves stderr to the caller: the refusal cases add 2>&1 to read the message, the others compare
// only what the dump prints.
int RunKdataRecord(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' record " + arguments, out);
}

// Lays out a record by chained calls. Each returns the object itself, so an expected record can be
// written as one expression ending in .b, which is copied out before the temporary is gone.
struct Bytes {
    std::string b;
    Bytes& I32(int32_t v) {
        // Appends the four bytes as the machine holds them in memory.
        b.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& F32(float f) {
        b.append(reinterpret_cast<const char*>(&f), 4);
        return *this;
    }
    Bytes& U8(uint8_t v) {
        b += char(v);
        return *this;
    }
};

// Written just as the dump prints it, since it is compared whole. 0.100000001 is the float nearest
// 0.1 in nine digits, and SeeThroughAlpha is a NaN given by its bits, because a plain "nan" would
// not say which one.
const char kStatic101[] = "Version 101\n"
                          "Type 5\n"
                          "Orientation 1 0 0 0\n"
                          "Position 4 5.5 -6\n"
                          "Motion 0 0 0\n"
                          "HalfExtents 2 2 2\n"
                          "BaseHalfExtents 1 1 0.100000001\n"
                          "HitPoints 0x00030000\n"
                          "BurnLevel 0x00640000\n"
                          "TypeValue0 98304\n"
                          "WaterRegion 3\n"
                          "Scale 1.5 1.5 2\n"
                          "Type61Flag 9\n"
                          "TypeValue1 21\n"
                          "TypeValue2 -22\n"
                          "RemainsAlpha 0.25\n"
                          "SeeThroughAlpha 0x7FC00001\n"
                          "SeeThroughActive 1\n"
                          "FadingBack 0\n"
                          "SeeThroughTime 1234\n"
                          "RemainsFadeStart 5678\n"
                          "LastFireSpreadTime 4000\n"
                          "FireSpreadInterval 2000\n";

// The two versions differ only in the version word and in the water region, which version 100
// lacks; everything after it then sits four bytes earlier.
std::string Static101Bytes(bool withWater) {
    Bytes r;
    r.I32(withWater ? 101 : 100).I32(5);
    // The leading 100 is a word of the bytes with no line in the text, so the build has to supply
    // it.
    r.I32(100).F32(1).F32(0).F32(0).F32(0).F32(4).F32(5.5f).F32(-6).F32(0).F32(0).F32(0);
    r.F32(2).F32(2).F32(2).F32(1).F32(1).F32(0.1f);
    r.I32(0x30000).I32(0x640000).I32(98304);
    if (withWater) r.I32(3);
    // The flag is a single byte, so the words after it are no longer at multiples of four. The NaN
    // goes in as an integer to keep its exact bits.
    r.F32(1.5f).F32(1.5f).F32(2).U8(9).I32(21).I32(-22).F32(0.25f).I32(0x7FC00001);
    r.I32(1).I32(0).I32(1234).I32(5678).I32(4000).I32(2000);
    return r.b;
}

TEST(KdataRecord, StaticObjectPartsBothVersionsBuildAndDumpBack) {
    TempDir dir;
    std::string text100 = kStatic101;
    // The counts are the lengths of the texts sought: 11 for "Version 101" and 14 for the water
    // region's line with its line end, so that no empty line stays behind.
    text100.replace(text100.find("Version 101"), 11, "Version 100");
    text100.erase(text100.find("WaterRegion 3\n"), 14);
    const struct {
        const char* what;
        std::string text;
        std::string bytes;
    } kCases[] = {{"101", kStatic101, Static101Bytes(true)}, {"100", text100, Static101Bytes(false)}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("s.txt", c.text);
        ASSERT_EQ(RunKdataRecord("build static '" + dir.Native("s.txt") + "' '" +
                                     dir.Native("s.bin") + "'",
                                 nullptr),
                  0);
        EXPECT_EQ(dir.ReadFile("s.bin"), c.bytes);
        std::string out;
        ASSERT_EQ(RunKdataRecord("dump static '" + dir.Native("s.bin") + "'", &out), 0);
        EXPECT_EQ(out, c.text);
    }
}

TEST(KdataRecord, FogPartsBuildAndDumpBack) {
    TempDir dir;
    // Version 100 ends after Enabled. Version 101 adds the matrix size and its rows one after the
    // other, so a size of 2 is followed by the words 0, 1, 2, 0. A size of 0 is still written but
    // has no VisionSharing lines.
    const struct {
        const char* what;
        std::string text;
        std::string bytes;
    } kCases[] = {
        {"100", "SaveVersion 100\nEnabled 1\n", Bytes().I32(100).I32(1).b},
        {"101, 2 x 2", "SaveVersion 101\nEnabled 0\nMatrixSize 2\nVisionSharing0 0 1\nVisionSharing1 2 0\n",
         Bytes().I32(101).I32(0).I32(2).I32(0).I32(1).I32(2).I32(0).b},
        {"101, empty", "SaveVersion 101\nEnabled 1\nMatrixSize 0\n", Bytes().I32(101).I32(1).I32(0).b},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("f.txt", c.text);
        ASSERT_EQ(RunKdataRecord("build fog '" + dir.Native("f.txt") + "' '" + dir.Native("f.bin") +
                                     "'",
                                 nullptr),
                  0);
        EXPECT_EQ(dir.ReadFile("f.bin"), c.bytes);
        std::string out;
        ASSERT_EQ(RunKdataRecord("dump fog '" + dir.Native("f.bin") + "'", &out), 0);
        EXPECT_EQ(out, c.text);
    }
}

TEST(KdataRecord, RefusedRecordsSayWhyOnOneLine) {
    TempDir dir;
    // Each record is only as long as it takes to reach its check. The matrix size 11 has to be
    // refused before its 121 words are looked for, or the message would speak of a cut record. In
    // the cut static part Scale starts at byte 92, so its third float is the one missing at 100.
    const struct {
        const char* what;
        const char* kind;
        std::string bytes;
        const char* line;
    } kCases[] = {
        {"cut static part", "static", Static101Bytes(true).substr(0, 100),
         "static object scale truncated (offset 100)"},
        {"static type 90", "static", Bytes().I32(101).I32(90).b,
         "static object type is not -1 to 82 (offset 4)"},
        {"fog matrix 11", "fog", Bytes().I32(101).I32(1).I32(11).b,
         "fog of war sharing matrix size is not 0 to 10 (offset 8)"},
        {"fog version 7", "fog", Bytes().I32(7).b, "fog of war version is not 100 or 101 (offset 0)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("bad.bin", c.bytes);
        std::string out;
        EXPECT_EQ(RunKdataRecord(std::string("dump ") + c.kind + " '" + dir.Native("bad.bin") +
                                     "' 2>&1",
                                 &out),
                  1);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("bad.bin"), std::string::npos) << out;
        // The whole output must be one line, holding both the reason and the file's name.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    // Stops after Type, so Orientation is the first field found missing.
    dir.WriteFile("bad.txt", "Version 101\nType 5\n");
    std::string out;
    EXPECT_EQ(RunKdataRecord("build static '" + dir.Native("bad.txt") + "' '" +
                                 dir.Native("x.bin") + "' 2>&1",
                             &out),
              1);
    EXPECT_NE(out.find("missing field Orientation"), std::string::npos) << out;
}

} // namespace kdata_record_test
