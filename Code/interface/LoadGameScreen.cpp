// The in-game load and save screens and the overwrite confirmation.
#include "interface/LoadGameScreen.h"

#include "interface/Console.h"
#include "interface/ConsoleMenu.h"
#include "interface/InGameMenuSeams.h"
#include "interface/MessageDialog.h"
#include "interface/SavedGameList.h"
#include "interface/SubScreen.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "screens/K_Screen.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"

#include <cstdint>

namespace load_game_screen {

using ConsoleSubScreen::Frame;

// Runs three in-game sub-screens: one loads or deletes a save, one saves under a typed name, and
// one confirms an overwrite. Each Setup hangs callbacks on its screen, and these pass clicks, keys
// and list events to the namespace functions. An ordinary exit is recorded in the frame's m_Choice
// before SlideOut starts; when the slide ends, the Moved callback reads the choice, hides the slot
// and opens the follow-up screen. Save leaves its name in sPendingName, which the confirmation
// displays and writes. Delete questions and failures use the shared message dialog, whose answer
// returns through a callback.
constexpr int32_t kLoadSlot = 3;
// Slot numbers are for HideSubScreen and ShowSubScreen only. OpenSubScreen takes a different
// numbering: the save screen is hidden as 4 but reopened as 2 in OverwriteMoved.
constexpr int32_t kSaveSlot = 4;
constexpr int32_t kOverwriteSlot = 9;
constexpr int32_t kNoticeSlot = 8;

// Front-end texts.
constexpr int32_t kLoadFailedText = 307;
constexpr int32_t kSaveFailedText = 308;
constexpr int32_t kDeleteText = 309;

const int32_t kLoadLayouts[4] = {11, 97, 37, 121};
const int32_t kSaveLayouts[4] = {18, 104, 44, 128};
const int32_t kOverwriteLayouts[4] = {14, 100, 40, 124};

Frame sLoad, sSave, sOverwrite;
uint32_t sLoadScroll = 0, sSaveScroll = 0;
// Set by Save without an extension and still needed after the save screen is hidden, so it lives
// outside both frames.
K_String sPendingName;

// Takes over the dialog for one message. When another owner holds it open, the message is dropped
// and pfn is never called, so callers must not count on an answer.
void ShowMessage(int32_t layout, int32_t textId, MessageDialog::ResultCallback pfn) {
    MessageDialog::State& dialog = MessageDialog::GetState();
    // Closing comes first because SetButtonLayout refuses an open dialog and Close resets the
    // callback and layout, which would wipe settings made earlier. It also runs the previous
    // callback; an unanswered question delivers -1 there, which DeleteSelected ignores. That
    // callback may open a dialog of its own, hence the second test of m_bOpen.
    if (dialog.m_bOpen && !dialog.m_LockOwner) MessageDialog::Close();
    if (dialog.m_bOpen) return; // another owner's dialog stays up
    MessageDialog::SetButtonLayout(layout);
    dialog.m_bDepthByOrder = 0;
    K_String text;
    GetInGameMenuSeams().GetFrontEndText(textId, text);
    MessageDialog::SetText(text);
    MessageDialog::SetResultCallback(pfn, nullptr);
    MessageDialog::Show();
}

// Load and delete show highlighted (unavailable) over an empty list.
void ApplyHighlights(Frame& frame, uint32_t actionId) {
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(frame);
    if (!pScreen) return;
    ScreenListBox* pNames = SavedGameList::GetNames(*pScreen);
    const int empty = !pNames || pNames->GetItemCount() == 0;
    // 371 is the delete button on both screens; actionId is the screen's own button, 337 for load
    // and 344 for save.
    for (uint32_t id : {actionId, 371u}) {
        ScreenControl* pControl = pScreen->FindControl(id);
        if (!pControl) continue;
        if (empty) pScreen->HighlightControlObject(pControl);
        else pScreen->UnhighlightControlObject(pControl);
    }
}

// Returns 1 only for a selected entry with non-empty text. The output is cleared first, so an
// early failure cannot leave the caller with an old name.
int SelectedName(Frame& frame, K_String& out) {
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(frame);
    ScreenListBox* pNames = pScreen ? SavedGameList::GetNames(*pScreen) : nullptr;
    out.Clear();
    return pNames && pNames->GetSelection() >= 0 && pNames->GetSelectedText(out) && !out.IsEmpty();
}

// The delete answer of either screen: 2 deletes the selected save.
void DeleteSelected(Frame& frame, uint32_t actionId, int32_t result) {
    // The selection is read again when the answer arrives, because the question carried no name
    // with it. Result 2 is the dialog's button index 2, the first button of layout 4 that both
    // AskDelete functions choose.
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(frame);
    K_String name;
    if (result != 2 || !pScreen || !SelectedName(frame, name)) return;
    if (GetInGameMenuSeams().DeleteSavedGame(name)) {
        ScreenListBox* pNames = SavedGameList::GetNames(*pScreen);
        const int32_t index = pNames->GetSelection();
        SavedGameList::RemoveItem(*pScreen, index);
        const int32_t count = int32_t(pNames->GetItemCount());
        // Keeps the selection at the same place, or on the new last entry. Deleting index 2 of 3
        // leaves a count of 2, so index 1 is selected; deleting index 0 of 3 selects 0 again. An
        // emptied list gets no selection.
        if (count > 0) pNames->SetSelection(index < count ? index : count - 1);
    }
    ApplyHighlights(frame, actionId);
}

void LoadShown(K_Screen*) {
    ConsoleSubScreen::OnShow(sLoad, 1);
    LoadGameScreen::FillLists();
}

// Step 1 refreshes the button highlights; step 2 is the end of the way out. After choice 1, set by
// a started load, no other screen is opened; any other choice opens sub-screen 0.
void LoadMoved(ScreenControl* pControl, K_Screen*) {
    const int32_t step = ConsoleSubScreen::OnMoveFinished(sLoad, pControl);
    if (step == 1) ApplyHighlights(sLoad, 337);
    if (step == 2) {
        const int32_t choice = sLoad.m_Choice;
        Console::HideSubScreen(kLoadSlot);
        if (choice != 1) Console::OpenSubScreen(0, 0);
    }
}

void LoadClicked(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (!pControl || ConsoleSubScreen::IsBusy(sLoad)) return;
    switch (pControl->m_LayoutId) {
    case 337: LoadGameScreen::LoadSelected(0); break;
    case 371: LoadGameScreen::AskDelete(); break;
    case 334:
    case 76: LoadGameScreen::Close(); break;
    default: break;
    }
}

// Loads with closeScreen set, so a successful load hides the slot at once instead of leaving
// choice 1 in the frame as the load button does.
void LoadDoubleClick(ScreenControl* pControl, K_Screen*) {
    if (pControl && pControl->m_LayoutId == 347 && !ConsoleSubScreen::IsBusy(sLoad)) LoadGameScreen::LoadSelected(1);
}

void LoadEscape(K_Screen*) {
    LoadGameScreen::Close();
}

// The slide advances on each frame, but the lists are kept in step only while the frame is not
// busy.
void LoadFrame(uint32_t, K_Screen* pScreen) {
    ConsoleSubScreen::StepSlide(sLoad);
    if (pScreen && !ConsoleSubScreen::IsBusy(sLoad)) SavedGameList::SyncScroll(*pScreen, &sLoadScroll);
}

int OnSaveDeleteAnswer(int32_t result, void*) {
    DeleteSelected(sSave, 344, result);
    return 0;
}

// Null when the save screen is not available or control 346 is not an edit box; callers must test
// it.
ScreenEditBox* NameEntry() {
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sSave);
    return pScreen ? dynamic_cast<ScreenEditBox*>(pScreen->FindControl(346)) : nullptr;
}

