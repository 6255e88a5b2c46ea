#include "render/UnitDrawing.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "audio/SoundEffects.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "audio/SpeechEventTable.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Graphics.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_String.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "render/MapLights.h"
#include "render/SlotDrawingImpl.h"
#include "render/TeamColors.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/ObjectHandle.h"

#include "K_Rasterizer/K_Material.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "database/Data_World.h"
#include "k_standard/K_OrientedBox.h"
#include "world/ObjectGridTree.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"

#include <algorithm>
#include <utility>
#include <initializer_list>
#include <cmath>

UnitDrawing gUnitDrawing;

namespace unit_drawing {

constexpr uint32_t kDeathFadeStart = 10000;
constexpr uint32_t kDeathFadeEnd = 11500;
constexpr uint32_t kDarkening = 3000;
constexpr float kDeadBrightness = 0.25f;
constexpr float kSeenThreshold = 0.3f;
constexpr uint32_t kFadeInLength = 1000;
constexpr uint32_t kTeleportFadeLength = 1000;
constexpr int32_t kTeleportAway = 49, kTeleportArrive = 50;
constexpr uint32_t kTemporaryFadeStart = 2000;
constexpr uint32_t kTemporaryGone = 2999;
constexpr int32_t kShadowMaterial = 36;
constexpr int32_t kAnimalShadowMaterial = 37;

float Clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

} // namespace unit_drawing

float ComputeUnitAlpha(const UnitAlphaFacts& facts) {
    using namespace unit_drawing;
    if (!facts.m_Seen) return 0.0f;
    float dead = 1.0f;
    if (facts.m_Dying && facts.m_DeathTime != 0) {
        const uint32_t elapsed = facts.m_Now - facts.m_DeathTime;
        // A death time ahead of the clock (a unit killed in the turn being drawn) is no fade.
        if (int32_t(elapsed) > int32_t(kDeathFadeStart))
            dead = Clamp01(1.0f - float(elapsed - kDeathFadeStart) /
                                      float(kDeathFadeEnd - kDeathFadeStart));
    }
    if (facts.m_Temporary) {
        const uint32_t elapsed = facts.m_Now - facts.m_TemporaryStart;
        float temporary = Clamp01(float(kTemporaryFadeStart + 1000 - elapsed) / 1000.0f);
        if (int32_t(elapsed) < int32_t(kTemporaryFadeStart)) temporary = 1.0f;
        else if (elapsed >= kTemporaryGone) temporary = 0.0f;
        return std::min(temporary, Clamp01(facts.m_VisibilityLevel));
    }
    float alpha = dead;
    // A frame time before the fade-in start (a start ahead of the clock) counts as its start.
    const int32_t sinceFadeIn = int32_t(facts.m_Now - facts.m_FadeInStart);
    if (sinceFadeIn < int32_t(kFadeInLength))
        alpha = std::min(alpha, sinceFadeIn > 0 ? float(sinceFadeIn) / float(kFadeInLength) : 0.0f);
    if (facts.m_TeleportState == kTeleportAway || facts.m_TeleportState == kTeleportArrive) {
        // A frame before the start (a start ahead of the clock) counts as the start.
        const int32_t since = int32_t(facts.m_Now - facts.m_TeleportStart);
        const float share = since <= 0 ? 0.0f : Clamp01(float(since) / float(kTeleportFadeLength));
        alpha = std::min(alpha, facts.m_TeleportState == kTeleportAway ? 1.0f - share : share);
    }
    if (!facts.m_OwnUnit) {
        if (facts.m_Visibility < kSeenThreshold) return 0.0f;
        alpha = std::min(alpha, (facts.m_Visibility - kSeenThreshold) * 2.0f);
    }
    if (facts.m_Cloaked) alpha = std::min(alpha, facts.m_Allied ? 0.6f : 0.1f);
    if (facts.m_Type == 117 && facts.m_Allied) alpha = std::min(alpha, 0.6f);
    return Clamp01(std::min(alpha, facts.m_VisibilityLevel));
}

