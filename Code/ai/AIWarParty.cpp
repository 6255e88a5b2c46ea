/*
 * Keeps the membership, mission and end-of-life bookkeeping of a war party. A party is claimed
 * with SetUp, filled with open requests or real units, given its mission by SetMission and its
 * division of roles by AssignRoles, and ended by Reset, which reports a launched party's result to
 * its AI. Membership is stored twice, as a handle in a slot and as the party index in the unit's
 * m_WarParty, so code that moves a unit has to keep both in step; each write of m_WarParty here is
 * followed by NoteUnitStateChange. Parties also divide and merge: a second mission can split off
 * as a child, a child can be taken back, and a party cut apart by terrain is dealt out into new
 * ones.
 */
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"

#include "ai/AI.h"
#include "ai/AISnapshot.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace warparty_internal;

using ai_snapshot::PutF32;
using ai_snapshot::PutU32;






// Gives -1 when the type has no row, the same value a slot uses for "no kind".
int32_t PlainKindOf(int32_t type) {
    const Data_UnitToUnitAndRiziruGear* pRow = gDatLoader.FindUnitToUnitAndRiziruGearRecord(type);
    return pRow ? pRow->m_Open2 : -1;
}


// The make-up row's typical size: the mean of its minimum and maximum, truncated.
int32_t TypicalSize(int32_t mission) {
    // A missing row counts as size 0, so in AssignRoles a second mission without a row gets no
    // members.
    const Data_AIWarPartyMakeUps* pRow = gDatLoader.FindAIWarPartyMakeUpsRecord(mission);
    return pRow ? (pRow->m_MinSize + pRow->m_MaxSize) / 2 : 0;
}




} // namespace

// Reset runs here on the default field values: m_Launched is 0 and m_pAI is null, so nothing is
// reported and no other party is touched.
AIWarParty::AIWarParty() {
    m_Path.Init(32, 5);
    m_Ranked.Init(32, 5);
    Reset();
}

// A party that is still set up calls into m_pAI from here, so the AI must still be usable at this
// point.
AIWarParty::~AIWarParty() {
    Reset();
}

// Indexed by mission number. Phase 0 is a real phase (mission 2 starts there), so callers must
// test for -1 and not for zero.
int32_t AIWarParty::FirstPhaseOf(int32_t mission) {
    static const int32_t kFirst[12] = {29, 23, 0, 50, 35, 6, 45, 15, 18, 21, 12, 41};
    return mission >= 0 && mission < 12 ? kFirst[mission] : -1;
}

Unit* AIWarParty::GetSlotUnit(int i) const {
    const uint32_t h = m_Slots[i].m_Unit;
    return h ? GetUnitByHandle(h, 0) : nullptr;
}

Unit* AIWarParty::GetLeader() const {
    return m_Leader ? GetUnitByHandle(m_Leader, 0) : nullptr;
}

// Clears the slot only. m_Count and the unit's m_WarParty are left to the caller.
void AIWarParty::FreeSlot(AIWarPartySlot& slot) {
    slot.m_Unit = 0;
    slot.m_InUse = 0;
    slot.m_UnitKind = -1;
    slot.m_Role = -1;
    slot.m_WantsHorse = 0;
}

// Reset comes first so that a party still running settles with its old AI and index before these
// are overwritten. The mission stays -1 until SetMission.
void AIWarParty::SetUp(int32_t player, AI* pAI, int32_t index) {
    Reset();
    m_pAI = pAI;
    m_Player = player;
    m_Index = index;
    m_Active = 1;
    m_Launched = 0;
    m_InContact = 0;
    m_FightingEnabled = pAI ? pAI->IsFightingEnabled() : 0;
    m_GatherStart = gGameTimer.GetGameTime();
    m_GatherTime = kWarPartyGatherTime;
}

