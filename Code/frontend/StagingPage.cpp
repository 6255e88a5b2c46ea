// The staging page: rows, settings, chat, ready and start; every choice goes out as a lobby
// message.
#include "frontend/StagingPage.h"

#include "ai/AIPlayerProfileManager.h"
#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/GameSettingsPage.h"
#include "frontend/OnlineLobby.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/SetupText.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_TextTable.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "savegame/LocalPlayerName.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"

#include <cstdlib>

namespace stagingpage_internal {
namespace {

// Ids into the set-up text table, read through Text(). The same texts serve as display strings and
// as the keys by which drop-down items are found again, so both sides must use the same id.
enum : uint32_t {
    kOpenText = 65,
    kClosedText = 66,
    kStartText = 64,
    kChatSystemText = 218,
    kComputerText = 221,
    kPlayersText = 275,
    kRandomText = 277,
    kTransfersText = 334,
    kObserverText = 356,
};
constexpr int kClickSound = 12;
constexpr int kTickedSound = 8;
constexpr int kClearedSound = 9;
// Compared with the smoothed ping that ShowPing displays; 1000 itself is still white, 1001 turns
// red.
constexpr uint32_t kPingLimit = 1000;

const K_Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const K_Color kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const K_Color kCyan(0.0f, 1.0f, 1.0f, 1.0f);
const K_Color kRed(1.0f, 0.0f, 0.0f, 1.0f);

// Gives an empty string when the table cannot be resolved, so callers need no null check.
K_String Text(uint32_t id) {
    K_String text;
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(text, id);
    return text;
}

// Every computer entry begins with this. BuildComputerItems writes it, RefreshRow rebuilds it to
// select an entry, and OnKindChanged recognises a computer by it, so a change of format must stay
// in this one place.
K_String ComputerPrefix() {
    K_String prefix = Text(kComputerText);
    prefix += " - ";
    return prefix;
}

// An empty prefix matches nothing, whatever the text is.
int StartsWith(const K_String& text, const K_String& prefix) {
    return prefix.GetLength() && text.Find(prefix) == 0 ? 1 : 0;
}

void FadeAll(K_Screen* screen, float from, float to, uint32_t ms) {
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext)
        screen->FadeControlObject(node->m_Data, from, to, float(ms) / 1000.0f);
}

void Click(int kind) {
    SoundManager::PlayClanSound(0, kind, 1);
}

// The option labels by their lobby message.
struct SettingLabel {
    uint32_t message;
    uint32_t label;
    SetupText::Setting setting;
};
// The order of the rows matters: RefreshSettings pairs row i with its own values[i], so a setting
// added or moved here has to be added or moved there too. ShowSetting searches by message and does
// not depend on the order.
const SettingLabel kSettingLabels[] = {
    {14, StagingPage::kArmyLabel, SetupText::kArmySize},
    {16, StagingPage::kResourcesLabel, SetupText::kResources},
    {17, StagingPage::kHorsesLabel, SetupText::kHorses},
    {18, StagingPage::kPeasantCapLabel, SetupText::kPeasantCap},
    {19, StagingPage::kRiceLabel, SetupText::kRiceRegrowth},
    {20, StagingPage::kYinYangLabel, SetupText::kYinYang},
    {10, StagingPage::kGameTypeLabel, SetupText::kGameType},
};

// The hooks reach the page that owns the screen (the host's and the joiner's have their own).
StagingPage* PageOf(K_Screen* screen) {
    // The callbacks receive only the screen, so the owner is found by resolving each page's handle
    // and comparing pointers. A screen that neither page owns gives null, and the hooks then do
    // nothing.
    for (StagingPage* page : {OnlineLobby::GetHostStagingPage(), OnlineLobby::GetJoinStagingPage()})
        if (page && screen && ::GetScreen(page->GetScreen()) == screen) return page;
    return nullptr;
}
void HookUpdate(uint32_t tick, K_Screen* screen) {
    if (StagingPage* page = PageOf(screen)) page->OnUpdate(tick);
}
void HookShow(K_Screen* screen) {
    if (StagingPage* page = PageOf(screen)) page->OnShow();
}
void HookHide(K_Screen* screen) {
    if (StagingPage* page = PageOf(screen)) page->OnHide();
}
void HookClick(ScreenControl* control, K_Screen* screen) {
    if (StagingPage* page = PageOf(screen)) page->OnClick(control);
}
void HookDropDown(ScreenControl* control, K_Screen* screen) {
    if (StagingPage* page = PageOf(screen)) page->OnDropDown(control);
}
void HookEnter(K_Screen* screen) {
    if (StagingPage* page = PageOf(screen)) page->OnEnter();
}
void HookEscape(K_Screen* screen) {
    if (StagingPage* page = PageOf(screen)) page->OnEscape();
}

} // namespace
} // namespace stagingpage_internal

using namespace stagingpage_internal;

StagingPage::StagingPage(int host) : m_Host(host ? 1 : 0) {}

