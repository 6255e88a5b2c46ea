// The tool-script command table read from a data file made by the data writer, dispatch of
// command records with their exact argument bytes and owner, and the argument reader.
#include "database/Data_Interface.h"
#include "formats/DatWriter.h"
#include "script/ToolScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tool_script_test {

// Checks the tool-script command table, the dispatch of byte records to handlers and the reader of
// argument words. Rows builds table rows, WriteData puts them in a file for ToolScript::Open, and
// Record, once bound to an id, logs what it was handed in g_Calls. ToolScript is used through
// static calls, so an open table would outlast its test; TearDown releases it. A skip below the
// count leaves a gap in the ids: Rows(54, 10) gives 0 to 9 and then 11 to 54.
std::vector<Data_ScriptCommands> Rows(uint32_t count, uint32_t skip = 0xFFFFFFFF) {
    std::vector<Data_ScriptCommands> rows(count);
    for (uint32_t i = 0; i < count; ++i) {
        rows[i].m_Id = int32_t(i < skip ? i : i + 1);
        rows[i].m_Name.SetNarrow(("Command" + std::to_string(i)).c_str());
    }
    return rows;
}

K_String WriteData(const testing_support::TempDir& dir, std::vector<Data_ScriptCommands> rows) {
    DatWriter writer;
    writer.AddRows("Data_ScriptCommands", rows);
    EXPECT_TRUE(writer.WriteFile(dir.Native("Kaidomar.dat")));
    K_String path;
    path.SetWide(dir.Engine("Kaidomar.dat").c_str());
    return path;
}

struct Call {
    uint32_t id;
    std::vector<uint8_t> args;
    WorldObject* pOwner;
};
std::vector<Call> g_Calls;

// The argument bytes are copied, so the log does not depend on the caller's buffer. The result 7
// differs from the 0 that Execute gives when no handler runs, which shows that the handler's own
// result is passed back.
int Record(uint32_t id, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    g_Calls.push_back({id, std::vector<uint8_t>(args, args + length), pOwner});
    return 7;
}

class ToolScriptTest : public testing::Test {
protected:
    void TearDown() override { ToolScript::Release(); }
    testing_support::TempDir m_Dir;
};

TEST_F(ToolScriptTest, DispatchesRecordsToTheirHandlers) {
    ASSERT_EQ(1, ToolScript::Open(WriteData(m_Dir, Rows(54))));
    ASSERT_EQ(54u, ToolScript::GetCount());
    EXPECT_STREQ("Command53", ToolScript::GetName(53)->GetNarrow());
    EXPECT_FALSE(ToolScript::GetName(54));
    ToolScript::SetHandler(0, Record);
    ToolScript::SetHandler(53, Record);
    ToolScript::SetHandler(54, Record); // past the table: ignored
    g_Calls.clear();
    // A made-up address that is compared and not dereferenced: Record just stores the pointer.
    auto* owner = reinterpret_cast<WorldObject*>(uintptr_t(0x1234));
    // The first four bytes are id 0, lowest byte first. The handler gets the eight after it:
    // 0x3F800000, which is 1.0f, and the integer 2.
    const uint8_t hit[] = {0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 2, 0, 0, 0};
    const uint8_t last[] = {53, 0, 0, 0};
    const uint8_t unbound[] = {5, 0, 0, 0, 1, 2, 3, 4};
    const uint8_t past[] = {54, 0, 0, 0};
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(7, ToolScript::Execute(hit, sizeof hit, owner));
    EXPECT_EQ(7, ToolScript::Execute(last, sizeof last, nullptr));
    EXPECT_EQ(0, ToolScript::Execute(unbound, sizeof unbound, owner));
    EXPECT_EQ(0, ToolScript::Execute(past, sizeof past, owner));
    EXPECT_EQ(0, ToolScript::Execute(huge, sizeof huge, owner));
    EXPECT_EQ(0, ToolScript::Execute(hit, 3, owner)); // shorter than its id
    EXPECT_EQ(0, ToolScript::Execute(nullptr, 8, owner));
    ASSERT_EQ(2u, g_Calls.size());
    EXPECT_EQ(0u, g_Calls[0].id);
    EXPECT_EQ(std::vector<uint8_t>(hit + 4, hit + sizeof hit), g_Calls[0].args);
    EXPECT_EQ(owner, g_Calls[0].pOwner);
    EXPECT_EQ(53u, g_Calls[1].id);
    EXPECT_TRUE(g_Calls[1].args.empty());
}

TEST_F(ToolScriptTest, ReadsArgumentWordsAndNothingPastThem) {
    // Two whole words, 1.0f and 0xFFFFFFFE (-2 as a signed value), and two bytes too few for a
    // third.
    const uint8_t args[] = {0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF, 9, 9};
    ASSERT_EQ(1, ToolScript::BeginArgs(args, sizeof args));
    float factor = 0.0f;
    int32_t bone = 0;
    // The 77 has to survive each failed read below: ReadArg leaves its output untouched when it
    // returns 0.
    uint32_t word = 77;
    EXPECT_EQ(1, ToolScript::ReadArg(factor));
    EXPECT_EQ(1.0f, factor);
    EXPECT_EQ(1, ToolScript::ReadArg(bone));
    EXPECT_EQ(-2, bone);
    EXPECT_EQ(0, ToolScript::ReadArg(word)); // two bytes left
    EXPECT_EQ(77u, word);
    // A command without arguments starts an empty reader, not the last command's leftovers.
    ASSERT_EQ(1, ToolScript::BeginArgs(args, sizeof args));
    EXPECT_EQ(0, ToolScript::BeginArgs(args, 0));
    EXPECT_EQ(0, ToolScript::ReadArg(word));
    EXPECT_EQ(0, ToolScript::BeginArgs(nullptr, 8));
    EXPECT_EQ(0, ToolScript::ReadArg(word));
    EXPECT_EQ(77u, word);
}

TEST_F(ToolScriptTest, RefusesTablesItCannotTrust) {
    EXPECT_EQ(0, ToolScript::Open(WriteData(m_Dir, Rows(0))));
    // The row count is right here, but from row 10 on the id is one more than the row's index, and
    // that alone makes Open refuse the table.
    EXPECT_EQ(0, ToolScript::Open(WriteData(m_Dir, Rows(54, 10)))); // ids skip 10
    EXPECT_EQ(0u, ToolScript::GetCount());
    K_String missing;
    missing.SetWide(m_Dir.Engine("none.dat").c_str());
    EXPECT_EQ(0, ToolScript::Open(missing));
    ASSERT_EQ(1, ToolScript::Open(WriteData(m_Dir, Rows(3))));
    ToolScript::Release();
    EXPECT_EQ(0u, ToolScript::GetCount());
    const uint8_t record[] = {0, 0, 0, 0};
    EXPECT_EQ(0, ToolScript::Execute(record, 4, nullptr));
}

} // namespace tool_script_test
