/*
 * Runs one placed copy of a model: it borrows a definition, mesh and skin from the model system's
 * caches, plays animation variants, sends out their timed events, and poses and draws the result.
 * SetUp builds child models as nested instances, and many calls pass down that tree. There are two
 * clocks: UpdateAnimation advances the logic layer and dispatches events, while Update moves the
 * display layer between those turns, places effects and children, and poses the mesh. Draw uses
 * the pose Update left. ReleaseResources must run before Reset, which only forgets the borrowed
 * pointers.
 */
#include "models/ModelInstance.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/DebugShapes.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemPool.h"

#include <algorithm>

namespace modelinstance_internal {

constexpr float kBlendSeconds = 0.3f;
constexpr uint32_t kTextureFlags = 1024;

// An index outside the list reads as off, so lists of different lengths can be compared without a
// size check first.
bool Test(const std::vector<uint8_t>& bits, int i) {
    return i >= 0 && size_t(i) < bits.size() && bits[size_t(i)];
}

// The result has exactly count entries; stored bits beyond it are dropped and missing ones are
// off. Bits 1,0,1 with a count of 5 give 1,0,1,0,0.
void CopyBits(std::vector<uint8_t>& out, const K_BitArray& bits, int count) {
    out.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        if (uint32_t(i) < bits.GetBitCount() && bits.Test(uint32_t(i))) out[size_t(i)] = 1;
}

// The file part without extension: "models\walker.tga" gives "walker".
K_String BaseName(const K_String& name) {
    K_String out;
    name.GetFileName(out, 0);
    return out;
}

K_String InDirectory(const K_String& directory, const K_String& name) {
    // An absolute name ignores the directory, and an empty directory gives the name unchanged
    // rather than a leading backslash.
    if (name.IsAbsolutePath()) return name;
    K_String out = directory;
    if (!out.IsEmpty()) out.AddTrailingBackslash();
    out += name;
    return out;
}

} // namespace modelinstance_internal

using namespace modelinstance_internal;

// ---- set-up and resources ----

int ModelInstance::Init(const ModelInitParams& params) {
    return SetUp(params, Source::kDefault, nullptr, nullptr, 0);
}

int ModelInstance::InitFromArchive(const ModelInitParams& params, K_ArchiveNode* pArchive) {
    return SetUp(params, Source::kArchive, pArchive, nullptr, 0);
}

int ModelInstance::InitFromArchives(const ModelInitParams& params,
                                    const K_List<K_ArchiveNode*>* pArchives) {
    return SetUp(params, Source::kArchives, nullptr, pArchives, 0);
}

// The shared resources are given back too: a failed set-up leaves every cache count as it was.
int ModelInstance::Fail(int32_t status) {
    ReleaseResources();
    // Written after the release, because Reset ends it with the ready status and would hide the
    // failure.
    m_Status = status;
    return 0;
}

// Builds in dependency order: definition, skeleton, mesh and skin, children, material, effects.
// Names are put in the model directory for the default source and used as stored for archives. The
// depth starts at 0 and grows by one per nested child, which ends the recursion for a model that
// lists itself as its own child.
int ModelInstance::SetUp(const ModelInitParams& params, Source source, K_ArchiveNode* pArchive,
                         const K_List<K_ArchiveNode*>* pArchives, int depth) {
    m_Status = kStatusBusy;
    if (!params.pModelSystem || params.level == -1 || params.name.IsEmpty() ||
        depth > kMaxChildDepth)
        return 0;
    // Whatever an earlier set-up left is given back first, so a second Init leaks nothing.
    ReleaseResources();
    // Set a second time because the release just above put the status back to ready.
    m_Status = kStatusBusy;
    m_pSystem = params.pModelSystem;
    m_Level = params.level;
    ModelDefinitionCache* pDefinitions = m_pSystem->GetDefinitionCache();
    if (!pDefinitions) return 0;
    m_pDefinition = source == Source::kArchives ? pDefinitions->GetFromArchives(params.name, pArchives)
                    : source == Source::kArchive ? pDefinitions->GetFromArchive(params.name, pArchive)
                                                 : pDefinitions->Get(params.name);
    // Nothing has been borrowed at this point, so there is nothing for Fail to give back; the
    // status stays busy.
    if (!m_pDefinition) return 0;
    m_Loaded = 1;

    // Skeleton: a file that cannot be loaded leaves the model without one.
    if (const K_String* pJoints = m_pDefinition->GetJointAnimName()) {
        JointAnimCache* pCache = m_pSystem->GetJointAnimCache();
        if (!pCache) return Fail(kStatusJoints);
        m_pJoints = std::make_unique<JointAnimInstance>();
        const int bound =
            source == Source::kArchives ? m_pJoints->BindFromArchives(*pJoints, pArchives, *pCache)
            : source == Source::kArchive
                ? m_pJoints->BindFromArchive(*pJoints, pArchive, *pCache)
                : m_pJoints->Bind(InDirectory(m_pSystem->GetModelDirectory(), *pJoints), *pCache);
        if (!bound) {
            m_pJoints.reset();
        } else {
            m_pJoints->SetBlendDuration(kBlendSeconds);
        }
    }

    if (m_pDefinition->m_MeshSkinNames.Count() > 0) {
        const int status = SetUpMesh(source, pArchive, pArchives);
        if (status != kStatusReady) return Fail(status);
    }

    m_ChildCount = m_pDefinition->GetChildCount();
    if (m_ChildCount > 0) {
        m_pChildren = std::make_unique<ModelInstance[]>(size_t(m_ChildCount));
        for (int i = 0; i < m_ChildCount; ++i) {
            const ChildModelAttachment& attachment = *m_pDefinition->GetChild(i);
            ModelInitParams child;
            child.pModelSystem = m_pSystem;
            child.name = source == Source::kDefault
                             ? InDirectory(m_pSystem->GetModelDirectory(), attachment.name)
                             : attachment.name;
            child.level = m_Level;
            ModelInstance& instance = m_pChildren[size_t(i)];
            // Children use the same source, level and archives as the parent. One child that fails
            // makes the whole model fail, and Fail then drops those already built.
            if (!instance.SetUp(child, source, pArchive, pArchives, depth + 1))
                return Fail(kStatusChild);
            // Must follow the child's SetUp, whose Reset would put the random source back to 0.
            instance.m_RandomSource = attachment.randomSource;
            if (attachment.startAnimation != -1)
                instance.PlayAnimation(attachment.startAnimation, 0, 0, 0);
        }
        // Children start hidden in both sets. Set A is switched by the game's calls; set B is
        // refilled whenever a variant starts.
        m_ChildrenA.assign(size_t(m_ChildCount), 0);
        m_ChildrenB.assign(size_t(m_ChildCount), 0);
    }

    MaterialCache::Folder = m_pSystem->GetModelDirectory();
    // The first name of the first set gives the material to begin with. It remains in use if the
    // set bound below has no name for this level.
    const MaterialSet* pSet0 = m_pDefinition->m_MaterialSets.At(0);
    const K_String* pFirst = pSet0 ? pSet0->names.At(0) : nullptr;
    m_Material = MaterialCache::FindOrLoad(pFirst ? BaseName(*pFirst)
                                                  : K_String("DEFAULT_MODELSYSTEM_MATERIAL"),
                                           nullptr, 0);

    m_EffectCount = m_pDefinition->GetEffectCount();
    for (size_t i = 0; i < m_Effects.size(); ++i) StopEffect(int(i));
    m_Effects.assign(size_t(m_EffectCount), nullptr);
    m_EffectsA.assign(size_t(m_EffectCount), 0);
    m_EffectsB.assign(size_t(m_EffectCount), 0);

    // Bound after the children exist, since BindMaterialSet hands the index down to them. Its
    // result is ignored: a set without a name for this level still leaves a usable model.
    if (m_pDefinition->m_MaterialSets.Count() > 0)
        BindMaterialSet(m_MaterialSet >= 0 && m_MaterialSet < GetMaterialSetCount() ? m_MaterialSet
                                                                                    : 0);
    m_Status = kStatusReady;
    return 1;
}

