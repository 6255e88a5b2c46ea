// `kdata record dump|build interface` and `music` run as a modder runs them: the interface's and
// the music player's saved parts built from their lines in each version and shape, compared with
// the parts laid out by hand, dumped back to the same lines and built again to the same bytes;
// spoilt parts and lines are refused with the check and its offset.
#include "KdataRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kdata_interface_music_test {

using namespace kdata_record_bytes;

// The interface's part: version, mode, flag, from 101 the goal, from 102 an 82-bit technique set
// with techniques 3, 40 and 81 allowed and the demolish switch.
RecordBytes MakeInterfacePart(int32_t version) {
    RecordBytes r;
    r.Fixed("Version", {version});
    r.Fixed("Mode", {version == 100 ? 0 : 2});
    r.Fixed("Flag", {1});
    if (version >= 101) r.Fixed("Goal", {version == 101 ? 4 : -1});
    if (version < 102) return r;
    r.lines += "TechniqueBitCount 82\nTechniques 3 40 81\n";
    r.Put(3);  // set bits
    r.Put(82); // bits
    r.Put(1u << 3);
    r.Put(1u << 8);
    r.Put(1u << 17);
    r.Fixed("Demolish", {0});
    return r;
}

TEST(KdataInterfaceTest, BuildsEachVersionAndDumpsItBack) {
    for (int32_t version : {102, 101, 100}) {
        SCOPED_TRACE(version);
        ExpectBuildsAndDumpsBack("interface", MakeInterfacePart(version));
    }
    // An empty technique set of fewer bits, as a file may hold it.
    RecordBytes few;
    few.Fixed("Version", {102});
    few.Fixed("Mode", {1});
    few.Fixed("Flag", {0});
    few.Fixed("Goal", {-1});
    few.lines += "TechniqueBitCount 10\nTechniques\n";
    few.Put(0);
    few.Put(10);
    few.Put(0);
    few.Fixed("Demolish", {1});
    ExpectBuildsAndDumpsBack("interface", few);
}

TEST(KdataInterfaceTest, RefusesSpoiltPartsAndLines) {
    const RecordBytes good = MakeInterfacePart(102);
    const std::string& b = good.bytes;
    ExpectDumpsRefused("interface", {
        {"cut in the head", b.substr(0, 10), "interface part truncated (offset 8)"},
        {"cut in the set", b.substr(0, 22), "bit array counts run past the end of the file (offset 16)"},
        {"no switch", b.substr(0, b.size() - 1), "interface part truncated (offset 36)"},
        {"version 103", WithWord(b, 0, 103), "interface part version outside 100..102 (offset 0)"},
        {"version 99", WithWord(b, 0, 99), "interface part version outside 100..102 (offset 0)"},
        {"83 bits", WithWord(b, 20, 83), "interface technique set above 82 bits (offset 16)"},
        {"more set than bits", WithWord(b, 16, 90), "bit array has more set bits than bits (offset 16)"},
        {"count against the bits", WithWord(b, 16, 2), "the stored set-bit count or spare bits disagree"},
        {"spare bit", WithWord(b, 32, (1u << 17) | (1u << 20)), "the stored set-bit count or spare bits disagree"},
        {"longer", b + "x", "bytes left after the record"},
    });
    ExpectBuildsRefused("interface", {
        {Replaced(good.lines, "Version 102", "Version 103"), "field Version: bad value \"103\""},
        {Replaced(good.lines, "TechniqueBitCount 82", "TechniqueBitCount 83"), "field TechniqueBitCount: bad value"},
        {Replaced(good.lines, "Techniques 3", "Techniques 82"), "field Techniques: bad value \"82\""},
        {Replaced(good.lines, "Techniques 3", "Techniques 40"), "field Techniques: bad value \"40\""},
        {Replaced(good.lines, "Demolish 0\n", ""), "missing field Demolish"},
        {good.lines + "Extra 1\n", "unknown field Extra"},
    });
}

