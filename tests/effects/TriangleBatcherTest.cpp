// TriangleBatcher: pieces with equal materials share a draw call, full batches and material
// changes flush, oversized requests are refused, and what it sends through the rasterizer table
// (recorded by stand-in slots).
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/TriangleBatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace triangle_batcher_test {

std::vector<std::string>* g_pCalls = nullptr;

RasterResult RecordMaterial(K_Material* material) {
    g_pCalls->push_back("material " + std::to_string(int(material->m_Power)));
    return kRasterOk;
}
RasterResult RecordIndexed(const void*, uint32_t vertexCount, uint32_t fvf, const uint16_t*,
                           uint32_t indexCount) {
    g_pCalls->push_back("draw " + std::to_string(vertexCount) + " " + std::to_string(indexCount) +
                        " fvf " + std::to_string(fvf));
    return kRasterOk;
}

struct TriangleBatcherTest : ::testing::Test {
    TriangleBatcherTest() : saved(RasterizerFuncTable) {
        g_pCalls = &calls;
        RasterizerFuncTable.ApplyMaterial = RecordMaterial;
        RasterizerFuncTable.DrawIndexedTriangleList = RecordIndexed;
        EXPECT_EQ(TriangleBatcher::Init(), 1);
        second.m_Power = 2.0f;
    }
    ~TriangleBatcherTest() override {
        TriangleBatcher::Shutdown();
        RasterizerFuncTable = saved;
        g_pCalls = nullptr;
    }
    // Locks, checks the base index and unlocks with everything written.
    void Piece(uint32_t v, uint32_t i, K_Material* pMaterial, uint32_t expectedBase) {
        BatchNormalVertex* pVertices = nullptr;
        uint16_t* pIndices = nullptr;
        uint32_t base = 99;
        ASSERT_EQ(TriangleBatcher::LockNormal(v, i, &pVertices, &pIndices, pMaterial, &base), 1);
        EXPECT_EQ(base, expectedBase);
        for (uint32_t k = 0; k < i; ++k) pIndices[k] = uint16_t(base + k % v);
        pVertices[v - 1].x = 1.0f;
        TriangleBatcher::UnlockNormal(v, i);
    }
    RasterizerSlots saved;
    std::vector<std::string> calls;
    K_Material first, firstAgain, second;
};

TEST_F(TriangleBatcherTest, EqualMaterialsShareOneDrawAndAChangeFlushes) {
    Piece(4, 6, &first, 0);
    Piece(4, 6, &firstAgain, 4); // another object, the same content
    Piece(3, 3, &second, 0);
    TriangleBatcher::FlushNormal();
    EXPECT_EQ(calls, (std::vector<std::string>{"material 0", "draw 8 12 fvf 338", "material 2",
                                               "draw 3 3 fvf 338"}));
    // Nothing pending, a material set: the material alone.
    calls.clear();
    TriangleBatcher::FlushNormal();
    EXPECT_EQ(calls, (std::vector<std::string>{"material 2"}));
}

TEST_F(TriangleBatcherTest, LimitsAndOverflow) {
    BatchNormalVertex* pVertices = nullptr;
    BatchTwoTexVertex* pTwoTex = nullptr;
    uint16_t* pIndices = nullptr;
    uint32_t base = 0;
    struct Case {
        uint32_t v, i;
        int result;
    };
    const Case cases[] = {{2048, 0, 1}, {2049, 3, 0}, {3, 12288, 1}, {3, 12289, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TriangleBatcher::LockNormal(c.v, c.i, &pVertices, &pIndices, &first, &base),
                  c.result)
            << c.v << " " << c.i;
        EXPECT_EQ(TriangleBatcher::LockTwoTex(c.v, c.i, &pTwoTex, &pIndices, &first, &base),
                  c.result);
    }
    EXPECT_TRUE(calls.empty());
    // A piece that does not fit flushes what is pending and starts the arrays again.
    Piece(2000, 6000, &first, 0);
    Piece(100, 300, &first, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"material 0", "draw 2000 6000 fvf 338"}));
    EXPECT_EQ(TriangleBatcher::GetPendingVertexCount(), 100u);
    // Reset drops it without drawing.
    TriangleBatcher::Reset();
    TriangleBatcher::FlushNormal();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(TriangleBatcher::GetPendingVertexCount(), 0u);
}

TEST_F(TriangleBatcherTest, WithoutAMaterialPiecesAreDroppedNotOverrun) {
    Piece(2000, 6000, nullptr, 0);
    // Nothing can be drawn, and the next piece still gets room inside the arrays.
    Piece(100, 300, nullptr, 0);
    EXPECT_TRUE(calls.empty());
    // A caller that reports more than it locked cannot push the counts past the arrays.
    TriangleBatcher::UnlockNormal(5000, 50000);
    EXPECT_EQ(TriangleBatcher::GetPendingVertexCount(), 2048u);
    EXPECT_EQ(TriangleBatcher::GetPendingIndexCount(), 12288u);
    Piece(4, 6, &first, 0);
}

} // namespace triangle_batcher_test
