// The remembered object images drawn on the null back end: which pass draws a copy as the local
// player's sight comes and goes (a boulder rolling away and back, a fading load, a rice field's
// growth, a copy outliving its object), the full pool, the boulders' shadows, the pick by ray,
// the crush pieces, the fog's tint in the vertices and the level of detail of shared models.
#include "WorldMarksFixture.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "database/Data_World.h"
#include "models/MeshData.h"
#include "models/ModelInstance.h"
#include "models/ModelRig.h"
#include "models/ModelSystem.h"
#include "render/VisualObject.h"
#include "world/Object.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace visual_object_draw_test {

using namespace model_rig;

constexpr int32_t kGlassRow = 7; // a model row drawn blended

// The local player sees the west (x below the edge); the fog's shade is darker beyond x = 15.
class DrawSight : public VisualObjectSight {
public:
    int IsSpotVisible(float x, float) override { return x < m_Edge; }
    float GetLitShade(float, float) override { return m_Lit; }
    float GetShade(float x, float) override { return x < 15.0f ? 1.0f : 0.25f; }
    int ShowsBoulderPieces() override { return m_Pieces; }
    int IsModelRowTransparent(int32_t row) override { return row == kGlassRow; }
    int IsSphereInView(const K_Vector3&, float) override { return m_AllInView; }
    ModelInstance* GetRiceModel(int look) override {
        return look >= 0 && look < 3 ? &m_Rice[look] : nullptr;
    }
    const Terrain* GetTerrain() override { return m_pTerrain; }
    K_Material* GetMaterial(int32_t id) override {
        m_AskedMaterial = id;
        return nullptr;
    }
    float m_Edge = 50.0f;
    float m_Lit = 1.0f;
    int m_Pieces = 0;
    int m_AllInView = 1;
    const Terrain* m_pTerrain = nullptr;
    int32_t m_AskedMaterial = -1;
    ModelInstance m_Rice[3];
};

// A boulder's model: the small figure with one piece (a child) and a pick box of kind 2, 2 units
// on a side, standing on the origin.
struct BoulderModelFiles {
    FigureFiles files{true};
    K_Random first, second;
    ModelSystem system;
    BoulderModelFiles() {
        const K_String joints = files.Path("fig.jnt");
        auto d = FigureDefinition(joints, files.Path("blade.mdf"));
        AttachPointTable& t = d->m_AttachPoints;
        t.Clear();
        t.m_Valid = 1;
        t.m_KindCount = 5;
        t.m_pCounts = std::make_unique<uint32_t[]>(5);
        t.m_pPoints = std::make_unique<std::unique_ptr<AttachPoint[]>[]>(5);
        AttachPoint box;
        box.mode = 0;
        box.box.SetCentreAndSize(K_Vector3(0.0f, 0.0f, 1.0f), K_Vector3(2.0f, 2.0f, 2.0f));
        EXPECT_EQ(1, d->AddAttachPoint(2, box));
        files.dir.WriteFile("boulder.mdf", AsText(ModelWriter::BuildDefinition(*d)));
        EXPECT_EQ(1, system.Init(&first, &second, files.folder, 0));
    }
    int Load(ModelInstance& model) {
        ModelInitParams p;
        p.pModelSystem = &system;
        p.name = files.Path("boulder.mdf");
        p.level = 0;
        return model.Init(p);
    }
};

