/*
 * Client side of a match service: a server browser, chat, a reporter for hosted games and a
 * version check, each talking over its own MatchLink. A new link starts with a hello that names
 * its role, followed by requests built with MatchWriter. Incoming messages wait until the owner
 * calls BrowserThink, ChatThink, ReportProcessQueries or KitThink, which pump the link and run the
 * callbacks from inside that call. In the first three, a message that fails to parse is reported
 * and skipped while the link goes on. All but chat connect to the address set by
 * MatchKitSetServer.
 */
#include "K_Matchmaking/K_Matchmaking.h"

#include "K_Matchmaking/MatchLink.h"
#include "K_Matchmaking/MatchWire.h"
#include "k_standard/K_Refusal.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::string g_ServerAddress = "127.0.0.1";
uint16_t g_ServerPort = kMatchDefaultPort;
constexpr uint32_t kMaxAnswerPairs = 512;
constexpr size_t kMaxUsers = 4096;

// Null becomes an empty string, and longer text is cut by bytes to the bound of the wire field it
// is written to.
std::string Bounded(const char* text, uint32_t bound) {
    std::string out = text ? text : "";
    if (out.size() > bound) out.resize(bound);
    return out;
}

std::vector<uint8_t> Hello(MatchRole role, const char* gameName, const char* key) {
    return MatchWriter(kMatchHello)
        .U8(role)
        .Text(Bounded(gameName, kMatchMaxGameName), kMatchMaxGameName)
        .Text(Bounded(key, kMatchMaxKey), kMatchMaxKey)
        .Bytes();
}

// A malformed server message: one refusal line, and the object reports code 5 once.
void RefuseReply(MatchReader& reader) {
    // FailedCheck is null when the bytes parsed but the handler rejected a value or kind; the
    // general text then stands in.
    K_ReportRefusal("match server", reader.FailedCheck() ? reader.FailedCheck() : "message kind or value",
                    reader.FailedOffset());
}

} // namespace

// Links already open stay where they are; the new address counts for links opened from now on.
void MatchKitSetServer(const std::string& address, uint16_t port) {
    g_ServerAddress = address;
    g_ServerPort = port;
}

// Splits on backslashes and pairs the parts as key, value. \map\hill\max\8 gives map=hill and
// max=8; a key at the end without a value gets an empty one, and a repeated key keeps its last
// value. Entries already in the map stay, so the caller clears it first.
void ParseAnswerKeys(const std::string& answers, std::map<std::string, std::string>* keys) {
    std::vector<std::string> parts;
    size_t at = 0;
    if (!answers.empty() && answers[0] == '\\') at = 1;
    while (at <= answers.size()) {
        size_t next = answers.find('\\', at);
        if (next == std::string::npos) next = answers.size();
        parts.push_back(answers.substr(at, next - at));
        at = next + 1;
    }
    uint32_t pairs = 0;
    for (size_t i = 0; i < parts.size() && pairs < kMaxAnswerPairs;) {
        // An empty part in key position is skipped alone, which shifts the pairing by one; an
        // empty value is kept: \a\\b\1 gives a empty and b=1.
        if (parts[i].empty()) {
            ++i;
            continue;
        }
        (*keys)[parts[i]] = i + 1 < parts.size() ? parts[i + 1] : std::string();
        ++pairs;
        i += 2;
    }
}

// ---- browser

struct MatchBrowser {
    MatchLink m_Link;
    std::string m_GameName;
    std::string m_Key;
    BrowserListCallback m_pCallback = nullptr;
    void* m_pParam = nullptr;
    int m_State = kBrowserIdle;
    int m_Error = kMatchErrorNone;
    // The count announced by the list's start: the limit for new list entries and the divisor for
    // progress.
    uint32_t m_Expected = 0;
    // Held by pointer so that a BrowsedServer handed to a caller keeps its address while the list
    // grows; clearing the list ends its life.
    std::vector<std::unique_ptr<BrowsedServer>> m_Servers;

