// Child visibility by group, attach points placed on their joints, the bone queries' neutral
// answers, effects run from the model system's pool, and a hidden child that stops its effects
// and stands still, on the small figure of ModelRig.h.
#include "ModelRig.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleRenderer.h"
#include "effects/ParticleSystemPool.h"

#include <gtest/gtest.h>

namespace model_attachments_test {

using namespace model_rig;

// Materials load through the rasterizer: the null back end.
struct NullRasterizer {
    NullRasterizer() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        EXPECT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    }
    ~NullRasterizer() { Rasterizer::Shutdown(); }
};

struct Chain {
    NullRasterizer rasterizer;
    testing_support::TempDir dir;
    K_String folder;
    K_Random first, second;
    ModelSystem system;
    // top.mdf carries mid.mdf on its hand (groups `topGroups`), mid.mdf carries blade.mdf
    // (groups `midGroups`); blade.mdf has no children. top.mdf has two hit boxes (kind 4): one
    // on the hand joint, one fixed; and a footprint (kind 6).
    Chain(std::vector<uint32_t> topGroups, std::vector<uint32_t> midGroups) {
        folder = Engine(dir.Engine());
        dir.WriteFile("fig.jnt", AsText(FigureJoints()));
        dir.WriteFile("fig.msh", AsText(model_test::HandMesh()));
        dir.WriteFile("fig.skn", AsText(model_test::HandSkin()));
        const K_String joints = Engine(dir.Engine("fig.jnt"));
        auto write = [&](const char* name, const char* child, const std::vector<uint32_t>& groups,
                         bool points) {
            auto d = FigureDefinition(joints, child ? Engine(dir.Engine(child)) : K_String());
            if (child) {
                ChildModelAttachment& c = d->m_Children[0];
                c.groupMask.Resize(8);
                for (uint32_t g : groups) c.groupMask.Set(g);
            }
            if (points) {
                AttachPointTable& t = d->m_AttachPoints;
                t.Clear();
                t.m_Valid = 1;
                t.m_KindCount = 7;
                t.m_pCounts = std::make_unique<uint32_t[]>(7);
                t.m_pPoints = std::make_unique<std::unique_ptr<AttachPoint[]>[]>(7);
                AttachPoint onHand;
                onHand.mode = 1;
                onHand.joint = 2;
                onHand.box.SetCentreAndSize(K_Vector3(0.5f, 0, 0), K_Vector3(1, 1, 1));
                AttachPoint fixed;
                fixed.mode = 0;
                fixed.joint = 2;
                fixed.box.SetCentreAndSize(K_Vector3(0, 0, 3), K_Vector3(2, 2, 2));
                EXPECT_EQ(1, d->AddAttachPoint(4, onHand));
                EXPECT_EQ(1, d->AddAttachPoint(4, fixed));
                AttachPoint footprint;
                footprint.box.SetCentreAndSize(K_Vector3(0, 0, 5), K_Vector3(4, 4, 10));
                EXPECT_EQ(1, d->AddAttachPoint(6, footprint));
            }
            dir.WriteFile(name, AsText(ModelWriter::BuildDefinition(*d)));
        };
        write("blade.mdf", nullptr, {}, false);
        write("mid.mdf", "blade.mdf", midGroups, false);
        write("top.mdf", "mid.mdf", topGroups, true);
        EXPECT_EQ(1, system.Init(&first, &second, folder, 0));
    }
    ModelInitParams Params() {
        ModelInitParams p;
        p.pModelSystem = &system;
        p.name = Engine(dir.Engine("top.mdf"));
        p.level = 0;
        return p;
    }
};

