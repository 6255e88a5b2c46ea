// The level's terrain section and the texture-set file. Everything read here is simulation
// state except the tile texture names, which go to the presentation side's hook.
#include "k_standard/K_Crc32.h"
#include "k_standard/K_Decompress.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_SortedStringTable.h"
#include "world/LevelRecords.h"
#include "world/Terrain.h"

namespace kterrainio_internal {

// The pointer itself is kept, not a copy of the struct, so the hooks must stay alive for as long
// as levels are loaded. Null means no tile textures and no after-load call.
const TerrainPresentationHooks* g_pTerrainHooks = nullptr;

// Lets a loader report a failed read and return 0 in one expression. The number reads and Skip
// give 1 on success and 0 after a refusal, so several can be chained with ||. It holds the file by
// reference and must not outlive it.
struct SectionReader {
    K_File& m_File;
    K_String m_Source;

    explicit SectionReader(K_File& file) : m_File(file) {
        if (!file.GetPath(m_Source)) m_Source.SetNarrow("terrain section");
    }
    // Gives back 0 so that a caller can end with it directly. The reported offset is where the
    // file stands after the failed step, not where that step began.
    int Refuse(const char* check) {
        K_ReportRefusal(m_Source, check, m_File.Tell());
        return 0;
    }
    // A position at or past the end gives 0; a negative difference cast to unsigned would look
    // like a huge remainder and defeat the size checks in Load and ReadTextureSet.
    uint64_t Left() const {
        const int64_t left = m_File.GetSize() - m_File.Tell();
        return left > 0 ? uint64_t(left) : 0;
    }
    int U32(uint32_t& v, const char* what) { return m_File.Read(&v, 4, 1) ? 1 : Refuse(what); }
    int F32(float& v, const char* what) { return m_File.Read(&v, 4, 1) ? 1 : Refuse(what); }
    int Skip(uint32_t bytes, const char* what) {
        if (bytes > Left()) return Refuse(what);
        return m_File.SeekRelative(bytes) ? 1 : Refuse(what);
    }
};

} // namespace kterrainio_internal

using namespace kterrainio_internal;
using namespace klevel;

void Terrain::SetPresentationHooks(const TerrainPresentationHooks* pHooks) {
    g_pTerrainHooks = pHooks;
}

