#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace messagebox_test {

int g_ReadyFile = -1;

void WaitForever(const std::string&, const std::string&, unsigned) {
    const char byte = 1;
    if (write(g_ReadyFile, &byte, 1) != 1) _exit(3);
    for (;;) pause();
}

// A box is modal and may stay open for as long as nobody is there to close it. The window
// system's own SIGTERM handler only queues a quit that the box never reads; SIGTERM must still
// end the process, with the exit code of a failure.
TEST(MessageBox, SigtermEndsTheProcessWhileABoxIsOpen) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        signal(SIGTERM, [](int) {}); // as the window system does: the signal is only noted
        g_ReadyFile = ready[1];
        platform::SetMessageBoxCapture(WaitForever);
        platform::ShowMessageBox("Could not load Interface.V2E", "Error", 0);
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the box never opened";
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) usleep(10000);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "SIGTERM did not end the open box";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace messagebox_test
