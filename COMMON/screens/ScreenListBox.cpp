#include "screens/ScreenListBox.h"

#include "k_standard/K_TextTable.h"
#include "k_standard/K_Time.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenManager.h"

#include <cmath>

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
    return int32_t(value);
}

} // namespace list_box

ScreenListBox::ScreenListBox()
    : m_ItemColor(1.0f, 1.0f, 1.0f), m_HighlightTextColor(0.5f, 0.5f, 0.5f),
      m_SelectedColor(1.0f, 1.0f, 0.0f), m_BarColor(0.0f, 1.0f, 0.0f) {
    m_VerticalBar.m_Vertical = 1;
    m_VerticalBar.m_Width = 0.02f;
    m_HorizontalBar.m_Vertical = 0;
    m_HorizontalBar.m_Height = 0.02f;
    m_SelectionBar.m_Color = m_BarColor;
}

void ScreenListBox::Copy(const ScreenListBox& other) {
    ScreenControl::CopyFrom(other);
    m_Items = other.m_Items;
    m_Rows = other.m_Rows;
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

UiText ScreenListBox::MakeText(const K_String& text, const K_Color& colour) const {
    UiText out;
    if (m_FontSet) out.m_FontSet = m_FontSet;
    out.m_HorizontalAlign = m_HorizontalAlign;
    out.m_VerticalAlign = m_VerticalAlign;
    out.m_Depth = m_Depth - 0.00001f;
    out.SetBaseColor(colour);
    out.SetHeight(m_TextHeight);
    out.SetText(text);
    return out;
}

// ---- items

void ScreenListBox::ClearItems() {
    m_Items.clear();
    m_Selection = -1;
    Relayout();
}

void ScreenListBox::AddItem(const K_String& text, uint32_t textId) {
    AddColoredItem(text, m_ItemColor, textId);
}

void ScreenListBox::AddColoredItem(const K_String& text, const K_Color& colour, uint32_t textId) {
    ScreenListItem item;
    item.m_TextId = textId;
    item.m_Text = MakeText(text, colour);
    m_Items.push_back(item);
    Relayout();
}

void ScreenListBox::AddItems(const std::vector<K_String>& texts) {
    if (texts.empty()) return;
    m_Items.reserve(m_Items.size() + texts.size());
    for (const K_String& text : texts) {
        ScreenListItem item;
        item.m_Text = MakeText(text, m_ItemColor);
        m_Items.push_back(std::move(item));
    }
    Relayout();
}

int ScreenListBox::InsertItem(uint32_t index, const K_String& text, const K_Color& colour,
                              uint32_t textId) {
    if (m_TextMode) return 0;
    if (index >= m_Items.size()) {
        AddColoredItem(text, colour, textId);
        return 1;
    }
    ScreenListItem item;
    item.m_TextId = textId;
    item.m_Text = MakeText(text, colour);
    m_Items.insert(m_Items.begin() + index, item);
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
    m_Items[index].m_Text.SetText(text);
    m_Items[index].m_TextId = textId;
    Relayout();
    return 1;
}

int ScreenListBox::GetItemText(uint32_t index, K_String& out) const {
    if (index >= m_Items.size()) return 0;
    out.Copy(m_Items[index].m_Text.GetText());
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
    const UiText& text = m_Items[size_t(index)].m_Text;
    if (index == m_Selection && !m_UseItemColorForSelection) return m_SelectedColor;
    return text.m_BaseColor;
}

void ScreenListBox::ColourItem(int32_t index, const K_Color& colour) {
    if (index < 0 || size_t(index) >= m_Items.size()) return;
    m_Items[size_t(index)].m_Text.SetColor(colour);
    if (!m_TextMode && size_t(index) < m_Rows.size()) m_Rows[size_t(index)].SetColor(colour);
}

void ScreenListBox::SetSelection(int32_t index) {
    if (m_TextMode) return;
    const int32_t count = int32_t(m_Items.size());
    if (index > count - 1) index = count - 1;
    if (index < -1) index = -1;
    if (m_Selection >= 0 && m_Selection < count)
        ColourItem(m_Selection, m_Items[size_t(m_Selection)].m_Text.m_BaseColor);
    m_Selection = index;
    if (index >= 0) ColourItem(index, ShownColorOf(index));
    PlaceSelectionBar();
}

void ScreenListBox::SelectItemByText(const K_String& text) {
    if (m_TextMode) return;
    for (size_t i = 0; i < m_Items.size(); ++i) {
        if (m_Items[i].m_Text.GetText().IsEqual(text)) {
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
        return m_Items[size_t(m_Selection)].m_Text.m_BaseColor;
    return m_SelectedColor;
}

void ScreenListBox::SetItemColor(int32_t index, const K_Color& colour) {
    if (m_TextMode || index < -1) return;
    const int32_t count = int32_t(m_Items.size());
    if (index > count - 1) index = count - 1;
    if (index < 0) return;
    ColourItem(index, m_UseItemColorForSelection ? m_Items[size_t(index)].m_Text.m_BaseColor : colour);
}

void ScreenListBox::ResetItemColor(int32_t index) {
    if (m_TextMode) return;
    const int32_t count = int32_t(m_Items.size());
    if (index > count - 1) index = count - 1;
    if (index < 0) return;
    ColourItem(index, m_Items[size_t(index)].m_Text.m_BaseColor);
}

// ---- layout

float ScreenListBox::TextAreaHeight() const {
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

void ScreenListBox::RebuildRows() {
    m_Rows.clear();
    m_WidestText = 0.0f;
    if (!m_TextMode) m_Rows.reserve(m_Items.size());
    for (const ScreenListItem& item : m_Items) {
        if (!m_TextMode) {
            m_Rows.push_back(item.m_Text);
            if (item.m_Text.m_Width > m_WidestText) m_WidestText = item.m_Text.m_Width;
            continue;
        }
        std::vector<UiText> lines;
        item.m_Text.WrapIntoLines(TextAreaWidth(), lines);
        for (UiText& line : lines) {
            if (line.m_Width > m_WidestText) m_WidestText = line.m_Width;
            m_Rows.push_back(line);
        }
    }
}

void ScreenListBox::DecideVerticalBar() {
    const uint32_t rows = uint32_t(m_Rows.size());
    const float area = TextAreaHeight();
    if (float(rows) * m_RowHeight > area) {
        m_VerticalBarShown = 1;
        // Two rows more for the partly shown ones at the top and the bottom; a row height of 0
        // or no text area shows nothing.
        const uint32_t fit = (m_RowHeight > 0.0f && area > 0.0f)
                                 ? list_box::CountOf(std::floor(area / m_RowHeight) + 2.0f, rows)
                                 : 0;
        m_VisibleRowCount = fit < rows ? fit : rows;
    } else {
        m_VerticalBarShown = 0;
        m_VisibleRowCount = m_RowHeight > 0.0f ? rows : 0;
    }
    const float w = m_VerticalBar.m_Width;
    m_VerticalBar.SetSize(w, m_Height - (m_HorizontalBarShown ? m_HorizontalBar.m_Height : 0.0f));
    m_VerticalBar.SetPosition(m_BarsOnLeft ? m_X : m_X + m_Width - w, m_Y);
}

void ScreenListBox::DecideHorizontalBar() {
    m_HorizontalBarShown = (!m_TextMode && m_WidestText > TextAreaWidth()) ? 1 : 0;
    const float bar = m_VerticalBarShown ? m_VerticalBar.m_Width : 0.0f;
    const float h = m_HorizontalBar.m_Height;
    m_HorizontalBar.SetSize(m_Width - bar, h);
    m_HorizontalBar.SetPosition(m_X + (m_BarsOnLeft ? bar : 0.0f), m_Y + m_Height - h);
}

void ScreenListBox::Relayout() {
    m_VerticalBarShown = m_HorizontalBarShown = 0;
    RebuildRows();
    if (m_TextMode) {
        DecideVerticalBar();
        if (m_VerticalBarShown) {
            RebuildRows();
            DecideVerticalBar();
        }
    } else {
        DecideVerticalBar();
        DecideHorizontalBar();
        if (!m_VerticalBarShown && m_HorizontalBarShown) DecideVerticalBar();
    }
    m_VerticalRange = 0.0f;
    if (m_VerticalBarShown) {
        const float range = float(m_Rows.size()) * m_RowHeight - TextAreaHeight();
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
    float clip[4];
    GetTextArea(clip);
    for (ScreenListItem& item : m_Items) item.m_Text.SetClipRect(clip[0], clip[1], clip[2], clip[3]);
    for (UiText& row : m_Rows) row.SetClipRect(clip[0], clip[1], clip[2], clip[3]);
    // The rows are copies: the selected one shows the selected colour.
    if (!m_TextMode && m_Selection >= 0 && size_t(m_Selection) < m_Items.size())
        ColourItem(m_Selection, m_Items[size_t(m_Selection)].m_Text.m_Color);
    UpdateView();
}

void ScreenListBox::UpdateView() {
    if (m_VisibleRowCount == 0 || !(m_RowHeight > 0.0f)) {
        PlaceSelectionBar();
        return;
    }
    const float top = m_Y + m_MarginY;
    if (m_VerticalBarShown) {
        m_FirstRowTop = top - m_VerticalBar.GetPosition() * m_VerticalRange;
        m_FirstVisibleRow = uint32_t(list_box::CountOf((top - m_FirstRowTop) / m_RowHeight,
                                                       uint32_t(m_Rows.size())));
    } else {
        m_FirstRowTop = top;
        m_FirstVisibleRow = 0;
    }
    const float offset =
        m_HorizontalBarShown ? m_HorizontalBar.GetPosition() * (m_WidestText - m_ClientWidth) : 0.0f;
    const float bar = m_VerticalBarShown ? m_VerticalBar.m_Width : 0.0f;
    float x = m_X - offset + m_Width / 2.0f;
    if (m_HorizontalAlign == UiText::kCentre) x = m_X - offset + (m_Width - bar) / 2.0f;
    if (m_HorizontalAlign == UiText::kLeftOrTop) x = m_X - offset + m_MarginX + (m_BarsOnLeft ? bar : 0.0f);
    if (m_HorizontalAlign == UiText::kRightOrBottom)
        x = m_X - offset + m_Width - m_MarginX - (m_BarsOnLeft ? 0.0f : bar);
    const float shift = m_VerticalAlign == UiText::kLeftOrTop ? 0.0f
                        : m_VerticalAlign == UiText::kRightOrBottom ? 1.0f
                                                                     : 0.5f;
    for (uint32_t r = m_FirstVisibleRow;
         r < m_FirstVisibleRow + m_VisibleRowCount && r < m_Rows.size(); ++r)
        m_Rows[r].SetPosition(x, m_FirstRowTop + (float(r) + shift) * m_RowHeight);
    PlaceSelectionBar();
}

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
    const float topV = corners[2].v, bottomV = corners[0].v;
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
    for (ScreenListItem& item : m_Items) item.m_Text.SetHeight(m_TextHeight);
    for (UiText& row : m_Rows) row.SetHeight(m_TextHeight);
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
    for (uint32_t r = m_FirstVisibleRow; r < m_FirstVisibleRow + m_VisibleRowCount && r < m_Rows.size(); ++r)
        m_Rows[r].Draw();
    if (!m_TextMode && m_Selection >= 0) QueueSprite(&m_SelectionBar);
    if (m_HorizontalBarShown) m_HorizontalBar.Update(time);
    if (m_VerticalBarShown) m_VerticalBar.Update(time);
}

void ScreenListBox::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    m_Background.SetPositionNormalised(x, y);
    Relayout();
}

void ScreenListBox::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    m_Background.SetSizeNormalised(w, h);
    Relayout();
}

void ScreenListBox::SetDepth(float z) {
    m_Depth = z;
    m_Background.m_Depth = m_SelectionBar.m_Depth = z;
    m_VerticalBar.SetDepth(z);
    m_HorizontalBar.SetDepth(z);
    for (ScreenListItem& item : m_Items) item.m_Text.SetDepth(z - 0.00001f);
    for (UiText& row : m_Rows) row.SetDepth(z - 0.00001f);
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
    for (int32_t i = 0; i < int32_t(m_Items.size()); ++i) ColourItem(i, m_HighlightTextColor);
    if (m_TextMode)
        for (UiText& row : m_Rows) row.SetColor(m_HighlightTextColor);
    m_VerticalBar.HighlightOn();
    m_HorizontalBar.HighlightOn();
}

void ScreenListBox::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Background.m_Color = m_Color;
    m_SelectionBar.m_Color = m_BarColor;
    for (int32_t i = 0; i < int32_t(m_Items.size()); ++i) ColourItem(i, m_Items[size_t(i)].m_Text.m_BaseColor);
    if (m_TextMode)
        for (UiText& row : m_Rows) row.RestoreBaseColor();
    m_VerticalBar.HighlightOff();
    m_HorizontalBar.HighlightOff();
}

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
        const K_Color& own = m_Items[size_t(i)].m_Text.m_BaseColor;
        K_Color colour = lit ? m_HighlightTextColor : own;
        if (i == m_Selection && !m_UseItemColorForSelection) colour = lit ? m_HighlightTextColor : m_SelectedColor;
        ColourItem(i, faded(colour));
    }
    if (m_TextMode)
        for (UiText& row : m_Rows) row.SetColor(faded(lit ? m_HighlightTextColor : row.m_BaseColor));
    m_VerticalBar.SetAlpha(alpha);
    m_HorizontalBar.SetAlpha(alpha);
}

