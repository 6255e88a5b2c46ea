// The saved parts of the path pool and the pathing groups: round trips keep ids, bits and
// members; the layout pinned by hand; refused parts report why and give back everything they
// took; groups of walking units continue after a load exactly as without one.
#include "PathingGroupFakes.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"
#include "world/Path.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pathing_fakes::FakePathingScene;
using pathing_fakes::FakeThing;

// Low byte first, as in the saved parts: 2000 = 0x7D0 becomes D0 07 00 00. The string is built
// from a list of chars because a C string would end at the first zero byte.
std::string Le32(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
}
// Copies the bits unchanged, so the expected bytes need no rounding or text form of the float.
std::string F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Le32(bits);
}
// Always 5 bytes: appending a char keeps a zero counter as a real byte, so Marker(0) does not
// shrink to 4.
std::string Marker(uint8_t n) {
    return std::string("GOOD") + char(n);
}

class PathSaveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitPathPool(256.0f, 256.0f), 1); }
    void TearDown() override { ShutdownPathPool(); }

    // The whole list uses one marker however many paths it holds, so the counter goes from 0 to 1.
    // The file is closed before it is read back, so that everything written is on disk.
    std::string SavePaths() {
        K_File file;
        EXPECT_EQ(file.Create(m_Dir.Engine("paths.sav").c_str()), 1);
        uint32_t counter = 0;
        EXPECT_EQ(SavePathList(file, counter), 1);
        EXPECT_EQ(counter, 1u);
        file.Close();
        return m_Dir.ReadFile("paths.sav");
    }
    // Starts the counter at 0 as SavePaths does; any other start would fail the marker check. It
    // does not empty the pool first, so a path index still in use makes the load fail.
    int LoadPaths(const std::string& bytes) {
        m_Dir.WriteFile("load.sav", bytes);
        K_File file;
        EXPECT_EQ(file.Open(m_Dir.Engine("load.sav").c_str()), 1);
        uint32_t counter = 0;
        return LoadPathList(file, counter, &m_Walkers);
    }

    testing_support::TempDir m_Dir;
    pathing_fakes::LoggingFinder m_Walkers;
};

TEST_F(PathSaveTest, TheLayoutIsTheSavedGamesOwn) {
    Path* pPath = TakePathByIndex(7);
    ASSERT_NE(pPath, nullptr);
    // All fields get different values where possible, so two swapped fields would change the
    // bytes.
    PathWaypoint* pWaypoint = pPath->AppendWaypoint(K_Vector3(10, 20, 30));
    pWaypoint->m_LookAhead = K_Vector3(1, 2, 3);
    pWaypoint->m_Flags = 5;
    pWaypoint->m_Word = 6;
    // A first waypoint has a zero leg direction, so one is set by hand to make its place in the
    // layout visible.
    pWaypoint->m_LegDirection = K_Vector3(0, 1, 0);
    ASSERT_NE(TakePathByIndex(3), nullptr);                                     // no waypoints left
    // Paths are written in the order they were taken, 7 before 3, each as index and waypoint
    // count. A waypoint is look-ahead, flags, word, leg direction and position: 12 + 4 + 4 + 12 +
    // 12 = 44 bytes.
    const std::string expected = Marker(0) + Le32(100) + Le32(2) +              //
                                 Le32(7) + Le32(1) +                            //
                                 F32(1) + F32(2) + F32(3) + Le32(5) + Le32(6) + //
                                 F32(0) + F32(1) + F32(0) + F32(10) + F32(20) + F32(30) + //
                                 Le32(3) + Le32(0);
    EXPECT_EQ(SavePaths(), expected);
}

