// The skirmish set-up's screen, its level choice and the slots a level allows.
#include "frontend/SkirmishSetupScreen.h"

#include "ai/AIPlayerProfileManager.h"
#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/OnlineLobby.h"
#include "frontend/SetupText.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_TextTable.h"
#include "interface/Interface2D.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"
#include "world/GameGlobals.h"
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
    kFixedStarts = 522,
    kSpeedSlider = 199,
};
constexpr int32_t kOwnEntry = 425;
constexpr int kClickSound = 12;
constexpr int32_t kSlots = 8;

ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
int32_t sResetOnShow = 0;
int32_t sBaseRules = 1;
int32_t sSlotAvailable[kSlots] = {1, 1, 1, 1, 1, 1, 1, 1};
std::vector<K_String> sComputerEntries;
int32_t sOneProfile = 0;

enum : uint32_t { kClosedText = 66, kComputerText = 221, kDefaultProfileText = 254, kRandomText = 277 };

K_String Text(uint32_t id) {
    K_String text;
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(text, id);
    return text;
}

// Text 221 and " - ": the start of every computer entry.
K_String ComputerPrefix() {
    K_String prefix = Text(kComputerText);
    prefix += " - ";
    return prefix;
}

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
        // The local player under the default profile, one random computer, the rest closed.
        gGameSetup.Reset();
        ScreenListBox* list = LevelList();
        SkirmishSetupScreen::SelectLevel(list && list->GetSelection() >= 0 ? list->GetSelection() : 0);
        SkirmishSetupScreen::SetLocalSlot(Text(kDefaultProfileText));
        K_String random = ComputerPrefix();
        random += Text(kRandomText);
        SkirmishSetupScreen::ApplySlotType(1, random);
        for (int32_t slot = 2; slot < kSlots; ++slot) CloseSlot(slot);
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
    case kStartBase:
    case kStartExpansion: {
        // The fixed-starts toggle and the speed slider are read when the layout has them.
        auto* fixed = dynamic_cast<ScreenCheckBox*>(screen->FindControl(kFixedStarts));
        auto* slider = dynamic_cast<ScreenSlider*>(screen->FindControl(kSpeedSlider));
        SkirmishSetupScreen::StartSkirmish(control->m_LayoutId == kStartExpansion ? 1 : 0,
                                           fixed ? (fixed->IsChecked() ? 1 : 0) : -1,
                                           slider ? int32_t(slider->GetValue()) : -1);
        break;
    }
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
    gAIPlayerProfileManager.Load();
    BuildComputerEntries();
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

void BuildComputerEntries() {
    sComputerEntries.clear();
    const uint32_t count = gAIPlayerProfileManager.GetCount();
    sOneProfile = count == 1 ? 1 : 0;
    for (uint32_t i = sOneProfile ? 0 : 1; i < count; ++i) {
        K_String name, entry = ComputerPrefix();
        gAIPlayerProfileManager.GetProfileName(i, name);
        entry += name;
        sComputerEntries.push_back(entry);
    }
}

const std::vector<K_String>& GetComputerEntries() {
    return sComputerEntries;
}

void SetLocalSlot(const K_String& profileName) {
    GameSetupSlot& s = gGameSetup.m_Slots[0];
    s.m_InUse = 1;
    s.m_Word0 = 1;
    s.m_Name = profileName;
    s.m_State = kSlotHuman;
    s.m_Colour = ClaimColour(0, s.m_Colour);
}

int ApplySlotType(int32_t slot, const K_String& text) {
    if (slot < 1 || slot >= kSlots) return 0;
    const K_String prefix = ComputerPrefix();
    if (text.GetLength() >= prefix.GetLength() && text.Find(prefix) == 0) {
        SetComputerSlot(slot, text);
    } else if (text == Text(kClosedText)) {
        CloseSlot(slot);
    } else {
        return 0;
    }
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    if (s.m_InUse) s.m_Colour = ClaimColour(slot, s.m_Colour);
    return 1;
}