// Turns the result into a factor for the mission's weight, from success and from damage dealt
// against launch strength. With strength 100 and damage 160 the surplus is 60, more than half the
// strength, so a successful party scales its mission by 1.2 * 1.2 = 1.44. Damage exactly equal to
// the strength leaves the first factor as it is.
void AIWarParty::ReportOutcome() {
    AIBattleReport& r = m_Outcome;
    float f = 1.0f;
    if (r.m_Succeeded)
        f = 1.2f;
    else if (r.m_Engaged)
        f = 0.8f;
    const float s = r.m_LaunchStrength;
    const float d = r.m_DamageDealt - s;
    if (-0.5f * s > d)
        f *= 0.8f;
    else if (d < 0.0f)
        f *= 0.09f;
    else if (d > s)
        f *= 1.3f;
    else if (d > 0.5f * s)
        f *= 1.2f;
    else if (d > 0.0f)
        f *= 1.1f;
    if (!m_pAI) return;
    // A party that never got a mission has -1 here and changes no weight, but its report is still
    // filed. The report goes in before the enemy is chosen, since that choice is made from the
    // reports.
    if (m_Mission >= 0 && m_Mission < 12) m_pAI->ScaleMissionWeight(m_Mission, f);
    m_pAI->AddBattleReport(r);
    m_pAI->ChooseEnemyFromReports();
}

// Clears links to this index in both directions, so that a later party using the same index is not
// mistaken for kin. Needs m_Index and m_pAI, hence its place early in Reset.
void AIWarParty::UnlinkFamily() {
    if (m_Index == -1 || !m_pAI) return;
    for (int i = 0; i < kWarPartyCount; ++i) {
        AIWarParty* p = m_pAI->GetWarParty(i);
        if (!p || !p->m_Active) continue;
        if (p->m_ChildParty == m_Index) p->m_ChildParty = -1;
        if (p->m_ParentParty == m_Index) p->m_ParentParty = -1;
    }
}

void AIWarParty::ReleasePathingGroup() {
    // The group goes back to the pool by itself once fewer than two units are left in it; the
    // party only forgets it.
    m_PathingGroup = 0;
}

void AIWarParty::Reset() {
    // Must come before the wipe below: the report reads the mission, the outcome and m_pAI.
    if (m_Launched) ReportOutcome();
    UnlinkFamily();
    for (AIWarPartySlot& slot : m_Slots) {
        // Only a unit that still names this party is released; one that has already joined another
        // party keeps its new mark.
        if (Unit* p = slot.m_Unit ? GetUnitByHandle(slot.m_Unit, 0) : nullptr)
            if (p->m_WarParty == m_Index) {
                p->m_WarParty = -1;
                NoteUnitStateChange();
            }
        FreeSlot(slot);
    }
    m_pAI = nullptr;
    m_Player = m_Index = m_Mission = m_Phase = m_SubMission = m_SubPhase = -1;
    m_ParentParty = m_ChildParty = -1;
    m_StageSector = m_AuxTarget = m_TargetSector = 0xFFFF;
    m_Leader = 0;
    m_Count = 0;
    m_Outcome = AIBattleReport();
    m_Active = m_Launched = m_InContact = 0;
    m_GatherStart = m_GatherTime = 0;
    ReleasePathingGroup();
    for (int32_t& t : m_MissionTimers) t = 0;
    m_FightingEnabled = 0;
    for (K_Vector3& p : m_Points) p = K_Vector3();
    m_Path.RemoveAll();
    m_Ranked.Release();
    m_Ranked.Init(32, 5);
    m_Waypoint = m_LegEnd = K_Vector3();
    m_PathPlanned = 0;
    for (uint32_t& c : m_HorseSearchCounts) c = 0;
}

