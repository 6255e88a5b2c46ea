// Drawing particles and beams on the null back end, with the draw slots recorded: the
// particle queue's batches, state changes and order, the corners of each orientation, and the
// beam passes, budgets and merged segments.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "effects/BeamPool.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleRenderer.h"
#include "effects/ParticleSystem.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace particle_render_test {

// The recorders are plain function pointers in the draw table and carry no fixture pointer, so
// they reach the running fixture's call list through this global. It is set in the fixture's
// constructor and null again after its destructor, so a recorder may run only in between.
std::vector<std::string>* g_pCalls = nullptr;
// The draw table as it was before the recorders went in. The blend and cull recorders forward to
// it, and the fixture's destructor restores the table from it.
RasterizerSlots g_Real;

// Notes the vertex and index counts and reports success without drawing, so vertex contents can't
// be checked through this slot; tests of corners call the vertex writer directly instead.
RasterResult RecordBufferDraw(VertexBufferObject*, uint32_t, uint32_t vertices, const uint16_t*,
                              uint32_t indices) {
    g_pCalls->push_back("draw " + std::to_string(vertices) + " " + std::to_string(indices));
    return kRasterOk;
}
RasterResult RecordListDraw(const void*, uint32_t vertices, uint32_t fvf, const uint16_t*,
                            uint32_t indices) {
    g_pCalls->push_back("list " + std::to_string(vertices) + " " + std::to_string(indices) +
                        " fvf " + std::to_string(fvf));
    return kRasterOk;
}
RasterResult RecordStripDraw(const void*, uint32_t vertices, uint32_t fvf) {
    g_pCalls->push_back("strip " + std::to_string(vertices) + " fvf " + std::to_string(fvf));
    return kRasterOk;
}
RasterResult RecordMaterial(K_Material* pMaterial) {
    // The texture is logged as its address in decimal, which a test can rebuild from the texture
    // pointer it holds. A material with no texture in stage 0 reads "texture 0".
    g_pCalls->push_back("texture " +
                        std::to_string(reinterpret_cast<uintptr_t>(pMaterial->GetStageTexture(0))));
    return kRasterOk;
}
int RecordBlend(int enable, uint32_t source, uint32_t dest) {
    g_pCalls->push_back("blend " + std::to_string(enable) + " " + std::to_string(source) + " " +
                        std::to_string(dest));
    // Forwarded, unlike the draws, because the renderer's state must really change: the batch test
    // reads the blend state back through the table to see that it was restored.
    return g_Real.SetAlphaBlend(enable, source, dest);
}
int RecordCull(int mode) {
    g_pCalls->push_back("cull " + std::to_string(mode));
    return g_Real.SetCullMode(mode);
}

// A 4 x 4 texture of one colour.
uint32_t g_Texels[2][16];
// Creation callback for the texture manager; the user data is one row of g_Texels, whose 16
// entries are the 4 x 4 texels of 32 bits. Nothing writes the texels: the tests need two different
// texture pointers, not two pictures.
int FillTexture(TextureDesc* pDesc, void* pUserData) {
    uint32_t* pTexels = static_cast<uint32_t*>(pUserData);
    pDesc->m_Width = pDesc->m_Height = 4;
    pDesc->m_Format = 1;
    pDesc->m_BitDepth = 32;
    pDesc->m_Alpha = 1;
    pDesc->m_pPixels = pTexels;
    return 1;
}

