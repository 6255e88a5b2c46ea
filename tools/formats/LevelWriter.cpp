/*
 * Serialises a LevelSource into the binary level format by appending each field to one growing
 * byte buffer. The layout has no section tags or offsets, so the order of the write calls is the
 * format, and the version decides which fields exist and how wide some records are. BuildLevelFile
 * refuses versions below 0.49, hands those below 0.59 to BuildOldLevelFile and writes the rest
 * itself; both share the terrain section and name table builders. Where the source kept a part's
 * original bytes, these are written in place of a rebuilt form. BuildTextureSet uses the same
 * buffer for a separate, unversioned layout.
 */
#include "formats/LevelWriter.h"

#include "formats/DclImplode.h"
#include "k_standard/K_Crc32.h"

#include <algorithm>
#include <bit>

namespace level_writer {

// Numbers go out low byte first whatever the host's byte order, and nothing is padded or aligned:
// U32(0x11223344) appends 44 33 22 11.
struct Bytes {
    std::vector<uint8_t> out;

    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void Raw(const std::vector<uint8_t>& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // The engine string's stored form: wide (form 0), size in units with the terminator; a
    // kept form as stored.
    void String(const std::u16string& text, const StoredText& stored = StoredText()) {
        // The size counts bytes for a nonzero form but 16-bit units for form 0, so six kept bytes
        // give 6 in the first case and 3 in the second. The text argument is ignored here.
        if (stored.kept) {
            U8(stored.form);
            U32(uint32_t(stored.form ? stored.bytes.size() : stored.bytes.size() / 2));
            Raw(stored.bytes);
            return;
        }
        U8(0);
        // An empty text is size 0 with no terminator, not size 1. By contrast "ab" is stored as
        // size 3 followed by six bytes.
        if (text.empty()) {
            U32(0);
            return;
        }
        U32(uint32_t(text.size() + 1));
        for (char16_t unit : text) U16(unit);
        U16(0);
    }
    // K_BitArray's stored form: set-bit count, bit count, bit count / 32 + 1 words.
    void BitArray(const std::vector<bool>& bits, const StoredBits& stored = StoredBits()) {
        // The extra word is there even when the bits fill whole words: 0 bits take one word, 31
        // take one, 32 take two. So words.back() below is always valid.
        std::vector<uint32_t> words(bits.size() / 32 + 1, 0);
        uint32_t set = 0;
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) words[i / 32] |= 1u << (i % 32), ++set;
        // Merged after counting, so these bits do not enter the set count. They belong at or above
        // position bits.size() % 32 of the last word; lower ones would turn on real bits.
        words.back() |= stored.pastEnd;
        U32(stored.keepSetCount ? stored.setCount : set);
        U32(uint32_t(bits.size()));
        for (uint32_t w : words) U32(w);
    }
    // Older files store some records larger (zeros past today's fields) or smaller (cut).
    template <typename T>
    void Array(const LevelSourceArray<T>& array, uint32_t storedSize = T::kSize) {
        // The presence word goes out with its own value, not as 0 or 1. When it is 0 no record
        // count follows, which differs from a present array with count 0.
        U32(array.present);
        if (!array.present) return;
        U32(uint32_t(array.records.size()));
        for (const T& record : array.records) {
            // Zeroed for each record so that a storedSize beyond what Encode fills yields zeros,
            // not leftovers. Both the encoded record and storedSize must fit in 128 bytes.
            uint8_t bytes[128] = {};
            record.Encode(bytes);
            out.insert(out.end(), bytes, bytes + storedSize);
        }
    }
};

} // namespace level_writer


// Holds the name count, the byte size of the strings, then the zero-terminated strings. For "ab"
// and "c" the strings take 6 + 4 = 10 bytes and the block 18. Order and duplicates are kept, so
// positions in the list stay valid as indices. The block's own total size is not included; the
// callers write it in front.
std::vector<uint8_t> BuildNameTableBlock(const std::vector<std::u16string>& names) {
    level_writer::Bytes strings;
    for (const std::u16string& name : names) {
        for (char16_t unit : name) strings.U16(unit);
        strings.U16(0);
    }
    level_writer::Bytes block;
    block.U32(uint32_t(names.size()));
    block.U32(uint32_t(strings.out.size()));
    block.Raw(strings.out);
    return block.out;
}

