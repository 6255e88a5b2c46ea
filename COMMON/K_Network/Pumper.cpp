/*
 * Runs a fixed set of connection slots and I/O records over one datagram socket, all under one
 * lock. Update drives it: queued connectionless packets go to the socket, receives are posted, the
 * socket is pumped and each active connection gets its turn. A received datagram reaches
 * RecvComplete, which hands it to its connection, keeps it as a direct packet, or lets Admit
 * decide on a new peer. Results are queued as events, and DispatchEvents passes them to the
 * handlers later. Start must succeed before handlers are set or connections opened, and Stop
 * returns everything to the pool.
 */
#include "K_Network/Pumper.h"

#include "K_Network/NetLog.h"
#include "K_Network/NetTime.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Time.h"

#include <unordered_map>

namespace pumper_internal {
namespace {

// Datagrams handled by one receive pass; a flood waits for the next pump instead of holding
// the main thread.
constexpr uint32_t kMaxRecvsPerUpdate = 1024;

// Messages each slot may need at once outside its data: a handshake packet and an
// acknowledgement list.
constexpr uint32_t kControlReserve = 2;

// How long a connection the peer opened may stay silent before it counts against its host's
// share of the slots.
constexpr uint32_t kSilentGraceMs = 1000;

uint32_t LargerOf(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

// The host part of an address (IPv4 address or IPX node) as one number.
uint64_t HostKey(const NetAddress& address) {
    uint8_t bytes[kNetSockAddrSize] = {};
    address.GetSockAddr(bytes);
    uint64_t key = address.GetKind();
    const uint32_t first = address.IsIPX() ? 6 : 4;
    const uint32_t count = address.IsIPX() ? 6 : 4;
    for (uint32_t i = 0; i < count; ++i) key = key << 8 | bytes[first + i];
    return key;
}

} // namespace
} // namespace pumper_internal

using namespace pumper_internal;

// Holds the Pumper's lock for a scope. The same thread must be able to enter the lock again: Start
// calls Stop while holding it, and handlers run by DispatchEvents call back into methods that take
// it.
class Pumper::Hold {
public:
    explicit Hold(Pumper& pumper) : m_Lock(pumper.m_Lock) { m_Lock.Enter(); }
    ~Hold() { m_Lock.Leave(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    K_CriticalSection& m_Lock;
};

bool PumperSettings::IsValid() const {
    // The slot index fills the low 16 bits of a connection id, which bounds the connection count.
    // Posted receives must stay below the number of I/O records, so that at least one record is
    // left for sending when every receive is posted. The transport must be one of the four kinds,
    // 0 to 3.
    return m_MaxPayload != 0 && m_MaxConnections != 0 && m_PostedRecvs != 0 && m_IoRecords != 0 &&
           m_MaxPayload <= 65526 && m_MaxConnections <= 65535 && m_PostedRecvs < m_IoRecords &&
           m_ConnectTimeout != 0 && m_RetryInterval != 0 && m_SpareTimeout != 0 &&
           m_PacketRecords != 0 && m_SendSlots != 0 && m_RecvSlots != 0 && m_Transport < 4 &&
           m_GiveUpTimeout != 0 && m_FirstMessageTimeout != 0;
}

Pumper::Pumper()
    : m_State(Stopped), m_pSocket(nullptr), m_pPool(nullptr), m_Log(nullptr), m_pOwner(nullptr),
      m_OwnerCallback(nullptr), m_pLeaveDone(nullptr), m_pLeaveContext(nullptr),
      m_AcceptConnections(0), m_AllowSameHost(0), m_RequiredPort(0), m_SerialCounter(0),
      m_SlotCount(0), m_pSlots(nullptr), m_MaxPayload(0), m_PostedRecvs(0), m_IoRecordCount(0),
      m_pIoRecords(nullptr), m_RecvDone(0), m_InUpdateRecvs(0), m_IdleTimeoutA(0),
      m_IdleTimeoutB(0), m_SocketCreated(false), m_QueueBudget(0), m_QueueBudgetBytes(0),
      m_QueuedMessages(0), m_QueuedBytes(0), m_UnheardPerHost(1) {
    m_Events.m_Events.Init(64, 64);
    for (PumperEventQueue::Handler& handler : m_Events.m_Handlers) handler = {nullptr, nullptr};
}

Pumper::~Pumper() {
    Stop();
}

// ---------------------------------------------------------------------------------------------
// Start and stop

bool Pumper::Start(const PumperSettings& settings, MessagePool* pool, K_Thread* owner) {
    // Everything is built while the state is still Stopped, and the state changes only once all
    // parts exist. A failure on the way ends in Stop, which copes with a half-built Pumper. A
    // second Start without a Stop between is refused and leaves the running one untouched.
    Hold hold(*this);
    if (m_State != Stopped) return false;
    if (!settings.IsValid() || !pool) {
        Stop();
        return false;
    }
    // Stop leaves undelivered events in the queue, so that DispatchEvents can still report them.
    // They are dropped here, together with the old handlers, which is why handlers have to be set
    // again after every Start.
    m_Events.m_Events.RemoveAll();
    for (PumperEventQueue::Handler& handler : m_Events.m_Handlers) handler = {nullptr, nullptr};
    m_Random.Seed(K_GetTickCount());
    // Every buffer must hold the longest packet: a full payload with its header, or the
    // longest control packet.
    if (pool->GetBlockSize() <
        LargerOf(settings.m_MaxPayload + kReliableHeaderSize, kConnectConfirmSize)) {
        Stop();
        return false;
    }
    m_Settings = settings;
    m_pPool = pool;
    m_Log = settings.m_Log;
    m_MaxPayload = settings.m_MaxPayload;
    m_PostedRecvs = settings.m_PostedRecvs;

    bool ok = true;
    if (owner) {
        m_pOwner = owner;
        owner->SetHold();
        m_OwnerCallback = owner->AddCallback(OwnerUpdateThunk, this, nullptr);
    }
    // Without a transport there is no socket: the state becomes RunningLocal further down, where
    // OpenLoopback still works but Connect and the direct sends, which ask for Running, are
    // refused.
    if (settings.m_Transport != kNetTransportNone) {
        m_pSocket = K_New<DGramSocket>();
        m_SocketParams = DGramSocketParams{};
        m_SocketParams.m_Transport = settings.m_Transport;
        m_SocketParams.m_Port = settings.m_Port;
        m_SocketParams.m_MaxDatagram =
            LargerOf(settings.m_MaxPayload + kReliableHeaderSize, kConnectConfirmSize);
        m_SocketParams.m_SocketRecords = settings.m_SocketRecords;
        m_SocketParams.m_SocketSendQueue = settings.m_SocketSendQueue;
        m_SocketParams.m_SocketRecvQueue = settings.m_SocketRecvQueue;
        m_SocketParams.m_SocketBufferBytes = settings.m_SocketBufferBytes;
        m_SocketParams.m_pPool = pool;
        m_SocketParams.m_Log = settings.m_Log;
        // The thunk returns nothing, so its result comes back through this member. It is read
        // right after the call, so RunOnThread must have finished the thunk by the time it
        // returns.
        m_SocketCreated = false;
        if (owner)
            owner->RunOnThread(CreateSocketThunk, this, nullptr);
        else
            CreateSocketThunk(this, nullptr);
        ok = m_SocketCreated;
    }
    if (ok) {
        m_IoRecordCount = settings.m_IoRecords;
        // A record's m_State names the list it is on: 0 free, 1 waiting to be sent, 2 being sent,
        // 3 posted as a receive, 4 holding a direct packet for the user. The zeroed memory starts
        // every record as free. Completions compare the state before they touch a record.
        m_pIoRecords = static_cast<IoRecord*>(K_AllocZeroed(m_IoRecordCount, sizeof(IoRecord)));
        // Apart from the posted receives, each list can hold all records, so an AddTail cannot be
        // refused and its result is not looked at. The posted list is smaller, and UpdateRecvs
        // checks its count before each add.
        m_IoFree.Init(m_IoRecordCount);
        m_SendQueue.Init(m_IoRecordCount);
        m_Sending.Init(m_IoRecordCount);
        m_PostedRecvList.Init(m_PostedRecvs);
        m_ReceivedDirect.Init(m_IoRecordCount);
        for (uint32_t i = 0; i < m_IoRecordCount; ++i) {
            m_pIoRecords[i].m_Index = i;
            m_IoFree.AddTail(&m_pIoRecords[i]);
        }
        m_SerialCounter = m_Random.NextBelow(32767);
        m_SlotCount = settings.m_MaxConnections;
        m_pSlots = static_cast<Slot*>(K_AllocZeroed(m_SlotCount, sizeof(Slot)));
        m_FreeSlots.Init(m_SlotCount);
        m_ActiveSlots.Init(m_SlotCount);
        m_ReservedSlots.Init(m_SlotCount);
        // The loop ends at the first connection that cannot be created. That slot is still put on
        // the free list, and the slots after it keep the null connection of the zeroed memory
        // until Stop frees the array.
        for (uint32_t i = 0; i < m_SlotCount && ok; ++i) {
            Slot& slot = m_pSlots[i];
            slot.m_Index = i;
            slot.m_Generation = m_Random.NextBelow(32767);
            slot.m_pConn = K_New<PumperConn>();
            PumperConnParams params{m_pSocket,
                                    this,
                                    pool,
                                    i,
                                    settings.m_MaxPayload,
                                    settings.m_ConnectTimeout,
                                    settings.m_RetryInterval,
                                    settings.m_SpareTimeout,
                                    settings.m_PacketRecords,
                                    settings.m_SendSlots,
                                    settings.m_RecvSlots,
                                    settings.m_InitialRtt,
                                    settings.m_RttSmoothing,
                                    settings.m_MaxResendTimeout,
                                    settings.m_MinAckDelay,
                                    settings.m_Log,
                                    settings.m_GiveUpTimeout,
                                    settings.m_FirstMessageTimeout};
            ok = slot.m_pConn->Create(params);
            // List 0 is the free list, as in MoveSlot. The first add is done by hand, because
            // MoveSlot begins by removing the slot from the list it is on.
            slot.m_List = 0;
            m_FreeSlots.AddTail(&slot);
        }
    }
    if (ok) {
        m_QueuedMessages = m_QueuedBytes = 0;
        m_QueueBudgetBytes = settings.m_QueueBudgetBytes;
        m_QueueBudget = settings.m_QueueBudget;
        // A budget set by the caller is taken as it is. When none is set and the pool reports a
        // negative free count, the budget stays 0, which ConnWithinBudget reads as no limit on
        // messages.
        if (m_QueueBudget == 0 && pool->GetFreeCount() >= 0) {
            // Kept back from the budget: the receives and connectionless sends (one message per
            // I/O record), and each slot's guaranteed data and its handshake and acknowledgement
            // packets.
            uint32_t total = pool->GetMessageCount();
            uint64_t reserve = uint64_t(m_IoRecordCount) +
                               uint64_t(m_SlotCount) * (kQueueGuaranteed + kControlReserve);
            // The reserve may take no more than half the pool, or a small pool with many slots
            // would leave no budget, or wrap below zero. With 1000 messages and a computed reserve
            // of 700, 500 are kept back and the budget is 500.
            if (reserve > total / 2) reserve = total / 2;
            m_QueueBudget = total - uint32_t(reserve);
        }
        // By default one host may hold half the slots with silent connections, but at least 2: 8
        // slots give 4, and 3 slots give 2.
        m_UnheardPerHost = settings.m_UnheardPerHost ? settings.m_UnheardPerHost
                                                     : LargerOf(m_SlotCount / 2, 2);
        m_State = m_pSocket ? Running : RunningLocal;
        m_AcceptConnections = settings.m_AcceptConnections;
        m_AllowSameHost = settings.m_AllowSameHost;
        m_RequiredPort = settings.m_RequiredPort;
    }
    // The hold on the owner thread is lifted on success and failure alike, and before Stop, which
    // needs that thread to remove the callback and destroy the socket.
    if (owner) owner->ClearHold();
    if (!ok) Stop();
    return ok;
}

void Pumper::CreateSocketThunk(void* object, void*) {
    Pumper* pumper = static_cast<Pumper*>(object);
    pumper->m_SocketCreated = pumper->m_pSocket->Create(pumper->m_SocketParams);
}

void Pumper::DestroySocketThunk(void* object, void*) {
    static_cast<Pumper*>(object)->m_pSocket->Destroy();
}

// Passes 0, so the owner thread's callback only pumps. Handlers run where somebody calls
// DispatchEvents, or Update with a nonzero argument.
void Pumper::OwnerUpdateThunk(void* object, void*) {
    static_cast<Pumper*>(object)->Update(0);
}

// The socket is destroyed outside the lock (on the owner thread when there is one); its
// abandoned operations complete with failure and find the Pumper stopped, so they only give
// their messages back to the pool, which is forgotten last.
void Pumper::Stop() {
    m_Lock.Enter();
    // The connections are deleted while the socket, the pool and the I/O records still exist. From
    // here m_pSlots is null, so FindConn finds nothing and ConnSendComplete gives late messages
    // straight back to the pool.
    if (m_pSlots) {
        for (uint32_t i = 0; i < m_SlotCount; ++i) K_Delete(m_pSlots[i].m_pConn);
        K_Free(m_pSlots);
        m_pSlots = nullptr;
    }
    m_SlotCount = 0;
    m_FreeSlots.Init(0);
    m_ActiveSlots.Init(0);
    m_ReservedSlots.Init(0);
    // Packets still waiting in the send queue, such as rejections, are handed to the socket one
    // last time. This comes before the state changes, so that a send completing at once still
    // frees its record in the normal way.
    if (m_pSocket && m_pIoRecords) UpdateSends(K_GetTickCount());
    m_State = Stopped;
    K_Thread* owner = m_pOwner;
    K_ThreadCallbackHandle callback = m_OwnerCallback;
    m_OwnerCallback = nullptr;
    m_Lock.Leave();

    // The owner thread runs its callbacks under its own lock and ours inside it: the callback is
    // removed without holding ours.
    if (owner) owner->RemoveCallback(callback);
    if (m_pSocket) {
        if (m_pOwner)
            m_pOwner->RunOnThread(DestroySocketThunk, this, nullptr);
        else
            m_pSocket->Destroy();
    }

    m_Lock.Enter();
    if (m_pSocket) {
        K_Delete(m_pSocket);
        m_pSocket = nullptr;
    }
    m_pOwner = nullptr;
    // ReleaseIoLists gives messages back through m_pPool, so the pool pointer may be cleared only
    // after it.
    ReleaseIoLists();
    m_pPool = nullptr;
    m_Log = nullptr;
    m_pLeaveDone = nullptr;
    m_pLeaveContext = nullptr;
    m_AcceptConnections = m_AllowSameHost = m_RequiredPort = 0;
    m_Lock.Leave();
}

void Pumper::ReleaseIoLists() {
    if (m_pIoRecords) {
        // Walks the array instead of the lists, so a record is covered whichever list it is on. A
        // completion that came after the stop has released its message itself and cleared the
        // pointer, so no message is released twice.
        for (uint32_t i = 0; i < m_IoRecordCount; ++i) {
            IoRecord& record = m_pIoRecords[i];
            if (record.m_pMessage && m_pPool) m_pPool->Release(record.m_pMessage);
            record.m_pMessage = nullptr;
        }
        K_Free(m_pIoRecords);
        m_pIoRecords = nullptr;
    }
    m_IoRecordCount = 0;
    m_IoFree.Init(0);
    m_SendQueue.Init(0);
    m_Sending.Init(0);
    m_PostedRecvList.Init(0);
    m_ReceivedDirect.Init(0);
}

// Starts an orderly end: every active connection is told to disconnect, and a later Update stops
// the Pumper and calls done once no slot is active. When already stopped, done is called at once,
// inside this call. A second call while leaving only replaces done and its context.
void Pumper::Leave(uint32_t detail, PumperLeaveCompletion done, void* context) {
    Hold hold(*this);
    if (m_State == Stopped) {
        if (done) done(context);
        return;
    }
    m_pLeaveDone = done;
    m_pLeaveContext = context;
    if (m_State == Leaving) return;
    m_State = Leaving;
    uint32_t now = K_GetTickCount();
    Slot* slot = m_ActiveSlots.GetHead();
    while (slot) {
        // The next slot is read first, because a connection that gives its slot back has it moved
        // to the free list, which changes m_pNext.
        Slot* next = slot->m_pNext;
        slot->m_pConn->Disconnect(now, kDisconnectClosedLocally, detail);
        slot = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Pumping

void Pumper::Update(int dispatchEvents) {
    // Events are delivered before the thread check, so any thread may dispatch them, while the
    // pumping below is done only on the owner thread when there is one.
    if (dispatchEvents) DispatchEvents();
    Hold hold(*this);
    if ((m_pOwner && !m_pOwner->IsCurrentThread()) || m_State == Stopped) return;
    uint32_t now = K_GetTickCount();
    if (m_State == Leaving && m_ActiveSlots.GetCount() == 0) {
        // Copied before Stop, which clears both members. The completion runs when the state is
        // already Stopped, so it may call Start again.
        PumperLeaveCompletion done = m_pLeaveDone;
        void* context = m_pLeaveContext;
        Stop();
        if (done) done(context);
        return;
    }
    // Sends go out before new receives are posted, and the connections come last, so that they
    // work with what this step has brought in. All of them share the one reading of the clock
    // taken above.
    UpdateSends(now);
    UpdateRecvs(now);
    if (m_pSocket) m_pSocket->Pump();
    Slot* slot = m_ActiveSlots.GetHead();
    // The state is looked at on every turn because Stop frees the slot array the loop walks
    // through.
    while (slot && m_State != Stopped) {
        Slot* next = slot->m_pNext;
        slot->m_pConn->Update(now);
        slot = next;
    }
}

// Works only between Start and Stop. One handler is kept per kind of event, so a second call for
// the same kind replaces the first.
void Pumper::SetHandler(uint32_t kind, PumperEventHandler function, void* context) {
    Hold hold(*this);
    if (m_State == Stopped || kind >= kPumperEventKinds) return;
    m_Events.m_Handlers[kind] = PumperEventQueue::Handler{function, context};
}

// Delivers the queued events in order, with the lock held during each handler. A handler may take
// the message of a received event with Receive or ReceiveDirect, passing the event's value as the
// node. Whatever it leaves is released right after it returns, so a message cannot be picked up
// later.
void Pumper::DispatchEvents() {
    Hold hold(*this);
    PumperEvent event;
    while (m_Events.m_Events.RemoveHead(&event)) {
        if (event.m_Kind < kPumperEventKinds) {
            const PumperEventQueue::Handler& handler = m_Events.m_Handlers[event.m_Kind];
            if (handler.m_pFunction) handler.m_pFunction(event, handler.m_pContext);
        }
        // Checked after the handler, since the handler itself may have stopped the Pumper. The
        // remaining events are still delivered, but there is nothing left to release for them.
        if (m_State == Stopped) continue; // the messages went back with the connections
        if (event.m_Kind == kPumperEventReceived) {
            PumperConn* conn = FindConn(event.m_Id);
            if (conn && conn->HasReceived(event.m_Value))
                m_pPool->Release(conn->Receive(event.m_Value));
        } else if (event.m_Kind == kPumperEventDirect) {
            // A handler that took the packet through ReceiveDirect has freed the record, so its
            // state is no longer 4 and it must not be freed a second time.
            if (event.m_Value < m_IoRecordCount && m_pIoRecords[event.m_Value].m_State == 4) {
                IoRecord* record = &m_pIoRecords[event.m_Value];
                m_ReceivedDirect.Remove(record);
                FreeIoRecord(record);
            }
        }
    }
}

// The meaning of value depends on the kind: the largest payload for connected, the reason for
// disconnected, the connection's node for received, and the I/O record's index for a direct
// packet, which has no connection id.
void Pumper::QueueEvent(uint32_t kind, uint32_t id, uint32_t value, uint32_t detail) {
    m_Events.m_Events.AddTail(PumperEvent{kind, id, value, detail});
}

void Pumper::UpdateSends(uint32_t now) {
    (void)now;
    // Takes the packets in the order they were queued. Without a socket they are dropped and their
    // messages released.
    while (IoRecord* record = m_SendQueue.PopHead()) {
        if (!m_pSocket) {
            FreeIoRecord(record);
            continue;
        }
        // State and list are set before Send, because the socket may complete the send inside the
        // call and SendComplete accepts only a record in state 2.
        record->m_State = 2;
        m_Sending.AddTail(record);
        if (!m_pSocket->Send(record->m_pMessage,
                             IoCompletion{SendCompleteThunk, this, record->m_Index})) {
            // Send must not call the completion when it returns false, or the record would be
            // freed twice. The failed packet is dropped, and the rest stay queued for the next
            // Update.
            m_Sending.Remove(record);
            FreeIoRecord(record);
            NET_LOG(m_Log, "Pumper", "Pumper: SendTo() failed in Pumper::UpdateSends()");
            return;
        }
    }
}

void Pumper::SendCompleteThunk(bool ok, NetMessage* message, void* context, uint64_t user) {
    static_cast<Pumper*>(context)->SendComplete(ok, message, uint32_t(user));
}

void Pumper::SendComplete(bool ok, NetMessage* message, uint32_t index) {
    Hold hold(*this);
    // The completion carries an index, not a pointer, because the record array may be gone when it
    // arrives: the count is then 0 and no record is found. On a mismatch only the message is
    // returned, and a pointer to it is cleared so that ReleaseIoLists does not release it again.
    IoRecord* record = index < m_IoRecordCount ? &m_pIoRecords[index] : nullptr;
    if (m_State == Stopped || !record || record->m_State != 2 || record->m_pMessage != message) {
        if (m_pPool) m_pPool->Release(message);
        if (record && record->m_pMessage == message) record->m_pMessage = nullptr;
        return;
    }
    if (!ok) NET_LOG(m_Log, "Pumper", "Pumper:  Send failure indicated in Pumper::SendComplete().");
    m_Sending.Remove(record);
    FreeIoRecord(record);
}

void Pumper::ConnSendCompleteThunk(bool ok, NetMessage* message, void* context, uint64_t user) {
    static_cast<Pumper*>(context)->ConnSendComplete(ok, message, user);
}

void Pumper::ConnSendComplete(bool ok, NetMessage* message, uint64_t user) {
    Hold hold(*this);
    uint32_t slot = uint32_t(user >> 32);
    if (m_State == Stopped || !m_pSlots || slot >= m_SlotCount) {
        if (m_pPool) m_pPool->Release(message);
        return;
    }
    // The low half of the number is the connection's own record, which only the connection can
    // interpret.
    m_pSlots[slot].m_pConn->OnSendComplete(ok, message, uint32_t(user));
}

IoCompletion Pumper::MakeConnCompletion(uint32_t slot, uint32_t record) {
    // The slot goes in the upper 32 bits and the connection's record in the lower: slot 3 with
    // record 7 gives 0x0000000300000007. ConnSendComplete takes it apart again.
    return IoCompletion{ConnSendCompleteThunk, this, uint64_t(slot) << 32 | record};
}

bool Pumper::ConnWithinBudget(uint32_t bytes) const {
    // A limit of 0 means no limit, for messages and bytes separately. With a byte budget of 1000
    // and 900 queued, 100 more bytes pass and 101 do not. The sum is taken in 64 bits so that it
    // cannot wrap.
    if (m_QueueBudget && m_QueuedMessages >= m_QueueBudget) return false;
    return !m_QueueBudgetBytes || uint64_t(m_QueuedBytes) + bytes <= m_QueueBudgetBytes;
}

void Pumper::ConnQueued(uint32_t bytes) {
    ++m_QueuedMessages;
    m_QueuedBytes += bytes;
}

// Must be given the same byte count as the matching ConnQueued. Both totals stop at 0 instead of
// wrapping, since a wrapped total would block every later send that asks for the budget.
void Pumper::ConnUnqueued(uint32_t bytes) {
    if (m_QueuedMessages) --m_QueuedMessages;
    m_QueuedBytes = m_QueuedBytes > bytes ? m_QueuedBytes - bytes : 0;
}

uint32_t Pumper::GetQueuedMessages() {
    Hold hold(*this);
    return m_QueuedMessages;
}

uint32_t Pumper::GetQueuedBytes() {
    Hold hold(*this);
    return m_QueuedBytes;
}

uint32_t Pumper::GetQueueBudget() {
    Hold hold(*this);
    return m_QueueBudget;
}

// A receive that completes at once lets the loop post the next one; one left pending at the
// socket ends the pass (DGramSocket::Pump completes it later).
void Pumper::UpdateRecvs(uint32_t now) {
    // Receives go on while leaving, as connections may still be active then.
    if (!m_pSocket || (m_State != Running && m_State != Leaving)) return;
    // Tells RecvComplete that it is running inside this pass, which then posts the next receive
    // itself.
    ++m_InUpdateRecvs;
    // Set to 1 to let the first turn run, cleared before each receive and set again by
    // RecvComplete. With four receives allowed and two datagrams waiting, turns one and two
    // complete at once, the third stays pending and the loop ends with one posted.
    m_RecvDone = 1;
    for (uint32_t handled = 0;
         handled < kMaxRecvsPerUpdate && m_RecvDone && m_PostedRecvList.GetCount() < m_PostedRecvs;
         ++handled) {
        m_RecvDone = 0;
        NetMessage* message = m_pPool->Lock(m_MaxPayload + kReliableHeaderSize);
        if (!message) {
            NET_LOG(m_Log, "Pumper", "Pumper: Message pool Lock() failed in Pumper::UpdateRecvs()");
            break;
        }
        IoRecord* record = m_IoFree.PopHead();
        if (!record) {
            m_pPool->Release(message);
            NET_LOG(m_Log, "Pumper",
                    "Pumper: m_IOFreeList.RemoveHead() failed in Pumper::UpdateRecvs()");
            break;
        }
        // As in UpdateSends, the record must be ready before the call, since RecvFrom may complete
        // inside it and RecvComplete checks for state 3.
        record->m_State = 3;
        record->m_Time = now;
        record->m_pMessage = message;
        m_PostedRecvList.AddTail(record);
        if (!m_pSocket->RecvFrom(message, IoCompletion{RecvCompleteThunk, this, record->m_Index})) {
            m_PostedRecvList.Remove(record);
            FreeIoRecord(record);
            NET_LOG(m_Log, "Pumper", "Pumper: RecvFrom() failed in Pumper::UpdateRecvs()");
            break;
        }
    }
    --m_InUpdateRecvs;
}

void Pumper::RecvCompleteThunk(bool ok, NetMessage* message, void* context, uint64_t user) {
    static_cast<Pumper*>(context)->RecvComplete(ok, message, uint32_t(user));
}

// Sorts a finished receive by the first byte of the datagram. Each branch takes the record off the
// posted list before it frees or reuses it and sets m_RecvDone, so that a running pass posts
// another receive.
void Pumper::RecvComplete(bool ok, NetMessage* message, uint32_t index) {
    Hold hold(*this);
    uint32_t now = K_GetTickCount();
    IoRecord* record = index < m_IoRecordCount ? &m_pIoRecords[index] : nullptr;
    if (m_State == Stopped || !record || record->m_State != 3 || record->m_pMessage != message) {
        if (m_pPool) m_pPool->Release(message);
        if (record && record->m_pMessage == message) record->m_pMessage = nullptr;
        return;
    }
    const uint8_t* data = message->m_pBuffer + message->m_Start;
    uint32_t length = message->m_End - message->m_Start;
    // Points into the message, so it is valid only until the message is released or handed on.
    const NetAddress* from = &message->m_Address;
    if (!ok) {
        NET_LOG(m_Log, "Pumper", "Pumper:  Recv failure indicated in Pumper::RecvComplete().");
    } else if (length == 0) {
        RefusePacket(from, "empty datagram", 0);
    } else {
        uint8_t type = data[0];
        if (type >= uint8_t(PumperPacketType::ConnectAccept) && type < kPumperTypeCount) {
            uint32_t id = 0;
            bool routed = ReadConnectionId(data, length, &id, from) &&
                          ((id & 0xFFFF) < m_SlotCount ||
                           RefusePacket(from, "connection id names no connection slot", 1));
            if (routed) {
                m_PostedRecvList.Remove(record);
                // The message goes on to the connection, so it is detached first; FreeIoRecord
                // would otherwise release it to the pool. The full id goes with it, as the slot
                // may by now serve a later connection than the one the packet names.
                record->m_pMessage = nullptr;
                FreeIoRecord(record);
                m_RecvDone = 1;
                m_pSlots[id & 0xFFFF].m_pConn->Dispatch(now, PumperPacketType(type), id, message);
                return;
            }
        } else if (type == uint8_t(PumperPacketType::Direct)) {
            const uint8_t* payload = nullptr;
            uint16_t payloadLength = 0;
            m_PostedRecvList.Remove(record);
            if (ReadDirect(data, length, m_MaxPayload, &payload, &payloadLength, from)) {
                // Moves the start of the message past the header, so that the user gets only the
                // payload. The record keeps the message and stays out of the free list until
                // ReceiveDirect or DispatchEvents lets it go.
                m_pPool->Consume(message, kDirectHeaderSize);
                record->m_State = 4;
                record->m_Time = now;
                m_ReceivedDirect.AddTail(record);
                QueueEvent(kPumperEventDirect, kPumperNoConnection, record->m_Index, 0);
            } else {
                FreeIoRecord(record);
            }
            m_RecvDone = 1;
            return;
        } else if (type == uint8_t(PumperPacketType::Reject)) {
            PktReject reject;
            // Stale or forged rejections reach nobody: the full id and the source must match.
            if (ReadReject(data, length, &reject, from)) {
                PumperConn* conn = FindConn(reject.m_Id);
                if (conn && conn->GetPeerAddressRef() == message->m_Address)
                    conn->OnReject(reject.m_Serial, reject.m_Reason);
                else
                    RefusePacket(from, "Reject names no connection to its sender", 2);
            }
            m_PostedRecvList.Remove(record);
            FreeIoRecord(record);
            m_RecvDone = 1;
            return;
        } else if (type == uint8_t(PumperPacketType::ConnectRequest)) {
            PktConnectRequest request;
            bool valid = ReadConnectRequest(data, length, &request, from);
            // The address is copied because freeing the record releases the message it lies in.
            // Freeing comes before Admit so that a rejection, which needs a message and a record
            // of its own, can use these when none are left.
            NetAddress source = message->m_Address;
            m_PostedRecvList.Remove(record);
            FreeIoRecord(record);
            if (valid) Admit(now, request, source);
            m_RecvDone = 1;
            return;
        } else {
            NET_LOG(m_Log, "Pumper",
                    "Pumper:  Unknown packet type received in Pumper::RecvComplete().");
            RefusePacket(from, "unknown packet type", 0);
        }
    }
    // Failed, empty or dropped: the receive is posted again. Inside the receive pass the pass
    // itself does that; calling it from here would recurse once per bad datagram waiting.
    m_PostedRecvList.Remove(record);
    FreeIoRecord(record);
    if (m_InUpdateRecvs)
        m_RecvDone = 1;
    else
        UpdateRecvs(now);
}

// Decides on a request to connect. A request already being served, with the same address, id and
// serial, only has its accept sent again and takes no second slot. Otherwise the checks run from
// version to free slot, and the first that fails answers with its own reason.
void Pumper::Admit(uint32_t now, const PktConnectRequest& request, const NetAddress& source) {
    if (request.m_Version != kPumperProtocolVersion) {
        SendRejectionPacket(source, kRejectWrongVersion, request.m_Id, request.m_Serial);
        return;
    }
    uint32_t accepting = 0;
    PumperConn* oldestAccepting = nullptr; // active slots are in order of opening
    for (Slot* slot = m_ActiveSlots.GetHead(); slot; slot = slot->m_pNext) {
        PumperConn* conn = slot->m_pConn;
        if (conn->GetPeerAddressRef() == source && conn->GetPeerId() == request.m_Id &&
            conn->GetPeerSerial() == request.m_Serial) {
            conn->ResendAccept(now);
            return;
        }
        if (conn->GetState() == PumperConn::Accepting) {
            ++accepting;
            if (!oldestAccepting) oldestAccepting = conn;
        }
    }
    if (!m_AcceptConnections) {
        SendRejectionPacket(source, kRejectNotAccepting, request.m_Id, request.m_Serial);
        return;
    }
    if (m_RequiredPort && source.GetPort() != m_RequiredPort) {
        SendRejectionPacket(source, kRejectWrongPort, request.m_Id, request.m_Serial);
        return;
    }
    if (!m_AllowSameHost) {
        // Only connections that are open count as the same host. Half-open ones do not, so an
        // unconfirmed request cannot lock out a real peer at that address.
        for (Slot* slot = m_ActiveSlots.GetHead(); slot; slot = slot->m_pNext) {
            int32_t state = slot->m_pConn->GetState();
            if ((state == PumperConn::Connected || state == PumperConn::Loopback) &&
                slot->m_pConn->GetPeerAddressRef().SameHost(source)) {
                SendRejectionPacket(source, kRejectSameHost, request.m_Id, request.m_Serial);
                return;
            }
        }
    }
    // Half-open connections may take at most half the slots: requests from addresses that never
    // confirm cannot crowd out the connections this side opens or has open. A request needs no
    // answer to be sent, so its address may be forged: when the half-open slots are full the
    // oldest gives way to the newest, and a peer that confirms within its round trip gets in
    // however many requests others send.
    uint32_t halfOpenLimit = m_SlotCount / 2 ? m_SlotCount / 2 : 1;
    // With 8 slots the limit is 4, and a fifth half-open request displaces the oldest. With a
    // single slot the limit is 1, since half of it would be 0.
    if (accepting >= halfOpenLimit && oldestAccepting) oldestAccepting->CancelAccept();
    Slot* slot = TakeFreeSlot();
    if (!slot) {
        // Every slot taken: the oldest silent connection gives way when its host holds its full
        // share or it has been silent for a second, so that silent peers from many hosts cannot
        // keep out one that speaks at once; a peer in its first round trips keeps its slot.
        std::unordered_map<uint64_t, uint32_t> silentByHost;
        for (Slot* at = m_ActiveSlots.GetHead(); at; at = at->m_pNext)
            if (at->m_pConn->IsSilent()) ++silentByHost[HostKey(at->m_pConn->GetPeerAddressRef())];
        // With a share of 4, a host with one connection silent for 200 ms is passed over, while
        // the oldest of a host holding four gives way at once. The loop ends after one, as that is
        // enough and the slot has moved to another list.
        for (Slot* at = m_ActiveSlots.GetHead(); at; at = at->m_pNext) {
            PumperConn* conn = at->m_pConn;
            if (!conn->IsSilent()) continue;
            if (silentByHost[HostKey(conn->GetPeerAddressRef())] >= m_UnheardPerHost ||
                NetTicksSince(conn->GetStateTime(), now) >= kSilentGraceMs) {
                GiveWay(conn);
                break;
            }
        }
        slot = TakeFreeSlot();
    }
    if (!slot) {
        SendRejectionPacket(source, kRejectNoFreeSlot, request.m_Id, request.m_Serial);
        return;
    }
    // The slot must be on the active list before the connection starts, because FindConn and
    // ConnReleaseSlot look only at active slots.
    MoveSlot(slot, 1);
    ConnIds ids = MakeConnIds(slot);
    slot->m_pConn->SetIdleTimeouts(m_IdleTimeoutA, m_IdleTimeoutB);
    slot->m_pConn->StartAccept(now, ids, source, request.m_Id, request.m_Serial);
}

// Connections that brought no message yet are limited per host: one machine that opens many and
// says nothing cannot hold more than its share of the slots. It is checked when a peer confirms,
// as a request may come from a forged address and a confirmation cannot. A connection has its
// first round trips to speak: once its host's share is taken, the oldest gives way to the next
// when it has been silent for a second, and until then the confirmation is ignored (the peer
// sends it again, as after a loss).
bool Pumper::ConnMayConnect(const PumperConn* conn, uint32_t now) {
    uint32_t silent = 0;
    PumperConn* oldest = nullptr;
    for (Slot* at = m_ActiveSlots.GetHead(); at; at = at->m_pNext)
        if (at->m_pConn != conn && at->m_pConn->IsSilent() &&
            at->m_pConn->GetPeerAddressRef().SameHost(conn->GetPeerAddressRef())) {
            ++silent;
            if (!oldest) oldest = at->m_pConn;
        }
    // The connection asking is not counted itself. With a share of 4, three other silent ones let
    // it in. With four, it is refused while the oldest has been silent for 400 ms, and let in at
    // the oldest's cost after 1200 ms.
    if (silent < m_UnheardPerHost || !oldest) return true;
    if (NetTicksSince(oldest->GetStateTime(), now) < kSilentGraceMs) return false;
    GiveWay(oldest);
    return true;
}

// A half-open connection is dropped without a word (its peer may be forged); a connected one
// is aborted, so that its peer learns it is gone.
void Pumper::GiveWay(PumperConn* conn) {
    if (conn->GetState() == PumperConn::Accepting)
        conn->CancelAccept();
    else
        conn->Abort(kDisconnectAbortedLocally, 0);
}

// ---------------------------------------------------------------------------------------------
// Connectionless packets

bool Pumper::QueueConnectionless(const NetAddress& address, const uint8_t* header,
                                 uint32_t headerLength, const NetPayload& payload,
                                 const char* lockText, const char* recordText,
                                 const char* sourceFile) {
    // Builds the whole packet in one message and puts it on the send queue; the socket sees it
    // only in UpdateSends. True therefore means queued, not sent. The lock must already be held,
    // as none is taken here. The payload is copied, so the caller keeps its data.
    if (!m_pPool || !m_pIoRecords) return false;
    NetMessage* message = m_pPool->Lock(m_MaxPayload + kReliableHeaderSize);
    if (!message) {
        NET_LOG(m_Log, sourceFile, "%s", lockText);
        return false;
    }
    IoRecord* record = m_IoFree.PopHead();
    if (!record) {
        m_pPool->Release(message);
        NET_LOG(m_Log, sourceFile, "%s", recordText);
        return false;
    }
    int ok = m_pPool->Write(message, header, headerLength, 1);
    if (payload.m_pChain) {
        for (const NetMessage* pPiece = payload.m_pChain; pPiece && ok; pPiece = pPiece->m_pNext)
            ok = m_pPool->Write(message, pPiece->m_pBuffer + pPiece->m_Start,
                                pPiece->m_End - pPiece->m_Start, 1);
    } else if (payload.m_Length) {
        ok = ok && m_pPool->Write(message, payload.m_pData, payload.m_Length, 1);
    }
    // Attached before the result is tested, so that on failure FreeIoRecord returns both the
    // record and the message.
    record->m_pMessage = message;
    if (!ok) {
        FreeIoRecord(record);
        return false;
    }
    m_pPool->SetAddress(message, address);
    record->m_State = 1;
    record->m_Time = K_GetTickCount();
    m_SendQueue.AddTail(record);
    return true;
}

bool Pumper::SendConnectionlessPacket(const NetAddress& address, const uint8_t* data,
                                      uint32_t length) {
    // The data is a complete packet with its own header, so it is passed as the header and the
    // payload stays empty.
    if (!m_pSocket) return false;
    return QueueConnectionless(
        address, data, length, NetPayload{nullptr, 0, nullptr},
        "Pumper: Message pool Lock() failed in Pumper::SendConnectionlessPacket(), out of message "
        "pool space!",
        "Pumper: m_IOFreeList.RemoveHead() failed in Pumper::SendConnectionlessPacket(), no free "
        "buffers!",
        "Pumper_Send");
}

bool Pumper::SendRejectionPacket(const NetAddress& address, uint8_t reason, uint32_t id,
                                 uint32_t serial) {
    // The id and serial of the refused request are sent back, so that the peer can tell which of
    // its attempts was turned down.
    uint8_t packet[kRejectSize];
    uint32_t length = WriteReject(packet, PktReject{reason, id, serial});
    return QueueConnectionless(
        address, packet, length, NetPayload{nullptr, 0, nullptr},
        "Pumper: Message pool Lock() failed in Pumper::SendRejectionPacket()",
        "Pumper: m_IOFreeList.RemoveHead() failed in "
        "Pumper::SendRejectionPacket()",
        "Pumper_Send");
}

bool Pumper::SendDirect(const NetAddress& address, const void* data, uint32_t length) {
    Hold hold(*this);
    // The length is checked before it is narrowed to 16 bits for the header. IsValid keeps the
    // largest payload at 65526, so an accepted length always fits.
    if (m_State != Running || length > m_MaxPayload) return false;
    uint8_t header[kDirectHeaderSize];
    WriteDirectHeader(header, uint16_t(length));
    return QueueConnectionless(
        address, header, kDirectHeaderSize, NetPayload::Flat(data, length),
        "Pumper: Message pool Lock() failed in Pumper::SendConnectionlessPacket(), out of message "
        "pool space!",
        "Pumper: m_IOFreeList.RemoveHead() failed in Pumper::SendConnectionlessPacket(), no free "
        "buffers!",
        "Pumper_Send");
}

bool Pumper::SendDirectList(const NetAddress& address, const NetMessage* chain) {
    Hold hold(*this);
    // The pieces are joined into one datagram, so the limit applies to their total. The chain is
    // only read and stays with the caller.
    NetPayload payload = NetPayload::Chain(chain);
    if (m_State != Running || payload.m_Length > m_MaxPayload) return false;
    uint8_t header[kDirectHeaderSize];
    WriteDirectHeader(header, uint16_t(payload.m_Length));
    return QueueConnectionless(
        address, header, kDirectHeaderSize, payload,
        "Pumper: Message pool Lock() failed in Pumper::SendConnectionlessPacket(), out of message "
        "pool space!",
        "Pumper: m_IOFreeList.RemoveHead() failed in Pumper::SendConnectionlessPacket(), no free "
        "buffers!",
        "Pumper_Send");
}

// Takes one direct packet: the oldest for kNoNode, otherwise the one whose record index came as
// the event's value. The caller then owns the message and must release it to the pool. Asking
// twice for the same node gives null the second time, unless the record has meanwhile received
// another packet.
NetMessage* Pumper::ReceiveDirect(uint32_t node) {
    Hold hold(*this);
    if (m_State != Running) return nullptr;
    IoRecord* record = nullptr;
    if (node == kNoNode)
        record = m_ReceivedDirect.GetHead();
    else if (node < m_IoRecordCount && m_pIoRecords[node].m_State == 4)
        record = &m_pIoRecords[node];
    if (!record) return nullptr;
    m_ReceivedDirect.Remove(record);
    NetMessage* message = record->m_pMessage;
    record->m_pMessage = nullptr;
    FreeIoRecord(record);
    return message;
}

// ---------------------------------------------------------------------------------------------
// Connections

bool Pumper::OpenLoopback(uint32_t* id) {
    Hold hold(*this);
    if (!IsRunning()) return false;
    Slot* slot = TakeFreeSlot();
    if (!slot) return false;
    MoveSlot(slot, 1);
    ConnIds ids = MakeConnIds(slot);
    *id = ids.m_Id;
    slot->m_pConn->StartLoopback(K_GetTickCount(), ids);
    return true;
}

bool Pumper::Connect(const NetAddress& address, uint32_t* id) {
    Hold hold(*this);
    // Asks for Running itself, since a connection to a peer needs the socket. True means that the
    // handshake has begun; whether the peer answers is reported later by an event.
    if (m_State != Running) return false;
    Slot* slot = TakeFreeSlot();
    if (!slot) return false;
    MoveSlot(slot, 1);
    ConnIds ids = MakeConnIds(slot);
    *id = ids.m_Id;
    slot->m_pConn->SetIdleTimeouts(m_IdleTimeoutA, m_IdleTimeoutB);
    slot->m_pConn->StartConnect(K_GetTickCount(), ids, address);
    return true;
}

bool Pumper::Disconnect(uint32_t id, uint32_t detail, int polite) {
    Hold hold(*this);
    if (!IsRunning()) return false;
    PumperConn* conn = FindConn(id);
    if (!conn) return false;
    // The polite way lets the connection run its own closing, the other aborts it. The two give
    // different reasons, while detail is passed on unchanged in both.
    if (polite)
        conn->Disconnect(K_GetTickCount(), kDisconnectClosedLocally, detail);
    else
        conn->Abort(kDisconnectAbortedLocally, detail);
    return true;
}

bool Pumper::Send(uint32_t id, const void* data, uint32_t length, int reliable) {
    Hold hold(*this);
    if (!IsRunning() || length > m_MaxPayload) return false;
    PumperConn* conn = FindConn(id);
    // Only the lowest bit of reliable counts: 1 and 3 ask for reliable delivery, 0 and 2 do not.
    // Data longer than the largest payload was refused above and is not split.
    return conn && conn->Send(K_GetTickCount(), NetPayload::Flat(data, length), reliable & 1);
}

bool Pumper::SendList(uint32_t id, const NetMessage* chain, int reliable) {
    Hold hold(*this);
    NetPayload payload = NetPayload::Chain(chain);
    if (!IsRunning() || payload.m_Length > m_MaxPayload) return false;
    PumperConn* conn = FindConn(id);
    return conn && conn->Send(K_GetTickCount(), payload, reliable & 1);
}

NetMessage* Pumper::Receive(uint32_t id, uint32_t node) {
    Hold hold(*this);
    if (!IsRunning()) return nullptr;
    // The message returned belongs to the caller, who has to release it, as DispatchEvents does
    // for those that no handler took.
    PumperConn* conn = FindConn(id);
    return conn ? conn->Receive(node) : nullptr;
}

bool Pumper::GetPeerAddress(uint32_t id, NetAddress* address) {
    Hold hold(*this);
    if (!IsRunning()) return false;
    PumperConn* conn = FindConn(id);
    return conn && conn->GetPeerAddress(address);
}

bool Pumper::IsConnected(uint32_t id) {
    Hold hold(*this);
    PumperConn* conn = FindConn(id);
    return conn &&
           (conn->GetState() == PumperConn::Connected || conn->GetState() == PumperConn::Loopback);
}

uint32_t Pumper::GetPing(uint32_t id) {
    Hold hold(*this);
    PumperConn* conn = FindConn(id);
    // 0xFFFFFFFF stands for an id that names no active connection, so that it cannot be mistaken
    // for a ping of 0.
    return conn ? conn->GetPing() : 0xFFFFFFFF;
}

uint32_t Pumper::GetUnackedCount(uint32_t id) {
    Hold hold(*this);
    PumperConn* conn = FindConn(id);
    return conn ? conn->GetUnackedCount() : 0xFFFFFFFF;
}

void Pumper::SetAcceptConnections(uint32_t flag) {
    Hold hold(*this);
    if (m_State != Running) return;
    m_AcceptConnections = flag;
    // Switching off also ends the handshakes under way. CancelAccept is called on every active
    // connection, so it must leave those that are not half-open as they are.
    if (flag) return;
    Slot* slot = m_ActiveSlots.GetHead();
    while (slot) {
        Slot* next = slot->m_pNext;
        slot->m_pConn->CancelAccept();
        slot = next;
    }
}

// Takes one slot out of use, so that 8 slots become 7 until RestoreSlot. An open connection named
// by id is closed first, which guarantees a free slot. With an unknown id a slot is still set
// aside if one is free.
bool Pumper::DropConnection(uint32_t id) {
    Hold hold(*this);
    if (!m_pSlots) return false;
    PumperConn* conn = FindConn(id);
    if (conn &&
        (conn->GetState() == PumperConn::Connected || conn->GetState() == PumperConn::Loopback)) {
        ConnReportDisconnected(conn, id, 1, 0);
        conn->Reset();
    }
    // The slot just given back went to the tail of the free list, so the one set aside here is
    // often another. Only the number of usable slots matters.
    Slot* slot = m_FreeSlots.GetHead();
    if (!slot) return false;
    MoveSlot(slot, 2);
    return true;
}

bool Pumper::RestoreSlot() {
    Hold hold(*this);
    Slot* slot = m_ReservedSlots.GetHead();
    if (!slot) return false;
    MoveSlot(slot, 0);
    return true;
}

bool Pumper::GetLocalAddress(uint32_t index, NetAddress* address) {
    Hold hold(*this);
    // Running implies that a socket exists, so the pointer needs no test of its own.
    return m_State == Running && m_pSocket->GetLocalAddress(index, address);
}

uint32_t Pumper::GetTransport() {
    Hold hold(*this);
    return m_State == Running ? m_pSocket->GetTransport() : 0;
}

uint16_t Pumper::GetPort() {
    Hold hold(*this);
    return m_pSocket ? m_pSocket->GetPort() : 0;
}

void Pumper::SetLossTest(uint32_t sendLossPercent, uint32_t recvLossPercent) {
    Hold hold(*this);
    if (m_pSocket) m_pSocket->SetLossTest(sendLossPercent, recvLossPercent);
}

void Pumper::SetIdleTimeouts(uint32_t a, uint32_t b) {
    Hold hold(*this);
    // Kept for connections opened later by Connect or Admit as well as set on the present ones.
    // Neither Start nor Stop resets the two values.
    m_IdleTimeoutA = a;
    m_IdleTimeoutB = b;
    for (Slot* slot = m_ActiveSlots.GetHead(); slot; slot = slot->m_pNext)
        slot->m_pConn->SetIdleTimeouts(a, b);
}

// ---------------------------------------------------------------------------------------------
// For the connections

void Pumper::ConnReportConnected(uint32_t id, uint32_t maxPayload) {
    // The Conn functions take no lock: connections call them while the Pumper is already running
    // them under its own.
    QueueEvent(kPumperEventConnected, id, maxPayload, 0);
}

void Pumper::ConnReportDisconnected(PumperConn* conn, uint32_t id, uint32_t reason,
                                    uint32_t detail) {
    // The slot is free again before the event is delivered. A handler can therefore no longer
    // reach the connection by this id, and the slot may already serve another one under a new id.
    QueueEvent(kPumperEventDisconnected, id, reason, detail);
    ConnReleaseSlot(conn);
}

void Pumper::ConnReleaseSlot(PumperConn* conn) {
    // Only active slots are searched, so giving back a connection that has already left the active
    // list does nothing.
    for (Slot* slot = m_ActiveSlots.GetHead(); slot; slot = slot->m_pNext) {
        if (slot->m_pConn == conn) {
            MoveSlot(slot, 0);
            return;
        }
    }
}

void Pumper::ConnReportReceived(uint32_t id, uint32_t node) {
    QueueEvent(kPumperEventReceived, id, node, 0);
}

// ---------------------------------------------------------------------------------------------
// Slots and records

PumperConn* Pumper::FindConn(uint32_t id) const {
    uint32_t index = id & 0xFFFF;
    if (!m_pSlots || index >= m_SlotCount) return nullptr;
    const Slot& slot = m_pSlots[index];
    // Comparing the full id catches old ones: after slot 5 moves from generation 3 to 4, id
    // 0x00030005 still leads to slot 5 but no longer equals its 0x00040005.
    if (slot.m_List != 1 || slot.m_pConn->GetState() == PumperConn::Free ||
        slot.m_pConn->GetOwnId() != id)
        return nullptr;
    return slot.m_pConn;
}

Pumper::Slot* Pumper::TakeFreeSlot() {
    // Only looks at the head. The caller has to take the slot with MoveSlot, or the next call
    // returns the same one.
    return m_FreeSlots.GetHead();
}

void Pumper::MoveSlot(Slot* slot, int32_t list) {
    // The order must match the values of m_List: 0 free, 1 active, 2 reserved. Adding at the tail
    // keeps the active list in order of opening, on which the search for the oldest connection
    // relies.
    NetRecordList<Slot>* lists[] = {&m_FreeSlots, &m_ActiveSlots, &m_ReservedSlots};
    lists[slot->m_List]->Remove(slot);
    slot->m_List = list;
    lists[list]->AddTail(slot);
}

ConnIds Pumper::MakeConnIds(Slot* slot) {
    ConnIds ids;
    // The index goes in the low half and the generation in the high half: slot 5 in generation 3
    // gives 0x00030005. The generation moves on with each use, so the next connection in the slot
    // gets a different id.
    ids.m_Id = slot->m_Index | slot->m_Generation << 16;
    ++slot->m_Generation;
    if (ids.m_Id == 0xFFFFFFFF) {
        ids.m_Id = slot->m_Index | slot->m_Generation << 16;
        ++slot->m_Generation;
    }
    ids.m_Serial = m_SerialCounter++;
    // Serial 0 is passed over, also when the counter comes round to it again.
    if (ids.m_Serial == 0) ids.m_Serial = m_SerialCounter++;
    ids.m_Key = m_Random.NextBelow(32767);
    if (ids.m_Key == 0) ids.m_Key = 1;
    ids.m_FirstSeq = m_Random.NextBelow(32767);
    ids.m_MaxPayload = m_MaxPayload;
    return ids;
}

void Pumper::FreeIoRecord(IoRecord* record) {
    // The record must already be off its former list, because AddTail overwrites its links.
    // Callers that pass the message on clear m_pMessage first, otherwise it is released here.
    if (record->m_pMessage && m_pPool) m_pPool->Release(record->m_pMessage);
    record->m_pMessage = nullptr;
    record->m_State = 0;
    m_IoFree.AddTail(record);
}
