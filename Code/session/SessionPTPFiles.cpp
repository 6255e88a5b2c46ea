// Files sent between players of a session: offer, accept or refuse, chunks paced by the
// connection, cancel by either side. Received bytes go to a temporary file beside the target
// that takes the target's place only once the whole file is there.
#include "session/SessionPTP.h"

#include "K_Network/NetTime.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Time.h"
#include "session/SessionPTPPackets.h"

#include <cstring>

namespace sessionfiles_internal {

// A transfer waits in the offers list until the other side answers; acceptance moves it to the
// sending list on one machine and to the receiving list on the other. UpdateFileSends then reads
// and sends one chunk at a time, and ReceiveFilePacket appends each arriving chunk until the byte
// count reaches the offered size. The kind stored in a transfer decides which packets and calls
// still apply to it. A listed transfer ends in FreeTransfer, which unlinks and deletes it, so
// events carry the file id and not a pointer.
constexpr uint32_t kCancelFailed = 1;

// The file's name as offered: the path after its last separator.
void OfferedName(const char16_t* path, char* out, uint32_t capacity) {
    const char16_t* name = path;
    // Both kinds of slash count, so C:\maps/a.map gives a.map. A path that ends in a separator
    // gives an empty name.
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'\\' || *p == u'/') name = p + 1;
    uint32_t n = 0;
    // The name is cut to capacity - 1 characters to leave room for the zero. Each UTF-16 unit
    // outside ASCII turns into one underscore, so a surrogate pair becomes two.
    for (; name[n] && n + 1 < capacity; ++n) out[n] = name[n] < 0x80 ? char(name[n]) : '_';
    out[n] = 0;
}

} // namespace sessionfiles_internal

using namespace sessionfiles_internal;

int SessionPTP::CanExchangeFiles(int player) const {
    // The range test comes before the table is indexed, so callers may pass -1 or an id taken from
    // an older transfer.
    if (player < 0 || uint32_t(player) >= m_MaxPlayers) return 0;
    const int state = m_Players[player].m_State;
    return state == kPlayerACC || state == kPlayerWBA || state == kPlayerACT ? 1 : 0;
}

// Returns 1 once the offer is sent, which says nothing yet about the answer: that comes later as
// an accepted or refused event.
int SessionPTP::OfferFile(int player, const char16_t* path, uint32_t callerValue) {
    Hold hold(*this);
    if (!InSession() || !path || !CanExchangeFiles(player) || player == m_LocalId) return 0;
    FileTransfer* t = K_New<FileTransfer>();
    uint64_t size = 0;
    if (!t->m_File.Open(path) || !K_GetFileSize64(path, size)) {
        K_Delete(t);
        return 0;
    }
    SessionPlayer& peer = m_Players[player];
    const uint32_t local = m_Players[m_LocalId].m_ConnectionId;
    // The id is built from both connection ids and a counter. Local connection 1234, peer
    // connection 5678 and counter 7 give (234 * 1000 + 678) * 100 + 7 = 23467807.
    t->m_FileId = ((local % 1000) * 1000 + peer.m_ConnectionId % 1000) * 100 + m_FileIdCounter++;
    t->m_Name.SetWide(path);
    t->m_Peer = player;
    // The connection is kept beside the slot number because a slot can pass to another player;
    // later checks compare both.
    t->m_Connection = peer.m_ConnectionId;
    t->m_Size = size;
    t->m_MaximumChunk = m_LargestChunk < kFileChunkLargest ? m_LargestChunk : kFileChunkLargest;
    t->m_CallerValue = callerValue;
    t->m_Kind = kFileOutgoingOffer;
    char name[kFileNameMax];
    OfferedName(path, name, sizeof name);
    SessionPacket offer;
    offer.m_Type = kPktFileOffer;
    offer.m_Words[0] = t->m_FileId;
    offer.m_Words[1] = uint32_t(size);
    offer.m_Words[2] = uint32_t(size >> 32);
    offer.m_Words[3] = 0;
    offer.m_Words[4] = callerValue;
    offer.m_pTail = reinterpret_cast<const uint8_t*>(name);
    // The terminating zero travels with the name, since the receiver reads the tail as a C string.
    offer.m_TailLength = uint32_t(std::strlen(name)) + 1;
    // The transfer joins the list only after the send succeeds, so on failure there is nothing to
    // unlink.
    if (!SendTo(peer, offer, 1)) {
        K_Delete(t);
        return 0;
    }
    m_Offers.AddTail(t);
    return 1;
}

