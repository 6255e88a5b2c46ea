/*
 * Drives a drop-down choice made of a box picture, two button pictures, one line of text and an
 * embedded list box. Pointer, wheel and key input comes in through the On methods, which open or
 * close the list and pass events on to it while it is open. The list's own selection may run ahead
 * of the box while the pointer hovers; SetSelection brings the two together and writes the shown
 * text. Layout derives the child positions from the box's rectangle, margins and button size, so
 * the setters that change those call it again.
 */
#include "screens/ScreenComboBox.h"

#include "k_standard/K_TextTable.h"
#include "k_standard/K_Time.h"
#include "screens/K_Font.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenManager.h"

ScreenComboBox::ScreenComboBox() : m_TextColor(1.0f, 1.0f, 1.0f), m_HighlightTextColor(0.5f, 0.5f, 0.5f) {
    m_Text.m_HorizontalAlign = UiText::kLeftOrTop;
    m_Text.m_VerticalAlign = UiText::kCentre;
    m_Text.SetBaseColor(m_TextColor);
    m_Text.SetHeight(0.01f);
    m_List.SetDepth(0.00009f);
}

// A control of another type passes on just its base fields, because the cast then gives null.
// Between two combo boxes the open and pressed states are copied too, so a copy of an open box is
// itself open.
void ScreenComboBox::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* box = dynamic_cast<const ScreenComboBox*>(&other);
    if (!box) return;
    m_List.Copy(box->m_List);
    m_Box.CopyFrom(box->m_Box);
    m_Button.CopyFrom(box->m_Button);
    m_PressedButton.CopyFrom(box->m_PressedButton);
    m_Text.CopyFrom(box->m_Text);
    m_ShownSelection = box->m_ShownSelection;
    m_OpensUpward = box->m_OpensUpward;
    m_ButtonOnLeft = box->m_ButtonOnLeft;
    m_Open = box->m_Open;
    m_ButtonPressed = box->m_ButtonPressed;
    m_PressShift = box->m_PressShift;
    m_JustOpened = box->m_JustOpened;
    m_TextColor = box->m_TextColor;
    m_HighlightTextColor = box->m_HighlightTextColor;
    m_FontSet = box->m_FontSet;
    m_TextHeight = box->m_TextHeight;
    m_MarginX = box->m_MarginX;
    m_MarginY = box->m_MarginY;
    m_ButtonWidth = box->m_ButtonWidth;
    m_ButtonHeight = box->m_ButtonHeight;
    for (int i = 0; i < 4; ++i) m_ButtonRect[i] = box->m_ButtonRect[i];
    m_UseItemColor = box->m_UseItemColor;
}

// Works from the current position, size, margins and the list's height, so it must run again after
// a change to one of them. With m_X 0.2, width 0.3, button width 0.05 and margin 0.01, a button on
// the right starts at 0.44 and the text runs from 0.21 to 0.43. On the left the button starts at
// 0.21 and the text runs from 0.27 to 0.49.
void ScreenComboBox::Layout() {
    const float centre = m_Y + m_Height / 2.0f;
    float buttonX = 0.0f, textX = 0.0f, clipRight = 0.0f;
    if (m_ButtonOnLeft) {
        buttonX = m_X + m_MarginX;
        textX = buttonX + m_ButtonWidth + m_MarginX;
        clipRight = m_X + m_Width - m_MarginX;
    } else {
        buttonX = m_X + m_Width - m_ButtonWidth - m_MarginX;
        textX = m_X + m_MarginX;
        clipRight = buttonX - m_MarginX;
    }
    m_Text.SetHorizontalAlign(UiText::kLeftOrTop);
    m_Text.SetVerticalAlign(UiText::kCentre);
    m_Text.SetPosition(textX, centre);
    m_Text.SetClipRect(textX, m_Y + m_MarginY, clipRight, m_Y + m_Height - m_MarginY);
    const float top = centre - m_ButtonHeight / 2.0f;
    m_Button.SetPositionNormalised(buttonX, top);
    // The pressed picture goes back to the unshifted place here; Press moves it again if a shift
    // is wanted.
    m_PressedButton.SetPositionNormalised(buttonX, top);
    // Kept as left, top, right, bottom for OnButton and as the base from which Press shifts the
    // picture.
    m_ButtonRect[0] = buttonX;
    m_ButtonRect[1] = top;
    m_ButtonRect[2] = buttonX + m_ButtonWidth;
    m_ButtonRect[3] = centre + m_ButtonHeight / 2.0f;
    // Opening upward puts the list's bottom edge on the box's top edge. With m_Y 0.5, height 0.04
    // and a list 0.2 high, the list starts at 0.3 when it opens upward and at 0.54 when it drops
    // down.
    m_List.SetPosition(m_X, m_OpensUpward ? m_Y - m_List.m_Height : m_Y + m_Height);
}