// Does its work once; later calls return 1 at the top. When the layout cannot be loaded m_SetUp
// stays 0, so the next call tries again.
int StagingPage::SetUp() {
    if (m_SetUp) return 1;
    m_Screen = GetFrontEndSeams().LoadLayout(int32_t(m_Host ? kHostLayout : kJoinLayout));
    K_Screen* screen = ::GetScreen(m_Screen);
    if (!screen) {
        m_Screen = nullptr;
        return 0;
    }
    // The slots belong to the global game set-up, not to the page, so this wipes whatever an
    // earlier set-up left in them.
    for (GameSetupSlot& slot : gGameSetup.m_Slots) slot.Reset();
    m_FadingIn = m_FadingOut = 0;
    m_FadeStart = 0;
    m_LocalPlayer = -1;
    ResetPendingKinds();
    screen->m_Callbacks[kScreenOnFrame].time = HookUpdate;
    screen->m_Callbacks[kScreenPushed].screen = HookShow;
    screen->m_Callbacks[kScreenPopped].screen = HookHide;
    screen->m_Callbacks[kScreenClicked].control = HookClick;
    screen->m_Callbacks[kScreenDropDownClosed].control = HookDropDown;
    screen->m_Callbacks[kScreenEnterDown].screen = HookEnter;
    screen->m_Callbacks[kScreenEscape].screen = HookEscape;
    FrontEndScreen::SetControlDepths(screen);
    // Must be set before the loops below: Combo() goes through Screen(), which returns null while
    // m_SetUp is 0, and the drop-downs would be left unfilled.
    m_SetUp = 1;
    for (uint32_t row = 0; row < uint32_t(kRows); ++row) {
        SetupText::FillDropDown(SetupText::kDifficulty, Combo(kDifficultyCombo + row));
        SetupText::FillDropDown(SetupText::kClan, Combo(kClanCombo + row));
        SetupText::FillColourDropDown(Combo(kColourCombo + row));
    }
    for (int32_t row = 0; row < kRows; ++row) RebuildTeamDropDown(row);
    if (m_Host) {
        // Order matters: the profiles are loaded first, the entries are built from them, and each
        // row's kind list then copies those entries. Only the host chooses kinds, so a joiner
        // needs none of this.
        gAIPlayerProfileManager.Load();
        BuildComputerItems();
        for (int32_t row = 0; row < kRows; ++row) RebuildKindDropDown(row);
    }
    // The host counts as ready from the start; a joiner has to tick the box.
    m_Ready = m_Host;
    return 1;
}

ScreenHandle StagingPage::GetScreen() {
    return m_SetUp && ::GetScreen(m_Screen) ? m_Screen : nullptr;
}

// The handle is resolved on every call and no pointer is kept, so a screen that no longer exists
// shows up as null. Control, Combo and Label pass that null on.
K_Screen* StagingPage::Screen() const {
    return m_SetUp ? ::GetScreen(m_Screen) : nullptr;
}
ScreenControl* StagingPage::Control(uint32_t id) const {
    K_Screen* screen = Screen();
    return screen ? screen->FindControl(id) : nullptr;
}
// A control of another type gives null just like a missing one, which is why callers test the
// result once only.
ScreenComboBox* StagingPage::Combo(uint32_t id) const {
    return dynamic_cast<ScreenComboBox*>(Control(id));
}
ScreenLabel* StagingPage::Label(uint32_t id) const {
    return dynamic_cast<ScreenLabel*>(Control(id));
}

// Visibility and input change together, so a picker that is taken away can neither be seen nor
// used.
void StagingPage::ShowEnabled(ScreenControl* control, int on) {
    K_Screen* screen = Screen();
    if (!screen || !control) return;
    if (on) {
        screen->ShowControlObject(control);
        screen->EnableControlObject(control);
    } else {
        screen->HideControlObject(control);
        screen->DisableControlObject(control);
    }
}

// Greyed controls are highlighted: they ignore clicks.
void StagingPage::SetAvailable(ScreenControl* control, int on) {
    // The control stays visible; OnClick refuses it by testing kHighlighted. ShowEnabled is the
    // one to use when a control should disappear.
    K_Screen* screen = Screen();
    if (!screen || !control) return;
    if (on)
        screen->UnhighlightControlObject(control);
    else
        screen->HighlightControlObject(control);
}

// A player count of 0 means no limit is known, so every row counts as a player row. With a count
// of 4, rows 0 to 3 pass and row 4 fails; a negative row becomes a huge unsigned number and fails
// as well.
int StagingPage::IsPlayerRow(int32_t row) const {
    const uint32_t players = gGameSetup.m_PlayerSlots ? gGameSetup.m_PlayerSlots : uint32_t(kRows);
    return uint32_t(row) < players;
}

// One profile: that profile; else profiles 1 .. count - 1. The random entry comes first.
void StagingPage::BuildComputerItems() {
    m_AIItems.clear();
    const K_String prefix = ComputerPrefix();
    K_String random = prefix;
    random += Text(kRandomText);
    m_AIItems.push_back(random);
    const uint32_t count = gAIPlayerProfileManager.GetCount();
    // OnKindChanged turns a position in the list back into a profile with this flag. With three
    // profiles the list is random, profile 1, profile 2, so position equals profile; with a single
    // one it is random, profile 0, so the position is one too high. With no profiles only the
    // random entry is left.
    m_SingleProfile = count == 1;
    for (uint32_t i = m_SingleProfile ? 0 : 1; i < count; ++i) {
        K_String name, entry = prefix;
        gAIPlayerProfileManager.GetProfileName(i, name);
        entry += name;
        m_AIItems.push_back(entry);
    }
}

