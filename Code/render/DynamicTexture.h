#pragma once
// A square texture whose pixels the program writes: it owns side x side RGBA words (red in the
// top byte, top row first), makes the device texture from them through a fill callback (so the
// texture comes back with the last pixels after the device is re-created) and uploads them
// whenever the owner changed them. The minimap and the procedural clouds draw through it.
#include "K_Rasterizer/K_TextureMgr.h"
#include "k_standard/K_String.h"

#include <cstdint>

class DynamicTexture {
public:
    DynamicTexture() = default;
    ~DynamicTexture() { Release(); }
    DynamicTexture(const DynamicTexture&) = delete;
    DynamicTexture& operator=(const DynamicTexture&) = delete;

    // side a power of two; format 1, 2, 4, 8, 16 or 32 (0 counts as 2). Null otherwise or when
    // the texture manager made none.
    K_TextureHandle Create(const K_String& name, unsigned side, int format);
    int Upload(); // 1 when the pixels were sent
    // The back-buffer rectangle (left, top, right, bottom; the whole texture for null) into the
    // texture and the pixel words. 1 when done.
    int CaptureScreen(const float* pRectangle);
    // Releases the texture until it is gone for every user of the name.
    void Release();
    static int FillDesc(TextureDesc* pDesc, void* pUserData);

    K_TextureHandle GetTexture() const { return m_Texture; }
    uint32_t* GetPixels() { return m_pPixels; }
    unsigned GetSide() const { return m_Side; }
    int GetFormat() const { return m_Format; }
    int GetBitDepth() const { return m_BitDepth; }

private:
    K_String m_Name;
    K_TextureHandle m_Texture = nullptr;
    uint32_t* m_pPixels = nullptr;
    unsigned m_Side = 0;
    int m_Format = 0;
    int m_BitDepth = 0;
};
