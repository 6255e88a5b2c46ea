#pragma once
// The small meters over the 3-D view: health and progress bars over units and buildings, the
// control-group digit, the selection corners in the local player's clan style and the corner
// marks on the ground around a building. Bars, corners and digits batch pre-transformed screen
// quads (one indexed draw per batch). One global (gStatusMeters), owned by the in-game
// interface; the art loads at start-up and the batch empties at the end of a game.
#include "effects/UvAnimCache.h"
#include "effects/UvAnimation.h"
#include "K_Rasterizer/MaterialCache.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class DatLoader;
class GroundDecalRenderer;
class K_BoundingBox;
class K_Material;
class Terrain;

struct MeterVertex { // format 324: screen position, reciprocal w, colour, one texture pair
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

// A projected rectangle or a bar's place on the screen, in pixels.
class K_OrientedBox;

// The highest point of a box in the world (its centre's height plus the turned half extents'
// reach upwards).
float OrientedBoxTop(const K_OrientedBox& box);

struct MeterRect {
    float m_Left, m_Top, m_Right, m_Bottom;
};

// The render states the meters' pass changes, as they were before it.
struct MeterOverlayStates {
    int m_Lighting, m_ZWrite, m_ColourVertex, m_AlphaBlend, m_AlphaTest, m_Fog, m_Specular;
    uint32_t m_SourceBlend, m_DestBlend;
};

class StatusMeters {
public:
    static constexpr uint32_t kVertexFormat = 324;
    static constexpr uint32_t kMaxVertices = 800;
    static constexpr uint32_t kMaxIndices = 1200;
    static constexpr int kArtCount = 7;
    static constexpr int kDigitCount = 10;
    enum Art { kSmallMeter, kLargeMeter, kFullMeter, kCornerD, kCornerS, kCornerL, kCornerW };

    StatusMeters();
    ~StatusMeters();

    // The console art from <program folder>\Interface\Uvas\Console (the current directory is
    // left alone) and the material "MeterGraphic_Material" from the Models folder, as the models'
    // materials, with the small meter's texture. 1 when every file loaded; what did not load
    // draws with an empty frame.
    int Load();
    void Release();
    void Reset();

    // The pass the meters draw in, whatever the passes before it left: lighting, fog, specular
    // and depth writes off, vertex colours on, blending by the source alpha, the alpha test at
    // 0.01 and the texture stages reset. EndOverlay gives the states back (the alpha test with
    // the reference 0.01).
    MeterOverlayStates BeginOverlay();
    void EndOverlay(const MeterOverlayStates& saved);
    // The sizes for the screen, and the meter material made current; without one, the
    // rasterizer's default material, so that the batch shows its vertex colours alone.
    void BeginFrame();
    void AddQuad(float x, float y, float w, float h, uint32_t colour, const UvAnimDesc* pDesc);
    void AddBar(float x, float y, float w, float h, float fraction, uint32_t colour,
                const UvAnimDesc* pFrame);
    // Over a unit's point; nothing when the point has no screen position.
    void DrawUnitBar(const K_Vector3& point, float value, int fixed);
    void DrawUnitBars(const K_Vector3& point, float a, float b, float c, int fixed);
    void DrawUnitMeters(const K_Vector3& point, float value1, float value2, int highlighted);
    // 0 when a corner has no screen position.
    int ProjectBox(const K_BoundingBox& box, MeterRect& rect);
    // The screen rectangle round the eight corners of a box in the world; 0 when a corner has
    // no screen position.
    int ProjectCorners(const K_OrientedBox& box, MeterRect& rect);
    int DrawBuildingBar(const K_BoundingBox& box, float value, MeterRect* pBar);
    int DrawBuildingBars(const K_BoundingBox& box, float health, float progress, int research,
                         MeterRect* pBar);
    void DrawSelectionCorners(float left, float top, float right, float bottom);
    void DrawGroupDigit(float x, float y, int group);
    void DrawGroundCorners(const K_BoundingBox& box, float heading);
    void Flush();

    // The threshold colour of a value (0..1): low, middle or high.
    uint32_t ThresholdColour(float value) const;

    // What the meters read: the game data (thresholds), the terrain (ground corners), the local
    // player's clan, the ground-mark renderer.
    void SetDatabase(const DatLoader* pLoader) { m_pDatabase = pLoader; }
    void SetTerrain(Terrain* pTerrain) { m_pTerrain = pTerrain; }
    void SetLocalClan(int32_t clan) { m_LocalClan = clan; }
    void SetGroundRenderer(GroundDecalRenderer* pRenderer) { m_pGround = pRenderer; }

    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetIndexCount() const { return m_IndexCount; }
    uint32_t GetFlushCount() const { return m_FlushCount; } // draws since BeginFrame
    const MeterVertex* GetVertices() const { return m_Vertices; }
    float GetScreenWidth() const { return m_ScreenW; }
    float GetScreenHeight() const { return m_ScreenH; }
    const UvAnimDesc* GetArt(int art) const;
    const UvAnimDesc* GetDigit(int index) const;
    K_Material* GetMaterial() const { return m_pMaterialRecord; }

private:
    const UvAnimDesc* CornerArt() const;
    int Project(const K_Vector3& point, float& x, float& y) const;

    UvAnimCache m_Cache;
    UvAnimHandle m_Art[kArtCount];
    UvAnimHandle m_GroupDigits[kDigitCount];
    MeterVertex m_Vertices[kMaxVertices];
    uint16_t m_Indices[kMaxIndices];
    uint16_t m_VertexCount;
    uint16_t m_IndexCount;
    float m_ScreenW, m_ScreenH;
    float m_BarGap;
    float m_BorderX, m_BorderY;
    float m_CornerW, m_CornerH;
    float m_DigitW, m_DigitH;
    float m_UnitBarOffset;
    float m_Offset2;
    MaterialHandle m_pMaterial;
    K_Material* m_pMaterialRecord;
    const DatLoader* m_pDatabase;
    Terrain* m_pTerrain;
    GroundDecalRenderer* m_pGround;
    int32_t m_LocalClan;
    uint32_t m_FlushCount;
};

extern StatusMeters& gStatusMeters;

namespace status_meters_globals {
void BuildStatusMeters();
void DestroyStatusMeters();
} // namespace status_meters_globals
