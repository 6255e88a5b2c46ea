// How input reaches the controls of a screen: the mouse, the wheel, typed characters and the
// keys the game binds, focus and the Tab order, hover tracking and the tooltip.
#include "K_Input/K_Input.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "screens/K_Screen.h"

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace screen_input {

bool Highlighted(const ScreenControl* control) {
    return control->m_Flags & ScreenControl::kHighlighted;
}

bool Focused(const ScreenControl* control) {
    return control->m_Flags & ScreenControl::kFocused;
}

// Null gives -1, which matches no case, so callers can switch on the focused control without
// testing it first.
int32_t TypeOf(const ScreenControl* control) {
    return control ? control->GetType() : -1;
}

} // namespace screen_input

// The control types' table does the work, so the screen needs no control classes here. The result
// is a set of kStep bits that callers test with a mask.
uint32_t K_Screen::Step(ScreenControl* control, ScreenInputStep step, float x, float y,
                        uint32_t mods, int32_t value) {
    return GetScreenControlTypes().Input(*control, step, x, y, mods, value);
}

void K_Screen::CallEditChanged(ScreenControl* control) {
    if (m_OnEditChanged.control) m_OnEditChanged.control(control, this);
}

ScreenControl* K_Screen::ControlAt(float x, float y) const {
    // The search runs from the tail, so where controls overlap the one later in m_Input wins.
    for (auto* node = m_Input.GetTailNode(); node; node = node->m_pPrev)
        if (node->m_Data->HitTest(x, y)) return node->m_Data;
    return nullptr;
}

// The old control is told and loses its flag before the new one gains focus. m_pFocused is written
// last, so during both callbacks it still names the old control. Null clears the focus.
void K_Screen::SetFocus(ScreenControl* control) {
    if (control == m_pFocused) return;
    if (ScreenControl* old = m_pFocused) {
        old->OnFocusLost();
        old->m_Flags &= ~ScreenControl::kFocused;
        // A highlighted control keeps its look, here and in the matching test below.
        if (old->m_HoverLook && !screen_input::Highlighted(old)) old->HideHoverLook();
        Call(kScreenFocusLost, old);
    }
    if (control) {
        control->OnFocusGained();
        control->GiveFocus();
        if (control->m_HoverLook && !screen_input::Highlighted(control)) control->ShowHoverLook();
        Call(kScreenFocusGained, control);
    }
    m_pFocused = control;
}

// Picks the nearest tab index beyond the current one, or wraps to the far end. With indices 10, 20
// and 30 and the focus on 20, forward gives 30; from 30 nothing is higher, so it wraps to 10.
void K_Screen::MoveFocus(int forward) {
    if (m_pHovered) {
        // Without a focus, the hovered control becomes the starting point. It is assigned
        // directly, so it gets no focus-gained call.
        if (!m_pFocused) m_pFocused = m_pHovered;
        m_pHovered->HideHoverLook();
        m_pHovered = nullptr;
    }
    // With no focus the start lies outside the usual range: -2 going forward, so index 0
    // qualifies, and 200000 going back.
    const int32_t current = m_pFocused ? m_pFocused->m_TabIndex : (forward ? -2 : 200000);
    ScreenControl* next = nullptr;
    ScreenControl* wrap = nullptr;
    for (auto* node = m_Input.GetHeadNode(); node; node = node->m_pNext) {
        ScreenControl* control = node->m_Data;
        const int32_t index = control->m_TabIndex;
        if (index == -1) continue;
        if (forward) {
            // The comparisons are strict: among equal indices the first in the list wins, and
            // others that share the current index are passed over.
            if (index > current && (!next || index < next->m_TabIndex)) next = control;
            if (!wrap || index < wrap->m_TabIndex) wrap = control;
        } else {
            if (index < current && (!next || index > next->m_TabIndex)) next = control;
            if (!wrap || index > wrap->m_TabIndex) wrap = control;
        }
    }
    if (!next) next = wrap;
    if (!next) return;
    // This must be worked out before SetFocus, which makes m_pFocused equal to next.
    const bool changed = next != m_pFocused;
    SetFocus(next);
    if (changed && next->IsPressed()) {
        next->Release();
        Call(kScreenReleased, next);
    }
}

