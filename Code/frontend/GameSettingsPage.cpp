// The game settings page: copies of the host's options, sent as lobby messages on closing.
#include "frontend/GameSettingsPage.h"

#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/OnlineLobby.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/SetupText.h"
#include "frontend/StagingPage.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_TextTable.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "savegame/LocalPlayerName.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"
#include "world/LevelMap.h"

namespace gamesettingspage_internal {
namespace {

enum : uint32_t { kChatSystemText = 218, kDefaultProfileText = 254, kUnreadableLevelText = 364 };
constexpr int kClickSound = 12;
constexpr int kTickedSound = 8;
constexpr int kClearedSound = 9;

// Ties a drop-down's layout id to the setting whose words fill it, with the value ReadOption falls
// back on when the drop-down shows none of those words.
struct Option {
    uint32_t combo;
    SetupText::Setting setting;
    int32_t defaultValue;
};
// The order is a rule. FillControls pairs its values array with these rows by position, and
// ReadOption picks the page's field the same way, so a row added or moved here must be added or
// moved in both. Horses, for example, is index 2 in all three.
const Option kOptions[] = {
    {GameSettingsPage::kArmySize, SetupText::kArmySize, 1},   {GameSettingsPage::kResources, SetupText::kResources, 0},
    {GameSettingsPage::kHorses, SetupText::kHorses, 0},       {GameSettingsPage::kPeasantCap, SetupText::kPeasantCap, 0},
    {GameSettingsPage::kRiceRegrowth, SetupText::kRiceRegrowth, 0}, {GameSettingsPage::kYinYang, SetupText::kYinYang, 1},
    {GameSettingsPage::kGameType, SetupText::kGameType, 0},
};

// Gives an empty string when the text table is not there, so callers can append the result without
// a check.
K_String Text(uint32_t id) {
    K_String text;
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(text, id);
    return text;
}

// Callers give milliseconds, matching the ticks that OnUpdate compares, while the control fade
// takes seconds: 250 becomes 0.25.
void FadeAll(K_Screen* screen, float from, float to, uint32_t ms) {
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext)
        screen->FadeControlObject(node->m_Data, from, to, float(ms) / 1000.0f);
}

// The screen callbacks are plain functions that carry no page pointer, so each hook finds the page
// through OnlineLobby. The page is returned only when the calling screen is its own; otherwise the
// hook gets null and does nothing.
GameSettingsPage* PageOf(K_Screen* screen) {
    GameSettingsPage* page = OnlineLobby::GetGameSettingsPage();
    return page && screen && ::GetScreen(page->GetScreen()) == screen ? page : nullptr;
}
void HookUpdate(uint32_t tick, K_Screen* screen) {
    if (GameSettingsPage* page = PageOf(screen)) page->OnUpdate(tick);
}
void HookShow(K_Screen* screen) {
    if (GameSettingsPage* page = PageOf(screen)) page->OnShow();
}
void HookClick(ScreenControl* control, K_Screen* screen) {
    if (GameSettingsPage* page = PageOf(screen)) page->OnClick(control);
}
void HookDropDown(ScreenControl* control, K_Screen* screen) {
    if (GameSettingsPage* page = PageOf(screen)) page->OnDropDown(control);
}
void HookSelection(ScreenControl* control, K_Screen* screen) {
    if (GameSettingsPage* page = PageOf(screen)) page->OnSelection(control);
}
void HookFocusLost(ScreenControl*, K_Screen* screen) {
    if (GameSettingsPage* page = PageOf(screen)) page->OnFocusLost();
}
void HookEnter(K_Screen* screen) {
    if (GameSettingsPage* page = PageOf(screen)) page->OnEnter();
}
void HookEscape(K_Screen* screen) {
    if (GameSettingsPage* page = PageOf(screen)) page->OnEscape();
}

} // namespace
} // namespace gamesettingspage_internal

using namespace gamesettingspage_internal;