// Redraws one row from its slot in gGameSetup and sends no message. FollowSetup calls it when the
// slot's values differ from those last shown.
void StagingPage::RefreshRow(int32_t row) {
    if (!m_SetUp || row < 0 || row >= kRows) return;
    const GameSetupSlot& s = gGameSetup.m_Slots[row];
    ScreenLabel* name = Label(kNameLabel + uint32_t(row));
    if (s.m_InUse) {
        // A computer slot with m_Word2 set shows the random text in place of m_Name, so the name
        // of the profile that was drawn does not appear in the row.
        if (name) name->SetText(s.m_State == kSlotComputer && s.m_Word2 ? Text(kRandomText) : s.m_Name);
        SetupText::ShowValue(SetupText::kDifficulty, int32_t(s.m_Difficulty), Label(kDifficultyLabel + uint32_t(row)));
        SetupText::ShowValue(SetupText::kClan, int32_t(s.m_Clan), Label(kClanLabel + uint32_t(row)), int(s.m_Word1));
        SetupText::ShowColour(int32_t(s.m_Colour), Label(kColourLabel + uint32_t(row)));
        SetupText::ShowValue(SetupText::kTeam, int32_t(s.m_Team), Label(kTeamLabel + uint32_t(row)));
        SetupText::SelectValue(SetupText::kDifficulty, int32_t(s.m_Difficulty), Combo(kDifficultyCombo + uint32_t(row)));
        SetupText::SelectValue(SetupText::kClan, int32_t(s.m_Clan), Combo(kClanCombo + uint32_t(row)));
        SetupText::SelectValue(SetupText::kTeam, int32_t(s.m_Team), Combo(kTeamCombo + uint32_t(row)));
        SetupText::ResetColourPicker(int32_t(s.m_Colour), Combo(kColourCombo + uint32_t(row)));
        if (m_Host && s.m_State == kSlotComputer) {
            if (ScreenComboBox* kind = Combo(kKindCombo + uint32_t(row))) {
                // The selection is made by text, so the entry has to be put together exactly as
                // BuildComputerItems did it.
                K_String entry = ComputerPrefix();
                entry += s.m_Word2 ? Text(kRandomText) : s.m_Name;
                kind->SelectItemByText(entry);
            }
        }
    } else {
        // An unused row reads closed when its state says so; otherwise it reads open within the
        // map's player count and observer beyond it. The kind picker below follows the same rule,
        // so label and picker agree.
        if (name) name->SetText(Text(s.m_State == kSlotClosed ? kClosedText : IsPlayerRow(row) ? kOpenText : kObserverText));
        // Only the labels are cleared. The pickers may keep an old selection, but
        // UpdateRowControls hides them because an unused row is not editable.
        for (uint32_t first : {uint32_t(kPingLabel), uint32_t(kDifficultyLabel), uint32_t(kClanLabel), uint32_t(kColourLabel),
                               uint32_t(kTeamLabel)})
            if (ScreenLabel* label = Label(first + uint32_t(row))) label->ClearText();
        if (ScreenComboBox* kind = m_Host ? Combo(kKindCombo + uint32_t(row)) : nullptr)
            kind->SelectItemByText(Text(s.m_State == kSlotClosed ? kClosedText : IsPlayerRow(row) ? kOpenText : kObserverText));
    }
    UpdateRowControls(row);
    // A change in any row can decide whether the game may start, so the button is worked out again
    // with each row.
    UpdateStartButton();
}

void StagingPage::RefreshAllRows() {
    for (int32_t row = 0; row < kRows; ++row) RefreshRow(row);
}

void StagingPage::UpdateRowControls(int32_t row) {
    if (!m_SetUp || row < 0 || row >= kRows) return;
    const GameSetupSlot& s = gGameSetup.m_Slots[row];
    const uint32_t r = uint32_t(row);
    OnlineLobby::GetComputerPlayerInfo(gGameSetup, row, m_Host ? Control(kKindCombo + r) : Control(kNameLabel + r));
    // Teams 5 and 6 take precedence: such a player stays cyan even when ready, and the ready mark
    // below is then what shows it. m_Word0 is the slot's ready flag here.
    if (ScreenLabel* name = Label(kNameLabel + r))
        name->SetTextColor(s.m_Team == 5 || s.m_Team == 6 ? kCyan : s.m_InUse && s.m_Word0 ? kGreen : kWhite);
    if (K_Screen* screen = Screen()) {
        if (ScreenControl* mark = Control(kReadyMark + r)) {
            if (s.m_InUse && s.m_Word0)
                screen->ShowControlObject(mark);
            else
                screen->HideControlObject(mark);
        }
    }
    // Without this option the difficulty picker stays hidden even on an editable row, and
    // OnDropDown tests the same option before it sends a difficulty.
    const int difficultyChoice = gGameSetup.m_Options[0] != 0;
    int editable = 0;
    if (s.m_InUse) {
        if (m_Host) {
            // For another human's row the host gets the kind picker only. Clan, colour, team and
            // difficulty stay that player's own choice, so editable remains 0.
            if (s.m_State == kSlotHuman && row != 0) {
                ShowEnabled(Control(kKindCombo + r), 1);
            } else {
                const int own = row == m_LocalPlayer && GetFrontEndSeams().GetSessionMode() != 2;
                ShowEnabled(Control(kKindCombo + r), !own && row != 0);
                editable = 1;
            }
        } else {
            // A joiner may edit only its own row, and only until it is ready. ToggleReady calls
            // this method again so that the pickers go and come back with the tick.
            editable = row == m_LocalPlayer && !m_Ready;
        }
    } else if (m_Host) {
        ShowEnabled(Control(kKindCombo + r), 1);
    }
    ShowEnabled(Control(kClanCombo + r), editable);
    ShowEnabled(Control(kColourCombo + r), editable);
    ShowEnabled(Control(kTeamCombo + r), editable);
    ShowEnabled(Control(kDifficultyCombo + r), editable && difficultyChoice);
}

// Items: open (65), closed (66), then the computer entries; a row beyond the map's players
// while a non-playing team is allowed offers only watching (356) and closed.
void StagingPage::RebuildKindDropDown(int32_t row) {
    // Does nothing on a joiner's page, where the kind of a row cannot be chosen.
    ScreenComboBox* combo = m_Host ? Combo(kKindCombo + uint32_t(row)) : nullptr;
    if (!combo) return;
    // Taken before ClearItems so that the same choice can be selected again by its text in the new
    // list.
    const K_String shown = combo->m_Text.GetText();
    combo->ClearItems();
    // With a map for 4 players and option 2 or 3 set, row 4 can only watch or be closed, while
    // rows 0 to 3 get the full list. With both options off every row gets the full list.
    const int watchers = (gGameSetup.m_Options[2] || gGameSetup.m_Options[3]) && !IsPlayerRow(row);
    if (watchers) {
        combo->AddItem(Text(kObserverText));
        combo->AddItem(Text(kClosedText));
    } else {
        combo->AddItem(Text(kOpenText));
        combo->AddItem(Text(kClosedText));
        for (const K_String& item : m_AIItems) combo->AddItem(item);
    }
    if (!shown.IsEmpty()) combo->SelectItemByText(shown);
}