void K_Screen::FocusNext() {
    MoveFocus(1);
}

void K_Screen::FocusPrevious() {
    MoveFocus(0);
}

void K_Screen::OnLeftDown(float x, float y, uint32_t mods) {
    CallPointer(kScreenLeftDown, x, y, mods);
    if (!m_Input.GetCount()) return;
    ScreenControl* target = nullptr;
    // A focused drop-down that reports a hit keeps the click, even if another control nearer the
    // tail lies at the same point.
    if (m_pFocused && m_pFocused->GetType() == 5 && m_pFocused->HitTest(x, y))
        target = m_pFocused;
    else
        target = ControlAt(x, y);
    // A highlighted control cannot be clicked into focus; clicking it, or empty space, clears the
    // focus.
    if (!target || screen_input::Highlighted(target)) {
        SetFocus(nullptr);
        return;
    }
    SetFocus(target);
    switch (target->GetType()) {
    case 8:
    case 3: Step(target, ScreenInputStep::MouseDown, x, y, mods); break;
    case 9:
        Step(target, ScreenInputStep::Click, x, y, mods);
        Call(kScreenItemListClicked, target);
        break;
    case 4: {
        const uint32_t result = Step(target, ScreenInputStep::MouseDown, x, y, mods);
        // A press on the list's scroll bar scrolls without choosing a row, so no selection change
        // is reported.
        if (!(result & kStepOnScrollBar)) Call(kScreenSelectionChanged, target);
        break;
    }
    case 5: {
        const uint32_t result = Step(target, ScreenInputStep::MouseDown, x, y, mods);
        m_DropDownOpen = (result & kStepOpen) ? 1 : 0;
        if (m_DropDownOpen) HideTooltip();
        break;
    }
    case 7:
        if (Step(target, ScreenInputStep::MouseDown, x, y, mods) & kStepChanged)
            Call(kScreenValueChanged, target);
        break;
    case 1:
    case 13:
    case 14:
        if (!target->IsPressed()) {
            target->Press();
            Call(kScreenPressed, target);
        }
        // This lets TrackMouseAt press the button again if the pointer leaves it and comes back
        // before the mouse button is let go.
        m_LeftHeld = 1;
        break;
    default: break;
    }
}

void K_Screen::OnLeftUp(float x, float y, uint32_t mods) {
    CallPointer(kScreenLeftUp, x, y, mods);
    if (!m_Input.GetCount()) return;
    m_LeftHeld = 0;
    ScreenControl* under = ControlAt(x, y);
    ScreenControl* focused = m_pFocused;
    // The release goes to the focused control wherever the pointer is, so a drag that ends outside
    // the control still ends.
    switch (screen_input::TypeOf(focused)) {
    case 3:
    case 4:
    case 8: Step(focused, ScreenInputStep::MouseUp, x, y, mods); break;
    case 5: {
        const uint32_t wasOpen = m_DropDownOpen;
        m_DropDownOpen = (Step(focused, ScreenInputStep::MouseUp, x, y, mods) & kStepOpen) ? 1 : 0;
        // Closing is reported only on the change from open to closed. A release that leaves the
        // list open reports nothing.
        if (wasOpen && !m_DropDownOpen) Call(kScreenDropDownClosed, focused);
        if (!m_DropDownOpen) StartTooltip();
        break;
    }
    default: break;
    }
    if (!focused || !focused->IsButton()) return;
    // Letting go away from the button cancels the click and drops the focus.
    if (under != focused || screen_input::Highlighted(focused)) {
        SetFocus(nullptr);
        return;
    }
    // The toggle flips before the released and clicked calls, so both handlers see the new state.
    // OnEnterUp flips it between the two.
    if (focused->IsToggle()) focused->Toggle();
    if (focused->IsPressed()) {
        focused->Release();
        Call(kScreenReleased, focused);
    }
    Call(kScreenClicked, focused);
}

