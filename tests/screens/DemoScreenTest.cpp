// The demo screen built from content/demo by the data tool, loaded through the screen manager
// on the null rasterizer at 800 x 600 (a stand-in font under the demo font's name, plain
// controls for the 3-D kinds, which need the interface's model system) and driven by a short script of input: typing into the
// edit box, Tab between controls, a choice from the combo box, a click on the item list and the
// button's tooltip fading in.
#include "ControlFixture.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenItemList.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenSlider.h"
#include "screens/ScreenTooltip.h"

#include "K_Input/InputBindingSet.h"
#include "K_Input/K_Input.h"
#include "k_standard/K_TextTable.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "screens/ScreenLayer.h"
#include "support/FlatControlSet.h"
#include "support/RunCommand.h"

#include <SDL2/SDL_scancode.h>

#include <cstdlib>

namespace demo_screen_test {

using namespace control_fixture;
using flat_control_set::FlatControlSet;

// Printable ASCII, 6 pixels a character (the space 4) at 12 pixels; with hangul, also the
// accented letter and the Korean fixture's jamo cells, in which syllables are drawn.
FontSource AsciiFont(bool hangul = false) {
    // Every glyph shares the cell at the page's corner, since these tests measure text and never
    // look at pixels. Widths are stored twice, in pixels and as a fraction of a 256-pixel page: 6
    // pixels is 6 / 256.
    FontSourceFont font;
    font.pixelHeight = 12;
    font.glyphTextureHeight = 12.0f / 256.0f;
    font.pageNames.push_back(FontWriter::StoredName("Ascii_0.tga"));
    for (uint16_t c = 0x20; c < 0x7F; ++c) {
        const float width = c == 0x20 ? 4.0f : 6.0f;
        font.glyphs.push_back({0, c, width, width / 256.0f, 0.0f, 0.0f});
    }
    // The accented letter and the cells are added only on request. Text input keeps just what the
    // font can draw, so a case that types U+00E9 or hangul needs them, while the euro sign is left
    // out of both forms of the font.
    if (hangul) font.glyphs.push_back({0, 0xE9, 6.0f, 6.0f / 256.0f, 0.0f, 0.0f});
    if (hangul)
        for (uint16_t c = 0xAC00; c < 0xAC00 + 344; ++c)
            font.glyphs.push_back({0, c, 6.0f, 6.0f / 256.0f, 0.0f, 0.0f});
    FontSource set;
    // A fraction of the screen width: 0.0025 of 800 is 2 pixels, so a 6-pixel letter advances by
    // 8.
    set.letterSpacing = 0.0025f;
    set.lineSpacing = 0.01f;
    set.fonts.push_back(font);
    return set;
}

// GetNarrow may give null, and building a std::string from null is undefined, so null is read as
// empty text.
std::string Narrow(const K_String& text) {
    return text.GetNarrow() ? text.GetNarrow() : "";
}

class DemoScreenTest : public ControlTest {};

// Calls the screen's handlers directly, with positions as fractions of the screen and times passed
// to Update by hand, so no window, input layer or clock takes part. The steps build on each other:
// focus, the text and the times carry over from one to the next.
TEST_F(DemoScreenTest, TakesAScriptOfInput) {
    const std::string kdata = KDATA_PATH;
    const std::string demo = KAIDOMAR_DEMO_INTERFACE_DIR;
    // The layout, the text table and the font must all lie in the temporary folder before
    // LoadScreen runs. A non-zero exit from the data tool ends the test here rather than as a
    // puzzling load failure later.
    ASSERT_EQ(0, testing_support::RunCommand(kdata + " layout build " + demo + "/DemoScreen.ksr.src " +
                                             m_Dir.Native("DemoScreen.ksr")));
    ASSERT_EQ(0, testing_support::RunCommand(kdata + " text build " + demo + "/DemoScreen.ktE.txt " +
                                             m_Dir.Native("DemoScreen.ktE") + " >/dev/null"));
    const std::vector<uint8_t> font = FontWriter::Build(AsciiFont());
    m_Dir.WriteFile("DejaVuSans.kfr", std::string(font.begin(), font.end()));
    const char16_t language = K_GetTextTableLanguage();
    // The table language picks the text file by its last letter, so 'E' goes with DemoScreen.ktE.
    // The setting is global, which is why the old value is kept and put back at the end.
    K_SetTextTableLanguage(u'E');
    FlatControlSet types;
    // The control types are a global pointer to a local object here. They have to be in place
    // before LoadScreen creates the controls, and the previous set must return before this
    // function's locals are gone.
    ScreenControlTypes* previous = SetScreenControlTypes(&types);
    K_String path;
    path.SetWide(m_Dir.Engine("DemoScreen.ksr").c_str());
    ScreenHandle handle = LoadScreen(path);
    ASSERT_NE(handle, nullptr);
    K_Screen& screen = *GetScreen(handle);
    auto* edit = dynamic_cast<ScreenEditBox*>(screen.FindControl(103));
    auto* combo = dynamic_cast<ScreenComboBox*>(screen.FindControl(105));
    auto* items = dynamic_cast<ScreenItemList*>(screen.FindControl(108));
    auto* tip = dynamic_cast<ScreenTooltip*>(screen.FindElement(0));
    // A cast gives null both for a missing id and for a control of another class, so this one
    // check covers a changed layout and a changed type.
    ASSERT_TRUE(edit && combo && items && tip);
    EXPECT_EQ(combo->GetItemCount(), 3u);
    EXPECT_EQ(items->GetItemCount(), 3u);
    screen.ShowAllControls();
    screen.EnableAllControls();
    // Static because the callbacks are plain function pointers: a lambda that captures a local
    // would not convert to one. Being static it outlives the test body, so it is cleared for
    // repeated runs in one process.
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    screen.m_OnEditChanged.control = [](ScreenControl*, K_Screen*) { s_Calls.push_back("edit"); };
    screen.m_Callbacks[kScreenDropDownClosed].control = [](ScreenControl*, K_Screen*) { s_Calls.push_back("closed"); };
    screen.m_Callbacks[kScreenItemListClicked].control = [](ScreenControl*, K_Screen*) { s_Calls.push_back("item"); };
    screen.m_Callbacks[kScreenTooltipShown].tooltip = [](ScreenElement*, ScreenControl*, K_Screen*) {
        s_Calls.push_back("tip");
    };

    // Typing into the edit box, then a Backspace.
    screen.OnLeftDown(0.1f, 0.27f, 0);
    screen.OnLeftUp(0.1f, 0.27f, 0);
    ASSERT_EQ(screen.m_pFocused, edit);
    // Each of the seven characters runs the edit callback once and the Backspace once more, which
    // makes the eight "edit" entries expected at the end.
    for (char c : std::string("Rice 42")) screen.OnCharacter(uint16_t(c));
    screen.OnBackspace(0);
    EXPECT_EQ(Narrow(edit->GetText()), "Rice 4");
    screen.Update(100, 0);
    // Tab to the list box (tab index 3) and back.
    screen.OnTab(0);
    EXPECT_EQ(screen.m_pFocused, screen.FindControl(104));
    // Shift reverses the direction. Neither Tab adds an entry to s_Calls, as moving the focus
    // changes no text.
    screen.OnTab(kModShift);
    EXPECT_EQ(screen.m_pFocused, edit);
    // The combo box opens on a click; a release on its third row takes "Hard".
    screen.OnLeftDown(0.8f, 0.27f, 0);
    screen.OnLeftUp(0.8f, 0.27f, 0);
    EXPECT_TRUE(combo->IsOpen());
    screen.Update(200, 0);
    screen.OnLeftDown(0.8f, 0.44f, 0);
    screen.OnLeftUp(0.8f, 0.44f, 0);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(Narrow(combo->m_Text.GetText()), "Hard");
    // The item list's second item, under the first.
    screen.OnLeftDown(0.75f, 0.5f, 0);
    screen.OnLeftUp(0.75f, 0.5f, 0);
    EXPECT_EQ(items->GetSelection(), 1);
    // Resting on the button: its tooltip waits half a second and fades in over 150 ms.
    screen.TrackMouseAt(0.5f, 0.09f, 0);
    // The tooltip's wait counts from this update, the first after the pointer came to rest: the
    // half second is over at 1500 and the 150 ms fade at 1650. Times given to Update must keep
    // rising from the 100 and 200 used above.
    screen.Update(1000, 0);
    EXPECT_FALSE(tip->IsVisible());
    screen.Update(1500, 0);
    screen.Update(1650, 0);
    EXPECT_EQ(tip->GetState(), uint32_t(ScreenTooltip::kShown));
    ASSERT_EQ(tip->m_Lines.size(), 1u);
    EXPECT_EQ(Narrow(tip->m_Lines[0].GetText()), "A tip");
    // The order matters as well as the counts: one shared list shows that the combo box closed
    // before the item was clicked and that the tooltip came last.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"edit", "edit", "edit", "edit", "edit", "edit", "edit", "edit",
                                                  "closed", "item", "tip"}));
    // The screen goes first, while the control types it was built with are still installed. The
    // fixture's TearDown then clears the font sets and shuts the rasterizer down.
    ReleaseScreen(handle);
    SetScreenControlTypes(previous);
    K_SetTextTableLanguage(language);
}

