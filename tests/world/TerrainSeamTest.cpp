// The loaded level's terrain behind the world model's terrain seam, the cover bits of the static
// objects' footprints, and the culling of the terrain's patches and tiles against a view.
#include "world/TerrainWorldSeam.h"

#include "WorldSeamFakes.h"
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "frame/GlobalObjects.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/TerrainPatch.h"
#include "world/WorldIndexes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace terrain_seam_test {

using namespace world_fakes;

// A level map holding a created terrain of the given cells, heights from f(col, row).
template <typename F> Terrain* MakeTerrain(LevelMap& map, uint32_t cellsX, uint32_t cellsY, F f) {
    // The terrain is handed to the map at once and the tests never delete it; the pointer returned
    // is for access while the map holds it.
    Terrain* pTerrain = K_New<Terrain>();
    map.SetTerrain(pTerrain);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a pointer.
    EXPECT_EQ(pTerrain->Create(cellsX, cellsY), 1);
    for (uint32_t row = 0; row <= cellsY; ++row)
        for (uint32_t col = 0; col <= cellsX; ++col)
            pTerrain->GetVertex(col, row)->m_Height = f(col, row);
    // Heights were written straight into the vertices, so the patches and their bounds know
    // nothing of them until this rebuild. A test that changes water or textures afterwards has to
    // rebuild again.
    pTerrain->RebuildAllPatches(1, 1);
    return pTerrain;
}

// The seam is made before the map has a terrain and must answer zeros then. The same seam later
// answers from the terrain, so it has to look at the map when asked and not when constructed.
TEST(TerrainSeamTest, AnswersFromTheLoadedLevel) {
    LevelMap map;
    LevelTerrainSeam seam(&map);
    EXPECT_EQ(seam.GetVertexColumns(), 0) << "no terrain yet";
    EXPECT_EQ(seam.GetHeight(3, 3), 0.0f);
    Terrain* pTerrain =
        MakeTerrain(map, 6, 4, [](uint32_t c, uint32_t r) { return float(c) + 0.25f * float(r); });
    pTerrain->GetVertex(1, 1)->m_WaterRegion = 3;
    pTerrain->GetVertex(1, 1)->m_Flags |= kTerrainSubmerged;
    pTerrain->m_Climate = 2;
    map.m_FogColor = K_Color(0.25f, 0.5f, 0.75f, 1.0f);
    map.m_FogShadeBase = 0.4f;
    EXPECT_EQ(seam.GetVertexColumns(), 7);
    EXPECT_EQ(seam.GetVertexRows(), 5);
    EXPECT_EQ(seam.GetWorldWidth(), 12.0f);
    EXPECT_EQ(seam.GetWorldHeight(), 8.0f);
    // Two points on the map and two beyond its edges: outside, too, the seam has to give what the
    // terrain itself gives.
    for (const K_Vector3& p : {K_Vector3(3.3f, 2.1f, 0), K_Vector3(11.9f, 7.5f, 0),
                               K_Vector3(-1, 2, 0), K_Vector3(30, 2, 0)})
        EXPECT_EQ(seam.GetHeight(p.x, p.y), pTerrain->GetHeight(p.x, p.y)) << p.x << "," << p.y;
    // Vertices are numbered row by row, 7 to a row, so this is column 3 of row 2: 3 + 0.25 * 2 =
    // 3.5. The grid has 7 * 5 = 35 vertices, which makes 35 the first number past it.
    EXPECT_EQ(seam.GetVertexHeight(7 * 2 + 3), 3.5f);
    EXPECT_EQ(seam.GetVertexHeight(35), 0.0f) << "past the grid";
    EXPECT_EQ(seam.GetClimate(), 2);
    // Starts at a value that is no region, so the 3 read below must have been written by the call.
    // The point (2.5, 2.5) lies in cell (1, 1), whose corner vertex was flooded above.
    int32_t region = -1;
    EXPECT_EQ(seam.GetWaterRegionAt(2.5f, 2.5f, region), 1);
    EXPECT_EQ(region, 3);
    EXPECT_EQ(seam.GetWaterRegionAt(8.5f, 2.5f, region), 0);
    float rgb[3];
    seam.GetLevelFogColour(rgb);
    EXPECT_EQ(rgb[0], 0.25f);
    EXPECT_EQ(rgb[2], 0.75f);
    EXPECT_EQ(seam.GetLevelFogShadeBase(), 0.4f);
    seam.SetVertexFogColour(9, 0x80112233);
    seam.SetVertexFogColour(1000, 0x80112233); // past the grid: nothing
    EXPECT_EQ(pTerrain->GetVertexFogColour(9), 0x80112233u);
    // Cover bits need their size first, then go both ways; indexes past the grid do nothing.
    seam.SetCoverBit(9);
    // The bit set before ResizeVertexBits is lost, not remembered: it has to be set again once the
    // array has its size.
    EXPECT_EQ(seam.IsCoverVertex(9), 0);
    pTerrain->ResizeVertexBits();
    seam.SetCoverBit(9);
    seam.SetCoverBit(35);
    EXPECT_EQ(seam.IsCoverVertex(9), 1);
    EXPECT_EQ(seam.IsCoverVertex(35), 0);
    seam.ClearCoverBit(9);
    EXPECT_EQ(seam.IsCoverVertex(9), 0);
    // The heights a simulation checksum covers are the terrain's own.
    const uint32_t before = pTerrain->ComputeChecksum();
    seam.SetVertexFogColour(3, 0xFFFFFFFF);
    EXPECT_EQ(pTerrain->ComputeChecksum(), before) << "fog colours are drawing state";

    InstallLevelTerrain(&map);
    EXPECT_EQ(GetTerrainSeam().GetVertexColumns(), 7);
    // With no map installed the global seam still has to be callable and answer 0, so callers need
    // no null check.
    InstallLevelTerrain(nullptr);
    EXPECT_EQ(GetTerrainSeam().GetVertexColumns(), 0);
    ResetWorldSeams();
}

