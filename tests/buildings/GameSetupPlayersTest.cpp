/*
 * Checks how a game's slots become players and how those players get their first buildings, armies
 * and peasants. The fixture fills the global set-up's slots, SetUpPlayers creates the players from
 * them, and PlaceStartingTowns then works on those players. A fake service logs its main requests
 * as text, so most tests compare a whole log and thereby the order of the steps. Set-up and
 * players are globals that outlive a single case, so the loops reset what they depend on. The row
 * lookup and the ring search need no players and are tested on their own.
 */
#include "buildings/GameSetup.h"
#include "buildings/GameSetupPlayers.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Random.h"
#include "world/LevelRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace gamesetup_players_test {

// Records what set-up asks; buildings are handles into m_Types, footprints by type.
class FakeServices : public GameSetupServices {
public:
    // The handle is the position in m_Types, so the first building made by a fresh fake is 0, the
    // next 1, and the type can be looked up again for its footprint.
    int32_t CreateBuilding(int32_t type, int32_t player) override {
        m_Calls.push_back("create " + std::to_string(type) + " for " + std::to_string(player));
        m_Types.push_back(type);
        return int32_t(m_Types.size() - 1);
    }
    void GetFootprint(int32_t building, float& width, float& depth) override {
        // Two sizes give two search clearances, 8 + 2 = 10 for a keep and 4 + 3 = 7 for the rest,
        // so a test can make one kind fail without the other.
        const int keep = m_Types[size_t(building)] == 5 || m_Types[size_t(building)] == 58;
        width = keep ? 8.0f : 4.0f;
        depth = keep ? 6.0f : 2.0f;
    }
    void PlaceBuilding(int32_t b, const K_Vector3& p, const K_Quaternion&) override {
        // Coordinates are cut to whole numbers to keep the log free of float formatting.
        m_Calls.push_back("place " + std::to_string(b) + " at " + std::to_string(int(p.x)) + "," +
                          std::to_string(int(p.y)) + "," + std::to_string(int(p.z)));
    }
    void CompleteBuilding(int32_t b) override {
        m_Calls.push_back("complete " + std::to_string(b));
    }
    void DestroyBuilding(int32_t b) override { m_Calls.push_back("destroy " + std::to_string(b)); }
    void SetMonkNinja(int32_t p, int flag) override {
        m_Calls.push_back("monk " + std::to_string(p) + " " + std::to_string(flag));
    }
    void InitHeroSlots() override { m_Calls.push_back("hero slots"); }
    void DetectClansInGame() override { m_Calls.push_back("clans"); }
    void SetUpPlayerColours() override { m_Calls.push_back("colours"); }
    void BuildPlayerRows() override { m_Calls.push_back("rows"); }
    uint32_t GetStartingPeasantCount(int32_t) override { return m_Peasants; }
    const Data_StartingTowns* FindStartingTownsRecord(int32_t row) override {
        m_Calls.push_back("town row " + std::to_string(row));
        // Rows 0 to 11 exist. The request is logged first, so a lookup of row -1, meaning no town,
        // is visible too.
        if (row < 0 || row > 11) return nullptr;
        // The -1 between 20 and 21 is a gap: the caller has to skip it and still create the 21.
        // The record is a member so that the returned pointer outlives the call.
        m_Town = {row, {20, -1, 21, -1, -1}};
        return &m_Town;
    }
    const Data_StartingArmies* FindStartingArmiesRecord(int32_t row) override {
        m_Calls.push_back("army row " + std::to_string(row));
        if (row < 0 || row > 11) return nullptr;
        m_Army = {row, {30, -1, 31, -1, -1, -1, -1, -1}};
        return &m_Army;
    }
    // The searches return a height of 0, so the 7 in the logged positions shows that the caller
    // put the object on the terrain.
    float GetTerrainHeight(float, float) override { return 7.0f; }
    int FindBuildingPlace(int32_t, const K_Vector3& start, float clearance, float, float,
                          K_Vector3& out) override {
        m_Calls.push_back("search " + std::to_string(int(clearance)));
        // Comparing floats for equality works here because the clearances are small whole numbers.
        if (clearance == m_NoPlaceClearance) return 0;
        // Moves the place by the clearance in x: a start at 100 with clearance 7 gives 107.
        out = K_Vector3(start.x + clearance, start.y, 0.0f);
        return 1;
    }
    int FindUnitSpot(const K_Vector3& start, float spacing, K_Vector3& out) override {
        // Each call uses up one spot; once none is left the search fails, which is how a test
        // limits the number of units.
        if (m_Spots-- <= 0) return 0;
        // The spacing shows in y: from 50, armies appear at 54 and peasants at 52.
        out = K_Vector3(start.x, start.y + spacing, 0.0f);
        return 1;
    }
    int CreateUnit(int32_t type, int32_t player, const K_Vector3& p) override {
        m_Calls.push_back("unit " + std::to_string(type) + " for " + std::to_string(player) +
                          " at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + "," +
                          std::to_string(int(p.z)));
        // The population must grow with each unit, since peasants are made until it reaches the
        // number wanted.
        ++m_Population[player];
        return 1;
    }
    int32_t GetPopulation(int32_t player) override { return m_Population[player]; }

