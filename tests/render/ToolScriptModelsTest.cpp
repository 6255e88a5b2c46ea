// The game's handlers bound by Init: the do-nothing ids accept their records, unbound ids stay
// unbound, and the model handlers change the owner's drawn model through the presentation's
// owner-model lookup, doing nothing when a word is missing or an index is out of range.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "database/Data_Interface.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemPool.h"
#include "formats/DatWriter.h"
#include "models/ModelInstance.h"
#include "models/ModelRig.h"
#include "models/ModelSystem.h"
#include "render/ToolScriptModels.h"
#include "script/ToolScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tool_script_init_test {

ModelInstance* gModel = nullptr;
ModelToolScriptPresentation gPresentation;
WorldObject* const kOwner = reinterpret_cast<WorldObject*>(uintptr_t(0x40));

ModelInstance* Lookup(WorldObject* pOwner) {
    return pOwner == kOwner ? gModel : nullptr;
}

int RunRecord(std::vector<uint32_t> words, WorldObject* pOwner = kOwner) {
    std::vector<uint8_t> record;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) record.push_back(uint8_t(w >> (8 * i)));
    return ToolScript::Execute(record.data(), uint32_t(record.size()), pOwner);
}

// Init reads the program folder's data file: the test's folder is made the program folder.
class ToolScriptInitTest : public testing::Test {
protected:
    void SetUp() override {
        std::vector<Data_ScriptCommands> rows(54);
        for (uint32_t i = 0; i < 54; ++i) {
            rows[i].m_Id = int32_t(i);
            rows[i].m_Name.SetNarrow(("Command" + std::to_string(i)).c_str());
        }
        DatWriter writer;
        writer.AddRows("Data_ScriptCommands", rows);
        ASSERT_TRUE(writer.WriteFile(m_Data.Native("Kaidomar.dat")));
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(m_Data.Path());
        RefreshProgramDirectory();
    }
    void TearDown() override {
        ToolScript::Release();
        gPresentation.SetOwnerModelLookup(nullptr);
        ToolScript::SetPresentation(nullptr);
        std::filesystem::current_path(m_Previous);
        RefreshProgramDirectory();
    }
    testing_support::TempDir m_Data;
    std::filesystem::path m_Previous;
};

TEST_F(ToolScriptInitTest, BindsTheGamesHandlers) {
    ASSERT_EQ(1, ToolScript::Init());
    EXPECT_EQ(54u, ToolScript::GetCount());
    EXPECT_EQ(0, RunRecord({4}));     // accepted, does nothing
    EXPECT_EQ(0, RunRecord({29, 1})); // no handler
    EXPECT_EQ(0, RunRecord({12}));    // headless: no presentation, no model
    ToolScript::SetPresentation(&gPresentation);
    EXPECT_EQ(0, RunRecord({12}));    // no lookup installed: no model

    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    {
        model_rig::FigureFiles files(true);
        K_Random a, b;
        ModelSystem system;
        ASSERT_EQ(1, system.Init(&a, &b, files.folder, 0));
        ModelInstance model;
        ModelInitParams params;
        params.pModelSystem = &system;
        params.name = files.Path("figure.mdf");
        params.level = 0;
        ASSERT_EQ(1, model.Init(params));
        gModel = &model;
        gPresentation.SetOwnerModelLookup(Lookup);

        struct Case {
            std::vector<uint32_t> record;
            int shownAfter; // child 0's bit in the variant set
        } cases[] = {
            {{12}, 1},    // all shown
            {{8}, 1},     // no index word: nothing
            {{8, 1}, 1},  // no child 1: nothing
            {{8, 0}, 0},  // child 0 hidden
            {{50, 0}, 1}, // toggled back
            {{7}, 0},     // all hidden
            {{13, 0}, 1}, // child 0 shown
        };
        for (const Case& c : cases) {
            RunRecord(c.record);
            EXPECT_EQ(c.shownAfter, model.GetChildModelBit(0, 0)) << c.record[0];
        }
        RunRecord({12}, nullptr); // no owner: nothing
        EXPECT_EQ(1, model.GetChildModelBit(0, 0));

        // 46 applies the current variant's mask: the figure's variants mask child 0 (hidden).
        ASSERT_EQ(1, model.SetAnimation(0, 0, 0, 0, 0, 0, 0, 0));
        RunRecord({46});
        EXPECT_EQ(0, model.GetChildModelBit(0, 0));
        // The figure has no effect attachments: the effect commands find no index; the
        // variant's effect mask applies to none.
        EXPECT_EQ(0, RunRecord({31, 0}));
        EXPECT_EQ(0, RunRecord({52, 0}));
        EXPECT_EQ(0, RunRecord({52}));
        EXPECT_EQ(1, RunRecord({47}));
        EXPECT_EQ(0, RunRecord({47}, nullptr));
        EXPECT_EQ(0, RunRecord({27, 1})); // no second material set
        EXPECT_EQ(1, RunRecord({27, 0}));
        // 9 hides and 15 shows the model with its children; without an owner nothing.
        EXPECT_EQ(1, RunRecord({9}));
        EXPECT_EQ(0, model.IsMeshDrawn());
        EXPECT_EQ(0, RunRecord({15}, nullptr));
        EXPECT_EQ(0, model.IsMeshDrawn());
        EXPECT_EQ(1, RunRecord({15}));
        EXPECT_EQ(1, model.IsMeshDrawn());
        gModel = nullptr;
    }
    Rasterizer::Shutdown();
}