// ---- Cover of the static objects' footprints ----

Data_StaticObjects Row(int32_t id) {
    // Value initialisation zeroes the rest of the row. The model stays -1 until the caller gives
    // one and sets m_HasModel with it.
    Data_StaticObjects r{};
    r.m_Id = id;
    r.m_Model = -1;
    r.m_MaxHitPoints = 20;
    return r;
}

// Builds one placed-object record of 56 bytes by hand: seven floats fill bytes 0 to 27 with x and
// y as the fifth and sixth, the type follows at 28, the name number at 40, and three scales fill
// 44 to 55. Bytes not written stay 0.
std::vector<uint8_t> Placed(int32_t type, float x, float y) {
    std::vector<uint8_t> r(56, 0);
    const float values[7] = {1, 0, 0, 0, x, y, 0};
    std::memcpy(r.data(), values, sizeof values);
    std::memcpy(r.data() + 28, &type, 4);
    const int32_t noName = -1;
    std::memcpy(r.data() + 40, &noName, 4);
    const float scale[3] = {1, 1, 1};
    std::memcpy(r.data() + 44, scale, sizeof scale);
    return r;
}

// Sets up a flat terrain with a small database of two object types, one that marks cover and one
// that does not. A test calls Place once, then marks or removes cover and reads the result through
// Covered.
class TerrainCoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock goes in before the global objects and the game timer, so both run on
        // it. The previous source is kept for TearDown to put back.
        m_Previous = platform::SetClockSource(&m_Clock);
        ConstructGlobalObjects();
        Data_StaticObjects tree = Row(5); // forest with a model: marks cover
        tree.m_HasModel = 1;
        tree.m_Model = 1;
        tree.m_Forest = 1;
        Data_StaticObjects rock = Row(6); // no forest: no cover
        rock.m_HasModel = 1;
        rock.m_Model = 1;
        std::vector<Data_Models> models(1);
        models[0] = Data_Models{};
        models[0].m_Id = 1;
        models[0].m_Name.SetNarrow("tree");
        DatWriter writer;
        // Fills in the tables this test does not care about, so the file is complete; the two
        // tables that matter get their rows afterwards.
        DatAddEmptyTables(writer);
        std::vector<Data_StaticObjects> rows = {tree, rock};
        writer.SetTableRows(kDat_StaticObjects, rows);
        writer.SetTableRows(kDat_Models, models);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        // Has to succeed before Place, because the placed records name their types by the ids 5
        // and 6 from these rows.
        ASSERT_EQ(gDatLoader.Load(path), 1);
        gGameTimer.Start(0, GameTimer::kTurnStep);
        // Boxes of 4 x 4 world units: sweep box, oriented box and footprint alike.
        const AttachBox box = {K_Vector3(), K_Vector3(2, 2, 2)};
        m_World.m_Models.m_Attach = {{0, 0, box}, {1, 0, box}, {4, 1, box}};
        m_pTerrain = MakeTerrain(m_Map, 10, 10, [](uint32_t, uint32_t) { return 0.0f; });
        m_Seam.SetLevelMap(&m_Map);
        gWorldSeams.m_pTerrain = &m_Seam;
        // Until the bits have their size, marking cover does nothing and Covered would stay empty.
        m_pTerrain->ResizeVertexBits();
    }
    // Undoes SetUp backwards: the objects go before the global objects, and the clock is put back
    // last, so nothing is torn down on the other clock.
    void TearDown() override {
        gStaticObjectManager.Shutdown();
        DestroyGlobalObjects();
        platform::SetClockSource(m_Previous);
    }
    // Appends the records to the fake level and loads them. Records and counts add up over calls
    // while LoadLevel is told only the number of this call, so it is meant for one call per test.
    void Place(const std::vector<std::pair<int32_t, K_Vector3>>& objects) {
        for (const auto& o : objects) {
            const std::vector<uint8_t> r = Placed(o.first, o.second.x, o.second.y);
            m_World.m_Level.m_Lists[kPlacedStaticObjects].insert(
                m_World.m_Level.m_Lists[kPlacedStaticObjects].end(), r.begin(), r.end());
            m_World.m_Level.m_Counts[kPlacedStaticObjects]++;
        }
        ASSERT_EQ(gStaticObjectManager.LoadLevel(int32_t(objects.size())), 1);
    }
    // Finds a forest object at exactly this position, or null. The forest test matters because the
    // rock stands on the same spot as the first tree; the exact comparison works because the tests
    // use small whole numbers.
    StaticObject* At(float x, float y) {
        K_List<StaticObject*>::Node* pCursor;
        for (StaticObject* p = gStaticObjectManager.FirstObject(pCursor); p;
             p = gStaticObjectManager.NextObject(pCursor))
            if (p->m_Position.x == x && p->m_Position.y == y && p->IsForest()) return p;
        return nullptr;
    }
    // The map of 10 x 10 cells has 11 * 11 = 121 vertices, so number 36 becomes column 3, row 3.
    std::set<std::pair<int, int>> Covered() const {
        std::set<std::pair<int, int>> marked;
        for (uint32_t v = 0; v < 121; ++v)
            if (m_pTerrain->TestVertexBit(v)) marked.insert({int(v % 11), int(v / 11)});
        return marked;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_Previous = nullptr;
    testing_support::TempDir m_Dir;
    FakeWorld m_World;
    // Declared before m_Seam, which keeps a pointer to it: members are destroyed in reverse order,
    // so the seam goes first.
    LevelMap m_Map;
    Terrain* m_pTerrain = nullptr;
    LevelTerrainSeam m_Seam;
};

