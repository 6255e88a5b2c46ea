// How fast a moving unit goes and how it looks doing it: walk or run by the order and the way
// left, the walk and run animations switched with a margin so that a unit at the threshold does
// not flicker between them, one turn of steering toward the next waypoint, and the playback rate
// that makes the feet match the speed over the ground. Every value comes from the turn's state;
// no random numbers and no real time, so every peer steers alike.
#include "k_standard/K_MathFunctions.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/Path.h"
#include "world/PathingGroup.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace unitspeed_internal {

constexpr float kRunDistance = 3.0f; // way left above which a move with its command value runs
constexpr float kWalkToRun = 1.4f;   // times the walk speed
constexpr float kRunToWalk = 1.1f;
constexpr int32_t kWalkState = 28;
constexpr int32_t kRunState = 20;
constexpr int32_t kRiderWalkState = 53;
constexpr int32_t kRiderRunState = 48;
constexpr float kDampAngle = 0.7853982f; // pi / 4
constexpr float kDamping = 0.4f;
constexpr float kFlaggedDamping = 0.9f;
constexpr float kLookAheadAngle = 75.0f; // degrees
constexpr float kTan30 = 0.57735027f;
constexpr float kSlopeMargin = 0.01f;
constexpr float kMaxTerrainFactor = 10.0f;

float Clamp(float v, float low, float high) {
    if (!(v >= low)) return low; // a value that is not a number takes the low bound
    return v > high ? high : v;
}

K_Vector3 Flat(const K_Vector3& v) {
    return K_Vector3(v.x, v.y, 0.0f);
}

int BelowIsRunningMove(const Unit& unit) {
    const UnitOrder* pBelow = unit.GetOrderBelowCurrent();
    return pBelow && pBelow->m_Type == UnitOrders_Move && pBelow->m_CommandValue != 0;
}

} // namespace unitspeed_internal

void Unit::SetMoveSpeed(Unit* pBody, const UnitOrder* pOrder, int close, float remaining) {
    using namespace unitspeed_internal;
    if (!pOrder || pOrder->m_Type != UnitOrders_Move) return;
    const int mayRun =
        pOrder->m_CommandValue != 0 || (close && pOrder->m_Mode != kOrderModePassive);
    int run = 0;
    if (mayRun)
        run = uint32_t(pOrder->m_Params[3]) != kNoHandle || remaining > kRunDistance ||
              BelowIsRunningMove(*this);
    if (IsPeasant() && (m_CarriedRice || m_CarriedWater)) run = 0;
    pBody->m_MotionRecord.m_Parameters[2] =
        run ? gUnitManager.GetRunSpeed(pBody) : gUnitManager.GetWalkSpeed(pBody);
}

void Unit::ChooseMoveAnimation(Unit* pBody, UnitOrder* pOrder) {
    using namespace unitspeed_internal;
    if (!pOrder || pOrder->m_Type != UnitOrders_Move) return;
    if (m_Type == kUnitTypeMarcher && !(m_pMount && m_Riding) && GetStamina() <= 0)
        pOrder->m_CommandValue = 0;
    const float s = pBody->m_MotionRecord.m_Speed;
    const float w = gUnitManager.GetWalkSpeed(pBody);
    const int32_t c = m_AnimationState;
    const int isWalking = c >= 0 && c == ResolveAnimation(kWalkState);
    const int isRunning = c >= 0 && c == ResolveAnimation(kRunState);
    int run;
    if (isWalking)
        run = s >= kWalkToRun * w;
    else if (isRunning)
        run = !(s <= kRunToWalk * w) || BelowIsRunningMove(*this);
    else
        run = s >= kWalkToRun * w;
    const int32_t chosen = run ? kRunState : kWalkState;
    if (pBody->m_Riding && pBody->m_pRider && pBody->m_pRider != pBody) {
        Unit* pRider = pBody->m_pRider;
        const int32_t riderState = run ? kRiderRunState : kRiderWalkState;
        if (pRider->m_AnimationState != pRider->ResolveAnimation(riderState))
            pRider->PlayAnimation(riderState, -1, 0);
    }
    if (pBody->m_AnimationState != pBody->ResolveAnimation(chosen))
        pBody->PlayAnimation(chosen, -1, 0);
}

