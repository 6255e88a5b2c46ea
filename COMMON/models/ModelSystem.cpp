/*
 * Builds and frees the resource caches and effect pool that model instances share, and draws
 * random numbers from two generators it borrows. Init runs Shutdown before it checks its
 * arguments, so a refused call also drops the earlier set-up. The generators are not deleted here
 * and must outlive the draws.
 */
#include "models/ModelSystem.h"

ModelEventDispatch ModelSystem::s_EventDispatch = nullptr;
ModelSystem gModelSystem;

int ModelSystem::Init(K_Random* pFirst, K_Random* pSecond, const K_String& modelDirectory,
                      int purge) {
    Shutdown();
    if (!pFirst || !pSecond) return 0;
    m_pFirst = pFirst;
    m_pSecond = pSecond;
    m_ModelDirectory = modelDirectory;
    m_Purge = purge;
    m_pDefinitions = std::make_unique<ModelDefinitionCache>();
    m_pDefinitions->Init();
    m_pDefinitions->SetPurgeUnused(purge);
    m_pMeshes = std::make_unique<MeshDataCache>();
    m_pMeshes->Init();
    m_pMeshes->SetPurgeUnused(purge);
    m_pMeshes->m_UseVertexBuffers = 1;
    m_pJointAnims = std::make_unique<JointAnimCache>();
    m_pJointAnims->Init();
    m_pJointAnims->SetPurgeUnused(purge);
    m_pSkins = std::make_unique<SkinDataCache>();
    m_pSkins->Init();
    m_pSkins->SetPurgeUnused(purge);
    m_pEffects = std::make_unique<ParticleSystemPool>();
    m_pEffects->SetCapacity(kParticleSystemCapacity);
    return 1;
}

void ModelSystem::Shutdown() {
    // Definitions go before skins, meshes and joint animations; left to the members' own
    // destruction they would go last, as members die in reverse order of declaration.
    m_pEffects.reset();
    m_pDefinitions.reset();
    m_pSkins.reset();
    m_pMeshes.reset();
    m_pJointAnims.reset();
    m_pFirst = nullptr;
    m_pSecond = nullptr;
    m_ModelDirectory.Clear();
    m_Purge = 0;
}

int ModelSystem::Draw(K_Random* pRandom, uint32_t n, int32_t& out) {
    if (!pRandom) {
        out = -1;
        return 0;
    }
    out = int32_t(pRandom->NextBelow(n));
    return 1;
}

int ModelSystem::DrawFirst(uint32_t n, int32_t& out) {
    return Draw(m_pFirst, n, out);
}

int ModelSystem::DrawSecond(uint32_t n, int32_t& out) {
    return Draw(m_pSecond, n, out);
}
