/*
 * Tests static objects such as trees, rocks and burning piles, and the manager that owns them,
 * against fake terrain, rendering, models, units and level data. The fixture loads a small data
 * file and starts the game timer, which must happen before an object is set up. Single-object
 * tests make loose objects and advance the clock by hand, while level tests fill the fake level's
 * lists and go through the global manager. A long scenario hashes the simulation turn by turn
 * under different displays, and the last tests load and save hand-built records.
 */
#include "world/StaticObject.h"

#include "WorldSeamFakes.h"
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "frame/GlobalObjects.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "world/FOW.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace staticobject_test {

using namespace world_fakes;

// Types of the test data: 5 a tree (own model, forest, destructible, 100 hit points), 6 a rock
// (no model, 20 hit points), 7 a burning pile that damage does not touch, 8 drawn late, 9 a type
// whose own model fails, 29 the remains (shared model), 61, 66 and 70 the fixed types.
Data_StaticObjects Row(int32_t id) {
    // The defaults give a type no model, no flags and 20 hit points, so each test type states only
    // what differs. Kinds 1 and 3 have multipliers of their own, 3.0 and 2.0, so a wrong field
    // shows up in the damage test.
    Data_StaticObjects r{};
    r.m_Id = id;
    r.m_Model = -1;
    r.m_BurnRate = 1.0f;
    r.m_DamageMultiplierKind0 = 1.0f;
    r.m_DamageMultiplierKind1 = 3.0f;
    r.m_DamageMultiplierKind2 = 1.0f;
    r.m_DamageMultiplierKind3 = 2.0f;
    r.m_DamageMultiplierKind4 = 1.0f;
    r.m_DamageMultiplierKind5 = 1.0f;
    r.m_MaxHitPoints = 20;
    return r;
}

// Each test starts from newly constructed globals, its own data file in a temporary directory and
// a timer at 0. The manual clock goes in before the globals are constructed and comes out after
// they are destroyed.
class StaticObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Previous = platform::SetClockSource(&m_Clock);
        ConstructGlobalObjects();
        std::vector<Data_StaticObjects> rows;
        Data_StaticObjects tree = Row(5);
        tree.m_HasModel = 1;
        tree.m_Model = 1;
        tree.m_MaxHitPoints = 100;
        tree.m_Forest = 1;
        tree.m_Destructible = 1;
        rows.push_back(tree);
        Data_StaticObjects rock = Row(6);
        rock.m_Destructible = 1;
        rows.push_back(rock);
        Data_StaticObjects pile = Row(7);
        pile.m_HasModel = 1;
        pile.m_Model = 1;
        rows.push_back(pile);
        Data_StaticObjects late = Row(8);
        late.m_DrawLate = 1;
        rows.push_back(late);
        Data_StaticObjects broken = Row(9);
        broken.m_HasModel = 1;
        broken.m_Model = 3;
        rows.push_back(broken);
        Data_StaticObjects remains = Row(29);
        remains.m_HasModel = 1;
        remains.m_SharedModel = 1;
        remains.m_Model = 2;
        rows.push_back(remains);
        for (int32_t fixed : {61, 66, 70}) rows.push_back(Row(fixed));
        std::vector<Data_Models> models(3);
        const char* kNames[3] = {"tree", "stump", "broken"};
        for (int i = 0; i < 3; ++i) {
            models[size_t(i)] = Data_Models{};
            models[size_t(i)].m_Id = i + 1;
            models[size_t(i)].m_Name.SetNarrow(kNames[i]);
        }
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_StaticObjects, rows);
        writer.SetTableRows(kDat_Models, models);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);
        m_World.m_Terrain.Resize(11, 11); // 20 x 20 world units
        m_World.m_Models.m_Bones = {K_Vector3(0, 0, 3), K_Vector3(1, 0, 4), K_Vector3(0, 1, 5)};
        gGameTimer.Start(0, GameTimer::kTurnStep);
    }
    void TearDown() override {
        DestroyGlobalObjects();
        platform::SetClockSource(m_Previous);
    }

    // A loose object (not in the manager's pool) set up at a point.
    StaticObject& Make(int32_t type, float x = 5.0f, float y = 5.0f) {
        // The unique_ptr keeps each object at a fixed address while the vector grows, so
        // references returned earlier stay valid. A failed Setup is reported with EXPECT because
        // ASSERT needs a function that returns void.
        m_Loose.push_back(std::make_unique<StaticObject>());
        StaticObject& o = *m_Loose.back();
        o.InitId(uint32_t(m_Loose.size()), kObjectKindStaticObject);
        K_Quaternion identity;
        identity.SetIdentity();
        EXPECT_EQ(o.Setup(type, K_Vector3(x, y, 0), identity), 1);
        return o;
    }
    // One game turn of the clock, then the object's burning at the new game time.
    void Turn(StaticObject& o) {
        // The timer must advance first, since UpdateBurning is given the game time after the step.
        // A step is 100 ms, so twenty calls from a fresh start reach 2000 ms.
        m_Now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
        o.UpdateBurning(gGameTimer.GetGameTime());
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_Previous = nullptr;
    testing_support::TempDir m_Dir;
    FakeWorld m_World;
    // Declared after m_World, so the objects are destroyed first, while the fakes still exist.
    std::vector<std::unique_ptr<StaticObject>> m_Loose;
    uint32_t m_Now = 0;
};

