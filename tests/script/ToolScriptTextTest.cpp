// The tool-script command records as the tools read and write them: every command's line round
// trip, the words past a handler's kept, and the refusals of the reader with their offsets.
#include "script/ToolScriptText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the two outside forms of a command record, the text line and the file of length-prefixed
// records, by converting in both directions and by feeding in bad input. ToolScriptRecordFromText
// returns an error message that is empty on success, while ReadToolScriptRecords returns 1 or 0
// and can name the failed check and its byte offset. RecordWords builds the expected bytes by
// hand, lowest byte first: 0xABCD becomes CD AB 00 00.
std::vector<uint8_t> RecordWords(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

} // namespace

TEST(ToolScriptText, EveryCommandWithAHandlerReadsBackFromItsLine) {
    for (uint32_t id = 0; id < kToolScriptCommandCount; ++id) {
        const ToolScriptCommandInfo& info = *GetToolScriptCommandInfo(id);
        std::vector<uint8_t> record;
        std::string line = info.m_Name;
        // m_Args holds one letter per argument, f for a float. A null m_Args marks a command
        // without a handler; its line stays the bare name and has to be refused below.
        for (const char* t = info.m_Args ? info.m_Args : ""; *t; ++t) line += *t == 'f' ? " -2.5" : " -7";
        const std::string error = ToolScriptRecordFromText(line, record);
        if (!info.m_Args) {
            EXPECT_NE(error, "") << id; // 29, 30 and 43
            continue;
        }
        ASSERT_EQ(error, "") << line;
        EXPECT_EQ(ToolScriptRecordToText(record), line);
        std::vector<std::vector<uint8_t>> records;
        const std::vector<uint8_t> file = WriteToolScriptRecords({record});
        ASSERT_EQ(ReadToolScriptRecords(file.data(), file.size(), records, nullptr), 1) << id;
        EXPECT_EQ(records, std::vector<std::vector<uint8_t>>{record});
    }
    EXPECT_EQ(GetToolScriptCommandInfo(kToolScriptCommandCount), nullptr);
}

TEST(ToolScriptText, WordsAHandlerDoesNotReadAndOddFloatsAreKept) {
    std::vector<uint8_t> record = RecordWords({50, 2, 0xABCD});
    EXPECT_EQ(ToolScriptRecordToText(record), "ToggleChildModel 2 w:0x0000abcd");
    // Printed as a number, a NaN would lose its payload bits, so the word is written in hex and
    // reads back bit for bit.
    record = RecordWords({0, 0x7FC00001, 3}); // a NaN with a payload
    const std::string line = ToolScriptRecordToText(record);
    EXPECT_EQ(line, "MeleeHit w:0x7fc00001 3");
    std::vector<uint8_t> back;
    EXPECT_EQ(ToolScriptRecordFromText(line, back), "");
    EXPECT_EQ(back, record);
    EXPECT_EQ(ToolScriptRecordFromText("40 611", back), "");
    EXPECT_EQ(back, RecordWords({40, 611}));
    // In turn: too few arguments, not a number, too many, a value past 32 bits, an unknown name,
    // an id past the table, a negative id and an empty line.
    for (const char* bad : {"Sound", "Sound x", "Sound 1 2", "Sound 99999999999", "NoSuch 1", "54", "-1", ""})
        EXPECT_NE(ToolScriptRecordFromText(bad, back), "") << bad;
}

TEST(ToolScriptText, TheReaderNamesTheFirstBadRecordAndItsOffset) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* check;
        int64_t offset;
    };
    // The good record takes 12 bytes: length, id and one argument. The bad one therefore starts at
    // 12, with its id at 16 and its arguments at 20. The length counts the bytes after itself, so
    // {8, 40} promises eight and holds four.
    std::vector<uint8_t> good = WriteToolScriptRecords({RecordWords({40, 607})});
    auto after = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> b = good;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const Case cases[] = {
        {after({1, 0}), "record length cut short", 12},
        {after(RecordWords({6, 40})), "record length not whole words", 12},
        {after(RecordWords({0})), "record length not whole words", 12},
        {after(RecordWords({8, 40})), "record cut short", 12},
        {after(RecordWords({4, 40})), "arguments cut short", 20},
        {after(RecordWords({8, 54, 1})), "unknown command id", 16},
        {after(RecordWords({4, 43})), "command id without a handler", 16},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> records;
        K_RefusalReason why;
        EXPECT_EQ(ReadToolScriptRecords(c.bytes.data(), c.bytes.size(), records, &why), 0) << c.check;
        EXPECT_STREQ(why.m_Check, c.check);
        EXPECT_EQ(why.m_Offset, c.offset) << c.check;
    }
    std::vector<std::vector<uint8_t>> none;
    // No bytes at all is a valid file of no records, and the reason pointer may be null.
    EXPECT_EQ(ReadToolScriptRecords(nullptr, 0, none, nullptr), 1);
    EXPECT_TRUE(none.empty());
}