TEST_F(PathSaveTest, ARoundTripKeepsIdsAndEveryBitInAnyOrder) {
    // Neither rising nor falling, and including both ends of the pool, so a loader that sorted the
    // paths or handed out the next free index would be caught.
    const int indexes[] = {1999, 0, 42};
    const uint32_t nanBits = 0x7FC01234;
    float nan;
    std::memcpy(&nan, &nanBits, 4);
    for (int n = 0; n < 3; ++n) {
        Path* pPath = TakePathByIndex(indexes[n]);
        // The three paths get 0, 3 and 6 waypoints, 9 in all, which is the number missing from the
        // pool after the load.
        for (int k = 0; k < n * 3; ++k) {
            PathWaypoint* p = pPath->AppendWaypoint(K_Vector3(float(k) + 0.1f, -0.0f, nan));
            p->m_LookAhead = K_Vector3(1e-40f, float(n), 3.5f);
            p->m_Flags = 0xFFFFFFFFu;
            p->m_Word = uint32_t(k);
        }
    }
    const std::string saved = SavePaths();
    // The saved indexes are still in use until the pool is set up again, and loading would refuse
    // them as taken.
    ShutdownPathPool();
    ASSERT_EQ(InitPathPool(256.0f, 256.0f), 1);
    ASSERT_EQ(LoadPaths(saved), 1);
    for (int index : indexes) {
        Path* pPath = FindActivePath(index);
        ASSERT_NE(pPath, nullptr) << index;
        // The finder is not part of the saved bytes; each loaded path gets the one passed to
        // LoadPathList.
        EXPECT_EQ(pPath->GetFinder(), &m_Walkers);
    }
    EXPECT_EQ(FindActivePath(0)->GetWaypointCount(), 3u);
    EXPECT_EQ(FindActivePath(1999)->GetWaypointCount(), 0u);
    EXPECT_EQ(GetFreeWaypointCount(), kPathWaypointPoolSize - 9);
    EXPECT_EQ(SavePaths(), saved); // bit for bit, NaN payloads and negative zeros included
}

TEST_F(PathSaveTest, ARefusedPartSaysWhyAndGivesEverythingBack) {
    const std::string head = Marker(0) + Le32(100);
    // One saved waypoint, all zero; only its size matters to the checks.
    const std::string waypoint(44, '\0');
    // The first path takes all 40000 waypoints and the second asks for one more. All the bytes are
    // really there, so the check against the file size passes and the empty pool itself is what
    // stops the load.
    std::string exhausting = head + Le32(2) + Le32(0) + Le32(40000);
    exhausting.reserve(exhausting.size() + 40001 * 44 + 8);
    for (int i = 0; i < 40000; ++i) exhausting += waypoint;
    exhausting += Le32(1) + Le32(1) + waypoint;
    struct Case {
        const char* what;
        std::string bytes;
        const char* check;
    };
    // The checks run in a fixed order, and each case must get past the earlier ones. A count of
    // 2001 with nothing behind it is reported as above the pool, not beyond the file. 0xFFFFFFFF
    // gets the other message, so it is taken as -1 and not as a huge count. A count of 3 needs at
    // least 3 x 8 = 24 bytes, but only 16 follow.
    const Case cases[] = {
        {"empty", "", "paths marker"},
        {"marker counter", Marker(1) + Le32(100) + Le32(0), "paths marker"},
        {"version", Marker(0) + Le32(101) + Le32(0), "Path load failed: bad version number"},
        {"count above the pool", head + Le32(2001), "path count above the pool size"},
        {"negative count", head + Le32(0xFFFFFFFF), "path count beyond the file"},
        {"count beyond the file", head + Le32(3) + Le32(0) + Le32(0), "path count beyond the file"},
        {"index out of range", head + Le32(1) + Le32(2000) + Le32(0),
         "path index out of range or taken"},
        {"negative index", head + Le32(1) + Le32(0xFFFFFFFF) + Le32(0),
         "path index out of range or taken"},
        {"index twice", head + Le32(2) + Le32(5) + Le32(0) + Le32(5) + Le32(0),
         "path index out of range or taken"},
        {"waypoints beyond the file", head + Le32(1) + Le32(5) + Le32(2) + waypoint,
         "waypoint count beyond the file"},
        {"waypoint pool exhausted", exhausting, "waypoint pool exhausted"},
    };
    for (const Case& c : cases) {
        // Without this, the message left by the previous case could satisfy the check for this
        // one.
        K_ClearLastRefusal();
        EXPECT_EQ(LoadPaths(c.bytes), 0) << c.what;
        EXPECT_NE(K_GetLastRefusal().find(c.check), std::string::npos)
            << c.what << ": " << K_GetLastRefusal();
        // In the "index twice" and exhausted cases a path was already loaded when the refusal
        // came, so full pools show that a partly done load is undone.
        EXPECT_EQ(GetFreePathCount(), kPathPoolSize) << c.what;
        EXPECT_EQ(GetFreeWaypointCount(), kPathWaypointPoolSize) << c.what;
    }
    // The offset names the refused field: the second index 5 starts at byte 21.
    LoadPaths(head + Le32(2) + Le32(5) + Le32(0) + Le32(5) + Le32(0));
    EXPECT_NE(K_GetLastRefusal().find("(offset 21)"), std::string::npos) << K_GetLastRefusal();
}

