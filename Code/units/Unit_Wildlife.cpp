// How wild horses, animals and creatures react to the units around them. The map spawner's pass
// calls one reaction per unit every 2000 ms; each looks at the units in a square around it in
// the unit sweep index and takes the nearest that qualifies (on equal distance the one found
// first, in the index's order). Nothing here draws: fleeing draws from the units' stream.
#include "buildings/MapSpawner.h"
#include "database/DatLoader.h"
#include "database/Data_World.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"

#include <cmath>

namespace unit_wildlife {

// Half the side of the search square for horses and animals, so they react to units up to 10 away
// along each axis. Creatures take their distance from their record instead.
constexpr float kReactionHalfSide = 10.0f;
constexpr uint32_t kMostFollowers = 2;
// Lies outside the states 25 and 26 that the animal reactions accept, so a tamed animal stops
// reacting.
constexpr int32_t kTamedState = 27;

int IsTameableType(int32_t type) {
    return type == kUnitTypeHerdAnimal || type == kUnitTypeDoomedFollower ||
           type == kUnitTypeFollowerAnimal;
}

// Without a base order the result is -1, which matches none of the states the reactions test for.
int32_t BaseState(const Unit& unit) {
    const OrderNode* pBase = unit.m_OrderHandler.GetBaseOrder();
    return pBase ? pBase->m_Order.m_Params[1] : -1;
}

struct Candidates {
    uint32_t m_Keys[kUnitPoolSize];
    uint32_t m_Count = 0;
};

int Collect(uint32_t key, void* pUser) {
    Candidates& c = *static_cast<Candidates*>(pUser);
    // A key that arrives when the array is full is dropped, and the result stays 1.
    if (c.m_Count < kUnitPoolSize) c.m_Keys[c.m_Count++] = key;
    return 1;
}

// The nearest living unit other than this one within the square that the test accepts. The
// index answers by its quantised boxes; the square itself is checked exactly here.
template <class Test> Unit* FindNearest(Unit& self, float halfSide, const Test& accepts) {
    SweepIndex& index = gSweepIndexes[kSweepUnits];
    // An index with no quantum is not queried. The negated comparison refuses a NaN distance as
    // well as zero and negative ones.
    if (!index.GetQuantum() || !(halfSide > 0.0f)) return nullptr;
    // Static to keep the large array off the stack. A test must not start another search with the
    // same test type, since that would overwrite the list being walked here.
    static Candidates s_Candidates;
    s_Candidates.m_Count = 0;
    const K_Vector3 at = self.m_Position;
    index.QueryRect(Collect, &s_Candidates,
                    SweepRect{at.x - halfSide, at.y - halfSide, at.x + halfSide, at.y + halfSide});
    Unit* pBest = nullptr;
    float best = 0.0f;
    for (uint32_t i = 0; i < s_Candidates.m_Count; ++i) {
        Unit* p = gUnitManager.GetUnitByIndex(s_Candidates.m_Keys[i]);
        if (!p || p == &self || p->m_Released || p->IsDeadOrDying()) continue;
        const float dx = p->m_Position.x - at.x, dy = p->m_Position.y - at.y;
        // The area is a square, not a circle: with a half side of 10 a unit at (10, 10) still
        // counts, though it is about 14.1 away.
        if (std::fabs(dx) > halfSide || std::fabs(dy) > halfSide) continue;
        const float d = dx * dx + dy * dy;
        // The distance is compared before the test runs, so the test is asked only about units
        // that would replace the best one.
        if (pBest && d >= best) continue;
        if (!accepts(*p)) continue;
        pBest = p;
        best = d;
    }
    return pBest;
}

} // namespace unit_wildlife

