/*
 * Lays out a track, two end buttons and a thumb along one axis and turns pointer input into a
 * position from 0 to 1. Pressing a button steps at once and AutoRepeat goes on stepping while it
 * is held; a press anywhere else starts a drag, which OnMouseMove follows until Release. Both ways
 * end in the one-argument SetPosition, which clamps the value and moves the thumb. The thumb
 * rectangle computed there also serves the hit test and the start of a drag.
 */
#include "screens/ScreenScrollBar.h"

#include "screens/ScreenImage.h"

#include <cmath>

namespace scroll_bar {

// The edges belong to the rectangle, so a point on a border shared by two parts is inside both and
// the order of the tests decides.
bool Inside(float x, float y, float left, float top, float right, float bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

} // namespace scroll_bar

void ScreenScrollBar::Copy(const ScreenScrollBar& other) {
    ScreenControl::CopyFrom(other);
    for (uint32_t i = 0; i < kSpriteCount; ++i) m_Sprites[i].CopyFrom(other.m_Sprites[i]);
    m_PointerX = other.m_PointerX;
    m_PointerY = other.m_PointerY;
    m_Vertical = other.m_Vertical;
    m_Stepping = other.m_Stepping;
    m_Step = other.m_Step;
    m_Position = other.m_Position;
    m_ButtonLength = other.m_ButtonLength;
    m_ThumbLength = other.m_ThumbLength;
    m_DecreaseHeld = other.m_DecreaseHeld;
    m_IncreaseHeld = other.m_IncreaseHeld;
    m_Dragging = other.m_Dragging;
}

void ScreenScrollBar::Place(uint32_t sprite, float x, float y, float w, float h) {
    m_Sprites[sprite].SetPositionNormalised(x, y);
    m_Sprites[sprite].SetSizeNormalised(w, h);
}

// Puts a button at each end and the track between them. With height 1 and button length 0.1 the
// vertical track is 0.8 long and the increase button starts 0.9 down. Normal and pressed pictures
// get the same place, so Update can swap them freely.
void ScreenScrollBar::Layout() {
    const float b = m_ButtonLength, x = m_X, y = m_Y, w = m_Width, h = m_Height;
    if (m_Vertical) {
        Place(kTrack, x, y + b, w, h - 2.0f * b);
        Place(kDecrease, x, y, w, b);
        Place(kDecreasePressed, x, y, w, b);
        Place(kIncrease, x, y + h - b, w, b);
        Place(kIncreasePressed, x, y + h - b, w, b);
    } else {
        Place(kTrack, x + b, y, w - 2.0f * b, h);
        Place(kDecrease, x, y, b, h);
        Place(kDecreasePressed, x, y, b, h);
        Place(kIncrease, x + w - b, y, b, h);
        Place(kIncreasePressed, x + w - b, y, b, h);
    }
    PlaceThumb();
}

void ScreenScrollBar::PlaceThumb() {
    const float b = m_ButtonLength, t = m_ThumbLength;
    float left = m_X, top = m_Y, width = m_Width, height = m_Height;
    if (m_Vertical) {
        // The thumb's leading edge travels over what the buttons and the thumb itself leave free.
        // With height 1, buttons 0.1 and thumb 0.2 that is 0.6, so position 0.5 puts the top 0.1 +
        // 0.3 = 0.4 below the bar's top.
        top = m_Y + b + m_Position * (m_Height - t - 2.0f * b);
        height = t;
    } else {
        left = m_X + b + m_Position * (m_Width - t - 2.0f * b);
        width = t;
    }
    m_ThumbRect[0] = left;
    m_ThumbRect[1] = top;
    m_ThumbRect[2] = left + width;
    m_ThumbRect[3] = top + height;
    Place(kThumb, left, top, width, height);
    Place(kThumbPressed, left, top, width, height);
}

void ScreenScrollBar::UpdateLayout() {
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
}

void ScreenScrollBar::StartAnimations(int time) {
    for (ScreenSprite& sprite : m_Sprites) sprite.m_Animation.Start(uint32_t(time));
}

void ScreenScrollBar::Update(uint32_t time) {
    // Picks one picture for each part by its held state; the pictures not chosen are neither
    // updated nor queued this frame.
    ScreenSprite* shown[4] = {&m_Sprites[kTrack],
                              &m_Sprites[m_DecreaseHeld ? kDecreasePressed : kDecrease],
                              &m_Sprites[m_IncreaseHeld ? kIncreasePressed : kIncrease],
                              &m_Sprites[m_Dragging ? kThumbPressed : kThumb]};
    for (ScreenSprite* sprite : shown) {
        sprite->Update(time);
        QueueSprite(sprite);
    }
}

void ScreenScrollBar::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    Layout();
}

