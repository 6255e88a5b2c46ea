/*
 * Shows a box of wrapped text that fades in after a delay and fades out on request. Start sets the
 * waiting state, and repeated Step or Draw calls carry it on through Update, which returns whether
 * to draw. The texts live in m_Paragraphs; Layout turns them into the positioned m_Lines, sizes
 * the box unless its size is fixed, and then places it by the anchor control. The outline is
 * computed from the background sprite's pixels, so the sprite has to be placed before BuildOutline
 * runs.
 */
#include "screens/ScreenTooltip.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenImage.h"

#include <algorithm>
#include <bit>

namespace screen_tooltip {

constexpr uint32_t kLineFvf = 0x044; // pre-transformed, coloured
constexpr float kOutlineDepth = 0.00006f;
constexpr float kTextDepth = 0.00005f;
constexpr float kAnchorGap = 0.025f;

float Clamp01(float value) {
    if (!(value > 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

} // namespace screen_tooltip

ScreenTooltip::ScreenTooltip() : m_BackgroundColor(0.86f, 0.79f, 0.63f, 1.0f), m_OutlineColor(0.0f, 0.0f, 0.0f, 1.0f),
                                 m_TextColor(0.0f, 0.0f, 0.0f, 1.0f) {
    m_Id = -1;
    m_Background.m_Depth = 0.00007f;
    m_Background.m_Color = m_BackgroundColor;
}

int ScreenTooltip::Read(const LayoutRecord& record, const ScreenLoadContext& context) {
    static const char kBlock[] = "uuccfffffffuucfuuusss";
    const size_t count = sizeof kBlock - 1;
    if (record.m_Values.size() < count) return 0;
    const LayoutValue* v = record.m_Values.data();
    for (size_t i = 0; i < count; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    m_Background.m_Blend = v[0].m_Word;
    m_Id = int32_t(v[1].m_Word);
    m_BackgroundColor = K_Color(v[2].m_Word);
    m_OutlineColor = K_Color(v[3].m_Word);
    m_X = v[4].AsFloat();
    m_Y = v[5].AsFloat();
    m_Width = v[6].AsFloat();
    m_Height = v[7].AsFloat();
    m_MarginX = v[8].AsFloat();
    m_MarginY = v[9].AsFloat();
    m_WrapWidth = v[10].AsFloat();
    m_OutlineOn = v[11].m_Word;
    m_FixedSize = v[12].m_Word;
    m_TextColor = K_Color(v[13].m_Word);
    m_TextHeight = v[14].AsFloat();
    m_FadeInTime = v[15].m_Word;
    m_FadeOutTime = v[16].m_Word;
    m_Delay = v[17].m_Word;
    m_Name = v[18].m_Text.ToString();
    m_Background.SetAnimation(LoadScreenAnimation(v[19], context));
    const K_String font = v[20].m_Text.ToString();
    if (font.GetLength()) {
        K_String path(context.m_Folder);
        path.Append(font);
        m_FontSet = LoadFontSet(path);
    }
    if (context.m_Version >= 2) {
        // The block's fields are already stored here, so a 0 from this point does not mean an
        // unchanged tooltip.
        if (record.m_Values.size() < count + 1) return 0;
        m_HorizontalAlign = int32_t(record.m_Values[count].m_Word);
    }
    m_Background.m_Color = m_BackgroundColor;
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
    return 1;
}

void ScreenTooltip::Start(ScreenControl* owner) {
    // The pointer is kept and read at later layouts, so the owner must stay alive until another
    // Start replaces it. A null owner leaves no texts and the box at its own position.
    m_pAnchor = owner;
    Clear();
    if (owner) AddTexts(owner->m_Texts);
    Start();
}

void ScreenTooltip::Start() {
    // The delay counts from the first Update after this call, which fills in the start time.
    m_StateStart = 0;
    m_StateStartSet = 0;
    m_State = kWaiting;
}

int ScreenTooltip::Step(uint32_t time) {
    Draw(time);
    const uint32_t visible = IsVisible() ? 1 : 0;
    const int becameVisible = visible && !m_WasVisible;
    m_WasVisible = visible;
    return becameVisible;
}

// A fade-in that began at 1000 and was last updated at 1100, with a fade-out time of 300, gives a
// start of 2200 - 1000 - 300 = 900, so 200 count as spent and 100 remain. A shown tooltip starts
// its fade at the next Update instead, a running fade-out keeps its start, and a hidden tooltip
// stays hidden.
void ScreenTooltip::FadeOut() {
    if (m_State == kFadingIn) {
        // The fade-out runs for as long as the fade-in had run (times wrap as unsigned).
        m_FadeStart = 2u * m_LastTime - m_FadeStart - m_FadeOutTime;
        m_FadeStartSet = 1;
    } else if (m_State != kFadingOut) {
        m_FadeStart = 0;
        m_FadeStartSet = 0;
    }
    m_StateStart = 0;
    m_StateStartSet = 0;
    if (m_State != kHidden) m_State = kFadingOut;
}

void ScreenTooltip::UpdateLayout() {
    m_Background.SetPositionNormalised(m_X, m_Y);
    m_Background.SetSizeNormalised(m_Width, m_Height);
    m_State = kHidden;
    m_WasVisible = 0;
    for (UiTextLine& paragraph : m_Paragraphs) paragraph.m_Text.Refresh();
    Layout();
    BuildOutline();
}

void ScreenTooltip::Clear() {
    m_Paragraphs.clear();
    m_Lines.clear();
    m_LineTops.clear();
}

void ScreenTooltip::AddText(const K_String& text, uint32_t startsParagraph) {
    UiTextLine line;
    line.m_Flag = startsParagraph;
    line.m_Text.SetFont(m_FontSet);
    line.m_Text.SetHeight(m_TextHeight);
    line.m_Text.SetBaseColor(m_TextColor);
    line.m_Text.SetHorizontalAlign(m_HorizontalAlign);
    line.m_Text.SetVerticalAlign(UiText::kRightOrBottom);
    line.m_Text.SetDepth(screen_tooltip::kTextDepth);
    line.m_Text.SetText(text);
    m_Paragraphs.push_back(line);
    Layout();
}

void ScreenTooltip::AddTexts(const std::vector<K_String>& texts) {
    if (texts.empty()) return;
    for (const K_String& text : texts) {
        UiTextLine line;
        line.m_Text.SetFont(m_FontSet);
        line.m_Text.SetHeight(m_TextHeight);
        line.m_Text.SetBaseColor(m_TextColor);
        line.m_Text.SetHorizontalAlign(m_HorizontalAlign);
        line.m_Text.SetVerticalAlign(UiText::kRightOrBottom);
        line.m_Text.SetDepth(screen_tooltip::kTextDepth);
        line.m_Text.SetText(text);
        m_Paragraphs.push_back(line);
    }
    Layout();
}

void ScreenTooltip::AddParagraph(const UiText& text, uint32_t startsParagraph) {
    UiTextLine line;
    line.m_Text.CopyFrom(text);
    line.m_Flag = startsParagraph;
    m_Paragraphs.push_back(line);
    Layout();
}

void ScreenTooltip::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    m_Background.SetPositionNormalised(x, y);
    Layout();
    // Repeated here because Layout can return without building the outline: with no font set, no
    // room to wrap, or a fixed size.
    BuildOutline();
}

void ScreenTooltip::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    m_Background.SetSizeNormalised(w, h);
    Layout();
    BuildOutline();
}

void ScreenTooltip::Layout() {
    if (!(m_TextHeight > 0.0f) || !GetFontSet(m_FontSet)) return;
    m_Lines.clear();
    m_LineTops.clear();
    // A fixed box wraps inside its own width, a free one inside m_WrapWidth: 0.3 with margins of
    // 0.01 leaves 0.28.
    const float wrap = (m_FixedSize ? m_Width : m_WrapWidth) - 2.0f * m_MarginX;
    if (!(wrap > 0.0f)) return;
    // Continuations join the paragraph before them, one space between.
    for (size_t i = m_Paragraphs.size(); i-- > 1;) {
        // Goes from the back so that chains collapse: with B and C both continuing A, C is first
        // added to B, then B to A. The joined text replaces the originals in m_Paragraphs, so a
        // later layout finds nothing left to join.
        if (m_Paragraphs[i].m_Flag) continue;
        UiText& previous = m_Paragraphs[i - 1].m_Text;
        K_String joined(previous.GetText());
        joined.Append(K_String(char16_t(0x20)));
        joined.Append(m_Paragraphs[i].m_Text.GetText());
        previous.SetText(joined);
        m_Paragraphs.erase(m_Paragraphs.begin() + std::ptrdiff_t(i));
    }
    const FontSet* set = GetFontSet(m_FontSet);
    const float letterSpacing = set ? set->m_LetterSpacing : 0.0f;
    const float lineSpacing = set ? set->m_LineSpacing : 0.0f;
    float pen = m_MarginY;
    float widest = 0.0f;
    std::vector<UiText> pieces;
    for (UiTextLine& paragraph : m_Paragraphs) {
        pieces.clear();
        if (paragraph.m_Text.m_Width > wrap)
            paragraph.m_Text.WrapIntoLines(wrap, pieces);
        else
            pieces.push_back(paragraph.m_Text);
        for (UiText& line : pieces) {
            m_LineTops.push_back(pen);
            pen += line.m_Height + letterSpacing; // lines are pitched by the letter spacing
            widest = std::max(widest, line.m_Width + lineSpacing);
            m_Lines.push_back(line);
        }
    }
    if (m_FixedSize) {
        PlaceLines(m_X, m_Y);
        return;
    }
    m_Width = 2.0f * m_MarginX + widest;
    m_Height = pen + m_MarginY;
    m_Background.SetSizeNormalised(m_Width, m_Height);
    PlaceNextToAnchor();
}

void ScreenTooltip::PlaceLines(float originX, float originY) {
    // Each text aligns itself at its anchor: the box's centre line, or the inner edge on its side.
    for (size_t i = 0; i < m_Lines.size(); ++i) {
        UiText& line = m_Lines[i];
        float x = originX + m_MarginX;
        if (line.m_HorizontalAlign == UiText::kCentre)
            x = originX + m_Width / 2.0f;
        else if (line.m_HorizontalAlign == UiText::kRightOrBottom)
            x = originX + m_Width - m_MarginX;
        // m_LineTops holds upper edges; a text anchored by its bottom or centre needs its height,
        // or half of it, added.
        float y = originY + m_LineTops[i];
        if (line.m_VerticalAlign == UiText::kRightOrBottom)
            y += line.m_Height;
        else if (line.m_VerticalAlign == UiText::kCentre)
            y += line.m_Height / 2.0f;
        line.SetPosition(x, y);
    }
}

void ScreenTooltip::PlaceNextToAnchor() {
    if (m_pAnchor) {
        const ScreenControl& anchor = *m_pAnchor;
        float left = anchor.m_X + anchor.m_Width / 2.0f - m_Width / 2.0f;
        // Slides the box back on screen: for an anchor centred at 0.95 and a box 0.3 wide, 0.8
        // becomes 0.7. A box wider than the screen starts at 0.
        left = std::max(0.0f, std::min(left, 1.0f - m_Width));
        float top = anchor.m_Y - m_Height - screen_tooltip::kAnchorGap;
        if (top < 0.0f) top = anchor.m_Y + anchor.m_Height + screen_tooltip::kAnchorGap;
        top = std::min(top, 1.0f - m_Height);
        m_X = left;
        m_Y = top;
        m_Background.SetPositionNormalised(left, top);
    }
    PlaceLines(m_X, m_Y);
    BuildOutline();
}

void ScreenTooltip::BuildOutline() {
    const float left = m_Background.m_X, top = m_Background.m_Y;
    const float right = left + m_Background.m_Width, bottom = top + m_Background.m_Height;
    const float rhw = std::bit_cast<float>(0x3F800008u);
    const float z = screen_tooltip::kOutlineDepth;
    K_Color colour = m_OutlineColor;
    if (m_Alpha != 1.0f) colour.SetAlpha(colour.a * m_Alpha);
    const float points[5][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}, {left, bottom}};
    for (int i = 0; i < 5; ++i) m_Outline[i] = {points[i][0], points[i][1], z, rhw, colour.packed};
}

float ScreenTooltip::GetTextHeight() const {
    const FontSet* set = GetFontSet(m_FontSet);
    const float spacing = set ? set->m_LetterSpacing : 0.0f;
    float sum = 0.0f;
    for (const UiText& line : m_Lines) sum += line.m_Height + spacing;
    return sum;
}

float ScreenTooltip::GetTextWidth() const {
    float widest = 0.0f;
    for (const UiTextLine& paragraph : m_Paragraphs) widest = std::max(widest, paragraph.m_Text.m_Width);
    return widest;
}

void ScreenTooltip::ApplyAlpha(float alpha) {
    m_Alpha = screen_tooltip::Clamp01(alpha);
    // Starts from the stored colour, not the sprite's current one, so repeated calls do not
    // multiply the alpha down.
    K_Color background = m_BackgroundColor;
    background.SetAlpha(background.a * m_Alpha);
    m_Background.m_Color = background;
    m_Background.m_Faded = m_Alpha != 1.0f;
    for (UiText& line : m_Lines) {
        K_Color colour = line.m_Color;
        colour.SetAlpha(m_Alpha);
        line.SetColor(colour);
    }
    BuildOutline();
}

// Returns 1 when the tooltip is to be drawn. Differences of unsigned times are read as signed,
// which keeps them right when the clock wraps.
int ScreenTooltip::Update(uint32_t time) {
    m_LastTime = time;
    switch (m_State) {
    case kWaiting:
        if (!m_StateStartSet) {
            m_StateStart = time;
            m_StateStartSet = 1;
        }
        if (int32_t(time - m_StateStart) < int32_t(m_Delay)) return 0;
        m_State = kFadingIn;
        // Counted from when the delay ran out, not from this call: started at 1000 with a delay of
        // 500 and called at 1540, the fade is already 40 in, and with a fade-in time of 200 the
        // alpha is 0.2.
        m_FadeStart = m_StateStart + m_Delay;
        m_FadeStartSet = 1;
        Layout();
        return Update(time);
    case kFadingIn: {
        const int32_t elapsed = int32_t(time - m_FadeStart);
        if (elapsed < int32_t(m_FadeInTime)) {
            ApplyAlpha(1.0f - float(int32_t(m_FadeInTime) - elapsed) / float(m_FadeInTime));
        } else {
            m_State = kShown;
            // Exactly 1 clears m_Faded on the background, so its own blend setting applies again.
            ApplyAlpha(1.0f);
        }
        return 1;
    }
    case kShown: return 1;
    case kFadingOut: {
        if (!m_FadeStartSet) {
            m_FadeStart = time;
            m_FadeStartSet = 1;
        }
        const int32_t elapsed = int32_t(time - m_FadeStart);
        if (elapsed >= int32_t(m_FadeOutTime)) {
            m_State = kHidden;
            m_FadeStartSet = 0;
            return 0;
        }
        // After a fade-in that had run longer than the fade-out time, the elapsed time starts
        // negative and this exceeds 1; ApplyAlpha clamps it.
        ApplyAlpha(float(int32_t(m_FadeOutTime) - elapsed) / float(m_FadeOutTime));
        return 1;
    }
    default: return 0;
    }
}

void ScreenTooltip::Draw(uint32_t time) {
    if (!Update(time)) return;
    m_Background.Update(time);
    QueueSprite(&m_Background);
    // Draws everything waiting in the shared sprite queue, not just this background, so the text
    // and outline come after it.
    DrawSprites();
    for (UiText& line : m_Lines) line.Draw();
    DrawTextQuads();
    if (m_OutlineOn && RasterizerFuncTable.DrawLineStrip)
        RasterizerFuncTable.DrawLineStrip(m_Outline, 5, screen_tooltip::kLineFvf);
}