// A vertex on the left or upper edge of a footprint is marked, one on the right or lower edge is
// not. The tree at (6, 6) spans 4 to 8, so columns 2 and 3 (x = 4, 6) and rows 3 and 4 (y = 6, 8)
// are covered.
TEST_F(TerrainCoverTest, FootprintsMarkAndAGoneFootprintKeepsItsNeighboursMarks) {
    // Trees at (6, 6) and (8, 6) share the vertex column 3; a tree far off at (16, 16); a rock
    // on the first tree marks nothing.
    Place({{5, K_Vector3(6, 6, 0)}, {5, K_Vector3(8, 6, 0)}, {5, K_Vector3(16, 16, 0)},
           {6, K_Vector3(6, 6, 0)}});
    const std::set<std::pair<int, int>> first = {{2, 3}, {3, 3}, {2, 4}, {3, 4}};
    const std::set<std::pair<int, int>> second = {{3, 3}, {4, 3}, {3, 4}, {4, 4}};
    const std::set<std::pair<int, int>> far = {{7, 8}, {8, 8}, {7, 9}, {8, 9}};
    // Loading the objects marks nothing by itself; the marks come from the call that follows.
    EXPECT_TRUE(Covered().empty());
    m_pTerrain->MarkAllStaticObjects();
    std::set<std::pair<int, int>> all = first;
    all.insert(second.begin(), second.end());
    all.insert(far.begin(), far.end());
    EXPECT_EQ(Covered(), all);

    // The first tree's footprint goes (as when it is felled, still in the index): the shared
    // column stays marked by the second tree, the first tree does not mark itself again.
    StaticObject* pFirst = At(6, 6);
    ASSERT_NE(pFirst, nullptr);
    // Clearing the footprint alone would also wipe vertices (3, 3) and (3, 4), which the second
    // tree still covers, so neighbours have to be marked again. The removed tree must be left out
    // of that, since the index still holds it.
    GetTerrainSeam().RemoveCover(pFirst);
    std::set<std::pair<int, int>> left = second;
    left.insert(far.begin(), far.end());
    EXPECT_EQ(Covered(), left);

    // Only static objects have footprints through the seam.
    WorldObject other;
    // A unit and a null pointer must both pass through without touching the marks.
    other.InitId(1, kObjectKindUnit);
    GetTerrainSeam().RemoveCover(&other);
    GetTerrainSeam().RemoveCover(nullptr);
    EXPECT_EQ(Covered(), left);
}

