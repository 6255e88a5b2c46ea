// The interface's font table.
#include "interface/FontTable.h"

#include "k_standard/K_String.h"

FontTable gFontTable;

int FontTable::Load() {
    K_String path;
    path.SetToProgramDirectory();
    path.Append(K_String(u"\\Interface\\Fonts\\DezeZivurev6.kfr"));
    m_Entries[0] = LoadFontSet(path);
    if (!m_Entries[0]) return 0;
    // Reached only after a successful load; a failure leaves the current index as it was.
    m_Current = 0;
    return 1;
}

void FontTable::Release() {
    // The table's own handle is dropped before all sets are cleared; Load must run again before
    // Select can return a font.
    m_Entries[0] = nullptr;
    ClearFontSets();
    m_Current = -1;
}

FontSetHandle FontTable::Select(int32_t index) {
    if (index < 0 || index >= 1) return nullptr;
    m_Current = index;
    // An empty entry still becomes current, but the default font stays unchanged and null is
    // returned.
    if (m_Entries[index]) SetDefaultFontSet(m_Entries[index]);
    return m_Entries[index];
}

FontSetHandle FontTable::GetAt(int32_t index) const {
    return index >= 0 && index < 1 ? m_Entries[index] : nullptr;
}
