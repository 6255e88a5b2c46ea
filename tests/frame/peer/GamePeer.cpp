// A headless player of a network game for process tests: the game's own start-up pieces, game
// session, turns and simulation on a demo game folder, over real UDP sockets on 127.0.0.1. The
// host opens the game, waits for the joiner, starts it; each side orders its army against the
// other's first unit; every game turn's sync value is logged, so two peers that agree log the
// same lines.
//
//   game_peer --game DIR --setup NAME --log FILE [--join] [--port P] [--turns N] [--fast]
//             [--timeout S]
// NAME is a set-up record in DIR (kdata record build gamesetup); slot 1 becomes the joiner's
// human slot. The host always uses the game's port, 7175; --join joins it from port P.
// --fast runs every clock ten times faster. Exit code 0 when N game turns were logged, 1 on a
// failure (named on stderr).
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/ModelBridge.h"
#include "K_Network/NetAddress.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "models/ModelSystem.h"
#include "net/GameSession.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "support/FastClock.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/ObjectManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    std::string m_Game;
    std::string m_Setup;
    std::string m_Log;
    int m_Join = 0;
    uint16_t m_Port = 23176;
    uint32_t m_Turns = 300;
    int m_Fast = 0;
    uint32_t m_TimeoutSeconds = 120;
};

int ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fast") {
            o.m_Fast = 1;
            continue;
        }
        if (a == "--join") {
            o.m_Join = 1;
            continue;
        }
        if (i + 1 >= argc) return 0;
        const char* next = argv[++i];
        if (a == "--game") o.m_Game = next;
        else if (a == "--setup") o.m_Setup = next;
        else if (a == "--log") o.m_Log = next;
        else if (a == "--port") o.m_Port = uint16_t(std::atoi(next));
        else if (a == "--turns") o.m_Turns = uint32_t(std::atoi(next));
        else if (a == "--timeout") o.m_TimeoutSeconds = uint32_t(std::atoi(next));
        else return 0;
    }
    return !o.m_Game.empty() && !o.m_Setup.empty() && !o.m_Log.empty();
}

// The game's own start-up answers, in a network game's session mode.
class NetworkGameSeam : public GameStartSeam {
public:
    int32_t GetSessionMode() override { return 3; }
};

int Fail(const char* what) {
    std::fprintf(stderr, "game_peer: %s\n", what);
    return 1;
}

uint32_t CountLiving(int32_t player) {
    uint32_t n = 0;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
        n += !p->IsDeadOrDying();
    return n;
}

