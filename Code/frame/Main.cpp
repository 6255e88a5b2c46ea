// Process entry. Until the application frame is built, the program only checks its game folder,
// makes it the current directory and says that the game itself cannot start yet.
#include "platform/Process.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string game = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) game = argv[++i];
    }
    if (!platform::SetCurrentDirectory(game)) {
        std::fprintf(stderr, "kaidomar: cannot open the game folder %s\n", game.c_str());
        return 2;
    }
    std::printf("kaidomar: game folder %s; the application frame is not built yet, so the game "
                "does not start.\n",
                platform::GetCurrentDirectory().c_str());
    return 0;
}
