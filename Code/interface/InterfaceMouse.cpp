// The mouse interface: hover cursors, selection by click and box, orders on the right release.
#include "interface/InterfaceMouse.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PeasantManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/DamageMultipliers.h"
#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "interface/Console.h"
#include "interface/Cursors.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceSeams.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "models/ModelInstance.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/Unit_Watchtower.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/PathFinder.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

namespace interfacemouse_internal {

// BuildInterfaceMouse and DestroyInterfaceMouse at the end of the file act on this slot, and
// gInterfaceMouse refers to the object inside it. Code that runs before the build or after the
// destroy must not go through that reference.
GlobalSlot<InterfaceMouse> sInterfaceMouse;
InterfaceSelectionSeam sSelectionSeam;

// Measured in the units of Now(). A right press must last longer than this and also move past the
// pixel threshold before Update calls it a drag; a left press needs just a clock that has moved on
// at all.
constexpr uint32_t kRightDragDelay = 150;
constexpr float kBuildingPickMargin = 0.5f; // around a building's footprint
constexpr float kObjectPickMargin = 1.0f;   // around an object's ground area
constexpr uint32_t kGhostAttachBoneFlag = 1u << 13;
constexpr int32_t kPointGearUnitType = 126; // walks to the point its gear is aimed at
constexpr int32_t kHorseType = 79;          // a horse that can be mounted
constexpr int32_t kWildHorseType = 81;      // a wild horse, claimed and led to a stable
constexpr int32_t kWatchtowerType = 53;     // holds one occupant, who can cross to another
constexpr int32_t kRaiserType = 130;         // raises the fallen (expansion games)
constexpr int32_t kHerdStableType = 68;     // a stable that keeps a herd: riders take no horse there
constexpr int32_t kBearerType = 142;        // carries bound units and hands them to allies (expansion)
constexpr int32_t kTakenInGearKind = 6;     // the gear a unit of kind 2 gains by taking a unit in
// Half a side, so the pick area is a square of 10 by 10 world units centred on the object,
// whatever its model looks like.
constexpr float kMagicObjectPickHalf = 5.0f; // a magic object's ground area about its position

int32_t LocalPlayer() {
    return gPlayerManager.GetLocalPlayerId();
}

// Fills the cursor from which GetNextLocalSelected goes on. Walks below that use the same cursor
// twice set it back to null before the second call here.
Unit* FirstSelected(K_List<Unit*>::Node*& cursor) {
    return gSelectionManager.GetFirstLocalSelected(cursor);
}

// Height is left out, and the result is squared to save the root, so callers compare it with a
// squared radius: 25 against a reach of 5 times 5.
float SquaredGroundDistance(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Strength of a damage factor against a target: 3 strong, 1 normal, 2 weak, 0 no effect.
enum Strength { kNoEffect = 0, kNormal = 1, kWeak = 2, kStrong = 3 };
// The lower bounds belong to the stronger class: 1.25 is strong, 1.2 and 0.5 are normal, 0.4 is
// weak and exactly 0 has no effect. EvaluateAttack uses the result as an index into its cursor
// tables, so the enum's numbers and those tables must change together.
Strength Classify(float factor) {
    if (factor >= 1.25f) return kStrong;
    if (factor >= 0.5f) return kNormal;
    if (factor != 0.0f) return kWeak;
    return kNoEffect;
}

// The kind of a unit's type (its computer-player category): 1 heals, 19 tends the dead.
int32_t TypeKind(const Unit* pUnit) {
    // A unit without a type record gives -1, which equals none of the kinds the callers ask for,
    // so they need no check of their own.
    const Data_Units* pRow = pUnit->GetTypeRecord();
    return pRow ? pRow->m_AICategory : -1;
}

// A unit of the healing kind that can heal now: one of its type's abilities is a support one
// (4, 11 or 16) and it is not engaged in a fight.
int CanHealNow(const Unit* pUnit) {
    // The type's record is tested for null before its category is read. A dead or dying unit is
    // refused as well, since the selection walks that call this do not filter it out first.
    const Data_Units* pRow = pUnit->GetTypeRecord();
    if (!pRow || pRow->m_AICategory != 1 || pUnit->m_EngagedTarget != kNoHandle || pUnit->IsDeadOrDying()) return 0;
    for (int32_t ability : pRow->m_SpecialCommand)
        if (ability == 4 || ability == 11 || ability == 16) return 1;
    return 0;
}

// A building of a type that trains the units that enter it (the type's training byte is set).
int IsTrainingType(const Building* pBuilding) {
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(pBuilding->GetType());
    return pRow && pRow->m_TrainsUnits != 0;
}

// The kind of battle gear a building type fits units with; -1 none.
int32_t GearKindOfBuilding(int32_t type) {
    // The two tables are paired by position: type 4 gives kind 0, type 42 gives kind 9, type 63
    // gives kind 16. The loop's length comes from the first table alone, so a type added there
    // needs its kind at the same place in the second, or the read runs past its end.
    static const int32_t kTypes[] = {4, 9, 42, 44, 51, 30, 37, 56, 63};
    static const int32_t kKinds[] = {0, 1, 9, 10, 11, 12, 13, 14, 16};
    for (size_t i = 0; i < std::size(kTypes); ++i)
        if (kTypes[i] == type) return kKinds[i];
    return -1;
}

// The units that one building turns out have a use in another: it trains one of them into
// another type, or fits one of them with the kind of battle gear it offers (one of the unit
// type's three gear options). The building's units then go in there from its rally point.
int CanUseAbilityOn(const Building& from, const Building& to) {
    const Data_Buildings* pFrom = gDatLoader.FindBuildingsRecord(from.GetType());
    if (!pFrom) return 0;
    // Stays -1 when the other building offers no gear. The unit records are then not looked up at
    // all, and training is the one use left to find.
    const int32_t kind = GearKindOfBuilding(to.GetType());
    // Each pair names a unit that goes in and the unit that comes out. It is the one that comes
    // out that is tried on the other building; a pair with a negative side is an empty entry. The
    // first use found answers for the whole building.
    for (const auto& pair : pFrom->m_Training) {
        if (pair.m_UnitIn < 0 || pair.m_UnitOut < 0) continue;
        if (to.GetTrainingResult(pair.m_UnitOut) != -1) return 1;
        const Data_Units* pUnit = kind == -1 ? nullptr : gDatLoader.FindUnitsRecord(pair.m_UnitOut);
        if (!pUnit) continue;
        for (int32_t id : pUnit->m_RiziruGear) {
            const Data_RiziruGear* pGear = id == -1 ? nullptr : gDatLoader.FindRiziruGearRecord(id);
            if (pGear && pGear->m_GearKind == kind) return 1;
        }
    }
    return 0;
}

// A building below its maximum hit points.
int IsBuildingDamaged(const Building* pBuilding) {
    // Hit points are stored with 16 fraction bits, so the shift leaves whole points, rounded down.
    // With a maximum of 100, a stored 6553600 is undamaged, while 99.5 points read as 99 and count
    // as damage.
    return (pBuilding->m_HitPoints >> 16) < pBuilding->GetMaxHitPoints();
}

} // namespace interfacemouse_internal
using namespace interfacemouse_internal;

InterfaceMouse& gInterfaceMouse = sInterfaceMouse.m_Object;

// Starts switched off; Start must run before Update or IssueCommand do anything. Buttons are
// numbered as in ButtonCallback, 0 left and 2 right, so by these defaults the right release places
// a building and the left one cancels it. A cursor or building type of -1 stands for none.
InterfaceMouse::InterfaceMouse()
    : m_bEnabled(0), m_LeftDragThreshold(0), m_RightDragThreshold(0), m_PlacementButton(2),
      m_CancelButton(0), m_bLeftDown(0), m_bRightDown(0), m_bLeftDoubleClick(0),
      m_bRightDoubleClick(0), m_LeftDownTime(0), m_RightDownTime(0), m_LeftDownPos(),
      m_RightDownPos(), m_bLeftDrag(0), m_bRightDrag(0), m_DragStart(), m_HoverCursor(-1),
      m_bPlacing(0), m_bPlacementValid(0), m_PlacementType(-1), m_PlacementCursor(-1),
      m_Footprint(), m_PlacementAngle(0.0f), m_PlacementPoint(), m_pGhost(), m_AttachOffset(),
      m_SmoothedPoint(), m_bSmoothedSet(0), m_PointerX(0), m_PointerY(0), m_bMinimapDrag(0),
      m_bGuardPending(0), m_bAttackPending(0), m_Time(0) {}

// Defined here, where ModelInstance and K_Material are complete types, as the unique_ptr members
// need when they are destroyed.
InterfaceMouse::~InterfaceMouse() = default;

// Two halving filters in a row. The first value is taken as it is, so a ghost does not glide in
// from zero. After a first 0, feeding 8 three times returns 2, then 4, then 5.5: the first stage
// goes 4, 6, 7 and the second follows half way behind it. One step is taken per call, not per unit
// of time.
float GhostSmoother::Feed(float value) {
    if (!m_bPrimed) {
        m_Stage[0] = m_Stage[1] = value;
        m_bPrimed = 1;
        return value;
    }
    m_Stage[0] += 0.5f * (value - m_Stage[0]);
    m_Stage[1] += 0.5f * (m_Stage[0] - m_Stage[1]);
    return m_Stage[1];
}

// Cut to 32 bits. Callers subtract two such values as unsigned numbers, so a press that spans the
// wrap of the clock still gives the right length.
uint32_t InterfaceMouse::Now() const {
    return uint32_t(gRealTimeClock.GetTime());
}

// Reset comes first because it clears the state of an earlier session but leaves the pointer and
// the enable flag alone; those are set afterwards. If the mouse position cannot be read, the last
// known one stays.
void InterfaceMouse::Start() {
    Reset();
    m_bPointerMoved = 0;
    int32_t x = 0, y = 0;
    if (GetMousePosition(&x, &y)) {
        m_PointerX = x;
        m_PointerY = y;
    }
    m_bEnabled = 1;
    int32_t width = 0, height = 0;
    GetInterfaceSeams().GetDisplaySize(&width, &height);
    // One hundredth of the display width, cut to whole pixels, serves for both axes. At a width of
    // 1024 this is 10, and since Update tests for more than the threshold, a drag begins at the
    // eleventh pixel. It is measured here, once per Start.
    m_LeftDragThreshold = m_RightDragThreshold = int32_t(float(width) * 0.01f);
}

// Clears presses, double clicks, drags and armed orders, then lets CancelAction drop a placement
// with what it holds. The enable flag and the pointer position are not touched.
void InterfaceMouse::Reset() {
    m_bLeftDown = m_bRightDown = 0;
    m_bLeftDoubleClick = m_bRightDoubleClick = 0;
    m_LeftDownTime = m_RightDownTime = 0;
    m_LeftDownPos[0] = m_LeftDownPos[1] = m_RightDownPos[0] = m_RightDownPos[1] = 0;
    m_bLeftDrag = m_bRightDrag = 0;
    m_DragStart[0] = m_DragStart[1] = 0;
    m_HoverCursor = -1;
    m_bMinimapDrag = m_bGuardPending = m_bAttackPending = 0;
    CancelAction();
}

// The placement is dropped first, so its ghost and texture do not stay held while the interface is
// off. With the flag cleared, Update and IssueCommand return at once and EvaluateHover keeps
// answering the last cursor; left presses still go through over the console or with a menu open.
void InterfaceMouse::Disable() {
    CancelAction();
    m_bEnabled = 0;
    m_bLeftDown = m_bRightDown = 0;
    m_bLeftDrag = m_bRightDrag = 0;
}

// Ends a placement from whatever state it is in, including none, so callers need not ask first.
// StartBuildingPlacement also calls it to drop the former ghost, and PlaceBuilding to finish after
// its command.
void InterfaceMouse::CancelAction() {
    m_bPlacing = 0;
    m_bPlacementValid = 0;
    m_PlacementType = -1;
    m_PlacementCursor = -1;
    m_PlacementAngle = 0.0f;
    m_PlacementPoint = K_Vector3();
    m_Footprint[0] = m_Footprint[1] = 0.0f;
    m_pGhost.reset();
    m_GhostTeamTexture = nullptr;
    // The reference is given back once: the pointer is nulled right after, so a second call finds
    // nothing to release.
    if (m_FootprintTexture) K_TextureMgr::Release(m_FootprintTexture);
    m_FootprintTexture = nullptr;
    // The material is kept for the next placement, so it must not go on naming the texture that
    // has just been released.
    if (m_pFootprintMaterial) m_pFootprintMaterial->SetStageHandle(nullptr, 0);
    m_AttachOffset = K_Vector3();
    m_SmoothedPoint = K_Vector3();
    m_bSmoothedSet = 0;
    for (GhostSmoother& smoother : m_Smoothers) smoother.Reset();
}

void InterfaceMouse::CancelDrag() {
    m_bLeftDrag = m_bRightDrag = 0;
    CancelAction();
}

// Tells that the button that places is down over a valid spot, the state in which UpdatePlacement
// turns the ghost instead of moving it.
int InterfaceMouse::IsPlacementHeld() const {
    const int held = m_PlacementButton == 0 ? m_bLeftDown : m_bRightDown;
    return m_bPlacing && m_bPlacementValid && held;
}

// ---- Picks ----

int InterfaceMouse::GetPickRay(int32_t x, int32_t y, PickRay* pRay) const {
    return GetInterfaceSeams().GetPickRay(x, y, pRay);
}

// Fails when the pixel gives no ray or the ray meets no ground. Callers must test the result
// before they use the point.
int InterfaceMouse::GetGroundPoint(int32_t x, int32_t y, K_Vector3* pPoint) const {
    PickRay ray;
    return GetPickRay(x, y, &ray) && GetInterfaceSeams().PickGround(ray, pPoint);
}

// With anyOwner 0, a foreign unit in front gives null; an own unit behind it is not searched for.
Unit* InterfaceMouse::GetUnitAtPointer(int32_t x, int32_t y, int anyOwner) const {
    PickRay ray;
    if (!GetPickRay(x, y, &ray)) return nullptr;
    Unit* pUnit = gUnitManager.PickUnit(ray, 1);
    if (pUnit && !anyOwner && pUnit->m_Player != LocalPlayer()) return nullptr;
    return pUnit;
}

// While the visual copies are ready they decide what the ray meets, otherwise the building manager
// does. A copy can stand without a building, as a planned one does, or for one that is dead; both
// give null here, whereas GetBuildingImageAtPointer returns the copy itself.
Building* InterfaceMouse::PickBuildingOnRay(const PickRay& ray) {
    if (!gVisualBuildingManager.IsReady())
        return gBuildingManager.IsInitialised() ? gBuildingManager.HoverByRay(ray.m_Origin, ray.m_Direction) : nullptr;
    const VisualBuilding* pCopy = gVisualBuildingManager.FindByRay(ray.m_Origin, ray.m_Direction);
    Building* pBuilding = pCopy ? pCopy->m_pBuilding : nullptr;
    return pBuilding && !pBuilding->IsDead() ? pBuilding : nullptr;
}

namespace interfacemouse_internal {
// Before the visual copies are ready there is no record of what was seen, so every building may be
// picked, in line with the fallback in PickBuildingOnRay.
int IsBuildingPickable(const Building* pBuilding) {
    return !gVisualBuildingManager.IsReady() || gVisualBuildingManager.FindSeenByBuilding(pBuilding);
}
} // namespace interfacemouse_internal

// The building whose pick boxes the pointer's ray meets; else (a model without pick boxes) the
// nearest footprint within the margin of the ground point. Only buildings the local player has
// seen are found.
Building* InterfaceMouse::GetBuildingAtPointer(int32_t x, int32_t y) const {
    using namespace interfacemouse_internal;
    PickRay ray;
    if (!GetPickRay(x, y, &ray)) return nullptr;
    if (Building* pHit = PickBuildingOnRay(ray)) return pHit;
    K_Vector3 point;
    if (!GetInterfaceSeams().PickGround(ray, &point)) return nullptr;
    Building* pBest = nullptr;
    // The search starts at the margin rather than at infinity, so a footprint more than 0.5 away
    // can never win. At an equal distance the later building replaces the earlier one.
    float best = kBuildingPickMargin;
    for (int32_t player = 0; player < 10; ++player) {
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
             p = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
            if (p->IsDead() || !IsBuildingPickable(p)) continue;
            K_Vector3 nearest;
            const float d = p->DistanceToFootprint(point, nearest);
            if (d <= best) {
                best = d;
                pBest = p;
            }
        }
    }
    return pBest;
}

