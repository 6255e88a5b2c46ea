// The lobby pages' shared steps: controls, fades, the sorted columns, details, host and join,
// pings; and the forwarders that hand the screen's events to the active page.
#include "frontend/LobbyPage.h"

#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/OnlineLobby.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/SetupText.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_TextTable.h"
#include "K_Network/NetAddress.h"
#include "session/GameSession.h"
#include "savegame/LocalPlayerName.h"
#include "screens/K_Screen.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"

#include <cmath>
#include <cstring>

namespace lobbypage_internal {
namespace {

// Runs a lobby page as a small state machine around a sortable game list. OnShow starts a fade-in
// that Update ends; Leave starts a fade-out, at whose end Update opens the next screen by the
// leave mode. Collected games wait in m_AllEntries until RebuildList sorts them into a hidden list
// and seven visible columns, with m_Displayed in the same row order, so a row index finds its
// entry. The hidden list holds the selection and the scroll position, and the columns follow it.
// Session work goes through a replaceable link.
constexpr int kLobbyClickSound = 12;
constexpr uint32_t kTitleText = 269;
constexpr uint32_t kPasswordYesText = 271, kPasswordNoText = 272;
constexpr uint32_t kVersionMismatchText = 278, kHostFailedText = 281, kJoinFailedText = 282;
constexpr uint32_t kDefaultGameNameText = 1;
constexpr int32_t kMenuEntry = 424;
// Header buttons 7..13 sort by these keys; the mark finds a key's header by the reverse.
constexpr int32_t kHeaderKeys[7] = {0, 9, 4, 5, 6, 7, 8};
// Details: the setting words and their labels.
struct DetailLabel {
    SetupText::Setting m_Setting;
    uint32_t m_Id;
};
constexpr DetailLabel kDetailLabels[7] = {
    {SetupText::kGameType, 591},    {SetupText::kArmySize, 629},    {SetupText::kResources, 630},
    {SetupText::kHorses, 592},      {SetupText::kPeasantCap, 641},  {SetupText::kRiceRegrowth, 620},
    {SetupText::kYinYang, 642}};

// Stands in while no link is set, so that GetLobbySessionLink can return a reference and callers
// need no null test.
LobbySessionLink sNoLink;
LobbySessionLink* sLink = &sNoLink;

void LobbyText(uint32_t id, K_String& out) {
    // Cleared first, so a missing text table gives an empty string and not the caller's earlier
    // text.
    out.Clear();
    K_TextTable* table = K_GetTextTable(SetupText::GetTextTable());
    if (table) table->GetText(out, id);
}

int32_t DetailValue(const GameListEntry& e, SetupText::Setting setting) {
    switch (setting) {
    case SetupText::kGameType: return e.m_GameType;
    case SetupText::kArmySize: return e.m_ArmySize;
    case SetupText::kResources: return e.m_Resources;
    case SetupText::kHorses: return e.m_Horses;
    case SetupText::kPeasantCap: return e.m_PeasantCap;
    case SetupText::kRiceRegrowth: return e.m_RiceRegrowth;
    case SetupText::kYinYang: return e.m_YinYang;
    default: return -1;
    }
}

} // namespace
} // namespace lobbypage_internal

using namespace lobbypage_internal;

LobbySessionLink* SetLobbySessionLink(LobbySessionLink* link) {
    LobbySessionLink* previous = sLink == &sNoLink ? nullptr : sLink;
    sLink = link ? link : &sNoLink;
    return previous;
}

LobbySessionLink& GetLobbySessionLink() {
    return *sLink;
}

LobbyPage::LobbyPage()
    : m_Active(0), m_Screen(nullptr), m_FadingIn(0), m_Leaving(0), m_PhaseStart(0),
      m_FirstUpdate(0), m_LeaveMode(0), m_ScrollPosition(0.0f), m_SortKey(0), m_Ascending(1),
      m_MarkedHeader(0) {}

// The screen belongs to the screen manager, which frees every layout at shutdown.
LobbyPage::~LobbyPage() = default;

// The handle is resolved at each call and no pointer is kept, so callers must expect null, both
// before the layout is loaded and when the lookup fails.
K_Screen* LobbyPage::Screen() const {
    return m_Screen ? ::GetScreen(m_Screen) : nullptr;
}

ScreenControl* LobbyPage::Control(uint32_t id) const {
    K_Screen* screen = Screen();
    return screen ? screen->FindControl(id) : nullptr;
}

