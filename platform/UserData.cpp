#include "platform/UserData.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex g_FolderLock;
std::string g_Folder; // set by tests

std::string DefaultFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (data && data[0] == '/') return std::string(data) + "/kaidomar";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/kaidomar";
    return std::string();
}

} // namespace

std::string GetUserDataFolder() {
    std::lock_guard<std::mutex> lock(g_FolderLock);
    return g_Folder.empty() ? DefaultFolder() : g_Folder;
}

std::string SetUserDataFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_FolderLock);
    std::string previous = g_Folder;
    g_Folder = folder;
    return previous;
}

} // namespace platform