// The mesh and skin of the pair the current level points to: the ready status, or the failed
// step's. A mesh loaded for the first time takes the material it names from the model folder, as
// the material sets do, whatever folder an earlier load left the material cache looking in (a
// material is shared by name, so one made blank elsewhere would stay blank for every model).
int ModelInstance::SetUpMesh(Source source, K_ArchiveNode* pArchive,
                             const K_List<K_ArchiveNode*>* pArchives) {
    MaterialCache::Folder = m_pSystem->GetModelDirectory();
    const int pair = m_pDefinition->GetLodMeshIndex(m_Level);
    const MeshSkinNames* pNames = m_pDefinition->GetMeshSkinNames(pair);
    MeshDataCache* pMeshes = m_pSystem->GetMeshCache();
    // A level with no mesh pair ends here, because its index of -1 finds no names.
    if (!pNames || !pMeshes) return kStatusMesh;
    const K_String meshName = source == Source::kDefault
                                  ? InDirectory(m_pSystem->GetModelDirectory(), pNames->mesh)
                                  : pNames->mesh;
    MeshData* pMesh = source == Source::kArchives ? pMeshes->GetFromArchives(meshName, pArchives)
                      : source == Source::kArchive ? pMeshes->GetFromArchive(meshName, pArchive)
                                                   : pMeshes->Get(meshName);
    m_pMesh = std::make_unique<MeshAnimInstance>();
    if (!m_pMesh->Bound(pMesh, 0, 1, 1, *pMeshes)) {
        // Dropped on failure, so a non-null m_pMesh elsewhere means that Bound succeeded.
        m_pMesh.reset();
        return kStatusMesh;
    }
    SkinDataCache* pSkins = m_pSystem->GetSkinCache();
    if (!pSkins) return kStatusSkin;
    // An empty name means an unskinned mesh. A named skin that comes back null is not a failure
    // either: Update then poses the mesh without skinning.
    if (!pNames->skin.IsEmpty()) {
        const K_String skinName = source == Source::kDefault
                                      ? InDirectory(m_pSystem->GetModelDirectory(), pNames->skin)
                                      : pNames->skin;
        m_pSkin = source == Source::kArchives ? pSkins->GetFromArchives(skinName, pArchives)
                  : source == Source::kArchive ? pSkins->GetFromArchive(skinName, pArchive)
                                               : pSkins->Get(skinName);
    }
    return kStatusReady;
}

// The skin is a cache reference and has to be released by hand, which needs m_pSystem still set.
// The pointer is cleared in either case, so a second call does nothing.
void ModelInstance::ReleaseMeshAndSkin() {
    m_pMesh.reset();
    if (m_pSkin && m_pSystem && m_pSystem->GetSkinCache())
        m_pSystem->GetSkinCache()->Release(m_pSkin);
    m_pSkin = nullptr;
}

// Gives back what the instance borrowed, then clears the rest. m_pSystem is kept, because the
// skin's release reads it; each pointer is nulled after its release, so calling this twice does
// not release twice.
void ModelInstance::ReleaseResources() {
    if (m_pDefinition && m_pSystem && m_pSystem->GetDefinitionCache())
        m_pSystem->GetDefinitionCache()->Release(m_pDefinition);
    m_pDefinition = nullptr;
    m_pJoints.reset();
    ReleaseMeshAndSkin();
    // The texture is a counted reference of the texture manager; the material handle is not
    // counted by the material cache and stays with it.
    if (m_Texture) K_TextureMgr::Release(m_Texture);
    m_Texture = nullptr;
    Reset();
}

// Returns the fields to their starting values without releasing cache counts: the definition and
// skin pointers are simply forgotten. Call it through ReleaseResources while anything is borrowed.
// m_pSystem and m_Texture are not touched here.
void ModelInstance::Reset() {
    // Running effects die out in the pool; it must not write to this instance's slots again.
    for (size_t i = 0; i < m_Effects.size(); ++i) StopEffect(int(i));
    m_pJoints.reset();
    m_pMesh.reset();
    m_pChildren.reset();
    m_Effects.clear();
    m_pDefinition = nullptr;
    m_pSkin = nullptr;
    m_Status = kStatusReady;
    m_Loaded = 0;
    m_Blending = 0;
    m_Repick = 1;
    m_EventsOn = 1;
    m_Skinning = 1;
    m_DrawSkeleton = 0;
    m_DrawMesh = 1;
    m_Looping = 0;
    m_VariantLock = 0;
    m_PositionChanged = 0;
    m_RandomSource = 0;
    m_Animation = -1;
    m_Variant = -1;
    m_NextVariant = -1;
    m_Level = -1;
    m_Speed = 1.0f;
    m_SkeletonSize = 0.125f;
    m_PreviousPosition = 0.0f;
    m_LastUpdateTime = 0;
    m_LogicDelta = K_Vector3();
    m_LogicDeltaRotation = K_Quaternion();
    m_DisplayDelta = K_Vector3();
    m_DisplayDeltaRotation = K_Quaternion();
    m_MaterialSet = -1;
    m_DisplayPosition = 0.0f;
    m_EffectCount = 0;
    m_ChildCount = 0;
    m_ChildrenA.clear();
    m_ChildrenB.clear();
    m_EffectsA.clear();
    m_EffectsB.clear();
    m_Material = nullptr;
    m_pDrawMaterial = nullptr;
    m_pOwner = nullptr;
    m_Crossed.clear();
    m_Handled.clear();
    m_CrossedNew.clear();
    m_HandledNew.clear();
}

// Swaps the mesh, skin and material for another level while the skeleton and the current variant
// go on. Returns 0 without changes when there is no definition or the level is not below the
// definition's count.
int ModelInstance::SetLevelOfDetail(int level, uint32_t time,
                                    const K_List<K_ArchiveNode*>* pArchives, int restart) {
    if (!m_pDefinition || level < 0 || level >= m_pDefinition->GetLodCount()) return 0;
    m_Level = level;
    if (m_pDefinition->m_MeshSkinNames.Count() > 0) {
        // A model without a skeleton keeps its logic clock in the mesh instance: carry it over,
        // so the game sees the same position whatever level the local player draws at.
        const bool hadMesh = m_pMesh != nullptr;
        AnimPlayback logic;
        // Copied by value, since the release below destroys the mesh instance that owns this
        // clock.
        if (hadMesh) logic = m_pMesh->GetLogic();
        const int wasPlaying = hadMesh && logic.IsPlaying();
        const int wasPaused = hadMesh && logic.IsPaused();
        ReleaseMeshAndSkin();
        // The result is not checked: a level without a usable mesh leaves m_pMesh null, and the
        // clock steps below are skipped.
        SetUpMesh(pArchives ? Source::kArchives : Source::kDefault, nullptr, pArchives);
        // A set names its texture per level, so the same set index can mean another name now that
        // m_Level has changed.
        if (m_MaterialSet >= 0) BindMaterialSet(m_MaterialSet);
        const ModelAnimVariant* pVariant =
            m_pDefinition->GetVariant(m_Animation, m_Variant);
        // The new mesh can have fewer animations than the old one, so the variant's index is
        // checked against it before use.
        if (m_pMesh && pVariant && pVariant->meshAnimation >= 0 &&
            pVariant->meshAnimation < m_pMesh->GetMesh()->GetAnimationCount()) {
            m_pMesh->SelectAnimation(pVariant->meshAnimation);
            for (AnimPlayback* pLayer : {&m_pMesh->GetLogic(), &m_pMesh->GetDisplay()})
                pLayer->SetSpeed(m_Speed);
            if (hadMesh) {
                AnimPlayback& now = m_pMesh->GetLogic();
                // Play state, stop target and last time go over together with the position. A clip
                // playing at 0.4 goes on from 0.4 at the new level, and the time since its last
                // step is still counted. The speed was already set from m_Speed above.
                now.m_Position = logic.m_Position;
                now.m_Playing = logic.m_Playing;
                now.m_Paused = logic.m_Paused;
                now.m_Looping = logic.m_Looping;
                now.m_StopAt = logic.m_StopAt;
                now.m_StopPosition = logic.m_StopPosition;
                now.m_LastTime = logic.m_LastTime;
                // The display layer begins as a copy, so both layers of the new mesh agree before
                // the next frame.
                m_pMesh->GetDisplay() = now;
            }
            if (restart && wasPlaying) {
                m_pMesh->GetLogic().Play(time, m_Looping);
                m_pMesh->GetDisplay().Play(time, m_Looping);
                // The pause is put back after Play, so a paused clip does not start moving because
                // of a level change.
                if (wasPaused) {
                    m_pMesh->GetLogic().Pause();
                    m_pMesh->GetDisplay().Pause();
                }
            }
        }
    }
    // Children get the same level. One with fewer levels returns 0 and stays at the level it had,
    // which does not affect this result.
    for (int i = 0; i < m_ChildCount; ++i)
        m_pChildren[size_t(i)].SetLevelOfDetail(level, time, pArchives, restart);
    return 1;
}

// Picks the name that serves the current level, loads its texture and puts it on the material of
// the same base name. With lodNames 0,0,1,-1, level 2 uses names[1] and level 3 returns 0. An
// early return also leaves the children as they were.
int ModelInstance::BindMaterialSet(int index) {
    if (!m_pDefinition || index < 0 || m_Level < 0) return 0;
    const MaterialSet* pSet = m_pDefinition->m_MaterialSets.At(index);
    if (!pSet || size_t(m_Level) >= pSet->lodNames.size()) return 0;
    const K_String* pName = pSet->names.At(pSet->lodNames[size_t(m_Level)]);
    if (!pName) return 0; // -1 (or a name the set lacks): the bound material stays
    K_TextureMgr::Folder = m_pSystem->GetModelDirectory();
    // The new texture is loaded before the old one is released. Binding the same texture again
    // therefore does not drop its count to nothing in between, and a failed load keeps the old
    // texture.
    if (K_TextureHandle texture = K_TextureMgr::Load(*pName, kTextureFlags)) {
        if (m_Texture) K_TextureMgr::Release(m_Texture);
        m_Texture = texture;
    }
    // Turns "models\walker.tga" into "walker" and then "walker.mat".
    K_String materialName = BaseName(*pName);
    materialName.DefaultExtension(u"mat");
    MaterialHandle material = MaterialCache::FindOrLoad(materialName, nullptr, 0);
    K_Material* pMaterial = MaterialCache::GetMaterial(material);
    if (!pMaterial) return 0;
    m_Material = material;
    // Materials are shared by name, so this texture shows on other models that use the same
    // material too.
    pMaterial->SetTexture(m_Texture);
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].BindMaterialSet(index);
    // Recorded only after success, because SetLevelOfDetail binds this index again.
    m_MaterialSet = index;
    return 1;
}

