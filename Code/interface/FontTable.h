#pragma once
// The interface's font table: the game's one bitmap font set ("DezeZivurev6.kfr" in the
// program's "\Interface\Fonts\" folder) in entry 0, and the text renderer's current font.
#include "screens/K_Font.h"

#include <cstdint>

class FontTable {
public:
    FontTable() : m_Entries(), m_Current(-1) {}
    int Load();    // 1, or 0 when the set does not load (start-up records an exit error)
    void Release(); // every font set released, current -1
    FontSetHandle Select(int32_t index); // null outside the table
    FontSetHandle GetAt(int32_t index) const;
    int32_t GetCurrent() const { return m_Current; }

private:
    FontSetHandle m_Entries[1];
    int32_t m_Current;
};

extern FontTable gFontTable;
