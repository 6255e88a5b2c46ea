// The local selection: picking with fake rays and rectangles, the relation filter, sorting,
// local control groups and pruning, each with the selection commands it sends.
#include "UnitTestWorld.h"
#include "units/PlayerSelections.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "world/ObjectGridTree.h"
#include "world/WorldSeams.h"

#include <string>
#include <vector>

namespace {

using unit_test_world::UnitWorld;

// Player 0 is local; 1 is allied with it, 2 and 3 are its enemies, 4 is neither.
class TestRelations : public MovePlayerSeam {
public:
    // The sides multiply to -1 just when one is 1 and the other -1. Players 0 and 2 give 1 * -1 =
    // -1, while players 2 and 3 give 1 and player 4 gives 0, so neither of those pairs is hostile.
    int AreEnemies(int a, int b) override { return Side(a) * Side(b) == -1; }
    // The a == b test makes a player its own ally whatever its side, so the local player's units
    // also pass a test for allies. Players 2 and 3 share side -1 but are not allied with each
    // other.
    int AreAllies(int a, int b) override { return a == b || (Side(a) == 1 && Side(b) == 1); }
    static int Side(int p) { return p == 0 || p == 1 ? 1 : (p == 2 || p == 3 ? -1 : 0); }
};

// A fake ray hits the units standing within 0.5 of its origin's x; a rectangle holds the units
// whose x lies in [x0, x1]. Commands and interface calls are recorded as text.
class RecordingSeam : public LocalSelectionSeam {
public:
    void SendCommand(int32_t id, int32_t value) override {
        // Commands 2 and 4 are logged as the bare id and their value is dropped; the others become
        // "id:value", such as "21:3" for command 21 with value 3.
        m_Log.push_back(std::to_string(id) + (id == 2 || id == 4 ? "" : ":" + std::to_string(value)));
    }
    // A key other than kShift reports the Ctrl state, so a test drives both modifiers through two
    // fields.
    int IsKeyPressed(int32_t key) override { return key == kShift ? m_Shift : m_Ctrl; }
    void ResetCommandMode() override { ++m_ModeResets; }
    void CancelMouseAction() override { ++m_MouseCancels; }
    int HitTestModel(Unit* p, const PickRay& ray) override {
        // Both bounds are strict and the fixture's units stand 2 apart, so a ray hits at most one
        // of them: a ray at x 12 takes 11.5 to 12.5, which is B alone.
        return p->m_Position.x > ray.m_Origin.x - 0.5f && p->m_Position.x < ray.m_Origin.x + 0.5f;
    }
    int IsInScreenRect(Unit* p, const ScreenRect& r) override {
        // Both edges count as inside, and the rectangle's y range is not looked at. With m_X0
        // greater than m_X1 nothing matches, so the corners have to be in order by the time they
        // get here.
        return p->m_Position.x >= r.m_X0 && p->m_Position.x <= r.m_X1;
    }
    int IsUnitVisible(int, Unit* p) override {
        // The player argument is ignored: a unit in m_Hidden is hidden from everybody. The list is
        // searched by pointer, so entering a unit twice changes nothing.
        for (Unit* h : m_Hidden)
            if (h == p) return 0;
        return 1;
    }
    // Building 77 belongs to the local player; the other building the tests use, 78, belongs to
    // enemy player 2.
    int GetBuildingOwner(uint32_t b) override { return b == 77 ? 0 : 2; }
    int IsBuildingVisible(int, uint32_t) override { return m_BuildingVisible; }
    // The id indexes m_BuildingFlags directly, so a building id used in these tests has to stay
    // below 100.
    void SetBuildingSelected(uint32_t b, int on) override { m_BuildingFlags[b] = on; }
    // One group number stands for all buildings here, and the reverse lookup answers it with
    // building 77.
    int GetBuildingLocalGroup(uint32_t) override { return m_BuildingGroup; }
    void SetBuildingLocalGroup(uint32_t, int g) override { m_BuildingGroup = g; }
    uint32_t FindBuildingOfLocalGroup(int, int g) override {
        return g == m_BuildingGroup ? 77 : kNoBuilding;
    }
    // Reading the log also empties it, so an expectation sees just the commands sent since the
    // previous Take.
    std::vector<std::string> Take() {
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }
    std::vector<std::string> m_Log;
    std::vector<Unit*> m_Hidden;
    int m_Shift = 0, m_Ctrl = 0, m_ModeResets = 0, m_MouseCancels = 0, m_BuildingVisible = 1;
    int m_BuildingGroup = -1;
    int m_BuildingFlags[100] = {};
};

class SelectionManagerTest : public UnitWorld {
protected:
    // The ranks decide the order in the expected strings: type 30 (C and F) has rank 3 and sorts
    // before type 1 with rank 1, which is why own units A, B, C come out as "CAB".
    void AddData(DatWriter&, std::vector<Data_Units>& units) override {
        for (Data_Units& u : units) {
            if (u.m_Id == 1) u.m_Rank = 1;
            if (u.m_Id == 30) u.m_Rank = 3;
        }
    }
    // Both managers have to be built before their Init calls, and the fakes are connected before
    // the units exist, so that each selection a test makes runs against the recorded seam and the
    // test relations.
    void SetUp() override {
        UnitWorld::SetUp();
        selection_manager_globals::BuildSelectionManager();
        riziru_gear_globals::BuildRiziruGearManager();
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
        ASSERT_EQ(gSelectionManager.Init(), 1);
        gSelectionManager.SetSeam(&m_Seam);
        gSelectionManager.SetLocalPlayer(0);
        gMoveSeams.m_pPlayers = &m_Relations;
        // Own soldiers A, B, own ranged C, allied D, enemies E and F, a unit of player 4 at 22.
        const int32_t kTypes[] = {1, 1, 30, 1, 1, 30, 1};
        // Types and owners are matched by index, and the index also gives the letter and the
        // position: D is index 3, so type 1, owner 1, x = 10 + 2 * 3 = 16.
        const int32_t kOwners[] = {0, 0, 0, 1, 2, 3, 4};
        for (int i = 0; i < 7; ++i) {
            m_Units[i] = Create(kTypes[i], kOwners[i], 10.0f + 2.0f * float(i), 10.0f);
            ASSERT_NE(m_Units[i], nullptr);
            // The fakes compare m_Position.x with exact bounds, so it is set here once more,
            // whatever Create made of the coordinate.
            m_Units[i]->m_Position.x = 10.0f + 2.0f * float(i);
            gObjectGridTree.GetVisibleList(kVisibleUnits).AddTail(m_Units[i]);
        }
    }
    // The visible list goes first because it holds plain pointers to units. The selection manager
    // is shut down before the base teardown but destroyed after it, so the object still exists
    // while the world is taken down. The gear manager outlives the units too, since some of them
    // point to gear it created.
    void TearDown() override {
        gObjectGridTree.GetVisibleList(kVisibleUnits).RemoveAll();
        ResetMoveSeams();
        gSelectionManager.Shutdown();
        UnitWorld::TearDown();
        selection_manager_globals::DestroySelectionManager();
        gRiziruGearManager.Shutdown();
        riziru_gear_globals::DestroyRiziruGearManager();
    }

