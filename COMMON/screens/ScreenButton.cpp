/*
 * Extends a label with a pressed picture, a focus image and a held state that can nudge the whole
 * button. Pictures are always placed from the control's own position plus a shift, while text
 * lines are moved by a difference, so Press and Release must alternate; m_Pressed guards that.
 * Most setters update the button's two extra sprites and leave the rest to the label's version.
 * ReadRecord loads the label's values first, then the button's block, and applies a stored press
 * last.
 */
#include "screens/ScreenButton.h"

// A source that is not a button still passes on its label part; the button's own fields then stay
// as they were.
void ScreenButton::CopyFrom(const ScreenControl& other) {
    ScreenLabel::CopyFrom(other);
    const auto* button = dynamic_cast<const ScreenButton*>(&other);
    if (!button) return;
    m_PressedPicture.CopyFrom(button->m_PressedPicture);
    m_FocusImage.CopyFrom(button->m_FocusImage);
    m_FocusWidth = button->m_FocusWidth;
    m_FocusHeight = button->m_FocusHeight;
    m_UseFocusImage = button->m_UseFocusImage;
    m_Clickable = button->m_Clickable;
    m_PressShift = button->m_PressShift;
    m_Pressed = button->m_Pressed;
    m_Toggle = button->m_Toggle;
    m_Toggled = button->m_Toggled;
}

// Works from m_X and m_Y each time, so repeated calls do not add up. The focus image is centred:
// with x 0.2, width 0.4 and focus width 0.3 it starts at 0.25. One larger than the button sticks
// out equally on both sides.
void ScreenButton::PlacePictures(float shift) {
    m_Picture.SetPositionNormalised(m_X + shift, m_Y + shift);
    m_PressedPicture.SetPositionNormalised(m_X + shift, m_Y + shift);
    m_FocusImage.SetPositionNormalised(m_X + (m_Width - m_FocusWidth) / 2.0f + shift,
                                       m_Y + (m_Height - m_FocusHeight) / 2.0f + shift);
}

void ScreenButton::ShiftLines(float dx, float dy, float shift) {
    float clip[4];
    GetMarginRect(clip);
    for (auto* node = m_Lines.GetHeadNode(); node; node = node->m_pNext) {
        UiText& line = node->m_Data;
        line.SetPosition(line.m_X + dx, line.m_Y + dy);
        line.SetClipRect(clip[0] + shift, clip[1] + shift, clip[2] + shift, clip[3] + shift);
    }
}

void ScreenButton::UpdateLayout() {
    m_PressedPicture.SetPositionNormalised(m_X, m_Y);
    m_PressedPicture.SetSizeNormalised(m_Width, m_Height);
    m_FocusImage.SetSizeNormalised(m_FocusWidth, m_FocusHeight);
    PlacePictures(0.0f);
    ScreenLabel::UpdateLayout();
}

void ScreenButton::StartAnimations(int time) {
    m_PressedPicture.m_Animation.Start(uint32_t(time));
    m_FocusImage.m_Animation.Start(uint32_t(time));
    ScreenLabel::StartAnimations(time);
}

const ScreenSprite& ScreenButton::ShownPicture() const {
    // A toggle button ignores the held state here: pressed but not toggled, it shows the normal
    // picture, though the press shift still moves it.
    return (m_Toggle ? m_Toggled : m_Pressed) ? m_PressedPicture : m_Picture;
}

void ScreenButton::Update(uint32_t time) {
    ScreenSprite& shown = const_cast<ScreenSprite&>(ShownPicture());
    // Only the picture shown is updated. The focus image is updated on every call, although it is
    // queued only by DrawFocus.
    shown.Update(time);
    QueueSprite(&shown);
    m_FocusImage.Update(time);
    if (m_Text.GetLength() == 0) return;
    for (auto* node = m_Lines.GetHeadNode(); node; node = node->m_pNext) node->m_Data.Draw();
}

void ScreenButton::SetPosition(float x, float y) {
    // Stored before PlacePictures, which reads them.
    m_X = x;
    m_Y = y;
    PlacePictures(0.0f);
    ScreenLabel::SetPosition(x, y);
}

void ScreenButton::SetSize(float w, float h) {
    m_PressedPicture.SetSizeNormalised(w, h);
    ScreenLabel::SetSize(w, h);
    // Comes after the label's call because the centring reads m_Width and m_Height, which this
    // method does not set itself.
    PlacePictures(0.0f);
}

void ScreenButton::SetDepth(float z) {
    m_PressedPicture.m_Depth = z;
    m_FocusImage.m_Depth = z;
    ScreenLabel::SetDepth(z);
}

