/*
 * Pins down the bit layout and life cycle of world object handles, the numbering of global ids,
 * the saved byte format of an object's root part, and the sight radius and bit grid arithmetic.
 * The handle tests drive objects through InitId, AcquireHandle and Release, the order in which
 * generations advance. The file tests compare raw bytes and then damage them, so a change of
 * layout shows up here before it breaks saved data.
 */
#include "world/BitGrid.h"
#include "world/SightObject.h"
#include "world/SweepIndex.h"
#include "world/WorldObject.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace worldobject_test {

// A handle holds the slot in its low 14 bits and a generation of 0 to 3 in the top two. Each
// acquisition adds 0x4000. Slot 5 wraps from 0xC005 to 0x0005, but slot 0 would wrap to the handle
// 0, so it goes on to 0x4000 instead.
TEST(WorldObjectHandle, GenerationsCountOnAndSkipTheHandleZero) {
    const struct {
        uint32_t slot;
        std::vector<ObjectHandle> handles; // four acquisitions in a row
    } kCases[] = {
        {0, {0x4000, 0x8000, 0xC000, 0x4000}},
        {5, {0x4005, 0x8005, 0xC005, 0x0005}},
        {0x3FFF, {0x7FFF, 0xBFFF, 0xFFFF, 0x3FFF}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.slot);
        WorldObject object;
        object.InitId(c.slot, kObjectKindObject);
        // The id word has the handle in its upper half. The lower half carries the free mark
        // 0x8000 and the kind, here 2, so slot 5 starts as 0x00058002.
        EXPECT_EQ(object.m_Id, (c.slot << 16) | 0x8002u);
        EXPECT_TRUE(object.IsFree());
        for (ObjectHandle expected : c.handles) {
            EXPECT_EQ(object.AcquireHandle(), expected);
            EXPECT_EQ(object.GetHandle(), expected);
            EXPECT_FALSE(object.IsFree());
            EXPECT_EQ(object.GetKind(), uint32_t(kObjectKindObject));
            object.Release();
            EXPECT_TRUE(object.IsFree());
            EXPECT_EQ(object.GetHandle(), expected) << "release keeps the handle";
        }
    }
}

// A pool of eight with its manager's removed flag as the dead test; the lookup counts how often
// it touches the pool.
class Thing : public WorldObject {
public:
    // The flag starts at 1, so a slot that was never created counts as dead.
    int IsDead() override { return m_Removed; }
    int m_Removed = 1;
};

// Mimics an object manager: slots are fixed, objects are reused in place, and the generation in
// the handle tells one tenant of a slot from the next.
struct ThingPool {
    Thing things[8];
    int touches = 0;
    ThingPool() {
        for (uint32_t slot = 0; slot < 8; ++slot) things[slot].InitId(slot, kObjectKindObject);
    }
    Thing* Create(uint32_t slot) {
        // Each call advances the slot's generation, so creating slot 5 twice gives 0x4005 and then
        // 0x8005.
        things[slot].AcquireHandle();
        things[slot].m_Removed = 0;
        return &things[slot];
    }
    void Destroy(uint32_t slot) {
        things[slot].m_Removed = 1;
        things[slot].Release();
    }
    // With anyGeneration set, a handle from an earlier or later tenant still finds the object in
    // its slot, as long as that object is not removed.
    Thing* Get(uint32_t handle, int anyGeneration) {
        return ResolveHandle<Thing>(
            handle, anyGeneration, 8,
            [this](uint32_t slot) {
                // Counted in the accessor, so the test can tell a handle refused by its slot
                // number from one refused after looking at the object.
                ++touches;
                return &things[slot];
            },
            [](Thing* pThing) { return pThing->m_Removed; });
    }
};

TEST(WorldObjectHandle, StaleHandlesResolveToNothing) {
    ThingPool pool;
    pool.Create(5); // 0x4005
    EXPECT_EQ(pool.Get(0x4005, 0), &pool.things[5]);
    EXPECT_EQ(pool.Get(0x8005, 0), nullptr) << "a generation that is not there";
    EXPECT_EQ(pool.Get(0x8005, 1), &pool.things[5]);

    pool.Destroy(5);
    EXPECT_EQ(pool.Get(0x4005, 0), nullptr) << "removed";
    EXPECT_EQ(pool.Get(0x4005, 1), nullptr) << "removed, whatever the generation";

    pool.Create(5); // 0x8005
    // The slot now holds generation 2, so the old handle 0x4005 fails the exact lookup, yet finds
    // the new tenant when the generation is ignored.
    EXPECT_EQ(pool.Get(0x4005, 0), nullptr) << "reused";
    EXPECT_EQ(pool.Get(0x4005, 1), &pool.things[5]);
    EXPECT_EQ(pool.Get(0x8005, 0), &pool.things[5]);
    // Only the slot bits select the object: bits above 16 are not part of a handle.
    EXPECT_EQ(pool.Get(0x18005, 0), &pool.things[5]);

    const int touches = pool.touches;
    // The pool has slots 0 to 7. The first two handles name slot 8, the last two slot 16383. Any
    // generation is accepted here, so a generation mismatch can't be what refuses them.
    for (uint32_t handle : {0x0008u, 0x4008u, 0x3FFFu, 0xFFFFu})
        EXPECT_EQ(pool.Get(handle, 1), nullptr) << handle;
    EXPECT_EQ(pool.touches, touches) << "a slot past the pool is refused before the pool is read";
}

