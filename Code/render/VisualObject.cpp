#include "render/VisualObject.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/Data_World.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "models/ModelDefinition.h"
#include "models/ModelInstance.h"
#include "render/MapLights.h"
#include "world/Object.h"
#include "world/StaticObject.h"

#include <algorithm>
#include <cmath>

VisualObjectManager gVisualObjectManager;

namespace kvisual_object {

// The height above a boulder's origin its roll turns about.
constexpr float kRollCentre = 1.065f;

// The grey of a scenery copy drawn blended: 1 - humidity x 0.01, held to 0.33..1 in climate 4.
float HumidityShade(float humidity, int climate) {
    const float k = 1.0f - humidity * 0.01f;
    return climate == 4 ? std::clamp(k, 0.33f, 1.0f) : k;
}

// Dropped loads fade out with their object.
int FadesWithObject(int32_t type) {
    return type == kObjectTypeWaterLoad || type == kObjectTypeTimed51 ||
           type == kObjectTypeTimed52 || type == kObjectTypeRiceLoad;
}

// The model's boxes of this kind are what a ray picks an object copy by.
constexpr int kPickBoxKind = 2;
// The sphere of a copy whose source gave it no box.
constexpr float kDefaultViewRadius = 2.0f;

float Positive(float s) {
    return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

} // namespace kvisual_object

VisualObjectManager::VisualObjectManager() = default;
VisualObjectManager::~VisualObjectManager() {
    Shutdown();
}

int VisualObjectManager::Init() {
    Shutdown();
    m_Copies = std::vector<VisualObject>(kVisualObjectPoolSize);
    m_BoulderShadow.Init(kBoulderShadowExtent, 0);
    m_BoulderShadow.SetLift(kBoulderShadowLift);
    const K_Color shadow(0.0f, 0.0f, 0.0f, 0.8f);
    m_BoulderShadow.SetColor(&shadow);
    Reset();
    return 1;
}

void VisualObjectManager::Shutdown() {
    m_Active.clear();
    m_Free.clear();
    m_Deferred.clear();
    m_Copies.clear();
    m_Copies.shrink_to_fit();
    m_BoulderShadow.Release();
}

void VisualObjectManager::Reset() {
    for (VisualObject& copy : m_Copies) copy.Release();
    m_Active.clear();
    m_Deferred.clear();
    m_Free.clear();
    for (VisualObject& copy : m_Copies) m_Free.push_back(&copy);
}

void VisualObjectManager::SetSight(VisualObjectSight* pSight) {
    m_pSight = pSight ? pSight : &m_NoSight;
}

VisualObject* VisualObjectManager::TakeFree() {
    if (m_Free.empty()) return nullptr;
    VisualObject* pCopy = m_Free.front();
    m_Free.erase(m_Free.begin());
    pCopy->Release();
    pCopy->m_Active = 1;
    m_Active.push_back(pCopy);
    return pCopy;
}

VisualObject* VisualObjectManager::CreateFromObject(Object* pObject) {
    if (!pObject) return nullptr;
    VisualObject* pCopy = TakeFree();
    if (!pCopy) return nullptr;
    pCopy->m_pObject = pObject;
    pCopy->m_pModel = pObject->m_pModel;
    pCopy->m_ObjectType = pObject->m_Type;
    pCopy->m_Radius = pObject->m_Radius;
    pCopy->m_Colour = pObject->m_Tint;
    pCopy->m_Position = pObject->m_Position;
    pCopy->m_Orientation = pObject->m_Orientation;
    pCopy->m_HalfExtents = pObject->m_HalfExtents;
    pCopy->m_HiddenAtCreation = !m_pSight->IsSpotVisible(pObject->m_Position.x, pObject->m_Position.y);
    const Data_Objects* pRow = pObject->m_pTypeRecord;
    pCopy->m_Transparent =
        pRow && pRow->m_Model != -1 && m_pSight->IsModelRowTransparent(pRow->m_Model);
    // The type's model is shared: a boulder's crush pieces show only while it is drawn.
    if (pObject->IsBoulder() && pCopy->m_pModel) pCopy->m_pModel->SetAllChildModels(1, 0);
    SyncRiceVariant(*pCopy);
    return pCopy;
}

// Scenery stands where the level put it and is part of the map a player starts with: its copy
// is seen from the start, as MarkAllSeen leaves every copy of a new game.
VisualObject* VisualObjectManager::CreateFromStaticObject(StaticObject* pObject) {
    if (!pObject) return nullptr;
    VisualObject* pCopy = TakeFree();
    if (!pCopy) return nullptr;
    pCopy->m_pStaticObject = pObject;
    pCopy->m_pModel = pObject->m_pModel;
    pCopy->m_pSecondModel = pObject->m_pOldModel;
    pCopy->m_ObjectType = pObject->m_Type;
    pCopy->m_IsStatic = 1;
    pCopy->m_Position = pObject->m_Position;
    pCopy->m_Orientation = pObject->m_Orientation;
    pCopy->m_HalfExtents = pObject->m_HalfExtents;
    pCopy->m_HiddenAtCreation = !m_pSight->IsSpotVisible(pObject->m_Position.x, pObject->m_Position.y);
    pCopy->m_Seen = 1;
    return pCopy;
}

void VisualObjectManager::Release(VisualObject* pCopy) {
    const auto found = std::find(m_Active.begin(), m_Active.end(), pCopy);
    if (found == m_Active.end()) return;
    m_Active.erase(found);
    m_Deferred.erase(std::remove(m_Deferred.begin(), m_Deferred.end(), pCopy), m_Deferred.end());
    pCopy->Release();
    m_Free.push_back(pCopy);
}

void VisualObjectManager::CutLink(VisualObject* pCopy) {
    if (!pCopy || !pCopy->IsActive()) return;
    pCopy->m_pObject = nullptr;
    pCopy->m_pStaticObject = nullptr;
}

VisualObject* VisualObjectManager::GetBySlot(uint32_t slot) {
    return slot < m_Copies.size() ? &m_Copies[slot] : nullptr;
}

void VisualObjectManager::BeginInView() {
    for (VisualObject* pCopy : m_Active) {
        pCopy->m_WasInView = pCopy->m_InView;
        pCopy->m_InView = 0;
    }
}

void VisualObjectManager::MarkInView(VisualObject* pCopy) {
    if (pCopy && pCopy->IsActive()) pCopy->m_InView = 1;
}

int VisualObjectManager::IsInView(const VisualObject* pCopy) const {
    return pCopy && pCopy->IsActive() && pCopy->m_InView;
}

int VisualObjectManager::WasInView(const VisualObject* pCopy) const {
    return pCopy && pCopy->IsActive() && pCopy->m_WasInView;
}

// The visibility pass finds a copy through its source where the source stands. A copy whose
// source is gone, and a boulder's copy, which may be remembered where the boulder no longer is,
// are also in view when their own sphere is.
int VisualObjectManager::IsDrawnInView(const VisualObject& copy) {
    if (copy.m_InView) return 1;
    const Object* pObject = copy.m_pObject;
    if (copy.m_IsStatic || (pObject && !pObject->IsBoulder())) return 0;
    float radius = copy.m_HalfExtents.Length();
    if (!std::isfinite(radius) || !(radius > 0.0f)) radius = kvisual_object::kDefaultViewRadius;
    radius = std::max(radius, copy.m_Radius);
    return m_pSight->IsSphereInView(copy.m_Position, radius);
}

void VisualObjectManager::SetModelDetail(int level) {
    m_ModelDetail = level < 0 ? 0 : level;
    // Copies of one type share its model: each model changes once.
    std::vector<ModelInstance*> done;
    for (VisualObject* pCopy : m_Active) {
        for (ModelInstance* pModel : {pCopy->m_pModel, pCopy->m_pSecondModel}) {
            if (!pModel || std::find(done.begin(), done.end(), pModel) != done.end()) continue;
            done.push_back(pModel);
            pModel->SetLevelOfDetail(m_ModelDetail, m_Now, m_pArchives, 0);
        }
    }
}

int VisualObjectManager::HitTest(const VisualObject& copy, const K_Vector3& origin,
                                 const K_Vector3& direction) const {
    using namespace kvisual_object;
    K_Vector3 d = direction;
    const float length = d.Length();
    if (!copy.m_pModel || !(length > 0.0f) || !std::isfinite(length)) return 0;
    d *= 1.0f / length;
    K_Matrix world;
    world.SetRotationTranslation(copy.m_Orientation, copy.m_Position);
    const int count = copy.m_pModel->GetAttachPointCount(kPickBoxKind);
    for (int i = 0; i < count; ++i) {
        AttachPoint point;
        if (!copy.m_pModel->GetAttachPointTransform(kPickBoxKind, i, point)) continue;
        point.box.Transform(world);
        K_Vector3 hit;
        // The box test takes the whole line: only what lies ahead of the eye is hit.
        if (point.box.IntersectRay(origin, d, hit) && DotProduct(hit - origin, d) >= 0.0f) return 1;
    }
    return 0;
}

VisualObject* VisualObjectManager::FindByRay(const K_Vector3& origin, const K_Vector3& direction) {
    for (VisualObject* pCopy : m_Active) {
        if (pCopy->m_IsStatic || !pCopy->m_Seen || !IsDrawnInView(*pCopy)) continue;
        if (HitTest(*pCopy, origin, direction)) return pCopy;
    }
    return nullptr;
}

// A rice field's look is told by which of the three shared rice models its field wears; a field
// that shows none (its look flag clear) has look 3. Without rice models the look follows the
// field's share of its maximum, with the thresholds the field changes its model at.
void VisualObjectManager::SyncRiceVariant(VisualObject& copy) {
    const Object* pObject = copy.m_pObject;
    if (!pObject || !pObject->IsRiceField()) return;
    copy.m_pModel = pObject->m_pModel;
    if (!pObject->m_RiceLook) {
        copy.m_RiceVariant = kNoRiceVariant;
        return;
    }
    for (int look = 0; look < 3; ++look) {
        ModelInstance* pModel = m_pSight->GetRiceModel(look);
        if (pModel && pModel == pObject->m_pModel) {
            copy.m_RiceVariant = uint8_t(look);
            return;
        }
    }
    const Data_Objects* pRow = pObject->m_pTypeRecord;
    const int64_t maximum = pRow ? int64_t(pRow->m_MaxAmount) << 16 : 0;
    const int64_t f = maximum > 0 ? (int64_t(pObject->GetAmount()) << 16) / maximum : 0;
    copy.m_RiceVariant = f < 21627 ? 2 : (f < 43254 ? 1 : 0);
}

int VisualObjectManager::RefreshRiceLook(VisualObject* pCopy, K_Vector3& position) {
    if (!pCopy || !pCopy->IsActive()) return kNoRiceVariant;
    // Under the fog the field keeps the look last seen.
    if (pCopy->m_pObject && m_pSight->IsSpotVisible(pCopy->m_Position.x, pCopy->m_Position.y)) {
        SyncRiceVariant(*pCopy);
        pCopy->m_Position = pCopy->m_pObject->m_Position;
    }
    position = pCopy->m_Position;
    return pCopy->m_RiceVariant;
}

void VisualObjectManager::StartFade(VisualObject& copy, uint32_t now) {
    copy.m_Fading = 1;
    copy.m_FadeStart = now;
    copy.m_FadeFraction = 0.0f;
}

// A boulder is remembered where it lay when the sight left it, never where it rolled unseen: one
// rolling out of sight is not drawn where it went, and one in sight away from its copy's spot
// fades in where it is.
void VisualObjectManager::Update(VisualObject& copy, uint32_t now) {
    if (copy.m_IsStatic || copy.m_ObjectType == kObjectTypeRiceField) return;
    if (copy.m_Fading) {
        const uint32_t since = now - copy.m_FadeStart;
        if (int32_t(since) >= int32_t(kVisualObjectFadeIn)) {
            copy.m_Fading = 0;
            copy.m_FadeFraction = 1.0f;
        } else {
            copy.m_FadeFraction = int32_t(since) > 0 ? float(since) / float(kVisualObjectFadeIn) : 0.0f;
        }
    }
    Object* pObject = copy.m_pObject;
    const int boulder = pObject && pObject->IsBoulder();
    if (!IsSeenAt(copy.m_Position)) {
        if (boulder && IsSeenAt(pObject->m_DisplayPosition)) {
            copy.m_Seen = 1;
            StartFade(copy, now);
        } else {
            // A copy nobody saw whose object is gone has nothing to remember.
            if (!copy.m_Seen && !pObject) Release(&copy);
            return;
        }
    }
    if (!pObject) {
        Release(&copy);
        return;
    }
    if (!copy.m_Seen) {
        copy.m_Seen = 1;
        if (copy.m_HiddenAtCreation) StartFade(copy, now);
    }
    if (boulder) {
        // Between turns the boulder rolls on in its display copy.
        pObject->Physics(now, 1);
        copy.m_Position = pObject->m_DisplayPosition;
        copy.m_Orientation = pObject->m_DisplayOrientation;
        copy.m_RollRotation = pObject->m_DisplayRoll;
        copy.m_PieceBits = pObject->m_CrushMarks;
        if (!IsSeenAt(copy.m_Position)) {
            copy.m_Seen = 0;
            copy.m_HiddenAtCreation = 1;
        }
    } else {
        copy.m_Position = pObject->m_Position;
        copy.m_Orientation = pObject->m_Orientation;
    }
    copy.m_pModel = pObject->m_pModel;
    copy.m_Colour = pObject->m_Tint;
    copy.m_HalfExtents = pObject->m_HalfExtents;
}

void VisualObjectManager::UpdateAll(uint32_t now) {
    m_Now = now;
    // Copies may release themselves: walk a snapshot.
    const std::vector<VisualObject*> active = m_Active;
    for (VisualObject* pCopy : active) Update(*pCopy, now);
}

void VisualObjectManager::MarkAllSeen(int bouldersToo) {
    for (VisualObject* pCopy : m_Active) pCopy->m_Seen = 1;
    if (!bouldersToo) MarkBouldersUnseen();
}

void VisualObjectManager::MarkBouldersUnseen() {
    for (VisualObject* pCopy : m_Active) {
        if (!IsBoulderObjectType(pCopy->m_ObjectType)) continue;
        pCopy->m_Seen = 0;
        // One in sight is seen again at the next update as it is; one out of sight fades in.
        pCopy->m_HiddenAtCreation = !IsSeenAt(pCopy->m_Position);
    }
}

int VisualObjectManager::NeedsAlphaPass(const VisualObject& copy) const {
    if (!copy.m_Seen || !copy.m_pModel) return 0;
    if (copy.m_Fading || copy.m_Transparent) return 1;
    return copy.m_pObject && copy.m_pObject->GetFade() != 1.0f;
}

void VisualObjectManager::Draw(VisualObject& copy, int blended) {
    using namespace kvisual_object;
    if (!copy.m_Seen || !copy.m_pModel) return;
    ModelInstance& model = *copy.m_pModel;
    K_Color colour = copy.m_Colour;
    if (blended) {
        float a = 1.0f;
        if (copy.m_pObject && FadesWithObject(copy.m_ObjectType) &&
            m_pSight->IsSpotVisible(copy.m_Position.x, copy.m_Position.y))
            a = copy.m_pObject->GetFade();
        if (copy.m_Fading) a = std::min(a, copy.m_FadeFraction);
        colour.Set(colour.r, colour.g, colour.b, a);
    }
    K_Matrix world;
    world.SetRotationTranslation(copy.m_Orientation, copy.m_Position);
    if (copy.m_Radius != 0.0f) {
        // The roll turns the boulder about its middle, not its foot.
        K_Matrix roll;
        roll.SetRotation(copy.m_RollRotation);
        roll.PreTranslate(0.0f, 0.0f, -kRollCentre);
        roll.Translate(0.0f, 0.0f, kRollCentre);
        world.PreMultiply(roll);
    }
    // The crush marks as pieces of the shared model, for this draw only.
    const int pieces = IsBoulderObjectType(copy.m_ObjectType) && m_pSight->ShowsBoulderPieces();
    if (pieces)
        for (int i = 0; i < model.GetChildModelCount() && i < 32; ++i)
            model.SetChildModel(1, i, (copy.m_PieceBits >> i) & 1u);
    // The copy's colour for this draw; the shared model's own colours come back afterwards.
    model.SaveDiffuseColors(m_SavedDiffuse);
    model.SetDiffuseColor(0, colour);
    model.SetAlpha(0, colour.a);
    // The fog reaches a model through its vertices' specular alpha.
    const float shade = m_pSight->GetLitShade(copy.m_Position.x, copy.m_Position.y);
    model.SetSpecularColor(2, K_Color(0.0f, 0.0f, 0.0f, std::isfinite(shade) ? shade : 1.0f));
    model.Update(m_Now, world);
    model.Draw(world);
    model.RestoreDiffuseColors(m_SavedDiffuse);
    if (pieces) model.SetAllChildModels(1, 0);
    ++(blended ? m_Counts.m_Blended : m_Counts.m_Opaque);
}

void VisualObjectManager::DrawPass1() {
    m_Deferred.clear();
    for (VisualObject* pCopy : m_Active) {
        if (pCopy->m_IsStatic || pCopy->m_ObjectType == kObjectTypeRiceField || !pCopy->m_Seen ||
            !IsDrawnInView(*pCopy))
            continue;
        if (NeedsAlphaPass(*pCopy))
            m_Deferred.push_back(pCopy);
        else
            Draw(*pCopy, 0);
    }
}

void VisualObjectManager::DrawPass2() {
    if (m_Deferred.empty()) return;
    RasterizerSlots& table = RasterizerFuncTable;
    const int blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, 5, 6);
    for (VisualObject* pCopy : m_Deferred) Draw(*pCopy, 1);
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, 5, 6);
    m_Deferred.clear();
}

