// The session's membership and its connectionless side: joining, the host's admission of one
// joiner at a time to a full mesh, the packets that carry it, the time-outs, discovery and ping.
#include "session/SessionPTP.h"

#include "K_Network/NetLog.h"
#include "K_Network/NetTime.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Time.h"
#include "session/SessionPTPPackets.h"

#include <cstring>

namespace sessionmembers_internal {

// A joiner connects to the host, waits for its welcome, then connects to each listed player and
// trades data with it. Those players confirm the joiner to the host, and after the last
// confirmation Admit sets the first turn and announces it. UpdateAdmission drives the host's
// queue, ReceiveConnected handles each step that arrives as a packet, and UpdateTimeouts ends
// steps that take too long. m_Admitting holds back further joiners on the host, and
// m_JoinInProgress marks an open join on the other members. Discovery and ping need no connection
// and work by address through ReceiveDirect.
constexpr uint32_t kDropBadSettings = 4;
constexpr uint32_t kDropNotJoining = 5;
constexpr uint32_t kDropTimedOut = 6;

} // namespace sessionmembers_internal

using namespace sessionmembers_internal;

// The lowest free id, or -1 when the session is full.
int SessionPTP::LowestFreeSlot() const {
    for (uint32_t id = 0; id < m_MaxPlayers; ++id)
        if (m_FreeSlots[id]) return int(id);
    return -1;
}

// Binds a connection to a free slot in the joining state. An id out of range or a taken slot
// returns 0 and changes nothing, so callers can use it as their last check.
int SessionPTP::TakeSlot(int id, uint32_t connection, int joinFlag) {
    if (id < 0 || uint32_t(id) >= m_MaxPlayers || !m_FreeSlots[id]) return 0;
    SessionPlayer& p = m_Players[id];
    SetPlayerState(p, kPlayerJNG, kNoTurn);
    p.m_ConnectionId = connection;
    p.m_JoinFlag = joinFlag;
    p.m_FirstTurn = kNoTurn;
    p.m_DataLength = 0;
    m_FreeSlots[id] = 0;
    m_LastTurns[id] = kNoTurn;
    // Silence is measured from the moment the slot is taken, not from whatever its former holder
    // left behind.
    m_LastHeard[id] = K_GetTickCount();
    WelcomeToReports(p, m_LastHeard[id]);
    AddToPlayerList(id);
    return 1;
}

// True for an id that can belong to a further member, neither ours nor the host's. With 8 slots,
// local 3 and host 0, it accepts 1, 2 and 4 to 7. Both ids must be known by then, as they are
// after the welcome.
int SessionPTP::IsJoinedPeerId(uint32_t id) const {
    return id < m_MaxPlayers && int(id) != m_LocalId && int(id) != m_HostId ? 1 : 0;
}

// The length is zeroed first, so a null result comes with length 0.
const uint8_t* SessionPTP::GetPlayerData(int id, uint32_t* pLength) const {
    *pLength = 0;
    if (id < 0 || uint32_t(id) >= m_MaxPlayers || !m_Players[id].m_pData) return nullptr;
    *pLength = m_Players[id].m_DataLength;
    return m_Players[id].m_pData;
}

// The packet is written to the one shared send buffer and passed on at once. A packet that cannot
// be written has length 0 and is not sent.
int SessionPTP::SendTo(SessionPlayer& player, const SessionPacket& packet, int reliable) {
    const uint32_t length = WriteSessionPacket(m_SendBuffer, sizeof m_SendBuffer, packet);
    return length && m_pPumper->Send(player.m_ConnectionId, m_SendBuffer, length, reliable) ? 1
                                                                                           : 0;
}

void SessionPTP::StoreBlob(uint8_t* buffer, uint32_t* pLength, uint32_t limit,
                           const SessionPacket& packet) {
    // A blob over the limit is ignored whole and the old content stays, so a reader does not get a
    // cut one. An empty blob is valid and sets the length to 0.
    if (!buffer || packet.m_TailLength > limit) return;
    if (packet.m_TailLength) std::memcpy(buffer, packet.m_pTail, packet.m_TailLength);
    *pLength = packet.m_TailLength;
}

// Closes the gaps in place and keeps the order of the rest. A connection that is not pending
// changes nothing.
void SessionPTP::ForgetPendingConnection(uint32_t connection) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < m_PendingCount; ++i)
        if (m_Pending[i].m_Connection != connection) m_Pending[out++] = m_Pending[i];
    m_PendingCount = out;
}

// ---------------------------------------------------------------------------------------------
// Joining

int SessionPTP::Join(const SessionJoinParams& params) {
    // A return of 1 means only that the attempt has begun; the outcome arrives as a join complete
    // or join failed event.
    Hold hold(*this);
    if (m_State != kSessionOpen) return 0;
    StopBrowsing();
    if (params.m_SessionInstance == kNoTurn || params.m_PlayerDataLength > m_PlayerDataLimit ||
        (params.m_PlayerDataLength && !params.m_pPlayerData))
        return 0;
    // The data is copied because it is needed long after this call: for our own slot at the
    // welcome, and for each member that introduces itself.
    if (params.m_PlayerDataLength)
        std::memcpy(m_pJoinData, params.m_pPlayerData, params.m_PlayerDataLength);
    m_JoinDataLength = params.m_PlayerDataLength;
    uint32_t connection = kPumperNoConnection;
    // The session's state changes only after this succeeds, so a failed connect leaves it open for
    // another try.
    if (!m_pPumper->Connect(params.m_HostAddress, &connection)) return 0;
    m_HostConnection = connection;
    m_IsHost = 0;
    // An id of -1 means that no welcome has come yet. The handlers for introductions and the
    // welcome rely on it.
    m_LocalId = m_HostId = -1;
    m_CurrentTurn = m_LastSentTurn = kNoTurn;
    m_State = kSessionJoining;
    m_SessionInstance = params.m_SessionInstance;
    m_JoinStart = K_GetTickCount();
    m_EarlyCount = 0;
    std::memset(m_Awaited, 0, sizeof m_Awaited);
    return 1;
}

