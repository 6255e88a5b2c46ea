/*
 * Owns the level's terrain, placed records and pathing categories, and answers lookups on them.
 * ResetPathingCategories gives the categories their names and empty grids and maps; Clear tears
 * everything down, after which category lookups find nothing until the categories are created
 * again. Lookups test for missing parts and return null, -1 or 0 instead of failing. The roadblock
 * functions save which sectors are closed and close them again on load, so the level must already
 * be in place when they are read.
 */
#include "world/LevelMap.h"

#include "k_standard/K_BitArray.h"
#include "k_standard/K_Spline.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

// A name's position is its category's index, and ResetPathingCategories picks each category's
// objects by that index, so the order cannot change on its own.
const char* const kPathingCategoryNames[kPathingCategoryCount] = {
    "PATHING_CATEGORY_AI", "PATHING_CATEGORY_BUILDING_PLACEMENT", "PATHING_CATEGORY_FLOATER",
    "PATHING_CATEGORY_WALKER"};

CameraPathRecord::CameraPathRecord()
    : m_pPositions(K_New<K_VectorSpline>()), m_pRotations(K_New<K_QuatSpline>()),
      m_pTargets(K_New<K_VectorSpline>()) {}

// The record owns its three splines and its events; the events are released as a plain memory
// block, with no destructors run.
CameraPathRecord::~CameraPathRecord() {
    K_Delete(m_pPositions);
    K_Delete(m_pRotations);
    K_Delete(m_pTargets);
    K_Free(m_pEvents);
}

void PathingCategory::FreeObjects() {
    K_Delete(m_pBitArray);
    K_Delete(m_pSectorMap);
    K_Delete(m_pPassabilityGrid);
    // Nulled because ResetPathingCategories does not refill every pointer: a category that gets no
    // bit array or sector map must read as having none.
    m_pBitArray = nullptr;
    m_pSectorMap = nullptr;
    m_pPassabilityGrid = nullptr;
}

LevelMap::LevelMap()
    : m_DisplayNameTextId(0), m_HeaderWord2(0), m_PlayerCount(0), m_SetupSwitch(0),
      m_HeaderWord5(0), m_HeaderWord6(1), m_FlagWord(15), m_Thumbnail(),
      m_StoredColor1(0xFFFFFFFFu), m_StoredColor2(0xFF26805Fu), m_StoredValues{0, 4, 32},
      m_FogColor(0.25f, 0.5f, 0.5f, 0.3f), m_FogShadeBase(0.3f), m_pTerrain(nullptr),
      m_Version(0.0f), m_pCategories(nullptr), m_CategoryCount(0), m_pSectorValues(nullptr),
      m_SectorValueCount(0) {
    CreatePathingCategories();
}

// The map takes ownership: the previous terrain is deleted, and null just drops it. Passing the
// terrain already held must not delete it, hence the comparison.
void LevelMap::SetTerrain(Terrain* pTerrain) {
    if (m_pTerrain != pTerrain) K_Delete(m_pTerrain);
    m_pTerrain = pTerrain;
}

const K_String* LevelMap::GetObjectName(uint32_t index) const {
    return m_NameTable.GetAt(index);
}

// The index is signed so that the -1 of a failed FindPathingCategory can be passed straight in and
// gives null.
PathingCategory* LevelMap::GetPathingCategory(int32_t index) {
    if (!m_pCategories || index < 0 || uint32_t(index) >= m_CategoryCount) return nullptr;
    return &m_pCategories[index];
}

SectorMap* LevelMap::GetSectorMap(int32_t category) {
    PathingCategory* pCategory = GetPathingCategory(category);
    return pCategory ? pCategory->m_pSectorMap : nullptr;
}

PassabilityGrid* LevelMap::GetPassabilityGrid(int32_t category) {
    PathingCategory* pCategory = GetPathingCategory(category);
    return pCategory ? pCategory->m_pPassabilityGrid : nullptr;
}

int32_t LevelMap::FindPathingCategory(const K_String& keyword) const {
    if (!m_pCategories) return -1;
    K_String climber, horse;
    climber.SetNarrow("PATHING_CATEGORY_CLIMBER");
    horse.SetNarrow("PATHING_CATEGORY_HORSE");
    // These two keywords give -1 before the search, even if a category carried such a name.
    if (keyword == climber || keyword == horse) return -1;
    for (uint32_t i = 0; i < m_CategoryCount; ++i)
        if (m_pCategories[i].m_Name == keyword) return int32_t(i);
    return -1;
}

