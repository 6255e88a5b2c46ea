/*
 * Stores bindings per context id and copies one context's bindings into the input library's slots
 * whenever that context becomes live. The Bind calls only fill a context's record; SetContext,
 * PushContext and PopContext move the stack top and then go through Activate, which alone installs
 * callbacks. The library's slots are shared by the whole process, so a second instance that
 * activates a context replaces what the first one installed.
 */
#include "K_Input/InputBindingSet.h"

InputBindingSet::InputBindingSet() : m_Top(0), m_Stack{} {
    m_Contexts.Init();
}

InputBindingSet::~InputBindingSet() {
    // Clearing first empties the library's slots, so no callback stays behind with its user
    // pointer after the object is gone.
    ClearAllContexts();
    for (uint32_t i = 0; i < m_Contexts.GetCount(); ++i) delete m_Contexts.GetData()[i];
    m_Contexts.Free();
}

InputBindingSet::Context* InputBindingSet::Entry(uint32_t id) {
    // Ids index the array directly, so unused ids below the highest one leave null entries, which
    // the walks have to allow for.
    Context** ppEntry = m_Contexts.GetAtGrow(id);
    if (!*ppEntry) *ppEntry = new Context;
    return *ppEntry;
}

InputBindingSet::KeyNode* InputBindingSet::BindKey(uint32_t context, uint32_t keyCode,
                                                   uint32_t kind, uint32_t modifierMask,
                                                   K_KeyCallback callback, void* pUser) {
    if (!callback || keyCode >= kInputKeyCount) return nullptr;
    KeyBinding binding{};
    binding.m_KeyCode = keyCode;
    binding.m_ModifierMask = modifierMask;
    binding.m_Kind = kind;
    // The slot must be computed here exactly as in Activate: left Ctrl (0x01) with the down kind
    // gives combination 1, so slot 2; the up kind gives slot 3.
    const uint32_t slot = GetKeySlotIndex(modifierMask, kind);
    binding.m_Slots[slot].m_pCallback = callback;
    binding.m_Slots[slot].m_pUser = pUser;
    // Repeated bindings are appended, not replaced; Activate installs from head to tail, so the
    // latest one for the same key and slot wins.
    return Entry(context)->m_Keys.AddTail(binding);
}

InputBindingSet::MouseNode* InputBindingSet::BindMouseButton(uint32_t context, uint32_t button,
                                                             uint32_t kind,
                                                             K_ButtonCallback callback,
                                                             void* pUser) {
    if (!callback) return nullptr;
    return Entry(context)->m_Mice.AddTail(MouseBinding{button, kind, callback, pUser});
}

void InputBindingSet::BindCharacter(uint32_t context, K_CharacterCallback callback, void* pUser) {
    if (!callback) return;
    Context* pContext = Entry(context);
    pContext->m_pCharacter = callback;
    pContext->m_pCharacterUser = pUser;
}

void InputBindingSet::BindWheel(uint32_t context, K_MotionCallback callback, void* pUser) {
    if (!callback) return;
    Context* pContext = Entry(context);
    pContext->m_pMotion = callback;
    pContext->m_pMotionUser = pUser;
}

void InputBindingSet::SetContext(uint32_t id) {
    m_Top = 0;
    // Overwriting the bottom entry drops whatever was pushed before: a later PopContext has
    // nothing to return to.
    m_Stack[0] = id;
    Activate(id);
}

int InputBindingSet::PushContext(uint32_t id) {
    // The stack holds 32 entries; a deeper push would write past it.
    if (m_Top + 1 >= kStackSize) return 0;
    m_Stack[++m_Top] = id;
    Activate(id);
    return 1;
}

void InputBindingSet::PopContext() {
    // At the bottom there is no entry below to return to.
    if (m_Top == 0) return;
    --m_Top;
    Activate(m_Stack[m_Top]);
}

void InputBindingSet::ClearAllContexts() {
    ClearCharacterCallback();
    ClearMotionCallback();
    ClearKeySlots();
    ClearMouseButtonSlots();
    // The Context objects and the stack survive, so GetContext still returns the same id, now with
    // nothing bound.
    for (uint32_t i = 0; i < m_Contexts.GetCount(); ++i) {
        Context* pContext = m_Contexts.GetData()[i];
        if (!pContext) continue;
        pContext->m_pCharacter = nullptr;
        pContext->m_pCharacterUser = nullptr;
        pContext->m_pMotion = nullptr;
        pContext->m_pMotionUser = nullptr;
        pContext->m_Keys.RemoveAll();
        pContext->m_Mice.RemoveAll();
    }
}

void InputBindingSet::Activate(uint32_t id) {
    ClearCharacterCallback();
    ClearMotionCallback();
    ClearKeySlots();
    ClearMouseButtonSlots();
    // An id never registered leaves every callback empty: the game gets no input at all until
    // another context is made live.
    if (id >= m_Contexts.GetCount()) return;
    const Context* pContext = m_Contexts.GetData()[id];
    if (!pContext) return;
    if (pContext->m_pCharacter) SetCharacterCallback(pContext->m_pCharacter, pContext->m_pCharacterUser);
    if (pContext->m_pMotion) SetMotionCallback(pContext->m_pMotion, pContext->m_pMotionUser);
    for (const KeyNode* pNode = pContext->m_Keys.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        const KeyBinding& binding = pNode->m_Data;
        const uint32_t slot = GetKeySlotIndex(binding.m_ModifierMask, binding.m_Kind);
        // SetKeySlot refuses while the keyboard is not ready, and InitInput wipes all slots, so a
        // context has to be activated after InitInput to take effect.
        SetKeySlot(binding.m_KeyCode, binding.m_Kind, binding.m_ModifierMask,
                   binding.m_Slots[slot].m_pCallback, binding.m_Slots[slot].m_pUser);
    }
    for (const MouseNode* pNode = pContext->m_Mice.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        const MouseBinding& binding = pNode->m_Data;
        SetMouseButtonSlot(binding.m_Button, binding.m_Kind, binding.m_pCallback, binding.m_pUser);
    }
}
