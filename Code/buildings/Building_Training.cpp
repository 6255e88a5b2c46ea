// Training, equipping and research in a building, the units it holds, and every unit that
// comes out: placed at the exit, given back its queued orders and sent to the rally point.
#include "buildings/Building.h"

#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_MathFunctions.h"
#include "net/Turns.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <cmath>

namespace building_training_internal {
// Length of one turn in 16.16 seconds, the unit StepFor needs to turn a time into progress per
// turn.
constexpr int32_t kTurnSeconds = int32_t(Turns::kTurnSecondsFixed);
// 100 percent in 16.16, which is 6553600. The training, equipping and research counters all run
// from 0 up to this value.
constexpr int32_t kHundred = 100 << 16;
// Stands for "no time found". It is negative, so StepFor takes its zero-or-less path and the work
// completes in one turn.
constexpr int32_t kNoTime = -65535;

// A learned technique of the clan's ranges, walked in id order (expansion ids after the base).
template <class Visit> void ForClanTechniques(int32_t clan, Visit visit) {
    // The defaults matter for a clan without a case below: the base range 0 to 0 still visits
    // technique 0, while the expansion range -1 to -2 is empty.
    int32_t first = 0, last = 0, expFirst = -1, expLast = -2;
    switch (clan) {
    case 0: first = 0, last = 24, expFirst = 70, expLast = 72; break;
    case 2: first = 40, last = 54, expFirst = 76, expLast = 78; break;
    case 3: first = 25, last = 39, expFirst = 73, expLast = 75; break;
    case 5: first = 55, last = 69, expFirst = 79, expLast = 81; break;
    default: break;
    }
    for (int32_t t = first; t <= last; ++t) visit(t);
    if (IsExpansionGame())
        for (int32_t t = expFirst; t <= expLast; ++t) visit(t);
}

// Progress per turn toward 100 percent for a time in 16.16 seconds; a time of 0 or less (no
// pair, factor 0) completes in one turn rather than dividing by it.
int32_t StepFor(int32_t time) {
    if (time <= 0) return kHundred;
    // For a time of 20 seconds the step is 5 percent for each second that a turn lasts. Both
    // operands and the result are 16.16.
    return FixedDiv(FixedMul(kHundred, kTurnSeconds), time);
}

// The computer players' speed-up by their intelligence (never player 9's).
int IsComputerOwner(int32_t owner) {
    return owner != kWildPlayer && gPlayerManager.IsComputerPlayer(owner) && gPlayerManager.IsPlayerActive(owner);
}

// Returns a 16.16 multiplier for the training step. Owners that are not active computer players
// get 65536, which leaves the step unchanged.
int32_t ComputerFactor(int32_t owner) {
    if (!IsComputerOwner(owner)) return 65536;
    const float intelligence = gPlayerServices->GetComputerIntelligence(owner);
    // Adding 0.5 before the floor rounds to the nearest fixed value. An intelligence of 50 gives
    // 1.5, which is 98304.
    return int32_t(std::floor(65536.0f * (1.0f + intelligence / 100.0f) + 0.5f));
}

// Turns a percentage in 16.16 into a fraction from 0 to 65536. The factor 655 is slightly under
// one hundredth of 65536, so 50 percent (3276800) gives 32750 and a full counter gives 65500. The
// clamp covers counters that have run past 100 percent while waiting for a spawn.
int32_t ClampProgress(int32_t progress) {
    const int32_t f = FixedMul(progress, 655);
    return f < 0 ? 0 : (f > 65536 ? 65536 : f);
}

// The building's empty handle is answered here with null, without a lookup.
Unit* UnitOf(uint32_t handle) {
    return handle == kBuildingNoHandle ? nullptr : GetUnitByHandle(handle, 0);
}
} // namespace building_training_internal

// The unit type that the given type becomes here, or -1 when the building has no record or no pair
// for it. The first matching pair wins. AcceptUnitForTraining uses -1 to turn a unit away, and
// UpdateTraining asks again at the end to learn what to spawn.
int32_t Building::GetTrainingResult(int32_t unitType) const {
    if (!m_pTypeRecord) return -1;
    for (const Data_Buildings::TrainingPair& pair : m_pTypeRecord->m_Training)
        if (pair.m_UnitIn == unitType) return pair.m_UnitOut;
    return -1;
}

// The reverse question to GetTrainingResult: it matches the type that comes out, not the one that
// goes in. Peasant huts answer no whatever pairs their record holds.
int Building::CanProduceUnitType(int32_t unitType) const {
    if (!m_pTypeRecord || IsPeasantHut(1)) return 0;
    for (const Data_Buildings::TrainingPair& pair : m_pTypeRecord->m_Training)
        if (pair.m_UnitOut == unitType) return 1;
    return 0;
}