    static PickRay RayAt(float x) { return PickRay{K_Vector3(x, 10.0f, 50.0f), K_Vector3(0.0f, 0.0f, -1.0f)}; }
    PickRay RayOn(char name) { return RayAt(m_Units[name - 'A']->m_Position.x); }
    static ScreenRect Box(float x0, float x1) { return ScreenRect{x0, 0.0f, x1, 100.0f}; }
    Unit* U(char name) { return m_Units[name - 'A']; }
    std::string H(char name) { return std::to_string(U(name)->GetHandle()); }

    // The local selection as unit names, in order.
    std::string Selection() {
        // Units outside the seven add no letter, so a test that expects others has to compare
        // pointers or counts instead.
        std::string names;
        K_List<Unit*>::Node* cursor;
        for (Unit* p = gSelectionManager.GetFirstLocalSelected(cursor); p;
             p = gSelectionManager.GetNextLocalSelected(cursor))
            for (int i = 0; i < 7; ++i)
                if (m_Units[i] == p) names += char('A' + i);
        return names;
    }
    void Preselect(const char* names) {
        // SelectUnit is called directly, without the click's relation filter, so a mixed selection
        // such as "ABE" can be set up. Taking the log afterwards leaves a test with just the
        // commands of the step it examines.
        for (const char* p = names; *p; ++p) gSelectionManager.SelectUnit(U(*p));
        m_Seam.Take();
    }
    // Commands with unit names in place of handles.
    std::vector<std::string> Commands() {
        // An entry such as "0:" plus A's handle becomes "0:A". Group and building commands such as
        // "21:3" or "3:77" start with another digit and keep their number, even if it equals a
        // handle.
        std::vector<std::string> log = m_Seam.Take();
        for (std::string& entry : log)
            for (int i = 0; i < 7; ++i)
                if (entry.size() > 2 && entry.substr(2) == std::to_string(m_Units[i]->GetHandle()) &&
                    (entry[0] == '0' || entry[0] == '1'))
                    entry = entry.substr(0, 2) + char('A' + i);
        return log;
    }

