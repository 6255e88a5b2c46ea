/*
 * Drives the game by two coupled clocks. PumpNetTurn takes a net turn from the session, paces this
 * machine against its peers, sends packets ahead and credits game turns to m_PendingGameTurns;
 * IsGameTurnDue and RunGameTurn then spend that credit one turn at a time, at the real length the
 * game speed sets. RunGameTurn updates the subsystems in a fixed order and stores a sync value in
 * the ring. Session, updates and frame are reached through replaceable seams. The rest writes,
 * checks and restores the driver's state as a saved-game part.
 */
#include "net/Turns.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Time.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "world/GameTimer.h"
#include "world/RecordRefusal.h"

#include <cmath>

namespace turns_internal {

// Real milliseconds per 100-ms game turn by speed index (5 is real time).
constexpr uint32_t kSinglePlayerLengths[kGameSpeedCount] = {40,  49,  59,  71,  85, 100,
                                                            117, 135, 155, 177, 200};
constexpr uint32_t kNetworkGameLengths[kGameSpeedCount] = {70,  75,  80,  86,  92, 100,
                                                           109, 118, 128, 139, 150};
// What a running game holds: the lengths of both tables, the drift's clamp, and the credit of
// at most one net turn at the fastest speed on top of a turn not yet run.
constexpr uint32_t kShortestTurnLength = 40;
constexpr uint32_t kLongestTurnLength = 200;
// The time factor is the clamped value plus one, so a game turn's real length is scaled by 0.51 to
// 3.99 and never reaches zero or below through pacing.
constexpr float kLowestDrift = -0.49f;
constexpr float kHighestDrift = 2.99f;
// A running game takes a net turn only while less than one game turn is pending, and the fastest
// speed adds 200 / 40 = 5, so the sum stays below 6.
constexpr float kMostPendingGameTurns = 6.0f;
constexpr uint32_t kPingSlots = 10;
constexpr uint32_t kSendWaitMilliseconds = 10000;

// Stand in whenever no seam is set, so the driver's pointers are never null and its calls need no
// checks.
GameSessionSeam s_IdleSession;
TurnUpdateSeam s_IdleUpdates;
TurnFrameSeam s_IdleFrame;

constexpr uint32_t kMxcsrExceptionMasks = 0x1F80; // bits 7-12
constexpr uint32_t kMxcsrDenormalsAreZero = 0x0040;
constexpr uint32_t kMxcsrRounding = 0x6000;
constexpr uint32_t kMxcsrFlushToZero = 0x8000;

// Returns 0 so that a check can report and refuse in one return statement.
int Fail(K_File& file, const char* check, int64_t offset) {
    ReportRecordRefusal(file, check, offset);
    return 0;
}

} // namespace turns_internal

using namespace turns_internal;

// Sets how SSE arithmetic rounds and treats tiny values, so that peers compute the same bits
// whatever other code left in the register. On other processors it does nothing.
void SetSimulationFloatState() {
#if defined(__x86_64__) || defined(__i386__)
    uint32_t state = __builtin_ia32_stmxcsr();
    // Clearing the rounding bits selects round to nearest; clearing the other two keeps denormals
    // instead of turning them into zero.
    state &= ~(kMxcsrRounding | kMxcsrFlushToZero | kMxcsrDenormalsAreZero);
    state |= kMxcsrExceptionMasks;
    __builtin_ia32_ldmxcsr(state);
#endif
}

uint32_t GetFloatControlState() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_stmxcsr();
#else
    return 0;
#endif
}

// Writes field by field, not as a struct, so padding never reaches the file. The order here is the
// format and must match ReadTurnsSavedPart. The first failed write stops the rest and gives 0.
int WriteTurnsSavedPart(K_File& file, const TurnsSavedPart& p) {
    auto u32 = [&](uint32_t value) { return file.Write(&value, 4, 1) == 1; };
    auto f32 = [&](float value) { return file.Write(&value, 4, 1) == 1; };
    if (!u32(p.m_Version) || !u32(p.m_Count)) return 0;
    for (uint32_t i = 0; i < kGameSpeedCount; ++i)
        if (!u32(p.m_RealTurnLengths[i]) || !f32(p.m_GameTurnsPerNetTurn[i])) return 0;
    const uint16_t reserved16 = p.m_Reserved16;
    return u32(p.m_GameSpeed) && u32(p.m_RequestedSpeed) && f32(p.m_Drift) && u32(p.m_TurnLength) &&
                   file.Write(&reserved16, 2, 1) == 1 && u32(p.m_GameTurn) &&
                   f32(p.m_PendingGameTurns) && u32(p.m_FramesSinceTurn) &&
                   u32(p.m_GameTimeAtTurn) && u32(p.m_EndTurn) && u32(p.m_NetTurn) &&
                   u32(p.m_Lead) && u32(p.m_ConfiguredLead) && u32(p.m_Reserved) &&
                   u32(p.m_EndChecksEnabled)
               ? 1
               : 0;
}

