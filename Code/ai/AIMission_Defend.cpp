// The defence (mission 4): a party posted at one of the player's own watchtowers or buildings
// near the threatened sector, holding it; and the home party, which commands the computer
// player's free fighters the same way without member slots.
#include "ai/AI.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/StaticObject.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"

#include <algorithm>
#include <vector>

namespace {

using namespace warparty_internal;

// The free fighters of the owner that are alive.
std::vector<Unit*> LiveFreeFighters(const AI& ai) {
    std::vector<Unit*> out;
    for (uint16_t h : ai.GetFreeFighters()) {
        Unit* u = GetUnitByHandle(h, 0);
        // Handles in the free fighter list can outlast their units, so each is resolved and
        // checked here before use.
        if (IsLive(u)) out.push_back(u);
    }
    return out;
}

int IsEngaged(const Unit* u) {
    return u->m_Engaged || u->m_EngagePoint;
}

int IsIdleOrGuarding(const Unit* u) {
    const int32_t t = u->GetCurrentOrderType();
    return t == UnitOrders_Idle || t == UnitOrders_Guard;
}

// The exit point of a ray from inside a cell rectangle (world units, 2 per cell).
K_Vector3 LeaveRectangle(const AISectorInfo& s, const K_Vector3& toward) {
    const float x0 = 2.0f * float(s.m_FirstColumn), x1 = 2.0f * float(s.m_EndColumn);
    const float y0 = 2.0f * float(s.m_FirstRow), y1 = 2.0f * float(s.m_EndRow);
    const K_Vector3& c = s.m_Centre;
    const float dx = toward.x - c.x, dy = toward.y - c.y;
    // Starting at 1 means a point inside the rectangle is returned unchanged; each side can only
    // shorten the ray. From centre (50, 50) toward (90, 50) with the right side at 60, t = 10 / 40
    // = 0.25 and the exit is (60, 50).
    float t = 1.0f;
    if (dx > 0.0f) t = std::min(t, (x1 - c.x) / dx);
    if (dx < 0.0f) t = std::min(t, (x0 - c.x) / dx);
    if (dy > 0.0f) t = std::min(t, (y1 - c.y) / dy);
    if (dy < 0.0f) t = std::min(t, (y0 - c.y) / dy);
    // Written as a negated test so that a NaN ends up as 0 along with negative values; the result
    // is then the centre.
    if (!(t >= 0.0f)) t = 0.0f;
    return K_Vector3(c.x + dx * t, c.y + dy * t, 0.0f);
}

// The static sweep index's filter: marked defensive sites only.
int IsDefenceSiteKey(uint32_t key, void*) {
    const StaticObject* p = gStaticObjectManager.GetObjectBySlot(int32_t(key));
    return p && !p->IsFree() && p->IsType61();
}

// The marked defensive site nearest the point, or null.
const StaticObject* NearestDefenceSite(const K_Vector3& point) {
    if (!gStaticSweepIndex.IsBuilt()) return nullptr;
    const uint32_t key = gStaticSweepIndex.FindNearest(IsDefenceSiteKey, nullptr, point.x, point.y, nullptr);
    return key == kSweepNoKey ? nullptr : gStaticObjectManager.GetObjectBySlot(int32_t(key));
}

} // namespace