// Ends a join at whatever step it had reached. Callers stop their own work right after it, since
// Leave takes the session down. The event has no player id because none may have been given yet.
void SessionPTP::FailJoin() {
    m_JoinInProgress = 0;
    m_Events.Post(kSessionEventJoinFailed, -1);
    Leave(nullptr, nullptr);
}

// An introduction (type 4) on `connection`: the sender takes its slot here, unless the slot is
// taken, which refuses that connection only.
void SessionPTP::Introduce(uint32_t connection, uint32_t sender, uint32_t receiver, int early) {
    // An introduction meant for another id is ignored, and its connection is left to the pending
    // time-out.
    if (int(receiver) != m_LocalId) return;
    if (!IsJoinedPeerId(sender) || !m_FreeSlots[sender]) {
        m_pPumper->Disconnect(connection, kDropNotJoining, 1);
        return;
    }
    // Still listed as pending, the connection would be dropped by UpdateTimeouts although it now
    // has a player.
    ForgetPendingConnection(connection);
    if (!TakeSlot(int(sender), connection, 0)) {
        m_pPumper->Disconnect(connection, kDropNotJoining, 1);
        return;
    }
    (void)early;
    SessionPlayer& p = m_Players[sender];
    SessionPacket answer;
    answer.m_Type = kPktIntroAnswer;
    answer.m_Words[0] = NextTurn(m_LastSentTurn);
    SendTo(p, answer, 1);
    SessionPacket data;
    // Our data follows the answer because it is what makes the joiner send its own, which in turn
    // leads to our confirmation to the host.
    data.m_Type = kPktMemberData;
    data.m_pTail = m_Players[m_LocalId].m_pData;
    data.m_TailLength = m_Players[m_LocalId].m_DataLength;
    SendTo(p, data, 1);
}

void SessionPTP::CheckJoinComplete() {
    // Without a current turn no acceptance has arrived yet, even if nobody is awaited.
    if (m_State != kSessionJoining || m_CurrentTurn == kNoTurn) return;
    // The host's flag is cleared by its acceptance, the other members' flags by their
    // acceptance-seen packets, in whatever order they arrive. This is called after each.
    for (uint8_t awaited : m_Awaited)
        if (awaited) return;
    m_State = kSessionInSession;
    // No turn data yet: a stall counts from here, not from a time before the session.
    m_LastTurnDataTime = K_GetTickCount();
    // Completion is posted ahead of the description, data and host events. Changes to the
    // session's data and description were stored without an event while joining, so they are
    // announced here.
    m_Events.Post(kSessionEventJoinComplete, m_LocalId);
    m_Events.Post(kSessionEventDescriptionChanged, -1);
    m_Events.Post(kSessionEventDataChanged, -1);
    m_Events.Post(kSessionEventHostKnown, m_HostId);
}

// The host lets the joiner in once every other player has confirmed it: its first turn lies two
// turns past the latest turn anyone has sent, so that everybody starts and expects its data at
// the same turn.
void SessionPTP::Admit(int joiner) {
    SessionPlayer& j = m_Players[joiner];
    m_JoinInProgress = 0;
    // If the host's next turn is 41 and the latest confirmation said 43, the start is 43 and two
    // further steps give 45. The signed difference keeps the comparison right when turn numbers
    // wrap.
    uint32_t first = NextTurn(m_LastSentTurn);
    if (j.m_FirstTurn != kNoTurn && int32_t(j.m_FirstTurn - first) > 0) first = j.m_FirstTurn;
    first = NextTurn(NextTurn(first));
    SetPlayerState(j, kPlayerACC, first);
    j.m_MayReceive = j.m_MaySendTurns = 1;
    SessionPacket accepted;
    accepted.m_Type = kPktPlayerAccepted;
    accepted.m_Words[0] = uint32_t(joiner);
    accepted.m_Words[1] = first;
    for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
        SessionPlayer& p = m_Players[m_PlayerList[i]];
        // The joiner itself is in this list too: the same packet tells it that it is in and at
        // which turn it starts.
        if (p.m_Id != m_LocalId && p.m_State != kPlayerLVG) SendTo(p, accepted, 1);
    }
    m_Events.Post(kSessionEventPlayerAccepted, joiner);
    m_Events.Post(kSessionEventPlayerDataChanged, joiner);
}

