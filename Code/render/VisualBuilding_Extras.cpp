// What the local player sees at the buildings' copies besides the buildings themselves: the
// flashing corners of an own building under attack, the rally flag of the selected building,
// the horses standing in a stable and the units waiting in a docking building.
#include "render/VisualBuilding.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/DockingManager.h"
#include "database/DatLoader.h"
#include "database/Data_Graphics.h"
#include "database/Data_World.h"
#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_String.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "render/MapLights.h"
#include "render/StatusMeters.h"
#include "render/TeamColors.h"

#include <algorithm>

namespace visual_building_extras {

// The Data_Objects rows of the rally flags, by the building manager's flag index (clans 0, 3,
// 2, 5), and the Data_Models rows of the stabled horse and the two docking models.
constexpr int32_t kRallyFlagObjectRows[4] = {9, 24, 10, 37};
constexpr int32_t kHorseModelRow = 92;
constexpr int32_t kDockingModelRows[2] = {26, 80};
constexpr int32_t kDockedEntriesDrawn = 4;

K_Matrix PlaceAtBone(const ModelInstance& building, int bone, const K_Matrix& copyWorld) {
    K_Matrix m;
    m.SetRotationTranslation(building.GetBoneRestRotation(bone), building.GetBoneRestPosition(bone));
    m.Multiply(copyWorld);
    return m;
}

// The n-th bone (from 0) whose flags have the bit; -1 without one.
int FindFlaggedBone(const ModelInstance& model, uint32_t flag, int32_t n) {
    if (n < 0) return -1;
    const int count = model.GetBoneCount();
    for (int bone = 0; bone < count; ++bone)
        if ((model.GetBoneFlags(bone) & flag) && n-- == 0) return bone;
    return -1;
}

} // namespace visual_building_extras

void VisualBuildingManager::Flash(VisualBuilding* pCopy, uint32_t time) {
    if (!pCopy || !pCopy->IsActive()) return;
    const int local = m_pSight->GetLocalPlayer();
    if (local < 0 || pCopy->m_Owner != local) return;
    pCopy->m_Flashing = 1;
    pCopy->m_FlashStart = time;
    if (std::find(m_Flashing.begin(), m_Flashing.end(), pCopy) == m_Flashing.end())
        m_Flashing.push_back(pCopy);
}

int VisualBuildingManager::IsFlashOn(const VisualBuilding& copy) const {
    if (!copy.m_Flashing) return 0;
    const int32_t elapsed = int32_t(m_Now - copy.m_FlashStart);
    if (elapsed < 0) return 1; // flashed after the frame's clock: the first blink
    return (uint32_t(elapsed) / kBuildingFlashBlink) % 2 == 0;
}

// The flash ends a second after it started, or when the building is gone.
void VisualBuildingManager::UpdateFlash(VisualBuilding& copy) {
    if (!copy.m_Flashing) return;
    const int32_t elapsed = int32_t(m_Now - copy.m_FlashStart);
    if (copy.m_pBuilding && elapsed < int32_t(kBuildingFlashTime)) return;
    copy.m_Flashing = 0;
    m_Flashing.erase(std::remove(m_Flashing.begin(), m_Flashing.end(), &copy), m_Flashing.end());
}

std::unique_ptr<ModelInstance> VisualBuildingManager::MakeRowModel(int32_t modelRow, int level,
                                                                   uint32_t now) const {
    const Data_Models* pRow = m_pData ? m_pData->FindModelsRecord(modelRow) : nullptr;
    if (!pRow || !m_pModels) return nullptr;
    std::unique_ptr<ModelInstance> model = LoadDisplayModel(pRow->m_Name, level);
    if (model && model->GetAnimationCount() > 0) model->SetAnimation(0, 0, now, 0, 0, 1, 0, 0);
    return model;
}

ModelInstance* VisualBuildingManager::GetRallyFlagModel(int32_t clan) {
    using namespace visual_building_extras;
    const int32_t index = BuildingManager::RallyFlagModelIndex(clan);
    if (!m_RallyFlags[index] && !m_RallyFlagTried[index]) {
        m_RallyFlagTried[index] = 1;
        const Data_Objects* pObject = m_pData ? m_pData->FindObjectsRecord(kRallyFlagObjectRows[index]) : nullptr;
        if (pObject) m_RallyFlags[index] = MakeRowModel(pObject->m_Model, m_ModelDetail, m_Now);
    }
    return m_RallyFlags[index].get();
}

