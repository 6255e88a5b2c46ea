// The seven input contexts and their bindings.
#include "interface/InputCommandMaps.h"

#include "buildings/PlayerManager.h"
#include "interface/HelpPages.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "interface/KeyCommands.h"
#include "interface/KeyMap.h"
#include "interface/MessageList.h"
#include "world/GlobalSlot.h"

#include <cstdint>

namespace inputcommandmaps_internal {

// Fills the input library's binding sets, so that each context sends its mouse events, keys and
// characters to the right callback. Build clears every context and binds them again from a fixed
// table of interface keys, the key map's hot keys and the key-capture callback. Where a callback
// needs a target object or a hot key number, the user pointer carries it. Both m_bInGame and the
// capture callback are read while Build runs, so they have to be set before it.
GlobalSlot<InputCommandMaps> sInputCommandMaps;
K_KeyCallback sKeyCapture = nullptr;

// One key with one transition. Only the first m_MaskCount masks are bound; the count is needed
// because the unused entries are zero, and zero is itself a mask in use.
struct InterfaceKey {
    uint32_t m_Key;
    uint32_t m_Kind;
    uint32_t m_Masks[4];
    uint32_t m_MaskCount;
};
// LEFT, RIGHT, UP, DOWN, DELETE, BACK, HOME, END, INSERT, RETURN, ESCAPE, TAB, X, C, V, A.
const InterfaceKey kInterfaceKeys[] = {
    {0xCB, kInputDown, {0, 3, 12, 15}, 4}, {0xCD, kInputDown, {0, 3, 12, 15}, 4},
    {0xC8, kInputDown, {0, 3, 12, 15}, 4}, {0xD0, kInputDown, {0, 3, 12, 15}, 4},
    {0xD3, kInputDown, {0, 3}, 2},         {0x0E, kInputDown, {0, 3}, 2},
    {0xC7, kInputDown, {0, 12}, 2},        {0xCF, kInputDown, {0, 12}, 2},
    {0xD2, kInputDown, {3, 12}, 2},        {0x1C, kInputDown, {0, 3, 12}, 3},
    {0x1C, kInputUp, {0}, 1},              {0x01, kInputDown, {0}, 1},
    {0x0F, kInputDown, {0}, 1},            {0x2D, kInputDown, {3}, 1},
    {0x2E, kInputDown, {3}, 1},            {0x2F, kInputDown, {3}, 1},
    {0x1E, kInputDown, {3}, 1},
};
// Every combination of the three bit pairs 3, 12 and 48: 51 is 48 + 3, 63 is all three, 0 is none.
const uint32_t kCaptureMasks[8] = {63, 51, 15, 60, 3, 48, 12, 0};

// Build skips these in the capture context, so a modifier pressed on the way to a combination is
// not taken for the key itself.
int IsModifierKey(uint32_t key) {
    return key == kKeyLeftCtrl || key == kKeyLeftShift || key == kKeyRightShift || key == kKeyLeftAlt ||
           key == kKeyRightCtrl || key == kKeyRightAlt;
}

// The clan whose block of build hot keys the local player takes: -1 without a game or player.
int32_t LocalClan(int inGame) {
    if (!inGame) return -1;
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    const Player* pPlayer = gPlayerManager.GetPlayer(local);
    return pPlayer ? pPlayer->GetClan() : -1;
}

// The help pages' keys: close (hot keys 133, 61), the next page (84), the previous (85); each
// acts only while a page is up (HelpPages::OnButton tests it).
void OnHelpPageKey(uint32_t, int, uint32_t, void* pUser) {
    switch (int32_t(intptr_t(pUser))) {
    case 84: HelpPages::OnButton(HelpPages::kNext); break;
    case 85: HelpPages::OnButton(HelpPages::kPrevious); break;
    default: HelpPages::OnButton(HelpPages::kClose); break;
    }
}

} // namespace inputcommandmaps_internal
using namespace inputcommandmaps_internal;

InputCommandMaps& gInputCommandMaps = sInputCommandMaps.m_Object;

// Build hands the pointer to BindKey, so a callback set later is bound only by the next Build;
// null leaves the capture context with the mouse alone.
void InputCommandMaps::SetKeyCaptureCallback(K_KeyCallback callback) {
    sKeyCapture = callback;
}

void InputCommandMaps::BindMouse(uint32_t context) {
    for (uint32_t button : {0u, 2u})
        for (uint32_t kind : {kInputDown, kInputUp, kInputDoubleClick})
            BindMouseButton(context, button, kind, InterfaceMouse::ButtonCallback, &gInterfaceMouse);
    BindWheel(context, Interface2D::OnPointer, &gInterface2D);
}