class VisualObjectDrawTest : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        ASSERT_EQ(m_Models.Load(m_Model), 1);
        ASSERT_EQ(m_Manager.Init(), 1);
        m_Manager.SetSight(&m_Sight);
        m_Load.m_Lifetime = 20; // a dropped load's row: it fades over its last 5 s
        m_Glass.m_Model = kGlassRow;
    }
    void TearDown() override {
        m_Manager.SetSight(nullptr);
        m_Manager.Shutdown();
        WorldMarksFixture::TearDown();
    }
    Object& Make(int32_t type, float x, const Data_Objects* pRow = nullptr) {
        m_Objects.push_back(std::make_unique<Object>());
        Object& o = *m_Objects.back();
        o.m_Type = type;
        o.m_Removed = 0;
        o.m_AtRest = 1; // a boulder lies still unless a test rolls it
        o.m_Radius = IsBoulderType(type) ? 1.0f : 0.0f;
        o.m_pModel = &m_Model;
        o.m_pTypeRecord = pRow;
        o.m_CreationGameTime = 0;
        o.m_Position = o.m_DisplayPosition = K_Vector3(x, 10.0f, 0.0f);
        o.m_pImage = m_Manager.CreateFromObject(&o);
        return o;
    }
    static int IsBoulderType(int32_t type) {
        return type == kObjectTypeBoulder41 || type == kObjectTypeBoulder42 ||
               type == kObjectTypeBoulder49;
    }
    // One frame: the copies updated at the time, every one marked in view, both passes drawn.
    VisualObjectCounts Frame(uint32_t now) {
        SetGameTime(now);
        m_Manager.UpdateAll(now);
        m_Manager.BeginInView();
        for (auto& pObject : m_Objects)
            if (pObject->m_pImage) m_Manager.MarkInView(pObject->m_pImage);
        m_Manager.ClearCounts();
        m_Manager.DrawPass1();
        m_Manager.DrawPass2();
        return m_Manager.GetCounts();
    }

    BoulderModelFiles m_Models;
    ModelInstance m_Model;
    VisualObjectManager m_Manager;
    DrawSight m_Sight;
    Data_Objects m_Load{};
    Data_Objects m_Glass{};
    std::vector<std::unique_ptr<Object>> m_Objects;
};

enum Pass { kNotDrawn, kOpaque, kBlended };

Pass DrawnIn(const VisualObjectCounts& counts) {
    if (counts.m_Opaque + counts.m_Blended > 1) return Pass(-1);
    return counts.m_Opaque ? kOpaque : (counts.m_Blended ? kBlended : kNotDrawn);
}

// The logged model draws, each checked to carry the fog's shade `lit` in its first vertex's
// specular alpha.
uint32_t CountTintedDraws(const NullRasterDevice& device, float lit) {
    uint32_t tinted = 0;
    for (const NullDeviceCall& call : device.log) {
        if (call.kind != NullCall::DrawIndexed || call.vertexBytes.size() < sizeof(ModelVertex)) continue;
        ModelVertex v;
        std::memcpy(&v, call.vertexBytes.data(), sizeof v);
        EXPECT_NEAR(double(v.specular >> 24), lit * 255.0, 1.0);
        ++tinted;
    }
    return tinted;
}

// A boulder seen rolls out of sight: it is not drawn where it went. Seen again at a new place it
// fades in there over 1.2 s, blended until whole; when the sight leaves it lying, it stays
// drawn where it lay.
TEST_F(VisualObjectDrawTest, ABoulderRollingAwayAndBackFadesInWhereItIsSeen) {
    Object& boulder = Make(kObjectTypeBoulder41, 10.0f);
    VisualObject* pCopy = boulder.m_pImage;
    ASSERT_NE(pCopy, nullptr);
    struct Step {
        const char* m_pName;
        uint32_t m_Now;
        float m_BoulderX; // where the boulder is
        float m_Edge;     // the sight's edge
        Pass m_Pass;
        float m_DrawnX;
        float m_Fraction;
    };
    const Step steps[] = {
        {"seen where it lies", 1000, 10.0f, 50.0f, kOpaque, 10.0f, 1.0f},
        {"rolled out of sight", 1100, 100.0f, 50.0f, kNotDrawn, 100.0f, 1.0f},
        {"still out of sight", 1150, 90.0f, 50.0f, kNotDrawn, 100.0f, 1.0f},
        {"seen again elsewhere", 1200, 30.0f, 50.0f, kBlended, 30.0f, 0.0f},
        {"half faded in", 1800, 30.0f, 50.0f, kBlended, 30.0f, 0.5f},
        {"whole after 1.2 s", 2400, 30.0f, 50.0f, kOpaque, 30.0f, 1.0f},
        {"the sight leaves it", 2500, 30.0f, 15.0f, kOpaque, 30.0f, 1.0f},
        {"it rolls on unseen", 2600, 40.0f, 15.0f, kOpaque, 30.0f, 1.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.m_pName);
        boulder.m_Position = boulder.m_DisplayPosition = K_Vector3(s.m_BoulderX, 10.0f, 0.0f);
        m_Sight.m_Edge = s.m_Edge;
        EXPECT_EQ(DrawnIn(Frame(s.m_Now)), s.m_Pass);
        EXPECT_FLOAT_EQ(pCopy->m_Position.x, s.m_DrawnX);
        EXPECT_FLOAT_EQ(pCopy->m_FadeFraction, s.m_Fraction);
    }
}

