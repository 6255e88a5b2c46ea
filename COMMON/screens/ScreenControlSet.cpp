/*
 * Ties the layout file's type numbers to the concrete control classes, so that the screen can
 * make, load and drive a control it knows only by its base class. The number from GetType picks
 * the class for a static_cast, with no run-time check, so the numbers in Create and those the
 * classes report must stay in step. Loading runs from Create through ReadRecord to FinishLoad.
 * Afterwards Input routes a step to the function for the control's type, which calls the control
 * and answers with kStep flags. A type without a case gets a neutral result: null, 0 or no action.
 */
#include "screens/ScreenControlSet.h"

#include "screens/ScreenButton.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenEffect.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenItemList.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenLabel3D.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenMeter.h"
#include "screens/ScreenModel.h"
#include "screens/ScreenModelButton.h"
#include "screens/ScreenSlider.h"
#include "screens/ScreenTooltip.h"

#include "k_standard/K_Time.h"

// Number 6 and numbers outside the list give null, so the caller has to test the result before
// using it. The object comes from a plain new and belongs to the caller.
ScreenControl* ScreenControlSet::Create(int32_t type) {
    switch (type) {
    case 0: return new ScreenImage();
    case 1: return new ScreenButton();
    case 2: return new ScreenLabel();
    case 3: return new ScreenEditBox();
    case 4: return new ScreenListBox();
    case 5: return new ScreenComboBox();
    case 7: return new ScreenCheckBox();
    case 8: return new ScreenSlider();
    case 9: return new ScreenItemList();
    case 10: return new ScreenMeter();
    case 11: return new ScreenModel();
    case 12: return new ScreenEffect();
    case 13: return new ScreenLabel3D();
    case 14: return new ScreenModelButton();
    default: return nullptr;
    }
}

// The value at index at is the first one of the type's own block. A result of 0 means either that
// the type has no reader here or that its reader refused the values.
int ScreenControlSet::ReadRecord(ScreenControl& control, const LayoutRecord& record, size_t at,
                                 const ScreenLoadContext& context) {
    switch (control.GetType()) {
    case 0: return static_cast<ScreenImage&>(control).ReadRecord(record, at, context);
    case 1: return static_cast<ScreenButton&>(control).ReadRecord(record, at, context);
    case 2: return static_cast<ScreenLabel&>(control).ReadRecord(record, at, context);
    case 3: return static_cast<ScreenEditBox&>(control).ReadRecord(record, at, context);
    case 4: return static_cast<ScreenListBox&>(control).ReadRecord(record, at, context);
    case 5: return static_cast<ScreenComboBox&>(control).ReadRecord(record, at, context);
    case 7: return static_cast<ScreenCheckBox&>(control).ReadRecord(record, at, context);
    case 8: return static_cast<ScreenSlider&>(control).ReadRecord(record, at, context);
    case 9: return static_cast<ScreenItemList&>(control).ReadRecord(record, at, context);
    case 10: return static_cast<ScreenMeter&>(control).ReadRecord(record, at, context);
    case 11: return static_cast<ScreenModel&>(control).ReadRecord(record, at, context);
    case 12: return static_cast<ScreenEffect&>(control).ReadRecord(record, at, context);
    case 13: return static_cast<ScreenLabel3D&>(control).ReadRecord(record, at, context);
    case 14: return static_cast<ScreenModelButton&>(control).ReadRecord(record, at, context);
    default: return 0;
    }
}

// Types 1, 2 and 7 get the text table as it is, null included. Type 13 is handed the table only
// when there is one and otherwise shows a fixed sample text.
void ScreenControlSet::FinishLoad(ScreenControl& control, const ScreenLoadContext& context) {
    const int32_t type = control.GetType();
    if (type == 1 || type == 2 || type == 7) control.SetTextById(context.m_pTextTable);
    if (type == 13) {
        if (context.m_pTextTable)
            control.SetTextById(context.m_pTextTable);
        else
            static_cast<ScreenLabel3D&>(control).SetText(K_String("Aa"));
    }
}

// The returned pointer leads into the control itself, so it is good only while the control lives.
// Null tells the caller that this type has no target to attach to.
const K_String* ScreenControlSet::GetTargetName(ScreenControl& control) {
    if (control.GetType() == 12) return &static_cast<ScreenEffect&>(control).m_TargetName;
    if (control.GetType() == 13) return &static_cast<ScreenLabel3D&>(control).m_TargetName;
    return nullptr;
}