// Works on the visual copies instead of the buildings, so it also finds planned buildings that
// have no Building yet. The pick boxes come first; if the ray meets none, the nearest image around
// the ground point is taken.
VisualBuilding* InterfaceMouse::GetBuildingImageAtPointer(int32_t x, int32_t y) const {
    if (!gVisualBuildingManager.IsReady()) return nullptr;
    PickRay ray;
    if (!GetPickRay(x, y, &ray)) return nullptr;
    if (VisualBuilding* pHit = gVisualBuildingManager.FindByRay(ray.m_Origin, ray.m_Direction)) return pHit;
    K_Vector3 point;
    if (!GetInterfaceSeams().PickGround(ray, &point)) return nullptr;
    VisualBuilding* pBest = nullptr;
    float best = 0.0f;
    for (uint32_t slot = 0; slot < kVisualBuildingPoolSize; ++slot) {
        VisualBuilding* p = gVisualBuildingManager.GetBySlot(slot);
        if (!p || !p->IsActive() || !p->m_Seen || p->m_State == 2) continue;
        // An image kept for a single player is passed over for the others; -1 marks one that is
        // not tied to a viewer.
        if (p->m_Viewer != -1 && p->m_Viewer != LocalPlayer()) continue;
        float width = 0.0f, depth = 0.0f;
        if (!Building::GetPlacementFootprint(p->m_BuildingType, width, depth)) continue;
        const float dx = std::fabs(p->m_Position.x - point.x), dy = std::fabs(p->m_Position.y - point.y);
        // Half the longer side plus the margin is used on both axes, so the area is a square that
        // ignores the image's rotation. A footprint of 6 by 4 reaches 3.5 units from the centre
        // each way.
        const float reach = std::max(width, depth) * 0.5f + kBuildingPickMargin;
        if (dx > reach || dy > reach) continue;
        const float d = dx * dx + dy * dy;
        if (!pBest || d < best) pBest = p, best = d;
    }
    return pBest;
}

// Null is accepted and gives 0, so the result of a pick can be passed straight in. An image with a
// Building behind it is no longer a plan and is refused.
int InterfaceMouse::IsOwnPlannedImage(const VisualBuilding* pImage) {
    return pImage && !pImage->m_pBuilding && pImage->m_Viewer == LocalPlayer() && pImage->m_Owner == LocalPlayer();
}

Object* InterfaceMouse::GetObjectAtPointer(int32_t x, int32_t y) const {
    PickRay ray;
    if (!GetPickRay(x, y, &ray)) return nullptr;
    Object* pObject = gObjectManager.PickObject(ray.m_Origin, ray.m_Direction);
    if (pObject && !pObject->IsDead()) return pObject;
    // Without pick boxes (a model that has none, or none loaded): the nearest object the local
    // player sees whose ground area, widened by the margin, holds the ground point.
    K_Vector3 point;
    if (!GetInterfaceSeams().PickGround(ray, &point)) return nullptr;
    // The distance that decides runs to the object's centre, not to its edge, so of two
    // overlapping areas the object whose middle is closer wins.
    Object* pBest = nullptr;
    float best = 0.0f;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(cursor); p; p = gObjectManager.NextObject(cursor)) {
        if (p->IsDead() || p->IsSpawner() || p->IsHiddenFrom(LocalPlayer())) continue;
        const float dx = std::fabs(p->m_Position.x - point.x), dy = std::fabs(p->m_Position.y - point.y);
        if (dx > std::fabs(p->m_HalfExtents.x) + kObjectPickMargin || dy > std::fabs(p->m_HalfExtents.y) + kObjectPickMargin)
            continue;
        const float d = dx * dx + dy * dy;
        if (!pBest || d < best) pBest = p, best = d;
    }
    return pBest;
}

// The pick is asked without its living-only argument and may therefore return a living unit, which
// is refused here. The body must also lie where the local player sees now, so the cursor does not
// betray a fallen unit in the fog.
Unit* InterfaceMouse::GetDeadUnitAtPointer(int32_t x, int32_t y) const {
    PickRay ray;
    if (!GetPickRay(x, y, &ray)) return nullptr;
    Unit* pUnit = gUnitManager.PickUnit(ray, 0);
    if (!pUnit || !pUnit->IsDeadOrDying()) return nullptr;
    return GetInterfaceSeams().IsPointVisible(pUnit->m_Position.x, pUnit->m_Position.y) ? pUnit : nullptr;
}

// Goes by the ground under the pointer, not by the model's shape: the pixel has to show the spot
// where the object stands.
StaticObject* InterfaceMouse::GetStaticObjectAtPointer(int32_t x, int32_t y) const {
    K_Vector3 point;
    if (!GetGroundPoint(x, y, &point)) return nullptr;
    StaticObject* pStatic = gStaticObjectManager.FindStaticObjectAt(point.x, point.y);
    return pStatic && !pStatic->IsDead() ? pStatic : nullptr;
}

// The live magic object nearest the pointer's ground point whose ground area holds it, where
// the local player sees it.
MagicObject* InterfaceMouse::GetMagicObjectAtPointer(int32_t x, int32_t y) const {
    K_Vector3 point;
    if (!gMagicObjectManager.IsInitialised() || !GetGroundPoint(x, y, &point)) return nullptr;
    MagicObject* pBest = nullptr;
    float best = 0.0f;
    // Destroyed and hidden objects are skipped inside the walk, so they cannot shadow a visible
    // one further from the pointer.
    for (auto* node = gMagicObjectManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
        MagicObject* p = node->m_Data;
        if (!p || p->IsDestroyed() || p->IsHiddenFrom(LocalPlayer())) continue;
        const float dx = std::fabs(p->m_Position.x - point.x), dy = std::fabs(p->m_Position.y - point.y);
        if (dx > kMagicObjectPickHalf || dy > kMagicObjectPickHalf) continue;
        const float d = dx * dx + dy * dy;
        if (!pBest || d < best) pBest = p, best = d;
    }
    return pBest;
}

// A magic object the selection may attack: its type takes damage and its owner is no ally.
int InterfaceMouse::IsAttackableMagicObject(const MagicObject* pMagic) {
    // Null gives 0, so EvaluateUnits and IssueCommand can pass on whatever the pick returned.
    return pMagic && pMagic->IsTargetable() && !gPlayerManager.AreAllies(pMagic->GetPlayer(), LocalPlayer());
}

// Region 0 counts as no water. The output is written on success alone, so a caller's value stays
// as it was when this returns 0.
int InterfaceMouse::GetWaterBodyAt(const K_Vector3& point, int32_t* pBody) {
    int32_t body = 0;
    if (!GetTerrainSeam().GetWaterRegionAt(point.x, point.y, body) || body == 0) return 0;
    *pBody = body;
    return 1;
}

// Asks the finder of the unit's own pathing category, so two selected units may answer differently
// for the same point. Without a finder the unit reaches nothing.
int InterfaceMouse::UnitReaches(Unit* pUnit, const K_Vector3& point) const {
    PathFinder* pFinder = pUnit->GetCategoryFinder();
    if (!pFinder) return 0;
    K_Vector3 from;
    pUnit->GetPosition(from);
    return pFinder->CanReach(from, point);
}

