#pragma once
// Animated textures: the ".uva" descriptor of a flip-book texture (frame grid, speed, order),
// the computation of a frame's corners, and the reference-counted cache descriptors are loaded
// into by name. Caches belong to their owners (two global ones made at start-up, the screens'
// own); descriptors live in their cache until their last reference is released.
#include "K_Rasterizer/D3D7Texture.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"

#include <cstdint>

struct UvCorner {
    float u = 0.0f;
    float v = 0.0f;
};

class UvAnimDesc {
public:
    // The fixed block after the version word. Versions 2 and later add the texture name, 3 and
    // later the rotation; the version is not otherwise checked.
    static constexpr uint32_t kBlockSize = 48;

    // Fills the stored fields from a whole file's bytes (name, reference count, category and
    // texture are left alone); textureName gets the stored texture name (versions 2 and later).
    // 1 done, 0 refused with the reason in *pWhy and the descriptor unchanged.
    int ReadFrom(const uint8_t* bytes, uint64_t size, K_String& textureName, K_RefusalReason* pWhy);
    // The four corners of frame n (triangle frames: three, corner 3 untouched).
    void GetFrameUVs(uint32_t frame, UvCorner corners[4]) const;

    K_String m_Name;
    uint32_t m_Version = 0; // as read, so the data tool can write the file back
    uint32_t m_FrameCount = 1;
    uint32_t m_Columns = 1;
    float m_UGap = 0.0f;
    float m_VGap = 0.0f;
    uint8_t m_PlayMode = 0;
    uint8_t m_Padding[3] = {}; // stored, never used
    uint32_t m_TriangleFrames = 0;
    float m_SecondsPerFrame = 0.0f;
    float m_UOrigin = 0.0f;
    float m_VOrigin = 0.0f;
    float m_CellWidth = 1.0f;
    float m_CellHeight = 1.0f;
    uint32_t m_RefCount = 0;
    int32_t m_Category = -1;
    uint32_t m_StartMode = 0;
    uint32_t m_Rotation = 0;
    K_TextureHandle m_Texture = nullptr;
};

using UvAnimHandle = K_List<UvAnimDesc>::Node*;

class UvAnimCache {
public:
    // The game's resource-name hooks: asked before a file is read (a handle it knows is handed
    // out), told of every descriptor loaded, and told when one goes. Installed together.
    using PreloadHook = void* (*)(const K_String& name);
    using PostloadHook = int (*)(const K_String& name, void* pHandle);
    using ReleaseHook = void (*)(void* pHandle);

    UvAnimCache();
    ~UvAnimCache();
    UvAnimCache(const UvAnimCache&) = delete;
    UvAnimCache& operator=(const UvAnimCache&) = delete;

    uint8_t* SetScratchSize(uint32_t size);
    UvAnimDesc* GetDescriptor(UvAnimHandle handle) const; // null when not a node of this cache
    void Release(UvAnimHandle handle);
    void ReleaseCategory(int32_t category);
    void ReleaseAll();
    static int32_t SetCategory(int32_t category); // the previous stamp

    uint32_t GetCount() const { return m_Descs.GetCount(); }
    uint32_t GetScratchSize() const { return m_ScratchSize; }

    // Any struct with m_pfnFind, m_pfnStore and m_pfnRemove of the hooks' shapes (the resource
    // name tables' GetUvaNameHooks); null removes all three.
    template <class NameHooks> static void InstallNameHooks(const NameHooks* pHooks) {
        if (!pHooks) {
            SetHooks(nullptr, nullptr, nullptr);
            return;
        }
        SetHooks(pHooks->m_pfnFind, pHooks->m_pfnStore, pHooks->m_pfnRemove);
    }
    static void SetHooks(PreloadHook pfnPreload, PostloadHook pfnPostload, ReleaseHook pfnRelease);

private:
    friend UvAnimHandle LoadUvAnimation(UvAnimCache& cache, const K_String& name);
    void Remove(UvAnimHandle handle);

    K_List<UvAnimDesc> m_Descs;
    uint8_t* m_pScratch = nullptr;
    uint32_t m_ScratchSize = 0;
};

// Loads or shares the descriptor of a ".uva" file; 0 when it cannot be read or is refused.
UvAnimHandle LoadUvAnimation(UvAnimCache& cache, const K_String& name);
