/*
 * Draws a fraction as two sprites that share one rectangle, and keeps both in step with the
 * control's stored position, size, colours and highlight state. The setters store a value and pass
 * it to the sprites; Layout divides the rectangle again when the position, size or fraction is
 * set. Update cuts the texture corners afresh each frame, after the animations have moved.
 * ReadRecord needs the base fields filled beforehand, as it ends by sending them through the
 * setters.
 */
#include "screens/ScreenMeter.h"

// The sprite takes the colour here because SetEmptyColor returns early for an equal colour and
// would not pass the default on.
ScreenMeter::ScreenMeter() : m_EmptyColor(0.8f, 0.8f, 0.8f, 1.0f) {
    m_Empty.m_Color = m_EmptyColor;
}

void ScreenMeter::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* meter = dynamic_cast<const ScreenMeter*>(&other);
    if (!meter) return;
    m_Fill.CopyFrom(meter->m_Fill);
    m_Empty.CopyFrom(meter->m_Empty);
    m_EmptyColor = meter->m_EmptyColor;
    m_Fraction = meter->m_Fraction;
    m_Vertical = meter->m_Vertical;
    m_Reversed = meter->m_Reversed;
}

void ScreenMeter::Layout() {
    // The negated tests also stop a size that is not a number. Until both sizes are positive the
    // sprites keep their old placement.
    if (!(m_Width > 0.0f) || !(m_Height > 0.0f)) return;
    const float f = m_Fraction, x = m_X, y = m_Y, w = m_Width, h = m_Height;
    if (!m_Vertical) {
        // With x 0.1, width 0.4 and fraction 0.75 the fill is 0.3 wide at 0.1 and the empty part
        // 0.1 wide at 0.4. Reversed, the empty part lies at 0.1 and the fill at 0.2.
        m_Fill.SetSizeNormalised(f * w, h);
        m_Empty.SetSizeNormalised((1.0f - f) * w, h);
        if (!m_Reversed) {
            m_Fill.SetPositionNormalised(x, y);
            m_Empty.SetPositionNormalised(x + f * w, y);
        } else {
            m_Empty.SetPositionNormalised(x, y);
            m_Fill.SetPositionNormalised(x + (1.0f - f) * w, y);
        }
    } else {
        m_Fill.SetSizeNormalised(w, f * h);
        m_Empty.SetSizeNormalised(w, (1.0f - f) * h);
        if (!m_Reversed) {
            m_Fill.SetPositionNormalised(x, y);
            m_Empty.SetPositionNormalised(x, y + f * h);
        } else {
            m_Empty.SetPositionNormalised(x, y);
            m_Fill.SetPositionNormalised(x, y + (1.0f - f) * h);
        }
    }
}

void ScreenMeter::StartAnimations(int time) {
    m_Fill.m_Animation.Start(uint32_t(time));
    m_Empty.m_Animation.Start(uint32_t(time));
}

// Moves one edge of the picture's corner quad toward the opposite one by t of the way. Corners:
// 0 bottom left, 1 bottom right, 2 top left, 3 top right.
void ScreenMeter::Cut(ScreenSprite& picture, float t) const {
    UvAnimation& animation = picture.m_Animation;
    if (animation.m_pDesc) {
        animation.RefreshCorners();
    } else {
        // Without a descriptor nothing gives the corners back: start from the whole texture
        // every frame, or the cuts would pile up.
        const UvAnimation whole;
        for (uint32_t i = 0; i < 4; ++i) animation.m_Corners[i] = whole.m_Corners[i];
    }
    UvCorner* c = animation.m_Corners;
    // Both ends of the edge shift by the same step, measured from a to toA, so the edge keeps its
    // direction even on a turned texture quad. With u from 0 to 1 and t 0.25, the left edge moves
    // to u 0.25.
    auto move = [t](UvCorner& a, UvCorner& b, const UvCorner& toA) {
        const float du = (toA.u - a.u) * t, dv = (toA.v - a.v) * t;
        a.u += du;
        a.v += dv;
        b.u += du;
        b.v += dv;
    };
    if (!m_Vertical && !m_Reversed)
        move(c[0], c[2], c[1]); // the left edge toward the right
    else if (!m_Vertical)
        move(c[1], c[3], c[0]); // the right edge toward the left
    else if (!m_Reversed)
        move(c[2], c[3], c[0]); // the top edge toward the bottom
    else
        move(c[0], c[1], c[2]); // the bottom edge toward the top
}

void ScreenMeter::Update(uint32_t time) {
    m_Fill.Update(time);
    m_Empty.Update(time);
    // At fraction 0.75 the fill loses a quarter of its texture and the empty picture three
    // quarters, matching their shares of the rectangle. A picture with no share is not queued.
    Cut(m_Fill, 1.0f - m_Fraction);
    Cut(m_Empty, m_Fraction);
    if (m_Fraction < 1.0f) QueueSprite(&m_Empty);
    if (m_Fraction > 0.0f) QueueSprite(&m_Fill);
}

void ScreenMeter::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    Layout();
}

void ScreenMeter::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    Layout();
}

void ScreenMeter::SetDepth(float z) {
    m_Depth = z;
    m_Fill.m_Depth = m_Empty.m_Depth = z;
}

void ScreenMeter::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    // While highlighted the new colour is only stored; HighlightOff applies it.
    if (!(m_Flags & kHighlighted)) m_Fill.m_Color = colour;
}

void ScreenMeter::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) m_Fill.m_Color = m_Empty.m_Color = colour;
}

void ScreenMeter::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Fill.m_Color = m_Empty.m_Color = m_HighlightColor;
}

void ScreenMeter::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Fill.m_Color = m_Color;
    m_Empty.m_Color = m_EmptyColor;
}

void ScreenMeter::SetAlpha(float alpha) {
    const bool lit = (m_Flags & kHighlighted) != 0;
    // Starts from the stored colours, not the sprites' own, so repeated fades do not multiply: 0.5
    // set twice gives 0.5, not 0.25.
    K_Color fill = lit ? m_HighlightColor : m_Color;
    K_Color empty = lit ? m_HighlightColor : m_EmptyColor;
    if (alpha != 1.0f) {
        fill.SetAlpha(fill.a * alpha);
        empty.SetAlpha(empty.a * alpha);
    }
    m_Fill.m_Color = fill;
    m_Empty.m_Color = empty;
    m_Fill.m_Faded = m_Empty.m_Faded = alpha != 1.0f;
}

void ScreenMeter::SetFraction(float f) {
    if (!(f >= 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    if (f == m_Fraction) return;
    m_Fraction = f;
    Layout();
}

void ScreenMeter::SetEmptyColor(const K_Color& colour) {
    if (colour.packed == m_EmptyColor.packed) return;
    m_EmptyColor = colour;
    if (!(m_Flags & kHighlighted)) m_Empty.m_Color = colour;
}

int ScreenMeter::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "ucuuss";
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    // The kinds are all checked before anything is set, so a refused record leaves the meter as it
    // was.
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    m_Fill.m_Blend = m_Empty.m_Blend = v[0].m_Word;
    SetEmptyColor(K_Color(v[1].m_Word));
    m_Vertical = v[2].m_Word;
    m_Reversed = v[3].m_Word;
    m_Fill.SetAnimation(LoadScreenAnimation(v[4], context));
    m_Empty.SetAnimation(LoadScreenAnimation(v[5], context));
    SetDepth(m_Depth);
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
    return 1;
}
