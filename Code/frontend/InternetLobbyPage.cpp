// The internet lobby's browser, chat and panels.
#include "frontend/InternetLobbyPage.h"

#include "K_Matchmaking/K_Matchmaking.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/SetupText.h"
#include "interface/MessageDialog.h"
#include "k_standard/K_TextTable.h"
#include "savegame/LocalPlayerName.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenListBox.h"

#include <cstring>

namespace internetlobby_internal {
namespace {

// Runs the internet lobby from two sides: Think feeds the browser and chat kits, while Update
// handles the fades, panels and blinking. The kits answer through static callbacks whose param is
// the page, so results land in m_AllEntries, the room lists and m_Conversations. m_Failed stops
// the polling until the next OnShow, and m_ChatActive gates both incoming lines and sending.
// OnShow opens the chat connection; the browser is created by the first Think that finds none.
constexpr char kMatchGameName[] = "kaidomar";
constexpr char kChannel[] = "#GSP!kaidomar";
constexpr uint32_t kFailedText = 313;
constexpr uint32_t kConnectingText = 337;
constexpr int kPrivateSound = 656;
constexpr int kInternetClickSound = 12;
constexpr uint32_t kBlinkPeriod = 800, kBlinkShown = 500, kBlinkTime = 10000;
const char kInvalidNickText[] =
    "Your profile name contains invalid characters.  If you wish to use the chat lobby, please "
    "choose a profile with only alpha-numeric characters in the name.";

// Read when a browser is created and when ConnectChat runs, so settings changed later don't reach
// a browser or connection that already exists.
MatchSettings sMatchSettings;

// Takes a uint32_t so that bytes and UTF-16 units go through one test. The kept characters are all
// ASCII, so a multi-byte character vanishes whole: "Zoë_1: hi" becomes "Zo1 hi".
bool KeptByFilter(uint32_t c) {
    return c == '\t' || c == ' ' || c == '!' || c == '+' || c == ',' || c == '-' || c == '.' ||
           (c >= '0' && c <= '9') || c == '?' || c == '@' || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

void InternetText(uint32_t id, K_String& out) {
    out.Clear();
    K_TextTable* table = K_GetTextTable(SetupText::GetTextTable());
    if (table) table->GetText(out, id);
}

// A std::string must not be built from null, hence the fallback. The copy also stays valid when
// the K_String changes.
std::string NarrowText(const K_String& s) {
    const char* p = s.GetNarrow();
    return p ? p : "";
}

// The result number is ignored: whichever way the dialog is answered, the player leaves. param
// must be the page.
int LeaveLobbyOnResult(int32_t, void* param) {
    static_cast<InternetLobbyPage*>(param)->Leave(LobbyPage::kLeaveBack);
    return 1;
}

InternetLobbyPage* LobbyOf(void* param) {
    return static_cast<InternetLobbyPage*>(param);
}

} // namespace
} // namespace internetlobby_internal

using namespace internetlobby_internal;

namespace ChatFilter {

std::string Narrow(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p)
        if (KeptByFilter(uint8_t(*p))) out.push_back(*p);
    return out;
}

// Collects into its own buffer first, since wide may point into text itself. A null buffer leaves
// text unchanged.
void Wide(K_String& text) {
    const char16_t* wide = text.GetWide();
    if (!wide) return;
    std::u16string kept;
    for (const char16_t* p = wide; *p; ++p)
        if (KeptByFilter(*p)) kept.push_back(*p);
    text.SetWide(kept.c_str());
}

} // namespace ChatFilter

InternetLobbyPage::InternetLobbyPage()
    : m_Panel(0), m_pBrowser(nullptr), m_Failed(0), m_NextRefresh(0),
      m_RequeryCounter(0), m_pChat(nullptr), m_ChatActive(0), m_NickRetries(0), m_LastPrivateTime(0) {}

