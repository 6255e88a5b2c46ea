#pragma once
// The fog of war: for each of the ten players, bit planes over the terrain's vertex grid saying
// which vertices the player sees this turn, redrawn from its buildings', units' and magic
// objects' sight once per game turn and published with the sight its allies share. Simulation
// state: units, computer players and scripts act on its answers, so every peer computes the same
// planes. One global object (gFOW), main thread only. The renderer reads per-vertex shades that
// fade from frame to frame; those are display state and never feed the planes.
#include "world/ObjectHandle.h"

#include <cstdint>

class K_Color;
class K_File;
class SightCircleTable;
class SightObject;
class WorldObject;

constexpr float FOW_CELL_SIZE = 2.0f;
constexpr int kFOWPlayerCount = 10;
constexpr int32_t kFOWSaveVersion = 101;
constexpr int32_t kFOWSaveVersionFlagOnly = 100;

// Vision-sharing entries (row: the player whose sight is shared, column: the receiver).
constexpr int32_t kShareWhenAllied = 0;
constexpr int32_t kShareAlways = 1;
constexpr int32_t kShareNever = 2;

constexpr int kExposedState = 3;   // an exposed player's units are seen by all
constexpr int kObserverTeam = 6;   // the set-up slot team word of an observer
constexpr int kMaxSharedSightUnits = 2000; // the unit pool

class FOW {
public:
    FOW();
    ~FOW(); // Free
    FOW(const FOW&) = delete;
    FOW& operator=(const FOW&) = delete;

    // Per level: planes for the terrain in play (all ten players, empty until drawn), the table
    // built for this grid, the level's fog colour; then switched on. 1, or 0 without a terrain.
    int Init(SightCircleTable* pSightTable);
    void Free();
    void SetEnabled(int on);
    int IsEnabled() const { return m_Enabled; }
    int IsOn() const { return m_Enabled || m_Locked; } // enabled or locked: the fog shows
    void SetLocked(int locked) { m_Locked = locked ? 1 : 0; }
    void SetVisionSharing(int source, int receiver, int share);
    int32_t GetVisionSharing(int source, int receiver) const;
    // The shared-sight list keeps unit handles: an entry whose handle no longer names a live
    // unit is dropped at the next update.
    void AddSharedSightUnit(SightObject* pUnit);
    void RemoveSharedSightUnit(SightObject* pUnit);
    int GetSharedSightUnitCount() const { return m_SharedSightCount; }
    void InvalidateBuildingSight(int player);
    void InvalidateAllBuildingSight();
    void InvalidateUnitSight(int player);
    void InvalidateAllUnitSight();
    const uint32_t* GetPublishedPlane(int player) const; // null outside 0..9 or before Init
    const uint32_t* GetOwnPlane(int player) const;
    void GetFogColour(K_Color& colour) const;

    // Queries; a player outside 0..9 sees nothing.
    int IsPointVisible(int player, float x, float y) const;
    int IsCellVisible(int player, int cx, int cy) const; // 0 outside cells 0..W-2 x 0..H-2
    int IsUnitVisible(int player, SightObject* pUnit) const;
    int IsBuildingVisible(int player, SightObject* pBuilding) const;
    int IsObjectVisible(int player, WorldObject* pObject) const;
    int IsVisualBuildingVisible(WorldObject* pImage) const;
    int IsVisibleToLocalPlayer(WorldObject* pObject) const;

    // Shades, 0..1 (1 = lit).
    float GetShade(float x, float y) const;
    float GetDisplayedLitShade(float x, float y) const;
    float GetCurrentShade(float x, float y) const;
    float GetLitShade(float x, float y) const;
    void UpdateTerrainShades();
    int ComputeTargetShade(int32_t vertex, const uint32_t* pPlane) const; // 0..254
    int GetFadedShade(int32_t vertex, int player, int frameRate) const;

    // Per game turn.
    void Update();
    void PublishPlanes();
    void RebuildBuildingSight(int player);
    void RebuildUnitSight(int player);
    // Marks the sight of one observer into a plane; returns the records walked.
    int DrawSightCircle(SightObject* pObserver, uint32_t* pPlane, int revealed);

    // The saved part: version 101 with the sharing matrix, 100 with the flag only. 1 ok, 0 at
    // the first failed read or write (nothing changed on a failed load).
    int Save(K_File& file) const;
    int Load(K_File& file);
    // The data tool's writer: version 100 or 101 with a matrix of size x size (0..10), so that
    // a file reads back byte for byte.
    int SaveAs(K_File& file, int32_t version, int32_t size) const;

    int32_t m_SaveVersion;
    int32_t m_Enabled;
    int32_t m_Locked;
    int32_t m_NextPlayer;
    int32_t m_GridWidth;
    int32_t m_GridHeight;
    int32_t m_VertexCount;
    int32_t m_PlaneWords;
    float m_FogRed;
    float m_FogGreen;
    float m_FogBlue;
    float m_ShadeBase;
    float m_ShadeScale;
    int32_t m_BuildingSightDirty[kFOWPlayerCount];
    int32_t m_UnitSightDirty[kFOWPlayerCount];
    uint32_t* m_pBuildingSightPlanes[kFOWPlayerCount];
    uint32_t* m_pUnitSightPlanes[kFOWPlayerCount];
    uint32_t* m_pOwnPlanes[kFOWPlayerCount];
    uint32_t* m_pPublishedPlanes[kFOWPlayerCount];
    uint8_t* m_pCurrentShades;
    uint8_t* m_pPreviousShades;
    int32_t m_VisionSharing[kFOWPlayerCount][kFOWPlayerCount];
    SightCircleTable* m_pSightTable;
    ObjectHandle m_SharedSightUnits[kMaxSharedSightUnits];
    int32_t m_SharedSightCount;
    int32_t m_SavedMatrixSize; // the last loaded part's matrix size (not saved)

private:
    int HasPlanes() const { return m_pOwnPlanes[0] != nullptr; }
    int TestQuad(int player, int32_t k) const;
    void ClearPlane(uint32_t* pPlane) const;
    int FrameRateForFading() const;
    float Bilinear(float x, float y, const int* pValues) const;
};

extern FOW& gFOW;
extern SightCircleTable& gSightCircleTable;

namespace fow_globals {
void BuildSightCircleTable();
void DestroySightCircleTable();
void BuildFOW();
void DestroyFOW();
} // namespace fow_globals