TEST(ModelAttachments, GroupsReachGrandchildrenThroughTheirOwnMasks) {
    struct Case {
        std::vector<uint32_t> top, mid;
        int group;
        int childBit, grandchildBit;
    };
    const Case cases[] = {
        {{2}, {2}, 2, 1, 1},     // both carry the group
        {{2}, {5}, 2, 1, 0},     // the grandchild's mask lacks it
        {{5}, {2}, 2, 0, 1},     // the child lacks it, its own child has it
        {{}, {}, 2, 0, 0},       // no masks
        {{2, 7}, {7}, 7, 1, 1},  // another bit of the mask
        {{2}, {2}, -1, 0, 0},    // no group
        {{2}, {2}, 40, 0, 0},    // past the masks
    };
    for (const Case& c : cases) {
        Chain chain(c.top, c.mid);
        ModelInstance top;
        ASSERT_EQ(1, top.Init(chain.Params()));
        ModelInstance* pMid = top.GetChildInstance(0);
        ASSERT_NE(pMid, nullptr);
        ASSERT_NE(pMid->GetChildInstance(0), nullptr);
        top.SetChildModelsByGroup(1, c.group, 1);
        EXPECT_EQ(top.GetChildModelBit(1, 0), c.childBit) << c.group;
        EXPECT_EQ(pMid->GetChildModelBit(1, 0), c.grandchildBit) << c.group;
        EXPECT_EQ(top.GetChildModelBit(0, 0), 0); // the variant's set is left alone
        top.SetChildModelsByGroup(1, c.group, 0);
        EXPECT_EQ(top.GetChildModelBit(1, 0), 0);
        EXPECT_EQ(pMid->GetChildModelBit(1, 0), 0);
    }
}

TEST(ModelAttachments, AttachPointsFollowTheirJointAndBonesAnswerNeutrally) {
    Chain chain({}, {});
    ModelInstance top;
    ASSERT_EQ(1, top.Init(chain.Params()));
    top.PlayAnimation(3, 0, 0, 0); // the attack turns the arm
    top.UpdateAnimation(500, 0, 0, -1);

    EXPECT_EQ(top.GetAttachPointCount(4), 2);
    EXPECT_EQ(top.GetAttachPointCount(3), 0);
    EXPECT_EQ(top.GetAttachPointCount(6), 1);
    EXPECT_EQ(top.GetAttachPointCount(-1), 0);
    EXPECT_EQ(top.GetAttachPointCount(1000), 0);
    EXPECT_EQ(top.GetAttachPointRecord(4, 2), nullptr);
    EXPECT_EQ(top.GetAttachPointRecord(-1, 0), nullptr);
    EXPECT_EQ(top.GetAttachPointRecord(7, 0), nullptr);
    // Points are counted within their kind: the footprint is kind 6's first.
    const AttachPoint* pFootprint = top.GetAttachPointRecord(6, 0);
    ASSERT_NE(pFootprint, nullptr);
    EXPECT_FLOAT_EQ(pFootprint->box.m_Centre.z, 5.0f);
    EXPECT_EQ(top.GetAttachPointRecord(6, 1), nullptr);

    AttachPoint point;
    ASSERT_EQ(1, top.GetAttachPointTransform(4, 0, point));
    const K_Vector3 hand = top.GetBonePosition(2);
    EXPECT_NEAR(point.box.m_Centre.x, hand.x + 0.5f, 1e-5f);
    EXPECT_NEAR(point.box.m_Centre.y, hand.y, 1e-5f);
    EXPECT_NEAR(point.box.m_Centre.z, hand.z, 1e-5f);
    ASSERT_EQ(1, top.GetAttachPointTransform(4, 1, point));
    EXPECT_FLOAT_EQ(point.box.m_Centre.z, 3.0f); // mode 0 stays where the definition has it
    EXPECT_EQ(0, top.GetAttachPointTransform(4, 5, point));

    K_String name;
    top.GetBoneName(3, name);
    EXPECT_TRUE(name.IsEmpty());
    const K_Quaternion rest = top.GetBoneRestRotation(7);
    EXPECT_EQ(rest.w, 1.0f);
    EXPECT_EQ(top.GetBoneRestPosition(-1).x, 0.0f);
    // Child indexes outside the children answer neutrally and change nothing.
    for (int i : {-1, 1, 40}) {
        EXPECT_EQ(top.GetChildInstance(i), nullptr) << i;
        top.SetChildModel(1, i, 1);
        EXPECT_EQ(top.GetChildModelBit(1, i), 0) << i;
        EXPECT_EQ(top.IsChildShown(i), 0) << i;
    }
    ModelInstance none;
    EXPECT_EQ(none.GetChildInstance(0), nullptr);
    EXPECT_EQ(none.GetAttachPointCount(4), 0);
    EXPECT_EQ(none.GetBoneRestRotation(0).w, 1.0f);
}

