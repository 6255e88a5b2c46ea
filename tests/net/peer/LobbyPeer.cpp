// A headless player of a network game for process tests: its own game session, turn driver and
// command buffer on real UDP sockets, the lobby run by a script of writer calls, then the game's
// net turns with a scripted game command per turn and the game turns they give. Every dispatched
// net turn of the game is logged with a hash of the commands executed in it (in slot order), and
// every game turn with its sync value (the commands executed so far stand for the simulation's
// state), so two peers that agree log the same lines.
//
//   lobby_peer --port P [--join HOSTPORT] --log FILE [--turns N] [--fast] [--timeout S]
//              [--drop PERCENT --seed S] [--password TEXT] [--script "op op ..."]
//              [--leave N | --vanish N]
// --password protects the host's game, or is the joiner's answer to the host's question;
// --fast runs every clock ten times faster; --drop loses that share of the datagrams sent (and
// doubles half as many), drawn from the seed. The host's P is the game's port (7175 in the game).
// The log's first line says "hosting" once the host's session is up, or "joined local N" once
// a joiner's join is done: the test starts the next program then.
// --leave N leaves the game politely after N game net turns (logging "left after MS" with the
// leave's duration on the session clock; with --fast its limit is ten times the game's, the same
// real time) and exits 0; --vanish N ends the process at once after N, saying nothing to the
// others, with exit code 3 (as if killed).
// Ops, one per net turn before the game, in order:
//   name:TEXT team:N clan:N colour:N    this player's slot (its lobby messages)
//   kind:SLOT:K                         a slot's kind (the host's)
//   used:N                              the used-slot count (the host's)
//   players:N                           wait until N slots hold named human players
//   wait:N                              wait N net turns
//   start                               the start message (the host's)
// Exit code 0 when N game net turns were logged, 1 on a failure (named on stderr).
#include "buildings/GameSetup.h"
#include "K_Network/NetAddress.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "session/GameSession.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "support/FastClock.h"
#include "world/GameTimer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The system's sockets with seeded faults: each datagram sent is dropped at the given rate,
// or sent twice at half that rate (the reliable layer must hide both).
class FaultySocket : public platform::UdpSocket {
public:
    FaultySocket(platform::UdpSocket* pInner, uint32_t percent, uint32_t seed)
        : m_pInner(pInner), m_Percent(percent), m_Random(seed) {}
    ~FaultySocket() override { delete m_pInner; }
    platform::SockStatus SendTo(const void* data, uint32_t length, const platform::Ipv4Endpoint& to,
                                int* error) override {
        const uint32_t draw = uint32_t(m_Random() % 200);
        if (draw < 2 * m_Percent) return platform::SockStatus::Ok;
        if (draw < 3 * m_Percent) m_pInner->SendTo(data, length, to, error);
        return m_pInner->SendTo(data, length, to, error);
    }
    platform::SockStatus RecvFrom(void* buffer, uint32_t capacity, uint32_t* length,
                                  platform::Ipv4Endpoint* from, int* error) override {
        return m_pInner->RecvFrom(buffer, capacity, length, from, error);
    }
    uint32_t RecvBatch(platform::RecvSlot* slots, uint32_t count, platform::SockStatus* status,
                       int* error) override {
        return m_pInner->RecvBatch(slots, count, status, error);
    }
    int GetLocalPort(uint16_t* port, int* error) override { return m_pInner->GetLocalPort(port, error); }

private:
    platform::UdpSocket* m_pInner;
    uint32_t m_Percent;
    std::mt19937 m_Random;
};

class FaultySockets : public platform::SocketProvider {
public:
    FaultySockets(uint32_t percent, uint32_t seed) : m_Percent(percent), m_Seed(seed) {}
    platform::UdpSocket* OpenUdp(uint16_t port, uint32_t bufferBytes, int* error) override {
        platform::SocketProvider* self = platform::SetSocketProvider(nullptr);
        platform::UdpSocket* p = platform::OpenUdpSocket(port, bufferBytes, error);
        platform::SetSocketProvider(self);
        return p ? new FaultySocket(p, m_Percent, m_Seed++) : nullptr;
    }

private:
    uint32_t m_Percent;
    uint32_t m_Seed;
};

