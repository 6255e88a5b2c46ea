/*
 * Checks how the map spawner fills a level with wild horses, other animals and creatures, and how
 * it keeps their numbers up over time. The tests hand spawn points to InitFromPoints, then drive
 * Update with made-up times in milliseconds and compare the spawner's counters with the units that
 * really exist for player 9, who owns the wild ones. RecordingSpawner stands in for the outside
 * services, supplying the horse option and noting fade-ins and reactions. Losses are staged by
 * freeing a unit, in some tests followed by the matching OnHorseLost or OnCreatureLost call.
 */
#include "buildings/MapSpawner.h"

#include "ManagerTestWorld.h"

#include "k_standard/K_Constants.h"
#include "k_standard/K_MathFunctions.h"

#include <vector>

namespace map_spawner_test {

using namespace manager_test_world;

class RecordingSpawner : public SpawnerServices {
public:
    int32_t GetHorseOption() override { return m_HorseOption; }
    // Answers for player 1 and type 79 alone, so a recount that asks about several players or
    // types cannot add the same stable horses twice.
    int32_t CountStableAnimals(int32_t player, int32_t type) override {
        return player == 1 && type == 79 ? m_StableHorses : 0;
    }
    void React(Unit* pUnit, int32_t reaction) override { m_Reactions.push_back({pUnit, reaction}); }
    // The duration is narrowed to a signed value so that both recordings share one pair type.
    void StartFadeIn(Unit* pUnit, uint32_t ms) override { m_Faded.push_back({pUnit, int32_t(ms)}); }
    // Option 2 leaves the number of horses asked for by a point unchanged, so tests that ignore
    // the option get exactly what their points say.
    int32_t m_HorseOption = 2;
    int32_t m_StableHorses = 0;
    std::vector<std::pair<Unit*, int32_t>> m_Reactions;
    std::vector<std::pair<Unit*, int32_t>> m_Faded;
};

// Ambient rows: 0 a walking creature (type 55) every 10 s +/- 2 s; 1 one never re-spawned (56);
// 2 a flying one (58) 5.0 above the ground with no height spread given. Creature kinds: 12 -> 0,
// 13 -> 1, 14 -> 2, 15 -> row 40 (no counters). Horses and animals every 5 s.
class MapSpawnerWorld : public ManagerWorld {
protected:
    void AddRows(ManagerRows& rows) override {
        auto ambient = [](int32_t id, int32_t type, int32_t interval, int32_t flying, float height) {
            Data_AmbientLife r{};
            r.m_Id = id;
            r.m_UnitType = type;
            r.m_SpawnInterval = interval;
            r.m_SpawnSpread = 2;
            // This field decides whether the creature flies. A flying one is placed above the
            // ground and skips the walkers' passability check.
            r.m_Open11 = flying;
            r.m_SpawnHeight = height;
            return r;
        };
        rows.m_AmbientLife = {ambient(0, 55, 10, 0, 0.0f), ambient(1, 56, -1, 0, 0.0f),
                              ambient(2, 58, 10, 1, 5.0f)};
        // In a Creatures row m_UnitType holds the id of an ambient row, not a unit type: kind 12
        // leads to row 0, which leads to unit type 55. No ambient row 40 is written, so kind 15
        // leads nowhere.
        for (auto [id, row] : std::vector<std::pair<int32_t, int32_t>>{{12, 0}, {13, 1}, {14, 2}, {15, 40}}) {
            Data_Creatures c{};
            c.m_Id = id;
            c.m_UnitType = row;
            rows.m_Creatures.push_back(c);
        }
        Data_WorldVariables w{};
        w.m_SpawnerPeriod = 5;
        rows.m_WorldVariables.push_back(w);
    }
    // The base must run first, because the spawner works on the unit manager, tables and players
    // it creates. Reset then clears what an earlier test left in the global spawner.
    void SetUp() override {
        ManagerWorld::SetUp();
        gSpawnerServices = &m_Services;
        gMapSpawner.Reset();
    }
    // The reverse of SetUp: the spawner is emptied and m_Services unhooked while the base world
    // still stands.
    void TearDown() override {
        gMapSpawner.Reset();
        ResetSpawnerServices();
        ManagerWorld::TearDown();
    }
    static MapSpawnPoint Point(float x, float y, int32_t kind, int32_t count, float radius = 4.0f) {
        // The radius is stored as 16.16 fixed point: 4.0 becomes 262144.
        return MapSpawnPoint{K_Vector3(x, y, 0.0f), int32_t(radius * 65536.0f), kind, count};
    }
    RecordingSpawner m_Services;
};

// Three horses asked for become 0, 1, 3 and 4 under options 0 to 3, and the out-of-range option 7
// acts like option 2. The two animals of kind 11 stay at 2 throughout.
TEST_F(MapSpawnerWorld, TheHorseOptionScalesWildHorsesOnly) {
    struct Case {
        int32_t option;
        uint32_t horses;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {7, 3}};
    for (const Case& c : cases) {
        // Without this the units of the previous case would still be there and CountOfType would
        // add them in.
        gUnitManager.Reset();
        m_Services.m_HorseOption = c.option;
        const MapSpawnPoint points[] = {Point(50, 50, 0, 3), Point(30, 30, 11, 2)};
        gMapSpawner.InitFromPoints(points, 2, 700);
        EXPECT_EQ(gMapSpawner.m_HorsesWanted, c.horses) << c.option;
        EXPECT_EQ(gMapSpawner.m_HorsesAlive, c.horses) << c.option;
        EXPECT_EQ(uint32_t(CountOfType(9, 81)), c.horses) << c.option;
        EXPECT_EQ(gMapSpawner.m_Kind11Wanted, 2u) << c.option;
        EXPECT_EQ(CountOfType(9, 82), 2) << c.option;
        EXPECT_EQ(gMapSpawner.m_SpawnPointCount, 2u);
        EXPECT_EQ(gMapSpawner.m_LastHorseSpawn, 700u);
        // No creature point was given, yet the creature timers start at the set-up time too.
        EXPECT_EQ(gMapSpawner.m_LastCreatureSpawn[30], 700u);
        EXPECT_EQ(gMapSpawner.m_LastReactionPass, 700u);
    }
}

// Level words that are not a known kind, a kind whose creature row has no counters and counts
// past the unit pool place nothing or stop; a point that fails places nothing but still counts.
TEST_F(MapSpawnerWorld, InitIgnoresUnknownKindsAndStopsAtAFullPool) {
    const MapSpawnPoint points[] = {Point(50, 50, 5, 3),  Point(50, 50, 15, 3), Point(50, 50, -7, 3),
                                    Point(50, 50, 12, -4), Point(1, 1, 13, 2),  Point(50, 50, 12, 3)};
    gMapSpawner.InitFromPoints(points, 6, 0);
    // Kinds 5, 15 and -7 are dropped, leaving two points of kind 12 and one of kind 13. The count
    // of -4 adds nothing, so kind 12 wants 0 + 3 = 3.
    EXPECT_EQ(gMapSpawner.m_SpawnPointCount, 3u);
    EXPECT_EQ(gMapSpawner.m_CreatureSpawnPoints[0], 2u);
    EXPECT_EQ(gMapSpawner.m_CreatureWanted[0], 3u);
    EXPECT_EQ(gMapSpawner.m_CreatureWanted[1], 2u); // at the map's corner: wanted, not placed
    EXPECT_EQ(gMapSpawner.m_CreatureAlive[1], 0u);
    EXPECT_EQ(gMapSpawner.m_CreatureAlive[0], 3u);
    EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), 3u);

    // A pool with two free slots: a point asking for 2,000,000 makes two and the set-up stops.
    gUnitManager.Reset();
    for (uint32_t i = 0; i < kUnitPoolSize - 2; ++i) ASSERT_TRUE(Create(1, 0));
    const MapSpawnPoint many[] = {Point(50, 50, 0, 2000000), Point(30, 30, 11, 5)};
    gMapSpawner.InitFromPoints(many, 2, 0);
    // The request for 2,000,000 is cut to 2000 before anything is placed, and only the two free
    // slots limit how many are alive.
    EXPECT_EQ(gMapSpawner.m_HorsesWanted, 2000u);
    EXPECT_EQ(gMapSpawner.m_HorsesAlive, 2u);
    // The second point still adds to the wanted count although the full pool has ended the
    // placing, so those animals can come later.
    EXPECT_EQ(gMapSpawner.m_Kind11Wanted, 5u);
    EXPECT_EQ(gMapSpawner.m_Kind11Alive, 0u);
}

