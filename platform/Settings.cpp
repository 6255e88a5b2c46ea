/*
 * Keeps settings as typed values under named keys in one text file, in the manner of a registry.
 * ParseLine is the one reader of a line: SettingsStore::Parse builds the keys and values from it,
 * and EditSettingsText uses it to find the place to change, so both agree on what a line means and
 * the rest of the text is copied as it stands. SettingsHandle::Open must succeed before Write or
 * Query does anything. Write reads the file again, edits its text, replaces the file and then
 * takes over the fresh store; Query answers from that store without reading the disk. The lock
 * covers only the folder override.
 */
#include "platform/Settings.h"

#include "platform/FileSystem.h"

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

// Guards g_Folder, where empty means that DefaultFolder decides.
std::mutex g_FolderLock;
std::string g_Folder;

const char kFileName[] = "settings.txt";

// '\r' counts as a blank, so lines ending in "\r\n" parse without being stripped first.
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

// Takes an unsigned char because a signed one would put bytes from 0x80 up below 0x20; as it is,
// UTF-8 text is written unescaped.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '\\' || c == '"';
}

// Control bytes become two hex digits, so a value holding a line break still fits on one line:
// 0x0a gives 0x0a >> 4 = 0 and 0x0a & 15 = 10, written as \x0a. TakeQuoted undoes exactly these
// escapes.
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
    // The reader only borrows the text, which must outlive it and needs no terminator.
    LineReader(const char* text, size_t end) : m_Text(text), m_End(end) {}
    size_t m_Pos = 0;

    bool AtEnd() const { return m_Pos >= m_End; }
    // Call only when AtEnd is false; there is no check here.
    char Peek() const { return m_Text[m_Pos]; }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(Peek())) ++m_Pos;
    }
    bool Take(char c) {
        if (AtEnd() || Peek() != c) return false;
        ++m_Pos;
        return true;
    }
    // The word must be given in lower case, since only the line's side is folded. On a mismatch
    // the cursor stays where it was.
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
        // Without an opening quote the cursor and *out are untouched, so the caller can try
        // something else; after a later failure the cursor is left inside the line.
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
            // For \x41 the digits give 4 * 16 + 1 = 65, the byte 'A'. The two digits must both lie
            // within the line.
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
            // A ninth digit, even after leading zeros, refuses the number instead of letting its
            // high bits shift out.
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

// One line of the file as the parser reads it.
enum LineKind { kLineOther, kLineKey, kLineBrokenKey, kLineValue };
// Look at kind first: a line that fails halfway is kLineOther but may have left a name or bytes in
// value.
struct ParsedLine {
    LineKind kind = kLineOther;
    std::string key; // kLineKey
    SettingsValue value{std::string(), 0, std::string()}; // kLineValue
};

std::string DwordBytes(uint32_t value);

// Blank lines, comments and lines that do not parse are kLineOther. A '[' line without its
// closing ']' (or with more than blanks after it) is a broken key line: it ends the key before
// it, so that its values are not given to another key.
ParsedLine ParseLine(const char* lineText, size_t length) {
    ParsedLine parsed;
    LineReader line(lineText, length);
    line.SkipBlanks();
    if (line.AtEnd() || line.Peek() == '#' || line.Peek() == ';') return parsed;
    if (line.Take('[')) {
        // The key path runs to the last ']' of the line, which only blanks may follow.
        parsed.kind = kLineBrokenKey;
        // The length stands for "no bracket found", as a real position is at most length - 1.
        size_t close = length;
        // Scans back as far as the character after '['. For "[Video] " the length is 8 and m_Pos
        // is 1; the bracket is found at close = 6, and the key is the 5 characters from 1,
        // "Video". A path may itself hold brackets: "[a]b]" is the key "a]b".
        for (size_t i = length; i > line.m_Pos; --i) {
            if (lineText[i - 1] == ']') {
                close = i - 1;
                break;
            }
        }
        if (close == length) return parsed;
        LineReader after(lineText, length);
        after.m_Pos = close + 1;
        if (!after.RestIsBlank()) return parsed;
        parsed.kind = kLineKey;
        parsed.key.assign(lineText + line.m_Pos, close - line.m_Pos);
        return parsed;
    }
    SettingsValue& value = parsed.value;
    if (!line.TakeQuoted(&value.name)) return parsed;
    line.SkipBlanks();
    if (!line.Take('=')) return parsed;
    line.SkipBlanks();
    if (line.TakeWord("dword:")) {
        uint32_t number = 0;
        if (!line.TakeHex32(&number)) return parsed;
        value.type = kSettingsDword;
        value.bytes = DwordBytes(number);
    } else if (line.TakeQuoted(&value.bytes)) {
        value.type = kSettingsString;
    } else {
        return parsed;
    }
    // The kind is set last, so text after the value makes the whole line kLineOther.
    if (line.RestIsBlank()) parsed.kind = kLineValue;
    return parsed;
}

