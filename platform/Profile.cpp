/*
 * Reads and edits INI files without keeping them in memory: a call that needs the file loads it
 * anew. ReadAll fetches the bytes, Parse turns them into typed lines, and FindSection and
 * FindEntry pick out the line wanted; both reading functions get there through Lookup.
 * WriteProfileString changes the list of lines and writes it all back through a Replacement, which
 * it either commits or discards. A line keeps its own text beside the parsed name and value, so
 * comments and odd spacing survive a rewrite. The refusal handler is the one shared state, a plain
 * global without a lock.
 */
#include "platform/Profile.h"

#include "platform/FileSystem.h"

#include <cstring>
#include <vector>

namespace platform {
namespace profile_internal {

ProfileRefusalHandler g_RefusalHandler = nullptr;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& text) {
    // first and last bound a half-open range; for a text of blanks alone they meet, and the result
    // is empty.
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

bool EqualNoCase(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    // Only A to Z are folded, so the bytes of non-ASCII UTF-8 letters must match exactly.
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

enum LineKind { kOther, kSection, kEntry };

struct Line {
    std::string text; // without its line break
    LineKind kind = kOther;
    std::string name;  // section or key name, trimmed
    std::string value; // entries: trimmed, quotes removed
};

// The file as a list of lines, with one line break that WriteProfileString puts after each of
// them.
struct ProfileFile {
    std::vector<Line> lines;
    std::string lineBreak = "\n";
};

Line ParseLine(const std::string& text) {
    Line line;
    line.text = text;
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed[0] == ';') return line;
    if (trimmed[0] == '[') {
        // A header without its ']' still counts and takes the rest of the line: "[Video" names the
        // section "Video".
        const size_t close = trimmed.find(']');
        line.kind = kSection;
        line.name =
            Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". This is why a key to
    // be written may not hold '='.
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return line;
    line.kind = kEntry;
    line.name = Trim(trimmed.substr(0, equals));
    std::string value = Trim(trimmed.substr(equals + 1));
    // The length check keeps a lone quote as a value. One pair is removed after trimming, so
    // blanks inside the quotes stay: "' x '" gives " x ".
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    line.value = value;
    return line;
}

void Parse(const std::string& bytes, ProfileFile& file) {
    size_t start = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    // One "\r\n" anywhere selects that break for the whole file when it is written back.
    if (bytes.find("\r\n") != std::string::npos) file.lineBreak = "\r\n";
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // A last line without a break runs to the end of the bytes. A file that does end in '\n'
        // gets no extra empty line, because start then equals the size.
        if (end == std::string::npos) end = bytes.size();
        size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r') --stop;
        file.lines.push_back(ParseLine(bytes.substr(start, stop - start)));
        start = end + 1;
    }
}

enum ReadResult { kReadMissing, kReadOk, kReadRefused };

// The file's bytes. Missing is a file that is not there (an empty profile); refused is one that
// is there but cannot be read or is too large.
ReadResult Refuse(const std::string& path, const char* check, int64_t offset) {
    if (g_RefusalHandler) g_RefusalHandler(path.c_str(), check, offset);
    return kReadRefused;
}

ReadResult ReadAll(const std::string& path, std::string& bytes) {
    bytes.clear();
    FileStatus status{};
    if (!GetFileStatus(path, status)) return kReadMissing;
    if (status.isDirectory) return Refuse(path, "profile is a directory", -1);
    if (status.size > kProfileFileLimit)
        return Refuse(path, "profile file is larger than 1 MiB", int64_t(kProfileFileLimit));
    const int file = OpenFileForReading(path);
    if (file == kInvalidFile) return Refuse(path, "profile file cannot be opened", -1);
    // The size is taken again from the open file, since the path may have changed after
    // GetFileStatus looked at it; the limit is checked on this value before the buffer is sized.
    const int64_t size = GetFileSize(file);
    const bool sized = size >= 0 && uint64_t(size) <= kProfileFileLimit;
    bool ok = sized;
    if (ok) {
        bytes.resize(size_t(size));
        ok = size == 0 || ReadFile(file, bytes.data(), bytes.size());
    }
    CloseFile(file);
    if (ok) return kReadOk;
    bytes.clear();
    // The file changed between the two looks: it grew past the limit or could not be read.
    return sized ? Refuse(path, "profile file cannot be read", 0)
                 : Refuse(path, "profile file is larger than 1 MiB", int64_t(kProfileFileLimit));
}

// Index of the section's header line, or -1.
int FindSection(const ProfileFile& file, const char* section) {
    for (size_t i = 0; i < file.lines.size(); ++i)
        if (file.lines[i].kind == kSection && EqualNoCase(file.lines[i].name, section))
            return int(i);
    return -1;
}

// One past the section's last line (the next header, or the end).
int SectionEnd(const ProfileFile& file, int header) {
    size_t i = size_t(header) + 1;
    while (i < file.lines.size() && file.lines[i].kind != kSection) ++i;
    return int(i);
}

int FindEntry(const ProfileFile& file, int header, const char* key) {
    // The search stops at the next header, so a key of the same name in a later section is not
    // found here.
    const int end = SectionEnd(file, header);
    for (int i = header + 1; i < end; ++i)
        if (file.lines[size_t(i)].kind == kEntry && EqualNoCase(file.lines[size_t(i)].name, key))
            return i;
    return -1;
}

// The value of a key: 1 with it, 0 when the file, section or key is missing.
int Lookup(const char* section, const char* key, const std::string& fileName, std::string& value) {
    if (!section || !key) return 0;
    std::string bytes;
    if (ReadAll(ResolvePath(fileName), bytes) != kReadOk) return 0;
    ProfileFile file;
    Parse(bytes, file);
    const int header = FindSection(file, section);
    if (header < 0) return 0;
    const int entry = FindEntry(file, header, Trim(key).c_str());
    if (entry < 0) return 0;
    value = file.lines[size_t(entry)].value;
    return 1;
}

// Null counts as having no line break, which lets a null value through to the removal branch of
// WriteProfileString.
bool HasLineBreak(const char* text) {
    return text && (std::strchr(text, '\n') || std::strchr(text, '\r'));
}

} // namespace profile_internal

void SetProfileRefusalHandler(ProfileRefusalHandler handler) {
    profile_internal::g_RefusalHandler = handler;
}

using namespace profile_internal;

uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue,
                          char* buffer, uint32_t size, const std::string& fileName) {
    if (!buffer || size == 0) return 0;
    std::string text;
    if (!Lookup(section, key, fileName, text)) {
        text = defaultValue ? defaultValue : "";
        while (!text.empty() && IsBlank(text.back())) text.pop_back();
    }
    // Leaves room for the terminator: with size 4, "abc" is copied whole, while "hello" is cut to
    // "hel"; both return 3.
    const size_t copied = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = 0;
    return uint32_t(copied);
}

