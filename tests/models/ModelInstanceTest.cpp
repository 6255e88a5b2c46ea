// Model instances: the model system's set-up, each set-up status, release back to the caches'
// starting counts, levels of detail and material sets; animations with weighted variants,
// events reaching the dispatcher with their bytes and owner, and a logic state that frames at
// any rate never change.
#include "ModelRig.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "models/ModelInstance.h"

#include <gtest/gtest.h>

#include <cstring>

namespace model_instance_test {

using namespace model_rig;

// Runs model instances on figure files written for each test, with a null rasterizer, and observes
// them through cache counts, random draw counts and the events that reach Record. World joins the
// parts: it starts the model system, installs Record as the dispatcher and empties the global
// event list, so a test sees just its own events. UpdateAnimation moves the logic clock and fires
// events, while Update makes a frame, and the last test holds the two apart. Files are declared
// before World and World before the instances, so the instances are destroyed first, while their
// caches still exist.
struct Dispatched {
    std::vector<uint8_t> bytes;
    void* pOwner;
};
std::vector<Dispatched> gDispatched;
// While set, Record notes where bone 2 of this instance is at the moment of an event. World's
// constructor sets it back to null, so a pointer to an earlier test's instance is not used again.
const ModelInstance* gBoneProbe = nullptr;
K_Vector3 gBoneAtEvent;

// Copies the bytes, so the tests can read them after the call without relying on the record
// staying in place.
int Record(const uint8_t* record, uint32_t length, void* pOwner) {
    gDispatched.push_back({std::vector<uint8_t>(record, record + length), pOwner});
    if (gBoneProbe) gBoneAtEvent = gBoneProbe->GetBonePosition(2);
    return 1;
}

// The command's id is its first four bytes, so the record must have at least that many. It is
// copied out because a byte buffer cannot simply be read as an integer.
uint32_t CommandOf(const Dispatched& d) {
    uint32_t id = 0;
    std::memcpy(&id, d.bytes.data(), 4);
    return id;
}

// Textures and materials need a rasterizer: the null back end.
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

// The member order matters: members are destroyed in reverse, so the system goes first, then the
// generators whose addresses it was given, and the rasterizer last.
struct World {
    NullRasterizer rasterizer;
    K_Random first;
    K_Random second;
    ModelSystem system;
    explicit World(const K_String& folder) {
        EXPECT_EQ(1, system.Init(&first, &second, folder, 0));
        ModelSystem::SetEventDispatch(Record);
        gDispatched.clear();
        gBoneProbe = nullptr;
    }
    // Runs before the members are destroyed, so Record is no longer installed while the system is
    // taken down.
    ~World() { ModelSystem::SetEventDispatch(nullptr); }
    ModelInitParams Params(const K_String& name, int level = 0) {
        ModelInitParams p;
        p.pModelSystem = &system;
        p.name = name;
        p.level = level;
        return p;
    }
};

TEST(ModelSystem, RefusesAMissingGeneratorAndReloadsOnASecondInit) {
    FigureFiles files;
    K_Random a, b;
    ModelSystem system;
    EXPECT_EQ(0, system.Init(&a, nullptr, files.folder, 0));
    EXPECT_EQ(nullptr, system.GetDefinitionCache());
    EXPECT_EQ(nullptr, system.GetSkinCache());
    // Starts at 5 so that the -1 below can only have been written by the refused draw.
    int32_t out = 5;
    EXPECT_EQ(0, system.DrawFirst(4, out));
    EXPECT_EQ(-1, out);

    ASSERT_EQ(1, system.Init(&a, &b, files.folder, 0));
    const ModelDefinition* pFirst = system.GetDefinitionCache()->Get(files.Path("figure.mdf"));
    ASSERT_NE(nullptr, pFirst);
    ASSERT_EQ(1, system.Init(&a, &b, files.folder, 0));
    // The entry from the first Init is gone although its reference was not given back, so pFirst
    // must not be used from here on.
    EXPECT_EQ(0u, system.GetDefinitionCache()->GetEntryCount());
    EXPECT_NE(nullptr, system.GetDefinitionCache()->Get(files.Path("figure.mdf")));
    EXPECT_EQ(1u, system.GetDefinitionCache()->GetEntryCount());
}

std::vector<std::string> gEffectPaths;
ParticleSystemDefinition* RecordEffect(const K_String& path) {
    gEffectPaths.push_back(path.GetNarrow());
    // The address serves only as a value that is not null. It points to no particle definition and
    // must not be dereferenced.
    return path.Find(K_String("spark")) >= 0 ? reinterpret_cast<ParticleSystemDefinition*>(&gEffectPaths)
                                             : nullptr;
}

// Effects are looked up under "EFFECT" in the current directory; one that does not load stays
// null; without a loader every effect is null.
TEST(ModelDefinition, LoadsEffectsUnderTheEffectFolder) {
    FigureFiles files;
    auto d = FigureDefinition(files.Path("fig.jnt"));
    d->m_Effects.Allocate(2);
    d->m_Effects[0].name.SetNarrow("spark.psd");
    d->m_Effects[1].name.SetNarrow("smoke.psd");
    files.dir.WriteFile("fx.mdf", AsText(ModelWriter::BuildDefinition(*d)));
    K_String current;
    current.SetToCurrentDirectory(1);
    ModelDefinition::SetEffectLoader(RecordEffect);
    ModelDefinition loaded;
    ASSERT_EQ(1, loaded.Load(files.Path("fx.mdf"), nullptr, 0, 0));
    // The loader is shared by all definitions, so it is taken out here. The second load below then
    // runs without one, and later tests do not inherit it.
    ModelDefinition::SetEffectLoader(nullptr);
    ASSERT_EQ(2u, gEffectPaths.size());
    // No separator is added between the two parts, so the current directory has to come with its
    // own at the end.
    EXPECT_EQ(std::string(current.GetNarrow()) + "EFFECT\\spark.psd", gEffectPaths[0]);
    EXPECT_NE(nullptr, loaded.GetEffectDefinition(0));
    EXPECT_EQ(nullptr, loaded.GetEffectDefinition(1));
    EXPECT_EQ(nullptr, loaded.GetEffectDefinition(2));
    ModelDefinition without;
    ASSERT_EQ(1, without.Load(files.Path("fx.mdf"), nullptr, 0, 0));
    EXPECT_EQ(nullptr, without.GetEffectDefinition(0));
    // Still the two paths of the first load: without a loader nothing was asked for.
    EXPECT_EQ(2u, gEffectPaths.size());
}

TEST(ModelInstance, SetsUpAndReleasesEveryCountToItsStart) {
    FigureFiles files(true);
    World world(files.folder);
    {
        ModelInstance instance;
        ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
        EXPECT_EQ(ModelInstance::kStatusReady, instance.GetStatus());
        EXPECT_EQ(3, instance.GetBoneCount());
        EXPECT_EQ(1, instance.GetChildModelCount());
        ASSERT_NE(nullptr, instance.GetChildInstance(0));
        EXPECT_EQ(0, instance.GetChildInstance(0)->GetAnimation()); // its start animation
        EXPECT_EQ(0, instance.IsChildShown(0));
        ModelSystem& s = world.system;
        EXPECT_EQ(2u, s.GetDefinitionCache()->GetEntryCount());
        // The figure and its child use the same joint and mesh data, so each is held twice. Their
        // definitions are two entries held once each, which the sum below counts.
        EXPECT_EQ(2, s.GetJointAnimCache()->GetCount(instance.GetJointInstance()->GetData()));
        EXPECT_EQ(2, s.GetMeshCache()->GetCount(instance.GetMeshInstance()->GetMesh()));
        EXPECT_EQ(2, s.GetDefinitionCache()->GetCount(instance.GetDefinition()) +
                         s.GetDefinitionCache()->GetCount(instance.GetChildInstance(0)->GetDefinition()));
        // Taken before the release, because the instance no longer gives them afterwards. They
        // then serve to ask the caches for their counts.
        const JointAnimData* pJoints = instance.GetJointInstance()->GetData();
        const MeshData* pMesh = instance.GetMeshInstance()->GetMesh();
        const ModelDefinition* pDefinition = instance.GetDefinition();
        instance.ReleaseResources();
        EXPECT_EQ(0, s.GetJointAnimCache()->GetCount(pJoints));
        EXPECT_EQ(0, s.GetMeshCache()->GetCount(pMesh));
        EXPECT_EQ(0, s.GetDefinitionCache()->GetCount(pDefinition));
        EXPECT_EQ(nullptr, instance.GetDefinition());
        // The status stays ready after the release, so it does not tell whether the instance still
        // holds its resources.
        EXPECT_EQ(ModelInstance::kStatusReady, instance.GetStatus());
    }
}

// Each set-up status from a fixture made to fail at that step.
TEST(ModelInstance, ReportsTheStepThatFailed) {
    FigureFiles files;
    World world(files.folder);
    const K_String joints = files.Path("fig.jnt");
    auto write = [&](const char* name, ModelDefinition& d) {
        files.dir.WriteFile(name, AsText(ModelWriter::BuildDefinition(d)));
    };
    auto noLod = FigureDefinition(joints);
    // Level 0 has no mesh and level 1 uses mesh 0. The same file therefore fails at level 0 and
    // loads at level 1, and both are in the table below.
    noLod->m_LodMeshIndices = {-1, 0};
    write("nolod.mdf", *noLod);
    auto noMesh = FigureDefinition(joints);
    noMesh->m_MeshSkinNames[0].mesh.SetNarrow("absent.msh");
    write("nomesh.mdf", *noMesh);
    auto badChild = FigureDefinition(joints, files.Path("absent.mdf"));
    write("badchild.mdf", *badChild);
    auto bare = FigureDefinition(files.Path("absent.jnt"));
    bare->m_MeshSkinNames.Allocate(0);
    bare->m_LodMeshIndices = {};
    write("bare.mdf", *bare);
    auto itself = FigureDefinition(joints, files.Path("itself.mdf"));
    write("itself.mdf", *itself);
    auto noSkin = FigureDefinition(joints);
    // A missing skin file is no failure, unlike a missing mesh: the table expects this one to
    // reach 14.
    noSkin->m_MeshSkinNames[0].skin.SetNarrow("absent.skn");
    write("noskin.mdf", *noSkin);

    struct Case {
        const char* name;
        int level;
        int ok;
        // What GetStatus gives after Init: -1 when the name, level or definition is refused, 10
        // when the mesh step fails, 12 for a child, and 14 when ready.
        int32_t status;
    } cases[] = {
        {"", 0, 0, -1},          // refused: no name
        {"figure.mdf", -1, 0, -1}, // refused: no level
        {"absent.mdf", 0, 0, -1},
        {"nolod.mdf", 0, 0, 10},
        {"nomesh.mdf", 0, 0, 10},
        {"badchild.mdf", 0, 0, 12},
        {"itself.mdf", 0, 0, 12}, // its own child: stops at the depth limit
        {"bare.mdf", 0, 1, 14}, // no skeleton file, no mesh: ready, draws nothing
        {"noskin.mdf", 0, 1, 14},
        {"nolod.mdf", 1, 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelInstance instance;
        const K_String name = c.name[0] ? files.Path(c.name) : K_String();
        EXPECT_EQ(c.ok, instance.Init(world.Params(name, c.level)));
        EXPECT_EQ(c.status, instance.GetStatus());
        if (c.status == 12) {
            EXPECT_EQ(0, instance.GetChildModelCount());
        }
    }
    // Every failure gave its resources back.
    for (const char* name : {"badchild.mdf", "nolod.mdf", "nomesh.mdf", "itself.mdf"}) {
        ModelInstance probe;
        ASSERT_EQ(1, probe.Init(world.Params(files.Path("bare.mdf"))));
        const ModelDefinition* pDefinition = world.system.GetDefinitionCache()->Get(files.Path(name));
        // Get takes a reference itself, so 1 means that the failed set-up kept none. It is given
        // back below.
        EXPECT_EQ(1, world.system.GetDefinitionCache()->GetCount(pDefinition)) << name;
        world.system.GetDefinitionCache()->Release(pDefinition);
    }
}

TEST(ModelInstance, ChangesLevelAndKeepsTheLogicClock) {
    FigureFiles files;
    World world(files.folder);
    ModelInstance instance;
    ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
    instance.PlayAnimation(0, 0, 0, 0);
    instance.UpdateAnimation(300, 0, 0, -1);
    // The figure has levels 0 and 1, so 2 is the first one refused, and the refusal must leave the
    // current level alone.
    EXPECT_EQ(0, instance.SetLevelOfDetail(2, 300, nullptr, 1)); // the LOD count
    EXPECT_EQ(0, instance.GetLevelOfDetail());
    EXPECT_EQ(1, instance.SetLevelOfDetail(1, 300, nullptr, 1));
    EXPECT_EQ(1, instance.GetLevelOfDetail());
    // 300 ms into the walk gives 0.3. The position must survive the exchange of the mesh, since
    // the logic depends on it and not on the level.
    EXPECT_FLOAT_EQ(0.3f, instance.GetAnimationPosition());
    ASSERT_NE(nullptr, instance.GetMeshInstance());
    EXPECT_EQ(1, world.system.GetMeshCache()->GetCount(instance.GetMeshInstance()->GetMesh()));
}

TEST(ModelInstance, MaterialSetEntryOfMinusOneKeepsTheBoundMaterial) {
    FigureFiles files;
    {
        World world(files.folder);
        ModelInstance instance;
        ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
        K_Material* pBound = instance.GetMaterial();
        ASSERT_NE(nullptr, pBound);
        EXPECT_STREQ("skin_a.mat", pBound->m_Name.GetNarrow());
        ASSERT_EQ(1, instance.SetLevelOfDetail(1, 0, nullptr, 0));
        EXPECT_EQ(0, instance.BindMaterialSet(0)); // level 1 names none
        EXPECT_EQ(pBound, instance.GetMaterial());
        EXPECT_EQ(0, instance.BindMaterialSet(1)); // no second set
    }
}

// Per-vertex colours reach the vertices at the next frame, children first; material colours
// reach the mesh's material.
TEST(ModelInstance, SetsColoursOnVerticesOrTheMaterial) {
    FigureFiles files(true);
    World world(files.folder);
    ModelInstance instance;
    ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
    instance.SetAllChildModels(1, 1);
    const K_Color red(1.0f, 0.0f, 0.0f, 1.0f);
    instance.SetDiffuseColor(1, red);
    instance.SetSpecularColor(2, K_Color(0.0f, 0.0f, 1.0f, 1.0f));
    instance.SetAlpha(1, 0.5f);
    // Green would show in the vertices if an unknown mode fell through to one of the others.
    instance.SetDiffuseColor(3, K_Color(0.0f, 1.0f, 0.0f, 1.0f)); // no such mode
    instance.Update(100, K_Matrix());
    for (const ModelInstance* pModel : {&instance, instance.GetChildInstance(0)}) {
        auto* pMesh = const_cast<MeshAnimInstance*>(pModel->GetMeshInstance());
        for (uint32_t v = 0; v < pMesh->GetVertexCount(); ++v) {
            // Red from mode 1 with the alpha of SetAlpha: 0.5 * 255 is 127.5, rounded up to 0x80.
            // SetAlpha replaces the alpha alone. The calls were made on the parent, so the child's
            // vertices also show that they were passed down.
            EXPECT_EQ(0x80FF0000u, pMesh->GetVertices()[v].diffuse);
            EXPECT_EQ(0xFF0000FFu, pMesh->GetVertices()[v].specular);
        }
    }
    K_Material* pMaterial = MaterialCache::GetMaterial(instance.GetMeshInstance()->GetMesh()->m_Material);
    ASSERT_NE(nullptr, pMaterial);
    // Cleared so that the 1 below comes from SetDiffuseColor, which changes the material at once,
    // without waiting for a frame.
    pMaterial->m_Changed = 0;
    instance.SetDiffuseColor(0, red);
    EXPECT_EQ(0xFFFF0000u, pMaterial->m_Diffuse.packed);
    EXPECT_EQ(1, pMaterial->m_Changed);
    instance.SetAlpha(0, 0.0f);
    EXPECT_EQ(0x00FF0000u, pMaterial->m_Diffuse.packed);
}

TEST(ModelInstance, PlaysAnimationsAndDrawsVariantsByWeight) {
    FigureFiles files;
    World world(files.folder);
    ModelInstance instance;
    ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
    EXPECT_EQ(0, instance.UpdateAnimation(100, 0, 0, -1)); // nothing playing yet
    EXPECT_EQ(0, instance.SetAnimation(9, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(0, instance.SetAnimation(-1, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(0, instance.SetAnimation(1, 2, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(0, instance.FindFirstAnimation());

    // The current animation is not restarted; its lock is lifted.
    ASSERT_EQ(1, instance.SetAnimation(0, 0, 0, 0, 0, 1, 0, 0));
    instance.UpdateAnimation(400, 0, 0, -1);
    instance.PlayAnimation(0, 400, 0, 0);
    EXPECT_FLOAT_EQ(0.4f, instance.GetAnimationPosition());

    // Total weight 0 never draws and always starts variant 0.
    const uint32_t before = world.first.GetDrawCount();
    for (int i = 0; i < 3; ++i) {
        // Goes back to animation 0 first, because asking for the current animation does not
        // restart it. Each pass therefore starts animation 3 afresh.
        instance.PlayAnimation(0, 0, 0, 0);
        ASSERT_EQ(1, instance.SetAnimation(3, 0, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(0, instance.GetNextVariant());
    }
    EXPECT_EQ(before, world.first.GetDrawCount());

    // Speeds are held to -10..10.
    instance.SetSpeed(25.0f, 0);
    EXPECT_FLOAT_EQ(10.0f, instance.GetSpeed());
    instance.SetSpeed(-25.0f, 0);
    EXPECT_FLOAT_EQ(-10.0f, instance.GetSpeed());
}

// The idle re-draws its variant at each wrap from the first stream; the second stream serves
// only instances whose selector is set. Variant 1 has weight 3 of 4.
TEST(ModelInstance, RedrawsVariantsAtWrapsFromTheInstancesStream) {
    FigureFiles files;
    World world(files.folder);
    ModelInstance instance;
    ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
    ASSERT_EQ(1, instance.SetAnimation(1, 0, 0, 0, 0, 0, 0, 0));
    const uint32_t secondBefore = world.second.GetDrawCount();
    int switches = 0, ones = 0;
    uint32_t time = 0;
    // 4000 turns of 100 ms. Variant 0 lasts 20 turns and variant 1 lasts 10, so a wrap comes every
    // 12.5 turns on average, about 320 in all, and some 120 of them change the variant.
    for (int turn = 0; turn < 4000; ++turn) {
        const int was = instance.GetAnimationVariant();
        time += 100;
        ASSERT_EQ(1, instance.UpdateAnimation(time, 0, 0, -1));
        if (instance.GetAnimationVariant() != was) ++switches;
        ones += instance.GetAnimationVariant() == 1;
    }
    // Variant 1 is drawn at 3 of 4 wraps and lasts half as long: 3 of 5 turns.
    EXPECT_GT(switches, 50);
    // Shares of time are weight times length: 3 * 1 against 1 * 2, which gives 3 / 5 of 4000
    // turns, or 2400. The 300 on either side allows for chance.
    EXPECT_NEAR(2400, ones, 300);
    EXPECT_EQ(secondBefore, world.second.GetDrawCount());

    ModelInstance other;
    ASSERT_EQ(1, other.Init(world.Params(files.Path("figure.mdf"))));
    // Set before SetAnimation, because starting an animation already draws. The counts below show
    // one draw, and from the second stream.
    other.StoreTwelfthMember(1);
    const uint32_t firstBefore = world.first.GetDrawCount();
    ASSERT_EQ(1, other.SetAnimation(1, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(firstBefore, world.first.GetDrawCount());
    EXPECT_EQ(secondBefore + 1, world.second.GetDrawCount());
}

TEST(ModelInstance, FiresEventsWithTheirBytesAndOwnerInOrder) {
    FigureFiles files;
    World world(files.folder);
    ModelInstance instance;
    ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
    int owner = 0;
    instance.SetOwner(&owner);
    ASSERT_EQ(1, instance.SetAnimation(0, 0, 0, 0, 0, 0, 0, 0));
    // Walk events: 13 at 0.25, 7 at 0.5, listed 7 first.
    instance.UpdateAnimation(600, 0, 0, -1);
    ASSERT_EQ(2u, gDispatched.size());
    EXPECT_EQ(7u, CommandOf(gDispatched[0]));
    EXPECT_EQ(13u, CommandOf(gDispatched[1]));
    EXPECT_EQ(&owner, gDispatched[0].pOwner);
    EXPECT_EQ(4u, gDispatched[0].bytes.size());
    instance.UpdateAnimation(700, 0, 0, -1);
    EXPECT_EQ(2u, gDispatched.size());
    // Through the wrap: 13 again only after it is passed again.
    instance.UpdateAnimation(1100, 0, 0, -1);
    EXPECT_EQ(2u, gDispatched.size());
    instance.UpdateAnimation(1300, 0, 0, -1);
    ASSERT_EQ(3u, gDispatched.size());
    EXPECT_EQ(13u, CommandOf(gDispatched[2]));

    // Backwards: the 0.25 event fires going from 0.3 to 0.2.
    gDispatched.clear();
    instance.SetAnimationPosition(0.3f, 1, 0, 0); // stops the layers there
    instance.SetSpeed(-1.0f, 0);
    // Restarts the loop at 1400, so the turn at 1500 moves 100 ms at speed -1, from 0.3 back to
    // 0.2.
    instance.SetLooping(1, 1400);
    instance.UpdateAnimation(1500, 0, 1, -1); // forced: 13 was handled in this loop already
    ASSERT_EQ(1u, gDispatched.size());
    EXPECT_EQ(13u, CommandOf(gDispatched[0]));

    // With events off nothing reaches the dispatcher.
    gDispatched.clear();
    instance.SetEventsOn(0);
    instance.SetSpeed(1.0f, 0);
    // A step of 3.5 s passes the events more than once and is forced as well, so only the switch
    // can be keeping them back.
    instance.UpdateAnimation(5000, 0, 1, -1);
    EXPECT_TRUE(gDispatched.empty());
}

// A variant that ends and the one drawn in its place both fire in the same turn.
TEST(ModelInstance, FiresTheEndingAndTheNewVariantInOneTurn) {
    FigureFiles files;
    World world(files.folder);
    ModelInstance instance;
    ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
    // The next variant is drawn by weight, so animation 4 is started again until variant 1 comes
    // up. Animation 0 in between makes each start a new one. If 50 tries do not bring it, the
    // ASSERT below ends the test.
    for (int i = 0; i < 50 && instance.GetNextVariant() != 1; ++i) {
        instance.PlayAnimation(0, 0, 0, 0);
        ASSERT_EQ(1, instance.SetAnimation(4, 0, 0, 0, 0, 0, 0, 0));
    }
    ASSERT_EQ(1, instance.GetNextVariant());
    instance.UpdateAnimation(800, 0, 0, -1);
    EXPECT_TRUE(gDispatched.empty());
    // This step crosses the end of the first variant. Its own event 15 must come before event 16
    // of the variant that takes over.
    instance.UpdateAnimation(1100, 0, 0, -1);
    EXPECT_EQ(1, instance.GetAnimationVariant());
    ASSERT_EQ(2u, gDispatched.size());
    EXPECT_EQ(15u, CommandOf(gDispatched[0]));
    EXPECT_EQ(16u, CommandOf(gDispatched[1]));
}

TEST(ModelInstance, AnEventAtTheStartOfALoopFiresOncePerLoop) {
    FigureFiles files;
    World world(files.folder);
    ModelInstance instance;
    ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
    // Without this a wrap could change to the other variant, which has another length, and the
    // loops would no longer start every 2 s.
    instance.SetVariantRepick(0);
    ASSERT_EQ(1, instance.SetAnimation(1, 0, 0, 0, 0, 0, 0, 0)); // 2 s, event 11 at 0
    // Stops at 5900, one turn before a fourth loop would start at 6000.
    for (uint32_t time = 100; time <= 5900; time += 100) instance.UpdateAnimation(time, 0, 0, -1);
    int fired = 0;
    for (const Dispatched& d : gDispatched) fired += CommandOf(d) == 11;
    EXPECT_EQ(3, fired); // the loops that start at 0, 2 and 4 s
}

// A hold event gets the whole pose even on a root-only turn, and its handler reads that
// turn's bone.
TEST(ModelInstance, AHoldEventSeesTheTurnsPose) {
    FigureFiles files;
    World world(files.folder);
    ModelInstance instance;
    ASSERT_EQ(1, instance.Init(world.Params(files.Path("figure.mdf"))));
    ASSERT_EQ(1, instance.SetAnimation(2, 0, 0, 0, 0, 0, 0, 0));
    gBoneProbe = &instance;
    // The second argument asks for a root-only turn, which is why the bone read by Record at 600
    // needs the whole pose to be made for the event.
    instance.UpdateAnimation(300, 1, 0, -1);
    EXPECT_TRUE(gDispatched.empty());
    instance.UpdateAnimation(600, 1, 0, -1);
    ASSERT_EQ(1u, gDispatched.size());
    const uint8_t expected[12] = {0, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(expected, expected + 12), gDispatched[0].bytes);
    // The arm turned 0.6 of 90 degrees about z; the hand sits 1 along it from the arm.
    const double angle = 0.6 * 1.5707963267948966;
    // 0.6 of 90 degrees is 54, so the hand is expected near (1.588, 0.809): 1 for the arm's own
    // place, plus the cosine, and the sine.
    EXPECT_NEAR(1.0 + std::cos(angle), gBoneAtEvent.x, 1e-5);
    EXPECT_NEAR(std::sin(angle), gBoneAtEvent.y, 1e-5);
    EXPECT_EQ(8u, instance.GetBoneFlags(2));
    EXPECT_EQ(2, instance.FindBone(K_String("HAND")));
    // Not empty at first, so the check shows that a bone past the last one (0 to 2) clears the
    // name.
    K_String name("x");
    instance.GetBoneName(3, name);
    EXPECT_TRUE(name.IsEmpty());
    // It ends and stays ended.
    instance.UpdateAnimation(1200, 1, 0, -1);
    EXPECT_EQ(1, instance.HasReachedEnd());
    EXPECT_EQ(1u, gDispatched.size());
}

// The logic state folded over many turns: the same with no frames, with frames at irregular
// times, and at the other level of detail.
uint64_t RunTurns(const FigureFiles& files, int frames, int level) {
    World world(files.folder);
    std::vector<std::unique_ptr<ModelInstance>> models;
    for (int i = 0; i < 8; ++i) {
        models.push_back(std::make_unique<ModelInstance>());
        EXPECT_EQ(1, models.back()->Init(world.Params(files.Path("figure.mdf"), level)));
        models.back()->SetBlending(i % 2);
        models.back()->SetAnimation(i % 3, 0, 0, 0, 0, 0, 0, 0);
    }
    uint64_t sum = 1469598103934665603ull;
    // Multiplying after each xor makes the order of the values count as well as the values
    // themselves.
    auto fold = [&](uint64_t v) { sum = (sum ^ v) * 1099511628211ull; };
    // Folds the float's bits, so a difference in the last place already changes the sum. No
    // tolerance is meant here.
    auto foldFloat = [&](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        fold(bits);
    };
    // Frame times have a generator of their own. Drawing them from the world's would move the
    // stream that picks the variants and change the logic by itself.
    K_Random frameTimes;
    K_Matrix world_;
    uint32_t frameTime = 0;
    for (uint32_t turn = 1; turn <= 300; ++turn) {
        const uint32_t time = turn * 100;
        for (size_t i = 0; i < models.size(); ++i) {
            ModelInstance& m = *models[i];
            // Each model changes at turns of its own: model 3 at 3, 40, 77 and so on. The speeds
            // below run from -1 to 1 in steps of 0.5, so standing still and going backwards are
            // covered too.
            if (turn % 37 == i) m.SetAnimation(int((turn + i) % 3), 0, time, 0, 0, 0, 0, 0);
            if (turn % 53 == i) m.SetSpeed(float(int(turn % 5) - 2) * 0.5f, 0);
            m.UpdateAnimation(time, int((turn + i) % 4 == 0), 0, -1);
            fold(uint32_t(m.GetAnimationVariant()));
            foldFloat(m.GetAnimationPosition());
            foldFloat(m.GetLogicRootDelta().x);
            foldFloat(m.GetBonePosition(2).x);
            foldFloat(m.GetBonePosition(2).y);
        }
        // A frame that drew a random number or sent an event would show here, even if no model's
        // pose had changed yet.
        fold(world.first.GetDrawCount());
        fold(gDispatched.size());
        // Lets frames catch up to within 40 ms of the turn. Each step is at least 1, so the loop
        // ends.
        while (frames && frameTime + 40 < time) {
            frameTime += 1 + frameTimes.NextBelow(45);
            for (auto& m : models) m->Update(frameTime, world_);
        }
    }
    return sum;
}

TEST(ModelInstance, FramesAndLevelsNeverChangeTheLogicState) {
    FigureFiles files;
    const uint64_t headless = RunTurns(files, 0, 0);
    // The same run twice: unless it repeats itself exactly, the two comparisons below prove
    // nothing.
    EXPECT_EQ(headless, RunTurns(files, 0, 0));
    EXPECT_EQ(headless, RunTurns(files, 1, 0));
    EXPECT_EQ(headless, RunTurns(files, 1, 1));
}

} // namespace model_instance_test
