/*
 * Runs a stack of screens by handle, resolving each handle again at the moment of use. Update
 * steps the fade and gives its alpha to the screens, then runs their frame callbacks, while Render
 * and RenderTop do the drawing. Input goes to the top screen through the generated forwarders,
 * whose result says whether there was a screen to take it, not what the screen did with it.
 */
#include "screens/ScreenLayer.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "screens/K_Screen.h"

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace screen_layer {

uint32_t Milliseconds(float seconds) {
    // Zero, negative and not-a-number durations give 0, which ends a fade on its first update.
    if (!(seconds > 0.0f)) return 0;
    const float ms = seconds * 1000.0f;
    // 4294967040 is the largest float below 2 to the 32nd; a larger value could not be converted
    // to uint32_t. 1.5 seconds gives 1500.
    return ms >= 4294967040.0f ? 0xFFFFFF00u : uint32_t(ms);
}

// The pixel as fractions of the screen; false without a screen size.
bool Fractions(int32_t x, int32_t y, float* fx, float* fy) {
    uint32_t width = 0, height = 0;
    // Without the function the sizes stay 0 and the test below fails, which also keeps the
    // divisions from a zero divisor.
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&width, &height);
    if (!width || !height) return false;
    *fx = float(x) / float(width);
    *fy = float(y) / float(height);
    return true;
}

} // namespace screen_layer

void ScreenLayer::Clear() {
    m_Screens.RemoveAll();
}

int ScreenLayer::PushScreen(ScreenHandle handle) {
    K_Screen* screen = GetScreen(handle);
    if (!screen) return 0;
    // Added before the callback, so the callback already finds this screen on top.
    m_Screens.AddTail(handle);
    screen->CheckResolution();
    screen->m_pFocused = nullptr;
    screen->m_pHovered = nullptr;
    screen->m_pTooltip = nullptr;
    CaptureUiView();
    if (screen->m_Callbacks[kScreenPushed].screen) screen->m_Callbacks[kScreenPushed].screen(screen);
    // Done after the callback, so a hover look it switched on is hidden too.
    screen->HideAllHoverLooks();
    return 1;
}

int ScreenLayer::PopScreen() {
    auto* top = m_Screens.GetTailNode();
    K_Screen* screen = top ? GetScreen(top->m_Data) : nullptr;
    if (!screen) return 0;
    // Runs while the screen is still on top. The node is used again afterwards, so the callback
    // must leave this entry in the stack.
    if (screen->m_Callbacks[kScreenPopped].screen) screen->m_Callbacks[kScreenPopped].screen(screen);
    m_Screens.Remove(top);
    return 1;
}

K_Screen* ScreenLayer::GetTop() const {
    auto* top = m_Screens.GetTailNode();
    return top ? GetScreen(top->m_Data) : nullptr;
}

void ScreenLayer::FadeOut(float seconds) {
    m_FadeStart = 0;
    m_FadeDuration = screen_layer::Milliseconds(seconds);
    m_FadeMode = 1;
}

void ScreenLayer::FadeIn(float seconds) {
    m_FadeStart = 0;
    m_FadeDuration = screen_layer::Milliseconds(seconds);
    m_FadeMode = 2;
    // Unhidden at the start, so RenderTop shows the fade; FadeOut leaves hiding to the update that
    // ends it.
    m_Hidden = 0;
}

