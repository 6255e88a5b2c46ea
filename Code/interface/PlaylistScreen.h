#pragma once
// The console's music playlist screen (sub-screen slot 10), opened from the options screen: the
// 24 tracks, the playlist of the console's clan (console types 1..4 edit clans 0, 3, 2, 5) and
// its shuffle switch. It starts from the local player's profile (or, for the default profile,
// from what the music player plays), Save stores the edits into the profile, and leaving hands
// the profile's saved list to the music player. Main thread only.
#include "interface/SubScreen.h"
#include "screens/ScreenManager.h"

#include <cstdint>

namespace PlaylistScreen {

enum : int32_t {
    kSlot = 10,
    kTracks = 691,
    kPlaylist = 692,
    kShuffle = 690,
    kAdd = 684,
    kRemove = 689,
    kPlay = 686,
    kStop = 688,
    kDefault = 195,
    kSave = 196,
    kSaveAndClose = 687,
    kClose = 685,
};

int32_t LayoutFor(int32_t type); // Data_Screens record 15, 101, 41, 125 for console types 1..4
int32_t ClanFor(int32_t type);   // 0, 3, 2, 5 for console types 1..4; -1 for others
ScreenHandle Setup(int32_t type);
void Reset();
ConsoleSubScreen::Frame& GetFrame();
int32_t GetClan();

// Opens the screen at once in the options screen's place.
int Open();
void ShowList();
void StoreList();
int SaveToProfile();
// Only after a preview or on leaving: the profile's saved list of the clan to the music player.
void ApplyToMusic();
void Close();
const int32_t* GetWorkingBlock();

} // namespace PlaylistScreen