// Both kits hold this page as their callback param, so they are shut down before its members go.
InternetLobbyPage::~InternetLobbyPage() {
    if (m_pChat) ChatDisconnect(m_pChat);
    if (m_pBrowser) BrowserFree(m_pBrowser);
}

void InternetLobbyPage::SetMatchSettings(const MatchSettings& settings) {
    sMatchSettings = settings;
}

const MatchSettings& InternetLobbyPage::GetMatchSettings() {
    return sMatchSettings;
}

// Zeroing m_NextRefresh makes the first refresh due without a wait. Clearing m_ChatActive keeps
// Think off an old connection until ConnectChat replaces it.
int InternetLobbyPage::SetUpControls() {
    LoadLayout(kLayout);
    m_NextRefresh = 0;
    m_ChatActive = 0;
    return LobbyPage::SetUpControls();
}

// Busy and data codes don't end the lobby. A caller with further steps must check for 0, as Think
// does between clear and update.
int InternetLobbyPage::CheckCode(int code) {
    if (code == kMatchErrorNone || code == kMatchErrorBusy || code == kMatchErrorData) return 1;
    Fail();
    return 0;
}

void InternetLobbyPage::EnsureBrowser() {
    if (!m_pBrowser)
        m_pBrowser = BrowserNew(kMatchGameName, kMatchGameName, sMatchSettings.m_GameKey.c_str(), 10, OnBrowserList, this);
}

// One polling step: chat first, then the browser, which is driven on while it is busy or restarted
// when its refresh is due. It returns 1 on all paths, so the result says nothing about success.
int InternetLobbyPage::Think() {
    if (m_Failed) return 1;
    if (m_ChatActive && m_pChat) {
        ChatThink(m_pChat);
        // OnEnteredChannel clears the flag when the room can't be entered. Disconnecting after
        // ChatThink has returned avoids dropping the connection from inside its own callback.
        if (!m_ChatActive) {
            ChatDisconnect(m_pChat);
            m_pChat = nullptr;
        }
    }
    KitThink();
    EnsureBrowser();
    const uint32_t now = FrontEndScreen::GetTick();
    if (!m_pBrowser) return 1;
    int code = kMatchErrorNone;
    if (BrowserState(m_pBrowser) != kBrowserIdle) {
        code = BrowserThink(m_pBrowser);
    } else if (int32_t(now - m_NextRefresh) >= 0) {
        // The signed difference in the test survives the tick's wrap: with m_NextRefresh 5 and now
        // 0xFFFFFFF0 it is -21, so not yet due. At tick 50000 the next refresh is set to 60000; a
        // query still running then delays it until the browser is idle.
        m_NextRefresh = now + kRefreshMs;
        if (!CheckCode(BrowserClear(m_pBrowser))) return 1;
        code = BrowserUpdate(m_pBrowser, 1, nullptr, 1);
    } else {
        return 1;
    }
    CheckCode(code);
    return 1;
}

// The listed hosts are pinged by the session, which asks this page for them in turn.
int InternetLobbyPage::StartNetwork() {
    const int started = LobbyPage::StartNetwork();
    GetLobbySessionLink().SetServerPing(1);
    return started;
}

// m_Failed is set first, so Think and AddServerEntry do nothing more. The page stays up until the
// player answers the message, which then calls Leave.
void InternetLobbyPage::Fail() {
    m_Failed = 1;
    ShowMessage(kFailedText, 0);
    MessageDialog::SetResultCallback(LeaveLobbyOnResult, this);
    GetLobbySessionLink().CloseSession(1);
}

// Reads one server into m_AllEntries, which holds at most 50; beyond that the browser is halted
// instead. The halt can itself end in Fail, which is why OnBrowserList checks m_Failed on each
// turn of its loop.
void InternetLobbyPage::AddServerEntry(BrowsedServer* server) {
    if (m_Failed || !server) return;
    if (m_AllEntries.size() >= kMaxEntries) {
        if (m_pBrowser) CheckCode(BrowserHalt(m_pBrowser));
        return;
    }
    GameListEntry entry;
    entry.ReadServer(server, uint32_t(m_AllEntries.size()));
    if (std::strcmp(NarrowText(entry.m_Version).c_str(), "GSA") == 0) return;
    m_AllEntries.push_back(entry);
}