// Scores each marked site by its own flag value, less its distance from the middle between home
// and target, less penalties for threat and for parties already there. Returns null when the map
// marks no site in a known sector.
StaticObject* AIWarParty::ChooseDefenceSite(const K_Vector3& home, const K_Vector3& target) const {
    SectorMap* pMap = m_pAI ? m_pAI->GetSectorMap(0) : nullptr;
    if (!pMap) return nullptr;
    const K_Vector3 middle((home.x + target.x) * 0.5f, (home.y + target.y) * 0.5f, 0.0f);
    StaticObject* pBest = nullptr;
    float best = 0.0f;
    K_List<StaticObject*>::Node* cursor = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(cursor); p; p = gStaticObjectManager.NextObject(cursor)) {
        if (!p->IsType61()) continue;
        const uint32_t sector = pMap->FindSector(p->m_Position.x, p->m_Position.y);
        const AISectorInfo* pSector = m_pAI->GetSector(sector);
        if (sector == kNoSector || !pSector) continue;
        // The squared distance is divided by 100, so it costs little near the middle and much far
        // out: 30 units cost 9 points, 100 units cost 100.
        float score = float(p->m_Type61Flag) - PartyDistanceSquared(p->m_Position, middle) / 100.0f;
        if (pSector->m_SmoothedThreat > 200) score -= 50.0f;
        for (int i = 0; i < kWarPartyCount; ++i) {
            const AIWarParty* w = m_pAI->GetWarParty(i);
            // Each launched party staged in the sector costs 20 points, which spreads the parties
            // out. With equal flags, an occupied site right at the middle loses to a free one 40
            // units away, which costs only 16.
            if (w->m_Active && w->m_Launched && w->m_StageSector == sector) score -= 20.0f;
        }
        if (!pBest || score > best) {
            pBest = p;
            best = score;
        }
    }
    return pBest;
}

// The check works by sector, not by building: one launched party staged in a sector makes all
// buildings in it count as held. The asking party is left out, so it does not block its own post.
int AIWarParty::IsHeldByOtherParty(const Building* pBuilding) const {
    SectorMap* pMap = m_pAI ? m_pAI->GetSectorMap(0) : nullptr;
    if (!pMap) return 0;
    const uint32_t s = pMap->FindSector(pBuilding->m_Position.x, pBuilding->m_Position.y);
    for (int i = 0; i < kWarPartyCount; ++i) {
        const AIWarParty* p = m_pAI->GetWarParty(i);
        if (p != this && p->m_Active && p->m_Launched && p->m_StageSector == s) return 1;
    }
    return 0;
}

// Keeps the nearest watchtower and the nearest building of any kind in one pass, leaving out
// destroyed ones and those held by other parties, then chooses between the two.
Building* AIWarParty::FindDefencePost(const K_Vector3& point) const {
    Building* pTower = nullptr;
    Building* pAny = nullptr;
    float dA = 500000.0f, dB = 0.0f;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(m_Player, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(m_Player, cursor)) {
        if (b->IsDestroyed() || IsHeldByOtherParty(b)) continue;
        const float d = PartyDistanceSquared(b->m_Position, point);
        if (b->IsWatchtower() && (!pTower || d < dA)) {
            pTower = b;
            dA = d;
        }
        if (!pAny || d < dB) {
            pAny = b;
            dB = d;
        }
    }
    // Both distances are squared. The tower is preferred as long as it is less than 5 squared
    // units farther: with the nearest building at 100, a tower at 104 is taken and one at 110 is
    // not.
    if (pTower && dB + 5.0f > dA) return pTower;
    if (pAny) return pAny;
    // Reached when no building passed the filter. This search does not ask whether another party
    // holds the building, and callers must still expect null.
    return static_cast<Building*>(m_pAI ? m_pAI->FindNearestBuildingOf(m_Player, point) : nullptr);
}

// Looks for the building nearest the point where the line from the sector's centre to the target
// leaves the sector, so the party stands on the threatened side. All buildings of the player are
// candidates, not just those in the sector.
Building* AIWarParty::FindEdgeBuilding(uint32_t sector) const {
    const AISectorInfo* pSector = m_pAI ? m_pAI->GetSector(sector) : nullptr;
    if (!pSector) return nullptr;
    const K_Vector3 target = TargetCentre();
    const K_Vector3 x = LeaveRectangle(*pSector, target);
    Building* pTower = nullptr;
    Building* pAny = nullptr;
    float dW = 0.0f, dO = 0.0f;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(m_Player, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(m_Player, cursor)) {
        if (b->IsDestroyed()) continue;
        const float d = PartyDistanceSquared(b->m_Position, x);
        if (b->IsWatchtower() && (!pTower || d < dW)) {
            pTower = b;
            dW = d;
        }
        if (!pAny || d < dO) {
            pAny = b;
            dO = d;
        }
    }
    // Without a watchtower there is no edge building at all, and PostPosition falls back to the
    // sector's centre.
    if (!pTower || !pAny) return nullptr;
    const float oToTarget = PartyDistanceSquared(pAny->m_Position, target);
    const float wToTarget = PartyDistanceSquared(pTower->m_Position, target);
    // The other building replaces the tower only when it is at least 25 squared units nearer the
    // target: against a tower at 400, a building at 375 wins and one at 380 does not.
    return oToTarget + 25.0f <= wToTarget ? pAny : pTower;
}

