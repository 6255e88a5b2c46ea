// Arbitrary bytes run as building, repair, placing, fire, guard, gear, entering and absorbing
// orders of a few peasants and soldiers, and as the script calls on buildings: records of 16
// bytes, each an operation (set or push an order of type 4, 9, 17, 18, 19, 29, 27, 28, 45, 43,
// 44, 23 or the watchtower orders 34 to 39 with any parameter words;
// damage a building with any kind, amount, fire and halving; set its hit points or fire in
// percent or level, non-finite values included; kill it; run turns), a unit, a building and
// three words. Buildings burn, throw debris and are destroyed; nothing may read or write out of
// bounds, hit points and fire must stay in their ranges, and a tower's living occupant names
// that tower.
#include "FuzzScratchFile.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "formats/DatWriter.h"
#include "k_standard/K_Fixed.h"
#include "units/OrderManager.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Builds one small world in the global managers on the first input: a flat 100 by 100 terrain, a
// data file written and loaded back, two models made in code, and the players. Each input then
// creates four units and four buildings in that world and reads its bytes as records that order,
// damage, burn or advance them. Units and buildings are found again by handle for every record,
// because an earlier record may have removed them. CheckBuildings runs after each turn and each
// record and aborts on a broken rule. The managers outlive the input, so its end must empty them
// for the next one.
class FlatTerrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float, float) override { return 0.0f; }
};

UnitModelDefinition PeasantModel() {
    UnitModelDefinition d{};
    std::snprintf(d.m_Name, kUnitModelNameSize, "%s", "Peasant");
    d.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    // Only these states get a variant; the others keep the zeroed count. States 10 and 55 loop,
    // the rest do not.
    for (int state : {10, 16, 19, 28, 55, 65, 66, 69, 71}) {
        d.m_Animations[state].m_VariantCount = 1;
        d.m_Animations[state].m_Looping = state == 10 || state == 55;
        d.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 0.3f, K_Vector3(), {}};
    }
    return d;
}

// A hall with two work positions and fire at three bones (types 84, 84 and 85).
BuildingModelDefinition HallModel() {
    BuildingModelDefinition d{};
    std::snprintf(d.m_Name, kBuildingModelNameSize, "%s", "Hall");
    for (float& length : d.m_AnimationLengths) length = 2.0f;
    // Appends at m_BoneCount, so the order of the calls below fixes each bone's index.
    auto bone = [&](float x, float y, uint32_t flags) {
        BuildingModelBone& b = d.m_Bones[d.m_BoneCount++];
        b.m_Position.Set(x, y, 1.0f);
        b.m_RestRotation.SetIdentity();
        b.m_Flags = flags;
    };
    bone(5.0f, 0.0f, kBoneFlagWorkPosition);
    bone(-5.0f, 0.0f, kBoneFlagWorkPosition);
    bone(0.0f, -6.0f, kBoneFlagExit);
    bone(1.0f, 0.0f, 0x400);
    bone(-1.0f, 0.0f, 0x400 | 0x800);
    // Adds a box to the next free slot of its kind. The centre is raised by the half height, so
    // each box stands on the ground: the hit box with hz 1.5 spans z from 0 to 3.
    auto attach = [&](int kind, float hx, float hy, float hz) {
        K_OrientedBox& box = d.m_AttachPoints[kind][d.m_AttachCounts[kind]++];
        box.m_Centre.Set(0.0f, 0.0f, hz);
        box.m_HalfExtents.Set(hx, hy, hz);
    };
    attach(kAttachSelection, 4.0f, 3.0f, 2.0f);
    attach(kAttachBody, 3.0f, 2.0f, 2.0f);
    attach(kAttachPick, 4.0f, 3.0f, 2.0f);
    attach(kAttachHit, 3.0f, 2.0f, 1.5f);
    attach(kAttachFootprint, 3.0f, 2.0f, 5.0f);
    return d;
}