K_Material* ModelInstance::GetMaterial() {
    if (!m_Material) m_Material = MaterialCache::FindOrLoad("DEFAULT_MODELSYSTEM_MATERIAL", nullptr, 0);
    return MaterialCache::GetMaterial(m_Material);
}

void ModelInstance::SetMaterialOverride(K_Material* pMaterial) {
    // A null pointer is ignored rather than taken as a wish to remove the override; Reset clears
    // it.
    if (pMaterial && m_pMesh) m_pDrawMaterial = pMaterial;
}

// The material that the colour and alpha calls change: the override when one is set, else the one
// the mesh data names. Without a mesh it is null, and those calls then skip this instance but
// still reach its children.
K_Material* ModelInstance::MeshMaterial() {
    if (!m_pMesh) return nullptr;
    return m_pDrawMaterial ? m_pDrawMaterial : MaterialCache::GetMaterial(m_pMesh->GetMesh()->m_Material);
}

// Switches the per-vertex override on and fills it with one value. Kinds up to kOverrideSpecular
// hold 32-bit packed colours; the others hold one alpha byte per vertex, so just the low byte of
// packed is used.
void ModelInstance::FillColorOverride(uint32_t kind, uint32_t packed) {
    if (!m_pMesh || !m_pMesh->SetOverride(kind, 1)) return;
    const uint32_t count = m_pMesh->GetVertexCount();
    if (kind <= kOverrideSpecular) {
        if (uint32_t* pColors = m_pMesh->GetColorOverride(kind))
            for (uint32_t v = 0; v < count; ++v) pColors[v] = packed;
    } else if (uint8_t* pAlpha = m_pMesh->GetAlphaOverride(kind)) {
        for (uint32_t v = 0; v < count; ++v) pAlpha[v] = uint8_t(packed);
    }
}

// Mode 0 changes the material, which other models may share; mode 1 writes the vertex colours of
// this mesh instance. Other modes change nothing.
void ModelInstance::SetDiffuseColor(int mode, const K_Color& colour) {
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].SetDiffuseColor(mode, colour);
    if (mode == 0) {
        if (K_Material* pMaterial = MeshMaterial()) {
            pMaterial->m_Diffuse = colour;
            pMaterial->m_Changed = 1;
        }
    } else if (mode == 1) {
        FillColorOverride(kOverrideDiffuse, colour.packed);
    }
}

void ModelInstance::SaveDiffuseColors(std::vector<K_Color>& out) {
    out.clear();
    AppendDiffuseColors(out);
}

// Order matters: children come before their parent, and an instance without a mesh material adds
// no entry. A model with children A (mesh) and B (no mesh) saves A's colour and then its own.
void ModelInstance::AppendDiffuseColors(std::vector<K_Color>& out) {
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].AppendDiffuseColors(out);
    if (K_Material* pMaterial = MeshMaterial()) out.push_back(pMaterial->m_Diffuse);
}

void ModelInstance::RestoreDiffuseColors(const std::vector<K_Color>& colours) {
    size_t at = 0;
    RestoreDiffuseColorsFrom(colours, at);
}

// Walks in the same order as AppendDiffuseColors, with one cursor shared by the whole tree. The
// saved list matches only while the same instances have a mesh material, so a level change between
// save and restore can shift the entries.
void ModelInstance::RestoreDiffuseColorsFrom(const std::vector<K_Color>& colours, size_t& at) {
    for (int i = 0; i < m_ChildCount; ++i)
        m_pChildren[size_t(i)].RestoreDiffuseColorsFrom(colours, at);
    K_Material* pMaterial = MeshMaterial();
    // A list that is too short leaves the remaining materials unchanged, and an instance without a
    // material does not use up an entry.
    if (!pMaterial || at >= colours.size()) return;
    pMaterial->m_Diffuse = colours[at++];
    pMaterial->m_Changed = 1;
}

// Works like SetDiffuseColor, except that mode 2, not 1, selects the per-vertex override.
void ModelInstance::SetSpecularColor(int mode, const K_Color& colour) {
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].SetSpecularColor(mode, colour);
    if (mode == 0) {
        if (K_Material* pMaterial = MeshMaterial()) {
            pMaterial->m_Specular = colour;
            pMaterial->m_Changed = 1;
        }
    } else if (mode == 2) {
        FillColorOverride(kOverrideSpecular, colour.packed);
    }
}

void ModelInstance::SetAlpha(int mode, float alpha) {
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].SetAlpha(mode, alpha);
    // Held to 0..1. A NaN fails the first comparison and becomes 0.
    const float a = alpha >= 0.0f ? (alpha <= 1.0f ? alpha : 1.0f) : 0.0f;
    if (mode == 0) {
        if (K_Material* pMaterial = MeshMaterial()) {
            pMaterial->m_Diffuse.a = a;
            // The packed colour holds alpha as well, so it is rebuilt after changing a by itself.
            pMaterial->m_Diffuse.UpdatePacked();
            pMaterial->m_Changed = 1;
        }
    } else if (mode == 1) {
        // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5, so 128, and 1.0 gives 255.
        FillColorOverride(kOverrideDiffuseAlpha, uint32_t(a * 255.0f + 0.5f));
    }
}

int ModelInstance::GetMaterialSetCount() const {
    return m_pDefinition ? int(m_pDefinition->m_MaterialSets.Count()) : 0;
}

int ModelInstance::GetAnimationCount() const {
    return m_pDefinition ? m_pDefinition->GetAnimationCount() : 0;
}

int ModelInstance::GetVariantCount(int animation) const {
    return m_pDefinition ? m_pDefinition->GetVariantCount(animation) : 0;
}

void ModelInstance::GetName(K_String& out) const {
    if (m_pDefinition) {
        m_pDefinition->GetName(out);
    } else {
        out.Clear();
    }
}

void ModelInstance::SetBlending(int blending) {
    m_Blending = blending;
    if (m_pJoints) m_pJoints->SetBlending(blending);
}

void ModelInstance::SetMeshDraw(int on) {
    m_DrawMesh = on;
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].SetMeshDraw(on);
}

// ---- animation and events ----

const AnimPlayback* ModelInstance::LogicClock() const {
    // The skeleton's clock leads when there is one, and the mesh's clock stands in otherwise. Null
    // means that the model has nothing to time, so callers must check.
    if (m_pJoints) return &m_pJoints->GetLogic().playback;
    if (m_pMesh) return &const_cast<MeshAnimInstance&>(*m_pMesh).GetLogic();
    return nullptr;
}

// A weighted draw from the instance's stream: r below the total weight picks the variant
// whose share of 0 .. total - 1 holds r (a variant of weight w is drawn w times in total).
// A total of 0 gives variant 0; past the weights (a total above their sum) the last variant.
int ModelInstance::DrawVariant(const ModelAnimation& animation, int32_t& out) {
    int32_t r = 0;
    // m_RandomSource selects which of the system's two streams advances. The draw is made even for
    // a total of 0, and a failed draw returns 0 with out unchanged.
    const int drawn = m_RandomSource ? m_pSystem->DrawSecond(animation.totalWeight, r)
                                     : m_pSystem->DrawFirst(animation.totalWeight, r);
    if (!drawn) return 0;
    const int count = int(animation.variants.Count());
    if (animation.totalWeight == 0) {
        out = 0;
        return 1;
    }
    // With weights 3 and 1 the total is 4: r of 0, 1 or 2 is below the first sum of 3 and gives
    // variant 0, while r of 3 needs the sum 4 and gives variant 1.
    uint64_t sum = 0;
    for (int v = 0; v < count; ++v) {
        sum += animation.variants.At(v)->weight;
        if (sum > uint32_t(r)) {
            out = v;
            return 1;
        }
    }
    out = count - 1;
    return 1;
}

int ModelInstance::ChildFollows(int index, int skipOwnTime) const {
    const ChildModelAttachment* pAttachment = m_pDefinition->GetChild(index);
    // An attachment marked ownTime drops out only when the caller asks to skip such children; with
    // skipOwnTime 0 it follows like the rest.
    return pAttachment && !(skipOwnTime && pAttachment->ownTime);
}

int ModelInstance::SetAnimation(int animation, int variant, uint32_t time, int rootOnly,
                                int carryPosition, int lock, int skipOwnTime, int freezeAtEnd) {
    return StartVariant(animation, variant, time, rootOnly, carryPosition, lock, skipOwnTime,
                        freezeAtEnd, 1);
}

