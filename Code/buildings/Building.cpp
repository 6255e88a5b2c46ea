/*
 * Carries one building object through its life: Init fills it from its type's row, SetState moves
 * it between states, SetOwner, SetPosition and SetOrientation change it in place, and Release
 * empties it. The object is also held in the grid tree, the sweep index and the manager's lists,
 * so a change of state or owner takes it out of those affected, changes the fields and puts it
 * back. Sight, pathing sectors, sounds and effects are reached through gBuildingSeams. The type
 * tests compare m_Type with fixed ids.
 */
#include "buildings/Building.h"

#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_String.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cfloat>
#include <cstdio>

namespace building_internal {

int InList(int32_t type, const int32_t* pTypes, int count) {
    for (int i = 0; i < count; ++i)
        if (pTypes[i] == type) return 1;
    return 0;
}

// The extra type counts only in an expansion game: type 84 passes the Vovivu test there and fails
// it otherwise.
int InClanRange(int32_t type, int32_t first, int32_t last, int32_t expansionType) {
    if (type >= first && type <= last) return 1;
    return IsExpansionGame() && type == expansionType;
}

uint32_t Now() {
    return gGameTimer.GetGameTime();
}

K_Quaternion Identity() {
    K_Quaternion q;
    q.SetIdentity();
    return q;
}

} // namespace building_internal

int IsExpansionGame() {
    return gPlayerManager.m_Settings.m_Expansion != 0;
}

const Data_Buildings* FindBuildingType(int32_t type) {
    return gDatLoader.FindBuildingsRecord(type);
}

int IsVovivuBuildingType(int32_t type) {
    // The four clan ranges, 0..26, 27..40, 41..54 and 55..68, do not overlap, so a type belongs to
    // one clan at most.
    return building_internal::InClanRange(type, 0, 26, 84);
}
int IsSerpentBuildingType(int32_t type) {
    return building_internal::InClanRange(type, 27, 40, 85);
}
int IsLotusBuildingType(int32_t type) {
    return building_internal::InClanRange(type, 41, 54, 86);
}
int IsWolfBuildingType(int32_t type) {
    return building_internal::InClanRange(type, 55, 68, 87);
}

