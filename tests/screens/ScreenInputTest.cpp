/*
 * Plays short scripts of input words into a K_Screen and compares what happened, line by line,
 * with an expected list. The screen's callbacks and the test controls write to the same Log(), so
 * a comparison fixes the order between the two and not just which calls came. The fixture builds
 * the screen from layout records made in memory, sets the callbacks and empties the log; Run()
 * then turns script words into calls on the screen. Focus, held buttons, highlights and the
 * tooltip live on in the screen from one Run() to the next, so a test has to clear the log, and
 * sometimes the state, between steps.
 */
#include "screens/K_Screen.h"

#include "K_Input/K_Input.h"
#include "ScreenTestControls.h"

#include <gtest/gtest.h>

#include <sstream>

namespace screen_input_test {

using namespace screen_test;

// The callback is not told which slot it was called from, so the slot number is a template
// argument and each slot gets a function of its own: OnControl<15> called for button A logs "cb15
// A".
template <int N> void OnControl(ScreenControl* control, K_Screen*) {
    Log().push_back("cb" + std::to_string(N) + " " + NameOf(control));
}
template <int N> void OnScreen(K_Screen*) { Log().push_back("cb" + std::to_string(N)); }
template <int N> void OnPointer(float, float, uint32_t, K_Screen*) {
    Log().push_back("cb" + std::to_string(N));
}
void OnEditWheel(ScreenControl* control, int32_t notches, K_Screen*) {
    Log().push_back("cb21 " + NameOf(control) + " " + std::to_string(notches));
}
// The code unit is logged as a decimal number, not as a character: the script "char 65" gives
// "cb33 65".
void OnCharacter(uint16_t unit, K_Screen*) { Log().push_back("cb33 " + std::to_string(unit)); }
// The hovered control is logged as it is at the time of the call, which need not be the one the
// tooltip was started for: the tooltip test starts it on A and ends with "cb28 0 L".
void OnTooltip27(ScreenElement* element, ScreenControl* hovered, K_Screen*) {
    Log().push_back("cb27 " + std::to_string(element->m_Id) + " " + NameOf(hovered));
}
void OnTooltip28(ScreenElement* element, ScreenControl* hovered, K_Screen*) {
    Log().push_back("cb28 " + std::to_string(element->m_Id) + " " + NameOf(hovered));
}

// Every callback of the screen set to one that records it.
void RecordAll(K_Screen& screen) {
    ScreenCallback* cb = screen.m_Callbacks;
    cb[3].screen = OnScreen<3>;
    cb[4].screen = OnScreen<4>;
    cb[5].control = OnControl<5>;
    cb[6].control = OnControl<6>;
    cb[7].pointer = OnPointer<7>;
    cb[8].pointer = OnPointer<8>;
    cb[9].pointer = OnPointer<9>;
    cb[10].pointer = OnPointer<10>;
    cb[11].pointer = OnPointer<11>;
    cb[12].pointer = OnPointer<12>;
    cb[13].pointer = OnPointer<13>;
    cb[14].control = OnControl<14>;
    cb[15].control = OnControl<15>;
    cb[16].control = OnControl<16>;
    cb[17].screen = OnScreen<17>;
    cb[18].screen = OnScreen<18>;
    cb[19].screen = OnScreen<19>;
    cb[20].screen = OnScreen<20>;
    cb[21].wheel = OnEditWheel;
    cb[22].control = OnControl<22>;
    cb[23].control = OnControl<23>;
    cb[24].control = OnControl<24>;
    cb[25].control = OnControl<25>;
    cb[26].control = OnControl<26>;
    cb[27].tooltip = OnTooltip27;
    cb[28].tooltip = OnTooltip28;
    cb[33].character = OnCharacter;
    cb[34].control = OnControl<34>;
    cb[35].control = OnControl<35>;
    // 99 is not an index into m_Callbacks. It only marks this separate member in the log, as
    // "cb99".
    screen.m_OnEditChanged.control = OnControl<99>;
}

// Four enabled controls: buttons A (tab 2) and B (tab 1, overlapping A's lower right and
// enabled after it), label L (no tab index, away from the others), combo box D (tab 3) and
// edit box E (no tab index).
// Button A shows tooltip element 0.
class ScreenInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test types go in before Load(), which makes the controls from the records. The
        // previous set is kept for TearDown() to put back.
        m_Previous = SetScreenControlTypes(&m_Types);
        LayoutFile file;
        file.m_Version = 1;
        // After the name come x, y, width, height and the id; the last two numbers are the tab
        // index and the tooltip element. A spans 0 to 0.5 both ways and B 0.25 to 0.75, so the
        // scripts' point (0.1, 0.1) hits A alone while (0.4, 0.4) lies in both.
        file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"A", 0.0f, 0.0f, 0.5f, 0.5f, 1, 0, 2, 0}));
        file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {"B", 0.25f, 0.25f, 0.5f, 0.5f, 2, 0, 1}));
        file.m_Lists[ListOf(2)].push_back(Record(ListOf(2), {"L", 0.8f, 0.8f, 0.1f, 0.1f, 3}));
        file.m_Lists[ListOf(5)].push_back(Record(ListOf(5), {"D", 0.0f, 0.8f, 0.2f, 0.1f, 4, 0, 3}));
        file.m_Lists[ListOf(3)].push_back(Record(ListOf(3), {"E", 0.5f, 0.8f, 0.2f, 0.1f, 5}));
        file.m_Lists[ListOf(LayoutFile::kTooltipList)].push_back(TooltipRecord(0));
        K_String path;
        path.SetWide(u"Menu.ksr");
        ASSERT_TRUE(m_Screen.Load(file, path));
        // The order of the ids matters: B is enabled after A and therefore wins where they
        // overlap.
        for (uint32_t id : {1u, 2u, 3u, 4u, 5u}) m_Screen.EnableControl(m_Screen.FindControlHandle(id));
        RecordAll(m_Screen);
        // Comes last, so that nothing logged while loading and enabling shows up in a test's first
        // comparison.
        Log().clear();
    }
    // The screen is cleared while m_Types is still installed and alive. Members are destroyed in
    // reverse order of declaration, so without this m_Types would be gone before m_Screen. The log
    // is shared between tests and is emptied too.
    void TearDown() override {
        m_Screen.Clear();
        SetScreenControlTypes(m_Previous);
        Log().clear();
    }
    // Finds a control by its layout name, or returns null. A misspelt name after "focus" would
    // thus reach SetFocus() as null, which removes the focus instead of reporting an error.
    RecordingControl* Control(const std::string& name) {
        for (auto* node = m_Screen.m_All.GetHeadNode(); node; node = node->m_pNext)
            if (NameOf(node->m_Data) == name) return static_cast<RecordingControl*>(node->m_Data);
        return nullptr;
    }
    // Runs a script of input words: "down X Y", "up X Y", "dbl X Y", "rdown X Y", "hover X Y",
    // "wheel N", "char U", "tab", "stab", "enter", "enterup", "esc", "left", "right", "up",
    // "down", "bs", "paste", "focus NAME", "highlight NAME", "open"/"closed" (what the combo
    // box's next steps report), "draw T".
    void Run(const std::string& script) {
        std::istringstream in(script);
        std::string word;
        while (in >> word) {
            float x = 0, y = 0;
            // "down" and "up" are mouse words only when one space and a digit follow; otherwise
            // they are the arrow keys. "up 0.1 0.1" releases the button, while the "up" ending
            // "focus A right up" is a key. A coordinate therefore has to start with a digit, as
            // 0.5 does and -0.5 or .5 does not. At the end of the script peek() gives no space, so
            // PeekAfterSpace() is not called.
            if (word == "down" && in.peek() == ' ' && isdigit(PeekAfterSpace(in))) {
                in >> x >> y;
                m_Screen.OnLeftDown(x, y, 0);
            } else if (word == "up" && in.peek() == ' ' && isdigit(PeekAfterSpace(in))) {
                in >> x >> y;
                m_Screen.OnLeftUp(x, y, 0);
            } else if (word == "dbl") {
                in >> x >> y;
                m_Screen.OnLeftDoubleClick(x, y, 0);
            } else if (word == "rdown") {
                in >> x >> y;
                m_Screen.OnRightDown(x, y, 0);
            } else if (word == "hover") {
                in >> x >> y;
                m_Screen.TrackMouseAt(x, y, 0);
            } else if (word == "wheel") {
                int32_t notches = 0;
                in >> notches;
                m_Screen.OnWheel(notches);
            } else if (word == "char") {
                uint32_t unit = 0;
                in >> unit;
                m_Screen.OnCharacter(uint16_t(unit));
            } else if (word == "tab") {
                m_Screen.OnTab(0);
            } else if (word == "stab") {
                m_Screen.OnTab(kModLeftShift);
            } else if (word == "enter") {
                m_Screen.OnEnterDown(0);
            } else if (word == "enterup") {
                m_Screen.OnEnterUp();
            } else if (word == "esc") {
                m_Screen.OnEscape();
            } else if (word == "left") {
                m_Screen.OnLeft(0);
            } else if (word == "right") {
                m_Screen.OnRight(0);
            } else if (word == "up") {
                m_Screen.OnUp(0);
            } else if (word == "down") {
                m_Screen.OnDown(0);
            } else if (word == "bs") {
                m_Screen.OnBackspace();
            } else if (word == "paste") {
                m_Screen.OnPaste();
            } else if (word == "focus") {
                in >> word;
                m_Screen.SetFocus(Control(word));
            } else if (word == "highlight") {
                in >> word;
                m_Screen.HighlightControlObject(Control(word));
            } else if (word == "open") {
                // The result stays set for the steps that follow until "closed" or the reset
                // between cases, so the word has to stand before the input it is meant for.
                m_Types.m_StepResult = kStepOpen;
            } else if (word == "closed") {
                m_Types.m_StepResult = 0;
            } else if (word == "draw") {
                uint32_t time = 0;
                in >> time;
                m_Screen.StepTooltip(time);
            } else {
                // Does not stop the script: the failure is recorded and reading goes on with the
                // next word.
                ADD_FAILURE() << "unknown word " << word;
            }
        }
    }
    // Looks one character past the space and seeks back, so the caller can still read the
    // coordinates or the next word from the same place.
    static int PeekAfterSpace(std::istringstream& in) {
        const std::streampos at = in.tellg();
        in.get();
        const int next = in.peek();
        in.seekg(at);
        return next;
    }

    K_Screen m_Screen;
    TestTypes m_Types;
    ScreenControlTypes* m_Previous = nullptr;
};