struct ParticleRenderTest : ::testing::Test {
    ParticleRenderTest() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        EXPECT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        Rasterizer::SetPerspective(nullptr, 1.2f, 4.0f / 3.0f, 1.0f, 1000.0f);
        const K_Vector3 eye(0, -10, 0), target(0, 0, 0), up(0, 0, 1);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        Rasterizer::UpdateViewVolume();
        ParticleModule::Init();
        g_pCalls = &calls;
        // The copy has to be taken before the first slot is replaced. Taken later,
        // g_Real.SetAlphaBlend would be RecordBlend itself, which would then call itself without
        // end.
        g_Real = RasterizerFuncTable;
        RasterizerFuncTable.DrawIndexedTriangleListVB = RecordBufferDraw;
        RasterizerFuncTable.DrawIndexedTriangleList = RecordListDraw;
        RasterizerFuncTable.DrawTriangleStrip = RecordStripDraw;
        RasterizerFuncTable.ApplyMaterial = RecordMaterial;
        RasterizerFuncTable.SetAlphaBlend = RecordBlend;
        RasterizerFuncTable.SetCullMode = RecordCull;
        // The two types differ in the destination factor alone, so a batch break between them
        // shows up as a change from "5 6" to "5 2" in the log. The second is copied from the first
        // and so must come after it is filled in.
        types[0].m_Block.m_SourceBlend = 5;
        types[0].m_Block.m_DestBlend = 6;
        types[1] = types[0];
        types[1].m_Block.m_DestBlend = 2;
    }
    ~ParticleRenderTest() override {
        // The real slots go back first, so that the shutdown calls below don't reach the
        // recorders, and g_pCalls is cleared last. The queue is emptied here because it holds
        // pointers into the particles member, which is destroyed after this body.
        RasterizerFuncTable = g_Real;
        ParticleRenderer::ClearQueue();
        ParticleModule::Shutdown();
        Rasterizer::Shutdown();
        g_pCalls = nullptr;
    }
    Particle& Add(float depth, const ParticleType& type) {
        // A deque keeps earlier elements in place when one is added at the end. The queue stores
        // the particle's address, so a vector that moved its elements while growing would leave it
        // dangling.
        Particle& p = particles.emplace_back();
        p.m_pType = &type;
        p.m_Depth = depth;
        p.m_SourceBlend = type.m_Block.m_SourceBlend;
        p.m_DestBlend = type.m_Block.m_DestBlend;
        p.m_Lifetime = 1.0f;
        p.SetSize(1.0f, 1.0f, 1.0f, 1.0f);
        ParticleRenderer::Queue(&p);
        return p;
    }
    std::vector<std::string> Draws() const {
        std::vector<std::string> out;
        // Keeps the geometry calls and drops texture, blend and cull entries. A search with rfind
        // from position 0 can match at the start alone, so it serves as a "starts with" test.
        for (const std::string& call : calls)
            if (call.rfind("draw", 0) == 0 || call.rfind("list", 0) == 0 ||
                call.rfind("strip", 0) == 0)
                out.push_back(call);
        return out;
    }
    std::vector<std::string> calls;
    std::deque<Particle> particles;
    ParticleType types[2];
};

