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

struct Shown {
    std::string m_Text, m_Caption;
    unsigned m_Flags = 0;
    int m_Count = 0;
};
Shown g_Desktop, g_Captured;

void RecordDesktop(const std::string& text, const std::string& caption, unsigned flags) {
    g_Desktop = Shown{text, caption, flags, g_Desktop.m_Count + 1};
}
void RecordCapture(const std::string& text, const std::string& caption, unsigned flags) {
    g_Captured = Shown{text, caption, flags, g_Captured.m_Count + 1};
}

// A program without windows shows its boxes on stderr alone; one that installed the desktop's
// boxes shows them there too, and a test's capture takes every box instead of both.
TEST(MessageBox, GoesToTheDesktopOnlyWhereInstalledAndToACaptureInstead) {
    struct Case {
        const char* m_Name;
        platform::DesktopMessageBox m_Desktop;
        platform::MessageBoxCapture m_Capture;
        int m_DesktopCount, m_CapturedCount;
    } cases[] = {
        {"no desktop", nullptr, nullptr, 0, 0},
        {"the desktop's boxes", RecordDesktop, nullptr, 1, 0},
        {"a capture", RecordDesktop, RecordCapture, 0, 1},
    };
    for (const Case& c : cases) {
        g_Desktop = Shown();
        g_Captured = Shown();
        const platform::DesktopMessageBox previousDesktop = platform::SetDesktopMessageBox(c.m_Desktop);
        const platform::MessageBoxCapture previousCapture = platform::SetMessageBoxCapture(c.m_Capture);
        testing::internal::CaptureStderr();
        platform::ShowMessageBox("The level does not load", "Error", platform::kBoxIconStop);
        const std::string err = testing::internal::GetCapturedStderr();
        platform::SetMessageBoxCapture(previousCapture);
        platform::SetDesktopMessageBox(previousDesktop);
        EXPECT_EQ(g_Desktop.m_Count, c.m_DesktopCount) << c.m_Name;
        EXPECT_EQ(g_Captured.m_Count, c.m_CapturedCount) << c.m_Name;
        EXPECT_EQ(err.find("Error: The level does not load") != std::string::npos, !c.m_Capture) << c.m_Name;
        const Shown& shown = c.m_Capture ? g_Captured : g_Desktop;
        if (shown.m_Count) {
            EXPECT_EQ(shown.m_Text, "The level does not load") << c.m_Name;
            EXPECT_EQ(shown.m_Caption, "Error") << c.m_Name;
            EXPECT_EQ(shown.m_Flags, unsigned(platform::kBoxIconStop)) << c.m_Name;
        }
    }
}

} // namespace messagebox_test
