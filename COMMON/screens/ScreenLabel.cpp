/*
 * Shows a picture with a text over it, broken into lines that fit the label's width. The whole
 * text is kept in m_Text, and m_Lines holds the pieces made from it. Flow rebuilds the pieces when
 * the text or size changes and ends in LayoutLines, which only places them; a move or a new depth
 * needs just that second step. Colour changes go straight to the existing lines through
 * ColourLines. Flow needs a loaded font set and a positive text height, so these must be set
 * before a text can appear.
 */
#include "screens/ScreenLabel.h"

#include "k_standard/K_TextTable.h"

ScreenLabel::ScreenLabel()
    : m_TextColor(1.0f, 1.0f, 1.0f), m_HighlightTextColor(0.5f, 0.5f, 0.5f),
      m_HoverTextColor(0.0f, 1.0f, 0.0f) {}

// A control of another type gives only its base part. The line pieces are copied as they are,
// without flowing the text again.
void ScreenLabel::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* label = dynamic_cast<const ScreenLabel*>(&other);
    if (!label) return;
    m_Picture.CopyFrom(label->m_Picture);
    m_Lines.RemoveAll();
    for (auto* node = label->m_Lines.GetHeadNode(); node; node = node->m_pNext) {
        UiText line;
        line.CopyFrom(node->m_Data);
        m_Lines.AddTail(line);
    }
    m_Text.Copy(label->m_Text);
    m_TextId = label->m_TextId;
    m_FontSet = label->m_FontSet;
    m_TextColor = label->m_TextColor;
    m_HighlightTextColor = label->m_HighlightTextColor;
    m_HoverTextColor = label->m_HoverTextColor;
    m_TextHeight = label->m_TextHeight;
    m_MarginX = label->m_MarginX;
    m_MarginY = label->m_MarginY;
    m_FocusRect = label->m_FocusRect;
    m_HorizontalAlign = label->m_HorizontalAlign;
    m_VerticalAlign = label->m_VerticalAlign;
}

void ScreenLabel::UpdateLayout() {
    m_Picture.SetPositionNormalised(m_X, m_Y);
    m_Picture.SetSizeNormalised(m_Width, m_Height);
    // The text is saved first because ClearText empties m_Text, and it is cleared because SetText
    // ignores a text equal to the present one. Together they force a new Flow with freshly made
    // lines.
    const K_String text(m_Text);
    ClearText();
    SetText(text);
}

void ScreenLabel::StartAnimations(int time) {
    m_Picture.m_Animation.Start(uint32_t(time));
}

void ScreenLabel::Update(uint32_t time) {
    m_Picture.Update(time);
    QueueSprite(&m_Picture);
    // Flow returns early on an empty text and leaves the old lines in the list, so this check is
    // what keeps them from being drawn.
    if (m_Text.GetLength() == 0) return;
    for (auto* node = m_Lines.GetHeadNode(); node; node = node->m_pNext) node->m_Data.Draw();
}

// Moving the label can't change where lines break, so they are only placed again.
void ScreenLabel::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    m_Picture.SetPositionNormalised(x, y);
    LayoutLines();
}

// The width decides the line breaks, so a new size needs a full Flow.
void ScreenLabel::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    m_Picture.SetSizeNormalised(w, h);
    Flow();
}

void ScreenLabel::SetDepth(float z) {
    m_Depth = z;
    m_Picture.m_Depth = z;
    LayoutLines();
}

void ScreenLabel::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    if (!(m_Flags & kHighlighted)) m_Picture.m_Color = colour;
}

void ScreenLabel::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) m_Picture.m_Color = colour;
}

void ScreenLabel::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Picture.m_Color = m_HighlightColor;
    ColourLines(m_HighlightTextColor);
}

void ScreenLabel::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Picture.m_Color = m_Color;
    ColourLines(m_TextColor);
}

// The text is faded from a copy of the stored colour, so calling this again with another alpha
// starts from the full colour and not from the faded one.
void ScreenLabel::SetAlpha(float alpha) {
    TintPicture(m_Picture, *this, alpha);
    K_Color colour = CurrentTextColor();
    if (alpha != 1.0f) colour.SetAlpha(colour.a * alpha);
    ColourLines(colour);
}