// ---- Hover ----

int32_t InterfaceMouse::CombineAttackCursors(const uint8_t set[60], int32_t base) {
    // Merges what the selected units would show into one cursor. An empty set gives the base and a
    // single entry gives itself. 57 with 58 gives 58. Other mixtures give the mixed cursor when 5,
    // 6 or 7 is among them, such as 5 with 57, and otherwise 1, such as 2 with 3.
    int32_t count = 0, only = -1;
    for (int32_t i = 0; i < 60; ++i)
        if (set[i]) {
            ++count;
            only = i;
        }
    if (count == 0) return base;
    if (count == 1) return only;
    if (count == 2 && set[57] && set[58]) return 58;
    if (set[5] || set[6] || set[7]) return kCursorAttackMix;
    return 1;
}

// A unit can walk up to a target at the point: to the nearest point of a building's footprint,
// else to the point or beside it (a tree or a unit stands on its own point).
int InterfaceMouse::CanCloseIn(Unit* pUnit, const K_Vector3& point, Building* pBuilding) const {
    if (pBuilding) {
        // The footprint point nearest to this unit is tested, not the building's centre, which the
        // building itself may block. Units on opposite sides are thus tested against different
        // points.
        K_Vector3 at, nearest;
        pUnit->GetPosition(at);
        pBuilding->DistanceToFootprint(at, nearest);
        return UnitReaches(pUnit, nearest);
    }
    if (UnitReaches(pUnit, point)) return 1;
    // Eight offsets, each about 2 units long: the diagonal ones of 1.5 by 1.5 measure 2.12. They
    // are tried after the point itself has failed, so a target that blocks its own place can cost
    // nine reach tests.
    static const float kBeside[8][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}, {1.5f, 1.5f}, {-1.5f, 1.5f}, {1.5f, -1.5f}, {-1.5f, -1.5f}};
    for (const auto& b : kBeside)
        if (UnitReaches(pUnit, K_Vector3(point.x + b[0], point.y + b[1], point.z))) return 1;
    return 0;
}

int32_t InterfaceMouse::EvaluateAttack(Unit* pTarget, Building* pBuilding, const K_Vector3& point,
                                       const StaticObject* pStatic, const MagicObject* pMagic) const {
    // Each selected unit that can take part enters one cursor number in the set, and
    // CombineAttackCursors settles the mixture. The base is shown only if the set stays empty. A
    // caller may pass a point with no target record, as for a boulder; the strength then stays at
    // no effect and the cursors are 57 or 58.
    int32_t base = kCursorCannot;
    uint8_t set[60] = {};
    const Data_Buildings* pBuildingRow = pBuilding ? pBuilding->GetTypeRecord() : nullptr;
    const Data_StaticObjects* pStaticRow = pStatic ? pStatic->m_pTypeRecord : nullptr;
    const Data_MagicObjects* pMagicRow = pMagic ? pMagic->m_pRecord : nullptr;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = FirstSelected(cursor); p; p = gSelectionManager.GetNextLocalSelected(cursor)) {
        K_Vector3 at;
        p->GetPosition(at);
        float r1 = 0.0f, r2 = 0.0f;
        p->GetWeaponRanges(0, p, r1, r2);
        const float d = SquaredGroundDistance(at, point);
        const int ranged = p->HasWeapon(1, p);
        const int armed = ranged || p->HasWeapon(0, p);
        // Inside the close-combat minimum the other weapon strikes. A close-combat unit out of
        // its reach still takes part when it can walk to the target: ordered, it closes in (a
        // click on a distant enemy attacks it rather than only walking to where it stands).
        const int other = d <= r1 * r1;
        // A ranged unit takes part at any distance. An armed unit without one must stand within r2
        // or be able to walk up; CanCloseIn comes last because it runs path queries, which the
        // distance test often spares.
        const int qualifies = ranged || (armed && (d <= r2 * r2 || CanCloseIn(p, point, pBuilding)));
        if (!qualifies) {
            // A unit that cannot take part still lifts the base from cannot to move, which shows
            // if no other unit enters a cursor.
            if (base == kCursorCannot) base = kCursorMove;
            continue;
        }
        // Within r1 the unit must also be able to reach the point; one that cannot is left out
        // without changing the base.
        if (other && !UnitReaches(p, point)) continue;
        const int32_t weapon = other ? p->GetRangedWeapon(p) : p->GetCloseCombatWeapon(p);
        const int32_t kind = p->GetWeaponDamageKind(other, p);
        Strength strength = kNoEffect;
        // Without a weapon, or with a damage kind outside 0 to 5, the strength stays at no effect,
        // so the damage factors are never looked up with a kind out of range.
        if (weapon != -1 && kind >= 0 && kind <= 5) {
            if (pTarget) {
                strength = Classify(pTarget->GetDefense(pTarget, kind));
            } else if (pBuildingRow) {
                // Against a building a hit is strong only when the unit can damage it.
                const float factor = DamageMultiplierOf(*pBuildingRow, kind);
                // A building gives strong, weak or none, never normal, and the factor's size does
                // not matter beyond being zero or not.
                strength = factor == 0.0f ? kNoEffect
                           : p->CanDamageWithCloseWeapon(kind, pBuilding->GetHandle()) ? kStrong : kWeak;
            } else if (pStaticRow) {
                strength = Classify(DamageMultiplierOf(*pStaticRow, kind));
            } else if (pMagicRow) {
                strength = Classify(DamageMultiplierOf(*pMagicRow, kind));
            }
        }
        // Both tables are indexed by Strength in the order none, normal, weak, strong: a strong
        // hit at index 3 gives 6 in the close table and 3 in the other. The numbers mark places in
        // a set of 60, so a new cursor here must stay below that.
        static const int32_t kClose[4] = {58, 5, 7, 6};
        static const int32_t kOther[4] = {57, 2, 4, 3};
        set[(other ? kOther : kClose)[strength]] = 1;
    }
    return CombineAttackCursors(set, base);
}

// The wanted cursor appears as soon as one peasant of the selection reaches the point. If just
// other units reach it the answer is move, and if none does, cannot. The walk goes on after a
// non-peasant, since a peasant may follow.
int32_t InterfaceMouse::CursorForPeasants(int32_t cursor, const K_Vector3& point) const {
    int32_t result = kCursorCannot;
    K_List<Unit*>::Node* node = nullptr;
    for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
        if (!UnitReaches(p, point)) continue;
        result = kCursorMove;
        if (p->IsPeasant()) return cursor;
    }
    return result;
}

// Returns -1 when the building trains none of the selected units or none of those can get there,
// so the caller tries its next use. The nearest footprint point is tested first and the centre
// second; either will do. The unit found is also handed to the info display with the building.
int32_t InterfaceMouse::CursorForTraining(Building* pBuilding, uint32_t) const {
    if (!pBuilding->IsComplete()) return -1;
    K_Vector3 centre;
    pBuilding->GetPosition(centre);
    K_List<Unit*>::Node* node = nullptr;
    for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
        if (pBuilding->GetTrainingResult(p->m_Type) == -1) continue;
        K_Vector3 at, nearest;
        p->GetPosition(at);
        pBuilding->DistanceToFootprint(at, nearest);
        if (UnitReaches(p, nearest) || UnitReaches(p, centre)) {
            GetInterfaceSeams().SetInfoKind(21, p, pBuilding->GetHandle());
            return kCursorEnter;
        }
    }
    return -1;
}

// The first peasant in selection order that reaches the hut with a load decides, and water is
// asked before rice, so one carrying both shows water. Empty-handed peasants and other units leave
// the move cursor at best.
int32_t InterfaceMouse::CursorForHutDelivery(const K_Vector3& point) const {
    int32_t result = kCursorCannot;
    K_List<Unit*>::Node* node = nullptr;
    for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
        if (!UnitReaches(p, point)) continue;
        result = kCursorMove;
        if (!p->IsPeasant()) continue;
        if (p->GetWater() > 0) return kCursorHutWater;
        if (p->GetRice() > 0) return kCursorHutRice;
    }
    return result;
}

// A stable of the player's: a rider takes a horse out of it, a peasant without a horse too, and
// a peasant that claimed a horse brings it in while there is room. -1: nothing on offer.
int32_t InterfaceMouse::CursorForStable(Building* pStable) const {
    const int empty = pStable->IsStableEmpty(), full = pStable->IsStableFull();
    K_List<Unit*>::Node* node = nullptr;
    for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
        K_Vector3 at, nearest;
        p->GetPosition(at);
        pStable->DistanceToFootprint(at, nearest);
        if (!UnitReaches(p, nearest)) continue;
        if (!p->IsPeasant()) {
            // A unit that is no peasant can just take a horse, so an empty stable or a mount it
            // already has rules it out.
            if (empty || p->GetMount()) continue;
            // A herd stable lets out its herd only to the types that lead horses out.
            if (pStable->GetType() == kHerdStableType) {
                if (p->GetFollowerCapacity() > 0) return kCursorHerdRiders;
            } else if (p->CanRideHorses()) {
                return kCursorMount;
            }
            continue;
        }
        const Unit* pHorse = p->GetClaimedHorse();
        // A peasant is offered a horse while it has claimed none; with a claimed one it can bring
        // it in, but only when that is of the mountable type. A claimed wild horse therefore gets
        // no return cursor here.
        if (!pHorse && !empty) return kCursorMount;
        if (pHorse && !full && pHorse->m_Type == kHorseType) return kCursorReturnHorse;
    }
    return -1;
}

// Peasants are left out: a boulder is worked by the other units. A result of -1 lets EvaluateUnits
// go on with the rice and movement tests.
int32_t InterfaceMouse::CursorForBoulder(Object* pObject) const {
    K_List<Unit*>::Node* node = nullptr;
    for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
        if (p->IsPeasant() || p->IsDeadOrDying()) continue;
        if (UnitReaches(p, pObject->m_Position)) return kCursorBoulder;
    }
    return -1;
}

// An own unit of a type that may be taken in, by a selected unit of a type that takes units in:
// one of kind 2 only while its type offers the gear that taking in gives and it does not carry
// that gear already.
int32_t InterfaceMouse::CursorForTakingIn(Unit* pTarget) const {
    // A target that already sits inside a building is refused before the selection is walked.
    if (pTarget->m_Player != LocalPlayer() || !pTarget->GetActionTargetFlag() || pTarget->m_Garrisoned) return -1;
    K_List<Unit*>::Node* node = nullptr;
    for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
        if (p == pTarget || p->m_Player != pTarget->m_Player || !p->GetActionFlag()) continue;
        if (TypeKind(p) == 2) {
            const Data_RiziruGear* pGear = p->FindRiziruGearOfKind(kTakenInGearKind);
            // The carried gear is compared by its type with what the unit's record offers. The
            // same gear means the unit has taken one in already, and another selected unit may
            // still answer.
            if (!pGear || (p->m_pRiziruGear && p->m_pRiziruGear->m_GearType == pGear->m_Id)) continue;
        }
        return kCursorFollow;
    }
    return -1;
}

// Expansion games: a selected bearer with bound units left hands one to an allied unit of its
// own player that takes bound units (kinds 1 and 5) and has room for another.
int32_t InterfaceMouse::CursorForHandOver(Unit* pTarget) const {
    if (!gInterface2D.m_bExpansion || pTarget->IsDeadOrDying()) return -1;
    const int32_t kind = TypeKind(pTarget);
    // The count is made signed to compare with the capacity. With room for 3, two followers pass
    // and three refuse; a capacity of 0 refuses even with none.
    if ((kind != 1 && kind != 5) || int32_t(pTarget->m_Followers.GetCount()) >= pTarget->GetFollowerCapacity())
        return -1;
    K_List<Unit*>::Node* node = nullptr;
    for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node))
        if (p != pTarget && p->m_Type == kBearerType && !p->IsDeadOrDying() && p->m_Followers.GetCount() > 0 &&
            p->m_Player == pTarget->m_Player) {
            GetInterfaceSeams().SetInfoKind(30, nullptr, kNoHandle);
            return kCursorHandOver;
        }
    return -1;
}