// Makes a variant current and starts its skeleton clip, mesh animation, child and effect sets and
// matching children. Returns 1 when it runs, 0 when there is no such variant, and -1 when the draw
// for the following variant fails. UpdateAnimation calls it with drawNext 0 because it has already
// prepared that variant.
int ModelInstance::StartVariant(int animation, int variant, uint32_t time, int rootOnly,
                                int carryPosition, int lock, int skipOwnTime, int freezeAtEnd,
                                int drawNext) {
    if (!m_pDefinition || !m_pSystem) return 0;
    const ModelAnimation* pAnimation = m_pDefinition->GetAnimation(animation);
    const ModelAnimVariant* pVariant = m_pDefinition->GetVariant(animation, variant);
    if (!pAnimation || pAnimation->variants.Count() == 0 || !pVariant) return 0;
    // Asking for the variant that is already current leaves its position and lock alone.
    // RestartAnimation is the way to play it again from the start.
    if (animation == m_Animation && variant == m_Variant) return 1;
    m_Animation = animation;
    m_Variant = variant;
    // The variant to follow this one is drawn now, before it is needed, so that Update can show
    // its clip as soon as the display passes the end. Without flag 2, or with a single variant, it
    // is 0.
    if (drawNext) {
        m_NextVariant = 0;
        if ((pAnimation->flags & 2) && pAnimation->variants.Count() >= 2 &&
            !DrawVariant(*pAnimation, m_NextVariant))
            return -1;
    }
    m_Looping = int32_t(pAnimation->flags & 1);

    // An index of -1 or one past the clip count leaves the skeleton on the clip it had; the same
    // holds for the mesh animation below.
    if (m_pJoints && pVariant->jointClip >= 0 &&
        pVariant->jointClip < m_pJoints->GetData()->GetClipCount()) {
        m_pJoints->PlayClip(pVariant->jointClip, time, freezeAtEnd, carryPosition, rootOnly);
        m_pJoints->Play(time, m_Looping);
    }
    if (m_pMesh && pVariant->meshAnimation >= 0 &&
        pVariant->meshAnimation < m_pMesh->GetMesh()->GetAnimationCount()) {
        m_pMesh->SelectAnimation(pVariant->meshAnimation);
        m_pMesh->GetLogic().Play(time, m_Looping);
        m_pMesh->GetDisplay().Play(time, m_Looping);
    }

    m_VariantLock = lock;
    // Only set B is overwritten, so children and effects that were turned on in set A stay shown
    // across variants.
    if (m_ChildCount > 0) CopyBits(m_ChildrenB, pVariant->childSet, m_ChildCount);
    if (m_EffectCount > 0) CopyBits(m_EffectsB, pVariant->effectSet, m_EffectCount);

    for (int i = 0; i < m_ChildCount; ++i) {
        ModelInstance& child = m_pChildren[size_t(i)];
        // Animation numbers are passed on only between definitions with the same group id; a child
        // of another group keeps playing what it has.
        if (!ChildFollows(i, skipOwnTime) || !child.m_pDefinition ||
            child.m_pDefinition->m_AnimGroupId != m_pDefinition->m_AnimGroupId)
            continue;
        // A child without this animation goes to its start animation. One with enough variants
        // takes the same number, and otherwise PlayAnimation starts variant 0 unless the child is
        // already in this animation. For variant 2, a child with 3 variants plays 2, and one with
        // 2 variants falls back.
        const int childVariants = child.GetVariantCount(animation);
        if (childVariants <= 0) {
            child.PlayAnimation(m_pDefinition->GetChild(i)->startAnimation, time, rootOnly, 1);
        } else if (childVariants > variant) {
            child.SetAnimation(animation, variant, time, rootOnly, carryPosition, 0, 1, 0);
        } else {
            child.PlayAnimation(animation, time, rootOnly, 1);
        }
    }
    // Both lists are indexed by place in the variant's own event list, not by the definition's
    // event index, so they are resized with the variant.
    const size_t events = pVariant->events.size();
    m_Handled.assign(events, 0);
    m_HandledNew.clear();
    m_Crossed.assign(events, 0);
    return 1;
}

void ModelInstance::PlayAnimation(int animation, uint32_t time, int rootOnly, int skipOwnTime) {
    if (!m_pDefinition) return;
    // When the animation is already playing nothing restarts; just the lock is lifted, so the
    // variant may be redrawn at the next wrap or end.
    if (animation != m_Animation) {
        SetAnimation(animation, 0, time, rootOnly, 0, 0, skipOwnTime, 0);
    } else {
        m_VariantLock = 0;
    }
}

// Marks the variant's events crossed between the positions that are not handled yet; 1 when
// one of them holds (the pose must be whole when its command runs).
int ModelInstance::Collect(int variant, float newPosition, float oldPosition, float speed,
                           int wrap, std::vector<uint8_t>& crossed,
                           const std::vector<uint8_t>& handled) const {
    const ModelAnimVariant* pVariant = m_pDefinition->GetVariant(m_Animation, variant);
    // Sized even when nothing is crossed, and skipped events keep their slot, so the list lines up
    // with the variant's events in Dispatch.
    crossed.assign(pVariant ? pVariant->events.size() : 0, 0);
    if (!pVariant) return 0;
    int hold = 0;
    for (size_t i = 0; i < pVariant->events.size(); ++i) {
        const AnimEvent* pEvent = m_pDefinition->GetEvent(pVariant->events[i]);
        if (!pEvent || Test(handled, int(i))) continue;
        if (!pEvent->IsCrossed(newPosition, oldPosition, speed, wrap)) continue;
        crossed[i] = 1;
        if (pEvent->hold) hold = 1;
    }
    return hold;
}

// Sends the commands of the crossed events in list order and marks them handled, so they are not
// sent again in the same pass of the clip. Marks are set even when no dispatch function is
// installed.
void ModelInstance::Dispatch(int variant, std::vector<uint8_t>& crossed,
                             std::vector<uint8_t>& handled) {
    const ModelAnimVariant* pVariant = m_pDefinition->GetVariant(m_Animation, variant);
    if (m_EventsOn && m_PositionChanged && pVariant && !m_pDefinition->m_EventData.empty()) {
        // Growing the list keeps the marks already there and adds unhandled ones.
        handled.resize(pVariant->events.size(), 0);
        const ModelEventDispatch dispatch = ModelSystem::GetEventDispatch();
        for (size_t i = 0; i < pVariant->events.size() && i < crossed.size(); ++i) {
            const AnimEvent* pEvent = m_pDefinition->GetEvent(pVariant->events[i]);
            if (!crossed[i] || handled[i] || !pEvent) continue;
            if (dispatch) dispatch(m_pDefinition->GetEventCommand(*pEvent), pEvent->length, m_pOwner);
            handled[i] = 1;
        }
    }
    // Cleared also when nothing was sent, so events crossed while events are off are dropped and
    // not saved up for later.
    crossed.assign(crossed.size(), 0);
}

