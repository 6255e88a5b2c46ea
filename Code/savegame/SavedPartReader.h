#pragma once
// The bounded reader and the writer that the managers' parts of a saved game share: typed reads
// that fail past the end, the file's markers, counts checked against what they fill and the bytes
// left, and one refusal line (file, check, offset) at the first failure. A part reads everything
// into records of its own with these before it changes the game.
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "world/Path.h" // the saved game's markers

#include <cmath>
#include <cstdint>

constexpr uint32_t kSavedExpansionBit = 0x80000000u;

class SavedPartReader {
public:
    SavedPartReader(K_File& file, uint32_t& markerCounter, const char* truncated)
        : m_File(file), m_Counter(markerCounter), m_Truncated(truncated) {}

    // n 32-bit words (ints, floats or handles).
    int Words(void* p, uint32_t n) {
        m_At = m_File.Tell();
        if (m_File.Read(p, 4, n)) return 1;
        return Refuse(m_Truncated);
    }
    int Word(int32_t& v) { return Words(&v, 1); }
    int Word(uint32_t& v) { return Words(&v, 1); }
    int Word(float& v) { return Words(&v, 1); }
    int Bytes(void* p, uint32_t n) {
        m_At = m_File.Tell();
        if (m_File.Read(p, 1, n)) return 1;
        return Refuse(m_Truncated);
    }
    int Marker() {
        m_At = m_File.Tell();
        if (CheckSavedGameMarker(m_File, m_Counter)) return 1;
        return Refuse(m_MarkerText);
    }
    // A count of entries of entrySize bytes each: at most max and no more than the bytes left.
    int Count(int32_t& n, int32_t max, uint32_t entrySize, const char* check) {
        if (!Word(n)) return 0;
        const int64_t left = m_File.GetSize() - m_File.Tell();
        if (n < 0 || n > max || int64_t(n) * int64_t(entrySize) > left) return Refuse(check);
        return 1;
    }
    // A version word: its top bit (an expansion game's record) sets expansion and is cleared.
    int Version(uint32_t& v, int& expansion) {
        if (!Word(v)) return 0;
        if (v & kSavedExpansionBit) expansion = 1;
        v &= ~kSavedExpansionBit;
        return 1;
    }
    // Reports the check at the offset of the last read; always 0.
    int Refuse(const char* check) {
        K_ReportRefusal(m_File, check, m_At);
        return 0;
    }
    int64_t LastOffset() const { return m_At; }
    K_File& GetFile() { return m_File; }
    void SetMarkerText(const char* text) { m_MarkerText = text; }

private:
    K_File& m_File;
    uint32_t& m_Counter;
    const char* m_Truncated;
    const char* m_MarkerText = "saved-game marker is wrong";
    int64_t m_At = 0;
};

inline int SavedFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return 0;
    return 1;
}

class SavedPartWriter {
public:
    SavedPartWriter(K_File& file, uint32_t& markerCounter) : m_File(file), m_Counter(markerCounter) {}
    int Words(const void* p, uint32_t n) { return m_File.Write(p, 4, n); }
    int Word(int32_t v) { return Words(&v, 1); }
    int Word(uint32_t v) { return Words(&v, 1); }
    int Word(float v) { return Words(&v, 1); }
    int Bytes(const void* p, uint32_t n) { return m_File.Write(p, 1, n); }
    int Marker() { return WriteSavedGameMarker(m_File, m_Counter); }

private:
    K_File& m_File;
    uint32_t& m_Counter;
};

// A part read and checked whole into its own records, then applied: a refused read changes
// nothing in the game. The load's walk only reads.
template <class Part>
int LoadWholePart(K_File& file, uint32_t& markerCounter) {
    Part part;
    if (!part.Read(file, markerCounter)) return 0;
    if (!IsSavedGameWalk()) part.Apply();
    return 1;
}
