/*
 * Turns a model control into a button by moving only the element's position between the control's
 * own position (home) and home plus the press offset. Press, Release and SetToggleState set the
 * direction through StartGlide; Update runs the clock, places the model and then draws it. The
 * control's stored position stays at home throughout, so every frame of a glide is worked out from
 * a fixed point.
 */
#include "screens/ScreenModelButton.h"

#include "screens/LayoutFile.h"

void ScreenModelButton::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* button = dynamic_cast<const ScreenModelButton*>(&other);
    if (!button) return;
    m_GlideEnabled = button->m_GlideEnabled;
    m_PressOffset = button->m_PressOffset;
    m_GlideDuration = button->m_GlideDuration;
    m_Clickable = button->m_Clickable;
    m_ToggleMode = button->m_ToggleMode;
    m_ToggleState = button->m_ToggleState;
}

void ScreenModelButton::Copy(const ScreenModelButton& other) {
    // CopyFrom3D brings the model and its scale, which CopyFrom leaves out; CopyFrom then adds the
    // button's settings.
    CopyFrom3D(other);
    CopyFrom(other);
}

// A reversal under way starts the new glide where the old one has got to: with times kept in
// unsigned 32-bit arithmetic the mirrored start 2 x last - duration - start holds even when it
// would lie before 0; a start that comes out 0 is moved to 1, 0 meaning "not started".
void ScreenModelButton::StartGlide(uint32_t toward) {
    if (m_Gliding && m_GlideStart != 0) {
        // With start 1000, duration 1000 and last frame 1300 the new start is 2600 - 1000 - 1000 =
        // 600. At 1300 the way back is then 0.7 done, leaving 0.3 of the offset, just where the
        // model stood.
        m_GlideStart = 2u * m_LastGlideTime - m_GlideDuration - m_GlideStart;
        if (m_GlideStart == 0) m_GlideStart = 1;
    } else {
        m_GlideStart = 0;
    }
    m_Gliding = 1;
    m_TowardPressed = toward;
}

void ScreenModelButton::Press() {
    // In toggle mode the press does not move the model; SetToggleState does.
    if (m_Pressed || m_ToggleMode) return;
    m_Pressed = 1;
    if (m_GlideEnabled) StartGlide(1);
}

void ScreenModelButton::Release() {
    if (!m_Pressed || m_ToggleMode) return;
    m_Pressed = 0;
    if (m_GlideEnabled) StartGlide(0);
}

void ScreenModelButton::SetToggleState(int on) {
    // Reduced to 0 or 1 so that any two non-zero values count as the same state.
    const uint32_t state = on ? 1u : 0u;
    if (state == m_ToggleState) return;
    m_ToggleState = state;
    if (!m_GlideEnabled) return;
    if (m_ToggleMode) StartGlide(state);
    m_Gliding = 1;
}

void ScreenModelButton::ShowHoverLook() {
    m_Element.m_Tint = m_FocusColor;
    m_Flags |= kHoverShown;
}

void ScreenModelButton::HideHoverLook() {
    m_Element.m_Tint = m_Color;
    m_Flags &= ~kHoverShown;
}

void ScreenModelButton::Update(uint32_t time) {
    if (m_Gliding) {
        if (m_GlideStart == 0) m_GlideStart = time == 0 ? 1 : time;
        const K_Vector3 home(m_X, m_Y, m_Depth);
        // Unsigned subtraction keeps the elapsed time right when the clock wraps.
        const uint32_t elapsed = time - m_GlideStart;
        if (m_GlideDuration != 0 && elapsed < m_GlideDuration) {
            const float f = float(elapsed) / float(m_GlideDuration);
            // The share of the offset still to apply: 250 of 1000 gives 0.25 on the way in and
            // 0.75 on the way out.
            const float s = m_TowardPressed ? f : 1.0f - f;
            m_Element.m_Position = home + m_PressOffset * s;
            m_LastGlideTime = time;
        } else {
            // The last step sets the end position exactly; a duration of 0 comes straight here.
            m_Element.m_Position = m_TowardPressed ? home + m_PressOffset : home;
            m_Gliding = 0;
        }
    }
    ScreenModel::Update(time);
}

int ScreenModelButton::ReadRecord(const LayoutRecord& record, size_t at,
                                  const ScreenLoadContext& context) {
    static const char kBlock[] = "ufffuu";
    // Must match the number of values in ScreenModel::ReadRecord's block: with at 10 the button's
    // six values are 15 to 20.
    const size_t own = at + 5; // after the model's part
    if (!ScreenModel::ReadRecord(record, at, context)) return 0;
    if (own + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[own];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    m_GlideEnabled = v[0].m_Word;
    m_PressOffset = K_Vector3(v[1].AsFloat(), v[2].AsFloat(), v[3].AsFloat());
    m_Clickable = v[4].m_Word;
    m_ToggleMode = v[5].m_Word;
    return 1;
}