// Files an open request: a slot with a kind but no unit. m_Count therefore counts requests as well
// as members, and a full party ignores the call.
void AIWarParty::AddRecruit(int32_t kind, int32_t role, int32_t wantsHorse) {
    if (m_Count >= uint32_t(kWarPartySlots)) return;
    for (AIWarPartySlot& slot : m_Slots) {
        // A slot is free when it has neither unit nor kind. The role is no test, because
        // SetMission writes roles into empty slots too.
        if (slot.m_Unit != 0 || slot.m_UnitKind != -1) continue;
        // These two kinds get a horse wish whatever the caller passed.
        if (kind == 50 || kind == 89) wantsHorse = 1;
        slot.m_Unit = 0;
        slot.m_InUse = 1;
        slot.m_UnitKind = kind;
        slot.m_Role = role;
        slot.m_WantsHorse = wantsHorse ? 1 : 0;
        ++m_Count;
        return;
    }
}

void AIWarParty::AddMember(Unit* pUnit, int32_t role) {
    if (!pUnit || pUnit->IsFree() || pUnit->IsDeadOrDying() || pUnit->m_Garrisoned) return;
    const uint32_t h = pUnit->GetHandle();
    // The search runs on after a free slot is found, because the unit may already sit in a later
    // one. An open request counts as free here and is overwritten by the new member.
    int free = -1;
    for (int i = 0; i < kWarPartySlots; ++i) {
        if (m_Slots[i].m_Unit == h) return;
        // A slot whose handle no longer resolves holds no unit either.
        if (free == -1 && !GetSlotUnit(i)) free = i;
    }
    // With no slot left the unit ends up in no party at all, even if it came marked for another
    // one.
    if (free == -1) {
        pUnit->m_WarParty = -1;
        NoteUnitStateChange();
        return;
    }
    AIWarPartySlot& slot = m_Slots[free];
    slot.m_Unit = h;
    slot.m_InUse = 1;
    // Kept so that a member lost before launch leaves behind a request for the same kind.
    slot.m_UnitKind = PlainKindOf(pUnit->m_Type);
    slot.m_Role = role;
    slot.m_WantsHorse = 0;
    pUnit->m_WarParty = m_Index;
    NoteUnitStateChange();
    if (m_Count < uint32_t(kWarPartySlots)) ++m_Count; // never above the 32 slots
}

// Leaves the unit's m_WarParty as it was; the caller must clear it or add the unit to another
// party, as SplitByArea does.
void AIWarParty::RemoveMember(Unit* pUnit) {
    if (!pUnit) return;
    const uint32_t h = pUnit->GetHandle();
    for (AIWarPartySlot& slot : m_Slots)
        if (slot.m_Unit == h) {
            FreeSlot(slot);
            if (m_Count) --m_Count;
            return;
        }
}

void AIWarParty::DropLostMembers() {
    if (!m_Active) return;
    for (AIWarPartySlot& slot : m_Slots) {
        if (!slot.m_Unit) continue;
        Unit* p = GetUnitByHandle(slot.m_Unit, 0);
        const int freed = p == nullptr;
        if (!freed && !p->IsDeadOrDying()) continue;
        // Before launch, a dead unit that still resolves gives up only its handle, so its slot
        // turns back into a request for a replacement. After launch, or once the handle no longer
        // resolves, the request is dropped as well.
        if (m_Launched || freed) {
            slot.m_UnitKind = slot.m_Role = -1;
            slot.m_WantsHorse = 0;
            slot.m_InUse = 1;
        }
        slot.m_Unit = 0;
    }
}

void AIWarParty::SetMission(int32_t m, int32_t p, int32_t m2, int32_t p2, uint32_t stage,
                            uint32_t aux, uint32_t target) {
    m_Mission = m;
    m_Phase = p;
    m_SubMission = m2;
    m_SubPhase = p2;
    m_StageSector = stage;
    m_AuxTarget = aux;
    m_TargetSector = target;
    for (int i = 0; i < kWarPartySlots; ++i) {
        AIWarPartySlot& slot = m_Slots[i];
        // A role that matches either mission is kept: with missions 2 and 7, role 7 stays while
        // role 4 becomes 2. The separate test for -1 is needed because m2 is -1 when there is no
        // second mission, and an unset role would then match it.
        if (slot.m_Role == -1 || (slot.m_Role != m && slot.m_Role != m2)) slot.m_Role = m;
        if (Unit* u = GetSlotUnit(i))
            if (IsLive(u)) SwitchOffMissionGear(u);
    }
}