// Effects: "spark" on the hand joint (mode 1), "smoke" at the origin (mode 0), "broken" whose
// definition does not load. The loader hands out one definition for the two that load.
ParticleSystem gEffectDefinition;
ParticleSystemDefinition* LoadTestEffect(const K_String& path) {
    return path.Find(K_String("broken")) >= 0 ? nullptr : &gEffectDefinition;
}

struct EffectFigure : Chain {
    EffectFigure() : Chain({}, {}) {
        auto d = FigureDefinition(Engine(dir.Engine("fig.jnt")));
        const char* names[3] = {"spark.psd", "smoke.psd", "broken.psd"};
        d->m_Effects.Allocate(3);
        for (uint32_t i = 0; i < 3; ++i) {
            EffectAttachment& e = d->m_Effects[i];
            e.name.SetNarrow(names[i]);
            e.mode = i == 0 ? 1 : 0;
            e.joint = 2;
            e.lodMask.Resize(2);
            e.lodMask.Set(0);
        }
        dir.WriteFile("fx.mdf", AsText(ModelWriter::BuildDefinition(*d)));
        ModelDefinition::SetEffectLoader(LoadTestEffect);
    }
    ~EffectFigure() { ModelDefinition::SetEffectLoader(nullptr); }
    ModelInitParams Params() {
        ModelInitParams p = Chain::Params();
        p.name = Engine(dir.Engine("fx.mdf"));
        return p;
    }
    ParticleSystemPool& Pool() { return *system.GetEffectPool(); }
};

TEST(ModelEffects, ShownEffectsRunFromThePoolPlacedOnTheirJoint) {
    EffectFigure figure;
    ModelInstance model;
    ASSERT_EQ(1, model.Init(figure.Params()));
    const uint32_t free = figure.Pool().GetFreeCount();
    K_Matrix world;
    world.m[3][0] = 10.0f, world.m[3][2] = -4.0f;

    model.Update(100, world); // nothing shown yet
    EXPECT_EQ(figure.Pool().GetActiveCount(), 0u);

    model.SetAllEffects(1, 1);
    model.PlayAnimation(3, 0, 0, 0);
    model.Update(500, world);
    EXPECT_EQ(figure.Pool().GetActiveCount(), 2u); // the broken one never spawns
    EXPECT_EQ(model.GetEffectSystem(2), nullptr);
    ParticleSystem* pSpark = model.GetEffectSystem(0);
    ParticleSystem* pSmoke = model.GetEffectSystem(1);
    ASSERT_NE(pSpark, nullptr);
    ASSERT_NE(pSmoke, nullptr);
    EXPECT_NE(pSpark->m_ppOwnerSlot, nullptr);
    EXPECT_EQ(pSpark->m_AlwaysUpdate, 0u); // culled by view like any other
    EXPECT_FLOAT_EQ(pSmoke->m_Position.x, 10.0f);
    EXPECT_FLOAT_EQ(pSmoke->m_Position.z, -4.0f);
    const K_Matrix* pHand = model.GetJointInstance()->GetJointMatrix(2);
    ASSERT_NE(pHand, nullptr);
    EXPECT_NEAR(pSpark->m_Position.x, pHand->m[3][0] + 10.0f, 1e-5f);
    EXPECT_NEAR(pSpark->m_Position.y, pHand->m[3][1], 1e-5f);
    EXPECT_NEAR(pSpark->m_Position.z, pHand->m[3][2] - 4.0f, 1e-5f);
    model.Update(600, world); // the same systems stay
    EXPECT_EQ(model.GetEffectSystem(0), pSpark);
    EXPECT_EQ(figure.Pool().GetActiveCount(), 2u);

    // Hidden: the system stops emitting and is let go; it dies out in the pool.
    model.SetEffect(1, 1, 0);
    model.Update(700, world);
    EXPECT_EQ(model.GetEffectSystem(1), nullptr);
    EXPECT_EQ(pSmoke->m_Emitting, 0u);
    EXPECT_EQ(pSmoke->m_ppOwnerSlot, nullptr);
    EXPECT_EQ(figure.Pool().GetActiveCount(), 2u);

    // Released: back to the pool at once.
    model.ReleaseEffect(0);
    EXPECT_EQ(model.GetEffectSystem(0), nullptr);
    EXPECT_EQ(figure.Pool().GetActiveCount(), 1u);

    // At a level the attachments lack, nothing runs.
    model.SetLevelOfDetail(1, 800, nullptr, 0);
    model.Update(800, world);
    EXPECT_EQ(model.GetEffectSystem(0), nullptr);
    figure.Pool().Reset();
    EXPECT_EQ(figure.Pool().GetFreeCount(), free);
}