int GetProfileInt(const char* section, const char* key, int defaultValue,
                  const std::string& fileName) {
    std::string text;
    if (!Lookup(section, key, fileName, text) || text.empty()) return defaultValue;
    size_t i = 0;
    bool negative = false;
    // Either sign is stepped over, but only '-' sets negative.
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    // Unsigned arithmetic makes overflow wrap instead of being undefined. "-5" builds 5, then 0 -
    // 5 is 4294967291, which converts to -5.
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + uint32_t(text[i] - '0');
    if (negative) value = 0u - value;
    return int(int32_t(value));
}

int WriteProfileString(const char* section, const char* key, const char* value,
                       const std::string& fileName) {
    // A ']' would end the name early when the header is read back, and a line break would split it
    // over two lines.
    if (!section || !*Trim(section).c_str() || HasLineBreak(section) || std::strchr(section, ']'))
        return 0;
    if (key && (!*Trim(key).c_str() || HasLineBreak(key) || std::strchr(key, '='))) return 0;
    if (HasLineBreak(value)) return 0;
    const std::string sectionName = Trim(section);
    const std::string keyName = key ? Trim(key) : std::string();

    const std::string path = ResolvePath(fileName);
    std::string bytes;
    // A missing file goes on as an empty one, but a refused file ends the call, so contents that
    // could not be read are not replaced.
    if (ReadAll(path, bytes) == kReadRefused) return 0;
    ProfileFile file;
    Parse(bytes, file);

    const int header = FindSection(file, sectionName.c_str());
    if (!key) {
        // Removing something that is not there succeeds without touching the file.
        if (header < 0) return 1;
        // The range runs to the next header, so comments and blank lines within the section go
        // with it.
        file.lines.erase(file.lines.begin() + header,
                         file.lines.begin() + SectionEnd(file, header));
    } else if (!value) {
        const int entry = header < 0 ? -1 : FindEntry(file, header, keyName.c_str());
        if (entry < 0) return 1;
        file.lines.erase(file.lines.begin() + entry);
    } else {
        Line line;
        line.kind = kEntry;
        line.name = keyName;
        const int entry = header < 0 ? -1 : FindEntry(file, header, keyName.c_str());
        if (entry >= 0) {
            // The key keeps the spelling the file gives it.
            line.text = file.lines[size_t(entry)].name + "=" + value;
            file.lines[size_t(entry)] = line;
        } else if (header >= 0) {
            // Starts at the header, so an empty section takes the entry right below it. With the
            // header at 2, entries at 3 and 4 and a blank line at 5, last becomes 4 and the entry
            // is inserted at 5, above the blank line.
            int last = header;
            for (int i = header + 1; i < SectionEnd(file, header); ++i)
                if (file.lines[size_t(i)].kind == kEntry) last = i;
            line.text = keyName + "=" + value;
            file.lines.insert(file.lines.begin() + last + 1, line);
        } else {
            Line headerLine;
            headerLine.kind = kSection;
            headerLine.text = "[" + sectionName + "]";
            file.lines.push_back(headerLine);
            line.text = keyName + "=" + value;
            file.lines.push_back(line);
        }
    }

    std::string out;
    // Parse skipped the byte-order mark, so it is put back here.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) out = "\xEF\xBB\xBF";
    for (const Line& line : file.lines) out += line.text + file.lineBreak;
    // Checked before the replacement is made: a larger file would be refused by the next ReadAll.
    if (out.size() > kProfileFileLimit) return 0;
    Replacement replacement;
    if (!CreateReplacement(path, replacement)) return 0;
    if (!out.empty() && !WriteFile(replacement.file, out.data(), out.size())) {
        DiscardReplacement(replacement);
        return 0;
    }
    return CommitReplacement(replacement);
}

} // namespace platform
