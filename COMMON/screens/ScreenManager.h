#pragma once
// Every loaded screen in one list, layouts loaded by path with reference counting, handles
// turned into screens; the interface's drawing resources and model system made at start-up;
// plain-text clipboard copy and paste. A screen handle is the screen's node in the list and is
// only ever compared with the list's nodes, never used unchecked. Main thread only.
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

class K_Screen;
class ModelSystem;
class UvAnimCache;

using ScreenHandle = K_List<K_Screen*>::Node*;

// The loaded screen named path gets one more reference; else the file is read into a new screen
// tagged with the current screen tag. 0 when the file is missing or the layout is refused
// (nothing stays loaded then).
ScreenHandle LoadScreen(const K_String& path);
// Drops one reference; at none the screen is destroyed. The handle, or null when it is not a
// loaded screen.
ScreenHandle ReleaseScreen(ScreenHandle handle);
// Destroys every screen whose owner tag equals the tag, whatever its references.
void ReleaseScreensByTag(int32_t tag);
// Null for a null handle or one that is not a loaded screen.
K_Screen* GetScreen(ScreenHandle handle);
ScreenHandle FindScreenByName(const K_String& path);
int32_t SetScreenTag(int32_t tag); // returns the previous tag
uint32_t GetLoadedScreenCount();
// Every screen re-lays itself out at its next resolution check (after a display-mode change).
void InvalidateScreenLayouts();

// "ScreenVertexBuffer" (format 324, 2000 vertices) and "K_Screen_Material"; false when either
// cannot be made.
bool CreateScreenBuffers();
// The drawing resources, the interface's UV-animation cache, the models folder (made when it is
// missing) and the interface model system on it, with two generators of its own. False when any
// of them fails (nothing is left then). ShutdownUi destroys every remaining screen and all of it.
bool InitUi(const K_String& modelsFolder);
void ShutdownUi();
ModelSystem* GetUiModelSystem(); // null before InitUi

// Plain text through the system clipboard (UTF-8 there, so nothing is lost). Paste leaves the
// text unchanged when the clipboard holds none.
void CopyTextToClipboard(const K_String& text);
void PasteTextFromClipboard(K_String& text);
