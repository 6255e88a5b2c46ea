// Horses and riders: claiming a horse, climbing on (order 6), getting off (7), being thrown (8)
// and dying in the saddle (47). The horse carries the pair's position, path and displacements;
// the rider sits on it and plays its own animations. Links are kept both ways and are ended on
// both sides at once, so neither unit ever names a partner that no longer names it back.
#include "units/Unit_Horse.h"

#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "units/ArrivalTests.h"
#include "units/OrderManager.h"
#include "units/OrderSeams.h"
#include "units/PlayerSelections.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/GridLineWalk.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/WorldSeams.h"

namespace unit_horse {

HorseWorldSeam gNoWorld;
HorsePresentation gNoPresentation;

constexpr int32_t kClaimedWaiting = 20; // horse life: a claimed horse waits for its claimer
constexpr int32_t kHorseWanders = 16;
constexpr int32_t kHorseTurnsWild = 23;
constexpr uint32_t kCorpseLyingTime = 11500;
constexpr uint32_t kAlignTime = 100;
constexpr float kAlignDistance = 0.2f;
constexpr float kAlignCosine = 0.99984770f; // cos 1 degree
constexpr float kFallHeight = 0.2f;
constexpr float kLandingSearch = 10.0f;
constexpr int32_t kThrownEffect = 389;

// The mount order's words past the target horse (P0).
constexpr uint32_t kPhaseWord = 3;  // 0 approach and align, 1 climbing
constexpr uint32_t kSecondWord = 4; // 1 when the second mounting point was chosen
// Being thrown keeps its first-turn mark in the last word: a mount order turned into a throw
// in place keeps its other words.
constexpr uint32_t kThrownWord = 13;

int IsFollowerCreatureType(int32_t type) {
    return type == kUnitTypeHerdAnimal || type == kUnitTypeDoomedFollower ||
           type == kUnitTypeFollowerAnimal;
}

float Ground(float x, float y) {
    return GetTerrainSeam().GetHeight(x, y);
}

uint32_t Milliseconds(float seconds) {
    return seconds > 0.0f ? uint32_t(seconds * 1000.0f) : 0;
}

// The time (s) of the n-th event of the animation the unit plays; 0 without one.
float EventTime(const Unit& unit, uint32_t index) {
    const UnitModelVariant* pVariant =
        unit.m_Model.FindVariant(unit.m_Model.GetAnimation(), unit.m_Model.GetAnimationVariant());
    if (!pVariant || index >= pVariant->m_Events.Size()) return 0.0f;
    const UnitModelVariant& v = *pVariant;
    for (uint32_t e = 0; e <= index; ++e)
        if (v.m_Events[e].m_Id == 0) return 0.0f;
    return v.m_Events[index].m_Position * v.m_Length;
}

// Whether the animation asked for is the one playing and has not yet run out.
int IsStillPlaying(const Unit& unit, int32_t state) {
    const int32_t resolved = unit.ResolveAnimation(state);
    if (resolved < 0 || unit.m_AnimationState != resolved) return 0;
    return !unit.IsAnimationFinished() && !unit.HasAnimationLooped();
}

K_Vector3 Flat(const K_Vector3& v) {
    K_Vector3 out(v.x, v.y, 0.0f);
    out.Normalize();
    return out;
}

float Abs(float v) {
    return v < 0.0f ? -v : v;
}

// The unit taken off a leader's list of followers.
void RemoveFollower(Unit& leader, const Unit* pFollower) {
    for (K_List<Unit*>::Node* pNode = leader.m_Followers.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        if (pNode->m_Data == pFollower) {
            leader.m_Followers.Remove(pNode);
            return;
        }
    }
}

struct LandingWalk {
    PathFinder* m_pFinder;
    int32_t m_BlockedColumn = -1, m_BlockedRow = -1;
    int32_t m_FoundColumn = -1, m_FoundRow = -1;
};

K_Vector3 CellCentre(int32_t column, int32_t row) {
    return K_Vector3(float(column) * 2.0f + 1.0f, float(row) * 2.0f + 1.0f, 0.0f);
}

int StopAtBlocked(uint32_t column, uint32_t row, int32_t, void* pUser) {
    LandingWalk& walk = *static_cast<LandingWalk*>(pUser);
    if (walk.m_pFinder->IsPointPassable(CellCentre(int32_t(column), int32_t(row)))) return 1;
    walk.m_BlockedColumn = int32_t(column);
    walk.m_BlockedRow = int32_t(row);
    return 0;
}

int StopAtPassable(uint32_t column, uint32_t row, int32_t, void* pUser) {
    LandingWalk& walk = *static_cast<LandingWalk*>(pUser);
    if (!walk.m_pFinder->IsPointPassable(CellCentre(int32_t(column), int32_t(row)))) return 1;
    walk.m_FoundColumn = int32_t(column);
    walk.m_FoundRow = int32_t(row);
    return 0;
}

// Where a unit thrown or falling from its horse lands: the point itself when the way there is
// open for horses; else the first open cell walking back from the blocking one; else the
// nearest free position around the point; else the point.
K_Vector3 FindLanding(Unit& unit, const K_Vector3& from, const K_Vector3& point) {
    PathFinder* pFinder = unit.m_pPathFinder ? unit.m_pPathFinder : GetPathingWorld().m_pWalkerFinder;
    if (!pFinder || !IsInsideMap(from) || !IsInsideMap(point)) return point;
    LandingWalk walk{pFinder};
    if (GridLineWalk(from.x, from.y, point.x, point.y, 2.0f, 2.0f, StopAtBlocked, &walk))
        return point;
    const K_Vector3 blocked = CellCentre(walk.m_BlockedColumn, walk.m_BlockedRow);
    GridLineWalk(blocked.x, blocked.y, from.x, from.y, 2.0f, 2.0f, StopAtPassable, &walk);
    if (walk.m_FoundColumn >= 0) return CellCentre(walk.m_FoundColumn, walk.m_FoundRow);
    K_Vector3 free;
    if (FindFreePosition(point, unit.GetRadius(), free, &unit, kLandingSearch, nullptr, 0)) return free;
    return point;
}

// The root's travel in the unit's animation of a state up to a time (s), in model space; the
// whole animation's with a negative time.
K_Vector3 RootAt(const Unit& unit, int32_t state, float time) {
    const int32_t resolved = unit.ResolveAnimation(state);
    const uint32_t variant = unit.m_Model.GetAnimationVariant();
    K_Vector3 root;
    if (resolved < 0 || !unit.m_Model.GetRootDisplacement(resolved, variant, root)) return K_Vector3();
    const float length = unit.m_Model.GetAnimationLength(resolved, variant);
    if (length > 0.0f && time >= 0.0f) root = root * (time / length);
    return root;
}

// The displacement that brings a falling unit to its landing point: the animation's root
// motion carries the unit over the whole animation, so the displacement adds only what is left.
K_Vector3 FallCorrection(Unit& unit, int32_t state, const K_Vector3& landing, float z) {
    K_Vector3 travel = RootAt(unit, state, -1.0f);
    unit.m_Orientation.RotateVector(travel);
    return K_Vector3(landing.x - unit.m_Position.x - travel.x, landing.y - unit.m_Position.y - travel.y,
                     z - unit.m_Position.z);
}

// The claimer, claimed horse and followers of a unit let go, as being thrown or dying does.
void EndClaimsAndFollowers(Unit& unit) {
    if (unit.GetClaimer()) {
        if (IsHorseType(unit.m_Type))
            unit.ReleaseHorse();
        else if (IsFollowerCreatureType(unit.m_Type))
            unit.LeaveLeader();
    }
    if (Unit* pHorse = unit.GetClaimedHorse()) pHorse->ReleaseHorse();
    if (Unit* pMount = unit.GetMount()) pMount->ReleaseHorse();
    // Each follower is taken off the list before it is told, so the list always shrinks.
    Unit* pFollower = nullptr;
    while (unit.m_Followers.RemoveHead(&pFollower))
        if (pFollower && pFollower->GetClaimer() == &unit) pFollower->LeaveLeader();
}

// A rider of the special horse's own clan spares it when getting off alive in its own time:
// with orders left and neither of the two top ones a dying order, or dying over entering.
int SparesSpecialHorse(const Unit& rider) {
    const UnitOrder* pTop = rider.GetOrderByIndex(0);
    const UnitOrder* pNext = rider.GetOrderByIndex(1);
    if (pTop && pNext && pTop->m_Type == UnitOrders_Die && pNext->m_Type == UnitOrders_EnterToTrain)
        return 1;
    if (rider.IsInactive() || rider.GetOrderCount() < 2 || !pTop || !pNext) return 0;
    const auto dying = [](int32_t t) { return t == UnitOrders_Die || t == UnitOrders_DieMounted; };
    return !dying(pTop->m_Type) && !dying(pNext->m_Type);
}

void Stand(Unit& unit) {
    unit.m_MoveFlag = 0;
    unit.m_MotionRecord.m_Velocity = K_Vector3();
}

} // namespace unit_horse

