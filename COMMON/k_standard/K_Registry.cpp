#include "k_standard/K_Registry.h"

#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "platform/Settings.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kregistry_internal {
namespace {

// The longest text value read, as the 511-byte read buffer allowed; longer ones count as absent.
constexpr size_t kMaxStringBytes = 511;

platform::SettingsHandle g_RegistryKey;
bool g_RegistryKeyExisted = false;

std::string NarrowOf(const K_String& text) {
    const char* narrow = text.GetNarrow();
    return narrow ? std::string(narrow) : std::string();
}

// The raw value when the key existed before this run and the value has the type.
bool ReadExisting(const K_String& name, uint32_t type, std::string* bytes) {
    if (!g_RegistryKey.IsOpen() || !g_RegistryKeyExisted) return false;
    uint32_t found = 0;
    if (!g_RegistryKey.Query(NarrowOf(name), &found, bytes)) return false;
    return found == type;
}

bool ReadDwordBits(const K_String& name, uint32_t* bits) {
    std::string bytes;
    if (!ReadExisting(name, platform::kSettingsDword, &bytes) || bytes.size() != 4) return false;
    *bits = 0;
    for (int i = 0; i < 4; ++i)
        *bits |= uint32_t(static_cast<unsigned char>(bytes[size_t(i)])) << (8 * i);
    return true;
}

} // namespace
} // namespace kregistry_internal

// The registry key class ("KorvathObj") has no counterpart in the settings file: it is dropped.
void K_OpenRegistryKey(const K_String& product, float version) {
    K_CloseRegistryKey();
    char versionText[64];
    std::snprintf(versionText, sizeof versionText, "%.1f", double(version));
    std::string path = "Software\\Korvath Works\\" + kregistry_internal::NarrowOf(product) +
                       "\\Version " + versionText;
    bool existed = false;
    if (kregistry_internal::g_RegistryKey.Open(path, &existed)) {
        kregistry_internal::g_RegistryKeyExisted = existed;
    } else if (const char* failure = kregistry_internal::g_RegistryKey.GetFailure()) {
        // The game runs on its defaults; the player learns why the settings were not used.
        K_ReportRefusal(platform::GetSettingsPath().c_str(), failure, -1);
    }
}

void K_CloseRegistryKey() {
    kregistry_internal::g_RegistryKey.Close();
    kregistry_internal::g_RegistryKeyExisted = false;
}

int K_RegistryWriteDword(const K_String& name, uint32_t value) {
    if (!kregistry_internal::g_RegistryKey.IsOpen()) return 0;
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((value >> (8 * i)) & 0xff);
    return kregistry_internal::g_RegistryKey.Write(kregistry_internal::NarrowOf(name),
                                                   platform::kSettingsDword, bytes);
}

// Texts are stored as their UTF-8 bytes (the system's narrow form here), without a terminator.
int K_RegistryWriteString(const K_String& name, const K_String& text) {
    if (!kregistry_internal::g_RegistryKey.IsOpen()) return 0;
    if (text.IsEmpty()) return 1;
    return kregistry_internal::g_RegistryKey.Write(kregistry_internal::NarrowOf(name),
                                                   platform::kSettingsString,
                                                   kregistry_internal::NarrowOf(text));
}

int K_RegistryReadDword(const K_String& name, int& out) {
    uint32_t bits = 0;
    if (!kregistry_internal::ReadDwordBits(name, &bits)) return 0;
    out = int(bits);
    return 1;
}

int K_RegistryReadFloat(const K_String& name, float& out) {
    uint32_t bits = 0;
    if (!kregistry_internal::ReadDwordBits(name, &bits)) return 0;
    std::memcpy(&out, &bits, sizeof out);
    return 1;
}

int K_RegistryReadString(const K_String& name, K_String& out) {
    std::string bytes;
    if (!kregistry_internal::ReadExisting(name, platform::kSettingsString, &bytes) ||
        bytes.size() > kregistry_internal::kMaxStringBytes)
        return 0;
    // The text ends at the first zero byte, or with the value.
    out.SetNarrow(std::string(bytes.c_str()).c_str());
    return 1;
}
