#pragma once
// The loaded level: one object for the whole process that holds one level at a time. The level
// loader fills it; the managers take their placement arrays from it at game start and free them
// through it; the pathing code asks it for each pathing category's sector map and passability
// grid; scripts look names up in its name table; a saved game stores which roadblocks are
// closed. A game ends with Clear, and the map is reused for the next.
#include "k_standard/K_Color.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_SortedStringTable.h"
#include "k_standard/K_String.h"
#include "world/LevelRecords.h"
#include "world/PassabilityGrid.h"
#include "world/PathingCategories.h"

#include <cstdint>
#include <new>

class K_BitArray;
class K_QuatSpline;
class K_VectorSpline;
struct OldPathing;
class SectorMap;
class Terrain;

constexpr uint32_t kThumbnailSize = 128; // pixels per side, RGB 565

// A placement array as the loader leaves it: records and their count, freed by a release.
template <typename T> struct LevelArray {
    T* m_pRecords = nullptr;
    uint32_t m_Count = 0;

    ~LevelArray() { Release(); }
    void Release() {
        for (uint32_t i = 0; i < m_Count; ++i) m_pRecords[i].~T();
        K_Free(m_pRecords);
        m_pRecords = nullptr;
        m_Count = 0;
    }
    // count constructed records; the caller has checked count against the bytes present.
    T* Allocate(uint32_t count) {
        Release();
        m_pRecords = static_cast<T*>(K_Alloc(sizeof(T) * (count ? count : 1)));
        for (uint32_t i = 0; i < count; ++i) new (&m_pRecords[i]) T();
        m_Count = count;
        return m_pRecords;
    }
    // The records in their stored form (T::kSize bytes each), for the caller to K_Free; null
    // with a count of 0 when there are none.
    uint8_t* Encode(uint32_t& count) const {
        count = m_pRecords ? m_Count : 0;
        if (!count) return nullptr;
        uint8_t* p = static_cast<uint8_t*>(K_Alloc(size_t(count) * T::kSize));
        for (uint32_t i = 0; i < count; ++i) m_pRecords[i].Encode(p + size_t(i) * T::kSize);
        return p;
    }
};

struct CameraPathEvent {
    uint32_t m_NameIndex = 0;
    K_Vector3 m_Vector1;
    K_Vector3 m_Vector2;
    K_Quaternion m_Rotation;
    uint32_t m_Words[4] = {};
};

struct CameraPathRecord {
    CameraPathRecord();
    ~CameraPathRecord();
    CameraPathRecord(const CameraPathRecord&) = delete;
    CameraPathRecord& operator=(const CameraPathRecord&) = delete;

    uint32_t m_NameIndex = 0;
    uint32_t m_PathWords[4] = {};
    K_VectorSpline* m_pPositions;
    K_QuatSpline* m_pRotations;
    K_VectorSpline* m_pTargets;
    uint32_t m_EventCount = 0;
    CameraPathEvent* m_pEvents = nullptr; // in file order
};

class PathingCategory {
public:
    PathingCategory() = default;
    ~PathingCategory() { FreeObjects(); }
    PathingCategory(const PathingCategory&) = delete;
    PathingCategory& operator=(const PathingCategory&) = delete;
    void FreeObjects();

    float m_FirstValue = 0.0f;
    float m_SecondValue = 0.0f;
    K_String m_Name;
    int32_t m_Index = -1;
    K_BitArray* m_pBitArray = nullptr;
    SectorMap* m_pSectorMap = nullptr;
    PassabilityGrid* m_pPassabilityGrid = nullptr;
    uint32_t m_HasSectors = 0;
};

class LevelMap {
public:
    LevelMap();
    ~LevelMap() { Clear(); }
    LevelMap(const LevelMap&) = delete;
    LevelMap& operator=(const LevelMap&) = delete;

    int Load(const K_String& name);
    int ReadHeader(const K_String& name);
    // 1 when the level file of that name opens and holds a version Load reads (a refusal is
    // reported when not): the cheap check made before anything is given up to load it.
    static int CanOpen(const K_String& name);

    const K_String* GetObjectName(uint32_t index) const;
    PathingCategory* GetPathingCategory(int32_t index);
    SectorMap* GetSectorMap(int32_t category);
    PassabilityGrid* GetPassabilityGrid(int32_t category);
    int32_t FindPathingCategory(const K_String& keyword) const;
    float GetSectorValue(uint32_t sector) const;
    float CountFlaggedSectorCells(uint32_t sector) const;

    void CreatePathingCategories();
    void ResetPathingCategories();
    void ReleasePlacements();
    void Clear();

    // The level map's part of a saved game: which roadblock sectors are closed.
    int WriteRoadblockRegions(K_File& file) const;
    int ReadRoadblockRegions(K_File& file);

