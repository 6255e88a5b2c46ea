// The tool-script commands of a unit's animations that act on the unit itself: the heal spell
// (2), bursting into pieces (17), a piece thrown off a bone (25), the battle gear's commands
// (33, 34) and the gear's child-model groups (14); and those that only show something at the
// owner: a decal (3), footsteps (11), a horse's sound (32) and an effect at a bone (38).
//
// Bones come from the unit's own model (the one the turns animate), so a drawn and a headless
// game launch the same pieces; the drawn model only has its parts hidden. Every random draw
// comes from gProjectileRand in a fixed order. Each handler reads all its words before acting.
#include "script/ToolScript.h"

#include "buildings/CrypManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "units/MagicAbility.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/WorldObject.h"

#include <cmath>

namespace toolscript_units_internal {

constexpr int32_t kHealSpells[3] = {4, 11, 16};
constexpr int32_t kCryptKeeperType = 34;    // pays a raised creature instead of stamina
constexpr int32_t kStaminaTechnique = 9;    // the technique kind of the casting cost
constexpr int32_t kHealedSpeech = 19;
constexpr int32_t kBurstEffect = 188;
constexpr int32_t kMatureBurstEffect = 155; // with the maturity option, for a type without its own
constexpr int32_t kBurstPieces = 6;
constexpr int32_t kFootstepSpeech = 17;
constexpr int32_t kWaterStep = 617;
constexpr int32_t kStepByGround[7] = {607, 609, 611, 613, 613, 615, 611};
constexpr int32_t kHorseTypes[2] = {79, 81};
constexpr int32_t kShadowSteedCoat = 10; // the material set the shadow steed's look binds
constexpr int32_t kGearGroups = 11;      // child-model groups 0..10
constexpr int32_t kLastAbility = 235;
constexpr int32_t kEffectTypes = 638;

Unit* OwnerUnit(WorldObject* pOwner) {
    return pOwner && !pOwner->IsFree() && pOwner->GetKind() == kObjectKindUnit
               ? static_cast<Unit*>(pOwner)
               : nullptr;
}

int Finite(const K_Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A bone of the unit's model placed in the world with the unit's facing; 0 when the model has
// no such bone.
int UnitBone(const Unit& unit, int32_t bone, K_Vector3& out) {
    K_Vector3 at;
    if (bone < 0 || !unit.m_Model.GetBonePosition(uint32_t(bone), at)) return 0;
    unit.m_Orientation.RotateVector(at);
    out = K_Vector3(unit.m_Position.x + at.x, unit.m_Position.y + at.y, unit.m_Position.z + at.z);
    return 1;
}

// The presentation's bone of any owner: a unit's own model, else the drawn model's (null
// headless); 0 when there is none.
int OwnerBone(WorldObject* pOwner, int32_t bone, K_Vector3& out) {
    if (Unit* u = OwnerUnit(pOwner)) return UnitBone(*u, bone, out);
    K_Vector3 at;
    if (!ToolScript::GetPresentation().GetOwnerModelBone(pOwner, bone, at)) return 0;
    pOwner->m_Orientation.RotateVector(at);
    out = K_Vector3(pOwner->m_Position.x + at.x, pOwner->m_Position.y + at.y,
                    pOwner->m_Position.z + at.z);
    return 1;
}

// The unit's motion in the world (m_Motion is in the unit's frame).
K_Vector3 WorldMotion(const Unit& unit) {
    K_Vector3 v = unit.m_Motion;
    unit.m_Orientation.RotateVector(v);
    return v;
}

// 2: spell id. The caster's cast order names the target; one of the healing spells restores it
// to full health for stamina (or a raised creature of the crypt keeper).
int HealSpell(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t spell;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(spell)) return 0;
    Unit* pCaster = OwnerUnit(pOwner);
    if (!pCaster || pCaster->IsDeadOrDying()) return 0;
    if (spell != kHealSpells[0] && spell != kHealSpells[1] && spell != kHealSpells[2]) return 0;
    const UnitOrder* pOrder = pCaster->GetCurrentOrder();
    if (!pOrder || pOrder->m_Type != UnitOrders_CastSpell) return 0;
    const int32_t kind = pOrder->m_Params[2];
    WorldObject* pTarget = kind >= 0 && kind <= 3
                               ? GetObjectByKindAndHandle(kind, uint32_t(pOrder->m_Params[1]))
                               : nullptr;
    Unit* pPatient = OwnerUnit(pTarget);
    if (!pPatient || pPatient->IsDeadOrDying()) return 0;
    const int32_t full = IntToFixed(pPatient->GetMaxHealth(pPatient));
    if (pPatient->m_Health >= full) return 0;
    const Data_Spells* pRow = gDatLoader.FindSpellsRecord(spell);
    if (!pRow) return 0;
    const int creature = pCaster->m_Type == kCryptKeeperType;
    int32_t cost = 0;
    if (creature) {
        if (gUnitSeams.m_pSpecialManagers->GetSpawnCount(pCaster) <= 0) return 0;
    } else {
        cost = FixedMul(IntToFixed(pRow->m_StaminaCost),
                        FloatToFixed(pCaster->GetTechniqueModifier(kStaminaTechnique, 1)));
        if (pCaster->m_Stamina < cost) return 0;
    }
    ToolScript::GetPresentation().CreateEffect(pRow->m_Open4, pPatient->m_Position,
                                               pPatient->m_Orientation, pPatient);
    pPatient->m_Health = full;
    if (creature)
        gCrypManager.UseSpawns(pCaster, 1);
    else
        pCaster->SpendStamina(cost);
    // The burning's damage and time left: the lingering harm ends with the heal.
    pPatient->m_BurnDamageLeft = 0;
    pPatient->m_BurnTimeLeft = 0;
    if (!pPatient->m_Riding) gCombatSeams.m_pPresentation->PlaySpeech(pPatient, kHealedSpeech);
    return 1;
}

// 3: decal type, mode, bone. Mode 0 at the owner with its facing, 1 at a bone, 2 the identity.
int Decal(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t type, mode, bone;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(type) || !ToolScript::ReadArg(mode) || !ToolScript::ReadArg(bone)) return 0;
    if (!pOwner || pOwner->IsFree() || type < 0) return 0;
    K_Matrix matrix;
    if (mode == 0) {
        matrix.SetRotationTranslation(pOwner->m_Orientation, pOwner->m_Position);
    } else if (mode == 1) {
        K_Vector3 at;
        if (!OwnerBone(pOwner, bone, at)) return 0;
        matrix.SetRotationTranslation(pOwner->m_Orientation, at);
    } else if (mode == 2) {
        matrix.SetIdentity();
    } else {
        return 0;
    }
    ToolScript::GetPresentation().CreateDecal(type, matrix);
    return 1;
}

