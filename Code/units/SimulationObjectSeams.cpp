// The world objects' seam and the steering's pathing seam of a running game, answered by the
// unit, building, object, static-object, projectile and magic-object managers, the level's
// terrain and the weather. The objects' sounds, effects, drawn images,
// drawn models and the rice pass are presentation's: the object seam hands those questions to
// the hook presentation installs, and a headless game's hook is the empty world's.
#include "units/SimulationServices.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "k_standard/K_OrientedBox.h"
#include "units/MagicObjectManager.h"
#include "units/Projectile.h"
#include "units/SelectionManager.h"
#include "units/SimulationSeams.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/FreePosition.h"
#include "world/LevelMap.h"
#include "world/LevelObjectSeam.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/Weather.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

namespace simulation_object_seams_internal {

ObjectSeam sNoPresentation;
ObjectSeam* spPresentation = &sNoPresentation;

// The world objects' seam in a running game: the level's placement lists, and the units and
// buildings as the unit and building managers have them.
class SimulationObjects : public LevelObjectSeam {
public:
    LevelMap* m_pLevel = nullptr; // whose terrain the objects roll, float and sink on

    WorldObject* GetUnitBySlot(uint32_t slot) override {
        Unit* pUnit = slot < kUnitPoolSize ? gUnitManager.GetUnitByIndex(slot) : nullptr;
        return pUnit && !pUnit->IsInactive() ? pUnit : nullptr;
    }
    int GetUnitOwner(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->m_Player : -1;
    }
    int IsUnitDeadOrDying(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return !pUnit || pUnit->IsDeadOrDying();
    }
    // The first hit box of the unit's model, placed where the unit stands and turned with it; 0
    // for a model without one.
    int GetUnitHitBox(WorldObject* p, K_OrientedBox& box) override {
        Unit* pUnit = AsUnit(p);
        AttachBox model;
        if (!pUnit || !pUnit->m_Model.GetAttachPoint(kAttachKindHitBox, 0, model)) return 0;
        K_Vector3 centre = model.m_Centre;
        pUnit->m_Orientation.RotateVector(centre);
        box.m_Centre = pUnit->m_Position + centre;
        box.m_HalfExtents = model.m_HalfExtents;
        box.m_Rotation = pUnit->m_Orientation;
        return 1;
    }
    // A unit the level's scripts made proof against harm is neither crushed nor hurt.
    int IsUnitProtected(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit && pUnit->m_Invulnerable != 0;
    }
    void KillUnit(WorldObject* p) override {
        if (Unit* pUnit = AsUnit(p)) pUnit->Kill();
    }
    // The set-up's rice regrowth: 0 none, 1 half rate, 3 double, any other the normal rate.
    int32_t GetRiceGrowthOption() override { return int32_t(gGameSetup.m_RiceRegrowth); }
    // A rolling boulder's blow: no player and no attacking unit, so nobody earns by it; raw, so
    // the unit's damage-taken factor does not scale the weight of the stone.
    int DamageUnit(WorldObject* p, int32_t amount, const K_Vector3& at, const K_Vector3& direction) override {
        Unit* pUnit = AsUnit(p);
        if (!pUnit || pUnit->IsDeadOrDying()) return 0;
        pUnit->TakeDamage(-1, nullptr, amount, 0, 0, at, direction, 0, 0, 1);
        return pUnit->IsDeadOrDying();
    }
    float GetUnitSightRange(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->UnitData::GetSightRange() : 0.0f;
    }
    // A unit running (or carried by a runner) startles the creatures of a forest alert.
    int IsInAlertAnimState(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit && pUnit->IsRunning();
    }
    WorldObject* CreateUnit(int32_t type, int player, const K_Vector3& position, const K_Quaternion& rotation) override {
        return gUnitManager.IsInitialised() ? gUnitManager.CreateUnit(type, player, position, rotation, -1) : nullptr;
    }
    void StartAmbientCreature(WorldObject* p, float spawnHeight, uint32_t now) override {
        if (Unit* pUnit = AsUnit(p)) pUnit->StartTemporaryCreature(spawnHeight, now);
    }
    WorldObject* GetBuildingBySlot(uint32_t slot) override {
        Building* p = gBuildingManager.IsInitialised() ? gBuildingManager.GetBuildingAt(slot) : nullptr;
        return p && !p->IsFree() ? p : nullptr;
    }
    int GetBuildingOwner(WorldObject* p) override {
        Building* pBuilding = AsBuilding(p);
        return pBuilding ? pBuilding->GetOwner() : -1;
    }
    int IsBuildingDestroyed(WorldObject* p) override {
        Building* pBuilding = AsBuilding(p);
        return !pBuilding || pBuilding->IsDestroyed();
    }
    // The hit boxes of the building's model, in the world.
    int GetBuildingHitBoxCount(WorldObject* p) override {
        Building* pBuilding = AsBuilding(p);
        return pBuilding ? int(pBuilding->GetHitBoxCount()) : 0;
    }
    int GetBuildingHitBox(WorldObject* p, int index, K_OrientedBox& box) override {
        Building* pBuilding = AsBuilding(p);
        return pBuilding && index >= 0 && pBuilding->GetHitBox(uint32_t(index), box);
    }
    void AddBuildingHitPoints(WorldObject* p, int32_t amount) override {
        if (Building* pBuilding = AsBuilding(p)) pBuilding->ChangeHitPoints(amount);
    }
    int32_t GetBuildingHitPoints(WorldObject* p) override {
        Building* pBuilding = AsBuilding(p);
        return pBuilding ? pBuilding->m_HitPoints : 0;
    }
    int IsExpansionGame() override { return gGameSetup.m_bExpansion != 0; }

