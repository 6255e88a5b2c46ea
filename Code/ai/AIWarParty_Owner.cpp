// The computer player's side of its war parties: the eight records and the home party, the
// battle reports, launching in need, and the searches the missions ask of it.
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/EconomyManager.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameTimer.h"
#include "world/GameGlobals.h"
#include "world/SectorMap.h"

#include <vector>

namespace {

using namespace warparty_internal;


// NearestUnit passes over these types, so the searches for enemy units do not return them as
// targets.
int IsHorseLike(int32_t type) {
    return type == kUnitTypeHorse || type == kUnitTypeWildHorse || type == kUnitTypeHerdAnimal ||
           type == kUnitTypeHuntingAnimal || type == kUnitTypeDoomedFollower ||
           type == kUnitTypeFollowerAnimal;
}

// The range is tested first, so the player manager is not asked about an index outside 0 to 8. An
// inactive player is not hostile.
int IsHostile(int32_t self, int32_t other) {
    return other >= 0 && other < 9 && other != self && gPlayerManager.IsPlayerActive(other) &&
           !gPlayerManager.AreAllies(self, other);
}

// Other clans get -1, which LaunchReadyParties tests before it asks for the cost.
int32_t HutTypeOf(int32_t clan) {
    switch (clan) {
    case 0: return 6;
    case 2: return 46;
    case 3: return 32;
    case 5: return 59;
    default: return -1;
    }
}

} // namespace

// An index that is neither a numbered party nor the home party gives null, so callers passing a
// unit's m_WarParty must test the result.
AIWarParty* AI::GetWarParty(int32_t index) {
    if (index >= 0 && index < kWarPartyCount) return &m_WarParties[index];
    if (index == kHomePartyIndex) return &m_HomeParty;
    return nullptr;
}

// Adds the free fighters to the living members of launched parties; gathering parties do not
// count. Nine free fighters and six such members make 15, which is large, while 14 is not.
int AI::HasLargeArmy() const {
    uint32_t n = uint32_t(m_FreeFighters.size());
    for (const AIWarParty& w : m_WarParties) {
        if (!w.IsActive() || !w.IsLaunched()) continue;
        for (int i = 0; i < kWarPartySlots; ++i) {
            const Unit* p = w.GetSlotUnit(i);
            n += p && !p->IsDeadOrDying();
        }
    }
    return n > 14;
}

// The lowest inactive record is set up afresh for this player before its index is returned. With
// every record in use the result is -1, which must be tested before indexing m_WarParties.
int32_t AI::FindFreeWarParty() {
    for (int32_t i = 0; i < kWarPartyCount; ++i)
        if (!m_WarParties[i].IsActive()) {
            m_WarParties[i].SetUp(m_PlayerId, this, i);
            return i;
        }
    return -1;
}

void AI::StepWarParties(uint32_t arg) {
    for (AIWarParty& w : m_WarParties) w.Step(arg);
    m_HomeParty.UpdateHomeParty();
}

namespace {

// What the gates answer before the party is asked: 1 under a forced order or a busy ability, 0
// when the gear cannot be switched now, -1 when the unit may go on.
int GearGate(Unit* pUnit) {
    const UnitOrder* pNow = pUnit->GetCurrentOrder();
    // Tested before the gear itself, so a unit under a commanded order answers 1 even when its
    // gear could not be switched.
    if ((pNow && pNow->m_Commanded) || pUnit->IsAbilityBusy()) return 1;
    if (!pUnit->CanToggleRiziruGear()) return 0;
    return -1;
}

} // namespace

// A unit that takes up a fallen one is done for this step. For the others the party's rule comes
// first and the general gear rule after it, both behind GearGate, so a commanded order is not
// disturbed.
void AI::GearStep() {
    if (!m_FightingEnabled) return;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(m_PlayerId, cursor); u;
         u = gUnitManager.GetNextPlayerUnit(m_PlayerId, cursor)) {
        if (u->IsFree() || u->IsDeadOrDying()) continue;
        if (TakesUpFallenUnit(*u)) continue;
        if (!u->GetRiziruGear(1) || GearGate(u) != -1) continue;
        if (AIWarParty* pParty = GetWarParty(u->m_WarParty)) pParty->CheckMemberGear(u);
        // Life and gear are tested again because the party's call just before may have acted on
        // the unit.
        if (!u->IsDeadOrDying() && u->GetRiziruGear(1)) ApplyGearStepRule(u);
    }
}