void StagingPage::RebuildTeamDropDown(int32_t row) {
    ScreenComboBox* combo = Combo(kTeamCombo + uint32_t(row));
    if (!combo || row < 0 || row >= kRows) return;
    const GameSetupSlot& s = gGameSetup.m_Slots[row];
    combo->ClearItems();
    for (int32_t team = 0; team <= 4; ++team) SetupText::AddTeamItem(team, combo);
    // Teams 5 and 6 are offered to humans only, each under its own option; computer, open and
    // closed rows stop at team 4.
    if (s.m_State == kSlotHuman) {
        if (gGameSetup.m_Options[2]) SetupText::AddTeamItem(5, combo);
        if (gGameSetup.m_Options[3]) SetupText::AddTeamItem(6, combo);
    }
    // The list is sized for one row more than it has items: five teams give six row heights.
    combo->m_List.SetSize(combo->m_List.m_Width, float(combo->GetItemCount() + 1) * combo->m_List.m_RowHeight);
    SetupText::SelectValue(SetupText::kTeam, int32_t(s.m_Team), combo);
}

int StagingPage::IsRowClosed(int32_t row) const {
    if (row < 0 || row >= kRows) return 0;
    // While changes are queued, the kind at the front of the queue answers in place of the slot's
    // state. A closed slot with an open request at the front therefore counts as not closed.
    const uint32_t kind = m_PendingKinds[row].empty() ? gGameSetup.m_Slots[row].m_State : m_PendingKinds[row].front();
    return kind == kSlotClosed;
}

// The slot itself is not changed here: the request is queued as pending and sent as a message, and
// the row shows the new kind once gGameSetup holds it. CloseRow works the same way.
void StagingPage::OpenRow(int32_t row) {
    if (row < 0 || row >= kRows) return;
    RefreshRow(row);
    PushPendingKind(row, kSlotOpen);
    gNetCommands.WriteSlotKind(row, kSlotOpen);
}

void StagingPage::CloseRow(int32_t row) {
    if (row < 0 || row >= kRows) return;
    PushPendingKind(row, kSlotClosed);
    gNetCommands.WriteSlotKind(row, kSlotClosed);
}

void StagingPage::EnableRowKind(int32_t row) {
    SetAvailable(Control(kKindCombo + uint32_t(row)), 1);
    SetAvailable(Control(kNameLabel + uint32_t(row)), 1);
}

// Greys both the host's kind picker and the name label, so the call fits either layout;
// SetAvailable ignores a control the layout does not have.
void StagingPage::DisableRowKind(int32_t row) {
    SetAvailable(Control(kKindCombo + uint32_t(row)), 0);
    SetAvailable(Control(kNameLabel + uint32_t(row)), 0);
}

// Each row has a first-in, first-out queue: kinds are added at the back as they are sent and taken
// from the front by PopPendingKind. Popping an empty queue does nothing.
void StagingPage::PushPendingKind(int32_t row, uint32_t kind) {
    if (row >= 0 && row < kRows) m_PendingKinds[row].push_back(kind);
}
void StagingPage::PopPendingKind(int32_t row) {
    if (row >= 0 && row < kRows && !m_PendingKinds[row].empty()) m_PendingKinds[row].pop_front();
}
void StagingPage::ResetPendingKinds() {
    for (auto& list : m_PendingKinds) list.clear();
}

void StagingPage::OnPlayerJoined() {
    RefreshAllRows();
}

// An empty text adds nothing. A player index outside the slots, such as -1, is shown under the
// system name; otherwise the line reads as the slot's name, a colon and the text.
void StagingPage::AddChatLine(int32_t player, const K_String& text) {
    auto* list = dynamic_cast<ScreenListBox*>(Control(kChatList));
    if (!list || text.IsEmpty()) return;
    K_String line = player < 0 || player >= kGameSetupSlotCount ? Text(kChatSystemText) : gGameSetup.m_Slots[player].m_Name;
    line += ": ";
    line += text;
    list->AddItem(line);
    // Moves the selection to the line just added, which is index 4 when the list holds five.
    list->SetSelection(int32_t(list->GetItemCount()) - 1);
}

void StagingPage::ClearChat() {
    if (auto* list = dynamic_cast<ScreenListBox*>(Control(kChatList))) list->ClearItems();
}

// The flag is always remembered, but the button is left alone while levels are being transferred,
// because it then leads to the transfers page. CountTransfers applies the remembered flag once the
// count is back to 0.
void StagingPage::SetAllReady(int flag) {
    m_AllReady = flag ? 1 : 0;
    if (m_Transfers == 0) SetAvailable(Control(kStart), m_AllReady);
}

// Leaving and opening the settings are locked together: Start turns both off when it sends the
// start message, and OnShow turns them on again.
void StagingPage::SetLeaveEnabled(int flag) {
    SetAvailable(Control(kLeave), flag);
    SetAvailable(Control(kSettings), flag);
}

// Only the host has a start rule to follow; on a joiner's page this returns 0 and leaves
// m_AllReady alone.
int StagingPage::UpdateStartButton() {
    if (!m_SetUp || !m_Host) return 0;
    const int may = OnlineLobby::CanStartGame(gGameSetup);
    SetAllReady(may);
    return may;
}

void StagingPage::AddOpenItem(int32_t row) {
    ScreenComboBox* combo = Combo(kKindCombo + uint32_t(row));
    if (!combo) return;
    K_String first;
    const K_String open = Text(kOpenText);
    // Only the first item is examined, since the open entry is kept at index 0. This makes a
    // second call harmless.
    if (combo->GetItemCount() && combo->m_List.GetItemText(0, first) && first == open) return;
    const K_String shown = combo->m_Text.GetText();
    combo->InsertItemInTextColor(0, open);
    // Inserting at the top shifts the other items by one, so the choice is restored by its text
    // and not by its index.
    if (!shown.IsEmpty()) combo->SelectItemByText(shown);
}

