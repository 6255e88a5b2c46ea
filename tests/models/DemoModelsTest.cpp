// The demo models: their editable sources build the files the game uses; the walking figure
// walks by root motion, lands its hit at the event with its bytes, carries its sword on the hand
// bone; the building block has its entrance bone, attach points and a far mesh. Many figures
// run 1,000 turns with a logic state that frames and levels of detail never change.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "formats/ModelDemo.h"
#include "formats/ModelWriter.h"
#include "models/ModelDefinition.h"
#include "models/ModelInstance.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace demo_models_test {

std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

K_String Engine(const std::u16string& path) {
    K_String text;
    text.SetWide(path.c_str());
    return text;
}

TEST(DemoModels, SourcesBuildTheDemoFiles) {
    testing_support::TempDir dir;
    for (const ModelDemoFile& file : BuildModelDemo()) {
        SCOPED_TRACE(file.name);
        std::string out;
        const std::string source = std::string(KAIDOMAR_DEMO_MODELS_DIR) + "/" + file.name + ".txt";
        ASSERT_EQ(0, testing_support::RunCommand(std::string("'") + KDATA_PATH + "' model build '" +
                                                     source + "' '" + dir.Native(file.name) + "'",
                                                 &out))
            << out;
        EXPECT_EQ(AsText(file.bytes), dir.ReadFile(file.name));
    }
}

// Strings stored other than in the wide form the writer uses come back from a dump and a build
// as they were: a narrow one by its text, one with units after its terminator by its bytes.
TEST(DemoModels, StoredStringsKeepTheirFormThroughDumpAndBuild) {
    auto d = std::make_unique<ModelDefinition>();
    d->m_Version = 300;
    const std::vector<uint8_t> plain = ModelWriter::BuildDefinition(*d);
    const size_t textAt = 8, wideNull = 5; // after the version and group id; form and size 0
    struct Case {
        std::vector<uint8_t> stored;
        const char* line;
    } cases[] = {
        {{1, 5, 0, 0, 0, 'C', 'a', 'f', 0xE9, 0}, "text narrow \"Caf\xC3\xA9\""},
        {{0, 4, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0}, "text bytes 00040000006100000062000000"},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<uint8_t> bytes(plain.begin(), plain.begin() + textAt);
        bytes.insert(bytes.end(), c.stored.begin(), c.stored.end());
        bytes.insert(bytes.end(), plain.begin() + textAt + wideNull, plain.end());
        dir.WriteFile("in.mdf", AsText(bytes));
        std::string dump, out;
        ASSERT_EQ(0, testing_support::RunCommand(std::string("'") + KDATA_PATH + "' model dump definition '" +
                                                     dir.Native("in.mdf") + "'",
                                                 &dump));
        EXPECT_NE(std::string::npos, dump.find(c.line)) << dump;
        dir.WriteFile("in.txt", dump);
        ASSERT_EQ(0, testing_support::RunCommand(std::string("'") + KDATA_PATH + "' model build '" +
                                                     dir.Native("in.txt") + "' '" + dir.Native("out.mdf") + "'",
                                                 &out))
            << out;
        EXPECT_EQ(AsText(bytes), dir.ReadFile("out.mdf"));
    }
}

struct Dispatched {
    std::vector<uint8_t> bytes;
    void* pOwner;
};
std::vector<Dispatched> gDispatched;

int Record(const uint8_t* record, uint32_t length, void* pOwner) {
    gDispatched.push_back({std::vector<uint8_t>(record, record + length), pOwner});
    return 1;
}

struct DemoWorld {
    testing_support::TempDir dir;
    K_Random first, second;
    ModelSystem system;
    DemoWorld() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        EXPECT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        for (const ModelDemoFile& file : BuildModelDemo()) dir.WriteFile(file.name, AsText(file.bytes));
        EXPECT_EQ(1, system.Init(&first, &second, Engine(dir.Engine()), 0));
        ModelSystem::SetEventDispatch(Record);
        gDispatched.clear();
    }
    ~DemoWorld() {
        ModelSystem::SetEventDispatch(nullptr);
        system.Shutdown();
        Rasterizer::Shutdown();
    }
    int SetUp(ModelInstance& instance, const char* name, int level = 0) {
        ModelInitParams p;
        p.pModelSystem = &system;
        p.name = Engine(dir.Engine(name));
        p.level = level;
        return instance.Init(p);
    }
};

