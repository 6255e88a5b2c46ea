#pragma once
// The registry stand-in: per-user settings keys with typed values, kept in one text file,
// $XDG_CONFIG_HOME/kaidomar/settings.txt (~/.config when XDG_CONFIG_HOME is unset). Every
// change is written through at once: a temporary file in the same folder, flushed to disk, then
// renamed over the old file, so a crash leaves the old or the new file, never a mix.
//
//   # Kaidomar settings
//   [Software\Korvath Works\Kaidomar\Version 1.0]
//   "ScrollSpeed"=dword:3f800000
//   "LastProfile"="Player \"One\"\x0a"
//
// Names and texts are quoted; a backslash, a quote and the bytes below 0x20 and 0x7f are
// escaped (\\, \", \xHH); other bytes stand as they are. Lines that do not parse are skipped
// and key and value names compare without ASCII case, as in the registry. A write changes only
// the line of its value (or adds one): comments and lines the parser skips stay in place. A
// settings file that is a symbolic link stays one; the file it names is replaced.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum : uint32_t {
    kSettingsString = 1, // REG_SZ: bytes, no terminator
    kSettingsDword = 4,  // REG_DWORD: 4 bytes, little-endian
};

struct SettingsValue {
    std::string name;
    uint32_t type;
    std::string bytes;
};

struct SettingsKey {
    std::string path;
    std::vector<SettingsValue> values;
};

// The whole file in memory.
class SettingsStore {
public:
    // Reads the text of a settings file; never fails (what does not parse is left out).
    void Parse(const char* text, size_t size);
    std::string Serialize() const;

    SettingsKey* FindKey(const std::string& path);
    SettingsKey& AddKey(const std::string& path); // the existing key when there is one
    static const SettingsValue* FindValue(const SettingsKey& key, const std::string& name);
    static void SetValue(SettingsKey& key, const std::string& name, uint32_t type,
                         const std::string& bytes);

    std::vector<SettingsKey> m_Keys;
};

// The text of a settings file with the key present and, when value is given, that value set,
// changed in as few lines as it takes: the line the parser takes the value from is replaced;
// otherwise a new line follows the last line of the key's last section; a key the text lacks is
// added at its end. Comments, blank lines, lines the parser skips and line ends stay as they
// were. The value's name is written as given (a caller keeps the name the file has).
std::string EditSettingsText(const std::string& text, const std::string& keyPath,
                             const SettingsValue* value);

// The folder that holds settings.txt; an empty folder (the start) means the XDG default.
// Returns the previous folder.
std::string SetSettingsFolder(const std::string& folder);
std::string GetSettingsPath();

// Larger settings files are not read: the key does not open and the game runs on defaults.
constexpr size_t kSettingsFileLimit = 1 << 20;

// One open key. Open creates the key (and the file) when it does not exist yet and says
// whether it existed; it fails when the folder cannot be made, the file cannot be read, is too
// large or is no regular file (a FIFO there is not waited on), the path holds control
// characters or the new key cannot be written.
class SettingsHandle {
public:
    int Open(const std::string& keyPath, bool* existedBefore);
    void Close();
    bool IsOpen() const { return m_Open; }
    // 1 when the file on disk holds the value afterwards, else 0 (the value is not kept).
    int Write(const std::string& name, uint32_t type, const std::string& bytes);
    // 1 with the type and bytes when the value exists, else 0.
    int Query(const std::string& name, uint32_t* type, std::string* bytes) const;
    // Why the last Open failed (a static text), or null.
    const char* GetFailure() const { return m_Failure; }

private:
    bool m_Open = false;
    std::string m_File;
    std::string m_KeyPath;
    SettingsStore m_Store;
    const char* m_Failure = nullptr;
};

} // namespace platform
