/*
 * Runs a one-line text field made of a background, a text, a selection bar and a caret. The state
 * is a set of character indices: the caret, the anchor where a selection began, the selected range
 * with its end excluded, and the first visible character. An edit builds a new string, gives it to
 * the text, then places the caret, settles the anchor and scrolls. A change of the first visible
 * character must be followed by placing the text, the caret and the clip again. Input only changes
 * this state; Update draws it and takes the scroll steps of a held drag.
 */
#include "screens/ScreenEditBox.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenManager.h"

#include <algorithm>

namespace edit_box {

// Each mask covers two bits and is tested for non-zero, so either bit is enough. A mods value of
// 0x06 counts as both ctrl and shift.
constexpr uint32_t kCtrl = 0x03;
constexpr uint32_t kShift = 0x0C;

// The result is 0 when the rasterizer has no size function, so a caller must test it before
// dividing.
float ScreenWidth() {
    uint32_t width = 0, height = 0;
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&width, &height);
    return float(width);
}

// The negated test also sends a NaN to 0, which a plain comparison with 0 would let through.
float Clamp01(float value) {
    if (!(value > 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

} // namespace edit_box

ScreenEditBox::ScreenEditBox()
    : m_SelectionColor(1.0f, 1.0f, 1.0f), m_CaretColor(1.0f, 1.0f, 1.0f), m_TextColor(1.0f, 1.0f, 1.0f),
      m_HighlightTextColor(0.5f, 0.5f, 0.5f) {
    // PositionText gives the text a left edge and a middle height, so these two alignments have to
    // hold for the text to land inside the box.
    m_Text.m_HorizontalAlign = UiText::kLeftOrTop;
    m_Text.m_VerticalAlign = UiText::kCentre;
    m_Text.SetBaseColor(m_TextColor);
    m_Text.SetHeight(m_TextHeight);
    m_SelectionBar.m_Color = m_SelectionColor;
    m_Caret.m_Color = m_CaretColor;
}

// The base part is copied from whatever control comes in, the rest only from another edit box.
// Caret, selection, scroll and drag state come along, so the copy stands exactly where the source
// was in its editing.
void ScreenEditBox::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* box = dynamic_cast<const ScreenEditBox*>(&other);
    if (!box) return;
    m_Composing = box->m_Composing;
    m_Background.CopyFrom(box->m_Background);
    m_SelectionBar.CopyFrom(box->m_SelectionBar);
    m_Caret.CopyFrom(box->m_Caret);
    m_SelectionColor = box->m_SelectionColor;
    m_CaretColor = box->m_CaretColor;
    m_SelectionHeight = box->m_SelectionHeight;
    m_CaretHeight = box->m_CaretHeight;
    m_Filter = box->m_Filter;
    m_Text.CopyFrom(box->m_Text);
    m_TextHeight = box->m_TextHeight;
    m_MarginX = box->m_MarginX;
    m_MarginY = box->m_MarginY;
    m_MaxLength = box->m_MaxLength;
    m_TextColor = box->m_TextColor;
    m_HighlightTextColor = box->m_HighlightTextColor;
    m_CaretIndex = box->m_CaretIndex;
    m_FirstVisible = box->m_FirstVisible;
    m_Anchor = box->m_Anchor;
    m_SelStart = box->m_SelStart;
    m_SelEnd = box->m_SelEnd;
    m_WordStart = box->m_WordStart;
    m_WordEnd = box->m_WordEnd;
    m_Dragging = box->m_Dragging;
    m_WordDragging = box->m_WordDragging;
    m_ScrollLeft = box->m_ScrollLeft;
    m_ScrollRight = box->m_ScrollRight;
    m_RestartCaret = box->m_RestartCaret;
}

// ---- the virtual operations

void ScreenEditBox::UpdateLayout() {
    m_Background.SetPositionNormalised(m_X, m_Y);
    m_Background.SetSizeNormalised(m_Width, m_Height);
    // The bar starts at zero width because UpdateSelection returns before sizing it when nothing
    // is selected.
    m_SelectionBar.SetSizeNormalised(0.0f, m_SelectionHeight);
    UpdateSelection();
    SizeCaret();
    SetCaret(m_CaretIndex);
    m_Text.SetHeight(m_TextHeight);
    m_Text.Refresh();
    // Placing and clipping both measure the text, so they follow the new height and the refresh.
    PositionText();
    ClipText();
}

void ScreenEditBox::StartAnimations(int time) {
    m_Background.m_Animation.Start(uint32_t(time));
    m_SelectionBar.m_Animation.Start(uint32_t(time));
    m_Caret.m_Animation.Start(uint32_t(time));
}

// Without focus only the background and the text are drawn, and a pending scroll or caret restart
// waits.
void ScreenEditBox::Update(uint32_t time) {
    m_Background.Update(time);
    QueueSprite(&m_Background);
    if (!(m_Flags & kFocused)) {
        m_Text.Draw();
        return;
    }
    // A drag held beyond an edge moves one character (or word) a frame.
    if (m_ScrollLeft && m_CaretIndex > 0) {
        if (m_WordDragging) {
            WordLeft();
        } else {
            // The pointer beyond the left edge has put the caret on the first visible character.
            // With both at 5, the caret goes to 4 and ScrollBackOne brings the view to 4 as well.
            SetCaret(m_CaretIndex - 1);
            ScrollBackOne();
            UpdateSelection();
        }
    }
    if (m_ScrollRight) {
        if (m_WordDragging) {
            WordRight();
        } else {
            // At the end of the text SetCaret limits the index to the length, so holding the drag
            // there changes nothing more.
            SetCaret(m_CaretIndex + 1);
            ScrollToCaret();
            UpdateSelection();
        }
    }
    // An empty selection leaves the bar's last rectangle in place, so this test is what keeps an
    // old bar off the screen.
    if (m_SelStart != m_SelEnd) {
        m_SelectionBar.Update(time);
        QueueSprite(&m_SelectionBar);
    }
    m_Text.Draw();
    // Sprites and text queued so far are drawn out before the caret is queued, so the caret comes
    // after the text and not under it.
    DrawSprites();
    DrawTextQuads();
    // The input methods have no frame time, so they only raise this flag and the animation starts
    // over here. That way the caret begins its cycle afresh after a key or a click.
    if (m_RestartCaret) {
        m_Caret.m_Animation.Start(time);
        m_RestartCaret = 0;
    }
    m_Caret.Update(time);
    QueueSprite(&m_Caret);
}

void ScreenEditBox::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    m_Background.SetPositionNormalised(x, y);
    PositionText();
    ClipText();
}

