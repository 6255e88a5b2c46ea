// Direct messages: session player messages outside the turn packets (ping and answer, chat, the
// join password check and level-file requests). Layout: u16 kind, then its fields.
#include "buildings/GameSetup.h"
#include "k_standard/K_String.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"

#include <cstring>
#include <string>

namespace netdirect_internal {
namespace {

// Ids for LobbySeam::GetText. Text 114 stands before the player number in a chat line when the
// sender has no name; text 339 is the dialog text with the <FILENAME> and <PLAYERNAME> marks.
constexpr uint32_t kDirectTextPlayerNumber = 114;
constexpr uint32_t kDirectTextLevelSent = 339;
// Counts the name without its extension, so the longest file name served has 54 units.
constexpr uint32_t kMaxLevelBaseLength = 50;

// Low byte first, whatever the machine's own order: bytes 0x53, 0x01 give 339. The caller has to
// know that two bytes are there.
uint32_t DirectU16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
void DirectPutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// A text of at most maxUnits - 1 units after the kind; 0 when its zero is missing.
int ReadDirectText(const uint8_t* p, uint32_t length, uint32_t maxUnits, K_String& out) {
    // Sized by kLobbyChatMax whatever the caller's limit, so maxUnits must not be larger than
    // that.
    char16_t buffer[kLobbyChatMax];
    uint32_t n = 0;
    // Starts behind the kind and takes whole units only. With length 7 the units at 2 and 4 are
    // read and the odd byte at 6 is ignored.
    for (uint32_t at = 2; at + 1 < length; at += 2) {
        const char16_t c = char16_t(DirectU16(p + at));
        if (c == 0) {
            buffer[n] = 0;
            out.SetWide(buffer);
            return 1;
        }
        // Units past the limit are dropped but the scan goes on, so an overlong text is cut and
        // one without its zero is still refused.
        if (n < maxUnits - 1) buffer[n++] = c;
    }
    return 0;
}

// kind, the text cut to maxUnits - 1 units, its zero.
uint32_t BuildText(uint8_t* m, uint32_t kind, const K_String& text, uint32_t maxUnits) {
    DirectPutU16(m, kind);
    uint32_t units = text.GetLength();
    // One unit is kept for the zero, so the buffer behind m needs at least 2 + 2 * maxUnits bytes.
    if (units > maxUnits - 1) units = maxUnits - 1;
    const char16_t* wide = text.GetWide();
    if (!wide) units = 0;
    for (uint32_t i = 0; i < units; ++i) DirectPutU16(m + 2 + 2 * i, wide[i]);
    DirectPutU16(m + 2 + 2 * units, 0);
    // Two bytes of kind, two of zero and two for each unit: "hi" makes 8.
    return 4 + 2 * units;
}

K_String DirectText(LobbySeam& lobby, uint32_t id) {
    K_String text;
    text.SetNarrow(lobby.GetText(id));
    return text;
}

} // namespace
} // namespace netdirect_internal

using namespace netdirect_internal;

// Kind 0. The receiver sends the sequence back as kind 1, and ReadDirectMessage hands that to
// TellPingAnswered.
int NetCommands::SendPing(int player, uint16_t sequence) {
    uint8_t m[4];
    DirectPutU16(m, 0);
    DirectPutU16(m + 2, sequence);
    return m_pLobbySession->SendDirect(player, m, 4);
}

int NetCommands::SendDirectChat(int player, const K_String& text) {
    uint8_t m[4 + 2 * kLobbyChatMax];
    const uint32_t size = BuildText(m, 2, text, kLobbyChatMax);
    return m_pLobbySession->SendDirect(player, m, size);
}

// The local player is skipped, so the caller has to show its own line itself. A refused send to
// one player does not stop the rest.
void NetCommands::SendChatToAll(const K_String& text) {
    const int local = m_pLobbySession->GetLocalPlayer();
    for (int player = 0; player < kGameSetupSlotCount; ++player)
        if (player != local && m_pLobbySession->IsPlayerInSession(player))
            SendDirectChat(player, text);
}