void VisualObjectManager::DrawBoulderShadows() {
    using namespace kvisual_object;
    const Terrain* pTerrain = m_pSight->GetTerrain();
    if (!pTerrain) return;
    m_BoulderShadow.SetMaterial(m_pSight->GetMaterial(kBoulderShadowMaterial));
    for (VisualObject* pCopy : m_Active) {
        if (!IsBoulderObjectType(pCopy->m_ObjectType) || !pCopy->m_Seen || pCopy->m_IsStatic ||
            !IsDrawnInView(*pCopy))
            continue;
        const K_Vector3& at = pCopy->m_Position;
        const float shade = m_pSight->GetShade(at.x, at.y);
        const K_Color colour(0.0f, 0.0f, 0.0f, std::isfinite(shade) ? shade : 1.0f);
        m_BoulderShadow.SetColor(&colour);
        const float side = kBoulderShadowScale * pCopy->m_Radius;
        m_BoulderShadow.Build(pTerrain, at.x, at.y, side, side, 0.0f);
        if (!m_BoulderShadow.GetVertexCount()) continue;
        m_BoulderShadow.Draw();
        ++m_Counts.m_Shadows;
    }
}

int VisualObjectManager::NeedsBlending(const VisualObject* pCopy) const {
    if (!pCopy || !pCopy->IsActive() || !pCopy->m_Seen) return 0;
    if (pCopy->m_Fading) return 1;
    const StaticObject* pObject = pCopy->m_pStaticObject;
    return pObject && pCopy->m_pSecondModel && pObject->m_RemainsAlpha != 1.0f;
}