float UnitDeathBrightness(uint32_t elapsed) {
    using namespace unit_drawing;
    if (elapsed >= kDarkening) return kDeadBrightness;
    return (1.0f - float(elapsed) / float(kDarkening)) * (1.0f - kDeadBrightness) +
           kDeadBrightness;
}

float UnitTurnFraction(uint32_t frameTime, uint32_t gameTime) {
    const int32_t ahead = int32_t(frameTime - gameTime);
    if (ahead <= 0) return 0.0f;
    return ahead >= 100 ? 1.0f : float(ahead) / 100.0f;
}

// The speech table: kind -> Data_UnitSpeechFXEvents column and whether it plays at the unit.
int GetUnitSpeechColumn(int kind, int& column, int& positioned) {
    struct Entry {
        int m_Column;
        int m_Positioned;
    };
    static const Entry kKinds[28] = {
        {-1, 0}, {-1, 0}, {2, 0},  {4, 1},  {2, 0},  {3, 1},  {-1, 0}, {-1, 0}, // 0-7
        {5, 1},  {5, 1},  {5, 1},  {5, 1},  {5, 1},  {5, 1},  {9, 1},  {1, 0},  // 8-15
        {1, 0},  {8, 1},  {1, 0},  {6, 1},  {1, 0},  {7, 1},  {-1, 0}, {1, 0},  // 16-23
        {-1, 0}, {-1, 0}, {0, 0},  {1, 0}};                                     // 24-27
    if (kind < 0 || kind >= 28 || kKinds[kind].m_Column < 0) return 0;
    column = kKinds[kind].m_Column;
    positioned = kKinds[kind].m_Positioned;
    return 1;
}

int UnitDrawSight::IsAllied(Unit* pUnit, int player) {
    return pUnit->m_Player == player;
}

int SegmentHitsBox(const K_OrientedBox& box, const K_Vector3& from, const K_Vector3& to) {
    const K_Vector3 d = to - from;
    const float length = d.Length();
    if (!(length > 0.0f) || !std::isfinite(length)) return 0;
    const K_Vector3 direction = d * (1.0f / length);
    K_Vector3 hit;
    if (!box.IntersectRay(from, direction, hit)) return 0;
    // The ray answers boxes behind its start and beyond the end too.
    const float t = DotProduct(hit - from, direction);
    return t >= 0.0f && t <= length;
}

int UnitDrawSight::IsBuildingBetween(const K_Vector3& from, const K_Vector3& to) {
    if (!gBuildingManager.IsInitialised()) return 0;
    const auto hits = [&](const Building* pBuilding) {
        K_OrientedBox box;
        for (uint32_t i = 0; pBuilding->GetHitBox(i, box); ++i)
            if (SegmentHitsBox(box, from, to)) return 1;
        return 0;
    };
    if (gObjectGridTree.IsBuilt() && gObjectGridTree.GetView()) {
        K_List<WorldObject*>& visible = gObjectGridTree.GetVisibleList(kVisibleBuildings);
        for (auto* pNode = visible.GetHeadNode(); pNode; pNode = pNode->m_pNext)
            if (pNode->m_Data && pNode->m_Data->GetKind() == kObjectKindBuilding &&
                hits(static_cast<const Building*>(pNode->m_Data)))
                return 1;
        return 0;
    }
    for (auto* pNode = gBuildingManager.GetActiveList().GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data && !pNode->m_Data->IsFree() && hits(pNode->m_Data)) return 1;
    return 0;
}

void UnitDrawSight::FadeSceneryBetween(const K_Vector3& from, const K_Vector3& to, uint32_t frameTime) {
    // The same types the buildings fade in front of themselves.
    StaticObject::FadeVisibleForest([&](const K_OrientedBox& box) { return SegmentHitsBox(box, from, to); },
                                    frameTime);
}

template class SlotDrawing<Unit, UnitDrawState, UnitDrawSight, UnitDrawCounts>;

UnitDrawing::UnitDrawing() : SlotDrawing(kUnitPoolSize) {}

