// The game session's part in the lobby: the host's lobby refresh, the answer to a player
// becoming active, the password kick, pings, and what the lobby messages ask of the session.
#include "buildings/GameSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "session/GameSession.h"
#include "net/Turns.h"
#include "world/GameTimer.h"

#include <cstring>

namespace gamesessionlobby_internal {
namespace {

constexpr int kLobbyIdle = 10;
constexpr int kLobbySlotSteps = 8; // steps 2..9, one per slot 0..7

struct ReceivingFileSearch {
    const char* m_Name;
    int m_Found;
};

void FindReceivingFile(FileTransfer& transfer, void* context) {
    ReceivingFileSearch& search = *static_cast<ReceivingFileSearch*>(context);
    const char* path = transfer.m_Name.GetNarrow();
    if (!path) return;
    const char* base = std::strrchr(path, '\\');
    base = base ? base + 1 : path;
    if (std::strcmp(base, search.m_Name) == 0) search.m_Found = 1;
}

} // namespace
} // namespace gamesessionlobby_internal

using namespace gamesessionlobby_internal;

void GameSession::RefreshLobby() {
    if (m_Role != 1 || !m_Started) return;
    const uint32_t sent = uint32_t(GetSentNetTurn());
    for (int player = 0; player < kSessionSlotCount; ++player) {
        if (!m_KickTurn[player] || int32_t(sent - m_KickTurn[player]) < 0) continue;
        m_KickTurn[player] = 0;
        m_Commands.WriteKickPlayer(player);
    }
    if (m_LobbyStep >= kLobbyIdle) return;
    RunLobbyStep(m_LobbyStep);
    if (++m_LobbyStep < kLobbyIdle) return;
    for (int player = 0; player < kSessionSlotCount; ++player) {
        if (!m_NewPlayers[player]) continue;
        m_NewPlayers[player] = 0;
        m_Commands.WriteIntroduceRequest(player);
        m_Commands.WriteSlotKind(player, kSlotHuman);
    }
}

void GameSession::WriteCurrentLevel() {
    K_String path;
    path.SetNarrow(m_Commands.GetLobby().GetProgramFolder());
    path.Append(K_String("\\Levels\\"));
    path.Append(gGameSetup.m_LevelFile);
    uint64_t size = 0;
    if (!K_GetFileSize64(path.GetWide(), size) || size > 0xFFFFFFFFu) size = 0;
    m_Commands.WriteLevel(uint32_t(size), gGameSetup.m_LevelFile);
}

void GameSession::RunLobbyStep(int step) {
    NetCommands& c = m_Commands;
    const GameSetup& setup = gGameSetup;
    if (step == 0) {
        c.WriteSlotCheckOptionA(setup.m_Options[2]);
        c.WriteSlotCheckOptionB(setup.m_Options[3]);
        WriteCurrentLevel();
        c.WriteGameName(setup.m_GameName);
        c.WriteOptionInteger(setup.m_GameType);
        c.WriteUsedSlotCount(setup.m_PlayerSlots);
        c.WriteOption206(setup.m_TimeLimit);
        c.WriteOption208(setup.m_ArmySize);
        c.WriteOption210(setup.m_TownSize);
        c.WriteOption212(setup.m_Resources);
        return;
    }
    if (step == 1) {
        c.WriteOption214(setup.m_Horses);
        c.WriteOption216(setup.m_PeasantCap);
        c.WriteOption218(setup.m_RiceRegrowth);
        c.WriteOption220(setup.m_YinYang);
        c.WriteTeamOption(setup.m_Options[0]);
        c.WriteSecondOption(setup.m_Options[1]);
        c.WriteGameSpeed(setup.m_GameSpeed);
        c.WriteExpansionFlag(setup.m_bExpansion);
        return;
    }
    const int slot = step - 2;
    if (slot < 0 || slot >= kLobbySlotSteps) return;
    m_SlotWrittenTurn[slot] = GetSentNetTurn() + 1 + int(m_PendingCount);
    const GameSetupSlot& s = setup.m_Slots[slot];
    float values[kLobbyProfileValues] = {};
    const char* profileName = nullptr;
    if (s.m_State == kSlotComputer &&
        c.GetLobby().GetComputerProfile(s.m_AIProfile, values, &profileName)) {
        K_String name;
        name.SetNarrow(profileName ? profileName : "");
        c.WriteComputerSlot(slot, values, s.m_Word2, name);
    }
    c.WriteSlotKind(slot, s.m_State);
    c.WriteSlotName(slot, s.m_Name);
    // The chosen team, not the shown one: the reader stores what it gets as chosen and shows it
    // by the team option, so the shown value (2 while the option is off) would wipe each
    // player's choice at every refresh.
    c.WriteSlotTeam(slot, s.m_SlotWord <= 4 ? s.m_SlotWord : 2);
    c.WriteSlotClan(slot, s.m_Clan, s.m_Word1);
    c.WriteSlotColour(slot, s.m_Colour);
    c.WriteSlotState(slot, s.m_Team);
    c.WriteSlotType(slot, s.m_Word0);
}

