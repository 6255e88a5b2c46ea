/*
 * Shows a scrolling list of items, or in text mode a block of word-wrapped paragraphs, and builds
 * text objects just for the rows in view. Changes to the item texts or the geometry end in
 * LayOutFrom, directly or through Relayout, which decides the scroll bars and the scroll range and
 * then calls UpdateView. UpdateView turns the bar positions into a first row and an anchor,
 * ShowRows builds and places the texts, and PlaceSelectionBar clips the bar to the text band.
 * Scrolling needs UpdateView alone. Mouse and keys select through SetSelection, which recolours
 * and moves the bar without a layout.
 */
#include "screens/ScreenListBox.h"

#include "k_standard/K_TextTable.h"
#include "k_standard/K_Time.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace list_box {

// A row count from a float: not a number or below 0 is 0, beyond the limit is the limit.
uint32_t CountOf(float value, uint32_t limit) {
    if (!(value > 0.0f)) return 0;
    if (value >= float(limit)) return limit;
    return uint32_t(value);
}

// An index from a float, held to -1..limit.
int32_t IndexOf(float value, int32_t limit) {
    if (!(value > -1.0f)) return -1;
    if (value >= float(limit)) return limit;
    // The cast cuts towards zero, so -0.5 gives 0 and 2.9 gives 2.
    return int32_t(value);
}

} // namespace list_box

// Sets each bar's thickness, the width of the vertical and the height of the horizontal; their
// lengths follow from the layout.
ScreenListBox::ScreenListBox()
    : m_ItemColor(1.0f, 1.0f, 1.0f), m_HighlightTextColor(0.5f, 0.5f, 0.5f),
      m_SelectedColor(1.0f, 1.0f, 0.0f), m_BarColor(0.0f, 1.0f, 0.0f) {
    m_VerticalBar.m_Vertical = 1;
    m_VerticalBar.m_Width = 0.02f;
    m_HorizontalBar.m_Vertical = 0;
    m_HorizontalBar.m_Height = 0.02f;
    m_SelectionBar.m_Color = m_BarColor;
}

// Takes the finished layout along with the items, wraps and rows, so the copy can be drawn without
// a layout of its own. A new member has to be added here as well, or the copy keeps its own value.
void ScreenListBox::Copy(const ScreenListBox& other) {
    ScreenControl::CopyFrom(other);
    m_Items = other.m_Items;
    m_Rows = other.m_Rows;
    m_Shown = other.m_Shown;
    m_LaidOut = other.m_LaidOut;
    m_WideRowCount = other.m_WideRowCount;
    m_RowWidth = other.m_RowWidth;
    m_ShownStale = other.m_ShownStale;
    m_Background.CopyFrom(other.m_Background);
    m_SelectionBar.CopyFrom(other.m_SelectionBar);
    m_VerticalBar.Copy(other.m_VerticalBar);
    m_HorizontalBar.Copy(other.m_HorizontalBar);
    m_VerticalRange = other.m_VerticalRange;
    m_ClientWidth = other.m_ClientWidth;
    m_Selection = other.m_Selection;
    m_BarsOnLeft = other.m_BarsOnLeft;
    m_TextMode = other.m_TextMode;
    m_SelectOnHover = other.m_SelectOnHover;
    m_UseItemColorForSelection = other.m_UseItemColorForSelection;
    m_FontSet = other.m_FontSet;
    m_ItemColor = other.m_ItemColor;
    m_HighlightTextColor = other.m_HighlightTextColor;
    m_SelectedColor = other.m_SelectedColor;
    m_BarColor = other.m_BarColor;
    m_MarginX = other.m_MarginX;
    m_MarginY = other.m_MarginY;
    m_TextHeight = other.m_TextHeight;
    m_RowHeight = other.m_RowHeight;
    m_HorizontalAlign = other.m_HorizontalAlign;
    m_VerticalAlign = other.m_VerticalAlign;
    m_VisibleRowCount = other.m_VisibleRowCount;
    m_FirstVisibleRow = other.m_FirstVisibleRow;
    m_FirstRowTop = other.m_FirstRowTop;
    m_VerticalBarShown = other.m_VerticalBarShown;
    m_HorizontalBarShown = other.m_HorizontalBarShown;
    m_PointerHeld = other.m_PointerHeld;
    m_WidestText = other.m_WidestText;
}

// The list's text style: font, height, alignments and depth, without text.
UiText ScreenListBox::MakeStyle() const {
    UiText out;
    if (m_FontSet) out.m_FontSet = m_FontSet;
    out.m_HorizontalAlign = m_HorizontalAlign;
    out.m_VerticalAlign = m_VerticalAlign;
    // SetDepth gives the rows already built the same offset; the two must agree, or rows scrolled
    // in later would lie at another depth.
    out.m_Depth = m_Depth - 0.00001f;
    out.SetHeight(m_TextHeight);
    return out;
}

UiText ScreenListBox::MakeText(const K_String& text, const K_Color& colour) const {
    UiText out = MakeStyle();
    out.SetBaseColor(colour);
    out.SetText(text);
    return out;
}

// ---- items

void ScreenListBox::AppendItem(const UiText& style, K_String text, const K_Color& colour, uint32_t textId) {
    // Measured before the text is moved into the item. The caller has to do the layout.
    const float width = style.MeasureText(text);
    m_Items.push_back(ScreenListItem{textId, std::move(text), colour, colour, width, 0, {}});
}

// The selection is dropped before the layout, which places the selection bar from it.
void ScreenListBox::ClearItems() {
    m_Items.clear();
    m_Selection = -1;
    Relayout();
}

