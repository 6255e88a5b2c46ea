#pragma once
// Owner of every K_Material: a fixed pool of 1500, a free list and an in-use list. Callers ask
// for a material by name and share one handle per name (no reference count); the rasterizer's
// default material comes from here too. Created by Rasterizer::Init, destroyed by
// Rasterizer::Shutdown. Main thread only.
#include "K_Rasterizer/K_Material.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

using MaterialHandle = K_List<K_Material*>::Node*; // the material's in-use list node

constexpr uint32_t kMaterialPoolSize = 1500;

class MaterialCache {
public:
    static void Init();
    static void Shutdown();
    // An in-use material of that name, else one loaded from its .mat file (unless noLoad), else
    // a blank one carrying the name. Null only when all 1500 materials are in use: callers then
    // draw with the default material.
    static MaterialHandle FindOrLoad(const K_String& name, const K_String* subfolder, int noLoad);
    // Releases the material for all its users: it is reset and goes back to the free list.
    // Nothing for a null or stale handle, or before Init.
    static void Release(MaterialHandle handle);
    // Null for a null or stale handle (callers fall back to the default material).
    static K_Material* GetMaterial(MaterialHandle handle);
    // Appends ".mat" to name when it has no extension, then looks for an in-use material of
    // that name (case-insensitive). 1 with the handle, 0 with a null handle.
    static int Find(K_String& name, MaterialHandle& handle);
    // Loads <Folder>\<subfolder>\<name without extension>.mat into a free material when the
    // file exists; null when it does not or no material is free.
    static MaterialHandle LoadFile(K_String& name, const K_String* subfolder);

    static K_String Folder; // searched for .mat files; assigned by callers before they load

private:
    static MaterialHandle Use(K_Material* material);
};