TEST(DemoModels, TheFigureWalksStrikesAndCarriesItsSword) {
    DemoWorld world;
    ModelInstance walker;
    ASSERT_EQ(1, world.SetUp(walker, "walker.mdf"));
    ASSERT_EQ(12, walker.GetBoneCount());
    EXPECT_EQ(8u, walker.GetBoneFlags(kDemoHand));
    ASSERT_EQ(1, walker.GetChildModelCount());
    ASSERT_NE(nullptr, walker.GetChildInstance(0)->GetMeshInstance());

    // 1.2 forward a second, through every wrap.
    walker.PlayAnimation(kDemoWalk, 0, 0, 0);
    float travelled = 0.0f;
    for (uint32_t time = 100; time <= 10000; time += 100) {
        walker.UpdateAnimation(time, 1, 0, -1);
        travelled += walker.GetLogicRootDelta().y;
    }
    EXPECT_NEAR(12.0f, travelled, 1e-3f);
    EXPECT_EQ(20u, gDispatched.size()); // two footsteps a second

    gDispatched.clear();
    int owner = 0;
    walker.SetOwner(&owner);
    walker.PlayAnimation(kDemoAttack, 10000, 0, 0);
    for (uint32_t time = 10100; time <= 11000; time += 100) walker.UpdateAnimation(time, 1, 0, -1);
    ASSERT_EQ(1u, gDispatched.size());
    float factor = 1.0f;
    uint8_t hit[12] = {0, 0, 0, 0, 0, 0, 0, 0, uint8_t(kDemoHand), 0, 0, 0};
    std::memcpy(hit + 4, &factor, 4);
    EXPECT_EQ(std::vector<uint8_t>(hit, hit + 12), gDispatched[0].bytes);
    EXPECT_EQ(&owner, gDispatched[0].pOwner);
    EXPECT_EQ(1, walker.HasReachedEnd());
}

// What the figure's drawing applies and draws, in order: "material NAME", "default" or
// "draw INDICES".
std::vector<std::string>* gDrawCalls = nullptr;
RasterResult RecordMaterial(K_Material* pMaterial) {
    const char* name = pMaterial ? pMaterial->m_Name.GetNarrow() : nullptr;
    gDrawCalls->push_back(std::string("material ") + (name ? name : "-"));
    return kRasterOk;
}
RasterResult RecordDefault() {
    gDrawCalls->push_back("default");
    return kRasterOk;
}
RasterResult RecordDraw(const void*, uint32_t, uint32_t, const uint16_t*, uint32_t indexCount) {
    gDrawCalls->push_back("draw " + std::to_string(indexCount));
    return kRasterOk;
}
RasterResult RecordDrawVB(VertexBufferObject*, uint32_t, uint32_t, const uint16_t*, uint32_t indexCount) {
    gDrawCalls->push_back("draw " + std::to_string(indexCount));
    return kRasterOk;
}

// The demo's untextured lantern takes its material through its one set: it draws with the
// material its mesh names, made from the readable sources as the demo build makes them.
TEST(DemoModels, TheLanternWearsItsMaterial) {
    struct Case {
        const char* name;
        uint32_t emissive;
    };
    for (const Case& c : {Case{"lantern", 0xFFC09040u}}) {
        SCOPED_TRACE(c.name);
        DemoWorld world;
        const std::string name = c.name;
        const std::string src = std::string(KAIDOMAR_DEMO_MODELS_DIR) + "/";
        for (const auto& [kind, from] : {std::pair<std::string, std::string>{"model", name + ".mdf.txt"},
                                         {"model", name + ".msh.txt"},
                                         {"mat", "materials/" + name + ".mat.txt"}}) {
            const std::string to = from.substr(from.rfind('/') + 1, from.size() - 4 - from.rfind('/') - 1);
            std::string out;
            ASSERT_EQ(0, testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + kind + " build '" + src +
                                                         from + "' '" + world.dir.Native(to) + "'",
                                                     &out))
                << out;
        }
        ModelInstance model;
        ASSERT_EQ(1, world.SetUp(model, (name + ".mdf").c_str()));
        K_Material* pMaterial = model.GetMaterial();
        ASSERT_NE(nullptr, pMaterial);
        EXPECT_EQ(name + ".mat", pMaterial->m_Name.GetNarrow());
        EXPECT_EQ(c.emissive, pMaterial->m_Emissive.packed);
        EXPECT_EQ(0, pMaterial->m_DiffuseSource) << "the material's colours, not the vertex's";
    }
}

// The sword names its material through its material set: the blade (one triangle) is drawn
// with sword.mat's colours, not with the vertex colours of a blank material.
TEST(DemoModels, TheSwordDrawsWithItsMaterial) {
    DemoWorld world;
    std::string out;
    ASSERT_EQ(0, testing_support::RunCommand(std::string("'") + KDATA_PATH + "' mat build '" +
                                                 KAIDOMAR_DEMO_MODELS_DIR + "/materials/sword.mat.txt' '" +
                                                 world.dir.Native("sword.mat") + "'",
                                             &out))
        << out;
    ModelInstance walker;
    ASSERT_EQ(1, world.SetUp(walker, "walker.mdf"));
    ASSERT_EQ(1, walker.GetChildModelCount());
    K_Material* pSword = walker.GetChildInstance(0)->GetMaterial();
    ASSERT_NE(nullptr, pSword);
    EXPECT_STREQ("sword.mat", pSword->m_Name.GetNarrow());
    EXPECT_EQ(0xFF585858u, pSword->m_Emissive.packed);
    EXPECT_EQ(0, pSword->m_DiffuseSource) << "the material's colours, not the vertex's";
    EXPECT_EQ(0u, pSword->m_StageMask);

    const RasterizerSlots saved = RasterizerFuncTable;
    std::vector<std::string> calls;
    gDrawCalls = &calls;
    RasterizerFuncTable.ApplyMaterial = RecordMaterial;
    RasterizerFuncTable.ApplyDefaultMaterial = RecordDefault;
    RasterizerFuncTable.DrawIndexedTriangleList = RecordDraw;
    RasterizerFuncTable.DrawIndexedTriangleListVB = RecordDrawVB;
    K_Matrix placed;
    walker.SetChildModel(1, 0, 1); // shown, as a walking or fighting figure shows it
    walker.Update(0, placed);
    walker.Draw(placed);
    RasterizerFuncTable = saved;
    gDrawCalls = nullptr;
    const auto blade = std::find(calls.begin(), calls.end(), "draw 3");
    ASSERT_NE(calls.end(), blade) << ::testing::PrintToString(calls);
    ASSERT_NE(calls.begin(), blade);
    EXPECT_EQ("material sword.mat", *(blade - 1)) << ::testing::PrintToString(calls);
}