// A change to querying empties the entries and a change to idle copies the whole result in. Each
// refresh thus starts from scratch instead of merging, and the rows are rebuilt when the query
// ends, not server by server.
void InternetLobbyPage::OnBrowserList(MatchBrowser* browser, int message, int value, BrowsedServer*,
                                      void* param) {
    InternetLobbyPage* page = LobbyOf(param);
    MessageDialog::State& dialog = MessageDialog::GetState();
    if (message == kBrowserProgress) {
        K_String text, connecting;
        MessageDialog::GetText(text);
        InternetText(kConnectingText, connecting);
        // The percentage is written only while the open dialog still holds the connecting text, so
        // another message, such as the one from Fail, isn't overwritten. A value of 40 appends
        // "40%".
        if (dialog.m_bOpen && !connecting.IsEmpty() && text.Find(connecting) >= 0) {
            K_String progress;
            progress.Format("%d%%", value);
            connecting += progress;
            MessageDialog::SetText(connecting);
        }
        return;
    }
    if (message != kBrowserStateChanged) return;
    if (value == kBrowserQuerying) {
        page->m_AllEntries.clear();
        return;
    }
    if (value != kBrowserIdle) return;
    const int count = BrowserCount(browser);
    for (int i = 0; i < count && !page->m_Failed; ++i) page->AddServerEntry(BrowserGetServer(browser, i));
    // After a failure the dialog holds Fail's message and must stay up.
    if (dialog.m_bOpen && !page->m_Failed) MessageDialog::Hide();
    page->RebuildList(1);
}

// The entry at the row becomes the selected one; the re-query goes to its own address and
// query port (the browser's list is in arrival order, the rows are sorted). A game is known by
// both: games hosted behind one address differ by their query ports.
void InternetLobbyPage::RequerySelected(int32_t index) {
    if (!GetEntry(index, m_Selected)) return;
    if (!m_pBrowser) {
        m_LastRequeried.Clear();
        return;
    }
    if (m_Selected.m_Address.IsEqual(m_LastRequeried) && m_Selected.m_QueryPort == m_LastRequeriedPort) return;
    // The old counter's parity picks the last argument: 3 for the first re-query (old is 0), 2 for
    // the second, then in turn. Wrapping from 65535 to 0 keeps the alternation.
    const uint16_t old = m_RequeryCounter++;
    BrowserRequery(m_pBrowser, NarrowText(m_Selected.m_Address).c_str(), m_Selected.m_QueryPort, 1,
                   (old & 1) ? 2 : 3);
    m_LastRequeried.Copy(m_Selected.m_Address);
    m_LastRequeriedPort = m_Selected.m_QueryPort;
}

// ---------------------------------------------------------------------------------------------
// Chat

void InternetLobbyPage::ConnectChat(const K_String& nick) {
    // A connection of an earlier showing is dropped: one nick per program in the room.
    if (m_pChat) ChatDisconnect(m_pChat);
    m_pChat = nullptr;
    m_Nick.Copy(nick);
    ChatGlobalCallbacks globals;
    globals.m_pRaw = OnRawLine;
    globals.m_pPrivateMessage = OnPrivateMessage;
    globals.m_pParam = this;
    const std::string name = NarrowText(nick);
    m_pChat = ChatConnect(sMatchSettings.m_ChatServer.c_str(), sMatchSettings.m_ChatPort, name.c_str(), name.c_str(),
                          kMatchGameName, sMatchSettings.m_GameKey.c_str(), globals, OnNickError, OnChatConnected,
                          this, 0);
    m_ChatActive = m_pChat ? 1 : 0;
}

