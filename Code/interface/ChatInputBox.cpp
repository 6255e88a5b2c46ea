/*
 * Runs a one-line text entry laid over the running game. Setup loads the layout for a type, keeps
 * its handle in sScreen and binds four screen callbacks, which forward to OnShow, OnUpdate,
 * OnEnter and OnEscape. OnShow pushes an input context that Close pops together with the screen,
 * so the two have to stay paired. Enter, Escape and a lost focus each end in Close; Enter alone
 * passes the text on first.
 */
#include "interface/ChatInputBox.h"

#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/SubScreen.h"
#include "k_standard/K_String.h"
#include "screens/K_Screen.h"
#include "screens/ScreenEditBox.h"

#include <cstdint>

namespace chat_input_box {

const int32_t kLayouts[4] = {5, 91, 31, 115};
ScreenHandle sScreen = nullptr;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

ScreenEditBox* EditBox() {
    K_Screen* pScreen = Screen();
    return pScreen ? dynamic_cast<ScreenEditBox*>(pScreen->FindControl(uint32_t(ChatInputBox::kEditBox))) : nullptr;
}

void ShownCallback(K_Screen*) {
    ChatInputBox::OnShow();
}

void FrameCallback(uint32_t, K_Screen*) {
    ChatInputBox::OnUpdate();
}

void EnterCallback(K_Screen*) {
    ChatInputBox::OnEnter();
}

void EscapeCallback(K_Screen*) {
    ChatInputBox::OnEscape();
}

} // namespace chat_input_box

namespace ChatInputBox {

using namespace chat_input_box;

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kLayouts, type);
}

void Reset() {
    sScreen = nullptr;
}

ScreenHandle Setup(int32_t type) {
    Reset();
    const int32_t record = LayoutFor(type);
    if (record < 0) return nullptr;
    sScreen = GetConsoleSeams().LoadLayout(record);
    K_Screen* pScreen = Screen();
    // A handle can come back without a screen behind it, so it is dropped here and GetScreen
    // reports null rather than a handle that resolves to nothing.
    if (!pScreen) {
        sScreen = nullptr;
        return nullptr;
    }
    pScreen->ShowAllControls();
    pScreen->EnableAllControls();
    pScreen->m_Callbacks[kScreenOnFrame].time = FrameCallback;
    pScreen->m_Callbacks[kScreenPushed].screen = ShownCallback;
    pScreen->m_Callbacks[kScreenEnterDown].screen = EnterCallback;
    pScreen->m_Callbacks[kScreenEscape].screen = EscapeCallback;
    pScreen->CheckResolution();
    return sScreen;
}

ScreenHandle GetScreen() {
    return sScreen;
}

void Close() {
    gInterface2D.PopScreen();
    gInterface2D.m_bConsoleActive = 1;
    gInputCommandMaps.PopContext();
}

void OnShow() {
    ScreenEditBox* pEdit = EditBox();
    if (pEdit) {
        pEdit->ClearText();
        Screen()->SetFocus(pEdit);
    }
    gInputCommandMaps.PushContext(kContextSubScreen);
}

void OnUpdate() {
    K_Screen* pScreen = Screen();
    // Only while it is the box in front: a click elsewhere took the focus.
    if (!pScreen || gInterface2D.GetTopScreen() != pScreen) return;
    if (!pScreen->m_pFocused) {
        Close();
        return;
    }
    // Focus on a control whose type is not 3 goes back to the edit box, so that typing keeps
    // reaching it.
    if (pScreen->m_pFocused->GetType() != 3)
        if (ScreenEditBox* pEdit = EditBox()) pScreen->SetFocus(pEdit);
}

int OnEnter() {
    ScreenEditBox* pEdit = EditBox();
    if (!pEdit) return 0;
    // The parser ignores an empty line.
    const K_String line = pEdit->GetText();
    // The text is held in a local and sent before Close pops the screen it came from.
    GetInGameMenuSeams().SendChatLine(line);
    Close();
    return 1;
}

void OnEscape() {
    Close();
}

} // namespace ChatInputBox
