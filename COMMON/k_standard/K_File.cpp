/*
 * Gives the engine one file object over three sources: a native file, a member of a registered
 * archive, or a block of memory. The open methods set a mode, and reading, writing, seeking and
 * closing switch on it; each open first closes what was there. A safe writer lends its
 * replacement's descriptor to such an object, gathers small writes in a buffer and puts the result
 * in place only when every write succeeded. The free functions below build on these opens or go
 * straight to the platform layer, after turning engine paths into native ones.
 */
#include "k_standard/K_File.h"

#include "k_standard/K_Archive.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Unicode.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <cstring>
#include <string>
#include <vector>

namespace kfile_internal {
namespace {

// Exclusive limit for sizes that must fit in 32 bits: 4294967295 is the largest accepted.
constexpr int64_t kFourGigabytes = 0x100000000LL;
constexpr uint32_t kWriteBufferSize = K_File::kWriteGatherSize;

bool IsDriveLetterPath(const char16_t* path) {
    // path[1] is read only after path[0] proved to be a letter, so an empty path is not read past
    // its terminator.
    const char16_t c = path[0];
    return ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) && path[1] == u':';
}

// Engine path -> native path: UTF-8, '/' for '\'. A drive-letter path ("C:\...") is absolute in
// the engine but names nothing here, so it converts to nothing rather than to a relative path.
bool ToNative(const char16_t* path, std::string& native) {
    native.clear();
    if (!path || !path[0] || IsDriveLetterPath(path)) return false;
    const size_t units = K_WideLength(path);
    native.resize(K_Utf16ToUtf8Length(path, units) + 1);
    // The buffer has one byte to spare; the converter's return value then cuts the string to the
    // text itself.
    native.resize(K_Utf16ToUtf8(path, units, native.data(), native.size()));
    // Changing single bytes is sound in UTF-8: every byte of a multi-byte character is 0x80 or
    // above, so none can equal a backslash.
    for (char& c : native)
        if (c == '\\') c = '/';
    return true;
}

// Native name or path -> engine text.
void FromNative(const std::string& native, K_String& out) {
    // The vector starts zeroed and is one unit longer than the text, so SetWide below finds a
    // terminator.
    std::vector<char16_t> units(K_Utf8ToUtf16Length(native.data(), native.size()) + 1);
    K_Utf8ToUtf16(native.data(), native.size(), units.data(), units.size());
    for (char16_t& c : units)
        if (c == u'/') c = u'\\';
    out.SetWide(units.data());
}

// The status is filled in only when this returns true; a path that does not convert never reaches
// the platform call.
bool GetStatus(const char16_t* path, platform::FileStatus& status) {
    std::string native;
    return ToNative(path, native) && platform::GetFileStatus(native, status);
}

struct FolderId {
    uint64_t device, inode;
};

// One level of a folder walk. `ancestors` are the folders above (and including) this one, so a
// link that points back up is not entered again: the walk always ends.
void WalkFolder(const K_String& mask, const K_String& directory, K_FileCallback callback,
                void* user, int flags, std::vector<FolderId>& ancestors) {
    std::string nativeDirectory, nativeMask;
    if (!directory.IsEmpty() && !ToNative(directory.GetWide(), nativeDirectory)) return;
    // An empty mask does not convert, so it ends the walk here without a single callback.
    if (!ToNative(mask.GetWide(), nativeMask)) return;
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::ListDirectory(nativeDirectory, nativeMask, entries)) return;
    K_String path;
    for (const platform::DirectoryEntry& entry : entries) {
        // Skips "." and "..", and with them every other name that begins with a dot.
        if (entry.name[0] == '.') continue;
        const bool report = entry.isDirectory ? (flags & K_FOREACH_DIRECTORIES) != 0
                                              : (flags & K_FOREACH_FILES) != 0;
        if (!report) continue;
        FromNative(entry.name, path);
        path.Prepend(directory);
        // The string is reused for the next entry, so a callback that wants to keep the path must
        // copy it.
        callback(path.GetWide(), user, entry.isDirectory ? 1 : 0);
    }
    if (!(flags & K_FOREACH_RECURSE)) return;
    // Lists again with "*", because a subfolder must be entered even when its own name does not
    // match the mask: with "*.txt", a folder "maps" is missing from the first list.
    if (!platform::ListDirectory(nativeDirectory, "*", entries)) return;
    K_String subdirectory;
    for (const platform::DirectoryEntry& entry : entries) {
        if (entry.name[0] == '.' || !entry.isDirectory) continue;
        bool loop = false;
        for (const FolderId& id : ancestors)
            loop = loop || (id.device == entry.device && id.inode == entry.inode);
        if (loop) continue;
        FromNative(entry.name, subdirectory);
        subdirectory.Prepend(directory);
        subdirectory.AddTrailingBackslash();
        // The entry is an ancestor only while its own subtree is walked. Without the pop
        // afterwards, a second link to the same folder elsewhere in the tree would be taken for a
        // loop.
        ancestors.push_back(FolderId{entry.device, entry.inode});
        WalkFolder(mask, subdirectory, callback, user, flags, ancestors);
        ancestors.pop_back();
    }
}

} // namespace
} // namespace kfile_internal

