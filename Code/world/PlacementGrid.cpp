/*
 * Tests whether a rectangular footprint can stand at a point and, when it can't, looks for a spot
 * close by. MapTest turns a request into edges and cell ranges, and the tests then ask the current
 * PlacementWorld about impassable cells and blocking boxes. FindNudgedPlacement splits the
 * footprint into nine thirds, collects shifts that would pass whatever blocks them and keeps the
 * cheapest one IsClear accepts. FindPlacementNear walks rings outward with the computer's test
 * instead. The world is shared by all grids, while marks and nudge state belong to each grid.
 */
#include "world/PlacementGrid.h"

#include "k_standard/K_MathFunctions.h"
#include "world/WorldObject.h"

#include <algorithm>
#include <cmath>

namespace placement_internal {
namespace {

// Cells are 2 world units square: x 7.0 gives int(3.5) = column 3, which covers 6 to 8.
constexpr float kCellsPerUnit = 0.5f;
// Added to each candidate shift so the moved edge ends past the blocker instead of touching it.
constexpr float kCandidateMargin = 0.2f;
constexpr float kFullTurn = 6.2831855f;

// Stands in until a world is set, so spWorld is never null.
PlacementWorld sEmptyWorld;
PlacementWorld* spWorld = &sEmptyWorld;

// Interface order of IsClear; MarkBlockedCells' order; the computer's kinds.
const int kClearOrder[6] = {kPlacementObjects,   kPlacementStaticObjects,   kPlacementUnits,
                            kPlacementBuildings, kPlacementVisualBuildings, kPlacementVisualObjects};
const int kMarkOrder[6] = {kPlacementBuildings,     kPlacementVisualBuildings, kPlacementObjects,
                           kPlacementVisualObjects, kPlacementStaticObjects,   kPlacementUnits};
// Leaves out the two visual kinds, so those don't stop a computer player's request.
const int kComputerOrder[4] = {kPlacementBuildings, kPlacementObjects, kPlacementStaticObjects,
                               kPlacementUnits};

// One box settles the answer, so the 0 asks the query to stop there.
int StopAtFirst(const PlacementBox&, void* pUser) {
    *static_cast<int*>(pUser) = 1;
    return 0;
}

int AnyBlocker(int kind, float x0, float y0, float x1, float y1, int player, int forComputer) {
    int found = 0;
    spWorld->QueryBlockers(kind, SweepRect{x0, y0, x1, y1}, player, forComputer, StopAtFirst, &found);
    return found;
}

// Thirds by compass: top row NW N NE, middle W C E, bottom SW S SE.
enum Third { NW, N, NE, W, C, E, SW, S, SE };

} // namespace
} // namespace placement_internal

using namespace placement_internal;

// Keeps the pointer without owning it, so the world must outlive its use here. Null goes back to
// the empty world.
void SetPlacementWorld(PlacementWorld* pWorld) {
    spWorld = pWorld ? pWorld : &sEmptyWorld;
}

PlacementWorld& GetPlacementWorld() {
    return *spWorld;
}

PlacementGrid::PlacementGrid()
    : m_FirstColumn(0), m_FirstRow(0), m_ComputerBlocked(0), m_Player(0), m_SavedFirstColumn(0),
      m_SavedFirstRow(0), m_SavedComputerBlocked(0), m_NoNudge(0), m_ShiftLeft(0), m_ShiftRight(0),
      m_ShiftUp(0), m_ShiftDown(0), m_NudgePlayer(0), m_MaxShiftY(0.0f), m_MaxShiftX(0.0f),
      m_CurrentThird(-1), m_RequestX(0.0f), m_RequestY(0.0f), m_RequestZ(0.0f),
      m_RequestHeight(0.0f), m_RequestWidth(0.0f) {
    // One bit per cell, at row * kSide + column, counted from the footprint's first cell and not
    // from the map's corner.
    m_BlockedCells.Resize(kSide * kSide);
    m_SavedCells.Resize(kSide * kSide);
    m_BlockedThirds.Resize(9);
    for (auto& third : m_Thirds) third[0] = third[1] = third[2] = third[3] = 0.0f;
}