// What a living unit under the pointer asks of the selection before an attack: to be taken in,
// a captive to free, a horse to mount or to claim, a creature left alone.
int32_t InterfaceMouse::CursorForTargetUnit(Unit* pTarget) const {
    // The order matters: an own unit that can be taken in is settled before the horse and creature
    // tests. A horse of either type ends in its own cursor or the arrow, so it never reaches the
    // caller's attack test. A captive nobody selected can free falls through to the tests after
    // it.
    const int32_t takenIn = CursorForTakingIn(pTarget);
    if (takenIn != -1) return takenIn;
    K_List<Unit*>::Node* node = nullptr;
    if (pTarget->IsSlave()) {
        for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node))
            if (p->m_Player == LocalPlayer() && p->CanFreeCaptives()) return kCursorFreeCaptive;
    }
    if (pTarget->m_Type == kHorseType) {
        node = nullptr;
        for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node))
            if (p->CanMountHorse(pTarget)) return kCursorMount;
        return kCursorArrow;
    }
    if (pTarget->m_Type == kWildHorseType) {
        node = nullptr;
        for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node))
            if (p->GetClaimedHorse() == pTarget || p->CanLeadHorse(pTarget)) return kCursorClaimHorse;
        return kCursorArrow;
    }
    if (pTarget->IsCreature()) return kCursorArrow;
    return -1;
}

// A building image under the pointer: an enemy's is attacked; an ally's or the player's own
// takes peasants to its well, its hut (with what they carry) or its repair; the player's own
// also trains or takes in the units it serves.
int32_t InterfaceMouse::CursorForBuilding(Building* pBuilding, const K_Vector3& point, int ground,
                                          uint32_t modifiers) const {
    // Buildings of owner 9 are not attacked even though that owner is no ally; they go on to the
    // uses an ally's building offers.
    const int32_t owner = pBuilding->GetOwner();
    if (!gPlayerManager.AreAllies(owner, LocalPlayer()) && owner != 9)
        return ground ? EvaluateAttack(nullptr, pBuilding, point) : kCursorCannot;
    if (!ground) return kCursorCannot;
    const int damaged = pBuilding->IsUnderConstruction() || IsBuildingDamaged(pBuilding);
    // A standing training building takes peasants in to be trained. An unfinished one is built,
    // and an ally's damaged one mended, by the click: those show the repair cursor below.
    int32_t trainees = kCursorCannot;
    // An ally's damaged building is kept out of this test so that its repair can show. The result
    // is kept when no peasant reaches it: move or cannot is what an ally's building shows if it
    // serves no other purpose.
    if (IsTrainingType(pBuilding) && pBuilding->IsComplete() && !(owner != LocalPlayer() && damaged)) {
        trainees = CursorForPeasants(kCursorTrainingTarget, point);
        if (trainees == kCursorTrainingTarget) return trainees;
    }
    if (owner != LocalPlayer()) {
        if (pBuilding->IsWell(1)) return CursorForPeasants(kCursorWater, point);
        if (pBuilding->IsPeasantHut()) return CursorForHutDelivery(point);
        if (damaged) return CursorForPeasants(kCursorRepair, point);
        return trainees;
    }
    // For an own building the first use that fits wins: stable, training, well, delivery to a hut,
    // repair, walking to a hut, and last the general building cursor. Moving one of these tests
    // changes what a click does, since IssueCommand acts on the cursor.
    if (pBuilding->IsStable(1)) {
        const int32_t stable = CursorForStable(pBuilding);
        if (stable != -1) return stable;
    }
    const int32_t training = CursorForTraining(pBuilding, modifiers);
    if (training != -1) return training;
    if (pBuilding->IsWell(1)) return CursorForPeasants(kCursorWater, point);
    if (pBuilding->IsPeasantHut()) {
        const int32_t delivery = CursorForHutDelivery(point);
        // Only a real delivery decides here. A move or cannot result is dropped so that a damaged
        // hut can still show the repair cursor to peasants that carry nothing.
        if (delivery != kCursorCannot && delivery != kCursorMove) return delivery;
    }
    if (damaged) return CursorForPeasants(kCursorRepair, point);
    if (pBuilding->IsPeasantHut()) return CursorForPeasants(kCursorMove, point);
    K_List<Unit*>::Node* node = nullptr;
    GetInterfaceSeams().SetInfoKind(23, FirstSelected(node), pBuilding->GetHandle());
    return kCursorBuildingAction;
}

// The tests run from the most specific to plain movement and the first match returns. The
// selection must not be empty, as its first unit is read at once; EvaluateHover makes sure of
// that. A selection that belongs to another player gets just the arrow.
int32_t InterfaceMouse::EvaluateUnits(int overConsole, uint32_t modifiers) {
    Interface2D& ui = gInterface2D;
    K_List<Unit*>::Node* node = nullptr;
    Unit* pFirst = FirstSelected(node);
    if (pFirst->m_Player != LocalPlayer()) return kCursorArrow;
    Building* pBuilding = overConsole ? nullptr : GetBuildingAtPointer(m_PointerX, m_PointerY);
    // While a target mode is armed, the normal meanings are off: mode 2 answers for a building
    // that needs work and mode 3 below for a rice field, with the arrow everywhere else.
    if (ui.m_bTargetModeArmed && ui.m_TargetMode == 2) {
        if (pBuilding && !gPlayerManager.AreEnemies(pBuilding->GetOwner(), LocalPlayer()) &&
            (pBuilding->IsUnderConstruction() || IsBuildingDamaged(pBuilding)))
            return kCursorRepair;
        return kCursorArrow;
    }
    if (ui.m_bTargetModeArmed && ui.m_TargetMode == 3) {
        const Object* pObject = overConsole ? nullptr : GetObjectAtPointer(m_PointerX, m_PointerY);
        return pObject && pObject->IsRiceField() ? kCursorRiceMode : kCursorArrow;
    }
    if (m_bGuardPending) return kCursorGuard;

    K_Vector3 point;
    // The point holds a usable value only when this is nonzero, so the flag travels with it into
    // CursorForBuilding and is tested before the point is used further down.
    const int ground = GetGroundPoint(m_PointerX, m_PointerY, &point);
    // A portrait on the console stands for its unit, so it is asked before the world. This is the
    // one way a target counts while the pointer is over the console.
    Unit* pTarget = GetInterfaceSeams().GetPortraitUnitAt(m_PointerX, m_PointerY);
    const int fromPortrait = pTarget != nullptr;
    if (!pTarget && !overConsole) pTarget = GetUnitAtPointer(m_PointerX, m_PointerY, 1);
    if (pTarget && pTarget->IsDead()) pTarget = nullptr;
    if (pTarget && (!overConsole || fromPortrait)) {
        const int32_t own = CursorForTargetUnit(pTarget);
        if (own != -1) return own;
        // An enemy inside a building is reached through the building.
        const int allied = gPlayerManager.AreAllies(pTarget->m_Player, LocalPlayer());
        if (!allied && !pTarget->m_Garrisoned) {
            K_Vector3 at;
            pTarget->GetPosition(at);
            return EvaluateAttack(pTarget, nullptr, at);
        }
        // A wounded ally whose type takes healing: a healer of the selection heals it.
        const Data_Units* pRow = pTarget->GetTypeRecord();
        // Health also has 16 fraction bits. Two points of slack avoid a heal cursor for a scratch:
        // with a maximum of 100, 97 whole points qualify and 98 do not.
        if ((pTarget->m_Health >> 16) < pTarget->GetMaxHealth(pTarget) - 2 && pRow && !pRow->m_NeverHealed) {
            node = nullptr;
            for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node))
                if (CanHealNow(p)) return kCursorHeal;
        }
        if (allied) {
            const int32_t handOver = CursorForHandOver(pTarget);
            if (handOver != -1) return handOver;
        }
    }
    // Everything below looks into the world behind the pointer, which the console covers; only
    // portraits were allowed to pass this point.
    if (overConsole) return kCursorArrow;
    if (pBuilding) return CursorForBuilding(pBuilding, point, ground, modifiers);
    if (!ground) return kCursorCannot;
    // A planned building of the player's that was never laid: peasants are sent to lay it again.
    if (IsOwnPlannedImage(GetBuildingImageAtPointer(m_PointerX, m_PointerY))) return CursorForPeasants(kCursorRepair, point);
    if (Object* pObject = GetObjectAtPointer(m_PointerX, m_PointerY)) {
        // With an attack armed, a boulder is a target. Without one it is worked, provided it lies
        // nearly still, at a speed below 0.1; a rolling one is passed over and the later tests
        // decide.
        if (m_bAttackPending) {
            if (pObject->IsBoulder()) return EvaluateAttack(nullptr, nullptr, pObject->m_Position);
        } else if (pObject->IsBoulder() && pObject->m_Velocity.Length() < 0.1f) {
            const int32_t cursor = CursorForBoulder(pObject);
            if (cursor != -1) return cursor;
        } else if (pObject->IsRiceLoad() || pObject->IsWaterLoad()) {
            return CursorForPeasants(kCursorPickUpLoad, pObject->m_Position);
        }
        if (pObject->HasRiceAnyClaim()) return CursorForPeasants(kCursorRice, pObject->m_Position);
    }
    // Destructible scenery is a target only with an attack armed. A plain right click on it goes
    // on to the movement test, so units are not sent to strike scenery by accident.
    if (m_bAttackPending) {
        StaticObject* pStatic = GetStaticObjectAtPointer(m_PointerX, m_PointerY);
        if (pStatic && pStatic->IsDestructible()) return EvaluateAttack(nullptr, nullptr, pStatic->m_Position, pStatic);
    }
    // A magic object of a foe's that takes damage (found only where the local player sees it).
    const MagicObject* pMagic = GetMagicObjectAtPointer(m_PointerX, m_PointerY);
    if (IsAttackableMagicObject(pMagic)) return EvaluateAttack(nullptr, nullptr, pMagic->m_Position, nullptr, pMagic);
    if (Unit* pDead = GetDeadUnitAtPointer(m_PointerX, m_PointerY)) {
        // Unit types whose body a unit of kind 19 cannot tend, among them both horse types. The
        // list does not bind the raiser, whose test below leaves remains out.
        static const int32_t kNoRemains[] = {79, 81, 82, 129, 133, 134};
        const int remains = !pDead->IsCreature() &&
                            std::find(std::begin(kNoRemains), std::end(kNoRemains), pDead->m_Type) == std::end(kNoRemains);
        node = nullptr;
        for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
            if (remains && TypeKind(p) == 19) return kCursorDeadUnit;
            // The expansion's raiser calls any fallen unit back.
            if (gInterface2D.m_bExpansion && p->m_Type == kRaiserType) return kCursorRaiseDead;
        }
    }
    // Water: a peasant that has a source of this water body (or, where the body has none, a
    // natural source) within its pathing category's reach fetches from it.
    int32_t body = 0;
    if (GetWaterBodyAt(point, &body)) {
        node = nullptr;
        for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
            const Data_Units* pRow = p->GetTypeRecord();
            if (!p->IsPeasant() || !pRow) continue;
            const int32_t category = pRow->m_PathingCategory;
            const StaticObject* pSource =
                gPeasantManager.WaterBodyHasSource(body)
                    ? gPeasantManager.FindNearestSourceOfWaterBody(p->m_Position.x, p->m_Position.y, body, category)
                    : gPeasantManager.FindNearestNaturalWaterSource(p->m_Position.x, p->m_Position.y, category);
            if (pSource) return kCursorWater;
        }
    }
    // Plain movement is the last resort: one unit that reaches the point is enough, even if the
    // rest of the selection cannot.
    node = nullptr;
    for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node))
        if (UnitReaches(p, point)) return kCursorMove;
    return kCursorCannot;
}

