// The saved-game list: the folder read by path, entries newest first, texts in the locale's
// order and clock.
#include "interface/SavedGameList.h"

#include "interface/InGameMenuSeams.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "screens/K_Screen.h"
#include "screens/ScreenListBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace saved_game_list {

// Turns the files of a folder into rows spread over list boxes. ShowIn empties the lists, has Fill
// collect an entry for each matching file through the OnFile callback, sorts the entries newest
// first and hands each list its own column of texts. A row index must mean the same saved game in
// every list, so RemoveItem and SyncScroll also run over all the lists with one index.
const uint32_t kListIds[4] = {347, 495, 496, 493};

// Travels to OnFile through the enumeration's void pointer. The locale's settings are read once
// per Fill, so all rows of a listing share one format.
struct FillContext {
    std::vector<SavedGameEntry>* m_pOut;
    int32_t m_DateOrder;
    int m_b24Hour;
};

void OnFile(const char16_t* path, void* pUser, int isDirectory) {
    if (isDirectory || !path) return;
    auto& context = *static_cast<FillContext*>(pUser);
    // The file's name after the last slash, read in place: a full folder is listed quickly.
    size_t length = 0, start = 0;
    // Ends with length at the whole path's end and start at the name: for "saves\one.km1" they are
    // 13 and 6.
    for (; path[length]; ++length)
        if (path[length] == u'\\' || path[length] == u'/') start = length + 1;
    // The extension takes four characters, so a bare ".km1" is passed over; the test also keeps
    // length - 4 from wrapping below zero.
    if (length - start < 5) return;
    static const char16_t kExtension[] = u".km1";
    for (size_t i = 0; i < 4; ++i) {
        char16_t c = path[length - 4 + i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != kExtension[i]) return;
    }
    SavedGameEntry entry;
    // Drops folder and extension: 13 - 4 - 6 leaves the three characters of "one".
    entry.m_Name.SetWide(std::u16string(path + start, length - 4 - start).c_str());
    const uint64_t time = K_GetFileTime(path);
    entry.m_TimeLow = uint32_t(time);
    entry.m_TimeHigh = uint32_t(time >> 32);
    SYSTEMTIME utc{}, local{};
    // When a conversion fails the entry is still listed, with empty texts; sorting uses the raw
    // time stored above.
    if (K_FileTimeToSystemTime(time, &utc) && K_SystemTimeToLocal(utc, &local)) {
        SavedGameList::FormatDate(local, context.m_DateOrder, entry.m_Date);
        SavedGameList::FormatTime(local, context.m_b24Hour, entry.m_Time);
    }
    context.m_pOut->push_back(std::move(entry));
}

// The names list the player selects in is 347 on the in-game screens and 422 on the front end's.
ScreenListBox* List(K_Screen& screen, int32_t n) {
    // Only the names list has a fallback. The result is null when the control is missing or is no
    // list box, so callers test it.
    if (n == 0 && !screen.FindControl(kListIds[0])) return dynamic_cast<ScreenListBox*>(screen.FindControl(422));
    return dynamic_cast<ScreenListBox*>(screen.FindControl(kListIds[n]));
}

} // namespace saved_game_list

namespace SavedGameList {

using namespace saved_game_list;

void FormatDate(const SYSTEMTIME& t, int32_t dateOrder, K_String& out) {
    char text[32];
    // 5 March 2024 gives 05.03.2024 for 8, 2024-03-05 for 9 and 03/05/2024 otherwise.
    if (dateOrder == 8) std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.wDay, t.wMonth, t.wYear);
    else if (dateOrder == 9) std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    else std::snprintf(text, sizeof text, "%02d/%02d/%04d", t.wMonth, t.wDay, t.wYear);
    out.SetNarrow(text);
}

void FormatTime(const SYSTEMTIME& t, int is24Hour, K_String& out) {
    char text[32];
    if (is24Hour) {
        std::snprintf(text, sizeof text, "%d:%.02d", t.wHour, t.wMinute);
    } else {
        // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
        const int hour = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
        std::snprintf(text, sizeof text, "%d:%.02d %s", hour, t.wMinute, t.wHour < 12 ? "AM" : "PM");
    }
    out.SetNarrow(text);
}

void Fill(const K_String& folder, std::vector<SavedGameEntry>& out) {
    // Entries are appended, so an empty folder name leaves out as it was.
    if (folder.IsEmpty()) return;
    FillContext context{&out, GetLocaleDateFormat(), Is24HourClock()};
    K_ForEachFileIn(u"*", folder.GetWide(), OnFile, &context, K_FOREACH_FILES | K_FOREACH_ABSOLUTE);
}

void Sort(std::vector<SavedGameEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const SavedGameEntry& a, const SavedGameEntry& b) {
        // The halves form one 64-bit time, so the low one counts only when the high ones are
        // equal.
        if (a.m_TimeHigh != b.m_TimeHigh) return a.m_TimeHigh > b.m_TimeHigh;
        return a.m_TimeLow > b.m_TimeLow;
    });
}

uint32_t ShowIn(K_Screen& screen) {
    for (int32_t n = 0; n < 4; ++n)
        if (ScreenListBox* pList = List(screen, n)) pList->ClearItems();
    std::vector<SavedGameEntry> entries;
    K_String folder;
    GetInGameMenuSeams().GetSavedGamesFolder(folder);
    Fill(folder, entries);
    Sort(entries);
    for (int32_t n = 0; n < 4; ++n) {
        ScreenListBox* pList = List(screen, n);
        if (!pList) continue;
        std::vector<K_String> texts;
        texts.reserve(entries.size());
        // The texts are built anew for each list because AddItems is given the vector by move.
        for (const SavedGameEntry& entry : entries)
            texts.push_back(n < 2 ? entry.m_Name : n == 2 ? entry.m_Date : entry.m_Time);
        pList->AddItems(std::move(texts));
    }
    return uint32_t(entries.size());
}

int RemoveItem(K_Screen& screen, int32_t index) {
    int removed = 0;
    // A negative index is stopped before the cast, which would turn -1 into 4294967295.
    for (int32_t n = 0; n < 4; ++n)
        if (ScreenListBox* pList = List(screen, n); pList && index >= 0) removed |= pList->RemoveItem(uint32_t(index));
    return removed;
}

ScreenListBox* GetNames(K_Screen& screen) {
    return List(screen, 0);
}

void SyncScroll(K_Screen& screen, uint32_t* pStored) {
    ScreenListBox* pNames = List(screen, 0);
    if (!pNames || pNames->m_FirstVisibleRow == *pStored) return;
    *pStored = pNames->m_FirstVisibleRow;
    for (int32_t n = 1; n < 4; ++n) {
        ScreenListBox* pList = List(screen, n);
        // Lists already at the stored row are skipped, which spares them a view update.
        if (!pList || pList->m_FirstVisibleRow == *pStored) continue;
        pList->m_FirstVisibleRow = *pStored;
        pList->UpdateView();
    }
}

} // namespace SavedGameList
