/*
 * Keeps the one list of loaded screens and the resources they share: a vertex buffer, a material,
 * a UV animation cache and a model system. Loading a path that is already in the list returns the
 * same handle and raises its count, and releasing lowers that count until the screen can be
 * destroyed. InitUi builds the shared resources after tearing down whatever was there, so screens
 * loaded before it do not survive it. Handles are nodes of the list, and public calls that take
 * one look it up there first.
 */
#include "screens/ScreenManager.h"

#include "screens/ScreenControlSet.h"

#include "effects/UvAnimCache.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "models/ModelSystem.h"
#include "platform/Clipboard.h"
#include "screens/K_Screen.h"
#include "screens/ScreenSprite.h"

#include <memory>
#include <vector>

// File-local state; named so that the unity build keeps it apart from other files'.
namespace screen_manager {

constexpr uint32_t kScreenVertexFormat = 324;
constexpr uint32_t kScreenVertexCount = 2000;
// In bytes: 64 << 20 is 67108864, and a file of exactly that size still passes.
constexpr uint32_t kLargestLayout = 64u << 20;

struct State {
    // The list holds raw pointers and owns the screens; Destroy frees both the screen and its
    // node.
    K_List<K_Screen*> m_Screens{32, 32};
    // Stamped on each newly loaded screen as its owner.
    int32_t m_Tag = -1;
    VertexBufferHandle m_VertexBuffer = nullptr;
    MaterialHandle m_Material = nullptr;
    std::unique_ptr<UvAnimCache> m_UvAnims;
    // The model system is given pointers to these two, so they must outlive it.
    K_Random m_First, m_Second;
    std::unique_ptr<ModelSystem> m_Models;
};

State& Get() {
    static State s_State;
    return s_State;
}

// The handle is only compared with the nodes, never dereferenced, so callers can pass one that has
// left the list.
ScreenHandle Find(ScreenHandle handle) {
    if (!handle) return nullptr;
    for (auto* node = Get().m_Screens.GetHeadNode(); node; node = node->m_pNext)
        if (node == handle) return node;
    return nullptr;
}

void Destroy(ScreenHandle handle) {
    delete handle->m_Data;
    Get().m_Screens.Remove(handle);
}

// Takes the material out of use before releasing it, so that drawing code is not left with a
// pointer to it. Works on a half-built pair too, which CreateScreenBuffers relies on when one of
// the two fails.
void ReleaseBuffers() {
    State& s = Get();
    SetScreenMaterial(nullptr);
    if (s.m_Material) MaterialCache::Release(s.m_Material);
    s.m_Material = nullptr;
    if (s.m_VertexBuffer) VertexBuffer::Release(s.m_VertexBuffer);
    s.m_VertexBuffer = nullptr;
}

} // namespace screen_manager

ScreenHandle LoadScreen(const K_String& path) {
    screen_manager::State& s = screen_manager::Get();
    // A shared screen keeps the owner tag of its first load, because this path returns before the
    // tag is set.
    if (ScreenHandle loaded = FindScreenByName(path)) {
        ++loaded->m_Data->m_RefCount;
        return loaded;
    }
    const char16_t* wide = path.GetWide();
    uint32_t size = 0;
    if (!wide || !K_GetFileSize32(wide, size)) {
        K_ReportRefusal(path, "the layout cannot be opened", -1);
        return nullptr;
    }
    if (size > screen_manager::kLargestLayout) {
        K_ReportRefusal(path, "the layout is larger than any screen needs", -1);
        return nullptr;
    }
    // At least one byte, so that data() is a real pointer for an empty file as well.
    std::vector<uint8_t> bytes(size ? size : 1);
    if (K_ReadWholeFile(wide, bytes.data(), size) != size) {
        K_ReportRefusal(path, "the layout cannot be read", -1);
        return nullptr;
    }
    K_Screen* screen = new K_Screen();
    // The screen joins the list before it loads, so a failed load is undone by the same Destroy as
    // any other.
    ScreenHandle handle = s.m_Screens.AddTail(screen);
    if (!screen->Load(bytes.data(), size, path)) {
        screen_manager::Destroy(handle);
        return nullptr;
    }
    screen->m_OwnerTag = s.m_Tag;
    return handle;
}

// Null means the handle was not in the list. With a count of 1, the first call lowers it to 0 and
// the second destroys the screen; the handle returned then only signals success and must not be
// dereferenced.
ScreenHandle ReleaseScreen(ScreenHandle handle) {
    if (!screen_manager::Find(handle)) return nullptr;
    K_Screen* screen = handle->m_Data;
    if (screen->m_RefCount) {
        --screen->m_RefCount;
        return handle;
    }
    screen_manager::Destroy(handle);
    return handle;
}