// May be called again: once set up it returns 1 without loading anything. When the layout gives no
// screen it returns 0 with the handle cleared and m_SetUp still 0, so a later call tries afresh.
int GameSettingsPage::SetUp() {
    if (m_SetUp) return 1;
    m_Screen = GetFrontEndSeams().LoadLayout(int32_t(kLayout));
    K_Screen* screen = ::GetScreen(m_Screen);
    if (!screen) {
        m_Screen = nullptr;
        return 0;
    }
    // Must be set before the lines below, because Screen() returns null until it is, and Control()
    // and Combo() would then find nothing to fill.
    m_SetUp = 1;
    for (const Option& option : kOptions) SetupText::FillDropDown(option.setting, Combo(option.combo));
    OnlineLobby::FillLevelList(dynamic_cast<ScreenListBox*>(Control(kMaps)));
    const int32_t index = OnlineLobby::FindLevelFile(gGameSetup.m_LevelFile);
    if (auto* maps = dynamic_cast<ScreenListBox*>(Control(kMaps))) maps->SetSelection(index);
    // Each event is stored through the callback member that fits its hook's parameters: time for
    // the tick, screen for whole-screen events, control for those that name a control.
    screen->m_Callbacks[kScreenOnFrame].time = HookUpdate;
    screen->m_Callbacks[kScreenPushed].screen = HookShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = HookClick;
    screen->m_Callbacks[kScreenDropDownClosed].control = HookDropDown;
    screen->m_Callbacks[kScreenSelectionChanged].control = HookSelection;
    screen->m_Callbacks[kScreenFocusLost].control = HookFocusLost;
    screen->m_Callbacks[kScreenEnterDown].screen = HookEnter;
    screen->m_Callbacks[kScreenEscape].screen = HookEscape;
    FrontEndScreen::SetControlDepths(screen);
    return 1;
}

// The handle is looked up again on each call, so a screen that no longer exists gives null rather
// than a stale handle.
ScreenHandle GameSettingsPage::GetScreen() {
    return m_SetUp && ::GetScreen(m_Screen) ? m_Screen : nullptr;
}
K_Screen* GameSettingsPage::Screen() const {
    return m_SetUp ? ::GetScreen(m_Screen) : nullptr;
}
// Gives null both when the screen is gone and when the layout lacks the control. Callers pass the
// result through dynamic_cast, which keeps null as null and also turns a control of another type
// into null, so one check covers all three cases.
ScreenControl* GameSettingsPage::Control(uint32_t id) const {
    K_Screen* screen = Screen();
    return screen ? screen->FindControl(id) : nullptr;
}
ScreenComboBox* GameSettingsPage::Combo(uint32_t id) const {
    return dynamic_cast<ScreenComboBox*>(Control(id));
}
// A missing box counts as unticked.
int GameSettingsPage::IsTicked(uint32_t id) const {
    auto* box = dynamic_cast<ScreenCheckBox*>(Control(id));
    return box && box->IsChecked() ? 1 : 0;
}
void GameSettingsPage::SetTicked(uint32_t id, int on) {
    if (auto* box = dynamic_cast<ScreenCheckBox*>(Control(id))) box->SetChecked(uint32_t(on ? 1 : 0));
}
// The highlighted state stands for "not available" on this page: OnClick ignores any control that
// carries the flag. The control stays visible, and its value can still be read.
void GameSettingsPage::SetAvailable(ScreenControl* control, int on) {
    K_Screen* screen = Screen();
    if (!screen || !control) return;
    if (on)
        screen->UnhighlightControlObject(control);
    else
        screen->HighlightControlObject(control);
}

// A player number outside the slots, such as -1, is shown under the system name from the text
// table; others get the name held in their set-up slot. Empty text adds no line.
void GameSettingsPage::AddChatLine(int32_t player, const K_String& text) {
    auto* list = dynamic_cast<ScreenListBox*>(Control(kChatList));
    if (!list || text.IsEmpty()) return;
    K_String line = player < 0 || player >= kGameSetupSlotCount ? Text(kChatSystemText) : gGameSetup.m_Slots[player].m_Name;
    line += ": ";
    line += text;
    list->AddItem(line);
    // Selects the newest line, whose index is one less than the count.
    list->SetSelection(int32_t(list->GetItemCount()) - 1);
}

void GameSettingsPage::ClearChat() {
    if (auto* list = dynamic_cast<ScreenListBox*>(Control(kChatList))) list->ClearItems();
}