int32_t InterfaceMouse::EvaluateBuilding(int overConsole) {
    if (overConsole || gSelectionManager.IsSelectedBuildingForeign()) return kCursorArrow;
    // The handle is looked up again on each call, as the building may have gone since it was
    // selected; a null or foreign one gives the arrow.
    Building* pSelected = gBuildingManager.GetBuildingByHandle(gSelectionManager.GetSelectedBuilding(), 0);
    if (!pSelected || pSelected->GetOwner() != LocalPlayer()) return kCursorArrow;
    K_Vector3 point, from;
    const int ground = GetGroundPoint(m_PointerX, m_PointerY, &point);
    const Interface2D& ui = gInterface2D;
    // Choosing where the building's docked units are sent: for type 3 ground the player sees,
    // for the others ground within its owner's clan's radius (and not at the building itself).
    if (ui.m_bTargetModeArmed && ui.m_TargetMode == 4) {
        if (!ground) return kCursorArrow;
        if (pSelected->IsType3())
            return GetInterfaceSeams().IsPointVisible(point.x, point.y) ? kCursorDockingTarget : kCursorArrow;
        const Player* pOwner = gPlayerManager.GetPlayer(pSelected->GetOwner());
        const Data_Clans* pClan = pOwner ? gDatLoader.FindClansRecord(pOwner->GetClan()) : nullptr;
        pSelected->GetPosition(from);
        const float d = SquaredGroundDistance(from, point), r = pClan ? pClan->m_DockingTargetRadius : 0.0f;
        // Distances are squared: at least 2 units from the building and at most the clan's radius.
        // With a radius of 30, a squared distance between 4 and 900 passes. Without a clan record
        // the radius is 0 and no point can pass.
        return d >= 4.0f && d <= r * r ? kCursorDockingTarget : kCursorArrow;
    }
    if (!ground) return kCursorCannot;
    // A watchtower's occupant crosses to another empty complete tower of the player's that no
    // unit is on its way into.
    if (pSelected->IsComplete() && pSelected->GetType() == kWatchtowerType && pSelected->m_Occupant != kNoHandle) {
        Building* pOther = GetBuildingAtPointer(m_PointerX, m_PointerY);
        if (pOther && pOther != pSelected && pOther->IsComplete() && pOther->GetType() == kWatchtowerType &&
            pOther->GetOwner() == LocalPlayer() && pOther->m_Occupant == kNoHandle && !IsTowerBusy(*pOther)) {
            GetInterfaceSeams().SetInfoKind(53, nullptr, pSelected->GetHandle());
            return kCursorEnter;
        }
    }
    // A peasant hut sends its peasants to a rice field or to the water.
    if (pSelected->IsPeasantHut()) {
        const Object* pObject = GetObjectAtPointer(m_PointerX, m_PointerY);
        if (pObject && pObject->IsRiceField()) return kCursorRice;
        int32_t body = 0;
        if (GetWaterBodyAt(point, &body)) return kCursorWater;
    }
    // Another standing building of the player's where the units this one turns out have a use.
    if (Building* pOther = GetBuildingAtPointer(m_PointerX, m_PointerY);
        pOther && pOther != pSelected && pOther->GetOwner() == LocalPlayer() && pOther->IsComplete() &&
        !pOther->IsDestroyed() && CanUseAbilityOn(*pSelected, *pOther))
        return kCursorEnter;
    // The test starts from the building's own position with the finder of category 0, since the
    // units that will walk to the rally point need not exist yet.
    pSelected->GetPosition(from);
    PathFinder* pFinder = GetUnitPathFinders().Get(0);
    const int32_t cursor = pFinder && pFinder->CanReach(from, point) ? kCursorBuildingMove : kCursorCannot;
    GetInterfaceSeams().SetInfoKind(28, nullptr, pSelected->GetHandle());
    return cursor;
}

// Order of claims: a placement owns the pointer except over the console, then selected units, then
// a selected building. While switched off, the last cursor is repeated.
int32_t InterfaceMouse::EvaluateHover(int overConsole) {
    if (!m_bEnabled) return m_HoverCursor;
    if (m_bPlacing && !overConsole) return m_PlacementCursor;
    if (gSelectionManager.GetSelectionCount()) return EvaluateUnits(overConsole, GetKeyModifiers());
    if (gSelectionManager.HasSelectedBuilding()) return EvaluateBuilding(overConsole);
    return kCursorArrow;
}

// ---- Per frame ----

void InterfaceMouse::Update(uint32_t time) {
    if (!m_bEnabled) return;
    m_Time = time;
    int32_t width = 0, height = 0;
    InterfaceSeams& seams = GetInterfaceSeams();
    seams.GetDisplaySize(&width, &height);
    int32_t x = m_PointerX, y = m_PointerY;
    GetMousePosition(&x, &y);
    // Keeps the pointer on the display: at a width of 800, 805 becomes 799 and -3 becomes 0. The
    // picks below take these pixels as they are.
    x = x < 0 ? 0 : (x >= width ? width - 1 : x);
    y = y < 0 ? 0 : (y >= height ? height - 1 : y);
    const int moved = x != m_PointerX || y != m_PointerY;
    // Gathers movement over the frames instead of replacing it, so a frame without movement does
    // not wipe out an earlier one. A press sets it too.
    m_bPointerMoved |= moved;
    m_PointerX = x;
    m_PointerY = y;
    const int overConsole = gInterface2D.IsPixelOverConsole(x, y);
    const uint32_t modifiers = GetKeyModifiers();

    // This runs before UpdatePlacement, so during a placement it shows the cursor that the
    // previous frame worked out.
    m_HoverCursor = EvaluateHover(overConsole);
    // The console's update shows the cursor; without a console the hover cursor shows as it is.
    if (m_HoverCursor >= 0 && !Console::GetScreen()) gInterface2D.SetCursor(m_HoverCursor);
    if (moved) gInterface2D.GetLayer(gInterface2D.m_ActiveLayer).OnMouseMove(x, y, modifiers);
    // Layers have been told of the movement; from here on the work concerns the game view and
    // needs the console to be active.
    if (!gInterface2D.m_bConsoleActive) return;
    PickRay ray;
    const int rayed = !overConsole && GetPickRay(x, y, &ray);
    if (rayed) gUnitManager.UpdateHoverAtCursor(ray);
    // The building under the mouse is highlighted while the pointer stays on it.
    const Building* pHovered =
        rayed && gBuildingManager.IsInitialised() ? PickBuildingOnRay(ray) : nullptr;
    const uint32_t hovered = pHovered ? pHovered->GetHandle() : kNoBuilding;
    // The highlight is set only when it changes. No hit gives kNoBuilding, so leaving a building
    // clears its highlight the same way.
    if (hovered != gSelectionManager.GetHighlightedBuilding()) gSelectionManager.SetHighlightedBuilding(hovered);

    UpdatePlacement();
    // No drag may begin during a placement, where moving with the button held turns the ghost, nor
    // while the camera is locked.
    if (seams.IsCameraLocked() || m_bPlacing) return;
    const uint32_t now = Now();
    // A left drag needs movement past the threshold on either axis and a press that began off the
    // console, so pulling at a console control never opens a selection box. The box is anchored at
    // the press, not at the pixel where the threshold was passed.
    if (m_bLeftDown && !m_bRightDrag && !m_bLeftDrag && now - m_LeftDownTime > 0 &&
        (std::abs(x - m_LeftDownPos[0]) > m_LeftDragThreshold || std::abs(y - m_LeftDownPos[1]) > m_LeftDragThreshold) &&
        !gInterface2D.IsPixelOverConsole(m_LeftDownPos[0], m_LeftDownPos[1])) {
        m_bLeftDrag = 1;
        m_DragStart[0] = m_LeftDownPos[0];
        m_DragStart[1] = m_LeftDownPos[1];
    }
    // Left and right drags exclude each other: whichever starts first blocks the other until it
    // ends.
    if (m_bRightDown && !m_bLeftDrag && !m_bRightDrag && now - m_RightDownTime > kRightDragDelay &&
        (std::abs(x - m_RightDownPos[0]) > m_RightDragThreshold || std::abs(y - m_RightDownPos[1]) > m_RightDragThreshold)) {
        m_bRightDrag = 1;
        m_DragStart[0] = m_RightDownPos[0];
        m_DragStart[1] = m_RightDownPos[1];
    }
    // Turning the camera with the mouse uses the same movement, so a drag in progress is dropped
    // every frame while it lasts.
    if (seams.IsCameraMouseTurning()) m_bLeftDrag = m_bRightDrag = 0;
    // Shows which units the box would take. The bottom edge is held inside the game view. The
    // corners go in as start and current pixel, so the rectangle can run backwards;
    // ProjectBoundsToScreen puts them in order itself.
    if (m_bLeftDrag && GetPickRay(x, y, &ray)) {
        int32_t bottom = y;
        gInterface2D.ClampToGameView(&bottom);
        const ScreenRect rect{float(m_DragStart[0]), float(m_DragStart[1]), float(x), float(bottom)};
        gUnitManager.UpdateHoverInRect(ray, rect);
    }
}

// ---- Buttons ----

void InterfaceMouse::ButtonCallback(uint32_t button, uint32_t kind, int32_t x, int32_t y,
                                    uint32_t modifiers, void* pUser) {
    // The user pointer must be an InterfaceMouse that outlives the registration of this callback;
    // it is used without a check.
    InterfaceMouse& self = *static_cast<InterfaceMouse*>(pUser);
    // Off the in-game layer (the front end, the overmap) the buttons are the screens' alone: the
    // mouse interface, off outside a game, would drop them.
    if (gInterface2D.m_ActiveLayer != 0) {
        gInterface2D.ForwardButton(button, kind, x, y, modifiers);
        return;
    }
    // On the in-game layer each handler forwards the event to the screens itself, at the point
    // where its own state is ready for it. Buttons other than 0 and 2 are ignored here.
    if (button == 0) {
        if (kind == kInputDown) self.OnLeftDown(x, y, modifiers);
        else if (kind == kInputUp) self.OnLeftUp(x, y, modifiers);
        else self.OnLeftDoubleClick(x, y, modifiers);
    } else if (button == 2) {
        if (kind == kInputDown) self.OnRightDown(x, y, modifiers);
        else if (kind == kInputUp) self.OnRightUp(x, y, modifiers);
        else self.OnRightDoubleClick(x, y, modifiers);
    }
}

void InterfaceMouse::OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) {
    // While switched off, a left press is still taken over the console or with a menu open, so
    // those stay usable. OnLeftUp uses the same test, which keeps presses and releases paired.
    if (!m_bEnabled && !gInterface2D.IsPixelOverConsole(x, y) && !gInterface2D.m_bMenuOpen) return;
    m_bLeftDown = 1;
    m_bPointerMoved = 1;
    m_LeftDownTime = Now();
    m_LeftDownPos[0] = x;
    m_LeftDownPos[1] = y;
    m_PointerX = x;
    m_PointerY = y;
    gInterface2D.ForwardButton(0, kInputDown, x, y, modifiers);
}