// Looks by id alone, in all three lists. Whoever acts on a packet must still check that the
// transfer belongs to its sender. A miss sets the pointer to null.
int SessionPTP::FindFile(uint32_t fileId, FileTransfer** ppTransfer) {
    Hold hold(*this);
    K_List<FileTransfer*>* lists[3] = {&m_ReceivingFiles, &m_SendingFiles, &m_Offers};
    for (K_List<FileTransfer*>* list : lists)
        for (auto* node = list->GetHeadNode(); node; node = node->m_pNext)
            if (node->m_Data->m_FileId == fileId) {
                *ppTransfer = node->m_Data;
                return 1;
            }
    *ppTransfer = nullptr;
    return 0;
}

// Unlinks without deleting, so that a transfer can be moved to another list. The search ends at
// the removal because the node must not be followed afterwards.
void SessionPTP::RemoveTransfer(FileTransfer* t) {
    K_List<FileTransfer*>* lists[3] = {&m_ReceivingFiles, &m_SendingFiles, &m_Offers};
    for (K_List<FileTransfer*>* list : lists)
        for (auto* node = list->GetHeadNode(); node; node = node->m_pNext)
            if (node->m_Data == t) {
                list->Remove(node);
                return;
            }
}

// The pointer is dead after this call, so callers copy the file id first if they need it.
// deletePartial is 0 for a file already committed or one being sent, and 1 where a half-written
// file must go.
void SessionPTP::FreeTransfer(FileTransfer* t, int deletePartial) {
    RemoveTransfer(t);
    t->m_File.Close();
    if (deletePartial) t->m_Writer.Discard();
    t->m_Kind = kFileCleared;
    K_Delete(t);
}

void SessionPTP::FreeAllTransfers() {
    FileTransfer* t = nullptr;
    K_List<FileTransfer*>* lists[3] = {&m_ReceivingFiles, &m_SendingFiles, &m_Offers};
    // The head is taken anew each time because FreeTransfer removes it from the list. No peer is
    // told and no event is posted here.
    for (K_List<FileTransfer*>* list : lists)
        while (list->GetCount() && (t = list->GetHeadNode()->m_Data)) FreeTransfer(t, 1);
    K_Free(m_pChunk);
    m_pChunk = nullptr;
    m_ChunkCapacity = 0;
}

int SessionPTP::AcceptFile(uint32_t fileId, const char16_t* localPath) {
    Hold hold(*this);
    FileTransfer* t = nullptr;
    if (!FindFile(fileId, &t) || t->m_Kind != kFileIncomingOffer || !localPath) return 0;
    // The writer opens before the peer hears anything: if the path cannot be used, the offer stays
    // listed and can be accepted again with another one.
    if (!t->m_Writer.Open(localPath)) return 0;
    t->m_Name.SetWide(localPath);
    t->m_Kind = kFileReceiving;
    SessionPacket accept;
    accept.m_Type = kPktFileAccept;
    accept.m_Words[0] = fileId;
    // If the peer has gone, the transfer still moves to the receiving list, and the next
    // UpdateFileSends cancels it there.
    if (CanExchangeFiles(t->m_Peer)) SendTo(m_Players[t->m_Peer], accept, 1);
    RemoveTransfer(t);
    m_ReceivingFiles.AddTail(t);
    // An empty file is complete at once.
    if (t->m_Size == 0) {
        const int written = t->m_Writer.Commit();
        m_Events.Post(written ? kSessionEventFileReceived : kSessionEventFileCancelled,
                      int32_t(fileId));
        // The temporary file is discarded only when the commit failed.
        FreeTransfer(t, !written);
    }
    return 1;
}

// Answers only offers that came in; one of our own is withdrawn with CancelFile. The peer gets the
// reason, and no event is posted on this side.
void SessionPTP::RejectFile(uint32_t fileId, uint32_t reason) {
    Hold hold(*this);
    FileTransfer* t = nullptr;
    if (!FindFile(fileId, &t) || t->m_Kind != kFileIncomingOffer) return;
    SessionPacket reject;
    reject.m_Type = kPktFileReject;
    reject.m_Words[0] = fileId;
    reject.m_Words[1] = reason;
    if (CanExchangeFiles(t->m_Peer)) SendTo(m_Players[t->m_Peer], reject, 1);
    FreeTransfer(t, 1);
}

