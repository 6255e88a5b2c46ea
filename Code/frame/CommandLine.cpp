#include "frame/CommandLine.h"

#include <cstring>
#include <string>

namespace commandline_internal {
namespace {

const char* const kLaunchKeys[] = {"map",  "name",    "maxplayers", "password", "room",
                                   "host", "connect", "nogamespy",  "port",     "skipsplash"};
const char16_t kPrefixes[] = {u'-', u'+', u'/'};

bool IsPrefix(char16_t c) {
    return c == u'-' || c == u'+' || c == u'/';
}

// A token that still holds quotes at its ends (an argument that came with them) loses them and
// the blanks outside them; blanks that were quoted stay.
void StripValue(K_String& value) {
    if (value.IsEmpty()) return;
    K_String trimmed = value;
    trimmed.TrimLeft(K_String(" \t"));
    trimmed.TrimRight(K_String(" \t"));
    const uint32_t length = trimmed.GetLength();
    const char16_t* text = trimmed.GetWide();
    if (length == 0 || !text || (text[0] != u'"' && text[length - 1] != u'"')) return;
    trimmed.TrimLeft(K_String("\""));
    trimmed.TrimRight(K_String("\""));
    value = trimmed;
}

// Four decimal numbers of one to three digits, each at most 255, joined by dots and nothing
// else. 0.x.x.x and the broadcast address name no host to join.
bool ParseDottedIpv4(const K_String& text, uint8_t address[4]) {
    const char* p = text.GetNarrow();
    if (!p) return false;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.') return false;
        int digits = 0, value = 0;
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + (*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        address[part] = uint8_t(value);
    }
    if (*p != 0 || address[0] == 0) return false;
    return !(address[0] == 255 && address[1] == 255 && address[2] == 255 && address[3] == 255);
}

// Joins tokens for display, quoting the ones a reader could not tell apart otherwise. The line
// grows in one buffer, so a line of any length is joined in time in proportion to it.
void AppendToken(std::u16string& text, const K_String& token) {
    if (!text.empty()) text += u' ';
    const bool quote = token.IsEmpty() || token.FindChar(u' ') >= 0 || token.FindChar(u'\t') >= 0;
    if (quote) text += u'"';
    if (!token.IsEmpty()) text.append(token.GetWide(), token.GetLength());
    if (quote) text += u'"';
}

bool IsPasswordOption(const K_String& token) {
    const char* narrow = token.GetNarrow();
    return narrow && IsPrefix(char16_t(narrow[0])) && std::strncmp(narrow + 1, "password", 8) == 0;
}

} // namespace
} // namespace commandline_internal

using namespace commandline_internal;

int CommandLine::Init(int argc, const char* const* argv) {
    m_Tokens.clear();
    for (int i = 0; argv && i < argc; ++i) {
        K_String token;
        token.SetNarrow(argv[i] ? argv[i] : "");
        m_Tokens.push_back(token);
    }
    Finish();
    return 1;
}

int CommandLine::InitFromText(const char* text) {
    m_Tokens.clear();
    std::string token;
    bool inToken = false, quoted = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            inToken = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inToken) {
                m_Tokens.emplace_back();
                m_Tokens.back().SetNarrow(token.c_str());
            }
            token.clear();
            inToken = false;
        } else {
            token += c;
            inToken = true;
        }
    }
    if (inToken) {
        m_Tokens.emplace_back();
        m_Tokens.back().SetNarrow(token.c_str());
    }
    Finish();
    return 1;
}

void CommandLine::Finish() {
    std::u16string text;
    for (K_String& token : m_Tokens) {
        token.MakeLower();
        AppendToken(text, token);
    }
    m_Text.Clear();
    if (!text.empty()) m_Text.SetWide(text.c_str());
}

bool CommandLine::IsLaunchKeyToken(const K_String& token) const {
    const char* narrow = token.GetNarrow();
    if (!narrow || !IsPrefix(char16_t(narrow[0]))) return false;
    for (const char* key : kLaunchKeys)
        if (std::strcmp(narrow + 1, key) == 0) return true;
    return false;
}

