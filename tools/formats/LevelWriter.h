#pragma once
// Writes level files of version 0.59 and later as the level loader reads them, from a source
// that holds every stored field (words the game does not interpret included), and texture-set
// files. Records are encoded by the same definitions the loader decodes with. Used by the tests
// for their fixtures and by the data tool.
#include "world/LevelRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// A block's presence word: the game reads any word but 0 as present, so the word is kept as
// stored (1 is what the writer makes).
template <typename T> struct LevelSourceArray {
    uint32_t present = 0;
    std::vector<T> records;
};

// Stored forms the game reads but the writer does not make, kept so that a level another writer
// made dumps and builds back to its bytes.
// A text not in the writer's form (wide, its size 0 when empty): its form byte (the game reads
// any but 0 as narrow text) and its stored units or bytes, terminator included.
struct StoredText {
    bool kept = false;
    uint8_t form = 0;
    std::vector<uint8_t> bytes;
};
// A bit array's words beyond its bits: the set-bit count as stored when it is not the number of
// bits set (the game takes any count up to the bit count), and bits set past the last bit in the
// last word.
struct StoredBits {
    bool keepSetCount = false;
    uint32_t setCount = 0;
    uint32_t pastEnd = 0;
};

struct TerrainVertexSource {
    float height = 0.0f;
    uint32_t color = 0xFFFFFF;
    uint8_t directShade = 0xFF;
    uint8_t ambientShade = 0xFF;
    uint8_t groundTextureIndex = 0;
    int32_t tileNameIndex = -1;
    uint32_t waterRegion = 0;
    // In the 21-byte form (after 0.66) only bits 0-1, 12-27 and 30-31 are stored.
    uint32_t flags = 0x066FF000;
    // Bits the record stores and the game does not read: the high four bits of the 21-byte
    // form's last byte, the high half of the 25-byte form's shade word.
    uint32_t spareBits = 0;
};

struct TerrainSource {
    std::vector<std::u16string> tileNames;
    // The tile name table's block as stored when the names do not give it back (the game reads
    // any block, an empty or malformed one as no names).
    bool tileNamesKept = false;
    std::vector<uint8_t> tileNamesBlock;
    uint32_t hasTextureSet = 0;
    std::u16string textureSetName;
    StoredText textureSetNameStored;
    uint32_t detailVariant = 0;
    float lightDirections[9] = {};
    uint32_t lightColors[3] = {0xFFBFBFBF, 0xFF404040, 0xFF000000};
    uint32_t hasWaterLevels = 0;
    std::vector<std::pair<uint32_t, float>> waterLevels;
    float rainLevel = 1.0f;
    float weather[4] = {100.0f, 10.0f, 0.0f, 100.0f};
    float cloudDirection[3] = {1.0f, 1.0f, 0.0f};
    uint32_t precipitation = 0;
    uint32_t words[2] = {};
    uint32_t verticesX = 3, verticesY = 3;
    int32_t waterPatternIndex = -1;
    std::vector<TerrainVertexSource> vertices; // verticesX x verticesY, rows first
    bool implode = true;                       // else stored
};

struct PathingEntrySource {
    uint32_t word = 0;
    std::u16string name;
    StoredText nameStored;
    float a = 0.0f, b = 0.0f;
    uint32_t hasBits = 0;
    std::vector<bool> bits;
    StoredBits bitsStored;
    uint32_t hasSectorMap = 0;
    std::vector<uint8_t> sectorMapBlock; // as WriteSectorMapBlock makes it
    uint32_t hasGrid = 0;
    uint32_t gridWidth = 0, gridHeight = 0;
    std::vector<bool> gridCells; // x + y x width
    StoredBits gridStored;
};

struct CameraPathEventSource {
    uint32_t nameIndex = 0;
    float vector1[3] = {}, vector2[3] = {};
    float rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f}; // w, x, y, z
    uint32_t words[4] = {};
};

struct CameraPathSource {
    uint32_t nameIndex = 0;
    uint32_t pathWords[4] = {};
    std::vector<uint8_t> splines; // the three splines' stored forms, one after the other
    std::vector<CameraPathEventSource> events;
};