HorseSeams gHorseSeams = {&unit_horse::gNoWorld, &unit_horse::gNoPresentation};

void ResetHorseSeams() {
    gHorseSeams = {&unit_horse::gNoWorld, &unit_horse::gNoPresentation};
}

int Unit::CanMountHorse(const Unit* pHorse) const {
    if (!pHorse || pHorse == this || IsDeadOrDying() || IsPeasant() || IsAnimalType(m_Type))
        return 0;
    if (pHorse->m_Type != kUnitTypeHorse || pHorse->IsDeadOrDying()) return 0;
    if (m_pMount && m_pMount != pHorse) return 0;
    if (pHorse->m_pClaimer && pHorse->m_pClaimer != this) return 0;
    return !pHorse->m_pRider || pHorse->m_pRider == this;
}

void Unit::ClaimHorse(Unit* pHorse) {
    if (!pHorse || pHorse == this) return;
    // One claim each way: a horse this unit claimed before lets go first, and so does the horse's
    // own claimer.
    if (m_pClaimedHorse && m_pClaimedHorse != pHorse) m_pClaimedHorse->ReleaseHorse();
    if (pHorse->m_pClaimer && pHorse->m_pClaimer != this) pHorse->ReleaseHorse();
    m_pClaimedHorse = pHorse;
    pHorse->m_pClaimer = this;
    gHorseSeams.m_pWorld->LeaveSelection(pHorse);
    if (gCombatSeams.m_pSelections) gCombatSeams.m_pSelections->DropFromPlayerSelections(pHorse);
    pHorse->ChangeType(kUnitTypeHorse, m_Player);
    pHorse->ClearOrders();
    if (OrderNode* pBase = pHorse->m_OrderHandler.GetBaseOrder()) {
        UnitOrder waiting{};
        waiting.m_Type = UnitOrders_HorseLife;
        waiting.m_Mode = kOrderModeNormal;
        waiting.m_Params[0] = int32_t(kNoHandle);
        waiting.m_Params[1] = unit_horse::kClaimedWaiting;
        pBase->m_Order = waiting;
    }
    const Data_Clans* pClan = GetClanRecord();
    pHorse->m_ClanLook = pClan ? pClan->m_Id : 4;
    pHorse->PlayAnimation(10, -1, 0);
}