int CommandLine::GetValue(const char* key, K_String& value) const {
    for (char16_t prefix : kPrefixes)
        if (FindValueWithPrefix(prefix, key, value)) return 1;
    return 0;
}

int CommandLine::FindValueWithPrefix(char16_t prefix, const char* key, K_String& value) const {
    if (!key || !*key) return 0;
    K_String needle(prefix);
    K_String lowerKey;
    lowerKey.SetNarrow(key);
    lowerKey.MakeLower();
    needle += lowerKey;
    // Token 0 is the program: its path is never searched.
    for (size_t i = 1; i < m_Tokens.size(); ++i) {
        const char* token = m_Tokens[i].GetNarrow();
        if (!token || std::strcmp(token, needle.GetNarrow()) != 0) continue;
        if (i + 1 < m_Tokens.size() && !IsLaunchKeyToken(m_Tokens[i + 1])) {
            value = m_Tokens[i + 1];
            StripValue(value);
        } else {
            value.SetNarrow("");
        }
        return 1;
    }
    return 0;
}

void CommandLine::GetLogText(K_String& out) const {
    std::u16string text;
    for (size_t i = 0; i < m_Tokens.size(); ++i) {
        const bool hidden =
            i >= 2 && IsPasswordOption(m_Tokens[i - 1]) && !IsLaunchKeyToken(m_Tokens[i]);
        // "-password=text" and the like are not options, but may still hold the password.
        const bool glued =
            i >= 1 && IsPasswordOption(m_Tokens[i]) && std::strlen(m_Tokens[i].GetNarrow()) > 9;
        if (hidden || glued)
            AppendToken(text, K_String("*"));
        else
            AppendToken(text, m_Tokens[i]);
    }
    out.Clear();
    if (!text.empty()) out.SetWide(text.c_str());
}

int ApplyCommandLine(const CommandLine& commandLine, LaunchSettings& launch) {
    launch = LaunchSettings();
    K_String value;
    if (commandLine.GetValue("map", value)) {
        launch.m_HasLevelPath = 1;
        launch.m_LevelPath = value;
    }
    launch.m_UserSkip = 1;
    if (commandLine.GetValue("name", value) && !value.IsEmpty()) {
        launch.m_HasPlayerName = 1;
        launch.m_PlayerName = value;
    }
    // "maxplayers" is accepted and has no effect.
    if (commandLine.GetValue("password", value)) launch.m_LobbyPassword = value;
    if (commandLine.GetValue("room", value)) launch.m_LobbyRoom = value;

    const int host = commandLine.GetValue("host", value);
    K_String connect;
    const int join = commandLine.GetValue("connect", connect);
    if (host || join) {
        launch.m_ExpansionContent = 1;
        launch.m_LaunchPending = 1;
        launch.m_NetworkGame = host ? 1 : -1;
        if (!commandLine.GetValue("nogamespy", value)) launch.m_MatchmakingLaunch = 1;
        if (launch.m_NetworkGame == -1) {
            launch.m_NetworkGame = 2;
            int port = commandLine.GetValue("port", value) ? value.ToInt() : 0;
            if (port == 0) port = kDefaultHostPort;
            uint8_t address[4];
            if (port > 0 && port <= 0xFFFF && ParseDottedIpv4(connect, address)) {
                launch.m_HasHostAddress = 1;
                std::memcpy(launch.m_HostAddress, address, 4);
                launch.m_HostPort = uint16_t(port);
            } else {
                // Joining nobody would leave the player in an online set-up that cannot
                // connect: drop the launch and go to the front end instead.
                launch.m_ConnectFailed = 1;
                launch.m_LaunchPending = 0;
                launch.m_NetworkGame = 0;
                launch.m_MatchmakingLaunch = 0;
            }
        }
    }
    launch.m_LevelPlacements = 1;
    return 1;
}

int ParseCommandLine(CommandLine& commandLine, int argc, const char* const* argv,
                     LaunchSettings& launch) {
    commandLine.Init(argc, argv);
    return ApplyCommandLine(commandLine, launch);
}