// A footprint wider or taller than the grid's 11 cells fails here: its marks would run past
// the cell sets.
int PlacementGrid::MapTest(float x, float y, float width, float height, Footprint& f) const {
    f.left = x - width / 2.0f;
    f.right = x + width / 2.0f;
    f.bottom = y - height / 2.0f;
    f.top = y + height / 2.0f;
    const float worldWidth = spWorld->GetWorldWidth(), worldHeight = spWorld->GetWorldHeight();
    // The limit itself is outside: with a world width of 100, an edge at 100 would give column 50,
    // past the last column 49.
    const auto inside = [](float v, float limit) { return v >= 0.0f && v < limit; };
    if (!inside(f.left, worldWidth) || !inside(f.right, worldWidth) ||
        !inside(f.bottom, worldHeight) || !inside(f.top, worldHeight))
        return 0;
    if (!spWorld->HasPassabilityGrid()) return 0;
    // The edges are known to be non-negative here, so truncation rounds down. Both ends of a range
    // are included, and an edge on a cell line takes in the cell beyond: edges 4 and 8 give
    // columns 2 to 4.
    f.col0 = int32_t(f.left * kCellsPerUnit);
    f.col1 = int32_t(f.right * kCellsPerUnit);
    f.row0 = int32_t(f.bottom * kCellsPerUnit);
    f.row1 = int32_t(f.top * kCellsPerUnit);
    return f.col1 - f.col0 < kSide && f.row1 - f.row0 < kSide;
}

// Cells are tested whole, but blockers only against the footprint's exact edges. A footprint
// MapTest refuses counts as not clear.
int PlacementGrid::IsClear(float x, float y, float, float width, float height, int player) {
    Footprint f;
    if (!MapTest(x, y, width, height, f)) return 0;
    for (int32_t row = f.row0; row <= f.row1; ++row)
        for (int32_t col = f.col0; col <= f.col1; ++col)
            if (spWorld->IsCellBlocked(col, row)) return 0;
    for (int kind : kClearOrder)
        if (AnyBlocker(kind, f.left, f.bottom, f.right, f.top, player, 0)) return 0;
    return 1;
}

// Returns 1 only when no cell is blocked. When MapTest fails it returns 0 with no marks set, so a
// 0 doesn't always come with marked cells.
int PlacementGrid::MarkBlockedCells(float x, float y, float, float width, float height, int player) {
    m_BlockedCells.ClearAll();
    m_Player = player;
    Footprint f;
    if (!MapTest(x, y, width, height, f)) return 0;
    int blocked = 0;
    for (int32_t row = f.row0; row <= f.row1; ++row) {
        for (int32_t col = f.col0; col <= f.col1; ++col) {
            // MapTest's size limit keeps the highest bit at 10 * 11 + 10 = 120, the last one in
            // the set.
            const uint32_t bit = uint32_t((row - f.row0) * kSide + (col - f.col0));
            int cellBlocked = spWorld->IsCellBlocked(col, row);
            // An impassable cell is marked without any query. Otherwise only its part inside the
            // footprint counts: with a left edge at 7, column 3 is tested from 7 to 8, so a box
            // ending at 6.5 doesn't mark it.
            if (!cellBlocked) {
                // The cell's square clipped to the footprint at the outer rows and columns.
                const float x0 = std::max(2.0f * float(col), f.left);
                const float x1 = std::min(2.0f * float(col) + 2.0f, f.right);
                const float y0 = std::max(2.0f * float(row), f.bottom);
                const float y1 = std::min(2.0f * float(row) + 2.0f, f.top);
                for (int kind : kMarkOrder) {
                    if (AnyBlocker(kind, x0, y0, x1, y1, player, 0)) {
                        cellBlocked = 1;
                        break;
                    }
                }
            }
            if (cellBlocked) {
                m_BlockedCells.Set(bit);
                blocked = 1;
            }
        }
    }
    m_FirstColumn = f.col0;
    m_FirstRow = f.row0;
    return blocked ? 0 : 1;
}

// Takes a world cell and reads it relative to the corner MarkBlockedCells stored. The range check
// has to come first: an offset of 12 columns in row 0 would otherwise read the bit of row 1,
// column 1.
int PlacementGrid::IsCellMarked(int32_t column, int32_t row) const {
    const int32_t dc = column - m_FirstColumn, dr = row - m_FirstRow;
    if (dc < 0 || dr < 0 || dc >= kSide || dr >= kSide) return 0;
    return m_BlockedCells.Test(uint32_t(dr * kSide + dc));
}

