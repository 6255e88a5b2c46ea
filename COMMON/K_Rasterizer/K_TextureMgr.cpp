/*
 * Turns texture names into handles, where a handle is a node in one shared list and the node's
 * record is the back end's texture. Load and Create ask the load hook first, then add an empty
 * node, let TextureBackEnd fill it and leave the outcome to Finish, which keeps or drops the node.
 * The release paths run the pre-release hook, free the record through the back end and then unlink
 * the node. ReadTga decodes into a scratch buffer pair shared by all calls. Init must come before
 * loads with relative paths, because it records the program directory they are resolved against.
 */
#include "K_Rasterizer/K_TextureMgr.h"

#include "K_Rasterizer/TgaFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"

K_String K_TextureMgr::Folder;
K_List<K_TextureHolder> K_TextureMgr::m_Handles;
K_String K_TextureMgr::m_ProgramDirectory;
int K_TextureMgr::m_DdsExtension = 0;
int K_TextureMgr::m_Group = 0;
K_TextureMgr::LoadHook K_TextureMgr::m_pfnLoadHook = nullptr;
K_TextureMgr::PostLoadHook K_TextureMgr::m_pfnPostLoadHook = nullptr;
K_TextureMgr::PreReleaseHook K_TextureMgr::m_pfnPreReleaseHook = nullptr;
// Side of the square, at four bytes per pixel, that both scratch buffers are sized for; 0 means
// neither is allocated.
unsigned K_TextureMgr::m_ScratchSide = 0;
uint8_t* K_TextureMgr::m_pScratchBytes = nullptr;
uint32_t* K_TextureMgr::m_pScratchPixels = nullptr;

namespace texture_mgr {

// The game's resource-name hooks behind the three texture hooks.
struct NameHooks {
    // The resource travels as void*, so what m_pfnFind returns must be a handle that m_pfnStore
    // was given, or null; FindByName casts it back unchecked.
    void* (*m_pfnFind)(const K_String& name) = nullptr;
    int (*m_pfnStore)(const K_String& name, void* pResource) = nullptr;
    void (*m_pfnRemove)(void* pResource) = nullptr;
};
NameHooks g_NameHooks;

K_TextureHandle FindByName(const K_String& name, int) {
    return g_NameHooks.m_pfnFind ? static_cast<K_TextureHandle>(g_NameHooks.m_pfnFind(name))
                                 : nullptr;
}

void StoreByName(const K_String& name, K_TextureHandle handle, int) {
    if (g_NameHooks.m_pfnStore) g_NameHooks.m_pfnStore(name, handle);
}

void RemoveByHandle(K_TextureHandle handle, int) {
    if (g_NameHooks.m_pfnRemove) g_NameHooks.m_pfnRemove(handle);
}

// The current directory, put back by the destructor whatever path the load took.
class CurrentDirectoryGuard {
public:
    CurrentDirectoryGuard() { m_Saved = K_GetCurrentDirectory(m_Path, K_MaxPathUnits); }
    ~CurrentDirectoryGuard() {
        // Nothing is restored if the directory could not be read at the start; an empty saved path
        // is put back as the root.
        if (m_Saved) K_SetCurrentDirectory(m_Path[0] ? m_Path : u"\\");
    }
    // A copy would restore the directory a second time, at the end of its own life.
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

private:
    char16_t m_Path[K_MaxPathUnits];
    int m_Saved;
};

} // namespace texture_mgr

void K_TextureMgr::Init(unsigned side) {
    // Handles left from an earlier start go first, so that no record outlives its handle.
    ReleaseAll();
    m_ProgramDirectory.SetToProgramDirectory();
    Folder.Clear();
    // SetScratchSize only grows, so the old buffers must go first for a smaller side to take
    // effect. With side 0 none are allocated until a later call needs them.
    FreeScratch();
    SetScratchSize(side);
}

void K_TextureMgr::Shutdown() {
    ReleaseAll();
    FreeScratch();
}

void K_TextureMgr::ReleaseAll() {
    while (K_TextureHandle head = m_Handles.GetHeadNode()) {
        if (IsValid(head))
            ReleaseHandle(head);
        else
            Unlink(head);
    }
}

int K_TextureMgr::SetScratchSize(unsigned side) {
    if (side == 0) return 0;
    if (side <= m_ScratchSide) return 1;
    FreeScratch();
    // Widening before the multiplication keeps the product in size_t. A side of 256 gives 256 *
    // 256 * 4 = 262144 bytes for each buffer.
    const size_t bytes = size_t(side) * side * 4;
    m_pScratchBytes = static_cast<uint8_t*>(K_Alloc(bytes));
    m_pScratchPixels = static_cast<uint32_t*>(K_Alloc(bytes));
    m_ScratchSide = side;
    return 1;
}