void K_Screen::OnLeftDoubleClick(float x, float y, uint32_t mods) {
    ScreenControl* focused = m_pFocused;
    switch (screen_input::TypeOf(focused)) {
    case 3: Step(focused, ScreenInputStep::DoubleClick, x, y, mods); break;
    case 4:
        // Without a handler the step is not run at all, so the list does not see the double click.
        if (m_Callbacks[kScreenListDoubleClick].control &&
            !(Step(focused, ScreenInputStep::DoubleClick, x, y, mods) & kStepOnScrollBar))
            Call(kScreenListDoubleClick, focused);
        break;
    case 7:
        if (Step(focused, ScreenInputStep::DoubleClick, x, y, mods) & kStepChanged)
            Call(kScreenValueChanged, focused);
        break;
    default: CallPointer(kScreenLeftDoubleClick, x, y, mods); break;
    }
}

void K_Screen::OnRightDown(float x, float y, uint32_t mods) {
    CallPointer(kScreenRightDown, x, y, mods);
    SetFocus(nullptr);
}

void K_Screen::OnRightUp(float x, float y, uint32_t mods) {
    CallPointer(kScreenRightUp, x, y, mods);
}

void K_Screen::OnRightDoubleClick(float x, float y, uint32_t mods) {
    CallPointer(kScreenRightDoubleClick, x, y, mods);
}

void K_Screen::OnMouseMove(float x, float y, uint32_t mods) {
    CallPointer(kScreenMouseMove, x, y, mods);
}

// The wheel goes to the focused control, not the one under the pointer. For an edit box it is
// handed to the game's callback, and kScreenWheel follows whatever the type.
void K_Screen::OnWheel(int32_t notches) {
    ScreenControl* focused = m_pFocused;
    if (!focused) return;
    switch (focused->GetType()) {
    case 3:
        if (m_Callbacks[kScreenEditWheel].wheel) m_Callbacks[kScreenEditWheel].wheel(focused, notches, this);
        break;
    case 4:
    case 5: Step(focused, ScreenInputStep::Wheel, 0, 0, 0, notches); break;
    default: break;
    }
    Call(kScreenWheel, focused);
}

// The screen's own callback gets each unit first, focused edit box or not. The step's result is
// not consulted, so the edit callback also runs for a character the box did not take.
void K_Screen::OnCharacter(uint16_t unit) {
    if (m_Callbacks[kScreenCharacter].character) m_Callbacks[kScreenCharacter].character(unit, this);
    if (screen_input::TypeOf(m_pFocused) != 3) return;
    Step(m_pFocused, ScreenInputStep::Character, 0, 0, 0, unit);
    CallEditChanged(m_pFocused);
}

void K_Screen::OnBackspace(uint32_t mods) {
    if (screen_input::TypeOf(m_pFocused) != 3) return;
    Step(m_pFocused, ScreenInputStep::Backspace, 0, 0, mods);
    CallEditChanged(m_pFocused);
}

void K_Screen::OnDelete(uint32_t mods) {
    if (screen_input::TypeOf(m_pFocused) != 3) return;
    Step(m_pFocused, ScreenInputStep::Delete, 0, 0, mods);
    CallEditChanged(m_pFocused);
}

void K_Screen::OnHome(uint32_t mods) {
    if (screen_input::TypeOf(m_pFocused) == 3) Step(m_pFocused, ScreenInputStep::Home, 0, 0, mods);
}

void K_Screen::OnEnd(uint32_t mods) {
    if (screen_input::TypeOf(m_pFocused) == 3) Step(m_pFocused, ScreenInputStep::End, 0, 0, mods);
}

void K_Screen::OnInsert(uint32_t mods) {
    if (screen_input::TypeOf(m_pFocused) == 3) Step(m_pFocused, ScreenInputStep::Insert, 0, 0, mods);
}

void K_Screen::OnEnterDown(uint32_t mods) {
    CallScreen(kScreenEnterDown);
    // While this is set, TrackMouseAt does not release the focused button merely because the
    // pointer is elsewhere.
    m_EnterHeld = 1;
    ScreenControl* focused = m_pFocused;
    if (!focused) return;
    if (focused->IsButton()) {
        if (!focused->IsPressed()) {
            focused->Press();
            Call(kScreenPressed, focused);
        }
    } else if (focused->GetType() == 5) {
        if (!(Step(focused, ScreenInputStep::Enter, 0, 0, mods) & kStepOpen))
            Call(kScreenDropDownClosed, focused);
    } else if (focused->GetType() == 7) {
        Step(focused, ScreenInputStep::Flip, 0, 0, mods);
        Call(kScreenValueChanged, focused);
    }
}