// Returns 0 at the first step that fails, and the caller then aborts. The globals are built first
// because the loading and Init calls further down work on them. The terrain and debris type are
// static because their addresses are handed to globals that go on being used after this returns.
int SetUpOnce() {
    static FlatTerrain s_Terrain;
    static const FuzzScratchFile s_Data("peasantorderfuzz");
    static ProjectileType s_Debris;
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    world_index_globals::BuildStaticSweepIndex();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();
    building_manager_globals::BuildBuildingManager();
    object_manager_globals::BuildObjectManager();
    static_object_globals::BuildStaticObjectManager();
    gWorldSeams.m_pTerrain = &s_Terrain;

    std::vector<Data_Units> units;
    // The two unit types the inputs create. Both use model row 1, and only type 1 has a point
    // damage bonus.
    for (int32_t id : {1, 5}) {
        Data_Units r{};
        r.m_Id = id;
        r.m_Model = 1;
        r.m_MaxHealth = 100;
        r.m_StartHealthPercent = 100;
        r.m_StartStamina = r.m_MaxStamina = 50;
        r.m_SightRange = 12;
        r.m_PointDamageBonus = id == 1 ? 0.5f : 0.0f;
        units.push_back(r);
    }
    std::vector<Data_Buildings> buildings;
    // The four building types the inputs create. Type 20 differs in having 1000 hit points and a
    // build time, and it is the one created under construction.
    for (int32_t id : {6, 13, 14, 20}) {
        Data_Buildings r{};
        r.m_Id = id;
        r.m_Model = 2;
        r.m_MaxHitPoints = id == 20 ? 1000 : 100;
        r.m_BurnRate = 1.0f;
        r.m_DamageMultiplierKind0 = 2.0f;
        r.m_DamageMultiplierKind1 = r.m_DamageMultiplierKind2 = r.m_DamageMultiplierKind3 = 1.0f;
        r.m_DamageMultiplierKind4 = r.m_DamageMultiplierKind5 = 1.0f;
        r.m_SightRange = 20;
        r.m_BuildTime = id == 20 ? 50.0f : 0.0f;
        r.m_TakesDamage = 1;
        r.m_RiceCost = 10;
        r.m_WaterCost = 5;
        r.m_FireDamageFactor = 10.0f;
        r.m_FireDieDownLevel = 0.2f;
        r.m_FireGrowLevel = 0.6f;
        // The row starts zeroed, so the columns that should hold -1 rather than 0 are set one by
        // one, the training pairs included.
        r.m_TransformType = -1;
        r.m_EnteringUnitType = -1;
        r.m_LimitRaisedType = r.m_SpawnEffect = r.m_Open103 = -1;
        for (Data_Buildings::TrainingPair& pair : r.m_Training) pair = {-1, -1, 0, 0};
        buildings.push_back(r);
    }
    // The ids 1 and 2 are what m_Model holds in the unit and building rows, and the names match
    // those in PeasantModel and HallModel. Change a name or id in both places.
    std::vector<Data_Models> models(2);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("Peasant");
    models[1] = Data_Models{};
    models[1].m_Id = 2;
    models[1].m_Name.SetNarrow("Hall");
    std::vector<Data_Clans> clans(1);
    clans[0] = Data_Clans{};
    clans[0].m_UnitTimerCap1 = 2;
    clans[0].m_UnitTimerCap2 = 3;
    const float alert = 10.0f;
    // Copies the bits of the float unchanged. A plain assignment to an integer column would store
    // the number 10 instead of the pattern of 10.0f.
    std::memcpy(&clans[0].m_HelpRadius, &alert, sizeof(alert));
    std::vector<Data_WorldVariables> world(1);
    world[0] = Data_WorldVariables{};
    world[0].m_FallDamageFactor = 2;
    world[0].m_RepairFactor = 2.0f;
    world[0].m_WetFireFactor = 50.0f;
    DatWriter writer;
    // Starts from empty tables, so the five filled below are the only ones with rows.
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Buildings, buildings);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_Clans, clans);
    writer.SetTableRows(kDat_WorldVariables, world);
    const std::vector<uint8_t> bytes = writer.Build();
    s_Data.Write(bytes.data(), bytes.size());
    // The tables go through a real file and the loader rather than straight into memory, so the
    // rows must be valid for the loader as well.
    if (!gDatLoader.Load(s_Data.EnginePath())) return 0;
    if (!UnitModel::AddDefinition(PeasantModel()) || !BuildingModel::AddDefinition(HallModel())) return 0;
    // The 100 by 100 extent here and in the sweep indexes repeats the size FlatTerrain reports;
    // change them together.
    if (!gObjectGridTree.Build(100.0f, 100.0f, 3)) return 0;
    if (!gSweepIndexes[kSweepUnits].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize, kUnitPoolSize)) return 0;
    if (!gSweepIndexes[kSweepBuildings].Init(100.0f, 100.0f, 8.0f, kBuildingPoolSize, kBuildingPoolSize))
        return 0;
    if (!gSweepIndexes[kSweepObjects].Init(100.0f, 100.0f, 8.0f, 4000, 4000)) return 0;
    if (!gOrderManager.Init() || !gUnitManager.Init() || !gObjectManager.Init()) return 0;
    if (!gStaticObjectManager.LoadLevel(4)) return 0;
    gPlayerManager.Begin();
    gPlayerManager.m_ClanRules[0].m_Valid = 1;
    gPlayerManager.m_ClanRules[0].m_RiceBase = gPlayerManager.m_ClanRules[0].m_WaterBase = 100;
    gPlayerManager.m_ClanRules[0].m_RiceMaximum = gPlayerManager.m_ClanRules[0].m_WaterMaximum = 100000;
    K_String name;
    name.SetNarrow("P");
    // Players 0 and 1 own everything the inputs create and have their rice and water reset; player
    // 9 is only registered.
    for (int32_t p : {0, 1, 9}) gPlayerManager.AddPlayer(p, name, 0);
    if (!gBuildingManager.Init() || !gProjectileManager.Init()) return 0;
    s_Debris.m_Speed = 10.0f;
    s_Debris.m_FlightMode = 3;
    s_Debris.m_Gravity = 1.0f;
    s_Debris.m_Lifetime = 3.0f;
    s_Debris.m_Pierce = 1;
    gProjectileManager.SetType(29, &s_Debris);
    // Starts at 0, the same value s_Time starts from, so the first turn is exactly one step later.
    gGameTimer.Start(0, GameTimer::kTurnStep);
    return 1;
}

