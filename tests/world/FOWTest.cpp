/*
 * Checks the fog of war against fake terrain, players and units: which vertices a sight circle
 * marks, how planes are redrawn and published, how shades fade, and how the saved part is read and
 * written. Drawing is compared with PlainSight, a slow second implementation that shares no code
 * with the tested one. Most tests call Start, change the fake world or write bits straight into
 * the planes, run one step of the fog, and then read the planes or the public queries. A plane is
 * a bit set with one bit per terrain vertex. Vertices stand 2 world units apart, so world
 * positions halve into grid positions.
 */
#include "world/FOW.h"

#include "WorldSeamFakes.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"
#include "world/SightCircleTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fow_test {

using namespace world_fakes;

// A fog over a fake terrain of w x h vertices with its own sight table.
class FOWTest : public ::testing::Test {
protected:
    // Can be called again in the same test: Init then sets the fog up anew for the new size.
    // Buffers sized from m_PlaneWords must be made after this call. A failed assertion here leaves
    // only this helper, not the calling test.
    void Start(int32_t w, int32_t h) {
        m_World.m_Terrain.Resize(w, h);
        ASSERT_EQ(m_Fog.Init(m_pTable.get()), 1);
    }
    // The index in m_Observers serves as the unit's first constructor argument, so each unit gets
    // a different one. The fake world keeps raw pointers; they stay good when the vector grows,
    // because the observers are held by unique_ptr and do not move themselves.
    FakeObserver* AddUnit(int player, float x, float y, float radius) {
        m_Observers.push_back(std::make_unique<FakeObserver>(uint32_t(m_Observers.size()),
                                                             kObjectKindUnit, player));
        m_Observers.back()->Place(x, y, radius);
        m_World.m_Units.m_Units.push_back(m_Observers.back().get());
        return m_Observers.back().get();
    }
    // Vertex k sits in word k / 32 at bit k % 32. Vertex 55, for example, is bit 23 of word 1.
    int Bit(const uint32_t* pPlane, int32_t k) { return (pPlane[k >> 5] >> (k & 31)) & 1; }
    // Stops at the vertex count, so bits of the last word that belong to no vertex are not
    // counted, even if they are set.
    int CountBits(const uint32_t* pPlane) {
        int n = 0;
        for (int32_t k = 0; k < m_Fog.m_VertexCount; ++k) n += Bit(pPlane, k);
        return n;
    }
    // The plane a player's own sight is drawn into, before PublishPlanes merges in what others
    // share.
    uint32_t* OwnPlane(int player) { return m_Fog.m_pOwnPlanes[player]; }

    FakeWorld m_World;
    std::unique_ptr<SightCircleTable> m_pTable = std::make_unique<SightCircleTable>();
    // Declared after the world and the table, so it is destroyed before both of them.
    FOW m_Fog;
    std::vector<std::unique_ptr<FakeObserver>> m_Observers;
};

// ---------------------------------------------------------------------------------------------
// The sight test, written plainly: the horizon of a cell is the larger of its parents' horizons
// and its own slope, found recursively; no sorted table, no shared array.
class PlainSight {
public:
    // Works out everything that depends on the observer alone: the centre vertex, the squared
    // radius, the reach in cells and the eye height. Draw then only walks the cells.
    PlainSight(FakeTerrain& terrain, FakeObserver& o, int revealed, int ignores)
        : m_T(terrain), m_O(o) {
        const float sx = o.m_SightPosition.x, sy = o.m_SightPosition.y;
        const float maxX = 2.0f * float(terrain.m_W - 1), maxY = 2.0f * float(terrain.m_H - 1);
        // An observer may stand off the map. Clamping comes before the conversion to int, so the
        // centre is a real vertex and can index the cover and height arrays.
        const float clampedX = sx < 0.0f ? 0.0f : (sx > maxX ? maxX : sx);
        const float clampedY = sy < 0.0f ? 0.0f : (sy > maxY ? maxY : sy);
        // Rounds to the nearest vertex: x = 2.9 gives 1.95 and so vertex 1, while x = 3.0 gives
        // vertex 2. At the right edge 2(w - 1) becomes w - 0.5, which still cuts down to the last
        // vertex w - 1.
        m_Cx = int((clampedX + 1.0f) * 0.5f);
        m_Cy = int((clampedY + 1.0f) * 0.5f);
        m_Centre = m_Cy * terrain.m_W + m_Cx;
        m_R2 = o.m_SightRadius * o.m_SightRadius;
        m_N = o.m_SightRadiusCells;
        // Revealed sight replaces the observer's own radius with 3 world units. From a spot
        // exactly on a vertex this marks the diagonal neighbours (squared distance 8) but not the
        // vertex two cells away (16). It is set before the cover factor, which therefore scales it
        // too.
        if (revealed) {
            m_N = 3;
            m_R2 = 9.0f;
        }
        // Only the reach in cells is cut. The squared radius stays as it is, so for large radii
        // the cell limit decides.
        if (m_N > 20) m_N = 20;
        m_OnCover = terrain.m_Cover[size_t(m_Centre)];
        m_Ignores = ignores;
        if (m_OnCover) {
            // The factor is squared because it scales a squared radius: 0.5 turns 64 into 16, so
            // radius 8 acts as 4. m_N is not scaled, so a factor of 1.5 cannot mark cells beyond
            // the unscaled reach.
            float f = o.m_CoverFactor;
            if (m_Ignores && f < 0.0f) f = 1.0f;
            m_R2 = f * f * m_R2;
        }
        // Uses the unclamped position, unlike the centre vertex. The eye is 2 above the ground,
        // and 5 for buildings.
        m_Eye = terrain.GetHeight(sx, sy) + 2.0f;
        if (o.GetKind() == uint32_t(kObjectKindBuilding)) m_Eye += 3.0f;
    }