void InputCommandMaps::BindInterfaceKeys(uint32_t context) {
    for (const InterfaceKey& k : kInterfaceKeys)
        for (uint32_t m = 0; m < k.m_MaskCount; ++m)
            BindKey(context, k.m_Key, k.m_Kind, k.m_Masks[m], Interface2D::OnKey, &gInterface2D);
    BindCharacter(context, Interface2D::OnCharacter, &gInterface2D);
}

void InputCommandMaps::BindHotKeys(uint32_t context) {
    const int32_t clan = LocalClan(m_bInGame);
    for (int32_t hotKey = 0; hotKey < kHotKeyCount; ++hotKey) {
        if (hotKey >= 83 && hotKey <= 86) continue; // the camera reads its scrolling keys itself
        const int32_t blockClan = KeyCommands::GetHotKeyClan(hotKey);
        // A block clan of -1 is bound whatever the player's clan. When LocalClan gives -1, only
        // those hot keys are bound.
        if (blockClan != -1 && blockClan != clan) continue;
        const int32_t key = gKeyMap.GetKey(hotKey);
        // Has to come before the cast: a key of -1 would turn into 4294967295.
        if (key < 0 || key >= int32_t(kInputKeyCount)) continue;
        BindKey(context, uint32_t(key), gKeyMap.GetPressFlag(hotKey) ? kInputDown : kInputUp,
                uint32_t(gKeyMap.GetModifiers(hotKey)), KeyCommands::OnHotKey,
                reinterpret_cast<void*>(intptr_t(hotKey)));
    }
}

// Unlike BindHotKeys this ignores the press flag and binds the press. Hot keys 84 and 85, left out
// there, get their binding here.
void InputCommandMaps::BindHelpPageKeys() {
    for (int32_t hotKey : {133, 61, 84, 85}) {
        const int32_t key = gKeyMap.GetKey(hotKey);
        if (key < 0 || key >= int32_t(kInputKeyCount)) continue;
        BindKey(kContextHelpPages, uint32_t(key), kInputDown, uint32_t(gKeyMap.GetModifiers(hotKey)),
                OnHelpPageKey, reinterpret_cast<void*>(intptr_t(hotKey)));
    }
}

// With no script call running, either bound key works as Escape on the active layer. During one,
// 0x39 does nothing and 0x01 skips only where skipping is allowed.
void InputCommandMaps::OnSkipKey(uint32_t key, int, uint32_t, void*) {
    InterfaceSeams& seams = GetInterfaceSeams();
    if (!seams.IsScriptCallRunning()) {
        gInterface2D.ForwardEscape();
        return;
    }
    if (key == 0x01 && seams.IsSkipAllowed()) {
        seams.RequestScriptSkip();
        gCinematicTitle.Clear();
        gCinematicText.Clear();
        gCinematicTextBox.Clear();
    }
}

// Starting from empty contexts, a rebuild leaves no binding behind from an earlier key map or
// clan. kContextBlocked is given none.
void InputCommandMaps::Build() {
    ClearAllContexts();
    BindMouse(kContextGame);
    BindInterfaceKeys(kContextGame);
    BindHotKeys(kContextGame);
    BindMouse(kContextSubScreen);
    BindInterfaceKeys(kContextSubScreen);
    BindKey(kContextCinematic, 0x39, kInputDown, 0, OnSkipKey, nullptr);
    BindKey(kContextCinematic, 0x01, kInputDown, 0, OnSkipKey, nullptr);
    BindMouse(kContextFrontEnd);
    BindInterfaceKeys(kContextFrontEnd);
    BindMouse(kContextKeyCapture);
    if (sKeyCapture)
        for (uint32_t key = 0; key < kInputKeyCount; ++key)
            if (!IsModifierKey(key))
                for (uint32_t mask : kCaptureMasks) BindKey(kContextKeyCapture, key, kInputDown, mask, sKeyCapture, nullptr);
    BindMouse(kContextHelpPages);
    BindHelpPageKeys();
    // The flag holds for one Build: it has to be set again before the next one that should take
    // the clan's hot keys.
    m_bInGame = 0;
}

namespace input_command_maps_globals {
void BuildInputCommandMaps() {
    BuildGlobalSlot<InputCommandMaps, sInputCommandMaps>();
}
void DestroyInputCommandMaps() {
    DestroyGlobalSlot<InputCommandMaps, sInputCommandMaps>();
}
} // namespace input_command_maps_globals
