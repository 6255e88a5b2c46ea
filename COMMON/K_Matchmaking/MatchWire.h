#pragma once
// The messages between the matchmaking kit and the match server: one kind byte, then fixed
// little-endian fields and texts (u16 length, bytes) each with its own bound. One message is one
// reliable payload. MatchReader refuses a message at its first broken rule and keeps the check
// and offset for the refusal line; nothing past the message is ever read.
#include <cstdint>
#include <string>
#include <vector>

enum MatchMessageKind : uint8_t {
    // kit -> server
    kMatchHello = 1,       // role, game name, game key
    kMatchReport = 2,      // the answers as the reporter wrote them
    kMatchReportEnd = 3,   //
    kMatchListRequest = 4, //
    kMatchRequery = 5,     // address, query port, kind
    kMatchQueryAnswer = 6, // token, answers
    kMatchNick = 7,        // nick
    kMatchJoin = 8,        // channel
    kMatchSay = 9,         // text, kind
    kMatchTell = 10,       // nick, text, kind
    kMatchPatch = 11,      // version text
    kMatchPing = 12,       //
    // server -> kit
    kMatchWelcome = 100,    //
    kMatchRefused = 101,    // error code
    kMatchListBegin = 102,  // count
    kMatchListServer = 103, // address, query port, answers
    kMatchListEnd = 104,    //
    kMatchQuery = 105,      // token, kind
    kMatchServerInfo = 106, // address, query port, answers (a re-query's reply)
    kMatchNickError = 107,  // kind: 0 in use, 1 invalid
    kMatchNickOk = 108,     // nick
    kMatchRaw = 109,        // line
    kMatchEntered = 110,    // success
    kMatchUserJoined = 111, // nick
    kMatchUserParted = 112, // nick
    kMatchUserList = 113,   // last flag, count, nicks
    kMatchChannelSay = 114, // nick, text, kind
    kMatchPrivateSay = 115, // nick, text, kind
    kMatchPatchReply = 116, // available
    kMatchPong = 117,       //
};

enum MatchRole : uint8_t { kMatchRoleBrowser = 0, kMatchRoleChat = 1, kMatchRoleReport = 2,
                           kMatchRolePatch = 3 };

// Bounds of every text on the wire, in bytes.
constexpr uint32_t kMatchMaxGameName = 32;
constexpr uint32_t kMatchMaxKey = 16;
constexpr uint32_t kMatchMaxNick = 20;
constexpr uint32_t kMatchMaxLine = 256;
constexpr uint32_t kMatchMaxAnswers = 2048;
constexpr uint32_t kMatchMaxAddress = 40;
constexpr uint32_t kMatchMaxListCount = 4096;
constexpr uint32_t kMatchUsersPerMessage = 64;
constexpr uint32_t kMatchMaxPayload = 3000; // every message above fits
constexpr uint16_t kMatchDefaultPort = 6667;

class MatchWriter {
public:
    explicit MatchWriter(uint8_t kind) { m_Bytes.push_back(kind); }
    MatchWriter& U8(uint32_t value);
    MatchWriter& U16(uint32_t value);
    MatchWriter& U32(uint32_t value);
    MatchWriter& Text(const std::string& text, uint32_t bound); // cut at the bound
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

class MatchReader {
public:
    MatchReader(const uint8_t* data, uint32_t length) : m_pData(data), m_Length(length) {}
    bool Kind(uint8_t* kind);
    bool U8(uint8_t* value, const char* check);
    bool U16(uint16_t* value, const char* check);
    bool U32(uint32_t* value, const char* check);
    // Longer than the bound, or holding a zero byte: refused.
    bool Text(std::string* text, uint32_t bound, const char* check);
    bool End(); // no bytes left over
    const char* FailedCheck() const { return m_pCheck; }
    uint32_t FailedOffset() const { return m_FailedAt; }

private:
    bool Fail(const char* check);
    const uint8_t* m_pData;
    uint32_t m_Length;
    uint32_t m_At = 0;
    const char* m_pCheck = nullptr;
    uint32_t m_FailedAt = 0;
};

// Nicks: 1 to 20 characters of letters, digits and "-_[]^`{}|", not starting with a digit or "-".
bool MatchNickIsValid(const std::string& nick);
