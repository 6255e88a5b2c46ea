/*
 * Checks how gUnitManager turns a level's placement records into units, and how a unit created
 * under a saved handle registers itself. The fixture puts a names recorder and a refusal sink in
 * place for each test, so a test can fill a LevelMap, call CreateLevelUnits and compare the active
 * list, the refusal lines and the recorded names. Refusal offsets advance by 56 bytes per record,
 * so record 3 reports 168. The last test goes past the map and calls CreateUnit directly, with a
 * gear seam that notes the handle during set-up.
 */
#include "units/UnitManager.h"

#include "UnitTestWorld.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Refusal.h"
#include "world/LevelMap.h"

#include <cmath>
#include <string>
#include <utility>

namespace unit_level_units_test {

using namespace unit_test_world;

// The sink is a plain function with no access to the fixture, so the lines collect in a global. It
// outlives a single test, which is why SetUp clears it.
std::vector<std::string> gRefusals;
void CollectRefusal(const char* line) {
    gRefusals.push_back(line);
}

class RecordingNames : public LevelSeam {
public:
    void AddNamedObject(const K_String& name, WorldObject* pObject) override {
        // The text is copied into a std::string, so the entry stays valid after the K_String is
        // gone.
        m_Named.emplace_back(name.GetNarrow(), pObject);
    }
    std::vector<std::pair<std::string, WorldObject*>> m_Named;
};

// Sees the handle a unit has while Unit::Init registers it.
class HandleAtInit : public GearSeam {
public:
    void EquipDefaultGear(Unit* pUnit) override { m_Handles.push_back(pUnit->GetHandle()); }
    std::vector<uint32_t> m_Handles;
};

class LevelUnitsWorld : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gWorldSeams.m_pLevel = &m_Names;
        gPlayerManager.Begin();
        for (int32_t p : {0, 1, 2}) gPlayerManager.AddPlayer(p, K_String("p"), 0);
        gRefusals.clear();
        K_SetRefusalSink(&CollectRefusal);
    }
    void TearDown() override {
        // The sink goes first, so refusals raised during the rest of the teardown are not
        // collected.
        K_SetRefusalSink(nullptr);
        gPlayerManager.Release();
        UnitWorld::TearDown();
    }
    // The default name index 99 lies past the one-entry table from LoadNames, so a placement is
    // unnamed unless a test passes 0. The player is stored as an unsigned word: -1 becomes
    // 0xFFFFFFFF and must still be refused as outside 0..9.
    static PlacementRecord Placement(int32_t type, int32_t player, float x, uint32_t name = 99) {
        PlacementRecord r;
        r.m_Rotation.SetIdentity();
        r.m_Position = K_Vector3(x, 12.0f, 0.0f);
        r.m_Type = type;
        r.m_NameIndex = name;
        r.m_Values[0] = uint32_t(player);
        return r;
    }
    // The level's name table: "guard" at index 0, laid out as the level file holds it.
    static void LoadNames(LevelMap& map) {
        // The array includes the terminating zero, so six 16-bit characters add 12 bytes, low byte
        // first, to the 8 leading bytes: 20 in all.
        const char16_t text[] = u"guard";
        std::vector<uint8_t> block = {1, 0, 0, 0, 20, 0, 0, 0};
        for (char16_t c : text) block.push_back(uint8_t(c)), block.push_back(uint8_t(c >> 8));
        ASSERT_EQ(map.m_NameTable.Load(block.data(), uint32_t(block.size())), 1);
    }
    RecordingNames m_Names;
};

