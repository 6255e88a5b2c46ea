/*
 * Supplies the default answers of the world model's service interfaces and the global pointers
 * through which they are reached. Calls go through gWorldSeams or gObjectSeam to whichever
 * implementation is installed; a subclass that overrides part of an interface inherits the rest
 * from here. The defaults are meant to agree with one another: creation gives null, walks end at
 * once, counts are zero and queries on a missing thing report it dead, ended or unowned.
 * Installing replaces a pointer, and the reset functions point back to the static default objects.
 */
#include "world/WorldSeams.h"

#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_String.h"

TerrainSeam::~TerrainSeam() {}
int32_t TerrainSeam::GetVertexColumns() {
    return 0;
}
int32_t TerrainSeam::GetVertexRows() {
    return 0;
}
// Zero is given outright: the extent formula 2 x (W - 1) would yield -2 for the zero columns
// reported above.
float TerrainSeam::GetWorldWidth() {
    return 0.0f;
}
float TerrainSeam::GetWorldHeight() {
    return 0.0f;
}
float TerrainSeam::GetHeight(float, float) {
    return 0.0f;
}
float TerrainSeam::GetVertexHeight(uint32_t) {
    return 0.0f;
}
int TerrainSeam::IsCoverVertex(uint32_t) {
    return 0;
}
// The empty view has null heights and both counts 0, so a loop bounded by the counts reads
// nothing.
TerrainVertexView TerrainSeam::GetVertexView() {
    return {};
}
void TerrainSeam::SetVertexFogColour(uint32_t, uint32_t) {}
// Zero is also the end mark of the walk, so a caller fetching batches stops after the first call
// without reading the index buffer, which stays unwritten.
int TerrainSeam::GetVisibleVertices(int, uint32_t*) {
    return 0;
}
// All three floats are written, so the caller's array needs room for three.
void TerrainSeam::GetLevelFogColour(float* pRgb) {
    pRgb[0] = pRgb[1] = pRgb[2] = 0.0f;
}
float TerrainSeam::GetLevelFogShadeBase() {
    return 0.0f;
}
int32_t TerrainSeam::GetClimate() {
    return 0;
}
// The region is left as the caller had it; it may be used only after a return of 1.
int TerrainSeam::GetWaterRegionAt(float, float, int32_t&) {
    return 0;
}
int32_t TerrainSeam::GetWaterBodyCount() {
    return 0;
}
int32_t TerrainSeam::GetWaterBodyId(int32_t) {
    return 0;
}
void TerrainSeam::SetCoverBit(uint32_t) {}
void TerrainSeam::ClearCoverBit(uint32_t) {}
void TerrainSeam::RemoveCover(WorldObject*) {}

UnitSeam::~UnitSeam() {}
// The null ends the walk before it starts. The cursor is not set, so it holds nothing to continue
// from.
SightObject* UnitSeam::GetFirstPlayerUnit(int, int&) {
    return nullptr;
}
SightObject* UnitSeam::GetNextPlayerUnit(int, int&) {
    return nullptr;
}
SightObject* UnitSeam::GetFirstPlayerMagicObject(int, int&) {
    return nullptr;
}
SightObject* UnitSeam::GetNextPlayerMagicObject(int, int&) {
    return nullptr;
}
// -1 lies outside the player numbers, so the result must be checked before it indexes a per-player
// table.
int UnitSeam::GetUnitPlayer(SightObject*) {
    return -1;
}
int UnitSeam::IgnoresCover(SightObject*) {
    return 0;
}
int UnitSeam::IsInactive(SightObject*) {
    return 1;
}
SightObject* UnitSeam::GetUnitByHandle(uint16_t) {
    return nullptr;
}
int UnitSeam::HasSelection(int) {
    return 0;
}
// A null here looks like a refused creation, which callers have to handle with a real
// implementation too.
Projectile* UnitSeam::CreateProjectile(int32_t, int, uint16_t, int32_t) {
    return nullptr;
}
void UnitSeam::LaunchProjectile(Projectile*, const K_Vector3&, const K_Vector3&) {}