// The other kinds of copy: a rice field follows its field's growth while seen and keeps its look
// under the fog; a dropped load fading out and a see-through model are drawn blended; a copy
// whose object is gone stays under the fog when seen and goes when the spot is seen, or at once
// when it was never seen.
TEST_F(VisualObjectDrawTest, RiceLoadsAndCopiesOutlivingTheirObjects) {
    // Rice: the field's model tells its look.
    Object& field = Make(kObjectTypeRiceField, 10.0f);
    field.m_RiceLook = 1;
    field.m_pModel = &m_Sight.m_Rice[0];
    K_Vector3 at;
    EXPECT_EQ(m_Manager.RefreshRiceLook(field.m_pImage, at), 0);
    field.m_pModel = &m_Sight.m_Rice[2];
    EXPECT_EQ(m_Manager.RefreshRiceLook(field.m_pImage, at), 2) << "grown while seen";
    m_Sight.m_Edge = 5.0f;
    field.m_pModel = &m_Sight.m_Rice[1];
    EXPECT_EQ(m_Manager.RefreshRiceLook(field.m_pImage, at), 2) << "kept under the fog";
    EXPECT_EQ(DrawnIn(Frame(500)), kNotDrawn) << "fields have their own pass";
    m_Sight.m_Edge = 50.0f;
    m_Manager.Release(field.m_pImage);
    field.m_pImage = nullptr;

    struct Case {
        const char* m_pName;
        uint32_t m_Now; // game time (the load was dropped at 0)
        const Data_Objects* m_pRow;
        Pass m_Pass;
    };
    const Case cases[] = {
        {"a fresh load", 10000, &m_Load, kOpaque},
        {"a load fading out", 17500, &m_Load, kBlended},
        {"a see-through model", 1000, &m_Glass, kBlended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pName);
        Object& load = Make(kObjectTypeRiceLoad, 10.0f, c.m_pRow);
        EXPECT_EQ(DrawnIn(Frame(c.m_Now)), c.m_Pass);
        m_Manager.Release(load.m_pImage);
        load.m_pImage = nullptr;
    }

    // Gone under the fog: the seen copy stays drawn from memory, the unseen one goes.
    Object& seen = Make(kObjectTypeWaterLoad, 10.0f, &m_Load);
    Object& unseen = Make(kObjectTypeWaterLoad, 60.0f, &m_Load);
    VisualObject* pSeen = seen.m_pImage;
    Frame(1000);
    ASSERT_EQ(pSeen->m_Seen, 1);
    ASSERT_EQ(unseen.m_pImage->m_Seen, 0);
    m_Sight.m_Edge = 5.0f;
    for (Object* pObject : {&seen, &unseen}) {
        m_Manager.CutLink(pObject->m_pImage);
        pObject->m_pImage = nullptr;
    }
    EXPECT_EQ(DrawnIn(Frame(1100)), kOpaque) << "remembered, in view by its own sphere";
    EXPECT_EQ(m_Manager.GetActiveCount(), 1u);
    m_Sight.m_AllInView = 0;
    EXPECT_EQ(DrawnIn(Frame(1150)), kNotDrawn) << "out of view";
    m_Sight.m_Edge = 50.0f;
    Frame(1200);
    EXPECT_EQ(m_Manager.GetActiveCount(), 0u) << "seen to be gone";
}

