#pragma once
// Modal message boxes. On a desktop the box is an SDL window; with no display the text goes to
// stderr. Tests install a capture that receives every box instead of showing it.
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

} // namespace platform