// Pushes the stored sizes into the children first, then calls the two setters with the box's own
// values so that both the box picture and Layout pick them up.
void ScreenComboBox::UpdateLayout() {
    m_Button.SetSizeNormalised(m_ButtonWidth, m_ButtonHeight);
    m_PressedButton.SetSizeNormalised(m_ButtonWidth, m_ButtonHeight);
    m_List.UpdateLayout();
    m_Text.SetHeight(m_TextHeight);
    m_Text.Refresh();
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
}

void ScreenComboBox::StartAnimations(int time) {
    m_Box.m_Animation.Start(uint32_t(time));
    m_Button.m_Animation.Start(uint32_t(time));
    m_PressedButton.m_Animation.Start(uint32_t(time));
    m_List.StartAnimations(time);
}

void ScreenComboBox::Update(uint32_t time) {
    m_Box.Update(time);
    QueueSprite(&m_Box);
    // Just the picture being shown has its animation advanced, so the other one stands still until
    // the pressed state changes.
    ScreenSprite& button = m_ButtonPressed ? m_PressedButton : m_Button;
    button.Update(time);
    QueueSprite(&button);
    m_Text.Draw();
    if (m_Open) m_List.Update(time);
    DrawSprites();
    DrawTextQuads();
}

void ScreenComboBox::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    m_Box.SetPositionNormalised(x, y);
    Layout();
}

void ScreenComboBox::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    m_Box.SetSizeNormalised(w, h);
    // The list follows the box's width but keeps its own height.
    m_List.SetSize(w, m_List.m_Height);
    Layout();
}

void ScreenComboBox::SetDepth(float z) {
    m_Depth = z;
    m_Box.m_Depth = m_Button.m_Depth = m_PressedButton.m_Depth = z;
    // The list sits at a slightly smaller depth than the box that it may overlap: a box at 0.5
    // gives a list at 0.4999.
    m_List.SetDepth(z - 0.0001f);
    m_Text.SetDepth(z);
}

// The colour is stored even while highlighted, and HighlightOff then applies it; painting it at
// once would wipe out the highlight.
void ScreenComboBox::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    if (!(m_Flags & kHighlighted)) m_Box.m_Color = m_Button.m_Color = m_PressedButton.m_Color = colour;
}

void ScreenComboBox::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) m_Box.m_Color = m_Button.m_Color = m_PressedButton.m_Color = colour;
}

void ScreenComboBox::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Box.m_Color = m_Button.m_Color = m_PressedButton.m_Color = m_HighlightColor;
    m_List.HighlightOn();
    m_Text.SetColor(m_HighlightTextColor);
}

void ScreenComboBox::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Box.m_Color = m_Button.m_Color = m_PressedButton.m_Color = m_Color;
    m_List.HighlightOff();
    m_Text.SetColor(m_TextColor);
}

void ScreenComboBox::SetAlpha(float alpha) {
    TintPicture(m_Box, *this, alpha);
    TintPicture(m_Button, *this, alpha);
    TintPicture(m_PressedButton, *this, alpha);
    // The text colour is picked afresh from the stored colours, so repeated fades do not multiply
    // up. An item's own colour takes priority over the highlight. A colour with alpha 0.8 faded by
    // 0.5 is shown at 0.4, and m_TextColor itself stays as it was.
    K_Color colour = m_UseItemColor ? m_List.GetSelectedItemColor()
                                    : ((m_Flags & kHighlighted) ? m_HighlightTextColor : m_TextColor);
    if (alpha != 1.0f) colour.SetAlpha(colour.a * alpha);
    m_Text.SetColor(colour);
    m_List.SetAlpha(alpha);
}

