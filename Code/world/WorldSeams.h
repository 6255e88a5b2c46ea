#pragma once
// What the world model asks of the subsystems around it (terrain, units, buildings and players,
// presentation), each operation declared once, under its owner's name, with what the world model
// relies on. The owners install their implementation in gWorldSeams; until one is installed a
// seam answers as an empty world does (no terrain, no players, no units), so a headless caller
// never checks for null. Tests install recording fakes.
//
// Installed by their owners:
//   TerrainSeam      the level's terrain: vertex grid, heights, cover bits, fog colours, the
//                    visible patches; the level's fog colour and shade minimum
//                    (InstallLevelTerrain, world/TerrainWorldSeam.h)
//   UnitSeam         units (walks per player, owner, cover rule, liveness, handles), the
//                    replicated selections and the magic objects' walk (UnitManager::Init);
//                    its projectile creation is still the empty world's
//
// Still fakes (installed by tests only; the owning subsystems replace them):
//   PlayerSeam       players and set-up slots (active, alliances, exposure state, slot team
//                    word, local player), buildings (walk per player, owner), building images
//   PresentationSeam the minimap's redraw and the frame rate meter
//   ModelSeam        model instances: loading by name, owner, animation, placement, attach
//                    points of kinds 0, 1, 2 and 4, bones, skins
//   WorldRenderSeam  effects, object images, the weather's rain value, the scenery draw pass
//   LevelSeam        the level map's static-object placement lists and object names, the
//                    script manager's named objects and the turn length in seconds
//   ObjectSeam       what objects (rice fields, loads, boulders, spawners) ask of units,
//                    buildings, projectiles, magic objects, sounds, effects, object images,
//                    the terrain's water and slopes, the weather, the game set-up and the
//                    console; the level's object placement lists
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class Effect;
class K_OrientedBox;
class K_String;
class ModelInstance;
class Projectile;
class SightObject;
class VisualObject;
class WorldObject;

// The vertex heights and cover bits in place, for a loop over many vertices: vertex v's height
// is the float at pHeights + v x stride bytes (v below the vertex count), its cover bit bit v of
// pCoverWords (v below the cover count). A seam without them leaves pHeights null.
struct TerrainVertexView {
    const uint8_t* m_pHeights = nullptr;
    uint32_t m_Stride = 0;
    uint32_t m_VertexCount = 0;
    const uint32_t* m_pCoverWords = nullptr;
    uint32_t m_CoverCount = 0;
};

// The level's terrain (W x H vertices, a vertex every 2 world units).
class TerrainSeam {
public:
    virtual ~TerrainSeam();
    virtual int32_t GetVertexColumns(); // W (0: no terrain)
    virtual int32_t GetVertexRows();    // H
    // The extent in world units: 2 x (W - 1) by 2 x (H - 1).
    virtual float GetWorldWidth();
    virtual float GetWorldHeight();
    virtual float GetHeight(float x, float y); // Terrain::GetHeight
    virtual float GetVertexHeight(uint32_t vertex);
    virtual int IsCoverVertex(uint32_t vertex); // Terrain::IsCoverVertex
    // What GetVertexHeight and IsCoverVertex read, while the terrain is not changed (none here).
    virtual TerrainVertexView GetVertexView();
    // The fog colour of a vertex (packed ARGB), written by the fog of war every frame.
    virtual void SetVertexFogColour(uint32_t vertex, uint32_t argb);
    // The grid indexes of the visible patches' vertices, handed out nine at a time: copies up to
    // nine from position `first` on and returns how many (0 at the end).
    virtual int GetVisibleVertices(int first, uint32_t* pIndexes);
    // The level's fog colour (red, green, blue) and fog shade minimum.
    virtual void GetLevelFogColour(float* pRgb);
    virtual float GetLevelFogShadeBase();
    virtual int32_t GetClimate(); // the climate id
    // Terrain::GetWaterRegionAt: 1 with the region when the point lies in a water region.
    virtual int GetWaterRegionAt(float x, float y, int32_t& region);
    // The level's water bodies: the distinct region ids of its water levels, in file order.
    virtual int32_t GetWaterBodyCount();
    virtual int32_t GetWaterBodyId(int32_t index); // 0 outside 0 .. count - 1
    virtual void SetCoverBit(uint32_t vertex);
    virtual void ClearCoverBit(uint32_t vertex);
    // Terrain::RemoveCover: clears the static object's cover marks and restores those of the
    // static objects overlapping its footprint.
    virtual void RemoveCover(WorldObject* pStaticObject);
};