// Lowest byte first whatever the machine's own order, so 258 (0x0102) becomes 02 01 00 00. DwordOf
// is the inverse.
std::string DwordBytes(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

uint32_t DwordOf(const std::string& bytes) {
    uint32_t value = 0;
    // Fewer than four bytes read as if zeros followed. The cast to unsigned char keeps a byte such
    // as 0xff from being sign-extended over the higher bits.
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i)
        value |= uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

// A value's line, without its line break.
void AppendValueLine(std::string& out, const SettingsValue& value) {
    AppendQuoted(out, value.name);
    if (value.type == kSettingsDword) {
        // The longest text is 7 characters of prefix and 8 digits plus the terminator, 16 bytes in
        // all.
        char hex[24];
        std::snprintf(hex, sizeof hex, "=dword:%08x", unsigned(DwordOf(value.bytes)));
        out += hex;
    } else {
        out += '=';
        AppendQuoted(out, value.bytes);
    }
}

// The environment is read at each call. The result is empty when neither variable holds an
// absolute path, and MakeFolders then refuses it.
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
    // The search starts at 1 to pass over the root's slash. "/home/u/x" makes "/home", then
    // "/home/u", and with slash at npos the whole path, after which the loop ends.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // mkdir also reports EEXIST for a plain file of that name, so the last part is checked to be a
    // folder.
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file's text; a missing file is an empty one. false, with the reason, when it cannot be
// read, is too big or is no regular file: a FIFO or a device in its place is opened without
// waiting and refused.
bool ReadSettingsFile(const std::string& path, std::string* text, const char** pReason) {
    text->clear();
    *pReason = nullptr;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Only a file that is not there counts as empty. Any other error must fail, or Open would
        // go on to write a new file in place of one it could not read.
        if (errno == ENOENT) return true;
        *pReason = "the settings file cannot be opened";
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) *pReason = "not a regular file: the settings are not read";
    if (ok && uint64_t(info.st_size) > kSettingsFileLimit) {
        ok = false;
        *pReason = "the settings file is too large";
    }
    char buffer[8192];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            if (!ok) *pReason = "the settings file cannot be read";
            break;
        }
        text->append(buffer, size_t(n));
        // The size from fstat is only a first check; this one bounds the text when the file grows
        // meanwhile. On failure *text may hold part of the file, so callers must go by the return
        // value.
        if (text->size() > kSettingsFileLimit) {
            ok = false; // grew while being read
            *pReason = "the settings file is too large";
        }
    }
    close(fd);
    return ok;
}

// write may take only part of the text, so done moves on by what was accepted. An interrupted call
// is tried again; a write of nothing counts as a failure.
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
// flushed too. The old file stays as it was unless every step succeeded. A settings file that
// is a link stays one: the file it names is replaced, and keeps its mode.
bool WriteSettingsFile(const std::string& path, const std::string& text) {
    const std::string target = FollowLinks(path);
    if (target.empty()) return false;
    struct stat old {};
    const bool existed = lstat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return false;
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkostemp replaces the X's in the string itself, which rename and unlink then use.
    std::string temporary = target + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp makes the file readable and writable by the user alone; a new settings file keeps
    // that, and an existing one passes its mode on. The data is flushed before the rename, so that
    // a crash does not leave the new name on unwritten contents.
    bool ok = (!existed || fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, text) &&
              fsync(fd) == 0;
    // close comes first in the condition so that it runs even when a step before it failed.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    size_t slash = target.rfind('/');
    // The slash is kept, so a file directly under the root gives "/" and not an empty name.
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // The result is not checked: the rename is done by now, and the new file is in place
        // either way.
        fsync(dir);
        close(dir);
    }
    return true;
}