// Gives 16.16 seconds for the unit type going in: the pair's time multiplied by a technique
// factor. Without a record, an owner or a pair it gives kNoTime. A pair of 20 seconds with a
// factor of 0.75 takes 15 seconds.
int32_t Building::GetTrainingTime(int32_t unitType) const {
    using namespace building_training_internal;
    const Player* pOwner = gPlayerManager.GetPlayer(m_Owner);
    if (!m_pTypeRecord || !pOwner) return kNoTime;
    const Data_Buildings::TrainingPair* pPair = nullptr;
    for (const Data_Buildings::TrainingPair& pair : m_pTypeRecord->m_Training)
        if (pair.m_UnitIn == unitType) {
            pPair = &pair;
            break;
        }
    if (!pPair) return kNoTime;
    // Only the first four pairs let a technique shorten the training.
    int32_t output = -1;
    // For a pair beyond the fourth, output stays -1 and the visitor below skips every technique,
    // so the factor remains 1.0.
    for (int k = 0; k < 4 && output == -1; ++k)
        if (m_pTypeRecord->m_Training[k].m_UnitIn == unitType) output = m_pTypeRecord->m_Training[k].m_UnitOut;
    int32_t factor = 65536;
    const int32_t clan = pOwner->GetClan();
    ForClanTechniques(clan, [&](int32_t t) {
        if (!pOwner->HasTechnique(t) || output == -1) return;
        const Data_Techniques* pT = gDatLoader.FindTechniquesRecord(t);
        if (!pT || pT->m_Building != m_Type) return;
        // A technique of this building type counts when it names the owner's clan, or when one of
        // its unit types is the one coming out. The type going in is not compared.
        int applies = pT->m_Clan != -1 && pT->m_Clan == clan;
        for (int32_t u : pT->m_UnitType) applies |= u == output;
        if (!applies) return;
        const int32_t kinds[4] = {pT->m_EffectKind1, pT->m_EffectKind2, pT->m_EffectKind3, pT->m_EffectKind4};
        const float values[4] = {pT->m_EffectValue1, pT->m_EffectValue2, pT->m_EffectValue3, pT->m_EffectValue4};
        // A matching effect replaces the factor instead of multiplying it, so the last one in
        // visiting order decides. With 0.8 from a base technique and 0.5 from an expansion one,
        // the result is 0.5.
        for (int e = 0; e < 4; ++e)
            if (kinds[e] == 11) factor = FloatToFixed(values[e]);
    });
    return FixedMul(factor, FloatToFixed(float(pPair->m_Time)));
}

// The record holds whole seconds, converted here to 16.16. An id of -1 or one without a record
// gives kNoTime, which StepFor completes in one turn.
int32_t Building::GetResearchTime(int32_t techniqueId) const {
    const Data_Techniques* pT = techniqueId == -1 ? nullptr : gDatLoader.FindTechniquesRecord(techniqueId);
    return pT ? IntToFixed(pT->m_ResearchTime) : building_training_internal::kNoTime;
}

// Same contract as GetResearchTime, but for gear: m_Open9 is used as the time in whole seconds,
// and an id of -1 gives kNoTime.
int32_t Building::GetEquipTime(int32_t gearId) const {
    const Data_RiziruGear* pGear = gearId == -1 ? nullptr : gDatLoader.FindRiziruGearRecord(gearId);
    return pGear ? IntToFixed(pGear->m_Open9) : building_training_internal::kNoTime;
}

// Progress as a 16.16 fraction. A unit inside comes first, and its counter serves both training
// and equipping. Otherwise the first held unit's second word is read on the same 0 to kHundred
// scale. Technique research has its own counter and is not reported here.
int32_t Building::GetProgress() const {
    using namespace building_training_internal;
    if (m_UnitTypeInside != -1) return ClampProgress(m_TrainingProgress);
    if (m_HoldingUnits && m_HeldUnits.GetHeadNode()) return ClampProgress(m_HeldUnits.GetHeadNode()->m_Data.m_Words[1]);
    return 0;
}

int32_t Building::GetResearchProgress() const {
    return HasResearchItem() ? building_training_internal::ClampProgress(m_ResearchProgress) : 0;
}

// One unit at a time may claim the entrance. A second call is refused until the claim is released,
// even when it comes from the unit that already holds it. TakeUnitInside writes the same handle,
// so the entrance also stays claimed during the work.
int Building::ReserveEntrance(uint32_t unit, int32_t value) {
    if (m_UnitInside != kBuildingNoHandle) return 0;
    m_UnitInside = unit;
    m_EntranceOrderValue = value;
    return 1;
}

void Building::ReleaseEntrance() {
    m_UnitInside = kBuildingNoHandle;
    m_EntranceOrderValue = -1;
}

// The orders that go in through the entrance: stable, train, gear, tower, dock.
void Building::ExpireEntranceReservation() {
    // A unit that is really inside keeps the entrance. Only a claim by a unit still on its way can
    // expire.
    if (m_UnitInside == kBuildingNoHandle || HasUnitInside()) return;
    const Unit* pUnit = building_training_internal::UnitOf(m_UnitInside);
    if (pUnit && !pUnit->IsDeadOrDying()) {
        // The whole queue is searched, not just the current order, so a unit delayed by something
        // else keeps its claim as long as an entering order for this building is still queued. A
        // dead or vanished unit falls through to the release.
        for (uint32_t i = 0; i < pUnit->GetOrderCount(); ++i) {
            const UnitOrder* pOrder = pUnit->GetOrderByIndex(i);
            if (!pOrder || uint32_t(pOrder->m_Params[0]) != GetHandle()) continue;
            const int32_t t = pOrder->m_Type;
            if (t == 23 || t == 27 || t == 28 || t == 34 || t == 45) return;
        }
    }
    ReleaseEntrance();
}