// 11: the unit's footstep speech and the sound of the ground under it.
int Footstep(uint32_t, const uint8_t*, uint32_t, WorldObject* pOwner) {
    if (!pOwner || pOwner->IsFree()) return 0;
    ToolScriptPresentation& presentation = ToolScript::GetPresentation();
    if (Unit* u = OwnerUnit(pOwner)) presentation.PlayUnitSpeech(u, kFootstepSpeech);
    const K_Vector3& at = pOwner->m_Position;
    int32_t event = -1;
    if (gMoveSeams.m_pTerrain->GetWaterDepth(at.x, at.y) > 0.0f) {
        event = kWaterStep;
    } else {
        const int32_t ground = gMoveSeams.m_pTerrain->GetGroundType(at.x, at.y);
        if (ground >= 0 && ground < 7) event = kStepByGround[ground];
    }
    if (event >= 0) presentation.PlaySoundAt(event, at, 0);
    return 1;
}

// 14: (unused word, show). The child models and effects of the group the battle gear names
// (the horse's while riding): hidden, or shown while the gear is on.
int GearGroup(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t unused, show;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(unused) || !ToolScript::ReadArg(show)) return 0;
    Unit* u = OwnerUnit(pOwner);
    if (!u) return 0;
    const RiziruGear* pGear = u->GetRiziruGear(1);
    const Data_RiziruGear* pRow = pGear ? gDatLoader.FindRiziruGearRecord(pGear->m_GearType) : nullptr;
    if (!pRow) return 0;
    const int32_t group = pRow->m_Open8;
    if (group < 0 || group >= kGearGroups) return 0;
    if (show && !pGear->m_Active) return 0;
    return ToolScript::GetPresentation().ShowOwnerModelGroup(u, group, show);
}

