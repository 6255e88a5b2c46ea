/*
 * Reads a level file into a LevelSource, keeping beside the decoded values whatever the decoded
 * form could not give back, such as odd string forms, wrong counts and stray bits. ReadLevelSource
 * takes the version and picks OldLayout or NewLayout, which share CommonHead, Terrain and the
 * Reader helpers. The calls follow the order of the file, so moving one shifts the reads after it.
 * A helper that fails reports the refusal itself and returns 0, and its callers just pass the 0
 * up. On failure the LevelSource may be partly filled.
 */
#include "formats/LevelReader.h"

#include "k_standard/K_Decompress.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Spline.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Unicode.h"
#include "world/SectorMap.h"

#include <algorithm>
#include <bit>

namespace level_reader {

// Bounded reads over the whole file held in memory: every count is checked against the bytes
// left before anything is allocated.
struct Reader {
    // Both members are references, so the file and the path must outlive the Reader.
    K_File& file;
    const K_String& source;

    // Returns 0 so that a caller can report and fail in one statement; the position reported is
    // where reading stands at that moment.
    int Refuse(const char* check) {
        K_ReportRefusal(source, check, file.Tell());
        return 0;
    }
    uint64_t Left() const {
        const int64_t left = file.GetSize() - file.Tell();
        // A position past the end counts as nothing left, where a plain cast would make the
        // negative difference huge.
        return left > 0 ? uint64_t(left) : 0;
    }
    // The product is taken in 64 bits, so a 32-bit count times a record size cannot wrap round and
    // pass the test.
    int Fits(uint64_t count, uint64_t size) const { return count * size <= Left(); }
    int Bytes(void* out, uint32_t size, const char* what) {
        // A zero size succeeds without touching the file; Raw relies on it, as an empty vector may
        // have a null data pointer.
        return !size || file.Read(out, size, 1) ? 1 : Refuse(what);
    }
    int U8(uint8_t& v, const char* what) { return Bytes(&v, 1, what); }
    int U16(uint16_t& v, const char* what) {
        uint8_t b[2];
        if (!Bytes(b, 2, what)) return 0;
        v = uint16_t(b[0] | b[1] << 8);
        return 1;
    }
    int U32(uint32_t& v, const char* what) {
        uint8_t b[4];
        if (!Bytes(b, 4, what)) return 0;
        v = klevel::GetU32(b);
        return 1;
    }
    int I32(int32_t& v, const char* what) {
        uint32_t u;
        if (!U32(u, what)) return 0;
        v = int32_t(u);
        return 1;
    }
    int F32(float& v, const char* what) {
        uint32_t u;
        if (!U32(u, what)) return 0;
        v = std::bit_cast<float>(u);
        return 1;
    }
    // A presence word: the game takes any word but 0 as present, so it is kept as stored.
    int Flag(uint32_t& v, const char* what) { return U32(v, what); }
    int Raw(std::vector<uint8_t>& out, uint64_t size, const char* what) {
        // Tested before the resize, so a false size in the file cannot cause a large allocation.
        if (size > Left()) return Refuse(what);
        out.resize(size_t(size));
        return Bytes(out.data(), uint32_t(size), what);
    }
    // Any form the game reads: wide (form 0) or narrow Windows-1252 (any other form byte,
    // the text up to its first zero). What the writer's wide form would not give back is kept
    // as stored.
    int String(std::u16string& out, StoredText& stored, const char* what) {
        uint8_t form;
        uint32_t size;
        if (!U8(form, what) || !U32(size, what)) return 0;
        out.clear();
        stored = StoredText();
        // A count of 0 has no terminator either. The form byte is kept if it is not 0, because the
        // empty text alone would not show it.
        if (!size) {
            stored.kept = form != 0;
            stored.form = form;
            return 1;
        }
        if (!Fits(size, form ? 1 : 2)) return Refuse(what);
        std::vector<uint8_t> bytes;
        if (!Raw(bytes, uint64_t(size) * (form ? 1 : 2), what)) return 0;
        // The count includes the terminator: the last byte must be zero, and in the wide form the
        // last two.
        if (bytes[bytes.size() - 1] != 0 || (!form && bytes[bytes.size() - 2] != 0))
            return Refuse(what); // the game refuses a text without its terminator
        if (form) {
            // The text ends at the first zero, which may come before the last byte; what follows
            // it survives only in the stored copy.
            const size_t length = std::find(bytes.begin(), bytes.end(), uint8_t(0)) - bytes.begin();
            out.resize(length);
            for (size_t i = 0; i < length; ++i) out[i] = K_Windows1252ToUnicode(bytes[i]);
        } else {
            // Takes each unit but the terminator, so a count of 5 gives 4 characters, and zeros
            // inside the text stay in it.
            for (uint32_t i = 0; i + 1 < size; ++i) out += char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        }
        // A wide text of just its terminator decodes to the same empty string as a count of 0, so
        // its bytes are kept to tell the two apart.
        if (form || size == 1) stored = StoredText{true, form, std::move(bytes)};
        return 1;
    }
    // As the game reads it: a set-bit count above the bit count is refused; a count that is
    // not the bits set, and bits set past the last one, are kept as stored.
    int BitArray(std::vector<bool>& bits, StoredBits& stored, const char* what) {
        uint32_t set, count;
        if (!U32(set, what) || !U32(count, what)) return 0;
        if (set > count) return Refuse(what);
        // There is one word more than the full ones, even when the count divides evenly: 0 bits
        // take 1 word, 31 take 1, 32 take 2.
        const uint64_t words = uint64_t(count) / 32 + 1;
        if (!Fits(words, 4)) return Refuse(what);
        bits.assign(count, false);
        stored = StoredBits();
        uint32_t counted = 0;
        for (uint64_t w = 0; w < words; ++w) {
            uint32_t word;
            if (!U32(word, what)) return 0;
            for (uint32_t b = 0; b < 32; ++b) {
                if (!(word >> b & 1)) continue;
                const uint64_t i = w * 32 + b;
                if (i >= count) {
                    // With 40 bits there are two words, and bits 8 to 31 of the second lie past
                    // the end. They are remembered here and left out of the counted bits.
                    stored.pastEnd |= 1u << b; // only the last word reaches past the end
                    continue;
                }
                bits[size_t(i)] = true;
                ++counted;
            }
        }
        // Compares the stated number with the bits found inside the range, so a file whose number
        // is wrong can be written back with the same number.
        stored.keepSetCount = counted != set;
        stored.setCount = set;
        return 1;
    }
    // The block as the game reads it, whatever it holds (an empty or malformed one gives no
    // names): kept as stored when the names it gives do not build it back.
    int NameTable(std::vector<std::u16string>& names, bool& kept, std::vector<uint8_t>& block,
                  const char* what) {
        uint32_t size;
        if (!U32(size, what)) return 0;
        if (size > Left()) return Refuse(what);
        if (!Raw(block, size, what)) return 0;
        names.clear();
        // The names are trusted to stand for the block only if building a block from them gives
        // the same bytes again.
        kept = !ParseNameTable(block, names) || BuildNameTableBlock(names) != block;
        // The flag covers two cases: a block that does not parse, whose half-read names are
        // dropped here, and one that parses but builds differently, whose names stay beside the
        // stored bytes.
        if (kept && !ParseNameTable(block, names)) names.clear();
        if (!kept) block.clear();
        return 1;
    }
    // Expects a name count, a byte count, then 16-bit text in which a zero unit ends each name.
    // False may leave some names in the list, which NameTable clears.
    static bool ParseNameTable(const std::vector<uint8_t>& block, std::vector<std::u16string>& names) {
        names.clear();
        if (block.size() < 8) return false;
        const uint32_t count = klevel::GetU32(block.data()), bytes = klevel::GetU32(block.data() + 4);
        // The byte count must match the block exactly, and each name needs at least its two-byte
        // terminator, which limits the count to half the bytes.
        if (bytes != block.size() - 8 || bytes % 2 || count > bytes / 2) return false;
        // One name is open from the start, and each zero closes it and opens the next. The units A
        // 0 B 0 give "A", "B" and an open empty name, which is removed at the end before the count
        // is compared.
        names.assign(1, std::u16string());
        for (size_t i = 8; i < block.size(); i += 2) {
            const char16_t unit = char16_t(block[i] | block[i + 1] << 8);
            if (unit) names.back() += unit;
            else names.emplace_back();
        }
        if (!names.back().empty()) return false; // the last name lacks its terminator
        names.pop_back();
        return names.size() == count;
    }
    // Reads a presence word and, if it is not 0, a count and that many records. Callers pass a
    // stored size where a record's length depends on the file's version; it must not exceed the
    // 128-byte buffer.
    template <typename T>
    int Array(LevelSourceArray<T>& array, const char* what, uint32_t storedSize = T::kSize) {
        uint32_t count;
        if (!Flag(array.present, what)) return 0;
        if (!array.present) return 1;
        if (!U32(count, what)) return 0;
        if (!Fits(count, storedSize)) return Refuse(what);
        array.records.resize(count);
        for (T& record : array.records) {
            // Declared inside the loop so that it is zeroed for each record: bytes beyond the
            // stored size reach Decode as zeros and not as the previous record's data.
            uint8_t bytes[128] = {};
            if (!Bytes(bytes, storedSize, what)) return 0;
            record.Decode(bytes);
        }
        return 1;
    }
    // A block the engine reader finds the end of, kept as its bytes.
    template <typename F> int Block(std::vector<uint8_t>& out, F read, const char* what) {
        // Runs the engine's reader once just to learn where the block ends, then goes back and
        // copies the same stretch as raw bytes. Raw leaves the file right after the block, ready
        // for the next read.
        const int64_t start = file.Tell();
        if (!read()) {
            // Going back first makes the refusal name the start of the block and not the place
            // where its reader gave up.
            file.Seek(start);
            return Refuse(what);
        }
        const int64_t end = file.Tell();
        file.Seek(start);
        return Raw(out, uint64_t(end - start), what);
    }
    int SectorMapBlock(std::vector<uint8_t>& out, const char* what) {
        return Block(out, [&] {
            // The loaded map is thrown away; what counts is how far loading it moved the file
            // position.
            SectorMap map;
            return map.Load(file);
        }, what);
    }
};

// Reads the terrain's settings, then a block of vertex records, packed or raw, and splits it into
// fields. The version decides both which settings are there and how long a vertex record is.
int Terrain(Reader& r, TerrainSource& t, float version) {
    if (!r.NameTable(t.tileNames, t.tileNamesKept, t.tileNamesBlock, "bad tile name table") ||
        !r.Flag(t.hasTextureSet, "short texture-set flag"))
        return 0;
    if (t.hasTextureSet && (!r.String(t.textureSetName, t.textureSetNameStored, "bad texture-set name") ||
                            !r.U32(t.detailVariant, "short detail variant")))
        return 0;
    // Nine numbers from 0.56 on, three before; the rest stay at the zeros set below. The limits
    // are float constants, like the stored version, because a double 0.56 need not equal the float
    // read from the file.
    const int lights = version >= 0.56f ? 9 : 3;
    for (int i = 0; i < 9; ++i) t.lightDirections[i] = 0.0f;
    for (int i = 0; i < lights; ++i)
        if (!r.F32(t.lightDirections[i], "short light directions")) return 0;
    if (version >= 0.56f)
        for (uint32_t& c : t.lightColors)
            if (!r.U32(c, "short light colours")) return 0;
    if (!r.Flag(t.hasWaterLevels, "short water-level flag")) return 0;
    if (t.hasWaterLevels) {
        uint32_t count;
        if (!r.U32(count, "short water-level count")) return 0;
        // Each level is a word and a float, 8 bytes.
        if (!r.Fits(count, 8)) return r.Refuse("water-level count past the end");
        t.waterLevels.resize(count);
        for (auto& level : t.waterLevels)
            if (!r.U32(level.first, "short water level") ||
                !r.F32(level.second, "short water level"))
                return 0;
    }
    if (!r.F32(t.rainLevel, "short rain level")) return 0;
    if (version >= 0.66f)
        for (float& w : t.weather)
            if (!r.F32(w, "short weather")) return 0;
    for (float& c : t.cloudDirection)
        if (!r.F32(c, "short cloud direction")) return 0;
    if (version >= 0.7f && !r.U32(t.precipitation, "short precipitation")) return 0;
    if (!r.U32(t.words[0], "short words") || !r.U32(t.words[1], "short words") ||
        !r.U32(t.verticesX, "short vertex columns") || !r.U32(t.verticesY, "short vertex rows") ||
        !r.I32(t.waterPatternIndex, "short water pattern index"))
        return 0;

    uint8_t head[K_COMPRESSED_HEAD_SIZE];
    if (!r.Bytes(head, sizeof head, "short vertex block head")) return 0;
    K_CompressedHead blockHead;
    K_ReadCompressedHead(head, sizeof head, &blockHead);
    // Version 0.66 itself still has the long record; the short one starts above it.
    const uint32_t recordSize = version > 0.66f ? 21 : 25;
    // Multiplied in 64 bits: 65536 columns by 65536 rows would come out as 0 in 32.
    const uint64_t vertexCount = uint64_t(t.verticesX) * t.verticesY;
    if (uint64_t(blockHead.unpackedSize) != vertexCount * recordSize)
        return r.Refuse("vertex block size is not one record per vertex");
    // An imploded block cannot grow past 8 times its packed size.
    if (blockHead.packedSize > r.Left() || uint64_t(blockHead.unpackedSize) > r.Left() * 8)
        return r.Refuse("vertex block past the end");
    // The record buffer takes its size from the block's head, so the checks above must come first.
    std::vector<uint8_t> packed, records(blockHead.unpackedSize);
    if (!r.Raw(packed, blockHead.packedSize, "short vertex block")) return 0;
    // A result of another length is refused, so the loop below can read whole records without
    // checking further.
    if (K_Decompress(packed.data(), uint32_t(packed.size()), records.data(),
                     uint32_t(records.size()), blockHead) != blockHead.unpackedSize)
        return r.Refuse("bad vertex block");
    // Equal sizes mean the block was stored raw; the choice is kept with the terrain because the
    // vertices do not show it.
    t.implode = blockHead.packedSize != blockHead.unpackedSize;
    t.vertices.resize(size_t(vertexCount));
    for (size_t i = 0; i < t.vertices.size(); ++i) {
        const uint8_t* p = records.data() + i * recordSize;
        TerrainVertexSource& v = t.vertices[i];
        v.height = klevel::GetF32(p);
        if (recordSize == 21) {
            // The three bytes are not in plain order: 11 22 33 gives 0x221133, with the second
            // byte on top, then the first, then the third.
            v.color = (uint32_t(p[4]) | uint32_t(p[5]) << 8) << 8 | p[6];
            v.directShade = p[7];
            v.ambientShade = p[8];
            v.groundTextureIndex = p[9];
            v.tileNameIndex = int32_t(klevel::GetU32(p + 10));
            v.waterRegion = klevel::GetU32(p + 14);
            const uint32_t q = uint32_t(p[18]) | uint32_t(p[19]) << 8;
            // Spreads 20 stored bits over the flag word: the low two bits of the last byte go to
            // bits 0-1, the 16-bit value to bits 12-27, and the next two bits to bits 30-31. Bytes
            // 34 12 56 give 0x41234002, and the 5 left over goes to the spare bits.
            v.flags = (p[20] & 3) | q << 12 | uint32_t((p[20] >> 2) & 3) << 30;
            v.spareBits = p[20] >> 4;
        } else {
            v.color = klevel::GetU32(p + 4);
            // The long record has a whole word here: the two shades in its low bytes, and 16 more
            // bits kept as spare. Its flags are stored whole, with no packing to undo.
            const uint32_t shades = klevel::GetU32(p + 8);
            v.directShade = uint8_t(shades);
            v.ambientShade = uint8_t(shades >> 8);
            v.spareBits = shades >> 16;
            v.groundTextureIndex = p[12];
            v.tileNameIndex = int32_t(klevel::GetU32(p + 13));
            v.waterRegion = klevel::GetU32(p + 17);
            v.flags = klevel::GetU32(p + 21);
        }
    }
    return 1;
}

int Pathing(Reader& r, LevelSource& s, bool sectorValues) {
    if (!r.Flag(s.hasPathing, "short pathing flag")) return 0;
    if (s.hasPathing) {
        uint32_t count;
        if (!r.U32(count, "short pathing category count")) return 0;
        // 29 bytes is the smallest entry: a word (4), an empty name (5), two floats (8) and three
        // presence words (12).
        if (!r.Fits(count, 29)) return r.Refuse("pathing category count past the end");
        s.pathing.resize(count);
        for (PathingEntrySource& e : s.pathing) {
            if (!r.U32(e.word, "short pathing entry") ||
                !r.String(e.name, e.nameStored, "bad pathing category name") ||
                !r.F32(e.a, "short pathing entry") || !r.F32(e.b, "short pathing entry") ||
                !r.Flag(e.hasBits, "short bit-array flag"))
                return 0;
            // Each optional part directly follows its own presence word, so a part has to be read
            // before the next word is.
            if (e.hasBits && !r.BitArray(e.bits, e.bitsStored, "bad pathing bit array")) return 0;
            if (!r.Flag(e.hasSectorMap, "short sector-map flag")) return 0;
            if (e.hasSectorMap && !r.SectorMapBlock(e.sectorMapBlock, "bad sector map")) return 0;
            if (!r.Flag(e.hasGrid, "short grid flag")) return 0;
            if (e.hasGrid && (!r.U32(e.gridWidth, "short passability grid") ||
                              !r.U32(e.gridHeight, "short passability grid") ||
                              !r.BitArray(e.gridCells, e.gridStored, "bad passability grid")))
                return 0;
        }
    }
    // The caller decides by version whether this section exists. If it does, it has a presence
    // word of its own.
    if (!sectorValues) return 1;
    if (!r.Flag(s.hasSectorValues, "short sector-value flag")) return 0;
    if (!s.hasSectorValues) return 1;
    uint32_t count;
    if (!r.U32(count, "short sector-value count")) return 0;
    if (!r.Fits(count, 4)) return r.Refuse("sector-value count past the end");
    s.sectorValues.resize(count);
    for (float& f : s.sectorValues)
        if (!r.F32(f, "short sector values")) return 0;
    return 1;
}

// The part both layouts share. The version must already be set, since Terrain chooses its fields
// by it.
int CommonHead(Reader& r, LevelSource& s) {
    if (!r.Flag(s.hasTerrain, "short terrain flag")) return 0;
    if (s.hasTerrain && !Terrain(r, s.terrain, s.version)) return 0;
    for (uint32_t& c : s.storedColors)
        if (!r.U32(c, "short stored colours")) return 0;
    for (uint32_t& w : s.storedValues)
        if (!r.U32(w, "short stored values")) return 0;
    return 1;
}

// Reads versions below 0.59. Sections were added at the end as versions rose, so the early returns
// below are the points where files of older versions stop.
int OldLayout(Reader& r, LevelSource& s) {
    const float v = s.version;
    // Up to 0.56 one light value and colour stand at the front; later versions have light records
    // at the end instead.
    const bool withLightWords = v <= 0.56f;
    // The number of pathing categories, 4 before version 0.58 and 5 from then on, which limits the
    // lists further down.
    const uint32_t k = v < 0.58f ? 4 : 5;
    if (withLightWords && (!r.F32(s.oldLightValue, "short light value") ||
                           !r.U32(s.oldLightColor, "short light colour")))
        return 0;
    // The order of this chain is the order in the file, and it stops at the first refusal. The
    // sizes given are those of the older records, some of them longer than in the newest files.
    if (!CommonHead(r, s) || !r.NameTable(s.names, s.namesKept, s.namesBlock, "bad name table") ||
        !r.Array(s.players, "player records") || !r.Array(s.units, "unit placements") ||
        !r.Array(s.buildings, "building placements") ||
        !r.Array(s.objects, "object placements", 64) ||
        !r.Array(s.staticObjects, "static-object placements", 64) ||
        !r.Array(s.effects, "effect placements") || !r.Array(s.mapSounds, "map-sound placements") ||
        !r.Array(s.staticObjects2, "second static-object list", 72) ||
        !r.Array(s.pairedObjects, "paired-object placements", 68) ||
        !r.Array(s.scriptWaypoints, "script waypoints") || !r.Array(s.markers61, "type-61 markers") ||
        !r.Array(s.spawnPoints, "spawn points", 28))
        return 0;
    if (withLightWords && v < 0.50f) return 1;
    if (!r.Flag(s.oldPairsPresent, "short old pathing flag")) return 0;
    if (s.oldPairsPresent) {
        if (!r.U32(s.oldPairCount, "short old pathing pair count")) return 0;
        // The stored count is kept whole while at most one pair per category is read, so a large
        // count cannot force a large allocation.
        s.oldPairs.resize(s.oldPairCount < k ? s.oldPairCount : k);
        for (auto& pair : s.oldPairs)
            if (!r.F32(pair.first, "short old pathing pair") ||
                !r.F32(pair.second, "short old pathing pair"))
                return 0;
        // A count above the category count is read as that count, as the game reads it.
        uint32_t count;
        if (!r.U32(count, "short old grid count")) return 0;
        // Holds the stored count only when it was above the limit: with 4 categories, 7 is kept
        // next to 4 grids, while 3 leaves 0 here and the number of grids says it.
        s.oldGridCount = count > k ? count : 0;
        s.oldGrids.resize(count > k ? k : count);
        for (LevelSource::OldGrid& grid : s.oldGrids)
            if (!r.U32(grid.width, "short old passability grid") ||
                !r.U32(grid.height, "short old passability grid") ||
                !r.BitArray(grid.cells, grid.stored, "bad old passability grid"))
                return 0;
    }
    if (!r.Flag(s.oldSectorMapsPresent, "short old sector-map flag")) return 0;
    if (s.oldSectorMapsPresent) {
        uint32_t count;
        if (!r.U32(count, "short old sector-map count")) return 0;
        // Same rule as for the grids: 0 unless the count had to be cut.
        s.oldSectorMapCount = count > k ? count : 0;
        s.oldSectorMaps.resize(count > k ? k : count);
        for (std::vector<uint8_t>& block : s.oldSectorMaps)
            if (!r.SectorMapBlock(block, "bad old sector map")) return 0;
    }
    if (withLightWords && v < 0.51f) return 1;
    if (!r.Array(s.startPositions, "start positions")) return 0;
    if (withLightWords && v < 0.52f) return 1;
    if (!r.Array(s.markers70, "type-70 markers")) return 0;
    if (withLightWords && v < 0.53f) return 1;
    if (!r.Array(s.spareRecords, "spare records")) return 0;
    if (withLightWords && v < 0.54f) return 1;
    if (!r.Flag(s.oldBitArraysPresent, "short old bit-array flag")) return 0;
    if (s.oldBitArraysPresent) {
        uint32_t count;
        if (!r.U32(count, "short old bit-array count")) return 0;
        s.oldBitArrayCount = count > k ? count : 0;
        s.oldBitArrays.resize(count > k ? k : count);
        // Runs parallel to the bit arrays, so both need the same length before the loop fills them
        // by index.
        s.oldBitArraysStored.resize(s.oldBitArrays.size());
        for (size_t i = 0; i < s.oldBitArrays.size(); ++i)
            if (!r.BitArray(s.oldBitArrays[i], s.oldBitArraysStored[i], "bad old bit array")) return 0;
    }
    // Files with the light words at the front end here, without light records.
    return withLightWords ? 1 : r.Array(s.lights, "light records");
}

int CameraPaths(Reader& r, LevelSource& s) {
    if (!r.Flag(s.hasCameraPaths, "short camera-path flag")) return 0;
    if (!s.hasCameraPaths) return 1;
    uint32_t count;
    if (!r.U32(count, "short camera-path count")) return 0;
    // Limits the count by the bytes left before the paths are allocated; the reads below still
    // check each field.
    if (!r.Fits(count, 48)) return r.Refuse("camera-path count past the end");
    s.cameraPaths.resize(count);
    for (CameraPathSource& p : s.cameraPaths) {
        if (!r.U32(p.nameIndex, "short camera path")) return 0;
        for (uint32_t& w : p.pathWords)
            if (!r.U32(w, "short camera path")) return 0;
        // The three splines lie one after another with no length in front, so they are read in
        // this order to find where they end and are kept as one run of bytes.
        if (!r.Block(p.splines, [&] {
                K_VectorSpline positions, targets;
                K_QuatSpline rotations;
                return positions.Read(r.file) && rotations.Read(r.file) && targets.Read(r.file);
            }, "bad camera-path spline"))
            return 0;
        uint32_t events;
        if (!r.U32(events, "short camera-path event count")) return 0;
        if (!r.Fits(events, 60)) return r.Refuse("camera-path event count past the end");
        p.events.resize(events);
        for (CameraPathEventSource& e : p.events) {
            if (!r.U32(e.nameIndex, "short camera-path event")) return 0;
            for (float& f : e.vector1)
                if (!r.F32(f, "short camera-path event")) return 0;
            for (float& f : e.vector2)
                if (!r.F32(f, "short camera-path event")) return 0;
            for (float& f : e.rotation)
                if (!r.F32(f, "short camera-path event")) return 0;
            for (uint32_t& w : e.words)
                if (!r.U32(w, "short camera-path event")) return 0;
        }
    }
    return 1;
}

// Reads versions from 0.59 on. Unlike the old layout, later versions also put new sections in the
// middle of the file, so the version tests stand at the places where those sections are stored.
int NewLayout(Reader& r, LevelSource& s) {
    const float v = s.version;
    // From 0.67 the thumbnail has 16-bit pixels, and four kinds of placement records are 8 bytes
    // shorter.
    const bool newest = v >= 0.67f;
    if (v >= 0.65f) {
        if (!r.String(s.name, s.nameStored, "bad level name") ||
            !r.String(s.text, s.textStored, "bad description"))
            return 0;
        for (uint32_t& w : s.headerWords)
            if (!r.U32(w, "short header")) return 0;
        if (!r.U16(s.flagWord, "short flag word")) return 0;
        const uint32_t pixels = 128 * 128;
        // 16384 pixels take 32768 bytes in the newest form and 65536 before it, checked once ahead
        // of the allocation.
        if (!r.Fits(pixels, newest ? 2 : 4)) return r.Refuse("short thumbnail");
        if (newest) {
            s.thumbnail.resize(pixels);
            for (uint16_t& p : s.thumbnail)
                if (!r.U16(p, "short thumbnail")) return 0;
        } else {
            s.thumbnail32.resize(pixels);
            for (uint32_t& p : s.thumbnail32)
                if (!r.U32(p, "short thumbnail")) return 0;
        }
    }
    if (!CommonHead(r, s)) return 0;
    if (v >= 0.68f && !r.U32(s.fogColor, "short fog colour")) return 0;
    if (v >= 0.70f && !r.F32(s.fogShadeBase, "short fog shade base")) return 0;
    // The spawn record grew twice: 28 bytes below 0.62, 32 in 0.62 alone, 40 after it.
    const uint32_t spawnSize = v < 0.62f ? 28 : v == 0.62f ? 32 : 40;
    if (!r.NameTable(s.names, s.namesKept, s.namesBlock, "bad name table") ||
        !r.Array(s.players, "player records") ||
        !r.Array(s.units, "unit placements") || !r.Array(s.buildings, "building placements") ||
        !r.Array(s.objects, "object placements", newest ? 56 : 64) ||
        !r.Array(s.staticObjects, "static-object placements", newest ? 56 : 64))
        return 0;
    // Stored between the static objects and the effects, which is why the chain of arrays is split
    // here.
    if (v >= 0.70f && !r.Array(s.magicObjects, "magic-object placements")) return 0;
    if (!r.Array(s.effects, "effect placements") || !r.Array(s.mapSounds, "map-sound placements") ||
        !r.Array(s.staticObjects2, "second static-object list", newest ? 64 : 72) ||
        !r.Array(s.pairedObjects, "paired-object placements", newest ? 60 : 68) ||
        !r.Array(s.scriptWaypoints, "script waypoints") || !r.Array(s.markers61, "type-61 markers") ||
        !r.Array(s.spawnPoints, "spawn points", spawnSize) || !Pathing(r, s, v >= 0.64f) ||
        !r.Array(s.startPositions, "start positions") || !r.Array(s.markers70, "type-70 markers") ||
        !r.Array(s.spareRecords, "spare records") || !r.Array(s.lights, "light records"))
        return 0;
    if (v >= 0.60f && !r.Array(s.forestAlerts, "forest-alert placements")) return 0;
    if (v >= 0.61f && !r.Array(s.cameraWaypoints, "camera waypoints")) return 0;
    // Camera paths close the file from 0.69 on; older ones end before them.
    return v >= 0.69f ? CameraPaths(r, s) : 1;
}

} // namespace level_reader

int ReadLevelSource(const K_String& path, LevelSource& out) {
    // Clears what the caller passed in, so fields that this version does not store keep their
    // defaults.
    out = LevelSource();
    K_File file;
    if (!file.OpenInMemory(path.GetWide(), nullptr, 0)) {
        K_ReportRefusal(path, "cannot open", -1);
        return 0;
    }
    level_reader::Reader r{file, path};
    if (!r.F32(out.version, "short version")) return 0;
    // Written as a negated comparison so that a version that is not a number is refused too; a
    // plain "below 0.49" test would let it through.
    if (!(out.version >= 0.49f)) return r.Refuse("version below 0.49");
    const int ok = out.version < 0.59f ? level_reader::OldLayout(r, out)
                                       : level_reader::NewLayout(r, out);
    if (!ok) return 0;
    // Bytes left over would be lost from the source, or mean that the layout was read wrongly, so
    // they refuse the file.
    return r.Left() ? r.Refuse("bytes after the end") : 1;
}