std::vector<uint8_t> BuildTerrainSection(const TerrainSource& t, float version) {
    level_writer::Bytes b;
    const std::vector<uint8_t> names = t.tileNamesKept ? t.tileNamesBlock : BuildNameTableBlock(t.tileNames);
    b.U32(uint32_t(names.size()));
    b.Raw(names);
    b.U32(t.hasTextureSet);
    if (t.hasTextureSet) {
        b.String(t.textureSetName, t.textureSetNameStored);
        b.U32(t.detailVariant);
    }
    if (version >= 0.56f) {
        for (float d : t.lightDirections) b.F32(d);
        for (uint32_t c : t.lightColors) b.U32(c);
    } else {
        for (int i = 0; i < 3; ++i) b.F32(t.lightDirections[i]); // one direction, no colours
    }
    b.U32(t.hasWaterLevels);
    if (t.hasWaterLevels) {
        b.U32(uint32_t(t.waterLevels.size()));
        for (const auto& level : t.waterLevels) b.U32(level.first), b.F32(level.second);
    }
    b.F32(t.rainLevel);
    if (version >= 0.66f)
        for (float w : t.weather) b.F32(w);
    for (float c : t.cloudDirection) b.F32(c);
    // The f suffix on these limits matters: 0.7f is slightly below the double 0.7, so comparing a
    // float version of 0.7 with an unsuffixed 0.7 would drop the field.
    if (version >= 0.7f) b.U32(t.precipitation);
    b.U32(t.words[0]);
    b.U32(t.words[1]);
    b.U32(t.verticesX);
    b.U32(t.verticesY);
    b.U32(uint32_t(t.waterPatternIndex));

    // 21-byte records: the colour as u16 high part and a byte, the flags as u16 q (bits 12-27)
    // and a byte p (bits 0-1, and 30-31 in its bits 2-3).
    level_writer::Bytes records;
    for (const TerrainVertexSource& v : t.vertices) {
        if (version <= 0.66f) {
            // 25-byte records up to 0.66: whole words for the colour, shades and flags.
            records.F32(v.height);
            records.U32(v.color);
            // The direct shade takes bits 0-7, the ambient shade bits 8-15, and the spare bits
            // start at 16.
            records.U32(uint32_t(v.directShade) | uint32_t(v.ambientShade) << 8 | v.spareBits << 16);
            records.U8(v.groundTextureIndex);
            records.U32(uint32_t(v.tileNameIndex));
            records.U32(v.waterRegion);
            records.U32(v.flags);
            continue;
        }
        records.F32(v.height);
        // Only the low 24 bits of the colour survive: 0xFF123456 is stored as the u16 0x1234 and
        // the byte 0x56.
        records.U16(uint16_t(v.color >> 8));
        records.U8(uint8_t(v.color));
        records.U8(v.directShade);
        records.U8(v.ambientShade);
        records.U8(v.groundTextureIndex);
        records.U32(uint32_t(v.tileNameIndex));
        records.U32(v.waterRegion);
        // Flag bits 2-11 and 28-29 have no place in this record. For example, 0xC0005003 gives q =
        // 0x0005 and p = 0x0F, with the spare bits added from bit 4 of p.
        records.U16(uint16_t(v.flags >> 12));
        records.U8(uint8_t((v.flags & 3) | ((v.flags >> 30) & 3) << 2 | v.spareBits << 4));
    }
    std::vector<uint8_t> block;
    const std::vector<uint8_t>& data = records.out;
    // Compression is tried only when asked for and when there are vertices. If it fails, the
    // stored form replaces the block, so the section is still complete; with no vertices that form
    // is just its 12-byte header.
    if (!t.implode || data.empty() ||
        !DclMakeCompressedBlock(data.data(), data.size(), DclLiteralMode::Binary,
                                DclDictionaryBitsFor(data.size()), block)) {
        // Stored: both sizes equal, the CRC, then the bytes as they are.
        level_writer::Bytes stored;
        stored.U32(uint32_t(data.size()));
        stored.U32(uint32_t(data.size()));
        stored.U32(K_Crc32(data.data(), data.size()));
        stored.Raw(data);
        block = stored.out;
    }
    b.Raw(block);
    return b.out;
}