// m_ComputerBlocked ends as 1 only when a blocker caused the refusal. After a refusal by the map
// limits or an impassable cell it is 0, which lets a caller tell the cases apart.
int PlacementGrid::IsClearForComputer(float x, float y, float, float width, float height,
                                      int player) {
    m_ComputerBlocked = 0;
    Footprint f;
    if (!MapTest(x, y, width, height, f)) return 0;
    for (int32_t row = f.row0; row <= f.row1; ++row)
        for (int32_t col = f.col0; col <= f.col1; ++col)
            if (spWorld->IsCellBlocked(col, row)) return 0;
    for (int kind : kComputerOrder) {
        if (AnyBlocker(kind, f.left, f.bottom, f.right, f.top, player, 1)) {
            m_ComputerBlocked = 1;
            return 0;
        }
    }
    return 1;
}

// Bit n of p is set when third n is blocked. A blocked centre, or blocked thirds that close the
// footprint in from facing sides, rule a nudge out: W and E (8 + 32 = 40) fail, while W and NE (8
// + 4 = 12) pass, since a move right and down may leave both.
int PlacementGrid::IsNudgeable(uint32_t p) {
    const auto b = [p](int third) { return (p >> third) & 1u; };
    if (b(C)) return 0;
    if (b(W) && (b(E) || (b(NE) && b(S)) || (b(N) && b(SE)) || (b(NE) && b(SE)))) return 0;
    if (b(N) && (b(S) || (b(SW) && (b(SE) || b(E))))) return 0;
    // The remaining refusals all need NW blocked. Three blocked corners still pass (NW, NE, SW =
    // 69), but all four (325) fail.
    if (!b(NW)) return 1;
    return (!b(NE) || !b(SW) || !b(SE)) && !(b(E) && b(S)) && !(b(E) && b(SW)) &&
           (!b(NE) || !b(S));
}

// Keeps each list rising and free of duplicates; the search's early breaks and the floor taken
// from back() depend on that. A value is dropped only when it exceeds both limits: with limits 3
// and 4, 3.5 stays and 4.5 goes.
void PlacementGrid::AddCandidate(int list, float value) {
    if (value > m_MaxShiftX && value > m_MaxShiftY) return;
    std::vector<float>& values = m_Candidates[list];
    auto at = std::lower_bound(values.begin(), values.end(), value);
    if (at != values.end() && *at == value) return;
    values.insert(at, value);
}

// Works out how far the requested footprint must move in each direction to pass the box's far
// edge. With a left edge at 7 and a box from 4 to 8, the move right is |8 - 7| + 0.2 = 1.2.
int PlacementGrid::CollectObject(const PlacementBox& box, void* pUser) {
    PlacementGrid& grid = *static_cast<PlacementGrid*>(pUser);
    const float left = grid.m_RequestX - grid.m_RequestWidth / 2.0f;
    const float right = grid.m_RequestX + grid.m_RequestWidth / 2.0f;
    const float bottom = grid.m_RequestY - grid.m_RequestHeight / 2.0f;
    const float top = grid.m_RequestY + grid.m_RequestHeight / 2.0f;
    const float rightward = std::fabs(box.m_CentreX + box.m_HalfX - left) + kCandidateMargin;
    const float leftward = std::fabs(right - (box.m_CentreX - box.m_HalfX)) + kCandidateMargin;
    const float downward = std::fabs(top - (box.m_CentreY - box.m_HalfY)) + kCandidateMargin;
    const float upward = std::fabs(box.m_CentreY + box.m_HalfY - bottom) + kCandidateMargin;
    grid.AddCandidate(kRight, rightward);
    grid.AddCandidate(kLeft, leftward);
    grid.AddCandidate(kDown, downward);
    grid.AddCandidate(kUp, upward);
    // A box met in the middle third of a side also sets a minimum for moving away from that side,
    // which CollectCandidates applies at its end.
    switch (grid.m_CurrentThird) {
    case W: grid.AddCandidate(kMinRight, rightward); break;
    case E: grid.AddCandidate(kMinLeft, leftward); break;
    case N: grid.AddCandidate(kMinDown, downward); break;
    case S: grid.AddCandidate(kMinUp, upward); break;
    default: break;
    }
    return 1;
}

