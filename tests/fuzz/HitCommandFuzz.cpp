// Arbitrary bytes run as the melee-hit commands of a unit's attack animation: the first byte
// sets the striker's state (engaged, firing, whether it has a target, whether the target rides
// a horse), the rest is a run of records, each a length byte and that many bytes of a command
// (its id word, then argument words of any value: factors that are not numbers or huge, bones
// and impact kinds anywhere). Blows may land or not; the launch commands 18, 19 and 23 fire
// arrows that fly a few turns over a flat map; nothing may read or write out of bounds.
#include "FuzzScratchFile.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_Interface.h"
#include "formats/DatWriter.h"
#include "script/ToolScript.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A flat map of 100 x 100 for the arrows.
class FlatMap : public ProjectileWorldSeam {
public:
    float GetMapWidth() override { return 100.0f; }
    float GetMapHeight() override { return 100.0f; }
    float GetGroundHeight(float, float) override { return 0.0f; }
};
FlatMap s_Flat;


// The ground under the units. 51 vertices a side make 50 cells, so a world 100 wide has cells of
// 2; the width and height have to agree with the 100 x 100 given to the object grid tree and the
// sweep index in SetUpOnce.
class FlatTerrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float, float) override { return 0.0f; }
};

// Starts from a zeroed row, so a field not set here is 0. The projectile is -1 for both weapons at
// first, and SetUpOnce then gives only the second one an arrow.
Data_Weapons Weapon(int32_t id, float damage, float splash) {
    Data_Weapons w{};
    w.m_Id = id;
    w.m_Damage = damage;
    w.m_LifeDrain = 0.5f;    // life drain
    w.m_StaminaDrain = 0.5f; // stamina drain
    w.m_RiderShare = 0.3f;   // rider share
    w.m_MaxRange = w.m_MountedMaxRange = 20.0f;
    w.m_SplashRadius = splash;
    w.m_YinFactor = 3; // yin
    w.m_ImpactKind = 16; // impact kind
    w.m_Projectile = -1;
    return w;
}

// Builds the globals, writes and loads a small data file, then starts the managers. It returns 1
// when all of that worked and 0 at the first step that refused; the caller aborts on 0, so a
// broken set-up can't pass for a quiet run. The terrain is static because the seam keeps its
// address after this call returns.
int SetUpOnce() {
    static FlatTerrain s_Terrain;
    static const FuzzScratchFile s_Data("hitcommandfuzz");
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();
    gWorldSeams.m_pTerrain = &s_Terrain;

    std::vector<Data_Units> units;
    // Type 30 is the only one with a ranged weapon, and 79 serves as the horse.
    for (int32_t id : {1, 30, 79}) {
        Data_Units r{};
        r.m_Id = id;
        r.m_Model = 1;
        r.m_MaxHealth = 100;
        r.m_StartHealthPercent = 100;
        r.m_StartStamina = r.m_MaxStamina = 50;
        r.m_SightRange = 12;
        r.m_DamageMultiplierKind0 = r.m_DamageMultiplierKind1 = r.m_DamageMultiplierKind2 = 1.0f;
        r.m_DamageMultiplierKind3 = r.m_DamageMultiplierKind4 = r.m_DamageMultiplierKind5 = 1.0f;
        r.m_CloseCombatWeapon = 10;
        r.m_RangedWeapon = id == 30 ? 11 : -1;
        r.m_ImpactCategory = id == 79 ? 7 : 1; // a kind outside the table's four on the horse
        units.push_back(r);
    }
    // 1e30 is huge but still finite, so the damage sums start from a valid float and may overflow
    // on the way. Only this weapon has a splash radius.
    std::vector<Data_Weapons> weapons = {Weapon(10, 10.0f, 0.0f), Weapon(11, 1e30f, 2.0f)};
    weapons[1].m_Projectile = 3;
    // Weapon 11 and projectile 3 name each other by id, so changing either id means changing both
    // rows.
    Data_Projectiles arrow{};
    arrow.m_Id = 3;
    arrow.m_Weapon = 11;
    arrow.m_Speed = 20.0f;
    arrow.m_FlightModel = 3;
    arrow.m_GravityFactor = 1.0f;
    arrow.m_Pierce = 3;
    std::vector<Data_Projectiles> projectiles = {arrow};
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("soldier");
    // Row i holds id i, from 0 to 23 without a gap, which takes in the launch commands 18, 19 and
    // 23.
    std::vector<Data_ScriptCommands> commands(24);
    for (int32_t i = 0; i < 24; ++i) {
        commands[size_t(i)] = Data_ScriptCommands{};
        commands[size_t(i)].m_Id = i;
        commands[size_t(i)].m_Name.SetNarrow(("Command" + std::to_string(i)).c_str());
    }
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Weapons, weapons);
    writer.SetTableRows(kDat_Projectiles, projectiles);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_ScriptCommands, commands);
    const std::vector<uint8_t> bytes = writer.Build();
    // The tables go through a file because the data loader and the tool script each open it by
    // path.
    s_Data.Write(bytes.data(), bytes.size());
    if (!gDatLoader.Load(s_Data.EnginePath())) return 0;
    if (!ToolScript::Open(s_Data.EnginePath())) return 0;
    Unit::RegisterHitCommands();

    UnitModelDefinition d{};
    std::snprintf(d.m_Name, kUnitModelNameSize, "Soldier");
    d.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    d.m_Animations[10].m_VariantCount = 1;
    d.m_Animations[10].m_Looping = 1;
    d.m_Animations[10].m_Variants[0] = UnitModelVariant{1, 2.0f, K_Vector3(), {}};
    d.m_BoneCount = 1;
    d.m_Bones[0] = UnitModelBone{K_Vector3(0.0f, 0.0f, 1.0f), kBoneFlagPelvis};
    if (!UnitModel::AddDefinition(d)) return 0;
    if (!gObjectGridTree.Build(100.0f, 100.0f, 3)) return 0;
    if (!gSweepIndexes[kSweepUnits].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize, kUnitPoolSize)) return 0;
    if (!gOrderManager.Init() || !gUnitManager.Init()) return 0;
    if (!gProjectileManager.Init()) return 0;
    gProjectileSeams.m_pWorld = &s_Flat;
    gGameTimer.Start(0, GameTimer::kTurnStep);
    return 1;
}

