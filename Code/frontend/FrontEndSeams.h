#pragma once
// What the front end asks of the frame above it and of subsystems that are not built yet, in
// one plain list. The frame installs its own set at start-up; until then, and for a subsystem
// that has not arrived, each call does nothing (or answers "none"). Tests install theirs.
//   frame:        StartGame, the application state, the session mode, loading a layout by
//                 its screens-table row, the loading screen's message pump, drawing switch
//                 and frame time
//   main menu:    AnimateMainMenu (the entries flying back when a screen returns: the main
//                 menu's own, which tests replace); the menu
//                 model's bone positions (the 3-D model control); the mouse position and
//                 screen size the cursor effect follows
//   profiles:     the profile screen (built and pushed by default), music rows for the
//                 default playlists, the game-speed option old profiles take
//   later issues: the network screens (online name, direct IP, file transfer), the lobby's
//                 Init
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "screens/ScreenManager.h"

#include <cstdint>

class ScreenControl;
struct Data_Music;

class FrontEndSeams {
public:
    virtual ~FrontEndSeams() = default;
    // Frame.
    virtual void StartGame() {}
    virtual int32_t GetApplicationState() { return 0; }
    virtual void SetApplicationState(int32_t state) { (void)state; }
    virtual void SetSessionMode(int32_t mode) { (void)mode; }
    virtual int32_t GetSessionMode() { return 2; }
    // The default goes through the interface's screens table.
    virtual ScreenHandle LoadLayout(int32_t index);
    // The loading screen: the pending window messages, whether the application draws now (its
    // drawing enabled and the window active), and the frame time it draws at.
    virtual void PumpMessages() {}
    virtual int CanDraw() { return 0; }
    virtual uint32_t GetFrameTime() { return 0; }
    // The game's version text (the options screen shows it).
    virtual void GetVersionText(K_String& out) { out.Clear(); }
    // Main menu.
    virtual void AnimateMainMenu(uint32_t tick, int32_t entry, int enter);
    // The position of a bone of a model control's model, in the model's space at the control's
    // scale; 0 when the control has no model or the model no such bone.
    virtual int GetModelBonePosition(ScreenControl* model, const char* bone, K_Vector3* pPosition);
    // The mouse in client pixels and the screen's size; 0 when unknown.
    virtual int GetMouse(int32_t* pX, int32_t* pY, int32_t* pWidth, int32_t* pHeight) {
        (void)pX, (void)pY, (void)pWidth, (void)pHeight;
        return 0;
    }
    // Player profiles: a music track's row (null without the game data) and the game-speed
    // option that profiles of old versions take.
    virtual const Data_Music* FindMusicTrack(int32_t id) { (void)id; return nullptr; }
    virtual int32_t GetGameSpeedOption() { return 4; }
    // Later issues.
    // The profile screen's own by default: built once, pushed with the caller's title colour.
    virtual void BuildPlayerProfileScreen();
    virtual int ShowPlayerProfileScreen(const K_Color& titleColour);
    virtual void BuildNetworkScreens();
    // The multiplayer menu's three ways into a network game (1 local-network lobby, 2 direct IP,
    // 3 online): whether their screens exist yet, and showing one (1 when it was pushed). Until
    // the lobby pages land there are none and the menu keeps the three buttons unavailable.
    // The default builds the direct-IP screen and the online name menu.
    virtual int HasNetworkScreens() { return 0; }
    // Ways beyond the menu's: 4 the level-transfer screen (over the staging page), 5 the
    // internet lobby. The default shows the local-network lobby (1), the direct-IP screen (2,
    // session mode 4), the online name menu (3, mode 5), the transfer screen (4) and the
    // internet lobby (5).
    virtual int ShowNetworkScreen(int32_t way);
    // One way: the direct IP (2) is the front end's own and there once its screen is built;
    // the others as HasNetworkScreens says.
    virtual int HasNetworkScreen(int32_t way);
    // The program-wide online flag (the online path is taken).
    virtual void SetOnlineFlag(int on);
    virtual int GetOnlineFlag();
    // The text of the machine's first IPv4 address; empty when the lookup fails.
    virtual void GetLocalAddressText(K_String& out);
    virtual void InitOnlineLobby() {}
    // The staging page of a set-up mode (0 host, 1 join) chosen and pushed (1 when it was), the
    // joiner's ready flag, and the game-settings page taking the host's defaults.
    virtual int ShowStagingPage(int32_t mode);
    virtual void SetStagingReady(int ready);
    virtual void ApplyHostSettings();
};

// Installs a set (null: the one that does nothing) and returns the previous one.
FrontEndSeams* SetFrontEndSeams(FrontEndSeams* seams);
FrontEndSeams& GetFrontEndSeams();