void ScreenEditBox::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    m_Background.SetSizeNormalised(w, h);
    PositionText();
    ClipText();
}

void ScreenEditBox::SetDepth(float z) {
    m_Depth = z;
    m_Background.m_Depth = m_SelectionBar.m_Depth = m_Caret.m_Depth = z;
    m_Text.SetDepth(z - 0.00001f);
}

// While the box is highlighted the new colour is only stored, and HighlightOff puts it on the
// background later.
void ScreenEditBox::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    if (!(m_Flags & kHighlighted)) m_Background.m_Color = colour;
}

void ScreenEditBox::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) m_Background.m_Color = colour;
}

// The focus colour doubles as the selection bar's colour, so a separate selection colour has to be
// set after this call.
void ScreenEditBox::SetFocusColor(const K_Color& colour) {
    m_FocusColor = colour;
    SetSelectionColor(colour);
}

void ScreenEditBox::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Background.m_Color = m_HighlightColor;
    m_Text.SetColor(m_HighlightTextColor);
}

void ScreenEditBox::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Background.m_Color = m_Color;
    m_Text.SetColor(m_TextColor);
}

// Fading starts from the stored colours and not from those on show, so repeated calls do not add
// up. A stored alpha of 0.8 shown at 0.5 gives 0.4, however often it is called, and an alpha of 1
// restores the stored colours.
void ScreenEditBox::ShowColours(float alpha) {
    const bool lit = (m_Flags & kHighlighted) != 0;
    auto faded = [alpha](K_Color colour) {
        if (alpha != 1.0f) colour.SetAlpha(colour.a * alpha);
        return colour;
    };
    m_Background.m_Color = faded(lit ? m_HighlightColor : m_Color);
    m_SelectionBar.m_Color = faded(lit ? m_HighlightColor : m_SelectionColor);
    m_Caret.m_Color = faded(lit ? m_HighlightColor : m_CaretColor);
    m_Text.SetColor(faded(lit ? m_HighlightTextColor : m_TextColor));
    m_Background.m_Faded = m_SelectionBar.m_Faded = m_Caret.m_Faded = alpha != 1.0f;
}

void ScreenEditBox::SetAlpha(float alpha) {
    ShowColours(alpha);
}

void ScreenEditBox::ResetCaret() {
    UpdateSelection();
    SizeCaret();
    SetCaret(0);
}

// ---- content and style

void ScreenEditBox::SetText(const K_String& text) {
    // With a maximum of 4, the text abcdef loses the two characters from index 4 on, and the caret
    // ends at 4.
    K_String kept(text);
    // Its first maximum-length characters (a maximum of 0 takes none).
    if (kept.GetLength() > m_MaxLength) kept.Remove(int(m_MaxLength), int(kept.GetLength() - m_MaxLength));
    m_Text.SetText(kept);
    // The old indices may lie past the end of the new text, so they go to 0 before the clip and
    // the position are measured from them.
    ResetSelection();
    ClipText();
    PositionText();
    SetCaret(uint32_t(Length()));
    ScrollToCaret();
}

