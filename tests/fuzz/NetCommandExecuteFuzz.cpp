// Arbitrary bytes executed as turn commands on a small world: units of players 1 and 2 (and a
// horse of the animals), two buildings and two objects behind fakes that answer from tables.
// The input is a run of packets, each a sender byte (0..3), a length byte and that many bytes
// of command area. Nothing may crash or leak, a refused area reports why, and afterwards every
// unit in a selection is live, every unit holds a queue with a valid order on top, and every
// pending order is of a valid type.
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "formats/DatWriter.h"
#include "k_standard/K_Refusal.h"
#include "net/NetCommandExecute.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "platform/Clock.h"
#include "units/OrderManager.h"
#include "units/PlayerSelections.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"

#include "FuzzScratchFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace netexecute_fuzz {

// Players 0 to 3 exist, the same range the entry point's sender mask gives, so a packet's sender
// is a known player here. Player 9, who owns the animals, does not exist to this fake.
class Players : public CommandPlayerSeam {
public:
    int PlayerExists(int player) override { return player >= 0 && player <= 3; }
    // Players 0 and 1 are allies and everyone is allied with themselves, so a sender can meet own,
    // allied and enemy targets: (0, 1) is allied, (1, 2) is not.
    int AreAllied(int a, int b) override { return a == b || (a <= 1 && b <= 1); }
    int IsActive(int player) override { return PlayerExists(player); }
    // The low bit of the type decides, so both answers can be reached: type 53 is affordable, type
    // 10 is not.
    int CanAffordBuilding(int, int32_t type) override { return type & 1; }
    int IsRiceWateringOn() override { return 1; }
    int IsExpansionGame() override { return 1; }
};

// Building 0x101 is player 1's complete stable holding a horse; 0x202 player 2's watchtower
// under construction with an occupant (unit 3), burning and damaged.
class Buildings : public CommandBuildingSeam, public SelectionSeam {
public:
    int IsBuildingLive(uint32_t b) override { return b == 0x101 || b == 0x202; }
    int GetBuildingOwner(uint32_t b) override { return b == 0x101 ? 1 : b == 0x202 ? 2 : -1; }
    // For an unknown handle this returns 0 and leaves pOut untouched, so the caller may use the
    // facts only after a 1.
    int GetBuilding(uint32_t b, CommandBuildingFacts* pOut) override {
        if (!IsBuildingLive(b)) return 0;
        CommandBuildingFacts f;
        f.m_Owner = GetBuildingOwner(b);
        f.m_Type = b == 0x101 ? 10 : 53;
        f.m_Complete = b == 0x101;
        f.m_Stable = b == 0x101;
        f.m_HeldUnits = 1;
        f.m_Watchtower = b == 0x202;
        // Unit 3 is the third placement of PlaceUnits, a type 1 unit of player 2, so occupant and
        // building have the same owner. 0xFFFF stands for no occupant.
        f.m_Occupant = b == 0x202 ? 3 : 0xFFFF;
        f.m_Burning = f.m_Damaged = b == 0x202;
        f.m_TypeEnabled = 1;
        f.m_EnteringUnitType = 1;
        // The largest signed 32-bit value puts arithmetic on hit points at the edge of overflow.
        f.m_TypeHitPoints = 0x7FFFFFFF;
        *pOut = f;
        return 1;
    }
    // Type 1 trains into 85, which has a row in the units table BuildWorld writes; every other
    // type gives -1.
    int32_t GetTrainingResult(uint32_t, int32_t unitType) override {
        return unitType == 1 ? 85 : -1;
    }
};

// One object answers both seams, so BuildWorld installs the same pointer as m_pObjects and as
// m_pGear.
class Objects : public CommandObjectSeam, public CommandGearSeam {
public:
    int GetObject(int32_t kind, uint32_t handle, CommandObjectFacts* pOut) override {
        if (handle != 0x31 && handle != 0x32) return 0;
        CommandObjectFacts f;
        // The type echoes the kind asked for, so the two handles answer for any kind. Owner 2
        // makes them enemy objects for senders 0 and 1 and own objects for sender 2.
        f.m_Type = kind;
        f.m_Owner = 2;
        f.m_Boulder = handle == 0x31;
        f.m_RiceField = handle == 0x32;
        f.m_Attackable = 1;
        *pOut = f;
        return 1;
    }
    uint32_t FindNearestSource(float, float, int32_t, int32_t) override { return 0x32; }
    int CanGetGearAt(Unit*, int32_t type) override { return type == 10 ? 2 : 0; }
};