// The entry starts empty on each show, so a name typed earlier is not offered again.
void SaveShown(K_Screen* pScreen) {
    ConsoleSubScreen::OnShow(sSave, 1);
    if (ScreenEditBox* pEntry = NameEntry()) pEntry->ClearText();
    if (pScreen) SavedGameList::ShowIn(*pScreen);
    sSaveScroll = 0;
}

void SaveMoved(ScreenControl* pControl, K_Screen* pScreen) {
    const int32_t step = ConsoleSubScreen::OnMoveFinished(sSave, pControl);
    if (step == 1) {
        if (ScreenEditBox* pEntry = NameEntry(); pEntry && pScreen) pScreen->SetFocus(pEntry);
        return;
    }
    if (step != 2) return;
    // Copied before the slot is hidden, so nothing done to the frame by the hide can alter which
    // screen follows. Choice 1 (the file exists) opens 5, choice 2 (written) opens 6, and anything
    // else opens 0.
    const int32_t choice = sSave.m_Choice;
    Console::HideSubScreen(kSaveSlot);
    Console::OpenSubScreen(choice == 1 ? 5 : choice == 2 ? 6 : 0, 0);
}

void SaveClicked(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (!pControl || ConsoleSubScreen::IsBusy(sSave)) return;
    switch (pControl->m_LayoutId) {
    case 344: SaveGameScreen::Save(); break;
    case 371: SaveGameScreen::AskDelete(); break;
    case 334:
    case 76: SaveGameScreen::Close(); break;
    default: break;
    }
}

