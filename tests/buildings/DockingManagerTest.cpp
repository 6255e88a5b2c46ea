/*
 * Drives the docking manager through a fixture that puts fakes behind its two outward interfaces:
 * one answers for the buildings and logs requests, the other collects what should be drawn. A test
 * registers a building by handle, docks real units from the unit manager, advances the manager
 * with game time or frame time, and then compares entries, launch slots and logs. The managers and
 * interface pointers are globals, so the order of set-up and tear-down matters. The later tests
 * cover the saved part: its exact bytes, the refusals of a load, and the command-line tool that
 * turns it into text and back.
 */
#include "buildings/DockingManager.h"

#include "ManagerTestWorld.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/RunCommand.h"

#include <map>
#include <string>
#include <vector>

namespace docking_test {

using namespace manager_test_world;

// Built as FakeBuilding{type, owner}; the two flags then default to 0, a standing building that
// accepts units until a test sets one.
struct FakeBuilding {
    int32_t type;
    int32_t owner;
    int destroyed = 0;
    int holding = 0;
};

// Buildings by handle, and a record of what the manager asked for.
class FakeServices : public DockingServices {
public:
    int BuildingExists(uint32_t h) override { return m_Buildings.count(h) != 0; }
    // Compares the low 14 bits only, so a saved handle finds its building under a new handle:
    // 0x8005 and 0x4005 both give 5. With several matches the lowest handle wins, as the map is
    // sorted. 0 means no building.
    uint32_t ResolveSavedBuilding(uint32_t h) override {
        for (auto& [handle, b] : m_Buildings)
            if ((handle & 0x3FFF) == (h & 0x3FFF)) return handle;
        return 0;
    }
    // The Exists test must come before the subscript: operator[] on a map inserts a missing key,
    // so merely asking about an unknown handle would make that building exist.
    int32_t GetBuildingType(uint32_t h) override { return Exists(h) ? m_Buildings[h].type : -1; }
    int32_t GetBuildingOwner(uint32_t h) override { return Exists(h) ? m_Buildings[h].owner : -1; }
    // An unknown handle counts as destroyed.
    int IsBuildingDestroyed(uint32_t h) override { return Exists(h) ? m_Buildings[h].destroyed : 1; }
    int IsHoldingDockedUnits(uint32_t h) override { return Exists(h) ? m_Buildings[h].holding : 0; }
    // A combining building takes the entries over, as Building::TakeDockedUnits does.
    int TakeDockedUnits(uint32_t h) override {
        m_Calls.push_back("take " + std::to_string(h));
        // Entry 0 is removed until the manager reports nothing left, since the later entries of
        // the building move up after each removal.
        while (gDockingManager.RemoveDockedEntry(h, 0)) {
        }
        return 7;
    }
    Unit* SpawnUnit(uint32_t h, int32_t type, int32_t player) override {
        // Logged before the m_CanSpawn test, so a failed attempt shows in the log as well.
        m_Calls.push_back("spawn " + std::to_string(h));
        if (!m_CanSpawn) return nullptr;
        K_Quaternion identity;
        return gUnitManager.CreateUnit(type, player, K_Vector3(20, 20, 0), identity, -1);
    }
    void StartGroup2Effects(uint32_t h) override { m_Calls.push_back("start2 " + std::to_string(h)); }
    void StopGroup2Effects(uint32_t h) override { m_Calls.push_back("stop2 " + std::to_string(h)); }
    void GetTransform(uint32_t, K_Vector3& position, K_Quaternion& rotation) override {
        position = K_Vector3(40, 40, 0);
        rotation.SetIdentity();
    }
    // True for one player at a time; the default of -1 matches no player number.
    int HasChargingUnit(int32_t player) override { return player == m_ChargingPlayer; }
    // The fixed 12 here and the groups 4 and 6 below are what tests expect to find in the docked
    // entry, in the saved bytes and in the calls made on undocking.
    int32_t GetGearType(Unit*) override { return 12; }
    void EquipGear(Unit*, int32_t type) override { m_Calls.push_back("gear " + std::to_string(type)); }
    void GetControlGroups(Unit*, int32_t& local, int32_t& replicated) override {
        local = 4;
        replicated = 6;
    }
    void SetControlGroups(Unit*, int32_t local, int32_t replicated) override {
        m_Calls.push_back("groups " + std::to_string(local) + " " + std::to_string(replicated));
    }
    void CreateAbility(int32_t ability, int32_t owner, const K_Vector3& at, const K_Quaternion&) override {
        // Keeps the order of creation, which the tests use to see which building launched first.
        m_Abilities.push_back({ability, owner});
        m_AbilityPoints.push_back(at);
    }
    int Exists(uint32_t h) { return m_Buildings.count(h) != 0; }
    std::map<uint32_t, FakeBuilding> m_Buildings;
    std::vector<std::string> m_Calls;
    std::vector<std::pair<int32_t, int32_t>> m_Abilities;
    std::vector<K_Vector3> m_AbilityPoints;
    int m_CanSpawn = 1;
    int32_t m_ChargingPlayer = -1;
};

// Collects the handles whose full look was asked for and the launch effects in the order they
// start. Its frame clock stands at 0; the particle test passes its own times to UpdateFrame.
class FakePresentation : public DockingPresentation {
public:
    void ShowFullLook(uint32_t h) override { m_Full.push_back(h); }
    void CreateLaunchEffect(int32_t type, const K_Vector3& at) override { m_Effects.push_back({type, at}); }
    uint32_t GetFrameTime() override { return 0; }
    std::vector<uint32_t> m_Full;
    std::vector<std::pair<int32_t, K_Vector3>> m_Effects;
};

// Building types: 3 (clan 0, four units, launched by command), 9 (clan 0, four), 31 (clan 3,
// two, ability 85), 7 (clan 2, two, ability 40), 8 (clan 2, two, combines), 10 (clan 2, six).
// Ability 29 costs 5 yang and spreads its particles over 13 - 3 units.
class DockingWorld : public ManagerWorld {
protected:
    void AddRows(ManagerRows& rows) override {
        auto building = [](int32_t id, int32_t clan, int32_t capacity, int32_t ability, int32_t combine) {
            Data_Buildings b{};
            b.m_Id = id;
            b.m_Clan = clan;
            b.m_DockingCapacity = capacity;
            b.m_LaunchAbility = ability;
            b.m_CombineSeconds = combine;
            return b;
        };
        // Assigns the whole list, replacing building rows the base world may have put there, while
        // the ability row below is appended to what is already present.
        rows.m_Buildings = {building(3, 0, 4, 29, 0),  building(9, 0, 4, 29, 0),
                            building(31, 3, 2, 85, 0), building(7, 2, 2, 40, 0),
                            building(8, 2, 2, 41, 5),  building(10, 2, 6, 42, 0)};
        Data_Abilities launch{};
        launch.m_Id = 29;
        launch.m_YangCost = 5;
        launch.m_Radius = 13;
        rows.m_Abilities.push_back(launch);
    }
    // The pointers are set before Init because Init already calls the presentation to load its
    // models. The base world comes first, as its data rows and managers are what the docking
    // manager works on.
    void SetUp() override {
        ManagerWorld::SetUp();
        gDockingServices = &m_Services;
        gDockingPresentation = &m_Presentation;
        gDockingManager.Init();
    }
    // Init empties the entries and slots while the fakes can still be called. The fakes are
    // members of this fixture, so the globals must be done with them before it ends.
    void TearDown() override {
        gDockingManager.Init();
        ResetDockingServices();
        ManagerWorld::TearDown();
    }
    // Registering a handle again replaces its record and clears both flags. The handle is returned
    // so that a test can name it in the same line.
    uint32_t AddBuilding(uint32_t handle, int32_t type, int32_t owner) {
        m_Services.m_Buildings[handle] = FakeBuilding{type, owner};
        return handle;
    }
    // Makes a unit for the building's owner and docks it. Register the building first: the
    // subscript would otherwise add an unknown handle, with type and owner 0. A refused unit stays
    // in the world.
    int Dock(uint32_t building, int32_t type = 1) {
        Unit* pUnit = Create(type, m_Services.m_Buildings[building].owner);
        const int docked = gDockingManager.DockUnit(building, pUnit);
        // DockUnit copies the unit into an entry and leaves the unit itself alive, so the caller
        // frees it; otherwise it would be both docked and in the world.
        if (docked) gUnitManager.FreeUnit(pUnit);
        return docked;
    }
    // Walks the list from its head and gives one handle per entry, so a building with two docked
    // units appears twice.
    std::vector<uint32_t> EntryBuildings() {
        std::vector<uint32_t> out;
        for (auto* p = gDockingManager.GetEntries().GetHeadNode(); p; p = p->m_pNext)
            out.push_back(p->m_Data.m_Building);
        return out;
    }
    FakeServices m_Services;
    FakePresentation m_Presentation;
};

TEST_F(DockingWorld, TheFourthUnitFillsAClanZeroBuildingAndTurnsItsLook) {
    const uint32_t b = AddBuilding(0x4001, 9, 1);
    // Three units are one short of the capacity of 4 in type 9's row, so the look must not have
    // changed yet.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Dock(b), 1);
    EXPECT_EQ(gDockingManager.IsAtCapacity(b), 0);
    EXPECT_TRUE(m_Presentation.m_Full.empty());
    Unit* pFourth = Create(1, 1);
    // A health of its own proves that the entry holds this unit's value and not a default.
    pFourth->m_Health = 0x1F0000;
    ASSERT_EQ(gDockingManager.DockUnit(b, pFourth), 1);
    EXPECT_EQ(gDockingManager.IsAtCapacity(b), 1);
    EXPECT_EQ(m_Presentation.m_Full, std::vector<uint32_t>{b});
    DockingEntry e;
    // Entries are numbered from 0 within their building, so 3 is the fourth unit.
    gDockingManager.GetDockedEntry(e, b, 3);
    EXPECT_EQ(e.m_UnitType, 1);
    EXPECT_EQ(e.m_UnitHandle, pFourth->GetHandle());
    EXPECT_EQ(e.m_Health, 0x1F0000);
    EXPECT_EQ(e.m_Bay, 3);
    EXPECT_EQ(e.m_GearType, 12);
    EXPECT_EQ(e.m_CombineProgress, 1);
    EXPECT_EQ(e.m_LocalGroup, 4);
    EXPECT_EQ(e.m_ReplicatedGroup, 6);
    gDockingManager.GetDockedEntry(e, b, 4); // n equal to the count
    EXPECT_EQ(e.m_UnitType, -1);
    gDockingManager.GetDockedEntry(e, b, -1);
    EXPECT_EQ(e.m_UnitType, -1);
}

TEST_F(DockingWorld, DockedUnitsStayInTheirPlayersPopulation) {
    const uint32_t b = AddBuilding(0x4001, 9, 1);
    // Dock frees each unit after docking it, so these two can only be counted through their
    // entries.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Dock(b), 1);
    Create(1, 1);
    EXPECT_EQ(gUnitManager.GetPopulation(1), 3) << "two docked, one in the world";
    EXPECT_EQ(gUnitManager.GetPopulation(0), 0);
}

TEST_F(DockingWorld, DockingRefusesWhatCannotBeKept) {
    const uint32_t full = AddBuilding(0x4001, 7, 1);
    ASSERT_EQ(Dock(full), 1);
    ASSERT_EQ(Dock(full), 1);
    const uint32_t destroyed = AddBuilding(0x4002, 7, 1);
    m_Services.m_Buildings[destroyed].destroyed = 1;
    const uint32_t holding = AddBuilding(0x4003, 7, 1);
    m_Services.m_Buildings[holding].holding = 1;
    // This building has room and neither flag set, so in the last two cases the unit alone causes
    // the refusal.
    const uint32_t open = AddBuilding(0x4004, 7, 1);
    Unit* pDying = Create(1, 1);
    UnitOrder die{};
    die.m_Type = UnitOrders_Die;
    // The unit is still allocated; the die order at work in it is what makes it unfit to dock.
    ASSERT_EQ(pDying->PushOrder(&die, 1), 1);
    struct Case {
        const char* name;
        uint32_t building;
        Unit* pUnit;
    } cases[] = {{"a full building", full, Create(1, 1)},
                 {"a destroyed building", destroyed, Create(1, 1)},
                 {"a combining building", holding, Create(1, 1)},
                 {"no such building", 0x4009, Create(1, 1)},
                 {"a dying unit", open, pDying},
                 {"no unit", open, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(gDockingManager.DockUnit(c.building, c.pUnit), 0) << c.name;
    // Both entries belong to the full building, so none of the six refusals left an entry behind.
    EXPECT_EQ(gDockingManager.GetEntries().GetCount(), 2u);
}

// Bays go to the lowest number none of the building's first four entries uses.
TEST_F(DockingWorld, BaysAreTheLowestFreeAndAFifthUnitHasNone) {
    // Type 10 holds six units but there are only four bays, so a fifth unit docks without a place
    // to stand.
    const uint32_t b = AddBuilding(0x4001, 10, 2);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Dock(b), 1);
    std::vector<int32_t> bays;
    for (int i = 0; i < 5; ++i) {
        DockingEntry e;
        gDockingManager.GetDockedEntry(e, b, i);
        bays.push_back(e.m_Bay);
    }
    EXPECT_EQ(bays, (std::vector<int32_t>{0, 1, 2, 3, -1}));
    // The entries behind it move up, leaving bays 0, 2, 3 and none in entries 0 to 3. The next
    // unit becomes entry 4, and the lowest number those four do not use is 1.
    ASSERT_NE(gDockingManager.UndockUnit(b, 1), nullptr); // bay 1 comes free
    ASSERT_EQ(Dock(b), 1);
    DockingEntry e;
    gDockingManager.GetDockedEntry(e, b, 4);
    EXPECT_EQ(e.m_Bay, 1);
}

TEST_F(DockingWorld, ACommandLaunchNeedsTheYangOfTheLaunch) {
    const uint32_t b = AddBuilding(0x4001, 3, 1);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Dock(b), 1);
    // One point short of the launch cost of 5.
    gPlayerManager.GetPlayer(1)->AddToYangPoints(4);
    // Full means more than at capacity: the four units are there, but the owner cannot pay for the
    // launch yet.
    EXPECT_EQ(gDockingManager.IsBuildingFull(b), 0);
    const K_Vector3 target(30, 30, 0);
    EXPECT_EQ(gDockingManager.Launch(b, &target), 0);
    // A refused launch must leave the units docked.
    EXPECT_EQ(gDockingManager.CountDockedAt(b), 4);
    gDockingManager.Update(100); // type 3 waits for its owner's command
    EXPECT_EQ(gDockingManager.CountDockedAt(b), 4);
    gPlayerManager.GetPlayer(1)->AddToYangPoints(1);
    EXPECT_EQ(gDockingManager.IsBuildingFull(b), 1);
    gDockingManager.Launch(b, &target);
    // The launch consumes all four entries at once and occupies slot 0, which keeps the owner
    // because the ability itself is made some turns later.
    EXPECT_EQ(gDockingManager.CountDockedAt(b), 0);
    EXPECT_EQ(gDockingManager.GetSlot(0).m_InUse, 1);
    EXPECT_EQ(gDockingManager.GetSlot(0).m_Owner, 1);
}

TEST_F(DockingWorld, ASerpentBuildingWaitsWhileItsOwnerHasAChargingUnit) {
    const uint32_t b = AddBuilding(0x4001, 31, 3);
    ASSERT_EQ(Dock(b), 1);
    ASSERT_EQ(Dock(b), 1);
    m_Services.m_ChargingPlayer = 3;
    // Both places are taken, yet a charging unit of the owner makes the building count as not
    // full.
    EXPECT_EQ(gDockingManager.IsBuildingFull(b), 0);
    gDockingManager.Update(100);
    EXPECT_EQ(gDockingManager.CountDockedAt(b), 2);
    // Another player's charging unit does not hold back a building of player 3.
    m_Services.m_ChargingPlayer = 4;
    gDockingManager.Update(200);
    EXPECT_EQ(gDockingManager.CountDockedAt(b), 0);
    // Ability 85 is made in the same Update that empties the building, unlike ability 29, which
    // first spends time in a launch slot.
    EXPECT_EQ(m_Services.m_Abilities, (std::vector<std::pair<int32_t, int32_t>>{{85, 3}}));
}

// Entries of two full buildings interleaved: both launch in one turn, in the order of the list.
TEST_F(DockingWorld, FullBuildingsLaunchInOneTurnInListOrder) {
    const uint32_t a = AddBuilding(0x4001, 7, 1);
    const uint32_t b = AddBuilding(0x4002, 31, 2);
    const uint32_t c = AddBuilding(0x4003, 8, 5);
    // The list becomes b, a, b, c, a, c. Building b heads it and so launches before a, although a
    // has the lower handle and was registered first.
    ASSERT_EQ(Dock(b), 1);
    ASSERT_EQ(Dock(a), 1);
    ASSERT_EQ(Dock(b), 1);
    ASSERT_EQ(Dock(c), 1);
    ASSERT_EQ(Dock(a), 1);
    ASSERT_EQ(Dock(c), 1);
    gDockingManager.Update(100);
    // The combining building c adds no ability here: its row has a combine time, so it is asked to
    // take its units instead.
    EXPECT_EQ(m_Services.m_Abilities, (std::vector<std::pair<int32_t, int32_t>>{{85, 2}, {40, 1}}));
    // The combining building took its entries over itself.
    EXPECT_TRUE(EntryBuildings().empty());
    // One request for the building, not one for each of its two entries.
    EXPECT_EQ(std::count(m_Services.m_Calls.begin(), m_Services.m_Calls.end(), "take " + std::to_string(c)), 1);
}

TEST_F(DockingWorld, UndockingBringsTheUnitBackAndStopsEffectsWithTheLastEntry) {
    const uint32_t a = AddBuilding(0x4001, 10, 1);
    const uint32_t b = AddBuilding(0x4002, 10, 1);
    Unit* pUnit = Create(1, 1);
    // Health, stamina and war party get values a new unit would be unlikely to have, so finding
    // them again shows they went through the entry.
    pUnit->m_Health = 0x200000;
    pUnit->m_Stamina = 0x80000;
    pUnit->m_WarParty = 3;
    ASSERT_EQ(gDockingManager.DockUnit(a, pUnit), 1);
    gUnitManager.FreeUnit(pUnit);
    ASSERT_EQ(Dock(b), 1);
    // Drops what docking logged, so the comparison below covers the undocking alone.
    m_Services.m_Calls.clear();
    Unit* pBack = gDockingManager.UndockUnit(a, 0);
    ASSERT_TRUE(pBack);
    EXPECT_EQ(pBack->m_Health, 0x200000);
    EXPECT_EQ(pBack->m_Stamina, 0x80000);
    EXPECT_EQ(pBack->m_WarParty, 3);
    // 16385 is 0x4001 in decimal. The unit is made first because groups and gear are applied to
    // it. No stop is logged although a is now empty, since b still holds an entry.
    EXPECT_EQ(m_Services.m_Calls, (std::vector<std::string>{"spawn 16385", "groups 4 6", "gear 12"}));
    m_Services.m_Calls.clear();
    ASSERT_TRUE(gDockingManager.UndockUnit(b, 0));
    // 16386 is 0x4002; with its unit gone no entry is left, and only now do the effects stop.
    EXPECT_EQ(m_Services.m_Calls.back(), "stop2 16386");
    EXPECT_EQ(gDockingManager.UndockUnit(b, 0), nullptr);
}

// A building that cannot make the unit keeps it docked in its place, unless it is destroyed.
TEST_F(DockingWorld, AnUndockThatMakesNoUnitKeepsTheEntryUnlessTheBuildingIsGone) {
    const uint32_t a = AddBuilding(0x4001, 10, 1);
    // The middle unit gets type 79, so its entry can be recognised by its position afterwards.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Dock(a, i == 1 ? 79 : 1), 1);
    m_Services.m_CanSpawn = 0;
    EXPECT_EQ(gDockingManager.UndockUnit(a, 1), nullptr);
    DockingEntry e;
    gDockingManager.GetDockedEntry(e, a, 1);
    // Still at index 1: a failed undock must not move the entry to the end of the list.
    EXPECT_EQ(e.m_UnitType, 79);
    EXPECT_EQ(gDockingManager.CountDockedAt(a), 3);
    // Spawning still fails, but a destroyed building can never release the unit later, so the
    // entry is dropped and the count goes from 3 to 2.
    m_Services.m_Buildings[a].destroyed = 1;
    EXPECT_EQ(gDockingManager.UndockUnit(a, 1), nullptr);
    EXPECT_EQ(gDockingManager.CountDockedAt(a), 2);
}

// Eight launches in flight: a ninth waits with its units; a slot is free again once its ability
// is made, with no frame drawn.
TEST_F(DockingWorld, LaunchSlotsFreeWhenTheirAbilityIsMade) {
    // Type 9 launches from Update without a command. The handles run from 0x4001 to 0x4009, one
    // building more than there are slots.
    for (uint32_t i = 0; i < 9; ++i) {
        const uint32_t b = AddBuilding(0x4001 + i, 9, 1);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(Dock(b), 1);
    }
    uint32_t now = 0;
    // Advances in whole turns, moving the timer before the manager, because Update is given the
    // time the timer has just reached. It does nothing when the time asked for has already passed.
    auto turnTo = [&](uint32_t until) {
        while (now < until) {
            now += GameTimer::kTurnStep;
            gGameTimer.AdvanceTurn(now, GameTimer::kTurnStep);
            gDockingManager.Update(gGameTimer.GetGameTime());
        }
    };
    turnTo(100);
    for (int32_t s = 0; s < kDockingLaunchSlots; ++s) EXPECT_EQ(gDockingManager.GetSlot(s).m_InUse, 1);
    // The first turn gives the slots to the first eight buildings, and the ninth keeps its four
    // units.
    EXPECT_EQ(gDockingManager.CountDockedAt(0x4009), 4);
    turnTo(1700);
    EXPECT_TRUE(m_Services.m_Abilities.empty());
    EXPECT_EQ(gDockingManager.CountDockedAt(0x4009), 4);
    // Launched at 100, the abilities are absent at 1700 and present at 1800, all eight in the same
    // turn.
    turnTo(1800);
    EXPECT_EQ(m_Services.m_Abilities.size(), 8u);
    EXPECT_EQ(m_Services.m_Abilities[0], (std::pair<int32_t, int32_t>{29, 1}));
    turnTo(1900); // the ninth takes a slot now
    EXPECT_EQ(gDockingManager.CountDockedAt(0x4009), 0);
    EXPECT_EQ(gDockingManager.GetSlot(0).m_InUse, 1);
    // The slots came free in turn 1800, yet the ninth launch is stamped 1900: it starts in the
    // turn after.
    EXPECT_EQ(gDockingManager.GetSlot(0).m_LaunchTime, 1900u);
}

TEST_F(DockingWorld, LaunchParticlesStayOnTheMap) {
    // The two edges of the map in x, where particles spread around the target would otherwise land
    // outside.
    for (float x : {0.0f, 100.0f}) {
        // Frees the slot of the previous pass, so StartLaunch returns index 0 each time.
        gDockingManager.Init();
        ASSERT_EQ(gDockingManager.StartLaunch(1, K_Vector3(x, 50, 0), K_Quaternion()), 0);
        const DockingLaunchSlot& slot = gDockingManager.GetSlot(0);
        for (const DockingLaunchEffect& e : slot.m_Effects) {
            EXPECT_GE(e.m_Position.x, 0.0f);
            EXPECT_LE(e.m_Position.x, 100.0f - 0.01f);
            EXPECT_LE(e.m_StartTime, 2000u);
        }
        // Every particle starts in the frames within 2000 ms, 8 of type 132 then 24 of 356.
        m_Presentation.m_Effects.clear();
        // The last frames lie beyond the latest permitted start of 2000, so no particle can still
        // be waiting when the 32 are counted.
        for (uint32_t t = 0; t <= 2100; t += 50) gDockingManager.UpdateFrame(t);
        ASSERT_EQ(m_Presentation.m_Effects.size(), 32u);
        EXPECT_EQ(slot.m_Particles, 0);
    }
}

// The saved part laid out by hand: count, entries of 15 words (13 before version 7), "GOOD" and
// the marker counter's byte.
std::string Words(std::initializer_list<uint32_t> words) {
    // Lowest byte first, whatever the machine's own order: 0x4005 becomes 05 40 00 00.
    std::string out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(char((w >> (8 * i)) & 0xFF));
    return out;
}

TEST_F(DockingWorld, TheSavedPartIsByteExactForEachVersion) {
    const uint32_t b = AddBuilding(0x4005, 10, 1);
    Unit* pUnit = Create(1, 1);
    pUnit->m_Health = 0x10000;
    pUnit->m_Stamina = 0x20000;
    pUnit->m_WarParty = -1;
    // Sets the game time before docking, because the entry records when its unit docked.
    gGameTimer.AdvanceTurn(100, GameTimer::kTurnStep);
    ASSERT_EQ(gDockingManager.DockUnit(b, pUnit), 1);
    const uint32_t handle = pUnit->GetHandle();
    // The count followed by the 13 words that versions 5 to 7 share. 0xFFFFFFFF is the war party
    // of -1 and 12 the gear type from the fake; version 7 appends the two control groups.
    const std::string head = Words({1, 0x4005, 1, handle, 0x10000, 0x20000, 100, 80, 0xFFFFFFFF, 12,
                                    100, 1, 0, 0});
    struct Case {
        int32_t version;
        std::string bytes;
    } cases[] = {{7, head + Words({4, 6}) + "GOOD" + char(9)},
                 {6, head + "GOOD" + char(9)},
                 {5, head + "GOOD" + char(9)},
                 {4, ""}};
    for (const Case& c : cases) {
        const std::u16string path = m_Dir.Engine("docking" + std::to_string(c.version));
        K_File out;
        ASSERT_TRUE(out.Create(path.c_str()));
        // The caller passes the marker counter, 9, and it is written as the single byte after
        // GOOD.
        ASSERT_EQ(WriteDockingPart(out, c.version, gDockingManager.GetEntries(), 9), 1);
        ASSERT_TRUE(out.Close());
        EXPECT_EQ(m_Dir.ReadFile("docking" + std::to_string(c.version)), c.bytes) << c.version;

        // Read back into the game: the groups of an older part are 0; below 5 nothing changes.
        K_File in;
        ASSERT_TRUE(in.Open(path.c_str()));
        // Must equal the byte in the file; a load that reads the marker moves it on to 10, while
        // version 4 has no part and leaves it at 9.
        uint32_t counter = 9;
        ASSERT_EQ(gDockingManager.Load(in, c.version, counter), 1) << c.version;
        // The reader must stop exactly at the end of its part, because whatever follows in a save
        // starts there.
        EXPECT_EQ(in.Tell(), int64_t(c.bytes.size()));
        EXPECT_EQ(counter, c.version >= 5 ? 10u : 9u);
        DockingEntry e;
        gDockingManager.GetDockedEntry(e, b, 0);
        EXPECT_EQ(e.m_UnitHandle, handle);
        // The condition groups as (7 and up, or below 5) ? 4 : 0. Version 4 reads nothing, so the
        // entry docked earlier keeps its group.
        EXPECT_EQ(e.m_LocalGroup, c.version >= 7 || c.version < 5 ? 4 : 0) << c.version;
        EXPECT_EQ(gDockingManager.GetEntries().GetCount(), 1u);
        gDockingManager.Init();
        // The unit was not freed after the first docking, so it can dock again under the same
        // handle, which the expected bytes contain.
        ASSERT_EQ(gDockingManager.DockUnit(b, pUnit), 1); // back as written for the next case
        gDockingManager.GetEntries().GetHeadNode()->m_Data.m_DockTime = 100;
    }
}

TEST_F(DockingWorld, ALoadRefusesBrokenPartsAndDropsEntriesWithoutTheirBuilding) {
    // 0x8005 shares its low 14 bits with the registered 0x4005 and resolves to it; 0x4006 in the
    // next entry matches no building.
    const std::string entry1 = Words({0x8005, 1, 0x4000, 1, 1, 100, 80, 0, 0xFFFFFFFF, 0, 1, 0, 0, 0, 0});
    const std::string entry2 = Words({0x4006, 1, 0x4001, 1, 1, 100, 80, 0, 0xFFFFFFFF, 0, 1, 0, 0, 0, 0});
    const std::string bad = Words({0x4005, 300, 0x4001, 1, 1, 100, 80, 0, 0xFFFFFFFF, 0, 1, 0, 0, 0, 0});
    AddBuilding(0x4005, 10, 1);
    // The offsets in the refusals count from the start of the part. The count is at 0, and the
    // marker or the first entry at 4. At 8 stands the counter byte after a marker, or the unit
    // type, second word of the first entry. The huge count must fail too, although 0xFFFFFFFF
    // entries of 60 bytes overflow a 32-bit size.
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        const char* refusal;
    } cases[] = {
        {"count past the end", Words({3}) + entry1 + "GOOD" + char(0), 0, "docking entry count past the end of the part (offset 0)"},
        {"a huge count", Words({0xFFFFFFFF}) + "GOOD" + char(0), 0, "docking entry count past the end of the part (offset 0)"},
        {"no count", "", 0, "docking entry count truncated (offset 0)"},
        {"a marker that is not GOOD", Words({0}) + "GOAD" + char(0), 0, "docking validation marker is not GOOD (offset 4)"},
        {"a marker out of order", Words({0}) + "GOOD" + char(1), 0, "docking part's validation marker out of order (offset 8)"},
        {"a unit type without a row", Words({1}) + bad + "GOOD" + char(0), 0, "docked unit type without a row (offset 8)"},
        {"a building that is gone", Words({2}) + entry2 + entry1 + "GOOD" + char(0), 1, ""},
    };
    for (const Case& c : cases) {
        m_Dir.WriteFile("part", c.bytes);
        K_File in;
        ASSERT_TRUE(in.Open(m_Dir.Engine("part").c_str()));
        // The last refusal is global, so it is cleared to keep one case's line out of the next.
        K_ClearLastRefusal();
        uint32_t counter = 0;
        EXPECT_EQ(gDockingManager.Load(in, 7, counter), c.result) << c.name;
        const std::string& line = K_GetLastRefusal();
        // Compares only the tail, as the line may carry text in front. A line shorter than the
        // expected text is taken whole, since the subtraction would wrap around.
        EXPECT_EQ(line.substr(line.size() < std::strlen(c.refusal) ? 0 : line.size() - std::strlen(c.refusal)),
                  c.refusal) << c.name;
    }
    // The last case kept the entry of the building that resolved, under its current handle.
    EXPECT_EQ(EntryBuildings(), std::vector<uint32_t>{0x4005});
}