void StagingPage::RemoveOpenItem(int32_t row) {
    ScreenComboBox* combo = Combo(kKindCombo + uint32_t(row));
    if (!combo) return;
    K_String first;
    // Removes the first item only if it really is the open entry. A list for watchers begins with
    // the observer text and is left as it is.
    if (!combo->GetItemCount() || !combo->m_List.GetItemText(0, first) || !(first == Text(kOpenText))) return;
    const K_String shown = combo->m_Text.GetText();
    combo->RemoveItem(0);
    if (!shown.IsEmpty()) combo->SelectItemByText(shown);
}

void StagingPage::ShowSetting(uint32_t messageId, int32_t value) {
    for (const SettingLabel& s : kSettingLabels)
        if (s.message == messageId) SetupText::ShowValue(s.setting, value, Label(s.label));
}

void StagingPage::ShowGameSpeed(int32_t speed) {
    // The slider runs opposite to the stored speed: speed 8 gives 0, speed 3 gives 5, and anything
    // above 8 is held at 0.
    if (auto* slider = dynamic_cast<ScreenSlider*>(Control(kSpeed))) slider->SetValue(uint32_t(speed > 8 ? 0 : 8 - speed));
}

void StagingPage::RefreshSettings() {
    const GameSetup& s = gGameSetup;
    // Must follow the order of kSettingLabels, because the loop below joins the two by index.
    const int32_t values[] = {s.m_ArmySize, s.m_Resources, s.m_Horses, s.m_PeasantCap, s.m_RiceRegrowth, s.m_YinYang,
                              int32_t(s.m_GameType)};
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) ShowSetting(kSettingLabels[i].message, values[i]);
    ShowGameSpeed(int32_t(s.m_GameSpeed));
    RefreshMapInfo();
}

// The map's name and player count; a level this machine lacks shows neither.
void StagingPage::RefreshMapInfo() {
    ScreenLabel* info = Label(kMapInfo);
    ScreenLabel* name = Label(kMapName);
    const K_String& file = gGameSetup.m_LevelFile;
    K_String inLevels("Levels\\");
    K_String bare;
    file.GetFileName(bare, 1);
    inLevels += bare;
    LevelMap header;
    // The file counts as present if it exists under the path given or, by its bare name, in the
    // Levels folder. The second test lets a path from another machine match a local copy.
    const int found = !file.IsEmpty() && (K_FileExists(file.GetWide()) || K_FileExists(inLevels.GetWide()));
    // The map's picture, the placeholder for a level this machine lacks.
    gInterface2D.LoadMapThumbnail(found ? bare : K_String());
    gInterface2D.ApplyMapThumbnail(Control(kThumbnail));
    // If the file exists but its header does not read, only the player count is cleared and the
    // name label keeps its text. A missing file clears both.
    if (!found || !header.ReadHeader(bare)) {
        if (info) info->ClearText();
        if (name && !found) name->ClearText();
        return;
    }
    K_String display;
    SetupText::GetLevelDisplayName(bare, display);
    if (name) name->SetText(display);
    K_String line = Text(kPlayersText);
    line += K_String(" %u", header.m_PlayerCount);
    if (info) info->SetText(line);
}

void StagingPage::ShowPing(int32_t row, int32_t ping, int32_t mode) {
    ScreenLabel* label = row >= 0 && row < kRows ? Label(kPingLabel + uint32_t(row)) : nullptr;
    if (!label) return;
    if (!gGameSetup.m_Slots[row].m_InUse) {
        label->ClearText();
        return;
    }
    if (mode == 1) {
        label->SetText(K_String("-"));
        return;
    }
    if (mode == 2) {
        label->SetText(Text(kComputerText));
        return;
    }
    const char* shown = label->m_Text.GetNarrow();
    // The label's own text holds the running value. A dash or an empty label reads as 0, so the
    // first ping after it is taken unsmoothed.
    const int32_t n = shown ? std::atoi(shown) : 0;
    // The old value weighs three quarters: 100 on show and a new ping of 200 give (300 + 200) / 4
    // = 125. A single spike therefore moves the display only by a quarter of its difference.
    const int32_t value = n == 0 ? ping : (3 * n + ping) / 4;
    label->SetText(K_String("%d", value));
    label->SetTextColor(uint32_t(value) > kPingLimit ? kRed : kWhite);
}

void StagingPage::SetReady(int flag) {
    flag = flag ? 1 : 0;
    // Sent only on a real change and once the local slot is known. The ready flag travels through
    // WriteSlotType.
    if (flag != m_Ready && m_LocalPlayer >= 0) gNetCommands.WriteSlotType(m_LocalPlayer, uint32_t(flag));
    m_Ready = flag;
    if (!m_Host)
        if (auto* box = dynamic_cast<ScreenCheckBox*>(Control(kReady))) box->SetChecked(uint32_t(flag));
}

void StagingPage::ToggleReady() {
    auto* box = dynamic_cast<ScreenCheckBox*>(Control(kReady));
    Click(box && box->IsChecked() ? kTickedSound : kClearedSound);
    // The flag is flipped from m_Ready; the check box is read only to choose the sound. Unlike
    // SetReady, this does not set the box.
    m_Ready = m_Ready ? 0 : 1;
    if (m_LocalPlayer >= 0) gNetCommands.WriteSlotType(m_LocalPlayer, uint32_t(m_Ready));
    // Being ready takes a joiner's pickers away, so its row is worked out again at once.
    if (m_LocalPlayer >= 0) UpdateRowControls(m_LocalPlayer);
}

