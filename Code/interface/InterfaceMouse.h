#pragma once
// The in-game mouse interface: every frame a hover cursor for what lies under the pointer given
// the local player's selection; left clicks, double clicks and drag boxes select; a right
// release carries out what the hover cursor announces by writing one game command; the console's
// pending guard and attack orders; and the building-placement mode. Its six button callbacks are
// bound in the input contexts, and every button event is forwarded to the screens as well.
// Presentation only: the simulation changes through the game commands it writes. One global
// object, main thread only.
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Vector.h"
#include "units/SelectionManager.h"

#include <cstdint>
#include <memory>
#include <vector>

class Building;
class K_OrientedBox;
class ModelInstance;
class MagicObject;
class Object;
class PlacementGrid;
class StaticObject;
class Terrain;
class Unit;
class VisualBuilding;

// One cell of the footprint grid drawn under a building being placed, in drawing order.
struct FootprintCell {
    int32_t m_Column, m_Row; // terrain cells (2 x 2 world units)
    K_Color m_Colour;
};

// The smoothing of one coordinate of the ghost's drawn point: two first-order stages in a row,
// each moving half way to its input at every feed; the first feed after a reset starts both
// stages at the value.
struct GhostSmoother {
    float m_Stage[2] = {0.0f, 0.0f};
    int32_t m_bPrimed = 0;
    void Reset() { m_bPrimed = 0; }
    float Feed(float value);
};

// Hover cursor numbers (indexes into the cursor set).
enum : int32_t {
    kCursorNone = -1,
    kCursorBuildingAction = 0,
    kCursorAttackMix = 8,
    kCursorFollow = 10,
    kCursorTrainingTarget = 11,
    kCursorDockingTarget = 14,
    kCursorHerdRiders = 18,
    kCursorBuildingMove = 17,
    kCursorHeal = 20,
    kCursorPickUpLoad = 21,
    kCursorDeadUnit = 23,
    kCursorMove = 25,
    kCursorCannot = 26,
    kCursorArrow = 27,
    kCursorBoulder = 28,
    kCursorRepair = 29,
    kCursorHutRice = 31,
    kCursorHutWater = 32,
    kCursorRice = 33,
    kCursorMount = 34,
    kCursorGuard = 43,
    kCursorReturnHorse = 46,
    kCursorClaimHorse = 48,
    kCursorEnter = 49,
    kCursorWater = 52,
    kCursorRiceMode = 53,
    kCursorRaiseDead = 54,
    kCursorFreeCaptive = 55,
    kCursorHandOver = 56,
};

class InterfaceMouse {
public:
    InterfaceMouse();
    ~InterfaceMouse();
    InterfaceMouse(const InterfaceMouse&) = delete;
    InterfaceMouse& operator=(const InterfaceMouse&) = delete;

    void Start();
    void Reset();
    void Enable() { m_bEnabled = 1; }
    void Disable();
    void CancelAction();

    // Per frame (from the game tick): pointer, hover cursor, drags, placement.
    void Update(uint32_t time);
    int32_t EvaluateHover(int overConsole);

    // The six button callbacks: pointer in pixels, modifier state (Ctrl 3, Shift 12, Alt 48).
    void OnLeftDown(int32_t x, int32_t y, uint32_t modifiers);
    void OnLeftUp(int32_t x, int32_t y, uint32_t modifiers);
    void OnLeftDoubleClick(int32_t x, int32_t y, uint32_t modifiers);
    void OnRightDown(int32_t x, int32_t y, uint32_t modifiers);
    void OnRightUp(int32_t x, int32_t y, uint32_t modifiers);
    void OnRightDoubleClick(int32_t x, int32_t y, uint32_t modifiers);
    // The input library's form of the six, with the mouse interface as user data.
    static void ButtonCallback(uint32_t button, uint32_t kind, int32_t x, int32_t y,
                               uint32_t modifiers, void* pUser);

    void IssueCommand(uint32_t modifiers);
    void IssueGuard(uint32_t modifiers);
    void IssueAttack(uint32_t modifiers);

    // Building placement.
    void StartBuildingPlacement(int32_t type);
    void UpdatePlacement();
    void PlaceBuilding(uint32_t modifiers);
    int IsPlacementHeld() const;
    // The cells of the footprint grid as they are drawn: the grid's 11 x 11 cells from its
    // origin in white at alpha 0.8; when the placement does not fit, then its blocked cells in
    // red at alpha 0.8 over them (every cell when the grid has none marked yet).
    static void GetFootprintCells(const PlacementGrid& grid, int valid, std::vector<FootprintCell>* pCells);
    // Per frame in the world pass while placing: the ghost at the drawn point, then the
    // footprint grid on the ground.
    void Draw();
    // The footprint cells laid on the terrain, each a 2 x 2 square hugging the ground, blended
    // over what is drawn already; nothing without a terrain. The material's texture spans the
    // whole 11 x 11 grid (none: plain colour).
    static void DrawFootprint(const Terrain* pTerrain, const PlacementGrid& grid, int valid,
                              K_Material* pMaterial = nullptr);
    // The local player's clan footprint texture: the first texture name of the clan's
    // Data_Clans row; null when the row names none or it does not load.
    static K_TextureHandle LoadFootprintTexture(int32_t clan);

