/*
 * Opens an archive file, loads its tables into memory and serves its members through open, read,
 * seek and close calls on list nodes. Open runs ReadArchive, which walks the file once from front
 * to back and finishes with CheckEntries; if a step refuses, Close empties the object again. A
 * member is looked for as a loose file under the mount directory, then in the overlay archive,
 * then in this archive's own entries, and the kind recorded at opening steers each later call on
 * it. Stored members share the one archive file handle, while compressed ones are expanded whole
 * into memory when opened.
 */
#include "k_standard/K_Archive.h"

#include "k_standard/K_Decompress.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"

#include <cstring>

namespace karchive {

// No DCL stream expands more than about 190-fold (the longest match, 518 bytes, still costs 22
// bits), so a size claimed beyond this multiple of the packed bytes is a lie, and refusing it
// keeps a small corrupt file from asking for gigabytes.
constexpr uint64_t kMaxExpansion = 256;

// Builds the value byte by byte, lowest byte first, so it works at an unaligned address and on a
// host of either byte order: 06 00 00 00 gives 6.
uint32_t Word(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

uint64_t Quad(const uint8_t* bytes) {
    return Word(bytes) | uint64_t(Word(bytes + 4)) << 32;
}

} // namespace karchive

// The archive file read front to back. Every read and skip is checked against the file's real
// size first, so counts taken from the file can be checked before anything is allocated.
class K_ArchiveReader {
public:
    // Counting starts at 0 without a seek, so the file must be newly opened and still at its
    // start.
    K_ArchiveReader(K_File& file, uint64_t size) : m_File(file), m_Size(size), m_Position(0) {}

