// The message dialog: its state, the button layouts, and the screen callbacks that lay it out,
// deliver a pressed button and undo a second push of the dialog that is already up.
#include "interface/MessageDialog.h"

#include "interface/InGameMenuSeams.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "interface/WidgetOrder.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenManager.h"

#include <cstdint>

namespace message_dialog {

// Keeps one shared message dialog, whose whole state is in sState. A caller picks a button layout,
// sets the text and result callback, then calls Show; the pushed screen runs OnShow, which applies
// the layout and marks the dialog open. A click stores the button's index as the result and calls
// Close, which pops the screen, resets the settings and hands the result to the callback. A
// non-zero m_LockOwner makes most setup calls refuse, so that one owner can keep the dialog as it
// is.
MessageDialog::State sState;

const MessageDialog::LayoutButton kLayout0[] = {{0, 0.445f}};
const MessageDialog::LayoutButton kLayout1[] = {{1, 0.445f}};
const MessageDialog::LayoutButton kLayout2[] = {{0, 0.3825f}, {1, 0.5075f}};
const MessageDialog::LayoutButton kLayout3[] = {{2, 0.32f}, {3, 0.445f}, {1, 0.57f}};
const MessageDialog::LayoutButton kLayout4[] = {{2, 0.3825f}, {3, 0.5075f}};
const MessageDialog::LayoutButton kLayout5[] = {{4, 0.3825f}, {1, 0.5075f}};
const MessageDialog::LayoutButton kLayout6[] = {{5, 0.445f}};
const MessageDialog::LayoutButton kLayout7[] = {{5, 0.3825f}, {6, 0.5075f}};
const MessageDialog::LayoutButton kLayout8[] = {{5, 0.32f}, {6, 0.445f}, {7, 0.57f}};

struct LayoutRow {
    const MessageDialog::LayoutButton* m_pButtons;
    int32_t m_Count;
};
// Indexed by layout number. Each count must equal the length of its array, since the loops over
// buttons rely on it alone.
const LayoutRow kLayouts[MessageDialog::kLayoutCount] = {
    {kLayout0, 1}, {kLayout1, 1}, {kLayout2, 2}, {kLayout3, 3}, {kLayout4, 2},
    {kLayout5, 2}, {kLayout6, 1}, {kLayout7, 2}, {kLayout8, 3},
};

K_Screen* Screen() {
    return GetScreen(sState.m_hScreen);
}

ScreenControl* Control(ScreenControlHandle handle) {
    K_Screen* pScreen = Screen();
    return pScreen && handle ? pScreen->GetControl(handle) : nullptr;
}

// Turns a control into the result number callers compare with: layout id 180 is at index 2 of
// kButtonIds, so it gives 2. Null or a control that is not one of the buttons gives -1.
int32_t ResultOf(const ScreenControl* pControl) {
    if (!pControl) return -1;
    for (int32_t i = 0; i < MessageDialog::kButtonCount; ++i)
        if (int32_t(pControl->m_LayoutId) == MessageDialog::kButtonIds[i]) return i;
    return -1;
}

void OnFrameCallback(uint32_t, K_Screen*) {
    MessageDialog::OnUpdate();
}

void OnPushedCallback(K_Screen*) {
    MessageDialog::OnShow();
}

void OnPoppedCallback(K_Screen*) {
    MessageDialog::OnHide();
}

void OnClickedCallback(ScreenControl* pControl, K_Screen*) {
    MessageDialog::OnControlClicked(pControl);
}

} // namespace message_dialog

