#pragma once
// The internet lobby (layout 137): the game list filled from the match server's browser, and
// the lobby chat (the room with its users, private conversations with blinking senders) on
// three panels of one screen. Every text from the server passes the chat filter before it is
// shown. One object, owned by the lobby module; main thread only.
#include "frontend/LobbyPage.h"

#include <cstdint>
#include <string>
#include <vector>

struct BrowsedServer;
struct MatchBrowser;
struct MatchChat;

namespace ChatFilter {
// Keeps tab, space, "!", "+", ",", "-", ".", digits, "?", "@" and the letters A-Z, a-z; drops
// every other character (all above 127 among them).
std::string Narrow(const char* text);
void Wide(K_String& text);
} // namespace ChatFilter

// Where the page finds the match service (the frame reads them from the INI file).
struct MatchSettings {
    std::string m_GameKey;
    std::string m_ChatServer = "127.0.0.1";
    uint16_t m_ChatPort = 6667;
};

class InternetLobbyPage : public LobbyPage {
public:
    static constexpr int32_t kLayout = 137;
    static constexpr uint32_t kPanelRoomButton = 4, kPanelPrivateButton = 3, kPanelListButton = 2;
    static constexpr uint32_t kWhisper = 319, kRoomSend = 320, kRoomUsers = 321, kRoomHistory = 322;
    static constexpr uint32_t kRoomInput = 323, kPrivateSend = 304, kPartners = 305;
    static constexpr uint32_t kConversation = 306, kPrivateInput = 307;
    static constexpr uint32_t kMaxEntries = 50;
    static constexpr uint32_t kRefreshMs = 10000;

    InternetLobbyPage();
    ~InternetLobbyPage() override;

    static void SetMatchSettings(const MatchSettings& settings);
    static const MatchSettings& GetMatchSettings();

    int SetUpControls() override;
    int Think() override;
    int StartNetwork() override;
    int Update(uint32_t time, K_Screen* screen) override;
    int OnShow(K_Screen* screen) override;
    int OnControlClicked(ScreenControl* control, K_Screen* screen) override;
    int OnListSelectionChanged(ScreenControl* control, K_Screen* screen) override;
    int OnEditCommitted(K_Screen* screen) override;
    int32_t GetSessionMode() const override { return 5; }

    void AddServerEntry(BrowsedServer* server);
    void Fail();
    void ConnectChat(const K_String& nick);
    void AddHistoryLine(const char* speaker, const char* text, int isPrivate);
    void AddPrivateLine(const K_String& partner, const K_String& line);
    void ShowConversation();
    void NotePrivateSender(const K_String& nick);
    void BlinkSenders(uint32_t now);
    void ShowPanel(int32_t panel);
    void RequerySelected(int32_t index);

    int IsFailed() const { return m_Failed; }
    int IsChatActive() const { return m_ChatActive; }
    int32_t GetPanel() const { return m_Panel; }
    const K_String& GetNick() const { return m_Nick; }
    uint16_t GetRequeryCounter() const { return m_RequeryCounter; }
    MatchBrowser* GetBrowser() const { return m_pBrowser; }
    size_t GetRecentSenderCount() const { return m_RecentSenders.size(); }

    // Kit callbacks (their param is the page).
    static void OnBrowserList(MatchBrowser* browser, int message, int value, BrowsedServer* server, void* param);
    static void OnChatConnected(MatchChat* chat, int success, void* param);
    static void OnNickError(MatchChat* chat, int kind, const char* nick, void* param);
    static void OnRawLine(MatchChat* chat, const char* line, void* param);
    static void OnPrivateMessage(MatchChat* chat, const char* user, const char* text, int kind, void* param);
    static void OnChannelMessage(MatchChat* chat, const char* channel, const char* user, const char* text,
                                 int kind, void* param);
    static void OnKicked(MatchChat* chat, const char* channel, const char* user, const char* reason, void* param);
    static void OnUserJoined(MatchChat* chat, const char* channel, const char* user, void* param);
    static void OnUserParted(MatchChat* chat, const char* channel, const char* user, void* param);
    static void OnUserListChanged(MatchChat* chat, const char* channel, void* param);
    static void OnEnteredChannel(MatchChat* chat, int success, const char* channel, void* param);
    static void OnUsersEnumerated(MatchChat* chat, int success, const char* channel, int count,
                                  const char** nicks, void* param);

private:
    struct Conversation {
        K_String m_Partner;
        std::vector<K_String> m_Lines;
    };
    struct RecentSender {
        K_String m_Nick;
        uint32_t m_Time;
    };

    void EnsureBrowser();
    int CheckCode(int code); // 1 when the code counts as success, else Fail and 0
    void SendInput(uint32_t inputId, int toChannel, uint32_t partnerList);
    int SelectedText(uint32_t listId, K_String& out) const;
    Conversation* FindConversation(const K_String& partner);
    void EnumerateUsers();

    int32_t m_Panel;
    MatchBrowser* m_pBrowser;
    K_String m_LastRequeried;
    int32_t m_LastRequeriedPort = 0;
    int32_t m_Failed;
    uint32_t m_NextRefresh;
    uint16_t m_RequeryCounter;
    K_String m_Nick;
    MatchChat* m_pChat;
    int32_t m_ChatActive;
    int32_t m_NickRetries;
    uint32_t m_LastPrivateTime;
    std::vector<Conversation> m_Conversations;
    std::vector<RecentSender> m_RecentSenders;
};
