// The ability and projectile steps of a game turn, headless, among 2,000 units of ten players
// walking over a 512 x 512 map. MagicAbilityManager::UpdateTurn with 500 switched-on auras
// (radius 6, allies, a speed factor) carried by 500 of the units, so that targets enter and leave
// the auras; ProjectileManager::UpdateTurn with the full pool, 100 arrows of each player in
// flight, each shot from one of the player's units at another player's unit, hitting (one damage
// point, the units do not die) or landing on the ground; ended arrows are shot again between
// turns so the pool stays full. Only the two steps are timed; the unit step and the new shots
// between turns are not. There is no independent implementation of either step to compare
// against; the summary reports milliseconds of processor time per turn, mean and worst, as a
// share of the 100 ms game turn (the aim: under 5 % each), the units the auras hold and the hits
// the arrows make, which shows that they do gather targets and hit.
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kMapSize = 512.0f;
constexpr uint32_t kUnits = 2000;
constexpr uint32_t kAuras = 500;
constexpr int32_t kAura = 0;
constexpr int kTurns = 200;
constexpr int kPlayers = 10;
constexpr int32_t kBow = 11;
constexpr int32_t kArrow = 0;
constexpr int32_t kHealth = 30000;

class FlatTerrain : public TerrainSeam {
public:
    float GetWorldWidth() override { return kMapSize; }
    float GetWorldHeight() override { return kMapSize; }
    float GetHeight(float, float) override { return 0.0f; }
};

class TenPlayers : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return player >= 0 && player < kPlayers; }
    int AreAllied(int a, int b) override { return a == b; }
};

FlatTerrain gTerrain;
TenPlayers gPlayers;
uint32_t gNow = 0;

int SetUpWorld() {
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();
    magic_ability_globals::BuildMagicAbilityManager();
    gWorldSeams.m_pTerrain = &gTerrain;
    gWorldSeams.m_pPlayers = &gPlayers;

    std::vector<Data_Units> units(1);
    units[0] = Data_Units{};
    units[0].m_Id = 1;
    units[0].m_Model = 1;
    units[0].m_MaxHealth = kHealth; // the arrows' points never kill within the run
    units[0].m_StartHealthPercent = 100;
    units[0].m_StartStamina = 50;
    units[0].m_MaxStamina = 80;
    units[0].m_SightRange = 12;
    units[0].m_RangedWeapon = kBow;
    units[0].m_FightsAtRange = 1;
    units[0].m_DamageMultiplierKind0 = units[0].m_DamageMultiplierKind1 = 1.0f;
    units[0].m_DamageMultiplierKind2 = units[0].m_DamageMultiplierKind3 = 1.0f;
    units[0].m_DamageMultiplierKind4 = units[0].m_DamageMultiplierKind5 = 1.0f;
    std::vector<Data_Weapons> weapons(1);
    weapons[0] = Data_Weapons{};
    weapons[0].m_Id = kBow;
    weapons[0].m_Damage = 1.0f;
    weapons[0].m_MaxRange = 30.0f;
    weapons[0].m_Projectile = kArrow;
    std::vector<Data_Projectiles> projectiles(1);
    projectiles[0] = Data_Projectiles{};
    projectiles[0].m_Id = kArrow;
    projectiles[0].m_Weapon = kBow;
    projectiles[0].m_Speed = 20.0f;
    projectiles[0].m_FlightModel = 3;
    projectiles[0].m_GravityFactor = 1.0f;
    projectiles[0].m_Pierce = 1;
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("soldier");
    std::vector<Data_Abilities> abilities(1);
    Data_Abilities& aura = abilities[0];
    aura = Data_Abilities{};
    aura.m_Id = kAura;
    aura.m_Targeting = -1;
    aura.m_ChancePercent = 100;
    aura.m_TypeFilter0 = -1;
    aura.m_Duration = -1;
    aura.m_MagicObjectLimit = -1;
    aura.m_Effect = -1;
    aura.m_TargetEffect = -1;
    aura.m_OwnerAnimation = -1;
    aura.m_HorseAnimation = -1;
    aura.m_StanceReplacement = -1;
    aura.m_AttackReplacement = -1;
    aura.m_GroupOff = -1;
    aura.m_GivesGearKind = -1;
    aura.m_GrantsAbility = -1;
    aura.m_MagicObjectType = -1;
    aura.m_StaysOn = 1;
    aura.m_AbilityKind = 0; // gathers again every turn
    aura.m_GathersTargets = 1;
    aura.m_Radius = 6;
    aura.m_StaysWithoutTargets = 1;
    aura.m_AffectsUnits = 1;
    aura.m_AffectsAllies = 1;
    aura.m_SpeedFlag = 1;
    aura.m_SpeedFactor = 1.25f;
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_Abilities, abilities);
    writer.SetTableRows(kDat_Weapons, weapons);
    writer.SetTableRows(kDat_Projectiles, projectiles);
    const std::vector<uint8_t> bytes = writer.Build();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("AbilityBench-" + std::to_string(std::time(nullptr)) + ".Dat"))
                                 .string();
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::fclose(pFile);
    K_String datPath;
    datPath.SetNarrow(path.c_str());
    const int loaded = gDatLoader.Load(datPath);
    std::remove(path.c_str());
    if (!loaded) return 0;

    UnitModelDefinition soldier{};
    std::strncpy(soldier.m_Name, "soldier", kUnitModelNameSize - 1);
    soldier.m_HeightOffset = 0.5f;
    soldier.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    soldier.m_Animations[10].m_VariantCount = 1;
    soldier.m_Animations[10].m_Looping = 1;
    soldier.m_Animations[10].m_Variants[0] = UnitModelVariant{1, 2.0f, K_Vector3(), {}};
    soldier.m_Animations[28].m_VariantCount = 1;
    soldier.m_Animations[28].m_Looping = 1;
    soldier.m_Animations[28].m_Variants[0] =
        UnitModelVariant{1, 1.0f, K_Vector3(0.0f, 2.0f, 0.0f), {}};
    UnitModel::AddDefinition(soldier);
    if (!gObjectGridTree.Build(kMapSize, kMapSize, 5)) return 0;
    if (!gSweepIndexes[kSweepUnits].Init(kMapSize, kMapSize, 16.0f, kUnitPoolSize, kUnitPoolSize))
        return 0;
    if (!gOrderManager.Init() || !gUnitManager.Init() || !gMagicAbilityManager.Init()) return 0;
    if (!gProjectileManager.Init()) return 0;
    gGameTimer.Start(0, GameTimer::kTurnStep);
    return 1;
}

