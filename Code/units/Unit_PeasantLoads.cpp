// What peasants and their pack horses carry: rice and water in thousandths of a unit, clamped to
// the clan's capacities; loads dropped on the ground as load objects of whole units; loads handed
// to the owner when a peasant is called away while handing them over.
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Matrix.h"
#include "units/EconomyLedger.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/WorldSeams.h"

EconomyLedgerTap* gEconomyLedgerTap = nullptr;

namespace unit_loads {

constexpr int32_t kHandingOverRice = 62;
constexpr int32_t kHandingOverWater = 67;

// Whole units to thousandths, in 64 bits and capped: 5 gives 5000, while 4294968 would exceed 32
// bits and gives 0xFFFFFFFF. Zero and negative values give 0.
uint32_t Capacity(int32_t wholeUnits) {
    if (wholeUnits <= 0) return 0;
    const uint64_t thousandths = uint64_t(wholeUnits) * 1000u;
    return thousandths > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(thousandths);
}

// Takes 64 bits so that a sum of two 32-bit loads is cut to the capacity and does not wrap.
uint32_t Clamp(uint64_t amount, uint32_t capacity) {
    return amount > capacity ? capacity : uint32_t(amount);
}

// A load object of `amount` thousandths at (x, y) on the ground. Less than one unit makes no
// load: the fraction is lost either way, and an empty load would only draw peasants to it.
void CreateLoad(int32_t player, int32_t type, uint32_t amount, float x, float y) {
    const int rice = type == kObjectTypeRiceLoad;
    const uint32_t units = amount / 1000u;
    // An amount of 2750 makes a load of 2 units, and the remaining 750 goes into the ledger as
    // lost.
    NoteEconomyFlow(player, rice, EconomyFlow::kBelowUnitLost, amount % 1000u);
    if (units == 0) return;
    K_Matrix transform;
    transform.SetIdentity();
    transform.SetTranslation(K_Vector3(x, y, GetTerrainSeam().GetHeight(x, y)));
    Object* pLoad = gObjectManager.CreateObject(type, -1, transform, -1);
    if (!pLoad) {
        // Callers clear the carried amount whether or not an object was made, so the whole units
        // are recorded as lost here.
        NoteEconomyFlow(player, rice, EconomyFlow::kNoLoadMade, uint64_t(units) * 1000u);
        return;
    }
    // The object holds its amount in 16.16: 3 units become 196608. From 32768 units on the value
    // no longer fits and is capped.
    const int64_t fixed = int64_t(units) << 16;
    pLoad->SetAmount(fixed > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(fixed));
}

int32_t LoadMaximum(int32_t type) {
    const Data_Objects* pRow = gDatLoader.FindObjectsRecord(type);
    return pRow ? pRow->m_MaxAmount : 0;
}

// Loads of at most the load type's maximum in a row next to the horse: the k-th at
// (x + start + step k, y - 0.5). A maximum of 0 or less drops one load holding everything.
void DropInRow(int32_t player, uint32_t& carried, int32_t type, const K_Vector3& at, float start, float step) {
    // A type without a row has a maximum of 0, which leads to the single load.
    const uint32_t most = Capacity(LoadMaximum(type));
    // With a maximum of 5, 12000 carried, start -1.2 and step 0.6, this drops 5, 5 and 2 units at
    // x offsets -0.6, 0 and 0.6. The reference counts down to 0, which both ends the loop and
    // empties the carrier.
    for (uint32_t k = 1; carried != 0; ++k) {
        const uint32_t amount = (most == 0 || carried < most) ? carried : most;
        CreateLoad(player, type, amount, at.x + start + step * float(k), at.y - 0.5f);
        carried -= amount;
    }
}

// A claimed unit of any other type, wild horses included, is not treated as carrying loads.
Unit* PackHorseOf(const Unit& unit) {
    Unit* pHorse = unit.GetClaimedHorse();
    return pHorse && pHorse->m_Type == kUnitTypeHorse ? pHorse : nullptr;
}

// The owner may be null; HandLoadsTo then clears the loads without crediting anyone. The entrance
// is released last, as the peasant is being called away from it.
void HandOver(Unit& unit, int rice, int water) {
    Player* pOwner = gPlayerManager.GetPlayer(unit.m_Player);
    if (rice) unit.HandLoadsTo(pOwner, 1);
    if (water) unit.HandLoadsTo(pOwner, 0);
    unit.ReleaseEntrance();
}

int IsAnyOf(int32_t type, std::initializer_list<int32_t> types) {
    for (int32_t t : types)
        if (t == type) return 1;
    return 0;
}

} // namespace unit_loads

