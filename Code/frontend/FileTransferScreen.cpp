// The file-transfer screen's rows, hooks and cancel.
#include "frontend/FileTransferScreen.h"

#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/SetupText.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "k_standard/K_TextTable.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenListBox.h"

namespace FileTransferScreen {
namespace {

constexpr int kTransferClickSound = 12;
// Indexed by TransferView::m_State 0..2; the default state 3 has no text and leaves its cell
// empty.
constexpr uint32_t kStateTexts[3] = {328, 329, 336};
constexpr uint32_t kCancelQuestion = 335;
// The order must match the texts array in Refresh, which pairs the two by index: player, state,
// file, amount, percent.
constexpr uint32_t kColumns[5] = {kPlayerColumn, kStateColumn, kFileColumn, kAmountColumn, kPercentColumn};

// Stands in when no session is set, so sSession is never null and can be called without a test.
FileTransferSession sNoSession;
FileTransferSession* sSession = &sNoSession;
ScreenHandle sScreen = nullptr;
ScreenHandle sReturnTo = nullptr;
// Runs parallel to the list rows: row i of the hidden list holds the id of sViews[i].
// CancelSelected uses a list row as an index here, so rows and views must be added and removed
// together.
std::vector<TransferView> sViews;
int32_t sFadingIn = 0, sLeaving = 0;
uint32_t sPhaseStart = 0;
float sScroll = 0.0f;
uint32_t sLastMessage = 0;

K_Screen* Screen() {
    return sScreen ? ::GetScreen(sScreen) : nullptr;
}

ScreenListBox* List(uint32_t id) {
    K_Screen* screen = Screen();
    return screen ? dynamic_cast<ScreenListBox*>(screen->FindControl(id)) : nullptr;
}

void TransferText(uint32_t id, K_String& out) {
    out.Clear();
    K_TextTable* table = K_GetTextTable(SetupText::GetTextTable());
    if (table) table->GetText(out, id);
}

void SetCancelHighlight(int on) {
    K_Screen* screen = Screen();
    ScreenControl* button = screen ? screen->FindControl(kCancel) : nullptr;
    if (!button) return;
    if (on)
        screen->HighlightControlObject(button);
    else
        screen->UnhighlightControlObject(button);
}

// The view named by the hidden list's selected row, or null.
TransferView* SelectedView(int32_t* pRow) {
    ScreenListBox* hidden = List(kHiddenList);
    K_String text;
    // The row's text is the transfer id that Refresh wrote in decimal. The view is found by that
    // id, and null comes back when nothing is selected or the id is no longer in sViews.
    if (!hidden || hidden->GetSelection() < 0 || !hidden->GetSelectedText(text)) return nullptr;
    const uint32_t id = text.ToUnsigned();
    for (TransferView& view : sViews) {
        if (view.m_Id != id) continue;
        if (pRow) *pRow = hidden->GetSelection();
        return &view;
    }
    return nullptr;
}

int OnCancelAnswered(int32_t result, void*) {
    // Only result 2 cancels. The selection is looked up again at that moment, so nothing happens
    // if no transfer is selected any more.
    if (result == 2) CancelSelected();
    return 1;
}

void AskCancel() {
    K_Screen* screen = Screen();
    if (screen) screen->SetFocus(nullptr);
    sLastMessage = kCancelQuestion;
    K_String text;
    TransferText(kCancelQuestion, text);
    MessageDialog::SetButtonLayout(4);
    MessageDialog::GetState().m_bDepthByOrder = 1;
    MessageDialog::SetText(text);
    MessageDialog::SetResultCallback(OnCancelAnswered, nullptr);
    MessageDialog::Show();
}

int DialogLocked() {
    return MessageDialog::GetState().m_LockOwner != 0;
}

void OnUpdate(uint32_t time, K_Screen* screen) {
    if (!screen) return;
    // Runs first on each update, during the fades too. An empty list makes it call Close, which
    // refuses during the fade-in, so the request is repeated on later updates until it is
    // accepted.
    Refresh();
    // At most one phase is active: Close refuses while sFadingIn is set, and OnShow clears
    // sLeaving. Both share sPhaseStart.
    if (sFadingIn && time - sPhaseStart >= FrontEndScreen::kFadeInMs) {
        sFadingIn = 0;
        screen->EnableAllControls();
    } else if (sLeaving && time - sPhaseStart >= FrontEndScreen::kCloseMs) {
        sLeaving = 0;
        screen->DisableAllControls();
        // This screen is popped before the return screen is pushed, so the latter doesn't land on
        // top of it.
        gInterface2D.PopScreen();
        if (sReturnTo) gInterface2D.PushScreen(sReturnTo);
    }
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    screen->ShowAllControls();
    screen->SetFocus(nullptr);
    sFadingIn = 1;
    sLeaving = 0;
    sScroll = 0.0f;
    sPhaseStart = FrontEndScreen::GetTick();
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext)
        screen->FadeControlObject(node->m_Data, 0.0f, 1.0f, FrontEndScreen::kFadeInMs / 1000.0f);
}

void OnHide(K_Screen* screen) {
    if (!screen) return;
    screen->StopAllEffects();
    sViews.clear();
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen || DialogLocked()) return;
    SoundManager::PlayClanSound(0, kTransferClickSound, 1);
    // Cancel asks only when a selected transfer can be found; Back needs no selection.
    if (control->m_LayoutId == kCancel && SelectedView(nullptr)) AskCancel();
    if (control->m_LayoutId == kBack) Close();
}

