#include "render/ToolScriptModels.h"

#include "k_standard/K_Vector.h"
#include "models/ModelDefinition.h"
#include "models/ModelInstance.h"

namespace toolscript_models_internal {

// The commands on a drawn model; each reads its words first and does nothing when one is
// missing or the model lacks the part.
struct ModelCommands {
    // The command's one word, an index below count (0 without a model): 1 when it is there.
    static int ReadIndex(const uint8_t* args, uint32_t length, int count, int32_t& index) {
        ToolScript::BeginArgs(args, length);
        return ToolScript::ReadArg(index) && index >= 0 && index < count;
    }
    // 7 hides, 12 shows every child model.
    static int AllChildren(uint32_t id, const uint8_t*, uint32_t, ModelInstance* pModel) {
        if (!pModel) return 0;
        pModel->SetAllChildModels(0, id == 12);
        return 1;
    }
    // 9 hides, 15 shows the model and its child instances.
    static int Shown(uint32_t id, const uint8_t*, uint32_t, ModelInstance* pModel) {
        if (!pModel) return 0;
        pModel->SetMeshDraw(id == 15);
        return 1;
    }
    // 8 hides, 13 shows one child model.
    static int OneChild(uint32_t id, const uint8_t* args, uint32_t length, ModelInstance* pModel) {
        int32_t index;
        if (!ReadIndex(args, length, pModel ? pModel->GetChildModelCount() : 0, index)) return 0;
        pModel->SetChildModel(0, index, id == 13);
        return 1;
    }
    // The variant the model's current animation plays, or null.
    static const ModelAnimVariant* CurrentVariant(ModelInstance* pModel) {
        return pModel && pModel->GetDefinition()
                   ? pModel->GetDefinition()->GetVariant(pModel->GetAnimation(), pModel->GetAnimationVariant())
                   : nullptr;
    }
    // 46: every child model is shown where the current variant's child mask has the bit clear
    // and hidden where it is set.
    static int VariantChildren(uint32_t, const uint8_t*, uint32_t, ModelInstance* pModel) {
        const ModelAnimVariant* pVariant = CurrentVariant(pModel);
        if (!pVariant) return 0;
        for (int i = 0; i < pModel->GetChildModelCount(); ++i) {
            const int masked = uint32_t(i) < pVariant->childSet.GetBitCount() &&
                               pVariant->childSet.Test(uint32_t(i));
            pModel->SetChildModel(0, i, !masked);
        }
        return 1;
    }
    // 47: the same for the effect attachments and the variant's effect mask.
    static int VariantEffects(uint32_t, const uint8_t*, uint32_t, ModelInstance* pModel) {
        const ModelAnimVariant* pVariant = CurrentVariant(pModel);
        if (!pVariant) return 0;
        for (int i = 0; i < pModel->GetEffectCount(); ++i) {
            const int masked = uint32_t(i) < pVariant->effectSet.GetBitCount() &&
                               pVariant->effectSet.Test(uint32_t(i));
            pModel->SetEffect(0, i, !masked);
        }
        return 1;
    }
    // 31: gives one effect attachment's system back to the pool.
    static int ReleaseEffect(uint32_t, const uint8_t* args, uint32_t length, ModelInstance* pModel) {
        int32_t index;
        if (!ReadIndex(args, length, pModel ? pModel->GetEffectCount() : 0, index)) return 0;
        pModel->ReleaseEffect(index);
        return 1;
    }
    // 52: toggles one effect attachment.
    static int ToggleEffect(uint32_t, const uint8_t* args, uint32_t length, ModelInstance* pModel) {
        int32_t index;
        if (!ReadIndex(args, length, pModel ? pModel->GetEffectCount() : 0, index)) return 0;
        pModel->SetEffect(0, index, !pModel->GetEffectBit(0, index));
        return 1;
    }
    // 50: toggles one child model.
    static int ToggleChild(uint32_t, const uint8_t* args, uint32_t length, ModelInstance* pModel) {
        int32_t index;
        if (!ReadIndex(args, length, pModel ? pModel->GetChildModelCount() : 0, index)) return 0;
        pModel->SetChildModel(0, index, !pModel->GetChildModelBit(0, index));
        return 1;
    }
    // 27: a material set below the model's count. (Putting the owner's player textures back on
    // the material comes with the players.)
    static int MaterialSet(uint32_t, const uint8_t* args, uint32_t length, ModelInstance* pModel) {
        int32_t index;
        if (!ReadIndex(args, length, pModel ? pModel->GetMaterialSetCount() : 0, index)) return 0;
        return pModel->BindMaterialSet(index);
    }
};

} // namespace toolscript_models_internal

int ModelToolScriptPresentation::ChangeOwnerModel(uint32_t id, const uint8_t* args, uint32_t length,
                                                  WorldObject* pOwner) {
    using toolscript_models_internal::ModelCommands;
    ModelInstance* pModel = FindOwnerModel(pOwner);
    switch (id) {
    case 7: case 12: return ModelCommands::AllChildren(id, args, length, pModel);
    case 9: case 15: return ModelCommands::Shown(id, args, length, pModel);
    case 8: case 13: return ModelCommands::OneChild(id, args, length, pModel);
    case 46: return ModelCommands::VariantChildren(id, args, length, pModel);
    case 50: return ModelCommands::ToggleChild(id, args, length, pModel);
    case 47: return ModelCommands::VariantEffects(id, args, length, pModel);
    case 31: return ModelCommands::ReleaseEffect(id, args, length, pModel);
    case 52: return ModelCommands::ToggleEffect(id, args, length, pModel);
    case 27: return ModelCommands::MaterialSet(id, args, length, pModel);
    default: return 0;
    }
}

int ModelToolScriptPresentation::GetOwnerModelBone(WorldObject* pOwner, int32_t bone, K_Vector3& at) {
    ModelInstance* pModel = FindOwnerModel(pOwner);
    if (!pModel || bone < 0 || bone >= pModel->GetBoneCount()) return 0;
    at = pModel->GetBonePosition(bone);
    return 1;
}

int ModelToolScriptPresentation::ShowOwnerModelGroup(WorldObject* pOwner, int32_t group, int show) {
    ModelInstance* pModel = FindOwnerModel(pOwner);
    if (!pModel) return 0;
    for (int set = 0; set < 2; ++set) {
        pModel->SetChildModelsByGroup(set, group, show ? 1 : 0);
        pModel->SetEffectsByGroup(set, group, show ? 1 : 0);
    }
    return 1;
}

void ModelToolScriptPresentation::HideOwnerModel(WorldObject* pOwner) {
    if (ModelInstance* pModel = FindOwnerModel(pOwner)) {
        pModel->SetAllChildModels(0, 0);
        pModel->SetMeshDraw(0);
    }
}

void ModelToolScriptPresentation::HideOwnerChildrenAt(WorldObject* pOwner, int32_t joint) {
    ModelInstance* pModel = FindOwnerModel(pOwner);
    const ModelDefinition* pDefinition = pModel ? pModel->GetDefinition() : nullptr;
    for (int i = 0; pDefinition && i < pModel->GetChildModelCount(); ++i) {
        const ChildModelAttachment* pChild = pDefinition->GetChild(i);
        if (pChild && pChild->parentMode == 1 && pChild->parentJoint == joint) pModel->SetChildModel(0, i, 0);
    }
}
