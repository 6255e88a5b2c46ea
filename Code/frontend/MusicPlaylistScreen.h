#pragma once
// The music playlist screen (layout 54), opened from the player profile screen: the playlists of
// the four music keys (clans 0, 3, 2, 5 in the key drop-down's order) over the music table's 24
// tracks, each with its shuffle switch. It edits a copy of the opener's playlist block and writes
// it back on apply or OK; cancel and Escape drop the edits. A track can be previewed through the
// music player meanwhile. Main thread only.
#include "interface/PlaylistBlock.h"
#include "k_standard/K_Color.h"
#include "screens/ScreenManager.h"

#include <cstdint>

namespace MusicPlaylistScreen {

enum : uint32_t {
    kLayout = 54,
    kTitle = 693,
    kKeyCombo = 466,
    kTracks = 691,
    kPlaylist = 692,
    kShuffle = 690,
    kAdd = 684,
    kRemove = 689,
    kPreview = 686,
    kStopPreview = 688,
    kApply = 196,
    kOk = 687,
    kCancel = 685,
    kDefaults = 195,
};

using ReturnFunction = void (*)();

void Build();
ScreenHandle GetScreen();
// 0 for null; else the block is copied to work on and written back on apply or OK.
int Open(int32_t* block);
void SetTitleColor(const K_Color& colour);
void SetReturnFunction(ReturnFunction pfn); // none: the screen returns to nothing
// The key shown first (-1: key 0); -1 while the screen is not open.
void SetCurrentKey(int32_t key);
int32_t GetCurrentKey();

// The key drop-down's item for a key (0, 2, 1, 3 for keys 0, 2, 3, 5; -1 for others) and back.
int32_t ItemOfKey(int32_t key);
int32_t KeyOfItem(int32_t item);
void ShowKey();  // the current key's playlist into the list and the shuffle switch
void StoreKey(); // the list and the switch into the working block
void SelectKeyItem(int32_t item);
void Defaults();
void Preview();
void StopPreview();
int IsPreviewing();
void Apply();
int RequestClose();

const int32_t* GetWorkingBlock();

} // namespace MusicPlaylistScreen
