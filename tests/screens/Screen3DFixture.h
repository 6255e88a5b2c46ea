#pragma once
// A fixture for the 3-D control tests: the control fixture's null rasterizer and font (the
// screen size reported as the back end's own 1024 x 768, which the pick rays use), a camera
// at (0, -10, 0) looking along +y (up +z), an interface model system on a temporary folder
// holding
//   hit.mdf   the model rig's figure (three joints root, arm, hand) with two hit boxes (kind 2):
//             a unit cube at the model's origin and a 0.5 cube on the hand;
//   plain.mdf the same figure without hit boxes;
// and a particle file Glow.particle (one continuous emitter), loaded as a definition.
#include "../models/ModelRig.h"
#include "ControlFixture.h"

#include "effects/ParticleModule.h"
#include "formats/ParticleWriter.h"
#include "k_standard/K_Random.h"
#include "models/ModelSystem.h"
#include "screens/K_Screen.h"
#include "screens/UiModel.h"

namespace screen3d_fixture {

using namespace control_fixture;

class Screen3DTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        RasterizerFuncTable.GetScreenSize = [](uint32_t* width, uint32_t* height) {
            *width = 1024;
            *height = 768;
        };
        ParticleModule::Init();
        Look(K_Vector3(0, -10, 0), K_Vector3(0, 0, 0));
        m_Folder = model_rig::Engine(m_Dir.Engine());
        m_Dir.WriteFile("fig.jnt", model_rig::AsText(model_rig::FigureJoints()));
        m_Dir.WriteFile("fig.msh", model_rig::AsText(model_test::HandMesh()));
        m_Dir.WriteFile("fig.skn", model_rig::AsText(model_test::HandSkin()));
        const K_String joints = model_rig::Engine(m_Dir.Engine("fig.jnt"));
        for (int boxes = 0; boxes < 2; ++boxes) {
            auto d = model_rig::FigureDefinition(joints);
            if (boxes) {
                AttachPointTable& t = d->m_AttachPoints;
                t.Clear();
                t.m_Valid = 1;
                t.m_KindCount = 3;
                t.m_pCounts = std::make_unique<uint32_t[]>(3);
                t.m_pPoints = std::make_unique<std::unique_ptr<AttachPoint[]>[]>(3);
                AttachPoint body;
                body.box.SetCentreAndSize(K_Vector3(), K_Vector3(1, 1, 1));
                AttachPoint hand;
                hand.mode = 1;
                hand.joint = 2;
                hand.box.SetCentreAndSize(K_Vector3(), K_Vector3(0.5f, 0.5f, 0.5f));
                EXPECT_EQ(1, d->AddAttachPoint(2, body));
                EXPECT_EQ(1, d->AddAttachPoint(2, hand));
            }
            m_Dir.WriteFile(boxes ? "hit.mdf" : "plain.mdf",
                            model_rig::AsText(ModelWriter::BuildDefinition(*d)));
        }
        ASSERT_EQ(1, m_Models.Init(&m_First, &m_Second, m_Folder, 0));
        m_Dir.WriteFile("Glow.particle", model_rig::AsText(ParticleWriter::Build(Glow())));
        m_Glow = LoadParticleSystem(Path("Glow.particle"), 1);
        ASSERT_NE(m_Glow, nullptr);
    }
    void TearDown() override {
        m_Models.Shutdown();
        ParticleModule::Shutdown();
        ControlTest::TearDown();
    }

    static ParticleSource Glow() {
        ParticleSource s;
        s.system.m_Capacity = 20;
        s.system.m_CullRadius = 1.0f;
        ParticleEmitterSource e;
        e.name = "Glow";
        e.typeName = "Dot";
        e.block.m_Kind = 0;
        e.block.m_Rate = 4.0f;
        s.startingEmitters.push_back(e);
        ParticleTypeSource t;
        t.name = "Dot";
        t.block.m_Lifetime = 1.0f;
        s.types.push_back(t);
        return s;
    }
    static void Look(const K_Vector3& eye, const K_Vector3& target) {
        Rasterizer::SetPerspective(nullptr, 1.2f, 4.0f / 3.0f, 1.0f, 1000.0f);
        const K_Vector3 up(0, 0, 1);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        Rasterizer::UpdateViewVolume();
        CaptureUiView();
    }
    K_String Path(const char* name) const { return model_rig::Engine(m_Dir.Engine(name)); }
    void Load(UiModel& model, const char* name) { ASSERT_EQ(1, model.Load(&m_Models, Path(name), 0)); }

    K_String m_Folder;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
    ParticleSystemHandle m_Glow = nullptr;
};

} // namespace screen3d_fixture
