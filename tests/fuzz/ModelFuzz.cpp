// Arbitrary bytes read as one of the model system's four files: the first byte picks the kind
// (definition, mesh, joint animation, skin), the rest is the file. Anything may be refused, but
// nothing may read or write out of bounds, leak or hang; a refused file leaves the object empty,
// and a file that loads, written again and read back, gives the same bytes.
#include "FuzzScratchFile.h"
#include "formats/ModelWriter.h"
#include "k_standard/K_File.h"
#include "models/JointAnimData.h"
#include "models/MeshData.h"
#include "models/ModelDefinition.h"
#include "models/SkinData.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("modelfuzz");
    return s_Scratch;
}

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