// The docking models only draw the waiting units: one that will not load is reported by name and
// the set-up goes on.
TEST_F(DockingWorld, AModelThatFailsToLoadIsReportedNotFatal) {
    // Reports failure by returning 0, with the number of the failing model and its name; the
    // number selects which of the two messages the manager records.
    class FailingModels : public FakePresentation {
    public:
        int LoadModels(int32_t& failed, const char*& pName) override {
            failed = m_Failed;
            pName = "dock_model";
            return 0;
        }
        int32_t m_Failed = 1;
    } models;
    // Points the global at a local object, so it must be set back before this function ends:
    // TearDown calls Init, which uses the presentation.
    gDockingPresentation = &models;
    struct Case {
        int32_t failed;
        const char* line;
    } cases[] = {{1, "DockingManager: Ronwick Model Initialization Failed : (dock_model)"},
                 {2, "DockingManager: Ronin Model Initialization Failed : (dock_model)"}};
    for (const Case& c : cases) {
        models.m_Failed = c.failed;
        K_ClearLastRefusal();
        gDockingManager.Init();
        EXPECT_EQ(K_GetLastRefusal(), c.line);
    }
    const uint32_t b = AddBuilding(0x4001, 7, 1);
    // Docking still works after a set-up in which the models did not load.
    EXPECT_EQ(Dock(b), 1);
    gDockingPresentation = &m_Presentation;
}