// Returns 0 for no unit or gear that cannot be switched now, -1 for a unit without a party, and 1
// for a unit under command, a busy one, or once the party was asked. The request reaches the whole
// party, not just this unit, and 1 does not tell whether any gear was switched.
int AI::UseMissionGearOf(Unit* pUnit) {
    if (!pUnit) return 0;
    const int gate = GearGate(pUnit);
    if (gate != -1) return gate;
    AIWarParty* pParty = GetWarParty(pUnit->m_WarParty);
    if (!pParty) return -1;
    pParty->UseMissionGear();
    return 1;
}

// Gives the same answers as UseMissionGearOf, but the party is asked about this one unit.
int AI::SwitchOnReadyGearOf(Unit* pUnit) {
    if (!pUnit) return 0;
    const int gate = GearGate(pUnit);
    if (gate != -1) return gate;
    AIWarParty* pParty = GetWarParty(pUnit->m_WarParty);
    if (!pParty) return -1;
    pParty->SwitchOnReadyGear(pUnit);
    return 1;
}

// The war parties react first, then the home party, then the idle soldiers and, if they fight, the
// peasants. Hits from the player's own units are ignored.
void AI::OnAttacked(Unit* pAttacker) {
    if (!m_FightingEnabled || !pAttacker || pAttacker->m_Player == m_PlayerId) return;
    for (AIWarParty& w : m_WarParties) w.OnAttacked(pAttacker);
    // Told once: a fighter whose attack order is refused would get a further approach order at
    // every telling.
    m_HomeParty.OnAttacked(pAttacker);
    // Both calls come before m_IdleArmy is copied, so units they add to it answer the attack too.
    ReleaseDockedUnits();
    CollectIdleUnits();
    // Every idle soldier free to turn, and the peasants when they fight, go for the attacker.
    auto answer = [&](Unit* u) {
        // A unit that already has an attack order keeps its target instead of being turned to each
        // new attacker.
        if (!u || u->IsDeadOrDying() || u->HasOrderType(UnitOrders_Attack, 1)) return;
        const UnitOrder* pOrder = u->GetCurrentOrder();
        if (pOrder && pOrder->m_Held) return;
        u->OrderAttack(pAttacker, 0, 1, 1, 0);
        u->PushMoveToObject(pAttacker, 0, 1, 1, u->GetRadius());
    };
    // The loop runs on a copy, so orders that change the idle list cannot upset the walk.
    const std::vector<uint16_t> idle = m_IdleArmy;
    for (uint16_t h : idle) answer(GetUnitByHandle(h, 0));
    if (m_PeasantsFight) {
        // The peasants are collected first, so the walk along the type list is over before orders
        // are given.
        std::vector<Unit*> peasants;
        for (Unit* p = gUnitManager.GetFirstUnitOfType(m_PlayerId, kUnitTypePeasant); p;
             p = p->GetNextInTypeList())
            peasants.push_back(p);
        for (Unit* p : peasants) answer(p);
    }
    m_LaunchesSinceAttacked = 0;
}

void AI::RefreshWarParties() {
    for (AIWarParty& w : m_WarParties) w.Refresh();
    m_HomeParty.Refresh();
}

void AI::SplitWarPartiesByArea() {
    for (AIWarParty& w : m_WarParties) w.SplitByArea();
}

// Reports are kept oldest first and the sixth pushes out the first, so ChooseEnemyFromReports
// weighs the latest five.
void AI::AddBattleReport(const AIBattleReport& report) {
    m_RiziruReports.push_back(report);
    if (m_RiziruReports.size() > 5) m_RiziruReports.erase(m_RiziruReports.begin());
}

// Adds up the hits per player over the kept reports and makes the active, unallied player with the
// highest sum the enemy. The comparison is strict and starts at 0: players without hits are not
// chosen, and sums of 40 and 40 go to the lower index. With no such player the present enemy
// stays.
void AI::ChooseEnemyFromReports() {
    int64_t sums[kAISlotCount] = {};
    for (const AIBattleReport& r : m_RiziruReports)
        for (int i = 0; i < kAISlotCount; ++i) sums[i] += r.m_HitsByPlayer[i];
    int32_t best = -1;
    int64_t bestSum = 0;
    for (int32_t i = 0; i < kAISlotCount; ++i) {
        if (i == m_PlayerId || !gPlayerManager.IsPlayerActive(i) || gPlayerManager.AreAllies(m_PlayerId, i))
            continue;
        if (sums[i] > bestSum) {
            best = i;
            bestSum = sums[i];
        }
    }
    if (best != -1 && best != m_EnemyPlayer && best != m_PlayerId) m_EnemyPlayer = best;
}

// Launch calls this last, after the party has its members, roles and leader. The all-out state
// ends before the next mission is chosen.
void AI::NoteLaunchDone() {
    ++m_LaunchesSinceAttacked;
    m_AllOut = 0;
    ChooseMission();
}

