/*
 * Draws the active magic objects in two passes per frame. DrawMagicObjects walks the manager's
 * active list, passes over objects out of view, poses a model for each of the others and works out
 * its alpha. Solid objects are drawn at once, wholly faded ones are skipped and the rest are
 * queued. DrawDeferredMagicObjects then draws the queue with blending on and empties it, so it has
 * to follow while the queued pointers are still good. Both passes share the per-object state,
 * which carries the model, the alpha and the blended flag from one to the other.
 */
#include "render/MagicObjectDrawing.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "render/MapLights.h"
#include "render/SlotDrawingImpl.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "world/ObjectHandle.h"

#include <cmath>
#include <cstring>

MagicObjectDrawing gMagicObjectDrawing;

namespace magic_object_drawing {

// Objects out of the view volume are neither posed nor drawn (a generous sphere: the demo's
// objects stand under 3 units).
constexpr float kViewRadius = 3.0f;

// A NaN fails both comparisons and comes back unchanged, so callers that may hold one test for it
// first.
float Clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

} // namespace magic_object_drawing

// Until the rasterizer is ready there is no volume to test against, so everything counts as in
// view.
int MagicObjectDrawSight::IsSphereInView(const K_Vector3& centre, float radius) {
    return !Rasterizer::IsReady() || Rasterizer::TestSphere(&centre, radius, nullptr) != 0;
}

float MagicObjectDrawAlpha(int allied, float shade, float greatest) {
    using namespace magic_object_drawing;
    if (allied) return 1.0f;
    // The smaller of the two wins: with a greatest alpha of 0.5, a shade of 0.75 gives 0.5 and a
    // shade of 0.25 stays 0.25.
    return Clamp01(shade < greatest ? shade : greatest);
}

float MagicObjectGreatestAlpha(const Data_MagicObjects& row) {
    float greatest = 0.0f;
    // Copies the bits rather than converting the number: a word of 0x3F800000 reads as 1.0.
    std::memcpy(&greatest, &row.m_Open20, sizeof greatest);
    return std::isfinite(greatest) ? greatest : 0.0f;
}

float MagicObjectFogShade(float litShade) {
    using namespace magic_object_drawing;
    return std::isfinite(litShade) ? Clamp01(litShade) : 1.0f;
}

int MagicObjectNeedsLateDraw(float alpha, int blendedRow) {
    // The exact comparison works because allied objects get the literal 1.0f, not a computed
    // value; an allied object still goes late when its row is blended.
    return alpha != 1.0f || blendedRow != 0;
}

std::unique_ptr<ModelInstance> MakeDisplayRowModel(ModelSystem* pModels,
                                                   const K_List<K_ArchiveNode*>* pArchives,
                                                   const DatLoader* pData, int32_t row,
                                                   int level, uint32_t now) {
    const Data_Models* pRow = pData ? pData->FindModelsRecord(row) : nullptr;
    if (!pRow || !pModels) return nullptr;
    auto model = std::make_unique<ModelInstance>();
    ModelInitParams params;
    params.pModelSystem = pModels;
    params.name = pRow->m_Name;
    params.level = level;
    // Set before loading and again after it, so the choice holds for anything loading draws and
    // for playback, whatever loading does to the member.
    model->StoreTwelfthMember(1); // the display stream
    if (!(pArchives ? model->InitFromArchives(params, pArchives) : model->Init(params))) return nullptr;
    model->StoreTwelfthMember(1);
    model->SetEventsOn(0);
    model->SetVariantRepick(0);
    const int first = model->FindFirstAnimation();
    // A model with no animation is still returned; it just has none started.
    if (first >= 0) model->PlayAnimation(first, now, 0, 0);
    return model;
}

// Clearing m_Tried matters as much as dropping the model: PrepareModel makes a new one only when
// both are empty. The row number stays, as it has not changed.
void MagicObjectDrawState::ForgetModel() {
    m_pModel.reset();
    m_Tried = 0;
}

template class SlotDrawing<MagicObject, MagicObjectDrawState, MagicObjectDrawSight, MagicObjectDrawCounts>;

MagicObjectDrawing::MagicObjectDrawing() : SlotDrawing(kMagicObjectPoolSize) {}