    TestRelations m_Relations;
    RecordingSeam m_Seam;
    Unit* m_Units[7] = {};
};

// One row: the selection before the click, the modifiers and target, then the expected selection
// in order and the commands that this click alone sends.
struct ClickCase {
    const char* m_Name;
    const char* m_Before;
    int m_Building; // a building is selected before the click
    int m_Shift, m_Ctrl;
    char m_Target;  // the unit under the ray; '-' for empty ground
    const char* m_After;
    std::vector<std::string> m_Commands;
};

// An observer sees everything until it selects something: the fog asks the replicated
// selection, which every machine shares, never the local one.
TEST_F(SelectionManagerTest, TheFogAsksTheReplicatedSelectionNotTheLocalOne) {
    // A local selection must not count here: if the fog read it, machines with different local
    // selections would get different answers.
    UnitSeam& seam = GetUnitSeam();
    gSelectionManager.SelectUnit(m_Units[0]);
    ASSERT_EQ(gSelectionManager.GetSelectionCount(), 1u);
    EXPECT_EQ(seam.HasSelection(0), 0);
    PlayerSelections& replicated = gSelectionManager.GetPlayerSelections();
    replicated.AddToPlayerSelection(2, m_Units[4]);
    ASSERT_FALSE(m_Units[4]->IsInactive());
    EXPECT_EQ(seam.HasSelection(2), 1);
    EXPECT_EQ(seam.HasSelection(0), 0);
    // Player numbers outside the valid range, below it or past its end, are answered with 0 like a
    // player without a selection.
    EXPECT_EQ(seam.HasSelection(-1), 0);
    EXPECT_EQ(seam.HasSelection(10), 0);
    replicated.ClearPlayerSelection(2);
    EXPECT_EQ(seam.HasSelection(2), 0);
}

TEST_F(SelectionManagerTest, ClicksAsATable) {
    // Commands follow the order of picking, while the selection is sorted afterwards without a
    // command of its own. Ctrl on E sends "0:E" and then "0:F", yet the result reads "FE" because
    // F has rank 3. A click without Shift sends 2 first, even when nothing was selected.
    const ClickCase kCases[] = {
        {"plain click", "", 0, 0, 0, 'E', "E", {"2", "0:E"}},
        {"plain click replaces", "AB", 0, 0, 0, 'D', "D", {"2", "0:D"}},
        {"plain click on nothing", "AB", 1, 0, 0, '-', "", {"2", "4"}},
        {"shift-click deselects", "AB", 0, 1, 0, 'A', "B", {"1:A"}},
        {"own filter rejects an enemy", "A", 0, 1, 0, 'E', "A", {}},
        {"allied filter takes own units", "D", 0, 1, 0, 'B', "DB", {"0:B"}},
        {"hostile filter takes another enemy", "E", 0, 1, 0, 'F', "FE", {"0:F"}},
        {"shift with a building does nothing", "", 1, 1, 0, 'A', "", {}},
        {"neutral unit, no filter", "", 0, 0, 0, 'G', "G", {"2", "0:G"}},
        {"ctrl on own: same type in view", "D", 0, 0, 1, 'A', "AB", {"2", "0:A", "0:B"}},
        {"ctrl on enemy: every hostile", "", 0, 0, 1, 'E', "FE", {"2", "0:E", "0:F"}},
        {"ctrl on allied: other allied players", "", 0, 0, 1, 'D', "D", {"2", "0:D"}},
        {"ctrl on neither", "", 0, 0, 1, 'G', "", {"2"}},
        {"shift-ctrl keeps the own filter", "C", 0, 1, 1, 'E', "C", {}},
    };
    for (const ClickCase& c : kCases) {
        SCOPED_TRACE(c.m_Name);
        // State left by the previous row is cleared first; the commands this may cause are thrown
        // away by the Take inside Preselect, which runs even for an empty string.
        gSelectionManager.DeselectAllUnits();
        gSelectionManager.DeselectBuilding(1);
        Preselect(c.m_Before);
        if (c.m_Building) {
            gSelectionManager.SelectBuilding(77);
            m_Seam.Take();
        }
        m_Seam.m_Shift = c.m_Shift;
        m_Seam.m_Ctrl = c.m_Ctrl;
        // The units stand between x 10 and 22, so a ray at 90 is a click on empty ground.
        gUnitManager.ClickSelect(c.m_Target == '-' ? RayAt(90.0f) : RayOn(c.m_Target));
        // The modifiers are released at once, so they cannot influence the clean-up of the next
        // row.
        m_Seam.m_Shift = m_Seam.m_Ctrl = 0;
        EXPECT_EQ(Selection(), c.m_After);
        EXPECT_EQ(Commands(), c.m_Commands);
        EXPECT_EQ(gSelectionManager.GetHoverCount(), 0u);
    }
}

// m_Replace makes the box start a new selection even while Shift is held; m_X0 and m_X1 are the
// horizontal edges that decide which units are inside.
struct BoxCase {
    const char* m_Name;
    const char* m_Before;
    int m_Shift, m_Replace;
    float m_X0, m_X1;
    const char* m_After;
};

// Own units win over hostile ones and hostile over allied. The box from 15 to 19 holds D (16) and
// E (18) and yields E. G is neither friend nor enemy: alone in a box it leads to the hostile
// choice, which then rejects it. With Shift the first selected unit sets the filter, so D admits A
// and B, since own units count as allied.
TEST_F(SelectionManagerTest, BoxesAsATable) {
    // Positions: A 10, B 12, C 14, D 16, E 18, F 20, G 22.
    const BoxCase kCases[] = {
        {"own and foreign: own only", "", 0, 0, 9.0f, 23.0f, "CAB"},
        {"enemies only", "", 0, 0, 17.0f, 21.0f, "FE"},
        {"allied only", "", 0, 0, 15.0f, 17.0f, "D"},
        {"allied and hostile: hostile", "", 0, 0, 15.0f, 19.0f, "E"},
        {"neutral counts as hostile, selects none", "", 0, 0, 21.0f, 23.0f, ""},
        {"shift adds by the first unit's relation", "D", 1, 0, 9.0f, 13.0f, "DAB"},
        {"shift with an own first unit", "A", 1, 0, 11.0f, 19.0f, "CAB"},
        {"replace overrides shift", "A", 1, 1, 17.0f, 19.0f, "E"},
    };
    for (const BoxCase& c : kCases) {
        SCOPED_TRACE(c.m_Name);
        gSelectionManager.DeselectAllUnits();
        Preselect(c.m_Before);
        m_Seam.m_Shift = c.m_Shift;
        // The ray at x 0 hits no unit, so the result comes from the rectangle alone.
        gUnitManager.BoxSelect(RayAt(0.0f), Box(c.m_X0, c.m_X1), c.m_Replace);
        m_Seam.m_Shift = 0;
        EXPECT_EQ(Selection(), c.m_After);
        // The candidate list has to be empty again after a box, or its units would leak into the
        // next one.
        EXPECT_EQ(gSelectionManager.m_BoxList.GetCount(), 0u);
    }
}

TEST_F(SelectionManagerTest, CandidatesLeaveOutHiddenDeadAndTowerUnits) {
    m_Seam.m_Hidden.push_back(U('A'));
    U('B')->m_Garrisoned = 1;
    // A (10), B (12) and C (14) all lie in this box; A is hidden and B is in a tower, which leaves
    // C.
    gUnitManager.BoxSelect(RayAt(0.0f), Box(9.0f, 15.0f), 0);
    EXPECT_EQ(Selection(), "C");
    // PickUnit tests no visibility but skips units in towers.
    EXPECT_EQ(gUnitManager.PickUnit(RayOn('A'), 1), U('A'));
    EXPECT_EQ(gUnitManager.PickUnit(RayOn('B'), 1), nullptr);
    EXPECT_EQ(gUnitManager.PickUnit(RayAt(90.0f), 0), nullptr);
}

TEST_F(SelectionManagerTest, SelectUnitLimits) {
    U('B')->m_Garrisoned = 1;
    gSelectionManager.SelectUnit(U('A'));
    // Selecting a unit again adds no second entry and sends no second command; B is refused
    // because it is garrisoned.
    gSelectionManager.SelectUnit(U('A'));
    gSelectionManager.SelectUnit(U('B'));
    EXPECT_EQ(Selection(), "A");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"0:A"}));
    // 90 units fill the selection: the 91st is refused and nothing is sent.
    for (int i = 0; i < 89; ++i) gSelectionManager.SelectUnit(Create(1, 0, 30.0f + float(i % 50), 40.0f));
    // A and the 89 new units make 90; their commands are dropped here so that the refusal of C can
    // be checked against an empty log.
    m_Seam.Take();
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), 90u);
    gSelectionManager.SelectUnit(U('C'));
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), 90u);
    EXPECT_EQ(U('C')->m_Selected, 0);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(SelectionManagerTest, SortPutsGearFirstThenRank) {
    // Ranks: A, B and D 1; C 3. B carries gear; D rides a horse that carries gear.
    Unit* pHorse = Create(79, 0, 40.0f, 10.0f);
    pHorse->m_pRiziruGear = gRiziruGearManager.CreateRiziruGear(7, pHorse, -1);
    // D carries no gear itself and is ranked with the gear bearers through its mount. That puts D
    // and B ahead of C despite C's higher rank; D and B tie on rank 1 and keep the order they had
    // in "ACDB", and C (3) comes before A (1).
    U('D')->m_pMount = pHorse;
    U('B')->m_pRiziruGear = gRiziruGearManager.CreateRiziruGear(7, U('B'), -1);
    Preselect("ACDB");
    gSelectionManager.SortSelection();
    EXPECT_EQ(Selection(), "DBCA");
    // The link was set on the rider's side alone, so it is undone by hand before the fixture takes
    // the units down.
    U('D')->m_pMount = nullptr;
}