// Fills `p` as it goes, so after a 0 its contents are partial and must not be applied.
int ReadTurnsSavedPart(K_File& file, TurnsSavedPart& p) {
    // Every field is read at its offset; the checks name the first one that is not what a
    // running game could have saved.
    if (!ReadRecordField(file, &p.m_Version, 4, "Turns version")) return 0;
    if (p.m_Version != kTurnsPartVersion)
        return Fail(file, "Turns load failed: bad version number", 0);
    if (!ReadRecordField(file, &p.m_Count, 4, "Turns speed count")) return 0;
    if (p.m_Count != kGameSpeedCount)
        return Fail(file, "Turns load failed: speed count is not 11", 4);
    for (uint32_t i = 0; i < kGameSpeedCount; ++i) {
        // Eight bytes of header, then eight per speed: row 10 starts at 88, which puts the game
        // speed at 96.
        const int64_t at = 8 + 8 * int64_t(i);
        if (!ReadRecordField(file, &p.m_RealTurnLengths[i], 4, "Turns real turn length") ||
            !ReadRecordField(file, &p.m_GameTurnsPerNetTurn[i], 4, "Turns game turns per net turn"))
            return 0;
        const uint32_t length = p.m_RealTurnLengths[i];
        if (length < kShortestTurnLength || length > kLongestTurnLength)
            return Fail(file, "Turns load failed: real turn length outside 40..200", at);
        // The table's own quotient, as set-up makes it: nothing else is a speed table.
        if (p.m_GameTurnsPerNetTurn[i] != float(kNetTurnMilliseconds) / float(length))
            return Fail(file, "Turns load failed: game turns per net turn is not 200 / length",
                        at + 4);
    }
    // Only two bytes in the file, so the fields after it are not aligned to four: the game turn is
    // at 114, the pending turns at 118 and the lead at 138.
    uint16_t reserved16 = 0;
    if (!ReadRecordField(file, &p.m_GameSpeed, 4, "Turns game speed") ||
        !ReadRecordField(file, &p.m_RequestedSpeed, 4, "Turns requested speed") ||
        !ReadRecordField(file, &p.m_Drift, 4, "Turns drift") ||
        !ReadRecordField(file, &p.m_TurnLength, 4, "Turns turn length") ||
        !ReadRecordField(file, &reserved16, 2, "Turns reserved") ||
        !ReadRecordField(file, &p.m_GameTurn, 4, "Turns game turn") ||
        !ReadRecordField(file, &p.m_PendingGameTurns, 4, "Turns pending game turns") ||
        !ReadRecordField(file, &p.m_FramesSinceTurn, 4, "Turns frames since turn") ||
        !ReadRecordField(file, &p.m_GameTimeAtTurn, 4, "Turns game time at turn") ||
        !ReadRecordField(file, &p.m_EndTurn, 4, "Turns end turn") ||
        !ReadRecordField(file, &p.m_NetTurn, 4, "Turns net turn") ||
        !ReadRecordField(file, &p.m_Lead, 4, "Turns lead") ||
        !ReadRecordField(file, &p.m_ConfiguredLead, 4, "Turns configured lead") ||
        !ReadRecordField(file, &p.m_Reserved, 4, "Turns reserved word") ||
        !ReadRecordField(file, &p.m_EndChecksEnabled, 4, "Turns end checks flag"))
        return 0;
    p.m_Reserved16 = reserved16;
    // Both speeds index the tables of 11 entries.
    if (p.m_GameSpeed >= kGameSpeedCount)
        return Fail(file, "Turns load failed: game speed above 10", 96);
    if (p.m_RequestedSpeed >= kGameSpeedCount)
        return Fail(file, "Turns load failed: requested speed above 10", 100);
    // Written as !(in range) so that a NaN fails too.
    if (!(p.m_Drift >= kLowestDrift && p.m_Drift <= kHighestDrift))
        return Fail(file, "Turns load failed: drift outside -0.49..2.99", 104);
    if (!(p.m_PendingGameTurns >= 0.0f && p.m_PendingGameTurns <= kMostPendingGameTurns))
        return Fail(file, "Turns load failed: pending game turns outside 0..6", 118);
    // PumpNetTurn divides by the lead, so zero must not get through.
    if (p.m_Lead < 1 || p.m_Lead > 3)
        return Fail(file, "Turns load failed: lead outside 1..3", 138);
    if (p.m_ConfiguredLead < 1 || p.m_ConfiguredLead > 3)
        return Fail(file, "Turns load failed: configured lead outside 1..3", 142);
    return 1;
}