// A fresh state starts where the unit stands.
UnitDrawState* UnitDrawing::StateFor(Unit* pUnit) {
    int fresh = 0;
    UnitDrawState* pState = SlotDrawing::StateFor(pUnit, &fresh);
    if (fresh) {
        pState->m_Position = pUnit->m_Position;
        pState->m_Rotation = pUnit->m_Orientation;
    }
    return pState;
}

// (Re)makes the drawn model when the unit's model changed, and follows the unit's animation:
// a new animation or variant starts at the logic layer's position. The instance draws its
// variants from the display stream and fires no events.
int UnitDrawing::PrepareModel(UnitDrawState& state, Unit* pUnit, uint32_t frameTime) {
    const UnitModelDefinition* pDefinition = pUnit->m_Model.GetDefinition();
    if (!pDefinition) return 0;
    if (state.m_pModelDefinition != pDefinition) {
        state.m_pModelDefinition = pDefinition;
        state.m_Animation = -1;
        state.m_pModel = std::make_unique<ModelInstance>();
        ModelInitParams params;
        params.pModelSystem = m_pModels;
        params.name.SetNarrow(pUnit->m_Model.GetName()); // a name, never a format
        params.level = m_ModelDetail;
        ModelInstance& model = *state.m_pModel;
        model.StoreTwelfthMember(1);
        const int ok = m_pArchives ? model.InitFromArchives(params, m_pArchives)
                                   : model.Init(params);
        if (!ok) {
            state.m_pModel.reset();
            return 0;
        }
        model.StoreTwelfthMember(1);
        model.SetEventsOn(0);
        model.SetVariantRepick(0);
        state.m_TeamTexture = nullptr;
        state.m_TeamColour = -1;
        state.m_BoundSet = model.GetMaterialSet(); // set-up bound the model's first set
        const Data_Units* pRow = m_pData ? m_pData->FindUnitsRecord(pUnit->m_Type) : nullptr;
        const Data_Models* pModelRow = pRow && m_pData ? m_pData->FindModelsRecord(pRow->m_Model) : nullptr;
        state.m_BlendedRow = pModelRow && pModelRow->m_Open6 != 0;
    }
    if (!state.m_pModel) return 0;
    ModelInstance& model = *state.m_pModel;
    const int animation = pUnit->m_Model.GetAnimation();
    const uint32_t variant = pUnit->m_Model.GetAnimationVariant();
    if (animation >= 0 && (animation != state.m_Animation || variant != state.m_Variant)) {
        if (model.SetAnimation(animation, int(variant), frameTime, 0, 0, 1, 0, 0) == 1) {
            model.SetAnimationPosition(pUnit->m_Model.GetAnimationPosition(), 1, 0, 0);
            state.m_Animation = animation;
            state.m_Variant = variant;
        }
    }
    if (state.m_Animation >= 0) model.UpdateAnimation(frameTime, 0, 0, int(state.m_Variant));
    return 1;
}