    // A link that is still connecting counts as good, and the hello is sent right after Open
    // without waiting for the connection.
    bool EnsureLink() {
        MatchLink::State state = m_Link.GetState();
        if (state == MatchLink::Connecting || state == MatchLink::Connected) return true;
        if (!m_Link.Open(g_ServerAddress, g_ServerPort)) return false;
        m_Link.Send(Hello(kMatchRoleBrowser, m_GameName.c_str(), m_Key.c_str()));
        return true;
    }
    void SetState(int state) {
        // Stored before the callback, so BrowserState called from inside it returns the new state.
        // The callback must not free the browser, since BrowserThink goes on using it afterwards.
        m_State = state;
        if (m_pCallback) m_pCallback(this, kBrowserStateChanged, state, nullptr, m_pParam);
    }
    BrowsedServer* Find(const std::string& address, uint16_t port) {
        for (auto& server : m_Servers)
            if (server->m_Address == address && server->m_QueryPort == port) return server.get();
        return nullptr;
    }
    bool Handle(MatchReader& reader);
};

// Returns false for a malformed or unexpected message, which BrowserReceive then reports. A
// well-formed refusal returns true: it is a valid message whose meaning is kept in m_Error.
bool MatchBrowser::Handle(MatchReader& reader) {
    uint8_t kind = 0;
    if (!reader.Kind(&kind)) return false;
    if (kind == kMatchRefused) {
        uint8_t code = 0;
        if (!reader.U8(&code, "refusal code") || !reader.End()) return false;
        m_Error = kMatchErrorRefused;
        return true;
    }
    if (kind == kMatchListBegin) {
        uint32_t count = 0;
        if (!reader.U32(&count, "list count") || !reader.End()) return false;
        if (count > kMatchMaxListCount) return false;
        m_Expected = count;
        // Pointers from BrowserGetServer end here, as the old list is dropped when the new one
        // starts, not when it is requested.
        m_Servers.clear();
        if (!count) SetState(kBrowserIdle);
        return true;
    }
    if (kind == kMatchListServer || kind == kMatchServerInfo) {
        std::string address, answers;
        uint16_t port = 0;
        if (!reader.Text(&address, kMatchMaxAddress, "server address") ||
            !reader.U16(&port, "query port") ||
            !reader.Text(&answers, kMatchMaxAnswers, "answers") || !reader.End())
            return false;
        BrowsedServer* server = Find(address, port);
        if (!server) {
            if (kind == kMatchListServer && m_Servers.size() >= m_Expected) return false;
            m_Servers.push_back(std::make_unique<BrowsedServer>());
            server = m_Servers.back().get();
            server->m_Address = address;
            server->m_QueryPort = port;
        }
        // ParseAnswerKeys only adds or overwrites, so keys the server no longer sends would linger
        // without this.
        server->m_Keys.clear();
        ParseAnswerKeys(answers, &server->m_Keys);
        // With 8 servers announced, the third one gives 3 * 100 / 8 = 37. A single-server answer,
        // or an expected count of 0, gives 100, which also avoids dividing by zero.
        int percent = kind == kMatchListServer && m_Expected
                          ? int(m_Servers.size() * 100 / m_Expected)
                          : 100;
        if (m_pCallback) m_pCallback(this, kBrowserProgress, percent, server, m_pParam);
        return true;
    }
    if (kind == kMatchListEnd) {
        if (!reader.End()) return false;
        SetState(kBrowserIdle);
        return true;
    }
    if (kind == kMatchWelcome || kind == kMatchPong) return reader.End();
    return false;
}

MatchBrowser* BrowserNew(const char* gameName, const char* engineName, const char* key,
                         int parallelQueries, BrowserListCallback callback, void* param) {
    (void)engineName;
    (void)parallelQueries;
    // No connection is made yet; the first BrowserUpdate or BrowserRequery opens it.
    MatchBrowser* browser = new MatchBrowser;
    browser->m_GameName = Bounded(gameName, kMatchMaxGameName);
    browser->m_Key = Bounded(key, kMatchMaxKey);
    browser->m_pCallback = callback;
    browser->m_pParam = param;
    return browser;
}

int BrowserState(MatchBrowser* browser) {
    return browser ? browser->m_State : kBrowserIdle;
}

