/*
 * Joins the tool scripts' commands to the drawn game: decals, effects, speech and sounds go to
 * their managers, and commands on a model get the one drawn for their owner. A single shared
 * object carries both parts: one install function gives it the model lookup, the other gives
 * ToolScript its address.
 */
#include "frame/ToolScriptWiring.h"

#include "audio/SoundEventTable.h"
#include "buildings/Building.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "models/ModelInstance.h"
#include "render/DecalManager.h"
#include "render/EffectManager.h"
#include "render/ToolScriptModels.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "script/ToolScript.h"
#include "units/Unit.h"
#include "world/ObjectHandle.h"
#include "world/WorldObject.h"

namespace toolscript_wiring_internal {

// The drawn game's answers to the commands' decals, effects, speech, sounds and drawn models.
class DrawnToolScriptPresentation : public ModelToolScriptPresentation {
public:
    void CreateDecal(int32_t type, const K_Matrix& at) override { gDecalManager.CreateDecal(type, &at); }
    void CreateEffect(int32_t type, const K_Vector3& at, const K_Quaternion& rotation,
                      Unit* pFollow) override {
        Effect* pEffect = gEffectManager.CreateEffect(type, nullptr);
        // Without an effect the command is dropped; a null pFollow skips just the attach, after
        // the effect has been placed.
        if (!pEffect) return;
        pEffect->SetRotation(rotation);
        pEffect->SetPosition(at);
        if (pFollow) pEffect->AttachToUnit(pFollow);
    }
    void PlayUnitSpeech(Unit* pUnit, int32_t kind) override { gUnitDrawing.PlayUnitSpeech(kind, pUnit); }
    void PlaySoundAt(int32_t event, const K_Vector3& at, int skipLooping) override {
        // Nothing here keeps a handle to stop a loop by, so callers that must not start one set
        // skipLooping.
        if (skipLooping && SoundEventTable::IsEventLooped(event)) return;
        const float point[3] = {at.x, at.y, at.z};
        SoundEventTable::PlayEventAt(event, point, 0.0f, 1, -1.0f, 20.0f, 40.0f);
    }
    uint32_t GetMaturity() override { return gGameOptions.GetMaturity(); }
};

// Static because ToolScript is given its address.
DrawnToolScriptPresentation sPresentation;

} // namespace toolscript_wiring_internal

ModelInstance* FindDrawnOwnerModel(WorldObject* pOwner) {
    if (!pOwner || pOwner->IsFree()) return nullptr;
    if (pOwner->GetKind() == kObjectKindUnit) {
        const uint32_t handle = pOwner->GetHandle();
        // Draw states are found by slot, and two handles can share a slot. Comparing the whole
        // handle keeps a unit from getting the model made for another.
        const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(handle));
        return pState && pState->m_Handle == handle ? pState->m_pModel.get() : nullptr;
    }
    if (pOwner->GetKind() == kObjectKindBuilding) {
        VisualBuilding* pCopy =
            gVisualBuildingManager.FindByBuilding(static_cast<Building*>(pOwner));
        // The copy keeps ownership of the model; the caller just borrows the pointer.
        return pCopy ? pCopy->m_pModel.get() : nullptr;
    }
    return nullptr;
}

void InstallToolScriptOwnerModels() {
    toolscript_wiring_internal::sPresentation.SetOwnerModelLookup(FindDrawnOwnerModel);
}

void InstallToolScriptPresentation() {
    ToolScript::SetPresentation(&toolscript_wiring_internal::sPresentation);
}
