// The front end's load-game screen: the list of saves, load, delete and the way back.
#include "frontend/LoadGameScreen.h"

#include "audio/SoundManager.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "interface/InGameMenuSeams.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "interface/SavedGameList.h"
#include "k_standard/K_String.h"
#include "screens/K_Screen.h"
#include "screens/ScreenListBox.h"

#include <cstdint>

namespace FrontEnd {
namespace LoadGameScreen {
namespace {

// Drives the load-game screen through callbacks that Build hooks into the layout, so Build has to
// run before the screen can be shown. Loading and deleting both act on the row selected in the
// list of saves, which is looked up anew each time instead of being stored. sState carries the
// fade-in and closing phases from OnShow to OnUpdate, which pops the screen when closing is done.
// sFromGame changes where the back button leads.
constexpr int32_t kOwnEntry = 423;
constexpr int kClickSound = 12;
constexpr int32_t kLoadFailedText = 307;
constexpr int32_t kDeleteText = 309;

ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
uint32_t sScroll = 0;
int32_t sFromGame = 0;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

ScreenListBox* Names() {
    K_Screen* screen = Screen();
    return screen ? SavedGameList::GetNames(*screen) : nullptr;
}

// Gives 1 for a selected row with text; out is cleared even when there is no list.
int SelectedName(K_String& out) {
    ScreenListBox* names = Names();
    out.Clear();
    return names && names->GetSelection() >= 0 && names->GetSelectedText(out) && !out.IsEmpty();
}

// Load and delete are unavailable over an empty list.
void ApplyAvailability() {
    K_Screen* screen = Screen();
    ScreenListBox* names = Names();
    if (!screen) return;
    const int any = names && names->GetItemCount() > 0;
    for (uint32_t id : {uint32_t(kLoad), uint32_t(kDelete)}) {
        ScreenControl* control = screen->FindControl(id);
        if (!control) continue;
        // Highlighting stands for unavailable here, so the calls look reversed: with saves present
        // the highlight is taken off.
        if (any)
            screen->UnhighlightControlObject(control);
        else
            screen->HighlightControlObject(control);
    }
}

// The front end's dialog: drawn in the order of its controls.
void ShowMessage(int32_t layout, int32_t textId, MessageDialog::ResultCallback pfn) {
    MessageDialog::State& dialog = MessageDialog::GetState();
    // An open dialog without a lock owner is replaced. One with an owner stays, and the new
    // message is dropped without a sign to the caller.
    if (dialog.m_bOpen && !dialog.m_LockOwner) MessageDialog::Close();
    if (dialog.m_bOpen) return;
    MessageDialog::SetButtonLayout(layout);
    dialog.m_bDepthByOrder = 1;
    K_String text;
    GetInGameMenuSeams().GetFrontEndText(textId, text);
    MessageDialog::SetText(text);
    MessageDialog::SetResultCallback(pfn, nullptr);
    MessageDialog::Show();
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    SavedGameList::ShowIn(*screen);
    sScroll = 0;
    if (ScreenListBox* names = Names(); names && names->GetItemCount()) names->SetSelection(0);
    ApplyAvailability();
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen) return;
    // Kept from before Update, which may clear the flag; comparing the two finds the one frame in
    // which the fade-in ends.
    const int32_t wasFadingIn = sState.m_bFadingIn;
    if (FrontEndScreen::Update(sState, screen, tick)) {
        GetFrontEndSeams().AnimateMainMenu(tick, kOwnEntry, 0);
        gInterface2D.PopScreen();
        return;
    }
    if (wasFadingIn && !sState.m_bFadingIn) {
        ApplyAvailability();
        // The arrow keys move through the saves at once, without a click in the list first.
        if (ScreenListBox* names = Names(); names && names->GetItemCount()) screen->SetFocus(names);
    }
    if (!sState.m_bFadingIn && !sState.m_bClosing) SavedGameList::SyncScroll(*screen, &sScroll);
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    SoundManager::PlayClanSound(0, kClickSound, 1);
    K_String name;
    switch (control->m_LayoutId) {
    case kLoad: LoadSelected(); break;
    case kDelete:
        if (!SelectedName(name)) break;
        screen->SetFocus(nullptr);
        ShowMessage(4, kDeleteText, OnDeleteAnswer);
        break;
    case kBack:
        if (sFromGame) {
            // Cleared so that the next visit's back button closes normally, unless SetFromGame is
            // called again.
            sFromGame = 0;
            gInterface2D.PopScreen();
            gInterface2D.PopScreen();
            gInterface2D.ShowEndOfGameScreen(GetFrontEndSeams().GetSessionMode());
        } else {
            RequestClose();
        }
        break;
    default: break;
    }
}

void OnDoubleClick(ScreenControl* control, K_Screen* screen) {
    if (control && screen && control->m_LayoutId == kNames) LoadSelected();
}

void OnEscape(K_Screen* screen) {
    if (screen) RequestClose();
}

} // namespace

// Resets the fade state along with the layout. If the layout gives no screen, no callbacks are set
// and GetScreen returns null.
void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    sState = FrontEndScreenState();
    K_Screen* screen = Screen();
    if (!screen) return;
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenListDoubleClick].control = OnDoubleClick;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

void SetFromGame(int fromGame) {
    sFromGame = fromGame ? 1 : 0;
}

int IsFromGame() {
    return sFromGame;
}

// Returns 1 when the load was accepted. On failure the screen stays open with a message, and the
// focus is taken off the list first.
int LoadSelected() {
    K_String name;
    if (!SelectedName(name)) return 0;
    if (GetInGameMenuSeams().LoadSavedGame(name)) return 1;
    if (K_Screen* screen = Screen()) screen->SetFocus(nullptr);
    ShowMessage(0, kLoadFailedText, nullptr);
    return 0;
}

// Result 2 confirms the deletion; other results change nothing. The name is read again here, so
// the row selected at the time of the answer is the one deleted.
int OnDeleteAnswer(int32_t result, void*) {
    K_Screen* screen = Screen();
    K_String name;
    if (result != 2 || !screen || !SelectedName(name)) return 0;
    if (GetInGameMenuSeams().DeleteSavedGame(name)) {
        ScreenListBox* names = Names();
        const int32_t index = names->GetSelection();
        SavedGameList::RemoveItem(*screen, index);
        const int32_t count = int32_t(names->GetItemCount());
        // The selection stays at the same index, which now holds the following save. Deleting row
        // 4 of 5 leaves 4 rows, so row 3 is selected instead. An emptied list gets no selection.
        if (count > 0) names->SetSelection(index < count ? index : count - 1);
    }
    ApplyAvailability();
    return 0;
}

// Only asks for the close; OnUpdate pops the screen once FrontEndScreen::Update reports that it is
// finished.
int RequestClose() {
    return FrontEndScreen::RequestClose(sState, Screen(), 0, FrontEndScreen::GetTick());
}

} // namespace LoadGameScreen
} // namespace FrontEnd
