#pragma once
// The staging page: where every player of a network game waits until the host starts it. Eight
// player rows (name, ping, difficulty, clan, colour, team, ready mark), the game's settings and
// map, a chat, the local player's ready box and the host's Start button. The host's variant
// (layout 82) also sets each row's kind; the joiner's (83) edits only its own row. A choice is
// never written into the game set-up here: it is sent as a lobby message, and the set-up changes
// on every machine when the message is dispatched; the readers then call back to refresh rows.
// Main thread only.
#include "frontend/FrontEndPage.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <deque>
#include <vector>

class K_Screen;
class ScreenComboBox;
class ScreenControl;
class ScreenLabel;

class StagingPage : public FrontEndPage {
public:
    enum Leave : int32_t { kLeaveGame = 0, kToSettings = 1, kToTransfers = 2 };
    enum : uint32_t {
        kHostLayout = 82,
        kJoinLayout = 83,
        kStart = 520,
        kLeave = 518,
        kSettings = 519,
        kChatList = 574,
        kChatEntry = 573,
        kReady = 521,
        kLocalFlag = 524,
        kSpeed = 164,
        kMapName = 594,
        kMapInfo = 593,
        kThumbnail = 445,
        kOnlineOnly = 370,
        kArmyLabel = 629,
        kResourcesLabel = 630,
        kHorsesLabel = 592,
        kPeasantCapLabel = 641,
        kRiceLabel = 620,
        kYinYangLabel = 642,
        kGameTypeLabel = 591,
        kNameLabel = 603,
        kPingLabel = 612,
        kDifficultyLabel = 621,
        kClanLabel = 575,
        kColourLabel = 583,
        kTeamLabel = 632,
        kKindCombo = 549,
        kDifficultyCombo = 557,
        kClanCombo = 525,
        kColourCombo = 533,
        kTeamCombo = 565,
        kReadyMark = 502,
    };
    static constexpr int32_t kRows = 8;

    explicit StagingPage(int host);

    int SetUp() override;
    ScreenHandle GetScreen() override;
    int IsSetUp() const { return m_SetUp; }
    int IsHost() const { return m_Host; }
    int IsShown() const { return m_Shown; }

    void RefreshRow(int32_t row);
    void RefreshAllRows();
    void UpdateRowControls(int32_t row);
    void RebuildTeamDropDown(int32_t row);
    void RebuildKindDropDown(int32_t row);
    int IsRowClosed(int32_t row) const;
    void OpenRow(int32_t row);
    void CloseRow(int32_t row);
    void EnableRowKind(int32_t row);
    void DisableRowKind(int32_t row);
    void PushPendingKind(int32_t row, uint32_t kind);
    void PopPendingKind(int32_t row);
    void ResetPendingKinds();

    void SetLocalPlayer(int32_t index) { m_LocalPlayer = index; }
    int32_t GetLocalPlayer() const { return m_LocalPlayer; }
    void OnPlayerJoined();
    void AddChatLine(int32_t player, const K_String& text);
    void ClearChat();
    void SetAllReady(int flag);
    void SetLeaveEnabled(int flag);
    // The host's start condition, shown on Start; 1 when the game may start.
    int UpdateStartButton();
    void AddOpenItem(int32_t row);
    void RemoveOpenItem(int32_t row);

    // One label per setting (the lobby message id of the option: 10 game type, 14 army size, 16
    // resources, 17 horses, 18 peasant cap, 19 rice regrowth, 20 yin-yang).
    void ShowSetting(uint32_t messageId, int32_t value);
    void ShowGameSpeed(int32_t speed);
    void RefreshSettings();
    void RefreshMapInfo();
    void ShowPing(int32_t row, int32_t ping, int32_t mode);
    void SetReady(int flag);
    int IsLocalReady() const { return m_Ready; }
    void LoadLocalProfile();
    void FadeOut(int32_t choice);

    // The hooks' handlers.
    void OnUpdate(uint32_t tick);
    void OnShow();
    void OnHide();
    void OnClick(ScreenControl* control);
    void OnToggle(ScreenControl* control);
    void OnDropDown(ScreenControl* control);
    void OnEnter();
    void OnEscape();
    // Start (520): the transfer screen while levels move, else the host's start message.
    void Start();
    void ToggleReady();

    // The kind entries of computer players ("<221> - name"; the random one first).
    const std::vector<K_String>& GetComputerItems() const { return m_AIItems; }
    uint32_t GetNetTurnAtShow() const { return m_NetTurnAtShow; }
    int32_t GetLeaveChoice() const { return m_LeaveChoice; }
    int IsFading() const { return m_FadingIn || m_FadingOut; }

private:
    K_Screen* Screen() const;
    ScreenControl* Control(uint32_t id) const;
    ScreenComboBox* Combo(uint32_t id) const;
    ScreenLabel* Label(uint32_t id) const;
    void ShowEnabled(ScreenControl* control, int on);
    void SetAvailable(ScreenControl* control, int on);
    int IsPlayerRow(int32_t row) const;
    void BuildComputerItems();
    void OnKindChanged(int32_t row, ScreenComboBox* combo);
    void SendRandomClan(int32_t row);
    void CountTransfers();
    // Rows and settings whose set-up values changed since they were last shown are shown again
    // (not every lobby message calls back).
    void FollowSetup();

    int m_Host;
    int m_SetUp = 0;
    int m_Shown = 0;
    int m_FadingIn = 0;
    int m_FadingOut = 0;
    uint32_t m_FadeStart = 0;
    int32_t m_LeaveChoice = 0;
    uint32_t m_NetTurnAtShow = 0;
    int32_t m_Transfers = 0;
    int m_AllReady = 0;
    std::deque<uint32_t> m_PendingKinds[kRows];
    ScreenHandle m_Screen = nullptr;
    std::vector<K_String> m_AIItems;
    int m_SingleProfile = 0;
    int m_Ready = 0;
    int32_t m_LocalPlayer = -1;
    std::vector<uint32_t> m_ShownRows[kRows];
    std::vector<uint32_t> m_ShownSettings;
    std::vector<uint32_t> m_ShownColours; // each row's kind and colour when the pickers were filled
};