K_Vector3 AIWarParty::PostPosition(uint32_t sector) const {
    if (const Building* b = FindEdgeBuilding(sector)) return b->m_Position;
    const AISectorInfo* pSector = m_pAI ? m_pAI->GetSector(sector) : nullptr;
    return pSector ? pSector->m_Centre : K_Vector3();
}

// The post for the current target: its sector (the home sector when it has none) and where to
// stand; without a post the home centre, the stage sector set to home when `homeFallback`.
K_Vector3 AIWarParty::ChoosePost(int homeFallback) {
    const uint32_t home = m_pAI->GetHomeSector();
    const AISectorInfo* pHome = m_pAI->GetSector(home);
    const K_Vector3 homeCentre = pHome ? pHome->m_Centre : K_Vector3();
    Building* pPost = FindDefencePost(TargetCentre());
    if (!pPost) {
        if (homeFallback) m_StageSector = home;
        return homeCentre;
    }
    SectorMap* pMap = m_pAI->GetSectorMap(0);
    const uint32_t s = pMap ? pMap->FindSector(pPost->m_Position.x, pPost->m_Position.y) : kNoSector;
    m_StageSector = s != kNoSector ? s : home;
    // The post only decides the sector. Where to stand is worked out anew from that sector, so it
    // can be a different building from the post.
    return PostPosition(m_StageSector);
}

