/*
 * Collects the interface's pictures in one shared queue and draws them as batches of textured
 * rectangles. Controls give a sprite its place, which is turned into pixels at that moment, and
 * queue a pointer to it; DrawSprites later reads the sprites, builds vertices and empties the
 * queue. The cache, material, queue and vertex buffers live in one state object without locking,
 * so calls must not overlap. The cache has to be set before SetAnimation and the material before
 * DrawSprites for either to take effect.
 */
#include "screens/ScreenSprite.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/RasterTypes.h"

#include <bit>
#include <vector>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace screen_sprite {

constexpr uint32_t kSourceAlpha = 5;
constexpr uint32_t kInverseSourceAlpha = 6;
// Just above 1.0, as every screen vertex carries.
const float kSpriteRhw = std::bit_cast<float>(0x3F800008u);

// The arrays hold one full draw: 500 sprites make 2000 vertices and 3000 indices, well within the
// range of 16-bit indices.
struct SpriteState {
    std::vector<ScreenSprite*> m_Queue;
    ScreenQuadVertex m_Vertices[kSpritesPerDraw * 4];
    uint16_t m_Indices[kSpritesPerDraw * 6];
    UvAnimCache* m_pCache = nullptr;
    K_Material* m_pMaterial = nullptr;
};

// Made on first use and not deleted, so it can be used from other static objects' constructors and
// destructors.
SpriteState& State() {
    static SpriteState* state = [] {
        auto* s = new SpriteState;
        s->m_Queue.reserve(256);
        return s;
    }();
    return *state;
}

void ScreenSize(float* width, float* height) {
    uint32_t w = 0, h = 0;
    // Without the function the size is 0 by 0, which shrinks the sprites' positions and sizes to
    // 0.
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&w, &h);
    *width = float(w);
    *height = float(h);
}

void DrawPending(uint32_t& pending) {
    if (!pending) return;
    SpriteState& state = State();
    if (RasterizerFuncTable.DrawIndexedTriangleList)
        RasterizerFuncTable.DrawIndexedTriangleList(state.m_Vertices, pending * 4,
                                                    RasterFvf::kScreenColorTex1, state.m_Indices,
                                                    pending * 6);
    pending = 0;
}

void UseTexture(K_Material* material, K_TextureHandle texture) {
    const RasterizerSlots& table = RasterizerFuncTable;
    // A sprite without a picture takes the texture from the material too: unbinding the stages
    // alone left the material holding the last picture, which the next draw bound again.
    material->SetTexture(texture); // stage 0 modulates texture by colour, clamped
    if (table.ApplyMaterial) table.ApplyMaterial(material);
}

void UseBlending(int blend) {
    RasterizerFuncTable.SetAlphaBlend(blend, kSourceAlpha, kInverseSourceAlpha);
    RasterizerFuncTable.SetAlphaTest(1, 0.01f);
}

// Gives exactly 0 or 1, so that two different nonzero m_Blend values do not split a batch.
int Blends(const ScreenSprite& sprite) {
    return sprite.m_Blend || sprite.m_Faded ? 1 : 0;
}

} // namespace screen_sprite

ScreenSprite::ScreenSprite() : m_Color(0xFFFFFFFFu) {}

void ScreenSprite::CopyFrom(const ScreenSprite& other) {
    *this = other;
}

void ScreenSprite::SetPositionNormalised(float fx, float fy) {
    float width = 0.0f, height = 0.0f;
    screen_sprite::ScreenSize(&width, &height);
    m_X = width * fx;
    m_Y = height * fy;
}

void ScreenSprite::SetSizeNormalised(float fw, float fh) {
    float width = 0.0f, height = 0.0f;
    screen_sprite::ScreenSize(&width, &height);
    m_Width = width * fw;
    m_Height = height * fh;
}

void ScreenSprite::SetAnimation(UvAnimHandle descriptor) {
    const UvAnimCache* cache = screen_sprite::State().m_pCache;
    if (cache) SetAnimationFrom(*cache, descriptor);
}

void ScreenSprite::SetAnimationFrom(const UvAnimCache& cache, UvAnimHandle descriptor) {
    m_Animation.SetDescriptor(cache, descriptor);
    m_Animation.Start(0);
}

void ScreenSprite::Update(uint32_t time) {
    m_Animation.Update(time);
}

