/*
 * Serialises a SectorMapSource into one little-endian byte block and turns a grid of sector
 * indexes into the row runs that block ends with. Data goes one way, from the source structs
 * through a Sink that appends to the result vector, so the order of the calls is the file format.
 * Counts are taken from the vectors themselves, while ids, areas and versions are written as the
 * caller set them, without cross-checks.
 */
#include "formats/SectorMapWriter.h"

#include <cstring>

namespace {

class Sink {
public:
    explicit Sink(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    void U8(uint8_t v) { m_Bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
    }
    // Copies the float's bits through memcpy, so the value is stored bit for bit and no aliasing
    // rule is broken.
    void F32(float v) {
        uint32_t raw;
        std::memcpy(&raw, &v, 4);
        U32(raw);
    }
    // The bit-array record: set-bit count, bit count, then bit count / 32 + 1 words.
    void Bits(const std::vector<bool>& bits) {
        // There is one more word than whole groups of 32 bits: 0 bits take 1 word, 32 bits take 2.
        std::vector<uint32_t> words(bits.size() / 32 + 1, 0);
        uint32_t set = 0;
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) {
                // Bit 37 lands in word 1 as bit 5.
                words[i / 32] |= 1u << (i % 32);
                ++set;
            }
        U32(set);
        U32(uint32_t(bits.size()));
        for (uint32_t w : words) U32(w);
    }

private:
    std::vector<uint8_t>& m_Bytes;
};

void WriteSector(Sink& out, const SectorMapSource::Sector& s) {
    out.U32(uint32_t(s.version));
    out.U32(s.id);
    out.U32(s.area);
    // The portal count stands in the fixed part, well ahead of the portals themselves.
    out.U32(uint32_t(s.portals.size()));
    for (float c : s.centre) out.F32(c);
    for (uint8_t b : s.block) out.U8(b);
    out.U32(s.word);
    out.U32(s.firstColumn);
    out.U32(s.endColumn);
    out.U32(s.firstRow);
    out.U32(s.endRow);
    if (s.version == 101) out.U32(uint32_t(s.roadblockKey));
    for (const auto& p : s.portals) {
        out.U32(p.neighbour);
        out.U32(p.word);
        out.U32(uint32_t(p.values.size()));
        for (uint16_t v : p.values) out.U16(v);
    }
    // Rectangles follow after the last portal, in portal order and without a count of their own,
    // so this loop must visit the same portals as the one above.
    if (s.version == 101 || s.version == -2) {
        for (const auto& p : s.portals) {
            out.U32(p.rectWord);
            out.F32(p.x0);
            out.F32(p.y0);
            out.F32(p.x1);
            out.F32(p.y1);
        }
    }
}

} // namespace

std::vector<uint8_t> WriteSectorMapBlock(const SectorMapSource& source) {
    std::vector<uint8_t> bytes;
    Sink out(bytes);
    if (source.newLayout) {
        out.U32(500000);
        out.U32(source.width);
    } else {
        // A zero first word is left out altogether, so the block then opens with the width.
        if (source.firstWord) out.U32(source.firstWord);
        out.U32(source.width);
    }
    out.U32(source.height);
    out.U32(uint32_t(source.sectors.size()));
    if (source.newLayout) out.U32(uint32_t(source.areas.size()));
    for (const auto& s : source.sectors) WriteSector(out, s);
    if (source.newLayout) {
        for (const auto& a : source.areas) {
            out.U32(a.version);
            out.U32(a.id);
            out.U32(uint32_t(a.neighbours.size()));
            out.U32(uint32_t(a.roadblockKey));
            out.U16(a.flags);
            for (uint32_t n : a.neighbours) out.U32(n);
        }
        out.U32(source.storeMatrices ? 1 : 0);
        if (source.storeMatrices) {
            out.Bits(source.liveMatrix);
            out.Bits(source.staticMatrix);
        }
    }
    out.U32(source.rowsWord);
    out.U32(uint32_t(source.rows.size()));
    // All row sizes come before any run. They are in bytes: a run is a 2-byte sector and a 1-byte
    // length, so 4 runs give 12.
    for (const auto& row : source.rows) out.U32(uint32_t(row.size() * 3));
    for (const auto& row : source.rows)
        for (const auto& run : row) {
            out.U16(run.sector);
            out.U8(run.lengthMinusOne);
        }
    return bytes;
}

std::vector<std::vector<SectorMapSource::Run>>
SectorRowsFromCells(uint32_t width, uint32_t height, const std::vector<uint16_t>& cells) {
    std::vector<std::vector<SectorMapSource::Run>> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width;) {
            const uint16_t sector = cells[size_t(y) * width + x];
            // The cap of 256 lets length - 1 fit a byte: 600 equal cells become runs stored as
            // 255, 255 and 87.
            uint32_t length = 1;
            while (x + length < width && length < 256 &&
                   cells[size_t(y) * width + x + length] == sector)
                ++length;
            rows[y].push_back({sector, uint8_t(length - 1)});
            x += length;
        }
    }
    return rows;
}
