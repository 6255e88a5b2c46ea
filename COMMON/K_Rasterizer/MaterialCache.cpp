#include "K_Rasterizer/MaterialCache.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"

#include <new>

K_String MaterialCache::Folder;

// Named, so that unity builds cannot mix these up with another file's helpers.
namespace mat_cache {

K_Material* s_pPool = nullptr;
K_List<K_Material*> s_FreeList;
K_List<K_Material*> s_InUseList;
// The in-use node of each pool material (null while it is free). Handles are list nodes that
// callers keep; this is what tells a live handle from one that was released, so releasing a
// material twice cannot link a node into both lists.
MaterialHandle* s_pNodeOf = nullptr;

K_Material* MaterialOf(MaterialHandle handle) {
    if (!handle || !s_pPool) return nullptr;
    K_Material* material = handle->m_Data;
    if (material < s_pPool || material >= s_pPool + kMaterialPoolSize) return nullptr;
    return s_pNodeOf[material - s_pPool] == handle ? material : nullptr;
}

} // namespace mat_cache

void MaterialCache::Init() {
    Shutdown();
    mat_cache::s_FreeList.Init(kMaterialPoolSize, 0);
    mat_cache::s_InUseList.Init(kMaterialPoolSize, 0);
    mat_cache::s_pPool = static_cast<K_Material*>(K_Alloc(sizeof(K_Material) * kMaterialPoolSize));
    mat_cache::s_pNodeOf =
        static_cast<MaterialHandle*>(K_AllocZeroed(kMaterialPoolSize, sizeof(MaterialHandle)));
    for (uint32_t i = 0; i < kMaterialPoolSize; ++i) {
        new (&mat_cache::s_pPool[i]) K_Material;
        mat_cache::s_FreeList.AddTail(&mat_cache::s_pPool[i]);
    }
    Folder.Clear();
}

void MaterialCache::Shutdown() {
    if (mat_cache::s_pPool) {
        for (uint32_t i = 0; i < kMaterialPoolSize; ++i) mat_cache::s_pPool[i].~K_Material();
        K_Free(mat_cache::s_pPool);
        mat_cache::s_pPool = nullptr;
    }
    K_Free(mat_cache::s_pNodeOf);
    mat_cache::s_pNodeOf = nullptr;
    mat_cache::s_FreeList.Reset();
    mat_cache::s_InUseList.Reset();
}

MaterialHandle MaterialCache::FindOrLoad(const K_String& name, const K_String* subfolder,
                                         int noLoad) {
    if (!mat_cache::s_pPool) return nullptr;
    K_String copy(name);
    MaterialHandle handle = nullptr;
    if (Find(copy, handle)) return handle;
    if (!noLoad) {
        handle = LoadFile(copy, subfolder);
        if (handle) return handle;
    }
    K_Material* material = nullptr;
    if (!mat_cache::s_FreeList.RemoveHead(&material)) return nullptr;
    material->m_Name = copy;
    return Use(material);
}

void MaterialCache::Release(MaterialHandle handle) {
    K_Material* material = mat_cache::MaterialOf(handle);
    if (!material) return;
    mat_cache::s_pNodeOf[material - mat_cache::s_pPool] = nullptr;
    mat_cache::s_InUseList.Remove(handle);
    material->Reset();
    mat_cache::s_FreeList.AddTail(material);
}

K_Material* MaterialCache::GetMaterial(MaterialHandle handle) {
    return mat_cache::MaterialOf(handle);
}

int MaterialCache::Find(K_String& name, MaterialHandle& handle) {
    handle = nullptr;
    if (!name.HasExtension()) name += ".mat";
    for (MaterialHandle node = mat_cache::s_InUseList.GetHeadNode(); node; node = node->m_pNext) {
        if (node->m_Data->m_Name.IsEqual(name)) {
            handle = node;
            return 1;
        }
    }
    return 0;
}

MaterialHandle MaterialCache::LoadFile(K_String& name, const K_String* subfolder) {
    if (!mat_cache::s_pPool) return nullptr;
    K_Material* material = nullptr;
    if (!mat_cache::s_FreeList.RemoveHead(&material)) return nullptr;
    K_String fileName(name);
    fileName.RemoveExtension();
    fileName += ".mat";
    K_String path;
    if (!Folder.IsEmpty()) {
        path = Folder;
        path += "\\";
    }
    if (subfolder) {
        path += *subfolder;
        path += "\\";
    }
    path += fileName;
    if (path.GetWide() && K_FileExists(path.GetWide())) {
        // A damaged file still gives a material (with the defaults), as a missing one gives a
        // blank one.
        material->Load(path);
        return Use(material);
    }
    mat_cache::s_FreeList.AddTail(material);
    return nullptr;
}

MaterialHandle MaterialCache::Use(K_Material* material) {
    MaterialHandle handle = mat_cache::s_InUseList.AddTail(material);
    mat_cache::s_pNodeOf[material - mat_cache::s_pPool] = handle;
    return handle;
}