PlayerSeam::~PlayerSeam() {}
int PlayerSeam::IsPlayerActive(int) {
    return 0;
}
// Even a player asked about itself gets 0, so code that counts a player among its own allies must
// compare the numbers itself.
int PlayerSeam::AreAllied(int, int) {
    return 0;
}
int PlayerSeam::GetExposureState(int) {
    return 0;
}
int PlayerSeam::GetSetupSlotTeam(int) {
    return 0;
}
// Player 0 is a usable index, but IsPlayerActive still answers 0 for it.
int PlayerSeam::GetLocalPlayer() {
    return 0;
}
SightObject* PlayerSeam::GetFirstPlayerBuilding(int, int&) {
    return nullptr;
}
SightObject* PlayerSeam::GetNextPlayerBuilding(int, int&) {
    return nullptr;
}
int PlayerSeam::GetBuildingPlayer(SightObject*) {
    return -1;
}
int PlayerSeam::GetVisualBuildingPlayer(WorldObject*) {
    return -1;
}

PresentationSeam::~PresentationSeam() {}
void PresentationSeam::RefreshMiniMap(int) {}
// One rather than zero keeps a division by the frame rate defined.
int PresentationSeam::GetFrameRate() {
    return 1;
}

ModelSeam::~ModelSeam() {}
// With no model ever handed out, the other defaults of this class ignore the pointer they get, so
// passing this null on to them does no harm.
ModelInstance* ModelSeam::LoadModel(const K_String&) {
    return nullptr;
}
void ModelSeam::FreeModel(ModelInstance*) {}
void ModelSeam::SetOwner(ModelInstance*, WorldObject*) {}
void ModelSeam::StartFirstAnimation(ModelInstance*, uint32_t) {}
void ModelSeam::Place(ModelInstance*, uint32_t, const K_Vector3&, const K_Quaternion&) {}
int ModelSeam::GetAttachPoint(ModelInstance*, int, int, AttachBox&) {
    return 0;
}
int ModelSeam::GetBoneCount(ModelInstance*) {
    return 0;
}
// The output is cleared even though the bone count is 0, so a caller that skips the count reads
// the origin and not leftover values.
void ModelSeam::GetBonePosition(ModelInstance*, int, K_Vector3& out) {
    out = K_Vector3();
}
void ModelSeam::SetSkin(ModelInstance*, int) {}

WorldRenderSeam::~WorldRenderSeam() {}
// The owner slot is not written, so a caller that keeps the effect there has to store the returned
// null itself.
Effect* WorldRenderSeam::CreateEffect(int32_t, Effect**) {
    return nullptr;
}
void WorldRenderSeam::SetEffectPosition(Effect*, const K_Vector3&) {}
void WorldRenderSeam::StopEffect(Effect*) {}
// Reporting the effect as ended lets code that waits for it finish, in line with CreateEffect
// giving none.
int WorldRenderSeam::HasEffectEnded(Effect*) {
    return 1;
}
void WorldRenderSeam::SetEffectIntensity(Effect*, float) {}
float WorldRenderSeam::GetRainFraction() {
    return 0.0f;
}
VisualObject* WorldRenderSeam::CreateStaticImage(WorldObject*) {
    return nullptr;
}
void WorldRenderSeam::DestroyImage(VisualObject*) {}
void WorldRenderSeam::SetImageOldModel(VisualObject*, ModelInstance*) {}
void WorldRenderSeam::SetImageType(VisualObject*, int32_t) {}
int WorldRenderSeam::IsImageMarkedVisible(VisualObject*) {
    return 0;
}
int WorldRenderSeam::ImageNeedsBlending(VisualObject*) {
    return 0;
}
void WorldRenderSeam::DrawImage(VisualObject*, int) {}
void WorldRenderSeam::BeginSceneryPass() {}
void WorldRenderSeam::EndSceneryPass() {}

LevelSeam::~LevelSeam() {}
// The count is set along with the null, so a loop over the records never touches the pointer.
const uint8_t* LevelSeam::GetStaticPlacements(int, uint32_t& count) {
    count = 0;
    return nullptr;
}
void LevelSeam::ReleaseStaticPlacements(int) {}
// Assigning an empty string removes any name the caller's variable held from an earlier lookup.
void LevelSeam::GetObjectName(int32_t, K_String& name) {
    name = K_String();
}
void LevelSeam::AddNamedObject(const K_String&, WorldObject*) {}
void LevelSeam::OpenCellsLeftBy(WorldObject*) {}

