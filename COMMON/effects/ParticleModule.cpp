/*
 * Turns the bytes of a particle-system file into a definition that all users of the same base name
 * share. LoadParticleSystem looks for an existing definition first; on a miss it opens the file
 * into a scratch buffer, has ReadParticleFile parse and check the whole of it, and only then adds
 * emitters and types to module-wide lists and links their names to pointers. Parsing runs through
 * a Reader whose first failure sticks, so a bad file registers nothing. All of it works on one
 * shared State: Init has to run before the first load, and definition handles and pointers are
 * dead after Shutdown.
 */
#include "effects/ParticleModule.h"

#include "K_Rasterizer/Rasterizer.h"
#include "effects/ParticleRenderer.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"

#include <cstring>

// Named, so that unity builds cannot mix these up with another file's helpers.
namespace particle_module {

// Smallest stored size of each record, for checking counts against the bytes left before
// anything is allocated: a string is at least its form byte and size word.
constexpr uint64_t kStringMin = 5;
// The 12 bytes are what every version stores after the block: the name flag, the type-name flag
// and the path point count.
constexpr uint64_t kEmitterMin = 4 * kParticleEmitterWords + 12;
// The 8 bytes are the flags of the type name and the animation name, the two fields found in every
// version; the others depend on the version and may only make a record longer.
constexpr uint64_t kTypeMin = 4 * kParticleTypeWords + 8;
constexpr uint64_t kPointSize = 12;
// Time, data offset and data size take 12 bytes, so an event is at least 17 with its name.
constexpr uint64_t kEventMin = 12 + kStringMin;
constexpr uint64_t kReferenceMin = 4 + kStringMin;

// Definitions hold plain pointers into the nodes of m_Emitters and m_Types, so these lists must
// live as long as m_Definitions.
struct State {
    K_List<ParticleSystem> m_Definitions{16, 16};
    K_List<ParticleEmitter> m_Emitters{64, 64};
    K_List<ParticleType> m_Types{64, 64};
    // Null until Init and again after Shutdown, which makes loading new files fail. Each load
    // overwrites it, so nothing may keep a pointer into it.
    uint8_t* m_pScratch = nullptr;
    K_Random m_Random;
    UvAnimCache m_UvAnims;
    uint32_t m_DebugDraw = 0;
};

State& GetState() {
    static State s_State;
    return s_State;
}

// Typed little-endian reads over a file's bytes; the first failure is kept with its offset and
// every later read fails too, so a record reader checks once.
class Reader {
public:
    // The bytes are borrowed, not copied: they must outlive the reader.
    Reader(const uint8_t* bytes, uint64_t size) : m_pBytes(bytes), m_Size(size) {}
    uint32_t U32(const char* what) {
        // A failed read gives 0, so callers can run on through a record and test Ok() at the end.
        if (!Need(4, what)) return 0;
        const uint8_t* p = m_pBytes + m_At;
        m_At += 4;
        // Built byte by byte, so neither alignment nor the machine's byte order matters: 04 00 00
        // 00 reads as 4. The casts come before the shifts because a plain byte would be promoted
        // to a signed int.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    float F32(const char* what) {
        const uint32_t bits = U32(what);
        float value;
        // The bits are copied as they are; a cast from the integer would convert its value
        // instead.
        std::memcpy(&value, &bits, 4);
        return value;
    }
    void Words(uint32_t* pWords, uint32_t count, const char* what) {
        // Checked as one block before the first word, so on failure pWords is left untouched and
        // the reported offset is the start of the block.
        if (!Need(uint64_t(count) * 4, what)) return;
        for (uint32_t i = 0; i < count; ++i) pWords[i] = U32(what);
    }
    // A flag, and when it is set the string that follows.
    void OptionalString(K_String& out, const char* what) {
        // With a flag of 0 the string keeps its former value. A flag that could not be read also
        // gives 0 and ends here.
        if (!U32(what) || !m_Ok) return;
        uint64_t used = 0;
        if (!out.ReadFromMemory(m_pBytes + m_At, m_Size - m_At, used)) {
            Fail(what);
            return;
        }
        // Advanced only after success, so a failure above reports where the string begins.
        m_At += used;
    }
    // The form without a leading flag, used by events and by the counted references.
    void String(K_String& out, const char* what) {
        if (!m_Ok) return;
        uint64_t used = 0;
        if (!out.ReadFromMemory(m_pBytes + m_At, m_Size - m_At, used)) {
            Fail(what);
            return;
        }
        m_At += used;
    }
    // A stored count, held against the bytes left at the smallest size of one item; a signed
    // count of zero or less is none.
    uint32_t Count(uint64_t itemMin, const char* what, int isSigned) {
        const uint32_t stored = U32(what);
        if (!m_Ok) return 0;
        // A stored FFFFFFFF is -1 here and means no items; read as unsigned it would stand for
        // 4294967295 of them.
        if (isSigned && int32_t(stored) <= 0) return 0;
        // Multiplied in 64 bits so the product cannot wrap. With 600 bytes left, 50 path points of
        // 12 bytes pass and 51 are refused, before the caller resizes anything.
        if (uint64_t(stored) * itemMin > m_Size - m_At) {
            m_Ok = 0;
            // U32 has already moved past the count, so 4 is taken off to report the count's own
            // offset.
            m_Why = {what, int64_t(m_At - 4)};
            return 0;
        }
        return stored;
    }
    void Fail(const char* what) {
        // Later failures only follow from the first one, so the first reason is kept.
        if (!m_Ok) return;
        m_Ok = 0;
        m_Why = {what, int64_t(m_At)};
    }
    bool Need(uint64_t bytes, const char* what) {
        if (!m_Ok) return false;
        // Subtracting keeps a huge request from wrapping, as m_At + bytes could. It relies on m_At
        // never passing m_Size.
        if (m_Size - m_At < bytes) {
            Fail(what);
            return false;
        }
        return true;
    }
    int Ok() const { return m_Ok; }
    uint64_t At() const { return m_At; }
    const uint8_t* Here() const { return m_pBytes + m_At; }
    // Does no check of its own: the caller must have held the length against the bytes left, as
    // Count does.
    void Skip(uint64_t bytes) { m_At += bytes; }
    const K_RefusalReason& Why() const { return m_Why; }

private:
    const uint8_t* m_pBytes;
    uint64_t m_Size;
    uint64_t m_At = 0;
    int m_Ok = 1;
    K_RefusalReason m_Why;
};

// Reads fields strictly in stored order. Those a version lacks are not touched and keep the
// defaults of ParticleEmitter.
void ReadEmitter(Reader& in, uint32_t version, ParticleEmitter& e) {
    uint32_t words[kParticleEmitterWords];
    in.Words(words, kParticleEmitterWords, "emitter block runs past the end of the file");
    // After a failed read the words are uninitialised and must not reach the block.
    if (!in.Ok()) return;
    ParticleBlockFromWords(words, e.m_Block);
    in.OptionalString(e.m_Name, "emitter name is damaged or runs past the end of the file");
    in.OptionalString(e.m_TypeName,
                      "emitter's particle-type name is damaged or runs past the end of the file");
    const uint32_t points = in.Count(kPointSize, "path point count passes the end of the file", 1);
    // Count returns 0 on failure, so the list is empty and the loop below does nothing.
    e.m_PathPoints.resize(points);
    for (K_Vector3& point : e.m_PathPoints) {
        point.x = in.F32("path point runs past the end of the file");
        point.y = in.F32("path point runs past the end of the file");
        point.z = in.F32("path point runs past the end of the file");
    }
    if (version >= 9) {
        const uint32_t events = in.Count(kEventMin, "event count passes the end of the file", 0);
        e.m_Events.resize(events);
        for (ParticleEvent& event : e.m_Events) {
            event.m_Time = in.F32("event runs past the end of the file");
            // Counts from the start of the event data, which comes after the particle types. Its
            // size is not known yet, so ReadParticleFile checks the range at the end.
            event.m_DataOffset = in.U32("event runs past the end of the file");
            event.m_DataSize = in.U32("event runs past the end of the file");
            in.String(event.m_Name, "event name is damaged or runs past the end of the file");
        }
    }
    if (version >= 10) {
        e.m_StartDelay = in.F32("emitter start delay runs past the end of the file");
        e.m_Sequential = in.U32("emitter placement runs past the end of the file");
        e.m_SequentialStep = in.F32("emitter placement runs past the end of the file");
    }
    if (version >= 12) e.m_DirectionMode = in.U32("launch direction runs past the end of the file");
    if (version >= 15)
        e.m_KeepHorizontal = in.U32("keep-horizontal flag runs past the end of the file");
}

// Holds value to 0 .. high: with high 4, -1 gives 0, 3 stays 3 and 9 gives 4.
int32_t Clamp(int32_t value, int32_t high) {
    return value < 0 ? 0 : value > high ? high : value;
}

void ReadType(Reader& in, uint32_t version, ParticleType& t) {
    uint32_t words[kParticleTypeWords];
    in.Words(words, kParticleTypeWords, "particle-type block runs past the end of the file");
    if (!in.Ok()) return;
    ParticleBlockFromWords(words, t.m_Block);
    // The modes index tables: held to their ranges here, once (signed: -1 is 0).
    t.m_Block.m_CollisionMode = Clamp(t.m_Block.m_CollisionMode, 4);
    // A stored 20 becomes 12, which the renderer draws in the plane of the particle's normal, as
    // it does modes 8 to 12.
    t.m_Block.m_OrientationMode = Clamp(t.m_Block.m_OrientationMode, 12);
    t.m_Block.m_EndAction = Clamp(t.m_Block.m_EndAction, 4);
    in.OptionalString(t.m_Name, "particle-type name is damaged or runs past the end of the file");
    // Up to version 10 a type names at most one transformation and one triggered emitter, without
    // keys. They go into the same lists that version 11 fills from counts, so later steps need not
    // know the version.
    if (version <= 10) {
        ParticleTransformRef transform;
        in.OptionalString(transform.m_Name,
                          "transformation name is damaged or runs past the end of the file");
        // The name is empty when its flag was 0 or its read failed; neither may leave an entry in
        // the list.
        if (!transform.m_Name.IsEmpty()) t.m_Transforms.push_back(transform);
        ParticleEmitterRef emitter;
        in.OptionalString(emitter.m_Name,
                          "triggered-emitter name is damaged or runs past the end of the file");
        if (!emitter.m_Name.IsEmpty()) t.m_TriggeredEmitters.push_back(emitter);
    }
    // Nothing in the loader uses this string, but its bytes must be consumed or every later field
    // would be read from the wrong place.
    if (version <= 12)
        in.OptionalString(t.m_IgnoredName,
                          "unused name is damaged or runs past the end of the file");
    in.OptionalString(t.m_UvaName, "animation name is damaged or runs past the end of the file");
    if (version >= 8) t.m_StopOnTransform = in.U32("particle type runs past the end of the file");
    if (version >= 10) {
        uint32_t extension[kParticleTypeExtensionWords];
        in.Words(extension, kParticleTypeExtensionWords,
                 "particle-type extension runs past the end of the file");
        // As with the main block, uninitialised words must not be converted after a failed read.
        if (in.Ok()) ParticleBlockFromWords(extension, t.m_Extension);
    }
    if (version >= 11) {
        t.m_OwnAngle = in.U32("particle type runs past the end of the file");
        const uint32_t transforms =
            in.Count(kReferenceMin, "transformation count passes the end of the file", 0);
        // The count was held against 9 bytes for each reference, so this size is bounded by what
        // is left of the file.
        t.m_Transforms.resize(transforms);
        for (ParticleTransformRef& ref : t.m_Transforms) {
            ref.m_Key = in.U32("transformation runs past the end of the file");
            in.String(ref.m_Name,
                      "transformation name is damaged or runs past the end of the file");
        }
        const uint32_t emitters =
            in.Count(kReferenceMin, "triggered-emitter count passes the end of the file", 0);
        t.m_TriggeredEmitters.resize(emitters);
        for (ParticleEmitterRef& ref : t.m_TriggeredEmitters) {
            ref.m_Key = in.U32("triggered emitter runs past the end of the file");
            in.String(ref.m_Name,
                      "triggered-emitter name is damaged or runs past the end of the file");
        }
    }
}

// Turns "smoke" into "fire_smoke" for the base "fire". An empty name stays empty because it means
// no reference; prefixed, it would look like a real one.
void Prefix(K_String& name, const K_String& base) {
    if (name.IsEmpty()) return;
    K_String prefixed = base;
    prefixed += "_";
    prefixed += name;
    name = prefixed;
}

// The first match wins when names repeat. An empty or unknown name gives null, so a link found
// this way can be null.
template <class Item> Item* FindByName(const std::vector<Item*>& items, const K_String& name) {
    if (name.IsEmpty()) return nullptr;
    for (Item* pItem : items)
        if (pItem->m_Name.IsEqual(name)) return pItem;
    return nullptr;
}

} // namespace particle_module