// One turn of the logic layer. It predicts the new position on a copy of the clock, decides on a
// variant switch, collects crossed events, advances the real layers, dispatches, and then updates
// the children. The prediction comes first because a crossed event with hold set needs a full
// pose, which must be known before advancing. A requestedVariant of -1 means draw one.
int ModelInstance::UpdateAnimation(uint32_t time, int rootOnly, int force, int requestedVariant) {
    if (!m_pDefinition || m_Animation < 0) return 0;
    const ModelAnimation* pAnimation = m_pDefinition->GetAnimation(m_Animation);
    const AnimPlayback* pClock = LogicClock();
    if (!pAnimation) return 0;
    m_PositionChanged = 0;
    m_PreviousPosition = pClock ? pClock->GetPosition() : 0.0f;
    // Update compares its frame time with this, to see whether the display has anything left to
    // advance.
    m_LastUpdateTime = time;

    // Where the logic layer will be at that time.
    AnimPlayback probe;
    if (pClock) {
        probe = *pClock;
        // Advances the copy only; the real clock must keep its old position until the events have
        // been collected.
        probe.Advance(time);
    }
    const float position = probe.GetPosition();
    // A looping clip wraps when the probe counted a pass through its end, for example from 0.9 to
    // 0.1. A clip that does not loop ends when the probe has stopped although the real clock still
    // plays.
    const int wraps = pClock && pClock->IsPlaying() && m_Looping && probe.GetWrapCount() != 0;
    const int ends = pClock && pClock->IsPlaying() && !m_Looping && !probe.IsPlaying();
    if (wraps || force) {
        // A new pass lets the same events fire again; force has the same effect without a wrap.
        m_Handled.assign(m_Handled.size(), 0);
        m_HandledNew.assign(m_HandledNew.size(), 0);
    }

    const int oldVariant = m_Variant;
    int newVariant = -1;
    // A switch needs repicking on, no lock, a running clock, an animation with flag 2 and at least
    // two variants, and the end of a pass. In the middle of a clip the variant stays.
    if (m_Repick && !m_VariantLock && pClock && pClock->IsPlaying() && !pClock->IsPaused() &&
        (pAnimation->flags & 2) && pAnimation->variants.Count() >= 2 && (wraps || ends)) {
        // This is the variant after the coming one. While variant 0 plays with 2 waiting and the
        // draw gives 1, the model switches to 2 and 1 becomes the waiting variant. The parent's
        // variant stands in for the draw on children, and a number the child lacks becomes 0.
        int32_t prepared = requestedVariant;
        if (prepared == -1) {
            if (!DrawVariant(*pAnimation, prepared)) return 0;
        } else if (prepared < 0 || prepared >= int(pAnimation->variants.Count())) {
            prepared = 0;
        }
        // When the waiting variant is the current one there is no switch, and a looping clip
        // simply goes round again.
        if (m_NextVariant != m_Variant && m_NextVariant >= 0 &&
            m_NextVariant < int(pAnimation->variants.Count()))
            newVariant = m_NextVariant;
        m_NextVariant = prepared;
    }
    const int switching = newVariant >= 0;

    int hold = 0;
    if (switching) {
        std::vector<uint8_t> none;
        // The new variant is checked from its start to the new position, with an empty handled
        // list because none of its events have been sent yet.
        hold |= Collect(newVariant, position, 0.0f, m_Speed, 0, m_CrossedNew, none);
    }
    // Wrapping is allowed when the same variant goes on. On a switch the part after the wrap
    // belongs to the new variant, which was checked above.
    hold |= Collect(oldVariant, position, m_PreviousPosition, m_Speed, !switching, m_Crossed,
                    m_Handled);

    // A crossed event with hold set cancels the root-only shortcut, so the joints its command may
    // read are evaluated this turn.
    const int evaluateRootOnly = rootOnly && !hold;
    if (switching) {
        // The handled sets restart with the new variant; the crossed sets were just collected.
        std::vector<uint8_t> crossed = m_Crossed, crossedNew = m_CrossedNew;
        StartVariant(m_Animation, newVariant, time, evaluateRootOnly, 1, 0, 1, 1, 0);
        m_Crossed = crossed;
        m_CrossedNew = crossedNew;
        // Each handled list is sized to its own variant again: the new one goes with m_CrossedNew,
        // and m_Handled goes with the old variant until the end of the turn.
        m_HandledNew.assign(m_CrossedNew.size(), 0);
        m_Handled.assign(m_Crossed.size(), 0);
        if (m_pJoints) m_pJoints->AdvanceLogic(time, evaluateRootOnly);
    } else if (m_pJoints) {
        m_pJoints->AdvanceLogic(time, evaluateRootOnly);
    }
    if (m_pJoints) {
        m_LogicDelta = m_pJoints->GetLogic().deltaTranslation;
        m_LogicDeltaRotation = m_pJoints->GetLogic().deltaRotation;
        m_DisplayDelta = m_pJoints->GetDisplay().deltaTranslation;
        m_DisplayDeltaRotation = m_pJoints->GetDisplay().deltaRotation;
    }
    if (m_pMesh) {
        m_pMesh->GetLogic().Advance(time);
        // Each logic turn pulls the mesh's display layer back to the logic, and Update runs it
        // ahead again from there.
        m_pMesh->GetDisplay() = m_pMesh->GetLogic();
    }
    const AnimPlayback* pNow = LogicClock();
    // Dispatch sends nothing unless this is set, so a paused model does not fire an event it is
    // standing on. The wrap test covers a full loop that lands exactly where it began, such as 0.3
    // back to 0.3.
    if ((pNow && pNow->GetPosition() != m_PreviousPosition) || force || wraps) m_PositionChanged = 1;

    // Both variants' events go out: the one that ended and the one that just began (a hit at
    // the new variant's start must land even when the old one fired this turn).
    Dispatch(oldVariant, m_Crossed, m_Handled);
    if (switching) Dispatch(newVariant, m_CrossedNew, m_HandledNew);
    m_PositionChanged = 0;

    // Shown children run their own turn after the parent's events have gone out. Hidden ones are
    // held, so they do not catch up the hidden time when they are shown again.
    for (int i = 0; i < m_ChildCount; ++i) {
        if (IsChildShown(i))
            m_pChildren[size_t(i)].UpdateAnimation(time, rootOnly, 0, m_Variant);
        else
            m_pChildren[size_t(i)].HoldAnimation(time, 1);
    }
    // The new variant is current from here on, so its marks move to m_Handled. Otherwise an event
    // sent at its start could be sent again next turn.
    if (switching) m_Handled = m_HandledNew;
    return 1;
}

// The clocks of this instance and of everything it carries stand still up to the time: the logic
// and display layers, or the display layers alone. The pose stays where it is.
void ModelInstance::HoldAnimation(uint32_t time, int logic) {
    if (m_pJoints) {
        if (logic)
            m_pJoints->HoldLogic(time);
        else
            m_pJoints->HoldDisplay(time);
    }
    if (m_pMesh) {
        if (logic) m_pMesh->GetLogic().Hold(time);
        m_pMesh->GetDisplay().Hold(time);
    }
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].HoldAnimation(time, logic);
}

// Jumps both layers to a position held to 0..1 and, with fire set, sends the events between the
// old and new positions. The handled marks are neither read nor changed here.
void ModelInstance::SetAnimationPosition(float position, int evaluate, int skipOwnTime,
                                         int fire) {
    const float x = position >= 0.0f ? (position <= 1.0f ? position : 1.0f) : 0.0f;
    const AnimPlayback* pClock = LogicClock();
    // Read before the layers move, because it is the start of the range tested for events below.
    m_PreviousPosition = pClock ? pClock->GetPosition() : 0.0f;
    if (m_pJoints) m_pJoints->SetPosition(x, evaluate);
    if (m_pMesh) {
        m_pMesh->GetLogic().SetPosition(x, 1);
        m_pMesh->GetDisplay().SetPosition(x, 1);
    }
    for (int i = 0; i < m_ChildCount; ++i)
        if (ChildFollows(i, skipOwnTime)) m_pChildren[size_t(i)].SetAnimationPosition(x, 0, 1, 1);
    if (!fire || !m_EventsOn || !m_pDefinition || m_pDefinition->m_EventData.empty()) return;
    const ModelAnimVariant* pVariant = m_pDefinition->GetVariant(m_Animation, m_Variant);
    const ModelEventDispatch dispatch = ModelSystem::GetEventDispatch();
    if (!pVariant || !dispatch) return;
    for (uint32_t index : pVariant->events) {
        const AnimEvent* pEvent = m_pDefinition->GetEvent(index);
        if (pEvent && pEvent->IsCrossed(x, m_PreviousPosition, m_Speed, 1))
            dispatch(m_pDefinition->GetEventCommand(*pEvent), pEvent->length, m_pOwner);
    }
}

void ModelInstance::SetSpeed(float speed, int skipOwnTime) {
    // Held to -10..10, and a negative speed plays backwards. Children receive the held value, not
    // the raw one.
    m_Speed = speed >= -10.0f ? (speed <= 10.0f ? speed : 10.0f) : -10.0f;
    if (m_pJoints) m_pJoints->SetSpeed(m_Speed);
    if (m_pMesh) {
        m_pMesh->GetLogic().SetSpeed(m_Speed);
        m_pMesh->GetDisplay().SetSpeed(m_Speed);
    }
    for (int i = 0; i < m_ChildCount; ++i)
        if (ChildFollows(i, skipOwnTime)) m_pChildren[size_t(i)].SetSpeed(m_Speed, skipOwnTime);
}

void ModelInstance::RestartAnimation(uint32_t time, int skipOwnTime) {
    // Goes back to position 0 and plays, keeping the current animation and variant. The position
    // is set before Play so that the clock starts from the beginning.
    if (!m_pDefinition) return;
    if (m_pJoints) {
        m_pJoints->SetPosition(0.0f, 0);
        m_pJoints->Play(time, m_Looping);
    }
    if (m_pMesh) {
        m_pMesh->GetLogic().SetPosition(0.0f, 1);
        m_pMesh->GetLogic().Play(time, m_Looping);
        m_pMesh->GetDisplay() = m_pMesh->GetLogic();
    }
    for (int i = 0; i < m_ChildCount; ++i)
        if (ChildFollows(i, skipOwnTime)) m_pChildren[size_t(i)].RestartAnimation(time, skipOwnTime);
}

void ModelInstance::ResetAnimation(int skipOwnTime) {
    // Stops the clocks but keeps m_Animation and m_Variant. Setting the same variant afterwards
    // changes nothing, so RestartAnimation is needed to get it moving.
    if (!m_pDefinition) return;
    if (m_pJoints) m_pJoints->Stop();
    if (m_pMesh) {
        m_pMesh->GetLogic().Stop();
        m_pMesh->GetDisplay().Stop();
    }
    for (int i = 0; i < m_ChildCount; ++i)
        if (ChildFollows(i, skipOwnTime)) m_pChildren[size_t(i)].ResetAnimation(skipOwnTime);
}