// Phases 35 and 36 gather the party, 37 picks the place and sends it off, 38 waits for arrival, 39
// holds at home and 40 holds a marked site. An auxiliary target equal to the home sector selects
// 39 over 40.
void AIWarParty::UpdateDefend() {
    if (m_Phase < 35 || m_Phase > 40) m_Phase = 35;
    const uint32_t home = m_pAI->GetHomeSector();
    Unit* pContact = nullptr;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        // There is no early exit, so with several engaged members the one in the highest slot
        // gives the contact point.
        if (IsLive(u) && IsEngaged(u)) pContact = u;
    }
    // A party attacked on its way goes straight to holding. The two holding phases are excluded so
    // that the recorded contact is not overwritten on each update.
    if (pContact && m_Phase != 39 && m_Phase != 40) {
        m_Outcome.m_Engaged = 1;
        m_Outcome.m_ContactPoint = pContact->m_Position;
        m_Phase = m_AuxTarget == home ? 39 : 40;
    }
    switch (m_Phase) {
    case 35:
        GatherAtTarget(36);
        return;
    case 36:
        WaitUntilReady(37);
        return;
    case 37: {
        if (!AreMembersIdle()) return;
        K_Vector3 p;
        if (m_AuxTarget != home) {
            // Another sector is held from the map's best marked site between home and target;
            // a map that marks none leaves the party to defend home.
            const AISectorInfo* pHome = m_pAI->GetSector(home);
            const StaticObject* pSite =
                ChooseDefenceSite(pHome ? pHome->m_Centre : K_Vector3(), TargetCentre());
            if (!pSite) {
                m_AuxTarget = home;
                // The phase stays 37, so the next update comes back here and takes the home
                // branch.
                return;
            }
            SectorMap* pMap = m_pAI->GetSectorMap(0);
            const uint32_t s = pMap ? pMap->FindSector(pSite->m_Position.x, pSite->m_Position.y) : kNoSector;
            if (s == kNoSector) {
                // A site outside the sector map cannot be a stage, so the party starts over from
                // gathering, now with home as its goal.
                m_Phase = 35;
                m_AuxTarget = home;
                return;
            }
            m_StageSector = s;
            p = pSite->m_Position;
        } else {
            p = ChoosePost(0);
        }
        // The group is optional. Without one the members still get the same move order below, only
        // without formation offsets.
        PathingGroup* pGroup = gPathingGroupManager.IsInitialised() ? gPathingGroupManager.TakeGroup() : nullptr;
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (!IsLive(u)) continue;
            if (pGroup) pGroup->AddMember(u);
        }
        if (pGroup) {
            // Called after all members have been added, since the offsets are laid out for the
            // whole group.
            pGroup->SetFormationOffsets();
            // Stored one above the pool index: index 0 becomes 1. Code that turns this back into
            // an index must subtract the 1.
            m_PathingGroup = pGroup->m_PoolIndex + 1;
        }
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (IsLive(u)) u->OrderMove(p.x, p.y, 0, 0, 1, u->GetRadius());
        }
        m_Phase = 38;
        return;
    }
    case 38:
        if (!AreMembersIdle()) return;
        // Any planned second mission is replaced by mission 11 at phase 41, the pair
        // ChooseSecondMission sets for a defence. The party disbands if the split fails.
        if (m_SubMission != -1) {
            m_SubMission = 11;
            m_SubPhase = 41;
            if (SplitOffSubMission() == -1) {
                Disband();
                return;
            }
        }
        m_Outcome.m_Succeeded = 1;
        m_Phase = m_AuxTarget == home ? 39 : 40;
        return;
    case 39: {
        // Healing comes before the idle test so that it also goes on while members are moving or
        // fighting.
        HealWounded();
        if (!AreMembersIdle()) return;
        const K_Vector3 p = PostPosition(m_StageSector);
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            // Squared distance: only members more than 10 units from the post are called back, so
            // those close by are left in place.
            if (IsLive(u) && PartyDistanceSquared(u->m_Position, p) > 100.0f)
                u->OrderMove(p.x, p.y, 0, 1, 2, u->GetRadius());
        }
        return;
    }
    case 40: {
        HealWounded();
        if (!AreMembersIdle()) return;
        const AISectorInfo* pStage = m_pAI->GetSector(m_StageSector);
        // The site itself is not stored, only its sector, so it is looked up again as the marked
        // site nearest the sector's centre. With none found the members stay where they are.
        const StaticObject* pSite = pStage ? NearestDefenceSite(pStage->m_Centre) : nullptr;
        if (!pSite) return;
        const K_Vector3 p = pSite->m_Position;
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (IsLive(u) && PartyDistanceSquared(u->m_Position, p) > 100.0f)
                u->OrderMove(p.x, p.y, 0, 1, 2, u->GetRadius());
        }
        return;
    }
    }
}

// Applies only to parties defending home. It ends the defence once no hostile unit is near enough,
// and otherwise moves an idle party when the AI's target sector has changed.
void AIWarParty::RetargetDefend() {
    const uint32_t home = m_pAI->GetHomeSector();
    if (m_AuxTarget != home) return;
    const AISectorInfo* pHome = m_pAI->GetSector(home);
    const K_Vector3 homeCentre = pHome ? pHome->m_Centre : K_Vector3();
    Unit* pThreat = m_pAI->FindNearestHostileUnit(homeCentre);
    if (!pThreat) {
        Disband();
        return;
    }
    const PathingWorld& world = GetPathingWorld();
    const float side = world.m_MapWidth < world.m_MapHeight ? world.m_MapWidth : world.m_MapHeight;
    // The radius shrinks with aggressiveness, from 0.75 of the shorter map side at 0 to 0.25 at
    // 100. On a side of 200 with aggressiveness 50 it is 100 units, and a nearest threat beyond
    // that disbands the party.
    const float r = side * (0.75f - m_pAI->GetProfileValue(kAIAggressiveness) / 100.0f * 0.5f);
    if (r * r < PartyDistanceSquared(pThreat->m_Position, homeCentre)) {
        Disband();
        return;
    }
    const uint32_t before = m_TargetSector;
    m_TargetSector = m_pAI->GetTargetSector();
    if (m_TargetSector == before || !AreMembersIdle()) return;
    // Must come after the new target sector is set, because the post is chosen by its distance
    // from the target's centre.
    const K_Vector3 p = ChoosePost(1);
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (IsLive(u)) u->OrderMove(p.x, p.y, 0, 1, 1, u->GetRadius());
    }
}

