// The simulation's own wiring in the started demo skirmish: no seam between two simulation
// subsystems keeps the do-nothing answer of a game without the other, and what the real answers
// decide shows in the running game (stamina, sectors, order changes, buildings, creatures,
// reach, the pick ray, techniques, storms and charges, hit boxes, the ground, water and weather
// under the rolling objects, and what a game's end takes away).
#include "SeamDefaults.h"
#include "SkirmishFixture.h"

#include "K_Rasterizer/Rasterizer.h"
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/EconomyManager.h"
#include "buildings/AreaDamage.h"
#include "buildings/BuildingSeams.h"
#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/KeepManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/PeasantManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/SerpentManager.h"
#include "buildings/SplitPairManager.h"
#include "database/DatLoader.h"
#include "frame/GameWiring.h"
#include "interface/InterfaceSeams.h"
#include "k_standard/K_OrientedBox.h"
#include "net/CommandSeams.h"
#include "net/NetCommandExecute.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/GameCamera.h"
#include "render/TerrainRender.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/OrderSeams.h"
#include "units/PlayerSelections.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/SelectionManager.h"
#include "units/SimulationSeams.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitSeams.h"
#include "units/UnitTechniques.h"
#include "units/Unit_Horse.h"
#include "world/FOW.h"
#include "world/FreePosition.h"
#include "world/GameLevel.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/PathFinder.h"
#include "world/PathingCategories.h"
#include "world/SectorMap.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/Weather.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace skirmish_test {

namespace {

// A seam as installed, beside the class whose answers are those of a game without the subsystem
// behind it, and the methods the installed one still leaves to that class.
struct InstalledSeam {
    const char* m_pName;
    const std::type_info& m_Installed;
    const std::type_info& m_Default;
    std::vector<std::string> m_BaseMethods;
};

// `kept`: the slots (seam_defaults::SlotOf) of methods whose base answer is the owner's own.
template <class Base>
InstalledSeam Seam(const char* pName, Base& installed, std::initializer_list<size_t> kept = {}) {
    return InstalledSeam{pName, typeid(installed), typeid(Base),
                         seam_defaults::BaseMethodsOf<Base>(installed, kept)};
}

Unit* FirstOf(int32_t player, bool (*pWanted)(Unit&)) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsDeadOrDying() && pWanted(*p)) return p;
    return nullptr;
}

Unit* FirstSoldier() {
    return FirstOf(0, [](Unit& u) { return !u.IsPeasant() && u.IsMeleeAttacker() != 0; });
}

K_Vector3 StartPoint(float dx, float dy) {
    const K_Vector3 start = gPlayerManager.GetPlayer(0)->GetStartPosition();
    const float x = start.x + dx, y = start.y + dy;
    return K_Vector3(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
}

// A creature of the demo's test kinds (player 9, as the spawner makes them) at a point.
Unit* MakeCreature(int32_t type, const K_Vector3& at) {
    return gUnitManager.CreateUnit(type, 9, at, K_Quaternion(), -1);
}

// A complete building of the type for the player, beside its start.
Building* MakeBuildingOf(int32_t player, int32_t type, float dx, float dy) {
    const K_Vector3 start = gPlayerManager.GetPlayer(player)->GetStartPosition();
    Building* b = gBuildingManager.CreateBuilding(type, player, -1, kBuildingUnderConstruction);
    if (!b) return nullptr;
    const float x = start.x + dx, y = start.y + dy;
    b->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
    b->AddConstructionWork(IntToFixed(b->GetMaxHitPoints()));
    return b->IsComplete() ? b : nullptr;
}

// The demo's creature kinds for these tests (their ambient-life rows 3..6): a swimmer, a flyer,
// one that vanishes when threatened and one tied to a home area.
constexpr int32_t kSwimmer = 59, kFlyer = 60, kVanisher = 61, kHomebody = 62;

// The methods a started game leaves to their seam's base class, by the names the sanitizer's
// symbolizer gives them, each with why the base class's answer is the real one. Any other
// method left to its base class fails the test below.
const std::string kBaseAnswers[] = {
    // The unit itself answers: the seam passes the question on to it.
    "AbilitySeam::IsAbilityBusyAt(Unit*, unsigned int)",
    "CombatSeam::IsAttackLockedByAbility(Unit*)",
    "CombatSeam::ReleaseHorse(Unit*)",
    "CombatSeam::StopBusyAbilities(Unit*)",
    "CombatSeam::TriggerOnDamage(Unit*, Unit*, int)",
    "CombatSeam::TriggerOnDeath(Unit*)",
    "CombatSeam::TriggerOnStrike(Unit*, Unit*)",
    "GearSeam::EquipDefaultGear(Unit*)",
    "GearSeam::GetAttackState(Unit*, int)",
    "GearSeam::GetGearMeleeRule(Unit*)",
    "UnitOrderSeam::ClearPathingGroup(Unit*)",
    "UnitOrderSeam::ReleaseClaimedHorse(Unit*)",
    "UnitOrderSeam::StopMovement(Unit*)",
    // A notice only: Unit::Disengage ends the engagement itself after asking it.
    "UnitOrderSeam::Disengage(Unit*)",
    // The owning manager answers: the building, docking, cryp, serpent manager and the
    // replicated selections.
    "BuildingSeam::CountDockedForPlayer(int)",
    "DockingServices::HasChargingUnit(int)",
    "PlayerServices::CancelResearch(unsigned int)",
    "PlayerServices::IsBuildingFreeForResearch(unsigned int)",
    "PlayerServices::KillPlayerBuildings(int)",
    "PlayerServices::OwnsCompletedBuildingOfType(int, int)",
    "PlayerServices::StartResearch(unsigned int, int)",
    "PlayerUnitSeam::RemoveFromPlayerSelections(Unit*)",
    "SpawnerServices::HasCorpseFlag(Unit*)",
    "SpawnerServices::React(Unit*, int)",
    "SpawnerServices::StartFadeIn(Unit*, unsigned int)",
    "SpecialManagerSeam::GetSpawnCount(Unit*)",
    "SpecialManagerSeam::RegisterWithCrypManager(Unit*)",
    "SpecialManagerSeam::RegisterWithSerpentManager(Unit*)",
    // The type's or its clan's data row.
    "CombatSeam::GetCasterSpell(Unit*)",
    "CombatSeam::GetHelpRadius(Unit*)",
    "CombatSeam::GetMaxAttackersOfType(int)",
    "CombatSeam::IsHealerType(int)",
    "CombatSeam::IsHunterType(int)",
    "CombatSeam::IsUnhealableType(int)",
    // The unit rows carry no horse-scaring column, no tame limit and no queued-absorb flag: no
    // type scares horses by its type alone, a tamer leads at most two animals as the taming
    // itself allows, and only the action flag lets a unit absorb.
    "CombatSeam::IsHorseScaringType(int)",
    "CombatSeam::GetTameLimit(int)",
    "CommandMoveSeam::AcceptsQueuedAbsorb(int)",
    // The terrain and the world's expansion flag, through the world's seams.
    "ProjectileWorldSeam::GetGroundHeight(float, float)",
    "ProjectileWorldSeam::GetMapHeight()",
    "ProjectileWorldSeam::GetMapWidth()",
    "SplitPairServices::IsExpansionGame()",
    // Remembered building images are the local player's picture: a headless game has none.
    "PlayerSeam::GetVisualBuildingPlayer(WorldObject*)",
    // The game commands' own moves, which the installed wiring derives from.
    "UnitCommandMoves::CanMountHorse(Unit*, Unit*)",
    "UnitCommandMoves::CreatePathingGroupForMove(int, int, float, float)",
    "UnitCommandMoves::GetMeleeWeapon(Unit*)",
    "UnitCommandMoves::Move(CommandIssue, Unit*, float, float, int, int)",
    "UnitCommandMoves::SetLeadsWildHorse(Unit*, int)",
    // Still stand-ins. No battle gear links two units to share their damage yet. The fog's
    // answers: with them a busy local interface changes the replicated selections without a
    // command, and the four computer players research within the first minute. The building
    // sites: with them a peasant whose move ends in its side's site helps build it, and the
    // skirmishes' creatures and game lengths change.
    "CombatSeam::GetDamageShareLink(Unit*)",
    "CombatSeam::IsPointVisible(int, float, float)",
    "MagicObjectSeam::IsPointVisible(int, float, float)",
    "MoveBuildingSeam::IsUnderConstruction(unsigned int)",
    "PlayerUnitSeam::IsUnitVisible(int, Unit*)",
};

} // namespace

