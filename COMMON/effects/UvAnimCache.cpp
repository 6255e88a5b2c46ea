#include "effects/UvAnimCache.h"

#include "K_Rasterizer/K_TextureMgr.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"

#include <cstring>

// Named, so that unity builds cannot mix these up with another file's helpers.
namespace uva_file {

constexpr int kTextureLoadFlags = 0x400;

// Shared by every cache: the stamp put on each descriptor loaded and the game's three hooks.
int32_t g_Category = -1;
UvAnimCache::PreloadHook g_pfnPreload = nullptr;
UvAnimCache::PostloadHook g_pfnPostload = nullptr;
UvAnimCache::ReleaseHook g_pfnRelease = nullptr;

uint32_t U32At(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

float F32At(const uint8_t* bytes) {
    const uint32_t bits = U32At(bytes);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace uva_file

int UvAnimDesc::ReadFrom(const uint8_t* bytes, uint64_t size, K_String& textureName,
                         K_RefusalReason* pWhy) {
    using namespace uva_file;
    K_RefusalReason why;
    if (size < 4) {
        why = {"version runs past the end of the file", 0};
    } else if (size < 4 + kBlockSize) {
        why = {"animation block runs past the end of the file", 4};
    }
    if (why.m_Check) {
        if (pWhy) *pWhy = why;
        return 0;
    }
    const uint32_t version = U32At(bytes);
    uint64_t at = 4 + kBlockSize;
    K_String texture;
    uint32_t rotation = 0;
    if (version >= 2) {
        uint64_t used = 0;
        if (!texture.ReadFromMemory(bytes + at, size - at, used)) {
            if (pWhy)
                *pWhy = {"texture name is damaged or runs past the end of the file", int64_t(at)};
            return 0;
        }
        at += used;
    }
    if (version >= 3) {
        if (size - at < 4) {
            if (pWhy) *pWhy = {"rotation runs past the end of the file", int64_t(at)};
            return 0;
        }
        rotation = U32At(bytes + at);
    }

    const uint8_t* block = bytes + 4;
    m_Version = version;
    m_FrameCount = U32At(block);
    m_Columns = U32At(block + 4);
    m_UGap = F32At(block + 8);
    m_VGap = F32At(block + 12);
    m_PlayMode = block[16];
    std::memcpy(m_Padding, block + 17, 3);
    m_TriangleFrames = U32At(block + 20);
    m_SecondsPerFrame = F32At(block + 24);
    m_UOrigin = F32At(block + 28);
    m_VOrigin = F32At(block + 32);
    m_CellWidth = F32At(block + 36);
    m_CellHeight = F32At(block + 40);
    m_StartMode = U32At(block + 44);
    m_Rotation = rotation;
    textureName = texture;
    return 1;
}

void UvAnimDesc::GetFrameUVs(uint32_t frame, UvCorner corners[4]) const {
    // A grid of no columns is read as one column, not a division by zero.
    const uint32_t columns = m_Columns ? m_Columns : 1;
    const float usedWidth = m_CellWidth - m_UGap;
    const float usedHeight = m_CellHeight - m_VGap;
    const uint32_t column = frame % columns;
    const uint32_t row = m_TriangleFrames ? frame / (2 * uint64_t(columns)) : frame / columns;
    const float left = m_CellWidth * float(column) + m_UOrigin;
    const float top = m_VOrigin + m_CellHeight * float(row);
    const float right = left + usedWidth;
    const float bottom = top + usedHeight;
    const UvCorner leftBottom{left, bottom}, rightBottom{right, bottom}, leftTop{left, top},
        rightTop{right, top};

    if (m_TriangleFrames) {
        if (frame % (2 * uint64_t(columns)) < columns) {
            corners[0] = leftBottom;
            corners[1] = rightBottom;
            corners[2] = leftTop;
        } else {
            corners[0] = rightTop;
            corners[1] = leftTop;
            corners[2] = rightBottom;
        }
        return;
    }
    // Slots of (left, bottom), (right, bottom), (left, top), (right, top) per rotation.
    static const uint8_t kSlots[4][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}};
    if (m_Rotation > 3) {
        corners[0] = rightTop; // the stored files know no other rotation; the last point stays
        return;
    }
    const uint8_t* slots = kSlots[m_Rotation];
    corners[slots[0]] = leftBottom;
    corners[slots[1]] = rightBottom;
    corners[slots[2]] = leftTop;
    corners[slots[3]] = rightTop;
}

UvAnimCache::UvAnimCache() : m_Descs(128, 128) {}

UvAnimCache::~UvAnimCache() {
    ReleaseAll();
    K_Free(m_pScratch);
    m_Descs.Release();
}

uint8_t* UvAnimCache::SetScratchSize(uint32_t size) {
    K_Free(m_pScratch);
    m_pScratch = size ? static_cast<uint8_t*>(K_AllocBuffer(size)) : nullptr;
    m_ScratchSize = size;
    return m_pScratch;
}

UvAnimDesc* UvAnimCache::GetDescriptor(UvAnimHandle handle) const {
    if (!handle) return nullptr;
    for (UvAnimHandle node = m_Descs.GetHeadNode(); node; node = node->m_pNext)
        if (node == handle) return &node->m_Data;
    return nullptr;
}

// Every load counts a reference, a hook's answer included, and the descriptor goes (with the
// hook told) only at the last release: particle types and animations keep its pointer until
// they release it, so removing it at the first release would leave theirs dangling.
void UvAnimCache::Release(UvAnimHandle handle) {
    UvAnimDesc* pDesc = GetDescriptor(handle);
    if (!pDesc) return;
    if (pDesc->m_RefCount > 1) {
        --pDesc->m_RefCount;
        return;
    }
    if (uva_file::g_pfnRelease) uva_file::g_pfnRelease(handle);
    Remove(handle);
}

void UvAnimCache::ReleaseCategory(int32_t category) {
    UvAnimHandle node = m_Descs.GetHeadNode();
    while (node) {
        const UvAnimHandle next = node->m_pNext;
        if (node->m_Data.m_Category == category) Release(node);
        node = next;
    }
}

void UvAnimCache::ReleaseAll() {
    while (m_Descs.GetHeadNode()) Release(m_Descs.GetHeadNode());
}

int32_t UvAnimCache::SetCategory(int32_t category) {
    const int32_t previous = uva_file::g_Category;
    uva_file::g_Category = category;
    return previous;
}

void UvAnimCache::SetHooks(PreloadHook pfnPreload, PostloadHook pfnPostload,
                           ReleaseHook pfnRelease) {
    // All three or none: a half set would hand out handles nobody forgets.
    if (!pfnPreload || !pfnPostload || !pfnRelease)
        pfnPreload = nullptr, pfnPostload = nullptr, pfnRelease = nullptr;
    uva_file::g_pfnPreload = pfnPreload;
    uva_file::g_pfnPostload = pfnPostload;
    uva_file::g_pfnRelease = pfnRelease;
}

void UvAnimCache::Remove(UvAnimHandle handle) {
    handle->m_Data = UvAnimDesc(); // frees the name; the texture is not the cache's to release
    m_Descs.Remove(handle);
}

UvAnimHandle LoadUvAnimation(UvAnimCache& cache, const K_String& name) {
    using namespace uva_file;
    if (g_pfnPreload) {
        void* pKnown = g_pfnPreload(name);
        if (pKnown) {
            const UvAnimHandle handle = static_cast<UvAnimHandle>(pKnown);
            if (UvAnimDesc* pDesc = cache.GetDescriptor(handle)) ++pDesc->m_RefCount;
            return handle;
        }
    } else {
        for (UvAnimHandle node = cache.m_Descs.GetHeadNode(); node; node = node->m_pNext) {
            if (node->m_Data.m_Name.IsEqual(name)) {
                ++node->m_Data.m_RefCount;
                return node;
            }
        }
    }

    if (!name.GetWide()) return nullptr;
    K_File file;
    if (!file.OpenInMemory(name.GetWide(), cache.m_pScratch, cache.m_ScratchSize)) return nullptr;
    uint32_t size = 0;
    file.GetSize32(size);
    // Without a scratch buffer the file holds its own copy: read it out into one of ours.
    uint8_t* pBytes = cache.m_pScratch;
    if (!pBytes) {
        pBytes = static_cast<uint8_t*>(K_AllocBuffer(size));
        if (!file.Read(pBytes, size, 1)) size = 0;
    }
    file.Close();
    UvAnimDesc loaded;
    K_String textureName;
    K_RefusalReason why;
    const int read = loaded.ReadFrom(pBytes, size, textureName, &why);
    if (pBytes != cache.m_pScratch) K_Free(pBytes);
    if (!read) {
        K_ReportRefusal(name, why);
        return nullptr;
    }
    loaded.m_Name = name;
    loaded.m_RefCount = 1;
    loaded.m_Category = g_Category;
    if (!textureName.IsEmpty()) {
        K_String path;
        name.GetDirectory(path, 1);
        path += textureName;
        loaded.m_Texture = K_TextureMgr::Load(path, kTextureLoadFlags);
    }
    const UvAnimHandle handle = cache.m_Descs.AddTail(loaded);
    if (g_pfnPostload) g_pfnPostload(name, handle);
    return handle;
}