    std::vector<int> Draw() {
        std::vector<int> marked(size_t(m_T.m_W * m_T.m_H), 0);
        // The observer's own vertex is marked without any test, so a cleared radius still gives
        // one visible vertex.
        marked[size_t(m_Centre)] = 1;
        for (int i = -m_N; i <= m_N; ++i)
            for (int j = -m_N; j <= m_N; ++j) {
                if ((i == 0 && j == 0) || i * i + j * j > m_N * m_N || m_N <= 0) continue;
                const int x = m_Cx + j, y = m_Cy + i;
                // Must come before Ground, which indexes the height array unchecked. The parents
                // need no such test: they lie between this cell and the centre, and both of those
                // are on the map.
                if (x < 0 || y < 0 || x >= m_T.m_W || y >= m_T.m_H) continue;
                float d2, h;
                Ground(i, j, d2, h);
                // A second limit besides the disc of cells: this one is in world units and
                // measured from the true position, which can be up to a vertex's rounding away
                // from the centre vertex.
                if (d2 > m_R2) continue;
                // The target is taken 1 above its ground, while the horizon uses the bare ground.
                // On flat land that gives -1/d2 against a parent's -4/d2, so flat land does not
                // hide itself.
                const float t = Signed(h + 1.0f - m_Eye, d2);
                int ai, aj, bi, bj;
                Parents(i, j, ai, aj, bi, bj);
                // Being above the horizon of one parent is enough, though Horizon itself carries
                // on the higher of the two. A cell can therefore be seen past one blocked side.
                if (t >= Horizon(ai, aj) || t >= Horizon(bi, bj)) marked[size_t(y * m_T.m_W + x)] = 1;
            }
        return marked;
    }

private:
    static int Sgn(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
    // The squared slope with its sign kept, so slopes compare in the right order without a square
    // root. With d2 = 16, a drop of 2 gives -0.25 and a drop of 1 gives -0.0625, the higher of the
    // two.
    static float Signed(float v, float d2) { return v < 0.0f ? -(v * v / d2) : v * v / d2; }
    // The two cells one ring nearer the centre that the line of sight passes between. (2, 5) has
    // parents (1, 4) and (2, 4); (5, 2) has (4, 1) and (4, 2). On an axis or a diagonal both are
    // the same cell, (3, 3) giving (2, 2). The larger coordinate shrinks by one each time, so the
    // recursion ends at the centre.
    static void Parents(int i, int j, int& ai, int& aj, int& bi, int& bj) {
        const int i1 = i - Sgn(i), j1 = j - Sgn(j);
        ai = i1;
        aj = j1;
        bi = i1;
        bj = j1;
        if (std::abs(i) == std::abs(j) || i == 0 || j == 0) return;
        if (std::abs(i) < std::abs(j)) {
            bi = i;
            bj = j1;
        } else {
            bi = i1;
            bj = j;
        }
    }
    void Ground(int i, int j, float& d2, float& h) {
        const float px = 2.0f * float(m_Cx) + 2.0f * float(j);
        const float py = 2.0f * float(m_Cy) + 2.0f * float(i);
        const int c = m_Centre + i * m_T.m_W + j;
        h = m_T.m_Heights[size_t(c)];
        // Cover raises the ground by 10, both as an obstacle and as a target. It counts as plain
        // ground for an observer that stands on cover itself or ignores it.
        if (!m_OnCover && !m_Ignores && m_T.m_Cover[size_t(c)]) h += 10.0f;
        const float dx = px - m_O.m_SightPosition.x, dy = py - m_O.m_SightPosition.y;
        d2 = dx * dx + dy * dy;
    }
    float Horizon(int i, int j) {
        // The centre blocks nothing: any slope is at least this, so the first ring is always above
        // its parents' horizon.
        if (i == 0 && j == 0) return -FLT_MAX;
        const auto key = std::make_pair(i, j);
        auto it = m_Memo.find(key);
        // Without the memo each cell would ask for two parents afresh and the work could double
        // with every ring. The stored values hold for one observer on an unchanged terrain, so a
        // PlainSight is made anew for each circle.
        if (it != m_Memo.end()) return it->second;
        float d2, h;
        Ground(i, j, d2, h);
        int ai, aj, bi, bj;
        Parents(i, j, ai, aj, bi, bj);
        const float a = Horizon(ai, aj), b = Horizon(bi, bj);
        const float s = Signed(h - m_Eye, d2);
        const float top = a > b ? a : b;
        return m_Memo[key] = top > s ? top : s;
    }

    FakeTerrain& m_T;
    FakeObserver& m_O;
    int m_Cx, m_Cy, m_Centre, m_N, m_OnCover, m_Ignores;
    float m_R2, m_Eye;
    std::map<std::pair<int, int>, float> m_Memo;
};

// Half the terrains read through the seam's calls, half in place from the seam's vertex view.
TEST_F(FOWTest, SightCirclesMatchThePlainTestOnRandomTerrainsWithCover) {
    K_Random random;
    // A fixed seed, so a failing terrain and round come up again on the next run.
    random.Seed(77);
    for (int terrain = 0; terrain < 6; ++terrain) {
        SCOPED_TRACE(terrain);
        // Sizes run 30 x 25, 37 x 30, 44 x 35, 51 x 40 and then repeat, so the fog is initialised
        // again with both larger and smaller grids.
        Start(30 + 7 * (terrain % 4), 25 + 5 * (terrain % 4));
        m_World.m_Terrain.m_OfferView = terrain % 2;
        m_World.m_Terrain.Randomise(uint32_t(1000 + terrain), 6.0f + 4.0f * float(terrain), 10);
        const float maxX = m_World.m_Terrain.GetWorldWidth();
        const float maxY = m_World.m_Terrain.GetWorldHeight();
        std::vector<uint32_t> plane(size_t(m_Fog.m_PlaneWords));
        // Drawn one after the other through the one table, as the update does.
        for (int round = 0; round < 120; ++round) {
            SCOPED_TRACE(round);
            const uint32_t kind = round % 5 == 0 ? kObjectKindBuilding : kObjectKindUnit;
            FakeObserver o(uint32_t(round), kind, 0);
            // Positions reach 4 world units beyond the map on each side, which exercises the
            // clamping to the border vertex.
            const float x = float(random.NextBelow(1000)) * (maxX + 8.0f) / 1000.0f - 4.0f;
            const float y = float(random.NextBelow(1000)) * (maxY + 8.0f) / 1000.0f - 4.0f;
            o.Place(x, y, float(random.NextBelow(500)) / 10.0f);
            // Comes after Place, which is given a radius too.
            if (round % 7 == 0) o.ClearSightRadius();
            // The round number picks the case. The divisors 3, 4, 5, 7 and 11 differ, so kinds,
            // cover factors, cleared radii and revealed sight meet in many combinations.
            o.m_CoverFactor = round % 3 == 0 ? 0.5f : (round % 3 == 1 ? -1.0f : 1.5f);
            o.m_IgnoresCover = kind == kObjectKindUnit && round % 4 == 0;
            const int revealed = round % 11 == 0;
            // The buffer is reused, so marks of the previous circle would otherwise count for this
            // one.
            std::fill(plane.begin(), plane.end(), 0u);
            m_Fog.DrawSightCircle(&o, plane.data(), revealed);
            const std::vector<int> expected =
                PlainSight(m_World.m_Terrain, o, revealed, o.m_IgnoresCover).Draw();
            for (int32_t k = 0; k < m_Fog.m_VertexCount; ++k)
                ASSERT_EQ(Bit(plane.data(), k), expected[size_t(k)]) << "vertex " << k;
        }
    }
}

TEST_F(FOWTest, SightCircleEdgeCases) {
    Start(101, 101); // flat: nothing blocks
    std::vector<uint32_t> plane(size_t(m_Fog.m_PlaneWords));
    // The observer stands on vertex (50, 50) with 50 vertices on each side, so no circle of at
    // most 20 cells is cut by the map. The counts are the grid points within the radius: 5 for one
    // cell, 13 for two, 1257 for twenty. With factor 0.5 the squared radius 64 becomes 16, which
    // is two cells again.
    const struct {
        const char* what;
        float radius;
        int clear;      // radius cleared (0 cells)
        int onCover;    // observer on a cover vertex
        float factor;   // its cover factor
        int ignores;
        int expected;   // marked vertices, counted by hand
    } kCases[] = {
        {"cleared radius: only its own vertex", 10.0f, 1, 0, 1.0f, 0, 1},
        {"radius 2 (1 cell): the four neighbours", 2.0f, 0, 0, 1.0f, 0, 5},
        {"radius 4 (2 cells): within 4 world units", 4.0f, 0, 0, 1.0f, 0, 13},
        {"radius 100 cut at 20 cells", 100.0f, 0, 0, 1.0f, 0, 1257},
        {"radius 40", 40.0f, 0, 0, 1.0f, 0, 1257},
        {"on cover with 0.5: radius 8 becomes 4", 8.0f, 0, 1, 0.5f, 0, 13},
        {"ignoring cover with -1 keeps the radius", 4.0f, 0, 1, -1.0f, 1, 13},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FakeObserver o(1, kObjectKindUnit, 0);
        o.Place(100.0f, 100.0f, c.radius);
        if (c.clear) o.ClearSightRadius();
        o.m_CoverFactor = c.factor;
        o.m_IgnoresCover = c.ignores;
        // All cases share one terrain, so the cover of the case before is wiped first.
        std::fill(m_World.m_Terrain.m_Cover.begin(), m_World.m_Terrain.m_Cover.end(), 0);
        m_World.m_Terrain.m_Cover[50 * 101 + 50] = c.onCover;
        std::fill(plane.begin(), plane.end(), 0u);
        m_Fog.DrawSightCircle(&o, plane.data(), 0);
        EXPECT_EQ(CountBits(plane.data()), c.expected);
        EXPECT_EQ(Bit(plane.data(), 50 * 101 + 50), 1);
    }
}

TEST_F(FOWTest, UpdateRedrawsTheNextTwoActivePlayers) {
    // Each row starts the rotation at a given player and expects the log of that one Update. The
    // next player is one past the last one redrawn: from 6 with 2, 5 and 7 active, 7 and then 2
    // are drawn, leaving 3. The row that starts at 10, past the last player, expects three walks.
    // With nobody active the search must end and leave the start unchanged.
    const struct {
        const char* what;
        std::vector<int> active;
        std::vector<int> observers; // team word 6, nothing selected
        int32_t start;
        std::vector<std::string> walks; // unit walks ("u") and selection questions ("s")
        int32_t next;
    } kCases[] = {
        {"one player, twice", {0}, {}, 0, {"u0", "u0"}, 1},
        {"0 and 9 from 10", {0, 9}, {}, 10, {"u0", "u9", "u0"}, 1},
        {"three from 0", {2, 5, 7}, {}, 0, {"u2", "u5"}, 6},
        {"three from 6", {2, 5, 7}, {}, 6, {"u7", "u2"}, 3},
        {"observer alone", {3}, {3}, 0, {"s3", "s3"}, 4},
        {"observer and a player", {1, 4}, {1}, 0, {"s1", "u4"}, 5},
        {"nobody active stops", {}, {}, 4, {}, 4},
    };
    Start(20, 20);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The fake players keep their state between rows, so all ten are reset before the row's
        // own are switched on.
        for (int p = 0; p < 10; ++p) {
            m_World.m_Players.m_Active[p] = 0;
            m_World.m_Players.m_Team[p] = 0;
        }
        for (int p : c.active) m_World.m_Players.m_Active[p] = 1;
        for (int p : c.observers) m_World.m_Players.m_Team[p] = kObserverTeam;
        m_Fog.m_NextPlayer = c.start;
        // Drops the walks logged by Start and by earlier rows, so that only this Update is
        // compared.
        m_World.m_Units.m_Log.clear();
        m_Fog.Update();
        EXPECT_EQ(m_World.m_Units.m_Log, c.walks);
        EXPECT_EQ(m_Fog.m_NextPlayer, c.next);
    }
}

