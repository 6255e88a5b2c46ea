#pragma once
// The saved games of the saved-games folder, newest first, with their last-write date and time
// in the user's locale; shown in four list boxes (names twice, dates, times) by the load and
// save screens. The folder is read by its path: the current directory never changes.
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"

#include <cstdint>
#include <vector>

class K_Screen;
class ScreenListBox;

struct SavedGameEntry {
    K_String m_Name; // without its extension
    K_String m_Date;
    K_String m_Time;
    uint32_t m_TimeLow = 0;
    uint32_t m_TimeHigh = 0;
};

namespace SavedGameList {

// Date orders: 7 month-day-year, 8 day-month-year, 9 year-month-day (others as 7).
void FormatDate(const SYSTEMTIME& local, int32_t dateOrder, K_String& out);
void FormatTime(const SYSTEMTIME& local, int is24Hour, K_String& out);

// Every "km1" file of the folder (any case), in no order.
void Fill(const K_String& folder, std::vector<SavedGameEntry>& out);
void Sort(std::vector<SavedGameEntry>& entries);

// The four lists of a screen (347 names - 422 on the front end's screen -, 495 names, 496 dates,
// 493 times) emptied and filled
// from the saved-games folder; the count shown.
uint32_t ShowIn(K_Screen& screen);
// Removes an item from the four lists; 1 when it was there.
int RemoveItem(K_Screen& screen, int32_t index);
// The names list (347) of a screen; null without one.
ScreenListBox* GetNames(K_Screen& screen);
// Gives the four lists the names list's scroll position when it moved; keeps it in *pStored.
void SyncScroll(K_Screen& screen, uint32_t* pStored);

} // namespace SavedGameList
