// The computer-player profiles' part: bytes laid by hand, the round trip, and refusals that
// leave the list as it was.
#include "ai/AIPlayerProfileManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Lays the expected part bytes by hand, independently of the saving code. Numbers go in with the
// machine's own byte order, and each call returns the object so that calls can be chained.
struct Bytes {
    std::string b;
    Bytes& I32(int32_t v) { return Raw(&v, 4); }
    Bytes& F32(float v) { return Raw(&v, 4); }
    Bytes& Raw(const void* p, size_t n) {
        b.append(static_cast<const char*>(p), n);
        return *this;
    }
    // A text is a zero byte, a character count that includes the terminator, then the UTF-16
    // characters. "Default" gives 0, 8 and 16 bytes of text; an empty text stops after a count of
    // 0, with no terminator.
    Bytes& Text(const char16_t* t) {
        const uint32_t size = uint32_t(std::char_traits<char16_t>::length(t));
        b += char(0);
        if (size == 0) return I32(0);
        I32(int32_t(size + 1));
        return Raw(t, (size + 1) * 2);
    }
};

class AIProfilesPart : public testing::Test {
protected:
    // The profile manager is global and loading sets its difficulty word, so both are put back for
    // the next test.
    void TearDown() override {
        gSavedGame.m_pFile = nullptr;
        gAIPlayerProfileManager.Reset();
        gAIPlayerProfileManager.m_DifficultyWord = 1;
    }
    // The marker counter is set to 7 before the step runs, so the part opens with GOOD and byte 7,
    // as the hand-laid bytes do.
    std::string Save() {
        K_File file;
        const std::u16string path = m_Dir.Engine("part");
        EXPECT_TRUE(file.Create(path.c_str()));
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = 7;
        EXPECT_TRUE(RunSavedGameSaveStep(kStepAIPlayerProfileManager));
        gSavedGame.m_pFile = nullptr;
        file.Close();
        return m_Dir.ReadFile("part");
    }
    // Returns -1 when the file cannot be opened, so that this cannot pass for a refusal, which is
    // 0. The saved game's file pointer is cleared before the local file goes out of scope.
    int Load(const std::string& bytes) {
        m_Dir.WriteFile("load", bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("load");
        if (!file.Open(path.c_str())) return -1;
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = 7;
        const int ok = RunSavedGameLoadStep(kStepAIPlayerProfileManager);
        gSavedGame.m_pFile = nullptr;
        return ok;
    }
    testing_support::TempDir m_Dir;
};

TEST_F(AIProfilesPart, HandLaidBytesRoundTripAndBadPartsChangeNothing) {
    Bytes b;
    // The version lies at byte 5, the difficulty word at 9 and the profile count at 13; the
    // refusal cases overwrite these positions.
    b.Raw("GOOD\7", 5).I32(100).I32(2).I32(2);
    b.Text(u"Default");
    b.Text(u"");
    for (int k = 0; k < kAIProfileValueCount; ++k) b.F32(50.0f);
    b.Text(u"Raider");
    b.Text(u"Raider.ini");
    // Rising values show a shifted or swapped field: the healer usage, at k = 10, must read 100.
    for (int k = 0; k < kAIProfileValueCount; ++k) b.F32(float(k * 10));
    ASSERT_EQ(Load(b.b), 1);
    ASSERT_EQ(gAIPlayerProfileManager.GetCount(), 2u);
    EXPECT_EQ(gAIPlayerProfileManager.m_DifficultyWord, 2);
    EXPECT_EQ(std::string(gAIPlayerProfileManager.GetProfile(1)->m_FileName.GetNarrow()),
              "Raider.ini");
    EXPECT_EQ(gAIPlayerProfileManager.GetValue(1, kAIHealerUsage), 100.0f);
    EXPECT_TRUE(Save() == b.b);
    // The data tool: dump, build, the same bytes.
    m_Dir.WriteFile("part.bin", b.b);
    const std::string kdata = std::string("'") + KDATA_PATH + "' record ";
    std::string text;
    ASSERT_EQ(testing_support::RunCommand(
                  kdata + "dump aiprofiles '" + m_Dir.Native("part.bin") + "'", &text),
              0);
    EXPECT_NE(text.find("File \"Raider.ini\"\nAggressiveness 0\n"), std::string::npos) << text;
    m_Dir.WriteFile("part.txt", text);
    ASSERT_EQ(testing_support::RunCommand(kdata + "build aiprofiles '" + m_Dir.Native("part.txt") +
                                          "' '" + m_Dir.Native("back.bin") + "'"),
              0);
    EXPECT_TRUE(m_Dir.ReadFile("back.bin") == b.b);

    auto withWord = [&](size_t at, int32_t v) {
        std::string c = b.b;
        std::memcpy(&c[at], &v, 4);
        return c;
    };
    // The value written is infinity. It replaces the last four bytes, which are the second
    // profile's healer usage.
    std::string nan = b.b;
    const float bad = std::numeric_limits<float>::infinity();
    std::memcpy(&nan[nan.size() - 4], &bad, 4);
    const struct {
        const char* what;
        std::string bytes;
        int result;
    } kCases[] = {
        {"version 101", withWord(5, 101), 0},
        {"count above the bytes left", withWord(13, 1000), 0},
        {"negative count", withWord(13, -1), 0},
        {"wrong marker number", std::string("GOOD\6", 5) + b.b.substr(5), 0},
        {"truncated", b.b.substr(0, b.b.size() - 2), 0},
        {"an infinite value reads as 0", nan, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        gAIPlayerProfileManager.Reset();
        // One known profile is in the list before each load, so a refusal that emptied or extended
        // the list would show.
        gAIPlayerProfileManager.AddProfile(K_String(u"Kept"), std::array<float, 11>{}.data());
        K_ClearLastRefusal();
        EXPECT_EQ(Load(c.bytes), c.result);
        if (c.result == 0) {
            EXPECT_FALSE(K_GetLastRefusal().empty());
            ASSERT_EQ(gAIPlayerProfileManager.GetCount(), 1u);
            EXPECT_EQ(std::string(gAIPlayerProfileManager.GetProfile(0)->m_DisplayName.GetNarrow()),
                      "Kept");
        }
    }
    // The last case loads, so the list now holds its two profiles in place of "Kept", and the
    // infinite healer usage has become 0.
    EXPECT_EQ(gAIPlayerProfileManager.GetValue(1, kAIHealerUsage), 0.0f);
}

} // namespace