void ScreenLabel::DrawFocus() {
    if (m_FocusRect) ScreenControl::DrawFocus();
}

void ScreenLabel::ShowHoverLook() {
    ColourLines(m_HoverTextColor);
}

void ScreenLabel::HideHoverLook() {
    ColourLines(m_TextColor);
}

void ScreenLabel::SetTextById(K_TextTable* table) {
    K_String text;
    if (table && table->GetText(text, m_TextId)) SetText(text);
}

// Returns 0 before changing anything if the 13 values aren't all there with the kinds kBlock
// lists. The text itself isn't read, only its id, which SetTextById looks up later.
int ScreenLabel::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "ucccuiifffuss";
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    m_Picture.m_Blend = v[0].m_Word;
    m_TextColor = K_Color(v[1].m_Word);
    m_HighlightTextColor = K_Color(v[2].m_Word);
    m_HoverTextColor = K_Color(v[3].m_Word);
    m_TextId = v[4].m_Word;
    m_HorizontalAlign = int32_t(v[5].m_Word);
    m_VerticalAlign = int32_t(v[6].m_Word);
    m_TextHeight = v[7].AsFloat();
    m_MarginX = v[8].AsFloat();
    m_MarginY = v[9].AsFloat();
    m_FocusRect = v[10].m_Word;
    SetAnimation(LoadScreenAnimation(v[11], context));
    const K_String font = v[12].m_Text.ToString();
    // An empty font name keeps the present font set.
    if (font.GetLength()) {
        K_String path(context.m_Folder);
        path.Append(font);
        m_FontSet = LoadFontSet(path);
    }
    // The setters are called with the label's own values to carry them to the picture and lines.
    // SetSize comes last and flows any existing text with the new font, height and margins.
    SetDepth(m_Depth);
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
    return 1;
}

void ScreenLabel::SetText(const K_String& text) {
    if (text == m_Text) return;
    m_Text.Copy(text);
    Flow();
}

void ScreenLabel::ClearText() {
    m_Lines.RemoveAll();
    m_Text = K_String();
}

void ScreenLabel::SetTextColor(const K_Color& colour) {
    if (colour.packed == m_TextColor.packed) return;
    m_TextColor = colour;
    ColourLines(colour);
}

// Only stored; it shows from the next ShowHoverLook on.
void ScreenLabel::SetHoverTextColor(const K_Color& colour) {
    m_HoverTextColor = colour;
}

// The width of the widest line after breaking, or 0 without lines.
float ScreenLabel::GetTextWidth() const {
    float widest = 0.0f;
    for (auto* node = m_Lines.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data.m_Width > widest) widest = node->m_Data.m_Width;
    return widest;
}

void ScreenLabel::SetAnimation(UvAnimHandle handle) {
    m_Picture.SetAnimation(handle);
}

void ScreenLabel::GetMarginRect(float rect[4]) const {
    rect[0] = m_X + m_MarginX;
    rect[1] = m_Y + m_MarginY;
    rect[2] = m_X + m_Width - m_MarginX;
    rect[3] = m_Y + m_Height - m_MarginY;
}

const K_Color& ScreenLabel::CurrentTextColor() const {
    return (m_Flags & kHighlighted) ? m_HighlightTextColor : m_TextColor;
}

void ScreenLabel::ColourLines(const K_Color& colour) {
    for (auto* node = m_Lines.GetHeadNode(); node; node = node->m_pNext) node->m_Data.SetColor(colour);
}

