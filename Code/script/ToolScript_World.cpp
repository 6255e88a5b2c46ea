// The tool-script commands of model events that change the world: a world object dropped at
// the owner (5), a unit made for player 0 (6) and the owner unit killed (21). They read
// all their words before acting and act only for a model event of the turn (a frame's particle
// systems reach them through ExecuteFromFrame, which turns them away).
#include "script/ToolScript.h"

#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/WorldObject.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace toolscript_world_internal {

constexpr int32_t kDropTurnedTypes[2] = {52, 55}; // object types laid across the owner's facing

float GroundHeight(float x, float y) {
    return gWorldSeams.m_pTerrain ? gWorldSeams.m_pTerrain->GetHeight(x, y) : 0.0f;
}

Unit* OwnerUnit(WorldObject* pOwner) {
    return pOwner && !pOwner->IsFree() && pOwner->GetKind() == kObjectKindUnit ? static_cast<Unit*>(pOwner) : nullptr;
}

int32_t OwnerPlayer(WorldObject* pOwner) {
    if (Unit* u = OwnerUnit(pOwner)) return u->m_Player;
    if (pOwner && !pOwner->IsFree() && pOwner->GetKind() == kObjectKindBuilding)
        return static_cast<Building*>(pOwner)->GetOwner();
    return -1;
}

// 5: object type, mode, bone. Mode 0 at the owner, mode 1 at a bone of a unit owner's model
// (placed with the unit's facing).
int DropObject(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t type, mode, bone;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(type) || !ToolScript::ReadArg(mode) || !ToolScript::ReadArg(bone)) return 0;
    const int32_t player = OwnerPlayer(pOwner);
    if (player < 0 || type < 0) return 0;
    K_Vector3 at = pOwner->m_Position;
    if (mode == 1) {
        Unit* u = OwnerUnit(pOwner);
        K_Vector3 offset;
        if (!u || bone < 0 || !u->m_Model.GetBonePosition(uint32_t(bone), offset)) return 0;
        u->m_Orientation.RotateVector(offset); // the bone is in the model's frame
        at = K_Vector3(at.x + offset.x, at.y + offset.y, at.z + offset.z);
    } else if (mode != 0) {
        return 0;
    }
    K_Quaternion facing = pOwner->m_Orientation;
    if (type == kDropTurnedTypes[0] || type == kDropTurnedTypes[1]) facing.RotateAxisAngleDeg(0.0f, 0.0f, 1.0f, 90.0f);
    K_Matrix matrix;
    matrix.SetRotationTranslation(facing, K_Vector3(at.x, at.y, GroundHeight(at.x, at.y)));
    return gObjectManager.CreateObject(type, player, matrix, -1) ? 1 : 0;
}

// 6: unit type, x, y. For player 0, who joins the game first when absent.
int MakeUnit(uint32_t, const uint8_t* args, uint32_t length, WorldObject*) {
    int32_t type;
    float x, y;
    ToolScript::BeginArgs(args, length);
    if (!ToolScript::ReadArg(type) || !ToolScript::ReadArg(x) || !ToolScript::ReadArg(y)) return 0;
    if (type < 0 || !std::isfinite(x) || !std::isfinite(y) || !gUnitManager.IsInitialised()) return 0;
    if (!gPlayerManager.IsPlayerActive(0)) {
        K_String name;
        name.SetNarrow("Player_0");
        gPlayerManager.AddPlayer(0, name, 0);
        gPlayerManager.SetPlayerActive(0, 1); // adding alone leaves the player out of the game
    }
    K_Quaternion identity;
    identity.SetIdentity();
    return gUnitManager.CreateUnit(type, 0, K_Vector3(x, y, GroundHeight(x, y)), identity, -1) ? 1 : 0;
}

// 21: the owner unit dies. (Its die order dates the death when the fall ends, so there is no
// earlier time to move back.)
int KillOwner(uint32_t, const uint8_t*, uint32_t, WorldObject* pOwner) {
    Unit* u = OwnerUnit(pOwner);
    if (!u || u->IsDeadOrDying()) return 0;
    return u->Kill() ? 1 : 0;
}

} // namespace toolscript_world_internal

void RegisterWorldToolScriptCommands() {
    using namespace toolscript_world_internal;
    ToolScript::SetHandler(5, DropObject);
    ToolScript::SetHandler(6, MakeUnit);
    ToolScript::SetHandler(21, KillOwner);
    RegisterUnitToolScriptCommands();
}
