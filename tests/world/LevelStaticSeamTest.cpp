// The level map's static placement lists behind the level seam: each list comes out in its
// stored form, releasing it frees the level's array, and names come from the level's table.
#include "world/LevelStaticSeam.h"

#include "formats/LevelWriter.h"
#include "k_standard/K_String.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace level_static_seam_test {

// Builds the expected bytes by encoding each record at its own multiple of T::kSize, with no gaps
// between them.
template <typename T> std::vector<uint8_t> Stored(const std::vector<T>& records) {
    std::vector<uint8_t> bytes(records.size() * T::kSize);
    for (size_t i = 0; i < records.size(); ++i) records[i].Encode(bytes.data() + i * T::kSize);
    return bytes;
}

// Returns a copy that stays valid after the list is released, and an empty vector when the seam
// answers null. The count is widened before the multiplication so the byte size is not computed in
// 32 bits.
std::vector<uint8_t> Handed(int list, uint32_t recordSize) {
    uint32_t count = 0;
    const uint8_t* p = GetLevelSeam().GetStaticPlacements(list, count);
    return p ? std::vector<uint8_t>(p, p + size_t(count) * recordSize) : std::vector<uint8_t>();
}

TEST(LevelStaticSeam, HandsOutEachListAndFreesItOnRelease) {
    LevelSource s;
    s.terrain.vertices.resize(9);
    // Index 1 is the name the markers refer to and the one looked up through the seam below.
    s.names = {u"", u"spring"};
    ScaledPlacementRecord placed;
    placed.m_Position = K_Vector3(3, 4, 0);
    placed.m_Type = 2;
    placed.m_Scale = K_Vector3(2, 2, 2);
    s.staticObjects = {true, {placed, placed}};
    StaticObject2Record unscaled;
    unscaled.m_Placement = placed;
    unscaled.m_Words[1] = 9;
    s.staticObjects2 = {true, {unscaled}};
    Marker70Record source;
    source.m_NameIndex = 1;
    source.m_Position = K_Vector3(5, 6, 1);
    s.markers70 = {true, {source, source, source}};
    SpawnPointRecord spawn;
    spawn.m_Word0 = 4;
    spawn.m_Position = K_Vector3(7, 7, 0);
    spawn.m_Value = 2.5f;
    s.spawnPoints = {true, {spawn}};
    Marker61Record marker;
    marker.m_Position = K_Vector3(1, 2, 0);
    marker.m_Bytes[0] = 1;
    s.markers61 = {true, {marker, marker}};
    testing_support::TempDir dir;
    const std::vector<uint8_t> file = BuildLevelFile(s);
    dir.WriteFile("s.rnw", std::string(file.begin(), file.end()));
    LevelMap map;
    K_String path;
    path.SetWide(dir.Engine("s.rnw").c_str());
    ASSERT_EQ(map.Load(path), 1);

    // The map is a local, so the seam must be pointed away from it again before the test ends.
    InstallLevelStatics(&map);
    // The sizes are written out as numbers while Stored uses kSize, so a changed record size makes
    // the lengths differ: two placed objects must give 2 x 56 = 112 bytes.
    EXPECT_EQ(Handed(kPlacedStaticObjects, 56), Stored(s.staticObjects.records));
    EXPECT_EQ(Handed(kUnscaledStaticObjects, 64), Stored(s.staticObjects2.records));
    EXPECT_EQ(Handed(kWaterSources, 20), Stored(s.markers70.records));
    EXPECT_EQ(Handed(kSpawnPoints, 40), Stored(s.spawnPoints.records));
    EXPECT_EQ(Handed(kType61Objects, 24), Stored(s.markers61.records));
    // Preset to a nonzero value, so the 0 afterwards proves that an unknown list resets the count.
    uint32_t count = 7;
    EXPECT_EQ(GetLevelSeam().GetStaticPlacements(kStaticPlacementListCount, count), nullptr);
    EXPECT_EQ(count, 0u);
    K_String name;
    GetLevelSeam().GetObjectName(1, name);
    EXPECT_EQ(std::string(name.GetNarrow()), "spring");
    // The string still holds "spring" from the call before, so an index of -1 has to empty it and
    // not merely leave it alone.
    GetLevelSeam().GetObjectName(-1, name);
    EXPECT_TRUE(name.IsEmpty());

    // A pass frees the list it walked and leaves the others.
    GetLevelSeam().ReleaseStaticPlacements(kWaterSources);
    EXPECT_EQ(map.m_Markers70.m_Count, 0u);
    EXPECT_EQ(Handed(kWaterSources, 20), std::vector<uint8_t>());
    // Both placed objects must survive the release of the water sources; they are freed only by
    // the loop below.
    EXPECT_EQ(map.m_StaticObjects.m_Count, 2u);
    for (int list : {kPlacedStaticObjects, kUnscaledStaticObjects, kSpawnPoints, kType61Objects})
        GetLevelSeam().ReleaseStaticPlacements(list);
    // Checks the level's own arrays, so every remaining release must have reached the map.
    EXPECT_EQ(map.m_StaticObjects.m_Count + map.m_StaticObjects2.m_Count +
                  map.m_SpawnPoints.m_Count + map.m_Markers61.m_Count,
              0u);

    // Without a level the empty world's seam answers again.
    InstallLevelStatics(nullptr);
    EXPECT_EQ(GetLevelSeam().GetStaticPlacements(kPlacedStaticObjects, count), nullptr);
}

} // namespace level_static_seam_test
