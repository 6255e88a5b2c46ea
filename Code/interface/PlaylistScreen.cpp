// The console's music playlist screen: the working block, the buttons and what the music player
// gets on leaving.
#include "interface/PlaylistScreen.h"

#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Audio.h"
#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/InterfaceSeams.h"
#include "interface/PlaylistBlock.h"
#include "k_standard/K_String.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenListBox.h"
#include "world/GameGlobals.h"

#include <cstdint>
#include <cstring>

namespace playlist_screen {

// Runs the console screen on which the player edits one clan's playlist, previews tracks and
// saves. Setup fills the track names and hooks the callbacks, Shown loads the working block, and
// Clicked routes the buttons. Add and Remove change only the list box; StoreList must copy it into
// the working block before SaveToProfile can pass the edits on. Leaving goes through Close, which
// makes ApplyToMusic read the saved list back from the profile.
const int32_t kLayouts[4] = {15, 101, 41, 125};
// Indexed by console type minus one, so type 2 edits clan 3. Each value is also a key in
// PlaylistBlock::kKeys, which is how the clan finds its section.
const int32_t kClans[4] = {0, 3, 2, 5};
constexpr int32_t kOptionsType = 3;
constexpr int32_t kTickedSound = 8, kClearedSound = 9;

ConsoleSubScreen::Frame sFrame;
// Stays -1 until Setup; PlaylistBlock finds no section for it and then shows and stores nothing.
int32_t sClan = -1;
// Holds all four sections although the screen edits one, so a save carries the other clans' lists
// along.
int32_t sWorking[PlaylistBlock::kSize] = {};
K_String sNames[PlaylistBlock::kTracks];
// Set when the music player's list may differ from the saved one; while it is 0, ApplyToMusic does
// nothing.
int sMusicChanged = 0;

// Gives null when the control is of another type, so callers test the result or pass it to
// functions that accept null.
template <class T> T* Find(int32_t id) {
    return dynamic_cast<T*>(ConsoleSubScreen::Find(sFrame, id));
}

int ShuffleShown() {
    const ScreenCheckBox* box = Find<ScreenCheckBox>(PlaylistScreen::kShuffle);
    return box && box->IsChecked() ? 1 : 0;
}

// The default profile keeps no list of its own here: the screen starts from what plays.
void LoadWorking() {
    InGameMenuSeams& seams = GetInGameMenuSeams();
    std::memset(sWorking, 0, sizeof sWorking);
    if (!seams.IsDefaultProfile() && seams.GetProfilePlaylists(sWorking)) return;
    // Cleared again because a read that failed may already have written part of the block.
    std::memset(sWorking, 0, sizeof sWorking);
    const int section = PlaylistBlock::Section(sClan);
    if (section < 0) return;
    int32_t count = 0;
    // Only membership can be asked for, so the play order becomes track order. With tracks 2 and 7
    // playing for clan 3 (section 2), flags 50 and 55 are set, orders 144 and 145 hold 2 and 7,
    // and the count at 194 is 2.
    for (int32_t t = 0; t < PlaylistBlock::kTracks; ++t)
        if (seams.IsTrackInMusicPlaylist(t)) {
            sWorking[section * PlaylistBlock::kTracks + t] = 1;
            sWorking[4 * PlaylistBlock::kTracks + section * PlaylistBlock::kTracks + count++] = t;
        }
    sWorking[8 * PlaylistBlock::kTracks + section] = count;
    const int shuffle = seams.GetMusicShuffle() ? 1 : 0;
    // The music player has a single switch, so every section takes its value.
    for (int i = 0; i < 4; ++i) sWorking[8 * PlaylistBlock::kTracks + 4 + i] = shuffle;
}

void Shown(K_Screen*) {
    ConsoleSubScreen::OnShow(sFrame, 0);
    // Must run before ShowList, which reads the working block. Reloading on each showing also
    // drops edits that were never saved.
    LoadWorking();
    PlaylistScreen::ShowList();
    if (ScreenListBox* tracks = Find<ScreenListBox>(PlaylistScreen::kTracks)) tracks->SetSelection(0);
    ConsoleSubScreen::ShowAt(sFrame, sFrame.m_Home);
}

// Only plays the sound; the tick reaches the working block when StoreList reads the box.
void Toggled(ScreenControl* control, K_Screen*) {
    auto* box = dynamic_cast<ScreenCheckBox*>(control);
    if (!box) return;
    GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), box->IsChecked() ? kTickedSound : kClearedSound);
}

