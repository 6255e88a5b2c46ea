/*
 * Copies the clan, technique and world rows of the loaded game data into the manager's rule
 * tables. Each entry is reset before or as it is filled, so loading again leaves no values from an
 * earlier load. A missing row is no error: its entry keeps the defaults, and for a clan that means
 * m_Valid is never set here.
 */
#include "buildings/PlayerManager.h"

#include "database/Data_Economy.h"
#include "database/DatLoader.h"

#include <cstring>

namespace playerrules_internal {

// Columns the table declares as whole words but that hold floats.
float WordAsFloat(int32_t word) {
    // Copies the bits instead of converting the number: the word 0x3F800000 gives 1.0, where a
    // cast would give 1065353216.0.
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

// Indexed by clan, so the order matters: clan 2 uses building type 46. -1 marks a clan without a
// type, whose hut costs stay at their defaults.
constexpr int32_t kHutTypes[6] = {6, -1, 46, 32, -1, 59};

} // namespace playerrules_internal

void LoadPlayerRules(const DatLoader& loader, PlayerManager& manager) {
    using namespace playerrules_internal;
    for (int32_t clan = 0; clan < 6; ++clan) {
        PlayerClanRules& rules = manager.m_ClanRules[clan];
        // Must come before the lookup, because a clan without a row leaves the loop at once.
        rules = PlayerClanRules();
        const Data_Clans* row = loader.FindClansRecord(clan);
        if (!row) continue;
        rules.m_Valid = 1;
        rules.m_RiceMaximum = uint32_t(row->m_RiceMaximum);
        rules.m_RiceBase = uint32_t(row->m_RiceStorage);
        rules.m_StartingRice = uint32_t(row->m_StartingRice);
        rules.m_WaterMaximum = uint32_t(row->m_WaterMaximum);
        rules.m_WaterBase = uint32_t(row->m_WaterStorage);
        rules.m_StartingWater = uint32_t(row->m_StartingWater);
        rules.m_EarnsYang = row->m_EarnsYang != 0;
        rules.m_PointMultiplier = row->m_PointMultiplier;
        // The sign is tested first so that -1 never reaches the building lookup.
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
        world.m_LowPointCost = row->m_LowPointCost;
        world.m_HighPointCost = row->m_HighPointCost;
        world.m_ExposureDelay = uint32_t(row->m_ExposureDelay);
        world.m_DamagePointFactor = row->m_DamagePointFactor;
        // A direct assignment would compile here too, but would convert the integer and yield a
        // wildly wrong factor.
        world.m_KillPointFactor = WordAsFloat(row->m_KillPointFactor);
        world.m_NearFactor = WordAsFloat(row->m_NearPointFactor);
        world.m_FarFactor = WordAsFloat(row->m_FarPointFactor);
        world.m_DistanceRadius = row->m_PointDistanceRadius;
        world.m_DifficultyFactors[0] = row->m_DifficultyFactor0;
        world.m_DifficultyFactors[1] = row->m_DifficultyFactor1;
        world.m_DifficultyFactors[2] = row->m_DifficultyFactor2;
        world.m_Difficulty4Factor = row->m_Difficulty4Factor;
    }
}
