// Script commands on the computer players (their five switches, training, building limits, war
// parties and their missions) and on the rules every player shares (building types, roadblocks,
// teleporting to unreachable places). The switch commands write the computer player and the
// command object's copy, which a later restore applies.
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIWarParty.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Economy.h"
#include "k_standard/K_List.h"
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameTimer.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/SectorMap.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kscriptai_internal {

// Exclusive bound on slot arguments: 0 to 8 pass and 9 is refused. It equals the first dimension
// of m_AISwitches, so this check also keeps SetAISwitch inside that array.
constexpr uint32_t kComputerSlots = 9;
// This bound and the building one below are inclusive and are tested with >, so unit type 154
// passes and 155 is refused.
constexpr uint32_t kLastUnitType = 154;
constexpr uint32_t kLastBuildingType = 110;
constexpr int kPathingCategories = 4;
// What CreateNewWarParty hands back when it has no party to give. Passing it on to another command
// is harmless, because PartyAtHome turns down a number not below kWarPartyCount.
constexpr uint32_t kNoParty = 0xFFFFFFFFu;

// The computer player of an active computer-controlled slot, or null.
AI* ComputerOf(uint32_t player) {
    // The range is tested on the unsigned value, so a caller may cast an owner number straight in:
    // -1 becomes 0xFFFFFFFF and yields null.
    if (player >= kComputerSlots) return nullptr;
    const int slot = int(player);
    if (!gPlayerManager.IsPlayerActive(slot) || !gPlayerManager.IsComputerPlayer(slot)) return nullptr;
    return gAIManager.GetAI(slot);
}

// A war party a script may still fill or send: it exists and is not out on its mission.
AIWarParty* PartyAtHome(uint32_t player, uint32_t party) {
    // A slot without a computer player, an unknown party number and a party already launched all
    // give the same null, so the callers do nothing in each case and count no refusal.
    AI* ai = ComputerOf(player);
    if (!ai || party >= uint32_t(kWarPartyCount)) return nullptr;
    AIWarParty* p = ai->GetWarParty(int32_t(party));
    return p && p->IsActive() && !p->IsLaunched() ? p : nullptr;
}

// The two roadblock-removal switches of a building type's row: removed when the first is set
// and the second clear.
int IsRemovedByRoadblocks(const Data_Buildings* pRow) {
    return pRow && pRow->m_RoadblocksRemove != 0 && pRow->m_RoadblocksKeep == 0;
}

// Reads the open state at the moment of the call, so the answer changes once SetRoadblockOpen has
// run. A place with no sector counts as not closed.
int InClosedRoadblock(const SectorMap& map, float x, float y) {
    const PathSector* s = map.GetSector(map.FindSector(x, y));
    return s && !s->IsOpen();
}

// Carries the wanted owner through the untyped user pointer of the sweep search. It lives on the
// caller's stack and is needed only while FindNearest runs.
struct NearestOfPlayer {
    int32_t m_Player;
};

// Keys of the unit sweep index serve as unit pool indexes here, so the key is checked against the
// pool size before the lookup.
int AcceptUnitOfPlayer(uint32_t key, void* pUser) {
    Unit* u = key < kUnitPoolSize ? gUnitManager.GetUnitByIndex(key) : nullptr;
    return u && !u->IsInactive() && u->m_Player == static_cast<NearestOfPlayer*>(pUser)->m_Player;
}

} // namespace kscriptai_internal

using namespace kscriptai_internal;

// ---- Switches.

void RiziruScriptCommands::SetAISwitch(uint32_t player, int which, int value) {
    // Both numbers index m_AISwitches below, so a bad one has to stop here, before the manager or
    // the copy is touched.
    if (player >= kComputerSlots || which < 0 || which > kAIPeasantFighting) return Refuse();
    const int slot = int(player);
    switch (which) {
    case kAIBuilding: value ? gAIManager.EnableBuilding(slot) : gAIManager.DisableBuilding(slot); break;
    case kAIFighting: value ? gAIManager.EnableFighting(slot) : gAIManager.DisableFighting(slot); break;
    case kAITraining: value ? gAIManager.EnableTraining(slot) : gAIManager.DisableTraining(slot); break;
    case kAIHarvesting:
        value ? gAIManager.EnableHarvesting(slot) : gAIManager.DisableHarvesting(slot);
        break;
    default: gAIManager.EnablePeasantFighting(slot, value); break;
    }
    // The copy holds what the manager was given: peasant fighting keeps the raw value, the other
    // four are reduced to 0 or 1. A value of 5 is stored as 5 for peasant fighting and as 1 for
    // training. The copy is written even when the slot has no computer player.
    m_AISwitches[player][which] = which == kAIPeasantFighting ? value : (value ? 1 : 0);
}