    // A broken boulder's debris flies to its ground point.
    void LaunchProjectileAt(Projectile* pProjectile, const K_Vector3& start,
                            const K_Vector3& target) override {
        if (!pProjectile) return;
        pProjectile->SetTargetPosition(target);
        pProjectile->LaunchAtTarget(start);
    }
    // A forest alert's magic object for a player that came near.
    void CreateMagicObject(int32_t type, int player, const K_Vector3& at) override {
        gMagicObjectManager.CreateMagicObject(type, player, K_Quaternion(), at, -1);
    }

    // The level's terrain and water; without a level the empty world's flat dry ground.
    void GetHeightAndNormal(float x, float y, float& height, K_Vector3& normal) override {
        const Terrain* pTerrain = GetTerrain();
        if (!pTerrain) return ObjectSeam::GetHeightAndNormal(x, y, height, normal);
        height = pTerrain->GetHeightAndNormal(x, y, &normal);
    }
    int IsWaterAt(float x, float y) override {
        const Terrain* pTerrain = GetTerrain();
        return pTerrain && pTerrain->IsWaterAt(x, y, 1);
    }
    int GetWaterLevelAt(float x, float y, float& surface) override {
        const Terrain* pTerrain = GetTerrain();
        surface = 0.0f;
        return pTerrain && pTerrain->GetWaterLevelAt(x, y, &surface);
    }

    // The weather that waters the rice fields.
    int32_t GetHumidity() override { return int32_t(gWeather.m_Humidity); }
    int32_t GetRainThreshold() override { return int32_t(gWeather.m_RainThreshold); }
    float GetRainAmount() override { return gWeather.m_RainAmount; }
    float GetMaxRainAmount() override { return float(gWeather.m_MaxRainAmount); }