// --- K_File ----------------------------------------------------------------------------------

K_File::K_File() = default;

K_File::~K_File() {
    // The result is lost here, so code that must know whether the last gathered bytes were written
    // has to call Close itself.
    Close();
}

// Forgets everything and releases nothing: whoever calls it must already have freed the path and
// buffers and closed or handed on the descriptor. The safe writer uses this to let go of a
// descriptor without closing it.
void K_File::Reset() {
    m_Mode = kClosed;
    m_WriteFlag = 0;
    m_pPath = nullptr;
    m_Handle = platform::kInvalidFile;
    m_pArchive = nullptr;
    m_pData = nullptr;
    m_pMember = nullptr;
    m_Size = 0;
    m_Position = 0;
    m_OwnsBuffer = 0;
    m_IsReplacement = 0;
    m_WriteFailed = 0;
    m_pWriteBuffer = nullptr;
    m_WriteBuffered = 0;
}

int K_File::FlushWriteBuffer() {
    if (!m_WriteBuffered) return 1;
    const uint32_t bytes = m_WriteBuffered;
    // Cleared before the write, so bytes that fail are dropped rather than sent again by the next
    // flush. The failure stays recorded in m_WriteFailed until Reset.
    m_WriteBuffered = 0;
    if (platform::WriteFile(m_Handle, m_pWriteBuffer, bytes)) return 1;
    m_WriteFailed = 1;
    return 0;
}

void K_File::StorePath(const char16_t* path) {
    K_Free(m_pPath);
    // The count includes the terminator: a three-character path takes 4 units, 8 bytes.
    const size_t units = K_WideLength(path) + 1;
    m_pPath = static_cast<char16_t*>(K_Alloc(units * sizeof(char16_t)));
    std::memcpy(m_pPath, path, units * sizeof(char16_t));
}

int K_File::OpenOnDisk(const char16_t* path) {
    std::string native;
    if (!kfile_internal::ToNative(path, native)) return 0;
    const int handle = platform::OpenFileForReading(native);
    if (handle == platform::kInvalidFile) return 0;
    // The mode is set only once the open has succeeded, so a failed try leaves the object closed
    // and the caller can go on to another source.
    m_Mode = kDisk;
    m_Handle = handle;
    return 1;
}

int K_File::OpenMemberOf(const char16_t* path, K_ArchiveNode* pArchive) {
    K_Archive* archive = K_ArchiveRegistry::GetArchive(pArchive);
    if (!archive) return 0;
    K_ArchiveMemberNode* member = archive->OpenMember(path);
    if (!member) return 0;
    m_Mode = kMember;
    // The registry node is kept, not the archive pointer. Every later operation asks the registry
    // again and fails, or falls back to a default, when it gets no archive.
    m_pArchive = pArchive;
    m_pMember = member;
    return 1;
}

