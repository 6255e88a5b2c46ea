// The life of animals and creatures: the base order 41 of the animals that can be tamed (82,
// 133, 134) and of the hunting animal (129), and the base order 42 of creatures. Order 41's
// state word (P1): 25 wander near the spawn point, 26 and 28 wait, 27 follow the tamer (the
// unit's claimer, its leader here), 29 left behind at a building. Order 42 has one state, 30:
// wander, or roam the map for flying kinds. Every random choice draws from the horse stream.
#include "buildings/Building.h"
#include "buildings/MapSpawner.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "database/UnitTypes.h"
#include "k_standard/K_MathFunctions.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/Unit_Horse.h"
#include "units/Unit_PeasantSteps.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/Path.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace unit_animallife {

using unit_peasant::CanReach;
using unit_peasant::GoIdle;

// The state sits in m_Params[1] of the unit's order, and the update methods below read it afresh
// at each call, so setting that word is all it takes to redirect an animal. HandOverFollowers
// writes 29, TransferFollower writes 27 and StartTemporaryCreature writes 30. While an animal
// follows, its m_pClaimer and the leader's m_Followers list describe the same bond from both ends
// and have to change together. Walks and attacks are put on as orders of their own, and the times
// and intervals kept in the unit decide when the next one may start.
enum AnimalState : int32_t {
    kWander = 25,
    kWait = 26,
    kFollow = 27,
    kWaitToo = 28,
    kLeftBehind = 29,
    kCreatureWander = 30,
};

constexpr int32_t kHandedOverEffect = 637; // shown on the unit a follower is handed to
constexpr float kFollowDistance = 6.0f;
constexpr float kRunDistance = 12.0f;
// Largest distance from the leader at which a free standing spot is looked for.
constexpr float kFollowSearch = 35.0f;
// Serves twice: how far ahead of the leader the goal is set, and how much nearer to the waypoint
// than the leader a follower may be before it has to stop.
constexpr float kLeadStep = 12.0f;
constexpr uint32_t kLeftBehindWait = 60000;
// The three edge distances belong together. A flyer within 22 of a border is sent back to a goal
// at least 27 inside, while an ordinary flight may end as near as 20. Such a flight can therefore
// finish inside the 22 band, and the next update turns the creature round.
constexpr float kEdge = 22.0f;
constexpr float kEdgeAim = 27.0f;
constexpr float kEdgeKeep = 20.0f;
constexpr float kDegrees = 3.14159265f / 180.0f;

// UpdateAnimalLife clears the orders of a unit whose type is not listed here, so a new kind that
// uses order 41 has to be added.
int IsAnimalLifeType(int32_t type) {
    return type == kUnitTypeHerdAnimal || type == kUnitTypeHuntingAnimal ||
           type == kUnitTypeDoomedFollower || type == kUnitTypeFollowerAnimal;
}

// Height is left out, so a slope between two units does not count as distance.
float Ground(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The ambient-life row of a creature (a temporary creature takes row 0); null for none.
const Data_AmbientLife* AmbientRow(const Unit& unit) {
    const int32_t row = unit.m_TemporaryCreature
                            ? 0
                            : MapSpawner::GetAmbientRowOfKind(MapSpawner::GetCreatureKind(unit.m_Type));
    // A negative row means the kind has no ambient life, and the table is not asked for it.
    return row >= 0 ? gDatLoader.FindAmbientLifeRecord(row) : nullptr;
}

// The free room left on the target of the leader's attack: -2 when the target is gone or of
// another kind (the follower goes on to follow), else how many more attackers it takes.
int32_t AttackRoom(const UnitOrder& attack, WorldObject*& pTarget) {
    const int32_t kind = attack.m_Params[2];
    // Cleared first, so that the caller holds no target whenever -2 comes back.
    pTarget = nullptr;
    if (kind == kObjectKindUnit) {
        Unit* p = GetUnitByHandle(uint32_t(attack.m_Params[3]), 0);
        if (!p || p->m_Released) return -2;
        pTarget = p;
        // A mounted target takes its limit from the mount, but the attackers already on it are
        // counted on the rider.
        const Unit* pBody = p->GetMount() ? p->GetMount() : p;
        const int32_t room = pBody->GetMaxAttackers() - int32_t(p->GetAttackerCount());
        // Overbooking is cut to 0: a limit of 4 with 6 attackers gives -2, which the caller would
        // otherwise read as a target that is gone.
        return room < 0 ? 0 : room;
    }
    if (kind == kObjectKindBuilding) {
        Building* b = unit_peasant::LiveBuilding(attack.m_Params[3]);
        if (!b) return -2;
        pTarget = b;
        const int32_t room = int32_t(b->GetWorkPositionCount()) - int32_t(b->CountTakenWorkPositions());
        return room < 0 ? 0 : room;
    }
    return -2;
}

} // namespace unit_animallife