// Answers from the AI manager's live state, not from m_AISwitches. An unknown switch number reads
// as off and is not counted as a refusal, unlike in SetAISwitch.
int RiziruScriptCommands::IsAISwitchOn(uint32_t player, int which) {
    if (player >= kComputerSlots) {
        Refuse();
        return 0;
    }
    const int slot = int(player);
    if (!gAIManager.GetAI(slot)) return 0;
    switch (which) {
    case kAIBuilding: return gAIManager.IsBuildingEnabled(slot);
    case kAIFighting: return gAIManager.IsFightingEnabled(slot);
    case kAITraining: return gAIManager.IsTrainingEnabled(slot);
    case kAIHarvesting: return gAIManager.IsHarvestingEnabled(slot);
    case kAIPeasantFighting: return gAIManager.IsPeasantFightingEnabled(slot);
    default: return 0;
    }
}

void RiziruScriptCommands::ForceAIUpdate(uint32_t player) {
    if (player >= kComputerSlots) return Refuse();
    gAIManager.ForceUpdate(int(player), gGameTimer.GetGameTime());
}

void RiziruScriptCommands::EnableAIUnitTraining(uint32_t player, uint32_t unitType, int on) {
    // 0xFFFFFFFF is let through besides the nine slots and goes to the manager as -1. Other
    // numbers past 8 are refused.
    if ((player >= kComputerSlots && player != 0xFFFFFFFFu) || unitType > kLastUnitType) return Refuse();
    gAIManager.EnableUnitTraining(player == 0xFFFFFFFFu ? -1 : int(player), int32_t(unitType), on ? 1 : 0);
}

void RiziruScriptCommands::LimitAIBuildings(uint32_t player, uint32_t buildingType, uint32_t max) {
    // A limit above 0x7FFFFFFF would turn negative in the cast to int32_t, so it is refused rather
    // than passed on.
    if (player >= kComputerSlots || buildingType > kLastBuildingType || max > 0x7FFFFFFFu) return Refuse();
    gBuildingManager.SetTypeLimit(int32_t(player), int32_t(buildingType), int32_t(max));
}

void RiziruScriptCommands::ResetAIBuildingsDefault(uint32_t player) {
    if (player >= kComputerSlots) return Refuse();
    gBuildingManager.ResetTypeLimits(int32_t(player));
}

// ---- War parties.

void RiziruScriptCommands::CreateNewWarParty(uint32_t player, uint32_t& outParty) {
    // Set before the first check, so that each early return leaves the script a definite "no
    // party" instead of an old number.
    outParty = kNoParty;
    if (player >= kComputerSlots) return Refuse();
    // An empty or human slot is a normal case in a running game: the command ends quietly and no
    // refusal is counted.
    if (!ComputerOf(player)) return;
    gAIManager.ForceUpdate(int(player), gGameTimer.GetGameTime());
    // The update may have ended the computer player's game.
    AI* ai = ComputerOf(player);
    // A negative result means no party is free, and outParty then keeps kNoParty.
    const int32_t party = ai ? ai->FindFreeWarParty() : -1;
    if (party >= 0) outParty = uint32_t(party);
}

// Moves a live unit into a party that is still at home, first taking it out of the party it
// belongs to. The target is checked before the unit is touched, so a failed call leaves the old
// membership as it was.
void RiziruScriptCommands::AddUnitToWarParty(uint32_t player, uint32_t party, uint32_t unit) {
    if (player >= kComputerSlots) return Refuse();
    AIWarParty* target = PartyAtHome(player, party);
    if (!target) return;
    Unit* u = ResolveLiveUnit(unit);
    if (!u || u->IsFree()) return;
    if (u->m_WarParty != -1) {
        // m_WarParty counts within the parties of the unit's own player, so the old party is
        // looked up through m_Player and not through the player argument.
        AI* owner = ComputerOf(uint32_t(u->m_Player));
        AIWarParty* old = owner ? owner->GetWarParty(u->m_WarParty) : nullptr;
        if (old) {
            old->RemoveMember(u);
            // The member is removed before the count, so a party whose last live member has just
            // left is disbanded rather than kept empty.
            if (old->IsActive() && old->CountLiveMembers() == 0) old->Disband();
        }
        // Done even when the old party could not be found, so a leftover party number is not
        // carried into the new membership.
        u->ClearOrders();
        u->m_WarParty = -1;
    }
    target->AddMember(u, -1);
}

