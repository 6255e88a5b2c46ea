#pragma once
// A program folder of its own for one front-end test: the current folder while the test runs,
// with the front-end and level-name text tables (every id used reads "T<id>") and levels
// written from a header description.
#include "formats/LevelWriter.h"
#include "formats/TextTableWriter.h"
#include "frontend/SetupText.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace frontend_test {

inline std::string Narrow(const K_String& s) {
    const char* p = s.GetNarrow();
    return p ? p : "";
}

inline std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_Old = cwd;
        ASSERT_EQ(chdir(m_Dir.Path().c_str()), 0);
        RefreshProgramDirectory();
        K_ReleaseAllTextTables();
        SetupText::SetTextTable(nullptr);
        SetupText::BuildColourSwatch();
        m_Dir.WriteFile("Interface/Text/.keep", ""); // makes the folder
        TextTableWriter texts;
        for (uint32_t id = 1; id < 400; ++id) texts.AddEntryUtf8(id, "T" + std::to_string(id));
        ASSERT_TRUE(texts.WriteFile(m_Dir.Native("Interface/Text/EMFL_Front_End.kt")));
        TextTableWriter levels;
        levels.AddEntryUtf8(5, "Named By Id");
        ASSERT_TRUE(levels.WriteFile(m_Dir.Native("Interface/Text/EMFL_Levels.kt")));
    }
    void TearDown() override {
        K_ReleaseAllTextTables();
        SetupText::SetTextTable(nullptr);
        EXPECT_EQ(chdir(m_Old.c_str()), 0);
        RefreshProgramDirectory();
    }

    // A level in the Levels folder: header name, name text id, player count, flag word.
    void WriteLevel(const std::string& file, const std::string& name, uint32_t textId,
                    uint32_t players, uint16_t flagWord = 0) {
        LevelSource source;
        source.name = Wide(name);
        source.headerWords[0] = textId;
        source.headerWords[2] = players;
        source.flagWord = flagWord;
        const std::vector<uint8_t> bytes = BuildLevelFile(source);
        m_Dir.WriteFile("Levels/" + file, std::string(bytes.begin(), bytes.end()));
    }

    testing_support::TempDir m_Dir;
    std::string m_Old;
};

} // namespace frontend_test