// Names and strings are escaped in the file, but a key path is written raw between its brackets,
// so a line break in it would end the key line early.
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
    // An index rather than a pointer, as it stays right when AddKey makes m_Keys grow and move.
    size_t keyIndex = 0;
    bool inKey = false;
    size_t lineStart = 0;
    while (lineStart < size) {
        size_t lineEnd = lineStart;
        while (lineEnd < size && text[lineEnd] != '\n') ++lineEnd;
        settings_internal::ParsedLine line =
            settings_internal::ParseLine(text + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        switch (line.kind) {
        case settings_internal::kLineKey: {
            // A key that appears twice is merged: the later lines add to the first entry, and a
            // repeated value name overwrites the earlier value.
            SettingsKey& key = AddKey(line.key);
            keyIndex = size_t(&key - m_Keys.data());
            inKey = true;
            break;
        }
        case settings_internal::kLineBrokenKey:
            inKey = false;
            break;
        case settings_internal::kLineValue:
            // Values before the first key, or after a broken key line, belong to no key and are
            // dropped.
            if (inKey)
                SetValue(m_Keys[keyIndex], line.value.name, line.value.type, line.value.bytes);
            break;
        case settings_internal::kLineOther:
            break;
        }
    }
}

// A store holds no comments or unparsed lines, so this text lacks them. EditSettingsText calls it
// only when the old text is empty.
std::string SettingsStore::Serialize() const {
    std::string out = "# Kaidomar settings\n";
    for (const SettingsKey& key : m_Keys) {
        out += "\n[";
        out += key.path;
        out += "]\n";
        for (const SettingsValue& value : key.values) {
            settings_internal::AppendValueLine(out, value);
            out += '\n';
        }
    }
    return out;
}

// The pointer holds only until m_Keys next grows or is cleared; the same goes for the reference
// from AddKey.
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
    // An existing value takes the new type and bytes but keeps the spelling of its stored name.
    for (SettingsValue& value : key.values) {
        if (settings_internal::SameName(value.name, name)) {
            value.type = type;
            value.bytes = bytes;
            return;
        }
    }
    key.values.push_back(SettingsValue{name, type, bytes});
}