// ---- Culling ----

// A view that sees the spheres whose centre lies left of a line (wholly inside when the whole
// sphere does); counts its tests.
struct HalfSpaceView {
    // Static, because the view hook is a plain function pointer and cannot carry a state of its
    // own. Each test that culls sets the limit first, as the value stays from one test to the
    // next.
    static float s_Limit;
    static int s_Tests;
    static int Test(const K_Vector3& centre, float radius, int* pInside) {
        ++s_Tests;
        *pInside = centre.x + radius < s_Limit;
        // With a limit of 12, a sphere at x = 10 of radius 4 reaches from 6 to 14: it is seen, but
        // not wholly inside.
        return centre.x - radius < s_Limit;
    }
};
float HalfSpaceView::s_Limit = 0.0f;
int HalfSpaceView::s_Tests = 0;

// A region id counts once, where it first appears; 0 is no region.
// The vertex view reads what GetVertexHeight and IsCoverVertex answer, for every vertex and past
// the grid, before the cover bits have their size and after.
TEST(TerrainSeamTest, VertexViewReadsWhatTheCallsAnswer) {
    LevelMap map;
    LevelTerrainSeam seam(&map);
    EXPECT_EQ(seam.GetVertexView().m_pHeights, nullptr) << "no terrain";
    Terrain* pTerrain = MakeTerrain(
        map, 9, 5, [](uint32_t c, uint32_t r) { return float(c * 7 % 5) - 1.5f * float(r); });
    // Fetches a new view on each call, because sizing the cover bits between the two calls changes
    // what the view has to show. The grid has 10 * 6 = 60 vertices, so the loop to 70 also covers
    // numbers past its end.
    auto check = [&seam](const char* when) {
        const TerrainVertexView view = seam.GetVertexView();
        ASSERT_NE(view.m_pHeights, nullptr);
        for (uint32_t v = 0; v < 70; ++v) {
            // Stays 0 for numbers past the view's count, which is what GetVertexHeight answers
            // there.
            float h = 0.0f;
            if (v < view.m_VertexCount)
                std::memcpy(&h, view.m_pHeights + size_t(v) * view.m_Stride, sizeof(h));
            // Cover is packed 32 vertices to a word: vertex 59 is bit 27 of word 1. Without a size
            // the count has to keep the words from being read.
            const int cover =
                v < view.m_CoverCount ? int((view.m_pCoverWords[v / 32] >> (v % 32)) & 1u) : 0;
            EXPECT_EQ(h, seam.GetVertexHeight(v)) << when << " vertex " << v;
            EXPECT_EQ(cover, seam.IsCoverVertex(v)) << when << " vertex " << v;
        }
    };
    check("before the cover bits");
    pTerrain->ResizeVertexBits();
    // Picks both sides of the word boundary, 31 and 32, along with the first and the last vertex
    // of the grid.
    for (uint32_t v : {0u, 13u, 31u, 32u, 59u}) seam.SetCoverBit(v);
    check("with cover");
}