// Destroys the screens whatever their count, so handles still held to them become invalid.
void ReleaseScreensByTag(int32_t tag) {
    for (auto* node = screen_manager::Get().m_Screens.GetHeadNode(); node;) {
        // Read before Destroy, which removes the node.
        auto* next = node->m_pNext;
        if (node->m_Data->m_OwnerTag == tag) screen_manager::Destroy(node);
        node = next;
    }
}

K_Screen* GetScreen(ScreenHandle handle) {
    ScreenHandle found = screen_manager::Find(handle);
    return found ? found->m_Data : nullptr;
}

ScreenHandle FindScreenByName(const K_String& path) {
    for (auto* node = screen_manager::Get().m_Screens.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data->m_Name.IsEqual(path)) return node;
    return nullptr;
}

// Returns the previous tag so that a caller can put it back after its own loads.
int32_t SetScreenTag(int32_t tag) {
    const int32_t previous = screen_manager::Get().m_Tag;
    screen_manager::Get().m_Tag = tag;
    return previous;
}

uint32_t GetLoadedScreenCount() {
    return screen_manager::Get().m_Screens.GetCount();
}

void InvalidateScreenLayouts() {
    for (auto* node = screen_manager::Get().m_Screens.GetHeadNode(); node; node = node->m_pNext) {
        node->m_Data->m_LastWidth = 0;
        node->m_Data->m_LastHeight = 0;
    }
}

// Can be called again to rebuild the pair: the old one is released first, even when the call then
// fails.
bool CreateScreenBuffers() {
    screen_manager::State& s = screen_manager::Get();
    screen_manager::ReleaseBuffers();
    if (!Rasterizer::IsReady()) return false; // no device to make the buffer on
    K_String name;
    name.SetNarrow("ScreenVertexBuffer");
    s.m_VertexBuffer = VertexBuffer::Create(name, screen_manager::kScreenVertexFormat,
                                            screen_manager::kScreenVertexCount, 0, nullptr, nullptr, 0);
    name.SetNarrow("K_Screen_Material");
    s.m_Material = MaterialCache::FindOrLoad(name, nullptr, 0);
    K_Material* material = MaterialCache::GetMaterial(s.m_Material);
    if (!s.m_VertexBuffer || !material) {
        screen_manager::ReleaseBuffers();
        return false;
    }
    SetScreenMaterial(material);
    return true;
}

bool InitUi(const K_String& modelsFolder) {
    screen_manager::State& s = screen_manager::Get();
    ShutdownUi();
    if (!CreateScreenBuffers()) return false;
    // The built control types, unless others (a test's) are installed.
    if (ScreenControlTypes* installed = SetScreenControlTypes(&GetScreenControlSet()))
        SetScreenControlTypes(installed);
    s.m_UvAnims = std::make_unique<UvAnimCache>();
    SetInterfaceUvAnimCache(s.m_UvAnims.get());
    s.m_Models = std::make_unique<ModelSystem>();
    const char16_t* folder = modelsFolder.GetWide();
    if (!folder || !K_CreateDirectoryPath(folder) ||
        !s.m_Models->Init(&s.m_First, &s.m_Second, modelsFolder, 0)) {
        K_ReportRefusal(modelsFolder, "the interface model system cannot start", -1);
        ShutdownUi();
        return false;
    }
    return true;
}

// Screens go first, while the models, cache and material they may use still exist. The cache is
// unregistered before it is freed. Installed control types and the current tag stay as they are.
void ShutdownUi() {
    screen_manager::State& s = screen_manager::Get();
    while (ScreenHandle node = s.m_Screens.GetHeadNode()) screen_manager::Destroy(node);
    if (s.m_Models) s.m_Models->Shutdown();
    s.m_Models.reset();
    SetInterfaceUvAnimCache(nullptr);
    s.m_UvAnims.reset();
    screen_manager::ReleaseBuffers();
}

ModelSystem* GetUiModelSystem() {
    return screen_manager::Get().m_Models.get();
}

void CopyTextToClipboard(const K_String& text) {
    const char* narrow = text.GetNarrow();
    platform::SetClipboardText(narrow ? narrow : "");
}

// Leaves the text unchanged when the clipboard cannot be read or is empty; otherwise replaces all
// of it.
void PasteTextFromClipboard(K_String& text) {
    std::string pasted;
    if (!platform::GetClipboardText(&pasted) || pasted.empty()) return;
    text.SetNarrow(pasted.c_str());
}
