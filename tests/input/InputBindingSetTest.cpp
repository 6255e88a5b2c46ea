/*
 * Runs an InputBindingSet through short scripted lists of operations and compares the callbacks
 * that fire with an expected log. An operation either calls the set or feeds simulated input to
 * the platform layer, whose messages go through the window procedure into the input library. The
 * callbacks write what they receive into one shared log, which has to be cleared before each
 * check. A second test covers refused bindings and the limit of the context stack.
 */
#include "K_Input/InputBindingSet.h"

#include "platform/Input.h"
#include "platform/Window.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace input_binding_test {

// Shared by all four callbacks and kept between cases, so whoever reads it must clear it first.
// Entries stay in the order the callbacks fired.
std::vector<std::string> g_Log;

// The user data of every binding is the tag it logs.
void OnKey(uint32_t key, int isDown, uint32_t, void* pUser) {
    // The number logged is the one the library passes, not the SDL scan code: pressing
    // SDL_SCANCODE_A is expected to log 30.
    g_Log.push_back(std::string(static_cast<const char*>(pUser)) + " key " + std::to_string(key) +
                    (isDown ? " down" : " up"));
}
void OnButton(uint32_t button, uint32_t kind, int32_t, int32_t, uint32_t, void* pUser) {
    g_Log.push_back(std::string(static_cast<const char*>(pUser)) + " button " +
                    std::to_string(button) + " kind " + std::to_string(kind));
}
void OnCharacter(uint16_t unit, void* pUser) {
    g_Log.push_back(std::string(static_cast<const char*>(pUser)) + " char " + std::to_string(unit));
}
void OnMotion(int32_t, int32_t, int32_t notches, int, int, int, uint32_t, void* pUser) {
    g_Log.push_back(std::string(static_cast<const char*>(pUser)) + " wheel " + std::to_string(notches));
}

int64_t InputProc(PlatformWindow* window, const platform::WindowMessage& message, void*) {
    HandleInputMessage(window, message);
    return 0;
}

// The first eight kinds act on the binding set; the last four simulate input and run a frame.
enum OpKind { kBindKey, kBindMouse, kBindChar, kBindWheel, kSet, kPush, kPop, kClear, kPress, kClick, kType, kTurn };
struct Op {
    OpKind kind;
    // The meaning of a, b and c depends on the kind: key, up or down and mask for a key binding,
    // but scan code and two modifiers for a press. The tag is passed on as a raw pointer and read
    // when a callback fires, so it must outlive the binding; string literals do.
    uint32_t context = 0, a = 0, b = 0, c = 0;
    const char* tag = "";
};
// Binds a key-down callback (mask c) or a mouse button (button a, kind b) in a context.
Op BindKeyDown(uint32_t context, uint32_t key, uint32_t mask, const char* tag) {
    return {kBindKey, context, key, kInputDown, mask, tag};
}
Op BindKeyUp(uint32_t context, uint32_t key, const char* tag) { return {kBindKey, context, key, kInputUp, 0, tag}; }
Op BindMouse(uint32_t context, uint32_t button, uint32_t kind, const char* tag) {
    return {kBindMouse, context, button, kind, 0, tag};
}
Op BindChar(uint32_t context, const char* tag) { return {kBindChar, context, 0, 0, 0, tag}; }
Op BindWheel(uint32_t context, const char* tag) { return {kBindWheel, context, 0, 0, 0, tag}; }
Op Set(uint32_t id) { return {kSet, id}; }
Op Push(uint32_t id) { return {kPush, id}; }
Op Pop() { return {kPop}; }
Op Clear() { return {kClear}; }
// Presses and releases a key while the modifier keys (SDL scan codes, 0 none) are held.
Op Press(uint32_t scancode, uint32_t modifier1 = 0, uint32_t modifier2 = 0) {
    return {kPress, 0, scancode, modifier1, modifier2};
}
// A double-click is one press carrying a click count of 2, not two presses in a row.
Op Click(uint32_t button, uint32_t clicks = 1) { return {kClick, 0, button, clicks}; }
Op Type() { return {kType}; }
Op Turn() { return {kTurn}; }

// The log must match exactly, in order and in number, so a callback that fires once too often
// fails the case as surely as a missing one.
struct BindingCase {
    const char* name;
    std::vector<Op> ops;
    std::vector<std::string> log;
    uint32_t context; // GetContext at the end
};

