// The life of a horse: the base order 20 every horse runs. Its state word (P1) says what the
// horse does: wander near its spawn point (wild horses only), stand held or idle, follow the
// peasant it carries for, carry a rider, go into a stable, or return to the wild. Every random
// choice draws from the horse stream.
#include "units/Unit_Horse.h"

#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "units/PlayerSelections.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"

namespace unit_horselife {

// The values of m_Params[1] in the horse's current order. UpdateHorseLife itself writes the state
// in three places: a refused stable entry goes back to kWander, kTurnWild goes to kBecomingWild,
// and that ends in kWander.
enum HorseLifeState : int32_t {
    kWander = 16,
    kHeld = 17,
    kIdle = 18,
    kFollow = 19,
    kRidden = 20,
    kEnterStable = 21,
    kWait = 22,
    kTurnWild = 23,
    kBecomingWild = 24,
};

// Ground distances for kFollow, compared squared. At 5 units the horse stays, at 8 it walks (64 is
// over 36 but not 144), at 13 it runs (169).
constexpr float kFollowDistance = 6.0f;
constexpr float kRunDistance = 12.0f;
constexpr float kFollowSearch = 35.0f;
constexpr uint32_t kStableFadeTime = 2000;
constexpr uint32_t kStableLeaveTime = 1500;
constexpr int32_t kRiddenEffect = 388;
constexpr int32_t kSpecialCoat = 10;
constexpr int32_t kWildPlayer = 9;

// Starts animation 10 unless it is already playing, so a call every turn does not restart it.
// `also` names one more animation that may play on; -1 names none.
void IdleUnlessPlaying(Unit& unit, int32_t also = -1) {
    const int32_t idle = unit.ResolveAnimation(10);
    if (unit.m_AnimationState == idle) return;
    if (also >= 0 && unit.m_AnimationState == unit.ResolveAnimation(also)) return;
    unit.PlayAnimation(10, -1, 0);
}

// The callers test the row for null and then count its values as 0.
const Data_WorldVariables* WorldRow() {
    return gDatLoader.FindWorldVariablesRecord(0);
}

// Height is left out, so a slope between horse and peasant does not lengthen the distance.
float GroundDistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The drain a special horse takes from a rider that is not of its clan: 0.0005 of the rider's
// maximum health a turn, the factor taken to 16.16 first.
int32_t RiderDrain(Unit& rider) {
    // The result stays in 16.16: a maximum of 200 gives about 0.1 health, roughly 6500 as a raw
    // value.
    return FixedMul(IntToFixed(rider.GetMaxHealth(&rider)), FloatToFixed(0.0005f));
}

} // namespace unit_horselife

// Zero carries meaning here: m_EnterStableTime 0 means the entry has not begun, and
// m_WanderInterval 0 lets a wild horse look for a wander point on its first turn. Handles get
// their own "none" values instead.
void Unit::ResetHorseState() {
    m_RiderHeight = 0.0f;
    m_Tamed = 0;
    m_WanderTime = m_WanderInterval = 0;
    m_WentWildTime = m_EnterStableTime = 0;
    m_ReservedBy = m_FailedHorse = 0xFFFF;
    m_CatchesWild = 1;
    m_HasCatchPosition = 0;
    m_CatchPosition = K_Vector3();
    m_HomeBuilding = kNoHandle;
    m_LeftBehindTime = 0;
    m_TemporaryCreature = 0;
    m_TemporaryStart = 0;
}