NetAddress Loopback(uint16_t port) {
    NetAddress address;
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    address.SetIpv4(kNetTransportUDP, kLoopback, port);
    return address;
}

struct Options {
    uint16_t m_Port = 7175;
    uint16_t m_JoinPort = 0; // 0: host
    std::string m_Log;
    uint32_t m_Turns = 300;
    int m_Fast = 0;
    uint32_t m_TimeoutSeconds = 60;
    uint32_t m_DropPercent = 0; // socket faults, seeded
    uint32_t m_Seed = 1;
    std::string m_Password; // the host's game password, or the joiner's typed one
    std::vector<std::string> m_Script;
    uint32_t m_LeaveAfter = 0;
    uint32_t m_VanishAfter = 0;
};

class PeerGame : public SessionGameSeam {
public:
    explicit PeerGame(const Options& o) : m_Options(o) {}
    int GetNetworkRole() override { return m_Options.m_JoinPort ? 2 : 1; }
    int GetConnectionType() override { return 3; }
    int GetJoinAddress(NetAddress* pAddress) override {
        *pAddress = Loopback(m_Options.m_JoinPort);
        return 1;
    }
    const char* GetText(uint32_t id) override {
        // Not "T" + std::to_string(id): GCC 12 at -O3 warns of an overlap that cannot happen.
        char text[16];
        std::snprintf(text, sizeof text, "T%u", unsigned(id));
        m_Text = text;
        return m_Text.c_str();
    }
    void ReturnToFrontEnd() override { m_BackToFrontEnd = 1; }
    // The join machine's and the session's texts, for whoever reads the program's errors.
    void ShowDialog(int layout, const char* text) override {
        std::fprintf(stderr, "lobby_peer: dialog %d %s\n", layout, text);
    }
    void SetDialogText(const char* text) override {
        std::fprintf(stderr, "lobby_peer: dialog text %s\n", text);
    }
    int PlayerExists(int) override { return 1; }
    // The description discovery hands out: what a joiner needs to see room in the game.
    int GetDescriptionFields(SessionDescriptionFields* f) override {
        f->m_ConnectionType = 3;
        f->m_VersionText = "1.50q";
        f->m_GameName = "peer game";
        f->m_LevelName = "peer level";
        f->m_PlayingPlayers = int(gGameSetup.CountPlayers());
        f->m_Capacity = 8;
        return 1;
    }
    int ResetLeftSlot(int player) override {
        if (player >= 0 && player < kGameSetupSlotCount) gGameSetup.m_Slots[player].Reset();
        return 0;
    }

    const Options& m_Options;
    std::string m_Text;
    int m_BackToFrontEnd = 0;
};

class PeerFrame : public TurnFrameSeam {
public:
    int IsNetworkGame() override { return 1; }
    int GetStartNetTurn() override { return int(gGameSetup.m_StartNetTurn); }
    uint32_t GetSetupSpeed() override { return 4; }
    // The front end until the game starts, then the running game (its net turns wait for the
    // game turns they give).
    int GetApplicationState() override { return m_pSession && m_pSession->IsInGame() ? 1 : 0; }

    GameSession* m_pSession = nullptr;
};

// The lobby's front end: the profile is the script's, the start is taken at once.
class PeerLobby : public LobbySeam {
public:
    int GetLocalProfile(LobbyProfile* p) override {
        p->m_Name = m_Name.c_str();
        p->m_Team = m_Team;
        p->m_Clan = m_Clan;
        p->m_Colour = m_Colour;
        return 1;
    }
    uint32_t GetFrontEndSlotType() override { return 3; }
    void StartGame(uint32_t turn) override { m_StartTurn = turn; }