// Units, their owners' replicated selections and the magic objects.
class UnitSeam {
public:
    virtual ~UnitSeam();
    // UnitManager::GetFirstPlayerUnit / GetNextPlayerUnit: one player's units in list order,
    // null at the end; the cursor belongs to the walk.
    virtual SightObject* GetFirstPlayerUnit(int player, int& cursor);
    virtual SightObject* GetNextPlayerUnit(int player, int& cursor);
    // The per-player walk of the magic objects, in list order.
    virtual SightObject* GetFirstPlayerMagicObject(int player, int& cursor);
    virtual SightObject* GetNextPlayerMagicObject(int player, int& cursor);
    virtual int GetUnitPlayer(SightObject* pUnit); // the owner, 0..9
    virtual int IgnoresCover(SightObject* pUnit);  // Unit::IgnoresCover
    virtual int IsInactive(SightObject* pUnit);    // Unit::IsInactive
    // GetUnitByHandle (any generation refused): null when the slot is inactive or reused.
    virtual SightObject* GetUnitByHandle(uint16_t handle);
    // The player's replicated selection (never the local one) holds an active unit or a
    // building.
    virtual int HasSelection(int player);
    // ProjectileManager::CreateProjectile (type, player, source handle, mode, 0.0): null when
    // refused. Projectile::Launch (start, velocity).
    virtual Projectile* CreateProjectile(int32_t type, int player, uint16_t source, int32_t mode);
    virtual void LaunchProjectile(Projectile* pProjectile, const K_Vector3& start,
                                  const K_Vector3& velocity);
};

// Players, set-up slots and buildings.
class PlayerSeam {
public:
    virtual ~PlayerSeam();
    virtual int IsPlayerActive(int player);
    virtual int AreAllied(int player, int other); // PlayerManager::AreAllied
    // The exposure state (3: the player is exposed, every player sees its units).
    virtual int GetExposureState(int player);
    // The set-up slot's team word (6: an observer).
    virtual int GetSetupSlotTeam(int player);
    virtual int GetLocalPlayer();
    // BuildingManager::GetFirstPlayerBuilding / GetNextPlayerBuilding.
    virtual SightObject* GetFirstPlayerBuilding(int player, int& cursor);
    virtual SightObject* GetNextPlayerBuilding(int player, int& cursor);
    virtual int GetBuildingPlayer(SightObject* pBuilding);
    virtual int GetVisualBuildingPlayer(WorldObject* pImage);
};

// Presentation the simulation reaches through a hook; nothing it returns changes simulation
// state.
class PresentationSeam {
public:
    virtual ~PresentationSeam();
    virtual void RefreshMiniMap(int forced); // MiniMap::Refresh
    virtual int GetFrameRate();              // K_RateMeter: frames per second, as an integer
};

// A box of a model's attach point in model space: centre and half extents.
struct AttachBox {
    K_Vector3 m_Centre;
    K_Vector3 m_HalfExtents;
};

