// Arbitrary values where the game reads its settings: the bytes up to the first zero are the start
// settings file (Kaidomar.ini: language, sound, video state), the rest are values a previous run
// left in the settings key, each a name (from the names the game reads), a type and its bytes.
// Every reader then takes them as a start of the game does: the start settings, the window's
// size, the player's options (the registry's and the INI file's) and the remembered names.
// Whatever the values, what the readers give is in the range the game relies on, and nothing
// may read or write out of bounds.
#include "database/Data_Graphics.h"
#include "frame/GameOptions.h"
#include "frame/IniFile.h"
#include "frame/VideoSettings.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_String.h"
#include "platform/Process.h"
#include "platform/Settings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace settings_values_fuzz {

K_String Name(const char* name) {
    K_String text;
    text.SetNarrow(name);
    return text;
}

const char* const kNames[] = {
    "ScrollSpeed", "GameSpeed", "Brightness", "Maturity", "Difficulty", "GlobalLOD",
    "EMFLStoryEffectCount", "EMFLStoryEffectTotal", "LastProfileName", "LastGameName",
    "MasterVolume", "MasterMute", "MusicVolume", "MusicMute", "SFXVolume", "SFXMute",
    "DialogVolume", "DialogMute",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
constexpr const char* kKeyPath = "Software\\Korvath Works\\Kaidomar\\Version 1.0";

Data_GameLOD g_Rows[GameOptions::kLevelCount];

const Data_GameLOD* Row(int level) {
    return level >= 0 && level < int(GameOptions::kLevelCount) ? &g_Rows[level] : nullptr;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Setup {
    std::filesystem::path folder;
    Setup() {
        char pattern[] = "/tmp/settingsvaluesfuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        folder = made;
        const int32_t channels[5] = {6, 9, 12, 14, 20};
        for (int i = 0; i < int(GameOptions::kLevelCount); ++i) {
            g_Rows[i].m_Id = i;
            g_Rows[i].m_DecalLimit = 10 + i;
            g_Rows[i].m_ParticleLimit = 20 + i;
            g_Rows[i].m_ModelDetail = 30 + i;
            g_Rows[i].m_SoundChannels = channels[i];
            g_Rows[i].m_MapSounds = i >= 2;
        }
        SetGameLODRowSource(Row);
        platform::SetSettingsFolder((folder / "config").string());
        if (!platform::SetCurrentDirectory(folder.string())) std::abort();
        RefreshProgramDirectory();
        std::atexit([] { std::filesystem::remove_all(Get().folder); });
    }
    static Setup& Get() {
        static Setup s_Setup;
        return s_Setup;
    }
};

} // namespace settings_values_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace settings_values_fuzz;
    Setup& setup = Setup::Get();
    K_CloseRegistryKey();
    std::filesystem::remove(platform::GetSettingsPath());

    // The start settings file.
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t iniSize = zero ? size_t(zero - data) : size;
    {
        FILE* ini = std::fopen((setup.folder / "Kaidomar.ini").c_str(), "wb");
        if (!ini) std::abort();
        if (iniSize && std::fwrite(data, 1, iniSize, ini) != iniSize) std::abort();
        std::fclose(ini);
    }
    // The values a previous run left: name, type, length, bytes.
    {
        platform::SettingsHandle key;
        bool existed = false;
        if (!key.Open(kKeyPath, &existed)) std::abort();
        for (size_t at = iniSize + 1; at + 3 <= size;) {
            const char* name = kNames[data[at] % kNameCount];
            const uint32_t type = data[at + 1] & 1 ? uint32_t(platform::kSettingsDword) : uint32_t(data[at + 1] >> 1);
            size_t length = data[at + 2];
            at += 3;
            if (length > size - at) length = size - at;
            key.Write(name, type, std::string(reinterpret_cast<const char*>(data + at), length));
            at += length;
        }
        key.Close();
    }
    K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);

    IniStartSettings start;
    if (ReadIniFile(start)) {
        const char* language = start.m_LanguageString.GetNarrow();
        Check(language && std::strlen(language) <= 3);
    }
    uint32_t width = 0, height = 0, depth = 0;
    int fullScreen = 0, hardwareTL = 0;
    if (ReadVideoIni(width, height, depth, fullScreen, hardwareTL))
        Check(int32_t(width) >= 640 && int32_t(height) >= 480 && depth == 16 && fullScreen);
    {
        VideoSettings video;
        video.GetWindowSettings(width, height, fullScreen);
        Check(int32_t(width) >= 640 && int32_t(height) >= 480 && fullScreen == 1);
    }

    GameOptions options;
    Check(options.Load() == 1);
    Check(options.GetGlobalLOD() < GameOptions::kLevelCount);
    Check(options.GetScrollSpeed() >= 0.5f && options.GetScrollSpeed() <= 1.5f);
    Check(options.GetBrightness() >= 0.5f && options.GetBrightness() <= 2.0f);
    Check(options.GetGameSpeed() <= 8);
    Check(options.GetDifficulty() <= 2);
    Check(options.GetNumSFXChannels() >= 8 && options.GetNumSFXChannels() <= 16);
    Check(options.GetModelLOD() == uint32_t(g_Rows[options.GetGlobalLOD()].m_ModelDetail));

    for (const char* name : {"LastProfileName", "LastGameName"}) {
        K_String text;
        if (K_RegistryReadString(Name(name), text)) {
            const char* narrow = text.GetNarrow();
            Check(!narrow || std::strlen(narrow) <= 511);
        }
    }
    for (const char* name : {"MasterVolume", "MusicVolume", "SFXVolume", "DialogVolume"}) {
        float volume = 0.0f;
        K_RegistryReadFloat(Name(name), volume);
    }
    int count = 0;
    K_RegistryReadDword(Name("EMFLStoryEffectCount"), count);
    K_CloseRegistryKey();
    return 0;
}
