// The lobby messages: their writers, the checks every received message passes, and their
// readers, which change the game set-up (gGameSetup) before the game's start net turn.
#include "buildings/GameSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "world/GameGlobals.h"

#include <cmath>
#include <cstring>

namespace netlobby_internal {
namespace {

// Texts of the front end's table.
constexpr uint32_t kTextPlayerNumber = 114;
constexpr uint32_t kTextKicked = 41;
constexpr uint32_t kTextComputer = 67;
constexpr uint32_t kTextRenamed = 213;
constexpr uint32_t kTextJoined = 214;
constexpr uint32_t kTextLevel = 215;
constexpr uint32_t kTextRemoved = 219;
constexpr uint32_t kTextNoProfileName = 220;
constexpr uint32_t kTextTeamsOn = 236;
constexpr uint32_t kTextTeamsOff = 237;
constexpr uint32_t kTextSecondOn = 238;
constexpr uint32_t kTextSecondOff = 239;
constexpr uint32_t kTextMissingLevel = 338;
constexpr uint32_t kTextSlotCheckAOn = 359;
constexpr uint32_t kTextSlotCheckAOff = 360;
constexpr uint32_t kTextSlotCheckBOn = 361;
constexpr uint32_t kTextSlotCheckBOff = 362;
constexpr uint32_t kTextSlotRemoved = 363;

// The fixed part of each message (id included) and the field that holds its text: the text
// starts at the fixed size; 0 for messages without one.
constexpr uint8_t kFixedSize[kLobbyMessageCount] = {2, 4, 6, 10, 10, 10, 8, 6, 8, 6, 4,
                                                    2, 4, 4, 4,  4,  4,  4, 4, 4, 4, 6,
                                                    6, 4, 6, 4,  52, 4,  6, 6, 4};
// An entry counts the zero, so ReadText keeps one unit less: 20 for message 1 allows a name of 19
// units. A nonzero entry also makes CheckLobbyMessage search for the zero.
constexpr uint8_t kTextMax[kLobbyMessageCount] = {100, 20, 0, 0, 40, 0, 0, 0, 0, 0, 0,
                                                  40,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0,
                                                  0,   0,  0, 0, 40, 0, 0, 0, 0};

// Reads byte by byte, low byte first, so neither the alignment of p nor the machine's byte order
// matters: bytes 34 12 (hex) give 0x1234. The caller must know that two bytes remain.
uint32_t U16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | U16(p + 2) << 16;
}
// Only the low 16 bits are written; a wider value loses the rest without notice, so 0x12345
// arrives as 0x2345.
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

// Units of a received text up to its zero (not counted); -1 when no zero is inside `bytes`.
int TextUnits(const uint8_t* p, uint32_t bytes) {
    // The test on i + 1 keeps both bytes of a unit inside the range. With 5 bytes the units at
    // offsets 0 and 2 are looked at and the odd last byte is not read.
    for (uint32_t i = 0; i + 1 < bytes; i += 2)
        if (U16(p + i) == 0) return int(i / 2);
    return -1;
}

// A received text into an engine string, at most maxUnits - 1 units (longer texts are cut as
// the writer would have cut them).
K_String ReadText(const uint8_t* p, int units, uint32_t maxUnits) {
    char16_t buffer[128];
    uint32_t n = uint32_t(units);
    if (n > maxUnits - 1) n = maxUnits - 1;
    // Second limit, for the buffer itself: 127 units leave the last of its 128 places for the
    // zero.
    if (n > 127) n = 127;
    for (uint32_t i = 0; i < n; ++i) buffer[i] = char16_t(U16(p + 2 * i));
    buffer[n] = 0;
    K_String text;
    text.SetWide(buffer);
    return text;
}

// A level file name names one file of the levels folder: no separators, no drive, no parent.
int IsPlainLevelName(const uint8_t* p, int units) {
    // Only the name that is exactly two dots is the parent folder. Dots within a longer name, such
    // as a..b, pass, because without a separator they do not leave the folder.
    if (units == 2 && U16(p) == '.' && U16(p + 2) == '.') return 0;
    for (int i = 0; i < units; ++i) {
        const uint32_t c = U16(p + 2 * i);
        if (c == '\\' || c == '/' || c == ':') return 0;
    }
    return 1;
}

// Shared by both directions: CheckLobbyMessage refuses a received clan by it, and
// IntroduceLocalSlot replaces a profile's clan by it before sending.
int IsClan(uint32_t clan) {
    return clan == 0 || clan == 2 || clan == 3 || clan == 5;
}

// A profile value as the computer players use it: 0..100, anything not finite 0.
float ProfileValue(uint32_t bits) {
    float value;
    // The bits are copied, not converted: the message carries the float's own representation.
    std::memcpy(&value, &bits, 4);
    // The finite test is needed beside the range tests, since every comparison with a NaN is false
    // and it would pass through them. Infinity becomes 0 as well, not 100; 250 becomes 100 and -5
    // becomes 0.
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return value > 100.0f ? 100.0f : value;
}

// Exactly the same units (engine comparisons ignore case; a new spelling is a new name).
int SameText(const K_String& a, const K_String& b) {
    const uint32_t n = a.GetLength();
    if (n != b.GetLength()) return 0;
    // Two empty texts are equal without touching their wide pointers.
    return n == 0 || std::memcmp(a.GetWide(), b.GetWide(), n * sizeof(char16_t)) == 0;
}

K_String Text(LobbySeam& lobby, uint32_t id) {
    K_String text;
    text.SetNarrow(lobby.GetText(id));
    return text;
}

// "name" of a slot, or text 114 and the number.
K_String SlotName(LobbySeam& lobby, int slot) {
    const GameSetupSlot& s = gGameSetup.m_Slots[slot];
    if (!s.m_Name.IsEmpty()) return s.m_Name;
    K_String line = Text(lobby, kTextPlayerNumber);
    // Slots count from 0 but are shown from 1, so slot 0 without a name is shown with the number
    // 1.
    line.Append(K_String(" %d", slot + 1));
    return line;
}

// The readers pass -1 as the player for lines that come from the lobby itself; only message 0
// shows a line under its sender's number.
void ShowLine(LobbySeam& lobby, int player, const K_String& line) {
    const char* narrow = line.GetNarrow();
    lobby.ShowLobbyChat(player, narrow ? narrow : "");
}

// The context is the NetCommands that ReadLevel handed to ShowDialog, so that object must still
// exist when the button is pressed.
void OnLevelDialog(int button, void* context) {
    static_cast<NetCommands*>(context)->OnLevelDialogButton(button);
}

} // namespace
} // namespace netlobby_internal