// A drop-down showing no word of its setting takes the default first.
void GameSettingsPage::ReadOption(uint32_t comboId) {
    // Copies one drop-down's value into the page's matching field. An id that is not in kOptions
    // matches no row and changes nothing.
    for (const Option& option : kOptions) {
        if (option.combo != comboId) continue;
        ScreenComboBox* combo = Combo(comboId);
        int32_t value = SetupText::ReadValue(option.setting, combo);
        // A negative value means the shown text matched none of the setting's words. The default
        // is then selected in the control as well as stored, so that the two agree.
        if (value < 0) {
            value = option.defaultValue;
            SetupText::SelectValue(option.setting, value, combo);
        }
        // The option is a reference into kOptions, so subtracting the table's start gives its
        // index, and that index picks the field. This list must keep the table's order.
        int32_t* fields[] = {&m_ArmySize, &m_Resources, &m_Horses, &m_PeasantCap, &m_RiceRegrowth, &m_YinYang, &m_GameType};
        *fields[&option - kOptions] = value;
    }
}

// Brings the resources and rice regrowth controls into line with the game type shown. Game type 3
// allows neither resources value 0 nor a choice of rice regrowth; other types allow both. It can
// be run repeatedly, since the resources list is changed only when its first row disagrees with
// the type.
void GameSettingsPage::ApplyGameTypeRules() {
    ScreenComboBox* type = Combo(kGameType);
    if (type && SetupText::ReadValue(SetupText::kGameType, type) < 0) SetupText::SelectValue(SetupText::kGameType, 0, type);
    ReadOption(kGameType);
    ScreenComboBox* resources = Combo(kResources);
    K_String noneWord;
    SetupText::ValueText(SetupText::kResources, 0, noneWord);
    if (resources) {
        K_String first;
        // Whether the value 0 row is present is judged by the text of row 0, not by a remembered
        // flag, so a second call neither removes nor inserts it twice.
        const int hasNone = resources->GetItemCount() && resources->m_List.GetItemText(0, first) && first == noneWord;
        // Read before the list changes, because removing or inserting row 0 shifts the others. The
        // choice is restored by value, not by row.
        const int32_t shown = SetupText::ReadValue(SetupText::kResources, resources);
        if (m_GameType == 3 && hasNone) {
            resources->RemoveItem(0);
            // Value 0 has just lost its row and a negative value never had one, so both move to
            // the first row left. With 2 shown, the same value is selected again at its new
            // position.
            if (shown <= 0)
                resources->SetSelection(0);
            else
                SetupText::SelectValue(SetupText::kResources, shown, resources);
        } else if (m_GameType != 3 && !hasNone) {
            resources->InsertItemInTextColor(0, noneWord);
            SetupText::SelectValue(SetupText::kResources, shown, resources);
        }
    }
    // The selection is forced to 0 before the reads below, so m_RiceRegrowth takes 0 as well and
    // Apply sends the value the control shows.
    if (m_GameType == 3) SetupText::SelectValue(SetupText::kRiceRegrowth, 0, Combo(kRiceRegrowth));
    SetAvailable(Control(kRiceRegrowth), m_GameType != 3);
    // These reads come last so that the copies hold what the drop-downs show after the changes
    // above.
    ReadOption(kResources);
    ReadOption(kRiceRegrowth);
    ReadOption(kPeasantCap);
}

// The slider runs opposite to the stored speed: position 0 is speed 8, position 3 is 5 and
// position 8 is 0. The position is unsigned, so anything above 8 is caught before the subtraction
// and gives 0. Without a slider the set-up's own speed is returned, which Apply then sees as
// unchanged.
int32_t GameSettingsPage::SpeedFromSlider() const {
    auto* slider = dynamic_cast<ScreenSlider*>(Control(kSpeed));
    if (!slider) return int32_t(gGameSetup.m_GameSpeed);
    const uint32_t position = slider->GetValue();
    return position > 8 ? 0 : int32_t(8 - position);
}