void NetCommands::SendChatToAllies(const K_String& text) {
    const int local = m_pLobbySession->GetLocalPlayer();
    for (int player = 0; player < kGameSetupSlotCount; ++player)
        if (player != local && m_pLobbySession->IsPlayerInSession(player) &&
            m_pLobby->AreAllied(local, player))
            SendDirectChat(player, text);
}

void NetCommands::SendChatToPlayer(int player, const K_String& text) {
    SendDirectChat(player, text);
}

// The first slot with the name wins, so of two players with the same name the lower slot gets the
// text. An unknown name sends nothing.
void NetCommands::SendChatToPlayerByName(const K_String& name, const K_String& text) {
    for (int player = 0; player < kGameSetupSlotCount; ++player)
        if (m_pLobbySession->IsPlayerInSession(player) &&
            gGameSetup.m_Slots[player].m_Name.Compare(name) == 0) {
            SendDirectChat(player, text);
            return;
        }
}

// Just the kind. The receiver answers with kind 4 if the request comes from the player it knows as
// host, so this is of use to the host alone.
void NetCommands::SendPasswordRequest(int player) {
    uint8_t m[2];
    DirectPutU16(m, 3);
    m_pLobbySession->SendDirect(player, m, 2);
}

// The name is cut to the password limit; both readers of kind 5 use the same limit, so the three
// must change together.
void NetCommands::RequestLevelFile(const K_String& levelFile) {
    uint8_t m[4 + 2 * kLobbyPasswordMax];
    const uint32_t size = BuildText(m, 5, levelFile, kLobbyPasswordMax);
    m_pLobbySession->SendDirect(m_pLobbySession->GetHostPlayer(), m, size);
}

// Returns 0 for a malformed message (too short for a kind, or a text without its zero) and 1 for
// one that was handled or deliberately ignored, unknown kinds included.
int NetCommands::ReadDirectMessage(int sender, const uint8_t* p, uint32_t length) {
    LobbySessionSeam& session = *m_pLobbySession;
    LobbySeam& lobby = *m_pLobby;
    int maxPlayers = session.GetMaxPlayers();
    // The sender indexes gGameSetup.m_Slots below, so the session's own maximum may not go beyond
    // the slot count.
    if (maxPlayers > kGameSetupSlotCount) maxPlayers = kGameSetupSlotCount;
    if (sender < 0 || sender >= maxPlayers) return 1;
    if (length > kDirectMessageMaxRead) length = kDirectMessageMaxRead;
    if (length < 2) return 0;
    const int local = session.GetLocalPlayer();
    // A defeated player (not a watcher, state 6) no longer talks to those still playing.
    const int senderSilenced =
        lobby.IsDefeated(sender) && gGameSetup.m_Slots[sender].m_Team != 6;
    // Tested before the kind is read, so it stops pings and file requests as well as chat. Two
    // defeated players still reach one another.
    if (senderSilenced && !lobby.IsDefeated(local)) return 1;
    const uint32_t kind = DirectU16(p);
    const int fromHost = sender == session.GetHostPlayer();
    K_String text;
    switch (kind) {
    case 0:
        if (length > 3) {
            uint8_t m[4];
            DirectPutU16(m, 1);
            DirectPutU16(m + 2, DirectU16(p + 2));
            session.SendDirect(sender, m, 4);
        }
        break;
    case 1:
        if (length > 3) session.TellPingAnswered(sender, DirectU16(p + 2));
        break;
    case 2: {
        if (!ReadDirectText(p, length, kLobbyChatMax, text)) return 0;
        // The text is read first, so a malformed chat from an ignored player still returns 0.
        if (lobby.IsIgnored(sender)) break;
        K_String line = gGameSetup.m_Slots[sender].m_Name;
        if (line.IsEmpty()) {
            line = DirectText(lobby, kDirectTextPlayerNumber);
            // Slots count from 0 but are shown from 1: slot 0 appears as player 1.
            line.Append(K_String(" %d", sender + 1));
        }
        line.Append(K_String(">> "));
        line.Append(text);
        const char* narrow = line.GetNarrow();
        lobby.ShowChat(narrow ? narrow : "");
        if (lobby.IsChatSoundOn()) lobby.PlayChatSound();
        break;
    }
    case 3: {
        // The join password goes to the session's host alone, whoever asks.
        if (length < 2 || !fromHost) break;
        uint8_t m[4 + 2 * kLobbyPasswordMax];
        const uint32_t size = BuildText(m, 4, gGameSetup.m_Password, kLobbyPasswordMax);
        session.SendDirect(sender, m, size);
        break;
    }
    case 4:
        if (!ReadDirectText(p, length, kLobbyPasswordMax, text)) return 0;
        // Equal lengths are required first so that memcmp stays inside both texts. The comparison
        // is exact, upper and lower case included, and an empty password matches nothing.
        if (session.IsHost() && !gGameSetup.m_Password.IsEmpty() &&
            text.GetLength() == gGameSetup.m_Password.GetLength() &&
            std::memcmp(text.GetWide(), gGameSetup.m_Password.GetWide(),
                        text.GetLength() * sizeof(char16_t)) == 0)
            session.SchedulePasswordKick(sender, 1);
        break;
    case 5:
        if (!ReadDirectText(p, length, kLobbyPasswordMax, text)) return 0;
        // ReadFileRequest reads the name from the bytes again; the read above just refuses a
        // malformed text with 0.
        if (session.IsHost()) ReadFileRequest(sender, p, length);
        break;
    default:
        break;
    }
    return 1;
}

