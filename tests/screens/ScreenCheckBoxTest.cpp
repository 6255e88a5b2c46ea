// The check box on the null rasterizer at 800 x 600: clicks on the box, the caption and
// elsewhere, the mark drawn only while checked, the caption beside a box on either side, and
// Enter and clicks through the screen with the value-changed callback.
#include "ControlFixture.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenControlSet.h"

#include "formats/LayoutWriter.h"

namespace check_box_test {

using namespace control_fixture;

class CheckBoxTest : public ControlTest {
protected:
    // At (0.1, 0.1), 0.4 x 0.1; box 0.05 square, gap 0.01; caption "AAAA" at height 0.03.
    void Make(ScreenCheckBox& box, uint32_t onLeft) {
        box.m_BoxOnLeft = onLeft;
        box.m_Caption.SetFont(m_Font);
        box.SetTextHeight(0.03f);
        box.m_Caption.SetText(K_String("AAAA"));
        box.SetPosition(0.1f, 0.1f);
        box.SetSize(0.4f, 0.1f);
    }
};

TEST_F(CheckBoxTest, ClicksOnBoxAndCaptionFlipIt) {
    const struct {
        uint32_t onLeft;
        float x, y;
        bool flips;
    } cases[] = {
        {1, 0.1f, 0.125f, true},   // the box's left edge
        {1, 0.17f, 0.15f, true},   // the caption right of the box
        {1, 0.45f, 0.15f, false},  // inside the control, past the caption
        {1, 0.12f, 0.11f, false},  // above the box
        {0, 0.47f, 0.15f, true},   // the box on the right
        {0, 0.42f, 0.15f, true},   // the caption, ending left of it
        {0, 0.2f, 0.15f, false},
    };
    for (const auto& c : cases) {
        ScreenCheckBox box;
        Make(box, c.onLeft);
        EXPECT_EQ(box.OnClick(c.x, c.y), c.flips ? 1 : 0) << c.x << " " << c.y;
        EXPECT_EQ(box.IsChecked(), c.flips);
    }
    // With the box on the right the caption ends the gap before the box.
    ScreenCheckBox right;
    Make(right, 0);
    EXPECT_FLOAT_EQ(right.m_BoxRect[0], 0.45f);
    EXPECT_FLOAT_EQ(right.m_Caption.m_X, 0.44f);
    EXPECT_EQ(right.m_Caption.m_HorizontalAlign, UiText::kRightOrBottom);
}

TEST_F(CheckBoxTest, MarkOnlyWhileChecked) {
    ScreenCheckBox box;
    Make(box, 1);
    const uint32_t queued = GetQueuedSpriteCount();
    box.Update(100);
    EXPECT_EQ(GetQueuedSpriteCount() - queued, 1u);
    EXPECT_EQ(box.m_Mark.m_Animation.m_LastTime, 0u); // the mark's clock did not move
    box.SetChecked(1);
    box.Update(200);
    EXPECT_EQ(GetQueuedSpriteCount() - queued, 3u);
    EXPECT_EQ(box.m_Mark.m_Animation.m_LastTime, 200u);
    // The mark is centred in the box.
    box.SetMarkSize(0.03f, 0.03f);
    EXPECT_FLOAT_EQ(box.m_Mark.m_X, (0.1f + 0.01f) * 800.0f);
    EXPECT_FLOAT_EQ(box.m_Mark.m_Y, (0.125f + 0.01f) * 600.0f);
}

TEST_F(CheckBoxTest, ThroughTheScreen) {
    const std::string source =
        "version 2\nlist 6\nrecord\ns \"Check\"\nf 0.1\nf 0.1\nf 0.0005\nf 1\nf 0\nf 0\nf 0\n"
        "f 0.4\nf 0.1\nu 5\nu 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni 0\nu 1\nL 0\n"
        "u 1\nu 1\nu 0\nc 0xFF00FF00\nc 0xFF808080\nf 0.03\nf 0.01\nf 0.05\nf 0.05\nf 0.03\n"
        "f 0.03\ns \"\"\ns \"\"\ns \"Fixture.kfr\"\n";
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    ScreenControlTypes* previous = SetScreenControlTypes(&GetScreenControlSet());
    K_Screen screen;
    K_String path;
    path.SetWide(m_Dir.Engine("Check.ksr").c_str());
    ASSERT_EQ(screen.Load(file, path), 1);
    auto* box = dynamic_cast<ScreenCheckBox*>(screen.FindControl(5));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_TextColor.packed, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(box->m_MarkWidth, 0.03f);
    EXPECT_EQ(box->m_Box.m_Blend, 1u);
    static int s_Changed = 0;
    s_Changed = 0;
    screen.m_Callbacks[kScreenValueChanged].control = [](ScreenControl*, K_Screen*) { ++s_Changed; };
    screen.ShowAllControls();
    screen.EnableAllControls();
    const struct {
        const char* what;
        int event; // 0 press and release, 1 double click, 2 Enter
        float x, y;
        bool checked;
        int calls;
    } steps[] = {{"click on the box", 0, 0.12f, 0.15f, true, 1},
                 {"click past the caption", 0, 0.45f, 0.15f, true, 1},
                 {"double click on the box", 1, 0.12f, 0.15f, false, 2},
                 {"Enter", 2, 0.0f, 0.0f, true, 3}};
    for (const auto& s : steps) {
        if (s.event == 0) {
            screen.OnLeftDown(s.x, s.y, 0);
            screen.OnLeftUp(s.x, s.y, 0);
        } else if (s.event == 1) {
            screen.OnLeftDoubleClick(s.x, s.y, 0);
        } else {
            screen.OnEnterDown(0);
            screen.OnEnterUp();
        }
        EXPECT_EQ(box->IsChecked(), s.checked) << s.what;
        EXPECT_EQ(s_Changed, s.calls) << s.what;
    }
    SetScreenControlTypes(previous);
}

} // namespace check_box_test
