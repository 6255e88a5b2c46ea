#pragma once
// The start settings file "Kaidomar.ini" in the program folder: the language and sound sections
// read at start-up, and the keys the game options ("Sound") and video settings ("VideoState")
// read and write themselves. Read and written through the platform's profile functions, so the
// Windows file format and its rules (names without case, defaults, leading integers) hold.
#include "k_standard/K_String.h"

#include <cstdint>
#include <string>

// The file's engine path: the program folder, a backslash, "Kaidomar.ini".
void GetIniFilePath(K_String& out);

// The profile functions on that file; names, defaults and values are UTF-8 text.
int ReadIniInt(const char* section, const char* key, int defaultValue);
uint32_t ReadIniString(const char* section, const char* key, const char* defaultValue, char* buffer,
                       uint32_t size);
int WriteIniString(const char* section, const char* key, const char* value); // 1 ok
int WriteIniSigned(const char* section, const char* key, int32_t value);     // "-12"
int WriteIniUnsigned(const char* section, const char* key, uint32_t value);  // "4294967284"

// What start-up takes from the "Language" and "Sound" sections. The sound values are as the
// file gives them (or their defaults); the sound manager applies its own limits when it takes
// them.
struct IniStartSettings {
    // The "LanguageCharacter" byte as a signed byte widened to 16 bits.
    char16_t m_LanguageChar = 0;
    K_String m_LanguageString; // "LanguageString", at most 3 bytes
    int32_t m_SoundEnabled = 1;
    int32_t m_NumSFXChannels = 16;
    int32_t m_SoundTimerPeriod = 40;
    int32_t m_SoundTimerResolution = 5;
};

// 1, or 0 when a language key is missing, empty or still has its default ("0", "000"): the
// caller then shows "Could not read INI file". On 0 the sound values are not read.
int ReadIniFile(IniStartSettings& out);
// After ReadIniFile gave 0: what a player is told, naming the file by its own path and the
// reason ("Could not read INI file /games/kaidomar/Kaidomar.ini: No such file or directory").
std::string DescribeIniReadFailure();