TEST(DemoModels, TheBlockHasItsEntranceAttachPointsAndFarMesh) {
    DemoWorld world;
    ModelInstance block;
    ASSERT_EQ(1, world.SetUp(block, "block.mdf"));
    int entrance = -1;
    for (int b = 0; b < block.GetBoneCount(); ++b)
        if (block.GetBoneFlags(b) & 0x8000) entrance = b;
    EXPECT_EQ(2, entrance);
    EXPECT_EQ(2u, block.GetDefinition()->m_AttachPoints.GetCount(0));
    EXPECT_EQ(1u, block.GetDefinition()->m_AttachPoints.GetCount(1));
    EXPECT_EQ(12u, block.GetMeshInstance()->GetMesh()->GetTriangleCount());
    ASSERT_EQ(1, block.SetLevelOfDetail(1, 0, nullptr, 1));
    EXPECT_EQ(2u, block.GetMeshInstance()->GetMesh()->GetTriangleCount());
}

// 50 figures for 1,000 turns: animation changes, speeds, cross-fades, variant re-picks and
// root-only turns; folded per turn: the model stream's draw count, every dispatched command,
// logic positions, root-motion deltas and bone positions.
uint64_t RunDemo(int frames, int level) {
    DemoWorld world;
    std::vector<std::unique_ptr<ModelInstance>> models;
    for (int i = 0; i < 50; ++i) {
        models.push_back(std::make_unique<ModelInstance>());
        EXPECT_EQ(1, world.SetUp(*models.back(), "walker.mdf", level));
        models.back()->SetBlending(i % 3 != 0);
        models.back()->PlayAnimation(i % 3, 0, 0, 0);
    }
    uint64_t sum = 1469598103934665603ull;
    auto fold = [&](uint32_t v) { sum = (sum ^ v) * 1099511628211ull; };
    auto foldFloat = [&](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        fold(bits);
    };
    K_Random frameClock;
    frameClock.Seed(77);
    const K_Matrix identity;
    uint32_t frameTime = 0;
    for (uint32_t turn = 1; turn <= 1000; ++turn) {
        const uint32_t time = turn * 100;
        gDispatched.clear();
        for (size_t i = 0; i < models.size(); ++i) {
            ModelInstance& m = *models[i];
            const uint32_t phase = (turn + uint32_t(i) * 7) % 97;
            if (phase == 0) m.PlayAnimation(int((turn / 97 + i) % 3), time, 0, 0);
            if (phase == 50) m.SetSpeed(0.5f + float((turn + i) % 4) * 0.5f, 0);
            m.UpdateAnimation(time, (turn + i) % 3 == 0, 0, -1);
            foldFloat(m.GetAnimationPosition());
            fold(uint32_t(m.GetAnimationVariant()));
            foldFloat(m.GetLogicRootDelta().y);
            foldFloat(m.GetLogicRootDelta().z);
            const K_Vector3 hand = m.GetBonePosition(kDemoHand);
            foldFloat(hand.x);
            foldFloat(hand.y);
            foldFloat(hand.z);
        }
        fold(world.first.GetDrawCount());
        for (const Dispatched& d : gDispatched)
            for (uint8_t b : d.bytes) fold(b);
        while (frames && frameTime + 50 < time) {
            frameTime += 5 + frameClock.NextBelow(40);
            for (auto& m : models) m->Update(frameTime, identity);
        }
    }
    return sum;
}

// The value every build must give (ci and release alike): a change here is a change of the
// simulation.
constexpr uint64_t kDemoChecksum = 0x7bf217465c2fbc8ull;

TEST(DemoModels, AThousandTurnsGiveOneChecksumHeadlessOrDrawnAtAnyLevel) {
    const uint64_t headless = RunDemo(0, 0);
    EXPECT_EQ(kDemoChecksum, headless);
    EXPECT_EQ(headless, RunDemo(0, 0));
    EXPECT_EQ(headless, RunDemo(1, 0));
    EXPECT_EQ(headless, RunDemo(1, 1));
}

} // namespace demo_models_test
