#pragma once
// An ability row that does nothing until a test sets what it needs: every id and limit that -1
// switches off is -1 (no effect, animation, weapon, gear kind, grant or magic object; unlimited
// duration and objects; every type allowed), every chance certain.
#include "database/Data_Economy.h"

#include <cstdint>

namespace testing_support {

inline Data_Abilities QuietAbilityRow(int32_t id) {
    Data_Abilities r{};
    r.m_Id = id;
    r.m_Targeting = -1;
    r.m_ChancePercent = 100;
    r.m_TypeFilter0 = -1;
    r.m_Duration = -1;
    r.m_MagicObjectLimit = -1;
    r.m_Effect = -1;
    r.m_TargetEffect = -1;
    r.m_OwnerAnimation = -1;
    r.m_HorseAnimation = -1;
    r.m_StanceReplacement = -1;
    r.m_AttackReplacement = -1;
    r.m_GroupOff = -1;
    r.m_Weapon = -1;
    r.m_GivesGearKind = -1;
    r.m_GrantsAbility = -1;
    r.m_MagicObjectType = -1;
    return r;
}

} // namespace testing_support
