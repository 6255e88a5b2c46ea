// The computer players' economy over twenty game minutes of the four-player demo game, with their
// fighting off: a table per minute of each side's peasants by work, buildings, stocks, income and
// techniques, printed, and checked against the plan's rules.
#include "SkirmishFixture.h"

#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"

#include <algorithm>
#include <string>

namespace skirmish_test {

struct EconomyRow {
    uint32_t m_Minute = 0;
    int m_Peasants = 0, m_Harvest = 0, m_Water = 0, m_Build = 0, m_Idle = 0, m_Other = 0;
    int m_Soldiers = 0;
    int m_Complete = 0, m_Unfinished = 0, m_Huts = 0;
    uint32_t m_Rice = 0, m_WaterStock = 0, m_RiceCollected = 0, m_WaterCollected = 0;
    int m_Learned = 0, m_Researching = 0;
    std::map<int32_t, int> m_BuildingsByType;
};

EconomyRow ReadEconomy(int32_t player, uint32_t minute) {
    EconomyRow r;
    r.m_Minute = minute;
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    if (!pPlayer) return r;
    K_List<Unit*>::Node* at = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(player, at); u; u = gUnitManager.GetNextPlayerUnit(player, at)) {
        if (u->IsDeadOrDying()) continue;
        if (!u->IsPeasant()) {
            ++r.m_Soldiers;
            continue;
        }
        ++r.m_Peasants;
        switch (u->GetCurrentOrderType()) {
        case UnitOrders_HarvestRice:
        case UnitOrders_PickUpLoad:
        case UnitOrders_StoreRice:
            ++r.m_Harvest;
            break;
        case UnitOrders_PeasantAI_GatherWater:
        case UnitOrders_StoreWater:
        case UnitOrders_PeasantAI_WaterRice:
            ++r.m_Water;
            break;
        case UnitOrders_PlaceBuilding:
        case UnitOrders_HelpBuild:
        case UnitOrders_Repair:
            ++r.m_Build;
            break;
        case UnitOrders_Idle:
            ++r.m_Idle;
            break;
        default:
            ++r.m_Other;
            break;
        }
    }
    const int32_t hut = AIHutType(pPlayer->GetClan());
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
        if (b->IsDestroyed()) continue;
        if (b->IsComplete()) {
            ++r.m_Complete;
            ++r.m_BuildingsByType[b->GetType()];
            if (b->GetType() == hut) ++r.m_Huts;
        } else {
            ++r.m_Unfinished;
        }
    }
    r.m_Rice = pPlayer->GetRice();
    r.m_WaterStock = pPlayer->GetWater();
    r.m_RiceCollected = gPlayerManager.GetStat(player, kStatRiceCollected);
    r.m_WaterCollected = gPlayerManager.GetStat(player, kStatWaterCollected);
    for (int32_t t = 0; t < kTechniqueCount; ++t) {
        r.m_Learned += pPlayer->HasTechnique(t) != 0;
        r.m_Researching += pPlayer->IsTechniqueInProgress(t) != 0;
    }
    return r;
}

void PrintEconomyRow(int32_t player, const EconomyRow& r) {
    std::string types;
    for (const auto& [type, n] : r.m_BuildingsByType)
        types.append(" ").append(std::to_string(type)).append("x").append(std::to_string(n));
    std::printf("p%d m%2u peasants %2d (rice %2d water %2d build %2d idle %2d other %2d) soldiers %2d | "
                "buildings %2d +%d unfinished, huts %d [%s ] | rice %4u water %4u collected %5u/%5u | "
                "techniques %d +%d\n",
                player, r.m_Minute, r.m_Peasants, r.m_Harvest, r.m_Water, r.m_Build, r.m_Idle, r.m_Other,
                r.m_Soldiers, r.m_Complete, r.m_Unfinished, r.m_Huts, types.c_str(), r.m_Rice, r.m_WaterStock,
                r.m_RiceCollected, r.m_WaterCollected, r.m_Learned, r.m_Researching);
}

class ComputerEconomy : public FourComputers {
protected:
    // Each minute's rows of players 0..3, fighting off; turns of 100 ms.
    std::vector<std::vector<EconomyRow>> PlayMinutes(uint32_t minutes, uint32_t gameType) {
        std::vector<std::vector<EconomyRow>> table(4);
        gAIPlayerProfileManager.Load();
        StartFour(gameType);
        for (int32_t p = 0; p < 4; ++p) {
            gAIManager.DisableFighting(p);
            table[p].push_back(ReadEconomy(p, 0));
        }
        std::vector<uint32_t> sync;
        for (uint32_t m = 1; m <= minutes; ++m) {
            for (uint32_t t = (m - 1) * 600 + 50; t <= m * 600; t += 50) sync = Play(t, {100}, sync);
            for (int32_t p = 0; p < 4; ++p) {
                table[p].push_back(ReadEconomy(p, m));
                PrintEconomyRow(p, table[p].back());
            }
        }
        EndGame();
        gAIPlayerProfileManager.Reset();
        return table;
    }
};

// Players 0 and 1 hold the far starts; players 2 and 3 start beside them and lose their towns to
// their neighbours' starting armies within minutes (every side is hostile), so the plan's rules
// are checked on the first two. Their peasants come from the huts up to the clan's cap, their
// huts keep up with the town from minute 5, rice comes home within five minutes and they raise
// at most 4 towers.
TEST_F(ComputerEconomy, TheTownsBuildUpOverTwentyMinutes) {
    const uint32_t minutes = 20;
    const std::vector<std::vector<EconomyRow>> table = PlayMinutes(minutes, 1);
    for (int32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE("player " + std::to_string(p));
        const int32_t clan = gPlayerManager.GetPlayer(p) ? gPlayerManager.GetPlayer(p)->GetClan() : (p == 0 ? 0 : 5);
        const int32_t tower = AITowerType(clan);
        const EconomyRow& first = table[p].front();
        const EconomyRow& last = table[p].back();
        EXPECT_GE(last.m_Peasants, 2 * std::max(first.m_Peasants, 1)) << "peasants at least doubled";
        // Paths planned round the trees make the first trips to the fields longer.
        EXPECT_GT(table[p][5].m_RiceCollected, 0u) << "no rice brought home in five minutes";
        EXPECT_GE(last.m_Complete, first.m_Complete) << "the town shrank";
        for (const EconomyRow& r : table[p]) {
            const auto at = r.m_BuildingsByType.find(tower);
            EXPECT_LE(at == r.m_BuildingsByType.end() ? 0 : at->second, 4) << "minute " << r.m_Minute;
            if (r.m_Minute >= 5) {
                EXPECT_GE(r.m_Huts, int((r.m_Complete - r.m_Huts) / 3.0f + 2.0f) - 1) << "minute " << r.m_Minute;
            }
        }
    }
}

} // namespace skirmish_test
