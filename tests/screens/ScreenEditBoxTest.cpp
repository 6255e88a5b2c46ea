// The edit box on the null rasterizer at 800 x 600 with a font of printable ASCII, an accented
// letter and Hangul jamo cells: limits and the filter, word moves and selections by keys and
// the mouse, drags beyond an edge, the clipboard, and a script of events through the screen
// read from hand-written layout bytes.
#include "ControlFixture.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenManager.h"

#include "K_Input/K_Input.h"
#include "formats/LayoutWriter.h"
#include "platform/Window.h"

#include <cstdlib>
#include <string>

namespace edit_box_test {

using namespace control_fixture;

// Every character 6 pixels wide at 12 pixels (the space 4, "W" 30), letter spacing 2 pixels.
FontSource EditFont() {
    FontSourceFont font;
    font.pixelHeight = 12;
    font.glyphTextureHeight = 12.0f / 256.0f;
    font.pageNames.push_back(FontWriter::StoredName("Edit_0.tga"));
    std::vector<uint16_t> codes;
    for (uint16_t c = 0x20; c < 0x7F; ++c) codes.push_back(c);
    codes.push_back(0xE9);
    for (uint16_t c = 0xAC00; c < 0xAC00 + 344; ++c) codes.push_back(c);
    for (uint16_t code : codes) {
        const float width = code == 0x20 ? 4.0f : code == 'W' ? 30.0f : 6.0f;
        font.glyphs.push_back({0, code, width, width / 256.0f, 0.0f, 0.0f});
    }
    FontSource set;
    set.letterSpacing = 0.0025f;
    set.lineSpacing = 0.01f;
    set.fonts.push_back(font);
    return set;
}

std::string Narrow(const K_String& text) {
    const char* narrow = text.GetNarrow();
    return narrow ? narrow : "";
}

class EditBoxTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        const std::vector<uint8_t> bytes = FontWriter::Build(EditFont());
        m_Dir.WriteFile("Edit.kfr", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Edit.kfr").c_str());
        m_EditFont = LoadFontSet(path);
        ASSERT_NE(m_EditFont, nullptr);
    }
    // At (0.1, 0.1), width w x 0.05, text height 0.02 (12 pixels), margins 0.
    void Make(ScreenEditBox& box, const char* text, float w = 0.4f) {
        box.m_Text.SetFont(m_EditFont);
        box.m_TextHeight = 0.02f + 1.0f / 600.0f;
        box.SetPosition(0.1f, 0.1f);
        box.SetSize(w, 0.05f);
        box.UpdateLayout();
        box.SetText(K_String(text));
        box.m_Flags |= ScreenControl::kFocused;
    }
    FontSetHandle m_EditFont = nullptr;
};

TEST_F(EditBoxTest, LimitsAndFilter) {
    ScreenEditBox box;
    box.SetMaxLength(5);
    Make(box, "AAAAAAA");
    EXPECT_EQ(Narrow(box.GetText()), "AAAAA");
    EXPECT_EQ(box.OnCharacter('A'), 0); // full
    box.SetText(K_String("AAA"));
    const struct {
        const char* clipboard;
        const char* after;
    } pastes[] = {{"BB", "AAA"}, {"B", "AAAB"}};
    ASSERT_TRUE(platform::StartVideo());
    for (const auto& p : pastes) {
        CopyTextToClipboard(K_String(p.clipboard));
        box.Paste();
        EXPECT_EQ(Narrow(box.GetText()), p.after) << p.clipboard;
    }
    box.SetMaxLength(0);
    EXPECT_EQ(Narrow(box.GetText()), "");
    EXPECT_EQ(box.OnCharacter('A'), 0);
    box.SetMaxLength(5000);
    EXPECT_EQ(box.m_MaxLength, 1024u);

    const struct {
        uint32_t filter;
        uint16_t code;
        bool taken;
    } typed[] = {{1, '7', true},  {1, '.', true},   {1, 'a', false},   {1, '-', false},
                 {0, 'a', true},  {0, 0xE9, true},  {0, 0xD55C, true}, {0, 0x07, false},
                 {0, 0xD83D, false}, {2, '7', false}};
    for (const auto& t : typed) {
        ScreenEditBox digits;
        digits.m_Filter = t.filter;
        Make(digits, "");
        EXPECT_EQ(digits.OnCharacter(t.code), t.taken ? 1 : 0) << t.code;
        EXPECT_EQ(digits.GetText().GetLength(), t.taken ? 1u : 0u) << t.code;
    }
    // Pasted text passes the filter too: the letters are dropped.
    ScreenEditBox digits;
    digits.m_Filter = 1;
    Make(digits, "");
    CopyTextToClipboard(K_String("1a2.b"));
    EXPECT_EQ(digits.Paste(), 1);
    EXPECT_EQ(Narrow(digits.GetText()), "12.");
    platform::StopVideo();
}

