/*
 * Keeps one report session with the match server and writes the texts that describe a hosted game.
 * StartReporting stores the game name, key, answer functions and their source, then opens the
 * session; the order matters because Start passes the stored values on. Think has to be called
 * repeatedly: it lets the kit process queries and sends a heartbeat that came too early. The
 * answer functions read the game set-up afresh on each call and append key and value pairs to the
 * buffer they are given.
 */
#include "MatchmakingReporter.h"

#include "K_Matchmaking/K_Matchmaking.h"
#include "SetupText.h"
#include "buildings/GameSetup.h"
#include "k_standard/K_Time.h"
#include "session/GameSession.h"
#include "world/GlobalSlot.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
GlobalSlot<MatchmakingReporter> sMatchmakingReporter;
} // namespace
// Refers to the object inside the slot, whose lifetime is run by the build and destroy functions
// below.
MatchmakingReporter& gMatchmakingReporter = sMatchmakingReporter.m_Object;

namespace matchmaking_reporter_globals {
void BuildMatchmakingReporter() {
    BuildGlobalSlot<MatchmakingReporter, sMatchmakingReporter>();
}
void DestroyMatchmakingReporter() {
    DestroyGlobalSlot<MatchmakingReporter, sMatchmakingReporter>();
}
} // namespace matchmaking_reporter_globals

MatchmakingReporter::MatchmakingReporter()
    : m_pHandle(nullptr), m_GameName{}, m_Key{}, m_BasePort(kBasePort), m_Active(0),
      m_LastHeartbeat(0), m_HeartbeatPending(0), m_pCallbacks{}, m_pParam(nullptr),
      m_pClock(K_GetTickCount), m_pHeartbeatSink(nullptr), m_pSinkParam(nullptr) {}

MatchmakingReporter::~MatchmakingReporter() {
    Stop();
}

// A kind outside 0 to 3 is ignored. Start hands the pointers over, so they have to be set before
// it.
void MatchmakingReporter::SetCallback(int kind, MatchmakingCallback function) {
    if (kind >= 0 && kind < 4) m_pCallbacks[kind] = function;
}

// Longer texts are cut to fit, the name at 32 characters and the key at 6; null becomes an empty
// text.
void MatchmakingReporter::SetGame(const char* gameName, const char* key, int basePort) {
    std::snprintf(m_GameName, sizeof m_GameName, "%s", gameName ? gameName : "");
    std::snprintf(m_Key, sizeof m_Key, "%s", key ? key : "");
    m_BasePort = basePort;
}

void MatchmakingReporter::Start() {
    // The interval counts from the start, so a change in the first 30 seconds is held back too.
    m_LastHeartbeat = m_pClock();
    m_HeartbeatPending = 0;
    // ReportInit returns 0 on success. After any other result the session stays inactive, and
    // SendHeartbeat and Stop return at once.
    m_Active = ReportInit(&m_pHandle, m_BasePort, m_GameName, m_Key, m_pCallbacks[0],
                          m_pCallbacks[1], m_pCallbacks[2], m_pCallbacks[3], m_pParam) == 0;
}

void MatchmakingReporter::SendHeartbeat() {
    if (!m_Active) return;
    uint32_t now = m_pClock();
    // Unsigned difference: right across the tick counter's wrap.
    if (now - m_LastHeartbeat < kHeartbeatInterval) {
        // With the last report at 1000, a change at 5000 only sets the flag. Further changes set
        // the same flag, and the first Think at 31000 or later sends one report for them all.
        m_HeartbeatPending = 1;
        return;
    }
    m_HeartbeatPending = 0;
    m_LastHeartbeat = now;
    if (m_pHeartbeatSink)
        m_pHeartbeatSink(m_pSinkParam);
    else
        ReportStateChanged(m_pHandle);
}

// Calling SendHeartbeat again is harmless while the interval still runs: it just sets the flag
// once more.
void MatchmakingReporter::Think() {
    if (m_Active) ReportProcessQueries(m_pHandle);
    if (m_HeartbeatPending) SendHeartbeat();
}

// Does nothing without an active session, so a repeated call, or the destructor after an explicit
// Stop, does not shut the handle down twice.
void MatchmakingReporter::Stop() {
    if (!m_Active) return;
    ReportShutdown(m_pHandle);
    m_pHandle = nullptr;
    m_Active = 0;
}

namespace OnlineLobby {
namespace {

const char kGameName[] = "kaidomar";
const char* const kClanNames[] = {"Vovivu", "", "Lotus", "Serpent", "", "Vado"};

// Appends one formatted pair, cut at the buffer's end like the kit's own buffer rules.
void AppendFormat(char* buffer, int maxLength, const char* format, ...) {
    if (!buffer || maxLength <= 0) return;
    // The search stops at maxLength - 1, so at least one byte is left for the terminator. In a
    // full buffer vsnprintf writes just that terminator and the text stays as it was.
    size_t used = strnlen(buffer, size_t(maxLength) - 1);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer + used, size_t(maxLength) - used, format, args);
    va_end(args);
}

// A reported value never holds the key separator.
std::string Clean(const K_String& text) {
    const char* narrow = text.GetNarrow();
    std::string out;
    for (const char* c = narrow ? narrow : ""; *c; ++c)
        if (*c != '\\') out += *c;
    return out;
}

std::string Version(const ReportSource& source) {
    // Appended, not prefixed: g++ -O3 takes `"W" + std::string` for an overlapping copy.
    std::string out(source.m_pSetup && source.m_pSetup->m_bExpansion ? "W" : "");
    out.append(Clean(source.m_Version));
    return out;
}

struct SlotCounts {
    int m_Players = 0, m_Max = 8, m_Used = 0, m_Open = 0, m_Observers = 0;
};

// Slots below the level's player count are player places; open ones above it count as observer
// places. For a level of 4 with slots 0 and 1 human, 2, 4 and 5 open and the rest closed: 2
// players, maximum 5, 2 used, 1 open, 2 observers.
SlotCounts Count(const ReportSource& source) {
    SlotCounts counts;
    uint32_t n = source.m_LevelPlayerCount;
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t state = source.m_pSetup->m_Slots[i].m_State;
        bool playing = state == kSlotComputer || state == kSlotHuman;
        counts.m_Players += playing;
        counts.m_Max -= state == kSlotClosed;
        if (i < n) {
            counts.m_Used += playing;
            counts.m_Open += state == kSlotOpen;
        } else {
            counts.m_Observers += state == kSlotOpen;
        }
    }
    return counts;
}

