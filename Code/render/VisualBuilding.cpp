/*
 * Keeps a fixed pool of drawn copies of the buildings, each showing its building as the local
 * player last saw it, so that a copy under the fog holds its old look. UpdateAll goes first in a
 * frame: it marks the copies in view, syncs the visible ones with their buildings and poses the
 * models. DrawPass1 then draws the opaque copies and queues the see-through ones for DrawPass2,
 * while the shadows and status bars walk the same active list. Copies point at live buildings
 * directly, so ForgetBuilding has to run before a building goes away.
 */
#include "render/VisualBuilding.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "buildings/Building.h"
#include "buildings/BuildingModel.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_World.h"
#include "database/ResourceNameTables.h"
#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_String.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "render/DecalManager.h"
#include "render/MapLights.h"
#include "render/StatusMeters.h"
#include "render/TeamColors.h"
#include "world/ObjectHandle.h"

#include <algorithm>
#include <cmath>

VisualBuildingManager gVisualBuildingManager;

namespace visual_building_internal {
float GroundHeading(const K_Quaternion& rotation);
} // namespace visual_building_internal

// The hit points are 16.16 fixed point, the maximum a whole number. The opacity is 0 up to a tenth
// of the maximum, then rises in a straight line to 1 at a third, where it meets the early return
// without a jump: 60 of 300 points is f = 0.2 and gives 0.3 / 0.7, about 0.43. A maximum of zero
// or less counts as opaque, which also avoids the division.
float ConstructionAlpha(int32_t hitPoints, int32_t maxHitPoints) {
    if (maxHitPoints <= 0) return 1.0f;
    const float f = float(hitPoints) / 65536.0f / float(maxHitPoints);
    if (f > 1.0f / 3.0f) return 1.0f;
    return std::max(0.0f, 3.0f * f - 0.3f) / 0.7f;
}

// The shade falls in a straight line with the humidity: 40 gives 1 - 0.26 = 0.74. Climate 4 alone
// is held to 0.33..1.
float BuildingHumidityShade(float humidity, int climate) {
    const float k = 1.0f - humidity * 0.0065f;
    if (climate == 4) return std::clamp(k, 0.33f, 1.0f);
    return k;
}

// The row holds fifteen materials, five climate columns for each of the states 0, 1 and 2. State 1
// in climate 2 maps to column 4 and so to word 9, m_Open95. A climate with no mapping of its own
// uses column 0. A state outside 0..2 gives -1, which CreateShadowDecal takes as no shadow.
int32_t BuildingShadowMaterial(const Data_Buildings& row, int32_t state, int32_t climate) {
    if (state < 0 || state > 2) return -1;
    const int32_t words[15] = {row.m_Open86, row.m_Open87, row.m_Open88, row.m_Open89, row.m_Open90,
                               row.m_Open91, row.m_Open92, row.m_Open93, row.m_Open94, row.m_Open95,
                               row.m_Open96, row.m_Open97, row.m_Open98, row.m_Open99, row.m_Open100};
    const int32_t c = climate == 1 ? 1 : climate == 2 ? 4 : climate == 4 ? 3 : 0;
    return words[state * 5 + c];
}

VisualBuilding::VisualBuilding() = default;
VisualBuilding::~VisualBuilding() = default;
VisualBuilding::VisualBuilding(VisualBuilding&&) noexcept = default;
VisualBuilding& VisualBuilding::operator=(VisualBuilding&&) noexcept = default;

// Ties the copy to a building and takes over its type, owner and placement. Neither the state nor
// a model is taken here: SyncState brings both once it finds that the copy's state differs from
// the building's.
void VisualBuilding::Init(Building* pBuilding, int hiddenAtCreation) {
    // Goes first because it resets every member; any later it would wipe what has just been
    // copied.
    Release();
    m_pBuilding = pBuilding;
    m_BuildingType = pBuilding->GetType();
    m_Owner = pBuilding->GetOwner();
    const int32_t clan = pBuilding->GetClan();
    // Clans other than 0, 2, 3 and 5 fold into 4, the value LoadTeamTextures reads as having no
    // team colours.
    m_Clan = (clan == 0 || clan == 2 || clan == 3 || clan == 5) ? clan : 4;
    m_HiddenAtCreation = hiddenAtCreation;
    m_Position = pBuilding->m_Position;
    m_Rotation = pBuilding->m_Orientation;
    m_HalfExtents = pBuilding->m_HalfExtents;
    m_AnimationPosition = pBuilding->GetAnimationPosition();
}

// Tests the ray against the model's pick boxes, placed by the copy's remembered position and
// rotation and not by the building's. The answer is hit or miss only: the first box struck ends
// the search and the hit point is dropped. A ruin (state 2) or a copy without a model cannot be
// hit.
int VisualBuilding::HitTest(const K_Vector3& origin, const K_Vector3& direction,
                            VisualBuildingSight& ground) const {
    if (!m_pModel || m_State == 2) return 0;
    K_Matrix world;
    world.SetRotationTranslation(m_Rotation, m_Position);
    const int count = m_pModel->GetAttachPointCount(kAttachPick);
    for (int i = 0; i < count; ++i) {
        AttachPoint point;
        if (!m_pModel->GetAttachPointTransform(kAttachPick, i, point)) continue;
        K_OrientedBox box = point.box;
        box.Transform(world);
        const float top = box.m_Centre.z + box.m_HalfExtents.z;
        // A box whose top lies more than half a unit below the ground at its centre is passed
        // over. With the ground at 10, a top of 9.4 is skipped and one of 9.6 is still tested.
        if (ground.GetGroundHeight(box.m_Centre.x, box.m_Centre.y) - 0.5f > top) continue;
        K_Vector3 hit;
        if (box.IntersectRay(origin, direction, hit)) return 1;
    }
    return 0;
}

// The decal goes back to its pool first, because the reset below wipes the slot and id it is found
// by. The assignment also drops the model.
void VisualBuilding::Release() {
    ReleaseShadowDecal();
    *this = VisualBuilding();
}

// The decal pool may have freed the slot or given it to another mark since, so the pointer is
// looked up anew each time and counts only while the slot is in use and the id still matches.
// Callers must expect null.
Decal* VisualBuilding::GetShadowDecal() const {
    if (m_ShadowDecalSlot < 0) return nullptr;
    Decal* pDecal = gDecalManager.GetDecalBySlot(uint32_t(m_ShadowDecalSlot));
    return pDecal && !pDecal->IsFree() && pDecal->m_Id == m_ShadowDecalId ? pDecal : nullptr;
}

// Frees the decal only while it is still this copy's, and forgets the slot either way, so a second
// call does nothing.
void VisualBuilding::ReleaseShadowDecal() {
    if (Decal* pDecal = GetShadowDecal()) gDecalManager.ReleaseDecal(pDecal);
    m_ShadowDecalSlot = -1;
    m_ShadowDecalId = 0;
}

