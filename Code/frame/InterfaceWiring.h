#pragma once
// The in-game interface's steps in game set-up, in the end of a game and in the in-game pass:
// the mouse interface's start, the console and the local selection's picks, the key map by
// session mode with the input contexts, the interface's per-pass update and its reset.
#include <cstdint>

class InterfaceSeams;

void InterfaceStartMouse();
void InterfaceInitGame(int32_t sessionMode = 0);
void InterfaceShowAllianceControls(int32_t sessionMode);
void InterfaceSelectFont();
void InterfaceLoadKeyMap(int32_t sessionMode);
void InterfaceResetAfterGame();
void InterfaceUpdate(uint32_t now);
void InterfaceDrawWorld(); // in the world pass: what the mouse interface lays on the ground
void InterfaceRender(uint32_t now); // over the world: the in-game layer (the console and what is over it)
void InterfaceRemakeMinimap(); // after the display was reset: the console's minimap made again and redrawn whole
void InterfaceSetUpMessageLists(); // game set-up: the six message lists with the interface's font
void InterfaceDrawMessageLists();  // the game frame's on-screen messages, unless a menu is over the game
void InterfaceFrontEndContext(); // the end of a game: the front end's input context

// The interface's view of the running game, which InterfaceInitGame installs: the game camera's
// picks, the local placement grid, the level script's skip.
InterfaceSeams& GetGameInterfaceSeams();
