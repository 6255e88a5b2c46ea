// The lobby pages' session link in the running program: the game session for browsing, hosting
// and joining, the local-network advertisements, pings, and the matchmaking reporter with its
// server settings from the INI file.
#include "frame/FrontEndWiring.h"

#include "K_Matchmaking/K_Matchmaking.h"
#include "K_Network/NetAddress.h"
#include "buildings/GameSetup.h"
#include "frame/GameOptions.h"
#include "frame/GlobalObjects.h"
#include "frame/IniFile.h"
#include "frame/Startup.h"
#include "frontend/FileTransferScreen.h"
#include "frontend/InternetLobbyPage.h"
#include "frontend/LobbyPage.h"
#include "frontend/MatchmakingReporter.h"
#include "frontend/OnlineLobby.h"
#include "session/FileTransfer.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "net/NetGlobals.h"

#include <cstring>
#include <string>
#include <vector>

namespace frontendwiring_lobby_internal {
namespace {

constexpr int32_t kOnlineSessionMode = 5;

// What the four answers read while this machine hosts a reported game.
OnlineLobby::ReportSource sReportSource;

// [Network] DiscoveryAddress: where the local-network lobby looks for games; none broadcasts.
NetAddress sDiscoveryAddress;
int sHasDiscoveryAddress = 0;

void OnPingAnswered(const NetAddress& address, float seconds, void*) {
    LobbyPage* page = OnlineLobby::GetActivePage();
    K_String text;
    if (page && address.ToString(text)) page->OnPingResult(text, seconds);
}

struct AdvertisementWalk {
    LobbySessionLink::AdvertisementSink m_Sink;
    void* m_pContext;
    uint32_t m_Number;
};

void TakeFoundSession(const FoundSession& found, void* context) {
    auto* walk = static_cast<AdvertisementWalk*>(context);
    K_String address, text;
    if (!found.m_Address.ToString(address)) return;
    // The description is text of at most 256 bytes; a missing terminator ends it at the end.
    char bytes[257];
    const uint32_t length = found.m_Length < 256 ? found.m_Length : 256;
    std::memcpy(bytes, found.m_Description, length);
    bytes[length] = 0;
    text.SetNarrow(bytes);
    walk->m_Sink(address, found.m_Address.GetPort(), walk->m_Number++, text, walk->m_pContext);
}

class FrameLobbyLink : public LobbySessionLink {
public:
    int StartNetwork(uint32_t port) override {
        const int started = gGameSession.Start(port);
        if (started) gGameSession.GetSession().SetPingCallback(OnPingAnswered, nullptr);
        return started;
    }
    // The leave waits for the peers only when there are any. A closed session is no longer
    // reported.
    void CloseSession(int polite) override {
        if (polite && gGameSession.IsStarted() && gGameSession.GetPlayersInSession() > 1) gGameSession.Leave();
        gGameSession.Close();
        m_ReportDue = 0;
        gMatchmakingReporter.Stop();
    }
    void ForEachAdvertisement(AdvertisementSink sink, void* context) override {
        if (!gGameSession.IsStarted()) return;
        AdvertisementWalk walk{sink, context, 0};
        if (sHasDiscoveryAddress)
            gGameSession.SetDiscoveryAddress(sDiscoveryAddress);
        else
            gGameSession.ClearDiscoveryAddress();
        gGameSession.BrowseSessions(TakeFoundSession, &walk);
    }
    // The set-up pages start the session (host or join as the set-up says); a join still
    // waiting for its acceptance counts as started. A game hosted on the online path is
    // reported from the host's first heartbeat on, once the lobby has given the set-up its
    // game name and the host's settings: the server lists what it was first told until the
    // next heartbeat, 30 s later.
    int StartSession(int32_t setupMode) override {
        OnlineLobby::SelectSetupMode(setupMode);
        const int started = OnlineLobby::StartSession();
        m_ReportDue = started && setupMode == 0 && gGameOptions.GetSessionMode() == uint32_t(kOnlineSessionMode);
        return started || (setupMode == 1 && OnlineLobby::GetSessionControl().IsWaiting()) ? 1 : 0;
    }
    void RefreshAdvertisement() override { gGameSession.UpdateDescription(); }
    void SetServerPing(int on) override { gGameSession.SetServerPing(on); }
    void SendHeartbeat() override {
        if (m_ReportDue && !gMatchmakingReporter.IsActive()) {
            m_ReportDue = 0;
            StartReporting();
            return;
        }
        gMatchmakingReporter.SendHeartbeat();
    }
    void StopReporting() override {
        m_ReportDue = 0;
        gMatchmakingReporter.Stop();
    }
    void GetVersionText(K_String& out) override { out.Copy(gVersionText); }

private:
    // A game hosted on the online path is reported to the match server.
    void StartReporting() {
        sReportSource.m_pSetup = &gGameSetup;
        sReportSource.m_LevelPlayerCount = gGameSetup.m_PlayerSlots;
        sReportSource.m_Version.Copy(gVersionText);
        OnlineLobby::StartReporting(&sReportSource, InternetLobbyPage::GetMatchSettings().m_GameKey.c_str());
    }

