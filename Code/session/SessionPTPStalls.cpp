// The stall check: when turn data stops, every player reports whom it counts as lost and the
// newest turn it holds of everyone; a player that every player still talking counts as lost is
// dropped by all at the same turn, its missing turns relayed to those that lack them.
#include "session/SessionPTP.h"

#include "K_Network/NetTime.h"
#include "k_standard/K_Time.h"
#include "session/SessionPTPPackets.h"

#include <cstring>

namespace sessionstalls_internal {

constexpr uint32_t kReportInterval = 500;
constexpr uint32_t kLatenessKept = 100;
constexpr uint32_t kDropStalled = 9;

uint32_t Bit(int id) {
    return id >= 0 && id < 32 ? 1u << id : 0;
}

} // namespace sessionstalls_internal

using namespace sessionstalls_internal;

uint32_t SessionPTP::NewestHeldTurn(int id) const {
    if (id < 0 || id >= int(kSessionMaxSlots)) return kNoTurn;
    const TurnList& list = m_TurnData[id];
    if (list.m_Count == 0) return kNoTurn;
    uint32_t newest = list.m_Items[list.m_First].m_Turn;
    for (uint32_t i = 1; i < list.m_Count; ++i) {
        const uint32_t turn = list.m_Items[(list.m_First + i) % kSessionTurnDataSlots].m_Turn;
        if (int32_t(turn - newest) > 0) newest = turn;
    }
    return newest;
}

// A check starts each lost set with every slot but those of the players still undecided: a
// player removed elsewhere keeps counting as lost for a peer that lags behind.
void SessionPTP::ResetConnectivity(SessionPlayer& p, uint32_t notDecided, uint32_t now) {
    p.m_ReportInterval = kReportInterval;
    p.m_LatenessCount = 0;
    p.m_ReportedTurn = 0;
    p.m_Silent = p.m_Decided = 0;
    p.m_LastReportReceived = now;
    p.m_LastReportSent = now - 0x7FFFFFFF; // a report goes out at once
    const uint32_t all = m_MaxPlayers >= 32 ? 0xFFFFFFFF : (1u << m_MaxPlayers) - 1;
    p.m_LostSet = all & ~notDecided;
}

// A player that takes a slot is new to every report: the free slot counted as lost no longer
// counts, and its own record starts afresh, as if it had been there when the check started.
void SessionPTP::WelcomeToReports(SessionPlayer& p, uint32_t now) {
    const uint32_t bit = Bit(p.m_Id);
    for (SessionPlayer& q : m_Players) q.m_LostSet &= ~bit;
    ResetConnectivity(p, ~0u, now); // counts nobody as lost
    for (uint32_t& turn : p.m_ReportedTurns) turn = kNoTurn;
}

// A joiner not yet taking part in turns (JNG or ACC) owes nobody data: the stall check leaves it
// to the handshake time-outs, and a report that still counts its slot as lost (sent while the
// slot was free) does not count against it.
int SessionPTP::IsStillJoining(const SessionPlayer& p) const {
    return p.m_State == kPlayerJNG || p.m_State == kPlayerACC ? 1 : 0;
}

void SessionPTP::SendReport(SessionPlayer& p) {
    uint8_t report[9 + 4 * (1 + kSessionMaxSlots)];
    report[0] = kPktReport;
    PutSessionU32(report + 1, PreviousTurn(m_CurrentTurn));
    PutSessionU32(report + 5, m_MaxPlayers);
    PutSessionU32(report + 9, m_Players[m_LocalId].m_LostSet);
    for (uint32_t id = 0; id < m_MaxPlayers; ++id) {
        uint32_t turn = kNoTurn;
        const SessionPlayer& q = m_Players[id];
        if (q.m_State != kPlayerFree && q.m_State != kPlayerUnset) {
            if (TakesPartIn(q, m_CurrentTurn)) turn = NewestHeldTurn(int(id));
        } else if (m_LastTurns[id] != kNoTurn &&
                   TurnDistance(m_LastTurns[id], m_CurrentTurn) <= m_TurnHistory) {
            turn = m_LastTurns[id];
        }
        PutSessionU32(report + 13 + 4 * id, turn);
    }
    m_pPumper->Send(p.m_ConnectionId, report, 13 + 4 * m_MaxPlayers, 0);
}

void SessionPTP::StartStallCheck(uint32_t now) {
    m_CheckRunning = 1;
    m_Events.Post(kSessionEventStallCheckStarted, 0);
    uint32_t notDecided = 0;
    for (uint32_t i = 0; i < m_PlayerListCount; ++i)
        if (!m_Players[m_PlayerList[i]].m_Decided) notDecided |= Bit(m_PlayerList[i]);
    for (uint32_t i = 0; i < m_PlayerListCount; ++i)
        ResetConnectivity(m_Players[m_PlayerList[i]], notDecided, now);
}