ScreenListBox* LobbyPage::List(uint32_t id) const {
    return dynamic_cast<ScreenListBox*>(Control(id));
}

void LobbyPage::LoadLayout(int32_t index) {
    // The first layout that loads stays: later calls do nothing, even with another index. After a
    // failed load the handle is still null and the next call tries again.
    if (!m_Screen) m_Screen = GetFrontEndSeams().LoadLayout(index);
}

// Highlighting is how the page greys a control out: OnControlClicked ignores highlighted controls,
// so on = 1 disables a button and 0 enables it.
void LobbyPage::SetHighlight(uint32_t id, int on) {
    K_Screen* screen = Screen();
    ScreenControl* control = Control(id);
    if (!screen || !control) return;
    if (on)
        screen->HighlightControlObject(control);
    else
        screen->UnhighlightControlObject(control);
}

int LobbyPage::IsDialogOpen() const {
    return MessageDialog::GetState().m_bOpen ? 1 : 0;
}

void LobbyPage::ShowMessage(uint32_t textId, int layout) {
    // Recorded so that JoinSelected can tell that Join has already given its own reason for a
    // refusal.
    m_LastMessage = textId;
    K_String text;
    LobbyText(textId, text);
    MessageDialog::SetButtonLayout(layout);
    MessageDialog::GetState().m_bDepthByOrder = 1;
    MessageDialog::SetText(text);
    // Clears the callback of whoever used the shared dialog before, so that closing this message
    // does not run it.
    MessageDialog::SetResultCallback(nullptr, nullptr);
    MessageDialog::Show();
}

// Needs the layout loaded beforehand, as LanLobbyPage does, and returns 0 without one. It puts the
// state back to idle, sorted ascending by key 0, which is the first header.
int LobbyPage::SetUpControls() {
    K_Screen* screen = Screen();
    if (!screen) return 0;
    if (auto* title = dynamic_cast<ScreenLabel*>(screen->FindControl(kVersionLabel))) {
        K_String text, version;
        LobbyText(kTitleText, text);
        GetLobbySessionLink().GetVersionText(version);
        text += " ";
        text += version;
        title->SetText(text);
    }
    m_Active = m_FadingIn = m_Leaving = m_FirstUpdate = 0;
    m_LeaveMode = 0;
    m_SortKey = 0;
    m_Ascending = 1;
    // Zeroed before MarkSortHeader, which would otherwise put colours saved from an earlier
    // marking back on a header.
    m_MarkedHeader = 0;
    for (uint32_t i = 0; i < 7; ++i)
        FrontEndScreen::FitLabelToText(dynamic_cast<ScreenLabel*>(screen->FindControl(kFirstHeader + i)));
    MarkSortHeader();
    FrontEndScreen::SetControlDepths(screen);
    OnlineLobby::InstallLobbyForwarders(screen);
    return 1;
}

int LobbyPage::StartNetwork() {
    // The lobby's network starts at a port above the game's own, while Join builds the host's
    // address with the game port itself.
    return GetLobbySessionLink().StartNetwork(GetGamePort() + kLobbyPortAbove);
}

// Has two phases timed from m_PhaseStart. While fading in it waits for kFadeInMs; while leaving it
// waits for kLeaveMs and then carries out the leave mode; in between it keeps the columns scrolled
// with the hidden list.
int LobbyPage::Update(uint32_t time, K_Screen* screen) {
    if (!screen) return 0;
    if (m_FadingIn) {
        if (!m_FirstUpdate) {
            // Set once for each showing; OnHide clears it again. LanLobbyPage::Update reads it
            // before calling this method to know that this is the first update.
            m_FirstUpdate = 1;
            if (ScreenControl* thumbnail = Control(kThumbnail)) screen->ShowControlObject(thumbnail);
        }
        if (time - m_PhaseStart >= kFadeInMs) {
            m_FadingIn = 0;
            MarkSortHeader();
        }
    } else if (!m_Leaving) {
        SyncColumnScroll();
    }
    if (!m_Leaving || time - m_PhaseStart < kLeaveMs) return 1;

    m_Active = 0;
    // Cleared before the switch, so the leave action runs once and not again at the next update.
    m_Leaving = 0;
    screen->DisableAllControls();
    LobbySessionLink& link = GetLobbySessionLink();
    switch (m_LeaveMode) {
    case kLeaveBack:
        gGameSetup.Reset();
        link.CloseSession(1);
        GetFrontEndSeams().AnimateMainMenu(time, kMenuEntry, 0);
        gInterface2D.PopScreen();
        break;
    case kLeaveHosted:
        gInterface2D.PopScreen();
        GetFrontEndSeams().ShowStagingPage(0);
        break;
    case kLeaveJoined: {
        // The session's waiting dialog stays over the staging screen.
        const int dialog = MessageDialog::GetState().m_bOpen;
        if (dialog) MessageDialog::Hide();
        gInterface2D.PopScreen();
        GetFrontEndSeams().ShowStagingPage(1);
        if (dialog) MessageDialog::Show();
        break;
    }
    case kLeaveProfile:
        link.CloseSession(1);
        gInterface2D.PopScreen();
        GetFrontEndSeams().ShowPlayerProfileScreen(FrontEndScreen::GetFrontEndAccentColor(2));
        break;
    default: break;
    }
    return 1;
}

