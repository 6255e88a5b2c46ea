// The help pages: loading, turning and closing.
#include "interface/HelpPages.h"

#include "buildings/PlayerManager.h"
#include "interface/Console.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceSeams.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"

#include <cstdint>

namespace HelpPages {

namespace {

// Rows follow the clan console type minus one and columns follow the page, so type 2, page 0 is
// layout 108. PageLayout checks both indices before it reads here.
const int32_t kLayouts[4][4] = {{22, 8, 7, 21}, {108, 94, 93, 107}, {48, 34, 33, 47}, {132, 118, 117, 131}};

void PlayClanSound(int32_t kind) {
    GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), kind);
}

void OnShowHook(K_Screen* screen) {
    // The hook receives a screen while OnShow takes a handle, so the pages are searched for the
    // handle that resolves to this screen.
    State& s = GetState();
    for (ScreenHandle page : s.m_Pages)
        if (::GetScreen(page) == screen) OnShow(page);
}
void OnHideHook(K_Screen* screen) {
    if (screen) screen->StopAllEffects();
}
void OnPressedHook(ScreenControl*, K_Screen*) {
    PlayClanSound(12);
}
void OnClickHook(ScreenControl* control, K_Screen*) {
    if (control) OnButton(int32_t(control->m_LayoutId));
}
void OnEscapeHook(K_Screen*) {
    OnButton(kClose);
}

} // namespace

State& GetState() {
    static State s;
    return s;
}

int32_t PageLayout(int32_t type, int32_t page) {
    if (type < 1 || type > 4 || page < 0 || page > 3) return -1;
    return kLayouts[type - 1][page];
}

int32_t NextPage(int32_t page) {
    // Masking with 3 wraps within four pages: page 3 gives 4 & 3 = 0.
    return (page + 1) & 3;
}

int32_t PreviousPage(int32_t page) {
    // Adding 3 is one step back modulo 4 and avoids a negative number: page 0 gives 3, page 2
    // gives 5 & 3 = 1.
    return (page + 3) & 3;
}

// The new set is loaded completely before the old one is released, so a failed load leaves the
// pages in use untouched. A type outside 1..4 asks for layout -1.
ScreenHandle Setup(int32_t type) {
    State& s = GetState();
    ScreenHandle pages[4] = {};
    int loaded = 1;
    for (int32_t i = 0; i < 4; ++i) {
        pages[i] = GetConsoleSeams().LoadLayout(PageLayout(type, i));
        if (!::GetScreen(pages[i])) loaded = 0;
    }
    if (!loaded) {
        // Some of the four may have loaded, and they belong to nobody yet, so they are given back
        // here.
        for (ScreenHandle page : pages)
            if (page) ReleaseScreen(page);
        return s.m_Current >= 0 ? s.m_Pages[s.m_Current] : nullptr;
    }
    Release();
    for (int32_t i = 0; i < 4; ++i) {
        s.m_Pages[i] = pages[i];
        K_Screen* screen = ::GetScreen(pages[i]);
        screen->m_Callbacks[kScreenPushed].screen = OnShowHook;
        screen->m_Callbacks[kScreenPopped].screen = OnHideHook;
        screen->m_Callbacks[kScreenPressed].control = OnPressedHook;
        screen->m_Callbacks[kScreenClicked].control = OnClickHook;
        screen->m_Callbacks[kScreenEscape].screen = OnEscapeHook;
    }
    // A page already current keeps its index, so a set-up for another console type stays on the
    // same page of the new set.
    if (s.m_Current < 0) s.m_Current = 0;
    s.m_bOutsideMenu = 1;
    return s.m_Pages[s.m_Current];
}

void Release() {
    State& s = GetState();
    for (ScreenHandle& page : s.m_Pages) {
        if (page) ReleaseScreen(page);
        page = nullptr;
    }
}

// Unlike Release, this drops the handles without releasing them, since their screens are already
// gone, and it puts the current page back to -1.
void Forget() {
    GetState() = State();
}

int Open(int fromMenu) {
    State& s = GetState();
    if (s.m_Current < 0 || s.m_bPageUp || !::GetScreen(s.m_Pages[s.m_Current])) return 0;
    Console::GetState().m_SubScreens[kSlot] = s.m_Pages[s.m_Current];
    s.m_bOutsideMenu = fromMenu ? 0 : 1;
    return Console::ShowSubScreen(kSlot);
}

void OnShow(ScreenHandle page) {
    K_Screen* screen = ::GetScreen(page);
    if (!screen) return;
    screen->ShowAllControls();
    screen->EnableAllControls();
    screen->SetFocus(nullptr);
    // This flag lets OnButton act and makes Open refuse. It is set only here, when the screen's
    // pushed hook runs.
    GetState().m_bPageUp = 1;
}

void OnButton(int32_t id) {
    State& s = GetState();
    if (!s.m_bPageUp || s.m_Current < 0) return;
    if (id != kNext && id != kPrevious && id != kClose) return;
    PlayClanSound(13);
    // The outgoing page's buttons go dead at once; OnShow enables them again when the page comes
    // back.
    if (K_Screen* screen = ::GetScreen(s.m_Pages[s.m_Current]))
        for (int32_t button : {kPrevious, kNext, kClose})
            if (ScreenControl* p = screen->FindControl(uint32_t(button))) screen->DisableControlObject(p);
    // Cleared before the screens change, so further presses are ignored until the next page's show
    // sets it again.
    s.m_bPageUp = 0;
    if (id == kClose) {
        // The flag is 1 only for the length of the hide call, so only code run inside that call
        // can see it.
        s.m_bCloseRequested = 1;
        Console::HideSubScreen(kSlot);
        s.m_bCloseRequested = 0;
        if (!s.m_bOutsideMenu) Console::OpenSubScreen(0, 0);
        return;
    }
    s.m_bForward = id == kNext;
    s.m_Current = s.m_bForward ? NextPage(s.m_Current) : PreviousPage(s.m_Current);
    // The slot's screen becomes the new page: the old one comes off the in-game layer and the
    // new one goes on in its place.
    gInterface2D.GetLayer(0).PopScreen();
    Console::GetState().m_SubScreens[kSlot] = s.m_Pages[s.m_Current];
    gInterface2D.GetLayer(0).PushScreen(s.m_Pages[s.m_Current]);
}

} // namespace HelpPages
