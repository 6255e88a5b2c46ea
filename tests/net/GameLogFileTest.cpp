/*
 * Checks the game log's file format and the code that saves, loads, streams and compares it. The
 * tests put records into the process-wide Log, pass them through SaveGameLog or a GameLogWriter,
 * and compare the file byte for byte with images built by hand, so a change of layout shows even
 * when saving and loading still agree with each other. LoadGameLog is then given damaged images,
 * and FindGameLogDifference pairs of images that part at a known byte. Since the tests share one
 * Log, the fixture empties it and sets its recording flag around each of them.
 */
#include "net/GameLogFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "support/TempDir.h"
#include "world/GameLog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace gamelogfile_test {

using testing_support::TempDir;

// Appends the low byte first whatever the machine's own byte order, so 76 becomes 4C 00 00 00.
void PutU32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
}

// Two records laid out by hand: an order image (kind 4, 76 bytes of 0x11) and a computer
// player's record (kind 9, 3 bytes).
std::string TwoRecords() {
    // The offsets the refusal cases rely on: marker at 0, version at 4, record count at 8; first
    // record's kind at 12, length at 16, bytes from 20 to 95; second record's kind at 96, length
    // at 100, bytes from 104 to 106. The whole is 107 bytes.
    std::string b = "GLOG";
    PutU32(b, 1);
    PutU32(b, 2);
    PutU32(b, 4);
    PutU32(b, 76);
    b.append(76, '\x11');
    PutU32(b, 9);
    PutU32(b, 3);
    b += "abc";
    return b;
}

class GameLogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Clear();
        Log::SetRecording(1);
    }
    void TearDown() override {
        Log::Clear();
        Log::SetRecording(0);
    }
};

TEST_F(GameLogFileTest, SavesTheRecordsInTheOrderWrittenAndLoadsThemBack) {
    const std::vector<uint8_t> order(76, 0x11);
    Log::WriteDataRecord(4, order.data(), 76);
    Log::WriteDataRecord(9, "abc", 3);
    TempDir dir;
    {
        // The block ends the writing K_File's life before the file is read back.
        K_File file;
        ASSERT_EQ(file.Create(dir.Engine("game.log").c_str()), 1);
        ASSERT_EQ(SaveGameLog(file), 1);
    }
    EXPECT_EQ(dir.ReadFile("game.log"), TwoRecords());

    // With memory emptied, the records counted after the load can only have come from the file.
    Log::Clear();
    Log::SetRecording(0);
    K_File file;
    ASSERT_EQ(file.Open(dir.Engine("game.log").c_str()), 1);
    ASSERT_EQ(LoadGameLog(file), 1);
    EXPECT_EQ(Log::IsRecording(), 0) << "loading keeps the recording flag";
    ASSERT_EQ(Log::GetRecordCount(), 2u);
    uint32_t kind = 0, length = 0;
    const uint8_t* p = Log::GetRecord(1, &kind, &length);
    EXPECT_EQ(kind, 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), length), "abc");
}

// A game's writer: after each flush the file is a whole log of everything written so far (a
// game that ends without closing it leaves a log that reads), and memory keeps none of it.
TEST_F(GameLogFileTest, AWriterLeavesAWholeLogAfterEveryFlush) {
    // Undoes the fixture's setting, so that the flag found on below is the work of Open.
    Log::SetRecording(0);
    TempDir dir;
    // A log without records: version 1 and count 0. The length 8 is given because the literal
    // holds zero bytes, at which a plain C string would end.
    const std::string empty = std::string("GLOG") + std::string("\x01\0\0\0\0\0\0\0", 8);
    const std::vector<uint8_t> order(76, 0x11);
    {
        GameLogWriter writer;
        ASSERT_EQ(writer.Open(dir.Engine("game.glog").c_str()), 1);
        EXPECT_EQ(Log::IsRecording(), 1);
        EXPECT_EQ(dir.ReadFile("game.glog"), empty);
        Log::WriteDataRecord(4, order.data(), 76);
        ASSERT_EQ(writer.Flush(), 1);
        EXPECT_EQ(Log::GetRecordCount(), 0u);
        Log::WriteDataRecord(9, "abc", 3);
        ASSERT_EQ(writer.Flush(), 1);
        EXPECT_EQ(dir.ReadFile("game.glog"), TwoRecords()) << "read while the game runs";
        // An idle flush must neither repeat the last record nor change the count in the header.
        ASSERT_EQ(writer.Flush(), 1);
        EXPECT_EQ(dir.ReadFile("game.glog"), TwoRecords()) << "a flush with nothing new";
    }
    EXPECT_EQ(Log::IsRecording(), 0) << "the last writer closed";
    EXPECT_EQ(dir.ReadFile("game.glog"), TwoRecords());
}

