#pragma once
// The particle module: particle-system files read into definitions, the registries owning every
// emitter and particle type read, the texture animations' cache and the module's own random
// generator (never one of the game's streams). Started once before any file is loaded; the
// definitions live until shutdown.
//
// Seams, empty until their owners land:
// - the collision, event and system hooks (ParticleHooks): the game's effects install them;
// - the beam types: the game's beam manager builds BeamPool's table from its data table (tests
//   build their own tables);
// - the screens' particle-system pools: each screen that shows effects keeps its own.
#include "effects/ParticleSystem.h"
#include "effects/UvAnimCache.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"

#include <cstdint>
#include <vector>

using ParticleSystemHandle = K_List<ParticleSystem>::Node*;

// A whole file as read, before names are prefixed, references resolved or textures loaded.
struct ParticleFileContents {
    uint32_t m_Version = 0;
    ParticleSystemBlock m_System;
    std::vector<ParticleEmitter> m_StartingEmitters;
    std::vector<ParticleEmitter> m_TriggeredEmitters;
    std::vector<ParticleType> m_Types;
    std::vector<uint8_t> m_EventData; // version 9 and later
};

// Reads a particle-system file's bytes (versions 7 to 15, each in its own layout); the particle
// types' three modes are held to their ranges. 1 done, 0 refused with the reason in *pWhy.
int ReadParticleFile(const uint8_t* bytes, uint64_t size, ParticleFileContents& out,
                     K_RefusalReason* pWhy);

class ParticleModule {
public:
    static constexpr uint32_t kScratchSize = 10000;
    static constexpr uint32_t kUvScratchSize = 6000;
    // Particles a system may hold: a larger capacity in a file fails its load.
    static constexpr uint32_t kCapacityLimit = 10000;

    static void Init();
    static void Shutdown();

    static ParticleSystem* GetDefinition(ParticleSystemHandle handle); // null when not one
    static uint32_t GetDefinitionCount();
    static uint32_t GetEmitterCount();
    static uint32_t GetTypeCount();
    static K_Random& GetRandom();
    static UvAnimCache& GetUvAnimCache();

    // Debug drawing of every updated system, off by default: its axes and a small sphere at
    // its position, each emitter's axes and path, its particles' bounding box.
    enum DebugDraw : uint32_t { kDebugAxes = 1, kDebugPaths = 2, kDebugBounds = 4 };
    static void SetDebugDraw(uint32_t switches);
    static uint32_t GetDebugDraw();
};

// Loads or shares the definition of a particle-system file, keyed by the file's base name
// whatever its folder; with prefixNames the names inside become "<base>_<name>". 0 on failure,
// with nothing of the file registered.
ParticleSystemHandle LoadParticleSystem(const K_String& path, int prefixNames);