// Takes the unit in for training and returns 1, or returns 0 with nothing spent. The checks, the
// saving of orders and the payment all come before TakeUnitInside, which records the unit's state
// for the one that will replace it.
int Building::AcceptUnitForTraining(Unit* pUnit) {
    if (!pUnit || m_UnitTypeInside != -1 || IsDestroyed() || HasResearchItem()) return 0;
    const int32_t output = GetTrainingResult(pUnit->m_Type);
    // This type cannot be trained here, so its current order is dropped. The other refusals in
    // this method do not pop the order.
    if (output == -1) {
        pUnit->PopOrder();
        return 0;
    }
    Player* pOwner = gPlayerManager.GetPlayer(m_Owner);
    if (!pOwner) return 0;
    const int32_t rice = gUnitManager.GetRiceCost(m_Owner, output, m_Type);
    const int32_t water = gUnitManager.GetWaterCost(m_Owner, output, m_Type);
    // Both resources are tested before either is spent, so a lack of water costs no rice.
    if (pOwner->GetRice() < uint32_t(rice) || pOwner->GetWater() < uint32_t(water)) {
        gBuildingSeams.m_pPresentation->CannotAfford(this, pUnit, pOwner->GetRice() < uint32_t(rice),
                                                     pOwner->GetWater() < uint32_t(water));
        TellCostsShort(pUnit, uint32_t(rice), uint32_t(water));
        return 0;
    }
    // The queued orders below the current one, base first, so that they come back in the
    // sequence they had.
    m_CarriedOrders.ClearOrders();
    const uint32_t count = pUnit->GetOrderCount();
    // Index 0 is the current order, the one that brought the unit in, and is left out. With four
    // orders the loop visits 3, 2 and 1.
    for (uint32_t i = count; i-- > 1;) {
        const UnitOrder* pOrder = pUnit->GetOrderByIndex(i);
        if (!pOrder) continue;
        const int32_t type = pOrder->m_Type;
        const int always = type == UnitOrders_Move || type == UnitOrders_AbsorbUnit;
        // An order to enter a building is carried only when it aims at another one. Carried back
        // for this building, it would send the finished unit in here again.
        const int elsewhere = (type == UnitOrders_EnterStable || type == UnitOrders_EnterToTrain ||
                               type == UnitOrders_Train || type == UnitOrders_EnterWatchtower ||
                               type == UnitOrders_EnterToDock) &&
                              uint32_t(pOrder->m_Params[0]) != GetHandle();
        if (always || elsewhere) m_CarriedOrders.PushOrder(pOrder, 1);
    }
    StartWorkingEffects();
    StopGroup2Effects();
    pOwner->SpendRice(uint32_t(rice));
    pOwner->SpendWater(uint32_t(water));
    TakeUnitInside(pUnit);
    return 1;
}

// Records what is needed to make a unit again, because the one that comes out is created anew by
// SpawnUnit. All values are read from the unit before UnitWentIn is told. The caller must already
// have paid and checked that the place is empty, since the fields are overwritten.
void Building::TakeUnitInside(Unit* pUnit) {
    m_UnitTypeInside = pUnit->m_Type;
    m_UnitHandleInside = m_UnitInside = pUnit->GetHandle();
    m_TrainingProgress = 0;
    m_SavedHealth = pUnit->m_Health;
    m_SavedStamina = pUnit->m_Stamina;
    m_SavedWarPartyMark = pUnit->m_WarParty;
    pUnit->GetControlGroups(m_SavedUnitValues[0], m_SavedUnitValues[1]);
    // The mount is remembered by handle, so that SendUnitToRallyPoint can look it up again and
    // notice if it has died or found another rider.
    m_RiddenHorseHandle = pUnit->m_pMount ? pUnit->m_pMount->GetHandle() : kBuildingNoHandle;
    // Cleared first, so that a unit without battle gear cannot inherit the values of the one
    // before it. CancelWork reads -1 as nothing to restore.
    m_SavedBattleGear = -1;
    m_SavedBattleGearValue = 0;
    gBuildingSeams.m_pGear->GetUnitGear(pUnit, m_SavedBattleGear, m_SavedBattleGearValue);
    gBuildingSeams.m_pPresentation->UnitWentIn(this, pUnit);
}

int Building::HasComputerOwner() const {
    return building_training_internal::IsComputerOwner(m_Owner);
}

// The rice and water a unit's costs lack, to the owner's computer player.
void Building::TellCostsShort(Unit* pUnit, uint32_t rice, uint32_t water) {
    const Player* pOwner = gPlayerManager.GetPlayer(m_Owner);
    if (!pOwner || !HasComputerOwner()) return;
    // The values are unsigned, so a covered cost must give 0 here instead of wrapping. A cost of
    // 100 with 60 in store gives 40; with 150 in store it gives 0.
    const uint32_t riceShort = rice > pOwner->GetRice() ? rice - pOwner->GetRice() : 0;
    const uint32_t waterShort = water > pOwner->GetWater() ? water - pOwner->GetWater() : 0;
    gBuildingSeams.m_pManagers->TellCostsShort(this, pUnit, riceShort, waterShort);
}