// Save itself does not test for a running slide, so its callers must, or a second save could start
// while the screen is leaving.
void SaveEnter(K_Screen*) {
    if (!ConsoleSubScreen::IsBusy(sSave)) SaveGameScreen::Save();
}

void SaveEscape(K_Screen*) {
    SaveGameScreen::Close();
}

void SaveSelection(ScreenControl* pControl, K_Screen*) {
    if (pControl && pControl->m_LayoutId == 347) SaveGameScreen::OnSelectionChanged();
}

void SaveDoubleClick(ScreenControl* pControl, K_Screen*) {
    if (!pControl || pControl->m_LayoutId != 347 || ConsoleSubScreen::IsBusy(sSave)) return;
    // Save reads the name entry and not the list, so the double-clicked name has to be copied into
    // the entry first.
    SaveGameScreen::OnSelectionChanged();
    SaveGameScreen::Save();
}

void SaveEditChanged(ScreenControl* pControl, K_Screen*) {
    if (pControl && pControl->m_LayoutId == 346) SaveGameScreen::OnNameChanged();
}

void SaveFrame(uint32_t, K_Screen* pScreen) {
    ConsoleSubScreen::StepSlide(sSave);
    if (pScreen && !ConsoleSubScreen::IsBusy(sSave)) SavedGameList::SyncScroll(*pScreen, &sSaveScroll);
}

void OverwriteShown(K_Screen* pScreen) {
    ConsoleSubScreen::OnShow(sOverwrite, 1);
    if (!pScreen) return;
    if (auto* pLabel = dynamic_cast<ScreenLabel*>(pScreen->FindControl(1))) {
        // Works on a copy, since Yes later writes sPendingName as it stands: for a pending "Base"
        // the label reads "Base?" while the name remains "Base".
        K_String text = sPendingName;
        text += "?";
        pLabel->SetText(text);
    }
}

// Both No and a failed write that has been read end here, returning to the save screen. A
// successful write never slides; Yes switches screens itself.
void OverwriteMoved(ScreenControl* pControl, K_Screen*) {
    if (ConsoleSubScreen::OnMoveFinished(sOverwrite, pControl) != 2) return;
    Console::HideSubScreen(kOverwriteSlot);
    Console::OpenSubScreen(2, 0);
}

void OverwriteClicked(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (!pControl || ConsoleSubScreen::IsBusy(sOverwrite)) return;
    if (pControl->m_LayoutId == 345) OverwriteConfirm::Yes();
    else if (pControl->m_LayoutId == 334 || pControl->m_LayoutId == 76) OverwriteConfirm::No();
}

void OverwriteEscape(K_Screen*) {
    OverwriteConfirm::No();
}

// A failed overwrite: once its message is read, back to the save screen.
int OnOverwriteFailedRead(int32_t, void*) {
    // The choice is set before the slide starts, as in the Close functions, so that it is in place
    // whenever the move ends.
    sOverwrite.m_Choice = 0;
    ConsoleSubScreen::SlideOut(sOverwrite, 0);
    return 0;
}

} // namespace load_game_screen

using namespace load_game_screen;

namespace LoadGameScreen {

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kLoadLayouts, type);
}

