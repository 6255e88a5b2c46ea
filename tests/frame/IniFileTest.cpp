/*
 * Checks how start settings are read from and written to Kaidomar.ini, using real files in a
 * temporary folder. The fixture makes that folder the current directory and refreshes the program
 * directory, so the ini functions, which take no path, find the file there. Tests then write a
 * file, call the functions and compare the parsed values or the resulting file text.
 */
#include "frame/IniFile.h"

#include "platform/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace inifile_test {

using testing_support::TempDir;

// A null narrow pointer becomes an empty string, because building a std::string from null is
// undefined.
std::string Text(const K_String& s) {
    const char* narrow = s.GetNarrow();
    return narrow ? narrow : "";
}

// The program folder is a fresh folder for each test.
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be saved before the switch, since TearDown returns to it.
        m_Previous = platform::GetCurrentDirectory();
        ASSERT_EQ(platform::SetCurrentDirectory(m_Dir.Path()), 1);
        RefreshProgramDirectory();
    }
    // Runs before m_Dir is destroyed, so the process has left the folder by then. The second
    // refresh keeps the program directory in step with the restored one.
    void TearDown() override {
        platform::SetCurrentDirectory(m_Previous);
        RefreshProgramDirectory();
    }
    TempDir m_Dir;
    std::string m_Previous;
};

TEST_F(ProgramFolder, TheFileIsInTheProgramFolder) {
    K_String path;
    GetIniFilePath(path);
    K_String expected;
    // The expected path also goes through K_String, so both sides are narrowed the same way before
    // comparison.
    expected.SetWide(m_Dir.Engine("Kaidomar.ini").c_str());
    EXPECT_EQ(Text(path), Text(expected));
}

TEST_F(ProgramFolder, StartSettings) {
    const struct {
        const char* file;
        int result;
        char16_t letter;
        const char* language;
        int32_t sound[4]; // Enabled, NumSFXChannels, SoundTimerPeriod, SoundTimerResolution
    } kCases[] = {
        {"[Language]\nLanguageCharacter=E\nLanguageString=ENG\n"
         "[Sound]\nEnabled=0\nNumSFXChannels=12\nSoundTimerPeriod=70\nSoundTimerResolution=0\n",
         1,
         u'E',
         "ENG",
         {0, 12, 70, 0}},
        // The sound keys have defaults; the language keys do not.
        {"[language]\nlanguagecharacter=G\nlanguagestring=GER\n", 1, u'G', "GER", {1, 16, 40, 5}},
        // One character and three: longer values are cut.
        {"[Language]\nLanguageCharacter=English\nLanguageString=ENGLISH\n",
         1,
         u'E',
         "ENG",
         {1, 16, 40, 5}},
        // The letter is a signed byte widened: a byte above 127 comes out negative.
        {"[Language]\nLanguageCharacter=\xC3\xA9\nLanguageString=FRA\n",
         1,
         char16_t(0xFFC3),
         "FRA",
         {1, 16, 40, 5}},
        {"[Language]\nLanguageCharacter=0\nLanguageString=ENG\n", 0, 0, "", {}},
        {"[Language]\nLanguageCharacter=\nLanguageString=ENG\n", 0, 0, "", {}},
        {"[Language]\nLanguageString=ENG\n", 0, 0, "", {}},
        {"[Language]\nLanguageCharacter=E\nLanguageString=000\n", 0, 0, "", {}},
        {"[Language]\nLanguageCharacter=E\nLanguageString=\n", 0, 0, "", {}},
        {"[Language]\nLanguageCharacter=E\n", 0, 0, "", {}},
        {"[Sound]\nEnabled=1\n", 0, 0, "", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        m_Dir.WriteFile("Kaidomar.ini", c.file);
        // A new object for each row, so values from an earlier row can't satisfy a later check.
        IniStartSettings settings;
        ASSERT_EQ(ReadIniFile(settings), c.result);
        // Rows with result 0 hold only filler in the remaining columns.
        if (!c.result) continue;
        // In the 0xC3 row, the byte is -61 as a signed char, which widens to 0xFFC3 in 16 bits.
        EXPECT_EQ(settings.m_LanguageChar, c.letter);
        EXPECT_EQ(Text(settings.m_LanguageString), c.language);
        EXPECT_EQ(settings.m_SoundEnabled, c.sound[0]);
        EXPECT_EQ(settings.m_NumSFXChannels, c.sound[1]);
        EXPECT_EQ(settings.m_SoundTimerPeriod, c.sound[2]);
        EXPECT_EQ(settings.m_SoundTimerResolution, c.sound[3]);
    }
}

TEST_F(ProgramFolder, AMissingFileFailsStartUp) {
    IniStartSettings settings;
    EXPECT_EQ(ReadIniFile(settings), 0);
}

TEST_F(ProgramFolder, NumbersAreWrittenAsSignedOrUnsignedText) {
    // With no Sound or VideoState section at the start, the writes must add both and keep the
    // Language text.
    m_Dir.WriteFile("Kaidomar.ini", "[Language]\nLanguageCharacter=E\n");
    EXPECT_EQ(WriteIniSigned("Sound", "MapSoundsEnabled", -12), 1);
    // 4294967284 is 2^32 - 12, so it shares its 32 bits with -12.
    EXPECT_EQ(WriteIniUnsigned("Sound", "NumSFXChannels", 4294967284u), 1);
    EXPECT_EQ(WriteIniUnsigned("VideoState", "Width", 800), 1);
    EXPECT_EQ(m_Dir.ReadFile("Kaidomar.ini"),
              "[Language]\nLanguageCharacter=E\n"
              "[Sound]\nMapSoundsEnabled=-12\nNumSFXChannels=4294967284\n"
              "[VideoState]\nWidth=800\n");
    // Read back as ints, both give the same 32 bits.
    EXPECT_EQ(ReadIniInt("Sound", "MapSoundsEnabled", 0), -12);
    EXPECT_EQ(ReadIniInt("Sound", "NumSFXChannels", 0), -12);
    char buffer[8];
    // The returned length, 3, leaves out the terminator.
    EXPECT_EQ(ReadIniString("VideoState", "Width", "", buffer, sizeof(buffer)), 3u);
    EXPECT_STREQ(buffer, "800");
}

} // namespace inifile_test