// Clear leaves the speed tables and the end-checks flag alone, so both are set here; the network
// table is the starting choice.
Turns::Turns(K_Clock& realTimeClock, GameTimer& gameTimer, SyncChecksumRing& ring)
    : m_RealTimeClock(realTimeClock), m_GameTimer(gameTimer), m_Ring(ring),
      m_pSession(&s_IdleSession), m_pUpdates(&s_IdleUpdates), m_pFrame(&s_IdleFrame) {
    Clear();
    SetSpeedTables(0);
    m_EndChecksEnabled = 1;
}

Turns::~Turns() = default;

// This and the two setters below keep a plain pointer without owning it: the seam must outlive its
// use here or be replaced first. Null goes back to the idle one.
void Turns::SetSession(GameSessionSeam* pSession) {
    m_pSession = pSession ? pSession : &s_IdleSession;
}
void Turns::SetUpdates(TurnUpdateSeam* pUpdates) {
    m_pUpdates = pUpdates ? pUpdates : &s_IdleUpdates;
}
void Turns::SetFrame(TurnFrameSeam* pFrame) {
    m_pFrame = pFrame ? pFrame : &s_IdleFrame;
}

// Derives the credit per net turn from the length. At 40 ms a 200 ms net turn is worth 5 game
// turns, at 100 ms it is worth 2, and at 200 ms it is worth 1.
void Turns::SetSpeedTables(int singlePlayer) {
    const uint32_t* lengths = singlePlayer ? kSinglePlayerLengths : kNetworkGameLengths;
    for (uint32_t i = 0; i < kGameSpeedCount; ++i) {
        m_RealTurnLengths[i] = lengths[i];
        m_GameTurnsPerNetTurn[i] = float(kNetTurnMilliseconds) / float(lengths[i]);
    }
}

void Turns::Clear() {
    m_GameSpeed = 0;
    m_RequestedSpeed = 0;
    m_Drift = 0.0f;
    m_TurnLength = 0;
    m_TimeFactor = 0.0f;
    m_Reserved16 = 0;
    m_GameTurn = 0;
    m_LastTurnRealTime = 0;
    m_PendingGameTurns = 0.0f;
    m_FramesSinceTurn = 0;
    m_GameTimeAtTurn = 0;
    m_EndTurn = 0;
    m_NetTurn = 0;
    m_NetTurnBaseTime = 0;
    m_Lead = 3;
    m_ConfiguredLead = 3;
    m_Reserved = 0;
    m_LastFrontEndUpdate = 0;
    m_BackToBack = 0;
    m_NetTurnLate = 0;
    m_PingIndex = 0;
    m_LastPingRealTime = 0;
    for (uint32_t& outstanding : m_PingOutstanding) outstanding = 0;
    m_LastDriftValue = 0;
    m_DriftRepeatCount = 0;
    m_GameWon = 0;
}

