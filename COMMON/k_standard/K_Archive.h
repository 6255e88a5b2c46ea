#pragma once
// One open V2E data archive. Owned by the archive registry (or by the archive it overlays);
// members are handed out as K_File member files and stay valid until closed or until the
// archive closes. Open checks every count, size, offset and name index against the file and
// its tables, so a corrupt archive fails as a whole and lookups never leave the tables.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_SortedStringTable.h"
#include "k_standard/K_String.h"

#include <cstdint>

// One 40-byte entry of the stored entry table.
struct K_ArchiveEntry {
    uint32_t m_Compressed;     // 0 stored, else compressed
    uint32_t m_DirectoryIndex; // K_ARCHIVE_NO_NAME: no directory
    uint32_t m_FileNameIndex;  // K_ARCHIVE_NO_NAME: unnamed, never listed or found
    uint32_t m_UnpackedSize;
    uint32_t m_StoredSize; // packed size of a compressed entry (its 12-byte head not counted)
    uint32_t m_Reserved20;
    uint64_t m_Offset; // absolute, in the archive file
    uint64_t m_Reserved32;
};

constexpr uint32_t K_ARCHIVE_VERSION = 6;
constexpr uint32_t K_ARCHIVE_NO_NAME = 0xFFFFFFFF;
constexpr uint32_t K_ARCHIVE_NOT_FOUND = 0xFFFFFFFF;
constexpr uint8_t K_ARCHIVE_PREAMBLE_END = 0x1A;
constexpr uint32_t K_ARCHIVE_HEADER_SIZE = 32;
constexpr uint32_t K_ARCHIVE_ENTRY_SIZE = 40;
constexpr uint32_t K_ARCHIVE_RECORD_SIZE = 8;

// The kinds of an open member.
enum K_ArchiveMemberKind : uint32_t {
    K_MEMBER_LOOSE_FILE = 0,    // a loose file under the mount directory
    K_MEMBER_OVERLAY = 1,       // a member of the overlay archive
    K_MEMBER_STORED_ENTRY = 2,  // read in place from the archive file
    K_MEMBER_EXPANDED_ENTRY = 3 // expanded into memory at open
};

struct K_ArchiveMember {
    uint32_t m_Kind;
    K_File* m_pLooseFile;                // loose file, owned
    K_ArchiveMemberNode* m_pOverlayNode; // overlay member
    uint32_t m_EntryIndex;               // stored entry
    uint8_t* m_pBuffer;                  // expanded entry, owned
    uint32_t m_Size;                     // expanded entry
    uint32_t m_Position;                 // stored and expanded entries
};

class K_ArchiveReader;

using K_ArchiveMemberCallback = void (*)(const char16_t* path, void* user);

class K_Archive {
public:
    K_Archive();
    ~K_Archive(); // closes
    K_Archive(const K_Archive&) = delete;
    K_Archive& operator=(const K_Archive&) = delete;

    // 1 ok, 0 failed (nothing left open). The file is found as K_File::Open finds files: disk
    // first, then the registered archives. tableSet 0 reads table set A, else set B.
    int Open(const char16_t* path, int nameOnly, int tableSet);
    int Open(const K_String& path, int nameOnly, int tableSet);
    void Close();

    int SetMountDirectory(const char16_t* path); // 1 when it is an existing directory
    int SetMountDirectory(const K_String& path);
    void ClearMountDirectory();
    int OpenOverlay(const char16_t* path); // 1 when the overlay opened
    int OpenOverlay(const K_String& path);
    void CloseOverlay();
    int GetPath(K_String& out) const; // 1 and the absolute path, 0 when not open

    // Member paths are relative to the archive root, with backslashes.
    int HasMember(const char16_t* path);
    int HasMember(const K_String& path);
    K_ArchiveMemberNode* OpenMember(const char16_t* path); // null when absent
    K_ArchiveMemberNode* OpenMember(const K_String& path);
    // Every call below fails (or does nothing) for a node that is not open in this archive.
    void CloseMember(K_ArchiveMemberNode* pNode);
    int ReadMember(K_ArchiveMemberNode* pNode, void* buffer, uint32_t size, uint32_t count);
    uint32_t TellMember(K_ArchiveMemberNode* pNode);
    int SeekMember(K_ArchiveMemberNode* pNode, uint32_t position);
    uint32_t GetMemberSize(K_ArchiveMemberNode* pNode);
    void CloseAllMembers();

    // Each named entry in table order as "directory\name" (the bare name without a directory).
    // includeAll 0 lists only entries without a directory.
    void ForEachMember(K_ArchiveMemberCallback callback, void* user, int includeAll);

    uint32_t FindEntry(const K_String& path) const; // entry index or K_ARCHIVE_NOT_FOUND
    uint32_t FindByName(const K_String& path) const;

    int IsOpen() const { return m_File.IsOpen() ? 1 : 0; }
    uint32_t GetEntryCount() const { return m_EntryCount; }
    const K_ArchiveEntry* GetEntry(uint32_t index) const;

private:
    int ReadArchive(int tableSet);
    int ReadNameTable(K_SortedStringTable& table, K_ArchiveReader& reader);
    int SkipNameTable(K_ArchiveReader& reader);
    int CheckEntries(uint64_t fileSize, uint64_t tableOffset) const;
    int Refuse(const char* check, uint64_t offset) const; // reports the line, returns 0
    void RefuseMember(const char16_t* path, const char* check, uint64_t offset) const;
    int MakeLoosePath(const char16_t* path, K_String& out) const;
    K_ArchiveMember* FindMember(K_ArchiveMemberNode* pNode) const;
    uint8_t* ExpandEntry(const K_ArchiveEntry& entry);

    K_File m_File;
    K_String m_Path;
    uint32_t m_Header[K_ARCHIVE_HEADER_SIZE / 4];
    K_ArchiveEntry* m_pEntries;
    uint32_t m_EntryCount;
    uint64_t* m_pRecords;
    uint32_t m_RecordCount;
    K_SortedStringTable m_DirectoryNames;
    K_SortedStringTable m_FileNames;
    uint32_t* m_pIndexArray;
    uint32_t m_IndexCount;
    K_String m_MountDirectory;
    K_Archive* m_pOverlay;
    int m_NameOnly;
    int m_TableSet;
    uint32_t m_DirectoryFilter;
    K_List<K_ArchiveMember*> m_OpenMembers;
};