TEST_F(FOWTest, PlayersSeeTheirOwnThingsAndExposedUnitsAndObserversSeeAll) {
    Start(60, 60);
    for (int p : {0, 1, 2}) m_World.m_Players.m_Active[p] = 1;
    m_World.m_Players.m_Team[2] = kObserverTeam;
    FakeObserver* pCached = AddUnit(0, 20.0f, 20.0f, 4.0f);
    // Set so that this unit's sight goes through the cached route, while the next unit takes the
    // ordinary one; both must end up in the same plane.
    pCached->m_CachedSight = 1;
    AddUnit(0, 60.0f, 60.0f, 4.0f);
    FakeObserver* pExposed = AddUnit(1, 100.0f, 100.0f, 10.0f);
    m_Observers.push_back(std::make_unique<FakeObserver>(90, kObjectKindBuilding, 0));
    m_Observers.back()->Place(40.0f, 90.0f, 2.0f);
    m_World.m_Players.m_Buildings.push_back(m_Observers.back().get());
    m_Observers.push_back(std::make_unique<FakeObserver>(91, kObjectKindMagicObject, 0));
    m_Observers.back()->Place(90.0f, 20.0f, 2.0f);
    m_World.m_Units.m_MagicObjects.push_back(m_Observers.back().get());

    // The units and the building were added after Start, so sight kept from before must be marked
    // for redrawing or they would be missing from it.
    m_Fog.InvalidateAllBuildingSight();
    m_Fog.InvalidateAllUnitSight();
    m_World.m_Players.m_Exposure[1] = kExposedState;
    m_Fog.m_NextPlayer = 0;
    m_Fog.Update(); // players 0 and 1
    // Two players are handled per update. The second call is needed to reach player 2, and it
    // draws player 0 once more.
    m_Fog.Update(); // players 2 and 0
    const uint32_t* pSeen = m_Fog.GetPublishedPlane(0);
    EXPECT_TRUE(m_Fog.IsPointVisible(0, 20.0f, 20.0f)) << "cached unit";
    EXPECT_TRUE(m_Fog.IsPointVisible(0, 60.0f, 60.0f)) << "moving unit";
    EXPECT_TRUE(m_Fog.IsPointVisible(0, 40.0f, 90.0f)) << "building";
    EXPECT_TRUE(m_Fog.IsPointVisible(0, 90.0f, 20.0f)) << "magic object";
    EXPECT_TRUE(m_Fog.IsPointVisible(0, 101.0f, 101.0f)) << "an exposed player's unit";
    // The unit's own radius is 10, which would reach this point 7 away. It stays dark because an
    // exposed player's unit is drawn for others with the revealed radius.
    EXPECT_FALSE(m_Fog.IsPointVisible(0, 107.0f, 100.0f)) << "revealed sight is 3 world units";
    EXPECT_FALSE(m_Fog.IsPointVisible(0, 5.0f, 100.0f));
    // Nothing was merged in from others: the observer's completely filled plane would have made
    // the published count larger.
    EXPECT_EQ(CountBits(pSeen), CountBits(OwnPlane(0)));
    EXPECT_EQ(CountBits(m_Fog.GetPublishedPlane(2)), m_Fog.m_VertexCount) << "observer";
    EXPECT_EQ(m_Fog.IsUnitVisible(2, pExposed), 1);
    EXPECT_EQ(m_Fog.IsUnitVisible(1, pCached), 0) << "player 1 sees nothing of 0's";
    // No update runs in between, so the exposure must be read when the question is asked and not
    // from the planes.
    m_World.m_Players.m_Exposure[0] = kExposedState;
    EXPECT_EQ(m_Fog.IsUnitVisible(1, pCached), 1) << "0 is exposed";
}