TEST_F(LevelUnitsWorld, PlacementsBecomeUnitsInFileOrderAndBadOnesAreRefused) {
    LevelMap map;
    LoadNames(map);
    PlacementRecord nan = Placement(5, 0, 30.0f);
    // The position stays finite, so this record is refused for its rotation alone.
    nan.m_Rotation.x = std::nanf("");
    const PlacementRecord records[] = {
        Placement(1, 2, 10.0f, 0),  // named "guard"
        Placement(-1, 0, 11.0f),    // makes nothing, silently
        Placement(79, 2, 14.0f),    // a horse: goes to player 9, not counted
        Placement(154, 0, 16.0f),   // no row for type 154
        Placement(1, 10, 18.0f),    // no player 10
        nan,
        Placement(5, 1, 20.0f, 7),  // name index past the table: unnamed
        Placement(24, -1, 22.0f),   // player -1
    };
    PlacementRecord* pStored = map.m_Units.Allocate(uint32_t(std::size(records)));
    for (const PlacementRecord& r : records) *pStored++ = r;

    // The result is 0 as soon as some record is refused, yet the good records before and after it
    // are still made.
    EXPECT_EQ(gUnitManager.CreateLevelUnits(map), 0);

    std::vector<std::pair<int32_t, int32_t>> made; // type, owner in creation order
    std::vector<float> xs;
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
        made.emplace_back(p->m_Data->m_Type, p->m_Data->m_Player);
        xs.push_back(p->m_Data->m_Position.x);
    }
    EXPECT_EQ(made, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {79, 9}, {5, 1}}));
    EXPECT_EQ(xs, (std::vector<float>{10.0f, 14.0f, 20.0f}));
    EXPECT_EQ(gRefusals, (std::vector<std::string>{
                             "level units: unit type without a row (offset 168)",
                             "level units: player outside 0..9 (offset 224)",
                             "level units: position or rotation not finite (offset 280)",
                             "level units: player outside 0..9 (offset 392)",
                         }));
    // Player 0's records were all skipped or refused, and neither counts as a creation. Player 2
    // has 1, not 2, because the horse went to player 9.
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->m_Stats.m_UnitsCreated, 0u);
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->m_Stats.m_UnitsCreated, 1u);
    EXPECT_EQ(gPlayerManager.GetPlayer(2)->m_Stats.m_UnitsCreated, 1u);
    ASSERT_EQ(m_Names.m_Named.size(), 1u);
    EXPECT_EQ(m_Names.m_Named[0].first, "guard");
    EXPECT_EQ(m_Names.m_Named[0].second, gUnitManager.GetActiveList().GetHeadNode()->m_Data);
    EXPECT_EQ(map.m_Units.m_Count, 0u); // released
}

TEST_F(LevelUnitsWorld, ALevelWithoutUnitsOrWithAFullPoolMakesWhatFits) {
    LevelMap map;
    EXPECT_EQ(gUnitManager.CreateLevelUnits(map), 1);
    // Leaves exactly one free slot: the first record takes it and the second is refused at offset
    // 1 * 56.
    for (uint32_t i = 0; i + 1 < kUnitPoolSize; ++i) ASSERT_NE(Create(1, 0), nullptr);
    map.m_Units.Allocate(2);
    map.m_Units.m_pRecords[0] = Placement(1, 0, 10.0f);
    map.m_Units.m_pRecords[1] = Placement(1, 0, 12.0f);
    EXPECT_EQ(gUnitManager.CreateLevelUnits(map), 0);
    EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), kUnitPoolSize);
    EXPECT_EQ(gRefusals, (std::vector<std::string>{"level units: no free unit slot (offset 56)"}));
}

// A saved unit has its saved handle already while it registers itself, and a refused handle
// leaves its slot's generation count as it was.
TEST_F(LevelUnitsWorld, ASavedUnitCarriesItsHandleThroughItsOwnSetUp) {
    HandleAtInit gear;
    gUnitSeams.m_pGear = &gear;
    K_Quaternion identity;
    identity.SetIdentity();
    const K_Vector3 at(10.0f, 10.0f, 0.0f);
    struct Case {
        int32_t handle;
        uint32_t expected; // 0: refused
    } cases[] = {{0xC000 + 12, 0xC000 + 12}, {0x0005, 0x0005}, {0x4000, 0x4000},
                 {0, 0}, {0x10000 + 7, 0}, {-2, 0}};
    // Units made by earlier cases stay alive, so each accepted handle needs a slot of its own: 12,
    // 5 and 0.
    for (const Case& c : cases) {
        gear.m_Handles.clear();
        Unit* pUnit = gUnitManager.CreateUnit(1, 0, at, identity, c.handle);
        if (!c.expected) {
            EXPECT_EQ(pUnit, nullptr) << c.handle;
            // An empty list shows the refusal came before the unit reached its gear step.
            EXPECT_TRUE(gear.m_Handles.empty()) << c.handle;
            continue;
        }
        ASSERT_NE(pUnit, nullptr) << c.handle;
        EXPECT_EQ(pUnit->GetHandle(), c.expected);
        EXPECT_EQ(gear.m_Handles, std::vector<uint32_t>{c.expected});
    }
    // Slot 0 went live as 0x4000 above; slot 7 was refused as 0x10007 and is fresh still.
    EXPECT_EQ(gUnitManager.CreateUnit(1, 0, at, identity, 0x4000 + 7)->GetHandle(), 0x4000 + 7u);
}

} // namespace unit_level_units_test
