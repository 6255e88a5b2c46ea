#include "frame/GotoURL.h"

#include "platform/Browser.h"

#include <cstring>
#include <string>

namespace gotourl_internal {
namespace {

bool HasPrefixIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != *prefix) return false;
    }
    return true;
}

bool IsOpenableAddress(const char* address) {
    size_t scheme = 0;
    if (HasPrefixIgnoringCase(address, "https://"))
        scheme = 8;
    else if (HasPrefixIgnoringCase(address, "http://"))
        scheme = 7;
    else
        return false;
    if (!address[scheme]) return false; // nothing after the scheme
    for (const char* p = address; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'') return false;
    }
    return true;
}

} // namespace
} // namespace gotourl_internal

// The desktop opener replaces the shell's "open" and the fallback through the browser command
// registered for ".htm": there is no such registry on Linux, and building a command line from it
// would let the address change the command. The show command is not used.
int GotoURL(const char* address, int show) {
    (void)show;
    if (!address || !gotourl_internal::IsOpenableAddress(address)) return 0;
    return platform::OpenWithDesktop(address);
}
