#pragma once
// The interface's picture element: a screen-aligned rectangle in pixels with a depth, a colour
// and a UV animation that supplies its texture and corner coordinates. Owned by controls, which
// advance their sprites and queue them; the screen draws the queue in batches that keep the
// drawing order (QueueSprite / DrawSprites). A queued sprite must live until the queue is drawn.
#include "effects/UvAnimCache.h"
#include "effects/UvAnimation.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "k_standard/K_Color.h"

#include <cstdint>

class K_Material;

class ScreenSprite {
public:
    ScreenSprite();

    void CopyFrom(const ScreenSprite& other);
    void SetPositionNormalised(float fx, float fy);
    void SetSizeNormalised(float fw, float fh);
    // Gives the animation a descriptor of the interface's UV-animation cache and restarts it at
    // time 0; SetAnimationFrom does the same with a given cache.
    void SetAnimation(UvAnimHandle descriptor);
    void SetAnimationFrom(const UvAnimCache& cache, UvAnimHandle descriptor);
    void Update(uint32_t time);
    K_TextureHandle GetTexture() const;
    void BuildVertices(ScreenQuadVertex out[4]) const;

    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Depth = 0.0001f;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    uint32_t m_Blend = 0;
    uint32_t m_Faded = 0; // drawn with reduced alpha by its owner; turns blending on too
    UvAnimation m_Animation;
    K_Color m_Color;
};

void QueueSprite(ScreenSprite* sprite);
uint32_t GetQueuedSpriteCount();
// Draws the queue in order, one draw per run of one texture and one blending (at most 500
// sprites each), alpha testing on at 0.01; skips sprites whose alpha is 0; empties the queue.
void DrawSprites();
constexpr uint32_t kSpritesPerDraw = 500;

// The interface's UV-animation cache and "K_Screen_Material", made by the interface start-up;
// null until then (sprites then take no descriptor and the queue draws nothing).
void SetInterfaceUvAnimCache(UvAnimCache* cache);
UvAnimCache* GetInterfaceUvAnimCache();
void SetScreenMaterial(K_Material* material);
K_Material* GetScreenMaterial();