void SessionPTP::UpdateAdmission() {
    // The joiner being served stays at the front of the queue. Setting m_Admitting ends the loop,
    // so the next one waits its turn.
    while (m_AdmissionCount && !m_Admitting) {
        const int id = m_AdmissionQueue[0];
        SessionPlayer& j = m_Players[id];
        if (j.m_State != kPlayerJNG) {
            for (uint32_t i = 1; i < m_AdmissionCount; ++i)
                m_AdmissionQueue[i - 1] = m_AdmissionQueue[i];
            --m_AdmissionCount;
            if (j.m_State != kPlayerFree) {
                m_pPumper->Disconnect(j.m_ConnectionId, kDropNotJoining, 0);
                if (j.m_State == kPlayerLVG) RemovePlayer(id);
            }
            continue;
        }
        SessionPacket welcome;
        welcome.m_Type = kPktWelcome;
        // The welcome must go first. The joiner takes the data, description and player list only
        // from the player it knows as the host, and it learns that id here.
        welcome.m_Words[0] = uint32_t(id);
        welcome.m_Words[1] = uint32_t(m_LocalId);
        SendTo(j, welcome, 1);
        SessionPacket blob;
        blob.m_Type = kPktHostData;
        blob.m_pTail = m_Players[m_LocalId].m_pData;
        blob.m_TailLength = m_Players[m_LocalId].m_DataLength;
        SendTo(j, blob, 1);
        blob.m_Type = kPktSessionData;
        blob.m_pTail = m_pSessionData;
        blob.m_TailLength = m_SessionDataLength;
        SendTo(j, blob, 1);
        blob.m_Type = kPktDescription;
        blob.m_pTail = m_pDescription;
        blob.m_TailLength = m_DescriptionLength;
        SendTo(j, blob, 1);

        // Everyone else in the session, with the address the host reaches it at.
        uint8_t entries[kSessionMaxSlots * (2 + kNetPackedSizeIPX)];
        uint32_t count = 0, used = 0;
        // A set flag means that this player's confirmation is still missing. Old flags must go, or
        // the joiner would wait for players of an earlier admission.
        std::memset(j.m_Acknowledgements, 0, sizeof j.m_Acknowledgements);
        for (uint32_t i = 0; i < m_PlayerListCount; ++i) {
            SessionPlayer& p = m_Players[m_PlayerList[i]];
            if (p.m_Id == id || p.m_Id == m_LocalId) continue;
            // Players still joining or already leaving are not listed, so the joiner neither
            // connects to them nor waits for them.
            if (p.m_State != kPlayerACC && p.m_State != kPlayerWBA && p.m_State != kPlayerACT)
                continue;
            NetAddress address;
            // Entries have a fixed size, two bytes of id and a packed IP address. A player without
            // such an address is neither listed nor awaited.
            if (!m_pPumper->GetPeerAddress(p.m_ConnectionId, &address) ||
                address.GetPackedSize() != kNetPackedSizeIP)
                continue;
            PutSessionU16(entries + used, uint32_t(p.m_Id));
            address.Pack(entries + used + 2, kNetPackedSizeIP);
            used += 2 + kNetPackedSizeIP;
            ++count;
            // Flagged together with the entry, so the host waits for exactly the players that the
            // joiner was told about.
            j.m_Acknowledgements[p.m_Id] = 1;
        }
        SessionPacket list;
        list.m_Type = kPktPlayerList;
        list.m_Words[0] = count;
        list.m_pTail = entries;
        list.m_TailLength = used;
        SendTo(j, list, 1);
        m_Admitting = 1;
        m_AdmittedPlayer = id;
        // With only the host in the session there is nobody to confirm the joiner, and no later
        // packet would trigger the admission.
        if (count == 0) Admit(id);
    }
}