// Rebuilds the roles from the live members: all of them first get the main mission, then those
// best suited to the second mission are moved over to it. The unnamed parameters are not used.
void AIWarParty::AssignRoles(int32_t m, int32_t, int32_t m2, int32_t, uint32_t, uint32_t,
                             uint32_t) {
    const Player* pPlayer = gPlayerManager.GetPlayer(m_Player);
    const int32_t clan = pPlayer ? pPlayer->GetClan() : -1;
    uint32_t n = 0;
    for (int i = 0; i < kWarPartySlots; ++i) {
        AIWarPartySlot& slot = m_Slots[i];
        if (!slot.m_Unit) continue;
        Unit* u = GetSlotUnit(i);
        if (IsLive(u)) {
            ++n;
            slot.m_Role = m;
            continue;
        }
        // A unit of another clan cannot be trained again: its request goes with it.
        if (!u || ClanOfType(u->m_Type) != clan) {
            slot.m_UnitKind = slot.m_Role = -1;
            slot.m_WantsHorse = 0;
        }
        slot.m_Unit = 0;
    }
    // From here the count covers live members only; requests still open are left out.
    m_Count = n;
    if (m2 == -1) return;
    const int32_t sm = TypicalSize(m), s2 = TypicalSize(m2);
    // The second mission's share follows the typical sizes, rounded down: 10 members with sizes 6
    // and 3 give 10 * 3 / 9 = 3. The test avoids dividing by zero when neither mission has a size.
    const uint32_t k = sm + s2 > 0 ? uint32_t(int64_t(n) * s2 / (sm + s2)) : 0;
    std::vector<std::pair<int32_t, int>> scored; // (score, slot)
    for (int i = 0; i < kWarPartySlots; ++i)
        if (IsLive(GetSlotUnit(i))) scored.push_back({MissionEffectiveness(m_Slots[i].m_UnitKind, m2), i});
    // Stable, so equal scores stay in slot order and every peer picks the same members.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const std::pair<int32_t, int>& a, const std::pair<int32_t, int>& b) {
                         return a.first > b.first;
                     });
    for (uint32_t i = 0; i < k && i < scored.size(); ++i) m_Slots[scored[i].second].m_Role = m2;
}

// Unlike m_Count, this leaves out open requests and dead units.
int AIWarParty::CountLiveMembers() const {
    int n = 0;
    for (int i = 0; i < kWarPartySlots; ++i)
        if (IsLive(GetSlotUnit(i))) ++n;
    return n;
}

// Takes the first live member in slot order. When there is none, m_Leader keeps its old handle, so
// callers should go by the returned pointer.
Unit* AIWarParty::ChooseLeader() {
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (IsLive(u)) {
            m_Leader = u->GetHandle();
            return u;
        }
    }
    return nullptr;
}

// Guarding counts as idle. An inactive party, or one without live members, is idle too.
int AIWarParty::AreMembersIdle() const {
    if (!m_Active) return 1;
    for (int i = 0; i < kWarPartySlots; ++i) {
        const Unit* u = GetSlotUnit(i);
        if (!IsLive(u)) continue;
        const int32_t t = u->GetCurrentOrderType();
        if (t != UnitOrders_Idle && t != UnitOrders_Guard) return 0;
    }
    return 1;
}

// Unlike Reset, this also clears the members' orders, switches off their gear and ends the child
// party. A launched party still reports, through the Reset at the end.
void AIWarParty::Disband() {
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (IsLive(u)) {
            u->ClearOrders();
            u->m_WarParty = -1;
            NoteUnitStateChange();
            SwitchOffMissionGear(u);
        } else if (u) {
            u->m_WarParty = -1;
            NoteUnitStateChange();
        }
        FreeSlot(m_Slots[i]);
    }
    // Has to precede Reset, which forgets the child's index. The child disbands its own child in
    // the same way.
    if (m_ChildParty != -1 && m_pAI) {
        AIWarParty* pChild = m_pAI->GetWarParty(m_ChildParty);
        if (pChild && pChild != this) pChild->Disband();
    }
    Reset();
}

