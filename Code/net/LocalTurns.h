#pragma once
// A game played on this machine alone needs no network session: its net turns are the local
// player's own packets, numbered as they are sent and taken back in order, one per net turn. The
// turn driver and the command buffer see the same session answers as a single-player session of
// the peer-to-peer kind gives them (the lead sent at the start, the in-game flag, the net turns
// sent and dispatched), so the game plays the same turns either way.
//
// The simulation's turn frame answers the driver's questions about the running game from the game
// set-up, runs the end-of-game checks after every net turn, and keeps the application state the
// driver asks for (a headless program has no application around it); its presentation hooks stay
// empty. A program that shows the game derives its own from it.
#include "net/NetSeams.h"

#include <cstdint>
#include <deque>
#include <vector>

// The driver's application states: a game runs (1), its menu is up (2), the game is being left (8).
constexpr int kTurnStateGameRunning = 1;

class SimulationTurnFrame : public TurnFrameSeam {
public:
    int GetApplicationState() override { return m_State; }
    void SetApplicationState(int state) override { m_State = state; }
    uint32_t GetSetupSpeed() override;
    int IsNetworkGame() override;
    int GetStartNetTurn() override;
    int GetPlayerCount() override;
    int HasPlayerName(int slot) override;
    int IsPingSlot(int slot) override;
    int IsWaitingForFirstTurn() override { return m_WaitingForFirstTurn; }
    void ClearWaitingForFirstTurn() override { m_WaitingForFirstTurn = 0; }
    void SetWaitingForFirstTurn(int waiting) { m_WaitingForFirstTurn = waiting; }
    // After every net turn: the players that lost, then whether the game is won.
    void RunEndChecks() override;

private:
    int m_State = 0;
    int m_WaitingForFirstTurn = 0;
};

class LocalTurnSource : public GameSessionSeam {
public:
    // A new game's session: nothing sent or taken, the local player in slot `localPlayer`.
    void Start(int localPlayer);
    void Close();

    int IsStarted() override { return m_Started; }
    int IsInGame() override { return m_InGame; }
    int IsNextPacketInGame() override;
    void Pump() override {}
    // The current net turn's packet, when sent, has its commands run as the local player's.
    int ReceiveTurn() override;
    int SendTurn() override;
    int GetNetTurn() override { return m_Started ? m_NetTurn : -1; }
    int GetSentNetTurn() override { return m_Started ? m_SentNetTurn : -1; }
    int GetSlowestLag() override { return 0; }
    int IsPlayerInSession(int slot) override { return m_Started && slot == m_LocalPlayer; }
    int GetLocalPlayer() const { return m_LocalPlayer; }

private:
    struct Packet {
        int m_NetTurn;
        int m_InGame;
        std::vector<uint8_t> m_Area;
    };
    int m_Started = 0;
    int m_InGame = 0;
    int m_LocalPlayer = -1;
    int m_NetTurn = 0;      // the next net turn to take
    int m_SentNetTurn = -1; // the last net turn sent
    std::deque<Packet> m_Sent;
};

SimulationTurnFrame& GetSimulationTurnFrame();

// A headless game's session and turn frame, put in the turn driver and the command buffer for
// the game (what they held before comes back at StopLocalTurns); the driver's game starts, with
// the lead sent. 1 when started.
int StartLocalTurns(int localPlayer);
void StopLocalTurns();
int AreLocalTurnsStarted();