// Forgets the unit and frees the entrance for the next one. Call it only after the spawn and after
// the saved values have been copied: SendUnitToRallyPoint still needs the horse's handle, and the
// callers need the health, war party and control groups. It leaves m_ResearchItem and the carried
// orders alone.
void Building::EmptyUnitInside() {
    m_UnitInside = m_UnitHandleInside = kBuildingNoHandle;
    m_UnitTypeInside = -1;
    m_TrainingProgress = 0;
    m_SavedHealth = m_SavedStamina = 0;
    m_EntranceOrderValue = m_SavedWarPartyMark = -1;
    m_RiddenHorseHandle = kBuildingNoHandle;
    m_SavedUnitValues[0] = m_SavedUnitValues[1] = -1;
    m_SavedBattleGear = -1;
    m_SavedBattleGearValue = 0;
}

void Building::UpdateTraining(uint32_t) {
    using namespace building_training_internal;
    if (m_UnitTypeInside == -1) {
        // With no unit inside, the effects may still belong to research or to held units, so they
        // stop only when neither is present.
        if (!HasResearchItem() && !m_HoldingUnits) StopWorkingEffects();
        return;
    }
    StartWorkingEffects();
    int32_t step = StepFor(GetTrainingTime(m_UnitTypeInside));
    // The computer player's factor is applied to training alone; equipping and research use the
    // plain step. A factor of 1.5 turns a step of 2 percent into 3.
    step = FixedMul(step, ComputerFactor(m_Owner));
    m_TrainingProgress += step;
    if (m_TrainingProgress < kHundred) return;
    StopWorkingEffects();
    // On failure the unit type and the full counter stay as they are, so the next update reaches
    // this point again.
    Unit* pNew = SpawnUnit(GetTrainingResult(m_UnitTypeInside), m_Owner);
    if (!pNew) return; // tried again next turn
    // SpawnUnit has already given the unit its rally orders. Carried orders, if there are enough
    // of them, replace those.
    GiveBackCarriedOrders(pNew);
    gBuildingSeams.m_pPresentation->MinimapPing(this);
    // Control groups and war party pass to the new unit, but the saved health and stamina do not:
    // it is of another type and keeps the values it was created with.
    pNew->SetControlGroups(m_SavedUnitValues[0], m_SavedUnitValues[1]);
    gPlayerManager.AddStat(m_Owner, kStatUnitsTrained);
    pNew->m_WarParty = m_SavedWarPartyMark;
    NoteUnitStateChange();
    if (HasComputerOwner()) gBuildingSeams.m_pManagers->TellUnitFromBuilding(this, pNew);
    EmptyUnitInside();
    // Runs after the place is emptied and has an effect only for a herd leader coming out of a
    // herd stable.
    LeadStabledHorsesOut(pNew);
    gBuildingSeams.m_pPresentation->UnitCameOut(this, pNew);
}

// The equipping counterpart of AcceptUnitForTraining. The gear is chosen by the unit and the
// building's type, and its record sets the price. Nothing is spent unless both rice and water
// suffice.
int Building::AcceptUnit(Unit* pUnit) {
    if (!pUnit || HasUnitInside() || IsDestroyed() || pUnit->IsFree() || pUnit->IsDeadOrDying() || HasResearchItem())
        return 0;
    const int32_t gear = gBuildingSeams.m_pGear->GetGearForUnit(pUnit, m_Type);
    const Data_RiziruGear* pGear = gear == -1 ? nullptr : gDatLoader.FindRiziruGearRecord(gear);
    Player* pOwner = gPlayerManager.GetPlayer(m_Owner);
    if (!pGear || !pOwner) return 0;
    const uint32_t rice = uint32_t(pGear->m_RiceCost), water = uint32_t(pGear->m_WaterCost);
    if (pOwner->GetRice() < rice || pOwner->GetWater() < water) {
        gBuildingSeams.m_pPresentation->CannotAfford(this, pUnit, pOwner->GetRice() < rice, pOwner->GetWater() < water);
        TellCostsShort(pUnit, rice, water);
        return 0;
    }
    StartWorkingEffects();
    StopGroup2Effects();
    pOwner->SpendRice(rice);
    pOwner->SpendWater(water);
    TakeUnitInside(pUnit);
    m_ResearchProgress = 0;
    // The field is shared: while a unit is inside it holds a gear id, otherwise a technique id.
    // For a peasant -1 is stored instead of the gear.
    m_ResearchItem = pUnit->IsPeasant() ? -1 : gear;
    return 1;
}

void Building::UpdateEquipping(uint32_t) {
    using namespace building_training_internal;
    StartWorkingEffects();
    // Equipping advances the training counter, not the research one, which is why GetProgress can
    // show it.
    m_TrainingProgress += StepFor(GetEquipTime(m_ResearchItem));
    if (m_TrainingProgress < kHundred) return;
    StopWorkingEffects();
    // The same type comes out that went in, so unlike in training its saved health and stamina are
    // put back below.
    Unit* pUnit = SpawnUnit(m_UnitTypeInside, m_Owner);
    if (!pUnit) return; // tried again next turn
    GiveBackCarriedOrders(pUnit);
    pUnit->m_Health = m_SavedHealth;
    pUnit->m_Stamina = m_SavedStamina;
    pUnit->m_WarParty = m_SavedWarPartyMark;
    NoteUnitStateChange();
    pUnit->SetControlGroups(m_SavedUnitValues[0], m_SavedUnitValues[1]);
    if (HasComputerOwner()) gBuildingSeams.m_pManagers->TellUnitFromBuilding(this, pUnit);
    gBuildingSeams.m_pGear->GiveGear(pUnit, m_Type);
    gPlayerManager.AddStat(m_Owner, kStatGear);
    EmptyUnitInside();
    // EmptyUnitInside does not clear this. Left set with no unit inside, the gear id would be
    // taken by UpdateResearch for a technique.
    m_ResearchItem = -1;
    m_ResearchProgress = 0;
    gBuildingSeams.m_pPresentation->UnitCameOut(this, pUnit);
    if (HasComputerOwner()) gBuildingSeams.m_pManagers->TellUnitEquipped(this, pUnit);
}