int Unit::MountAtOnce(uint32_t horseHandle) {
    Unit* pHorse = GetUnitByHandle(horseHandle, 0);
    if (!pHorse || m_pMount || m_Riding || !CanMountHorse(pHorse) || pHorse->m_pRider) return 0;
    if (pHorse->m_pClaimer && pHorse->m_pClaimer != this) return 0;
    ClaimHorse(pHorse);
    m_pMount = pHorse;
    pHorse->m_pRider = this;
    m_Riding = pHorse->m_Riding = 1;
    m_Position.x = pHorse->m_Position.x;
    m_Position.y = pHorse->m_Position.y;
    m_RiderHeight = m_Position.z - unit_horse::Ground(m_Position.x, m_Position.y);
    PlayAnimation(10, -1, 0);
    // The seat the animation put the rider on, kept in the horse's frame (saved with the game).
    m_Attachment.Attach(m_Position, pHorse);
    return 1;
}

void Unit::ReleaseHorse() {
    if (!IsHorseType(m_Type)) return;
    UnitOrderSeam& orders = GetUnitOrderSeam();
    gHorseSeams.m_pPresentation->SetVariantCycling(this, 1);
    gHorseSeams.m_pPresentation->ShowPackSaddle(this, 0);
    m_Tamed = 0;
    orders.ClearPathingGroup(this);
    // A special horse thrown off by a rider of its clan pays with half its health.
    if (Unit* pRider = m_pRider) {
        const Data_Units* pRow = pRider->GetTypeRecord();
        if (m_Coat == 10 && m_Health > 0 && pRow && pRow->m_Clan == 2 &&
            !unit_horse::SparesSpecialHorse(*pRider)) {
            gHorseSeams.m_pPresentation->AttachEffect(this, unit_horse::kThrownEffect, pRider);
            ChangeHealth(-FixedMul(IntToFixed(GetMaxHealth(this)), FloatToFixed(0.5f)));
        }
    }
    if (Unit* pRider = m_pRider) {
        if (pRider->m_pMount == this) {
            pRider->m_pMount = nullptr;
            pRider->m_Riding = 0;
            pRider->m_Attachment.Reset();
        }
        orders.ClearPathingGroup(pRider);
    }
    if (Unit* pClaimer = m_pClaimer) {
        if (pClaimer->m_pClaimedHorse == this) pClaimer->m_pClaimedHorse = nullptr;
        orders.ClearPathingGroup(pClaimer);
    }
    m_pRider = nullptr;
    m_pClaimer = nullptr;
    m_Riding = 0;
    UnitOrder* pOrder = GetCurrentOrder();
    if (pOrder && pOrder->m_Type == UnitOrders_HorseLife)
        pOrder->m_Params[1] = (m_Type == kUnitTypeWildHorse || m_Coat == 10)
                                  ? unit_horse::kHorseWanders
                                  : unit_horse::kHorseTurnsWild;
}