ScreenHandle Setup(int32_t type) {
    ScreenHandle screen = ConsoleSubScreen::Setup(sLoad, LayoutFor(type));
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sLoad);
    if (!pScreen) return nullptr;
    pScreen->m_Callbacks[kScreenPushed].screen = LoadShown;
    pScreen->m_Callbacks[kScreenListDoubleClick].control = LoadDoubleClick;
    pScreen->m_Callbacks[kScreenClicked].control = LoadClicked;
    pScreen->m_Callbacks[kScreenEscape].screen = LoadEscape;
    pScreen->m_Callbacks[kScreenMoveFinished].control = LoadMoved;
    pScreen->m_Callbacks[kScreenOnFrame].time = LoadFrame;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sLoad;
}

// Called from LoadShown, so the list is rebuilt on each show. The scroll position is reset with
// it, because the old value belonged to the earlier contents.
void FillLists() {
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sLoad);
    if (!pScreen) return;
    const uint32_t count = SavedGameList::ShowIn(*pScreen);
    sLoadScroll = 0;
    if (count)
        if (ScreenListBox* pNames = SavedGameList::GetNames(*pScreen)) pNames->SetSelection(0);
    ApplyHighlights(sLoad, 337);
}

int LoadSelected(int closeScreen) {
    K_String name;
    // The load choice can be unavailable in the current session mode. That case returns 0 without
    // a message, as does a missing selection; only a failed load shows the dialog.
    if (!ConsoleMenu::IsChoiceAvailable(ConsoleMenu::kLoad, Console::GetState().m_SessionMode)) return 0;
    if (!SelectedName(sLoad, name)) return 0;
    if (GetInGameMenuSeams().LoadSavedGame(name)) {
        if (closeScreen) Console::HideSubScreen(kLoadSlot);
        else sLoad.m_Choice = 1;
        return 1;
    }
    if (K_Screen* pScreen = ConsoleSubScreen::GetScreen(sLoad)) pScreen->SetFocus(nullptr);
    ShowMessage(0, kLoadFailedText, nullptr);
    return 0;
}

// Asks only when a save is selected. The deletion happens later, in OnDeleteAnswer.
void AskDelete() {
    K_String name;
    if (!SelectedName(sLoad, name)) return;
    if (K_Screen* pScreen = ConsoleSubScreen::GetScreen(sLoad)) pScreen->SetFocus(nullptr);
    ShowMessage(4, kDeleteText, OnDeleteAnswer);
}

int OnDeleteAnswer(int32_t result, void*) {
    DeleteSelected(sLoad, 337, result);
    return 0;
}

void Close() {
    sLoad.m_Choice = 0;
    ConsoleSubScreen::SlideOut(sLoad, 0);
}

} // namespace LoadGameScreen

namespace SaveGameScreen {

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kSaveLayouts, type);
}

ScreenHandle Setup(int32_t type) {
    ScreenHandle screen = ConsoleSubScreen::Setup(sSave, LayoutFor(type));
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sSave);
    if (!pScreen) return nullptr;
    pScreen->m_Callbacks[kScreenPushed].screen = SaveShown;
    pScreen->m_Callbacks[kScreenClicked].control = SaveClicked;
    pScreen->m_Callbacks[kScreenEscape].screen = SaveEscape;
    pScreen->m_Callbacks[kScreenEnterDown].screen = SaveEnter;
    pScreen->m_Callbacks[kScreenSelectionChanged].control = SaveSelection;
    pScreen->m_Callbacks[kScreenListDoubleClick].control = SaveDoubleClick;
    pScreen->m_OnEditChanged.control = SaveEditChanged;
    pScreen->m_Callbacks[kScreenMoveFinished].control = SaveMoved;
    pScreen->m_Callbacks[kScreenOnFrame].time = SaveFrame;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sSave;
}

K_String& GetPendingName() {
    return sPendingName;
}