// The local side's living units sent at the other side's first living unit, as a player would
// by selecting them and right-clicking the enemy.
void OrderAttack(int32_t local) {
    const int32_t enemy = local == 0 ? 1 : 0;
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pTarget = gUnitManager.GetFirstPlayerUnit(enemy, cursor);
    while (pTarget && pTarget->IsDeadOrDying()) pTarget = gUnitManager.GetNextPlayerUnit(enemy, cursor);
    if (!pTarget) return;
    gNetCommands.WriteClearUnitSelection();
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying()) gNetCommands.WriteSelectUnit(p->GetHandle());
    gNetCommands.WriteUnitTargetCommand(0, pTarget);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: game_peer --game DIR --setup NAME --log FILE [--join] [--port P] "
                             "[--turns N] [--fast] [--timeout S]\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(o.m_Game.c_str()) != 0) return Fail("the game folder cannot be entered");
    RefreshProgramDirectory();
    testing_support::FastClock fast;
    if (o.m_Fast) platform::SetClockSource(&fast);
    FILE* log = std::fopen(o.m_Log.c_str(), "w");
    if (!log) return Fail("the log cannot be written");

    ConstructGlobalObjects();
    gGameApp = GameApp();
    gAppStateDispatcher = AppStateDispatcher();
    PlatformWindow* pWindow = CreateGameWindow(nullptr);
    if (!pWindow) return Fail("no window");
    platform::WindowMessage message{};
    while (platform::PeekWindowMessage(pWindow, message)) {
    }
    gGameApp = GameApp();
    const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
    platform::SendWindowMessage(pWindow, activate);
    if (gDatLoader.Load(K_String("Kaidomar.Dat")) != 1) return Fail("Kaidomar.Dat does not load");
    LoadPlayerRules(gDatLoader, gPlayerManager);
    K_ArchiveNode* pArchive = K_ArchiveRegistry::Open(u"models\\Models.V2E", 1, 0);
    if (!pArchive) return Fail("the models archive does not open");
    K_List<K_ArchiveNode*> archives;
    archives.Init(1, 1);
    archives.AddTail(pArchive);
    K_Random first, second;
    ModelSystem models;
    if (models.Init(&first, &second, K_String("Models"), 0) != 1) return Fail("no model system");
    if (RegisterGameModels(gDatLoader, models, &archives).m_Failed) return Fail("a game model does not load");
    if (!gOrderManager.Init() || !gUnitManager.Init() || !gObjectManager.Init() || !gBuildingManager.Init() ||
        !gProjectileManager.Init())
        return Fail("a manager does not start");
    NetworkGameSeam seam;
    SetGameStartSeam(&seam);

    // The set-up both sides play: the record's, with slot 1 a second human player.
    K_File file;
    GameSetupHeader header;
    K_String setupName;
    setupName.SetNarrow(o.m_Setup.c_str());
    const std::u16string setupPath(o.m_Setup.begin(), o.m_Setup.end()); // a plain ASCII name
    if (file.Open(setupPath.c_str()) != 1 || ReadGameSetupHeader(file, 14, header) != 1)
        return Fail("the set-up record does not read");
    file.Close();
    gGameSetup.Reset();
    if (ApplyGameSetupHeader(header, 14, setupName, gGameSetup) != 1) return Fail("the set-up record is refused");
    gGameSetup.m_Slots[1].m_State = kSlotHuman;
    const GameSetup planned = gGameSetup;
    gGameSetup.m_LobbyReturn = o.m_Join ? 2 : 1;
    if (o.m_Join) {
        const uint8_t kLoopback[4] = {127, 0, 0, 1};
        gGameSetup.m_HostAddress.SetIpv4(kNetTransportUDP, kLoopback, 7175);
    }
    if (!gGameSession.Start(o.m_Join ? o.m_Port : 0) || !gGameSession.Host())
        return Fail("the session did not start");
    if (!o.m_Join) gGameSession.UpdateDescription(); // what the joiner's search reads
    gGameApp.SetState(kAppStateFrontEnd);

    const uint32_t deadline = K_GetTickCount() + o.m_TimeoutSeconds * (o.m_Fast ? 10000 : 1000);
    int startWritten = 0, started = 0, ordered = 0;
    uint32_t joinedAtNetTurn = 0, logged = 0;
    while (int32_t(deadline - K_GetTickCount()) > 0 && logged < o.m_Turns) {
        if (o.m_Join && gGameSession.IsJoinActive()) {
            gGameSession.Pump(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        gAppStateDispatcher.Run();
        if (!started) {
            // The host starts a few net turns after the joiner is in the session.
            if (!o.m_Join && !startWritten && gGameSession.IsPlayerInSession(1)) {
                const uint32_t netTurn = uint32_t(gGameSession.GetNetTurn());
                if (!joinedAtNetTurn) joinedAtNetTurn = netTurn;
                if (netTurn > joinedAtNetTurn + 3) {
                    gNetCommands.WriteStartGame();
                    startWritten = 1;
                }
            }
            if (gGameSetup.m_StartNetTurn != 0 && gGameApp.GetState() == kAppStateFrontEnd) {
                // Whatever the lobby messages changed, both sides start the planned game.
                const uint32_t startNetTurn = gGameSetup.m_StartNetTurn;
                const int32_t role = gGameSetup.m_LobbyReturn;
                const NetAddress host = gGameSetup.m_HostAddress;
                gGameSetup = planned;
                gGameSetup.m_StartNetTurn = startNetTurn;
                gGameSetup.m_LobbyReturn = role;
                gGameSetup.m_HostAddress = host;
                if (StartGame() != 1) return Fail("the game did not start");
                started = 1;
                std::fprintf(log, "start %u local %d\n", startNetTurn, gGameSession.GetLocalPlayerIndex());
            }
        } else {
            if (gGameApp.GetState() != kAppStateGameRunning) return Fail("the game stopped running");
            if (!ordered && gTurns.GetGameTurn() >= 5) {
                std::fprintf(log, "armies %u %u\n", CountLiving(0), CountLiving(1));
                OrderAttack(gGameSession.GetLocalPlayerIndex());
                ordered = 1;
            }
            while (logged < o.m_Turns && logged + 1 <= gSyncChecksumRing.GetLastTurn()) {
                ++logged;
                std::fprintf(log, "turn %u sync %08x\n", logged, gSyncChecksumRing.Get(logged));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // What is left of each side: the fight has to have happened the same way on both.
    for (int32_t player = 0; player < 2; ++player) {
        int64_t health = 0;
        uint32_t living = 0;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (!p->IsDeadOrDying()) {
                ++living;
                health += p->m_Health;
            }
        std::fprintf(log, "player %d living %u health %lld\n", player, living, (long long)health);
    }
    std::fclose(log);
    if (logged < o.m_Turns) std::fprintf(stderr, "game_peer: %u of %u game turns before the time ran out\n", logged, o.m_Turns);

    EndGame();
    gGameSession.Leave();
    gGameSession.Close();
    SetGameStartSeam(nullptr);
    gProjectileManager.Shutdown();
    gBuildingManager.Shutdown();
    gObjectManager.Shutdown();
    gUnitManager.Shutdown();
    gOrderManager.Shutdown();
    models.Shutdown();
    archives.Release();
    K_ArchiveRegistry::Release(pArchive);
    UnitModel::ClearDefinitions();
    BuildingModel::ClearDefinitions();
    gDatLoader.Clear();
    DestroyGameWindow();
    DestroyGlobalObjects();
    platform::SetClockSource(nullptr);
    return logged < o.m_Turns ? 1 : 0;
}
