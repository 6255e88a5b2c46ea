// Arbitrary bytes read as the game-turn driver's saved part, then the driver run on: net turns
// pumped on a session of one player and the game turns they credit. A refused part leaves the
// driver as it was and says why; an accepted one must hold what a running game holds, and
// nothing may read or write out of bounds, divide by zero or hang.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Time.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    for (int frameCount = 0; frameCount < 200; ++frameCount) {
        now += 17;
        turns.PumpNetTurn(now);
        for (int run = 0; run < 8 && turns.IsGameTurnDue(now); ++run) turns.RunGameTurn(now);
        turns.ShouldDrawFrame(now);
    }
    if (turns.GetGameTurn() - firstTurn > 200u * 8u) std::abort();
    return 0;
}
