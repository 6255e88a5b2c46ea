/*
 * Seats players from the game set-up and gives them starting keeps, towns, armies and peasants.
 * SetUpPlayers runs first: it copies the options into gPlayerManager, initialises the players and
 * puts each slot's colour and clan on them; ApplyTeams and PlaceStartingTowns then read those
 * players. Placement turns a clan and a size into a data row, creates each listed thing and looks
 * for a free place in rings around the player's start, with a callback judging each candidate.
 * World access in the set-up and placing steps goes through the services object passed in, so a
 * derived class can replace single answers.
 */
#include "buildings/GameSetupPlayers.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "units/UnitManager.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/ObjectHandle.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/WorldSeams.h"

GameSetupServices::~GameSetupServices() = default;
// A negative result tells the callers that nothing was made, and they then skip the footprint,
// placing and completing calls.
int32_t GameSetupServices::CreateBuilding(int32_t, int32_t) {
    return -1;
}
void GameSetupServices::GetFootprint(int32_t, float& width, float& depth) {
    width = 0.0f;
    depth = 0.0f;
}
void GameSetupServices::PlaceBuilding(int32_t, const K_Vector3&, const K_Quaternion&) {}
void GameSetupServices::CompleteBuilding(int32_t) {}
void GameSetupServices::DestroyBuilding(int32_t) {}
void GameSetupServices::SetMonkNinja(int32_t player, int flag) {
    gKeepManager.SetMonkNinja(player, flag);
}
void GameSetupServices::InitHeroSlots() {
    gKeepManager.InitHeroSlots();
}
void GameSetupServices::DetectClansInGame() {}
void GameSetupServices::SetUpPlayerColours() {}
void GameSetupServices::BuildPlayerRows() {}
uint32_t GameSetupServices::GetStartingPeasantCount(int32_t) {
    return 0;
}

const Data_StartingTowns* GameSetupServices::FindStartingTownsRecord(int32_t row) {
    return gDatLoader.FindStartingTownsRecord(row);
}
const Data_StartingArmies* GameSetupServices::FindStartingArmiesRecord(int32_t row) {
    return gDatLoader.FindStartingArmiesRecord(row);
}
float GameSetupServices::GetTerrainHeight(float x, float y) {
    return GetTerrainSeam().GetHeight(x, y);
}

namespace gamesetup_players {

// Travels through the ring search as its untyped user pointer, so both tests below must be given
// exactly this type. IsSpotFree reads only the clearance and the placing slot.
struct FootprintTest {
    float m_Clearance;
    float m_Width;
    float m_Depth;
    int32_t m_Placing; // the building being placed, by pool slot
};

// A standing building whose footprint comes within the clearance of the candidate. Walked over
// the building list itself: a town placed in one turn must see the buildings placed before it.
int IsNearBuilding(const K_Vector3& c, const FootprintTest& t) {
    if (!gBuildingManager.IsInitialised()) return 0;
    K_List<Building*>::Node* pNode = gBuildingManager.GetActiveList().GetHeadNode();
    for (; pNode; pNode = pNode->m_pNext) {
        const Building* pBuilding = pNode->m_Data;
        if (!pBuilding || pBuilding->IsFree() || pBuilding->IsDestroyed()) continue;
        // The building being placed is already in the active list and must not block itself. Both
        // sides are widened to 64 bits so that -1, used for units, stays -1 and is not wrapped to
        // a large unsigned slot.
        if (int64_t(GetHandleSlot(pBuilding->GetHandle())) == int64_t(t.m_Placing)) continue;
        FootprintEdges edges;
        pBuilding->GetFootprintEdges(edges);
        K_Vector3 closest;
        int inside = 0;
        edges.ClosestPoint(c, closest, inside);
        // The inside flag is tested on its own, so a candidate within a footprint is refused
        // however far the closest point is. A distance equal to the clearance also counts as near.
        if (inside || closest.DistanceSquaredXY(c) <= t.m_Clearance * t.m_Clearance) return 1;
    }
    return 0;
}

// Free for a building: nothing within the clearance (units, their move destinations,
// buildings, objects, static objects), and the footprint at the start orientation on ground
// the walkers may cross, sampled a world unit apart.
int IsFootprintFree(const K_Vector3& c, void* user) {
    const FootprintTest& t = *static_cast<FootprintTest*>(user);
    if (!IsPositionFree(c, t.m_Clearance, nullptr, nullptr, 1)) return 0;
    if (IsNearBuilding(c, t)) return 0;
    PathFinder* pFinder = GetPathingWorld().m_pWalkerFinder;
    // The rectangle is aligned with the map axes, so the test holds only for a building placed
    // with the identity rotation, as the callers here do.
    const float x0 = c.x - 0.5f * t.m_Width, y0 = c.y - 0.5f * t.m_Depth;
    // The last column and row are pinned to the far edge, so a fractional size is still covered to
    // its end: a width of 5.5 gives columns = 6, sampling offsets 0 to 5 and then 5.5.
    const int columns = int(t.m_Width) + 1, rows = int(t.m_Depth) + 1;
    for (int r = 0; r <= rows; ++r) {
        for (int k = 0; k <= columns; ++k) {
            const K_Vector3 p(k == columns ? x0 + t.m_Width : x0 + float(k),
                              r == rows ? y0 + t.m_Depth : y0 + float(r), c.z);
            if (!IsInsideMap(p)) return 0;
            // Without a walker finder the passability test is skipped, but the map bounds still
            // apply.
            if (pFinder && !IsPassableFor(p, pFinder)) return 0;
        }
    }
    return 1;
}

// Free for a starting unit: nothing within the spacing, the town's buildings included.
int IsSpotFree(const K_Vector3& c, void* user) {
    const FootprintTest& t = *static_cast<FootprintTest*>(user);
    return IsPositionFree(c, t.m_Clearance, nullptr, nullptr, 1) && !IsNearBuilding(c, t);
}

constexpr float kTwoPi = 6.28318530718f;

} // namespace gamesetup_players

