// Arbitrary bytes as lobby messages and direct messages. The first byte picks the road: 0 a
// lobby area from the session's host, 1 from another player (who may set only its own slot),
// 2 a direct message to the host, 3 to a player. A refused area reports why; whatever is read,
// the set-up keeps the values game set-up relies on, and nothing reads out of bounds.
#include "buildings/GameSetup.h"
#include "k_standard/K_Refusal.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A buffer that sends itself when full, as the session does.
class BufferSession : public GameSessionSeam {
public:
    NetCommands* m_pCommands = nullptr;
    int SendTurn() override {
        m_pCommands->Clear();
        return 1;
    }
};

class Session : public LobbySessionSeam {
public:
    int m_Local = 0;
    int IsHost() override { return m_Local == 0; }
    int GetHostPlayer() override { return 0; }
    int GetLocalPlayer() override { return m_Local; }
    int IsPlayerInSession(int slot) override { return slot == 0 || slot == 3 || slot == 5; }
    int SendDirect(int player, const uint8_t*, uint32_t length) override {
        if (player < 0 || player > 9 || length > kDirectMessageMaxRead) std::abort();
        return 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NetCommands* s_pCommands = new NetCommands;
    static BufferSession* s_pBuffer = new BufferSession;
    static Session* s_pSession = new Session;
    static LobbySeam* s_pLobby = new LobbySeam;
    s_pBuffer->m_pCommands = s_pCommands;
    s_pCommands->SetSession(s_pBuffer);
    s_pCommands->SetLobbySession(s_pSession);
    s_pCommands->SetLobby(s_pLobby);
    if (size < 1) return 0;
    const uint32_t road = data[0] & 3;
    gGameSetup.Reset();
    gGameSetup.m_Password = "lotus";
    s_pCommands->Clear();
    K_ClearLastRefusal();
    if (road < 2) {
        s_pSession->m_Local = 3;
        s_pCommands->SetSender(road == 0 ? 0 : 3);
        const int read = s_pCommands->ExecuteLobbyArea(data + 1, uint32_t(size - 1), "fuzz", 0);
        if (!read && K_GetLastRefusal().empty()) std::abort();
    } else {
        s_pSession->m_Local = road == 2 ? 0 : 3;
        s_pCommands->ReadDirectMessage(3, data + 1, uint32_t(size - 1));
    }
    for (const GameSetupSlot& s : gGameSetup.m_Slots) {
        if (s.m_Colour >= kGameSetupColourCount || s.m_Team > kGameSetupMaxTeam || s.m_State > kSlotHuman)
            std::abort();
        if (s.m_Clan != 0 && s.m_Clan != 2 && s.m_Clan != 3 && s.m_Clan != 5) std::abort();
    }
    uint32_t used = 0;
    s_pCommands->GetContents(&used);
    if (used > kCommandBufferSize) std::abort();
    s_pCommands->SetSender(-1);
    return 0;
}