void VisualBuilding::PlaceShadowDecal() {
    Decal* pDecal = GetShadowDecal();
    if (!pDecal) return;
    // The offset is kept in the model's space, so it is turned with the building before it is
    // added: (1, 0) on a building turned half round about z lands at x - 1.
    K_Vector3 offset = m_ShadowOffset;
    m_Rotation.RotateVector(offset);
    pDecal->SetPosition(m_Position.x + offset.x, m_Position.y + offset.y);
    pDecal->SetRotation(visual_building_internal::GroundHeading(m_Rotation));
}

VisualBuildingManager::VisualBuildingManager() = default;
VisualBuildingManager::~VisualBuildingManager() {
    Shutdown();
}

// Starts over from an empty manager each time. A null model system returns 0 and leaves it shut
// down. The other two may be null: without archives the models load by the plain Init, and without
// data no model row is found, so the copies exist but have no models.
int VisualBuildingManager::Init(ModelSystem* pModels, const K_List<K_ArchiveNode*>* pArchives,
                                const DatLoader* pData) {
    Shutdown();
    if (!pModels) return 0;
    m_pModels = pModels;
    m_pArchives = pArchives;
    m_pData = pData;
    // Sized once and not grown while copies exist: the lists hold raw pointers into this vector,
    // and SlotOf turns such a pointer back into the index that both in-view bit sets use.
    m_Copies = std::vector<VisualBuilding>(kVisualBuildingPoolSize);
    m_InView.Resize(kVisualBuildingPoolSize);
    m_WasInView.Resize(kVisualBuildingPoolSize);
    Reset();
    return 1;
}

// The decals live in gDecalManager, so they are given back while the copies that know them still
// exist. The pointer lists are emptied before the pool they point into.
void VisualBuildingManager::Shutdown() {
    for (VisualBuilding& copy : m_Copies) copy.ReleaseShadowDecal();
    ReleaseExtraModels();
    ReleaseDockingModels();
    m_Flashing.clear();
    m_Active.clear();
    m_Free.clear();
    m_Deferred.clear();
    m_Copies.clear();
    m_Copies.shrink_to_fit();
    m_InView.Free();
    m_WasInView.Free();
    m_pModels = nullptr;
    m_pArchives = nullptr;
    m_pData = nullptr;
}

// Clears the copies but keeps the pool itself, the data sources and the docking models. The copies
// are released before the free list is rebuilt in slot order, so the next ones handed out are
// slots 0, 1, 2 and so on.
void VisualBuildingManager::Reset() {
    m_pRallyFrom = m_pRallyTo = nullptr;
    m_Flashing.clear();
    ReleaseExtraModels();
    for (VisualBuilding& copy : m_Copies) copy.Release();
    m_Active.clear();
    m_Deferred.clear();
    m_Free.clear();
    for (VisualBuilding& copy : m_Copies) m_Free.push_back(&copy);
    m_InView.ClearAll();
    m_WasInView.ClearAll();
}

// The old marks are saved before they are cleared; in the other order WasInView would have nothing
// to report.
void VisualBuildingManager::BeginInView() {
    m_WasInView.CopyFrom(m_InView);
    m_InView.ClearAll();
}

namespace visual_building_internal {
// The copy's pool slot; -1 for a copy not of the pool.
int32_t SlotOf(const std::vector<VisualBuilding>& copies, const VisualBuilding* pCopy) {
    if (!pCopy || copies.empty() || pCopy < copies.data() || pCopy >= copies.data() + copies.size())
        return -1;
    return int32_t(pCopy - copies.data());
}
} // namespace visual_building_internal

void VisualBuildingManager::MarkInView(const VisualBuilding* pCopy) {
    const int32_t slot = visual_building_internal::SlotOf(m_Copies, pCopy);
    if (slot >= 0 && pCopy->IsActive()) m_InView.Set(uint32_t(slot));
}

int VisualBuildingManager::IsInView(const VisualBuilding* pCopy) const {
    const int32_t slot = visual_building_internal::SlotOf(m_Copies, pCopy);
    return slot >= 0 && m_InView.Test(uint32_t(slot));
}

int VisualBuildingManager::WasInView(const VisualBuilding* pCopy) const {
    const int32_t slot = visual_building_internal::SlotOf(m_Copies, pCopy);
    return slot >= 0 && m_WasInView.Test(uint32_t(slot));
}

// Compares the floats exactly, so it finds a copy only by coordinates taken over unchanged, not by
// a point close to it.
VisualBuilding* VisualBuildingManager::FindAt(float x, float y, float z) {
    for (VisualBuilding* pCopy : m_Active)
        if (pCopy->m_Seen && IsInView(pCopy) && pCopy->m_Position.x == x && pCopy->m_Position.y == y &&
            pCopy->m_Position.z == z)
            return pCopy;
    return nullptr;
}

// Gives the first copy hit in the order of the active list, which need not be the one nearest the
// origin. It relies on the marks of the last UpdateAll, so a copy made since then is not found.
VisualBuilding* VisualBuildingManager::FindByRay(const K_Vector3& origin, const K_Vector3& direction) {
    const int local = m_pSight->GetLocalPlayer();
    for (VisualBuilding* pCopy : m_Active) {
        if (!pCopy->m_Seen || !IsInView(pCopy)) continue;
        if (pCopy->m_Viewer != -1 && pCopy->m_Viewer != local) continue;
        if (pCopy->HitTest(origin, direction, *m_pSight)) return pCopy;
    }
    return nullptr;
}

VisualBuilding* VisualBuildingManager::FindSeenByBuilding(const Building* pBuilding) {
    VisualBuilding* pCopy = pBuilding ? FindByBuilding(pBuilding) : nullptr;
    if (!pCopy || !pCopy->m_Seen) return nullptr;
    const int local = m_pSight->GetLocalPlayer();
    // A viewer of -1 leaves the copy open to every player. A planned building's image carries its
    // player's number and is given to that player alone.
    return pCopy->m_Viewer == -1 || pCopy->m_Viewer == local ? pCopy : nullptr;
}

// Null puts the built-in default back, so m_pSight can be called without a check.
void VisualBuildingManager::SetSight(VisualBuildingSight* pSight) {
    m_pSight = pSight ? pSight : &m_NoSight;
}

void VisualBuildingManager::SetModelDetail(int level) {
    m_ModelDetail = level < 0 ? 0 : level;
    ReleaseExtraModels();
    if (m_DockingModels[0]) {
        int32_t failed = 0;
        const char* pName = "";
        LoadDockingModels(failed, pName);
    }
    // Made again at the level on the next update, in the state last copied; the shadows span
    // the new models' corners.
    const int local = m_pSight->GetLocalPlayer();
    for (VisualBuilding* pCopy : m_Active) {
        pCopy->m_pModel.reset();
        pCopy->ReleaseShadowDecal();
        // A negative state means the copy has not been synced yet; its model comes with its first
        // SyncState.
        if (pCopy->m_State >= 0) MakeModel(*pCopy, m_Now);
        const int32_t owner = pCopy->m_Viewer != -1 ? -1 : pCopy->m_Owner;
        // Only copies the local player can see at this moment get their shadow back here. For the
        // others Update makes one when the building is seen again.
        if (pCopy->m_Seen && (pCopy->m_Viewer == -1 || pCopy->m_Viewer == local) &&
            (pCopy->m_Revealed || m_pSight->IsSpotVisible(pCopy->m_Position.x, pCopy->m_Position.y, owner)))
            CreateShadowDecal(*pCopy);
    }
}