void InterfaceMouse::OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) {
    if (!m_bEnabled && !gInterface2D.IsPixelOverConsole(x, y) && !gInterface2D.m_bMenuOpen) return;
    m_bLeftDown = 0;
    // A left release calls off an armed guard or attack. This happens before the release is
    // forwarded, so a console control that arms one in answer to the same release keeps it.
    m_bGuardPending = 0;
    m_bAttackPending = 0;
    m_bMinimapDrag = 0;
    gInterface2D.ForwardButton(0, kInputUp, x, y, modifiers);
    if (!gInterface2D.m_bConsoleActive) return;
    m_PointerX = x;
    m_PointerY = y;
    const int overConsole = gInterface2D.IsPixelOverConsole(x, y);
    const int pressOverConsole = gInterface2D.IsPixelOverConsole(m_LeftDownPos[0], m_LeftDownPos[1]);
    if (m_bPlacing && m_PlacementButton == 0) {
        if (m_bPlacementValid) PlaceBuilding(modifiers);
        return;
    }
    // The release that ends a double click is swallowed; otherwise it would select a single unit
    // and undo the selection of all units alike.
    if (m_bLeftDoubleClick) {
        m_bLeftDoubleClick = 0;
        return;
    }
    const int turning = GetInterfaceSeams().IsCameraMouseTurning();
    // Everything but a cancelling release goes through selection: no placement, another cancel
    // button, or a release over the console, where a placement must survive the use of a control.
    if (!m_bPlacing || m_CancelButton != 0 || overConsole) {
        // A click counts only if both press and release were off the console and no drag took
        // place. Right below, a box asks only that its press was off the console, so it may end
        // over it, where SelectInBox cuts it at the view's edge.
        if (!m_bRightDrag && !overConsole && !pressOverConsole && !turning && !m_bLeftDrag)
            SelectAtPointer(x, y);
        if (m_bLeftDrag && !pressOverConsole && !turning) SelectInBox(x, y);
        m_bLeftDrag = 0;
    } else {
        CancelAction();
    }
}

void InterfaceMouse::OnLeftDoubleClick(int32_t x, int32_t y, uint32_t modifiers) {
    gInterface2D.ForwardButton(0, kInputDoubleClick, x, y, modifiers);
    // Set before the early return, so the release that follows is swallowed even when the double
    // click fell on the console.
    m_bLeftDoubleClick = 1;
    if (m_bRightDrag || gInterface2D.IsPixelOverConsole(x, y)) return;
    PickRay ray;
    if (GetPickRay(x, y, &ray)) gUnitManager.ClickSelectAllLike(ray);
}

// Unlike the left press this has no enabled test; the order it may lead to is stopped later in
// IssueCommand.
void InterfaceMouse::OnRightDown(int32_t x, int32_t y, uint32_t modifiers) {
    m_bRightDown = 1;
    m_bPointerMoved = 1;
    m_RightDownTime = Now();
    m_RightDownPos[0] = x;
    m_RightDownPos[1] = y;
    m_PointerX = x;
    m_PointerY = y;
    gInterface2D.ForwardButton(2, kInputDown, x, y, modifiers);
}

void InterfaceMouse::OnRightUp(int32_t x, int32_t y, uint32_t modifiers) {
    m_bRightDown = 0;
    gInterface2D.ForwardButton(2, kInputUp, x, y, modifiers);
    if (!gInterface2D.m_bConsoleActive) return;
    // The double click has already given its order, so the release after it must not give a second
    // one.
    if (m_bRightDoubleClick) {
        m_bRightDoubleClick = 0;
        return;
    }
    m_PointerX = x;
    m_PointerY = y;
    const int overConsole = gInterface2D.IsPixelOverConsole(x, y);
    if (m_bPlacing && m_PlacementButton == 2) {
        if (m_bPlacementValid) PlaceBuilding(modifiers);
        return;
    }
    if (!m_bPlacing || m_CancelButton != 2 || overConsole) {
        // The smart order is given when no left drag runs and no guard or attack is armed; over
        // the console it needs a portrait under the pointer.
        if (!m_bLeftDrag && !m_bGuardPending && !m_bAttackPending &&
            (!overConsole || GetInterfaceSeams().GetPortraitUnitAt(x, y))) {
            // The cursor is worked out afresh at the release pixel, because IssueCommand acts on
            // it and the pointer may have moved since the last frame.
            m_HoverCursor = EvaluateHover(overConsole);
            IssueCommand(modifiers);
        }
        m_bRightDrag = 0;
        // An armed order takes the place of the smart one above and may be given over the ground
        // the smart order would read otherwise. Guard is asked first; each clears its own flag
        // when done.
        if (m_bGuardPending) IssueGuard(modifiers);
        else if (m_bAttackPending) IssueAttack(modifiers);
    } else {
        CancelAction();
    }
}

void InterfaceMouse::OnRightDoubleClick(int32_t x, int32_t y, uint32_t modifiers) {
    gInterface2D.ForwardButton(2, kInputDoubleClick, x, y, modifiers);
    m_bRightDoubleClick = 1;
    if (m_bLeftDrag || gInterface2D.IsPixelOverConsole(x, y)) return;
    m_PointerX = x;
    m_PointerY = y;
    // The console was ruled out above, hence the 0. Adding the Alt modifier to the order is what
    // sets a double click apart from a single one.
    m_HoverCursor = EvaluateHover(0);
    IssueCommand(modifiers | kModAlt);
}

void InterfaceMouse::SelectAtPointer(int32_t x, int32_t y) {
    PickRay ray;
    if (!GetPickRay(x, y, &ray)) return;
    gUnitManager.ClickSelect(ray);
    // Units have precedence: a building is selected only if the click left no unit selected.
    if (gSelectionManager.GetSelectionCount()) return;
    if (Building* pBuilding = GetBuildingAtPointer(x, y)) gSelectionManager.SelectBuilding(pBuilding->GetHandle());
}

void InterfaceMouse::SelectInBox(int32_t x, int32_t y) {
    PickRay ray;
    if (!GetPickRay(x, y, &ray)) return;
    int32_t bottom = y;
    gInterface2D.ClampToGameView(&bottom);
    // The corners are put in order here, since a box can be pulled in any direction: from (300,
    // 200) to (100, 400) it becomes 100, 200, 300, 400, as long as the view reaches down to 400.
    const ScreenRect rect{float(std::min(m_DragStart[0], x)), float(std::min(m_DragStart[1], bottom)),
                          float(std::max(m_DragStart[0], x)), float(std::max(m_DragStart[1], bottom))};
    gUnitManager.BoxSelect(ray, rect, 0);
}

// Limits one unit type alone; a null unit or any other type passes. Type 126 walks to its aim, so
// the spot needs ground without a building that is passable and can be reached from where the unit
// stands.
int InterfaceMouse::IsGearPointAllowed(Unit* pUnit, int32_t x, int32_t y) const {
    if (!pUnit || pUnit->m_Type != kPointGearUnitType) return 1;
    PathFinder* pFinder = pUnit->m_pPathFinder ? pUnit->m_pPathFinder : pUnit->GetCategoryFinder();
    K_Vector3 point;
    if (!pFinder || !GetGroundPoint(x, y, &point) || GetBuildingAtPointer(x, y)) return 0;
    return pFinder->IsPointPassable(point) && pFinder->CanReach(pUnit->m_Position, point);
}

// ---- Orders ----

void InterfaceMouse::IssueCommand(uint32_t modifiers) {
    if (!m_bEnabled) return;
    const uint16_t mods = uint16_t(modifiers);
    K_Vector3 point;
    const int ground = GetGroundPoint(m_PointerX, m_PointerY, &point);
    Unit* pTarget = GetInterfaceSeams().GetPortraitUnitAt(m_PointerX, m_PointerY);
    if (!pTarget) pTarget = GetUnitAtPointer(m_PointerX, m_PointerY, 1);
    Building* pBuilding = GetBuildingAtPointer(m_PointerX, m_PointerY);
    // The order follows the cursor, not a fresh judgement, so what the player saw is what happens.
    // OnRightUp and OnRightDoubleClick renew it just before the call; through IssueAttack it is
    // the one from the last Update.
    const int32_t cursor = m_HoverCursor;
    K_List<Unit*>::Node* node = nullptr;
    if (Unit* pFirst = FirstSelected(node)) {
        // Picks the words the first selected unit speaks; a cursor without an entry stays at -1
        // and is silent. This comes before the order and does not depend on whether one is sent.
        int32_t kind = -1;
        if (cursor >= 1 && cursor <= 8) kind = 4;
        else if (cursor == kCursorTrainingTarget) kind = 16;
        else if (cursor == kCursorRepair) kind = 23;
        else if (cursor == kCursorWater) kind = 15;
        else if (cursor == kCursorHerdRiders || cursor == kCursorMount) kind = 20;
        else if (cursor == kCursorRice || cursor == kCursorClaimHorse) kind = 18;
        else if (cursor == kCursorHeal || cursor == kCursorPickUpLoad || cursor == kCursorDeadUnit ||
                 cursor == kCursorMove || cursor == kCursorCannot || cursor == kCursorBoulder ||
                 cursor == kCursorHutRice || cursor == kCursorHutWater || cursor == kCursorGuard ||
                 cursor == kCursorEnter || cursor == 51 || cursor == kCursorRiceMode ||
                 cursor == kCursorFreeCaptive)
            kind = 27;
        if (kind != -1) GetInterfaceSeams().PlayUnitSpeech(pFirst, kind);
    }
    auto move = [&]() {
        if (ground) gNetCommands.WriteMoveCommand(mods, point.x, point.y);
    };
    // Aiming a unit's gear: the click gives its target, a unit, else a building, else the ground
    // (a missed pick gives none), and the aiming ends.
    if (gInterface2D.CheckUnitCommandMode()) {
        Unit* pUnit = GetUnitByHandle(gInterface2D.m_UnitCommandHandle, 0);
        if (!IsGearPointAllowed(pUnit, m_PointerX, m_PointerY)) return; // the aiming goes on
        // The third argument tells the kind of target: 0 a unit, 2 a building, 3 a ground point. A
        // dead unit is passed over in favour of the building or the ground behind it.
        if (pTarget && !pTarget->IsDead()) gNetCommands.WriteUseRiziruGear(pUnit, pTarget, 0, nullptr, nullptr, 0.0f, 0.0f);
        else if (pBuilding) gNetCommands.WriteUseRiziruGear(pUnit, nullptr, 2, pBuilding, nullptr, 0.0f, 0.0f);
        else if (ground) gNetCommands.WriteUseRiziruGear(pUnit, nullptr, 3, nullptr, nullptr, point.x, point.y);
        gInterface2D.SetUnitCommandMode(0, 0xFFFF);
        return;
    }
    Object* pObject = GetObjectAtPointer(m_PointerX, m_PointerY);
    switch (cursor) {
    // The targets are tried in a fixed order: living unit, building, object, magic object, and
    // movement if none is left, so a target that vanished since the hover turns the attack into a
    // walk.
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        if (pTarget && !pTarget->IsDead()) gNetCommands.WriteUnitTargetCommand(mods, pTarget);
        else if (pBuilding && ground) gNetCommands.WriteBuildingTargetCommand(mods, pBuilding, point.x, point.y, 0);
        else if (pObject) gNetCommands.WriteObjectTargetCommand(mods, pObject, 0);
        else if (MagicObject* pMagic = GetMagicObjectAtPointer(m_PointerX, m_PointerY); IsAttackableMagicObject(pMagic))
            gNetCommands.WriteMagicObjectTargetCommand(mods, pMagic);
        else move();
        break;
    case kCursorWater: {
        int32_t body = 0;
        if (pBuilding && ground) gNetCommands.WriteBuildingTargetCommand(mods, pBuilding, point.x, point.y, 0);
        else if (ground && GetWaterBodyAt(point, &body))
            gNetCommands.WriteFetchWaterCommand(mods, uint16_t(body), point.x, point.y);
        else move();
        break;
    }
    case kCursorDockingTarget: {
        Building* pSelected = gBuildingManager.GetBuildingByHandle(gSelectionManager.GetSelectedBuilding(), 0);
        // A point of exactly (0, 0) counts as no target. The target mode ends after the click
        // whether or not a command was sent.
        if (pSelected && !pSelected->IsDestroyed() && pSelected->IsType3() && ground && (point.x != 0.0f || point.y != 0.0f))
            gNetCommands.WriteDockingTarget(pSelected, point.x, point.y);
        gInterface2D.SetTargetMode(4, 0);
        break;
    }
    case kCursorRepair:
        // Damage is tested again at the click, because the building may have been mended since the
        // cursor was worked out. The last argument is 1 when the order came from the armed repair
        // mode, which then ends.
        if (pBuilding && ground && (IsBuildingDamaged(pBuilding) || pBuilding->IsUnderConstruction())) {
            gNetCommands.WriteBuildingTargetCommand(mods, pBuilding, point.x, point.y,
                                                    gInterface2D.m_TargetMode == 2 ? 1 : 0);
            if (gInterface2D.m_TargetMode == 2) gInterface2D.SetTargetMode(2, 0);
        } else if (!pBuilding) {
            // The planned building is placed again where it was planned, as it was planned.
            const VisualBuilding* pImage = GetBuildingImageAtPointer(m_PointerX, m_PointerY);
            float width = 0.0f, depth = 0.0f;
            // The command takes half sizes: a footprint of 6 by 4 is sent as 3 and 2. Position and
            // rotation come from the image, not from the pointer.
            if (IsOwnPlannedImage(pImage) && Building::GetPlacementFootprint(pImage->m_BuildingType, width, depth))
                gNetCommands.WritePlaceBuilding(uint16_t(pImage->m_BuildingType), pImage->m_Position, width * 0.5f,
                                                depth * 0.5f, pImage->m_Rotation, (modifiers & kModShift) ? 1 : 0, mods);
            else if (pImage)
                move();
        }
        break;
    case kCursorBuildingMove: case kCursorTrainingTarget: case kCursorHerdRiders: case kCursorHutRice: case kCursorHutWater:
    case kCursorReturnHorse: case kCursorEnter: case 51:
        if (pBuilding && ground) gNetCommands.WriteBuildingTargetCommand(mods, pBuilding, point.x, point.y, 0);
        else if (cursor == kCursorBuildingMove) move();
        break;
    case kCursorHeal:
        if (pTarget) gNetCommands.WriteAbilityOnUnitCommand(mods, pTarget);
        break;
    case kCursorPickUpLoad: case kCursorBoulder: case kCursorRice: case kCursorRiceMode:
        if (pObject) {
            // Read before the mode is ended, as the command has to carry whether the rice mode was
            // armed.
            const int riceMode = gInterface2D.m_bTargetModeArmed && gInterface2D.m_TargetMode == 3;
            gNetCommands.WriteObjectTargetCommand(mods, pObject, uint16_t(riceMode));
            if (riceMode) gInterface2D.SetTargetMode(3, 0);
        } else {
            move();
        }
        break;
    case kCursorMove:
        move();
        break;
    case kCursorArrow:
        if (gInterface2D.IsPixelOverConsole(m_PointerX, m_PointerY)) break;
        [[fallthrough]];
    case kCursorHandOver:
        if (pTarget) gNetCommands.WriteTransferFollower(pTarget);
        break;
    case kCursorMount:
        // One cursor covers two cases: a stable with a horse inside is asked first, else the horse
        // or unit under the pointer is the target.
        if (pBuilding && pBuilding->IsStable(1) && !pBuilding->IsStableEmpty() && ground)
            gNetCommands.WriteBuildingTargetCommand(mods, pBuilding, point.x, point.y, 0);
        else if (pTarget) gNetCommands.WriteUnitTargetCommand(mods, pTarget);
        break;
    case kCursorDeadUnit: case kCursorRaiseDead:
        if (Unit* pDead = GetDeadUnitAtPointer(m_PointerX, m_PointerY)) gNetCommands.WriteUnitTargetCommand(mods, pDead);
        break;
    case kCursorFollow: case kCursorClaimHorse: case kCursorFreeCaptive:
        if (pTarget) gNetCommands.WriteUnitTargetCommand(mods, pTarget);
        break;
    case kCursorGuard:
        if (pTarget) gNetCommands.WriteUnitTargetCommand(mods, pTarget);
        else move();
        break;
    // These are the cursors for weapons without effect, so the click gives no order, not even a
    // walk.
    case 57: case 58:
        break;
    default:
        move();
        break;
    }
}

