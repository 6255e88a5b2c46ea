// The image, label and button controls on the null rasterizer at 800 x 600: their colours, the
// label's line flow and block placement, the button's press, release and pictures, and all
// three read from a layout's records through the built control types.
#include "ControlFixture.h"
#include "screens/ScreenButton.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenLabel.h"

#include "formats/LayoutWriter.h"
#include "formats/TextTableWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace screen_label_test {

using namespace control_fixture;

const K_Color kRed(0xFFFF0000u), kBlue(0xFF0000FFu), kGrey(0xFF808080u);

TEST_F(ControlTest, ImagePictureFollowsColoursHighlightAndAlpha) {
    ScreenImage image;
    image.SetColor(kRed);
    image.SetHighlightColor(kBlue);
    EXPECT_EQ(image.m_Picture.m_Color.packed, 0xFFFF0000u);
    image.HighlightOn();
    EXPECT_EQ(image.m_Picture.m_Color.packed, 0xFF0000FFu);
    // The current normal colour again changes nothing; a new one waits for HighlightOff.
    image.SetColor(kRed);
    image.SetColor(kGrey);
    EXPECT_EQ(image.m_Picture.m_Color.packed, 0xFF0000FFu);
    image.HighlightOff();
    EXPECT_EQ(image.m_Picture.m_Color.packed, 0xFF808080u);

    const struct {
        float alpha;
        uint32_t packed;
        uint32_t faded;
    } cases[] = {{0.5f, 0x7F808080u, 1}, {1.0f, 0xFF808080u, 0}, {0.0f, 0x00808080u, 1}};
    for (const auto& c : cases) {
        image.SetAlpha(c.alpha);
        EXPECT_EQ(image.m_Picture.m_Color.packed, c.packed) << c.alpha;
        EXPECT_EQ(image.m_Picture.m_Faded, c.faded) << c.alpha;
    }

    image.SetPosition(0.25f, 0.5f);
    image.SetSize(0.5f, 0.25f);
    EXPECT_FLOAT_EQ(image.m_Picture.m_X, 200.0f);
    EXPECT_FLOAT_EQ(image.m_Picture.m_Y, 300.0f);
    EXPECT_FLOAT_EQ(image.m_Picture.m_Width, 400.0f);
    EXPECT_FLOAT_EQ(image.m_Picture.m_Height, 150.0f);
    const uint32_t queued = GetQueuedSpriteCount();
    image.Update(10);
    EXPECT_EQ(GetQueuedSpriteCount(), queued + 1);
}

TEST_F(ControlTest, LabelFlowsTextIntoLines) {
    // At text height 0.03 (18 px lines) the fixture's glyphs are scaled by 17/12: 'A' is 10
    // pixels, 'W' 42; with the 2-pixel spacing "A A" is 10 + 2 + 6 + 10 = 28 pixels.
    const struct {
        const char* text;
        float width; // of the label; margin 0.01 each side
        std::vector<std::string> lines;
    } cases[] = {
        {"A A", 0.3f, {"A A"}},                      // fits whole
        {"A A AAAAAAAAAAAAAAA", 0.1f, {"A A", "AAAAAAAAAAAAAAA"}}, // first two words fit
        {"W A", 0.05f, {"W", "A"}},                  // a word wider than the label stands alone
        {"A WWW A", 0.05f, {"A", "WWW", "A"}},
    };
    for (const auto& c : cases) {
        ScreenLabel label;
        label.m_MarginX = 0.01f;
        Style(label, c.width);
        label.SetText(K_String(c.text));
        EXPECT_EQ(Lines(label), c.lines) << c.text;
    }
}

