#include "world/GridLineWalk.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace gridlinewalk_test {

using Cells = std::vector<std::pair<uint32_t, uint32_t>>;

struct Recorder {
    Cells visits;
    size_t stopAt = 0; // the callback answers 0 on this visit (1-based); 0 never
    int answer = 1;    // what it answers otherwise
};

int Record(uint32_t column, uint32_t row, int32_t one, void* pUser) {
    Recorder& recorder = *static_cast<Recorder*>(pUser);
    EXPECT_EQ(one, 1);
    recorder.visits.emplace_back(column, row);
    if (recorder.visits.size() == recorder.stopAt) return 0;
    return recorder.answer;
}

struct WalkCase {
    const char* what;
    float x0, y0, x1, y1, cellWidth, cellHeight;
    Cells visits;
};

// Worked out by hand from the stepping rule: the covered minor-axis distance grows by the slope
// per major cell, a corner is crossed when the offset lands exactly on the cell edge.
const WalkCase kWalkCases[] = {
    {"horizontal, backwards", 5.5f, 0.5f, 2.5f, 0.5f, 1, 1, {{5, 0}, {4, 0}, {3, 0}, {2, 0}}},
    {"vertical, backwards", 0.5f, 3.5f, 0.5f, 0.5f, 1, 1, {{0, 3}, {0, 2}, {0, 1}, {0, 0}}},
    {"45 degrees through two corners", 0.5f, 0.5f, 2.5f, 2.5f, 1, 1, {{0, 0}, {1, 1}, {2, 2}}},
    {"slope 1/2 through two corners",
     0.5f,
     0.75f,
     4.5f,
     2.75f,
     1,
     1,
     {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    {"x-major, row crossed inside column 3",
     0.5f,
     0.25f,
     4.5f,
     1.25f,
     1,
     1,
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 1}}},
    {"the same backwards",
     4.5f,
     1.25f,
     0.5f,
     0.25f,
     1,
     1,
     {{4, 1}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}},
    {"y-major, column crossed inside row 3",
     0.25f,
     0.5f,
     1.25f,
     4.5f,
     1,
     1,
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {1, 4}}},
    {"2 x 2 pathing cells",
     1,
     1,
     9,
     5,
     2,
     2,
     {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {4, 2}}},
    // Equal extents walk rows. From an exact corner the first row step is a full cell, so the
    // column edge counts as crossed inside row 2 as well (x-major would go (1,1) -> (0,2)).
    {"equal extents from a corner", 2, 1, 0.5f, 2.5f, 1, 1, {{2, 1}, {1, 1}, {1, 2}, {0, 2}}},
    // Ending exactly on a row edge within one column: the one-column case takes both cells
    // (x-major would stop after (0,0)).
    {"equal extents ending on a row edge", 0, 0.5f, 0.5f, 1, 1, 1, {{0, 0}, {0, 1}}},
};

TEST(GridLineWalk, VisitsCellsInTheDesignedOrder) {
    for (const WalkCase& c : kWalkCases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        EXPECT_EQ(
            GridLineWalk(c.x0, c.y0, c.x1, c.y1, c.cellWidth, c.cellHeight, Record, &recorder), 1);
        EXPECT_EQ(recorder.visits, c.visits);
    }
}

TEST(GridLineWalk, CallbackStopsTheWalkAtOnce) {
    // Stop on the second visit, and on the upper cell of a row crossing (the fifth visit).
    const struct {
        const WalkCase* walk;
        size_t stopAt;
    } kStops[] = {{&kWalkCases[0], 2},
                  {&kWalkCases[4], 2},
                  {&kWalkCases[4], 5},
                  {&kWalkCases[2], 2},
                  {&kWalkCases[8], 3}};
    for (const auto& s : kStops) {
        SCOPED_TRACE(::testing::Message() << s.walk->what << ", stop at " << s.stopAt);
        Recorder recorder;
        recorder.stopAt = s.stopAt;
        const WalkCase& c = *s.walk;
        EXPECT_EQ(
            GridLineWalk(c.x0, c.y0, c.x1, c.y1, c.cellWidth, c.cellHeight, Record, &recorder), 0);
        EXPECT_EQ(recorder.visits, Cells(c.visits.begin(), c.visits.begin() + s.stopAt));
    }
}

TEST(GridLineWalk, OneCellGivesTheCallbacksOwnAnswer) {
    for (int answer : {0, 1, 7}) {
        Recorder recorder;
        recorder.answer = answer;
        EXPECT_EQ(GridLineWalk(2.5f, 4.25f, 3.75f, 5.5f, 2, 2, Record, &recorder), answer);
        EXPECT_EQ(recorder.visits, (Cells{{1, 2}}));
    }
    // A row's or column's last cell likewise answers for the whole walk.
    Recorder recorder;
    recorder.answer = 7;
    EXPECT_EQ(GridLineWalk::WalkRow(2, 4, 9, Record, &recorder), 7);
    EXPECT_EQ(recorder.visits, (Cells{{2, 9}, {3, 9}, {4, 9}}));
}

} // namespace gridlinewalk_test