TEST_F(SelectionManagerTest, AllOnScreenAndHover) {
    Unit* pPeasant = Create(5, 0, 30.0f, 10.0f);
    gObjectGridTree.GetVisibleList(kVisibleUnits).AddTail(pPeasant);
    gUnitManager.SelectAllOnScreen();
    EXPECT_EQ(Selection(), "CAB");
    // The corners are given in reverse, as when dragging from bottom right to top left. The fake
    // matches nothing between 15 and 9, so three hits show that the corners are put in order
    // first.
    gUnitManager.UpdateHoverInRect(RayAt(0.0f), ScreenRect{15.0f, 100.0f, 9.0f, 0.0f});
    EXPECT_EQ(gSelectionManager.GetHoverCount(), 3u);
    EXPECT_EQ(U('B')->m_Hover, 1);
    // Hovering at the cursor replaces the earlier hover set instead of adding to it, and the units
    // that drop out lose their mark.
    gUnitManager.UpdateHoverAtCursor(RayOn('E'));
    EXPECT_EQ(gSelectionManager.GetHoverCount(), 1u);
    EXPECT_EQ(U('B')->m_Hover, 0);
    EXPECT_EQ(U('E')->m_Hover, 1);
    gSelectionManager.ClearHover();
    EXPECT_EQ(U('E')->m_Hover, 0);
}