int BrowserThink(MatchBrowser* browser) {
    if (!browser) return kMatchErrorNone;
    browser->m_Link.Pump();
    std::vector<uint8_t> bytes;
    int result = kMatchErrorNone;
    // Queued messages are handled before the link state is looked at, so what arrived ahead of a
    // disconnect still counts. A malformed message makes only this call return the data error.
    while (browser->m_Link.Next(&bytes))
        if (!BrowserReceive(browser, bytes.data(), uint32_t(bytes.size())))
            result = kMatchErrorData;
    if (browser->m_Link.GetState() == MatchLink::Lost && !browser->m_Error)
        browser->m_Error = kMatchErrorNoServer;
    if (browser->m_Error) {
        // The guard gives the callback one idle notice, though the error comes back on each later
        // call until the next BrowserUpdate.
        if (browser->m_State != kBrowserIdle) browser->SetState(kBrowserIdle);
        return browser->m_Error;
    }
    return result;
}

int BrowserReceive(MatchBrowser* browser, const uint8_t* data, uint32_t length) {
    if (!browser) return 0;
    MatchReader reader(data, length);
    if (browser->Handle(reader)) return 1;
    RefuseReply(reader);
    return 0;
}

// State and link are untouched. With m_Expected at 0, new list entries are refused until the next
// list start announces a count.
int BrowserClear(MatchBrowser* browser) {
    if (!browser) return kMatchErrorNone;
    browser->m_Servers.clear();
    browser->m_Expected = 0;
    return kMatchErrorNone;
}

int BrowserUpdate(MatchBrowser* browser, int async, const char* filter, int kind) {
    (void)async;
    (void)filter;
    (void)kind;
    if (!browser) return kMatchErrorNone;
    if (browser->m_State == kBrowserQuerying) return kMatchErrorBusy;
    if (browser->m_Link.GetState() == MatchLink::Lost) browser->m_Link.Close();
    browser->m_Error = kMatchErrorNone;
    if (!browser->EnsureLink()) return browser->m_Error = kMatchErrorNoServer;
    browser->m_Link.Send(MatchWriter(kMatchListRequest).Bytes());
    browser->SetState(kBrowserQuerying);
    return kMatchErrorNone;
}

// Only the local state changes: nothing is sent, and entries that still arrive are added and
// reported as progress.
int BrowserHalt(MatchBrowser* browser) {
    if (browser && browser->m_State != kBrowserIdle) browser->SetState(kBrowserIdle);
    return kMatchErrorNone;
}

int BrowserCount(MatchBrowser* browser) {
    return browser ? int(browser->m_Servers.size()) : 0;
}

BrowsedServer* BrowserGetServer(MatchBrowser* browser, int index) {
    if (!browser || index < 0 || size_t(index) >= browser->m_Servers.size()) return nullptr;
    return browser->m_Servers[size_t(index)].get();
}

// Leaves the browser state alone; the answer comes as a single-server message that updates or adds
// the entry and reports 100 percent.
void BrowserRequery(MatchBrowser* browser, const char* address, int queryPort, int async,
                    int kind) {
    (void)async;
    if (!browser || !browser->EnsureLink()) return;
    browser->m_Link.Send(MatchWriter(kMatchRequery)
                             .Text(Bounded(address, kMatchMaxAddress), kMatchMaxAddress)
                             .U16(uint32_t(queryPort))
                             .U8(uint32_t(kind))
                             .Bytes());
}

void BrowserFree(MatchBrowser* browser) {
    delete browser;
}

const char* ServerAddress(BrowsedServer* server) {
    return server ? server->m_Address.c_str() : "";
}

int ServerQueryPort(BrowsedServer* server) {
    return server ? server->m_QueryPort : 0;
}

// The result points into the server's own key map and is valid until those keys are refreshed or
// the server is dropped. A null fallback is allowed; ServerInt and ServerFloat use it to detect a
// missing key.
const char* ServerString(BrowsedServer* server, const char* key, const char* fallback) {
    if (!server || !key) return fallback;
    auto found = server->m_Keys.find(key);
    return found == server->m_Keys.end() ? fallback : found->second.c_str();
}

int ServerInt(BrowsedServer* server, const char* key, int fallback) {
    const char* text = ServerString(server, key, nullptr);
    if (!text) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // No digits at all means the fallback; trailing text is ignored, so 16abc gives 16.
    if (end == text) return fallback;
    // long can be wider than int, so 3000000000 is held at 2147483647; the lower bound is
    // -2147483647.
    if (value > 0x7FFFFFFFL) value = 0x7FFFFFFFL;
    if (value < -0x7FFFFFFFL) value = -0x7FFFFFFFL;
    return int(value);
}