// The units' own move orders, so commands change real queues, and checks that let every rule
// of the smart orders be reached.
class Moves : public UnitCommandMoves {
public:
    int CanAttackTarget(Unit*, int32_t, uint32_t) override { return 1; }
    int CanMountHorse(Unit*, Unit*) override { return 1; }
    int CanFreeCaptives(Unit*) override { return 1; }
    // Type 1 units count one attached unit and the others none, both below the limit of 2, so the
    // limit is never reached.
    int32_t GetAttachedCount(Unit* pUnit) override { return pUnit->m_Type == 1; }
    int32_t GetAttachedLimit(Unit*) override { return 2; }
};

// Holds the fakes and the state whose addresses BuildWorld hands to the clock, the selections and
// the command services. It must stay in place while commands run, so it is allocated once and kept
// for the whole process.
struct World {
    platform::ManualClock m_Clock;
    FuzzScratchFile m_Dat{"netexecute-dat"};
    Players m_Players;
    Buildings m_Buildings;
    Objects m_Objects;
    Moves m_Moves;
    PlayerSelections m_Selections;
    NetCommands m_Commands;
};

// One units row, value-initialised so that fields not set here are zero. m_Model must match the id
// of the single models row, and 79 must be among the ids BuildWorld lists.
Data_Units UnitRow(int32_t id) {
    Data_Units r{};
    r.m_Id = id;
    r.m_Model = 1;
    r.m_MaxHealth = 100;
    r.m_StartHealthPercent = 100;
    r.m_StartStamina = 50;
    r.m_MaxStamina = 80;
    r.m_SightRange = 12;
    r.m_RideableHorseType = 79;
    r.m_ActionFlag = r.m_ActionTargetFlag = r.m_FollowerCapacity = r.m_Open98 = 1;
    r.m_AICategory = id == 85 ? 1 : 5;
    r.m_SpecialCommand[0] = 4;
    return r;
}

// Runs once per process. The globals are built first, then the tables are loaded, then the model
// and the indexes are set up, and the order and unit managers are initialised; units come later,
// from PlaceUnits. Any failure aborts, since no input has been read yet.
World* BuildWorld() {
    World* pWorld = new World;
    // Nothing in this target advances the manual clock, so inputs do not depend on the machine's
    // time.
    platform::SetClockSource(&pWorld->m_Clock);
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();

    std::vector<Data_Units> units;
    // Every type PlaceUnits creates needs a row here; a new placement with another type needs its
    // id added.
    for (int32_t id : {1, 5, 30, 79, 81, 85}) units.push_back(UnitRow(id));
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("soldier");
    std::vector<Data_Clans> clans(1);
    clans[0] = Data_Clans{};
    DatWriter writer;
    // Lays down all tables empty before three of them are given rows, so this call has to come
    // first.
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_Clans, clans);
    const std::vector<uint8_t> bytes = writer.Build();
    pWorld->m_Dat.Write(bytes.data(), bytes.size());
    if (!gDatLoader.Load(pWorld->m_Dat.EnginePath())) std::abort();

    UnitModelDefinition model{};
    // The value-initialised array already ends in zero, so copying at most size - 1 characters
    // leaves the name terminated.
    std::strncpy(model.m_Name, "Soldier", kUnitModelNameSize - 1);
    model.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    model.m_Animations[10].m_VariantCount = 1;
    model.m_Animations[10].m_Looping = 1;
    model.m_Animations[10].m_Variants[0] = UnitModelVariant{1, 2.0f, K_Vector3(), {}};
    UnitModel::ClearDefinitions();
    if (!UnitModel::AddDefinition(model)) std::abort();
    // The area is 100 by 100; PlaceUnits puts its units at x 13 to 34 and y 20, well inside.
    if (!gObjectGridTree.Build(100.0f, 100.0f, 3)) std::abort();
    if (!gSweepIndexes[kSweepUnits].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize, kUnitPoolSize))
        std::abort();
    if (!gOrderManager.Init() || !gUnitManager.Init()) std::abort();
    // A fixed seed starts the streams built above in the same state in each process. It is set
    // once here, not for each input.
    SeedRandomStreams(1234);
    gGameTimer.Start(0, GameTimer::kTurnStep);

    pWorld->m_Selections.SetSeam(&pWorld->m_Buildings);
    NetCommandServices services;
    services.m_pSelections = &pWorld->m_Selections;
    services.m_pPlayers = &pWorld->m_Players;
    services.m_pBuildings = &pWorld->m_Buildings;
    services.m_pMoves = &pWorld->m_Moves;
    services.m_pObjects = &pWorld->m_Objects;
    services.m_pGear = &pWorld->m_Objects;
    InstallNetCommandExecutors(pWorld->m_Commands, services);
    return pWorld;
}