// Seen from the horse's side: it must be claimed, and by a peasant. PackHorseOf finds the same
// pair from the peasant's side.
int Unit::IsPackHorse() const {
    return m_Type == kUnitTypeHorse && m_pClaimer && m_pClaimer->IsPeasant();
}

// Returns whole units, while carried amounts are in thousandths. Going through Capacity turns
// negative values into 0 and limits the result to 4294967, so converting back to thousandths
// cannot overflow 32 bits.
uint32_t Unit::GetRiceCapacity() const {
    const Data_Clans* pRow = GetClanRecord();
    if (!pRow) return 0;
    if (IsPeasant()) return unit_loads::Capacity(pRow->m_UnitTimerCap1) / 1000u;
    if (IsPackHorse()) return unit_loads::Capacity(pRow->m_HorseTimerCap1) / 1000u;
    return 0;
}

uint32_t Unit::GetWaterCapacity() const {
    const Data_Clans* pRow = GetClanRecord();
    if (!pRow) return 0;
    if (IsPeasant()) return unit_loads::Capacity(pRow->m_UnitTimerCap2) / 1000u;
    if (IsPackHorse()) return unit_loads::Capacity(pRow->m_HorseTimerCap2) / 1000u;
    return 0;
}

// With a capacity of 5, setting 7000 stores 5000. A unit that is neither a peasant nor a pack
// horse has a capacity of 0 and ends up with nothing.
void Unit::SetRice(uint32_t amount) {
    m_CarriedRice = unit_loads::Clamp(amount, unit_loads::Capacity(int32_t(GetRiceCapacity())));
}

void Unit::SetWater(uint32_t amount) {
    m_CarriedWater = unit_loads::Clamp(amount, unit_loads::Capacity(int32_t(GetWaterCapacity())));
}

void Unit::FillWater() {
    const uint32_t before = m_CarriedWater;
    SetWater(GetWaterCapacity() * 1000u);
    // Only the gain is recorded: filling from 2000 to 5000 notes 3000, and a peasant already full
    // notes nothing.
    if (m_CarriedWater > before)
        NoteEconomyFlow(m_Player, 0, EconomyFlow::kFromWell, m_CarriedWater - before);
}

void Unit::AddRice(uint32_t amount) {
    m_CarriedRice = unit_loads::Clamp(uint64_t(m_CarriedRice) + amount,
                                      unit_loads::Capacity(int32_t(GetRiceCapacity())));
}

void Unit::AddWater(uint32_t amount) {
    m_CarriedWater = unit_loads::Clamp(uint64_t(m_CarriedWater) + amount,
                                       unit_loads::Capacity(int32_t(GetWaterCapacity())));
}

void Unit::SubtractRice(uint32_t amount) {
    // Taking more than is carried leaves 0 and does not wrap around.
    m_CarriedRice -= amount < m_CarriedRice ? amount : m_CarriedRice;
}

void Unit::SubtractWater(uint32_t amount) {
    m_CarriedWater -= amount < m_CarriedWater ? amount : m_CarriedWater;
}

// Creates the load only. The carried amount is unchanged, so the caller has to clear it or the
// goods exist twice.
void Unit::DropRiceHere(uint32_t amount) {
    unit_loads::CreateLoad(m_Player, kObjectTypeRiceLoad, amount, m_Position.x, m_Position.y);
}

void Unit::DropWaterHere(uint32_t amount) {
    unit_loads::CreateLoad(m_Player, kObjectTypeWaterLoad, amount, m_Position.x, m_Position.y);
}

void Unit::DropRiceAt(uint32_t amount, float x, float y) {
    unit_loads::CreateLoad(m_Player, kObjectTypeRiceLoad, amount, x, y);
}

void Unit::DropWaterAt(uint32_t amount, float x, float y) {
    unit_loads::CreateLoad(m_Player, kObjectTypeWaterLoad, amount, x, y);
}