// 2,000 walking units in a 200 x 200 square in the middle of the map (about one in 20 square
// units, so an aura's 12 x 12 square holds several), every fourth one carrying a switched-on aura.
int NewGame() {
    SeedRandomStreams(7);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> place(156.0f, 356.0f), turn(-1.0f, 1.0f);
    K_Quaternion identity;
    identity.SetIdentity();
    uint32_t auras = 0;
    for (uint32_t i = 0; i < kUnits; ++i) {
        Unit* pUnit = gUnitManager.CreateUnit(
            1, int32_t(i % kPlayers), K_Vector3(place(rng), place(rng), 0.0f), identity, -1);
        if (!pUnit) return 0;
        pUnit->FaceDirection(K_Vector3(turn(rng), turn(rng), 0.0f), 0);
        pUnit->m_Model.SetAnimation(28, 0, gGameTimer.GetGameTime(), -1);
        if (i % 4 != 0) continue;
        MagicAbility* pAura = gMagicAbilityManager.CreateOnUnit(kAura, pUnit->m_Player, pUnit, -1);
        if (!pAura) return 0;
        pUnit->m_CarriedAbilities.AddTail(pAura);
        pAura->SetActive(1);
        auras += uint32_t(pAura->IsActive());
    }
    return auras == kAuras;
}

void KeepInTheSquare() {
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
        Unit* u = p->m_Data;
        const K_Vector3& at = u->m_Position;
        if (at.x < 150.0f || at.y < 150.0f || at.x > 362.0f || at.y > 362.0f)
            u->FacePosition(kMapSize / 2, kMapSize / 2, 0);
    }
}

std::vector<uint32_t> gUnitHandles;
std::mt19937 gShots(5);