// Turns each live member on the attacker, except those that already have an attack order and so
// keep their present target.
void AIWarParty::DefendOnAttacked(Unit* pAttacker) {
    if (!IsLive(pAttacker)) return;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (!IsLive(u) || u->HasOrderType(UnitOrders_Attack, 1)) continue;
        u->OrderAttack(pAttacker, 0, 1, 1, 0);
        u->PushMoveToObject(pAttacker, 0, 1, 1, u->GetRadius());
    }
}

// Takes one phase step per update over the owner's free fighters: 35 starts, 37 picks a post and
// sends everyone, 38 checks the stage sector, 39 holds. The list is rebuilt on each call, so
// fighters may join or leave between updates.
void AIWarParty::UpdateHomeParty() {
    if (!m_pAI || !m_pAI->IsFightingEnabled()) return;
    const std::vector<Unit*> fighters = LiveFreeFighters(*m_pAI);
    if (fighters.empty()) return;
    // With no member slots to draw a leader from, the first live fighter fills the role anew on
    // each update.
    m_Leader = fighters.front()->GetHandle();
    int engaged = 0;
    for (Unit* u : fighters) engaged |= IsEngaged(u);
    // A fight skips the approach, so fighters under attack are not given the march order of phase
    // 37.
    if (engaged && (m_Phase == 35 || m_Phase == 37 || m_Phase == 38)) m_Phase = 39;
    switch (m_Phase) {
    case 35:
        m_Phase = 37;
        break;
    case 37: {
        const K_Vector3 p = ChoosePost(1);
        for (Unit* u : fighters) u->OrderMove(p.x, p.y, 0, 0, 1, u->GetRadius());
        m_Phase = 38;
        break;
    }
    case 38:
        // This does not wait for arrival; phase 39 itself brings back those who are still far away
        // once they are idle. The value 0xFFFF means no stage sector, and the cycle begins again.
        m_Phase = m_StageSector == 0xFFFF ? 35 : 39;
        break;
    case 39: {
        if (m_StageSector == 0xFFFF) {
            m_Phase = 35;
            break;
        }
        if (engaged) {
            // While the home fighters are engaged the launch count is kept down, which puts off
            // the all-out attack that ChooseMission starts from that count.
            m_pAI->ResetLaunchesSinceAttacked();
            break;
        }
        const K_Vector3 p = PostPosition(m_StageSector);
        for (Unit* u : fighters)
            if (u->GetCurrentOrderType() == UnitOrders_Idle && PartyDistanceSquared(u->m_Position, p) > 100.0f)
                u->OrderMove(p.x, p.y, 0, 1, 2, u->GetRadius());
        break;
    }
    default:
        m_Phase = 35;
        break;
    }
    MountHorses();
}

void AIWarParty::RetargetHomeParty() {
    if (!m_pAI || !m_pAI->IsFightingEnabled()) return;
    const uint32_t before = m_TargetSector;
    m_TargetSector = m_pAI->GetTargetSector();
    // An unchanged target keeps the fighters at their present post and avoids repeated orders.
    if (m_TargetSector == before) return;
    const std::vector<Unit*> fighters = LiveFreeFighters(*m_pAI);
    for (Unit* u : fighters)
        if (!IsIdleOrGuarding(u)) return;
    const K_Vector3 p = ChoosePost(1);
    for (Unit* u : fighters) u->OrderMove(p.x, p.y, 0, 1, 1, u->GetRadius());
}

// The counterpart of DefendOnAttacked for fighters without slots; those already attacking are left
// alone here too.
void AIWarParty::HomePartyOnAttacked(Unit* pAttacker) {
    if (!m_pAI || !m_pAI->IsFightingEnabled() || !IsLive(pAttacker)) return;
    for (Unit* u : LiveFreeFighters(*m_pAI)) {
        if (u->HasOrderType(UnitOrders_Attack, 1)) continue;
        u->OrderAttack(pAttacker, 0, 1, 1, 0);
        u->PushMoveToObject(pAttacker, 0, 1, 1, u->GetRadius());
    }
}