// ---------------------------------------------------------------------------------------------
// Objects

ObjectSeam::~ObjectSeam() {}
WorldObject* ObjectSeam::GetUnitBySlot(uint32_t) {
    return nullptr;
}
int ObjectSeam::GetUnitOwner(WorldObject*) {
    return -1;
}
// Dead is the answer that matches GetUnitBySlot finding no unit; a 0 would present a missing unit
// as a live target.
int ObjectSeam::IsUnitDeadOrDying(WorldObject*) {
    return 1;
}
// The box stays unfilled on 0, so the return value has to be tested before the box is used.
int ObjectSeam::GetUnitHitBox(WorldObject*, K_OrientedBox&) {
    return 0;
}
int ObjectSeam::IsUnitProtected(WorldObject*) {
    return 0;
}
void ObjectSeam::KillUnit(WorldObject*) {}
int ObjectSeam::DamageUnit(WorldObject*, int32_t, const K_Vector3&, const K_Vector3&) {
    return 0;
}
int ObjectSeam::IsInAlertAnimState(WorldObject*) {
    return 0;
}
float ObjectSeam::GetUnitSightRange(WorldObject*) {
    return 0.0f;
}
WorldObject* ObjectSeam::CreateUnit(int32_t, int, const K_Vector3&, const K_Quaternion&) {
    return nullptr;
}
void ObjectSeam::StartAmbientCreature(WorldObject*, float, uint32_t) {}
WorldObject* ObjectSeam::GetBuildingBySlot(uint32_t) {
    return nullptr;
}
int ObjectSeam::GetBuildingOwner(WorldObject*) {
    return -1;
}
// This goes with the zero hit points and zero hit boxes below: a building that is not there counts
// as destroyed.
int ObjectSeam::IsBuildingDestroyed(WorldObject*) {
    return 1;
}
int ObjectSeam::GetBuildingHitBoxCount(WorldObject*) {
    return 0;
}
int ObjectSeam::GetBuildingHitBox(WorldObject*, int, K_OrientedBox&) {
    return 0;
}
void ObjectSeam::AddBuildingHitPoints(WorldObject*, int32_t) {}
int32_t ObjectSeam::GetBuildingHitPoints(WorldObject*) {
    return 0;
}
void ObjectSeam::LaunchProjectileAt(Projectile*, const K_Vector3&, const K_Vector3&) {}
void ObjectSeam::CreateMagicObject(int32_t, int, const K_Vector3&) {}
// Handle 0 means nothing plays, and the sound calls below accept it without effect.
int32_t ObjectSeam::PlayEventAt(int32_t, const K_Vector3&, float) {
    return 0;
}
void ObjectSeam::PlayEvent2D(int32_t) {}
int ObjectSeam::IsSoundPlaying(int32_t) {
    return 0;
}
void ObjectSeam::StopSound(int32_t, float) {}
void ObjectSeam::MoveSound(int32_t, const K_Vector3&) {}
void ObjectSeam::SetEffectTransform(Effect*, const K_Vector3&, const K_Quaternion&) {}
void ObjectSeam::AttachEffect(Effect*, WorldObject*) {}
void ObjectSeam::DetachEffect(Effect*) {}
void ObjectSeam::SetEffectDirection(Effect*, const K_Vector3&) {}
void ObjectSeam::SetEffectRotation(Effect*, const K_Quaternion&) {}
void ObjectSeam::SetEffectTrailValue(Effect*, float) {}
VisualObject* ObjectSeam::CreateObjectImage(WorldObject*) {
    return nullptr;
}
int ObjectSeam::ImageHasModel(VisualObject*) {
    return 0;
}
void ObjectSeam::CutImageLink(VisualObject*) {}
void ObjectSeam::SetImageTransform(VisualObject*, const K_Vector3&, const K_Quaternion&) {}
int ObjectSeam::ImageIntersectsRay(VisualObject*, const K_Vector3&, const K_Vector3&) {
    return 0;
}
void ObjectSeam::UpdateObjectImages(uint32_t) {}
int ObjectSeam::IsApplicationActivated() {
    return 0;
}
// Unlike the constant answers around it, this one asks the installed terrain seam, so with a real
// terrain the height is real while the normal still points straight up, whatever the slope. Over
// the empty terrain the height is 0.
void ObjectSeam::GetHeightAndNormal(float x, float y, float& height, K_Vector3& normal) {
    height = GetTerrainSeam().GetHeight(x, y);
    normal = K_Vector3(0.0f, 0.0f, 1.0f);
}
int ObjectSeam::IsWaterAt(float, float) {
    return 0;
}
int ObjectSeam::GetWaterLevelAt(float, float, float&) {
    return 0;
}
int32_t ObjectSeam::GetHumidity() {
    return 0;
}
// One lies above the humidity of 0, so a test for humidity reaching the threshold fails and the
// weather stays dry.
int32_t ObjectSeam::GetRainThreshold() {
    return 1;
}
float ObjectSeam::GetRainAmount() {
    return 0.0f;
}
float ObjectSeam::GetMaxRainAmount() {
    return 0.0f;
}
int32_t ObjectSeam::GetRiceGrowthOption() {
    return 2;
}
int ObjectSeam::GetAttachPointCount(ModelInstance*, int) {
    return 0;
}
float ObjectSeam::GetAnimationOffsetHeight(ModelInstance*) {
    return 0.0f;
}
void ObjectSeam::SetAllChildModels(ModelInstance*, int, int) {}
void ObjectSeam::SetAnimationPosition(ModelInstance*, float) {}
void ObjectSeam::RestartAnimation(ModelInstance*, uint32_t) {}
int ObjectSeam::GetAttachBone(ModelInstance*, int, int&) {
    return 0;
}
void ObjectSeam::AddObjectMarker(const K_Vector3&) {}
// None of the four outputs is written on 0, so they may not be read after a failure.
int ObjectSeam::LoadRiceAnimation(float*, float*, float&, float&) {
    return 0;
}
int ObjectSeam::BeginRicePass(int) {
    return 0;
}
void ObjectSeam::DrawRiceQuads(const RiceVertex*, const uint16_t*, uint32_t) {}
void ObjectSeam::EndRicePass() {}
uint32_t ObjectSeam::GetFogColour() {
    return 0;
}
int ObjectSeam::IsExpansionGame() {
    return 0;
}
// The position is zeroed along with the answer 3, so it is a filler and not a place where an image
// stands.
int ObjectSeam::RefreshImageRiceLook(VisualObject*, K_Vector3& position) {
    position = K_Vector3();
    return 3;
}
const uint8_t* ObjectSeam::GetObjectPlacements(int, uint32_t& count) {
    count = 0;
    return nullptr;
}
void ObjectSeam::ReleaseObjectPlacements(int) {}