void ScreenEditBox::ClearText() {
    m_Text.Clear();
    ResetSelection();
    PositionText();
}

// A limit above kMaxLength is lowered to it. Text that is now too long goes through SetText, which
// cuts it and also drops the selection and moves the caret to the end.
void ScreenEditBox::SetMaxLength(uint32_t n) {
    m_MaxLength = std::min(n, kMaxLength);
    if (m_Text.GetLength() > m_MaxLength) SetText(K_String(m_Text.GetText()));
}

// The vertical margin is added straight to m_Y, so margins are in the units of the box's position
// and not fractions of the box.
void ScreenEditBox::SetMargins(float x, float y) {
    m_MarginX = edit_box::Clamp01(x);
    m_MarginY = edit_box::Clamp01(y);
    PositionText();
    ClipText();
}

void ScreenEditBox::SetTextColor(const K_Color& colour) {
    if (colour.packed == m_TextColor.packed) return;
    m_TextColor = colour;
    if (!(m_Flags & kHighlighted)) m_Text.SetColor(colour);
}

void ScreenEditBox::SetHighlightTextColor(const K_Color& colour) {
    if (colour.packed == m_HighlightTextColor.packed) return;
    m_HighlightTextColor = colour;
    if (m_Flags & kHighlighted) m_Text.SetColor(colour);
}

void ScreenEditBox::SetSelectionColor(const K_Color& colour) {
    m_SelectionColor = colour;
    m_SelectionBar.m_Color = colour;
}

void ScreenEditBox::SetCaretColor(const K_Color& colour) {
    m_CaretColor = colour;
    m_Caret.m_Color = colour;
}

void ScreenEditBox::SetBlended(uint32_t blend) {
    m_Background.m_Blend = m_SelectionBar.m_Blend = m_Caret.m_Blend = blend;
}

// The drag flags go with the indices, since a word drag left on would let UpdateSelection widen
// the selection from a word of the old text.
void ScreenEditBox::ResetSelection() {
    m_FirstVisible = m_Anchor = m_SelStart = m_SelEnd = 0;
    m_WordStart = m_WordEnd = 0;
    m_Dragging = m_WordDragging = m_ScrollLeft = m_ScrollRight = m_RestartCaret = 0;
    m_CaretIndex = 0;
    UpdateSelection();
}

// ---- placing the text, the caret and the selection

bool ScreenEditBox::IsSpaceAt(int i) const {
    const char16_t* wide = m_Text.GetText().GetWide();
    // An index outside the text answers false, which lets the word methods ask about a search
    // result without checking its range. Only the plain space 0x20 separates words.
    return wide && i >= 0 && i < Length() && wide[i] == 0x20;
}

// The whole text is shifted left by the width of the characters before the first visible one. If
// three hidden characters measure 0.06 and the left edge is 0.20, the text starts at 0.14 and the
// fourth character stands at the edge. MeasureRange takes the last index inclusive, hence v - 1.
void ScreenEditBox::PositionText() {
    const int v = int(m_FirstVisible);
    const float before = v > 0 ? m_Text.MeasureRange(0, v - 1) : 0.0f;
    m_Text.SetPosition(Left() - before, m_Y + m_Height / 2.0f);
}

// The clip ends after the last character that fits whole, so a half-fitting one does not show at
// the right edge.
void ScreenEditBox::ClipText() {
    const int v = int(m_FirstVisible);
    const float width = Right() - Left();
    const int last = m_Text.LastFittingFrom(width, v);
    // Margins wider than the box leave no text area; a first character wider than the area is
    // cut at its right edge.
    const float shown = Length() && width > 0.0f ? std::min(m_Text.MeasureRange(v, last), width) : 0.0f;
    m_Text.SetClipRect(Left(), m_Y + m_MarginY, Left() + shown, m_Y + m_Height - m_MarginY);
}

// Limits the index and places the sprite, but neither scrolls nor touches the selection, which is
// left to the caller. The caret starts two letter spacings before the end of the preceding
// character and is three wide: with a spacing of 0.001 and 0.050 of text before it, it covers
// 0.048 to 0.051.
void ScreenEditBox::SetCaret(uint32_t index) {
    index = std::min(index, uint32_t(Length()));
    PositionText();
    m_CaretIndex = index;
    float offset = 0.0f;
    if (m_CaretIndex != m_FirstVisible)
        offset = m_Text.MeasureRange(int(m_FirstVisible), int(m_CaretIndex) - 1) - 2.0f * m_Text.GetLetterSpacing();
    m_Caret.SetPositionNormalised(Left() + offset, m_Y + (m_Height - m_CaretHeight) / 2.0f);
}

// A spacing of zero, below zero or NaN would make the caret invisible, so a fixed width takes
// over.
void ScreenEditBox::SizeCaret() {
    float width = 3.0f * m_Text.GetLetterSpacing();
    if (!(width > 0.0f)) width = 0.003f;
    m_Caret.SetSizeNormalised(width, m_CaretHeight);
}

