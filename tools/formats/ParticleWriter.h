#pragma once
// Writes particle-system files of versions 7 to 15 as LoadParticleSystem reads them, each
// version in its own layout: the header, the system block (52 bytes up to version 13, 36 from
// 14), the starting and triggered emitters, the particle types and (from 9) the event data.
// Names are written with a set flag when they are not empty, in the engine string's stored form.
// Used by `kdata particle`, by tests and by fuzz seeds.
#include "effects/ParticleFile.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ParticleEventSource {
    float time = 0.0f;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    std::string name;
};

struct ParticleEmitterSource {
    ParticleEmitterBlock block;
    std::string name;
    std::string typeName;
    std::vector<float> path;                 // three floats a point
    std::vector<ParticleEventSource> events; // version 9 and later
    float startDelay = 0.0f;                 // version 10 and later
    uint32_t sequential = 0;
    float sequentialStep = 0.0f;
    uint32_t directionMode = 0;  // version 12 and later
    uint32_t keepHorizontal = 1; // version 15 and later
};

struct ParticleTypeSource {
    ParticleTypeBlock block;
    std::string name;
    std::string ignoredName; // versions up to 12
    std::string uva;
    uint32_t stopOnTransform = 0;    // version 8 and later
    ParticleTypeExtension extension; // version 10 and later
    uint32_t ownAngle = 1;           // version 11 and later
    // (key, name). Up to version 10 only the first reference of each list is written, as the
    // single unkeyed one those versions store.
    std::vector<std::pair<uint32_t, std::string>> transforms;
    std::vector<std::pair<uint32_t, std::string>> triggeredEmitters;
};

struct ParticleSource {
    uint32_t version = kParticleLatestVersion;
    uint32_t marker = kParticleFileMarker;
    ParticleSystemBlock system;
    std::vector<ParticleEmitterSource> startingEmitters;
    std::vector<ParticleEmitterSource> triggeredEmitters;
    std::vector<ParticleTypeSource> types;
    std::vector<uint8_t> eventData; // version 9 and later
};

class ParticleWriter {
public:
    static std::vector<uint8_t> Build(const ParticleSource& source);
};
