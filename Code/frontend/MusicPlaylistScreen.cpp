// The music playlist screen's hooks and its working block.
#include "frontend/MusicPlaylistScreen.h"

#include "audio/Music.h"
#include "audio/SoundManager.h"
#include "database/Data_Audio.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/SetupText.h"
#include "interface/Interface2D.h"
#include "k_standard/K_String.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"

#include <cstdint>
#include <cstring>

namespace MusicPlaylistScreen {
namespace {

// Edits one opener's playlist block through a private copy. Open copies the block in, ShowKey and
// StoreKey carry one key's list and shuffle state between the copy and the controls, and Apply
// copies the whole block back through the opener's pointer. The current key's edits exist only in
// the controls until StoreKey runs, so a key change or an apply has to store first. Build must
// come before the other calls, since it loads the layout and wires the hooks. Closing takes two
// steps: RequestClose starts it, and OnUpdate pops the screen and calls the return function once
// the close has run out.
constexpr int kClickSound = 12, kTickedSound = 8, kClearedSound = 9;
// Indexed by drop-down item. ItemOfKey searches it the other way, so a key may appear here only
// once.
constexpr int32_t kKeyOfItem[4] = {0, 3, 2, 5};

ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
int32_t sWorking[PlaylistBlock::kSize] = {};
// Borrowed from the opener, not owned: the block has to stay alive for as long as Apply can run.
int32_t* sOpener = nullptr;
ReturnFunction sReturn = nullptr;
int32_t sKey = -1;
int sPreviewing = 0;
K_String sNames[PlaylistBlock::kTracks];

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}
template <class T> T* Find(uint32_t id) {
    K_Screen* screen = Screen();
    return screen ? dynamic_cast<T*>(screen->FindControl(id)) : nullptr;
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    // A key for which the block has no section also falls back to 0, so ShowKey and StoreKey work
    // on a section that exists.
    if (sKey < 0 || PlaylistBlock::Section(sKey) < 0) sKey = 0;
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    if (ScreenCheckBox* shuffle = Find<ScreenCheckBox>(kShuffle)) shuffle->SetChecked(0);
    if (ScreenComboBox* keys = Find<ScreenComboBox>(kKeyCombo)) keys->SetSelection(ItemOfKey(sKey));
    ShowKey();
    if (ScreenListBox* tracks = Find<ScreenListBox>(kTracks)) tracks->SetSelection(0);
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen || !FrontEndScreen::Update(sState, screen, tick)) return;
    // Taken before the pop, because OnHide clears sReturn when the screen is popped.
    const ReturnFunction pfn = sReturn;
    gInterface2D.PopScreen();
    if (pfn) pfn();
}

void OnHide(K_Screen* screen) {
    FrontEndScreen::OnHide(screen);
    // The key and the return function last for one showing; an opener sets them again before it
    // pushes the screen.
    sKey = -1;
    sReturn = nullptr;
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    // A check box only makes its sound here. Its state is read later, when StoreKey runs.
    if (control->GetType() == 7) {
        auto* box = dynamic_cast<ScreenCheckBox*>(control);
        SoundManager::PlayClanSound(0, box && box->IsChecked() ? kTickedSound : kClearedSound, 1);
        return;
    }
    SoundManager::PlayClanSound(0, kClickSound, 1);
    switch (control->m_LayoutId) {
    case kAdd: PlaylistBlock::AddSelected(Find<ScreenListBox>(kTracks), Find<ScreenListBox>(kPlaylist)); break;
    case kRemove: PlaylistBlock::RemoveSelected(Find<ScreenListBox>(kPlaylist)); break;
    case kPreview: Preview(); break;
    case kStopPreview: StopPreview(); break;
    case kApply: Apply(); break;
    case kOk:
        // The edits are written even if RequestClose then refuses, as it does during a fade.
        Apply();
        RequestClose();
        break;
    case kCancel: RequestClose(); break;
    case kDefaults: Defaults(); break;
    default: break;
    }
}

void OnDoubleClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    if (control->m_LayoutId == kTracks)
        PlaylistBlock::AddSelected(Find<ScreenListBox>(kTracks), Find<ScreenListBox>(kPlaylist));
    else if (control->m_LayoutId == kPlaylist)
        PlaylistBlock::RemoveSelected(Find<ScreenListBox>(kPlaylist));
}

// Wired to both the selection change and the closing of the drop-down, so one choice may arrive
// twice. The second pass stores the same key and shows it again.
void OnSelection(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen || control->m_LayoutId != kKeyCombo) return;
    auto* keys = dynamic_cast<ScreenComboBox*>(control);
    if (!keys) return;
    if (keys->GetSelection() < 0) keys->SetSelection(0);
    SelectKeyItem(keys->GetSelection());
}

void OnEscape(K_Screen* screen) {
    if (screen) RequestClose();
}

} // namespace