// Both left and right Ctrl and Shift are needed to show that a mask accepts either side. Left Alt
// gives a pair, Ctrl+Alt, that must not fire the Ctrl+Shift binding.
constexpr uint32_t A = SDL_SCANCODE_A, K = SDL_SCANCODE_K, LCTRL = SDL_SCANCODE_LCTRL,
                   RCTRL = SDL_SCANCODE_RCTRL, LSHIFT = SDL_SCANCODE_LSHIFT,
                   RSHIFT = SDL_SCANCODE_RSHIFT, LALT = SDL_SCANCODE_LALT;

// Inputs that should log nothing matter as much as the others. In the first case context 5 has no
// mouse binding, so the click made while it is on top stays silent; after the pop, context 0 has
// neither a character nor a wheel binding, so typing and turning are silent. Eight inputs thus
// leave five entries.
const BindingCase kCases[] = {
    {"pushing 5 over 0 and popping re-installs 0's bindings only",
     {BindKeyDown(0, 30, 0, "game"), BindMouse(0, 0, 1, "game"), BindKeyDown(5, 30, 0, "capture"),
      BindChar(5, "capture"), BindWheel(5, "capture"), Set(0), Push(5), Press(A), Click(0), Type(),
      Turn(), Pop(), Press(A), Click(0), Type(), Turn()},
     {"capture key 30 down", "capture char 97", "capture wheel 1", "game key 30 down",
      "game button 0 kind 1"},
     0},
    {"an id never registered leaves every callback empty",
     {BindKeyDown(0, 30, 0, "game"), BindChar(0, "game"), BindMouse(0, 0, 1, "game"), Set(0),
      Set(9), Press(A), Click(0), Type()},
     {},
     9},
    {"the second binding of a key, kind and mask is the one called",
     {BindKeyDown(0, 30, 0, "first"), BindKeyDown(0, 30, 0, "second"), BindKeyUp(0, 30, "up"),
      Set(0), Press(A)},
     {"second key 30 down", "up key 30 up"},
     0},
    {"mask 0x0F fires for Ctrl+Shift+key only, either side",
     {BindKeyDown(0, 37, 0x0F, "cs"), Set(0), Press(K), Press(K, LCTRL), Press(K, LSHIFT),
      Press(K, LCTRL, LSHIFT), Press(K, RCTRL, RSHIFT), Press(K, LCTRL, LALT)},
     {"cs key 37 down", "cs key 37 down"},
     0},
    {"a binding added to the live context waits for its next activation",
     {Set(0), BindKeyDown(0, 30, 0, "late"), Press(A), Set(0), Press(A)},
     {"late key 30 down"},
     0},
    {"pop at the bottom keeps the context",
     {BindKeyDown(3, 30, 0, "three"), Set(3), Pop(), Press(A)},
     {"three key 30 down"},
     3},
    {"mouse bindings: double-clicks bind, other buttons and kinds are ignored",
     {BindMouse(0, 0, 2, "dbl"), BindMouse(0, 3, 1, "bad"), BindMouse(0, 1, 3, "bad"),
      BindMouse(0, 2, 0, "right-up"), Set(0), Click(0, 2), Click(2)},
     {"dbl button 0 kind 2", "right-up button 2 kind 0"},
     0},
    {"clearing every context leaves nothing to install",
     {BindKeyDown(0, 30, 0, "game"), BindChar(0, "game"), Set(0), Clear(), Press(A), Type(), Set(0),
      Press(A), Type()},
     {},
     0},
};

class InputBindingSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the window is created: SDL reads the variable when its video starts,
        // and the dummy driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        m_pWindow = platform::CreatePlatformWindow("Kaidomar", 0, 0, 320, 240,
                                                   platform::kWindowBorderless);
        ASSERT_NE(m_pWindow, nullptr);
        // Installed before the first pump, so that messages reach the input library through
        // InputProc.
        platform::SetWindowProc(m_pWindow, InputProc, nullptr);
        platform::PumpPendingMessages(m_pWindow);
        ASSERT_EQ(InitInput(nullptr, m_pWindow, 50), 1);
    }
    void TearDown() override {
        // The input library was started on this window, so it is shut down while the window still
        // exists.
        ShutdownInput();
        platform::DestroyPlatformWindow(m_pWindow);
    }

    // Pumping comes first, so the scripted events have been handed to the library by the time it
    // updates.
    void Frame() {
        platform::PumpPendingMessages(m_pWindow);
        UpdateInput();
    }

    // Return values of the binding calls are not checked here, which lets a case include bindings
    // that are meant to be ignored; the log shows the effect. The const_cast only fits the
    // callback's void pointer, as the callbacks just read the tag.
    void Run(InputBindingSet& set, const Op& op) {
        switch (op.kind) {
        case kBindKey:
            set.BindKey(op.context, op.a, op.b, op.c, OnKey, const_cast<char*>(op.tag));
            break;
        case kBindMouse:
            set.BindMouseButton(op.context, op.a, op.b, OnButton, const_cast<char*>(op.tag));
            break;
        case kBindChar:
            set.BindCharacter(op.context, OnCharacter, const_cast<char*>(op.tag));
            break;
        case kBindWheel:
            set.BindWheel(op.context, OnMotion, const_cast<char*>(op.tag));
            break;
        case kSet:
            set.SetContext(op.context);
            break;
        case kPush:
            set.PushContext(op.context);
            break;
        case kPop:
            set.PopContext();
            break;
        case kClear:
            set.ClearAllContexts();
            break;
        case kPress:
            // Modifiers go down before the key and come up after it, so they are held for both its
            // edges. A 0 stands for no modifier and is skipped.
            for (uint32_t modifier : {op.b, op.c})
                if (modifier) platform::ScriptKey(int(modifier), 1);
            platform::ScriptKey(int(op.a), 1);
            platform::ScriptKey(int(op.a), 0);
            for (uint32_t modifier : {op.b, op.c})
                if (modifier) platform::ScriptKey(int(modifier), 0);
            // Press and release share one frame, and both edges must still be reported: one Press
            // can log a down and an up entry.
            Frame();
            break;
        case kClick:
            platform::ScriptMouseButton(int(op.a), 1, int(op.b), 1, 1);
            platform::ScriptMouseButton(int(op.a), 0, int(op.b), 1, 1);
            Frame();
            break;
        case kType:
            platform::ScriptText("a");
            Frame();
            break;
        case kTurn:
            platform::ScriptMouseWheel(1.0f);
            Frame();
            break;
        }
    }

    PlatformWindow* m_pWindow = nullptr;
};

TEST_F(InputBindingSetTest, ContextsInstallTheirBindings) {
    for (const BindingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        g_Log.clear();
        {
            // The inner scope destroys the set before the idle check below begins.
            InputBindingSet set;
            for (const Op& op : c.ops) Run(set, op);
            EXPECT_EQ(g_Log, c.log);
            // The context is reported even when nothing was bound in it: the case that sets 9
            // expects 9 with an empty log.
            EXPECT_EQ(set.GetContext(), c.context);
        }
        // Destruction clears every slot of the input library.
        g_Log.clear();
        InputBindingSet idle;
        // One input for each type of callback. These operations never touch the idle set, so an
        // entry could only come from a binding the destroyed set left behind.
        for (const Op& op : {Press(A), Click(0), Type(), Turn()}) Run(idle, op);
        EXPECT_TRUE(g_Log.empty());
    }
}

TEST_F(InputBindingSetTest, StackAndRefusals) {
    InputBindingSet set;
    // A refused binding returns null. Here the callback is missing; in the next call the callback
    // is valid, but key 256 is not accepted.
    EXPECT_EQ(set.BindKey(0, 30, kInputDown, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(set.BindKey(0, 256, kInputDown, 0, OnKey, nullptr), nullptr);
    EXPECT_EQ(set.BindMouseButton(0, 0, 1, nullptr, nullptr), nullptr);
    set.SetContext(1);
    // SetContext takes the first entry and the loop the other 31, with ids 2 to 32, so each id
    // equals its depth in the stack.
    for (uint32_t id = 2; id < 2 + InputBindingSet::kStackSize - 1; ++id) EXPECT_EQ(set.PushContext(id), 1);
    EXPECT_EQ(set.GetContext(), 32u);
    // A push past the 32 entries is refused and changes nothing.
    EXPECT_EQ(set.PushContext(99), 0);
    EXPECT_EQ(set.GetContext(), 32u);
    // A single pop reaches 31, which shows that the refused 99 left no entry behind.
    set.PopContext();
    EXPECT_EQ(set.GetContext(), 31u);
}

} // namespace input_binding_test