namespace world_seams {

ObjectSeam sNoObjectServices;

TerrainSeam sNoTerrain;
UnitSeam sNoUnits;
PlayerSeam sNoPlayers;
PresentationSeam sNoPresentation;
ModelSeam sNoModels;
WorldRenderSeam sNoWorldRender;
LevelSeam sNoLevel;

} // namespace world_seams

// The order must follow the members of WorldSeams. Addresses of static objects are constants, so
// the pointers are already set when other files' dynamic initializers run.
WorldSeams gWorldSeams = {&world_seams::sNoTerrain,      &world_seams::sNoUnits,
                          &world_seams::sNoPlayers,      &world_seams::sNoPresentation,
                          &world_seams::sNoModels,       &world_seams::sNoWorldRender,
                          &world_seams::sNoLevel};

// Kept outside WorldSeams, so assigning a whole new gWorldSeams leaves this pointer as it was.
ObjectSeam* gObjectSeam = &world_seams::sNoObjectServices;

void ResetObjectSeam() {
    gObjectSeam = &world_seams::sNoObjectServices;
}

// Installed implementations are dropped, not deleted; their owners still have to free them, and
// should reset before doing so, or the pointers would dangle. The pathing seam is not covered and
// has its own ResetPathingSeam.
void ResetWorldSeams() {
    gWorldSeams = {&world_seams::sNoTerrain,      &world_seams::sNoUnits,
                   &world_seams::sNoPlayers,      &world_seams::sNoPresentation,
                   &world_seams::sNoModels,       &world_seams::sNoWorldRender,
                   &world_seams::sNoLevel};
    ResetObjectSeam();
}