int LobbyPage::OnShow(K_Screen* screen) {
    if (!screen) return 0;
    gGameSetup.m_LobbyReturn = 2;
    StartNetwork();
    m_Active = 1;
    m_LastMessage = 0;
    screen->ShowAllControls();
    screen->SetFocus(nullptr);
    if (auto* password = dynamic_cast<ScreenEditBox*>(Control(kPassword))) password->ClearText();
    if (auto* name = dynamic_cast<ScreenEditBox*>(Control(kGameName))) {
        // The name box starts with the name that Host stored after the last session it started, or
        // with the default text when there is none.
        K_String last;
        if (!K_RegistryReadString(K_String("LastGameName"), last) || last.IsEmpty())
            LobbyText(kDefaultGameNameText, last);
        name->SetText(last);
        screen->SetFocus(name);
    }
    SetHighlight(kHost, 0);
    SetHighlight(kHostExpansion, 0);
    // Join starts greyed because no game is chosen yet; OnListSelectionChanged releases it.
    SetHighlight(kJoin, 1);
    MarkSortHeader();
    // The fade takes seconds: dividing by 1000.0f keeps the fraction, so 250 ms would become 0.25.
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext)
        screen->FadeControlObject(node->m_Data, 0.0f, 1.0f, kFadeInMs / 1000.0f);
    // Has to follow ShowAllControls, which would bring the details back. They stay hidden until a
    // game is selected.
    for (uint32_t id : {kDetails1, kDetails2, kSpeedSlider})
        if (ScreenControl* control = Control(id)) screen->HideControlObject(control);
    m_FadingIn = 1;
    m_PhaseStart = FrontEndScreen::GetTick();
    return 1;
}

// Drops the rows and the chosen game but leaves the ping records alone, so the averages are still
// there at the next showing.
int LobbyPage::OnHide(K_Screen* screen) {
    if (!screen) return 0;
    screen->StopAllEffects();
    m_FirstUpdate = 0;
    m_Displayed.clear();
    m_Selected = GameListEntry();
    return 1;
}

// The two host buttons pass 0 or 1 for the expansion flag, while a commit in the name box passes
// -1. The page leaves only when Host succeeds; after a failure the general message is shown unless
// a dialog is already open.
void LobbyPage::HostByButton(int32_t expansion) {
    // A page that cannot leave yet (fading in) or is leaving starts no session it would not follow.
    if (m_FadingIn || m_Leaving) return;
    if (expansion >= 0) gGameSetup.m_bExpansion = uint32_t(expansion);
    K_String player, game, password;
    GetLocalPlayerName(player);
    if (auto* edit = dynamic_cast<ScreenEditBox*>(Control(kGameName))) game = edit->GetText();
    if (auto* edit = dynamic_cast<ScreenEditBox*>(Control(kPassword))) password = edit->GetText();
    if (Host(player, game, password))
        Leave(kLeaveHosted);
    else if (!IsDialogOpen())
        ShowMessage(kHostFailedText, 0);
}

void LobbyPage::JoinSelected() {
    if (m_FadingIn || m_Leaving) return;
    K_String password;
    if (auto* edit = dynamic_cast<ScreenEditBox*>(Control(kPassword))) password = edit->GetText();
    // A join refused with its own message (the version check) shows no second one.
    m_LastMessage = 0;
    if (Join(m_Selected.m_Address, password))
        Leave(kLeaveJoined);
    else if (!IsDialogOpen() && !m_LastMessage)
        ShowMessage(kJoinFailedText, 0);
}