TEST(ModelEffects, AFullPoolSkipsTheEffectAndTheInstanceLetsGoWhenReleased) {
    EffectFigure figure;
    ParticleSystemPool& pool = figure.Pool();
    std::vector<ParticleSystem*> holders(pool.GetCapacity(), nullptr);
    for (ParticleSystem*& holder : holders) holder = pool.Get(&gEffectDefinition, &holder);
    ASSERT_EQ(pool.GetFreeCount(), 0u);
    K_Matrix world;
    {
        ModelInstance model;
        ASSERT_EQ(1, model.Init(figure.Params()));
        model.SetAllEffects(1, 1);
        model.Update(100, world);
        EXPECT_EQ(model.GetEffectSystem(0), nullptr); // skipped this frame
        pool.Release(holders[0]);
        pool.Release(holders[1]);
        EXPECT_EQ(holders[0], nullptr);
        model.Update(200, world);
        ASSERT_NE(model.GetEffectSystem(0), nullptr);
        ASSERT_NE(model.GetEffectSystem(1), nullptr);
        // A pool that takes everything back clears the instance's slots.
        ParticleSystem* pSpark = model.GetEffectSystem(0);
        pool.Release(pSpark);
        EXPECT_EQ(model.GetEffectSystem(0), nullptr);
    } // the instance goes while its smoke runs: the system no longer points into it
    for (uint32_t i = 0; i < pool.GetCapacity(); ++i)
        EXPECT_EQ(pool.GetSystem(i)->m_ppOwnerSlot == nullptr ||
                      (pool.GetSystem(i)->m_ppOwnerSlot >= &holders.front() &&
                       pool.GetSystem(i)->m_ppOwnerSlot <= &holders.back()),
                  true);
    pool.Free();
    for (ParticleSystem* holder : holders) EXPECT_EQ(holder, nullptr);
}

// A horse with a smoke of its own carries a rider on its hand; the rider has a spark on its
// hand and a smoke at its origin. Both play the walk (1 s, looping) and the rider follows the
// horse's animations. Every effect emits 20 particles a second that live 5 s, in front of a
// camera that looks down +Y.
ParticleType gEndlessType;
ParticleEmitter gEndlessEmitter;
ParticleSystem gEndless;
ParticleSystemDefinition* LoadEndlessEffect(const K_String&) {
    return &gEndless;
}