// A last resort for a failing economy: parties on other missions are broken up, and the unattached
// units go out in assault parties, soldiers first and peasants in one of their own.
void AI::LaunchReadyParties() {
    if (!m_FightingEnabled) return;
    const uint32_t now = gGameTimer.GetGameTime();
    if (now - m_LastLaunch <= m_LaunchInterval) return;
    // The time is noted before the need is known, so the interval spaces the checks and not just
    // the launches.
    m_LastLaunch = now;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf) return;
    const int32_t clan = pSelf->GetClan();
    uint32_t peasants = 0;
    for (Unit* p = gUnitManager.GetFirstUnitOfType(m_PlayerId, AIBasicPeasantType(clan)); p;
         p = p->GetNextInTypeList())
        ++peasants;
    uint32_t huts = 0;
    K_List<Building*>::Node* bc = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, bc); b;
         b = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, bc))
        if (!b->IsDestroyed() && b->m_Type == HutTypeOf(clan)) ++huts;
    const int32_t hut = HutTypeOf(clan);
    // Four peasants without a hut are in need if no hut can be paid for; no peasants and no hut is
    // need whatever the funds. No peasants but a standing hut is not. With hut at -1 the cost is
    // not asked and counts as out of reach.
    int need = (peasants > 0 && huts == 0 && !(hut != -1 && m_pEconomy->CanAfford(hut))) ||
               (peasants == 0 && huts == 0);
    // Game type 3 adds its own grounds: less than 50 rice or fewer than three peasants.
    if (gGameSetup.m_GameType == 3 && (pSelf->GetRice() < 50 || peasants < 3)) need = 1;
    if (!need) return;
    // Disbanding comes before the walk below, which clears orders just for units that belong to no
    // party. Assault parties are left running.
    for (AIWarParty& w : m_WarParties)
        if (w.IsActive() && w.GetMission() != kMissionAssault) w.Disband();
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(m_PlayerId, cursor); u;
         u = gUnitManager.GetNextPlayerUnit(m_PlayerId, cursor))
        if (!u->IsFree() && !u->IsDeadOrDying() && !u->m_Garrisoned && u->m_WarParty == -1) u->ClearOrders();
    CollectIdleUnits();
    int32_t index = FindFreeWarParty();
    if (index == -1) return;
    // The mission has to be set before Launch, which hands out roles from it and ends by having
    // the owner choose its next mission.
    auto launch = [&](int32_t i) {
        m_WarParties[i].SetMission(kMissionAssault, 50, -1, -1, kAINoSector, kAINoSector,
                                   m_TargetSector);
        m_WarParties[i].Launch(0);
    };
    uint32_t inParty = 0;
    // Launch clears the owner's idle army, so the loop needs its own copy to reach the units after
    // the first full party.
    const std::vector<uint16_t> idle = m_IdleArmy;
    for (uint16_t h : idle) {
        Unit* u = GetUnitByHandle(h, 0);
        if (!u || u->IsDeadOrDying() || IsExcludedType(u->m_Type)) continue;
        u->ClearOrders();
        m_WarParties[index].AddMember(u, 3);
        // A party is sent off at 31 added units and the next free one is opened. Forty eligible
        // units give one launch after 31 and a second for the other nine. With no free record left
        // the remaining units, and the peasants, stay behind.
        if (++inParty == 31) {
            launch(index);
            inParty = 0;
            index = FindFreeWarParty();
            if (index == -1) return;
        }
    }
    if (inParty) launch(index);
    const int32_t peasantsParty = FindFreeWarParty();
    if (peasantsParty == -1) return;
    int any = 0;
    cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(m_PlayerId, cursor); u;
         u = gUnitManager.GetNextPlayerUnit(m_PlayerId, cursor)) {
        if (u->IsFree() || u->IsDeadOrDying() || !u->IsPeasant() || u->m_WarParty != -1) continue;
        m_WarParties[peasantsParty].AddMember(u, 3);
        any = 1;
    }
    if (any) {
        m_WarParties[peasantsParty].SetMission(kMissionAssault, 50, -1, -1, kAINoSector,
                                               kAINoSector, m_TargetSector);
        m_WarParties[peasantsParty].Launch(0);
    } else {
        // No peasant joined, so the record taken by FindFreeWarParty is given back.
        m_WarParties[peasantsParty].Reset();
    }
}

