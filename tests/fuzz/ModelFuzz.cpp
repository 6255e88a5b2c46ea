// Arbitrary bytes read as one of the model system's four files: the first byte picks the kind
// (definition, mesh, joint animation, skin), the rest is the file. Anything may be refused, but
// nothing may read or write out of bounds, leak or hang; a refused file leaves the object empty,
// and a file that loads, written again and read back, gives the same bytes. Meshes and skeletons
// that load are then animated: every clip started with cross-fades, played both ways across its
// ends, every vertex animation evaluated; every position must stay finite.
#include "FuzzScratchFile.h"
#include "formats/ModelWriter.h"
#include "k_standard/K_File.h"
#include "models/JointAnimData.h"
#include "models/JointAnimInstance.h"
#include "models/MeshAnimInstance.h"
#include "models/MeshData.h"
#include "models/ModelDefinition.h"
#include "models/SkinData.h"

#include <cstdint>
#include <cstdlib>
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