void SessionPTP::UpdateTimeouts(uint32_t now) {
    if (m_State == kSessionJoining) {
        // One limit covers the whole join, counted from Join and not from its latest step.
        if (NetTicksSince(m_JoinStart, now) >= kSessionJoinTimeout) FailJoin();
        return;
    }
    if (m_State != kSessionInSession) return;
    // The list is walked from the end and the index tested again, because DropPlayer may shorten
    // it during the loop.
    for (uint32_t i = m_PlayerListCount; i-- > 0;) {
        if (i >= m_PlayerListCount) continue;
        SessionPlayer& p = m_Players[m_PlayerList[i]];
        if (p.m_Id == m_LocalId) continue;
        // A joiner that vanished before the host accepted it holds every turn of the others
        // (a join in progress): they give it up after the same time as the host.
        if (!m_IsHost && p.m_State != kPlayerJNG) continue;
        // Only the states of an unfinished handshake expire here; active and leaving players are
        // passed over.
        if (p.m_State != kPlayerJNG && p.m_State != kPlayerACC && p.m_State != kPlayerWBA)
            continue;
        if (NetTicksSince(p.m_StateTime, now) < kSessionHandshakeTimeout) continue;
        // A stall check running now learns of the loss before the drop.
        if (IsStallCheckRunning()) m_Players[m_LocalId].m_LostSet |= 1u << p.m_Id;
        // Both flags are released with the lost player. Left set, they would block the next
        // admission on the host or hold the turns of a member.
        m_Admitting = 0;
        m_JoinInProgress = 0;
        DropPlayer(p.m_Id, kDropTimedOut, 1);
    }
    for (uint32_t i = 0; i < m_PendingCount;) {
        // A copy, because forgetting the connection moves later entries over this one. For the
        // same reason the index stays put after a removal.
        const PendingConnection pending = m_Pending[i];
        if (NetTicksSince(pending.m_Time, now) < kSessionPendingTimeout) {
            ++i;
            continue;
        }
        ForgetPendingConnection(pending.m_Connection);
        // A pending connection may already have a player in a slot. Then the whole player is
        // dropped, otherwise just the connection.
        if (SessionPlayer* p = FindByConnection(pending.m_Connection))
            DropPlayer(p->m_Id, kDropTimedOut, 1);
        else
            m_pPumper->Disconnect(pending.m_Connection, kDropTimedOut, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Connected packets

void SessionPTP::ReceiveConnected(SessionPlayer* sender, uint32_t connection, NetMessage* message,
                                  const SessionPacket& packet) {
    // Takes charge of the message. Most cases break to the release at the end; those that pass it
    // to another function return at once, so that it is not released twice.
    const uint32_t* w = packet.m_Words;
    // The sender is null while a connection has no player, so packets reserved for the host are
    // ignored from there.
    const int fromHost = sender && sender->m_Id == m_HostId;
    SessionPacket reply;
    switch (packet.m_Type) {
    case kPktJoinRequest: {
        if (!sender || sender->m_State != kPlayerJNG) break;
        // The order must match the words of the join request, since all nine are compared as one
        // block. One difference is enough to drop the joiner; equal settings need no answer.
        const uint32_t ours[9] = {m_ApplicationId,    m_ApplicationVersion, m_MaxPlayers,
                                  m_MessageLimit,     m_TurnDataLimit,      m_DescriptionLimit,
                                  m_SessionDataLimit, m_PlayerDataLimit,    m_TurnHistory};
        if (std::memcmp(ours, w, sizeof ours) != 0) DropPlayer(sender->m_Id, kDropBadSettings, 0);
        break;
    }
    case kPktJoinerData:
        if (!sender || sender->m_State != kPlayerJNG) break;
        // Both the host and the other members receive this packet. For the host it puts the joiner
        // in the queue, for a member it is the last step before confirming.
        StoreBlob(sender->m_pData, &sender->m_DataLength, m_PlayerDataLimit, packet);
        if (m_IsHost && InSession()) {
            // A repeated packet refreshes the stored data but does not queue the joiner twice.
            int queued = 0;
            for (uint32_t i = 0; i < m_AdmissionCount; ++i)
                queued |= m_AdmissionQueue[i] == sender->m_Id;
            if (!queued && m_AdmissionCount < kSessionMaxSlots)
                m_AdmissionQueue[m_AdmissionCount++] = sender->m_Id;
            break;
        }
        if (!InSession() || m_HostId < 0) break;
        // The handshake with this joiner is done, so the pending time-out must no longer apply to
        // it.
        ForgetPendingConnection(connection);
        if (m_JoinInProgress) {
            // Two joiners at once: neither is confirmed here, both start again. No join is in
            // progress here any more: the flag would hold every later turn for good, as no
            // acceptance can come for a joiner that is gone.
            for (uint32_t i = m_PlayerListCount; i-- > 0;)
                if (i < m_PlayerListCount && m_Players[m_PlayerList[i]].m_State == kPlayerJNG)
                    DropPlayer(m_PlayerList[i], kDropTimedOut, 1);
            m_JoinInProgress = 0;
        } else {
            // Stays set until the host's acceptance arrives or the joiner times out.
            m_JoinInProgress = 1;
        }
        reply.m_Type = kPktJoinerConfirmed;
        reply.m_Words[0] = uint32_t(sender->m_Id);
        // The next turn we would send. The host keeps the latest of these and starts the joiner
        // beyond it.
        reply.m_Words[1] = NextTurn(m_LastSentTurn);
        SendTo(m_Players[m_HostId], reply, 1);
        break;
    case kPktIntroduction:
        // A member's introduction can overtake the host's welcome. Until our own id is known it
        // cannot be checked, so it is kept and replayed by the welcome.
        if (m_State == kSessionJoining && m_LocalId < 0) {
            if (m_EarlyCount < kSessionMaxSlots)
                m_Early[m_EarlyCount++] = EarlyIntroduction{connection, w[0], w[1]};
            break;
        }
        // A connection that already has a player is past this step, so a repeated introduction
        // does nothing.
        if (!sender) Introduce(connection, w[0], w[1], 0);
        break;
    case kPktWelcome: {
        // Counts once, and only on the connection that Join opened; a second welcome finds the
        // local id set.
        if (m_State != kSessionJoining || connection != m_HostConnection || m_LocalId >= 0) break;
        // Both ids index tables from here on, so they must be in range, and they must differ
        // because each takes a slot.
        if (w[0] >= m_MaxPlayers || w[1] >= m_MaxPlayers || w[0] == w[1]) {
            FailJoin();
            break;
        }
        uint32_t loopback = kPumperNoConnection;
        m_LocalId = int(w[0]);
        m_HostId = int(w[1]);
        // Our own slot gets a loopback connection, so that the local player has a connection id
        // like the others.
        if (!m_pPumper->OpenLoopback(&loopback) || !TakeSlot(m_LocalId, loopback, 1) ||
            !TakeSlot(m_HostId, m_HostConnection, 1)) {
            FailJoin();
            break;
        }
        SessionPlayer& local = m_Players[m_LocalId];
        if (m_JoinDataLength) std::memcpy(local.m_pData, m_pJoinData, m_JoinDataLength);
        local.m_DataLength = m_JoinDataLength;
        // Replayed only now, with both our slot and the host's taken, so an introduction that
        // claims either id is refused.
        const uint32_t early = m_EarlyCount;
        m_EarlyCount = 0;
        for (uint32_t i = 0; i < early; ++i)
            Introduce(m_Early[i].m_Connection, m_Early[i].m_Sender, m_Early[i].m_Receiver, 1);
        break;
    }
    case kPktHostData:
        if (fromHost) StoreBlob(sender->m_pData, &sender->m_DataLength, m_PlayerDataLimit, packet);
        break;
    case kPktSessionData:
        if (!fromHost) break;
        StoreBlob(m_pSessionData, &m_SessionDataLength, m_SessionDataLimit, packet);
        // Before the session is entered the change is only stored; CheckJoinComplete announces it
        // later.
        if (InSession()) m_Events.Post(kSessionEventDataChanged, -1);
        break;
    case kPktDescription:
        if (!fromHost) break;
        StoreBlob(m_pDescription, &m_DescriptionLength, m_DescriptionLimit, packet);
        if (InSession()) m_Events.Post(kSessionEventDescriptionChanged, -1);
        break;
    case kPktPlayerList: {
        if (!fromHost || m_State != kSessionJoining) break;
        // Ids checked whole before any connection is made: below max players, distinct, not
        // ours, not the host's.
        uint8_t seen[kSessionMaxSlots] = {};
        for (uint32_t i = 0; i < w[0]; ++i) {
            // The list is an array of fixed entries. Ids 2, 5, 2 fail at the third entry, before
            // any connection has been made.
            const uint32_t id = GetSessionU16(packet.m_pTail + i * (2 + kNetPackedSizeIP));
            if (!IsJoinedPeerId(id) || seen[id] || !m_FreeSlots[id]) {
                FailJoin();
                // This leaves from inside a loop, so the message is released here and not at the
                // end of the function.
                return ReleaseAfter(message);
            }
            seen[id] = 1;
        }
        for (uint32_t i = 0; i < w[0]; ++i) {
            const uint8_t* entry = packet.m_pTail + i * (2 + kNetPackedSizeIP);
            const int id = int(GetSessionU16(entry));
            NetAddress address;
            uint32_t peer = kPumperNoConnection;
            if (!address.Unpack(entry + 2, kNetPackedSizeIP) ||
                !m_pPumper->Connect(address, &peer) || !TakeSlot(id, peer, 1)) {
                FailJoin();
                return ReleaseAfter(message);
            }
            // Cleared when this member reports that it has seen our acceptance.
            m_Awaited[id] = 1;
        }
        // Set even when the list is empty, so the join cannot complete before the host's own
        // acceptance.
        m_Awaited[m_HostId] = 1;
        break;
    }
    case kPktPlayerAccepted: {
        if (!fromHost || w[0] >= m_MaxPlayers) break;
        SessionPlayer& j = m_Players[w[0]];
        // A repeated acceptance finds the player past the joining state and changes nothing.
        if (j.m_State != kPlayerJNG) break;
        if (int(w[0]) == m_LocalId && m_State == kSessionJoining) {
            // Our first turn is the one given. The last sent turn is set just before it, so that
            // the next turn to send is that same one: given 45, the current turn is 45 and the
            // last sent one is 44.
            m_CurrentTurn = w[1];
            m_LastSentTurn = PreviousTurn(w[1]);
            SetPlayerState(j, kPlayerACC, w[1]);
            // The joiner has no earlier turns to wait for, so it passes through the remaining
            // states at once.
            SetPlayerState(j, kPlayerWBA, kNoTurn);
            SetPlayerState(j, kPlayerACT, kNoTurn);
            j.m_MayReceive = j.m_MaySendTurns = 1;
            m_Events.Post(kSessionEventPlayerAccepted, j.m_Id);
            m_Events.Post(kSessionEventPlayerActive, j.m_Id);
            SessionPlayer& host = m_Players[m_HostId];
            // A host that is already leaving keeps that state; marking it active would bring it
            // back.
            if (host.m_State != kPlayerWTL && host.m_State != kPlayerLVG) {
                SetPlayerState(host, kPlayerACC, w[1]);
                SetPlayerState(host, kPlayerWBA, kNoTurn);
                SetPlayerState(host, kPlayerACT, kNoTurn);
                host.m_MayReceive = host.m_MaySendTurns = 1;
                m_Events.Post(kSessionEventPlayerAccepted, host.m_Id);
                m_Events.Post(kSessionEventPlayerActive, host.m_Id);
                m_Events.Post(kSessionEventPlayerDataChanged, host.m_Id);
            }
            m_Awaited[m_HostId] = 0;
            CheckJoinComplete();
            break;
        }
        if (!InSession()) break;
        SetPlayerState(j, kPlayerACC, w[1]);
        j.m_MayReceive = j.m_MaySendTurns = 1;
        m_Events.Post(kSessionEventPlayerAccepted, j.m_Id);
        m_Events.Post(kSessionEventPlayerDataChanged, j.m_Id);
        // Tells the joiner that this member knows its first turn. The joiner counts as complete
        // only once all listed members have said so.
        reply.m_Type = kPktAcceptanceSeen;
        reply.m_Words[0] = w[1];
        SendTo(j, reply, 1);
        // Ends the wait that began when this member confirmed the joiner.
        m_JoinInProgress = 0;
        break;
    }
    case kPktIntroAnswer:
        // The member has given us a slot. Its state moves on, but it becomes active only with its
        // acceptance-seen packet.
        if (sender && m_State == kSessionJoining && sender->m_State == kPlayerJNG)
            SetPlayerState(*sender, kPlayerACC, kNoTurn);
        break;
    case kPktMemberData:
        if (!sender) break;
        StoreBlob(sender->m_pData, &sender->m_DataLength, m_PlayerDataLimit, packet);
        if (InSession()) m_Events.Post(kSessionEventPlayerDataChanged, sender->m_Id);
        // Only a joiner answers with its own data. If members in the session answered too, the
        // exchange would not end there.
        if (m_State == kSessionJoining) {
            reply.m_Type = kPktJoinerData;
            reply.m_pTail = m_pJoinData;
            reply.m_TailLength = m_JoinDataLength;
            SendTo(*sender, reply, 1);
        }
        break;
    case kPktJoinerConfirmed: {
        if (!m_IsHost || !InSession() || !sender || w[0] >= m_MaxPlayers) break;
        SessionPlayer& j = m_Players[w[0]];
        // A late confirmation for a joiner already admitted or gone is ignored.
        if (j.m_State != kPlayerJNG) break;
        // A confirmation's turn lies near ours; one far off would push the joiner's first turn
        // out of reach.
        if (TurnDistance(m_CurrentTurn, w[1]) > kSessionTurnsAhead &&
            TurnDistance(w[1], m_CurrentTurn) > kSessionTurnsAhead)
            break;
        j.m_Acknowledgements[sender->m_Id] = 0;
        // Keeps the latest turn reported: confirmations of 41, 43 and 42 leave 43.
        if (j.m_FirstTurn == kNoTurn || int32_t(w[1] - j.m_FirstTurn) > 0) j.m_FirstTurn = w[1];
        int waiting = 0;
        for (uint8_t flag : j.m_Acknowledgements) waiting |= flag;
        // The last missing flag admits the joiner, provided it is the one the host is serving.
        if (!waiting && m_Admitting && m_AdmittedPlayer == j.m_Id) Admit(j.m_Id);
        break;
    }
    case kPktAcceptanceSeen:
        if (!sender || m_State != kSessionJoining || sender->m_Id == m_HostId) break;
        // A member's packet can arrive before the host's acceptance. It carries the same first
        // turn, so whichever comes first sets our turn counters.
        if (m_CurrentTurn == kNoTurn) {
            m_CurrentTurn = w[0];
            m_LastSentTurn = PreviousTurn(w[0]);
        }
        // As with the host, the member becomes active in one go, because we start at the turn from
        // which it expects our data.
        SetPlayerState(*sender, kPlayerACC, m_CurrentTurn);
        SetPlayerState(*sender, kPlayerWBA, kNoTurn);
        SetPlayerState(*sender, kPlayerACT, kNoTurn);
        sender->m_MayReceive = sender->m_MaySendTurns = 1;
        m_Events.Post(kSessionEventPlayerAccepted, sender->m_Id);
        m_Events.Post(kSessionEventPlayerActive, sender->m_Id);
        m_Events.Post(kSessionEventPlayerDataChanged, sender->m_Id);
        m_Awaited[sender->m_Id] = 0;
        CheckJoinComplete();
        break;
    case kPktLeave:
        if (sender && sender->m_Id != m_LocalId) {
            const uint32_t carried = w[0];
            // The player goes at the turn after the one it names. If it names none, it goes at the
            // turn after our current one.
            const uint32_t leaveTurn =
                carried == kNoTurn ? NextTurn(m_CurrentTurn) : NextTurn(carried);
            // The leave counts when its turn lies within kSessionTurnsAhead of ours in either
            // direction, or when we have no turn yet. A turn further off is ignored.
            if (m_CurrentTurn == kNoTurn || TurnDistance(m_CurrentTurn, leaveTurn) <= kSessionTurnsAhead ||
                TurnDistance(leaveTurn, m_CurrentTurn) <= kSessionTurnsAhead)
                SetPlayerState(*sender, kPlayerWTL, leaveTurn);
        }
        break;
    case kPktPlayerMessage:
        // Each sender may have a limited number of messages waiting; beyond that they are released
        // unread, so one player cannot use up the pool. A player waiting to leave may still be
        // heard.
        if (sender && InSession() && m_MessagesWaiting[sender->m_Id] < kMaxPlayerMessagesPerSender &&
            (sender->m_State == kPlayerACC || sender->m_State == kPlayerWBA ||
             sender->m_State == kPlayerACT || sender->m_State == kPlayerWTL)) {
            ++m_MessagesWaiting[sender->m_Id];
            ReceivePlayerMessage(*sender, message);
            return;
        }
        break;
    case kPktTurnData:
        if (sender) {
            // Turn data is passed on in every state of the session, so the function that takes it
            // decides what still counts.
            ReceiveTurnData(*sender, message);
            return;
        }
        break;
    case kPktReport:
        if (sender && InSession()) ReceiveReport(*sender, packet);
        break;
    case kPktRelayedTurn:
        // The sender is not needed here, because a relayed turn comes from someone other than the
        // player it belongs to.
        if (InSession()) {
            ReceiveRelayedTurn(message, packet);
            return;
        }
        break;
    case kPktFileOffer:
    case kPktFileAccept:
    case kPktFileReject:
    case kPktFileChunk:
    case kPktFileCancel:
        if (sender) ReceiveFilePacket(*sender, connection, packet);
        break;
    default: // 11 close: nothing to do
        break;
    }
    m_pPool->Release(message);
}

void SessionPTP::ReleaseAfter(NetMessage* message) {
    m_pPool->Release(message);
}

// ---------------------------------------------------------------------------------------------
// Connectionless packets, discovery and ping

bool SessionPTP::AnswerDiscoveryFrom(const NetAddress& from, uint32_t now) {
    // Keeps one entry per host address with the ports answered in the current interval, and
    // returns true when this request may have a reply.
    AnsweredHost* host = nullptr;
    AnsweredHost* spent = nullptr; // one whose interval has passed, to be used again
    // One pass looks both for the host's own entry and for an expired one that a new host could
    // take over.
    for (uint32_t i = 0; i < m_AnsweredCount; ++i) {
        AnsweredHost& at = m_Answered[i];
        const bool current = NetTicksSince(at.m_Since, now) < kBrowseInterval;
        if (at.m_Host.SameHost(from)) host = &at;
        else if (!current && !spent) spent = &at;
    }
    // A returning host whose interval has passed starts again with all its replies.
    if (host && NetTicksSince(host->m_Since, now) >= kBrowseInterval) host->m_Count = 0;
    if (!host) {
        // Requests that claim more hosts than the table holds within one interval wait for a
        // later one.
        if (m_AnsweredCount < kMaxFoundSessions)
            host = &m_Answered[m_AnsweredCount++];
        else if (spent)
            host = spent;
        else
            return false;
        host->m_Host = from;
        host->m_Count = 0;
    }
    // The interval runs from the first reply. Later requests do not extend it, so steady asking
    // does not shut a host out for good.
    if (host->m_Count == 0) host->m_Since = now;
    // A port gets one reply per interval; asking again from the same port is refused.
    for (uint32_t i = 0; i < host->m_Count; ++i)
        if (host->m_Ports[i] == from.GetPort()) return false;
    // This limit also bounds the port array that is written next.
    if (host->m_Count == kRepliesPerHost) return false;
    host->m_Ports[host->m_Count++] = from.GetPort();
    return true;
}

void SessionPTP::ReceiveDirect(NetMessage* message, const SessionPacket& packet) {
    NetAddress from;
    // There is no player or connection here: the address is all that is known of the sender, and
    // replies go straight back to it.
    m_pPool->GetAddress(message, &from);
    const uint32_t now = K_GetTickCount();
    switch (packet.m_Type) {
    case kPktDiscoveryRequest: {
        if (!IsHost() || !m_Advertised || packet.m_Flag != 0 ||
            packet.m_Words[0] != m_ApplicationId)
            break;
        // One reply per requester per browse interval, and to a few ports of one host: a flood
        // of requests, from one port or from hundreds, cannot make the host a reflector that
        // sends more than it is sent.
        if (!AnswerDiscoveryFrom(from, now)) break;
        SessionPacket reply;
        reply.m_Type = kPktDiscoveryReply;
        reply.m_Words[0] = m_ApplicationId;
        reply.m_Words[1] = m_ApplicationVersion;
        // The instance goes with the reply because a later Join needs it along with the address.
        reply.m_Words[2] = m_SessionInstance;
        reply.m_pTail = m_pDescription;
        reply.m_TailLength = m_DescriptionLength;
        const uint32_t length = WriteSessionPacket(m_SendBuffer, sizeof m_SendBuffer, reply);
        if (length) m_pPumper->SendDirect(from, m_SendBuffer, length);
        break;
    }
    case kPktDiscoveryReply: {
        // A description larger than the fixed field is refused whole, which keeps the copy below
        // within bounds.
        if (!m_Browsing || packet.m_Words[0] != m_ApplicationId ||
            packet.m_TailLength > sizeof m_pFound[0].m_Description)
            break;
        FoundSession* found = nullptr;
        // Address and instance together identify a session, so a host that starts a new one
        // appears as a new entry.
        for (uint32_t i = 0; i < m_FoundCount; ++i)
            if (m_pFound[i].m_SessionInstance == packet.m_Words[2] && m_pFound[i].m_Address == from)
                found = &m_pFound[i];
        if (!found) {
            // With the table full, new sessions are ignored, while known ones above are still
            // refreshed.
            if (m_FoundCount == kMaxFoundSessions) break;
            found = &m_pFound[m_FoundCount++];
            found->m_Address = from;
            found->m_SessionInstance = packet.m_Words[2];
            found->m_Capacity = m_DescriptionLimit;
        }
        // Each reply renews the entry; UpdateBrowsing removes those that have fallen silent.
        found->m_Seen = now;
        if (packet.m_TailLength) std::memcpy(found->m_Description, packet.m_pTail, packet.m_TailLength);
        found->m_Length = packet.m_TailLength;
        break;
    }
    case kPktConnectionless:
        // Nothing in the game reads these: kept, they would only fill the pool.
        break;
    case kPktPing: {
        uint8_t pong[5];
        pong[0] = kPktPong;
        // The sequence goes back unchanged, as it is how the sender finds the ping that this
        // answers.
        PutSessionU32(pong + 1, packet.m_Words[0]);
        m_pPumper->SendDirect(from, pong, sizeof pong);
        break;
    }
    case kPktPong:
        for (uint32_t i = 0; i < m_PingCount; ++i) {
            PendingPing& ping = m_Pings[(m_PingFirst + i) % kMaxPendingPings];
            if (ping.m_Sequence != packet.m_Words[0]) continue;
            // Copied before the shift below overwrites its place. With A, B and C waiting and B
            // answered, A and C remain in order. A pong that matches no entry is ignored.
            const PendingPing answered = ping;
            for (uint32_t k = i; k + 1 < m_PingCount; ++k)
                m_Pings[(m_PingFirst + k) % kMaxPendingPings] =
                    m_Pings[(m_PingFirst + k + 1) % kMaxPendingPings];
            --m_PingCount;
            // The entry is already gone, so the callback may send another ping without disturbing
            // this loop, which ends right after it.
            if (m_pPingCallback)
                m_pPingCallback(from, K_SecondsSince(answered.m_SendTime), m_pPingContext);
            break;
        }
        break;
    default:
        break;
    }
    m_pPool->Release(message);
}

void SessionPTP::StartBrowsing(uint16_t port) {
    Hold hold(*this);
    if (m_State != kSessionOpen) return;
    StopBrowsing();
    // If no broadcast address can be made for this transport, browsing stays off.
    if (!m_BrowseTarget.SetBroadcast(m_pPumper->GetTransport(), port)) return;
    m_Browsing = 1;
    m_BrowseInterval = m_BrowseRequestInterval = kBrowseInterval;
    // Dated one full interval back, so that the first update sends a request at once.
    m_LastBrowse = K_GetTickCount() - kBrowseInterval;
}

void SessionPTP::StartBrowsingAt(const NetAddress& address) {
    Hold hold(*this);
    if (m_State != kSessionOpen) return;
    StopBrowsing();
    m_BrowseTarget = address;
    m_Browsing = 1;
    // Two separate times: how long a session stays listed without a reply, and how often a request
    // goes out.
    m_BrowseInterval = kBrowseAtInterval;
    m_BrowseRequestInterval = kBrowseAtRequestInterval;
    m_LastBrowse = K_GetTickCount() - kBrowseAtInterval;
}

// Empties the list of found sessions as well. Join calls it too, so results must be read before
// joining.
void SessionPTP::StopBrowsing() {
    Hold hold(*this);
    m_Browsing = 0;
    m_BrowseInterval = m_BrowseRequestInterval = m_LastBrowse = 0;
    m_FoundCount = 0;
}

void SessionPTP::UpdateBrowsing(uint32_t now) {
    if (!m_Browsing) return;
    uint32_t out = 0;
    // Entries that were not heard from within the interval are squeezed out in place, and the rest
    // keep their order.
    for (uint32_t i = 0; i < m_FoundCount; ++i)
        if (NetTicksSince(m_pFound[i].m_Seen, now) < m_BrowseInterval) m_pFound[out++] = m_pFound[i];
    m_FoundCount = out;
    // Expiry runs on each call, the request only when its own interval is over.
    if (NetTicksSince(m_LastBrowse, now) < m_BrowseRequestInterval) return;
    SessionPacket request;
    request.m_Type = kPktDiscoveryRequest;
    request.m_Words[0] = m_ApplicationId;
    request.m_Words[1] = m_ApplicationVersion;
    uint8_t buffer[16];
    const uint32_t length = WriteSessionPacket(buffer, sizeof buffer, request);
    m_pPumper->SendDirect(m_BrowseTarget, buffer, length);
    m_LastBrowse = now;
}

void SessionPTP::ForEachFoundSession(FoundSessionCallback callback, void* context) {
    Hold hold(*this);
    if (!callback) return;
    // The entry belongs to the table and may move or be overwritten by a later update, so a
    // callback should copy what it wants to keep.
    for (uint32_t i = 0; i < m_FoundCount; ++i) callback(m_pFound[i], context);
}

uint32_t SessionPTP::GetTransportKind() {
    Hold hold(*this);
    // Zero stands for no usable transport: no pumper, or a state other than open or in session,
    // such as a join under way.
    return (m_State == kSessionOpen || m_State == kSessionInSession) && m_pPumper
               ? m_pPumper->GetTransport()
               : 0;
}

uint16_t SessionPTP::GetPort() {
    Hold hold(*this);
    return m_pPumper ? m_pPumper->GetPort() : 0;
}

void SessionPTP::Ping(const NetAddress& address) {
    if (!m_pPumper) return;
    uint8_t ping[5];
    ping[0] = kPktPing;
    const uint32_t sequence = m_PingSequence++;
    PutSessionU32(ping + 1, sequence);
    m_pPumper->SendDirect(address, ping, sizeof ping);
    // With the ring full, the oldest ping gives up its place, and its pong will no longer be
    // matched.
    if (m_PingCount == kMaxPendingPings) {
        m_PingFirst = (m_PingFirst + 1) % kMaxPendingPings;
        --m_PingCount;
    }
    // The new entry goes behind the last one, wrapping at the end: in a ring of 8 with first 6 and
    // 3 waiting, it lands in place 1.
    m_Pings[(m_PingFirst + m_PingCount++) % kMaxPendingPings] =
        PendingPing{address, sequence, K_GetPerformanceCounter()};
}

void SessionPTP::SetPingCallback(PingCallback callback, void* context) {
    // A null callback is allowed: pongs are then still matched and removed, but not reported.
    m_pPingCallback = callback;
    m_pPingContext = context;
}