// Slot 0 (the host's own in a skirmish-like set-up) from the local player's profile; then the
// host's defaults.
void StagingPage::LoadLocalProfile() {
    K_String local;
    GetLocalPlayerName(local);
    PlayerProfile profile;
    // When no profile has the local name, slot 0 keeps its values; the host's defaults and the
    // redraw still follow.
    if (PlayerProfileList::FindByName(&profile, local)) {
        GameSetupSlot& s = gGameSetup.m_Slots[0];
        // The profile's colour is only a wish, as another slot may already have it; PickFreeColour
        // settles it for slot 0.
        s.m_Colour = NetCommands::PickFreeColour(profile.m_Colour, 0);
        s.m_Difficulty = uint32_t(profile.m_Difficulty);
        s.m_Clan = uint32_t(profile.m_Clan);
        s.m_KeepWord = profile.m_Side == 0 ? 1 : 0;
    }
    if (GameSettingsPage* settings = OnlineLobby::GetSettingsPage()) settings->LoadHostDefaults();
    RefreshAllRows();
}

void StagingPage::FadeOut(int32_t choice) {
    K_Screen* screen = Screen();
    // A second request during the fade is ignored, so the first choice stands. The choice is only
    // stored here; OnUpdate carries it out after kCloseMs.
    if (!screen || m_FadingOut) return;
    m_FadingIn = 0;
    m_FadingOut = 1;
    m_LeaveChoice = choice;
    m_FadeStart = FrontEndScreen::GetTick();
    for (int32_t row = 0; row < kRows; ++row)
        if (ScreenComboBox* picker = Combo(kColourCombo + uint32_t(row))) picker->SetUseItemColor(1, 1);
    // Stops further input while the page fades.
    screen->DisableAllControls();
    FadeAll(screen, 1.0f, 0.0f, FrontEndScreen::kCloseMs);
}

void StagingPage::CountTransfers() {
    m_Transfers = OnlineLobby::GetSessionControl().CountTransfers();
    ScreenControl* start = Control(kStart);
    auto* startLabel = dynamic_cast<ScreenLabel*>(start);
    ScreenControl* ready = Control(kReady);
    // During transfers the start button becomes the way to the transfers page, for host and joiner
    // alike. It is made available even if not everyone is ready, and a joiner cannot tick ready
    // until the transfers are over.
    if (m_Transfers > 0) {
        if (m_Host) {
            if (startLabel) startLabel->SetText(Text(kTransfersText));
        } else if (Screen() && start) {
            Screen()->ShowControlObject(start);
        }
        SetAvailable(start, 1);
        if (!m_Host) SetAvailable(ready, 0);
        return;
    }
    if (m_Host) {
        if (startLabel) startLabel->SetText(Text(kStartText));
        SetAvailable(start, m_AllReady);
    } else {
        // Outside transfers a joiner has no use for the start button, so it is hidden again.
        if (Screen() && start) Screen()->HideControlObject(start);
        SetAvailable(ready, 1);
    }
}

namespace stagingpage_internal {
namespace {

std::vector<uint32_t> RowValues(const GameSetupSlot& s) {
    // A flat copy of what a row shows, made for comparing. A slot field missing from this list can
    // change without the row being redrawn, so a newly displayed field must be added here.
    std::vector<uint32_t> v = {s.m_InUse, s.m_State, s.m_Difficulty, s.m_Clan, s.m_Word1, s.m_Team,
                               s.m_Colour, s.m_Word0, s.m_Word2, s.m_AIProfile};
    for (uint32_t i = 0; i < s.m_Name.GetLength(); ++i) v.push_back(s.m_Name.GetWide()[i]);
    return v;
}

std::vector<uint32_t> SettingValues(const GameSetup& s) {
    // Like RowValues for the settings: only a change in one of these values or in the level's file
    // name brings about RefreshSettings.
    std::vector<uint32_t> v = {s.m_ArmySize, s.m_Resources, s.m_Horses, s.m_PeasantCap, s.m_RiceRegrowth,
                               s.m_YinYang, s.m_GameType, s.m_GameSpeed, s.m_PlayerSlots};
    for (uint32_t i = 0; i < s.m_LevelFile.GetLength(); ++i) v.push_back(s.m_LevelFile.GetWide()[i]);
    return v;
}

} // namespace
} // namespace stagingpage_internal

// Compares gGameSetup with what was last shown and redraws only the differences. Message handling
// therefore needs to change only the set-up, and the page catches up on its next update.
void StagingPage::FollowSetup() {
    // A joiner learns its slot once the session accepted it (after the page was shown).
    if (m_LocalPlayer < 0) {
        const int local = OnlineLobby::GetSessionControl().GetLocalPlayerIndex();
        if (local >= 0 && local < kRows) {
            m_LocalPlayer = local;
            // RowValues always holds at least its ten fixed values, so an emptied copy never
            // matches and the row is redrawn with the controls a player's own row gets.
            m_ShownRows[local].clear();
        }
    }
    // Each picker offers its row's own colour and the free ones: a colour taken or given up by
    // any message, or a row that starts or stops playing, rebuilds them all.
    std::vector<uint32_t> colours;
    for (int32_t row = 0; row < kRows; ++row) {
        colours.push_back(gGameSetup.m_Slots[row].m_State);
        colours.push_back(gGameSetup.m_Slots[row].m_Colour);
    }
    if (colours != m_ShownColours) {
        m_ShownColours.swap(colours);
        OnlineLobby::FillColourCombos();
    }
    for (int32_t row = 0; row < kRows; ++row) {
        std::vector<uint32_t> now = RowValues(gGameSetup.m_Slots[row]);
        if (now == m_ShownRows[row]) continue;
        m_ShownRows[row].swap(now);
        RefreshRow(row);
    }
    std::vector<uint32_t> now = SettingValues(gGameSetup);
    // RefreshSettings looks for the level file on disk and reloads the picture, so it must not run
    // on every update.
    if (now == m_ShownSettings) return;
    m_ShownSettings.swap(now);
    RefreshSettings();
}

