// Arbitrary bytes as a model definition and a skeleton (the first two bytes give the
// definition's length), converted into the definitions the units and buildings read when both
// load (the definition alone when the skeleton does not). Nothing may read out of bounds; the
// converted definitions' counts stay within their lists, and registered by name they answer the
// units' and buildings' queries, posed bones included.
#include "FuzzScratchFile.h"
#include "buildings/BuildingModel.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "models/JointAnimData.h"
#include "models/ModelDefinition.h"
#include "units/GameModelFiles.h"
#include "units/UnitModel.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("gamemodelfilesfuzz");
    return s_Scratch;
}

template <typename T, typename Read> std::unique_ptr<T> Load(const uint8_t* data, size_t size, Read read) {
    Scratch().Write(data, size);
    auto resource = std::make_unique<T>();
    K_File file;
    if (!file.Open(Scratch().EnginePath().GetWide()) || !read(*resource, file)) return nullptr;
    return resource;
}

void CheckUnit(const UnitModelDefinition& d) {
    if (d.m_BoneCount > d.m_Bones.Size() || d.m_HitBoxCount > d.m_HitBoxes.Size() ||
        d.m_PickBoxCount > d.m_PickBoxes.Size())
        std::abort();
    for (const UnitModelAnimation& a : d.m_Animations)
        if (a.m_VariantCount > a.m_Variants.Size()) std::abort();
    UnitModel::ClearDefinitions();
    if (!UnitModel::AddDefinition(d)) std::abort();
    UnitModel model;
    if (!model.Init("fuzz.mdf")) std::abort();
    K_Random random;
    uint32_t time = 0;
    K_Vector3 p;
    for (int a = 0; a < int(d.m_Animations.Size()); ++a) {
        if (!model.HasAnimation(a)) continue;
        model.PlayAnimation(a, time, -1, random);
        for (int step = 0; step < 3; ++step) model.UpdateAnimation(time += 100);
        for (uint32_t b = 0; b <= model.GetBoneCount(); ++b) model.GetPosedBonePosition(b, p);
    }
    for (uint32_t b = 0; b <= model.GetBoneCount(); ++b) model.GetBonePosition(b, p);
    model.FindBoneWithFlag(8);
}

void CheckBuilding(const BuildingModelDefinition& d) {
    if (d.m_BoneCount > d.m_Bones.Size()) std::abort();
    for (uint32_t kind = 0; kind < kBuildingAttachKinds; ++kind)
        if (d.m_AttachCounts[kind] > d.m_AttachPoints[kind].Size()) std::abort();
    BuildingModel::ClearDefinitions();
    if (!BuildingModel::AddDefinition(d)) std::abort();
    BuildingModel model;
    if (!model.Init("fuzz.mdf")) std::abort();
    for (int a = 0; a < 3; ++a) {
        model.PlayAnimation(a, 0);
        model.AdvanceAnimation(500);
    }
    for (uint32_t b = 0; b <= model.GetBoneCount(); ++b) model.GetBonePosition(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    size_t split = size_t(data[0]) | size_t(data[1]) << 8;
    data += 2, size -= 2;
    if (split > size) split = size;
    auto definition =
        Load<ModelDefinition>(data, split, [](ModelDefinition& d, K_File& f) { return d.Read(f, 0); });
    if (!definition) return 0;
    std::shared_ptr<const JointAnimData> joints = Load<JointAnimData>(
        data + split, size - split, [](JointAnimData& j, K_File& f) { return j.Read(f); });
    UnitModelDefinition unit;
    BuildingModelDefinition building;
    if (!MakeUnitModelDefinition("fuzz.mdf", *definition, joints, unit)) std::abort();
    if (!MakeBuildingModelDefinition("fuzz.mdf", *definition, joints.get(), building)) std::abort();
    CheckUnit(unit);
    CheckBuilding(building);
    return 0;
}