int K_File::Open(const char16_t* path, int /*shareWrite*/) {
    Close();
    if (!path) return 0;
    StorePath(path);
    // The disk comes first, so a loose file hides an archive member of the same path. After that
    // the first archive in registry order that has the member wins.
    if (OpenOnDisk(path)) return 1;
    // A folder is not a file, and does not fall through to the archives either.
    if (!K_IsDirectory(path)) {
        for (K_ArchiveNode* node = K_ArchiveRegistry::GetFirstNode(); node; node = node->m_pNext)
            if (OpenMemberOf(path, node)) return 1;
    }
    Close();
    return 0;
}

int K_File::OpenIn(const char16_t* path, K_ArchiveNode* pArchive) {
    Close();
    if (!path) return 0;
    StorePath(path);
    // Here a null archive means the disk alone; the registered archives are not searched.
    if (pArchive ? OpenMemberOf(path, pArchive) : OpenOnDisk(path)) return 1;
    Close();
    return 0;
}

int K_File::OpenInArchives(const char16_t* path, const K_List<K_ArchiveNode*>& archives) {
    Close();
    if (!path) return 0;
    // List order decides between archives holding the same member, and null entries are skipped.
    // No path is stored on this route, so GetPath reports nothing for the opened file.
    for (auto* item = archives.GetHeadNode(); item; item = item->m_pNext)
        if (item->m_Data && OpenMemberOf(path, item->m_Data)) return 1;
    return 0;
}

int K_File::Create(const char16_t* path, int writeThrough, int /*shareRead*/) {
    Close();
    if (!path) return 0;
    StorePath(path);
    K_String directory;
    directory.SetWide(path);
    directory.GetDirectory(directory, 0);
    // The result is not tested: if a folder could not be made, creating the file in it fails
    // below.
    if (!directory.IsEmpty()) K_CreateDirectoryPath(directory.GetWide());
    std::string native;
    const char* refusal = nullptr;
    const int handle = kfile_internal::ToNative(path, native)
                           ? platform::CreateFileForWriting(native, writeThrough != 0, &refusal)
                           : platform::kInvalidFile;
    if (handle == platform::kInvalidFile) {
        // A refusal text is present only if the platform call supplied one; a path that did not
        // convert ends here without a report.
        if (refusal) K_ReportRefusal(native.c_str(), refusal, -1);
        Close();
        return 0;
    }
    m_Mode = kDisk;
    m_WriteFlag = 1;
    m_Handle = handle;
    return 1;
}

// Fills this object from another one that is already open, so the path stored here survives the
// load. Without a caller's buffer it allocates one of the exact size, ignores the capacity and
// owns the memory. An empty source counts as a failure.
int K_File::LoadIntoMemory(K_File& source, void* buffer, uint32_t capacity) {
    const int64_t size = source.GetSize();
    if (size <= 0 || size >= kfile_internal::kFourGigabytes) return 0;
    if (buffer && size > capacity) return 0;
    uint8_t* data = buffer ? static_cast<uint8_t*>(buffer)
                           : static_cast<uint8_t*>(K_AllocBuffer(static_cast<size_t>(size)));
    if (!source.Read(data, static_cast<uint32_t>(size), 1)) {
        if (!buffer) K_Free(data);
        return 0;
    }
    // Nothing is recorded until the read has succeeded, so after a failure the caller's Close has
    // only the stored path to free.
    m_Mode = kMemory;
    m_pData = data;
    m_Size = static_cast<uint32_t>(size);
    m_Position = 0;
    m_OwnsBuffer = buffer ? 0 : 1;
    return 1;
}

int K_File::OpenInMemory(const char16_t* path, void* buffer, uint32_t capacity) {
    Close();
    if (!path) return 0;
    StorePath(path);
    // The source closes when this function returns; later reads need neither its descriptor nor
    // its archive.
    K_File source;
    if (source.Open(path) && LoadIntoMemory(source, buffer, capacity)) return 1;
    Close();
    return 0;
}