// Breaks m_Text into lines. Without text, font set or positive height it returns before touching
// m_Lines.
void ScreenLabel::Flow() {
    const int n = int(m_Text.GetLength());
    if (n == 0 || !GetFontSet(m_FontSet) || !(m_TextHeight > 0.0f)) return;
    const float available = m_Width - 2.0f * m_MarginX;
    m_Lines.RemoveAll();
    // Carries the full text, both to measure ranges of it and to serve as the only line if
    // everything fits.
    UiText whole;
    whole.SetFont(m_FontSet);
    whole.SetHeight(m_TextHeight);
    whole.SetHorizontalAlign(m_HorizontalAlign);
    whole.SetVerticalAlign(m_VerticalAlign);
    whole.SetColor(CurrentTextColor());
    UiText line;
    line.CopyStyle(whole);
    line.SetColor(CurrentTextColor());
    whole.SetText(m_Text);
    auto emit = [&](int first, int last) {
        K_String part(m_Text);
        part.KeepRange(first, last);
        line.SetText(part);
        m_Lines.AddTail(line);
    };
    if (whole.m_Width <= available) {
        m_Lines.AddTail(whole);
    } else {
        // Break at spaces: a line ends before the space after which the next word no longer
        // fits; a word wider than the label on its own stands alone and overflows.
        const K_String space(" ");
        // start is the first character of the current line and last the latest space seen. Take
        // "aa bb cc" with room for one word: the space at 2 fits; at 5 the range from 0 is too
        // wide, so "aa" (0 to 1) is emitted, start becomes 3 and last 5.
        int start = 0, last = 0;
        for (int next = m_Text.Find(space, 1); next >= 0; next = m_Text.Find(space, last + 1)) {
            if (whole.MeasureRange(start, next) >= available) {
                // No earlier space lies within this line, so its first word is too wide by itself
                // and the break is made after it.
                if (last <= start) last = next;
                emit(start, last - 1);
                start = last + 1;
            }
            last = next;
        }
        // The loop measures only up to spaces, so the last word is still unchecked. In the example
        // "bb cc" is too wide: "bb" is emitted here and "cc" below.
        if (start < n && whole.MeasureRange(start, n - 1) >= available && last > start) {
            emit(start, last - 1);
            start = last + 1;
        }
        if (start < n) emit(start, n - 1);
    }
    LayoutLines();
}

// Stacks the lines as one block within the margins, taking the first line's height and spacing for
// all of them.
void ScreenLabel::LayoutLines() {
    const auto* head = m_Lines.GetHeadNode();
    if (!head) return;
    const float n = float(m_Lines.GetCount());
    const float h = head->m_Data.m_Height;
    const float g = head->m_Data.GetLineSpacing();
    // n lines have n - 1 gaps: 3 lines of 0.03 with a spacing of 0.01 give 0.02 + 0.09 = 0.11.
    const float block = (n - 1.0f) * g + n * h;
    const float top = m_Y + m_MarginY;
    float y = 0.0f;
    switch (m_VerticalAlign) {
    case UiText::kLeftOrTop: y = top; break;
    // y is the anchor of the first line, here its bottom edge, hence the + h: with the numbers
    // above it lies 0.08 over the bottom margin, and two steps of 0.04 bring the last line onto
    // it. Centred text is anchored at its middle, so the first line goes 0.04 above the label's
    // centre and the second onto it.
    case UiText::kRightOrBottom: y = m_Y + m_Height - m_MarginY - block + h; break;
    default: y = m_Y + m_Height / 2.0f - (block - h) / 2.0f; break;
    }
    // Keeps the start of a text that is too tall in view; the excess runs out at the bottom.
    if (y < top) y = top;
    float x = m_X + m_Width / 2.0f;
    if (m_HorizontalAlign == UiText::kLeftOrTop) x = m_X + m_MarginX;
    if (m_HorizontalAlign == UiText::kRightOrBottom) x = m_X + m_Width - m_MarginX;
    float clip[4];
    GetMarginRect(clip);
    for (auto* node = m_Lines.GetHeadNode(); node; node = node->m_pNext) {
        UiText& line = node->m_Data;
        line.SetPosition(x, y);
        // The lines get a slightly smaller depth than the picture. The check keeps the result
        // above zero; at smaller depths the lines keep the depth they have.
        if (m_Depth > 0.00001f) line.SetDepth(m_Depth - 0.00001f);
        line.SetClipRect(clip[0], clip[1], clip[2], clip[3]);
        y += h + g;
    }
}
