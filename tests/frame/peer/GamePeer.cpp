// A headless player of a network game for process tests: the game's own start-up pieces, game
// session, turns and simulation on a demo game folder, over real UDP sockets on 127.0.0.1. The
// host opens the game, waits for the joiner, starts it; each side orders its army against the
// other's first unit; every game turn's sync value is logged, so two peers that agree log the
// same lines.
//
//   game_peer --game DIR --setup NAME --log FILE [--join] [--port P] [--turns N] [--fast]
//             [--timeout S] [--players N]
// NAME is a set-up record in DIR (kdata record build gamesetup); slots 1 to N-1 (N 2..4,
// default 2) become the joiners' human slots, each side attacking the next. The host always
// uses the game's port, 7175; --join joins it from port P. --fast runs every clock ten times
// faster; the time-out counts real seconds. Exit code 0 when N game turns were logged, 1 on a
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
    int m_Players = 2; // human slots 0..m_Players-1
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
        else if (a == "--players") o.m_Players = std::atoi(next);
        else return 0;
    }
    return !o.m_Game.empty() && !o.m_Setup.empty() && !o.m_Log.empty() && o.m_Players >= 2 &&
           o.m_Players <= 4;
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
void OrderAttack(int32_t local, int players) {
    const int32_t enemy = (local + 1) % players;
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
                             "[--turns N] [--fast] [--timeout S] [--players N]\n");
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
    for (int slot = 1; slot < o.m_Players; ++slot) {
        GameSetupSlot& s = gGameSetup.m_Slots[slot];
        if (slot >= 2) {
            s = gGameSetup.m_Slots[0];
            s.m_Colour = uint16_t(slot);
        }
        s.m_InUse = 1;
        s.m_State = kSlotHuman;
    }
    gGameSetup.m_PlayerSlots = uint16_t(o.m_Players); // the used slots, as the host's lobby has them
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
        // GAME_PEER_DEBUG set: the session's state every five seconds (of the game's clock).
        static uint32_t s_Report = 0;
        if (std::getenv("GAME_PEER_DEBUG") && K_GetTickCount() - s_Report > 5000) {
            s_Report = K_GetTickCount();
            std::fprintf(stderr, "game_peer: state %d net turn %d local %d start %u join state %d game turn %u\n",
                         gGameApp.GetState(), gGameSession.GetNetTurn(), gGameSession.GetLocalPlayerIndex(),
                         gGameSetup.m_StartNetTurn, gGameSession.GetJoinState(), gTurns.GetGameTurn());
        }
        if (!started) {
            // The host starts once the joiners are in the session and the lobby told them everything.
            int joined = 1;
            for (int slot = 1; slot < o.m_Players; ++slot) joined &= gGameSession.IsPlayerInSession(slot) != 0;
            if (!o.m_Join && !startWritten && joined) {
                const uint32_t netTurn = uint32_t(gGameSession.GetNetTurn());
                if (!joinedAtNetTurn) joinedAtNetTurn = netTurn;
                if (netTurn > joinedAtNetTurn + 15) { // past the lobby refresh for the last joiner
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
                std::fflush(log); // a test watching for the start sees it at once
            }
        } else {
            if (gGameApp.GetState() != kAppStateGameRunning) return Fail("the game stopped running");
            if (!ordered && gTurns.GetGameTurn() >= 5) {
                std::fprintf(log, "armies");
                for (int32_t player = 0; player < o.m_Players; ++player) std::fprintf(log, " %u", CountLiving(player));
                std::fprintf(log, "\n");
                OrderAttack(gGameSession.GetLocalPlayerIndex(), o.m_Players);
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
    for (int32_t player = 0; player < o.m_Players; ++player) {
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