// Takes the first of unit, building and ground under the pointer. The armed state ends even when
// none was found, so a missed click is not tried again.
void InterfaceMouse::IssueGuard(uint32_t modifiers) {
    const uint16_t mods = uint16_t(modifiers);
    Unit* pTarget = GetUnitAtPointer(m_PointerX, m_PointerY, 1);
    Building* pBuilding = pTarget ? nullptr : GetBuildingAtPointer(m_PointerX, m_PointerY);
    K_Vector3 point;
    if (pTarget) gNetCommands.WriteGuardTargetCommand(mods, pTarget);
    else if (pBuilding) gNetCommands.WriteGuardTargetCommand(mods, pBuilding);
    else if (GetGroundPoint(m_PointerX, m_PointerY, &point)) gNetCommands.WriteGuardPositionCommand(mods, point.x, point.y);
    m_bGuardPending = 0;
}

void InterfaceMouse::IssueAttack(uint32_t modifiers) {
    // Units and buildings go through the smart order and so follow the hover cursor. Objects and
    // scenery below get commands of their own, as the smart order would work or pass them by.
    if (GetUnitAtPointer(m_PointerX, m_PointerY, 1) || GetBuildingAtPointer(m_PointerX, m_PointerY)) {
        IssueCommand(modifiers);
    } else if (MagicObject* pMagic = GetMagicObjectAtPointer(m_PointerX, m_PointerY)) {
        // The attack cursor showed over it: the click attacks it (the smart order refuses an
        // ally's, or one that takes no damage, by moving there).
        gNetCommands.WriteMagicObjectTargetCommand(uint16_t(modifiers), pMagic);
    } else if (Object* pObject = GetObjectAtPointer(m_PointerX, m_PointerY)) {
        gNetCommands.WriteAttackObjectCommand(uint16_t(modifiers), pObject);
    } else if (StaticObject* pStatic = GetStaticObjectAtPointer(m_PointerX, m_PointerY)) {
        gNetCommands.WriteAttackStaticObjectCommand(uint16_t(modifiers), pStatic);
    } else {
        K_Vector3 point;
        if (GetGroundPoint(m_PointerX, m_PointerY, &point))
            gNetCommands.WriteAttackPositionCommand(uint16_t(modifiers), point.x, point.y);
    }
    m_bAttackPending = 0;
}

// ---- Building placement ----

void InterfaceMouse::StartBuildingPlacement(int32_t type) {
    if (!m_bEnabled) return;
    // Drops a placement already under way, with its ghost and texture, before anything new is
    // loaded.
    CancelAction();
    InterfaceSeams& seams = GetInterfaceSeams();
    std::unique_ptr<ModelInstance> ghost;
    K_String name;
    if (!seams.MakeBuildingGhost(type, &ghost, &name)) {
        // The placement cannot show what it places: it does not start.
        const std::string message = std::string("Model Initialization Failed : (") +
                                    (name.GetNarrow() ? name.GetNarrow() : "") + ")";
        K_ReportRefusal("InterfaceMouse", message.c_str(), -1);
        return;
    }
    float width = 0.0f, depth = 0.0f;
    // Fails before any member is set, so after this return no placement is under way; the local
    // ghost frees itself.
    if (!seams.GetBuildingFootprint(type, &width, &depth)) return;
    // The first bone flagged as the attach point rests on the ground.
    if (ghost) {
        for (int bone = 0; bone < ghost->GetBoneCount(); ++bone)
            if (ghost->GetBoneFlags(bone) & kGhostAttachBoneFlag) {
                // Only the first flagged bone counts. Without one the offset stays at zero from
                // CancelAction, and the model's origin is what rests on the ground.
                m_AttachOffset = ghost->GetBonePosition(bone);
                break;
            }
    }
    m_pGhost = std::move(ghost);
    m_GhostTeamTexture = m_pGhost ? gVisualBuildingManager.GetTeamTexture(type, LocalPlayer()) : nullptr;
    // The footprint needs a device to draw with; without one the placement works and just shows no
    // footprint. The material is made once and used again by later placements.
    if (Rasterizer::IsReady()) {
        const Player* pLocal = gPlayerManager.GetPlayer(LocalPlayer());
        m_FootprintTexture = pLocal ? LoadFootprintTexture(pLocal->GetClan()) : nullptr;
        if (m_FootprintTexture) {
            if (!m_pFootprintMaterial) m_pFootprintMaterial = std::make_unique<K_Material>();
            m_pFootprintMaterial->SetTexture(m_FootprintTexture);
        }
    }
    m_PlacementType = type;
    m_Footprint[0] = width;
    m_Footprint[1] = depth;
    m_bPlacing = 1;
    // Not valid until UpdatePlacement has tested a spot, so a release that comes before then
    // places nothing.
    m_bPlacementValid = 0;
    m_PlacementCursor = kCursorCannot;
    // A box still being pulled is finished now, since the drag flags are cleared next and its
    // release would no longer select anything.
    if (m_bLeftDrag) SelectInBox(m_PointerX, m_PointerY);
    m_bLeftDrag = m_bRightDrag = 0;
}

// Each axis has its own filter. UpdatePlacement calls this once a frame for fitting, nudged and
// failing points alike, so the filters are up to date when the ghost changes from one case to
// another.
void InterfaceMouse::FeedSmoothers(const K_Vector3& point) {
    m_SmoothedPoint = K_Vector3(m_Smoothers[0].Feed(point.x), m_Smoothers[1].Feed(point.y),
                                m_Smoothers[2].Feed(point.z));
    m_bSmoothedSet = 1;
}

void InterfaceMouse::UpdatePlacement() {
    if (!m_bPlacing) return;
    const int held = m_PlacementButton == 0 ? m_bLeftDown : m_bRightDown;
    const int32_t* press = m_PlacementButton == 0 ? m_LeftDownPos : m_RightDownPos;
    // While the placing button is held the spot is frozen at the press, which leaves the pointer's
    // sideways movement free to turn the ghost.
    const int32_t px = held ? press[0] : m_PointerX, py = held ? press[1] : m_PointerY;
    K_Vector3 point;
    // Off the ground the spot turns invalid, but the placement goes on and recovers when the
    // pointer returns.
    if (!GetGroundPoint(px, py, &point)) {
        m_bPlacementValid = 0;
        return;
    }
    // The cursor says whether an own selected peasant reaches the point; without one the
    // placement ends.
    int peasants = 0;
    m_PlacementCursor = kCursorCannot;
    K_List<Unit*>::Node* node = nullptr;
    for (Unit* p = FirstSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
        if (!p->IsPeasant() || p->m_Player != LocalPlayer()) continue;
        ++peasants;
        if (UnitReaches(p, point)) {
            m_PlacementCursor = kCursorArrow;
            break;
        }
    }
    // Counts own selected peasants, whether or not they reach the point: losing the last one ends
    // the placement, while an unreachable point merely shows the cannot cursor.
    if (!peasants) {
        CancelAction();
        return;
    }
    InterfaceSeams& seams = GetInterfaceSeams();
    const Terrain* pTerrain = seams.GetTerrain();
    auto groundAt = [pTerrain](float x, float y, float otherwise) {
        return pTerrain ? pTerrain->GetHeight(x, y) : otherwise;
    };
    // A fitting point is drawn where it is; a nudged one is approached through the smoothing.
    int valid = seams.TestPlacement(m_Footprint[0], m_Footprint[1], point);
    // The filters are fed even for a fitting point, but the ghost is then set straight onto it, so
    // it follows the pointer without lag and later glides off from here.
    if (valid) {
        FeedSmoothers(point);
        m_SmoothedPoint = point;
    } else {
        K_Vector3 nudged;
        if (seams.FindNudgedPlacement(m_Footprint[0], m_Footprint[1], point, &nudged)) {
            FeedSmoothers(nudged);
            // A nudge shifts the spot sideways, so the height is read again there and the moved
            // point is tested once more before it counts as valid.
            point = K_Vector3(nudged.x, nudged.y, groundAt(nudged.x, nudged.y, nudged.z));
            valid = seams.TestPlacement(m_Footprint[0], m_Footprint[1], point);
        } else {
            FeedSmoothers(point);
        }
        m_SmoothedPoint.z = groundAt(m_SmoothedPoint.x, m_SmoothedPoint.y, m_SmoothedPoint.z);
    }
    m_PlacementPoint = point;
    // The ground must fit and a peasant must reach it; either alone is not enough for the release
    // to place.
    m_bPlacementValid = valid && m_PlacementCursor != kCursorCannot;
    if (held && m_bPlacementValid) {
        // A drag across the whole game view turns the ghost three times.
        const int32_t width = seams.GetGameViewWidth();
        // Measured from the press, so the angle starts at 0 whatever the pixel. In a view 800
        // wide, a pull of 400 to the right gives half of three turns, 1.5 turns or about 9.42
        // radians. The test guards the division.
        if (width > 0)
            m_PlacementAngle = float(m_PointerX - press[0]) / float(width) * 3.0f * 6.2831853f;
    }
    if (m_bPlacementValid) {
        // The attach bone, turned with the ghost, rests on the ground.
        const float c = std::cos(m_PlacementAngle), s = std::sin(m_PlacementAngle);
        // A turn about the vertical axis: at a quarter turn an offset of (1, 0) becomes (0, 1).
        // The height is taken at the shifted place, and the bone's own height is then subtracted
        // so that the bone, not the origin, touches the ground.
        const K_Vector3 offset(c * m_AttachOffset.x - s * m_AttachOffset.y,
                               s * m_AttachOffset.x + c * m_AttachOffset.y, m_AttachOffset.z);
        m_PlacementPoint.x += offset.x;
        m_PlacementPoint.y += offset.y;
        m_PlacementPoint.z = groundAt(m_PlacementPoint.x, m_PlacementPoint.y, m_PlacementPoint.z) - offset.z;
    }
}