// Runs one step of order 41: it first drops a bond that death has ended, then acts on the state
// word. A living animal whose leader died goes on with the rest of the step in the same call.
void Unit::UpdateAnimalLife(uint32_t now) {
    using namespace unit_animallife;
    if (!IsAnimalLifeType(m_Type)) return ClearOrders();
    if ((m_pClaimer && m_pClaimer->IsDeadOrDying()) || IsDeadOrDying()) {
        LeaveLeader();
        if (IsDeadOrDying()) return;
    }
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    const int32_t state = pOrder->m_Params[1];
    switch (state) {
    case kWander: {
        GoIdle(*this);
        // The unsigned difference stays right when the clock wraps: a start 5 ms before the wrap
        // and a now 5 ms after it give 10.
        if (now - m_WanderTime < m_WanderInterval) return;
        K_Vector3 point;
        // Without a point the wander time stays as it is, so the search is repeated at the next
        // update instead of after a full interval.
        if (!gHorseSeams.m_pWorld->PickWanderPoint(this, point)) return; // nothing drawn
        const Data_WorldVariables* pRow = gDatLoader.FindWorldVariablesRecord(0);
        const int32_t fixed = pRow ? pRow->m_Open2 : 0, extra = pRow ? pRow->m_Open3 : 0;
        m_WanderTime = now;
        // With 5 in the fixed column and 10 in the other, the wait is 5000 ms plus a draw from 0
        // to 10000. It counts from the moment the walk is ordered, not from its end. A missing row
        // makes both parts 0.
        m_WanderInterval = uint32_t(fixed) * 1000u + uint32_t(gHorseRand.NextInRange(0, extra * 1000));
        PushMoveOrder(point.x, point.y, 0, 0, 2, GetRadius());
        return;
    }
    case kFollow: {
        Unit* pLeader = m_pClaimer;
        if (!pLeader || pLeader->IsDeadOrDying() || pLeader->m_Released) return LeaveLeader();
        // The leader's fight, the attack nearest the base of its queue.
        const int32_t index = pLeader->FindOrderIndex(UnitOrders_Attack, 0);
        if (index >= 0) {
            if (const UnitOrder* pAttack = pLeader->GetOrderByIndex(uint32_t(index))) {
                WorldObject* pTarget = nullptr;
                const int32_t room = AttackRoom(*pAttack, pTarget);
                // A target that is gone or of another kind does not end the step; the follower
                // falls through to walking with its leader.
                if (room != -2) {
                    if (room != 0 && room != -1) {
                        // The attack is ordered first and the move pushed after it, so the
                        // approach comes before the blow and the attack is waiting once the move
                        // is popped.
                        OrderAttack(pTarget, 1, 1, 1, 1);
                        PushMoveToObject(pTarget, 1, 1, 1, GetRadius());
                    } else {
                        // With no room at the target the follower stands by and does not walk
                        // after the leader while that fight lasts.
                        GoIdle(*this);
                    }
                    return;
                }
            }
        }
        // Walking with the leader, up to 12 ahead of it toward its next waypoint.
        if (pLeader->GetCurrentOrderType() == UnitOrders_Move && pLeader->m_pPath) {
            if (const PathWaypoint* pFirst = pLeader->m_pPath->FirstWaypoint()) {
                const K_Vector3 w = pFirst->m_Position;
                const float q = Ground(pLeader->m_Position, w);
                const float s = Ground(m_Position, w);
                // Within four radii of the waypoint the earlier orders are dropped before a new
                // goal is chosen.
                if (s <= 4.0f * GetRadius()) ClearOrders();
                K_Vector3 goal = w;
                if (q >= kLeadStep) {
                    // With the leader 30 from the waypoint, a follower 15 from it is 15 ahead and
                    // stops to let the leader catch up. One at 20 is only 10 ahead and walks on.
                    if (q - s > kLeadStep) {
                        ClearOrders();
                        return GoIdle(*this);
                    }
                    // A leader at x 0 with its waypoint at x 30 gives a goal at x 12. The branch
                    // needs q of at least 12, so the division cannot meet zero; a nearer waypoint
                    // is itself the goal.
                    goal = K_Vector3(pLeader->m_Position.x + (w.x - pLeader->m_Position.x) / q * kLeadStep,
                                     pLeader->m_Position.y + (w.y - pLeader->m_Position.y) / q * kLeadStep, 0.0f);
                }
                if (CanReach(*this, goal)) {
                    OrderMove(goal.x, goal.y, 0, 1, 1, GetRadius());
                    return;
                }
                return GoIdle(*this);
            }
        }
        const float d = Ground(m_Position, pLeader->m_Position);
        // Inside 6 the follower stays idle, which keeps it from shuffling after each small step of
        // the leader. At 8 it walks and at 13 it runs.
        if (d > kFollowDistance && CanReach(*this, pLeader->m_Position)) {
            K_Vector3 spot = pLeader->m_Position;
            // The leader's own position is the fallback when no free spot is found.
            if (!FindFreePosition(pLeader->m_Position, GetRadius(), spot, this, kFollowSearch, pLeader, 0))
                spot = pLeader->m_Position;
            PushMoveOrder(spot.x, spot.y, 1, d > kRunDistance ? 1 : 0, 1, GetRadius());
            return;
        }
        return GoIdle(*this);
    }
    case kLeftBehind:
        // Without a home building there is nothing to wait for, and the bond ends at once.
        if (m_HomeBuilding == kNoHandle) return LeaveLeader();
        if (!m_LeftBehindTime) {
            // Zero means that the wait has not begun, so a clock reading of 0 is stored as 1.
            m_LeftBehindTime = now ? now : 1;
            return;
        }
        if (now - m_LeftBehindTime <= kLeftBehindWait) return;
        // Time and building are cleared together, so a later stay starts a new count.
        m_LeftBehindTime = 0;
        m_HomeBuilding = kNoHandle;
        return LeaveLeader();
    default: // 26 and 28 wait
        return;
    }
}

