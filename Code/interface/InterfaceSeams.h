#pragma once
// Everything the interface calls in subsystems that have not landed yet goes through this one
// seam; each call does nothing (or answers "none") until its owner installs the real one:
//   view        the pick ray through a pixel (the game camera's eye), a world point's pixel, the
//               display size, the camera's elevation, zoom, lock, mouse turn and edge scrolling
//   placement   the local player's placement grid: the footprint test and the nudged point;
//               the local player's sight of a ground point
//   console     the portrait under the pointer, its info
//               kinds, the chat box, the help pages, the console menu
//   sounds      clan sounds and unit acknowledgements
//   chat        the chat senders (Network sessions)
//   scripts     whether a level-script call runs, the skip request
//   saved games quick save and load
//   front end   the main menu on return
#include "k_standard/K_Vector.h"
#include "units/SelectionManager.h"

#include <cstdint>
#include <memory>

class K_String;
class ModelInstance;
class PlacementGrid;
class Terrain;
class Unit;

class InterfaceSeams {
public:
    virtual ~InterfaceSeams();

    // View. GetPickRay: 1 with the ray through pixel (x, y); 0 when there is no camera.
    virtual int GetPickRay(int32_t x, int32_t y, PickRay* pRay);
    // 1 with the pixel of a world point; 0 when it lies behind the eye or nothing projects.
    virtual int ProjectToScreen(const K_Vector3& point, float* pX, float* pY);
    virtual void GetDisplaySize(int32_t* pWidth, int32_t* pHeight);
    // The width in pixels of the view the game is drawn in (the game camera's viewport); the
    // display's width when the camera has none.
    virtual int32_t GetGameViewWidth();
    // The ground point under a ray: 1 with the point; 0 when it misses the terrain.
    virtual int PickGround(const PickRay& ray, K_Vector3* pPoint);
    virtual float GetCameraElevation() { return 60.0f; }
    virtual void SetCameraZoom(float /*elevation*/, float /*viewSize*/) {}
    virtual int IsCameraLocked() { return 0; }
    virtual int IsCameraMouseTurning() { return 0; }
    // The pixel where the running mouse camera turn started: 1 with it; 0 when none runs.
    virtual int GetCameraTurnStart(int32_t* /*pX*/, int32_t* /*pY*/) { return 0; }
    // The pointer at a screen edge scrolls the game camera this frame in these directions.
    virtual void AddEdgeScroll(int /*up*/, int /*down*/, int /*left*/, int /*right*/) {}

    // The ghost model's footprint of a building type (width, depth): 1, or 0 when the model does
    // not load (then the placement does not start).
    virtual int GetBuildingFootprint(int32_t /*type*/, float* /*pWidth*/, float* /*pDepth*/) { return 0; }
    // The ghost model of a building type, posed at time 0 with looping off: 1 with the model in
    // *pGhost, or with none where nothing draws models; 0 when the type's model does not load,
    // its name in *pName.
    virtual int MakeBuildingGhost(int32_t /*type*/, std::unique_ptr<ModelInstance>* /*pGhost*/,
                                  K_String* /*pName*/) {
        return 1;
    }
    // Placement grid of the local player: 1 when the footprint (width, depth) fits at the point.
    virtual int TestPlacement(float /*width*/, float /*depth*/, const K_Vector3& /*point*/) { return 1; }
    // 1 with the nearest fitting point; 0 when none.
    virtual int FindNudgedPlacement(float, float, const K_Vector3&, K_Vector3*) { return 0; }
    // The grid the last test marked and the ground it lies on, for the footprint drawing; none
    // draws nothing.
    virtual const PlacementGrid* GetPlacementGrid() { return nullptr; }
    virtual const Terrain* GetTerrain() { return nullptr; }
    // The local player sees the ground point (its fog of war); every point by default.
    virtual int IsPointVisible(float /*x*/, float /*y*/) { return 1; }

    // Console.
    virtual Unit* GetPortraitUnitAt(int32_t /*x*/, int32_t /*y*/) { return nullptr; }
    virtual void SetInfoKind(int32_t /*kind*/, Unit* /*pUnit*/, uint32_t /*building*/) {}
    virtual void OpenChatBox() {}
    virtual void ShowHelpPages(); // the console's help pages (HelpPages::Open, not from the menu)
    virtual void OpenConsoleMenu(); // the console's menu (Console::OpenSubScreen)

    // Sounds.
    virtual void PlayClanSound(int32_t /*player*/, int32_t /*kind*/) {}
    virtual void PlayUnitSpeech(Unit* /*pUnit*/, int32_t /*kind*/) {}

    // Scripts.
    virtual int IsScriptCallRunning() { return 0; }
    virtual int IsSkipAllowed() { return 0; }
    virtual void RequestScriptSkip() {}

    // Chat senders: the line to everyone (scope 0), the allies (1) or one player (2, its slot).
    virtual void SendChat(int32_t /*scope*/, int32_t /*player*/, const K_String& /*text*/) {}
};

void SetInterfaceSeams(InterfaceSeams* pSeams); // null restores the default
InterfaceSeams& GetInterfaceSeams();