// --- pathing groups

class GroupSaveTest : public ::testing::Test {
protected:
    // The manager is a global shared by all tests, so each one starts by resetting it.
    void SetUp() override { gPathingGroupManager.Init(); }
    void TearDown() override { gPathingGroupManager.Shutdown(); }

    std::string Save() {
        K_File file;
        EXPECT_EQ(file.Create(m_Dir.Engine("groups.sav").c_str()), 1);
        // Starting above zero shows that markers follow the caller's counter: 3 for the manager,
        // then 4, 5 and so on, one for each group.
        uint32_t counter = 3;
        EXPECT_EQ(gPathingGroupManager.Save(file, counter), 1);
        file.Close();
        return m_Dir.ReadFile("groups.sav");
    }
    int Load(const std::string& bytes) {
        m_Dir.WriteFile("load.sav", bytes);
        K_File file;
        EXPECT_EQ(file.Open(m_Dir.Engine("load.sav").c_str()), 1);
        // Must equal the start used in Save, because the marker bytes are compared with this
        // counter.
        uint32_t counter = 3;
        return gPathingGroupManager.Load(file, counter);
    }

    testing_support::TempDir m_Dir;
};

TEST_F(GroupSaveTest, ARoundTripKeepsIdsSpeedsCentroidsAndMembers) {
    PathingGroup* pA = gPathingGroupManager.TakeGroupByIndex(12);
    PathingGroup* pB = gPathingGroupManager.TakeGroupByIndex(400);
    pA->m_Speed = 1.25f;
    pA->m_Centroid = K_Vector3(3.5f, -2.0f, 0.1f);
    pA->m_Members.AddTail(0x4001);
    pA->m_Members.AddTail(0x0002);
    pB->m_Speed = FLT_MAX; // a group with no members
    // Active list head first: 400, then 12.
    const std::string expected = Marker(3) + Le32(100) + Le32(2) +                  //
                                 Le32(400) + Marker(4) + Le32(100) + F32(FLT_MAX) + //
                                 F32(0) + F32(0) + F32(0) + Le32(0) +               //
                                 Le32(12) + Marker(5) + Le32(100) + F32(1.25f) +    //
                                 F32(3.5f) + F32(-2.0f) + F32(0.1f) + Le32(2) + Le32(0x4001) +
                                 Le32(2);
    const std::string saved = Save();
    EXPECT_EQ(saved, expected);
    // Frees both groups before loading; otherwise 12 and 400 would still be taken and the load
    // refused.
    gPathingGroupManager.Init();
    ASSERT_EQ(Load(saved), 1);
    EXPECT_EQ(gPathingGroupManager.GetActiveCount(), 2u);
    PathingGroup* pLoaded = gPathingGroupManager.GetGroup(12);
    ASSERT_NE(gPathingGroupManager.FindGroupReference(12), nullptr);
    // Units hold references, not group pointers, so the reference found by index has to lead to
    // the same group as GetGroup.
    EXPECT_EQ(gPathingGroupManager.FindGroupReference(12)->m_Data, pLoaded);
    EXPECT_EQ(pLoaded->m_Speed, 1.25f);
    EXPECT_EQ(pLoaded->m_Centroid, K_Vector3(3.5f, -2.0f, 0.1f));
    ASSERT_EQ(pLoaded->m_Members.GetCount(), 2u);
    EXPECT_EQ(pLoaded->m_Members.GetHeadNode()->m_Data, 0x4001u);
    EXPECT_EQ(gPathingGroupManager.GetGroup(400)->m_Members.GetCount(), 0u);
    // The active list runs as saved: 400 first, so a save at once writes the same bytes.
    EXPECT_EQ(gPathingGroupManager.GetActiveGroups().GetHeadNode()->m_Data, gPathingGroupManager.GetGroup(400));
    // Taking a group puts it at the head, so a loader that simply took 400 and then 12 would turn
    // the order round and this second save would differ.
    EXPECT_EQ(Save(), saved);
}