// Clear comes first, since it would wipe the speed, net turn and lead set after it. The speed
// tables are not touched, so they must already be the right ones for this kind of game.
void Turns::StartGame() {
    Clear();
    m_GameSpeed = m_RequestedSpeed =
        m_pFrame->GetSetupSpeed() < 10 ? m_pFrame->GetSetupSpeed() : 10;
    m_NetTurn = uint32_t(m_pSession->GetNetTurn());
    m_TurnLength = kTurnMilliseconds;
    m_Lead = m_ConfiguredLead = m_pFrame->IsNetworkGame() ? 3 : 1;
    // The peers start with the lead in hand.
    for (uint32_t i = 0; i < m_Lead; ++i) m_pSession->SendTurn();
    // The game timer starts from the clock's reading, so the clock is reset before it is read.
    m_RealTimeClock.Reset();
    m_GameTimer.Start(uint32_t(m_RealTimeClock.GetTime()), kTurnMilliseconds);
    for (uint32_t& outstanding : m_PingOutstanding) outstanding = 0;
    m_pFrame->CentreMousePointer();
}

uint32_t Turns::Delta(uint32_t earlier, uint32_t later) const {
    return uint32_t(m_RealTimeClock.GetDelta(earlier, later));
}

// The speed's length scaled by the pacing: 100 ms with a factor of 1.33 becomes 133 ms. The factor
// is 0 after Clear, so the length is 0 until the second net turn sets it.
uint32_t Turns::DueLength() const {
    return uint32_t(float(m_RealTurnLengths[m_GameSpeed]) * m_TimeFactor);
}

int Turns::IsGameRunning() {
    const int state = m_pFrame->GetApplicationState();
    return state == 1 || state == 2;
}

// Returns 1 only when a net turn was taken. The session is pumped on every call while it is
// started, even when no net turn is due.
int Turns::PumpNetTurn(uint32_t now) {
    if (!m_pSession->IsStarted()) return 0;
    m_pFrame->ThinkMatchmaking();
    m_pSession->Pump();
    // Unspent game turns hold back the next net turn, which keeps the credit from piling up on a
    // slow machine.
    if (m_PendingGameTurns >= 1.0f && IsGameRunning()) return 0;
    // Pacing can put the base time in the future; the elapsed time then counts as zero instead of
    // wrapping.
    const uint32_t d = m_NetTurnBaseTime < now ? Delta(m_NetTurnBaseTime, now) : 0;
    if (d < kNetTurnMilliseconds) return 0;
    // The session is asked again after receiving, as it may have stopped meanwhile.
    if (!m_pSession->ReceiveTurn() || !m_pSession->IsStarted()) return 0;

    // Pace this machine against the slowest peer: a machine ahead stretches its net turns.
    const int firstNetTurn = m_NetTurnBaseTime == 0;
    if (firstNetTurn) {
        m_NetTurnBaseTime = now;
    } else {
        const int32_t lead = int32_t(m_Lead);
        // Limited to one lead either way, so that the quotient below lies within -1..1 before any
        // repeat boost.
        int32_t v = m_pSession->GetSlowestLag();
        if (v < -lead) v = -lead;
        if (v > lead) v = lead;
        if (v == m_LastDriftValue) {
            ++m_DriftRepeatCount;
        } else {
            m_DriftRepeatCount = 0;
            m_LastDriftValue = v;
        }
        float s = float(v) / float(lead);
        // A lag of two or more that persists is corrected harder: with lead 3 and a lag of 2
        // repeated four times, 0.667 * 2 gives 1.33. The first repeat changes nothing, as the root
        // of 1 is 1.
        if (m_DriftRepeatCount && (v >= 2 || v <= -2)) s = s * std::sqrt(float(m_DriftRepeatCount));
        if (s < kLowestDrift) s = kLowestDrift;
        if (s > kHighestDrift) s = kHighestDrift;
        // Three parts old drift to one part new, so a single odd reading moves the net turn's
        // timing only a little.
        m_Drift = (s + 3.0f * m_Drift) / 4.0f;
        const int32_t x = int32_t(m_Drift * 200.0f);
        const uint32_t late = d - kNetTurnMilliseconds;
        // In a running game the next net turn is due almost at once and the pending game turns do
        // the real pacing. With old drift 0 and s = 0.333, the drift is 0.083 and x is 16, so the
        // base becomes now - 183 and the next turn is due in 17 ms. Outside a game only the actual
        // lateness is made up, at most 199 ms.
        const uint32_t catchUp = IsGameRunning() ? 199 : (late < 199 ? late : 199);
        m_NetTurnBaseTime = now + uint32_t(x) - catchUp;
        m_TimeFactor = s + 1.0f;
    }
    // Compared as a signed difference, so it holds across a wrap of the millisecond count.
    // ShouldDrawFrame skips drawing while this is set.
    m_NetTurnLate = int32_t(now - (m_NetTurnBaseTime + kNetTurnMilliseconds)) > 0 ? 1 : 0;

    m_Lead = m_ConfiguredLead;
    const int netTurn = m_pSession->GetNetTurn();
    m_NetTurn = uint32_t(netTurn);
    SendAhead(netTurn);

    if (IsGameRunning()) {
        // Each dispatched net turn credits its game turns once the packets sent ahead belong to
        // the game. The sent net turn is taken as it stands when no packet left early (the lead
        // sent at the start, then one packet per net turn), never as the session counts it: a
        // full command buffer sends a packet early on the writing peer alone, and counting it
        // would move that peer's game turns against its peers' for the rest of the game.
        const int dispatched = netTurn - 1;
        // With lead 3 and net turn 5, dispatched is 4 and sent is 7, or 6 on the first net turn,
        // when SendAhead has not yet added its packet to the lead.
        const int sent = dispatched + int(m_Lead) - (firstNetTurn ? 1 : 0);
        if (sent > m_pFrame->GetStartNetTurn())
            m_PendingGameTurns += m_GameTurnsPerNetTurn[m_GameSpeed];
        m_pFrame->RefreshMiniMap();
    } else {
        m_pSession->RefreshLobby();
    }

    if (m_pFrame->IsOnlineLobbyUp() && now - m_LastPingRealTime > 1000) {
        m_LastPingRealTime = now;
        // Looks for the next slot worth a ping, going round all ten at most once, so an empty
        // lobby cannot hold the loop.
        for (uint32_t tried = 0; tried < kPingSlots; ++tried) {
            if (m_pFrame->IsPingSlot(m_PingIndex) && m_pSession->IsPlayerInSession(m_PingIndex))
                break;
            m_PingIndex = uint16_t((m_PingIndex + 1) % kPingSlots);
        }
        PingPlayer(m_PingIndex);
        m_PingIndex = uint16_t((m_PingIndex + 1) % kPingSlots);
    }

    m_pFrame->RunEndChecks();
    return 1;
}