bool ScreenComboBox::InBox(float x, float y) const {
    return x >= m_X && x <= m_X + m_Width && y >= m_Y && y <= m_Y + m_Height;
}

bool ScreenComboBox::OnButton(float x, float y) const {
    return x >= m_ButtonRect[0] && x <= m_ButtonRect[2] && y >= m_ButtonRect[1] && y <= m_ButtonRect[3];
}

bool ScreenComboBox::OverList(float x, float y) const {
    return m_List.HitTest(x, y);
}

// The open list lies outside the box's rectangle, so its area has to count as part of the control
// for as long as it is open.
bool ScreenComboBox::HitTest(float x, float y) const {
    return InBox(x, y) || (m_Open && OverList(x, y));
}

void ScreenComboBox::Press() {
    m_ButtonPressed = 1;
    // The shift is measured from m_ButtonRect, not from the picture's present place, so pressing
    // twice does not move it further.
    if (m_PressShift) m_PressedButton.SetPositionNormalised(m_ButtonRect[0] + 0.001f, m_ButtonRect[1] + 0.001f);
}

void ScreenComboBox::SetTextById(K_TextTable* table) {
    if (!table) return;
    m_List.SetTextById(table);
    Layout();
}

// Changes to the items may alter the list's selection, so the box reads it back rather than
// adjusting its own index.
void ScreenComboBox::ShowListSelection() {
    SetSelection(m_List.GetSelection());
}

void ScreenComboBox::ClearItems() {
    m_List.ClearItems();
    ShowListSelection();
}

void ScreenComboBox::AddItem(const K_String& text, uint32_t textId) {
    m_List.AddItem(text, textId);
    ShowListSelection();
}

void ScreenComboBox::AddColoredItem(const K_String& text, const K_Color& colour, uint32_t textId) {
    m_List.AddColoredItem(text, colour, textId);
    ShowListSelection();
}

int ScreenComboBox::InsertItem(uint32_t index, const K_String& text, const K_Color& colour, uint32_t textId) {
    const int result = m_List.InsertItem(index, text, colour, textId);
    ShowListSelection();
    return result;
}

int ScreenComboBox::InsertItemInTextColor(uint32_t index, const K_String& text, uint32_t textId) {
    return InsertItem(index, text, m_TextColor, textId);
}

int ScreenComboBox::RemoveItem(uint32_t index) {
    const int result = m_List.RemoveItem(index);
    ShowListSelection();
    return result;
}

int ScreenComboBox::SetItem(uint32_t index, const K_String& text, uint32_t textId) {
    return m_List.SetItem(index, text, textId);
}

// Clamps the index to the range from -1 to the last item, where -1 means no selection and empty
// text. With three items, 7 becomes 2 and -5 becomes -1; with an empty list the last index is -1,
// so any request ends there.
void ScreenComboBox::SetSelection(int32_t index) {
    const int32_t last = int32_t(m_List.GetItemCount()) - 1;
    if (index < -1) index = -1;
    if (index > last) index = last;
    m_List.SetSelection(index);
    K_String text;
    if (index >= 0) m_List.GetSelectedText(text);
    m_Text.SetText(text);
    m_Text.SetColor(m_UseItemColor ? m_List.GetSelectedItemColor() : m_TextColor);
    m_ShownSelection = index;
}

// Takes the text and index back from the list, so the box shows whatever the list settled on,
// whether or not the text was found.
void ScreenComboBox::SelectItemByText(const K_String& text) {
    m_List.SelectItemByText(text);
    K_String shown;
    m_List.GetSelectedText(shown);
    m_Text.SetText(shown);
    m_ShownSelection = m_List.GetSelection();
}