void ScreenListBox::AddItem(const K_String& text, uint32_t textId) {
    AddColoredItem(text, m_ItemColor, textId);
}

void ScreenListBox::AddColoredItem(const K_String& text, const K_Color& colour, uint32_t textId) {
    AppendItem(MakeStyle(), text, colour, textId);
    // Lays out just the new item when nothing else has changed; for the first item the index is 0,
    // which is a full layout.
    LayOutFrom(m_Items.size() - 1);
}

// The texts copied, or moved when they may be.
template <typename Texts> void ScreenListBox::AppendItems(Texts& texts) {
    if (texts.empty()) return;
    const size_t first = m_Items.size();
    m_Items.reserve(first + texts.size());
    const UiText style = MakeStyle();
    // Texts is const for the first AddItems, where std::move still ends in a copy, and non-const
    // for the second, whose strings are moved out and should not be read afterwards.
    for (auto& text : texts) AppendItem(style, std::move(text), m_ItemColor, 0);
    LayOutFrom(first);
}

void ScreenListBox::AddItems(const std::vector<K_String>& texts) {
    AppendItems(texts);
}

void ScreenListBox::AddItems(std::vector<K_String>&& texts) {
    AppendItems(texts);
}

// An index at or past the end appends instead of failing; text mode refuses.
int ScreenListBox::InsertItem(uint32_t index, const K_String& text, const K_Color& colour,
                              uint32_t textId) {
    if (m_TextMode) return 0;
    if (index >= m_Items.size()) {
        AddColoredItem(text, colour, textId);
        return 1;
    }
    AppendItem(MakeStyle(), text, colour, textId);
    // The item was appended last and is turned into place: inserting X at 1 into A, B, C goes from
    // A, B, C, X to A, X, B, C.
    std::rotate(m_Items.begin() + index, m_Items.end() - 1, m_Items.end());
    Relayout();
    return 1;
}

int ScreenListBox::RemoveItem(uint32_t index) {
    if (m_TextMode || index >= m_Items.size()) return 0;
    m_Items.erase(m_Items.begin() + index);
    // The selection keeps its index (it then points at the next item), unless that is past
    // the last item.
    if (m_Selection >= int32_t(m_Items.size())) m_Selection = -1;
    Relayout();
    return 1;
}

int ScreenListBox::SetItem(uint32_t index, const K_String& text, uint32_t textId) {
    if (m_TextMode || index >= m_Items.size()) return 0;
    ScreenListItem& item = m_Items[index];
    item.m_Text = text;
    item.m_Width = MakeStyle().MeasureText(text);
    item.m_TextId = textId;
    Relayout();
    return 1;
}

int ScreenListBox::GetItemText(uint32_t index, K_String& out) const {
    if (index >= m_Items.size()) return 0;
    out.Copy(m_Items[index].m_Text);
    return 1;
}

int ScreenListBox::SetItemValue(uint32_t index, int32_t value) {
    if (m_TextMode || index >= m_Items.size()) return 0;
    m_Items[index].m_Value = value;
    return 1;
}

int ScreenListBox::GetItemValue(uint32_t index, int32_t& out) const {
    if (m_TextMode || index >= m_Items.size()) return 0;
    out = m_Items[index].m_Value;
    return 1;
}

const K_Color& ScreenListBox::ShownColorOf(int32_t index) const {
    if (index == m_Selection && !m_UseItemColorForSelection) return m_SelectedColor;
    return m_Items[size_t(index)].m_BaseColor;
}

// Stores the colour in the item even when it is out of view; ShowRows applies it once the row
// scrolls in. The base colour is untouched.
void ScreenListBox::ColourItem(int32_t index, const K_Color& colour) {
    if (index < 0 || size_t(index) >= m_Items.size()) return;
    m_Items[size_t(index)].m_Color = colour;
    if (m_Shown.empty()) return;
    if (!m_TextMode) {
        // The rows in view are one an item, in order.
        const uint32_t at = uint32_t(index) - m_Shown.front().m_Row;
        // For an index before the first shown row the unsigned difference wraps, so the first test
        // is needed too. With first row 10 and index 12, at is 2.
        if (uint32_t(index) >= m_Shown.front().m_Row && at < m_Shown.size()) m_Shown[at].m_Text.SetColor(colour);
        return;
    }
    for (ScreenListShownRow& row : m_Shown)
        if (ItemOfRow(row.m_Row) == uint32_t(index)) row.m_Text.SetColor(colour);
}

// Held to -1 (nothing) up to the last item: 9 in a list of 4 becomes 3, and an empty list gives
// -1. The old item goes back to its base colour before m_Selection changes.
void ScreenListBox::SetSelection(int32_t index) {
    if (m_TextMode) return;
    const int32_t count = int32_t(m_Items.size());
    if (index > count - 1) index = count - 1;
    if (index < -1) index = -1;
    if (m_Selection >= 0 && m_Selection < count)
        ColourItem(m_Selection, m_Items[size_t(m_Selection)].m_BaseColor);
    m_Selection = index;
    if (index >= 0) ColourItem(index, ShownColorOf(index));
    PlaceSelectionBar();
}

void ScreenListBox::SelectItemByText(const K_String& text) {
    if (m_TextMode) return;
    for (size_t i = 0; i < m_Items.size(); ++i) {
        if (m_Items[i].m_Text.IsEqual(text)) {
            SetSelection(int32_t(i));
            return;
        }
    }
    SetSelection(-1);
}

int ScreenListBox::GetSelectedText(K_String& out) const {
    if (m_Selection < 0) return 0;
    return GetItemText(uint32_t(m_Selection), out);
}

