// Arbitrary bytes run as tool-script command records on a small world, with every handler of the
// script and unit libraries bound: each record goes to one owner (a unit, a unit that has died,
// none, a moving crypt keeper casting the heal spell on the hurt first unit, a horse, a horse in
// the shadow steed's look; a freed unit's stale pointer never) and comes from the turn or from a
// frame, as its lead byte says; the rest is a length byte and that many bytes of a record (an id
// word, then words of any value). The data has projectile types 0..5, the healing spells 4 and
// 11 and a horse-sound row, so bursts, thrown pieces, heals and horse sounds act. The first unit
// wears battle gear that is on (its ability 5 fires on an event, its child-model group 2) and the
// crypt keeper gear that is off (ability 7, not fired by events, a group past the models') and
// carries ability 234 (fired by events); every unit answers the model lookup with one blank
// model, so the gear's group, event and bone commands act. Units, objects, projectiles and
// abilities may be made and units may die; nothing may read or write out of bounds, and a
// frame's records never change the world.
#include "FuzzScratchFile.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_Interface.h"
#include "database/Data_World.h"
#include "formats/DatWriter.h"
#include "render/ToolScriptModels.h"
#include "script/ToolScript.h"
#include "models/ModelInstance.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitModel.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectManager.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FlatTerrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float, float) override { return 0.0f; }
};

class FlatMap : public ProjectileWorldSeam {
public:
    float GetMapWidth() override { return 100.0f; }
    float GetMapHeight() override { return 100.0f; }
    float GetGroundHeight(float, float) override { return 0.0f; }
};

// Players 0..9 in the game, each its own side: abilities are made for them.
class Players : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return player >= 0 && player < 10; }
    int AreAllied(int a, int b) override { return a == b; }
};

// Every unit's drawn model: one instance without a definition (no children, no effects).
ModelInstance* BlankModelOf(WorldObject* pOwner) {
    static ModelInstance s_Model;
    return pOwner && pOwner->GetKind() == kObjectKindUnit ? &s_Model : nullptr;
}

Data_Abilities EventAbility(int32_t id, int32_t kind) {
    Data_Abilities r{};
    r.m_Id = id;
    r.m_AbilityKind = kind;
    r.m_Targeting = -1;
    r.m_ChancePercent = 100;
    r.m_TypeFilter0 = -1;
    r.m_Duration = -1;
    r.m_MagicObjectLimit = -1;
    r.m_Effect = r.m_TargetEffect = -1;
    r.m_OwnerAnimation = r.m_HorseAnimation = -1;
    r.m_StanceReplacement = r.m_AttackReplacement = -1;
    r.m_GroupOff = r.m_Weapon = r.m_GivesGearKind = r.m_GrantsAbility = r.m_MagicObjectType = -1;
    r.m_StaysOn = 1;
    r.m_Charges = 3;
    r.m_AffectsEnemies = 1;
    r.m_StrikeDamageKind1Flag = 1;
    r.m_StrikeDamageKind1 = 2.0f;
    return r;
}

