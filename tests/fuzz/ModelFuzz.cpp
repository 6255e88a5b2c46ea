// Arbitrary bytes read as one of the model system's four files: the first byte picks the kind
// (definition, mesh, joint animation, skin), the rest is the file. Anything may be refused, but
// nothing may read or write out of bounds, leak or hang; a refused file leaves the object empty,
// and a file that loads, written again and read back, gives the same bytes. Meshes and skeletons
// that load are then animated: every clip started with cross-fades, played both ways across its
// ends, every vertex animation evaluated; every position must stay finite. A definition that
// loads is set up as a model instance on the null back end, in a model folder holding the demo
// models' files (so the names it gives may find a skeleton, meshes, skins and children), and
// its animations are played on game turns and frames with events fired and the mesh skinned;
// every event's record must lie inside the definition's event data.
#include "FuzzScratchFile.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "formats/ModelDemo.h"
#include "formats/ModelWriter.h"
#include "k_standard/K_File.h"
#include "models/JointAnimData.h"
#include "models/JointAnimInstance.h"
#include "models/MeshAnimInstance.h"
#include "models/MeshData.h"
#include "models/ModelDefinition.h"
#include "models/ModelInstance.h"
#include "models/SkinData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("modelfuzz");
    return s_Scratch;
}

void AnimateSkeleton();
void AnimateMesh();
void AnimateInstance();

template <typename T, typename Read, typename Build, typename Empty>
void Check(const uint8_t* data, size_t size, Read read, Build build, Empty empty) {
    Scratch().Write(data, size);
    auto resource = std::make_unique<T>();
    K_File file;
    if (!file.Open(Scratch().EnginePath().GetWide())) return;
    if (!read(*resource, file)) {
        if (!empty(*resource)) std::abort();
        return;
    }
    file.Close();
    const std::vector<uint8_t> bytes = build(*resource);
    Scratch().Write(bytes.data(), bytes.size());
    auto again = std::make_unique<T>();
    if (!file.Open(Scratch().EnginePath().GetWide()) || !read(*again, file)) std::abort();
    if (build(*again) != bytes) std::abort();
    file.Close();
    // The scratch file now holds the rebuilt bytes, which load.
    if constexpr (std::is_same_v<T, JointAnimData>) AnimateSkeleton();
    if constexpr (std::is_same_v<T, MeshData>) AnimateMesh();
    if constexpr (std::is_same_v<T, ModelDefinition>) AnimateInstance();
}

K_String ScratchName() {
    return Scratch().EnginePath();
}

// The caches delete what nobody uses, so the next input never finds this one's resource.
template <typename Cache> Cache& Purging() {
    static Cache* s_pCache = [] {
        auto* pCache = new Cache();
        pCache->Init();
        pCache->SetPurgeUnused(1);
        return pCache;
    }();
    return *s_pCache;
}

void AnimateSkeleton() {
    JointAnimInstance instance;
    if (!instance.Bind(ScratchName(), Purging<JointAnimCache>())) std::abort();
    instance.SetBlending(1);
    instance.SetBlendDuration(0.3f);
    const int clips = instance.GetData()->GetClipCount();
    uint32_t time = 0;
    for (int clip = 0; clip < clips && clip < 8; ++clip) {
        instance.PlayClip(clip, time, clip & 1, clip & 2, 0);
        instance.SetSpeed(clip & 1 ? -1.5f : 1.0f);
        instance.Play(time, 1);
        for (int step = 0; step < 6; ++step) {
            time += 37 + 200 * uint32_t(step);
            instance.AdvanceLogic(time, step & 1);
            instance.AdvanceDisplay(time + 20);
        }
        const float position = instance.GetLogicPosition();
        if (!(position >= 0.0f && position <= 1.0f)) std::abort();
    }
    instance.SetPosition(0.5f, 1);
}

void AnimateMesh() {
    MeshAnimInstance instance;
    if (!instance.Bind(ScratchName(), 0, 1, 1, Purging<MeshDataCache>())) std::abort();
    const int animations = instance.GetMesh()->GetAnimationCount();
    uint32_t time = 0;
    for (int a = -1; a <= animations && a < 8; ++a) {
        instance.SelectAnimation(a);
        instance.GetDisplay().Play(time, 1);
        for (int step = 0; step < 4; ++step) {
            time += 113;
            instance.AdvanceDisplayAndEvaluate(time);
        }
    }
    instance.SetOverride(kOverrideDiffuse, 1);
    instance.SetOverride(kOverrideSpecularAlpha, 1);
    instance.Evaluate();
}