K_Color ScreenListBox::GetSelectedItemColor() const {
    if (m_UseItemColorForSelection && m_Selection >= 0 && size_t(m_Selection) < m_Items.size())
        return m_Items[size_t(m_Selection)].m_BaseColor;
    return m_SelectedColor;
}

// Changes the shown colour and leaves the base colour, which ResetItemColor restores. An index
// past the end means the last item, -1 nothing.
void ScreenListBox::SetItemColor(int32_t index, const K_Color& colour) {
    if (m_TextMode || index < -1) return;
    const int32_t count = int32_t(m_Items.size());
    if (index > count - 1) index = count - 1;
    if (index < 0) return;
    ColourItem(index, m_UseItemColorForSelection ? m_Items[size_t(index)].m_BaseColor : colour);
}

void ScreenListBox::ResetItemColor(int32_t index) {
    if (m_TextMode) return;
    const int32_t count = int32_t(m_Items.size());
    if (index > count - 1) index = count - 1;
    if (index < 0) return;
    ColourItem(index, m_Items[size_t(index)].m_BaseColor);
}

// ---- layout

float ScreenListBox::TextAreaHeight() const {
    // Depends on the bar's flag, so the result can change while LayOutFrom is deciding the bars.
    // Height 0.5 with margins of 0.03 leaves 0.44 without the horizontal bar.
    return m_Height - 2.0f * m_MarginY - (m_HorizontalBarShown ? m_HorizontalBar.m_Height : 0.0f);
}

float ScreenListBox::TextAreaWidth() const {
    return m_Width - 2.0f * m_MarginX - (m_VerticalBarShown ? m_VerticalBar.m_Width : 0.0f);
}

void ScreenListBox::GetTextArea(float rect[4]) const {
    const float bar = m_VerticalBarShown ? m_VerticalBar.m_Width : 0.0f;
    rect[0] = m_X + m_MarginX + (m_BarsOnLeft ? bar : 0.0f);
    rect[1] = m_Y + m_MarginY;
    rect[2] = m_X + m_Width - m_MarginX - (m_BarsOnLeft ? 0.0f : bar);
    rect[3] = m_Y + m_Height - m_MarginY - (m_HorizontalBarShown ? m_HorizontalBar.m_Height : 0.0f);
}

bool ScreenListBox::LayoutInputs::operator==(const LayoutInputs& other) const {
    for (size_t i = 0; i < sizeof m_Values / sizeof m_Values[0]; ++i)
        if (!(m_Values[i] == other.m_Values[i])) return false;
    return m_TextMode == other.m_TextMode && m_FontSet == other.m_FontSet && m_Items == other.m_Items;
}

ScreenListBox::LayoutInputs ScreenListBox::CurrentInputs() const {
    LayoutInputs out;
    // The order counts: LayOutFrom reads the text height as m_Values[6].
    const float values[] = {m_X,          m_Y,         m_Width,     m_Height,
                            m_MarginX,    m_MarginY,   m_TextHeight, m_RowHeight,
                            m_VerticalBar.m_Width, m_HorizontalBar.m_Height, float(m_HorizontalAlign),
                            float(m_VerticalAlign), float(m_BarsOnLeft)};
    static_assert(sizeof values == sizeof out.m_Values, "every input kept");
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) out.m_Values[i] = values[i];
    out.m_TextMode = m_TextMode;
    out.m_FontSet = m_FontSet;
    out.m_Items = m_Items.size();
    return out;
}

// The item wrapped to a width: the two widths last asked are kept.
const ScreenListItem::Wrap& ScreenListBox::WrapItem(size_t index, float width) {
    ScreenListItem& item = m_Items[index];
    for (const ScreenListItem::Wrap& wrap : item.m_Wraps)
        if (wrap.m_Width == width) return wrap;
    // The later wrap moves to slot 1 and the older one is overwritten: slots 0.38 and 0.40 asked
    // for 0.36 become 0.36 and 0.38. Two are enough for text mode's width with and without the
    // vertical bar.
    std::swap(item.m_Wraps[0], item.m_Wraps[1]);
    ScreenListItem::Wrap& wrap = item.m_Wraps[0];
    wrap.m_Width = width;
    wrap.m_Lines.clear();
    std::vector<UiText> lines;
    MakeText(item.m_Text, item.m_BaseColor).WrapIntoLines(width, lines);
    for (const UiText& line : lines) wrap.m_Lines.push_back({line.GetText(), line.m_Width});
    return wrap;
}

// Text mode: the rows of the items from first on, wrapped to width, after the rows of those
// before.
void ScreenListBox::RebuildRowsFrom(size_t first, float width) {
    // From 0 the table starts afresh; otherwise rows are added at its end, so it must already stop
    // at the item before first.
    if (first == 0) {
        m_Rows.clear();
        m_WidestText = 0.0f;
    }
    m_RowWidth = width;
    for (size_t i = first; i < m_Items.size(); ++i) {
        const ScreenListItem::Wrap& wrap = WrapItem(i, width);
        for (uint32_t n = 0; n < wrap.m_Lines.size(); ++n) {
            // Items wrapped into 2 and 3 lines give the rows (0,0), (0,1), (1,0), (1,1), (1,2).
            m_Rows.push_back({uint32_t(i), n});
            if (wrap.m_Lines[n].m_Width > m_WidestText) m_WidestText = wrap.m_Lines[n].m_Width;
        }
    }
}

uint32_t ScreenListBox::ItemOfRow(uint32_t row) const {
    return m_TextMode ? (row < m_Rows.size() ? m_Rows[row].m_Item : uint32_t(m_Items.size())) : row;
}