// build, dump, build gives the same bytes for each version's layout; a refused part prints the
// reader's line.
TEST(DockingRecordTool, BuildDumpBuildKeepsTheBytes) {
    testing_support::TempDir dir;
    const std::string kdata = KDATA_PATH;
    // The 13 values common to versions 5 to 7, in decimal: 16389 is 0x4005 and 65536 is 0x10000.
    // Version 7 lines add two more.
    const std::string entry = " 16389 1 16384 65536 131072 100 80 -1 12 100 1 0 0";
    struct Case {
        int32_t version;
        std::string source;
        size_t size;
    } cases[] = {
        {7, "Version 7\nMarker 9\nCount 2\nEntry0" + entry + " 4 6\nEntry1" + entry + " -1 0\n", 4 + 120 + 5},
        {6, "Version 6\nMarker 255\nCount 1\nEntry0" + entry + "\n", 4 + 52 + 5},
        {5, "Version 5\nMarker 0\nCount 0\n", 4 + 5},
        {4, "Version 4\n", 0},
    };
    for (const Case& c : cases) {
        const std::string v = std::to_string(c.version);
        dir.WriteFile("src" + v, c.source);
        ASSERT_EQ(testing_support::RunCommand(kdata + " record build docking '" + dir.Native("src" + v) + "' '" +
                                              dir.Native("a" + v) + "'"),
                  0)
            << c.version;
        EXPECT_EQ(dir.ReadFile("a" + v).size(), c.size);
        std::string text;
        // The version is passed in because the part's bytes do not contain it.
        ASSERT_EQ(testing_support::RunCommand(kdata + " record dump docking '" + dir.Native("a" + v) + "' " + v, &text), 0);
        // The sources are written exactly as the dump prints them, so the text must match to the
        // last character.
        EXPECT_EQ(text, c.source) << c.version;
        dir.WriteFile("dump" + v, text);
        ASSERT_EQ(testing_support::RunCommand(kdata + " record build docking '" + dir.Native("dump" + v) + "' '" +
                                              dir.Native("b" + v) + "'"),
                  0);
        EXPECT_EQ(dir.ReadFile("a" + v), dir.ReadFile("b" + v)) << c.version;
    }
    // A version-7 part read as version 6 leaves bytes over, and a short one is refused with why.
    std::string text;
    // 2>&1 brings the error output into the captured text, and the expected exit status is 1.
    EXPECT_EQ(testing_support::RunCommand(kdata + " record dump docking '" + dir.Native("a7") + "' 6 2>&1", &text), 1);
    // 60 bytes leave 56 after the count, while the two entries it announces need 120.
    dir.WriteFile("short", dir.ReadFile("a7").substr(0, 60));
    EXPECT_EQ(testing_support::RunCommand(kdata + " record dump docking '" + dir.Native("short") + "' 2>&1", &text), 1);
    EXPECT_NE(text.find("docking entry count past the end of the part (offset 0)"), std::string::npos) << text;
}

} // namespace docking_test