void ScreenEditBox::UpdateSelection() {
    m_SelStart = std::min(m_CaretIndex, m_Anchor);
    m_SelEnd = std::max(m_CaretIndex, m_Anchor);
    // A word drag never selects less than the word it began with, and the anchor changes sides to
    // keep it. With word 4 to 9 and the anchor at 4, a caret at 2 gives 2 to 4, which is widened
    // to 2 to 9 with the anchor at 9. Moving on to 12 puts the anchor back at 4.
    if (m_WordDragging) {
        if (m_WordStart < m_SelStart) m_Anchor = m_SelStart = m_WordStart;
        if (m_SelEnd < m_WordEnd) m_Anchor = m_SelEnd = m_WordEnd;
    }
    if (m_SelStart == m_SelEnd) return;
    const int v = int(m_FirstVisible), s = int(m_SelStart), e = int(m_SelEnd);
    const float left = Left() + (v < s ? m_Text.MeasureRange(v, s - 1) : 0.0f);
    float right = Right();
    // The bar stops after the last selected character when that one is in view, and otherwise runs
    // to the right edge. A selection starting right of the view would get a negative width, which
    // is raised to 0 below.
    if (e == Length() || m_Text.LastFittingFrom(m_Width, v) >= e) right = Left() + m_Text.MeasureRange(v, e - 1);
    right = std::min(right, Right());
    m_SelectionBar.SetPositionNormalised(left, m_Y + (m_Height - m_SelectionHeight) / 2.0f);
    m_SelectionBar.SetSizeNormalised(std::max(right - left, 0.0f), m_SelectionHeight);
}

void ScreenEditBox::CollapseSelection() {
    m_Anchor = m_SelStart = m_SelEnd = m_CaretIndex;
}

// ---- scrolling

void ScreenEditBox::ScrollToCaret() {
    const float width = Right() - Left();
    const int c = int(m_CaretIndex);
    // Scrolls forward only, and just far enough for the character before the caret to be the last
    // that fits. With room for ten equal characters, the view at 0 and the caret at 12, the first
    // visible one becomes 2.
    if (c > 0 && m_Text.MeasureRange(int(m_FirstVisible), c - 1) > width)
        m_FirstVisible = uint32_t(m_Text.FirstFittingBefore(width, c - 1));
    SetCaret(m_CaretIndex);
    ClipText();
}

void ScreenEditBox::ScrollBackToCaret() {
    // Equality counts too, because a caret at the very left edge would hide the character before
    // it. The view then starts about 0.05 ahead of the caret: with characters 0.01 wide and the
    // caret at 8, at around 4.
    if (m_FirstVisible > 0 && m_FirstVisible >= m_CaretIndex) {
        const int last = std::min(int(m_CaretIndex), Length() - 1);
        m_FirstVisible = uint32_t(m_Text.FirstFittingBefore(0.05f, std::max(last, 0)));
        PositionText();
        SetCaret(m_CaretIndex);
        ClipText();
    }
}

void ScreenEditBox::ScrollAheadOfCaret() {
    const int n = Length();
    if (n == 0) return;
    // The character that must be visible is the one after the caret, or the last one when the
    // caret is at the end.
    const int k = int(m_CaretIndex) == n ? n - 1 : int(m_CaretIndex);
    const float width = Right() - Left();
    if (m_Text.MeasureRange(int(m_FirstVisible), k) > width) {
        // Looks up to 0.05 past the caret first and then fits the view backwards from there, so
        // some of the following text shows as well.
        m_FirstVisible = uint32_t(m_Text.FirstFittingBefore(width, m_Text.LastFittingFrom(0.05f, k)));
        PositionText();
        SetCaret(m_CaretIndex);
        ClipText();
    }
}

// Unlike ScrollBackToCaret this leaves no extra text before the caret, so a held drag moves the
// view by single characters.
void ScreenEditBox::ScrollBackOne() {
    if (m_FirstVisible > 0 && m_CaretIndex < m_FirstVisible) {
        m_FirstVisible = m_CaretIndex;
        PositionText();
        SetCaret(m_CaretIndex);
        ClipText();
    }
}