void StagingPage::OnUpdate(uint32_t tick) {
    K_Screen* screen = Screen();
    if (!screen) return;
    // A tick earlier than the start also ends the fade, so a clock that has gone back cannot hold
    // the page in it. The colour pickers then leave the mode FadeOut puts them in.
    if (m_FadingIn && (tick - m_FadeStart >= FrontEndScreen::kFadeInMs || tick < m_FadeStart)) {
        m_FadingIn = 0;
        for (int32_t row = 0; row < kRows; ++row)
            if (ScreenComboBox* picker = Combo(kColourCombo + uint32_t(row))) picker->SetUseItemColor(0, 1);
    }
    if (m_FadingOut && tick - m_FadeStart >= FrontEndScreen::kCloseMs) {
        m_FadingOut = 0;
        screen->DisableAllControls();
        screen->HideAllControls();
        switch (m_LeaveChoice) {
        case kLeaveGame: {
            OnlineLobby::GetSessionControl().Leave();
            OnlineLobby::GetSessionControl().Close();
            gGameSetup.Reset();
            // An open message dialog is taken down before the screens change and put back after
            // the next one has been brought up.
            const int dialog = MessageDialog::GetState().m_bOpen;
            if (dialog) MessageDialog::Hide();
            gInterface2D.PopScreen();
            // Back where the game was found: 3 the local-network lobby (way 1), 4 the direct-IP
            // screen (way 2), 5 the internet lobby (way 5); without it, the main menu.
            FrontEndSeams& seams = GetFrontEndSeams();
            const int32_t mode = seams.GetSessionMode();
            // Session mode 4 maps to screen 2, mode 5 to screen 5 and any other mode to screen 1.
            // If that screen cannot be shown, the main menu is brought up instead.
            if (!seams.ShowNetworkScreen(mode == 4 ? 2 : mode == 5 ? 5 : 1)) seams.AnimateMainMenu(tick, 424, 0);
            if (dialog) MessageDialog::Show();
            break;
        }
        case kToSettings:
            gInterface2D.PopScreen();
            if (GameSettingsPage* settings = OnlineLobby::GetSettingsPage()) gInterface2D.PushScreen(settings->GetScreen());
            break;
        default:
            gInterface2D.PopScreen();
            GetFrontEndSeams().ShowNetworkScreen(4); // the level transfers
            break;
        }
        // The page has just been popped, so its rows and buttons are not followed any further in
        // this update.
        return;
    }
    FollowSetup();
    // Runs after FollowSetup, whose row refresh may have set the start button; the state of the
    // transfers has the last word.
    CountTransfers();
}

void StagingPage::OnShow() {
    K_Screen* screen = Screen();
    if (!screen) return;
    // Everything is shown and enabled first, then the exceptions are taken away: the speed slider
    // only displays, and RefreshAllRows hides the pickers this player may not use. In the other
    // order those exceptions would be undone.
    screen->ShowAllControls();
    screen->EnableAllControls();
    screen->DisableControlObject(Control(kSpeed));
    m_Shown = 1;
    FrontEndSeams& seams = GetFrontEndSeams();
    // Mode 5 is what later sends OnUpdate back to the internet lobby when the player leaves.
    if (seams.GetOnlineFlag()) seams.SetSessionMode(5);
    SetLeaveEnabled(1);
    if (auto* entry = dynamic_cast<ScreenEditBox*>(Control(kChatEntry))) {
        entry->ClearText();
        screen->SetFocus(entry);
    }
    if (!seams.GetOnlineFlag()) screen->HideControlObject(Control(kOnlineOnly));
    OnlineLobby::FillColourCombos();
    RefreshAllRows();
    RefreshSettings();
    const uint32_t now = FrontEndScreen::GetTick();
    m_FadingIn = 1;
    m_FadingOut = 0;
    m_FadeStart = now;
    FadeAll(screen, 0.0f, 1.0f, FrontEndScreen::kFadeInMs);
    const int turn = OnlineLobby::GetSessionControl().GetNetTurn();
    // Start measures from this turn. A negative turn is stored as 0 because the field is unsigned.
    m_NetTurnAtShow = turn < 0 ? 0 : uint32_t(turn);
    CountTransfers();
}

void StagingPage::OnHide() {
    FrontEndScreen::OnHide(Screen());
    m_Shown = 0;
}

void StagingPage::OnClick(ScreenControl* control) {
    // This test is what makes a greyed button inert, among them the start button while the game
    // may not start.
    if (!control || (control->m_Flags & ScreenControl::kHighlighted)) return;
    switch (control->m_LayoutId) {
    case kStart:
        Click(kClickSound);
        Start();
        break;
    case kLeave:
        Click(kClickSound);
        FadeOut(kLeaveGame);
        break;
    case kSettings:
        Click(kClickSound);
        FadeOut(kToSettings);
        break;
    case kReady:
        ToggleReady();
        break;
    case kLocalFlag: {
        auto* box = dynamic_cast<ScreenCheckBox*>(control);
        Click(box && box->IsChecked() ? kTickedSound : kClearedSound);
        // Changes the local set-up only; no message is sent for this box.
        gGameSetup.m_SetupWord = gGameSetup.m_SetupWord ? 0 : 1;
        break;
    }
    default:
        break;
    }
}

void StagingPage::Start() {
    // Comes before the host test because a joiner uses the same button to reach the transfers
    // page.
    if (m_Transfers > 0) {
        FadeOut(kToTransfers);
        return;
    }
    if (!m_Host || m_FadingOut) return;
    OnlineLobby::SessionControl& session = OnlineLobby::GetSessionControl();
    const int turn = session.GetNetTurn();
    // With a lead of 2 and the page shown at turn 100, turn 96 is refused (100 < 100 fails) and
    // turn 97 passes (100 < 101). The 64-bit sums keep a negative turn from being compared as a
    // huge unsigned number. A refused click does nothing more, and the player can click again.
    if (int64_t(m_NetTurnAtShow) < int64_t(turn) + 2 * int64_t(session.GetLead())) {
        SetLeaveEnabled(0);
        gNetCommands.WriteStartGame(); // closes the session to new joiners
    }
}

