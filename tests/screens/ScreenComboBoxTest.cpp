// The combo box on the null rasterizer at 800 x 600: the shown selection, its layout, and a
// script of pointer and key events through the screen with the drop-down callback, read from
// hand-written layout bytes.
#include "ControlFixture.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenControlSet.h"

#include "formats/LayoutWriter.h"

namespace combo_box_test {

using namespace control_fixture;

// A base record at (x, y), w x h, with layout id id and tab index tab.
std::string Base(const char* name, float x, float y, float w, float h, uint32_t id, int tab) {
    // The buffer holds the fixed text with plenty to spare for the short names used here; a much
    // longer name would be cut off by snprintf and spoil the record.
    char text[400];
    std::snprintf(text, sizeof text,
                  "s \"%s\"\nf %g\nf %g\nf 0.0005\nf 1\nf 0\nf 0\nf 0\nf %g\nf %g\nu %u\nu 0\n"
                  "c 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni %d\nu 1\nL 0\n",
                  name, double(x), double(y), double(w), double(h), id, tab);
    return text;
}

// A list-box record (base included) without scroll-bar pictures: margins 0, rows 0.0625 high.
std::string ListRecord(float x, float y, float w, float h, const char* ids) {
    // The list box carries two nested scroll-bar records: the first is 0.02 wide and as tall as
    // the list, the second as wide as the list and 0.02 high. Neither has a tab index or a layout
    // id of its own.
    std::string bars;
    for (int i = 0; i < 2; ++i) {
        bars += Base("", x, y, i == 0 ? 0.02f : w, i == 0 ? h : 0.02f, 0, -1);
        bars += i == 0 ? "u 1\n" : "u 0\n";
        bars += "u 1\nf 0.02\nf 0.02\n";
        for (int s = 0; s < 7; ++s) bars += "s \"\"\n";
    }
    // No "record" line here, since this text is nested inside the combo box's record. The ids
    // string starts with its own count: "3 1 2 3" means three items with ids 1, 2 and 3.
    return Base("Drop", x, y, w, h, 0, -1) +
           "u 1\nu 0\nu 0\nu 0\nc 0xFF102030\nc 0xFF808080\nc 0xFFFFFF00\nc 0xFF00FF00\n"
           "f 0\nf 0\nf 0.03\nf 0.0625\ni 1\ni 0\ns \"\"\ns \"\"\ns \"Fixture.kfr\"\n" +
           bars + "L " + ids + "\n";
}

// A combo box at (0.1, 0.1), 0.4 x 0.05, button 0.04 on the right with margin 0.005, a
// drop-down 0.25 high (rows 0.15, 0.2125, 0.275 and 0.3375 from its top) with three items.
std::string ComboSource() {
    // The list's position and its width of 0.3 are placeholders: the combo box places its list
    // itself and makes it as wide as the box. Only the height of 0.25 matters, giving four rows of
    // 0.0625.
    return "version 2\nlist 5\nrecord\n" + Base("Combo", 0.1f, 0.1f, 0.4f, 0.05f, 7, 0) +
           "u 1\nu 0\nu 0\nu 1\nc 0xFF00FF00\nc 0xFF808080\nf 0.03\nf 0.005\nf 0.005\nf 0.04\n"
           "f 0.04\ns \"\"\ns \"\"\ns \"\"\ns \"Fixture.kfr\"\n" +
           ListRecord(0.0f, 0.0f, 0.3f, 0.25f, "3 1 2 3");
}

class ComboBoxTest : public ControlTest {
protected:
    // Fonts are set before the items go in. Item 1 is the only one with its own colour, which the
    // colour check depends on.
    void Make(ScreenComboBox& box) {
        box.m_List.m_FontSet = m_Font;
        box.m_Text.SetFont(m_Font);
        box.SetTextHeight(0.03f);
        box.SetPosition(0.1f, 0.1f);
        box.SetSize(0.4f, 0.05f);
        box.AddItem(K_String("A"), 1);
        box.AddColoredItem(K_String("AA"), K_Color(1.0f, 0.0f, 0.0f), 2);
        box.AddItem(K_String("AAA"), 3);
    }
    // Turns a null narrow string into an empty one, so that an empty selection compares equal to
    // "".
    static std::string Shown(const ScreenComboBox& box) {
        const char* text = box.m_Text.GetText().GetNarrow();
        return text ? text : "";
    }
};

TEST_F(ComboBoxTest, ShownSelection) {
    ScreenComboBox box;
    Make(box);
    EXPECT_EQ(box.GetSelection(), -1);
    EXPECT_EQ(Shown(box), "");
    // A request past the end goes to the last item (10 becomes 2), and any negative one here
    // becomes -1 with no text. The last row leaves item 0 selected, so the selection by text that
    // follows has to change something.
    const struct {
        int32_t asked, shown;
        const char* text;
    } cases[] = {{10, 2, "AAA"}, {1, 1, "AA"}, {-5, -1, ""}, {0, 0, "A"}};
    for (const auto& c : cases) {
        box.SetSelection(c.asked);
        EXPECT_EQ(box.GetSelection(), c.shown) << c.asked;
        EXPECT_EQ(box.m_List.GetSelection(), c.shown) << c.asked;
        EXPECT_EQ(Shown(box), c.text) << c.asked;
    }
    box.SelectItemByText(K_String("AA"));
    EXPECT_EQ(box.GetSelection(), 1);
    EXPECT_EQ(Shown(box), "AA");
    // With the item colour the shown text takes the red of item 1.
    EXPECT_EQ(box.m_Text.m_Color.packed, K_Color(1.0f, 1.0f, 1.0f).packed);
    box.SetUseItemColor(1, 1);
    // The same item is selected again so that its text is shown once more with the item colour
    // switched on.
    box.SetSelection(1);
    EXPECT_EQ(box.m_Text.m_Color.packed, K_Color(1.0f, 0.0f, 0.0f).packed);
    box.ClearItems();
    EXPECT_EQ(box.GetSelection(), -1);
    EXPECT_EQ(Shown(box), "");
}

TEST_F(ComboBoxTest, LayoutOfButtonTextAndList) {
    for (uint32_t onLeft = 0; onLeft < 2; ++onLeft) {
        ScreenComboBox box;
        box.m_ButtonOnLeft = onLeft;
        box.m_MarginX = box.m_MarginY = 0.005f;
        // A width of 0.1 is given on purpose, so that the later 0.4 can only have come from the
        // box.
        box.m_List.SetSize(0.1f, 0.2f);
        box.SetButtonSize(0.04f, 0.04f);
        box.SetPosition(0.1f, 0.3f);
        box.SetSize(0.4f, 0.05f);
        // On the left the button starts at 0.1 + 0.005; on the right at 0.5 - 0.005 - 0.04 =
        // 0.455.
        const float buttonX = onLeft ? 0.105f : 0.455f;
        EXPECT_FLOAT_EQ(box.m_ButtonRect[0], buttonX);
        EXPECT_FLOAT_EQ(box.m_ButtonRect[1], 0.305f);
        EXPECT_FLOAT_EQ(box.m_ButtonRect[3], 0.345f);
        // The text gets what the button leaves, with a margin on each side. With the button on the
        // left it runs from 0.105 + 0.04 + 0.005 = 0.15 to 0.495; on the right, from 0.105 to
        // 0.455 - 0.005 = 0.45.
        EXPECT_FLOAT_EQ(box.m_Text.m_Clip[0], onLeft ? 0.15f : 0.105f);
        EXPECT_FLOAT_EQ(box.m_Text.m_Clip[2], onLeft ? 0.495f : 0.45f);
        EXPECT_FLOAT_EQ(box.m_List.m_Width, 0.4f); // as wide as the box
        EXPECT_FLOAT_EQ(box.m_List.m_Y, 0.35f);
        box.Press(); // the pressed picture sits 0.001 right and below
        EXPECT_FLOAT_EQ(box.m_PressedButton.m_X, (buttonX + 0.001f) * 800.0f);
    }
    ScreenComboBox up;
    up.m_OpensUpward = 1;
    up.m_List.SetSize(0.1f, 0.2f);
    up.SetPosition(0.1f, 0.3f);
    up.SetSize(0.4f, 0.05f);
    // Opening upward puts the list's bottom on the box's top: 0.3 - 0.2 = 0.1. Opening downward it
    // would start at 0.35.
    EXPECT_FLOAT_EQ(up.m_List.m_Y, 0.1f);
}

TEST_F(ComboBoxTest, ScriptThroughTheScreen) {
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(ComboSource(), file, &error), 1) << error;
    // The control set is global, so the earlier one is kept and put back at the end for the tests
    // that follow.
    ScreenControlTypes* previous = SetScreenControlTypes(&GetScreenControlSet());
    K_Screen screen;
    K_String path;
    path.SetWide(m_Dir.Engine("Combo.ksr").c_str());
    ASSERT_EQ(screen.Load(file, path), 1);
    auto* box = dynamic_cast<ScreenComboBox*>(screen.FindControl(7));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_TextColor.packed, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(box->m_ButtonWidth, 0.04f);
    EXPECT_EQ(box->m_List.GetItemCount(), 3u);
    EXPECT_FLOAT_EQ(box->m_List.m_Width, 0.4f);
    EXPECT_FLOAT_EQ(box->m_List.m_Depth, 0.00009f);
    EXPECT_EQ(box->m_Box.m_Blend, 1u);
    // The fourth item, index 3, gives the Down step somewhere to go from row 2.
    box->AddItem(K_String("AAAA"));
    box->SetSelection(0);
    screen.ShowAllControls();
    screen.EnableAllControls();
    // Static so that the lambda can count without capturing anything, and set to 0 separately
    // because the value would survive a repeated run.
    static int s_Closed = 0;
    s_Closed = 0;
    screen.m_Callbacks[kScreenDropDownClosed].control = [](ScreenControl*, K_Screen*) { ++s_Closed; };

