// Arbitrary bytes as a level file that another player sends to this one: the host of a session
// on the in-process network offers them, the joiner accepts them into its "Levels" folder and
// takes them in chunks over a connection that loses and repeats datagrams as the first byte
// says; then the joiner reads the file as the game reads a level it got (its header for the
// set-up's lists, then the whole load). What arrives is either the file as sent or nothing at
// all (no partial file, no temporary left); the reads may refuse it, nothing may read or write
// out of bounds, leak or hang, and every pool message is back after each input.
#include "K_Network/MessagePool.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "session/SessionPTP.h"
#include "world/LevelMap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace received_level_fuzz {

void Check(bool condition) {
    if (!condition) std::abort();
}

NetAddress Loopback(uint16_t port) {
    NetAddress address;
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    address.SetIpv4(kNetTransportUDP, kLoopback, port);
    return address;
}

std::string EnginePath(const std::string& native) {
    std::string engine = native;
    for (char& c : engine)
        if (c == '/') c = '\\';
    return engine;
}

struct Player {
    explicit Player(uint16_t port) {
        m_Pool.Init(1024, 256, 0);
        SessionSettings s;
        s.m_pPool = &m_Pool;
        s.m_ApplicationId = 1;
        s.m_ApplicationVersion = 1;
        s.m_Pumper.m_Transport = kNetTransportUDP;
        s.m_Pumper.m_Port = port;
        s.m_Pumper.m_ConnectTimeout = 60000;
        s.m_Pumper.m_RetryInterval = 500;
        Check(m_Session.Create(s) == 1);
    }
    MessagePool m_Pool;
    SessionPTP m_Session;
};

// Two players in one session, built once: every input is one more file between them.
struct Pair {
    Pair() : m_Network(3) {
        platform::SetClockSource(&m_Clock);
        platform::SetSocketProvider(&m_Network);
        m_Clock.SetMilliseconds(100000);
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ReceivedLevelFuzz-XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr);
        m_Folder = pattern;
        std::filesystem::create_directories(m_Folder + "/Levels");
        m_pHost = new Player(7400);
        m_pJoiner = new Player(7401);
        SessionHostParams host;
        host.m_PlayerDataLength = 4;
        host.m_pPlayerData = "host";
        Check(m_pHost->m_Session.Host(host) == 1);
        SessionJoinParams join;
        join.m_HostAddress = Loopback(7400);
        join.m_SessionInstance = m_pHost->m_Session.GetSessionInstance();
        join.m_PlayerDataLength = 4;
        join.m_pPlayerData = "join";
        Check(m_pJoiner->m_Session.Join(join) == 1);
        for (int i = 0; i < 2000 && m_pJoiner->m_Session.GetState() != kSessionInSession; ++i) Step(10);
        Step(10, 100);
        Check(m_pHost->m_Session.GetPlayerState(1) == kPlayerACT);
        std::atexit([] { std::filesystem::remove_all(Get().m_Folder); });
    }
    static Pair& Get() {
        static Pair* s_pPair = new Pair();
        return *s_pPair;
    }
    // The lockstep's part: turns sent a little ahead and every completed turn taken, as a game
    // in its set-up screen does while a level comes in.
    static void Play(Player& player) {
        SessionPTP& session = player.m_Session;
        if (session.GetState() != kSessionInSession) return;
        while (session.GetLastSentTurn() == kNoTurn ||
               int32_t(session.GetLastSentTurn() - session.GetCurrentTurn()) < 2)
            if (!session.SendTurnData("t", 1)) break;
        NetMessage* taken[kSessionMaxSlots];
        while (session.GetNextTurn(taken, kSessionMaxSlots)) {
        }
    }
    void Step(uint32_t milliseconds, int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            m_Clock.Advance(milliseconds);
            for (Player* player : {m_pHost, m_pJoiner}) {
                player->m_Session.Update(1);
                Play(*player);
                int sender = 0;
                while (NetMessage* message = player->m_Session.ReceiveMessage(&sender))
                    player->m_Pool.Release(message);
            }
        }
    }

    platform::ManualClock m_Clock;
    platform::LossyTransport m_Network;
    std::string m_Folder;
    Player* m_pHost = nullptr;
    Player* m_pJoiner = nullptr;
};

void TakeOffer(FileTransfer& transfer, void* context) {
    *static_cast<uint32_t*>(context) = transfer.m_FileId;
}

std::string ReadNative(const std::string& path) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

} // namespace received_level_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace received_level_fuzz;
    if (size < 1 || size > 8192) return 0;
    Pair& pair = Pair::Get();
    platform::LossyTransport::Faults faults;
    faults.m_DropPercent = data[0] & 15;
    faults.m_DuplicatePercent = (data[0] >> 4) & 7;
    pair.m_Network.SetFaults(faults);
    const std::string sent(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string source = pair.m_Folder + "/Sent.rnw";
    const std::string target = pair.m_Folder + "/Levels/Sent.rnw";
    {
        FILE* file = std::fopen(source.c_str(), "wb");
        Check(file != nullptr);
        Check(sent.empty() || std::fwrite(sent.data(), 1, sent.size(), file) == sent.size());
        std::fclose(file);
    }
    K_String sourcePath, targetPath;
    sourcePath.SetNarrow(EnginePath(source).c_str());
    targetPath.SetNarrow(EnginePath(target).c_str());
    Check(pair.m_pHost->m_Session.OfferFile(1, sourcePath.GetWide(), 0) == 1);
    uint32_t offered = 0xFFFFFFFF;
    for (int i = 0; i < 400 && offered == 0xFFFFFFFF; ++i) {
        pair.Step(10);
        pair.m_pJoiner->m_Session.ForEachOffer(TakeOffer, &offered);
    }
    if (offered != 0xFFFFFFFF) {
        Check(pair.m_pJoiner->m_Session.AcceptFile(offered, targetPath.GetWide()) == 1);
        for (int i = 0; i < 200000; ++i) {
            uint32_t offers = 0, receiving = 0, sending = 0;
            pair.m_pJoiner->m_Session.GetFileCounts(&offers, &receiving, nullptr);
            pair.m_pHost->m_Session.GetFileCounts(nullptr, nullptr, &sending);
            if (!offers && !receiving && !sending) break;
            pair.Step(1);
        }
    }
    // The network is made whole again for the next input's offer.
    pair.m_Network.SetFaults(platform::LossyTransport::Faults());
    uint32_t offers = 0, receiving = 0, sending = 0;
    pair.m_pJoiner->m_Session.GetFileCounts(&offers, &receiving, nullptr);
    pair.m_pHost->m_Session.GetFileCounts(nullptr, nullptr, &sending);
    Check(!receiving && !sending); // every transfer ends, one way or the other
    for (const auto& entry : std::filesystem::directory_iterator(pair.m_Folder + "/Levels"))
        Check(entry.path().filename() == "Sent.rnw"); // no temporary left beside it
    if (std::filesystem::exists(target)) {
        Check(ReadNative(target) == sent); // the file as sent, or none
        LevelMap map;
        map.ReadHeader(targetPath);
        map.Clear();
        if (map.Load(targetPath)) map.GetTerrain();
        map.Clear();
        std::filesystem::remove(target);
    }
    std::filesystem::remove(source);
    return 0;
}
