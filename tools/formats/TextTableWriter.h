#pragma once
// Writes localised text tables (".kt" plus a language letter) as K_TextTable::Read reads them:
// a non-zero marker, the entry count, then each entry's id and its text in the engine string's
// stored form (wide: form byte 0, size in units with the terminator, UTF-16LE units). Used by
// `kdata text build` and by tests to make their fixtures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TextTableWriter {
public:
    // The first word of the file; the engine refuses a table whose marker is 0.
    void SetMarker(uint32_t marker) { m_Marker = marker; }

    // Entries are written in the order added; ids may repeat (the engine finds the first).
    void AddEntry(uint32_t id, const std::u16string& text);
    // UTF-8 text; false (with a message) when it is not well-formed UTF-8.
    bool AddEntryUtf8(uint32_t id, const std::string& text, std::string* error = nullptr);
    size_t GetEntryCount() const { return m_Entries.size(); }

    // False (with a message) only for more entries or a longer text than the format can count.
    bool Build(std::vector<uint8_t>& out, std::string* error = nullptr) const;
    // Writes the table to a native (Linux) path, replacing any file there.
    bool WriteFile(const std::string& nativePath, std::string* error = nullptr) const;

private:
    struct Entry {
        uint32_t id;
        std::u16string text;
    };
    uint32_t m_Marker = 1;
    std::vector<Entry> m_Entries;
};