// Every seam through which one simulation subsystem asks another is answered by the simulation
// in a started game. The presentation hooks (drawing, effects, sounds, speech, messages, the
// camera) may stay empty headless, and seams whose base class is the owner's own answer (the
// standing orders, the horses' riding links and mounts, the buildings' gear) are the
// real ones as they stand.
TEST_F(Skirmish, NoSimulationSeamKeepsItsDefaultInAStartedGame) {
    StartSkirmish(0);
    const NetCommandServices& commands = GetNetCommandServices();
    ASSERT_EQ(commands.m_pSelections, &GetGameSelections());
    ASSERT_NE(dynamic_cast<UnitCommandMoves*>(commands.m_pMoves), nullptr);
    const InstalledSeam seams[] = {
        Seam<DamageSeam>("units: damage", *gUnitSeams.m_pDamage),
        Seam<LoadSeam>("units: loads", *gUnitSeams.m_pLoads),
        Seam<EngagementSeam>("units: engagements", *gUnitSeams.m_pEngagement),
        Seam<PathSeam>("units: paths", *gUnitSeams.m_pPaths),
        Seam<BuildingSeam>("units: buildings", *gUnitSeams.m_pBuildings),
        Seam<SpecialManagerSeam>("units: special managers", *gUnitSeams.m_pSpecialManagers),
        Seam<GearSeam>("units: gear", *gUnitSeams.m_pGear),
        Seam<AbilitySeam>("units: abilities", *gUnitSeams.m_pAbilities),
        Seam<PlayerUnitSeam>("units: players", *gUnitSeams.m_pPlayers),
        Seam<MoveBuildingSeam>("movement: buildings", *gMoveSeams.m_pBuildings),
        Seam<MovePlayerSeam>("movement: players", *gMoveSeams.m_pPlayers),
        Seam<MoveTerrainSeam>("movement: terrain", *gMoveSeams.m_pTerrain),
        Seam<MoveObjectSeam>("movement: objects", *gMoveSeams.m_pObjects),
        Seam<MoveCombatSeam>("movement: combat", *gMoveSeams.m_pCombat),
        Seam<MoveCreatureSeam>("movement: creatures", *gMoveSeams.m_pCreatures),
        Seam<CombatSeam>("combat", *gCombatSeams.m_pCombat),
        Seam<ProjectileWorldSeam>("projectiles: world", *gProjectileSeams.m_pWorld),
        Seam<UnitOrderSeam>("orders: unit orders", *gOrderSeams.m_pUnitOrders),
        Seam<HorseWorldSeam>("horses: world", *gHorseSeams.m_pWorld),
        Seam<BuildingManagersSeam>("buildings: managers", *gBuildingSeams.m_pManagers),
        Seam<BuildingReachSeam>("buildings: reach", *gBuildingSeams.m_pReach),
        Seam<DockingServices>("docking: buildings", *gDockingServices),
        Seam<KeepServices>("keeps: buildings", *gKeepServices),
        Seam<TerrainSeam>("world: terrain", *gWorldSeams.m_pTerrain),
        Seam<UnitSeam>("world: units", *gWorldSeams.m_pUnits),
        Seam<PlayerSeam>("world: players", *gWorldSeams.m_pPlayers),
        Seam<LevelSeam>("world: level", *gWorldSeams.m_pLevel),
        Seam<ObjectSeam>("world: objects", GetObjectSeam()),
        Seam<PathingSeam>("world: pathing", GetPathingSeam()),
        Seam<AbilityWorldSeam>("abilities: world", *gpAbilityWorldSeam),
        Seam<MagicObjectSeam>("magic objects", *gpMagicObjectSeam),
        Seam<GearAbilitySeam>("gear: abilities", *gpGearAbilitySeam),
        Seam<TowerPowerSeam>("towers: powers", *gpTowerPowerSeam),
        Seam<BuildingDamageSeam>("buildings: splash damage", *gpBuildingDamageSeam),
        Seam<SelectionSeam>("selections", GetGameSelections().GetSeam()),
        Seam<CommandUnitSeam>("commands: units", gNetCommands.GetUnitSeam()),
        Seam<CommandPlayerSeam>("commands: players", *commands.m_pPlayers),
        Seam<CommandBuildingSeam>("commands: buildings", *commands.m_pBuildings),
        Seam<CommandMoveSeam>("commands: moves", *commands.m_pMoves),
        Seam<UnitCommandMoves>("commands: attacks",
                               static_cast<UnitCommandMoves&>(*commands.m_pMoves)),
        Seam<CommandObjectSeam>("commands: objects", *commands.m_pObjects),
        Seam<CommandGearSeam>("commands: gear", *commands.m_pGear),
        Seam<CommandDockingSeam>("commands: docking", *commands.m_pDocking),
        Seam<CommandKeepSeam>("commands: keeps", *commands.m_pKeep),
        Seam<CommandCrypSeam>("commands: cryps", *commands.m_pCryps),
        Seam<CommandSignalSeam>("commands: signals", *commands.m_pSignals),
        Seam<PlayerServices>("players: services", *gPlayerServices),
        Seam<SplitPairServices>("split pairs: services", *gSplitPairServices),
        Seam<SpawnerServices>("spawner: services", *gSpawnerServices),
        Seam<CrypServices>("cryps: buildings", *gCrypServices),
        Seam<SerpentServices>("serpents: corpses and abilities", *gSerpentServices),
        Seam<BuildingSightSeam>("buildings: sight", *gBuildingSeams.m_pSight),
        Seam<UnitSightSeam>("units: sight", *gUnitSeams.m_pSight),
    };
    for (const InstalledSeam& seam : seams) {
        EXPECT_NE(seam.m_Installed, seam.m_Default) << seam.m_pName << " is " << seam.m_Installed.name();
        for (const std::string& method : seam.m_BaseMethods)
            if (std::find(std::begin(kBaseAnswers), std::end(kBaseAnswers), method) ==
                std::end(kBaseAnswers))
                ADD_FAILURE() << seam.m_pName << " keeps the default " << method;
    }
    EXPECT_EQ(gCombatSeams.m_pSelections, &GetGameSelections());
}