// A null target never reaches AttachTo, because the test before it ends the condition. Both a
// missing target and a refused attachment end in Detach, so an earlier attachment does not survive
// a failed one.
void ScreenControlSet::Attach(ScreenControl& control, ScreenControl* target) {
    if (control.GetType() == 12) {
        auto& effect = static_cast<ScreenEffect&>(control);
        // The bone name is passed as a local copy, so the argument does not alias the control's
        // own field while AttachTo works on the control.
        const K_String bone(effect.m_BoneName);
        if (!target || !effect.AttachTo(target, bone)) effect.Detach();
    }
    if (control.GetType() == 13) {
        auto& label = static_cast<ScreenLabel3D&>(control);
        const K_String bone(label.m_BoneName);
        if (!target || !label.AttachTo(target, bone)) label.Detach();
    }
}

// This and the next two calls do nothing for types other than 12, so a caller can run them over
// mixed controls without asking for the type first.
void ScreenControlSet::StartEffect(ScreenControl& control, ParticleSystemPool& pool) {
    if (control.GetType() == 12) static_cast<ScreenEffect&>(control).Start(pool);
}

void ScreenControlSet::StopEffect(ScreenControl& control) {
    if (control.GetType() == 12) static_cast<ScreenEffect&>(control).Stop();
}

void ScreenControlSet::ReleaseEffect(ScreenControl& control) {
    if (control.GetType() == 12) static_cast<ScreenEffect&>(control).ReleaseSystem();
}

namespace control_set {

// Wheel and arrow keys report handled whether or not the list moved, while a drag reports a change
// only when the list says so. A double click does nothing to the list and only tells whether the
// pointer is on the scroll bar.
uint32_t ListBoxStep(ScreenListBox& list, ScreenInputStep step, float x, float y, int32_t value) {
    switch (step) {
    // The list's own result goes out unchanged as the step flags, so the bits it returns have to
    // be kStep values.
    case ScreenInputStep::MouseDown: return list.OnMouseDown(x, y, K_GetTickCount());
    case ScreenInputStep::MouseUp: list.OnMouseUp(); return 0;
    case ScreenInputStep::DoubleClick: return list.IsOnScrollBar(x, y) ? uint32_t(kStepOnScrollBar) : 0u;
    case ScreenInputStep::Drag: return list.OnMouseMove(x, y) ? uint32_t(kStepChanged) : 0u;
    case ScreenInputStep::Wheel: list.OnWheel(value); return kStepHandled;
    case ScreenInputStep::Left: list.OnKeyLeft(); return kStepHandled;
    case ScreenInputStep::Right: list.OnKeyRight(); return kStepHandled;
    case ScreenInputStep::Up: list.OnKeyUp(); return kStepHandled;
    case ScreenInputStep::Down: list.OnKeyDown(); return kStepHandled;
    case ScreenInputStep::Copy: list.CopySelectionToClipboard(); return kStepHandled;
    default: return 0;
    }
}

// A double click takes the same path as a press, and the box decides from the position whether it
// was hit. Flip ignores the position, inverts the state and therefore reports a change each time.
uint32_t CheckBoxStep(ScreenCheckBox& box, ScreenInputStep step, float x, float y) {
    switch (step) {
    case ScreenInputStep::MouseDown:
    case ScreenInputStep::DoubleClick: return box.OnClick(x, y) ? uint32_t(kStepChanged) : 0u;
    case ScreenInputStep::Flip:
        box.SetChecked(!box.IsChecked());
        return kStepChanged;
    default: return 0;
    }
}

// The handlers' own results are not used, so a change is found by comparing the value before and
// after. A drag that leaves the value at 3 returns 0, and one that takes it from 3 to 4 returns
// kStepChanged.
uint32_t SliderStep(ScreenSlider& slider, ScreenInputStep step, float x, float y) {
    const uint32_t before = slider.GetValue();
    switch (step) {
    case ScreenInputStep::MouseDown: slider.OnMouseDown(x, y); break;
    case ScreenInputStep::MouseUp: slider.OnMouseUp(); break;
    case ScreenInputStep::Drag: slider.OnMouseMove(x, y); break;
    default: return 0;
    }
    return slider.GetValue() != before ? uint32_t(kStepChanged) : 0u;
}

// Changed means that the text was altered, so steps that only move the caret or the selection
// never report it. Caret keys report handled even at the ends of the text, and a refused character
// gives 0.
uint32_t EditBoxStep(ScreenEditBox& box, ScreenInputStep step, float x, float y, uint32_t mods,
                     int32_t value) {
    auto changed = [](int result) { return result ? uint32_t(kStepChanged) : 0u; };
    switch (step) {
    case ScreenInputStep::MouseDown: box.OnMouseDown(x, y, mods); return 0;
    case ScreenInputStep::MouseUp: box.OnMouseUp(x, y); return 0;
    case ScreenInputStep::DoubleClick: box.OnDoubleClick(x, y); return 0;
    case ScreenInputStep::Drag: box.OnMouseMove(x, y); return 0;
    // The value is cut to 16 bits, so one step carries one UTF-16 unit.
    case ScreenInputStep::Character: return changed(box.OnCharacter(uint16_t(value)));
    case ScreenInputStep::Backspace: return changed(box.OnBackspace(mods));
    case ScreenInputStep::Delete: return changed(box.OnDelete(mods));
    case ScreenInputStep::Home: box.OnHome(mods); return kStepHandled;
    case ScreenInputStep::End: box.OnEnd(mods); return kStepHandled;
    // Insert is reported handled in all cases, and the changed flag joins it only when the key
    // pasted something or removed a selection.
    case ScreenInputStep::Insert: return kStepHandled | changed(box.OnInsert(mods));
    case ScreenInputStep::Left: box.OnLeft(mods); return kStepHandled;
    case ScreenInputStep::Right: box.OnRight(mods); return kStepHandled;
    case ScreenInputStep::Cut: return changed(box.Cut());
    case ScreenInputStep::Copy: box.Copy(); return 0;
    case ScreenInputStep::Paste: return changed(box.Paste());
    case ScreenInputStep::SelectAll: box.SelectAll(); return 0;
    default: return 0;
    }
}

// Left works as Up and Right as Down. A step without a case returns 0 at once, without the open
// flag, even when the list is open.
uint32_t ComboBoxStep(ScreenComboBox& box, ScreenInputStep step, float x, float y, uint32_t mods,
                      int32_t value) {
    const int32_t before = box.GetSelection();
    uint32_t result = 0;
    switch (step) {
    case ScreenInputStep::MouseDown: box.OnMouseDown(x, y, mods); break;
    case ScreenInputStep::MouseUp: box.OnMouseUp(x, y, mods); break;
    case ScreenInputStep::Drag: box.OnMouseMove(x, y, mods); break;
    case ScreenInputStep::Wheel: box.OnWheel(value); break;
    case ScreenInputStep::Enter: box.OnActivate(); break;
    case ScreenInputStep::Left:
    case ScreenInputStep::Up:
        box.OnKeyUp(mods);
        result = kStepHandled;
        break;
    case ScreenInputStep::Right:
    case ScreenInputStep::Down:
        box.OnKeyDown(mods);
        result = kStepHandled;
        break;
    case ScreenInputStep::Copy: box.Copy(); break;
    default: return 0;
    }
    // Both questions are asked after the step, so the flags describe the box as it now stands. A
    // Down key that takes the selection from 2 to 3 with the list still open gives handled,
    // changed and open together.
    if (box.GetSelection() != before) result |= kStepChanged;
    if (box.IsOpen()) result |= kStepOpen;
    return result;
}

} // namespace control_set