    void ReleaseUnits() { m_Units.Release(); }
    void ReleaseBuildings() { m_Buildings.Release(); }
    void ReleaseObjects() { m_Objects.Release(); }
    void ReleaseStaticObjects() { m_StaticObjects.Release(); }
    void ReleaseMagicObjects() { m_MagicObjects.Release(); }
    void ReleaseEffects() { m_Effects.Release(); }
    void ReleaseMapSounds() { m_MapSounds.Release(); }
    void ReleaseStaticObjects2() { m_StaticObjects2.Release(); }
    void ReleasePairedObjects() { m_PairedObjects.Release(); }
    void ReleaseScriptWaypoints() { m_ScriptWaypoints.Release(); }
    void ReleaseMarkers61() { m_Markers61.Release(); }
    void ReleaseSpawnPoints() { m_SpawnPoints.Release(); }
    void ReleaseStartPositions() { m_StartPositions.Release(); }
    void ReleaseMarkers70() { m_Markers70.Release(); }
    void ReleasePlayers() { m_Players.Release(); }
    void ReleaseLights() { m_Lights.Release(); }
    void ReleaseForestAlerts() { m_ForestAlerts.Release(); }
    void ReleaseCameraWaypoints() { m_CameraWaypoints.Release(); }
    void ReleaseCameraPaths() { m_CameraPaths.Release(); }

    Terrain* GetTerrain() const { return m_pTerrain; }
    // Takes ownership; the terrain held before is destroyed.
    void SetTerrain(Terrain* pTerrain);
    float GetVersion() const { return m_Version; }
    uint32_t GetSectorValueCount() const { return m_SectorValueCount; }

    // Header.
    K_String m_Name;
    K_String m_Text;
    uint32_t m_DisplayNameTextId;
    uint32_t m_HeaderWord2;
    uint32_t m_PlayerCount;
    uint32_t m_SetupSwitch;
    uint32_t m_HeaderWord5;
    uint32_t m_HeaderWord6;
    uint16_t m_FlagWord; // bit 15: the level is not offered
    uint16_t m_Thumbnail[kThumbnailSize * kThumbnailSize];

    K_String m_KeyName;
    K_Color m_StoredColor1;
    K_Color m_StoredColor2;
    uint32_t m_StoredValues[3];
    K_SortedStringTable m_NameTable;
    K_Color m_FogColor;
    float m_FogShadeBase;
    LevelArray<SpareRecord> m_SpareRecords;

    LevelArray<PlayerSetupRecord> m_Players;
    LevelArray<PlacementRecord> m_Units;
    LevelArray<PlacementRecord> m_Buildings;
    LevelArray<ScaledPlacementRecord> m_Objects;
    LevelArray<ScaledPlacementRecord> m_StaticObjects;
    LevelArray<MagicPlacementRecord> m_MagicObjects;
    LevelArray<ScaledPlacementRecord> m_Effects;
    LevelArray<PlacementRecord> m_MapSounds;
    LevelArray<StaticObject2Record> m_StaticObjects2;
    LevelArray<PairedObjectRecord> m_PairedObjects;
    LevelArray<ScriptWaypointRecord> m_ScriptWaypoints;
    LevelArray<Marker61Record> m_Markers61;
    LevelArray<SpawnPointRecord> m_SpawnPoints;
    LevelArray<StartPositionRecord> m_StartPositions;
    LevelArray<Marker70Record> m_Markers70;
    LevelArray<LightRecord> m_Lights;
    LevelArray<PlacementRecord> m_ForestAlerts;
    LevelArray<CameraWaypointRecord> m_CameraWaypoints;
    LevelArray<CameraPathRecord> m_CameraPaths;

private:
    void ResetHeader();
    void FreeSectorValues();
    int ReadVersion067();
    int ReadVersion065();
    int ReadVersion062();
    int ReadVersion059();
    int ReadVersion058();
    int ReadVersion057();
    int ReadVersion049();
    int ReadHeaderFields(float version);
    int ReadTerrainBlock();
    int ReadNameTable();
    int ReadPathingBlock(int withSectorValues);
    int ReadCameraPaths();
    int ReadOlderBody(uint32_t spawnSize, int sectorValues, int forestAlerts, int cameraWaypoints);
    int ReadOlderPlacements(uint32_t spawnSize);
    int ReadOldLayout(uint32_t k, int withLightWords);
    int ReadOldPathingBlocks(OldPathing& old);
    int ReadOldBitArrays(OldPathing& old);
    void MapOldPathingData(const OldPathing& old);
    void BuildDefaultLights(float lightValue, uint32_t lightColor);

    K_String m_Path; // of the file being read

    Terrain* m_pTerrain;
    K_File m_File;
    float m_Version;
    PathingCategory* m_pCategories;
    uint32_t m_CategoryCount;
    float* m_pSectorValues;
    uint32_t m_SectorValueCount;
};

// The keyword of each pathing category, by index.
extern const char* const kPathingCategoryNames[kPathingCategoryCount];
