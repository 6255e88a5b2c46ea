// Units ordered to points walk there through their own turn update: the move step plans, fits
// the destination, steers, picks the gait and the animation rate, and the root motion of the
// walk carries the unit. On seeded generated maps with closed roadblocks the units must arrive
// near their goals, stay on the map and on walkable ground on every turn, and end apart from
// each other; afterwards the destination index is empty and the path pools full.
#include "../world/PathGeneratedMap.h"
#include "UnitTestWorld.h"
#include "units/OrderManager.h"
#include "world/FreePosition.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SweepIndex.h"

#include <cmath>
#include <memory>
#include <vector>

namespace unit_move_update_test {

using namespace unit_test_world;

constexpr uint32_t kSide = 50; // cells; 100 world units, the test terrain's size
constexpr float kMapSize = 100.0f;

// The idle behaviour is not the move's: here it only stops the walk of a unit whose move ended.
class StopWhenIdle : public OrderStepSeam {
public:
    void RunCurrentOrder(Unit* pUnit, uint32_t) override {
        if (pUnit->GetCurrentOrderType() != UnitOrders_Idle) return;
        if (pUnit->IsWalking() || pUnit->IsRunning()) pUnit->PlayAnimation(10, 0, 0);
        pUnit->m_MotionRecord.m_Velocity = K_Vector3();
        pUnit->m_MotionRecord.m_Speed = 0.0f;
    }
};

class UnitMoveUpdate : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        ASSERT_EQ(gSweepIndexes[kSweepMoveDestinations].Init(kMapSize, kMapSize, 8.0f,
                                                             kUnitPoolSize, kUnitPoolSize),
                  1);
        ASSERT_EQ(InitPathPool(kMapSize, kMapSize), 1);
        m_FreePaths = GetFreePathCount();
        m_FreeWaypoints = GetFreeWaypointCount();
        InstallUnitPathingSeam();
        gUnitSeams.m_pOrders = &m_Idle;
        gPathingGroupManager.Init();
    }
    void TearDown() override {
        gPathingGroupManager.Shutdown();
        SetUnitSectorMap(0, nullptr);
        m_pFinder.reset();
        SetPathingWorld(PathingWorld());
        ResetPathingSeam();
        ShutdownPathPool();
        UnitWorld::TearDown();
    }
    // A generated map with closed roadblocks behind the units' finder.
    void UseMap(uint32_t seed) {
        ASSERT_TRUE(m_Map.Generate(seed, kSide, 40, 5, 6, m_Dir.Native("map.bin")));
        for (int32_t key = 1; key <= 6; key += 2) m_Map.m_Map.SetRoadblockOpen(key, 0);
        m_pFinder = std::make_unique<SectorPathFinder>(&m_Map.m_Map, &m_Map.m_Grid, kMapSize,
                                                       kMapSize);
        PathingWorld world;
        world.m_pUnits = &gSweepIndexes[kSweepUnits];
        world.m_pMoveDestinations = &gSweepIndexes[kSweepMoveDestinations];
        world.m_pWalkerFinder = m_pFinder.get();
        world.m_pWalkerMap = &m_Map.m_Map;
        world.m_MapWidth = world.m_MapHeight = kMapSize;
        SetPathingWorld(world);
        SetUnitSectorMap(0, &m_Map.m_Map);
    }
    bool OnWalkable(const K_Vector3& p) const {
        const float e = 1e-3f;
        for (float x : {p.x - e, p.x + e})
            for (float y : {p.y - e, p.y + e})
                if (x >= 0.0f && y >= 0.0f && x < kMapSize && y < kMapSize &&
                    m_Map.IsWalkable(uint32_t(x / 2.0f), uint32_t(y / 2.0f)))
                    return true;
        return false;
    }
    K_Vector3 CellCentre(uint32_t c) const {
        return K_Vector3(2.0f * float(c % kSide) + 1.0f, 2.0f * float(c / kSide) + 1.0f, 0.0f);
    }

    StopWhenIdle m_Idle;
    path_generated::GeneratedMap m_Map;
    std::unique_ptr<SectorPathFinder> m_pFinder;
    uint32_t m_FreePaths = 0, m_FreeWaypoints = 0;
};