void Unit::DropRice() {
    // The peasant's own rice decides: if it carries none, the horse's load stays where it is.
    if (!IsPeasant() || m_CarriedRice == 0) return;
    DropRiceHere(m_CarriedRice);
    m_CarriedRice = 0;
    // The horse's rice is laid out beside the horse in loads of limited size, unlike the
    // peasant's, which falls as one load. DropInRow empties the horse through the reference.
    if (Unit* pHorse = unit_loads::PackHorseOf(*this))
        unit_loads::DropInRow(m_Player, pHorse->m_CarriedRice, kObjectTypeRiceLoad, pHorse->m_Position,
                              -1.2f, 0.6f);
}

// Works as DropRice does, with a tighter row: the first three loads lie at x offsets -0.5, 0 and
// 0.5 from the horse.
void Unit::DropWater() {
    if (!IsPeasant() || m_CarriedWater == 0) return;
    DropWaterHere(m_CarriedWater);
    m_CarriedWater = 0;
    if (Unit* pHorse = unit_loads::PackHorseOf(*this))
        unit_loads::DropInRow(m_Player, pHorse->m_CarriedWater, kObjectTypeWaterLoad, pHorse->m_Position,
                              -1.0f, 0.5f);
}

// Whole units of this peasant's and its pack horse's rice (or water) to `pOwner`'s stock; what is
// below a unit is lost, and all of it without an owner.
void Unit::HandLoadsTo(Player* pOwner, int rice) {
    // The second entry is null without a pack horse and is then skipped.
    for (Unit* pCarrier : {this, unit_loads::PackHorseOf(*this)}) {
        if (!pCarrier) continue;
        // A reference, so clearing it below empties the right carrier.
        uint32_t& carried = rice ? pCarrier->m_CarriedRice : pCarrier->m_CarriedWater;
        if (pOwner) {
            // From 3400 carried the owner gets 3 and 400 is noted as lost. Each carrier is rounded
            // down separately, so 600 on the peasant and 600 on the horse yield nothing.
            if (rice) pOwner->AddRice(carried / 1000u, 1);
            else pOwner->AddWater(carried / 1000u, 1);
            NoteEconomyFlow(m_Player, rice, EconomyFlow::kBelowUnitLost, carried % 1000u);
        } else {
            NoteEconomyFlow(m_Player, rice, EconomyFlow::kNoOwner, carried);
        }
        carried = 0;
    }
}

// Decides by the new order's type what happens to the loads, and by the animation still showing
// whether they go to the owner or to the ground. It therefore has to run before the animation of
// the old order is replaced.
void Unit::HandleLoadsOnOrderChange(const UnitOrder* pNewOrder) {
    using namespace unit_loads;
    if (!IsPeasant() || !pNewOrder || pNewOrder->m_Type == -1) return;
    const int32_t type = pNewOrder->m_Type;
    const int32_t state = m_AnimationState;
    // For these orders the peasant keeps what it carries.
    if (type < UnitOrders_Move || type > UnitOrders_LeaveWatchtower || type == UnitOrders_Stop ||
        (type >= UnitOrders_HorseLife && type <= UnitOrders_EnterStable) ||
        type == UnitOrders_FinishSwing ||
        (type >= UnitOrders_Train && type <= kInvalidUnitOrderType))
        return;
    // A move with a command value of 0 keeps the loads; other moves go on to the rules below.
    if (type == UnitOrders_Move && pNewOrder->m_CommandValue == 0) return;
    // These orders deal with water, so water is kept and only rice goes. A peasant caught handing
    // over rice finishes that at once, and nothing falls on the ground.
    if (IsAnyOf(type, {UnitOrders_ExtinguishFire, UnitOrders_PeasantAI_GatherWater, 15,
                       UnitOrders_PeasantAI_WaterRice})) {
        if (state == kHandingOverRice) HandOver(*this, 1, 0);
        else DropRice();
        return;
    }
    // The mirror case: harvesting keeps the rice and gets rid of the water.
    if (type == UnitOrders_HarvestRice || type == 16) {
        if (state == kHandingOverWater) HandOver(*this, 0, 1);
        else DropWater();
        return;
    }
    // For the remaining orders neither load is kept. If either was being handed over, both go to
    // the owner, including the one whose turn had not come.
    if (state == kHandingOverRice || state == kHandingOverWater) {
        HandOver(*this, 1, 1);
        return;
    }
    DropRice();
    DropWater();
}