float ServerFloat(BrowsedServer* server, const char* key, float fallback) {
    const char* text = ServerString(server, key, nullptr);
    if (!text) return fallback;
    char* end = nullptr;
    float value = std::strtof(text, &end);
    return end == text ? fallback : value;
}

// ---- chat

struct MatchChat {
    MatchLink m_Link;
    std::string m_Nick;
    std::string m_Channel;
    ChatGlobalCallbacks m_Global;
    ChatChannelCallbacks m_ChannelCallbacks;
    ChatNickErrorCallback m_pNickError = nullptr;
    ChatConnectCallback m_pConnected = nullptr;
    ChatEnterCallback m_pEntered = nullptr;
    void* m_pParam = nullptr;
    void* m_pEnterParam = nullptr;
    // Set once the server accepts a nick, not when the link connects; it decides whether a failure
    // is told through the connected callback.
    bool m_Connected = false;
    bool m_LostReported = false;
    int m_Error = kMatchErrorNone;
    std::vector<std::string> m_Users;
    // Parts of a user list collect here, so m_Users stays usable until the last part arrives and
    // the two are swapped.
    std::vector<std::string> m_IncomingUsers;
    bool Handle(MatchReader& reader);
    void RemoveUser(const std::string& nick) {
        for (size_t i = 0; i < m_Users.size(); ++i)
            if (m_Users[i] == nick) {
                m_Users.erase(m_Users.begin() + long(i));
                return;
            }
    }
    void ListChanged() {
        if (m_ChannelCallbacks.m_pUserListChanged)
            m_ChannelCallbacks.m_pUserListChanged(this, m_Channel.c_str(),
                                                  m_ChannelCallbacks.m_pParam);
    }
};

bool MatchChat::Handle(MatchReader& reader) {
    uint8_t kind = 0;
    if (!reader.Kind(&kind)) return false;
    std::string nick, text;
    uint8_t value = 0;
    switch (kind) {
    case kMatchRefused:
        if (!reader.U8(&value, "refusal code") || !reader.End()) return false;
        m_Error = kMatchErrorRefused;
        // Before a nick is accepted a refusal means the connect failed; afterwards it shows only
        // through ChatError.
        if (m_pConnected && !m_Connected) m_pConnected(this, 0, m_pParam);
        return true;
    case kMatchWelcome:
    case kMatchPong:
        return reader.End();
    case kMatchNickError:
        if (!reader.U8(&value, "nick error kind") || !reader.End()) return false;
        // m_Nick still holds the name that was tried. The owner can call ChatRetryWithNick on the
        // same link.
        if (m_pNickError) m_pNickError(this, value == 0 ? 0 : 1, m_Nick.c_str(), m_pParam);
        return true;
    case kMatchNickOk:
        if (!reader.Text(&nick, kMatchMaxNick, "nick") || !reader.End()) return false;
        // The server's form of the nick replaces the local one. Each accepted nick runs the
        // connected callback, a later one too.
        m_Nick = nick;
        m_Connected = true;
        if (m_pConnected) m_pConnected(this, 1, m_pParam);
        return true;
    case kMatchRaw:
        if (!reader.Text(&text, kMatchMaxLine, "line") || !reader.End()) return false;
        if (m_Global.m_pRaw) m_Global.m_pRaw(this, text.c_str(), m_Global.m_pParam);
        return true;
    case kMatchEntered:
        if (!reader.U8(&value, "enter result") || !reader.End()) return false;
        if (m_pEntered) m_pEntered(this, value ? 1 : 0, m_Channel.c_str(), m_pEnterParam);
        return true;
    case kMatchUserJoined:
    case kMatchUserParted:
        if (!reader.Text(&nick, kMatchMaxNick, "nick") || !reader.End()) return false;
        if (kind == kMatchUserJoined) {
            if (m_Users.size() >= kMaxUsers) return false;
            m_Users.push_back(nick);
            if (m_ChannelCallbacks.m_pUserJoined)
                m_ChannelCallbacks.m_pUserJoined(this, m_Channel.c_str(), nick.c_str(),
                                                 m_ChannelCallbacks.m_pParam);
        } else {
            RemoveUser(nick);
            if (m_ChannelCallbacks.m_pUserParted)
                m_ChannelCallbacks.m_pUserParted(this, m_Channel.c_str(), nick.c_str(),
                                                 m_ChannelCallbacks.m_pParam);
        }
        ListChanged();
        return true;
    case kMatchUserList: {
        uint8_t last = 0;
        uint16_t count = 0;
        if (!reader.U8(&last, "last flag") || !reader.U16(&count, "user count")) return false;
        if (count > kMatchUsersPerMessage) return false;
        // Collected apart first, so a message that breaks off half way adds none of its nicks.
        std::vector<std::string> part;
        for (uint16_t i = 0; i < count; ++i) {
            if (!reader.Text(&nick, kMatchMaxNick, "nick")) return false;
            part.push_back(nick);
        }
        if (!reader.End()) return false;
        if (m_IncomingUsers.size() + part.size() > kMaxUsers) return false;
        m_IncomingUsers.insert(m_IncomingUsers.end(), part.begin(), part.end());
        if (last) {
            m_Users.swap(m_IncomingUsers);
            m_IncomingUsers.clear();
            ListChanged();
        }
        return true;
    }
    case kMatchChannelSay:
    case kMatchPrivateSay:
        if (!reader.Text(&nick, kMatchMaxNick, "nick") ||
            !reader.Text(&text, kMatchMaxLine, "text") || !reader.U8(&value, "message kind") ||
            !reader.End())
            return false;
        if (kind == kMatchChannelSay && m_ChannelCallbacks.m_pChannelMessage)
            m_ChannelCallbacks.m_pChannelMessage(this, m_Channel.c_str(), nick.c_str(),
                                                 text.c_str(), value,
                                                 m_ChannelCallbacks.m_pParam);
        if (kind == kMatchPrivateSay && m_Global.m_pPrivateMessage)
            m_Global.m_pPrivateMessage(this, nick.c_str(), text.c_str(), value,
                                       m_Global.m_pParam);
        return true;
    default:
        return false;
    }
}

