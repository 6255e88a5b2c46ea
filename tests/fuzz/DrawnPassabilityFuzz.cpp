// Arbitrary bytes as a passability grid drawn as text, read as `kdata path plan` reads it and
// derived into a sector map: a drawing is refused with a reason or read into a grid of its own
// size, and every passable cell of it lies in exactly one sector of its own roadblock key.
#include "formats/SectorMapDerive.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace drawn_passability_fuzz {

void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace drawn_passability_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using drawn_passability_fuzz::Check;
    std::vector<std::string> rows;
    std::string row;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            row.push_back(char(data[i]));
            continue;
        }
        if (!row.empty()) rows.push_back(row);
        row.clear();
    }
    if (!row.empty()) rows.push_back(row);
    DrawnPassability drawn;
    std::string error;
    if (!ReadDrawnPassability(rows, drawn, error)) {
        Check(!error.empty());
        return 0;
    }
    const size_t cells = size_t(drawn.width) * drawn.height;
    Check(drawn.height == rows.size() && drawn.width == rows[0].size());
    Check(drawn.passable.size() == cells && drawn.roadblocks.size() == cells);
    SectorMapSource source;
    Check(DeriveSectorMap(drawn.width, drawn.height, drawn.passable, drawn.roadblocks, source));
    std::vector<uint32_t> covered(cells, 0);
    for (const SectorMapSource::Sector& s : source.sectors) {
        Check(s.area < source.areas.size());
        Check(source.areas[s.area].roadblockKey == s.roadblockKey);
        for (uint32_t y = s.firstRow; y < s.endRow; ++y)
            for (uint32_t x = s.firstColumn; x < s.endColumn; ++x) {
                const size_t c = size_t(y) * drawn.width + x;
                Check(c < cells && drawn.passable[c] && drawn.roadblocks[c] == s.roadblockKey);
                ++covered[c];
            }
    }
    for (size_t c = 0; c < cells; ++c) Check(covered[c] == (drawn.passable[c] ? 1u : 0u));
    return 0;
}