void SessionPTP::CheckStalls(uint32_t now) {
    if (m_State != kSessionInSession || m_LocalId < 0) return;
    if (!m_CheckRunning) {
        if (m_StallInterval == 0 || NetTicksSince(m_LastTurnDataTime, now) < m_StallInterval)
            return;
        StartStallCheck(now);
    }
    SessionPlayer& local = m_Players[m_LocalId];
    for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
        SessionPlayer& p = m_Players[m_PlayerList[i]];
        const uint32_t bit = Bit(p.m_Id);
        if (!p.m_Decided) {
            if (NetTicksSince(p.m_LastReportSent, now) > kReportInterval) {
                SendReport(p);
                p.m_LastReportSent = now;
            }
            p.m_Silent = NetTicksSince(p.m_LastReportReceived, now) > m_StallInterval ? 1 : 0;
            uint32_t counting = 0, talking = 0;
            int everyTalking = 1;
            for (uint32_t k = 0; k < m_PlayerListCount; ++k) {
                const SessionPlayer& q = m_Players[m_PlayerList[k]];
                // A player already decided is on its way out: its silence is no longer
                // measured, so it neither talks nor has a say (as in the agreement below).
                if (q.m_Decided && q.m_Id != p.m_Id) continue;
                if (q.m_Id != p.m_Id && !q.m_Silent) ++talking;
                if (q.m_LostSet & bit) ++counting;
                else if (!q.m_Silent) everyTalking = 0;
            }
            if (counting >= 2) local.m_LostSet |= bit;
            // It takes two that count p as lost while two others still talk; a player left
            // alone with silent ones decides by itself (its game counts them as lost only after
            // its own limit), or a lone survivor would wait for their data for ever.
            const uint32_t needed = talking >= 2 ? 2 : 1;
            if (everyTalking && counting >= needed && m_PlayerListCount >= 2 && !IsStillJoining(p))
                p.m_Decided = 1;
            continue;
        }
        int agreed = 1;
        for (uint32_t k = 0; k < m_PlayerListCount; ++k) {
            const SessionPlayer& q = m_Players[m_PlayerList[k]];
            if (!q.m_Decided && !(q.m_LostSet & bit)) agreed = 0;
        }
        if (!agreed) continue;
        // The leave turn is the one after the newest turn of p's data that anybody holds: a
        // player holding every other player's data for that turn may already have played it
        // with p's, so everyone plays it with p's (the data relayed to those that lack it), as
        // a polite leaver's leave turn follows its last sent turn.
        uint32_t leaveTurn = m_CurrentTurn;
        for (uint32_t k = 0; k < m_PlayerListCount; ++k) {
            const SessionPlayer& q = m_Players[m_PlayerList[k]];
            if (q.m_Id == p.m_Id) continue;
            const uint32_t reported =
                q.m_Id == m_LocalId ? NewestHeldTurn(p.m_Id) : q.m_ReportedTurns[p.m_Id];
            if (reported != kNoTurn && int32_t(NextTurn(reported) - leaveTurn) > 0 &&
                TurnDistance(m_CurrentTurn, reported) <= kSessionTurnsAhead)
                leaveTurn = NextTurn(reported);
        }
        if (p.m_State == kPlayerWTL && p.m_LeaveTurn == leaveTurn) continue;
        DropStalledPlayer(p, leaveTurn);
        return;
    }
}

void SessionPTP::DropStalledPlayer(SessionPlayer& p, uint32_t leaveTurn) {
    if (p.m_State == kPlayerJNG || p.m_State == kPlayerACC || p.m_State == kPlayerWBA) {
        m_Admitting = 0;
        m_AdmittedPlayer = -1;
        m_JoinInProgress = 0;
    }
    SetPlayerState(p, kPlayerWTL, leaveTurn);
    RelayTurns(p.m_Id);
    m_pPumper->Disconnect(p.m_ConnectionId, kDropStalled, 0);
    if (int32_t(leaveTurn - m_CurrentTurn) < 0) {
        const int host = m_HostId;
        SetPlayerState(p, kPlayerLVG, kNoTurn);
        m_Events.Post(kSessionEventPlayerLost, p.m_Id);
        m_Events.Post(kSessionEventPlayerLeft, p.m_Id);
        RemovePlayer(p.m_Id);
        if (m_HostId != host) m_Events.Post(kSessionEventHostChanged, m_HostId);
    }
    EndStallCheck();
}

void SessionPTP::EndStallCheck() {
    m_CheckRunning = 0;
    m_Events.Post(kSessionEventStallCheckEnded, 0);
}

