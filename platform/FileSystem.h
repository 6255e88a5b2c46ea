#pragma once
// Files and folders on Linux for the engine's K_File: POSIX descriptors, all-or-nothing transfers,
// Windows-style wildcard listing, and names looked up case-insensitively on disk, because the
// game's data names the same file in different cases ("Kaidomar.Dat", "Kaidomar.dat").
// Paths here are native: UTF-8 with '/'. Every call that takes a path looks it up with
// ResolvePath first. Nothing here shares state between threads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int kInvalidFile = -1;

// The path as it exists on disk: each component that is not there exactly is replaced by the
// first entry of its folder, in byte order, that equals it ignoring ASCII case. Components that
// match nothing (a file about to be created, a missing folder) keep the given case, and so does
// everything after them. "." and ".." are kept as they are.
std::string ResolvePath(const std::string& path);

// Descriptors, or kInvalidFile. Reading opens an existing regular file, without waiting on a
// FIFO or a device named in its place. Creating makes a new, empty file: an old regular file is
// removed first (a read-only one too, so the new file takes the name as given); a symbolic link
// is written through to its target, which must be a regular file or missing and keeps its mode;
// anything else (a folder, a device, a FIFO, a socket) is left as it is and refused, with the
// reason in *pRefusal (a static text; null for other failures such as a missing permission).
// writeThrough makes every write reach the disk before it returns (O_DSYNC). Both are closed in
// child processes (O_CLOEXEC). Linux has no share modes: other openers are never locked out.
int OpenFileForReading(const std::string& path);
int CreateFileForWriting(const std::string& path, bool writeThrough,
                         const char** pRefusal = nullptr);

// The path with a symbolic link at its end replaced by what the link names, link after link
// (relative targets taken from the link's folder); the path itself when it is no link. Empty for
// a chain of more than 40 links (a loop).
std::string FollowLinks(const std::string& path);

// All-or-nothing: 1 when every byte moved, else 0 (what did move stays moved). Partial transfers
// and interrupted calls are continued.
int ReadFile(int file, void* buffer, size_t bytes);
int WriteFile(int file, const void* buffer, size_t bytes);
int SeekFile(int file, int64_t position); // absolute, >= 0
int64_t TellFile(int file);               // -1 on failure
int64_t GetFileSize(int file);            // -1 on failure
int FlushFile(int file);                  // to the disk (fsync)
int CloseFile(int file);                  // 1 when the close succeeded

struct FileStatus {
    bool isDirectory;
    uint64_t size;
    // Last write as a Windows FILETIME: 100-ns units since 1601-01-01 UTC (0 before then).
    uint64_t lastWriteTime;
    uint64_t device, inode; // what the path names, for spotting folder loops
};
// 1 and the status when the path exists (symbolic links followed), else 0.
int GetFileStatus(const std::string& path, FileStatus& status);

// Regular files and symbolic links (the link, never its target) only; a folder fails, and a
// device, FIFO or socket is refused with the reason in *pRefusal.
int DeleteFile(const std::string& path, const char** pRefusal = nullptr);
// Read-only takes away every write bit; otherwise the owner may write again. Windows' "hidden"
// has no meaning here (Linux hides names that start with '.'), so the engine does not pass it.
int SetFileReadOnly(const std::string& path, bool readOnly);
// One level; the new folder gets the usual permissions (0777 less the umask). 1 when it was made.
int CreateDirectory(const std::string& path);

struct DirectoryEntry {
    std::string name;
    bool isDirectory;       // symbolic links count as what they point at
    uint64_t device, inode; // of a folder (what a link points at); 0 for files
};
// The entries of a folder whose names match mask (see MatchWildcard), sorted by name ignoring
// ASCII case (then by bytes), so every run lists a folder in the same order. "." and ".." are
// left out. 0 when the folder cannot be read.
int ListDirectory(const std::string& directory, const std::string& mask,
                  std::vector<DirectoryEntry>& entries);

// Windows wildcard rules: '*' any run of characters, '?' one character (a whole UTF-8
// sequence), ASCII letters matched without case; a mask ending in ".*" also matches names
// without that dot, so "*.*" matches every name.
bool MatchWildcard(const std::string& mask, const std::string& name);

// Safe replacement of a file: the new content goes to a temporary file beside the target, and
// only CommitReplacement puts it in the target's place, so a failed or interrupted write leaves
// the old file whole. The target's folder must exist. A target that is a symbolic link is
// replaced where the link points (the link stays); the new file keeps the old one's mode. A
// target that is no regular file is refused, with the reason in *pRefusal.
struct Replacement {
    int file = kInvalidFile; // the temporary file, open for writing
    std::string temporaryPath;
    std::string target; // resolved, links followed
};
int CreateReplacement(const std::string& target, Replacement& replacement,
                      const char** pRefusal = nullptr);
// Flushes the file to the disk, closes it and renames it over the target, then flushes the
// folder so that the new name survives a crash. 1 on success; on any failure the temporary file
// is removed and the target is as it was. Either way the replacement is finished.
int CommitReplacement(Replacement& replacement);
// Closes the temporary file (unless file was set to kInvalidFile because it is closed already)
// and removes it; nothing when there is none.
void DiscardReplacement(Replacement& replacement);

} // namespace platform