// The draws of gHorseRand in their expected order: the spawn point among several, the angle,
// the distance, then the height of a creature above the ground.
TEST_F(MapSpawnerWorld, DrawsComeInTheDesignedOrder) {
    // A count of 0 places nothing but still registers the points. The generator is seeded after
    // the set-up, so draws made there cannot shift the comparison.
    const MapSpawnPoint points[] = {Point(40, 40, 14, 0, 6.0f), Point(60, 60, 14, 0, 6.0f)};
    gMapSpawner.InitFromPoints(points, 2, 0);
    gHorseRand.Seed(77);
    K_Random oracle;
    oracle.Seed(77);
    for (int round = 0; round < 5; ++round) {
        const MapSpawnPoint* pPoint = gMapSpawner.PickSpawnPoint(14);
        ASSERT_TRUE(pPoint);
        K_Vector3 at;
        ASSERT_EQ(gMapSpawner.PickRandomPoint(*pPoint, at), 1);

        // The oracle repeats the draws on its own generator with the same seed. Swapping two draws
        // in the spawner, or adding one, would make the streams drift apart and fail the checks.
        const int32_t index = oracle.NextInRange(0, 1);
        const float angle = oracle.NextFloat(0.0f, 360.0f) * K_DEG_TO_RAD;
        const float distance = oracle.NextFloat(0.0f, 6.0f);
        const float lift = oracle.NextFloat(-0.01f, 0.01f); // a height spread of 0 is 0.01
        const K_Vector3 centre = index == 0 ? K_Vector3(40, 40, 0) : K_Vector3(60, 60, 0);
        EXPECT_EQ(pPoint, &gMapSpawner.m_Points[index]);
        EXPECT_FLOAT_EQ(at.x, centre.x + distance * K_CosF(angle));
        EXPECT_FLOAT_EQ(at.y, centre.y + distance * K_SinF(angle));
        // The ground rises by x / 10 and row 2 adds a height of 5.0: at x = 40 that is 4 + 5 = 9,
        // give or take 0.01.
        EXPECT_FLOAT_EQ(at.z, at.x / 10.0f + 5.0f + lift);
    }
    EXPECT_EQ(gHorseRand.GetDrawCount(), oracle.GetDrawCount());
    // One point of a kind is taken without a draw; no point of a kind gives none.
    const uint32_t before = gHorseRand.GetDrawCount();
    const MapSpawnPoint one[] = {Point(40, 40, 11, 0)};
    gMapSpawner.InitFromPoints(one, 1, 0);
    // The point has kind 11 but is asked for as 82, the unit type of that kind; the lookup accepts
    // it.
    EXPECT_EQ(gMapSpawner.PickSpawnPoint(82), &gMapSpawner.m_Points[0]);
    EXPECT_EQ(gMapSpawner.PickSpawnPoint(0), nullptr);
    EXPECT_EQ(gMapSpawner.PickSpawnPoint(44), nullptr);
    EXPECT_EQ(gHorseRand.GetDrawCount(), before);
}