void UnitDrawing::UpdateUnit(Unit* pUnit, uint32_t frameTime, uint32_t gameTime) {
    UnitDrawState* pState = StateFor(pUnit);
    if (!pState) return;
    UnitDrawState& state = *pState;
    const int local = m_pSight->GetLocalPlayer();
    UnitAlphaFacts facts;
    facts.m_Now = frameTime;
    facts.m_Seen = local < 0 || m_pSight->IsUnitVisible(local, pUnit);
    facts.m_OwnUnit = local < 0 || pUnit->m_Player == local;
    facts.m_Visibility =
        facts.m_OwnUnit ? 1.0f : m_pSight->GetVisibility(pUnit->m_Position.x, pUnit->m_Position.y);
    facts.m_Dying = pUnit->IsDeadOrDying();
    facts.m_DeathTime = pUnit->m_DeathTime;
    facts.m_Cloaked = pUnit->IsCloaked();
    facts.m_Allied = local >= 0 && m_pSight->IsAllied(pUnit, local);
    facts.m_Type = pUnit->m_Type;
    facts.m_FadeInStart = pUnit->m_FadeInStart;
    facts.m_Temporary = pUnit->m_TemporaryCreature;
    facts.m_TemporaryStart = pUnit->m_TemporaryStart;
    if (pUnit->IsFadingType()) facts.m_VisibilityLevel = pUnit->GetVisibilityLevel(frameTime);
    if (const UnitOrder* pOrder = pUnit->GetCurrentOrder(); pOrder && pOrder->m_Type == UnitOrders_TeleportWatchtower) {
        facts.m_TeleportState = pOrder->m_Params[2];
        facts.m_TeleportStart = uint32_t(pOrder->m_Params[3]);
    }
    state.m_Alpha = ComputeUnitAlpha(facts);
    if (state.m_Alpha <= 0.0f) return;

    // Rotation: from the turn's start to the turn's end as the frame crosses the turn; the
    // position runs on from the turn's by the root motion and the displacement since the turn
    // (a rider sits on its horse's drawn seat).
    pUnit->GetDrawnTransform(frameTime, gameTime, state.m_Position, state.m_Rotation);

    state.m_Brightness = 1.0f;
    if (facts.m_Dying && pUnit->m_DeathTime != 0 && pUnit->m_Model.HasReachedAnimationEnd() &&
        int32_t(frameTime - pUnit->m_DeathTime) >= 0)
        state.m_Brightness = UnitDeathBrightness(frameTime - pUnit->m_DeathTime);

    // The local player's own units: the scenery between the camera and the unit's middle
    // fades, and a unit behind a building shows through it while silhouettes are on.
    state.m_Silhouette = 0;
    K_Vector3 eye;
    if (local >= 0 && pUnit->m_Player == local && m_pSight->GetEyePosition(eye)) {
        K_Vector3 middle = state.m_Position;
        const UnitModelDefinition* pDefinition = pUnit->m_Model.GetDefinition();
        middle.z += pDefinition ? pDefinition->m_BoxCentre.z : 1.0f;
        m_pSight->FadeSceneryBetween(eye, middle, frameTime);
        state.m_Silhouette = gUnitManager.m_SilhouettesEnabled && m_pSight->IsBuildingBetween(eye, middle);
    }

    if (!PrepareModel(state, pUnit, frameTime)) return;
    PrepareTeamTexture(state, pUnit);
    PrepareMaterialSet(state, pUnit);
    K_Matrix world;
    world.SetRotationTranslation(state.m_Rotation, state.m_Position);
    state.m_pModel->Update(frameTime, world);
}

// The model wears the set an ability or a script bound, else a horse its coat, else its first
// set, each only when the model has it; bound when that changes. The owner's colour goes on
// whatever material results when the unit is drawn.
void UnitDrawing::PrepareMaterialSet(UnitDrawState& state, const Unit* pUnit) {
    const int32_t count = state.m_pModel->GetMaterialSetCount();
    const auto has = [count](int32_t set) { return set >= 0 && set < count; };
    int32_t set = state.m_MaterialSet;
    if (set <= 0 || !has(set)) set = IsHorseType(pUnit->m_Type) && has(pUnit->m_Coat) ? pUnit->m_Coat : 0;
    if (set == state.m_BoundSet) return;
    state.m_BoundSet = set;
    if (has(set)) state.m_pModel->BindMaterialSet(set);
}

void UnitDrawing::BindMaterialSet(Unit* pUnit, int32_t set) {
    if (!pUnit || !IsReady()) return;
    if (UnitDrawState* pState = StateFor(pUnit)) pState->m_MaterialSet = set > 0 ? set : 0;
}

int IsUnitDrawnTransparent(float alpha, int blendedRow) {
    return alpha < 1.0f || blendedRow;
}

int UnitTypeWearsTeamColour(int32_t type, int32_t clan) {
    if (clan != 4) return 1;
    for (int32_t wearing : {66, 68, 83, 84, 130, 131})
        if (type == wearing) return 1;
    return 0;
}

