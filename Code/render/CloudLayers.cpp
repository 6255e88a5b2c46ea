/*
 * Fills one grey cloud texture, either from up to four tiled noise octaves or from a fixed
 * picture. Init allocates the buffers and stores two noise fields per octave in the top two bytes
 * of its texels. Update advances the fade timers and, on one call in six, has Compose blend the
 * fields into the third byte, sum the octaves and write the pixels for upload. m_OctaveCount is
 * the index of the finest octave, not a count; -1 selects the picture path.
 */
#include "render/CloudLayers.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_Memory.h"

#include <cmath>
#include <cstring>

namespace kcloud_layers {

// The noise's own generator: the clouds draw from no simulation stream.
K_Random s_NoiseRandom;

constexpr int kCloudFormat = 2; // no alpha, 24-bit
// Has to match the 64 * 64 size of m_BaseTexels, which Update walks with it.
constexpr uint32_t kBaseSide = 64;

float Clamp(float v, float low, float high) {
    // NaN ends up at low, which keeps the table indices computed from this in range.
    if (!(v > low)) return low;
    return v > high ? high : v;
}

// The level goes into the top three bytes with the lowest byte full: 0x60 gives 0x606060FF.
uint32_t Grey(uint32_t l) {
    return (l << 24) | (l << 16) | (l << 8) | 0xFFu;
}

} // namespace kcloud_layers

// Works from coarse to fine: at each spacing e it fills the centres of the squares, then the
// midpoints of their edges, adding a random offset that shrinks per level. Reseeding makes the
// field repeatable for a given seed. A size that is not a power of two, or is below 2, leaves the
// grid untouched.
void CloudLayers::DiamondSquareNoise(float* pGrid, uint32_t n, uint32_t seed, float amplitude,
                                     float h) {
    if (n < 2 || (n & (n - 1))) return;
    K_Random& random = kcloud_layers::s_NoiseRandom;
    random.Seed(seed);
    const uint32_t row = n + 1;
    auto at = [&](uint32_t r, uint32_t c) -> float& { return pGrid[r * row + c]; };
    // The factor per level: h = 0.7 gives about 0.62, so a larger h makes smoother noise.
    const float d = float(std::pow(2.0, -double(h)));
    at(0, 0) = at(0, n) = at(n, 0) = at(n, n) = 0.0f;
    float s = d * amplitude;
    for (uint32_t e = n / 2; e > 0; e /= 2) {
        for (uint32_t r = e; r < n; r += 2 * e)
            for (uint32_t c = e; c < n; c += 2 * e) {
                const float sum =
                    at(r - e, c - e) + at(r - e, c + e) + at(r + e, c - e) + at(r + e, c + e);
                at(r, c) = sum / 4.0f + s * random.NextFloat(-0.5f, 0.5f);
            }
        for (uint32_t r = 0; r < n; r += e) {
            // Edge midpoints form a checkerboard: even rows start at e, odd rows at 0.
            const uint32_t first = (r / e) % 2 == 0 ? e : 0;
            for (uint32_t c = first; c < n; c += 2 * e) {
                // Wrapped at the low edges, so that the field tiles.
                const float up = at(r == 0 ? n - e : r - e, c);
                const float left = at(r, c == 0 ? n - e : c - e);
                const float sum = up + at(r + e, c) + left + at(r, c + e);
                const float value = sum / 4.0f + s * random.NextFloat(-0.5f, 0.5f);
                at(r, c) = value;
                // The far row and column repeat the near ones, so finer levels read matching
                // values across the seam.
                if (r == 0) at(n, c) = value;
                if (c == 0) at(r, n) = value;
            }
        }
        s *= d;
    }
}

void CloudLayers::StoreNoise(const float* pGrid, uint32_t n, uint32_t* pTexels, int fieldB) {
    const uint32_t row = n + 1;
    double sum = 0.0;
    for (uint32_t i = 0; i < row * row; ++i) sum += double(pGrid[i]);
    const float mean = float(sum / double(row * row));
    const uint32_t shift = fieldB ? 16 : 24;
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t k = 0; k < n; ++k) {
            const float v = kcloud_layers::Clamp(pGrid[j * row + k] - mean, -0.4f, 0.4f);
            // Deviations of -0.4 to 0.4 become -0.3 to 1, then lose the negative part. The mean
            // itself lands at 0.35, stored as 89, and anything more than about 0.215 below it
            // becomes 0.
            const float g = kcloud_layers::Clamp((v + 0.4f) * 1.6249999f - 0.3f, 0.0f, 1.0f);
            uint32_t& texel = pTexels[j * n + k];
            // Replaces only this field's byte and the lowest one, so the other field survives.
            texel = (texel & ~(0xFFu << shift) & ~0xFFu) | (uint32_t(g * 255.0f) << shift) | 0xFFu;
        }
}