void Building::UpdateResearch(uint32_t) {
    using namespace building_training_internal;
    // The item is a technique only while no unit is inside; with one inside it is the gear being
    // fitted.
    if (!HasResearchItem() || m_UnitTypeInside != -1) return;
    m_ResearchProgress += StepFor(GetResearchTime(m_ResearchItem));
    if (m_ResearchProgress < kHundred) return;
    // The id is copied because the field is cleared before the technique is handed to the player.
    // The working effects are not stopped here; UpdateTraining does that on an idle update.
    const int32_t technique = m_ResearchItem;
    m_ResearchProgress = 0;
    m_ResearchItem = -1;
    if (Player* pOwner = gPlayerManager.GetPlayer(m_Owner)) pOwner->LearnTechnique(technique);
    gPlayerManager.AddStat(m_Owner, kStatTechniques);
    gBuildingSeams.m_pPresentation->MinimapPing(this);
}

// Held units are combined with the docking manager; until it lands no building holds any.
int Building::StartResearch(int32_t techniqueId) {
    // Starts from zero and replaces any item already set. It takes no points and does not check
    // for a unit inside, so the caller has to settle both first.
    if (techniqueId == -1 || IsDestroyed()) return 0;
    m_ResearchProgress = 0;
    m_ResearchItem = techniqueId;
    StartWorkingEffects();
    StopGroup2Effects();
    return 1;
}

// Drops the item without any refund; CancelResearch gives the points back before calling it.
void Building::ClearResearch() {
    m_ResearchProgress = 0;
    m_ResearchItem = -1;
    StopWorkingEffects();
    StopGroup2Effects();
}

void Building::CancelResearch() {
    StopWorkingEffects();
    StopGroup2Effects();
    if (IsDestroyed() || !HasResearchItem()) return;
    Player* pOwner = gPlayerManager.GetPlayer(m_Owner);
    const Data_Techniques* pT = gDatLoader.FindTechniquesRecord(m_ResearchItem);
    // The full cost returns to the pool it was paid from, Yang or Yin, and leaves the invested
    // total by the same amount, however far the research had come.
    if (pOwner && pT && pT->m_PointCost > 0) {
        const uint32_t points = uint32_t(pT->m_PointCost);
        if (pT->m_PaidInYang) pOwner->AddToYangPoints(points);
        else pOwner->AddToYinPoints(points);
        pOwner->RemoveInvestedPoints(points);
    }
    // Needs the item's id, so it must come before ClearResearch sets it to -1.
    if (pOwner) pOwner->CancelTechnique(m_ResearchItem, GetHandle());
    ClearResearch();
}

// The unit comes out again with what it took in. A unit that cannot be made stays inside and
// nothing is refunded: the cancel can be tried again.
int32_t Building::CancelWork() {
    StopWorkingEffects();
    StopGroup2Effects();
    if (IsDestroyed()) return 0;
    // Held units go first and end the call, so a unit in training is not looked at in that case.
    // 0xFFFF reports that something was let out, 0 that nothing was.
    if (m_HoldingUnits) {
        ReleaseHeldUnits();
        return 0xFFFF;
    }
    if (m_UnitTypeInside == -1) return 0;
    // The type that went in is made again, not the training result. The refund waits for this to
    // succeed, so repeated attempts cannot pay twice.
    Unit* pUnit = SpawnUnit(m_UnitTypeInside, m_Owner);
    if (!pUnit) return 0;
    Player* pOwner = gPlayerManager.GetPlayer(m_Owner);
    if (IsEquippingUnit()) {
        // The gear's record gives the price to return, so it has to be read before the item is
        // cleared.
        const Data_RiziruGear* pGear = gDatLoader.FindRiziruGearRecord(m_ResearchItem);
        if (pOwner && pGear) {
            pOwner->AddRice(uint32_t(pGear->m_RiceCost), 0);
            pOwner->AddWater(uint32_t(pGear->m_WaterCost), 0);
        }
        m_ResearchItem = -1;
    } else if (const int32_t output = GetTrainingResult(m_UnitTypeInside); pOwner && output != -1) {
        // The price paid was not stored. It is asked for again with the same owner, output and
        // building type that were used on entry.
        pOwner->AddRice(uint32_t(gUnitManager.GetRiceCost(m_Owner, output, m_Type)), 0);
        pOwner->AddWater(uint32_t(gUnitManager.GetWaterCost(m_Owner, output, m_Type)), 0);
    }
    if (m_SavedBattleGear != -1) gBuildingSeams.m_pGear->RestoreGear(pUnit, m_SavedBattleGear, m_SavedBattleGearValue);
    pUnit->m_Health = m_SavedHealth;
    pUnit->m_Stamina = m_SavedStamina;
    pUnit->m_WarParty = m_SavedWarPartyMark;
    NoteUnitStateChange();
    pUnit->SetControlGroups(m_SavedUnitValues[0], m_SavedUnitValues[1]);
    if (HasComputerOwner()) gBuildingSeams.m_pManagers->TellUnitFromBuilding(this, pUnit);
    // Must follow SpawnUnit, whose rally orders are replaced when the unit had orders of its own
    // to resume.
    GiveBackCarriedOrders(pUnit);
    EmptyUnitInside();
    gBuildingSeams.m_pPresentation->UnitCameOut(this, pUnit);
    return 0xFFFF;
}

