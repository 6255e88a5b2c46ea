/*
 * Runs a check box made of a box sprite, a mark sprite drawn while it is checked, and a caption on
 * either side of the box. Layout derives all positions from the stored position, sizes and gap,
 * and the setters that change one of these call it again. It also fills m_BoxRect, which OnClick
 * tests, so hits follow the last layout. The highlight flag selects between two colours for the
 * sprites and two for the caption. ReadRecord fills the fields from a layout record and finishes
 * through the size setters, which place everything.
 */
#include "screens/ScreenCheckBox.h"

#include "k_standard/K_TextTable.h"

ScreenCheckBox::ScreenCheckBox() : m_TextColor(1.0f, 1.0f, 1.0f), m_HighlightTextColor(0.5f, 0.5f, 0.5f) {
    m_Caption.m_HorizontalAlign = UiText::kLeftOrTop;
    // Matches Layout, which anchors the caption at half the control's height.
    m_Caption.m_VerticalAlign = UiText::kCentre;
    m_Caption.SetBaseColor(m_TextColor);
    m_Caption.SetHeight(m_TextHeight);
}

void ScreenCheckBox::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* box = dynamic_cast<const ScreenCheckBox*>(&other);
    if (!box) return;
    m_Box.CopyFrom(box->m_Box);
    m_Mark.CopyFrom(box->m_Mark);
    m_Checked = box->m_Checked;
    m_BoxOnLeft = box->m_BoxOnLeft;
    m_Caption.CopyFrom(box->m_Caption);
    m_TextId = box->m_TextId;
    m_FontSet = box->m_FontSet;
    m_TextColor = box->m_TextColor;
    m_HighlightTextColor = box->m_HighlightTextColor;
    m_TextHeight = box->m_TextHeight;
    m_Gap = box->m_Gap;
    m_BoxWidth = box->m_BoxWidth;
    m_BoxHeight = box->m_BoxHeight;
    m_MarkWidth = box->m_MarkWidth;
    m_MarkHeight = box->m_MarkHeight;
    // Copied too, so that OnClick works on the copy before any new layout.
    for (int i = 0; i < 4; ++i) m_BoxRect[i] = box->m_BoxRect[i];
}

// Fills m_BoxRect as left, top, right, bottom. With x 0.1, width 0.5, box width 0.04 and gap 0.01,
// a box on the left starts at 0.1 and its caption at 0.15; on the right the box starts at 0.56 and
// the caption ends at 0.55.
void ScreenCheckBox::Layout() {
    float captionX = 0.0f;
    if (m_BoxOnLeft) {
        m_BoxRect[0] = m_X;
        captionX = m_X + m_BoxWidth + m_Gap;
        m_Caption.SetHorizontalAlign(UiText::kLeftOrTop);
    } else {
        // The caption ends at its anchor, left of the box, rather than running over the box.
        m_BoxRect[0] = m_X + m_Width - m_BoxWidth;
        captionX = m_BoxRect[0] - m_Gap;
        m_Caption.SetHorizontalAlign(UiText::kRightOrBottom);
    }
    m_BoxRect[2] = m_BoxRect[0] + m_BoxWidth;
    // Centres the box in the height: y 0.2, height 0.1 and box height 0.04 give 0.23 to 0.27.
    m_BoxRect[1] = m_Y + (m_Height - m_BoxHeight) / 2.0f;
    m_BoxRect[3] = m_BoxRect[1] + m_BoxHeight;
    m_Caption.SetPosition(captionX, m_Y + m_Height / 2.0f);
    m_Box.SetPositionNormalised(m_BoxRect[0], m_BoxRect[1]);
    // The mark is centred on the box and may be larger: a 0.06 mark on a 0.04 box starts 0.01
    // before it.
    m_Mark.SetPositionNormalised(m_BoxRect[0] + (m_BoxWidth - m_MarkWidth) / 2.0f,
                                 m_BoxRect[1] + (m_BoxHeight - m_MarkHeight) / 2.0f);
}

void ScreenCheckBox::UpdateLayout() {
    m_Box.SetSizeNormalised(m_BoxWidth, m_BoxHeight);
    m_Mark.SetSizeNormalised(m_MarkWidth, m_MarkHeight);
    // These setters each run Layout as well. It computes from stored fields only, so the repeats
    // end in the same positions.
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
    m_Caption.SetHeight(m_TextHeight);
    Layout();
}

void ScreenCheckBox::StartAnimations(int time) {
    m_Box.m_Animation.Start(uint32_t(time));
    m_Mark.m_Animation.Start(uint32_t(time));
}

void ScreenCheckBox::Update(uint32_t time) {
    m_Box.Update(time);
    QueueSprite(&m_Box);
    // The mark's sprite is updated only while checked.
    if (m_Checked) {
        m_Mark.Update(time);
        QueueSprite(&m_Mark);
    }
    m_Caption.Draw();
}

void ScreenCheckBox::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    Layout();
}

void ScreenCheckBox::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    Layout();
}

void ScreenCheckBox::SetDepth(float z) {
    m_Depth = z;
    m_Box.m_Depth = m_Mark.m_Depth = z;
    // The caption sits 0.00001 below the depth shared by the box and mark.
    m_Caption.SetDepth(z - 0.00001f);
}