    std::string m_Name = "peer";
    uint32_t m_Team = 2, m_Clan = 0, m_Colour = 0;
    uint32_t m_StartTurn = 0;
};

// Every executed game command folds into the hash of its net turn and into the game's hash,
// which stands for the simulation's state in the sync values.
uint64_t s_TurnHash = 1469598103934665603ull;
uint64_t s_GameHash = 1469598103934665603ull;
uint32_t s_Executed = 0;
void Fold(uint64_t value) {
    s_TurnHash = (s_TurnHash ^ value) * 1099511628211ull;
    s_GameHash = (s_GameHash ^ value) * 1099511628211ull;
}

// The game turn's steps: the commands executed so far are the state the sync values sum, and
// each game turn logs the value stored for the one before ("gameturn T sync V"), so peers that
// apply the same commands at the same game turns log the same lines.
class PeerUpdates : public TurnUpdateSeam {
public:
    PeerUpdates(const Turns& turns, const SyncChecksumRing& ring) : m_Turns(turns), m_Ring(ring) {}
    void UpdateFOW() override {
        const uint32_t previous = m_Turns.GetGameTurn() - 1;
        if (m_pLog && previous > 0)
            std::fprintf(m_pLog, "gameturn %u sync %08x\n", previous, m_Ring.Get(previous));
    }
    uint32_t ComputeUnitChecksum() override { return uint32_t(s_GameHash); }
    uint32_t ComputeBuildingChecksum() override { return uint32_t(s_GameHash >> 32); }

    const Turns& m_Turns;
    const SyncChecksumRing& m_Ring;
    std::FILE* m_pLog = nullptr;
};
int FoldCommand(const uint8_t* pRecord, int sender) {
    const uint32_t id = (uint32_t(pRecord[0]) | uint32_t(pRecord[1]) << 8) & kNetCommandIdMask;
    Fold(uint64_t(sender) << 32 | id);
    for (uint32_t i = 0; i < GetNetCommandSize(id); ++i) Fold(pRecord[i]);
    ++s_Executed;
    return 1;
}

int ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--fast") {
            o.m_Fast = 1;
            continue;
        }
        if (!next) return 0;
        ++i;
        if (a == "--port") o.m_Port = uint16_t(std::atoi(next));
        else if (a == "--join") o.m_JoinPort = uint16_t(std::atoi(next));
        else if (a == "--log") o.m_Log = next;
        else if (a == "--turns") o.m_Turns = uint32_t(std::atoi(next));
        else if (a == "--timeout") o.m_TimeoutSeconds = uint32_t(std::atoi(next));
        else if (a == "--drop") o.m_DropPercent = uint32_t(std::atoi(next));
        else if (a == "--seed") o.m_Seed = uint32_t(std::atoi(next));
        else if (a == "--password") o.m_Password = next;
        else if (a == "--leave") o.m_LeaveAfter = uint32_t(std::atoi(next));
        else if (a == "--vanish") o.m_VanishAfter = uint32_t(std::atoi(next));
        else if (a == "--script") {
            std::istringstream words(next);
            for (std::string op; words >> op;) o.m_Script.push_back(op);
        } else return 0;
    }
    return !o.m_Log.empty();
}

int CountNamedHumans() {
    int n = 0;
    for (const GameSetupSlot& s : gGameSetup.m_Slots)
        if (s.m_InUse && s.m_State == kSlotHuman && !s.m_Name.IsEmpty()) ++n;
    return n;
}