// Completes what OnEnterDown began: the button is released, toggled if it is a toggle, and then
// clicked. A control highlighted in the meantime is released and loses the focus without a click.
void K_Screen::OnEnterUp() {
    CallScreen(kScreenEnterUp);
    m_EnterHeld = 0;
    ScreenControl* focused = m_pFocused;
    if (!focused) return;
    if (screen_input::Highlighted(focused)) {
        if (focused->IsPressed()) {
            focused->Release();
            Call(kScreenReleased, focused);
        }
        SetFocus(nullptr);
        return;
    }
    if (!focused->IsButton()) return;
    if (focused->IsPressed()) {
        focused->Release();
        Call(kScreenReleased, focused);
    }
    if (focused->IsToggle()) focused->Toggle();
    Call(kScreenClicked, focused);
}

void K_Screen::OnEscape() {
    CallScreen(kScreenEscape);
}

void K_Screen::OnTab(uint32_t mods) {
    CallScreen(kScreenTab);
    if (mods & kModShift)
        FocusPrevious();
    else
        FocusNext();
}

// Types 3, 4 and 5 use the key themselves. For anything else, including no focus at all, it moves
// the focus like Shift+Tab.
void K_Screen::OnLeft(uint32_t mods) {
    const int32_t type = screen_input::TypeOf(m_pFocused);
    if (type == 3 || type == 4 || type == 5)
        Step(m_pFocused, ScreenInputStep::Left, 0, 0, mods);
    else
        FocusPrevious();
}

void K_Screen::OnRight(uint32_t mods) {
    const int32_t type = screen_input::TypeOf(m_pFocused);
    if (type == 3 || type == 4 || type == 5)
        Step(m_pFocused, ScreenInputStep::Right, 0, 0, mods);
    else
        FocusNext();
}

// Only types 4 and 5 take the key, so pressing Up in an edit box leaves it for the previous
// control. Type 4 reports a selection change on each press, even if the row stays the same.
void K_Screen::OnUp(uint32_t mods) {
    const int32_t type = screen_input::TypeOf(m_pFocused);
    if (type == 4) {
        Step(m_pFocused, ScreenInputStep::Up, 0, 0, mods);
        Call(kScreenSelectionChanged, m_pFocused);
    } else if (type == 5) {
        Step(m_pFocused, ScreenInputStep::Up, 0, 0, mods);
    } else {
        FocusPrevious();
    }
}

void K_Screen::OnDown(uint32_t mods) {
    const int32_t type = screen_input::TypeOf(m_pFocused);
    if (type == 4) {
        Step(m_pFocused, ScreenInputStep::Down, 0, 0, mods);
        Call(kScreenSelectionChanged, m_pFocused);
    } else if (type == 5) {
        Step(m_pFocused, ScreenInputStep::Down, 0, 0, mods);
    } else {
        FocusNext();
    }
}

void K_Screen::OnCut() {
    if (screen_input::TypeOf(m_pFocused) != 3) return;
    // A cut changes the text as a paste does, so whoever follows the box hears of it.
    Step(m_pFocused, ScreenInputStep::Cut);
    CallEditChanged(m_pFocused);
}

// Lists and drop-downs can be copied from, though cut and paste are kept to the edit box.
void K_Screen::OnCopy() {
    const int32_t type = screen_input::TypeOf(m_pFocused);
    if (type == 3 || type == 4 || type == 5) Step(m_pFocused, ScreenInputStep::Copy);
}

void K_Screen::OnPaste() {
    if (screen_input::TypeOf(m_pFocused) != 3) return;
    Step(m_pFocused, ScreenInputStep::Paste);
    CallEditChanged(m_pFocused);
}

void K_Screen::OnSelectAll() {
    if (screen_input::TypeOf(m_pFocused) == 3) Step(m_pFocused, ScreenInputStep::SelectAll);
}

void K_Screen::TrackMouse() {
    if (!m_Input.GetCount()) return;
    int32_t px = 0, py = 0;
    if (!GetMousePosition(&px, &py)) return;
    uint32_t width = 0, height = 0;
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&width, &height);
    // A zero size would divide by zero below. Otherwise pixels become fractions of the screen: 960
    // of 1920 gives 0.5.
    if (!width || !height) return;
    TrackMouseAt(float(px) / float(width), float(py) / float(height), GetKeyModifiers());
}