void ScreenButton::SetColor(const K_Color& colour) {
    // Compared before the label's call, which is left to store the new colour. While highlighted,
    // the pressed picture keeps its highlight colour, and HighlightOff brings in the new one.
    if (colour.packed == m_Color.packed) return;
    if (!(m_Flags & kHighlighted)) m_PressedPicture.m_Color = colour;
    ScreenLabel::SetColor(colour);
}

void ScreenButton::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    if (m_Flags & kHighlighted) m_PressedPicture.m_Color = colour;
    ScreenLabel::SetHighlightColor(colour);
}

void ScreenButton::SetFocusColor(const K_Color& colour) {
    m_FocusColor = colour;
    m_FocusImage.m_Color = colour;
}

void ScreenButton::HighlightOn() {
    // A pressed button is first put back as a release does, so that the press shift does not
    // stay on its text for good.
    Release();
    m_PressedPicture.m_Color = m_HighlightColor;
    ScreenLabel::HighlightOn();
}

void ScreenButton::HighlightOff() {
    m_PressedPicture.m_Color = m_Color;
    ScreenLabel::HighlightOff();
}

void ScreenButton::SetAlpha(float alpha) {
    TintPicture(m_PressedPicture, *this, alpha);
    // Starts from the stored colour, not the one on the sprite, so fades do not compound: two
    // calls with 0.5 give half the alpha, not a quarter. An alpha of 1 restores the full colour.
    K_Color focus = (m_Flags & kHighlighted) ? m_HighlightColor : m_FocusColor;
    if (alpha != 1.0f) focus.SetAlpha(focus.a * alpha);
    m_FocusImage.m_Color = focus;
    m_FocusImage.m_Faded = alpha != 1.0f;
    ScreenLabel::SetAlpha(alpha);
}

void ScreenButton::DrawFocus() {
    if (m_UseFocusImage)
        QueueSprite(&m_FocusImage);
    else
        ScreenLabel::DrawFocus();
}

// A second press does nothing; without the guard the lines would move another 0.001 that a single
// release could not undo.
void ScreenButton::Press() {
    if (m_Pressed) return;
    m_Pressed = 1;
    if (!m_PressShift) return;
    PlacePictures(kPressShift);
    ShiftLines(kPressShift, kPressShift, kPressShift);
}

void ScreenButton::Release() {
    if (!m_Pressed) return;
    m_Pressed = 0;
    if (!m_PressShift) return;
    PlacePictures(0.0f);
    ShiftLines(-kPressShift, -kPressShift, 0.0f);
}

int ScreenButton::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "ffuuuuuss";
    constexpr size_t kLabelValues = 13;
    if (!ScreenLabel::ReadRecord(record, at, context)) return 0;
    at += kLabelValues;
    // The block is 9 values long, sizeof less the closing zero. If the label starts at index n,
    // this block covers n + 13 to n + 21.
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    m_FocusWidth = v[0].AsFloat();
    m_FocusHeight = v[1].AsFloat();
    m_UseFocusImage = v[2].m_Word;
    m_Clickable = v[3].m_Word;
    m_PressShift = v[4].m_Word;
    const uint32_t pressed = v[5].m_Word;
    // Cleared so that the layout below is done unshifted and Press does not return early.
    m_Pressed = 0;
    m_Toggle = v[6].m_Word;
    SetPressedAnimation(LoadScreenAnimation(v[7], context));
    SetFocusAnimation(LoadScreenAnimation(v[8], context));
    m_PressedPicture.m_Blend = m_Picture.m_Blend;
    m_FocusImage.m_Blend = m_Picture.m_Blend;
    m_PressedPicture.m_Color = (m_Flags & kHighlighted) ? m_HighlightColor : m_Color;
    m_FocusImage.m_Color = m_FocusColor;
    // The values are already loaded; passing them through the setters hands them to the two extra
    // sprites.
    SetDepth(m_Depth);
    SetSize(m_Width, m_Height);
    SetFocusImageSize(m_FocusWidth, m_FocusHeight);
    // A button stored pressed is laid out in place first, then pressed, so that its release
    // puts it back where it belongs.
    if (pressed) Press();
    return 1;
}

void ScreenButton::SetPressedAnimation(UvAnimHandle handle) {
    m_PressedPicture.SetAnimation(handle);
}

void ScreenButton::SetFocusAnimation(UvAnimHandle handle) {
    m_FocusImage.SetAnimation(handle);
}

void ScreenButton::SetFocusImageSize(float w, float h) {
    m_FocusWidth = w;
    m_FocusHeight = h;
    m_FocusImage.SetSizeNormalised(w, h);
    // Keeps the shift of a button that is being held, so a new focus size does not pull its
    // pictures back from under the shifted text.
    PlacePictures(m_Pressed && m_PressShift ? kPressShift : 0.0f);
}
