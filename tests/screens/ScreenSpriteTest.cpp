/*
 * Checks how queued screen sprites become draw calls, without a real device. The fixture swaps
 * slots of the rasterizer function table for fakes that log their calls as strings, so a test
 * queues sprites, calls DrawSprites and compares the log. The fakes share file-level globals: the
 * log pointer, which is valid only between SetUp and TearDown, and the blend and test states. The
 * tests cover quad geometry, what splits a batch, and the emptying of the queue.
 */
#include "screens/ScreenSprite.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <deque>
#include <string>
#include <vector>

namespace screen_sprite_test {

// What reached the rasterizer while the queue was drawn, in order.
std::vector<std::string>* g_Calls = nullptr;
int g_Blend = 0, g_Test = 0;

int GetBlend() { return g_Blend; }
int GetTest() { return g_Test; }
// Returns the earlier state and keeps the new one, so a test can see both the switch and its
// undoing. The factors are not logged.
int SetBlend(int enable, uint32_t, uint32_t) {
    const int previous = g_Blend;
    g_Blend = enable;
    g_Calls->push_back("blend " + std::to_string(enable));
    return previous;
}
// Adds nothing to the log, so the exact call list compared further down holds no alpha-test
// entries.
int SetTest(int enable, float) {
    const int previous = g_Test;
    g_Test = enable;
    return previous;
}
RasterResult Apply(K_Material*) {
    g_Calls->push_back("material");
    return kRasterOk;
}
void Reset() { g_Calls->push_back("untextured"); }
// One quad is 4 vertices and 6 indexes, so "draw 8 12" means two sprites went out in one call.
RasterResult Draw(const void*, uint32_t vertexCount, uint32_t, const uint16_t*, uint32_t indexCount) {
    g_Calls->push_back("draw " + std::to_string(vertexCount) + " " + std::to_string(indexCount));
    return kRasterOk;
}
void ScreenSize(uint32_t* width, uint32_t* height) {
    *width = 800;
    *height = 600;
}

class ScreenSpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before any slot is replaced; TearDown puts the whole table back for later tests.
        m_Saved = RasterizerFuncTable;
        RasterizerFuncTable.GetAlphaBlend = GetBlend;
        RasterizerFuncTable.GetAlphaTest = GetTest;
        RasterizerFuncTable.SetAlphaBlend = SetBlend;
        RasterizerFuncTable.SetAlphaTest = SetTest;
        RasterizerFuncTable.ApplyMaterial = Apply;
        RasterizerFuncTable.ResetTextureStages = Reset;
        RasterizerFuncTable.DrawIndexedTriangleList = Draw;
        RasterizerFuncTable.GetScreenSize = ScreenSize;
        g_Calls = &m_Calls;
        g_Blend = 0;
        g_Test = 0;
        SetScreenMaterial(&m_Material);
    }
    void TearDown() override {
        // Drains the queue while the fakes and the log are still in place; a draw after g_Calls is
        // null would write through a null pointer.
        DrawSprites();
        SetScreenMaterial(nullptr);
        RasterizerFuncTable = m_Saved;
        g_Calls = nullptr;
    }
    // A sprite whose animation's descriptor names one of the two textures (0: none).
    ScreenSprite* Sprite(int texture, uint32_t blend = 0, uint32_t colour = 0xFFFFFFFFu) {
        m_Descs[texture].m_Texture = texture ? m_Textures[texture] : nullptr;
        // A deque keeps earlier elements in place as it grows at the end, so the pointers handed
        // out before stay valid.
        ScreenSprite& sprite = m_Sprites.emplace_back();
        sprite.m_Animation.m_pDesc = &m_Descs[texture];
        sprite.m_Blend = blend;
        sprite.m_Color = K_Color(colour);
        return &sprite;
    }
    std::vector<std::string> Draws() const {
        std::vector<std::string> out;
        for (const std::string& call : m_Calls)
            if (call.rfind("draw", 0) == 0) out.push_back(call);
        return out;
    }

    RasterizerSlots m_Saved{};
    K_Material m_Material;
    std::vector<std::string> m_Calls;
    std::deque<ScreenSprite> m_Sprites;
    UvAnimDesc m_Descs[3];
    // Stand-ins that only need to differ: the queue compares textures, it never reads them.
    K_List<K_TextureHolder>::Node m_Nodes[3]{};
    K_TextureHandle m_Textures[3] = {nullptr, &m_Nodes[1], &m_Nodes[2]};
};

