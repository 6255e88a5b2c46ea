/*
 * Turns pointer positions into a step index and keeps a track and thumb drawn to match it. Presses
 * and moves run through OnMouseDown and OnMouseMove to SetValue, which clamps the index and has
 * PlaceThumb move both thumb pictures and the hit rectangle together. Positions and sizes are
 * fractions of the screen while the sprites hold pixels, so UpdateLayout has to run again after
 * the screen size changes. Update queues the track, then one of the two thumbs, chosen by
 * m_Dragging.
 */
#include "screens/ScreenSlider.h"

// Another kind of control gives up just its base part; the slider's own fields then keep their
// values. A drag in progress is copied along with the rest.
void ScreenSlider::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* slider = dynamic_cast<const ScreenSlider*>(&other);
    if (!slider) return;
    m_Track.CopyFrom(slider->m_Track);
    m_Thumb.CopyFrom(slider->m_Thumb);
    m_ThumbDragged.CopyFrom(slider->m_ThumbDragged);
    m_Vertical = slider->m_Vertical;
    m_TravelFraction = slider->m_TravelFraction;
    m_Value = slider->m_Value;
    m_StepCount = slider->m_StepCount;
    m_ThumbWidth = slider->m_ThumbWidth;
    m_ThumbHeight = slider->m_ThumbHeight;
    m_ThumbOffset = slider->m_ThumbOffset;
    m_Dragging = slider->m_Dragging;
    for (int i = 0; i < 4; ++i) m_ThumbRect[i] = slider->m_ThumbRect[i];
}

// The thumb's centre travels the middle m_TravelFraction of the length, with equal margins at both
// ends. With width 0.4, fraction 0.5, 5 steps and value 2, start is 0.1, span 0.2 and along 0.1,
// so the centre lies 0.2 from the left edge. A single step has no interval to divide by and stays
// at the start.
void ScreenSlider::PlaceThumb() {
    const float length = m_Vertical ? m_Height : m_Width;
    const float start = (1.0f - m_TravelFraction) * length / 2.0f;
    const float span = m_TravelFraction * length;
    const float along = m_StepCount > 1 ? span * float(m_Value) / float(m_StepCount - 1) : 0.0f;
    float left = 0.0f, top = 0.0f;
    if (m_Vertical) {
        left = m_X + (m_Width - m_ThumbWidth) / 2.0f + m_ThumbOffset;
        top = m_Y + start - m_ThumbHeight / 2.0f + along;
    } else {
        left = m_X + start - m_ThumbWidth / 2.0f + along;
        top = m_Y + (m_Height - m_ThumbHeight) / 2.0f + m_ThumbOffset;
    }
    m_Thumb.SetPositionNormalised(left, top);
    m_ThumbDragged.SetPositionNormalised(left, top);
    m_ThumbRect[0] = left;
    m_ThumbRect[1] = top;
    m_ThumbRect[2] = left + m_ThumbWidth;
    m_ThumbRect[3] = top + m_ThumbHeight;
}

void ScreenSlider::UpdateLayout() {
    m_Track.SetPositionNormalised(m_X, m_Y);
    m_Track.SetSizeNormalised(m_Width, m_Height);
    m_Thumb.SetSizeNormalised(m_ThumbWidth, m_ThumbHeight);
    m_ThumbDragged.SetSizeNormalised(m_ThumbWidth, m_ThumbHeight);
    PlaceThumb();
}

void ScreenSlider::StartAnimations(int time) {
    for (ScreenSprite* sprite : {&m_Track, &m_Thumb, &m_ThumbDragged}) sprite->m_Animation.Start(uint32_t(time));
}

void ScreenSlider::Update(uint32_t time) {
    m_Track.Update(time);
    QueueSprite(&m_Track);
    ScreenSprite& thumb = m_Dragging ? m_ThumbDragged : m_Thumb;
    thumb.Update(time);
    QueueSprite(&thumb);
}

void ScreenSlider::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    m_Track.SetPositionNormalised(x, y);
    PlaceThumb();
}

void ScreenSlider::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    m_Track.SetSizeNormalised(w, h);
    PlaceThumb();
}

void ScreenSlider::SetDepth(float z) {
    m_Track.m_Depth = m_Thumb.m_Depth = m_ThumbDragged.m_Depth = z;
}

void ScreenSlider::SetSpriteColours(const K_Color& colour) {
    m_Track.m_Color = m_Thumb.m_Color = m_ThumbDragged.m_Color = colour;
}

void ScreenSlider::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    if (!(m_Flags & kHighlighted)) SetSpriteColours(colour);
}

void ScreenSlider::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) SetSpriteColours(colour);
}

void ScreenSlider::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Dragging = 0;
    SetSpriteColours(m_HighlightColor);
}

