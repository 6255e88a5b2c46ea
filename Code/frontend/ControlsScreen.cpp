// The controls screen: the working key map, the group lists, key capture and the conflict
// question.
#include "frontend/ControlsScreen.h"

#include "K_Rasterizer/K_TextureMgr.h"
#include "audio/SoundManager.h"
#include "database/DatLoader.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/SetupText.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/KeyMap.h"
#include "interface/MessageDialog.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "screens/K_Screen.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "world/GameGlobals.h"

#include <cstdint>

namespace ControlsScreen {
namespace {

constexpr int32_t kOwnEntry = 426;
constexpr int kClickSound = 12;
constexpr uint32_t kConflictText = 279;

// Keys the system keeps: never bound.
enum : int32_t { kKeyEscape = 1, kKeyTab = 15, kKeyF4 = 62, kKeyPrintScreen = 183, kKeyPause = 197, kKeyDelete = 211 };
// Each modifier owns two bits, one per side: 3, 12 and 48. A test against the mask is true when
// either side is held.
enum : int32_t { kCtrl = 3, kShift = 12, kAlt = 48 };

ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
// Every edit on the screen lands in this copy. The caller's map receives it only through Accept,
// apart from the cleaned copy SetKeyMap writes back at the start.
KeyMap sWorking;
// Not owned, so the caller's map must outlive the time the screen is shown. It points at sWorking
// when no map was given, and OnHide clears it.
KeyMap* sEdited = nullptr;
ReturnFunction sReturn = nullptr;
// Kept outside OnKey because the conflict question is answered later: OnConflictAnswer binds this
// key to sSelected.
KeyBinding sCaptured = {-1, 0, 0};
// -1 means no group is shown, which makes the next ShowGroup refill the lists.
int32_t sGroup = -1;
int32_t sSelected = -1;
// Maps a list row to its hot key. Only the first sRowCount entries count, and the array is large
// enough for one group to hold every hot key.
int32_t sRows[kHotKeyCount] = {};
int32_t sRowCount = 0;
uint32_t sScroll = 0;
// Set while this screen still has its own key capture context to give back.
int sContextPushed = 0;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}
// Null when the screen is gone, the id is unknown or the control has another type, so callers test
// the result.
template <class T> T* Find(uint32_t id) {
    K_Screen* screen = Screen();
    return screen ? dynamic_cast<T*>(screen->FindControl(id)) : nullptr;
}

K_String Text(uint32_t id) {
    K_String text;
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(text, id);
    return text;
}

// The group a hot key is listed under; one without a record falls into group 0. Whether two keys
// may share a binding is decided by KeyMap::GetGroup in ClassesClash instead.
int32_t DisplayGroup(int32_t hotKey) {
    const Data_HotKeys* row = gDatLoader.FindHotKeysRecord(hotKey);
    return row ? row->m_Open2 : 0;
}

uint32_t NameText(int32_t hotKey) {
    const Data_HotKeys* row = gDatLoader.FindHotKeysRecord(hotKey);
    return row ? uint32_t(row->m_Open4) : 0;
}

int SameBinding(const KeyBinding& a, const KeyBinding& b) {
    return a.m_Key == b.m_Key && a.m_Modifiers == b.m_Modifiers && a.m_OnPress == b.m_OnPress;
}

// Key -1 marks a hot key with no binding. Two of these compare equal in SameBinding, so SetKeyMap
// skips them before looking for duplicates.
const KeyBinding kUnbound = {-1, 0, 0};

// Each modifier widened to both sides, so right Shift + A equals left Shift + A.
int32_t WidenModifiers(int32_t mask) {
    int32_t wide = 0;
    if (mask & kCtrl) wide |= kCtrl;
    if (mask & kShift) wide |= kShift;
    if (mask & kAlt) wide |= kAlt;
    return wide;
}

// Alt+F4 arrives as key 62 with mask 48 and is refused, while F4 alone passes. Print Screen is
// refused with or without modifiers.
int IsSystemKey(int32_t key, int32_t mask) {
    const int ctrl = (mask & kCtrl) != 0, alt = (mask & kAlt) != 0;
    return (alt && (key == kKeyTab || key == kKeyF4)) || (ctrl && (key == kKeyEscape || key == kKeyPause)) ||
           (ctrl && alt && key == kKeyDelete) || key == kKeyPrintScreen;
}

// Shows the current group again after the working map changed under it.
void RefreshGroup() {
    // ShowGroup returns at once for the group already shown, so the number is saved and sGroup
    // reset to force the refill.
    const int32_t g = sGroup;
    sGroup = -1;
    ShowGroup(g);
}

void Accept() {
    if (sEdited && sEdited != &sWorking) *sEdited = sWorking;
}

// Safe to repeat, as the flag is cleared first. The context is popped only when it is the current
// one, so a context pushed over it by other code stays.
void PopCapture() {
    if (!sContextPushed) return;
    sContextPushed = 0;
    if (gInputCommandMaps.GetContext() == kContextKeyCapture) gInputCommandMaps.PopContext();
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    sGroup = -1;
    const ScreenListBox* groups = Find<ScreenListBox>(kGroups);
    ShowGroup(groups && groups->GetSelection() >= 0 ? groups->GetSelection() : 0);
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    sScroll = 0;
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen) return;
    const int32_t wasFadingIn = sState.m_bFadingIn;
    if (FrontEndScreen::Update(sState, screen, tick)) {
        // Copied before the pop because OnHide, the popped callback, clears sReturn.
        const ReturnFunction pfn = sReturn;
        if (pfn) {
            gInterface2D.PopScreen();
            pfn();
        } else {
            GetFrontEndSeams().AnimateMainMenu(tick, kOwnEntry, 0);
            gInterface2D.PopScreen();
        }
        return;
    }
    // Capture starts on the frame the fade-in ends, and the flag keeps a second context from being
    // pushed.
    if (wasFadingIn && !sState.m_bFadingIn && !sContextPushed)
        sContextPushed = gInputCommandMaps.PushContext(kContextKeyCapture);
    if (sState.m_bFadingIn || sState.m_bClosing) return;
    ScreenListBox* rows = Find<ScreenListBox>(kRows);
    // The kRows list leads the scrolling; the names and bindings follow its first visible row so
    // that the three stay level.
    if (!rows || rows->m_FirstVisibleRow == sScroll) return;
    sScroll = rows->m_FirstVisibleRow;
    for (uint32_t id : {uint32_t(kNames), uint32_t(kBindings)})
        if (ScreenListBox* list = Find<ScreenListBox>(id)) {
            list->m_FirstVisibleRow = sScroll;
            list->UpdateView();
        }
}

