// The war party's update: gathering, recruiting and launch, the mission's step once launched,
// retargeting and attacks, and the helpers the missions share (support, healing, path legs).
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "ai/EconomyManager.h"
#include "buildings/CrypManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/SectorMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace warparty_internal;


int GameType() {
    return int(gGameSetup.m_GameType);
}

} // namespace

// A missing player or map counts as unreachable, which keeps the unit from being recruited. The
// unit must not be null; the callers here have tested it.
int AIWarParty::CanReachStart(Unit* pUnit) const {
    const Player* pPlayer = gPlayerManager.GetPlayer(m_Player);
    SectorMap* pMap = m_pAI ? m_pAI->GetSectorMap(3) : nullptr;
    if (!pPlayer || !pMap) return 0;
    return pMap->CanReach(pUnit->m_Position, pPlayer->GetStartPosition());
}

// A launched party keeps its leader current, runs its mission and looks for horses. A gathering
// party tries in turn to fill its requests, to launch well enough filled after the gathering time,
// to buy the last missing units, and to recruit from the idle army. At most one launch happens per
// call.
void AIWarParty::Step(uint32_t arg) {
    (void)arg;
    if (!m_Active) return;
    // Lost members go before the leader and the live members are looked at.
    DropLostMembers();
    if (m_Launched) {
        if (!IsLive(GetLeader())) ChooseLeader();
        int any = 0;
        // Only the first m_Count slots are looked at: members further on do not keep it going.
        for (uint32_t i = 0; i < m_Count && i < uint32_t(kWarPartySlots) && !any; ++i)
            any = IsLive(GetSlotUnit(int(i)));
        // Resetting here frees the record for FindFreeWarParty and keeps a mission from running
        // without members.
        if (m_Count == 0 || !any) {
            Reset();
            return;
        }
        RunMission();
        MountHorses();
        return;
    }
    // The result 1 means each request is filled and no horse is awaited, so the gathering time
    // does not matter.
    if (FillRequests() == 1) {
        Launch(0);
        return;
    }
    uint32_t members = 0, requests = 0, mainMembers = 0, otherMembers = 0, mainRequests = 0,
             otherRequests = 0;
    for (int i = 0; i < kWarPartySlots; ++i) {
        const AIWarPartySlot& s = m_Slots[i];
        // A filled request counts both as member and as request, while a unit that joined without
        // one counts as member alone. The fill ratio can therefore exceed 1.
        if (s.m_Unit) {
            ++members;
            ++(s.m_Role == m_Mission ? mainMembers : otherMembers);
        }
        if (s.m_UnitKind != -1) {
            ++requests;
            ++(s.m_Role == m_Mission ? mainRequests : otherRequests);
        }
    }
    const uint32_t now = gGameTimer.GetGameTime();
    const uint32_t waited = now - m_GatherStart;
    if (waited >= m_GatherTime) {
        // Float divisions on purpose: no requests give IEEE values, and NaN fails every test.
        const float fill = float(members) / float(requests);
        const float main = float(mainMembers) / float(mainRequests);
        // Without a sub-mission or requests for other roles the value is 100, so the third test
        // below passes by itself.
        const float second = m_SubMission != -1 && otherRequests != 0
                                 ? float(otherMembers) / float(otherRequests)
                                 : 100.0f;
        // With five main and five other requests and four of each filled, all three ratios are 0.8
        // and the party goes. Three of five others would give 0.6 and hold it back when there is a
        // sub-mission.
        if (fill >= 0.75f && main >= 0.8f && second >= 0.7f && GameType() != 3) {
            Launch(0);
            return;
        }
        // The counts are widened to signed values, so more members than requests give a negative
        // number instead of a huge one. With more than two missing, the party goes anyway at three
        // times the gathering time; until then the open requests give up their horse wishes.
        if (int64_t(requests) - int64_t(members) > 2 || GameType() == 3) {
            if (waited >= 3 * m_GatherTime) {
                Launch(0);
                return;
            }
            for (AIWarPartySlot& s : m_Slots)
                if (!s.m_Unit && s.m_UnitKind != -1) s.m_WantsHorse = 0;
        } else if (BuyMissing()) {
            // Bought units join with role -1, so roles must be dealt out before the launch.
            AssignRoles(m_Mission, m_Phase, m_SubMission, m_SubPhase, m_StageSector, m_AuxTarget,
                        m_TargetSector);
            Launch(0);
            return;
        }
    }
    // Held at 0 when there are more members than requests, since the unsigned difference would
    // wrap.
    const uint32_t missing = requests > members ? requests - members : 0;
    uint32_t taken = 0;
    const uint32_t idle = uint32_t(m_pAI->GetIdleArmy().size());
    // Four missing units need at least seven idle ones to take this branch, which leaves a reserve
    // at home.
    if (idle >= missing + 3 && GameType() != 3) {
        Recruit(missing, 1, members, taken);
    } else {
        // With too few idle units to spare, the party goes only if members and idle units together
        // reach 15, or 17 when all-out. Game type 3 returns here, so there a launch comes from
        // filled requests or the long wait above.
        const uint32_t least = m_pAI->IsAllOut() ? 17 : 15;
        if (members + idle < least || GameType() == 3) return;
        Recruit(missing, 0, members, taken);
    }
    // Up to three newcomers keep the main mission's role given by Recruit; more than three cause
    // the roles to be dealt out again.
    if (taken > 3)
        AssignRoles(m_Mission, m_Phase, m_SubMission, m_SubPhase, m_StageSector, m_AuxTarget,
                    m_TargetSector);
    Launch(0);
}