TEST_F(MapSpawnerWorld, RandomPointsStayInsideTheMapAndOnWalkableGround) {
    // Ground from x = 70 on is closed to walkers. The radii below are small enough that the random
    // draw cannot change a result: a point at 80 with radius 1 stays between 79 and 81.
    m_Walkers.m_Rule = [](const K_Vector3& p) { return p.x < 70.0f ? 1 : 0; };
    struct Case {
        const char* name;
        MapSpawnPoint point;
        int expected;
    } cases[] = {
        {"open ground", Point(50, 50, 0, 0, 1.0f), 1},
        {"within two cells of the left edge", Point(2.5f, 50, 0, 0, 0.5f), 0},
        {"within two cells of the far edge", Point(97.5f, 50, 0, 0, 0.5f), 0},
        {"past the map", Point(150, 50, 0, 0, 1.0f), 0},
        {"ground the walkers cannot cross", Point(80, 50, 11, 0, 1.0f), 0},
        {"a walking creature there", Point(80, 50, 12, 0, 1.0f), 0},
        {"a flying creature there", Point(80, 50, 14, 0, 1.0f), 1},
    };
    for (const Case& c : cases) {
        K_Vector3 at;
        EXPECT_EQ(gMapSpawner.PickRandomPoint(c.point, at), c.expected) << c.name;
    }
}

