// The word-at-a-time walk over a unit's learned techniques against a test of every bit, as the
// walk was first written: random arrays (empty, mostly clear, mostly set, sizes around word
// ends) and random ranges, some reaching past the array or starting below 0.
#include "units/UnitTechniques.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace technique_bit_walk_test {
namespace {

std::vector<uint32_t> Reference(const K_BitArray& bits, int32_t first, int32_t last) {
    std::vector<uint32_t> out;
    for (int32_t t = first; t <= last; ++t)
        if (t >= 0 && uint32_t(t) < bits.GetBitCount() && bits.Test(uint32_t(t)))
            out.push_back(uint32_t(t));
    return out;
}

TEST(TechniqueBitWalk, VisitsTheSetBitsInOrderAsTheBitByBitWalk) {
    std::mt19937 random(73);
    const uint32_t sizes[] = {0, 1, 31, 32, 33, 63, 64, 65, 82, 96, 130};
    for (int round = 0; round < 4000; ++round) {
        K_BitArray bits;
        const uint32_t size = sizes[random() % (sizeof(sizes) / sizeof(sizes[0]))];
        if (size) bits.Resize(size);
        const uint32_t density = random() % 4; // none, one in eight, half, all but one in eight
        for (uint32_t t = 0; t < size; ++t) {
            const uint32_t r = random() % 8;
            if (density == 1 ? r == 0 : density == 2 ? r < 4 : density == 3 ? r != 0 : false)
                bits.Set(t);
        }
        const int32_t first = int32_t(random() % 140) - 4;
        const int32_t last = first + int32_t(random() % 70) - 2;
        std::vector<uint32_t> walked;
        unit_techniques::ForEachSetBit(bits, first, last, [&](uint32_t t) { walked.push_back(t); });
        ASSERT_EQ(walked, Reference(bits, first, last))
            << "size " << size << " density " << density << " from " << first << " to " << last;
    }
}

} // namespace
} // namespace technique_bit_walk_test
