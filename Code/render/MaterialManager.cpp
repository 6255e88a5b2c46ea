/*
 * Keeps one texture and one material per id, loaded on demand. GetMaterialData calls Load for an
 * empty entry, and Load finds the row, builds the path and joins the two through the material
 * record. The manager owns the handles and callers only borrow the record pointer.
 */
#include "render/MaterialManager.h"

#include "K_Rasterizer/K_Material.h"
#include "database/DatLoader.h"
#include "k_standard/K_String.h"
#include "world/GlobalSlot.h"

MaterialManager::MaterialManager() : m_pDatabase(nullptr) {
    for (int32_t i = 0; i < kMaterialCount; ++i) {
        m_Textures[i] = nullptr;
        m_Materials[i] = nullptr;
        m_pRecords[i] = nullptr;
    }
}

MaterialManager::~MaterialManager() {
    Clear();
}

K_Material* MaterialManager::GetMaterialData(int32_t id) {
    if (id < 0 || id >= kMaterialCount) return nullptr;
    // An id without a row, or a request before SetDatabase, gives null; the entry stays empty, so
    // the next request tries again.
    if (!m_pRecords[id]) Load(id);
    return m_pRecords[id];
}

int MaterialManager::IsLoaded(int32_t id) const {
    return id >= 0 && id < kMaterialCount && m_pRecords[id] != nullptr;
}

int MaterialManager::Load(int32_t id) {
    if (id < 0 || id >= kMaterialCount) return 0;
    const Data_Materials* pRow = m_pDatabase ? m_pDatabase->FindMaterialsRecord(id) : nullptr;
    // Returns before anything is released, so an entry already loaded survives a failed lookup.
    if (!pRow) return 0;
    K_String path;
    path.SetToProgramDirectory();
    path.AddTrailingBackslash();
    path += u"Textures\\";
    path += pRow->m_Folder;
    path.AddTrailingBackslash();
    path += pRow->m_FileName;
    // A second load of an id keeps nothing of the first.
    if (m_pRecords[id]) {
        K_TextureMgr::Release(m_Textures[id]);
        MaterialCache::Release(m_Materials[id]);
    }
    m_Materials[id] = MaterialCache::FindOrLoad(path, nullptr, 0);
    m_Textures[id] = K_TextureMgr::Load(path, 1024);
    m_pRecords[id] = MaterialCache::GetMaterial(m_Materials[id]);
    // The record is null when the cache has no material to give; the texture handle is still kept
    // and Clear releases it.
    if (m_pRecords[id]) m_pRecords[id]->SetTexture(m_Textures[id]);
    return 1;
}

// No borrowers are counted: one call empties the entry for everyone holding the pointer, and the
// next GetMaterialData loads it afresh.
void MaterialManager::ReleaseMaterial(K_Material* pRecord) {
    if (!pRecord) return;
    for (int32_t i = 0; i < kMaterialCount; ++i) {
        if (m_pRecords[i] != pRecord) continue;
        K_TextureMgr::Release(m_Textures[i]);
        MaterialCache::Release(m_Materials[i]);
        m_Textures[i] = nullptr;
        m_Materials[i] = nullptr;
        m_pRecords[i] = nullptr;
        return;
    }
}

void MaterialManager::Clear() {
    for (int32_t i = 0; i < kMaterialCount; ++i) {
        // Each handle is tested by itself, not through the record, because an entry can hold a
        // texture without a record.
        if (m_Textures[i]) K_TextureMgr::Release(m_Textures[i]);
        if (m_Materials[i]) MaterialCache::Release(m_Materials[i]);
        m_Textures[i] = nullptr;
        m_Materials[i] = nullptr;
        m_pRecords[i] = nullptr;
    }
}

namespace material_manager_globals {
GlobalSlot<MaterialManager> sMaterialManager;
void BuildMaterialManager() {
    BuildGlobalSlot<MaterialManager, sMaterialManager>();
}
void DestroyMaterialManager() {
    DestroyGlobalSlot<MaterialManager, sMaterialManager>();
}
} // namespace material_manager_globals

// constinit has the compiler insist that the reference is bound before any dynamic initialisation,
// so other static initialisers never find it unbound.
constinit MaterialManager& gMaterialManager = material_manager_globals::sMaterialManager.m_Object;