TEST_F(MapSpawnerWorld, LostHorsesComeBackOneAtATimeUntilTheTargetCountsTamedOnes) {
    const MapSpawnPoint points[] = {Point(50, 50, 0, 2)};
    gMapSpawner.InitFromPoints(points, 1, 0);
    ASSERT_EQ(CountOfType(9, 81), 2);
    Unit* pFirst = gUnitManager.GetFirstUnitOfType(9, 81);
    gUnitManager.FreeUnit(pFirst);
    gMapSpawner.OnHorseLost();
    EXPECT_EQ(gMapSpawner.m_HorsesAlive, 1u);

    // Horses return after more than 5000 ms, so a gap of exactly 5000 brings none and 5100 does.
    gMapSpawner.Update(5000); // not more than the interval yet
    EXPECT_EQ(CountOfType(9, 81), 1);
    gMapSpawner.Update(5100);
    EXPECT_EQ(CountOfType(9, 81), 2);
    ASSERT_EQ(m_Services.m_Faded.size(), 1u);
    EXPECT_EQ(m_Services.m_Faded[0].second, 2000);
    EXPECT_EQ(gMapSpawner.m_LastHorseSpawn, 5100u);

    // Player 1 has tamed one (a type-79 horse): with the wild one left the target of two is
    // reached by the recount, and no wild horse comes.
    gUnitManager.FreeUnit(gUnitManager.GetFirstUnitOfType(9, 81));
    ASSERT_TRUE(Create(79, 1));
    gMapSpawner.Update(10200);
    EXPECT_EQ(CountOfType(9, 81), 1);
    EXPECT_EQ(gMapSpawner.m_HorsesAlive, 2u);
    // The timer restarts even though no horse was made, because the target was met.
    EXPECT_EQ(gMapSpawner.m_LastHorseSpawn, 10200u);
    // Without players in game nothing counts.
    for (int32_t p = 0; p < kMaxPlayers; ++p) gPlayerManager.GetPlayer(p)->SetInGame(0);
    gMapSpawner.Recount();
    EXPECT_EQ(gMapSpawner.m_HorsesAlive, 0u);
}

// A kind whose point keeps failing waits for the next turn without holding up the others.
TEST_F(MapSpawnerWorld, AFailingKindDoesNotStopTheOthersOrTheReactions) {
    const MapSpawnPoint points[] = {Point(1, 1, 0, 2), Point(50, 50, 11, 1), Point(60, 60, 12, 1)};
    gMapSpawner.InitFromPoints(points, 3, 0);
    ASSERT_EQ(gMapSpawner.m_HorsesWanted, 2u);
    ASSERT_EQ(gMapSpawner.m_HorsesAlive, 0u);
    // Neither loss is reported to the spawner, so the animals can come back only because Update
    // counts the real units again.
    gUnitManager.FreeUnit(gUnitManager.GetFirstUnitOfType(9, 82));
    gUnitManager.FreeUnit(gUnitManager.GetFirstUnitOfType(9, 55));
    gMapSpawner.Update(20000);
    // The old time stays, so the horses are due again at the next Update instead of after another
    // interval.
    EXPECT_EQ(gMapSpawner.m_LastHorseSpawn, 0u); // not renewed
    EXPECT_EQ(CountOfType(9, 82), 1);
    EXPECT_EQ(CountOfType(9, 55), 1);
    EXPECT_EQ(gMapSpawner.m_LastReactionPass, 20000u);
    EXPECT_EQ(gMapSpawner.m_LastCreatureSpawn[0], 20000u);
}

