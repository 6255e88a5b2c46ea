#pragma once
// The process-wide list of open data archives. Each node is an archive's handle (K_File keeps it
// for a member file); list order is the order of first opening and the order in which K_File::Open
// asks the archives. Main thread only. The frame calls CloseAll at exit.
#include "k_standard/K_List.h"

#include <cstdint>

class K_Archive;
class K_String;
struct K_ArchiveMember;

struct K_ArchiveRegistryRecord {
    K_Archive* m_pArchive;
    uint32_t m_RefCount;
};

// A registry node: walk the registry with node->m_pNext (GetFirstNode gives the head); the
// record is node->m_Data.
using K_ArchiveNode = K_List<K_ArchiveRegistryRecord*>::Node;
// An open member of one archive (the second word of a member K_File).
using K_ArchiveMemberNode = K_List<K_ArchiveMember*>::Node;

class K_ArchiveRegistry {
public:
    // The node of the archive at this path (made absolute, compared case-insensitively) with its
    // count raised, else a newly opened archive with count 1; null when it does not open. A path
    // already open keeps the options of its first opening.
    static K_ArchiveNode* Open(const char16_t* path, int nameOnly, int tableSet);
    static K_ArchiveNode* Open(const K_String& path, int nameOnly, int tableSet);
    // Lowers the count; at 0 the archive is closed and destroyed and null is returned, else the
    // node. Does nothing for null, for a node that is not registered, and after CloseAll.
    static K_ArchiveNode* Release(K_ArchiveNode* pNode);
    // The node's archive; null for null or for a node that is not registered.
    static K_Archive* GetArchive(K_ArchiveNode* pNode);

    static K_ArchiveNode* GetFirstNode(); // null when no archive is open
    static uint32_t GetCount();

    // Process exit: closes and destroys every archive whatever its count, and makes every later
    // Release a no-op, so teardown code that still holds nodes is harmless.
    static void CloseAll();
    static int IsClosing();
};