struct RiderFigure : Chain {
    RiderFigure() : Chain({}, {}) {
        ParticleModule::Init();
        Rasterizer::SetPerspective(nullptr, 1.2f, 4.0f / 3.0f, 1.0f, 1000.0f);
        const K_Vector3 eye(0, 0, 0), target(0, 10, 0), up(0, 0, 1);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        Rasterizer::UpdateViewVolume();
        gEndlessType.m_Block.m_Lifetime = 5.0f;
        gEndlessEmitter.m_Block.m_Kind = 0;
        gEndlessEmitter.m_Block.m_Rate = 20.0f;
        gEndlessEmitter.m_pType = &gEndlessType;
        gEndless.m_Capacity = 200;
        gEndless.m_CullRadius = 5.0f;
        gEndless.m_StartingEmitters = {&gEndlessEmitter};
        gEndless.m_Types = {&gEndlessType};

        const K_String joints = Engine(dir.Engine("fig.jnt"));
        const auto effects = [](ModelDefinition& d, std::vector<const char*> names) {
            d.m_Effects.Allocate(uint32_t(names.size()));
            for (uint32_t i = 0; i < names.size(); ++i) {
                EffectAttachment& e = d.m_Effects[i];
                e.name.SetNarrow(names[i]);
                e.mode = i == 0 && names.size() > 1 ? 1 : 0;
                e.joint = 2;
                e.lodMask.Resize(1);
                e.lodMask.Set(0);
            }
        };
        auto rider = FigureDefinition(joints);
        effects(*rider, {"spark.psd", "smoke.psd"});
        dir.WriteFile("rider.mdf", AsText(ModelWriter::BuildDefinition(*rider)));
        auto horse = FigureDefinition(joints, Engine(dir.Engine("rider.mdf")));
        effects(*horse, {"smoke.psd"});
        dir.WriteFile("horse.mdf", AsText(ModelWriter::BuildDefinition(*horse)));
        ModelDefinition::SetEffectLoader(LoadEndlessEffect);
    }
    ~RiderFigure() {
        Pool().Free();
        ModelDefinition::SetEffectLoader(nullptr);
        ParticleRenderer::ClearQueue();
        ParticleModule::Shutdown();
    }
    ModelInitParams Params() {
        ModelInitParams p = Chain::Params();
        p.name = Engine(dir.Engine("horse.mdf"));
        return p;
    }
    ParticleSystemPool& Pool() { return *system.GetEffectPool(); }
};