void StagingPage::OnToggle(ScreenControl* control) {
    OnClick(control);
}

void StagingPage::OnKindChanged(int32_t row, ScreenComboBox* combo) {
    const K_String text = combo->m_Text.GetText();
    if (row == 0) {
        if (GetFrontEndSeams().GetSessionMode() == 2) {
            SetLocalPlayerName(text);
            LoadLocalProfile();
        }
        return;
    }
    const K_String prefix = ComputerPrefix();
    uint32_t kind;
    // The kind is read from the item's text. Whatever is neither closed nor a computer entry
    // counts as open, which includes the observer entry of a watching row.
    if (text == Text(kClosedText))
        kind = kSlotClosed;
    else if (StartsWith(text, prefix))
        kind = kSlotComputer;
    else
        kind = kSlotOpen;
    PushPendingKind(row, kind);
    gNetCommands.WriteSlotKind(row, kind);
    if (kind != kSlotComputer) return;
    // The profile: the entry's own, or for the random entry one drawn here; the draw travels in
    // the message.
    const uint32_t count = gAIPlayerProfileManager.GetCount();
    uint32_t profile = 0;
    uint32_t random = 0;
    // The random entry is at the front, as BuildComputerItems adds it first even when there are no
    // profiles.
    if (text == m_AIItems.front()) {
        random = 1;
        // Profile 0 is drawn only when there is no other: counts 0 and 1 give 0, a count of 2
        // gives 1 without a draw, and a count of 5 draws from 1 to 4.
        profile = count < 2 ? 0 : count == 2 ? 1 : uint32_t(gRand.NextInRange(1, int(count) - 1));
    } else {
        // Turns the position back into a profile, one lower when there is a single profile. If two
        // entries share a name, the later one is taken.
        for (size_t i = 1; i < m_AIItems.size(); ++i)
            if (text == m_AIItems[i]) profile = uint32_t(m_SingleProfile ? i - 1 : i);
    }
    // Stays all zero, with an empty name, if the profile cannot be found. The message carries
    // these values and the name, not the profile's index.
    float values[kLobbyProfileValues] = {};
    K_String name;
    if (const AIPlayerProfile* p = gAIPlayerProfileManager.GetProfile(profile)) {
        for (uint32_t i = 0; i < kLobbyProfileValues; ++i) values[i] = p->m_Values[i];
        name = p->m_DisplayName;
    }
    gNetCommands.WriteComputerSlot(row, values, random, name);
    // Sets the picker to the random entry before the drawn clan goes out, so the row does not
    // present the draw as a choice.
    SetupText::SelectValue(SetupText::kClan, -1, Combo(kClanCombo + uint32_t(row)), 1);
    SendRandomClan(row);
}

void StagingPage::SendRandomClan(int32_t row) {
    // The draw picks a position in this table, not a clan value: a draw of 1 sends clan 3. The
    // final 1 in the message marks the clan as random, where a clan chosen by hand sends 0.
    static const uint32_t kClans[4] = {0, 3, 2, 5};
    gNetCommands.WriteSlotClan(row, kClans[gRand.NextInRange(0, 3)], 1);
}

void StagingPage::OnDropDown(ScreenControl* control) {
    auto* combo = dynamic_cast<ScreenComboBox*>(control);
    // A list closed with nothing selected changes nothing.
    if (!combo || combo->GetSelection() < 0) return;
    const uint32_t id = combo->m_LayoutId;
    // Control ids run on by row from the first id of each group, so id minus first is the row; an
    // id outside the group gives -1 and the next group is tried. The groups must not overlap.
    auto rowOf = [id](uint32_t first) { return id >= first && id < first + uint32_t(kRows) ? int32_t(id - first) : -1; };
    int32_t row;
    if ((row = rowOf(kKindCombo)) >= 0) {
        if (m_Host) OnKindChanged(row, combo);
    } else if ((row = rowOf(kDifficultyCombo)) >= 0) {
        const int32_t value = SetupText::ReadValue(SetupText::kDifficulty, combo);
        // The difficulty goes out through WriteSlotTeam, while the team further down goes out
        // through WriteSlotState.
        if (gGameSetup.m_Options[0] && value >= 0) gNetCommands.WriteSlotTeam(row, uint32_t(value));
    } else if ((row = rowOf(kClanCombo)) >= 0) {
        const int32_t clan = SetupText::ReadValue(SetupText::kClan, combo);
        // A negative value stands for the random entry, for which a clan is drawn now and sent.
        if (clan < 0)
            SendRandomClan(row);
        else
            gNetCommands.WriteSlotClan(row, uint32_t(clan), 0);
    } else if ((row = rowOf(kColourCombo)) >= 0) {
        const int32_t colour = SetupText::ReadColour(combo);
        if (colour >= 0) gNetCommands.WriteSlotColour(row, uint32_t(colour));
        combo->SetUseItemColor(0, 1);
    } else if ((row = rowOf(kTeamCombo)) >= 0) {
        const int32_t team = SetupText::ReadValue(SetupText::kTeam, combo);
        if (team >= 0) gNetCommands.WriteSlotState(row, uint32_t(team));
    }
}

void StagingPage::OnEnter() {
    K_Screen* screen = Screen();
    auto* entry = dynamic_cast<ScreenEditBox*>(Control(kChatEntry));
    // Enter sends chat only while the chat box has the focus. An empty line is not sent, and the
    // text is not added to the list here.
    if (!screen || !entry || screen->m_pFocused != entry) return;
    if (!entry->GetText().IsEmpty()) gNetCommands.WriteLobbyChat(entry->GetText());
    entry->ClearText();
}

void StagingPage::OnEscape() {
    FadeOut(kLeaveGame);
}
