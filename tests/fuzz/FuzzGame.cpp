/*
 * Keeps one live skirmish in the process and hands it to successive fuzz inputs. Open builds the
 * program around a hand-driven clock, StartSkirmish lays out a game on top of it, BeginInput
 * decides whether the current game still serves, and PlayTurns moves time forward. They share the
 * object behind s_pProgram, so Open, directly or through one of the two starters, has to come
 * before Towers or PlayTurns. A set-up step that fails aborts the process instead of letting
 * inputs run against half a game.
 */
#include "FuzzGame.h"

#include "ai/AIPlayerProfileManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "units/GameModelFiles.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "models/ModelSystem.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptThreadPool.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz_game {

namespace {

// The clock and the seam are installed elsewhere by address, so this object must outlive every use
// of the game; Open allocates it and nothing here deletes it.
struct Program {
    platform::ManualClock m_Clock;
    PlatformWindow* m_pWindow = nullptr;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
    GameStartSeam m_Seam; // the game's own: a local session of our own
    // Handles, with player 0's tower at index 0 and player 1's at index 1.
    std::vector<uint32_t> m_Towers;
    uint32_t m_Inputs = 0; // served by the running game
    int m_Fresh = 0;       // a fresh game for every input
};

Program* s_pProgram = nullptr;

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "fuzz game: %s\n", what);
    std::abort();
}

// Dead, dying and peasant units are passed over; null when the player has nobody else.
Unit* FirstSoldier(int player) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsDeadOrDying() && !p->IsPeasant()) return p;
    return nullptr;
}

// A complete watchtower of the player's clan 6 units from the unit, its power full.
uint32_t TowerBeside(int player, const Unit& near) {
    const int32_t clan = gPlayerManager.GetPlayer(player)->GetClan();
    // The building type depends on the clan: clan 3 gives 39, and a clan other than 2, 3 or 5
    // gives 13.
    const int32_t type = clan == 2 ? 53 : clan == 3 ? 39 : clan == 5 ? 66 : 13;
    Building* p = gBuildingManager.CreateBuilding(type, player, -1, kBuildingUnderConstruction);
    if (!p) Stop("no watchtower");
    // Player 0's tower goes on the higher x side, player 1's on the lower: beside a unit at x = 40
    // they stand at 46 and 34.
    const float x = near.m_Position.x + (player == 0 ? 6.0f : -6.0f), y = near.m_Position.y;
    p->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
    // The building was created under construction, so it gets work worth its full hit points in
    // one step.
    p->AddConstructionWork(IntToFixed(p->GetMaxHitPoints()));
    p->SetTowerPower(IntToFixed(1));
    return uint32_t(p->GetHandle());
}

// The player's first four soldiers carry the demo's four kinds of gear.
void GiveGear(int player) {
    // The number advances only on a soldier that qualifies, so a side with two soldiers hands out
    // gear 1 and 2 only.
    int32_t gear = 1;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p && gear <= 4;
         p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsDeadOrDying() && !p->IsPeasant()) p->EquipRiziruGear(gear++);
}

} // namespace