TEST(TerrainSeamTest, WaterBodiesAreTheWaterLevelsDistinctRegions) {
    LevelMap map;
    LevelTerrainSeam seam(&map);
    EXPECT_EQ(seam.GetWaterBodyCount(), 0) << "no terrain";
    Terrain* pTerrain = MakeTerrain(map, 4, 4, [](uint32_t, uint32_t) { return 0.0f; });
    // Read in order, 7 is new, 0 is skipped, 3 is new, the second 7 is dropped, 9 is new and the
    // last 3 is dropped, which leaves 7, 3, 9. Indexes outside the list answer 0, which is no
    // region's id.
    for (uint32_t id : {7u, 0u, 3u, 7u, 9u, 3u})
        pTerrain->GetWaterLevels().AddTail(WaterLevel{id, 1.0f});
    ASSERT_EQ(seam.GetWaterBodyCount(), 3);
    EXPECT_EQ(seam.GetWaterBodyId(0), 7);
    EXPECT_EQ(seam.GetWaterBodyId(1), 3);
    EXPECT_EQ(seam.GetWaterBodyId(2), 9);
    EXPECT_EQ(seam.GetWaterBodyId(3), 0);
    EXPECT_EQ(seam.GetWaterBodyId(-1), 0);
}

// Culls one map against four positions of the view line and works out from each tile's own
// vertices whether it should be listed. The tree of spheres is coarser than that, so tiles close
// to the line are not judged.
TEST(TerrainCullTest, VisibleTilesAndPatchesOfAView) {
    LevelMap map;
    // 100 x 40 cells: 4 x 2 patches, the last column 4 cells wide; a lake in the middle.
    Terrain* pTerrain = MakeTerrain(map, 100, 40, [](uint32_t c, uint32_t r) {
        return float((c * 7 + r * 3) % 5);
    });
    for (uint32_t row = 10; row <= 20; ++row)
        for (uint32_t col = 40; col <= 50; ++col) {
            TerrainVertex* v = pTerrain->GetVertex(col, row);
            v->m_WaterRegion = 1;
            v->m_Flags |= kTerrainSubmerged;
        }
    // The surface at 6 lies above the highest ground, which is 4. The rebuild after it is needed
    // because the flags were set after MakeTerrain had built the patches.
    pTerrain->GetWaterLevels().AddTail(WaterLevel{1, 6.0f});
    pTerrain->RebuildAllPatches(1, 1);
    uint32_t allTiles = 0;
    for (uint32_t py = 0; py < 2; ++py)
        for (uint32_t px = 0; px < 4; ++px) allTiles += pTerrain->GetPatch(px, py)->m_TileCount;
    EXPECT_EQ(allTiles, 50u * 20u);
    EXPECT_GT(pTerrain->GetTreeNode(0).m_Radius, 0.0f) << "the tree follows the rebuilt patches";

    // No view: nothing.
    Terrain::SetPresentationHooks(nullptr);
    pTerrain->CullPatches();
    EXPECT_EQ(pTerrain->GetVisibleTileCount(), 0u);

    TerrainPresentationHooks hooks = {nullptr, nullptr, HalfSpaceView::Test};
    Terrain::SetPresentationHooks(&hooks);
    // Limits are world x. The lake spans columns 40 to 50, so x = 80 to 100: a limit of 40 stays
    // well short of it and 100 takes it in.
    struct ViewCase {
        const char* what;
        float limit;
        bool lakeSeen;
    };
    const ViewCase cases[] = {{"everything", 1.0e9f, true},
                              {"the west", 40.0f, false},
                              {"the west and the lake", 100.0f, true},
                              {"nothing", -1.0e9f, false}};
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.what);
        HalfSpaceView::s_Limit = c.limit;
        // Each cull has to start its lists afresh: the last case sees nothing, and tiles left from
        // the case before would fail it.
        pTerrain->CullPatches();
        // Each tile at most once; every tile wholly in view is there, none wholly out of it.
        std::set<const TerrainTile*> seen;
        for (uint32_t i = 0; i < pTerrain->GetVisibleTileCount(); ++i)
            EXPECT_TRUE(seen.insert(pTerrain->GetVisibleTile(i)).second);
        uint32_t inView = 0;
        for (uint32_t py = 0; py < 2; ++py)
            for (uint32_t px = 0; px < 4; ++px) {
                TerrainPatch* pPatch = pTerrain->GetPatch(px, py);
                for (uint32_t t = 0; t < pPatch->m_TileCount; ++t) {
                    const TerrainTile* pTile = &pPatch->m_pTiles[t];
                    float minX = 1e9f, maxX = -1e9f;
                    for (const TerrainVertex* v : pTile->m_pVertices) {
                        // A row has 101 vertices, so the remainder of the vertex number is its
                        // column, and 2 units a cell turn it into world x.
                        const float x = 2.0f * float((v - pTerrain->GetVertices()) % 101);
                        minX = x < minX ? x : minX;
                        maxX = x > maxX ? x : maxX;
                    }
                    // Spheres reach beyond the tiles they hold, hence the 8 units of margin. At a
                    // limit of 100 a tile must be listed if it ends before x = 91 and must be
                    // missing if it starts after 108; those between may go either way.
                    if (maxX + 1.0f < c.limit - 8.0f) {
                        EXPECT_TRUE(seen.count(pTile)) << minX;
                        ++inView;
                    }
                    if (minX > c.limit + 8.0f) {
                        EXPECT_FALSE(seen.count(pTile)) << minX;
                    }
                }
            }
        EXPECT_GE(pTerrain->GetVisibleTileCount(), inView);
        // The lake's patches are listed when its water is in view.
        bool lake = false;
        for (uint32_t i = 0; i < pTerrain->GetVisiblePatchCount(); ++i)
            lake = lake || pTerrain->GetVisiblePatch(i)->GetVisibleWaterGroupCount() > 0;
        EXPECT_EQ(lake, c.lakeSeen);
        // Nine vertices a tile, handed out nine at a time.
        uint32_t indexes[9], total = 0, n;
        // The running total is also the position to go on from, and a return of 0 ends the loop.
        // Vertices shared by tiles are handed out again for each tile, so the total is nine times
        // the tile count.
        while ((n = pTerrain->GetVisibleVertices(total, indexes)) > 0) {
            for (uint32_t k = 0; k < n; ++k) EXPECT_LT(indexes[k], 101u * 41u);
            total += n;
        }
        EXPECT_EQ(total, 9 * pTerrain->GetVisibleTileCount());
    }
    // The hooks are a local of this test, so they are taken out before it ends.
    Terrain::SetPresentationHooks(nullptr);
}

