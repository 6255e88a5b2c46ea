#pragma once
// What every model instance of one world shares: the four resource caches, the model directory
// and the two random generators that variants are drawn from. The game has one (its first
// generator is the game's model stream, seeded with the other game-logic streams; its second
// the front end's); the screens' 3-D model controls have their own.
//
// The particle-system pool of effects attached to models (kParticleSystemCapacity systems) is
// made by Init; instances start and place their effects from it, and the owner of the system
// updates it once a frame (the frame does so for the game's, after the models' frame update).
//
// Seams until their subsystems land:
// - the script-command registry: animation events hand their command bytes to the dispatcher
//   installed with SetEventDispatch (the frame installs the tool-script table); without one,
//   events fire into nothing.
#include "effects/ParticleSystemPool.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "models/ModelResourceCache.h"

#include <cstdint>
#include <memory>

// An event's command record (a u32 command id, then its argument words) and the instance's
// owner context.
using ModelEventDispatch = int (*)(const uint8_t* record, uint32_t length, void* pOwner);

class ModelSystem {
public:
    static constexpr uint32_t kParticleSystemCapacity = 400;

    ModelSystem() = default;
    ~ModelSystem() { Shutdown(); }
    ModelSystem(const ModelSystem&) = delete;
    ModelSystem& operator=(const ModelSystem&) = delete;

    // Shuts down first; 0 (no caches) when either generator is missing. The purge flag goes to
    // every cache.
    int Init(K_Random* pFirst, K_Random* pSecond, const K_String& modelDirectory, int purge);
    // Every instance must be released first: the caches delete their resources whatever their
    // counts.
    void Shutdown();

    ModelDefinitionCache* GetDefinitionCache() { return m_pDefinitions.get(); }
    JointAnimCache* GetJointAnimCache() { return m_pJointAnims.get(); }
    MeshDataCache* GetMeshCache() { return m_pMeshes.get(); }
    SkinDataCache* GetSkinCache() { return m_pSkins.get(); }
    ParticleSystemPool* GetEffectPool() { return m_pEffects.get(); }
    void GetModelDirectory(K_String& out) const { out = m_ModelDirectory; }
    const K_String& GetModelDirectory() const { return m_ModelDirectory; }

    // NextBelow (n) of the first or second generator into out and 1; -1 and 0 without it.
    int DrawFirst(uint32_t n, int32_t& out);
    int DrawSecond(uint32_t n, int32_t& out);

    static void SetEventDispatch(ModelEventDispatch dispatch) { s_EventDispatch = dispatch; }
    static ModelEventDispatch GetEventDispatch() { return s_EventDispatch; }

private:
    static int Draw(K_Random* pRandom, uint32_t n, int32_t& out);

    K_Random* m_pFirst = nullptr;
    K_Random* m_pSecond = nullptr;
    K_String m_ModelDirectory;
    int32_t m_Purge = 0;
    std::unique_ptr<ModelDefinitionCache> m_pDefinitions;
    std::unique_ptr<JointAnimCache> m_pJointAnims;
    std::unique_ptr<MeshDataCache> m_pMeshes;
    std::unique_ptr<SkinDataCache> m_pSkins;
    std::unique_ptr<ParticleSystemPool> m_pEffects;

    static ModelEventDispatch s_EventDispatch;
};

// The game's model system (units, buildings, objects, effects, cursors): start-up initialises
// it with the game's two model streams and the program folder's "Models".
extern ModelSystem gModelSystem;