void SessionPTP::CancelTransfer(FileTransfer* t, uint32_t reason, int tellPeer) {
    const uint32_t fileId = t->m_FileId;
    // The connection must still be the one the transfer began on, or the cancel would reach a
    // newcomer in the same slot.
    if (tellPeer && t->m_Peer >= 0 && uint32_t(t->m_Peer) < m_MaxPlayers &&
        m_Players[t->m_Peer].m_ConnectionId == t->m_Connection) {
        SessionPacket cancel;
        cancel.m_Type = kPktFileCancel;
        cancel.m_Words[0] = fileId;
        cancel.m_Words[1] = reason;
        SendTo(m_Players[t->m_Peer], cancel, 1);
    }
    FreeTransfer(t, 1);
    m_Events.Post(kSessionEventFileCancelled, int32_t(fileId));
}

void SessionPTP::CancelFile(uint32_t fileId, uint32_t reason) {
    Hold hold(*this);
    FileTransfer* t = nullptr;
    if (FindFile(fileId, &t)) CancelTransfer(t, reason, 1);
}

void SessionPTP::UpdateFileSends(uint32_t now) {
    for (auto* node = m_SendingFiles.GetHeadNode(); node;) {
        FileTransfer* t = node->m_Data;
        // The next node is read first, since the transfer and its node may be freed further down.
        node = node->m_pNext;
        // The signed difference stays right when the tick count wraps: due at 0xFFFFFFFB and now 5
        // gives 10, which is due.
        if (int32_t(now - t->m_NextSendTime) < 0) continue;
        if (!CanExchangeFiles(t->m_Peer) || m_Players[t->m_Peer].m_ConnectionId != t->m_Connection) {
            CancelTransfer(t, kCancelFailed, 1);
            continue;
        }
        const uint32_t ping = m_pPumper->GetPing(t->m_Connection);
        // How late this chunk is, at most half a ping. A zero send time marks a first chunk, which
        // cannot be late.
        uint32_t waited = t->m_NextSendTime ? NetTicksSince(t->m_NextSendTime, now) : 0;
        if (waited > ping / 2) waited = ping / 2;
        const uint32_t chunk = t->NextChunkSize(m_pPumper->GetUnackedCount(t->m_Connection));
        // A size of zero skips this pass and leaves the send time alone, so the transfer is tried
        // again at the next update.
        if (!chunk) continue;
        const uint64_t left = t->m_Size - t->m_Done;
        const uint32_t n = left < chunk ? uint32_t(left) : chunk;
        // The five extra bytes are the packet type and the file id. All sends share this buffer,
        // which grows but does not shrink until FreeAllTransfers.
        if (5 + n > m_ChunkCapacity) {
            K_Free(m_pChunk);
            m_ChunkCapacity = 5 + n;
            m_pChunk = static_cast<uint8_t*>(K_AllocZeroed(m_ChunkCapacity, 1));
        }
        m_pChunk[0] = kPktFileChunk;
        PutSessionU32(m_pChunk + 1, t->m_FileId);
        if (!t->m_File.Read(m_pChunk + 5, 1, n) ||
            !m_pPumper->Send(t->m_Connection, m_pChunk, 5 + n, 1)) {
            CancelTransfer(t, kCancelFailed, 1);
            continue;
        }
        t->m_Done += n;
        ++t->m_ChunksSent;
        t->m_PreviousChunkSize = t->m_ChunkSize;
        t->m_Progress = t->m_Size ? float(double(t->m_Done) / double(t->m_Size)) : 1.0f;
        // Sent means that the last chunk was handed to the pumper, not that the peer has written
        // it.
        if (t->m_Done == t->m_Size) {
            m_Events.Post(kSessionEventFileSent, int32_t(t->m_FileId));
            FreeTransfer(t, 0);
            continue;
        }
        // Lateness is taken off the next wait to hold the pace. With a ping of 80, a chunk due at
        // 1000 and sent at 1030 puts the next at 1080; one sent at 1070 counts only 40 late, so
        // the next is at 1110.
        t->m_NextSendTime = now + ping - waited;
    }
    // Receiving files need no pacing: this pass refreshes their progress and ends those whose peer
    // has gone, without telling it.
    for (auto* node = m_ReceivingFiles.GetHeadNode(); node;) {
        FileTransfer* t = node->m_Data;
        node = node->m_pNext;
        if (!CanExchangeFiles(t->m_Peer) || m_Players[t->m_Peer].m_ConnectionId != t->m_Connection)
            CancelTransfer(t, kCancelFailed, 0);
        else
            t->m_Progress = t->m_Size ? float(double(t->m_Done) / double(t->m_Size)) : 1.0f;
    }
}

