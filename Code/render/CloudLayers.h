#pragma once
// The grey cloud texture whose shadows drift over the ground: up to four tileable fractal noise
// octaves of 16, 32, 64 and 128 texels, each slowly cross-fading between two noise fields, thinned
// or thickened by the weather's cloud cover; at the lowest detail a fixed picture instead. The
// weather owns one and updates it once per game turn; nothing here touches a simulation stream
// (the noise has its own generator).
#include "render/DynamicTexture.h"
#include "k_standard/K_Random.h"

#include <cstdint>

class CloudLayers {
public:
    CloudLayers() = default;
    ~CloudLayers() { Release(); }
    CloudLayers(const CloudLayers&) = delete;
    CloudLayers& operator=(const CloudLayers&) = delete;

    // octaves 0..4 (more count as 4; 0 is the picture), factor 0..1. 1 with the texture made.
    int Init(const K_String& textureName, uint32_t time, uint32_t octaves, float factor);
    // dark: the terrain's climate is 4.
    void Update(uint32_t time, float cover, int dark);
    void Release();
    K_TextureHandle GetTexture() const { return m_Cloud.GetTexture(); }
    DynamicTexture& GetCloudTexture() { return m_Cloud; }
    const uint32_t* GetOctave(int i) const { return m_pOctaves[i]; }
    int GetOctaveCount() const { return m_OctaveCount; }

    // Tileable noise on an (n + 1) x (n + 1) grid (row-major), n a power of two.
    static void DiamondSquareNoise(float* pGrid, uint32_t n, uint32_t seed, float amplitude,
                                   float h);
    // The grid's noise, centred on its mean, into byte 3 (A) or byte 2 (B) of n x n texels.
    static void StoreNoise(const float* pGrid, uint32_t n, uint32_t* pTexels, int fieldB);
    void Compose(int dark);

private:
    void GenerateOctaves(uint32_t time);
    static int FillBaseTexture(TextureDesc* pDesc, void* pUserData);

    DynamicTexture m_Cloud;
    K_TextureHandle m_Base = nullptr;
    uint32_t m_BaseTexels[64 * 64] = {};
    int m_OctaveCount = -1;
    uint32_t* m_pOctaves[4] = {};
    float* m_pGrid = nullptr;
    float m_Falloff[256] = {};
    float m_Factor = 0.0f;
    float m_Cover = 0.0f;
    int32_t m_OctaveTimer[4] = {};
    int32_t m_OctavePeriod[4] = {};
    int m_OctaveDirection[4] = {};
    uint32_t m_LastTime = 0;
    int32_t m_ComposeCountdown = 0;
};
