// The interface's part of a saved game: the hidden in-game layer, the allowed techniques and the
// demolish switch come back; older parts read what they hold; a part the console cannot take is
// refused before anything changes.
#include "interface/Console.h"
#include "interface/GoalsScreen.h"
#include "interface/Interface2D.h"
#include "interface/Interface2D_IO.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Saves a known state, changes it to the opposite and loads it back. Both directions go through a
// real file, so the tests can also cut or alter the bytes in between.
class InterfaceStatePart : public testing::Test {
protected:
    void SetUp() override {
        interface2d_globals::BuildInterface2D();
        // The set gets its size before any bit is set. 81 is the last of the 82 bits and 4 stays
        // clear, so a set that comes back shifted or cut short would show.
        Console::GetState().m_TechniqueMask.Resize(Console::kTechniqueCount);
        Console::GetState().m_TechniqueMask.Set(3);
        Console::GetState().m_TechniqueMask.Set(81);
        Console::EnableDemolish(0);
        // A fade of no length followed by an update leaves the layer hidden, which is the state
        // the tests save.
        gInterface2D.GetLayer(0).FadeOut(0.0f);
        gInterface2D.GetLayer(0).Update(0);
    }
    void TearDown() override {
        Console::Reset();
        Console::GetState().m_TechniqueMask.Free();
        Console::EnableDemolish(1);
        interface2d_globals::DestroyInterface2D();
    }
    std::string Save() {
        K_File file;
        EXPECT_TRUE(file.Create(m_Dir.Engine("part").c_str()));
        EXPECT_TRUE(SaveInterfaceState(file));
        file.Close();
        return m_Dir.ReadFile("part");
    }
    // -1 means that the file did not open, which keeps it apart from a refusal, 0. m_Left is the
    // number of bytes the load did not read; 0 shows that it took exactly its own part.
    int Load(const std::string& bytes) {
        m_Dir.WriteFile("part", bytes);
        K_File file;
        if (!file.Open(m_Dir.Engine("part").c_str())) return -1;
        const int ok = LoadInterfaceState(file);
        m_Left = file.GetSize() - file.Tell();
        return ok;
    }
    // The opposite of what SetUp made: no technique, demolish on, layer fading in. Whatever
    // matches the saved state after a load must therefore have come from the part.
    static void Clear() {
        Console::GetState().m_TechniqueMask.ClearAll();
        Console::EnableDemolish(1);
        gInterface2D.GetLayer(0).FadeIn(0.0f);
    }
    // The four bytes in the machine's own order, for comparison with the saved bytes and for
    // building parts by hand.
    static std::string Word(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

    testing_support::TempDir m_Dir;
    int64_t m_Left = 0;
};

TEST_F(InterfaceStatePart, TheLayerTechniquesAndDemolishSwitchComeBack) {
    const std::string bytes = Save();
    // Version 102, mode 1 (hidden), flag 0, no goal, the 82-bit set, the switch.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 16), Word(102) + Word(1) + Word(0) + Word(-1));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), Word(0));
    Clear();
    ASSERT_EQ(Load(bytes), 1) << K_GetLastRefusal();
    EXPECT_EQ(m_Left, 0);
    gInterface2D.GetLayer(0).Update(0);
    EXPECT_TRUE(gInterface2D.GetLayer(0).IsHidden());
    EXPECT_TRUE(Console::IsTechniqueAllowed(3));
    EXPECT_TRUE(Console::IsTechniqueAllowed(81));
    EXPECT_FALSE(Console::IsTechniqueAllowed(4));
    EXPECT_EQ(Console::GetState().m_bDemolishEnabled, 0);
    // Saving the loaded state must give the same bytes, which also covers fields that have no
    // check of their own here.
    EXPECT_EQ(Save(), bytes);

    // Version 100 holds the mode and the flag only (mode 0 with the flag clear: shown).
    Clear();
    // Clear has just switched demolish on, so it is switched off again: a version 100 part has no
    // such switch, and the 0 must survive the load.
    Console::EnableDemolish(0);
    ASSERT_EQ(Load(Word(100) + Word(0) + Word(0)), 1);
    EXPECT_EQ(m_Left, 0);
    EXPECT_EQ(Console::GetState().m_bDemolishEnabled, 0);
    EXPECT_FALSE(gInterface2D.GetLayer(0).IsHidden());
}

TEST_F(InterfaceStatePart, APartTheConsoleCannotTakeChangesNothing) {
    const std::string bytes = Save();
    std::string wideSet = bytes;
    const uint32_t bits = 83;
    // The set begins after four words, at byte 16, and its bit count is the second word there, at
    // byte 20. 83 is one more than the console's 82.
    std::memcpy(&wideSet[16 + 4], &bits, 4);
    // The last two parts end in the middle of a word: one byte short leaves three bytes of the
    // switch, and 14 bytes leave two of the goal, which starts at byte 12. Such a part must be
    // refused even though everything before the cut is good.
    const struct {
        const char* m_Name;
        std::string m_Bytes;
    } cases[] = {
        {"version 103", Word(103) + bytes.substr(4)},
        {"version 99", Word(99) + bytes.substr(4)},
        {"technique set above 82 bits", wideSet},
        {"no demolish switch", bytes.substr(0, bytes.size() - 1)},
        {"no goal", bytes.substr(0, 14)},
    };
    // Once is enough for all the cases, since a refused part must leave this state as it is for
    // the next one.
    Clear();
    for (const auto& c : cases) {
        EXPECT_EQ(Load(c.m_Bytes), 0) << c.m_Name;
        EXPECT_EQ(Console::GetState().m_bDemolishEnabled, 1) << c.m_Name;
        EXPECT_FALSE(Console::IsTechniqueAllowed(3)) << c.m_Name;
        EXPECT_FALSE(gInterface2D.GetLayer(0).IsHidden()) << c.m_Name;
    }
}

} // namespace
