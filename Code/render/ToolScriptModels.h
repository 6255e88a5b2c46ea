#pragma once
// The tool-script commands' answers on drawn models: the commands that show or hide an owner's
// child models and effect attachments, switch its drawing, bind a material set, hide its parts
// when it bursts or throws a piece, and the bones of its drawn model. The owner's model comes
// through a lookup (the frame installs the drawn game's); without one, or for an owner without
// a drawn model, nothing changes. What the presentation of a drawn game derives from.
#include "script/ToolScript.h"

#include <cstdint>

class ModelInstance;
class WorldObject;

class ModelToolScriptPresentation : public ToolScriptPresentation {
public:
    // The model of a unit (kind 0), building (kind 1) or building image (kind 8); null otherwise.
    using OwnerModel = ModelInstance* (*)(WorldObject* pOwner);

    void SetOwnerModelLookup(OwnerModel lookup) { m_OwnerModel = lookup; }
    ModelInstance* FindOwnerModel(WorldObject* pOwner) const {
        return pOwner && m_OwnerModel ? m_OwnerModel(pOwner) : nullptr;
    }

    int ChangeOwnerModel(uint32_t id, const uint8_t* args, uint32_t length, WorldObject* pOwner) override;
    int GetOwnerModelBone(WorldObject* pOwner, int32_t bone, K_Vector3& at) override;
    int ShowOwnerModelGroup(WorldObject* pOwner, int32_t group, int show) override;
    void HideOwnerModel(WorldObject* pOwner) override;
    void HideOwnerChildrenAt(WorldObject* pOwner, int32_t joint) override;

private:
    OwnerModel m_OwnerModel = nullptr;
};