K_TextureHandle ScreenSprite::GetTexture() const {
    return m_Animation.m_pDesc ? m_Animation.m_pDesc->m_Texture : nullptr;
}

// The corners run bottom left, bottom right, top left, top right, with y growing downwards;
// GetCornerUV and the index order in DrawSprites have to agree with this. A sprite at 10, 5 sized
// 20 by 8 gives (10, 13), (30, 13), (10, 5), (30, 5).
void ScreenSprite::BuildVertices(ScreenQuadVertex out[4]) const {
    const float xs[4] = {m_X, m_X + m_Width, m_X, m_X + m_Width};
    const float ys[4] = {m_Y + m_Height, m_Y + m_Height, m_Y, m_Y};
    for (uint32_t i = 0; i < 4; ++i) {
        float u = 0.0f, v = 0.0f;
        m_Animation.GetCornerUV(i, u, v);
        out[i] = {xs[i], ys[i], m_Depth, screen_sprite::kSpriteRhw, m_Color.packed, u, v};
    }
}

void QueueSprite(ScreenSprite* sprite) {
    if (sprite) screen_sprite::State().m_Queue.push_back(sprite);
}

uint32_t GetQueuedSpriteCount() {
    return uint32_t(screen_sprite::State().m_Queue.size());
}

void DrawSprites() {
    screen_sprite::SpriteState& state = screen_sprite::State();
    const RasterizerSlots& table = RasterizerFuncTable;
    K_Material* material = state.m_pMaterial;
    if (state.m_Queue.empty() || !material || !table.SetAlphaBlend || !table.SetAlphaTest ||
        !table.GetAlphaBlend || !table.GetAlphaTest) {
        // The queue is emptied even when nothing can be drawn, so that no pointers are left for a
        // later frame.
        state.m_Queue.clear();
        return;
    }
    const int previousBlend = table.GetAlphaBlend();
    const int previousTest = table.GetAlphaTest();
    K_TextureHandle texture = state.m_Queue.front()->GetTexture();
    int blend = screen_sprite::Blends(*state.m_Queue.front());
    screen_sprite::UseTexture(material, texture);
    screen_sprite::UseBlending(blend);

    uint32_t pending = 0;
    for (ScreenSprite* sprite : state.m_Queue) {
        // Skipped before the texture test, so an invisible sprite does not break up a batch.
        if ((sprite->m_Color.packed >> 24) == 0) continue;
        if (pending == kSpritesPerDraw) screen_sprite::DrawPending(pending);
        if (sprite->GetTexture() != texture) {
            // What is pending belongs to the old texture and must be drawn before the switch.
            screen_sprite::DrawPending(pending);
            texture = sprite->GetTexture();
            screen_sprite::UseTexture(material, texture);
        }
        if (screen_sprite::Blends(*sprite) != blend) {
            screen_sprite::DrawPending(pending);
            blend = screen_sprite::Blends(*sprite);
            screen_sprite::UseBlending(blend);
        }
        // A sprite takes four vertices: with 2 pending, b is 8 and the indices are 8, 9, 10 and 9,
        // 11, 10, two triangles sharing an edge.
        const uint16_t b = uint16_t(pending * 4);
        sprite->BuildVertices(&state.m_Vertices[b]);
        uint16_t* indices = &state.m_Indices[pending * 6];
        const uint16_t order[6] = {0, 1, 2, 1, 3, 2};
        for (int i = 0; i < 6; ++i) indices[i] = uint16_t(b + order[i]);
        ++pending;
    }
    screen_sprite::DrawPending(pending);
    // The on/off states read at the start are put back; the blend factors and the alpha reference
    // are set to fixed values instead.
    table.SetAlphaBlend(previousBlend, screen_sprite::kSourceAlpha, screen_sprite::kInverseSourceAlpha);
    table.SetAlphaTest(previousTest, 0.0f);
    state.m_Queue.clear();
}

void SetInterfaceUvAnimCache(UvAnimCache* cache) {
    screen_sprite::State().m_pCache = cache;
}

UvAnimCache* GetInterfaceUvAnimCache() {
    return screen_sprite::State().m_pCache;
}

void SetScreenMaterial(K_Material* material) {
    screen_sprite::State().m_pMaterial = material;
}

K_Material* GetScreenMaterial() {
    return screen_sprite::State().m_pMaterial;
}