void ScreenEditBox::CaretFromX(float x) {
    const int n = Length();
    if (n == 0) {
        SetCaret(0);
        return;
    }
    const int v = int(m_FirstVisible);
    int k = 0;
    if (x < Left()) {
        k = v;
    } else if (x <= Right()) {
        // The caret goes before the character under the pointer, or after it when the pointer
        // is right of its centre.
        const float screenWidth = edit_box::ScreenWidth();
        // Glyph quads are in pixels and x is a fraction of the screen width, hence the division.
        // With glyphs at 100 to 110 and 110 to 120 on a width of 1000, x = 0.112 is past the first
        // centre, 0.105, but not the second, 0.115, so the caret goes to 1. If no centre lies
        // right of x, the caret goes to the end.
        k = n;
        for (int i = v; i < n && screenWidth > 0.0f; ++i) {
            const UiGlyph* glyph = m_Text.GetCharGlyph(i);
            if (glyph && x <= (glyph->m_Quad.m_Left + glyph->m_Quad.m_Width / 2.0f) / screenWidth) {
                k = i;
                break;
            }
        }
    } else {
        k = m_Text.LastFittingFrom(Right() - Left(), v) + 1;
    }
    SetCaret(uint32_t(std::max(k, 0)));
}

// ---- words

void ScreenEditBox::WordLeft() {
    const int c = int(m_CaretIndex);
    if (c == 0) return;
    int j = c - 1;
    int p = 0;
    // Spaces directly before the caret are skipped first, so the caret reaches the start of the
    // word before them. In "ab cd" it goes from 5 to 3, and from 3 to 0.
    if (IsSpaceAt(j)) j = m_Text.FindNonSpaceBackward(j);
    if (j > 0) {
        p = m_Text.FindSpaceBackward(j);
        // A search result of 0 can mean a space at index 0 or no space at all. Only a real space
        // is stepped over, otherwise the word itself starts at 0.
        if (!(p == 0 && !IsSpaceAt(0))) ++p;
    }
    SetCaret(uint32_t(p));
    ScrollBackToCaret();
    UpdateSelection();
}

void ScreenEditBox::WordRight() {
    const int n = Length();
    int p = int(m_CaretIndex);
    if (p >= n) return; // at the end there is nothing to the right
    // The caret stops at the end of a word, where WordLeft stops at the start: in "ab cd" it goes
    // from 0 to 2.
    if (IsSpaceAt(p)) p = m_Text.FindNonSpaceForward(p); // n when only spaces follow
    if (p < n) p = m_Text.FindSpaceForward(p);
    // A lone space closing the text is passed too, so in "ab " the caret goes from 0 to 3 and not
    // to 2.
    if (p == n - 1 && IsSpaceAt(p)) ++p;
    SetCaret(uint32_t(p));
    ScrollAheadOfCaret();
    UpdateSelection();
}

void ScreenEditBox::SelectWordAtCaret() {
    const int n = Length();
    if (n == 0) return;
    const int c = int(m_CaretIndex);
    // The backward search starts before the caret and the forward search at it, so a caret
    // touching either end of a word still picks that word. In "ab cd ef" a caret at 4 finds the
    // spaces 2 and 5 and selects 3 to 5.
    const int j = std::min(std::max(c - 1, 0), n - 1);
    const int k = std::min(c, n - 1);
    int p = m_Text.FindSpaceBackward(j);
    int q = m_Text.FindSpaceForward(k);
    // The start moves past the space it found, except when both searches met the same space or
    // when the word begins the text.
    if (!((p == q && IsSpaceAt(p)) || (p == 0 && !IsSpaceAt(0)))) ++p;
    // With only the closing space left to pick, both ends move behind it, which gives an empty
    // selection at the end of the text.
    if (p == n - 1 && q == n - 1 && IsSpaceAt(q)) {
        ++p;
        ++q;
    }
    SetCaret(uint32_t(q));
    m_Anchor = m_SelStart = uint32_t(p);
    m_SelEnd = uint32_t(q);
    ScrollToCaret();
    UpdateSelection();
}

// Must run before m_WordDragging is set, as UpdateSelection relies on these two indices from then
// on.
void ScreenEditBox::RememberWord() {
    m_WordStart = m_SelStart;
    m_WordEnd = m_SelEnd;
}

// ---- editing

bool ScreenEditBox::Accepts(uint16_t code) const {
    // Filter 0 leaves the decision to the glyph test, 1 takes digits and the dot, and higher
    // values refuse everything.
    if (m_Filter == 1 && !((code >= '0' && code <= '9') || code == '.')) return false;
    if (m_Filter > 1) return false;
    uint16_t pieces[3] = {code, 0, 0};
    // A code that splits into pieces needs a glyph for each of them. A count of 0 means there was
    // nothing to split, and the code itself is tested.
    uint32_t count = ComposeHangul(code, pieces);
    if (!count) count = 1;
    for (uint32_t i = 0; i < count; ++i)
        if (!m_Text.FindGlyph(pieces[i])) return false;
    return true;
}

// Caret and selection keep their old indices, which may now be past the end, so the caller has to
// set the caret next.
void ScreenEditBox::SetTextUnits(const K_String& text) {
    m_Text.SetText(text);
    ClipText();
}