// Follows a fire for 100 turns at levels around the points where its behaviour changes: 34 decays
// while 35 holds, 65 throws nothing while 70 does, and 80 throws no more often than 70.
TEST_F(StaticObjectTest, BurningByLevel) {
    const struct {
        const char* what;
        int32_t level; // 16.16
        std::vector<uint32_t> throws; // game times of the fire projectiles in 10 s
        int steady;
    } kCases[] = {
        {"100: every 2000 ms", 0x640000, {2000, 4000, 6000, 8000, 10000}, 1},
        {"70: every 4000 ms", 0x460000, {4000, 8000}, 1},
        {"65: none", 0x410000, {}, 1},
        {"35: steady", 0x230000, {}, 1},
        {"80: steady, every 4000 ms", 0x500000, {4000, 8000}, 1},
        {"34: dying out", 0x220000, {}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The timer and m_Now restart together, so each case's throw times count from 0. The fake
        // keeps its projectiles until cleared, and the checks at the end must see this case's
        // alone.
        gGameTimer.Start(0, GameTimer::kTurnStep);
        m_Now = 0;
        m_World.m_Units.m_Thrown.clear();
        StaticObject& pile = Make(7);
        pile.m_BurnLevel = c.level;
        std::vector<uint32_t> throws;
        int32_t previous = c.level;
        for (int turn = 0; turn < 100; ++turn) {
            const size_t before = m_World.m_Units.m_Thrown.size();
            Turn(pile);
            if (m_World.m_Units.m_Thrown.size() > before) throws.push_back(gGameTimer.GetGameTime());
            if (c.steady) {
                ASSERT_EQ(pile.m_BurnLevel, c.level) << "turn " << turn;
            } else {
                // A dying fire must fall on every turn until it reaches 0 and then stay there; a
                // level that holds still above 0 fails.
                ASSERT_TRUE(pile.m_BurnLevel < previous || pile.m_BurnLevel == 0) << turn;
            }
            previous = pile.m_BurnLevel;
        }
        EXPECT_EQ(throws, c.throws);
        if (!c.steady) {
            EXPECT_EQ(pile.m_BurnLevel, 0) << "the fire went out";
        }
        for (const auto& t : m_World.m_Units.m_Thrown) {
            EXPECT_EQ(t.type, 29);
            EXPECT_EQ(t.player, 9);
            EXPECT_EQ(t.source, pile.GetHandle());
            EXPECT_EQ(t.mode, 3);
            EXPECT_GE(t.velocity.z, 7.5f);
            EXPECT_LE(t.velocity.z, 10.0f);
            EXPECT_GE(t.velocity.x, -10.0f);
            EXPECT_LE(t.velocity.x, 10.0f);
        }
    }
}

TEST_F(StaticObjectTest, BurningCostsDestructibleObjectsHitPoints) {
    StaticObject& tree = Make(5);
    tree.m_BurnLevel = 0x320000; // 50.0
    Turn(tree);
    // 50 x 1.0 x one turn (6600, about 0.1007 s) x 0.15 (9830), in 16.16 products.
    const int32_t loss = int32_t((int64_t(int32_t((int64_t(0x320000) * 6600) >> 16)) * 9830) >> 16);
    EXPECT_EQ(tree.m_HitPoints, (100 << 16) - loss);
}

TEST_F(StaticObjectTest, DamageByKindAndRain) {
    // Each case deals 10.0 (655360). Dry fire costs 10 x 2.0 = 20.0 and adds 15.0 to the burn
    // level. Full rain brings the loss to about 14.0, a few units off through 16.16 rounding, and
    // stops the burn. Half rain gives about 17.0, but the burn is a quarter of the dry one, 3.75,
    // not half. Rain of 3.0 acts like 1.0.
    const struct {
        const char* what;
        int32_t kind;
        int halve;
        float rain;
        int32_t climate;
        int32_t burn;   // 16.16 added to the burn level
        int32_t loss;   // 16.16 hit points lost
        int32_t effect; // the hit effect
    } kCases[] = {
        // 10.0 of fire damage: multiplier 2.0; rain cuts the burn and 30 % of the damage.
        {"fire, dry", 3, 0, 0.0f, 0, 983040, 1310720, 438},
        {"fire, full rain", 3, 0, 1.0f, 1, 0, 917500, 439},
        {"fire, half rain", 3, 0, 0.5f, 2, 245760, 1114120, 440},
        {"fire, rain above 1", 3, 0, 3.0f, 0, 0, 917500, 438},
        {"kind 1: multiplier 3", 1, 0, 1.0f, 0, 0, 1966080, 441},
        {"kind 1 halved", 1, 1, 0.0f, 1, 0, 983040, 442},
        {"kind 7: as it is", 7, 0, 0.0f, 2, 0, 655360, 443},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        m_World.m_Render.m_Rain = c.rain;
        // The climate picks the effect within a group of three: fire gives 438 to 440, the other
        // kinds 441 to 443, for climates 0 to 2.
        m_World.m_Terrain.m_Climate = c.climate;
        m_World.m_Render.m_Effects.clear();
        StaticObject& tree = Make(5);
        tree.TakeDamage(655360, c.kind, c.halve);
        EXPECT_EQ(tree.m_BurnLevel, c.burn);
        EXPECT_EQ((100 << 16) - tree.m_HitPoints, c.loss);
        EXPECT_EQ(m_World.m_Render.EffectIds(), std::vector<int32_t>{c.effect});
        // Burn and loss are checked before this second hit adds to them. Two hits cost at most 2 x
        // 30 = 60 of 100 hit points, so the tree stands and no felling effect joins the count.
        tree.TakeDamage(655360, c.kind, c.halve);
        EXPECT_EQ(m_World.m_Render.m_Effects.size(), 1u) << "one hit effect at a time";
    }
}

TEST_F(StaticObjectTest, FellingTurnsATreeIntoRemains) {
    const struct {
        const char* what;
        int32_t burn;
        int32_t climate;
        int32_t effect;
        size_t projectiles;
    } kCases[] = {
        {"not burning", 0, 0, 446, 0}, {"not burning, climate 2", 0, 2, 448, 0},
        {"burning", 0x100000, 1, 434, 3}, {"burning, climate 7", 0x100000, 7, 433, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        m_World.m_Render.m_Effects.clear();
        m_World.m_Units.m_Thrown.clear();
        m_World.m_Terrain.m_CoverRemoved.clear();
        m_World.m_Terrain.m_Climate = c.climate;
        for (int p = 0; p < 10; ++p) gFOW.m_BuildingSightDirty[p] = gFOW.m_UnitSightDirty[p] = 0;
        StaticObject& tree = Make(5);
        // Kept because felling gives the object another model, and the test follows the old one
        // until it is freed.
        ModelInstance* pTreeModel = tree.m_pModel;
        ASSERT_NE(pTreeModel, nullptr);
        tree.m_BurnLevel = c.burn;
        tree.TakeDamage(40 << 16, 1, 0); // x 3: more than its 100 hit points
        EXPECT_EQ(tree.m_Type, 29);
        EXPECT_EQ(tree.m_HitPoints, 0x10000);
        EXPECT_EQ(tree.m_BurnLevel, 0);
        // Remains are dead but not destroyed; it is destroyed objects that the manager drops from
        // its list.
        EXPECT_EQ(tree.IsDead(), 1);
        EXPECT_EQ(tree.IsDestroyed(), 0);
        EXPECT_EQ(FakeModels::Get(tree.m_pModel).name, "stump");
        EXPECT_EQ(tree.m_pOldModel, pTreeModel);
        const auto& image = FakeWorldRender::I(tree.m_pImage);
        EXPECT_EQ(image.type, 29);
        EXPECT_EQ(image.pOldModel, pTreeModel);
        EXPECT_EQ(m_World.m_Render.EffectIds().at(0), c.effect);
        EXPECT_EQ(m_World.m_Terrain.m_CoverRemoved, std::vector<WorldObject*>{&tree});
        for (int p = 0; p < 10; ++p) {
            EXPECT_EQ(gFOW.m_BuildingSightDirty[p], 1);
            EXPECT_EQ(gFOW.m_UnitSightDirty[p], 1);
        }
        EXPECT_EQ(m_World.m_Units.m_Thrown.size(), c.projectiles);

        // The old look fades out over 500 ms of frame time, then the tree's model goes.
        const uint32_t start = tree.m_RemainsFadeStart;
        tree.UpdateFrame(start + 250);
        EXPECT_FLOAT_EQ(tree.m_RemainsAlpha, 0.5f);
        EXPECT_EQ(tree.m_pOldModel, pTreeModel);
        tree.UpdateFrame(start + 500);
        // When the fade ends, the object and its image both let go of the old model, so neither
        // points at it once it is freed. The alpha returns to 1.0, not 0.
        EXPECT_EQ(tree.m_pOldModel, nullptr);
        EXPECT_EQ(tree.m_RemainsAlpha, 1.0f);
        EXPECT_EQ(image.pOldModel, nullptr);
        EXPECT_EQ(FakeModels::Get(pTreeModel).freed, 1);
        // Remove must not free the tree's model a second time, nor the stump, which belongs to the
        // type and is shared.
        tree.Remove();
        EXPECT_EQ(FakeModels::Get(pTreeModel).freed, 1) << "freed once";
        EXPECT_EQ(FakeModels::Get(gStaticObjectManager.GetTypeModel(29)).freed, 0) << "shared";
    }
}

TEST_F(StaticObjectTest, FixedTypesNeverCountAsDestroyedAndHaveNoImage) {
    for (int32_t type : {61, 66, 70}) {
        SCOPED_TRACE(type);
        StaticObject& o = Make(type);
        o.m_HitPoints = 0;
        EXPECT_EQ(o.IsIndestructible(), 1);
        EXPECT_EQ(o.IsDestroyed(), 0);
        EXPECT_EQ(o.IsDead(), 0);
        EXPECT_EQ(o.m_pImage, nullptr);
    }
    StaticObject& rock = Make(6);
    EXPECT_NE(rock.m_pImage, nullptr);
    EXPECT_EQ(rock.m_BaseHalfExtents, K_Vector3(2, 2, 2)) << "no model";
    // The rock has 20 hit points, so 20 - 30 is held at 0 instead of going negative. It is then
    // destroyed but keeps its type, whereas a forest type turns into remains.
    rock.AddHitPoints(-(30 << 16));
    EXPECT_EQ(rock.m_HitPoints, 0);
    EXPECT_EQ(rock.IsDestroyed(), 1);
    EXPECT_EQ(rock.m_Type, 6) << "not forest: no felling";
}

TEST_F(StaticObjectTest, AFailingModelLeavesNoModelAndIsNotFatal) {
    // The fake fails this one name, and the refusal is cleared so that the text found later comes
    // from this Setup. Make still expects Setup to return 1: the object goes on with no model and
    // half extents of 2.
    m_World.m_Models.m_Failing = {"broken"};
    K_ClearLastRefusal();
    StaticObject& o = Make(9);
    EXPECT_EQ(o.m_pModel, nullptr);
    EXPECT_EQ(o.m_HalfExtents, K_Vector3(2, 2, 2));
    EXPECT_NE(K_GetLastRefusal().find("Static Model Initialization Failed : (broken)"),
              std::string::npos);
    o.m_BurnLevel = kBurnLevelFull;
    o.ThrowFire(3);
    EXPECT_TRUE(m_World.m_Units.m_Thrown.empty()) << "no model, no fire";
    StaticObject loose;
    K_Quaternion identity;
    identity.SetIdentity();
    EXPECT_EQ(loose.Setup(40, K_Vector3(), identity), 0) << "a type without a row";
    EXPECT_EQ(loose.Setup(-1, K_Vector3(), identity), 0);
}

TEST_F(StaticObjectTest, CoverMarksUnderTheFootprint) {
    // Vertices stand 2 units apart. The expected marks follow the cells wholly under the
    // footprint, each marking the vertex at its low column and high row. At (5, 5) with half
    // extents 2 the footprint spans 3 to 7 and holds only the cell from 4 to 6, hence (2, 3). At
    // (6, 6) it spans 4 to 8, two cells each way. Parts outside the terrain are cut off, and a
    // flat footprint holds no cell.
    const struct {
        const char* what;
        float x, y, halfX, halfY;
        std::set<std::pair<int, int>> vertices; // (column, row), counted by hand
    } kCases[] = {
        {"odd edges", 5, 5, 2, 2, {{2, 3}}},
        {"even edges", 6, 6, 2, 2, {{2, 3}, {3, 3}, {2, 4}, {3, 4}}},
        {"across the low edges", 0, 0, 3, 3, {{0, 1}}},
        {"across the high edges", 19, 19, 3, 3, {{8, 9}, {9, 9}, {8, 10}, {9, 10}}},
        {"flat footprint", 6, 6, 2, 0, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        m_World.m_Models.m_Attach = {{4, 1, {K_Vector3(), K_Vector3(c.halfX, c.halfY, 1)}}};
        std::fill(m_World.m_Terrain.m_Cover.begin(), m_World.m_Terrain.m_Cover.end(), 0);
        StaticObject& tree = Make(5, c.x, c.y);
        tree.MarkCover(1);
        std::set<std::pair<int, int>> marked;
        for (int v = 0; v < 121; ++v)
            if (m_World.m_Terrain.m_Cover[size_t(v)]) marked.insert({v % 11, v / 11});
        EXPECT_EQ(marked, c.vertices);
        tree.MarkCover(0);
        for (int v = 0; v < 121; ++v) EXPECT_EQ(m_World.m_Terrain.m_Cover[size_t(v)], 0);
    }
    m_World.m_Models.m_Attach = {{4, 1, {K_Vector3(), K_Vector3(2, 2, 1)}}};
    // Same spot and footprint as the even-edges case, which marks four vertices, so the empty
    // result comes from the type not being forest.
    StaticObject& rock = Make(6, 6, 6); // not forest
    rock.MarkCover(1);
    for (int v = 0; v < 121; ++v) EXPECT_EQ(m_World.m_Terrain.m_Cover[size_t(v)], 0);
}

TEST_F(StaticObjectTest, SeeThroughFadesOver1200MsAndBack) {
    StaticObject& tree = Make(5);
    // A frame: the per-frame update, the opaque pass's update, then a unit behind the tree.
    auto frame = [&](uint32_t c, int behind) {
        tree.UpdateFrame(c);
        tree.UpdateSeeThrough(c);
        if (behind) tree.MakeSeeThrough(c);
        return tree.m_SeeThroughAlpha;
    };
    // The first frame already shows 0.99, and the fade runs from there to 0.3 in 1200 ms: at 600
    // ms the alpha is 0.3 + 0.69 x 0.5 = 0.645.
    EXPECT_FLOAT_EQ(frame(0, 1), 0.99f);
    for (uint32_t c = 100; c < 1200; c += 100)
        EXPECT_NEAR(frame(c, 1), 0.3f + 0.69f * (1.0f - float(c) / 1200.0f), 1e-5f) << c;
    // Still behind: it stays within a step of the lowest alpha.
    for (uint32_t c = 1200; c <= 1500; c += 100) {
        const float alpha = frame(c, 1);
        EXPECT_GE(alpha, 0.3f) << c;
        // A 100 ms step is worth 0.69 / 12 = 0.0575, so one step above the lowest alpha is 0.3575,
        // just under this bound.
        EXPECT_LE(alpha, 0.36f) << c;
    }
    // The unit leaves: back to opaque within 1200 ms, and it stays opaque.
    float previous = frame(1600, 0);
    EXPECT_LT(previous, 0.5f);
    uint32_t c = 1700;
    for (; c <= 3000 && previous < 1.0f; c += 100) {
        const float alpha = frame(c, 0);
        EXPECT_GT(alpha, previous) << c;
        previous = alpha;
    }
    EXPECT_EQ(previous, 1.0f);
    // c has already moved one step past the frame that reached 1.0, so a bound of 3000 means
    // opaque by 2900.
    EXPECT_LE(c, 1600u + 1200u + 200u);
    for (uint32_t later = c; later < c + 2000; later += 100) ASSERT_EQ(frame(later, 0), 1.0f);
    EXPECT_EQ(tree.m_SeeThroughActive, 0);

    gStaticObjectManager.m_TreeFadeEnabled = 0;
    EXPECT_EQ(frame(9000, 1), 1.0f) << "tree fade off";
}

// The five lists, laid out by hand.
struct Bytes {
    std::vector<uint8_t> b;
    // Writes the low byte first, whatever the host's byte order: 0x30000 becomes 00 00 03 00.
    // Returning the object lets a record be written as one chain.
    Bytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Bytes& F32(float f) {
        int32_t v;
        std::memcpy(&v, &f, 4);
        return I32(v);
    }
    Bytes& U8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& Pad(size_t to) {
        // Zero-fills up to an absolute offset in the record, not by a number of bytes. An offset
        // below the current size would cut the record short, so callers pass a later one.
        b.resize(to, 0);
        return *this;
    }
};

std::vector<uint8_t> Placed(int32_t type, float x, float y, int32_t name, float scale) {
    // Puts x and y at offsets 16 and 20, the type at 28, the name number at 40 (-1 for none) and
    // three scales from 44, 56 bytes in all.
    Bytes r;
    r.F32(1).F32(0).F32(0).F32(0).F32(x).F32(y).F32(0).I32(type).Pad(40).I32(name);
    r.F32(scale).F32(scale).F32(scale);
    return r.b;
}
std::vector<uint8_t> Unscaled(int32_t type, float x, float y, int32_t name) {
    // The first 44 bytes match a placed record; zeros then run to 64, with no scale, and the
    // object comes out with scale 1.
    Bytes r;
    r.F32(1).F32(0).F32(0).F32(0).F32(x).F32(y).F32(0).I32(type).Pad(40).I32(name).Pad(64);
    return r.b;
}

TEST_F(StaticObjectTest, LevelCreationFromTheFiveListsInOrder) {
    FakeLevel& level = m_World.m_Level;
    auto add = [&](int list, const std::vector<uint8_t>& record) {
        level.m_Lists[list].insert(level.m_Lists[list].end(), record.begin(), record.end());
        level.m_Counts[list]++;
    };
    add(kPlacedStaticObjects, Placed(5, 2, 2, 0, 1.5f));
    // Types -1, 83 and 40 make no object, take no slot and do not stop the load. Type 8 therefore
    // lands in slot 1.
    add(kPlacedStaticObjects, Placed(-1, 2, 2, -1, 1));
    add(kPlacedStaticObjects, Placed(83, 2, 2, -1, 1));
    add(kPlacedStaticObjects, Placed(40, 2, 2, -1, 1)); // no row
    add(kPlacedStaticObjects, Placed(8, 4, 4, -1, 2.0f));
    add(kUnscaledStaticObjects, Unscaled(6, 8, 8, 1));
    // The sources stand at x = 3 and x = 15 while the fake's water starts at x = 10, so the first
    // gets region -1 and the second region 4.
    add(kWaterSources, Bytes().I32(-1).F32(3).F32(3).F32(0).Pad(20).b);
    add(kWaterSources, Bytes().I32(2).F32(15).F32(3).F32(0).Pad(20).b);
    // The float 2.5 is kept in 16.16, as 2.5 x 65536 = 0x28000; the integers 12 and 11 are kept as
    // they are.
    add(kSpawnPoints, Bytes().I32(11).I32(0).I32(-1).F32(15).F32(15).F32(0).F32(2.5f).I32(12).Pad(40).b);
    add(kType61Objects, Bytes().I32(-1).F32(12).F32(12).F32(0).U8(7).Pad(20).F32(0.5f).b);
    level.m_Names = {{0, "first tree"}, {1, "the rock"}, {2, "well"}};
    m_World.m_Terrain.m_WaterFromX = 10.0f;
    m_World.m_Terrain.m_WaterRegion = 4;

    ASSERT_EQ(gStaticObjectManager.LoadLevel(100), 1);
    EXPECT_EQ(level.m_Released, (std::vector<int>{0, 1, 2, 3, 4}));
    std::vector<int32_t> types;
    K_List<StaticObject*>::Node* pCursor;
    for (StaticObject* o = gStaticObjectManager.FirstObject(pCursor); o;
         o = gStaticObjectManager.NextObject(pCursor))
        types.push_back(o->m_Type);
    // Slots follow the list order: placed objects in 0 and 1, the unscaled rock in 2, water
    // sources in 3 and 4, the spawn point in 5 and type 61 in 6. The slot numbers below rely on
    // this.
    EXPECT_EQ(types, (std::vector<int32_t>{5, 8, 6, 70, 70, 66, 61}));
    const StaticObject* pTree = gStaticObjectManager.GetObjectBySlot(0);
    EXPECT_EQ(pTree->m_Scale, K_Vector3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(gStaticObjectManager.GetObjectBySlot(2)->m_Scale, K_Vector3(1, 1, 1)) << "unscaled";
    EXPECT_EQ(gStaticObjectManager.GetObjectBySlot(3)->m_WaterRegion, -1);
    EXPECT_EQ(gStaticObjectManager.GetObjectBySlot(4)->m_WaterRegion, 4);
    const StaticObject* pSpawn = gStaticObjectManager.GetObjectBySlot(5);
    EXPECT_EQ(pSpawn->m_TypeValues[0], 0x28000);
    EXPECT_EQ(pSpawn->m_TypeValues[1], 12);
    EXPECT_EQ(pSpawn->m_TypeValues[2], 11);
    const StaticObject* p61 = gStaticObjectManager.GetObjectBySlot(6);
    EXPECT_EQ(p61->m_Type61Flag, 7);
    EXPECT_EQ(p61->m_TypeValues[0], 0x8000);
    ASSERT_EQ(level.m_Named.size(), 3u);
    EXPECT_EQ(level.m_Named[0].first, "first tree");
    EXPECT_EQ(level.m_Named[1].first, "the rock");
    EXPECT_EQ(level.m_Named[2].first, "well");
    EXPECT_EQ(level.m_Named[2].second, gStaticObjectManager.GetObjectBySlot(4));
    EXPECT_EQ(gStaticObjectManager.FindStaticObjectAt(8.0f, 8.0f),
              gStaticObjectManager.GetObjectBySlot(2));
    EXPECT_EQ(gStaticObjectManager.FindStaticObjectAt(19.0f, 1.0f), nullptr);

    // Drawing: the late type in the late pass, a see-through tree in its pass, the rock now;
    // the fixed types have no image.
    gStaticObjectManager.GetObjectBySlot(0)->m_SeeThroughAlpha = 0.5f;
    gStaticObjectManager.GetObjectBySlot(0)->m_FadingBack = 1;
    m_World.m_Render.m_DrawOrder.clear();
    // Alpha 0.5 holds the tree back for the see-through pass, and type 8 waits for the late one,
    // so only the rock is drawn here. The fake appends draws to one list, which shows the order
    // across the passes.
    gStaticObjectManager.DrawOpaque();
    EXPECT_EQ(m_World.m_Render.m_DrawOrder,
              std::vector<WorldObject*>{gStaticObjectManager.GetObjectBySlot(2)});
    gStaticObjectManager.DrawSeeThrough();
    gStaticObjectManager.DrawLate();
    EXPECT_EQ(m_World.m_Render.m_DrawOrder,
              (std::vector<WorldObject*>{gStaticObjectManager.GetObjectBySlot(2),
                                         gStaticObjectManager.GetObjectBySlot(0),
                                         gStaticObjectManager.GetObjectBySlot(1)}));
    const auto& late = FakeWorldRender::I(gStaticObjectManager.GetObjectBySlot(1)->m_pImage);
    EXPECT_EQ(late.draws, std::vector<int>{0});

    // A destroyed rock leaves the active list at the next turn.
    gStaticObjectManager.GetObjectBySlot(2)->AddHitPoints(-(50 << 16));
    gStaticObjectManager.Update(100);
    EXPECT_EQ(gStaticObjectManager.GetActiveCount(), 6);
    EXPECT_TRUE(gStaticObjectManager.GetObjectBySlot(2)->IsFree());
    EXPECT_EQ(gStaticObjectManager.FindStaticObjectAt(8.0f, 8.0f), nullptr);
    gStaticObjectManager.Shutdown();
    EXPECT_EQ(gStaticObjectManager.GetCapacity(), 0);
}

TEST_F(StaticObjectTest, HandlesResolveWithinTheLevelsCapacity) {
    FakeLevel& level = m_World.m_Level;
    for (int i = 0; i < 3; ++i) {
        const auto r = Placed(6, 2.0f + float(i), 2, -1, 1);
        level.m_Lists[kPlacedStaticObjects].insert(level.m_Lists[kPlacedStaticObjects].end(),
                                                   r.begin(), r.end());
    }
    level.m_Counts[kPlacedStaticObjects] = 3;
    ASSERT_EQ(gStaticObjectManager.LoadLevel(3), 1);
    StaticObject* pRock = gStaticObjectManager.GetObjectBySlot(1);
    const uint32_t handle = pRock->GetHandle();
    // Flipping 0x8000 changes the handle's generation but not its slot, so the lookup fails unless
    // any generation is accepted. Slots 3, 150 and 4000 fail even then, as a level loaded for
    // three objects has only slots 0 to 2.
    const struct {
        const char* what;
        uint32_t handle;
        int anyGeneration;
        StaticObject* expected;
    } kCases[] = {
        {"its handle", handle, 0, pRock},
        {"another generation", handle ^ 0x8000u, 0, nullptr},
        {"another generation, any accepted", handle ^ 0x8000u, 1, pRock},
        {"slot 3 of a 3-object level", 3, 1, nullptr},
        {"slot 150", 150, 1, nullptr},
        {"slot 4000", 4000, 1, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetStaticObjectByHandle(c.handle, c.anyGeneration), c.expected);
    }
    // The handle stops resolving once the hit points reach 0, before any Update has freed the
    // slot.
    pRock->AddHitPoints(-(50 << 16));
    EXPECT_EQ(GetStaticObjectByHandle(handle, 0), nullptr) << "destroyed";
}

TEST_F(StaticObjectTest, APoolSmallerThanThePlacementsStops) {
    FakeLevel& level = m_World.m_Level;
    for (int i = 0; i < 5; ++i) {
        const auto r = Placed(6, 2.0f + float(i), 2, -1, 1);
        level.m_Lists[kPlacedStaticObjects].insert(level.m_Lists[kPlacedStaticObjects].end(),
                                                   r.begin(), r.end());
    }
    level.m_Counts[kPlacedStaticObjects] = 5;
    ASSERT_EQ(gStaticObjectManager.LoadLevel(3), 1);
    EXPECT_EQ(gStaticObjectManager.GetActiveCount(), 3);
    // A request above the limit is cut to kMaxStaticObjects, and a second load works without a
    // Shutdown in between.
    ASSERT_EQ(gStaticObjectManager.LoadLevel(9000), 1);
    EXPECT_EQ(gStaticObjectManager.GetCapacity(), kMaxStaticObjects);
}

// ---------------------------------------------------------------------------------------------
// Determinism: a forest that burns and spreads fire under changing rain, trees felled by damage,
// and eight players' sight moving over the terrain with alliances, one observer and one exposed
// player. The hash of every turn (all published planes, the static objects' simulation fields,
// the projectile stream's draw count) must not depend on what is drawn between turns, how often,
// for which local player, or whether images exist.

struct ScenarioDisplay {
    int framesPerTurn;
    int localPlayer;
    int images;
};

// Stands in for the world's renderer when a display asks for no images, so the manager's passes
// run over objects without one.
class NoImages : public FakeWorldRender {
public:
    VisualObject* CreateStaticImage(WorldObject*) override { return nullptr; }
};

uint64_t Mix(uint64_t hash, uint64_t value) {
    // XOR followed by a multiply makes the result depend on the order of the values as well as on
    // the values. The unsigned product wraps at 64 bits by definition.
    return (hash ^ value) * 0x100000001B3ull;
}

// Plays the same game for the given number of turns and returns one hash per turn. Moves come from
// a private seeded stream and the simulation's streams are seeded with 77, so calls differ only in
// the display. Each turn runs moves and damage, the clock, sight, static objects, the display
// frames and then the hash. The manager and gFOW are released at the end, ready for another run.
std::vector<uint64_t> RunScenario(FakeWorld& world, const ScenarioDisplay& display, int turns) {
    NoImages noImages;
    // The swap must come before LoadLevel, so that the level's objects are made without images.
    if (!display.images) gWorldSeams.m_pWorldRender = &noImages;
    world.m_Terrain.Resize(65, 65);
    world.m_Terrain.Randomise(31, 8.0f, 10);
    world.m_Terrain.ShowAllVertices();
    world.m_Players.m_Local = display.localPlayer;
    world.m_Presentation.m_FrameRate = display.framesPerTurn * 10;
    // Players with the same remainder by 3 are allied: 0, 3, 6 and 9; 1, 4 and 7; 2, 5 and 8.
    // Player 9 is inactive.
    for (int p = 0; p < 10; ++p) {
        world.m_Players.m_Active[p] = p < 9;
        for (int q = 0; q < 10; ++q) world.m_Players.m_Allied[p][q] = (p % 3) == (q % 3);
    }
    world.m_Players.m_Team[8] = kObserverTeam;
    world.m_Players.m_Exposure[3] = kExposedState;
    world.m_Units.m_Units.clear();
    world.m_Units.m_Thrown.clear();

    // The scenario's own moves come from a stream of its own, the same in every run.
    K_Random moves;
    moves.Seed(2024);
    std::vector<std::unique_ptr<FakeObserver>> units;
    // Twelve units for each of players 0 to 7, placed on a map of 64 cells x 2 = 128 units a side.
    // The third argument of Place runs in even steps from 6 to 40.
    for (int i = 0; i < 8 * 12; ++i) {
        units.push_back(std::make_unique<FakeObserver>(uint32_t(i), kObjectKindUnit, i / 12));
        units.back()->Place(float(moves.NextBelow(128)), float(moves.NextBelow(128)),
                            float(3 + moves.NextBelow(18)) * 2.0f);
        units.back()->m_CachedSight = i % 3 == 0;
        world.m_Units.m_Units.push_back(units.back().get());
    }
    FakeLevel& level = world.m_Level;
    for (int i = 0; i < 150; ++i) {
        const auto r = Placed(i % 10 == 9 ? 6 : 5, float(moves.NextBelow(120)) + 4.0f,
                              float(moves.NextBelow(120)) + 4.0f, -1, 1);
        level.m_Lists[kPlacedStaticObjects].insert(level.m_Lists[kPlacedStaticObjects].end(),
                                                   r.begin(), r.end());
    }
    // Set, not added to, so a repeated run also loads 150 records.
    level.m_Counts[kPlacedStaticObjects] = 150;
    world.m_Models.m_Attach = {{4, 1, {K_Vector3(), K_Vector3(1.5f, 1.5f, 1)}}};
    SeedRandomStreams(77);
    gGameTimer.Start(0, GameTimer::kTurnStep);
    EXPECT_EQ(gStaticObjectManager.LoadLevel(150), 1);
    EXPECT_EQ(gFOW.Init(&gSightCircleTable), 1);
    gFOW.InvalidateAllBuildingSight();
    gFOW.InvalidateAllUnitSight();

    std::vector<uint64_t> hashes;
    uint32_t real = 0;
    for (int turn = 0; turn < turns; ++turn) {
        // Simulation: rain changes, units move, trees take fire and damage.
        world.m_Render.m_Rain = float((turn / 50) % 4) / 3.0f;
        // Both renderers get the same rain, or a run without images would have other weather and
        // other fires. The value steps through 0, 1/3, 2/3 and 1, changing every 50 turns.
        noImages.m_Rain = world.m_Render.m_Rain;
        for (auto& u : units) {
            u->m_Position.x += float(int(moves.NextBelow(5)) - 2);
            u->m_Position.y += float(int(moves.NextBelow(5)) - 2);
            if (u->m_Position.x < 0 || u->m_Position.x > 128) u->m_Position.x = 64;
            if (u->m_Position.y < 0 || u->m_Position.y > 128) u->m_Position.y = 64;
            u->UpdateSightPosition();
        }
        if (turn % 40 == 0) gFOW.InvalidateAllUnitSight();
        // Drawn even when the slot turns out to be free, so the number of draws per turn does not
        // depend on the state of the objects.
        const int32_t victim = int32_t(moves.NextBelow(150));
        if (StaticObject* o = gStaticObjectManager.GetObjectBySlot(victim); o && !o->IsFree())
            o->TakeDamage(0x80000, turn % 2 ? 3 : 1, 0);
        if (turn % 25 == 0)
            if (StaticObject* o = gStaticObjectManager.GetObjectBySlot(victim); o && !o->IsFree())
                o->m_BurnLevel = kBurnLevelFull;
        real += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(real, GameTimer::kTurnStep);
        gFOW.Update();
        gStaticObjectManager.Update(gGameTimer.GetGameTime());

        // Display, between turns.
        for (int f = 0; f < display.framesPerTurn; ++f) {
            // Spreads the frames over the turn's 100 ms: six frames fall at 0, 16, 33, 50, 66 and
            // 83, so none reaches the next turn's time.
            const uint32_t c = gGameTimer.GetGameTime() + uint32_t(f * 100 / display.framesPerTurn);
            gStaticObjectManager.UpdateFrame(c);
            gStaticObjectManager.DrawOpaque();
            // Adding the frame number picks other handles on the next frame, so the set of
            // see-through objects keeps changing.
            K_List<StaticObject*>::Node* pCursor;
            for (StaticObject* o = gStaticObjectManager.FirstObject(pCursor); o;
                 o = gStaticObjectManager.NextObject(pCursor))
                if ((o->GetHandle() + uint32_t(f)) % 7 == 0) o->MakeSeeThrough(c);
            gStaticObjectManager.DrawSeeThrough();
            gStaticObjectManager.DrawLate();
            gFOW.UpdateTerrainShades();
            (void)gFOW.GetLitShade(float(f), 20.0f);
        }

        // A new hash each turn describes that turn's state alone. Fields that drawing changes,
        // such as the see-through alpha, are left out because they differ between displays.
        uint64_t hash = 0xCBF29CE484222325ull;
        for (int p = 0; p < 10; ++p) {
            const uint32_t* pPlane = gFOW.GetPublishedPlane(p);
            for (int32_t w = 0; w < gFOW.m_PlaneWords; ++w) hash = Mix(hash, pPlane[w]);
        }
        // Free slots are hashed too, so the number of values mixed in stays the same as objects
        // go.
        for (int32_t slot = 0; slot < gStaticObjectManager.GetCapacity(); ++slot) {
            const StaticObject* o = gStaticObjectManager.GetObjectBySlot(slot);
            hash = Mix(hash, uint32_t(o->m_Type));
            hash = Mix(hash, uint32_t(o->m_HitPoints));
            hash = Mix(hash, uint32_t(o->m_BurnLevel));
            hash = Mix(hash, o->m_LastFireSpreadTime);
            hash = Mix(hash, o->m_FireSpreadInterval);
        }
        // The counts reveal a random draw made while drawing, even before it has altered an
        // object.
        hash = Mix(hash, gProjectileRand.GetDrawCount());
        hash = Mix(hash, gObjectRand.GetDrawCount());
        hashes.push_back(hash);
    }
    gStaticObjectManager.Shutdown();
    gFOW.Free();
    // noImages ends with this function, so the global pointer must go back to the world's own
    // renderer first.
    gWorldSeams.m_pWorldRender = &world.m_Render;
    return hashes;
}

TEST_F(StaticObjectTest, TheScenarioHashesAlikeWhateverIsDrawn) {
    constexpr int kTurns = 2000;
    // The checks on this run give the comparison its meaning: a game in which no fire spread or
    // the state stood still could hash alike under any display. The projectiles are counted now
    // because the next run clears them.
    const std::vector<uint64_t> reference = RunScenario(m_World, {1, 0, 1}, kTurns);
    ASSERT_EQ(reference.size(), size_t(kTurns));
    EXPECT_GT(m_World.m_Units.m_Thrown.size(), 10u) << "the fire spread";
    std::set<uint64_t> distinct(reference.begin(), reference.end());
    EXPECT_GT(distinct.size(), size_t(kTurns / 2)) << "the state moves";
    // The first display changes everything at once, with player 8, the observer, as the local
    // player. The second changes only the local player. The third repeats the reference and so
    // shows state left over from earlier runs.
    const ScenarioDisplay kDisplays[] = {{6, 8, 0}, {1, 5, 1}, {1, 0, 1}};
    for (const ScenarioDisplay& d : kDisplays) {
        SCOPED_TRACE(::testing::Message() << d.framesPerTurn << " frames, local " << d.localPlayer
                                          << ", images " << d.images);
        const std::vector<uint64_t> hashes = RunScenario(m_World, d, kTurns);
        ASSERT_EQ(hashes.size(), reference.size());
        for (size_t t = 0; t < hashes.size(); ++t) ASSERT_EQ(hashes[t], reference[t]) << "turn " << t;
    }
}

// ---------------------------------------------------------------------------------------------
// The saved part

std::vector<uint8_t> RootPart() {
    Bytes r;
    r.I32(100).F32(1).F32(0).F32(0).F32(0);
    for (float f : {4.f, 5.f, 6.f, 0.f, 0.f, 0.f, 2.f, 2.f, 2.f, 1.f, 1.f, 1.f}) r.F32(f);
    return r.b;
}

std::vector<uint8_t> SavedBytes(int32_t version) {
    // Built by hand and not with Save, so a mistake made alike in Save and Load still shows. Most
    // fields have distinct values, which exposes swapped ones.
    Bytes r;
    r.I32(version).I32(5);
    const auto root = RootPart();
    r.b.insert(r.b.end(), root.begin(), root.end());
    r.I32(0x30000).I32(0x50000).I32(0x18000);
    // Version 101 adds four bytes at offset 4 + 4 + 68 + 12 = 88 and shifts the rest of the
    // record.
    if (version == 101) r.I32(3);
    // The single byte after the scale puts the later fields off 4-byte boundaries, so they must be
    // read one by one or from a packed layout.
    r.F32(1.5f).F32(1.5f).F32(2.0f).U8(9).I32(21).I32(22).F32(0.25f).F32(0.5f);
    r.I32(1).I32(0).I32(1234).I32(5678).I32(4000).I32(2000);
    return r.b;
}

TEST_F(StaticObjectTest, SavedPartVersions100And101) {
    EXPECT_EQ(SavedBytes(101).size(), size_t(kStaticRecordSize));
    EXPECT_EQ(SavedBytes(100).size(), size_t(kStaticRecordSize - 4));
    for (int32_t version : {100, 101}) {
        SCOPED_TRACE(version);
        const auto bytes = SavedBytes(version);
        m_Dir.WriteFile("static.bin", std::string(bytes.begin(), bytes.end()));
        StaticObject o;
        K_File in;
        ASSERT_EQ(in.Open(m_Dir.Engine("static.bin").c_str()), 1);
        ASSERT_EQ(o.Load(in), 1);
        // Load must stop exactly at the end of the record for either version, or whatever is read
        // after it would start at the wrong place.
        EXPECT_EQ(in.Tell(), int64_t(bytes.size()));
        EXPECT_EQ(o.m_Type, 5);
        EXPECT_EQ(o.m_Position, K_Vector3(4, 5, 6));
        EXPECT_EQ(o.m_HitPoints, 0x30000);
        EXPECT_EQ(o.m_BurnLevel, 0x50000);
        EXPECT_EQ(o.m_TypeValues[0], 0x18000);
        EXPECT_EQ(o.m_WaterRegion, version == 101 ? 3 : -1);
        EXPECT_EQ(o.m_Scale, K_Vector3(1.5f, 1.5f, 2.0f));
        EXPECT_EQ(o.m_Type61Flag, 9);
        EXPECT_EQ(o.m_TypeValues[1], 21);
        EXPECT_EQ(o.m_TypeValues[2], 22);
        EXPECT_EQ(o.m_RemainsAlpha, 0.25f);
        EXPECT_EQ(o.m_SeeThroughAlpha, 0.5f);
        EXPECT_EQ(o.m_SeeThroughActive, 1);
        EXPECT_EQ(o.m_SeeThroughTime, 1234u);
        EXPECT_EQ(o.m_RemainsFadeStart, 5678u);
        EXPECT_EQ(o.m_LastFireSpreadTime, 4000u);
        EXPECT_EQ(o.m_FireSpreadInterval, 2000u);

        // Saved again it is version 101, byte for byte the hand-made record.
        K_File out;
        ASSERT_EQ(out.Create(m_Dir.Engine("again.bin").c_str()), 1);
        ASSERT_EQ(o.Save(out), 1);
        out.Close();
        const auto expected = SavedBytes(101);
        std::vector<uint8_t> e101 = expected;
        if (version == 100) {
            const size_t waterAt = 4 + 4 + 68 + 12;
            std::memset(&e101[waterAt], 0xFF, 4); // no region: -1
        }
        EXPECT_EQ(m_Dir.ReadFile("again.bin"), std::string(e101.begin(), e101.end()));

        // Every truncation fails, reports and changes nothing.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            m_Dir.WriteFile("cut.bin", std::string(bytes.begin(), bytes.begin() + long(cut)));
            StaticObject fresh;
            K_File part;
            ASSERT_EQ(part.Open(m_Dir.Engine("cut.bin").c_str()), 1);
            K_ClearLastRefusal();
            ASSERT_EQ(fresh.Load(part), 0) << cut;
            EXPECT_NE(K_GetLastRefusal().find("truncated"), std::string::npos) << cut;
            EXPECT_EQ(fresh.m_Type, -1);
            EXPECT_EQ(fresh.m_HitPoints, 0);
        }
    }
    // Each case has one cause: a good type with a bad version, or a good version with a bad type.
    // 83 and -2 lie just outside the range on either side.
    const struct {
        int32_t version, type;
        const char* refusal;
    } kBad[] = {{102, 5, "version is not 100 or 101 (offset 0)"},
                {101, 83, "type is not -1 to 82 (offset 4)"},
                {101, -2, "type is not -1 to 82 (offset 4)"}};
    for (const auto& c : kBad) {
        auto bytes = SavedBytes(101);
        std::memcpy(&bytes[0], &c.version, 4);
        std::memcpy(&bytes[4], &c.type, 4);
        m_Dir.WriteFile("bad.bin", std::string(bytes.begin(), bytes.end()));
        StaticObject o;
        K_File in;
        ASSERT_EQ(in.Open(m_Dir.Engine("bad.bin").c_str()), 1);
        K_ClearLastRefusal();
        EXPECT_EQ(o.Load(in), 0);
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
    }
}

} // namespace staticobject_test

namespace staticobject_test {

// A tree the level placed and the saved game holds as remains comes back as remains: the
// remains' row, shared model and look, the tree's own model freed, its cover gone and every
// sight redrawn. A saved type without a row is refused and leaves the tree as it stood; a
// saved record of the same type keeps the object's model.
TEST_F(StaticObjectTest, ALoadedRecordOfAnotherTypeTakesThatTypesRowAndModel) {
    auto load = [&](StaticObject& o, int32_t type) {
        auto bytes = SavedBytes(101);
        std::memcpy(&bytes[4], &type, 4);
        m_Dir.WriteFile("retyped.bin", std::string(bytes.begin(), bytes.end()));
        K_File in;
        EXPECT_EQ(in.Open(m_Dir.Engine("retyped.bin").c_str()), 1);
        return o.Load(in);
    };
    StaticObject& tree = Make(5);
    ModelInstance* pTreeModel = tree.m_pModel;
    ASSERT_NE(pTreeModel, nullptr);
    for (int p = 0; p < 10; ++p) gFOW.m_BuildingSightDirty[p] = gFOW.m_UnitSightDirty[p] = 0;
    m_World.m_Terrain.m_CoverRemoved.clear();

    K_ClearLastRefusal();
    // Type 40 passes the range check and is refused only for having no row. It runs before the
    // good load, so the single cover removal expected later also shows that the refused load
    // removed none.
    EXPECT_EQ(load(tree, 40), 0);
    EXPECT_NE(K_GetLastRefusal().find("type has no row (offset 4)"), std::string::npos)
        << K_GetLastRefusal();
    EXPECT_EQ(tree.m_Type, 5);
    EXPECT_EQ(tree.m_pModel, pTreeModel);
    EXPECT_EQ(tree.IsForest(), 1);

    ASSERT_EQ(load(tree, kStaticTypeRemains), 1);
    EXPECT_EQ(tree.m_Type, kStaticTypeRemains);
    ASSERT_NE(tree.m_pTypeRecord, nullptr);
    EXPECT_EQ(tree.m_pTypeRecord->m_Id, kStaticTypeRemains);
    EXPECT_EQ(tree.IsForest(), 0) << "remains are not felled again";
    EXPECT_EQ(tree.IsDead(), 1);
    EXPECT_EQ(tree.m_pModel, gStaticObjectManager.GetTypeModel(kStaticTypeRemains));
    EXPECT_EQ(FakeModels::Get(tree.m_pModel).name, "stump");
    // Freed at once, unlike after a felling, where the old model stays for 500 ms of fading.
    EXPECT_EQ(FakeModels::Get(pTreeModel).freed, 1);
    EXPECT_EQ(tree.m_pOldModel, nullptr) << "no fade after a load";
    const auto& image = FakeWorldRender::I(tree.m_pImage);
    EXPECT_EQ(image.type, kStaticTypeRemains);
    EXPECT_EQ(image.pOldModel, nullptr);
    EXPECT_EQ(m_World.m_Terrain.m_CoverRemoved, std::vector<WorldObject*>{&tree});
    for (int p = 0; p < 10; ++p) {
        EXPECT_EQ(gFOW.m_BuildingSightDirty[p], 1);
        EXPECT_EQ(gFOW.m_UnitSightDirty[p], 1);
    }
    m_World.m_Units.m_Thrown.clear();
    // The damage is 40 x 3 = 120, far more than the 3.0 hit points in the record, yet the remains
    // keep their type.
    tree.TakeDamage(40 << 16, 1, 0);
    EXPECT_EQ(tree.m_Type, kStaticTypeRemains);
    EXPECT_TRUE(m_World.m_Render.EffectIds().empty()) << "no felling effect";

    StaticObject& other = Make(5, 12.0f, 12.0f);
    ModelInstance* pOtherModel = other.m_pModel;
    m_World.m_Terrain.m_CoverRemoved.clear();
    // With the type unchanged the model and the cover must stay, so a load may replace them only
    // when the type differs.
    ASSERT_EQ(load(other, 5), 1);
    EXPECT_EQ(other.m_pModel, pOtherModel);
    EXPECT_EQ(FakeModels::Get(pOtherModel).freed, 0);
    EXPECT_TRUE(m_World.m_Terrain.m_CoverRemoved.empty());
}

} // namespace staticobject_test
