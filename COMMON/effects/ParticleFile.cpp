/*
 * Names each stored word of the four particle blocks and gives its kind. An entry's index is the
 * word's index in its block, and nothing else ties the two together: the size checks in the header
 * don't notice swapped entries. A new word needs its struct field, its count and its entry changed
 * together, because a table that is too short still compiles and ends in entries with a null name.
 */
#include "effects/ParticleFile.h"

namespace particle_file_fields {
// The kind decides how the same four bytes are read: 1.0 stored as a float would show as
// 1065353216 under U.
constexpr ParticleFieldKind U = ParticleFieldKind::kU32;
constexpr ParticleFieldKind F = ParticleFieldKind::kFloat;
constexpr ParticleFieldKind I = ParticleFieldKind::kI32;
} // namespace particle_file_fields

using namespace particle_file_fields;

// The header's extern declaration gives these const tables external linkage; without it they would
// be local to this file. Where the orientation words are absent, the stored block begins at entry
// 4, spinRate.
const ParticleFieldInfo kParticleSystemFields[kParticleSystemWords] = {
    {"rotationAngle", F},   {"rotationAxis.x", F}, {"rotationAxis.y", F},  {"rotationAxis.z", F},
    {"spinRate", F},        {"spinAxis.x", F},     {"spinAxis.y", F},      {"spinAxis.z", F},
    {"capacity", U},        {"cullRadius", F},     {"emitterOffset.x", F}, {"emitterOffset.y", F},
    {"emitterOffset.z", F},
};

// The unused entries are named by byte offset, word 11 at 44 and word 39 at 156. They must stay,
// or the names after the first would shift by one word.
const ParticleFieldInfo kParticleEmitterFields[kParticleEmitterWords] = {
    {"spawnShape", U},     {"kind", U},           {"pathMode", U},
    {"rotationAngle", F},  {"rotationAxis.x", F}, {"rotationAxis.y", F},
    {"rotationAxis.z", F}, {"spinRate", F},       {"spinAxis.x", F},
    {"spinAxis.y", F},     {"spinAxis.z", F},     {"unused44", U},
    {"followRotation", U}, {"surfaceOnly", U},    {"orbitOn", U},
    {"maxParticles", U},   {"rate", F},           {"duration", F},
    {"speed", F},          {"interval", F},       {"yaw", F},
    {"pitch", F},          {"offTime", F},        {"accumulatorLimit", F},
    {"speedVariance", F},  {"yawVariance", F},    {"pitchVariance", F},
    {"pulseJitter", F},    {"shapeSize.x", F},    {"shapeSize.y", F},
    {"shapeSize.z", F},    {"shapeRadius", F},    {"shapeHeight", F},
    {"pathSpeed", F},      {"orbitRadius", F},    {"orbitRate", F},
    {"orbitAxis.x", F},    {"orbitAxis.y", F},    {"orbitAxis.z", F},
    {"unused156", U},
};

// The last three are signed, matching the struct's int32_t fields. Each colour is a single packed
// word, not four entries.
const ParticleFieldInfo kParticleTypeFields[kParticleTypeWords] = {
    {"width", F},
    {"height", F},
    {"endWidth", F},
    {"endHeight", F},
    {"lifetime", F},
    {"widthVariance", F},
    {"heightVariance", F},
    {"endWidthVariance", F},
    {"endHeightVariance", F},
    {"lifetimeVariance", F},
    {"gravity", U},
    {"wind", U},
    {"localSpace", U},
    {"inheritVelocity", U},
    {"acceleration.x", F},
    {"acceleration.y", F},
    {"acceleration.z", F},
    {"sourceBlend", U},
    {"destBlend", U},
    {"startColor", U},
    {"endColor", U},
    {"alphaHold", F},
    {"randomSpin", U},
    {"bounce", F},
    {"angleBase", F},
    {"angleVariance", F},
    {"collisionMode", I},
    {"orientationMode", I},
    {"endAction", I},
};

// A table of its own, since these words don't directly follow the type block in the file; its
// indices start again at 0.
const ParticleFieldInfo kParticleTypeExtensionFields[kParticleTypeExtensionWords] = {
    {"separateEndSize", U},    {"reverseDirection", U}, {"lieOnSurface", U},
    {"attractStart", F},       {"attractEnd", F},       {"attractStartVariance", F},
    {"attractEndVariance", F}, {"attractHold", F},
};