void ModelInstance::PlayTo(uint32_t time, float target, int skipOwnTime) {
    if (!m_pDefinition) return;
    if (m_pJoints) m_pJoints->PlayTo(time, target);
    if (m_pMesh) {
        m_pMesh->GetLogic().PlayTo(time, target, 1);
        m_pMesh->GetDisplay().PlayTo(time, target, 1);
    }
    for (int i = 0; i < m_ChildCount; ++i)
        if (ChildFollows(i, skipOwnTime)) m_pChildren[size_t(i)].PlayTo(time, target, skipOwnTime);
}

// Overrides the loop flag until the next variant starts, when StartVariant takes it from the
// animation again. Children are not changed.
void ModelInstance::SetLooping(int looping, uint32_t time) {
    m_Looping = looping;
    if (m_pJoints) m_pJoints->SetLooping(looping, time);
    if (m_pMesh) {
        for (AnimPlayback* pLayer : {&m_pMesh->GetLogic(), &m_pMesh->GetDisplay()}) {
            pLayer->m_Looping = looping;
            // Play is called again when looping is turned on, so a mesh clip that had run out
            // starts moving; turning it off lets the current pass run to its end.
            if (looping) pLayer->Play(time, 1);
        }
    }
}

void ModelInstance::SetRootLock(int locked) {
    if (m_pJoints) m_pJoints->SetRootLock(locked);
}

float ModelInstance::GetAnimationPosition() const {
    const AnimPlayback* pClock = m_Animation >= 0 ? LogicClock() : nullptr;
    return pClock ? pClock->GetPosition() : 0.0f;
}

// Reads the display layer, which may be ahead of GetAnimationPosition between two logic turns.
float ModelInstance::GetDisplayPosition() const {
    if (m_Animation < 0) return 0.0f;
    if (m_pJoints) return m_pJoints->GetDisplayPosition();
    if (m_pMesh) return const_cast<MeshAnimInstance&>(*m_pMesh).GetDisplay().GetPosition();
    return 0.0f;
}

int ModelInstance::HasWrapped() const {
    // Compares with the position before the last turn or jump: forwards, 0.9 to 0.1 is a wrap, and
    // backwards, 0.1 to 0.9 is. It relies on a turn being shorter than the clip, since a longer
    // one can land past the old position.
    if (!m_Looping) return 0;
    const AnimPlayback* pClock = LogicClock();
    if (!pClock) return 0;
    const float now = pClock->GetPosition();
    return m_Speed >= 0.0f ? now < m_PreviousPosition : now > m_PreviousPosition;
}

int ModelInstance::HasReachedEnd() const {
    // The end depends on the direction: 1.0 forwards and 0.0 backwards. A looping animation has no
    // end and gives 0.
    if (m_Looping) return 0;
    const AnimPlayback* pClock = LogicClock();
    if (!pClock) return 0;
    return m_Speed >= 0.0f ? pClock->GetPosition() >= 1.0f : pClock->GetPosition() <= 0.0f;
}

int ModelInstance::FindFirstAnimation() const {
    // Animation slots can be empty, so the first one with a variant is taken and not simply slot
    // 0.
    for (int a = 0; a < GetAnimationCount(); ++a)
        if (GetVariantCount(a) > 0) return a;
    return -1;
}

int ModelInstance::IsAnimationValid(int animation) const {
    return GetVariantCount(animation) > 0;
}

float ModelInstance::GetAnimationLength(int animation, int variant) const {
    const ModelAnimVariant* pVariant =
        m_pDefinition ? m_pDefinition->GetVariant(animation, variant) : nullptr;
    // The length comes from the skeleton's clip, so a model animated by its mesh alone gives 0.
    if (!pVariant || !m_pJoints) return 0.0f;
    return m_pJoints->GetClipDuration(pVariant->jointClip);
}

K_Vector3 ModelInstance::GetRootDisplacement(int animation, int variant) const {
    const ModelAnimVariant* pVariant =
        m_pDefinition ? m_pDefinition->GetVariant(animation, variant) : nullptr;
    const JointClip* pClip =
        pVariant && m_pJoints ? m_pJoints->GetData()->GetClip(pVariant->jointClip) : nullptr;
    return pClip ? pClip->rootDisplacement : K_Vector3();
}

K_Vector3 ModelInstance::GetRootPositionAt(int animation, int variant, float position) const {
    const ModelAnimVariant* pVariant =
        m_pDefinition ? m_pDefinition->GetVariant(animation, variant) : nullptr;
    K_Vector3 out;
    if (!pVariant || !m_pJoints) return out;
    const float x = position >= 0.0f ? (position <= 1.0f ? position : 1.0f) : 0.0f;
    // Put back on failure, so a partly written result does not reach the caller.
    if (!m_pJoints->GetRootPosition(pVariant->jointClip, x, out)) out = K_Vector3();
    return out;
}

K_Vector3 ModelInstance::GetAnimOffset() const {
    return m_pJoints ? m_pJoints->GetLogic().rootPosition : K_Vector3();
}

float ModelInstance::GetBlendWeight() const {
    return m_pJoints ? m_pJoints->GetLogic().weight : 0.0f;
}

int ModelInstance::GetAnimationMarker(int32_t type, AnimMarker& out) const {
    const ModelAnimVariant* pVariant =
        m_pDefinition ? m_pDefinition->GetVariant(m_Animation, m_Variant) : nullptr;
    if (pVariant && m_pDefinition->m_Markers.Count() >= pVariant->markers.size()) {
        // The first marker of the wanted type in the variant's own order wins. Without a match out
        // is reset, with type -1, so old contents are not mistaken for a result.
        for (uint32_t index : pVariant->markers) {
            const AnimMarker* pMarker = m_pDefinition->GetMarker(index);
            if (pMarker && pMarker->type == type) {
                out.CopyFrom(*pMarker);
                return 1;
            }
        }
    }
    out = AnimMarker();
    out.type = -1;
    out.value = 0.0f;
    return 0;
}

// ---- children, bones, frames ----

void ModelInstance::SetAllChildModels(int set, int on) {
    // Set 1 is A and any other number is B. What is put in B lasts until the next variant starts,
    // so lasting choices belong in A.
    std::vector<uint8_t>& bits = set == 1 ? m_ChildrenA : m_ChildrenB;
    bits.assign(size_t(m_ChildCount), on ? 1 : 0);
}

void ModelInstance::SetChildModel(int set, int index, int on) {
    std::vector<uint8_t>& bits = set == 1 ? m_ChildrenA : m_ChildrenB;
    if (index >= 0 && size_t(index) < bits.size()) bits[size_t(index)] = on ? 1 : 0;
}

int ModelInstance::GetChildModelBit(int set, int index) const {
    return Test(set == 1 ? m_ChildrenA : m_ChildrenB, index);
}

int ModelInstance::IsChildShown(int index) const {
    // Either set is enough. Clearing a bit in one set does not hide a child that the other set
    // still shows.
    return Test(m_ChildrenA, index) || Test(m_ChildrenB, index);
}

ModelInstance* ModelInstance::GetChildInstance(int index) {
    return index >= 0 && index < m_ChildCount ? &m_pChildren[size_t(index)] : nullptr;
}

// Changes the children whose group mask has the group's bit and leaves the others as they are.
// With mask bits 0 and 2 set, group 2 matches and group 1 or 5 does not. The call then goes down
// the tree with the same group number.
void ModelInstance::SetChildModelsByGroup(int set, int group, int on) {
    if (!m_pDefinition || group < 0) return;
    std::vector<uint8_t>& bits = set == 1 ? m_ChildrenA : m_ChildrenB;
    for (int i = 0; i < m_ChildCount; ++i) {
        const ChildModelAttachment* pAttachment = m_pDefinition->GetChild(i);
        if (pAttachment && uint32_t(group) < pAttachment->groupMask.GetBitCount() &&
            pAttachment->groupMask.Test(uint32_t(group)) && size_t(i) < bits.size())
            bits[size_t(i)] = on ? 1 : 0;
    }
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].SetChildModelsByGroup(set, group, on);
}

void ModelInstance::SetAllEffects(int set, int on) {
    // Unlike SetAllChildModels, this also reaches the effects of nested children. The flags take
    // effect at the next UpdateEffects.
    std::vector<uint8_t>& bits = set == 1 ? m_EffectsA : m_EffectsB;
    bits.assign(size_t(m_EffectCount), on ? 1 : 0);
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].SetAllEffects(set, on);
}

void ModelInstance::SetEffect(int set, int index, int on) {
    std::vector<uint8_t>& bits = set == 1 ? m_EffectsA : m_EffectsB;
    if (index >= 0 && size_t(index) < bits.size()) bits[size_t(index)] = on ? 1 : 0;
}