// Second step of the chat's start, after ConnectChat. param is handed on because the channel
// callbacks cast it back to the page; OnEnteredChannel takes the third step.
void InternetLobbyPage::OnChatConnected(MatchChat* chat, int success, void* param) {
    if (!success) return;
    ChatChannelCallbacks channel;
    channel.m_pChannelMessage = OnChannelMessage;
    channel.m_pKicked = OnKicked;
    channel.m_pUserJoined = OnUserJoined;
    channel.m_pUserParted = OnUserParted;
    channel.m_pUserListChanged = OnUserListChanged;
    channel.m_pParam = param;
    ChatEnterChannel(chat, kChannel, "", channel, OnEnteredChannel, param, 0);
}

void InternetLobbyPage::OnNickError(MatchChat* chat, int kind, const char*, void* param) {
    InternetLobbyPage* page = LobbyOf(param);
    if (kind != 0) {
        page->AddHistoryLine("SYSTEM", kInvalidNickText, 0);
        return;
    }
    ++page->m_NickRetries;
    K_String nick;
    GetLocalPlayerName(nick);
    // Starts from the profile name on each try, so the counters don't pile up: the second retry
    // adds 2 to the plain name, not to the first retry's nick.
    nick += page->m_NickRetries;
    // m_Nick must follow the nick in use, since SendInput puts it before the player's own private
    // lines.
    page->m_Nick.Copy(nick);
    ChatRetryWithNick(chat, NarrowText(nick).c_str());
}

void InternetLobbyPage::OnEnteredChannel(MatchChat*, int success, const char*, void* param) {
    InternetLobbyPage* page = LobbyOf(param);
    if (success)
        page->EnumerateUsers();
    else
        page->m_ChatActive = 0; // the next think disconnects
}

// The user list is fetched anew as a whole; OnUsersEnumerated replaces the rows, or keeps the old
// ones on failure.
void InternetLobbyPage::EnumerateUsers() {
    if (m_pChat) ChatEnumUsers(m_pChat, kChannel, OnUsersEnumerated, this, 1);
}

void InternetLobbyPage::OnUsersEnumerated(MatchChat*, int success, const char*, int count, const char** nicks,
                                          void* param) {
    InternetLobbyPage* page = LobbyOf(param);
    ScreenListBox* users = page->List(kRoomUsers);
    if (!success || !users) return;
    users->ClearItems();
    for (int i = 0; i < count; ++i) {
        K_String nick;
        nick.SetNarrow(nicks[i] ? nicks[i] : "");
        users->AddItem(nick);
    }
}

void InternetLobbyPage::OnUserListChanged(MatchChat*, const char*, void* param) {
    LobbyOf(param)->EnumerateUsers();
}

void InternetLobbyPage::OnUserJoined(MatchChat*, const char*, const char* user, void* param) {
    std::string text = ChatFilter::Narrow(user) + " has joined the room";
    LobbyOf(param)->AddHistoryLine("SYSTEM", text.c_str(), 0);
}

void InternetLobbyPage::OnUserParted(MatchChat*, const char*, const char* user, void* param) {
    std::string text = ChatFilter::Narrow(user) + " has left the room";
    LobbyOf(param)->AddHistoryLine("SYSTEM", text.c_str(), 0);
}

void InternetLobbyPage::OnChannelMessage(MatchChat*, const char*, const char* user, const char* text, int,
                                         void* param) {
    LobbyOf(param)->AddHistoryLine(user, text, 0);
}

void InternetLobbyPage::OnKicked(MatchChat*, const char*, const char* user, const char* reason, void* param) {
    LobbyOf(param)->AddHistoryLine(user, reason, 0);
}