// Shows the shared set-up in the controls. It reads gGameSetup and not the page's copies, so
// LoadHostDefaults must write the set-up before calling it.
void GameSettingsPage::FillControls() {
    const GameSetup& s = gGameSetup;
    // Listed in the order of kOptions, which the loop below relies on.
    const int32_t values[] = {s.m_ArmySize, s.m_Resources, s.m_Horses, s.m_PeasantCap, s.m_RiceRegrowth, s.m_YinYang,
                              int32_t(s.m_GameType)};
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        SetupText::SelectValue(kOptions[i].setting, values[i], Combo(kOptions[i].combo));
    // Runs after the loop because it takes the game type from the drop-down, which must already
    // show the set-up's value.
    ApplyGameTypeRules();
    SetTicked(kDifficultyChoice, int(s.m_Options[0]));
    SetTicked(kFixedStarts, int(s.m_Options[1]));
    SetTicked(kTeam5, int(s.m_Options[2]));
    SetTicked(kTeam6, int(s.m_Options[3]));
    // The reverse of SpeedFromSlider: speed 5 puts the slider at 3, and a speed above 8 puts it at
    // 0 instead of wrapping below zero.
    if (auto* slider = dynamic_cast<ScreenSlider*>(Control(kSpeed))) slider->SetValue(s.m_GameSpeed > 8 ? 0 : 8 - s.m_GameSpeed);
    if (auto* name = dynamic_cast<ScreenEditBox*>(Control(kGameName))) name->SetText(s.m_GameName);
    SetTicked(kPasswordBox, int(s.m_PasswordFlag));
    if (auto* password = dynamic_cast<ScreenEditBox*>(Control(kPassword))) {
        // Needs no null check: the password box was itself found through this screen.
        K_Screen* screen = Screen();
        if (s.m_PasswordFlag) {
            password->SetText(s.m_Password);
            screen->EnableControlObject(password);
        } else {
            password->ClearText();
            screen->DisableControlObject(password);
        }
    }
    auto* maps = dynamic_cast<ScreenListBox*>(Control(kMaps));
    if (!maps) return;
    OnlineLobby::FillLevelList(maps);
    // A row in the map list and an index in OnlineLobby's level list are the same number, here and
    // wherever the selection is passed to GetLevelFile.
    const int32_t index = OnlineLobby::FindLevelFile(s.m_LevelFile);
    maps->SetSelection(index >= 0 ? index : 0);
    // The set-up's level is not in the list, so row 0 was selected, and the set-up takes that
    // level's file to match. With no levels at all GetLevelFile fails and the name stays as it
    // was.
    if (index < 0) {
        K_String first;
        if (OnlineLobby::GetLevelFile(0, first)) gGameSetup.m_LevelFile = first;
    }
}

// An unreadable level leaves the lists with a message naming it; the next one is tried.
void GameSettingsPage::ChooseMap() {
    // Each pass either accepts the selected level or removes it from the list, so the loop ends at
    // the first readable header or when no level is left.
    auto* maps = dynamic_cast<ScreenListBox*>(Control(kMaps));
    if (!maps) return;
    for (;;) {
        if (maps->GetSelection() < 0) maps->SetSelection(0);
        const int32_t index = maps->GetSelection();
        K_String file;
        // An empty list can leave the selection negative even after row 0 was asked for; there is
        // then nothing to choose.
        if (index < 0 || !OnlineLobby::GetLevelFile(index, file)) return;
        m_MapFile = file;
        gInterface2D.LoadMapThumbnail(file);
        gInterface2D.ApplyMapThumbnail(Control(kThumbnail));
        LevelMap header;
        if (header.ReadHeader(file)) {
            // Levels say nothing of wild horses here: the horses stay a free choice.
            SetAvailable(Control(kHorses), 1);
            ReadOption(kHorses);
            return;
        }
        // The level is removed from OnlineLobby's list and the list box together, which keeps row
        // numbers and level indices equal for the next pass.
        OnlineLobby::RemoveLevel(index, maps);
        if (OnlineLobby::GetLevelCount() == 0) return;
        K_String text("Levels\\");
        text += file;
        text += " ";
        text += Text(kUnreadableLevelText);
        // A dialog that is already open keeps its text, so a further unreadable level is dropped
        // from the list without replacing that message.
        if (!MessageDialog::GetState().m_bOpen) {
            MessageDialog::SetButtonLayout(0);
            MessageDialog::SetText(text);
            MessageDialog::SetResultCallback(nullptr, nullptr);
            MessageDialog::Show();
        }
        maps->SetSelection(0);
    }
}