// The type's model (byte 28 of its row, -1 for none), made once per object and posed at the
// frame time where the object stands.
int MagicObjectDrawing::PrepareModel(MagicObjectDrawState& state, MagicObject* pObject,
                                     uint32_t frameTime) {
    const Data_MagicObjects* pRow = pObject->m_pRecord;
    const int32_t modelRow = pRow ? pRow->m_Model : -1;
    // A changed row drops the old model and the record of a failed try, so the new row gets its
    // own attempt.
    if (state.m_ModelRow != modelRow) {
        state.m_pModel.reset();
        state.m_Tried = 0;
        state.m_ModelRow = modelRow;
    }
    if (modelRow < 0) return 0;
    if (!state.m_pModel && !state.m_Tried) {
        // Marked before the attempt, so a model that fails to load costs one try and not one per
        // frame.
        state.m_Tried = 1;
        state.m_pModel = MakeDisplayRowModel(m_pModels, m_pArchives, m_pData, modelRow, m_ModelDetail,
                                             frameTime);
        const Data_Models* pModelRow = m_pData ? m_pData->FindModelsRecord(modelRow) : nullptr;
        state.m_BlendedRow = pModelRow && pModelRow->m_Open6 != 0;
    }
    if (!state.m_pModel) return 0;
    K_Matrix world;
    world.SetRotationTranslation(pObject->m_Orientation, pObject->m_Position);
    // The only place the model is posed; the late pass draws with the pose set here.
    state.m_pModel->Update(frameTime, world);
    return 1;
}

void MagicObjectDrawing::DrawObject(MagicObject* pObject, MagicObjectDrawState& state, int late) {
    ModelInstance& model = *state.m_pModel;
    // The fog reaches a model through its vertices' specular alpha; the specular colour stays
    // black, adding no light.
    const K_Vector3& at = pObject->m_Position;
    // This tint is separate from m_Alpha: it darkens allied objects too, while the alpha decides
    // how see-through the object is.
    const float shade = MagicObjectFogShade(m_pSight->GetLitShade(at.x, at.y));
    if (late) {
        model.SetDiffuseColor(0, K_Color(1.0f, 1.0f, 1.0f, state.m_Alpha));
        model.SetAlpha(0, state.m_Alpha);
    }
    model.SetSpecularColor(2, K_Color(0.0f, 0.0f, 0.0f, shade));
    K_Matrix world;
    world.SetRotationTranslation(pObject->m_Orientation, pObject->m_Position);
    model.Draw(world);
    if (late) model.SetAlpha(0, 1.0f); // the material as it was
    ++(late ? m_Counts.m_Deferred : m_Counts.m_Opaque);
}

void MagicObjectDrawing::DrawMagicObjects(uint32_t frameTime) {
    using namespace magic_object_drawing;
    // Emptied before the early return, so a frame that draws nothing cannot leave last frame's
    // pointers to the late pass.
    m_Deferred.clear();
    if (!IsReady() || !gMagicObjectManager.IsInitialised()) return;
    m_FrameTime = frameTime;
    MapLightsPass lights(kMagicObjectLightGroups, 3);
    const int local = m_pSight->GetLocalPlayer();
    K_List<MagicObject*>& active = gMagicObjectManager.GetActiveList();
    for (auto* pNode = active.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        MagicObject* pObject = pNode->m_Data;
        if (!pObject || pObject->IsDestroyed() || !pObject->m_Active) continue;
        K_Vector3 centre = pObject->m_Position;
        // With the radius of 3, the sphere reaches from 2 below the object's position to 4 above
        // it: for z = 10, from 8 to 14.
        centre.z += 1.0f;
        if (!m_pSight->IsSphereInView(centre, kViewRadius)) continue;
        MagicObjectDrawState* pState = StateFor(pObject);
        if (!pState || !PrepareModel(*pState, pObject, frameTime)) continue;
        // With no local player the alliance is not asked for and the object is drawn as allied.
        const int allied = local < 0 || m_pSight->AreAllies(pObject->GetPlayer(), local);
        const float greatest = pObject->m_pRecord ? MagicObjectGreatestAlpha(*pObject->m_pRecord) : 1.0f;
        pState->m_Alpha = MagicObjectDrawAlpha(
            allied, allied ? 1.0f : m_pSight->GetShade(pObject->m_Position.x, pObject->m_Position.y),
            greatest);
        // Tested after PrepareModel, so a hidden object's model is still kept up to date.
        if (pState->m_Alpha <= 0.0f) continue;
        if (MagicObjectNeedsLateDraw(pState->m_Alpha, pState->m_BlendedRow))
            m_Deferred.push_back(pObject);
        else
            DrawObject(pObject, *pState, 0);
    }
}

void MagicObjectDrawing::DrawDeferredMagicObjects() {
    using namespace magic_object_drawing;
    if (!IsReady() || m_Deferred.empty()) {
        m_Deferred.clear();
        return;
    }
    // Lives to the end of the function, so the lighting setting is put back only after the last
    // queued object is drawn.
    MapLightsPass lights(kMagicObjectLightGroups, 3);
    RasterizerSlots& table = RasterizerFuncTable;
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, 5, 6);
    for (MagicObject* pObject : m_Deferred) {
        MagicObjectDrawState* pState = StateFor(pObject);
        // DrawObject dereferences the model unchecked, so the state is looked up and tested again
        // here.
        if (pState && pState->m_pModel) DrawObject(pObject, *pState, 1);
    }
    if (table.SetAlphaBlend) table.SetAlphaBlend(0, 5, 6);
    m_Deferred.clear();
}
