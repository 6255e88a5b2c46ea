// The item list on the null rasterizer at 800 x 600: the grid of cells, selection by index and
// by clicks, the picture on either side, colours through highlighting, texts by id, and a
// click through the screen from layout bytes with callback 26.
#include "ControlFixture.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenItemList.h"

#include "formats/LayoutWriter.h"
#include "formats/TextTableWriter.h"
#include "k_standard/K_TextTable.h"

namespace item_list_test {

using namespace control_fixture;

// Drives a ScreenItemList directly and then through a loaded screen, checking where each cell
// lands and which item is selected. Make fixes one geometry, so expected numbers follow from it:
// an item's column and row come from its index, and column and row pitch are cell size plus gap.
// Options that shape the grid are set on the list before Make adds the items. The last test takes
// the same cell geometry from a layout record and ends with a mouse press that must select an item
// and reach the screen's callback.
class ItemListTest : public ControlTest {
protected:
    // At (0.1, 0.1), defaults otherwise: cells 0.1 x 0.05, gaps and margins 0.005, pictures 0.03.
    void Make(ScreenItemList& list, uint32_t items) {
        list.m_FontSet = m_Font;
        list.SetPosition(0.1f, 0.1f);
        list.SetSize(0.5f, 0.6f);
        for (uint32_t i = 0; i < items; ++i) list.AddItem(K_String("A"), i + 1);
    }
};

TEST_F(ItemListTest, GridAndSelection) {
    ScreenItemList list;
    Make(list, 12);
    // The first cell starts at 0.1 + 0.005 = 0.105 both ways. The picture is centred in the cell's
    // height: 0.105 + (0.05 - 0.03) / 2 = 0.115. Rows repeat every 0.055 and columns every 0.105,
    // so item 10 opens the second column at x 0.21, and item 11 lies one row below it at y 0.17.
    const struct {
        uint32_t item;
        float pictureX, pictureY;
    } cells[] = {{0, 0.105f, 0.115f}, {9, 0.105f, 0.115f + 9 * 0.055f}, {10, 0.21f, 0.115f}, {11, 0.21f, 0.17f}};
    for (const auto& c : cells) {
        // Pictures keep their position in pixels, while the text position checked further down is
        // a fraction of the screen.
        EXPECT_NEAR(list.m_Items[c.item].m_Picture.m_X, c.pictureX * 800.0f, 1e-3f) << c.item;
        EXPECT_NEAR(list.m_Items[c.item].m_Picture.m_Y, c.pictureY * 600.0f, 1e-3f) << c.item;
    }
    // The text starts one text gap right of the picture.
    EXPECT_FLOAT_EQ(list.m_Items[10].m_Text.m_X, 0.21f + 0.03f + 0.005f);

    // An index past the end is held at the last item, 11, and a negative one becomes -1, no
    // selection, which drops the marker from the queue: 1 + 12 = 13 sprites.
    const struct {
        int32_t asked, selected;
        uint32_t queued; // background, 12 pictures and the marker
    } cases[] = {{50, 11, 14}, {3, 3, 14}, {-3, -1, 13}};
    for (const auto& c : cases) {
        list.SetSelection(c.asked);
        EXPECT_EQ(list.GetSelection(), c.selected) << c.asked;
        const uint32_t before = GetQueuedSpriteCount();
        list.Update(10);
        EXPECT_EQ(GetQueuedSpriteCount() - before, c.queued) << c.asked;
        DrawSprites();
        DrawTextQuads();
    }
    // Item 11's picture at (0.21, 0.17): the marker is centred on it.
    list.SetSelection(11);
    // Being centred, the marker shares the picture's left edge only because the two are equally
    // wide.
    EXPECT_NEAR(list.m_Marker.m_X, 0.21f * 800.0f, 1e-3f);
    EXPECT_EQ(list.m_Items[11].m_Text.m_Color.packed, list.m_SelectedTextColor.packed);
    // Item 3 was selected in the loop above, so this also shows that its normal colour came back.
    EXPECT_EQ(list.m_Items[3].m_Text.m_Color.packed, list.m_TextColor.packed);
    list.HighlightOn();
    EXPECT_EQ(list.m_Items[11].m_Text.m_Color.packed, list.m_HighlightTextColor.packed);
    list.HighlightOff();
    EXPECT_EQ(list.m_Items[11].m_Text.m_Color.packed, list.m_SelectedTextColor.packed);

    // Clicks: inside the cell of item 1 (edges included), in the row gap, in the column gap.
    const struct {
        // The cell of item 1 begins exactly at y 0.105 + 0.055 = 0.16. The row gap runs from 0.155
        // to 0.16 and the column gap from 0.205 to 0.21; a click there keeps the selection made
        // just before it.
        float x, y;
        int32_t selected;
    } clicks[] = {{0.15f, 0.16f, 1}, {0.105f, 0.155f, 0}, {0.15f, 0.1575f, 0}, {0.2075f, 0.13f, 0}};
    for (const auto& c : clicks) {
        list.SetSelection(0);
        list.SelectAt(c.x, c.y);
        EXPECT_EQ(list.GetSelection(), c.selected) << c.x << " " << c.y;
    }
}

TEST_F(ItemListTest, NoRowCountMakesOneColumn) {
    ScreenItemList list;
    // Zero means no limit on rows, so item 11 stays in the first column, 11 pitches down at 0.115
    // + 0.605 = 0.72.
    list.m_RowsPerColumn = 0;
    Make(list, 12);
    EXPECT_NEAR(list.m_Items[11].m_Picture.m_X, 0.105f * 800.0f, 1e-3f);
    EXPECT_NEAR(list.m_Items[11].m_Picture.m_Y, (0.115f + 11 * 0.055f) * 600.0f, 1e-2f);
}

TEST_F(ItemListTest, PictureOnTheRight) {
    ScreenItemList list;
    list.m_PictureOnLeft = 0;
    Make(list, 1);
    const ScreenItem& item = list.m_Items[0];
    EXPECT_EQ(item.m_Text.m_HorizontalAlign, UiText::kRightOrBottom);
    EXPECT_NEAR(item.m_Picture.m_X, (0.105f + 0.1f - 0.03f) * 800.0f, 1e-3f);
    // With right alignment m_X is the text's right end: the picture starts at 0.175, so the text
    // ends at 0.17.
    EXPECT_FLOAT_EQ(item.m_Text.m_X, 0.105f + 0.1f - 0.03f - 0.005f); // one text gap before it
}

TEST_F(ItemListTest, TextsByIdAndThroughTheScreen) {
    TextTableWriter table;
    table.AddEntry(1, u"W");
    table.AddEntry(2, u"WW");
    // Id 3 is skipped so that the third item, which asks for id 4, can only get its text by id and
    // not by position.
    table.AddEntry(4, u"WWWW");
    std::vector<uint8_t> tableBytes;
    ASSERT_TRUE(table.Build(tableBytes));
    m_Dir.WriteFile("Items.kt", std::string(tableBytes.begin(), tableBytes.end()));
    const std::string source =
        "version 2\ntexttable \"Items.kt\"\nlist 8\nrecord\ns \"Menu\"\nf 0.1\nf 0.1\nf 0.0005\nf 1\n"
        "f 0\nf 0\nf 0\nf 0.5\nf 0.6\nu 3\nu 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\n"
        "i 0\nu 1\nL 0\n"
        "u 1\nu 2\nu 1\nf 0.1\nf 0.05\nf 0.03\nf 0.03\nf 0.03\nf 0.03\nf 0.005\nf 0.005\nf 0.005\n"
        "f 0.005\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\nf 0.005\nf 0.03\ns \"\"\ns \"\"\ns \"\"\n"
        "s \"Fixture.kfr\"\nL 3 1 2 4\n";
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    // The control types must be in place before Load, which creates the list from its record; the
    // earlier set is put back at the end.
    ScreenControlTypes* previous = SetScreenControlTypes(&GetScreenControlSet());
    K_Screen screen;
    K_String path;
    path.SetWide(m_Dir.Engine("Menu.ksr").c_str());
    ASSERT_EQ(screen.Load(file, path), 1);
    auto* list = dynamic_cast<ScreenItemList*>(screen.FindControl(3));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3u);
    EXPECT_EQ(list->m_RowsPerColumn, 2u);
    EXPECT_EQ(list->m_Items[2].m_Text.GetText().GetLength(), 4u);
    EXPECT_NEAR(list->m_Items[2].m_Picture.m_X, 0.21f * 800.0f, 1e-3f); // the second column

