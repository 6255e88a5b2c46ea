// `kdata path` on the saved parts of paths and pathing groups: a part made by the engine's saver
// dumps to text that builds the same bytes again, and a refused part names the failed check.
#include "PathingGroupFakes.h"
#include "formats/LevelWriter.h"
#include "formats/SectorMapDerive.h"
#include "k_standard/K_File.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "world/Path.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

namespace path_kdata_test {

// Single quotes keep a path with spaces as one shell argument. The text must not hold a single
// quote itself, since that would end the quoting early.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Hands back what RunCommand returns, which the tests compare as the exit code. Tests that look
// for a refusal's message add 2>&1 to the arguments, so that error text reaches pOutput too.
int Kdata(const std::string& arguments, std::string* pOutput = nullptr) {
    return testing_support::RunCommand(Quote(KDATA_PATH) + " " + arguments, pOutput);
}

// Dump, build from the dump, compare the bytes; returns the text.
std::string RoundTrip(const testing_support::TempDir& dir, const std::string& kind) {
    // The caller must have written part.bin into dir first. The checks are EXPECTs, so a failed
    // dump still returns its text for the caller's own checks to print.
    std::string text;
    EXPECT_EQ(Kdata("path dump " + kind + " " + Quote(dir.Native("part.bin")), &text), 0);
    dir.WriteFile("part.txt", text);
    EXPECT_EQ(Kdata("path build " + kind + " " + Quote(dir.Native("part.txt")) + " " +
                    Quote(dir.Native("built.bin"))),
              0);
    // Comparing bytes, not parsed values, catches what float comparison hides: a changed NaN
    // payload never compares equal anyway, and -0.0 compares equal to 0.0.
    EXPECT_EQ(dir.ReadFile("built.bin"), dir.ReadFile("part.bin"));
    return text;
}

TEST(KdataPath, PathsDumpToTextThatBuildsTheSameBytes) {
    testing_support::TempDir dir;
    ASSERT_EQ(InitPathPool(64.0f, 64.0f), 1);
    // A quiet NaN with its lowest payload bit set. A dump that wrote plain "nan" would lose that
    // bit, so the text has to carry the raw bits, as the later search for 0x7FC00001 checks.
    const uint32_t nanBits = 0x7FC00001;
    float nan;
    std::memcpy(&nan, &nanBits, 4);
    // Taken before path 2, so it is saved first: the expected text starts with Path 1500, and its
    // index is the field damaged further down.
    Path* pA = TakePathByIndex(1500);
    TakePathByIndex(2); // empty
    for (int k = 0; k < 3; ++k) {
        PathWaypoint* p = pA->AppendWaypoint(K_Vector3(0.1f * float(k), -0.0f, nan));
        // 1e-42 is a denormal and FLT_MAX the largest finite float, so rounding in the text at
        // either end of the range would change the rebuilt bytes.
        p->m_LookAhead = K_Vector3(1e-42f, FLT_MAX, 3.0f);
        p->m_Flags = 0x80000000u;
        p->m_Word = uint32_t(k);
    }
    K_File file;
    ASSERT_EQ(file.Create(dir.Engine("part.bin").c_str()), 1);
    // The marker holds only the low byte of the counter: 300 - 256 = 44.
    uint32_t counter = 300; // marker byte 44
    ASSERT_EQ(SavePathList(file, counter), 1);
    file.Close();
    ShutdownPathPool();
    const std::string text = RoundTrip(dir, "paths");
    EXPECT_NE(text.find("FirstMarker 44\nPath 1500\nWaypoint"), std::string::npos) << text;
    EXPECT_NE(text.find("0x7FC00001"), std::string::npos) << text;

    // A damaged part is refused with the check and its offset.
    std::string bytes = dir.ReadFile("part.bin");
    // The marker takes 5 bytes, the version 4 and the count 4, so the first index starts at offset
    // 13. The two bytes written make 0x07D0 = 2000, one past the last valid index; the upper two
    // are already zero because 1500 fits in 16 bits.
    bytes[13] = char(0xD0); // the first index: 2000 + ...
    bytes[14] = char(0x07);
    dir.WriteFile("bad.bin", bytes);
    std::string output;
    EXPECT_NE(Kdata("path dump paths " + Quote(dir.Native("bad.bin")) + " 2>&1", &output), 0);
    EXPECT_NE(output.find("path index out of range or taken (offset 13)"), std::string::npos)
        << output;
}

TEST(KdataPath, GroupsDumpToTextThatBuildsTheSameBytes) {
    testing_support::TempDir dir;
    gPathingGroupManager.Init();
    PathingGroup* pA = gPathingGroupManager.TakeGroupByIndex(3);
    PathingGroup* pB = gPathingGroupManager.TakeGroupByIndex(499);
    // The newest group goes to the head of the active list and saving starts there, so this group,
    // taken last, comes first in the text. It also covers a group with no members.
    gPathingGroupManager.TakeGroupByIndex(0);
    pA->m_Speed = FLT_MAX;
    pA->m_Centroid = K_Vector3(1.5f, 2.25f, -3.0f);
    pA->m_Members.AddTail(0xC001);
    pA->m_Members.AddTail(7);
    pB->m_Speed = 0.8f;
    // All 32 bits set, so a dump that treats member ids as signed or narrower numbers would not
    // build the same bytes.
    pB->m_Members.AddTail(0xFFFFFFFFu);
    K_File file;
    ASSERT_EQ(file.Create(dir.Engine("part.bin").c_str()), 1);
    uint32_t counter = 9;
    ASSERT_EQ(gPathingGroupManager.Save(file, counter), 1);
    file.Close();
    gPathingGroupManager.Shutdown();
    const std::string text = RoundTrip(dir, "groups");
    EXPECT_NE(text.find("FirstMarker 9\nGroup 0 "), std::string::npos) << text;
}

TEST(KdataPath, PlanPrintsTheWaypointsSectorsAndLengthOnADrawnMap) {
    testing_support::TempDir dir;
    // Each character is a cell 2 units wide, so the centre of column 0 is at 1 and that of column
    // 3 at 7. A lowercase letter draws an open roadblock and the same letter in capitals a closed
    // one.
    dir.WriteFile("open.txt", "....\n....\n....\n");
    dir.WriteFile("wall.txt", "..#.\n..#.\n..#.\n");
    dir.WriteFile("gap.txt", "..#.\n....\n..#.\n");
    dir.WriteFile("gate.txt", "..#.\n..a.\n..#.\n");
    dir.WriteFile("shut.txt", "..#.\n..A.\n..#.\n");
    struct Case {
        const char* map;
        const char* points;
        int result;
        // Matched as one unbroken piece of text, so lines listed together must also be printed
        // together and in this order.
        const char* expected; // lines the output holds
    };
    // From 1 1 to 4 5 is 3 across and 4 up or down, so the length is 5 and no sector needs
    // expanding. Where the route bends through a gap, only the word "length" is checked. The last
    // case stays on one side of the closed roadblock, so it still finds its path.
    const Case cases[] = {
        {"open.txt", "1 1 4 5", 0, "sectors expanded 0\nwaypoint 4 5\nlength 5\n"},
        {"wall.txt", "1 1 7 1", 1, "no path\n"},
        {"gap.txt", "1 5 7 5", 0, "waypoint 7 5\nlength "},
        {"gap.txt", "1 1 5 1", 1, "no path\n"}, // the goal is in the wall
        {"gate.txt", "1 3 7 3", 0, "3 areas\nsectors expanded"},
        {"gate.txt", "1 1 7 5", 0, "waypoint 7 5\nlength "},
        {"shut.txt", "1 3 7 3", 1, "roadblock a closed\nsectors expanded 0\nno path\n"},
        {"shut.txt", "1 1 1 5", 0, "waypoint 1 5\nlength 4\n"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Kdata("path plan " + Quote(dir.Native(c.map)) + " " + c.points, &output),
                  c.result)
            << c.map << " " << c.points;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    }
    std::string output;
    dir.WriteFile("bad.txt", "..?.\n");
    // Exit code 1 is also the answer for "no path", so only the message shows that the drawing
    // itself was refused.
    EXPECT_EQ(Kdata("path plan " + Quote(dir.Native("bad.txt")) + " 1 1 3 1 2>&1", &output), 1);
    EXPECT_NE(output.find("cells are '.' (passable) or '#' (blocked)"), std::string::npos)
        << output;
}

TEST(KdataPath, PlanOnALevelsCategoryMatchesThePlanOnItsDrawing) {
    testing_support::TempDir dir;
    const std::vector<std::string> rows = {"....#...", "..#.#.#.", "..#...#.", "..####..",
                                           "........"};
    std::string drawing;
    for (const std::string& row : rows) drawing += row + "\n";
    dir.WriteFile("drawn.txt", drawing);
    DrawnPassability drawn;
    std::string error;
    ASSERT_TRUE(ReadDrawnPassability(rows, drawn, error)) << error;
    SectorMapSource source;
    ASSERT_TRUE(DeriveSectorMap(drawn.width, drawn.height, drawn.passable, source));
    LevelSource s;
    // Terrain has one vertex more than cells each way: 8 x 5 cells need 9 x 6 = 54 vertices.
    s.terrain.verticesX = 9;
    s.terrain.verticesY = 6;
    s.terrain.vertices.resize(54);
    s.hasPathing = true;
    PathingEntrySource walker;
    walker.name = u"PATHING_CATEGORY_WALKER";
    walker.hasSectorMap = true;
    // The sector map and the grid both come from the same parsed drawing, so a difference between
    // the two plans must come from the way through the level file.
    walker.sectorMapBlock = WriteSectorMapBlock(source);
    walker.hasGrid = true;
    walker.gridWidth = drawn.width;
    walker.gridHeight = drawn.height;
    walker.gridCells = drawn.passable;
    PathingEntrySource floater = walker; // a map but no grid: nothing is passable
    floater.name = u"PATHING_CATEGORY_FLOATER";
    floater.hasGrid = false;
    s.pathing = {walker, floater};
    const std::vector<uint8_t> bytes = BuildLevelFile(s);
    dir.WriteFile("level.rnw", std::string(bytes.begin(), bytes.end()));

    // What is printed before this point depends on the kind of input, so only the plan itself is
    // compared. Without the marker the result is empty, which the caller rejects so that two
    // failed runs cannot count as a match.
    auto planLines = [](const std::string& output) { // from "sectors expanded" on
        const size_t at = output.find("sectors expanded");
        return at == std::string::npos ? std::string() : output.substr(at);
    };
    // The second pair ends in the pocket between the walls, and the last has the same start and
    // goal.
    const char* const pairs[] = {"1 1 15 9", "7 9 11 5", "1 9 9 1", "3 3 3 3"};
    for (const char* points : pairs) {
        std::string fromDrawing, fromLevel;
        // The drawing's exit code is the reference, whether or not a path exists; the level has to
        // give the same one.
        const int drawnResult =
            Kdata("path plan " + Quote(dir.Native("drawn.txt")) + " " + points, &fromDrawing);
        EXPECT_EQ(Kdata("path plan " + Quote(dir.Native("level.rnw")) + " 3 " + points, &fromLevel),
                  drawnResult)
            << points;
        EXPECT_NE(planLines(fromLevel), "") << fromLevel;
        EXPECT_EQ(planLines(fromLevel), planLines(fromDrawing)) << points;
        EXPECT_NE(fromLevel.find("PATHING_CATEGORY_WALKER\nmap 8 x 5 cells"), std::string::npos)
            << fromLevel;
    }
    struct Refusal {
        const char* arguments;
        int result;
        const char* message;
    };
    // A category can be given by name or number. 0 is a known category that this level has no map
    // for, while 4 is not known at all, and the two get different messages. The first case is no
    // error but an ordinary plan that finds nothing.
    const Refusal refusals[] = {
        {"PATHING_CATEGORY_FLOATER 1 1 15 9", 1, "grid 0 x 0\nsectors expanded 0\nno path\n"},
        {"0 1 1 15 9", 1, "PATHING_CATEGORY_AI has no sector map"},
        {"4 1 1 15 9", 1, "unknown pathing category \"4\""},
        {"3 1 1 x 9", 1, "not a number: x"},
    };
    for (const Refusal& r : refusals) {
        std::string output;
        EXPECT_EQ(
            Kdata("path plan " + Quote(dir.Native("level.rnw")) + " " + r.arguments + " 2>&1",
                  &output),
            r.result)
            << r.arguments;
        EXPECT_NE(output.find(r.message), std::string::npos) << output;
    }
    std::string output;
    // A category before the points asks for a level file, so a drawing is refused here instead of
    // the number being ignored.
    EXPECT_EQ(Kdata("path plan " + Quote(dir.Native("drawn.txt")) + " 3 1 1 15 9 2>&1", &output),
              1);
    EXPECT_NE(output.find("does not load"), std::string::npos) << output;
}

} // namespace path_kdata_test