// Returns the first match in the idle list, not the nearest. FillRequests uses it to fill a slot,
// so the unit must be able to reach the player's start; without a map that test is skipped.
Unit* AI::FindIdleUnitForGear(int32_t kind) {
    const Data_UnitAndRiziruGear* pKind = gDatLoader.FindUnitAndRiziruGearRecord(kind);
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    SectorMap* pMap = GetSectorMap(3);
    if (!pKind || !pSelf) return nullptr;
    for (uint16_t h : m_IdleArmy) {
        Unit* u = GetUnitByHandle(h, 0);
        if (!u || u->IsDeadOrDying() || u->m_Garrisoned || u->m_Type != pKind->m_UnitType) continue;
        if (u->m_Player != m_PlayerId) continue;
        const UnitOrder* pOrder = u->GetCurrentOrder();
        if (pOrder && pOrder->m_Held) continue;
        if (pMap && !pMap->CanReach(u->m_Position, pSelf->GetStartPosition())) continue;
        // A kind with gear -1 accepts the unit whatever gear it has; otherwise the gear type must
        // match exactly.
        if (pKind->m_RiziruGear != -1 && !(u->m_pRiziruGear && u->m_pRiziruGear->m_GearType == pKind->m_RiziruGear))
            continue;
        return u;
    }
    return nullptr;
}

namespace {

// The best unit so far and its squared distance are passed in and out, so a caller can chain
// several players into one search. The value in best counts only when pBest is set.
Unit* NearestUnit(int32_t player, const K_Vector3& point, SectorMap* pMap, float& best, Unit* pBest) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(player, cursor); u;
         u = gUnitManager.GetNextPlayerUnit(player, cursor)) {
        if (u->IsFree() || u->IsDeadOrDying() || IsHorseLike(u->m_Type) || u->m_Garrisoned) continue;
        const float d = PartyDistanceSquared(u->m_Position, point);
        // Distance is tested before reach, so CanReach is asked only about a unit that would take
        // the lead.
        if (pBest && d >= best) continue;
        if (pMap && !pMap->CanReach(point, u->m_Position)) continue;
        pBest = u;
        best = d;
    }
    return pBest;
}

// Works like NearestUnit, with the same carried result, and skips destroyed buildings.
Building* NearestBuilding(int32_t player, const K_Vector3& point, SectorMap* pMap, float& best,
                          Building* pBest) {
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
        if (b->IsDestroyed()) continue;
        const float d = PartyDistanceSquared(b->m_Position, point);
        if (pBest && d >= best) continue;
        if (pMap && !pMap->CanReach(point, b->m_Position)) continue;
        pBest = b;
        best = d;
    }
    return pBest;
}

} // namespace

Unit* AI::FindNearestUnitOf(int32_t player, const K_Vector3& point) {
    if (player < 0 || player >= kAISlotCount) return nullptr;
    float best = 0.0f;
    return NearestUnit(player, point, GetSectorMap(3), best, nullptr);
}

// The result is carried from one hostile player to the next, so at equal distance the lower player
// index wins. Null means no hostile unit can be reached.
Unit* AI::FindNearestHostileUnit(const K_Vector3& point) {
    float best = 0.0f;
    Unit* pBest = nullptr;
    for (int32_t i = 0; i < kAISlotCount; ++i)
        if (IsHostile(m_PlayerId, i)) pBest = NearestUnit(i, point, GetSectorMap(3), best, pBest);
    return pBest;
}

WorldObject* AI::FindNearestBuildingOf(int32_t player, const K_Vector3& point) {
    if (player < 0 || player >= kAISlotCount) return nullptr;
    float best = 0.0f;
    return NearestBuilding(player, point, GetSectorMap(3), best, nullptr);
}

WorldObject* AI::FindNearestHostileBuilding(const K_Vector3& point) {
    float best = 0.0f;
    Building* pBest = nullptr;
    for (int32_t i = 0; i < kAISlotCount; ++i)
        if (IsHostile(m_PlayerId, i)) pBest = NearestBuilding(i, point, GetSectorMap(3), best, pBest);
    return pBest;
}

// Kind goes before distance: with buildingsFirst a far building is preferred to a unit close by.
// The other kind is searched when the first search finds nothing.
WorldObject* AI::FindTargetOf(int32_t player, const K_Vector3& point, int buildingsFirst) {
    WorldObject* pFirst = buildingsFirst ? FindNearestBuildingOf(player, point)
                                         : static_cast<WorldObject*>(FindNearestUnitOf(player, point));
    if (pFirst) return pFirst;
    return buildingsFirst ? static_cast<WorldObject*>(FindNearestUnitOf(player, point))
                          : FindNearestBuildingOf(player, point);
}

// Follows the same preference as FindTargetOf, but over all hostile players together.
WorldObject* AI::FindHostileTarget(const K_Vector3& point, int buildingsFirst) {
    WorldObject* pFirst = buildingsFirst ? FindNearestHostileBuilding(point)
                                         : static_cast<WorldObject*>(FindNearestHostileUnit(point));
    if (pFirst) return pFirst;
    return buildingsFirst ? static_cast<WorldObject*>(FindNearestHostileUnit(point))
                          : FindNearestHostileBuilding(point);
}