void ModelInstance::SetEffectsByGroup(int set, int group, int on) {
    if (!m_pDefinition || group < 0) return;
    std::vector<uint8_t>& bits = set == 1 ? m_EffectsA : m_EffectsB;
    EffectAttachment attachment;
    for (int i = 0; i < m_EffectCount && size_t(i) < bits.size(); ++i)
        if (m_pDefinition->GetEffect(i, attachment) &&
            uint32_t(group) < attachment.groupMask.GetBitCount() &&
            attachment.groupMask.Test(uint32_t(group)))
            bits[size_t(i)] = on ? 1 : 0;
}

int ModelInstance::GetEffectBit(int set, int index) const {
    return Test(set == 1 ? m_EffectsA : m_EffectsB, index);
}

int ModelInstance::IsEffectShown(int index) const {
    return Test(m_EffectsA, index) || Test(m_EffectsB, index);
}

ParticleSystem* ModelInstance::GetEffectSystem(int index) const {
    return index >= 0 && size_t(index) < m_Effects.size() ? m_Effects[size_t(index)] : nullptr;
}

// Ends the emission and cuts the link both ways, leaving the particles already out to finish in
// the pool. The empty slot makes UpdateEffects fetch a new system if the effect is shown again.
void ModelInstance::StopEffect(int index) {
    ParticleSystem* pSystem = GetEffectSystem(index);
    if (!pSystem) return;
    pSystem->StopEmitting();
    pSystem->m_ppOwnerSlot = nullptr;
    m_Effects[size_t(index)] = nullptr;
}

void ModelInstance::StopAllEffects() {
    for (size_t i = 0; i < m_Effects.size(); ++i) StopEffect(int(i));
    for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].StopAllEffects();
}

// Gives the system back to the pool at once, where StopEffect lets it run out. The pool empties
// m_Effects through the slot address it was given in UpdateEffects.
void ModelInstance::ReleaseEffect(int index) {
    ParticleSystem* pSystem = GetEffectSystem(index);
    if (!pSystem) return;
    ParticleSystemPool* pPool = m_pSystem ? m_pSystem->GetEffectPool() : nullptr;
    if (pPool) pPool->Release(pSystem); // clears the slot
    if (m_Effects[size_t(index)]) StopEffect(index); // not the pool's: let it go all the same
}

void ModelInstance::ReleaseAllEffects(int recurse) {
    for (size_t i = 0; i < m_Effects.size(); ++i) ReleaseEffect(int(i));
    if (recurse)
        for (int i = 0; i < m_ChildCount; ++i) m_pChildren[size_t(i)].ReleaseAllEffects(recurse);
}

int ModelInstance::AtLevel(const K_BitArray& lodMask) const {
    // A level beyond the stored bits counts as not in the mask, so an empty mask matches no level.
    return m_Level >= 0 && uint32_t(m_Level) < lodMask.GetBitCount() &&
           lodMask.Test(uint32_t(m_Level));
}

void ModelInstance::UpdateEffects(uint32_t time, const K_Matrix& world) {
    (void)time; // the pool runs the systems on its own clock
    if (!m_pDefinition) return;
    ParticleSystemPool* pPool = m_pSystem ? m_pSystem->GetEffectPool() : nullptr;
    const int count = std::min(m_EffectCount, int(m_Effects.size()));
    for (int i = 0; i < count; ++i) {
        const EffectAttachment* pAttachment = m_pDefinition->m_Effects.At(i);
        // Runs on each update for hidden effects; StopEffect returns at once when the slot is
        // already empty.
        if (!pAttachment || !AtLevel(pAttachment->lodMask) || !IsEffectShown(i)) {
            StopEffect(i);
            continue;
        }
        ParticleSystem*& slot = m_Effects[size_t(i)];
        if (!slot) {
            // The loader hands definitions over as the particle systems they are.
            const ParticleSystem* pDefinition = m_pDefinition->GetEffectDefinition(i);
            if (!pDefinition || !pPool) continue;
            // The pool is given the address of this slot, so m_Effects must not be resized or
            // moved while a system runs. SetUp and Reset stop the effects before they change the
            // vector.
            slot = pPool->Get(pDefinition, &slot);
            if (!slot) continue; // the pool is full: try again next frame
            slot->m_AlwaysUpdate = 0;
        }
        K_Matrix placed;
        if (pAttachment->mode == 1) {
            const JointAnimData* pData = m_pJoints ? m_pJoints->GetData() : nullptr;
            const int joint = pAttachment->joint;
            // A joint that cannot be found leaves a running system where it was last placed.
            if (!pData || pData->m_RestRotations.empty() || joint < 0 ||
                joint >= m_pJoints->GetJointCount() || size_t(joint) >= pData->m_RestRotations.size())
                continue;
            // Built from the inside out: the joint's rest rotation, its displayed matrix, then the
            // model's world matrix. Another order would turn the effect around the wrong origin.
            placed.SetRotation(pData->m_RestRotations[size_t(joint)]);
            placed.Multiply(*m_pJoints->GetJointMatrix(joint));
            placed.Multiply(world);
        } else {
            placed = world;
        }
        // Row 3 of the matrix holds the translation.
        slot->SetPosition(K_Vector3(placed.m[3][0], placed.m[3][1], placed.m[3][2]));
        slot->SetOrientation(K_Quaternion(placed));
    }
}

int ModelInstance::GetAttachPointCount(int kind) const {
    return (m_pDefinition && kind >= 0) ? int(m_pDefinition->GetAttachPointCount(uint32_t(kind)))
                                        : 0;
}

const AttachPoint* ModelInstance::GetAttachPointRecord(int kind, int index) const {
    if (!m_pDefinition || kind < 0 || index < 0) return nullptr;
    return m_pDefinition->GetAttachPoint(uint32_t(kind), uint32_t(index));
}

// Copies the record and moves its box by the joint's logic pose, within the model's own space: no
// world matrix is applied. Returns 0 only when there is no such point.
int ModelInstance::GetAttachPointTransform(int kind, int index, AttachPoint& out) const {
    const AttachPoint* pPoint = GetAttachPointRecord(kind, index);
    if (!pPoint) return 0;
    out = *pPoint;
    // A point that follows no joint, or one this skeleton lacks, is still a success, with its box
    // as stored.
    if (out.mode != 1 || out.joint == -1 || out.joint < 0 || out.joint >= GetBoneCount()) return 1;
    const K_Matrix joint = GetBoneMatrix(out.joint);
    K_Matrix placement;
    // Without followRotation just the joint's translation is used. For a joint at (0,5,0) turned
    // by 90 degrees, the box moves up 5 and keeps its own axes.
    if (out.followRotation) {
        placement = joint;
    } else {
        placement.SetIdentity();
        placement.SetTranslation(joint.m[3][0], joint.m[3][1], joint.m[3][2]);
    }
    out.box.Transform(placement);
    return 1;
}

K_Quaternion ModelInstance::GetBoneRestRotation(int bone) const {
    const JointAnimData* pData = m_pJoints ? m_pJoints->GetData() : nullptr;
    if (!pData || bone < 0 || size_t(bone) >= pData->m_RestRotations.size()) {
        K_Quaternion identity;
        // Set explicitly, so a missing bone or skeleton gives a rotation that turns nothing.
        identity.SetIdentity();
        return identity;
    }
    return pData->m_RestRotations[size_t(bone)];
}

K_Vector3 ModelInstance::GetBoneRestPosition(int bone) const {
    const JointAnimData* pData = m_pJoints ? m_pJoints->GetData() : nullptr;
    if (!pData || bone < 0 || size_t(bone) >= pData->m_RestPositions.size()) return K_Vector3();
    return pData->m_RestPositions[size_t(bone)];
}

int ModelInstance::GetBoneCount() const {
    return m_pJoints ? m_pJoints->GetJointCount() : 0;
}

int ModelInstance::FindBone(const K_String& name) const {
    // Searches the joints in order and gives the first match, or -1 for no match or no skeleton.
    // The index stays the same for the skeleton, so frequent callers can keep it.
    for (int j = 0; j < GetBoneCount(); ++j)
        if (m_pJoints->GetData()->GetJoint(j)->name.Compare(name) == 0) return j;
    return -1;
}

void ModelInstance::GetBoneName(int bone, K_String& out) const {
    const JointRecord* pJoint = m_pJoints ? m_pJoints->GetData()->GetJoint(bone) : nullptr;
    if (pJoint) {
        out = pJoint->name;
    } else {
        out = "";
    }
}

uint32_t ModelInstance::GetBoneFlags(int bone) const {
    return m_pJoints ? m_pJoints->GetData()->GetFlags(bone) : 0;
}

K_Vector3 ModelInstance::GetBonePosition(int bone) const {
    // Taken from the logic pose, so the answer does not depend on how far the display has run
    // ahead. Effects and child placement use the displayed joints instead.
    const K_Matrix* pMatrix = m_pJoints ? m_pJoints->GetLogicJointMatrix(bone) : nullptr;
    return pMatrix ? K_Vector3(pMatrix->m[3][0], pMatrix->m[3][1], pMatrix->m[3][2]) : K_Vector3();
}

K_Matrix ModelInstance::GetBoneMatrix(int bone) const {
    const K_Matrix* pMatrix = m_pJoints ? m_pJoints->GetLogicJointMatrix(bone) : nullptr;
    return pMatrix ? *pMatrix : K_Matrix();
}

