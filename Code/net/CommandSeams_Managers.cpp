// The game commands' answers from the keep, cryp and docking managers, the fog, the units'
// battle gear and the objects: hero summons and monk-ninjas at the keep, the cryp's bound units,
// a docking building's launch and its docked units let out, the gear switched, asked for and
// used on a target, world, static and magic objects as the commands see them. And the
// buildings and players as the replicated selections see them: a building selected by command
// must be live, observers take their alliances from the set-up.
#include "net/CommandSeams.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Vector.h"
#include "net/NetCommandExecute.h"
#include "net/NetSeams.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/PlayerSelections.h"
#include "units/Unit.h"
#include "world/FOW.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

#include <cstdint>

namespace command_seams_internal {

Building* LiveBuilding(uint32_t handle); // CommandSeams.cpp

// A set-up slot in this state holds an observer, not a playing player.
constexpr uint32_t kObserverSlot = 6;

namespace {

// Game commands carry 16-bit building handles: a handle that names no building gives the
// managers nothing to act on.
int IsBuilding(uint32_t handle) {
    return LiveBuilding(handle) != nullptr;
}

class SimulationCommandKeep : public CommandKeepSeam {
public:
    int IsHeroSlot(int player, int32_t unitType) override {
        if (player < 0 || player >= kKeepPlayers || unitType < 0) return 0;
        for (int32_t slot = 0; slot < kHeroSlots; ++slot)
            if (gKeepManager.GetHeroType(player, slot) == unitType) return 1;
        return 0;
    }
    void StartProduction(int player, int32_t unitType, uint32_t building) override {
        if (IsBuilding(building)) gKeepManager.SummonHero(player, unitType, building);
    }
    void UpgradeKeep(int player) override { gKeepManager.TrainMonkNinja(player); }
};

class SimulationCommandCryps : public CommandCrypSeam {
public:
    void RequestUnit(int player, int32_t kind) override { gCrypManager.CreateBoundUnit(player, kind); }
};

// A docking building launches only when it is full; a request lets out one docked unit.
class SimulationCommandDocking : public CommandDockingSeam {
public:
    int AcceptsBuilding(uint32_t building) override {
        return IsBuilding(building) && gDockingManager.IsBuildingFull(building);
    }
    void DockingAction(uint32_t building, float x, float y, float z) override {
        const K_Vector3 target(x, y, z);
        if (IsBuilding(building)) gDockingManager.Launch(building, &target);
    }
    void DockingRequest(uint32_t building, uint32_t value) override {
        if (IsBuilding(building)) gDockingManager.UndockUnit(building, int32_t(value));
    }
    int IsPointVisible(int player, float x, float y) override { return gFOW.IsPointVisible(player, x, y); }
};

// A rider's gear and its horse's act as one. A use on a building aims at its position.
class SimulationCommandGear : public CommandGearSeam {
public:
    int CanToggle(Unit* pUnit) override { return pUnit->CanToggleRiziruGear(); }
    void SetRequest(Unit* pUnit, int value) override { pUnit->SetRiziruGearRequest(value); }
    // Switched on through its order (request 1); switched off, or asked to stop after its use.
    void Toggle(Unit* pUnit) override { pUnit->ToggleRiziruGear(1); }
    int HasGear(Unit* pUnit) override { return pUnit->GetRiziruGear(1) != nullptr; }
    int CanGetGearAt(Unit* pUnit, int32_t buildingType) override {
        return pUnit->CanGetRiziruGearAt(buildingType) ? 2 : 0;
    }
    void UseOnUnit(Unit* pUnit, Unit* pTarget) override { pUnit->UseRiziruGearOnUnit(pTarget); }
    void UseOnObject(Unit* pUnit, uint32_t object) override {
        if (Object* p = GetObjectByHandle(object, 0)) pUnit->UseRiziruGearOnObject(p);
    }
    void UseOnBuilding(Unit* pUnit, uint32_t building) override {
        if (const Building* p = LiveBuilding(building)) pUnit->UseRiziruGearAtPosition(p->m_Position.x, p->m_Position.y);
    }
    void UseAtPosition(Unit* pUnit, float x, float y) override { pUnit->UseRiziruGearAtPosition(x, y); }
};

// World, static and magic objects by handle; removed or
// destroyed ones are gone. Water sources are the level's natural sources (static objects): the
// command's resource kind names the water body that was clicked, and a body without a source
// of its own, or no body, takes the nearest source of any water.
class SimulationCommandObjects : public CommandObjectSeam {
public:
    int GetObject(int32_t kind, uint32_t handle, CommandObjectFacts* pOut) override {
        CommandObjectFacts facts;
        if (kind == kObjectKindObject) {
            const Object* p = GetObjectByHandle(handle, 0);
            if (!p || p->m_Removed) return 0;
            facts.m_Type = p->m_Type;
            facts.m_Owner = p->m_Owner;
            facts.m_RiceField = p->IsRiceField();
            facts.m_Boulder = p->IsBoulder();
            facts.m_Speed = p->m_Motion.Length();
            facts.m_Load = p->IsWaterLoad() || p->IsRiceLoad();
            facts.m_X = p->m_Position.x;
            facts.m_Y = p->m_Position.y;
        } else if (kind == kObjectKindStaticObject) {
            StaticObject* p = GetStaticObjectByHandle(handle, 0);
            if (!p || p->IsDead()) return 0;
            facts.m_Type = p->m_Type;
            facts.m_X = p->m_Position.x;
            facts.m_Y = p->m_Position.y;
        } else if (kind == kObjectKindMagicObject) {
            const MagicObject* p = GetLiveMagicObject(handle, 0);
            if (!p || p->IsDestroyed()) return 0;
            facts.m_Type = p->GetType();
            facts.m_Owner = p->GetPlayer();
            facts.m_Attackable = p->IsTargetable();
            facts.m_X = p->m_Position.x;
            facts.m_Y = p->m_Position.y;
        } else {
            return 0;
        }
        if (pOut) *pOut = facts;
        return 1;
    }
    // For a rally point: among the body's sources reachable from the building, the one nearest
    // the point clicked.
    uint32_t FindNearestSourceFrom(float fromX, float fromY, float x, float y, int32_t kind,
                                   int32_t limit) override {
        if (!gPeasantManager.WaterBodyHasSource(kind))
            return Handle(gPeasantManager.FindNearestNaturalWaterSource(x, y, limit));
        return Handle(gPeasantManager.FindSourceOfWaterBodyNear(fromX, fromY, x, y, kind, limit));
    }
    uint32_t FindNearestSource(float x, float y, int32_t kind, int32_t category) override {
        if (!gPeasantManager.WaterBodyHasSource(kind))
            return Handle(gPeasantManager.FindNearestNaturalWaterSource(x, y, category));
        return Handle(gPeasantManager.FindNearestSourceOfWaterBody(x, y, kind, category));
    }

private:
    static uint32_t Handle(const StaticObject* p) { return p ? uint32_t(p->GetHandle()) : 0xFFFFu; }
};

// The buildings' side of the replicated selections: which are alive and whose, their replicated
// control groups (a field of the building, cleared with it), observers' alliances, and the
// rally building's highlight, which only the local player's drawing shows.
class SimulationSelectionSeam : public SelectionSeam {
public:
    void ClearBuildingGroup(int player, int group) override {
        if (!gBuildingManager.IsInitialised() || player < 0 || player >= kBuildingPlayerCount) return;
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
             p = gBuildingManager.GetNextPlayerBuilding(player, cursor))
            if (p->m_ReplicatedGroup == group) p->m_ReplicatedGroup = kNoGroup;
    }
    void SetBuildingGroup(uint32_t building, int group) override {
        if (Building* p = LiveBuilding(building)) p->m_ReplicatedGroup = group;
    }
    // A destroyed building is never picked by its group.
    uint32_t FindBuildingOfGroup(int player, int group) override {
        if (!gBuildingManager.IsInitialised() || player < 0 || player >= kBuildingPlayerCount) return kNoHandle;
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
             p = gBuildingManager.GetNextPlayerBuilding(player, cursor))
            if (p->m_ReplicatedGroup == group && !p->IsDestroyed()) return uint32_t(p->GetHandle());
        return kNoHandle;
    }
    void HighlightRallyBuilding(uint32_t building) override {
        const Building* p = LiveBuilding(building);
        if (!p || p->IsDestroyed() || !p->m_RallyPointSet || p->GetOwner() != gPlayerManager.GetLocalPlayerId()) return;
        if (const Building* pRally = p->FindRallyBuilding()) gpCommandPresentation->HighlightRallyBuilding(*p, *pRally);
    }
    int IsBuildingLive(uint32_t building) override {
        const Building* p = LiveBuilding(building);
        return p && !p->IsDestroyed();
    }
    int GetBuildingOwner(uint32_t building) override {
        const Building* p = LiveBuilding(building);
        return p && !p->IsDestroyed() ? p->GetOwner() : -1;
    }
    int IsObserver(int player) override {
        return player >= 0 && player < kGameSetupSlotCount && gGameSetup.m_Slots[player].m_State == kObserverSlot;
    }
    void SetObserverAllies(int player, uint32_t allies) override {
        Player* p = gPlayerManager.GetPlayer(player);
        if (!p) return;
        for (int32_t other = 0; other < 8; ++other) {
            if (allies & (1u << other))
                p->SetAlly(other);
            else
                p->ClearAlly(other);
        }
    }
};

SimulationSelectionSeam sSelectionSeam;
SimulationCommandKeep sKeep;
SimulationCommandCryps sCryps;
SimulationCommandDocking sDocking;
SimulationCommandGear sGear;
SimulationCommandObjects sObjects;

} // namespace

void FillManagerCommandServices(NetCommandServices& services) {
    services.m_pKeep = &sKeep;
    services.m_pCryps = &sCryps;
    services.m_pDocking = &sDocking;
    services.m_pGear = &sGear;
    services.m_pObjects = &sObjects;
}

SelectionSeam& GetCommandSelectionSeam() {
    return sSelectionSeam;
}

} // namespace command_seams_internal