TEST_F(UnitMoveUpdate, UnitsSentAloneAndInGroupsArriveAndStayOnWalkableGround) {
    int trips = 0, arrived = 0;
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(seed);
        UseMap(seed);
        const std::vector<int32_t> component = m_Map.FloodComponents();
        std::vector<uint32_t> cells;
        for (uint32_t c = 0; c < kSide * kSide; ++c)
            if (component[c] >= 0) cells.push_back(c);
        K_Random random;
        random.Seed(seed * 7);
        // 25 units: alone, then sent in groups of 5 to one point.
        std::vector<Unit*> units;
        std::vector<K_Vector3> goals;
        for (int i = 0; i < 25; ++i) {
            uint32_t from = cells[random.NextBelow(uint32_t(cells.size()))];
            const K_Vector3 start = CellCentre(from);
            Unit* pUnit = Create(1, 0, start.x, start.y);
            ASSERT_NE(pUnit, nullptr);
            units.push_back(pUnit);
        }
        for (int round = 0; round < 2; ++round) {
            goals.assign(units.size(), K_Vector3());
            for (size_t i = 0; i < units.size(); ++i) {
                const bool grouped = round == 1;
                if (!grouped || i % 5 == 0) {
                    uint32_t to;
                    const uint32_t from =
                        uint32_t(units[i]->m_Position.y / 2.0f) * kSide +
                        uint32_t(units[i]->m_Position.x / 2.0f);
                    do to = cells[random.NextBelow(uint32_t(cells.size()))];
                    while (component[to] != component[from]);
                    goals[i] = CellCentre(to);
                } else {
                    goals[i] = goals[i - i % 5];
                }
                ASSERT_EQ(units[i]->OrderMove(goals[i].x, goals[i].y, 1, 0, 0, 0.5f), 1);
                ++trips;
            }
            // The second round's fives move as pathing groups: the slowest one's speed, each
            // to its place round the goal, steering past others but not past their own.
            // A member ends near its place round the goal: the goal plus its offset from the
            // group's centre.
            int grouped = 0;
            std::vector<float> spread(units.size(), 0.0f);
            for (size_t i = 0; round == 1 && i < units.size(); i += 5) {
                PathingGroup* pGroup = gPathingGroupManager.TakeGroup();
                ASSERT_NE(pGroup, nullptr);
                for (size_t k = i; k < i + 5; ++k) pGroup->AddMember(units[k]);
                pGroup->SetFormationOffsets();
                for (size_t k = i; k < i + 5; ++k) {
                    grouped += units[k]->GetPathingGroup() == pGroup;
                    spread[k] = units[k]->m_PathingFields.m_FormationOffset.Length();
                }
            }
            EXPECT_EQ(grouped, round == 1 ? 25 : 0);
            for (int turn = 0; turn < 900; ++turn) {
                gPathingGroupManager.Update();
                Turn();
                bool moving = false;
                for (Unit* pUnit : units) {
                    const K_Vector3& p = pUnit->m_Position;
                    ASSERT_TRUE(p.x >= 0.0f && p.y >= 0.0f && p.x < kMapSize && p.y < kMapSize);
                    ASSERT_TRUE(OnWalkable(p)) << "turn " << turn << " at " << p.x << "," << p.y;
                    moving |= pUnit->GetCurrentOrderType() == UnitOrders_Move;
                }
                if (!moving) break;
            }
            for (size_t i = 0; i < units.size(); ++i) {
                Unit* pUnit = units[i];
                EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_Move) << i;
                const float dx = pUnit->m_Position.x - goals[i].x;
                const float dy = pUnit->m_Position.y - goals[i].y;
                // Alone within the arrival distance and a step; a group within its spread.
                const float bound = round == 0 ? 3.0f : 8.0f + spread[i];
                if (std::sqrt(dx * dx + dy * dy) <= bound) ++arrived;
                else ADD_FAILURE() << "unit " << i << " ended " << std::sqrt(dx * dx + dy * dy)
                                   << " from its goal";
            }
            // Settled units do not overlap.
            for (size_t a = 0; a < units.size(); ++a)
                for (size_t b = a + 1; b < units.size(); ++b) {
                    const float dx = units[a]->m_Position.x - units[b]->m_Position.x;
                    const float dy = units[a]->m_Position.y - units[b]->m_Position.y;
                    EXPECT_GE(dx * dx + dy * dy, 0.25f) << a << " and " << b;
                }
        }
        for (Unit* pUnit : units) gUnitManager.FreeUnit(pUnit);
        gPathingGroupManager.Update();
        EXPECT_EQ(gPathingGroupManager.GetActiveCount(), 0u);
        EXPECT_EQ(gSweepIndexes[kSweepMoveDestinations].GetSlotsInUse(), 0u);
        EXPECT_EQ(GetFreePathCount(), m_FreePaths);
        EXPECT_EQ(GetFreeWaypointCount(), m_FreeWaypoints);
    }
    EXPECT_EQ(arrived, trips);
}

