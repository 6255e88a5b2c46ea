#pragma once
// The single-instance lock: the Linux stand-in for a named mutex. A name maps to a lock file in
// the user's runtime folder ($XDG_RUNTIME_DIR, else the user's config folder), held with flock
// for as long as the lock is open; the system drops it when the process ends however it ends,
// and child processes do not inherit it. A second lock of the same name, in this process or
// another, finds it held.
#include <string>

namespace platform {

enum InstanceLockResult {
    kInstanceLockFailed = 0,   // no lock file could be made or opened
    kInstanceLockAcquired = 1, // this lock holds the name now
    kInstanceLockHeld = 2,     // another holder has it (the "already exists" case)
};

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock(); // releases
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    InstanceLockResult Acquire(const std::string& name);
    void Release();
    bool IsHeld() const { return m_File >= 0; }
    const std::string& GetPath() const { return m_Path; }
    // Why the last Acquire returned kInstanceLockFailed (empty otherwise), for the player.
    const std::string& GetFailure() const { return m_Failure; }

private:
    int m_File = -1;
    std::string m_Path;
    std::string m_Failure;
};

// The lock file for a name: the folder, then the name with every character other than ASCII
// letters, digits, '.', '-' and '_' made '_', and ".lock" ("Kaidomar Mutex" ->
// "Kaidomar_Mutex.lock").
std::string GetInstanceLockPath(const std::string& name);
// Tests put the lock files in a folder of their own; empty returns to the default. Returns the
// previous folder.
std::string SetInstanceLockFolder(const std::string& folder);

} // namespace platform