// The managers' services, the units' players, the fog's and the moving units' questions about
// players and sight are the simulation's own: its install gives them and its removal takes them
// back, with no frame wiring in between.
TEST_F(Skirmish, TheSimulationInstallsItsOwnServicesAndSight) {
    StartSkirmish(0);
    auto seams = [] {
        return std::vector<InstalledSeam>{
            Seam<PlayerServices>("players: services", *gPlayerServices),
            Seam<SplitPairServices>("split pairs: services", *gSplitPairServices),
            Seam<SpawnerServices>("spawner: services", *gSpawnerServices),
            Seam<CrypServices>("cryps: buildings", *gCrypServices),
            Seam<SerpentServices>("serpents: corpses and abilities", *gSerpentServices),
            Seam<PlayerUnitSeam>("units: players", *gUnitSeams.m_pPlayers),
            Seam<PlayerSeam>("world: players", *gWorldSeams.m_pPlayers),
            Seam<MovePlayerSeam>("movement: players", *gMoveSeams.m_pPlayers),
            Seam<BuildingSightSeam>("buildings: sight", *gBuildingSeams.m_pSight),
            Seam<UnitSightSeam>("units: sight", *gUnitSeams.m_pSight),
        };
    };
    std::vector<const std::type_info*> installed;
    for (const InstalledSeam& seam : seams()) installed.push_back(&seam.m_Installed);
    RemoveSimulationSeams();
    std::vector<InstalledSeam> removed = seams();
    for (size_t i = 0; i < removed.size(); ++i)
        EXPECT_NE(removed[i].m_Installed, *installed[i]) << removed[i].m_pName << " stayed without the simulation";
    EXPECT_EQ(gCombatSeams.m_pSelections, nullptr);
    InstallSimulationSeams();
    std::vector<InstalledSeam> again = seams();
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].m_Installed, *installed[i]) << again[i].m_pName;
        EXPECT_NE(again[i].m_Installed, again[i].m_Default) << again[i].m_pName << " is its default";
    }
    EXPECT_EQ(gCombatSeams.m_pSelections, &GetGameSelections());
}

// The spawner counts the horses in the slots of a player's standing stables, and no other unit
// type there.
TEST_F(Skirmish, TheSpawnerCountsThePlayersStabledHorses) {
    StartSkirmish(0);
    Building* pStable = MakeBuildingOf(0, 10, 20.0f, -20.0f);
    ASSERT_NE(pStable, nullptr);
    ASSERT_TRUE(pStable->IsStable());
    const int32_t before = gSpawnerServices->CountStableAnimals(0, 79);
    struct Case {
        std::vector<int> m_Slots; // in use
        int32_t m_UnitType;
        int32_t m_Counted; // beyond the horses stabled before
    };
    const Case cases[] = {{{}, 79, 0}, {{0}, 79, 1}, {{0, 2}, 79, 2}, {{0, 2}, 55, -before}};
    for (const Case& c : cases) {
        for (HorseSlot& slot : pStable->m_HorseSlots) slot.m_InUse = 0;
        for (int i : c.m_Slots) pStable->m_HorseSlots[i].m_InUse = 1;
        EXPECT_EQ(gSpawnerServices->CountStableAnimals(0, c.m_UnitType), before + c.m_Counted)
            << c.m_Slots.size() << " slots, unit type " << c.m_UnitType;
    }
    EXPECT_EQ(gSpawnerServices->CountStableAnimals(1, 79), 0) << "another player's stable";
    EXPECT_EQ(gSpawnerServices->GetHorseOption(), int32_t(gGameSetup.m_Horses));
    for (HorseSlot& slot : pStable->m_HorseSlots) slot.m_InUse = 0;
}

// A magic object is found by its handle by the world's lookup and by the units that target it,
// until it is removed.
TEST_F(Skirmish, AMagicObjectIsFoundByItsHandleWhileItLives) {
    StartSkirmish(0);
    MagicObject* pObject = gMagicObjectManager.CreateMagicObject(1, 1, K_Quaternion(), StartPoint(6.0f, 6.0f), -1);
    ASSERT_NE(pObject, nullptr);
    const uint32_t handle = uint32_t(pObject->GetHandle());
    EXPECT_EQ(GetMagicObjectByHandle(handle, 0), pObject);
    EXPECT_EQ(gMoveSeams.m_pObjects->GetObject(kObjectKindMagicObject, handle), pObject);
    gMagicObjectManager.RemoveMagicObject(pObject);
    EXPECT_EQ(gMoveSeams.m_pObjects->GetObject(kObjectKindMagicObject, handle), nullptr);
}

// What the docking manager asks of a unit it docks and lets out and of its building: the unit's
// battle gear is read and put back on it, the local player's selection lets the unit go, and the
// building's own effect switches follow.
TEST_F(Skirmish, TheDockingManagersUnitsKeepTheirGearAndLeaveTheLocalSelection) {
    StartSkirmish(0);
    Unit* pUnit = FirstSoldier();
    ASSERT_NE(pUnit, nullptr);
    DockingServices& docking = *gDockingServices;
    // The soldier's own gear, read as it docks; it comes out without it and gets it back.
    ASSERT_NE(pUnit->m_pRiziruGear, nullptr) << "the demo's soldier carries no gear";
    const int32_t gear = docking.GetGearType(pUnit);
    EXPECT_EQ(gear, pUnit->m_pRiziruGear->m_GearType);
    pUnit->ReleaseRiziruGear();
    EXPECT_EQ(docking.GetGearType(pUnit), -1);
    docking.EquipGear(pUnit, gear);
    EXPECT_EQ(docking.GetGearType(pUnit), gear);

    gSelectionManager.SelectUnit(pUnit);
    ASSERT_NE(pUnit->m_Selected, 0);
    docking.DeselectLocal(pUnit);
    EXPECT_EQ(pUnit->m_Selected, 0);

    Building* pHut = MakeCompleteBuilding(AIHutType(gPlayerManager.GetPlayer(0)->GetClan()), 14.0f, -10.0f);
    ASSERT_NE(pHut, nullptr);
    const uint32_t hut = uint32_t(pHut->GetHandle());
    docking.StartGroup2Effects(hut);
    EXPECT_EQ(pHut->m_EffectGroup2On, 1);
    docking.StopGroup2Effects(hut);
    EXPECT_EQ(pHut->m_EffectGroup2On, 0);
}

// A unit sent running spends stamina at its type's rate, and the sector under it is known from
// the moment it stands on the map.
TEST_F(Skirmish, RunningCostsStaminaAndAUnitKnowsItsSector) {
    StartSkirmish(0);
    Unit* pUnit = FirstSoldier();
    ASSERT_NE(pUnit, nullptr);
    const SectorMap* pMap = GetUnitSectorMap(pUnit->GetPathingCategory());
    ASSERT_NE(pMap, nullptr);
    EXPECT_NE(pUnit->m_PathingSector, kNoSector);
    EXPECT_EQ(pUnit->m_PathingSector, pMap->FindSector(pUnit->m_Position.x, pUnit->m_Position.y));

    const int32_t full = pUnit->m_Stamina;
    const K_Vector3 far = StartPoint(40.0f, 30.0f);
    ASSERT_EQ(pUnit->OrderMove(far.x, far.y, 1, 1, kOrderModeNormal, pUnit->GetRadius()), 1);
    uint32_t turn = gSyncChecksumRing.GetLastTurn();
    int ranTurns = 0;
    for (int i = 0; i < 60; ++i) {
        Play(++turn, {100});
        ranTurns += pUnit->IsRunning() != 0;
    }
    ASSERT_GT(ranTurns, 0) << "the unit never ran";
    EXPECT_LT(pUnit->m_Stamina, full);
    EXPECT_EQ(pUnit->m_PathingSector, pMap->FindSector(pUnit->m_Position.x, pUnit->m_Position.y));
}

