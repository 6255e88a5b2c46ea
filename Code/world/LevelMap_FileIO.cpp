// Reading level files into the level map: the dispatch on the version, the newest layout
// (0.67 and later) and the header alone for the level lists.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Spline.h"
#include "world/LevelMap.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <cstring>

namespace klevelio_internal {

// Every count, size and index below comes from the file: each is checked against the bytes
// that are left before anything is allocated, so a corrupt level fails with one refusal line
// instead of exhausting memory.
struct LevelReader {
    K_File& m_File;
    const K_String& m_Source;

    int Refuse(const char* check) {
        K_ReportRefusal(m_Source, check, m_File.Tell());
        return 0;
    }
    uint64_t Left() const {
        const int64_t left = m_File.GetSize() - m_File.Tell();
        return left > 0 ? uint64_t(left) : 0;
    }
    int U32(uint32_t& v, const char* what) { return m_File.Read(&v, 4, 1) ? 1 : Refuse(what); }
    int F32(float& v, const char* what) { return m_File.Read(&v, 4, 1) ? 1 : Refuse(what); }
    int Fits(uint32_t count, uint32_t size) const { return uint64_t(count) * size <= Left(); }

    // u32 present; when non-zero u32 count and count records of the stored size. Records
    // stored larger than today's keep their first T::kSize bytes.
    template <typename T>
    int OptionalArray(LevelArray<T>& array, const char* what, uint32_t storedSize = T::kSize) {
        array.Release();
        uint32_t present, count;
        if (!U32(present, what)) return 0;
        if (!present) return 1;
        if (!U32(count, what)) return 0;
        if (!Fits(count, storedSize)) return Refuse(what);
        T* pRecords = array.Allocate(count);
        // One read for the whole array, then each record decoded from its bytes; a record
        // stored shorter than today's is decoded from a zero-filled copy.
        uint8_t* pBytes = static_cast<uint8_t*>(K_Alloc(size_t(count) * storedSize + 1));
        const int read = m_File.Read(pBytes, storedSize, count);
        uint8_t padded[128] = {};
        for (uint32_t i = 0; read && i < count; ++i) {
            const uint8_t* pRecord = pBytes + size_t(i) * storedSize;
            if (storedSize < T::kSize) {
                std::memcpy(padded, pRecord, storedSize);
                pRecord = padded;
            }
            pRecords[i].Decode(pRecord);
        }
        K_Free(pBytes);
        return read ? 1 : Refuse(what);
    }
};

// The single-precision values of the version bounds.
constexpr float kV049 = 0.49f, kV056 = 0.56f, kV057 = 0.57f, kV058 = 0.58f, kV059 = 0.59f,
                kV061 = 0.61f, kV062 = 0.62f, kV064 = 0.64f, kV065 = 0.65f, kV066 = 0.66f,
                kV067 = 0.67f, kV068 = 0.68f, kV069 = 0.69f, kV070 = 0.70f;

// RGB 565 from a pixel packed R << 24 | G << 16 | B << 8 | A.
inline uint16_t To565(uint32_t pixel) {
    const uint32_t r = pixel >> 24, g = (pixel >> 16) & 0xFF, b = (pixel >> 8) & 0xFF;
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// A name that is not absolute lies in the program folder's "Levels" folder.
K_String LevelPath(const K_String& name) {
    if (name.IsAbsolutePath()) return name;
    K_String path;
    path.SetToProgramDirectory();
    path += "\\Levels\\";
    path += name;
    return path;
}

} // namespace klevelio_internal

using namespace klevelio_internal;

int LevelMap::ReadHeaderFields(float version) {
    LevelReader r{m_File, m_Path};
    if (!m_Name.Read(m_File)) return r.Refuse("bad level name");
    m_KeyName = m_Name;
    if (!m_Text.Read(m_File)) return r.Refuse("bad description");
    uint32_t words[6];
    if (!m_File.Read(words, 4, 6)) return r.Refuse("short header");
    m_DisplayNameTextId = words[0];
    m_HeaderWord2 = words[1];
    m_PlayerCount = words[2];
    m_SetupSwitch = words[3];
    m_HeaderWord5 = words[4];
    m_HeaderWord6 = words[5];
    if (!m_File.Read(&m_FlagWord, 2, 1)) return r.Refuse("short flag word");
    if (version > kV066) {
        if (!m_File.Read(m_Thumbnail, 2, kThumbnailSize * kThumbnailSize))
            return r.Refuse("short thumbnail");
        return 1;
    }
    for (uint32_t row = 0; row < kThumbnailSize; ++row) {
        uint32_t pixels[kThumbnailSize];
        if (!m_File.Read(pixels, 4, kThumbnailSize)) return r.Refuse("short thumbnail");
        for (uint32_t x = 0; x < kThumbnailSize; ++x)
            m_Thumbnail[row * kThumbnailSize + x] = To565(pixels[x]);
    }
    return 1;
}

int LevelMap::Load(const K_String& name) {
    ReleasePlacements();
    m_Path = LevelPath(name);
    ResetPathingCategories();
    m_Path.GetFileName(m_KeyName, 0);
    m_FogColor = K_Color(0.25f, 0.5f, 0.5f, 0.3f);
    m_FogShadeBase = 0.3f;
    FreeSectorValues();
    m_SpareRecords.Release();
    // The whole file at once: the readers make thousands of small reads, which would each be a
    // system call on a disk file.
    if (!m_File.OpenInMemory(m_Path.GetWide(), nullptr, 0)) {
        K_ReportRefusal(m_Path, "cannot open", -1);
        return 0;
    }
    LevelReader r{m_File, m_Path};
    int result = 0;
    if (r.F32(m_Version, "short version")) {
        const float v = m_Version;
        if (v >= kV049 && v <= kV056)
            result = ReadVersion049();
        else if (v == kV057)
            result = ReadVersion057();
        else if (v == kV058)
            result = ReadVersion058();
        else if (v >= kV059 && v <= kV061)
            result = ReadVersion059();
        else if (v >= kV062 && v <= kV064)
            result = ReadVersion062();
        else if (v == kV065 || v == kV066)
            result = ReadVersion065();
        else if (v >= kV067)
            result = ReadVersion067();
        else
            r.Refuse("no reader for this version");
    }
    m_File.Close();
    return result;
}

int LevelMap::CanOpen(const K_String& name) {
    const K_String path = LevelPath(name);
    K_File file;
    if (!file.Open(path.GetWide())) {
        K_ReportRefusal(path, "cannot open", -1);
        return 0;
    }
    LevelReader r{file, path};
    float version = 0.0f;
    if (!r.F32(version, "short version")) return 0;
    if (!(version >= kV049)) return r.Refuse("no reader for this version");
    return 1;
}

int LevelMap::ReadHeader(const K_String& name) {
    ReleasePlacements();
    m_Path = LevelPath(name);
    if (!m_File.Open(m_Path.GetWide())) {
        K_ReportRefusal(m_Path, "cannot open", -1);
        return 0;
    }
    LevelReader r{m_File, m_Path};
    int result = 0;
    if (r.F32(m_Version, "short version")) {
        // Only the versions that Load reads and that have a header.
        const float v = m_Version;
        if (!(v == kV065 || v == kV066 || v >= kV067))
            r.Refuse("no header in this version");
        else if (ReadHeaderFields(v))
            result = (m_FlagWord & 0x8000) ? 0 : 1;
    }
    m_File.Close();
    return result;
}

int LevelMap::ReadTerrainBlock() {
    LevelReader r{m_File, m_Path};
    uint32_t present;
    if (!r.U32(present, "short terrain flag")) return 0;
    if (!present) return 1;
    SetTerrain(K_New<Terrain>());
    return m_pTerrain->Load(m_File, m_Version);
}

int LevelMap::ReadNameTable() {
    LevelReader r{m_File, m_Path};
    uint32_t size;
    if (!r.U32(size, "short name-table size")) return 0;
    if (!r.Fits(size, 1)) return r.Refuse("name table past the end");
    uint8_t* pBlock = static_cast<uint8_t*>(K_Alloc(size ? size : 1));
    const int read = m_File.Read(pBlock, 1, size);
    // The load goes on whatever the table's own check says: a malformed block leaves it empty.
    if (read && size) m_NameTable.Load(pBlock, size);
    K_Free(pBlock);
    return read ? 1 : r.Refuse("short name table");
}

int LevelMap::ReadPathingBlock(int withSectorValues) {
    LevelReader r{m_File, m_Path};
    uint32_t present, count;
    if (!r.U32(present, "short pathing flag")) return 0;
    if (!present) return 1;
    if (!r.U32(count, "short pathing category count")) return 0;
    // An entry takes at least 29 bytes (empty name, two values, three flags).
    if (!r.Fits(count, 29)) return r.Refuse("pathing category count past the end");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word;
        K_String name;
        float a, b;
        if (!r.U32(word, "short pathing entry")) return 0;
        if (!name.Read(m_File)) return r.Refuse("bad pathing category name");
        if (!r.F32(a, "short pathing entry") || !r.F32(b, "short pathing entry")) return 0;
        const int32_t index = FindPathingCategory(name);
        PathingCategory* pCategory = index >= 0 ? &m_pCategories[index] : nullptr;
        if (pCategory) {
            pCategory->m_SecondValue = a;
            pCategory->m_FirstValue = b;
        }
        // Unknown names (the old climber and horse categories among them) are read into
        // temporaries and dropped.
        if (!r.U32(present, "short bit-array flag")) return 0;
        if (present) {
            K_BitArray dropped;
            K_BitArray* pBits = &dropped;
            if (pCategory) {
                if (!pCategory->m_pBitArray) pCategory->m_pBitArray = K_New<K_BitArray>();
                pBits = pCategory->m_pBitArray;
            }
            if (!pBits->Read(m_File)) return r.Refuse("bad pathing bit array");
        }
        if (!r.U32(present, "short sector-map flag")) return 0;
        if (present) {
            SectorMap dropped;
            SectorMap* pMap = &dropped;
            if (pCategory) {
                if (!pCategory->m_pSectorMap) pCategory->m_pSectorMap = K_New<SectorMap>();
                pMap = pCategory->m_pSectorMap;
            }
            if (!pMap->Load(m_File)) return r.Refuse("bad sector map");
        }
        if (pCategory) pCategory->m_HasSectors = present ? 1 : 0;
        if (!r.U32(present, "short grid flag")) return 0;
        if (present) {
            PassabilityGrid dropped;
            PassabilityGrid* pGrid = &dropped;
            if (pCategory) {
                if (!pCategory->m_pPassabilityGrid)
                    pCategory->m_pPassabilityGrid = K_New<PassabilityGrid>();
                pGrid = pCategory->m_pPassabilityGrid;
            }
            if (!pGrid->Read(m_File)) return r.Refuse("bad passability grid");
        }
    }
    if (!withSectorValues) return 1;
    if (!r.U32(present, "short sector-value flag")) return 0;
    if (!present) return 1;
    if (!r.U32(count, "short sector-value count")) return 0;
    if (!r.Fits(count, 4)) return r.Refuse("sector-value count past the end");
    FreeSectorValues();
    m_pSectorValues = static_cast<float*>(K_Alloc(sizeof(float) * (count ? count : 1)));
    m_SectorValueCount = count;
    if (!m_File.Read(m_pSectorValues, 4, count)) return r.Refuse("short sector values");
    return 1;
}