    std::vector<std::string> m_Calls;
    std::vector<int32_t> m_Types;
    Data_StartingTowns m_Town{};
    Data_StartingArmies m_Army{};
    uint32_t m_Peasants = 0;
    // No real clearance is negative, so by default the search for a place succeeds.
    float m_NoPlaceClearance = -1.0f;
    int m_Spots = 1000;
    int32_t m_Population[10] = {};
};

// Holds four start positions and the fake, and works on the global set-up. Some tests call SetUp
// again inside a loop to begin a case with fresh slots.
class GameSetupPlayers : public testing::Test {
protected:
    void SetUp() override {
        gGameSetup.Reset();
        gGameSetup.m_LobbyReturn = 1; // the slots decide
        for (int i = 0; i < 4; ++i)
            m_Starts[i].m_Position = K_Vector3(100.0f * float(i + 1), 50.0f, 0.0f);
    }
    void TearDown() override {
        gPlayerManager.Release();
        ResetPlayerServices();
    }
    void UseSlot(int i, uint32_t state, int32_t clan, uint16_t team = 0) {
        GameSetupSlot& s = gGameSetup.m_Slots[i];
        // Only a human slot is marked in use here; marking a computer slot is left to
        // SetUpPlayers, and a test checks that it does.
        s.m_InUse = state == kSlotHuman;
        s.m_State = state;
        s.m_Clan = uint32_t(clan);
        s.m_Team = team;
        s.m_Colour = uint16_t(i + 1);
    }
    // Returns 0 when the game is refused. The number of starts may be smaller than the array,
    // which is how tests run out of them.
    int SetUpPlayersNow(uint32_t starts, int32_t sessionMode = 3) {
        PlayerInitSource level;
        level.m_pStarts = m_Starts;
        level.m_StartCount = starts;
        return SetUpPlayers(gGameSetup, level, sessionMode, 0, m_InitRand, m_Services);
    }

    StartPositionRecord m_Starts[4];
    K_Random m_InitRand;
    FakeServices m_Services;
};

} // namespace gamesetup_players_test

using namespace gamesetup_players_test;

