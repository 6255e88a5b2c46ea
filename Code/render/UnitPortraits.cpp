/*
 * Looks up a picture by id and loads it the first time it is asked for. Each getter checks the id
 * against its table, finds the row's picture name and passes the id's slot with that name to Load.
 * Load answers from the slot when it is filled, else it builds the path and goes through the
 * cache.
 */
#include "render/UnitPortraits.h"

#include "K_Rasterizer/K_TextureMgr.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/ResourceNameTables.h"
#include "screens/ScreenSprite.h"
#include "world/GameGlobals.h"

UnitPortraits gUnitPortraits;

namespace unit_portraits {
constexpr int32_t kPortraitCategory = 1;
} // namespace unit_portraits

UnitPortraits::UnitPortraits() {
    ClearPortraits();
}

void UnitPortraits::ClearPortraits() {
    for (UvAnimHandle& h : m_Units) h = nullptr;
    for (UvAnimHandle& h : m_Techniques) h = nullptr;
    for (UvAnimHandle& h : m_Gear) h = nullptr;
}

const DatLoader& UnitPortraits::Data() const {
    return m_pData ? *m_pData : gDatLoader;
}

UvAnimHandle UnitPortraits::Load(UvAnimHandle& slot, const K_String* pName) {
    using namespace unit_portraits;
    // Comes before the cache is looked up, so a picture loaded earlier is still given when no
    // cache is at hand.
    if (slot) return slot;
    UvAnimCache* pCache = m_pCache ? m_pCache : GetInterfaceUvAnimCache();
    if (!pCache || !pName || pName->IsEmpty()) return nullptr;
    K_String path;
    path.SetToProgramDirectory();
    path.AddTrailingBackslash();
    path += u"Interface\\uvas\\Console\\";
    path += *pName;
    // The categories and the extension swap are shared settings. A return added between here and
    // the restores would leave later loads with the portraits' values.
    const int previousCategory = SetUvaCategory(kPortraitCategory);
    const int32_t previousStamp = UvAnimCache::SetCategory(kPortraitCategory);
    const int dds = K_TextureMgr::SetDdsExtension(0);
    ++m_Loads;
    slot = LoadUvAnimation(*pCache, path);
    K_TextureMgr::SetDdsExtension(dds);
    UvAnimCache::SetCategory(previousStamp);
    SetUvaCategory(previousCategory);
    return slot;
}

UvAnimHandle UnitPortraits::GetUnitPortrait(int32_t type) {
    // The slot array is indexed by the id directly, so the range check must come first.
    if (type < 0 || type >= kUnitTypeCount) return nullptr;
    const Data_Units* pRow = Data().FindUnitsRecord(type);
    return Load(m_Units[type], pRow ? &pRow->m_Portrait : nullptr);
}

UvAnimHandle UnitPortraits::GetTechniquePortrait(int32_t technique) {
    if (technique < 0 || technique >= kTechniqueCount) return nullptr;
    const Data_Techniques* pRow = Data().FindTechniquesRecord(technique);
    return Load(m_Techniques[technique], pRow ? &pRow->m_Open11 : nullptr);
}

UvAnimHandle UnitPortraits::GetRiziruGearPortrait(int32_t gear) {
    if (gear < 0 || gear >= kRiziruGearCount) return nullptr;
    const Data_RiziruGear* pRow = Data().FindRiziruGearRecord(gear);
    return Load(m_Gear[gear], pRow ? &pRow->m_Open6 : nullptr);
}
