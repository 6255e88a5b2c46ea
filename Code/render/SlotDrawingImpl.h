/*
 * Makes, finds and drops the drawn states behind the pooled-object drawings. Init sizes one state
 * per pool slot, StateFor hands a state out and wipes it when the slot's handle has changed, and
 * Shutdown frees them and forgets the model system, which makes IsReady false.
 */
#pragma once
// The operations of SlotDrawing that make and drop drawn states; included by the source file of
// each drawing, which instantiates them for its own types.
#include "render/SlotDrawing.h"

template <class Object, class State, class Sight, class Counts>
SlotDrawing<Object, State, Sight, Counts>::~SlotDrawing() {
    Shutdown();
}

template <class Object, class State, class Sight, class Counts>
int SlotDrawing<Object, State, Sight, Counts>::Init(ModelSystem* pModels,
                                                    const K_List<K_ArchiveNode*>* pArchives,
                                                    const DatLoader* pData) {
    // A repeated Init starts from nothing, and a failed one leaves the drawing not ready.
    Shutdown();
    if (!pModels) return 0;
    m_pModels = pModels;
    m_pArchives = pArchives;
    m_pData = pData;
    m_States.resize(m_SlotCount);
    m_Deferred.reserve(m_SlotCount);
    return 1;
}

template <class Object, class State, class Sight, class Counts>
void SlotDrawing<Object, State, Sight, Counts>::Shutdown() {
    m_States.clear();
    m_States.shrink_to_fit();
    m_Deferred.clear();
    m_pModels = nullptr;
    m_pArchives = nullptr;
    m_pData = nullptr;
    m_Counts = Counts();
}

template <class Object, class State, class Sight, class Counts>
void SlotDrawing<Object, State, Sight, Counts>::Reset() {
    // The states are emptied in place and the vector keeps its size, so drawing goes on without
    // another Init.
    for (State& state : m_States) state = State();
    m_Deferred.clear();
}

template <class Object, class State, class Sight, class Counts>
void SlotDrawing<Object, State, Sight, Counts>::SetModelDetail(int level) {
    m_ModelDetail = level < 0 ? 0 : level;
    for (State& state : m_States) state.ForgetModel();
}

template <class Object, class State, class Sight, class Counts>
State* SlotDrawing<Object, State, Sight, Counts>::StateFor(const Object* pObject, int* pFresh) {
    const uint32_t slot = GetHandleSlot(pObject->GetHandle());
    if (pFresh) *pFresh = 0;
    if (slot >= m_States.size()) return nullptr;
    State& state = m_States[slot];
    // A reused slot comes with a different handle, so the newcomer inherits no model, animation or
    // failed-load mark.
    if (state.m_Handle != pObject->GetHandle()) {
        state = State();
        state.m_Handle = pObject->GetHandle();
        if (pFresh) *pFresh = 1;
    }
    return &state;
}