void OnListActivated(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen || DialogLocked() || control->m_LayoutId != kHiddenList) return;
    SoundManager::PlayClanSound(0, kTransferClickSound, 1);
    AskCancel();
}

void OnEscape(K_Screen* screen) {
    if (screen) Close();
}

} // namespace

// The pointer is kept, not owned: the session must outlive its use here or be replaced with null
// first.
void SetSession(FileTransferSession* session) {
    sSession = session ? session : &sNoSession;
}

void Build() {
    K_String path;
    path.SetToProgramDirectory();
    path += "\\Interface\\Network2_File_Transfer.ksr";
    sScreen = LoadScreen(path);
    sViews.clear();
    K_Screen* screen = Screen();
    if (!screen) return;
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    screen->m_Callbacks[kScreenListDoubleClick].control = OnListActivated;
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    return Screen() ? sScreen : nullptr;
}

// Returns 0 when the layout isn't loaded, otherwise what PushScreen returns. The last message is
// cleared, so GetLastMessage speaks only for this showing.
int Show(ScreenHandle returnTo) {
    if (!Screen()) return 0;
    sReturnTo = returnTo;
    sLastMessage = 0;
    return gInterface2D.PushScreen(sScreen);
}

// Rebuilds all six lists from the session's current transfers and restores the selection by id,
// since rows shift when a transfer ends. With ids 7, 9, 12 and 12 selected in row 2, the end of 7
// leaves 12 in row 1, and that row is selected.
void Refresh() {
    uint32_t remembered = 0;
    int haveRemembered = 0;
    // The selected id has to be read before the lists are cleared, as it is stored only in the
    // hidden list.
    if (TransferView* view = SelectedView(nullptr)) {
        remembered = view->m_Id;
        haveRemembered = 1;
    }
    ScreenListBox* hidden = List(kHiddenList);
    ScreenListBox* columns[5];
    for (int i = 0; i < 5; ++i) columns[i] = List(kColumns[i]);
    if (hidden) hidden->ClearItems();
    for (ScreenListBox* column : columns)
        if (column) column->ClearItems();
    std::vector<TransferView> views;
    sSession->Enumerate(views);
    sViews.clear();
    for (const TransferView& view : views) {
        K_String texts[5];
        // The slot comes from the session and indexes m_Slots, so one outside the playing slots
        // leaves the name empty.
        if (view.m_Slot >= 0 && view.m_Slot < kGameSetupPlayingSlots)
            texts[0].Copy(gGameSetup.m_Slots[view.m_Slot].m_Name);
        if (view.m_State >= 0 && view.m_State < 3) TransferText(kStateTexts[view.m_State], texts[1]);
        texts[2].Copy(view.m_Path);
        // Amounts are shown in whole thousands of bytes, rounded down: 1234567 of 2000000 reads
        // "1234 / 2000". The casts match %llu whatever type uint64_t is.
        texts[3].Format("%llu / %llu", static_cast<unsigned long long>(view.m_Done / 1000),
                        static_cast<unsigned long long>(view.m_Total / 1000));
        texts[4].Format("%.1f", double(view.m_Fraction * 100.0f));
        if (hidden) hidden->AddItem(K_String(view.m_Id));
        for (int i = 0; i < 5; ++i)
            if (columns[i]) columns[i]->AddItem(texts[i]);
        sViews.push_back(view);
    }
    // Nothing is left to show, so the screen begins to close and the selection is left alone.
    if (sViews.empty()) {
        Close();
        return;
    }
    // Stays -1 when nothing was selected or the transfer is gone; Cancel is then highlighted.
    int32_t row = -1;
    for (size_t i = 0; i < sViews.size() && haveRemembered; ++i)
        if (sViews[i].m_Id == remembered) row = int32_t(i);
    if (hidden) hidden->SetSelection(row);
    SetCancelHighlight(row < 0);
    for (ScreenListBox* list : {hidden, columns[0], columns[1], columns[2], columns[3], columns[4]})
        if (list) list->GetVerticalScrollBar().SetPosition(sScroll);
}

