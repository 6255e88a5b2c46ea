#pragma once
// Modal message boxes. The text always goes to stderr; on a desktop an SDL window shows it too.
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

} // namespace platform