// The row's unique number is text: read as a decimal number, stopping at the first non-digit.
int IsUniqueBuildingType(int32_t type) {
    const Data_Buildings* pRow = FindBuildingType(type);
    if (!pRow) return 0;
    const char* p = pRow->m_UniqueText.GetNarrow();
    if (!p) return 0;
    // The text "-12a" sets the sign, reads 1 and then 12, stops at the letter and gives -12. Text
    // without a leading number gives 0. The result is the number itself, not just 0 or 1.
    int negative = 0;
    if (*p == '-') negative = 1, ++p;
    int32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

// ClearFields comes first because Reset reads m_RecordVersion in order to keep it, and the field
// has no value before that.
Building::Building() : m_HeldUnits(4, 2) {
    ClearFields();
    Reset();
}

// Release runs first, while the model, held units and orders still exist, because it works on all
// three.
Building::~Building() {
    Release();
    m_HeldUnits.Release();
    m_CarriedOrders.Kill();
    m_Model.Release();
}

// Only overwrites fields: nothing is stopped, unlinked or given back, so a building in use has to
// go through Release first. Position, orientation, model, held units and orders are not touched.
void Building::ClearFields() {
    m_Spare0 = 0;
    m_Type = -1;
    m_State = kBuildingNotPlaced;
    m_StateTime = 0;
    m_Owner = -1;
    m_BuildPoints = m_HitPoints = 0;
    m_TowerPower = 65536;
    m_FireAmount = 0.0f;
    m_Burning = 0;
    m_RallyFlagModel = m_SecondClanModel = m_HorseModel = -1;
    m_StabledHorseCount = 0;
    m_HasVisualBuilding = 0;
    m_pTypeRecord = nullptr;
    m_AIMarks[0] = m_AIMarks[1] = -1;
    m_WorkPositionCount = 0;
    for (WorkPosition& w : m_WorkPositions) w = WorkPosition{kBuildingNoHandle, -1};
    m_FirePointCount = 0;
    for (FirePoint& f : m_FirePoints) {
        f = FirePoint{};
        f.m_Rotation.SetIdentity();
        f.m_Bone = f.m_EffectType = -1;
    }
    m_FireSpreadTime = m_FireSpreadInterval = -1;
    m_WorkingEffectsOn = m_EffectGroup2On = 0;
    m_LightningTime = m_LightningInterval = 0;
    m_UnitInside = kBuildingNoHandle;
    m_UnitTypeInside = -1;
    m_UnitHandleInside = kBuildingNoHandle;
    m_TrainingProgress = m_SavedHealth = m_SavedStamina = 0;
    m_EntranceOrderValue = m_SavedWarPartyMark = -1;
    m_RiddenHorseHandle = kBuildingNoHandle;
    m_SavedUnitValues[0] = m_SavedUnitValues[1] = -1;
    m_SavedBattleGear = -1;
    m_SavedBattleGearValue = 0;
    m_ResearchItem = -1;
    m_ResearchProgress = 0;
    m_HoldingUnits = 0;
    m_Highlighted = m_LocallySelected = 0;
    m_LocalGroup = m_ReplicatedGroup = -1;
    m_RallyPointSet = 0;
    m_RallyX = m_RallyY = 0.0f;
    m_RallyTarget = m_RallyTargetKind = 0;
    // A sound event is unset at -1, but a sound handle is unset at 0.
    m_FireSoundEvent = m_AmbientSoundEvent = -1;
    m_FireSoundHandle = m_AmbientSoundHandle = 0;
    m_pNextOfType = m_pPreviousOfType = nullptr;
    m_PathingSector = 0xFFFF;
    m_Spare1 = 0;
    m_Footprint.Reset();
    for (HorseSlot& h : m_HorseSlots) h = HorseSlot{0, 0, 0, 0, 0, 0, 1.0f};
    m_Occupant = kBuildingNoHandle;
    m_HutFlags[0] = m_HutFlags[1] = 1;
    m_SpareSync = 0;
    m_TowerStrikePending = 0;
    m_TowerStrikeTime = -1;
    m_TowerStrikePoint = K_Vector3();
    m_Spare3[0] = m_Spare3[1] = m_Spare3[2] = 0;
    m_Invulnerable = 0;
    m_FireStarter = -1;
    m_Transforming = m_TransformEffectsOn = m_TransformDone = 0;
    m_DamageSmokeTime = m_DamageSmokeOn = 0;
    m_RecordVersion = kBuildingRecordVersion;
}

void Building::Reset() {
    m_Orientation.SetIdentity();
    m_Position = K_Vector3();
    // Saved across ClearFields, which would otherwise set the current version in place of the one
    // this building carries.
    const int32_t version = m_RecordVersion;
    ClearFields();
    m_RecordVersion = version;
    // These values replace the ones ClearFields has just set. Init later gives a building in use a
    // horse count of 0, hut flags of 1 and a tower power of 65536.
    m_StabledHorseCount = -1;
    m_HutFlags[0] = m_HutFlags[1] = 0;
    m_TowerPower = 0;
}

// The owner always sees the building; an ally gets no exception here and goes through the fog test
// like any other player.
int Building::IsHiddenFrom(int player) {
    if (player == m_Owner) return 0;
    return !gFOW.IsBuildingVisible(player, this);
}

int Building::IsAlliedWith(int player) {
    return gPlayerManager.AreAllies(m_Owner, player);
}

// Returns 0 with nothing changed when the type has no row. A model failure comes later, when the
// handle and many fields are already set, and is reported through K_FatalSequence. On success the
// building still stands at the origin, and SetPosition and SetOrientation place it.
int Building::Init(int32_t type, int32_t player, int32_t initialState) {
    using namespace building_internal;
    const Data_Buildings* pRow = FindBuildingType(type);
    if (!pRow) return 0;

    for (HorseSlot& h : m_HorseSlots) h = HorseSlot{};
    Reset();
    // Needed before SetState below, which enters the building in the sweep index under its
    // handle's slot.
    AcquireHandle();
    m_Orientation.SetIdentity();
    m_Position = K_Vector3();
    m_HalfExtents = m_BaseHalfExtents = K_Vector3();

    m_Type = type;
    m_pTypeRecord = pRow;
    m_Owner = player;
    // In 16.16 fixed point 6554 is about a tenth (6554 / 65536 = 0.1), so a type with 500 hit
    // points begins with about 50.
    m_HitPoints = FixedMul(IntToFixed(pRow->m_MaxHitPoints), 6554);

    m_UnitInside = m_UnitHandleInside = kBuildingNoHandle;
    m_UnitTypeInside = -1;
    m_HeldUnits.RemoveAll();
    m_HoldingUnits = 0;
    m_LightningTime = m_LightningInterval = 0;
    UnitOrder base{};
    base.m_Type = UnitOrders_Idle;
    base.m_Mode = kOrderModeNormal;
    // The object may be used again after Release, which only clears the orders, so the old handler
    // is killed before a new one is set up with idle as its base order.
    m_CarriedOrders.Kill();
    m_CarriedOrders.Init(kOrderHandlerCapacity, base);

    m_AIMarks[0] = m_AIMarks[1] = -1;
    m_TrainingProgress = 0;
    m_Occupant = kBuildingNoHandle;
    m_HutFlags[0] = m_HutFlags[1] = 1;
    m_Burning = 0;
    m_WorkingEffectsOn = m_EffectGroup2On = 0;
    m_TowerPower = 65536;
    m_FireAmount = 0.0f;

    // In any other state the build points stay at the 0 that Reset left.
    if (initialState == kBuildingComplete) m_BuildPoints = IntToFixed(pRow->m_MaxHitPoints);

    const Data_Models* pModelRow = gDatLoader.FindModelsRecord(pRow->m_Model);
    const char* pName = pModelRow ? pModelRow->m_Name.GetNarrow() : nullptr;
    // The null test comes first, so the model is not initialised with a missing name; the message
    // then shows empty brackets.
    if (!pName || !m_Model.Init(pName)) {
        char text[160];
        std::snprintf(text, sizeof(text), "Model Initialization Failed : (%s)", pName ? pName : "");
        K_String message;
        message.SetNarrow(text);
        K_FatalSequence(message.GetWide(), "Building", __LINE__);
        return 0;
    }

    // Both points must be in place before SetState, which refreshes the attach points and takes
    // the building's sizes from them.
    EnsureFootprintAttachPoint(pRow->m_Model);
    EnsureCubeAttachPoint(pRow->m_Model);
    m_Model.PlayAnimation(initialState, Now());
    m_Model.SetAnimationPosition(0.0f, Now());
    SetState(initialState);
    CollectWorkPositions(1);
    BuildFirePoints();

    if (IsKeep()) gBuildingSeams.m_pManagers->RegisterKeep(this, player);
    if (type == kBuildingTypeCryp) gBuildingSeams.m_pManagers->RegisterCryp(this);

    int32_t clan = pRow->m_Clan;
    // Clans 2, 3 and 5 keep their number for the model lookups and any other becomes 0, so clan 4
    // gets the models of clan 0.
    if (clan != 2 && clan != 3 && clan != 5) clan = 0;
    m_RallyFlagModel = BuildingManager::RallyFlagModelIndex(clan);
    m_SecondClanModel = BuildingManager::SecondModelIndex(clan);
    m_HorseModel = kSharedHorseModel;
    m_StabledHorseCount = 0;
    for (HorseSlot& h : m_HorseSlots) h = HorseSlot{0, 0, 0, 0, 0, 0, 1.0f};

    // Release tests this flag, so the visual building is released once even when Release runs
    // again.
    m_HasVisualBuilding = 1;
    gBuildingSeams.m_pPresentation->CreateVisualBuilding(this);
    gBuildingSeams.m_pSight->InvalidateBuildingSight(player);
    return 1;
}

// May run on a building that is already free, as the destructor does after an earlier Release; the
// steps that need a live handle are guarded by inUse. Sounds, effects and the visual building go
// first, while the type, state and model they belong to are still set.
void Building::Release() {
    BuildingPresentation& presentation = *gBuildingSeams.m_pPresentation;
    presentation.StopSounds(this);
    StopFireEffects();
    if (m_FireSoundEvent != -1) StopFireSound(0.0f);
    StopAmbientSound(0.0f);
    if (m_WorkingEffectsOn) presentation.SetEffectGroup(this, 1, 0);
    if (m_EffectGroup2On) presentation.SetEffectGroup(this, 2, 0);
    if (m_HasVisualBuilding) presentation.ReleaseVisualBuilding(this);
    m_HasVisualBuilding = 0;
    // The spawner's horse count is lowered by one for each slot in use, which must happen before
    // m_Type is cleared, since the type is what marks a stable.
    if (m_Type == kBuildingTypeStable || m_Type == kBuildingTypeClan3Stable ||
        m_Type == kBuildingTypeClan2Stable)
        for (const HorseSlot& h : m_HorseSlots)
            if (h.m_InUse) gBuildingSeams.m_pManagers->DropSpawnerHorses(1);
    ClearSightRadius();
    if (m_LocallySelected || m_Highlighted) presentation.ClearLocalSelection(this);
    m_LocallySelected = m_Highlighted = 0;
    m_LocalGroup = m_ReplicatedGroup = -1;
    // Read once, before WorldObject::Release, so that both guarded steps follow the same answer.
    // The indexes are left while the object still has its handle.
    const int inUse = !IsFree();
    if (inUse) presentation.ForgetBuilding(this);
    RemoveFromIndexes();
    if (inUse) WorldObject::Release();

    // Kept aside because m_Owner is set to -1 below, while the sight of the former owner has to be
    // invalidated at the end. The range test there skips a building that had no owner.
    const int32_t owner = m_Owner;
    m_Type = -1;
    m_State = kBuildingNotPlaced;
    m_StateTime = 0;
    m_Owner = -1;
    m_BuildPoints = m_HitPoints = 0;
    m_FireAmount = 0.0f;
    m_StabledHorseCount = 0;
    m_WorkPositionCount = 0;
    m_RallyFlagModel = m_SecondClanModel = m_HorseModel = -1;
    m_pTypeRecord = nullptr;
    m_Model.Release();
    m_WorkingEffectsOn = m_EffectGroup2On = m_TransformEffectsOn = 0;
    m_RallyPointSet = 0;
    m_RallyX = m_RallyY = 0.0f;
    m_RallyTarget = m_RallyTargetKind = 0;
    m_pNextOfType = m_pPreviousOfType = nullptr;
    m_UnitInside = m_UnitHandleInside = kBuildingNoHandle;
    m_UnitTypeInside = -1;
    m_HeldUnits.RemoveAll();
    m_LightningTime = m_LightningInterval = 0;
    m_CarriedOrders.ClearOrders();
    if (owner >= 0 && owner < kMaxPlayers) gBuildingSeams.m_pSight->InvalidateBuildingSight(owner);
}

// A type whose row lacks m_ReuseSlotAtOnce never expires, not even when free. With the flag, or
// without a row, a free building expires at once and a destroyed one when kExpireDelayMs has
// passed.
int Building::IsExpired() const {
    if (m_pTypeRecord && !m_pTypeRecord->m_ReuseSlotAtOnce) return 0;
    if (IsFree()) return 1;
    return m_State == kBuildingDestroyed &&
           int32_t(building_internal::Now() - uint32_t(m_StateTime)) > kExpireDelayMs;
}

float Building::GetRuinFade() const {
    if (m_State != kBuildingDestroyed || !m_pTypeRecord || !m_pTypeRecord->m_ReuseSlotAtOnce)
        return 1.0f;
    const int32_t t = int32_t(building_internal::Now() - uint32_t(m_StateTime));
    if (t <= 10000) return 1.0f;
    // Falls in a straight line over 3000 ms once 10 seconds have passed: at 11500 ms it gives 1 -
    // 1500 / 3000 = 0.5.
    if (t <= kExpireDelayMs) return 1.0f - float(t - 10000) / 3000.0f;
    return 0.0f;
}

int32_t Building::GetClan() const {
    return m_pTypeRecord ? m_pTypeRecord->m_Clan : -1;
}

// Whole points, while m_HitPoints and m_BuildPoints are fixed point; convert with IntToFixed
// before comparing them.
int32_t Building::GetMaxHitPoints() const {
    return m_pTypeRecord ? m_pTypeRecord->m_MaxHitPoints : 0;
}


void Building::SetFireAmount(float amount) {
    if (IsFree() || IsDestroyedState()) return; // a ruin keeps no fire
    // Written as a negated test so that NaN becomes 0 as well; above 1 the amount is cut to 1.
    if (!(amount >= 0.0f)) amount = 0.0f;
    m_FireAmount = amount > 1.0f ? 1.0f : amount;
}

// Each index is asked first, so calling this for a building that is in neither does nothing.
void Building::RemoveFromIndexes() {
    if (IsInGridTree()) gObjectGridTree.Remove(this);
    if (IsInSweepIndex()) gSweepIndexes[kSweepBuildings].Remove(this);
}

// The sweep entry is filed under the handle's slot, so the building must have its handle by now.
// The grid tree is skipped while it is not built.
void Building::AddToIndexes() {
    if (gObjectGridTree.IsBuilt()) gObjectGridTree.AddObject(this);
    gSweepIndexes[kSweepBuildings].Insert(this, GetHandleSlot(GetHandle()));
}

// A missing attach point gives zero extents, not the old ones. The sight radius is set last
// because an unfinished building sees only as far as its body's half width, which is read just
// above.
void Building::ApplySizes() {
    K_OrientedBox box;
    m_HalfExtents = GetAttachPoint(kAttachSelection, 0, box) ? box.m_HalfExtents : K_Vector3();
    m_BaseHalfExtents = GetAttachPoint(kAttachBody, 0, box) ? box.m_HalfExtents : K_Vector3();
    SetSightRadius(m_State == kBuildingComplete ? GetSightRange() : m_BaseHalfExtents.x);
}

// The order matters: sight and index entries are removed, the animation and attach points change,
// the sizes are taken again, and only then is the building entered anew. That way no index holds
// it while its extents change.
void Building::SetState(int32_t state) {
    // A building is in its completed list exactly while it is complete.
    if (m_State == kBuildingComplete && state != kBuildingComplete) gBuildingManager.UnlinkCompleted(this);
    m_State = state;
    // The start time from which IsExpired and GetRuinFade measure a ruin's age.
    m_StateTime = int32_t(building_internal::Now());
    ClearSightRadius();
    RemoveFromIndexes();
    m_Model.PlayAnimation(state, uint32_t(m_StateTime));
    m_Model.SetAnimationPosition(0.0f, uint32_t(m_StateTime));
    RefreshAttachPoints();
    ApplySizes();
    if (state == kBuildingUnderConstruction || state == kBuildingComplete)
        BuildFirePoints();
    AddToIndexes();
    // The second argument is 1 for a building that has just become complete and 0 in SetOwner,
    // where it was complete already.
    if (state == kBuildingComplete) gBuildingManager.LinkCompleted(this, 1);
    // Outside construction and completion a building cannot stay selected, so selection and
    // highlight are dropped together.
    if (state != kBuildingUnderConstruction && state != kBuildingComplete) {
        if (m_LocallySelected || m_Highlighted) gBuildingSeams.m_pPresentation->ClearLocalSelection(this);
        m_LocallySelected = m_Highlighted = 0;
        if (!IsFree()) gBuildingSeams.m_pPresentation->ForgetBuilding(this);
    }
    if (state == kBuildingDestroyed) {
        // Set directly, because SetFireAmount refuses a destroyed building and could not clear it
        // here.
        m_FireAmount = 0.0f;
        StopFireEffects();
    }
    m_Model.AdvanceAnimation(building_internal::Now());
}

// The handle is renewed: whatever kept the old one no longer finds the building.
void Building::SetOwner(int32_t player) {
    if (IsDestroyed() || player < 0 || player >= kMaxPlayers) return;
    const int32_t old = m_Owner;
    // The manager's lists are left while m_Owner and the handle are still the old ones, and joined
    // again only after both have changed.
    if (IsComplete()) gBuildingManager.UnlinkCompleted(this);
    gBuildingManager.RemoveFromPlayerList(this);
    ClearSightRadius();
    RemoveFromIndexes();
    // Comes after the removal from the indexes, since the sweep entry was filed under the old
    // handle's slot, and before AddToIndexes files the new one.
    AcquireHandle();
    m_Owner = player;
    ApplySizes();
    AddToIndexes();
    gBuildingManager.AddToPlayerList(this);
    if (IsComplete()) gBuildingManager.LinkCompleted(this, 0);
    gBuildingSeams.m_pPresentation->ReplaceVisualBuilding(this);
    m_SavedWarPartyMark = -1;
    // The former owner was saved at the top because the keep has to be moved from one player to
    // the other.
    if (IsKeep()) gBuildingSeams.m_pManagers->MoveKeep(this, old, player);
}

void Building::SetPosition(float x, float y, float z) {
    // Init leaves the position at the origin, so this marks a hut's first placement. Later moves
    // from another spot do not add the hut to its player's centre again.
    if (m_Position.x == 0.0f && m_Position.y == 0.0f && m_Owner >= 0 && IsPeasantHut()) {
        if (Player* pPlayer = gPlayerManager.GetPlayer(m_Owner)) pPlayer->AddHutToCentre(x, y);
    }
    const float width = GetTerrainSeam().GetWorldWidth();
    const float height = GetTerrainSeam().GetWorldHeight();
    // Keeps the point inside the world: on a width of 512, -5 becomes 0 and 600 becomes 512. The
    // negated test also sends NaN to 0.
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > width) x = width;
    if (!(y >= 0.0f)) y = 0.0f;
    if (y > height) y = height;
    m_Position.Set(x, y, z);
    m_SightPosition = m_Position;
    m_Footprint.m_Centre = m_Position; // the footprint stands where the building does
    // Looked up with the limited x and y, so it matches the position just stored.
    m_PathingSector = gBuildingSeams.m_pReach->FindSector(0, x, y);
    UpdateSightPosition();
    // Only entries that exist are moved; a building outside an index is not added by a change of
    // position.
    if (IsInGridTree()) gObjectGridTree.MoveObject(this);
    if (IsInSweepIndex()) gSweepIndexes[kSweepBuildings].Update(this);
    RefreshGeometry();
}