void InterfaceMouse::PlaceBuilding(uint32_t modifiers) {
    const int32_t player = LocalPlayer();
    const int32_t type = m_PlacementType;
    // Cost and uniqueness are tested at the release, as both can change while the ghost is carried
    // about. A unique type is refused if one stands or is being built. A refused placement ends
    // without a command or a sound.
    if (!gPlayerManager.CanAffordBuilding(player, type) ||
        (IsUniqueBuildingType(type) && (gBuildingManager.FindBuildingOfTypeOrTransform(player, type) ||
                                        gBuildingManager.HasBuildingUnderConstruction(player, type)))) {
        CancelAction();
        return;
    }
    GetInterfaceSeams().PlayClanSound(player, 10);
    // The angle turns about the vertical axis, matching the turn that UpdatePlacement applied to
    // the attach offset, so the building stands as the ghost did.
    const K_Quaternion rotation(0.0f, 0.0f, 1.0f, m_PlacementAngle);
    gNetCommands.WritePlaceBuilding(uint16_t(type), m_PlacementPoint, m_Footprint[0] * 0.5f,
                                    m_Footprint[1] * 0.5f, rotation, (modifiers & kModShift) ? 1 : 0,
                                    uint16_t(modifiers));
    // The command has taken type, place and rotation by now, so the state can go. The placement
    // ends even with Shift held, which is just passed on in the command.
    CancelAction();
}

// ---- The local selection's picks ----

int InterfaceSelectionSeam::IsKeyPressed(int32_t key) {
    const uint32_t modifiers = GetKeyModifiers();
    // Any key other than kShift is read as Ctrl, so a caller can ask for these two only.
    return key == kShift ? (modifiers & kModShift) != 0 : (modifiers & kModCtrl) != 0;
}

void InterfaceSelectionSeam::ResetCommandMode() {
    gInterfaceMouse.m_bGuardPending = 0;
    gInterfaceMouse.m_bAttackPending = 0;
}

void InterfaceSelectionSeam::CancelMouseAction() {
    gInterfaceMouse.CancelAction();
}

namespace interface_picking {

// A box whose top lies below the ground at its centre answers no pick.
int IsBuried(const K_OrientedBox& box) {
    // Tests one spot, under the centre, and takes the half height as it stands without turning it.
    // A box at height 2 with half height 1 is buried under ground higher than 3.
    return box.m_Centre.z + box.m_HalfExtents.z < GetTerrainSeam().GetHeight(box.m_Centre.x, box.m_Centre.y);
}

// Pick box i of the unit's model where the screen shows the unit: at its drawn placement while
// the frame draws it, else where it stands.
int PlacedPickBox(const Unit* pUnit, uint32_t i, K_OrientedBox& out) {
    // Returns 0 past the last pick box, which is how the loops below find their end; a model
    // without pick boxes is therefore never hit.
    AttachBox box;
    if (!pUnit->m_Model.GetAttachPoint(kAttachKindPickBox, i, box)) return 0;
    // These start as the unit's standing placement and are replaced only if the unit has a drawn
    // one, so both cases share the code below.
    K_Vector3 position = pUnit->m_Position;
    K_Quaternion rotation = pUnit->m_Orientation;
    gUnitDrawing.GetDrawnPlacement(pUnit, position, rotation);
    K_Matrix placement;
    placement.SetRotationTranslation(rotation, position);
    out = K_OrientedBox();
    out.m_Centre = box.m_Centre;
    out.m_HalfExtents = box.m_HalfExtents;
    out.Transform(placement);
    return 1;
}

} // namespace interface_picking

int InterfaceMouse::ProjectBoxToScreen(const K_OrientedBox& box, float out[4]) {
    if (interface_picking::IsBuried(box)) return 0;
    const K_Vector3& h = box.m_HalfExtents;
    const float radius = std::max(h.x, std::max(h.y, h.z)) * 2.0f * 1.4142135f / 2.0f;
    if (Rasterizer::IsReady() && !Rasterizer::TestSphere(&box.m_Centre, radius, nullptr)) return 0;
    K_Vector3 corners[8];
    std::copy_n(box.GetCorners(), 8, corners); // the corners' scratch is shared
    InterfaceSeams& seams = GetInterfaceSeams();
    for (int i = 0; i < 8; ++i) {
        float x = 0.0f, y = 0.0f;
        // One corner that cannot be projected refuses the whole box, since the extent of the rest
        // would be wrong.
        if (!seams.ProjectToScreen(corners[i], &x, &y)) return 0;
        // The first corner sets all four values, so the caller need not prepare the array. It
        // holds left, top, right and bottom, and must not be read when 0 is returned.
        if (i == 0 || x < out[0]) out[0] = x;
        if (i == 0 || y < out[1]) out[1] = y;
        if (i == 0 || x > out[2]) out[2] = x;
        if (i == 0 || y > out[3]) out[3] = y;
    }
    return 1;
}

int InterfaceMouse::ProjectBoundsToScreen(const K_OrientedBox& box, const ScreenRect& rect) {
    float r[4];
    if (!ProjectBoxToScreen(box, r)) return 0;
    // The rectangle's corners may come in any order. Touching edges count as overlap: a box from
    // 100 to 140 meets a rectangle that starts at 140.
    return r[2] >= std::min(rect.m_X0, rect.m_X1) && r[0] <= std::max(rect.m_X0, rect.m_X1) &&
           r[3] >= std::min(rect.m_Y0, rect.m_Y1) && r[1] <= std::max(rect.m_Y0, rect.m_Y1);
}

// Only what lies ahead of the eye is hit (the box test takes the whole line).
int InterfaceSelectionSeam::HitTestModel(Unit* pUnit, const PickRay& ray) {
    K_Vector3 d = ray.m_Direction;
    const float length = d.Length();
    // Written as a negated comparison so that a length that is not a number is refused too. The
    // direction is then brought to length 1, whatever scale the ray came with.
    if (!pUnit || !(length > 0.0f) || !std::isfinite(length)) return 0;
    d *= 1.0f / length;
    K_OrientedBox box;
    for (uint32_t i = 0; interface_picking::PlacedPickBox(pUnit, i, box); ++i) {
        K_Vector3 hit;
        if (interface_picking::IsBuried(box) || !box.IntersectRay(ray.m_Origin, d, hit)) continue;
        // A negative product means the meeting point lies behind the eye. That box is passed over
        // and the next one tried.
        if (DotProduct(hit - ray.m_Origin, d) >= 0.0f) return 1;
    }
    return 0;
}

// One visible pick box that overlaps the rectangle is enough; the unit need not lie wholly inside.
int InterfaceSelectionSeam::IsInScreenRect(Unit* pUnit, const ScreenRect& rect) {
    if (!pUnit) return 0;
    K_OrientedBox box;
    for (uint32_t i = 0; interface_picking::PlacedPickBox(pUnit, i, box); ++i)
        if (InterfaceMouse::ProjectBoundsToScreen(box, rect)) return 1;
    return 0;
}

void InterfaceSelectionSeam::PlayBuildingSelectSound(uint32_t) {
    GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), 12);
}

namespace interface_selection_internal {

// Turns a handle into a building for the methods below, or null for an unknown handle, a freed
// record or a manager not yet started. A destroyed building whose record still exists is returned,
// so callers that mind must ask IsDestroyed.
Building* LiveBuilding(uint32_t handle) {
    if (!gBuildingManager.IsInitialised()) return nullptr;
    Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
    return p && !p->IsFree() ? p : nullptr;
}

} // namespace interface_selection_internal

int InterfaceSelectionSeam::GetBuildingOwner(uint32_t building) {
    const Building* p = interface_selection_internal::LiveBuilding(building);
    return p ? p->GetOwner() : -1;
}

void InterfaceSelectionSeam::SetBuildingSelected(uint32_t building, int on) {
    if (Building* p = interface_selection_internal::LiveBuilding(building)) p->m_LocallySelected = on ? 1 : 0;
}

void InterfaceSelectionSeam::SetBuildingHighlighted(uint32_t building, int on) {
    if (Building* p = interface_selection_internal::LiveBuilding(building)) p->m_Highlighted = on ? 1 : 0;
}

// Gives -1 for a building that is gone, the same value that ClearBuildingLocalGroup writes for no
// group, so callers need not tell the two apart.
int InterfaceSelectionSeam::GetBuildingLocalGroup(uint32_t building) {
    const Building* p = interface_selection_internal::LiveBuilding(building);
    return p ? p->m_LocalGroup : -1;
}

void InterfaceSelectionSeam::SetBuildingLocalGroup(uint32_t building, int group) {
    if (Building* p = interface_selection_internal::LiveBuilding(building)) p->m_LocalGroup = group;
}

void InterfaceSelectionSeam::ClearBuildingLocalGroup(int player, int group) {
    // The player is checked before it chooses a list. The walk changes only the group number,
    // never the list, so its cursor stays good.
    if (!gBuildingManager.IsInitialised() || player < 0 || player >= kBuildingPlayerCount) return;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
         p = gBuildingManager.GetNextPlayerBuilding(player, cursor))
        if (p->m_LocalGroup == group) p->m_LocalGroup = -1;
}

// A destroyed building keeps its group until its record goes, but is never picked by it.
uint32_t InterfaceSelectionSeam::FindBuildingOfLocalGroup(int player, int group) {
    if (!gBuildingManager.IsInitialised() || player < 0 || player >= kBuildingPlayerCount) return kNoBuilding;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
         p = gBuildingManager.GetNextPlayerBuilding(player, cursor))
        if (p->m_LocalGroup == group && !p->IsDestroyed()) return uint32_t(p->GetHandle());
    return kNoBuilding;
}

InterfaceSelectionSeam& GetInterfaceSelectionSeam() {
    return sSelectionSeam;
}

namespace interface_mouse_globals {
// Builds the object when called rather than during static initialisation, so the caller decides
// its place among the other globals. DestroyInterfaceMouse is its counterpart.
void BuildInterfaceMouse() {
    BuildGlobalSlot<InterfaceMouse, sInterfaceMouse>();
}
void DestroyInterfaceMouse() {
    DestroyGlobalSlot<InterfaceMouse, sInterfaceMouse>();
}
} // namespace interface_mouse_globals