    uint64_t GetSize() const { return m_Size; }
    uint64_t GetPosition() const { return m_Position; }
    // Divides instead of multiplying, so a huge count cannot overflow the test: with 100 bytes
    // left and items of 40, two fit and three do not. An item size of 0 passes with any count,
    // which an archive without entries relies on. The subtraction needs m_Position never to exceed
    // m_Size, which the checks in Read and Skip maintain.
    bool Fits(uint64_t count, uint64_t itemSize) const {
        const uint64_t left = m_Size - m_Position;
        return itemSize == 0 || count <= left / itemSize;
    }
    // K_File moves at most 4 GB a call: an entry table of a file that large is read in parts.
    bool Read(void* buffer, uint64_t bytes) {
        if (!Fits(bytes, 1)) return false;
        uint8_t* pAt = static_cast<uint8_t*>(buffer);
        while (bytes > 0) {
            // Parts are at most 1 GB, so 2.5 GB takes three calls. If a later part fails, the
            // position still counts the parts already read.
            const uint32_t part = bytes < 0x40000000 ? uint32_t(bytes) : 0x40000000;
            if (!m_File.Read(pAt, part, 1)) return false;
            m_Position += part;
            pAt += part;
            bytes -= part;
        }
        return true;
    }
    bool ReadWord(uint32_t& value) {
        uint8_t bytes[4];
        if (!Read(bytes, 4)) return false;
        value = karchive::Word(bytes);
        return true;
    }
    // A disk file open for reading refuses a seek to its very end; nothing can be read there
    // anyway, so such a skip only moves the count and the next read fails.
    bool Skip(uint64_t bytes) {
        if (!Fits(bytes, 1)) return false;
        m_Position += bytes;
        return bytes == 0 || m_Position == m_Size || m_File.Seek(int64_t(m_Position));
    }
    // Reads up to and including the first 0x1A, in blocks rather than byte by byte.
    bool SkipPreamble() {
        uint8_t block[4096];
        while (m_Position < m_Size) {
            const uint64_t left = m_Size - m_Position;
            const uint32_t bytes = uint32_t(left < sizeof(block) ? left : sizeof(block));
            if (!m_File.Read(block, bytes, 1)) return false;
            const void* pEnd = std::memchr(block, K_ARCHIVE_PREAMBLE_END, bytes);
            if (pEnd) {
                // The block has usually been read past the mark, so the file is moved back to the
                // byte after it: a mark at index 99 of a 4096-byte block advances the position by
                // 100. When the mark is the block's last byte, the file already stands there and
                // needs no seek.
                const uint64_t used = uint64_t(static_cast<const uint8_t*>(pEnd) - block) + 1;
                m_Position += used;
                return used == bytes || m_File.Seek(int64_t(m_Position));
            }
            m_Position += bytes;
        }
        return false;
    }

private:
    K_File& m_File;
    uint64_t m_Size;
    uint64_t m_Position;
};

K_Archive::K_Archive()
    : m_Header{}, m_pEntries(nullptr), m_EntryCount(0), m_pRecords(nullptr), m_RecordCount(0),
      m_pIndexArray(nullptr), m_IndexCount(0), m_pOverlay(nullptr), m_NameOnly(0), m_TableSet(0),
      m_DirectoryFilter(K_ARCHIVE_NO_NAME), m_OpenMembers(8, 8) {}

K_Archive::~K_Archive() {
    Close();
}

// Any archive already open is closed first, even if the new one then fails. The path is stored
// before reading because refusals report it, while the two modes are stored only after success.
// The mount directory is not touched, so it can be set before or after opening.
int K_Archive::Open(const char16_t* path, int nameOnly, int tableSet) {
    Close();
    if (!path || !path[0]) return 0;
    if (!m_File.Open(path, 0)) return 0;
    m_Path.SetWide(path);
    m_Path.MakeAbsolute();
    if (!ReadArchive(tableSet)) {
        Close();
        return 0;
    }
    m_NameOnly = nameOnly;
    m_TableSet = tableSet;
    return 1;
}

int K_Archive::Open(const K_String& path, int nameOnly, int tableSet) {
    return Open(path.GetWide(), nameOnly, tableSet);
}

// The file holds a preamble, header, entry tables A and B, four name tables, index arrays A and B,
// then the records. A non-zero tableSet keeps the B half of each pair, otherwise the A half; the
// other half is skipped but must still be present. A refusal may leave some tables allocated, and
// Open's call to Close frees them.
int K_Archive::ReadArchive(int tableSet) {
    const int64_t size = m_File.GetSize();
    if (size <= 0) return Refuse("archive file is empty", 0);
    K_ArchiveReader reader(m_File, uint64_t(size));
    if (!reader.SkipPreamble())
        return Refuse("archive preamble has no end mark (0x1A)", reader.GetPosition());

    uint8_t header[K_ARCHIVE_HEADER_SIZE];
    const uint64_t headerOffset = reader.GetPosition();
    if (!reader.Read(header, sizeof(header)))
        return Refuse("archive header runs past the end of the file", headerOffset);
    for (uint32_t i = 0; i < K_ARCHIVE_HEADER_SIZE / 4; ++i)
        m_Header[i] = karchive::Word(header + 4 * i);
    if (m_Header[0] != K_ARCHIVE_VERSION) return Refuse("archive version is not 6", headerOffset);
    const uint32_t entryCount = m_Header[1];
    const uint32_t recordCount = m_Header[2];

    // Both entry tables must be present before one is allocated.
    const uint64_t tableBytes = uint64_t(entryCount) * K_ARCHIVE_ENTRY_SIZE;
    // Worked out before the reader moves: the kept table starts here for set A and one table
    // further on for set B. CheckEntries adds field offsets to it when it reports a damaged entry.
    const uint64_t tableOffset = reader.GetPosition() + (tableSet ? tableBytes : 0);
    if (!reader.Fits(2, tableBytes))
        return Refuse("entry tables run past the end of the file", reader.GetPosition());
    if (entryCount) {
        if (tableSet && !reader.Skip(tableBytes))
            return Refuse("entry tables run past the end of the file", reader.GetPosition());
        // The table is read into a raw buffer and decoded field by field at fixed offsets, so the
        // layout of K_ArchiveEntry in memory need not match the file.
        uint8_t* pRaw = static_cast<uint8_t*>(K_Alloc(size_t(tableBytes)));
        const bool read = reader.Read(pRaw, tableBytes);
        if (read) {
            m_pEntries =
                static_cast<K_ArchiveEntry*>(K_Alloc(size_t(entryCount) * sizeof(K_ArchiveEntry)));
            m_EntryCount = entryCount;
            for (uint32_t i = 0; i < entryCount; ++i) {
                const uint8_t* pAt = pRaw + size_t(i) * K_ARCHIVE_ENTRY_SIZE;
                K_ArchiveEntry& entry = m_pEntries[i];
                entry.m_Compressed = karchive::Word(pAt);
                entry.m_DirectoryIndex = karchive::Word(pAt + 4);
                entry.m_FileNameIndex = karchive::Word(pAt + 8);
                entry.m_UnpackedSize = karchive::Word(pAt + 12);
                entry.m_StoredSize = karchive::Word(pAt + 16);
                entry.m_Reserved20 = karchive::Word(pAt + 20);
                entry.m_Offset = karchive::Quad(pAt + 24);
                entry.m_Reserved32 = karchive::Quad(pAt + 32);
            }
        }
        // Freed before the result is tested, so that the refusal below does not leak it.
        K_Free(pRaw);
        if (!read) return Refuse("entry table cannot be read", tableOffset);
        // Set A lies before set B, so here the unused table is passed over after the read; for set
        // B it was skipped before. Either way the reader ends at the first name table.
        if (!tableSet && !reader.Skip(tableBytes))
            return Refuse("entry tables run past the end of the file", reader.GetPosition());
    }

    // Directory names A, directory names B, file names A, file names B.
    if (tableSet) {
        if (!SkipNameTable(reader) || !ReadNameTable(m_DirectoryNames, reader) ||
            !SkipNameTable(reader) || !ReadNameTable(m_FileNames, reader))
            return 0;
    } else {
        if (!ReadNameTable(m_DirectoryNames, reader) || !SkipNameTable(reader) ||
            !ReadNameTable(m_FileNames, reader) || !SkipNameTable(reader))
            return 0;
    }

    uint32_t countA = 0, countB = 0;
    const uint64_t indexOffset = reader.GetPosition();
    // Both counts come first, then both arrays. The sum is made in 64 bits: 0xFFFFFFFF and 1 would
    // add up to 0 in 32 bits and pass the check.
    if (!reader.ReadWord(countA) || !reader.ReadWord(countB) ||
        !reader.Fits(uint64_t(countA) + countB, 4))
        return Refuse("index arrays run past the end of the file", indexOffset);
    const uint32_t kept = tableSet ? countB : countA;
    if (tableSet && !reader.Skip(uint64_t(countA) * 4))
        return Refuse("index arrays run past the end of the file", indexOffset);
    if (kept) {
        m_pIndexArray = static_cast<uint32_t*>(K_Alloc(size_t(kept) * 4));
        m_IndexCount = kept;
        if (!reader.Read(m_pIndexArray, uint64_t(kept) * 4))
            return Refuse("index array cannot be read", reader.GetPosition());
        const uint8_t* pBytes = reinterpret_cast<const uint8_t*>(m_pIndexArray);
        // Converts in place: each step reads just the four bytes of the element it then
        // overwrites, so no later element is disturbed.
        for (uint32_t i = 0; i < kept; ++i) m_pIndexArray[i] = karchive::Word(pBytes + 4 * i);
    }
    if (!tableSet && !reader.Skip(uint64_t(countB) * 4))
        return Refuse("index arrays run past the end of the file", indexOffset);

    const uint64_t recordOffset = reader.GetPosition();
    if (!reader.Fits(recordCount, K_ARCHIVE_RECORD_SIZE))
        return Refuse("record table runs past the end of the file", recordOffset);
    // The records are read straight into the uint64_t array and decoded in place, so
    // K_ARCHIVE_RECORD_SIZE has to match the 8 bytes of an element.
    if (recordCount) {
        m_pRecords = static_cast<uint64_t*>(K_Alloc(size_t(recordCount) * sizeof(uint64_t)));
        m_RecordCount = recordCount;
        if (!reader.Read(m_pRecords, uint64_t(recordCount) * K_ARCHIVE_RECORD_SIZE))
            return Refuse("record table cannot be read", recordOffset);
        const uint8_t* pBytes = reinterpret_cast<const uint8_t*>(m_pRecords);
        for (uint32_t i = 0; i < recordCount; ++i)
            m_pRecords[i] = karchive::Quad(pBytes + K_ARCHIVE_RECORD_SIZE * i);
    }
    // Comes last because it needs the entries and the sizes of both name tables.
    return CheckEntries(reader.GetSize(), tableOffset);
}

// Reads a compressed block, a head followed by its packed bytes, expands it and loads the result
// into the table. The sizes in the head are checked before memory is allocated from them. After
// that, each outcome passes through the same two frees, with pCheck holding the reason for refusal
// or null on success.
int K_Archive::ReadNameTable(K_SortedStringTable& table, K_ArchiveReader& reader) {
    uint8_t head[K_COMPRESSED_HEAD_SIZE];
    K_CompressedHead blockHead;
    const uint64_t offset = reader.GetPosition();
    if (!reader.Read(head, sizeof(head)))
        return Refuse("name table head runs past the end of the file", offset);
    if (!K_ReadCompressedHead(head, sizeof(head), &blockHead))
        return Refuse("name table head is damaged", offset);
    if (blockHead.packedSize == 0 || !reader.Fits(blockHead.packedSize, 1))
        return Refuse("name table runs past the end of the file", offset);
    // A packed size of 100 allows at most 25,600 unpacked bytes; the product is made in 64 bits so
    // that it cannot wrap.
    if (blockHead.unpackedSize == 0 ||
        blockHead.unpackedSize > uint64_t(blockHead.packedSize) * karchive::kMaxExpansion)
        return Refuse("name table size is impossible for its packed size", offset);
    uint8_t* pPacked = static_cast<uint8_t*>(K_Alloc(blockHead.packedSize));
    uint8_t* pUnpacked = nullptr;
    const char* pCheck = "name table cannot be read";
    if (reader.Read(pPacked, blockHead.packedSize)) {
        pUnpacked = static_cast<uint8_t*>(K_Alloc(blockHead.unpackedSize));
        if (K_Decompress(pPacked, blockHead.packedSize, pUnpacked, blockHead.unpackedSize,
                         blockHead) != blockHead.unpackedSize)
            pCheck = "name table does not expand to its size and CRC";
        else if (!table.Load(pUnpacked, blockHead.unpackedSize))
            pCheck = "name table is not a sorted string table";
        else
            pCheck = nullptr;
    }
    K_Free(pPacked);
    K_Free(pUnpacked);
    return pCheck ? Refuse(pCheck, offset) : 1;
}

// Takes the head's first word as the number of packed bytes to pass over. Nothing is expanded or
// compared with a CRC, so damage inside the unused set does not stop the archive from opening.
int K_Archive::SkipNameTable(K_ArchiveReader& reader) {
    uint8_t head[K_COMPRESSED_HEAD_SIZE];
    const uint64_t offset = reader.GetPosition();
    if (!reader.Read(head, sizeof(head)) || !reader.Skip(karchive::Word(head)))
        return Refuse("name table runs past the end of the file", offset);
    return 1;
}

// Every entry is checked once here, so lookups and member reads can trust the table: a name
// index beyond its table or data outside the file makes the whole archive corrupt.
// Each refusal gives the offset of the entry's own field in the table that was read.
int K_Archive::CheckEntries(uint64_t fileSize, uint64_t tableOffset) const {
    for (uint32_t i = 0; i < m_EntryCount; ++i) {
        const K_ArchiveEntry& entry = m_pEntries[i];
        const uint64_t at = tableOffset + uint64_t(i) * K_ARCHIVE_ENTRY_SIZE;
        if (entry.m_DirectoryIndex != K_ARCHIVE_NO_NAME &&
            entry.m_DirectoryIndex >= m_DirectoryNames.GetCount())
            return Refuse("entry names a directory beyond the directory name table", at + 4);
        if (entry.m_FileNameIndex != K_ARCHIVE_NO_NAME &&
            entry.m_FileNameIndex >= m_FileNames.GetCount())
            return Refuse("entry names a file beyond the file name table", at + 8);
        // The stored size of a compressed entry leaves out its head: 500 packed bytes take up 512
        // in the file.
        const uint64_t bytes =
            uint64_t(entry.m_StoredSize) + (entry.m_Compressed ? K_COMPRESSED_HEAD_SIZE : 0);
        // The offset is compared first so that the subtraction cannot go below zero. In a file of
        // 1000 bytes, data at offset 900 may be 100 bytes long but not 101.
        if (entry.m_Offset > fileSize || bytes > fileSize - entry.m_Offset)
            return Refuse("entry data runs past the end of the file", at + 24);
    }
    return 1;
}

// Always returns 0, so a caller can report and fail in one return statement.
int K_Archive::Refuse(const char* check, uint64_t offset) const {
    K_ReportRefusal(m_Path, check, int64_t(offset));
    return 0;
}

// A member is named as "<archive>:<member path>".
void K_Archive::RefuseMember(const char16_t* path, const char* check, uint64_t offset) const {
    K_String source(m_Path);
    source += u":";
    source += path;
    K_ReportRefusal(source, check, int64_t(offset));
}

// Members go before the overlay and the file, because closing an overlay member needs the overlay
// and a loose member owns its own file. Pointers and counts are reset as well, so the object can
// be opened again and a second Close finds nothing left. The mount directory and the directory
// filter survive.
void K_Archive::Close() {
    CloseAllMembers();
    CloseOverlay();
    m_File.Close();
    m_Path.Clear();
    for (uint32_t& word : m_Header) word = 0;
    K_Free(m_pEntries);
    m_pEntries = nullptr;
    m_EntryCount = 0;
    K_Free(m_pRecords);
    m_pRecords = nullptr;
    m_RecordCount = 0;
    m_DirectoryNames.Free();
    m_FileNames.Free();
    K_Free(m_pIndexArray);
    m_pIndexArray = nullptr;
    m_IndexCount = 0;
    m_NameOnly = 0;
    m_TableSet = 0;
}

int K_Archive::SetMountDirectory(const char16_t* path) {
    // Cleared first, so a null path or one that is not a directory leaves the archive with no
    // mount directory at all.
    m_MountDirectory.Clear();
    if (!path || !K_IsDirectory(path)) return 0;
    m_MountDirectory.SetWide(path);
    m_MountDirectory.MakeAbsolute();
    // The root folder ("\") keeps its backslash; loose paths under it get no second one.
    if (m_MountDirectory.GetLength() > 1) m_MountDirectory.RemoveTrailingBackslash();
    return 1;
}

int K_Archive::SetMountDirectory(const K_String& path) {
    return SetMountDirectory(path.GetWide());
}

void K_Archive::ClearMountDirectory() {
    m_MountDirectory.Clear();
}

// The overlay is opened with this archive's own modes, so this archive has to be open first;
// before that both are 0. The earlier overlay is already gone when the new one is tried, so a
// failure leaves none.
int K_Archive::OpenOverlay(const char16_t* path) {
    CloseOverlay();
    K_Archive* pOverlay = K_New<K_Archive>();
    if (!pOverlay->Open(path, m_NameOnly, m_TableSet)) {
        K_Delete(pOverlay);
        return 0;
    }
    m_pOverlay = pOverlay;
    return 1;
}

int K_Archive::OpenOverlay(const K_String& path) {
    return OpenOverlay(path.GetWide());
}

// Members opened through the overlay go with it: their records would otherwise keep nodes that
// a later overlay could hand out again for other members.
void K_Archive::CloseOverlay() {
    if (!m_pOverlay) return;
    K_ArchiveMemberNode* pNode = m_OpenMembers.GetHeadNode();
    while (pNode) {
        // Taken before CloseMember, which removes the node from the list.
        K_ArchiveMemberNode* pNext = pNode->m_pNext;
        if (pNode->m_Data->m_Kind == K_MEMBER_OVERLAY) CloseMember(pNode);
        pNode = pNext;
    }
    K_Delete(m_pOverlay);
    m_pOverlay = nullptr;
}

int K_Archive::GetPath(K_String& out) const {
    if (!IsOpen()) {
        out.Clear();
        return 0;
    }
    out = m_Path;
    return 1;
}

// The file on disk that stands for a member: none for an absolute request; else under the
// mount directory, and in a name-only archive the first file of that name found in the folder
// the request names or below it.
int K_Archive::MakeLoosePath(const char16_t* path, K_String& out) const {
    out.Clear();
    if (m_MountDirectory.IsEmpty()) return 0;
    K_String request;
    request.SetWide(path);
    if (request.IsEmpty() || request.IsAbsolutePath()) return 0;
    out = m_MountDirectory;
    if (out.GetLength() != 1) out += u"\\";
    out += request;
    if (m_NameOnly) {
        K_String found;
        K_ForEachFileMatching(
            out.GetWide(),
            [](const char16_t* filePath, void* user, int) {
                K_String& first = *static_cast<K_String*>(user);
                if (first.IsEmpty()) first.SetWide(filePath);
            },
            &found, K_FOREACH_RECURSE | K_FOREACH_ABSOLUTE | K_FOREACH_FILES);
        // If the search finds nothing, the plain joined path stays, and the caller's own check on
        // the disk decides.
        if (!found.IsEmpty()) out = found;
    }
    return 1;
}

// Looks in the same places and in the same order as OpenMember, but opens and expands nothing. A
// yes is therefore no promise: a member whose CRC is wrong is found here and still fails to open.
int K_Archive::HasMember(const char16_t* path) {
    if (!IsOpen() || !path) return 0;
    K_String loose;
    uint64_t size = 0;
    // Asked of the disk alone, as OpenMember asks: K_FileExists would also search the
    // registered archives and could answer for another archive's member.
    if (MakeLoosePath(path, loose) && K_GetFileSize64In(loose.GetWide(), size, nullptr)) return 1;
    if (m_pOverlay && m_pOverlay->HasMember(path)) return 1;
    K_String request;
    request.SetWide(path);
    return FindEntry(request) != K_ARCHIVE_NOT_FOUND;
}

int K_Archive::HasMember(const K_String& path) {
    return HasMember(path.GetWide());
}

K_ArchiveMemberNode* K_Archive::OpenMember(const char16_t* path) {
    if (!IsOpen() || !path) return nullptr;
    K_ArchiveMember member{};

    K_String loose;
    uint64_t size = 0;
    if (MakeLoosePath(path, loose) && K_GetFileSize64In(loose.GetWide(), size, nullptr)) {
        // Member sizes and positions are passed around as 32-bit numbers, so a larger file could
        // not be described. The request ends here, without falling back to the overlay or the
        // archive's own copy, as it also does when the loose file cannot be opened.
        if (size >= 0x100000000ull) {
            K_ReportRefusal(loose, "loose member file is 4 GB or more", -1);
            return nullptr;
        }
        K_File* pFile = K_New<K_File>();
        if (!pFile->Open(loose.GetWide(), 0)) {
            K_Delete(pFile);
            return nullptr;
        }
        member.m_Kind = K_MEMBER_LOOSE_FILE;
        member.m_pLooseFile = pFile;
        return m_OpenMembers.AddTail(K_New<K_ArchiveMember>(member));
    }

    // An overlay member that fails to open (a bad CRC, say) is absent there, so this archive's
    // own copy is tried next.
    if (m_pOverlay && m_pOverlay->HasMember(path)) {
        if (K_ArchiveMemberNode* pOverlayNode = m_pOverlay->OpenMember(path)) {
            member.m_Kind = K_MEMBER_OVERLAY;
            member.m_pOverlayNode = pOverlayNode;
            return m_OpenMembers.AddTail(K_New<K_ArchiveMember>(member));
        }
    }

    K_String request;
    request.SetWide(path);
    const uint32_t index = FindEntry(request);
    if (index == K_ARCHIVE_NOT_FOUND) return nullptr;
    const K_ArchiveEntry& entry = m_pEntries[index];
    member.m_EntryIndex = index;
    if (entry.m_Compressed) {
        // The whole member is expanded now and belongs to the record until CloseMember frees it.
        // Later reads and seeks work on this buffer and do not touch the archive file.
        member.m_pBuffer = ExpandEntry(entry);
        if (!member.m_pBuffer) {
            RefuseMember(path, "compressed member does not expand to its size and CRC",
                         entry.m_Offset);
            return nullptr;
        }
        member.m_Kind = K_MEMBER_EXPANDED_ENTRY;
        member.m_Size = entry.m_UnpackedSize;
    } else {
        // A stored entry's two sizes are the same number; one that disagrees is damaged.
        if (entry.m_UnpackedSize != entry.m_StoredSize) {
            RefuseMember(path, "stored member's two sizes differ", entry.m_Offset);
            return nullptr;
        }
        // A stored member needs just its entry index and a position, which starts at 0; its bytes
        // stay in the archive file until they are read.
        member.m_Kind = K_MEMBER_STORED_ENTRY;
    }
    return m_OpenMembers.AddTail(K_New<K_ArchiveMember>(member));
}

K_ArchiveMemberNode* K_Archive::OpenMember(const K_String& path) {
    return OpenMember(path.GetWide());
}

// The node is looked up first, so null or one no longer in the list is ignored. The record is a
// separate allocation from its node, which is why it is deleted on its own after the node is
// removed. A stored member owns nothing else and takes the default case.
void K_Archive::CloseMember(K_ArchiveMemberNode* pNode) {
    K_ArchiveMember* pMember = FindMember(pNode);
    if (!pMember) return;
    switch (pMember->m_Kind) {
    case K_MEMBER_LOOSE_FILE:
        pMember->m_pLooseFile->Close();
        K_Delete(pMember->m_pLooseFile);
        break;
    case K_MEMBER_OVERLAY:
        if (m_pOverlay) m_pOverlay->CloseMember(pMember->m_pOverlayNode);
        break;
    case K_MEMBER_EXPANDED_ENTRY:
        K_Free(pMember->m_pBuffer);
        break;
    default:
        break;
    }
    m_OpenMembers.Remove(pNode);
    K_Delete(pMember);
}

// Returns 1 or 0, not a byte count. For members held in this archive a read is all or nothing: at
// position 90 of 100 bytes, a request for 3 items of 4 fails and the position stays at 90.
int K_Archive::ReadMember(K_ArchiveMemberNode* pNode, void* buffer, uint32_t size, uint32_t count) {
    K_ArchiveMember* pMember = FindMember(pNode);
    if (!pMember) return 0;
    // Multiplied in 64 bits, since two large 32-bit factors could otherwise wrap to a small number
    // and pass the range checks below.
    const uint64_t bytes = uint64_t(size) * count;
    switch (pMember->m_Kind) {
    case K_MEMBER_LOOSE_FILE:
        return pMember->m_pLooseFile->Read(buffer, size, count);
    case K_MEMBER_OVERLAY:
        return m_pOverlay ? m_pOverlay->ReadMember(pMember->m_pOverlayNode, buffer, size, count)
                          : 0;
    case K_MEMBER_STORED_ENTRY: {
        const K_ArchiveEntry& entry = m_pEntries[pMember->m_EntryIndex];
        if (pMember->m_Position + bytes > entry.m_StoredSize) return 0;
        // Tested before the buffer, so a read of zero bytes succeeds even with a null pointer.
        if (bytes == 0) return 1;
        if (!buffer) return 0;
        // Seeks on each read because other stored members and ExpandEntry move the same file
        // handle. The member's own position advances after both calls have succeeded, so a failed
        // read can be tried again.
        if (!m_File.Seek(int64_t(entry.m_Offset + pMember->m_Position)) ||
            !m_File.Read(buffer, uint32_t(bytes), 1))
            return 0;
        pMember->m_Position += uint32_t(bytes);
        return 1;
    }
    case K_MEMBER_EXPANDED_ENTRY:
        if (pMember->m_Position + bytes > pMember->m_Size) return 0;
        if (bytes == 0) return 1;
        if (!buffer) return 0;
        std::memcpy(buffer, pMember->m_pBuffer + pMember->m_Position, size_t(bytes));
        pMember->m_Position += uint32_t(bytes);
        return 1;
    default:
        return 0;
    }
}

// Loose and overlay members keep their position in their own file or archive; the m_Position of
// the record here counts for the other two kinds. An unknown node gives 0, the same answer as a
// member at its start.
uint32_t K_Archive::TellMember(K_ArchiveMemberNode* pNode) {
    K_ArchiveMember* pMember = FindMember(pNode);
    if (!pMember) return 0;
    switch (pMember->m_Kind) {
    case K_MEMBER_LOOSE_FILE:
        return uint32_t(pMember->m_pLooseFile->Tell());
    case K_MEMBER_OVERLAY:
        return m_pOverlay ? m_pOverlay->TellMember(pMember->m_pOverlayNode) : 0;
    default:
        return pMember->m_Position;
    }
}

int K_Archive::SeekMember(K_ArchiveMemberNode* pNode, uint32_t position) {
    K_ArchiveMember* pMember = FindMember(pNode);
    if (!pMember) return 0;
    switch (pMember->m_Kind) {
    case K_MEMBER_LOOSE_FILE:
        return pMember->m_pLooseFile->Seek(position);
    case K_MEMBER_OVERLAY:
        return m_pOverlay ? m_pOverlay->SeekMember(pMember->m_pOverlayNode, position) : 0;
    case K_MEMBER_STORED_ENTRY:
        // A position equal to the size is accepted as the end, where a read of one byte or more
        // then fails. Loose files follow K_File's own rule for this instead.
        if (position > m_pEntries[pMember->m_EntryIndex].m_StoredSize) return 0;
        pMember->m_Position = position;
        return 1;
    case K_MEMBER_EXPANDED_ENTRY:
        if (position > pMember->m_Size) return 0;
        pMember->m_Position = position;
        return 1;
    default:
        return 0;
    }
}

uint32_t K_Archive::GetMemberSize(K_ArchiveMemberNode* pNode) {
    K_ArchiveMember* pMember = FindMember(pNode);
    if (!pMember) return 0;
    switch (pMember->m_Kind) {
    case K_MEMBER_LOOSE_FILE: {
        uint32_t size = 0;
        pMember->m_pLooseFile->GetSize32(size);
        return size;
    }
    case K_MEMBER_OVERLAY:
        return m_pOverlay ? m_pOverlay->GetMemberSize(pMember->m_pOverlayNode) : 0;
    case K_MEMBER_STORED_ENTRY:
        // Stored members do not fill in m_Size, so the size comes from their entry.
        return m_pEntries[pMember->m_EntryIndex].m_StoredSize;
    case K_MEMBER_EXPANDED_ENTRY:
        return pMember->m_Size;
    default:
        return 0;
    }
}

void K_Archive::CloseAllMembers() {
    while (K_ArchiveMemberNode* pNode = m_OpenMembers.GetHeadNode()) CloseMember(pNode);
}

// Lists this archive's own entries in table order; loose files and overlay members are not
// included. The text handed to the callback lives in a string reused for the next entry, so a
// callback that wants to keep it must copy it.
void K_Archive::ForEachMember(K_ArchiveMemberCallback callback, void* user, int includeAll) {
    if (!callback) return;
    K_String path;
    for (uint32_t i = 0; i < m_EntryCount; ++i) {
        const K_ArchiveEntry& entry = m_pEntries[i];
        const K_String* pName = m_FileNames.GetAt(entry.m_FileNameIndex);
        if (!pName) continue;
        // The constructor sets the filter to K_ARCHIVE_NO_NAME, so unless that is changed,
        // includeAll 0 lists just the entries that have no directory.
        if (!includeAll && entry.m_DirectoryIndex != m_DirectoryFilter) continue;
        path.Clear();
        if (entry.m_DirectoryIndex != K_ARCHIVE_NO_NAME) {
            const K_String* pDirectory = m_DirectoryNames.GetAt(entry.m_DirectoryIndex);
            if (!pDirectory) continue;
            path = *pDirectory;
            path += u"\\";
        }
        path += *pName;
        const char16_t* pText = path.GetWide();
        callback(pText ? pText : u"", user);
    }
}

// Turns the path into two name-table indices, then searches the entries by that pair of numbers,
// so no strings are compared during the search. In name-only mode the directory part is ignored
// and FindByName answers.
uint32_t K_Archive::FindEntry(const K_String& path) const {
    if (!IsOpen()) return K_ARCHIVE_NOT_FOUND;
    if (m_NameOnly) return FindByName(path);
    K_String directory, name;
    path.GetDirectory(directory, 0);
    path.GetFileName(name, 1);
    const uint32_t directoryIndex =
        directory.IsEmpty() ? K_ARCHIVE_NO_NAME : m_DirectoryNames.Find(directory);
    // An unknown directory ends the search, so its not-found value is never compared with the
    // entries. A path without a directory goes on, looking for entries marked K_ARCHIVE_NO_NAME.
    if (directoryIndex == K_SortedStringTable::kNotFound && !directory.IsEmpty())
        return K_ARCHIVE_NOT_FOUND;
    const uint32_t nameIndex = m_FileNames.Find(name);
    // The test for an empty table matters below, where m_EntryCount - 1 would wrap.
    if (nameIndex == K_SortedStringTable::kNotFound || m_EntryCount == 0)
        return K_ARCHIVE_NOT_FOUND;

    // The entries are sorted on (directory, file name), both unsigned, directory first.
    auto order = [&](uint32_t index) {
        const K_ArchiveEntry& entry = m_pEntries[index];
        if (directoryIndex != entry.m_DirectoryIndex)
            return directoryIndex < entry.m_DirectoryIndex ? -1 : 1;
        if (nameIndex != entry.m_FileNameIndex) return nameIndex < entry.m_FileNameIndex ? -1 : 1;
        return 0;
    };
    uint32_t lo = 0;
    uint32_t hi = m_EntryCount - 1;
    // Both ends stay candidates, and the loop stops when they are equal or neighbours, so mid
    // always lies strictly between them and the range shrinks. For the last of five entries, mid
    // is 2, then 3, which leaves 3 and 4 for the two tests after the loop.
    while (hi != lo && hi - lo != 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int result = order(mid);
        if (result == 0) return mid;
        if (result < 0)
            hi = mid;
        else
            lo = mid;
    }
    if (order(lo) == 0) return lo;
    if (order(hi) == 0) return hi;
    return K_ARCHIVE_NOT_FOUND;
}

uint32_t K_Archive::FindByName(const K_String& path) const {
    if (!IsOpen()) return K_ARCHIVE_NOT_FOUND;
    K_String name;
    path.GetFileName(name, 1);
    const uint32_t nameIndex = m_FileNames.Find(name);
    if (nameIndex == K_SortedStringTable::kNotFound) return K_ARCHIVE_NOT_FOUND;
    // The entries are sorted by directory first, so a file name alone cannot be searched by
    // halves. When several directories hold the same name, the first in table order wins.
    for (uint32_t i = 0; i < m_EntryCount; ++i)
        if (m_pEntries[i].m_FileNameIndex == nameIndex) return i;
    return K_ARCHIVE_NOT_FOUND;
}

const K_ArchiveEntry* K_Archive::GetEntry(uint32_t index) const {
    return index < m_EntryCount ? &m_pEntries[index] : nullptr;
}

// Compares addresses and never reads through pNode, so a node that has already been closed gives
// null as long as it has not been handed out again. The cost grows with the number of open
// members.
K_ArchiveMember* K_Archive::FindMember(K_ArchiveMemberNode* pNode) const {
    if (!pNode) return nullptr;
    for (K_ArchiveMemberNode* pAt = m_OpenMembers.GetHeadNode(); pAt; pAt = pAt->m_pNext)
        if (pAt == pNode) return pAt->m_Data;
    return nullptr;
}

// The entry's data is a 12-byte head and the packed bytes; the result must be exactly the size
// the entry gives, with the head's CRC, or the member counts as absent.
uint8_t* K_Archive::ExpandEntry(const K_ArchiveEntry& entry) {
    // CheckEntries has already kept the data inside the file, but not the unpacked size, so that
    // is bounded here before memory is allocated. 10 packed bytes allow at most 2,560, and a
    // compressed entry with either size 0 is refused.
    if (entry.m_UnpackedSize == 0 || entry.m_StoredSize == 0 ||
        entry.m_UnpackedSize > uint64_t(entry.m_StoredSize) * karchive::kMaxExpansion)
        return nullptr;
    uint8_t head[K_COMPRESSED_HEAD_SIZE];
    K_CompressedHead blockHead;
    if (!m_File.Seek(int64_t(entry.m_Offset)) || !m_File.Read(head, sizeof(head), 1) ||
        !K_ReadCompressedHead(head, sizeof(head), &blockHead))
        return nullptr;
    uint8_t* pPacked = static_cast<uint8_t*>(K_Alloc(entry.m_StoredSize));
    uint8_t* pUnpacked = nullptr;
    // Continues right behind the head, where the read above left the file, so nothing may move the
    // file in between.
    if (m_File.Read(pPacked, entry.m_StoredSize, 1)) {
        pUnpacked = static_cast<uint8_t*>(K_Alloc(entry.m_UnpackedSize));
        if (K_Decompress(pPacked, entry.m_StoredSize, pUnpacked, entry.m_UnpackedSize, blockHead) !=
            entry.m_UnpackedSize) {
            K_Free(pUnpacked);
            pUnpacked = nullptr;
        }
    }
    K_Free(pPacked);
    // Null after any failure; otherwise the caller owns the buffer and has to release it with
    // K_Free.
    return pUnpacked;
}