// A full pool gives a new object no copy and changes nothing else; a released copy is taken
// again first.
TEST_F(VisualObjectDrawTest, AFullPoolRefusesANewObject) {
    for (uint32_t i = 0; i < kVisualObjectPoolSize; ++i)
        ASSERT_NE(Make(kObjectTypeWaterLoad, float(i % 30)).m_pImage, nullptr) << i;
    EXPECT_EQ(Make(kObjectTypeRiceLoad, 5.0f).m_pImage, nullptr);
    EXPECT_EQ(m_Manager.GetActiveCount(), kVisualObjectPoolSize);
    for (uint32_t i = 0; i < kVisualObjectPoolSize; ++i) {
        ASSERT_EQ(m_Objects[i]->m_pImage, m_Manager.GetBySlot(i)) << i;
        ASSERT_EQ(m_Objects[i]->m_pImage->m_pObject, m_Objects[i].get()) << i;
    }
    EXPECT_EQ(Frame(1000).m_Opaque, kVisualObjectPoolSize);
    m_Manager.Release(m_Objects[123]->m_pImage);
    EXPECT_EQ(Make(kObjectTypeRiceLoad, 5.0f).m_pImage, m_Manager.GetBySlot(123));
}

// Each seen boulder copy in view gets its shadow: material 36, 2.5 times its radius across, as
// dark as the fog's shade at it; nothing without a terrain.
TEST_F(VisualObjectDrawTest, BoulderShadowsOnTheNullBackEnd) {
    Object& small = Make(kObjectTypeBoulder41, 10.0f);
    Object& large = Make(kObjectTypeBoulder49, 20.0f);
    large.m_Radius = large.m_pImage->m_Radius = 2.0f;
    Make(kObjectTypeBoulder42, 24.0f).m_pImage->m_Seen = 0; // not drawn, so no shadow
    Make(kObjectTypeWaterLoad, 12.0f);
    m_Sight.m_Edge = 22.0f;
    Frame(1000);
    ASSERT_EQ(small.m_pImage->m_Radius, 1.0f);
    ASSERT_EQ(large.m_pImage->m_Radius, 2.0f);

    m_Manager.DrawBoulderShadows();
    EXPECT_EQ(m_Manager.GetCounts().m_Shadows, 0u) << "no terrain";
    m_Sight.m_pTerrain = &m_Terrain;
    NullRasterDevice& device = *GetNullRasterDevice();
    device.ClearLog();
    m_Manager.DrawBoulderShadows();
    EXPECT_EQ(m_Manager.GetCounts().m_Shadows, 2u);
    EXPECT_EQ(device.Count(NullCall::DrawIndexed), 2u);
    EXPECT_EQ(m_Sight.m_AskedMaterial, kBoulderShadowMaterial);
    // The last one built is the large boulder's, in the darker shade.
    const TerrainDecal& decal = m_Manager.GetBoulderShadow();
    K_Vector3 min, max;
    decal.GetBounds(min, max);
    EXPECT_FLOAT_EQ(max.x - min.x, 5.0f);
    EXPECT_FLOAT_EQ(max.y - min.y, 5.0f);
    EXPECT_FLOAT_EQ(0.5f * (min.x + max.x), 20.0f);
    EXPECT_NEAR(double(decal.GetPackedColor() >> 24), 0.25 * 255.0, 1.0);
    EXPECT_EQ(decal.GetPackedColor() & 0xFFFFFFu, 0u) << "black";
    EXPECT_FLOAT_EQ(decal.GetLift(), kBoulderShadowLift);
}