// The units of every input, at fixed handles 1..8: soldiers, peasants, a ranged soldier and a
// support unit of players 1 and 2, and a horse of the animals.
void PlaceUnits() {
    struct Placement {
        int32_t type, player;
    };
    const Placement placements[] = {{1, 1}, {5, 1}, {1, 2}, {30, 1}, {85, 1},
                                    {5, 2}, {79, 9}, {81, 9}};
    K_Quaternion identity;
    identity.SetIdentity();
    int32_t handle = 1;
    for (const Placement& p : placements) {
        // Spaces the units three apart along x: handle 1 stands at 13, handle 8 at 34.
        const K_Vector3 at(10.0f + float(handle) * 3.0f, 20.0f, 0.0f);
        if (!gUnitManager.CreateUnit(p.type, p.player, at, identity, handle++)) std::abort();
    }
}

// Aborts when a selection holds a pointer that its own handle no longer leads back to, or when a
// placed unit is gone or lacks a valid order.
void CheckWorld(const PlayerSelections& selections) {
    for (int player = 0; player < int(kSelectionPlayerCount); ++player) {
        K_List<Unit*>::Node* pCursor = nullptr;
        for (Unit* p = selections.GetFirstSelectedUnit(player, pCursor); p;
             p = selections.GetNextSelectedUnit(player, pCursor))
            if (GetUnitByHandle(p->GetHandle(), 0) != p) std::abort();
    }
    // Uses the slot number both as index and as handle, which relies on PlaceUnits giving handles
    // 1 to 8. It also means that no command may remove a placed unit.
    for (uint32_t slot = 1; slot <= 8; ++slot) {
        Unit* pUnit = gUnitManager.GetUnitByIndex(slot);
        if (!pUnit || GetUnitByHandle(slot, 0) != pUnit) std::abort();
        const UnitOrder* pCurrent = pUnit->GetCurrentOrder();
        if (!pCurrent || !IsValidOrderType(pCurrent->m_Type)) std::abort();
        // The pending order is checked only while its flag is set; without the flag its contents
        // do not count.
        if (pUnit->m_PendingOrderFlag && !IsValidOrderType(pUnit->m_PendingOrder.m_Type))
            std::abort();
    }
}

} // namespace netexecute_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace netexecute_fuzz;
    static World* s_pWorld = BuildWorld();
    // PlaceUnits asks for the same eight handles each time, so the last input's units must go
    // first. The selections are cleared too, as they hold pointers to those units.
    gUnitManager.Reset();
    s_pWorld->m_Selections.Reset();
    PlaceUnits();
    size_t at = 0;
    while (at + 2 <= size) {
        const int sender = data[at] & 3;
        // Cuts the length to what is left. With size 10, at 4 and a length byte of 200, the area
        // is 4 bytes. The loop condition keeps the subtraction from wrapping, and a zero length
        // still executes an empty area.
        const size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
        at += 2;
        s_pWorld->m_Commands.SetSender(sender);
        // Cleared for each packet, so that a reason left by an earlier refusal cannot pass for
        // this one's.
        K_ClearLastRefusal();
        if (!s_pWorld->m_Commands.ExecuteCommandArea(data + at, uint32_t(length), "fuzz",
                                                     int64_t(at)) &&
            K_GetLastRefusal().empty())
            std::abort();
        at += length;
    }
    // Packets of one input act on the same world, and it is checked once, after the last of them.
    CheckWorld(s_pWorld->m_Selections);
    return 0;
}