using namespace netlobby_internal;

// Measures and range-checks the message at p without changing any state. It returns null and sets
// *pSize when the message is well formed; otherwise it returns the reason and leaves *pSize alone.
// The readers index slots and copy texts relying on these checks, so a new message needs its
// ranges tested here.
const char* CheckLobbyMessage(const uint8_t* p, uint32_t remaining, uint32_t* pSize) {
    if (remaining < 2) return "lobby message id cut short";
    const uint32_t id = U16(p);
    if (id >= kLobbyMessageCount) return "unknown lobby message id";
    const uint32_t fixed = kFixedSize[id];
    // A text needs at least its zero: the fixed part plus 2 bytes must remain.
    const uint32_t least = fixed + (kTextMax[id] ? 2 : 0) < 4 ? 4 : fixed + (kTextMax[id] ? 2 : 0);
    // The minimum is 4 bytes even for messages 0 and 11, whose fixed part is 2: their text's zero
    // fills the rest. ReadLobbyMessage can therefore read the word at offset 2 for any id.
    if (remaining < least) return "lobby message cut short";
    uint32_t size = fixed;
    int units = 0;
    if (kTextMax[id]) {
        // The search covers all that remains of the area, not just the text limit, so an overlong
        // text is still measured whole and the next message is found. "Bob" in message 1 has 3
        // units: 4 + 6 + 2 makes 12 bytes.
        units = TextUnits(p + fixed, remaining - fixed);
        if (units < 0) return "lobby text without its zero";
        size = fixed + 2 * uint32_t(units) + 2;
    }
    switch (id) {
    // These ids carry a slot at offset 2. The readers of these messages use the slot without
    // another test, so an id that gains a slot field belongs in this list.
    case 1: case 2: case 3: case 6: case 7: case 8: case 9: case 24: case 26:
        if (U16(p + 2) >= uint32_t(kGameSetupSlotCount)) return "lobby slot out of range";
        break;
    default:
        break;
    }
    switch (id) {
    case 2:
        if (U16(p + 4) > 4) return "lobby team above 4";
        break;
    case 3:
        if (!IsClan(U16(p + 4))) return "lobby clan not 0, 2, 3 or 5";
        break;
    case 4:
        if (!IsPlainLevelName(p + fixed, units)) return "lobby level name with a path";
        break;
    case 7:
        if (U16(p + 4) > kGameSetupMaxTeam) return "lobby slot state above 6";
        break;
    case 9:
        if (U16(p + 4) >= kGameSetupColourCount) return "lobby colour above 7";
        break;
    case 12:
        // This is a count, not an index, so it may equal the number of slots; hence > here where
        // the slot tests use >=.
        if (U16(p + 2) > uint32_t(kGameSetupSlotCount)) return "lobby used-slot count above 10";
        break;
    case 24:
        if (U16(p + 4) > kSlotHuman) return "lobby slot kind above 3";
        break;
    case 25: case 27:
        if (U16(p + 2) >= uint32_t(kGameSetupSlotCount)) return "lobby player out of range";
        break;
    default:
        break;
    }
    *pSize = size;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writers

// A lobby message written once the game's packets have begun has no reader: every peer would
// read its bytes as game commands and drop the writer. It is left out.
void NetCommands::WriteLobby(const uint8_t* pMessage, uint32_t size) {
    // A message larger than the whole buffer could not fit even after a turn is sent, so it is
    // turned away before a turn is spent on it.
    if (size > kCommandBufferSize || m_pSession->IsNextPacketInGame()) return;
    // The turn is sent early to make room. If there is still too little, the message is left out
    // and the caller is not told.
    if (m_Free < size) m_pSession->SendTurn();
    if (m_Free < size) return;
    std::memcpy(m_Buffer + m_Used, pMessage, size);
    // m_Used and m_Free move by the same amount, so their sum stays constant here.
    m_Used += size;
    m_Free -= size;
}

// The width of the value follows from the size table: 8 bytes means a 32-bit value (message 6), 6
// bytes a 16-bit one (messages 2, 7, 9 and 24). Changing a table entry therefore changes what is
// written.
void NetCommands::WriteSlotWord(uint32_t id, int slot, uint32_t value) {
    uint8_t m[8];
    PutU16(m, id);
    PutU16(m + 2, uint32_t(slot));
    const uint32_t size = kFixedSize[id];
    if (size == 8)
        PutU32(m + 4, value);
    else
        PutU16(m + 4, value);
    WriteLobby(m, size);
}

void NetCommands::WriteLobbyU16(uint32_t id, uint32_t value) {
    uint8_t m[4];
    PutU16(m, id);
    PutU16(m + 2, value);
    WriteLobby(m, 4);
}

void NetCommands::WriteLobbyU32(uint32_t id, uint32_t value) {
    uint8_t m[6];
    PutU16(m, id);
    PutU32(m + 2, value);
    WriteLobby(m, 6);
}

// The text is cut to maxUnits - 1 units and written with its zero after the fixed part.
void NetCommands::WriteLobbyText(uint32_t id, const uint8_t* pFixed, uint32_t fixedSize,
                                 const K_String& text, uint32_t maxUnits) {
    // Room for the longest text plus 64 bytes for the fixed part, the largest of which is the 52
    // bytes of message 26. A longer fixed part would need a larger margin.
    uint8_t m[2 * kLobbyChatMax + 64];
    std::memcpy(m, pFixed, fixedSize);
    // The id is written after the fixed part is copied, so callers may leave their first two bytes
    // unset, as WriteComputerSlot does.
    PutU16(m, id);
    uint32_t units = text.GetLength();
    if (units > maxUnits - 1) units = maxUnits - 1;
    const char16_t* wide = text.GetWide();
    // Without a wide pointer the message goes out with an empty text, just its zero, which the
    // checks accept.
    if (!wide) units = 0;
    for (uint32_t i = 0; i < units; ++i) PutU16(m + fixedSize + 2 * i, wide[i]);
    PutU16(m + fixedSize + 2 * units, 0);
    WriteLobby(m, fixedSize + 2 * units + 2);
}

void NetCommands::WriteLobbyChat(const K_String& line) {
    uint8_t m[2] = {};
    WriteLobbyText(0, m, 2, line, kLobbyChatMax);
}
void NetCommands::WriteSlotName(int slot, const K_String& name) {
    uint8_t m[4] = {};
    PutU16(m + 2, uint32_t(slot));
    WriteLobbyText(1, m, 4, name, kLobbyNameMax);
}
void NetCommands::WriteSlotTeam(int slot, uint32_t team) {
    WriteSlotWord(2, slot, team);
}
void NetCommands::WriteSlotClan(int slot, uint32_t clan, uint32_t clanValue) {
    uint8_t m[10];
    PutU16(m, 3);
    PutU16(m + 2, uint32_t(slot));
    PutU16(m + 4, clan);
    PutU32(m + 6, clanValue);
    WriteLobby(m, 10);
}
void NetCommands::WriteLevel(uint32_t fileSize, const K_String& levelFile) {
    uint8_t m[10] = {};
    // The file size sits at offset 6, where ReadLevel looks for it, and the name follows at 10.
    // Bytes 2 to 5 are sent as zero.
    PutU32(m + 6, fileSize);
    WriteLobbyText(4, m, 10, levelFile, kLobbyLevelMax);
}
void NetCommands::WriteStartGame() {
    // Joining is closed and the game is taken off the advertised list before the start message is
    // written, so that the set of players is settled first.
    m_pLobbySession->StopJoining(1);
    uint8_t m[10];
    PutU16(m, 5);
    // The start is set ten net turns past the last one sent, for example 210 after 200, so the
    // message can be read before the turn it names.
    PutU32(m + 2, uint32_t(m_pSession->GetSentNetTurn() + 10));
    // The seed is computed once, here, and sent. The reader of message 5 stores it as m_Seed, so
    // the machines that take the message share one value instead of each making its own.
    PutU32(m + 6, m_pLobbySession->GetGameTime() * K_GetTickCount());
    WriteLobby(m, 10);
}
void NetCommands::WriteSlotType(int slot, uint32_t type) {
    WriteSlotWord(6, slot, type);
}
void NetCommands::WriteSlotState(int slot, uint32_t state) {
    WriteSlotWord(7, slot, state);
}
void NetCommands::WriteSlotColour(int slot, uint32_t colour) {
    WriteSlotWord(9, slot, colour);
}
void NetCommands::WriteOptionInteger(uint32_t value) {
    WriteLobbyU16(10, value);
}
void NetCommands::WriteGameName(const K_String& name) {
    uint8_t m[2] = {};
    WriteLobbyText(11, m, 2, name, kLobbyLevelMax);
}
void NetCommands::WriteUsedSlotCount(uint32_t count) {
    WriteLobbyU16(12, count);
}
void NetCommands::WriteOption206(uint32_t value) {
    WriteLobbyU16(13, value);
}
void NetCommands::WriteOption208(uint32_t value) {
    WriteLobbyU16(14, value);
}
void NetCommands::WriteOption210(uint32_t value) {
    WriteLobbyU16(15, value);
}
void NetCommands::WriteOption212(uint32_t value) {
    WriteLobbyU16(16, value);
}
void NetCommands::WriteOption214(uint32_t value) {
    WriteLobbyU16(17, value);
}
void NetCommands::WriteOption216(uint32_t value) {
    WriteLobbyU16(18, value);
}
void NetCommands::WriteOption218(uint32_t value) {
    WriteLobbyU16(19, value);
}
void NetCommands::WriteOption220(uint32_t value) {
    WriteLobbyU16(20, value);
}
void NetCommands::WriteTeamOption(uint32_t on) {
    WriteLobbyU32(21, on);
}
void NetCommands::WriteSecondOption(uint32_t on) {
    WriteLobbyU32(22, on);
}
void NetCommands::WriteGameSpeed(uint32_t speed) {
    WriteLobbyU16(23, speed);
}
void NetCommands::WriteSlotKind(int slot, uint32_t kind) {
    // The writer's own lobby is told at once, ahead of the message. ReadSlotKind tells it again
    // when the message is read.
    m_pLobby->TellSlotKind(slot, kind);
    WriteSlotWord(24, slot, kind);
}
void NetCommands::WriteIntroduceRequest(int player) {
    WriteLobbyU16(25, uint32_t(player));
}
void NetCommands::WriteComputerSlot(int slot, const float values[11], uint32_t computerValue,
                                    const K_String& profileName) {
    uint8_t m[52];
    PutU16(m + 2, uint32_t(slot));
    for (uint32_t i = 0; i < kLobbyProfileValues; ++i) {
        uint32_t bits;
        // The float travels as its exact bits, so the readers start from identical values before
        // ProfileValue limits them.
        std::memcpy(&bits, &values[i], 4);
        PutU32(m + 4 + 4 * i, bits);
    }
    // Eleven floats from offset 4 end at 48, so this word ends the fixed part at 52 and the name
    // starts there.
    PutU32(m + 48, computerValue);
    WriteLobbyText(26, m, 52, profileName, kLobbyLevelMax);
}
void NetCommands::WriteKickPlayer(int player) {
    WriteLobbyU16(27, uint32_t(player));
}
void NetCommands::WriteSlotCheckOptionA(uint32_t on) {
    WriteLobbyU32(28, on);
}
void NetCommands::WriteSlotCheckOptionB(uint32_t on) {
    WriteLobbyU32(29, on);
}
void NetCommands::WriteExpansionFlag(uint32_t flag) {
    WriteLobbyU16(30, flag);
}

// ---------------------------------------------------------------------------------------------
// Readers

// A malformed message ends the area (what follows cannot be told apart) and the sender is
// dropped; a well-formed message its sender may not send is refused alone and the rest of the
// area is read.
int NetCommands::ExecuteLobbyArea(const uint8_t* pArea, uint32_t length, const char* source,
                                  int64_t areaOffset) {
    // Each message passes three stages in order: CheckLobbyMessage for its form and size,
    // CheckLobbySender for the right to send it, then ReadLobbyMessage for its effect. Messages
    // read before a malformed one keep their effect.
    uint32_t at = 0;
    while (at < length) {
        uint32_t size = 0;
        const char* why = CheckLobbyMessage(pArea + at, length - at, &size);
        if (!why) {
            const uint32_t id = U16(pArea + at);
            // The size is already known at this point, which is what allows a message refused for
            // its sender to be stepped over. The function can still return 1 after such refusals.
            if (const char* notAllowed = CheckLobbySender(id, pArea + at)) {
                K_ReportRefusal(source, notAllowed, areaOffset + at);
                at += size;
                continue;
            }
            // A reader that fails without giving a reason gets a general one, so the refusal is
            // still reported. The session hears of a player's own-slot message only after it was
            // read, because the host then writes the slot again from the set-up and must find the
            // new value there.
            if (!ReadLobbyMessage(id, pArea + at, size, &why) && !why) why = "lobby message refused";
            else if (!why && IsOwnSlotMessage(id, pArea + at))
                m_pLobbySession->TellOwnSlotMessage(int(U16(pArea + at + 2)));
        }
        if (why) {
            K_ReportRefusal(source, why, areaOffset + at);
            return 0;
        }
        at += size;
    }
    return 1;
}

// A player other than the host about its own slot.
int NetCommands::IsOwnSlotMessage(uint32_t id, const uint8_t* p) const {
    // The same ids as in CheckLobbySender's own-slot case; all of them hold the slot at offset 2.
    // The two lists must change together, or the host's pending refresh could undo a player's
    // change.
    if (id != 1 && id != 2 && id != 3 && id != 6 && id != 7 && id != 9) return 0;
    return m_Sender >= 0 && m_Sender != m_pLobbySession->GetHostPlayer() && int(U16(p + 2)) == m_Sender;
}

// The host speaks for the game and for every slot; another player only chats and sets its own
// slot's name, team, clan, type, state and colour.
const char* NetCommands::CheckLobbySender(uint32_t id, const uint8_t* p) const {
    const int sender = m_Sender;
    if (sender < 0 || sender >= kGameSetupSlotCount) return nullptr; // refused by the reader
    const int fromHost = sender == m_pLobbySession->GetHostPlayer();
    switch (id) {
    case 0:
        return nullptr;
    case 1: case 2: case 3: case 6: case 7: case 9:
        // The host may name any slot here; another sender must name its own. Player 3 may rename
        // slot 3 but not slot 4.
        return !fromHost && int(U16(p + 2)) != sender ? "lobby message for another player's slot" : nullptr;
    default:
        return fromHost ? nullptr : "lobby message only the host sends";
    }
}

// Applies one message to gGameSetup and the lobby. The message must already have passed
// CheckLobbyMessage, since the fields are read without further range tests. It returns 0 only for
// a sender out of range; an unhandled id counts as read.
int NetCommands::ReadLobbyMessage(uint32_t id, const uint8_t* p, uint32_t size, const char** pWhy) {
    const int sender = m_Sender;
    if (sender < 0 || sender >= kGameSetupSlotCount) {
        *pWhy = "lobby sender out of range";
        return 0;
    }
    // For messages without a slot this is merely their first field, and s may then be null. The
    // cases that use s are those whose slot was range-checked.
    const int slot = int(U16(p + 2));

    GameSetup& setup = gGameSetup;
    LobbySeam& lobby = *m_pLobby;
    LobbySessionSeam& session = *m_pLobbySession;
    // After the start only the peasant cap and a kick still count.
    if (setup.m_StartNetTurn != 0 && id != 18 && id != 27) return 1;
    const int local = session.GetLocalPlayer();
    const int host = session.IsHost();
    GameSetupSlot* s = slot < kGameSetupSlotCount ? &setup.m_Slots[slot] : nullptr;
    // The size includes the zero, which is taken off here: 12 bytes with a fixed part of 4 give 8
    // / 2 - 1 = 3 units.
    const int textUnits = kTextMax[id] ? int(size - kFixedSize[id]) / 2 - 1 : 0;
    const K_String text = kTextMax[id] ? ReadText(p + kFixedSize[id], textUnits, kTextMax[id])
                                       : K_String();

    switch (id) {
    case 0: {
        const char* line = text.GetNarrow();
        lobby.ShowLobbyChat(sender, line ? line : "");
        break;
    }
    case 1: {
        // The host's refresh sends names again even when nothing changed. Stopping here keeps it
        // from repeating the chat line and updating the description each time.
        if (SameText(s->m_Name, text)) break;
        K_String line;
        // A slot without a name before means a new player, announced as joined; otherwise the line
        // tells of a renaming. For this machine's own slot the join line stays empty and is not
        // shown, but the name is still stored.
        if (s->m_Name.IsEmpty()) {
            if (slot != local) {
                line = text;
                line.Append(K_String(" "));
                line.Append(Text(lobby, kTextJoined));
            }
        } else {
            line = s->m_Name;
            line.Append(K_String(" "));
            line.Append(Text(lobby, kTextRenamed));
            line.Append(K_String(" "));
            line.Append(text);
        }
        if (!line.IsEmpty()) ShowLine(lobby, -1, line);
        s->m_Name = text;
        lobby.RefreshSlotRow(slot);
        if (host) session.UpdateDescription();
        break;
    }
    case 2: {
        const uint32_t team = U16(p + 4);
        // Both the choice and the shown value are kept. With the team option off, team 3 is stored
        // in m_SlotWord while m_Difficulty is 2; message 21 later restores 3 from m_SlotWord.
        s->m_SlotWord = team;
        s->m_Difficulty = setup.m_Options[0] ? team : 2;
        break;
    }
    case 3: {
        const uint32_t clan = U16(p + 4);
        s->m_Clan = clan;
        s->m_Word1 = U32(p + 6);
        // Derived from the clan: 1 for clans 2 and 3, 0 for 0 and 5. Message 8 can set the field
        // afterwards, so the order of the two messages matters.
        s->m_KeepWord = clan == 2 || clan == 3 ? 1 : 0;
        break;
    }
    case 4:
        ReadLevel(p, size);
        break;
    case 5:
        // When the lobby is not ready, m_StartNetTurn stays 0 and later lobby messages are still
        // read.
        if (lobby.IsReadyToStart()) {
            session.StopJoining(0);
            if (host) lobby.StopMatchmaking();
            setup.m_StartNetTurn = U32(p + 2);
            setup.m_Seed = U32(p + 6);
            lobby.StartGame(setup.m_StartNetTurn);
        } else {
            lobby.TellStartFailed();
        }
        break;
    case 6: {
        const uint32_t type = U32(p + 4);
        const int changed = s->m_Word0 != type;
        s->m_Word0 = type;
        if (changed) lobby.RefreshSlotRow(slot);
        break;
    }
    case 7:
        s->m_Team = uint16_t(U16(p + 4));
        // CheckSlot may replace the state just stored, for example 5 by 6 when only option B is
        // on, so the row is redrawn and the description updated after it.
        CheckSlot(slot);
        lobby.RefreshSlotRow(slot);
        if (host) session.UpdateDescription();
        break;
    case 8:
        s->m_KeepWord = U32(p + 4);
        break;
    case 9: {
        const uint32_t colour = U16(p + 4);
        s->m_Colour = uint16_t(colour);
        const uint16_t free = PickFreeColour(int(colour), slot);
        // Each machine stores the colour as asked, but only the host answers a clash, with one
        // message 9 that all then read. If slot 1 holds colour 4 and slot 3 asks for it too, slot
        // 3 is sent the lowest free colour.
        if (host && free != colour) WriteSlotColour(slot, free);
        lobby.RedrawColours();
        break;
    }
    case 10:
        setup.m_GameType = U16(p + 2);
        break;
    case 11:
        setup.m_GameName = text;
        break;
    case 12:
        setup.m_PlayerSlots = uint16_t(U16(p + 2));
        break;
    case 13:
        break; // the time limit is the host's alone
    case 14: case 15: case 16: case 17: case 18: case 19: case 20: {
        // The order of this table must follow the ids: id - 14 is the index, so message 18 reaches
        // entry 4, the peasant cap.
        uint16_t* const fields[7] = {&setup.m_ArmySize, &setup.m_TownSize, &setup.m_Resources,
                                     &setup.m_Horses,   &setup.m_PeasantCap, &setup.m_RiceRegrowth,
                                     &setup.m_YinYang};
        *fields[id - 14] = uint16_t(U16(p + 2));
        if (id != 15) lobby.ShowOption(id, U16(p + 2));
        break;
    }
    case 21: {
        const uint32_t on = U32(p + 2);
        setup.m_Options[0] = on;
        // The chosen teams outlive the option being off, so turning it on again brings them back
        // without the players sending anything.
        for (GameSetupSlot& each : setup.m_Slots) each.m_Difficulty = on ? each.m_SlotWord : 2;
        ShowLine(lobby, -1, Text(lobby, on ? kTextTeamsOn : kTextTeamsOff));
        break;
    }
    case 22: {
        const uint32_t on = U32(p + 2);
        setup.m_Options[1] = on;
        ShowLine(lobby, -1, Text(lobby, on ? kTextSecondOn : kTextSecondOff));
        break;
    }
    case 23:
        setup.m_GameSpeed = U16(p + 2);
        break;
    case 24:
        ReadSlotKind(slot, U16(p + 4));
        break;
    case 25:
        // The request is read on every machine it reaches, but only the one whose slot it names
        // answers, and the host does not.
        if (slot == local && !host) {
            if (!lobby.IsDialogFree()) lobby.CloseDialog();
            IntroduceLocalSlot();
        }
        break;
    case 26: {
        float values[kLobbyProfileValues];
        // The floats lie at offsets 4 to 44, one each 4 bytes, as WriteComputerSlot packs them;
        // the word at 48 follows the last one.
        for (uint32_t i = 0; i < kLobbyProfileValues; ++i) values[i] = ProfileValue(U32(p + 4 + 4 * i));
        s->m_InUse = 1;
        s->m_State = kSlotComputer;
        s->m_Name = text;
        const char* name = text.GetNarrow();
        s->m_AIProfile = lobby.AddComputerProfile(values, name ? name : "");
        s->m_Word2 = U32(p + 48);
        break;
    }
    case 27:
        // The same message has two effects: the named player leaves for the front end with the
        // kick text, while the other machines drop that player.
        if (slot == local)
            session.LeaveToFrontEnd(kTextKicked);
        else
            session.DropPlayer(slot);
        break;
    case 28: case 29: {
        const uint32_t on = U32(p + 2);
        setup.m_Options[id == 28 ? 2 : 3] = on;
        // The options decide whether states 5 and 6 may be used, so slots accepted under the old
        // setting are judged again.
        for (int each = 0; each < kGameSetupPlayingSlots; ++each) CheckSlot(each);
        lobby.Redraw();
        const uint32_t textId = id == 28 ? (on ? kTextSlotCheckAOn : kTextSlotCheckAOff)
                                         : (on ? kTextSlotCheckBOn : kTextSlotCheckBOff);
        ShowLine(lobby, -1, Text(lobby, textId));
        break;
    }
    case 30:
        setup.m_bExpansion = U16(p + 2);
        break;
    default:
        break;
    }
    return 1;
}

void NetCommands::ReadLevel(const uint8_t* p, uint32_t size) {
    GameSetup& setup = gGameSetup;
    LobbySeam& lobby = *m_pLobby;
    LobbySessionSeam& session = *m_pLobbySession;
    const K_String name = ReadText(p + 10, int(size - 10) / 2 - 1, kLobbyLevelMax);
    // The host writes the level at each refresh. An unchanged name ends here, so the chat line and
    // the missing-level dialog do not come back each time.
    if (setup.m_LevelFile.Compare(name) == 0) return;
    setup.m_LevelFile = name;
    const char* narrowName = name.GetNarrow();
    if (!narrowName) narrowName = "";

    K_String path;
    path.SetNarrow(lobby.GetProgramFolder());
    path.Append(K_String("\\Levels\\"));
    path.Append(name);
    uint64_t fileSize = 0;
    // An empty name would leave the path at the folder itself, so it counts as not found before
    // the disk is asked.
    const int found = lobby.GetProgramFolder()[0] && !name.IsEmpty() &&
                      K_GetFileSize64(path.GetWide(), fileSize);
    // The file counts as the host's level only if its size matches too. A file of the same name
    // but another size is handled like a missing one.
    if (found && fileSize == U32(p + 6)) {
        ClearRequestedLevel();
        setup.m_PlayerSlots = uint16_t(lobby.GetLevelPlayerCount(narrowName));
        if (session.IsHost()) {
            session.UpdateDescription();
        } else {
            K_String line = Text(lobby, kTextLevel);
            line.Append(K_String(" "));
            const char* display = lobby.GetLevelDisplayName(narrowName);
            K_String shown;
            shown.SetNarrow(display && display[0] ? display : narrowName);
            line.Append(shown);
            ShowLine(lobby, -1, line);
        }
        // Must follow the new player count: CheckSlot measures each slot against m_PlayerSlots,
        // and a smaller level can push players beyond it.
        for (int each = 0; each < kGameSetupSlotCount; ++each) CheckSlot(each);
        lobby.Redraw();
        return;
    }
    // With the file already on its way, a second dialog would only ask for it again.
    if (session.IsReceivingFile(narrowName)) return;
    std::strncpy(m_RequestedLevel, narrowName, sizeof m_RequestedLevel - 1);
    // strncpy writes no zero when the name fills the buffer, so the last place is set by hand.
    m_RequestedLevel[sizeof m_RequestedLevel - 1] = 0;
    // Name and size are kept because the dialog answers later, when the message they came from is
    // gone; OnLevelDialogButton takes the name from here.
    m_RequestedLevelSize = U32(p + 6);
    K_String text = Text(lobby, kTextMissingLevel);
    text.Replace(K_String("<FILENAME>"), path);
    const char* narrow = text.GetNarrow();
    lobby.ShowDialog(2, narrow ? narrow : "", OnLevelDialog, this);
}

void NetCommands::OnLevelDialogButton(int button) {
    if (button == 0) {
        K_String name;
        name.SetNarrow(m_RequestedLevel);
        RequestLevelFile(name);
    } else if (button == 1) {
        // Text id 0 makes LeaveToFrontEnd return without showing a dialog, as the player chose to
        // leave. Buttons other than 0 and 1 do nothing.
        m_pLobbySession->LeaveToFrontEnd(0);
    }
}

void NetCommands::RemoveSlotPlayer(int slot, uint32_t kind) {
    LobbySeam& lobby = *m_pLobby;
    // The line is built first, while the slot still holds the player's name; the caller may reset
    // the slot afterwards.
    K_String line = SlotName(lobby, slot);
    line.Append(K_String(" "));
    line.Append(Text(lobby, kTextRemoved));
    ShowLine(lobby, -1, line);
    if (slot == m_pLobbySession->GetLocalPlayer()) {
        m_pLobbySession->LeaveToFrontEnd(kTextSlotRemoved);
        return;
    }
    gGameSetup.m_Slots[slot].m_State = kind;
    m_pLobbySession->DropPlayer(slot);
}

void NetCommands::MakeComputerSlot(int slot) {
    if (slot < 0 || slot >= kGameSetupSlotCount) return;
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    // Reset comes before the assignments, so nothing set by the slot's former occupant survives
    // and the values below are not wiped.
    s.Reset();
    s.m_InUse = 1;
    s.m_Name = Text(*m_pLobby, kTextComputer);
    s.m_Name.Append(K_String(" %d", slot + 1));
    s.m_Difficulty = 2;
    s.m_Clan = 0;
    // The slot itself is left out of the search, so it keeps the colour it has after Reset unless
    // another playing slot in use holds it.
    s.m_Colour = PickFreeColour(s.m_Colour, slot);
    s.m_Team = 0;
    s.m_Word0 = 1;
    s.m_State = kSlotComputer;
}

// Brings the set-up, the session slot and the lobby view in line with the new kind. Cases that
// break go on to the shared steps at the end; those that return leave the slot as it was.
void NetCommands::ReadSlotKind(int slot, uint32_t kind) {
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    LobbySeam& lobby = *m_pLobby;
    LobbySessionSeam& session = *m_pLobbySession;
    const int inSession = session.IsPlayerInSession(slot);
    switch (kind) {
    case kSlotOpen:
        // A player present in the session wins over a message that opens the slot. A refresh
        // written before the player joined would otherwise erase the newcomer's entry.
        if (inSession) return;
        session.OpenSessionSlot(slot);
        s.Reset();
        break;
    case kSlotComputer:
        if (inSession) {
            RemoveSlotPlayer(slot, kSlotComputer);
            break;
        }
        // A slot that is a computer player already keeps its profile and name: the host's
        // refresh sends message 26 before this one for every computer slot.
        if (s.m_InUse && s.m_State == kSlotComputer) break;
        MakeComputerSlot(slot);
        lobby.TellSlotKind(slot, kind);
        session.CloseSessionSlot(slot);
        break;
    case kSlotClosed:
        if (inSession)
            RemoveSlotPlayer(slot, kSlotClosed);
        else
            session.CloseSessionSlot(slot);
        // Reset has to wait until RemoveSlotPlayer has used the name for its chat line.
        s.Reset();
        break;
    default:
        // A slot is made human only while the session has a player in it. m_InUse must be set
        // before CheckSlot below, which skips slots not in use.
        if (!inSession) return;
        s.m_InUse = 1;
        break;
    }
    // Set after the switch because the Reset calls above would overwrite it.
    s.m_State = kind;
    CheckSlot(slot);
    lobby.TellSlotKind(slot, kind);
    lobby.Redraw();
    if (session.IsHost()) {
        session.UpdateDescription();
        lobby.UpdateMatchmaking();
    }
}

// Returns the wanted colour if no other playing slot in use has it, else the lowest free one: with
// 0 and 2 taken, a wish for 2 gives 1. If all are taken the result is 0, so a caller cannot count
// on a unique colour.
uint16_t NetCommands::PickFreeColour(int wanted, int slot) {
    int taken[kGameSetupColourCount] = {};
    for (int other = 0; other < kGameSetupPlayingSlots; ++other) {
        const GameSetupSlot& s = gGameSetup.m_Slots[other];
        if (other != slot && s.m_InUse && s.m_Colour < kGameSetupColourCount) taken[s.m_Colour] = 1;
    }
    if (wanted >= 0 && wanted < int(kGameSetupColourCount) && !taken[wanted]) return uint16_t(wanted);
    for (uint16_t colour = 0; colour < kGameSetupColourCount; ++colour)
        if (!taken[colour]) return colour;
    return 0;
}

// Slots from the used-slot count on are for players who watch (states 5 and 6); the two
// options say which of those states may be used at all.
void NetCommands::CheckSlot(int slot) {
    GameSetup& setup = gGameSetup;
    // A player count of 0 means that no level has set one yet. Without this return every slot
    // would count as beyond it and be moved or dropped.
    if (slot < 0 || slot >= kGameSetupSlotCount || setup.m_PlayerSlots == 0) return;
    GameSetupSlot& s = setup.m_Slots[slot];
    if (!s.m_InUse) return;
    const int beyond = slot >= int(setup.m_PlayerSlots);
    if (s.m_State == kSlotComputer) {
        if (beyond) s.Reset();
        return;
    }
    const uint32_t allowA = setup.m_Options[2];
    const uint32_t allowB = setup.m_Options[3];
    // With 4 player slots, slot 5 in state 0 becomes 5 here. With only option B on it ends as 6;
    // with both options off there is no state left for it, and the player is removed below.
    if (beyond && s.m_Team <= 4) s.m_Team = 5;
    // State 6 without option B falls back to 5, and the next lines then test 5 against option A.
    // It cannot return to 6, since that needs option B.
    if (s.m_Team == 6 && !allowB) s.m_Team = 5;
    if (s.m_Team != 5 || allowA) return;
    if (allowB) {
        s.m_Team = 6;
    } else if (!beyond) {
        // Within the player count the slot can still play, so it goes back to state 0 instead of
        // being removed.
        s.m_Team = 0;
    } else if (slot == m_pLobbySession->GetLocalPlayer()) {
        m_pLobbySession->LeaveToFrontEnd(kTextSlotRemoved);
    } else if (m_pLobbySession->IsPlayerInSession(slot)) {
        m_pLobbySession->DropPlayer(slot);
    }
}

// This player's own slot from its profile: name, team, clan, colour and slot type.
void NetCommands::IntroduceLocalSlot() {
    const int local = m_pLobbySession->GetLocalPlayer();
    if (local < 0 || local >= kGameSetupSlotCount) return;
    LobbyProfile profile;
    const int hasProfile = m_pLobby->GetLocalProfile(&profile);
    K_String name;
    if (hasProfile && profile.m_Name && profile.m_Name[0])
        name.SetNarrow(profile.m_Name);
    else
        name = Text(*m_pLobby, kTextNoProfileName);
    // Nothing is stored in the set-up here. The messages carry the values, and the slot changes
    // when they are read, on this machine as on the others.
    WriteSlotName(local, name);
    // A profile value the readers would refuse is sent as the default.
    uint32_t team = hasProfile ? profile.m_Team : 2;
    if (team > 4) team = 2;
    WriteSlotTeam(local, team);
    uint32_t clan = hasProfile ? profile.m_Clan : 0;
    if (hasProfile && profile.m_RandomClan) {
        static const uint32_t kClans[4] = {0, 3, 2, 5};
        // The draw is made on this machine alone and its result is sent, so the others need no
        // matching random state. Index 1, for example, gives clan 3.
        clan = kClans[gMiscRand.NextBelow(4)];
    }
    if (!IsClan(clan)) clan = 0;
    WriteSlotClan(local, clan, hasProfile ? profile.m_ClanValue : 0);
    uint32_t colour = hasProfile ? profile.m_Colour : 0;
    if (colour >= kGameSetupColourCount) colour = 0;
    // The colour is only a wish: when another slot already has it, the host's reader of message 9
    // replies with a free one.
    WriteSlotColour(local, colour);
    WriteSlotType(local, m_pLobby->GetFrontEndSlotType());
}