TEST_F(FOWTest, PublishingFollowsTheSharingEntriesAndAlliances) {
    Start(16, 16);
    // Entry 0 follows the alliance, 1 shares without one and 2 refuses even allies. An observer
    // shares nothing, because its plane would uncover the whole map for its ally.
    const struct {
        const char* what;
        int32_t entry; // sharing entry (1, 0) toward player 0
        int allied;
        int observer; // player 1 is an observer
        int shared;
    } kCases[] = {
        {"0, allied", kShareWhenAllied, 1, 0, 1},  {"0, not allied", kShareWhenAllied, 0, 0, 0},
        {"1, not allied", kShareAlways, 0, 0, 1},  {"2, allied", kShareNever, 1, 0, 0},
        {"0, allied observer", kShareWhenAllied, 1, 1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        m_World.m_Players.m_Active[0] = m_World.m_Players.m_Active[1] = 1;
        m_World.m_Players.m_Allied[1][0] = c.allied;
        m_World.m_Players.m_Team[1] = c.observer ? kObserverTeam : 0;
        m_Fog.m_VisionSharing[1][0] = c.entry;
        // Planes are set by hand here, so whatever Start or the previous row left in them has to
        // go first.
        std::memset(OwnPlane(0), 0, size_t(m_Fog.m_PlaneWords) * 4);
        std::memset(OwnPlane(1), 0, size_t(m_Fog.m_PlaneWords) * 4);
        std::memset(OwnPlane(5), 0, size_t(m_Fog.m_PlaneWords) * 4);
        // Each player marks a different word, so the published plane shows whose bits arrived:
        // word 0 for player 0, word 1 for player 1, word 2 for player 5.
        OwnPlane(0)[0] = 1u;
        OwnPlane(1)[1] = 2u;
        OwnPlane(5)[2] = 4u; // inactive and not allied: never shared
        m_Fog.PublishPlanes();
        const uint32_t* pPublished = m_Fog.GetPublishedPlane(0);
        EXPECT_EQ(pPublished[0], 1u);
        EXPECT_EQ(pPublished[1], c.shared ? 2u : 0u);
        EXPECT_EQ(pPublished[2], 0u);
        EXPECT_EQ(m_Fog.GetPublishedPlane(1)[1], 2u) << "player 1's own";
    }
    m_Fog.SetVisionSharing(3, 4, 1);
    EXPECT_EQ(m_Fog.GetVisionSharing(3, 4), kShareAlways);
    // The flag is not the stored entry: 0 is stored as kShareNever and not as the "when allied"
    // entry, which has the value 0.
    m_Fog.SetVisionSharing(3, 4, 0);
    EXPECT_EQ(m_Fog.GetVisionSharing(3, 4), kShareNever);
    // Neither call may write outside the 10 x 10 matrix; there is nothing to read back, so the
    // test only runs them.
    m_Fog.SetVisionSharing(3, 12, 1); // ignored
    m_Fog.SetVisionSharing(-1, 4, 1);
}

TEST_F(FOWTest, PointAndCellQueries) {
    // 11 x 6 vertices enclose 10 x 5 cells, so valid cells are x 0 to 9 and y 0 to 4.
    Start(11, 6); // 20 x 10 world units
    uint32_t* pPublished = m_Fog.m_pPublishedPlanes[4];
    std::memset(pPublished, 0, size_t(m_Fog.m_PlaneWords) * 4);
    for (int32_t k = 0; k < m_Fog.m_VertexCount; ++k)
        if (k % 11 == 10) pPublished[k >> 5] |= 1u << (k & 31); // the last column only
    // One seen corner makes a cell visible. Cell 9 (x from 18 up to 20) touches the lit column 10;
    // cell 8 (17.9) touches columns 8 and 9 and stays dark. The far map edges, 20 and 10, already
    // count as outside, and NaN and unknown players get 0.
    const struct {
        int player;
        float x, y;
        int visible;
    } kPoints[] = {
        {4, 19.99f, 5.0f, 1}, {4, 20.0f, 5.0f, 0}, {4, 17.9f, 5.0f, 0}, {4, 18.0f, 0.0f, 1},
        {4, 18.0f, 10.0f, 0}, {4, -0.01f, 5.0f, 0}, {4, NAN, 5.0f, 0},  {10, 19.0f, 5.0f, 0},
        {-1, 19.0f, 5.0f, 0},
    };
    for (const auto& c : kPoints) {
        SCOPED_TRACE(::testing::Message() << c.player << " " << c.x << "," << c.y);
        EXPECT_EQ(m_Fog.IsPointVisible(c.player, c.x, c.y), c.visible);
    }
    const struct {
        int player, cx, cy, visible;
    } kCells[] = {{4, 9, 0, 1}, {4, 9, 4, 1}, {4, 10, 0, 0}, {4, 9, 5, 0}, {4, -1, 0, 0},
                  {4, 8, 2, 0}, {11, 9, 0, 0}};
    for (const auto& c : kCells) {
        SCOPED_TRACE(::testing::Message() << c.cx << "," << c.cy);
        EXPECT_EQ(m_Fog.IsCellVisible(c.player, c.cx, c.cy), c.visible);
    }
    m_Fog.SetEnabled(0);
    EXPECT_EQ(m_Fog.IsPointVisible(4, 2.0f, 2.0f), 1) << "off: everything visible";
    EXPECT_EQ(m_Fog.IsPointVisible(12, 2.0f, 2.0f), 0) << "but no such player";
    EXPECT_EQ(m_Fog.GetShade(3.0f, 3.0f), 1.0f);
    // The fog is still switched off here. The lock takes precedence over that, so the unlit cell
    // at (2, 2) turns from visible to hidden.
    m_Fog.SetLocked(1);
    EXPECT_EQ(m_Fog.IsPointVisible(4, 2.0f, 2.0f), 0) << "locked: the planes answer";
}

TEST_F(FOWTest, TargetShadesCountTheNineVerticesAroundAndTheBorderAsSeen) {
    Start(10, 10);
    std::vector<uint32_t> plane(size_t(m_Fog.m_PlaneWords));
    // Sets bits with OR, so marking a vertex twice, as the loop below does, changes nothing.
    auto set = [&](int x, int y) { plane[size_t((y * 10 + x) >> 5)] |= 1u << ((y * 10 + x) & 31); };
    EXPECT_EQ(m_Fog.ComputeTargetShade(55, plane.data()), 0);
    set(4, 4);
    set(5, 4);
    set(6, 5);
    set(5, 6);
    set(5, 5);
    // Seen vertices count 254 / 9 each, cut to a whole number after multiplying: 5 * 254 / 9 =
    // 141. Vertex 55 is (5, 5) on the grid of width 10.
    EXPECT_EQ(m_Fog.ComputeTargetShade(55, plane.data()), 141) << "five of nine";
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x) set(x, y);
    EXPECT_EQ(m_Fog.ComputeTargetShade(55, plane.data()), 254);
    std::fill(plane.begin(), plane.end(), 0u);
    // Vertex 0 has five of its nine places off the map and they count as seen, giving 141 although
    // the plane is empty. Vertex 5 on the top row has three, giving 84.
    EXPECT_EQ(m_Fog.ComputeTargetShade(0, plane.data()), 5 * 254 / 9) << "corner: 5 outside";
    EXPECT_EQ(m_Fog.ComputeTargetShade(5, plane.data()), 3 * 254 / 9) << "edge: 3 outside";
}

