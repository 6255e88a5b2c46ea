/*
 * Keeps a grid of picture-and-text items and queues their sprites and draws their texts each
 * update. Setters store a measure or colour and push it to the sprites and texts already there,
 * and those that move something end in Layout, which recomputes every item's place from CellOf.
 * SelectAt hit-tests with the same CellOf, so clicks and drawing agree on where a cell lies.
 * m_ItemPicture is a template: changes go to it as well as to the existing items, so that items
 * added later match. ReadRecord fills the settings from a layout record first and builds the items
 * from them afterwards.
 */
#include "screens/ScreenItemList.h"

#include "k_standard/K_TextTable.h"
#include "screens/LayoutFile.h"

ScreenItemList::ScreenItemList()
    : m_TextColor(1.0f, 1.0f, 1.0f), m_HighlightTextColor(0.5f, 0.5f, 0.5f), m_SelectedTextColor(1.0f, 1.0f, 0.0f) {}

// A control of another type gives only what the base class copies; the items and list settings are
// then left as they were.
void ScreenItemList::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* list = dynamic_cast<const ScreenItemList*>(&other);
    if (!list) return;
    m_Items.clear();
    for (const ScreenItem& item : list->m_Items) {
        ScreenItem copy;
        copy.m_TextId = item.m_TextId;
        copy.m_Text.CopyFrom(item.m_Text);
        copy.m_Picture.CopyFrom(item.m_Picture);
        m_Items.push_back(copy);
    }
    m_Background.CopyFrom(list->m_Background);
    m_ItemPicture.CopyFrom(list->m_ItemPicture);
    m_Marker.CopyFrom(list->m_Marker);
    m_RowsPerColumn = list->m_RowsPerColumn;
    m_Selection = list->m_Selection;
    m_PictureOnLeft = list->m_PictureOnLeft;
    m_CellWidth = list->m_CellWidth;
    m_CellHeight = list->m_CellHeight;
    m_MarkerWidth = list->m_MarkerWidth;
    m_MarkerHeight = list->m_MarkerHeight;
    m_PictureWidth = list->m_PictureWidth;
    m_PictureHeight = list->m_PictureHeight;
    m_MarginLeft = list->m_MarginLeft;
    m_MarginTop = list->m_MarginTop;
    m_ColumnGap = list->m_ColumnGap;
    m_RowGap = list->m_RowGap;
    m_FontSet = list->m_FontSet;
    m_TextColor = list->m_TextColor;
    m_HighlightTextColor = list->m_HighlightTextColor;
    m_SelectedTextColor = list->m_SelectedTextColor;
    m_TextGap = list->m_TextGap;
    m_TextHeight = list->m_TextHeight;
}

// Items run down a column before the next one starts. With 10 rows a column, item 13 is in column
// 1, row 3; with the default cell size, margins and gaps that is 0.005 + 1 * 0.105 = 0.11 right of
// m_X and 0.005 + 3 * 0.055 = 0.17 below m_Y.
void ScreenItemList::CellOf(uint32_t i, float* x, float* y) const {
    // With 0 rows a column the first column never ends.
    const uint32_t column = m_RowsPerColumn ? i / m_RowsPerColumn : 0;
    const uint32_t row = m_RowsPerColumn ? i % m_RowsPerColumn : i;
    *x = m_X + m_MarginLeft + float(column) * (m_CellWidth + m_ColumnGap);
    *y = m_Y + m_MarginTop + float(row) * (m_CellHeight + m_RowGap);
}

// Places each picture, each text and the marker from the stored measures alone, so it can be run
// again after any change. It doesn't read m_Width or m_Height: the cells have their own size and
// may reach beyond the background.
void ScreenItemList::Layout() {
    for (uint32_t i = 0; i < m_Items.size(); ++i) {
        ScreenItem& item = m_Items[i];
        float x = 0.0f, y = 0.0f;
        CellOf(i, &x, &y);
        // The picture is centred in the cell's height: a cell of 0.05 and a picture of 0.03 leave
        // 0.01 above and below.
        const float pictureY = y + (m_CellHeight - m_PictureHeight) / 2.0f;
        const float textY = y + m_CellHeight / 2.0f;
        float pictureX = x;
        // The x given to the text is its left end when the picture is on the left, and its right
        // end otherwise. This relies on the horizontal alignment AddColoredItem chose from the
        // same flag, so existing items would need a new alignment if the flag changed.
        if (m_PictureOnLeft) {
            item.m_Text.SetPosition(x + m_PictureWidth + m_TextGap, textY);
        } else {
            pictureX = x + m_CellWidth - m_PictureWidth;
            item.m_Text.SetPosition(pictureX - m_TextGap, textY);
        }
        item.m_Picture.SetPositionNormalised(pictureX, pictureY);
        // The marker shares its centre with the selected item's picture, whatever their sizes; a
        // marker wider than the picture sticks out equally on both sides. With no selection it
        // stays where it was, and Update doesn't queue it.
        if (int32_t(i) == m_Selection)
            m_Marker.SetPositionNormalised(pictureX + (m_PictureWidth - m_MarkerWidth) / 2.0f,
                                           y + (m_CellHeight - m_MarkerHeight) / 2.0f);
    }
}