TEST_F(EditBoxTest, KeysAndWords) {
    enum Key { kLeft, kRight, kHome, kEnd, kBack, kDel, kAll };
    const struct {
        const char* text;
        uint32_t caret;
        Key key;
        uint32_t mods;
        const char* after;
        uint32_t caretAfter, start, end;
    } cases[] = {
        {"abc def ghijk", 8, kLeft, kModCtrl, "abc def ghijk", 4, 4, 4},
        {"abc def ghijk", 4, kRight, kModCtrl, "abc def ghijk", 7, 7, 7},
        {"abc def ghijk", 13, kRight, kModCtrl, "abc def ghijk", 13, 13, 13},
        {"abc def ghijk", 8, kLeft, kModCtrl | kModShift, "abc def ghijk", 4, 4, 8},
        {"abc def", 7, kBack, kModCtrl, "abc ", 4, 4, 4},
        {"abc def", 0, kDel, kModCtrl, " def", 0, 0, 0},
        {"abc def", 3, kBack, 0, "ab def", 2, 2, 2},
        {"abc def", 3, kDel, 0, "abcdef", 3, 3, 3},
        {"abc def", 5, kHome, kModShift, "abc def", 0, 0, 5},
        {"abc def", 2, kEnd, kModShift, "abc def", 7, 2, 7},
        {"abc def", 2, kAll, 0, "abc def", 0, 0, 7},
        {"   abc", 2, kLeft, kModCtrl, "   abc", 0, 0, 0},
    };
    for (const auto& c : cases) {
        ScreenEditBox box;
        Make(box, c.text);
        box.SetCaret(c.caret);
        box.m_Anchor = c.caret;
        switch (c.key) {
        case kLeft: box.OnLeft(c.mods); break;
        case kRight: box.OnRight(c.mods); break;
        case kHome: box.OnHome(c.mods); break;
        case kEnd: box.OnEnd(c.mods); break;
        case kBack: box.OnBackspace(c.mods); break;
        case kDel: box.OnDelete(c.mods); break;
        case kAll: box.SelectAll(); break;
        }
        EXPECT_EQ(Narrow(box.GetText()), c.after) << c.text << " " << c.key;
        EXPECT_EQ(box.m_CaretIndex, c.caretAfter) << c.text << " " << c.key;
        if (c.start == c.end) { // no selection
            EXPECT_EQ(box.m_SelStart, box.m_SelEnd) << c.text << " " << c.key;
            continue;
        }
        EXPECT_EQ(box.m_SelStart, c.start) << c.text << " " << c.key;
        EXPECT_EQ(box.m_SelEnd, c.end) << c.text << " " << c.key;
    }
    // Shift+Home from 5, then Right without Shift: collapsed, caret at 1.
    ScreenEditBox box;
    Make(box, "abcdefg");
    box.SetCaret(5);
    box.m_Anchor = 5;
    box.OnHome(kModShift);
    box.OnRight(0);
    EXPECT_EQ(box.m_CaretIndex, 1u);
    EXPECT_EQ(box.m_SelStart, box.m_SelEnd);
    // Margins wider than the box leave no text shown.
    box.SetMargins(0.3f, 0.0f);
    EXPECT_FLOAT_EQ(box.m_Text.m_Clip[2], box.m_Text.m_Clip[0]);
    box.SetMargins(0.0f, 0.0f);
    // Backspace is ignored while the IME composes.
    box.SetComposing(1);
    EXPECT_EQ(box.OnBackspace(0), 0);
    EXPECT_EQ(Narrow(box.GetText()), "abcdefg");
}