TEST_F(FOWTest, ShadesFadeByTheFrameRateAndWriteTheTerrainsFogColours) {
    Start(8, 8);
    m_World.m_Terrain.ShowAllVertices();
    m_World.m_Players.m_Active[0] = 1;
    m_World.m_Presentation.m_FrameRate = 30;
    // Vertex (3, 3), which is world point (6, 6). All its neighbours are on the map, so the border
    // rule does not raise its target.
    const int32_t k = 3 * 8 + 3;
    uint32_t* pPublished = m_Fog.m_pPublishedPlanes[0];
    std::memset(pPublished, 0, size_t(m_Fog.m_PlaneWords) * 4);
    m_Fog.UpdateTerrainShades(); // nothing seen: every inner vertex at 0
    // The previous shades are stored one higher than the shade itself, so 1 stands for shade 0.
    // This is why the checks below subtract 1.
    EXPECT_EQ(m_Fog.m_pPreviousShades[k], 1);
    // Shade 0 is not fully dark: its alpha is 0.25, and shade 254 reaches 1.0.
    EXPECT_EQ(m_World.m_Terrain.m_FogColours[size_t(k)], K_Color(0, 0, 0, 0.25f).packed)
        << "shade base";
    EXPECT_EQ(m_World.m_Terrain.m_FogColours[0], K_Color(0, 0, 0, 1.0f).packed) << "border";

    std::memset(pPublished, 0xFF, size_t(m_Fog.m_PlaneWords) * 4);
    // The shades after each frame on the way from 0 to 254 at frame rate 30. The steps shrink with
    // the remaining gap, from 32 down to 4.
    const int kSteps[] = {32,  60,  84,  104, 124, 140, 152, 164, 176,
                          184, 192, 200, 204, 208, 212, 216, 220, 224};
    for (int expected : kSteps) {
        m_Fog.UpdateTerrainShades();
        ASSERT_EQ(m_Fog.m_pPreviousShades[k] - 1, expected);
    }
    // From 224 on the step is 1, which takes 26 frames to reach 250. There the gap is 4 and the
    // next frame jumps to the target.
    for (int expected = 225; expected <= 250; ++expected) {
        m_Fog.UpdateTerrainShades();
        ASSERT_EQ(m_Fog.m_pPreviousShades[k] - 1, expected) << "one a frame";
    }
    m_Fog.UpdateTerrainShades();
    EXPECT_EQ(m_Fog.m_pPreviousShades[k] - 1, 254) << "within 4: the target";
    EXPECT_EQ(m_World.m_Terrain.m_FogColours[size_t(k)], K_Color(0, 0, 0, 1.0f).packed);
    EXPECT_FLOAT_EQ(m_Fog.GetShade(6.0f, 6.0f), 1.0f);
    EXPECT_FLOAT_EQ(m_Fog.GetDisplayedLitShade(6.0f, 6.0f), 1.0f);
    EXPECT_FLOAT_EQ(m_Fog.GetCurrentShade(6.0f, 6.0f), 1.0f);

    // Locked: the shading keeps its last values.
    std::memset(pPublished, 0, size_t(m_Fog.m_PlaneWords) * 4);
    m_Fog.SetLocked(1);
    // Counting writes also catches a frame that would write the same colours again, which
    // comparing colours would miss.
    const int writes = m_World.m_Terrain.m_FogColourWrites;
    m_Fog.UpdateTerrainShades();
    EXPECT_EQ(m_World.m_Terrain.m_FogColourWrites, writes);
    m_Fog.SetLocked(0);
    m_Fog.UpdateTerrainShades();
    EXPECT_EQ(m_Fog.m_pPreviousShades[k] - 1, 254 - 32) << "fading down by the same steps";
}