// A tamed animal goes wild again: player 9's, wandering. Other units only leave the list.
void Unit::LeaveLeader() {
    if (Unit* pLeader = m_pClaimer) unit_horse::RemoveFollower(*pLeader, this);
    m_pClaimer = nullptr;
    if (!unit_horse::IsFollowerCreatureType(m_Type)) return;
    m_Tamed = 0;
    gUnitManager.SetUnitPlayer(this, kAnimalPlayer);
    UnitOrder* pOrder = GetCurrentOrder();
    if (pOrder && pOrder->m_Type == UnitOrders_AnimalLife) pOrder->m_Params[1] = 25;
}

void Unit::ReleaseRidingPartners() {
    if (IsHorseType(m_Type)) ReleaseHorse();
    if (m_pMount) m_pMount->ReleaseHorse();
    if (m_pClaimedHorse) m_pClaimedHorse->ReleaseHorse();
    if (m_pClaimer) {
        if (m_pClaimer->m_pClaimedHorse == this) m_pClaimer->m_pClaimedHorse = nullptr;
        unit_horse::RemoveFollower(*m_pClaimer, this);
        m_pClaimer = nullptr;
    }
    Unit* pFollower = nullptr;
    while (m_Followers.RemoveHead(&pFollower))
        if (pFollower && pFollower->m_pClaimer == this) pFollower->m_pClaimer = nullptr;
    m_pRider = m_pMount = m_pClaimedHorse = nullptr;
    m_Riding = 0;
    m_Attachment.Reset();
}

void HorseSeam::ReleaseRidingLinks(Unit* pUnit) {
    if (pUnit) pUnit->ReleaseRidingPartners();
}

int MountSeam::IsMountUnderway(int32_t horseHandle) {
    const Unit* pHorse = GetUnitByHandle(uint32_t(horseHandle), 0);
    if (!pHorse || !pHorse->GetClaimer()) return 0;
    const int32_t state = pHorse->GetClaimer()->m_AnimationState;
    return state == 30 || state == 31 || state == 32;
}