// A peasant repairing a hut holds a work position; sent away, it gives the position back, and
// the order change also ends what it holds, the building it works in and the unit it follows.
TEST_F(Skirmish, AnOrderChangeReleasesWhatTheUnitHolds) {
    StartSkirmish(0);
    GiveHutAndPeasants(0, 1);
    const int32_t clan = gPlayerManager.GetPlayer(0)->GetClan();
    K_List<Building*>::Node* at = nullptr;
    Building* pHut = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b; b = gBuildingManager.GetNextPlayerBuilding(0, at))
        if (b->GetType() == AIHutType(clan)) pHut = b;
    ASSERT_NE(pHut, nullptr);
    const std::vector<Unit*> peasants = PlayerPeasants(2);
    ASSERT_GE(peasants.size(), 2u);
    Unit* pPeasant = peasants.back();
    pHut->ChangeHitPoints(-(IntToFixed(pHut->GetMaxHitPoints()) / 2));
    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WriteBuildingTargetCommand(0, pHut, pHut->m_Position.x, pHut->m_Position.y, 1);
    uint32_t turn = gSyncChecksumRing.GetLastTurn();
    const uint32_t hut = uint32_t(pHut->GetHandle());
    for (int i = 0; i < 200 && !(pPeasant->GetCurrentOrderType() == UnitOrders_Repair &&
                                 pPeasant->m_WorkPositionBuilding == hut && pHut->CountTakenWorkPositions() > 0);
         ++i)
        Play(++turn, {100});
    ASSERT_EQ(pPeasant->m_WorkPositionBuilding, hut) << "the peasant never took a work position";

    // What else a unit can hold, given to it as the game gives it: a field it claims, the
    // building it works in, a unit it follows.
    Object* pField = nullptr;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(cursor); p && !pField; p = gObjectManager.NextObject(cursor))
        if (!p->IsClaimed()) pField = p;
    ASSERT_NE(pField, nullptr) << "the demo level has no world object";
    pField->Claim(1, uint16_t(pPeasant->GetHandle()));
    pPeasant->SetHeldObject(pField);
    pPeasant->m_WorkBuilding = hut;
    Unit* pLeader = peasants.front();
    ASSERT_EQ(pPeasant->Follow(pLeader), 1);

    const K_Vector3 away = StartPoint(-20.0f, 16.0f);
    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
    gNetCommands.WriteMoveCommand(0, away.x, away.y);
    for (int i = 0; i < 30 && pPeasant->GetCurrentOrderType() == UnitOrders_Repair; ++i) Play(++turn, {100});
    EXPECT_EQ(pPeasant->GetCurrentOrderType(), UnitOrders_Move);
    EXPECT_EQ(pPeasant->m_WorkPositionBuilding, kNoHandle);
    EXPECT_EQ(pPeasant->m_WorkPositionIndex, -1);
    EXPECT_EQ(pHut->CountTakenWorkPositions(), 0u);
    EXPECT_EQ(pPeasant->m_HeldObject, kNoHandle);
    EXPECT_FALSE(pField->IsClaimed());
    EXPECT_EQ(pPeasant->m_WorkBuilding, kNoHandle);
    EXPECT_EQ(pPeasant->m_pFollowing, nullptr);
    EXPECT_NE(pLeader->m_pFollower, pPeasant);
}

// A move that serves an order below it reaches the exact point when that order works on a
// building that stands: an attack on it in close combat, or entering one whose entrance the
// unit holds.
TEST_F(Skirmish, AMoveForABuildingOrderApproachesOnlyAStandingBuilding) {
    StartSkirmish(0);
    Unit* pUnit = FirstSoldier();
    ASSERT_NE(pUnit, nullptr);
    ASSERT_EQ(pUnit->m_RangedWeapon, 0);
    Building* pHut = MakeCompleteBuilding(AIHutType(gPlayerManager.GetPlayer(0)->GetClan()), 14.0f, -10.0f);
    ASSERT_NE(pHut, nullptr);
    const uint32_t hut = uint32_t(pHut->GetHandle());
    EXPECT_EQ(GetUnitOrderSeam().IsBuildingStanding(hut), 1);
    EXPECT_EQ(GetUnitOrderSeam().IsBuildingStanding(kNoHandle), 0);

    struct Case {
        int32_t m_Below;
        bool m_Standing;
        bool m_Reserved;
        int m_Approaching;
    };
    const Case cases[] = {
        {UnitOrders_Attack, true, false, 1},        {UnitOrders_Attack, false, false, 0},
        {UnitOrders_EnterToTrain, true, true, 1},   {UnitOrders_EnterToTrain, true, false, 0},
        {UnitOrders_EnterToTrain, false, true, 0},  {UnitOrders_EnterStable, true, true, 1},
        {UnitOrders_Train, true, true, 1},          {UnitOrders_EnterWatchtower, true, true, 1},
        {UnitOrders_EnterToDock, true, true, 1},    {UnitOrders_EnterToDock, true, false, 0},
    };
    for (const Case& c : cases) {
        const uint32_t target = c.m_Standing ? hut : kNoHandle;
        pHut->ReleaseEntrance();
        if (c.m_Reserved) {
            ASSERT_EQ(pHut->ReserveEntrance(uint32_t(pUnit->GetHandle()), 0), 1);
        }
        pUnit->ClearOrders();
        UnitOrder below{};
        below.m_Type = c.m_Below;
        below.m_Mode = kOrderModeNormal;
        if (c.m_Below == UnitOrders_Attack) {
            below.m_Params[2] = kObjectKindBuilding;
            below.m_Params[3] = int32_t(target);
        } else {
            below.m_Params[0] = int32_t(target);
        }
        ASSERT_EQ(pUnit->PushOrder(&below, 1), 1);
        UnitOrder move{};
        move.m_Type = UnitOrders_Move;
        move.m_Mode = kOrderModeNormal;
        move.m_Params[3] = int32_t(kNoHandle);
        ASSERT_EQ(pUnit->PushOrder(&move, 1), 1);
        EXPECT_EQ(pUnit->IsApproachingForOrder(), c.m_Approaching)
            << "order below " << c.m_Below << (c.m_Standing ? ", standing" : ", no building")
            << (c.m_Reserved ? ", entrance held" : "");
    }
    pHut->ReleaseEntrance();
    pUnit->ClearOrders();
}