// The owner's colour index (a unit of no player record keeps the one it was given in turn), and
// the recoloured texture the type names for the drawn detail: the second name at detail 0, the
// first at any other. Made again when the owner's colour or the model changes.
void UnitDrawing::PrepareTeamTexture(UnitDrawState& state, Unit* pUnit) {
    if (!Rasterizer::IsReady()) return;
    const Data_Units* pRow = m_pData ? m_pData->FindUnitsRecord(pUnit->m_Type) : nullptr;
    if (!pRow || !UnitTypeWearsTeamColour(pUnit->m_Type, pRow->m_Clan)) {
        state.m_TeamTexture = nullptr;
        return;
    }
    const Player* pOwner = gPlayerManager.GetPlayer(pUnit->m_Player);
    int32_t colour = pOwner ? pOwner->GetColour() : state.m_TeamColour;
    if (colour < 0 || colour > 7) {
        if (pOwner) {
            state.m_TeamTexture = nullptr;
            return;
        }
        colour = m_NextFreeColour;
        m_NextFreeColour = (m_NextFreeColour + 1) % 8;
    }
    if (colour == state.m_TeamColour && state.m_TeamTexture) return;
    state.m_TeamColour = colour;
    const K_String& name = m_ModelDetail != 0 ? pRow->m_TeamTexture : pRow->m_TeamTextureLowDetail;
    state.m_TeamTexture = gTeamColors.GetColoredTexture(name, colour);
}

template <class Visit> void UnitDrawing::ForEachUnitInView(Visit visit) {
    if (gObjectGridTree.IsBuilt() && gObjectGridTree.GetView()) {
        K_List<WorldObject*>& inView = gObjectGridTree.GetVisibleList(kVisibleUnits);
        for (auto* pNode = inView.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
            if (!pNode->m_Data || pNode->m_Data->GetKind() != kObjectKindUnit) continue;
            Unit* pUnit = static_cast<Unit*>(pNode->m_Data);
            if (pUnit->m_Type != -1) visit(pUnit);
        }
        return;
    }
    for (auto* pNode = gUnitManager.GetActiveList().GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data && pNode->m_Data->m_Type != -1) visit(pNode->m_Data);
}

void UnitDrawing::UpdateFrame(uint32_t frameTime, uint32_t gameTime) {
    if (!IsReady()) return;
    m_FrameTime = frameTime;
    // The units the last frame reached and this one does not (out of view now) are not drawn.
    for (uint32_t handle : m_UpdatedUnits) {
        const uint32_t slot = GetHandleSlot(handle);
        if (slot < m_States.size() && m_States[slot].m_Handle == handle) m_States[slot].m_Alpha = 0.0f;
    }
    m_UpdatedUnits.clear();
    const int listed = gObjectGridTree.IsBuilt() && gObjectGridTree.GetView();
    ForEachUnitInView([&](Unit* pUnit) {
        UnitDrawState* pState = StateFor(pUnit);
        if (!pState) return;
        m_UpdatedUnits.push_back(pUnit->GetHandle());
        if (!listed && !IsInView(pUnit->m_Position)) {
            pState->m_Alpha = 0.0f;
            return;
        }
        UpdateUnit(pUnit, frameTime, gameTime);
    });
}

int UnitDrawing::GetDrawnPlacement(const Unit* pUnit, K_Vector3& position, K_Quaternion& rotation) const {
    if (!pUnit || !IsReady()) return 0;
    const UnitDrawState* pState = GetState(GetHandleSlot(pUnit->GetHandle()));
    if (!pState || pState->m_Handle != pUnit->GetHandle() || !(pState->m_Alpha > 0.0f)) return 0;
    position = pState->m_Position;
    rotation = pState->m_Rotation;
    return 1;
}

// Units out of the view volume are neither updated nor drawn (a generous sphere: the largest
// demo figure stands under 4 units).
int UnitDrawing::IsInView(const K_Vector3& position) const {
    if (!Rasterizer::IsReady()) return 1;
    K_Vector3 centre = position;
    centre.z += 1.0f;
    return Rasterizer::TestSphere(&centre, 4.0f, nullptr) != 0;
}