TEST_F(GameSetupPlayers, MorePlayingSlotsThanStartsDoNotStart) {
    // State 3 is a human, 1 a computer; 0 and 2 hold no player. A human on team 5 or 6 is vacant
    // and needs no start: {3, 1, 3, 0} with team 5 on the third slot leaves two players for two
    // starts.
    const struct {
        const char* name;
        uint32_t states[4];
        uint16_t teams[4];
        uint32_t starts;
        int result;
    } cases[] = {
        {"three players, two starts", {3, 1, 3, 0}, {0, 0, 0, 0}, 2, 0},
        {"a vacant human slot is not counted", {3, 1, 3, 0}, {0, 0, 5, 0}, 2, 1},
        {"team 6 is vacant too", {3, 1, 3, 0}, {0, 0, 6, 0}, 2, 1},
        {"closed and open slots are not counted", {3, 2, 0, 1}, {0, 0, 0, 0}, 2, 1},
        {"a vacant computer slot still plays", {3, 1, 1, 0}, {0, 0, 5, 0}, 2, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        for (int i = 0; i < 4; ++i) UseSlot(i, c.states[i], 0, c.teams[i]);
        // Removes the players of the case before, so that IsInitialised answers for this case
        // alone.
        gPlayerManager.Release();
        EXPECT_EQ(SetUpPlayersNow(c.starts), c.result) << c.name;
        // A refused game changes no player.
        EXPECT_EQ(gPlayerManager.IsInitialised(), c.result) << c.name;
    }
}

TEST_F(GameSetupPlayers, SlotsGiveTheirPlayersColourClanAndComputerFlag) {
    UseSlot(0, kSlotHuman, 5);
    UseSlot(1, kSlotComputer, 3);
    gGameSetup.m_Slots[1].m_KeepWord = 7;
    UseSlot(2, kSlotClosed, 2);
    ASSERT_EQ(SetUpPlayersNow(4, 2), 1);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_InUse, 1u); // a computer slot is in use
    EXPECT_EQ(gGameSetup.m_Slots[2].m_InUse, 0u);
    const Player* human = gPlayerManager.GetPlayer(0);
    const Player* computer = gPlayerManager.GetPlayer(1);
    ASSERT_TRUE(human && computer);
    EXPECT_EQ(human->GetClan(), 5);
    EXPECT_EQ(human->IsComputer(), 0);
    EXPECT_EQ(computer->GetClan(), 3);
    EXPECT_EQ(computer->IsComputer(), 1);
    // The closed slot 2 causes no call of its own. Clans and colours are each worked out twice,
    // and the rows are built last.
    const std::vector<std::string> calls = {"monk 0 1", "monk 1 0", "clans",      "colours",
                                            "clans",    "colours",  "hero slots", "rows"};
    EXPECT_EQ(m_Services.m_Calls, calls);

    // Campaign and tutorial games start no hero slots.
    for (int32_t mode : {0, 1}) {
        m_Services.m_Calls.clear();
        ASSERT_EQ(SetUpPlayersNow(4, mode), 1);
        EXPECT_EQ(m_Services.m_Calls.back(), "rows");
        // With rows last and colours just before it, there is no room for the hero slots call.
        EXPECT_EQ(m_Services.m_Calls[m_Services.m_Calls.size() - 2], "colours");
    }
}

TEST_F(GameSetupPlayers, TeamsMakeAlliesAndEveryOtherPairEnemies) {
    const uint16_t teams[5] = {1, 1, 2, 0, 0};
    for (int i = 0; i < 5; ++i) UseSlot(i, kSlotHuman, 0, teams[i]);
    ASSERT_EQ(SetUpPlayersNow(4, 2), 0); // five players, four starts
    gGameSetup.m_Slots[4].m_State = kSlotClosed;
    gGameSetup.m_Slots[4].m_InUse = 0;
    ASSERT_EQ(SetUpPlayersNow(4, 2), 1);
    // Allied in both directions, because each player keeps its own side of an alliance and
    // ApplyTeams has to clear both.
    gPlayerManager.GetPlayer(0)->SetAlly(2); // undone by the teams
    gPlayerManager.GetPlayer(2)->SetAlly(0);
    gPlayerManager.GetPlayer(4)->SetInGame(0);
    ApplyTeams(gGameSetup);
    // Player 4 left the game: its pairs keep the cease-fire the slots gave everyone.
    const struct {
        // Players 0 and 1 share team 1 and are checked both ways. Player 3 has team 0, which
        // allies it with nobody here.
        int a, b, allies, enemies;
    } pairs[] = {{0, 1, 1, 0}, {1, 0, 1, 0}, {0, 2, 0, 1}, {1, 2, 0, 1},
                 {0, 3, 0, 1}, {2, 3, 0, 1}, {3, 4, 0, 0}};
    for (const auto& p : pairs) {
        EXPECT_EQ(gPlayerManager.AreAllies(p.a, p.b), p.allies) << p.a << " " << p.b;
        EXPECT_EQ(gPlayerManager.AreEnemies(p.a, p.b), p.enemies) << p.a << " " << p.b;
    }
}