// Copies instead of casting the pointer, since the bytes need not be aligned for an int32_t. It
// reads four bytes with no length check, so the offset must be at most 12 within a record.
int32_t Word(const uint8_t* p) {
    int32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Takes any bit pattern, so the result can be NaN, infinite or negative.
float Float(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Walks the active list and skips buildings already freed.
void CheckBuildings() {
    for (auto* pNode = gBuildingManager.GetActiveList().GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        const Building* p = pNode->m_Data;
        if (p->IsFree()) continue;
        // Hit points are fixed point while the maximum is a whole number, so the maximum is
        // converted before comparing.
        if (p->m_HitPoints < 0 || p->m_HitPoints > IntToFixed(p->GetMaxHitPoints())) std::abort();
        // Written as a negated range test so that NaN aborts too: its comparisons are false, and
        // testing for below 0 or above 1 would let it pass.
        if (!(p->m_FireAmount >= 0.0f && p->m_FireAmount <= 1.0f)) std::abort();
        if (p->IsDestroyedState() && p->m_FireAmount != 0.0f) std::abort();
        // An occupant whose handle no longer resolves, or who is dead or dying, is exempt; a
        // living one must point back to this building.
        const Unit* pOccupant = p->m_Occupant == kNoHandle ? nullptr : GetUnitByHandle(p->m_Occupant, 0);
        if (pOccupant && !pOccupant->IsDeadOrDying() && pOccupant->m_Tower != uint32_t(p->GetHandle())) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int s_Ready = SetUpOnce();
    // Keeps growing across inputs, because the game timer is started only once and must not be
    // sent back in time.
    static uint32_t s_Time = 0;
    if (!s_Ready) std::abort();
    // Undoes what earlier inputs spent or earned, so each input begins with the same stock.
    for (int32_t p : {0, 1}) {
        gPlayerManager.GetPlayer(p)->SetRice(500);
        gPlayerManager.GetPlayer(p)->SetWater(500);
    }
    K_Quaternion identity;
    identity.SetIdentity();
    std::vector<uint32_t> units, buildings;
    // Owners alternate with the index, so players 0 and 1 each get one unit of type 5 and one of
    // type 1, at x 30, 34, 38 and 42.
    const int32_t unitTypes[] = {5, 5, 1, 1};
    for (int i = 0; i < 4; ++i)
        if (Unit* p = gUnitManager.CreateUnit(unitTypes[i], i & 1, K_Vector3(30.0f + 4.0f * float(i), 30.0f, 0.0f),
                                              identity, -1))
            units.push_back(uint32_t(p->GetHandle()));
    const int32_t buildingTypes[] = {6, 13, 14, 20};
    // Placed at x 20, 38, 56 and 74 on the line y 60, with alternating owners. Only the last
    // starts under construction.
    for (int i = 0; i < 4; ++i) {
        Building* p = gBuildingManager.CreateBuilding(buildingTypes[i], i & 1, -1,
                                                      i == 3 ? kBuildingUnderConstruction : kBuildingComplete);
        if (!p) continue;
        p->SetPosition(20.0f + 18.0f * float(i), 60.0f, 0.0f);
        p->SetOrientation(identity);
        buildings.push_back(uint32_t(p->GetHandle()));
    }
    // The records pick by remainder of the list size, so an empty list would mean a division by
    // zero.
    if (units.empty() || buildings.empty()) std::abort();
    const int32_t orderTypes[] = {UnitOrders_Guard,      UnitOrders_ExtinguishFire, UnitOrders_Repair,
                                  UnitOrders_PlaceBuilding, UnitOrders_HelpBuild,   UnitOrders_RiziruGear,
                                  UnitOrders_EnterToTrain,  UnitOrders_Train,       UnitOrders_EnterToDock,
                                  UnitOrders_AbsorbUnit,    UnitOrders_AbsorbCorpse,
                                  UnitOrders_EnterWatchtower, UnitOrders_LeaveWatchtower,
                                  UnitOrders_InWatchtower,    UnitOrders_TeleportWatchtower,
                                  UnitOrders_FallFromWatchtower, UnitOrders_DieInWatchtower,
                                  UnitOrders_EnterStable};
    constexpr size_t kOrderTypes = sizeof orderTypes / sizeof orderTypes[0];
    // Takes whole records only: 40 bytes give two, and the last 8 are ignored.
    for (size_t at = 0; at + 16 <= size; at += 16) {
        const uint8_t* r = data + at;
        // Either lookup can give null once the unit or building is gone, so the cases below test
        // before calling.
        Unit* pUnit = GetUnitByHandle(units[r[1] % units.size()], 0);
        Building* pBuilding = gBuildingManager.GetBuildingByHandle(buildings[r[2] % buildings.size()], 0);
        // With the top bit of r[3] set, any 16-bit handle from the input is used, stale or never
        // issued; otherwise the chosen building's own.
        const uint32_t buildingHandle = r[3] & 0x80 ? uint32_t(Word(r + 4)) & 0xFFFF
                                                    : (pBuilding ? uint32_t(pBuilding->GetHandle()) : 0xFFFFu);
        UnitOrder order{};
        // The high four bits of r[0] reach only entries 0 to 15, so the top bit of r[14] adds 16
        // to reach the last two of the 18. With r[0] 22 and r[14] 0x80 the index is 1 + 16 = 17,
        // the stable order, and 22 % 11 = 0 sets it.
        order.m_Type = orderTypes[((r[0] >> 4) + 16u * (r[14] >> 7)) % kOrderTypes];
        order.m_Mode = 1 + (r[3] & 3);
        order.m_Commanded = r[3] >> 2 & 1;
        order.m_CommandValue = r[3] >> 3 & 1;
        // Placing takes a number here instead of a handle. The remainder keeps the sign of the
        // word, so it runs from -39 to 39.
        order.m_Params[0] = order.m_Type == UnitOrders_PlaceBuilding ? Word(r + 4) % 40 : int32_t(buildingHandle);
        // Absorbing aims at a unit: one of the four, or any handle.
        if (order.m_Type == UnitOrders_AbsorbUnit || order.m_Type == UnitOrders_AbsorbCorpse)
            order.m_Params[0] = r[3] & 0x80 ? int32_t(uint32_t(Word(r + 4)) & 0xFFFF) : int32_t(units[r[14] % units.size()]);
        order.m_Params[1] = Word(r + 8);
        // The stable order mostly at its own two steps.
        if (order.m_Type == UnitOrders_EnterStable && !(r[9] & 0x80)) order.m_Params[1] = 32 + (r[8] & 1);
        order.m_Params[2] = int32_t(r[12] % 4) - 1;
        order.m_Params[3] = int32_t(buildingHandle);
        // Fills float parameters 5 to 13 from r[4] to r[12]. The scale gives 0 to 102, so
        // positions cover the world and reach just past its edge.
        for (uint32_t i = 5; i < 14; ++i) order.SetParamFloat(i, float(r[4 + (i - 5)]) * 0.4f);
        if (r[13] & 1) order.SetParamFloat(5 + (r[13] >> 1) % 9, Float(r + 8)); // any bits, NaN too
        // Remainders 7 to 10 all run turns, so orders get time to act between the other
        // operations.
        switch (r[0] % 11) {
        case 0:
            if (pUnit) pUnit->SetOrder(&order);
            break;
        case 1:
            if (pUnit) pUnit->PushOrder(&order, r[0] >> 7);
            break;
        case 2:
            // The kind runs from -1 to 10, beyond the six multipliers in the building row. The
            // amount is any signed word, and pUnit may be null here.
            if (pBuilding)
                pBuilding->TakeDamage(int32_t(r[12] % 12) - 1, pUnit, Word(r + 4), Float(r + 8), int32_t(r[13]) - 2,
                                      r[14] & 1);
            break;
        case 3:
            if (pBuilding) pBuilding->SetHitPointsPercent(Word(r + 4));
            break;
        case 4:
            if (pBuilding) pBuilding->SetFireAmount(Float(r + 8));
            break;
        case 5:
            if (pBuilding) pBuilding->AddFire(Float(r + 8), int32_t(r[12] % 12) - 1);
            break;
        case 6:
            // Needs the low three bits of r[14] clear, so one value in eight kills.
            if (pBuilding && (r[14] & 7) == 0) pBuilding->Kill();
            break;
        default:
            // Runs one to four turns. The clock moves first, so units, buildings and projectiles
            // all update with the same game time.
            for (int turn = 0; turn <= r[15] % 4; ++turn) {
                s_Time += GameTimer::kTurnStep;
                gGameTimer.AdvanceTurn(s_Time, GameTimer::kTurnStep);
                gUnitManager.UpdateAll(gGameTimer.GetGameTime());
                gBuildingManager.Update(gGameTimer.GetGameTime());
                gProjectileManager.UpdateTurn(gGameTimer.GetGameTime());
                CheckBuildings();
            }
            break;
        }
        CheckBuildings();
    }
    gProjectileManager.Reset();
    // Walks the whole pool instead of the units list, so a unit that came into being during the
    // run is freed as well. A type of -1 marks an unused slot.
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) {
        Unit* p = gUnitManager.GetUnitByIndex(i);
        if (p && p->m_Type != -1) gUnitManager.FreeUnit(p);
    }
    gBuildingManager.Reset();
    gObjectManager.Reset();
    return 0;
}