// Gives null when the manager is not ready, the building is null or the pool is used up, so a
// building can be without a copy. Whether the spot is out of sight at this moment is kept with the
// copy, and Update reads it to decide on a fade-in.
VisualBuilding* VisualBuildingManager::CreateVisualBuilding(Building* pBuilding) {
    if (!IsReady() || !pBuilding || m_Free.empty()) return nullptr;
    VisualBuilding* pCopy = m_Free.front();
    m_Free.erase(m_Free.begin());
    const int hidden = !m_pSight->IsSpotVisible(pBuilding->m_Position.x, pBuilding->m_Position.y,
                                                pBuilding->GetOwner());
    pCopy->Init(pBuilding, hidden);
    m_Active.push_back(pCopy);
    return pCopy;
}

// Makes an image with no building behind it, which is how Update knows to remove it once the spot
// is visible. It is refused for anyone but the local player, and where an active copy already
// stands at the same x and y.
VisualBuilding* VisualBuildingManager::ShowPlannedBuilding(int32_t type, int32_t player,
                                                          const K_Vector3& at,
                                                          const K_Quaternion& rotation) {
    const int local = m_pSight->GetLocalPlayer();
    if (!IsReady() || m_Free.empty() || local < 0 || player != local) return nullptr;
    for (const VisualBuilding* pCopy : m_Active)
        if (pCopy->m_Position.x == at.x && pCopy->m_Position.y == at.y) return nullptr;
    VisualBuilding* pCopy = m_Free.front();
    m_Free.erase(m_Free.begin());
    pCopy->Release();
    const Data_Buildings* pRow = FindBuildingType(type);
    const int32_t clan = pRow ? pRow->m_Clan : 4;
    pCopy->m_BuildingType = type;
    pCopy->m_Owner = pCopy->m_Viewer = player;
    pCopy->m_Clan = (clan == 0 || clan == 2 || clan == 3 || clan == 5) ? clan : 4;
    pCopy->m_Position = at;
    pCopy->m_Rotation = rotation;
    // With no building to sync from, these are set by hand. The state has to be in place before
    // MakeModel, which picks the animation by it.
    pCopy->m_Seen = 1;
    pCopy->m_State = 0;
    if (MakeModel(*pCopy, m_Now)) {
        // Under the fog no update poses it: it stands as first posed.
        K_Matrix world;
        world.SetRotationTranslation(rotation, at);
        pCopy->m_pModel->Update(m_Now, world);
    }
    // The copy is listed even when its model failed to load; Draw then passes it over.
    m_Active.push_back(pCopy);
    return pCopy;
}

// Takes the copy out of every list and both sets of view marks before it is free again, so that
// the next building to get the slot inherits neither a mark nor a queued draw. A copy that is not
// active is ignored, which keeps a second call from putting it on the free list twice.
void VisualBuildingManager::Release(VisualBuilding* pCopy) {
    const auto found = std::find(m_Active.begin(), m_Active.end(), pCopy);
    if (found == m_Active.end()) return;
    m_Active.erase(found);
    const int32_t slot = visual_building_internal::SlotOf(m_Copies, pCopy);
    if (slot >= 0) {
        m_InView.Clear(uint32_t(slot));
        m_WasInView.Clear(uint32_t(slot));
    }
    m_Deferred.erase(std::remove(m_Deferred.begin(), m_Deferred.end(), pCopy), m_Deferred.end());
    m_Flashing.erase(std::remove(m_Flashing.begin(), m_Flashing.end(), pCopy), m_Flashing.end());
    pCopy->Release();
    m_Free.push_back(pCopy);
}

// Null matches the first copy that has no building, planned or forgotten, which is why
// FindSeenByBuilding and Refresh test for null before asking.
VisualBuilding* VisualBuildingManager::FindByBuilding(const Building* pBuilding) {
    for (VisualBuilding* pCopy : m_Active)
        if (pCopy->m_pBuilding == pBuilding) return pCopy;
    return nullptr;
}

// Cuts the link and leaves the copy standing as the player remembers it; Update releases it once
// its spot is visible. The other methods read through m_pBuilding whenever it is set, so the call
// must come before the building's memory goes.
void VisualBuildingManager::ForgetBuilding(const Building* pBuilding) {
    if (VisualBuilding* pCopy = FindByBuilding(pBuilding)) pCopy->m_pBuilding = nullptr;
}

// Drops the remembered looks of all spots not visible now: these copies are no longer drawn and
// lose their shadows until Update sees them again. A copy whose building is gone becomes unseen
// even where the spot is visible.
void VisualBuildingManager::ForgetUnseen() {
    for (VisualBuilding* pCopy : m_Active) {
        if (!pCopy->m_pBuilding) pCopy->m_Seen = 0;
        // The same sight the update asks: a planned image is seen only by its spot.
        const int32_t owner = pCopy->m_Viewer != -1 ? -1 : pCopy->m_Owner;
        if (pCopy->m_Revealed || m_pSight->IsSpotVisible(pCopy->m_Position.x, pCopy->m_Position.y, owner)) continue;
        pCopy->m_Seen = 0;
        pCopy->m_SightLost = 1;
        pCopy->ReleaseShadowDecal();
    }
}

// Only notes the change. Update applies it when the copy next follows its building, so a standing
// building under the fog goes on showing its former owner's colour.
void VisualBuildingManager::MarkOwnerChanged(const Building* pBuilding) {
    if (VisualBuilding* pCopy = FindByBuilding(pBuilding)) pCopy->m_OwnerChanged = 1;
}

// Brings a visible copy up to date at once instead of at the next UpdateAll, with the last
// update's time for the animation. Under the fog it does nothing, since the player is not to see
// the change yet.
void VisualBuildingManager::Refresh(const Building* pBuilding) {
    if (!IsReady() || !pBuilding) return;
    VisualBuilding* pCopy = FindByBuilding(pBuilding);
    if (!pCopy || !pCopy->m_Seen) return;
    if (!pCopy->m_Revealed &&
        !m_pSight->IsSpotVisible(pCopy->m_Position.x, pCopy->m_Position.y, pCopy->m_Owner))
        return;
    SyncState(*pCopy, m_Now);
}