    // Presentation's: sounds (their handles only ever come back here), effects, drawn images and
    // models, the console's marker and the rice pass.
    int32_t PlayEventAt(int32_t event, const K_Vector3& at, float fade) override {
        return spPresentation->PlayEventAt(event, at, fade);
    }
    void PlayEvent2D(int32_t event) override { spPresentation->PlayEvent2D(event); }
    int IsSoundPlaying(int32_t handle) override { return spPresentation->IsSoundPlaying(handle); }
    void StopSound(int32_t handle, float fade) override { spPresentation->StopSound(handle, fade); }
    void MoveSound(int32_t handle, const K_Vector3& at) override { spPresentation->MoveSound(handle, at); }
    void SetEffectTransform(Effect* pEffect, const K_Vector3& position, const K_Quaternion& orientation) override {
        spPresentation->SetEffectTransform(pEffect, position, orientation);
    }
    void AttachEffect(Effect* pEffect, WorldObject* pObject) override { spPresentation->AttachEffect(pEffect, pObject); }
    void DetachEffect(Effect* pEffect) override { spPresentation->DetachEffect(pEffect); }
    void SetEffectDirection(Effect* pEffect, const K_Vector3& direction) override {
        spPresentation->SetEffectDirection(pEffect, direction);
    }
    void SetEffectRotation(Effect* pEffect, const K_Quaternion& rotation) override {
        spPresentation->SetEffectRotation(pEffect, rotation);
    }
    void SetEffectTrailValue(Effect* pEffect, float value) override { spPresentation->SetEffectTrailValue(pEffect, value); }
    VisualObject* CreateObjectImage(WorldObject* pObject) override { return spPresentation->CreateObjectImage(pObject); }
    int ImageHasModel(VisualObject* pImage) override { return spPresentation->ImageHasModel(pImage); }
    void CutImageLink(VisualObject* pImage) override { spPresentation->CutImageLink(pImage); }
    void SetImageTransform(VisualObject* pImage, const K_Vector3& position, const K_Quaternion& orientation) override {
        spPresentation->SetImageTransform(pImage, position, orientation);
    }
    int ImageIntersectsRay(VisualObject* pImage, const K_Vector3& origin, const K_Vector3& direction) override {
        return spPresentation->ImageIntersectsRay(pImage, origin, direction);
    }
    void UpdateObjectImages(uint32_t now) override { spPresentation->UpdateObjectImages(now); }
    int IsApplicationActivated() override { return spPresentation->IsApplicationActivated(); }
    // The model questions are answered where the models are loaded today, the object images'
    // model system.
    int GetAttachPointCount(ModelInstance* pModel, int kind) override {
        return spPresentation->GetAttachPointCount(pModel, kind);
    }
    float GetAnimationOffsetHeight(ModelInstance* pModel) override {
        return spPresentation->GetAnimationOffsetHeight(pModel);
    }
    void SetAllChildModels(ModelInstance* pModel, int on, int flags) override {
        spPresentation->SetAllChildModels(pModel, on, flags);
    }
    void SetAnimationPosition(ModelInstance* pModel, float position) override {
        spPresentation->SetAnimationPosition(pModel, position);
    }
    void RestartAnimation(ModelInstance* pModel, uint32_t time) override { spPresentation->RestartAnimation(pModel, time); }
    int GetAttachBone(ModelInstance* pModel, int index, int& bone) override {
        return spPresentation->GetAttachBone(pModel, index, bone);
    }
    void AddObjectMarker(const K_Vector3& at) override { spPresentation->AddObjectMarker(at); }
    int LoadRiceAnimation(float* pU, float* pV, float& width, float& height) override {
        return spPresentation->LoadRiceAnimation(pU, pV, width, height);
    }
    int BeginRicePass(int snowy) override { return spPresentation->BeginRicePass(snowy); }
    void DrawRiceQuads(const RiceVertex* pVertices, const uint16_t* pIndices, uint32_t quads) override {
        spPresentation->DrawRiceQuads(pVertices, pIndices, quads);
    }
    void EndRicePass() override { spPresentation->EndRicePass(); }
    uint32_t GetFogColour() override { return spPresentation->GetFogColour(); }
    int RefreshImageRiceLook(VisualObject* pImage, K_Vector3& position) override {
        return spPresentation->RefreshImageRiceLook(pImage, position);
    }

private:
    const Terrain* GetTerrain() const { return m_pLevel ? m_pLevel->GetTerrain() : nullptr; }
    static Unit* AsUnit(WorldObject* p) {
        return p && p->GetKind() == kObjectKindUnit ? static_cast<Unit*>(p) : nullptr;
    }
    static Building* AsBuilding(WorldObject* p) {
        return p && p->GetKind() == kObjectKindBuilding ? static_cast<Building*>(p) : nullptr;
    }
};

// The units' answers to steering, with the player's replicated selection for the pathing
// groups, and the buildings, world objects and static objects that the steering and the
// free-position searches find in their indexes. The cursor is the index of the next selected
// unit.
class SimulationPathing : public PathingSeam {
public:
    PathingSeam* m_pUnits = nullptr;
    FootprintEdges m_Footprint; // the last building asked for; read before the next question

