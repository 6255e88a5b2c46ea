#pragma once
// Modal message boxes. The text always goes to stderr; on a desktop the window system shows it
// too, once a program that has windows installed that (ShowMessageBoxesOnDesktop in
// platform/Window.h): a program without windows links no window system for its boxes.
// While a box is open, SIGTERM and SIGINT end the process (exit code 1). Tests install a capture
// that receives every box instead of showing it (the signals end a capture's wait the same way).
#include <string>

namespace platform {

// The flag bits the engine passes (as the Windows message-box style word); only the icon and
// the button set change what is shown here.
enum : unsigned {
    kBoxIconStop = 0x10,
    kBoxIconWarning = 0x30,
    kBoxIconInformation = 0x40,
};

using MessageBoxCapture = void (*)(const std::string& text, const std::string& caption,
                                   unsigned flags);

// text and caption are UTF-8. Returns when the box is closed.
void ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags);

// Installs a capture (null removes it) and returns the previous one.
MessageBoxCapture SetMessageBoxCapture(MessageBoxCapture capture);

// What shows a box on a desktop after its text went to stderr (null: stderr alone). Returns the
// previous one.
using DesktopMessageBox = void (*)(const std::string& text, const std::string& caption,
                                   unsigned flags);
DesktopMessageBox SetDesktopMessageBox(DesktopMessageBox desktop);

} // namespace platform
