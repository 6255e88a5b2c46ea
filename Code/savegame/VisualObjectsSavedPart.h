#pragma once
// The visual objects' part of a saved game as a record: version 100, the count, per image five
// entry words (source: 0 world object, 1 static object, -1 vanished; the object's handle, 0xFFFF
// for a vanished one; type; owner word; origin 0 or 1) and its record of 39 words (version 100,
// the object base record's version 100 and sixteen floats, then 21 words: type, a word, four
// words, five words, origin, owner word, five words, two words, a word), then the manager's two
// bit arrays. The reader checks what the load checks and keeps every value as read; the saved
// game writes and drops images through it (VisualObjects_IO.cpp), the data tool dumps and builds
// it with the same reader and writer.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedPartReader.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace visual_objects_io {

constexpr int32_t kVisualObjectsVersion = 100;
constexpr int32_t kImageRecordVersion = 100;
constexpr int32_t kMaxImages = 8000; // world objects and static objects
constexpr uint32_t kEntrySize = 5 * 4 + 156;

struct VisualObjectSavedImage {
    int32_t m_Entry[5] = {}; // source, handle, type, owner word, origin
    int32_t m_Record[39] = {};
};

struct VisualObjectsSavedPart {
    int32_t m_Version = kVisualObjectsVersion;
    std::vector<VisualObjectSavedImage> m_Images;
    K_BitArray m_Bits[2];

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Word(m_Version) || !out.Word(int32_t(m_Images.size()))) return 0;
        for (const VisualObjectSavedImage& image : m_Images)
            if (!out.Words(image.m_Entry, 5) || !out.Words(image.m_Record, 39)) return 0;
        return m_Bits[0].Write(file) && m_Bits[1].Write(file);
    }

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "visual-objects part truncated");
        int32_t n = 0;
        if (!in.Word(m_Version)) return 0;
        if (m_Version != kVisualObjectsVersion)
            return in.Refuse("VisualObjectManager load failed: bad version number");
        if (!in.Count(n, kMaxImages, kEntrySize,
                      "visual objects above the pools or the bytes left"))
            return 0;
        m_Images.assign(size_t(n), VisualObjectSavedImage());
        for (VisualObjectSavedImage& image : m_Images) {
            const int32_t* entry = image.m_Entry;
            if (!in.Words(image.m_Entry, 5)) return 0;
            const int32_t source = entry[0], origin = entry[4];
            if (source < -1 || source > 1) return in.Refuse("visual-object source outside -1..1");
            if (origin < 0 || origin > 1) return in.Refuse("visual-object origin outside 0..1");
            if (source >= 0 && (entry[1] < 0 || entry[1] > 0xFFFF))
                return in.Refuse("visual-object reference is no handle");
            const int32_t* record = image.m_Record;
            if (!in.Words(image.m_Record, 39)) return 0;
            if (record[0] != kImageRecordVersion || record[1] != 100)
                return in.Refuse("visual-object record version is not 100");
            float base[16];
            std::memcpy(base, &record[2], sizeof base);
            if (!SavedFinite(base, 16)) return in.Refuse("visual-object position not finite");
        }
        return ReadBits(file, m_Bits[0]) && ReadBits(file, m_Bits[1]);
    }

private:
    static int ReadBits(K_File& file, K_BitArray& bits) {
        K_RefusalReason why;
        const int64_t at = file.Tell();
        if (bits.Read(file, &why)) return 1;
        K_ReportRefusal(file, why.m_Check ? why.m_Check : "visual-object bit array unreadable",
                        why.m_Offset >= 0 ? why.m_Offset : at);
        return 0;
    }
};

} // namespace visual_objects_io
