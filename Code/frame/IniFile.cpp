/*
 * Reads and writes settings in one INI file in the program directory, through the platform's
 * profile functions. Each read or write works out the file's path afresh, so nothing is cached
 * here and no set-up call is needed. ReadIniFile gathers the start settings and returns 0 when a
 * language entry is missing; DescribeIniReadFailure then looks at the file again to word the
 * reason.
 */
#include "frame/IniFile.h"

#include "platform/Profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace inifile_internal {
namespace {

// The profile functions take native paths: UTF-8 with '/'.
std::string NativeIniPath() {
    K_String path;
    GetIniFilePath(path);
    const char* narrow = path.GetNarrow();
    std::string native = narrow ? narrow : "";
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

} // namespace
} // namespace inifile_internal

void GetIniFilePath(K_String& out) {
    out.SetToProgramDirectory();
    out += "\\Kaidomar.ini";
}

int ReadIniInt(const char* section, const char* key, int defaultValue) {
    return platform::GetProfileInt(section, key, defaultValue, inifile_internal::NativeIniPath());
}

uint32_t ReadIniString(const char* section, const char* key, const char* defaultValue, char* buffer,
                       uint32_t size) {
    return platform::GetProfileString(section, key, defaultValue, buffer, size,
                                      inifile_internal::NativeIniPath());
}

int WriteIniString(const char* section, const char* key, const char* value) {
    return platform::WriteProfileString(section, key, value, inifile_internal::NativeIniPath());
}

int WriteIniSigned(const char* section, const char* key, int32_t value) {
    // The longest value, -2147483648, takes 11 characters and the terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", int(value));
    return WriteIniString(section, key, text);
}

int WriteIniUnsigned(const char* section, const char* key, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u", unsigned(value));
    return WriteIniString(section, key, text);
}

// Meant for use after ReadIniFile has returned 0: LanguageString is not tested here, it is simply
// named whenever the file opens and the letter is present.
std::string DescribeIniReadFailure() {
    const std::string path = inifile_internal::NativeIniPath();
    std::string reason;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
        char letter[2];
        ReadIniString("Language", "LanguageCharacter", "0", letter, sizeof(letter));
        const int letterMissing = letter[0] == 0 || std::strcmp(letter, "0") == 0;
        reason = std::string("no ") + (letterMissing ? "LanguageCharacter" : "LanguageString") +
                 " in its [Language] section";
    } else {
        reason = std::strerror(errno);
    }
    return "Could not read INI file " + path + ": " + reason;
}

int ReadIniFile(IniStartSettings& out) {
    // One character and its terminator: a longer value is cut to its first byte.
    char letter[2];
    ReadIniString("Language", "LanguageCharacter", "0", letter, sizeof(letter));
    // "0" is the default for an absent key, so a literal 0 in the file counts as missing too. The
    // same goes for "000" below.
    if (letter[0] == 0 || std::strcmp(letter, "0") == 0) return 0;
    // The byte is widened with its sign: 0x45 becomes 0x0045, but 0xE9 becomes 0xFFE9.
    out.m_LanguageChar = char16_t(int16_t(int8_t(letter[0])));

    char language[4];
    ReadIniString("Language", "LanguageString", "000", language, sizeof(language));
    // On this return the language character is already stored in out, while the string and sound
    // fields are untouched.
    if (language[0] == 0 || std::strcmp(language, "000") == 0) return 0;
    out.m_LanguageString.SetNarrow(language);

    // Sound entries are optional: a missing one takes its default and does not fail the read.
    out.m_SoundEnabled = ReadIniInt("Sound", "Enabled", 1);
    out.m_NumSFXChannels = ReadIniInt("Sound", "NumSFXChannels", 16);
    out.m_SoundTimerPeriod = ReadIniInt("Sound", "SoundTimerPeriod", 40);
    out.m_SoundTimerResolution = ReadIniInt("Sound", "SoundTimerResolution", 5);
    return 1;
}