// The effect of a unit bursting: with the maturity option on, its type's own (the effect its row
// starts where damage of kind 0 strikes it), else the plain burst.
int32_t BurstEffect(const Unit& unit) {
    if (!ToolScript::GetPresentation().GetMaturity()) return kBurstEffect;
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(unit.m_Type);
    return pRow && pRow->m_HitEffectKind0 >= 0 ? pRow->m_HitEffectKind0 : kMatureBurstEffect;
}

// 17: six projectile types, then six bones. The unit bursts: an effect, its drawn model hidden,
// the pieces flung from the bones along its motion; then it is taken out of the game.
int Burst(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t types[kBurstPieces], bones[kBurstPieces];
    ToolScript::BeginArgs(args, length);
    for (int32_t& t : types)
        if (!ToolScript::ReadArg(t)) return 0;
    for (int32_t& b : bones)
        if (!ToolScript::ReadArg(b)) return 0;
    Unit* u = OwnerUnit(pOwner);
    if (!u || u->GetCurrentOrderType() == UnitOrders_Remove) return 0;
    K_Quaternion facing = u->m_Orientation;
    ToolScript::GetPresentation().CreateEffect(BurstEffect(*u), u->m_Position, facing, nullptr);
    K_Vector3 motion = WorldMotion(*u);
    const float speed = motion.Length();
    if (!(speed > 0.0f) || !Finite(motion)) return 1;
    ToolScript::GetPresentation().HideOwnerModel(u);
    const float up = std::fabs(motion.z / speed);
    const float h = up < 0.75f ? 0.75f : up > 1.0f ? 1.0f : up;
    const float c = 6.0f * speed < 2.0f ? 2.0f : 6.0f * speed;
    for (int i = 0; i < kBurstPieces; ++i) {
        // A piece without its bone is not made: it would never be launched.
        K_Vector3 from;
        if (!UnitBone(*u, bones[i], from)) continue;
        Projectile* p = gProjectileManager.CreateProjectile(types[i], u->m_Player, u->GetHandle(),
                                                            kObjectKindUnit, 0.0f);
        if (!p) continue;
        const float r1 = gProjectileRand.NextFloat(-1.0f, 1.0f);
        const float r2 = gProjectileRand.NextFloat(-1.0f, 1.0f);
        p->Launch(from, K_Vector3(c * r1, c * r2, c * h));
    }
    UnitOrder removal{};
    removal.m_Type = UnitOrders_Remove;
    u->SetOrder(&removal);
    u->m_Removing = 1; // taken out silently: no death speech, no body
    return 1;
}

// 25: projectile type, mode, bone. A moving unit (or a building) throws a piece off a bone of
// its model toward the ground below it; mode 1 only.
int ThrowPiece(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t type, mode, bone;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(type) || !ToolScript::ReadArg(mode) || !ToolScript::ReadArg(bone)) return 0;
    Unit* u = OwnerUnit(pOwner);
    // A building has no model the turns animate, so it has no bone to throw from.
    if (!u || mode != 1) return 0;
    K_Vector3 motion = WorldMotion(*u);
    const float speed = motion.Length();
    if (!(speed > 0.0f) || !Finite(motion)) return 0;
    K_Vector3 from;
    if (!UnitBone(*u, bone, from)) return 0;
    Projectile* p = gProjectileManager.CreateProjectile(type, u->m_Player, u->GetHandle(),
                                                        kObjectKindUnit, 0.0f);
    if (!p) return 0;
    ToolScript::GetPresentation().HideOwnerChildrenAt(u, bone);
    K_Quaternion turn;
    turn.SetIdentity();
    turn.RotateAxisAngleDeg(0.0f, 0.0f, 1.0f, gProjectileRand.NextFloat(-30.0f, 30.0f));
    K_Vector3 direction(motion.x / speed, motion.y / speed, motion.z / speed);
    turn.RotateVector(direction);
    const float c = 4.0f * speed;
    p->SetTargetPosition(K_Vector3(from.x, from.y, u->m_Position.z));
    p->Launch(from, K_Vector3(direction.x * c, direction.y * c, direction.z * c));
    return 1;
}