// At most two missing: the owner is asked to buy each open request's unit and gear (the purchase
// interval applies), walking the slots twice from the last; a unit bought joins without a role.
// The number that joined.
int AIWarParty::BuyMissing() {
    int joined = 0;
    // The second pass asks again for requests whose purchase brought nothing the first time.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = kWarPartySlots - 1; i >= 0; --i) {
            const AIWarPartySlot& s = m_Slots[i];
            if (s.m_Unit || s.m_UnitKind == -1) continue;
            const Data_UnitAndRiziruGear* pKind = gDatLoader.FindUnitAndRiziruGearRecord(s.m_UnitKind);
            if (!pKind) continue;
            Unit* u = m_pAI->BuyUnit(pKind->m_UnitType, pKind->m_RiziruGear, 0);
            if (!IsLive(u)) continue;
            AddMember(u, -1);
            ++joined;
        }
    return joined;
}

// Walks the owner's idle army from its head; with the limit, no more than `missing` are taken
// before the last one joins.
void AIWarParty::Recruit(uint32_t missing, int limitByMissing, uint32_t& members, uint32_t& taken) {
    // A copy is walked because RemoveIdleUnit changes the owner's list during the loop.
    std::vector<uint16_t> idle = m_pAI->GetIdleArmy();
    for (uint16_t h : idle) {
        // Recruiting stops at 31 members in either mode. With the limit and two missing, it stops
        // once three have been taken.
        if (members >= 31 || (limitByMissing && taken > missing)) break;
        Unit* u = GetUnitByHandle(h, 0);
        if (!IsLive(u) || AI::IsExcludedType(u->m_Type) || !CanReachStart(u)) continue;
        AddMember(u, m_Mission);
        m_pAI->RemoveIdleUnit(u);
        ++members;
        ++taken;
    }
}

