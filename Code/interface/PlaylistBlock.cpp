// The playlist block: showing, storing and the default playlists.
#include "interface/PlaylistBlock.h"

#include "database/Data_Audio.h"
#include "screens/ScreenListBox.h"

#include <cstdint>

namespace PlaylistBlock {
namespace {

// Converts between list boxes of track names and a flat block of 200 ints that holds four
// playlists. A track in a playlist has both a flag and an entry in the play order, and the count
// says how many order entries are in use. Append keeps the three in step when a playlist is
// written, while GetTracks checks them against each other when one is read. StoreList and
// BuildDefaults write through Append, and ShowList reads through GetTracks.
constexpr int32_t kOrdersAt = 4 * kTracks;
constexpr int32_t kCountsAt = 8 * kTracks;
constexpr int32_t kShuffleAt = kCountsAt + 4;

// Leaves the section's shuffle switch alone; StoreList writes that itself afterwards.
void ClearSection(int32_t* block, int section) {
    for (int32_t t = 0; t < kTracks; ++t) {
        block[section * kTracks + t] = 0;
        block[kOrdersAt + section * kTracks + t] = 0;
    }
    block[kCountsAt + section] = 0;
}

// Appends a track not yet in the playlist; a full playlist takes no more.
void Append(int32_t* block, int section, int32_t track) {
    int32_t& count = block[kCountsAt + section];
    // The flag doubles as the duplicate test. Track 5 joining section 2 with a count of 3 sets
    // flag 53, writes 5 at 96 + 48 + 3 = 147 and raises the count at 194 to 4.
    if (block[section * kTracks + track] || count < 0 || count >= kTracks) return;
    block[section * kTracks + track] = 1;
    block[kOrdersAt + section * kTracks + count] = track;
    ++count;
}

int Contains(const ScreenListBox* list, const K_String& text) {
    K_String item;
    for (uint32_t i = 0; i < list->GetItemCount(); ++i)
        if (list->GetItemText(i, item) && item.IsEqual(text)) return 1;
    return 0;
}

} // namespace

int Section(int32_t key) {
    for (int i = 0; i < 4; ++i)
        if (kKeys[i] == key) return i;
    return -1;
}

int32_t GetTracks(const int32_t* block, int32_t key, int32_t (&tracks)[kTracks]) {
    const int section = Section(key);
    if (!block || section < 0) return 0;
    int32_t count = block[kCountsAt + section];
    if (count > kTracks) count = kTracks;
    int32_t n = 0;
    int seen[kTracks] = {};
    for (int32_t p = 0; p < count; ++p) {
        const int32_t track = block[kOrdersAt + section * kTracks + p];
        // The range test must come first, because the track then indexes both the flags and seen.
        // Skipped entries leave no gap, since n only advances for tracks that are kept.
        if (track < 0 || track >= kTracks || !block[section * kTracks + track] || seen[track]) continue;
        seen[track] = 1;
        tracks[n++] = track;
    }
    return n;
}

void ShowList(const int32_t* block, int32_t key, ScreenListBox* list, const K_String (&names)[kTracks]) {
    if (!list) return;
    // Cleared before the block is read, so a null block or an unknown key shows an empty list.
    list->ClearItems();
    int32_t tracks[kTracks];
    const int32_t n = GetTracks(block, key, tracks);
    for (int32_t i = 0; i < n; ++i) list->AddItem(names[tracks[i]]);
}

int GetShuffle(const int32_t* block, int32_t key) {
    const int section = Section(key);
    return block && section >= 0 && block[kShuffleAt + section] ? 1 : 0;
}

void StoreList(int32_t* block, int32_t key, const ScreenListBox* list, const K_String (&names)[kTracks], int shuffle) {
    const int section = Section(key);
    if (!block || section < 0) return;
    // Only this key's section is rewritten. A null list therefore leaves the playlist empty, but
    // the shuffle switch is still stored.
    ClearSection(block, section);
    K_String item;
    for (uint32_t i = 0; list && i < list->GetItemCount(); ++i) {
        if (!list->GetItemText(i, item)) continue;
        for (int32_t t = 0; t < kTracks; ++t)
            if (names[t].IsEqual(item)) {
                Append(block, section, t);
                break;
            }
    }
    block[kShuffleAt + section] = shuffle ? 1 : 0;
}

void BuildDefaults(int32_t* block, const Data_Music* const (&rows)[kTracks]) {
    if (!block) return;
    // Clears all four sections, including the shuffle switches, before the tracks are appended.
    for (int32_t i = 0; i < kSize; ++i) block[i] = 0;
    for (int32_t t = 0; t < kTracks; ++t) {
        if (!rows[t]) continue;
        for (int32_t key : rows[t]->m_PlaylistKey) {
            const int section = Section(key);
            if (section >= 0) Append(block, section, t);
        }
    }
}

void AddSelected(const ScreenListBox* tracks, ScreenListBox* playlist) {
    K_String text;
    if (!tracks || !playlist || !tracks->GetSelectedText(text)) return;
    const int32_t kept = playlist->GetSelection();
    if (!Contains(playlist, text)) playlist->AddItem(text);
    playlist->SetSelection(kept);
}

void RemoveSelected(ScreenListBox* playlist) {
    if (!playlist) return;
    const int32_t index = playlist->GetSelection();
    if (index < 0 || !playlist->RemoveItem(uint32_t(index))) return;
    const int32_t count = int32_t(playlist->GetItemCount());
    // Removing index 4 of five entries leaves four, so 3 is selected; removing the only entry
    // gives -1.
    playlist->SetSelection(index < count ? index : count - 1);
}

} // namespace PlaylistBlock
