#pragma once
// The game's simple textured materials by Data_Materials id (0..223): the first request for an
// id builds a material showing the row's texture, later requests share it. Decals, status
// meters, ground marks, shadows and object images borrow the records. One global
// (gMaterialManager); entries stay until Clear or ReleaseMaterial.
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"

#include <cstdint>

class DatLoader;
class K_Material;

class MaterialManager {
public:
    static constexpr int32_t kMaterialCount = 224;

    MaterialManager();
    ~MaterialManager(); // Clear

    // Loads the id on first request. Null only for an id outside 0..223 (such an id would index past
    // the tables) or when the material cache has none left.
    K_Material* GetMaterialData(int32_t id);
    int IsLoaded(int32_t id) const;
    // <program folder>\Textures\<row folder>\<row file name>; a missing texture gives the
    // caches' fallbacks, so loading an id in range always makes its entries. 0 outside 0..223.
    int Load(int32_t id);
    void ReleaseMaterial(K_Material* pRecord); // the first entry holding it; null does nothing
    void Clear();

    // The table the rows come from (the game's loader unless a test sets another).
    void SetDatabase(const DatLoader* pLoader) { m_pDatabase = pLoader; }

private:
    K_TextureHandle m_Textures[kMaterialCount];
    MaterialHandle m_Materials[kMaterialCount];
    K_Material* m_pRecords[kMaterialCount];
    const DatLoader* m_pDatabase;
};

extern MaterialManager& gMaterialManager;

namespace material_manager_globals {
void BuildMaterialManager();
void DestroyMaterialManager();
} // namespace material_manager_globals