TEST(WorldObject, ReleaseClearsLinksAndPlacementMarkFreeOnlyLinks) {
    const K_Vector3 where(1, 2, 3);
    for (int release : {1, 0}) {
        SCOPED_TRACE(release ? "Release" : "MarkFree");
        WorldObject object;
        object.InitId(9, kObjectKindUnit);
        object.AcquireHandle();
        object.m_GridTreeCell = 12;
        // The link points at the object itself because only null or not null matters to the check
        // below.
        object.m_pGridTreeNext = &object;
        object.m_SweepSlot = 40;
        object.m_Orientation.x = 0.5f;
        object.m_Position = object.m_Motion = object.m_HalfExtents = object.m_BaseHalfExtents =
            where;
        if (release)
            object.Release();
        else
            object.MarkFree();
        // Upper half 0x4009 is slot 9 in generation 1. Lower half is the free mark 0x8000 plus
        // kind 0 for a unit.
        EXPECT_EQ(object.m_Id, 0x40098000u) << "kind and handle kept";
        EXPECT_FALSE(object.IsInGridTree());
        EXPECT_EQ(object.m_pGridTreeNext, nullptr);
        EXPECT_FALSE(object.IsInSweepIndex());
        const K_Vector3 placed = release ? K_Vector3() : where;
        EXPECT_EQ(object.m_Orientation.x, release ? 0.0f : 0.5f);
        // Holds in both rounds: Release resets the rotation to identity, and MarkFree leaves the w
        // that was never changed.
        EXPECT_EQ(object.m_Orientation.w, 1.0f);
        EXPECT_EQ(object.m_Position, placed);
        EXPECT_EQ(object.m_Motion, placed);
        EXPECT_EQ(object.m_HalfExtents, placed);
        EXPECT_EQ(object.m_BaseHalfExtents, placed);
    }
}

// Whichever index holds the object, it reads as inside while the index does and as outside
// before, once removed, and while a static build is still open.
TEST(WorldObject, InTheSweepIndexWhileAnIndexHoldsIt) {
    WorldObject moving, fixed, neverBuilt;
    for (WorldObject* p : {&moving, &fixed, &neverBuilt}) {
        p->InitId(1, kObjectKindObject);
        p->AcquireHandle();
        p->m_Position = K_Vector3(20.0f, 30.0f, 0.0f);
        p->m_BaseHalfExtents = K_Vector3(1.0f, 1.0f, 1.0f);
        EXPECT_FALSE(p->IsInSweepIndex()) << "never placed";
    }
    SweepIndex index;
    ASSERT_EQ(index.Init(100.0f, 100.0f, 5.0f, 16, 16), 1);
    ASSERT_EQ(index.Insert(&moving, 3), 1);
    EXPECT_TRUE(moving.IsInSweepIndex());
    index.Remove(&moving);
    EXPECT_FALSE(moving.IsInSweepIndex());

    StaticSweepIndex staticIndex;
    ASSERT_EQ(staticIndex.Init(100.0f, 100.0f, 16), 1);
    staticIndex.BeginBuild();
    ASSERT_EQ(staticIndex.Add(&fixed, 2), 1);
    // Add has accepted the object, but it reads as placed only once EndBuild has run.
    EXPECT_FALSE(fixed.IsInSweepIndex()) << "the build is not finished";
    staticIndex.EndBuild();
    EXPECT_TRUE(fixed.IsInSweepIndex());
    staticIndex.Remove(&fixed);
    EXPECT_FALSE(fixed.IsInSweepIndex());
    staticIndex.Remove(&fixed); // a second removal finds nothing to take out
    EXPECT_FALSE(fixed.IsInSweepIndex());
}