// Returns 1 when each requested slot holds a live unit with no horse outstanding. A party without
// requests gets 0, so Step goes by its counts instead.
int AIWarParty::FillRequests() {
    if (!m_Active || m_Launched) return 0;
    int anyKind = 0;
    for (const AIWarPartySlot& s : m_Slots) anyKind |= s.m_UnitKind != -1;
    if (!anyKind) return 0;
    int result = 1;
    const Player* pPlayer = gPlayerManager.GetPlayer(m_Player);
    const int32_t clan = pPlayer ? pPlayer->GetClan() : -1;
    for (int i = 0; i < kWarPartySlots; ++i) {
        AIWarPartySlot& s = m_Slots[i];
        Unit* u = GetSlotUnit(i);
        if (s.m_Unit && (!u || u->IsDeadOrDying())) {
            result = 0;
            // The request goes with the member if its handle finds no unit or its type belongs to
            // another clan. Otherwise the request stays, and a replacement is looked for at the
            // next update.
            if (!u || (gDatLoader.FindUnitsRecord(u->m_Type) &&
                       gDatLoader.FindUnitsRecord(u->m_Type)->m_Clan != clan)) {
                s.m_UnitKind = s.m_Role = -1;
                s.m_WantsHorse = 0;
            }
            s.m_Unit = 0;
            continue;
        }
        if (!s.m_Unit && s.m_UnitKind != -1) {
            Unit* pFound = m_pAI->FindIdleUnitForGear(s.m_UnitKind);
            const Data_UnitAndRiziruGear* pKind = gDatLoader.FindUnitAndRiziruGearRecord(s.m_UnitKind);
            // A request for a unit without gear may be met by one of up to three substitute kinds,
            // tried in order until one is found.
            if (!pFound && pKind && pKind->m_RiziruGear == -1) {
                const Data_UnitToUnitAndRiziruGear* pAlt =
                    gDatLoader.FindUnitToUnitAndRiziruGearRecord(pKind->m_UnitType);
                if (pAlt)
                    for (int32_t k : {pAlt->m_Open3, pAlt->m_Open4, pAlt->m_Open5})
                        if (!pFound && k != -1) pFound = m_pAI->FindIdleUnitForGear(k);
            }
            if (IsLive(pFound)) {
                s.m_Unit = pFound->GetHandle();
                // The unit is marked and taken off the idle list at once, or the search for the
                // next slot could find it again.
                pFound->m_WarParty = m_Index;
                NoteUnitStateChange();
                m_pAI->RemoveIdleUnit(pFound);
                // The newcomer goes on to the horse check below in this same update.
                u = pFound;
            } else {
                // Nobody to take: the economy planner is asked to make one near home.
                if (pKind && m_pAI->GetEconomy()) {
                    const AISectorInfo* pHome = m_pAI->GetSector(m_pAI->GetHomeSector());
                    m_pAI->GetEconomy()->RequestUnit(pKind->m_UnitType, pKind->m_RiziruGear, 1,
                                                     pHome ? pHome->m_Centre : K_Vector3());
                }
                result = 0;
                // The wish is pursued before a unit exists, so a stable can be planned in the
                // meantime.
                if (s.m_WantsHorse) SeeToHorseWish(i, nullptr);
                continue;
            }
        }
        // A member that still wishes for a horse keeps the party waiting for this update.
        if (IsLive(u) && s.m_WantsHorse && !u->GetMount() && !u->GetClaimedHorse()) {
            // Set even if the call below drops the wish, so a launch through this path can come at
            // the next update at the earliest.
            result = 0;
            SeeToHorseWish(i, u);
        }
    }
    return result;
}