// A rider sent to a point rides there: its horse plans the path with the finder of its own
// category, walks it on walkable ground and arrives, the rider stays seated the whole way and
// never walks itself; afterwards no destination mark and no path is left.
TEST_F(UnitMoveUpdate, ARiderSentToAPointRidesItsHorseThere) {
    UseMap(1);
    const std::vector<int32_t> component = m_Map.FloodComponents();
    uint32_t from = kSide * kSide, to = kSide * kSide;
    for (uint32_t c = 0; c < kSide * kSide && from == kSide * kSide; ++c)
        if (component[c] >= 0) from = c;
    float farthest = 0.0f;
    for (uint32_t c = 0; c < kSide * kSide; ++c) {
        if (component[c] != component[from]) continue;
        const K_Vector3 d = CellCentre(c) - CellCentre(from);
        const float distance = d.x * d.x + d.y * d.y;
        if (distance > farthest && distance < 40.0f * 40.0f) farthest = distance, to = c;
    }
    ASSERT_GT(farthest, 20.0f * 20.0f) << "no far cell in the start's component";
    const K_Vector3 start = CellCentre(from), goal = CellCentre(to);
    Unit* pHorse = Create(79, 0, start.x, start.y);
    Unit* pRider = Create(1, 0, start.x, start.y);
    ASSERT_TRUE(pHorse && pRider);
    ASSERT_EQ(pRider->MountAtOnce(uint32_t(pHorse->GetHandle())), 1);
    ASSERT_EQ(pRider->GetMovingBody(), pHorse);

    ASSERT_EQ(pRider->OrderMove(goal.x, goal.y, 1, 0, 0, 0.5f), 1);
    int turns = 0;
    for (; turns < 900 && pRider->GetCurrentOrderType() == UnitOrders_Move; ++turns) {
        Turn();
        const K_Vector3& p = pHorse->m_Position;
        ASSERT_TRUE(OnWalkable(p)) << "turn " << turns << " at " << p.x << "," << p.y;
        ASSERT_EQ(pRider->GetMount(), pHorse) << "thrown off on turn " << turns;
        ASSERT_EQ(pRider->m_MotionRecord.m_Speed, 0.0f) << "the rider walks on turn " << turns;
    }
    EXPECT_LT(turns, 900) << "the ride never ended";
    const K_Vector3 d = pHorse->m_Position - goal;
    EXPECT_LE(std::sqrt(d.x * d.x + d.y * d.y), 3.0f);
    EXPECT_LT(std::fabs(pRider->m_Position.x - pHorse->m_Position.x), 2.0f);
    EXPECT_LT(std::fabs(pRider->m_Position.y - pHorse->m_Position.y), 2.0f);
    EXPECT_EQ(pHorse->m_pPathFinder, pHorse->GetCategoryFinder());
    gUnitManager.FreeUnit(pRider);
    gUnitManager.FreeUnit(pHorse);
    EXPECT_EQ(gSweepIndexes[kSweepMoveDestinations].GetSlotsInUse(), 0u);
    EXPECT_EQ(GetFreePathCount(), m_FreePaths);
}

// The same orders on the same map give the same unit images on every turn, also when the second
// game reuses the first one's unit slots: the move uses no real time and only the named random
// streams, and a reused slot starts from a cleared movement state.
TEST_F(UnitMoveUpdate, TheSameMovesGiveTheSameUnitChecksumsEveryTurn) {
    UseMap(3);
    const std::vector<int32_t> component = m_Map.FloodComponents();
    std::vector<uint32_t> cells;
    for (uint32_t c = 0; c < kSide * kSide; ++c)
        if (component[c] >= 0) cells.push_back(c);
    auto play = [&]() {
        gUnitManager.Reset();
        gOrderManager.ReleaseAll();
        ResetFreePositionContext();
        SeedRandomStreams(77);
        m_Now = 0;
        gGameTimer.Start(0, GameTimer::kTurnStep);
        K_Random random;
        random.Seed(5);
        std::vector<Unit*> units;
        for (int i = 0; i < 30; ++i) {
            const K_Vector3 p = CellCentre(cells[random.NextBelow(uint32_t(cells.size()))]);
            if (Unit* pUnit = Create(i % 3 == 0 ? 30 : 1, i % 2, p.x, p.y)) units.push_back(pUnit);
        }
        std::vector<uint32_t> checksums;
        for (int turn = 0; turn < 200; ++turn) {
            if (turn % 50 == 0)
                for (size_t i = 0; i < units.size(); ++i) {
                    const K_Vector3 goal =
                        CellCentre(cells[random.NextBelow(uint32_t(cells.size()))]);
                    units[i]->OrderMove(goal.x, goal.y, int32_t(i % 2), int32_t(i % 2), 0, 0.5f);
                }
            Turn();
            checksums.push_back(gUnitManager.ComputeSyncValue(0));
        }
        gUnitManager.Reset();
        return checksums;
    };
    const std::vector<uint32_t> first = play();
    const std::vector<uint32_t> second = play();

    ASSERT_EQ(first.size(), second.size());
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "turn " << t;
    EXPECT_EQ(GetFreePathCount(), m_FreePaths);
}

