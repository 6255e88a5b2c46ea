#pragma once
// The game-finding pages of multiplayer: the list of joinable games in seven sortable columns
// over a hidden list that carries the selection, the details of the selected game, host and
// join, pings of the listed hosts and the fade-in / fade-out life cycle. The local-network page
// and the internet page derive from it; the screen's hooks reach whichever page is active
// through the forwarders. The page objects live for the whole program; main thread only.
#include "frontend/GameListEntry.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "screens/ScreenManager.h"

#include <cstdint>
#include <deque>
#include <vector>

class K_Screen;
class ScreenControl;
class ScreenListBox;
class ScreenLabel;

// What a lobby page asks of the game session and the matchmaking reporter: the frame installs
// its own set, tests a fake; until then every call does nothing (no session, nothing found).
// The staging and settings pages are reached through FrontEndSeams.
class LobbySessionLink {
public:
    virtual ~LobbySessionLink() = default;
    // GameSession::Start on a port (the lobby's 7177): 1 started.
    virtual int StartNetwork(uint32_t port) { (void)port; return 0; }
    // The polite leave where `polite`, then the session closed.
    virtual void CloseSession(int polite) { (void)polite; }
    // The local-network advertisements found so far (the first call starts discovery on 7175):
    // each host's address text, port, a number of its own and the advertisement text.
    using AdvertisementSink = void (*)(const K_String& address, uint16_t port, uint32_t number,
                                       const K_String& text, void* context);
    virtual void ForEachAdvertisement(AdvertisementSink sink, void* context) { (void)sink, (void)context; }
    // OnlineLobby::StartSession: hosts (set-up mode 0) or joins the set-up's host address (1).
    // 1 when the session runs (or, for a join, waits for its acceptance).
    virtual int StartSession(int32_t setupMode) { (void)setupMode; return 0; }
    // The hosted session describes itself again to the local network.
    virtual void RefreshAdvertisement() {}
    // The session's server pings on or off: while on, the session pings five of the shown
    // page's listed hosts (NextPingTarget) every 2000 ms; answers come back through OnPingResult.
    virtual void SetServerPing(int on) { (void)on; }
    // One heartbeat of the matchmaking reporter (nothing unless this machine reports a game).
    virtual void SendHeartbeat() {}
    // The matchmaking report ends (the game started or the host left).
    virtual void StopReporting() {}
    // The game's version text (without the expansion's "W").
    virtual void GetVersionText(K_String& out) { out.SetNarrow("1.50q"); }
};

LobbySessionLink* SetLobbySessionLink(LobbySessionLink* link); // null: the one that does nothing
LobbySessionLink& GetLobbySessionLink();

class LobbyPage {
public:
    static constexpr uint32_t kHiddenList = 497;
    static constexpr uint32_t kColumns[7] = {495, 499, 496, 494, 612, 500, 498};
    static constexpr uint32_t kFirstHeader = 7; // 7..13 in column order
    static constexpr uint32_t kHost = 485, kJoin = 487, kBack = 484, kHostExpansion = 665;
    static constexpr uint32_t kGameName = 490, kPassword = 492, kDetails1 = 97, kDetails2 = 96;
    static constexpr uint32_t kSpeedSlider = 164, kThumbnail = 445, kVersionLabel = 1;
    // The lobby's session opens two above the game port (7177 beside 7175); hosts are joined
    // and pinged at the game port (GameSession::GetGamePort).
    static constexpr uint32_t kLobbyPortAbove = 2;
    static constexpr uint32_t kMaxPings = 50;
    static constexpr uint32_t kFadeInMs = 400, kLeaveMs = 100;
    enum LeaveMode : int32_t { kLeaveBack = 0, kLeaveHosted = 1, kLeaveJoined = 2, kLeaveProfile = 3 };

    LobbyPage();
    virtual ~LobbyPage();
    LobbyPage(const LobbyPage&) = delete;
    LobbyPage& operator=(const LobbyPage&) = delete;

    // The virtual operations in their slot order; each returns 0 for a null control or screen.
    virtual int SetUpControls();
    virtual int Think() = 0;
    virtual int StartNetwork();
    virtual int Update(uint32_t time, K_Screen* screen);
    virtual int OnShow(K_Screen* screen);
    virtual int OnHide(K_Screen* screen);
    virtual int OnControlClicked(ScreenControl* control, K_Screen* screen);
    virtual int OnCancel(K_Screen* screen);
    virtual int OnListSelectionChanged(ScreenControl* control, K_Screen* screen);
    virtual int OnListActivated(ScreenControl* control, K_Screen* screen);
    virtual int OnEditChanged(ScreenControl* control, K_Screen* screen);
    virtual int OnEditCommitted(K_Screen* screen);
    virtual int OnComboChanged(ScreenControl* control, K_Screen* screen);
    // The session mode the page runs in (3 local network, 5 online).
    virtual int32_t GetSessionMode() const = 0;

