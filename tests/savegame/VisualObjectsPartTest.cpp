// The object images' part: this build writes none (and two empty bit arrays); a stored part's
// images of live and vanished objects are walked to the part's end and dropped, and a part with
// a value no image can hold is refused.
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedPartFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using saved_part_file::PartBytes;
using saved_part_file::PartFile;
using saved_part_file::WithWord;

// One entry: source, reference, type, owner, origin, then the 156-byte record.
PartBytes& Image(PartBytes& b, int32_t source, int32_t origin, float x) {
    b.I32(source).I32(source < 0 ? 0xFFFF : 12).I32(4).I32(source == 1 ? -1 : 2).I32(origin);
    b.I32(100).I32(100).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(x).F32(2.0f).F32(0.0f);
    for (int i = 0; i < 9; ++i) b.F32(0.0f);
    for (int i = 0; i < 21; ++i) b.I32(i);
    return b;
}

PartBytes EmptyBits(PartBytes b) {
    return b.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
}

TEST(VisualObjectsPart, NoImagesAreWrittenAndStoredOnesAreWalked) {
    PartFile part;
    PartBytes none;
    EXPECT_EQ(part.Save(kStepVisualObjects), EmptyBits(none.I32(100).I32(0)).b);

    PartBytes two;
    two.I32(100).I32(2);
    Image(two, 0, 0, 5.0f);
    Image(two, -1, 1, 6.0f);
    const std::string bytes = EmptyBits(two).b;
    ASSERT_EQ(part.Load(kStepVisualObjects, bytes), 1) << K_GetLastRefusal();
    EXPECT_EQ(part.m_Left, 0);

    constexpr size_t kFirst = 8, kEntry = 20 + 156;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int32_t nanWord;
    std::memcpy(&nanWord, &nan, 4);
    const struct {
        const char* m_Name;
        std::string m_Bytes;
    } cases[] = {
        {"part version 101", WithWord(bytes, 0, 101)},
        {"count above the bytes left", WithWord(bytes, 4, 3)},
        {"source 2", WithWord(bytes, kFirst, 2)},
        {"origin 2", WithWord(bytes, kFirst + 16, 2)},
        {"reference past the handles", WithWord(bytes, kFirst + 4, 0x10000)},
        {"record version 99", WithWord(bytes, kFirst + kEntry + 20, 99)},
        {"position not finite", WithWord(bytes, kFirst + 20 + 24, nanWord)},
        {"bit array cut short", bytes.substr(0, bytes.size() - 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(part.Load(kStepVisualObjects, c.m_Bytes), 0) << c.m_Name;
}

} // namespace