// Returns the text with one value set, or with a null value only makes sure that the key is there.
// The first pass finds the value's line and the end of the key's last line; then the line is
// replaced, or a line is added to the key, or the key is added at the end. With a null value and
// an existing key the text comes back unchanged.
std::string EditSettingsText(const std::string& text, const std::string& keyPath,
                             const SettingsValue* value) {
    constexpr size_t kNone = std::string::npos;
    size_t valueStart = kNone, valueEnd = kNone, sectionEnd = kNone;
    bool inOurKey = false;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == kNone) lineEnd = text.size();
        const settings_internal::ParsedLine line =
            settings_internal::ParseLine(text.data() + lineStart, lineEnd - lineStart);
        if (line.kind == settings_internal::kLineKey) {
            inOurKey = settings_internal::SameName(line.key, keyPath);
            // Only header and value lines move sectionEnd, so a new value goes above comments and
            // blank lines that trail the key. For a key given twice it ends up in the later block.
            if (inOurKey) sectionEnd = lineEnd;
        } else if (line.kind == settings_internal::kLineBrokenKey) {
            inOurKey = false;
        } else if (line.kind == settings_internal::kLineValue && inOurKey) {
            sectionEnd = lineEnd;
            if (value && settings_internal::SameName(line.value.name, value->name)) {
                // The last match wins, as it does in SettingsStore::Parse; replacing an earlier
                // duplicate would have no effect on what is read back.
                valueStart = lineStart;
                valueEnd = lineEnd;
            }
        }
        lineStart = lineEnd + 1;
    }
    // A line that ended in "\r\n" still does, and so does the one added after it.
    auto endsInReturn = [&](size_t end) { return end > 0 && text[end - 1] == '\r'; };
    std::string out;
    if (value && valueStart != kNone) {
        // valueEnd is at the '\n' or the end of the text, so the old line break is copied with the
        // rest. A '\r' before it lies inside the replaced part and is added again.
        out.assign(text, 0, valueStart);
        settings_internal::AppendValueLine(out, *value);
        if (endsInReturn(valueEnd)) out += '\r';
        out.append(text, valueEnd, kNone);
    } else if (sectionEnd != kNone) {
        // The cut falls before the key line's '\n', which then ends the new line instead.
        // "[K]\r\n" is cut at 4, giving "[K]\r", then "\n", the value line and "\r", then the old
        // "\n".
        out.assign(text, 0, sectionEnd);
        if (value) {
            out += '\n';
            settings_internal::AppendValueLine(out, *value);
            if (endsInReturn(sectionEnd)) out += '\r';
        }
        out.append(text, sectionEnd, kNone);
    } else if (text.empty()) {
        SettingsStore store;
        SettingsKey& key = store.AddKey(keyPath);
        if (value) key.values.push_back(*value);
        out = store.Serialize();
    } else {
        out = text;
        // Ends an unfinished last line, so that the next '\n' leaves a blank line above the new
        // key.
        if (out.back() != '\n') out += '\n';
        out += "\n[" + keyPath + "]\n";
        if (value) {
            settings_internal::AppendValueLine(out, *value);
            out += '\n';
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Where the file lives

std::string SetSettingsFolder(const std::string& folder) {
    // A SettingsHandle that is already open is not affected, since it keeps the path it was opened
    // with in m_File.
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
    // Whatever was open is dropped first, so a failed Open leaves the handle closed. Each failing
    // return sets m_Failure, ReadSettingsFile doing so through its last argument.
    Close();
    *existedBefore = false;
    if (settings_internal::HasControlBytes(keyPath)) {
        m_Failure = "the key path holds control characters";
        return 0;
    }
    std::string folder = settings_internal::SettingsFolder();
    if (!settings_internal::MakeFolders(folder)) {
        m_Failure = "the settings folder cannot be made";
        return 0;
    }
    std::string file = folder + "/" + settings_internal::kFileName;
    std::string text;
    if (!settings_internal::ReadSettingsFile(file, &text, &m_Failure)) return 0;
    SettingsStore store;
    store.Parse(text.data(), text.size());
    // Must be asked before AddKey, after which the key would be found in any case.
    bool existed = store.FindKey(keyPath) != nullptr;
    if (!existed) {
        // The key is created at once, as the registry creates it: the next run finds it.
        store.AddKey(keyPath);
        if (!settings_internal::WriteSettingsFile(
                file, EditSettingsText(text, keyPath, nullptr))) {
            m_Failure = "the settings file cannot be written";
            return 0;
        }
    }
    // The members are set only now that nothing can fail any more, so m_Open means that the key is
    // in both the file and m_Store.
    m_Open = true;
    m_File = file;
    m_KeyPath = keyPath;
    m_Store = std::move(store);
    m_Failure = nullptr;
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
    // Other types are refused because AppendValueLine would write them as strings and lose the
    // type. A dword must be exactly 4 bytes, or the number read back would differ from the bytes
    // given.
    if (type != kSettingsDword && type != kSettingsString) return 0;
    if (type == kSettingsDword && bytes.size() != 4) return 0;
    // The file is read again first, so changes made to it since the key was opened survive.
    std::string text;
    const char* reason = nullptr;
    if (!settings_internal::ReadSettingsFile(m_File, &text, &reason)) return 0;
    SettingsStore store;
    store.Parse(text.data(), text.size());
    // Adds the key again if it has gone from the file since Open; EditSettingsText does the same
    // in the text.
    SettingsKey& key = store.AddKey(m_KeyPath);
    const SettingsValue* old = SettingsStore::FindValue(key, name);
    // An equal value causes no write, yet m_Store still takes over what was just read.
    bool unchanged = old && old->type == type && old->bytes == bytes;
    if (!unchanged) {
        // A value keeps the name it has in the file, whatever the case the caller gave.
        const SettingsValue value{old ? old->name : name, type, bytes};
        // The disk comes first: if this fails, m_Store stays as it was and Query does not report a
        // value that was not saved.
        if (!settings_internal::WriteSettingsFile(
                m_File, EditSettingsText(text, m_KeyPath, &value)))
            return 0;
        SettingsStore::SetValue(key, name, type, bytes);
    }
    m_Store = std::move(store);
    return 1;
}

// Shows the file as of the last successful Open or Write; changes made by others since then are
// not seen. When it returns 0, *type and *bytes are untouched.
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