// Tops each player's arrows up to 100: from one of its units, picked at random, at the unit of
// the next player nearest along the unit list (the list is in creation order, which is random
// over the square, so most shots cross part of it).
void ShootUntilFull() {
    if (gUnitHandles.empty())
        for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
            gUnitHandles.push_back(uint32_t(p->m_Data->GetHandle()));
    std::uniform_int_distribution<size_t> pick(0, gUnitHandles.size() / kPlayers - 1);
    for (int player = 0; player < kPlayers; ++player) {
        while (gProjectileManager.GetPlayerCount(player) < kProjectilesPerPlayer) {
            const size_t row = pick(gShots) * kPlayers;
            Unit* pFirer = GetUnitByHandle(gUnitHandles[row + size_t(player)], 0);
            Unit* pTarget = GetUnitByHandle(gUnitHandles[row + size_t((player + 1) % kPlayers)], 0);
            if (!pFirer || !pTarget) return;
            Projectile* pArrow = gProjectileManager.CreateProjectile(
                kArrow, player, uint32_t(pFirer->GetHandle()), kObjectKindUnit,
                pTarget->m_Position.z);
            if (!pArrow) return;
            pArrow->SetTargetPosition(pTarget->m_Position);
            pArrow->LaunchAtTarget(pFirer->m_Position + K_Vector3(0.0f, 0.0f, 1.0f));
        }
    }
}

// The units' health taken by arrows so far.
uint64_t HealthTaken() {
    uint64_t taken = 0;
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        taken += uint64_t(int64_t(kHealth) * 65536 - int64_t(p->m_Data->m_Health)) / 65536;
    return taken;
}

double CpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

} // namespace

int main() {
    if (!SetUpWorld() || !NewGame()) {
        std::fprintf(stderr, "AbilityBench: the world could not be set up\n");
        return 1;
    }
    double spent = 0.0, worst = 0.0, shotSpent = 0.0, shotWorst = 0.0;
    uint64_t affected = 0, inFlight = 0;
    for (int t = 0; t < kTurns; ++t) {
        gNow += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(gNow, GameTimer::kTurnStep);
        gUnitManager.UpdateAll(gGameTimer.GetGameTime());
        KeepInTheSquare();
        ShootUntilFull();
        inFlight += gProjectileManager.GetActiveCount();
        double start = CpuMs();
        gProjectileManager.UpdateTurn(gGameTimer.GetGameTime());
        const double shots = CpuMs() - start;
        shotSpent += shots;
        shotWorst = std::max(shotWorst, shots);
        start = CpuMs();
        gMagicAbilityManager.UpdateTurn(gGameTimer.GetGameTime());
        const double turn = CpuMs() - start;
        spent += turn;
        worst = std::max(worst, turn);
        for (auto* p = gMagicAbilityManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
            affected += p->m_Data->m_AffectedUnits.GetCount();
    }
    const double mean = spent / kTurns, shotMean = shotSpent / kTurns;
    std::printf("\nProjectile step of one 100 ms game turn (processor time, %u arrows of %d players "
                "among %u units, %d turns):\n",
                kProjectilePoolSize, kPlayers, kUnits, kTurns);
    std::printf("  mean   %7.3f ms  %5.2f %% of the turn  (aim: under 5 %%)\n", shotMean, shotMean);
    std::printf("  worst  %7.3f ms  %5.2f %% of the turn\n", shotWorst, shotWorst);
    std::printf("  arrows in flight at the step, mean %.0f; health taken by hits %llu points\n",
                double(inFlight) / kTurns, static_cast<unsigned long long>(HealthTaken()));
    std::printf("\nAbility step of one 100 ms game turn (processor time, %u auras among %u units, "
                "%d turns):\n",
                kAuras, kUnits, kTurns);
    std::printf("  mean   %7.3f ms  %5.2f %% of the turn  (aim: under 5 %%)\n", mean, mean);
    std::printf("  worst  %7.3f ms  %5.2f %% of the turn\n", worst, worst);
    std::printf("  units under an aura, mean %.0f a turn\n", double(affected) / kTurns);
    gProjectileManager.Shutdown();
    gUnitManager.Reset();
    gMagicAbilityManager.Shutdown();
    gUnitManager.Shutdown();
    return 0;
}