TEST_F(GroupSaveTest, ARefusedPartSaysWhyAndGivesEveryGroupBack) {
    const std::string head = Marker(3) + Le32(100);
    // The smallest group: 5 + 4 + 4 + 12 + 4 = 29 bytes, or 33 with the index in front. The loader
    // can check the group count against the file with that size.
    const std::string group = Marker(4) + Le32(100) + F32(1) + std::string(12, '\0') + Le32(0);
    // The same group with the next marker, because the counter moves on by one between groups.
    const std::string second = Marker(5) + Le32(100) + F32(1) + std::string(12, '\0') + Le32(0);
    struct Case {
        const char* what;
        std::string bytes;
        const char* check;
    };
    // The wrong-version case is padded with 20 bytes so that the group reaches its full size and
    // the count check lets it through. The marker case repeats marker 4 where 5 is due. The last
    // case claims 1000 members, 4000 bytes, with only 16 left.
    const Case cases[] = {
        {"manager version", Marker(3) + Le32(99) + Le32(0),
         "PathingGroupManager load failed: bad version number"},
        {"group version", head + Le32(1) + Le32(1) + Marker(4) + Le32(101) + std::string(20, '\0'),
         "PathingGroup load failed: bad version number"},
        {"count above the pool", head + Le32(501), "group count above the pool size"},
        {"count beyond the file", head + Le32(2) + Le32(1) + group, "group count beyond the file"},
        {"index out of range", head + Le32(1) + Le32(500) + group,
         "group index out of range or taken"},
        {"index twice", head + Le32(2) + Le32(7) + group + Le32(7) + second,
         "group index out of range or taken"},
        {"group marker", head + Le32(2) + Le32(7) + group + Le32(8) + group,
         "pathing group marker"},
        {"members beyond the file",
         head + Le32(1) + Le32(1) + Marker(4) + Le32(100) + F32(1) + std::string(12, '\0') +
             Le32(1000) + std::string(16, '\0'),
         "member count beyond the file"},
    };
    for (const Case& c : cases) {
        K_ClearLastRefusal();
        EXPECT_EQ(Load(c.bytes), 0) << c.what;
        EXPECT_NE(K_GetLastRefusal().find(c.check), std::string::npos)
            << c.what << ": " << K_GetLastRefusal();
        // Groups read correctly before the bad one must go too, as in the second group of the
        // "index twice" and marker cases.
        EXPECT_EQ(gPathingGroupManager.GetActiveCount(), 0u) << c.what;
        EXPECT_EQ(gPathingGroupManager.GetFreeCount(), kPathingGroupPoolSize) << c.what;
    }
}