int CloudLayers::Init(const K_String& textureName, uint32_t time, uint32_t octaves, float factor) {
    using namespace kcloud_layers;
    Release();
    if (octaves > 4) octaves = 4;
    m_Factor = Clamp(factor, 0.0f, 1.0f);
    // Powers of the factor, indexed by density 0..255. Entry 0 is 1 even for a factor of 0, so
    // zero density gives the darkest grey.
    for (int i = 0; i < 256; ++i) m_Falloff[i] = float(std::pow(double(m_Factor), double(i)));
    m_LastTime = time;
    m_Cover = 0.0f;
    m_ComposeCountdown = 0;
    if (octaves == 0) {
        m_OctaveCount = -1;
        if (!m_Cloud.Create(textureName, kBaseSide, kCloudFormat)) return 0;
        K_String name;
        name.SetNarrow("baseCloudsDummy");
        m_Base = K_TextureMgr::Create(name, FillBaseTexture, this, kCloudFormat);
        return 1;
    }
    m_OctaveCount = int(octaves) - 1;
    const uint32_t side = 16u << (octaves - 1);
    if (!m_Cloud.Create(textureName, side, kCloudFormat)) return 0;
    for (uint32_t i = 0; i < octaves; ++i) {
        const uint32_t n = 16u << i;
        m_pOctaves[i] = static_cast<uint32_t*>(K_AllocZeroed(size_t(n) * n, sizeof(uint32_t)));
        // Coarse octaves change fastest: four octaves get periods of 15000, 20000, 30000 and
        // 60000.
        m_OctavePeriod[i] = int32_t(60000 / (octaves - i));
        m_OctaveTimer[i] = m_OctavePeriod[i];
        m_OctaveDirection[i] = 0;
    }
    // One scratch grid, sized for the finest octave; smaller octaves use its front part.
    m_pGrid = static_cast<float*>(K_AllocZeroed(size_t(side + 1) * (side + 1), sizeof(float)));
    GenerateOctaves(time);
    return 1;
}

void CloudLayers::GenerateOctaves(uint32_t time) {
    for (int i = 0; i <= m_OctaveCount; ++i) {
        const uint32_t n = 16u << i;
        // Two seeds per octave keep the fields apart: four octaves use time to time + 7.
        DiamondSquareNoise(m_pGrid, n, time + 2 * uint32_t(i), 1.0f, 0.7f);
        StoreNoise(m_pGrid, n, m_pOctaves[i], 0);
        DiamondSquareNoise(m_pGrid, n, time + 2 * uint32_t(i) + 1, 1.0f, 0.7f);
        StoreNoise(m_pGrid, n, m_pOctaves[i], 1);
    }
}

void CloudLayers::Update(uint32_t time, float cover, int dark) {
    using namespace kcloud_layers;
    // The unsigned difference stays right when the clock wraps around.
    const int32_t dt = int32_t(time - m_LastTime);
    m_LastTime = time;
    m_Cover = Clamp(cover, 0.0f, 1.0f);
    uint32_t* pPixels = m_Cloud.GetPixels();
    if (!pPixels) return;
    if (m_OctaveCount < 0) {
        if (m_ComposeCountdown > 0) {
            --m_ComposeCountdown;
            return;
        }
        for (uint32_t i = 0; i < kBaseSide * kBaseSide; ++i) {
            const float b = Clamp(float(m_BaseTexels[i] >> 24) - m_Cover * 255.0f, 0.0f, 255.0f);
            // Greys run from 96 at density 0 towards 255; more cover lowers the density and leaves
            // more texels at 96.
            pPixels[i] = Grey(uint32_t((1.0f - m_Falloff[uint32_t(b)]) * 159.0f + 96.0f));
        }
        m_Cloud.Upload();
        m_ComposeCountdown = 5;
        return;
    }
    for (int i = 0; i <= m_OctaveCount; ++i) {
        m_OctaveTimer[i] -= dt;
        // Timers run on calls that skip composing too. Flipping the direction as the timer
        // restarts is seamless: the fade ends on field B and the way back starts there.
        if (m_OctaveTimer[i] <= 0) {
            m_OctaveTimer[i] = m_OctavePeriod[i];
            m_OctaveDirection[i] = !m_OctaveDirection[i];
        }
    }
    if (m_ComposeCountdown > 0) {
        --m_ComposeCountdown;
        return;
    }
    if (RasterizerFuncTable.ResetTextureStages) RasterizerFuncTable.ResetTextureStages();
    Compose(dark);
    m_Cloud.Upload();
    m_ComposeCountdown = 5;
}