int LobbyPage::OnControlClicked(ScreenControl* control, K_Screen* screen) {
    // A greyed (highlighted) control takes no click.
    if (!control || !screen || (control->m_Flags & ScreenControl::kHighlighted)) return 0;
    SoundManager::PlayClanSound(0, kLobbyClickSound, 1);
    const uint32_t id = control->m_LayoutId;
    if (id >= kFirstHeader && id < kFirstHeader + 7) {
        const int32_t key = kHeaderKeys[id - kFirstHeader];
        // A click on the active header turns the order round, and a click on another starts
        // ascending. For example, the fifth header gives key 6: the first click sorts pings
        // ascending, the second descending.
        if (key == m_SortKey) {
            m_Ascending = !m_Ascending;
        } else {
            m_SortKey = key;
            m_Ascending = 1;
        }
        Resort();
        return 1;
    }
    switch (id) {
    case kBack: Leave(kLeaveBack); break;
    case kHost: HostByButton(0); break;
    case kHostExpansion: HostByButton(1); break;
    case kJoin: JoinSelected(); break;
    default: break;
    }
    return 1;
}

int LobbyPage::OnCancel(K_Screen* screen) {
    if (!screen) return 0;
    Leave(kLeaveBack);
    return 1;
}

int LobbyPage::OnListSelectionChanged(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return 0;
    // Only the hidden list carries the selection; changes in other lists are accepted without
    // effect.
    if (control->m_LayoutId != kHiddenList) return 1;
    auto* list = dynamic_cast<ScreenListBox*>(control);
    K_String text;
    const int selected = list && list->GetSelectedText(text);
    SetHighlight(kJoin, !selected || text.IsEmpty());
    // GetEntry copies the row into m_Selected, which the details and a later Join both read.
    if (list && GetEntry(list->GetSelection(), m_Selected))
        ShowDetails();
    else
        ClearDetails();
    return 1;
}

int LobbyPage::OnListActivated(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return 0;
    auto* list = dynamic_cast<ScreenListBox*>(control);
    if (control->m_LayoutId == kHiddenList && list && list->GetSelection() >= 0) JoinSelected();
    return 1;
}

int LobbyPage::OnEditChanged(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return 0;
    if (control->m_LayoutId != kGameName) return 1;
    auto* edit = dynamic_cast<ScreenEditBox*>(control);
    // A missing edit box counts as an empty name, so both host buttons are greyed.
    const int empty = !edit || edit->GetText().IsEmpty();
    SetHighlight(kHost, empty);
    SetHighlight(kHostExpansion, empty);
    return 1;
}

// The focused control decides what a commit means: in the name box it hosts, on the hidden list it
// joins the selected row. Without a focus it counts as handled and does nothing.
int LobbyPage::OnEditCommitted(K_Screen* screen) {
    if (!screen || !screen->m_pFocused) return screen ? 1 : 0;
    ScreenControl* focused = screen->m_pFocused;
    if (focused->m_LayoutId == kGameName) {
        auto* edit = dynamic_cast<ScreenEditBox*>(focused);
        if (edit && !edit->GetText().IsEmpty()) HostByButton(-1); // keeps the expansion flag
    } else if (focused->m_LayoutId == kHiddenList) {
        auto* list = dynamic_cast<ScreenListBox*>(focused);
        if (list && list->GetSelection() >= 0) JoinSelected();
    }
    return 1;
}

int LobbyPage::OnComboChanged(ScreenControl* control, K_Screen* screen) {
    return control && screen ? 1 : 0;
}

void LobbyPage::Leave(int32_t mode) {
    // The first request wins, and requests during the fade-in are dropped. HostByButton and
    // JoinSelected test the same flags before they start a session, because this call would then
    // refuse to follow it.
    if (m_FadingIn || m_Leaving) return;
    m_Leaving = 1;
    m_LeaveMode = mode;
    m_PhaseStart = FrontEndScreen::GetTick();
    K_Screen* screen = Screen();
    if (!screen) return;
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext)
        screen->FadeControlObject(node->m_Data, 1.0f, 0.0f, kLeaveMs / 1000.0f);
}

// Closes the old session, starts a new one as host and returns 0 when that fails. The password is
// in the setup before the start; the name and settings follow once it has succeeded, and the
// heartbeat and advertisement go out after both. The game name is remembered for the next showing
// only after a successful start.
int LobbyPage::Host(const K_String& playerName, const K_String& gameName, const K_String& password) {
    OnlineLobby::ScanLevels();
    SetLocalPlayerName(playerName);
    gGameSetup.m_LobbyReturn = 1;
    gGameSetup.m_Password.Copy(password);
    gGameSetup.m_PasswordFlag = password.IsEmpty() ? 0 : 1;
    LobbySessionLink& link = GetLobbySessionLink();
    link.CloseSession(0);
    if (!link.StartSession(0)) return 0;
    gGameSetup.m_GameName.Copy(gameName);
    GetFrontEndSeams().ApplyHostSettings();
    link.SendHeartbeat();
    link.RefreshAdvertisement();
    K_RegistryWriteString(K_String("LastGameName"), gameName);
    return 1;
}