// Filters the name after each edit and puts the caret back where the user was typing. With the
// caret at 3 and one character removed, it returns to 2.
void OnNameChanged() {
    ScreenEditBox* pEntry = NameEntry();
    if (!pEntry) return;
    K_String text = pEntry->GetText();
    // Must be read before SetText replaces the contents the caret refers to.
    const uint32_t caret = pEntry->m_CaretIndex;
    const int removed = GetInGameMenuSeams().MakeValidFileName(text);
    // An unchanged name returns here, leaving the caret alone and avoiding a needless SetText,
    // which would otherwise repeat for each keystroke.
    if (text == pEntry->GetText()) return;
    pEntry->SetText(text);
    const uint32_t back = uint32_t(removed > 0 ? removed : 0);
    const uint32_t length = uint32_t(text.GetLength());
    // The values are unsigned, so caret 1 less 3 removed would wrap to a huge number; the test
    // gives 0 instead. The next line keeps the caret within the shortened text.
    const uint32_t at = caret > back ? caret - back : 0;
    pEntry->SetCaret(at < length ? at : length);
}

void OnSelectionChanged() {
    K_String name;
    ScreenEditBox* pEntry = NameEntry();
    if (!pEntry || !SelectedName(sSave, name)) return;
    pEntry->SetText(name);
    pEntry->SetCaret(uint32_t(name.GetLength()));
    if (K_Screen* pScreen = ConsoleSubScreen::GetScreen(sSave)) pScreen->SetFocus(pEntry);
}

// Returns 1 only when the file was written here. An existing file also gives 0, because the
// decision then passes to the confirmation.
int Save() {
    ScreenEditBox* pEntry = NameEntry();
    if (!pEntry || pEntry->GetText().IsEmpty()) return 0;
    InGameMenuSeams& seams = GetInGameMenuSeams();
    sPendingName = pEntry->GetText();
    K_String path;
    seams.GetSavedGamesFolder(path);
    // The extension goes on a copy used just to look for the file; WriteSavedGame receives the
    // name as typed.
    K_String file = sPendingName;
    file.DefaultExtension(u"km1");
    path += file;
    if (K_FileExists(path.GetWide())) {
        sSave.m_Choice = 1;
        ConsoleSubScreen::SlideOut(sSave, 0);
        return 0;
    }
    if (seams.WriteSavedGame(sPendingName)) {
        sSave.m_Choice = 2;
        ConsoleSubScreen::SlideOut(sSave, 0);
        return 1;
    }
    // A save that could not be written says so; the screen stays.
    ShowMessage(0, kSaveFailedText, nullptr);
    return 0;
}

void AskDelete() {
    K_String name;
    if (!SelectedName(sSave, name)) return;
    if (K_Screen* pScreen = ConsoleSubScreen::GetScreen(sSave)) pScreen->SetFocus(nullptr);
    ShowMessage(4, kDeleteText, OnSaveDeleteAnswer);
}

void Close() {
    sSave.m_Choice = 0;
    ConsoleSubScreen::SlideOut(sSave, 0);
}

} // namespace SaveGameScreen

namespace OverwriteConfirm {

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kOverwriteLayouts, type);
}

ScreenHandle Setup(int32_t type) {
    ScreenHandle screen = ConsoleSubScreen::Setup(sOverwrite, LayoutFor(type));
    // Setup empties the pending name, so it must have run before Save stores one; run between Save
    // and Yes, it would leave an empty name to write.
    sPendingName.Clear();
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sOverwrite);
    if (!pScreen) return nullptr;
    pScreen->m_Callbacks[kScreenPushed].screen = OverwriteShown;
    pScreen->m_Callbacks[kScreenClicked].control = OverwriteClicked;
    pScreen->m_Callbacks[kScreenEscape].screen = OverwriteEscape;
    pScreen->m_Callbacks[kScreenMoveFinished].control = OverwriteMoved;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sOverwrite;
}

// On success it goes directly to the notice. On failure the confirmation stays up under the
// message, and OnOverwriteFailedRead slides it out once that is answered.
void Yes() {
    sOverwrite.m_Choice = 1;
    if (GetInGameMenuSeams().WriteSavedGame(sPendingName)) {
        // No slide: the notice takes the confirmation's place at once.
        SaveDoneNotice::SetShowWithoutSlide(1);
        Console::GetState().m_bResumeGame = 0;
        Console::HideSubScreen(kOverwriteSlot);
        Console::ShowSubScreen(kNoticeSlot);
        return;
    }
    ShowMessage(0, kSaveFailedText, OnOverwriteFailedRead);
}

void No() {
    sOverwrite.m_Choice = 0;
    ConsoleSubScreen::SlideOut(sOverwrite, 0);
}

} // namespace OverwriteConfirm