// A player asks the host for a level: only a plain name of the levels folder is served.
void NetCommands::ReadFileRequest(int sender, const uint8_t* p, uint32_t length) {
    K_String name;
    if (!ReadDirectText(p, length, kLobbyPasswordMax, name) || name.IsEmpty()) return;
    // ".kme" found at some place in the name selects that extension; other names are taken as
    // ".rnw", even when they carry no extension.
    const int expansion = name.Find(K_String(".kme")) >= 0;
    const K_String extension(expansion ? ".kme" : ".rnw");
    K_String base = name;
    const int cut = base.Find(extension);
    // The extension is cut here and put back after the checks, so "Harbor" and "Harbor.rnw" lead
    // to the same file.
    if (cut >= 0) base.KeepUpTo(cut - 1);
    if (base.IsEmpty() || base.GetLength() > kMaxLevelBaseLength) return;
    // Separators, colons and dots are refused, so the base stays a single name inside the Levels
    // folder; "..\x" fails at its first unit. The 10 below counts these characters without the
    // closing zero.
    static const char16_t kReserved[] = u"\"*./:<>?\\|";
    const char16_t* wide = base.GetWide();
    for (uint32_t i = 0; i < base.GetLength(); ++i)
        if (wide[i] < 0x20 || std::char_traits<char16_t>::find(kReserved, 10, wide[i])) return;
    base.Append(extension);

    LobbySeam& lobby = *m_pLobby;
    const char* folder = lobby.GetProgramFolder();
    if (!folder[0]) return;
    K_String path;
    path.SetNarrow(folder);
    path.Append(K_String("\\Levels\\"));
    path.Append(base);
    // The notice is left out while another dialog is up, but the file is offered either way.
    if (lobby.IsDialogFree()) {
        K_String text = DirectText(lobby, kDirectTextLevelSent);
        text.Replace(K_String("<FILENAME>"), base);
        text.Replace(K_String("<PLAYERNAME>"), gGameSetup.m_Slots[sender].m_Name);
        const char* narrow = text.GetNarrow();
        lobby.ShowDialog(0, narrow ? narrow : "", nullptr, nullptr);
    }
    m_pLobbySession->OfferFile(sender, path.GetWide());
}