TEST(TerrainCullTest, TilesOfOneTextureEndUpTogether) {
    LevelMap map;
    Terrain* pTerrain = MakeTerrain(map, 33, 9, [](uint32_t, uint32_t) { return 0.0f; });
    // Three textures in stripes across the map.
    K_Texture* textures[3] = {reinterpret_cast<K_Texture*>(0x3000),
                              reinterpret_cast<K_Texture*>(0x1000),
                              reinterpret_cast<K_Texture*>(0x2000)};
    // A tile is two columns wide, so each column of tiles gets one texture: columns 0 and 1 the
    // first, 2 and 3 the second, 4 and 5 the third, 6 and 7 the first again. Listed in map order,
    // the texture would keep changing.
    for (uint32_t row = 0; row <= 9; ++row)
        for (uint32_t col = 0; col <= 33; ++col)
            pTerrain->GetVertex(col, row)->m_pTileTexture = textures[(col / 2) % 3];
    // The tiles take their texture from the vertices here, so the rebuild has to follow the loop
    // above.
    pTerrain->RebuildAllPatches(1, 1);
    TerrainPresentationHooks hooks = {nullptr, nullptr, HalfSpaceView::Test};
    Terrain::SetPresentationHooks(&hooks);
    HalfSpaceView::s_Limit = 1.0e9f;
    pTerrain->CullPatches();
    Terrain::SetPresentationHooks(nullptr);
    // Odd sides round up: 33 cells give 17 tiles and 9 give 5. The list stays readable after the
    // hooks are gone.
    EXPECT_EQ(pTerrain->GetVisibleTileCount(), 17u * 5u);
    std::vector<const K_Texture*> order;
    // Notes a texture whenever it differs from the one before. All three are in view, so three
    // entries mean one unbroken run each, and a texture that came back later would add a fourth.
    for (uint32_t i = 0; i < pTerrain->GetVisibleTileCount(); ++i)
        if (order.empty() || order.back() != pTerrain->GetVisibleTile(i)->m_pTexture)
            order.push_back(pTerrain->GetVisibleTile(i)->m_pTexture);
    EXPECT_EQ(order.size(), 3u) << "each texture one run";
}

} // namespace terrain_seam_test