    // Queries.
    int IsLeftDragging() const { return m_bLeftDrag && !m_bPlacing; }
    int IsRightDragging() const { return m_bRightDrag && !m_bPlacing; }
    int IsDragging() const { return IsLeftDragging() || IsRightDragging(); }
    void CancelDrag();
    int IsBusy() const { return IsDragging() || IsPlacementHeld(); }
    int IsMinimapDragging() const { return m_bMinimapDrag; }

    // Picks through the pointer (or a given pixel).
    int GetPickRay(int32_t x, int32_t y, PickRay* pRay) const;
    int GetGroundPoint(int32_t x, int32_t y, K_Vector3* pPoint) const; // 0: the pick missed
    Unit* GetUnitAtPointer(int32_t x, int32_t y, int anyOwner) const;
    Building* GetBuildingAtPointer(int32_t x, int32_t y) const;
    // The drawn copy of a building that the pointer's ray meets, as the local player picks it
    // (seen, shown to that player); a copy without pick boxes by its type's footprint, widened
    // by a margin, about the ground point. Also a copy whose building is gone, or that never had
    // one (the planned building a local peasant was sent to lay under the fog). Null without
    // drawn copies.
    VisualBuilding* GetBuildingImageAtPointer(int32_t x, int32_t y) const;
    // A planned building of the local player's whose building is not laid: an image without a
    // building, shown to and owned by the local player.
    static int IsOwnPlannedImage(const VisualBuilding* pImage);
    // The world object (rice field, load, boulder) whose pick boxes the pointer's ray meets;
    // else the nearest seen one whose ground area, widened by a margin, holds the ground point.
    Object* GetObjectAtPointer(int32_t x, int32_t y) const;
    // The water body under a ground point: 1 with its id when the point lies in water.
    static int GetWaterBodyAt(const K_Vector3& point, int32_t* pBody);
    // A dead or dying unit the pointer's ray meets, where the local player sees it.
    Unit* GetDeadUnitAtPointer(int32_t x, int32_t y) const;
    // The static object (a tree, a rock) standing at the pointer's ground point.
    StaticObject* GetStaticObjectAtPointer(int32_t x, int32_t y) const;
    // The magic object whose ground area holds the pointer's ground point, where the local
    // player sees it; and whether the selection may attack one (its type takes damage, its owner
    // is no ally).
    MagicObject* GetMagicObjectAtPointer(int32_t x, int32_t y) const;
    static int IsAttackableMagicObject(const MagicObject* pMagic);
    // The building the local player picks on a ray: the one whose drawn copy, seen and in view,
    // the ray meets, so that a building never seen under the fog is not found. Without drawn
    // copies (no models) the buildings themselves answer.
    static Building* PickBuildingOnRay(const PickRay& ray);
    // Where a unit that walks to its gear's point (type 126) may aim it: ground it can stand
    // on inside its own reachable area, with no building under the pixel. Any other unit: 1.
    int IsGearPointAllowed(Unit* pUnit, int32_t x, int32_t y) const;
    // The screen rectangle (left, top, right, bottom) a world box covers: 0 when the box's top
    // lies below the ground at its centre, when the sphere around it is out of view, or when a
    // corner does not project; else the extent of its eight projected corners.
    static int ProjectBoxToScreen(const K_OrientedBox& box, float out[4]);
    // The projected box meets the rectangle (its corners in any order, edges included).
    static int ProjectBoundsToScreen(const K_OrientedBox& box, const ScreenRect& rect);

    // The attack cursor of a set of weapon results (indexes 0..59 marked): one distinct cursor
    // gives it, 57 and 58 give 58, a mix with 5, 6 or 7 gives 8, any other mix 1, none `base`.
    static int32_t CombineAttackCursors(const uint8_t set[60], int32_t base);
    // The attack cursor of the selection against a unit, else a building, else a static object
    // at the point: each unit that is a ranged attacker, or has a weapon and stands within its
    // close-combat reach (or can walk there: it closes in when ordered), adds its weapon's
    // strength against the target's factor for the weapon's damage kind.
    int32_t EvaluateAttack(Unit* pTarget, Building* pBuilding, const K_Vector3& point,
                           const StaticObject* pStatic = nullptr, const MagicObject* pMagic = nullptr) const;
    int UnitReaches(Unit* pUnit, const K_Vector3& point) const;
    int CanCloseIn(Unit* pUnit, const K_Vector3& point, Building* pBuilding) const;

