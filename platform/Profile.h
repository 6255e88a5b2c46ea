#pragma once
// INI files with the Windows profile functions' rules: "[Section]" lines, "key=value" lines,
// ';' comment lines. Section and key names compare without ASCII case; the first section and
// the first key of a name win; blanks around names and values are dropped, and a value in
// matching single or double quotes loses them. Lines ending "\r\n" or "\n" are both read, and a
// UTF-8 byte-order mark at the start is skipped. File names are native UTF-8 paths, looked up
// case-insensitively like every path of the platform. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Larger files are not read (every read gives its default) and not rewritten.
constexpr size_t kProfileFileLimit = 1 << 20;

// Told why a profile file that is there was not read: its native path, the check that failed and
// the byte offset (-1: none). The platform layer sits below the engine's log, so the program
// installs the engine's refusal report here; null (the default) tells no one.
using ProfileRefusalHandler = void (*)(const char* path, const char* check, int64_t offset);
void SetProfileRefusalHandler(ProfileRefusalHandler handler);

// Copies the value, or the default (null: empty) without its trailing blanks when the file, the
// section or the key is missing, into buffer, always terminated. Returns the bytes copied
// without the terminator. Text that does not fit is cut to size - 1 bytes (as bytes, like the
// Windows function) and size - 1 is returned; size 0 copies nothing and returns 0.
// A null section or key finds nothing (no listing of names).
uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue,
                          char* buffer, uint32_t size, const std::string& fileName);

// The value's leading integer: an optional sign and the decimal digits after it, the rest
// ignored, wrapping to 32 bits as the Windows function does ("4294967295" reads as -1). A value
// without digits reads as 0; a missing or empty value gives the default.
int GetProfileInt(const char* section, const char* key, int defaultValue,
                  const std::string& fileName);

// Writes "key=value" into the section, keeping every other line of the file as it was: an
// existing key's line is replaced in place, a new key goes after the section's last entry, a
// new section is added at the end (the file is made when missing; its folder must exist). A null
// value removes the key; a null key removes the whole section. The file is replaced safely (a
// failed write leaves the old one). Returns 1 when the file holds the change, 0 otherwise:
// missing names, names or values holding line breaks, a name with ']' or a key with '=' are
// refused, so a value can never add lines of its own.
int WriteProfileString(const char* section, const char* key, const char* value,
                       const std::string& fileName);

} // namespace platform