// A slot that holds no player (closed or open) leaves its player out of the game: it takes no
// start, so the next playing slot gets the start it would have taken, and it never becomes an
// eliminated everyone's-ally that sees the whole map. A vacant human slot (no start) and
// player 9 stay in.
TEST_F(GameSetupPlayers, EmptySlotsHoldNoPlayerInTheGameAndTakeNoStart) {
    UseSlot(0, kSlotHuman, 0);
    UseSlot(1, kSlotClosed, 0);
    UseSlot(2, kSlotComputer, 5);
    UseSlot(3, 0, 0);
    UseSlot(4, kSlotHuman, 0, 5);
    // Three starts suffice, as only slots 0 and 2 need one.
    ASSERT_EQ(SetUpPlayersNow(3, 0), 1); // starts in index order
    const struct {
        int player, inGame;
        // Player 2 stands at 200, the second start, because the closed slot 1 did not use it up.
        float x; // the start's x; -1 none taken
    } players[] = {{0, 1, 100.0f}, {1, 0, -1.0f}, {2, 1, 200.0f}, {3, 0, -1.0f},
                   {4, 1, -1.0f},  {5, 0, -1.0f}, {8, 0, -1.0f},   {9, 1, -1.0f}};
    for (const auto& p : players) {
        const Player* player = gPlayerManager.GetPlayer(p.player);
        ASSERT_TRUE(player) << p.player; // every record exists
        EXPECT_EQ(gPlayerManager.IsPlayerActive(p.player), p.inGame) << p.player;
        // A player without a start keeps the position 0, which is what -1 in the table is compared
        // as.
        const float x = p.x > 0.0f ? p.x : 0.0f;
        if (p.player != 9) {
            EXPECT_EQ(player->GetStartPosition().x, x) << p.player;
        }
    }
    // The teams leave the empty seats alone: no alliance, as the slots left them.
    ApplyTeams(gGameSetup);
    EXPECT_EQ(gPlayerManager.AreAllies(0, 1), 0);
    EXPECT_EQ(gPlayerManager.AreEnemies(0, 2), 1);

    // The level's own player records know no empty seats.
    gPlayerManager.Release();
    // With this flag at 0 the slots no longer decide who plays, so each player that exists must be
    // active.
    gGameSetup.m_LobbyReturn = 0;
    ASSERT_EQ(SetUpPlayersNow(3, 0), 1);
    for (int i = 0; i < 10; ++i) {
        if (gPlayerManager.GetPlayer(i)) {
            EXPECT_EQ(gPlayerManager.IsPlayerActive(i), 1) << i;
        }
    }
}

