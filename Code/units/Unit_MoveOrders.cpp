// Giving a unit a move or a face order. Every way of giving a move builds the same record and
// applies the unit's rules in one order: a unit in a tower is left alone, a repeated command is
// ignored, a unit in a fight holds and breaks off, the unit leaves its work and whom it follows,
// and a commanded move makes it stand its ground where it ends. Each operation applies only the
// rules that belong to it (the flags below).
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/PathingGroup.h"
#include "world/SweepIndex.h"
#include "world/WorldObject.h"

#include <cmath>

namespace unitmoveorders_internal {
// Each rule is one bit, so an operation's rules are a plain OR of them. The order in which they
// run is fixed by ApplyIssueRules, not by their values here.
enum IssueRule : uint32_t {
    kIgnoredInTower = 1,
    kIgnoresRepeat = 2,
    kBreaksOffFight = 4,
    kLeavesWork = 8,
    kCommandedWhenEnemiesNear = 16,
    kStandGround = 32,
    kModeToOne = 64,
};

constexpr uint32_t kOrderMoveRules = kIgnoredInTower | kIgnoresRepeat | kBreaksOffFight |
                                     kLeavesWork | kCommandedWhenEnemiesNear | kStandGround |
                                     kModeToOne;
// No repeat rule here: the repeat test compares points, and ApplyIssueRules skips it when isPoint
// is 0.
constexpr uint32_t kOrderMoveToObjectRules = kIgnoredInTower | kBreaksOffFight | kLeavesWork |
                                             kCommandedWhenEnemiesNear | kStandGround;
// A pushed move neither leaves work nor stops following, and nearby enemies do not turn it into a
// commanded one.
constexpr uint32_t kPushRules = kIgnoredInTower | kBreaksOffFight | kStandGround;
constexpr uint32_t kPushToObjectRules = kBreaksOffFight | kStandGround;

// Must pass before the distance tests in ApplyIssueRules: a comparison with NaN is false, so a NaN
// point would never count as a repeat and would end up in the order.
int IsFinitePoint(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Midpoint of two parameters holding opposite bounds on one axis: bounds of 10 and 14 give 12.
float AreaCentre(const UnitOrder& o, uint32_t a, uint32_t b) {
    return 0.5f * (o.GetParamFloat(a) + o.GetParamFloat(b));
}

// Steps 1-7 of giving a move. 0 when the move is not to be given.
int ApplyIssueRules(Unit* pUnit, uint32_t rules, int isPoint, float x, float y,
                    int32_t& commanded, int32_t& commandValue) {
    // Comes first so that a refused move has no side effects; the later steps change the unit even
    // before the order exists.
    if ((rules & kIgnoredInTower) && pUnit->m_Garrisoned) return 0;
    UnitOrder* pCurrent = pUnit->GetCurrentOrder();
    if ((rules & kIgnoresRepeat) && isPoint && pCurrent) {
        // A repeat must match in full: a plain point move (parameter 2 is -1) with a nonzero
        // command value, the same commanded flag and exactly two orders held. Otherwise the new
        // move goes through, even to the same spot.
        if (pCurrent->m_Type == UnitOrders_Move && pCurrent->m_CommandValue &&
            pCurrent->m_Commanded == commanded && pCurrent->m_Params[2] == -1 &&
            pUnit->GetOrderCount() == 2) {
            const float dx = x - pCurrent->GetParamFloat(0), dy = y - pCurrent->GetParamFloat(1);
            // The squared distance is compared with 0.25 squared. With a current target of (10,
            // 10), a move to (10.2, 10.1) gives 0.05 and is dropped, while (10.2, 10.2) gives 0.08
            // and is issued.
            if (dx * dx + dy * dy <= 0.0625f) return 0;
        }
        // A move that lands within 1.5 of the centre of the area being built on does not replace
        // the building order. That order is marked as commanded instead, and the caller gets 0 as
        // for any move not given.
        if (pCurrent->m_Type == UnitOrders_PlaceBuilding) {
            const float dx = x - AreaCentre(*pCurrent, 5, 7), dy = y - AreaCentre(*pCurrent, 6, 8);
            if (dx * dx + dy * dy <= 1.5f * 1.5f) {
                pCurrent->m_Commanded = 1;
                pCurrent->m_CommandValue = 1;
                return 0;
            }
        }
    }
    if (rules & kBreaksOffFight) {
        // Being engaged is not enough: there must also be an attacker, unless an engage point is
        // set. The two flags are references, so the values set here reach the order the caller
        // builds next, and also the stand-ground step below.
        if ((pUnit->m_Engaged && pUnit->m_Attackers.GetCount() > 0) || pUnit->m_EngagePoint) {
            pUnit->SetOrderHold();
            commanded = 1;
            commandValue = 1;
        }
        // Runs whether or not the unit had to hold. It stays after the test above, which still
        // needs the engage state.
        pUnit->Disengage();
        pUnit->ClearEngagePoint();
    }
    if (rules & kLeavesWork) {
        GetUnitOrderSeam().LeaveWorkBuilding(pUnit);
        GetUnitOrderSeam().StopFollowing(pUnit);
    }
    // A move that became commanded by breaking off a fight counts here too. One that becomes
    // commanded because enemies are near takes the other branch, so it does not set m_StandGround
    // and its command value stays as given.
    if (commanded) {
        if (rules & kStandGround) pUnit->m_StandGround = 1;
    } else if ((rules & kCommandedWhenEnemiesNear) && pUnit->AreEnemiesNear()) {
        commanded = 1;
    }
    if (rules & kModeToOne) pUnit->SetCurrentOrderModeToOne();
    return 1;
}

// Carries the searching unit in and the result out through the sweep's untyped user pointer.
struct EnemySearch {
    Unit* m_pUnit;
    int m_Found;
};

// The key is a unit handle. One that no longer resolves is skipped, as are the searcher itself and
// units that are dead or dying.
int VisitUnitForEnemy(uint32_t key, void* pUser) {
    EnemySearch* pSearch = static_cast<EnemySearch*>(pUser);
    Unit* pOther = GetUnitByHandle(key, 1);
    if (pOther && pOther != pSearch->m_pUnit && !pOther->IsDeadOrDying() &&
        gMoveSeams.m_pPlayers->AreEnemies(pSearch->m_pUnit->m_Player, pOther->m_Player))
        pSearch->m_Found = 1;
    return !pSearch->m_Found; // 0 stops the sweep
}
} // namespace unitmoveorders_internal

// Fills the record for every kind of move. A kind of -1 with kNoHandle marks a plain point, which
// the repeat test relies on. m_Held is not written, so callers pass a record started with order{}.
UnitOrder* Unit::MakeMoveOrder(UnitOrder* pOut, float x, float y, int32_t kind, uint32_t handle,
                               int32_t commanded, int32_t commandValue, int32_t mode,
                               float distance, int32_t callback, int32_t context) {
    pOut->m_Type = UnitOrders_Move;
    // A mode of 0 means the caller has no preference.
    pOut->m_Mode = mode != 0 ? mode : kOrderModeNormal;
    pOut->m_Commanded = commanded;
    pOut->m_CommandValue = commandValue;
    pOut->SetParamFloat(0, x);
    pOut->SetParamFloat(1, y);
    pOut->m_Params[2] = kind;
    pOut->m_Params[3] = int32_t(handle);
    pOut->SetParamFloat(4, distance);
    pOut->m_Params[5] = 0;
    pOut->m_Params[6] = 0;
    pOut->m_Params[7] = callback;
    pOut->m_Params[8] = context;
    return pOut;
}

// Returns 0 when the point is not finite or a rule turns the move away, otherwise what SetOrder
// returns. The rules must run before the record is built, since they may change both command
// flags.
int Unit::OrderMove(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                    float distance, int32_t callback, int32_t context) {
    using namespace unitmoveorders_internal;
    if (!IsFinitePoint(x, y)) return 0;
    if (!ApplyIssueRules(this, kOrderMoveRules, 1, x, y, commanded, commandValue)) return 0;
    UnitOrder order{};
    MakeMoveOrder(&order, x, y, -1, kNoHandle, commanded, commandValue, mode, distance, callback,
                  context);
    // Drops the look-ahead point of the previous move, so the new one starts from where the unit
    // stands.
    m_LookAheadPoint = m_Position;
    return SetOrder(&order);
}

int Unit::OrderMoveToObject(WorldObject* pObject, int32_t commanded, int32_t commandValue,
                            int32_t mode, float distance, int32_t callback, int32_t context) {
    using namespace unitmoveorders_internal;
    if (!pObject || !IsFinitePoint(pObject->m_Position.x, pObject->m_Position.y)) return 0;
    // The target is the object's position at this moment; its kind and handle go into the order
    // beside it. They are read after the rules have run, so the object must still exist then.
    const K_Vector3 p = pObject->m_Position;
    if (!ApplyIssueRules(this, kOrderMoveToObjectRules, 0, p.x, p.y, commanded, commandValue))
        return 0;
    UnitOrder order{};
    MakeMoveOrder(&order, p.x, p.y, int32_t(pObject->GetKind()), uint32_t(pObject->GetHandle()),
                  commanded, commandValue, mode, distance, callback, context);
    m_LookAheadPoint = m_Position;
    return SetOrder(&order);
}

int Unit::PushMoveOrder(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                        float distance, int32_t callback, int32_t context) {
    using namespace unitmoveorders_internal;
    if (!IsFinitePoint(x, y)) return 0;
    if (!ApplyIssueRules(this, kPushRules, 1, x, y, commanded, commandValue)) return 0;
    UnitOrder order{};
    MakeMoveOrder(&order, x, y, -1, kNoHandle, commanded, commandValue, mode, distance, callback,
                  context);
    m_LookAheadPoint = m_Position;
    return m_OrderHandler.PushOrder(&order, 0);
}

// Takes the same steps as PushMoveOrder up to the last, where it goes through the unit's own
// PushOrder with 1 instead of straight to the order handler with 0.
int Unit::PushMoveQuiet(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                        float distance, int32_t callback, int32_t context) {
    using namespace unitmoveorders_internal;
    if (!IsFinitePoint(x, y)) return 0;
    if (!ApplyIssueRules(this, kPushRules, 1, x, y, commanded, commandValue)) return 0;
    UnitOrder order{};
    MakeMoveOrder(&order, x, y, -1, kNoHandle, commanded, commandValue, mode, distance, callback,
                  context);
    m_LookAheadPoint = m_Position;
    return PushOrder(&order, 1);
}

// This rule set has no tower check, so being garrisoned does not turn the move away here.
int Unit::PushMoveToObject(WorldObject* pObject, int32_t commanded, int32_t commandValue,
                           int32_t mode, float distance, int32_t callback, int32_t context) {
    using namespace unitmoveorders_internal;
    if (!pObject || !IsFinitePoint(pObject->m_Position.x, pObject->m_Position.y)) return 0;
    const K_Vector3 p = pObject->m_Position;
    if (!ApplyIssueRules(this, kPushToObjectRules, 0, p.x, p.y, commanded, commandValue))
        return 0;
    UnitOrder order{};
    MakeMoveOrder(&order, p.x, p.y, int32_t(pObject->GetKind()), uint32_t(pObject->GetHandle()),
                  commanded, commandValue, mode, distance, callback, context);
    m_LookAheadPoint = m_Position;
    return PushOrder(&order, 0);
}

// No issue rules run: the unit keeps its fight and its work, and the command flags are stored as
// passed.
int Unit::QueueMoveOrder(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                         float distance, int32_t callback, int32_t context) {
    if (!unitmoveorders_internal::IsFinitePoint(x, y)) return 0;
    UnitOrder order{};
    MakeMoveOrder(&order, x, y, -1, kNoHandle, commanded, commandValue, mode, distance, callback,
                  context);
    m_LookAheadPoint = m_Position;
    return QueueOrder(&order);
}

// Stores the move as pending instead of giving it. Only the point and tower checks apply, and the
// order carries no callback or context.
void Unit::DeferMoveOrder(float x, float y, int32_t commanded, int32_t commandValue,
                          int32_t mode, float distance) {
    if (!unitmoveorders_internal::IsFinitePoint(x, y) || m_Garrisoned) return;
    UnitOrder order{};
    MakeMoveOrder(&order, x, y, -1, kNoHandle, commanded, commandValue, mode, distance, 0, 0);
    m_LookAheadPoint = m_Position;
    // Flat layout: five header words, then the parameters, so parameter 0 is word 5.
    // kUnitOrderWords must cover 5 + kUnitOrderParams, and whatever reads the words back must use
    // the same order.
    int32_t words[kUnitOrderWords];
    words[0] = order.m_Type;
    words[1] = order.m_Mode;
    words[2] = order.m_Commanded;
    words[3] = order.m_CommandValue;
    words[4] = order.m_Held;
    for (uint32_t i = 0; i < kUnitOrderParams; ++i) words[5 + i] = order.m_Params[i];
    StorePendingOrder(words);
}

int Unit::AreEnemiesNear() {
    using namespace unitmoveorders_internal;
    // Half the side of a square around the unit. A sight range of 20 gives 14, which puts the
    // corners about 19.8 away, just inside that range.
    const float half = 0.7f * GetSightRange();
    const SweepRect rect = {m_Position.x - half, m_Position.y - half, m_Position.x + half,
                            m_Position.y + half};
    EnemySearch search = {this, 0};
    if (SweepIndex* pUnits = GetPathingWorld().m_pUnits)
        pUnits->QueryRect(VisitUnitForEnemy, &search, rect);
    // Buildings are queried only when no enemy unit was found.
    if (search.m_Found) return 1;
    constexpr uint32_t kCapacity = 64;
    uint32_t handles[kCapacity];
    const uint32_t count = gMoveSeams.m_pBuildings->QueryBuildings(rect.x0, rect.y0, rect.x1,
                                                                   rect.y1, handles, kCapacity);
    // Bounded by the capacity as well, so a count larger than the array cannot cause a read past
    // its end.
    for (uint32_t i = 0; i < count && i < kCapacity; ++i) {
        const int owner = gMoveSeams.m_pBuildings->GetOwner(handles[i]);
        // A negative owner is no player and is never passed to AreEnemies.
        if (owner >= 0 && gMoveSeams.m_pPlayers->AreEnemies(m_Player, owner)) return 1;
    }
    return 0;
}

// Works towards the ordered point one call at a time: the order stays current until the unit faces
// the point, and is popped at once when there is nothing to face.
void Unit::UpdateFace() {
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder || m_Garrisoned) {
        PopOrder();
        return;
    }
    K_Vector3 wanted(pOrder->GetParamFloat(0) - m_Position.x,
                     pOrder->GetParamFloat(1) - m_Position.y, 0.0f);
    // Facing one's own point asks for no direction at all: nothing to turn to.
    if (!(wanted.x != 0.0f || wanted.y != 0.0f) || !std::isfinite(wanted.x) ||
        !std::isfinite(wanted.y)) {
        PopOrder();
        return;
    }
    // Needs the zero check above, as a vector without length has no direction.
    wanted.Normalize();
    FaceDirection(wanted, 1);
    K_Vector3 facing = GetForward();
    facing.Normalize();
    // Each component may differ by 0.01, roughly half a degree of turn. wanted.z is 0, so a
    // forward vector tilted further than that up or down also keeps the order going.
    if (std::fabs(facing.x - wanted.x) <= 0.01f && std::fabs(facing.y - wanted.y) <= 0.01f &&
        std::fabs(facing.z - wanted.z) <= 0.01f)
        PopOrder();
}
