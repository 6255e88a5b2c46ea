#pragma once
// Temporary marks on the ground (scorch marks, blood, spell marks, building shadows): pooled
// world objects of kind 6 drawn as ground-hugging rectangles. Their look and timing come from
// Data_Decals rows: they fade in, stay, fade out and may grow or shrink. DecalManager (one
// global, gDecalManager) owns a pool of 300, makes them only where the local player sees,
// updates them every frame and draws the visible ones. Decals only draw: nothing simulated
// reads them, and their random variation comes from the general stream (gRand).
#include "k_standard/K_Color.h"
#include "k_standard/K_List.h"
#include "world/WorldObject.h"

#include <cstdint>

class DatLoader;
class K_Material;
class K_Matrix;
class Terrain;

// The ground mesh a decal is drawn with (the terrain decal of the world's drawing, installed
// by the frame; with none installed decals keep their timing and draw nothing).
class GroundDecalRenderer {
public:
    virtual ~GroundDecalRenderer() {}
    virtual void SetMaterial(K_Material* pMaterial) = 0;
    virtual void SetColor(const K_Color& colour) = 0;
    virtual void SetLift(float lift) = 0;
    virtual void Build(float x, float y, float width, float height, float rotation) = 0;
    virtual void Draw() = 0;
    virtual void GetBounds(K_Vector3& min, K_Vector3& max) = 0;
};

class Decal : public WorldObject {
public:
    Decal();

    int Setup(int32_t type, const K_Matrix* pTarget);
    void Init(K_Material* pMaterial, int inRenderGrid);
    void Release();
    void Update(uint32_t now);
    void Draw(GroundDecalRenderer& renderer);
    void ShortenLife(uint32_t now);
    void SetPosition(float x, float y);
    void SetSize(float width, float height);
    void SetRotation(float radians) { m_Rotation = radians; }

    K_Material* m_pMaterial;
    uint32_t m_StartTime;
    int32_t m_Finished;
    int32_t m_Type;
    float m_Alpha;
    float m_FullAlpha;
    float m_Width, m_Height;
    float m_Rotation;
    // Signed: a lifetime shorter than the fade-out leaves a negative visible time, and the
    // decal starts part-faded instead of wrapping round to full alpha for weeks.
    int32_t m_FadeInMs, m_VisibleMs, m_FadeOutMs;
    int32_t m_GrowStartMs, m_GrowEndMs;
    float m_StartWidth, m_StartHeight, m_EndWidth, m_EndHeight;
    K_Color m_Tint;
    int32_t m_FadeOnDetailDrop;
    int32_t m_RequiredDetail;
    int32_t m_InRenderGrid;
};

class DecalManager {
public:
    static constexpr uint32_t kDecalCount = 300;
    static constexpr int32_t kDefaultDetailLevel = 100;

    DecalManager();
    ~DecalManager(); // Shutdown

    int Init();
    void Shutdown();
    void Reset();
    // Null when the target's point is hidden from the local player, no decal is free, or the
    // row refuses (detail level, maturity, no row).
    Decal* CreateDecal(int32_t type, const K_Matrix* pTarget);
    // A decal that never fades or finishes by itself (the buildings' shadows): its owner sizes,
    // places and releases it, and draws it when it is not in the render grid.
    Decal* CreateRawDecal(int32_t materialId, int inRenderGrid);
    void ReleaseDecal(Decal* pDecal);
    void UpdateAll(uint32_t now);
    void DrawAll();
    void SetDetailLevel(int32_t level);
    int32_t GetDetailLevel() const { return m_DetailLevel; }
    Decal* GetDecalBySlot(uint32_t slot);

    // What the manager reads: the game data, the level's terrain, the local player, the
    // options (maturity, the global detail level), the drawing renderer.
    void SetDatabase(const DatLoader* pLoader) { m_pDatabase = pLoader; }
    const DatLoader* GetDatabase() const { return m_pDatabase; }
    void SetTerrain(Terrain* pTerrain) { m_pTerrain = pTerrain; }
    Terrain* GetTerrain() const { return m_pTerrain; }
    void SetLocalPlayer(int player) { m_LocalPlayer = player; }
    void SetOptions(uint32_t maturity, uint32_t globalLod) {
        m_Maturity = maturity;
        m_GlobalLOD = globalLod;
    }
    uint32_t GetMaturity() const { return m_Maturity; }
    uint32_t GetGlobalLOD() const { return m_GlobalLOD; }
    void SetRenderer(GroundDecalRenderer* pRenderer) { m_pRenderer = pRenderer; }
    GroundDecalRenderer* GetRenderer() const { return m_pRenderer; }
    uint32_t GetActiveCount() const { return m_Active.GetCount(); }
    uint32_t GetFreeCount() const { return m_Free.GetCount(); }
    uint32_t GetDrawnCount() const { return m_DrawnCount; } // by the last DrawAll

private:
    Decal* TakeFree();

    Decal* m_pDecals;
    GroundDecalRenderer* m_pRenderer;
    K_List<Decal*> m_Active{kDecalCount, 0};
    int32_t m_DetailLevel;
    K_List<Decal*> m_Free{kDecalCount, 0};
    const DatLoader* m_pDatabase;
    Terrain* m_pTerrain;
    int m_LocalPlayer;
    uint32_t m_Maturity;
    uint32_t m_GlobalLOD;
    uint32_t m_DrawnCount;
};

extern DecalManager& gDecalManager;

namespace decal_manager_globals {
void BuildDecalManager();
void DestroyDecalManager();
} // namespace decal_manager_globals
