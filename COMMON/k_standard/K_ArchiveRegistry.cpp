#include "k_standard/K_ArchiveRegistry.h"

#include "k_standard/K_Archive.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_String.h"

namespace karchive_registry {

using ArchiveList = K_List<K_ArchiveRegistryRecord*>;

// Built on the first open and never by a static constructor or destructor, so the registry
// depends on no other file's globals: before the first open and after CloseAll it is simply
// absent (a plain pointer, constant-initialised).
ArchiveList* g_pArchives = nullptr;
int g_Closing = 0;

ArchiveList& Archives() {
    if (!g_pArchives) g_pArchives = K_New<ArchiveList>(16, 16);
    return *g_pArchives;
}

// Nodes come from callers (a member K_File keeps one): a node that is not in the list, such as
// one whose archive was released, is refused rather than followed.
bool IsRegistered(const K_ArchiveNode* pNode) {
    if (!pNode || !g_pArchives) return false;
    for (const K_ArchiveNode* pAt = g_pArchives->GetHeadNode(); pAt; pAt = pAt->m_pNext)
        if (pAt == pNode) return true;
    return false;
}

void Destroy(K_ArchiveNode* pNode) {
    K_ArchiveRegistryRecord* pRecord = pNode->m_Data;
    g_pArchives->Remove(pNode);
    K_Delete(pRecord->m_pArchive);
    K_Delete(pRecord);
}

} // namespace karchive_registry

K_ArchiveNode* K_ArchiveRegistry::Open(const char16_t* path, int nameOnly, int tableSet) {
    if (!path || !path[0]) return nullptr;
    K_String absolute;
    absolute.SetWide(path);
    absolute.MakeAbsolute();

    if (karchive_registry::g_pArchives) {
        K_String other;
        const int previous = K_String::SetCaseSensitive(0);
        K_ArchiveNode* pFound = nullptr;
        for (K_ArchiveNode* pAt = karchive_registry::g_pArchives->GetHeadNode(); pAt && !pFound;
             pAt = pAt->m_pNext)
            if (pAt->m_Data->m_pArchive->GetPath(other) && absolute.Compare(other) == 0)
                pFound = pAt;
        K_String::SetCaseSensitive(previous);
        if (pFound) {
            ++pFound->m_Data->m_RefCount;
            return pFound;
        }
    }

    K_Archive* pArchive = K_New<K_Archive>();
    if (!pArchive->Open(path, nameOnly, tableSet)) {
        K_Delete(pArchive);
        return nullptr;
    }
    K_ArchiveRegistryRecord* pRecord = K_New<K_ArchiveRegistryRecord>();
    pRecord->m_pArchive = pArchive;
    pRecord->m_RefCount = 1;
    return karchive_registry::Archives().AddTail(pRecord);
}

K_ArchiveNode* K_ArchiveRegistry::Open(const K_String& path, int nameOnly, int tableSet) {
    return Open(path.GetWide(), nameOnly, tableSet);
}

K_ArchiveNode* K_ArchiveRegistry::Release(K_ArchiveNode* pNode) {
    if (karchive_registry::g_Closing || !karchive_registry::IsRegistered(pNode)) return nullptr;
    if (--pNode->m_Data->m_RefCount > 0) return pNode;
    karchive_registry::Destroy(pNode);
    return nullptr;
}

K_Archive* K_ArchiveRegistry::GetArchive(K_ArchiveNode* pNode) {
    return karchive_registry::IsRegistered(pNode) ? pNode->m_Data->m_pArchive : nullptr;
}

K_ArchiveNode* K_ArchiveRegistry::GetFirstNode() {
    return karchive_registry::g_pArchives ? karchive_registry::g_pArchives->GetHeadNode() : nullptr;
}

uint32_t K_ArchiveRegistry::GetCount() {
    return karchive_registry::g_pArchives ? karchive_registry::g_pArchives->GetCount() : 0;
}

// Newest first: an archive whose own file is a member of an older archive closes that member
// while the older archive is still there to take it.
void K_ArchiveRegistry::CloseAll() {
    karchive_registry::g_Closing = 1;
    if (!karchive_registry::g_pArchives) return;
    while (K_ArchiveNode* pNode = karchive_registry::g_pArchives->GetTailNode())
        karchive_registry::Destroy(pNode);
    K_Delete(karchive_registry::g_pArchives);
    karchive_registry::g_pArchives = nullptr;
}

int K_ArchiveRegistry::IsClosing() {
    return karchive_registry::g_Closing;
}
