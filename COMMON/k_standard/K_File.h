#pragma once
// K_File: the one file type. The same object reads a file on disk, a member of a mounted data
// archive or a block in memory, so every loader is written once against typed reads. A plain
// member or local of its user; not copyable. Paths are engine paths: wide text with '\'
// ("\a\b" is the Linux "/a/b"), each component found on disk whatever its case.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"

#include <cstdint>
#include <cstring>

class K_String;
namespace platform {
struct Replacement;
}

class K_File {
public:
    enum Mode : int32_t { kClosed = 0, kDisk = 1, kMember = 2, kMemory = 3 };

    K_File();
    ~K_File(); // closes
    K_File(const K_File&) = delete;
    K_File& operator=(const K_File&) = delete;

    // Opening: each closes what was open first; 1 on success, 0 on failure (then closed).
    // Disk first, then every registered archive in registry order; null and folder paths fail.
    // Linux knows no share modes: shareWrite is accepted and has no effect.
    int Open(const char16_t* path, int shareWrite = 0);
    // With a node only that archive is asked, without one only the disk.
    int OpenIn(const char16_t* path, K_ArchiveNode* pArchive);
    // The archives of the caller's list in list order (null entries skipped), never the disk.
    // The path is not stored.
    int OpenInArchives(const char16_t* path, const K_List<K_ArchiveNode*>& archives);
    // Deletes an old file, creates the missing folders of the path, then a new empty file open
    // for writing. A symbolic link is written through to its target (which keeps its mode);
    // a device, FIFO or socket at the path is refused with a refusal report and left alone.
    // writeThrough: every write reaches the disk before it returns. shareRead has no effect on
    // Linux.
    int Create(const char16_t* path, int writeThrough = 0, int shareRead = 0);
    // The whole file read into the caller's buffer (capacity bytes), or, with a null buffer, into
    // one of the file's size that this file owns. Fails for a missing or empty file, one of 4 GB
    // or more, and one larger than the caller's buffer.
    int OpenInMemory(const char16_t* path, void* buffer, uint32_t capacity);
    int OpenInMemoryIn(const char16_t* path, void* buffer, uint32_t capacity,
                       K_ArchiveNode* pArchive);
    int OpenInMemoryInArchives(const char16_t* path, void* buffer, uint32_t capacity,
                               const K_List<K_ArchiveNode*>& archives);

    // size x count bytes, all or nothing (a failed read or write may still have moved some).
    // A byte count of 0 succeeds on an open file; a null buffer with bytes to move fails.
    // flush: the bytes (and any gathered before them) reach the disk before Write returns.
    // A memory file's read and a gathered write are done here, inline: saved games and records
    // move a field at a time.
    int Read(void* buffer, uint32_t size, uint32_t count) {
        const uint64_t bytes = uint64_t(size) * count;
        if (m_Mode == kMemory && buffer && m_Position + bytes <= m_Size) {
            std::memcpy(buffer, m_pData + m_Position, static_cast<size_t>(bytes));
            m_Position += static_cast<uint32_t>(bytes);
            return 1;
        }
        return ReadAny(buffer, size, count);
    }
    int Write(const void* buffer, uint32_t size, uint32_t count, int flush = 0) {
        const uint64_t bytes = uint64_t(size) * count;
        if (m_Mode == kDisk && m_pWriteBuffer && buffer && !flush && m_WriteBuffered + bytes <= kWriteGatherSize) {
            std::memcpy(m_pWriteBuffer + m_WriteBuffered, buffer, static_cast<size_t>(bytes));
            m_WriteBuffered += static_cast<uint32_t>(bytes);
            return 1;
        }
        return WriteAny(buffer, size, count, flush);
    }
    // Absolute. A disk file opened for reading refuses positions at or past its end, so probing
    // with Seek finds the end without reading; a file created for writing takes any position
    // >= 0; a member or memory file takes positions up to and including its end.
    int Seek(int64_t position);
    int SeekRelative(int64_t offset);
    int64_t Tell() const { return m_Mode == kMemory ? int64_t(m_Position) : TellAny(); } // 0 when closed
    int64_t GetSize() const;             // -1 when closed or unknown
    int GetSize32(uint32_t& size) const; // 0 (size 0) when closed or for 4 GB or more
    // 1 when the close succeeded; 0 when nothing was open. Every field is reset.
    int Close();