// Model instances of the rendering engine.
class ModelSeam {
public:
    virtual ~ModelSeam();
    virtual ModelInstance* LoadModel(const K_String& name); // null when it fails
    virtual void FreeModel(ModelInstance* pModel);
    virtual void SetOwner(ModelInstance* pModel, WorldObject* pOwner);
    // FindFirstAnimation and PlayAnimation from that time; nothing without one.
    virtual void StartFirstAnimation(ModelInstance* pModel, uint32_t time);
    // UpdateAnimation to the time and Update with the transform of position and orientation.
    virtual void Place(ModelInstance* pModel, uint32_t time, const K_Vector3& position,
                       const K_Quaternion& orientation);
    // Attach point index of a kind (0 bounds, 1 footprint, 2 pick boxes, 4 hit boxes): 1 with
    // the box, 0 when the model has none.
    virtual int GetAttachPoint(ModelInstance* pModel, int kind, int index, AttachBox& box);
    virtual int GetBoneCount(ModelInstance* pModel);
    virtual void GetBonePosition(ModelInstance* pModel, int bone, K_Vector3& out);
    virtual void SetSkin(ModelInstance* pModel, int skin);
};

// World rendering: effects, images and the weather.
class WorldRenderSeam {
public:
    virtual ~WorldRenderSeam();
    // EffectManager::CreateEffect (id, owner slot): the effect writes null into the owner slot
    // when it ends, unless its link was cleared.
    virtual Effect* CreateEffect(int32_t id, Effect** ppOwnerSlot);
    virtual void SetEffectPosition(Effect* pEffect, const K_Vector3& position);
    // Stops the particle emitters and clears the link back to the owner slot.
    virtual void StopEffect(Effect* pEffect);
    virtual int HasEffectEnded(Effect* pEffect); // its particle system ended
    virtual void SetEffectIntensity(Effect* pEffect, float intensity);
    virtual float GetRainFraction(); // Weather::GetRainFraction, 0..1
    // VisualObjectManager: the image of a static object.
    virtual VisualObject* CreateStaticImage(WorldObject* pObject);
    virtual void DestroyImage(VisualObject* pImage); // its link to the object cut
    virtual void SetImageOldModel(VisualObject* pImage, ModelInstance* pOldModel);
    virtual void SetImageType(VisualObject* pImage, int32_t type);
    virtual int IsImageMarkedVisible(VisualObject* pImage); // in the current frame
    virtual int ImageNeedsBlending(VisualObject* pImage);
    virtual void DrawImage(VisualObject* pImage, int lighting);
    // The model renderer's scenery pass state and rasterizer slot 15 with (1, 1), for the
    // duration of one static-object pass.
    virtual void BeginSceneryPass();
    virtual void EndSceneryPass();
};

// The static-object placement lists of the level map, in the order they are created.
enum StaticPlacementList : int {
    kPlacedStaticObjects = 0,   // 56-byte records
    kUnscaledStaticObjects = 1, // 64-byte records
    kWaterSources = 2,          // 20-byte records
    kSpawnPoints = 3,           // 40-byte records
    kType61Objects = 4,         // 24-byte records
    kStaticPlacementListCount = 5,
};

class LevelSeam {
public:
    virtual ~LevelSeam();
    // The list's records (count x the list's record size bytes); null and 0 without one.
    virtual const uint8_t* GetStaticPlacements(int list, uint32_t& count);
    virtual void ReleaseStaticPlacements(int list);
    // LevelMap::GetObjectName: empty for an index without a name.
    virtual void GetObjectName(int32_t index, K_String& name);
    // RiziruScriptManager::AddNamedObject.
    virtual void AddNamedObject(const K_String& name, WorldObject* pObject);
    // A static object stopped blocking (a tree felled): the walkable cells the level left out of
    // the pathing sectors under it are opened in every category (OpenCellsLeftBy).
    virtual void OpenCellsLeftBy(WorldObject* pStaticObject);
};

// --- Steering, pathing groups and the free-position search: what they ask of units, buildings,
// objects and static objects. The units' and buildings' managers install theirs in
// gpPathingSeam; until then every answer is the empty world's (no unit, nothing blocks).
class FootprintEdges;
class Path;
class PathFinder;
class UnitMotion;
struct PathRejectList;
struct UnitPathingFields;