// partner keeps the nick as received, because it is the key of the conversation and the name
// replies are sent to. AddPrivateLine filters the speaker's part of the line.
void InternetLobbyPage::OnPrivateMessage(MatchChat*, const char* user, const char* text, int, void* param) {
    K_String partner, line;
    partner.SetNarrow(user ? user : "");
    line.SetNarrow((std::string(user ? user : "") + ": " + ChatFilter::Narrow(text)).c_str());
    LobbyOf(param)->AddPrivateLine(partner, line);
}

// A numeric-332 line carries the greeting: it shows in the room as the message of the day.
void InternetLobbyPage::OnRawLine(MatchChat*, const char* line, void* param) {
    // ":s 332 Welcome" loses its colon in the filter, then its leading "s" and blank, which leaves
    // "332 Welcome". The first word must be exactly 332, so "3320 x" is ignored. The text is taken
    // from the blank on, so two blanks follow "MOTD:".
    std::string kept = ChatFilter::Narrow(line);
    size_t start = kept.find_first_not_of(":s \t");
    if (start == std::string::npos) return;
    kept.erase(0, start);
    const size_t blank = kept.find(' ');
    if (blank == std::string::npos || kept.compare(0, blank, "332") != 0) return;
    LobbyOf(param)->AddHistoryLine("MOTD", kept.c_str() + blank, 0);
}

void InternetLobbyPage::AddHistoryLine(const char* speaker, const char* text, int isPrivate) {
    const std::string kept = ChatFilter::Narrow(text);
    if (!m_ChatActive) return;
    K_String line;
    line.SetNarrow((std::string(speaker ? speaker : "") + ": " + kept).c_str());
    if (isPrivate) {
        K_String partner;
        partner.SetNarrow(speaker ? speaker : "");
        AddPrivateLine(partner, line);
        return;
    }
    if (ScreenListBox* history = List(kRoomHistory)) {
        history->AddItem(line);
        history->SetSelection(int32_t(history->GetItemCount()) - 1);
    }
}

// The pointer leads into m_Conversations and is invalid once AddPrivateLine has erased or added an
// element.
InternetLobbyPage::Conversation* InternetLobbyPage::FindConversation(const K_String& partner) {
    for (Conversation& c : m_Conversations)
        if (c.m_Partner.IsEqual(partner)) return &c;
    return nullptr;
}

// Gives 1 for a selected row with text. out is cleared before anything else, and BlinkSenders
// relies on that when it ignores the result.
int InternetLobbyPage::SelectedText(uint32_t listId, K_String& out) const {
    out.Clear();
    ScreenListBox* list = List(listId);
    return list && list->GetSelection() >= 0 && list->GetSelectedText(out) && !out.IsEmpty();
}

void InternetLobbyPage::AddPrivateLine(const K_String& partner, const K_String& line) {
    // The filter keeps no ":": the one between speaker and text, which the page writes itself,
    // stays; everything around it is filtered.
    const std::string raw = NarrowText(line);
    // "Bob_1: hi: there" is split at the first colon and becomes "Bob1: hi there"; the second
    // colon is dropped by the filter.
    const size_t colon = raw.find(':');
    std::string kept = ChatFilter::Narrow(raw.c_str());
    if (colon != std::string::npos)
        kept = ChatFilter::Narrow(raw.substr(0, colon).c_str()) + ":" +
               ChatFilter::Narrow(raw.substr(colon + 1).c_str());
    K_String filtered;
    filtered.SetNarrow(kept.c_str());
    if (!m_ChatActive) return;
    NotePrivateSender(partner);
    // A known conversation is taken out and put back at the end, so m_Conversations runs from the
    // least to the most recently active while the partner rows keep their places. Match the two by
    // nick, not by index.
    Conversation moved;
    int isNew = 1;
    for (size_t i = 0; i < m_Conversations.size(); ++i) {
        if (!m_Conversations[i].m_Partner.IsEqual(partner)) continue;
        moved = m_Conversations[i];
        m_Conversations.erase(m_Conversations.begin() + std::ptrdiff_t(i));
        isNew = 0;
        break;
    }
    ScreenListBox* partners = List(kPartners);
    if (isNew) {
        moved.m_Partner.Copy(partner);
        if (partners) {
            partners->AddItem(partner);
            partners->SetSelection(int32_t(partners->GetItemCount()) - 1);
        }
    }
    moved.m_Lines.push_back(filtered);
    m_Conversations.push_back(moved);
    // ShowConversation looks the partner up in m_Conversations, so it has to come after the
    // push_back. It shows the new line too.
    if (isNew) {
        ShowConversation();
        return;
    }
    K_String selected;
    if (SelectedText(kPartners, selected) && selected.IsEqual(partner))
        if (ScreenListBox* view = List(kConversation)) view->AddItem(filtered);
}