void SetComputerSlot(int32_t slot, const K_String& text) {
    if (slot < 1 || slot >= kSlots) return;
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    s.m_InUse = 1;
    s.m_Word0 = 1;
    s.m_State = kSlotComputer;
    s.m_Word2 = 0;
    const uint32_t count = gAIPlayerProfileManager.GetCount();
    int32_t found = -1;
    for (size_t i = 0; i < sComputerEntries.size(); ++i)
        if (sComputerEntries[i] == text) found = int32_t(i);
    if (found >= 0) {
        s.m_AIProfile = uint32_t(found) + (sOneProfile ? 0u : 1u);
    } else {
        if (count < 2)
            s.m_AIProfile = 0;
        else if (count == 2)
            s.m_AIProfile = 1;
        else
            s.m_AIProfile = uint32_t(gRand.NextInRange(1, int(count) - 1));
        s.m_Word2 = 1;
    }
    gAIPlayerProfileManager.GetProfileName(s.m_AIProfile, s.m_Name);
    s.m_Difficulty = 2;
    ApplyClan(slot, Text(kRandomText));
    s.m_Colour = ClaimColour(slot, s.m_Colour);
}

void ApplyClan(int32_t slot, const K_String& text) {
    if (slot < 0 || slot >= kSlots) return;
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    const int32_t clan = SetupText::ReadText(SetupText::kClan, text);
    if (clan >= 0) {
        s.m_Clan = uint32_t(clan);
        s.m_Word1 = 0;
        return;
    }
    static const uint32_t kClans[4] = {0, 3, 2, 5};
    s.m_Clan = kClans[gRand.NextInRange(0, 3)];
    s.m_Word1 = 1;
}

uint16_t ClaimColour(int32_t slot, int32_t wanted) {
    int taken[8] = {};
    for (int32_t other = 0; other < kSlots; ++other) {
        const GameSetupSlot& s = gGameSetup.m_Slots[other];
        if (other != slot && s.m_InUse && s.m_Colour < 8) taken[s.m_Colour] = 1;
    }
    if (wanted >= 0 && wanted < 8 && !taken[wanted]) return uint16_t(wanted);
    for (uint16_t colour = 0; colour < 8; ++colour)
        if (!taken[colour]) return colour;
    return 0;
}

std::vector<uint16_t> GetFreeColours() {
    int taken[8] = {};
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        const GameSetupSlot& s = gGameSetup.m_Slots[slot];
        if (s.m_State != kSlotClosed && s.m_Colour < 8) taken[s.m_Colour] = 1;
    }
    std::vector<uint16_t> free;
    for (uint16_t colour = 0; colour < 8; ++colour)
        if (!taken[colour]) free.push_back(colour);
    return free;
}

int StartSkirmish(int expansionRules, int fixedStarts, int32_t speedSlider) {
    if (sState.m_bFadingIn || sState.m_bClosing) return 0;
    if (expansionRules ? !CanStartExpansionRules() : !CanStartBaseRules()) return 0;
    gGameSetup.m_bExpansion = expansionRules ? 1 : 0;
    if (fixedStarts >= 0) gGameSetup.m_Options[1] = fixedStarts ? 1 : 0;
    gGameSetup.m_Options[0] = 1; // the slots' difficulties take effect
    if (speedSlider >= 0) {
        const int32_t speed = 8 - speedSlider;
        gGameSetup.m_GameSpeed = uint32_t(speed < 0 ? 0 : speed > 10 ? 10 : speed);
    }
    GetFrontEndSeams().StartGame();
    return 1;
}

int CanStartBaseRules() {
    return sBaseRules && !gGameSetup.m_LevelFile.IsEmpty() && OnlineLobby::CanStartGame(gGameSetup) ? 1 : 0;
}

int CanStartExpansionRules() {
    return !gGameSetup.m_LevelFile.IsEmpty() && OnlineLobby::CanStartGame(gGameSetup) ? 1 : 0;
}

} // namespace SkirmishSetupScreen