    int32_t m_bEnabled;
    int32_t m_LeftDragThreshold, m_RightDragThreshold;
    int32_t m_PlacementButton, m_CancelButton;
    int32_t m_bLeftDown, m_bRightDown;
    int32_t m_bLeftDoubleClick, m_bRightDoubleClick;
    uint32_t m_LeftDownTime, m_RightDownTime;
    int32_t m_LeftDownPos[2], m_RightDownPos[2];
    int32_t m_bLeftDrag, m_bRightDrag;
    int32_t m_DragStart[2];
    int32_t m_HoverCursor;
    int32_t m_bPlacing, m_bPlacementValid;
    int32_t m_PlacementType, m_PlacementCursor;
    float m_Footprint[2];
    float m_PlacementAngle;
    K_Vector3 m_PlacementPoint;
    // The ghost of the type being placed (none where nothing draws models), its attach bone's
    // offset and the point it is drawn at, smoothed on its way to a nudged placement.
    std::unique_ptr<ModelInstance> m_pGhost;
    K_TextureHandle m_GhostTeamTexture = nullptr; // the local player's colour on the ghost
    // The footprint's clan texture, loaded when a placement starts and released when it ends,
    // and the material that lays it on the ground.
    K_TextureHandle m_FootprintTexture = nullptr;
    std::unique_ptr<K_Material> m_pFootprintMaterial;
    K_Vector3 m_AttachOffset;
    K_Vector3 m_SmoothedPoint;
    int32_t m_bSmoothedSet;
    GhostSmoother m_Smoothers[3];
    int32_t m_PointerX, m_PointerY;
    // The pointer has moved since the interface started: until then its position is whatever the
    // platform held before the first motion (the window's corner), not where the player points.
    int32_t m_bPointerMoved = 0;
    int32_t m_bMinimapDrag;
    int32_t m_bGuardPending, m_bAttackPending;

private:
    uint32_t Now() const;
    int32_t EvaluateUnits(int overConsole, uint32_t modifiers);
    int32_t EvaluateBuilding(int overConsole);
    int32_t CursorForPeasants(int32_t cursor, const K_Vector3& point) const;
    int32_t CursorForHutDelivery(const K_Vector3& point) const;
    int32_t CursorForStable(Building* pStable) const; // -1: nothing on offer
    int32_t CursorForBoulder(Object* pObject) const;
    int32_t CursorForTargetUnit(Unit* pTarget) const; // -1: the unit asks nothing of its own
    int32_t CursorForTakingIn(Unit* pTarget) const;   // -1: no selected unit takes it in
    int32_t CursorForHandOver(Unit* pTarget) const;   // -1: no bearer hands a bound unit over
    int32_t CursorForBuilding(Building* pBuilding, const K_Vector3& point, int ground, uint32_t modifiers) const;
    int32_t CursorForTraining(Building* pBuilding, uint32_t modifiers) const;
    void SelectAtPointer(int32_t x, int32_t y);
    void SelectInBox(int32_t x, int32_t y);
    void FeedSmoothers(const K_Vector3& point);
    uint32_t m_Time;
};

extern InterfaceMouse& gInterfaceMouse;

// The local selection's picks as the interface answers them: a unit is hit by a ray through one
// of its model's pick boxes, and lies in a screen box when one of them projects into it (boxes
// placed where the frame draws the unit, buried ones left out); the modifier keys come from
// the input library. Buildings by handle (exact
// generation; a stale or free one has no owner and takes nothing): their owner, the selected
// and highlighted flags the drawing shows, and their local control groups.
// A building selected clicks as a console button does (clan sound 12).
class InterfaceSelectionSeam : public LocalSelectionSeam {
public:
    void PlayBuildingSelectSound(uint32_t building) override;
    int IsKeyPressed(int32_t key) override;
    void ResetCommandMode() override;
    void CancelMouseAction() override;
    int HitTestModel(Unit* pUnit, const PickRay& ray) override;
    int IsInScreenRect(Unit* pUnit, const ScreenRect& rect) override;
    int GetBuildingOwner(uint32_t building) override;
    void SetBuildingSelected(uint32_t building, int on) override;
    void SetBuildingHighlighted(uint32_t building, int on) override;
    int GetBuildingLocalGroup(uint32_t building) override;
    void SetBuildingLocalGroup(uint32_t building, int group) override;
    void ClearBuildingLocalGroup(int player, int group) override;
    uint32_t FindBuildingOfLocalGroup(int player, int group) override;
};
InterfaceSelectionSeam& GetInterfaceSelectionSeam();

namespace interface_mouse_globals {
void BuildInterfaceMouse();
void DestroyInterfaceMouse();
} // namespace interface_mouse_globals