// CollectObject gets only the grid as its user pointer, so the third under examination is passed
// through m_CurrentThird and reset to -1 afterwards.
void PlacementGrid::ExamineThird(int third) {
    m_CurrentThird = third;
    const float* t = m_Thirds[third];
    // Thirds are stored as left, top, right, bottom, but the rectangle takes bottom before top,
    // hence the order 0, 3, 2, 1.
    const SweepRect rect{t[0], t[3], t[2], t[1]};
    for (int kind : kClearOrder)
        spWorld->QueryBlockers(kind, rect, m_NudgePlayer, 0, CollectObject, this);
    m_CurrentThird = -1;
}

void PlacementGrid::CollectCandidates(const Footprint& f) {
    const auto colOf = [](float v) { return int32_t(v * kCellsPerUnit); };
    // Moving right must pass the rightmost blocked cell of the west thirds in each row. With a
    // left edge at 7 and column 4 blocked, that cell ends at 10 and the shift is 3.2.
    if (m_ShiftRight) {
        const int32_t c0 = colOf(m_Thirds[W][0]), c1 = colOf(m_Thirds[W][2]);
        for (int32_t row = f.row0; row <= f.row1; ++row) {
            int32_t last = -1;
            for (int32_t col = c0; col <= c1; ++col)
                if (spWorld->IsCellBlocked(col, row)) last = col;
            if (last >= 0) AddCandidate(kRight, std::fabs(2.0f * float(last) + 2.0f - f.left) + kCandidateMargin);
        }
    }
    // Moving left must pass the leftmost blocked cell of the east thirds, so the scan stops at the
    // first one. With a right edge at 13 and column 5 blocked, the shift is 13 - 10 + 0.2 = 3.2.
    if (m_ShiftLeft) {
        const int32_t c0 = colOf(m_Thirds[E][0]), c1 = colOf(m_Thirds[E][2]);
        for (int32_t row = f.row0; row <= f.row1; ++row) {
            for (int32_t col = c0; col <= c1; ++col) {
                if (!spWorld->IsCellBlocked(col, row)) continue;
                AddCandidate(kLeft, std::fabs(f.right - 2.0f * float(col)) + kCandidateMargin);
                break;
            }
        }
    }
    // Rows rise with y, so up works like right, using each column's highest blocked cell, and down
    // works like left, using the lowest.
    if (m_ShiftUp) {
        const int32_t r0 = colOf(m_Thirds[S][3]), r1 = colOf(m_Thirds[S][1]);
        for (int32_t col = f.col0; col <= f.col1; ++col) {
            int32_t last = -1;
            for (int32_t row = r0; row <= r1; ++row)
                if (spWorld->IsCellBlocked(col, row)) last = row;
            if (last >= 0) AddCandidate(kUp, std::fabs(2.0f * float(last) + 2.0f - f.bottom) + kCandidateMargin);
        }
    }
    if (m_ShiftDown) {
        const int32_t r0 = colOf(m_Thirds[N][3]), r1 = colOf(m_Thirds[N][1]);
        for (int32_t col = f.col0; col <= f.col1; ++col) {
            for (int32_t row = r0; row <= r1; ++row) {
                if (!spWorld->IsCellBlocked(col, row)) continue;
                AddCandidate(kDown, std::fabs(f.top - 2.0f * float(row)) + kCandidateMargin);
                break;
            }
        }
    }
    // A corner third serves two directions; the flags keep it from being queried twice.
    int examined[9] = {};
    const auto examine = [&](int third) {
        if (examined[third]) return;
        examined[third] = 1;
        ExamineThird(third);
    };
    if (m_ShiftRight) examine(NW), examine(W), examine(SW);
    if (m_ShiftLeft) examine(NE), examine(E), examine(SE);
    if (m_ShiftDown) examine(N), examine(NW), examine(NE);
    if (m_ShiftUp) examine(S), examine(SW), examine(SE);
    // Relies on the minimum lists following the direction lists in the same order. The largest
    // minimum is the floor, and shorter shifts are removed: with minimums 1.2 and 2.7, a list of
    // 1.2, 1.9, 2.7, 3.2 keeps 2.7 and 3.2.
    for (int list = kUp; list <= kLeft; ++list) {
        const std::vector<float>& minimum = m_Candidates[list + kMinUp];
        if (minimum.empty()) continue;
        const float floor = minimum.back();
        std::vector<float>& values = m_Candidates[list];
        values.erase(values.begin(), std::lower_bound(values.begin(), values.end(), floor));
    }
}