// The caret ends where the selection began, whichever way it was made. In abcdef with the anchor
// at 4 and the caret at 1, bcd goes, aef stays and the caret is at 1. The indices are limited to
// the length first, so the removal stays inside the text.
void ScreenEditBox::DeleteSelection() {
    K_String text(m_Text.GetText());
    const uint32_t n = text.GetLength();
    m_SelEnd = std::min(m_SelEnd, n);
    m_SelStart = std::min(m_SelStart, m_SelEnd);
    m_Anchor = std::min(m_Anchor, n);
    text.Remove(int(m_SelStart), int(m_SelEnd - m_SelStart));
    const uint32_t caret = std::min(m_CaretIndex, m_Anchor);
    SetTextUnits(text);
    SetCaret(caret);
    CollapseSelection();
    ScrollBackToCaret();
    ClipText();
}

int ScreenEditBox::OnCharacter(uint16_t code) {
    // The character is judged before the selection is removed, so a refused key leaves the
    // selected text alone.
    if (m_Text.GetLength() >= m_MaxLength || !Accepts(code)) return 0;
    if (m_SelStart != m_SelEnd) DeleteSelection();
    K_String text(m_Text.GetText());
    // Text and caret are read only now, because removing the selection has changed both.
    const uint32_t c = m_CaretIndex;
    if (c >= text.GetLength())
        text.Append(K_String(char16_t(code)));
    else
        text.Insert(int(c), K_String(char16_t(code)));
    m_RestartCaret = 1;
    m_Text.SetText(text);
    SetCaret(c + 1);
    m_Anchor = m_CaretIndex;
    ScrollToCaret();
    ClipText();
    return 1;
}

// Returns 1 only when text was removed, so the key at the start of the text, or during
// composition, reports no change.
int ScreenEditBox::OnBackspace(uint32_t mods) {
    if (m_Composing || Length() == 0) return 0;
    m_RestartCaret = 1;
    if (m_SelStart != m_SelEnd) {
        DeleteSelection();
        return 1;
    }
    if (m_CaretIndex == 0) return 0;
    if (!(mods & edit_box::kCtrl)) {
        K_String text(m_Text.GetText());
        text.Remove(int(m_CaretIndex) - 1, 1);
        SetTextUnits(text);
        SetCaret(m_CaretIndex - 1);
        m_Anchor = m_CaretIndex;
        ScrollBackToCaret();
        return 1;
    }
    // With ctrl the word before the caret becomes a selection and is deleted as one. In "ab cd"
    // with the caret at 5, WordLeft goes to 3 and "ab " remains.
    m_Anchor = m_CaretIndex;
    WordLeft();
    m_SelStart = m_CaretIndex;
    m_SelEnd = m_Anchor;
    if (m_SelStart == m_SelEnd) return 0;
    DeleteSelection();
    return 1;
}

int ScreenEditBox::OnDelete(uint32_t mods) {
    if (Length() == 0) return 0;
    m_RestartCaret = 1;
    if (m_SelStart != m_SelEnd) {
        DeleteSelection();
        return 1;
    }
    if (int(m_CaretIndex) >= Length()) return 0;
    if (!(mods & edit_box::kCtrl)) {
        K_String text(m_Text.GetText());
        text.Remove(int(m_CaretIndex), 1);
        SetTextUnits(text);
        SetCaret(m_CaretIndex);
        return 1;
    }
    // WordRight takes the caret to the word's end, and DeleteSelection brings it back to the
    // anchor. In "ab cd" with the caret at 0, " cd" remains and the caret is at 0 again.
    m_Anchor = m_CaretIndex;
    WordRight();
    m_SelStart = m_Anchor;
    m_SelEnd = m_CaretIndex;
    if (m_SelStart == m_SelEnd) return 0;
    m_Anchor = m_SelStart;
    DeleteSelection();
    return 1;
}

void ScreenEditBox::OnHome(uint32_t mods) {
    m_RestartCaret = 1;
    const bool shift = mods & edit_box::kShift;
    // Without shift the selection is dropped before the move and the anchor follows after it, so a
    // later shift key extends from the new place. With shift the anchor stays put and the range is
    // worked out anew. End, Left and Right keep the same order.
    if (!shift) CollapseSelection();
    SetCaret(0);
    ScrollBackToCaret();
    if (shift) {
        UpdateSelection();
    } else {
        m_Anchor = m_CaretIndex;
    }
}

void ScreenEditBox::OnEnd(uint32_t mods) {
    m_RestartCaret = 1;
    const bool shift = mods & edit_box::kShift;
    if (!shift) CollapseSelection();
    SetCaret(uint32_t(Length()));
    ScrollAheadOfCaret();
    if (shift) {
        UpdateSelection();
    } else {
        m_Anchor = m_CaretIndex;
    }
}

