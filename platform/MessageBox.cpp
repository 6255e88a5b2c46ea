#include "platform/MessageBox.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace platform {

namespace messagebox_internal {
namespace {

std::atomic<MessageBoxCapture> g_Capture{nullptr};

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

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
    if (HasDisplay()) {
        Uint32 sdlFlags = SDL_MESSAGEBOX_INFORMATION;
        if ((flags & 0xF0) == kBoxIconStop) sdlFlags = SDL_MESSAGEBOX_ERROR;
        else if ((flags & 0xF0) == kBoxIconWarning) sdlFlags = SDL_MESSAGEBOX_WARNING;
        SignalsEndTheBox signals;
        SDL_ShowSimpleMessageBox(sdlFlags, caption.c_str(), text.c_str(), nullptr);
    }
}

MessageBoxCapture SetMessageBoxCapture(MessageBoxCapture capture) {
    return messagebox_internal::g_Capture.exchange(capture);
}

} // namespace platform