void InternetLobbyPage::ShowConversation() {
    K_String selected;
    if (!SelectedText(kPartners, selected)) return;
    Conversation* c = FindConversation(selected);
    ScreenListBox* view = List(kConversation);
    if (!c || !view) return;
    view->ClearItems();
    for (const K_String& line : c->m_Lines) view->AddItem(line);
}

// Records an unread sender, with a sound, unless that conversation is on view in panel 1. A
// repeated nick replaces its old entry, so a sender is listed once. m_Time ages the single sender;
// m_LastPrivateTime sets the blink phase for all.
void InternetLobbyPage::NotePrivateSender(const K_String& nick) {
    K_String selected;
    if (m_Panel == 1 && SelectedText(kPartners, selected) && selected.IsEqual(nick)) return;
    SoundEventTable::PlayEvent(kPrivateSound, -1.0f, 0.0f);
    const uint32_t now = FrontEndScreen::GetTick();
    for (size_t i = m_RecentSenders.size(); i-- > 0;)
        if (m_RecentSenders[i].m_Nick.IsEqual(nick)) m_RecentSenders.erase(m_RecentSenders.begin() + std::ptrdiff_t(i));
    RecentSender sender;
    sender.m_Nick.Copy(nick);
    sender.m_Time = now;
    m_RecentSenders.push_back(sender);
    m_LastPrivateTime = now;
}

// The private-messages button blinks (shown 500 ms of every 800 ms) for 10 s after a private
// line arrived elsewhere; in that panel the senders' rows blink blue instead.
void InternetLobbyPage::BlinkSenders(uint32_t now) {
    // now must come from the clock of FrontEndScreen::GetTick, which stamps the senders, because
    // unsigned differences are taken between the two.
    K_Screen* screen = Screen();
    if (!screen) return;
    ScreenControl* button = Control(kPanelPrivateButton);
    // Shows the button again in case the last sender was dropped while it was hidden.
    if (m_RecentSenders.empty()) {
        if (button) screen->ShowControlObject(button);
        return;
    }
    const uint32_t d = now - m_LastPrivateTime;
    // At 1700 ms after the last line, 1700 % 800 is 100, so it is lit; at 1400 ms the remainder is
    // 600 and it is dark.
    const int lit = d % kBlinkPeriod < kBlinkShown;
    if (m_Panel != 1) {
        if (button) {
            if (lit)
                screen->ShowControlObject(button);
            else
                screen->HideControlObject(button);
        }
    } else {
        ScreenListBox* partners = List(kPartners);
        K_String selected;
        SelectedText(kPartners, selected);
        for (size_t i = m_RecentSenders.size(); i-- > 0;) {
            const K_String& nick = m_RecentSenders[i].m_Nick;
            int32_t row = -1;
            if (partners)
                for (uint32_t r = 0; r < partners->GetItemCount() && row < 0; ++r) {
                    K_String text;
                    if (partners->GetItemText(r, text) && text.IsEqual(nick)) row = int32_t(r);
                }
            // Selecting the conversation counts as reading it. Past this check row is a real row,
            // which also means that partners isn't null.
            if ((!selected.IsEmpty() && selected.IsEqual(nick)) || !FindConversation(nick) || row < 0) {
                m_RecentSenders.erase(m_RecentSenders.begin() + std::ptrdiff_t(i));
                continue;
            }
            if (lit && d < kBlinkTime)
                partners->SetItemColor(row, K_Color(0.0f, 0.0f, 1.0f));
            else
                partners->ResetItemColor(row);
            if (d > kBlinkTime) m_RecentSenders.erase(m_RecentSenders.begin() + std::ptrdiff_t(i));
        }
    }
    // Each sender ages by its own time, whichever panel is up, so an old one goes even while a
    // newer one keeps the blinking alive.
    for (size_t i = m_RecentSenders.size(); i-- > 0;)
        if (now - m_RecentSenders[i].m_Time > kBlinkTime)
            m_RecentSenders.erase(m_RecentSenders.begin() + std::ptrdiff_t(i));
}