void Close() {
    K_Screen* screen = Screen();
    // Ignored while a dialog is open, during the fade-in or when already leaving, so the fade-out
    // starts only once. OnUpdate pops the screen when it has run.
    if (MessageDialog::GetState().m_bOpen || sLeaving || sFadingIn || !screen) return;
    sLeaving = 1;
    sPhaseStart = FrontEndScreen::GetTick();
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext)
        screen->FadeControlObject(node->m_Data, 1.0f, 0.0f, FrontEndScreen::kCloseMs / 1000.0f);
}

void CancelSelected() {
    int32_t row = -1;
    TransferView* selected = SelectedView(&row);
    if (!selected) return;
    // A copy, because the entry is erased from sViews below while its id, path and slot are still
    // needed.
    const TransferView view = *selected;
    ScreenListBox* hidden = List(kHiddenList);
    for (uint32_t id : {uint32_t(kHiddenList), uint32_t(kPlayerColumn), uint32_t(kStateColumn),
                        uint32_t(kFileColumn), uint32_t(kAmountColumn), uint32_t(kPercentColumn)})
        if (ScreenListBox* list = List(id)) list->RemoveItem(uint32_t(row));
    // Removing the last row moves the selection to the new last one: with three rows and row 2
    // removed, the count is 2 and row 1 is selected.
    if (hidden && hidden->GetItemCount() && row >= int32_t(hidden->GetItemCount()))
        hidden->SetSelection(int32_t(hidden->GetItemCount()) - 1);
    SetCancelHighlight(!hidden || hidden->GetItemCount() == 0);
    sSession->Cancel(view.m_Id);
    K_String file;
    file.Copy(view.m_Path);
    const int slash = file.ReverseFindChar(u'\\');
    // Keeps the part after the last backslash, so "Maps\One.lvl" becomes "One.lvl"; a path without
    // one stays whole. The comparison with the level's file name below depends on this.
    if (slash >= 0) file.KeepFrom(slash + 1);
    sViews.erase(sViews.begin() + row);
    // A level that cannot arrive: a joiner without it leaves; the host drops the one waiting.
    K_String level;
    gGameSetup.m_LevelFile.GetFileName(level, 1);
    // An empty level file drops the local player. Otherwise the other side's slot is dropped only
    // if the cancelled file is the chosen level; cancelling any other file drops nobody.
    if (gGameSetup.m_LevelFile.IsEmpty())
        sSession->DropPlayer(sSession->GetLocalPlayer());
    else if (file.IsEqual(level))
        sSession->DropPlayer(view.m_Slot);
}

uint32_t GetLastMessage() {
    return sLastMessage;
}

const std::vector<TransferView>& GetViews() {
    return sViews;
}

} // namespace FileTransferScreen
