#pragma once
// The input contexts: numbered sets of key, mouse-button, character and motion bindings, of
// which the one on top of a small stack is live. Making a context live clears every callback
// slot of the input library and installs that context's bindings, so nothing of the contexts
// below reaches a callback. The game's command maps derive from it and own their instance.
#include "K_Input/K_Input.h"
#include "k_standard/K_Array.h"
#include "k_standard/K_List.h"

#include <cstdint>

class InputBindingSet {
public:
    struct KeyBinding {
        uint32_t m_KeyCode;
        uint32_t m_ModifierMask;
        uint32_t m_Kind;
        // Only the slot of (mask, kind) is filled, in the input library's slot layout.
        struct {
            K_KeyCallback m_pCallback;
            void* m_pUser;
        } m_Slots[kInputKeySlots];
    };
    struct MouseBinding {
        uint32_t m_Button;
        uint32_t m_Kind;
        K_ButtonCallback m_pCallback;
        void* m_pUser;
    };
    using KeyNode = K_List<KeyBinding>::Node;
    using MouseNode = K_List<MouseBinding>::Node;

    static constexpr uint32_t kStackSize = 32;

    InputBindingSet();
    virtual ~InputBindingSet();
    InputBindingSet(const InputBindingSet&) = delete;
    InputBindingSet& operator=(const InputBindingSet&) = delete;

    // Registration never touches the live slots: a binding added to the live context takes
    // effect at its next activation.
    KeyNode* BindKey(uint32_t context, uint32_t keyCode, uint32_t kind, uint32_t modifierMask,
                     K_KeyCallback callback, void* pUser);
    MouseNode* BindMouseButton(uint32_t context, uint32_t button, uint32_t kind,
                               K_ButtonCallback callback, void* pUser);
    void BindCharacter(uint32_t context, K_CharacterCallback callback, void* pUser);
    void BindWheel(uint32_t context, K_MotionCallback callback, void* pUser);

    void SetContext(uint32_t id);
    // 0 when the stack is full: nothing changes.
    int PushContext(uint32_t id);
    void PopContext(); // at the bottom of the stack it does nothing
    uint32_t GetContext() const { return m_Stack[m_Top]; }
    void ClearAllContexts();

private:
    struct Context {
        K_CharacterCallback m_pCharacter = nullptr;
        void* m_pCharacterUser = nullptr;
        K_MotionCallback m_pMotion = nullptr;
        void* m_pMotionUser = nullptr;
        K_List<KeyBinding> m_Keys;
        K_List<MouseBinding> m_Mice;
        Context() : m_Keys(16, 16), m_Mice(4, 4) {}
    };

    Context* Entry(uint32_t id); // grows the array to hold id
    void Activate(uint32_t id);

    uint32_t m_Top;
    uint32_t m_Stack[kStackSize];
    K_Array<Context*> m_Contexts;
};