// Units walk east in groups: each turn the groups update, then each unit moves at its group's
// speed (its own type speed alone) and stops at x = 150.
struct Walk {
    FakePathingScene scene;
    std::vector<FakeThing*> units;
    // Two rows of three units, at y = 20 and y = 60, with x = 10, 17 and 24. Type speeds rise from
    // 0.9 to 2.75, all different, so a unit moving at its own speed instead of its group's ends up
    // elsewhere.
    Walk() {
        for (int i = 0; i < 6; ++i) {
            FakeThing* p = scene.AddUnit(10.0f + 7.0f * float(i % 3), 20.0f + 40.0f * float(i / 3));
            p->m_OrderType = kMoveOrderType;
            p->m_TypeSpeed = 0.9f + 0.37f * float(i);
            units.push_back(p);
        }
    }
    // FormGroups works on the current selection, so each row is selected just before its own call.
    // Each row heads for x = 150 at its own height.
    void Form() {
        scene.Select({units[0], units[1], units[2]});
        gPathingGroupManager.FormGroups(0, 0, 150.0f, 20.0f);
        scene.Select({units[3], units[4], units[5]});
        gPathingGroupManager.FormGroups(0, 0, 150.0f, 60.0f);
    }
    void Turn() {
        // Runs before any unit moves, so all units of a turn use speeds worked out from the same
        // positions.
        gPathingGroupManager.Update();
        for (FakeThing* p : units) {
            // A unit that has arrived keeps its place in the list but is not moved again.
            if (p->m_OrderType != kMoveOrderType) continue;
            PathingGroupRef ref = p->m_Fields.m_GroupReference;
            const float speed = ref ? ref->m_Data->m_Speed : p->m_TypeSpeed;
            // SteeringSeek takes no unit or target; it works from the context set here, so this
            // call has to come first for each unit. The target has the unit's own y, which sends
            // it straight east.
            SetSeekContext(p, K_Vector3(150.0f, p->m_Position.y, 0.0f));
            K_Vector3 seek;
            SteeringSeek(seek);
            seek.SetLength(speed);
            scene.MoveUnit(p, p->m_Position.x + seek.x, p->m_Position.y + seek.y);
            // Checked after the move and without pulling the unit back, so it may stop slightly
            // beyond 150. Clearing the order also lets the next group update see that it is no
            // longer moving.
            if (p->m_Position.x >= 150.0f) p->m_OrderType = -1;
        }
    }
};

TEST_F(GroupSaveTest, GroupsWalkOnAfterALoadExactlyAsWithout) {
    std::vector<K_Vector3> straight;
    {
        // The reference walk lives in its own block, so its scene is gone before the second one is
        // built; only the copied positions remain.
        Walk walk;
        walk.Form();
        for (int t = 0; t < 120; ++t) walk.Turn();
        for (FakeThing* p : walk.units) straight.push_back(p->m_Position);
    }
    gPathingGroupManager.Init();
    Walk walk;
    walk.Form();
    // Stops partway, so that the groups are saved in the middle of their walk. 40 turns here and
    // 80 after the load match the 120 of the reference.
    for (int t = 0; t < 40; ++t) walk.Turn();
    // Save, start over, load; units restore their group reference from the saved pool index.
    std::vector<int> groupIndexes;
    // Collected before the manager is reset, while the references still lead to their groups. -1
    // stands for a unit without a group.
    for (FakeThing* p : walk.units)
        groupIndexes.push_back(
            p->m_Fields.m_GroupReference ? p->m_Fields.m_GroupReference->m_Data->m_PoolIndex : -1);
    const std::string saved = Save();
    gPathingGroupManager.Init();
    ASSERT_EQ(Load(saved), 1);
    // The saved part holds the groups' member ids but not the units' references. They are set
    // before the next Turn, which reads each unit's group speed through them.
    for (size_t i = 0; i < walk.units.size(); ++i)
        walk.units[i]->m_Fields.m_GroupReference =
            gPathingGroupManager.FindGroupReference(groupIndexes[i]);
    for (int t = 40; t < 120; ++t) walk.Turn();
    for (size_t i = 0; i < walk.units.size(); ++i) {
        // Compared bit for bit: a last-digit rounding difference in a restored speed or centroid
        // would add up over 80 turns, and a tolerance could hide it.
        EXPECT_EQ(std::memcmp(&walk.units[i]->m_Position, &straight[i], sizeof(K_Vector3)), 0) << i;
    }
    // Guards against an empty comparison: units of different rows must end in different places.
    EXPECT_NE(straight[0], straight[3]);
}

} // namespace