    int m_ReportDue = 0;
};

FrameLobbyLink sLobbyLink;

// The session's transfers as the file-transfer screen lists them: received ones, then sent
// ones, then offers still waiting for an answer.
struct TransferWalk {
    std::vector<TransferView>* m_pOut;
    int32_t m_State;
};

void TakeTransfer(FileTransfer& transfer, void* context) {
    auto* walk = static_cast<TransferWalk*>(context);
    TransferView view;
    view.m_Path.Copy(transfer.m_Name);
    view.m_Id = transfer.m_FileId;
    view.m_Slot = transfer.m_Peer;
    view.m_Total = transfer.m_Size;
    view.m_Done = transfer.m_Done;
    view.m_Fraction = transfer.m_Progress;
    view.m_State = walk->m_State;
    walk->m_pOut->push_back(view);
}

class FrameTransferSession : public FileTransferSession {
public:
    void Enumerate(std::vector<TransferView>& out) override {
        out.clear();
        if (!gGameSession.IsStarted()) return;
        SessionPTP& session = gGameSession.GetSession();
        TransferWalk receiving{&out, 2}, sending{&out, 1}, offers{&out, 0};
        session.ForEachReceivingFile(TakeTransfer, &receiving);
        session.ForEachSendingFile(TakeTransfer, &sending);
        session.ForEachOffer(TakeTransfer, &offers);
    }
    void Cancel(uint32_t id) override { gGameSession.GetSession().CancelFile(id, 0); }
    void DropPlayer(int32_t slot) override { gGameSession.DropPlayer(slot); }
    int32_t GetLocalPlayer() override { return gGameSession.GetLocalPlayerIndex(); }
};

FrameTransferSession sTransferSession;

} // namespace
} // namespace frontendwiring_lobby_internal

using namespace frontendwiring_lobby_internal;

// The match service: [Matchmaking] Server, Port and GameKey of the INI file. The key is a shared
// secret and is never written to the log.
void FrontEndLobbyStart() {
    char server[256] = {};
    char key[64] = {};
    ReadIniString("Matchmaking", "Server", "127.0.0.1", server, sizeof server);
    ReadIniString("Matchmaking", "GameKey", "", key, sizeof key);
    const int port = ReadIniInt("Matchmaking", "Port", 6667);
    MatchSettings settings;
    settings.m_ChatServer = server;
    settings.m_ChatPort = uint16_t(port > 0 && port < 65536 ? port : 6667);
    settings.m_GameKey = key;
    InternetLobbyPage::SetMatchSettings(settings);
    MatchKitSetServer(settings.m_ChatServer, settings.m_ChatPort);
    // The game port: a host opens it, discovery asks there, joins and lobbies take the ports
    // beside it. Out of range keeps 7175.
    const int gamePort = ReadIniInt("Network", "Port", int(kSessionPort));
    SetGamePort(uint32_t(gamePort > 0 && gamePort < 65536 ? gamePort : 0));
    char discovery[64] = {};
    ReadIniString("Network", "DiscoveryAddress", "", discovery, sizeof discovery);
    K_String discoveryText;
    discoveryText.SetNarrow(discovery);
    sHasDiscoveryAddress =
        discovery[0] && sDiscoveryAddress.FromString(kNetTransportUDP, discoveryText, uint16_t(GetGamePort())) ? 1 : 0;
    SetLobbySessionLink(&sLobbyLink);
    FileTransferScreen::SetSession(&sTransferSession);
}

void FrontEndLobbyStop() {
    if (AreGlobalObjectsConstructed()) gMatchmakingReporter.Stop();
    SetLobbySessionLink(nullptr);
    FileTransferScreen::SetSession(nullptr);
    OnlineLobby::ReleaseLobbyPages();
}