// The pick takes the first seen object copy in view whose box the ray meets ahead of the eye.
TEST_F(VisualObjectDrawTest, FindByRayTakesASeenCopyInView) {
    Object& unseen = Make(kObjectTypeBoulder41, 10.0f);
    unseen.m_pImage->m_Seen = 0;
    StaticObject tree;
    tree.m_Position = K_Vector3(10.0f, 10.0f, 0.0f);
    tree.m_pModel = &m_Model;
    VisualObject* pTree = m_Manager.CreateFromStaticObject(&tree);
    ASSERT_NE(pTree, nullptr);
    Object& load = Make(kObjectTypeWaterLoad, 10.0f, &m_Load);
    Object& other = Make(kObjectTypeWaterLoad, 20.0f, &m_Load);
    Frame(1000);
    unseen.m_pImage->m_Seen = 0;

    const K_Vector3 down(0.0f, 0.0f, -1.0f);
    struct Case {
        const char* m_pName;
        K_Vector3 m_Origin, m_Direction;
        int m_InView; // the load marked in view
        VisualObject* m_pFound;
    };
    const Case cases[] = {
        {"from above the load", K_Vector3(10.5f, 10.5f, 20.0f), down, 1, load.m_pImage},
        {"the other load", K_Vector3(20.0f, 10.0f, 20.0f), K_Vector3(0.0f, 0.0f, -3.0f), 1,
         other.m_pImage},
        {"looking away", K_Vector3(10.0f, 10.0f, 20.0f), K_Vector3(0.0f, 0.0f, 1.0f), 1, nullptr},
        {"beside every box", K_Vector3(14.0f, 10.0f, 20.0f), down, 1, nullptr},
        {"the load out of view", K_Vector3(10.0f, 10.0f, 20.0f), down, 0, nullptr},
        {"no direction", K_Vector3(10.0f, 10.0f, 20.0f), K_Vector3(), 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pName);
        m_Manager.BeginInView();
        if (c.m_InView) m_Manager.MarkInView(load.m_pImage);
        m_Manager.MarkInView(other.m_pImage);
        m_Manager.MarkInView(pTree);
        EXPECT_EQ(m_Manager.FindByRay(c.m_Origin, c.m_Direction), c.m_pFound);
    }
    // The last pass marked the load, the one before left it out.
    EXPECT_EQ(m_Manager.IsInView(load.m_pImage), 1);
    EXPECT_EQ(m_Manager.WasInView(load.m_pImage), 0);
}

// The copies share their type's model: a draw in a copy's colour or a see-through shade leaves
// the model's own colours (alpha included) as they were, for whatever draws it next.
TEST_F(VisualObjectDrawTest, ADrawLeavesTheSharedModelsOwnColours) {
    m_Model.SetDiffuseColor(0, K_Color(0.8f, 0.4f, 0.2f, 0.9f));
    std::vector<K_Color> own, after;
    m_Model.SaveDiffuseColors(own);
    ASSERT_FALSE(own.empty());
    const auto same = [&](const char* what) {
        m_Model.SaveDiffuseColors(after);
        ASSERT_EQ(after.size(), own.size()) << what;
        for (size_t i = 0; i < own.size(); ++i)
            EXPECT_EQ(after[i].packed, own[i].packed) << what << " " << i;
    };
    Make(kObjectTypeBoulder42, 10.0f);
    Object& load = Make(50, 12.0f, &m_Load); // a dropped load near its end: drawn blended
    SetGameTime(18000);
    ASSERT_LT(load.GetFade(), 1.0f);
    const VisualObjectCounts counts = Frame(18000);
    EXPECT_EQ(counts.m_Opaque, 1u);
    EXPECT_EQ(counts.m_Blended, 1u);
    same("object copies");

    StaticObject tree;
    tree.m_pModel = &m_Model;
    tree.m_Position = K_Vector3(20.0f, 10.0f, 0.0f);
    tree.m_SeeThroughAlpha = 0.5f;
    VisualObject* pCopy = m_Manager.CreateFromStaticObject(&tree);
    ASSERT_NE(pCopy, nullptr);
    m_Manager.DrawStatic(pCopy, 0);
    same("a see-through tree");
}