int K_File::OpenInMemoryIn(const char16_t* path, void* buffer, uint32_t capacity,
                           K_ArchiveNode* pArchive) {
    Close();
    if (!path) return 0;
    StorePath(path);
    K_File source;
    if (source.OpenIn(path, pArchive) && LoadIntoMemory(source, buffer, capacity)) return 1;
    Close();
    return 0;
}

int K_File::OpenInMemoryInArchives(const char16_t* path, void* buffer, uint32_t capacity,
                                   const K_List<K_ArchiveNode*>& archives) {
    Close();
    if (!path) return 0;
    K_File source;
    if (source.OpenInArchives(path, archives) && LoadIntoMemory(source, buffer, capacity)) return 1;
    Close();
    return 0;
}

int K_File::ReadAny(void* buffer, uint32_t size, uint32_t count) {
    if (!IsOpen()) return 0;
    // Multiplied in 64 bits: 65536 items of 65536 bytes make 4294967296, which would wrap to 0 in
    // 32 bits and pass as an empty read.
    const uint64_t bytes = uint64_t(size) * count;
    if (bytes == 0) return 1;
    if (!buffer) return 0;
    switch (m_Mode) {
    case kDisk:
        // Gathered writes go out first, since the descriptor's position lags behind the logical
        // one by exactly those bytes.
        return FlushWriteBuffer() && platform::ReadFile(m_Handle, buffer, static_cast<size_t>(bytes));
    case kMember: {
        K_Archive* archive = K_ArchiveRegistry::GetArchive(m_pArchive);
        if (!archive || bytes > 0xFFFFFFFFu) return 0;
        return archive->ReadMember(m_pMember, buffer, static_cast<uint32_t>(bytes), 1);
    }
    case kMemory:
        // All or nothing: a request that passes the end copies no bytes and leaves the position
        // alone. The sum is made in 64 bits, so it cannot wrap.
        if (m_Position + bytes > m_Size) return 0;
        std::memcpy(buffer, m_pData + m_Position, static_cast<size_t>(bytes));
        m_Position += static_cast<uint32_t>(bytes);
        return 1;
    default:
        return 0;
    }
}

int K_File::WriteAny(const void* buffer, uint32_t size, uint32_t count, int flush) {
    if (!IsOpen() || !CanWrite()) return 0;
    const uint64_t bytes = uint64_t(size) * count;
    if (bytes == 0) return 1;
    if (!buffer || m_Mode != kDisk) {
        // The mark outlasts this call, so a writer that ignores the returned 0 still cannot commit
        // the file later.
        m_WriteFailed = 1;
        return 0;
    }
    if (m_pWriteBuffer && !flush && bytes <= kfile_internal::kWriteBufferSize) {
        // A write that does not fit beside the gathered bytes sends those first. If the buffer
        // held 100 bytes and 90 were in use, a write of 20 would flush the 90 and leave 20
        // gathered.
        if (m_WriteBuffered + bytes > kfile_internal::kWriteBufferSize && !FlushWriteBuffer())
            return 0;
        std::memcpy(m_pWriteBuffer + m_WriteBuffered, buffer, static_cast<size_t>(bytes));
        m_WriteBuffered += static_cast<uint32_t>(bytes);
        return 1;
    }
    // Larger or flushed writes bypass the buffer, but what it holds must go out first to keep the
    // bytes in order. If that fails, the new bytes are not written either.
    int ok = FlushWriteBuffer() && platform::WriteFile(m_Handle, buffer, static_cast<size_t>(bytes));
    if (ok && flush) ok = platform::FlushFile(m_Handle);
    if (!ok) m_WriteFailed = 1;
    return ok;
}

int K_File::Seek(int64_t position) {
    if (position < 0) return 0;
    switch (m_Mode) {
    case kDisk:
        // A file opened for reading takes only positions below its size, while one opened for
        // writing may be placed at its end or beyond.
        if (!m_WriteFlag && position >= platform::GetFileSize(m_Handle)) return 0;
        // The gathered bytes belong at the old position, so they must be written before the
        // descriptor moves.
        return FlushWriteBuffer() && platform::SeekFile(m_Handle, position);
    case kMember: {
        K_Archive* archive = K_ArchiveRegistry::GetArchive(m_pArchive);
        if (!archive || position > 0xFFFFFFFFLL) return 0;
        return archive->SeekMember(m_pMember, static_cast<uint32_t>(position));
    }
    case kMemory:
        if (position > m_Size) return 0;
        m_Position = static_cast<uint32_t>(position);
        return 1;
    default:
        return 0;
    }
}