const K_String& ScreenListBox::RowText(uint32_t row) const {
    // Static, because a reference is returned and must outlive the call.
    static const K_String s_None;
    if (!m_TextMode) return row < m_Items.size() ? m_Items[row].m_Text : s_None;
    if (row >= m_Rows.size()) return s_None;
    const ScreenListRow& r = m_Rows[row];
    // An item may hold wraps for two widths; the rows were numbered from the one at m_RowWidth.
    for (const ScreenListItem::Wrap& wrap : m_Items[r.m_Item].m_Wraps)
        if (wrap.m_Width == m_RowWidth && r.m_Line < wrap.m_Lines.size()) return wrap.m_Lines[r.m_Line].m_Text;
    return s_None;
}

// The pointer holds until the rows in view are rebuilt by a later layout or scroll.
const UiText* ScreenListBox::GetShownRow(uint32_t row) const {
    for (const ScreenListShownRow& shown : m_Shown)
        if (shown.m_Row == row) return &shown.m_Text;
    return nullptr;
}

// Sets the bar's flag, size and place and the number of rows ShowRows may build. The area depends
// on the horizontal bar, so LayOutFrom calls this again if that one appears after the vertical bar
// was ruled out.
void ScreenListBox::DecideVerticalBar(uint32_t rows) {
    const float area = TextAreaHeight();
    if (float(rows) * m_RowHeight > area) {
        m_VerticalBarShown = 1;
        // Two rows more for the partly shown ones at the top and the bottom; a row height of 0
        // or no text area shows nothing.
        const uint32_t fit = (m_RowHeight > 0.0f && area > 0.0f)
                                 ? list_box::CountOf(std::floor(area / m_RowHeight) + 2.0f, rows)
                                 : 0;
        // With an area of 0.44, a row height of 0.1 and 10 rows, 4 rows fit whole and 6 are built.
        m_VisibleRowCount = fit < rows ? fit : rows;
    } else {
        m_VerticalBarShown = 0;
        m_VisibleRowCount = m_RowHeight > 0.0f ? rows : 0;
    }
    const float w = m_VerticalBar.m_Width;
    m_VerticalBar.SetSize(w, m_Height - (m_HorizontalBarShown ? m_HorizontalBar.m_Height : 0.0f));
    m_VerticalBar.SetPosition(m_BarsOnLeft ? m_X : m_X + m_Width - w, m_Y);
}

// Has to follow DecideVerticalBar, whose bar narrows the text area. Text mode wraps to the width
// and gets no horizontal bar.
void ScreenListBox::DecideHorizontalBar() {
    m_HorizontalBarShown = (!m_TextMode && m_WidestText > TextAreaWidth()) ? 1 : 0;
    const float bar = m_VerticalBarShown ? m_VerticalBar.m_Width : 0.0f;
    const float h = m_HorizontalBar.m_Height;
    m_HorizontalBar.SetSize(m_Width - bar, h);
    m_HorizontalBar.SetPosition(m_X + (m_BarsOnLeft ? bar : 0.0f), m_Y + m_Height - h);
}

// For changes that LayoutInputs cannot show, such as a new text in an existing item: the rows in
// view are built anew.
void ScreenListBox::Relayout() {
    m_ShownStale = 1;
    LayOutFrom(0);
}

// Lays the list out; the items before first were laid out last time and nothing else changed
// since, unless the inputs say otherwise. Only the rows in view are laid out as texts.
void ScreenListBox::LayOutFrom(size_t first) {
    LayoutInputs inputs = CurrentInputs();
    // The last layout must have covered exactly the items before first: with 5 laid out, adding
    // the sixth gives first 5 and an append. Any other difference in the inputs makes it a full
    // layout.
    inputs.m_Items = first;
    const bool append = first > 0 && inputs == m_LaidOut;
    if (!append) {
        m_ShownStale = 1;
        // Another font or height wraps the items anew.
        if (m_LaidOut.m_FontSet != m_FontSet || !(m_LaidOut.m_Values[6] == m_TextHeight))
            for (ScreenListItem& item : m_Items) item.m_Wraps[0] = item.m_Wraps[1] = ScreenListItem::Wrap();
        first = 0;
    }
    // Both bars start hidden so that the text area is measured at its full size first.
    m_VerticalBarShown = m_HorizontalBarShown = 0;
    const uint32_t items = uint32_t(m_Items.size());
    if (m_TextMode) {
        // The rows at the full width decide the vertical bar; with it they wrap narrower.
        const float wide = TextAreaWidth();
        if (!append) m_WideRowCount = 0;
        for (size_t i = first; i < m_Items.size(); ++i) m_WideRowCount += uint32_t(WrapItem(i, wide).m_Lines.size());
        DecideVerticalBar(m_WideRowCount);
        const float width = TextAreaWidth();
        // An append that brings up the bar narrows the width, say from 0.40 to 0.38, so the rows
        // of the earlier items no longer hold.
        if (!append || width != m_RowWidth) {
            m_ShownStale = 1;
            RebuildRowsFrom(0, width);
        } else {
            RebuildRowsFrom(first, width);
        }
        // Narrower lines can give more rows than the full width did, so the visible count is
        // worked out again from the real rows.
        if (m_VerticalBarShown) DecideVerticalBar(uint32_t(m_Rows.size()));
    } else {
        m_Rows.clear();
        m_RowWidth = -1.0f;
        if (!append) m_WidestText = 0.0f;
        for (size_t i = first; i < m_Items.size(); ++i)
            if (m_Items[i].m_Width > m_WidestText) m_WidestText = m_Items[i].m_Width;
        DecideVerticalBar(items);
        DecideHorizontalBar();
        // The horizontal bar takes height from the text area, so rows that fitted before may now
        // need the vertical bar.
        if (!m_VerticalBarShown && m_HorizontalBarShown) DecideVerticalBar(items);
    }
    m_VerticalRange = 0.0f;
    if (m_VerticalBarShown) {
        // The distance the rows travel as the bar goes from 0 to 1: 10 rows of 0.1 in an area of
        // 0.44 give 0.56. A step of 0.1 / 0.56, about 0.179, then scrolls by one row.
        const float range = float(GetRowCount()) * m_RowHeight - TextAreaHeight();
        if (range > 0.0f) {
            m_VerticalRange = range;
            m_VerticalBar.m_Step = m_RowHeight / range;
        }
    }
    m_ClientWidth = 0.0f;
    if (m_HorizontalBarShown) {
        const float width = TextAreaWidth();
        if (width > 0.0f) {
            m_ClientWidth = width;
            m_HorizontalBar.m_Step = m_RowHeight / width;
        }
    }
    m_FirstVisibleRow = 0;
    m_LaidOut = CurrentInputs();
    UpdateView();
}