TEST_F(EditBoxTest, MouseSelectionsAndDrags) {
    // Characters are 8 pixels apart (6 + 2 spacing), 0.01 of the width; the space 4 + 2.
    ScreenEditBox box;
    Make(box, "abc def ghi");
    const float L = 0.1f, y = 0.12f;
    box.OnDoubleClick(L + 0.035f, y); // inside "def"
    EXPECT_EQ(box.m_SelStart, 4u);
    EXPECT_EQ(box.m_SelEnd, 7u);
    box.OnMouseUp(L, y);
    box.OnMouseDown(L + 0.014f, y, 0); // right of the centre of "b"
    EXPECT_EQ(box.m_CaretIndex, 2u);
    box.OnMouseUp(L, y);
    box.OnMouseDown(L + 0.005f + 0.081f, y, kModShift); // extends from 2 to 9
    EXPECT_EQ(box.m_SelStart, 2u);
    EXPECT_EQ(box.m_SelEnd, 9u);
    box.OnMouseUp(L, y);
    box.OnMouseDown(L + 0.015f, y, kModCtrl); // the word "abc"
    EXPECT_EQ(box.m_SelStart, 0u);
    EXPECT_EQ(box.m_SelEnd, 3u);
    box.OnMouseUp(L, y);
    // The selection bar spans the selected characters.
    EXPECT_FLOAT_EQ(box.m_SelectionBar.m_X, L * 800.0f);
    EXPECT_NEAR(box.m_SelectionBar.m_Width, 24.0f, 0.01f);

    // A drag held beyond the right edge of a narrow box moves one character a frame and
    // scrolls the text.
    ScreenEditBox narrow;
    Make(narrow, "AAAAAAAAAAAAAAAAAAAA", 0.1f);
    narrow.OnHome(0);
    narrow.OnMouseDown(0.1f, y, 0);
    narrow.OnMouseMove(0.3f, y);
    const uint32_t first = narrow.m_CaretIndex;
    EXPECT_EQ(narrow.m_ScrollRight, 1u);
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        narrow.Update(100 + frame);
        EXPECT_EQ(narrow.m_CaretIndex, first + frame);
    }
    EXPECT_GT(narrow.m_FirstVisible, 0u);
    EXPECT_EQ(narrow.m_SelStart, 0u);
    EXPECT_EQ(narrow.m_SelEnd, first + 3);
    // Back beyond the left edge: one character a frame the other way until the start.
    narrow.OnMouseMove(0.05f, y);
    EXPECT_EQ(narrow.m_ScrollLeft, 1u);
    for (int frame = 0; frame < 40; ++frame) narrow.Update(200 + uint32_t(frame));
    EXPECT_EQ(narrow.m_CaretIndex, 0u);
    EXPECT_EQ(narrow.m_FirstVisible, 0u);
    narrow.OnMouseUp(0.05f, y);
    EXPECT_EQ(narrow.m_ScrollLeft, 0u);

    // A word drag (Ctrl-click) held beyond the right edge moves a word a frame and keeps the
    // first word selected.
    ScreenEditBox words;
    Make(words, "abc def ghi jkl mno pqr", 0.1f);
    words.OnHome(0);
    words.OnMouseDown(0.101f, y, kModCtrl);
    EXPECT_EQ(words.m_SelEnd, 3u);
    words.OnMouseMove(0.3f, y);
    EXPECT_EQ(words.m_ScrollRight, 1u);
    const std::string text = "abc def ghi jkl mno pqr";
    uint32_t caret = words.m_CaretIndex;
    for (uint32_t frame = 0; frame < 3; ++frame) {
        words.Update(300 + frame);
        EXPECT_GT(words.m_CaretIndex, caret) << frame;
        caret = words.m_CaretIndex;
        EXPECT_TRUE(caret == text.size() || text[caret] == ' ') << caret; // at a word's end
        EXPECT_EQ(words.m_SelStart, 0u);
    }
}