int GameSetupServices::FindBuildingPlace(int32_t building, const K_Vector3& start,
                                         float clearance, float width, float depth,
                                         K_Vector3& out) {
    gamesetup_players::FootprintTest test{clearance, width, depth, building};
    // The global qualifier is needed: inside the class the plain name finds this member, not the
    // free ring search.
    return ::FindBuildingPlace(start, clearance, kBuildingPlaceRadius,
                               gamesetup_players::IsFootprintFree, &test, out);
}

int GameSetupServices::FindUnitSpot(const K_Vector3& start, float spacing, K_Vector3& out) {
    // A unit has no footprint to sample, so the sizes are zero, and -1 leaves no standing building
    // out of the test.
    gamesetup_players::FootprintTest test{spacing, 0.0f, 0.0f, -1};
    return ::FindBuildingPlace(start, spacing, kStartingSpotRadius, gamesetup_players::IsSpotFree,
                               &test, out);
}

int GameSetupServices::CreateUnit(int32_t type, int32_t player, const K_Vector3& position) {
    return gUnitManager.CreateUnit(type, player, position, K_Quaternion(), -1) != nullptr;
}

int32_t GameSetupServices::GetPopulation(int32_t player) {
    return gUnitManager.GetPopulation(player);
}

int FindBuildingPlace(const K_Vector3& start, float clearance, float maxRadius,
                      BuildingPlaceTest isFree, void* user, K_Vector3& out) {
    using namespace gamesetup_players;
    // Written as a negation so that NaN is refused too. A zero clearance would never advance the
    // radius and would divide by zero below.
    if (!(clearance > 0.0f)) return 0;
    K_Vector3 candidate = start;
    // The start itself is the first candidate. Rings stop at the last multiple within the limit:
    // spacing 4 with a limit of 35 ends at radius 32.
    for (float radius = 0.0f; radius <= maxRadius; radius += clearance) {
        // Spaces candidates about one clearance apart along the ring: at radius equal to the
        // clearance, 6.28 + 0.5 truncates to 6 points, and at twice the clearance 12.57 + 0.5
        // gives 13.
        const uint32_t count = radius == 0.0f ? 1u : uint32_t(kTwoPi * radius / clearance + 0.5f);
        const float step = count ? kTwoPi / float(count) : 0.0f;
        for (uint32_t k = 0; k < count; ++k) {
            // 0, +1, -1, +2, -2, ... steps from the start angle 0.
            const int offset = (k & 1) ? int((k + 1) / 2) : -int(k / 2);
            const float theta = float(offset) * step;
            candidate.x = start.x + radius * K_CosF(theta);
            candidate.y = start.y + radius * K_SinF(theta);
            // Only x and y move; z keeps the start's height, so callers must fetch the terrain
            // height themselves. The output is written only on success.
            if (isFree(candidate, user)) {
                out = candidate;
                return 1;
            }
        }
    }
    return 0;
}