// Starts the copies equal to the set-up, so that Apply sends messages only for what changes while
// the page is open.
void GameSettingsPage::TakeCopies() {
    const GameSetup& s = gGameSetup;
    m_MapFile = s.m_LevelFile;
    m_GameName = s.m_GameName;
    m_PasswordFlag = s.m_PasswordFlag;
    m_Password = s.m_Password;
    m_ArmySize = s.m_ArmySize;
    m_Resources = s.m_Resources;
    m_Horses = s.m_Horses;
    m_PeasantCap = s.m_PeasantCap;
    m_RiceRegrowth = s.m_RiceRegrowth;
    m_YinYang = s.m_YinYang;
    m_GameType = int32_t(s.m_GameType);
    m_GameSpeed = int32_t(s.m_GameSpeed);
    m_DifficultyChoice = int32_t(s.m_Options[0]);
    m_FixedStarts = int32_t(s.m_Options[1]);
    m_Team5 = int32_t(s.m_Options[2]);
    m_Team6 = int32_t(s.m_Options[3]);
}

void GameSettingsPage::OnShow() {
    K_Screen* screen = Screen();
    if (!screen) return;
    gGameSetup.m_LobbyReturn = 1;
    // Comes before the online-only control is hidden, as it would otherwise bring that control
    // back.
    screen->ShowAllControls();
    if (auto* entry = dynamic_cast<ScreenEditBox*>(Control(kChatEntry))) {
        entry->ClearText();
        screen->SetFocus(entry);
    }
    FrontEndSeams& seams = GetFrontEndSeams();
    if (seams.GetSessionMode() != 2 && !seams.GetOnlineFlag()) screen->HideControlObject(Control(kOnlineOnly));
    FillControls();
    K_String local, defaultName;
    GetLocalPlayerName(local);
    PlayerProfileList::GetDefaultName(defaultName);
    SetTicked(kStoreDefaults, 0);
    // Storing defaults is offered only when the local name differs from the built-in profile's.
    // StoreHostDefaults makes the same test again.
    SetAvailable(Control(kStoreDefaults), !(local == defaultName));
    m_FadingIn = 1;
    m_FadingOut = 0;
    m_FadeStart = FrontEndScreen::GetTick();
    FadeAll(screen, 0.0f, 1.0f, FrontEndScreen::kFadeInMs);
    // Taken last: FillControls can replace the set-up's level file and also writes some of the
    // copies through ReadOption, so an earlier copy could be out of date.
    TakeCopies();
}

void GameSettingsPage::OnUpdate(uint32_t tick) {
    K_Screen* screen = Screen();
    if (!screen) return;
    // The unsigned subtraction gives the right elapsed time even when the tick counter wraps: from
    // 0xFFFFFFF0 to 0x10 is 32.
    if (m_FadingIn && tick - m_FadeStart >= FrontEndScreen::kFadeInMs) {
        m_FadingIn = 0;
        screen->EnableAllControls();
        // Enabling every control has also enabled the password box, so it is disabled again unless
        // its tick box is set.
        if (!IsTicked(kPasswordBox)) screen->DisableControlObject(Control(kPassword));
    }
    if (m_FadingOut && tick - m_FadeStart >= FrontEndScreen::kCloseMs) {
        m_FadingOut = 0;
        screen->DisableAllControls();
        // PopScreen names no screen, so an open message dialog is hidden first to let the pop
        // reach this page. It is shown again after the staging page is pushed, and so ends up
        // above it.
        const int dialog = MessageDialog::GetState().m_bOpen;
        if (dialog) MessageDialog::Hide();
        gInterface2D.PopScreen();
        if (StagingPage* staging = OnlineLobby::GetStagingPage()) gInterface2D.PushScreen(staging->GetScreen());
        if (dialog) MessageDialog::Show();
    }
}