// Returns once the sent count is the lead past the current net turn, or when the session or the
// window is gone.
void Turns::SendAhead(int netTurn) {
    while (m_pSession->IsStarted() && m_pSession->GetSentNetTurn() < netTurn + int(m_Lead)) {
        if (m_pSession->SendTurn()) continue;
        // The peers are behind: wait for them with the network and the window pumped, until
        // the session takes the packet or the game is closed or left.
        const uint32_t deadline = K_GetTickCount() + kSendWaitMilliseconds;
        while (int32_t(deadline - K_GetTickCount()) > 0) {
            if (!m_pFrame->PumpMessages() || !m_pSession->IsStarted()) return;
            m_pSession->Pump();
            if (m_pSession->SendTurn()) break;
        }
    }
}

// One ping per slot may be open: another goes out only after ClearPingOutstanding. A ping the
// session did not send leaves the slot free.
void Turns::PingPlayer(int slot) {
    if (slot < 0 || slot >= int(kPingSlots) || m_PingOutstanding[slot]) return;
    if (m_pSession->SendPing(slot)) m_PingOutstanding[slot] = 1;
}

void Turns::ClearPingOutstanding(int slot) {
    if (slot >= 0 && slot < int(kPingSlots)) m_PingOutstanding[slot] = 0;
}

// Not a pure question: each frame without a due turn is counted, and RunGameTurn reads the count
// to tell whether two turns ran back to back.
int Turns::IsGameTurnDue(uint32_t now) {
    if (!IsGameRunning()) return 0;
    const uint32_t due = DueLength();
    const uint32_t e = Delta(m_LastTurnRealTime, now);
    // Both are needed: the real time must have passed and a net turn must have paid for the turn.
    if (e < due || m_PendingGameTurns < 1.0f) {
        ++m_FramesSinceTurn;
        m_BackToBack = 0;
        return 0;
    }
    if (m_GameTimer.IsPaused()) {
        m_BackToBack = 0;
        return 0;
    }
    return 1;
}