void VisualBuildingManager::HighlightRallyBuilding(const Building* pSelected, const Building* pRally) {
    m_pRallyFrom = pSelected;
    m_pRallyTo = pRally;
    // The handles are kept beside the pointers so that GetRallyHighlight can tell when a
    // building's place has been given to another one.
    m_RallyFromHandle = pSelected ? uint32_t(pSelected->GetHandle()) : 0;
    m_RallyToHandle = pRally ? uint32_t(pRally->GetHandle()) : 0;
}

// Checks the pair on each request and forgets it once either building is freed, replaced or
// destroyed, or the first is no longer selected. The buildings are read through the pointers
// before the handles are compared, so their storage must stay in place after they are freed.
const Building* VisualBuildingManager::GetRallyHighlight() {
    if (!m_pRallyFrom || !m_pRallyTo) return nullptr;
    const int held = !m_pRallyFrom->IsFree() && !m_pRallyTo->IsFree() &&
                     uint32_t(m_pRallyFrom->GetHandle()) == m_RallyFromHandle &&
                     uint32_t(m_pRallyTo->GetHandle()) == m_RallyToHandle &&
                     m_pRallyFrom->m_LocallySelected && !m_pRallyFrom->IsDestroyed() &&
                     !m_pRallyTo->IsDestroyed();
    if (!held) m_pRallyFrom = m_pRallyTo = nullptr;
    return m_pRallyTo;
}

// Gives the pool's entry whether or not it is in use; IsActive tells which.
VisualBuilding* VisualBuildingManager::GetBySlot(uint32_t slot) {
    return slot < m_Copies.size() ? &m_Copies[slot] : nullptr;
}

// A model that only draws: from the game's archives when it has them, its events off, its
// variants never drawn again (the display random source), no animation yet.
std::unique_ptr<ModelInstance> VisualBuildingManager::LoadDisplayModel(const K_String& name, int level,
                                                                       int32_t clan) const {
    auto model = std::make_unique<ModelInstance>();
    ModelInitParams params;
    params.pModelSystem = m_pModels;
    params.name = name;
    params.level = level;
    model->StoreTwelfthMember(1);
    // A building's textures carry its clan's category.
    const int category = clan >= 0 ? SetTextureCategory(TextureCategoryOfClan(clan)) : 0;
    const int loaded = m_pArchives ? model->InitFromArchives(params, m_pArchives) : model->Init(params);
    // The category is a shared setting, so it is put back before the result is looked at.
    // Returning on a failure first would leave it changed for later textures.
    if (clan >= 0) SetTextureCategory(category);
    if (!loaded) return nullptr;
    model->StoreTwelfthMember(1);
    model->SetEventsOn(0);
    model->SetVariantRepick(0);
    return model;
}

std::unique_ptr<ModelInstance> VisualBuildingManager::MakeTypeModel(int32_t type, int state, uint32_t now,
                                                                    K_String* pName) const {
    const Data_Buildings* pRow = FindBuildingType(type);
    const Data_Models* pModelRow = (pRow && m_pData) ? m_pData->FindModelsRecord(pRow->m_Model) : nullptr;
    if (!pModelRow || !m_pModels) return nullptr;
    // Written before the load is tried, so a caller can name a model that failed. It stays
    // untouched when no model row was found.
    if (pName) *pName = pModelRow->m_Name;
    std::unique_ptr<ModelInstance> model = LoadDisplayModel(pModelRow->m_Name, m_ModelDetail, pRow->m_Clan);
    if (!model) return nullptr;
    // On a level whose tile set names a model group, that group's child models and effects
    // stay off.
    const Data_TileSet* pTiles = m_pData ? m_pData->FindTileSetRecord(m_pSight->GetClimate()) : nullptr;
    if (pTiles && pTiles->m_Open2 != -1) {
        model->SetChildModelsByGroup(1, pTiles->m_Open2, 0);
        model->SetEffectsByGroup(1, pTiles->m_Open2, 0);
    }
    // A copy not synced yet (-1) is shown as state 0. Two places are then tried in turn, (1,
    // state) and, unless that returns 1, (state, 0): state 2 asks for (1, 2) and then (2, 0).
    if (state < 0) state = 0;
    if (model->SetAnimation(1, state, now, 0, 0, 1, 0, 0) != 1)
        model->SetAnimation(state, 0, now, 0, 0, 1, 0, 0);
    return model;
}

// The copy's state picks the model's animation; the building's position in it is copied.
int VisualBuildingManager::MakeModel(VisualBuilding& copy, uint32_t now) {
    const Data_Buildings* pRow = FindBuildingType(copy.m_BuildingType);
    // Noted even if the load then fails, since IsTransparentModel finds the model's row by this
    // id.
    if (pRow) copy.m_ModelId = pRow->m_Model;
    auto model = MakeTypeModel(copy.m_BuildingType, copy.m_State, now);
    // A failure leaves m_pModel as it was. SyncState and SetModelDetail clear it beforehand, so
    // after them the copy has no model rather than an outdated one.
    if (!model) return 0;
    model->SetAnimationPosition(copy.m_AnimationPosition, 1, 0, 0);
    copy.m_pModel = std::move(model);
    LoadTeamTextures(copy);
    return 1;
}

// The first team texture of a type in a player's colour, found without a copy. Null when the type
// has no row, the player no record or the clan no team colours, and while the rasterizer is not
// ready.
K_TextureHandle VisualBuildingManager::GetTeamTexture(int32_t type, int32_t player) const {
    const Data_Buildings* pRow = FindBuildingType(type);
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    if (!pRow || !pPlayer || !Rasterizer::IsReady()) return nullptr;
    const int32_t clan = pRow->m_Clan;
    if (clan != 0 && clan != 2 && clan != 3 && clan != 5) return nullptr;
    return gTeamColors.GetColoredTexture(pRow->m_TeamTextureA, pPlayer->GetColour());
}

// The two team textures of the type for the owner's colour, kept until the owner changes; a
// copy whose owner has no player record takes the colours in turn. Buildings of no clan show
// their own texture alone.
void VisualBuildingManager::LoadTeamTextures(VisualBuilding& copy) {
    const Data_Buildings* pRow = FindBuildingType(copy.m_BuildingType);
    if (!pRow || copy.m_Clan == 4 || !Rasterizer::IsReady()) return;
    const Player* pOwner = gPlayerManager.GetPlayer(copy.m_Owner);
    // An owner on record decides the colour. Otherwise the copy keeps the one it was given before,
    // and only a copy with none yet (-1) takes the next of 0..7, the counter going back to 0 after
    // 7.
    int32_t colour = pOwner ? pOwner->GetColour() : copy.m_TeamColour;
    if (!pOwner && colour < 0) {
        colour = m_NextFreeColour;
        m_NextFreeColour = (m_NextFreeColour + 1) % 8;
    }
    // Has to come before m_TeamColour is overwritten, since the test compares the new colour with
    // the old, and before the return below, which looks at the first team texture alone. A part
    // texture still null is asked for again even when the colour is unchanged.
    if (copy.HasClanParts()) {
        int loaded = colour == copy.m_TeamColour;
        for (K_TextureHandle texture : copy.m_ClanTextures) loaded = loaded && texture != nullptr;
        if (!loaded) LoadClanTextures(copy, colour);
    }
    if (colour == copy.m_TeamColour && copy.m_TeamTextureA) return;
    copy.m_TeamColour = colour;
    copy.m_TeamTextureA = gTeamColors.GetColoredTexture(pRow->m_TeamTextureA, colour);
    copy.m_TeamTextureB = gTeamColors.GetColoredTexture(pRow->m_TeamTextureB, colour);
}