void ScreenEditBox::OnLeft(uint32_t mods) {
    if (Length() == 0) return;
    m_RestartCaret = 1;
    const bool shift = mods & edit_box::kShift, ctrl = mods & edit_box::kCtrl;
    // This comes before the test for the start of the text, so a plain Left at index 0 still
    // clears a selection.
    if (!shift) CollapseSelection();
    if (m_CaretIndex == 0) return;
    if (ctrl) {
        WordLeft();
        // WordLeft has already stretched the selection from the old anchor to the new caret, so
        // without shift it must be collapsed again.
        if (shift)
            UpdateSelection();
        else
            CollapseSelection();
    } else {
        SetCaret(m_CaretIndex - 1);
    }
    ScrollBackToCaret();
    if (shift)
        UpdateSelection();
    else
        m_Anchor = m_CaretIndex;
}

void ScreenEditBox::OnRight(uint32_t mods) {
    if (Length() == 0) return;
    m_RestartCaret = 1;
    const bool shift = mods & edit_box::kShift, ctrl = mods & edit_box::kCtrl;
    if (!shift) CollapseSelection();
    if (int(m_CaretIndex) >= Length()) return;
    if (ctrl) {
        WordRight();
        // As in OnLeft, the selection that WordRight has just made stays only when shift is held.
        if (shift)
            UpdateSelection();
        else
            CollapseSelection();
    } else {
        SetCaret(m_CaretIndex + 1);
    }
    ScrollAheadOfCaret();
    if (shift)
        UpdateSelection();
    else
        m_Anchor = m_CaretIndex;
}

// Ctrl copies and shift pastes; with both held ctrl wins and nothing changes.
int ScreenEditBox::OnInsert(uint32_t mods) {
    if (mods & edit_box::kCtrl) {
        Copy();
        return 0;
    }
    return (mods & edit_box::kShift) ? Paste() : 0;
}

int ScreenEditBox::Cut() {
    if (m_SelStart == m_SelEnd) return 0;
    // The copy has to come first, since deleting collapses the range that it reads.
    Copy();
    DeleteSelection();
    return 1;
}

void ScreenEditBox::Copy() {
    if (m_SelStart == m_SelEnd || m_SelEnd > m_Text.GetLength()) return;
    K_String text(m_Text.GetText());
    // KeepRange takes the last index inclusive, so a selection of 3 to 5 keeps the characters 3
    // and 4.
    text.KeepRange(int(m_SelStart), int(m_SelEnd) - 1);
    CopyTextToClipboard(text);
}

// A selection is removed before the clipboard is read, so the result is 1 even when nothing usable
// is pasted.
int ScreenEditBox::Paste() {
    int changed = 0;
    if (m_SelStart != m_SelEnd) {
        DeleteSelection();
        changed = 1;
    }
    K_String pasted;
    PasteTextFromClipboard(pasted);
    // Pasted text passes the same filter and glyph test as typing; refused units are dropped.
    K_String kept;
    const char16_t* wide = pasted.GetWide();
    for (uint32_t i = 0; wide && i < pasted.GetLength(); ++i)
        if (Accepts(uint16_t(wide[i]))) kept.Append(K_String(wide[i]));
    const uint32_t length = kept.GetLength();
    // A paste goes in whole or not at all. With a maximum of 10 and six characters present, three
    // more are inserted, while five are dropped.
    if (length == 0 || length + m_Text.GetLength() >= m_MaxLength) return changed;
    K_String text(m_Text.GetText());
    const uint32_t c = m_CaretIndex;
    if (c >= text.GetLength())
        text.Append(kept);
    else
        text.Insert(int(c), kept);
    m_Text.SetText(text);
    SetCaret(c + length);
    m_Anchor = m_CaretIndex;
    CollapseSelection();
    // The caret may now be on either side of the view. Each of the two calls scrolls only when its
    // own side needs it.
    ScrollBackToCaret();
    ScrollAheadOfCaret();
    ClipText();
    return 1;
}

// The caret goes to the start and the anchor to the end, so the view shows the beginning of the
// text and a following shift key moves the start of the selection.
void ScreenEditBox::SelectAll() {
    SetCaret(0);
    ScrollBackToCaret();
    m_SelStart = 0;
    m_Anchor = m_SelEnd = uint32_t(Length());
    UpdateSelection();
}

// ---- the mouse

void ScreenEditBox::OnMouseDown(float x, float y, uint32_t mods) {
    (void)y;
    m_RestartCaret = 1;
    const bool shift = mods & edit_box::kShift, ctrl = mods & edit_box::kCtrl;
    // Joins the word at the old caret with the word under the pointer. In "ab cd ef gh" with the
    // caret in ef, a click in ab puts the anchor at 8, the end of ef. SelectWordAtCaret leaves the
    // caret at 2, the end of ab, so WordLeft takes it on to 0 and the selection is 0 to 8.
    if (ctrl && shift) {
        SelectWordAtCaret();
        const uint32_t wordStart = m_SelStart, wordEnd = m_SelEnd;
        CaretFromX(x);
        SelectWordAtCaret();
        if (m_CaretIndex < wordStart) {
            m_Anchor = m_SelEnd = wordEnd;
            WordLeft();
        } else {
            m_Anchor = m_SelStart = wordStart;
        }
        UpdateSelection();
        // Stored after the join, so dragging on cannot shrink the selection below the joined
        // words.
        RememberWord();
        m_WordDragging = 1;
        return;
    }
    CaretFromX(x);
    // With shift the earlier anchor stays and the click only moves the other end. A plain click
    // collapses the selection, which makes the clicked place the new anchor.
    if (shift) {
        UpdateSelection();
        m_Dragging = 1;
    } else if (ctrl) {
        SelectWordAtCaret();
        RememberWord();
        m_WordDragging = 1;
    } else {
        CollapseSelection();
        m_Dragging = 1;
    }
}

