#pragma once
// The player's own view of the map: one global object (gGameCamera) that looks down at a target
// point from a fixed distance and tilt, and moves only through its channels (requests applied at
// the next update, keyboard, edge and drag scrolling, following a unit, a queue of timed scroll
// destinations). Presentation only: nothing it holds reaches the simulation. The input and the
// frame's values reach it through GameCameraSeam; a game without an interface leaves the default
// seam, which presses nothing.
#include "k_standard/K_List.h"
#include "k_standard/K_Time.h"
#include "k_standard/K_Vector.h"
#include "units/Unit.h"

#include <cstdint>

class Terrain;

// What the camera reads of input, the interface and the frame.
class GameCameraSeam {
public:
    virtual ~GameCameraSeam();
    // The in-game interface has the game input (keyboard scrolling reads keys only then).
    virtual int IsGameInputActive();
    // Scroll hot key 0 forward, 1 back, 2 left, 3 right: 1 when bound and down; the modifier
    // bits of the key read go to pModifiers.
    virtual int IsScrollKeyDown(int direction, uint32_t* pModifiers);
    virtual int IsMouseBusy();       // the mouse interface is busy
    virtual int IsMouseDragging();   // the mouse interface drags with the left or right button
    virtual int IsMouseHoldActive(); // a held button of the mouse interface
    virtual void GetMouseButtons(int* pLeft, int* pMiddle, int* pRight);
    virtual void GetMousePosition(int* pX, int* pY); // client pixels
    virtual uint32_t GetKeyModifiers();
    virtual float GetFrameRate();   // the frame-rate meter; 0 before its first measure
    virtual float GetScrollSpeed(); // the game option, 0.5..1.5
    // The display's pixel size; by default the rasterizer's screen.
    virtual void GetScreenSize(uint32_t* pWidth, uint32_t* pHeight);
    virtual int IsFrontEndState();
};

// Null restores the default seam.
void SetGameCameraSeam(GameCameraSeam* pSeam);
GameCameraSeam& GetGameCameraSeam();

struct GameCameraScrollEntry {
    float x, y, seconds;
};

class GameCamera {
public:
    static constexpr float kDegrees = 0.017453292f;

    GameCamera();
    ~GameCamera();
    GameCamera(const GameCamera&) = delete;
    GameCamera& operator=(const GameCamera&) = delete;

    // Life cycle and settings.
    void Init(Terrain* pTerrain);
    void Clear();
    void Reset();
    void Enable();
    // Updates off (the mission-end menu): the view stays where it is until Enable.
    void Disable() { m_Enabled = 0; }
    void SetScrollingEnabled(int enabled) { m_ScrollingEnabled = enabled; }
    void SetDistance(float distance); // 5..200; below or not a number: 5
    void SetViewSize(float size);     // 5..100 the same way
    void Refresh();

    // Steering.
    void SetTarget(float x, float y); // applied by the next update, clamped to the map
    // The wheel's zoom: n notches move the tilt between 40 and 60 and the view size 26..24.
    void Zoom(int notches);
    // A zoom the interface worked out: the tilt as a request (not a number: the default 40),
    // the view size clamped as SetViewSize does; the refresh applies both at once.
    void SetZoom(float tilt, float viewSize);
    void QueueScrollTo(float x, float y, float seconds);
    void ClearScrollQueue();
    void RequestScroll(int forward, int back, int left, int right);
    void AddEdgeScroll(int up, int down, int left, int right) { RequestScroll(up, down, left, right); }
    void Follow(Unit* pUnit);
    void StopFollowing();
    void JumpToGroup(int group);
    void LookAtGroup(int group) { JumpToGroup(group); }
    void SetDefaultBookmarks();
    // The saved-game record's load: five floats (target x, y, distance, tilt, view size).
    // 0 (nothing changed) when a value is not a finite number.
    int LoadRecord(const float record[5]);
    void SaveRecord(float record[5]) const;
    void ForceViewChanged() { m_ForceViewChanged = 1; }

