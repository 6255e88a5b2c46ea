// The links between units that riding, leading and following keep, and the small answers built
// on them.
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "units/Unit.h"

int Unit::CanLeadHorse(const Unit* pHorse) const {
    if (!pHorse || !IsPeasant() || IsDeadOrDying() || pHorse->IsDeadOrDying()) return 0;
    if (pHorse->m_Type != 79 && pHorse->m_Type != 81) return 0;
    if (pHorse->m_pFollower && pHorse->m_pFollower != this) return 0;
    if (m_pClaimedHorse && m_pClaimedHorse != pHorse) return 0;
    if (pHorse->m_pClaimer && pHorse->m_pClaimer != this) return 0;
    return 1;
}

int Unit::Follow(Unit* pTarget) {
    if (!pTarget || pTarget == this) return 0;
    if (pTarget->m_pFollower && pTarget->m_pFollower != this) return 0;
    StopFollowing();
    m_pFollowing = pTarget;
    pTarget->m_pFollower = this;
    return 1;
}

void Unit::StopFollowing() {
    if (m_pFollowing && m_pFollowing->m_pFollower == this) m_pFollowing->m_pFollower = nullptr;
    m_pFollowing = nullptr;
}

void Unit::SetHeldObject(const WorldObject* pObject) {
    m_HeldObject = pObject ? pObject->GetHandle() : kNoHandle;
}

void Unit::ClearHeldObject() {
    m_HeldObject = kNoHandle;
}

const Data_Clans* Unit::GetClanRecord() const {
    if (m_Type == 79 || m_Type == 81 || m_Type == 82 || m_Type == 133 || m_Type == 134)
        return gDatLoader.FindClansRecord(m_ClanLook);
    return m_pClanRecord;
}