TEST_F(ParticleRenderTest, AnEmptyQueueDrawsAndChangesNothing) {
    // The fixture's own camera and device setup may have logged render states, so the log is
    // emptied before counting what the render call adds.
    GetNullRasterDevice()->ClearLog();
    EXPECT_EQ(RenderParticleSystems(), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(GetNullRasterDevice()->Count(NullCall::SetRenderState), 0u);
    EXPECT_EQ(ParticleRenderer::GetLastQueueLength(), 0u);
}

TEST_F(ParticleRenderTest, BatchesOfFiveHundred) {
    for (int i = 0; i < 1200; ++i) Add(float(i), types[0]);
    // Set to the opposite of what drawing blended particles asks for, so that a state left
    // unrestored would show below. The blend goes through g_Real and therefore adds no entry to
    // the log.
    RasterizerFuncTable.SetZWrite(1);
    RasterizerFuncTable.SetLighting(1, 1);
    g_Real.SetAlphaBlend(0, 2, 2);
    EXPECT_EQ(RenderParticleSystems(), kRasterOk);
    // A quad takes 4 vertices and 6 indices, so 1200 particles split into 500, 500 and 200: twice
    // 2000 and 3000, then 800 and 1200.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"draw 2000 3000", "draw 2000 3000", "draw 800 1200"}));
    EXPECT_EQ(ParticleRenderer::GetQueueLength(), 0u);
    EXPECT_EQ(ParticleRenderer::GetLastQueueLength(), 1200u);
    // The states as they were.
    EXPECT_EQ(RasterizerFuncTable.GetZWrite(), 1);
    EXPECT_EQ(RasterizerFuncTable.GetLighting(), 1);
    EXPECT_EQ(RasterizerFuncTable.GetAlphaBlend(), 0);
}

TEST_F(ParticleRenderTest, ATextureChangeIsADraw) {
    UvAnimDesc a, b;
    a.m_Texture = K_TextureMgr::Create(K_String("red"), FillTexture, g_Texels[0], 0);
    b.m_Texture = K_TextureMgr::Create(K_String("green"), FillTexture, g_Texels[1], 0);
    ASSERT_TRUE(a.m_Texture && b.m_Texture && a.m_Texture != b.m_Texture);
    const std::string ta = "texture " + std::to_string(reinterpret_cast<uintptr_t>(a.m_Texture));
    const std::string tb = "texture " + std::to_string(reinterpret_cast<uintptr_t>(b.m_Texture));
    ParticleType textured[2] = {types[0], types[0]};
    textured[0].m_pUvAnim = &a;
    textured[1].m_pUvAnim = &b;
    // Depths 10, 9, 8 and 7 alternate between the two textures, so the far-to-near order
    // alternates too and no two neighbours can share a batch. The blend pair is the same
    // throughout and is therefore set once, before the first draw.
    for (int i = 0; i < 4; ++i) Add(float(10 - i), textured[i % 2]);
    RenderParticleSystems();
    EXPECT_EQ(calls, (std::vector<std::string>{ta, "blend 1 5 6", "draw 4 6", tb, "draw 4 6", ta,
                                               "draw 4 6", tb, "draw 4 6", "blend 0 5 6"}));
}

TEST_F(ParticleRenderTest, FarthestFirst) {
    // The near particle is queued first on purpose: drawing in queueing order would put the pair 5
    // 6 before 5 2 and fail.
    Add(10.0f, types[0]);
    Add(50.0f, types[1]);
    RenderParticleSystems();
    // The far one's blend pair first, then the near one's.
    EXPECT_EQ(calls, (std::vector<std::string>{"texture 0", "blend 1 5 2", "draw 4 6",
                                               "blend 1 5 6", "draw 4 6", "blend 0 5 6"}));
}

TEST_F(ParticleRenderTest, QueueOrderIsTheListSortsOrder) {
    // Depths with many ties, in runs already in order, reversed and shuffled: the queue's order,
    // equal depths included, is the one K_List::Sort gives the same entries.
    struct Entry {
        Particle* m_pParticle;
        float m_Key;
    };
    K_Random random;
    random.Seed(11);
    for (uint32_t count : {1u, 2u, 16u, 17u, 18u, 40u, 500u, 1200u, 3001u}) {
        for (int shape = 0; shape < 4; ++shape) {
            particles.clear();
            // Sorting leaves the entries in the queue, so those of the previous round, which point
            // at particles just destroyed, have to go before new ones are added.
            ParticleRenderer::ClearQueue();
            K_List<Entry> list(500, 100);
            for (uint32_t i = 0; i < count; ++i) {
                // Shape 0 has few distinct depths and so many ties; shape 1 climbs in runs of
                // three; shape 2 falls in runs of five, so 40 entries go from 40 down to 33; shape
                // 3 is shuffled in quarter steps with few ties.
                const float depth = shape == 0   ? float(random.NextBelow(7))
                                    : shape == 1 ? float(i / 3)
                                    : shape == 2 ? float(count - i / 5)
                                                 : float(random.NextBelow(1000)) * 0.25f;
                Particle& p = Add(depth, types[0]);
                list.AddTail({&p, depth});
            }
            // The list's sort is the reference. Entries are compared by particle address rather
            // than by depth, so a queue sort that ordered the depths correctly but swapped equal
            // ones would still fail.
            list.Sort(0);
            ParticleRenderer::SortQueue();
            uint32_t i = 0;
            for (auto* pNode = list.GetHeadNode(); pNode; pNode = pNode->m_pNext, ++i)
                ASSERT_EQ(ParticleRenderer::GetQueued(i), pNode->m_Data.m_pParticle)
                    << count << " entries, shape " << shape << ", position " << i;
            EXPECT_EQ(ParticleRenderer::GetQueued(count), nullptr);
        }
    }
}

TEST_F(ParticleRenderTest, CornersOfEachOrientation) {
    // A billboard whose plane runs along x and z (rows: view, side, up).
    K_Matrix billboard;
    billboard.SetAxes(K_Vector3(0, 1, 0), K_Vector3(1, 0, 0), K_Vector3(0, 0, 1));
    const K_Vector3 eye(1, -8, 3); // straight along -y from the particle
    struct Case {
        const char* what;
        int32_t mode;
        uint32_t lying;
        float angle;
        K_Vector3 heading;
        K_Vector3 corners[4]; // from P = (1, 2, 3), 2 x 2
    };
    // With half sizes of 1, corner 0 starts at offset (-1, -1) from P. Turning it by 90 degrees
    // takes (x, y) to (-y, x), which gives (1, -1), so the lying quad's first corner moves from
    // (0, 1, 3) to (2, 1, 3).
    const Case cases[] = {
        {"lying, angle 0: x along world x", 8, 0, 0.0f, {},
         {{0, 1, 3}, {2, 1, 3}, {0, 3, 3}, {2, 3, 3}}},
        {"lying, angle 90", 0, 1, 90.0f, {}, {{2, 1, 3}, {2, 3, 3}, {0, 1, 3}, {0, 3, 3}}},
        {"billboard", 0, 0, 0.0f, {}, {{0, 2, 2}, {2, 2, 2}, {0, 2, 4}, {2, 2, 4}}},
        {"billboard turned 90 about the view", 0, 0, 90.0f, {},
         {{2, 2, 2}, {2, 2, 4}, {0, 2, 2}, {0, 2, 4}}},
        {"along the velocity", 1, 0, 0.0f, {0, 0, 5}, {{0, 2, 2}, {2, 2, 2}, {0, 2, 4}, {2, 2, 4}}},
        {"along the velocity, seen along it", 1, 0, 0.0f, {0, -1, 0}, {}},
        {"lying on a wall facing x", 0, 2, 0.0f, {}, {}},
        {"along the velocity, never moved", 1, 0, 0.0f, {},
         {{0, 2, 2}, {2, 2, 2}, {0, 2, 4}, {2, 2, 4}}},
    };
    for (const Case& c : cases) {
        ParticleType type;
        type.m_Block.m_OrientationMode = c.mode;
        Particle p;
        p.m_pType = &type;
        p.m_Lying = c.lying != 0;
        if (c.lying == 2) p.m_Normal.Set(1, 0, 0);
        p.m_Angle = c.angle;
        p.m_Heading = c.heading;
        // Only the render position is set, and m_Position keeps its default; the expected corners
        // are all measured from this point.
        p.m_RenderPosition.Set(1, 2, 3);
        p.m_Lifetime = 1.0f;
        p.SetSize(2, 2, 2, 2);
        ParticleVertex v[4];
        WriteParticleVertices(p, v, eye, billboard);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y) && std::isfinite(v[i].z))
                << c.what;
            // An empty corner list leaves corners[1] at the origin, which marks the case as one
            // without fixed positions. None of the filled lists has the origin as its second
            // corner, so no real expectation is skipped.
            if (c.corners[1] == K_Vector3()) continue; // only finite asked for
            EXPECT_NEAR(v[i].x, c.corners[i].x, 1e-5f) << c.what << " " << i;
            EXPECT_NEAR(v[i].y, c.corners[i].y, 1e-5f) << c.what << " " << i;
            EXPECT_NEAR(v[i].z, c.corners[i].z, 1e-5f) << c.what << " " << i;
        }
    }
}

