#pragma once
// The particle-system file's fixed blocks as stored: every field a 4-byte little-endian word in
// file order, so a block is read and written as words. The field names and kinds serve the data
// tool's text form and its writer; the defaults are those a new emitter or particle type has.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

enum class ParticleFieldKind : uint8_t { kU32, kFloat, kI32 };

struct ParticleFieldInfo {
    const char* m_Name;
    ParticleFieldKind m_Kind;
};

constexpr uint32_t kParticleFileMarker = 4;
constexpr uint32_t kParticleFirstVersion = 7;
constexpr uint32_t kParticleLatestVersion = 15;

// Versions up to 13 store all 13 words; 14 and later drop the first four (the orientation).
struct ParticleSystemBlock {
    float m_RotationAngle = 0.0f;
    float m_RotationAxis[3] = {0.0f, 0.0f, 1.0f};
    float m_SpinRate = 0.0f;
    float m_SpinAxis[3] = {0.0f, 0.0f, 1.0f};
    uint32_t m_Capacity = 1;
    float m_CullRadius = 0.0f;
    float m_EmitterOffset[3] = {0.0f, 0.0f, 0.0f};
};
constexpr uint32_t kParticleSystemWords = 13;
constexpr uint32_t kParticleSystemOrientationWords = 4; // absent from version 14 on

struct ParticleEmitterBlock {
    uint32_t m_SpawnShape = 0;
    uint32_t m_Kind = 0;
    uint32_t m_PathMode = 0;
    float m_RotationAngle = 0.0f;
    float m_RotationAxis[3] = {0.0f, 0.0f, 1.0f};
    float m_SpinRate = 0.0f;
    float m_SpinAxis[3] = {0.0f, 0.0f, 1.0f};
    uint32_t m_Unused44 = 0;
    uint32_t m_FollowRotation = 1;
    uint32_t m_SurfaceOnly = 0;
    uint32_t m_OrbitOn = 0;
    uint32_t m_MaxParticles = 20;
    float m_Rate = 1.0f;
    float m_Duration = 2.0f;
    float m_Speed = 3.0f;
    float m_Interval = 0.0f; // stored word not used: overwritten by the emission interval
    float m_Yaw = 0.0f;
    float m_Pitch = 0.0f;
    float m_OffTime = 0.0f;
    float m_AccumulatorLimit = 10.0f;
    float m_SpeedVariance = 0.0f;
    float m_YawVariance = 0.0f;
    float m_PitchVariance = 0.0f;
    float m_PulseJitter = 0.0f;
    float m_ShapeSize[3] = {0.0f, 0.0f, 0.0f};
    float m_ShapeRadius = 0.0f;
    float m_ShapeHeight = 0.0f;
    float m_PathSpeed = 1.0f;
    float m_OrbitRadius = 0.0f;
    float m_OrbitRate = 0.0f;
    float m_OrbitAxis[3] = {0.0f, 0.0f, 1.0f};
    uint32_t m_Unused156 = 0;
};
constexpr uint32_t kParticleEmitterWords = 40;

struct ParticleTypeBlock {
    float m_Width = 1.0f;
    float m_Height = 1.0f;
    float m_EndWidth = 1.0f;
    float m_EndHeight = 1.0f;
    float m_Lifetime = 3.0f;
    float m_WidthVariance = 0.0f;
    float m_HeightVariance = 0.0f;
    float m_EndWidthVariance = 0.0f;
    float m_EndHeightVariance = 0.0f;
    float m_LifetimeVariance = 0.0f;
    uint32_t m_Gravity = 0;
    uint32_t m_Wind = 0;
    uint32_t m_LocalSpace = 0;
    uint32_t m_InheritVelocity = 0;
    float m_Acceleration[3] = {0.0f, 0.0f, 0.0f};
    uint32_t m_SourceBlend = 5;
    uint32_t m_DestBlend = 6;
    uint32_t m_StartColor = 0xFFFFFFFF;
    uint32_t m_EndColor = 0xFFFFFFFF;
    float m_AlphaHold = 0.0f;
    uint32_t m_RandomSpin = 0;
    float m_Bounce = 0.0f;
    float m_AngleBase = 0.0f;
    float m_AngleVariance = 0.0f;
    int32_t m_CollisionMode = 0;   // held to 0-4 when read
    int32_t m_OrientationMode = 0; // held to 0-12 when read
    int32_t m_EndAction = 0;       // held to 0-4 when read
};
constexpr uint32_t kParticleTypeWords = 29;

// Version 10 and later, after the particle type's stop-on-transformation flag.
struct ParticleTypeExtension {
    uint32_t m_SeparateEndSize = 1;
    uint32_t m_ReverseDirection = 0;
    uint32_t m_LieOnSurface = 0;
    float m_AttractStart = 0.0f;
    float m_AttractEnd = 0.0f;
    float m_AttractStartVariance = 0.0f;
    float m_AttractEndVariance = 0.0f;
    float m_AttractHold = 0.0f;
};
constexpr uint32_t kParticleTypeExtensionWords = 8;

static_assert(sizeof(ParticleSystemBlock) == 4 * kParticleSystemWords);
static_assert(sizeof(ParticleEmitterBlock) == 4 * kParticleEmitterWords);
static_assert(sizeof(ParticleTypeBlock) == 4 * kParticleTypeWords);
static_assert(sizeof(ParticleTypeExtension) == 4 * kParticleTypeExtensionWords);

// One entry a word, in stored order (a vector's three words are name.x, name.y, name.z).
extern const ParticleFieldInfo kParticleSystemFields[kParticleSystemWords];
extern const ParticleFieldInfo kParticleEmitterFields[kParticleEmitterWords];
extern const ParticleFieldInfo kParticleTypeFields[kParticleTypeWords];
extern const ParticleFieldInfo kParticleTypeExtensionFields[kParticleTypeExtensionWords];

// A block as its words and back: the files are little-endian, as the hosts we build for are.
static_assert(std::endian::native == std::endian::little);
template <class Block> void ParticleBlockToWords(const Block& block, uint32_t* pWords) {
    std::memcpy(pWords, &block, sizeof block);
}
template <class Block> void ParticleBlockFromWords(const uint32_t* pWords, Block& block) {
    static_assert(std::is_trivially_copyable_v<Block>);
    std::memcpy(static_cast<void*>(&block), pWords, sizeof block);
}