void GameSettingsPage::OnClick(ScreenControl* control) {
    // Highlighted controls are those SetAvailable has turned off; their clicks make no sound and
    // have no effect.
    if (!control || (control->m_Flags & ScreenControl::kHighlighted)) return;
    const uint32_t id = control->m_LayoutId;
    if (id == kOk) {
        SoundManager::PlayClanSound(0, kClickSound, 1);
        // Reads the controls directly, so it does not have to wait for Apply to take its copies.
        if (IsTicked(kStoreDefaults)) StoreHostDefaults();
        Apply();
        return;
    }
    if (!dynamic_cast<ScreenCheckBox*>(control)) return;
    // The box already holds its new state here, so the sound matches what the click led to.
    SoundManager::PlayClanSound(0, IsTicked(id) ? kTickedSound : kClearedSound, 1);
    if (id != kPasswordBox) return;
    K_Screen* screen = Screen();
    auto* password = dynamic_cast<ScreenEditBox*>(Control(kPassword));
    if (IsTicked(kPasswordBox)) {
        if (password) {
            screen->EnableControlObject(password);
            screen->SetFocus(password);
        }
    } else {
        if (password) {
            password->ClearText();
            screen->DisableControlObject(password);
        }
        // The password and its flag go straight into the set-up, with no lobby message, unlike the
        // other choices. Unticking the box clears both the typed text and the stored password.
        gGameSetup.m_Password.Clear();
    }
    gGameSetup.m_PasswordFlag = uint32_t(IsTicked(kPasswordBox));
}

void GameSettingsPage::OnDropDown(ScreenControl* control) {
    if (!control) return;
    // The game type can change other drop-downs too, so it goes through the full rules; any other
    // drop-down only updates its own copy.
    if (control->m_LayoutId == kGameType)
        ApplyGameTypeRules();
    else
        ReadOption(control->m_LayoutId);
}

void GameSettingsPage::OnSelection(ScreenControl* control) {
    if (control && control->m_LayoutId == kMaps) ChooseMap();
}

// Runs whichever control lost the focus. The name goes only to the page's copy, so Apply can still
// compare it with the set-up, while the password goes into the set-up at once, and only while its
// box is ticked.
void GameSettingsPage::OnFocusLost() {
    if (auto* name = dynamic_cast<ScreenEditBox*>(Control(kGameName))) m_GameName = name->GetText();
    if (auto* password = dynamic_cast<ScreenEditBox*>(Control(kPassword)))
        if (IsTicked(kPasswordBox)) gGameSetup.m_Password = password->GetText();
}

void GameSettingsPage::OnEnter() {
    K_Screen* screen = Screen();
    auto* entry = dynamic_cast<ScreenEditBox*>(Control(kChatEntry));
    // Enter counts only while the chat entry has the focus, so pressing it in the name or password
    // box sends nothing.
    if (!screen || !entry || screen->m_pFocused != entry) return;
    if (!entry->GetText().IsEmpty()) gNetCommands.WriteLobbyChat(entry->GetText());
    entry->ClearText();
}

// Escape does not discard changes: it closes the page and sends them as OK does, but without
// storing the host's defaults.
void GameSettingsPage::OnEscape() {
    Apply();
}