TEST_F(ParticleRenderTest, TriangleParticlesTakeThreeVertices) {
    UvAnimDesc triangles;
    triangles.m_TriangleFrames = 1;
    ParticleType type = types[0];
    type.m_pUvAnim = &triangles;
    Add(1.0f, type);
    Add(2.0f, type);
    RenderParticleSystems();
    // Two triangles of 3 vertices and 3 indices share one batch, giving 6 and 6 where quads would
    // have given 8 and 12.
    EXPECT_EQ(Draws(), std::vector<std::string>{"draw 6 6"});
    // Corners of the larger quad, shifted so the visible triangle is centred.
    Particle& p = particles[0];
    // A plain quad of size 1 would reach from -0.5 to 0.5; here the corners lie at -0.25 and 0.75,
    // a shift of a quarter. Quarters are exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(p.m_Corners[1].x, 0.75f);
    EXPECT_EQ(p.m_Corners[2].y, 0.75f);
    EXPECT_EQ(p.m_Corners[0].x, -0.25f);
}

struct BeamRenderTest : ParticleRenderTest {
    BeamRenderTest() {
        BeamType tube;
        tube.m_Sides = 6;
        tube.m_MaxAge = 20;
        BeamType ribbon;
        ribbon.m_MaxAge = 20;
        ribbon.m_BlendMode = 1;
        BeamType strip;
        strip.m_Kind = 1;
        strip.m_BlendMode = 1;
        BeamType plainStrip = strip;
        plainStrip.m_BlendMode = 0;
        BeamType shortTube = tube;
        shortTube.m_MaxAge = 10;
        // The tests pick a type by its index here: 0 tube, 1 blended ribbon, 2 blended strip, 3
        // unblended strip, 4 tube with the shorter maximum age. Reordering the table changes what
        // they test.
        const BeamType table[5] = {tube, ribbon, strip, plainStrip, shortTube};
        EXPECT_EQ(pool.Init(table, 5), 1);
    }
    // A trail along +x of n segments at y = 5, straight or zigzagging by 1 in y.
    Beam* Trail(uint32_t type, uint32_t n, float z = 0.0f, int zigzag = 0) {
        // Extend returns the new head, so the result is the newest segment, with the older ones
        // behind it through m_pOlder. A zigzag of 3 visits y = 5, 6, 5, 6; the changing direction
        // keeps its segments from merging as straight ones do.
        Beam* pHead = pool.AddBeam(type, K_Vector3(0, 5, z), nullptr, nullptr, 0, -1.0f);
        for (uint32_t i = 1; i <= n; ++i)
            pHead = pHead->Extend(K_Vector3(float(i), 5.0f + float(zigzag && i % 2), z), i);
        return pHead;
    }
    BeamPool pool;
};

