// Korean composition into the chat entry box: the syllable shows at the caret while composed, a
// committed result goes in once with the caret after it, the Hanja key and an emptied composition
// give the text back, keys are the IME's while it composes, and another locale or a focus
// elsewhere lets everything pass. Events come as the platform module hands them over, and once as
// SDL events through a window.
#include "MenuFixture.h"

#include "interface/ChatInputBox.h"
#include "interface/Console.h"
#include "interface/ImeInput.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "screens/K_Screen.h"
#include "screens/ScreenEditBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ime_input_test {

using menu_fixture::MenuWorld;
using menu_fixture::Narrow;

constexpr int kHanjaScancode = 145; // SDL's LANG2

// Each test starts with the chat box open and its edit box focused, which is where the filter
// writes. The locale is left to the test, because it decides whether the filter takes events at
// all.
class ImeInputTest : public MenuWorld {
protected:
    void SetUp() override {
        MenuWorld::SetUp();
        const char* all = std::getenv("LC_ALL");
        m_HadLocale = all != nullptr;
        // The value is copied because the pointer from getenv may no longer hold it once setenv
        // has changed the variable. Whether it was set at all is kept apart, so that TearDown can
        // unset it again.
        if (all) m_Locale = all;
        Console::SetGame(2, 0);
        // SetConsole refuses the type already shown, so the type is cleared first and the call for
        // type 1 gives 1.
        gInterface2D.m_ConsoleType = 0;
        ASSERT_EQ(gInterface2D.SetConsole(1, nullptr), 1);
        Console::OpenChatBox();
        ASSERT_EQ(Top(), GetScreen(ChatInputBox::GetScreen()));
        ASSERT_NE(Box(), nullptr);
        // The lambda captures nothing, so the count it raises has to be static. It is zeroed
        // afterwards, which leaves out changes made while the box was opening.
        Top()->m_OnEditChanged.control = [](ScreenControl*, K_Screen*) { ++s_Changes; };
        s_Changes = 0;
    }
    void TearDown() override {
        // The filter goes first, while the locale and the box it worked with are still there.
        ImeInput::Uninstall();
        if (m_HadLocale)
            setenv("LC_ALL", m_Locale.c_str(), 1);
        else
            unsetenv("LC_ALL");
        MenuWorld::TearDown();
    }
    // The variable is set before Install, so that the filter starts under the new locale.
    static void Locale(const char* name) {
        setenv("LC_ALL", name, 1);
        ImeInput::Install();
    }
    static K_Screen* Top() { return gInterface2D.GetTopScreen(); }
    // Gives null without a top screen, without a focus, and when the focused control is not an
    // edit box.
    static ScreenEditBox* Box() {
        return Top() ? dynamic_cast<ScreenEditBox*>(Top()->m_pFocused) : nullptr;
    }
    // A cursor left out becomes 1, the place after a single syllable. Longer texts need their own:
    // 0 stays 0 and puts the caret before the composition.
    static platform::TextEvent Compose(const char* text, int32_t cursor = -1) {
        return {platform::TextEvent::kComposition, text, cursor < 0 ? int32_t(1) : cursor, 0, 0};
    }
    static platform::TextEvent Commit(const char* text) {
        return {platform::TextEvent::kCommit, text, 0, 0, 0};
    }
    // The Hanja key is told by its own flag and not by a key code, so Key(0, 1) stands for it.
    static platform::TextEvent Key(uint8_t key, int hanja = 0) {
        return {platform::TextEvent::kKeyDown, "", 0, key, uint8_t(hanja)};
    }

    static int s_Changes;
    bool m_HadLocale = false;
    std::string m_Locale;
};
int ImeInputTest::s_Changes = 0;

// One step of a typing: the event, what the filter answers (1 passes), and the box after it.
struct Step {
    platform::TextEvent event;
    int passes;
    const char* text;
    // Counted in characters and not in UTF-8 bytes: "ab한" has its caret at 3, though the syllable
    // alone takes three bytes.
    uint32_t caret;
    uint32_t composing;
};