int K_File::SeekRelative(int64_t offset) {
    if (!IsOpen()) return 0;
    int64_t position;
    // Signed overflow is undefined in C++, so the sum is checked as it is made. A sum below zero
    // is turned down by Seek.
    if (__builtin_add_overflow(Tell(), offset, &position)) return 0;
    return Seek(position);
}

int64_t K_File::TellAny() const {
    switch (m_Mode) {
    case kDisk: {
        const int64_t position = platform::TellFile(m_Handle);
        // With the descriptor at 100 and 20 bytes gathered, the caller is logically at 120.
        return position < 0 ? 0 : position + m_WriteBuffered;
    }
    case kMember: {
        K_Archive* archive = K_ArchiveRegistry::GetArchive(m_pArchive);
        return archive ? archive->TellMember(m_pMember) : 0;
    }
    case kMemory:
        return m_Position;
    default:
        return 0;
    }
}

int64_t K_File::GetSize() const {
    switch (m_Mode) {
    case kDisk: {
        const int64_t size = platform::GetFileSize(m_Handle);
        if (size < 0 || !m_WriteBuffered) return size;
        // Gathered bytes may extend the file or lie inside it. For a size of 100 and 20 gathered
        // bytes, a descriptor at 90 gives 110, while one at 10 gives 30 and the size stays 100.
        const int64_t end = platform::TellFile(m_Handle) + m_WriteBuffered; // the gathered bytes
        return end > size ? end : size;
    }
    case kMember: {
        K_Archive* archive = K_ArchiveRegistry::GetArchive(m_pArchive);
        return archive ? archive->GetMemberSize(m_pMember) : -1;
    }
    case kMemory:
        return m_Size;
    default:
        return -1;
    }
}

int K_File::GetSize32(uint32_t& size) const {
    const int64_t size64 = GetSize();
    if (size64 < 0 || size64 >= kfile_internal::kFourGigabytes) {
        // Zeroed so that a caller who overlooks the failure does not work with an old value.
        size = 0;
        return 0;
    }
    size = static_cast<uint32_t>(size64);
    return 1;
}

// Returns 0 when nothing was open, and for a disk file also when the last flush or the close
// itself failed.
int K_File::Close() {
    int result = 0;
    switch (m_Mode) {
    case kDisk:
        result = FlushWriteBuffer();
        // CloseFile stands first in the test so that the descriptor is closed even after a failed
        // flush.
        result = platform::CloseFile(m_Handle) && result;
        break;
    case kMember:
        if (K_Archive* archive = K_ArchiveRegistry::GetArchive(m_pArchive))
            archive->CloseMember(m_pMember);
        result = 1;
        break;
    case kMemory:
        if (m_OwnsBuffer) K_Free(m_pData);
        result = 1;
        break;
    default:
        break;
    }
    // Done in every mode, including closed: a failed open has stored its path already and relies
    // on this to free it.
    K_Free(m_pPath);
    K_Free(m_pWriteBuffer);
    Reset();
    return result;
}

int K_File::GetPath(K_String& out) const {
    // An open file can still lack a path, when it was opened through a list of archives.
    if (!IsOpen() || !m_pPath) {
        out.Clear();
        return 0;
    }
    out.SetWide(m_pPath);
    return 1;
}

// --- K_SafeFileWriter ------------------------------------------------------------------------

K_SafeFileWriter::~K_SafeFileWriter() {
    Discard();
}