// Every player still talking that lacks some of `id`'s newest turns gets them from here.
void SessionPTP::RelayTurns(int id) {
    Hold hold(*this);
    if (!InSession() || id < 0 || uint32_t(id) >= m_MaxPlayers) return;
    const uint32_t newest = NewestHeldTurn(id);
    if (newest == kNoTurn) return;
    uint8_t relay[1024];
    for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
        SessionPlayer& e = m_Players[m_PlayerList[i]];
        if (e.m_Id == id || e.m_Id == m_LocalId || e.m_Silent || !TakesPartIn(e, m_CurrentTurn))
            continue;
        const uint32_t reported = e.m_ReportedTurns[id];
        if (reported == kNoTurn || int32_t(newest - reported) <= 0) continue;
        for (uint32_t turn = NextTurn(reported);; turn = NextTurn(turn)) {
            if (NetMessage* held = FindTurnData(id, turn)) {
                uint32_t length = 0;
                const uint8_t* data = m_pPool->GetData(held, &length);
                if (length + 9 <= sizeof relay) {
                    relay[0] = kPktRelayedTurn;
                    PutSessionU32(relay + 1, uint32_t(id));
                    PutSessionU32(relay + 5, turn);
                    if (length) std::memcpy(relay + 9, data, length);
                    m_pPumper->Send(e.m_ConnectionId, relay, 9 + length, 1);
                    m_pPumper->Update(0);
                }
            }
            if (turn == newest) break;
        }
    }
}

// A report comes only from a player whose check runs: it waits for a turn and needs the word of
// every player to decide. A player whose own turns still came (or came again once it dropped
// someone) joins the check here rather than at its own stall interval: otherwise it stays silent
// to the waiting ones, which give it up after their limit and drop a player that still talks.
void SessionPTP::ReceiveReport(SessionPlayer& s, const SessionPacket& packet) {
    const uint32_t now = K_GetTickCount();
    if (!m_CheckRunning && m_StallInterval != 0) StartStallCheck(now);
    const uint32_t m = packet.m_Words[1];
    const uint32_t w = (m + 31) / 32;
    const uint32_t since = NetTicksSince(s.m_LastReportReceived, now);
    const uint32_t late = since > s.m_ReportInterval ? since - s.m_ReportInterval : 0;
    if (s.m_LatenessCount == kLatenessKept) {
        std::memmove(s.m_Lateness, s.m_Lateness + 1, sizeof(uint32_t) * (kLatenessKept - 1));
        --s.m_LatenessCount;
    }
    s.m_Lateness[s.m_LatenessCount++] = late;
    s.m_LastReportReceived = now;
    uint32_t received = GetSessionU32(packet.m_pTail); // slots 0..31
    for (uint32_t i = 0; i < m_PlayerListCount; ++i)
        if (IsStillJoining(m_Players[m_PlayerList[i]])) received &= ~Bit(m_PlayerList[i]);
    s.m_LostSet |= received;
    for (uint32_t id = 0; id < m_MaxPlayers && id < kSessionMaxSlots; ++id)
        s.m_ReportedTurns[id] = GetSessionU32(packet.m_pTail + 4 * (w + id));
    s.m_ReportedTurn = packet.m_Words[0];
    SessionPlayer& local = m_Players[m_LocalId];
    if (local.m_LostSet & Bit(m_LocalId)) return;
    for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
        const SessionPlayer& k = m_Players[m_PlayerList[i]];
        if ((received & Bit(k.m_Id)) && k.m_Silent) local.m_LostSet |= Bit(k.m_Id);
    }
}

// Relayed data is kept only as the turn after the newest held of that player (none held: the
// current turn), so that a turn is complete only with every player's own data in order.
void SessionPTP::ReceiveRelayedTurn(NetMessage* message, const SessionPacket& packet) {
    const uint32_t id = packet.m_Words[0];
    const uint32_t turn = packet.m_Words[1];
    int keep = 0;
    if (id < m_MaxPlayers && m_Players[id].m_State != kPlayerFree &&
        m_Players[id].m_State != kPlayerUnset &&
        (m_Players[id].m_Decided || IsPlayerLost(int(id))) && !HoldsData(int(id), turn)) {
        const uint32_t newest = NewestHeldTurn(int(id));
        keep = newest == kNoTurn ? turn == m_CurrentTurn : turn == NextTurn(newest);
    }
    if (!keep) {
        m_pPool->Release(message);
        return;
    }
    m_pPool->Consume(message, 9);
    AppendTurnData(int(id), turn, message);
    m_Events.Post(kSessionEventTurnData, int32_t(id));
    if (IsTurnComplete(m_CurrentTurn)) m_Events.Post(kSessionEventTurnComplete, int32_t(turn));
}

uint32_t SessionPTP::GetReportAge(int id) const {
    if (id < 0 || uint32_t(id) >= m_MaxPlayers) return 0;
    return NetTicksSince(m_Players[id].m_LastReportReceived, K_GetTickCount());
}

int32_t SessionPTP::GetReportLateness(int id, uint32_t index) const {
    if (id < 0 || uint32_t(id) >= m_MaxPlayers) return 0;
    const SessionPlayer& p = m_Players[id];
    if (index == p.m_LatenessCount) return -1;
    return index < p.m_LatenessCount ? int32_t(p.m_Lateness[index]) : 0;
}

void SessionPTP::MarkPlayerLost(int id) {
    Hold hold(*this);
    if (m_LocalId >= 0) m_Players[m_LocalId].m_LostSet |= Bit(id);
}

int SessionPTP::IsPlayerLost(int id) const {
    return m_LocalId >= 0 && (m_Players[m_LocalId].m_LostSet & Bit(id)) ? 1 : 0;
}