// The creatures' ambient-life rows: a flyer keeps above ground and water at its height, a swimmer
// keeps to the surface of the lake, one that vanishes dies when threatened, and one tied to a
// home flees no farther than its home area.
TEST_F(Skirmish, CreaturesFlySwimVanishAndKeepToTheirHome) {
    StartSkirmish(0);
    TerrainSeam& terrain = GetTerrainSeam();
    const K_Vector3 dry = StartPoint(-18.0f, -18.0f);

    Unit* pFlyer = MakeCreature(kFlyer, dry);
    ASSERT_NE(pFlyer, nullptr);
    EXPECT_TRUE(pFlyer->IsFlyingCreature());
    const float offset = pFlyer->m_Model.GetAnimOffset();
    const float ground = terrain.GetHeight(dry.x, dry.y);
    const float water = gMoveSeams.m_pTerrain->GetWaterDepth(dry.x, dry.y);
    EXPECT_FLOAT_EQ(pFlyer->m_Position.z, std::fmax(ground + water + 8.0f, 14.0f) + offset);
    Unit* pWalker = MakeCreature(55, dry);
    ASSERT_NE(pWalker, nullptr);
    EXPECT_FALSE(pWalker->IsFlyingCreature());
    EXPECT_FLOAT_EQ(pWalker->m_Position.z, ground + pWalker->m_Model.GetAnimOffset());

    // The deepest water of the level, on a coarse grid.
    K_Vector3 lake;
    float deepest = 0.0f;
    for (float y = 1.0f; y < terrain.GetWorldHeight(); y += 2.0f)
        for (float x = 1.0f; x < terrain.GetWorldWidth(); x += 2.0f) {
            const float d = gMoveSeams.m_pTerrain->GetWaterDepth(x, y);
            if (d > deepest) {
                deepest = d;
                lake = K_Vector3(x, y, terrain.GetHeight(x, y));
            }
        }
    ASSERT_GT(deepest, 0.0f) << "the demo level has no water";
    Unit* pSwimmer = MakeCreature(kSwimmer, lake);
    ASSERT_NE(pSwimmer, nullptr);
    Play(gSyncChecksumRing.GetLastTurn() + 2, {100});
    const float bottom = terrain.GetHeight(pSwimmer->m_Position.x, pSwimmer->m_Position.y);
    const float depth = gMoveSeams.m_pTerrain->GetWaterDepth(pSwimmer->m_Position.x, pSwimmer->m_Position.y);
    EXPECT_FLOAT_EQ(pSwimmer->m_Position.z, bottom + depth + pSwimmer->m_Model.GetAnimOffset());

    Unit* pVanisher = MakeCreature(kVanisher, dry);
    ASSERT_NE(pVanisher, nullptr);
    const K_Vector3 threat(dry.x + 1.0f, dry.y, dry.z);
    pVanisher->Flee(&threat);
    EXPECT_TRUE(pVanisher->IsDeadOrDying());

    // Fleeing from beside its home, a homebody that would run out of the home area runs home.
    ASSERT_GT(gMapSpawner.m_PointCount, 0) << "the demo level has no spawn point";
    const MapSpawnPoint& point = gMapSpawner.m_Points[0];
    const float radius = float(point.m_Radius) / 65536.0f;
    const K_Vector3 edge(point.m_Position.x + radius * 0.9f, point.m_Position.y, point.m_Position.z);
    Unit* pHomebody = MakeCreature(kHomebody, edge);
    ASSERT_NE(pHomebody, nullptr);
    K_Vector3 home;
    float homeRadius = 0.0f;
    ASSERT_EQ(gMoveSeams.m_pCreatures->GetHomeArea(pHomebody, home, homeRadius), 1);
    const K_Vector3 inside(point.m_Position.x - 1.0f, point.m_Position.y, point.m_Position.z);
    pHomebody->Flee(&inside);
    const UnitOrder* pMove = pHomebody->GetCurrentOrder();
    ASSERT_NE(pMove, nullptr);
    ASSERT_EQ(pMove->m_Type, UnitOrders_Move);
    const float tx = pMove->GetParamFloat(0) - home.x, ty = pMove->GetParamFloat(1) - home.y;
    EXPECT_LE(tx * tx + ty * ty, homeRadius * homeRadius + 0.01f);
    EXPECT_FALSE(pHomebody->IsDeadOrDying());
}

// A keep registers with the keep manager for its owner and goes with the building to a new
// owner, whether the building keeps its handle (the manager's owner change) or takes a new one
// (the building's own). (The demo data has no cryp building to register likewise.)
TEST_F(Skirmish, AKeepRegistersWithTheKeepManagerAndMovesWithItsOwner) {
    StartSkirmish(0);
    Building* pKeep = MakeBuildingOf(0, 5, 24.0f, 24.0f);
    ASSERT_NE(pKeep, nullptr);
    ASSERT_TRUE(pKeep->IsKeep());
    EXPECT_EQ(gKeepManager.GetKeep(0), uint32_t(pKeep->GetHandle()));

    gBuildingManager.ChangeOwner(pKeep, 1);
    EXPECT_EQ(gKeepManager.GetKeep(0), 0u);
    EXPECT_EQ(gKeepManager.GetKeep(1), uint32_t(pKeep->GetHandle()));
    const uint32_t before = uint32_t(pKeep->GetHandle());
    pKeep->SetOwner(0);
    ASSERT_NE(uint32_t(pKeep->GetHandle()), before);
    EXPECT_EQ(gKeepManager.GetKeep(1), 0u);
    EXPECT_EQ(gKeepManager.GetKeep(0), uint32_t(pKeep->GetHandle()));
}

// A stable that is lost takes the horses of its slots in use out of the map spawner's count, so
// the spawner brings new wild horses in their place.
TEST_F(Skirmish, ALostStableTakesItsHorsesOutOfPlay) {
    StartSkirmish(0);
    Building* pStable = MakeBuildingOf(0, 10, 20.0f, -20.0f);
    ASSERT_NE(pStable, nullptr);
    pStable->m_HorseSlots[0].m_InUse = 1;
    pStable->m_HorseSlots[2].m_InUse = 1;
    gMapSpawner.m_HorsesAlive = 5;
    gBuildingManager.DestroyBuilding(pStable);
    EXPECT_EQ(gMapSpawner.m_HorsesAlive, 3u);
}

// A lost peasant hut takes its share off the owner's rice limit only while the limit still holds
// what the remaining huts give (the peasant manager's expected limit).
TEST_F(Skirmish, ALostHutLowersTheRiceLimitOnlyWhileItHoldsTheShare) {
    StartSkirmish(0);
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    const Data_Clans* pRow = gDatLoader.FindClansRecord(pPlayer->GetClan());
    ASSERT_NE(pRow, nullptr);
    const uint32_t share = uint32_t(pRow->m_RiceStoragePerBuilding);
    ASSERT_GT(share, 0u);
    struct Case {
        bool m_Holds;
    };
    const Case cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        Building* pHut = MakeBuildingOf(0, AIHutType(pPlayer->GetClan()), 12.0f, c.m_Holds ? 8.0f : -8.0f);
        ASSERT_NE(pHut, nullptr);
        // What the peasant manager expects once this hut is gone.
        const int64_t expected =
            int64_t(pRow->m_RiceStorage) +
            int64_t(pRow->m_RiceStoragePerBuilding) * (gPeasantManager.CountPeasantHuts(0) - 2) +
            int64_t(pRow->m_RiceStoragePerOtherBuilding) *
                (gPeasantManager.CountYinYangBuildings(0) + gPeasantManager.CountExpansionYinYangBuildings(0));
        ASSERT_GT(expected, 1);
        const int64_t wanted = c.m_Holds ? expected + int64_t(share) : expected - 1;
        if (pPlayer->GetRiceLimit() > wanted) pPlayer->LowerRiceLimit(uint32_t(pPlayer->GetRiceLimit() - wanted));
        else pPlayer->RaiseRiceLimit(uint32_t(wanted - pPlayer->GetRiceLimit()));
        ASSERT_EQ(int64_t(pPlayer->GetRiceLimit()), wanted);
        gBuildingManager.DestroyBuilding(pHut);
        EXPECT_EQ(int64_t(pPlayer->GetRiceLimit()), c.m_Holds ? wanted - share : wanted)
            << (c.m_Holds ? "the limit held the share" : "the limit was short of it");
    }
}