TEST_F(EditBoxTest, CaretAndSelectionOnlyWithTheFocus) {
    ScreenEditBox box;
    Make(box, "abc");
    box.SelectAll();
    box.m_Flags &= ~ScreenControl::kFocused;
    uint32_t before = GetQueuedSpriteCount();
    box.Update(10);
    EXPECT_EQ(GetQueuedSpriteCount() - before, 1u); // the background alone
    DrawSprites();
    box.m_Flags |= ScreenControl::kFocused;
    box.Update(20); // background and selection bar drawn at once, then the caret queued
    EXPECT_EQ(GetQueuedSpriteCount(), 1u);
    EXPECT_EQ(box.m_Caret.m_Animation.m_LastTime, 20u);
    // Select-all leaves the caret at the start; at the end it sits two letter spacings left of
    // the three characters' advance.
    EXPECT_NEAR(box.m_Caret.m_X, 80.0f, 0.01f);
    box.OnEnd(0);
    EXPECT_NEAR(box.m_Caret.m_X, 80.0f + 3 * 8.0f - 2 * 2.0f, 0.01f);
}

TEST_F(EditBoxTest, ScriptThroughTheScreen) {
    const std::string source =
        "version 2\nlist 3\nrecord\ns \"Name\"\nf 0.1\nf 0.1\nf 0.0005\nf 1\nf 0\nf 0\nf 0\n"
        "f 0.4\nf 0.05\nu 4\nu 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni 0\nu 1\nL 0\n"
        "u 1\nc 0xFF0000FF\nc 0xFFFF0000\nf 0.03\nf 0.04\nu 0\nc 0xFF00FF00\nc 0xFF808080\n"
        "f 0\nf 0.002\nu 6\nc 0xFFFFFFFF\nf 0.021667\ni 1\ni 0\ns \"Edit.kfr\"\n"
        "s \"\"\ns \"\"\ns \"\"\n";
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    ScreenControlTypes* previous = SetScreenControlTypes(&GetScreenControlSet());
    K_Screen screen;
    K_String path;
    path.SetWide(m_Dir.Engine("Edit.ksr").c_str());
    ASSERT_EQ(screen.Load(file, path), 1);
    auto* box = dynamic_cast<ScreenEditBox*>(screen.FindControl(4));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_SelectionColor.packed, 0xFF0000FFu);
    EXPECT_EQ(box->m_CaretColor.packed, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(box->m_CaretHeight, 0.04f);
    EXPECT_EQ(box->m_MaxLength, 6u);
    EXPECT_FLOAT_EQ(box->m_MarginY, 0.002f);
    EXPECT_EQ(box->m_Background.m_Blend, 1u);
    screen.ShowAllControls();
    screen.EnableAllControls();
    static int s_Changed = 0, s_Wheel = 0;
    s_Changed = s_Wheel = 0;
    screen.m_OnEditChanged.control = [](ScreenControl*, K_Screen*) { ++s_Changed; };
    screen.m_Callbacks[kScreenEditWheel].wheel = [](ScreenControl*, int32_t, K_Screen*) { ++s_Wheel; };
    ASSERT_TRUE(platform::StartVideo());
    screen.OnLeftDown(0.2f, 0.12f, 0);
    screen.OnLeftUp(0.2f, 0.12f, 0);
    EXPECT_EQ(screen.m_pFocused, box);
    for (char16_t c : std::u16string(u"ab cd")) screen.OnCharacter(uint16_t(c));
    EXPECT_EQ(Narrow(box->GetText()), "ab cd");
    EXPECT_EQ(s_Changed, 5);
    screen.OnBackspace(kModCtrl);
    EXPECT_EQ(Narrow(box->GetText()), "ab ");
    screen.OnLeft(kModShift); // arrows stay in the box
    screen.OnLeft(kModShift);
    EXPECT_EQ(screen.m_pFocused, box);
    screen.OnCut();
    EXPECT_EQ(Narrow(box->GetText()), "a");
    screen.OnEnd(0);
    screen.OnPaste();
    screen.OnPaste();
    EXPECT_EQ(Narrow(box->GetText()), "ab b ");
    screen.OnPaste(); // would pass the maximum
    EXPECT_EQ(Narrow(box->GetText()), "ab b ");
    screen.OnSelectAll();
    screen.OnCopy();
    K_String copied;
    PasteTextFromClipboard(copied);
    EXPECT_EQ(Narrow(copied), "ab b ");
    screen.OnWheel(1);
    EXPECT_EQ(s_Wheel, 1);
    platform::StopVideo();
    SetScreenControlTypes(previous);
}

} // namespace edit_box_test