TEST_F(FOWTest, SwitchingRunsThreeUpdatesOrClearsTheFogAndRedrawsTheMiniMap) {
    // Start is not used, because the units have to exist before Init draws its first planes.
    m_World.m_Terrain.Resize(40, 40);
    for (int p = 0; p < 10; ++p) {
        m_World.m_Players.m_Active[p] = 1;
        AddUnit(p, 4.0f * float(p) + 2.0f, 40.0f, 2.0f);
    }
    ASSERT_EQ(m_Fog.Init(m_pTable.get()), 1);
    EXPECT_EQ(m_Fog.IsEnabled(), 1);
    EXPECT_EQ(m_World.m_Presentation.m_Refreshes, std::vector<int>{1});
    // Three updates of two players each reach players 0 to 5. Players 6 to 9 have units too but
    // have not had their turn yet.
    for (int p = 0; p < 10; ++p)
        EXPECT_EQ(m_Fog.IsPointVisible(p, 4.0f * float(p) + 2.0f, 40.0f), p < 6 ? 1 : 0) << p;
    EXPECT_EQ(m_Fog.m_NextPlayer, 6);

    m_Fog.SetEnabled(0);
    // Switching off must leave every vertex fully lit, since no later update will repaint it.
    for (uint32_t argb : m_World.m_Terrain.m_FogColours)
        ASSERT_EQ(argb, K_Color(0, 0, 0, 1.0f).packed);
    EXPECT_EQ(m_World.m_Presentation.m_Refreshes, (std::vector<int>{1, 1}));
    const int writes = m_World.m_Terrain.m_FogColourWrites;
    m_Fog.Update();
    EXPECT_EQ(m_Fog.m_NextPlayer, 6) << "off: no update";
    EXPECT_EQ(m_World.m_Terrain.m_FogColourWrites, writes);
}