// Codes 0 to 6 are kept as the kind and also index the value table: mission 3 gives kind 3 and
// value 50. Another code, such as 7 or -1, gives 255 for both and is not refused.
void RiziruScriptCommands::TranslateMission(int mission, int32_t& kind, int32_t& value) {
    static const int32_t kValues[7] = {29, 23, 0, 50, 35, 6, 45};
    const int known = mission >= 0 && mission <= 6;
    kind = known ? mission : 255;
    value = known ? kValues[mission] : 255;
}

// Approach codes follow on from the mission codes, so 7 is subtracted for the table index:
// approach 8 gives kind 8 and value 18, while 6 or 12 gives 255 for both.
void RiziruScriptCommands::TranslateApproach(int approach, int32_t& kind, int32_t& value) {
    static const int32_t kValues[5] = {15, 18, 21, 12, 41};
    const int known = approach >= 7 && approach <= 11;
    kind = known ? approach : 255;
    value = known ? kValues[approach - 7] : 255;
}

// The other three deploy commands end here after turning their target into a point. Everything
// that can fail is checked before the party is changed, so a party is either sent fully or left at
// home.
void RiziruScriptCommands::DeployWarPartyToPosition(uint32_t player, uint32_t party, int mission,
                                                    int approach, float x, float y) {
    if (player >= kComputerSlots || !std::isfinite(x) || !std::isfinite(y)) return Refuse();
    AIWarParty* p = PartyAtHome(player, party);
    if (!p) return;
    int32_t mk, mv, ak, av;
    TranslateMission(mission, mk, mv);
    TranslateApproach(approach, ak, av);
    LevelMap* level = gAIManager.GetLevel();
    const SectorMap* map = level ? level->GetSectorMap(0) : nullptr;
    if (!map) return;
    // The party is sent to a sector, not to the exact point: two points in the same sector give
    // the same mission. A point that lies in no sector ends the command.
    const uint32_t sector = map->FindSector(x, y);
    if (sector == kNoSector) return;
    // Mission and roles take the same seven arguments and must be set before the launch. Once the
    // party counts as launched, PartyAtHome no longer returns it and these commands cannot
    // redirect it.
    p->SetMission(mk, mv, ak, av, 0xFFFF, 0xFFFF, sector);
    p->AssignRoles(mk, mv, ak, av, 0xFFFF, 0xFFFF, sector);
    p->Launch(1);
}

void RiziruScriptCommands::DeployWarPartyToUnit(uint32_t player, uint32_t party, int mission,
                                                int approach, uint32_t unit) {
    // The position is read once, so the party does not follow a unit that walks on. ResolveUnit
    // also accepts a dying unit, whose place still serves as the goal.
    if (Unit* u = ResolveUnit(unit))
        DeployWarPartyToPosition(player, party, mission, approach, u->m_Position.x, u->m_Position.y);
}

void RiziruScriptCommands::DeployWarPartyToBuilding(uint32_t player, uint32_t party, int mission,
                                                    int approach, uint32_t building) {
    if (Building* b = ResolveBuilding(building))
        DeployWarPartyToPosition(player, party, mission, approach, b->m_Position.x, b->m_Position.y);
}

// Sends the party towards the target player's unit nearest to the party's first member. A party
// without members, or a player without a suitable unit, leaves the party at home.
void RiziruScriptCommands::DeployWarPartyToPlayerID(uint32_t player, uint32_t party, int mission,
                                                    int approach, uint32_t target) {
    // The target may be 0 to 9, one more than the computer slots, and need not be a computer
    // player.
    if (player >= kComputerSlots || target >= 10) return Refuse();
    AIWarParty* p = PartyAtHome(player, party);
    if (!p) return;
    Unit* first = nullptr;
    for (int i = 0; i < kWarPartySlots && !first; ++i) first = p->GetSlotUnit(i);
    if (!first) return;
    NearestOfPlayer filter{int32_t(target)};
    const uint32_t key = gSweepIndexes[kSweepUnits].FindNearest(
        AcceptUnitOfPlayer, &filter, first->m_Position.x, first->m_Position.y, nullptr);
    // A search that finds nothing is expected to show as a key outside the pool, so the key is
    // checked before it is used as an index.
    Unit* nearest = key < kUnitPoolSize ? gUnitManager.GetUnitByIndex(key) : nullptr;
    if (!nearest || nearest->IsInactive()) return;
    DeployWarPartyToPosition(player, party, mission, approach, nearest->m_Position.x, nearest->m_Position.y);
}