int K_TextureMgr::SetDdsExtension(int on) {
    const int previous = m_DdsExtension;
    m_DdsExtension = on;
    return previous;
}

K_TextureHandle K_TextureMgr::Load(const K_String& name, int flags) {
    if (name.IsEmpty()) return nullptr;
    K_String fileName = name;
    if (m_DdsExtension) {
        fileName.RemoveExtension();
        fileName += ".dds";
    }
    // The game's name tables list file names with their extensions ("Rock.tga"), so the hooks
    // get the name as requested: without its extension no table row could ever match.
    const K_String& hookName = name;
    if (m_pfnLoadHook) {
        // A handle found by the hook is returned as it is: no node is added, the back end is not
        // called and the post-load hook does not run.
        K_TextureHandle found = m_pfnLoadHook(hookName, 0);
        if (found) return found;
    }
    // The node is linked before the back end runs because its address is the handle, which IsValid
    // later compares with the record's m_pOwner.
    K_TextureHandle handle = m_Handles.AddTail(K_TextureHolder{nullptr});
    K_TextureHandle existing = nullptr;
    RasterResult result;
    {
        // The inner scope ends before Finish, so the post-load hook already runs with the caller's
        // directory restored.
        texture_mgr::CurrentDirectoryGuard guard;
        K_String folder;
        const K_String* pFolder = nullptr;
        if (!fileName.IsAbsolutePath()) {
            if (Folder.IsEmpty()) {
                K_SetCurrentDirectory(m_ProgramDirectory.GetWide());
            } else {
                // A relative Folder is entered in two steps, first the program directory and then
                // Folder, so the result does not depend on the caller's current directory.
                if (!Folder.IsAbsolutePath()) K_SetCurrentDirectory(m_ProgramDirectory.GetWide());
                K_SetCurrentDirectory(Folder.GetWide());
            }
            folder.SetToCurrentDirectory(0);
            pFolder = &folder;
        }
        result = TextureBackEnd.Load(handle, &existing, fileName, pFolder, flags);
    }
    return Finish(handle, result, existing, hookName);
}

K_TextureHandle K_TextureMgr::Create(const K_String& name, TextureFillCallback pfnFill,
                                     void* pUserData, int flags) {
    if (name.IsEmpty()) return nullptr;
    if (m_pfnLoadHook) {
        K_TextureHandle found = m_pfnLoadHook(name, 0);
        if (found) return found;
    }
    K_TextureHandle handle = m_Handles.AddTail(K_TextureHolder{nullptr});
    K_TextureHandle existing = nullptr;
    const RasterResult result =
        TextureBackEnd.Create(handle, &existing, name, pfnFill, pUserData, flags);
    return Finish(handle, result, existing, name);
}

K_TextureHandle K_TextureMgr::Finish(K_TextureHandle handle, RasterResult result,
                                     K_TextureHandle existing, const K_String& hookName) {
    // Result 2 means the back end supplied another handle through existing, so the new node is
    // dropped and the post-load hook is skipped. Result 1 keeps the new node; anything else drops
    // it and yields null.
    if (result == 2) {
        Unlink(handle);
        return existing;
    }
    if (result == 1) {
        if (m_pfnPostLoadHook) m_pfnPostLoadHook(hookName, handle, 0);
        return handle;
    }
    Unlink(handle);
    return nullptr;
}

void K_TextureMgr::Unlink(K_TextureHandle handle) {
    // A released node keeps no record, so a stale handle is recognised as one.
    handle->m_Data.record = nullptr;
    m_Handles.Remove(handle);
}

int K_TextureMgr::Release(K_TextureHandle handle) {
    // The hook runs before the checks, so it must accept null and already released handles. For a
    // live handle the record is still attached at this point.
    if (m_pfnPreReleaseHook) m_pfnPreReleaseHook(handle, 0);
    if (m_Handles.GetCount() == 0 || !handle) return 1;
    if (!IsValid(handle)) return 1; // already released: nothing left to release
    // On a back-end failure the node stays linked with its record, so the handle remains valid and
    // the release can be tried again.
    if (!TextureBackEnd.Release(handle->m_Data.record)) return 0;
    Unlink(handle);
    return 1;
}

void K_TextureMgr::ReleaseGroup(int tag) {
    K_TextureHandle node = m_Handles.GetHeadNode();
    while (node) {
        // The successor is taken first because ReleaseHandle may remove this node from the list.
        K_TextureHandle next = node->m_pNext;
        if (TextureBackEnd.GetGroup(node->m_Data.record) == tag) ReleaseHandle(node);
        node = next;
    }
}

int K_TextureMgr::ReleaseHandle(K_TextureHandle handle) {
    if (m_pfnPreReleaseHook) m_pfnPreReleaseHook(handle, 0);
    if (!IsValid(handle)) return 1;
    if (!TextureBackEnd.Release(handle->m_Data.record)) return 0;
    Unlink(handle);
    return 1;
}