namespace level_writer {

// Each entry's bits, sector map and grid follow their own presence word, in that order. The
// sectorValues argument tells whether this version has the list after the entries.
void Pathing(Bytes& b, const LevelSource& s, bool sectorValues) {
    b.U32(s.hasPathing);
    // Without pathing, the sector value list and its presence word are left out too, whatever the
    // version.
    if (!s.hasPathing) return;
    b.U32(uint32_t(s.pathing.size()));
    for (const PathingEntrySource& e : s.pathing) {
        b.U32(e.word);
        b.String(e.name, e.nameStored);
        b.F32(e.a);
        b.F32(e.b);
        b.U32(e.hasBits);
        if (e.hasBits) b.BitArray(e.bits, e.bitsStored);
        b.U32(e.hasSectorMap);
        // No length is written before the block, so it must already be in its complete file form.
        if (e.hasSectorMap) b.Raw(e.sectorMapBlock);
        b.U32(e.hasGrid);
        if (e.hasGrid) {
            b.U32(e.gridWidth);
            b.U32(e.gridHeight);
            b.BitArray(e.gridCells, e.gridStored);
        }
    }
    if (!sectorValues) return;
    b.U32(s.hasSectorValues);
    if (s.hasSectorValues) {
        b.U32(uint32_t(s.sectorValues.size()));
        for (float f : s.sectorValues) b.F32(f);
    }
}

} // namespace level_writer

namespace level_writer {

// Covers versions 0.49 up to but not including 0.59. The tail grew with the versions, so each
// early return ends the file where that version stopped: 0.51 passes the first two checks, writes
// the start positions and returns before markers70.
std::vector<uint8_t> BuildOldLevelFile(const LevelSource& s) {
    const float v = s.version;
    // The limit is inclusive: a 0.56 file has the two light words and no lights array at the end,
    // while 0.57 has the reverse.
    const bool withLightWords = v <= 0.56f;
    Bytes b;
    b.F32(v);
    if (withLightWords) {
        b.F32(s.oldLightValue);
        b.U32(s.oldLightColor);
    }
    b.U32(s.hasTerrain);
    if (s.hasTerrain) b.Raw(BuildTerrainSection(s.terrain, v));
    b.U32(s.storedColors[0]);
    b.U32(s.storedColors[1]);
    for (uint32_t w : s.storedValues) b.U32(w);
    const std::vector<uint8_t> names = s.namesKept ? s.namesBlock : BuildNameTableBlock(s.names);
    b.U32(uint32_t(names.size()));
    b.Raw(names);
    b.Array(s.players);
    b.Array(s.units);
    b.Array(s.buildings);
    b.Array(s.objects, 64);
    b.Array(s.staticObjects, 64);
    b.Array(s.effects);
    b.Array(s.mapSounds);
    b.Array(s.staticObjects2, 72);
    b.Array(s.pairedObjects, 68);
    b.Array(s.scriptWaypoints);
    b.Array(s.markers61);
    b.Array(s.spawnPoints, 28);
    if (withLightWords && v < 0.50f) return b.out;
    b.U32(s.oldPairsPresent);
    if (s.oldPairsPresent) {
        b.U32(s.oldPairCount);
        for (const auto& pair : s.oldPairs) b.F32(pair.first), b.F32(pair.second);
        // A stored count above the number of grids is kept, but only the listed grids follow it. A
        // lower one is raised: a stored 5 with 2 grids writes 5, a stored 1 writes 2.
        b.U32(std::max(s.oldGridCount, uint32_t(s.oldGrids.size())));
        for (const LevelSource::OldGrid& grid : s.oldGrids) {
            b.U32(grid.width);
            b.U32(grid.height);
            b.BitArray(grid.cells, grid.stored);
        }
    }
    b.U32(s.oldSectorMapsPresent);
    if (s.oldSectorMapsPresent) {
        b.U32(std::max(s.oldSectorMapCount, uint32_t(s.oldSectorMaps.size())));
        for (const std::vector<uint8_t>& block : s.oldSectorMaps) b.Raw(block);
    }
    if (withLightWords && v < 0.51f) return b.out;
    b.Array(s.startPositions);
    if (withLightWords && v < 0.52f) return b.out;
    b.Array(s.markers70);
    if (withLightWords && v < 0.53f) return b.out;
    b.Array(s.spareRecords);
    if (withLightWords && v < 0.54f) return b.out;
    b.U32(s.oldBitArraysPresent);
    if (s.oldBitArraysPresent) {
        b.U32(std::max(s.oldBitArrayCount, uint32_t(s.oldBitArrays.size())));
        // The stored details may be a shorter list than the arrays; arrays past its end get a
        // computed set count and no bits past the end.
        for (size_t k = 0; k < s.oldBitArrays.size(); ++k)
            b.BitArray(s.oldBitArrays[k], k < s.oldBitArraysStored.size() ? s.oldBitArraysStored[k] : StoredBits());
    }
    if (!withLightWords) b.Array(s.lights);
    return b.out;
}

} // namespace level_writer

