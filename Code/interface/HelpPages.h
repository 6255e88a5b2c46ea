#pragma once
// The console's help pages: four static pages (A, B, C, D) turned with next and previous and
// closed back to the game or to the console menu. Module state owned by the console's sub-screen
// slot 6: the current page is the slot's screen. Main thread only.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace HelpPages {

enum : int32_t { kPrevious = 97, kNext = 96, kClose = 650 };
constexpr int32_t kSlot = 6; // the console's sub-screen slot

struct State {
    ScreenHandle m_Pages[4] = {};
    int32_t m_Current = -1; // 0..3, -1 before the first set-up
    int32_t m_bOutsideMenu = 1;
    int32_t m_bCloseRequested = 0;
    int32_t m_bForward = 0;
    int32_t m_bPageUp = 0;
};
State& GetState();

// The Data_Screens row of page 0..3 for clan console type 1..4; -1 for any other.
int32_t PageLayout(int32_t type, int32_t page);
int32_t NextPage(int32_t page);     // A B C D A
int32_t PreviousPage(int32_t page); // A D C B A

// Loads the four pages; only when all four load does page A become current (unless a page is
// already current) and every page get its hooks. Returns the current page, null when none.
ScreenHandle Setup(int32_t type);
void Release();
// The console released every screen of its own (a new session): the pages are gone.
void Forget();
// Shows the current page in the console's slot 6: from the menu (its close opens the menu
// again) or from anywhere else (the help key). 0 without pages or while a page is up.
int Open(int fromMenu);
void OnShow(ScreenHandle page);
// 96, 97, 650 and Escape (kClose), only while a page is up.
void OnButton(int32_t id);

} // namespace HelpPages