// The value exists only for a sector of category 0 that the file also gave a value.
float LevelMap::GetSectorValue(uint32_t sector) const {
    if (!m_pCategories || !m_pSectorValues) return 0.0f;
    const SectorMap* pMap = m_pCategories[0].m_pSectorMap;
    // Both limits apply, since the value count can differ from the sector count: with 10 sectors
    // and 6 values, sector 7 gives 0.
    if (!pMap || sector >= pMap->GetSectorCount() || sector >= m_SectorValueCount) return 0.0f;
    return m_pSectorValues[sector];
}

// Counts the terrain vertices in the sector's rectangle whose bit is set. The end column and row
// are exclusive: columns 2 to 5 and rows 1 to 3 test 3 x 2 = 6 vertices. A rectangle that starts
// past the grid gives 0.
float LevelMap::CountFlaggedSectorCells(uint32_t sector) const {
    if (!m_pTerrain || !m_pCategories || !m_pCategories[0].m_pSectorMap) return 0.0f;
    const PathSector* pSector = m_pCategories[0].m_pSectorMap->GetSector(sector);
    if (!pSector) return 0.0f;
    // Vertex x + y x verticesX; the rectangle comes from the file, so it is held to the grid.
    const uint32_t stride = m_pTerrain->GetVerticesX();
    // A column past the stride would index into the next row's vertices, so the limit keeps the
    // count right as well as within the grid.
    const uint32_t endColumn = pSector->m_EndColumn < stride ? pSector->m_EndColumn : stride;
    const uint32_t rows = m_pTerrain->GetVerticesY();
    const uint32_t endRow = pSector->m_EndRow < rows ? pSector->m_EndRow : rows;
    uint32_t count = 0;
    for (uint32_t y = pSector->m_FirstRow; y < endRow; ++y)
        for (uint32_t x = pSector->m_FirstColumn; x < endColumn; ++x)
            count += m_pTerrain->TestVertexBit(x + y * stride) ? 1 : 0;
    return float(count);
}

void LevelMap::CreatePathingCategories() {
    if (m_pCategories) return;
    m_pCategories =
        static_cast<PathingCategory*>(K_Alloc(sizeof(PathingCategory) * kPathingCategoryCount));
    // K_Alloc returns raw memory, so each category is constructed in place; Clear has to run the
    // destructors itself before freeing the array.
    for (uint32_t i = 0; i < kPathingCategoryCount; ++i) new (&m_pCategories[i]) PathingCategory();
    m_CategoryCount = kPathingCategoryCount;
}

void LevelMap::ResetPathingCategories() {
    // Clear frees the category array, so it may have to be made again before the loop can fill it.
    CreatePathingCategories();
    for (uint32_t i = 0; i < kPathingCategoryCount; ++i) {
        PathingCategory& category = m_pCategories[i];
        category.m_Name.SetNarrow(kPathingCategoryNames[i]);
        category.m_Index = int32_t(i);
        category.m_FirstValue = 0.0f;
        category.m_SecondValue = 0.0f;
        category.FreeObjects();
        // Categories 2 and 3 alone get a bit array, and category 1 gets no sector map, so
        // GetSectorMap(1) returns null after a reset. Every category gets a passability grid.
        if (i == 2 || i == 3) category.m_pBitArray = K_New<K_BitArray>();
        category.m_pPassabilityGrid = K_New<PassabilityGrid>();
        if (i != 1) category.m_pSectorMap = K_New<SectorMap>();
    }
}

void LevelMap::ReleasePlacements() {
    ReleasePlayers();
    ReleaseUnits();
    ReleaseBuildings();
    ReleaseObjects();
    ReleaseStaticObjects();
    ReleaseMagicObjects();
    ReleaseEffects();
    ReleaseMapSounds();
    ReleaseStaticObjects2();
    ReleasePairedObjects();
    ReleaseScriptWaypoints();
    ReleaseMarkers61();
    ReleaseSpawnPoints();
    ReleaseStartPositions();
    ReleaseMarkers70();
    ReleaseLights();
    ReleaseForestAlerts();
    ReleaseCameraWaypoints();
    ReleaseCameraPaths();
    m_NameTable.Free();
}

