/*
 * Checks a lock that lets one holder at a time own a name, backed by a file in a per-user folder.
 * The fixture points the lock folder at a temporary directory, and forked children play the other
 * processes, handing their results back as exit codes. The last test leaves the fixture aside and
 * changes environment variables to see which folder is chosen.
 */
#include "platform/InstanceLock.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace instance_lock_test {

using testing_support::TempDir;

// Swaps the lock folder for a temporary one around each test and puts the earlier folder back. The
// folder setting is shared by the whole process, so leaving it changed would affect later tests.
class InstanceLockFolder : public ::testing::Test {
protected:
    void SetUp() override { m_Previous = platform::SetInstanceLockFolder(m_Dir.Path()); }
    void TearDown() override { platform::SetInstanceLockFolder(m_Previous); }
    TempDir m_Dir;
    std::string m_Previous;
};

// Runs body in a child process and gives its exit code (-1 when it did not exit normally).
template <class Body> int InChild(Body body) {
    const pid_t child = fork();
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be written twice. An exit status carries 8 bits, so body has to return a
    // value from 0 to 255.
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(InstanceLockFolder, TheNameIsHeldUntilReleased) {
    platform::InstanceLock first, second, other;
    EXPECT_EQ(first.Acquire("Kaidomar Mutex"), platform::kInstanceLockAcquired);
    EXPECT_EQ(second.Acquire("Kaidomar Mutex"), platform::kInstanceLockHeld);
    // A failed attempt must leave the object without a lock, so that it can try again below.
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(other.Acquire("Another Mutex"), platform::kInstanceLockAcquired);
    first.Release();
    EXPECT_EQ(second.Acquire("Kaidomar Mutex"), platform::kInstanceLockAcquired);
    EXPECT_EQ(second.GetPath(), m_Dir.Path() + "/Kaidomar_Mutex.lock");
}

TEST_F(InstanceLockFolder, AnotherProcessFindsItHeldAndItEndsWithItsHolder) {
    {
        // The block ends the life of this lock before the next child tries the name.
        platform::InstanceLock mine;
        ASSERT_EQ(mine.Acquire("Kaidomar Mutex"), platform::kInstanceLockAcquired);
        EXPECT_EQ(InChild([] {
                      platform::InstanceLock theirs;
                      return int(theirs.Acquire("Kaidomar Mutex"));
                  }),
                  int(platform::kInstanceLockHeld));
    }
    // A holder that dies without releasing leaves the name free.
    EXPECT_EQ(InChild([] {
                  platform::InstanceLock theirs;
                  const int result = int(theirs.Acquire("Kaidomar Mutex"));
                  // Leaving here skips the destructor of theirs, so the name can come free only
                  // through the end of the process. The return after it is never reached but gives
                  // the lambda its int result, which InChild passes on.
                  _exit(result);
                  return 0;
              }),
              int(platform::kInstanceLockAcquired));
    platform::InstanceLock mine;
    EXPECT_EQ(mine.Acquire("Kaidomar Mutex"), platform::kInstanceLockAcquired);
}

TEST_F(InstanceLockFolder, ProgramsStartedByTheHolderDoNotKeepIt) {
    // The holder starts a program and dies without releasing: the program must not hold the
    // name for it (a browser opened from the game would otherwise block every later start).
    int pidPipe[2];
    ASSERT_EQ(pipe(pidPipe), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        platform::InstanceLock lock;
        if (lock.Acquire("Kaidomar Mutex") != platform::kInstanceLockAcquired) _exit(1);
        int execPipe[2];
        // The write end closes itself when the program is executed. With the holder's copy closed
        // as well, the read below returns at that moment, so the holder cannot die before the
        // program runs.
        if (pipe2(execPipe, O_CLOEXEC) != 0) _exit(2);
        const pid_t program = fork();
        if (program == 0) {
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(execPipe[1]);
        char byte;
        (void)!read(execPipe[0], &byte, 1); // end of file once the program has started
        (void)!write(pidPipe[1], &program, sizeof(program));
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    // Without this close, a holder that failed early would leave the read below waiting forever,
    // because the parent itself would still hold a write end.
    close(pidPipe[1]);
    pid_t program = -1;
    ASSERT_EQ(read(pidPipe[0], &program, sizeof(program)), ssize_t(sizeof(program)));
    close(pidPipe[0]);
    int status = 0;
    // The holder must be gone before the name is tried again.
    waitpid(holder, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    platform::InstanceLock again;
    EXPECT_EQ(again.Acquire("Kaidomar Mutex"), platform::kInstanceLockAcquired);
    // The orphaned program would otherwise sleep on for the rest of its 30 seconds.
    kill(program, SIGKILL);
}

TEST_F(InstanceLockFolder, AFolderThatCannotBeMadeFails) {
    // A plain file stands where a parent folder is needed, so "file/sub" cannot be created.
    m_Dir.WriteFile("file", "");
    platform::SetInstanceLockFolder(m_Dir.Native("file/sub"));
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire("Kaidomar Mutex"), platform::kInstanceLockFailed);
    EXPECT_FALSE(lock.IsHeld());
}

// Saves one environment variable and puts it back.
class SavedVariable {
public:
    // The value is copied because a later setenv may invalidate the pointer from getenv. The name
    // is kept as a pointer and must outlive the object, as the literals used here do.
    explicit SavedVariable(const char* name) : m_Name(name) {
        const char* value = std::getenv(name);
        m_Had = value != nullptr;
        if (m_Had) m_Value = value;
    }
    ~SavedVariable() {
        if (m_Had)
            setenv(m_Name, m_Value.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    // Tells a variable that was unset from one that was set to an empty text.
    bool m_Had = false;
    std::string m_Value;
};

TEST(InstanceLock, TheFileIsPerUser) {
    SavedVariable runtime("XDG_RUNTIME_DIR"), config("XDG_CONFIG_HOME"), home("HOME");
    const std::string previous = platform::SetInstanceLockFolder("");
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(platform::GetInstanceLockPath("Kaidomar Mutex"),
              "/run/user/1000/Kaidomar_Mutex.lock");
    // Slashes and colons turn into underscores while dots stay, so the name remains a single file
    // name inside the folder.
    EXPECT_EQ(platform::GetInstanceLockPath("a/../b:c"), "/run/user/1000/a_.._b_c.lock");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CONFIG_HOME", "/home/anne/.cfg", 1);
    EXPECT_EQ(platform::GetInstanceLockPath("Kaidomar Mutex"),
              "/home/anne/.cfg/kaidomar/Kaidomar_Mutex.lock");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/anne", 1);
    EXPECT_EQ(platform::GetInstanceLockPath("Kaidomar Mutex"),
              "/home/anne/.config/kaidomar/Kaidomar_Mutex.lock");
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1); // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(platform::GetInstanceLockPath("Kaidomar Mutex"),
              "/home/anne/.config/kaidomar/Kaidomar_Mutex.lock");
    platform::SetInstanceLockFolder(previous);
}

} // namespace instance_lock_test