void SessionPTP::ReceiveFilePacket(SessionPlayer& sender, uint32_t connection,
                                   const SessionPacket& packet) {
    const uint32_t fileId = packet.m_Words[0];
    FileTransfer* t = nullptr;
    // Id, player and connection must all match, so a player cannot steer a transfer that belongs
    // to someone else.
    const int known = FindFile(fileId, &t) && t->m_Peer == sender.m_Id &&
                      t->m_Connection == connection;
    switch (packet.m_Type) {
    case kPktFileOffer: {
        // An id already in use, even with another peer, makes the offer a duplicate, and it is
        // dropped.
        if (!CanExchangeFiles(sender.m_Id) || FindFile(fileId, &t)) break;
        FileTransfer* offer = K_New<FileTransfer>();
        offer->m_FileId = fileId;
        offer->m_Name.SetNarrow(reinterpret_cast<const char*>(packet.m_pTail));
        offer->m_Size = uint64_t(packet.m_Words[1]) | uint64_t(packet.m_Words[2]) << 32;
        offer->m_OfferValue = packet.m_Words[3];
        offer->m_CallerValue = packet.m_Words[4];
        offer->m_Peer = sender.m_Id;
        offer->m_Connection = connection;
        offer->m_Kind = kFileIncomingOffer;
        m_Offers.AddTail(offer);
        m_Events.Post(kSessionEventFileOffered, int32_t(fileId));
        break;
    }
    case kPktFileAccept:
        if (!known || t->m_Kind != kFileOutgoingOffer) break;
        RemoveTransfer(t);
        m_SendingFiles.AddTail(t);
        m_Events.Post(kSessionEventFileAccepted, int32_t(fileId));
        break;
    case kPktFileReject:
        if (!known || t->m_Kind != kFileOutgoingOffer) break;
        // Nothing was written on the offering side, so there is no partial file to discard.
        FreeTransfer(t, 0);
        m_Events.Post(kSessionEventFileRefused, int32_t(fileId));
        break;
    case kPktFileChunk: {
        if (!known || t->m_Kind != kFileReceiving) break;
        // Bytes past the offered size, or a write that fails, end the transfer: a file that can
        // never complete is not left hanging.
        if (packet.m_TailLength > t->m_Size - t->m_Done ||
            (packet.m_TailLength &&
             !t->m_Writer.GetFile().Write(packet.m_pTail, 1, packet.m_TailLength))) {
            CancelTransfer(t, kCancelFailed, 1);
            break;
        }
        // The check above keeps m_Done at or below m_Size, so its subtraction cannot wrap. With 90
        // of 100 bytes done, a chunk of 20 exceeds the 10 left and ends the transfer.
        t->m_Done += packet.m_TailLength;
        if (t->m_Done == t->m_Size) {
            const int written = t->m_Writer.Commit();
            if (!written) {
                CancelTransfer(t, kCancelFailed, 1);
                break;
            }
            m_Events.Post(kSessionEventFileReceived, int32_t(fileId));
            FreeTransfer(t, 0);
        }
        break;
    }
    // The peer has already dropped its side, so the cancel is not answered.
    case kPktFileCancel:
        if (!known) break;
        FreeTransfer(t, 1);
        m_Events.Post(kSessionEventFileCancelled, int32_t(fileId));
        break;
    default:
        break;
    }
}

void SessionPTP::ForEachOffer(FileTransferCallback callback, void* context) {
    Hold hold(*this);
    // The link is read after the callback returns, so a callback must not accept, refuse or cancel
    // the transfer it is given.
    for (auto* node = m_Offers.GetHeadNode(); node && callback; node = node->m_pNext)
        callback(*node->m_Data, context);
}
void SessionPTP::ForEachSendingFile(FileTransferCallback callback, void* context) {
    Hold hold(*this);
    for (auto* node = m_SendingFiles.GetHeadNode(); node && callback; node = node->m_pNext)
        callback(*node->m_Data, context);
}
void SessionPTP::ForEachReceivingFile(FileTransferCallback callback, void* context) {
    Hold hold(*this);
    for (auto* node = m_ReceivingFiles.GetHeadNode(); node && callback; node = node->m_pNext)
        callback(*node->m_Data, context);
}

// Any of the pointers may be null when that count is not wanted.
void SessionPTP::GetFileCounts(uint32_t* pOffers, uint32_t* pReceiving, uint32_t* pSending) const {
    if (pOffers) *pOffers = m_Offers.GetCount();
    if (pReceiving) *pReceiving = m_ReceivingFiles.GetCount();
    if (pSending) *pSending = m_SendingFiles.GetCount();
}
