/*
 * Owns one AI for each slot played by the computer, gives them their turns and passes game events
 * on to the AI concerned. Update first runs the gear moments kept since the last turn, then lets
 * at most one slot step, then drops the moments raised meanwhile. Most notices reach the AI at
 * once; gear moments wait as handles and are looked up again when run, so a unit gone by then is
 * skipped. Slots without an AI hold null, and IsComputerSlot is asked anew at many entries, as a
 * player's state can change after Start.
 */
#include "ai/AIManager.h"
#include "ai/AISnapshot.h"

#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/EconomyManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldObject.h"

#include <cstring>

AIManager gAIManager;

namespace {
using ai_snapshot::PutF32;
using ai_snapshot::PutU32;
// The player's units counted as alive: not dying, and no horses or type-82 animals.
int32_t CountLiveUnits(int32_t player) {
    int32_t n = 0;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsFree() && !p->IsDeadOrDying() && p->m_Type != kUnitTypeHorse &&
            p->m_Type != kUnitTypeHerdAnimal)
            ++n;
    return n;
}
} // namespace

int AIManager::IsComputerSlot(int slot) {
    if (slot < 0 || slot >= kAISlotCount) return 0;
    const Player* p = gPlayerManager.GetPlayer(slot);
    return p && p->IsInGame() && p->IsComputer();
}

void AIManager::Start() {
    // Frees the old AIs, so Start can be called again, and leaves null in the slots that the loop
    // skips.
    FreeAll();
    m_Count = 0;
    for (int slot = 0; slot < kAISlotCount; ++slot) {
        if (!IsComputerSlot(slot)) continue;
        m_pAIs[slot] = new AI();
        m_pAIs[slot]->SetUp(slot, m_pLevel);
        ++m_Count;
    }
    // StepRoundRobin raises the index before using it, so slot 1 has the first step and slot 0 the
    // eighth.
    m_RoundRobinIndex = 0;
    m_RoundRobinReference = m_StartTime = gGameTimer.GetGameTime();
}

void AIManager::FreeAll() {
    // Taken by reference, so that the null is written into the array and no slot keeps a deleted
    // AI.
    for (AI*& p : m_pAIs) {
        delete p;
        p = nullptr;
    }
}

// The count and the round-robin values stay as they are; Start sets them again.
void AIManager::Reset() {
    FreeAll();
    m_GearMoments.clear();
    m_StartTime = 0;
}

AI* AIManager::GetAI(int slot) const {
    return slot >= 0 && slot < kAISlotCount ? m_pAIs[slot] : nullptr;
}

// One step every 250 ms of game time; lateness carries into the next step's reference. Slot 8
// is never reached: the index runs through 0..7.
void AIManager::Update(uint32_t gameTurnValue) {
    RunGearMoments();
    StepRoundRobin(gameTurnValue);
    // What the computer players' own step brought about is not weighed again next turn: no moment
    // outlives its turn, so a game loaded from a save (which keeps none) goes on as this one.
    m_GearMoments.clear();
}

void AIManager::StepRoundRobin(uint32_t gameTurnValue) {
    // Runs on every call, not just on those where a slot steps.
    TallyBuildings();
    const uint32_t now = gGameTimer.GetGameTime();
    // Unsigned subtraction, so the result stays right when the game time wraps around.
    const uint32_t e = now - m_RoundRobinReference;
    if (e <= kAIRoundRobinStep) return;
    m_RoundRobinIndex = (m_RoundRobinIndex + 1) & 7;
    // Equals the old reference plus one step: with reference 1000 and now 1270, e is 270 and the
    // new reference 1250. After a long delay the missed steps are made up one per call.
    m_RoundRobinReference = now + kAIRoundRobinStep - e;
    const int slot = int(m_RoundRobinIndex);
    Player* pPlayer = gPlayerManager.GetPlayer(slot);
    // The index has already moved on, so an empty slot still uses up its step.
    if (!pPlayer) return;
    // Comes before the test for an AI, so income also expires for human players.
    pPlayer->ExpireRiceIncome(now);
    pPlayer->ExpireWaterIncome(now);
    AI* pAI = m_pAIs[slot];
    // A player left with nothing but horses and herd animals gets no update.
    if (pAI && IsComputerSlot(slot) && CountLiveUnits(slot) != 0) pAI->Update(gameTurnValue);
}

// Steps the slot at once without touching the round robin, and without asking for live units. The
// player needs no null test, because IsComputerSlot has already found it.
void AIManager::ForceUpdate(int slot, uint32_t gameTurnValue) {
    if (!IsComputerSlot(slot) || !m_pAIs[slot]) return;
    Player* pPlayer = gPlayerManager.GetPlayer(slot);
    const uint32_t now = gGameTimer.GetGameTime();
    pPlayer->ExpireRiceIncome(now);
    pPlayer->ExpireWaterIncome(now);
    m_pAIs[slot]->Update(gameTurnValue);
}

