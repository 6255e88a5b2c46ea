// The battle gear a war party's members use for its mission: switched on on the high ground and
// by the harassment, by the decoy and the patrol on their cues, ready gear before setting off,
// and mission gear switched off when the mission changes or the party breaks up.
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"

#include <cstdint>

namespace party_gear {

using namespace warparty_internal;

// The member's gear kind when it is alive and its gear can be switched now; -1 otherwise.
int32_t SwitchableKind(Unit* u) {
    if (!IsLive(u)) return -1;
    RiziruGear* pGear = u->GetRiziruGear(1);
    if (!pGear || !u->CanToggleRiziruGear()) return -1;
    return pGear->m_GearType;
}

int HasGearOrder(const Unit* u) {
    return u->HasOrderType(UnitOrders_RiziruGear, 1);
}

} // namespace party_gear

void AIWarParty::SwitchOffMissionGear(Unit* pMember) {
    const int32_t kind = party_gear::SwitchableKind(pMember);
    if (kind == 8 || kind == 61) pMember->SwitchRiziruGearOff(0);
}

void AIWarParty::UseMissionGear() {
    using namespace party_gear;
    if (!m_FightingEnabled) return;
    const AISectorInfo* pTarget = m_pAI ? m_pAI->GetSector(m_TargetSector) : nullptr;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        const int32_t kind = SwitchableKind(u);
        // A gear already switched on is held: it is neither switched again nor re-aimed.
        if (kind < 0 || HasGearOrder(u) || u->m_RiziruGearOn) continue;
        if (m_Mission == kMissionHighGround && (kind == 8 || kind == 61)) u->SwitchRiziruGearOn(0);
        if (m_Mission != kMissionHarass) continue;
        if ((kind == 1 || kind == 56 || kind == 82) && pTarget)
            u->UseRiziruGearAtPosition(pTarget->m_Centre.x, pTarget->m_Centre.y);
        if (kind == 26) u->SwitchRiziruGearOn(0);
    }
}

void AIWarParty::CheckMemberGear(Unit* pMember) {
    using namespace party_gear;
    if (!m_Active || !m_Launched) return;
    const int32_t kind = SwitchableKind(pMember);
    if (kind < 0 || HasGearOrder(pMember)) return;
    if (m_Mission == kMissionDecoy && kind == 63) {
        m_Phase = 17;
        const UnitOrder* pNow = pMember->GetCurrentOrder();
        if (pNow && pNow->m_Type == UnitOrders_Move && pNow->m_Commanded) pMember->SwitchRiziruGearOn(0);
        return;
    }
    if (m_Mission == kMissionPatrol && (kind == 54 || kind == 63) && m_Phase == 43 &&
        gAIRand.NextFloat(0.0f, 100.0f) < 20.0f)
        pMember->SwitchRiziruGearOn(0);
}

void AIWarParty::SwitchOnReadyGear(Unit* pMember) {
    if (!m_Active) return;
    const int32_t kind = party_gear::SwitchableKind(pMember);
    if (kind == 70 || kind == 86 || kind == 123) pMember->SwitchRiziruGearOn(0);
}