void ScreenCheckBox::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    // While highlighted the new colour is only stored; HighlightOff applies it.
    if (!(m_Flags & kHighlighted)) m_Box.m_Color = m_Mark.m_Color = colour;
}

void ScreenCheckBox::SetHighlightColor(const K_Color& colour) {
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) m_Box.m_Color = m_Mark.m_Color = colour;
}

// Chooses by the highlight flag, so callers must change the flag first. The fade is taken from the
// stored colour, so repeated calls do not build up.
void ScreenCheckBox::ShowTextColor(float alpha) {
    K_Color colour = (m_Flags & kHighlighted) ? m_HighlightTextColor : m_TextColor;
    if (alpha != 1.0f) colour.SetAlpha(colour.a * alpha);
    m_Caption.SetColor(colour);
}

void ScreenCheckBox::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Box.m_Color = m_Mark.m_Color = m_HighlightColor;
    // Full alpha: a highlight change drops an earlier fade from the caption until SetAlpha is
    // called again.
    ShowTextColor(1.0f);
}

void ScreenCheckBox::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Box.m_Color = m_Mark.m_Color = m_Color;
    ShowTextColor(1.0f);
}

void ScreenCheckBox::SetAlpha(float alpha) {
    TintPicture(m_Box, *this, alpha);
    TintPicture(m_Mark, *this, alpha);
    ShowTextColor(alpha);
}

// With no table, or an id the table does not resolve, the old caption stays.
void ScreenCheckBox::SetTextById(K_TextTable* table) {
    K_String text;
    if (table && table->GetText(text, m_TextId)) {
        m_Caption.SetText(text);
        Layout();
    }
}

// Toggles on a hit on the box, edges included, or on the caption, and returns 1 only then. The
// rest of the control's rectangle does not count, nor does a part of the mark that sticks out of
// the box.
int ScreenCheckBox::OnClick(float x, float y) {
    const bool onBox = x >= m_BoxRect[0] && x <= m_BoxRect[2] && y >= m_BoxRect[1] && y <= m_BoxRect[3];
    if (!onBox && !m_Caption.HitTest(x, y)) return 0;
    m_Checked = !m_Checked;
    return 1;
}

void ScreenCheckBox::SetTextColor(const K_Color& colour) {
    if (colour.packed == m_TextColor.packed) return;
    m_TextColor = colour;
    if (!(m_Flags & kHighlighted)) m_Caption.SetColor(colour);
}

void ScreenCheckBox::SetHighlightTextColor(const K_Color& colour) {
    if (colour.packed == m_HighlightTextColor.packed) return;
    m_HighlightTextColor = colour;
    if (m_Flags & kHighlighted) m_Caption.SetColor(colour);
}

void ScreenCheckBox::SetTextHeight(float h) {
    if (h == m_TextHeight) return;
    m_TextHeight = h;
    m_Caption.SetHeight(h);
    Layout();
}

void ScreenCheckBox::SetBoxSize(float w, float h) {
    m_BoxWidth = w;
    m_BoxHeight = h;
    m_Box.SetSizeNormalised(w, h);
    // Both the box and the mark centred on it depend on the box size, so both are placed again.
    Layout();
}

void ScreenCheckBox::SetMarkSize(float w, float h) {
    m_MarkWidth = w;
    m_MarkHeight = h;
    m_Mark.SetSizeNormalised(w, h);
    Layout();
}

// Expects the control's base values to be loaded already, since at points to the check box's own
// 14 values and the steps below use the position, size, depth and flags. The kinds must match the
// check box schema in LayoutFile.cpp. All of them are checked before any field is written, so a
// refusal changes nothing here. The block holds no checked state; m_Checked keeps its value.
int ScreenCheckBox::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "uuuccffffffsss";
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    m_Box.m_Blend = m_Mark.m_Blend = v[0].m_Word;
    m_BoxOnLeft = v[1].m_Word;
    m_TextId = v[2].m_Word;
    m_TextColor = K_Color(v[3].m_Word);
    m_HighlightTextColor = K_Color(v[4].m_Word);
    m_TextHeight = v[5].AsFloat();
    m_Gap = v[6].AsFloat();
    m_Box.SetAnimation(LoadScreenAnimation(v[11], context));
    m_Mark.SetAnimation(LoadScreenAnimation(v[12], context));
    const K_String font = v[13].m_Text.ToString();
    if (font.GetLength()) {
        // Folder and name are joined with no separator added, so the folder has to end in one. An
        // empty name keeps the current font.
        K_String path(context.m_Folder);
        path.Append(font);
        m_FontSet = LoadFontSet(path);
        m_Caption.SetFont(m_FontSet);
    }
    m_Caption.SetBaseColor((m_Flags & kHighlighted) ? m_HighlightTextColor : m_TextColor);
    // Set directly, because m_TextHeight already holds the new height and SetTextHeight would
    // return at once.
    m_Caption.SetHeight(m_TextHeight);
    SetDepth(m_Depth);
    SetBoxSize(v[7].AsFloat(), v[8].AsFloat());
    // Its Layout is the last one, and the first to see both new sizes.
    SetMarkSize(v[9].AsFloat(), v[10].AsFloat());
    return 1;
}
