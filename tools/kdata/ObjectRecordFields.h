#pragma once
// The world object's saved record (336 bytes, Object::Load and Object::Save) as named fields of
// 4-byte words in stored order, for `kdata record dump|build object` and the world objects' part
// in `kdata save`.
#include <cstdint>
#include <cstring>

namespace kdata_object_record {

enum FieldType { kInt, kUInt, kHex, kFloat };

struct Field {
    const char* name;
    FieldType type;
    int count; // 4-byte words
};

inline const Field kObjectFields[] = {
    {"Version", kInt, 1},
    {"Type", kInt, 1},
    {"Owner", kInt, 1},
    {"RootVersion", kInt, 1},
    {"Orientation", kFloat, 4},
    {"Position", kFloat, 3},
    {"Motion", kFloat, 3},
    {"HalfExtents", kFloat, 3},
    {"BaseHalfExtents", kFloat, 3},
    {"Removed", kInt, 1},
    {"CreationRealTime", kUInt, 1},
    {"CreationGameTime", kUInt, 1},
    {"Tint", kHex, 1},
    {"Amount", kHex, 1},
    {"SoundEvent", kInt, 1},
    {"SoundHandle", kInt, 1},
    {"Reserved1", kInt, 1},
    {"DisplayPosition", kFloat, 3},
    {"DisplayOrientation", kFloat, 4},
    {"DisplayRoll", kFloat, 4},
    {"DisplayVelocity", kFloat, 3},
    {"DisplayRollAxis", kFloat, 3},
    {"DisplayRollAngle", kFloat, 1},
    {"DisplayTime", kUInt, 1},
    {"AtRest", kInt, 1},
    {"Roll", kFloat, 4},
    {"Velocity", kFloat, 3},
    {"RollAxis", kFloat, 3},
    {"RollAngle", kFloat, 1},
    {"Radius", kFloat, 1},
    {"BounceCount", kUInt, 1},
    {"BoulderConstant", kFloat, 1},
    {"InWater", kInt, 1},
    {"CrushMarks", kHex, 1},
    {"SimulationTime", kUInt, 1},
    {"AlertParameter", kInt, 1},
    {"AmbientSoundEvent", kInt, 1},
    {"TriggerRadius", kFloat, 1},
    {"AlertSoundEvent", kInt, 1},
    {"AmbientLifeId", kInt, 1},
    {"LastAmbientSoundTime", kUInt, 1},
    {"AmbientSoundInterval", kUInt, 1},
    {"LastSpawnTime", kUInt, 1},
    {"SpawnArmed", kInt, 1},
    {"SpawnerThrottle", kInt, 1},
    {"RiceLook", kInt, 1},
    {"Claimed", kInt, 1},
    {"Claimer", kHex, 1},
    {"WaterLevel", kUInt, 1},
    {"GrowthAccumulator", kUInt, 1},
    {"Reserved2", kInt, 1},
    {"LastGrowthTime", kUInt, 1},
    {"Reserved3", kInt, 2},
};

// The record's words as lines of a printer or builder (integers as numbers, floats as floats).
template <class V> void VisitObjectRecord(uint32_t* words, V& v) {
    for (const Field& f : kObjectFields) {
        if (f.type == kFloat) {
            float values[4];
            std::memcpy(values, words, 4 * size_t(f.count));
            v.Floats(f.name, values, f.count);
            std::memcpy(words, values, 4 * size_t(f.count));
        } else {
            int32_t values[4];
            std::memcpy(values, words, 4 * size_t(f.count));
            v.Words(f.name, values, f.count);
            std::memcpy(words, values, 4 * size_t(f.count));
        }
        words += f.count;
    }
}

} // namespace kdata_object_record
