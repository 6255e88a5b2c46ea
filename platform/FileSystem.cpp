/*
 * Does file work with POSIX calls while accepting names in any ASCII letter case. Reading,
 * creating, status, delete and folder calls first pass their path through ResolvePath, which swaps
 * in the spelling found on disk. Open files are plain descriptors that the caller gives back
 * through CloseFile. A replacement is written to a temporary file beside its target:
 * CreateReplacement opens it, the caller writes to its descriptor, and CommitReplacement renames
 * it over the target or DiscardReplacement removes it.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace filesystem_internal {
namespace {

// Seconds from 1601-01-01 to 1970-01-01, and FILETIME units per second.
constexpr int64_t kFileTimeEpochOffset = 11644473600LL;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000LL;

// Only A to Z change, whatever the C locale; bytes from 0x80 up pass through, so UTF-8 sequences
// stay intact.
char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Folded order first, then length, then the raw bytes. The last step makes the order total:
// "README" and "readme" fold alike, and the capitals come first because 'R' (0x52) is below 'r'
// (0x72).
bool LessIgnoringAsciiCase(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Compared unsigned, so bytes of 0x80 and up sort after ASCII where char is signed too.
        const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// lstat looks at the name itself, so a link whose target is gone still counts as existing. Any
// error, a folder that may not be searched included, counts as absent.
bool Exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The entry of folder whose name equals name ignoring ASCII case; the first in byte order when
// several do (Kaidomar.dat before kaidomar.DAT), so the choice never depends on readdir's order.
bool FindFolded(const std::string& folder, const std::string& name, std::string& found) {
    // An empty folder is the start of a relative path, hence the current directory.
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return false;
    bool any = false;
    while (const dirent* entry = readdir(directory)) {
        const std::string candidate(entry->d_name);
        if (!EqualIgnoringAsciiCase(candidate, name)) continue;
        if (!any || candidate < found) found = candidate;
        any = true;
    }
    closedir(directory);
    return any;
}

// Rebases Unix time to 1601 and counts in 100-ns units: 1 s and 250 ns after the Unix epoch gives
// 11644473601 * 10000000 + 2 = 116444736010000002. Times before 1601 become 0.
int64_t ToFileTime(const timespec& time) {
    const int64_t seconds = static_cast<int64_t>(time.tv_sec) + kFileTimeEpochOffset;
    if (seconds < 0) return 0;
    return seconds * kFileTimeUnitsPerSecond + static_cast<int64_t>(time.tv_nsec) / 100;
}

// One character of a name for wildcard matching: a whole UTF-8 sequence (a stray byte alone),
// ASCII letters folded.
std::vector<uint32_t> Characters(const std::string& text) {
    std::vector<uint32_t> characters;
    characters.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length the lead byte promises. The loop below takes fewer when a continuation byte
        // is missing, so E2 82 followed by 'A' gives one character for the two bytes and then 'a'.
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 1;
        size_t n = 1;
        while (n < length && i + n < text.size() &&
               (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        // The bytes are packed, not decoded: C3 A9 becomes 0xC3A9. That is enough, since the
        // values are only compared for equality, and four bytes just fill the 32 bits.
        uint32_t character = 0;
        for (size_t k = 0; k < n; ++k)
            character = (character << 8) | static_cast<unsigned char>(FoldAscii(text[i + k]));
        characters.push_back(character);
        i += n;
    }
    return characters;
}

// The usual star-backtracking match: linear in practice, never worse than mask x name.
bool MatchCharacters(const std::vector<uint32_t>& mask, size_t maskEnd,
                     const std::vector<uint32_t>& name) {
    // m and n are the places in mask and name. starMask is the last star met (SIZE_MAX for none)
    // and starName the first name character that star does not yet swallow.
    size_t m = 0, n = 0;
    size_t starMask = SIZE_MAX, starName = 0;
    while (n < name.size()) {
        // A star in the mask is kept out of the equality test because a Linux file name may itself
        // contain '*'; the mask's star must stay a wildcard there.
        if (m < maskEnd && (mask[m] == '?' || (mask[m] != '*' && mask[m] == name[n]))) {
            ++m;
            ++n;
        } else if (m < maskEnd && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != SIZE_MAX) {
            // Mismatch after a star: let it swallow one more character and retry what follows it.
            // With "*.dat" on "a.b.dat" the first '.' matches, 'd' fails against 'b', and the
            // retries go on until the star holds "a.b".
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < maskEnd && mask[m] == '*') ++m;
    // The name is used up, so the rest of the mask may hold nothing but stars, which match the
    // empty string.
    return m == maskEnd;
}

// Why a write must not put a file where this stands; null for a regular file.
const char* WhyNotRegular(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "a folder, not a file";
    return "not a regular file (a device, FIFO or socket): left as it is";
}

const char kLinkLoop[] = "too many symbolic links (a loop)";

// Callers may pass null when they do not want the reason.
void SetRefusal(const char** pRefusal, const char* text) {
    if (pRefusal) *pRefusal = text;
}

// "save/a.dat" gives "save", "a.dat" gives "." and "/a.dat" gives "/", so the result can always be
// opened as a folder name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace
} // namespace filesystem_internal

// Walks the path one component at a time and takes the exact spelling where it exists, otherwise a
// case-folded match. "Data/Level.dat" becomes "data/LEVEL.DAT" when only those names are on disk.
// A component with no match keeps its given spelling, so the result also serves to create new
// files. An empty path comes back empty, which callers must check where it matters.
std::string ResolvePath(const std::string& path) {
    if (path.empty() || filesystem_internal::Exists(path)) return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    bool missing = false;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        // Doubled, leading and trailing slashes give empty components; the leading one is already
        // in resolved.
        if (component.empty()) continue;
        const std::string folder = resolved;
        if (!resolved.empty() && resolved.back() != '/') resolved += '/';
        std::string found;
        // "." and ".." are copied as they stand, and after a missing component no more folders are
        // searched.
        if (missing || component == "." || component == ".." ||
            filesystem_internal::Exists(resolved + component)) {
            resolved += component;
        } else if (filesystem_internal::FindFolded(folder, component, found)) {
            resolved += found;
        } else {
            resolved += component;
            missing = true; // nothing below a missing folder can exist
        }
    }
    // A trailing slash is put back, since it tells the system (and CreateReplacement) that a
    // folder is meant.
    if (path.back() == '/' && !resolved.empty() && resolved.back() != '/') resolved += '/';
    return resolved;
}

int OpenFileForReading(const std::string& path) {
    // Non-blocking for the open only: a FIFO or device named by bad data must not hang us; only
    // regular files are accepted.
    const int file = open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) return kInvalidFile;
    // The test is made on the open descriptor, so it concerns the very file that will be read,
    // whatever happens to the name meanwhile.
    struct stat status;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(file);
        return kInvalidFile;
    }
    // Only a read-ahead hint; its result does not matter.
    posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

// Returns a descriptor, or kInvalidFile. The refusal text is set only when something of the wrong
// kind stands at the target or the links loop; for other failures it stays null.
int CreateFileForWriting(const std::string& path, bool writeThrough, const char** pRefusal) {
    using filesystem_internal::SetRefusal;
    SetRefusal(pRefusal, nullptr);
    std::string target = ResolvePath(path);
    if (target.empty()) return kInvalidFile;
    struct stat info;
    // lstat rather than stat, so that a link is seen as a link and handled apart from the file it
    // names.
    if (lstat(target.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) {
            // The old file goes first, as on Windows, so that the new one takes the name as
            // given. Removing a name needs no write permission on the file: its mode is left.
            if (unlink(target.c_str()) != 0) return kInvalidFile;
            // Resolved anew because the old name is gone: if "a.dat" was removed for a request of
            // "A.DAT", the new file is called "A.DAT", while folders in the path keep their
            // spelling on disk.
            target = ResolvePath(path);
        } else if (S_ISLNK(info.st_mode)) {
            // The link itself stays and the file it names is written. The open below has
            // O_NOFOLLOW and would fail on the link, so the final target is needed here. A target
            // that does not exist yet is allowed and gets created.
            target = FollowLinks(target);
            if (target.empty()) {
                SetRefusal(pRefusal, filesystem_internal::kLinkLoop);
                return kInvalidFile;
            }
            if (lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
                SetRefusal(pRefusal, filesystem_internal::WhyNotRegular(info.st_mode));
                return kInvalidFile;
            }
        } else {
            SetRefusal(pRefusal, filesystem_internal::WhyNotRegular(info.st_mode));
            return kInvalidFile;
        }
    }
    // Whatever was put there since the check: no link is followed, no FIFO waited on, and no
    // terminal becomes ours.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    // With O_DSYNC each write returns only after its data has been handed to the storage device.
    if (writeThrough) flags |= O_DSYNC;
    const int file = open(target.c_str(), flags, 0666);
    if (file < 0) return kInvalidFile;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0) {
        if (!S_ISREG(info.st_mode))
            SetRefusal(pRefusal, filesystem_internal::WhyNotRegular(info.st_mode));
        close(file);
        return kInvalidFile;
    }
    return file;
}

// Returns the first path in the chain whose last component is not a link, which may not exist, or
// an empty string when there are too many links. Targets are taken as written, without case
// folding.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    // The last of the 41 passes can still find a plain path, so a chain of 40 links resolves and
    // one of 41 yields the empty string.
    for (int links = 0; links <= 40; ++links) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(256, '\0');
        for (;;) {
            const ssize_t length = readlink(current.c_str(), target.data(), target.size());
            if (length < 0) return current;
            // readlink cuts a long target silently. A result that fills the buffer may be cut, so
            // only a shorter one is accepted; otherwise the buffer doubles.
            if (size_t(length) < target.size()) {
                target.resize(size_t(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (target.empty()) return current;
        if (target[0] == '/') {
            current = target;
        } else {
            // A relative target counts from the folder of the link: "save/a" pointing to "../b"
            // becomes "save/../b".
            const size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                      target;
        }
    }
    return std::string();
}

// All or nothing: 1 only when every byte arrived, so a short file gives 0. The buffer may then be
// partly filled and the file position moved. Zero bytes succeed without a read.
int ReadFile(int file, void* buffer, size_t bytes) {
    auto* at = static_cast<char*>(buffer);
    while (bytes > 0) {
        const ssize_t n = read(file, at, std::min<size_t>(bytes, SSIZE_MAX));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0; // an error, or the end of the file before every byte came
        at += n;
        bytes -= static_cast<size_t>(n);
    }
    return 1;
}

// Goes on after short writes until everything is out. On 0 some of the bytes may already be in the
// file.
int WriteFile(int file, const void* buffer, size_t bytes) {
    const auto* at = static_cast<const char*>(buffer);
    while (bytes > 0) {
        const ssize_t n = write(file, at, std::min<size_t>(bytes, SSIZE_MAX));
        if (n < 0 && errno == EINTR) continue;
        // A write of no bytes counts as failure too; going on would risk an endless loop.
        if (n <= 0) return 0;
        at += n;
        bytes -= static_cast<size_t>(n);
    }
    return 1;
}

// Positions count from the start of the file. Beyond the end is accepted, as lseek allows it.
int SeekFile(int file, int64_t position) {
    if (position < 0) return 0;
    return lseek(file, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

int64_t TellFile(int file) {
    const off_t position = lseek(file, 0, SEEK_CUR);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t GetFileSize(int file) {
    struct stat status;
    if (fstat(file, &status) != 0) return -1;
    return static_cast<int64_t>(status.st_size);
}

// An interrupted fsync is repeated, since the data may not be on the disk yet; any other error
// gives 0.
int FlushFile(int file) {
    while (fsync(file) != 0)
        if (errno != EINTR) return 0;
    return 1;
}

int CloseFile(int file) {
    // Linux releases the descriptor even when close is interrupted: never close it twice.
    return close(file) == 0 || errno == EINTR ? 1 : 0;
}

int GetFileStatus(const std::string& path, FileStatus& status) {
    struct stat info;
    // stat follows links, so the status describes the file behind one, and a broken link gives 0.
    // On failure the caller's status is left untouched.
    if (path.empty() || stat(ResolvePath(path).c_str(), &info) != 0) return 0;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    status.lastWriteTime = static_cast<uint64_t>(filesystem_internal::ToFileTime(info.st_mtim));
    // Device and inode together identify a file, whichever path led to it.
    status.device = static_cast<uint64_t>(info.st_dev);
    status.inode = static_cast<uint64_t>(info.st_ino);
    return 1;
}

int DeleteFile(const std::string& path, const char** pRefusal) {
    filesystem_internal::SetRefusal(pRefusal, nullptr);
    const std::string resolved = ResolvePath(path);
    struct stat info;
    // lstat makes a link count as itself, so the link is removed and not its target. Folders are
    // turned down without a refusal text.
    if (resolved.empty() || lstat(resolved.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        filesystem_internal::SetRefusal(pRefusal,
                                        filesystem_internal::WhyNotRegular(info.st_mode));
        return 0;
    }
    return unlink(resolved.c_str()) == 0 ? 1 : 0;
}

int SetFileReadOnly(const std::string& path, bool readOnly) {
    const std::string resolved = ResolvePath(path);
    struct stat info;
    if (resolved.empty() || stat(resolved.c_str(), &info) != 0) return 0;
    mode_t mode = info.st_mode & 07777;
    // Read-only takes the write bit from everyone, but undoing it gives it back to the owner
    // alone: 0664 becomes 0444 and then 0644.
    mode = readOnly ? mode & ~mode_t(0222) : mode | S_IWUSR;
    return chmod(resolved.c_str(), mode) == 0 ? 1 : 0;
}

int CreateDirectory(const std::string& path) {
    if (path.empty()) return 0;
    // Makes the last folder only; its parent must exist. A folder already there, even in other
    // letter case, gives 0, because the resolved name is then taken.
    return mkdir(ResolvePath(path).c_str(), 0777) == 0 ? 1 : 0;
}

int ListDirectory(const std::string& directory, const std::string& mask,
                  std::vector<DirectoryEntry>& entries) {
    // Cleared first, so a folder that cannot be opened leaves an empty list along with the 0.
    entries.clear();
    const std::string resolved = directory.empty() ? "." : ResolvePath(directory);
    DIR* folder = opendir(resolved.c_str());
    if (!folder) return 0;
    const int folderFile = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        const std::string name(entry->d_name);
        if (name == "." || name == ".." || !MatchWildcard(mask, name)) continue;
        DirectoryEntry found{name, false, 0, 0};
        // Some file systems report DT_UNKNOWN, so those entries need a stat as links do. Entries
        // known to be plain files skip that cost.
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // A link counts as what it points at; a broken one as a file.
            struct stat info;
            // Looked up relative to the open folder, with no path to build; flag 0 follows links.
            // Device and inode are filled in for folders only and stay 0 for the rest.
            if (fstatat(folderFile, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) {
                found.isDirectory = true;
                found.device = static_cast<uint64_t>(info.st_dev);
                found.inode = static_cast<uint64_t>(info.st_ino);
            }
        }
        entries.push_back(found);
    }
    closedir(folder);
    // readdir gives no fixed order; sorting makes the list the same on every file system.
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return filesystem_internal::LessIgnoringAsciiCase(a.name, b.name);
    });
    return 1;
}

bool MatchWildcard(const std::string& mask, const std::string& name) {
    const std::vector<uint32_t> maskCharacters = filesystem_internal::Characters(mask);
    const std::vector<uint32_t> nameCharacters = filesystem_internal::Characters(name);
    if (filesystem_internal::MatchCharacters(maskCharacters, maskCharacters.size(), nameCharacters))
        return true;
    const size_t n = maskCharacters.size();
    // Second try for a mask ending in ".*": a name without a dot matches the part before it, as in
    // Windows masks. So "*.*" accepts "readme" and "save.*" accepts "save".
    return n >= 2 && maskCharacters[n - 2] == '.' && maskCharacters[n - 1] == '*' &&
           name.find('.') == std::string::npos &&
           filesystem_internal::MatchCharacters(maskCharacters, n - 2, nameCharacters);
}

int CreateReplacement(const std::string& target, Replacement& replacement,
                      const char** pRefusal) {
    static std::atomic<unsigned> s_Counter{0};
    using filesystem_internal::SetRefusal;
    SetRefusal(pRefusal, nullptr);
    // Drops a replacement still in progress in the same object. The fields are therefore read on
    // entry: they must be empty or come from an earlier call.
    DiscardReplacement(replacement);
    replacement.target = ResolvePath(target);
    if (replacement.target.empty() || replacement.target.back() == '/') return 0;
    // A link stays a link: the file it names is the one replaced.
    replacement.target = FollowLinks(replacement.target);
    if (replacement.target.empty()) {
        SetRefusal(pRefusal, filesystem_internal::kLinkLoop);
        return 0;
    }
    struct stat old;
    const bool existed = lstat(replacement.target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        SetRefusal(pRefusal, filesystem_internal::WhyNotRegular(old.st_mode));
        replacement.target.clear();
        return 0;
    }
    // The temporary goes into the target's own folder, because rename cannot cross file systems.
    const size_t slash = replacement.target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "" : replacement.target.substr(0, slash + 1);
    const std::string name = replacement.target.substr(slash == std::string::npos ? 0 : slash + 1);
    // A dot name, so that the engine's folder walks never report a leftover of a crash.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "save/game.dat", process 1234 and counter 0 the temporary is
        // "save/.game.dat.1234.0.tmp". The shared atomic counter gives threads different names.
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(getpid()),
                      s_Counter.fetch_add(1));
        const std::string temporary = folder + "." + name + suffix;
        // O_EXCL refuses a name that exists, a link included, so no other file is ever opened
        // here. EEXIST moves on to the next counter value; other errors would only repeat and end
        // the loop.
        const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            // The new file has the old one's mode: a write never loosens (or tightens) it.
            if (existed) fchmod(file, old.st_mode & 07777);
            replacement.file = file;
            replacement.temporaryPath = temporary;
            return 1;
        }
        if (errno != EEXIST) break;
    }
    replacement.target.clear();
    return 0;
}

int CommitReplacement(Replacement& replacement) {
    if (replacement.file == kInvalidFile) return 0;
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file. If flushing or closing fails, the rename is skipped and the old
    // file stays as it was.
    const int synced = FlushFile(replacement.file);
    const int closed = CloseFile(replacement.file);
    replacement.file = kInvalidFile;
    int ok = synced && closed &&
             rename(replacement.temporaryPath.c_str(), replacement.target.c_str()) == 0;
    if (ok) {
        // The rename is durable only once the folder itself reaches the disk. Some file systems
        // cannot flush a folder; the file is in place all the same.
        const int folder = open(filesystem_internal::FolderOf(replacement.target).c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            FlushFile(folder);
            close(folder);
        }
    } else {
        unlink(replacement.temporaryPath.c_str());
    }
    // Whatever the outcome, the object ends up empty, so a later DiscardReplacement does nothing
    // and another commit returns 0.
    replacement.temporaryPath.clear();
    replacement.target.clear();
    return ok;
}

// Closes and removes the temporary without touching the target. Clearing the fields makes a second
// call do nothing.
void DiscardReplacement(Replacement& replacement) {
    if (replacement.file != kInvalidFile) CloseFile(replacement.file);
    if (!replacement.temporaryPath.empty()) unlink(replacement.temporaryPath.c_str());
    replacement.file = kInvalidFile;
    replacement.temporaryPath.clear();
    replacement.target.clear();
}

} // namespace platform