void LevelMap::FreeSectorValues() {
    K_Free(m_pSectorValues);
    m_pSectorValues = nullptr;
    m_SectorValueCount = 0;
}

// Puts only these fields back to their constructor values; the player count, set-up switch,
// colours and fog keep what they held.
void LevelMap::ResetHeader() {
    m_Name = K_String();
    m_Text = K_String();
    m_DisplayNameTextId = 0;
    m_HeaderWord2 = 0;
    m_HeaderWord6 = 1;
    m_FlagWord = 15;
}

void LevelMap::Clear() {
    SetTerrain(nullptr);
    ReleasePlacements();
    if (m_pCategories) {
        // Destructors are run by hand to match the placement new in CreatePathingCategories. The
        // null pointer and zero count then make later lookups fail cleanly and let the array be
        // created again.
        for (uint32_t i = 0; i < m_CategoryCount; ++i) m_pCategories[i].~PathingCategory();
        K_Free(m_pCategories);
        m_pCategories = nullptr;
        m_CategoryCount = 0;
    }
    m_SpareRecords.Release();
    FreeSectorValues();
    ResetHeader();
}

// Writes the category count, then for each category a presence word and, if it is 1, the number of
// closed roadblock sectors and their indices. With sectors 4 and 9 closed, a category writes 1, 2,
// 4, 9; one without a map writes just 0.
int LevelMap::WriteRoadblockRegions(K_File& file) const {
    const uint32_t count = kPathingCategoryCount;
    if (!file.Write(&count, 4, 1)) return 0;
    for (uint32_t i = 0; i < kPathingCategoryCount; ++i) {
        // A category whose sector map is gone has none, whatever its has-sectors flag says.
        const SectorMap* pMap =
            m_pCategories && i < m_CategoryCount && m_pCategories[i].m_HasSectors
                ? m_pCategories[i].m_pSectorMap
                : nullptr;
        const uint32_t present = pMap ? 1 : 0;
        if (!file.Write(&present, 4, 1)) return 0;
        if (!pMap) continue;
        // The count comes before the indices in the file, so the sectors are walked twice. Both
        // loops must apply the same test, or the reader would lose its place.
        uint32_t closed = 0;
        for (uint32_t s = 0; s < pMap->GetSectorCount(); ++s)
            if (pMap->GetSector(s)->m_RoadblockKey != -1 && !pMap->GetSector(s)->IsOpen()) ++closed;
        if (!file.Write(&closed, 4, 1)) return 0;
        for (uint32_t s = 0; s < pMap->GetSectorCount(); ++s) {
            if (pMap->GetSector(s)->m_RoadblockKey == -1 || pMap->GetSector(s)->IsOpen()) continue;
            if (!file.Write(&s, 4, 1)) return 0;
        }
    }
    return 1;
}

// Only closes sectors; those not listed keep their current state. Closures are applied as they are
// read, so a return of 0 can leave some of them in effect.
int LevelMap::ReadRoadblockRegions(K_File& file) {
    uint32_t categories;
    if (!file.Read(&categories, 4, 1)) return 0;
    for (uint32_t i = 0; i < categories; ++i) {
        uint32_t present;
        if (!file.Read(&present, 4, 1)) return 0;
        if (!present) continue;
        uint32_t count;
        if (!file.Read(&count, 4, 1)) return 0;
        // Categories beyond the known four get no map, but their indices are still consumed so
        // that the file position stays right for what follows.
        SectorMap* pMap = i < kPathingCategoryCount ? GetSectorMap(int32_t(i)) : nullptr;
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t sector;
            if (!file.Read(&sector, 4, 1)) return 0;
            if (i >= kPathingCategoryCount) continue; // read, not applied
            // A saved game that names a sector the level does not have belongs to another map.
            PathSector* pSector = pMap ? pMap->GetSector(sector) : nullptr;
            // This also refuses a listed sector when the category has no map here; a list of
            // length 0 passes.
            if (!pSector) return 0;
            // The sector exists but has no roadblock in this level, so it is left as it is and
            // reading goes on.
            if (pSector->m_RoadblockKey == -1) continue;
            pSector->SetOpen(0);
            pMap->SetAreaOpen(pSector->m_AreaId, 0);
        }
        // Done once per category, after its whole list has been applied, instead of after each
        // closed sector.
        if (pMap) pMap->RebuildReachability();
    }
    return 1;
}