void ScreenComboBox::SetUseItemColor(uint32_t use, uint32_t alsoForList) {
    m_UseItemColor = use;
    // A zero alsoForList leaves the list's own flag untouched rather than clearing it.
    if (alsoForList) m_List.m_UseItemColorForSelection = use;
    Layout();
}

void ScreenComboBox::SetTextColor(const K_Color& colour) {
    m_TextColor = colour;
    if (!(m_Flags & kHighlighted)) m_Text.SetColor(colour);
}

void ScreenComboBox::SetHighlightTextColor(const K_Color& colour) {
    if (colour.packed == m_HighlightTextColor.packed) return;
    m_HighlightTextColor = colour;
    if (m_Flags & kHighlighted) m_Text.SetColor(colour);
}

void ScreenComboBox::SetTextHeight(float h) {
    m_TextHeight = h;
    m_Text.SetHeight(h);
    Layout();
}

void ScreenComboBox::SetButtonSize(float w, float h) {
    m_ButtonWidth = w;
    m_ButtonHeight = h;
    m_Button.SetSizeNormalised(w, h);
    m_PressedButton.SetSizeNormalised(w, h);
    Layout();
}

void ScreenComboBox::SetBlended(uint32_t blend) {
    m_Box.m_Blend = m_Button.m_Blend = m_PressedButton.m_Blend = blend;
    m_List.m_Background.m_Blend = m_List.m_SelectionBar.m_Blend = blend;
    for (ScreenScrollBar* bar : {&m_List.m_VerticalBar, &m_List.m_HorizontalBar})
        for (ScreenSprite& sprite : bar->m_Sprites) sprite.m_Blend = blend;
}

// Resets the list to the box's selection, which drops a hover choice left from an earlier opening
// that was dismissed. m_JustOpened lets the release of the opening click pass without closing the
// list again.
void ScreenComboBox::Open() {
    m_Open = 1;
    m_JustOpened = 1;
    m_List.SetSelection(m_ShownSelection);
}

int ScreenComboBox::OnMouseDown(float x, float y, uint32_t mods) {
    (void)mods;
    // While open, a press on the box closes it, a press on the list goes to the list, and a press
    // elsewhere dismisses it. The choice itself is not taken here but on release.
    if (m_Open) {
        if (InBox(x, y)) {
            m_Open = 0;
            if (OnButton(x, y)) Press();
        } else if (OverList(x, y)) {
            m_List.OnMouseDown(x, y, K_GetTickCount());
        } else {
            m_Open = 0;
        }
        return int(m_Open);
    }
    if (OnButton(x, y)) Press();
    Open();
    return 1;
}

int ScreenComboBox::OnMouseUp(float x, float y, uint32_t mods) {
    (void)mods;
    m_ButtonPressed = 0;
    if (!m_Open) return 0;
    // Tested before the pointer's place, so a scroll bar drag that ends outside the list neither
    // picks an item nor closes it.
    if (m_List.IsScrollBarBusy()) {
        m_List.OnMouseUp();
    } else if (OverList(x, y)) {
        if (m_List.IsOnScrollBar(x, y)) {
            m_List.OnMouseUp();
        } else {
            // Commits the item under the pointer to the box. With nothing selected in the list the
            // box keeps its old choice, but the list still closes.
            if (m_List.GetSelection() != -1) SetSelection(m_List.GetSelection());
            m_Open = 0;
        }
    } else if (m_JustOpened) {
        // This is the release of the click that opened the list: the flag is used up and the list
        // stays open. The next release away from the list closes it.
        m_JustOpened = 0;
    } else {
        m_Open = 0;
    }
    return int(m_Open);
}

int ScreenComboBox::OnMouseMove(float x, float y, uint32_t mods) {
    (void)mods;
    // Sliding off the button releases it, and sliding back on does not press it again.
    if (m_ButtonPressed && !OnButton(x, y)) m_ButtonPressed = 0;
    if (!m_Open) return 0;
    if (m_List.IsScrollBarBusy())
        m_List.OnMouseMove(x, y);
    else if (OverList(x, y) && !m_List.IsOnScrollBar(x, y))
        m_List.SelectAtPoint(x, y);
    return 1;
}