void ScreenEditBox::OnMouseUp(float x, float y) {
    (void)x, (void)y;
    // The scroll flags must fall with the drag, or Update would go on scrolling after the button
    // is up.
    m_Dragging = m_WordDragging = 0;
    m_ScrollLeft = m_ScrollRight = 0;
}

void ScreenEditBox::OnDoubleClick(float x, float y) {
    (void)y;
    if (Length() == 0) return;
    CaretFromX(x);
    SelectWordAtCaret();
    RememberWord();
    // The button is still down after a double click, so a move from here extends the selection by
    // words until the release.
    m_WordDragging = 1;
}

void ScreenEditBox::OnMouseMove(float x, float y) {
    (void)y;
    // Beyond an edge the caret stays at the edge of the view and only sets the scroll: the
    // screen sends a held pointer here every frame, and the frame's update takes the one step.
    m_ScrollLeft = m_ScrollRight = 0;
    if (m_Dragging) {
        CaretFromX(x);
        m_RestartCaret = 1;
        if (x < Left() && m_CaretIndex > 0)
            m_ScrollLeft = 1;
        else if (x > Right())
            m_ScrollRight = 1;
        UpdateSelection();
    } else if (m_WordDragging) {
        // WordLeft and WordRight update the selection themselves, so this branch does not. Inside
        // the view the caret snaps away from the anchor: in "ab cd ef" with the anchor at 0, a
        // pointer that gives 4 ends at 5.
        CaretFromX(x);
        m_RestartCaret = 1;
        if (x < Left() && m_CaretIndex > 0) {
            m_ScrollLeft = 1;
        } else if (x > Right()) {
            m_ScrollRight = 1;
        } else if (m_CaretIndex < m_Anchor) {
            WordLeft();
        } else if (m_CaretIndex > m_Anchor) {
            WordRight();
        }
    }
}

// ---- the record

int ScreenEditBox::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    // One letter for the kind of each of the eleven values; the terminating zero is why 1 is taken
    // off the size. All kinds are checked before a value is stored, so a mismatch here leaves the
    // control as it was.
    static const char kBlock[] = "uccffuccffu";
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    const uint32_t blend = v[0].m_Word;
    SetFocusColor(K_Color(v[1].m_Word));
    SetCaretColor(K_Color(v[2].m_Word));
    m_SelectionHeight = v[3].AsFloat();
    m_CaretHeight = v[4].AsFloat();
    m_Filter = v[5].m_Word;
    m_TextColor = K_Color(v[6].m_Word);
    m_HighlightTextColor = K_Color(v[7].m_Word);
    const float marginX = v[8].AsFloat(), marginY = v[9].AsFloat();
    SetMaxLength(v[10].m_Word);
    size_t next = at + sizeof kBlock - 1;
    // The text reads its own values and moves next past them, so the three animation values are
    // found from next and not at a fixed index.
    if (!m_Text.Read(record, &next, context.m_Folder)) return 0;
    if (next + 3 > record.m_Values.size()) return 0;
    for (size_t i = 0; i < 3; ++i)
        if (record.m_Values[next + i].m_Kind != 's') return 0;
    // UpdateLayout writes m_TextHeight into the text, so without this line the height just read
    // would be overwritten by the old one.
    m_TextHeight = m_Text.m_Height;
    // Setting margins places and clips the text, which measures it, so they wait until the text
    // has been read.
    SetMargins(marginX, marginY);
    SetBackgroundAnimation(LoadScreenAnimation(record.m_Values[next], context));
    SetSelectionAnimation(LoadScreenAnimation(record.m_Values[next + 1], context));
    SetCaretAnimation(LoadScreenAnimation(record.m_Values[next + 2], context));
    SetBlended(blend);
    // The depth is already stored, and setting it again hands it on to the sprites and the text.
    SetDepth(m_Depth);
    // The text's own record may have brought other alignments, while PositionText depends on these
    // two.
    m_Text.SetHorizontalAlign(UiText::kLeftOrTop);
    m_Text.SetVerticalAlign(UiText::kCentre);
    UpdateLayout();
    return 1;
}