// The stored order is version, marker, system block, starting emitters, triggered emitters,
// particle types and, from version 9, event data. Parsing fills a local copy, so out is unchanged
// on refusal; pWhy may be null.
int ReadParticleFile(const uint8_t* bytes, uint64_t size, ParticleFileContents& out,
                     K_RefusalReason* pWhy) {
    using namespace particle_module;
    Reader in(bytes, size);
    ParticleFileContents file;
    file.m_Version = in.U32("header runs past the end of the file");
    const uint32_t marker = in.U32("header runs past the end of the file");
    const uint32_t version = file.m_Version;
    // Ok() is tested first so that a file too short for its header is reported as such and not as
    // a wrong marker.
    if (in.Ok() && marker != kParticleFileMarker) {
        if (pWhy) *pWhy = {"marker is not 4", 4};
        return 0;
    }
    if (in.Ok() && (version < kParticleFirstVersion || version > kParticleLatestVersion)) {
        if (pWhy) *pWhy = {"version is not 7 to 15", 0};
        return 0;
    }
    uint32_t words[kParticleSystemWords];
    // The words start out as the block's defaults, so the leading ones that newer files leave out
    // still hold valid values when the array is converted back.
    ParticleBlockToWords(file.m_System, words);
    // From version 14 the orientation words are not stored, so reading begins that many words into
    // the array.
    const uint32_t skip = version >= 14 ? kParticleSystemOrientationWords : 0;
    in.Words(words + skip, kParticleSystemWords - skip,
             "system block runs past the end of the file");
    ParticleBlockFromWords(words, file.m_System);
    if (in.Ok() && file.m_System.m_Capacity > ParticleModule::kCapacityLimit) {
        // The offset of the capacity: 8 bytes of header, then word 8 of the block less the words
        // not stored. A version 13 file gives 8 + 8 * 4 = 40.
        if (pWhy) *pWhy = {"particle capacity is above 10000", int64_t(8 + (8 - skip) * 4)};
        return 0;
    }

    // Both lists have the same layout, and the starting emitters come first in the file.
    std::vector<ParticleEmitter>* lists[2] = {&file.m_StartingEmitters, &file.m_TriggeredEmitters};
    for (std::vector<ParticleEmitter>* pList : lists) {
        pList->resize(in.Count(kEmitterMin, "emitter count passes the end of the file", 1));
        for (ParticleEmitter& emitter : *pList) ReadEmitter(in, version, emitter);
    }
    file.m_Types.resize(in.Count(kTypeMin, "particle-type count passes the end of the file", 1));
    for (ParticleType& type : file.m_Types) ReadType(in, version, type);
    if (version >= 9) {
        const uint32_t dataSize = in.Count(1, "event data passes the end of the file", 0);
        // After a failure Here() no longer marks the event data, so nothing is copied.
        if (in.Ok()) {
            file.m_EventData.assign(in.Here(), in.Here() + dataSize);
            in.Skip(dataSize);
        }
    }
    // One test covers all reads since the header: after a failure the counts are 0 and the
    // remaining reads do nothing.
    if (!in.Ok()) {
        if (pWhy) *pWhy = in.Why();
        return 0;
    }
    // The game's event hook gets each event's slice of the data: it must lie inside.
    for (std::vector<ParticleEmitter>* pList : lists) {
        for (const ParticleEmitter& emitter : *pList) {
            for (const ParticleEvent& event : emitter.m_Events) {
                // Added in 64 bits: an offset of FFFFFFFF with a size of 2 would wrap to 1 in 32
                // bits and pass. An event with no data may sit exactly at the end.
                if (uint64_t(event.m_DataOffset) + event.m_DataSize > file.m_EventData.size()) {
                    if (pWhy)
                        *pWhy = {"an event's data lies outside the event data",
                                 int64_t(size - file.m_EventData.size())};
                    return 0;
                }
            }
        }
    }
    out = std::move(file);
    return 1;
}