// Besides the members already gathered, a launch takes up to three quarters of the idle army and
// the unattached units of the three bound types. Roles, leader and starting strength follow once
// everyone has joined.
void AIWarParty::Launch(int force) {
    if (!m_pAI) return;
    // Done before the fighting test, so a launch refused there clears the forced target as well.
    m_pAI->ClearForcedTarget();
    if (!m_FightingEnabled && !force) return;
    m_Launched = 1;
    m_pAI->NoteLaunch();
    const uint32_t idleCount = uint32_t(m_pAI->GetIdleArmy().size());
    // Rounded down: ten idle units give seven. Units skipped in the loop do not use up the share.
    const uint32_t n = uint32_t(0.75f * float(idleCount));
    uint32_t joined = 0, fromIdle = 0;
    const std::vector<uint16_t> idle = m_pAI->GetIdleArmy();
    for (uint16_t h : idle) {
        if (fromIdle >= n) break;
        Unit* u = GetUnitByHandle(h, 0);
        if (!IsLive(u) || AI::IsExcludedType(u->m_Type) || !CanReachStart(u)) continue;
        AddMember(u, m_Mission);
        ++fromIdle;
        ++joined;
    }
    // These types join whatever the idle share; ApplySupportAbilities works through members in
    // this type range.
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(m_Player, cursor); u;
         u = gUnitManager.GetNextPlayerUnit(m_Player, cursor)) {
        if (u->IsFree() || u->m_WarParty != -1 || u->IsDeadOrDying()) continue;
        if (u->m_Type != kUnitTypeFirstBound && u->m_Type != kUnitTypeSecondBound &&
            u->m_Type != kUnitTypeLastBound)
            continue;
        if (!CanReachStart(u)) continue;
        AddMember(u, m_Mission);
        ++joined;
    }
    if (joined > 3)
        AssignRoles(m_Mission, m_Phase, m_SubMission, m_SubPhase, m_StageSector, m_AuxTarget,
                    m_TargetSector);
    // The rest of the idle list is dropped here, so a caller looping over it must hold a copy.
    m_pAI->ClearIdleArmy();
    ChooseLeader();
    // The battle report starts empty. Health is fixed point with 65536 to the hit point, so a
    // stored 6553600 adds 100 to the launch strength.
    m_Outcome = AIBattleReport();
    for (int i = 0; i < kWarPartySlots; ++i)
        if (Unit* u = GetSlotUnit(i))
            if (IsLive(u)) m_Outcome.m_LaunchStrength += float(u->m_Health) / 65536.0f;
    m_pAI->NoteLaunchDone();
}

// Before the mission's own step, checks that the leader can get to the target. If not, the mission
// does nothing in this update, though the party stays launched.
void AIWarParty::RunMission() {
    if (!m_FightingEnabled || !m_pAI) return;
    Unit* pLeader = GetLeader();
    // Without a leader, or with 0xFFFF as target sector, the check is skipped and the mission
    // runs.
    if (pLeader && m_TargetSector != 0xFFFF) {
        SectorMap* pMap0 = m_pAI->GetSectorMap(0);
        SectorMap* pMap3 = m_pAI->GetSectorMap(3);
        const PathSector* pTarget = pMap0 ? pMap0->GetSector(m_TargetSector) : nullptr;
        if (!pTarget || !pMap3) return;
        // The target sector is numbered in map 0 but areas are compared in map 3, so its centre is
        // looked up again there.
        const uint32_t a = pMap3->FindSector(pTarget->m_Centre.x, pTarget->m_Centre.y);
        const uint32_t b = pMap3->FindSector(pLeader->m_Position.x, pLeader->m_Position.y);
        if (a == kNoSector) return;
        const uint32_t areaA = pMap3->GetArea(a), areaB = pMap3->GetArea(b);
        if (areaA == kNoArea || areaB == kNoArea) return;
        // Different areas are fine as long as map 3 connects them.
        if (areaA != areaB && !pMap3->AreasConnected(areaA, areaB)) return;
    }
    switch (m_Mission) {
    case kMissionAmbush:
        UpdateAmbush();
        break;
    case kMissionHighGround:
        UpdateHighGround();
        break;
    case kMissionRaid:
        UpdateRaid();
        break;
    case kMissionDecoy:
        UpdateDecoy();
        break;
    case kMissionScreen:
        UpdateScreen();
        break;
    case kMissionPatrol:
        UpdatePatrol();
        break;
    case kMissionDefend:
        UpdateDefend();
        break;
    case kMissionAttack:
        UpdateAttack();
        break;
    case kMissionAssault:
        UpdateAssault();
        break;
    case kMissionHarass:
        UpdateHarass();
        break;
    case kMissionStrike:
        UpdateStrike();
        break;
    case kMissionFlank:
        UpdateFlank();
        break;
    default:
        break;
    }
}