void Open() {
    if (s_pProgram) return;
    const char* game = std::getenv("KAIDOMAR_FUZZ_GAME");
    if (!game || chdir(game) != 0)
        Stop("KAIDOMAR_FUZZ_GAME must name a demo game folder with the set-up \"Skirmish\" "
             "(scripts/fuzz-run.sh makes one)");
    RefreshProgramDirectory();
    s_pProgram = new Program;
    Program& p = *s_pProgram;
    // Installed before the global objects are built, so that time read from here on comes from the
    // manual clock.
    platform::SetClockSource(&p.m_Clock);
    p.m_Clock.SetMilliseconds(5000);
    ConstructGlobalObjects();
    gGameApp = GameApp();
    gAppStateDispatcher = AppStateDispatcher();
    p.m_pWindow = CreateGameWindow(nullptr);
    if (!p.m_pWindow) Stop("no window");
    platform::WindowMessage message{};
    while (platform::PeekWindowMessage(p.m_pWindow, message)) {
    }
    // Starts the app object afresh after the window's first messages are drained; the activation
    // has to follow, or this assignment would wipe what it set.
    gGameApp = GameApp();
    const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
    platform::SendWindowMessage(p.m_pWindow, activate);
    if (!gDatLoader.Load(K_String("Kaidomar.Dat"))) Stop("no Kaidomar.Dat");
    LoadPlayerRules(gDatLoader, gPlayerManager);
    K_String archive;
    archive.SetNarrow((std::string(game) + "/models/Models.V2E").c_str());
    p.m_pArchive = K_ArchiveRegistry::Open(archive, 1, 0);
    if (!p.m_pArchive) Stop("no models/Models.V2E");
    p.m_Archives.Init(1, 1);
    p.m_Archives.AddTail(p.m_pArchive);
    if (!p.m_Models.Init(&p.m_First, &p.m_Second, K_String("Models"), 0)) Stop("no models");
    if (RegisterGameModels(gDatLoader, p.m_Models.GetModelDirectory(), &p.m_Archives).m_Failed) Stop("a model failed");
    if (!gOrderManager.Init() || !gUnitManager.Init() || !gObjectManager.Init() ||
        !gBuildingManager.Init() || !gProjectileManager.Init() || !gMagicAbilityManager.Init() ||
        !gMagicObjectManager.Init() || !gRiziruGearManager.Init())
        Stop("a manager did not start");
    SetGameStartSeam(&p.m_Seam);
    gRiziruScriptManager.Init();
    gScriptThreadPool.Init();
    // Scripts read the game timer, not the manual clock directly.
    gRiziruScriptManager.SetGameTimeSource([] { return gGameTimer.GetGameTime(); });
    gAIPlayerProfileManager.Load();
    const char* fresh = std::getenv("KAIDOMAR_FUZZ_FRESH_GAME");
    p.m_Fresh = fresh && fresh[0] == '1';
}

void StartSkirmish() {
    Open();
    EndGame();
    K_File file;
    if (!file.Open(u"Skirmish")) Stop("no set-up \"Skirmish\"");
    GameSetupHeader header;
    if (!ReadGameSetupHeader(file, 14, header)) Stop("the set-up does not read");
    gGameSetup.Reset();
    if (!ApplyGameSetupHeader(header, 14, K_String("Skirmish"), gGameSetup))
        Stop("the set-up does not apply");
    if (!StartGame()) Stop("the game did not start");
    Unit* pLeft = FirstSoldier(0);
    Unit* pRight = FirstSoldier(1);
    if (!pLeft || !pRight) Stop("no soldiers");
    // The soldiers are crossed on purpose: each player's tower is placed beside the other player's
    // unit.
    s_pProgram->m_Towers = {TowerBeside(0, *pRight), TowerBeside(1, *pLeft)};
    GiveGear(0);
    GiveGear(1);
    if (GearUnits().empty()) Stop("no unit took gear");
    s_pProgram->m_Inputs = 0;
}

void BeginInput() {
    constexpr uint32_t kInputsPerGame = 16;
    Open();
    // The count is tested before it is raised: the 16th input sees 15 and keeps the game, the 17th
    // sees 16 and gets a new one.
    if (s_pProgram->m_Fresh || !IsGameRunning() || s_pProgram->m_Inputs >= kInputsPerGame)
        StartSkirmish();
    ++s_pProgram->m_Inputs;
}

void PlayTurns(uint32_t turns) {
    const uint32_t until = gSyncChecksumRing.GetLastTurn() + turns;
    // A pass need not complete a turn, so the passes are capped lest a stalled game hang the
    // target: 10 turns allow 60 passes, or 6 seconds of clock. Fewer turns than asked may
    // therefore have run on return.
    for (uint32_t pass = 0; pass < 4 * turns + 20 && IsGameRunning(); ++pass) {
        if (gSyncChecksumRing.GetLastTurn() >= until) return;
        s_pProgram->m_Clock.Advance(100);
        gAppStateDispatcher.Run();
    }
}

int IsGameRunning() {
    return gInGameMarker.IsSet();
}

// The leading :: selects the game's own function; without it this one would call itself forever.
void EndGame() {
    ::EndGame();
}

// The list is refilled only by StartSkirmish, so a tower lost during play keeps its entry.
const std::vector<uint32_t>& Towers() {
    return s_pProgram->m_Towers;
}

// Collected anew on each call from the active units, looking at gear slot 0 only, so the result
// can change as the game runs.
std::vector<uint32_t> GearUnits() {
    std::vector<uint32_t> units;
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
        if (n->m_Data->GetRiziruGear(0)) units.push_back(uint32_t(n->m_Data->GetHandle()));
    return units;
}

} // namespace fuzz_game