// Takes the footprint's centre from m_Position, and SetPosition moves that centre in turn, so the
// two may be called in either order.
void Building::SetOrientation(const K_Quaternion& q) {
    m_Orientation = q;
    K_OrientedBox footprint;
    if (!GetAttachPoint(kAttachFootprint, 0, footprint)) footprint = K_OrientedBox();
    // The footprint rectangle (-hx, -hy) .. (hx, hy) of the kind-6 point, placed on the
    // building's position and turned with it.
    m_Footprint.Reset();
    // The height is dropped because the footprint is a flat rectangle on the ground.
    m_Footprint.m_HalfExtents.Set(footprint.m_HalfExtents.x, footprint.m_HalfExtents.y, 0.0f);
    m_Footprint.m_Centre = m_Position;
    m_Footprint.m_Rotation = q;
    RefreshGeometry();
}

// The y axis of the rotation, flattened: acos of its y part, negated on the side x >= 0.
float Building::GetFacingAngle() const {
    // An axis turned to (1, 0, 0) has y = 0, so acos gives 1.5708 and the result is -1.5708; (-1,
    // 0, 0) gives +1.5708. The result lies between -pi and pi.
    K_Vector3 axis(0.0f, 1.0f, 0.0f);
    m_Orientation.RotateVector(axis);
    axis.z = 0.0f;
    axis.Normalize();
    float c = axis.y;
    // Rounding can leave the y part slightly above 1 or below -1, where acos has no value.
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    const float angle = K_AcosF(c);
    return axis.x >= 0.0f ? -angle : angle;
}