int Unit::HorseReact() {
    using namespace unit_wildlife;
    if (!IsHorseType(m_Type) || m_pClaimer) return 0;
    const int32_t state = BaseState(*this);
    if (state != 16 && state != 17 && state != 18) return 0;
    // Other wild horses do not frighten this one, even while attacking. Any other unit does so by
    // its current attack order or by its type.
    Unit* pThreat = FindNearest(*this, kReactionHalfSide, [](Unit& u) -> int {
        if (u.m_Type == kUnitTypeWildHorse) return 0;
        return u.GetCurrentOrderType() == UnitOrders_Attack ||
               gCombatSeams.m_pCombat->IsHorseScaringType(u.m_Type);
    });
    if (!pThreat) return 0;
    const K_Vector3 from = pThreat->m_Position;
    Flee(&from);
    return 1;
}

int Unit::AnimalReact() {
    using namespace unit_wildlife;
    if (!IsTameableType(m_Type) || m_pClaimer) return 0;
    const int32_t state = BaseState(*this);
    if (state != 25 && state != 26) return 0;
    // Hunters are looked for first: with both a hunter and a tamer in reach the animal attacks and
    // is not tamed.
    Unit* pHunter = FindNearest(*this, kReactionHalfSide, [](Unit& u) {
        return !IsTameableType(u.m_Type) && gCombatSeams.m_pCombat->IsHunterType(u.m_Type);
    });
    if (pHunter) {
        PushAttack(pHunter, 0, 1, GetOrderMode(), 1);
        return 1;
    }
    Unit* pTamer = FindNearest(*this, kReactionHalfSide, [](Unit& u) {
        return u.m_Type == kUnitTypeTamer && u.m_Followers.GetCount() < kMostFollowers;
    });
    if (!pTamer) return 0;
    const int32_t limit = gCombatSeams.m_pCombat->GetTameLimit(pTamer->m_Type);
    // The type's own limit is checked only for the tamer already chosen, so a full one ends the
    // reaction without trying a farther tamer. Both sides are widened to 64 bits so that a
    // negative limit compares as negative and refuses.
    if (int64_t(pTamer->m_Followers.GetCount()) >= int64_t(limit)) return 0;
    gUnitManager.SetUnitPlayer(this, pTamer->m_Player);
    pTamer->m_Followers.AddTail(this);
    // The claimer makes later calls of AnimalReact return at once, so the animal cannot join a
    // second tamer's list.
    m_pClaimer = pTamer;
    m_Tamed = 1;
    ClearOrders();
    if (OrderNode* pBase = m_OrderHandler.GetBaseOrder()) {
        pBase->m_Order.m_Params[0] = -1;
        pBase->m_Order.m_Params[1] = kTamedState;
    }
    return 1;
}

int Unit::HunterAnimalReact() {
    using namespace unit_wildlife;
    if (m_Type != kUnitTypeHuntingAnimal || m_pClaimer) return 0;
    const int32_t state = BaseState(*this);
    if (state != 25 && state != 26) return 0;
    const int32_t player = m_Player;
    Unit* pPrey = FindNearest(*this, kReactionHalfSide, [player](Unit& u) {
        return u.m_Player != player && !u.IsAlliedWith(player) &&
               u.m_Type != kUnitTypeHuntingAnimal;
    });
    if (!pPrey) return 0;
    PushAttack(pPrey, 0, 1, GetOrderMode(), 1);
    return 1;
}

int Unit::CreatureReact() {
    using namespace unit_wildlife;
    if (!IsCreature() && !m_TemporaryCreature) return 0;
    if (BaseState(*this) != 30) return 0;
    const int32_t row =
        m_TemporaryCreature ? 0 : MapSpawner::GetAmbientRowOfKind(MapSpawner::GetCreatureKind(m_Type));
    // A negative row means no record, and then the creature does not react. Temporary creatures
    // use row 0 whatever their type.
    const Data_AmbientLife* pRow = row >= 0 ? gDatLoader.FindAmbientLifeRecord(row) : nullptr;
    if (!pRow) return 0;
    Unit* pThreat = FindNearest(*this, pRow->m_Open6,
                                [](Unit& u) { return !u.IsCreature() && !u.m_TemporaryCreature; });
    if (!pThreat) return 0;
    const K_Vector3 from = pThreat->m_Position;
    Flee(&from);
    return 1;
}