void ScreenListBox::UpdateView() {
    if (m_VisibleRowCount == 0 || !(m_RowHeight > 0.0f)) {
        m_Shown.clear();
        PlaceSelectionBar();
        return;
    }
    const float top = m_Y + m_MarginY;
    if (m_VerticalBarShown) {
        // At bar position 0.5 and a range of 0.56 the first row lies 0.28 above the band's top;
        // with rows of 0.1 that is 2.8 rows, so row 2 is the first in view, partly cut.
        m_FirstRowTop = top - m_VerticalBar.GetPosition() * m_VerticalRange;
        m_FirstVisibleRow = list_box::CountOf((top - m_FirstRowTop) / m_RowHeight, GetRowCount());
    } else {
        m_FirstRowTop = top;
        m_FirstVisibleRow = 0;
    }
    // At bar position 1 the text is moved left by the part of the widest line that does not fit.
    const float offset =
        m_HorizontalBarShown ? m_HorizontalBar.GetPosition() * (m_WidestText - m_ClientWidth) : 0.0f;
    const float bar = m_VerticalBarShown ? m_VerticalBar.m_Width : 0.0f;
    // The anchor the text is aligned to: the centre here, then the left or right edge for those
    // alignments.
    float x = m_X - offset + m_Width / 2.0f;
    if (m_HorizontalAlign == UiText::kCentre) x = m_X - offset + (m_Width - bar) / 2.0f;
    if (m_HorizontalAlign == UiText::kLeftOrTop) x = m_X - offset + m_MarginX + (m_BarsOnLeft ? bar : 0.0f);
    if (m_HorizontalAlign == UiText::kRightOrBottom)
        x = m_X - offset + m_Width - m_MarginX - (m_BarsOnLeft ? 0.0f : bar);
    // Where in its row a text is anchored, as a fraction of the row height.
    const float shift = m_VerticalAlign == UiText::kLeftOrTop ? 0.0f
                        : m_VerticalAlign == UiText::kRightOrBottom ? 1.0f
                                                                     : 0.5f;
    ShowRows(x, shift);
    PlaceSelectionBar();
}

// Lays out the texts of the rows in view (those already laid out are kept) and places them.
void ScreenListBox::ShowRows(float x, float shift) {
    const uint32_t first = m_FirstVisibleRow;
    const uint32_t count = GetRowCount();
    const uint32_t end = first + m_VisibleRowCount < count ? first + m_VisibleRowCount : count;
    const uint32_t wanted = end > first ? end - first : 0;
    // The shown rows are consecutive, so their number and the first one tell whether they still
    // fit.
    if (m_ShownStale || m_Shown.size() != wanted || (wanted && m_Shown.front().m_Row != first)) {
        std::vector<ScreenListShownRow> shown;
        shown.reserve(wanted);
        // Both lists run upwards, so one pass matches them: with rows 2 to 7 shown and 4 to 9
        // wanted, 4 to 7 are moved over and 8 and 9 are made.
        size_t old = 0;
        for (uint32_t r = first; r < end; ++r) {
            while (!m_ShownStale && old < m_Shown.size() && m_Shown[old].m_Row < r) ++old;
            if (!m_ShownStale && old < m_Shown.size() && m_Shown[old].m_Row == r) {
                shown.push_back(std::move(m_Shown[old++]));
                continue;
            }
            const ScreenListItem& item = m_Items[ItemOfRow(r)];
            ScreenListShownRow row;
            row.m_Row = r;
            row.m_Text = MakeText(RowText(r), item.m_BaseColor);
            // The text is made in the base colour; a selection or highlight colour stored by
            // ColourItem is put over it.
            if (item.m_Color.packed != item.m_BaseColor.packed) row.m_Text.SetColor(item.m_Color);
            shown.push_back(std::move(row));
        }
        m_Shown.swap(shown);
        m_ShownStale = 0;
    }
    float clip[4];
    GetTextArea(clip);
    for (ScreenListShownRow& row : m_Shown) {
        row.m_Text.SetClipRect(clip[0], clip[1], clip[2], clip[3]);
        const float y = m_FirstRowTop + (float(row.m_Row) + shift) * m_RowHeight;
        if (!(row.m_Text.m_X == x && row.m_Text.m_Y == y)) row.m_Text.SetPosition(x, y);
    }
}

