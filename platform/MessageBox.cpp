#include "platform/MessageBox.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
std::atomic<MessageBoxCapture> g_Capture{nullptr};

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
} // namespace

void ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    if (MessageBoxCapture capture = g_Capture.load()) {
        capture(text, caption, flags);
        return;
    }
    if (HasDisplay()) {
        Uint32 sdlFlags = SDL_MESSAGEBOX_INFORMATION;
        if ((flags & 0xF0) == kBoxIconStop) sdlFlags = SDL_MESSAGEBOX_ERROR;
        else if ((flags & 0xF0) == kBoxIconWarning) sdlFlags = SDL_MESSAGEBOX_WARNING;
        if (SDL_ShowSimpleMessageBox(sdlFlags, caption.c_str(), text.c_str(), nullptr) == 0) return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

MessageBoxCapture SetMessageBoxCapture(MessageBoxCapture capture) {
    return g_Capture.exchange(capture);
}

} // namespace platform