void Clicked(ScreenControl* control, K_Screen*) {
    if (!control) return;
    ConsoleSubScreen::PlayClickSound();
    InGameMenuSeams& seams = GetInGameMenuSeams();
    switch (int32_t(control->m_LayoutId)) {
    case PlaylistScreen::kAdd:
        PlaylistBlock::AddSelected(Find<ScreenListBox>(PlaylistScreen::kTracks), Find<ScreenListBox>(PlaylistScreen::kPlaylist));
        break;
    case PlaylistScreen::kRemove: PlaylistBlock::RemoveSelected(Find<ScreenListBox>(PlaylistScreen::kPlaylist)); break;
    case PlaylistScreen::kPlay: {
        const ScreenListBox* tracks = Find<ScreenListBox>(PlaylistScreen::kTracks);
        // The selected index serves directly as the track id, because Setup adds one item per
        // track in id order.
        const int32_t track = tracks ? tracks->GetSelection() : -1;
        if (track < 0 || track >= PlaylistBlock::kTracks) break;
        seams.ClearMusicPlaylist();
        seams.AddMusicTrack(track);
        seams.FadeOutAllMusic(1.0f);
        // Lets Stop, or closing the screen, put the saved list back in place of the previewed
        // track.
        sMusicChanged = 1;
        break;
    }
    case PlaylistScreen::kStop: PlaylistScreen::ApplyToMusic(); break;
    case PlaylistScreen::kDefault: {
        const Data_Music* rows[PlaylistBlock::kTracks];
        for (int32_t t = 0; t < PlaylistBlock::kTracks; ++t) rows[t] = gDatLoader.FindMusicRecord(t);
        // Replaces the defaults of all four clans, not just the one shown, and only in the working
        // block; the profile changes on a save.
        PlaylistBlock::BuildDefaults(sWorking, rows);
        PlaylistScreen::ShowList();
        break;
    }
    case PlaylistScreen::kSave:
        PlaylistScreen::StoreList();
        PlaylistScreen::SaveToProfile();
        break;
    case PlaylistScreen::kSaveAndClose:
        // The order matters: SaveToProfile sends the working block, and Close then reads the
        // profile back for the music player.
        PlaylistScreen::StoreList();
        PlaylistScreen::SaveToProfile();
        PlaylistScreen::Close();
        break;
    case PlaylistScreen::kClose:
    case ConsoleSubScreen::kMenuButton: PlaylistScreen::Close(); break;
    default: break;
    }
}

// Acts on the list's current selection, just as the Add and Remove buttons do.
void DoubleClicked(ScreenControl* control, K_Screen*) {
    if (!control) return;
    if (int32_t(control->m_LayoutId) == PlaylistScreen::kTracks)
        PlaylistBlock::AddSelected(Find<ScreenListBox>(PlaylistScreen::kTracks), Find<ScreenListBox>(PlaylistScreen::kPlaylist));
    else if (int32_t(control->m_LayoutId) == PlaylistScreen::kPlaylist)
        PlaylistBlock::RemoveSelected(Find<ScreenListBox>(PlaylistScreen::kPlaylist));
}

void Escaped(K_Screen*) {
    PlaylistScreen::Close();
}

} // namespace playlist_screen

namespace PlaylistScreen {

using namespace playlist_screen;

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kLayouts, type);
}

int32_t ClanFor(int32_t type) {
    return type >= 1 && type <= 4 ? kClans[type - 1] : -1;
}