// Does nothing for a building that is only researching; that work is ended through CancelResearch.
void Building::LetOutUnits() {
    if (m_UnitTypeInside != -1 || m_HoldingUnits) CancelWork();
}

// Creates a unit for the given player, who need not be the owner, and gives it waiting horses and
// its rally orders. It returns null when either player is missing or dead, or when creation fails,
// and leaves the building's saved unit untouched so that the caller can try again.
Unit* Building::SpawnUnit(int32_t unitType, int32_t player) {
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    const Player* pOwner = gPlayerManager.GetPlayer(m_Owner);
    if (!pPlayer || !pOwner || pPlayer->IsDead() || pOwner->IsDead()) return nullptr;
    K_Vector3 spawn;
    // The exit point of the model is preferred. Without one, a free position near the centre is
    // searched for, and the centre itself is the last resort.
    if (!GetBonePointWithFlag(15, spawn)) {
        if (!FindFreePosition(m_Position, 4.0f, spawn, nullptr, 35.0f, nullptr, 0)) spawn = m_Position;
    }
    K_Quaternion identity;
    identity.SetIdentity();
    Unit* pUnit = gUnitManager.CreateUnit(unitType, player, spawn, identity, -1);
    if (!pUnit) return nullptr;
    pUnit->SetPosition(spawn.x, spawn.y, 0.0f);
    if (m_pTypeRecord && m_pTypeRecord->m_SpawnEffect != -1) gBuildingSeams.m_pPresentation->SpawnEffect(this, pUnit);
    // Facing away from the building; a spawn point on the building's centre keeps the identity.
    K_Vector3 away(spawn.x - m_Position.x, spawn.y - m_Position.y, 0.0f);
    // A zero vector has no direction to normalize. Otherwise the unit looks at a point 3 further
    // along the same line: with the building at (10, 10) and the spawn at (10, 6), it faces (10,
    // 3).
    if (away.LengthSquared() > 0.0f) {
        away.Normalize();
        pUnit->FacePosition(spawn.x + 3.0f * away.x, spawn.y + 3.0f * away.y, 0);
    }
    BindStabledHorses(pUnit);
    SendUnitToRallyPoint(pUnit);
    return pUnit;
}

int32_t Building::GetHorsesLedBy(const Unit& unit) {
    const Data_Units* pRow = unit.GetTypeRecord();
    return pRow ? pRow->m_FollowerCapacity : 0;
}

// The horse follows the unit: its rider link, the unit's list of led horses, the unit's player,
// and its own order told to follow.
void Building::HandHorseTo(Unit& unit, Unit& horse) {
    horse.m_pClaimer = &unit;
    unit.m_Followers.AddTail(&horse);
    gUnitManager.SetUnitPlayer(&horse, unit.m_Player);
    if (UnitOrder* pOrder = horse.GetCurrentOrder()) {
        pOrder->m_Params[0] = int32_t(kNoHandle);
        pOrder->m_Params[1] = 27;
        pOrder->m_Mode = horse.GetOrderMode();
    }
}

// Takes up to count horses out of this stable and returns how many were handed over. It ends early
// when the stable runs empty or a release yields no unit.
int32_t Building::LeadStabledHorsesTo(Unit* pUnit, int32_t count) {
    int32_t taken = 0;
    for (; pUnit && taken < count && !IsStableEmpty(); ++taken) {
        Unit* pHorse = ReleaseStabledUnit();
        if (!pHorse) break;
        // Stabled horses may be of another type, so each is made a herd animal before it joins the
        // followers.
        if (pHorse->m_Type != kUnitTypeHerdAnimal) pHorse->ChangeType(kUnitTypeHerdAnimal, m_Owner);
        HandHorseTo(*pUnit, *pHorse);
    }
    return taken;
}

// The unit's home-building handle marks a horse left waiting at this building by the unit that
// led it in. Moving a horse to another player changes the list being walked, so the walk starts
// again from the first unit after each horse taken.
void Building::BindStabledHorses(Unit* pUnit) {
    if (!pUnit) return;
    const int32_t limit = GetHorsesLedBy(*pUnit);
    const uint32_t handle = GetHandle();
    // Ends when the unit has its full number of followers, or when a whole walk finds no further
    // horse.
    for (int found = 1; found && int32_t(pUnit->m_Followers.GetCount()) < limit;) {
        found = 0;
        K_List<Unit*>::Node* at = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(m_Owner, at); p; p = gUnitManager.GetNextPlayerUnit(m_Owner, at)) {
            if (p == pUnit || p->IsDeadOrDying() || p->m_HomeBuilding != handle) continue;
            if (p->m_Type != kUnitTypeHerdAnimal && p->m_Type != kUnitTypeDoomedFollower &&
                p->m_Type != kUnitTypeFollowerAnimal)
                continue;
            // Clearing the mark keeps the restarted walk from finding the same horse again and
            // adding it to the followers twice.
            p->m_HomeBuilding = kNoHandle;
            HandHorseTo(*pUnit, *p);
            found = 1;
            break;
        }
    }
}