TEST_F(ImeInputTest, KoreanCompositionShowsAtTheCaretAndCommitsOnce) {
    struct Case {
        const char* name;
        const char* start; // the box's text, caret at its end unless startCaret
        int startCaret;
        std::vector<Step> steps;
    };
    const platform::TextEvent kBackspace = {platform::TextEvent::kKeyDown, "", 0, 0x0E, 0};
    // Each composition replaces the one before it: in "ab" with the caret at 2, ㅎ, 하 and 한 all
    // take the one place at 2 and leave the caret at 3. A commit moves the insertion point on, so
    // after 한 the next ㄱ goes in at 1. The composition's own cursor is added to the insertion
    // point and held to its length: for かな at 0, cursor 9 gives caret 2.
    const Case cases[] = {
        {"a syllable composed and committed at the end", "ab", -1,
         {{Compose("ㅎ"), 0, "abㅎ", 3, 1},
          {Compose("하"), 0, "ab하", 3, 1},
          {Compose("한"), 0, "ab한", 3, 1},
          {Commit("한"), 0, "ab한", 3, 0}}},
        {"a commit with the next syllable started moves the insertion on", "", -1,
         {{Compose("한"), 0, "한", 1, 1},
          {Commit("한"), 0, "한", 1, 0},
          {Compose("ㄱ"), 0, "한ㄱ", 2, 1},
          {Compose("글"), 0, "한글", 2, 1},
          {Commit("글"), 0, "한글", 2, 0}}},
        {"composing in the middle inserts at the caret", "xy", 1,
         {{Compose("가"), 0, "x가y", 2, 1}, {Commit("가"), 0, "x가y", 2, 0}}},
        {"keys are the IME's while composing, the box's otherwise", "a", -1,
         {{Key(0x1E), 1, "a", 1, 0},
          {Compose("가"), 0, "a가", 2, 1},
          {kBackspace, 0, "a가", 2, 1},
          {Compose("ㄱ"), 0, "aㄱ", 2, 1}}},
        {"an emptied composition gives the text and caret back", "xy", 1,
         {{Compose("ㄱ"), 0, "xㄱy", 2, 1}, {Compose(""), 0, "xy", 1, 0}}},
        {"the Hanja key cancels the composition", "ab", -1,
         {{Compose("한"), 0, "ab한", 3, 1}, {Key(0, 1), 0, "ab", 2, 0}, {Key(0, 1), 0, "ab", 2, 0}}},
        {"text typed without a composition is typed as usual", "a", -1,
         {{Commit("b"), 1, "a", 1, 0}}},
        {"the composition's own caret is kept", "", -1,
         {{Compose("かな", 0), 0, "かな", 0, 1}, {Compose("かな", 9), 0, "かな", 2, 1}}},
    };
    Locale("ko_KR.UTF-8");
    ASSERT_EQ(ImeInput::IsKoreanCodePage(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the cases end while a composition is still running, so the filter is installed
        // anew before the next text is set.
        ImeInput::Install();
        K_String start;
        start.SetNarrow(c.start);
        Box()->SetText(start);
        if (c.startCaret >= 0) Box()->SetCaret(uint32_t(c.startCaret));
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.text);
            // This asks for the filter's answer and does not type the event into the box. That is
            // why the passed commit of "b" leaves the text at "a".
            EXPECT_EQ(ImeInput::FilterEvent(step.event), step.passes);
            EXPECT_EQ(Narrow(Box()->GetText()), step.text);
            EXPECT_EQ(Box()->m_CaretIndex, step.caret);
            // A flag and not a length: it is 1 for the two characters of かな as well.
            EXPECT_EQ(Box()->m_Composing, step.composing);
            EXPECT_EQ(ImeInput::IsComposing(), int(step.composing));
        }
    }
}