class PathingSeam {
public:
    virtual ~PathingSeam() {}
    virtual WorldObject* GetUnitByHandle(uint32_t) { return nullptr; } // the whole handle
    // The object of a key handed out by a sweep index (a WorldSweepIndex; -1 the static index).
    virtual WorldObject* GetIndexedObject(int, uint32_t) { return nullptr; }
    virtual UnitMotion* GetMotion(WorldObject*) { return nullptr; }
    virtual UnitPathingFields* GetPathingFields(WorldObject*) { return nullptr; }
    virtual Path* GetPath(WorldObject*) { return nullptr; }
    virtual PathFinder* GetFinder(WorldObject*) { return nullptr; }
    virtual float GetRadius(WorldObject*) { return 0.0f; } // Unit::GetRadius
    virtual WorldObject* GetMount(WorldObject*) { return nullptr; }
    virtual WorldObject* GetRider(WorldObject*) { return nullptr; }
    virtual WorldObject* GetClaimedHorse(WorldObject*) { return nullptr; }
    virtual int MovesAsPair(WorldObject*) { return 0; } // rider and mount move as one
    virtual int IsDeadOrDying(WorldObject*) { return 1; }
    virtual int IsBadlyWounded(WorldObject*) { return 0; }
    virtual int GetCurrentOrderType(WorldObject*) { return -1; } // -1 none, 2 the move order
    virtual int HasMoveOrderSpeed(WorldObject*) { return 0; }    // the move order's fourth word
    virtual int GetMoveDestination(WorldObject*, K_Vector3&) { return 0; } // 1 with one
    virtual float GetMoveSpeed(WorldObject*) { return 0.0f; } // UnitManager::GetMoveSpeed
    virtual float GetTypeSpeed(WorldObject*) { return 0.0f; } // UnitManager::GetTypeSpeed
    // SelectionManager::GetFirstSelectedUnit / GetNextSelectedUnit, null at the end.
    virtual WorldObject* GetFirstSelectedUnit(int, int&) { return nullptr; }
    virtual WorldObject* GetNextSelectedUnit(int, int&) { return nullptr; }
    virtual int BlocksMovement(WorldObject*) { return 0; } // an object's or static object's type
    virtual FootprintEdges* GetFootprint(WorldObject*) { return nullptr; } // a building's
    // Unit::HasLineOfSight (mover, from, to).
    virtual int HasLineOfSight(WorldObject*, const K_Vector3&, const K_Vector3&) { return 1; }
    virtual PathRejectList* GetRejectList(WorldObject*) { return nullptr; } // the mover's
};

extern PathingSeam* gpPathingSeam;
inline PathingSeam& GetPathingSeam() {
    return *gpPathingSeam;
}
void ResetPathingSeam(); // the empty world's answers
// --- end of the pathing seam

struct WorldSeams {
    TerrainSeam* m_pTerrain;
    UnitSeam* m_pUnits;
    PlayerSeam* m_pPlayers;
    PresentationSeam* m_pPresentation;
    ModelSeam* m_pModels;
    WorldRenderSeam* m_pWorldRender;
    LevelSeam* m_pLevel;
};

extern WorldSeams gWorldSeams;

// Puts back the empty world's answers.
void ResetWorldSeams();

inline TerrainSeam& GetTerrainSeam() {
    return *gWorldSeams.m_pTerrain;
}
inline UnitSeam& GetUnitSeam() {
    return *gWorldSeams.m_pUnits;
}
inline PlayerSeam& GetPlayerSeam() {
    return *gWorldSeams.m_pPlayers;
}
inline PresentationSeam& GetPresentationSeam() {
    return *gWorldSeams.m_pPresentation;
}
inline ModelSeam& GetModelSeam() {
    return *gWorldSeams.m_pModels;
}
inline WorldRenderSeam& GetWorldRenderSeam() {
    return *gWorldSeams.m_pWorldRender;
}
inline LevelSeam& GetLevelSeam() {
    return *gWorldSeams.m_pLevel;
}