TEST_F(SelectionManagerTest, GroupOf120SelectsTheFirst90InUnitListOrder) {
    std::vector<Unit*> group;
    for (int i = 0; i < 120; ++i) group.push_back(Create(1, 0, 30.0f + float(i % 60), 50.0f + float(i / 60)));
    // A selection holds at most 90 units, so the group of 120 is built in two halves of 60.
    // AddToGroup keeps the earlier members, where AssignGroup would take the group from them.
    for (int start = 0; start < 120; start += 60) {
        gSelectionManager.DeselectAllUnits();
        for (int i = start; i < start + 60; ++i) gSelectionManager.SelectUnit(group[size_t(i)]);
        gSelectionManager.AddToGroup(4);
    }
    m_Seam.Take();
    EXPECT_EQ(gSelectionManager.CountGroupUnits(4), 120);
    gSelectionManager.SelectGroup(4);
    EXPECT_EQ(m_Seam.m_MouseCancels, 1);
    // One group command stands for the whole selection; no separate command goes out for each of
    // the 90 units.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"23:4"}));
    ASSERT_EQ(gSelectionManager.GetSelectionCount(), 90u);
    K_List<Unit*>::Node* cursor;
    Unit* p = gSelectionManager.GetFirstLocalSelected(cursor);
    for (int i = 0; i < 90; ++i, p = gSelectionManager.GetNextLocalSelected(cursor)) ASSERT_EQ(p, group[size_t(i)]);
    EXPECT_EQ(group[90]->m_Selected, 0);
    // Not every unit of group 4 is selected.
    EXPECT_EQ(gSelectionManager.GetSelectionGroup(), -1);
}

