#pragma once
// Particle effects placed in the world (fire, smoke, spells, impacts, the level's ambient
// effects): pooled world objects of kind 4, each owning one running particle system, that may
// follow a unit, an object or a projectile. EffectManager (one global, gEffectManager) owns 400
// world effects and 32 interface effects with a particle-system pool each, the table of loaded
// definitions by Data_Effects id (0..637), and installs the particle module's collision, event
// and system hooks. Effects only draw: they depend on the local view, so nothing simulated
// reads them, and the hooks change nothing that is simulated.
#include "effects/ParticleSystemPool.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "world/WorldObject.h"

#include <cstdint>

class DatLoader;
class LevelMap;
class Terrain;

class Effect : public WorldObject {
public:
    Effect();

    void Init(int32_t type, ParticleSystem* pSystem);
    void Release();
    void SetPosition(const K_Vector3& point);
    void SetPositionXYZ(float x, float y, float z);
    void SetRotation(const K_Quaternion& rotation);
    void CopyTransform(WorldObject* pObject);
    void AttachToUnit(WorldObject* pUnit);
    void AttachToObject(WorldObject* pObject);
    void Detach();
    void SetAttachOffset(const K_Vector3& offset);
    void SetAttachRotation(const K_Quaternion& rotation);
    void SetMove(const K_Vector3& from, const K_Vector3& to, uint32_t duration);
    void UpdateAttachment();

    int32_t m_EffectType;
    uint32_t m_FollowedUnit;
    uint32_t m_FollowedObject;
    uint32_t m_FollowedProjectile;
    K_Vector3 m_AttachOffset;
    K_Quaternion m_AttachRotation;
    ParticleSystem* m_pParticleSystem;
    Effect** m_ppOwnerSlot;
    K_Vector3 m_MoveFrom;
    K_Vector3 m_MoveTo;
    uint32_t m_MoveStart;
    uint32_t m_MoveDuration;
    uint32_t m_CreatedTime;

private:
    void ComputeBox();
    void UpdateGridTree();
};

class EffectManager {
public:
    static constexpr uint32_t kWorldEffectCount = 400;
    static constexpr uint32_t kInterfaceEffectCount = 32;
    static constexpr int32_t kEffectTypeCount = 638;

    EffectManager();
    ~EffectManager(); // Shutdown

    // Once at start-up: 1, or 0 when the pools already exist.
    int Init();
    void Shutdown();
    void Reset();
    Effect* CreateEffect(int32_t id, Effect** ppOwnerSlot);
    Effect* CreateInterfaceEffect(int32_t id, Effect** ppOwnerSlot);
    void ReleaseEffect(Effect* pEffect);
    void ReleaseInterfaceEffect(Effect* pEffect);
    void Update(uint32_t now);
    void UpdateInterfaceEffects(uint32_t now);
    // The level's placed effects (then released from the level). A named record registers its
    // name with the scripts whether or not its effect could be made (the handle is then 0), so
    // that every peer's scripts see the same list whatever each one's detail level.
    void CreateLevelEffects(LevelMap& level);
    int LoadEffectType(int32_t id);
    Effect* GetEffectBySlot(uint32_t slot);
    void ClearInView();
    void MarkInView(Effect* pEffect);
    int IsInView(Effect* pEffect) const;

    // What the manager reads: the game data and the level's terrain (null: no terrain).
    void SetDatabase(const DatLoader* pLoader) { m_pDatabase = pLoader; }
    void SetTerrain(Terrain* pTerrain) { m_pTerrain = pTerrain; }
    Terrain* GetTerrain() const { return m_pTerrain; }

    ParticleSystemPool& GetWorldPool() { return m_WorldPool; }
    uint32_t GetActiveCount() const { return m_WorldActive.GetCount(); }
    uint32_t GetFreeCount() const { return m_WorldFree.GetCount(); }
    ParticleSystemHandle GetDefinition(int32_t id) const;
    // The effect whose particle system this is (null for a system no effect owns).
    Effect* FindOwner(const ParticleSystem& system);

private:
    Effect* Create(ParticleSystemPool& pool, K_List<Effect*>& active, K_List<Effect*>& freeList,
                   int32_t id, Effect** ppOwnerSlot);
    void Release(ParticleSystemPool& pool, K_List<Effect*>& active, K_List<Effect*>& freeList,
                 Effect* pEffect);

    ParticleSystemPool m_WorldPool;
    Effect* m_pWorldEffects;
    K_List<Effect*> m_WorldActive{kWorldEffectCount, 128};
    K_List<Effect*> m_WorldFree{kWorldEffectCount, 128};
    ParticleSystemPool m_InterfacePool;
    Effect* m_pInterfaceEffects;
    K_List<Effect*> m_InterfaceActive{kInterfaceEffectCount, kInterfaceEffectCount};
    K_List<Effect*> m_InterfaceFree{kInterfaceEffectCount, kInterfaceEffectCount};
    ParticleSystemHandle m_Definitions[kEffectTypeCount];
    K_BitArray m_InView;
    const DatLoader* m_pDatabase;
    Terrain* m_pTerrain;
};

extern EffectManager& gEffectManager;

// The particle module's hooks as the game installs them (public for tests).
int EffectCollisionHook(const K_Vector3& start, const K_Vector3& end, K_Vector3& hit,
                        K_Vector3& normal, uint32_t& key, Particle& particle);
void EffectEventHook(const uint8_t* pData, uint32_t size, ParticleSystem& system);
void EffectSystemHook(ParticleSystem& system);

namespace effect_manager_globals {
void BuildEffectManager();
void DestroyEffectManager();
} // namespace effect_manager_globals