ModelInstance* VisualBuildingManager::GetHorseModel() {
    if (!m_HorseModel && !m_HorseTried) {
        m_HorseTried = 1;
        m_HorseModel = MakeRowModel(visual_building_extras::kHorseModelRow, m_ModelDetail, m_Now);
    }
    return m_HorseModel.get();
}

ModelInstance* VisualBuildingManager::GetDockingModel(int which) {
    return which == 1 || which == 2 ? m_DockingModels[which - 1].get() : nullptr;
}

// The docking models: type 3's at the model detail, type 31's at detail 0, each playing its
// animation 10 (its first when it has fewer) from the game's start.
int VisualBuildingManager::LoadDockingModels(int32_t& failed, const char*& pName) {
    using namespace visual_building_extras;
    static K_String sFailedName;
    failed = 0;
    pName = "";
    for (int i = 0; i < 2; ++i) {
        m_DockingModels[i] = MakeRowModel(kDockingModelRows[i], i == 0 ? m_ModelDetail : 0, 0);
        if (!m_DockingModels[i]) {
            // Game data without the row has no such docking building to draw; a row whose
            // model does not load is reported.
            const Data_Models* pRow = m_pData ? m_pData->FindModelsRecord(kDockingModelRows[i]) : nullptr;
            if (failed || !pRow) continue;
            failed = i + 1;
            sFailedName = pRow->m_Name;
            pName = sFailedName.GetNarrow() ? sFailedName.GetNarrow() : "";
            continue;
        }
        ModelInstance& model = *m_DockingModels[i];
        model.SetBlending(1);
        if (model.GetAnimationCount() > 10) model.SetAnimation(10, 0, 0, 0, 0, 1, 0, 0);
        model.SetAnimationPosition(0.0f, 1, 0, 0);
    }
    return failed == 0;
}

void VisualBuildingManager::ReleaseDockingModels() {
    for (auto& model : m_DockingModels) model.reset();
}

// The local player's selected building with a rally point shows its clan's flag standing on the
// ground there.
void VisualBuildingManager::DrawRallyFlag() {
    const int local = m_pSight->GetLocalPlayer();
    if (local < 0) return;
    for (VisualBuilding* pCopy : m_Active) {
        const Building* pBuilding = pCopy->m_pBuilding;
        if (!pBuilding || !pCopy->m_Seen || !pBuilding->m_LocallySelected) continue;
        if (pBuilding->GetOwner() != local || !pBuilding->m_RallyPointSet || pBuilding->IsDestroyed())
            continue;
        ModelInstance* pFlag = GetRallyFlagModel(pBuilding->GetClan());
        if (!pFlag) return;
        const float x = pBuilding->m_RallyX, y = pBuilding->m_RallyY;
        K_Quaternion upright;
        upright.SetIdentity();
        K_Matrix world;
        world.SetRotationTranslation(upright, K_Vector3(x, y, m_pSight->GetGroundHeight(x, y)));
        pFlag->Update(m_Now, world);
        pFlag->SetDiffuseColor(0, K_Color(1.0f, 1.0f, 1.0f, 1.0f));
        pFlag->SetAlpha(0, 1.0f);
        pFlag->Draw(world);
        ++m_Counts.m_RallyFlags;
        return; // one selected building
    }
}