int LevelMap::ReadCameraPaths() {
    LevelReader r{m_File, m_Path};
    uint32_t present, count;
    if (!r.U32(present, "short camera-path flag")) return 0;
    if (!present) return 1;
    if (!r.U32(count, "short camera-path count")) return 0;
    // A path takes at least its five words, three spline heads and its event count.
    if (!r.Fits(count, 48)) return r.Refuse("camera-path count past the end");
    CameraPathRecord* pPaths = m_CameraPaths.Allocate(count);
    for (uint32_t i = 0; i < count; ++i) {
        CameraPathRecord& path = pPaths[i];
        if (!r.U32(path.m_NameIndex, "short camera path") || !m_File.Read(path.m_PathWords, 4, 4))
            return r.Refuse("short camera path");
        // A spline of another version fails here, as any other bad spline.
        if (!path.m_pPositions->Read(m_File) || !path.m_pRotations->Read(m_File) ||
            !path.m_pTargets->Read(m_File))
            return r.Refuse("bad camera-path spline");
        uint32_t events;
        if (!r.U32(events, "short camera-path event count")) return 0;
        if (!r.Fits(events, 60)) return r.Refuse("camera-path event count past the end");
        path.m_pEvents =
            static_cast<CameraPathEvent*>(K_Alloc(sizeof(CameraPathEvent) * (events ? events : 1)));
        path.m_EventCount = events;
        for (uint32_t e = 0; e < events; ++e) {
            uint8_t bytes[60];
            if (!m_File.Read(bytes, 60, 1)) return r.Refuse("short camera-path event");
            CameraPathEvent& event = path.m_pEvents[e];
            new (&event) CameraPathEvent();
            event.m_NameIndex = klevel::GetU32(bytes);
            event.m_Vector1 = klevel::GetVector3(bytes + 4);
            event.m_Vector2 = klevel::GetVector3(bytes + 16);
            event.m_Rotation = klevel::GetQuaternion(bytes + 28);
            for (uint32_t w = 0; w < 4; ++w) event.m_Words[w] = klevel::GetU32(bytes + 44 + 4 * w);
        }
    }
    return 1;
}

