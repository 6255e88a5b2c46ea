// The battle gear's part: items of live units come back attached to their units with their rows
// (saving again gives the same bytes), an item whose unit died is not written, and a part naming
// what the game cannot hold is refused before any item is taken.
#include "buildings/BuildingTestWorld.h"

#include "database/Data_Combat.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "support/TempDir.h"
#include "units/RiziruGear.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
using namespace building_test_world;

// The head is 13 bytes: version at 0, marker at 4 and item count at 9. The fields are packed, so
// the words after the marker are not aligned.
constexpr size_t kGearHead = 4 + 5 + 4;
// 38 bytes for each item. Within an item the record version is at 0, the gear type at 9 and the
// ability in the last word, at 34.
constexpr size_t kGearItemSize = 4 + 5 + 8 + 5 + 16;

class GearPart : public BuildingWorld {
protected:
    // Adds rows for types 7 and 8, the ones the tests create. The ability must be set to -1 by
    // hand, because the braces would leave it 0.
    void ChangeGear(std::vector<Data_RiziruGear>& gear) override {
        for (int32_t id : {7, 8}) {
            Data_RiziruGear g{};
            g.m_Id = id;
            g.m_Ability = -1;
            gear.push_back(g);
        }
    }
    void SetUp() override {
        BuildingWorld::SetUp();
        riziru_gear_globals::BuildRiziruGearManager();
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
    }
    // The world goes first, while the gear manager still exists, since units hold pointers to the
    // manager's items.
    void TearDown() override {
        BuildingWorld::TearDown();
        gRiziruGearManager.Shutdown();
        riziru_gear_globals::DestroyRiziruGearManager();
    }
    Unit* MakeUnit(float x) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(1, 0, K_Vector3(x, 40.0f, 0.0f), identity, -1);
    }
    std::string Save() {
        K_File file;
        const std::u16string path = m_Dir.Engine("gear");
        EXPECT_TRUE(file.Create(path.c_str()));
        // The marker counter is shared through the global saved game. Saving and loading both
        // start it at 0, so each run goes through the same counter values.
        gSavedGame.m_MarkerCounter = 0;
        EXPECT_EQ(SaveRiziruGearPart(file), 1);
        file.Close();
        return m_Dir.ReadFile("gear");
    }
    int Load(const std::string& bytes) {
        m_Dir.WriteFile("load", bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("load");
        gSavedGame.m_MarkerCounter = 0;
        return file.Open(path.c_str()) ? LoadRiziruGearPart(file) : -1;
    }
    testing_support::TempDir m_Dir;
};

TEST_F(GearPart, ItemsOfLiveUnitsComeBackAttached) {
    Unit* a = MakeUnit(10.0f);
    Unit* b = MakeUnit(20.0f);
    Unit* gone = MakeUnit(30.0f);
    // An item and its unit point at each other. The test sets the unit's side here, and the load
    // has to restore both.
    a->m_pRiziruGear = gRiziruGearManager.CreateRiziruGear(7, a, -1);
    a->m_pRiziruGear->m_Active = 1;
    b->m_pRiziruGear = gRiziruGearManager.CreateRiziruGear(8, b, -1);
    gRiziruGearManager.CreateRiziruGear(8, gone, -1); // its unit dies before the save
    gUnitManager.FreeUnit(gone);
    const std::string bytes = Save();
    // Three items were created but two are written: 13 + 2 * 38 = 89 bytes.
    ASSERT_EQ(bytes.size(), kGearHead + 2 * kGearItemSize);

    gRiziruGearManager.Reset();
    // Reset must also clear the unit's pointer, or the load below would be refused because the
    // unit already carries gear.
    ASSERT_EQ(a->m_pRiziruGear, nullptr);
    ASSERT_EQ(Load(bytes), 1) << K_GetLastRefusal();
    EXPECT_EQ(Save(), bytes);
    ASSERT_NE(a->m_pRiziruGear, nullptr);
    EXPECT_EQ(a->m_pRiziruGear->m_GearType, 7);
    EXPECT_EQ(a->m_pRiziruGear->m_Active, 1);
    EXPECT_EQ(a->m_pRiziruGear->m_pUnit, a);
    // The row is a pointer, so it has to be found again from the stored gear type.
    EXPECT_NE(a->m_pRiziruGear->m_pRow, nullptr);
    EXPECT_EQ(b->m_pRiziruGear->m_GearType, 8);
    // Each pool item must be in one of the two lists, so a load that lost an item or took one too
    // many would break this sum.
    EXPECT_EQ(gRiziruGearManager.GetActiveList().GetCount() + gRiziruGearManager.GetFreeList().GetCount(),
              kRiziruGearPoolSize);

    // Loading the same items again over units that carry them is refused whole.
    K_ClearLastRefusal();
    EXPECT_EQ(Load(bytes), 0);
    EXPECT_NE(K_GetLastRefusal().find("battle gear unit already carries gear"), std::string::npos);
    // Still the two items from the first load, not four.
    EXPECT_EQ(gRiziruGearManager.GetActiveList().GetCount(), 2u);
}

TEST_F(GearPart, RefusedPartsTakeNoItem) {
    Unit* a = MakeUnit(10.0f);
    a->m_pRiziruGear = gRiziruGearManager.CreateRiziruGear(7, a, -1);
    const std::string good = Save();
    gRiziruGearManager.Reset();
    struct Case {
        size_t at;
        uint32_t value;
        const char* refusal;
    };
    // The part holds one item, so 51 bytes. A count of 2 fails because only one record follows.
    // The type is at 13 + 9 = 22 and the ability at 13 + 34 = 47, the last word of the part.
    const Case kCases[] = {
        {0, 101, "battle gear part version is not 100"},
        {4, 0x444F4F48, "battle gear marker is wrong"},
        {9, 2, "battle gear count above the free items or the bytes left"},
        {9, 2001, "battle gear count above the free items or the bytes left"},
        {kGearHead, 102, "battle gear record version is not 100 or 101"},
        {kGearHead + 9, 3, "battle gear type without a row"},
        {kGearHead + 34, 4000, "battle gear ability outside the pool"},
    };
    for (const Case& c : kCases) {
        std::string bad = good;
        std::memcpy(&bad[c.at], &c.value, 4);
        EXPECT_EQ(Load(bad), 0) << c.at;
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << c.at << ": " << K_GetLastRefusal();
        // Both sides are checked: no item left the free list, and the unit was given no pointer.
        EXPECT_EQ(gRiziruGearManager.GetActiveList().GetCount(), 0u) << c.at;
        EXPECT_EQ(a->m_pRiziruGear, nullptr) << c.at;
    }
    // The count of 1 still asks for 38 bytes, but 37 are left.
    EXPECT_EQ(Load(good.substr(0, good.size() - 1)), 0);
    EXPECT_EQ(gRiziruGearManager.GetActiveList().GetCount(), 0u);
}

} // namespace
