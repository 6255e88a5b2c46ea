// The visual objects' part of a saved game: version 100, the count, per image five entry words
// (source: 0 world object, 1 static object, -1 vanished; the object's handle, 0xFFFF for a
// vanished one; type; owner word; origin 0 or 1) and its record (version 100, the object base
// record, type, a word, four words, five words, origin, owner word, five words, two words, a
// word: 156 bytes), then the manager's two bit arrays.
//
// This build keeps no remembered images of world and static objects (they are drawn from the
// objects themselves): it writes no images and two empty bit arrays, and a load walks and checks
// every stored image and drops it.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kVisualObjectsVersion = 100;
constexpr int32_t kImageRecordVersion = 100;
constexpr int32_t kMaxImages = 8000; // world objects and static objects
constexpr uint32_t kEntrySize = 5 * 4 + 156;

int ReadBits(SavedPartReader& in, K_File& file) {
    K_BitArray bits;
    K_RefusalReason why;
    const int64_t at = file.Tell();
    if (bits.Read(file, &why)) return 1;
    K_ReportRefusal(file, why.m_Check ? why.m_Check : "visual-object bit array unreadable",
                    why.m_Offset >= 0 ? why.m_Offset : at);
    (void)in;
    return 0;
}

} // namespace

int SaveVisualObjectsPart(K_File& file) {
    SavedPartWriter out(file, gSavedGame.m_MarkerCounter);
    K_BitArray empty;
    return out.Word(kVisualObjectsVersion) && out.Word(int32_t(0)) && empty.Write(file) && empty.Write(file);
}

int LoadVisualObjectsPart(K_File& file) {
    SavedPartReader in(file, gSavedGame.m_MarkerCounter, "visual-objects part truncated");
    int32_t version = 0, n = 0;
    if (!in.Word(version)) return 0;
    if (version != kVisualObjectsVersion) return in.Refuse("VisualObjectManager load failed: bad version number");
    if (!in.Count(n, kMaxImages, kEntrySize, "visual objects above the pools or the bytes left")) return 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t entry[5];
        if (!in.Words(entry, 5)) return 0;
        const int32_t source = entry[0], origin = entry[4];
        if (source < -1 || source > 1) return in.Refuse("visual-object source outside -1..1");
        if (origin < 0 || origin > 1) return in.Refuse("visual-object origin outside 0..1");
        if (source >= 0 && (entry[1] < 0 || entry[1] > 0xFFFF))
            return in.Refuse("visual-object reference is no handle");
        int32_t record[39];
        if (!in.Words(record, 39)) return 0;
        if (record[0] != kImageRecordVersion || record[1] != 100)
            return in.Refuse("visual-object record version is not 100");
        float base[16];
        for (int k = 0; k < 16; ++k) std::memcpy(&base[k], &record[2 + k], 4);
        if (!SavedFinite(base, 16)) return in.Refuse("visual-object position not finite");
    }
    return ReadBits(in, file) && ReadBits(in, file);
}
