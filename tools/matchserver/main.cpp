// matchserver [settings.ini]: serves the online lobby on one UDP port until it is killed. The
// settings file (default "matchserver.ini") holds, in section [matchserver], Port (6667),
// GameName ("kaidomar"), GameKey (required) and Greeting (the lobby room's greeting line).
// Port 0 takes any free port; the line printed at start names the one taken.
#include "MatchServer.h"
#include "platform/Profile.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::string file = argc > 1 ? argv[1] : "matchserver.ini";
    char text[512];
    MatchServerSettings settings;
    int port = platform::GetProfileInt("matchserver", "Port", 6667, file);
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "matchserver: %s: Port %d is not a port\n", file.c_str(), port);
        return 1;
    }
    settings.m_Port = uint16_t(port);
    platform::GetProfileString("matchserver", "GameName", "kaidomar", text, sizeof text, file);
    settings.m_GameName = text;
    platform::GetProfileString("matchserver", "GameKey", "", text, sizeof text, file);
    settings.m_Key = text;
    platform::GetProfileString("matchserver", "Greeting", "", text, sizeof text, file);
    settings.m_Greeting = text;
    if (settings.m_Key.empty()) {
        std::fprintf(stderr, "matchserver: %s: no GameKey in [matchserver]\n", file.c_str());
        return 1;
    }
    MatchServer server;
    if (!server.Start(settings)) {
        std::fprintf(stderr, "matchserver: cannot open UDP port %d\n", port);
        return 1;
    }
    // The key is a secret shared with the game: it is never printed.
    std::printf("matchserver: serving \"%s\" on UDP port %u\n", settings.m_GameName.c_str(),
                unsigned(server.GetPort()));
    std::fflush(stdout);
    for (;;) {
        server.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