// Cuts the bar to the text band and cuts its picture by the same share, so that the picture is not
// squeezed. Without a selection the bar stays as it was, since Update does not queue it.
void ScreenListBox::PlaceSelectionBar() {
    const int32_t count = int32_t(m_Items.size());
    if (m_Selection > count) m_Selection = count;
    if (m_Selection < -1) m_Selection = -1;
    if (m_Selection == -1 || !(m_RowHeight > 0.0f)) return;
    const float bar = m_VerticalBarShown ? m_VerticalBar.m_Width : 0.0f;
    const float left = m_X + (m_BarsOnLeft ? bar : 0.0f);
    const float width = m_Width - bar;
    float top = m_FirstRowTop + float(m_Selection) * m_RowHeight;
    float bottom = top + m_RowHeight;
    const float bandTop = m_Y + m_MarginY;
    const float bandBottom =
        m_Y + m_Height - m_MarginY - (m_HorizontalBarShown ? m_HorizontalBar.m_Height : 0.0f);
    if (bottom <= bandTop || top >= bandBottom) {
        m_SelectionBar.SetSizeNormalised(0.0f, 0.0f);
        return;
    }
    // The frame's corners: 0 and 1 at the bottom, 2 and 3 at the top.
    UvCorner corners[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    if (const UvAnimDesc* desc = m_SelectionBar.m_Animation.m_pDesc)
        desc->GetFrameUVs(m_SelectionBar.m_Animation.m_CurrentFrame, corners);
    // Both ends are saved first, so the lower cut still reckons with the uncut top value.
    const float topV = corners[2].v, bottomV = corners[0].v;
    // A row of 0.1 that starts 0.03 above the band loses 0.3 of its height; with V from 0 to 1 the
    // top corners move to 0.3.
    if (top < bandTop) {
        const float part = (bandTop - top) / m_RowHeight;
        corners[2].v = corners[3].v = topV + (bottomV - topV) * part;
        top = bandTop;
    }
    if (bottom > bandBottom) {
        const float part = (bottom - bandBottom) / m_RowHeight;
        corners[0].v = corners[1].v = bottomV + (topV - bottomV) * part;
        bottom = bandBottom;
    }
    for (uint32_t i = 0; i < 4; ++i) m_SelectionBar.m_Animation.SetCornerUV(i, corners[i].u, corners[i].v);
    m_SelectionBar.SetPositionNormalised(left, top);
    m_SelectionBar.SetSizeNormalised(width, bottom - top);
}

// ---- appearance

void ScreenListBox::UpdateLayout() {
    // Another height or screen measures and wraps the items anew.
    const UiText style = MakeStyle();
    for (ScreenListItem& item : m_Items) {
        item.m_Width = style.MeasureText(item.m_Text);
        item.m_Wraps[0] = item.m_Wraps[1] = ScreenListItem::Wrap();
    }
    m_ShownStale = 1;
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
}

void ScreenListBox::StartAnimations(int time) {
    m_Background.m_Animation.Start(uint32_t(time));
    m_SelectionBar.m_Animation.Start(uint32_t(time));
}

void ScreenListBox::Update(uint32_t time) {
    m_Background.Update(time);
    m_SelectionBar.Update(time);
    ScreenScrollBar* bars[2] = {&m_VerticalBar, &m_HorizontalBar};
    const uint32_t shown[2] = {m_VerticalBarShown, m_HorizontalBarShown};
    for (uint32_t i = 0; i < 2; ++i) {
        if (!shown[i]) continue;
        const float before = bars[i]->GetPosition();
        bars[i]->AutoRepeat(K_GetTickCount());
        if (bars[i]->GetPosition() != before) UpdateView();
    }
    QueueSprite(&m_Background);
    for (ScreenListShownRow& row : m_Shown) row.m_Text.Draw();
    if (!m_TextMode && m_Selection >= 0) QueueSprite(&m_SelectionBar);
    if (m_HorizontalBarShown) m_HorizontalBar.Update(time);
    if (m_VerticalBarShown) m_VerticalBar.Update(time);
}

void ScreenListBox::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    m_Background.SetPositionNormalised(x, y);
    // Rows, bars and the clip rectangle hold screen coordinates, so a move needs a layout too.
    Relayout();
}

void ScreenListBox::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    m_Background.SetSizeNormalised(w, h);
    Relayout();
}

// Needs no layout: the rows in view get the depth here and later ones from MakeStyle.
void ScreenListBox::SetDepth(float z) {
    m_Depth = z;
    m_Background.m_Depth = m_SelectionBar.m_Depth = z;
    m_VerticalBar.SetDepth(z);
    m_HorizontalBar.SetDepth(z);
    for (ScreenListShownRow& row : m_Shown) row.m_Text.SetDepth(z - 0.00001f);
}

void ScreenListBox::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    if (!(m_Flags & kHighlighted)) m_Background.m_Color = colour;
}

void ScreenListBox::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) m_Background.m_Color = colour;
}

void ScreenListBox::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Background.m_Color = m_HighlightColor;
    m_SelectionBar.m_Color = m_HighlightColor;
    // Goes through the items, not the rows in view, so a row scrolled in later has the colour too.
    for (int32_t i = 0; i < int32_t(m_Items.size()); ++i) ColourItem(i, m_HighlightTextColor);
    m_VerticalBar.HighlightOn();
    m_HorizontalBar.HighlightOn();
}

void ScreenListBox::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Background.m_Color = m_Color;
    m_SelectionBar.m_Color = m_BarColor;
    for (int32_t i = 0; i < int32_t(m_Items.size()); ++i) ColourItem(i, m_Items[size_t(i)].m_BaseColor);
    m_VerticalBar.HighlightOff();
    m_HorizontalBar.HighlightOff();
}