TEST(ModelEffects, AHiddenChildStopsItsEffectsAndHoldsItsAnimationUntilShown) {
    RiderFigure figure;
    ModelInstance horse;
    ASSERT_EQ(1, horse.Init(figure.Params()));
    ModelInstance* pRider = horse.GetChildInstance(0);
    ASSERT_NE(pRider, nullptr);
    ParticleSystemPool& pool = figure.Pool();
    K_Matrix world;
    world.m[3][1] = 20.0f; // in view
    // A turn and a frame at the same time, as the game runs them.
    const auto step = [&](uint32_t time) {
        horse.UpdateAnimation(time, 0, 0, -1);
        horse.Update(time, world);
        pool.Update(time);
    };
    horse.SetAllEffects(1, 1); // the rider's too
    horse.PlayAnimation(0, 0, 0, 0);
    ASSERT_EQ(pRider->GetAnimation(), 0);
    ASSERT_EQ(horse.IsChildShown(0), 1); // the walk shows the rider
    step(100);
    step(200);
    ParticleSystem* pHorseSmoke = horse.GetEffectSystem(0);
    ParticleSystem* pSpark = pRider->GetEffectSystem(0);
    ParticleSystem* pRiderSmoke = pRider->GetEffectSystem(1);
    ASSERT_NE(pHorseSmoke, nullptr);
    ASSERT_NE(pSpark, nullptr);
    ASSERT_NE(pRiderSmoke, nullptr);
    EXPECT_EQ(pool.GetActiveCount(), 3u);
    EXPECT_NEAR(pRider->GetAnimationPosition(), 0.2f, 1e-4f);

    // Hidden from both sets: the game's and the walk's.
    horse.SetChildModel(0, 0, 0);
    ASSERT_EQ(horse.IsChildShown(0), 0);
    step(300);
    EXPECT_EQ(pRider->GetEffectSystem(0), nullptr);
    EXPECT_EQ(pRider->GetEffectSystem(1), nullptr);
    EXPECT_EQ(horse.GetEffectSystem(0), pHorseSmoke); // the horse's own smoke runs on
    EXPECT_EQ(pHorseSmoke->m_Emitting, 1u);
    EXPECT_EQ(pSpark->m_Emitting, 0u); // let go: its particles live out their time
    EXPECT_EQ(pSpark->m_ppOwnerSlot, nullptr);
    EXPECT_EQ(pRiderSmoke->m_Emitting, 0u);
    const uint32_t sparks = pSpark->GetLiveCount();
    const uint32_t horseSmoke = pHorseSmoke->GetLiveCount();
    EXPECT_GT(sparks, 0u);
    for (uint32_t time = 400; time <= 700; time += 100) {
        step(time);
        EXPECT_EQ(pRider->GetEffectSystem(0), nullptr) << time; // none taken while hidden
        EXPECT_EQ(pRider->GetEffectSystem(1), nullptr) << time;
        EXPECT_EQ(pool.GetActiveCount(), 3u) << time;
        EXPECT_EQ(pSpark->GetLiveCount(), sparks) << time; // no new particles
        EXPECT_NEAR(pRider->GetAnimationPosition(), 0.2f, 1e-4f) << time;
        EXPECT_NEAR(pRider->GetDisplayPosition(), 0.2f, 1e-4f) << time;
    }
    EXPECT_NEAR(horse.GetAnimationPosition(), 0.7f, 1e-4f);
    EXPECT_GT(pHorseSmoke->GetLiveCount(), horseSmoke);
    EXPECT_EQ(pHorseSmoke->m_Emitting, 1u);

    // Shown again: the rider goes on from where it stopped and its effects start afresh.
    horse.SetChildModel(1, 0, 1);
    step(800);
    EXPECT_NEAR(pRider->GetAnimationPosition(), 0.3f, 1e-4f);
    EXPECT_NEAR(pRider->GetDisplayPosition(), 0.3f, 1e-4f);
    EXPECT_NEAR(horse.GetAnimationPosition(), 0.8f, 1e-4f);
    ASSERT_NE(pRider->GetEffectSystem(0), nullptr);
    ASSERT_NE(pRider->GetEffectSystem(1), nullptr);
    EXPECT_NE(pRider->GetEffectSystem(0), pSpark); // a new one: the old still dies out
    EXPECT_EQ(pRider->GetEffectSystem(0)->m_Emitting, 1u);
    EXPECT_EQ(pool.GetActiveCount(), 5u);
    horse.Update(850, world); // a frame between turns moves the shown rider's display
    EXPECT_NEAR(pRider->GetDisplayPosition(), 0.35f, 1e-4f);
    EXPECT_NEAR(pRider->GetAnimationPosition(), 0.3f, 1e-4f);

    // Frames alone hold a hidden child's display as well.
    horse.SetAllChildModels(1, 0);
    for (uint32_t time = 900; time <= 1200; time += 100) horse.Update(time, world);
    EXPECT_NEAR(pRider->GetDisplayPosition(), 0.35f, 1e-4f);
    horse.SetAllChildModels(1, 1);
    horse.Update(1300, world);
    EXPECT_NEAR(pRider->GetDisplayPosition(), 0.45f, 1e-4f);
}

} // namespace model_attachments_test
