#pragma once
// The shared description of one model type, read from its model definition file: the files of
// its skeleton, meshes and skins, its animations with their weighted variants, child models,
// effects, attach points, material sets per level of detail, markers and timed events. Owned
// by the definition cache; borrowed read-only by every model instance and by game code.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_List.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_SortedStringTable.h"
#include "k_standard/K_String.h"
#include "models/ModelArray.h"

#include <cstdint>
#include <memory>
#include <vector>

class K_File;
class ModelFileReader;

// The effects' definitions: particle systems that never run, which instances start copies of.
class ParticleSystem;
using ParticleSystemDefinition = ParticleSystem;

// Loads an effect's particle-system definition by path; null when it cannot (the effect then
// never shows). Without a loader installed every effect stays hidden.
using ModelEffectLoader = ParticleSystemDefinition* (*)(const K_String& path);

struct ModelAnimVariant {
    int32_t version = -1;
    int32_t valueA = -1;
    int32_t jointClip = -1;
    int32_t valueC = -1;
    int32_t meshAnimation = -1;
    std::vector<uint32_t> events;  // indices into the definition's events, in firing-test order
    std::vector<uint32_t> markers; // indices into the definition's markers
    K_BitArray childSet;
    K_BitArray effectSet;
    K_BitArray setC;
    K_BitArray setD;
    uint32_t weight = 0;
};

struct ModelAnimation {
    uint32_t version = 100;
    int32_t valueA = -1;
    int32_t valueB = -1;
    uint32_t totalWeight = 0;
    uint32_t flags = 0; // 1: loops; 2: a variant is drawn by weight at every (re)start
    ModelArray<ModelAnimVariant> variants;
};

struct MeshSkinNames {
    K_String mesh;
    K_String skin; // empty: the mesh is not skinned
};

struct ChildModelAttachment {
    uint32_t version = 103;
    K_String name;
    int32_t valueA = -1;
    int32_t parentMode = -1; // 1: on the parent's joint
    int32_t parentJoint = -1;
    int32_t valueD = -1;
    int32_t childMode = -1; // 1: aligned by one of its own joints
    int32_t childJoint = -1;
    int32_t startAnimation = -1;
    int32_t valueH = -1;
    uint32_t valueI = 0;
    uint32_t ownTime = 0;      // version 102 on
    int32_t randomSource = 0;  // version 103 on
    K_BitArray lodMask;
    K_BitArray groupMask;      // version 101 on
    std::vector<int32_t> list; // version 101 on

    void CopyFrom(const ChildModelAttachment& other);
};

struct EffectAttachment {
    uint32_t version = 100;
    K_String name;
    int32_t valueA = -1;
    int32_t mode = -1; // 1: on a joint
    int32_t joint = -1;
    int32_t valueD = 0;
    K_BitArray lodMask;
    K_BitArray groupMask;
    std::vector<int32_t> list;

    void CopyFrom(const EffectAttachment& other);
};

struct AttachPoint {
    K_OrientedBox box;
    uint32_t version = 100;
    int32_t unused = -1;
    int32_t mode = -1; // 1: follows a joint
    int32_t joint = -1;
    int32_t valueC = -1;
    uint32_t followRotation = 0;
};

// Attach points by kind (kinds are the game's: hit boxes, footprints, ...).
class AttachPointTable {
public:
    void Clear();
    // Appends a copy to a kind's list; 0 when the table is not valid or the kind is not below
    // the kind count.
    int Add(uint32_t kind, const AttachPoint& point);
    uint32_t GetCount(uint32_t kind) const { return kind < m_KindCount ? m_pCounts[kind] : 0; }
    const AttachPoint* Get(uint32_t kind, uint32_t i) const {
        return kind < m_KindCount && i < m_pCounts[kind] ? &m_pPoints[kind][i] : nullptr;
    }

    int32_t m_Valid = 0;
    uint32_t m_Version = 100;
    uint32_t m_KindCount = 0;
    std::unique_ptr<uint32_t[]> m_pCounts;
    std::unique_ptr<std::unique_ptr<AttachPoint[]>[]> m_pPoints;
};

struct AnimMarker {
    int32_t version = -1;
    int32_t valueA = -1;
    int32_t valueB = -1;
    int32_t valueC = -1;
    K_String name;
    int32_t type = -1;
    float value = 0.0f;

    void CopyFrom(const AnimMarker& other);
};

struct AnimEvent {
    uint32_t version = 101;
    int32_t values[4] = {-1, -1, -1, -1};
    float time = 0.0f; // 0 start .. 1 end of the animation
    uint32_t length = 0;
    uint32_t offset = 0;
    uint32_t hold = 1;

    // Whether the position passed the event's time going from old to new (both ends count,
    // both positions held to 0..1); with wrap allowed, also through the clip's end (start when
    // playing backwards).
    int IsCrossed(float newPosition, float oldPosition, float speed, int wrapAllowed) const;
};

struct MaterialSet {
    uint32_t version = 100;
    std::vector<int32_t> lodNames; // per level of detail: which name serves it; -1 none
    ModelArray<K_String> names;    // base names; ".mat" is added when loaded
};

class ModelDefinition {
public:
    // Indices of m_Counts, as the file stores them.
    enum Count : uint32_t {
        kAnimations, kJointAnimNames, kMeshSkinPairs, kMaterialSets, kChildren, kReserved6,
        kEffects, kReserved8, kEventDataBytes, kLods, kMarkers, kEvents, kChildGroups,
        kCountCount
    };