// The horses of a completed stable stand at their slots' bones, fading in and out as they come
// and go, each in its own coat.
void VisualBuildingManager::DrawStableHorses(const VisualBuilding& copy) {
    const Building* pBuilding = copy.m_pBuilding;
    if (!pBuilding || !copy.m_pModel || !pBuilding->IsStable(1)) return;
    ModelInstance* pHorse = nullptr;
    K_Matrix copyWorld;
    copyWorld.SetRotationTranslation(copy.m_Rotation, copy.m_Position);
    for (const HorseSlot& slot : pBuilding->m_HorseSlots) {
        const int leaving = !slot.m_InUse && slot.m_Direction == -1 && slot.m_Fraction > 0.0f;
        if (!slot.m_InUse && !leaving) continue;
        if (slot.m_Bone < 0 || slot.m_Bone >= copy.m_pModel->GetBoneCount()) continue;
        if (!pHorse && !(pHorse = GetHorseModel())) return;
        const float alpha = std::clamp(slot.m_Fraction, 0.0f, 1.0f);
        if (slot.m_Skin >= 0 && slot.m_Skin < pHorse->GetMaterialSetCount()) pHorse->BindMaterialSet(slot.m_Skin);
        pHorse->SetDiffuseColor(0, K_Color(1.0f, 1.0f, 1.0f, alpha));
        pHorse->SetAlpha(0, alpha);
        K_Matrix world = visual_building_extras::PlaceAtBone(*copy.m_pModel, slot.m_Bone, copyWorld);
        world.Scale(kStableHorseScale, kStableHorseScale, kStableHorseScale);
        pHorse->Update(m_Now, world);
        pHorse->Draw(world);
        ++m_Counts.m_Horses;
    }
}

// The first four units waiting in a docking building stand at its bays' bones (flag 0x80, the
// entry's bay counting them), in the docking model with their own textures, fading in over a
// second from docking. A building model without such bones shows none.
void VisualBuildingManager::DrawDockedUnits(const VisualBuilding& copy) {
    using namespace visual_building_extras;
    const Building* pBuilding = copy.m_pBuilding;
    if (!pBuilding || !copy.m_pModel) return;
    const uint32_t handle = uint32_t(pBuilding->GetHandle());
    if (gDockingManager.CountDockedAt(handle) == 0) return;
    ModelInstance* pModel = GetDockingModel(copy.m_BuildingType == 3 ? 1 : (copy.m_BuildingType == 31 ? 2 : 0));
    if (!pModel) return;
    K_Matrix copyWorld;
    copyWorld.SetRotationTranslation(copy.m_Rotation, copy.m_Position);
    for (int32_t n = 0; n < kDockedEntriesDrawn; ++n) {
        DockingEntry entry;
        gDockingManager.GetDockedEntry(entry, handle, n);
        if (entry.m_UnitType == -1) continue;
        const int bone = FindFlaggedBone(*copy.m_pModel, kDockedUnitBoneFlag, entry.m_Bay);
        if (bone < 0) {
            if (FindFlaggedBone(*copy.m_pModel, kDockedUnitBoneFlag, 0) < 0) return; // no bays at all
            continue; // no bay of its own (a fifth unit)
        }
        const int32_t elapsed = int32_t(m_Now - entry.m_DockTime);
        const float alpha = std::clamp(float(elapsed) / float(kDockedUnitFadeIn), 0.0f, 1.0f);
        K_Material* pMaterial = pModel->GetMaterial();
        if (pMaterial && entry.m_pTexture && entry.m_pTeamTexture)
            pMaterial->SetTextures(static_cast<K_TextureHandle>(entry.m_pTexture),
                                   static_cast<K_TextureHandle>(entry.m_pTeamTexture));
        else
            BindTeamTexture(*pModel, nullptr);
        pModel->SetDiffuseColor(0, K_Color(1.0f, 1.0f, 1.0f, alpha));
        pModel->SetAlpha(0, alpha);
        const K_Matrix world = PlaceAtBone(*copy.m_pModel, bone, copyWorld);
        pModel->Draw(world);
        ++m_Counts.m_DockedUnits;
    }
    BindTeamTexture(*pModel, nullptr);
}

// The copies' extras after the blended copies, blended themselves (horses and docked units fade
// in), for buildings present and seen by the local player.
void VisualBuildingManager::DrawAttachments(const VisualBuilding& copy) {
    if (!copy.m_Seen || !copy.m_pBuilding || copy.m_pBuilding->IsDestroyed()) return;
    const int local = m_pSight->GetLocalPlayer();
    if (copy.m_Viewer != -1 && copy.m_Viewer != local) return;
    if (!copy.m_Revealed &&
        !m_pSight->IsSpotVisible(copy.m_Position.x, copy.m_Position.y, copy.m_pBuilding->GetOwner()))
        return;
    DrawStableHorses(copy);
    DrawDockedUnits(copy);
}
