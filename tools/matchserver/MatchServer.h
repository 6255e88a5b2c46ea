#pragma once
// The match server's state on one Pumper: each connection's role, the game it reports with its
// answers, its nick and whether it sits in the lobby room. Every connection must open with a
// hello naming the served game and its key; anything else first, or a wrong key, ends it.
// Driven by Update from the one thread that owns the object. A client whose connection has no room
// for more (it acknowledges slower than the room talks) has its messages kept in order and sent
// as room frees; one that falls kMaxBacklog messages or kMaxBacklogBytes behind is dropped.
// Clients without the key (the version check, or nobody yet) are held to what that needs: a
// hello within kHelloDeadlineMs, the version check and pings for kKeylessLifetimeMs, and at most
// kKeylessUnacked messages unacknowledged, so that silent or deaf connections cannot hold slots or the message
// pool. An address that gives a wrong key kMaxWrongKeys times in kWrongKeyWindowMs is refused
// unheard until the window has passed.
#include "K_Matchmaking/MatchWire.h"
#include "K_Network/Pumper.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// Messages and their bytes taken from clients and sent to them since Start.
struct MatchServerCounts {
    uint64_t m_MessagesIn = 0;
    uint64_t m_MessagesOut = 0;
    uint64_t m_BytesIn = 0;
    uint64_t m_BytesOut = 0;
};

struct MatchServerSettings {
    uint16_t m_Port = 6667;
    std::string m_GameName = "kaidomar";
    std::string m_Key;
    std::string m_Greeting;
    std::string m_Channel = "#GSP!kaidomar";
    uint32_t m_MaxConnections = 1024;
};

class MatchServer {
public:
    static constexpr size_t kMaxBacklog = 4096;
    static constexpr size_t kMaxBacklogBytes = 256u << 10;
    static constexpr uint32_t kHelloDeadlineMs = 5000;
    static constexpr uint32_t kKeylessLifetimeMs = 30000;
    static constexpr uint32_t kKeylessUnacked = 4;
    static constexpr uint32_t kMaxWrongKeys = 5;
    static constexpr uint32_t kWrongKeyWindowMs = 60000;
    static constexpr size_t kMaxStrikeAddresses = 4096;

    MatchServer() = default;
    ~MatchServer();
    MatchServer(const MatchServer&) = delete;
    MatchServer& operator=(const MatchServer&) = delete;

    bool Start(const MatchServerSettings& settings);
    void Stop(); // every connection is told, then the socket closes
    void Update();
    uint16_t GetPort() { return m_Pumper.GetPort(); }
    size_t CountGames() const;
    const MatchServerCounts& GetCounts() const { return m_Counts; }
    size_t CountClients() const { return m_Clients.size(); }
    // Milliseconds for the deadlines and the wrong-key window; tests set their own clock.
    void SetClock(uint32_t (*now)()) { m_Now = now; }
    // What the transport's events do, public for the fuzz target: a connection admitted, one
    // message from it, and its end (its game leaves the list, its nick the room).
    void Admit(uint32_t id, const std::string& address, uint16_t port);
    void Handle(uint32_t id, const uint8_t* data, uint32_t length);
    void Leave(uint32_t id);

private:
    struct Client {
        bool m_Greeted = false;
        bool m_Refused = false; // wrong game or key: told once, then ignored
        uint8_t m_Role = 0;
        std::string m_Address;
        uint16_t m_Port = 0;
        bool m_Reporting = false;
        std::string m_Answers;
        std::string m_Nick;
        bool m_InRoom = false;
        uint64_t m_JoinedAt = 0; // the room's user list is in order of entry
        uint32_t m_AdmittedAt = 0;                  // the hello is due kHelloDeadlineMs later
        std::deque<std::vector<uint8_t>> m_Backlog; // waiting for room on the connection
        size_t m_BacklogBytes = 0;
        bool m_TooSlow = false;                     // to be dropped by the next Update
    };
    struct Strikes {
        uint32_t m_Count = 0;
        uint32_t m_Since = 0; // the window's first wrong key
    };
    struct PendingQuery {
        uint32_t m_Browser;
        uint32_t m_Reporter;
    };

    static void OnEvent(const PumperEvent& event, void* context);
    void Send(uint32_t id, const std::vector<uint8_t>& message);
    void SendTo(uint32_t id, Client& client, const std::vector<uint8_t>& message); // counted by the caller
    void Drop(uint32_t id);
    void SendUserList(uint32_t id);
    void ToRoom(const std::vector<uint8_t>& message, uint32_t except);
    uint32_t FindNick(const std::string& nick) const;
    bool HasKey(const Client& client) const { return client.m_Greeted && client.m_Role != kMatchRolePatch; }
    bool IsBarred(const std::string& address, uint32_t now);
    void Strike(const std::string& address, uint32_t now);
    void DropOverdue(uint32_t now);

    MatchServerSettings m_Settings;
    MessagePool m_Pool;
    Pumper m_Pumper;
    bool m_Started = false;
    std::map<uint32_t, Client> m_Clients;
    std::map<uint32_t, PendingQuery> m_Queries;
    uint32_t m_NextToken = 1;
    uint64_t m_Joins = 0;
    MatchServerCounts m_Counts;
    std::vector<uint32_t> m_TooSlow; // dropped by the next Update
    std::map<std::string, Strikes> m_Strikes; // wrong keys by address
    uint32_t (*m_Now)() = nullptr;            // null: the engine's tick count
};