int Unit::CheckHorseOnApproach(Unit* pUnit, float distance, int32_t horseHandle) {
    if (!pUnit || distance > float(pUnit->GetSightRange(pUnit))) return 0;
    Unit* pHorse = GetUnitByHandle(uint32_t(horseHandle), 0);
    if (pHorse && pUnit->m_pClaimedHorse == pHorse) return 0;
    if (!pHorse || pHorse->m_Type != kUnitTypeHorse || !pUnit->CanMountHorse(pHorse)) return 1;
    gHorseSeams.m_pWorld->SwitchGearOff(pUnit);
    pUnit->ClaimHorse(pHorse);
    gHorseSeams.m_pPresentation->ShowPackSaddle(pHorse, 0);
    return 0;
}

void Unit::RegisterHorseCallbacks() {
    gOrderManager.SetCallback(kHorseApproachCallback, &Unit::CheckHorseOnApproach);
}

void RegisterUnitArrivalTests() {
    unit_water::RegisterArrivalTests();
    unit_rice::RegisterArrivalTests();
    unit_build::RegisterArrivalTests();
    unit_enter::RegisterArrivalTests();
    Unit::RegisterHorseCallbacks();
    unit_catch::RegisterArrivalTests();
}

void Unit::UpdateMount(uint32_t now) {
    using namespace unit_horse;
    if (IsDeadOrDying()) return;
    if (m_Riding && m_pMount) return PopOrder();
    UnitOrder* pOrder = GetCurrentOrder();
    Unit* pHorse = GetUnitByHandle(uint32_t(pOrder->m_Params[0]), 0);
    const SectorMap* pSectors = GetUnitSectorMap(GetPathingCategory());
    const int usable = pHorse && CanMountHorse(pHorse) &&
                       (!pSectors || pSectors->CanReach(m_Position, pHorse->m_Position));
    if (!usable) {
        // Gone, dead, taken or out of reach: the nearest other horse in sight, or nothing.
        if (pOrder->m_Params[kPhaseWord] == 1) {
            ResetDisplacement();
            PlayAnimation(10, -1, 1);
            pOrder->m_Params[kPhaseWord] = 0;
        }
        const float range = float(GetSightRange(this));
        const uint32_t other =
            gHorseSeams.m_pWorld->FindNearestHorse(m_Player, m_Position, GetPathingCategory(), range);
        Unit* pOther = GetUnitByHandle(other, 0);
        if (pOther && pOther != pHorse && CanMountHorse(pOther))
            pOrder->m_Params[0] = int32_t(pOther->GetHandle());
        else
            PopOrder();
        return;
    }
    gHorseSeams.m_pWorld->SwitchGearOff(this);

    if (pOrder->m_Params[kPhaseWord] == 1) {
        // Climbing: seated once the animation and the displacement have run out.
        Stand(*this);
        const int32_t climb = pOrder->m_Params[kSecondWord] ? 32 : 31;
        if (IsStillPlaying(*this, climb) || GetDisplacementTimeLeft() > 0) return;
        if (m_pClaimedHorse != pHorse) ClaimHorse(pHorse);
        m_pMount = pHorse;
        pHorse->m_pRider = this;
        m_Riding = pHorse->m_Riding = 1;
        m_RiderHeight = m_Position.z - Ground(m_Position.x, m_Position.y);
        PlayAnimation(10, -1, 1);
        // The seat the animation put the rider on, kept in the horse's frame (saved with the game).
        m_Attachment.Attach(m_Position, pHorse);
        gHorseSeams.m_pPresentation->SetVariantCycling(pHorse, 1);
        return PopOrder();
    }

    // The mounting point: the second when it is closer and open, or when the first is not.
    K_Vector3 first = pHorse->m_Position, second;
    pHorse->GetBonePoint(kBoneFlagFirstMount, first);
    const int hasSecond = pHorse->GetBonePoint(kBoneFlagSecondMount, second);
    PathFinder* pFinder = GetCategoryFinder();
    const auto open = [pFinder](const K_Vector3& p) { return !pFinder || IsPassableFor(p, pFinder); };
    const auto distance = [this](const K_Vector3& p) { // squared, over x and y
        const float dx = p.x - m_Position.x, dy = p.y - m_Position.y;
        return dx * dx + dy * dy;
    };
    const int useSecond =
        hasSecond && ((distance(second) < distance(first) && open(second)) || !open(first));
    const K_Vector3 point = useSecond ? second : first;
    if (distance(point) > GetRadius() * GetRadius()) {
        RegisterHorseCallbacks();
        PushMoveOrder(point.x, point.y, pOrder->m_Commanded, pOrder->m_CommandValue, 2, GetRadius(),
                      kHorseApproachCallback + 1, int32_t(pHorse->GetHandle()));
        return;
    }
    if (m_pClaimedHorse != pHorse) ClaimHorse(pHorse);
    Stand(*this);

    const K_Vector3 heading = Flat(pHorse->GetForward());
    if (m_AnimationState == ResolveAnimation(16) || m_AnimationState == ResolveAnimation(19)) {
        if (!IsAnimationFinished() && !HasAnimationLooped()) return;
    } else {
        if (GetDisplacementTimeLeft() > 0) {
            FaceDirection(heading, 0);
            return;
        }
        const K_Vector3 forward = Flat(GetForward());
        const float cosine = forward.x * heading.x + forward.y * heading.y;
        if (Abs(m_Position.x - point.x) > kAlignDistance ||
            Abs(m_Position.y - point.y) > kAlignDistance || cosine < kAlignCosine) {
            if (m_AnimationState != ResolveAnimation(10)) PlayAnimation(10, -1, 0);
            const K_Vector3 slide(point.x - m_Position.x, point.y - m_Position.y,
                                  Ground(point.x, point.y) - Ground(m_Position.x, m_Position.y));
            StartDisplacement(slide, now, kAlignTime, 0);
            FaceDirection(heading, 0);
            return;
        }
        const int32_t ready = IsMeleeAttacker() ? 16 : 19;
        if (m_Model.HasAnimation(ready)) {
            PlayAnimation(ready, -1, 1);
            return;
        }
    }

    // Climb: from where the seat bone ends up to the horse's root bone.
    gHorseSeams.m_pPresentation->ShowPackSaddle(pHorse, 0);
    PlayAnimation(useSecond ? 32 : 31, -1, 1);
    pHorse->PlayAnimation(39, -1, 0);
    gHorseSeams.m_pPresentation->SetVariantCycling(pHorse, 0);
    K_Vector3 target = m_Position;
    GetBonePoint(kBoneFlagRider, target);
    K_Vector3 goal = pHorse->m_Position, root;
    if (pHorse->m_Model.GetBonePosition(0, root)) {
        pHorse->m_Orientation.RotateVector(root);
        goal = goal + root;
    }
    const int32_t climb = ResolveAnimation(useSecond ? 32 : 31);
    const uint32_t length = climb >= 0 && m_AnimationState == climb ? Milliseconds(GetAnimationLength()) : 0;
    StartDisplacement(goal - target, now, length > 0 ? length : 1, 0);
    pOrder->m_Params[kPhaseWord] = 1;
    pOrder->m_Params[kSecondWord] = useSecond;
}

