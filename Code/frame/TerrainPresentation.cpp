/*
 * Gives the terrain its drawing side: tile textures, the ground and water materials, the water
 * pattern, a light, the level's texture archive and a sphere visibility test. Installing stores
 * the level-of-detail number and hands Terrain a table of three functions, through which it calls
 * back here. What the level load hook obtains is held in one shared state, so there is one set at
 * a time, and loading another level replaces it.
 */
#include "frame/TerrainPresentation.h"

#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_Archive.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_SortedStringTable.h"
#include "world/Terrain.h"

namespace kterrain_presentation {

constexpr int kTileTextureFlags = 0x440;
constexpr int kWaterPatternFlags = 0x400;

struct State {
    uint32_t globalLod = 0;
    MaterialHandle ground = nullptr;
    MaterialHandle water = nullptr;
    K_TextureHandle waterPattern = nullptr;
    LightHandle light = nullptr;
    K_ArchiveNode* pArchive = nullptr;
};
State s_State;

// Texture loads look in the program folder's "Textures" folder; the folder is put back after.
K_TextureHandle LoadTexture(const K_String& name, int flags) {
    // A copy, not a reference: the next line overwrites the shared folder, and the old value must
    // outlast the load.
    const K_String folder = K_TextureMgr::Folder;
    K_TextureMgr::Folder.SetNarrow("Textures");
    K_TextureHandle handle = K_TextureMgr::Load(name, flags);
    K_TextureMgr::Folder = folder;
    return handle;
}

// The handle goes straight to the caller and is not kept in the state, so ReleaseLoaded does not
// release tile textures.
K_Texture* LoadTileTexture(const K_String& name) {
    K_String chosen;
    Terrain::GetTileTextureName(name, s_State.globalLod, chosen);
    return reinterpret_cast<K_Texture*>(LoadTexture(chosen, kTileTextureFlags));
}

// Handles are cleared once released, so a second call in a row finds nothing to release.
void ReleaseLoaded() {
    if (s_State.waterPattern) K_TextureMgr::Release(s_State.waterPattern);
    if (s_State.light) K_LightMgr::DestroyLight(s_State.light);
    if (s_State.pArchive) K_ArchiveRegistry::Release(s_State.pArchive);
    // The materials belong to the cache, shared by name: they stay for the next level.
    s_State.waterPattern = nullptr;
    s_State.light = nullptr;
    s_State.pArchive = nullptr;
}

void AfterLoad(Terrain& terrain, const K_SortedStringTable&) {
    K_String name;
    name.SetNarrow("GroundTerMat");
    s_State.ground = MaterialCache::FindOrLoad(name, nullptr, 0);
    name.SetNarrow("WaterTerMat");
    s_State.water = MaterialCache::FindOrLoad(name, nullptr, 0);
    // The archive stays open when the level names the same one.
    K_String path;
    terrain.GetArchivePath(path);
    K_String open;
    K_Archive* pOpen = K_ArchiveRegistry::GetArchive(s_State.pArchive);
    K_String wanted = path;
    wanted.MakeLower();
    // With no archive open the test stops at pOpen. Otherwise GetPath fills the string, the comma
    // expression lowers it in place, and the lowered paths are compared: "Levels\A" matches
    // "levels\a".
    const int same = pOpen && pOpen->GetPath(open) && (open.MakeLower(), open.IsEqual(wanted));
    K_ArchiveNode* pKeep = same ? s_State.pArchive : nullptr;
    s_State.pArchive = nullptr;
    ReleaseLoaded();
    s_State.pArchive =
        pKeep ? pKeep
              : (terrain.m_TextureSetName.GetLength() ? K_ArchiveRegistry::Open(path, 0, 0)
                                                      : nullptr);
    K_String pattern;
    if (terrain.m_WaterPatternName.GetLength())
        pattern = terrain.m_WaterPatternName;
    else
        pattern.SetNarrow("models\\texture\\waterpattern.tga");
    s_State.waterPattern = LoadTexture(pattern, kWaterPatternFlags);
    // The material is shared between levels, so its stage 0 must be pointed at the new pattern
    // after each load.
    if (K_Material* pWater = MaterialCache::GetMaterial(s_State.water))
        pWater->SetStageTexture(0, s_State.waterPattern);
    s_State.light = K_LightMgr::CreateLight();
}

// The rasterizer writes its inside result as a float; any nonzero value, 0.5 as much as 1, becomes
// 1 in pInside, which must not be null.
int TestSphere(const K_Vector3& centre, float radius, int* pInside) {
    float inside = 0.0f;
    const int visible = Rasterizer::TestSphere(&centre, radius, &inside);
    *pInside = inside != 0.0f;
    return visible;
}

// Filled by position: the order must follow the fields of TerrainPresentationHooks.
const TerrainPresentationHooks kHooks = {LoadTileTexture, AfterLoad, TestSphere};

} // namespace kterrain_presentation

void InstallTerrainPresentation(uint32_t globalLod) {
    // Set before the hooks go in, since LoadTileTexture reads it for each name it chooses.
    kterrain_presentation::s_State.globalLod = globalLod;
    Terrain::SetPresentationHooks(&kterrain_presentation::kHooks);
}

void RemoveTerrainPresentation() {
    // Hooks come off first, so Terrain cannot load through them once the resources are released.
    Terrain::SetPresentationHooks(nullptr);
    kterrain_presentation::ReleaseLoaded();
}
