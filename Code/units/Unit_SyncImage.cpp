// Unit::BuildSyncImage: the unit's state in the image's fixed word positions.
#include "database/Data_Combat.h"
#include "units/Unit.h"
#include "units/UnitSyncImage.h"

namespace unit_syncimage_internal {

uint32_t HandleOf(const Unit* pUnit) {
    return pUnit ? pUnit->GetHandle() : kNoHandle;
}

// Takes three consecutive words, so the next free position is word + 3: a vector at 3 fills 3 to
// 5, and the one after it starts at 6.
void SetVector(UnitSyncImage& image, uint32_t word, const K_Vector3& v) {
    image.SetFloat(word, v.x);
    image.SetFloat(word + 1, v.y);
    image.SetFloat(word + 2, v.z);
}

} // namespace unit_syncimage_internal

// Copies the unit's members into numbered words without changing the unit. A position is part of
// the layout, so moving one shifts what every reader of the image finds there.
uint32_t Unit::BuildSyncImage(UnitSyncImage& image) const {
    using namespace unit_syncimage_internal;
    // Has to come before the first write. Some words, such as 15, 16 and 18, get no value in this
    // method, and a reused image could otherwise carry old contents in them.
    image.Clear();
    image.SetWord(1, GetHandle());
    const Data_Units* pRow = GetTypeRecord();
    // A unit without a type record gets -1 here, stored as 0xFFFFFFFF.
    image.SetWord(2, uint32_t(pRow ? pRow->m_Clan : -1));
    SetVector(image, 3, m_Position);
    SetVector(image, 6, m_Motion);
    image.SetFloat(9, m_Orientation.x);
    image.SetFloat(10, m_Orientation.y);
    image.SetFloat(11, m_Orientation.z);
    image.SetFloat(12, m_Orientation.w);
    image.SetWord(13, m_AttackTarget);
    image.SetWord(14, uint32_t(m_AttackTargetWord));
    // The job is stored twice, here and in word 74.
    image.SetWord(17, uint32_t(m_Job));
    // Masking keeps a negative type from spilling into the mode's half: -1 becomes 0xFFFF. Type 5
    // with mode 2 packs to 0x00020005.
    const uint32_t orderType = uint32_t(GetCurrentOrderType()) & 0xFFFF;
    const uint32_t orderMode = uint32_t(GetCurrentOrderMode()) & 0xFFFF;
    image.SetWord(19, orderType | orderMode << 16);
    image.SetWord(20, uint32_t(m_TowerExit[0]));
    image.SetWord(21, uint32_t(m_Type));
    image.SetWord(22, uint32_t(m_Player));
    image.SetWord(23, m_PathingSector);
    image.SetWord(24, uint32_t(m_LoopingSoundId));
    // The replicated selection, the same on every peer; the local mark (m_Selected) would
    // differ between them.
    image.SetWord(25, uint32_t(m_InPlayerSelection));
    image.SetWord(26, uint32_t(m_Health));
    image.SetWord(27, uint32_t(m_Stamina));
    image.SetWord(28, uint32_t(m_MoveFlag));
    image.SetWord(29, uint32_t(m_Riding));
    image.SetWord(30, uint32_t(m_HorseState[0]));
    image.SetWord(31, uint32_t(m_HorseState[1]));
    image.SetWord(32, uint32_t(m_ClanLook));
    image.SetWord(33, m_CorpseTime);
    image.SetWord(34, uint32_t(m_FadeFlag));
    image.SetWord(35, uint32_t(m_DeathStarted));
    image.SetWord(36, uint32_t(m_WorkPositionIndex));
    image.SetWord(37, m_WorkBuilding);
    // Links to other objects go in as handles (0xFFFF none), never as addresses.
    image.SetWord(38, m_HeldObject);
    image.SetWord(39, HandleOf(m_pClaimedHorse));
    uint32_t folded = 0;
    // Folds the whole bit set into one word, doubling the sum before each bit is added. With three
    // bits, of which 0 and 2 are set, it goes 1, 2, 8. The sum wraps at 32 bits, and i % 32 keeps
    // the shift below the word's width.
    for (uint32_t i = 0; i < m_Techniques.GetBitCount(); ++i)
        folded = 2 * folded + (m_Techniques.Test(i) ? 1u << (i % 32) : 0u);
    image.SetWord(40, folded);
    image.SetWord(41, HandleOf(m_pFollowing));
    image.SetWord(42, HandleOf(m_pClaimer));
    image.SetWord(43, HandleOf(m_pRider));
    image.SetWord(44, uint32_t(m_AmbientOnly));
    image.SetWord(45, uint32_t(m_AcquisitionWord));
    image.SetWord(46, uint32_t(m_AcquisitionCounter));
    image.SetWord(47, uint32_t(m_CombatState));
    image.SetWord(51, m_EngagedTarget);
    image.SetWord(52, uint32_t(m_EngagePoint));
    image.SetWord(53, uint32_t(m_RangedWeapon));
    image.SetWord(54, uint32_t(m_RangedWord));
    image.SetWord(55, m_HoldTime);
    image.SetWord(56, m_PendingOrderTime);
    image.SetWord(57, uint32_t(m_PendingOrderActive));
    SetVector(image, 58, m_IndexedPosition);
    image.SetWord(61, uint32_t(m_Hold));
    image.SetWord(62, uint32_t(m_StandGround));
    image.SetWord(63, m_GuardTarget);
    image.SetWord(64, uint32_t(m_GuardKind));
    SetVector(image, 65, m_GuardPoint);
    image.SetWord(68, uint32_t(m_GuardPointValid));
    image.SetWord(69, uint32_t(m_AttackTargetKind));
    image.SetWord(70, m_CarriedWater);
    image.SetWord(71, m_CarriedRice);
    // Words 72 and 73 held the per-type list links: no address enters the image, so 0.
    image.SetWord(74, uint32_t(m_Job));
    image.SetWord(75, uint32_t(m_WarParty));
    const uint32_t state = uint32_t(m_Model.GetAnimation()) & 0xFFFF;
    // Animation 20 with variant 1 gives 0x00010014.
    image.SetWord(76, state | (m_Model.GetAnimationVariant() & 0xFFFF) << 16);
    image.SetFloat(77, m_Model.GetAnimationPosition());
    image.SetFloat(78, m_Model.GetBlendProgress());
    image.SetWord(79, GetOrderCount());
    // Ten vectors of three words fill 80 to 109; the last starts at 107.
    for (uint32_t v = 0; v < 10; ++v) SetVector(image, 80 + 3 * v, m_TurnVectors[v]);
    FillMovementImage(image);
    // Written after FillMovementImage, so words 140 to 142 end up holding the destination whatever
    // that call does.
    SetVector(image, 140, m_Destination.m_Position);
    // The same count as in word 79.
    return GetOrderCount();
}