namespace MessageDialog {

using namespace message_dialog;

// The order is a contract: layouts, m_hButtons and the results given to callbacks all use
// positions in this table.
const int32_t kButtonIds[kButtonCount] = {178, 176, 180, 177, 179, 184, 185, 186};

State& GetState() {
    return sState;
}

int32_t GetLayoutButtons(int32_t layout, const LayoutButton** ppButtons) {
    if (layout < 0 || layout >= kLayoutCount) {
        if (ppButtons) *ppButtons = nullptr;
        return 0;
    }
    if (ppButtons) *ppButtons = kLayouts[layout].m_pButtons;
    return kLayouts[layout].m_Count;
}

int Init() {
    Reset();
    return SetScreen(gInterface2D.LoadScreen(3));
}

// Forgets all handles of the previous screen before looking up new ones, so a failed load leaves
// none behind. It does not release the previous screen.
int SetScreen(ScreenHandle screen) {
    State& s = sState;
    s.m_hScreen = screen;
    s.m_hText = nullptr;
    for (ScreenControlHandle& h : s.m_hButtons) h = nullptr;
    s.m_bOpen = 0;
    s.m_bRepush = 0;
    K_Screen* pScreen = Screen();
    if (!pScreen) {
        s.m_hScreen = nullptr;
        return 0;
    }
    s.m_hText = pScreen->FindControlHandle(uint32_t(kTextId));
    for (int32_t i = 0; i < kButtonCount; ++i) s.m_hButtons[i] = pScreen->FindControlHandle(uint32_t(kButtonIds[i]));
    pScreen->m_Callbacks[kScreenOnFrame].time = OnFrameCallback;
    pScreen->m_Callbacks[kScreenPushed].screen = OnPushedCallback;
    pScreen->m_Callbacks[kScreenPopped].screen = OnPoppedCallback;
    pScreen->m_Callbacks[kScreenClicked].control = OnClickedCallback;
    return 1;
}

void Shutdown() {
    // Released before the state is replaced, because the assignment discards the only handle kept
    // here.
    if (sState.m_hScreen) ReleaseScreen(sState.m_hScreen);
    sState = State();
}

// Clears what belongs to one message, including the lock. The screen handles and m_bOpen are
// untouched; m_bOpen is cleared by OnHide. Layout -1 means that the next Show needs a fresh
// SetButtonLayout.
void Reset() {
    State& s = sState;
    s.m_ButtonLayout = -1;
    s.m_Result = -1;
    s.m_bDepthByOrder = 0;
    s.m_pfnResult = nullptr;
    s.m_pResultData = nullptr;
    s.m_LockOwner = 0;
}

int SetButtonLayout(int32_t layout) {
    State& s = sState;
    if (s.m_LockOwner || s.m_bOpen || layout < 0 || layout >= kLayoutCount) return 0;
    s.m_ButtonLayout = layout;
    return 1;
}

int SetText(const K_String& text) {
    if (sState.m_LockOwner) return 0;
    auto* pLabel = dynamic_cast<ScreenLabel*>(Control(sState.m_hText));
    if (!pLabel) return 0;
    pLabel->SetText(text);
    return 1;
}

void GetText(K_String& out) {
    auto* pLabel = dynamic_cast<ScreenLabel*>(Control(sState.m_hText));
    if (pLabel) out = pLabel->m_Text;
    else out.Clear();
}

void SetButtonCaption(const K_String& text, int32_t which) {
    if (sState.m_LockOwner || which < 1 || which > 3) return;
    // Captions 1 to 3 belong to button indices 5 to 7, the ones layouts 6 to 8 use.
    if (auto* pButton = dynamic_cast<ScreenLabel*>(Control(sState.m_hButtons[4 + which]))) pButton->SetText(text);
}

void HighlightButton(int32_t index) {
    K_Screen* pScreen = Screen();
    if (sState.m_LockOwner || index < 0 || index >= kButtonCount || !pScreen || !sState.m_hButtons[index]) return;
    pScreen->HighlightControl(sState.m_hButtons[index]);
}

void UnhighlightButton(int32_t index) {
    K_Screen* pScreen = Screen();
    if (sState.m_LockOwner || index < 0 || index >= kButtonCount || !pScreen || !sState.m_hButtons[index]) return;
    pScreen->UnhighlightControl(sState.m_hButtons[index]);
}

void SetResultCallback(ResultCallback pfn, void* pData) {
    sState.m_pfnResult = pfn;
    sState.m_pResultData = pData;
}

// Only pushes the screen. m_bOpen is set later by OnShow, and only if the layout could be applied.
void Show() {
    if (sState.m_hScreen) gInterface2D.PushScreen(sState.m_hScreen);
}

int Close() {
    State& s = sState;
    if (!s.m_bOpen) return 0;
    gInterface2D.PopScreen();
    // The result, callback and data are copied out because Reset wipes all three before the call.
    const int32_t result = s.m_Result;
    const ResultCallback pfn = s.m_pfnResult;
    void* pData = s.m_pResultData;
    // Reset before calling back: the callback may prepare and show the next dialog at once.
    Reset();
    return pfn ? pfn(result, pData) : 0;
}

// Unlike Close, this respects the lock, does not call back and keeps the callback and layout for a
// later Show.
int Hide() {
    State& s = sState;
    if (s.m_LockOwner || !s.m_bOpen) return 0;
    return gInterface2D.PopScreen();
}

void Lock(int32_t owner) {
    sState.m_LockOwner = owner;
}

// Returns 0 when the dialog is free afterwards and 1 when someone else still holds it. If 7 holds
// the lock, Release(5) gives 1 and Release(7) gives 0; with no lock it also gives 0.
int Release(int32_t owner) {
    State& s = sState;
    if (s.m_LockOwner && s.m_LockOwner == owner) {
        s.m_LockOwner = 0;
        return 0;
    }
    return s.m_LockOwner ? 1 : 0;
}

void ClearLock() {
    sState.m_LockOwner = 0;
}

// Returns 0 while locked or open, and also when no valid layout is set, as after Reset; OnShow
// then takes the screen down again.
int ApplyButtonLayout() {
    State& s = sState;
    K_Screen* pScreen = Screen();
    if (!pScreen || s.m_LockOwner || s.m_bOpen) return 0;
    // The layout's order field (the tab index) stands for the order number.
    for (auto* n = pScreen->m_All.GetHeadNode(); n; n = n->m_pNext) {
        ScreenControl* pControl = n->m_Data;
        if (!pControl) continue;
        const float order = float(pControl->m_TabIndex < 0 ? 0 : pControl->m_TabIndex);
        // By order, tab index 10 gets depth 0.402 and a negative index counts as 0, giving 0.4.
        // Otherwise all controls share the depth 0.00009.
        pControl->SetDepth(s.m_bDepthByOrder ? 0.4f + 0.0002f * order : 0.0001f * 0.9f);
    }
    pScreen->ShowAllControls();
    // Everything is shown but disabled here; OnShow then enables just the buttons of the layout,
    // and unlisted buttons are hidden below.
    pScreen->DisableAllControls();
    const LayoutButton* pButtons = nullptr;
    const int32_t count = GetLayoutButtons(s.m_ButtonLayout, &pButtons);
    if (!count) return 0;
    for (int32_t i = 0; i < kButtonCount; ++i) {
        if (!s.m_hButtons[i]) continue;
        int listed = 0;
        for (int32_t b = 0; b < count; ++b) {
            if (pButtons[b].m_Index != i) continue;
            listed = 1;
            if (ScreenControl* pButton = Control(s.m_hButtons[i])) pButton->SetPosition(pButtons[b].m_X, kButtonY);
        }
        if (!listed) pScreen->HideControl(s.m_hButtons[i]);
    }
    SortScreenWidgets(pScreen);
    pScreen->SetFocus(nullptr);
    return 1;
}

int OnShow() {
    State& s = sState;
    s.m_bRepush = 0;
    if (s.m_bOpen) {
        // A second push of the dialog that is up: undone, the first stays.
        s.m_bRepush = 1;
        gInterface2D.PopScreen();
        return 0;
    }
    if (!ApplyButtonLayout()) {
        gInterface2D.PopScreen();
        return 0;
    }
    K_Screen* pScreen = Screen();
    pScreen->m_FocusFollowsHover = 1;
    const LayoutButton* pButtons = nullptr;
    const int32_t count = GetLayoutButtons(s.m_ButtonLayout, &pButtons);
    for (int32_t b = 0; b < count; ++b)
        if (ScreenControlHandle h = s.m_hButtons[pButtons[b].m_Index]) pScreen->EnableControl(h);
    WidgetList::SortByOrder(pScreen->m_Input, 0, *pScreen);
    // Set last, since ApplyButtonLayout refuses to work on an open dialog.
    s.m_bOpen = 1;
    return 1;
}

void OnHide() {
    State& s = sState;
    if (s.m_bRepush) {
        s.m_bRepush = 0;
        return;
    }
    if (K_Screen* pScreen = Screen()) pScreen->StopAllEffects();
    s.m_bOpen = 0;
}

// Drops the focus once the pointer is off the focused control. Pointer pixels become fractions of
// the display, so 400 of 800 is 0.5; a zero size is turned away before the division.
void OnUpdate() {
    K_Screen* pScreen = Screen();
    if (!pScreen || !pScreen->m_pFocused) return;
    int32_t width = 0, height = 0;
    GetInterfaceSeams().GetDisplaySize(&width, &height);
    if (width <= 0 || height <= 0) return;
    const float x = float(gInterfaceMouse.m_PointerX) / float(width);
    const float y = float(gInterfaceMouse.m_PointerY) / float(height);
    if (!pScreen->m_pFocused->HitTest(x, y)) pScreen->SetFocus(nullptr);
}

void OnControlClicked(ScreenControl* pControl) {
    GetInGameMenuSeams().PlayGeneralSound(12);
    // Stored before Close, which reads it. A control that is not a listed button gives -1 and
    // still closes an open dialog.
    sState.m_Result = ResultOf(pControl);
    if (sState.m_bOpen) Close();
}

} // namespace MessageDialog