// The address must be that of m_Selected, because the version check reads the version from there.
// The current session is closed only after the address and version have passed, so a join refused
// by either check leaves it open.
int LobbyPage::Join(const K_String& address, const K_String& password) {
    if (address.IsEmpty()) return 0;
    if (!gGameSetup.m_HostAddress.FromString(kNetTransportUDP, address, uint16_t(GetGamePort()))) return 0;
    gGameSetup.m_LobbyReturn = GetSessionMode() == 5 ? -1 : 2;
    gGameSetup.m_Password.Copy(password);
    LobbySessionLink& link = GetLobbySessionLink();
    K_String version, own;
    version.Copy(m_Selected.m_Version);
    // A leading W marks a game of the expansion and is not part of the number: "W1.2" sets the
    // expansion flag and is compared as "1.2".
    const int expansion = !version.IsEmpty() && version.GetWide()[0] == u'W';
    version.TrimLeftChar(u'W');
    link.GetVersionText(own);
    // The versions must match exactly (engine strings compare without case).
    const char* a = version.GetNarrow();
    // Null narrow strings are replaced by "" because strcmp must not be given a null pointer.
    const char* b = own.GetNarrow();
    if (std::strcmp(a ? a : "", b ? b : "") != 0) {
        if (!IsDialogOpen()) ShowMessage(kVersionMismatchText, 0);
        return 0;
    }
    gGameSetup.m_bExpansion = expansion ? 1 : 0;
    link.CloseSession(0);
    GetFrontEndSeams().SetStagingReady(0);
    // A join completes later, behind the session's waiting dialog: one still waiting goes on to
    // the staging screen; one whose session failed stays here with its message.
    return link.StartSession(1) ? 1 : 0;
}

void LobbyPage::PingText(float ping, K_String& out) const {
    // Scaled by 100 and padded to five characters without decimals: 0.25 becomes 25 with three
    // spaces before it.
    out.Format("%5.0f", double(ping * 100.0f));
}

// Refills all the lists from the entries, sorted by the current key, and selects the game with the
// remembered address again. The entries must not be m_Displayed itself, which is emptied before
// they are read; Resort therefore passes a copy.
void LobbyPage::FillColumns(std::vector<GameListEntry>& entries, const K_String& remembered) {
    ScreenListBox* hidden = List(kHiddenList);
    ScreenListBox* columns[7];
    for (int i = 0; i < 7; ++i) columns[i] = List(kColumns[i]);
    if (hidden) hidden->ClearItems();
    for (ScreenListBox* column : columns)
        if (column) column->ClearItems();
    m_Displayed.clear();

    // The sort moves pointers and leaves the entries in place, so the vector must not grow or
    // shrink until the rows are added.
    std::vector<GameListEntry*> order;
    order.reserve(entries.size());
    for (GameListEntry& e : entries) order.push_back(&e);
    GameListSort::Sort(order, m_SortKey, m_Ascending);

    K_String yes, no;
    LobbyText(kPasswordYesText, yes);
    LobbyText(kPasswordNoText, no);
    for (GameListEntry* e : order) {
        K_String type, ping;
        SetupText::ValueText(SetupText::kGameType, e->m_GameType, type);
        PingText(e->m_Ping, ping);
        const K_String* texts[7] = {&e->m_HostName, &e->m_PlayersText, &e->m_LevelDisplayName, &type,
                                    &ping, &e->m_Version, e->m_PasswordFlag ? &yes : &no};
        // Each entry adds one row to the hidden list, to each column and to m_Displayed in the
        // same pass. That keeps the indexes equal, and skipping a row in one of them would make a
        // selection point to another game.
        if (hidden) hidden->AddItem(e->m_HostName); // its own (unseen) text colour
        for (int i = 0; i < 7; ++i)
            if (columns[i]) columns[i]->AddColoredItem(*texts[i], e->m_Colour);
        m_Displayed.push_back(*e);
    }

    // The remembered game, found again by its address, keeps the selection.
    int32_t reselect = -1;
    // The search stops at the first match, so with two rows of the same address the upper one is
    // selected.
    if (!remembered.IsEmpty())
        for (size_t i = 0; i < m_Displayed.size() && reselect < 0; ++i)
            if (m_Displayed[i].m_Address.IsEqual(remembered)) reselect = int32_t(i);
    if (hidden && reselect >= 0) {
        hidden->SetSelection(reselect);
        // Called directly so that m_Selected, the details and the Join button match the new row
        // index and the refreshed entry.
        OnListSelectionChanged(hidden, Screen());
    } else {
        if (hidden) hidden->SetSelection(-1);
        SetHighlight(kJoin, 1);
        ClearDetails();
    }
    // Set to -1 so that it differs from the hidden list's position. Otherwise SyncColumnScroll
    // would see no change and leave the refilled columns where they are.
    m_ScrollPosition = -1.0f;
    SyncColumnScroll();
    MarkSortHeader();
}