// Clan 5's row names the four part textures that take the owner's colour.
void VisualBuildingManager::LoadClanTextures(VisualBuilding& copy, int32_t colour) {
    // Without the clan's row the part textures become null, and BindClanParts then shows the parts
    // without the owner's colour.
    const Data_Clans* pClan = m_pData ? m_pData->FindClansRecord(kClanPartsClan) : nullptr;
    for (int i = 0; i < kClanPartCount; ++i)
        copy.m_ClanTextures[i] = pClan ? gTeamColors.GetColoredTexture(pClan->m_TeamTexture[i], colour) : nullptr;
}

// The clan materials are shared through the material cache with the building models that use
// them: binding them textures the model's parts. Past half of its animation a standing building
// shows the second set of parts (rows 200-203), else the first (rows 204-207); a ruin shows the
// parts without the owner's colour.
void VisualBuildingManager::BindClanParts(VisualBuilding& copy, const K_Color& colour) {
    // Only state 0 is tied to the first set whatever its animation position; a ruin past the half
    // takes the second set as well.
    const int second = copy.m_pModel && copy.m_pModel->GetAnimationPosition() >= 0.5f && copy.m_State != 0;
    for (int i = 0; i < kClanPartCount; ++i) {
        K_Material* pMaterial =
            MaterialCache::GetMaterial(second ? gTeamColors.m_ClanMaterialsB[i] : gTeamColors.m_ClanMaterialsA[i]);
        if (!pMaterial) continue;
        const K_TextureHandle part = second ? gTeamColors.m_ClanTexturesB[i] : gTeamColors.m_ClanTexturesA[i];
        // Colour and textures stay on the shared material until the next copy writes its own, so
        // Draw calls this directly before it draws the model.
        pMaterial->m_Diffuse = colour;
        pMaterial->m_Changed = 1;
        if (copy.m_State != 2 && copy.m_ClanTextures[i]) {
            pMaterial->SetTextures(part, copy.m_ClanTextures[i]);
        } else {
            // Removes the second texture that an earlier copy may have left on the shared
            // material. Without this the part would wear that copy's owner colour.
            pMaterial->SetStageHandle(nullptr, 1);
            pMaterial->SetTexture(part);
        }
        copy.m_PartColours[i] = pMaterial->m_Diffuse;
    }
}

namespace visual_building_internal {
// A shadow's texture category by the building's clan; others keep the current one.
int ShadowTextureCategory(int32_t clan, int current) {
    switch (clan) {
    case 0: return 11;
    case 2: return 13;
    case 3: return 12;
    case 5: return 14;
    default: return current;
    }
}
} // namespace visual_building_internal