// Pushes all stored positions and sizes out to the sprites again and refreshes the texts, for when
// the normalised values are unchanged but what was derived from them must be renewed.
void ScreenItemList::UpdateLayout() {
    m_Background.SetPositionNormalised(m_X, m_Y);
    m_Background.SetSizeNormalised(m_Width, m_Height);
    m_Marker.SetSizeNormalised(m_MarkerWidth, m_MarkerHeight);
    m_ItemPicture.SetSizeNormalised(m_PictureWidth, m_PictureHeight);
    for (ScreenItem& item : m_Items) {
        item.m_Picture.SetSizeNormalised(m_PictureWidth, m_PictureHeight);
        item.m_Text.Refresh();
    }
    Layout();
}

void ScreenItemList::StartAnimations(int time) {
    m_Background.m_Animation.Start(uint32_t(time));
    m_ItemPicture.m_Animation.Start(uint32_t(time));
    m_Marker.m_Animation.Start(uint32_t(time));
    for (ScreenItem& item : m_Items) item.m_Picture.m_Animation.Start(uint32_t(time));
}

// Sprites are queued with the background first, then the item pictures, then the marker. SetDepth
// gives them all one depth, so depth doesn't tell them apart.
void ScreenItemList::Update(uint32_t time) {
    m_Background.Update(time);
    QueueSprite(&m_Background);
    for (ScreenItem& item : m_Items) {
        item.m_Picture.Update(time);
        QueueSprite(&item.m_Picture);
        item.m_Text.Draw();
    }
    if (m_Selection >= 0) {
        m_Marker.Update(time);
        QueueSprite(&m_Marker);
    }
}

void ScreenItemList::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    m_Background.SetPositionNormalised(x, y);
    Layout();
}

// Only the background takes this size; the cells are sized by SetCellSize.
void ScreenItemList::SetSize(float w, float h) {
    m_Width = w;
    m_Height = h;
    m_Background.SetSizeNormalised(w, h);
    Layout();
}

void ScreenItemList::SetDepth(float z) {
    m_Depth = z;
    m_Background.m_Depth = m_ItemPicture.m_Depth = m_Marker.m_Depth = z;
    for (ScreenItem& item : m_Items) {
        item.m_Picture.m_Depth = z;
        item.m_Text.SetDepth(z);
    }
}

void ScreenItemList::ColourPictures(const K_Color& colour) {
    m_Background.m_Color = m_ItemPicture.m_Color = m_Marker.m_Color = colour;
    for (ScreenItem& item : m_Items) item.m_Picture.m_Color = colour;
}

const K_Color& ScreenItemList::ItemTextColor(int32_t index) const {
    return index == m_Selection ? m_SelectedTextColor : m_TextColor;
}

// While the list is highlighted the new colour is only stored, and HighlightOff applies it later.
// SetHighlightColor is the mirror image: stored now, applied by HighlightOn.
void ScreenItemList::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    if (!(m_Flags & kHighlighted)) ColourPictures(colour);
}

void ScreenItemList::SetHighlightColor(const K_Color& colour) {
    if (colour.packed == m_HighlightColor.packed) return;
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) ColourPictures(colour);
}

void ScreenItemList::HighlightOn() {
    m_Flags |= kHighlighted;
    ColourPictures(m_HighlightColor);
    for (ScreenItem& item : m_Items) item.m_Text.SetColor(m_HighlightTextColor);
}

// Goes by index because the selected item must get its own colour back, not the plain one
// HighlightOn replaced in the others.
void ScreenItemList::HighlightOff() {
    m_Flags &= ~kHighlighted;
    ColourPictures(m_Color);
    for (int32_t i = 0; i < int32_t(m_Items.size()); ++i) m_Items[size_t(i)].m_Text.SetColor(ItemTextColor(i));
}