void Building::CallHorsesFromStables(Unit* pOwner, int32_t player) {
    if (!pOwner || pOwner->IsDeadOrDying() || !gPlayerManager.GetPlayer(player)) return;
    // Followers already led count against the capacity: a unit that can lead 5 and has 3 asks for
    // 2.
    const int32_t wanted = GetHorsesLedBy(*pOwner) - int32_t(pOwner->m_Followers.GetCount());
    // The order is done once nothing is missing. In the other cases it is not popped here, and a
    // later call works out the remaining need afresh.
    if (wanted <= 0) {
        pOwner->PopOrder();
        return;
    }
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* pStable = gBuildingManager.GetFirstPlayerBuilding(player, cursor); pStable;
         pStable = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
        if (pStable->m_Type != kBuildingTypeHerdStable || !pStable->IsComplete() ||
            pStable->IsStableEmpty())
            continue;
        // One stable serves each call, the first complete one with horses, even when it holds
        // fewer than wanted.
        pStable->LeadStabledHorsesTo(pOwner, wanted);
        return;
    }
}

void Building::LeadStabledHorsesOut(Unit* pUnit) {
    if (!pUnit || pUnit->m_Type != kUnitTypeHerdLeader || m_Type != kBuildingTypeHerdStable ||
        IsStableEmpty())
        return;
    LeadStabledHorsesTo(pUnit, std::min(GetHorsesLedBy(*pUnit), m_StabledHorseCount));
}

void Building::GiveBackCarriedOrders(Unit* pUnit) {
    // With one order or none in the carried list, the unit keeps the orders it got from SpawnUnit.
    if (!pUnit || m_CarriedOrders.GetSize() <= 1) return;
    pUnit->ClearOrders();
    // Walks from the base upward, the same direction in which AcceptUnitForTraining filled the
    // list, so the sequence is kept.
    for (OrderNode* pNode = m_CarriedOrders.GetBaseOrder(); pNode; pNode = pNode->m_pNext)
        pUnit->PushOrder(&pNode->m_Order, 1);
    m_CarriedOrders.ClearOrders();
}

void Building::SetRallyPoint(float x, float y, int32_t target, int32_t targetKind) {
    if (IsStorageKind() || !m_pTypeRecord || !m_pTypeRecord->m_TrainsUnits) return;
    m_RallyX = x;
    m_RallyY = y;
    m_RallyTarget = target;
    m_RallyTargetKind = targetKind;
    K_OrientedBox box;
    const K_Vector3 half = GetAttachPoint(kAttachSelection, 0, box) ? box.m_HalfExtents : K_Vector3();
    const int inside = x >= m_Position.x - half.x && x <= m_Position.x + half.x && y >= m_Position.y - half.y &&
                       y <= m_Position.y + half.y;
    // A point within the building's own footprint switches the rally point off, although its
    // coordinates stay stored. With the centre at x 50 and a half width of 4, x from 46 to 54
    // counts as inside if y does too.
    m_RallyPointSet = inside ? 0 : 1;
    // The confirming sound is for the player at this machine, so other owners' rally points stay
    // silent.
    if (m_RallyPointSet && m_Owner == gPlayerManager.GetLocalPlayerId())
        gBuildingSeams.m_pPresentation->PlayClanSound(m_Owner, 24);
}

Building* Building::FindRallyBuilding() const {
    Building* pFound = gBuildingManager.FindBuildingByExitPoint(m_Owner, K_Vector3(m_RallyX, m_RallyY, 0.0f), 5.0f);
    if (!pFound || pFound == this || pFound->m_Owner != m_Owner) return nullptr;
    K_Vector3 exit;
    if (!pFound->GetBonePointWithFlag(15, exit)) return nullptr;
    // The search above accepts exits up to 5 away, but the rally point must lie on the exit
    // itself, within 0.01 on each axis. A point merely close to a building is treated as open
    // ground.
    if (std::fabs(exit.x - m_RallyX) > 0.01f || std::fabs(exit.y - m_RallyY) > 0.01f) return nullptr;
    return pFound;
}