int GameSettingsPage::Apply() {
    K_Screen* screen = Screen();
    // Refusing while a fade runs means that a second OK or Escape during the close cannot send the
    // messages twice.
    if (!screen || m_FadingIn || m_FadingOut) return 0;
    // The name or password box may still have the focus when the page closes, so its text is
    // fetched here without waiting for the focus event.
    OnFocusLost();
    // Only starts the close. The messages below go out in this call, while OnUpdate changes
    // screens once the fade time has passed.
    m_FadingOut = 1;
    m_FadeStart = FrontEndScreen::GetTick();
    screen->DisableAllControls();
    FadeAll(screen, 1.0f, 0.0f, FrontEndScreen::kCloseMs);
    auto* maps = dynamic_cast<ScreenListBox*>(Control(kMaps));
    K_String file;
    if (maps && maps->GetSelection() >= 0 && OnlineLobby::GetLevelFile(maps->GetSelection(), file)) m_MapFile = file;
    // The slider and the tick boxes have no handler that updates their copies, so they are read
    // now. The drop-down copies were kept current by OnDropDown.
    m_GameSpeed = SpeedFromSlider();
    m_DifficultyChoice = IsTicked(kDifficultyChoice);
    m_FixedStarts = IsTicked(kFixedStarts);
    m_Team5 = IsTicked(kTeam5);
    m_Team6 = IsTicked(kTeam6);

    // The set-up serves only for comparison from here on and is not written. With army size 1 in
    // the set-up and 2 in the copy one message goes out; with 1 in both, none does.
    GameSetup& s = gGameSetup;
    NetCommands& out = gNetCommands;
    if (uint32_t(m_Team5) != s.m_Options[2]) out.WriteSlotCheckOptionA(uint32_t(m_Team5));
    if (uint32_t(m_Team6) != s.m_Options[3]) out.WriteSlotCheckOptionB(uint32_t(m_Team6));
    if (!(m_MapFile == s.m_LevelFile) || m_MapFile.Compare(s.m_LevelFile) != 0) {
        K_String path("Levels\\");
        K_String bare;
        // The message carries the bare file name, and the size is looked up under the Levels
        // folder. If the size cannot be read, the level is still sent, with size 0.
        m_MapFile.GetFileName(bare, 1);
        path += bare;
        uint64_t size = 0;
        if (!K_GetFileSize64(path.GetWide(), size)) size = 0;
        out.WriteLevel(uint32_t(size), bare);
    }
    if (m_GameName.Compare(s.m_GameName) != 0) {
        // The name is remembered in the registry only when it differs from the set-up's.
        K_RegistryWriteString(K_String(u"LastGameName"), m_GameName);
        out.WriteGameName(m_GameName);
    }
    if (m_ArmySize != s.m_ArmySize) out.WriteOption208(uint32_t(m_ArmySize));
    if (m_Resources != s.m_Resources) out.WriteOption212(uint32_t(m_Resources));
    if (m_Horses != s.m_Horses) out.WriteOption214(uint32_t(m_Horses));
    if (m_PeasantCap != s.m_PeasantCap) out.WriteOption216(uint32_t(m_PeasantCap));
    if (m_RiceRegrowth != s.m_RiceRegrowth) out.WriteOption218(uint32_t(m_RiceRegrowth));
    if (m_YinYang != s.m_YinYang) out.WriteOption220(uint32_t(m_YinYang));
    if (uint32_t(m_GameType) != s.m_GameType) out.WriteOptionInteger(uint32_t(m_GameType));
    if (uint32_t(m_GameSpeed) != s.m_GameSpeed) out.WriteGameSpeed(uint32_t(m_GameSpeed));
    if (uint32_t(m_DifficultyChoice) != s.m_Options[0]) out.WriteTeamOption(uint32_t(m_DifficultyChoice));
    if (uint32_t(m_FixedStarts) != s.m_Options[1]) out.WriteSecondOption(uint32_t(m_FixedStarts));
    return 1;
}