// ---------------------------------------------------------------------------------------------
// Objects (rice fields, loads, boulders, spawners). Units and buildings are handed over as the
// world objects they are, found by their sweep-index keys (their pool slots).

// One vertex of the rice quads: position, normal, diffuse, specular (packed ARGB), one texture
// set; 40 bytes, the vertex format the rice pass hands to the rasterizer.
struct RiceVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse, specular;
    float u, v;
};

// The level map's object placement lists, in the order the object manager creates them.
enum ObjectPlacementList : int {
    kPairedObjects = 0, // 60-byte paired-object records
    kPlacedObjects = 1, // 56-byte scaled placement records
    kForestAlerts = 2,  // 56-byte placement records
    kObjectPlacementListCount = 3,
};

class ObjectSeam {
public:
    virtual ~ObjectSeam();
    // Units (UnitManager, Unit).
    virtual WorldObject* GetUnitBySlot(uint32_t slot); // null for a free slot
    virtual int GetUnitOwner(WorldObject* pUnit);
    virtual int IsUnitDeadOrDying(WorldObject* pUnit);
    virtual int GetUnitHitBox(WorldObject* pUnit, K_OrientedBox& box); // hit box 0 in world space
    virtual int IsUnitProtected(WorldObject* pUnit);
    virtual void KillUnit(WorldObject* pUnit);
    // Unit::TakeDamage (16.16 amount, hit position, direction): 1 when it killed the unit.
    virtual int DamageUnit(WorldObject* pUnit, int32_t amount, const K_Vector3& at,
                           const K_Vector3& direction);
    virtual int IsInAlertAnimState(WorldObject* pUnit);
    virtual float GetUnitSightRange(WorldObject* pUnit); // UnitData::GetSightRange
    // UnitManager::CreateUnit (type, player, position, rotation): null when refused.
    virtual WorldObject* CreateUnit(int32_t type, int player, const K_Vector3& position,
                                    const K_Quaternion& rotation);
    // A released creature: UnitOrder type 42, mode 2, target y 30; position z = spawn height;
    // ambient-life flag 1, spawn time now.
    virtual void StartAmbientCreature(WorldObject* pUnit, float spawnHeight, uint32_t now);
    // Buildings (BuildingManager, Building).
    virtual WorldObject* GetBuildingBySlot(uint32_t slot);
    virtual int GetBuildingOwner(WorldObject* pBuilding);
    virtual int IsBuildingDestroyed(WorldObject* pBuilding);
    virtual int GetBuildingHitBoxCount(WorldObject* pBuilding);
    virtual int GetBuildingHitBox(WorldObject* pBuilding, int index, K_OrientedBox& box);
    virtual void AddBuildingHitPoints(WorldObject* pBuilding, int32_t amount); // 16.16
    virtual int32_t GetBuildingHitPoints(WorldObject* pBuilding);
    // Projectile::Launch toward a target point (the break-up's debris).
    virtual void LaunchProjectileAt(Projectile* pProjectile, const K_Vector3& start,
                                    const K_Vector3& target);
    // MagicObjectManager::CreateMagicObject (type, player, point).
    virtual void CreateMagicObject(int32_t type, int player, const K_Vector3& at);
    // SoundEventTable::PlayEventAt (event, position, fade, 1, -1, 20, 40): the sound handle, 0
    // when nothing plays. The rest act on such a handle.
    virtual int32_t PlayEventAt(int32_t event, const K_Vector3& at, float fade);
    virtual void PlayEvent2D(int32_t event);
    virtual int IsSoundPlaying(int32_t handle);
    virtual void StopSound(int32_t handle, float fade);
    virtual void MoveSound(int32_t handle, const K_Vector3& at);
    // Effects beyond creation and position (EffectManager, Effect).
    virtual void SetEffectTransform(Effect* pEffect, const K_Vector3& position,
                                    const K_Quaternion& orientation);
    virtual void AttachEffect(Effect* pEffect, WorldObject* pObject);
    virtual void DetachEffect(Effect* pEffect); // Effect::Detach: it stops following
    virtual void SetEffectDirection(Effect* pEffect, const K_Vector3& direction);
    virtual void SetEffectRotation(Effect* pEffect, const K_Quaternion& rotation);
    virtual void SetEffectTrailValue(Effect* pEffect, float value); // the type-49 dust trail
    // Object images (VisualObjectManager, VisualObject).
    virtual VisualObject* CreateObjectImage(WorldObject* pObject);
    virtual int ImageHasModel(VisualObject* pImage);
    virtual void CutImageLink(VisualObject* pImage); // it stays as a remembered picture
    virtual void SetImageTransform(VisualObject* pImage, const K_Vector3& position,
                                   const K_Quaternion& orientation);
    virtual int ImageIntersectsRay(VisualObject* pImage, const K_Vector3& origin,
                                   const K_Vector3& direction);
    virtual void UpdateObjectImages(uint32_t now); // VisualObjectManager::Update
    virtual int IsApplicationActivated();          // the application's m_bActivated
    // Terrain.
    virtual void GetHeightAndNormal(float x, float y, float& height, K_Vector3& normal);
    virtual int IsWaterAt(float x, float y);                       // any water
    virtual int GetWaterLevelAt(float x, float y, float& surface); // 1 under water
    // Weather.
    virtual int32_t GetHumidity();
    virtual int32_t GetRainThreshold();
    virtual float GetRainAmount();
    virtual float GetMaxRainAmount();
    // Game set-up.
    virtual int32_t GetRiceGrowthOption();
    // Models beyond ModelSeam.
    virtual int GetAttachPointCount(ModelInstance* pModel, int kind);
    virtual float GetAnimationOffsetHeight(ModelInstance* pModel);
    virtual void SetAllChildModels(ModelInstance* pModel, int on, int flags);
    virtual void SetAnimationPosition(ModelInstance* pModel, float position);
    virtual void RestartAnimation(ModelInstance* pModel, uint32_t time);
    // A kind-1 attach point's bone: 1 with the bone when bone-attached with a valid index.
    virtual int GetAttachBone(ModelInstance* pModel, int index, int& bone);
    // Console::AddObjectMarker.
    virtual void AddObjectMarker(const K_Vector3& at);
    // The rice pass (presentation). LoadRiceAnimation: the three frames' texture offsets and the
    // frame size of "\Textures\Rice.uva", its textures bound to the two rice materials; 0 when
    // they are missing. BeginRicePass: rasterizer slot 15 with (1, 1), its previous value kept,
    // slot 66, the material (the snowy one or not) by slot 62, an identity world transform; 0
    // without both materials. DrawRiceQuads: quads x 4 vertices as an indexed triangle list
    // (six indices a quad). EndRicePass puts slot 15 back.
    virtual int LoadRiceAnimation(float* pU, float* pV, float& width, float& height);
    virtual int BeginRicePass(int snowy);
    virtual void DrawRiceQuads(const RiceVertex* pVertices, const uint16_t* pIndices, uint32_t quads);
    virtual void EndRicePass();
    virtual uint32_t GetFogColour(); // the rasterizer's global fog colour, packed RGB
    virtual int IsExpansionGame();   // the game set-up's expansion flag
    // VisualObject: refreshes its rice look (0..2, 3 for none) and gives its position.
    virtual int RefreshImageRiceLook(VisualObject* pImage, K_Vector3& position);
    // The level map's object placement lists (count x the list's record size bytes).
    virtual const uint8_t* GetObjectPlacements(int list, uint32_t& count);
    virtual void ReleaseObjectPlacements(int list);
};

extern ObjectSeam* gObjectSeam;
void ResetObjectSeam(); // the empty world's answers; ResetWorldSeams does it too
inline ObjectSeam& GetObjectSeam() {
    return *gObjectSeam;
}
