// The players' part: every stored member comes back (saving again gives the same bytes), an
// expansion record switches the game to expansion, an old part without statistics keeps them,
// and a part with a value the players cannot hold is refused whole.
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

class PlayersPart : public testing::Test {
protected:
    void SetUp() override {
        m_Expansion = gGameSetup.m_bExpansion;
        gGameSetup.m_bExpansion = 0;
        gPlayerManager.m_ClanRules[1].m_RiceBase = 500;
        gPlayerManager.m_ClanRules[1].m_WaterBase = 400;
        MakePlayers();
    }
    void TearDown() override {
        gPlayerManager.Release();
        gPlayerManager.m_ClanRules[1] = PlayerClanRules();
        gGameSetup.m_bExpansion = m_Expansion;
    }
    // Players 0 and 1 and the creatures' player 9, with something in every block.
    static void MakePlayers() {
        PlayerManager& m = gPlayerManager;
        m.Begin();
        m.AddPlayer(0, K_String("Ann"), 1);
        m.AddPlayer(1, K_String("Bob"), 1);
        m.AddPlayer(9, K_String("Wild"), 0);
        m.SetLocalPlayerId(1);
        Player& a = *m.GetPlayer(0);
        a.SetInGame(1);
        a.SetComputer(1);
        a.SetColour(3);
        a.SetAlly(1);
        a.SetCeaseFire(4);
        a.SetStartPosition(K_Vector3(10.5f, 20.25f, 1.0f));
        a.SetCameraPosition(8, K_Vector3(1.0f, 2.0f, 3.0f));
        a.AddRice(120, 1);
        a.AddWater(30, 1);
        a.AddToYinPoints(2);
        a.LearnTechnique(5);
        a.MarkTechniqueInProgress(81, 1);
        a.m_Stats.m_UnitsCreated = 7;
        a.m_HadBuilding = 1;
        a.m_HasUnit = 1;
        m.AddStat(1, kStatUnitsKilled, 4);
        m.AddStat(1, kStatHeroesSummoned + 2, 6);
        m.AddStat(1, kStatUnitsLostTo + 3, 8);
        m.AddStat(1, kStatBuildingsLostTo + 9, 9);
    }
    std::string Save() {
        K_File file;
        const std::u16string path = m_Dir.Engine("players");
        EXPECT_TRUE(file.Create(path.c_str()));
        gSavedGame.m_MarkerCounter = 0;
        EXPECT_EQ(SavePlayersPart(file), 1);
        file.Close();
        return m_Dir.ReadFile("players");
    }
    int Load(const std::string& bytes) {
        m_Dir.WriteFile("load", bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("load");
        gSavedGame.m_MarkerCounter = 0;
        return file.Open(path.c_str()) ? LoadPlayersPart(file) : -1;
    }
    // A game whose players differ from the saved ones in every way the tests look at.
    static void MakeOtherPlayers() {
        gPlayerManager.Begin();
        gPlayerManager.AddPlayer(0, K_String("Other"), 0);
        gPlayerManager.GetPlayer(0)->SetColour(7);
        gPlayerManager.SetLocalPlayerId(0);
        gPlayerManager.AddStat(1, kStatUnitsKilled, 1);
    }
    static size_t NameSize(const char* name) {
        return 1 + 4 + 2 * (std::strlen(name) + 1); // form, size, wide text and terminator
    }
    testing_support::TempDir m_Dir;
    uint32_t m_Expansion = 0;
};

constexpr size_t kHead = 4 + 5 + 8 + 5 + 4;
constexpr size_t kStatsSize = 5 + 4 + 10 * 160 + 5;

TEST_F(PlayersPart, EveryStoredMemberComesBack) {
    const std::string bytes = Save();
    MakeOtherPlayers();
    ASSERT_EQ(Load(bytes), 1);
    const PlayerManager& m = gPlayerManager;
    EXPECT_EQ(m.GetLocalPlayerId(), 1);
    const Player& a = *m.GetPlayer(0);
    EXPECT_EQ(std::string(a.GetName().GetNarrow()), "Ann");
    EXPECT_EQ(a.GetClan(), 1);
    EXPECT_EQ(a.GetColour(), 3);
    EXPECT_TRUE(a.IsComputer() && a.IsAlly(1) && a.HasCeaseFire(4) && !a.IsAlly(2));
    EXPECT_EQ(a.GetRice(), 120u);
    EXPECT_EQ(a.GetRiceLimit(), 500u);
    EXPECT_EQ(a.GetYin(), 2u);
    EXPECT_TRUE(a.HasTechnique(5) && a.IsTechniqueInProgress(81) && !a.HasTechnique(6));
    EXPECT_EQ(a.GetCameraPosition(8).z, 3.0f);
    EXPECT_EQ(a.m_Stats.m_UnitsCreated, 7u);
    EXPECT_EQ(a.m_HadBuilding, 1);
    EXPECT_EQ(m.GetStat(1, kStatUnitsKilled), 4u);
    EXPECT_EQ(m.GetStat(1, kStatHeroesSummoned + 2), 6u);
    EXPECT_EQ(m.GetStat(1, kStatUnitsLostTo + 3), 8u);
    EXPECT_EQ(m.GetStat(1, kStatBuildingsLostTo + 9), 9u);
    EXPECT_EQ(std::string(m.GetPlayer(1)->GetName().GetNarrow()), "Bob");
    EXPECT_TRUE(Save() == bytes);
}

TEST_F(PlayersPart, ExpansionRecordsAndOldPartsLoad) {
    gGameSetup.m_bExpansion = 1;
    const std::string expansion = Save();
    uint32_t word;
    std::memcpy(&word, &expansion[kHead], 4);
    EXPECT_EQ(word, 0x80000066u);
    gGameSetup.m_bExpansion = 0;
    ASSERT_EQ(Load(expansion), 1);
    EXPECT_EQ(gGameSetup.m_bExpansion, 1u);

    // Version 100 holds no statistics: the game's stay as the set-up left them.
    gGameSetup.m_bExpansion = 0;
    std::string old = Save().substr(0, expansion.size() - kStatsSize);
    const int32_t v100 = 100;
    std::memcpy(&old[0], &v100, 4);
    MakeOtherPlayers();
    ASSERT_EQ(Load(old), 1);
    EXPECT_EQ(gPlayerManager.GetStat(1, kStatUnitsKilled), 1u);
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetColour(), 3);
}