// SDL events pushed into the platform window (dummy driver, a manual clock) reach the demo
// screen through UpdateInput and a binding context that forwards keys, buttons, the wheel and
// characters to a screen layer, as the in-game interface does. Each case starts from a freshly
// loaded screen and gives the state after and the callbacks in order.
namespace binding {

// The layer that the binding callbacks forward to. They are plain functions bound with a null user
// pointer, so they find it here. It is borrowed from the running case, set before input starts and
// reset once input has been shut down.
ScreenLayer* g_pLayer = nullptr;
std::vector<std::string> g_Calls;

// Key numbers as the input system reports them to Key, not SDL scancodes. The script sends
// SDL_SCANCODE_TAB, for instance, and Key receives 15, so the translation between the two is
// exercised as well.
constexpr uint32_t kTab = 15, kEnter = 28, kBackspace = 14, kLeft = 203, kRight = 205,
                   kUp = 200, kDown = 208, kHome = 199, kEnd = 207, kA = 30, kX = 45, kC = 46,
                   kV = 47;

// Acts on presses, with Enter the one key whose release counts too: a focused button goes down on
// the press and clicks on the release. Other bound releases arrive here and are dropped. The layer
// must be set, as it is used unchecked.
void Key(uint32_t key, int isDown, uint32_t modifiers, void*) {
    ScreenLayer& layer = *g_pLayer;
    if (!isDown) {
        if (key == kEnter) layer.OnEnterUp();
        return;
    }
    switch (key) {
    case kTab: layer.OnTab(modifiers); break;
    case kEnter: layer.OnEnterDown(modifiers); break;
    case kBackspace: layer.OnBackspace(modifiers); break;
    case kLeft: layer.OnLeft(modifiers); break;
    case kRight: layer.OnRight(modifiers); break;
    case kUp: layer.OnUp(modifiers); break;
    case kDown: layer.OnDown(modifiers); break;
    case kHome: layer.OnHome(modifiers); break;
    case kEnd: layer.OnEnd(modifiers); break;
    // The clipboard keys, with Ctrl held.
    case kA: layer.OnSelectAll(); break;
    case kX: layer.OnCut(); break;
    case kC: layer.OnCopy(); break;
    case kV: layer.OnPaste(); break;
    default: break;
    }
}
// The second press of a double click comes as its own kind in place of a down, so anything that is
// neither down nor up is taken as a double click. Positions are window pixels, unlike the
// fractions that K_Screen's handlers take.
void Button(uint32_t, uint32_t kind, int32_t x, int32_t y, uint32_t modifiers, void*) {
    if (kind == kInputDown) g_pLayer->OnLeftDown(x, y, modifiers);
    else if (kind == kInputUp) g_pLayer->OnLeftUp(x, y, modifiers);
    else g_pLayer->OnLeftDoubleClick(x, y, modifiers);
}
void Motion(int32_t x, int32_t y, int32_t notches, int, int, int, uint32_t modifiers, void*) {
    // Zero notches means the pointer merely moved. The position is forwarded in both cases, so a
    // wheel turn also refreshes where the layer believes the pointer to be.
    if (notches) g_pLayer->OnWheel(notches);
    g_pLayer->OnMouseMove(x, y, modifiers);
}
// Control characters come from their keys.
void Character(uint16_t unit, void*) {
    // Tab, Enter and Backspace can also produce characters below 0x20, and passing those on would
    // handle one key press twice. The units are UTF-16, so a character outside the BMP arrives as
    // two calls, one for each surrogate.
    if (unit >= 0x20) g_pLayer->OnCharacter(unit);
}

// Wires the functions above to one binding context and makes it current. The nine navigation keys
// are bound with and without Shift, for press and release: 9 x 2 x 2 = 36 bindings, so a Shift
// press still finds its key.
class Context : public InputBindingSet {
public:
    static constexpr uint32_t kId = 1;
    Context() {
        for (uint32_t key : {kTab, kEnter, kBackspace, kLeft, kRight, kUp, kDown, kHome, kEnd})
            for (uint32_t mask : {0u, uint32_t(kModShift)})
                for (uint32_t kind : {kInputDown, kInputUp}) BindKey(kId, key, kind, mask, Key, nullptr);
        // Only the press with Ctrl held is bound. Key does not look at the modifier for these
        // letters, so this mask alone keeps a plain 'a' from selecting everything.
        for (uint32_t key : {kA, kX, kC, kV}) BindKey(kId, key, kInputDown, kModCtrl, Key, nullptr);
        for (uint32_t kind : {kInputUp, kInputDown, kInputDoubleClick})
            BindMouseButton(kId, 0, kind, Button, nullptr);
        BindCharacter(kId, Character, nullptr);
        BindWheel(kId, Motion, nullptr);
        SetContext(kId);
    }
};

// The link between the window and the input system: pumping messages calls this, and UpdateInput
// later hands out what was gathered. Without it the scripted events would stop at the window.
int64_t InputProc(PlatformWindow* window, const platform::WindowMessage& message, void*) {
    HandleInputMessage(window, message);
    return 0;
}

enum StepKind { kKeyStep, kClickStep, kTextStep, kWheelStep, kMoveStep, kWaitStep, kDownStep, kUpStep };
// One scripted action, whose a and b depend on the kind: scancode and held modifiers for a key,
// click count and held modifiers for a click, notches for the wheel, milliseconds for a wait. x
// and y are fractions of the screen. text is borrowed, so it has to outlive the step; the cases
// pass literals.
struct Step {
    StepKind kind;
    int a = 0, b = 0;
    float x = 0.0f, y = 0.0f;
    const char* text = nullptr;
};
// Modifier keys held around a step.
constexpr int kShiftHeld = 1, kCtrlHeld = 2;
// A key press and release (with Shift or Ctrl held when asked).
Step Press(int scancode, int held = 0) { return {kKeyStep, scancode, held}; }
// A click at a point of the screen, in fractions; clicks 2 a double click's second press.
Step Click(float x, float y, int clicks = 1, int held = 0) { return {kClickStep, clicks, held, x, y}; }
Step Type(const char* utf8) { return {kTextStep, 0, 0, 0, 0, utf8}; }
Step Wheel(int notches, float x, float y) { return {kWheelStep, notches, 0, x, y}; }
Step Move(float x, float y) { return {kMoveStep, 0, 0, x, y}; }
Step Wait(int ms) { return {kWaitStep, ms}; }
// The left button pressed or let go where the pointer is moved to.
Step Down(float x, float y) { return {kDownStep, 0, 0, x, y}; }
Step Up(float x, float y) { return {kUpStep, 0, 0, x, y}; }

// A script and the state expected after it. The trailing fields have defaults, so a case that
// leaves them out still checks that the slider stayed at 0 and the check box unticked.
struct Case {
    const char* name;
    std::vector<Step> steps;
    uint32_t focused; // layout id, 0 none
    const char* edit;
    // Empty means the combo box's text is not compared, not that it must be empty.
    const char* combo;
    // -1 means nothing is selected.
    int32_t item;
    std::vector<std::string> calls;
    uint32_t slider = 0; // its value, of 11 steps
    bool checked = false; // the check box
    void (*prepare)(K_Screen&) = nullptr; // before the first step
};

constexpr uint32_t kButtonId = 101, kEditId = 103;
// With both controls highlighted, the case's opening click cannot focus the edit box. The typed
// letter then has nowhere to go, and the case expects empty text, no callbacks and no focus.
void HighlightButtonAndEdit(K_Screen& screen) {
    screen.FindControl(kButtonId)->HighlightOn();
    screen.FindControl(kEditId)->HighlightOn();
}
void ComposeInEdit(K_Screen& screen) {
    dynamic_cast<ScreenEditBox*>(screen.FindControl(kEditId))->SetComposing(1);
}
void TextOnClipboard(K_Screen&) {
    // The text is 1, a euro sign, 2, a hangul syllable and 3. The literal is split because a hex
    // escape takes in every hex digit that follows: "\xAC2" would be read as one escape, not as a
    // byte and a '2'.
    platform::SetClipboardText("1\xE2\x82\xAC" "2\xED\x95\x9C" "3");
}

} // namespace binding