int LevelMap::ReadVersion067() {
    LevelReader r{m_File, m_Path};
    const float v = m_Version;
    if (!ReadHeaderFields(v) || !ReadTerrainBlock()) return 0;
    if (!m_StoredColor1.Read(m_File) || !m_StoredColor2.Read(m_File) ||
        !m_File.Read(m_StoredValues, 4, 3))
        return r.Refuse("short stored colours");
    if (v >= kV068 && !m_FogColor.Read(m_File)) return r.Refuse("short fog colour");
    if (v >= kV070 && !r.F32(m_FogShadeBase, "short fog shade base")) return 0;
    if (!ReadNameTable()) return 0;
    if (!r.OptionalArray(m_Players, "player records") ||
        !r.OptionalArray(m_Units, "unit placements") ||
        !r.OptionalArray(m_Buildings, "building placements") ||
        !r.OptionalArray(m_Objects, "object placements") ||
        !r.OptionalArray(m_StaticObjects, "static-object placements"))
        return 0;
    if (v >= kV070 && !r.OptionalArray(m_MagicObjects, "magic-object placements")) return 0;
    if (!r.OptionalArray(m_Effects, "effect placements") ||
        !r.OptionalArray(m_MapSounds, "map-sound placements") ||
        !r.OptionalArray(m_StaticObjects2, "second static-object list") ||
        !r.OptionalArray(m_PairedObjects, "paired-object placements") ||
        !r.OptionalArray(m_ScriptWaypoints, "script waypoints") ||
        !r.OptionalArray(m_Markers61, "type-61 markers") ||
        !r.OptionalArray(m_SpawnPoints, "spawn points"))
        return 0;
    if (!ReadPathingBlock(1)) return 0;
    if (!r.OptionalArray(m_StartPositions, "start positions") ||
        !r.OptionalArray(m_Markers70, "type-70 markers") ||
        !r.OptionalArray(m_SpareRecords, "spare records") ||
        !r.OptionalArray(m_Lights, "light records") ||
        !r.OptionalArray(m_ForestAlerts, "forest-alert placements") ||
        !r.OptionalArray(m_CameraWaypoints, "camera waypoints"))
        return 0;
    if (v >= kV069 && !ReadCameraPaths()) return 0;
    return 1;
}

