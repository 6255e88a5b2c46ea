/*
 * Ties one zeroed block of pixel words to one texture-manager handle. Create makes the block first
 * and then the texture, whose description the manager asks for through FillDesc; Upload and
 * CaptureScreen look the record up from the handle on each call and return 0 without one. Release
 * drops both and is also how Create begins.
 */
#include "render/DynamicTexture.h"

#include "k_standard/K_Memory.h"
#include "k_standard/K_Vector.h"

namespace kdynamic_texture {
// More releases than any texture has users: a handle that never reports itself gone must not
// hold the caller for ever.
constexpr uint32_t kReleaseLimit = 1u << 16;

int BitDepth(int format) {
    if (format == 1) return 32;
    if (format == 4 || format == 8 || format == 16 || format == 32) return 16;
    return 24;
}
} // namespace kdynamic_texture

K_TextureHandle DynamicTexture::Create(const K_String& name, unsigned side, int format) {
    Release();
    // Release has already run, so a refused side leaves the object empty. A side of 100 would
    // round up to 128 and is refused.
    if (side == 0 || NextPowerOfTwo(side) != side) return nullptr;
    m_Side = side;
    m_Name = name;
    m_Format = format ? format : 2;
    m_BitDepth = kdynamic_texture::BitDepth(m_Format);
    m_pPixels = static_cast<uint32_t*>(K_AllocZeroed(size_t(side) * side, sizeof(uint32_t)));
    // The manager is handed this object's address for FillDesc, so the object must stay in place
    // until Release.
    m_Texture = K_TextureMgr::Create(m_Name, FillDesc, this, m_Format);
    return m_Texture;
}

int DynamicTexture::Upload() {
    TextureRecord* pRecord = m_Texture ? K_TextureMgr::GetTexture(m_Texture) : nullptr;
    return pRecord && K_TextureMgr::UploadPixels(pRecord, m_pPixels) == kRasterOk;
}

int DynamicTexture::CaptureScreen(const float* pRectangle) {
    TextureRecord* pRecord = m_Texture ? K_TextureMgr::GetTexture(m_Texture) : nullptr;
    if (!pRecord) return 0;
    TextureRect rect{};
    if (pRectangle) rect = {pRectangle[0], pRectangle[1], pRectangle[2], pRectangle[3]};
    K_TextureMgr::CaptureScreen(pRecord, m_pPixels, pRectangle ? &rect : nullptr);
    return 1;
}

void DynamicTexture::Release() {
    K_Free(m_pPixels);
    m_pPixels = nullptr;
    if (m_Texture)
        for (uint32_t i = 0; i < kdynamic_texture::kReleaseLimit; ++i)
            if (K_TextureMgr::Release(m_Texture)) break;
    m_Name = K_String();
    m_Texture = nullptr;
    m_Side = 0;
    m_Format = m_BitDepth = 0;
}

int DynamicTexture::FillDesc(TextureDesc* pDesc, void* pUserData) {
    const DynamicTexture* pTexture = static_cast<const DynamicTexture*>(pUserData);
    // After Release, or when the allocation failed, there are no pixels and the description is
    // refused.
    if (!pTexture || !pDesc || !pTexture->m_pPixels) return 0;
    pDesc->m_Width = pDesc->m_Height = pTexture->m_Side;
    pDesc->m_Format = pTexture->m_Format;
    pDesc->m_BitDepth = pTexture->m_BitDepth;
    pDesc->m_pPixels = pTexture->m_pPixels;
    pDesc->m_Alpha = 0;
    return 1;
}