namespace {
// Null for no unit, for player 9 and for players not run by the computer, so the notices below can
// be called for any unit.
AI* OwnerAI(const AIManager& m, const Unit* pUnit) {
    if (!pUnit || pUnit->m_Player == 9 || !AIManager::IsComputerSlot(pUnit->m_Player)) return nullptr;
    return m.GetAI(pUnit->m_Player);
}
} // namespace

void AIManager::OnUnitBusy(Unit* pUnit) {
    if (AI* p = OwnerAI(*this, pUnit)) p->RemoveIdleUnit(pUnit);
}
void AIManager::OnUnitIdle(Unit* pUnit) {
    if (AI* p = OwnerAI(*this, pUnit)) p->AddIdleUnit(pUnit);
}
void AIManager::OnUnitRemoved(Unit* pUnit) {
    if (AI* p = OwnerAI(*this, pUnit)) p->ForgetUnit(pUnit);
}

void AIManager::OnAttacked(int32_t player, Unit* pAttacker) {
    if (player < 0 || player >= kAISlotCount || !IsComputerSlot(player) || !pAttacker) return;
    if (AI* p = m_pAIs[player]) p->OnAttacked(pAttacker);
}

// When the list is full the new moment is dropped and the earlier ones stay.
void AIManager::KeepGearMoment(const GearMoment& m) {
    if (m_GearMoments.size() < kAIGearMomentLimit) m_GearMoments.push_back(m);
}

void AIManager::OnUnitAttackedBy(Unit* pUnit, Unit* pAttacker) {
    if (!pAttacker || !OwnerAI(*this, pUnit)) return;
    // Kind 0: the attacker's handle goes into m_Other. Handles are kept instead of pointers
    // because the units may be gone when the moment runs.
    KeepGearMoment({0, pUnit->m_Player, uint32_t(pUnit->GetHandle()), kObjectKindUnit,
                    uint32_t(pAttacker->GetHandle()), 0});
}

void AIManager::OnUnitFightNotice(Unit* pUnit, int32_t notice) {
    // Notices other than 0, 2 and 4 leave no moment. The target is noted as it stands now,
    // whatever the unit turns to later.
    if ((notice != 0 && notice != 2 && notice != 4) || !OwnerAI(*this, pUnit)) return;
    KeepGearMoment({1, pUnit->m_Player, uint32_t(pUnit->GetHandle()), pUnit->m_AttackTargetKind,
                    pUnit->m_AttackTarget, 0});
}

void AIManager::OnHelpCame(Unit* pResponder, Unit* pVictim, Unit* pAttacker) {
    // OwnerAI also rejects a null victim, so it must come before the victim's player is read.
    if (!pResponder || !pAttacker || !OwnerAI(*this, pVictim) || pResponder->m_Player != pVictim->m_Player)
        return;
    // Kind 2 is kept for the responder, with the victim as m_Other and the attacker as m_Third.
    // RunGearMoments must read them in that order.
    KeepGearMoment({2, pVictim->m_Player, uint32_t(pResponder->GetHandle()), kObjectKindUnit,
                    uint32_t(pVictim->GetHandle()), uint32_t(pAttacker->GetHandle())});
}

void AIManager::OnUnitFromBuilding(Unit* pUnit) {
    if (!OwnerAI(*this, pUnit)) return;
    KeepGearMoment({3, pUnit->m_Player, uint32_t(pUnit->GetHandle()), 0, 0, 0});
}

void AIManager::RunGearMoments() {
    if (m_GearMoments.empty()) return;
    // A rule may give orders that bring new moments: the update drops those at its end.
    std::vector<GearMoment> moments;
    // The loop runs over a local list, since a rule that adds a moment to m_GearMoments could
    // otherwise move the elements being walked.
    moments.swap(m_GearMoments);
    for (const GearMoment& m : moments) {
        AI* pAI = IsComputerSlot(m.m_Player) ? GetAI(m.m_Player) : nullptr;
        Unit* pUnit = pAI ? GetUnitByHandle(m.m_Unit, 0) : nullptr;
        // A unit that has changed hands since the moment was kept is skipped, so no AI gives
        // orders to another player's unit.
        if (!pUnit || pUnit->IsFree() || pUnit->m_Player != m.m_Player) continue;
        switch (m.m_Kind) {
        case 0:
            if (Unit* pAttacker = GetUnitByHandle(m.m_Other, 0)) pAI->OnUnitAttacked(pUnit, pAttacker);
            break;
        case 1:
            // Looked up by kind as well, because the target need not be a unit.
            if (WorldObject* pTarget = GetObjectByKindAndHandle(m.m_OtherKind, m.m_Other))
                pAI->OnUnitEngaged(pUnit, pTarget);
            break;
        case 2: {
            Unit* pVictim = GetUnitByHandle(m.m_Other, 0);
            Unit* pAttacker = GetUnitByHandle(m.m_Third, 0);
            if (pVictim && pAttacker) pAI->OnTargetAcquired(pUnit, pVictim, pAttacker);
            break;
        }
        // Kind 3, the only one left.
        default:
            pAI->OnUnitLeftBuilding(pUnit);
            break;
        }
    }
}

