#pragma once
// The text forms of the saved game's parts of objects in the world (projectiles, battle gear,
// ability objects, magic objects, world, static and visual objects, visual buildings): the
// entries of a part as numbered sections of lines, "Projectile3.Position ...", each entry's
// fields as its own record's text gives them (`kdata record`).
#include "kdata/KdataRecordLines.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace kdata_lines {

// A printer or builder whose field names carry a prefix (an entry's section).
template <class V> struct Prefixed {
    V& m_V;
    std::string m_Prefix;

    std::string N(const char* name) const { return m_Prefix + name; }
    void Line(const char* name, const std::string& values) { m_V.Line(N(name).c_str(), values); }
    template <class T> void Word(const char* name, T& v) { m_V.Word(N(name).c_str(), v); }
    template <class T> void Words(const char* name, T* v, int n) {
        m_V.Words(N(name).c_str(), v, n);
    }
    void Floats(const char* name, float* v, int n) { m_V.Floats(N(name).c_str(), v, n); }
    void FloatWords(const char* name, int32_t* v, int n) { m_V.FloatWords(N(name).c_str(), v, n); }
    void List(const char* name, std::vector<int32_t>& list) { m_V.List(N(name).c_str(), list); }
    void Range(const char* name, int32_t v, int32_t lo, int32_t hi) {
        m_V.Range(N(name).c_str(), v, lo, hi);
    }
    template <class T> void Size(const char* name, std::vector<T>& entries, int32_t max) {
        m_V.Size(N(name).c_str(), entries, max);
    }
    void Text(const char* name, K_String& text) { m_V.Text(N(name).c_str(), text); }
    void Bits(const char* name, K_BitArray& bits, uint32_t bitCount) {
        m_V.Bits(N(name).c_str(), bits, bitCount);
    }
};

// The entries of a part, "Count" and then each entry's lines under "<name><i>.": visit(entry, v)
// gives an entry's fields. A builder makes the entries the count names (at most max).
template <class R, class V, class Visit>
void VisitEntries(V& v, const char* name, std::vector<R>& entries, int32_t max, Visit visit) {
    int32_t n = int32_t(entries.size());
    v.Word("Count", n);
    v.Range("Count", n, 0, max);
    if (n < 0 || n > max) return;
    entries.resize(size_t(n));
    for (size_t i = 0; i < entries.size(); ++i) {
        Prefixed<V> section{v, name + std::to_string(i) + "."};
        visit(entries[i], section);
    }
}
template <class R, class V, class Visit>
void VisitEntries(V& v, const char* name, std::vector<std::unique_ptr<R>>& entries, int32_t max,
                  Visit visit) {
    int32_t n = int32_t(entries.size());
    v.Word("Count", n);
    v.Range("Count", n, 0, max);
    if (n < 0 || n > max) return;
    entries.resize(size_t(n));
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) entries[i].reset(new R());
        Prefixed<V> section{v, name + std::to_string(i) + "."};
        visit(*entries[i], section);
    }
}

// Any 4-byte word: a float as a float, others as a number.
template <class V, class T> void AnyWord(V& v, const char* name, T& word) {
    static_assert(sizeof(T) == 4, "a stored word");
    if constexpr (std::is_same_v<T, float>) {
        v.Floats(name, &word, 1);
    } else {
        int32_t w;
        std::memcpy(&w, &word, 4);
        v.Word(name, w);
        std::memcpy(&word, &w, 4);
    }
}

// A list of 32-bit words of any kind, as numbers.
template <class V, class T> void AnyList(V& v, const char* name, std::vector<T>& list) {
    static_assert(sizeof(T) == 4, "a stored word");
    std::vector<int32_t> words(list.size());
    if (!list.empty()) std::memcpy(words.data(), list.data(), 4 * list.size());
    v.List(name, words);
    list.resize(words.size());
    if (!words.empty()) std::memcpy(list.data(), words.data(), 4 * words.size());
}

} // namespace kdata_lines