TEST_F(FOWTest, InitBuildsTheTableForEachLevelsWidth) {
    Start(30, 30);
    EXPECT_TRUE(m_pTable->IsBuiltFor(30, 30));
    // The same fog and table go on to a grid of another width. Bit positions depend on the width,
    // so offsets worked out for 30 would mark the wrong vertices here.
    m_World.m_Terrain.Resize(50, 20);
    ASSERT_EQ(m_Fog.Init(m_pTable.get()), 1);
    EXPECT_TRUE(m_pTable->IsBuiltFor(50, 20));
    std::vector<uint32_t> plane(size_t(m_Fog.m_PlaneWords));
    FakeObserver o(1, kObjectKindUnit, 0);
    o.Place(90.0f, 20.0f, 8.0f);
    m_Fog.DrawSightCircle(&o, plane.data(), 0);
    // Each marked vertex lies within 4 cells of (45, 10) on the new grid.
    int marked = 0;
    for (int32_t k = 0; k < 50 * 20; ++k)
        if (Bit(plane.data(), k)) {
            ++marked;
            const int dx = k % 50 - 45, dy = k / 50 - 10;
            EXPECT_LE(dx * dx + dy * dy, 16) << k;
        }
    // Radius 8 is 4 cells, and 49 grid points lie within 4 of the centre. None is cut off: columns
    // 41 to 49 and rows 6 to 14 are all on the map.
    EXPECT_EQ(marked, 49);

    // One vertex across makes no cell. Init must fail, leave no plane from the earlier level
    // behind, and leave the fog off so that queries still answer.
    m_World.m_Terrain.Resize(1, 20);
    EXPECT_EQ(m_Fog.Init(m_pTable.get()), 0) << "no terrain";
    EXPECT_EQ(m_Fog.GetPublishedPlane(0), nullptr);
    EXPECT_EQ(m_Fog.IsPointVisible(0, 1.0f, 1.0f), 1) << "off";
}

TEST_F(FOWTest, SharedSightKeepsHandlesAndDropsUnitsThatAreGone) {
    Start(40, 40);
    m_World.m_Players.m_Active[0] = 1;
    // The unit belongs to player 3, who is not active, so player 0 can see the spot only through
    // the shared list.
    FakeObserver* pScout = AddUnit(3, 60.0f, 60.0f, 4.0f);
    m_Fog.AddSharedSightUnit(pScout);
    m_Fog.m_NextPlayer = 0;
    m_Fog.Update();
    EXPECT_EQ(m_Fog.IsPointVisible(0, 60.0f, 60.0f), 1);

    // The slot is reused by a stranger elsewhere: its handle moves on, so nothing is shared.
    pScout->Release();
    pScout->AcquireHandle();
    pScout->Place(10.0f, 10.0f, 4.0f);
    // With player 0 alone active, every update redraws player 0, so the changed list shows in the
    // plane at once.
    m_Fog.Update();
    EXPECT_EQ(m_Fog.GetSharedSightUnitCount(), 0);
    EXPECT_EQ(m_Fog.IsPointVisible(0, 10.0f, 10.0f), 0);
    EXPECT_EQ(m_Fog.IsPointVisible(0, 60.0f, 60.0f), 0);

    FakeObserver* pOther = AddUnit(3, 30.0f, 30.0f, 4.0f);
    m_Fog.AddSharedSightUnit(pOther);
    // The scout can be added again under its new handle. Removing the other unit must then leave
    // exactly this entry.
    m_Fog.AddSharedSightUnit(pScout);
    m_Fog.RemoveSharedSightUnit(pOther);
    EXPECT_EQ(m_Fog.GetSharedSightUnitCount(), 1);
    pScout->m_Inactive = 1;
    m_Fog.Update();
    EXPECT_EQ(m_Fog.GetSharedSightUnitCount(), 0) << "an inactive unit is dropped";
}