// Fades from the stored colours rather than from what is now shown, so repeated calls don't add
// up: a colour with alpha 0.8 shows 0.4 after SetAlpha(0.5) and 0.2 after a following
// SetAlpha(0.25).
void ScreenItemList::SetAlpha(float alpha) {
    const bool lit = (m_Flags & kHighlighted) != 0;
    // Takes the colour by value, so the list's stored colours stay unfaded.
    auto faded = [alpha](K_Color colour) {
        if (alpha != 1.0f) colour.SetAlpha(colour.a * alpha);
        return colour;
    };
    ColourPictures(faded(lit ? m_HighlightColor : m_Color));
    const uint32_t fadedFlag = alpha != 1.0f;
    m_Background.m_Faded = m_ItemPicture.m_Faded = m_Marker.m_Faded = fadedFlag;
    for (int32_t i = 0; i < int32_t(m_Items.size()); ++i) {
        ScreenItem& item = m_Items[size_t(i)];
        const K_Color& colour = i == m_Selection ? m_SelectedTextColor : (lit ? m_HighlightTextColor : m_TextColor);
        item.m_Text.SetColor(faded(colour));
        item.m_Picture.m_Faded = fadedFlag;
    }
}

// Items are renewed in order up to the first id whose lookup fails; those before it already have
// their new text, the rest keep the old one. A null table changes nothing.
void ScreenItemList::SetTextById(K_TextTable* table) {
    if (!table) return;
    for (ScreenItem& item : m_Items) {
        K_String text;
        if (!table->GetText(text, item.m_TextId)) return; // only a complete walk lays out again
        item.m_Text.SetText(text);
    }
    Layout();
}

// The selection has to go with the items, as its index would otherwise point past the end.
void ScreenItemList::ClearItems() {
    m_Items.clear();
    m_Selection = -1;
    Layout();
}

void ScreenItemList::AddItem(const K_String& text, uint32_t textId) {
    AddColoredItem(text, m_TextColor, textId);
}

// The new item takes font, text height, depth, alignment and picture from the list as they are
// now, so these should be set beforehand. The colour given here belongs to this text only: later
// recolouring by the list passes the list's own colours.
void ScreenItemList::AddColoredItem(const K_String& text, const K_Color& colour, uint32_t textId) {
    ScreenItem item;
    item.m_TextId = textId;
    item.m_Text.SetFont(m_FontSet);
    item.m_Text.SetBaseColor(colour);
    item.m_Text.SetHeight(m_TextHeight);
    item.m_Text.SetHorizontalAlign(m_PictureOnLeft ? UiText::kLeftOrTop : UiText::kRightOrBottom);
    item.m_Text.SetVerticalAlign(UiText::kCentre);
    item.m_Text.SetDepth(m_Depth);
    item.m_Text.SetText(text);
    item.m_Picture.CopyFrom(m_ItemPicture);
    m_Items.push_back(item);
    Layout();
}

// Clamps the index to -1 (none) up to the last item. With 4 items, 9 becomes 3 and -5 becomes -1;
// in an empty list any index ends as -1, because the upper limit is applied last.
void ScreenItemList::SetSelection(int32_t index) {
    const int32_t count = int32_t(m_Items.size());
    if (index < -1) index = -1;
    if (index > count - 1) index = count - 1;
    // The old item is reset before the new one is coloured, so selecting the same item again
    // leaves it in the selected colour. The range check covers an index that no longer fits the
    // items.
    if (m_Selection >= 0 && m_Selection < count) m_Items[size_t(m_Selection)].m_Text.SetColor(m_TextColor);
    m_Selection = index;
    if (index < 0) return;
    m_Items[size_t(index)].m_Text.SetColor(m_SelectedTextColor);
    m_Marker.SetSizeNormalised(m_MarkerWidth, m_MarkerHeight);
    Layout();
}

// Takes the first cell that contains the point, edges included, so with zero gaps a shared edge
// belongs to the lower index. A point in a gap or margin leaves the selection alone.
void ScreenItemList::SelectAt(float x, float y) {
    for (uint32_t i = 0; i < m_Items.size(); ++i) {
        float left = 0.0f, top = 0.0f;
        CellOf(i, &left, &top);
        if (x >= left && x <= left + m_CellWidth && y >= top && y <= top + m_CellHeight) {
            SetSelection(int32_t(i));
            return;
        }
    }
}

void ScreenItemList::SetCellSize(float w, float h) {
    m_CellWidth = w;
    m_CellHeight = h;
    Layout();
}

void ScreenItemList::SetMarginsLeftTop(float x, float y) {
    m_MarginLeft = x;
    m_MarginTop = y;
    Layout();
}

void ScreenItemList::SetGaps(float column, float row) {
    m_ColumnGap = column;
    m_RowGap = row;
    Layout();
}

void ScreenItemList::SetTextGap(float gap) {
    if (gap == m_TextGap) return;
    m_TextGap = gap;
    Layout();
}

void ScreenItemList::SetTextHeight(float h) {
    if (h == m_TextHeight) return;
    m_TextHeight = h;
    for (ScreenItem& item : m_Items) item.m_Text.SetHeight(h);
    Layout();
}

// The template is resized too, so that items added later get the same picture size.
void ScreenItemList::SetPictureSize(float w, float h) {
    m_PictureWidth = w;
    m_PictureHeight = h;
    m_ItemPicture.SetSizeNormalised(w, h);
    for (ScreenItem& item : m_Items) item.m_Picture.SetSizeNormalised(w, h);
    Layout();
}