void ParticleModule::Init() {
    particle_module::State& state = particle_module::GetState();
    state.m_Random.Seed(0);
    // Kept when already there, so a second Init does not leak the first buffer.
    if (!state.m_pScratch) state.m_pScratch = static_cast<uint8_t*>(K_AllocBuffer(kScratchSize));
    state.m_UvAnims.SetScratchSize(kUvScratchSize);
    // The drawing side needs a device; a headless game has none and draws nothing.
    if (Rasterizer::IsReady()) ParticleRenderer::Init();
}

// Leaves the module ready for another Init.
void ParticleModule::Shutdown() {
    particle_module::State& state = particle_module::GetState();
    // The event data buffers hang on raw pointers in the definitions, so they are freed before
    // Reset drops the nodes that hold them.
    for (ParticleSystemHandle node = state.m_Definitions.GetHeadNode(); node; node = node->m_pNext)
        K_Free(const_cast<uint8_t*>(node->m_Data.m_pEventData));
    state.m_Definitions.Reset();
    // Particle types keep pointers into the animation cache: both go together.
    state.m_Types.Reset();
    state.m_Emitters.Reset();
    state.m_UvAnims.ReleaseAll();
    K_Free(state.m_pScratch);
    // The null makes later loads of new files fail and lets Init allocate again.
    state.m_pScratch = nullptr;
    // Called even when the renderer was never started: it releases its buffer only if it has one.
    ParticleRenderer::Shutdown();
}