int K_SafeFileWriter::Open(const char16_t* path) {
    // A replacement still pending from an earlier Open is abandoned, not committed.
    Discard();
    std::string native;
    if (!path || !kfile_internal::ToNative(path, native) || K_IsDirectory(path)) return 0;
    K_String directory;
    directory.SetWide(path);
    directory.GetDirectory(directory, 0);
    if (!directory.IsEmpty()) K_CreateDirectoryPath(directory.GetWide());
    m_pReplacement = K_New<platform::Replacement>();
    const char* refusal = nullptr;
    if (!platform::CreateReplacement(native, *m_pReplacement, &refusal)) {
        if (refusal) K_ReportRefusal(native.c_str(), refusal, -1);
        K_Delete(m_pReplacement);
        m_pReplacement = nullptr;
        return 0;
    }
    m_File.StorePath(path);
    m_File.m_Mode = K_File::kDisk;
    m_File.m_WriteFlag = 1;
    m_File.m_Handle = m_pReplacement->file;
    // Marks the descriptor as borrowed from the replacement. Closing or reopening the file passes
    // through Reset, which clears the mark, and that is how Commit and Discard notice it.
    m_File.m_IsReplacement = 1;
    // Only this route sets up a gather buffer here; a file from Create has none, so its writes go
    // straight to the platform.
    m_File.m_pWriteBuffer = static_cast<uint8_t*>(K_AllocBuffer(kfile_internal::kWriteBufferSize));
    return 1;
}

// The descriptor belongs to the replacement. If the file was closed or reopened through GetFile
// meanwhile, the content is not what was meant, and the descriptor number may already belong to
// another file: it is not touched again, and nothing is committed.
int K_SafeFileWriter::Commit() {
    if (!m_pReplacement) return 0;
    // The order matters: the mark is tested before the flush, so no bytes are sent to a descriptor
    // that is no longer ours. The last test catches failures of earlier writes.
    if (!m_File.m_IsReplacement || !m_File.FlushWriteBuffer() || m_File.m_WriteFailed) {
        Discard();
        return 0;
    }
    K_Free(m_File.m_pPath);
    K_Free(m_File.m_pWriteBuffer);
    // Reset rather than Close, because the descriptor must still be open in the replacement when
    // it is committed.
    m_File.Reset();
    const int result = platform::CommitReplacement(*m_pReplacement);
    K_Delete(m_pReplacement);
    // With the pointer cleared, a second Commit returns 0 and the destructor has nothing left to
    // discard.
    m_pReplacement = nullptr;
    return result;
}

// Bytes still in the gather buffer are thrown away unwritten. Calling it with nothing pending does
// nothing, so Open, Commit and the destructor can all use it freely.
void K_SafeFileWriter::Discard() {
    if (!m_pReplacement) return;
    if (m_File.m_IsReplacement) {
        K_Free(m_File.m_pPath);
        K_Free(m_File.m_pWriteBuffer);
        m_File.Reset();
    } else {
        m_pReplacement->file = platform::kInvalidFile;
    }
    platform::DiscardReplacement(*m_pReplacement);
    K_Delete(m_pReplacement);
    m_pReplacement = nullptr;
}

// --- File-system operations ------------------------------------------------------------------

int K_FileExists(const char16_t* path) {
    K_File file;
    // Open also searches the registered archives, so a member counts as existing, and so does an
    // empty file.
    return path && file.Open(path) && file.GetSize() >= 0 ? 1 : 0;
}

int K_GetFileSize32(const char16_t* path, uint32_t& size) {
    // Set before anything can fail, so 0 with a return of 1 means an empty file and 0 with a
    // return of 0 means failure.
    size = 0;
    K_File file;
    return path && file.Open(path) && file.GetSize32(size) ? 1 : 0;
}

int K_GetFileSize32In(const char16_t* path, uint32_t& size, K_ArchiveNode* pArchive) {
    size = 0;
    K_File file;
    return path && file.OpenIn(path, pArchive) && file.GetSize32(size) ? 1 : 0;
}

int K_GetFileSize32InArchives(const char16_t* path, uint32_t& size,
                              const K_List<K_ArchiveNode*>& archives) {
    size = 0;
    K_File file;
    return path && file.OpenInArchives(path, archives) && file.GetSize32(size) ? 1 : 0;
}

