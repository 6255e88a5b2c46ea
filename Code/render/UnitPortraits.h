#pragma once
// The console's pictures of unit types, techniques and battle gear: the program folder, then
// "\Interface\uvas\Console\", then the name in the id's row (Data_Units Portrait,
// Data_Techniques Open11, Data_RiziruGear Open6), loaded through the interface's UV-animation
// cache on first request and kept per id. One global (gUnitPortraits), main thread only.
// Clearing forgets the handles and releases nothing: the descriptors stay in their cache.
#include "effects/UvAnimCache.h"

#include <cstdint>

class DatLoader;

class UnitPortraits {
public:
    static constexpr int32_t kUnitTypeCount = 155;
    static constexpr int32_t kTechniqueCount = 82;
    static constexpr int32_t kRiziruGearCount = 132;

    UnitPortraits();

    // The cached picture of an id; a picture not loaded yet is loaded now (stamped category 1,
    // the ".dds" swap off while it loads, both settings restored). Null for an id outside its
    // table, an id without a row or a name, or a load that failed (tried again next time).
    UvAnimHandle GetUnitPortrait(int32_t type);
    UvAnimHandle GetTechniquePortrait(int32_t technique);
    UvAnimHandle GetRiziruGearPortrait(int32_t gear);
    // Forgets every cached picture (start and end of a game, each console layout loaded).
    void ClearPortraits();

    // Where the rows and the descriptors come from: unset, the game's loader and the
    // interface's cache (none while no screen manager runs: every request gives null).
    void SetDatabase(const DatLoader* pData) { m_pData = pData; }
    void SetCache(UvAnimCache* pCache) { m_pCache = pCache; }
    uint32_t GetLoadCount() const { return m_Loads; } // loads tried, for tests

private:
    UvAnimHandle Load(UvAnimHandle& slot, const K_String* pName);
    const DatLoader& Data() const;

    UvAnimHandle m_Units[kUnitTypeCount];
    UvAnimHandle m_Techniques[kTechniqueCount];
    UvAnimHandle m_Gear[kRiziruGearCount];
    const DatLoader* m_pData = nullptr;
    UvAnimCache* m_pCache = nullptr;
    uint32_t m_Loads = 0;
};

extern UnitPortraits gUnitPortraits;