// Shows the games collected in m_AllEntries and empties that list for the next round. With refresh
// set, the addresses shown are also queued for pinging.
void LobbyPage::RebuildList(int refresh) {
    K_String remembered;
    // Read before FillColumns, which empties m_Displayed and with it the meaning of the old
    // selection index.
    if (ScreenListBox* hidden = List(kHiddenList)) {
        const int32_t selection = hidden->GetSelection();
        if (selection >= 0 && size_t(selection) < m_Displayed.size())
            remembered.Copy(m_Displayed[size_t(selection)].m_Address);
    }
    // Sorting by ping needs the measured averages in the entries beforehand. Games without a
    // measurement keep the ping they came with.
    if (m_SortKey == 6) {
        for (GameListEntry& e : m_AllEntries) {
            const float average = GetAveragePing(e.m_Address);
            if (!std::isnan(average)) e.m_Ping = average;
        }
    }
    FillColumns(m_AllEntries, remembered);
    m_AllEntries.clear();
    if (!refresh) return;
    for (const GameListEntry& e : m_Displayed) {
        int queued = 0;
        // An address already waiting is not queued twice, which would ping it more often than the
        // others. When the queue is full, the one at the front makes room.
        for (const K_String& address : m_PingQueue) queued |= address.IsEqual(e.m_Address) ? 1 : 0;
        if (queued) continue;
        if (m_PingQueue.size() >= kMaxPings) m_PingQueue.pop_front();
        m_PingQueue.push_back(e.m_Address);
    }
}

void LobbyPage::Resort() {
    K_String remembered;
    if (ScreenListBox* hidden = List(kHiddenList)) {
        const int32_t selection = hidden->GetSelection();
        if (selection >= 0 && size_t(selection) < m_Displayed.size())
            remembered.Copy(m_Displayed[size_t(selection)].m_Address);
    }
    // A copy, because FillColumns empties m_Displayed before it reads the entries.
    std::vector<GameListEntry> entries = m_Displayed;
    FillColumns(entries, remembered);
}

float LobbyPage::GetAveragePing(const K_String& address) const {
    for (const PingRecord& record : m_Pings)
        if (record.m_Address.IsEqual(address)) return record.m_Average;
    // NAN means that nothing has been measured yet. It compares unequal even to itself, so callers
    // must test with std::isnan.
    return NAN;
}

// Keeps a running average for each address, shows it in the ping column and stores it in
// m_Displayed. The rows keep their places even when sorted by ping, until the next rebuild or
// sort.
void LobbyPage::OnPingResult(const K_String& address, float ping) {
    if (!std::isfinite(ping)) return; // a peer's answer never makes the averages unmeasurable
    float average = ping;
    // The size of the list stands for "not found", since no record has that index.
    size_t found = m_Pings.size();
    for (size_t i = 0; i < m_Pings.size(); ++i)
        if (m_Pings[i].m_Address.IsEqual(address)) found = i;
    if (found < m_Pings.size()) {
        PingRecord record = m_Pings[found];
        ++record.m_Count;
        // A new ping weighs 1/m, with m at most 5. A second ping of 0.2 after 0.1 gives 0.1 * 1/2
        // + 0.2/2 = 0.15; from the fifth on, the same pair gives 0.1 * 4/5 + 0.2/5 = 0.12, so old
        // values fade and the average follows changes.
        const float m = float(record.m_Count < 5 ? record.m_Count : 5);
        record.m_Average = record.m_Average * (m - 1.0f) / m + ping / m;
        average = record.m_Average;
        // The most recently updated record goes last: the front is the one to drop.
        m_Pings.erase(m_Pings.begin() + std::ptrdiff_t(found));
        m_Pings.push_back(record);
    } else {
        // A full list drops its front, the record that has gone longest without an update.
        if (m_Pings.size() >= kMaxPings) m_Pings.erase(m_Pings.begin());
        PingRecord record;
        record.m_Address.Copy(address);
        record.m_Average = ping;
        record.m_Count = 1;
        m_Pings.push_back(record);
    }
    ScreenListBox* column = List(kColumns[4]);
    K_String text;
    PingText(average, text);
    for (size_t i = 0; i < m_Displayed.size(); ++i) {
        if (!m_Displayed[i].m_Address.IsEqual(address)) continue;
        m_Displayed[i].m_Ping = average;
        if (column) column->SetItem(uint32_t(i), text);
    }
}