int K_GetFileSize64(const char16_t* path, uint64_t& size) {
    size = 0;
    K_File file;
    if (!path || !file.Open(path)) return 0;
    // Taken from GetSize directly, so the 4 GB limit of the 32-bit variants does not apply.
    const int64_t size64 = file.GetSize();
    if (size64 < 0) return 0;
    size = static_cast<uint64_t>(size64);
    return 1;
}

int K_GetFileSize64In(const char16_t* path, uint64_t& size, K_ArchiveNode* pArchive) {
    size = 0;
    K_File file;
    if (!path || !file.OpenIn(path, pArchive)) return 0;
    const int64_t size64 = file.GetSize();
    if (size64 < 0) return 0;
    size = static_cast<uint64_t>(size64);
    return 1;
}

namespace kfile_internal {
namespace {

uint32_t ReadWhole(K_File& file, void* buffer, uint32_t capacity) {
    const int64_t size = file.GetSize();
    // An empty file, one larger than the buffer and a failed read all give 0, so callers cannot
    // tell them apart. No terminator is added after the data.
    if (!buffer || size <= 0 || size > capacity) return 0;
    return file.Read(buffer, static_cast<uint32_t>(size), 1) ? static_cast<uint32_t>(size) : 0;
}

} // namespace
} // namespace kfile_internal

uint32_t K_ReadWholeFile(const char16_t* path, void* buffer, uint32_t capacity) {
    K_File file;
    return path && file.Open(path) ? kfile_internal::ReadWhole(file, buffer, capacity) : 0;
}

uint32_t K_ReadWholeFileIn(const char16_t* path, void* buffer, uint32_t capacity,
                           K_ArchiveNode* pArchive) {
    K_File file;
    return path && file.OpenIn(path, pArchive) ? kfile_internal::ReadWhole(file, buffer, capacity)
                                               : 0;
}

uint32_t K_ReadWholeFileInArchives(const char16_t* path, void* buffer, uint32_t capacity,
                                   const K_List<K_ArchiveNode*>& archives) {
    K_File file;
    return path && file.OpenInArchives(path, archives)
               ? kfile_internal::ReadWhole(file, buffer, capacity)
               : 0;
}

uint64_t K_GetFileTime(const char16_t* path) {
    platform::FileStatus status;
    // Asks the disk alone: an archive member gives 0, as do a folder and a missing file.
    if (!kfile_internal::GetStatus(path, status) || status.isDirectory) return 0;
    return status.lastWriteTime;
}

// A read-only file needs no change of mode to go on Linux, and a link's target is never
// touched: only the name is removed.
int K_DeleteFile(const char16_t* path) {
    std::string native;
    if (!kfile_internal::ToNative(path, native)) return 0;
    const char* refusal = nullptr;
    const int deleted = platform::DeleteFile(native, &refusal);
    if (refusal) K_ReportRefusal(native.c_str(), refusal, -1);
    return deleted;
}

int K_SetFileAttributes(const char16_t* path, uint32_t flags) {
    std::string native;
    if (!kfile_internal::ToNative(path, native)) return 0;
    // The normal flag wins: with both flags given, the file is made writable. Other flags have no
    // effect.
    const bool readOnly =
        (flags & K_FILE_ATTRIBUTE_READONLY) != 0 && (flags & K_FILE_ATTRIBUTE_NORMAL) == 0;
    return platform::SetFileReadOnly(native, readOnly);
}

int K_GetCurrentDirectory(char16_t* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    // Leaves an empty string in the buffer for every failure after this point.
    buffer[0] = 0;
    const std::string native = platform::GetCurrentDirectory();
    if (native.empty()) return 0;
    K_String directory;
    kfile_internal::FromNative(native, directory);
    directory.RemoveTrailingBackslash(); // "/" becomes empty: directory + "\" + name still works
    const uint32_t length = directory.GetLength();
    // The terminator needs a unit too: 10 characters fit in a size of 11 but not 10. A path that
    // is too long is refused, not cut.
    if (length + 1 > size) return 0;
    if (length) std::memcpy(buffer, directory.GetWide(), size_t(length) * sizeof(char16_t));
    buffer[length] = 0;
    return 1;
}

