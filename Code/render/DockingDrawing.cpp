#include "render/DockingDrawing.h"

#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "k_standard/K_Matrix.h"
#include "models/ModelInstance.h"
#include "render/EffectManager.h"
#include "render/TeamColors.h"
#include "render/VisualBuilding.h"
#include "world/GameGlobals.h"

DockingDrawing gDockingDrawing;

DockingDrawing::DockingDrawing() : m_pNext(nullptr) {}
DockingDrawing::~DockingDrawing() = default;

void DockingDrawing::Install() {
    if (m_Installed) return;
    m_Installed = 1;
    m_pNext = gDockingPresentation;
    gDockingPresentation = this;
}

void DockingDrawing::Remove() {
    if (!m_Installed) return;
    if (gDockingPresentation == this) gDockingPresentation = m_pNext;
    m_Installed = 0;
    m_UnitModels.clear();
    gVisualBuildingManager.ReleaseDockingModels();
}

// A model that does not load is reported by the docking manager; the game goes on without the
// waiting units drawn.
int DockingDrawing::LoadModels(int32_t& failed, const char*& pName) {
    int32_t nextFailed = 0;
    const char* pNextName = "";
    m_pNext->LoadModels(nextFailed, pNextName);
    m_UnitModels.clear();
    if (!gVisualBuildingManager.IsReady()) {
        failed = 0;
        pName = "";
        return 1;
    }
    return gVisualBuildingManager.LoadDockingModels(failed, pName);
}

void DockingDrawing::AdvanceModels(uint32_t time) {
    for (int which = 1; which <= 2; ++which)
        if (ModelInstance* p = gVisualBuildingManager.GetDockingModel(which)) p->UpdateAnimation(time, 0, 0, -1);
    m_pNext->AdvanceModels(time);
}

void DockingDrawing::UpdateModelsFrame(uint32_t time) {
    const K_Matrix identity;
    for (int which = 1; which <= 2; ++which)
        if (ModelInstance* p = gVisualBuildingManager.GetDockingModel(which)) p->Update(time, identity);
    m_pNext->UpdateModelsFrame(time);
}

int DockingDrawing::IsImageVisible(uint32_t building) {
    const Building* p = gBuildingManager.GetBuildingByHandle(building, 0);
    if (!p || !p->m_HasVisualBuilding) return m_pNext->IsImageVisible(building);
    VisualBuilding* pCopy = gVisualBuildingManager.FindByBuilding(p);
    return pCopy && pCopy->m_Seen;
}

int32_t DockingDrawing::GetOwnerColour(int32_t player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? p->GetColour() : m_pNext->GetOwnerColour(player);
}

ModelInstance* DockingDrawing::GetUnitModel(int32_t unitType) {
    auto found = m_UnitModels.find(unitType);
    if (found != m_UnitModels.end()) return found->second.get();
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(unitType);
    std::unique_ptr<ModelInstance> model =
        pRow ? gVisualBuildingManager.MakeRowModel(pRow->m_Model, gVisualBuildingManager.GetModelDetail(), 0)
             : nullptr;
    ModelInstance* p = model.get();
    m_UnitModels[unitType] = std::move(model); // a type without a model is not tried again
    return p;
}

// The unit model's skin and the team texture of the type's name for the detail, in the colour.
void DockingDrawing::MakeTextures(DockingEntry& entry, int32_t unitType, int32_t colour) {
    m_pNext->MakeTextures(entry, unitType, colour);
    if (!Rasterizer::IsReady() || !gVisualBuildingManager.IsReady()) return;
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(unitType);
    ModelInstance* pModel = GetUnitModel(unitType);
    if (!pRow || !pModel) return;
    entry.m_pTexture = pModel->GetTexture();
    const K_String& name = gVisualBuildingManager.GetModelDetail() != 0 ? pRow->m_TeamTexture : pRow->m_TeamTextureLowDetail;
    entry.m_pTeamTexture = gTeamColors.GetColoredTexture(name, colour);
}

// The textures are shared (the model system's and the team colours' caches): only the entry's
// hold on them goes.
void DockingDrawing::ReleaseTextures(DockingEntry& entry) {
    entry.m_pTexture = nullptr;
    entry.m_pTeamTexture = nullptr;
    m_pNext->ReleaseTextures(entry);
}

// A launch's bursts from the ground: effects the effect manager runs by itself.
void DockingDrawing::CreateLaunchEffect(int32_t type, const K_Vector3& at) {
    if (Effect* pEffect = gEffectManager.CreateEffect(type, nullptr)) pEffect->SetPosition(at);
    m_pNext->CreateLaunchEffect(type, at);
}
