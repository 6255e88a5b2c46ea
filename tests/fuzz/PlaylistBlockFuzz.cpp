// Arbitrary 800-byte playlist blocks (a profile's, which come from files) through the playlist
// screens' show, store and the list handed to the music player: whatever the counts, flags and
// ids hold, nothing reads outside the block, a shown list holds at most 24 known track names
// once each, storing what was shown gives the same play order back, and the music player is
// only ever handed track ids 0..23, each once. The bytes after the block drive the add and
// remove steps and the default rows.
#include "database/Data_Audio.h"
#include "interface/PlaylistBlock.h"
#include "k_standard/K_String.h"
#include "screens/ScreenListBox.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(const int32_t* block, int32_t key) {
    int32_t tracks[PlaylistBlock::kTracks];
    const int32_t n = PlaylistBlock::GetTracks(block, key, tracks);
    if (n < 0 || n > PlaylistBlock::kTracks) std::abort();
    int seen[PlaylistBlock::kTracks] = {};
    for (int32_t i = 0; i < n; ++i) {
        if (tracks[i] < 0 || tracks[i] >= PlaylistBlock::kTracks || seen[tracks[i]]) std::abort();
        seen[tracks[i]] = 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    int32_t block[PlaylistBlock::kSize] = {};
    std::memcpy(block, data, size < sizeof block ? size : sizeof block);
    const uint8_t* extra = size > sizeof block ? data + sizeof block : nullptr;
    const size_t extraSize = extra ? size - sizeof block : 0;

    K_String names[PlaylistBlock::kTracks];
    for (int32_t t = 0; t < PlaylistBlock::kTracks; ++t) names[t] = K_String("T") + t;
    ScreenListBox list, tracks;
    for (const K_String& name : names) tracks.AddItem(name);

    for (int32_t key = -1; key <= 6; ++key) {
        Check(block, key);
        int32_t before[PlaylistBlock::kTracks];
        const int32_t n = PlaylistBlock::GetTracks(block, key, before);
        PlaylistBlock::ShowList(block, key, &list, names);
        if (list.GetItemCount() != uint32_t(n)) std::abort();
        int32_t stored[PlaylistBlock::kSize];
        std::memcpy(stored, block, sizeof stored);
        PlaylistBlock::StoreList(stored, key, &list, names, PlaylistBlock::GetShuffle(block, key));
        int32_t after[PlaylistBlock::kTracks];
        if (PlaylistBlock::GetTracks(stored, key, after) != n || std::memcmp(before, after, sizeof(int32_t) * size_t(n)))
            std::abort();
        // Edits driven by the bytes after the block, then stored and checked again.
        for (size_t i = 0; i < extraSize; ++i) {
            const uint8_t op = extra[i];
            if (op & 0x80) {
                list.SetSelection(int32_t(op & 0x3F) - 8);
                PlaylistBlock::RemoveSelected(&list);
            } else {
                tracks.SetSelection(int32_t(op & 0x3F) - 8);
                PlaylistBlock::AddSelected(&tracks, &list);
            }
        }
        if (list.GetItemCount() > uint32_t(PlaylistBlock::kTracks)) std::abort();
        PlaylistBlock::StoreList(stored, key, &list, names, 1);
        Check(stored, key);
    }

    // Default rows from the bytes: keys anywhere, rows missing.
    Data_Music rows[PlaylistBlock::kTracks];
    const Data_Music* pointers[PlaylistBlock::kTracks];
    for (int32_t t = 0; t < PlaylistBlock::kTracks; ++t) {
        for (int f = 0; f < 4; ++f) rows[t].m_PlaylistKey[f] = block[(t * 4 + f) % PlaylistBlock::kSize] % 8;
        pointers[t] = (block[t] & 1) ? &rows[t] : nullptr;
    }
    PlaylistBlock::BuildDefaults(block, pointers);
    for (int32_t key : PlaylistBlock::kKeys) {
        Check(block, key);
        if (PlaylistBlock::GetShuffle(block, key)) std::abort();
    }
    return 0;
}
