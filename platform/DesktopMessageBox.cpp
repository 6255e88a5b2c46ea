/*
 * Passes SetDesktopMessageBox a function that shows a text through SDL, picking the box type from
 * the flags and doing nothing without a display.
 */
#include "platform/DesktopMessageBox.h"

#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdlib>

namespace platform {

namespace desktop_box_internal {
namespace {

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void ShowOnDesktop(const std::string& text, const std::string& caption, unsigned flags) {
    if (!HasDisplay()) return;
    Uint32 sdlFlags = SDL_MESSAGEBOX_INFORMATION;
    // The icon is the whole value under mask 0xF0, compared as one number; whatever is neither
    // stop nor warning stays information.
    if ((flags & 0xF0) == kBoxIconStop) sdlFlags = SDL_MESSAGEBOX_ERROR;
    else if ((flags & 0xF0) == kBoxIconWarning) sdlFlags = SDL_MESSAGEBOX_WARNING;
    SDL_ShowSimpleMessageBox(sdlFlags, caption.c_str(), text.c_str(), nullptr);
}

} // namespace
} // namespace desktop_box_internal

void ShowMessageBoxesOnDesktop() {
    SetDesktopMessageBox(desktop_box_internal::ShowOnDesktop);
}

} // namespace platform