// ---- Building rules, roadblocks, teleporting.

void RiziruScriptCommands::EnableBuildingType(int type, int on) {
    // The type is signed here, so negatives are caught before the cast to unsigned.
    if (type < 0 || uint32_t(type) > kLastBuildingType) return Refuse();
    if (on) gBuildingManager.EnableType(type);
    else gBuildingManager.DisableType(type);
}

void RiziruScriptCommands::EnableBuildingTypeTraining(uint32_t type, int on) {
    if (type > kLastBuildingType) return Refuse();
    gBuildingManager.SetTypeAllowed(int32_t(type), on ? 1 : 0);
}

// Works in three steps: check that the roadblock exists, set its state in each pathing category,
// then remove what stands in closed sectors. The order matters, because the last step reads the
// state the second one has just written.
void RiziruScriptCommands::SetRoadblockPassability(uint32_t roadblock, int open) {
    LevelMap* level = gAIManager.GetLevel();
    // A roadblock the level's sector maps do not name is refused.
    int named = 0;
    // Stops at the first sector carrying the key. Ids above 0x7FFFFFFF are kept out, since the
    // cast would make them negative and they could match a negative key. Without a level nothing
    // is named, so the code after the refusal may use level unchecked.
    for (int c = 0; c < kPathingCategories && level && roadblock <= 0x7FFFFFFFu && !named; ++c)
        if (const SectorMap* map = level->GetSectorMap(c))
            for (uint32_t s = 0; s < map->GetSectorCount() && !named; ++s)
                named = map->GetSector(s)->m_RoadblockKey == int32_t(roadblock);
    if (!named) return Refuse();
    for (int c = 0; c < kPathingCategories; ++c)
        if (SectorMap* map = level->GetSectorMap(c)) map->SetRoadblockOpen(int32_t(roadblock), open);
    // The test asks only whether a sector is closed, not which roadblock closed it, and it runs
    // after opening as well as after closing.
    if (const SectorMap* walkers = level->GetSectorMap(3)) {
        // Gathered first: destroying and killing change the lists being walked.
        std::vector<Building*> buildings;
        if (gBuildingManager.IsInitialised())
            for (auto* n = gBuildingManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
                Building* b = n->m_Data;
                // A building goes only if its type's row asks for it, whereas units further down
                // are taken whatever their type.
                if (b && !b->IsDestroyed() && IsRemovedByRoadblocks(b->GetTypeRecord()) &&
                    InClosedRoadblock(*walkers, b->m_Position.x, b->m_Position.y))
                    buildings.push_back(b);
            }
        std::vector<Unit*> units;
        if (gUnitManager.IsInitialised())
            for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
                Unit* u = n->m_Data;
                if (u && !u->IsDeadOrDying() && InClosedRoadblock(*walkers, u->m_Position.x, u->m_Position.y))
                    units.push_back(u);
            }
        for (Building* b : buildings) b->Kill();
        for (Unit* u : units) {
            // Maximum health plus current health, in 16.16, held within the range.
            const int64_t sum = int64_t(u->GetMaxHealth(u)) * 65536 + int64_t(u->m_Health);
            // With a maximum of 100 and a current health of 40 (2621440 in 16.16), the damage is
            // 6553600 + 2621440 = 9175040, or 140 points, well above what the unit has left. The
            // sum is built in 64 bits because 32768 points already pass the 32-bit limit.
            const int32_t damage = sum > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(sum < 0 ? 0 : sum);
            u->TakeDamage(-1, nullptr, damage, 0, 0, u->m_Position, K_Vector3(0.0f, 0.0f, 0.0f), 0, 0, 1);
        }
    }
    // Only closing can put a barred sector on a path already chosen, so opening skips the refresh.
    if (!open) gAIManager.RefreshWarPartyPaths();
}

void RiziruScriptCommands::AllowUnreachableTeleporting(int on) {
    // One flag on the unit manager, not one per player.
    gUnitManager.m_UnreachableTeleportingAllowed = on ? 1 : 0;
}