TEST_F(PlayersPart, BadPartsAreRefusedWhole) {
    const std::string bytes = Save();
    // Offsets within player 0's record (it starts at kHead).
    const size_t index = kHead + 9, clan = index + 4;
    const size_t state = clan + 4 + NameSize("Ann") + 5 + 108 + 5;
    const size_t start = state + 28 + NameSize("Ann") + 4;
    const size_t resources = start + 12 + 4 * 8 + 5;
    const size_t riceCount = resources + 16 + 480 + 8;
    const size_t record = bytes.size() - kStatsSize - kHead; // both records alike in size
    auto withWord = [&](size_t at, uint32_t v) {
        std::string b = bytes;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    auto twice = [&](std::string b) {
        std::memcpy(&b[kHead + record / 2 + 9], &b[index], 4); // player 1's indexes name 0
        std::memcpy(&b[state + record / 2], &b[index], 4);
        return b;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    const struct {
        const char* what;
        std::string bytes;
    } kBad[] = {
        {"part version 103", withWord(0, 103)},
        {"local player 10", withWord(9, 10)},
        {"ten records", withWord(22, 10)},
        {"record version 101", withWord(kHead, 101)},
        {"player 9 written", withWord(index, 9)},
        {"indexes of one record differ", withWord(state, 1)},
        {"clan 6", withWord(state + 28 + NameSize("Ann"), 6)},
        {"start position not a number", withWord(start + 4, nanBits)},
        {"income ring of 31", withWord(riceCount, 31)},
        {"a wrong marker", withWord(kHead + 4, 0)},
        {"one player twice", twice(bytes)},
        {"statistics count 11", withWord(bytes.size() - kStatsSize + 5, 11)},
        {"truncated", bytes.substr(0, bytes.size() - 1)},
        {"truncated in a record", bytes.substr(0, resources)},
    };
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.what);
        MakeOtherPlayers();
        gGameSetup.m_bExpansion = 0;
        K_ClearLastRefusal();
        EXPECT_EQ(Load(c.bytes), 0);
        EXPECT_FALSE(K_GetLastRefusal().empty());
        EXPECT_EQ(gPlayerManager.GetLocalPlayerId(), 0);
        EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetColour(), 7);
        EXPECT_EQ(gPlayerManager.GetPlayer(1), nullptr);
        EXPECT_EQ(gPlayerManager.GetStat(1, kStatUnitsKilled), 1u);
    }
}

} // namespace