// Only types 3, 4, 5, 7, 8 and 9 take steps here. The remaining ones return 0, which the caller
// cannot tell from a step that had no effect.
uint32_t ScreenControlSet::Input(ScreenControl& control, ScreenInputStep step, float x, float y,
                                 uint32_t mods, int32_t value) {
    switch (control.GetType()) {
    case 3: return control_set::EditBoxStep(static_cast<ScreenEditBox&>(control), step, x, y, mods, value);
    case 4: return control_set::ListBoxStep(static_cast<ScreenListBox&>(control), step, x, y, value);
    case 5: return control_set::ComboBoxStep(static_cast<ScreenComboBox&>(control), step, x, y, mods, value);
    case 7: return control_set::CheckBoxStep(static_cast<ScreenCheckBox&>(control), step, x, y);
    case 8: return control_set::SliderStep(static_cast<ScreenSlider&>(control), step, x, y);
    case 9:
        // An item list reacts to a completed click alone, and reports a change without comparing
        // its selection.
        if (step != ScreenInputStep::Click) return 0;
        static_cast<ScreenItemList&>(control).SelectAt(x, y);
        return kStepChanged;
    default: return 0;
    }
}

// Elements made here are always tooltips, and ReadElement's cast depends on that. A second element
// class would need a way to tell the two apart there.
ScreenElement* ScreenControlSet::CreateElement() {
    return new ScreenTooltip();
}

int ScreenControlSet::ReadElement(ScreenElement& element, const LayoutRecord& record,
                                  const ScreenLoadContext& context) {
    return static_cast<ScreenTooltip&>(element).Read(record, context);
}

// The set is built on the first call and shared by all callers. It has no fields of its own, so
// sharing it carries no state from one screen to another.
ScreenControlSet& GetScreenControlSet() {
    static ScreenControlSet s_Set;
    return s_Set;
}