// An empty result means the version is not supported, so callers must check for it before saving.
std::vector<uint8_t> BuildLevelFile(const LevelSource& s) {
    const float v = s.version;
    if (v < 0.49f) return {};
    if (v < 0.59f) return level_writer::BuildOldLevelFile(s);
    const bool newest = v >= 0.67f;
    level_writer::Bytes b;
    b.F32(v);
    if (v >= 0.65f) {
        b.String(s.name, s.nameStored);
        b.String(s.text, s.textStored);
        for (uint32_t w : s.headerWords) b.U32(w);
        b.U16(s.flagWord);
        // RGB 565 after 0.66; before, 32-bit pixels packed R << 24 | G << 16 | B << 8 | A.
        for (uint32_t i = 0; i < 128 * 128; ++i) {
            // The picture has a fixed size of 16384 pixels with no count in the file. A short
            // thumbnail is filled up with zeros and surplus pixels are ignored, which keeps the
            // fields after it in place.
            if (newest)
                b.U16(i < s.thumbnail.size() ? s.thumbnail[i] : 0);
            else
                b.U32(i < s.thumbnail32.size() ? s.thumbnail32[i] : 0);
        }
    }
    b.U32(s.hasTerrain);
    if (s.hasTerrain) b.Raw(BuildTerrainSection(s.terrain, v));
    b.U32(s.storedColors[0]);
    b.U32(s.storedColors[1]);
    for (uint32_t w : s.storedValues) b.U32(w);
    if (v >= 0.68f) b.U32(s.fogColor);
    if (v >= 0.70f) b.F32(s.fogShadeBase);
    const std::vector<uint8_t> names = s.namesKept ? s.namesBlock : BuildNameTableBlock(s.names);
    b.U32(uint32_t(names.size()));
    b.Raw(names);
    b.Array(s.players);
    b.Array(s.units);
    b.Array(s.buildings);
    // From 0.67 on, the four object arrays that use this switch are stored with records 8 bytes
    // shorter than before.
    b.Array(s.objects, newest ? 56 : 64);
    b.Array(s.staticObjects, newest ? 56 : 64);
    if (v >= 0.70f) b.Array(s.magicObjects);
    b.Array(s.effects);
    b.Array(s.mapSounds);
    b.Array(s.staticObjects2, newest ? 64 : 72);
    b.Array(s.pairedObjects, newest ? 60 : 68);
    b.Array(s.scriptWaypoints);
    b.Array(s.markers61);
    // Records grew twice: 28 bytes at 0.61, 32 at exactly 0.62, 40 from 0.63. The equality test
    // needs the version to be the very float 0.62f; a value one rounding step above it would get
    // 40.
    b.Array(s.spawnPoints, v < 0.62f ? 28 : v == 0.62f ? 32 : 40);
    level_writer::Pathing(b, s, v >= 0.64f);
    b.Array(s.startPositions);
    b.Array(s.markers70);
    b.Array(s.spareRecords);
    b.Array(s.lights);
    if (v >= 0.60f) b.Array(s.forestAlerts);
    if (v >= 0.61f) b.Array(s.cameraWaypoints);
    if (v >= 0.69f) {
        b.U32(s.hasCameraPaths);
        if (s.hasCameraPaths) {
            b.U32(uint32_t(s.cameraPaths.size()));
            for (const CameraPathSource& p : s.cameraPaths) {
                b.U32(p.nameIndex);
                for (uint32_t w : p.pathWords) b.U32(w);
                // The splines are already in file form and go out without a length, directly
                // between the path words and the event count.
                b.Raw(p.splines);
                b.U32(uint32_t(p.events.size()));
                for (const CameraPathEventSource& e : p.events) {
                    b.U32(e.nameIndex);
                    for (float f : e.vector1) b.F32(f);
                    for (float f : e.vector2) b.F32(f);
                    for (float f : e.rotation) b.F32(f);
                    for (uint32_t w : e.words) b.U32(w);
                }
            }
        }
    }
    return b.out;
}

// No kept string forms are passed here, so the texts are always written wide, and an empty one as
// size 0.
std::vector<uint8_t> BuildTextureSet(const TextureSetSource& s) {
    level_writer::Bytes b;
    b.U32(s.word);
    b.U32(uint32_t(s.climate));
    b.String(s.text);
    b.U32(uint32_t(s.entries.size()));
    for (const TextureSetEntrySource& e : s.entries) {
        b.String(e.name1);
        b.U8(e.textureIndex);
        b.String(e.name2);
        b.U32(uint32_t(e.groundType));
        b.U32(e.minimapColor);
    }
    return b.out;
}