// A figure with two effect attachments that run from the model system's pool: 52 toggles one in
// the variant's set, 31 gives one's running system back to the pool at once; an index past the
// attachments does nothing.
ParticleSystem gSpark;
ParticleSystemDefinition* LoadSpark(const K_String&) {
    return &gSpark;
}

TEST_F(ToolScriptInitTest, EffectCommandsToggleAndReleaseTheOwnersAttachments) {
    ASSERT_EQ(1, ToolScript::Init());
    ToolScript::SetPresentation(&gPresentation);
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    {
        model_rig::FigureFiles files;
        auto d = model_rig::FigureDefinition(files.Path("fig.jnt"));
        d->m_Effects.Allocate(2);
        for (uint32_t i = 0; i < 2; ++i) {
            EffectAttachment& e = d->m_Effects[i];
            e.name.SetNarrow(i == 0 ? "spark.psd" : "smoke.psd");
            e.mode = 0;
            e.joint = 2;
            e.lodMask.Resize(2);
            e.lodMask.Set(0);
        }
        files.dir.WriteFile("fx.mdf", model_rig::AsText(ModelWriter::BuildDefinition(*d)));
        ModelDefinition::SetEffectLoader(LoadSpark);
        K_Random a, b;
        ModelSystem system;
        ASSERT_EQ(1, system.Init(&a, &b, files.folder, 0));
        ModelInstance model;
        ModelInitParams params;
        params.pModelSystem = &system;
        params.name = files.Path("fx.mdf");
        params.level = 0;
        ASSERT_EQ(1, model.Init(params));
        ASSERT_EQ(2, model.GetEffectCount());
        gModel = &model;
        gPresentation.SetOwnerModelLookup(Lookup);
        ParticleSystemPool& pool = *system.GetEffectPool();
        K_Matrix world;
        model.SetAllEffects(1, 1);
        model.PlayAnimation(3, 0, 0, 0);
        model.Update(500, world);
        ASSERT_EQ(2u, pool.GetActiveCount());

        const int before = model.GetEffectBit(0, 1);
        EXPECT_EQ(1, RunRecord({52, 1}));
        EXPECT_EQ(!before, model.GetEffectBit(0, 1));
        EXPECT_EQ(before, model.GetEffectBit(0, 0)) << "only the one named";
        EXPECT_EQ(1, RunRecord({52, 1}));
        EXPECT_EQ(before, model.GetEffectBit(0, 1));
        EXPECT_EQ(0, RunRecord({52, 2}));
        EXPECT_EQ(0, RunRecord({52, 0xFFFFFFFFu}));

        ParticleSystem* pSmoke = model.GetEffectSystem(1);
        ASSERT_NE(nullptr, pSmoke);
        EXPECT_EQ(1, RunRecord({31, 1}));
        EXPECT_EQ(nullptr, model.GetEffectSystem(1));
        EXPECT_NE(nullptr, model.GetEffectSystem(0)) << "only the one named";
        EXPECT_EQ(1u, pool.GetActiveCount()) << "back in the pool at once";
        EXPECT_EQ(0, RunRecord({31, 2}));
        EXPECT_EQ(0, RunRecord({31, 0}, nullptr));
        EXPECT_EQ(1u, pool.GetActiveCount());
        gModel = nullptr;
        pool.Reset();
        ModelDefinition::SetEffectLoader(nullptr);
    }
    Rasterizer::Shutdown();
}

} // namespace tool_script_init_test
