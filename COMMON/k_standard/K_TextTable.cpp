#include "k_standard/K_TextTable.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Unicode.h"

// Named, so that unity builds cannot mix these up with another file's helpers.
namespace ktexttable_internal {
namespace {

using TableList = K_List<K_TextTable*>;

// Made on the first load, never by a static constructor, so loading depends on no start-up
// order; after K_ReleaseAllTextTables it is absent again.
TableList* g_pTables = nullptr;
char16_t g_LanguageLetter = 0;

// Handles come from callers: one that is not in the list (a released table) is refused rather
// than followed.
bool IsLoaded(K_TextTableHandle handle) {
    if (!handle || !g_pTables) return false;
    for (K_TextTableHandle pAt = g_pTables->GetHeadNode(); pAt; pAt = pAt->m_pNext)
        if (pAt == handle) return true;
    return false;
}

void Destroy(K_TextTableHandle handle) {
    K_TextTable* pTable = handle->m_Data;
    g_pTables->Remove(handle);
    K_Delete(pTable);
}

// The table file of a name: its extension replaced by ".kt" and the language letter.
void MakeFileName(const K_String& name, K_String& fileName) {
    fileName.Copy(name);
    fileName.RemoveExtension();
    char16_t extension[5] = {u'.', u'k', u't', 0, 0};
    const unsigned char letter = static_cast<unsigned char>(g_LanguageLetter);
    if (letter) extension[3] = K_Windows1252ToUnicode(letter);
    fileName.DefaultExtension(extension);
}

} // namespace
} // namespace ktexttable_internal

K_TextTable::K_TextTable() : m_RefCount(0), m_Entries(32, 32) {}

void K_TextTable::AddEntry(const K_TextEntry& entry) {
    m_Entries.AddTail(entry);
}

K_TextEntry* K_TextTable::FindEntry(uint32_t id) {
    for (auto* pNode = m_Entries.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data.m_Id == id) return &pNode->m_Data;
    return nullptr;
}

int K_TextTable::GetText(K_String& out, uint32_t id) {
    const K_TextEntry* pEntry = FindEntry(id);
    if (!pEntry) return 0;
    out.Copy(pEntry->m_Text);
    return 1;
}

int K_TextTable::GetEntry(uint32_t n, uint32_t& id, K_String& text) const {
    if (n >= m_Entries.GetCount()) return 0;
    auto* pNode = m_Entries.GetHeadNode();
    while (n--) pNode = pNode->m_pNext;
    id = pNode->m_Data.m_Id;
    text.Copy(pNode->m_Data.m_Text);
    return 1;
}

// The count comes from the file and is only a bound on the loop, never a size to allocate: every
// entry takes at least nine bytes (id, text form, text size), and the first read that would pass
// the end of the file stops the loop, so a count larger than the file can hold ends at its end.
// Each text's own size is checked against the bytes left by K_String::Read. An entry whose text
// cannot be read is dropped whole, so a table cut short keeps exactly its complete entries.
int K_TextTable::Read(K_File& file, uint32_t* pDeclaredCount) {
    uint32_t marker = 0;
    uint32_t count = 0;
    const int64_t start = file.Tell();
    if (!file.Read(&marker, 4, 1) || !file.Read(&count, 4, 1)) {
        K_ReportRefusal(file, "text table header runs past the end of the file", start);
        return 0;
    }
    if (marker == 0) {
        K_ReportRefusal(file, "text table marker is 0", start);
        return 0;
    }
    if (pDeclaredCount) *pDeclaredCount = count;
    K_TextEntry entry;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t at = file.Tell();
        K_RefusalReason why;
        if (!file.Read(&entry.m_Id, 4, 1)) {
            K_ReportRefusal(file, "text table entry runs past the end of the file", at);
            break;
        }
        if (!entry.m_Text.Read(file, &why)) {
            K_String path;
            file.GetPath(path);
            K_ReportRefusal(path, why);
            break;
        }
        AddEntry(entry);
    }
    return 1;
}

void K_SetTextTableLanguage(char16_t letter) {
    ktexttable_internal::g_LanguageLetter = letter;
}

char16_t K_GetTextTableLanguage() {
    return ktexttable_internal::g_LanguageLetter;
}

K_TextTableHandle K_LoadTextTable(const K_String& name) {
    using namespace ktexttable_internal;
    if (name.IsEmpty()) return nullptr;
    K_String fileName;
    MakeFileName(name, fileName);

    if (K_TextTableHandle loaded = K_FindTextTable(fileName)) {
        ++loaded->m_Data->m_RefCount;
        return loaded;
    }

    const char16_t* path = fileName.GetWide();
    uint32_t size = 0;
    if (!K_FileExists(path)) return nullptr;
    const int sized = K_GetFileSize32(path, size);
    if (!sized || size == 0) {
        K_ReportRefusal(fileName,
                        sized ? "text table file is empty" : "text table file size cannot be read",
                        sized ? 0 : -1);
        return nullptr;
    }
    void* buffer = K_AllocBuffer(size);
    K_File file;
    K_TextTable* pTable = nullptr;
    if (!file.OpenInMemory(path, buffer, size)) {
        K_ReportRefusal(fileName, "text table file cannot be read", -1);
    } else {
        pTable = K_New<K_TextTable>();
        if (!pTable->Read(file)) {
            K_Delete(pTable);
            pTable = nullptr;
        }
    }
    file.Close();
    K_Free(buffer);
    if (!pTable) return nullptr;

    pTable->m_Name.Copy(fileName);
    pTable->m_RefCount = 1;
    if (!g_pTables) g_pTables = K_New<TableList>(16, 16);
    return g_pTables->AddTail(pTable);
}

K_TextTableHandle K_LoadTextTable(const char16_t* name) {
    K_String text;
    text.SetWide(name);
    return K_LoadTextTable(text);
}

K_TextTable* K_GetTextTable(K_TextTableHandle handle) {
    return ktexttable_internal::IsLoaded(handle) ? handle->m_Data : nullptr;
}

K_TextTableHandle K_FindTextTable(const K_String& fileName) {
    using namespace ktexttable_internal;
    if (!g_pTables) return nullptr;
    for (K_TextTableHandle pAt = g_pTables->GetHeadNode(); pAt; pAt = pAt->m_pNext)
        if (pAt->m_Data->m_Name.IsEqual(fileName)) return pAt;
    return nullptr;
}

void K_ReleaseTextTable(K_TextTableHandle handle) {
    using namespace ktexttable_internal;
    if (!IsLoaded(handle)) return;
    if (--handle->m_Data->m_RefCount <= 0) Destroy(handle);
}

void K_ReleaseAllTextTables() {
    using namespace ktexttable_internal;
    if (!g_pTables) return;
    while (K_TextTableHandle handle = g_pTables->GetHeadNode()) Destroy(handle);
    K_Delete(g_pTables);
    g_pTables = nullptr;
}