namespace gamesetup_players {

struct ClanRows {
    int32_t m_Clan;
    int32_t m_Town[2]; // town size 1; 2 or 3
    int32_t m_Army[3]; // army size 1, 2, 3
    int32_t m_Keep;    // the keep's building type
    int32_t m_Peasant; // the peasant's unit type
};

// Row 0 is a real row (clan 0, army size 3), which is why the lookups report a missing row as -1
// and not 0.
constexpr ClanRows kClanRows[] = {
    {0, {2, 1}, {2, 1, 0}, 5, 5},
    {2, {5, 4}, {5, 4, 3}, 45, 40},
    {3, {8, 7}, {8, 7, 6}, 29, 24},
    {5, {11, 10}, {11, 10, 9}, 58, 51},
};

// Null for a clan outside the table, such as 1 or 4; callers must test for it before reading a
// row.
const ClanRows* FindClan(int32_t clan) {
    for (const ClanRows& rows : kClanRows)
        if (rows.m_Clan == clan) return &rows;
    return nullptr;
}

// Places a new building near the start within its footprint's larger side plus the margin and
// completes it; a building without a place is destroyed again.
int PlaceNear(int32_t building, const K_Vector3& start, const K_Quaternion& orientation,
              float margin, GameSetupServices& services) {
    float width = 0.0f, depth = 0.0f;
    services.GetFootprint(building, width, depth);
    // Serves both as the ring spacing and as the least distance from the candidate's centre to a
    // neighbour's footprint. A 10 by 6 building with margin 3 gets 13.
    const float clearance = (width > depth ? width : depth) + margin;
    K_Vector3 place;
    // The building exists before its place is known, because its footprint is asked of the
    // building itself. A failed search must therefore destroy it, or an unplaced building would
    // remain.
    if (!services.FindBuildingPlace(building, start, clearance, width, depth, place)) {
        services.DestroyBuilding(building);
        return 0;
    }
    place.z = services.GetTerrainHeight(place.x, place.y);
    services.PlaceBuilding(building, place, orientation);
    services.CompleteBuilding(building);
    return 1;
}

// A unit of the type on a free spot near the start: 1 when made.
int PlaceUnit(int32_t type, int32_t player, const K_Vector3& start, float spacing,
              GameSetupServices& services) {
    K_Vector3 spot = start;
    if (!services.FindUnitSpot(start, spacing, spot)) return 0;
    spot.z = services.GetTerrainHeight(spot.x, spot.y);
    if (!services.CreateUnit(type, player, spot)) return 0;
    // Counted only after the unit has been made, so failed attempts do not reach the player's
    // statistics.
    if (Player* p = gPlayerManager.GetPlayer(player)) ++p->m_Stats.m_UnitsCreated;
    return 1;
}

} // namespace gamesetup_players

// Sizes 2 and 3 share a row: clan 2 gives row 5 for size 1 and row 4 for either larger size. Size
// 0 gives -1, meaning no town.
int32_t GetStartingTownRow(int32_t clan, uint32_t townSize) {
    const gamesetup_players::ClanRows* rows = gamesetup_players::FindClan(clan);
    if (!rows || townSize == 0 || townSize > 3) return -1;
    return rows->m_Town[townSize == 1 ? 0 : 1];
}

int32_t GetStartingArmyRow(int32_t clan, uint32_t armySize) {
    const gamesetup_players::ClanRows* rows = gamesetup_players::FindClan(clan);
    // Zero must be refused before the subtraction below, since the size is unsigned and would
    // wrap. Clan 5 with army size 2 gives row 10.
    if (!rows || armySize == 0 || armySize > 3) return -1;
    return rows->m_Army[armySize - 1];
}

