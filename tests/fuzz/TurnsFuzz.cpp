// Arbitrary bytes for the game-turn driver and the turn exchange. The first byte chooses:
// - even: the rest is read as the driver's saved part, then the driver runs on (net turns pumped
//   on a session of one player and the game turns they credit). A refused part leaves the driver
//   as it was and says why; an accepted one holds what a running game holds.
// - odd: the rest is cut into the turn packets of slots 0 to 3 (each length from one byte) and
//   dispatched as one net turn, in the game or in the lobby by bit 1, with sync checks on. A
//   player is dropped only with a refusal line; nothing is left set as the sender.
// Nothing may read or write out of bounds, divide by zero or hang.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Time.h"
#include "session/GameSession.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "world/GameTimer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("turnsfuzz");
    return s_Scratch;
}

class OnePlayerSession : public GameSessionSeam {
public:
    int IsStarted() override { return 1; }
    int IsInGame() override { return 1; }
    int ReceiveTurn() override {
        if (m_Sent < m_NetTurn) return 0;
        ++m_NetTurn;
        return 1;
    }
    int SendTurn() override {
        ++m_Sent;
        return 1;
    }
    int GetNetTurn() override { return m_NetTurn; }
    int GetSentNetTurn() override { return m_Sent; }
    int m_NetTurn = 0;
    int m_Sent = 0;
};

class RunningFrame : public TurnFrameSeam {
public:
    int GetApplicationState() override { return 1; }
};

// Four players' packets for net turn 0, handed out as they came.
class CannedExchange : public TurnExchangeSeam {
public:
    int GetNetTurn() override { return 0; }
    int TakeTurn(int) override { return 1; }
    int IsPlayerInTurn(int slot) override { return slot < 4; }
    int GetTurnData(int slot, const uint8_t** pp, uint32_t* pLength) override {
        if (slot >= 4) return 0;
        *pp = m_pPackets[slot];
        *pLength = m_Lengths[slot];
        return 1;
    }
    int IsPlayerInSession(int slot) override { return slot < 4; }
    void DropPlayer(int, int) override { ++m_Drops; }
    int PlayerExists(int) override { return 1; }
    const uint8_t* m_pPackets[4] = {};
    uint32_t m_Lengths[4] = {};
    int m_Drops = 0;
};

int DispatchPackets(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int inGame = (data[0] >> 1) & 1;
    CannedExchange exchange;
    const uint8_t* p = data + 5;
    size_t left = size - 5;
    for (int slot = 0; slot < 4; ++slot) {
        const size_t length = size_t(data[1 + slot]) * 2 < left ? size_t(data[1 + slot]) * 2 : left;
        exchange.m_pPackets[slot] = p;
        exchange.m_Lengths[slot] = uint32_t(length);
        p += length;
        left -= length;
    }
    K_Clock clock;
    GameTimer timer(clock);
    SyncChecksumRing ring;
    for (uint32_t turn = 1; turn <= 30; ++turn) ring.Add(turn * 0x9E3779B9u, turn);
    Turns turns(clock, timer, ring);
    NetCommands commands;
    GameSession session(commands, ring, turns);
    session.SetExchange(&exchange);
    session.SetStarted(1);
    session.SetSessionRunning(1);
    session.SetInGame(inGame);
    session.SetSyncCheck(1);
    commands.SetSession(&session);
    K_ClearLastRefusal();
    if (!session.ReceiveTurn() || commands.GetSender() != -1) std::abort();
    // A first packet's sync mismatch is forgiven: every drop here is a malformed packet.
    if (exchange.m_Drops && K_GetLastRefusal().empty()) std::abort();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) return DispatchPackets(data, size);
    ++data;
    --size;
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    K_Clock clock;
    GameTimer timer(clock);
    timer.Start(0, Turns::kTurnMilliseconds);
    SyncChecksumRing ring;
    OnePlayerSession session;
    RunningFrame frame;
    Turns turns(clock, timer, ring);
    turns.SetSession(&session);
    turns.SetFrame(&frame);
    K_ClearLastRefusal();
    if (!turns.Load(file)) {
        if (K_GetLastRefusal().empty() || turns.GetGameTurn() != 0 || turns.GetLead() != 3)
            std::abort();
        return 0;
    }
    if (size < kTurnsSavedSize || turns.GetGameSpeed() > 10 || turns.GetLead() < 1 ||
        turns.GetLead() > 3 || !std::isfinite(turns.GetPendingGameTurns()))
        std::abort();
    const uint32_t firstTurn = turns.GetGameTurn();
    uint32_t now = 1;
    for (int frameCount = 0; frameCount < 60; ++frameCount) {
        now += 17;
        turns.PumpNetTurn(now);
        for (int run = 0; run < 8 && turns.IsGameTurnDue(now); ++run) turns.RunGameTurn(now);
        turns.ShouldDrawFrame(now);
    }
    if (turns.GetGameTurn() - firstTurn > 60u * 8u) std::abort();
    return 0;
}