void ScreenComboBox::OnWheel(int32_t notches) {
    if (m_Open) m_List.OnWheel(notches);
}

// Works as a toggle: the first call opens the list, the second commits its selection and closes
// it.
int ScreenComboBox::OnActivate() {
    if (m_Open) {
        if (m_List.GetSelection() != -1) SetSelection(m_List.GetSelection());
        m_Open = 0;
    } else {
        Open();
    }
    return int(m_Open);
}

// Unlike hovering, a key step is committed to the box at once, and the list stays open. A closed
// box ignores the key.
void ScreenComboBox::OnKeyUp(uint32_t mods) {
    (void)mods;
    if (!m_Open) return;
    m_List.OnKeyUp();
    SetSelection(m_List.GetSelection());
}

void ScreenComboBox::OnKeyDown(uint32_t mods) {
    (void)mods;
    if (!m_Open) return;
    m_List.OnKeyDown();
    SetSelection(m_List.GetSelection());
}

void ScreenComboBox::Copy() {
    CopyTextToClipboard(m_Text.GetText());
}

// Position, size, depth and flags are used below, so the base fields must have been read first.
int ScreenComboBox::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "uuuuccfffffssss";
    // The block has 15 values, so starting at 20 the record needs at least 35. Length and kinds
    // are checked before a member is changed, but a later failure in the list's part returns 0
    // with the box's own fields already set.
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    const uint32_t blend = v[0].m_Word;
    m_OpensUpward = v[1].m_Word;
    m_ButtonOnLeft = v[2].m_Word;
    m_PressShift = v[3].m_Word;
    m_TextColor = K_Color(v[4].m_Word);
    m_HighlightTextColor = K_Color(v[5].m_Word);
    m_TextHeight = v[6].AsFloat();
    m_MarginX = v[7].AsFloat();
    m_MarginY = v[8].AsFloat();
    m_ButtonWidth = v[9].AsFloat();
    m_ButtonHeight = v[10].AsFloat();
    m_Box.SetAnimation(LoadScreenAnimation(v[11], context));
    m_Button.SetAnimation(LoadScreenAnimation(v[12], context));
    m_PressedButton.SetAnimation(LoadScreenAnimation(v[13], context));
    const K_String font = v[14].m_Text.ToString();
    // An empty name leaves the present font in place. The folder and the name are joined with
    // nothing added between them.
    if (font.GetLength()) {
        K_String path(context.m_Folder);
        path.Append(font);
        m_FontSet = LoadFontSet(path);
        m_Text.SetFont(m_FontSet);
    }
    m_Text.SetBaseColor((m_Flags & kHighlighted) ? m_HighlightTextColor : m_TextColor);
    m_Text.SetHeight(m_TextHeight);
    m_Box.SetPositionNormalised(m_X, m_Y);
    m_Box.SetSizeNormalised(m_Width, m_Height);
    m_List.m_Width = m_Width;
    size_t next = at + sizeof kBlock - 1;
    // Read moves next past the list's base values, and ReadRecord carries on from there, so the
    // two calls must keep this order.
    if (!m_List.Read(record, &next) || !m_List.ReadRecord(record, next, context)) return 0;
    // The drop-down is as wide as the box whatever its own record says.
    m_List.SetSize(m_Width, m_List.m_Height);
    // Comes after the list has been read, so that the box's blend setting is the one that stands
    // for the list as well.
    SetBlended(blend);
    SetDepth(m_Depth);
    // Must follow SetDepth, which has just placed the list relative to the box; this replaces that
    // with the same fixed depth the constructor uses.
    m_List.SetDepth(0.00009f);
    m_Button.SetSizeNormalised(m_ButtonWidth, m_ButtonHeight);
    m_PressedButton.SetSizeNormalised(m_ButtonWidth, m_ButtonHeight);
    // Runs last because it needs the list's final height to place a list that opens upward.
    Layout();
    return 1;
}