// Returns before the nick is accepted, whatever blocking says: the outcome comes through the
// connected or nick error callback during ChatThink. A null result means the link could not be
// opened, and no callback runs.
MatchChat* ChatConnect(const char* server, int port, const char* nick, const char* user,
                       const char* gameName, const char* key,
                       const ChatGlobalCallbacks& callbacks, ChatNickErrorCallback nickError,
                       ChatConnectCallback connected, void* param, int blocking) {
    (void)user;
    (void)blocking;
    MatchChat* chat = new MatchChat;
    if (!chat->m_Link.Open(server ? server : "", uint16_t(port))) {
        delete chat;
        return nullptr;
    }
    chat->m_Global = callbacks;
    chat->m_pNickError = nickError;
    chat->m_pConnected = connected;
    chat->m_pParam = param;
    chat->m_Nick = Bounded(nick, kMatchMaxNick);
    chat->m_Link.Send(Hello(kMatchRoleChat, gameName, key));
    chat->m_Link.Send(MatchWriter(kMatchNick).Text(chat->m_Nick, kMatchMaxNick).Bytes());
    return chat;
}

void ChatRetryWithNick(MatchChat* chat, const char* nick) {
    if (!chat) return;
    chat->m_Nick = Bounded(nick, kMatchMaxNick);
    chat->m_Link.Send(MatchWriter(kMatchNick).Text(chat->m_Nick, kMatchMaxNick).Bytes());
}

void ChatThink(MatchChat* chat) {
    if (!chat) return;
    chat->m_Link.Pump();
    std::vector<uint8_t> bytes;
    while (chat->m_Link.Next(&bytes)) ChatReceive(chat, bytes.data(), uint32_t(bytes.size()));
    // Runs once per chat. A chat that was connected gets no callback for the loss and has to poll
    // ChatError.
    if (chat->m_Link.GetState() == MatchLink::Lost && !chat->m_LostReported) {
        chat->m_LostReported = true;
        chat->m_Error = kMatchErrorNoServer;
        if (!chat->m_Connected && chat->m_pConnected) chat->m_pConnected(chat, 0, chat->m_pParam);
    }
}

int ChatReceive(MatchChat* chat, const uint8_t* data, uint32_t length) {
    if (!chat) return 0;
    MatchReader reader(data, length);
    if (chat->Handle(reader)) return 1;
    RefuseReply(reader);
    chat->m_Error = kMatchErrorData;
    return 0;
}

