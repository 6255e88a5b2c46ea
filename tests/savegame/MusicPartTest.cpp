// The music player's part: the state comes back as saved; tracks, themes, counts and factors the
// player cannot hold are refused and leave the state as it was.
#include "audio/Music.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

class MusicPart : public testing::Test {
protected:
    // The player's state is static and outlives a test, so it is switched on here, then emptied
    // and switched off in TearDown.
    void SetUp() override { Music::SetAllowed(1); }
    void TearDown() override {
        Music::ClearPlaylist();
        Music::SetAllowed(0);
    }
    std::string Save() {
        K_File file;
        const std::u16string path = m_Dir.Engine("music");
        EXPECT_TRUE(file.Create(path.c_str()));
        EXPECT_TRUE(Music::SaveState(file));
        file.Close();
        return m_Dir.ReadFile("music");
    }
    int Load(const std::string& bytes) {
        m_Dir.WriteFile("load", bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("load");
        return file.Open(path.c_str()) ? Music::LoadState(file) : -1;
    }
    testing_support::TempDir m_Dir;
};

TEST_F(MusicPart, TheStateRoundTripsAndBadPartsChangeNothing) {
    Music::ClearPlaylist();
    // The order is deliberately not ascending, to show that positions are kept, and 23 is the
    // highest track the player takes.
    for (int track : {5, 2, 23}) Music::AddToPlaylist(track);
    Music::SetThemeVolume(1, 0.5f);
    const std::string bytes = Save();
    // Version, enabled, current theme 2, pending -1, 3 factors, 24 entries and flags, shuffle,
    // count and position.
    ASSERT_EQ(bytes.size(), 4u * (5 + 3 + 1 + 24 + 24 + 3));
    Music::ClearPlaylist();
    // A different playlist is put in place, so the load must replace the old entries and not add
    // to them.
    Music::AddToPlaylist(7);
    ASSERT_EQ(Load(bytes), 1);
    EXPECT_EQ(Music::GetPlaylistCount(), 3);
    EXPECT_EQ(Music::GetPlaylistEntry(2), 23);
    EXPECT_TRUE(Music::IsInPlaylist(2));
    EXPECT_FALSE(Music::IsInPlaylist(7));
    EXPECT_EQ(Music::GetThemeFactor(1), 0.5f);
    EXPECT_TRUE(Save() == bytes);

    // Counts in 32-bit words, not bytes, and changes a copy, so the good part stays usable for
    // every case.
    auto withWord = [&](size_t word, int32_t v) {
        std::string b = bytes;
        std::memcpy(&b[word * 4], &v, 4);
        return b;
    };
    const float inf = std::numeric_limits<float>::infinity();
    int32_t infBits;
    std::memcpy(&infBits, &inf, 4);
    // Words 5 to 7 are the factors, 8 the slot count, 9 to 32 the entries, 33 to 56 the flags, 57
    // shuffle and 58 the count in use. A pending theme of -1 is valid, so -2 is the first bad
    // value below it.
    const struct {
        const char* what;
        std::string bytes;
    } kBad[] = {
        {"version 101", withWord(0, 101)},
        {"theme 3", withWord(2, 3)},
        {"pending theme -2", withWord(3, -2)},
        {"four themes", withWord(4, 4)},
        {"an infinite factor", withWord(5, infBits)},
        {"25 playlist slots", withWord(8, 25)},
        {"track 24", withWord(9, 24)},
        {"more in use than slots", withWord(5 + 3 + 1 + 48 + 1, 25)},
        {"truncated", bytes.substr(0, bytes.size() - 1)},
    };
    Music::ClearPlaylist();
    // One track, where the bad parts carry three, so even a partly applied load would be noticed.
    Music::AddToPlaylist(7);
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.what);
        // Clears the message of the case before, so a text found after the load belongs to this
        // one.
        K_ClearLastRefusal();
        EXPECT_EQ(Load(c.bytes), 0);
        EXPECT_FALSE(K_GetLastRefusal().empty());
        EXPECT_EQ(Music::GetPlaylistCount(), 1);
        EXPECT_TRUE(Music::IsInPlaylist(7));
    }
}

} // namespace