void Unit::UpdateDismount(uint32_t now) {
    using namespace unit_horse;
    if (IsDeadOrDying()) return;
    UnitOrder* pOrder = GetCurrentOrder();
    if (IsPeasant()) {
        if (m_pClaimedHorse) m_pClaimedHorse->ReleaseHorse();
        return PopOrder();
    }
    Stand(*this);
    if (pOrder->m_Params[kPhaseWord] == 0) {
        pOrder->m_Params[kPhaseWord] = 1;
        PlayAnimation(6, -1, 1);
        K_Vector3 point = m_Position;
        if (m_pMount) {
            point = m_pMount->m_Position;
            m_pMount->GetBonePoint(kBoneFlagFirstMount, point);
        }
        const K_Vector3 drop(0.0f, 0.0f, Ground(point.x, point.y) - point.z);
        const int playing = m_AnimationState == ResolveAnimation(6) && m_AnimationState >= 0;
        const uint32_t duration = playing ? Milliseconds(GetAnimationLength()) : 0;
        const uint32_t delay = playing ? Milliseconds(EventTime(*this, 1)) : 0;
        if (m_pMount)
            m_pMount->ReleaseHorse();
        else if (m_pClaimedHorse)
            m_pClaimedHorse->ReleaseHorse();
        StartDisplacement(drop, now, duration > delay ? duration - delay : 1, delay);
        gHorseSeams.m_pWorld->RestoreAlwaysOnAbility(this);
        return;
    }
    if (IsStillPlaying(*this, 6)) return;
    if (m_pMount) m_pMount->ReleaseHorse();
    if (m_pClaimedHorse) m_pClaimedHorse->ReleaseHorse();
    PlayAnimation(10, -1, 0);
    PopOrder();
    if (GetOrderCount() == 1)
        PushMoveOrder(m_Position.x, m_Position.y, 0, 0, GetOrderMode(), GetRadius());
}