// 32: horse-sound row. A horse's sound at it: the shadow steed's when it wears that look.
int HorseSound(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t row;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(row)) return 0;
    Unit* u = OwnerUnit(pOwner);
    if (!u || (u->m_Type != kHorseTypes[0] && u->m_Type != kHorseTypes[1])) return 0;
    const Data_HorseSound* pRow = gDatLoader.FindHorseSoundRecord(row);
    if (!pRow) return 0;
    const int32_t event = u->m_Coat == kShadowSteedCoat ? pRow->m_DeathSoundState10 : pRow->m_DeathSound;
    if (event < 0) return 0;
    ToolScript::GetPresentation().PlaySoundAt(event, u->m_Position, 1);
    return 1;
}

// 33: the value goes to the unit's abilities as an event that names an ability.
int GearCommand(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t value;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(value)) return 0;
    Unit* u = OwnerUnit(pOwner);
    if (!u || u->IsDeadOrDying()) return 0;
    u->TriggerByEvent(value);
    return 1;
}

// 34: ability id, bone. The unit's ability of that id that an event fires (the gear's first,
// then those it carries) is placed at the bone with the unit's facing and fired.
int GearAbilityAt(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t ability, bone;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(ability) || !ToolScript::ReadArg(bone)) return 0;
    Unit* u = OwnerUnit(pOwner);
    if (!u || u->IsDeadOrDying() || ability < 0 || ability > kLastAbility) return 0;
    K_Vector3 at;
    if (!UnitBone(*u, bone, at)) return 0;
    MagicAbility* pFound = nullptr;
    MagicAbility* pGear = u->m_pRiziruGear ? u->m_pRiziruGear->m_pAbility : nullptr;
    if (pGear && gpGearAbilitySeam->GetRow(pGear) && pGear->GetAbilityId() == ability) pFound = pGear;
    for (K_List<MagicAbility*>::Node* p = u->m_CarriedAbilities.GetHeadNode(); p && !pFound;
         p = p->m_pNext)
        if (p->m_Data && p->m_Data->GetAbilityId() == ability) pFound = p->m_Data;
    if (!pFound || !pFound->GetRow() || pFound->GetRow()->m_AbilityKind != 1) return 0;
    pFound->SetPosition(at);
    pFound->SetOrientation(u->m_Orientation);
    pFound->Fire();
    return 1;
}

// 38: effect type, mode, bone. Mode 1 only: the effect at a bone with the owner's facing.
int BoneEffect(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t type, mode, bone;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(type) || !ToolScript::ReadArg(mode) || !ToolScript::ReadArg(bone)) return 0;
    if (!pOwner || pOwner->IsFree() || mode != 1 || type < 0 || type >= kEffectTypes) return 0;
    K_Vector3 at;
    if (!OwnerBone(pOwner, bone, at)) return 0;
    ToolScript::GetPresentation().CreateEffect(type, at, pOwner->m_Orientation, nullptr);
    return 1;
}

} // namespace toolscript_units_internal

void RegisterUnitToolScriptCommands() {
    using namespace toolscript_units_internal;
    ToolScript::SetHandler(2, HealSpell);
    ToolScript::SetHandler(3, Decal);
    ToolScript::SetHandler(11, Footstep);
    ToolScript::SetHandler(14, GearGroup);
    ToolScript::SetHandler(17, Burst);
    ToolScript::SetHandler(25, ThrowPiece);
    ToolScript::SetHandler(32, HorseSound);
    ToolScript::SetHandler(33, GearCommand);
    ToolScript::SetHandler(34, GearAbilityAt);
    ToolScript::SetHandler(38, BoneEffect);
}