TEST(StartingRows, ByClanTownSizeAndArmySize) {
    // Clans 0, 2, 3 and 5 own three rows each, starting at 0, 3, 6 and 9. Size 1 is the first row
    // + 2 and size 2 the first + 1; at size 3 a town stays at + 1 while an army goes to + 0. Clan
    // 3 thus gets armies 8, 7 and 6. Size 0 and clan 4 have no row.
    const struct {
        int32_t clan;
        int32_t town[4];
        int32_t army[4];
    } cases[] = {
        {0, {-1, 2, 1, 1}, {-1, 2, 1, 0}},       {2, {-1, 5, 4, 4}, {-1, 5, 4, 3}},
        {3, {-1, 8, 7, 7}, {-1, 8, 7, 6}},       {5, {-1, 11, 10, 10}, {-1, 11, 10, 9}},
        {4, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        for (uint32_t size = 0; size < 4; ++size) {
            EXPECT_EQ(GetStartingTownRow(c.clan, size), c.town[size]) << c.clan << " " << size;
            EXPECT_EQ(GetStartingArmyRow(c.clan, size), c.army[size]) << c.clan << " " << size;
        }
    }
}

TEST_F(GameSetupPlayers, StartingTownsByVictoryMode) {
    // The sizes are what the set-up holds before the call. Mode 1 turns town size 0 into 1, hence
    // row 2, and the other modes turn any town size into 0, hence row -1.
    struct Case {
        const char* name;
        uint32_t mode;
        uint16_t townSize, armySize;
        std::vector<std::string> calls;
    };
    // Player 0 is clan 0 at (100, 50); clearance = the footprint's larger side + 3 (keeps + 2).
    const Case cases[] = {
        {"mode 1, army 3: town row 2, army row 0",
         1,
         0,
         3,
         {"town row 2", "create 20 for 0", "search 7", "place 0 at 107,50,7", "complete 0",
          "create 21 for 0", "search 7", "place 1 at 107,50,7", "complete 1", "army row 0",
          "unit 30 for 0 at 100,54,7", "unit 31 for 0 at 100,54,7"}},
        {"mode 0: no buildings whatever the town size",
         0,
         3,
         1,
         {"town row -1", "army row 2", "unit 30 for 0 at 100,54,7", "unit 31 for 0 at 100,54,7"}},
        {"mode 3: no buildings", 3, 2, 0, {"town row -1", "army row -1"}},
        {"mode 2: the keep first",
         2,
         1,
         0,
         {"create 5 for 0", "search 10", "place 0 at 110,50,7", "complete 0", "town row -1",
          "army row -1"}},
    };
    for (const Case& c : cases) {
        SetUp();
        UseSlot(0, kSlotHuman, 0);
        ASSERT_EQ(SetUpPlayersNow(1), 1);
        gGameSetup.m_GameType = c.mode;
        gGameSetup.m_TownSize = c.townSize;
        gGameSetup.m_ArmySize = c.armySize;
        // A fresh fake after the players are made, so the log and the building handles start with
        // the towns.
        m_Services = FakeServices();
        PlaceStartingTowns(gGameSetup, m_Services);
        EXPECT_EQ(m_Services.m_Calls, c.calls) << c.name;
        // The adjusted town size is written back to the global set-up, not just used during the
        // call.
        EXPECT_EQ(gGameSetup.m_TownSize, c.mode == 1 ? 1u : 0u) << c.name;
    }
}

TEST_F(GameSetupPlayers, WhatFindsNoPlaceIsDestroyedAndVacantSlotsAreEliminated) {
    UseSlot(0, kSlotHuman, 0);
    UseSlot(1, kSlotHuman, 5, 5);
    ASSERT_EQ(SetUpPlayersNow(2), 1);
    gGameSetup.m_GameType = 2;
    gGameSetup.m_ArmySize = 0;
    m_Services = FakeServices();
    // 10 is the clearance of the keep alone, so its search fails and the building already created
    // must be destroyed again.
    m_Services.m_NoPlaceClearance = 10.0f; // the keep's
    PlaceStartingTowns(gGameSetup, m_Services);
    // Player 1 appears nowhere in the log: a vacant slot gets no keep and not even a row lookup.
    const std::vector<std::string> calls = {"create 5 for 0", "search 10", "destroy 0",
                                            "town row -1", "army row -1"};
    EXPECT_EQ(m_Services.m_Calls, calls);
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->IsDead(), 1);
    // Losing the keep at the start does not eliminate a player.
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->IsDead(), 0);

    gGameSetup.m_GameType = 1;
    m_Services = FakeServices();
    // 7 is the clearance of both town buildings. The failure of the first must not stop the second
    // from being tried.
    m_Services.m_NoPlaceClearance = 7.0f;
    PlaceStartingTowns(gGameSetup, m_Services);
    const std::vector<std::string> town = {"town row 2", "create 20 for 0", "search 7",
                                           "destroy 0",  "create 21 for 0", "search 7",
                                           "destroy 1",  "army row -1"};
    EXPECT_EQ(m_Services.m_Calls, town);
}