    WorldObject* GetUnitByHandle(uint32_t h) override { return m_pUnits->GetUnitByHandle(h); }
    // Keys are pool slots (the static objects' index: -1).
    WorldObject* GetIndexedObject(int index, uint32_t key) override {
        if (index == kSweepBuildings) {
            Building* pBuilding = gBuildingManager.IsInitialised() ? gBuildingManager.GetBuildingAt(key) : nullptr;
            return pBuilding && !pBuilding->IsDestroyed() ? pBuilding : nullptr;
        }
        if (index == kSweepObjects) {
            Object* pObject = gObjectManager.GetObjectBySlot(key);
            return pObject && !pObject->IsFree() && !pObject->m_Removed ? pObject : nullptr;
        }
        if (index == -1) {
            StaticObject* pStatic = gStaticObjectManager.GetObjectBySlot(int32_t(key));
            return pStatic && !pStatic->IsFree() ? pStatic : nullptr;
        }
        return m_pUnits->GetIndexedObject(index, key);
    }
    UnitMotion* GetMotion(WorldObject* p) override { return m_pUnits->GetMotion(p); }
    UnitPathingFields* GetPathingFields(WorldObject* p) override { return m_pUnits->GetPathingFields(p); }
    Path* GetPath(WorldObject* p) override { return m_pUnits->GetPath(p); }
    PathFinder* GetFinder(WorldObject* p) override { return m_pUnits->GetFinder(p); }
    float GetRadius(WorldObject* p) override { return m_pUnits->GetRadius(p); }
    WorldObject* GetMount(WorldObject* p) override { return m_pUnits->GetMount(p); }
    WorldObject* GetRider(WorldObject* p) override { return m_pUnits->GetRider(p); }
    WorldObject* GetClaimedHorse(WorldObject* p) override { return m_pUnits->GetClaimedHorse(p); }
    int MovesAsPair(WorldObject* p) override { return m_pUnits->MovesAsPair(p); }
    int IsDeadOrDying(WorldObject* p) override { return m_pUnits->IsDeadOrDying(p); }
    int IsBadlyWounded(WorldObject* p) override { return m_pUnits->IsBadlyWounded(p); }
    int GetCurrentOrderType(WorldObject* p) override { return m_pUnits->GetCurrentOrderType(p); }
    int HasMoveOrderSpeed(WorldObject* p) override { return m_pUnits->HasMoveOrderSpeed(p); }
    int GetMoveDestination(WorldObject* p, K_Vector3& out) override { return m_pUnits->GetMoveDestination(p, out); }
    float GetMoveSpeed(WorldObject* p) override { return m_pUnits->GetMoveSpeed(p); }
    float GetTypeSpeed(WorldObject* p) override { return m_pUnits->GetTypeSpeed(p); }
    WorldObject* GetFirstSelectedUnit(int player, int& cursor) override {
        cursor = 0;
        return GetNextSelectedUnit(player, cursor);
    }
    WorldObject* GetNextSelectedUnit(int player, int& cursor) override {
        PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
        K_List<Unit*>::Node* pNode = nullptr;
        Unit* pUnit = selections.GetFirstSelectedUnit(player, pNode);
        for (int i = 0; pUnit && i < cursor; ++i) pUnit = selections.GetNextSelectedUnit(player, pNode);
        if (pUnit) ++cursor;
        return pUnit;
    }
    int BlocksMovement(WorldObject* p) override {
        if (p && p->GetKind() == kObjectKindObject) return static_cast<Object*>(p)->BlocksMovement();
        if (p && p->GetKind() == kObjectKindStaticObject) return static_cast<StaticObject*>(p)->BlocksMovement();
        return m_pUnits->BlocksMovement(p);
    }
    // A standing building's footprint rectangle round its position, turned with it; a model
    // without a footprint point gives the body's box instead (the one the index holds).
    FootprintEdges* GetFootprint(WorldObject* p) override {
        if (!p || p->GetKind() != kObjectKindBuilding) return m_pUnits->GetFootprint(p);
        const Building* pBuilding = static_cast<const Building*>(p);
        if (pBuilding->IsDestroyed()) return nullptr;
        pBuilding->GetFootprintEdges(m_Footprint);
        return &m_Footprint;
    }
    int HasLineOfSight(WorldObject* p, const K_Vector3& from, const K_Vector3& to) override {
        return m_pUnits->HasLineOfSight(p, from, to);
    }
    PathRejectList* GetRejectList(WorldObject* p) override { return m_pUnits->GetRejectList(p); }
};

SimulationObjects sObjects;
SimulationPathing sPathing;

} // namespace simulation_object_seams_internal

using namespace simulation_object_seams_internal;

void SetObjectPresentation(ObjectSeam* pPresentation) {
    spPresentation = pPresentation ? pPresentation : &sNoPresentation;
}

void InstallGameObjectSeam(LevelMap* pLevel) {
    sObjects.SetLevelMap(pLevel);
    sObjects.m_pLevel = pLevel;
    if (pLevel)
        gObjectSeam = &sObjects;
    else if (gObjectSeam == &sObjects)
        ResetObjectSeam();
}

void InstallGamePathingSeam() {
    if (gpPathingSeam == &sPathing) return;
    sPathing.m_pUnits = gpPathingSeam;
    gpPathingSeam = &sPathing;
}