int SetUpOnce() {
    static FlatTerrain s_Terrain;
    static FlatMap s_Flat;
    static Players s_Players;
    static const FuzzScratchFile s_Data("toolscriptownerfuzz");
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();
    object_manager_globals::BuildObjectManager();
    magic_ability_globals::BuildMagicAbilityManager();
    riziru_gear_globals::BuildRiziruGearManager();
    gWorldSeams.m_pTerrain = &s_Terrain;
    gWorldSeams.m_pPlayers = &s_Players;

    std::vector<Data_Units> units;
    for (int32_t id : {1, 5, 34, 79}) {
        Data_Units r{};
        r.m_Id = id;
        r.m_Model = 1;
        r.m_MaxHealth = 100;
        r.m_StartHealthPercent = 100;
        r.m_StartStamina = r.m_MaxStamina = 50;
        r.m_SightRange = 12;
        r.m_CloseCombatWeapon = -1;
        r.m_RangedWeapon = -1;
        units.push_back(r);
    }
    std::vector<Data_Objects> objects;
    for (int32_t id : {9, 52, 55}) {
        Data_Objects o{};
        o.m_Id = id;
        o.m_Model = -1;
        objects.push_back(o);
    }
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("soldier");
    std::vector<Data_Projectiles> pieces;
    for (int32_t id = 0; id < 6; ++id) {
        Data_Projectiles r{};
        r.m_Id = id;
        r.m_Speed = 10.0f;
        r.m_FlightModel = 1;
        pieces.push_back(r);
    }
    std::vector<Data_Spells> spells;
    for (int32_t id : {4, 11}) {
        Data_Spells r{};
        r.m_Id = id;
        r.m_StaminaCost = 10; // stamina
        r.m_Open4 = 77; // effect
        spells.push_back(r);
    }
    std::vector<Data_HorseSound> horseSounds = {{0, 300, 301}};
    std::vector<Data_Abilities> abilities = {EventAbility(5, 1), EventAbility(7, 0), EventAbility(234, 1)};
    std::vector<Data_RiziruGear> gear(2);
    for (int32_t i = 0; i < 2; ++i) {
        gear[size_t(i)] = Data_RiziruGear{};
        gear[size_t(i)].m_Id = i + 1;
        gear[size_t(i)].m_Ability = i == 0 ? 5 : 7;
        gear[size_t(i)].m_UnitType = -1;
        gear[size_t(i)].m_Open8 = i == 0 ? 2 : 11; // the child-model group
    }
    std::vector<Data_ScriptCommands> commands(54);
    for (int32_t i = 0; i < 54; ++i) {
        commands[size_t(i)] = Data_ScriptCommands{};
        commands[size_t(i)].m_Id = i;
        commands[size_t(i)].m_Name.SetNarrow(("Command" + std::to_string(i)).c_str());
    }
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Objects, objects);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_ScriptCommands, commands);
    writer.SetTableRows(kDat_Projectiles, pieces);
    writer.SetTableRows(kDat_Spells, spells);
    writer.SetTableRows(kDat_HorseSound, horseSounds);
    writer.SetTableRows(kDat_Abilities, abilities);
    writer.SetTableRows(kDat_RiziruGear, gear);
    const std::vector<uint8_t> bytes = writer.Build();
    s_Data.Write(bytes.data(), bytes.size());
    if (!gDatLoader.Load(s_Data.EnginePath())) return 0;
    if (!ToolScript::Open(s_Data.EnginePath())) return 0;
    ToolScript::RegisterHandlers();
    Unit::RegisterHitCommands();
    RegisterWorldToolScriptCommands();
    static ModelToolScriptPresentation s_Presentation;
    s_Presentation.SetOwnerModelLookup(BlankModelOf);
    ToolScript::SetPresentation(&s_Presentation);

    UnitModelDefinition d{};
    std::snprintf(d.m_Name, kUnitModelNameSize, "Soldier");
    d.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    d.m_Animations[10].m_VariantCount = 1;
    d.m_Animations[10].m_Looping = 1;
    d.m_Animations[10].m_Variants[0] = UnitModelVariant{1, 2.0f, K_Vector3(), {}};
    d.m_BoneCount = 2;
    d.m_Bones[0] = UnitModelBone{K_Vector3(0.0f, 0.0f, 1.0f), kBoneFlagPelvis};
    d.m_Bones[1] = UnitModelBone{K_Vector3(0.0f, 0.25f, 1.5f), 0};
    if (!UnitModel::AddDefinition(d)) return 0;
    if (!gObjectGridTree.Build(100.0f, 100.0f, 3)) return 0;
    if (!gSweepIndexes[kSweepUnits].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize, kUnitPoolSize)) return 0;
    if (!gOrderManager.Init() || !gUnitManager.Init() || !gObjectManager.Init()) return 0;
    if (!gProjectileManager.Init()) return 0;
    if (!gMagicAbilityManager.Init() || !gRiziruGearManager.Init()) return 0;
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int s_Ready = SetUpOnce();
    if (!s_Ready) std::abort();
    Unit* pLive = Make(1, 1, 50.0f);
    Unit* pDead = Make(5, 1, 52.0f);
    if (!pLive || !pDead) std::abort();
    pDead->Kill();
    // The crypt keeper walks (its motion is its own frame's) and casts a heal at the hurt unit.
    Unit* pCaster = Make(34, 1, 48.0f);
    Unit* pHorse = Make(79, 1, 46.0f);
    Unit* pSteed = Make(79, 1, 44.0f);
    if (!pCaster || !pHorse || !pSteed) std::abort();
    pLive->m_Health /= 2;
    pCaster->m_Motion = K_Vector3(0.0f, 1.5f, 0.2f);
    UnitOrder cast{};
    cast.m_Type = UnitOrders_CastSpell;
    cast.m_Params[0] = 4;
    cast.m_Params[1] = int32_t(pLive->GetHandle());
    cast.m_Params[2] = 0;
    pCaster->SetOrder(&cast);
    pSteed->m_Coat = 10;
    pLive->EquipRiziruGear(1);
    pCaster->EquipRiziruGear(2);
    RiziruGear* pOn = pLive->GetRiziruGear(0);
    if (!pOn || !pCaster->GetRiziruGear(0)) std::abort();
    pOn->Activate();
    pLive->SetRiziruGearOn(1);
    MagicAbility* pCarried = gMagicAbilityManager.CreateOnUnit(234, 1, pCaster, -1);
    if (!pCarried) std::abort();
    pCaster->m_CarriedAbilities.AddTail(pCarried);
    size_t at = 0;
    while (at + 1 < size) {
        const uint8_t lead = data[at++];
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        WorldObject* owners[8] = {pLive, pDead, nullptr, pCaster, pHorse, pSteed, pCaster, nullptr};
        WorldObject* pOwner = owners[(lead & 3) | (lead & 8) >> 1];
        if (lead & 4) {
            const uint32_t units = gUnitManager.GetActiveList().GetCount();
            const uint32_t objects = gObjectManager.GetObjectCount();
            const int dead = pLive->IsDeadOrDying();
            ToolScript::ExecuteFromFrame(data + at, uint32_t(take), pOwner);
            if (gUnitManager.GetActiveList().GetCount() != units || gObjectManager.GetObjectCount() != objects ||
                pLive->IsDeadOrDying() != dead)
                std::abort(); // a frame changed the world
        } else {
            ToolScript::Execute(data + at, uint32_t(take), pOwner);
        }
        at += take;
    }
    for (uint32_t turn = 1; turn <= 3; ++turn) {
        gProjectileManager.UpdateTurn(turn * 100);
        gMagicAbilityManager.UpdateTurn(turn * 100);
        gRiziruGearManager.UpdateTurn(turn * 100);
    }
    gProjectileManager.Reset();
    // Everything made goes: units (the next entry first) and objects.
    K_List<Unit*>::Node* node = gUnitManager.GetActiveList().GetHeadNode();
    while (node) {
        K_List<Unit*>::Node* next = node->m_pNext;
        gUnitManager.FreeUnit(node->m_Data);
        node = next;
    }
    K_List<Object*>::Node* cursor = nullptr;
    while (Object* o = gObjectManager.FirstObject(cursor)) gObjectManager.DestroyObject(o);
    gRiziruGearManager.Reset();
    gMagicAbilityManager.Reset();
    if (gMagicAbilityManager.GetFreeCount() != kMagicAbilityPoolSize) std::abort();
    return 0;
}
