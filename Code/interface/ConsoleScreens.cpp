// The console's sub-screens: opening with the slide-in, and the show and hide protocol every
// sub-screen follows (the pause, the input context, the interface flags, the menu button).
#include "interface/Console.h"
#include "interface/HelpPages.h"

#include "buildings/PlayerManager.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "interface/SubScreen.h"
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cstdint>

ScreenHandle ConsoleSeams::CreateSubScreen(int32_t slot, int32_t layout, int32_t sessionMode) {
    return ConsoleSubScreen::Create(slot, layout, sessionMode);
}

namespace console_screens {

// OpenSubScreen's types 0..7 as slots.
const int32_t kTypeSlots[8] = {1, 3, 4, 5, 7, 9, 8, 11};

int IsMenuFamily(int32_t slot) {
    return slot == 1 || slot == 11;
}

int32_t ClampSlot(int32_t slot) {
    return slot >= 0 && slot < Console::kSubScreenCount ? slot : -1;
}

} // namespace console_screens

namespace Console {

using namespace console_screens;

ScreenControl* GetMenuButton() {
    return GetControl(76);
}

float ChatPanelOpenY() {
    const ClanLayout* p = GetState().m_pLayout;
    return 0.04f * float(8 - GetState().m_ChatRows) + (p ? p->m_Positions[10] : 0.18f);
}

float ChatPanelClosedY() {
    const ClanLayout* p = GetState().m_pLayout;
    return p ? p->m_Positions[11] : 0.72f;
}

namespace {

void SetChatPanelY(float y) {
    State& s = GetState();
    if (ScreenControl* pBackdrop = GetControl(2)) pBackdrop->SetPosition(pBackdrop->m_X, y);
    for (int32_t i = 0; i < 2; ++i)
        if (ScreenControl* pHeader = GetControl(3 + i)) pHeader->SetPosition(pHeader->m_X, y + s.m_ChatHeaderOffsets[i]);
}

} // namespace

void ToggleChatPanel() {
    State& s = GetState();
    const int64_t now = int64_t(s.m_Now);
    s.m_bChatShown = !s.m_bChatShown;
    // A slide still running reverses from where it is.
    if (s.m_bChatSliding && now - s.m_ChatSlideStart < 200) s.m_ChatSlideStart = now * 2 - 200 - s.m_ChatSlideStart;
    else s.m_ChatSlideStart = now;
    s.m_bChatSliding = 1;
    ShowChatPanelFrame();
    if (!s.m_bChatShown) ShowChatPanelRows(0);
}

void UpdateChatPanelSlide(uint32_t time) {
    State& s = GetState();
    if (!s.m_bChatSliding) return;
    const int64_t elapsed = int64_t(time) - s.m_ChatSlideStart;
    const float open = ChatPanelOpenY(), closed = ChatPanelClosedY();
    if (elapsed < 200) {
        float f = float(elapsed < 0 ? 0 : elapsed) / 200.0f;
        if (s.m_bChatShown) f = 1.0f - f;
        SetChatPanelY(open + (closed - open) * f);
        return;
    }
    SetChatPanelY(s.m_bChatShown ? open : closed);
    s.m_bChatSliding = 0;
    if (s.m_bChatShown)
        ShowChatPanelRows(1);
    else
        HideChatPanelFrame();
}

int ShowSubScreen(int32_t slot) {
    State& s = GetState();
    Interface2D& ui = gInterface2D;
    if (ClampSlot(slot) < 0 || !::GetScreen(s.m_SubScreens[slot])) return 0;
    const int menu = IsMenuFamily(slot);
    if (menu && ui.m_bMenuOpen) return 0;
    s.m_bResumeGame = 0;
    if (menu) {
        s.m_bChatWasShown = s.m_bChatShown;
        if (s.m_bChatShown) ToggleChatPanel();
    }
    Hide(76);
    if (menu) gInterfaceMouse.CancelDrag();
    ui.GetLayer(0).PushScreen(s.m_SubScreens[slot]);
    ui.m_bMenuOpen = 1;
    ui.m_bConsoleActive = 0;
    // The help pages take their own keys: close, and the arrows turn the pages.
    gInputCommandMaps.PushContext(slot == HelpPages::kSlot ? kContextHelpPages : kContextSubScreen);
    // Only a pause this show made is undone by its hide (a refused pause leaves none).
    s.m_bPausedByShow[slot] = 0;
    if (!gGameTimer.IsPaused()) {
        gGameTimer.Pause(s.m_Now);
        s.m_bPausedByShow[slot] = gGameTimer.IsPaused() ? 1 : 0;
    }
    return 1;
}

int HideSubScreen(int32_t slot) {
    State& s = GetState();
    Interface2D& ui = gInterface2D;
    if (ClampSlot(slot) < 0 || !::GetScreen(s.m_SubScreens[slot])) return 0;
    if (s.m_bPausedByShow[slot]) gGameTimer.Resume(s.m_Now);
    s.m_bPausedByShow[slot] = 0;
    // The save-done notice and the overwrite confirmation close into the game as the menu does.
    if ((IsMenuFamily(slot) || slot == 8 || slot == 9) && s.m_bResumeGame) {
        if (s.m_bChatWasShown && !s.m_bChatShown) ToggleChatPanel();
        // A game paused before the menu stays paused, with the mouse interface off as after
        // any pause outside a menu.
        if (s.m_bPausedBeforeMenu && gGameTimer.IsPaused()) gInterfaceMouse.Disable();
    }
    Show(76);
    ui.GetLayer(0).PopScreen();
    ui.m_bMenuOpen = 0;
    ui.m_bConsoleActive = 1;
    gInputCommandMaps.PopContext();
    return 1;
}

int32_t OpenSubScreen(int32_t type, int rememberPause) {
    State& s = GetState();
    if (type < 0 || type > 7) return type;
    if (!s.m_bSaveLoadEnabled) return -1;
    GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), 2);
    const int32_t slot = kTypeSlots[type];
    if (type == 0 && rememberPause) s.m_bPausedBeforeMenu = gGameTimer.IsPaused() ? 1 : 0;
    ShowSubScreen(slot);
    K_Screen* pScreen = ::GetScreen(s.m_SubScreens[slot]);
    if (!pScreen) return -1;
    pScreen->DisableAllControls();
    ScreenControl* pPanel = nullptr;
    ScreenControlHandle panel = pScreen->FindControlHandle(348, &pPanel);
    if (panel && pPanel) {
        const K_Vector3 home(pPanel->m_X, pPanel->m_Y, pPanel->m_Depth);
        pScreen->MoveControl(panel, K_Vector3(home.x, home.y, home.z + 3.0f), home, 0.2f);
    }
    pScreen->SetFocus(nullptr);
    return -1;
}

void OpenChatBox() {
    State& s = GetState();
    if (!gInterface2D.m_bConsoleActive || !::GetScreen(s.m_SubScreens[0])) return;
    if (K_Screen* pConsole = GetScreen()) pConsole->SetFocus(nullptr);
    gInterface2D.GetLayer(0).PushScreen(s.m_SubScreens[0]);
    gInterface2D.m_bConsoleActive = 0;
}

} // namespace Console