// Past its limit a writer goes on in a fresh log in the other of its two files, turn and turn
// about: each file a whole log, the latest records always on the disk.
TEST_F(GameLogFileTest, AWriterPastItsLimitGoesOnInItsOtherFile) {
    Log::SetRecording(0);
    TempDir dir;
    const std::vector<uint8_t> order(76, 0x11);
    // The 12 bytes before the records; a file just begun is head(0) alone.
    auto head = [](uint32_t count) {
        std::string b = "GLOG";
        PutU32(b, 1);
        PutU32(b, count);
        return b;
    };
    std::string orderRecord, abcRecord;
    PutU32(orderRecord, 4);
    PutU32(orderRecord, 76);
    orderRecord.append(76, '\x11');
    PutU32(abcRecord, 9);
    PutU32(abcRecord, 3);
    abcRecord += "abc";

    GameLogWriter writer;
    // The limit is 50 bytes, yet a record is not split or held back for it: the order record makes
    // the file 12 + 8 + 76 = 96 bytes, stays there whole, and only then does the writer begin the
    // other file.
    ASSERT_EQ(writer.Open(dir.Engine("game.glog").c_str(), 50), 1);
    Log::WriteDataRecord(4, order.data(), 76);
    ASSERT_EQ(writer.Flush(), 1); // 96 bytes: past the limit
    EXPECT_EQ(dir.ReadFile("game.glog"), head(1) + orderRecord);
    EXPECT_EQ(dir.ReadFile("game.glog.1"), head(0));
    Log::WriteDataRecord(9, "abc", 3);
    ASSERT_EQ(writer.Flush(), 1); // 23 bytes
    EXPECT_EQ(dir.ReadFile("game.glog.1"), head(1) + abcRecord);
    Log::WriteDataRecord(4, order.data(), 76);
    // The second file held 12 + 8 + 3 = 23 bytes, under the limit, and the 84 of this record bring
    // it to 107. Going back to the first file discards the order record it held.
    ASSERT_EQ(writer.Flush(), 1); // 107 bytes: back to the first file, begun afresh
    EXPECT_EQ(dir.ReadFile("game.glog.1"), head(2) + abcRecord + orderRecord);
    EXPECT_EQ(dir.ReadFile("game.glog"), head(0));
    ASSERT_EQ(writer.Close(), 1);
    EXPECT_EQ(Log::IsRecording(), 0);
}

TEST_F(GameLogFileTest, RefusesAFileNoGameWrote) {
    // Overwrites four bytes of the good image at the given offset, low byte first, leaving its
    // size alone.
    auto with = [](size_t at, uint32_t value) {
        std::string b = TwoRecords();
        for (int i = 0; i < 4; ++i) b[at + i] = char(value >> (8 * i));
        return b;
    };
    struct RefusedCase {
        std::string bytes;
        const char* refusal;
    };
    // A count of 12 is just too many: the record headers alone would take 12 * 8 = 96 bytes and 95
    // follow the file header. With 0xFFFFFFFF, 12 + 8 * count wraps to 4 in 32 bits, so such a sum
    // would let it pass. The length 65537 also runs past the end of the file but is refused at
    // offset 100 as a length, so the length is judged before the bytes are looked for.
    const RefusedCase cases[] = {
        {"GLOB" + TwoRecords().substr(4), "not a game log (no \"GLOG\" marker) (offset 0)"},
        {with(4, 2), "game log version is not 1 (offset 4)"},
        {with(8, 12), "game log record count larger than the file (offset 8)"},
        {with(8, 0xFFFFFFFF), "game log record count larger than the file (offset 8)"},
        {with(12, 5), "game log record of an unknown kind (offset 12)"},
        {with(16, 75), "game log record length wrong for its kind (offset 16)"},
        {with(100, 65537), "game log record length wrong for its kind (offset 100)"},
        {TwoRecords().substr(0, 106), "game log record bytes truncated (offset 104)"},
        {TwoRecords() + "x", "bytes left after the game log's records (offset 107)"},
        {"GL", "game log marker truncated (offset 0)"},
    };
    TempDir dir;
    for (const RefusedCase& c : cases) {
        dir.WriteFile("game.log", c.bytes);
        // Leaves a record in memory before the load, so the count of 0 below shows that a refused
        // load empties the log too.
        Log::WriteDataRecord(2, std::string(132, 'x').data(), 132);
        K_File file;
        ASSERT_EQ(file.Open(dir.Engine("game.log").c_str()), 1);
        // Keeps the previous case's refusal from satisfying this one.
        K_ClearLastRefusal();
        EXPECT_EQ(LoadGameLog(file), 0) << c.refusal;
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
        EXPECT_EQ(Log::GetRecordCount(), 0u);
    }
}

