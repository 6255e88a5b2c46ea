#pragma once
// The front end in the running program: the seams the front-end screens call (starting a game,
// the application state, the session mode, the mouse), its start-up steps, entering the front
// end (the main menu built and pushed) and its per-pass update and drawing.
#include "k_standard/K_TextTable.h"

#include <cstdint>

class K_Archive;

// Start-up, after the front-end text table and the computer-player profiles: installs the
// seams, the colour swatch, the texts, the level archives and the story-effect flag.
void FrontEndStart(K_TextTableHandle frontEndTexts, K_Archive* levels, K_Archive* expansionLevels);
// The options screens' answers (game options, video settings, sound), installed by FrontEndStart.
void InstallOptionsWiring();
// Entering the front end: the main menu is built (and every screen with it) and pushed on the
// front-end layer. While the main menu's layout cannot be loaded the single-player menu is
// shown in its place.
void FrontEndEnter();
// The end-of-game screens' way back into the front end, taken by the next FrontEndEnter: the
// main-menu entry to stand chosen and the front end's load screen over it (the mission-end
// menu's "load game"). An entry asked for without a screen to show over it is dropped: the menu
// then comes up at rest rather than with its entries away and nothing in front.
void FrontEndChooseEntryOnEnter(int32_t entry);
void FrontEndShowLoadScreenOnEnter();
// After a network game's statistics: the network screen (FrontEndSeams::ShowNetworkScreen's
// ways: 1 the local-network lobby, 2 the direct-IP screen, 5 the internet lobby) over the main
// menu, its entry chosen.
void FrontEndShowNetworkScreenOnEnter(int32_t way);
// A notice (a refused start's reason) shown in the message box over the next front end entered.
void FrontEndShowNoticeOnEnter(const K_String& text);
// The front end's return flag cleared: the next FrontEndEnter comes up at the main menu alone.
void FrontEndClearReturnRequests();
// The front-end pass: the mouse interface, then the front-end layer's screens on the system
// tick count (the clock the screens' transitions are timed by).
void FrontEndUpdate(uint32_t now);
void FrontEndRender(uint32_t now);
// The interface's 3-D view, set by each front-end frame before its screens draw.
void SetInterfaceCamera();
// A level script rolled the credits (the game has ended and the front end is entered): the
// credits' music track (23 for the expansion's, else 3) replaces the playlist, the main menu
// stands at rest and away, and the credits come in over it.
void FrontEndRollCredits(int expansion);
// A game loads: the loading screen with the level's picture texts, or the logo.
void FrontEndShowLoadingScreen();
// The lobby pages' session link and the match service's settings (FrontEndStart installs them);
// at shutdown the reporter stops and the pages go.
void FrontEndLobbyStart();
void FrontEndLobbyStop();
