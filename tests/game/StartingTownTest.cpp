// The starting towns of a town game (game type 1) on the demo level: every side's buildings from
// its starting-town row stand complete, each on its own ground near the side's start, and the
// same game lays them out the same way on every run.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetupPlayers.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "k_standard/K_List.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Vector.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include "SkirmishFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace skirmish_test {

// Holds plain copies rather than Building pointers, so a layout can still be compared after
// EndGame. The floats are compared exactly, with no tolerance, because two runs of the same game
// must agree to the last bit.
struct PlacedBuilding {
    int32_t m_Player;
    int32_t m_Type;
    int32_t m_State;
    float m_X, m_Y, m_HalfX, m_HalfY;
    bool operator==(const PlacedBuilding& o) const {
        return m_Player == o.m_Player && m_Type == o.m_Type && m_State == o.m_State &&
               m_X == o.m_X && m_Y == o.m_Y && m_HalfX == o.m_HalfX && m_HalfY == o.m_HalfY;
    }
};

// The list is walked through the cursor that both manager calls share. The order it yields is
// kept, and the comparison of the two runs depends on it as well as on the values.
std::vector<PlacedBuilding> PlacedBuildings(int32_t player) {
    std::vector<PlacedBuilding> town;
    K_List<Building*>::Node* at = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, at); b;
         b = gBuildingManager.GetNextPlayerBuilding(player, at)) {
        const K_OrientedBox& box = b->GetFootprint();
        town.push_back({player, b->GetType(), int32_t(b->m_State), box.m_Centre.x, box.m_Centre.y,
                        box.m_HalfExtents.x, box.m_HalfExtents.y});
    }
    return town;
}

// The number of building types in the player's town row (-1 is none).
int32_t TownRowSize(int32_t player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    // An absent player or record gives a null row and so a count of 0, which the test then reports
    // through its check for more than one building.
    const Data_StartingTowns* row =
        p ? gDatLoader.FindStartingTownsRecord(GetStartingTownRow(p->GetClan(), 1)) : nullptr;
    int32_t count = 0;
    if (row)
        for (int32_t type : row->m_Building) count += type != -1 ? 1 : 0;
    return count;
}

// Plays the setup twice, copies each layout out and checks the first in detail. The second run
// only has to equal the first.
TEST_F(Skirmish, EveryStartingTownBuildingStandsOnItsOwnGroundAlikeOnEveryRun) {
    struct Run {
        std::vector<PlacedBuilding> m_Town;
        std::vector<int32_t> m_RowSizes;
        std::vector<float> m_FromStart; // each building's distance from its side's start
        std::vector<std::string> m_UnitsInside; // starting units standing in a footprint
    };
    auto run = [this] {
        Run r;
        StartSkirmish(1);
        for (int32_t player = 0; player < 2; ++player) {
            r.m_RowSizes.push_back(TownRowSize(player));
            const K_Vector3 start = gPlayerManager.GetPlayer(player)->GetStartPosition();
            for (const PlacedBuilding& b : PlacedBuildings(player)) {
                r.m_Town.push_back(b);
                r.m_FromStart.push_back(std::sqrt((b.m_X - start.x) * (b.m_X - start.x) +
                                                  (b.m_Y - start.y) * (b.m_Y - start.y)));
            }
        }
        // This needs a loop of its own after the towns are gathered: a unit is tested against the
        // buildings of both sides, so the list must already be full.
        for (int32_t player = 0; player < 2; ++player) {
            K_List<Unit*>::Node* at = nullptr;
            for (Unit* u = gUnitManager.GetFirstPlayerUnit(player, at); u;
                 u = gUnitManager.GetNextPlayerUnit(player, at))
                for (const PlacedBuilding& b : r.m_Town)
                    if (std::fabs(u->m_Position.x - b.m_X) < b.m_HalfX &&
                        std::fabs(u->m_Position.y - b.m_Y) < b.m_HalfY)
                        r.m_UnitsInside.push_back("unit type " + std::to_string(u->m_Type) +
                                                  " in building " + std::to_string(b.m_Type));
        }
        // The result holds only copied values, so ending the game leaves it valid and lets the
        // next run start anew.
        EndGame();
        return r;
    };
    const Run a = run();
    const Run b = run();
    // Printed ahead of the assertions, so the layout is in the output even when one of them stops
    // the test.
    for (const PlacedBuilding& p : a.m_Town)
        std::printf("player %d building %d at (%.2f, %.2f), footprint %.2f x %.2f\n", p.m_Player,
                    p.m_Type, p.m_X, p.m_Y, 2.0f * p.m_HalfX, 2.0f * p.m_HalfY);

    ASSERT_EQ(a.m_RowSizes.size(), 2u);
    size_t wanted = 0;
    for (int32_t n : a.m_RowSizes) {
        // With two or more buildings a side, the overlap check below has pairs within each town to
        // compare.
        EXPECT_GT(n, 1) << "the demo town row gives a side one building or none";
        wanted += size_t(n);
    }
    // A type listed twice in the row counts twice, so each entry needs a building of its own.
    ASSERT_EQ(a.m_Town.size(), wanted) << "a starting building found no place";
    for (size_t i = 0; i < a.m_Town.size(); ++i) {
        const PlacedBuilding& p = a.m_Town[i];
        EXPECT_EQ(p.m_State, int32_t(kBuildingComplete)) << "building " << p.m_Type;
        EXPECT_GT(p.m_HalfX, 0.0f) << "building " << p.m_Type << " has no footprint";
        EXPECT_LT(a.m_FromStart[i], 100.0f) << "building " << p.m_Type << " far from its start";
        // Identity orientation: the footprints are rectangles along the axes.
        for (size_t j = 0; j < i; ++j) {
            const PlacedBuilding& o = a.m_Town[j];
            // Rectangles overlap only when they do so on both axes. Half sizes 1 and 2 with
            // centres 3 apart just touch, since 3 < 3 is false, and that is allowed.
            const bool overlap = std::fabs(p.m_X - o.m_X) < p.m_HalfX + o.m_HalfX &&
                                 std::fabs(p.m_Y - o.m_Y) < p.m_HalfY + o.m_HalfY;
            EXPECT_FALSE(overlap) << "player " << p.m_Player << "'s building " << p.m_Type
                                  << " at (" << p.m_X << ", " << p.m_Y << ") on player "
                                  << o.m_Player << "'s " << o.m_Type << " at (" << o.m_X << ", "
                                  << o.m_Y << ")";
        }
    }
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(a.m_UnitsInside.empty()) << a.m_UnitsInside.size() << " units, the first "
                                         << a.m_UnitsInside.front();
    EXPECT_TRUE(a.m_Town == b.m_Town) << "the second run laid the towns out otherwise";
}

} // namespace skirmish_test