    // Queries.
    void GetEyePosition(K_Vector3& eye) const;
    void GetEyeAndTarget(K_Vector3& eye, K_Vector3& target) const;
    void GetGroundAxes(K_Vector3& forward, K_Vector3& up) const;
    float GetGridHeight(float x, float y) const;
    void GetViewportSize(uint32_t* pWidth, uint32_t* pHeight) const;
    int ConsumeViewChanged();
    int HasViewChanged() { return ConsumeViewChanged(); }
    // The ray from the rasterizer's eye through the pixel (x, y) of the full display, as the
    // mouse interface picks with it; direction of unit length.
    void GetPickRay(int x, int y, K_Vector3& origin, K_Vector3& direction) const;
    // The ground point under the pixel; the ray's origin when it misses the terrain.
    K_Vector3 GetGroundPoint(int x, int y) const;
    int IsPointInView(const K_Vector3& point) const;

    // Frame drawing, in the frame's order.
    void Update();
    void SetFullViewport();
    void ApplyViewport();
    // The whole screen for the raster again when the game's reduced viewport is in place (the
    // frames drawn without the world: the front end after a game).
    void ReleaseViewport();
    void DrawBottomBand();
    void DrawScreenStep() { DrawBottomBand(); }

    int IsEnabled() const { return m_Enabled; }
    int IsLocked() const { return m_Locked; }
    void SetLocked(int locked) { m_Locked = locked; }
    int IsFollowing() const { return m_Following; }
    int IsDragActive() const { return m_DragActive; }
    // The pointer pixel where the running mouse drag started (the interface marks it).
    void GetDragStart(int* pX, int* pY) const {
        *pX = m_DragStartX;
        *pY = m_DragStartY;
    }
    int IsQueueScrolling() const { return m_QueueScrolling; }
    float GetTargetX() const { return m_TargetX; }
    float GetTargetY() const { return m_TargetY; }
    float GetDistance() const { return m_Distance; }
    float GetViewSize() const { return m_ViewSize; }
    float GetTilt() const { return m_Tilt; }
    float GetHeading() const { return m_Heading; }
    int GetGridWidth() const { return m_GridWidth; }
    int GetGridHeightCount() const { return m_GridHeight; }
    float GetGridSpacing() const { return m_GridSpacing; }
    const float* GetGrid() const { return m_pGrid; }
    Terrain* GetTerrain() const { return m_pTerrain; }
    void SetUseReducedViewport(int use) { m_UseReducedViewport = use; }
    int GetUseReducedViewport() const { return m_UseReducedViewport; }
    void SetDrawBottomBand(int draw) { m_DrawBottomBand = draw; }

private:
    void BuildGrid();
    void ApplyProjection();
    void ApplyView();
    void ClampToMap(float& x, float& y) const;
    // Scales a scroll step by the frame rate, turns it by the heading and adds it to (x, y).
    void AddScrollStep(float stepX, float stepY, float& x, float& y) const;
    void ResetFollowAverages();
    int UpdateKeyboard();
    int UpdateEdge();
    int UpdateDrag();
    int UpdateFollowing();
    int UpdateScrollQueue();

    int m_Enabled;
    int m_ScrollingEnabled;
    int m_EnableNotice;
    float m_TargetX, m_TargetY;
    float m_Distance;
    float m_ViewSize;
    float m_Tilt;
    float m_Heading;
    float m_NearPlane, m_FarPlane;
    int m_Locked;
    int m_ViewChanged;
    Terrain* m_pTerrain;
    int m_UseReducedViewport;
    int m_ReducedViewportApplied;
    int m_DrawBottomBand;
    int m_GridWidth, m_GridHeight;
    float m_GridSpacing;
    float* m_pGrid;
    int m_PendingTargetSet, m_PendingTiltSet, m_PendingHeadingSet;
    float m_PendingTargetX, m_PendingTargetY, m_PendingTilt, m_PendingHeading;
    int m_ScrollForward, m_ScrollBack, m_ScrollLeft, m_ScrollRight;
    int m_DragActive;
    int m_DragStartX, m_DragStartY;
    float m_DragOriginX, m_DragOriginY;
    int m_Following;
    Unit* m_pFollowedUnit;
    int m_QueueScrolling;
    TimedDisplacement m_ScrollMover;
    K_List<GameCameraScrollEntry> m_ScrollQueue;
    K_RunningAverage m_FollowX, m_FollowY, m_FollowZ;
    int m_ForceViewChanged;
};

extern GameCamera gGameCamera;