int ChatError(MatchChat* chat) {
    if (!chat) return kMatchErrorNone;
    int error = chat->m_Error;
    // A data error is cleared by reading it, since the chat goes on; refusal and lost link stay.
    if (error == kMatchErrorData) chat->m_Error = kMatchErrorNone;
    return error;
}

void ChatDisconnect(MatchChat* chat) {
    delete chat;
}

void ChatEnterChannel(MatchChat* chat, const char* channel, const char* password,
                      const ChatChannelCallbacks& callbacks, ChatEnterCallback entered,
                      void* param, int blocking) {
    (void)password;
    (void)blocking;
    if (!chat) return;
    // One channel at a time: joining another replaces the name and the callbacks before the server
    // has answered. m_Users is not cleared and keeps the old nicks until the server sends changes.
    chat->m_Channel = Bounded(channel, kMatchMaxLine);
    chat->m_ChannelCallbacks = callbacks;
    chat->m_pEntered = entered;
    chat->m_pEnterParam = param;
    chat->m_Link.Send(MatchWriter(kMatchJoin).Text(chat->m_Channel, kMatchMaxLine).Bytes());
}

void ChatSendChannelMessage(MatchChat* chat, const char* channel, const char* text, int kind) {
    (void)channel;
    if (!chat) return;
    chat->m_Link.Send(MatchWriter(kMatchSay)
                          .Text(Bounded(text, kMatchMaxLine), kMatchMaxLine)
                          .U8(uint32_t(kind))
                          .Bytes());
}

void ChatSendPrivateMessage(MatchChat* chat, const char* nick, const char* text, int kind) {
    if (!chat) return;
    chat->m_Link.Send(MatchWriter(kMatchTell)
                          .Text(Bounded(nick, kMatchMaxNick), kMatchMaxNick)
                          .Text(Bounded(text, kMatchMaxLine), kMatchMaxLine)
                          .U8(uint32_t(kind))
                          .Bytes());
}

void ChatEnumUsers(MatchChat* chat, const char* channel, ChatEnumUsersCallback callback,
                   void* param, int blocking) {
    (void)blocking;
    if (!chat || !callback) return;
    std::vector<const char*> nicks;
    // The pointers refer to m_Users, so they are good only during the callback, which runs before
    // this call returns.
    for (const std::string& user : chat->m_Users) nicks.push_back(user.c_str());
    callback(chat, 1, channel, int(nicks.size()), nicks.data(), param);
}

// ---- reports

struct MatchReport {
    MatchLink m_Link;
    // Order matters: basic, info, rules, players, so that Answers can leave out the players by
    // stopping one short.
    ReportQueryCallback m_pCallbacks[4] = {};
    void* m_pParam = nullptr;
    int m_LastQueryKind = 0;

    // Each callback gets the start of the same buffer and its full size, so it has to append to
    // what is there or the earlier answers are lost. A rules query runs the first three, any other
    // kind all four.
    std::string Answers(int kind) {
        std::vector<char> buffer(kMatchMaxAnswers + 1, 0);
        int parts = kind == kReportQueryRules ? 3 : 4;
        for (int i = 0; i < parts; ++i)
            if (m_pCallbacks[i]) {
                m_pCallbacks[i](buffer.data(), int(buffer.size()), m_pParam);
                // Keeps the text terminated even if a callback filled the buffer; the longest
                // result is kMatchMaxAnswers bytes.
                buffer.back() = 0;
            }
        return std::string(buffer.data());
    }
};

// The answer callbacks already run before this returns, so whatever param points to must be ready.
// When the link cannot be opened, *report is null.
int ReportInit(MatchReport** report, int basePort, const char* gameName, const char* key,
               ReportQueryCallback basic, ReportQueryCallback info, ReportQueryCallback rules,
               ReportQueryCallback players, void* param) {
    (void)basePort; // the server takes the connection's own port as the query port
    if (!report) return kMatchErrorData;
    *report = nullptr;
    MatchReport* made = new MatchReport;
    if (!made->m_Link.Open(g_ServerAddress, g_ServerPort)) {
        delete made;
        return kMatchErrorNoServer;
    }
    made->m_pCallbacks[0] = basic;
    made->m_pCallbacks[1] = info;
    made->m_pCallbacks[2] = rules;
    made->m_pCallbacks[3] = players;
    made->m_pParam = param;
    made->m_Link.Send(Hello(kMatchRoleReport, gameName, key));
    *report = made;
    // The registration carries the answers as they stand: a hosted game is listed at once, not
    // only after the reporter's first heartbeat 30 s later.
    ReportStateChanged(made);
    return kMatchErrorNone;
}