// The drawn vertices of a boulder: its crush pieces only with the option (the shared model shows
// none afterwards) and the fog's tint in their specular alpha.
TEST_F(VisualObjectDrawTest, CrushPiecesAndTheFogTint) {
    Object& boulder = Make(kObjectTypeBoulder42, 10.0f);
    ASSERT_EQ(m_Model.GetChildModelCount(), 1);
    NullRasterDevice& device = *GetNullRasterDevice();
    device.keepDrawData = 1;
    struct Case {
        uint32_t m_Marks;
        int m_Pieces; // the option
        float m_Lit;
        uint32_t m_Draws; // the body, and the piece when shown
    };
    const Case cases[] = {
        {0u, 1, 1.0f, 1},
        {1u, 1, 0.5f, 2},
        {1u, 0, 0.25f, 1},
        {2u, 1, 1.0f, 1},
    };
    uint32_t now = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_Marks << " " << c.m_Pieces << " " << c.m_Lit);
        boulder.m_CrushMarks = c.m_Marks;
        m_Sight.m_Pieces = c.m_Pieces;
        m_Sight.m_Lit = c.m_Lit;
        device.ClearLog();
        EXPECT_EQ(Frame(now += 100).m_Opaque, 1u);
        EXPECT_EQ(boulder.m_pImage->m_PieceBits, c.m_Marks);
        EXPECT_EQ(device.Count(NullCall::DrawIndexed), c.m_Draws);
        EXPECT_EQ(m_Model.GetChildModelBit(1, 0), 0) << "the shared model shows no piece after";
        const uint32_t tinted = CountTintedDraws(device, c.m_Lit);
        EXPECT_EQ(tinted, c.m_Draws);
    }
    device.keepDrawData = 0;
}

// Scenery takes the fog's tint in its vertices as the other copies do, both its models, whole
// or seen through: a tree under the fog darkens with it, one in sight keeps its own colour.
TEST_F(VisualObjectDrawTest, SceneryTakesTheFogTint) {
    ModelInstance stump;
    ASSERT_EQ(m_Models.Load(stump), 1);
    StaticObject tree;
    tree.m_pModel = &m_Model;
    tree.m_pOldModel = &stump;
    tree.m_Position = K_Vector3(20.0f, 10.0f, 0.0f);
    VisualObject* pCopy = m_Manager.CreateFromStaticObject(&tree);
    ASSERT_NE(pCopy, nullptr);
    NullRasterDevice& device = *GetNullRasterDevice();
    device.keepDrawData = 1;
    struct Case {
        float m_Lit;
        float m_SeeThrough; // below 1 the tree is drawn blended
    };
    const Case cases[] = {{1.0f, 1.0f}, {0.3f, 1.0f}, {1.0f, 0.5f}, {0.6f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_Lit << " " << c.m_SeeThrough);
        m_Sight.m_Lit = c.m_Lit;
        tree.m_SeeThroughAlpha = c.m_SeeThrough;
        device.ClearLog();
        m_Manager.DrawStatic(pCopy, 0);
        const uint32_t tinted = CountTintedDraws(device, c.m_Lit);
        EXPECT_EQ(tinted, 2u) << "the tree and its remains";
    }
    device.keepDrawData = 0;
}

// The level of detail reaches the copies' models, scenery's too.
TEST_F(VisualObjectDrawTest, ModelDetailReachesTheSharedModels) {
    ModelInstance stump;
    ASSERT_EQ(m_Models.Load(stump), 1);
    Make(kObjectTypeBoulder41, 10.0f);
    Make(kObjectTypeBoulder41, 12.0f);
    StaticObject tree;
    tree.m_pModel = &m_Model;
    tree.m_pOldModel = &stump;
    ASSERT_NE(m_Manager.CreateFromStaticObject(&tree), nullptr);
    m_Manager.SetModelDetail(1);
    EXPECT_EQ(m_Manager.GetModelDetail(), 1);
    EXPECT_EQ(m_Model.GetLevelOfDetail(), 1);
    EXPECT_EQ(stump.GetLevelOfDetail(), 1);
    m_Manager.SetModelDetail(0);
    EXPECT_EQ(m_Model.GetLevelOfDetail(), 0);
}

} // namespace visual_object_draw_test