void ScreenSlider::HighlightOff() {
    m_Flags &= ~kHighlighted;
    SetSpriteColours(m_Color);
}

void ScreenSlider::SetAlpha(float alpha) {
    for (ScreenSprite* sprite : {&m_Track, &m_Thumb, &m_ThumbDragged}) TintPicture(*sprite, *this, alpha);
}

bool ScreenSlider::HitTest(float x, float y) const {
    // The thumb can reach past the control's own rectangle, through its size or m_ThumbOffset, and
    // still takes the pointer there.
    return ScreenControl::HitTest(x, y) || (x >= m_ThumbRect[0] && x <= m_ThumbRect[2] &&
                                            y >= m_ThumbRect[1] && y <= m_ThumbRect[3]);
}

void ScreenSlider::SetValue(uint32_t v) {
    // m_StepCount is kept at 1 or more, so the subtraction cannot wrap.
    if (v > m_StepCount - 1) v = m_StepCount - 1;
    if (v == m_Value) return;
    m_Value = v;
    PlaceThumb();
}

void ScreenSlider::SetStepCount(uint32_t n) {
    if (n == 0) n = 1;
    m_StepCount = n;
    if (m_Value >= n) SetValue(n - 1);
    // Needed even when the value stays, since the spacing of the steps has changed: value 2 is
    // halfway along 5 steps but two ninths along 10.
    PlaceThumb();
}

int ScreenSlider::OnMouseDown(float x, float y) {
    if (x >= m_ThumbRect[0] && x <= m_ThumbRect[2] && y >= m_ThumbRect[1] && y <= m_ThumbRect[3]) {
        m_Dragging = 1;
        return 1;
    }
    if (!ScreenControl::HitTest(x, y)) return 0;
    // Set before the call because OnMouseMove returns at once when no drag is on.
    m_Dragging = 1;
    OnMouseMove(x, y);
    return 0;
}

void ScreenSlider::OnMouseMove(float x, float y) {
    if (!m_Dragging) return;
    const float length = m_Vertical ? m_Height : m_Width;
    const float origin = m_Vertical ? m_Y : m_X;
    const float pointer = m_Vertical ? y : x;
    const float start = (1.0f - m_TravelFraction) * length / 2.0f;
    const float span = m_TravelFraction * length;
    // Without travel there is nothing to divide by, so the value stays; the negated test also
    // catches a span that is not a number.
    if (!(span > 0.0f)) return;
    const float lo = origin + start, hi = origin + length - start;
    uint32_t value = 0;
    if (pointer >= hi) {
        value = m_StepCount - 1;
    } else if (pointer > lo) {
        // Rounds to the nearest step by adding a half before truncating. With lo 0.1, span 0.2 and
        // 5 steps, a pointer at 0.17 gives 1.9 and so step 1, one at 0.18 gives 2.1 and so step 2.
        const float steps = (pointer - lo) / span * float(m_StepCount - 1) + 0.5f;
        // Lengths beyond any screen can make it not a number: that is step 0.
        if (steps >= float(m_StepCount - 1))
            value = m_StepCount - 1;
        else if (steps >= 1.0f)
            value = uint32_t(steps);
    }
    SetValue(value);
}

int ScreenSlider::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "uufufffsss";
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    // Checks the kinds before storing anything, so a mismatch leaves the slider as it was.
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    m_Track.m_Blend = m_Thumb.m_Blend = m_ThumbDragged.m_Blend = v[0].m_Word;
    m_Vertical = v[1].m_Word;
    m_TravelFraction = v[2].AsFloat();
    // A stored step count of 0 is one step, as SetStepCount takes it.
    m_StepCount = v[3].m_Word ? v[3].m_Word : 1;
    if (m_Value > m_StepCount - 1) m_Value = m_StepCount - 1;
    m_ThumbWidth = v[4].AsFloat();
    m_ThumbHeight = v[5].AsFloat();
    m_ThumbOffset = v[6].AsFloat();
    m_Track.SetAnimation(LoadScreenAnimation(v[7], context));
    m_Thumb.SetAnimation(LoadScreenAnimation(v[8], context));
    m_ThumbDragged.SetAnimation(LoadScreenAnimation(v[9], context));
    // Applied directly because SetColor and SetHighlightColor return early for an unchanged
    // colour.
    SetSpriteColours((m_Flags & kHighlighted) ? m_HighlightColor : m_Color);
    SetDepth(m_Depth);
    m_Thumb.SetSizeNormalised(m_ThumbWidth, m_ThumbHeight);
    m_ThumbDragged.SetSizeNormalised(m_ThumbWidth, m_ThumbHeight);
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
    return 1;
}