TEST_F(ScreenSpriteTest, QuadCornersAndDefaults) {
    ScreenSprite sprite;
    EXPECT_EQ(sprite.m_Depth, 0.0001f);
    EXPECT_EQ(sprite.m_Color.packed, 0xFFFFFFFFu);
    EXPECT_EQ(sprite.GetTexture(), nullptr);
    sprite.SetPositionNormalised(0.25f, 0.5f);
    sprite.SetSizeNormalised(0.1f, 0.05f);
    EXPECT_EQ(sprite.m_X, 200.0f);
    EXPECT_EQ(sprite.m_Y, 300.0f);
    EXPECT_EQ(sprite.m_Width, 80.0f);
    EXPECT_EQ(sprite.m_Height, 30.0f);
    for (uint32_t i = 0; i < 4; ++i) sprite.m_Animation.SetCornerUV(i, 0.1f * float(i), 0.5f);
    sprite.m_Color = K_Color(0x80112233u);
    ScreenQuadVertex v[4];
    sprite.BuildVertices(v);
    // Left then right at y plus height, then left then right at y. On 800 x 600, x 0.25 gives 200
    // and width 0.1 adds 80; y 0.5 gives 300 and height 0.05 adds 30.
    const float expected[4][2] = {{200, 330}, {280, 330}, {200, 300}, {280, 300}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].z, 0.0001f);
        // Compared bit for bit: this pattern is slightly above 1.0, so a plain 1.0f would fail.
        EXPECT_EQ(v[i].rhw, std::bit_cast<float>(0x3F800008u));
        EXPECT_EQ(v[i].colour, 0x80112233u);
        EXPECT_FLOAT_EQ(v[i].u, 0.1f * float(i));
    }
    ScreenSprite copy;
    copy.CopyFrom(sprite);
    EXPECT_EQ(copy.m_X, 200.0f);
    EXPECT_FLOAT_EQ(copy.m_Animation.m_Corners[3].u, 0.3f);
}

TEST_F(ScreenSpriteTest, BatchesByTextureAndBlending) {
    struct Case {
        const char* name;
        std::vector<int> textures;
        std::vector<uint32_t> blends;   // empty: all 0
        std::vector<uint32_t> hidden;   // indexes with colour alpha 0
        std::vector<std::string> draws;
    };
    // One more than a full batch: 500 quads fill 2000 vertices and 3000 indexes, and the last
    // sprite gets its own draw.
    std::vector<int> many(501, 1);
    const Case cases[] = {
        {"501 alike", many, {}, {}, {"draw 2000 3000", "draw 4 6"}},
        {"alternating textures", {1, 2, 1}, {}, {}, {"draw 4 6", "draw 4 6", "draw 4 6"}},
        {"hidden sprite does not split", {1, 2, 1}, {}, {1}, {"draw 8 12"}},
        {"blending splits", {1, 1, 1}, {0, 1, 1}, {}, {"draw 4 6", "draw 8 12"}},
        {"untextured", {0, 0}, {}, {}, {"draw 8 12"}},
    };
    for (const Case& c : cases) {
        m_Calls.clear();
        for (size_t i = 0; i < c.textures.size(); ++i) {
            const uint32_t blend = c.blends.empty() ? 0 : c.blends[i];
            bool hide = false;
            for (uint32_t h : c.hidden) hide |= h == i;
            QueueSprite(Sprite(c.textures[i], blend, hide ? 0x00FFFFFFu : 0xFFFFFFFFu));
        }
        DrawSprites();
        EXPECT_EQ(Draws(), c.draws) << c.name;
        EXPECT_EQ(GetQueuedSpriteCount(), 0u) << c.name;
        EXPECT_EQ(g_Blend, 0) << c.name; // restored
    }
    // The blending switch goes between the draws.
    m_Calls.clear();
    QueueSprite(Sprite(1, 0));
    QueueSprite(Sprite(1, 1));
    // back() is the second sprite queued. With m_Blend at 0 and m_Faded set, its draw is still
    // expected after "blend 1"; the closing "blend 0" restores the starting state.
    m_Sprites.back().m_Blend = 0;
    m_Sprites.back().m_Faded = 1;
    DrawSprites();
    // The test's texture handles are no loaded textures: giving one to the material resets the
    // stages first.
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"untextured", "material", "blend 0", "draw 4 6",
                                                 "blend 1", "draw 4 6", "blend 0"}));
}

TEST_F(ScreenSpriteTest, TheQueueEmptiesWhenNothingIsDrawn) {
    QueueSprite(Sprite(1, 0, 0x00FFFFFFu));
    DrawSprites();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(GetQueuedSpriteCount(), 0u);
    // Without a material even a visible sprite is not drawn, yet the queue must still empty.
    SetScreenMaterial(nullptr);
    QueueSprite(Sprite(1));
    DrawSprites();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(GetQueuedSpriteCount(), 0u);
}

} // namespace screen_sprite_test
