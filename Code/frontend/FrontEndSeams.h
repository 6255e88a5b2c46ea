#pragma once
// What the front end asks of the frame above it and of subsystems that are not built yet, in
// one plain list. The frame installs its own set at start-up; until then, and for a subsystem
// that has not arrived, each call does nothing (or answers "none"). Tests install theirs.
//   frame:        StartGame, the application state, the session mode, loading a layout by
//                 its screens-table row
//   main menu:    AnimateMainMenu (the entries flying back when a screen returns)
//   later issues: the player profile screen (its own screen and the playlist screen it
//                 builds), the network screens (online name, direct IP, file transfer), the
//                 lobby's Init, the profile files
#include "k_standard/K_Color.h"
#include "screens/ScreenManager.h"

#include <cstdint>

class FrontEndSeams {
public:
    virtual ~FrontEndSeams() = default;
    // Frame.
    virtual void StartGame() {}
    virtual int32_t GetApplicationState() { return 0; }
    virtual void SetApplicationState(int32_t state) { (void)state; }
    virtual void SetSessionMode(int32_t mode) { (void)mode; }
    // The default goes through the interface's screens table.
    virtual ScreenHandle LoadLayout(int32_t index);
    // Main menu.
    virtual void AnimateMainMenu(uint32_t tick, int32_t entry, int enter) {
        (void)tick, (void)entry, (void)enter;
    }
    // Later issues.
    virtual void BuildPlayerProfileScreen() {}
    virtual int ShowPlayerProfileScreen(const K_Color& titleColour) { (void)titleColour; return 0; }
    virtual void BuildNetworkScreens() {}
    virtual void InitOnlineLobby() {}
};

// Installs a set (null: the one that does nothing) and returns the previous one.
FrontEndSeams* SetFrontEndSeams(FrontEndSeams* seams);
FrontEndSeams& GetFrontEndSeams();