// A global id is the start of the kind's range plus the index, so kind 5 with index 999 gives 6900
// + 999 = 7899. Kinds without a range of their own, such as 3 and 7, give 0xFFFF.
TEST(WorldObject, GlobalIdsComeFromTheFixedRanges) {
    const struct {
        uint32_t kind, index, id;
    } kCases[] = {
        {0, 0, 0},      {0, 1999, 1999}, {1, 0, 2000},    {1, 499, 2499},
        {2, 0, 2500},   {2, 3999, 6499}, {4, 0, 6500},    {5, 0, 6900},
        {5, 999, 7899}, {6, 0, 7900},    {6, 299, 8199},  {3, 5, 0xFFFF},
        {7, 0, 0xFFFF}, {9, 1, 0xFFFF},  {11, 0, 0xFFFF}, {0x8002, 0, 0xFFFF},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " index " << c.index);
        EXPECT_EQ(GetGlobalObjectId(c.kind, c.index), c.id);
        // 99 marks the outputs as untouched, which the later check on ids past the last range
        // relies on.
        uint32_t kind = 99, index = 99;
        if (c.id != 0xFFFF) {
            // Takes the id back apart, so both directions must agree on where each range starts.
            ASSERT_EQ(GetObjectOfGlobalId(c.id, &kind, &index), 1);
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(index, c.index);
        }
    }
    EXPECT_EQ(GetHighestGlobalObjectId(), 8199u);
    uint32_t kind = 99, index = 99;
    for (uint32_t outside : {8200u, 0xFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(GetObjectOfGlobalId(outside, &kind, &index), 0) << outside;
    EXPECT_EQ(kind, 99u);

    // The object's own id: live objects of ranged kinds only.
    const struct {
        uint32_t kind, slot;
        int live;
        uint32_t id;
    } kObjects[] = {{kObjectKindProjectile, 7, 1, 6907},
                    {kObjectKindBuilding, 3, 1, 2003},
                    {kObjectKindStaticObject, 7, 1, 0xFFFF},
                    {kObjectKindVisualObject, 7, 1, 0xFFFF},
                    {kObjectKindUnit, 7, 0, 0xFFFF}};
    for (const auto& o : kObjects) {
        SCOPED_TRACE(::testing::Message() << "object of kind " << o.kind);
        WorldObject object;
        object.InitId(o.slot, o.kind);
        if (o.live) object.AcquireHandle();
        EXPECT_EQ(object.GetGlobalId(), o.id);
    }
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Appends the float's bits lowest byte first, whatever the byte order of the machine: 1.0f gives
// 0, 0, 128, 63.
void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}

class WorldObjectFile : public ::testing::Test {
protected:
    std::u16string Path() const { return dir.Engine("root.bin"); }
    testing_support::TempDir dir;
};

TEST_F(WorldObjectFile, SavedRootPartIsVersionThenOrientationAndFourVectors) {
    WorldObject object;
    object.m_Version = 7; // the saver stores 100 before writing
    object.m_Orientation.w = 0.5f, object.m_Orientation.x = -1, object.m_Orientation.y = 2,
    object.m_Orientation.z = 3;
    object.m_Position = K_Vector3(4, 5, 6);
    object.m_Motion = K_Vector3(7, 8, 9);
    object.m_HalfExtents = K_Vector3(10, 11, 12);
    object.m_BaseHalfExtents = K_Vector3(13, 14, 15.5f);
    {
        K_File file;
        ASSERT_EQ(file.Create(Path().c_str()), 1);
        ASSERT_EQ(object.Save(file), 1);
    }
    // The record is 68 bytes: a four-byte version, lowest byte first, then sixteen floats. The
    // rotation is written with w ahead of x, y and z.
    std::vector<uint8_t> expected = {100, 0, 0, 0};
    for (float f : {0.5f, -1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f,
                    12.0f, 13.0f, 14.0f, 15.5f})
        PutFloat(expected, f);
    EXPECT_EQ(Bytes(dir.ReadFile("root.bin")), expected);

    WorldObject loaded;
    K_File file;
    ASSERT_EQ(file.Open(Path().c_str()), 1);
    ASSERT_EQ(loaded.Load(file), 1);
    EXPECT_EQ(loaded.m_Version, 100);
    EXPECT_EQ(loaded.m_Orientation.w, 0.5f);
    EXPECT_EQ(loaded.m_Orientation.z, 3.0f);
    EXPECT_EQ(loaded.m_Position, object.m_Position);
    EXPECT_EQ(loaded.m_Motion, object.m_Motion);
    EXPECT_EQ(loaded.m_HalfExtents, object.m_HalfExtents);
    EXPECT_EQ(loaded.m_BaseHalfExtents, object.m_BaseHalfExtents);
    // The id is not part of the record, so a fresh object keeps its initial value through a load.
    EXPECT_EQ(loaded.m_Id, 0xFFFFFFFFu) << "the id word is the manager's to rebuild";
}

TEST_F(WorldObjectFile, BadRecordsFailAndLeaveTheObjectAlone) {
    std::vector<uint8_t> good = {100, 0, 0, 0};
    // Nines differ from both the object's preset position and the defaults, so any value copied
    // from a bad record would be noticed.
    for (int i = 0; i < 16; ++i) PutFloat(good, 9.0f);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t readUpTo; // where the file stands after the failed load
        const char* refusal; // the reported check and offset
    } kCases[] = {
        {"version 101", {101, 0, 0, 0, 0, 0, 128, 63}, 4,
         "world object version is not 100 (offset 0)"},
        {"version 100 << 8", {0, 100, 0, 0}, 4, "world object version is not 100 (offset 0)"},
        {"empty", {}, 0, "world object version truncated (offset 0)"},
        {"cut in the last vector", std::vector<uint8_t>(good.begin(), good.end() - 3), -1,
         "world object base half extents truncated (offset 64)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("root.bin", std::string(c.bytes.begin(), c.bytes.end()));
        WorldObject object;
        object.m_Position = K_Vector3(1, 1, 1);
        K_File file;
        ASSERT_EQ(file.Open(Path().c_str()), 1);
        // Without this, a line left by the previous case could satisfy the checks below.
        K_ClearLastRefusal();
        EXPECT_EQ(object.Load(file), 0);
        const std::string& line = K_GetLastRefusal();
        EXPECT_NE(line.find("root.bin: "), std::string::npos) << line;
        EXPECT_NE(line.find(c.refusal), std::string::npos) << line;
        if (c.readUpTo >= 0) {
            EXPECT_EQ(file.Tell(), c.readUpTo) << "nothing read past the version";
        }
        // In the cut record the position is complete and readable, yet the object keeps its own.
        // Load must therefore read the whole record before it changes any of these fields.
        EXPECT_EQ(object.m_Position, K_Vector3(1, 1, 1));
        EXPECT_EQ(object.m_Orientation.w, 1.0f);
        EXPECT_EQ(object.m_BaseHalfExtents, K_Vector3());
    }
}

TEST(SightObject, RadiusGivesCellsOfTwoWorldUnitsAtLeastOne) {
    const struct {
        float radius;
        int32_t cells;
    } kCases[] = {{0.5f, 1},
                  {2.9f, 1},
                  {3.0f, 2},
                  {0.0f, 1},
                  {1.0f, 1},
                  {4.99f, 2},
                  {5.0f, 3},
                  {40.0f, 20},
                  {-0.5f, 1},
                  {-3.0f, -1},
                  {3.0e10f, 2147483647}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.radius);
        SightObject sight;
        sight.SetSightRadius(c.radius);
        EXPECT_EQ(sight.m_SightRadius, c.radius);
        EXPECT_EQ(sight.m_SightRadiusCells, c.cells);
        // Clearing differs from setting a radius of 0: it leaves 0 cells, where SetSightRadius(0)
        // leaves 1.
        sight.ClearSightRadius();
        EXPECT_EQ(sight.m_SightRadius, 0.0f);
        EXPECT_EQ(sight.m_SightRadiusCells, 0);
    }
}

