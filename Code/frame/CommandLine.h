#pragma once
// The process command line and the launch settings taken from it, mostly for a launch from the
// online lobby ("-connect 10.0.0.2 -port 7175 -name anne-marie").
//
// The line is a list of tokens: the program, then its arguments. A text line is split at blanks
// with double quotes grouping (and removed). Everything is lower-cased (A-Z) once, values too.
// An option is a whole token made of a prefix ("-", "+" or "/") and the key, after the program:
// never found inside the program's path or as the start of a longer word. Its value is the
// whole next token, unless that token is itself one of the launch keys (so "-host -name anne"
// gives "host" no value). Quotes still at the ends of a value (an argument that came with
// them) are dropped with the blanks outside them.
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

class CommandLine {
public:
    CommandLine() = default;

    // The program and its arguments as the process got them; 1.
    int Init(int argc, const char* const* argv);
    // A command line as one text; 1.
    int InitFromText(const char* text);

    // 1 when the key is on the line with any prefix, "-" tried first, then "+", then "/"; the
    // value (empty for a last token) goes to value. 0 when absent, value untouched.
    int GetValue(const char* key, K_String& value) const;
    int FindValueWithPrefix(char16_t prefix, const char* key, K_String& value) const;

    // The whole line, lower-cased, tokens joined by blanks; and the same with the value of
    // "password" replaced by "*", which is the only form that may be logged.
    const K_String& GetText() const { return m_Text; }
    void GetLogText(K_String& out) const;

private:
    void Finish(); // lower-cases the tokens and builds m_Text
    bool IsLaunchKeyToken(const K_String& token) const;

    K_String m_Text;
    std::vector<K_String> m_Tokens; // [0] is the program
};

constexpr uint16_t kDefaultHostPort = 7175;

// The launch settings that the command line decides, for the parts that keep them: the game
// set-up (level path, fourth name = lobby password, expansion-content flag, network-game word,
// host address, level placements), the interface (launch pending), the front end (player name,
// lobby password and room, matchmaking launch) and the scripts (user skip).
struct LaunchSettings {
    int m_HasLevelPath = 0;
    K_String m_LevelPath; // "map"
    int m_UserSkip = 0;
    int m_HasPlayerName = 0;
    K_String m_PlayerName;    // "name", when not empty
    K_String m_LobbyPassword; // "password"; empty when absent. Never logged.
    K_String m_LobbyRoom;     // "room"
    int m_ExpansionContent = 0;
    int m_LaunchPending = 0;
    // The set-up's network-game word: 0 not a network game, 1 host, 2 join the host below.
    int32_t m_NetworkGame = 0;
    int m_MatchmakingLaunch = 0; // both of the front end's flags; the first also skips logos
    int m_HasHostAddress = 0;
    uint8_t m_HostAddress[4] = {0, 0, 0, 0}; // dotted IPv4, network order
    uint16_t m_HostPort = 0;
    // "connect" was given but was no dotted IPv4 address (or "port" no port number): the host
    // stays unset and the launch is dropped (no launch pending, not a network game), so the game
    // comes to the front end instead of joining. The frame reports it.
    int m_ConnectFailed = 0;
    int m_LevelPlacements = 0;
};

// Init, then the launch keys into launch (which starts from its reset values); 1, no failure.
int ParseCommandLine(CommandLine& commandLine, int argc, const char* const* argv,
                     LaunchSettings& launch);
// The same for a line already initialised.
int ApplyCommandLine(const CommandLine& commandLine, LaunchSettings& launch);
