// The list box on the null rasterizer at 800 x 600: its bars and visible rows, selection by
// index, pointer and keys, the wheel, text mode, the cut selection bar and its record.
#include "ControlFixture.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenListBox.h"

#include "formats/LayoutWriter.h"

namespace list_box_test {

using namespace control_fixture;

class ListBoxTest : public ControlTest {
protected:
    // Margins 0, rows 0.0625 high in a list at (0.1, 0.1), 0.4 x 0.25.
    void Make(ScreenListBox& list, uint32_t items) {
        list.m_FontSet = m_Font;
        list.m_MarginX = list.m_MarginY = 0.0f;
        list.m_RowHeight = 0.0625f;
        list.SetPosition(0.1f, 0.1f);
        list.SetSize(0.4f, 0.25f);
        for (uint32_t i = 0; i < items; ++i) list.AddItem(K_String("A"), i + 1);
    }
};

TEST_F(ListBoxTest, BarsAndVisibleRows) {
    const struct {
        uint32_t items;
        uint32_t barShown, visible;
        float range;
    } cases[] = {{0, 0, 0, 0.0f}, {3, 0, 3, 0.0f}, {4, 0, 4, 0.0f}, {10, 1, 6, 0.375f}};
    for (const auto& c : cases) {
        ScreenListBox list;
        Make(list, c.items);
        EXPECT_EQ(list.m_VerticalBarShown, c.barShown) << c.items;
        EXPECT_EQ(list.m_HorizontalBarShown, 0u);
        EXPECT_EQ(list.m_VisibleRowCount, c.visible) << c.items;
        EXPECT_NEAR(list.m_VerticalRange, c.range, 1e-6f) << c.items;
    }
    // One notch toward the user moves the bar one row down: a step of 0.0625 / 0.375.
    ScreenListBox list;
    Make(list, 10);
    list.OnWheel(-1);
    EXPECT_NEAR(list.GetVerticalScrollBar().GetPosition(), 0.0625f / 0.375f, 1e-6f);
    EXPECT_NEAR(list.m_FirstRowTop, 0.1f - 0.0625f, 1e-6f);
    EXPECT_EQ(list.m_FirstVisibleRow, 1u);
    list.OnWheel(3); // back at the top, not beyond
    EXPECT_EQ(list.GetVerticalScrollBar().GetPosition(), 0.0f);

    // A row height of 0 and margins wider than the list show nothing.
    ScreenListBox flat;
    Make(flat, 5);
    flat.m_RowHeight = 0.0f;
    flat.Relayout();
    EXPECT_EQ(flat.m_VisibleRowCount, 0u);
    flat.SelectAtPoint(0.2f, 0.2f);
    EXPECT_EQ(flat.GetSelection(), -1);
    ScreenListBox narrow;
    Make(narrow, 5);
    narrow.m_MarginY = 0.3f;
    narrow.Relayout();
    EXPECT_EQ(narrow.m_VisibleRowCount, 0u);
}

// A batch lays the list out once and ends where adding the items one by one ends: rows, bars,
// positions, and a selection made before the batch.
TEST_F(ListBoxTest, ABatchOfItemsEndsAsTheItemsAddedOneByOne) {
    for (uint32_t textMode : {0u, 1u}) {
        for (uint32_t count : {0u, 3u, 10u}) {
            ScreenListBox single, batch;
            Make(single, 2);
            Make(batch, 2);
            single.m_TextMode = batch.m_TextMode = textMode;
            single.SetSelection(1);
            batch.SetSelection(1);
            std::vector<K_String> texts;
            for (uint32_t i = 0; i < count; ++i) texts.push_back(K_String(i % 2 ? "AA AA AA AA AA AA AA" : "A"));
            for (const K_String& text : texts) single.AddItem(text);
            batch.AddItems(texts);
            ASSERT_EQ(batch.GetItemCount(), single.GetItemCount());
            ASSERT_EQ(batch.GetRowCount(), single.GetRowCount()) << textMode << " " << count;
            EXPECT_EQ(batch.m_VerticalBarShown, single.m_VerticalBarShown);
            EXPECT_EQ(batch.m_HorizontalBarShown, single.m_HorizontalBarShown);
            EXPECT_EQ(batch.m_VisibleRowCount, single.m_VisibleRowCount);
            EXPECT_FLOAT_EQ(batch.m_VerticalRange, single.m_VerticalRange);
            EXPECT_EQ(batch.GetSelection(), single.GetSelection());
            for (uint32_t r = 0; r < batch.GetRowCount(); ++r) {
                const UiText* a = batch.GetShownRow(r);
                const UiText* b = single.GetShownRow(r);
                ASSERT_EQ(a == nullptr, b == nullptr) << r;
                if (!a) continue;
                EXPECT_TRUE(a->GetText().IsEqual(b->GetText())) << r;
                EXPECT_FLOAT_EQ(a->m_X, b->m_X) << r;
                EXPECT_FLOAT_EQ(a->m_Y, b->m_Y) << r;
                EXPECT_EQ(a->m_Color.packed, b->m_Color.packed) << r;
            }
        }
    }
}

TEST_F(ListBoxTest, SelectionByIndexPointerAndKeys) {
    ScreenListBox empty;
    Make(empty, 0);
    empty.SetSelection(5);
    EXPECT_EQ(empty.GetSelection(), -1);
    EXPECT_EQ(empty.OnMouseDown(0.2f, 0.15f, 0), 0u);
    empty.OnKeyUp();
    empty.OnKeyDown();
    empty.OnWheel(-1);
    EXPECT_EQ(empty.GetSelection(), -1);

    ScreenListBox list;
    Make(list, 3);
    const struct {
        const char* what;
        float y;
        int32_t selection;
    } clicks[] = {{"second row", 0.1f + 0.07f, 1},
                  {"first row", 0.1f + 0.01f, 0},
                  {"below the items", 0.1f + 0.2f, -1}};
    for (const auto& c : clicks) {
        list.OnMouseDown(0.2f, c.y, 0);
        list.OnMouseUp();
        EXPECT_EQ(list.GetSelection(), c.selection) << c.what;
    }
    list.SetSelection(1);
    EXPECT_EQ(list.GetShownRow(1)->m_Color.packed, 0xFFFFFF00u); // the selected colour
    list.OnKeyDown();
    EXPECT_EQ(list.GetSelection(), 2);
    EXPECT_EQ(list.GetShownRow(1)->m_Color.packed, 0xFFFFFFFFu);
    list.OnKeyDown(); // stays on the last
    EXPECT_EQ(list.GetSelection(), 2);
    list.OnKeyUp();
    EXPECT_EQ(list.GetSelection(), 1);

    // Removing an item before the selection keeps the index; one that leaves it past the
    // last item clears it.
    list.RemoveItem(0);
    EXPECT_EQ(list.GetSelection(), 1);
    list.RemoveItem(0);
    EXPECT_EQ(list.GetSelection(), -1);

    // Down past the band scrolls the selected row to the bottom.
    ScreenListBox tall;
    Make(tall, 10);
    tall.SetSelection(3);
    tall.OnKeyDown();
    EXPECT_EQ(tall.GetSelection(), 4);
    EXPECT_NEAR(tall.GetVerticalScrollBar().m_Position, (5 * 0.0625f - 0.25f) / 0.375f, 1e-6f);
}

// Only the rows in view are laid out as texts; scrolling lays out the rows it brings in, with
// their items' texts and colours, and the widths that decide the horizontal bar are measured
// for every item.
TEST_F(ListBoxTest, OnlyTheRowsInViewAreLaidOut) {
    ScreenListBox list;
    Make(list, 0);
    std::vector<K_String> texts;
    for (uint32_t i = 0; i < 200; ++i) texts.push_back(K_String("Item %u", i));
    list.AddItems(texts);
    list.AddColoredItem(K_String("Red"), K_Color(0xFFFF0000u));
    ASSERT_EQ(list.m_VisibleRowCount, 6u);
    ASSERT_EQ(list.m_Shown.size(), 6u);
    EXPECT_EQ(list.GetShownRow(6), nullptr);
    list.SetSelection(2);
    EXPECT_EQ(list.m_HorizontalBarShown, 0u);

    list.GetVerticalScrollBar().SetPosition(1.0f);
    list.UpdateView();
    EXPECT_EQ(list.m_FirstVisibleRow, 197u);
    EXPECT_EQ(list.m_Shown.size(), 4u);
    EXPECT_EQ(list.GetShownRow(2), nullptr);
    ASSERT_NE(list.GetShownRow(200), nullptr);
    EXPECT_TRUE(list.GetShownRow(199)->GetText().IsEqual(K_String("Item 199")));
    EXPECT_EQ(list.GetShownRow(200)->m_Color.packed, 0xFFFF0000u);
    EXPECT_NEAR(list.GetShownRow(200)->m_Y, list.m_FirstRowTop + 200.5f * 0.0625f, 1e-5f);
    list.SetItemColor(199, K_Color(0xFF00FF00u));
    EXPECT_EQ(list.GetShownRow(199)->m_Color.packed, 0xFF00FF00u);

    // Back at the top the selected row shows the selected colour again; a row changed while
    // out of view shows its new text.
    list.SetItem(1, K_String("Changed"));
    list.GetVerticalScrollBar().SetPosition(0.0f);
    list.UpdateView();
    ASSERT_NE(list.GetShownRow(2), nullptr);
    EXPECT_EQ(list.GetShownRow(2)->m_Color.packed, 0xFFFFFF00u);
    EXPECT_TRUE(list.GetShownRow(1)->GetText().IsEqual(K_String("Changed")));

    // A wide item far out of view still brings the horizontal bar.
    list.AddItem(K_String("WWWWWWWWWWWWWWWWWWWW"));
    EXPECT_EQ(list.m_HorizontalBarShown, 1u);
    EXPECT_GT(list.m_WidestText, 0.4f);
}

TEST_F(ListBoxTest, ItemColoursBlink) {
    ScreenListBox list;
    Make(list, 2);
    list.SetItemColor(1, K_Color(0xFFFF0000u));
    EXPECT_EQ(list.GetShownRow(1)->m_Color.packed, 0xFFFF0000u);
    list.ResetItemColor(1);
    EXPECT_EQ(list.GetShownRow(1)->m_Color.packed, 0xFFFFFFFFu);
    list.SetItemColor(7, K_Color(0xFF00FF00u)); // clamped to the last item
    EXPECT_EQ(list.GetShownRow(1)->m_Color.packed, 0xFF00FF00u);
    K_String text;
    EXPECT_EQ(list.GetItemText(2, text), 0);
    int32_t value = 0;
    EXPECT_EQ(list.SetItemValue(1, 42), 1);
    EXPECT_EQ(list.GetItemValue(1, value), 1);
    EXPECT_EQ(value, 42);
}

TEST_F(ListBoxTest, TextModeWrapsParagraphs) {
    ScreenListBox list;
    list.m_TextMode = 1;
    Make(list, 0);
    list.SetSize(0.05f, 0.25f); // 40 pixels: "A A" fits, "A A A" does not
    list.AddItem(K_String("A A A A A A WWWWW"));
    EXPECT_GE(list.GetRowCount(), 3u);
    EXPECT_EQ(list.m_HorizontalBarShown, 0u);
    list.SetSelection(0);
    EXPECT_EQ(list.GetSelection(), -1);
    EXPECT_EQ(list.RemoveItem(0), 0);
    EXPECT_EQ(list.SetItemValue(0, 1), 0);
    K_String text;
    EXPECT_EQ(list.GetItemText(0, text), 1);
}

TEST_F(ListBoxTest, SelectionBarIsCutToTheBand) {
    ScreenListBox list;
    Make(list, 10);
    // Scrolled by half a row, the first row's bar keeps its lower half, with its picture's
    // lower half.
    list.GetVerticalScrollBar().SetPosition(0.03125f / 0.375f);
    list.SetSelection(0);
    list.UpdateView();
    const ScreenSprite& bar = list.m_SelectionBar;
    EXPECT_NEAR(bar.m_Y, 0.1f * 600.0f, 1e-3f);
    EXPECT_NEAR(bar.m_Height, 0.03125f * 600.0f, 1e-3f);
    float u = 0.0f, v = 0.0f;
    bar.m_Animation.GetCornerUV(2, u, v); // top left
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    bar.m_Animation.GetCornerUV(0, u, v); // bottom left
    EXPECT_NEAR(v, 1.0f, 1e-5f);
    // Wholly above the band: no bar.
    list.GetVerticalScrollBar().SetPosition(1.0f);
    list.UpdateView();
    EXPECT_EQ(list.m_SelectionBar.m_Width, 0.0f);
}

TEST_F(ListBoxTest, ReadsItsRecordWithItems) {
    const std::string base = "f 0.1\nf 0.1\nf 0.0005\nf 1\nf 0\nf 0\nf 0\nf 0.4\nf 0.25\nu 9\nu 0\n"
                             "c 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni 0\nu 1\nL 0\n";
    std::string bars;
    for (int i = 0; i < 2; ++i) {
        // The bars' own widths (vertical) and heights (horizontal) are 0.02.
        std::string own = base;
        own.replace(own.find("f 0.4\nf 0.25"), 12, i == 0 ? "f 0.02\nf 0.25" : "f 0.4\nf 0.02");
        bars += "s \"\"\n" + own + (i == 0 ? "u 1\n" : "u 0\n") + "u 1\nf 0.02\nf 0.02\n";
        for (int s = 0; s < 7; ++s) bars += "s \"\"\n";
    }
    const std::string source = "version 2\nlist 4\nrecord\ns \"List\"\n" + base +
                               "u 1\nu 0\nu 0\nu 0\nc 0xFF102030\nc 0xFF808080\nc 0xFFFFFF00\n"
                               "c 0xFF00FF00\nf 0\nf 0\nf 0.03\nf 0.0625\ni 1\ni 0\n"
                               "s \"\"\ns \"\"\ns \"Fixture.kfr\"\n" + bars + "L 10 1 2 3 4 5 6 7 8 9 10\n";
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    ScreenControlTypes* previous = SetScreenControlTypes(&GetScreenControlSet());
    K_Screen screen;
    K_String path;
    path.SetWide(m_Dir.Engine("List.ksr").c_str());
    ASSERT_EQ(screen.Load(file, path), 1);
    auto* list = dynamic_cast<ScreenListBox*>(screen.FindControl(9));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 10u);
    EXPECT_EQ(list->m_VisibleRowCount, 6u);
    EXPECT_NEAR(list->m_VerticalRange, 0.375f, 1e-6f);
    EXPECT_EQ(list->m_ItemColor.packed, 0xFF102030u);
    EXPECT_EQ(list->m_FontSet, m_Font);
    EXPECT_EQ(list->GetHorizontalScrollBar().m_Vertical, 0u);
    EXPECT_EQ(list->GetHorizontalScrollBar().m_Sprites[0].m_Blend, 1u);
    // Through the screen: a click selects and runs the selection callback once.
    static int s_Changed = 0;
    s_Changed = 0;
    screen.m_Callbacks[kScreenSelectionChanged].control = [](ScreenControl*, K_Screen*) { ++s_Changed; };
    screen.EnableAllControls();
    screen.ShowAllControls();
    screen.OnLeftDown(0.2f, 0.1f + 0.07f, 0);
    screen.OnLeftUp(0.2f, 0.1f + 0.07f, 0);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(s_Changed, 1);
    // A click on the scroll bar runs no callback.
    screen.OnLeftDown(0.49f, 0.34f, 0);
    screen.OnLeftUp(0.49f, 0.34f, 0);
    EXPECT_EQ(s_Changed, 1);
    EXPECT_GT(list->GetVerticalScrollBar().m_Position, 0.0f);
    SetScreenControlTypes(previous);
}

} // namespace list_box_test