// Gives null when either the source or its set-up is missing; the answers then return without
// touching the buffer.
const ReportSource* SourceOf(void* param) {
    const ReportSource* source = static_cast<const ReportSource*>(param);
    return source && source->m_pSetup ? source : nullptr;
}

} // namespace

void ReportBasic(char* buffer, int maxLength, void* param) {
    const ReportSource* source = SourceOf(param);
    if (!source || !buffer || maxLength <= 0) return;
    // Empties the buffer so that the append starts at its beginning; the other answers leave
    // existing text in place.
    buffer[0] = 0;
    AppendFormat(buffer, maxLength, "\\gamename\\%s\\gamever\\%s\\location\\%d", kGameName,
                 Version(*source).c_str(), 93105);
}

void ReportInfo(char* buffer, int maxLength, void* param) {
    const ReportSource* source = SourceOf(param);
    if (!source) return;
    const GameSetup& setup = *source->m_pSetup;
    SlotCounts counts = Count(*source);
    K_String gameType;
    SetupText::ValueText(SetupText::kGameType, int32_t(setup.m_GameType), gameType);
    // Kept in a variable because the same text fills both mapfile and mapname.
    std::string level = Clean(setup.m_LevelFile);
    AppendFormat(buffer, maxLength,
                 "\\hostname\\%s\\hostport\\%d\\mapfile\\%s\\mapname\\%s\\gametype\\%s"
                 "\\enumgametype\\%d\\numplayers\\%d\\maxplayers\\%d\\gamemode\\%s\\version\\%s"
                 "\\passwordProtected\\%d\\internalVersion\\%f\\usedPlayerSlotCount\\%d"
                 "\\unclosedPlayerSlotCount\\%d\\freeObserverSlotCount\\%d",
                 Clean(setup.m_GameName).c_str(), int(GetGamePort()), level.c_str(), level.c_str(),
                 Clean(gameType).c_str(), int(setup.m_GameType), counts.m_Players, counts.m_Max,
                 "openplaying", Version(*source).c_str(), setup.m_PasswordFlag ? 1 : 0, 1.516,
                 counts.m_Used, counts.m_Used + counts.m_Open, counts.m_Observers);
}

void ReportRules(char* buffer, int maxLength, void* param) {
    const ReportSource* source = SourceOf(param);
    if (!source) return;
    const GameSetup& setup = *source->m_pSetup;
    AppendFormat(buffer, maxLength,
                 "\\sarmysize\\%d\\stownsize\\%d\\sresources\\%d\\shorses\\%d\\speasantcap\\%d"
                 "\\sriceregrow\\%d\\syinyang\\%d\\sgamespeed\\%d\\password\\%d\\stimelimit\\%d",
                 setup.m_ArmySize, setup.m_TownSize, setup.m_Resources, setup.m_Horses,
                 setup.m_PeasantCap, setup.m_RiceRegrowth, setup.m_YinYang, int(setup.m_GameSpeed),
                 setup.m_PasswordFlag ? 1 : 0, setup.m_TimeLimit);
}

void ReportPlayers(char* buffer, int maxLength, void* param) {
    const ReportSource* source = SourceOf(param);
    if (!source) return;
    // The slot index becomes part of each key, so unused slots leave gaps in the numbering rather
    // than shifting later players.
    for (int i = 0; i < 8; ++i) {
        const GameSetupSlot& slot = source->m_pSetup->m_Slots[i];
        if (!slot.m_InUse) continue;
        // A clan number of 6 or more is reported with an empty name instead of reading past the
        // table.
        const char* clan = slot.m_Clan < 6 ? kClanNames[slot.m_Clan] : "";
        AppendFormat(buffer, maxLength, "\\player_%d\\%s\\ping_%d\\%d\\clan_%d\\%s\\team_%d\\%d\\",
                     i, Clean(slot.m_Name).c_str(), i, 200, i, clan, i, int(slot.m_Team));
    }
}

// The source is kept as a plain pointer and read whenever an answer is written, so it and its
// set-up must outlive the session.
void StartReporting(ReportSource* source, const char* key) {
    gMatchmakingReporter.SetGame(kGameName, key, MatchmakingReporter::kBasePort);
    gMatchmakingReporter.SetCallback(0, ReportBasic);
    gMatchmakingReporter.SetCallback(1, ReportInfo);
    gMatchmakingReporter.SetCallback(2, ReportRules);
    gMatchmakingReporter.SetCallback(3, ReportPlayers);
    gMatchmakingReporter.SetCallbackParam(source);
    gMatchmakingReporter.Start();
}

} // namespace OnlineLobby