// Reads the section strictly in file order, with version deciding which fields exist and how wide
// they are; one field too many or too few shifts all that follows. Settings come first, then
// Create makes the grid, then the records fill it, and only then do the texture set, the
// after-load hook and the patch rebuild run, so they see finished vertices. Returns 1, or 0 after
// a refusal.
int Terrain::Load(K_File& file, float version) {
    SectionReader r(file);
    // Everything a section may leave out starts from the constructor's values, so that no
    // setting of a level loaded before survives into this one.
    Release();
    // The weather values are in the section only from 0.66 and the precipitation from 0.7, so
    // older levels run on these numbers. The climate is not in the section at all: ReadTextureSet
    // fills it in, and without a texture set it stays -1.
    m_DetailVariant = 0;
    m_Climate = -1;
    m_RainLevel = 1.0f;
    m_WeatherValue1 = 100.0f, m_WeatherValue2 = 10.0f, m_WeatherValue3 = 0.0f;
    m_WeatherValue4 = 100.0f;
    m_Precipitation = 0;

    // Tile texture names, referenced by index from the vertex records.
    uint32_t nameBlockSize;
    if (!r.U32(nameBlockSize, "short tile name table size")) return 0;
    // Tested before the allocation, so that a corrupt size cannot ask for up to 4 GB.
    if (nameBlockSize > r.Left()) return r.Refuse("tile name table larger than the file");
    K_SortedStringTable tileNames;
    {
        uint8_t* pBlock = static_cast<uint8_t*>(K_Alloc(nameBlockSize ? nameBlockSize : 1));
        const int read = file.Read(pBlock, 1, nameBlockSize);
        if (read && nameBlockSize) tileNames.Load(pBlock, nameBlockSize);
        K_Free(pBlock);
        if (!read) return r.Refuse("short tile name table");
    }

    uint32_t hasTextureSet;
    if (!r.U32(hasTextureSet, "short texture-set flag")) return 0;
    if (hasTextureSet) {
        if (!m_TextureSetName.Read(file)) return r.Refuse("bad texture-set name");
        if (!r.U32(m_DetailVariant, "short detail variant")) return 0;
    }

    // The terrain's own lights: kept as read (the oldest levels build their map lights from
    // them); below 0.56 one direction for all three and no colours.
    if (version >= 0.56f) {
        float directions[9];
        if (file.Read(directions, 4, 9) != 1) return r.Refuse("short light directions");
        for (uint32_t i = 0; i < 3; ++i)
            m_StoredLightDirections[i].Set(directions[3 * i], directions[3 * i + 1],
                                           directions[3 * i + 2]);
        if (file.Read(m_StoredLightColors, 4, 3) != 1) return r.Refuse("short light colours");
    } else {
        float direction[3];
        if (file.Read(direction, 4, 3) != 1) return r.Refuse("short light direction");
        for (K_Vector3& d : m_StoredLightDirections)
            d.Set(direction[0], direction[1], direction[2]);
        for (uint32_t& c : m_StoredLightColors) c = 0;
    }
    // The word is passed over unused; without the skip the water-level flag would be read from it.
    if (version < 0.38f && !r.Skip(4, "short word")) return 0;

    uint32_t hasWaterLevels;
    if (!r.U32(hasWaterLevels, "short water-level flag")) return 0;
    if (hasWaterLevels) {
        uint32_t count;
        if (!r.U32(count, "short water-level count")) return 0;
        // The product is taken in 64 bits: a count of 0x20000000 times 8 wraps to 0 in 32 bits and
        // would pass the test.
        if (uint64_t(count) * 8 > r.Left()) return r.Refuse("water-level count past the end");
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t record[8];
            if (!file.Read(record, 8, 1)) return r.Refuse("short water level");
            m_WaterLevels.AddTail(WaterLevel{GetU32(record), GetF32(record + 4)});
        }
    }
    // Levels below 0.46 store a whole number. Read as a float, the integer 1 would come out as
    // about 1.4e-45, which is next to no rain.
    if (version >= 0.46f) {
        if (!r.F32(m_RainLevel, "short rain level")) return 0;
    } else {
        uint32_t rain;
        if (!r.U32(rain, "short rain level")) return 0;
        m_RainLevel = float(rain);
    }
    if (version >= 0.66f) {
        if (!r.F32(m_WeatherValue1, "short weather") || !r.F32(m_WeatherValue2, "short weather") ||
            !r.F32(m_WeatherValue3, "short weather") || !r.F32(m_WeatherValue4, "short weather"))
            return 0;
    }
    // The negated test also catches NaN, which would slip through a plain "less than 0" and the
    // upper limit alike.
    if (!(m_RainLevel >= 0.0f)) m_RainLevel = 0.0f;
    if (m_RainLevel > 100.0f) m_RainLevel = 100.0f;
    if (version >= 0.33f) {
        if (!r.F32(m_CloudDirection.x, "short cloud direction") ||
            !r.F32(m_CloudDirection.y, "short cloud direction") ||
            !r.F32(m_CloudDirection.z, "short cloud direction"))
            return 0;
    } else {
        m_CloudDirection.Set(1.0f, 1.0f, 0.0f);
    }
    // Both branches meet here, so the default for old levels becomes about (0.707, 0.707, 0).
    m_CloudDirection.Normalize();
    if (version >= 0.7f && !r.U32(m_Precipitation, "short precipitation")) return 0;
    if (version >= 0.4f && !r.Skip(8, "short words")) return 0;

    uint32_t verticesX, verticesY;
    if (!r.U32(verticesX, "short vertex columns") || !r.U32(verticesY, "short vertex rows"))
        return 0;
    // -1 means no pattern and stays for levels below 0.35. From there up to 0.47 the index is read
    // only to keep the file position right; above 0.47 it is looked up among the tile names, and
    // an index without an entry leaves the name empty.
    int32_t waterPatternIndex = -1;
    if (version >= 0.35f) {
        uint32_t index;
        if (!r.U32(index, "short water pattern index")) return 0;
        waterPatternIndex = int32_t(index);
        if (version <= 0.46f && !r.Skip(4, "short word")) return 0;
    }
    m_WaterPatternName = K_String();
    if (waterPatternIndex != -1 && version > 0.47f && tileNames.GetAt(uint32_t(waterPatternIndex)))
        m_WaterPatternName = *tileNames.GetAt(uint32_t(waterPatternIndex));

    // Create makes the grid only: what was read above stays. It sets the default light colours,
    // which the stored ones replace.
    if (verticesX < kTerrainMinCells + 1 || verticesX > kTerrainMaxCells + 1 ||
        verticesY < kTerrainMinCells + 1 || verticesY > kTerrainMaxCells + 1)
        return r.Refuse("terrain size outside 2..256 cells");
    // The file counts vertices but Create takes cells: 65 by 65 vertices make 64 by 64 cells. The
    // size test before it also bounds the products below: 257 * 257 * 25 is 1,651,225 bytes, far
    // from overflowing 32 bits.
    if (!Create(verticesX - 1, verticesY - 1)) return r.Refuse("terrain not created");
    if (version >= 0.56f) {
        m_LightColor1 = K_Color(m_StoredLightColors[0]);
        m_LightColor2 = K_Color(m_StoredLightColors[1]);
    }

    // The vertex block: stored when both sizes are equal, else imploded; either way it must
    // hold exactly one record per vertex and match its CRC.
    uint8_t head[K_COMPRESSED_HEAD_SIZE];
    if (!file.Read(head, 1, sizeof head)) return r.Refuse("short vertex block head");
    K_CompressedHead blockHead;
    K_ReadCompressedHead(head, sizeof head, &blockHead);
    // Version 0.66 itself still has the 25-byte record. A grid of 65 by 65 vertices must unpack to
    // 4225 * 21 = 88,725 bytes in the newer form and 105,625 in the older.
    const uint32_t recordSize = version > 0.66f ? 21 : 25;
    const uint32_t vertexCount = verticesX * verticesY;
    if (blockHead.unpackedSize != vertexCount * recordSize)
        return r.Refuse("vertex block size is not one record per vertex");
    if (blockHead.packedSize > r.Left()) return r.Refuse("vertex block past the end");
    uint8_t* pPacked =
        static_cast<uint8_t*>(K_Alloc(blockHead.packedSize ? blockHead.packedSize : 1));
    uint8_t* pRecords = static_cast<uint8_t*>(K_Alloc(blockHead.unpackedSize));
    // A short read stops the chain before K_Decompress sees a partly filled buffer. The packed
    // bytes are of no use after this, so they are freed before the outcome is tested.
    int ok = file.Read(pPacked, 1, blockHead.packedSize) &&
             K_Decompress(pPacked, blockHead.packedSize, pRecords, blockHead.unpackedSize,
                          blockHead) == blockHead.unpackedSize;
    K_Free(pPacked);
    if (!ok) {
        K_Free(pRecords);
        Release();
        return r.Refuse("bad vertex block");
    }

    K_Texture** ppTextures = nullptr;
    const uint32_t nameCount = tileNames.GetCount();
    // Textures are fetched once per name, not per vertex, so vertices with the same tile index
    // share one pointer. Without the hook or without names the array stays null and the vertices
    // get no tile texture.
    if (g_pTerrainHooks && g_pTerrainHooks->pLoadTileTexture && nameCount) {
        ppTextures = static_cast<K_Texture**>(K_AllocZeroed(nameCount, sizeof(K_Texture*)));
        for (uint32_t i = 0; i < nameCount; ++i)
            ppTextures[i] = g_pTerrainHooks->pLoadTileTexture(*tileNames.GetAt(i));
    }
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const uint8_t* p = pRecords + size_t(i) * recordSize;
        TerrainVertex& v = m_pVertices[i];
        int32_t tile;
        v.m_Height = GetF32(p);
        if (recordSize == 21) {
            // p[5] lands in bits 16..23, p[4] in 8..15 and p[6] in 0..7: the bytes 0x22, 0x11,
            // 0x33 give 0x112233, with the top byte 0.
            v.m_Color = (uint32_t(p[4]) | uint32_t(p[5]) << 8) << 8 | p[6];
            v.m_DirectShade = p[7];
            v.m_AmbientShade = p[8];
            m_pGroundTextureIndex[i] = p[9];
            tile = int32_t(GetU32(p + 10));
            v.m_WaterRegion = GetU32(p + 14);
            const uint32_t q = uint32_t(p[18]) | uint32_t(p[19]) << 8;
            const uint32_t flagByte = p[20];
            // Rebuilds the 32-bit flags from three bytes: the low two bits stay, q fills bits
            // 12..27, and bits 2 and 3 of the flag byte move to 30 and 31. With q = 0x0102 and a
            // flag byte of 0x0D the result is 0xC0102001.
            v.m_Flags = (flagByte & 3) | q << 12 | ((flagByte >> 2) & 3) << 30;
        } else {
            v.m_Color = GetU32(p + 4);
            v.m_DirectShade = p[8];
            v.m_AmbientShade = p[9];
            m_pGroundTextureIndex[i] = p[12];
            tile = int32_t(GetU32(p + 13));
            v.m_WaterRegion = GetU32(p + 17);
            v.m_Flags = GetU32(p + 21);
        }
        // An index outside the name table has no texture.
        v.m_pTileTexture =
            ppTextures && tile >= 0 && uint32_t(tile) < nameCount ? ppTextures[tile] : nullptr;
    }
    K_Free(ppTextures);
    K_Free(pRecords);

    // A set that cannot be opened or read does not fail the level; the ground types are then left
    // empty.
    if (hasTextureSet) LoadTextureSet();
    // The name table is local to this call, so the hook must copy whatever it wants to keep.
    if (g_pTerrainHooks && g_pTerrainHooks->pAfterLoad)
        g_pTerrainHooks->pAfterLoad(*this, tileNames);
    // One full rebuild: a water-mesh rebuild before it would be redone by it to the same state.
    RebuildAllPatches(1, 1);
    return 1;
}