TEST_F(BeamRenderTest, AStraightTrailIsOneTubeSection) {
    Trail(0, 20);
    pool.Cull();
    pool.Render();
    // Twenty segments in one line merge into a single section: two rings of 6 vertices make 12,
    // and 6 sides of two triangles make 36 indices.
    EXPECT_EQ(Draws(), std::vector<std::string>{"list 12 36 fvf 194"});
}

TEST_F(BeamRenderTest, TheBudgetOfATubeDecidesTheBatch) {
    // 6 sides of 10 segments ask for 120 vertices and 360 indices; a zigzag of 10 writes 11
    // rings (66 vertices) and all 360 indices, so the twelfth finds 3960 + 360 above 3999.
    for (int i = 0; i < 12; ++i) Trail(4, 10, 0.25f * float(i), 1);
    pool.Cull();
    pool.Render();
    // The first eleven tubes fill one batch with 11 x 66 = 726 vertices and 11 x 360 = 3960
    // indices. The twelfth is drawn alone.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"list 726 3960 fvf 194", "list 66 360 fvf 194"}));
}

TEST_F(BeamRenderTest, ARibbonOfFadeZeroWritesItsFirstPairOnly) {
    Beam* pFaded = Trail(1, 3);
    for (Beam* p = pFaded; p; p = p->m_pOlder) p->m_Fade = 0.0f;
    Trail(1, 3, 1.0f);
    pool.Cull();
    pool.Render();
    // 2 vertices of the faded one, then 2 pairs of the straight one.
    EXPECT_EQ(Draws(), std::vector<std::string>{"list 6 6 fvf 194"});
}

TEST_F(BeamRenderTest, StripsDrawLastWithoutCulling) {
    Beam* pStrip = pool.AddBeam(2, K_Vector3(0, 5, 0), nullptr, nullptr, 0, -1.0f);
    // Together with the start and m_B these points form a unit square in the plane y = 5, so the
    // strip has a real width. The beam of type 3 differs in its blend mode and is expected to give
    // no strip.
    pStrip->m_StripA.Set(0, 5, 1);
    pStrip->m_B.Set(1, 5, 0);
    pStrip->m_StripB.Set(1, 5, 1);
    Beam* pPlain = pool.AddBeam(3, K_Vector3(0, 5, 0), nullptr, nullptr, 0, -1.0f);
    pPlain->m_B.Set(1, 5, 0);
    pool.Cull();
    pool.Render();
    std::vector<std::string> passes;
    for (const std::string& call : calls)
        if (call.rfind("cull", 0) == 0 || call.rfind("strip", 0) == 0) passes.push_back(call);
    // Three at the start, two for the segment, the last again: one strip, the plain one not.
    EXPECT_EQ(passes, (std::vector<std::string>{"cull 1", "strip 6 fvf 194", "cull 2", "cull 2"}));
}

TEST_F(BeamRenderTest, NoDirectionLeavesNoNumberUndefined) {
    Beam* pUp = pool.AddBeam(0, K_Vector3(0, 5, 0), nullptr, nullptr, 0, -1.0f);
    pUp->Extend(K_Vector3(0, 5, 3), 1); // a vertical tube
    pool.AddBeam(1, K_Vector3(0, 5, 0), nullptr, nullptr, 0, -1.0f)
        ->Extend(K_Vector3(0, -10, 0), 1); // a ribbon seen along itself
    pool.Cull();
    pool.Render();
    // The vertices are gone with the draw; what it wrote is checked by the packing rule below
    // and by ASan/UBSan on the conversions. Both beams drew.
    EXPECT_EQ(Draws().size(), 2u);
    // Fractions are cut, not rounded: 0.5 gives 127 (7F) and 0.25 gives 63 (3F). The fade scales
    // the top byte alone, so 1.0 at fade 0.5 becomes 7F while the first colour stays FF.
    EXPECT_EQ(BeamPool::Pack({1.0f, 0.5f, 0.25f, 1.0f, 1.0f}, 0.5f), 0x7FFF7F3Fu);
    // Out-of-range values are held to the ends of a byte: 2.0 becomes FF and -1.0 becomes 00. A
    // NaN also becomes 00, where a direct conversion to an integer would be undefined.
    EXPECT_EQ(BeamPool::Pack({2.0f, -1.0f, NAN, 1.0f, 1.0f}, 1.0f), 0xFFFF0000u);
}

} // namespace particle_render_test
