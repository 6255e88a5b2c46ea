/*
 * Runs a one-player game's net turns without a network by queueing the local player's packets and
 * taking them back in order. StartLocalTurns saves the sessions and frame in use, installs its own
 * and starts the game; StopLocalTurns puts the saved ones back. In between, SendTurn moves the
 * command buffer into the queue and ReceiveTurn executes the packet whose number matches the
 * current net turn. Both work out the in-game flag afresh, as sending can be ahead of taking.
 */
#include "net/LocalTurns.h"

#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"

namespace local_turns_internal {

SimulationTurnFrame s_TurnFrame;
LocalTurnSource s_Source;

// What the driver and the command buffer held before a headless game put its own in.
GameSessionSeam* s_pPreviousTurnsSession = nullptr;
// Kept apart from the driver's session because the two may have held different ones.
GameSessionSeam* s_pPreviousCommandsSession = nullptr;
TurnFrameSeam* s_pPreviousFrame = nullptr;
// While set, a second start saves nothing, so the saved pointers do not become this module's own
// objects.
int s_Installed = 0;

// The refusal source of a packet's commands, as a session's reader names it.
const char kSource[] = "turn packet of the local player";

} // namespace local_turns_internal

using namespace local_turns_internal;

uint32_t SimulationTurnFrame::GetSetupSpeed() {
    return gGameSetup.m_GameSpeed;
}
int SimulationTurnFrame::IsNetworkGame() {
    return gGameSetup.IsNetworkGame();
}
int SimulationTurnFrame::GetStartNetTurn() {
    return int(gGameSetup.m_StartNetTurn);
}
int SimulationTurnFrame::GetPlayerCount() {
    return int(gGameSetup.m_PlayerCount);
}
int SimulationTurnFrame::HasPlayerName(int slot) {
    return slot >= 0 && slot < kGameSetupSlotCount && !gGameSetup.m_Slots[slot].m_Name.IsEmpty();
}
int SimulationTurnFrame::IsPingSlot(int slot) {
    return slot >= 0 && slot < kGameSetupSlotCount && gGameSetup.m_Slots[slot].m_InUse &&
           gGameSetup.m_Slots[slot].m_State == kSlotHuman;
}
void SimulationTurnFrame::RunEndChecks() {
    gTurns.CheckDefeats();
    gTurns.CheckVictory();
}

void LocalTurnSource::Start(int localPlayer) {
    SetSimulationFloatState();
    m_Started = 1;
    m_InGame = 1;
    m_LocalPlayer = localPlayer;
    m_NetTurn = 0;
    // The last number sent, so -1 makes the first packet number 0, the one m_NetTurn waits for.
    m_SentNetTurn = -1;
    m_Sent.clear();
    gNetCommands.Clear();
}

void LocalTurnSource::Close() {
    m_Started = 0;
    m_InGame = 0;
    m_LocalPlayer = -1;
    m_NetTurn = 0;
    m_SentNetTurn = -1;
    m_Sent.clear();
}

// With a start net turn announced, the packets from it on are the game's; before it they would
// be the lobby's, which a game of one player has none of.
int LocalTurnSource::IsNextPacketInGame() {
    const int start = s_TurnFrame.GetStartNetTurn();
    if (!start) return m_InGame;
    return m_SentNetTurn + 1 >= start ? 1 : 0;
}

int LocalTurnSource::SendTurn() {
    if (!m_Started) return 0;
    const int netTurn = m_SentNetTurn + 1;
    const int start = gTurns.GetFrame()->GetStartNetTurn();
    if (start) m_InGame = netTurn >= start ? 1 : 0;
    uint32_t used = 0;
    const uint8_t* pArea = gNetCommands.GetContents(&used);
    // The area is copied into the packet before the buffer is cleared.
    m_Sent.push_back(Packet{netTurn, m_InGame, std::vector<uint8_t>(pArea, pArea + used)});
    gNetCommands.Clear();
    m_SentNetTurn = netTurn;
    return 1;
}

int LocalTurnSource::ReceiveTurn() {
    if (!m_Started) return 0;
    const int start = gTurns.GetFrame()->GetStartNetTurn();
    if (start) m_InGame = m_NetTurn >= start ? 1 : 0;
    // Nothing to take once the lead is used up: with packets 0 to 2 sent and taken, m_NetTurn is 3
    // and the queue is empty.
    if (m_Sent.empty() || m_Sent.front().m_NetTurn != m_NetTurn) return 0;
    // The packet leaves the queue and the turn is counted before its commands run, so a command
    // that changes the queue cannot disturb the packet being read.
    const Packet packet = std::move(m_Sent.front());
    m_Sent.pop_front();
    ++m_NetTurn;
    // A player gone from the game sends nothing the game reads.
    if (gTurns.GetGameTurn() > 0 && !gPlayerManager.GetPlayer(m_LocalPlayer)) return 1;
    // The turn still counts as taken; only its commands are skipped.
    if (!m_InGame) return 1;
    gNetCommands.SetSender(m_LocalPlayer);
    gNetCommands.ExecuteCommandArea(packet.m_Area.data(), uint32_t(packet.m_Area.size()), kSource, 0);
    gNetCommands.SetSender(-1);
    return 1;
}

SimulationTurnFrame& GetSimulationTurnFrame() {
    return s_TurnFrame;
}

int StartLocalTurns(int localPlayer) {
    if (!s_Installed) {
        s_pPreviousTurnsSession = gTurns.GetSession();
        s_pPreviousCommandsSession = gNetCommands.GetSession();
        s_pPreviousFrame = gTurns.GetFrame();
        s_Installed = 1;
    }
    gTurns.SetSession(&s_Source);
    gNetCommands.SetSession(&s_Source);
    gTurns.SetFrame(&s_TurnFrame);
    // The source must be started before the driver's game, because SendTurn refuses to send until
    // then.
    s_Source.Start(localPlayer);
    gTurns.StartGame();
    return 1;
}

void StopLocalTurns() {
    // Done even when nothing is installed, so the queue is emptied in either case.
    s_Source.Close();
    if (!s_Installed) return;
    gTurns.SetSession(s_pPreviousTurnsSession);
    gNetCommands.SetSession(s_pPreviousCommandsSession);
    gTurns.SetFrame(s_pPreviousFrame);
    s_pPreviousTurnsSession = s_pPreviousCommandsSession = nullptr;
    s_pPreviousFrame = nullptr;
    s_Installed = 0;
}

int AreLocalTurnsStarted() {
    return s_Source.IsStarted();
}
