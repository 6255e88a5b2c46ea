#pragma once
// The game's one 2-D screen manager: three screen layers (0 in-game, 1 front end, 2 overmap) of
// which one is active, the console's clan layout, the cursor image, the targeting and
// unit-command modes that the mouse interface and the key commands share, and the input
// forwarders that hand keys, characters and the pointer to the active layer's top screen.
// One global object, main thread only.
#include "effects/UvAnimCache.h"
#include "k_standard/K_String.h"
#include "render/DynamicTexture.h"
#include "screens/ScreenLayer.h"
#include "world/ObjectHandle.h"

#include <cstdint>

class K_Screen;
class K_Vector3;
class ScreenControl;
class Unit;

class Interface2D {
public:
    Interface2D();
    ~Interface2D();
    Interface2D(const Interface2D&) = delete;
    Interface2D& operator=(const Interface2D&) = delete;

    void Reset();
    void ResetAfterGame();
    // After a display mode switch: every screen on the three layers lays itself out again for
    // the new size, and the cursor takes its set and image again.
    void ResetAllLayers();

    void Update(uint32_t time, uint32_t tickCount);
    void Render(uint32_t time);

    // The screen of a row of the screens table (its layout file, relative to the program
    // folder), loaded or given one more reference; null when the row or its layout is missing.
    ScreenHandle LoadScreen(int32_t index);
    int PushScreen(ScreenHandle screen); // 0 when disabled
    int PopScreen();                     // 0 when disabled or empty
    K_Screen* GetTopScreen() const;      // null when disabled or empty
    ScreenLayer& GetLayer(int32_t layer) { return m_Layers[layer < 0 || layer > 2 ? 0 : layer]; }
    void SetActiveLayer(int32_t layer) { m_ActiveLayer = layer; }
    // The end of a game: the statistics after a lobby launch or session modes 2 to 5, else the
    // mission-end menu; the front-end layer becomes active with cursor 24. 0 when no screen
    // could be shown.
    int ShowEndOfGameScreen(int32_t sessionMode);

    // Refused (0) for the type shown or while a screen lies over the console. Until the console
    // is built the screen is none, and the console still takes commands.
    int SetConsole(int32_t type, void* pData);
    void SetCursor(int32_t image);
    void SetTargetMode(int32_t mode, int armed);
    // The unit-command mode aims one unit's battle gear: on, the target mode becomes the gear's
    // cursor and the cursor shows it; off, the handle is none. Either way the console's
    // information panel is cleared. The gear's request flag is the game's: the command that
    // carries the target out sets it on every peer.
    void SetUnitCommandMode(int on, uint16_t handle);
    int CheckUnitCommandMode();
    // The cursor of the mode's unit's gear (its ability's targeting value); -1 for none.
    int32_t GetUnitCommandCursor() const;
    void RestoreUnitCommandCursor();
    // Whether the mode's unit can use its gear on the target unit or ground point under the
    // pointer (either may be null): a living target the unit may target, else a ground point
    // when the ability takes one; then within the ability's reach (1 its radius, 2 the unit's
    // sight, 3 its longest weapon; 4 a point the local player sees).
    int IsUnitCommandTargetValid(Unit* pTarget, const K_Vector3* pPoint) const;

    // The map picture of a level file (as given, else in the levels folder) in the texture
    // "MapThumbnail"; nothing for the level loaded last. An empty name, or a file found in
    // neither place, loads the placeholder picture; a header that cannot be read (or a level
    // kept out of the lists) leaves no picture.
    void LoadMapThumbnail(const K_String& levelFile);
    // Gives an image control the thumbnail's picture (none while there is no texture). Every
    // control given it follows later loads.
    void ApplyMapThumbnail(ScreenControl* control);
    // Before the texture manager goes (shutdown): the texture is released, the level forgotten.
    void ReleaseMapThumbnail();
    K_TextureHandle GetMapThumbnailTexture() const { return m_ThumbnailPicture.m_Texture; }
    DynamicTexture& GetMapThumbnail() { return m_MapThumbnail; }

    // Pointer regions: normalized points and pixels over the console's three bottom parts and
    // its side panel while that is out.
    int IsOverConsole(float x, float y) const;
    int IsPixelOverConsole(int32_t x, int32_t y) const;
    void ClampToGameView(int32_t* pY) const;
    void SetSidePanelTop(float top) { m_SidePanelTop = top; }

    // The wheel's camera zoom: elevation e and n notches give the new elevation and view size.
    static void ComputeWheelZoom(float elevation, int32_t notches, float* pElevation, float* pViewSize);

    // Input forwarders (the input contexts' callbacks; user data is the interface).
    static void OnPointer(int32_t x, int32_t y, int32_t notches, int left, int middle, int right,
                          uint32_t modifiers, void* pUser);
    static void OnCharacter(uint16_t unit, void* pUser);
    static void OnKey(uint32_t key, int isDown, uint32_t modifiers, void* pUser);
    // The button events the mouse interface forwards, in pixels (0 left, 2 right).
    void ForwardButton(uint32_t button, uint32_t kind, int32_t x, int32_t y, uint32_t modifiers);
    int ForwardEscape();

    int32_t m_bConsoleActive;
    int32_t m_bEnabled;
    int32_t m_bTargetModeArmed;
    int32_t m_bUnitCommandMode;
    uint16_t m_UnitCommandHandle;
    int32_t m_TargetMode;
    int32_t m_bLobbyLaunch;
    int32_t m_bMenuOpen;
    ScreenLayer m_Layers[3];
    ScreenHandle m_pConsoleScreen;
    int32_t m_ConsoleType;
    int32_t m_ActiveLayer;
    int32_t m_Cursor;
    K_String m_ThumbnailLevel;
    int32_t m_bExpansion; // the expansion's content is on (target mode 3)

private:
    ScreenLayer* Active();
    float m_SidePanelTop;
    DynamicTexture m_MapThumbnail;
    K_TextureHandle m_ThumbnailPlaceholder = nullptr;
    UvAnimDesc m_ThumbnailPicture; // one whole-texture frame on the loaded texture, or none

};

extern Interface2D& gInterface2D;

namespace interface2d_globals {
void BuildInterface2D();
void DestroyInterface2D();
} // namespace interface2d_globals
