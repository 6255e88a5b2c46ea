/*
 * Lets one holder at a time own a named lock, by an flock on a file in a folder of the user's.
 * Acquire builds the path from the name, makes the folder, opens the file and tries the lock
 * without waiting; Release or the destructor gives it up. The kernel drops the lock when the
 * process ends, so a file left behind blocks nobody.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace instance_lock_internal {

// Guards g_Folder, which LockFolder reads and SetInstanceLockFolder replaces.
std::mutex g_FolderMutex;
std::string g_Folder;

bool IsAbsoluteFolder(const char* path) {
    return path && path[0] == '/';
}

// The folder set by SetInstanceLockFolder wins, then the environment in the order below. Relative
// or unset values are passed over; empty means no place was found.
std::string LockFolder() {
    {
        std::lock_guard<std::mutex> lock(g_FolderMutex);
        if (!g_Folder.empty()) return g_Folder;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsAbsoluteFolder(runtime)) return runtime;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsoluteFolder(config)) return std::string(config) + "/kaidomar";
    const char* home = std::getenv("HOME");
    if (IsAbsoluteFolder(home)) return std::string(home) + "/.config/kaidomar";
    return std::string();
}

// mkdir -p with folders private to the user.
bool MakeLockFolders(const std::string& folder) {
    if (folder.empty()) return false;
    // Starts at 1 to skip the root slash. "/a/b" makes "/a", then "/a/b" when find returns npos.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked.
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace instance_lock_internal

using namespace instance_lock_internal;

std::string GetInstanceLockPath(const std::string& name) {
    const std::string folder = LockFolder();
    if (folder.empty()) return std::string();
    std::string file;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        // Slashes are replaced too, so the name cannot lead out of the folder: "a/b 1" becomes
        // "a_b_1.lock".
        file += plain ? c : '_';
    }
    return folder + "/" + file + ".lock";
}

// An empty folder brings back the lookup in the environment. Locks already held keep their files.
std::string SetInstanceLockFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_FolderMutex);
    std::string previous = g_Folder;
    g_Folder = folder;
    return previous;
}

InstanceLock::~InstanceLock() {
    Release();
}

InstanceLockResult InstanceLock::Acquire(const std::string& name) {
    // An earlier lock is given up first, even if the new one then fails.
    Release();
    m_Failure.clear();
    const std::string path = GetInstanceLockPath(name);
    if (path.empty()) {
        m_Failure = "no folder for the lock file (XDG_RUNTIME_DIR, XDG_CONFIG_HOME and HOME are "
                    "not set to absolute paths)";
        return kInstanceLockFailed;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!MakeLockFolders(folder)) {
        m_Failure = folder + " is not a folder and cannot be made one";
        return kInstanceLockFailed;
    }
    // Close-on-exec: a browser or other program started from the game must not keep the lock
    // after the game has ended. No following of a planted link.
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        m_Failure = path + ": " + std::strerror(errno);
        return kInstanceLockFailed;
    }
    int result;
    do result = flock(file, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        close(file);
        // Somebody else holds the lock: an expected outcome, so m_Failure stays empty.
        if (error == EWOULDBLOCK) return kInstanceLockHeld;
        m_Failure = path + ": " + std::strerror(error);
        return kInstanceLockFailed;
    }
    m_File = file;
    m_Path = path;
    return kInstanceLockAcquired;
}

void InstanceLock::Release() {
    if (m_File < 0) return;
    // The file stays: removing it while another process waits to open it would let two
    // processes lock two different files of the same name.
    flock(m_File, LOCK_UN);
    close(m_File);
    m_File = -1;
    m_Path.clear();
}

} // namespace platform