void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    sState = FrontEndScreenState();
    std::memset(sWorking, 0, sizeof sWorking);
    sOpener = nullptr;
    sKey = -1;
    sPreviewing = 0;
    // A track without a row keeps its place with an empty name, so an item's index in the track
    // list is its track number. Preview relies on that.
    for (int32_t t = 0; t < PlaylistBlock::kTracks; ++t) {
        const Data_Music* row = GetFrontEndSeams().FindMusicTrack(t);
        sNames[t] = row ? row->m_Name : K_String();
    }
    K_Screen* screen = Screen();
    if (!screen) return;
    if (ScreenListBox* tracks = Find<ScreenListBox>(kTracks)) {
        tracks->ClearItems();
        for (const K_String& name : sNames) tracks->AddItem(name);
    }
    // The layout may name the keys; else the clans' words.
    if (ScreenComboBox* keys = Find<ScreenComboBox>(kKeyCombo); keys && keys->GetItemCount() == 0)
        for (int32_t key : kKeyOfItem) {
            K_String word;
            SetupText::ValueText(SetupText::kClan, key, word);
            keys->AddItem(word);
        }
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenListDoubleClick].control = OnDoubleClick;
    screen->m_Callbacks[kScreenSelectionChanged].control = OnSelection;
    screen->m_Callbacks[kScreenDropDownClosed].control = OnSelection;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

int Open(int32_t* block) {
    if (!block) return 0;
    sOpener = block;
    // The whole array is copied, so the opener's block must hold PlaylistBlock::kSize values.
    std::memcpy(sWorking, block, sizeof sWorking);
    return 1;
}

void SetTitleColor(const K_Color& colour) {
    if (ScreenLabel* title = Find<ScreenLabel>(kTitle)) title->SetTextColor(colour);
}

void SetReturnFunction(ReturnFunction pfn) {
    sReturn = pfn;
}

void SetCurrentKey(int32_t key) {
    sKey = key;
}

int32_t GetCurrentKey() {
    return sKey;
}

int32_t ItemOfKey(int32_t key) {
    for (int32_t i = 0; i < 4; ++i)
        if (kKeyOfItem[i] == key) return i;
    return -1;
}

int32_t KeyOfItem(int32_t item) {
    return item >= 0 && item < 4 ? kKeyOfItem[item] : -1;
}

void ShowKey() {
    PlaylistBlock::ShowList(sWorking, sKey, Find<ScreenListBox>(kPlaylist), sNames);
    if (ScreenCheckBox* shuffle = Find<ScreenCheckBox>(kShuffle))
        shuffle->SetChecked(uint32_t(PlaylistBlock::GetShuffle(sWorking, sKey)));
}

void StoreKey() {
    // Without the check box in the layout, shuffle is stored as off.
    const ScreenCheckBox* shuffle = Find<ScreenCheckBox>(kShuffle);
    PlaylistBlock::StoreList(sWorking, sKey, Find<ScreenListBox>(kPlaylist), sNames, shuffle && shuffle->IsChecked());
}

void SelectKeyItem(int32_t item) {
    const int32_t key = KeyOfItem(item);
    if (key < 0) return;
    // Stored while sKey is still the old key; after the change, the old key's list would land in
    // the new key's section.
    StoreKey();
    sKey = key;
    ShowKey();
}

void Defaults() {
    const Data_Music* rows[PlaylistBlock::kTracks];
    for (int32_t t = 0; t < PlaylistBlock::kTracks; ++t) rows[t] = GetFrontEndSeams().FindMusicTrack(t);
    // Changes the working copy only; the opener's block follows at the next Apply. The list on
    // screen is not stored first, so ShowKey replaces its edits.
    PlaylistBlock::BuildDefaults(sWorking, rows);
    ShowKey();
}

void Preview() {
    const ScreenListBox* tracks = Find<ScreenListBox>(kTracks);
    const int32_t track = tracks ? tracks->GetSelection() : -1;
    // No selection gives -1 and leaves the music as it is.
    if (track < 0 || track >= PlaylistBlock::kTracks) return;
    Music::ClearPlaylist();
    Music::AddToPlaylist(track);
    // The playlist is replaced before the fade starts, so the chosen track is already queued when
    // the current music fades. StopPreview keeps the same order.
    Music::FadeOutAll(1.0f);
    sPreviewing = 1;
}

void StopPreview() {
    Music::ClearPlaylist();
    Music::BuildDefaultPlaylist();
    Music::FadeOutAll(1.0f);
    sPreviewing = 0;
}

int IsPreviewing() {
    return sPreviewing;
}

void Apply() {
    // Brings in the current key's edits, which the working block does not have yet.
    StoreKey();
    if (sOpener) std::memcpy(sOpener, sWorking, sizeof sWorking);
}

int RequestClose() {
    K_Screen* screen = Screen();
    if (!screen || sState.m_bFadingIn || sState.m_bClosing) return 0;
    // Reached only once the close is accepted, so a refused request leaves the preview playing.
    if (sPreviewing) StopPreview();
    return FrontEndScreen::RequestClose(sState, screen, 0, FrontEndScreen::GetTick());
}

const int32_t* GetWorkingBlock() {
    return sWorking;
}

} // namespace MusicPlaylistScreen