// Rows 14-16 and the name table onward, as far as the layouts of 0.59 to 0.66 share them: old
// record sizes (objects and static objects 64 bytes, the second static list 72, paired objects
// 68), no fog-of-war rows and no magic objects; the spawn points' stored size and the rows that
// start at a later version differ per reader.
int LevelMap::ReadOlderBody(uint32_t spawnSize, int sectorValues, int forestAlerts,
                            int cameraWaypoints) {
    LevelReader r{m_File, m_Path};
    if (!ReadOlderPlacements(spawnSize) || !ReadPathingBlock(sectorValues)) return 0;
    if (!r.OptionalArray(m_StartPositions, "start positions") ||
        !r.OptionalArray(m_Markers70, "type-70 markers") ||
        !r.OptionalArray(m_SpareRecords, "spare records") ||
        !r.OptionalArray(m_Lights, "light records"))
        return 0;
    if (forestAlerts && !r.OptionalArray(m_ForestAlerts, "forest-alert placements")) return 0;
    if (cameraWaypoints && !r.OptionalArray(m_CameraWaypoints, "camera waypoints")) return 0;
    return 1;
}

// Rows 14 to 33 of the files before 0.67.
int LevelMap::ReadOlderPlacements(uint32_t spawnSize) {
    LevelReader r{m_File, m_Path};
    if (!m_StoredColor1.Read(m_File) || !m_StoredColor2.Read(m_File) ||
        !m_File.Read(m_StoredValues, 4, 3))
        return r.Refuse("short stored colours");
    if (!ReadNameTable()) return 0;
    if (!r.OptionalArray(m_Players, "player records") ||
        !r.OptionalArray(m_Units, "unit placements") ||
        !r.OptionalArray(m_Buildings, "building placements") ||
        !r.OptionalArray(m_Objects, "object placements", 64) ||
        !r.OptionalArray(m_StaticObjects, "static-object placements", 64) ||
        !r.OptionalArray(m_Effects, "effect placements") ||
        !r.OptionalArray(m_MapSounds, "map-sound placements") ||
        !r.OptionalArray(m_StaticObjects2, "second static-object list", 72) ||
        !r.OptionalArray(m_PairedObjects, "paired-object placements", 68) ||
        !r.OptionalArray(m_ScriptWaypoints, "script waypoints") ||
        !r.OptionalArray(m_Markers61, "type-61 markers") ||
        !r.OptionalArray(m_SpawnPoints, "spawn points", spawnSize))
        return 0;
    // Spawn points stored without their last words get the values newer files hold there.
    for (uint32_t i = 0; i < m_SpawnPoints.m_Count; ++i) {
        SpawnPointRecord& spawn = m_SpawnPoints.m_pRecords[i];
        if (spawnSize <= 28) spawn.m_Word28 = 5;
        if (spawnSize <= 32) spawn.m_Word32 = spawn.m_Word36 = -1;
    }
    return 1;
}

