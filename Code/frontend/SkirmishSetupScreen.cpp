// The skirmish set-up's screen, its level choice and the slots a level allows.
#include "frontend/SkirmishSetupScreen.h"

#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/OnlineLobby.h"
#include "interface/Interface2D.h"
#include "screens/K_Screen.h"
#include "screens/ScreenListBox.h"
#include "world/LevelMap.h"

namespace SkirmishSetupScreen {
namespace {

enum : uint32_t {
    kLayout = 135,
    kLevelList = 461,
    kStartBase = 520,
    kStartExpansion = 665,
    kProfileButton = 486,
    kBack = 518,
};
constexpr int32_t kOwnEntry = 425;
constexpr int kClickSound = 12;
constexpr int32_t kSlots = 8;

ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
int32_t sResetOnShow = 0;
int32_t sBaseRules = 1;
int32_t sSlotAvailable[kSlots] = {1, 1, 1, 1, 1, 1, 1, 1};

ScreenListBox* LevelList() {
    K_Screen* screen = ::GetScreen(sScreen);
    ScreenControl* control = screen ? screen->FindControl(kLevelList) : nullptr;
    return dynamic_cast<ScreenListBox*>(control);
}

void CloseSlot(int32_t slot) {
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    s.m_InUse = 0;
    s.m_Word0 = 0;
    s.m_State = kSlotClosed;
}

void UpdateStartButtons() {
    K_Screen* screen = ::GetScreen(sScreen);
    if (!screen) return;
    const struct {
        uint32_t id;
        int on;
    } buttons[] = {{kStartBase, SkirmishSetupScreen::CanStartBaseRules()},
                   {kStartExpansion, SkirmishSetupScreen::CanStartExpansionRules()}};
    for (const auto& button : buttons) {
        ScreenControl* control = screen->FindControl(button.id);
        if (!control) continue;
        if (button.on)
            screen->EnableControlObject(control);
        else
            screen->DisableControlObject(control);
    }
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen || !FrontEndScreen::Update(sState, screen, tick)) return;
    screen->HideAllControls();
    if (sState.m_Action == SkirmishSetupScreen::kToMainMenu) {
        gGameSetup.Reset();
        GetFrontEndSeams().AnimateMainMenu(tick, kOwnEntry, 0);
        gInterface2D.PopScreen();
    } else {
        gInterface2D.PopScreen();
        GetFrontEndSeams().ShowPlayerProfileScreen(FrontEndScreen::GetFrontEndAccentColor(0));
    }
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    if (sResetOnShow) {
        gGameSetup.Reset();
        ScreenListBox* list = LevelList();
        SkirmishSetupScreen::SelectLevel(list && list->GetSelection() >= 0 ? list->GetSelection() : 0);
        sResetOnShow = 0;
    }
    gGameSetup.m_LobbyReturn = 0;
    gGameSetup.m_bCampaign = 0;
    GetFrontEndSeams().SetSessionMode(2);
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    UpdateStartButtons();
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    SoundManager::PlayClanSound(0, kClickSound, 1);
    switch (control->m_LayoutId) {
    case kBack:
        SkirmishSetupScreen::RequestClose(SkirmishSetupScreen::kToMainMenu);
        break;
    case kProfileButton:
        SkirmishSetupScreen::RequestClose(SkirmishSetupScreen::kToProfileScreen);
        break;
    default:
        break;
    }
}

void OnListSelection(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen || control->m_LayoutId != kLevelList) return;
    ScreenListBox* list = dynamic_cast<ScreenListBox*>(control);
    const int32_t selection = list ? list->GetSelection() : -1;
    if (selection >= 0) SkirmishSetupScreen::SelectLevel(selection);
    UpdateStartButtons();
}

void OnEscape(K_Screen* screen) {
    if (screen) SkirmishSetupScreen::RequestClose(SkirmishSetupScreen::kToMainMenu);
}

} // namespace


void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    sState = FrontEndScreenState();
    sBaseRules = 1;
    K_Screen* screen = ::GetScreen(sScreen);
    if (!screen) return;
    // The catalogue lists the expansion's levels too.
    const uint32_t expansion = gGameSetup.m_bExpansion;
    gGameSetup.m_bExpansion = 1;
    OnlineLobby::ScanLevels();
    gGameSetup.m_bExpansion = expansion;
    ScreenListBox* list = LevelList();
    OnlineLobby::FillLevelList(list);
    if (list) list->SetSelection(OnlineLobby::FindLevelFile(gGameSetup.m_LevelFile));
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenSelectionChanged].control = OnListSelection;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

void RequestResetOnShow() {
    sResetOnShow = 1;
}

int RequestClose(int32_t action) {
    return FrontEndScreen::RequestClose(sState, ::GetScreen(sScreen), action, FrontEndScreen::GetTick());
}

int ApplyLevel(const K_String& levelFile) {
    LevelMap header;
    if (!header.ReadHeader(levelFile)) return 0;
    // A header may claim any number of players; there are eight slots.
    const uint32_t players = header.m_PlayerCount > uint32_t(kSlots) ? uint32_t(kSlots) : header.m_PlayerCount;
    int32_t first = 2;
    if (players < 2) {
        CloseSlot(1);
        sSlotAvailable[1] = 0;
    } else {
        for (int32_t slot = 1; slot < int32_t(players); ++slot) sSlotAvailable[slot] = 1;
        first = int32_t(players);
    }
    for (int32_t slot = first; slot < kSlots; ++slot) {
        CloseSlot(slot);
        sSlotAvailable[slot] = 0;
    }
    sSlotAvailable[0] = 1;
    K_String extension;
    levelFile.GetExtension(extension);
    K_String kme;
    kme.SetNarrow("kme");
    sBaseRules = extension == kme ? 0 : 1;
    return 1;
}

int IsSlotAvailable(int32_t slot) {
    return slot >= 0 && slot < kSlots ? sSlotAvailable[slot] : 0;
}

int HasBaseRules() {
    return sBaseRules;
}

int SelectLevel(int32_t index) {
    ScreenListBox* list = LevelList();
    for (;;) {
        const int32_t count = int32_t(OnlineLobby::GetLevelCount());
        if (count == 0) {
            gGameSetup.m_LevelFile.Clear();
            if (list) list->SetSelection(-1);
            return 0;
        }
        if (index < 0 || index >= count) index = 0;
        K_String file;
        OnlineLobby::GetLevelFile(index, file);
        if (list) list->SetSelection(index);
        gGameSetup.m_LevelFile = file;
        if (ApplyLevel(file)) return 1;
        // The level goes from the list (the level reader has logged why). Without the list
        // nothing can be removed, so nothing is chosen.
        if (!list) {
            gGameSetup.m_LevelFile.Clear();
            return 0;
        }
        OnlineLobby::RemoveLevel(index, list);
        index = 0;
    }
}

int CanStartBaseRules() {
    return sBaseRules && !gGameSetup.m_LevelFile.IsEmpty() && OnlineLobby::CanStartGame(gGameSetup) ? 1 : 0;
}

int CanStartExpansionRules() {
    return !gGameSetup.m_LevelFile.IsEmpty() && OnlineLobby::CanStartGame(gGameSetup) ? 1 : 0;
}

} // namespace SkirmishSetupScreen