// The saved part, laid out by hand.
std::string Words(std::initializer_list<int32_t> words) {
    std::string bytes;
    // Appends the words in the machine's own byte order, four bytes each.
    for (int32_t w : words) bytes.append(reinterpret_cast<const char*>(&w), 4);
    return bytes;
}

TEST_F(FOWTest, SavedPartRoundTripsAndReadsBothVersions) {
    testing_support::TempDir dir;
    Start(10, 10);
    m_Fog.SetVisionSharing(2, 7, 1);
    m_Fog.SetVisionSharing(9, 9, 0);
    K_File out;
    ASSERT_EQ(out.Create(dir.Engine("fog.bin").c_str()), 1);
    ASSERT_EQ(m_Fog.Save(out), 1);
    out.Close();
    // Version, enabled flag and matrix size, followed by 100 entries row by row: 103 words or 412
    // bytes. Only (2, 7) and (9, 9) differ from 0; the latter is 2 because sharing was set to off.
    std::vector<int32_t> expected = {101, 1, 10};
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) expected.push_back(r == 2 && c == 7 ? 1 : (r == 9 && c == 9 ? 2 : 0));
    std::string bytes;
    for (int32_t w : expected) bytes.append(reinterpret_cast<const char*>(&w), 4);
    EXPECT_EQ(dir.ReadFile("fog.bin"), bytes);

    // The 7 and 5 are marks set before each load, so seeing them afterwards means the field was
    // not touched. A 2 x 2 matrix holding 0, 1, 2, 0 puts 1 at (0, 1). Offsets name the start of
    // the field that failed: the size is the third word, at byte 8, and after six whole words the
    // missing entry starts at byte 24.
    const struct {
        const char* what;
        std::string bytes;
        int ok;
        int32_t enabled;
        int32_t entry01; // sharing entry (0, 1) after the load
        const char* refusal;
    } kCases[] = {
        {"version 100: the flag only", Words({100, 0}), 1, 0, 5, ""},
        {"version 101, 2 x 2", Words({101, 1, 2, 0, 1, 2, 0}), 1, 1, 1, ""},
        {"version 101, 0 x 0", Words({101, 1, 0}), 1, 1, 5, ""},
        {"size 11", Words({101, 1, 11}), 0, 7, 5, "sharing matrix size is not 0 to 10 (offset 8)"},
        {"size -1", Words({101, 1, -1}), 0, 7, 5, "sharing matrix size is not 0 to 10 (offset 8)"},
        {"version 102", Words({102, 1}), 0, 7, 5, "version is not 100 or 101 (offset 0)"},
        {"cut in the matrix", Words({101, 1, 2, 0, 1, 2}), 0, 7, 5,
         "sharing entry truncated (offset 24)"},
        {"cut in the flag", Words({100}) + "\x01", 0, 7, 5, "enabled flag truncated (offset 4)"},
        {"empty", "", 0, 7, 5, "version truncated (offset 0)"},
    };
    // Every truncation of a whole 101 part fails and changes nothing.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        dir.WriteFile("cut.bin", bytes.substr(0, cut));
        // The marks are set again on each pass. They survive only if Load reads the whole part
        // before it stores anything, which is the rule being tested.
        m_Fog.m_Enabled = 7;
        m_Fog.m_VisionSharing[2][7] = 5;
        K_File in;
        ASSERT_EQ(in.Open(dir.Engine("cut.bin").c_str()), 1);
        ASSERT_EQ(m_Fog.Load(in), 0) << cut;
        ASSERT_EQ(m_Fog.m_Enabled, 7) << cut;
        ASSERT_EQ(m_Fog.m_VisionSharing[2][7], 5) << cut;
    }

    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("fog.bin", c.bytes);
        m_Fog.m_Enabled = 7;
        m_Fog.m_VisionSharing[0][1] = 5;
        // Cleared first, so that a set flag can only come from this load. A refused load must
        // leave both at 0.
        for (int p = 0; p < 10; ++p) m_Fog.m_BuildingSightDirty[p] = m_Fog.m_UnitSightDirty[p] = 0;
        K_File in;
        ASSERT_EQ(in.Open(dir.Engine("fog.bin").c_str()), 1);
        // Otherwise the text of an earlier refusal could satisfy the check below.
        K_ClearLastRefusal();
        EXPECT_EQ(m_Fog.Load(in), c.ok);
        EXPECT_EQ(m_Fog.m_Enabled, c.enabled);
        EXPECT_EQ(m_Fog.m_VisionSharing[0][1], c.entry01);
        EXPECT_EQ(m_Fog.m_BuildingSightDirty[3], c.ok) << "a load marks every plane dirty";
        EXPECT_EQ(m_Fog.m_UnitSightDirty[9], c.ok);
        if (!c.ok) {
            EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos)
                << K_GetLastRefusal();
        }
    }
}

} // namespace fow_test