void GameSession::AnnounceLocalPlayer(int player) {
    if (player < 0 || player >= kSessionSlotCount) return;
    if (player == m_LocalPlayer) {
        m_Commands.WriteSlotKind(player, kSlotHuman);
        m_Commands.IntroduceLocalSlot();
        return;
    }
    m_NewPlayers[player] = 1;
    m_LobbyStep = 0;
    // A protected game: the joiner has until two leads of net turns to give the password.
    if (gGameSetup.m_PasswordFlag) {
        m_Commands.SendPasswordRequest(player);
        uint32_t due = uint32_t(GetSentNetTurn()) + 2 * m_Turns.GetLead();
        m_KickTurn[player] = due ? due : 1;
    }
}

int GameSession::SendPing(int slot) {
    const uint16_t sequence = m_PingSequence++;
    if (!m_Commands.SendPing(slot, sequence)) return 0;
    StampTime(sequence);
    return 1;
}

void GameSession::StampTime(uint16_t number) {
    TimingEntry& entry = m_Timing[number % 100];
    entry.m_Tag = number;
    entry.m_Value = 0;
    entry.m_Time = K_GetTickCount();
}

int32_t GameSession::TakeElapsed(uint16_t number) {
    TimingEntry& entry = m_Timing[number % 100];
    if (entry.m_Tag != number || number == 0xFFFF) return -1;
    entry.m_Tag = 0xFFFF;
    return int32_t(K_GetTickCount() - entry.m_Time);
}

// ---------------------------------------------------------------------------------------------
// The lobby's view of the session

int GameSession::LobbyLink::IsHost() {
    return m_Owner.m_Role == 1;
}
int GameSession::LobbyLink::GetHostPlayer() {
    return m_Owner.m_Session.GetHostPlayerId();
}
int GameSession::LobbyLink::GetLocalPlayer() {
    return m_Owner.m_LocalPlayer;
}
int GameSession::LobbyLink::GetMaxPlayers() {
    return int(kSessionMaxSlots);
}
int GameSession::LobbyLink::IsPlayerInSession(int slot) {
    return m_Owner.m_PtpExchange.IsPlayerInSession(slot);
}
void GameSession::LobbyLink::DropPlayer(int player) {
    m_Owner.DropPlayer(player);
}
void GameSession::LobbyLink::LeaveToFrontEnd(uint32_t textId) {
    m_Owner.Leave();
    m_Owner.Close();
    m_Owner.m_pGame->ReturnToFrontEnd();
    if (textId) m_Owner.m_pGame->ShowDialog(0, m_Owner.m_pGame->GetText(textId));
}
void GameSession::LobbyLink::UpdateDescription() {
    m_Owner.UpdateDescription();
}
void GameSession::LobbyLink::OpenSessionSlot(int slot) {
    m_Owner.m_Session.OpenSlot(slot);
}
void GameSession::LobbyLink::CloseSessionSlot(int slot) {
    m_Owner.m_Session.CloseSlot(slot);
}
void GameSession::LobbyLink::StopJoining(int advertisedToo) {
    if (advertisedToo) m_Owner.m_Session.SetAdvertised(0);
    m_Owner.m_Session.SetJoinable(0);
}
int GameSession::LobbyLink::IsReceivingFile(const char* name) {
    ReceivingFileSearch search{name, 0};
    m_Owner.m_Session.ForEachReceivingFile(FindReceivingFile, &search);
    return search.m_Found;
}
int GameSession::LobbyLink::OfferFile(int player, const char16_t* path) {
    return m_Owner.m_Session.OfferFile(player, path, 0);
}
int GameSession::LobbyLink::SendDirect(int player, const uint8_t* pData, uint32_t length) {
    return m_Owner.m_Session.SendBuffer(pData, length, 3, player);
}
void GameSession::LobbyLink::TellPingAnswered(int player, uint16_t sequence) {
    m_Owner.m_Turns.ClearPingOutstanding(player);
    m_Owner.TakeElapsed(sequence);
}
uint32_t GameSession::LobbyLink::GetLead() {
    return m_Owner.m_Turns.GetLead();
}
uint32_t GameSession::LobbyLink::GetGameTime() {
    return m_Owner.m_Turns.GetGameTimer().GetGameTime();
}
// The host reads a player's word about its own slot in the net turn just taken. A refresh of
// that slot written before, for a later net turn, would take the word back on every machine
// when dispatched: the slot is written again now, with the word, for a net turn after it.
void GameSession::LobbyLink::TellOwnSlotMessage(int slot) {
    if (m_Owner.m_Role != 1 || slot < 0 || slot >= kLobbySlotSteps) return;
    if (m_Owner.m_SlotWrittenTurn[slot] > m_Owner.GetNetTurn() - 1) m_Owner.RunLobbyStep(slot + 2);
}
void GameSession::LobbyLink::SchedulePasswordKick(int player, int cancel) {
    if (player < 0 || player >= kSessionSlotCount) return;
    if (cancel) m_Owner.m_KickTurn[player] = 0;
}