// Makes the ground mark under a copy, replacing the one it has. The mark spans the rectangle
// between two flagged corner bones in the model's rest pose, so it does not change with the
// animation. There is none without a building, a model, a type row or a material, none while the
// decals' global level is 0, and none when either corner bone is missing.
void VisualBuildingManager::CreateShadowDecal(VisualBuilding& copy) {
    if (!copy.m_pBuilding) return;
    if (copy.m_State == -1) {
        // SyncState sets the new state before it calls back here, so the nested call does not
        // enter this branch again. If it left no shadow, the code below tries once more.
        SyncState(copy, m_Now); // makes the shadow of the new state
        if (copy.GetShadowDecal()) return;
    }
    copy.ReleaseShadowDecal();
    if (gDecalManager.GetGlobalLOD() == 0 || !copy.m_pModel) return;
    const Data_Buildings* pRow = FindBuildingType(copy.m_BuildingType);
    if (!pRow) return;
    const int32_t material = BuildingShadowMaterial(*pRow, copy.m_State, m_pSight->GetClimate());
    if (material < 0) return;
    const ModelInstance& model = *copy.m_pModel;
    int cornerA = -1, cornerB = -1;
    for (int bone = 0; bone < model.GetBoneCount(); ++bone) {
        const uint32_t flags = model.GetBoneFlags(bone);
        if (cornerA < 0 && (flags & kShadowCornerBoneFlagA)) cornerA = bone;
        if (cornerB < 0 && (flags & kShadowCornerBoneFlagB)) cornerB = bone;
    }
    if (cornerA < 0 || cornerB < 0) return;
    const int category = GetTextureCategory();
    SetTextureCategory(visual_building_internal::ShadowTextureCategory(copy.m_Clan, category));
    Decal* pDecal = gDecalManager.CreateRawDecal(material, 0);
    // Put back before the null test, so that a failed decal does not leave the shadow's category
    // in force.
    SetTextureCategory(category);
    if (!pDecal) return;
    copy.m_ShadowDecalSlot = int32_t(GetHandleSlot(uint32_t(pDecal->GetHandle())));
    copy.m_ShadowDecalId = pDecal->m_Id;
    // Corners at (-3, -2) and (5, 4) give an offset of (1, 1) and a size of 8 by 6. The absolute
    // differences make it irrelevant which corner bone is which.
    const K_Vector3 a = model.GetBoneRestPosition(cornerA), b = model.GetBoneRestPosition(cornerB);
    copy.m_ShadowOffset = K_Vector3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
    pDecal->SetSize(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
    copy.PlaceShadowDecal();
    // A copy not seen yet gets its mark at zero opacity, and Update raises it with the copy's own.
    SetShadowAlpha(copy, copy.m_Seen ? copy.m_Alpha : 0.0f);
}

// The decal pool's update sets a decal's opacity to its full opacity every frame.
void VisualBuildingManager::SetShadowAlpha(VisualBuilding& copy, float alpha) {
    if (Decal* pDecal = copy.GetShadowDecal()) pDecal->m_FullAlpha = pDecal->m_Alpha = alpha;
}

// Takes over the building's present look; m_pBuilding must be set. A changed state replaces the
// model and the shadow, an unchanged one only moves them along. Placement and animation position
// are copied first, because MakeModel and the shadow read them from the copy.
void VisualBuildingManager::SyncState(VisualBuilding& copy, uint32_t now) {
    Building& building = *copy.m_pBuilding;
    copy.m_Position = building.m_Position;
    copy.m_Rotation = building.m_Orientation;
    copy.m_HalfExtents = building.m_HalfExtents;
    copy.m_AnimationPosition = building.GetAnimationPosition();
    if (building.GetState() != copy.m_State) {
        // Set before the rebuild, because MakeModel picks the animation by it and
        // CreateShadowDecal the material.
        copy.m_State = building.GetState();
        copy.ReleaseShadowDecal();
        copy.m_pModel.reset();
        MakeModel(copy, now);
        const int local = m_pSight->GetLocalPlayer();
        if (copy.m_Viewer == -1 || copy.m_Viewer == local) CreateShadowDecal(copy);
    } else {
        if (copy.m_pModel) copy.m_pModel->SetAnimationPosition(copy.m_AnimationPosition, 1, 0, 0);
        copy.PlaceShadowDecal();
    }
    switch (copy.m_State) {
    case 0: copy.m_Alpha = ConstructionAlpha(building.m_HitPoints, building.GetMaxHitPoints()); break;
    case 1: copy.m_Alpha = 1.0f; break;
    // A ruin's fade goes into m_BuildingFade and leaves m_Alpha as it was; Draw chooses between
    // the two.
    case 2: copy.m_BuildingFade = building.GetRuinFade(); break;
    default: break;
    }
}

// Takes one copy through a frame: the sight test and the in-view mark, the fogged case, then the
// first sighting, a change of owner, the sync, the fade and last the pose, which needs all of
// these settled. The copy may be released on the way, so a caller must not go on using it.
void VisualBuildingManager::Update(VisualBuilding& copy, uint32_t now) {
    UpdateFlash(copy);
    // A planned building's image goes once its player sees the spot, though the player is its
    // owner.
    const int32_t owner = copy.m_Viewer != -1 ? -1 : copy.m_Owner;
    const int visible = copy.m_Revealed || m_pSight->IsSpotVisible(copy.m_Position.x, copy.m_Position.y, owner);
    // In view while the box meets the view volume: the building's where the copy follows it, the
    // remembered one under the fog, a sphere round a planned building's place.
    const int follows = visible && copy.m_pBuilding;
    const K_Vector3& at = follows ? copy.m_pBuilding->m_Position : copy.m_Position;
    const float radius = (follows ? copy.m_pBuilding->m_HalfExtents : copy.m_HalfExtents).Length();
    if (m_pSight->IsSphereInView(at, radius > 0.0f ? radius : kPlannedViewRadius)) MarkInView(&copy);
    if (!visible) {
        // Under the fog the copy keeps its last look, still animated while in view; a ruin goes
        // on fading.
        if (!copy.m_Seen) return;
        // Past this point under the fog goes only a seen ruin that still has its building, so that
        // its fade is still read from the building.
        if (copy.m_State != 2 || !copy.m_pBuilding) {
            if (IsInView(&copy)) PoseModel(copy, now);
            return;
        }
    }
    if (!copy.m_pBuilding) {
        // The player sees that the building is gone.
        Release(&copy);
        // The copy has been reset and is back on the free list, so nothing below may touch it.
        return;
    }
    if (!copy.m_Seen) {
        copy.m_Seen = 1;
        copy.m_SightLost = 0;
        // A building out of sight when its copy was made fades in; one made in plain sight appears
        // at once. The mark is not cleared here, so a copy that ForgetUnseen made unseen fades in
        // again at the next sighting.
        if (copy.m_HiddenAtCreation) {
            copy.m_Fading = 1;
            copy.m_FadeStart = now;
        }
    }
    if (copy.m_OwnerChanged) {
        copy.m_OwnerChanged = 0;
        copy.m_Owner = copy.m_pBuilding->GetOwner();
        // Cleared before the call because LoadTeamTextures keeps textures whose colour matches.
        // The -1 makes it work out the colour afresh, also for an owner without a player record.
        copy.m_TeamTextureA = copy.m_TeamTextureB = nullptr;
        for (K_TextureHandle& texture : copy.m_ClanTextures) texture = nullptr;
        copy.m_TeamColour = -1;
        LoadTeamTextures(copy);
    }
    SyncState(copy, now);
    // SyncState makes a shadow only when the state changes, so one dropped by ForgetUnseen comes
    // back here.
    if (copy.m_Seen && !copy.GetShadowDecal()) CreateShadowDecal(copy);
    if (copy.m_Fading) {
        // Compared as signed: a time before the fade's start, such as 4990 against 5000, gives -10
        // and an opacity of 0 instead of a finished fade. The lower opacity wins, so a site at
        // 0.43 stays at 0.43 halfway through the fade.
        const uint32_t elapsed = now - copy.m_FadeStart;
        if (int32_t(elapsed) >= int32_t(kVisualBuildingFadeIn))
            copy.m_Fading = 0;
        else
            copy.m_Alpha = std::min(copy.m_Alpha, float(int32_t(elapsed) > 0 ? elapsed : 0) /
                                                      float(kVisualBuildingFadeIn));
    }
    SetShadowAlpha(copy, copy.m_Alpha);
    if (IsInView(&copy)) PoseModel(copy, now);
}

// The fog's shade goes into the vertices with the pose, so it is set first.
void VisualBuildingManager::PoseModel(VisualBuilding& copy, uint32_t now) {
    if (!copy.m_pModel) return;
    ShadeByFog(copy);
    K_Matrix world;
    world.SetRotationTranslation(copy.m_Rotation, copy.m_Position);
    copy.m_pModel->Update(now, world);
}

// The frame's view: each update marks the copies in view.
void VisualBuildingManager::UpdateAll(uint32_t now) {
    if (!IsReady()) return;
    // Kept for Refresh, SetModelDetail and ShowPlannedBuilding, which run between updates and are
    // given no time of their own.
    m_Now = now;
    BeginInView();
    // Copies may release themselves: walk a snapshot.
    const std::vector<VisualBuilding*> active = m_Active;
    for (VisualBuilding* pCopy : active) Update(*pCopy, now);
}

int VisualBuildingManager::IsTransparentModel(const VisualBuilding& copy) const {
    const Data_Models* pRow = m_pData ? m_pData->FindModelsRecord(copy.m_ModelId) : nullptr;
    return pRow && pRow->m_Open6 != 0;
}

int VisualBuildingManager::IsSpotSeen(const VisualBuilding& copy) {
    const int32_t owner = copy.m_Viewer != -1 ? -1 : copy.m_Owner;
    return copy.m_Revealed || m_pSight->IsSpotVisible(copy.m_Position.x, copy.m_Position.y, owner);
}

// Blended: a copy fading in, under construction below full opacity, a ruin, a model its row
// marks transparent, a building fading, or a remembered look that is no longer the building's.
int VisualBuildingManager::NeedsAlphaPass(const VisualBuilding& copy) {
    if (!copy.m_Seen) return 0;
    if (copy.m_Fading || copy.m_State == 2 || copy.m_Alpha < 1.0f || IsTransparentModel(copy)) return 1;
    if (!copy.m_pBuilding) return 0;
    if (copy.m_pBuilding->GetRuinFade() != 1.0f) return 1;
    return copy.m_pBuilding->GetState() != copy.m_State && !IsSpotSeen(copy);
}

void VisualBuildingManager::ShadeByFog(VisualBuilding& copy) {
    // The colour part is black, so that specular switched on by the fog pass adds no light; the
    // shade travels in the alpha alone.
    const float shade = std::clamp(m_pSight->GetLitShade(copy.m_Position.x, copy.m_Position.y), 0.0f, 1.0f);
    copy.m_pModel->SetSpecularColor(2, K_Color(0.0f, 0.0f, 0.0f, shade));
}

// Draws one copy for either pass. The blended pass varies only the opacity and the opaque pass
// only the brightness, by the humidity. A planned building's image is drawn for its own player
// alone.
void VisualBuildingManager::Draw(VisualBuilding& copy, int blended) {
    if (!copy.m_Seen || !copy.m_pModel) return;
    const int local = m_pSight->GetLocalPlayer();
    if (copy.m_Viewer != -1 && copy.m_Viewer != local) return;
    ModelInstance& model = *copy.m_pModel;
    K_Color colour;
    if (blended) {
        // A ruin starts from its own fade and anything else from 1; a copy fading in or under
        // construction is then lowered to m_Alpha. A ruin at 0.8 with an m_Alpha of 0.5 while it
        // fades in is drawn at 0.5.
        float a = copy.m_State == 2 ? copy.m_BuildingFade : 1.0f;
        if (copy.m_Fading || copy.m_State == 0) a = std::min(a, copy.m_Alpha);
        colour = K_Color(1.0f, 1.0f, 1.0f, a);
        model.SetAlpha(0, a);
        if (Decal* pShadow = copy.GetShadowDecal()) pShadow->m_Tint.a = a;
    } else {
        const float k = BuildingHumidityShade(m_pSight->GetHumidity(), m_pSight->GetClimate());
        colour = K_Color(k, k, k, 1.0f);
        model.SetAlpha(0, 1.0f);
        // The tint stays on the decal between frames, so it is raised again here for a copy that
        // was drawn see-through before.
        if (Decal* pShadow = copy.GetShadowDecal()) pShadow->m_Tint.a = 1.0f;
    }
    model.SetDiffuseColor(0, colour);
    // The completed building wears its owner's colour; under construction and in ruins it shows
    // its own texture alone. Clan-5 buildings colour their parts instead, the rest of the model
    // (whose material other copies share) in its own texture.
    if (copy.HasClanParts()) {
        BindTeamTexture(model, nullptr);
        BindClanParts(copy, colour);
    } else {
        BindTeamTexture(model, copy.m_State == 1 ? copy.m_TeamTextureA : nullptr);
    }
    // The fog's shade came with the frame's pose (the update poses every copy in view).
    K_Matrix world;
    world.SetRotationTranslation(copy.m_Rotation, copy.m_Position);
    model.Draw(world);
    ++(blended ? m_Counts.m_Blended : m_Counts.m_Opaque);
}

namespace visual_building_internal {
// The copies' passes fog the models by the shade each puts in its vertices' specular alpha,
// towards the fog's colour, while the fog is drawn.
class FogPass {
public:
    // Without a ready rasterizer, a fog colour or the fog switch, m_On stays 0 and the destructor
    // leaves the states alone. Specular is switched on because the shade sits in the specular
    // alpha.
    explicit FogPass(VisualBuildingSight& sight) {
        K_Color colour;
        RasterizerSlots& table = RasterizerFuncTable;
        m_On = Rasterizer::IsReady() && sight.GetFogColour(colour) && table.SetFogEnable;
        if (!m_On) return;
        if (table.SetFogColor) table.SetFogColor(&colour);
        table.SetFogEnable(1);
        if (table.SetSpecular) table.SetSpecular(1);
    }
    // Switches the fog off rather than back to an earlier setting, so a pass opened inside another
    // would end the fog for both.
    ~FogPass() {
        if (!m_On) return;
        RasterizerSlots& table = RasterizerFuncTable;
        table.SetFogEnable(0);
        if (table.SetSpecular) table.SetSpecular(0);
    }
    FogPass(const FogPass&) = delete;
    FogPass& operator=(const FogPass&) = delete;

private:
    int m_On = 0;
};
} // namespace visual_building_internal

// Draws the opaque copies now and leaves the others in m_Deferred for DrawPass2, going by the
// marks and poses UpdateAll made for this frame. The inner block ends the fog before the rally
// flag is drawn, while the map lights last to the end.
void VisualBuildingManager::DrawPass1() {
    if (!IsReady()) return;
    m_Deferred.clear();
    MapLightsPass lights(kBuildingLightGroups, 2);
    {
        visual_building_internal::FogPass fog(*m_pSight);
        for (VisualBuilding* pCopy : m_Active) {
            if (!pCopy->m_Seen || !IsInView(pCopy)) continue;
            if (NeedsAlphaPass(*pCopy))
                m_Deferred.push_back(pCopy);
            else
                Draw(*pCopy, 0);
        }
    }
    DrawRallyFlag();
}

// Draws what DrawPass1 queued, so it has to follow it in the same frame. The queue keeps the
// active list's order and is not sorted by distance. Blending stays on for the attachments, which
// come after the fog has ended and are asked for on each copy in view, not only on the queued
// ones.
void VisualBuildingManager::DrawPass2() {
    if (!IsReady()) return;
    MapLightsPass lights(kBuildingLightGroups, 2);
    RasterizerSlots& table = RasterizerFuncTable;
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, 5, 6);
    {
        visual_building_internal::FogPass fog(*m_pSight);
        for (VisualBuilding* pCopy : m_Deferred) Draw(*pCopy, 1);
    }
    m_Deferred.clear();
    for (VisualBuilding* pCopy : m_Active)
        if (IsInView(pCopy)) DrawAttachments(*pCopy);
    if (table.SetAlphaBlend) table.SetAlphaBlend(0, 5, 6);
}

