#pragma once
// How a surface is drawn: up to eight texture stages (a texture and two packed set-up words
// each), the lighting material's colours, their sources and a texture-factor colour. Materials
// are owned by the material cache and loaded from .mat files; drawing code makes one current
// through the rasterizer's ApplyMaterial slot, and the stages reach the device at every draw.
#include "K_Rasterizer/K_TextureMgr.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"

#include <cstdint>

// Word A: bits 0-4 colour operation, 5-9 alpha operation, 10-15 first colour argument, 16-21
// second colour argument, 22-23 minification filter, 24-25 magnification filter, 26-27 mip
// filter, 28-30 addressing, 31 reserved. Word B: bits 0-4 first alpha argument, 5-9 second
// alpha argument, 10-11 coordinate generation, 12-15 coordinate index, 16-31 reserved. The
// values are the device's texture-stage values as they are stored in .mat files.
struct TextureStageRecord {
    K_TextureHandle texture; // null: none
    uint32_t wordA;
    uint32_t wordB;
};

constexpr uint32_t kMaterialStageCount = 8;

class K_Material {
public:
    K_Material();
    ~K_Material();
    K_Material(const K_Material&) = default;
    K_Material& operator=(const K_Material&) = default;

    void Reset();       // every field to its default, the name emptied
    void ResetStages(); // the eight stage records only
    // Resets, then reads the file (disk or mounted archive). A file that cannot be opened, is
    // short or is damaged leaves the defaults: nothing half-read survives. 1 when the file was
    // read, 0 when the defaults stand because of a failure.
    int Load(const K_String& path);

    // A valid handle goes into the stage and sets its mask bit; an invalid or null one empties
    // the stage and clears the bit. Stages outside 0-7 are ignored.
    void SetStageHandle(K_TextureHandle handle, uint32_t stage);
    K_TextureHandle GetStageTexture(uint32_t stage) const;       // null outside 0-7
    void SetTexture(K_TextureHandle handle);                     // stage 0 with its standard set-up
    int SetStageTexture(uint32_t stage, K_TextureHandle handle); // 1, or 0 outside 0-7
    void SetTextures(K_TextureHandle a, K_TextureHandle b);
    int Equals(const K_Material& other) const;

    TextureStageRecord m_Stages[kMaterialStageCount];
    K_String m_Name;
    int m_Changed;
    // Device material colour sources: 0 material, 1 first vertex colour, 2 second.
    int m_AmbientSource;
    int m_DiffuseSource;
    int m_EmissiveSource;
    int m_SpecularSource;
    K_Color m_Ambient;
    K_Color m_Diffuse;
    K_Color m_Emissive;
    K_Color m_Specular;
    float m_Power;
    uint32_t m_StageMask; // bit i: stage i is used
    K_Color m_TextureFactor;
};

// The default stage words of stage i, and the ones of the standard set-ups.
constexpr uint32_t kMaterialDefaultWordA = 0x36810044; // modulate(diffuse, current), clamp
constexpr uint32_t MaterialDefaultWordB(uint32_t stage) {
    return 32 + stage * 4096;
}