// Makes one member function per line below, each with its own list of type ids. A non-zero
// argument also requires the building to be complete. Lists of four hold one id from each clan's
// range: 6, 32, 46 and 59 are the huts.
#define BUILDING_TYPE_TEST(Name, ...)                                                              \
    int Building::Name(int complete) const {                                                       \
        static const int32_t kTypes[] = {__VA_ARGS__};                                             \
        if (complete && !IsComplete()) return 0;                                                   \
        return building_internal::InList(m_Type, kTypes, int(sizeof(kTypes) / sizeof(kTypes[0]))); \
    }
BUILDING_TYPE_TEST(IsPeasantHut, 6, 32, 46, 59)
BUILDING_TYPE_TEST(IsWell, 14, 40, 54, 67)
BUILDING_TYPE_TEST(IsStable, 10, 35, 49, 68)
BUILDING_TYPE_TEST(IsType3, 3)
BUILDING_TYPE_TEST(IsWatchtower, 13, 39, 53, 66)
BUILDING_TYPE_TEST(IsKeep, 5, 29, 45, 58)
BUILDING_TYPE_TEST(IsCryptBuilding, 43)
BUILDING_TYPE_TEST(IsStorageKind, 12, 38, 50, 64)
#undef BUILDING_TYPE_TEST

int Building::IsExpansionStorage(int complete) const {
    // The types between the two constants count only in an expansion game, whatever m_Type holds.
    if (!IsExpansionGame() || (complete && !IsComplete())) return 0;
    return m_Type >= kBuildingTypeFirstExpansionStorage &&
           m_Type <= kBuildingTypeLastExpansionStorage;
}

int32_t Building::GetTransformType() const {
    // Outside an expansion game the row's value is ignored and the answer is -1, the same as for a
    // building without a row.
    if (!IsExpansionGame() || !m_pTypeRecord) return -1;
    return m_pTypeRecord->m_TransformType;
}

int Building::CanAffordTransform() const {
    if (!IsExpansionGame()) return 0;
    return gPlayerManager.CanAffordTransform(m_Owner, m_Type);
}

float Building::GetTransformSpeed() const {
    // The speed follows the same rule as the transform type, with 0 as its answer for none.
    if (!IsExpansionGame() || !m_pTypeRecord) return 0.0f;
    return m_pTypeRecord->m_TransformSpeed;
}