    ModelDefinition() = default;
    ModelDefinition(const ModelDefinition&) = delete;
    ModelDefinition& operator=(const ModelDefinition&) = delete;

    // Whole-file read into the buffer when one is given and the file fits, else the default
    // search. 1 ok; on failure the definition is empty.
    int Load(const K_String& name, void* buffer, uint32_t bufferSize, int keepNameIndex);
    int LoadFromArchive(const K_String& name, K_ArchiveNode* pArchive, void* buffer,
                        uint32_t bufferSize, int keepNameIndex);
    int LoadFromArchives(const K_String& name, const K_List<K_ArchiveNode*>* pArchives,
                         void* buffer, uint32_t bufferSize, int keepNameIndex);
    // The file from its version word on; 1 ok, 0 at the first failure (reported as a refusal).
    int Read(K_File& file, int keepNameIndex);
    void Clear();

    int GetAnimationCount() const { return int(m_Animations.Count()); }
    int GetVariantCount(int animation) const;
    const ModelAnimation* GetAnimation(int animation) const { return m_Animations.At(animation); }
    const ModelAnimVariant* GetVariant(int animation, int variant) const;
    int GetChildCount() const { return int(m_Children.Count()); }
    const ChildModelAttachment* GetChild(int i) const { return m_Children.At(i); }
    int GetChild(int i, ChildModelAttachment& out) const;
    int GetEffectCount() const { return int(m_Effects.Count()); }
    int GetEffect(int i, EffectAttachment& out) const;
    const AttachPoint* GetAttachPoint(uint32_t kind, uint32_t i) const;
    uint32_t GetAttachPointCount(uint32_t kind) const { return m_AttachPoints.GetCount(kind); }
    int GetAttachPoint(uint32_t kind, uint32_t i, AttachPoint& out) const;
    int AddAttachPoint(uint32_t kind, const AttachPoint& point) {
        return m_AttachPoints.Add(kind, point);
    }
    int GetLodCount() const { return int(m_LodMeshIndices.size()); }
    int GetLodMeshIndex(int lod) const; // -1 for none or a level out of range
    const MeshSkinNames* GetMeshSkinNames(int pair) const { return m_MeshSkinNames.At(pair); }
    const K_String* GetJointAnimName() const { return m_JointAnimNames.At(0); }
    const AnimEvent* GetEvent(int64_t i) const { return m_Events.At(i); }
    const AnimMarker* GetMarker(int64_t i) const { return m_Markers.At(i); }
    // The command bytes of an event (checked at load to lie in the event data block).
    const uint8_t* GetEventCommand(const AnimEvent& event) const {
        return m_EventData.data() + event.offset;
    }
    void GetName(K_String& out) const { out = m_Name; }
    const ParticleSystemDefinition* GetEffectDefinition(int i) const {
        return i >= 0 && size_t(i) < m_EffectDefinitions.size() ? m_EffectDefinitions[size_t(i)]
                                                                : nullptr;
    }
    static void SetEffectLoader(ModelEffectLoader loader) { s_EffectLoader = loader; }
    // Whether a load also loads the effects' particle-system definitions (the default); a
    // reader that never draws turns it off. Kept across loads and clears.
    void SetLoadEffects(int load) { m_LoadEffects = load; }

    int32_t m_Version = 0;
    int32_t m_AnimGroupId = -1;
    K_String m_Text;
    K_String m_Name;
    std::unique_ptr<K_SortedStringTable> m_pNameIndex; // only when asked to keep it
    std::vector<uint8_t> m_NameIndexBlock;             // its stored bytes, for the data tool
    std::vector<uint32_t> m_NameIndexValues;
    uint32_t m_Counts[kCountCount] = {};
    ModelArray<ModelAnimation> m_Animations;
    ModelArray<K_String> m_JointAnimNames;
    ModelArray<MeshSkinNames> m_MeshSkinNames;
    ModelArray<MaterialSet> m_MaterialSets;
    ModelArray<ChildModelAttachment> m_Children;
    ModelArray<EffectAttachment> m_Effects;
    std::vector<ParticleSystemDefinition*> m_EffectDefinitions; // null: the effect never shows
    AttachPointTable m_AttachPoints;
    std::vector<int32_t> m_LodMeshIndices;
    ModelArray<AnimMarker> m_Markers;
    ModelArray<AnimEvent> m_Events;
    std::vector<uint8_t> m_EventData;

private:
    int ReadSections(ModelFileReader& in, int keepNameIndex);
    int ReadAnimation(ModelFileReader& in, ModelAnimation& animation);
    int ReadVariant(ModelFileReader& in, ModelAnimVariant& variant);
    int ReadChild(ModelFileReader& in, ChildModelAttachment& child);
    int ReadEffect(ModelFileReader& in, EffectAttachment& effect);
    int ReadAttachPoints(ModelFileReader& in);
    int ReadMarker(ModelFileReader& in, AnimMarker& marker);
    int ReadEvent(ModelFileReader& in, AnimEvent& event);
    int ReadMaterialSet(ModelFileReader& in, MaterialSet& set);
    int CheckEvents(ModelFileReader& in);
    void LoadEffects();

    static ModelEffectLoader s_EffectLoader;
    int32_t m_LoadEffects = 1;
    int Finish(int ok, K_File& file, const K_String& name, int needClose);
};
