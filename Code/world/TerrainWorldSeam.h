#pragma once
// The loaded level's terrain behind the world model's terrain seam: heights, cover bits, water
// regions, fog colours and the visible vertices come from the level map's terrain, the fog
// colour and shade minimum from the level map. The game installs it once the level is loaded;
// with no level map, or a level without terrain, the seam answers as the empty world does.
#include "world/WorldSeams.h"

class LevelMap;
class Terrain;

class LevelTerrainSeam : public TerrainSeam {
public:
    explicit LevelTerrainSeam(LevelMap* pMap = nullptr) : m_pMap(pMap) {}
    void SetLevelMap(LevelMap* pMap) { m_pMap = pMap; }

    int32_t GetVertexColumns() override;
    int32_t GetVertexRows() override;
    float GetWorldWidth() override;
    float GetWorldHeight() override;
    float GetHeight(float x, float y) override;
    float GetVertexHeight(uint32_t vertex) override; // 0 outside the grid
    int IsCoverVertex(uint32_t vertex) override;
    TerrainVertexView GetVertexView() override;
    void SetVertexFogColour(uint32_t vertex, uint32_t argb) override;
    int GetVisibleVertices(int first, uint32_t* pIndexes) override;
    void GetLevelFogColour(float* pRgb) override;
    float GetLevelFogShadeBase() override;
    int32_t GetClimate() override;
    int GetWaterRegionAt(float x, float y, int32_t& region) override;
    int32_t GetWaterBodyCount() override;
    int32_t GetWaterBodyId(int32_t index) override;
    void SetCoverBit(uint32_t vertex) override;
    void ClearCoverBit(uint32_t vertex) override;
    void RemoveCover(WorldObject* pStaticObject) override;

private:
    Terrain* GetTerrain() const;
    LevelMap* m_pMap;
};

// Puts the level map's terrain behind gWorldSeams' terrain seam (null: the empty world's).
void InstallLevelTerrain(LevelMap* pMap);
