/*
 * Turns the model files named by the game's data rows into the unit and building definitions that
 * the simulation looks up by name. RegisterGameModels gathers the names into lists without repeats
 * and passes each to Register, which loads the model and its joint animation, has one of the two
 * Make functions flatten them, and adds the result to the unit or building registry. Both Make
 * functions place their boxes through ModelSpaceBox and size their bone lists with JointCount, so
 * bones and boxes rest on the same rest pose. Nothing is kept here between calls; the registries
 * hold the outcome.
 */
#include "units/GameModelFiles.h"

#include "buildings/Building.h"
#include "buildings/BuildingModel.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "models/JointAnimData.h"
#include "models/ModelDefinition.h"
#include "units/Unit.h"
#include "units/UnitModel.h"

#include <cstring>
#include <string>
#include <vector>

namespace game_model_files_internal {

constexpr uint32_t kHitCommand = 0;           // factor, bone
constexpr uint32_t kHitCommandWithImpact = 1; // impact kind, factor, bone
constexpr uint32_t kSelectionKind = 0;
constexpr uint32_t kHitBoxKind = 4;
constexpr uint32_t kPickBoxKind = 2;

// Refuses a null, empty or overlong name instead of cutting it, since a shortened name would no
// longer match the one looked up. A length equal to size is refused too: the buffer is zeroed
// first, and the byte left over ends the string.
int CopyName(const char* pName, char* out, size_t size) {
    const size_t length = pName ? std::strlen(pName) : 0;
    if (length == 0 || length >= size) return 0;
    std::memset(out, 0, size);
    std::memcpy(out, pName, length);
    return 1;
}

// Builds the word byte by byte, lowest first, so neither the alignment of p nor the machine's byte
// order matters. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
uint32_t ReadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies the bits rather than converting the number; memcpy avoids the aliasing trouble of a
// pointer cast.
float ReadFloat(const uint8_t* p) {
    const uint32_t bits = ReadWord(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A negative jointClip means the variant has no clip, so callers must expect null even when a
// skeleton is present.
const JointClip* ClipOf(const ModelAnimVariant& variant, const JointAnimData* pJoints) {
    return pJoints && variant.jointClip >= 0 ? pJoints->GetClip(variant.jointClip) : nullptr;
}

// An event as the unit runs it: the unit hands the simulation a record of the command id and,
// for command 1, the impact kind, then two words (the factor's bits and the bone). Command 0
// becomes command 1 with impact kind -1; another command keeps its argument words as they are,
// up to kUnitModelEventWords (the launch commands: mode and bone; the sounds: one word; a
// burst: twelve). 0 for events of any other form (more words, or words that are not whole).
int MakeUnitEvent(const ModelDefinition& definition, const AnimEvent& event, UnitModelEvent& out) {
    // The first four bytes hold the command id; a shorter event has none to read.
    if (event.length < 4) return 0;
    const uint8_t* p = definition.GetEventCommand(event);
    const uint32_t command = ReadWord(p);
    out = UnitModelEvent();
    out.m_Position = event.time;
    if (command == kHitCommandWithImpact) {
        // Exactly four words: the id, impact kind, factor and bone read below.
        if (event.length != 16) return 0;
        out.m_Id = int32_t(kHitCommandWithImpact);
        out.m_ImpactKind = int32_t(ReadWord(p + 4));
        out.m_Factor = ReadFloat(p + 8);
        out.m_Bone = int32_t(ReadWord(p + 12));
        return 1;
    }
    if (command == kHitCommand && event.length != 12) return 0;
    // The id and its argument words must fit the event's fixed storage. This check has to come
    // before the loop below, which writes m_MoreWords without a bound of its own.
    if (event.length > 4 * (1 + kUnitModelEventWords) || event.length % 4 != 0) return 0;
    out.m_Id = command == kHitCommand ? int32_t(kHitCommandWithImpact) : int32_t(command);
    // The id is not counted: a command 0 event of 12 bytes gives (12 - 4) / 4 = 2 words, its
    // factor and bone.
    out.m_ArgWords = (event.length - 4) / 4;
    if (out.m_ArgWords >= 2) {
        out.m_Factor = ReadFloat(p + 4);
        out.m_Bone = int32_t(ReadWord(p + 8));
        // The first two arguments already sit in m_Factor and m_Bone, so the third (w = 2, at byte
        // 12 of the event) goes to m_MoreWords[0]. Twelve arguments fill entries 0 to 9.
        for (uint32_t w = 2; w < out.m_ArgWords; ++w) out.m_MoreWords[w - 2] = ReadWord(p + 4 + 4 * w);
    } else if (out.m_ArgWords == 1) {
        // A lone argument goes to m_Bone whatever the command means by it; readers of such events
        // must look there and not in m_Factor.
        out.m_Bone = int32_t(ReadWord(p + 4));
    }
    return 1;
}

// The box in model space: a point that follows a joint sits at the joint's rest position
// (turned with it when it follows its rotation too).
K_OrientedBox ModelSpaceBox(const AttachPoint& point, const JointAnimData* pJoints) {
    // Works on a copy. A point that follows no joint, or names one outside the skeleton or its
    // rest arrays, comes back with its box as stored.
    K_OrientedBox box = point.box;
    if (point.mode != 1 || !pJoints || point.joint < 0 || point.joint >= pJoints->GetJointCount() ||
        size_t(point.joint) >= pJoints->m_RestPositions.size() ||
        size_t(point.joint) >= pJoints->m_RestRotations.size())
        return box;
    const K_Quaternion& rotation = pJoints->m_RestRotations[size_t(point.joint)];
    if (point.followRotation) {
        // The centre is turned about the joint's origin before the rest position is added at the
        // end; in the other order the rest position would be turned as well.
        rotation.RotateVector(box.m_Centre);
        K_Quaternion turned = rotation;
        // The joint's rotation stands on the left, so the box's own rotation applies first and the
        // joint's after it.
        turned *= box.m_Rotation;
        box.m_Rotation = turned;
    }
    box.m_Centre += pJoints->m_RestPositions[size_t(point.joint)];
    return box;
}

// The smallest of the three counts, so that callers can index both rest arrays without further
// checks. With 20 joints, 20 positions and 18 rotations the answer is 18.
uint32_t JointCount(const JointAnimData* pJoints) {
    if (!pJoints) return 0;
    size_t n = size_t(pJoints->GetJointCount());
    if (pJoints->m_RestPositions.size() < n) n = pJoints->m_RestPositions.size();
    if (pJoints->m_RestRotations.size() < n) n = pJoints->m_RestRotations.size();
    return uint32_t(n);
}

constexpr int32_t kMagicObjectTypeCount = 26; // Data_MagicObjects ids 0 to 25

} // namespace game_model_files_internal

// Rebuilds out from scratch and returns 0 only when the name cannot be copied. The skeleton comes
// in as a shared pointer because the definition keeps it when it has joints.
int MakeUnitModelDefinition(const char* pName, const ModelDefinition& definition,
                            std::shared_ptr<const JointAnimData> pJoints, UnitModelDefinition& out) {
    using namespace game_model_files_internal;
    out = UnitModelDefinition();
    if (!CopyName(pName, out.m_Name, sizeof(out.m_Name))) return 0;
    out.m_HeightOffset = 0.0f;
    const JointAnimData* pSkeleton = pJoints.get();

    const int animations = definition.GetAnimationCount();
    // Sized to the full count before filling, so an animation keeps its index even when the model
    // has no record for it; such an entry stays at its defaults.
    out.m_Animations.Resize(uint32_t(animations));
    for (int a = 0; a < animations; ++a) {
        const ModelAnimation* pAnimation = definition.GetAnimation(a);
        if (!pAnimation) continue;
        UnitModelAnimation& target = out.m_Animations[uint32_t(a)];
        target.m_Looping = (pAnimation->flags & 1) != 0;
        for (int v = 0; v < definition.GetVariantCount(a); ++v) {
            const ModelAnimVariant* pVariant = definition.GetVariant(a, v);
            if (!pVariant) continue;
            // The slot is taken only after the null test, so skipped variants leave no gap and a
            // later variant can get a lower index than in the model.
            UnitModelVariant& variant = target.m_Variants[target.m_VariantCount++];
            variant.m_Weight = pVariant->weight;
            // Without a clip the length, root displacement and clip index keep their defaults,
            // while the weight and events are still taken.
            if (const JointClip* pClip = ClipOf(*pVariant, pSkeleton)) {
                variant.m_Length = pClip->duration;
                variant.m_RootDisplacement = pClip->rootDisplacement;
                variant.m_Clip = pVariant->jointClip;
            }
            for (uint32_t index : pVariant->events) {
                const AnimEvent* pEvent = definition.GetEvent(int64_t(index));
                UnitModelEvent event;
                // An event MakeUnitEvent refuses is dropped on its own; the rest of the variant
                // stays.
                if (pEvent && MakeUnitEvent(definition, *pEvent, event)) variant.m_Events.Add(event);
            }
        }
    }

    const uint32_t joints = JointCount(pSkeleton);
    out.m_Bones.Resize(joints);
    for (uint32_t b = 0; b < joints; ++b) {
        out.m_Bones[b].m_Position = pSkeleton->m_RestPositions[b];
        out.m_Bones[b].m_Flags = pSkeleton->GetFlags(int(b));
    }
    out.m_BoneCount = joints;
    // Moving empties pJoints, but the definition now owns the same object, so pSkeleton stays
    // valid for the box copies below.
    if (joints) out.m_pSkeleton = std::move(pJoints);
    // The count is also the write index and starts at the reset definition's value. Only centre
    // and half extents are stored: a box's rotation is not carried over.
    auto copyBoxes = [&](uint32_t kind, ModelRecordList<AttachBox>& boxes, uint32_t& count) {
        for (uint32_t i = 0; i < definition.m_AttachPoints.GetCount(kind); ++i) {
            const K_OrientedBox box = ModelSpaceBox(*definition.m_AttachPoints.Get(kind, i), pSkeleton);
            boxes[count++] = AttachBox{box.m_Centre, box.m_HalfExtents};
        }
    };
    copyBoxes(kHitBoxKind, out.m_HitBoxes, out.m_HitBoxCount);
    copyBoxes(kPickBoxKind, out.m_PickBoxes, out.m_PickBoxCount);
    // The first selection point gives the unit's size and centre. Its half extents can be read
    // straight from the point because ModelSpaceBox changes only centre and rotation.
    if (const AttachPoint* pSelection = definition.m_AttachPoints.Get(kSelectionKind, 0)) {
        out.m_HalfSize = pSelection->box.m_HalfExtents;
        out.m_BoxCentre = ModelSpaceBox(*pSelection, pSkeleton).m_Centre;
    }
    return 1;
}

// Unlike the unit's version, this copies what it needs and keeps no hold on pJoints, so the caller
// may free the skeleton afterwards.
int MakeBuildingModelDefinition(const char* pName, const ModelDefinition& definition,
                                const JointAnimData* pJoints, BuildingModelDefinition& out) {
    using namespace game_model_files_internal;
    out = BuildingModelDefinition();
    if (!CopyName(pName, out.m_Name, sizeof(out.m_Name))) return 0;
    for (int a = 0; a < definition.GetAnimationCount() && a < int(kBuildingModelAnimations); ++a) {
        // Only the first variant counts for a building, and animations past
        // kBuildingModelAnimations are ignored. A missing variant or clip gives length 0.
        const ModelAnimVariant* pVariant = definition.GetVariant(a, 0);
        const JointClip* pClip = pVariant ? ClipOf(*pVariant, pJoints) : nullptr;
        out.m_AnimationLengths[a] = pClip ? pClip->duration : 0.0f;
    }
    const uint32_t joints = JointCount(pJoints);
    out.m_Bones.Resize(joints);
    for (uint32_t b = 0; b < joints; ++b) {
        out.m_Bones[b].m_Position = pJoints->m_RestPositions[b];
        out.m_Bones[b].m_RestRotation = pJoints->m_RestRotations[b];
        out.m_Bones[b].m_Flags = pJoints->GetFlags(int(b));
    }
    out.m_BoneCount = joints;
    // Every kind below kBuildingAttachKinds is kept as a whole oriented box, rotation included, in
    // the model's order within its kind.
    for (uint32_t kind = 0; kind < kBuildingAttachKinds; ++kind)
        for (uint32_t i = 0; i < definition.m_AttachPoints.GetCount(kind); ++i)
            out.m_AttachPoints[kind][out.m_AttachCounts[kind]++] =
                ModelSpaceBox(*definition.m_AttachPoints.Get(kind, i), pJoints);
    return 1;
}

namespace game_model_files_internal {

K_String InFolder(const K_String& folder, const K_String& name) {
    // An absolute name already says where the file is, and an empty folder must not put a lone
    // backslash in front of it.
    if (name.IsAbsolutePath() || folder.IsEmpty()) return name;
    K_String out = folder;
    out.AddTrailingBackslash();
    out += name;
    return out;
}

// The buildings' shared models: the rally flags (Data_Objects rows), their second models and
// the stabled horse (Data_Models rows), as the building manager loads them.
constexpr int32_t kSharedObjectRows[] = {9, 24, 10, 37};
constexpr int32_t kSharedModelRows[] = {261, 263, 262, 264, 92};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Model names are looked up without case.
int HasName(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names) {
        if (n.size() != name.size()) continue;
        size_t i = 0;
        while (i < n.size() && Lower(n[i]) == Lower(name[i])) ++i;
        // The index reaches the end only when every character matched; two empty names match as
        // well.
        if (i == n.size()) return 1;
    }
    return 0;
}

// Reads the named model and its skeleton (the model's folder or archives) and registers it for
// units or buildings; 0 with a refusal when it does not read. Effects are not loaded: nothing
// here draws.
int Register(const char* pName, int forUnits, const K_String& folder,
             const K_List<K_ArchiveNode*>* pArchives) {
    K_String name;
    name.SetNarrow(pName);
    ModelDefinition definition;
    definition.SetLoadEffects(0);
    // With archives given, the folder is not used at all, for the model or for its joint file
    // below.
    const int loaded = pArchives ? definition.LoadFromArchives(name, pArchives, nullptr, 0, 0)
                                 : definition.Load(InFolder(folder, name), nullptr, 0, 0);
    if (!loaded) {
        K_ReportRefusal(name, "model named by the game data does not load", -1);
        return 0;
    }
    std::shared_ptr<JointAnimData> pJoints;
    if (const K_String* pJointName = definition.GetJointAnimName()) {
        pJoints = std::make_shared<JointAnimData>();
        const int read = pArchives ? pJoints->LoadFromArchives(*pJointName, pArchives, nullptr, 0)
                                   : pJoints->Load(InFolder(folder, *pJointName), nullptr, 0);
        // An unreadable skeleton does not fail the registration: the model goes on without bones
        // or clips, so its animation lengths stay at their defaults.
        if (!read) pJoints.reset();
    }
    int ok;
    if (forUnits) {
        UnitModelDefinition unit;
        ok = MakeUnitModelDefinition(pName, definition, pJoints, unit) && UnitModel::AddDefinition(unit);
    } else {
        BuildingModelDefinition building;
        ok = MakeBuildingModelDefinition(pName, definition, pJoints.get(), building) &&
             BuildingModel::AddDefinition(building);
    }
    if (!ok) K_ReportRefusal(name, "model name too long or model registry full", -1);
    return ok;
}

} // namespace game_model_files_internal

GameModelsResult RegisterGameModels(const DatLoader& loader, const K_String& folder,
                                    const K_List<K_ArchiveNode*>* pArchives) {
    using namespace game_model_files_internal;
    // Repeats are removed within each list, not between units and buildings: a name used by both
    // is registered once in each registry.
    std::vector<std::string> unitNames, buildingNames, magicNames;
    auto add = [&](std::vector<std::string>& names, int32_t model) {
        const Data_Models* pModel = loader.FindModelsRecord(model);
        const char* pName = pModel ? pModel->m_Name.GetNarrow() : nullptr;
        if (pName && !HasName(names, pName)) names.push_back(pName);
    };
    for (int32_t type = 0; type < kUnitTypeCount; ++type)
        if (const Data_Units* pRow = loader.FindUnitsRecord(type)) add(unitNames, pRow->m_Model);
    for (int32_t type = 0; type < kBuildingTypeCount; ++type)
        if (const Data_Buildings* pRow = loader.FindBuildingsRecord(type)) add(buildingNames, pRow->m_Model);
    for (int32_t row : kSharedObjectRows)
        if (const Data_Objects* pObject = loader.FindObjectsRecord(row)) add(buildingNames, pObject->m_Model);
    for (int32_t model : kSharedModelRows) add(buildingNames, model);
    // A magic object reads its box from its model the way a building does.
    for (int32_t type = 0; type < kMagicObjectTypeCount; ++type)
        if (const Data_MagicObjects* pRow = loader.FindMagicObjectsRecord(type)) add(magicNames, pRow->m_Model);

    GameModelsResult result;
    for (const std::string& name : unitNames) {
        if (Register(name.c_str(), 1, folder, pArchives)) ++result.m_UnitModels;
        else ++result.m_Failed;
    }
    for (const std::string& name : buildingNames) {
        if (Register(name.c_str(), 0, folder, pArchives)) ++result.m_BuildingModels;
        else ++result.m_Failed;
    }
    for (const std::string& name : magicNames) {
        // Magic objects share the buildings' registry, so a name from the building list has
        // already been through Register above and is only counted here.
        if (HasName(buildingNames, name)) {
            ++result.m_MagicObjectModels;
            continue;
        }
        if (Register(name.c_str(), 0, folder, pArchives)) ++result.m_MagicObjectModels;
        else ++result.m_Failed;
    }
    return result;
}
