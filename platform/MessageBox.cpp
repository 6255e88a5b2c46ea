#include "platform/MessageBox.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace platform {

namespace messagebox_internal {
namespace {

std::atomic<MessageBoxCapture> g_Capture{nullptr};
std::atomic<DesktopMessageBox> g_Desktop{nullptr};

extern "C" void EndWhileBoxIsOpen(int) {
    _exit(1); // only async-signal-safe calls here
}

// A box is modal: its own loop runs until it is closed, and the SIGTERM handler of the window
// system only queues a quit that nobody reads meanwhile. While a box is open, SIGTERM and SIGINT
// end the process at once with 1 (a box only ever shows a failure, and its text is on stderr
// already); the handlers before are back when the box closes.
class SignalsEndTheBox {
public:
    SignalsEndTheBox() {
        struct sigaction action {};
        action.sa_handler = EndWhileBoxIsOpen;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &m_Term);
        sigaction(SIGINT, &action, &m_Interrupt);
    }
    ~SignalsEndTheBox() {
        sigaction(SIGTERM, &m_Term, nullptr);
        sigaction(SIGINT, &m_Interrupt, nullptr);
    }
    SignalsEndTheBox(const SignalsEndTheBox&) = delete;
    SignalsEndTheBox& operator=(const SignalsEndTheBox&) = delete;

private:
    struct sigaction m_Term {};
    struct sigaction m_Interrupt {};
};

} // namespace
} // namespace messagebox_internal

void ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    using namespace messagebox_internal;
    if (MessageBoxCapture capture = g_Capture.load()) {
        SignalsEndTheBox signals;
        capture(text, caption, flags);
        return;
    }
    // stderr always, so that the text is kept where a box is not (a terminal, a launcher's log).
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    if (DesktopMessageBox desktop = g_Desktop.load()) {
        SignalsEndTheBox signals;
        desktop(text, caption, flags);
    }
}

MessageBoxCapture SetMessageBoxCapture(MessageBoxCapture capture) {
    return messagebox_internal::g_Capture.exchange(capture);
}

DesktopMessageBox SetDesktopMessageBox(DesktopMessageBox desktop) {
    return messagebox_internal::g_Desktop.exchange(desktop);
}

} // namespace platform