int LevelMap::ReadVersion065() {
    return ReadHeaderFields(m_Version) && ReadTerrainBlock() && ReadOlderBody(40, 1, 1, 1);
}

int LevelMap::ReadVersion062() {
    const float v = m_Version;
    return ReadTerrainBlock() && ReadOlderBody(v == kV062 ? 32 : 40, v >= kV064, 1, 1);
}

int LevelMap::ReadVersion059() {
    const float v = m_Version;
    return ReadTerrainBlock() && ReadOlderBody(28, 0, v >= 0.60f, v >= kV061);
}

// The old pathing layout, entry k of each block belonging to the k-th name of the reader's
// table (4 entries up to 0.57, 5 at 0.58). Counts above K are read as K: the next field is read
// where entry K + 1 would lie. Grids and sector maps are read and dropped: these levels keep
// the empty ones the reset gave them.
struct OldPathing {
    explicit OldPathing(uint32_t k) : m_K(k) {}
    uint32_t m_K;
    uint32_t m_PairCount = 0;
    float m_Pairs[5][2] = {};
    uint32_t m_BitArrayCount = 0;
    K_BitArray m_BitArrays[5];
};

int LevelMap::ReadOldPathingBlocks(OldPathing& old) {
    LevelReader r{m_File, m_Path};
    uint32_t present, count;
    if (!r.U32(present, "short old pathing flag")) return 0;
    if (present) {
        if (!r.U32(count, "short old pathing pair count")) return 0;
        old.m_PairCount = count < old.m_K ? count : old.m_K;
        for (uint32_t k = 0; k < old.m_PairCount; ++k)
            if (!m_File.Read(old.m_Pairs[k], 4, 2)) return r.Refuse("short old pathing pair");
        if (!r.U32(count, "short old grid count")) return 0;
        count = count < old.m_K ? count : old.m_K;
        for (uint32_t k = 0; k < count; ++k) {
            PassabilityGrid dropped;
            if (!dropped.Read(m_File)) return r.Refuse("bad old passability grid");
        }
    }
    if (!r.U32(present, "short old sector-map flag")) return 0;
    if (present) {
        if (!r.U32(count, "short old sector-map count")) return 0;
        count = count < old.m_K ? count : old.m_K;
        for (uint32_t k = 0; k < count; ++k) {
            SectorMap dropped;
            if (!dropped.Load(m_File)) return r.Refuse("bad old sector map");
        }
    }
    return 1;
}

int LevelMap::ReadOldBitArrays(OldPathing& old) {
    LevelReader r{m_File, m_Path};
    uint32_t present, count;
    if (!r.U32(present, "short old bit-array flag")) return 0;
    if (!present) return 1;
    if (!r.U32(count, "short old bit-array count")) return 0;
    old.m_BitArrayCount = count < old.m_K ? count : old.m_K;
    for (uint32_t k = 0; k < old.m_BitArrayCount; ++k)
        if (!old.m_BitArrays[k].Read(m_File)) return r.Refuse("bad old bit array");
    return 1;
}