// A unit in a closed roadblock's sector or in no sector at all is moved back to ground it can
// walk, even where the finder's own cell test would let it stand; its way ahead then counts as
// blocked.
TEST_F(UnitMoveUpdate, AUnitInAClosedSectorOrInNoneIsMovedOff) {
    UseMap(1);
    uint32_t closedCell = kSide * kSide, openCell = kSide * kSide, noSectorCell = kSide * kSide;
    for (uint32_t c = 0; c < kSide * kSide; ++c) {
        const K_Vector3 p = CellCentre(c);
        const PathSector* pSector = m_Map.m_Map.GetSector(m_Map.m_Map.FindSector(p.x, p.y));
        if (!pSector && noSectorCell == kSide * kSide) noSectorCell = c;
        if (pSector && !pSector->IsOpen() && closedCell == kSide * kSide) closedCell = c;
        if (pSector && pSector->IsOpen() && openCell == kSide * kSide) openCell = c;
    }
    ASSERT_LT(closedCell, kSide * kSide);
    ASSERT_LT(openCell, kSide * kSide);
    class Anywhere : public PathFinder {
    public:
        int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
        int PlanPath(const K_Vector3&, Path*) override { return 1; }
        int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
        float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
        int IsPointPassable(const K_Vector3&) override { return 1; }
        int FindPassableNeighbour(const K_Vector3&, K_Vector3* pOut) override {
            pOut->Set(1.0f, 1.0f, 0.0f);
            return 1;
        }
    } anywhere;
    struct Case {
        uint32_t m_Cell;
        int m_Moved;
    };
    std::vector<Case> cases = {{openCell, 0}, {closedCell, 1}};
    if (noSectorCell < kSide * kSide) cases.push_back({noSectorCell, 1});
    for (const Case& c : cases) {
        Unit unit;
        unit.InitMovement(&anywhere);
        unit.m_Type = 1;
        const K_Vector3 p = CellCentre(c.m_Cell);
        unit.m_Position = p;
        unit.m_WayAheadClear = 1;
        unit.KeepOnPassableGround();
        EXPECT_EQ(unit.m_Position.x != p.x || unit.m_Position.y != p.y, c.m_Moved) << c.m_Cell;
        EXPECT_EQ(unit.m_WayAheadClear, c.m_Moved ? 0 : 1) << c.m_Cell;
        unit.m_Type = -1;
    }
}

} // namespace unit_move_update_test

namespace unit_move_update_test {

// A move's arrival test sits in the registry slot its P7 names less one; slot 0 is a real slot.
int32_t s_ArrivalContext = -1;
int EndAtOnce(Unit*, float, int32_t context) {
    s_ArrivalContext = context;
    return 1;
}

TEST_F(UnitMoveUpdate, AnArrivalTestInSlotZeroEndsTheWalk) {
    UseMap(1);
    const std::vector<int32_t> component = m_Map.FloodComponents();
    uint32_t from = kSide * kSide, to = kSide * kSide;
    for (uint32_t c = 0; c < kSide * kSide && to == kSide * kSide; ++c) {
        if (component[c] < 0) continue;
        if (from == kSide * kSide) from = c;
        else if (component[c] == component[from] && CellCentre(c).x - CellCentre(from).x > 10.0f)
            to = c;
    }
    ASSERT_LT(to, kSide * kSide);
    const K_Vector3 start = CellCentre(from), goal = CellCentre(to);
    Unit* pUnit = Create(1, 0, start.x, start.y);
    ASSERT_NE(pUnit, nullptr);
    gOrderManager.SetCallback(0, EndAtOnce);
    s_ArrivalContext = -1;
    ASSERT_EQ(pUnit->OrderMove(goal.x, goal.y, 1, 0, 0, 0.5f, 1, 77), 1);
    for (int turn = 0; turn < 20 && s_ArrivalContext == -1; ++turn) Turn();
    EXPECT_EQ(s_ArrivalContext, 77);
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_Move);
    gOrderManager.SetCallback(0, nullptr);
    gUnitManager.FreeUnit(pUnit);
}

} // namespace unit_move_update_test