// Works from the stored colours, not the shown ones, so repeated calls do not add up.
void ScreenListBox::SetAlpha(float alpha) {
    const bool lit = (m_Flags & kHighlighted) != 0;
    auto faded = [alpha](K_Color colour) {
        if (alpha != 1.0f) colour.SetAlpha(colour.a * alpha);
        return colour;
    };
    TintPicture(m_Background, *this, alpha);
    m_SelectionBar.m_Color = faded(lit ? m_HighlightColor : m_BarColor);
    m_SelectionBar.m_Faded = alpha != 1.0f;
    for (int32_t i = 0; i < int32_t(m_Items.size()); ++i) {
        const K_Color& own = m_Items[size_t(i)].m_BaseColor;
        K_Color colour = lit ? m_HighlightTextColor : own;
        if (i == m_Selection && !m_UseItemColorForSelection) colour = lit ? m_HighlightTextColor : m_SelectedColor;
        ColourItem(i, faded(colour));
    }
    m_VerticalBar.SetAlpha(alpha);
    m_HorizontalBar.SetAlpha(alpha);
}

void ScreenListBox::SetTextById(K_TextTable* table) {
    if (!table) return;
    const UiText style = MakeStyle();
    for (ScreenListItem& item : m_Items) {
        K_String text;
        if (!table->GetText(text, item.m_TextId)) return;
        item.m_Text = text;
        item.m_Width = style.MeasureText(text);
        // The wraps are kept by width, so lines of the old text would be found again if they were
        // not dropped.
        item.m_Wraps[0] = item.m_Wraps[1] = ScreenListItem::Wrap();
    }
    Relayout();
}

// ---- input

bool ScreenListBox::IsOnScrollBar(float x, float y) const {
    if (m_Items.empty()) return false;
    if (m_VerticalBarShown && m_VerticalBar.HitTest(x, y)) return true;
    // The whole strip below the bar's top counts, whatever x is; OnMouseDown and OnMouseMove draw
    // the same line.
    return m_HorizontalBarShown && y >= m_HorizontalBar.m_Y;
}

bool ScreenListBox::IsScrollBarBusy() const {
    return (m_VerticalBarShown && m_VerticalBar.IsBusy()) ||
           (m_HorizontalBarShown && m_HorizontalBar.IsBusy());
}

// A point below the last item clears the selection. With the top row at 0.12 and rows of 0.1, y
// 0.27 gives 1.5 and so item 1.
void ScreenListBox::SelectAtPoint(float x, float y) {
    (void)x;
    const int32_t count = int32_t(m_Items.size());
    if (float(count) * m_RowHeight + m_MarginY + m_Y >= y && m_RowHeight > 0.0f)
        SetSelection(list_box::IndexOf((y - m_FirstRowTop) / m_RowHeight, count));
    else
        SetSelection(-1);
}

// Returns kStepOnScrollBar for a press on a bar, kStepChanged when another item was selected, else
// 0. Bars come first, so that a press on them does not select the item behind.
uint32_t ScreenListBox::OnMouseDown(float x, float y, uint32_t now) {
    if (m_Items.empty()) return 0;
    const int32_t before = m_Selection;
    if (m_VerticalBarShown && m_VerticalBar.HitTest(x, y)) {
        m_VerticalBar.OnMouseDown(x, y, now);
        UpdateView();
        return kStepOnScrollBar;
    }
    if (m_HorizontalBarShown && y >= m_HorizontalBar.m_Y) {
        if (m_HorizontalBar.HitTest(x, y)) {
            m_HorizontalBar.OnMouseDown(x, y, now);
            UpdateView();
        }
        return kStepOnScrollBar;
    }
    if (m_TextMode) return 0;
    m_PointerHeld = 1;
    SelectAtPoint(x, y);
    return m_Selection != before ? uint32_t(kStepChanged) : 0u;
}

void ScreenListBox::OnMouseUp() {
    if (m_Items.empty()) return;
    m_VerticalBar.Release();
    m_HorizontalBar.Release();
    m_PointerHeld = 0;
}

int ScreenListBox::OnMouseMove(float x, float y) {
    ScreenScrollBar* bars[2] = {&m_VerticalBar, &m_HorizontalBar};
    const uint32_t shown[2] = {m_VerticalBarShown, m_HorizontalBarShown};
    for (uint32_t i = 0; i < 2; ++i) {
        // A bar in use takes the movement, even when the pointer has left it, and the selection
        // stays.
        if (!shown[i] || !bars[i]->IsBusy()) continue;
        const float before = bars[i]->GetPosition();
        bars[i]->OnMouseMove(x, y);
        if (bars[i]->GetPosition() != before) UpdateView();
        return 0;
    }
    if (m_TextMode || (m_VerticalBarShown && m_VerticalBar.HitTest(x, y)) ||
        (m_HorizontalBarShown && y >= m_HorizontalBar.m_Y))
        return 0;
    // Selects while the button is held or when hovering selects, and just inside the control.
    if (!(m_PointerHeld || m_SelectOnHover) || !HitTest(x, y)) return 0;
    const int32_t before = m_Selection;
    SelectAtPoint(x, y);
    return m_Selection != before;
}