void ScreenLayer::Update(uint32_t time) {
    bool stepped = false;
    float value = 0.0f;
    if (m_FadeMode) {
        if (m_FadeStart == 0) m_FadeStart = time;
        float progress = 1.0f;
        // The unsigned difference holds across a wrap of the clock, and a duration of 0 goes
        // straight to the end without dividing.
        if (time - m_FadeStart < m_FadeDuration) {
            progress = float(time - m_FadeStart) / float(m_FadeDuration);
        } else {
            if (m_FadeMode == 1) {
                m_Hidden = 1;
                progress = 0.0f;
            }
            m_FadeMode = 0;
        }
        // After the last step m_FadeMode is already 0, so progress itself is the value: 0 as set
        // above for a fade out, 1 for a fade in. During a fade out of 1000 ms begun at 5000, time
        // 5250 gives progress 0.25 and value 0.75.
        value = m_FadeMode == 1 ? 1.0f - progress : progress;
        value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
        stepped = true;
    }
    for (auto* node = m_Screens.GetHeadNode(); node; node = node->m_pNext) {
        K_Screen* screen = GetScreen(node->m_Data);
        if (!screen) continue;
        if (stepped) screen->SetAlpha(value);
        if (screen->m_Callbacks[kScreenOnFrame].time) screen->m_Callbacks[kScreenOnFrame].time(time, screen);
    }
}

void ScreenLayer::Render(uint32_t time) {
    auto* top = m_Screens.GetTailNode();
    for (auto* node = m_Screens.GetHeadNode(); node; node = node->m_pNext) {
        K_Screen* screen = GetScreen(node->m_Data);
        if (!screen) continue;
        if (node == top) screen->TrackMouse();
        screen->Update(time, 0);
    }
}

void ScreenLayer::RenderTop(uint32_t time) {
    if (m_Hidden) return;
    if (K_Screen* screen = GetTop()) screen->Update(time, 0);
}

void ScreenLayer::CheckResolution() {
    for (auto* node = m_Screens.GetHeadNode(); node; node = node->m_pNext)
        if (K_Screen* screen = GetScreen(node->m_Data)) screen->CheckResolution();
}

// The forwarders: the top screen's entry point, or nothing (0) without one.
#define SCREEN_LAYER_POINTER(Name)                                                           \
    int ScreenLayer::Name(int32_t x, int32_t y, uint32_t mods) {                             \
        K_Screen* screen = GetTop();                                                         \
        float fx = 0.0f, fy = 0.0f;                                                          \
        if (!screen || !screen_layer::Fractions(x, y, &fx, &fy)) return 0;                   \
        screen->Name(fx, fy, mods);                                                          \
        return 1;                                                                            \
    }
// Parameters and Arguments come with their own parentheses, so one macro serves entry points with
// and without a parameter.
#define SCREEN_LAYER_FORWARD(Name, Parameters, Arguments)                                    \
    int ScreenLayer::Name Parameters {                                                       \
        K_Screen* screen = GetTop();                                                         \
        if (!screen) return 0;                                                               \
        screen->Name Arguments;                                                              \
        return 1;                                                                            \
    }

// A press at pixel 400, 300 of an 800 by 600 screen arrives as 0.5, 0.5.
SCREEN_LAYER_POINTER(OnLeftDown)
SCREEN_LAYER_POINTER(OnLeftUp)
SCREEN_LAYER_POINTER(OnLeftDoubleClick)
SCREEN_LAYER_POINTER(OnRightDown)
SCREEN_LAYER_POINTER(OnRightUp)
SCREEN_LAYER_POINTER(OnRightDoubleClick)
SCREEN_LAYER_POINTER(OnMouseMove)
SCREEN_LAYER_FORWARD(OnWheel, (int32_t notches), (notches))
SCREEN_LAYER_FORWARD(OnCharacter, (uint16_t unit), (unit))
SCREEN_LAYER_FORWARD(OnBackspace, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnDelete, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnHome, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnEnd, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnInsert, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnEnterDown, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnEnterUp, (), ())
SCREEN_LAYER_FORWARD(OnEscape, (), ())
SCREEN_LAYER_FORWARD(OnTab, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnLeft, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnRight, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnUp, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnDown, (uint32_t mods), (mods))
SCREEN_LAYER_FORWARD(OnCut, (), ())
SCREEN_LAYER_FORWARD(OnCopy, (), ())
SCREEN_LAYER_FORWARD(OnPaste, (), ())
SCREEN_LAYER_FORWARD(OnSelectAll, (), ())

#undef SCREEN_LAYER_POINTER
#undef SCREEN_LAYER_FORWARD