// One op of the lobby script; 1 when it is done (the next one runs at the next net turn).
// The slot ops change the profile too: the host's introduction request is answered from it.
int RunOp(const std::string& op, NetCommands& c, PeerLobby& lobby, int local, uint32_t& waited) {
    const size_t colon = op.find(':');
    const std::string name = op.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : op.substr(colon + 1);
    const uint32_t n = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
    if (name == "name") {
        K_String text;
        text.SetNarrow(value.c_str()); // plain text, never a format
        lobby.m_Name = value;
        c.WriteSlotName(local, text);
    }
    else if (name == "team") lobby.m_Team = n, c.WriteSlotTeam(local, n);
    else if (name == "clan") lobby.m_Clan = n, c.WriteSlotClan(local, n, 0);
    else if (name == "colour") lobby.m_Colour = n, c.WriteSlotColour(local, n);
    else if (name == "used") c.WriteUsedSlotCount(n);
    else if (name == "kind") {
        const size_t second = value.find(':');
        c.WriteSlotKind(std::atoi(value.c_str()), uint32_t(std::atoi(value.c_str() + second + 1)));
    } else if (name == "players") return CountNamedHumans() >= int(n);
    else if (name == "wait") return ++waited > n ? (waited = 0, 1) : 0;
    else if (name == "start") c.WriteStartGame();
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: lobby_peer --port P [--join HOSTPORT] --log FILE [--turns N] "
                             "[--fast] [--timeout S] [--drop PERCENT --seed S] [--script \"op ...\"]\n");
        return 2;
    }
    testing_support::FastClock fast;
    if (o.m_Fast) platform::SetClockSource(&fast);
    FaultySockets faulty(o.m_DropPercent, o.m_Seed);
    if (o.m_DropPercent) platform::SetSocketProvider(&faulty);
    FILE* log = std::fopen(o.m_Log.c_str(), "w");
    if (!log) return 1;

    gGameSetup.Reset();
    gGameSetup.m_LobbyReturn = o.m_JoinPort ? 2 : 1;
    if (!o.m_Password.empty()) {
        gGameSetup.m_Password = o.m_Password.c_str();
        gGameSetup.m_PasswordFlag = o.m_JoinPort ? 0 : 1;
    }
    PeerGame game(o);
    PeerFrame frame;
    PeerLobby lobby;
    K_Clock realTime;
    GameTimer gameTimer(realTime);
    SyncChecksumRing ring;
    Turns turns(realTime, gameTimer, ring);
    NetCommands commands;
    GameSession session(commands, ring, turns);
    session.SetGame(&game);
    session.SetFrame(&frame);
    frame.m_pSession = &session;
    turns.SetSession(&session);
    turns.SetFrame(&frame);
    PeerUpdates updates(turns, ring);
    turns.SetUpdates(&updates);
    updates.m_pLog = log;
    commands.SetSession(&session);
    commands.SetLobby(&lobby);
    for (uint32_t id = 0; id < kNetCommandCount; ++id) commands.SetExecutor(id, FoldCommand);

    session.SetGamePort(o.m_JoinPort ? o.m_JoinPort : o.m_Port);
    // The join's search on the fast clock keeps its real four seconds: a tenth of them is
    // overrun whenever a loaded machine leaves the program or the host unscheduled that long.
    if (o.m_Fast) session.SetJoinSearchTime(10 * 4000);
    const auto began = std::chrono::steady_clock::now();
    if (!session.Start(o.m_Port) || !session.Host()) {
        std::fprintf(stderr, "lobby_peer: the session did not start\n");
        return 1;
    }
    if (!o.m_JoinPort) {
        // The host's own slot, as its staging page fills it before anyone joins.
        gGameSetup.m_Slots[0].m_InUse = 1;
        gGameSetup.m_Slots[0].m_State = kSlotHuman;
        session.UpdateDescription();
        // What the test waits for before it starts the first joiner.
        std::fprintf(log, "hosting\n");
        std::fflush(log);
    }
    const uint32_t deadline = K_GetTickCount() + o.m_TimeoutSeconds * (o.m_Fast ? 10000 : 1000);
    size_t nextOp = 0;
    uint32_t waited = 0, lastNetTurn = 0, logged = 0;
    uint32_t lastGameNetTurn = 0;
    int joinState = -1;
    while (int32_t(deadline - K_GetTickCount()) > 0) {
        if (game.m_BackToFrontEnd || !session.IsStarted()) {
            std::fprintf(stderr, "lobby_peer: back to the front end\n");
            break;
        }
        // The join's steps with their real times, for whoever reads a failed run's errors.
        if (o.m_JoinPort && session.GetJoinState() != joinState) {
            joinState = session.GetJoinState();
            const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - began);
            std::fprintf(stderr, "lobby_peer: join state %d after %lld real ms\n", joinState,
                         (long long)real.count());
        }
        if (o.m_JoinPort && session.IsJoinActive()) {
            session.Pump(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // What the test waits for before it starts the next joiner.
            if (session.GetJoinState() == kJoinDone) {
                std::fprintf(log, "joined local %d\n", session.GetLocalPlayerIndex());
                std::fflush(log);
            }
            continue;
        }
        const uint32_t now = K_GetTickCount();
        turns.PumpNetTurn(now);
        // The game's pass: a game turn whenever one is due, as the running program does.
        if (session.IsInGame() && turns.IsGameTurnDue(now)) turns.RunGameTurn(now);
        const uint32_t netTurn = uint32_t(session.GetNetTurn());
        if (netTurn != lastNetTurn) {
            lastNetTurn = netTurn;
            const int local = session.GetLocalPlayerIndex();
            const uint32_t start = gGameSetup.m_StartNetTurn;
            if (!start && nextOp < o.m_Script.size() && local >= 0 &&
                RunOp(o.m_Script[nextOp], commands, lobby, local, waited))
                ++nextOp;
            // The net turn just dispatched: logged once the game's turns run.
            if (start && netTurn > start && netTurn - 1 != lastGameNetTurn) {
                lastGameNetTurn = netTurn - 1;
                std::fprintf(log, "netturn %u hash %016llx commands %u\n", netTurn - 1,
                             (unsigned long long)s_TurnHash, s_Executed);
                s_TurnHash = 1469598103934665603ull;
                s_Executed = 0;
                if (++logged >= o.m_Turns || logged == o.m_LeaveAfter) break;
                if (logged == o.m_VanishAfter) {
                    std::fclose(log);
                    std::_Exit(3);
                }
            }
            // A scripted command each game turn: a move to a point of this player and turn.
            if (session.IsInGame()) commands.WriteMoveCommand(0, float(local * 1000 + netTurn % 97), float(netTurn));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The set-up as this peer sees it, for the test to compare.
    for (int slot = 0; slot < kGameSetupPlayingSlots; ++slot) {
        const GameSetupSlot& s = gGameSetup.m_Slots[slot];
        const char* name = s.m_Name.GetNarrow();
        std::fprintf(log, "slot %d inuse %u kind %u name %s team %u/%u clan %u colour %u state %u\n",
                     slot, s.m_InUse, s.m_State, name ? name : "-", s.m_SlotWord, s.m_Difficulty,
                     s.m_Clan, s.m_Colour, s.m_Team);
    }
    std::fprintf(log, "start %u used %u local %d\n", gGameSetup.m_StartNetTurn,
                 gGameSetup.m_PlayerSlots, session.GetLocalPlayerIndex());
    // The leave waits for the others to reach its turn: on the fast clock its limit would be a
    // real second, which the others on a busy machine can overrun.
    if (o.m_Fast) session.SetLeaveWait(10 * kLeaveWait);
    const uint32_t leaving = K_GetTickCount();
    session.Leave();
    if (o.m_LeaveAfter) std::fprintf(log, "left after %u\n", K_GetTickCount() - leaving);
    updates.m_pLog = nullptr;
    std::fclose(log);
    session.Close();
    if (o.m_LeaveAfter && logged == o.m_LeaveAfter) return 0;
    if (logged < o.m_Turns) {
        std::fprintf(stderr, "lobby_peer: %u of %u game net turns before the time ran out\n", logged, o.m_Turns);
        return 1;
    }
    return 0;
}