// The tried marks are cleared together with the models, so that no mark speaks for a model that is
// gone.
void VisualBuildingManager::ReleaseExtraModels() {
    for (int i = 0; i < 4; ++i) {
        m_RallyFlags[i].reset();
        m_RallyFlagTried[i] = 0;
    }
    m_HorseModel.reset();
    m_HorseTried = 0;
}

void VisualBuildingManager::DrawShadows() {
    GroundDecalRenderer* pRenderer = gDecalManager.GetRenderer();
    if (!IsReady() || !pRenderer || !Rasterizer::IsReady()) return;
    RasterizerSlots& table = RasterizerFuncTable;
    const int lighting = table.SetLighting(0, 0);
    // Without depth writes the flat marks leave the depth as the ground drew it.
    const int zWrite = table.SetZWrite(0);
    const int colourVertex = table.SetColorVertex(1);
    // The shadows darken the ground by their textures' and the copies' opacity (blended by
    // source alpha, 5, and its inverse, 6).
    uint32_t source = 5, destination = 6;
    // The previous factors come back through the two pointers and the previous switch as the
    // result. Where the entry is missing the starting values stand, and the restore below turns
    // blending off with 5 and 6.
    const int blend = table.SetAlphaBlendEx ? table.SetAlphaBlendEx(1, &source, &destination, 5, 6) : 0;
    const int local = m_pSight->GetLocalPlayer();
    for (VisualBuilding* pCopy : m_Active) {
        if (!pCopy->m_Seen || (pCopy->m_Viewer != -1 && pCopy->m_Viewer != local)) continue;
        Decal* pDecal = pCopy->GetShadowDecal();
        if (!pDecal) continue;
        const float radius = std::max(pDecal->m_Width, pDecal->m_Height);
        // The shadow is tested against the view by a sphere of its own and not by the copy's mark,
        // since it is offset from the building.
        if (!Rasterizer::TestSphere(&pDecal->m_Position, radius, nullptr)) continue;
        pDecal->Draw(*pRenderer);
    }
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, source, destination);
    table.SetColorVertex(colourVertex);
    table.SetZWrite(zWrite);
    table.SetLighting(lighting, 0);
}