TEST_F(GameSetupPlayers, PeasantsUpToTheScriptsCountStoppingWhereNoneCanBeMade) {
    UseSlot(0, kSlotHuman, 2);
    ASSERT_EQ(SetUpPlayersNow(1), 1);
    // Mode 3 with army size 0 makes neither buildings nor armies, so the units in the log are
    // peasants.
    gGameSetup.m_GameType = 3;
    gGameSetup.m_ArmySize = 0;
    // Made is wanted less population, limited by the spots and not below 0: wanted 3 with
    // population 2 makes 1, and with population 5 none, where an unsigned subtraction would wrap
    // to a huge count.
    const struct {
        uint32_t wanted;
        int spots;
        int32_t population;
        int made;
    } cases[] = {{3, 100, 0, 3}, {3, 100, 2, 1}, {3, 100, 5, 0}, {50, 4, 0, 4}, {0, 100, 0, 0}};
    for (const auto& c : cases) {
        m_Services = FakeServices();
        m_Services.m_Peasants = c.wanted;
        m_Services.m_Spots = c.spots;
        m_Services.m_Population[0] = c.population;
        // The same player serves all cases and its statistics add up, so only the difference is
        // compared.
        const uint32_t before = gPlayerManager.GetPlayer(0)->m_Stats.m_UnitsCreated;
        PlaceStartingTowns(gGameSetup, m_Services);
        int made = 0;
        for (const std::string& call : m_Services.m_Calls) {
            // rfind with position 0 matches at the start of the string only, so this skips calls
            // that do not begin with "unit ".
            if (call.rfind("unit ", 0) != 0) continue;
            EXPECT_EQ(call, "unit 40 for 0 at 100,52,7"); // clan 2's peasant, spacing 2
            ++made;
        }
        EXPECT_EQ(made, c.made) << c.wanted << " " << c.spots;
        EXPECT_EQ(gPlayerManager.GetPlayer(0)->m_Stats.m_UnitsCreated - before, uint32_t(c.made));
    }
}

TEST(FindBuildingPlace, RingsOutwardFromTheStart) {
    // Records each candidate in the order tried and accepts the one with index freeAt; 1000 lies
    // beyond the candidates of these searches, so nothing is free.
    struct Search {
        std::vector<K_Vector3> tried;
        size_t freeAt;
    };
    // The lambda captures nothing and gets its state through the user pointer, the form the
    // search's callback takes.
    auto test = [](const K_Vector3& c, void* user) {
        Search& s = *static_cast<Search*>(user);
        s.tried.push_back(c);
        return int(s.tried.size() - 1 == s.freeAt);
    };
    // Radius 0 is the start; the ring of radius 10 holds trunc(2 pi + 0.5) = 6 places, 60
    // degrees apart, tried at 0, +60, -60, +120, -120, 180 degrees.
    const float h = 10.0f * std::sqrt(3.0f) / 2.0f;
    const K_Vector3 expected[] = {{100, 100, 3},     {110, 100, 3},    {105, 100 + h, 3},
                                  {105, 100 - h, 3}, {95, 100 + h, 3}, {95, 100 - h, 3},
                                  {90, 100, 3}};
    Search all{{}, 1000};
    K_Vector3 out;
    // The limit of 15 admits radius 0 and 10 but not 20, so 1 + 6 = 7 places are tried.
    EXPECT_EQ(FindBuildingPlace(K_Vector3(100, 100, 3), 10.0f, 15.0f, test, &all, out), 0);
    ASSERT_EQ(all.tried.size(), 7u);
    for (size_t k = 0; k < 7; ++k) {
        EXPECT_NEAR(all.tried[k].x, expected[k].x, 1e-3f) << k;
        EXPECT_NEAR(all.tried[k].y, expected[k].y, 1e-3f) << k;
        EXPECT_EQ(all.tried[k].z, 3.0f) << k;
    }
    // Index 3 is the fourth place tried, the one at -60 degrees, so the result lies at 100 - h in
    // y.
    Search third{{}, 3};
    ASSERT_EQ(FindBuildingPlace(K_Vector3(100, 100, 3), 10.0f, 600.0f, test, &third, out), 1);
    EXPECT_NEAR(out.y, 100 - h, 1e-3f);
    // The next ring, radius 20, holds 13 places.
    Search ring2{{}, 1000};
    // The limit is inclusive: radius 20 equals it and is still searched, with trunc(4 pi + 0.5) =
    // 13 places.
    EXPECT_EQ(FindBuildingPlace(K_Vector3(0, 0, 0), 10.0f, 20.0f, test, &ring2, out), 0);
    EXPECT_EQ(ring2.tried.size(), 1u + 6u + 13u);
    // With freeAt 0 the start itself would be accepted, yet a step of 0 is refused before anything
    // is tested. The radius could not grow with such a step.
    Search none{{}, 0};
    EXPECT_EQ(FindBuildingPlace(K_Vector3(0, 0, 0), 0.0f, 600.0f, test, &none, out), 0);
    EXPECT_TRUE(none.tried.empty());
}
