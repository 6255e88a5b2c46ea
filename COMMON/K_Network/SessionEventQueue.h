#pragma once
// The session's event queue: what the peer-to-peer session tells the game, as (kind, value)
// pairs. Two lists: the general one (kinds 0-23), emptied whenever the session is pumped with
// dispatch, and the turn list (kinds 24-27), emptied only when a turn completes, so that every
// machine sees players joining or leaving, host changes and turn ends at the same turn.
// Owned by the session, used under its lock.
#include "k_standard/K_List.h"

#include <cstdint>

enum SessionEventKind : uint32_t {
    kSessionEventHosted = 0,
    kSessionEventJoinComplete = 1,
    kSessionEventJoinFailed = 2,
    kSessionEventPlayerAccepted = 3,
    kSessionEventPlayerLost = 4,
    kSessionEventHostKnown = 5,
    kSessionEventDescriptionChanged = 6,
    kSessionEventDataChanged = 7,
    kSessionEventPlayerDataChanged = 8,
    kSessionEventPlayerMessage = 9,
    kSessionEventTurnData = 10,
    kSessionEventTurnComplete = 11,
    kSessionEventConnectionless = 12,
    kSessionEventDestroyed = 13,
    kSessionEventStallCheckStarted = 14,
    kSessionEventStallCheckEnded = 15,
    kSessionEventFileOffered = 16,
    kSessionEventFileAccepted = 17,
    kSessionEventFileRefused = 18,
    kSessionEventFileReceived = 19,
    kSessionEventFileSent = 20,
    kSessionEventFileCancelled = 21,
    kSessionEventPlayerActive = 24, // turn events from here on
    kSessionEventPlayerLeft = 25,
    kSessionEventHostChanged = 26,
    kSessionEventTurnCompleted = 27,
};

constexpr uint32_t kSessionEventKinds = 28;
constexpr uint32_t kSessionFirstTurnEvent = 24;

using SessionEventCallback = void (*)(uint32_t kind, int32_t value, void* context);

struct SessionEvent {
    uint32_t m_Kind;
    int32_t m_Value;
};

class SessionEventQueue {
public:
    SessionEventQueue();

    void Reset(); // both lists emptied, every callback and context cleared
    void Post(uint32_t kind, int32_t value);
    bool SetCallback(uint32_t kind, SessionEventCallback callback, void* context); // kinds 0-27
    // Each event of the list in order, to its kind's callback; events of a kind without a
    // callback are dropped. Events posted by a callback meanwhile are dispatched in the same pass.
    void DispatchGeneral();
    void DispatchTurn();

    uint32_t GetGeneralCount() const { return m_General.GetCount(); }
    uint32_t GetTurnCount() const { return m_Turn.GetCount(); }

private:
    struct Slot {
        SessionEventCallback m_pCallback;
        void* m_pContext;
    };
    void Dispatch(K_List<SessionEvent>& list);

    K_List<SessionEvent> m_General;
    K_List<SessionEvent> m_Turn;
    Slot m_Callbacks[kSessionEventKinds];
};