// Clears before opening, so that a missing file does not leave the ground types of the set loaded
// before.
int Terrain::LoadTextureSet() {
    ClearGroundTypes();
    K_String path;
    path.SetToProgramDirectory();
    path += "\\Terrain\\";
    path += m_TextureSetName;
    if (!m_TextureSetName.HasExtension()) path += ".tts";
    K_File file;
    if (!file.Open(path.GetWide())) return 0;
    return ReadTextureSet(file);
}

int Terrain::ReadTextureSet(K_File& file) {
    SectionReader r(file);
    ClearGroundTypes();
    uint32_t unused, count;
    K_String text;
    // This word and the text further down are read only to move the file on; their values are not
    // used.
    if (!r.U32(unused, "short texture set")) return 0;
    uint32_t climate;
    if (!r.U32(climate, "short climate")) return 0;
    m_Climate = int32_t(climate);
    if (!text.Read(file)) return r.Refuse("bad texture-set text");
    if (!r.U32(count, "short entry count")) return 0;
    // An entry takes at least 19 bytes (two empty strings, index, type, colour).
    if (uint64_t(count) * 19 > r.Left()) return r.Refuse("entry count past the end");
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t index;
        uint32_t type, colour;
        if (!text.Read(file) || !file.Read(&index, 1, 1) || !text.Read(file) ||
            !file.Read(&type, 4, 1) || !file.Read(&colour, 4, 1)) {
            // Entries added before the short one go too, so a refused set leaves no partial list.
            ClearGroundTypes();
            return r.Refuse("short texture-set entry");
        }
        // Ground types are 0..6: an entry with any other would hand the simulation a type no
        // table has a row for; it is dropped.
        if (type >= kGroundTypeCount) continue;
        AddGroundTypeEntry(GroundTypeEntry{index, int32_t(type), K_Color(colour)});
    }
    return 1;
}

// Below a globalLod of 2 the last two characters of the stem are replaced by 00: "grass03.tga"
// becomes "grass00.tga". From 2 up, or when the stem has fewer than two characters, the name comes
// back unchanged.
void Terrain::GetTileTextureName(const K_String& name, uint32_t globalLod, K_String& out) {
    out = name;
    if (globalLod >= 2) return;
    K_String stem = name;
    stem.RemoveExtension();
    const uint32_t length = stem.GetLength();
    if (length < 2) return;
    stem.Remove(int(length - 2), 2);
    stem += "00.tga";
    out = stem;
}

void Terrain::GetArchivePath(K_String& out) const {
    out.SetToProgramDirectory();
    out += "\\Terrain\\";
    out += m_TextureSetName;
    static const char* const kSuffixes[4] = {"", "_LOW", "_MEDIUM", "_HIGH"};
    // A variant of 4 or more, which the level file can hold, falls back to no suffix instead of
    // indexing past the table.
    out += kSuffixes[m_DetailVariant < 4 ? m_DetailVariant : 0];
    out.DefaultExtension(u"V2E");
}
