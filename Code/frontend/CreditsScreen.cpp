// The credits: the scroller, the text table's lines and the screen's hooks.
#include "frontend/CreditsScreen.h"

#include "audio/Music.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "interface/FontTable.h"
#include "interface/Interface2D.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "screens/K_Screen.h"

#include <algorithm>

namespace {

// Both are lengths on the screen's 0..1 vertical scale. With the area at 0..1 and a line of height
// 0.06, alpha is 0 while y > 0.92, ramps up to y = 0.84 and then stays 1 (y = 0.88 gives 0.04 /
// 0.08 = 0.5). Near the top it falls from 1 at y = 0.10 to 0 at y = 0.02.
constexpr float kFadeZone = 0.08f;
constexpr float kEdge = 0.02f;

} // namespace

void CreditsScroller::Reset() {
    m_Top = m_Left = 0.0f;
    m_Width = m_AreaHeight = 1.0f;
    m_Alignment = 3;
    m_LineGap = 0.0f;
    m_TextTop = 1.0f;
    m_Speed = 0.0f;
    m_LastTick = 0;
    m_Font = nullptr;
    m_Colour = K_Color(1.0f, 1.0f, 1.0f, 1.0f);
    m_Lines.clear();
}

// The line takes the scroller's font, colour and alignment as they are now, so set those first;
// Step later refreshes only the colour. Alignment 0 is left, 2 is right and any other value
// centres.
void CreditsScroller::AddLine(const K_String& text, float height) {
    Line line;
    line.m_Height = height;
    line.m_Text.SetFont(m_Font);
    line.m_Text.SetHeight(height);
    line.m_Text.SetColor(m_Colour);
    line.m_Text.SetVerticalAlign(UiText::kLeftOrTop);
    line.m_Text.SetHorizontalAlign(m_Alignment == 0 ? UiText::kLeftOrTop
                                   : m_Alignment == 2 ? UiText::kRightOrBottom
                                                      : UiText::kCentre);
    line.m_Text.SetText(text);
    m_Lines.push_back(std::move(line));
}

// m_TextTop is the one moving position: each step recomputes every line's y from it, so the lines
// can't drift apart. The last step's visibility and alpha stay in the lines for Draw.
int CreditsScroller::Step(uint32_t t) {
    const float bottom = m_Top + m_AreaHeight;
    float y = m_TextTop;
    for (Line& line : m_Lines) {
        const float h = line.m_Height;
        // Only the line's top edge is tested, so a line leaves as soon as its y passes m_Top,
        // whatever its height.
        line.m_Visible = !(y < m_Top || y > bottom);
        if (line.m_Visible) {
            const float x = m_Alignment == 0 ? m_Left : m_Alignment == 2 ? m_Left + m_Width : m_Left + m_Width / 2.0f;
            float alpha = 1.0f;
            if (y > bottom - kEdge - h)
                alpha = 0.0f;
            else if (y > bottom - kEdge - kFadeZone - h)
                alpha = (bottom - kEdge - h - y) / kFadeZone;
            else if (y < kEdge)
                alpha = 0.0f;
            else if (y < kEdge + kFadeZone)
                alpha = (y - kEdge) / kFadeZone;
            line.m_Alpha = std::clamp(alpha, 0.0f, 1.0f);
            line.m_Text.SetPosition(x, y);
            line.m_Text.SetDepth(0.899f);
            K_Color colour = m_Colour;
            colour.a = line.m_Alpha;
            line.m_Text.SetColor(colour);
        }
        // A 0.06 line with a gap of 0.02 in an area of height 1 puts the next one 0.08 lower.
        y += h * m_AreaHeight + m_LineGap;
    }
    // Here y lies below the last line and its gap. With no lines it equals m_TextTop, so an empty
    // text still scrolls the whole area before 0 comes back.
    if (y < m_Top) return 0;
    // A zero m_LastTick means no step has run yet, so the first call only records the tick. The
    // unsigned difference stays right when the tick counter wraps.
    if (m_LastTick) m_TextTop -= float(t - m_LastTick) * m_Speed;
    m_LastTick = t;
    return 1;
}

void CreditsScroller::Draw() {
    for (Line& line : m_Lines)
        if (line.m_Visible && line.m_Alpha > 0.0f) line.m_Text.Draw();
}

