#include "frame/ToolScriptWiring.h"

#include "buildings/Building.h"
#include "models/ModelInstance.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "script/ToolScript.h"
#include "units/Unit.h"
#include "world/ObjectHandle.h"
#include "world/WorldObject.h"

ModelInstance* FindDrawnOwnerModel(WorldObject* pOwner) {
    if (!pOwner || pOwner->IsFree()) return nullptr;
    if (pOwner->GetKind() == kObjectKindUnit) {
        const uint32_t handle = pOwner->GetHandle();
        const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(handle));
        return pState && pState->m_Handle == handle ? pState->m_pModel.get() : nullptr;
    }
    if (pOwner->GetKind() == kObjectKindBuilding) {
        VisualBuilding* pCopy =
            gVisualBuildingManager.FindByBuilding(static_cast<Building*>(pOwner));
        return pCopy ? pCopy->m_pModel.get() : nullptr;
    }
    return nullptr;
}

void InstallToolScriptOwnerModels() {
    ToolScript::SetOwnerModelLookup(FindDrawnOwnerModel);
}