namespace visual_building_internal {

// A heading about z as the ground marks take it: from the forward (second) axis, positive when
// it points towards -x.
float GroundHeading(const K_Quaternion& rotation) {
    // The forward axis is flattened onto the ground and scaled to length 1. (0, 1) gives 0, (-1,
    // 0) about 1.571 and (1, 0) about -1.571. An axis pointing straight up or down has no heading
    // and gives 0.
    K_Matrix m;
    m.SetRotation(rotation);
    float fx = m.m[1][0], fy = m.m[1][1];
    const float length = std::sqrt(fx * fx + fy * fy);
    if (!(length > 0.0f)) return 0.0f;
    fx /= length, fy /= length;
    // Rounding can push the value slightly past 1, where acos has no result; the clamp prevents
    // that.
    const float a = std::acos(std::clamp(fy, -1.0f, 1.0f));
    return fx < 0.0f ? a : -a;
}

// The share of a 16.16 fixed-point amount in a whole-number maximum: 98304 is 1.5, so against 3 it
// gives 0.5. A maximum of zero or less gives 0, an empty bar.
float Fraction(int32_t fixed, int32_t maximum) {
    return maximum > 0 ? float(fixed) / 65536.0f / float(maximum) : 0.0f;
}

} // namespace visual_building_internal

// Bars over the selected or highlighted buildings the local player sees: own buildings show
// the progress of what they do (equipping, training or holding units, research) under their
// health, other players' buildings their health alone. The selected one gets ground corners
// round its footprint, half a unit out.
void VisualBuildingManager::DrawStatusBars() {
    using namespace visual_building_internal;
    if (!IsReady()) return;
    // EndOverlay puts these states back at the end, so a return added in between would leave the
    // overlay's settings in force.
    const MeterOverlayStates saved = gStatusMeters.BeginOverlay();
    const int local = m_pSight->GetLocalPlayer();
    for (VisualBuilding* pCopy : m_Active) {
        Building* pBuilding = pCopy->m_pBuilding;
        if (!pBuilding || !pCopy->m_Seen || !pBuilding->m_LocallySelected) continue;
        if (pCopy->m_Viewer != -1 && pCopy->m_Viewer != local) continue;
        const K_OrientedBox& footprint = pBuilding->GetFootprint();
        // This box is built from centre and half extents alone, so the building's turn is passed
        // beside it as a heading.
        K_BoundingBox box(footprint.m_Centre, footprint.m_HalfExtents);
        box.m_HalfExtents.x += 0.5f;
        box.m_HalfExtents.y += 0.5f;
        gStatusMeters.DrawGroundCorners(box, GroundHeading(pCopy->m_Rotation));
        ++m_Counts.m_Corners;
    }
    // An own building under attack blinks its corners (not twice for a selected one).
    for (VisualBuilding* pCopy : m_Flashing) {
        Building* pBuilding = pCopy->m_pBuilding;
        if (!pBuilding || !pCopy->m_Seen || pBuilding->m_LocallySelected || !IsFlashOn(*pCopy)) continue;
        const K_OrientedBox& footprint = pBuilding->GetFootprint();
        K_BoundingBox box(footprint.m_Centre, footprint.m_HalfExtents);
        box.m_HalfExtents.x += 0.5f;
        box.m_HalfExtents.y += 0.5f;
        gStatusMeters.DrawGroundCorners(box, GroundHeading(pCopy->m_Rotation));
        ++m_Counts.m_Corners;
    }
    // The batch starts with the first bar: a frame without building bars leaves the meters as
    // the units' pass left them.
    int begun = 0;
    // Asked once before the loop, because the request itself may drop the pair. A null matches
    // nothing below, as copies without a building are skipped first.
    const Building* pRally = GetRallyHighlight();
    for (VisualBuilding* pCopy : m_Active) {
        Building* pBuilding = pCopy->m_pBuilding;
        if (!pBuilding || !pCopy->m_Seen || pCopy->m_State == 2) continue;
        if (pBuilding->IsDestroyed()) continue;
        if (!pBuilding->m_LocallySelected && !pBuilding->m_Highlighted && pBuilding != pRally) continue;
        // m_Seen stays set under the fog, so the sight is asked again: a bar there would give away
        // the present health of a building the player only remembers.
        if (!m_pSight->IsSpotVisible(pCopy->m_Position.x, pCopy->m_Position.y,
                                     pBuilding->GetOwner()))
            continue;
        if (!begun) {
            gStatusMeters.BeginFrame();
            begun = 1;
        }
        const float health = Fraction(pBuilding->m_HitPoints, pBuilding->GetMaxHitPoints());
        const K_BoundingBox box(pBuilding->m_Position, pBuilding->m_HalfExtents);
        // With no local player (-1) each building counts as someone else's and shows its health
        // alone.
        if (local < 0 || pBuilding->GetOwner() != local) {
            gStatusMeters.DrawBuildingBar(box, health, nullptr);
        } else if (pBuilding->IsEquippingUnit() || pBuilding->HasUnitInside() ||
                   (pBuilding->m_HoldingUnits && pBuilding->m_HeldUnits.GetHeadNode())) {
            // Work on units is tested before research, so a building with both shows the units'
            // progress. The progress is 16.16 fixed point, and the argument after it is 0 here and
            // 1 for research.
            gStatusMeters.DrawBuildingBars(box, health, float(pBuilding->GetProgress()) / 65536.0f,
                                           0, nullptr);
        } else if (pBuilding->HasResearchItem()) {
            gStatusMeters.DrawBuildingBars(
                box, health, float(pBuilding->GetResearchProgress()) / 65536.0f, 1, nullptr);
        } else {
            gStatusMeters.DrawBuildingBar(box, health, nullptr);
        }
        ++m_Counts.m_Bars;
    }
    if (begun) gStatusMeters.Flush();
    gStatusMeters.EndOverlay(saved);
}