// With toChannel set the text goes to the room and partnerList is unused; otherwise it goes to the
// nick selected in partnerList. The edit box is cleared before the checks, so text entered without
// a partner or a live chat is discarded.
void InternetLobbyPage::SendInput(uint32_t inputId, int toChannel, uint32_t partnerList) {
    auto* input = dynamic_cast<ScreenEditBox*>(Control(inputId));
    if (!input) return;
    K_String text;
    text.Copy(input->GetText());
    ChatFilter::Wide(text);
    input->ClearText();
    K_String partner;
    if (text.IsEmpty() || (!toChannel && !SelectedText(partnerList, partner))) return;
    if (!m_pChat || !m_ChatActive) return;
    const std::string narrow = NarrowText(text);
    if (toChannel) {
        ChatSendChannelMessage(m_pChat, kChannel, narrow.c_str(), 0);
        return;
    }
    ChatSendPrivateMessage(m_pChat, NarrowText(partner).c_str(), narrow.c_str(), 0);
    K_String line;
    line.Copy(m_Nick);
    line += ": ";
    line += text;
    AddPrivateLine(partner, line);
}

// ---------------------------------------------------------------------------------------------
// Panels and hooks

void InternetLobbyPage::ShowPanel(int32_t panel) {
    // panel must be 0, 1 or 2, since it indexes own below.
    K_Screen* screen = Screen();
    if (!screen) return;
    // Each panel shows its own draw layers; the other panels' layers are hidden and disabled.
    const uint32_t own[3][2] = {{2, 3}, {4, 5}, {6, 7}};
    for (uint32_t layer = 2; layer <= 7; ++layer) {
        if (layer == own[panel][0] || layer == own[panel][1]) {
            screen->ShowControlsOfLayer(layer);
            screen->EnableControlsOfLayer(layer);
        } else {
            screen->HideControlsOfLayer(layer);
            screen->DisableControlsOfLayer(layer);
        }
    }
    // Used after the layer loop, which has just shown everything in the panel's layers; an earlier
    // hide would be undone.
    auto hide = [&](uint32_t id) {
        if (ScreenControl* c = Control(id)) {
            screen->DisableControlObject(c);
            screen->HideControlObject(c);
        }
    };
    if (panel == 0) {
        hide(318);
        if (auto* input = dynamic_cast<ScreenEditBox*>(Control(kRoomInput))) input->ClearText();
    } else if (panel == 1) {
        hide(302);
        hide(303);
        if (auto* input = dynamic_cast<ScreenEditBox*>(Control(kPrivateInput))) input->ClearText();
        ShowConversation();
    } else {
        if (ScreenControl* slider = Control(kSpeedSlider)) screen->DisableControlObject(slider);
    }
    m_Panel = panel;
}