TEST(SightObject, SightPositionFollowsUnlessHeld) {
    SightObject sight;
    EXPECT_EQ(sight.GetCoverSightFactor(), 1.0f);
    sight.m_Position = K_Vector3(3, 4, 5);
    sight.UpdateSightPosition();
    EXPECT_EQ(sight.m_SightPosition, K_Vector3(3, 4, 5));
    // Holding freezes only the point the object sees from. GetPosition goes on returning where the
    // object stands.
    sight.m_HoldSightPosition = 1;
    sight.m_Position = K_Vector3(6, 7, 8);
    sight.UpdateSightPosition();
    EXPECT_EQ(sight.m_SightPosition, K_Vector3(3, 4, 5));
    K_Vector3 out;
    sight.GetPosition(out);
    EXPECT_EQ(out, K_Vector3(6, 7, 8));
}

// A cell's bit is x + y * width, so in this grid of 5 by 3 the cell (2, 1) is bit 7 and (4, 2) is
// bit 14, the last one.
TEST(BitGrid, CellsAreStoredRowAfterRow) {
    BitGrid grid;
    grid.m_Width = 5;
    grid.m_Height = 3;
    grid.m_Bits.Resize(15);
    grid.m_Bits.Set(2 + 1 * 5); // (2, 1)
    grid.m_Bits.Set(4 + 2 * 5); // (4, 2)
    // Tests every cell, so swapped coordinates or a wrong row length would show up as a bit in the
    // wrong place.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(grid.Test(x, y), (x == 2 && y == 1) || (x == 4 && y == 2)) << x << ", " << y;
    grid.Reset();
    EXPECT_EQ(grid.m_Width, 0);
    EXPECT_EQ(grid.m_Bits.GetBitCount(), 0u);
}

} // namespace worldobject_test
