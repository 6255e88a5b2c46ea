#include "platform/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace settings_internal {
namespace {

std::mutex g_FolderLock;
std::string g_Folder;

const char kFileName[] = "settings.txt";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '\\' || c == '"';
}

void AppendQuoted(std::string& out, const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (!NeedsEscape(byte)) {
            out += c;
        } else if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    out += '"';
}

// A cursor over one line of the file; every step checks the end of the line first.
class LineReader {
public:
    LineReader(const char* text, size_t end) : m_Text(text), m_End(end) {}
    size_t m_Pos = 0;

    bool AtEnd() const { return m_Pos >= m_End; }
    char Peek() const { return m_Text[m_Pos]; }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(Peek())) ++m_Pos;
    }
    bool Take(char c) {
        if (AtEnd() || Peek() != c) return false;
        ++m_Pos;
        return true;
    }
    bool TakeWord(const char* word) {
        size_t n = 0;
        while (word[n]) ++n;
        if (m_End - m_Pos < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (LowerAscii(m_Text[m_Pos + i]) != word[i]) return false;
        m_Pos += n;
        return true;
    }
    // A quoted text with its escapes; false for a broken escape or a missing closing quote.
    bool TakeQuoted(std::string* out) {
        if (!Take('"')) return false;
        out->clear();
        while (!AtEnd()) {
            char c = m_Text[m_Pos++];
            if (c == '"') return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (AtEnd()) return false;
            char e = m_Text[m_Pos++];
            if (e == '\\' || e == '"') {
                *out += e;
            } else if (e == 'x' && m_End - m_Pos >= 2 && HexDigit(m_Text[m_Pos]) >= 0 &&
                       HexDigit(m_Text[m_Pos + 1]) >= 0) {
                *out += char(HexDigit(m_Text[m_Pos]) * 16 + HexDigit(m_Text[m_Pos + 1]));
                m_Pos += 2;
            } else {
                return false;
            }
        }
        return false;
    }
    // One to eight hex digits.
    bool TakeHex32(uint32_t* value) {
        size_t digits = 0;
        uint32_t result = 0;
        while (!AtEnd() && HexDigit(Peek()) >= 0) {
            if (++digits > 8) return false;
            result = result * 16 + uint32_t(HexDigit(Peek()));
            ++m_Pos;
        }
        *value = result;
        return digits > 0;
    }
    bool RestIsBlank() {
        SkipBlanks();
        return AtEnd();
    }

private:
    const char* m_Text;
    size_t m_End;
};

std::string DwordBytes(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

uint32_t DwordOf(const std::string& bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i)
        value |= uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

std::string DefaultFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (config && config[0] == '/') return std::string(config) + "/kaidomar";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/kaidomar";
    return std::string();
}

std::string SettingsFolder() {
    std::lock_guard<std::mutex> lock(g_FolderLock);
    return g_Folder.empty() ? DefaultFolder() : g_Folder;
}

// mkdir -p; new folders are private to the user, as the XDG rules ask.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file's text; a missing file is an empty one. false when it cannot be read or is too big.
bool ReadSettingsFile(const std::string& path, std::string* text) {
    text->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              uint64_t(info.st_size) <= kSettingsFileLimit;
    char buffer[8192];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text->append(buffer, size_t(n));
        if (text->size() > kSettingsFileLimit) ok = false; // grew while being read
    }
    close(fd);
    return ok;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Temporary file beside the target, flushed to disk, renamed over it; then the folder entry is
// flushed too. The old file stays as it was unless every step succeeded.
bool WriteSettingsFile(const std::string& path, const std::string& text) {
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool HasControlBytes(const std::string& text) {
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

} // namespace
} // namespace settings_internal

// ---------------------------------------------------------------------------------------------
// SettingsStore

void SettingsStore::Parse(const char* text, size_t size) {
    m_Keys.clear();
    size_t keyIndex = 0;
    bool inKey = false;
    size_t lineStart = 0;
    while (lineStart < size) {
        size_t lineEnd = lineStart;
        while (lineEnd < size && text[lineEnd] != '\n') ++lineEnd;
        const char* lineText = text + lineStart;
        size_t length = lineEnd - lineStart;
        lineStart = lineEnd + 1;

        settings_internal::LineReader line(lineText, length);
        line.SkipBlanks();
        if (line.AtEnd() || line.Peek() == '#' || line.Peek() == ';') continue;
        if (line.Take('[')) {
            // The key path runs to the last ']' of the line, which only blanks may follow. A
            // broken key line ends the key before it: its values are not given to another key.
            inKey = false;
            size_t close = length;
            for (size_t i = length; i > line.m_Pos; --i) {
                if (lineText[i - 1] == ']') {
                    close = i - 1;
                    break;
                }
            }
            if (close == length) continue;
            settings_internal::LineReader after(lineText, length);
            after.m_Pos = close + 1;
            if (!after.RestIsBlank()) continue;
            SettingsKey& key = AddKey(std::string(lineText + line.m_Pos, close - line.m_Pos));
            keyIndex = size_t(&key - m_Keys.data());
            inKey = true;
            continue;
        }
        if (!inKey) continue;
        std::string name, bytes;
        uint32_t type = 0;
        if (!line.TakeQuoted(&name)) continue;
        line.SkipBlanks();
        if (!line.Take('=')) continue;
        line.SkipBlanks();
        if (line.TakeWord("dword:")) {
            uint32_t value = 0;
            if (!line.TakeHex32(&value)) continue;
            type = kSettingsDword;
            bytes = settings_internal::DwordBytes(value);
        } else if (line.TakeQuoted(&bytes)) {
            type = kSettingsString;
        } else {
            continue;
        }
        if (!line.RestIsBlank()) continue;
        SetValue(m_Keys[keyIndex], name, type, bytes);
    }
}

