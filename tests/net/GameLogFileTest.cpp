#include "net/GameLogFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"
#include "world/GameLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gamelogfile_test {

using testing_support::TempDir;

void PutU32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
}

// Two records laid out by hand: an order image (kind 4, 76 bytes of 0x11) and a computer
// player's record (kind 9, 3 bytes).
std::string TwoRecords() {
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
        K_File file;
        ASSERT_EQ(file.Create(dir.Engine("game.log").c_str()), 1);
        ASSERT_EQ(SaveGameLog(file), 1);
    }
    EXPECT_EQ(dir.ReadFile("game.log"), TwoRecords());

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

TEST_F(GameLogFileTest, RefusesAFileNoGameWrote) {
    auto with = [](size_t at, uint32_t value) {
        std::string b = TwoRecords();
        for (int i = 0; i < 4; ++i) b[at + i] = char(value >> (8 * i));
        return b;
    };
    struct RefusedCase {
        std::string bytes;
        const char* refusal;
    };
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
        Log::WriteDataRecord(2, std::string(132, 'x').data(), 132);
        K_File file;
        ASSERT_EQ(file.Open(dir.Engine("game.log").c_str()), 1);
        K_ClearLastRefusal();
        EXPECT_EQ(LoadGameLog(file), 0) << c.refusal;
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
        EXPECT_EQ(Log::GetRecordCount(), 0u);
    }
}

} // namespace gamelogfile_test