void UnitDrawing::DrawUnit(Unit* pUnit, UnitDrawState& state, int blended) {
    if (!state.m_pModel) return;
    ModelInstance& model = *state.m_pModel;
    K_Matrix world;
    world.SetRotationTranslation(state.m_Rotation, state.m_Position);
    if (pUnit->m_Tilt.m_Angle != 0.0f) {
        // Tilted about the record's axis through the unit's origin.
        K_Matrix tilt;
        tilt.SetRotationAxisAngle(pUnit->m_Tilt.m_Axis, pUnit->m_Tilt.GetAngle(m_FrameTime));
        world.PreMultiply(tilt);
    }
    if (state.m_Silhouette) DrawSilhouette(pUnit, model, state.m_Alpha, world);
    const float k = state.m_Brightness;
    model.SetDiffuseColor(0, K_Color(k, k, k, state.m_Alpha));
    model.SetAlpha(0, state.m_Alpha);
    BindTeamTexture(model, state.m_TeamTexture);
    model.Draw(world);
    ++(blended ? m_Counts.m_Deferred : m_Counts.m_Opaque);
}

namespace unit_drawing {

constexpr int kZGreater = 5;
constexpr float kSilhouetteAlpha = 0.3f;

// The model's and its children's drawn materials become the flat colour (lit or not, the
// emissive colour alone shows), each kept first to be put back.
void MakeSilhouetteMaterials(ModelInstance& model, const K_Color& colour,
                             std::vector<std::pair<K_Material*, K_Material>>& kept) {
    if (K_Material* pMaterial = model.GetMaterial()) {
        kept.emplace_back(pMaterial, *pMaterial);
        pMaterial->ResetStages();
        pMaterial->m_StageMask = 0;
        pMaterial->m_AmbientSource = pMaterial->m_DiffuseSource = 0;
        pMaterial->m_EmissiveSource = pMaterial->m_SpecularSource = 0;
        pMaterial->m_Ambient = K_Color(0.0f, 0.0f, 0.0f, colour.a);
        pMaterial->m_Diffuse = K_Color(0.0f, 0.0f, 0.0f, colour.a);
        pMaterial->m_Emissive = colour;
        pMaterial->m_Specular = K_Color(0.0f, 0.0f, 0.0f, 0.0f);
        pMaterial->m_Changed = 1;
    }
    for (int i = 0; i < model.GetChildModelCount(); ++i)
        if (ModelInstance* pChild = model.GetChildInstance(i)) MakeSilhouetteMaterials(*pChild, colour, kept);
}

} // namespace unit_drawing

// The unit through the buildings in front of it: its owner's colour at 0.3 of its opacity,
// drawn only where something nearer hides it and writing no depth, before the unit itself.
void UnitDrawing::DrawSilhouette(const Unit* pUnit, ModelInstance& model, float alpha,
                                 const K_Matrix& world) {
    using namespace unit_drawing;
    const Player* pOwner = gPlayerManager.GetPlayer(pUnit->m_Player);
    const K_Color owner = *gTeamColors.GetColor(pOwner ? pOwner->GetColour() : -1);
    std::vector<std::pair<K_Material*, K_Material>> kept;
    MakeSilhouetteMaterials(model, K_Color(owner.r, owner.g, owner.b, kSilhouetteAlpha * alpha), kept);
    RasterizerSlots& table = RasterizerFuncTable;
    const int zFunc = table.GetZFunc ? table.GetZFunc() : 0;
    const int zWrite = table.GetZWrite ? table.GetZWrite() : 1;
    const int blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
    if (table.SetZFunc) table.SetZFunc(kZGreater);
    if (table.SetZWrite) table.SetZWrite(0);
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, 5, 6);
    model.Draw(world);
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, 5, 6);
    if (table.SetZWrite) table.SetZWrite(zWrite);
    if (table.SetZFunc && table.GetZFunc) table.SetZFunc(zFunc);
    // Back in reverse, so a material shared by two parts ends as it first was.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        *it->first = it->second;
        it->first->m_Changed = 1;
    }
    ++m_Counts.m_Silhouettes;
}