// Runs one turn of the state machine. `state` refers into the order itself, so assigning it
// decides what the next call does; no case touches it after pushing a move order.
void Unit::UpdateHorseLife(uint32_t now) {
    using namespace unit_horselife;
    if (!IsHorseType(m_Type)) return ClearOrders();
    m_MoveFlag = 0;
    // A dead claimer frees the horse, which then goes on with its turn; a dead horse stops here.
    // The order is fetched afterwards, so the switch sees what the release left behind.
    if ((m_pClaimer && m_pClaimer->IsDeadOrDying()) || IsDeadOrDying()) {
        ReleaseHorse();
        if (IsDeadOrDying()) return;
    }
    UnitOrder* pOrder = GetCurrentOrder();
    int32_t& state = pOrder->m_Params[1];
    switch (state) {
    case kWander: {
        IdleUnlessPlaying(*this);
        // A horse that is not wild just idles in this state. The unsigned difference stays right
        // when the clock wraps.
        if (m_Type != kUnitTypeWildHorse || now - m_WanderTime < m_WanderInterval) return;
        K_Vector3 point;
        // Without a point m_WanderTime stays as it was, so the next turn asks again and the horse
        // stream has not advanced.
        if (!gHorseSeams.m_pWorld->PickWanderPoint(this, point)) return; // nothing drawn
        const Data_WorldVariables* pRow = WorldRow();
        const int32_t fixed = pRow ? pRow->m_Open2 : 0, extra = pRow ? pRow->m_Open3 : 0;
        m_WanderTime = now;
        // The row counts in seconds: 5 fixed and 10 extra give 5000 plus a draw from 0 to 10000.
        // Without a row the interval is 0.
        m_WanderInterval = uint32_t(fixed) * 1000u + uint32_t(gHorseRand.NextInRange(0, extra * 1000));
        PushMoveOrder(point.x, point.y, 0, 0, 2, GetRadius());
        return;
    }
    case kHeld:
    case kWait:
        return;
    case kIdle:
        return IdleUnlessPlaying(*this);
    case kFollow: {
        // Animation 56 plays to its end before the horse moves. The test for >= 0 keeps a negative
        // state from matching an animation that did not resolve.
        if (m_AnimationState == ResolveAnimation(56) && m_AnimationState >= 0) {
            if (!IsAnimationFinished() && !HasAnimationLooped()) return;
            PlayAnimation(10, -1, 0);
        }
        Unit* pClaimer = m_pClaimer;
        if (!pClaimer || pClaimer->IsDeadOrDying()) return ReleaseHorse();
        const float d2 = GroundDistanceSquared(m_Position, pClaimer->m_Position);
        if (d2 > kFollowDistance * kFollowDistance) {
            // The result of the search is not checked, so the spot starts as the claimer's own
            // position and serves as the goal if the search writes nothing.
            K_Vector3 spot = pClaimer->m_Position;
            FindFreePosition(pClaimer->m_Position, GetRadius(), spot, this, kFollowSearch, pClaimer, 0);
            const int32_t run = d2 > kRunDistance * kRunDistance ? 1 : 0;
            PushMoveOrder(spot.x, spot.y, 0, run, 2, GetRadius());
            return;
        }
        return IdleUnlessPlaying(*this, 56);
    }
    case kRidden: {
        Unit* pRider = m_pRider;
        if (!pRider && !m_pClaimer) return ReleaseHorse();
        // A special coat costs the rider health on every turn in this state, unless the rider's
        // player belongs to clan 2.
        if (pRider && m_Coat == kSpecialCoat &&
            gUnitSeams.m_pPlayers->GetPlayerClan(pRider->m_Player) != 2) {
            gHorseSeams.m_pPresentation->AttachEffect(this, kRiddenEffect, pRider);
            pRider->ChangeHealth(-RiderDrain(*pRider));
        }
        return;
    }
    case kEnterStable: {
        // A zero time marks the first turn, which hands the horse over and starts the fade; later
        // turns only wait. A refusal forgets the stable and returns to wandering.
        if (!m_EnterStableTime) {
            PlayAnimation(10, -1, 0);
            const uint32_t stable = uint32_t(pOrder->m_Params[0]);
            if (!gHorseSeams.m_pWorld->AddHorseToStable(stable, this)) {
                pOrder->m_Params[0] = int32_t(kNoHandle);
                state = kWander;
                return;
            }
            if (m_Type == kUnitTypeWildHorse) gHorseSeams.m_pWorld->CountHorseStabled(stable);
            StartFadeOut(kStableFadeTime);
            // A clock at 0 is stored as 1, or the next turn would hand the horse over a second
            // time.
            m_EnterStableTime = now ? now : 1;
            return;
        }
        if (now - m_EnterStableTime <= kStableLeaveTime) return;
        // Into the stable: out of the world, the slot freed by the unit manager.
        ReleaseHorse();
        gHorseSeams.m_pWorld->LeaveSelection(this);
        if (gCombatSeams.m_pSelections) gCombatSeams.m_pSelections->DropFromPlayerSelections(this);
        gUnitSeams.m_pPlayers->DeselectLocalSilently(this);
        m_OrderHandler.Kill();
        return;
    }
    case kTurnWild:
        IdleUnlessPlaying(*this);
        // The type stays and only the player changes; the type follows in kBecomingWild once the
        // wait is over.
        ChangeType(m_Type, unit_horselife::kWildPlayer);
        m_ClanLook = 4;
        m_WentWildTime = now;
        state = kBecomingWild;
        return;
    case kBecomingWild: {
        IdleUnlessPlaying(*this);
        const Data_WorldVariables* pRow = WorldRow();
        // A negative row value counts as 0 here, since the cast would turn it into a huge wait.
        const uint32_t wait = pRow && pRow->m_Open23 > 0 ? uint32_t(pRow->m_Open23) * 1000u : 0;
        if (now - m_WentWildTime < wait) return;
        // Coats 5 to 9 become 0 to 4, so 7 turns into 2. The else keeps a special coat at 8
        // instead of mapping it on to 3. This comes before ApplySkin so that the skin follows the
        // new coat.
        if (m_Coat == kSpecialCoat)
            m_Coat = 8;
        else if (m_Coat >= 5 && m_Coat <= 9)
            m_Coat -= 5;
        ChangeType(kUnitTypeWildHorse, unit_horselife::kWildPlayer);
        gHorseSeams.m_pPresentation->ApplySkin(this);
        m_ClanLook = 4;
        gHorseSeams.m_pWorld->LeaveSelection(this);
        if (gCombatSeams.m_pSelections) gCombatSeams.m_pSelections->DropFromPlayerSelections(this);
        state = kWander;
        gHorseSeams.m_pPresentation->ShowPackSaddle(this, 0);
        return;
    }
    default:
        return;
    }
}