// Only for a named profile other than the built-in one, and only when it exists.
void GameSettingsPage::StoreHostDefaults() {
    K_String local, defaultName;
    GetLocalPlayerName(local);
    PlayerProfileList::GetDefaultName(defaultName);
    if (local.IsEmpty() || local == defaultName) return;
    // A local profile that FindByName fills and the setters below change; nothing is kept until
    // Store writes it back to its entry at the end.
    PlayerProfile profile;
    PlayerProfileList::Entry entry = PlayerProfileList::FindByName(&profile, local);
    if (!entry) return;
    const GameSetupSlot& slot0 = gGameSetup.m_Slots[0];
    // A nonzero word in the host's slot stores a random clan in place of the slot's clan number.
    if (slot0.m_Word1)
        profile.SetRandomClan(1);
    else
        profile.SetClan(int32_t(slot0.m_Clan));
    profile.SetColour(slot0.m_Colour);
    // Pairs each drop-down with the profile setter for its setting, so one loop can read and store
    // all seven through member pointers.
    const struct {
        uint32_t combo;
        SetupText::Setting setting;
        int (PlayerProfile::*set)(int32_t);
    } kStored[] = {{kArmySize, SetupText::kArmySize, &PlayerProfile::SetArmySize},
                   {kResources, SetupText::kResources, &PlayerProfile::SetResources},
                   {kHorses, SetupText::kHorses, &PlayerProfile::SetHorses},
                   {kPeasantCap, SetupText::kPeasantCap, &PlayerProfile::SetPeasantCap},
                   {kRiceRegrowth, SetupText::kRiceRegrowth, &PlayerProfile::SetRiceRegrowth},
                   {kYinYang, SetupText::kYinYang, &PlayerProfile::SetYinYang},
                   {kGameType, SetupText::kGameType, &PlayerProfile::SetGameType}};
    for (const auto& stored : kStored) {
        const int32_t value = SetupText::ReadValue(stored.setting, Combo(stored.combo));
        // A drop-down showing no known word gives a negative value, and the profile then keeps
        // what it had for that setting.
        if (value >= 0) (profile.*stored.set)(value);
    }
    profile.SetGameSpeed(SpeedFromSlider());
    profile.SetDifficultyChoice(IsTicked(kDifficultyChoice));
    // The host's own difficulty is stored only when the choice box is ticked; otherwise the
    // profile's earlier difficulty stays.
    if (IsTicked(kDifficultyChoice)) profile.SetDifficulty(int32_t(slot0.m_Difficulty));
    profile.SetFixedStarts(IsTicked(kFixedStarts));
    auto* maps = dynamic_cast<ScreenListBox*>(Control(kMaps));
    K_String file;
    if (maps && maps->GetSelection() >= 0 && OnlineLobby::GetLevelFile(maps->GetSelection(), file)) profile.SetLevelFile(file);
    PlayerProfileList::Store(entry, profile);
}

// Writes the set-up first, then fills the controls from it, then settles the map, as each step
// reads what the one before it left. The game name, the password and the two team flags are not
// taken from the profile.
void GameSettingsPage::LoadHostDefaults() {
    SetTicked(kStoreDefaults, 0);
    K_String local;
    GetLocalPlayerName(local);
    PlayerProfile profile;
    PlayerProfileList::Entry entry = PlayerProfileList::FindByName(&profile, local);
    // A named player without a profile gets one with default values, stored at once if an entry
    // could be made.
    if (!entry && !local.IsEmpty()) {
        entry = PlayerProfileList::Create(&profile);
        profile.SetDefaults();
        profile.SetName(local);
        if (entry) PlayerProfileList::Store(entry, profile);
    }
    // With no name, or when no entry could be made, the default values are used for this set-up
    // and nothing is stored.
    if (!entry) profile.SetDefaults();
    GameSetup& s = gGameSetup;
    s.m_ArmySize = uint16_t(profile.m_ArmySize);
    s.m_Resources = uint16_t(profile.m_Resources);
    s.m_Horses = uint16_t(profile.m_Horses);
    s.m_PeasantCap = uint16_t(profile.m_PeasantCap);
    s.m_RiceRegrowth = uint16_t(profile.m_RiceRegrowth);
    s.m_YinYang = uint16_t(profile.m_YinYang);
    s.m_GameType = uint32_t(profile.m_GameType);
    s.m_GameSpeed = uint32_t(profile.m_GameSpeed);
    s.m_Options[0] = uint32_t(profile.m_DifficultyChoice);
    s.m_Options[1] = uint32_t(profile.m_FixedStarts);
    s.m_LevelFile = profile.m_LevelFile;
    s.m_TimeLimit = 0;
    FillControls();
    ChooseMap();
    // ChooseMap may have settled on another level because the profile's was missing or unreadable,
    // so its final choice goes back into the set-up.
    if (!m_MapFile.IsEmpty()) s.m_LevelFile = m_MapFile;
    LevelMap header;
    // The level's player count is capped at 8: a header with 10 gives 8, one with 4 gives 4. If
    // the header cannot be read, the earlier count stays.
    if (header.ReadHeader(s.m_LevelFile)) s.m_PlayerSlots = uint16_t(header.m_PlayerCount > 8 ? 8 : header.m_PlayerCount);
    // Comes last so that the slot rows are refreshed from the new player count.
    OnlineLobby::RefreshSlotControls();
}