int K_SetCurrentDirectory(const char16_t* path) {
    std::string native;
    if (!kfile_internal::ToNative(path, native)) return 0;
    return platform::SetCurrentDirectory(platform::ResolvePath(native));
}

int K_IsDirectory(const char16_t* path) {
    platform::FileStatus status;
    return kfile_internal::GetStatus(path, status) && status.isDirectory ? 1 : 0;
}

int K_CreateDirectoryPath(const char16_t* path) {
    if (!path) return 0;
    if (K_IsDirectory(path)) return 1;
    // Every backslash after the first character ends a level; the whole path is the last level
    // unless it ends in a backslash, which ended it already.
    K_String level;
    const uint32_t length = static_cast<uint32_t>(K_WideLength(path));
    // For "a\b\c" the levels are "a" at i = 1, "a\b" at i = 3 and the whole path at i = 5.
    // Starting at 1 keeps a leading backslash from becoming an empty level.
    for (uint32_t i = 1; i <= length; ++i) {
        if (i < length && path[i] != u'\\') continue;
        if (i == length && path[length - 1] == u'\\') break;
        level.SetWide(path);
        level.KeepUpTo(static_cast<int>(i) - 1);
        std::string native;
        if (!K_IsDirectory(level.GetWide()) && kfile_internal::ToNative(level.GetWide(), native))
            platform::CreateDirectory(native);
    }
    // The outcome is judged by what exists now, not by the single creations, so a folder that
    // something else made in the meantime counts as success.
    return K_IsDirectory(path);
}

void K_ForEachFileIn(const char16_t* mask, const char16_t* directory, K_FileCallback callback,
                     void* user, int flags) {
    if (!mask || !callback) return;
    K_String folder;
    folder.SetWide(directory);
    if (!folder.IsEmpty()) folder.AddTrailingBackslash();
    K_String maskText;
    maskText.SetWide(mask);
    // The walk's own folder is the first ancestor, so a link back to it is not entered.
    std::vector<kfile_internal::FolderId> ancestors;
    // Stands for the current directory when no folder is given, so that a link back to it is
    // recognised too.
    std::string native = ".";
    platform::FileStatus status;
    if ((folder.IsEmpty() || kfile_internal::ToNative(folder.GetWide(), native)) &&
        platform::GetFileStatus(native, status))
        ancestors.push_back(kfile_internal::FolderId{status.device, status.inode});
    kfile_internal::WalkFolder(maskText, folder, callback, user, flags, ancestors);
}

void K_ForEachFileMatching(const char16_t* pattern, K_FileCallback callback, void* user,
                           int flags) {
    if (!pattern || !(flags & (K_FOREACH_FILES | K_FOREACH_DIRECTORIES))) return;
    K_String directory, mask;
    directory.SetWide(pattern);
    // For "data\*.txt" the backslash is at 4, giving the mask "*.txt" and the directory "data\".
    // Without a backslash the whole pattern is the mask and the directory is empty.
    const int slash = directory.ReverseFindChar(u'\\');
    mask.SetWide(pattern + (slash + 1));
    if (slash >= 0)
        directory.KeepUpTo(slash);
    else
        directory.Clear();
    // The walk puts the directory in front of each name, so making it absolute here makes every
    // reported path absolute.
    if (flags & K_FOREACH_ABSOLUTE) directory.MakeAbsolute();
    K_ForEachFileIn(mask.GetWide(), directory.GetWide(), callback, user, flags);
}

void K_ForEachFile(K_FileCallback callback, void* user, int absolute) {
    // Covers the current directory alone: without the recurse flag no subfolder is entered, and
    // folders are not reported.
    K_ForEachFileMatching(u"*", callback, user,
                          K_FOREACH_FILES | (absolute ? K_FOREACH_ABSOLUTE : 0));
}