// Goes round the queue by moving the address it returns to the back: A, B, C gives A and leaves B,
// C, A. An empty address is dropped, and that call returns 0 even if others are waiting.
int LobbyPage::NextPingTarget(K_String& address) {
    address.Clear();
    if (m_PingQueue.empty()) return 0;
    address.Copy(m_PingQueue.front());
    m_PingQueue.pop_front();
    if (address.IsEmpty()) return 0;
    m_PingQueue.push_back(address);
    return 1;
}

int LobbyPage::GetEntry(int32_t index, GameListEntry& out) const {
    // The output is written only for a valid index, so m_Selected keeps its earlier game when the
    // lookup fails.
    if (index < 0 || size_t(index) >= m_Displayed.size()) return 0;
    out = m_Displayed[size_t(index)];
    return 1;
}

void LobbyPage::ShowDetails() {
    K_Screen* screen = Screen();
    if (!screen) return;
    for (const DetailLabel& d : kDetailLabels)
        SetupText::ShowValue(d.m_Setting, DetailValue(m_Selected, d.m_Setting),
                             dynamic_cast<ScreenLabel*>(Control(d.m_Id)));
    if (auto* slider = dynamic_cast<ScreenSlider*>(Control(kSpeedSlider))) {
        // The slider runs opposite to the stored speed: 3 gives 5 and 8 gives 0. A speed of 10
        // would give -2, which is raised to 0 because the unsigned cast would make it a huge
        // number.
        const int32_t value = 8 - m_Selected.m_GameSpeed;
        slider->SetValue(uint32_t(value < 0 ? 0 : value));
    }
    for (uint32_t id : {kDetails1, kDetails2, kSpeedSlider})
        if (ScreenControl* control = Control(id)) screen->ShowControlObject(control);
    // The name comes from another machine: only a plain file name, looked up in the levels
    // folder, is read (no other folder, no parent); anything else shows the placeholder.
    K_String bare;
    m_Selected.m_LevelFile.GetFileName(bare, 1);
    if (bare.FindChar(u'/') >= 0 || bare.FindChar(u':') >= 0 || bare.FindChar(u'.') == 0) bare = K_String();
    gInterface2D.LoadMapThumbnail(bare);
    gInterface2D.ApplyMapThumbnail(Control(kThumbnail));
}

void LobbyPage::ClearDetails() {
    K_Screen* screen = Screen();
    if (!screen) return;
    // Goes through the same table as ShowDetails, so a setting added there is both filled and
    // cleared.
    for (const DetailLabel& d : kDetailLabels)
        if (auto* label = dynamic_cast<ScreenLabel*>(Control(d.m_Id))) label->SetText(K_String());
    for (uint32_t id : {kDetails1, kDetails2, kSpeedSlider})
        if (ScreenControl* control = Control(id)) screen->HideControlObject(control);
    gInterface2D.LoadMapThumbnail(K_String());
    gInterface2D.ApplyMapThumbnail(Control(kThumbnail));
}

// Gives the old header its colours back, then saves and replaces those of the header for the
// current key. Restoring first matters when the same header is marked again, as OnShow does: the
// green would otherwise be saved as its normal colour.
void LobbyPage::MarkSortHeader() {
    if (auto* old = dynamic_cast<ScreenLabel*>(Control(m_MarkedHeader))) {
        old->SetTextColor(m_MarkedTextColour);
        old->SetColor(m_MarkedColour);
    }
    m_MarkedHeader = 0;
    for (uint32_t i = 0; i < 7; ++i) {
        if (kHeaderKeys[i] != m_SortKey) continue;
        auto* header = dynamic_cast<ScreenLabel*>(Control(kFirstHeader + i));
        if (!header) return;
        m_MarkedHeader = kFirstHeader + i;
        m_MarkedTextColour = header->m_TextColor;
        m_MarkedColour = header->m_Color;
        header->SetTextColor(K_Color(0.0f, 1.0f, 0.0f));
        header->SetColor(K_Color(0.0f, 1.0f, 0.0f));
        return;
    }
}