// Moves the live members serving the second mission into a free party and returns its index, or -1
// with nothing changed. The check for such a member comes before a party is looked for, so none is
// taken for an empty split.
int AIWarParty::SplitOffSubMission() {
    if (m_SubMission == -1 || !m_pAI) return -1;
    int any = 0;
    for (int i = 0; i < kWarPartySlots && !any; ++i)
        any = IsLive(GetSlotUnit(i)) && m_Slots[i].m_Role == m_SubMission;
    if (!any) return -1;
    const int32_t n = m_pAI->FindFreeWarParty();
    if (n == -1) return -1;
    AIWarParty* pNew = m_pAI->GetWarParty(n);
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (!IsLive(u) || m_Slots[i].m_Role != m_SubMission) continue;
        m_Slots[i].m_Unit = 0;
        m_Slots[i].m_WantsHorse = 0;
        m_Slots[i].m_UnitKind = -1;
        // Joins without a role; the SetMission below then gives each of them the new party's main
        // mission. AddMember also overwrites the unit's old party mark.
        pNew->AddMember(u, -1);
    }
    // This party's auxiliary target becomes the new party's stage sector, and the new party has
    // neither a second mission nor an auxiliary target.
    pNew->SetMission(m_SubMission, m_SubPhase, -1, -1, m_AuxTarget, 0xFFFF, m_TargetSector);
    pNew->ChooseLeader();
    pNew->m_InContact = 0;
    pNew->m_Launched = 1;
    pNew->m_ParentParty = m_Index;
    m_ChildParty = n;
    return n;
}

void AIWarParty::TakeMembersOf(int32_t index) {
    if (!m_pAI) return;
    AIWarParty* pOther = m_pAI->GetWarParty(index);
    if (!pOther || pOther == this) return;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = pOther->GetSlotUnit(i);
        if (!pOther->m_Slots[i].m_InUse || !IsLive(u)) continue;
        pOther->m_Slots[i].m_Unit = 0;
        pOther->m_Slots[i].m_UnitKind = -1;
        AddMember(u, -1);
    }
    // The moved units are already out of its slots, so Reset does not touch their marks. It also
    // clears this party's link to the other one if that was its child.
    pOther->Reset();
    // Setting the same mission again gives the newcomers, who joined with role -1, the main
    // mission.
    SetMission(m_Mission, m_Phase, m_SubMission, m_SubPhase, m_StageSector, m_AuxTarget,
               m_TargetSector);
}