// The rally target and its kind ride in the order's commanded and command-value words.
int Building::SendUnitToRallyPoint(Unit* pUnit) {
    if (!pUnit) return 0;
    const int32_t mode = pUnit->GetOrderMode();
    // The horse the unit rode in on waits outside: it is mounted again, or let go when it died
    // or the unit may no longer ride it.
    if (m_RiddenHorseHandle != kBuildingNoHandle) {
        Unit* pHorse = GetUnitByHandle(m_RiddenHorseHandle, 0);
        // A horse that has another rider by now is left alone.
        if (pHorse && !pHorse->m_pRider) {
            if (pHorse->IsDeadOrDying() || !pUnit->CanMountHorse(pHorse)) {
                pHorse->ReleaseHorse();
            } else {
                UnitOrder mount{};
                mount.m_Type = UnitOrders_Mount;
                mount.m_Mode = mode;
                mount.m_Params[0] = int32_t(m_RiddenHorseHandle);
                pUnit->PushOrder(&mount, 0);
            }
        }
    }
    if (m_RallyPointSet) {
        if (Building* b = FindRallyBuilding()) {
            UnitOrder order{};
            order.m_Mode = mode;
            order.m_Commanded = m_RallyTarget;
            order.m_CommandValue = m_RallyTargetKind;
            order.m_Params[0] = int32_t(b->GetHandle());
            const int allied = gPlayerManager.AreAllies(pUnit->m_Player, b->m_Owner);
            const int same = pUnit->m_Player == b->m_Owner;
            // At most one of the two is filled in: push adds the order to the queue, set hands it
            // over through SetOrder. The first matching branch wins, so a peasant helps at an
            // unfinished building before training there is considered. If nothing matches, the
            // plain move at the end is used.
            int32_t push = -1, set = -1;
            if (pUnit->IsPeasant() && b->IsUnderConstruction() && allied) {
                push = UnitOrders_HelpBuild;
            } else if (b->GetTrainingResult(pUnit->m_Type) != -1 && same) {
                pUnit->Disengage();
                pUnit->ClearEngagePoint();
                push = UnitOrders_EnterToTrain;
            } else if (!pUnit->IsPeasant() && gBuildingSeams.m_pGear->GetGearForUnit(pUnit, b->GetType()) != -1 &&
                       same) {
                push = UnitOrders_Train;
            } else if (b->CanUnitTypeEnter(pUnit->m_Type) && same) {
                push = 45;
            } else if (pUnit->IsPeasant() && b->IsWell(1) && allied) {
                push = UnitOrders_PeasantAI_GatherWater;
                order.m_Params[1] = 0xFFFF;
                order.m_Params[2] = 5; // the fetching order's state: search
            } else if (b->IsWatchtower(1) && same) {
                set = 34;
            } else if (b->IsStable(1) && same) {
                set = UnitOrders_EnterStable;
                order.m_Params[1] = 32;
            }
            if (push != -1) {
                order.m_Type = push;
                pUnit->PushOrder(&order, 0);
                return 1;
            }
            if (set != -1) {
                order.m_Type = set;
                pUnit->SetOrder(&order);
                return 1;
            }
        } else if (pUnit->IsPeasant()) {
            // A peasant sent to a rice field works it; one sent to a water source fetches there.
            UnitOrder order{};
            order.m_Mode = mode;
            order.m_Commanded = m_RallyTarget;
            order.m_CommandValue = m_RallyTargetKind;
            order.m_Params[1] = 0xFFFF;
            Object* pField = gObjectManager.FindObjectAt(m_RallyX, m_RallyY);
            // The static source is looked up only when no rice field lies at the point, so a field
            // wins over water.
            StaticObject* pSource = pField && pField->IsRiceField()
                                        ? nullptr
                                        : gStaticObjectManager.FindStaticObjectAt(m_RallyX, m_RallyY);
            if (pField && pField->IsRiceField()) {
                order.m_Type = UnitOrders_HarvestRice;
                order.m_Params[0] = int32_t(pField->GetHandle());
            } else if (pSource && pSource->IsWaterSource()) {
                order.m_Type = UnitOrders_PeasantAI_GatherWater;
                order.m_Params[0] = int32_t(pSource->GetHandle());
                order.m_Params[2] = 5; // the fetching order's state: search
            }
            // A type still equal to UnitOrders_Animate means that neither branch chose an order,
            // and the peasant just walks to the point.
            if (order.m_Type != UnitOrders_Animate) {
                pUnit->PushOrder(&order, 0);
                return 1;
            }
        }
    }
    // Reached without a rally point, or when the target offered this unit no order of its own.
    float x = m_RallyX, y = m_RallyY;
    if (!m_RallyPointSet) {
        K_OrientedBox box;
        const float hy = GetAttachPoint(kAttachSelection, 0, box) ? box.m_HalfExtents.y : 0.0f;
        // Without a rally point the unit walks to a spot 2 beyond the building's edge on its local
        // negative y side. For an unrotated building at (50, 50) with a half depth of 6, that is
        // (50, 42).
        K_Vector3 front(0.0f, -(hy + 2.0f), 0.0f);
        m_Orientation.RotateVector(front);
        x = m_Position.x + front.x;
        y = m_Position.y + front.y;
        const float width = GetTerrainSeam().GetWorldWidth(), height = GetTerrainSeam().GetWorldHeight();
        // A building near the map's edge could push the spot outside the world, so a y of -5
        // becomes 0.
        x = x < 0.0f ? 0.0f : (x > width ? width : x);
        y = y < 0.0f ? 0.0f : (y > height ? height : y);
    }
    const float radius = GetPathingSeam().GetRadius(pUnit);
    K_Vector3 spot;
    // The search uses the unit's own pathing radius. If no free place is found, the unit is sent
    // to the exact point.
    if (!FindFreePosition(K_Vector3(x, y, 0.0f), radius, spot, pUnit, 35.0f, nullptr, 0)) spot.Set(x, y, 0.0f);
    pUnit->PushMoveOrder(spot.x, spot.y, m_RallyTarget, m_RallyTargetKind, 1, radius);
    return 1;
}