TEST_F(ScreenInputTest, CallsBackInTheOrderOfTheInput) {
    using Lines = std::vector<std::string>;
    // Tab indices are B 1, A 2 and D 3, which explains the focus moves: Tab from nothing takes B,
    // Shift+Tab from B wraps to D, and Left twice from A goes to B and then D. A missing line
    // counts as much as a present one: "cb14" is absent when the button is released off A, and
    // also when B is highlighted between Enter going down and up.
    const struct Case {
        const char* what;
        const char* script;
        Lines calls;
    } cases[] = {
        {"a click on a button", "down 0.1 0.1 up 0.1 0.1",
         {"cb7", "A gained", "A hover on", "cb5 A", "A press", "cb15 A", "cb8", "A release",
          "cb16 A", "cb14 A"}},
        {"pressed on, released off", "down 0.1 0.1 hover 0.9 0.1 up 0.9 0.1",
         {"cb7", "A gained", "A hover on", "cb5 A", "A press", "cb15 A", "A release", "cb16 A",
          "cb8", "A lost", "A hover off", "cb6 A"}},
        {"a highlighted button", "highlight A down 0.1 0.1", {"cb7"}},
        {"overlap: the last enabled wins", "down 0.4 0.4",
         {"cb7", "B gained", "B hover on", "cb5 B", "B press", "cb15 B"}},
        {"a click on nothing", "focus A down 0.95 0.1",
         {"A gained", "A hover on", "cb5 A", "cb7", "A lost", "A hover off", "cb6 A"}},
        {"Tab from nothing, Shift+Tab wraps", "tab stab",
         {"cb20", "B gained", "B hover on", "cb5 B", "cb20", "B lost", "B hover off", "cb6 B",
          "D gained", "D hover on", "cb5 D"}},
        {"the arrows skip tab index -1", "focus A left left",
         {"A gained", "A hover on", "cb5 A", "A lost", "A hover off", "cb6 A", "B gained",
          "B hover on", "cb5 B", "B lost", "B hover off", "cb6 B", "D gained", "D hover on",
          "cb5 D"}},
        {"a combo box takes the arrows", "focus D right left",
         {"D gained", "D hover on", "cb5 D", "D step 15 0", "D step 14 0"}},
        {"arrows on a button move the focus", "focus A right up",
         {"A gained", "A hover on", "cb5 A", "A lost", "A hover off", "cb6 A", "D gained",
          "D hover on", "cb5 D", "D step 16 0"}},
        {"the wheel without focus", "wheel 2", {}},
        {"the wheel on a combo box", "focus D wheel -1",
         {"D gained", "D hover on", "cb5 D", "D step 5 -1", "cb35 D"}},
        {"Escape", "focus A esc", {"A gained", "A hover on", "cb5 A", "cb19"}},
        {"Enter on a button", "focus B enter enterup",
         {"B gained", "B hover on", "cb5 B", "cb17", "B press", "cb15 B", "cb18", "B release",
          "cb16 B", "cb14 B"}},
        {"Enter on a highlighted button", "focus B enter highlight B enterup",
         {"B gained", "B hover on", "cb5 B", "cb17", "B press", "cb15 B", "cb18", "B release",
          "cb16 B", "B lost", "cb6 B"}},
        {"a character goes to no edit box", "focus A char 65 bs paste",
         {"A gained", "A hover on", "cb5 A", "cb33 65"}},
        {"a combo box opens and closes", "open down 0.1 0.85 closed up 0.1 0.85",
         {"cb7", "D gained", "D hover on", "cb5 D", "D step 0 0", "cb8", "D step 1 0", "cb24 D"}},
        {"typing into an edit box", "focus E char 65 bs paste wheel 1 hover 0.6 0.85",
         {"E gained", "E hover on", "cb5 E", "cb33 65", "E step 6 65", "cb99 E", "E step 7 0",
          "cb99 E", "E step 20 0", "cb99 E", "cb21 E 1", "cb35 E", "E step 4 0"}},
        {"double-clicks and the right button", "dbl 0.1 0.1 focus A rdown 0.1 0.1",
         {"cb11", "A gained", "A hover on", "cb5 A", "cb9", "A lost", "A hover off", "cb6 A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One fixture serves the whole table, so a script starts from whatever the reset below
        // leaves behind.
        Run(c.script);
        EXPECT_EQ(Log(), c.calls);
        // Back to the start: no focus, nothing pressed or highlighted, no drop-down.
        m_Screen.SetFocus(nullptr);
        m_Screen.UnhighlightAllControls();
        m_Screen.m_DropDownOpen = 0;
        // Scripts such as "down 0.4 0.4" end with the button still held. Left set, the flag would
        // let a later case's hover or release act on a press it never made.
        m_Screen.m_LeftHeld = m_Screen.m_EnterHeld = 0;
        m_Types.m_StepResult = 0;
        for (const char* name : {"A", "B", "D"}) Control(name)->m_Pressed = false;
        // Has to follow the reset, since removing the focus logs lines of its own, such as "B
        // lost" and "cb6 B".
        Log().clear();
    }
}

TEST_F(ScreenInputTest, TracksHoverAndRunsTheTooltip) {
    using Lines = std::vector<std::string>;
    Run("hover 0.1 0.1");
    EXPECT_EQ(Log(), (Lines{"A hover on", "tooltip 0 start A"}));
    Log().clear();
    Run("draw 10 draw 20");
    // Two draws give a single "cb27": the callback reports the tooltip appearing once, not each
    // frame.
    EXPECT_EQ(Log(), (Lines{"cb27 0 A"}));
    Log().clear();
    Run("hover 0.85 0.85 draw 30 draw 40");
    // Leaving A only starts the fade. The element is let go in the draws that follow, with "cb28",
    // and by then L is the hovered control.
    EXPECT_EQ(Log(), (Lines{"A hover off", "tooltip 0 fade out", "cb28 0 L"}));
    EXPECT_EQ(m_Screen.m_pTooltip, nullptr);
    Log().clear();
    // A control in a timed fade holds the hover where it is.
    m_Screen.FadeControlObject(Control("A"), 1, 0, 1);
    Run("hover 0.1 0.1");
    EXPECT_EQ(Log(), Lines{});
    EXPECT_EQ(NameOf(m_Screen.m_pHovered), "L");
    // Ends the fade, which would otherwise keep the hover on L in the next step too.
    m_Screen.StopControlAnimations(m_Screen.FindHandle(Control("A")));
    // With focus following hover, hovering a button focuses it without the focus calls.
    m_Screen.m_FocusFollowsHover = 1;
    Log().clear();
    Run("hover 0.1 0.1");
    EXPECT_EQ(m_Screen.m_pFocused, Control("A"));
    // "A gained" and "cb5 A" are missing although A now has the focus.
    EXPECT_EQ(Log(), (Lines{"A hover on", "tooltip 0 start A"}));
}

TEST_F(ScreenInputTest, ReleasesAHeldButtonWhileTheCursorIsOff) {
    using Lines = std::vector<std::string>;
    Run("down 0.1 0.1");
    Log().clear();
    Run("hover 0.95 0.1 hover 0.1 0.1");
    // Moving off releases A but gives no "cb14", and A logs neither a lost focus nor "hover off"
    // while the button is held.
    EXPECT_EQ(Log(), (Lines{"A release", "cb16 A", "tooltip 0 start A", "A press", "cb15 A"}));
    EXPECT_TRUE(Control("A")->m_Pressed); // pressed again on coming back with the button held
    Log().clear();
    Run("up 0.1 0.1");
    // The press made on coming back counts, so letting go over A is a full click with "cb14".
    EXPECT_EQ(Log(), (Lines{"cb8", "A release", "cb16 A", "cb14 A"}));
}

TEST_F(ScreenInputTest, EmptyInputListTakesOnlyTheFirstCallback) {
    // Without enabled controls the two button callbacks of the screen still come, while the hover
    // logs nothing.
    m_Screen.DisableAllControls();
    Log().clear();
    Run("down 0.1 0.1 up 0.1 0.1 hover 0.1 0.1");
    EXPECT_EQ(Log(), (std::vector<std::string>{"cb7", "cb8"}));
}

} // namespace screen_input_test
