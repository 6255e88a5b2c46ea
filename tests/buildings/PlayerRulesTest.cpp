/*
 * Checks that clan and world values written to a game data file reach a player manager's rules
 * unchanged. One clan row and one world row are built in memory, written to a temporary directory
 * and read back by a loader local to the test. That loader and a fresh manager then go to
 * LoadPlayerRules, so no global manager is involved.
 */
#include "buildings/PlayerManager.h"

#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "formats/DatWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the bytes instead of converting the number: 2.5f becomes 0x40200000, where a cast would
// give 2.
int32_t FloatBits(float value) {
    int32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

} // namespace

// Clan 2 and the world row as the data file holds them; the floats at 152, 156 and 160 of the
// world row sit in columns the table reads as whole words.
TEST(PlayerRules, ComeFromTheGameData) {
    std::vector<Data_Clans> clans(1);
    // The only row has index 0 but id 2, which shows below that rules are filed by clan id and not
    // by row position.
    clans[0].m_Id = 2;
    clans[0].m_RiceMaximum = 900;
    clans[0].m_RiceStorage = 300;
    clans[0].m_StartingRice = 120;
    clans[0].m_WaterMaximum = 800;
    clans[0].m_WaterStorage = 250;
    clans[0].m_StartingWater = 110;
    clans[0].m_EarnsYang = 1;
    clans[0].m_PointMultiplier = 1.25f;
    std::vector<Data_WorldVariables> world(1);
    world[0].m_LowPointCost = 40;
    world[0].m_HighPointCost = 90;
    world[0].m_ExposureDelay = 60000;
    world[0].m_DamagePointFactor = 0.5f;
    world[0].m_KillPointFactor = FloatBits(2.5f);
    world[0].m_NearPointFactor = FloatBits(1.0f);
    world[0].m_FarPointFactor = FloatBits(0.25f);
    world[0].m_PointDistanceRadius = 64;
    world[0].m_Difficulty4Factor = 3.0f;  // difficulty word 4
    world[0].m_DifficultyFactor2 = 1.75f; // word 2
    world[0].m_DifficultyFactor1 = 1.0f;  // word 1
    world[0].m_DifficultyFactor0 = 0.6f;  // word 0
    DatWriter writer;
    // The empty tables go in first, so the two set afterwards are the ones holding rows.
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Clans, clans);
    writer.SetTableRows(kDat_WorldVariables, world);
    const std::vector<uint8_t> bytes = writer.Build();
    testing_support::TempDir dir;
    dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
    K_String path;
    path.SetWide(dir.Engine("Kaidomar.Dat").c_str());
    DatLoader loader;
    ASSERT_EQ(loader.Load(path), 1);

    PlayerManager manager;
    LoadPlayerRules(loader, manager);
    EXPECT_EQ(manager.m_ClanRules[0].m_Valid, 0);
    const PlayerClanRules& lotus = manager.m_ClanRules[2];
    EXPECT_EQ(lotus.m_Valid, 1);
    EXPECT_EQ(lotus.m_RiceMaximum, 900u);
    // The storage columns arrive under another name, as the base amounts.
    EXPECT_EQ(lotus.m_RiceBase, 300u);
    EXPECT_EQ(lotus.m_StartingRice, 120u);
    EXPECT_EQ(lotus.m_WaterMaximum, 800u);
    EXPECT_EQ(lotus.m_WaterBase, 250u);
    EXPECT_EQ(lotus.m_StartingWater, 110u);
    EXPECT_EQ(lotus.m_EarnsYang, 1);
    EXPECT_EQ(lotus.m_PointMultiplier, 1.25f);
    EXPECT_EQ(manager.m_WorldRules.m_LowPointCost, 40);
    EXPECT_EQ(manager.m_WorldRules.m_HighPointCost, 90);
    EXPECT_EQ(manager.m_WorldRules.m_ExposureDelay, 60000u);
    EXPECT_EQ(manager.m_WorldRules.m_DamagePointFactor, 0.5f);
    // The word has to be read back as float bits; converting it as a number would give about 1.08
    // billion instead of 2.5.
    EXPECT_EQ(manager.m_WorldRules.m_KillPointFactor, 2.5f);
    EXPECT_EQ(manager.m_WorldRules.m_NearFactor, 1.0f);
    EXPECT_EQ(manager.m_WorldRules.m_FarFactor, 0.25f);
    EXPECT_EQ(manager.m_WorldRules.m_DistanceRadius, 64);
    // Exact comparison works even for 0.6f, since the value is only stored and copied. Words 0 to
    // 2 index this array, while word 4 has a member of its own.
    EXPECT_EQ(manager.m_WorldRules.m_DifficultyFactors[0], 0.6f);
    EXPECT_EQ(manager.m_WorldRules.m_DifficultyFactors[1], 1.0f);
    EXPECT_EQ(manager.m_WorldRules.m_DifficultyFactors[2], 1.75f);
    EXPECT_EQ(manager.m_WorldRules.m_Difficulty4Factor, 3.0f);
}