void ParticleModule::SetDebugDraw(uint32_t switches) {
    particle_module::GetState().m_DebugDraw = switches;
}

uint32_t ParticleModule::GetDebugDraw() {
    return particle_module::GetState().m_DebugDraw;
}

// Compares the handle with each node and follows it only once found, so an unknown handle gives
// null.
ParticleSystem* ParticleModule::GetDefinition(ParticleSystemHandle handle) {
    if (!handle) return nullptr;
    for (ParticleSystemHandle node = particle_module::GetState().m_Definitions.GetHeadNode(); node;
         node = node->m_pNext)
        if (node == handle) return &node->m_Data;
    return nullptr;
}

// Counts distinct definitions: loading the same base name again raises that definition's
// m_UseCount, not this number.
uint32_t ParticleModule::GetDefinitionCount() {
    return particle_module::GetState().m_Definitions.GetCount();
}
uint32_t ParticleModule::GetEmitterCount() {
    return particle_module::GetState().m_Emitters.GetCount();
}
uint32_t ParticleModule::GetTypeCount() {
    return particle_module::GetState().m_Types.GetCount();
}
K_Random& ParticleModule::GetRandom() {
    return particle_module::GetState().m_Random;
}
UvAnimCache& ParticleModule::GetUvAnimCache() {
    return particle_module::GetState().m_UvAnims;
}