    // A table without the third item's id changes the first two only.
    TextTableWriter partial;
    partial.AddEntry(1, u"A");
    partial.AddEntry(2, u"AA");
    ASSERT_TRUE(partial.Build(tableBytes));
    m_Dir.WriteFile("Partial.kt", std::string(tableBytes.begin(), tableBytes.end()));
    K_String partialPath;
    partialPath.SetWide(m_Dir.Engine("Partial.kt").c_str());
    K_TextTableHandle handle = K_LoadTextTable(partialPath);
    ASSERT_NE(K_GetTextTable(handle), nullptr);
    list->SetTextById(K_GetTextTable(handle));
    EXPECT_EQ(std::string(list->m_Items[1].m_Text.GetText().GetNarrow()), "AA");
    EXPECT_EQ(std::string(list->m_Items[2].m_Text.GetText().GetNarrow()), "WWWW");
    K_ReleaseTextTable(handle);

    static int s_Clicked = 0;
    // The initializer above runs once per process, so a repeated run needs this reset.
    s_Clicked = 0;
    screen.m_Callbacks[kScreenItemListClicked].control = [](ScreenControl*, K_Screen*) { ++s_Clicked; };
    screen.ShowAllControls();
    screen.EnableAllControls();
    // x 0.25 is in the second column (0.21 to 0.31) and y 0.13 in the first row, so with two rows
    // per column the index is 1 * 2 + 0 = 2. Selection and callback are both due on the press,
    // before the button is released.
    screen.OnLeftDown(0.25f, 0.13f, 0);
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_EQ(s_Clicked, 1);
    screen.OnLeftUp(0.25f, 0.13f, 0);
    SetScreenControlTypes(previous);
}

} // namespace item_list_test