    // The most a safe writer's file gathers before it writes to the descriptor.
    static constexpr uint32_t kWriteGatherSize = 64 * 1024;

    int IsOpen() const { return m_Mode != kClosed; }
    int CanWrite() const { return m_Mode == kDisk || m_WriteFlag; }
    int GetMode() const { return m_Mode; }
    int GetPath(K_String& out) const; // 1 when open with a stored path; else out cleared, 0
    K_ArchiveNode* GetArchiveNode() const { return m_Mode == kMember ? m_pArchive : nullptr; }

private:
    friend class K_SafeFileWriter;

    void StorePath(const char16_t* path);
    int OpenOnDisk(const char16_t* path);
    int OpenMemberOf(const char16_t* path, K_ArchiveNode* pArchive);
    int LoadIntoMemory(K_File& source, void* buffer, uint32_t capacity);
    void Reset(); // every field back to closed, without closing anything
    // The gathered bytes written to the descriptor; 1 when there were none or all went.
    int FlushWriteBuffer();
    // Read, Write and Tell for every mode.
    int ReadAny(void* buffer, uint32_t size, uint32_t count);
    int WriteAny(const void* buffer, uint32_t size, uint32_t count, int flush);
    int64_t TellAny() const;

    // Seven fields; the handle and the second word are split by what they hold.
    int32_t m_Mode = kClosed;
    int32_t m_WriteFlag = 0;
    char16_t* m_pPath = nullptr;
    int m_Handle = -1;                        // disk: the descriptor
    K_ArchiveNode* m_pArchive = nullptr;      // member: the registry node
    uint8_t* m_pData = nullptr;               // memory: the bytes
    K_ArchiveMemberNode* m_pMember = nullptr; // member: the archive's open-member node
    uint32_t m_Size = 0;                      // memory: the size in bytes
    uint32_t m_Position = 0;                  // memory: the read position
    int32_t m_OwnsBuffer = 0;                 // memory: m_pData is freed on close
    // For K_SafeFileWriter: the file is its temporary file (any close or open ends that), and
    // whether a write failed since.
    int32_t m_IsReplacement = 0;
    int32_t m_WriteFailed = 0;
    // A safe writer's file gathers small writes here (the descriptor's position is where they
    // go) and writes them in large blocks: a saved game is written a field at a time. Seek,
    // Read, a flushing Write, Close and Commit write them first; Tell and GetSize count them.
    uint8_t* m_pWriteBuffer = nullptr;
    uint32_t m_WriteBuffered = 0;
};

// Writes user data (saved games, profiles, settings) safely: the bytes go to a temporary file
// beside the target, and only Commit puts it in the target's place once every write succeeded.
// Without a Commit (a failed write, an early return) the old file stays as it was. Writes
// through GetFile are gathered in memory and reach the temporary file in large blocks, so a
// failure may show at a later Write, at Seek or only at Commit, which then refuses.
class K_SafeFileWriter {
public:
    K_SafeFileWriter() = default;
    ~K_SafeFileWriter(); // discards what was not committed
    K_SafeFileWriter(const K_SafeFileWriter&) = delete;
    K_SafeFileWriter& operator=(const K_SafeFileWriter&) = delete;

    // Creates the missing folders of the path and the temporary file; 1 ok. A link is written
    // through (the file it names is replaced); a path that is no regular file is refused with a
    // refusal report.
    int Open(const char16_t* path);
    K_File& GetFile() { return m_File; } // open for writing while the writer is open
    // 1 when the file replaced the target. 0 when a write through GetFile failed or the file
    // could not be flushed and renamed; the target is then untouched. Either way the writer is
    // closed.
    int Commit();
    void Discard();

private:
    K_File m_File;
    platform::Replacement* m_pReplacement = nullptr;
};