// The level is taken by value, so the slot fields filled in here stay in a local copy. The set-up
// is changed: computer slots are marked in use.
int SetUpPlayers(GameSetup& setup, PlayerInitSource level, int32_t sessionMode, int playback,
                 K_Random& initRand, GameSetupServices& services) {
    const int fromSlots = setup.IsNetworkGame() || sessionMode == 2 || playback;
    if (fromSlots) {
        // Covers all ten slots, and vacant human slots take no start. Three computers, one present
        // human and one vacant human make 4, which a level with 3 starts refuses.
        uint32_t playing = 0;
        for (int i = 0; i < kGameSetupSlotCount; ++i) {
            const GameSetupSlot& s = setup.m_Slots[i];
            if (s.m_State == kSlotComputer || (s.m_State == kSlotHuman && !setup.IsSlotVacant(i)))
                ++playing;
        }
        if (playing > level.m_StartCount) return 0;
    }

    PlayerGameSettings& settings = gPlayerManager.m_Settings;
    settings.m_ResourceSetting = setup.m_Resources;
    settings.m_GameType = int32_t(setup.m_GameType);
    settings.m_YinYangEnabled = setup.m_YinYang;
    settings.m_Expansion = int32_t(setup.m_bExpansion);
    settings.m_DifficultyOption = int32_t(setup.m_Options[0]);
    for (int i = 0; i < kGameSetupSlotCount; ++i) {
        // These come from the per-player values, not from the slots' team numbers, which are
        // passed separately through level.m_SlotTeams.
        settings.m_Teams[i] = int32_t(setup.m_PlayerValues[i]);
        settings.m_DifficultyWords[i] = int32_t(setup.m_Slots[i].m_Difficulty);
    }
    gPlayerManager.m_SessionMode = sessionMode;
    level.m_FromSlots = fromSlots;
    // Fixed starts place each team together; only games whose players come from the set-up's
    // slots have teams to place (a level's own players keep the level's starts).
    level.m_TeamGrouping = fromSlots && setup.m_Options[1] != 0;
    for (int i = 0; i < kGameSetupSlotCount; ++i) {
        const GameSetupSlot& s = setup.m_Slots[i];
        level.m_SlotVacant[i] = setup.IsSlotVacant(i);
        level.m_SlotTeams[i] = int32_t(s.m_Team);
        // A computer slot is not empty even when its in-use word is still 0, because that word is
        // only set further down.
        level.m_SlotEmpty[i] =
            fromSlots && !s.m_InUse && s.m_State != kSlotComputer && s.m_State != kSlotHuman;
    }
    // By this point the settings and session mode are already written, so a refusal here does not
    // restore them. Both calls receive the same random source, and swapping them could change the
    // outcome for a given seed.
    if (!gPlayerManager.Init(level, initRand)) return 0;
    gPlayerManager.AssignTeamStartPositions(level, initRand);

    if (fromSlots) {
        for (int i = 0; i < kGameSetupSlotCount; ++i) {
            GameSetupSlot& s = setup.m_Slots[i];
            // Has to come before the in-use test, or a computer slot without the mark would get no
            // colour or clan. PlaceStartingTowns later relies on the same mark.
            if (s.m_State == kSlotComputer) s.m_InUse = 1;
            if (!s.m_InUse) continue;
            services.SetMonkNinja(i, s.m_KeepWord == 0);
            if (Player* p = gPlayerManager.GetPlayer(i)) {
                p->SetColour(int32_t(s.m_Colour));
                p->SetClan(int32_t(s.m_Clan));
                p->SetComputer(s.m_State == kSlotComputer);
            }
        }
    }
    // Runs after the slots' clans and colours are on the players, so services that read them see
    // the final values. Alternating the calls twice makes the second clan detection follow a
    // colour set-up.
    for (int pass = 0; pass < 2; ++pass) {
        services.DetectClansInGame();
        services.SetUpPlayerColours();
    }
    if (sessionMode != 0 && sessionMode != 1) services.InitHeroSlots();
    services.BuildPlayerRows();
    return 1;
}