void LevelMap::MapOldPathingData(const OldPathing& old) {
    static const char* const kNames4[] = {"PATHING_CATEGORY_CLIMBER", "PATHING_CATEGORY_FLOATER",
                                          "PATHING_CATEGORY_HORSE", "PATHING_CATEGORY_WALKER"};
    static const char* const kNames5[] = {"PATHING_CATEGORY_AI", "PATHING_CATEGORY_CLIMBER",
                                          "PATHING_CATEGORY_FLOATER", "PATHING_CATEGORY_HORSE",
                                          "PATHING_CATEGORY_WALKER"};
    for (uint32_t k = 0; k < old.m_K; ++k) {
        K_String name;
        name.SetNarrow(old.m_K == 5 ? kNames5[k] : kNames4[k]);
        const int32_t index = FindPathingCategory(name);
        if (index < 0) continue; // the climber and horse entries leave no trace
        PathingCategory& category = m_pCategories[index];
        category.m_FirstValue = k < old.m_PairCount ? old.m_Pairs[k][0] : 0.0f;
        category.m_SecondValue = k < old.m_PairCount ? old.m_Pairs[k][1] : 0.0f;
        if (!category.m_pBitArray) category.m_pBitArray = K_New<K_BitArray>();
        if (k < old.m_BitArrayCount)
            category.m_pBitArray->CopyFrom(old.m_BitArrays[k]);
        else
            category.m_pBitArray->Free();
    }
}

void LevelMap::BuildDefaultLights(float lightValue, uint32_t lightColor) {
    m_Lights.Release();
    if (!m_pTerrain) return;
    LightRecord* pLights = m_Lights.Allocate(4);
    pLights[0].m_Type = 4;
    pLights[0].m_Group = 1;
    pLights[0].m_Colors[2] = lightColor;
    std::memcpy(&pLights[0].m_Parameters[0], &lightValue, 4);
    // Lights 1, 2, 3 from the terrain's third, first and second stored light.
    const uint32_t source[3] = {2, 0, 1};
    for (uint32_t i = 1; i < 4; ++i) {
        pLights[i].m_Colors[0] = m_pTerrain->m_StoredLightColors[source[i - 1]];
        pLights[i].m_Direction = m_pTerrain->m_StoredLightDirections[source[i - 1]];
        pLights[i].m_Type = 3;
        pLights[i].m_Group = i == 1 ? 1 : 2;
    }
    for (uint32_t i = 0; i < 4; ++i) pLights[i].m_NameIndex = 0xFFFFFFFF;
}

// 0.49 to 0.58: no header, old record sizes and 28-byte spawn points, the old pathing layout.
// The 0.49-0.56 reader takes a light value and colour before the terrain and builds the map
// lights from them; its files end early by version (0.49 after the spawn points, 0.50 after the
// old pathing, 0.51 after the start positions, 0.52 after the type-70 markers, 0.53 after the
// spare records). The 0.57 and 0.58 readers read the lights after the old bit arrays.
int LevelMap::ReadOldLayout(uint32_t k, int withLightWords) {
    LevelReader r{m_File, m_Path};
    const float v = m_Version;
    float lightValue = 0.0f;
    uint32_t lightColor = 0;
    if (withLightWords &&
        (!r.F32(lightValue, "short light value") || !r.U32(lightColor, "short light colour")))
        return 0;
    if (!ReadTerrainBlock()) return 0;
    if (withLightWords) BuildDefaultLights(lightValue, lightColor);
    if (!ReadOlderPlacements(28)) return 0;
    OldPathing old(k);
    if (withLightWords && v < 0.50f) return 1;
    if (!ReadOldPathingBlocks(old)) return 0;
    if (withLightWords && v < 0.51f) return 1;
    if (!r.OptionalArray(m_StartPositions, "start positions")) return 0;
    if (withLightWords && v < 0.52f) return 1;
    if (!r.OptionalArray(m_Markers70, "type-70 markers")) return 0;
    if (withLightWords && v < 0.53f) return 1;
    if (!r.OptionalArray(m_SpareRecords, "spare records")) return 0;
    if (withLightWords && v < 0.54f) return 1;
    if (!ReadOldBitArrays(old)) return 0;
    if (!withLightWords && !r.OptionalArray(m_Lights, "light records")) return 0;
    MapOldPathingData(old);
    return 1;
}

int LevelMap::ReadVersion058() {
    return ReadOldLayout(5, 0);
}

int LevelMap::ReadVersion057() {
    return ReadOldLayout(4, 0);
}

int LevelMap::ReadVersion049() {
    return ReadOldLayout(4, 1);
}