Unit* Make(int32_t type, int32_t player, float x) {
    K_Quaternion identity;
    identity.SetIdentity();
    return gUnitManager.CreateUnit(type, player, K_Vector3(x, 50.0f, 0.0f), identity, -1);
}

} // namespace

// The set-up runs once per process, so its tables and managers serve every later input; each input
// must therefore give back the units and arrows it made.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int s_Ready = SetUpOnce();
    if (!s_Ready) std::abort();
    if (size < 1) return 0;
    const uint8_t state = data[0];
    // Bit 3 of the state byte picks the striker with the ranged weapon. The target and the horse
    // share one spot, 1.5 away from the striker, and belong to another player.
    Unit* pStriker = Make((state & 8) ? 30 : 1, 0, 50.0f);
    Unit* pTarget = Make(1, 2, 51.5f);
    Unit* pHorse = Make(79, 2, 51.5f);
    if (!pStriker || !pTarget || !pHorse) std::abort();
    // Riding is set up by hand rather than through an order, so both ends of the link have to be
    // written here and cleared again before the units are freed.
    if (state & 16) {
        pTarget->m_pMount = pHorse;
        pTarget->m_Riding = 1;
        pHorse->m_pRider = pTarget;
    }
    pStriker->m_Engaged = state & 1;
    pStriker->m_EngagePoint = (state >> 1) & 1;
    pStriker->m_AttackTargetKind = (state & 4) ? 0 : -1;
    pStriker->m_AttackTarget = (state & 4) ? uint32_t(pTarget->GetHandle()) : kNoHandle;
    // Bit 5 replaces the handle after bit 2 has chosen one, but leaves the target kind alone:
    // state 32 gives the horse's handle with kind -1, state 36 the same handle with kind 0.
    if (state & 32) pStriker->m_AttackTarget = uint32_t(pHorse->GetHandle());
    size_t at = 1;
    while (at < size) {
        const size_t length = data[at++];
        // The length is cut to what is left: a length byte of 200 with 5 bytes remaining runs a
        // command of 5. A length of 0 runs an empty command, and the loop still ends because the
        // length byte itself was consumed.
        const size_t take = length < size - at ? length : size - at;
        ToolScript::Execute(data + at, uint32_t(take), pStriker);
        at += take;
    }
    // Gives arrows in flight five updates, at times 100 to 500.
    for (uint32_t turn = 1; turn <= 5; ++turn) gProjectileManager.UpdateTurn(turn * 100);
    // Arrows go before the units, so none is left over for the next input once its striker or
    // target has been freed.
    gProjectileManager.Reset();
    pTarget->m_pMount = nullptr;
    pTarget->m_Riding = 0;
    pHorse->m_pRider = nullptr;
    gUnitManager.FreeUnit(pStriker);
    gUnitManager.FreeUnit(pTarget);
    gUnitManager.FreeUnit(pHorse);
    return 0;
}