TEST_F(SelectionManagerTest, GroupKeys) {
    Preselect("ABE");
    gSelectionManager.AssignGroup(3);
    // Units up to the first foreign one take the group.
    EXPECT_EQ(U('A')->m_LocalGroup, 3);
    EXPECT_EQ(U('B')->m_LocalGroup, 3);
    EXPECT_EQ(U('E')->m_LocalGroup, -1);
    // With E gone the selection is exactly the members of group 3, A and B, and that is what makes
    // GetSelectionGroup report 3.
    gSelectionManager.DeselectUnit(U('E'), 1);
    EXPECT_EQ(gSelectionManager.GetSelectionGroup(), 3);
    gSelectionManager.SelectUnit(U('C'));
    EXPECT_EQ(gSelectionManager.GetSelectionGroup(), -1); // every unit of 3, plus one of none
    m_Seam.Take();
    // With 1 as second argument the unit is deselected without a command: the log checked below
    // holds nothing for C or A.
    gSelectionManager.DeselectUnit(U('C'), 1);
    gSelectionManager.DeselectUnit(U('A'), 1);
    gSelectionManager.AssignGroup(3); // reassigning takes the group from A
    EXPECT_EQ(U('A')->m_LocalGroup, -1);
    EXPECT_EQ(gSelectionManager.CountGroupUnits(3), 1);
    // Of these two calls with -1 just one shows up in the log, as "21:-1"; afterwards B belongs to
    // no group.
    gSelectionManager.AddToGroup(-1);
    gSelectionManager.AssignGroup(-1);
    EXPECT_EQ(U('B')->m_LocalGroup, -1);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"21:3", "21:-1"}));

    // A building of the group is selected alone.
    gSelectionManager.SelectBuilding(77);
    gSelectionManager.AssignGroup(5);
    EXPECT_EQ(m_Seam.m_BuildingGroup, 5);
    EXPECT_EQ(gSelectionManager.GetSelectionGroup(), 5);
    // No unit is in group 5 at this point, so the count of 1 is the building itself.
    EXPECT_EQ(gSelectionManager.CountGroupUnits(5), 1);
    gSelectionManager.DeselectBuilding(0);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"3:77", "21:5", "4"}));
    Preselect("AB");
    // Writing the field directly puts a unit into the building's group, so that SelectGroup has to
    // choose between the two; the building wins and A and B are deselected.
    U('A')->m_LocalGroup = 5;
    m_Seam.Take();
    gSelectionManager.SelectGroup(5);
    EXPECT_EQ(gSelectionManager.GetSelectedBuilding(), 77u);
    EXPECT_EQ(m_Seam.m_BuildingFlags[77], 1);
    EXPECT_EQ(Selection(), "");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"23:5"})); // no deselection goes out
}