void ScreenScrollBar::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    Layout();
}

void ScreenScrollBar::SetDepth(float z) {
    m_Depth = z;
    for (ScreenSprite& sprite : m_Sprites) sprite.m_Depth = z;
}

void ScreenScrollBar::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    if (m_Flags & kHighlighted) return;
    // Relies on the order of the sprite indices: pictures after kThumb do not take the colour. The
    // highlight methods use the same bound.
    for (uint32_t i = 0; i <= kThumb; ++i) m_Sprites[i].m_Color = colour;
}

void ScreenScrollBar::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    m_HighlightColor = colour;
    if (!(m_Flags & kHighlighted)) return;
    for (uint32_t i = 0; i <= kThumb; ++i) m_Sprites[i].m_Color = colour;
}

void ScreenScrollBar::HighlightOn() {
    m_Flags |= kHighlighted;
    for (uint32_t i = 0; i <= kThumb; ++i) m_Sprites[i].m_Color = m_HighlightColor;
}

void ScreenScrollBar::HighlightOff() {
    m_Flags &= ~kHighlighted;
    for (uint32_t i = 0; i <= kThumb; ++i) m_Sprites[i].m_Color = m_Color;
    // Losing the highlight also ends a held button or a drag, so AutoRepeat stops stepping.
    Release();
}

void ScreenScrollBar::SetAlpha(float alpha) {
    for (ScreenSprite& sprite : m_Sprites) TintPicture(sprite, *this, alpha);
}

void ScreenScrollBar::SetPosition(float p) {
    // The negated test also turns a value that is not a number into 0.
    if (!(p >= 0.0f)) p = 0.0f;
    if (p > 1.0f) p = 1.0f;
    m_Position = p;
    // Only the thumb depends on the position, so the full Layout is not needed.
    PlaceThumb();
}

float ScreenScrollBar::GetPosition() const {
    // The far end is returned as it is: with step 0.3, rounding would give 0.9 and 1 could not be
    // reached. The step test keeps fmod from dividing by 0.
    if (!m_Stepping || m_Position == 1.0f || !(m_Step > 0.0f)) return m_Position;
    // Rounds down to a whole step, 0.6 with step 0.25 giving 0.5. The stored position is not
    // rounded, so the thumb still follows the pointer smoothly.
    return m_Position - std::fmod(m_Position, m_Step);
}

void ScreenScrollBar::StepBack() {
    // SetPosition clamps the result, so a step of 0.25 back from 0.1 stops at 0.
    SetPosition(m_Position - m_Step);
}

void ScreenScrollBar::StepForward() {
    SetPosition(m_Position + m_Step);
}

void ScreenScrollBar::SetVertical() {
    if (m_Vertical) return;
    m_Vertical = 1;
    Layout();
}

void ScreenScrollBar::SetHorizontal() {
    if (!m_Vertical) return;
    m_Vertical = 0;
    Layout();
}

bool ScreenScrollBar::IsOnDecreaseButton(float x, float y) const {
    if (m_Vertical) return scroll_bar::Inside(x, y, m_X, m_Y, m_X + m_Width, m_Y + m_ButtonLength);
    return scroll_bar::Inside(x, y, m_X, m_Y, m_X + m_ButtonLength, m_Y + m_Height);
}

bool ScreenScrollBar::IsOnIncreaseButton(float x, float y) const {
    if (m_Vertical)
        return scroll_bar::Inside(x, y, m_X, m_Y + m_Height - m_ButtonLength, m_X + m_Width,
                                  m_Y + m_Height);
    return scroll_bar::Inside(x, y, m_X + m_Width - m_ButtonLength, m_Y, m_X + m_Width,
                              m_Y + m_Height);
}

bool ScreenScrollBar::IsOnThumb(float x, float y) const {
    return scroll_bar::Inside(x, y, m_ThumbRect[0], m_ThumbRect[1], m_ThumbRect[2], m_ThumbRect[3]);
}

