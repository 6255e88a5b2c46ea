#pragma once
// K_TextureMgr: the engine's one entry point for textures. Callers ask by file name (or by name
// and a fill callback) and get a handle, a node of the manager's list shared by every user of the
// name; the back end (D3D7Texture, through TextureBackEnd) counts the extra users. The manager
// resolves folders, can swap extensions for ".dds", lets the game's hooks answer first, tags
// textures with the current group and owns the scratch image TGA files are decoded into.
// Started by Rasterizer::Init, emptied by Rasterizer::Shutdown. Main thread only.
#include "K_Rasterizer/D3D7Texture.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

class K_TextureMgr {
public:
    // The game's hooks (none by default). The load hook is asked before anything is loaded and a
    // handle it returns is handed out as it is; the post-load hook hears of every texture the
    // back end really made; the pre-release hook hears of every release. Names are given
    // without their extension; the last argument is always 0.
    using LoadHook = K_TextureHandle (*)(const K_String& name, int reserved);
    using PostLoadHook = void (*)(const K_String& name, K_TextureHandle handle, int reserved);
    using PreReleaseHook = void (*)(K_TextureHandle handle, int reserved);

    // Folder for names that are not absolute; a relative folder is taken from the program
    // directory. Callers set it before loading.
    static K_String Folder;

    static void Init(unsigned side); // side of the scratch image (the rasterizer passes 256)
    static void Shutdown();
    static int SetScratchSize(unsigned side); // grows only; 0 for side 0
    static int SetDdsExtension(int on);       // previous setting

    // Null for an empty name or a failed load (no handle is left behind).
    static K_TextureHandle Load(const K_String& name, int flags);
    static K_TextureHandle Create(const K_String& name, TextureFillCallback pfnFill,
                                  void* pUserData, int flags);
    // 1 when the texture is gone (or there was nothing to release), 0 while other users remain.
    static int Release(K_TextureHandle handle);
    static void ReleaseGroup(int tag);
    static int ReleaseHandle(K_TextureHandle handle);
    static int SetGroup(int tag); // previous tag
    static int GetGroup();

    static TextureRecord* GetTexture(K_TextureHandle handle); // null for a null or stale handle
    static int IsValid(K_TextureHandle handle);
    static RasterResult BindToStage(K_TextureHolder* pHolder, uint32_t stage);
    static RasterResult UploadPixels(TextureRecord* pRecord, uint32_t* pPixels); // 0 ok
    static RasterResult CaptureScreen(TextureRecord* pRecord, uint32_t* pPixels,
                                      const TextureRect* pRect);

    // Decodes a TGA file into the scratch image: the description gets the size, format code,
    // bit depth, alpha flag and the scratch pixels (valid until the next read). 0 or E_FAIL.
    static RasterResult ReadTga(const K_String& name, TextureDesc* pOut);

    static void SetHooks(LoadHook pfnLoad, PostLoadHook pfnPostLoad, PreReleaseHook pfnPreRelease);
    // The three hooks as installed, for a caller that sets them aside around a load.
    static void GetHooks(LoadHook* pLoad, PostLoadHook* pPostLoad, PreReleaseHook* pPreRelease);
    // The game's resource-name hooks (find a name's resource, store one for a name, remove one)
    // installed as the three hooks: any struct with m_pfnFind, m_pfnStore and m_pfnRemove of
    // those shapes, so the game's installer can be this function as it stands. Null removes them.
    template <class NameHooks> static void InstallNameHooks(const NameHooks* pHooks) {
        if (!pHooks) {
            SetNameHooks(nullptr, nullptr, nullptr);
            return;
        }
        SetNameHooks(pHooks->m_pfnFind, pHooks->m_pfnStore, pHooks->m_pfnRemove);
    }
    static void SetNameHooks(void* (*pfnFind)(const K_String& name),
                             int (*pfnStore)(const K_String& name, void* pResource),
                             void (*pfnRemove)(void* pResource));

    static unsigned GetScratchSize();
    static uint32_t GetCount(); // handles in the list

private:
    static void FreeScratch();
    static void ReleaseAll(); // every handle until the list is empty
    static K_TextureHandle Finish(K_TextureHandle handle, RasterResult result,
                                  K_TextureHandle existing, const K_String& hookName);
    static void Unlink(K_TextureHandle handle);

    static K_List<K_TextureHolder> m_Handles;
    static K_String m_ProgramDirectory;
    static int m_DdsExtension;
    static int m_Group;
    static LoadHook m_pfnLoadHook;
    static PostLoadHook m_pfnPostLoadHook;
    static PreReleaseHook m_pfnPreReleaseHook;
    static unsigned m_ScratchSide;
    static uint8_t* m_pScratchBytes;
    static uint32_t* m_pScratchPixels;
};