// Drops the edited map and the return function, so both have to be set again for the next showing.
void OnHide(K_Screen* screen) {
    FrontEndScreen::OnHide(screen);
    PopCapture();
    sEdited = nullptr;
    sGroup = -1;
    sSelected = -1;
    sReturn = nullptr;
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    SoundManager::PlayClanSound(0, kClickSound, 1);
    // With the focus gone from the rows, the next key press is not taken as a new binding.
    screen->SetFocus(nullptr);
    switch (control->m_LayoutId) {
    case kAccept: Accept(); break;
    case kCancel: RequestClose(); break;
    case kOk:
        Accept();
        RequestClose();
        break;
    case kDefaults:
        // Changes the working map only; the caller's map keeps its bindings until Accept.
        sWorking.LoadDefaultFile();
        RefreshGroup();
        break;
    default: break;
    }
}

void OnSelection(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen || control->m_LayoutId != kGroups) return;
    auto* groups = dynamic_cast<ScreenListBox*>(control);
    if (!groups) return;
    // An empty selection is put back to the group on show, so one group stays marked.
    if (groups->GetSelection() < 0) {
        groups->SetSelection(sGroup);
        return;
    }
    ShowGroup(groups->GetSelection());
}

} // namespace

// Loads the layout with the DDS extension setting at 0 and then restores the former value. The
// group list is filled here; the key lists wait for OnShow.
void Build() {
    const int dds = K_TextureMgr::SetDdsExtension(0);
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    K_TextureMgr::SetDdsExtension(dds);
    // A screen torn down while shown (the interface shut down over it) never saw its hide: the
    // new one starts with no capture context of its own.
    PopCapture();
    sState = FrontEndScreenState();
    sGroup = -1;
    sSelected = -1;
    K_Screen* screen = Screen();
    if (!screen) return;
    if (ScreenListBox* groups = Find<ScreenListBox>(kGroups)) {
        groups->ClearItems();
        for (int32_t g = 0; g < kGroupCount; ++g) {
            const Data_HotKeyGroups* row = gDatLoader.FindHotKeyGroupsRecord(g);
            // A missing record still adds a blank item, because the item's index is used as the
            // group number.
            groups->AddItem(row ? Text(uint32_t(row->m_NameText)) : K_String(u" "));
        }
        groups->SetSelection(0);
    }
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = OnHide;
    screen->m_Callbacks[kScreenSelectionChanged].control = OnSelection;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

// Copies the map in hot key order and unbinds a later key that clashes with an earlier one: if 2
// and 5 hold the same binding and their classes clash, 5 loses it. The result goes back into the
// caller's map at once, so Cancel does not undo this step. With no map, the screen edits its own
// defaults.
void SetKeyMap(KeyMap* m) {
    sEdited = m;
    if (!m) {
        sWorking.SetDefaults();
        sEdited = &sWorking;
        return;
    }
    for (int32_t i = 0; i < kHotKeyCount; ++i) {
        const KeyBinding* from = m->GetBinding(i);
        sWorking.SetBindingFrom(i, from ? *from : kUnbound);
        const KeyBinding* mine = sWorking.GetBinding(i);
        if (!mine || mine->m_Key == -1) continue;
        for (int32_t n = i - 1; n >= 0; --n)
            if (SameBinding(*mine, *sWorking.GetBinding(n)) && ClassesClash(i, n)) {
                sWorking.SetBindingFrom(i, kUnbound);
                break;
            }
    }
    *m = sWorking;
}

void SetTitleColor(const K_Color& colour) {
    if (ScreenLabel* title = Find<ScreenLabel>(kTitle)) title->SetTextColor(colour);
}

void SetReturnFunction(ReturnFunction pfn) {
    sReturn = pfn;
}

// Fills the three lists in step, so row r in each belongs to sRows[r]. A group out of range leaves
// them empty.
void ShowGroup(int32_t g) {
    if (g == sGroup) return;
    sGroup = g;
    ScreenListBox* names = Find<ScreenListBox>(kNames);
    ScreenListBox* bindings = Find<ScreenListBox>(kBindings);
    ScreenListBox* rows = Find<ScreenListBox>(kRows);
    for (ScreenListBox* list : {names, bindings, rows})
        if (list) list->ClearItems();
    sRowCount = 0;
    for (int32_t& row : sRows) row = 0;
    if (g < 0 || g >= kGroupCount) return;
    for (int32_t i = 0; i < kHotKeyCount; ++i) {
        if (DisplayGroup(i) != g) continue;
        if (names) names->AddItem(Text(NameText(i)));
        // The blank item gives this list the same row count as the others; its selection is the
        // index OnKey looks up in sRows.
        if (rows) rows->AddItem(K_String(u" "));
        sRows[sRowCount++] = i;
        K_String text;
        sWorking.GetBindingText(text, i);
        if (bindings) bindings->AddItem(text);
    }
}

void OnKey(int32_t key, int32_t modifiers) {
    K_Screen* screen = Screen();
    if (!screen || gInterface2D.GetTopScreen() != screen || sState.m_bFadingIn || sState.m_bClosing) return;
    ScreenListBox* rows = Find<ScreenListBox>(kRows);
    // Without focus on the rows no key is captured, and Escape closes the screen.
    if (!rows || screen->m_pFocused != rows) {
        if (key == kKeyEscape) RequestClose();
        return;
    }
    // No row selected (or a row past the group's) catches nothing.
    const int32_t row = rows->GetSelection();
    if (row < 0 || row >= sRowCount) return;
    sSelected = sRows[row];
    const int32_t mask = WidenModifiers(modifiers);
    if (IsSystemKey(key, mask)) return;
    // Captured bindings carry an on-press value of 1, and SameBinding compares it too, so an equal
    // key stored with another value is no conflict.
    sCaptured = {key, mask, 1};
    for (int32_t i = 0; i < kHotKeyCount; ++i) {
        if (i == sSelected || !SameBinding(*sWorking.GetBinding(i), sCaptured) || !ClassesClash(i, sSelected)) continue;
        MessageDialog::State& dialog = MessageDialog::GetState();
        // An open dialog gives way unless it has a lock owner. If one is still open afterwards,
        // the key press is dropped and the map stays as it was.
        if (dialog.m_bOpen && !dialog.m_LockOwner) MessageDialog::Close();
        if (dialog.m_bOpen) return;
        K_String text;
        KeyMap::GetKeyText(text, key, mask);
        text.Append(K_String(u" "));
        text.Append(Text(kConflictText));
        MessageDialog::SetButtonLayout(4);
        dialog.m_bDepthByOrder = 1;
        MessageDialog::SetText(text);
        // Nothing is bound yet; the change waits for the answer.
        MessageDialog::SetResultCallback(OnConflictAnswer, nullptr);
        MessageDialog::Show();
        return;
    }
    sWorking.SetBindingFrom(sSelected, sCaptured);
    K_String text;
    sWorking.GetBindingText(text, sSelected);
    if (ScreenListBox* bindings = Find<ScreenListBox>(kBindings)) bindings->SetItem(uint32_t(row), text);
}

void OnCaptureKey(uint32_t key, int isDown, uint32_t modifiers, void*) {
    if (isDown) OnKey(int32_t(key), int32_t(modifiers));
}

// Only result 2 applies the captured key. Every clashing holder is unbound first, then the key
// goes to sSelected. If the screen was hidden meanwhile, sSelected is -1 and nothing changes.
int OnConflictAnswer(int32_t result, void*) {
    if (result != 2 || sSelected < 0 || sSelected >= kHotKeyCount) return 0;
    for (int32_t i = 0; i < kHotKeyCount; ++i) {
        if (i == sSelected) continue;
        if (SameBinding(*sWorking.GetBinding(i), sCaptured) && ClassesClash(i, sSelected))
            sWorking.SetBindingFrom(i, kUnbound);
    }
    sWorking.SetBindingFrom(sSelected, sCaptured);
    // Other rows of the shown group may have lost their binding, so the whole group is redrawn.
    RefreshGroup();
    return 0;
}

// Capture ends as soon as the close is accepted, before OnUpdate pops the screen. Returns 0 when
// the close is refused.
int RequestClose() {
    if (!FrontEndScreen::RequestClose(sState, Screen(), 0, FrontEndScreen::GetTick())) return 0;
    PopCapture();
    return 1;
}

const KeyMap& GetWorkingMap() {
    return sWorking;
}

int32_t GetCurrentGroup() {
    return sGroup;
}

int32_t GetSelectedHotKey() {
    return sSelected;
}

// Group 0 clashes with every group, others only with themselves: 0 and 3 clash, 2 and 2 clash, 2
// and 3 may share a key.
int ClassesClash(int32_t hotKeyA, int32_t hotKeyB) {
    const int32_t a = KeyMap::GetGroup(hotKeyA), b = KeyMap::GetGroup(hotKeyB);
    return a == 0 || b == 0 || a == b;
}

} // namespace ControlsScreen