// The centre must be taken before the resize, which changes the sprite's width and height. A
// marker at x 100 and 20 wide has its centre at 110; made 40 wide, it moves to x 90.
void ScreenItemList::SetMarkerSize(float w, float h) {
    // Resized about its centre.
    float screenX = m_Marker.m_X + m_Marker.m_Width / 2.0f, screenY = m_Marker.m_Y + m_Marker.m_Height / 2.0f;
    m_MarkerWidth = w;
    m_MarkerHeight = h;
    m_Marker.SetSizeNormalised(w, h);
    m_Marker.m_X = screenX - m_Marker.m_Width / 2.0f;
    m_Marker.m_Y = screenY - m_Marker.m_Height / 2.0f;
}

void ScreenItemList::SetTextColor(const K_Color& colour) {
    if (colour.packed == m_TextColor.packed) return;
    m_TextColor = colour;
    if (!(m_Flags & kHighlighted))
        for (ScreenItem& item : m_Items) item.m_Text.SetColor(colour);
}

void ScreenItemList::SetHighlightTextColor(const K_Color& colour) {
    if (colour.packed == m_HighlightTextColor.packed) return;
    m_HighlightTextColor = colour;
    if (m_Flags & kHighlighted)
        for (ScreenItem& item : m_Items) item.m_Text.SetColor(colour);
}

// While highlighted the colour is only stored; HighlightOff picks it up through ItemTextColor.
void ScreenItemList::SetSelectedTextColor(const K_Color& colour) {
    if (colour.packed == m_SelectedTextColor.packed) return;
    m_SelectedTextColor = colour;
    if (!(m_Flags & kHighlighted) && m_Selection >= 0 && size_t(m_Selection) < m_Items.size())
        m_Items[size_t(m_Selection)].m_Text.SetColor(colour);
}

void ScreenItemList::SetBlended(uint32_t blend) {
    m_Background.m_Blend = m_ItemPicture.m_Blend = m_Marker.m_Blend = blend;
    for (ScreenItem& item : m_Items) item.m_Picture.m_Blend = blend;
}

// Returns 0 with nothing changed if the record is too short or a value has the wrong kind, and 1
// once the block is read. Each letter of kBlock is the kind expected at that place, so the string
// and the indices of v below must be changed together.
int ScreenItemList::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "uuuffffffffffcccffssssL";
    // sizeof counts the terminating zero, hence the - 1: the block has 23 values.
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    const uint32_t blend = v[0].m_Word;
    m_RowsPerColumn = v[1].m_Word;
    m_PictureOnLeft = v[2].m_Word;
    m_CellWidth = v[3].AsFloat();
    m_CellHeight = v[4].AsFloat();
    m_MarkerWidth = v[5].AsFloat();
    m_MarkerHeight = v[6].AsFloat();
    m_PictureWidth = v[7].AsFloat();
    m_PictureHeight = v[8].AsFloat();
    m_MarginLeft = v[9].AsFloat();
    m_MarginTop = v[10].AsFloat();
    m_ColumnGap = v[11].AsFloat();
    m_RowGap = v[12].AsFloat();
    m_TextColor = K_Color(v[13].m_Word);
    m_HighlightTextColor = K_Color(v[14].m_Word);
    m_SelectedTextColor = K_Color(v[15].m_Word);
    m_TextGap = v[16].AsFloat();
    m_TextHeight = v[17].AsFloat();
    m_Background.SetAnimation(LoadScreenAnimation(v[18], context));
    m_ItemPicture.SetAnimation(LoadScreenAnimation(v[19], context));
    m_Marker.SetAnimation(LoadScreenAnimation(v[20], context));
    const K_String font = v[21].m_Text.ToString();
    // An empty font name keeps the font set the list already has.
    if (font.GetLength()) {
        K_String path(context.m_Folder);
        path.Append(font);
        m_FontSet = LoadFontSet(path);
    }
    // Blend and sizes must reach the template before the loop below, since each AddItem copies its
    // picture from it.
    SetBlended(blend);
    m_ItemPicture.SetSizeNormalised(m_PictureWidth, m_PictureHeight);
    m_Marker.SetSizeNormalised(m_MarkerWidth, m_MarkerHeight);
    m_Items.clear();
    m_Selection = -1;
    // Without a text table the item is still added, with empty text; it keeps its id, so
    // SetTextById can fill it in later.
    for (uint32_t id : v[22].m_List) {
        K_String text;
        if (context.m_pTextTable) context.m_pTextTable->GetText(text, id);
        AddItem(text, id);
    }
    SetPosition(m_X, m_Y);
    SetSize(m_Width, m_Height);
    return 1;
}