// Breaks up a launched party whose live members can no longer all reach the leader's area. Every
// live member leaves this party, the leader's own group included, and each connected group starts
// again as a new party.
void AIWarParty::SplitByArea() {
    if (!m_Active || !m_Launched || !m_pAI) return;
    Unit* pLeader = GetLeader();
    if (!IsLive(pLeader)) pLeader = ChooseLeader();
    if (!pLeader) return;
    SectorMap* pMap = m_pAI->GetSectorMap(3);
    if (!pMap) return;
    auto areaOf = [&](const Unit* u) {
        return pMap->GetArea(pMap->FindSector(u->m_Position.x, u->m_Position.y));
    };
    // A unit in no area is connected to nothing, not even to another such unit, so it ends up in a
    // group of its own.
    auto connected = [&](uint32_t a, uint32_t b) {
        return a != kNoArea && b != kNoArea && (a == b || pMap->AreasConnected(a, b));
    };
    const uint32_t leaderArea = areaOf(pLeader);
    int cut = 0;
    for (int i = 0; i < kWarPartySlots && !cut; ++i) {
        const Unit* u = GetSlotUnit(i);
        cut = IsLive(u) && !connected(leaderArea, areaOf(u));
    }
    if (!cut) return;
    const int32_t m = m_Mission, m2 = m_SubMission;
    // The new parties start their missions over: mission 5 goes back to phase 6 and second mission
    // 9 to phase 21. A value outside its range keeps the current phase.
    const int32_t phase = m >= 0 && m <= 6 ? FirstPhaseOf(m) : m_Phase;
    const int32_t subPhase = m2 >= 7 && m2 <= 11 ? FirstPhaseOf(m2) : m_SubPhase;
    const uint32_t stage = m_StageSector, aux = m_AuxTarget, target = m_TargetSector;
    // Each pass removes at least pFirst, so the loop ends even when no free party is left.
    while (CountLiveMembers() > 0) {
        Unit* pFirst = nullptr;
        for (int i = 0; i < kWarPartySlots && !pFirst; ++i)
            if (IsLive(GetSlotUnit(i))) pFirst = GetSlotUnit(i);
        const uint32_t area = areaOf(pFirst);
        const int32_t n = m_pAI->FindFreeWarParty();
        pFirst->ClearOrders();
        RemoveMember(pFirst);
        if (n == -1) {
            // Neither a member nor idle army otherwise: the unit is free for the next collection.
            pFirst->m_WarParty = -1;
            NoteUnitStateChange();
            continue;
        }
        AIWarParty* pNew = m_pAI->GetWarParty(n);
        pNew->AddMember(pFirst, -1);
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (!IsLive(u) || !connected(area, areaOf(u))) continue;
            u->ClearOrders();
            RemoveMember(u);
            pNew->AddMember(u, -1);
        }
        // SetMission comes first to store the mission, then AssignRoles divides this group by its
        // own size, and only then is it launched.
        pNew->SetMission(m, phase, m2, subPhase, stage, aux, target);
        pNew->AssignRoles(m, phase, m2, subPhase, stage, aux, target);
        pNew->Launch(1);
    }
}

// Damage dealt before the launch is not counted.
void AIWarParty::AddDamageDealt(float damage) {
    if (m_Launched) m_Outcome.m_DamageDealt += damage;
}

void AIWarParty::CountHitBy(int32_t player) {
    if (m_Launched && player >= 0 && player < 9) ++m_Outcome.m_HitsByPlayer[player];
}

// Writes 45 values of 4 bytes, exactly the 180 of kWarPartySnapshotBytes, and pOut must have room
// for them. A field added here needs the constant raised with it, and the order is part of the
// layout. Slots, leader, pathing group and outcome are not included.
void AIWarParty::GetStateSnapshot(uint8_t* pOut) const {
    std::memset(pOut, 0, kWarPartySnapshotBytes);
    uint8_t* p = pOut;
    auto u = [&](uint32_t v) {
        PutU32(p, v);
        p += 4;
    };
    auto f = [&](float v) {
        PutF32(p, v);
        p += 4;
    };
    u(uint32_t(m_Player));
    u(uint32_t(m_Index));
    u(uint32_t(m_Mission));
    u(uint32_t(m_Phase));
    u(uint32_t(m_SubMission));
    u(uint32_t(m_SubPhase));
    u(m_StageSector);
    u(m_AuxTarget);
    u(m_TargetSector);
    u(m_Count);
    u(uint32_t(m_ParentParty));
    u(uint32_t(m_ChildParty));
    u(uint32_t(m_Active));
    u(uint32_t(m_Launched));
    u(uint32_t(m_InContact));
    u(m_GatherStart);
    u(m_GatherTime);
    for (int32_t t : m_MissionTimers) u(uint32_t(t));
    u(uint32_t(m_FightingEnabled));
    f(m_Waypoint.x);
    f(m_Waypoint.y);
    f(m_Waypoint.z);
    f(m_LegEnd.x);
    f(m_LegEnd.y);
    f(m_LegEnd.z);
    u(uint32_t(m_PathPlanned));
    for (uint32_t c : m_HorseSearchCounts) u(c);
}