void AIWarParty::Refresh() {
    if (!m_Active || !m_pAI) return;
    if (m_Index == kHomePartyIndex) {
        RetargetHomeParty();
        return;
    }
    // A gathering party keeps its mission and phases and just takes over the owner's present
    // target sector.
    if (!m_Launched) {
        SetMission(m_Mission, m_Phase, m_SubMission, m_SubPhase, m_StageSector, m_AuxTarget,
                   m_pAI->GetTargetSector());
        return;
    }
    // Once launched, these three missions follow a new target; for the others the target is left
    // alone here.
    if (m_Mission == kMissionDefend) RetargetDefend();
    if (m_Mission == kMissionHarass) RetargetHarass();
    if (m_Mission == kMissionPatrol) m_TargetSector = m_pAI->GetTargetSector();
}

// The home party reacts without the m_Active test; a numbered party must be active and defending.
// The result is 0 in each case and tells the caller nothing.
int AIWarParty::OnAttacked(Unit* pAttacker) {
    if (!m_FightingEnabled) return 0;
    if (m_Index == kHomePartyIndex)
        HomePartyOnAttacked(pAttacker);
    else if (m_Active && m_Mission == kMissionDefend)
        DefendOnAttacked(pAttacker);
    return 0;
}

// Returns 1 when no support unit is busy with its gear and none was put to use, so the party may
// go on. A 0 means a gift is on its way and the party should wait.
int AIWarParty::ApplySupportAbilities() {
    if (!m_Active || !m_Launched) return 1;
    int result = 1;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* h = GetSlotUnit(i);
        if (!IsLive(h) || h->m_Type < kUnitTypeFirstBound || h->m_Type > kUnitTypeLastBound)
            continue;
        // A support unit already carrying its gift over keeps the party waiting; giving it the
        // same order again would only stack another approach on its orders.
        if (h->HasOrderType(UnitOrders_RiziruGear, 1) || h->IsGearTargeting(0)) {
            result = 0;
            continue;
        }
        // The kind of gear this support type hands over; the receiver must have gear of that kind
        // or of kind 5.
        const int32_t kind = h->m_Type == kUnitTypeFirstBound    ? 2
                             : h->m_Type == kUnitTypeSecondBound ? 4
                                                                 : 3;
        // Stamina is fixed point as well and is brought to whole points to compare with the gear
        // cost.
        const float stamina = float(h->GetStamina()) / 65536.0f;
        // One member per support unit and update: each later use would take its aim off the
        // earlier one, so the first member in slot order gets it.
        for (int j = 0; j < kWarPartySlots; ++j) {
            Unit* s = GetSlotUnit(j);
            if (j == i || !IsLive(s) || s->GetRiziruGear(0)) continue;
            if (!s->FindRiziruGearOfKind(kind) && !s->FindRiziruGearOfKind(5)) continue;
            // The cost depends on the receiver's type, so a member later in the slots may still be
            // affordable.
            if (CrypManager::GetGearCost(s->m_Type) > stamina) continue;
            h->UseRiziruGearOnUnit(s);
            result = 0;
            break;
        }
    }
    return result;
}