void ScreenListBox::OnWheel(int32_t notches) {
    if (notches == 0 || !m_VerticalBarShown) return;
    // A negative notch scrolls forward, and one notch is one step of the bar. The limit of 1024
    // bounds the loop for a very large count.
    if (notches < 0 && m_VerticalBar.m_Position != 1.0f)
        for (int32_t i = 0; i < -notches && i < 1024; ++i) m_VerticalBar.StepForward();
    if (notches > 0 && m_VerticalBar.m_Position != 0.0f)
        for (int32_t i = 0; i < notches && i < 1024; ++i) m_VerticalBar.StepBack();
    UpdateView();
}

void ScreenListBox::OnKeyLeft() {
    if (m_HorizontalBarShown) m_HorizontalBar.StepBack();
    UpdateView();
}

void ScreenListBox::OnKeyRight() {
    if (m_HorizontalBarShown) m_HorizontalBar.StepForward();
    UpdateView();
}

// Moves the view no further than needed. Without a selection, as in text mode where SetSelection
// does nothing, the keys move the bar by one step, in the direction back gives.
void ScreenListBox::ScrollSelectionIntoView(int back) {
    if (!m_VerticalBarShown) return;
    if (m_Selection < 0) {
        if (back)
            m_VerticalBar.StepBack();
        else
            m_VerticalBar.StepForward();
    } else if (m_VerticalRange > 0.0f) {
        const float top = m_FirstRowTop + float(m_Selection) * m_RowHeight;
        const float bandBottom = m_Y + m_Height - m_MarginY -
                                 (m_HorizontalBarShown ? m_HorizontalBar.m_Height : 0.0f);
        // With rows of 0.1, an area of 0.44 and a range of 0.56, row 2 above the band gives 0.2 /
        // 0.56, its top at the band's top; row 6 below it gives (0.7 - 0.44) / 0.56, its bottom at
        // the band's bottom.
        if (top < m_Y + m_MarginY)
            m_VerticalBar.SetPosition(float(m_Selection) * m_RowHeight / m_VerticalRange);
        else if (top + m_RowHeight > bandBottom)
            m_VerticalBar.SetPosition((float(m_Selection + 1) * m_RowHeight - TextAreaHeight()) /
                                      m_VerticalRange);
    }
    UpdateView();
}

void ScreenListBox::OnKeyUp() {
    if (m_Items.empty()) return;
    // A held bar is let go, so that it does not move against the key.
    m_VerticalBar.Release();
    m_HorizontalBar.Release();
    if (m_Selection > 0) SetSelection(m_Selection - 1);
    ScrollSelectionIntoView(1);
}

void ScreenListBox::OnKeyDown() {
    // Down on a list with nothing chosen takes the first item, so the keys alone can choose.
    if (m_Selection < 0 && !m_Items.empty()) SetSelection(0);
    else if (m_Selection >= 0 && m_Selection < int32_t(m_Items.size()) - 1) SetSelection(m_Selection + 1);
    ScrollSelectionIntoView(0);
}

void ScreenListBox::CopySelectionToClipboard() {
    K_String text;
    if (GetSelectedText(text)) CopyTextToClipboard(text);
}

// ---- the record

int ScreenListBox::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "uuuuccccffffiisss";
    // The 17 letters are the kinds of the values in order, checked before a member is written.
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    const uint32_t blend = v[0].m_Word;
    m_BarsOnLeft = v[1].m_Word;
    m_TextMode = v[2].m_Word;
    m_SelectOnHover = v[3].m_Word;
    m_ItemColor = K_Color(v[4].m_Word);
    m_HighlightTextColor = K_Color(v[5].m_Word);
    m_SelectedColor = K_Color(v[6].m_Word);
    m_BarColor = K_Color(v[7].m_Word);
    m_MarginX = v[8].AsFloat();
    m_MarginY = v[9].AsFloat();
    m_TextHeight = v[10].AsFloat();
    m_RowHeight = v[11].AsFloat();
    m_HorizontalAlign = int32_t(v[12].m_Word);
    m_VerticalAlign = int32_t(v[13].m_Word);
    m_Background.SetAnimation(LoadScreenAnimation(v[14], context));
    m_SelectionBar.SetAnimation(LoadScreenAnimation(v[15], context));
    m_SelectionBar.m_Color = m_BarColor;
    const K_String font = v[16].m_Text.ToString();
    if (font.GetLength()) {
        K_String path(context.m_Folder);
        path.Append(font);
        m_FontSet = LoadFontSet(path);
    }
    size_t next = at + sizeof kBlock - 1;
    // Each Read moves next past the values of its bar, so the vertical bar must come first.
    if (!m_VerticalBar.Read(record, &next, context) || !m_HorizontalBar.Read(record, &next, context))
        return 0;
    if (next >= record.m_Values.size() || record.m_Values[next].m_Kind != 'L') return 0;
    m_Background.m_Blend = m_SelectionBar.m_Blend = blend;
    for (ScreenScrollBar* bar : {&m_VerticalBar, &m_HorizontalBar})
        for (ScreenSprite& sprite : bar->m_Sprites) sprite.m_Blend = blend;
    m_Items.clear();
    // Made after the font and text height are read, since the items are measured with it.
    const UiText style = MakeStyle();
    for (uint32_t id : record.m_Values[next].m_List) {
        K_String text;
        // Without a table the text is empty, but the id is kept for SetTextById.
        if (context.m_pTextTable) context.m_pTextTable->GetText(text, id);
        AppendItem(style, text, m_ItemColor, id);
    }
    SetDepth(m_Depth);
    // Set directly, since SetPosition and SetSize would each lay the list out; one Relayout
    // follows.
    m_Background.SetPositionNormalised(m_X, m_Y);
    m_Background.SetSizeNormalised(m_Width, m_Height);
    Relayout();
    return 1;
}