void AIManager::OnAllySignal(int32_t player, int fight, float u, float v) {
    if (player < 0 || player >= kAISlotCount || !IsComputerSlot(player)) return;
    AI* p = m_pAIs[player];
    if (!p) return;
    if (fight)
        p->OnAllyFightSignal(u, v);
    else
        p->OnAllyLookSignal(u, v);
}

void AIManager::EnableFighting(int slot) {
    if (AI* p = GetAI(slot)) p->SetFightingEnabled(1);
}
void AIManager::DisableFighting(int slot) {
    if (AI* p = GetAI(slot)) p->SetFightingEnabled(0);
}
void AIManager::EnablePeasantFighting(int slot, int flag) {
    if (AI* p = GetAI(slot)) p->SetPeasantsFight(flag);
}
int AIManager::IsFightingEnabled(int slot) const {
    const AI* p = GetAI(slot);
    return p ? p->IsFightingEnabled() : 0;
}
int AIManager::IsPeasantFightingEnabled(int slot) const {
    const AI* p = GetAI(slot);
    return p ? p->GetPeasantsFight() : 0;
}

// 0 is gathering, 1 building, 2 training; other values change nothing. GetEconomyFlag differs,
// answering with training for anything but 0 and 1.
void AIManager::SetEconomyFlag(int slot, int which, int flag) {
    AI* p = GetAI(slot);
    if (!p) return;
    EconomyManager* e = p->GetEconomy();
    if (which == 0) e->SetGatherEnabled(flag);
    if (which == 1) e->SetBuildEnabled(flag);
    if (which == 2) e->SetTrainEnabled(flag);
}

int AIManager::GetEconomyFlag(int slot, int which) const {
    const AI* p = GetAI(slot);
    if (!p) return 0;
    const EconomyManager* e = p->GetEconomy();
    return which == 0 ? e->IsGatherEnabled() : which == 1 ? e->IsBuildEnabled() : e->IsTrainEnabled();
}

void AIManager::EnableUnitTraining(int slot, int32_t unitType, int flag) {
    // Slot -1 stands for all computer players.
    if (slot == -1) {
        for (int s = 0; s < kAISlotCount; ++s)
            if (IsComputerSlot(s) && m_pAIs[s]) m_pAIs[s]->SetUnitTypeAllowed(unitType, flag);
        return;
    }
    if (AI* p = GetAI(slot)) p->SetUnitTypeAllowed(unitType, flag);
}

int AIManager::IsPurchaseGateOpen() const {
    return gGameTimer.GetGameTime() - m_StartTime >= kAIPurchaseGateTime;
}

// pOut must have room for kAISyncSnapshotBytes. Three header values fill 12 bytes, then come the
// AI states of all slots, then all economies, then the war parties slot by slot. The offsets
// depend on the slot alone, so an empty slot does not shift the others.
void AIManager::FillSyncSnapshot(uint8_t* pOut) const {
    // Slots skipped below stay zero instead of holding whatever the buffer had before.
    std::memset(pOut, 0, kAISyncSnapshotBytes);
    PutU32(pOut, m_RoundRobinIndex);
    PutU32(pOut + 4, m_RoundRobinReference);
    PutU32(pOut + 8, m_StartTime);
    const uint32_t ais = 12;
    const uint32_t economies = ais + kAISlotCount * kAIStateSnapshotBytes;
    for (int slot = 0; slot < kAISlotCount; ++slot) {
        const AI* p = m_pAIs[slot];
        if (!p || !IsComputerSlot(slot)) continue;
        p->GetStateSnapshot(pOut + ais + uint32_t(slot) * kAIStateSnapshotBytes);
        p->GetEconomy()->GetStateSnapshot(pOut + economies + uint32_t(slot) * kEconomySnapshotBytes);
        // Slot 2, party 1 starts (2 * kWarPartyCount + 1) party snapshots after the last economy.
        const uint32_t parties = economies + kAISlotCount * kEconomySnapshotBytes +
                                 uint32_t(slot) * kWarPartyCount * kWarPartySnapshotBytes;
        for (int i = 0; i < kWarPartyCount; ++i)
            p->GetWarParty(i)->GetStateSnapshot(pOut + parties + uint32_t(i) * kWarPartySnapshotBytes);
    }
}

void AIManager::RefreshWarPartyPaths() {
    for (AI* p : m_pAIs)
        if (p) p->SplitWarPartiesByArea();
}

// Null for a party that is no longer active, so damage or hits reported late are dropped by the
// two callers below.
AIWarParty* AIManager::FindMemberParty(int32_t player, int32_t party) const {
    if (player < 0 || player >= kAISlotCount || !m_pAIs[player] || !IsComputerSlot(player)) return nullptr;
    AIWarParty* pParty = m_pAIs[player]->GetWarParty(party);
    return pParty && pParty->IsActive() ? pParty : nullptr;
}

void AIManager::CreditWarPartyDamage(int32_t player, int32_t party, float damage) {
    if (AIWarParty* p = FindMemberParty(player, party)) p->AddDamageDealt(damage);
}

void AIManager::CountWarPartyHit(int32_t player, int32_t party, int32_t attackingPlayer) {
    if (AIWarParty* p = FindMemberParty(player, party)) p->CountHitBy(attackingPlayer);
}
