// Splash damage and control groups on the demo level, headless. ApplyAreaDamage among the full
// pools of 2,000 units and 500 buildings, 2,000 world objects and the level's magic objects,
// scattered over the map, at random points with a splash radius of 3 (allies hurt too, so every
// object in reach is dealt with), beside a brute-force scan that tests the distance of every one
// of those objects from the same points in the same run; then PlayerSelections::ApplySelectGroup
// of a 90-unit group. The splashes deal 0.01 a hit so that nothing dies within the run. The
// summary reports calls per second of each, the splash's cost against the scan's, and the
// processor time of 100 splashes and of one group selection as a share of the 100 ms game turn
// (the aim: 100 splashes under 1 %). The splashes run twice: as the game has them, with the
// computer players answering every hit on their units (their idle armies sent at the firer), and
// with the computer players' fighting switched off, which leaves the splash's own work.
#include "DemoGameBench.h"

#include "ai/AI.h"
#include "ai/AIManager.h"

#include "buildings/AreaDamage.h"
#include "buildings/Building.h"
#include "k_standard/K_Matrix.h"
#include "units/MagicObject.h"
#include "units/PlayerSelections.h"
#include "units/Unit.h"
#include "world/Object.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr int kSplashes = 20000;
constexpr float kRadius = 3.0f;
constexpr int kGroupSelections = 20000;
constexpr uint32_t kObjects = 2000;

double CpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

// Fills the unit and building pools and adds the world objects, at random spots of the map
// inside an 8-unit margin. Players 0 and 1 take turns.
int Populate(float width, float height) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(8.0f, width - 8.0f), y(8.0f, height - 8.0f);
    K_Quaternion facing;
    facing.SetIdentity();
    for (uint32_t i = 0; gUnitManager.GetActiveList().GetCount() < kUnitPoolSize; ++i) {
        const int32_t player = int32_t(i % 2);
        if (!gUnitManager.CreateUnit(player ? 52 : 1, player, K_Vector3(x(rng), y(rng), 0.0f),
                                     facing, -1))
            return 0;
    }
    const int32_t kBuildingTypes[2] = {7, 60}; // a clan-0 and a clan-5 training hall
    for (uint32_t i = 0; gBuildingManager.GetActiveList().GetCount() < kBuildingPoolSize; ++i) {
        const int32_t player = int32_t(i % 2);
        Building* p = gBuildingManager.CreateBuilding(kBuildingTypes[player], player, -1,
                                                      kBuildingUnderConstruction);
        if (!p) return 0;
        const float bx = x(rng), by = y(rng);
        p->SetPosition(bx, by, gWorldSeams.m_pTerrain->GetHeight(bx, by));
    }
    for (uint32_t i = 0; i < kObjects; ++i) {
        const float ox = x(rng), oy = y(rng);
        if (!gObjectManager.CreateObject(
                9, -1, K_Matrix(K_Vector3(ox, oy, gWorldSeams.m_pTerrain->GetHeight(ox, oy))), -1))
            return 0;
    }
    return 1;
}