    enum Event { kDown, kUp, kMove, kEnter, kKeyDown, kKeyUp, kWheel };
    // The steps build on each other and cannot be reordered. The list's own selection follows the
    // pointer while the shown one waits for a release or a key. For example, y = 0.3 lies in row 2
    // (0.275 to 0.3375): moving there gives 2 and 0, releasing there gives 2 and 2. The closed
    // count rises when an item is taken but not when a press outside shuts the list.
    const struct {
        const char* what;
        Event event;
        float x, y;
        bool open;
        int32_t listSelection, shown;
        int closed;
        bool pressed;
    } steps[] = {
        {"press on the button opens", kDown, 0.47f, 0.12f, true, 0, 0, 0, true},
        {"its release off the list keeps it open", kUp, 0.7f, 0.7f, true, 0, 0, 0, false},
        {"moving over row 2 marks it only", kMove, 0.2f, 0.3f, true, 2, 0, 0, false},
        {"pressing on the list keeps it open", kDown, 0.2f, 0.3f, true, 2, 0, 0, false},
        {"releasing on row 2 takes it", kUp, 0.2f, 0.3f, false, 2, 2, 1, false},
        {"a click on the box opens again", kDown, 0.2f, 0.12f, true, 2, 2, 1, false},
        {"its release on the box", kUp, 0.2f, 0.12f, true, 2, 2, 1, false},
        {"Down moves and shows", kKeyDown, 0, 0, true, 3, 3, 1, false},
        {"Up moves back", kKeyUp, 0, 0, true, 2, 2, 1, false},
        {"a press outside closes", kDown, 0.7f, 0.7f, false, 2, 2, 1, false},
        {"its release", kUp, 0.7f, 0.7f, false, 2, 2, 1, false},
    };
    for (const auto& s : steps) {
        switch (s.event) {
        case kDown: screen.OnLeftDown(s.x, s.y, 0); break;
        case kUp: screen.OnLeftUp(s.x, s.y, 0); break;
        case kMove: screen.TrackMouseAt(s.x, s.y, 0); break;
        case kEnter: screen.OnEnterDown(0); break;
        case kKeyDown: screen.OnDown(0); break;
        case kKeyUp: screen.OnUp(0); break;
        case kWheel: screen.OnWheel(1); break;
        }
        EXPECT_EQ(box->IsOpen(), s.open) << s.what;
        EXPECT_EQ(box->m_List.GetSelection(), s.listSelection) << s.what;
        EXPECT_EQ(box->GetSelection(), s.shown) << s.what;
        EXPECT_EQ(s_Closed, s.closed) << s.what;
        EXPECT_EQ(box->IsPressed(), s.pressed) << s.what;
    }
    // The box keeps the focus (the press outside took it away): Enter on it opens and closes.
    screen.SetFocus(box);
    // Enter works as a toggle, and closing this way does run the callback, which takes the count
    // from 1 to 2.
    screen.OnEnterDown(0);
    EXPECT_TRUE(box->IsOpen());
    screen.OnEnterDown(0);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(s_Closed, 2);
    // Losing the focus closes an open list.
    screen.OnEnterDown(0);
    screen.SetFocus(nullptr);
    EXPECT_FALSE(box->IsOpen());
    SetScreenControlTypes(previous);
}

} // namespace combo_box_test