void ScreenScrollBar::OnMouseDown(float x, float y, uint32_t now) {
    m_PointerX = x;
    m_PointerY = y;
    if (IsOnDecreaseButton(x, y)) {
        m_DecreaseHeld = 1;
        StepBack();
    } else if (IsOnIncreaseButton(x, y)) {
        m_IncreaseHeld = 1;
        StepForward();
    } else {
        // Any point off the two buttons starts a drag, even one outside the bar, so the caller
        // decides whether the press belongs here.
        m_Dragging = 1;
        if (IsOnThumb(x, y)) {
            // Remembers how far into the thumb the pointer took hold, so the thumb does not jump
            // on the first move.
            m_GrabOffset = m_Vertical ? y - m_ThumbRect[1] : x - m_ThumbRect[0];
            return;
        }
        // On the bare track the thumb is centred under the pointer. m_Dragging must already be
        // set, or OnMouseMove would return before moving it.
        m_GrabOffset = m_ThumbLength / 2.0f;
        OnMouseMove(x, y);
        return;
    }
    // Reached only for the buttons: the first repeat waits kFirstDelay from the press, later ones
    // kRepeatDelay.
    m_RepeatTime = now;
    m_RepeatDelay = kFirstDelay;
}

void ScreenScrollBar::OnMouseMove(float x, float y) {
    // Stored even when nothing is dragged, because AutoRepeat tests the latest pointer place
    // against the held button.
    m_PointerX = x;
    m_PointerY = y;
    if (!m_Dragging) return;
    const float b = m_ButtonLength, t = m_ThumbLength;
    const float travel = m_Vertical ? m_Height - 2.0f * b - t : m_Width - 2.0f * b - t;
    // With no room to move, the division below would have a zero or negative divisor.
    if (!(travel > 0.0f)) return;
    // The reverse of PlaceThumb: for a bar at 0 with height 1, buttons 0.1, thumb 0.2 and grab
    // offset 0.1, a pointer at 0.5 gives (0.5 - 0.2) / 0.6 = 0.5.
    if (m_Vertical)
        SetPosition((y - (m_Y + b + m_GrabOffset)) / travel);
    else
        SetPosition((x - (m_X + b + m_GrabOffset)) / travel);
}

void ScreenScrollBar::Release() {
    m_DecreaseHeld = m_IncreaseHeld = m_Dragging = 0;
}

void ScreenScrollBar::AutoRepeat(uint32_t now) {
    // Off the button the repeat pauses but the held flag stays, so it resumes when the pointer
    // comes back.
    const bool decrease = m_DecreaseHeld && IsOnDecreaseButton(m_PointerX, m_PointerY);
    const bool increase = m_IncreaseHeld && IsOnIncreaseButton(m_PointerX, m_PointerY);
    if (!decrease && !increase) return;
    // The unsigned difference holds across a clock wrap. One call makes at most one step, however
    // late it comes.
    if (now - m_RepeatTime <= m_RepeatDelay) return;
    if (decrease)
        StepBack();
    else
        StepForward();
    m_RepeatTime = now;
    m_RepeatDelay = kRepeatDelay;
}

int ScreenScrollBar::Read(const LayoutRecord& record, size_t* pAt, const ScreenLoadContext& context) {
    static const char kOwn[] = "uuffsssssss";
    // The base part is read first and moves *pAt on to the scroll bar's own values.
    if (!ScreenControl::Read(record, pAt)) return 0;
    const size_t at = *pAt;
    if (at + sizeof kOwn - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    // The kinds are checked before any of the bar's own fields change, though the base part has
    // been read by then.
    for (size_t i = 0; i + 1 < sizeof kOwn; ++i)
        if (v[i].m_Kind != kOwn[i]) return 0;
    m_Vertical = v[0].m_Word ? 1 : 0;
    m_Stepping = v[1].m_Word;
    m_ButtonLength = v[2].AsFloat();
    m_ThumbLength = v[3].AsFloat();
    // Stored track, decrease, decrease pressed, increase, increase pressed, thumb, thumb pressed.
    static const uint32_t kStoredOrder[7] = {kTrack,    kDecrease,       kDecreasePressed, kIncrease,
                                             kIncreasePressed, kThumb, kThumbPressed};
    for (uint32_t i = 0; i < 7; ++i)
        m_Sprites[kStoredOrder[i]].SetAnimation(LoadScreenAnimation(v[4 + i], context));
    // Colours every picture, including those SetColor leaves out.
    for (ScreenSprite& sprite : m_Sprites) sprite.m_Color = m_Color;
    SetDepth(m_Depth);
    // Comes after the direction and both lengths are read, since the placement of every part
    // depends on them.
    Layout();
    *pAt = at + sizeof kOwn - 1;
    return 1;
}