struct LevelSource {
    float version = 0.70f;
    std::u16string name, text;
    StoredText nameStored, textStored;
    uint32_t headerWords[6] = {0, 0, 2, 0, 0, 1};
    uint16_t flagWord = 0;
    std::vector<uint16_t> thumbnail;   // 128 x 128 RGB 565 (after 0.66); zeros when empty
    std::vector<uint32_t> thumbnail32; // 0.65 and 0.66: R << 24 | G << 16 | B << 8 | A
    uint32_t hasTerrain = 1;
    TerrainSource terrain;
    uint32_t storedColors[2] = {0xFFFFFFFF, 0xFF26805F};
    uint32_t storedValues[3] = {0, 4, 32};
    uint32_t fogColor = 0x4C408080;
    float fogShadeBase = 0.3f;
    std::vector<std::u16string> names; // the name table, in index order
    bool namesKept = false;             // as the terrain's tile names
    std::vector<uint8_t> namesBlock;
    LevelSourceArray<PlayerSetupRecord> players;
    LevelSourceArray<PlacementRecord> units, buildings;
    LevelSourceArray<ScaledPlacementRecord> objects, staticObjects;
    LevelSourceArray<MagicPlacementRecord> magicObjects;
    LevelSourceArray<ScaledPlacementRecord> effects;
    LevelSourceArray<PlacementRecord> mapSounds;
    LevelSourceArray<StaticObject2Record> staticObjects2;
    LevelSourceArray<PairedObjectRecord> pairedObjects;
    LevelSourceArray<ScriptWaypointRecord> scriptWaypoints;
    LevelSourceArray<Marker61Record> markers61;
    LevelSourceArray<SpawnPointRecord> spawnPoints;
    uint32_t hasPathing = 0;
    std::vector<PathingEntrySource> pathing;
    uint32_t hasSectorValues = 0;
    std::vector<float> sectorValues;
    LevelSourceArray<StartPositionRecord> startPositions;
    LevelSourceArray<Marker70Record> markers70;
    LevelSourceArray<SpareRecord> spareRecords;
    LevelSourceArray<LightRecord> lights;
    LevelSourceArray<PlacementRecord> forestAlerts;
    LevelSourceArray<CameraWaypointRecord> cameraWaypoints;
    uint32_t hasCameraPaths = 0;
    std::vector<CameraPathSource> cameraPaths;

    // Before 0.57: a light value and colour in front of the terrain flag.
    float oldLightValue = 0.0f;
    uint32_t oldLightColor = 0;
    // Before 0.59, the old pathing layout. The pair count is written as given (a reader takes
    // at most 4 or 5), then the pairs as listed.
    uint32_t oldPairsPresent = 0;
    uint32_t oldPairCount = 0;
    std::vector<std::pair<float, float>> oldPairs;
    struct OldGrid {
        uint32_t width = 0, height = 0;
        std::vector<bool> cells;
        StoredBits stored;
    };
    std::vector<OldGrid> oldGrids;
    uint32_t oldSectorMapsPresent = 0;
    std::vector<std::vector<uint8_t>> oldSectorMaps;
    uint32_t oldBitArraysPresent = 0;
    std::vector<std::vector<bool>> oldBitArrays;
    std::vector<StoredBits> oldBitArraysStored; // by index; none past its end
    // The grid, sector-map and bit-array counts as stored when above the entries listed (a
    // reader takes at most 4 or 5 entries); else 0, and the entries' number is written.
    uint32_t oldGridCount = 0, oldSectorMapCount = 0, oldBitArrayCount = 0;
};

// The whole file in the layout of its version (0.49 and later); empty below 0.49. Fields a
// version does not store are left out, and files of 0.49 to 0.53 end where those versions end.
std::vector<uint8_t> BuildLevelFile(const LevelSource& source);

// The terrain section alone, in the layout of the given level version (0.49 and later).
std::vector<uint8_t> BuildTerrainSection(const TerrainSource& terrain, float version);

struct TextureSetEntrySource {
    std::u16string name1;
    uint8_t textureIndex = 0;
    std::u16string name2;
    int32_t groundType = 0;
    uint32_t minimapColor = 0xFF000000;
};

struct TextureSetSource {
    uint32_t word = 0;
    int32_t climate = -1;
    std::u16string text;
    std::vector<TextureSetEntrySource> entries;
};

std::vector<uint8_t> BuildTextureSet(const TextureSetSource& source);

// The sorted-string-table block: u32 count, u32 byte size of the strings, the strings as
// zero-terminated UTF-16.
std::vector<uint8_t> BuildNameTableBlock(const std::vector<std::u16string>& names);