int K_TextureMgr::SetGroup(int tag) {
    const int previous = m_Group;
    m_Group = tag;
    return previous;
}

int K_TextureMgr::GetGroup() {
    return m_Group;
}

TextureRecord* K_TextureMgr::GetTexture(K_TextureHandle handle) {
    return IsValid(handle) ? handle->m_Data.record : nullptr;
}

int K_TextureMgr::IsValid(K_TextureHandle handle) {
    // The owner test also rejects a node whose record belongs to a different handle.
    return handle && handle->m_Data.record && handle->m_Data.record->m_pOwner == handle;
}

RasterResult K_TextureMgr::BindToStage(K_TextureHolder* pHolder, uint32_t stage) {
    // A null holder is passed on as a null record, and the back end decides what that does to the
    // stage.
    return TextureBackEnd.Bind(pHolder ? pHolder->record : nullptr, stage);
}

RasterResult K_TextureMgr::UploadPixels(TextureRecord* pRecord, uint32_t* pPixels) {
    return TextureBackEnd.Upload(pRecord, pPixels);
}

RasterResult K_TextureMgr::CaptureScreen(TextureRecord* pRecord, uint32_t* pPixels,
                                         const TextureRect* pRect) {
    return TextureBackEnd.CaptureBackBuffer(pRecord, pPixels, pRect);
}

RasterResult K_TextureMgr::ReadTga(const K_String& name, TextureDesc* pOut) {
    K_File file;
    TgaInfo info;
    if (!pOut || !file.Open(name.GetWide()) || !TgaFile::ReadHeader(file, info)) return kRasterFail;
    // The buffers are square, so the longer side decides: a 300 x 200 image needs side 300.
    // Buffers that are already large enough are reused.
    SetScratchSize(info.width > info.height ? info.width : info.height);
    if (!m_pScratchBytes || !file.Read(m_pScratchBytes, uint32_t(info.pixelBytes), 1))
        return kRasterFail;
    TgaFile::ConvertRows(info, m_pScratchBytes, m_pScratchPixels);
    pOut->m_Name = name;
    pOut->m_Width = info.width;
    pOut->m_Height = info.height;
    pOut->m_Format = info.formatCode;
    pOut->m_BitDepth = int(info.bitsPerPixel);
    pOut->m_Alpha = info.alpha;
    // The pixels are lent, not copied: they stay usable only until the next ReadTga overwrites
    // them or the scratch buffers are freed or grown. On failure pOut is left untouched.
    pOut->m_pPixels = m_pScratchPixels;
    return kRasterOk;
}

void K_TextureMgr::SetHooks(LoadHook pfnLoad, PostLoadHook pfnPostLoad,
                            PreReleaseHook pfnPreRelease) {
    m_pfnLoadHook = pfnLoad;
    m_pfnPostLoadHook = pfnPostLoad;
    m_pfnPreReleaseHook = pfnPreRelease;
}

void K_TextureMgr::GetHooks(LoadHook* pLoad, PostLoadHook* pPostLoad, PreReleaseHook* pPreRelease) {
    if (pLoad) *pLoad = m_pfnLoadHook;
    if (pPostLoad) *pPostLoad = m_pfnPostLoadHook;
    if (pPreRelease) *pPreRelease = m_pfnPreReleaseHook;
}

void K_TextureMgr::SetNameHooks(void* (*pfnFind)(const K_String& name),
                                int (*pfnStore)(const K_String& name, void* pResource),
                                void (*pfnRemove)(void* pResource)) {
    texture_mgr::g_NameHooks.m_pfnFind = pfnFind;
    texture_mgr::g_NameHooks.m_pfnStore = pfnStore;
    texture_mgr::g_NameHooks.m_pfnRemove = pfnRemove;
    // An adapter is installed only where a name hook was given; a null one clears that texture
    // hook. This replaces whatever SetHooks had set before.
    SetHooks(pfnFind ? texture_mgr::FindByName : nullptr,
             pfnStore ? texture_mgr::StoreByName : nullptr,
             pfnRemove ? texture_mgr::RemoveByHandle : nullptr);
}

unsigned K_TextureMgr::GetScratchSize() {
    return m_ScratchSide;
}

uint32_t K_TextureMgr::GetCount() {
    return m_Handles.GetCount();
}

void K_TextureMgr::FreeScratch() {
    K_Free(m_pScratchBytes);
    K_Free(m_pScratchPixels);
    m_pScratchBytes = nullptr;
    m_pScratchPixels = nullptr;
    // Zeroing the side makes the next SetScratchSize allocate again instead of taking its early
    // return.
    m_ScratchSide = 0;
}
