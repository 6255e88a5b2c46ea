#pragma once
// The controls screen (layout 59): the player binds keys to the game's 158 hot keys, one group
// of hot keys at a time. It edits a working copy of the key map its opener hands it (the global
// map from the options hub, a profile's from the profile screen); accept copies the working map
// back, and the opener's return function stores it. Keys are caught through input context 5
// while the selection list has the focus; system combinations are refused, and a key that
// another hot key of a clashing class holds is taken only after a question. Main thread only.
#include "k_standard/K_Color.h"
#include "screens/ScreenManager.h"

#include <cstdint>

class KeyMap;

namespace ControlsScreen {

enum : uint32_t {
    kLayout = 59,
    kTitle = 693,
    kGroups = 494,
    kNames = 495,
    kBindings = 496,
    kRows = 497,
    kAccept = 684,
    kOk = 687,
    kCancel = 685,
    kDefaults = 689,
};
constexpr int32_t kGroupCount = 5;

using ReturnFunction = void (*)();

void Build();
ScreenHandle GetScreen();
// Copies m into the working map, clearing each later duplicate of an earlier binding with a
// clashing class, and writes the result back into m at once. Without a map the working map
// takes the built-in defaults and becomes the edited map itself.
void SetKeyMap(KeyMap* m);
void SetTitleColor(const K_Color& colour);
// Called after the screen popped itself; none returns to the main menu.
void SetReturnFunction(ReturnFunction pfn);

// Fills the three lists with group g's hot keys in id order (nothing when g is already shown;
// empty lists for a g outside 0..4).
void ShowGroup(int32_t g);
// A key pressed while the screen captures (modifier bits: 1/2 Ctrl, 4/8 Shift, 16/32 Alt).
void OnKey(int32_t key, int32_t modifiers);
// The input library's callback for context 5 (the frame installs it before the contexts are built).
void OnCaptureKey(uint32_t key, int isDown, uint32_t modifiers, void* pUser);
// The conflict question's answer: 2 binds the key and clears it from the clashing hot keys.
int OnConflictAnswer(int32_t result, void* pData);
int RequestClose();

// What the screen holds, for the opener and tests.
const KeyMap& GetWorkingMap();
int32_t GetCurrentGroup();
int32_t GetSelectedHotKey();
// Two hot keys may not share a binding when either has class 0 or both the same class.
int ClassesClash(int32_t hotKeyA, int32_t hotKeyB);

} // namespace ControlsScreen