void Unit::UpdateForcedDismount(uint32_t now) {
    using namespace unit_horse;
    Disengage();
    ClearEngagePoint();
    m_Attackers.RemoveAll();
    Stand(*this);
    UnitOrder* pOrder = GetCurrentOrder();
    if (pOrder->m_Params[kThrownWord] == 0) {
        pOrder->m_Params[kThrownWord] = 1;
        EndClaimsAndFollowers(*this);
        PlayAnimation(10, -1, 1);
        const float rootHeight = m_Model.GetAnimOffset();
        const float z = m_Position.z;
        PlayAnimation(7, -1, 1);
        m_Position.z = z;
        K_Vector3 fall = RootAt(*this, 7, -1.0f);
        m_Orientation.RotateVector(fall);
        const K_Vector3 landing = FindLanding(*this, m_Position, m_Position + fall);
        const K_Vector3 move =
            FallCorrection(*this, 7, landing, Ground(landing.x, landing.y) + rootHeight);
        const int playing = m_AnimationState == ResolveAnimation(7) && m_AnimationState >= 0;
        const uint32_t duration = playing ? Milliseconds(EventTime(*this, 2)) : 0;
        StartDisplacement(move, now, duration > 0 ? duration : 1, 0);
        gHorseSeams.m_pWorld->RestoreAlwaysOnAbility(this);
        return;
    }
    if (IsStillPlaying(*this, 7)) return;
    PlayAnimation(10, -1, 0);
    FaceDirection(GetForward(), 0);
    PopOrder();
}

void Unit::UpdateDieMounted(uint32_t now) {
    using namespace unit_horse;
    Stand(*this);
    m_EngagedTarget = kNoHandle;
    m_Engaged = 0;
    m_EngagePoint = 0;
    EndClaimsAndFollowers(*this);
    if (!m_DeathStarted) {
        m_DeathStarted = 1;
        PlayAnimation(36, -1, 1);
        const int playing = m_AnimationState == ResolveAnimation(36) && m_AnimationState >= 0;
        const float fallTime = playing ? EventTime(*this, 0) : 0.0f;
        K_Vector3 fall = RootAt(*this, 36, fallTime) - RootAt(*this, 36, 0.0f);
        m_Orientation.RotateVector(fall);
        const K_Vector3 landing = FindLanding(*this, m_Position, m_Position + fall);
        const K_Vector3 move =
            FallCorrection(*this, 36, landing, Ground(landing.x, landing.y) + kFallHeight);
        const uint32_t duration = Milliseconds(fallTime);
        StartDisplacement(move, now, duration > 0 ? duration : 1, 0);
        gUnitSeams.m_pPlayers->DeselectLocalSilently(this);
        if (gCombatSeams.m_pSelections) gCombatSeams.m_pSelections->DropFromPlayerSelections(this);
        return;
    }
    if (IsStillPlaying(*this, 36)) return;
    if (m_DeathStarted == 1) {
        m_DeathStarted = 2;
        m_DeathTime = now;
        return;
    }
    if (now - m_DeathTime > kCorpseLyingTime) m_OrderHandler.Kill();
}