// Call it only after IsGameTurnDue said 1 for the same time: it does not check the credit or the
// pause again. Returns 0 when this was the last turn.
int Turns::RunGameTurn(uint32_t now) {
    SetSimulationFloatState();
    m_pFrame->ClearWaitingForFirstTurn();
    const uint32_t e = Delta(m_LastTurnRealTime, now);
    // Worked out before the speed changes below, since DueLength depends on it. With 130 ms gone
    // of a 100 ms turn, late is 30 and the next turn comes due 70 ms from now.
    const uint32_t lateBy = e - DueLength();
    const uint32_t late = lateBy < 100 ? lateBy : 100;

    m_GameTimer.AdvanceTurn(now, kTurnMilliseconds);
    const uint32_t t = m_GameTimer.GetGameTime();
    m_GameTimeAtTurn = t;
    ++m_GameTurn;
    m_BackToBack = m_FramesSinceTurn == 0 ? 1 : 0;
    // A late turn starts the next one's measure early, by at most 100 ms.
    m_LastTurnRealTime = m_LastTurnRealTime == 0 ? now : now - late;
    m_PendingGameTurns -= 1.0f;
    m_FramesSinceTurn = 0;
    // A new speed takes effect between turns, so no turn is measured with two lengths.
    if (m_RequestedSpeed != m_GameSpeed) {
        m_GameTimer.SetTurnStep(m_RealTurnLengths[m_RequestedSpeed]);
        m_GameSpeed = m_RequestedSpeed;
    }

    // Each update sees what the earlier ones did this turn, so the order is part of the game's
    // result and must be the same on every peer. The time passed on is game time, never the real
    // clock.
    TurnUpdateSeam& u = *m_pUpdates;
    u.UpdateFOW();
    u.UpdateMagicObjects(t);
    u.UpdateMagicAbilities(t);
    u.UpdateRiziruGear(t);
    u.UpdatePathingGroups();
    u.UpdateUnits(t);
    u.UpdateBuildings(t);
    u.UpdateStaticObjects(t);
    u.UpdateObjects(t);
    u.UpdatePeasants(t);
    u.UpdateKeeps(t);
    u.UpdateCryps(t);
    u.UpdateSerpents(t);
    u.UpdateDocking(t);
    u.UpdateMapSpawner(t);
    u.UpdateProjectiles(t);
    u.UpdateScripts();
    u.UpdateBeams(t);
    u.UpdateLightning(t);
    u.UpdateWeather();
    u.UpdateTerrain(t);
    u.UpdateAI(t);
    u.UpdateSelections();
    u.UpdatePlayers(t);
    StoreSyncValue();

    // An end turn of 0 means none is set. State 8 is not a running state, so IsGameTurnDue answers
    // 0 from here on.
    if (m_EndTurn && m_GameTurn >= m_EndTurn) {
        m_PendingGameTurns = 0.0f;
        m_pFrame->SetApplicationState(8);
        return 0;
    }
    return 1;
}

// Runs after all updates, so the value covers the finished turn. Units and buildings take turns to
// spread the cost: turn 6 sums units, turn 7 buildings, and turn 8 stores 0, which still moves the
// ring's last turn on.
void Turns::StoreSyncValue() {
    if (!m_pSession->IsInGame()) return;
    uint32_t value = 0;
    switch (m_GameTurn % 3) {
    case 0:
        value = m_pUpdates->ComputeUnitChecksum();
        break;
    case 1:
        value = m_pUpdates->ComputeBuildingChecksum();
        break;
    default:
        break;
    }
    m_Ring.Add(value, m_GameTurn);
    // A peer's game log holds what each turn's sync value covered, record by record, so two
    // peers' logs name the state where their games part.
    if (m_pSession->IsWritingGameLog()) {
        m_pUpdates->WriteSyncDump(m_GameTurn % 3);
        m_pSession->FlushGameLog();
    }
}

int Turns::ShouldDrawFrame(uint32_t now) {
    if (m_pFrame->IsWaitingForFirstTurn()) return 0;
    // With more than one turn waiting a frame is drawn regardless, so a machine that is catching
    // up still shows something.
    if (m_PendingGameTurns > 1.0f) return 1;
    const uint32_t due = DueLength();
    const uint32_t e = Delta(m_LastTurnRealTime, now);
    if (e < due && due - e < 16) return 0; // the next turn is too close
    if (m_BackToBack || m_NetTurnLate) return 0;
    return 1;
}

