// The level map's object placement lists behind the object seam: each list comes out in its
// stored form, and releasing it frees the level's array.
#include "world/LevelObjectSeam.h"

#include "formats/LevelWriter.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace level_object_seam_test {

// Encodes the records back to back, T::kSize bytes apart, as the bytes to compare the seam's
// output with. Record i starts at i * kSize.
template <typename T> std::vector<uint8_t> Stored(const std::vector<T>& records) {
    std::vector<uint8_t> bytes(records.size() * T::kSize);
    for (size_t i = 0; i < records.size(); ++i) records[i].Encode(bytes.data() + i * T::kSize);
    return bytes;
}

// Copies the bytes out, because releasing the list frees the array behind the pointer. A null
// answer becomes an empty vector, which is how a released list shows up below.
std::vector<uint8_t> Handed(int list, uint32_t recordSize) {
    uint32_t count = 0;
    const uint8_t* p = GetObjectSeam().GetObjectPlacements(list, count);
    return p ? std::vector<uint8_t>(p, p + size_t(count) * recordSize) : std::vector<uint8_t>();
}

TEST(LevelObjectSeam, HandsOutEachListAndFreesItOnRelease) {
    LevelSource s;
    s.terrain.vertices.resize(9);
    ScaledPlacementRecord placed;
    placed.m_Position = K_Vector3(3, 4, 0);
    placed.m_Type = 10;
    placed.m_NameIndex = 1;
    placed.m_Scale = K_Vector3(2, 2, 2);
    ScaledPlacementRecord none = placed;
    // A record of type -1 still has to come out: the seam hands over the list unfiltered, and
    // skipping such entries is left to whoever walks it.
    none.m_Type = -1;
    s.objects = {true, {placed, none}};
    PairedObjectRecord paired;
    paired.m_Position = K_Vector3(1, 1, 0);
    paired.m_SecondPosition = K_Vector3(6, 7, 0);
    paired.m_Type = 41;
    s.pairedObjects = {true, {paired}};
    PlacementRecord alert;
    alert.m_Position = K_Vector3(5, 5, 0);
    alert.m_Type = 6;
    alert.m_Values[1] = 2;
    s.forestAlerts = {true, {alert, alert, alert}};
    testing_support::TempDir dir;
    const std::vector<uint8_t> file = BuildLevelFile(s);
    dir.WriteFile("o.rnw", std::string(file.begin(), file.end()));
    LevelMap map;
    K_String path;
    path.SetWide(dir.Engine("o.rnw").c_str());
    ASSERT_EQ(map.Load(path), 1);

    // The seam reads from this local map from here on, so it is uninstalled at the end of the
    // test, before the map is destroyed.
    InstallLevelObjects(&map);
    EXPECT_EQ(Handed(kPairedObjects, PairedObjectRecord::kSize), Stored(s.pairedObjects.records));
    EXPECT_EQ(Handed(kPlacedObjects, ScaledPlacementRecord::kSize), Stored(s.objects.records));
    EXPECT_EQ(Handed(kForestAlerts, PlacementRecord::kSize), Stored(s.forestAlerts.records));
    // Starts at a nonzero value so that the 0 below shows the call writes the count even when it
    // returns null.
    uint32_t count = 7;
    EXPECT_EQ(GetObjectSeam().GetObjectPlacements(kObjectPlacementListCount, count), nullptr);
    EXPECT_EQ(count, 0u);

    // A pass frees the list it walked and leaves the others.
    GetObjectSeam().ReleaseObjectPlacements(kPlacedObjects);
    // The count checked is the level's own, so the release reached the map's array and not just a
    // copy held by the seam.
    EXPECT_EQ(map.m_Objects.m_Count, 0u);
    EXPECT_EQ(Handed(kPlacedObjects, ScaledPlacementRecord::kSize), std::vector<uint8_t>());
    EXPECT_EQ(map.m_PairedObjects.m_Count, 1u);
    EXPECT_EQ(map.m_ForestAlerts.m_Count, 3u);
    GetObjectSeam().ReleaseObjectPlacements(kPairedObjects);
    GetObjectSeam().ReleaseObjectPlacements(kForestAlerts);
    EXPECT_EQ(map.m_PairedObjects.m_Count, 0u);
    EXPECT_EQ(map.m_ForestAlerts.m_Count, 0u);

    // Without a level the empty world's seam answers again.
    InstallLevelObjects(nullptr);
    EXPECT_EQ(GetObjectSeam().GetObjectPlacements(kForestAlerts, count), nullptr);
}

} // namespace level_object_seam_test