    void Leave(int32_t mode);
    int Host(const K_String& playerName, const K_String& gameName, const K_String& password);
    int Join(const K_String& address, const K_String& password);
    // Sorts every entry received since the last rebuild into the columns (refresh 1 also queues
    // the listed hosts for pings); Resort sorts the displayed entries again.
    void RebuildList(int refresh);
    void Resort();
    void OnPingResult(const K_String& address, float ping);
    int NextPingTarget(K_String& address);
    int GetEntry(int32_t index, GameListEntry& out) const;
    void ShowDetails();
    void ClearDetails();

    ScreenHandle GetScreen() const { return m_Screen; }
    int IsActive() const { return m_Active; }
    int IsFadingIn() const { return m_FadingIn; }
    int32_t GetSortKey() const { return m_SortKey; }
    int32_t IsAscending() const { return m_Ascending; }
    const std::vector<GameListEntry>& GetDisplayed() const { return m_Displayed; }
    const GameListEntry& GetSelected() const { return m_Selected; }
    size_t GetPingCount() const { return m_Pings.size(); }
    float GetAveragePing(const K_String& address) const; // NaN when not measured
    const std::deque<K_String>& GetPingQueue() const { return m_PingQueue; }
    // The front-end text of the last message the page showed (0: none since it was shown).
    uint32_t GetLastMessage() const { return m_LastMessage; }
    // Entries received, waiting for the next rebuild (the readers append here).
    std::vector<GameListEntry> m_AllEntries;

protected:
    struct PingRecord {
        K_String m_Address;
        float m_Average = 0.0f;
        uint32_t m_Count = 0;
    };

    K_Screen* Screen() const;
    ScreenControl* Control(uint32_t id) const;
    ScreenListBox* List(uint32_t id) const;
    void LoadLayout(int32_t index);
    void SetHighlight(uint32_t id, int on);
    void MarkSortHeader();
    void SyncColumnScroll();
    void FillColumns(std::vector<GameListEntry>& entries, const K_String& remembered);
    void PingText(float ping, K_String& out) const;
    void ShowMessage(uint32_t textId, int layout);
    int IsDialogOpen() const;
    void HostByButton(int32_t expansion);
    void JoinSelected();

    int32_t m_Active;
    ScreenHandle m_Screen;
    int32_t m_FadingIn;
    int32_t m_Leaving;
    uint32_t m_PhaseStart;
    int32_t m_FirstUpdate;
    int32_t m_LeaveMode;
    float m_ScrollPosition;
    std::vector<GameListEntry> m_Displayed;
    std::vector<PingRecord> m_Pings;
    std::deque<K_String> m_PingQueue;
    GameListEntry m_Selected;
    int32_t m_SortKey;
    int32_t m_Ascending;
    uint32_t m_MarkedHeader; // 0: none
    K_Color m_MarkedTextColour;
    K_Color m_MarkedColour;
    uint32_t m_LastMessage = 0;
};

// The local-network lobby (layout 138): games found by the session's discovery, the player's
// profile chosen in a combo box.
class LanLobbyPage : public LobbyPage {
public:
    static constexpr int32_t kLayout = 138;
    static constexpr uint32_t kProfileButton = 486, kProfileCombo = 488;

    int SetUpControls() override;
    int Think() override;
    int Update(uint32_t time, K_Screen* screen) override;
    int OnShow(K_Screen* screen) override;
    int OnControlClicked(ScreenControl* control, K_Screen* screen) override;
    int OnComboChanged(ScreenControl* control, K_Screen* screen) override;
    int32_t GetSessionMode() const override { return 3; }

    // One advertisement into the list of received entries; 0 when it is not listed.
    int AddAdvertisedGame(const K_String& address, uint16_t port, uint32_t number, const K_String& text);
};

namespace OnlineLobby {

// Builds both lobby pages and their screens once (later calls do nothing).
void SetUpLobbyPages();
void ReleaseLobbyPages();
LanLobbyPage* GetLanLobbyPage();
LobbyPage* GetInternetPage();
// 0 the local-network page, 1 the internet page, other: none.
void SelectLobbyPage(int32_t index);
LobbyPage* GetActivePage();
// Makes the page active, tells the frame its session mode and pushes its screen: 1 shown.
int ShowLobbyPage(int32_t index);
// The front-end pass's refresh: the active page's session mode while it is active, else 0.
int32_t GetActivePageMode();
void ThinkActivePage();
// The ten forwarders the pages install on their screens.
void InstallLobbyForwarders(K_Screen* screen);

} // namespace OnlineLobby