void UnitDrawing::DrawUnits() {
    if (!IsReady()) return;
    m_Deferred.clear();
    MapLightsPass lights(kUnitLightGroups, 3);
    ForEachUnitInView([&](Unit* pUnit) {
        UnitDrawState* pState = StateFor(pUnit);
        if (!pState || pState->m_Alpha <= 0.0f || !pState->m_pModel) return;
        // The ambient creatures drawn apart are DrawAmbientLife's alone, the see-through ones
        // too: deferred by both passes they would be drawn twice, blended over themselves.
        if (pUnit->IsAmbientOnly()) return;
        DrawOrDefer(pUnit, *pState);
    });
    DrawAmbientLife();
}

void UnitDrawing::DrawOrDefer(Unit* pUnit, UnitDrawState& state) {
    if (IsUnitDrawnTransparent(state.m_Alpha, state.m_BlendedRow))
        m_Deferred.push_back(pUnit);
    else
        DrawUnit(pUnit, state, 0);
}

// The ambient-life rows drawn apart (word 18): player 9's creatures of each row's type, from
// the type list's first to its last (stopping at the list's end), each one whose box meets the
// view volume.
void UnitDrawing::DrawAmbientLife() {
    if (!IsReady() || !m_pData) return;
    for (int32_t id = 0; id < kAmbientLifeRows; ++id) {
        const Data_AmbientLife* pRow = m_pData->FindAmbientLifeRecord(id);
        if (!pRow || pRow->m_Open19 == 0) continue;
        Unit* pLast = gUnitManager.GetLastUnitOfType(kAmbientLifePlayer, pRow->m_UnitType);
        for (Unit* pUnit = gUnitManager.GetFirstUnitOfType(kAmbientLifePlayer, pRow->m_UnitType); pUnit;
             pUnit = pUnit->GetNextInTypeList()) {
            UnitDrawState* pState = StateFor(pUnit);
            if (pState && pState->m_Alpha > 0.0f && pState->m_pModel && pUnit->IsAmbientOnly()) {
                const K_OrientedBox box = pUnit->GetDrawnBoundingBox();
                K_Vector3 corners[8];
                std::copy_n(box.GetCorners(), 8, corners);
                if (!Rasterizer::IsReady() || Rasterizer::TestBoxConservative(corners)) DrawOrDefer(pUnit, *pState);
            }
            if (pUnit == pLast) break;
        }
    }
}

void UnitDrawing::DrawDeferredUnits() {
    if (!IsReady() || m_Deferred.empty()) return;
    MapLightsPass lights(kUnitLightGroups, 3);
    RasterizerSlots& table = RasterizerFuncTable;
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, 5, 6);
    for (Unit* pUnit : m_Deferred)
        if (UnitDrawState* pState = StateFor(pUnit)) DrawUnit(pUnit, *pState, 1);
    if (table.SetAlphaBlend) table.SetAlphaBlend(0, 5, 6);
    m_Deferred.clear();
}

// One shadow decal per seen unit: horses and the big animals a turned oval of the animal
// shadow, riders none, every other unit a round one of its type's shadow size. A unit in a
// watchtower casts none on the ground: its shadow is drawn on the tower (DrawTowerShadows).
void UnitDrawing::DrawShadows(int shadowDetail) {
    using namespace unit_drawing;
    m_TowerShadowList.clear();
    if (!IsReady() || shadowDetail < 2) return;
    ForEachUnitInView([&](Unit* pUnit) {
        const UnitDrawState* pState = StateFor(pUnit);
        if (!pState || pState->m_Alpha <= 0.0f) return;
        if (pUnit->m_pMount && pUnit->m_Riding) return;
        if (pUnit->m_Garrisoned) {
            m_TowerShadowList.push_back(pUnit);
            return;
        }
        const int32_t type = pUnit->m_Type;
        int material = kShadowMaterial, turned = 0;
        float extent = 0.0f;
        if (type == 79 || type == 81 || type == 129) {
            material = kAnimalShadowMaterial, extent = 1.75f * 2.5f, turned = 1;
        } else if (type == 82 || type == 133 || type == 134) {
            material = kAnimalShadowMaterial, extent = 1.75f * 2.0f, turned = 1;
        } else {
            const Data_Units* pRow = pUnit->GetTypeRecord();
            extent = pRow ? pRow->m_ShadowSize : 0.0f; // the type's shadow size
        }
        ++m_Counts.m_Shadows;
        if (m_pDrawShadowDecal) m_pDrawShadowDecal(pUnit, material, extent, turned, pState->m_Alpha);
    });
}