TEST_F(ImeInputTest, EachShownTextRunsTheBoxsChangeCallback) {
    Locale("ko_KR.UTF-8");
    ImeInput::FilterEvent(Compose("가"));
    ImeInput::FilterEvent(Compose("각"));
    ImeInput::FilterEvent(Commit("각"));
    // Two compositions and one commit make three, although the commit shows the same 각 that was
    // already in the box.
    EXPECT_EQ(s_Changes, 3);
}

TEST_F(ImeInputTest, OtherLocalesAndOtherFocusesPassEverything) {
    const platform::TextEvent events[] = {Compose("한"), Commit("한"), Key(0x1E), Key(0, 1)};
    // Japanese is here to show that the filter follows the Korean locale and not just any language
    // typed through an IME.
    for (const char* locale : {"en_US.UTF-8", "ja_JP.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        Locale(locale);
        Box()->SetText(K_String());
        for (const platform::TextEvent& event : events) EXPECT_EQ(ImeInput::FilterEvent(event), 1);
        EXPECT_EQ(Narrow(Box()->GetText()), "");
        EXPECT_EQ(Box()->m_Composing, 0u);
    }
    // A composition running when the focus leaves the box ends; nothing is taken then.
    Locale("ko_KR.UTF-8");
    ScreenEditBox* pBox = Box();
    EXPECT_EQ(ImeInput::FilterEvent(Compose("한")), 0);
    EXPECT_EQ(ImeInput::IsComposing(), 1);
    // The composition is left running on purpose. IsComposing is checked after the next events
    // have passed, and by then it must have ended.
    Top()->SetFocus(nullptr);
    for (const platform::TextEvent& event : events) EXPECT_EQ(ImeInput::FilterEvent(event), 1);
    EXPECT_EQ(ImeInput::IsComposing(), 0);
    // Attach answers whether there is an edit box to write to. Giving the focus back makes it 1
    // again but does not bring the old composition back.
    EXPECT_EQ(ImeInput::Attach(), 0);
    Top()->SetFocus(pBox);
    EXPECT_EQ(ImeInput::Attach(), 1);
    EXPECT_EQ(ImeInput::IsComposing(), 0);
}

// The SDL events a Korean IME sends, through a window and the platform's input module.
TEST_F(ImeInputTest, SdlCompositionEventsReachTheFocusedBox) {
    // SDL reads this when its video starts, so it must be set before the window is made; the dummy
    // driver needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    PlatformWindow* pWindow =
        platform::CreatePlatformWindow("Kaidomar", 0, 0, 320, 240, platform::kWindowBorderless);
    ASSERT_NE(pWindow, nullptr);
    ASSERT_EQ(platform::StartInput(pWindow, 50), 1);
    Locale("ko_KR.UTF-8");
    Box()->SetText(K_String());
    // Scripted events wait until the messages are pumped. Both compositions arrive in one pass,
    // and the second must replace the first, not follow it.
    platform::ScriptTextEditing("ㅎ", 1);
    platform::ScriptTextEditing("한", 1);
    platform::PumpPendingMessages(pWindow);
    EXPECT_EQ(Narrow(Box()->GetText()), "한");
    EXPECT_EQ(Box()->m_Composing, 1u);
    // The commit comes first, then the emptied composition, then the Hanja key. Neither of the
    // last two may take back the committed 한, since no composition is running any more.
    platform::ScriptText("한");
    platform::ScriptTextEditing("", 0);
    platform::ScriptKey(kHanjaScancode, 1);
    platform::PumpPendingMessages(pWindow);
    EXPECT_EQ(Narrow(Box()->GetText()), "한");
    EXPECT_EQ(Box()->m_CaretIndex, 1u);
    EXPECT_EQ(Box()->m_Composing, 0u);
    // Input was started on this window, so it stops before the window is destroyed.
    platform::StopInput();
    platform::DestroyPlatformWindow(pWindow);
}

} // namespace ime_input_test
