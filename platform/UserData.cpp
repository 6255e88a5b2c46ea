/*
 * Resolves the player's data folder afresh on each call, from the override if one is stored and
 * otherwise from the environment; one mutex guards the override for both functions.
 */
#include "platform/UserData.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace user_data_internal {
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
} // namespace user_data_internal

std::string GetUserDataFolder() {
    namespace in = user_data_internal;
    std::lock_guard<std::mutex> lock(in::g_FolderLock);
    return in::g_Folder.empty() ? in::DefaultFolder() : in::g_Folder;
}

std::string SetUserDataFolder(const std::string& folder) {
    namespace in = user_data_internal;
    std::lock_guard<std::mutex> lock(in::g_FolderLock);
    // This is the stored override, not the resolved folder: empty if none was set, so handing it
    // back later restores the default.
    std::string previous = in::g_Folder;
    in::g_Folder = folder;
    return previous;
}

} // namespace platform