void Unit::SteerAlongPath(Unit* pBody) {
    using namespace unitspeed_internal;
    if (!m_pPath) return;
    PathWaypoint* pFirst = m_pPath->FirstWaypoint();
    if (!pFirst) return;
    UnitMotion& motion = pBody->m_MotionRecord;
    motion.m_Position = Flat(pBody->m_Position);
    m_MotionRecord.m_Position = Flat(pBody->m_Position);
    const int flagged = pFirst->m_Flags != 0;
    K_Vector3 aim = Flat(pFirst->m_Position);
    PathingGroup* pGroup = GetPathingGroup();
    // Every sixth turn (or every turn when asked) the body steers round the nearest unit or
    // obstacle ahead that is not of its own group.
    K_Vector3 avoid;
    if ((m_GroupSteering || m_StepCounter == 0) && !flagged) {
        const PathWaypoint* pLast = m_pPath->LastWaypoint();
        SetAvoidContext(pBody, aim, pLast ? Flat(pLast->m_Position) : aim);
        SteeringAvoid(avoid);
        avoid.z = 0.0f;
    }
    const int avoiding = avoid.x != 0.0f || avoid.y != 0.0f;
    // A unit in a pathing group steers past the waypoint toward its place in the group while
    // the two ways stay within 75 degrees of each other.
    if (!avoiding && pGroup && !m_DestinationFitted && m_WayAheadClear && !flagged) {
        K_Vector3 toWaypoint = aim - motion.m_Position;
        K_Vector3 toLookAhead = Flat(m_LookAheadPoint) - motion.m_Position;
        toWaypoint.Normalize();
        toLookAhead.Normalize();
        const float k = Clamp(DotProduct(toWaypoint, toLookAhead), -1.0f, 1.0f);
        if (K_AcosF(k) * 57.29578f < kLookAheadAngle) {
            aim = Flat(m_LookAheadPoint);
            m_LookAheadInUse = 1;
        } else {
            m_LookAheadInUse = 0;
        }
    }
    const float maxSpeed = motion.GetMaxSpeed();
    K_Vector3 force = aim - motion.m_Position;
    force.z = 0.0f;
    if (force.x != 0.0f || force.y != 0.0f) force.SetLength(maxSpeed);
    else force = K_Vector3();
    force += avoid;
    // A sharp turn takes the force only in part, so that the unit swings round.
    K_Vector3 direction = force;
    direction.Normalize();
    const K_Vector3 facing = pBody->GetForward();
    if (direction.x != 0.0f || direction.y != 0.0f) {
        const float angle = K_AcosF(Clamp(DotProduct(direction, facing), -1.0f, 1.0f));
        if (angle > 0.0f && angle < 3.14159265f && angle > kDampAngle)
            force = force * (flagged ? kFlaggedDamping : kDamping);
    }
    motion.m_Velocity = Flat(motion.m_Velocity) + force;
    motion.m_Speed = motion.m_Velocity.Length();
    float cap = maxSpeed;
    if (pGroup && pGroup->m_Speed > 0.0f && pGroup->m_Speed < cap) cap = pGroup->m_Speed;
    if (motion.m_Speed > cap) {
        motion.m_Velocity = cap > 0.0f ? motion.m_Velocity * (cap / motion.m_Speed) : K_Vector3();
        motion.m_Speed = cap > 0.0f ? cap : 0.0f;
    }
    // Along an axis one of the two is 0 and the unit must still turn to its way. The body that
    // moves turns: a horse under its rider as much as a unit on foot (the rider turns with it).
    if (motion.m_Velocity.x != 0.0f || motion.m_Velocity.y != 0.0f)
        pBody->FacePosition(pBody->m_Position.x + motion.m_Velocity.x,
                            pBody->m_Position.y + motion.m_Velocity.y, 1);
}

void Unit::UpdateMoveAnimationRate(Unit* pBody) {
    const float forward =
        pBody->GetAnimationMotion(pBody->m_AnimationState, pBody->m_Model.GetAnimationVariant())
            .Length();
    const float rate = forward != 0.0f
                           ? pBody->GetTerrainSpeedFactor() * pBody->m_MotionRecord.m_Speed / forward
                           : 0.0f;
    pBody->SetAnimationSpeed(rate);
}

float Unit::GetTerrainSpeedFactor() {
    using namespace unitspeed_internal;
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth() - kSlopeMargin;
    const float height = terrain.GetWorldHeight() - kSlopeMargin;
    const K_Vector3 forward = GetForward();
    const float px = Clamp(m_Position.x, 0.0f, width), py = Clamp(m_Position.y, 0.0f, height);
    const float qx = Clamp(m_Position.x + forward.x, 0.0f, width);
    const float qy = Clamp(m_Position.y + forward.y, 0.0f, height);
    const float dh = terrain.GetHeight(qx, qy) - terrain.GetHeight(px, py);
    const float uphill = GetMoveValue1(this), downhill = GetMoveValue2(this);
    // Uphill the factor runs from 1 on flat ground to the uphill factor at 30 degrees and stays
    // there; downhill likewise to the downhill factor.
    float f;
    if (dh >= 0.0f) {
        f = 1.0f + (uphill - 1.0f) * dh / kTan30;
        f = Clamp(f, std::fmin(1.0f, uphill), std::fmax(1.0f, uphill));
    } else {
        f = 1.0f - (downhill - 1.0f) * dh / kTan30;
        f = Clamp(f, std::fmin(1.0f, downhill), std::fmax(1.0f, downhill));
    }
    const float depth = gMoveSeams.m_pTerrain->GetWaterDepth(px, py);
    if (depth > 0.0f) f *= 1.0f + (GetMoveValue3() - 1.0f) * depth;
    const int32_t ground = gMoveSeams.m_pTerrain->GetGroundType(px, py);
    if (ground >= 0 && ground <= 6) f *= GetMoveValueByIndex(ground);
    return Clamp(f, 0.0f, kMaxTerrainFactor);
}