// Two peers' logs of one game: a unit image (kind 0), a projectile (kind 3) and a computer
// player's record (kind 9); the second log changed as each case says. The difference names the
// record, the manager that wrote it, the field and where the byte lies.
std::string LogOf(const std::vector<std::pair<uint32_t, std::string>>& records) {
    std::string b = "GLOG";
    PutU32(b, 1);
    PutU32(b, uint32_t(records.size()));
    for (const auto& [kind, bytes] : records) {
        PutU32(b, kind);
        PutU32(b, uint32_t(bytes.size()));
        b += bytes;
    }
    return b;
}

TEST_F(GameLogFileTest, NamesTheFirstRecordAndFieldWhereTwoPeersLogsDiffer) {
    using Records = std::vector<std::pair<uint32_t, std::string>>;
    const Records first = {{0, std::string(1108, '\0')}, {3, std::string(192, '\0')}, {9, "abc"}};
    // Copies the first log's records and sets one byte to 1; used on the two records filled with
    // zeros, where that is sure to differ.
    auto changed = [&](size_t record, size_t at) {
        Records r = first;
        r[record].second[at] = '\x01';
        return r;
    };
    struct DifferenceCase {
        Records second;
        std::string expected;
    };
    // File offsets follow from the lengths: record 0's bytes start at 20, record 1's at 20 + 1108
    // + 8 = 1136, record 2's at 1136 + 192 + 8 = 1336. Byte 16 of record 1 is thus at 1152. Where
    // the kinds differ the bytes are equal, so the kind alone must be reported. Against "abcd" the
    // first three bytes agree, and the difference is byte 3, at 1339, which the shorter record
    // lacks.
    const DifferenceCase cases[] = {
        {first, ""},
        {changed(0, 17), "record 0, the unit manager's unit images (kind 0): field word 5, byte 17 "
                         "of it (file offset 37)"},
        {changed(1, 16), "record 1, the projectile manager's projectiles (kind 3): field "
                         "Motion[1], byte 16 of it (file offset 1152)"},
        {changed(1, 40), "record 1, the projectile manager's projectiles (kind 3): field TypeId, "
                         "byte 40 of it (file offset 1176)"},
        {Records(first.begin(), first.begin() + 2),
         "record 2, the computer players (kind 9): only the first log holds it"},
        {Records{first[0], first[1], {1, "abc"}},
         "record 2: the first log has the computer players (kind 9), the second the building "
         "manager's buildings (kind 1)"},
        {Records{first[0], first[1], {9, "abcd"}},
         "record 2, the computer players (kind 9): field word 0, byte 3 of it (file offset 1339)"},
    };
    TempDir dir;
    dir.WriteFile("a.log", LogOf(first));
    const K_String a(dir.Engine("a.log").c_str());
    for (const DifferenceCase& c : cases) {
        dir.WriteFile("b.log", LogOf(c.second));
        EXPECT_EQ(FindGameLogDifference(a, K_String(dir.Engine("b.log").c_str())), c.expected);
    }
    // A log that cannot be read gives a text of its own, since an empty answer would mean that the
    // two logs agree.
    dir.WriteFile("b.log", "GLOB");
    EXPECT_EQ(FindGameLogDifference(a, K_String(dir.Engine("b.log").c_str())),
              "the second log is refused");
}

} // namespace gamelogfile_test