// The track names are not cleared here; Setup refills every one of them.
void Reset() {
    sFrame = ConsoleSubScreen::Frame();
    sClan = -1;
    sMusicChanged = 0;
    std::memset(sWorking, 0, sizeof sWorking);
}

ScreenHandle Setup(int32_t type) {
    Reset();
    sClan = ClanFor(type);
    ScreenHandle screen = ConsoleSubScreen::Setup(sFrame, LayoutFor(type));
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sFrame);
    if (!pScreen) return nullptr;
    for (int32_t t = 0; t < PlaylistBlock::kTracks; ++t) {
        const Data_Music* row = gDatLoader.FindMusicRecord(t);
        // A missing row still takes its place with an empty name, which keeps list positions equal
        // to track ids.
        sNames[t] = row ? row->m_Name : K_String();
    }
    if (ScreenListBox* tracks = Find<ScreenListBox>(kTracks)) {
        tracks->ClearItems();
        for (const K_String& name : sNames) tracks->AddItem(name);
    }
    pScreen->m_Callbacks[kScreenPushed].screen = Shown;
    pScreen->m_Callbacks[kScreenValueChanged].control = Toggled;
    pScreen->m_Callbacks[kScreenClicked].control = Clicked;
    pScreen->m_Callbacks[kScreenListDoubleClick].control = DoubleClicked;
    pScreen->m_Callbacks[kScreenEscape].screen = Escaped;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sFrame;
}

int32_t GetClan() {
    return sClan;
}

int Open() {
    if (!ConsoleSubScreen::GetScreen(sFrame)) return 0;
    return Console::ShowSubScreen(kSlot);
}

// Overwrites the list box and the shuffle box from the working block, so edits not yet stored
// there are lost.
void ShowList() {
    PlaylistBlock::ShowList(sWorking, sClan, Find<ScreenListBox>(kPlaylist), sNames);
    if (ScreenCheckBox* box = Find<ScreenCheckBox>(kShuffle)) box->SetChecked(uint32_t(PlaylistBlock::GetShuffle(sWorking, sClan)));
}

void StoreList() {
    PlaylistBlock::StoreList(sWorking, sClan, Find<ScreenListBox>(kPlaylist), sNames, ShuffleShown());
}

int SaveToProfile() {
    return GetInGameMenuSeams().SaveProfilePlaylists(sWorking);
}

void ApplyToMusic() {
    if (!sMusicChanged) return;
    InGameMenuSeams& seams = GetInGameMenuSeams();
    // Read into a separate buffer so that the edits in the working block survive a Stop.
    int32_t saved[PlaylistBlock::kSize] = {};
    if (seams.GetProfilePlaylists(saved)) {
        seams.ClearMusicPlaylist();
        int32_t tracks[PlaylistBlock::kTracks];
        const int32_t n = PlaylistBlock::GetTracks(saved, sClan, tracks);
        for (int32_t i = 0; i < n; ++i) seams.AddMusicTrack(tracks[i]);
    } else {
        // No profile to take a list from: the game's own default list.
        seams.BuildDefaultPlaylist();
    }
    // The tracks come from the saved block, but shuffle follows the box as it is shown now.
    seams.SetMusicShuffle(ShuffleShown());
    seams.FadeOutAllMusic(1.0f);
    sMusicChanged = 0;
}

void Close() {
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sFrame);
    if (!pScreen) return;
    // Forces ApplyToMusic to run even when nothing was previewed, so a newly saved list reaches
    // the music player.
    sMusicChanged = 1;
    ApplyToMusic();
    pScreen->SetFocus(nullptr);
    pScreen->DisableAllControls();
    pScreen->HideAllControls();
    // Has to follow HideAllControls, which would otherwise hide the panel as well.
    pScreen->ShowControl(sFrame.m_hPanel);
    Console::HideSubScreen(kSlot);
    Console::OpenSubScreen(kOptionsType, 0);
}

// Points at the live block, so its contents change with later loads, stores and defaults.
const int32_t* GetWorkingBlock() {
    return sWorking;
}

} // namespace PlaylistScreen