// Limited to one update per 10 ms; returns 1 when the update ran.
int Turns::UpdateFrontEndFrame(uint32_t now) {
    if (Delta(m_LastFrontEndUpdate, now) < 10) return 0;
    const int mode = m_pFrame->GetOnlineLobbyPageMode();
    if ((mode == 3 && now - m_NetTurnBaseTime > 1000) ||
        (mode == 5 && now - m_NetTurnBaseTime > 200)) {
        // Restarts the interval, so the page is refreshed at most about once a second in mode 3
        // and five times a second in mode 5.
        m_NetTurnBaseTime = now;
        m_pFrame->RefreshOnlineLobbyPage();
    }
    m_GameTimer.GetInterpolatedTime(now);
    m_LastFrontEndUpdate = now;
    m_pFrame->UpdateFrontEnd(now);
    return 1;
}

void Turns::GetSavedPart(TurnsSavedPart& p) const {
    p.m_Version = kTurnsPartVersion;
    p.m_Count = kGameSpeedCount;
    for (uint32_t i = 0; i < kGameSpeedCount; ++i) {
        p.m_RealTurnLengths[i] = m_RealTurnLengths[i];
        p.m_GameTurnsPerNetTurn[i] = m_GameTurnsPerNetTurn[i];
    }
    p.m_GameSpeed = m_GameSpeed;
    p.m_RequestedSpeed = m_RequestedSpeed;
    p.m_Drift = m_Drift;
    p.m_TurnLength = m_TurnLength;
    p.m_Reserved16 = m_Reserved16;
    p.m_GameTurn = m_GameTurn;
    p.m_PendingGameTurns = m_PendingGameTurns;
    p.m_FramesSinceTurn = m_FramesSinceTurn;
    p.m_GameTimeAtTurn = m_GameTimeAtTurn;
    p.m_EndTurn = m_EndTurn;
    p.m_NetTurn = m_NetTurn;
    p.m_Lead = m_Lead;
    p.m_ConfiguredLead = m_ConfiguredLead;
    p.m_Reserved = m_Reserved;
    p.m_EndChecksEnabled = m_EndChecksEnabled;
}

int Turns::Save(K_File& file) const {
    TurnsSavedPart part;
    GetSavedPart(part);
    return WriteTurnsSavedPart(file, part);
}

// Reads into a local part first, so a refused file leaves the running driver as it was.
int Turns::Load(K_File& file) {
    TurnsSavedPart part;
    if (!ReadTurnsSavedPart(file, part)) return 0;
    ApplySavedPart(part);
    return 1;
}

// Does no checking of its own and relies on ReadTurnsSavedPart for the ranges. The seams stay as
// they are.
void Turns::ApplySavedPart(const TurnsSavedPart& p) {
    for (uint32_t i = 0; i < kGameSpeedCount; ++i) {
        m_RealTurnLengths[i] = p.m_RealTurnLengths[i];
        m_GameTurnsPerNetTurn[i] = p.m_GameTurnsPerNetTurn[i];
    }
    m_GameSpeed = p.m_GameSpeed;
    m_RequestedSpeed = p.m_RequestedSpeed;
    m_Drift = p.m_Drift;
    m_TurnLength = p.m_TurnLength;
    m_Reserved16 = p.m_Reserved16;
    m_GameTurn = p.m_GameTurn;
    m_PendingGameTurns = p.m_PendingGameTurns;
    m_FramesSinceTurn = p.m_FramesSinceTurn;
    m_GameTimeAtTurn = p.m_GameTimeAtTurn;
    m_EndTurn = p.m_EndTurn;
    m_NetTurn = p.m_NetTurn;
    m_Lead = p.m_Lead;
    m_ConfiguredLead = p.m_ConfiguredLead;
    m_Reserved = p.m_Reserved;
    m_EndChecksEnabled = p.m_EndChecksEnabled;
    // Real times of the saving machine mean nothing here.
    m_LastTurnRealTime = 0;
    // Zero marks the next net turn as the first, so it sets the base time and skips pacing against
    // a time that was never measured here.
    m_NetTurnBaseTime = 0;
    m_LastFrontEndUpdate = 0;
    m_BackToBack = 0;
    m_NetTurnLate = 0;
    m_PingIndex = 0;
    m_LastPingRealTime = 0;
    m_LastDriftValue = 0;
    m_DriftRepeatCount = 0;
}
