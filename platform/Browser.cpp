/*
 * Passes a two-element argument vector, the opener and the address, to the installed recorder if
 * there is one, and otherwise starts it as a separate process. The recorder pointer is atomic, so
 * one thread may swap it while another opens an address.
 */
#include "platform/Browser.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

namespace browser_internal {
namespace {

const char kOpener[] = "xdg-open";

std::atomic<SpawnRecorder> g_Recorder{nullptr};

int Spawn(const std::vector<std::string>& arguments) {
    // These pointers borrow the strings in arguments, which outlive the spawn call; the null added
    // last ends the vector.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    bool ready = true;
    for (int fd = 0; fd < 3; ++fd) {
        ready = ready && posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                          fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    }
    // The opener starts with no signal blocked and SIGPIPE at its default, whatever the game
    // set for itself.
    sigset_t empty, pipe;
    sigemptyset(&empty);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ready = ready &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) ==
                0 &&
            posix_spawnattr_setsigmask(&attributes, &empty) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &pipe) == 0;

    pid_t child = 0;
    // A failed setup step becomes -1 here instead of returning early, so both spawn objects are
    // still destroyed.
    int result =
        ready ? posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ) : -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return 0;

    // The detached thread outlives this call, so it copies the pid. It waits again when a signal
    // interrupts it and drops the exit status: 1 means started, not that the opener succeeded.
    std::thread([child] {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 1;
}

} // namespace
} // namespace browser_internal

int OpenWithDesktop(const std::string& address) {
    std::vector<std::string> arguments{browser_internal::kOpener, address};
    if (SpawnRecorder recorder = browser_internal::g_Recorder.load()) return recorder(arguments);
    return browser_internal::Spawn(arguments);
}

SpawnRecorder SetSpawnRecorder(SpawnRecorder recorder) {
    return browser_internal::g_Recorder.exchange(recorder);
}

} // namespace platform