// result holds the requested point in 0 to 2 and the placement in 3 to 5, which equals the request
// when nothing is found. With no third blocked there is no direction to try, so that returns 0
// too. m_NoNudge is set only when the search is refused before any shift is tried.
int PlacementGrid::FindNudgedPlacement(float x, float y, float z, float width, float height,
                                       int player, float result[6]) {
    // The marks, their corner, the computer flag and the player are put back at the end, so a
    // nudge search doesn't disturb what MarkBlockedCells left.
    for (uint32_t i = 0; i < uint32_t(kSide * kSide); ++i)
        m_BlockedCells.Test(i) ? m_SavedCells.Set(i) : m_SavedCells.Clear(i);
    m_SavedFirstColumn = m_FirstColumn;
    m_SavedFirstRow = m_FirstRow;
    m_SavedComputerBlocked = m_ComputerBlocked;
    const int savedPlayer = m_Player;
    for (auto& list : m_Candidates) list.clear();
    m_BlockedThirds.ClearAll();
    m_NoNudge = 0;
    m_ShiftLeft = m_ShiftRight = m_ShiftUp = m_ShiftDown = 0;
    m_NudgePlayer = player;
    m_RequestX = x, m_RequestY = y, m_RequestZ = z, m_RequestWidth = width, m_RequestHeight = height;
    // A third of the size plus one cell: a width of 12 allows 12 / 3 + 2 = 6. AddCandidate reads
    // both limits, so they must be set before any candidate is collected.
    m_MaxShiftY = height / 3.0f + 2.0f;
    m_MaxShiftX = width / 3.0f + 2.0f;
    result[0] = result[3] = x;
    result[1] = result[4] = y;
    result[2] = result[5] = z;

    const float left = x - width / 2.0f, bottom = y - height / 2.0f;
    // Four edges bound three columns: x 20 and width 12 give 14, 18, 22, 26. The y edges run from
    // the top down, which makes row 0 north.
    const float xs[4] = {left, left + width / 3.0f, left + 2.0f * width / 3.0f, x + width / 2.0f};
    const float ys[4] = {y + height / 2.0f, bottom + 2.0f * height / 3.0f, bottom + height / 3.0f, bottom};
    uint32_t pattern = 0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            float* t = m_Thirds[row * 3 + col];
            t[0] = xs[col], t[1] = ys[row], t[2] = xs[col + 1], t[3] = ys[row + 1];
            if (!IsClear((t[0] + t[2]) * 0.5f, (t[1] + t[3]) * 0.5f, z, t[2] - t[0], t[1] - t[3], player)) {
                m_BlockedThirds.Set(uint32_t(row * 3 + col));
                pattern |= 1u << (row * 3 + col);
            }
        }
    }
    int found = 0;
    Footprint f;
    // The footprint must fit on the map where it was requested; a nudge doesn't pull one back over
    // the edge.
    if (IsNudgeable(pattern) && MapTest(x, y, width, height, f)) {
        const auto any = [pattern](int a, int b, int c) {
            return ((pattern >> a) | (pattern >> b) | (pattern >> c)) & 1u;
        };
        // Each blocked side pushes the other way, and a corner pushes on both axes: NW blocked
        // allows right and down.
        m_ShiftRight = int(any(W, NW, SW));
        m_ShiftLeft = int(any(E, NE, SE));
        m_ShiftDown = int(any(NW, N, NE));
        m_ShiftUp = int(any(SW, S, SE));
        CollectCandidates(f);
        // The cost of a shift is the sum of its moves on both axes. It must stay below the width,
        // for vertical moves as well, and each accepted shift lowers the bar.
        float best = width;
        float shiftX = 0.0f, shiftY = 0.0f;
        const auto tryAt = [&](float dx, float dy) {
            if (!IsClear(x + dx, y + dy, z, width, height, player)) return 0;
            shiftX = dx, shiftY = dy, found = 1;
            return 1;
        };
        const auto pairs = [&](int outer, float signX, int inner, float signY) {
            for (float a : m_Candidates[outer]) {
                for (float b : m_Candidates[inner]) {
                    // The inner list rises, so once a sum reaches the best, the later ones can't
                    // beat it. After a hit at 2.2 + 1.2 the best is 3.4, and the next b ends the
                    // loop.
                    if (a + b >= best) break;
                    if (tryAt(signX * a, signY * b)) best = a + b;
                }
            }
        };
        const auto alone = [&](int list, float dx, float dy) {
            for (float a : m_Candidates[list]) {
                if (a >= best) break;
                if (tryAt(dx * a, dy * a)) best = a;
            }
        };
        // Only a strictly smaller cost replaces the best, so among equal shifts the one tried
        // first wins and reordering these calls can change the result.
        if (m_ShiftRight) {
            if (m_ShiftDown) pairs(kRight, 1.0f, kDown, -1.0f);
            if (m_ShiftUp) pairs(kRight, 1.0f, kUp, 1.0f);
            alone(kRight, 1.0f, 0.0f);
        }
        if (m_ShiftLeft) {
            if (m_ShiftDown) pairs(kLeft, -1.0f, kDown, -1.0f);
            if (m_ShiftUp) pairs(kLeft, -1.0f, kUp, 1.0f);
            alone(kLeft, -1.0f, 0.0f);
        }
        if (m_ShiftUp) alone(kUp, 0.0f, 1.0f);
        if (m_ShiftDown) alone(kDown, 0.0f, -1.0f);
        if (found) {
            result[3] = x + shiftX;
            result[4] = y + shiftY;
        }
    } else {
        m_NoNudge = 1;
    }
    // Nothing above returns early, so this runs on every outcome; a return added earlier would
    // skip it.
    for (uint32_t i = 0; i < uint32_t(kSide * kSide); ++i)
        m_SavedCells.Test(i) ? m_BlockedCells.Set(i) : m_BlockedCells.Clear(i);
    m_FirstColumn = m_SavedFirstColumn;
    m_FirstRow = m_SavedFirstRow;
    m_ComputerBlocked = m_SavedComputerBlocked;
    m_Player = savedPlayer;
    return found;
}