TEST_F(ControlTest, LabelPlacesItsBlock) {
    // Three lines of height 0.03 pitched by 0.01 bottom-aligned in a label at y 0.1, height 0.2:
    // the first line's bottom is at 0.1 + 0.2 - 0.11 + 0.03.
    ScreenLabel label;
    Style(label, 0.02f, 2);
    label.SetText(K_String("A A A"));
    ASSERT_EQ(Lines(label).size(), 3u);
    const float expected[] = {0.22f, 0.26f, 0.30f};
    int i = 0;
    for (auto* node = label.m_Lines.GetHeadNode(); node; node = node->m_pNext, ++i) {
        EXPECT_NEAR(node->m_Data.m_Y, expected[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(node->m_Data.m_X, 0.1f);
        EXPECT_FLOAT_EQ(node->m_Data.m_Clip[3], 0.3f);
    }
    // Centred, the same block would start above the label: it is held at the top margin.
    label.m_VerticalAlign = 0;
    label.SetSize(0.02f, 0.05f);
    EXPECT_FLOAT_EQ(label.m_Lines.GetHeadNode()->m_Data.m_Y, 0.1f);
}

TEST_F(ControlTest, LabelTextAndColours) {
    ScreenLabel label;
    Style(label, 0.3f);
    label.SetText(K_String("A A"));
    const auto* first = label.m_Lines.GetHeadNode();
    label.m_Lines.GetHeadNode()->m_Data.m_X = 0.9f; // marks the line: a rebuild would lose it
    label.SetText(K_String("A A"));
    EXPECT_EQ(label.m_Lines.GetHeadNode(), first);
    EXPECT_FLOAT_EQ(label.m_Lines.GetHeadNode()->m_Data.m_X, 0.9f);

    // A highlighted label's new text takes the highlight text colour.
    label.m_HighlightTextColor = kBlue;
    label.HighlightOn();
    label.SetText(K_String("A"));
    EXPECT_EQ(label.m_Lines.GetHeadNode()->m_Data.m_Color.packed, 0xFF0000FFu);
    // SetTextColor with the current colour does nothing; another recolours even highlighted.
    label.SetTextColor(K_Color(0xFFFFFFFFu));
    EXPECT_EQ(label.m_Lines.GetHeadNode()->m_Data.m_Color.packed, 0xFF0000FFu);
    label.SetTextColor(kRed);
    EXPECT_EQ(label.m_Lines.GetHeadNode()->m_Data.m_Color.packed, 0xFFFF0000u);
    label.ShowHoverLook();
    EXPECT_EQ(label.m_Lines.GetHeadNode()->m_Data.m_Color.packed, 0xFF00FF00u);
    label.HideHoverLook();
    EXPECT_EQ(label.m_Lines.GetHeadNode()->m_Data.m_Color.packed, 0xFFFF0000u);

    // Without font set or text height the text is kept but shows no lines.
    ScreenLabel bare;
    bare.SetSize(0.3f, 0.1f);
    bare.SetText(K_String("A"));
    EXPECT_STREQ(bare.m_Text.GetNarrow(), "A");
    EXPECT_EQ(bare.m_Lines.GetCount(), 0u);
    EXPECT_EQ(bare.GetTextWidth(), 0.0f);
}

TEST_F(ControlTest, ButtonPressAndRelease) {
    const struct {
        uint32_t shift;
        float pressedX; // of the picture and the text line, pixels / fraction
    } cases[] = {{1, 0.101f}, {0, 0.1f}};
    for (const auto& c : cases) {
        ScreenButton button;
        button.m_PressShift = c.shift;
        Style(button, 0.3f);
        button.SetText(K_String("A"));
        const float lineX = button.m_Lines.GetHeadNode()->m_Data.m_X;
        button.Press();
        button.Press(); // the second press does nothing
        EXPECT_TRUE(button.IsPressed());
        EXPECT_EQ(&button.ShownPicture(), &button.m_PressedPicture);
        EXPECT_FLOAT_EQ(button.m_Picture.m_X, c.pressedX * 800.0f) << c.shift;
        EXPECT_FLOAT_EQ(button.m_Lines.GetHeadNode()->m_Data.m_X, lineX + c.pressedX - 0.1f);
        button.Release();
        EXPECT_FALSE(button.IsPressed());
        EXPECT_EQ(&button.ShownPicture(), &button.m_Picture);
        EXPECT_FLOAT_EQ(button.m_Picture.m_X, 80.0f);
        EXPECT_FLOAT_EQ(button.m_Lines.GetHeadNode()->m_Data.m_X, lineX);
        EXPECT_FLOAT_EQ(button.m_Lines.GetHeadNode()->m_Data.m_Clip[0], 0.1f);
    }
}

TEST_F(ControlTest, HighlightingAPressedButtonPutsItBack) {
    ScreenButton button;
    Style(button, 0.3f);
    button.SetText(K_String("A"));
    const float lineX = button.m_Lines.GetHeadNode()->m_Data.m_X;
    for (int round = 0; round < 3; ++round) {
        button.Press();
        button.HighlightOn();
        EXPECT_FALSE(button.IsPressed());
        EXPECT_FLOAT_EQ(button.m_Picture.m_X, 80.0f);
        EXPECT_FLOAT_EQ(button.m_Lines.GetHeadNode()->m_Data.m_X, lineX) << round;
        button.HighlightOff();
    }
}

TEST_F(ControlTest, ButtonPicturesToggleAndFocus) {
    ScreenButton button;
    button.m_Toggle = 1;
    button.Press();
    EXPECT_EQ(&button.ShownPicture(), &button.m_Picture); // pressed, not toggled
    button.Toggle();
    EXPECT_EQ(&button.ShownPicture(), &button.m_PressedPicture);
    button.Release();
    EXPECT_EQ(&button.ShownPicture(), &button.m_PressedPicture);

    EXPECT_TRUE(button.IsClickable());
    button.m_HoverLook = 0;
    EXPECT_FALSE(button.IsClickable());

    // Focus: the rectangle, nothing, or the focus image queued instead.
    const struct {
        uint32_t useImage, rect;
        uint32_t strips, sprites;
    } cases[] = {{0, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 0, 1}};
    for (const auto& c : cases) {
        button.m_UseFocusImage = c.useImage;
        button.m_FocusRect = c.rect;
        g_LineStrips = 0;
        const uint32_t queued = GetQueuedSpriteCount();
        button.DrawFocus();
        EXPECT_EQ(g_LineStrips, c.strips);
        EXPECT_EQ(GetQueuedSpriteCount() - queued, c.sprites);
    }
    button.SetFocusImageSize(0.1f, 0.1f);
    button.SetPosition(0.2f, 0.2f);
    button.SetSize(0.3f, 0.2f);
    EXPECT_FLOAT_EQ(button.m_FocusImage.m_X, 0.3f * 800.0f);
    EXPECT_FLOAT_EQ(button.m_FocusImage.m_Y, 0.25f * 600.0f);
}

TEST_F(ControlTest, ReadsEachTypeFromALayout) {
    const std::string base = "f 0.1\nf 0.2\nf 0.0005\nf 1\nf 0\nf 0\nf 0\nf 0.3\nf 0.1\nu 7\nu 0\n"
                             "c 0xFFFF0000\nc 0xFF0000FF\nc 0xFFFFFF00\ni -1\ni 0\nu 1\nL 0\n";
    const std::string label = "u 1\nc 0xFF102030\nc 0xFF405060\nc 0xFF708090\nu 2\ni 2\ni 1\n"
                              "f 0.03\nf 0.01\nf 0.02\nu 0\ns \"\"\ns \"Fixture.kfr\"\n";
    const std::string source = "version 2\ntexttable \"Texts.txt\"\nlist 0\nrecord\ns \"I\"\n" + base +
                               "u 1\ns \"\"\nlist 1\nrecord\ns \"B\"\n" + base + label +
                               "f 0.05\nf 0.04\nu 1\nu 0\nu 0\nu 1\nu 1\ns \"\"\ns \"\"\n"
                               "list 2\nrecord\ns \"L\"\n" + base + label;
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    TextTableWriter table;
    table.AddEntry(1, u"None");
    table.AddEntry(2, u"A A");
    std::vector<uint8_t> tableBytes;
    ASSERT_TRUE(table.Build(tableBytes));
    m_Dir.WriteFile("Texts.kt", std::string(tableBytes.begin(), tableBytes.end()));
    ScreenControlTypes* previous = SetScreenControlTypes(&GetScreenControlSet());
    K_Screen screen;
    K_String path;
    path.SetWide(m_Dir.Engine("Screen.ksr").c_str());
    ASSERT_EQ(screen.Load(file, path), 1);

    auto* image = dynamic_cast<ScreenImage*>(screen.FindControl(7));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->m_Picture.m_Blend, 1u);
    EXPECT_FLOAT_EQ(image->m_Picture.m_X, 80.0f);
    EXPECT_FLOAT_EQ(image->m_Picture.m_Height, 60.0f);
    EXPECT_FLOAT_EQ(image->m_Picture.m_Depth, 0.0005f);
    EXPECT_EQ(image->m_Picture.m_Color.packed, 0xFFFF0000u);

    uint32_t labels = 0;
    for (auto* node = screen.m_All.GetHeadNode(); node; node = node->m_pNext) {
        auto* l = dynamic_cast<ScreenLabel*>(node->m_Data);
        if (!l) continue;
        ++labels;
        EXPECT_EQ(l->m_TextColor.packed, 0xFF102030u);
        EXPECT_EQ(l->m_HoverTextColor.packed, 0xFF708090u);
        EXPECT_EQ(l->m_HorizontalAlign, 2);
        EXPECT_EQ(l->m_VerticalAlign, 1);
        EXPECT_FLOAT_EQ(l->m_MarginY, 0.02f);
        EXPECT_EQ(l->m_FocusRect, 0u);
        EXPECT_EQ(l->m_FontSet, m_Font);
        // The label's text id 2 resolved through the screen's table.
        EXPECT_STREQ(l->m_Text.GetNarrow(), "A A");
        ASSERT_EQ(l->m_Lines.GetCount(), 1u);
        EXPECT_FLOAT_EQ(l->m_Lines.GetHeadNode()->m_Data.m_X, 0.1f + 0.3f - 0.01f);
        EXPECT_FLOAT_EQ(l->m_Lines.GetHeadNode()->m_Data.m_Y, 0.2f + 0.02f);
        if (auto* b = dynamic_cast<ScreenButton*>(l)) {
            EXPECT_FLOAT_EQ(b->m_FocusWidth, 0.05f);
            EXPECT_EQ(b->m_UseFocusImage, 1u);
            EXPECT_EQ(b->m_Clickable, 0u);
            EXPECT_EQ(b->m_PressShift, 0u);
            EXPECT_TRUE(b->IsPressed());
            EXPECT_TRUE(b->IsToggle());
            EXPECT_EQ(b->m_PressedPicture.m_Blend, 1u);
            EXPECT_EQ(b->m_FocusImage.m_Color.packed, 0xFFFFFF00u);
        }
    }
    EXPECT_EQ(labels, 2u);
    SetScreenControlTypes(previous);
}

} // namespace screen_label_test