// Registers emitters and types first and resolves names afterwards, so a record may refer to one
// stored later in the file.
ParticleSystemHandle LoadParticleSystem(const K_String& path, int prefixNames) {
    using namespace particle_module;
    State& state = GetState();
    K_String folder;
    path.GetDirectory(folder, 1);
    K_String base;
    path.GetFileName(base, 0);
    // Keyed by base name alone: the same name in another folder is the same definition.
    for (ParticleSystemHandle node = state.m_Definitions.GetHeadNode(); node;
         node = node->m_pNext) {
        if (node->m_Data.m_Name.IsEqual(base)) {
            // The hit returns before prefixNames is looked at: the names inside stay as the first
            // load made them.
            ++node->m_Data.m_UseCount;
            return node;
        }
    }

    // The scratch buffer exists only between Init and Shutdown.
    if (!path.GetWide() || !state.m_pScratch) return nullptr;
    K_File file;
    if (!file.OpenInMemory(path.GetWide(), state.m_pScratch, ParticleModule::kScratchSize))
        return nullptr;
    uint32_t size = 0;
    file.GetSize32(size);
    file.Close();
    ParticleFileContents contents;
    K_RefusalReason why;
    // The contents keep their own copy of the event data, so the scratch buffer is free for the
    // next load after this.
    if (!ReadParticleFile(state.m_pScratch, size, contents, &why)) {
        K_ReportRefusal(path, why);
        return nullptr;
    }

    // The whole file was good: from here on everything is registered.
    ParticleSystem definition;
    definition.m_Name = base;
    const ParticleSystemBlock& block = contents.m_System;
    definition.m_Capacity = block.m_Capacity ? block.m_Capacity : 1; // no particles of its own
    definition.m_SpinRate = block.m_SpinRate;
    definition.m_SpinAxis =
        K_Vector3(block.m_SpinAxis[0], block.m_SpinAxis[1], block.m_SpinAxis[2]);
    definition.m_CullRadius = block.m_CullRadius;
    definition.m_EmitterOffset =
        K_Vector3(block.m_EmitterOffset[0], block.m_EmitterOffset[1], block.m_EmitterOffset[2]);
    // Older files give the orientation as an axis and an angle in degrees. From version 14 these
    // are not stored, and the definition keeps its default orientation.
    if (contents.m_Version < 14) {
        K_Quaternion orientation;
        orientation.SetAxisAngleDeg(block.m_RotationAxis[0], block.m_RotationAxis[1],
                                    block.m_RotationAxis[2], block.m_RotationAngle);
        definition.SetOrientation(orientation);
    }

    std::vector<ParticleEmitter>* sources[2] = {&contents.m_StartingEmitters,
                                                &contents.m_TriggeredEmitters};
    std::vector<ParticleEmitter*>* targets[2] = {&definition.m_StartingEmitters,
                                                 &definition.m_TriggeredEmitters};
    for (int list = 0; list < 2; ++list) {
        for (ParticleEmitter& emitter : *sources[list]) {
            // The emitter's type name gets the same prefix as the types' own names below;
            // otherwise the lookup by name would find nothing.
            if (prefixNames) {
                Prefix(emitter.m_Name, base);
                Prefix(emitter.m_TypeName, base);
            }
            // The definition keeps the address of the item inside the list's node, so that node
            // must stay where it is until Shutdown.
            targets[list]->push_back(&state.m_Emitters.AddTail(emitter)->m_Data);
        }
    }
    for (ParticleType& type : contents.m_Types) {
        // A type without an animation draws untextured.
        if (!type.m_UvaName.IsEmpty()) {
            // The animation is looked for beside the particle file. The two parts are joined with
            // nothing between them, so folder has to end in a separator.
            const UvAnimHandle handle = LoadUvAnimation(state.m_UvAnims, folder + type.m_UvaName);
            type.m_pUvAnim = state.m_UvAnims.GetDescriptor(handle);
        }
        if (prefixNames) {
            Prefix(type.m_Name, base);
            // References are prefixed along with the names they point to, so both sides still
            // match.
            for (ParticleTransformRef& ref : type.m_Transforms) Prefix(ref.m_Name, base);
            for (ParticleEmitterRef& ref : type.m_TriggeredEmitters) Prefix(ref.m_Name, base);
        }
        definition.m_Types.push_back(&state.m_Types.AddTail(type)->m_Data);
    }

    // Only this definition's own types are searched, so an equal name from another file is never
    // linked, even without prefixes.
    for (ParticleEmitter* pEmitter : definition.m_StartingEmitters)
        pEmitter->m_pType = FindByName(definition.m_Types, pEmitter->m_TypeName);
    for (ParticleEmitter* pEmitter : definition.m_TriggeredEmitters)
        pEmitter->m_pType = FindByName(definition.m_Types, pEmitter->m_TypeName);
    for (ParticleType* pType : definition.m_Types) {
        // Only the triggered list is searched: a reference that names a starting emitter stays
        // null.
        for (ParticleEmitterRef& ref : pType->m_TriggeredEmitters)
            ref.m_pTarget = FindByName(definition.m_TriggeredEmitters, ref.m_Name);
        for (ParticleTransformRef& ref : pType->m_Transforms)
            ref.m_pTarget = FindByName(definition.m_Types, ref.m_Name);
    }

    if (!contents.m_EventData.empty()) {
        // The contents vector dies on return, so the bytes move to a buffer that the definition
        // keeps and Shutdown frees.
        uint8_t* pData = static_cast<uint8_t*>(K_AllocBuffer(contents.m_EventData.size()));
        std::memcpy(pData, contents.m_EventData.data(), contents.m_EventData.size());
        definition.m_pEventData = pData;
        definition.m_EventDataSize = uint32_t(contents.m_EventData.size());
    }
    // Stays 1 only if each emitter in both lists is of kind 1 or 3: kinds 1, 3, 1 keep it, and a
    // single 2 clears it. A system without emitters counts as finite.
    definition.m_Finite = 1;
    for (int list = 0; list < 2; ++list)
        for (const ParticleEmitter* pEmitter : *targets[list])
            if (pEmitter->m_Block.m_Kind != 1 && pEmitter->m_Block.m_Kind != 3)
                definition.m_Finite = 0;
    // Added last, so a definition that can be found by name already has its links and event data
    // in place.
    return state.m_Definitions.AddTail(definition);
}