TEST_F(SelectionManagerTest, PruningDropsHiddenForeignUnitsOnly) {
    // E comes first and is an enemy, which makes this a foreign selection that may be pruned; the
    // hidden F is dropped with its own deselect command.
    Preselect("EF");
    m_Seam.m_Hidden.push_back(U('F'));
    gSelectionManager.PruneHiddenSelection();
    EXPECT_EQ(Selection(), "E");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"1:F"}));
    // Own and allied selections are never pruned, nor is a building behind them.
    for (const char* names : {"AB", "DB"}) {
        gSelectionManager.DeselectAllUnits();
        Preselect(names);
        m_Seam.m_Hidden.push_back(U('B'));
        // The building is hidden and owned by an enemy, so it would be dropped if it stood alone;
        // the own or allied units selected with it keep it.
        gSelectionManager.SelectBuilding(78);
        m_Seam.m_BuildingVisible = 0;
        m_Seam.Take();
        gSelectionManager.PruneHiddenSelection();
        EXPECT_EQ(Selection(), names);
        EXPECT_EQ(gSelectionManager.GetSelectedBuilding(), 78u);
        m_Seam.m_BuildingVisible = 1;
        gSelectionManager.DeselectBuilding(1);
    }
    // With nothing selected, a hidden building is deselected with command 4.
    gSelectionManager.DeselectAllUnits();
    gSelectionManager.SelectBuilding(78);
    m_Seam.m_BuildingVisible = 0;
    m_Seam.Take();
    gSelectionManager.PruneHiddenSelection();
    EXPECT_EQ(gSelectionManager.HasSelectedBuilding(), 0);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"4"}));
}

TEST_F(SelectionManagerTest, FreedUnitLeavesTheLocalListsSilently) {
    Preselect("AB");
    gSelectionManager.AddHover(U('A'));
    // Both lists hold plain pointers, so a unit has to leave them before its memory goes. The
    // remaining selection keeps its order.
    gSelectionManager.ForgetUnit(U('A'));
    EXPECT_EQ(Selection(), "B");
    EXPECT_EQ(gSelectionManager.GetHoverCount(), 0u);
    EXPECT_TRUE(Commands().empty());
}

// The idle-peasants key empties the local selection and takes the local player's idle peasants
// (type 36 among them) round the job list once; a busy peasant and another player's stay out.
TEST_F(SelectionManagerTest, AllIdlePeasantsReplaceTheSelection) {
    Unit* pIdle = Create(5, 0, 30.0f, 10.0f);
    Unit* pBusy = Create(5, 0, 32.0f, 10.0f);
    Unit* pOther = Create(36, 0, 34.0f, 10.0f);
    Unit* pForeign = Create(5, 1, 36.0f, 10.0f);
    ASSERT_TRUE(pIdle && pBusy && pOther && pForeign);
    // State 10 is the idle animation; setting it on all four leaves the owner and the state of
    // pBusy, changed next, as the only differences between them.
    for (Unit* p : {pIdle, pBusy, pOther, pForeign}) p->m_AnimationState = 10;
    pBusy->m_AnimationState = 0;
    Preselect("AB");
    // The job list's round robin belongs to the game (the computer players' peasant search moves
    // it): the local key walks with its own cursor and leaves it where it stood.
    gUnitManager.GetJobListHead(0, 0)->m_RoundRobin = 1;
    gUnitManager.SelectAllIdlePeasants(gSelectionManager);
    EXPECT_EQ(gUnitManager.GetJobListHead(0, 0)->m_RoundRobin, 1);
    std::vector<Unit*> selected;
    K_List<Unit*>::Node* cursor;
    for (Unit* p = gSelectionManager.GetFirstLocalSelected(cursor); p; p = gSelectionManager.GetNextLocalSelected(cursor))
        selected.push_back(p);
    EXPECT_EQ(selected, (std::vector<Unit*>{pIdle, pOther}));
    const std::vector<std::string> expected = {"2", "0:" + std::to_string(pIdle->GetHandle()),
                                               "0:" + std::to_string(pOther->GetHandle())};
    // The raw log is compared because Commands() knows just the handles of the seven fixture
    // units. The selection is cleared with 2 before the peasants are added one by one.
    EXPECT_EQ(m_Seam.Take(), expected);

    // Nobody idle: the selection is only emptied.
    for (Unit* p : {pIdle, pOther}) p->m_AnimationState = 0;
    gUnitManager.SelectAllIdlePeasants(gSelectionManager);
    EXPECT_EQ(Selection(), "");
    EXPECT_EQ(m_Seam.Take(), std::vector<std::string>{"2"});
}

} // namespace
