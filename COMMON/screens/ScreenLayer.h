#pragma once
// A stack of screens shown together, the top one taking the input, with one fade for the whole
// layer. It holds screen handles, not screens: a screen the manager released drops out of every
// operation. Mouse positions come in pixels and reach the screen as fractions of the screen.
#include "k_standard/K_List.h"
#include "screens/ScreenManager.h"

#include <cstdint>

class K_Screen;

class ScreenLayer {
public:
    ScreenLayer() = default;
    ScreenLayer(const ScreenLayer&) = delete;
    ScreenLayer& operator=(const ScreenLayer&) = delete;

    void Clear(); // drops every handle, calling nothing
    int PushScreen(ScreenHandle handle);
    int PopScreen();
    K_Screen* GetTop() const;
    void FadeOut(float seconds);
    void FadeIn(float seconds);
    void Update(uint32_t time);     // the fade, then callback 0 of every screen
    void Render(uint32_t time);     // hover tracking of the top screen, then every screen drawn
    void RenderTop(uint32_t time);  // only the top screen, nothing while hidden
    void CheckResolution();
    uint32_t GetScreenCount() const { return m_Screens.GetCount(); }
    uint32_t IsHidden() const { return m_Hidden; }

    int OnLeftDown(int32_t x, int32_t y, uint32_t mods);
    int OnLeftUp(int32_t x, int32_t y, uint32_t mods);
    int OnLeftDoubleClick(int32_t x, int32_t y, uint32_t mods);
    int OnRightDown(int32_t x, int32_t y, uint32_t mods);
    int OnRightUp(int32_t x, int32_t y, uint32_t mods);
    int OnRightDoubleClick(int32_t x, int32_t y, uint32_t mods);
    int OnMouseMove(int32_t x, int32_t y, uint32_t mods);
    int OnWheel(int32_t notches);
    int OnCharacter(uint16_t unit);
    int OnBackspace(uint32_t mods = 0);
    int OnDelete(uint32_t mods = 0);
    int OnHome(uint32_t mods);
    int OnEnd(uint32_t mods);
    int OnInsert(uint32_t mods);
    int OnEnterDown(uint32_t mods);
    int OnEnterUp();
    int OnEscape();
    int OnTab(uint32_t mods);
    int OnLeft(uint32_t mods);
    int OnRight(uint32_t mods);
    int OnUp(uint32_t mods);
    int OnDown(uint32_t mods);
    int OnCut();
    int OnCopy();
    int OnPaste();
    int OnSelectAll();

private:
    K_List<ScreenHandle> m_Screens{4, 4}; // bottom first
    uint32_t m_FadeStart = 0;             // 0: the next update starts the clock
    uint32_t m_FadeDuration = 0;          // ms
    uint32_t m_Hidden = 0;
    uint32_t m_FadeMode = 0; // 0 none, 1 fading out, 2 fading in
};