void ScreenListBox::SetTextById(K_TextTable* table) {
    if (!table) return;
    for (ScreenListItem& item : m_Items) {
        K_String text;
        if (!table->GetText(text, item.m_TextId)) return;
        item.m_Text.SetText(text);
    }
    Relayout();
}

// ---- input

bool ScreenListBox::IsOnScrollBar(float x, float y) const {
    if (m_Items.empty()) return false;
    if (m_VerticalBarShown && m_VerticalBar.HitTest(x, y)) return true;
    return m_HorizontalBarShown && y >= m_HorizontalBar.m_Y;
}

bool ScreenListBox::IsScrollBarBusy() const {
    return (m_VerticalBarShown && m_VerticalBar.IsBusy()) ||
           (m_HorizontalBarShown && m_HorizontalBar.IsBusy());
}

void ScreenListBox::SelectAtPoint(float x, float y) {
    (void)x;
    const int32_t count = int32_t(m_Items.size());
    if (float(count) * m_RowHeight + m_MarginY + m_Y >= y && m_RowHeight > 0.0f)
        SetSelection(list_box::IndexOf((y - m_FirstRowTop) / m_RowHeight, count));
    else
        SetSelection(-1);
}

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
        if (!shown[i] || !bars[i]->IsBusy()) continue;
        const float before = bars[i]->GetPosition();
        bars[i]->OnMouseMove(x, y);
        if (bars[i]->GetPosition() != before) UpdateView();
        return 0;
    }
    if (m_TextMode || (m_VerticalBarShown && m_VerticalBar.HitTest(x, y)) ||
        (m_HorizontalBarShown && y >= m_HorizontalBar.m_Y))
        return 0;
    if (!(m_PointerHeld || m_SelectOnHover) || !HitTest(x, y)) return 0;
    const int32_t before = m_Selection;
    SelectAtPoint(x, y);
    return m_Selection != before;
}

void ScreenListBox::OnWheel(int32_t notches) {
    if (notches == 0 || !m_VerticalBarShown) return;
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
    if (!m_VerticalBar.Read(record, &next, context) || !m_HorizontalBar.Read(record, &next, context))
        return 0;
    if (next >= record.m_Values.size() || record.m_Values[next].m_Kind != 'L') return 0;
    m_Background.m_Blend = m_SelectionBar.m_Blend = blend;
    for (ScreenScrollBar* bar : {&m_VerticalBar, &m_HorizontalBar})
        for (ScreenSprite& sprite : bar->m_Sprites) sprite.m_Blend = blend;
    m_Items.clear();
    for (uint32_t id : record.m_Values[next].m_List) {
        K_String text;
        if (context.m_pTextTable) context.m_pTextTable->GetText(text, id);
        ScreenListItem item;
        item.m_TextId = id;
        item.m_Text = MakeText(text, m_ItemColor);
        m_Items.push_back(item);
    }
    SetDepth(m_Depth);
    m_Background.SetPositionNormalised(m_X, m_Y);
    m_Background.SetSizeNormalised(m_Width, m_Height);
    Relayout();
    return 1;
}