// The units standing in watchtowers: a disc of the unit shadow's material at the unit's own
// place, the type's shadow size, as opaque as the unit or its tower fade, whichever is more.
void UnitDrawing::DrawTowerShadows() {
    using namespace unit_drawing;
    for (const Unit* pUnit : m_TowerShadowList) {
        const UnitDrawState* pState = StateFor(const_cast<Unit*>(pUnit));
        if (!pState) continue;
        const Data_Units* pRow = pUnit->GetTypeRecord();
        const float extent = pRow ? pRow->m_ShadowSize : 0.0f;
        const float alpha = std::max(pState->m_Alpha, pUnit->GetTowerFade());
        ++m_Counts.m_TowerShadows;
        if (m_pDrawTowerShadow) m_pDrawTowerShadow(pUnit, kShadowMaterial, extent, alpha);
    }
    m_TowerShadowList.clear();
}

// Meters over the selected and hovered units the local player sees: enemies a health bar, own
// peasants and pack horses three bars, other own units two.
void UnitDrawing::DrawStatusMeters() {
    using namespace unit_drawing;
    if (!IsReady()) return;
    const int local = m_pSight->GetLocalPlayer();
    ForEachUnitInView([&](Unit* pUnit) {
        // A unit in a watchtower shows no meter.
        if ((!pUnit->m_Selected && !pUnit->m_Hover) || pUnit->m_Garrisoned) return;
        const UnitDrawState* pState = StateFor(pUnit);
        if (!pState || pState->m_Alpha <= 0.0f) return;
        const auto fraction = [](int32_t fixed, int32_t maximum) {
            return maximum > 0 ? Clamp01(float(fixed) / 65536.0f / float(maximum)) : 0.0f;
        };
        const float health = fraction(pUnit->m_Health, pUnit->GetMaxHealth());
        const float stamina = fraction(pUnit->m_Stamina, pUnit->GetMaxStamina());
        const int carrier = IsPeasantType(pUnit->m_Type) || pUnit->IsPackHorse();
        float load = 0.0f;
        if (carrier && pUnit->m_CarriedRice)
            load = pUnit->GetRiceCapacity()
                       ? Clamp01(float(pUnit->m_CarriedRice) / (pUnit->GetRiceCapacity() * 1000.0f))
                       : 0.0f;
        else if (carrier && pUnit->m_CarriedWater)
            load = pUnit->GetWaterCapacity()
                       ? Clamp01(float(pUnit->m_CarriedWater) /
                                 (pUnit->GetWaterCapacity() * 1000.0f))
                       : 0.0f;
        const int enemy = local >= 0 && pUnit->m_Player != local;
        ++m_Counts.m_Meters;
        if (m_pDrawStatusMeter)
            m_pDrawStatusMeter(pUnit, health, stamina, load, !enemy && carrier, enemy);
    });
}

uint32_t UnitDrawing::PlayUnitSpeech(int kind, Unit* pUnit) {
    if (!pUnit || pUnit->m_Type == -1) return 0;
    UnitDrawState* pState = StateFor(pUnit);
    if (!pState) return 0;
    if (pState->m_LastSpeech && SoundEffects::IsSoundActive(pState->m_LastSpeech)) return 0;
    int column = 0, positioned = 0;
    if (!GetUnitSpeechColumn(kind, column, positioned) || !m_pData) return 0;
    const Data_UnitSpeechFXEvents* pRow = m_pData->FindUnitSpeechFXEventsRecord(pUnit->m_Type);
    if (!pRow || pRow->m_Event[column] == -1) return 0;
    const float position[3] = {pUnit->m_Position.x, pUnit->m_Position.y, pUnit->m_Position.z};
    const uint32_t handle = SpeechEventTable::PlayEvent(pRow->m_Event[column], position, positioned);
    pState->m_LastSpeech = handle;
    return handle;
}