void VisualObjectManager::DrawStatic(VisualObject* pCopy, int lighting) {
    using namespace kvisual_object;
    if (!pCopy || !pCopy->IsActive() || !pCopy->m_Seen) return;
    const StaticObject* pObject = pCopy->m_pStaticObject;
    if (pObject) {
        pCopy->m_pModel = pObject->m_pModel;
        pCopy->m_ObjectType = pObject->m_Type;
    }
    const float firstAlpha = pObject ? pObject->m_SeeThroughAlpha : 1.0f;
    const float secondAlpha = pObject ? pObject->m_RemainsAlpha : 1.0f;
    const int blended = firstAlpha != 1.0f || NeedsBlending(pCopy);
    RasterizerSlots& table = RasterizerFuncTable;
    int blend = 0;
    if (blended && table.SetAlphaBlend) {
        blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
        table.SetAlphaBlend(1, 5, 6);
    }
    K_Matrix world;
    world.SetRotationTranslation(pCopy->m_Orientation, pCopy->m_Position);
    if (pObject)
        world.Scale(Positive(pObject->m_Scale.x), Positive(pObject->m_Scale.y),
                    Positive(pObject->m_Scale.z));
    const float k = HumidityShade(m_pSight->GetHumidity(), m_pSight->GetClimate());
    const float a = std::min(pCopy->m_FadeFraction, firstAlpha);
    ModelInstance* models[2] = {pCopy->m_pModel, pCopy->m_pSecondModel};
    const float alphas[2] = {a, a * std::min(a, secondAlpha)};
    // Scenery under the fog darkens with it, as the other copies do, in either pass.
    const float shade = m_pSight->GetLitShade(pCopy->m_Position.x, pCopy->m_Position.y);
    const K_Color fog(0.0f, 0.0f, 0.0f, std::isfinite(shade) ? shade : 1.0f);
    auto drawModels = [&]() {
        for (int i = 0; i < 2; ++i) {
            ModelInstance* pModel = models[i];
            if (!pModel || (i == 1 && pModel == models[0])) continue;
            // Seen through, the shared model takes the shade and alpha for this draw only: its
            // own colours come back afterwards, for the next tree.
            if (blended) {
                pModel->SaveDiffuseColors(m_SavedDiffuse);
                pModel->SetDiffuseColor(0, K_Color(k, k, k, alphas[i]));
                pModel->SetAlpha(0, alphas[i]);
            }
            pModel->SetSpecularColor(2, fog);
            pModel->Update(m_Now, world);
            pModel->Draw(world);
            if (blended) pModel->RestoreDiffuseColors(m_SavedDiffuse);
        }
    };
    if (lighting) {
        // Lit as the buildings are, by the map lights of their groups.
        MapLightsPass lights(kSceneryLightGroups, 2);
        drawModels();
    } else {
        const int light = table.SetLighting ? table.SetLighting(0, 0) : 0;
        drawModels();
        if (table.SetLighting) table.SetLighting(light, 0);
    }
    if (blended && table.SetAlphaBlend) table.SetAlphaBlend(blend, 5, 6);
    ++m_Counts.m_Statics;
}
