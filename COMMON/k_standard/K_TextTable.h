#pragma once
// Localised text tables: every visible text is looked up by a numeric id in a table file named
// by the table's name, ".kt" and the current language letter. Tables are loaded once and shared
// by reference count; a table's handle is its node in the process-wide list of loaded tables.
// Main thread only. Texts come back exactly as stored, placeholders such as "<PlayerName>"
// included; the callers replace them.
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

class K_File;

struct K_TextEntry {
    uint32_t m_Id;
    K_String m_Text;
};

class K_TextTable {
public:
    K_TextTable(); // no entries, reference count 0

    // File order; ids may repeat.
    void AddEntry(const K_TextEntry& entry);
    K_TextEntry* FindEntry(uint32_t id); // the first entry with the id, or null
    // 1 and out = the text of the first entry with the id; 0 with out untouched when absent, so
    // callers can preset a fallback text.
    int GetText(K_String& out, uint32_t id);
    // 1 with the n-th entry in file order (0-based); 0 when n is past the last entry.
    int GetEntry(uint32_t n, uint32_t& id, K_String& text) const;
    uint32_t GetCount() const { return m_Entries.GetCount(); }

    // Reads the stored table from the file's position: a non-zero marker, the entry count, then
    // each entry's id and text. 0 when the marker is 0 or the marker and count are not both
    // there. A table cut short keeps its complete entries and ends at the first read that fails.
    // declaredCount (optional) receives the count the file gives.
    int Read(K_File& file, uint32_t* pDeclaredCount = nullptr);

    K_String m_Name; // the full file name, extension and language letter included
    int32_t m_RefCount;
    K_List<K_TextEntry> m_Entries;
};

using K_TextTableHandle = K_List<K_TextTable*>::Node*;

// The language letter that start-up takes from the INI file, before the first table loads. It
// is a narrow character in the extension, read as Windows-1252 like the game's other narrow
// text; 0 (the start value) gives the bare extension ".kt".
void K_SetTextTableLanguage(char16_t letter);
char16_t K_GetTextTableLanguage();

// The name's extension is replaced by ".kt" and the language letter. A table of that name that is
// already loaded gets its reference count raised; otherwise the file is read (disk first, then
// the mounted archives) into a new table with count 1. Null when the file is missing, empty or
// unreadable, or is no table; nothing is left loaded then.
K_TextTableHandle K_LoadTextTable(const K_String& name);
K_TextTableHandle K_LoadTextTable(const char16_t* name);
// The handle's table; null when the handle is not a loaded table.
K_TextTable* K_GetTextTable(K_TextTableHandle handle);
// The loaded table whose file name equals this one (compared as K_String::IsEqual does), or null.
K_TextTableHandle K_FindTextTable(const K_String& fileName);
// Lowers the reference count; at 0 the table and its texts are destroyed. Unknown handles are
// ignored.
void K_ReleaseTextTable(K_TextTableHandle handle);
// Process exit: destroys every table still loaded, whatever its count.
void K_ReleaseAllTextTables();