// The brute-force answer to a splash at `c`: every unit, building, object and magic object whose
// position lies within the radius, found by walking every list.
uint32_t ScanAll(const K_Vector3& c) {
    uint32_t inReach = 0;
    auto near = [&](const K_Vector3& at) {
        const float dx = at.x - c.x, dy = at.y - c.y;
        return dx * dx + dy * dy <= kRadius * kRadius;
    };
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        inReach += near(p->m_Data->m_Position);
    for (auto* p = gBuildingManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        inReach += near(p->m_Data->m_Position);
    for (uint32_t slot = 0; slot < kMaxObjects; ++slot)
        if (const Object* p = gObjectManager.GetObjectBySlot(slot)) inReach += near(p->m_Position);
    for (auto* p = gMagicObjectManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        inReach += near(p->m_Data->m_Position);
    return inReach;
}

} // namespace

int main(int argc, char** argv) {
    demo_game_bench::DemoGame game;
    if (!game.Start("AreaDamageBench", argc > 1 ? argv[1] : nullptr)) return 1;
    if (!game.ApplySetup() || StartGame() != 1) return !game.Fail("the skirmish did not start");
    const float width = gWorldSeams.m_pTerrain->GetWorldWidth(),
                height = gWorldSeams.m_pTerrain->GetWorldHeight();
    if (!Populate(width, height)) return !game.Fail("the pools could not be filled");

    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pFirer = gUnitManager.GetFirstPlayerUnit(0, cursor);
    if (!pFirer) return !game.Fail("player 0 has no unit");
    AttackInfo attack;
    attack.m_Damage = 0.01f;
    attack.m_SplashRadius = kRadius;
    attack.m_SplashHurtsAllies = 1;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(0.0f, width), y(0.0f, height);
    std::vector<K_Vector3> centres;
    for (int i = 0; i < kSplashes; ++i) centres.emplace_back(x(rng), y(rng), 0.0f);

    double start = CpuMs();
    for (const K_Vector3& c : centres) ApplyAreaDamage(c, nullptr, pFirer, attack);
    const double splashMs = CpuMs() - start;
    int computers = 0;
    for (int slot = 0; slot < kAISlotCount; ++slot)
        if (AI* pAI = gAIManager.GetAI(slot)) {
            pAI->SetFightingEnabled(0);
            ++computers;
        }
    start = CpuMs();
    for (const K_Vector3& c : centres) ApplyAreaDamage(c, nullptr, pFirer, attack);
    const double ownMs = CpuMs() - start;
    start = CpuMs();
    uint64_t inReach = 0;
    for (const K_Vector3& c : centres) inReach += ScanAll(c);
    const double scanMs = CpuMs() - start;

    // A 90-unit group of player 0, selected again and again as its key would.
    PlayerSelections selections;
    uint32_t grouped = 0;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p && grouped < 90;
         p = gUnitManager.GetNextPlayerUnit(0, cursor), ++grouped)
        selections.AddToPlayerSelection(0, p);
    selections.ApplyAssignGroup(0, 1);
    selections.ClearPlayerSelection(0);
    start = CpuMs();
    for (int i = 0; i < kGroupSelections; ++i) selections.ApplySelectGroup(0, 1);
    const double groupMs = CpuMs() - start;
    const uint32_t selected = selections.GetPlayerSelectionCount(0);

    std::printf(
        "\nApplyAreaDamage on the demo level (%.0f x %.0f): %u units, %u buildings, %u objects, %u "
        "magic objects; radius %.0f, %d splashes\n",
        width, height, gUnitManager.GetActiveList().GetCount(),
        gBuildingManager.GetActiveList().GetCount(), kObjects,
        gMagicObjectManager.GetActiveList().GetCount(), kRadius, kSplashes);
    std::printf("  splashes      %10.0f calls/s  (%.3f ms for %d)\n",
                kSplashes / (splashMs / 1000.0), splashMs, kSplashes);
    std::printf("  scan of all   %10.0f calls/s  (%.3f ms; %.1f objects in reach a call)\n",
                kSplashes / (scanMs / 1000.0), scanMs, double(inReach) / kSplashes);
    std::printf("  splash / scan %10.3f\n", splashMs / scanMs);
    const double hundred = splashMs / kSplashes * 100.0;
    std::printf("  100 splashes  %10.3f ms  %5.2f %% of the turn  (aim: under 1 %%)\n", hundred,
                hundred);
    const double hundredOwn = ownMs / kSplashes * 100.0;
    std::printf("  without the answers of the %d computer players to each hit:\n"
                "  splashes      %10.0f calls/s  splash / scan %.3f\n"
                "  100 splashes  %10.3f ms  %5.2f %% of the turn\n",
                computers, kSplashes / (ownMs / 1000.0), ownMs / scanMs, hundredOwn, hundredOwn);
    const double oneGroup = groupMs / kGroupSelections;
    std::printf("\nApplySelectGroup of a %u-unit group (%u selected after it): %.0f calls/s, %.4f "
                "ms, %.4f %% of "
                "the turn\n",
                grouped, selected, kGroupSelections / (groupMs / 1000.0), oneGroup, oneGroup);
    EndGame();
    game.Stop();
    return selected == grouped ? 0 : 1;
}
