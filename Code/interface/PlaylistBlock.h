#pragma once
// The playlist block of a player profile (200 ints, keys in the order 0, 2, 3, 5) as the two
// playlist screens edit it: flags 0..95 (key x 24 + track), play orders 96..191, counts 192..195,
// shuffle switches 196..199. Blocks come from files: counts past 24 and track ids outside 0..23
// are never used. The track names are the music table's 24 rows. Main thread only.
#include "k_standard/K_String.h"

#include <cstdint>

class ScreenListBox;
struct Data_Music;

namespace PlaylistBlock {

constexpr int32_t kTracks = 24;
constexpr int32_t kSize = 200;
constexpr int32_t kKeys[4] = {0, 2, 3, 5};

// The key's section 0..3; -1 for a key without a playlist.
int Section(int32_t key);

// The names of the key's playlist in play order into list (only tracks whose flag is set); the
// key's shuffle switch.
void ShowList(const int32_t* block, int32_t key, ScreenListBox* list, const K_String (&names)[kTracks]);
int GetShuffle(const int32_t* block, int32_t key);
// The key's playlist from the list's items: each item names the first track of that name (items
// naming none are dropped, a track named twice is kept once); then the shuffle switch.
void StoreList(int32_t* block, int32_t key, const ScreenListBox* list, const K_String (&names)[kTracks], int shuffle);
// Every key's default playlist: each track whose row names the key, once, in track order; no
// shuffle. rows[t] may be null (the track is in no default playlist).
void BuildDefaults(int32_t* block, const Data_Music* const (&rows)[kTracks]);
// The tracks of the key's playlist in play order (valid ids only, each once); how many.
int32_t GetTracks(const int32_t* block, int32_t key, int32_t (&tracks)[kTracks]);

// The list editing both screens share. Add: the text selected in tracks joins the playlist
// unless it is there (the playlist's selection kept). Remove: the selected entry goes; the same
// index stays selected, or the new last one when the last was removed.
void AddSelected(const ScreenListBox* tracks, ScreenListBox* playlist);
void RemoveSelected(ScreenListBox* playlist);

} // namespace PlaylistBlock