// File-system operations. Paths are wide engine paths; every one returns 0 for a null path.
int K_FileExists(const char16_t* path); // opens (disk or archive) and its size can be read
int K_GetFileSize32(const char16_t* path, uint32_t& size);
int K_GetFileSize32In(const char16_t* path, uint32_t& size, K_ArchiveNode* pArchive);
int K_GetFileSize32InArchives(const char16_t* path, uint32_t& size,
                              const K_List<K_ArchiveNode*>& archives);
int K_GetFileSize64(const char16_t* path, uint64_t& size);
int K_GetFileSize64In(const char16_t* path, uint64_t& size, K_ArchiveNode* pArchive);
// The size after reading the whole file into buffer; 0 when it cannot be opened, is empty, does
// not fit in capacity or cannot be read.
uint32_t K_ReadWholeFile(const char16_t* path, void* buffer, uint32_t capacity);
uint32_t K_ReadWholeFileIn(const char16_t* path, void* buffer, uint32_t capacity,
                           K_ArchiveNode* pArchive);
uint32_t K_ReadWholeFileInArchives(const char16_t* path, void* buffer, uint32_t capacity,
                                   const K_List<K_ArchiveNode*>& archives);
// Last write of a disk file as a Windows FILETIME (100-ns units since 1601-01-01 UTC); 0 on
// failure.
uint64_t K_GetFileTime(const char16_t* path);
// The last write of a disk file in local time as date or time text of the given type; 0 for
// archive members and on failure. Defined with the time texts.
int K_GetFileDateText(const char16_t* path, int type, K_String& out);
int K_GetFileTimeText(const char16_t* path, int type, K_String& out);
// Files only, read-only ones too; a link is removed, not its target; a device, FIFO or socket is
// refused with a refusal report.
int K_DeleteFile(const char16_t* path);
// Engine attribute flags. Hidden is accepted and means nothing on Linux, where a name starting
// with '.' is what hides a file.
constexpr uint32_t K_FILE_ATTRIBUTE_NORMAL = 0x10;
constexpr uint32_t K_FILE_ATTRIBUTE_HIDDEN = 0x20;
constexpr uint32_t K_FILE_ATTRIBUTE_READONLY = 0x40;
int K_SetFileAttributes(const char16_t* path, uint32_t flags);
// The current directory in engine form, without a trailing backslash (the root is empty), into
// buffer of size units; 1 when it fit.
int K_GetCurrentDirectory(char16_t* buffer, uint32_t size);
int K_SetCurrentDirectory(const char16_t* path);
int K_IsDirectory(const char16_t* path);
int K_CreateDirectoryPath(const char16_t* path); // 1 when the path is a folder afterwards

// Folder walks. Flags: 1 recurse (after the folder's own matches), 2 absolute paths, 4 report
// files, 8 report folders. Names starting with '.' are never reported nor entered. Entries come
// sorted by name, ignoring case. The callback gets the full path (folder + name).
constexpr int K_FOREACH_RECURSE = 1;
constexpr int K_FOREACH_ABSOLUTE = 2;
constexpr int K_FOREACH_FILES = 4;
constexpr int K_FOREACH_DIRECTORIES = 8;
using K_FileCallback = void (*)(const char16_t* path, void* user, int isDirectory);
void K_ForEachFileIn(const char16_t* mask, const char16_t* directory, K_FileCallback callback,
                     void* user, int flags);
// pattern = folder (with its backslash) + mask; nothing happens without flag 4 or 8.
void K_ForEachFileMatching(const char16_t* pattern, K_FileCallback callback, void* user, int flags);
void K_ForEachFile(K_FileCallback callback, void* user, int absolute); // the current folder