int InternetLobbyPage::Update(uint32_t time, K_Screen* screen) {
    if (!screen) return 0;
    if (m_FadingIn && time - m_PhaseStart >= kFadeInMs) {
        m_FadingIn = 0;
        MarkSortHeader();
        // Everything is switched on first; ShowPanel(0) then takes away the other panels' layers,
        // so it has to come last.
        screen->EnableAllControls();
        screen->ShowAllControls();
        ShowPanel(0);
    } else if (m_Leaving && time - m_PhaseStart >= kLeaveMs) {
        if (m_pBrowser) BrowserFree(m_pBrowser);
        // Cleared so that the destructor doesn't free it a second time.
        m_pBrowser = nullptr;
    } else if (m_Panel != 2) {
        for (uint32_t id : {kDetails1, kDetails2, kSpeedSlider})
            if (ScreenControl* control = Control(id)) screen->HideControlObject(control);
    }
    BlinkSenders(time);
    return LobbyPage::Update(time, screen);
}

// Starts a fresh visit: failure flag, nick counter, chat and conversations begin anew, while an
// existing browser is kept and emptied.
int InternetLobbyPage::OnShow(K_Screen* screen) {
    if (!screen) return 0;
    m_Failed = 0;
    if (m_pBrowser) {
        if (CheckCode(BrowserClear(m_pBrowser))) RebuildList(0);
    }
    K_String text;
    InternetText(kConnectingText, text);
    // The connecting text must stay whole in the dialog, since OnBrowserList recognises its dialog
    // by it.
    text += "0%";
    MessageDialog::SetButtonLayout(1);
    MessageDialog::GetState().m_bDepthByOrder = 1;
    MessageDialog::SetText(text);
    MessageDialog::SetResultCallback(LeaveLobbyOnResult, this);
    MessageDialog::Show();
    m_Panel = 0;
    K_String nick;
    GetLocalPlayerName(nick);
    m_NickRetries = 0;
    ConnectChat(nick);
    if (ScreenListBox* history = List(kRoomHistory)) history->ClearItems();
    m_Conversations.clear();
    m_RecentSenders.clear();
    return LobbyPage::OnShow(screen);
}

int InternetLobbyPage::OnControlClicked(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return 0;
    const uint32_t id = control->m_LayoutId;
    // Indexed by button id: 2 opens panel 2, 3 opens panel 1, 4 opens panel 0. The range check
    // below keeps the index inside the array.
    const int32_t panels[5] = {-1, -1, 2, 1, 0}; // buttons 2, 3, 4
    if (id >= kPanelListButton && id <= kPanelRoomButton) {
        SoundManager::PlayClanSound(0, kInternetClickSound, 1);
        if (m_Panel != panels[id]) ShowPanel(panels[id]);
        return 1;
    }
    switch (id) {
    case kPrivateSend: SendInput(kPrivateInput, 0, kPartners); return 1;
    case kWhisper: SendInput(kRoomInput, 0, kRoomUsers); return 1;
    case kRoomSend: SendInput(kRoomInput, 1, 0); return 1;
    default: break;
    }
    return LobbyPage::OnControlClicked(control, screen);
}

int InternetLobbyPage::OnListSelectionChanged(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return 0;
    if (control->m_LayoutId == kPartners) ShowConversation();
    if (control->m_LayoutId == kHiddenList) {
        auto* list = dynamic_cast<ScreenListBox*>(control);
        if (list) RequerySelected(list->GetSelection());
    }
    return LobbyPage::OnListSelectionChanged(control, screen);
}

// The focused edit box decides the target: the selected partner or the whole room.
int InternetLobbyPage::OnEditCommitted(K_Screen* screen) {
    if (!screen) return 0;
    if (screen->m_pFocused && screen->m_pFocused->m_LayoutId == kPrivateInput) {
        SendInput(kPrivateInput, 0, kPartners);
        return 1;
    }
    if (screen->m_pFocused && screen->m_pFocused->m_LayoutId == kRoomInput) {
        SendInput(kRoomInput, 1, 0);
        return 1;
    }
    return LobbyPage::OnEditCommitted(screen);
}
