#include "buildings/PlayerManager.h"

#include "database/Data_Economy.h"
#include "database/DatLoader.h"

#include <cstring>

namespace playerrules_internal {

// Columns the table declares as whole words but that hold floats.
float WordAsFloat(int32_t word) {
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

constexpr int32_t kHutTypes[6] = {6, -1, 46, 32, -1, 59};

} // namespace playerrules_internal

void LoadPlayerRules(const DatLoader& loader, PlayerManager& manager) {
    using namespace playerrules_internal;
    for (int32_t clan = 0; clan < 6; ++clan) {
        PlayerClanRules& rules = manager.m_ClanRules[clan];
        rules = PlayerClanRules();
        const Data_Clans* row = loader.FindClansRecord(clan);
        if (!row) continue;
        rules.m_Valid = 1;
        rules.m_RiceMaximum = uint32_t(row->m_Open6);
        rules.m_RiceBase = uint32_t(row->m_RiceStorage);
        rules.m_StartingRice = uint32_t(row->m_StartingRice);
        rules.m_WaterMaximum = uint32_t(row->m_Open13);
        rules.m_WaterBase = uint32_t(row->m_WaterStorage);
        rules.m_StartingWater = uint32_t(row->m_StartingWater);
        rules.m_EarnsYang = row->m_Open27 != 0;
        rules.m_PointMultiplier = row->m_Open40;
        const Data_Buildings* hut = kHutTypes[clan] >= 0
                                        ? loader.FindBuildingsRecord(kHutTypes[clan])
                                        : nullptr;
        if (hut) {
            rules.m_HutRiceCost = uint32_t(hut->m_RiceCost);
            rules.m_HutWaterCost = uint32_t(hut->m_WaterCost);
        }
    }
    for (int32_t t = 0; t < kTechniqueCount; ++t) {
        const Data_Techniques* row = loader.FindTechniquesRecord(t);
        manager.m_Techniques[t] =
            row ? PlayerTechniqueRule{row->m_PaidInYang, uint32_t(row->m_PointCost)}
                : PlayerTechniqueRule{};
    }
    PlayerWorldRules& world = manager.m_WorldRules;
    world = PlayerWorldRules();
    if (const Data_WorldVariables* row = loader.FindWorldVariablesRecord(0)) {
        world.m_LowPointCost = row->m_Open14;
        world.m_HighPointCost = row->m_Open15;
        world.m_ExposureDelay = uint32_t(row->m_Open33);
        world.m_DamagePointFactor = row->m_Open38;
        world.m_KillPointFactor = WordAsFloat(row->m_Open39);
        world.m_NearFactor = WordAsFloat(row->m_Open40);
        world.m_FarFactor = WordAsFloat(row->m_Open41);
        world.m_DistanceRadius = row->m_Open42;
        world.m_DifficultyFactors[0] = row->m_Open28;
        world.m_DifficultyFactors[1] = row->m_Open27;
        world.m_DifficultyFactors[2] = row->m_Open26;
        world.m_Difficulty4Factor = row->m_Open24;
    }
}