// Tests the square around the circle, which reaches past the radius at its corners, and rewrites
// the grid's m_ComputerBlocked.
int IsPlacementClearAt(PlacementGrid& grid, const K_Vector3& point, float radius, int player) {
    return grid.IsClearForComputer(point.x, point.y, point.z, 2.0f * radius, 2.0f * radius, player);
}

// The ring search decides game start and computer players' sites: its trigonometry is the
// engine's own, the same on every peer.
int FindPlacementNear(PlacementGrid& grid, const K_Vector3& centre, float testRadius,
                      K_Vector3& out, int player, const WorldObject* pFacing, float maxRadius) {
    float start = 0.0f;
    if (pFacing) {
        float dx = pFacing->m_Position.x - centre.x, dy = pFacing->m_Position.y - centre.y;
        float dz = -centre.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length > 0.0f) {
            dx /= length, dy /= length;
            // Rounding can push dx slightly past 1, outside the arccosine's domain, hence the
            // clamp. The arccosine covers only the upper half turn, so a negative dy is mirrored:
            // straight down goes from a quarter turn to three quarters.
            start = K_AcosF(dx < -1.0f ? -1.0f : (dx > 1.0f ? 1.0f : dx));
            if (dy < 0.0f) start = kFullTurn - start;
        }
    }
    // Written as a negation so that a NaN is refused along with negative radii.
    if (!(maxRadius >= 0.0f)) return 0;
    // Rings lie 2 units apart, with positions about 2 units apart along each: r 4 gives int(12.57
    // + 0.5) = 13.
    for (float r = 0.0f; r <= maxRadius; r += 2.0f) {
        // The centre ring holds one position (a count by the ring's radius gives none there).
        int32_t n = int32_t(kFullTurn * r / 2.0f + 0.5f);
        if (n < 1) n = 1;
        const float step = kFullTurn / float(n);
        for (int32_t k = 0; k < n; ++k) {
            // Alternates around the starting angle: k 0 to 4 gives 0, +1, -1, +2, -2 steps, so
            // spots nearest the facing direction are tried first.
            const int32_t i = (k + 1) / 2;
            const float a = start + (k & 1 ? float(i) * step : -float(i) * step);
            K_Vector3 at(centre.x + r * K_CosF(a), centre.y + r * K_SinF(a), centre.z);
            // The first clear spot ends the search, so a nearer ring wins, and out is left
            // untouched when none is found.
            if (IsPlacementClearAt(grid, at, testRadius, player)) {
                out = at;
                return 1;
            }
        }
    }
    return 0;
}