// A computer player's building that cannot pay for a unit tells the owner's economy what it
// lacked, which its next pass plans for; a unit it equipped comes back to the idle army.
TEST_F(Skirmish, AComputerPlayerHearsWhatItsBuildingsLackedAndWhomTheyEquipped) {
    StartSkirmish(0);
    GiveHutAndPeasants(1, 1);
    AI* pAI = gAIManager.GetAI(1);
    ASSERT_NE(pAI, nullptr);
    EconomyManager* pEconomy = pAI->GetEconomy();
    ASSERT_NE(pEconomy, nullptr);
    Player* pPlayer = gPlayerManager.GetPlayer(1);
    const int32_t peasantType = AIBasicPeasantType(pPlayer->GetClan());
    Unit* pPeasant = FirstOf(1, [](Unit& u) { return u.IsPeasant() != 0; });
    ASSERT_NE(pPeasant, nullptr);
    ASSERT_EQ(pPeasant->m_Type, peasantType);

    // The first building type that trains the clan's peasant into a unit that costs rice.
    int32_t type = -1, output = -1;
    for (int32_t t = 0; t < 111 && type < 0; ++t) {
        const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(t);
        if (!pRow) continue;
        for (const Data_Buildings::TrainingPair& pair : pRow->m_Training)
            if (pair.m_UnitIn == peasantType && pair.m_UnitOut >= 0 && gUnitManager.GetRiceCost(1, pair.m_UnitOut, t) > 0) {
                type = t;
                output = pair.m_UnitOut;
                break;
            }
    }
    ASSERT_GE(type, 0) << "the demo has no building that trains the peasant";
    Building* pSchool = MakeBuildingOf(1, type, -12.0f, 12.0f);
    ASSERT_NE(pSchool, nullptr);
    const int32_t rice = gUnitManager.GetRiceCost(1, output, type);
    const int32_t water = gUnitManager.GetWaterCost(1, output, type);
    pPlayer->SetRice(0);
    pPlayer->SetWater(0);
    const int32_t plannedRice = pEconomy->GetPlannedRice(), plannedWater = pEconomy->GetPlannedWater();
    EXPECT_EQ(pSchool->AcceptUnitForTraining(pPeasant), 0);
    EXPECT_EQ(pEconomy->GetPlannedRice(), plannedRice + rice);
    EXPECT_EQ(pEconomy->GetPlannedWater(), plannedWater + water);

    pPeasant->ClearOrders();
    pPeasant->m_WarParty = -1;
    pAI->ClearIdleArmy();
    gBuildingSeams.m_pManagers->TellUnitEquipped(pSchool, pPeasant);
    const std::vector<uint16_t>& idle = pAI->GetIdleArmy();
    EXPECT_EQ(std::count(idle.begin(), idle.end(), uint16_t(pPeasant->GetHandle())), 1);
}

// A tree is struck from 2.0 farther than its centre: a close-combat unit standing that far
// beyond its weapon's reach engages it where it stands instead of walking up.
TEST_F(Skirmish, AnAttackerStrikesATreeFromTheTreesReach) {
    StartSkirmish(0);
    Unit* pUnit = FirstSoldier();
    ASSERT_NE(pUnit, nullptr);
    StaticObject* pTree = nullptr;
    K_List<StaticObject*>::Node* cursor = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(cursor); p && !pTree; p = gStaticObjectManager.NextObject(cursor))
        if (p->m_Type == 0 && p->IsDestructible()) pTree = p;
    ASSERT_NE(pTree, nullptr) << "the demo level has no tree";
    EXPECT_FLOAT_EQ(GetObjectReachRadius(pTree), 2.0f);

    float minimum = 0.0f, maximum = 0.0f;
    pUnit->GetWeaponRanges(0, pUnit, minimum, maximum);
    const float r = pUnit->GetRadius();
    const float d = maximum + r + 1.0f;
    K_Vector3 spot;
    bool found = false;
    for (int i = 0; i < 16 && !found; ++i) {
        const float a = float(i) * 6.2831853f / 16.0f;
        spot = K_Vector3(pTree->m_Position.x + d * std::cos(a), pTree->m_Position.y + d * std::sin(a), 0.0f);
        found = IsPositionFree(spot, r, pUnit, nullptr, 0) != 0;
    }
    ASSERT_TRUE(found) << "no free spot round the tree";
    pUnit->ClearOrders();
    pUnit->SetPosition(spot.x, spot.y, 0.0f);
    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(pUnit->GetHandle());
    gNetCommands.WriteAttackStaticObjectCommand(0, pTree);
    uint32_t turn = gSyncChecksumRing.GetLastTurn();
    for (int i = 0; i < 20 && pUnit->GetCurrentOrderType() != UnitOrders_Attack; ++i) Play(++turn, {100});
    ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Attack);
    Play(turn + 3, {100});
    EXPECT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Attack) << "the unit walked up to the tree";
    const float dx = pUnit->m_Position.x - spot.x, dy = pUnit->m_Position.y - spot.y;
    EXPECT_LT(dx * dx + dy * dy, 0.25f);
}

// The pick ray of the interface's own seam is the drawn view's (the null back end): from the eye
// through the pixel, as the game camera gives it, and it meets the ground.
TEST_F(Skirmish, ThePickRayRunsFromTheEyeThroughThePixel) {
    ResetRasterizerForTest();
    DisplayModeSettings settings; // 800 x 600
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    StartSkirmish(0);
    const K_Vector3 start = StartPoint(0.0f, 0.0f);
    gGameCamera.SetTarget(start.x, start.y);
    gGameCamera.ForceViewChanged();
    Play(gSyncChecksumRing.GetLastTurn() + 3, {20});
    InterfaceSeams seams;
    PickRay ray;
    ASSERT_EQ(seams.GetPickRay(400, 300, &ray), 1);
    K_Vector3 origin, direction;
    gGameCamera.GetPickRay(400, 300, origin, direction);
    EXPECT_EQ(ray.m_Origin.x, origin.x);
    EXPECT_EQ(ray.m_Origin.y, origin.y);
    EXPECT_EQ(ray.m_Origin.z, origin.z);
    EXPECT_EQ(ray.m_Direction.x, direction.x);
    EXPECT_EQ(ray.m_Direction.y, direction.y);
    EXPECT_EQ(ray.m_Direction.z, direction.z);
    EXPECT_GT(ray.m_Direction.Length(), 0.0f);
    K_Vector3 ground;
    EXPECT_EQ(seams.PickGround(ray, &ground), 1);
    // The frames drew the terrain: its buffers go before the back end that holds them.
    EndGame();
    TerrainRender::Shutdown();
    ResetRasterizerForTest();
}

namespace services_test {

K_Vector3 NearStart(int32_t player, float dx, float dy) {
    const K_Vector3 start = gPlayerManager.GetPlayer(player)->GetStartPosition();
    const float x = start.x + dx, y = start.y + dy;
    return K_Vector3(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
}

std::vector<Unit*> UnitsOf(int32_t player) {
    std::vector<Unit*> units;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor))
        units.push_back(p);
    return units;
}

// A technique of the unit's clan the player has not learned yet that would reach the unit; -1
// for none.
int32_t TechniqueFor(const Unit& unit, int32_t player) {
    const Data_Units* pRow = unit.GetTypeRecord();
    if (!pRow) return -1;
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    int32_t first[2], last[2];
    const int blocks = unit_techniques::ClanTechniqueBlocks(pRow->m_Clan, first, last);
    for (int b = 0; b < blocks; ++b)
        for (int32_t t = first[b]; t <= last[b]; ++t) {
            const Data_Techniques* p = gDatLoader.FindTechniquesRecord(t);
            if (!p || pPlayer->HasTechnique(t) || unit.m_Techniques.Test(uint32_t(t))) continue;
            bool applies = p->m_Clan != -1 && p->m_Clan == pPlayer->GetClan();
            for (int32_t type : p->m_UnitType) applies |= type == unit.m_Type;
            if (applies) return t;
        }
    return -1;
}

// The deepest water of the level on a coarse grid; z is the ground under it.
K_Vector3 DeepestWater(float& depth) {
    const Terrain& terrain = *GetGameLevelMap().GetTerrain();
    K_Vector3 lake;
    depth = 0.0f;
    for (float y = 1.0f; y < terrain.GetWorldHeight(); y += 2.0f)
        for (float x = 1.0f; x < terrain.GetWorldWidth(); x += 2.0f) {
            float d = 0.0f;
            if (terrain.GetWaterDepthAt(x, y, &d) && d > depth) {
                depth = d;
                lake = K_Vector3(x, y, terrain.GetHeight(x, y));
            }
        }
    return lake;
}