// Pairs wounded members, lowest rank first, with free casters in slot order, one caster to a
// patient. Rank and not the wound sets the order, and the pairing ends at the first ranked member
// that is not wounded.
void AIWarParty::HealWounded() {
    m_Ranked.Release();
    m_Ranked.Init(32, 5);
    std::vector<Unit*> ranked;
    for (int i = 0; i < kWarPartySlots; ++i)
        if (Unit* u = GetSlotUnit(i))
            if (IsLive(u)) ranked.push_back(u);
    // The member that least outranks the others first.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Unit* a, const Unit* b) { return b->OutranksUnit(*a) && !a->OutranksUnit(*b); });
    for (Unit* u : ranked) m_Ranked.AddTail(u);
    // Wounded: below three quarters of its full health. (Read as hit points, 0.75 would leave
    // only the dying to be healed: a unit's health is whole hit points, tens to hundreds.)
    auto wounded = [](const Unit* u) {
        // With a full health of 80 the limit is 60: 59 is wounded and 60 is not. A full health of
        // 0 or less does not count as wounded.
        const int32_t most = u->GetMaxHealth();
        return most > 0 && float(u->m_Health) / 65536.0f < 0.75f * float(most);
    };
    if (ranked.empty() || !wounded(ranked[0])) return;
    SectorMap* pMap = m_pAI ? m_pAI->GetSectorMap(3) : nullptr;
    size_t next = 0;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* c = GetSlotUnit(i);
        if (!IsLive(c) || !IsCasterType(c->m_Type) || c->m_Engaged || c->m_EngagePoint ||
            c->HasOrderType(UnitOrders_CastSpell, 1))
            continue;
        const int32_t clan = ClanOfType(c->m_Type);
        // No spell is listed below for clan 5, so a caster of that clan ends the whole search.
        if (clan == 5) break;
        const int32_t spell = clan == 0 ? 4 : clan == 2 ? 11 : clan == 3 ? 16 : -1;
        const Data_Spells* pSpell = spell >= 0 ? gDatLoader.FindSpellsRecord(spell) : nullptr;
        if (!pSpell) continue;
        Unit* t = ranked[next];
        // The cost is scaled up to fixed point: a cost of 10 needs a stored stamina of 655360.
        if (float(c->GetStamina()) < float(pSpell->m_StaminaCost) * 65536.0f) continue;
        // The patient is not passed over, so the next caster tries the same one.
        if (pMap && !pMap->CanReach(c->m_Position, t->m_Position)) continue;
        UnitOrder order;
        std::memset(&order, 0, sizeof(order));
        order.m_Type = UnitOrders_CastSpell;
        const UnitOrder* pNow = c->GetCurrentOrder();
        // The caster keeps the mode of its present order while it casts.
        order.m_Mode = pNow ? pNow->m_Mode : kOrderModeNormal;
        order.m_Commanded = 1;
        order.m_CommandValue = 1;
        order.m_Params[0] = spell;
        order.m_Params[1] = int32_t(t->GetHandle());
        order.m_Params[2] = 0; // a unit
        c->SetOrder(&order);
        // The size is tested before the next patient is read, so the index stays within the list.
        if (++next >= ranked.size() || !wounded(ranked[next])) break;
    }
}

// Sets m_LegEnd to the point the party should head for next along m_Path: the waypoint, the first
// point more than 100 along the path, or the eighth point, whichever comes first. With points 40
// apart the lengths run 0, 40, 80, 120, so the fourth is taken. An empty path changes nothing.
void AIWarParty::AdvanceLeg() {
    K_List<K_Vector3>::Node* pNode = m_Path.GetHeadNode();
    if (!pNode) return;
    float sum = 0.0f;
    int taken = 0;
    K_Vector3 last = pNode->m_Data;
    K_Vector3 previous = pNode->m_Data;
    int ranOff = 1;
    for (; pNode; pNode = pNode->m_pNext) {
        const K_Vector3& p = pNode->m_Data;
        if (taken > 0) {
            const float dx = p.x - previous.x, dy = p.y - previous.y;
            sum += std::sqrt(dx * dx + dy * dy);
        }
        previous = p;
        last = p;
        ++taken;
        // The comparison is exact, so the waypoint is recognised only if it equals a path point in
        // all three coordinates.
        if (p.x == m_Waypoint.x && p.y == m_Waypoint.y && p.z == m_Waypoint.z) {
            ranOff = 0;
            break;
        }
        if (taken >= 2 && (sum > 100.0f || taken > 7)) {
            ranOff = 0;
            break;
        }
    }
    m_LegEnd = last;
    // The path ended before any of the stops, so its last point becomes the waypoint as well as
    // the end of the leg.
    if (ranOff) m_Waypoint = m_LegEnd;
}

// Removes points from the head until the end of the leg is first, and keeps that point. If
// m_LegEnd is not on the path, the whole list is emptied, so it must have been set from this path,
// as AdvanceLeg does.
void AIWarParty::DropPassedPoints() {
    while (K_List<K_Vector3>::Node* pHead = m_Path.GetHeadNode()) {
        const K_Vector3& p = pHead->m_Data;
        if (p.x == m_LegEnd.x && p.y == m_LegEnd.y && p.z == m_LegEnd.z) return;
        // The reference p points into the removed node and must not be used after this; the loop
        // fetches the new head.
        m_Path.Remove(pHead);
    }
}