// Runs in three stages: hover look and tooltip when the control under the pointer changes, then
// the press state of a focused button, then drags for the other types. The order matters, since
// m_FocusFollowsHover can change the focus that the later stages use.
void K_Screen::TrackMouseAt(float x, float y, uint32_t mods) {
    if (!m_Input.GetCount()) return;
    ScreenControl* under = ControlAt(x, y);
    // Over a control in a timed fade nothing is tracked at all, so hover, press state and drags
    // stay as they were.
    if (under && under->m_TimedFade.active) return;
    if (under != m_pHovered) {
        ScreenControl* old = m_pHovered;
        if (old && old->IsClickable() && !screen_input::Focused(old) && !screen_input::Highlighted(old))
            old->HideHoverLook();
        m_pHovered = under;
        if (under && under->IsClickable() && !screen_input::Focused(under)) {
            if (!screen_input::Highlighted(under)) under->ShowHoverLook();
            // The pointer is set without SetFocus, so neither the focus callbacks nor the kFocused
            // flag take part.
            if (m_FocusFollowsHover) m_pFocused = under;
        }
        // A tooltip already up is only told to fade. StepTooltip starts the one for the new
        // control once the old has finished.
        if (m_pTooltip)
            HideTooltip();
        else if (m_pHovered)
            StartTooltip();
    }
    ScreenControl* focused = m_pFocused;
    if (focused && focused->IsButton()) {
        // The button is released but keeps the focus, so coming back with the mouse button still
        // down presses it again below.
        if (under != focused && !m_EnterHeld) {
            if (focused->IsPressed()) {
                focused->Release();
                Call(kScreenReleased, focused);
            }
            return;
        }
        if (m_LeftHeld && !focused->IsPressed()) {
            focused->Press();
            Call(kScreenPressed, focused);
        }
        if (under && screen_input::Highlighted(under)) {
            SetFocus(nullptr);
            return;
        }
    }
    // The step is sent whether or not the mouse button is down, and even with the pointer outside,
    // so the control itself must know if a drag is under way.
    switch (screen_input::TypeOf(focused)) {
    case 3:
    case 5: Step(focused, ScreenInputStep::Drag, x, y, mods); break;
    case 4:
        if (Step(focused, ScreenInputStep::Drag, x, y, mods) & kStepChanged)
            Call(kScreenSelectionChanged, focused);
        break;
    case 8:
        Step(focused, ScreenInputStep::Drag, x, y, mods);
        Call(kScreenSliderDragged, focused);
        break;
    default: break;
    }
}

void K_Screen::StartTooltip() {
    ScreenControl* hovered = m_pHovered;
    // A negative id means the control has no tooltip, and an open drop-down holds tooltips back.
    if (!hovered || !hovered->m_TooltipOn || m_DropDownOpen || hovered->m_TooltipId < 0) return;
    ScreenElement* element = FindElement(hovered->m_TooltipId);
    if (!element) return;
    m_pTooltip = element;
    element->Start(hovered);
}

void K_Screen::StepTooltip(uint32_t time) {
    ScreenElement* element = m_pTooltip;
    if (!element) return;
    // The shown callback runs on each step that leaves the tooltip visible, not just the first.
    const int visible = element->Step(time);
    if (visible && m_Callbacks[kScreenTooltipShown].tooltip)
        m_Callbacks[kScreenTooltipShown].tooltip(element, m_pHovered, this);
    if (element->GetState() != 0) return;
    if (m_Callbacks[kScreenTooltipFinished].tooltip)
        m_Callbacks[kScreenTooltipFinished].tooltip(element, m_pHovered, this);
    // Cleared before StartTooltip, which may set it again for whatever is hovered by now, whether
    // that is a new control or the same one.
    m_pTooltip = nullptr;
    StartTooltip();
}

// m_pTooltip stays set during the fade; StepTooltip clears it when the element reaches state 0.
void K_Screen::HideTooltip() {
    if (m_pTooltip) m_pTooltip->FadeOut();
}