void Unit::StopFollowers() {
    // The followers stay on the list. The next link is read after ClearOrders returns, so that
    // call must not take the follower off this list.
    for (K_List<Unit*>::Node* pNode = m_Followers.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (Unit* p = pNode->m_Data; p && !p->IsDeadOrDying()) p->ClearOrders();
}

// Each follower is taken off the list before it is told, so the list always shrinks.
void Unit::HandOverFollowers(uint32_t building) {
    Unit* pFollower = nullptr;
    while (m_Followers.RemoveHead(&pFollower)) {
        // An entry that is empty or that has another claimer by now is only dropped from the list.
        if (!pFollower || pFollower->GetClaimer() != this) continue;
        pFollower->LeaveLeader();
        gUnitManager.SetUnitPlayer(pFollower, m_Player);
        pFollower->m_HomeBuilding = building;
        // Zero lets state 29 start its own count at its first update.
        pFollower->m_LeftBehindTime = 0;
        pFollower->ClearOrders();
        if (OrderNode* pBase = pFollower->m_OrderHandler.GetBaseOrder())
            if (pBase->m_Order.m_Type == UnitOrders_AnimalLife)
                pBase->m_Order.m_Params[1] = unit_animallife::kLeftBehind;
    }
}

// Hands over one follower, the one at the head of the list, and does nothing outside the expansion
// game.
void Unit::TransferFollower(Unit* pTarget) {
    if (!pTarget || pTarget == this || !IsExpansionGame()) return;
    Unit* pFollower = nullptr;
    if (!m_Followers.RemoveHead(&pFollower) || !pFollower) return;
    gUnitManager.SetUnitPlayer(pFollower, pTarget->m_Player);
    // The claimer is replaced directly and the follower is added to the new leader's list below,
    // so both ends of the bond name the same unit.
    pFollower->m_pClaimer = pTarget;
    gHorseSeams.m_pPresentation->AttachEffect(pTarget, unit_animallife::kHandedOverEffect, pTarget);
    pTarget->m_Followers.AddTail(pFollower);
    if (UnitOrder* pOrder = pFollower->GetCurrentOrder()) {
        pOrder->m_Params[0] = int32_t(kNoHandle);
        pOrder->m_Params[1] = unit_animallife::kFollow;
        // The mode comes from the unit that gives the follower away, not from the one that
        // receives it.
        pOrder->m_Mode = GetOrderMode();
    }
}

void Unit::StartTemporaryCreature(float spawnHeight, uint32_t now) {
    UnitOrder stand{};
    stand.m_Type = UnitOrders_CreatureLife;
    stand.m_Mode = kOrderModePassive;
    // UpdateCreatureLife returns without acting on an order that carries another state.
    stand.m_Params[1] = unit_animallife::kCreatureWander;
    SetOrder(&stand);
    SetPositionExact(m_Position.x, m_Position.y, spawnHeight);
    // The flag lets a unit that is not a creature by type pass the check in UpdateCreatureLife,
    // and it makes AmbientRow pick row 0.
    m_TemporaryCreature = 1;
    m_TemporaryStart = now;
}

void Unit::UpdateCreatureLife(uint32_t now) {
    using namespace unit_animallife;
    if (!IsCreature() && !m_TemporaryCreature) return ClearOrders();
    if (IsDeadOrDying()) return;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder || pOrder->m_Params[1] != kCreatureWander) return;
    GoIdle(*this);
    const Data_AmbientLife* pRow = AmbientRow(*this);
    if (pRow && pRow->m_Open19 != 0) {
        // Flying kinds roam the map away from its edges.
        if (!m_WanderTime && !m_WanderInterval) m_WanderTime = now;
        TerrainSeam& terrain = GetTerrainSeam();
        const float width = terrain.GetWorldWidth(), height = terrain.GetWorldHeight();
        const K_Vector3 at = m_Position;
        K_Vector3 goal;
        // This branch does not test the wait, so a creature near a border turns back at once, even
        // when its row has -1 in m_Open4.
        if (at.x <= kEdge || at.y <= kEdge || at.x > width - kEdge || at.y > height - kEdge) {
            const float px = gHorseRand.NextFloat(kEdgeAim, width - kEdgeAim);
            const float py = gHorseRand.NextFloat(kEdgeAim, height - kEdgeAim);
            const float k = gHorseRand.NextFloat(10.0f, 20.0f);
            // The factor of 10 to 20 overshoots on purpose of the clamp below: on a map 200 wide,
            // a creature at x 10 that draws 60 and a factor of 10 gets 510, which is cut to 173.
            goal = K_Vector3(at.x + k * (px - at.x), at.y + k * (py - at.y), 0.0f);
            goal.x = std::fmax(kEdgeAim, std::fmin(goal.x, width - kEdgeAim));
            goal.y = std::fmax(kEdgeAim, std::fmin(goal.y, height - kEdgeAim));
        } else {
            if (now - m_WanderTime < m_WanderInterval || pRow->m_Open4 == -1) return;
            K_Vector3 forward = GetForward();
            forward.z = 0.0f;
            // Normalizing needs a length, so a heading with no horizontal part is replaced by the
            // x axis.
            if (forward.x == 0.0f && forward.y == 0.0f) forward.x = 1.0f;
            forward.Normalize();
            const float angle = gHorseRand.NextFloat(-30.0f, 30.0f) * kDegrees;
            const float c = K_CosF(angle), s = K_SinF(angle);
            // Turns the heading about the vertical by up to 30 degrees either way, so the course
            // bends gradually: (1, 0) turned by 30 degrees becomes about (0.87, 0.5).
            const K_Vector3 dir(forward.x * c - forward.y * s, forward.x * s + forward.y * c, 0.0f);
            float w = gHorseRand.NextFloat(10.0f, 20.0f);
            const float x = at.x + w * dir.x;
            // Shortens the flight along its course instead of moving the goal sideways. At x 175
            // on a map 200 wide, heading straight along x, a length of 15 would reach 190 and is
            // cut to 5. The start lies at least 22 inside, so a crossing means that dir.x is not
            // zero.
            if (x < kEdgeKeep) w = (kEdgeKeep - at.x) / dir.x;
            else if (x > width - kEdgeKeep) w = (width - kEdgeKeep - at.x) / dir.x;
            const float y = at.y + w * dir.y;
            // Tested with the length already cut for x, so this can only shorten it further.
            if (y < kEdgeKeep) w = (kEdgeKeep - at.y) / dir.y;
            else if (y > height - kEdgeKeep) w = (height - kEdgeKeep - at.y) / dir.y;
            goal = K_Vector3(at.x + w * dir.x, at.y + w * dir.y, 0.0f);
        }
        m_WanderTime = 0;
        // The draw keeps the sum between 2000 and 8000, so it cannot turn negative before the
        // cast.
        m_WanderInterval = uint32_t(5000 + int32_t(gHorseRand.NextFloat(-3000.0f, 3000.0f)));
        PushMoveOrder(goal.x, goal.y, 1, 0, 2, GetRadius());
        return;
    }
    // From here on only creatures that do not fly are handled; a temporary one among them stays
    // where it is.
    if (m_TemporaryCreature || !pRow || pRow->m_Open4 == -1) return;
    if (now - m_WanderTime < m_WanderInterval) return;
    K_Vector3 point;
    if (!gHorseSeams.m_pWorld->PickWanderPoint(this, point)) return;
    int64_t interval = int64_t(pRow->m_Open4) * 1000;
    if (pRow->m_Open5 != 0) {
        const float spread = float(pRow->m_Open5) * 1000.0f;
        // With 10 and 4 in the two columns the wait lies between 6000 and 14000 ms. Without a
        // spread nothing is drawn from the stream here.
        interval += int64_t(gHorseRand.NextFloat(-spread, spread));
    }
    m_WanderTime = now;
    // A spread wider than the interval would wrap to a wait of weeks: no wait instead.
    m_WanderInterval = interval > 0 ? uint32_t(interval) : 0u;
    PushMoveOrder(point.x, point.y, 1, 0, 2, GetRadius());
}
