/*
 * Sorts posted session events by kind into two lists and hands them to per-kind callbacks when a
 * list is dispatched. Posting runs no callback itself, and both lists share one callback table.
 */
#include "K_Network/SessionEventQueue.h"

SessionEventQueue::SessionEventQueue() : m_General(32, 32), m_Turn(16, 16) {
    Reset();
}

void SessionEventQueue::Reset() {
    m_General.RemoveAll();
    m_Turn.RemoveAll();
    for (Slot& slot : m_Callbacks) slot = Slot{nullptr, nullptr};
}

void SessionEventQueue::Post(uint32_t kind, int32_t value) {
    SessionEvent event{kind, value};
    if (kind < kSessionFirstTurnEvent)
        m_General.AddTail(event);
    else
        m_Turn.AddTail(event);
}

bool SessionEventQueue::SetCallback(uint32_t kind, SessionEventCallback callback, void* context) {
    if (kind >= kSessionEventKinds) return false;
    m_Callbacks[kind] = Slot{callback, context};
    return true;
}

void SessionEventQueue::DispatchGeneral() {
    Dispatch(m_General);
}

void SessionEventQueue::DispatchTurn() {
    Dispatch(m_Turn);
}

void SessionEventQueue::Dispatch(K_List<SessionEvent>& list) {
    SessionEvent event;
    while (list.RemoveHead(&event)) {
        // Post accepts kinds of 28 and above unchecked and puts them in the turn list; they are
        // dropped here, before they could index past m_Callbacks.
        if (event.m_Kind >= kSessionEventKinds) continue;
        const Slot& slot = m_Callbacks[event.m_Kind];
        if (slot.m_pCallback) slot.m_pCallback(event.m_Kind, event.m_Value, slot.m_pContext);
    }
}