uint32_t CountMagicObjects(int32_t player) {
    uint32_t n = 0;
    while (gMagicObjectManager.GetPlayerMagicObject(player, n)) ++n;
    return n;
}

} // namespace services_test

using namespace services_test;

// A technique a player learns reaches the units it already has, not only those made after it.
TEST_F(Skirmish, ALearnedTechniqueReachesThePlayersExistingUnits) {
    StartSkirmish(0);
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    Unit* pUnit = nullptr;
    int32_t technique = -1;
    for (Unit* p : UnitsOf(0))
        if (!p->IsDeadOrDying() && (technique = TechniqueFor(*p, 0)) >= 0) {
            pUnit = p;
            break;
        }
    ASSERT_NE(pUnit, nullptr) << "no unit of player 0 has a technique to learn";
    ASSERT_EQ(pPlayer->LearnTechnique(technique), 1);
    EXPECT_TRUE(pUnit->m_Techniques.Test(uint32_t(technique)))
        << "technique " << technique << ", unit type " << pUnit->m_Type;
    // Another player's units are not reached.
    for (Unit* p : UnitsOf(1))
        EXPECT_FALSE(p->m_Techniques.Test(uint32_t(technique)) &&
                     !gPlayerManager.GetPlayer(1)->HasTechnique(technique));
}

// A player taken out of the game leaves no magic object behind; the others keep theirs.
TEST_F(Skirmish, APlayerRemovedTakesItsMagicObjects) {
    StartSkirmish(0);
    for (int32_t player : {0, 1})
        ASSERT_NE(gMagicObjectManager.CreateMagicObject(1, player, K_Quaternion(),
                                                        NearStart(player, 6.0f, 6.0f), -1),
                  nullptr);
    const uint32_t others = CountMagicObjects(0);
    ASSERT_GT(CountMagicObjects(1), 0u);
    gPlayerServices->RemovePlayerMagicObjects(1);
    EXPECT_EQ(CountMagicObjects(1), 0u);
    EXPECT_EQ(CountMagicObjects(0), others);
}

// The world objects' questions about units, buildings, terrain and weather are the running
// game's: hit boxes from the models, the script's protection, the level's ground and water and
// the weather's rain.
TEST_F(Skirmish, TheWorldObjectsSeeTheGamesUnitsBuildingsGroundAndWeather) {
    StartSkirmish(0);
    ObjectSeam& seam = GetObjectSeam();

    // A unit's first hit box is its model's, placed and turned with the unit.
    Unit* pUnit = nullptr;
    for (Unit* p : UnitsOf(0))
        if (p->m_Model.GetAttachPointCount(kAttachKindHitBox) > 0) pUnit = p;
    ASSERT_NE(pUnit, nullptr) << "no unit model of the demo has a hit box";
    AttachBox model;
    ASSERT_EQ(pUnit->m_Model.GetAttachPoint(kAttachKindHitBox, 0, model), 1);
    for (float angle : {0.0f, 1.0f, 2.5f}) {
        pUnit->m_Orientation = K_Quaternion(K_Vector3(0.0f, 0.0f, 1.0f), angle);
        K_OrientedBox box;
        ASSERT_EQ(seam.GetUnitHitBox(pUnit, box), 1);
        K_Vector3 centre = model.m_Centre;
        pUnit->m_Orientation.RotateVector(centre);
        EXPECT_NEAR(box.m_Centre.x, pUnit->m_Position.x + centre.x, 1e-4f) << angle;
        EXPECT_NEAR(box.m_Centre.y, pUnit->m_Position.y + centre.y, 1e-4f) << angle;
        EXPECT_NEAR(box.m_Centre.z, pUnit->m_Position.z + centre.z, 1e-4f) << angle;
        EXPECT_EQ(box.m_HalfExtents.x, model.m_HalfExtents.x);
        EXPECT_EQ(box.m_HalfExtents.z, model.m_HalfExtents.z);
    }
    EXPECT_EQ(seam.IsUnitProtected(pUnit), 0);
    pUnit->m_Invulnerable = 1;
    EXPECT_EQ(seam.IsUnitProtected(pUnit), 1);
    pUnit->m_Invulnerable = 0;

    // A building's hit boxes are its model's in the world.
    Building* pHut =
        MakeCompleteBuilding(AIHutType(gPlayerManager.GetPlayer(0)->GetClan()), 14.0f, -10.0f);
    ASSERT_NE(pHut, nullptr);
    const int boxes = seam.GetBuildingHitBoxCount(pHut);
    ASSERT_GT(boxes, 0);
    EXPECT_EQ(uint32_t(boxes), pHut->GetHitBoxCount());
    K_OrientedBox seen, own;
    ASSERT_EQ(seam.GetBuildingHitBox(pHut, boxes - 1, seen), 1);
    ASSERT_EQ(pHut->GetHitBox(uint32_t(boxes - 1), own), 1);
    EXPECT_EQ(seen.m_Centre.x, own.m_Centre.x);
    EXPECT_EQ(seen.m_Centre.y, own.m_Centre.y);
    EXPECT_EQ(seam.GetBuildingHitBox(pHut, boxes, seen), 0);

    // The level's ground and water.
    const Terrain& terrain = *GetGameLevelMap().GetTerrain();
    int sloped = 0;
    for (float x = 3.0f; x < terrain.GetWorldWidth(); x += 7.0f) {
        const float y = x * 0.61f + 5.0f;
        float height = 0.0f;
        K_Vector3 normal, expected;
        seam.GetHeightAndNormal(x, y, height, normal);
        EXPECT_EQ(height, terrain.GetHeightAndNormal(x, y, &expected));
        EXPECT_EQ(normal.x, expected.x);
        EXPECT_EQ(normal.y, expected.y);
        sloped += normal.x != 0.0f || normal.y != 0.0f;
    }
    EXPECT_GT(sloped, 0) << "the demo level is flat everywhere";
    float depth = 0.0f;
    const K_Vector3 lake = DeepestWater(depth);
    ASSERT_GT(depth, 0.0f) << "the demo level has no water";
    float surface = 0.0f;
    EXPECT_EQ(seam.IsWaterAt(lake.x, lake.y), 1);
    ASSERT_EQ(seam.GetWaterLevelAt(lake.x, lake.y, surface), 1);
    EXPECT_FLOAT_EQ(surface, lake.z + depth);
    const K_Vector3 dry = NearStart(0, 0.0f, 0.0f);
    EXPECT_EQ(seam.GetWaterLevelAt(dry.x, dry.y, surface), 0);

    // The weather's humidity, threshold and rain.
    gWeather.m_Humidity = 87.6f;
    gWeather.m_RainAmount = 12.5f;
    EXPECT_EQ(seam.GetHumidity(), 87);
    EXPECT_EQ(seam.GetRainThreshold(), int32_t(gWeather.m_RainThreshold));
    EXPECT_EQ(seam.GetRainAmount(), 12.5f);
    EXPECT_EQ(seam.GetMaxRainAmount(), float(gWeather.m_MaxRainAmount));
    EXPECT_GT(seam.GetMaxRainAmount(), 0.0f);
}