void LobbyPage::SyncColumnScroll() {
    ScreenListBox* hidden = List(kHiddenList);
    if (!hidden) return;
    const float position = hidden->GetVerticalScrollBar().GetPosition();
    // An exact comparison is enough because the value is a stored copy of the same position. It
    // spares the seven columns an update while nothing scrolls.
    if (position == m_ScrollPosition) return;
    m_ScrollPosition = position;
    for (uint32_t id : kColumns) {
        if (ScreenListBox* column = List(id)) {
            column->GetVerticalScrollBar().SetPosition(position);
            column->UpdateView();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The local-network page

int LanLobbyPage::SetUpControls() {
    // Comes first because the base method looks its controls up in the loaded layout.
    LoadLayout(kLayout);
    return LobbyPage::SetUpControls();
}

int LanLobbyPage::AddAdvertisedGame(const K_String& address, uint16_t port, uint32_t number,
                                    const K_String& text) {
    GameListEntry entry;
    // An advertisement that cannot be read adds no row.
    if (!entry.ReadAdvertisement(address, port, number, text)) return 0;
    m_AllEntries.push_back(entry);
    return 1;
}

namespace lobbypage_internal {
namespace {
void TakeAdvertisement(const K_String& address, uint16_t port, uint32_t number, const K_String& text,
                       void* context) {
    // The context is the page that Think passes along with this function, so the cast has to name
    // the same class.
    static_cast<LanLobbyPage*>(context)->AddAdvertisedGame(address, port, number, text);
}
} // namespace
} // namespace lobbypage_internal

// Collects the link's current advertisements and rebuilds the list from them. Games no longer
// advertised disappear, and the selection is kept by address.
int LanLobbyPage::Think() {
    GetLobbySessionLink().ForEachAdvertisement(TakeAdvertisement, this);
    RebuildList(1);
    return 1;
}

int LanLobbyPage::Update(uint32_t time, K_Screen* screen) {
    if (!screen) return 0;
    // Must run before the base method sets m_FirstUpdate, so that the list is filled once, at the
    // first update of the fade-in.
    if (m_FadingIn && !m_FirstUpdate) Think();
    // Also has to come before the base call, which clears m_FadingIn at the same moment; after it,
    // the controls would never be enabled here. The speed slider is disabled again because it only
    // displays the chosen game's speed.
    if (m_FadingIn && time - m_PhaseStart >= kFadeInMs) {
        screen->EnableAllControls();
        if (ScreenControl* slider = Control(kSpeedSlider)) screen->DisableControlObject(slider);
    }
    return LobbyPage::Update(time, screen);
}

int LanLobbyPage::OnShow(K_Screen* screen) {
    if (!screen) return 0;
    PlayerProfileList::FillComboBox(dynamic_cast<ScreenComboBox*>(Control(kProfileCombo)));
    return LobbyPage::OnShow(screen);
}

int LanLobbyPage::OnControlClicked(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return 0;
    // A greyed profile button falls through to the base method, which ignores it. The sound is
    // played here because this branch returns without reaching the base method's own.
    if (control->m_LayoutId == kProfileButton && !(control->m_Flags & ScreenControl::kHighlighted)) {
        SoundManager::PlayClanSound(0, kLobbyClickSound, 1);
        Leave(kLeaveProfile);
        return 1;
    }
    return LobbyPage::OnControlClicked(control, screen);
}

int LanLobbyPage::OnComboChanged(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return 0;
    if (control->m_LayoutId != kProfileCombo) return 1;
    auto* combo = dynamic_cast<ScreenComboBox*>(control);
    if (!combo) return 1;
    // With nothing selected the first profile is taken, so a filled box always yields a name.
    if (combo->GetSelection() < 0 && combo->GetItemCount()) combo->SetSelection(0);
    K_String name;
    // An index of 0 replaces a negative one, which the unsigned cast would turn into a huge
    // number. When no text is found, the player's name stays as it was.
    if (combo->m_List.GetItemText(uint32_t(combo->GetSelection() < 0 ? 0 : combo->GetSelection()), name))
        SetLocalPlayerName(name);
    return 1;
}