// One model system for the run: a null rasterizer, caches that purge what nobody uses, and a
// model folder with the demo files.
struct InstanceWorld {
    K_Random first, second;
    ModelSystem system;
    InstanceWorld() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        if (Rasterizer::Init(0, &settings, nullptr) < 0) std::abort();
        const std::string folder = Scratch().NativePath() + "-models";
        K_String engine;
        engine.SetNarrow(folder.c_str());
        engine.ReplaceChar(u'/', u'\\');
        if (!K_CreateDirectoryPath(engine.GetWide())) std::abort();
        static std::string s_Folder = folder;
        std::atexit([] { std::filesystem::remove_all(s_Folder); });
        for (const ModelDemoFile& file : BuildModelDemo())
            if (!ModelWriter::WriteFile(folder + "/" + file.name, file.bytes)) std::abort();
        if (!system.Init(&first, &second, engine, 1)) std::abort();
    }
};

const ModelDefinition* g_pDefinition = nullptr;

int CheckEvent(const uint8_t* record, uint32_t length, void*) {
    const std::vector<uint8_t>& block = g_pDefinition->m_EventData;
    if (length < 4 || record < block.data() || record + length > block.data() + block.size())
        std::abort();
    return 0;
}

void AnimateInstance() {
    static InstanceWorld* s_pWorld = new InstanceWorld();
    ModelSystem::SetEventDispatch(CheckEvent);
    ModelInitParams params;
    params.pModelSystem = &s_pWorld->system;
    params.name = ScratchName();
    for (int level = 0; level < 2; ++level) {
        params.level = level;
        ModelInstance instance;
        if (!instance.Init(params)) continue;
        g_pDefinition = instance.GetDefinition();
        instance.SetBlending(1);
        uint32_t time = 0;
        const K_Matrix world;
        const int animations = instance.GetAnimationCount();
        for (int a = -1; a <= animations && a < 6; ++a) {
            instance.SetAnimation(a, a & 1, time, 0, a & 2, 0, 0, a & 1);
            instance.SetSpeed(a & 1 ? -1.5f : 1.0f, 0);
            for (int step = 0; step < 5; ++step) {
                time += 100;
                instance.UpdateAnimation(time, step & 1, step == 3, step == 4 ? 1 : -1);
                instance.Update(time + 30, world);
                instance.Update(time + 70, world);
            }
            instance.SetAnimationPosition(0.5f, 1, 0, 1);
            instance.SetLevelOfDetail(1 - level, time, nullptr, 1);
        }
        instance.Draw(world);
        for (int b = -1; b <= instance.GetBoneCount(); ++b) {
            const K_Vector3 p = instance.GetBonePosition(b);
            if (!(p.x == p.x && p.y == p.y && p.z == p.z)) std::abort();
        }
        instance.ReleaseResources();
    }
    g_pDefinition = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t kind = data[0] % 4;
    ++data, --size;
    switch (kind) {
    case 0:
        Check<ModelDefinition>(
            data, size, [](ModelDefinition& d, K_File& f) { return d.Read(f, 1); },
            [](const ModelDefinition& d) { return ModelWriter::BuildDefinition(d); },
            [](const ModelDefinition& d) {
                return d.GetAnimationCount() == 0 && d.GetChildCount() == 0 &&
                       d.GetEffectCount() == 0 && d.m_EventData.empty() && !d.m_pNameIndex;
            });
        break;
    case 1:
        Check<MeshData>(
            data, size, [](MeshData& m, K_File& f) { return m.Read(f); },
            [](const MeshData& m) { return ModelWriter::BuildMesh(m); },
            [](const MeshData& m) { return m.GetVertexCount() == 0 && m.GetAnimationCount() == 0; });
        break;
    case 2:
        Check<JointAnimData>(
            data, size, [](JointAnimData& j, K_File& f) { return j.Read(f); },
            [](const JointAnimData& j) { return ModelWriter::BuildJointAnim(j); },
            [](const JointAnimData& j) { return j.GetJointCount() == 0 && j.GetClipCount() == 0; });
        break;
    default:
        Check<SkinData>(
            data, size, [](SkinData& s, K_File& f) { return s.Read(f); },
            [](const SkinData& s) { return ModelWriter::BuildSkin(s); },
            [](const SkinData& s) { return s.GetVertexCount() == 0 && s.GetJointCount() == 0; });
        break;
    }
    return 0;
}