// The music player's part: version 100, enabled, themes, the factors of `themes` themes, the
// playlist of `tracks` slots with their flags, shuffle, slots in use and position.
RecordBytes MakeMusicPart(int themes, int tracks, int used) {
    RecordBytes r;
    r.Fixed("Version", {100});
    r.Fixed("Enabled", {1});
    r.Fixed("CurrentTheme", {2});
    r.Fixed("PendingTheme", {themes == 3 ? -1 : 0});
    r.Put(uint32_t(themes));
    r.Floats("ThemeFactors", themes);
    r.Put(uint32_t(tracks));
    r.lines += "Playlist";
    for (int t = 0; t < tracks; ++t) {
        const int32_t track = (5 + 7 * t) % 24;
        (r.lines += ' ') += std::to_string(track);
        r.Put(uint32_t(track));
    }
    r.lines += "\nInPlaylist";
    for (int t = 0; t < tracks; ++t) {
        r.lines += t < used ? " 1" : " 0";
        r.Put(t < used ? 1 : 0);
    }
    r.lines += "\n";
    r.Fixed("Shuffle", {1});
    r.Fixed("PlaylistCount", {used});
    r.Fixed("Position", {used ? used - 1 : 0});
    return r;
}

TEST(KdataMusicTest, BuildsEachShapeAndDumpsItBack) {
    const struct {
        int themes, tracks, used;
    } cases[] = {{3, 24, 3}, {1, 4, 4}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.themes) + " themes, " + std::to_string(c.tracks) + " slots");
        ExpectBuildsAndDumpsBack("music", MakeMusicPart(c.themes, c.tracks, c.used));
    }
}

TEST(KdataMusicTest, RefusesSpoiltPartsAndLines) {
    const RecordBytes good = MakeMusicPart(3, 24, 3);
    const std::string& b = good.bytes;
    const size_t tracksAt = 4 * (5 + 3), countAt = tracksAt + 4 * (1 + 48 + 1);
    float nan;
    const uint32_t nanBits = 0x7FC00000u;
    std::memcpy(&nan, &nanBits, 4);
    ExpectDumpsRefused("music", {
        {"cut", b.substr(0, 30), "music part truncated (offset 28)"},
        {"version 101", WithWord(b, 0, 101), "music part version is not 100 (offset 0)"},
        {"theme 3", WithWord(b, 8, 3), "music theme is not 0 to 2 (offset 8)"},
        {"pending theme -2", WithWord(b, 12, uint32_t(-2)), "music theme is not 0 to 2 (offset 12)"},
        {"four themes", WithWord(b, 16, 4), "music theme count above 3 (offset 16)"},
        {"a factor not a number", WithWord(b, 24, nanBits), "music volume factor not finite (offset 24)"},
        {"25 slots", WithWord(b, tracksAt, 25), "music playlist size above 24 (offset " + std::to_string(tracksAt) + ")"},
        {"track 24", WithWord(b, tracksAt + 8, 24), "music track is not 0 to 23 (offset " + std::to_string(tracksAt + 8) + ")"},
        {"more in use than slots", WithWord(b, countAt, 25),
         "music playlist count or position out of range (offset " + std::to_string(countAt) + ")"},
        {"position 25", WithWord(b, countAt + 4, 25),
         "music playlist count or position out of range (offset " + std::to_string(countAt + 4) + ")"},
        {"longer", b + "x", "bytes left after the record"},
    });
    ExpectBuildsRefused("music", {
        {Replaced(good.lines, "ThemeFactors", "ThemeFactors 1"), "field ThemeFactors: bad value \"4\""},
        {Replaced(good.lines, "InPlaylist 1", "InPlaylist"), "field InPlaylist needs 24 values"},
        {Replaced(good.lines, "Playlist 5", "Playlist 24"), "the engine's reader refuses the record"},
        {Replaced(good.lines, "Position 2\n", ""), "missing field Position"},
    });
}

} // namespace kdata_interface_music_test