// Row 1 has the interval -1, which means no return. The kind 12 creature beside it shows that the
// timers do run: over 60 seconds it comes back, and the count stays at its target of 1.
TEST_F(MapSpawnerWorld, ACreatureThatIsNeverRespawnedStaysGone) {
    const MapSpawnPoint points[] = {Point(50, 50, 13, 1), Point(50, 50, 12, 1)};
    gMapSpawner.InitFromPoints(points, 2, 0);
    gUnitManager.FreeUnit(gUnitManager.GetFirstUnitOfType(9, 56));
    gMapSpawner.OnCreatureLost(13);
    gUnitManager.FreeUnit(gUnitManager.GetFirstUnitOfType(9, 55));
    gMapSpawner.OnCreatureLost(12);
    EXPECT_EQ(gMapSpawner.m_CreatureAlive[1], 0u);
    for (uint32_t now = 100; now <= 60000; now += 100) gMapSpawner.Update(now);
    EXPECT_EQ(CountOfType(9, 56), 0);
    EXPECT_EQ(CountOfType(9, 55), 1);
    EXPECT_EQ(gMapSpawner.m_LastCreatureSpawn[1], 0u);
}

TEST_F(MapSpawnerWorld, TheReactionPassPicksEachAnimalsReactionByItsOrder) {
    struct Case {
        int32_t type;
        int moving;
        int32_t reaction; // -1 none
    } cases[] = {
        {81, 0, kReactHorse},  {81, 1, kReactHorse},  {79, 0, -1},
        {82, 0, kReactAnimal}, {82, 1, kReactAnimal}, {129, 0, kReactHunter},
        {55, 0, kReactCreature}, {55, 1, kReactCreature}, {1, 0, -1}, {1, 1, -1},
    };
    std::vector<Unit*> units;
    for (const Case& c : cases) {
        Unit* pUnit = Create(c.type, 9, 50.0f, 50.0f);
        ASSERT_TRUE(pUnit);
        // Animals with a move order are expected to get the same reaction as idle ones.
        if (c.moving) {
            UnitOrder move{};
            move.m_Type = UnitOrders_Move;
            move.m_Mode = 1;
            ASSERT_EQ(pUnit->PushOrder(&move, 1), 1);
        }
        units.push_back(pUnit);
    }
    // An unknown kind starts the timers at 0 without wanting any unit, so the pass sees just the
    // units created above.
    const MapSpawnPoint none[] = {Point(50, 50, 44, 0)};
    gMapSpawner.InitFromPoints(none, 1, 0);
    gMapSpawner.Update(2000); // not more than 2000 ms
    EXPECT_TRUE(m_Services.m_Reactions.empty());
    gMapSpawner.Update(2100);
    std::vector<std::pair<Unit*, int32_t>> expected;
    for (size_t i = 0; i < units.size(); ++i)
        if (cases[i].reaction >= 0) expected.push_back({units[i], cases[i].reaction});
    // The comparison includes the order: reactions must come in the order in which the units were
    // created.
    EXPECT_EQ(m_Services.m_Reactions, expected);
}

// Needs no fixture, since both functions are static and these lookups run without a data file.
// Unit types with no creature kind, such as the horse 81, give -1, and so do the indexes -1 and
// 31.
TEST(MapSpawnerKinds, CreatureTypesMapToTheirKinds) {
    const int32_t table[][2] = {{55, 12}, {80, 29}, {128, 31}, {132, 42}, {135, 43},
                                {57, -1}, {81, -1}, {-1, -1}};
    for (const auto& row : table) EXPECT_EQ(MapSpawner::GetCreatureKind(row[0]), row[1]) << row[0];
    EXPECT_EQ(MapSpawner::GetAmbientUnitType(-1), -1);
    EXPECT_EQ(MapSpawner::GetAmbientUnitType(31), -1);
}

} // namespace map_spawner_test