// A broken boulder's debris flies from its start toward the ground point, and a forest alert
// leaves the player's magic object where it was raised.
TEST_F(Skirmish, TheWorldObjectsLaunchDebrisAndRaiseMagicObjects) {
    StartSkirmish(0);
    ObjectSeam& seam = GetObjectSeam();
    // A projectile type of the demo's, launched as the debris is.
    int32_t type = 0;
    while (type < int32_t(kProjectileTypeCount) && !gProjectileManager.HasType(type)) ++type;
    ASSERT_LT(type, int32_t(kProjectileTypeCount)) << "the demo has no projectile";
    Projectile* pDebris = gProjectileManager.CreateProjectile(type, 9, 0xFFFF, -1, 0.0f);
    ASSERT_NE(pDebris, nullptr);
    const K_Vector3 start = NearStart(0, 4.0f, 4.0f) + K_Vector3(0.0f, 0.0f, 2.0f);
    const K_Vector3 target = NearStart(0, 7.0f, 4.0f);
    seam.LaunchProjectileAt(pDebris, start, target);
    EXPECT_EQ(pDebris->m_State, kProjectileFlying);
    EXPECT_EQ(pDebris->m_TargetPoint.x, target.x);
    EXPECT_EQ(pDebris->m_Position.x, start.x);
    EXPECT_GT(pDebris->m_Motion.x, 0.0f) << "it flies toward the target";

    const uint32_t before = CountMagicObjects(1);
    const K_Vector3 at = NearStart(1, 5.0f, 5.0f);
    seam.CreateMagicObject(1, 1, at);
    ASSERT_EQ(CountMagicObjects(1), before + 1);
    const MagicObject* pObject = gMagicObjectManager.GetPlayerMagicObject(1, before);
    ASSERT_NE(pObject, nullptr);
    EXPECT_FLOAT_EQ(pObject->m_Position.x, at.x);
    EXPECT_FLOAT_EQ(pObject->m_Position.y, at.y);
}

// The storms ask the level's weather: they strike while it is at least as humid as its
// lightning level, a strike dries it a little and a storm unit lost dries it strongly; the
// strike's ability works once and is let go; a temporary creature's corpse is never raised.
TEST_F(Skirmish, TheStormsAskTheWeatherAndStrikeOnce) {
    StartSkirmish(0);
    CrypServices& cryps = *gCrypServices;
    gWeather.m_Humidity = 80.0f;
    gWeather.m_TargetHumidity = 90.0f;
    EXPECT_EQ(cryps.GetHumidity(), 80.0f);
    EXPECT_EQ(cryps.GetLightningThreshold(), int32_t(gWeather.m_LightningThreshold));
    const K_Vector3 spot = NearStart(1, 3.0f, 3.0f);
    cryps.OnLightningStrike(spot);
    EXPECT_LT(gWeather.m_Humidity, 80.0f);
    EXPECT_LT(gWeather.m_TargetHumidity, 90.0f);
    const float humidity = gWeather.m_Humidity;
    cryps.OnStormUnitLost(nullptr);
    EXPECT_LE(gWeather.m_TargetHumidity,
              std::fmax(humidity - 50.0f, float(gWeather.m_HumidityMin)));
    EXPECT_LT(gWeather.m_HumidityStep, 0.0f);

    // The demo's abilities stand in for the strike's own: each works once and none is kept.
    const uint32_t free = gMagicAbilityManager.GetFreeCount();
    for (int32_t ability = 0; ability < 6; ++ability) {
        cryps.StrikeAbility(ability, 0, spot);
        EXPECT_EQ(gMagicAbilityManager.GetFreeCount(), free)
            << "ability " << ability << " was kept";
    }

    Unit* pCreature =
        gUnitManager.CreateUnit(55, 9, NearStart(0, -12.0f, -12.0f), K_Quaternion(), -1);
    ASSERT_NE(pCreature, nullptr);
    EXPECT_EQ(cryps.HasCorpseFlag(pCreature), 0);
    EXPECT_EQ(gSerpentServices->HasCorpseFlag(pCreature), 0);
    pCreature->m_TemporaryCreature = 1;
    EXPECT_EQ(cryps.HasCorpseFlag(pCreature), 1);
    EXPECT_EQ(gSerpentServices->HasCorpseFlag(pCreature), 1);

    // The scorch mark shows where the local player sees.
    const K_Vector3 home = NearStart(gPlayerManager.GetLocalPlayerId(), 0.0f, 0.0f);
    EXPECT_EQ(cryps.IsPointVisible(home),
              gFOW.IsPointVisible(gPlayerManager.GetLocalPlayerId(), home.x, home.y));
}

// A serpent charge's corpse becomes its ability object, made where the corpse lay and switched
// on.
TEST_F(Skirmish, ASerpentChargesAbilityIsMadeAndSwitchedOn) {
    StartSkirmish(0);
    K_List<MagicAbility*>& active = gMagicAbilityManager.GetActiveList();
    const K_Vector3 at = NearStart(0, 5.0f, -5.0f);
    // The demo's abilities stand in for the charge's own (not every one of them can be
    // switched on where it stands).
    int made = 0, on = 0;
    for (int32_t ability = 0; ability < 6; ++ability) {
        const uint32_t before = active.GetCount();
        gSerpentServices->CreateAbility(ability, 0, at, K_Quaternion());
        if (active.GetCount() != before + 1) continue;
        ++made;
        const MagicAbility* pAbility = active.GetTailNode()->m_Data;
        EXPECT_EQ(pAbility->m_Position.x, at.x) << "ability " << ability;
        on += pAbility->IsActive();
    }
    EXPECT_GT(made, 0) << "the demo has no ability";
    EXPECT_GT(on, 0) << "no ability was switched on";
}

// Both storm unit types leave the cryp's storm list when their death is told (the demo has
// neither type: a unit of its own stands in for each).
TEST_F(Skirmish, EveryStormUnitLeavesTheStormsWhenItDies) {
    StartSkirmish(0);
    for (int32_t type : {114, 115}) {
        Unit* pStorm =
            gUnitManager.CreateUnit(55, 0, NearStart(0, -8.0f, 8.0f), K_Quaternion(), -1);
        ASSERT_NE(pStorm, nullptr);
        gCrypManager.RegisterStormUnit(pStorm);
        auto listed = [&] {
            for (auto* p = gCrypManager.m_Storms.GetHeadNode(); p; p = p->m_pNext)
                if (p->m_Data.m_pUnit == pStorm) return true;
            return false;
        };
        ASSERT_TRUE(listed());
        const int32_t own = pStorm->m_Type;
        pStorm->m_Type = type;
        gCombatSeams.m_pCombat->TellSpecialManagersOfDeath(pStorm);
        pStorm->m_Type = own;
        EXPECT_FALSE(listed()) << "unit type " << type << " stayed in the storm list";
    }
}

// The game's end leaves no path finder of the ended level in the units' table, and the command
// seams go with the command buffer's teardown and come back with its set-up.
TEST_F(Skirmish, TheGamesEndAndTeardownLeaveNoStalePointers) {
    StartSkirmish(0);
    int finders = 0;
    for (uint32_t c = 0; c < kPathingCategoryCount; ++c)
        finders += GetUnitPathFinders().Get(c) != nullptr;
    ASSERT_GT(finders, 0);
    EndGame();
    for (uint32_t c = 0; c < kPathingCategoryCount; ++c)
        EXPECT_EQ(GetUnitPathFinders().Get(c), nullptr) << "category " << c;

    PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
    ASSERT_EQ(GetNetCommandServices().m_pSelections, &selections);
    SelectionSeam* pSeam = &selections.GetSeam();
    CommandUnitSeam* pUnits = &gNetCommands.GetUnitSeam();
    RemoveGameCommands();
    EXPECT_EQ(GetNetCommandServices().m_pSelections, nullptr);
    EXPECT_NE(&selections.GetSeam(), pSeam);
    EXPECT_NE(&gNetCommands.GetUnitSeam(), pUnits);
    InstallGameCommands();
    EXPECT_EQ(GetNetCommandServices().m_pSelections, &selections);
    EXPECT_EQ(&selections.GetSeam(), pSeam);
    EXPECT_EQ(&gNetCommands.GetUnitSeam(), pUnits);
}

} // namespace skirmish_test