namespace CreditsScreen {
namespace {

constexpr uint32_t kLayout = 51;
constexpr float kHeadingHeight = 0.08f;
constexpr float kLineHeight = 0.06f;

ScreenHandle sScreen = nullptr;
CreditsScroller sScroller;
int32_t sExpansion = 0;
int32_t sMusicFlag = 0;
int32_t sClosing = 0;
int32_t sLoadedExpansion = -1;
K_TextTableHandle sTable = nullptr;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

void LoadText() {
    // The table is kept between shows and replaced only when the expansion flag differs from the
    // one it was loaded for.
    if (!sTable || sLoadedExpansion != sExpansion) {
        if (sTable) K_ReleaseTextTable(sTable);
        K_String path;
        path.SetToProgramDirectory();
        path += sExpansion ? "\\Interface\\Text\\EMFL_Credits" : "\\Interface\\Text\\Credits";
        sTable = K_LoadTextTable(path);
        sLoadedExpansion = sExpansion;
    }
    K_TextTable* table = K_GetTextTable(sTable);
    if (!table) return;
    uint32_t id = 0;
    K_String text;
    for (uint32_t n = 0; table->GetEntry(n, id, text); ++n) {
        const char16_t* wide = text.GetWide();
        // An entry without wide text counts as an ordinary line, and AddLine gets it as it is.
        if (!wide || wide[0] != u'^') {
            sScroller.AddLine(text, kLineHeight);
            continue;
        }
        K_String rest; // the text is data, never a format
        rest.SetWide(wide + 1);
        // "^Title" becomes a heading of 0.08 plus an empty spacer of 0.02; a lone "^" becomes one
        // blank line of normal height.
        if (rest.GetLength()) {
            sScroller.AddLine(rest, kHeadingHeight);
            sScroller.AddLine(K_String(), 0.02f);
        } else {
            sScroller.AddLine(rest, kLineHeight);
        }
    }
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    screen->ShowAllControls();
    screen->SetFocus(nullptr);
    screen->EnableAllControls();
    sClosing = 0;
    Start();
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (screen && !sClosing && !sScroller.Step(tick)) Close();
}

void OnAfterDraw(uint32_t, K_Screen* screen) {
    if (screen) sScroller.Draw();
}

void OnHide(K_Screen* screen) {
    // The flag works once: it is cleared here, so a later showing leaves the playlist alone unless
    // SetMusicFlag is called again.
    if (sMusicFlag) {
        Music::ClearPlaylist();
        Music::BuildDefaultPlaylist();
        Music::FadeOutAll(1.0f);
        sMusicFlag = 0;
    }
    FrontEndScreen::OnHide(screen);
}

void OnEscape(K_Screen* screen) {
    if (screen) Close();
}

} // namespace

void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    sClosing = 0;
    K_Screen* screen = Screen();
    if (!screen) return;
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenAfterDraw].time = OnAfterDraw;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = OnHide;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
}

ScreenHandle GetScreen() {
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

void SetExpansion(int expansion) {
    sExpansion = expansion ? 1 : 0;
}

void SetMusicFlag(int on) {
    sMusicFlag = on ? 1 : 0;
}

// Everything AddLine copies must be set before LoadText runs. The text starts at the bottom edge
// of the area, so the first line enters from below.
void Start() {
    sScroller.Reset();
    sScroller.m_LineGap = 0.02f;
    sScroller.m_Font = gFontTable.GetAt(0);
    sScroller.m_Colour = K_Color(1.0f, 1.0f, 1.0f, 1.0f);
    sScroller.m_Alignment = 1;
    // This is 0.00008 of the area per ms, so a line crosses the whole height in 12.5 seconds.
    sScroller.m_Speed = 8.0f / 100000.0f;
    sScroller.m_Top = 0.0f;
    sScroller.m_Left = 0.0f;
    sScroller.m_Width = 1.0f;
    sScroller.m_AreaHeight = 1.0f;
    sScroller.m_TextTop = sScroller.m_Top + sScroller.m_AreaHeight;
    LoadText();
}

CreditsScroller& GetScroller() {
    return sScroller;
}

// Back to the main menu at once (the credits have no fade-out).
int Close() {
    K_Screen* screen = Screen();
    // Both the end of the text and Escape lead here; sClosing lets only the first through, and
    // OnShow clears it for the next showing.
    if (!screen || sClosing) return 0;
    sClosing = 1;
    screen->DisableAllControls();
    GetFrontEndSeams().AnimateMainMenu(FrontEndScreen::GetTick(), 0, 0);
    gInterface2D.PopScreen();
    return 1;
}

} // namespace CreditsScreen