int ModelInstance::GetParentlessBoneMatrix(int bone, float position, K_Matrix& out) const {
    if (!m_pJoints) {
        // Written even on failure, so the caller has a usable matrix without testing the result.
        out.SetIdentity();
        return 0;
    }
    return m_pJoints->GetParentlessJointMatrix(bone, position, out);
}

// Brings the child's joint onto the parent's, from the displayed poses.
K_Matrix ModelInstance::ChildPlacement(int index) const {
    K_Matrix placement;
    const ChildModelAttachment* pAttachment = m_pDefinition->GetChild(index);
    if (!pAttachment || !m_pJoints) return placement;
    const JointAnimData& data = *m_pJoints->GetData();
    const auto restRotation = [](const JointAnimData& d, int joint) {
        K_Matrix m;
        if (joint >= 0 && size_t(joint) < d.m_RestRotations.size())
            m.SetRotation(d.m_RestRotations[size_t(joint)]);
        return m;
    };
    K_Matrix parentPart;
    const int parentJoint = pAttachment->parentJoint;
    const bool onParentJoint =
        pAttachment->parentMode == 1 && parentJoint >= 0 && parentJoint < data.GetJointCount();
    if (onParentJoint) {
        // The rest rotation is added to the parent's side when the child is aligned by its own
        // joint, because the child's side below includes one too.
        if (pAttachment->childMode == 1 && !data.m_RestRotations.empty())
            parentPart = restRotation(data, parentJoint);
        parentPart.Multiply(*m_pJoints->GetJointMatrix(parentJoint));
    }
    K_Matrix childPart;
    const ModelInstance& child = m_pChildren[size_t(index)];
    const K_Matrix* pChildJoint =
        child.m_pJoints ? child.m_pJoints->GetJointMatrix(pAttachment->childJoint) : nullptr;
    if (pAttachment->childMode == 1 && pChildJoint) {
        // The inverse takes the child's joint to the origin, and the parent part then takes it to
        // the parent's joint. Without rotation, a child joint at x 2 and a parent joint at x 10
        // put the child's origin at x 8, so both joints meet at 10.
        childPart = restRotation(*child.m_pJoints->GetData(), pAttachment->childJoint);
        childPart.Multiply(*pChildJoint);
        childPart.Invert();
    } else if (pAttachment->childMode == 0 && onParentJoint) {
        // In this mode the child's own origin sits on the parent's joint, so the parent's rest
        // rotation is all that comes before the joint matrix.
        childPart = restRotation(data, parentJoint);
    }
    placement = childPart;
    placement.Multiply(parentPart);
    return placement;
}

// Prepares one frame: it advances the display layer, poses the mesh, then places effects and
// children under the world matrix. Effects and children come last because both read the joints
// displayed for this frame. No animation events are sent from here.
void ModelInstance::Update(uint32_t time, const K_Matrix& world) {
    if (!m_pDefinition) return;
    // Taken before the advance, so it holds the position from the start of this frame.
    m_DisplayPosition = GetDisplayPosition();
    // A frame at the time of the last logic turn leaves the skeleton's display as that turn set
    // it.
    if (m_pJoints && time != m_LastUpdateTime) {
        const AnimPlayback& display = m_pJoints->GetDisplay().playback;
        AnimPlayback probe = display;
        probe.Advance(time);
        const ModelAnimation* pAnimation = m_pDefinition->GetAnimation(m_Animation);
        const ModelAnimVariant* pNext = m_pDefinition->GetVariant(m_Animation, m_NextVariant);
        const bool redraws = pAnimation && (pAnimation->flags & 2) && pAnimation->variants.Count() >= 2;
        // With variant 0 near its end and 2 waiting, a frame that passes the end shows the clip of
        // variant 2 at once. m_Variant and m_NextVariant are unchanged, so the next
        // UpdateAnimation makes the same switch in the logic.
        if (display.IsPlaying() && m_Looping && probe.GetWrapCount() != 0 && redraws && pNext &&
            m_NextVariant != m_Variant && pNext->jointClip >= 0 &&
            pNext->jointClip < m_pJoints->GetData()->GetClipCount()) {
            // The display runs ahead into the variant the next turn will switch to.
            m_pJoints->PlayDisplayClip(pNext->jointClip, time, 1, 1);
            m_pJoints->PlayDisplay(time, m_Looping);
        } else {
            m_pJoints->AdvanceDisplay(time);
        }
        m_DisplayDelta = m_pJoints->GetDisplay().deltaTranslation;
        m_DisplayDeltaRotation = m_pJoints->GetDisplay().deltaRotation;
    }
    if (m_pMesh) {
        // Skinning needs the switch, a skeleton and a skin together. If one is missing both
        // pointers go in as null, and the mesh is posed by its own animation alone.
        const bool skins = m_Skinning && m_pJoints && m_pSkin;
        m_pMesh->AdvanceDisplayAndPose(time, skins ? m_pJoints.get() : nullptr,
                                       skins ? m_pSkin : nullptr);
    }
    UpdateEffects(time, world);
    for (int i = 0; i < m_ChildCount; ++i) {
        const ChildModelAttachment* pAttachment = m_pDefinition->GetChild(i);
        const bool atLevel = m_Level >= 0 && uint32_t(m_Level) < pAttachment->lodMask.GetBitCount() &&
                             pAttachment->lodMask.Test(uint32_t(m_Level));
        if (!atLevel || !IsChildShown(i)) {
            m_pChildren[size_t(i)].StopAllEffects(); // a hidden child's effects die out
            // Hidden, it stands still; one only missing at this level follows its logic.
            if (!IsChildShown(i)) m_pChildren[size_t(i)].HoldAnimation(time, 0);
            continue;
        }
        K_Matrix placed = ChildPlacement(i);
        // The placement is relative to this model, so the world matrix is applied after it. The
        // product is the world matrix for the child's own subtree.
        placed.Multiply(world);
        m_pChildren[size_t(i)].Update(time, placed);
    }
}

// The skeleton's debug view under the current world matrix: a bone from every joint to its
// parent and a marker at every joint whose marker value is 0, unfogged.
void ModelInstance::DrawSkeleton() const {
    // Uses m_pJoints unchecked; Draw makes sure that it exists.
    const JointAnimData* pData = m_pJoints->GetData();
    if (!pData) return;
    const RasterizerSlots& table = RasterizerFuncTable;
    // The call returns the earlier fog state, which is put back at the end. The table entry may be
    // null, and fog is then left alone.
    const int fog = table.SetFogEnable ? table.SetFogEnable(0) : 0;
    const K_Color bone(1.0f, 1.0f, 0.0f, 1.0f);
    const K_Color joint(0.0f, 1.0f, 1.0f, 1.0f);
    for (int j = 0; j < m_pJoints->GetJointCount(); ++j) {
        const JointRecord* pRecord = pData->GetJoint(j);
        const K_Matrix* pMatrix = m_pJoints->GetJointMatrix(j);
        if (!pRecord || !pMatrix) continue;
        const K_Matrix* pParent =
            pRecord->parent >= 0 ? m_pJoints->GetJointMatrix(pRecord->parent) : nullptr;
        // A root joint has no parent and so gets no bone, though it can still get a marker.
        if (pParent) DrawDebugBoneSolid(*pParent, *pMatrix, m_SkeletonSize, bone);
        if (pRecord->marker == 0) DrawDebugJointSolid(*pMatrix, m_SkeletonSize, joint);
    }
    if (table.SetFogEnable) table.SetFogEnable(fog);
}

void ModelInstance::Draw(const K_Matrix& world) {
    if (!m_pDefinition) return;
    Rasterizer::SetWorldMatrix(&world);
    if (m_pJoints && m_DrawSkeleton) DrawSkeleton();
    if (m_pMesh && m_DrawMesh) {
        // The override wins over the bound material, and GetMaterial falls back to the default one
        // when no material is bound.
        K_Material* pMaterial = m_pDrawMaterial ? m_pDrawMaterial : GetMaterial();
        if (pMaterial) m_pMesh->SetMaterialOverride(pMaterial);
        m_pMesh->Draw();
    }
    for (int i = 0; i < m_ChildCount; ++i) {
        const ChildModelAttachment* pAttachment = m_pDefinition->GetChild(i);
        const bool atLevel = m_Level >= 0 && uint32_t(m_Level) < pAttachment->lodMask.GetBitCount() &&
                             pAttachment->lodMask.Test(uint32_t(m_Level));
        // Uses the same test as Update, so a child is drawn only where Update has also advanced
        // and posed it.
        if (!atLevel || !IsChildShown(i)) continue;
        // Worked out again and not kept from Update, because the child's own pose may have
        // advanced after Update placed it.
        K_Matrix placed = ChildPlacement(i);
        placed.Multiply(world);
        m_pChildren[size_t(i)].Draw(placed);
    }
    // Drawing a child sets the child's matrix, so this model's own is put back for whatever the
    // caller draws next.
    Rasterizer::SetWorldMatrix(&world);
}