// Visits each pair once and writes both directions. Team 0 is no team: with teams 2, 2, 0, 0 the
// first two players become allies and the last two do not. Clearing the other pairs lets a
// repeated call drop earlier alliances. The wild player is outside the loop.
void ApplyTeams(const GameSetup& setup) {
    for (int32_t i = 0; i < kWildPlayer; ++i) {
        for (int32_t j = i + 1; j < kWildPlayer; ++j) {
            // Pairs with an inactive player are left untouched; this check also stands in for a
            // null test on the two pointers below.
            if (!gPlayerManager.IsPlayerActive(i) || !gPlayerManager.IsPlayerActive(j)) continue;
            Player* a = gPlayerManager.GetPlayer(i);
            Player* b = gPlayerManager.GetPlayer(j);
            const uint16_t team = setup.m_Slots[i].m_Team;
            if (team != 0 && team == setup.m_Slots[j].m_Team) {
                a->SetCeaseFire(j), a->SetAlly(j);
                b->SetCeaseFire(i), b->SetAlly(i);
            } else {
                a->ClearCeaseFire(j), a->ClearAlly(j);
                b->ClearCeaseFire(i), b->ClearAlly(i);
            }
        }
    }
}

int PlaceStartingKeep(int32_t player, GameSetupServices& services) {
    const Player* p = gPlayerManager.GetPlayer(player);
    const gamesetup_players::ClanRows* rows =
        p ? gamesetup_players::FindClan(p->GetClan()) : nullptr;
    // Nothing has been created yet, so a missing player or a clan without rows needs no clean-up.
    if (!rows) return 0;
    const int32_t keep = services.CreateBuilding(rows->m_Keep, player);
    if (keep < 0) return 0;
    return gamesetup_players::PlaceNear(keep, p->GetStartPosition(), K_Quaternion(), 2.0f,
                                        services);
}

void PlaceStartingTowns(GameSetup& setup, GameSetupServices& services) {
    using namespace gamesetup_players;
    for (int32_t i = 0; i < kGameSetupSlotCount; ++i) {
        if (!setup.m_Slots[i].m_InUse) continue;
        // Vacant slots leave before anything is created for them, so an eliminated player owns no
        // starting buildings or units.
        if (setup.IsSlotVacant(i)) {
            gPlayerManager.RemovePlayer(i);
            continue;
        }
        const Player* p = gPlayerManager.GetPlayer(i);
        if (!p) continue;
        const K_Vector3 start = p->GetStartPosition();
        const K_Quaternion orientation;
        // Overwrites the set-up's own town size. Only victory mode 1 gets size 1; the others get
        // 0, hence row -1, no record and no town buildings.
        setup.m_TownSize = setup.m_GameType == 1 ? 1 : 0;
        // The keep goes first so that the units placed later avoid it. Its result is ignored: a
        // player whose keep found no place still gets the army.
        if (setup.m_GameType == 2) PlaceStartingKeep(i, services);

        const int32_t clan = p->GetClan();
        if (const Data_StartingTowns* town =
                services.FindStartingTownsRecord(GetStartingTownRow(clan, setup.m_TownSize))) {
            // Entries of -1 are unused. Buildings go down in record order around the same start,
            // so earlier entries get first choice of the nearer places.
            for (int32_t type : town->m_Building) {
                if (type == -1) continue;
                const int32_t building = services.CreateBuilding(type, i);
                if (building >= 0) PlaceNear(building, start, orientation, 3.0f, services);
            }
        }
        if (const Data_StartingArmies* army =
                services.FindStartingArmiesRecord(GetStartingArmyRow(clan, setup.m_ArmySize))) {
            for (int32_t type : army->m_Unit)
                if (type != -1) PlaceUnit(type, i, start, kStartingArmySpacing, services);
        }
        if (setup.m_GameType == 3) {
            const ClanRows* rows = FindClan(clan);
            // The population is read again before each peasant, and whatever it already counts
            // goes toward the target: with 10 wanted and 4 present, six more are made if each adds
            // one. The 64-bit comparison avoids mixing signed and unsigned values.
            const uint32_t wanted = services.GetStartingPeasantCount(i);
            // Stops at the first peasant without a spot or not made: a full map ends the loop.
            while (rows && int64_t(services.GetPopulation(i)) < int64_t(wanted) &&
                   PlaceUnit(rows->m_Peasant, i, start, kStartingPeasantSpacing, services)) {
            }
        }
    }
}