void ReportProcessQueries(MatchReport* report) {
    if (!report) return;
    report->m_Link.Pump();
    std::vector<uint8_t> bytes;
    while (report->m_Link.Next(&bytes))
        ReportReceive(report, bytes.data(), uint32_t(bytes.size()));
}

int ReportReceive(MatchReport* report, const uint8_t* data, uint32_t length) {
    if (!report) return 0;
    MatchReader reader(data, length);
    uint8_t kind = 0, queryKind = 0;
    uint32_t token = 0;
    if (reader.Kind(&kind) && (kind == kMatchWelcome || kind == kMatchPong) && reader.End())
        return 1;
    if (kind != kMatchQuery || !reader.U32(&token, "query token") ||
        !reader.U8(&queryKind, "query kind") || !reader.End()) {
        RefuseReply(reader);
        return 0;
    }
    // Stored before Answers runs, so a callback can ask ReportLastQueryKind which query it is
    // serving.
    report->m_LastQueryKind = queryKind;
    report->m_Link.Send(MatchWriter(kMatchQueryAnswer)
                            .U32(token)
                            .Text(report->Answers(queryKind), kMatchMaxAnswers)
                            .Bytes());
    return 1;
}

// Sends all four answer parts unasked and pumps at once, without waiting for the next
// ReportProcessQueries. m_LastQueryKind stays as it was.
void ReportStateChanged(MatchReport* report) {
    if (!report) return;
    report->m_Link.Send(MatchWriter(kMatchReport)
                            .Text(report->Answers(kReportQueryPlayers), kMatchMaxAnswers)
                            .Bytes());
    report->m_Link.Pump();
}

void ReportShutdown(MatchReport* report) {
    if (!report) return;
    report->m_Link.Send(MatchWriter(kMatchReportEnd).Bytes());
    // The end message needs this pump, because deleting the report drops the link.
    report->m_Link.Pump();
    delete report;
}

int ReportLastQueryKind(MatchReport* report) {
    return report ? report->m_LastQueryKind : 0;
}

// ---- version check: this service never offers a patch

namespace {
struct PatchCheck {
    MatchLink m_Link;
    PatchCallback m_pCallback = nullptr;
    void* m_pParam = nullptr;
};
std::vector<std::unique_ptr<PatchCheck>> g_PatchChecks;
} // namespace

void CheckForPatch(int productId, int distributionId, const char* version, PatchCallback callback,
                   int blocking, void* param) {
    (void)productId;
    (void)distributionId;
    (void)blocking;
    auto check = std::make_unique<PatchCheck>();
    check->m_pCallback = callback;
    check->m_pParam = param;
    if (!check->m_Link.Open(g_ServerAddress, g_ServerPort)) {
        // With no link, the no-patch answer comes from inside this call; otherwise it comes later
        // from KitThink.
        if (callback) callback(0, 0, "", 0, "", param);
        return;
    }
    check->m_Link.Send(Hello(kMatchRolePatch, "", ""));
    check->m_Link.Send(
        MatchWriter(kMatchPatch).Text(Bounded(version, kMatchMaxLine), kMatchMaxLine).Bytes());
    g_PatchChecks.push_back(std::move(check));
}

void KitThink() {
    for (size_t i = 0; i < g_PatchChecks.size();) {
        PatchCheck& check = *g_PatchChecks[i];
        check.m_Link.Pump();
        // A lost link ends the check like a reply does, so the caller gets an answer either way.
        bool done = check.m_Link.GetState() == MatchLink::Lost;
        std::vector<uint8_t> bytes;
        while (check.m_Link.Next(&bytes))
            if (!bytes.empty() && bytes[0] == kMatchPatchReply) done = true;
        if (done) {
            // The check is still in the list here. A callback may call CheckForPatch: the vector
            // can move, but the PatchCheck itself stays in place and i still names it.
            if (check.m_pCallback) check.m_pCallback(0, 0, "", 0, "", check.m_pParam);
            g_PatchChecks.erase(g_PatchChecks.begin() + long(i));
        } else {
            ++i;
        }
    }
}