std::string SettingsStore::Serialize() const {
    std::string out = "# Kaidomar settings\n";
    for (const SettingsKey& key : m_Keys) {
        out += "\n[";
        out += key.path;
        out += "]\n";
        for (const SettingsValue& value : key.values) {
            settings_internal::AppendQuoted(out, value.name);
            if (value.type == kSettingsDword) {
                char hex[24];
                std::snprintf(hex, sizeof hex, "=dword:%08x\n",
                              unsigned(settings_internal::DwordOf(value.bytes)));
                out += hex;
            } else {
                out += '=';
                settings_internal::AppendQuoted(out, value.bytes);
                out += '\n';
            }
        }
    }
    return out;
}

SettingsKey* SettingsStore::FindKey(const std::string& path) {
    for (SettingsKey& key : m_Keys)
        if (settings_internal::SameName(key.path, path)) return &key;
    return nullptr;
}

SettingsKey& SettingsStore::AddKey(const std::string& path) {
    if (SettingsKey* key = FindKey(path)) return *key;
    m_Keys.push_back(SettingsKey{path, {}});
    return m_Keys.back();
}

const SettingsValue* SettingsStore::FindValue(const SettingsKey& key, const std::string& name) {
    for (const SettingsValue& value : key.values)
        if (settings_internal::SameName(value.name, name)) return &value;
    return nullptr;
}

void SettingsStore::SetValue(SettingsKey& key, const std::string& name, uint32_t type,
                             const std::string& bytes) {
    for (SettingsValue& value : key.values) {
        if (settings_internal::SameName(value.name, name)) {
            value.type = type;
            value.bytes = bytes;
            return;
        }
    }
    key.values.push_back(SettingsValue{name, type, bytes});
}

// ---------------------------------------------------------------------------------------------
// Where the file lives

std::string SetSettingsFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(settings_internal::g_FolderLock);
    std::string previous = settings_internal::g_Folder;
    settings_internal::g_Folder = folder;
    return previous;
}

std::string GetSettingsPath() {
    std::string folder = settings_internal::SettingsFolder();
    return folder.empty() ? folder : folder + "/" + settings_internal::kFileName;
}

// ---------------------------------------------------------------------------------------------
// SettingsHandle

int SettingsHandle::Open(const std::string& keyPath, bool* existedBefore) {
    Close();
    *existedBefore = false;
    if (settings_internal::HasControlBytes(keyPath)) return 0;
    std::string folder = settings_internal::SettingsFolder();
    if (!settings_internal::MakeFolders(folder)) return 0;
    std::string file = folder + "/" + settings_internal::kFileName;
    std::string text;
    if (!settings_internal::ReadSettingsFile(file, &text)) return 0;
    SettingsStore store;
    store.Parse(text.data(), text.size());
    bool existed = store.FindKey(keyPath) != nullptr;
    if (!existed) {
        // The key is created at once, as the registry creates it: the next run finds it.
        store.AddKey(keyPath);
        if (!settings_internal::WriteSettingsFile(file, store.Serialize())) return 0;
    }
    m_Open = true;
    m_File = file;
    m_KeyPath = keyPath;
    m_Store = std::move(store);
    *existedBefore = existed;
    return 1;
}

void SettingsHandle::Close() {
    m_Open = false;
    m_File.clear();
    m_KeyPath.clear();
    m_Store.m_Keys.clear();
}

int SettingsHandle::Write(const std::string& name, uint32_t type, const std::string& bytes) {
    if (!m_Open) return 0;
    if (type != kSettingsDword && type != kSettingsString) return 0;
    if (type == kSettingsDword && bytes.size() != 4) return 0;
    // The file is read again first, so changes made to it since the key was opened survive.
    std::string text;
    if (!settings_internal::ReadSettingsFile(m_File, &text)) return 0;
    SettingsStore store;
    store.Parse(text.data(), text.size());
    SettingsKey& key = store.AddKey(m_KeyPath);
    const SettingsValue* old = SettingsStore::FindValue(key, name);
    bool unchanged = old && old->type == type && old->bytes == bytes;
    if (!unchanged) {
        SettingsStore::SetValue(key, name, type, bytes);
        if (!settings_internal::WriteSettingsFile(m_File, store.Serialize())) return 0;
    }
    m_Store = std::move(store);
    return 1;
}

int SettingsHandle::Query(const std::string& name, uint32_t* type, std::string* bytes) const {
    if (!m_Open) return 0;
    for (const SettingsKey& key : m_Store.m_Keys) {
        if (!settings_internal::SameName(key.path, m_KeyPath)) continue;
        const SettingsValue* value = SettingsStore::FindValue(key, name);
        if (!value) return 0;
        *type = value->type;
        *bytes = value->bytes;
        return 1;
    }
    return 0;
}

} // namespace platform