// Runs each case through the whole path: scripted events, the window's messages, InputProc,
// UpdateInput, the binding callbacks, the layer and the screen. The window and the clock are
// shared by all cases, while the screen, layer, input system and context are made anew for each.
TEST_F(DemoScreenTest, SdlEventsReachTheScreenThroughABindingContext) {
    using namespace binding;
    const std::string kdata = KDATA_PATH;
    const std::string demo = KAIDOMAR_DEMO_INTERFACE_DIR;
    ASSERT_EQ(0, testing_support::RunCommand(kdata + " layout build " + demo + "/DemoScreen.ksr.src " +
                                             m_Dir.Native("DemoScreen.ksr")));
    ASSERT_EQ(0, testing_support::RunCommand(kdata + " text build " + demo + "/DemoScreen.ktE.txt " +
                                             m_Dir.Native("DemoScreen.ktE") + " >/dev/null"));
    const std::vector<uint8_t> font = FontWriter::Build(AsciiFont(true));
    m_Dir.WriteFile("DejaVuSans.kfr", std::string(font.begin(), font.end()));
    const char16_t language = K_GetTextTableLanguage();
    K_SetTextTableLanguage(u'E');
    FlatControlSet types;
    ScreenControlTypes* previous = SetScreenControlTypes(&types);
    // SDL reads this when its video part starts, so it must be set before the window is created.
    // The dummy driver needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    PlatformWindow* window =
        platform::CreatePlatformWindow("Kaidomar", 0, 0, 800, 600, platform::kWindowBorderless);
    ASSERT_NE(window, nullptr);
    platform::SetWindowProc(window, InputProc, nullptr);
    // Time moves only when the script advances it, so results do not depend on the machine's
    // speed. It runs on from case to case and is not set back to 1000.
    platform::ManualClock clock;
    clock.SetMilliseconds(1000);
    platform::ClockSource* previousClock = platform::SetClockSource(&clock);

    constexpr uint32_t kEdit = 103, kCombo = 105;
    // The "edit" counts follow from the units sent. In the first case "Ri" and the accented letter
    // make 3, the syllable 1, the surrogate pair 2, "x" 1 and Backspace 1: 8 in all.
    const Case cases[] = {
        {"typing committed text, accented and Hangul; a non-BMP character and Backspace",
         {Click(0.1f, 0.27f), Type("Ri\xC3\xA9"), Type("\xED\x95\x9C"), Type("\xF0\x9F\x98\x80"),
          Type("x"), Press(SDL_SCANCODE_BACKSPACE)},
         // Every unit offered runs the callback, the two refused halves of the pair too.
         kEdit, "Ri\xC3\xA9\xED\x95\x9C", "", -1,
         {"edit", "edit", "edit", "edit", "edit", "edit", "edit", "edit"}},
        {"Tab to the list box and Shift+Tab back",
         {Click(0.1f, 0.27f), Press(SDL_SCANCODE_TAB), Press(SDL_SCANCODE_TAB, 1)},
         kEdit, "", "", -1, {}},
        {"arrows stay in the edit box",
         {Click(0.1f, 0.27f), Type("ab"), Press(SDL_SCANCODE_LEFT), Type("c")},
         kEdit, "acb", "", -1, {"edit", "edit", "edit"}},
        {"the combo box opens on a click and a click on its third row takes it",
         {Click(0.8f, 0.27f), Wait(100), Click(0.8f, 0.44f)},
         kCombo, "", "Hard", -1, {"closed"}},
        {"a click on the item list's second item",
         {Click(0.75f, 0.5f)},
         108, "", "", 1, {"item"}},
        {"a drag held on the slider follows the pointer off the control until the release",
         {Down(0.38f, 0.45f), Move(0.5f, 0.45f), Move(0.95f, 0.9f), Up(0.95f, 0.9f), Move(0.4f, 0.45f)},
         // The last move, after the release, leaves the value where the drag ended.
         107, "", "", -1, {"slider", "slider", "slider", "slider", "slider"}, 10},
        {"Tab on from the edit box over the list and combo boxes to the check box; Enter ticks it",
         {Click(0.1f, 0.27f), Press(SDL_SCANCODE_TAB), Press(SDL_SCANCODE_TAB), Press(SDL_SCANCODE_TAB),
          Press(SDL_SCANCODE_RETURN)},
         106, "", "", -1, {}, 0, true},
        {"Enter on the focused button presses it; its release clicks",
         {Click(0.1f, 0.27f), Press(SDL_SCANCODE_TAB, kShiftHeld), Press(SDL_SCANCODE_RETURN)},
         kButtonId, "", "", -1, {"pressed", "released", "clicked"}},
        {"Enter opens the combo box, Down takes its first item, again the next, and Enter closes it",
         {Click(0.1f, 0.27f), Press(SDL_SCANCODE_TAB), Press(SDL_SCANCODE_TAB), Press(SDL_SCANCODE_RETURN),
          Press(SDL_SCANCODE_DOWN), Press(SDL_SCANCODE_DOWN), Press(SDL_SCANCODE_RETURN)},
         kCombo, "", "Normal", -1, {"closed"}},
        {"highlighted controls take neither a click nor the focus",
         {Click(0.1f, 0.27f), Type("a"), Click(0.51f, 0.09f)},
         0, "", "", -1, {}, 0, false, HighlightButtonAndEdit},
        {"a double click selects the word under it; typing replaces it",
         {Click(0.1f, 0.27f), Type("rice water"), Click(0.065f, 0.27f), Click(0.065f, 0.27f, 2), Type("X")},
         kEdit, "X water", "", -1, std::vector<std::string>(11, "edit")},
        {"Ctrl+click selects the word; Shift+click stretches a selection to the end",
         {Click(0.1f, 0.27f), Type("rice water"), Click(0.065f, 0.27f, 1, kCtrlHeld), Type("X"),
          Click(0.065f, 0.27f), Click(0.32f, 0.27f, 1, kShiftHeld), Type("Y")},
         kEdit, "Y", "", -1, std::vector<std::string>(12, "edit")},
        {"Shift+arrows select by keys",
         {Click(0.1f, 0.27f), Type("rice"), Press(SDL_SCANCODE_LEFT, kShiftHeld),
          Press(SDL_SCANCODE_LEFT, kShiftHeld), Type("ch"), Press(SDL_SCANCODE_HOME, kShiftHeld), Type("b")},
         kEdit, "b", "", -1, std::vector<std::string>(7, "edit")},
        {"Copy and Paste through the system clipboard; Cut empties the box and tells of it",
         {Click(0.1f, 0.27f), Type("rice"), Press(SDL_SCANCODE_A, kCtrlHeld), Press(SDL_SCANCODE_C, kCtrlHeld),
          Press(SDL_SCANCODE_END), Press(SDL_SCANCODE_V, kCtrlHeld), Press(SDL_SCANCODE_A, kCtrlHeld),
          Press(SDL_SCANCODE_X, kCtrlHeld), Press(SDL_SCANCODE_V, kCtrlHeld)},
         // The cut took the pasted "ricerice" to the clipboard.
         kEdit, "ricerice", "", -1, std::vector<std::string>(7, "edit")},
        {"a paste keeps only the characters the font draws",
         {Click(0.1f, 0.27f), Press(SDL_SCANCODE_V, kCtrlHeld)},
         // The font has no euro sign.
         kEdit, "12\xED\x95\x9C" "3", "", -1, {"edit"}, 0, false, TextOnClipboard},
        {"a drag past the right edge takes one more character a frame",
         {Click(0.1f, 0.27f), Type("abcdefghijklmnopqrstuvwxyz0123"), Press(SDL_SCANCODE_HOME),
          Down(0.065f, 0.27f), Move(0.4f, 0.27f), Wait(20), Wait(20), Wait(20), Up(0.4f, 0.27f),
          Type("Z")},
         // One a frame: 17 characters selected after the first wait, 19 after the third.
         kEdit, "Ztuvwxyz0123", "", -1, std::vector<std::string>(31, "edit")},
        {"a drag past the left edge takes one more character a frame",
         {Click(0.1f, 0.27f), Type("abcdefghijklmnopqrstuvwxyz0123"), Down(0.32f, 0.27f), Move(0.0f, 0.27f), Wait(20),
          Wait(20), Wait(20), Up(0.0f, 0.27f), Type("Z")},
         kEdit, "abcdefghijkZ", "", -1, std::vector<std::string>(31, "edit")},
        {"Backspace does nothing while the input method composes",
         {Click(0.1f, 0.27f), Type("ab"), Press(SDL_SCANCODE_BACKSPACE)},
         // The callback still runs, as after every Backspace.
         kEdit, "ab", "", -1, {"edit", "edit", "edit"}, 0, false, ComposeInEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        K_String path;
        path.SetWide(m_Dir.Engine("DemoScreen.ksr").c_str());
        // A fresh load for each case keeps text, focus and selections from leaking into the next
        // one.
        ScreenHandle handle = LoadScreen(path);
        ASSERT_NE(handle, nullptr);
        K_Screen& screen = *GetScreen(handle);
        screen.ShowAllControls();
        screen.EnableAllControls();
        g_Calls.clear();
        screen.m_OnEditChanged.control = [](ScreenControl*, K_Screen*) { g_Calls.push_back("edit"); };
        screen.m_Callbacks[kScreenDropDownClosed].control = [](ScreenControl*, K_Screen*) {
            g_Calls.push_back("closed");
        };
        screen.m_Callbacks[kScreenItemListClicked].control = [](ScreenControl*, K_Screen*) {
            g_Calls.push_back("item");
        };
        screen.m_Callbacks[kScreenSliderDragged].control = [](ScreenControl*, K_Screen*) {
            g_Calls.push_back("slider");
        };
        screen.m_Callbacks[kScreenPressed].control = [](ScreenControl*, K_Screen*) { g_Calls.push_back("pressed"); };
        screen.m_Callbacks[kScreenReleased].control = [](ScreenControl*, K_Screen*) {
            g_Calls.push_back("released");
        };
        screen.m_Callbacks[kScreenClicked].control = [](ScreenControl*, K_Screen*) { g_Calls.push_back("clicked"); };
        // Runs with the controls shown and enabled and the callbacks set, but before input starts,
        // so its changes are in force for the first step.
        if (c.prepare) c.prepare(screen);
        auto* slider = dynamic_cast<ScreenSlider*>(screen.FindControl(107));
        ASSERT_NE(slider, nullptr);
        // Eleven steps give the values 0 to 10, which is why the drag beyond the right end is
        // expected to stop at 10.
        slider->SetStepCount(11);
        ScreenLayer layer;
        ASSERT_TRUE(layer.PushScreen(handle));
        g_pLayer = &layer;
        // Delivers whatever is still waiting from the window's creation or the previous case, so
        // that it does not turn up among this case's events.
        platform::PumpPendingMessages(window);
        ASSERT_EQ(InitInput(nullptr, window, 64), 1);
        Context context;
        // One frame, in the order the path needs: pumping gathers the events, UpdateInput turns
        // them into callbacks on the layer, and Render shows their effect. Rendering first would
        // leave each step's hover and drag work one frame behind.
        auto frame = [&] {
            platform::PumpPendingMessages(window);
            UpdateInput();
            layer.Render(clock.ReadMilliseconds()); // hover tracking and drags, then the draw
        };
        auto hold = [](int held, int down) {
            if (held & kShiftHeld) platform::ScriptKey(SDL_SCANCODE_LSHIFT, down);
            if (held & kCtrlHeld) platform::ScriptKey(SDL_SCANCODE_LCTRL, down);
        };
        for (const Step& step : c.steps) {
            // Window pixels, truncated: (0.75, 0.5) becomes (600, 300).
            const int32_t px = int32_t(step.x * 800.0f), py = int32_t(step.y * 600.0f);
            switch (step.kind) {
            case kKeyStep:
                // All four events go into one frame. Keys are matched in the order they were
                // queued, so the modifier's press has to come before the key and its release
                // after.
                hold(step.b, 1);
                platform::ScriptKey(step.a, 1);
                platform::ScriptKey(step.a, 0);
                hold(step.b, 0);
                break;
            case kClickStep:
                // A held modifier reaches the mouse from the frame after its key went down.
                if (step.b) {
                    hold(step.b, 1);
                    // An extra frame without any clock advance, so a modified click takes two
                    // frames but no more time than a plain one.
                    frame();
                }
                // The pointer is moved first so that the press lands on a control the pointer has
                // already reached.
                platform::ScriptMouseMotion(px, py);
                platform::ScriptMouseButton(0, 1, step.a, px, py);
                platform::ScriptMouseButton(0, 0, step.a, px, py);
                hold(step.b, 0);
                break;
            case kTextStep: platform::ScriptText(step.text); break;
            case kWheelStep:
                platform::ScriptMouseMotion(px, py);
                platform::ScriptMouseWheel(float(step.a));
                break;
            case kMoveStep: platform::ScriptMouseMotion(px, py); break;
            // Adds to the 20 ms that follow every step: after Wait(100) the next frame comes 120
            // ms after the last one.
            case kWaitStep: clock.Advance(uint32_t(step.a)); break;
            case kDownStep:
                platform::ScriptMouseMotion(px, py);
                // No release is sent, so the button stays down over the following steps until an
                // Up step. Moves in between are therefore drags.
                platform::ScriptMouseButton(0, 1, 1, px, py);
                break;
            case kUpStep:
                platform::ScriptMouseMotion(px, py);
                platform::ScriptMouseButton(0, 0, 1, px, py);
                break;
            }
            // Exactly one frame ends each step, and the edge-drag cases count on it: every frame
            // with the pointer past the edge selects one more character. The right-edge case
            // reaches 19, 'a' to 's', and typing Z leaves "Ztuvwxyz0123".
            frame();
            clock.Advance(20);
        }
        auto* edit = dynamic_cast<ScreenEditBox*>(screen.FindControl(kEdit));
        auto* combo = dynamic_cast<ScreenComboBox*>(screen.FindControl(kCombo));
        auto* items = dynamic_cast<ScreenItemList*>(screen.FindControl(108));
        ASSERT_TRUE(edit && combo && items);
        // An id of 0 expects no focused control at all, so it is compared with null instead of
        // being looked up.
        EXPECT_EQ(screen.m_pFocused, c.focused ? screen.FindControl(c.focused) : nullptr);
        EXPECT_EQ(Narrow(edit->GetText()), c.edit);
        if (*c.combo) {
            EXPECT_EQ(Narrow(combo->m_Text.GetText()), c.combo);
        }
        // Holds for every case, so a script that opens the combo box must also close it.
        EXPECT_FALSE(combo->IsOpen());
        EXPECT_EQ(items->GetSelection(), c.item);
        // Compares order and number. In the clipboard case the seven entries are four letters, a
        // paste, the cut and the second paste; copying and selecting add none.
        EXPECT_EQ(g_Calls, c.calls);
        EXPECT_EQ(slider->GetValue(), c.slider);
        auto* check = dynamic_cast<ScreenCheckBox*>(screen.FindControl(106));
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->IsChecked(), c.checked);
        // Input stops first, so no callback can run once g_pLayer is null. The layer then lets go
        // of the screen before the handle is released, so it never holds a released screen.
        ShutdownInput();
        g_pLayer = nullptr;
        layer.Clear();
        ReleaseScreen(handle);
    }
    // The clock source points at a local object, so the previous one has to be back before this
    // function returns.
    platform::SetClockSource(previousClock);
    platform::DestroyPlatformWindow(window);
    SetScreenControlTypes(previous);
    K_SetTextTableLanguage(language);
}

} // namespace demo_screen_test
