#pragma once
// A hosted online game describing itself to the match server: the report session with its
// heartbeat rule (at most one report per 30 s, the last change of a burst sent late through the
// pending flag), and the four query answers written from the game set-up. One global object,
// gMatchmakingReporter; main thread only.
#include "k_standard/K_String.h"

#include <cstdint>

class GameSetup;
struct MatchReport;

using MatchmakingCallback = void (*)(char* buffer, int maxLength, void* param);

class MatchmakingReporter {
public:
    static constexpr uint32_t kHeartbeatInterval = 30000;
    static constexpr int kBasePort = 7174;

    MatchmakingReporter();
    ~MatchmakingReporter(); // Stop

    void SetCallback(int kind, MatchmakingCallback function); // 0 basic .. 3 players
    void SetGame(const char* gameName, const char* key, int basePort);
    void SetCallbackParam(void* param) { m_pParam = param; }
    void Start();
    void SendHeartbeat();
    void Think();
    void Stop();

    int IsActive() const { return m_Active; }
    MatchReport* GetHandle() const { return m_pHandle; }
    int IsHeartbeatPending() const { return m_HeartbeatPending; }
    // The clock in milliseconds (the system tick count unless a test gives its own).
    void SetClock(uint32_t (*clock)()) { m_pClock = clock; }
    // Called instead of the kit's state change when set (tests count heartbeats with it).
    void SetHeartbeatSink(void (*sink)(void* param), void* param) {
        m_pHeartbeatSink = sink;
        m_pSinkParam = param;
    }

private:
    MatchReport* m_pHandle;
    char m_GameName[33];
    char m_Key[7]; // 6 characters and the terminator
    int m_BasePort;
    int m_Active;
    uint32_t m_LastHeartbeat;
    int m_HeartbeatPending;
    MatchmakingCallback m_pCallbacks[4];
    void* m_pParam;
    uint32_t (*m_pClock)();
    void (*m_pHeartbeatSink)(void* param);
    void* m_pSinkParam;
};

// Built and destroyed by the frame's table of global objects.
extern MatchmakingReporter& gMatchmakingReporter;
namespace matchmaking_reporter_globals {
void BuildMatchmakingReporter();
void DestroyMatchmakingReporter();
} // namespace matchmaking_reporter_globals

namespace OnlineLobby {

// What the four answers are written from: the set-up, the level's player count and the game's
// version text ("W" is put in front for an expansion set-up).
struct ReportSource {
    const GameSetup* m_pSetup = nullptr;
    uint32_t m_LevelPlayerCount = 0;
    K_String m_Version;
};

// The answers; param is a ReportSource. Basic writes the buffer, the other three append to it;
// none writes past maxLength bytes (terminator included). A "\" inside a value is dropped, so a
// game or player name cannot add keys of its own.
void ReportBasic(char* buffer, int maxLength, void* param);
void ReportInfo(char* buffer, int maxLength, void* param);
void ReportRules(char* buffer, int maxLength, void* param);
void ReportPlayers(char* buffer, int maxLength, void* param);

// Sets the game name, base port and key, registers the four answers and starts the reporter.
void StartReporting(ReportSource* source, const char* key);

} // namespace OnlineLobby
