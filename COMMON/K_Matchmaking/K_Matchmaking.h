#pragma once
// The matchmaking kit the online lobby calls: game browser, lobby chat, game reports and the
// version check, each object speaking to the match server over its own connection. All calls
// come from the main thread; nothing runs between calls except inside the Think operations.
// Error codes: 0 none, 1 server unreachable or gone, 2 refused (game name or key), 4 busy,
// 5 a malformed reply (dropped; the object goes on).
#include <cstdint>
#include <map>
#include <string>

enum MatchError : int {
    kMatchErrorNone = 0,
    kMatchErrorNoServer = 1,
    kMatchErrorRefused = 2,
    kMatchErrorBusy = 4,
    kMatchErrorData = 5,
};

// Where the browser, the reporter and the version check find the server (the chat is given it).
void MatchKitSetServer(const std::string& address, uint16_t port);

// One browsed game: its host's address, query port and the keys of its answers.
struct BrowsedServer {
    std::string m_Address;
    uint16_t m_QueryPort = 0;
    std::map<std::string, std::string> m_Keys;
};

struct MatchBrowser;
using BrowserListCallback = void (*)(MatchBrowser* browser, int message, int value,
                                     BrowsedServer* server, void* param);
constexpr int kBrowserStateChanged = 1;
constexpr int kBrowserProgress = 2;
constexpr int kBrowserIdle = 0;
constexpr int kBrowserQuerying = 3;

MatchBrowser* BrowserNew(const char* gameName, const char* engineName, const char* key,
                         int parallelQueries, BrowserListCallback callback, void* param);
int BrowserState(MatchBrowser* browser);
int BrowserThink(MatchBrowser* browser);
int BrowserClear(MatchBrowser* browser);
int BrowserUpdate(MatchBrowser* browser, int async, const char* filter, int kind);
int BrowserHalt(MatchBrowser* browser);
int BrowserCount(MatchBrowser* browser);
BrowsedServer* BrowserGetServer(MatchBrowser* browser, int index);
void BrowserRequery(MatchBrowser* browser, const char* address, int queryPort, int async,
                    int kind);
void BrowserFree(MatchBrowser* browser);

const char* ServerAddress(BrowsedServer* server);
int ServerQueryPort(BrowsedServer* server);
const char* ServerString(BrowsedServer* server, const char* key, const char* fallback);
int ServerInt(BrowsedServer* server, const char* key, int fallback);
float ServerFloat(BrowsedServer* server, const char* key, float fallback);
// Splits "\key\value\key\value..." into keys (an empty key, as after a player's team, is
// skipped); at most 512 pairs are kept.
void ParseAnswerKeys(const std::string& answers, std::map<std::string, std::string>* keys);

struct MatchChat;
struct ChatGlobalCallbacks {
    void (*m_pRaw)(MatchChat* chat, const char* line, void* param) = nullptr;
    void (*m_pPrivateMessage)(MatchChat* chat, const char* user, const char* text, int kind,
                              void* param) = nullptr;
    void* m_pParam = nullptr;
};
struct ChatChannelCallbacks {
    void (*m_pChannelMessage)(MatchChat* chat, const char* channel, const char* user,
                              const char* text, int kind, void* param) = nullptr;
    void (*m_pKicked)(MatchChat* chat, const char* channel, const char* user,
                      const char* reason, void* param) = nullptr;
    void (*m_pUserJoined)(MatchChat* chat, const char* channel, const char* user,
                          void* param) = nullptr;
    void (*m_pUserParted)(MatchChat* chat, const char* channel, const char* user,
                          void* param) = nullptr;
    void (*m_pUserListChanged)(MatchChat* chat, const char* channel, void* param) = nullptr;
    void* m_pParam = nullptr;
};
using ChatNickErrorCallback = void (*)(MatchChat* chat, int kind, const char* nick, void* param);
using ChatConnectCallback = void (*)(MatchChat* chat, int success, void* param);
using ChatEnterCallback = void (*)(MatchChat* chat, int success, const char* channel,
                                   void* param);
using ChatEnumUsersCallback = void (*)(MatchChat* chat, int success, const char* channel,
                                       int count, const char** nicks, void* param);

MatchChat* ChatConnect(const char* server, int port, const char* nick, const char* user,
                       const char* gameName, const char* key,
                       const ChatGlobalCallbacks& callbacks, ChatNickErrorCallback nickError,
                       ChatConnectCallback connected, void* param, int blocking);
// From the nick-error callback: try again under another nick.
void ChatRetryWithNick(MatchChat* chat, const char* nick);
void ChatThink(MatchChat* chat);
int ChatError(MatchChat* chat); // the code of the last failure, cleared by the read
void ChatDisconnect(MatchChat* chat); // frees the object
void ChatEnterChannel(MatchChat* chat, const char* channel, const char* password,
                      const ChatChannelCallbacks& callbacks, ChatEnterCallback entered,
                      void* param, int blocking);
void ChatSendChannelMessage(MatchChat* chat, const char* channel, const char* text, int kind);
void ChatSendPrivateMessage(MatchChat* chat, const char* nick, const char* text, int kind);
void ChatEnumUsers(MatchChat* chat, const char* channel, ChatEnumUsersCallback callback,
                   void* param, int blocking);

// The four query answers: each writes into (basic) or appends to the kit's buffer of maxLength
// bytes, terminating zero included.
using ReportQueryCallback = void (*)(char* buffer, int maxLength, void* param);
struct MatchReport;
constexpr int kReportQueryRules = 2;   // basic, info and rules
constexpr int kReportQueryPlayers = 3; // all four
int ReportInit(MatchReport** report, int basePort, const char* gameName, const char* key,
               ReportQueryCallback basic, ReportQueryCallback info, ReportQueryCallback rules,
               ReportQueryCallback players, void* param);
void ReportProcessQueries(MatchReport* report);
void ReportStateChanged(MatchReport* report);
void ReportShutdown(MatchReport* report); // frees the object
int ReportLastQueryKind(MatchReport* report); // 0 before the first re-query

// One server message handed to an object as if it had just arrived (the Think operations do
// this for each one received): 1 taken, 0 refused (the object then reports code 5).
int BrowserReceive(MatchBrowser* browser, const uint8_t* data, uint32_t length);
int ChatReceive(MatchChat* chat, const uint8_t* data, uint32_t length);
int ReportReceive(MatchReport* report, const uint8_t* data, uint32_t length);

using PatchCallback = void (*)(int available, int mandatory, const char* versionName, int fileId,
                               const char* downloadAddress, void* param);
void CheckForPatch(int productId, int distributionId, const char* version, PatchCallback callback,
                   int blocking, void* param);
void KitThink();