void CloudLayers::Compose(int dark) {
    using namespace kcloud_layers;
    uint32_t* pPixels = m_Cloud.GetPixels();
    if (!pPixels || m_OctaveCount < 0) return;
    for (int i = 0; i <= m_OctaveCount; ++i) {
        const float t = 1.0f - float(m_OctaveTimer[i]) / float(m_OctavePeriod[i]);
        const uint32_t n = 16u << i;
        for (uint32_t k = 0; k < n * n; ++k) {
            uint32_t& texel = m_pOctaves[i][k];
            const float a = float(texel >> 24), b = float((texel >> 16) & 0xFF);
            // With a = 100, b = 200 and t = 0.25 this gives 125 on the way out and 175 on the way
            // back. The clamp below matters if the clock steps back, which makes t negative.
            const float blend = m_OctaveDirection[i] ? b + t * (a - b) : a + t * (b - a);
            texel = (texel & ~0xFF00u) | (uint32_t(Clamp(blend, 0.0f, 255.0f)) << 8);
        }
    }
    const uint32_t side = 16u << m_OctaveCount;
    const int reduced = Rasterizer::IsVoodooAdapter();
    for (uint32_t j = 0; j < side; ++j)
        for (uint32_t k = 0; k < side; ++k) {
            uint32_t f = 0;
            for (int i = m_OctaveCount, shift = 0; i >= 0; --i, ++shift) {
                const uint32_t n = 16u << i;
                // The mask tiles a small octave across the texture. The finest octave counts in
                // full and each coarser one half as much as the one before; the sum can pass 255
                // and is capped below.
                f += ((m_pOctaves[i][(j & (n - 1)) * n + (k & (n - 1))] >> 8) & 0xFF) >> shift;
            }
            const float g = Clamp(float(f < 255 ? f : 255) - m_Cover * 255.0f, 0.0f, 255.0f);
            // Cover also lowers the ceiling: at 0.5 the greys run from 96 towards 176 instead of
            // 255.
            const float h =
                (1.0f - m_Falloff[uint32_t(g)]) * ((255.0f - 158.0f * m_Cover) - 96.0f) + 96.0f;
            uint32_t l = uint32_t(h);
            // Halved with a floor of 85: 200 becomes 100, 160 becomes 85.
            if (dark) l = l / 2 > 85 ? l / 2 : 85;
            // Doubled with saturation, after the dark step: 100 becomes 200, anything from 128 up
            // becomes 255.
            if (reduced) l = l >= 128 ? 255 : 2 * l;
            pPixels[j * side + k] = Grey(l);
        }
}

// Pointers are cleared as they are freed, since Init and the destructor both come through here,
// possibly with nothing allocated.
void CloudLayers::Release() {
    m_Cloud.Release();
    if (m_Base && K_TextureMgr::IsValid(m_Base)) K_TextureMgr::Release(m_Base);
    m_Base = nullptr;
    for (uint32_t*& p : m_pOctaves) {
        K_Free(p);
        p = nullptr;
    }
    K_Free(m_pGrid);
    m_pGrid = nullptr;
    m_OctaveCount = -1;
}

int CloudLayers::FillBaseTexture(TextureDesc* pDesc, void* pUserData) {
    CloudLayers& layers = *static_cast<CloudLayers*>(pUserData);
    K_String path;
    path.SetToProgramDirectory();
    path += "\\textures\\baseClouds.tga";
    if (K_TextureMgr::ReadTga(path, pDesc) != kRasterOk || !pDesc->m_pPixels) return 0;
    // The copy takes a fixed 16384 bytes, so a picture of another size is not copied and
    // m_BaseTexels keeps its contents.
    if (pDesc->m_Width == kcloud_layers::kBaseSide && pDesc->m_Height == kcloud_layers::kBaseSide)
        std::memcpy(layers.m_BaseTexels, pDesc->m_pPixels, sizeof layers.m_BaseTexels);
    return 1;
}
