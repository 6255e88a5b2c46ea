// UV-animation files and their cache: the three versions against bytes laid out by hand, the
// refusals, the frame corners worked out from the grid, sharing and releasing by name, and the
// data tool's text form.
#include "effects/UvAnimCache.h"
#include "formats/UvaWriter.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace uva_test {

using testing_support::TempDir;

// Bytes go out lowest first whatever the host's byte order, so 6 becomes 06 00 00 00.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char(value >> (8 * i) & 0xFF);
}
// The float's bit pattern is copied rather than its value converted, so 0.25 is stored as
// 0x3E800000 and comes out as 00 00 80 3E.
void PutF32(std::string& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

// Version word and the 48-byte block: 6 frames, 3 columns, gaps 0.25 and 0.5, play mode 2,
// triangle flag 0, 0.1 s a frame, origin (0.125, 0.375), cells 0.25 by 0.5, start mode 3.
std::string HandBlock(uint32_t version) {
    // The version takes bytes 0 to 3 and twelve 4-byte fields follow, so the block ends at byte
    // 52. The offsets expected in the refusal tests are counted from this layout.
    std::string out;
    PutU32(out, version);
    PutU32(out, 6);
    PutU32(out, 3);
    PutF32(out, 0.25f);
    PutF32(out, 0.5f);
    // The play mode is a single byte. The three bytes behind it are nonzero on purpose: a reader
    // taking all four as one number would get 0xCCBBAA02 instead of 2.
    out += std::string("\x02\xAA\xBB\xCC", 4);
    PutU32(out, 0);
    PutF32(out, 0.1f);
    PutF32(out, 0.125f);
    PutF32(out, 0.375f);
    PutF32(out, 0.25f);
    PutF32(out, 0.5f);
    PutU32(out, 3);
    return out;
}

// The stored string form, wide: form byte 0, size with the terminator, the units.
std::string HandString(const std::string& ascii) {
    // An empty string is 5 bytes: the form byte and a size of 0, with no terminator. "a.tga" is
    // 17: the form byte, the size 6, then six units of 2 bytes.
    std::string out(1, '\0');
    if (ascii.empty()) {
        PutU32(out, 0);
        return out;
    }
    PutU32(out, uint32_t(ascii.size() + 1));
    // The braces make a string of the two characters, which is one 16-bit unit with its low byte
    // first. Parentheses would select the constructor taking a count and a character.
    for (char c : ascii) out += std::string{c, '\0'};
    out += std::string(2, '\0');
    return out;
}

K_String EnginePath(const TempDir& dir, const std::string& name) {
    K_String path;
    path.SetWide(dir.Engine(name).c_str());
    return path;
}

// The hooks and the current category are static, shared by every cache in the process, so the
// destructor puts them back for the next test. Its body runs before the members are destroyed, so
// the hooks are already off when the cache goes.
struct UvAnimCacheTest : ::testing::Test {
    UvAnimCacheTest() { cache.SetScratchSize(6000); }
    ~UvAnimCacheTest() override {
        UvAnimCache::SetHooks(nullptr, nullptr, nullptr);
        UvAnimCache::SetCategory(-1);
    }
    // The file is written anew on each call, even when the cache already knows the name. Tests
    // that want a second lookup without touching the disk call LoadUvAnimation directly.
    UvAnimHandle Load(const std::string& name, const std::string& bytes) {
        dir.WriteFile(name, bytes);
        return LoadUvAnimation(cache, EnginePath(dir, name));
    }
    TempDir dir;
    UvAnimCache cache;
};

TEST_F(UvAnimCacheTest, ReadsEachVersionAsLaidOut) {
    struct Case {
        uint32_t version;
        std::string tail;
        uint32_t rotation;
    };
    // Each version adds to the end of the one before: version 2 a string, version 3 a rotation
    // word after it. Files without that word must read as rotation 0.
    const Case cases[] = {
        {1, "", 0},
        {2, HandString(""), 0},
        {3, HandString("") + std::string("\x02\0\0\0", 4), 2},
    };
    for (const Case& c : cases) {
        // Each version needs its own name. The handles are not released inside the loop, so a
        // repeated name would return the first descriptor instead of reading the new file.
        const std::string name = "v" + std::to_string(c.version) + ".uva";
        const UvAnimHandle handle = Load(name, HandBlock(c.version) + c.tail);
        const UvAnimDesc* d = cache.GetDescriptor(handle);
        ASSERT_NE(d, nullptr) << c.version;
        EXPECT_EQ(d->m_FrameCount, 6u);
        EXPECT_EQ(d->m_Columns, 3u);
        // Exact comparison is right even for values such as 0.1, because the bits are read back as
        // stored and nothing is calculated.
        EXPECT_EQ(d->m_UGap, 0.25f);
        EXPECT_EQ(d->m_VGap, 0.5f);
        EXPECT_EQ(d->m_PlayMode, 2);
        EXPECT_EQ(d->m_TriangleFrames, 0u);
        EXPECT_EQ(d->m_SecondsPerFrame, 0.1f);
        EXPECT_EQ(d->m_UOrigin, 0.125f);
        EXPECT_EQ(d->m_VOrigin, 0.375f);
        EXPECT_EQ(d->m_CellWidth, 0.25f);
        EXPECT_EQ(d->m_CellHeight, 0.5f);
        EXPECT_EQ(d->m_StartMode, 3u);
        EXPECT_EQ(d->m_Rotation, c.rotation);
        EXPECT_EQ(d->m_Texture, nullptr);
        EXPECT_EQ(d->m_RefCount, 1u);
        EXPECT_EQ(d->m_Category, -1);
        EXPECT_TRUE(d->m_Name.IsEqual(EnginePath(dir, name)));
    }
}

TEST_F(UvAnimCacheTest, RefusesShortFilesAndNamesTheCheck) {
    struct Case {
        std::string bytes;
        const char* check;
        const char* offset;
    };
    // The offset is where the failed read starts, not where the data runs out. With 51 bytes, 47
    // of the block's 48 remain after the version, so it is 4. The 9-unit name needs 18 bytes and
    // is reported at its form byte, 52. After "a.tga" the rotation starts at 52 + 17 = 69 and
    // finds only 2 bytes.
    const Case cases[] = {
        {std::string("\x01\0", 2), "version runs past the end", "(offset 0)"},
        {HandBlock(1).substr(0, 51), "animation block runs past the end", "(offset 4)"},
        // A texture name of 9 units with 4 bytes behind it.
        {HandBlock(2) + std::string("\0\x09\0\0\0abcd", 9), "texture name", "(offset 52)"},
        {HandBlock(3) + HandString("a.tga") + "\x01\0", "rotation runs past the end",
         "(offset 69)"},
    };
    for (const Case& c : cases) {
        // Without this, a case that recorded no refusal could pass on the text left by the case
        // before it.
        K_ClearLastRefusal();
        EXPECT_EQ(Load("bad.uva", c.bytes), nullptr) << c.check;
        EXPECT_NE(K_GetLastRefusal().find(c.check), std::string::npos) << K_GetLastRefusal();
        EXPECT_NE(K_GetLastRefusal().find(c.offset), std::string::npos) << K_GetLastRefusal();
        EXPECT_NE(K_GetLastRefusal().find("bad.uva"), std::string::npos) << K_GetLastRefusal();
    }
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST_F(UvAnimCacheTest, AFileLargerThanTheScratchBufferIsNotLoaded) {
    // The file is 52 bytes, so 40 is too small. The later load of the same name succeeds, which
    // also shows that a failed load leaves no entry behind.
    cache.SetScratchSize(40);
    EXPECT_EQ(Load("a.uva", HandBlock(1)), nullptr);
    cache.SetScratchSize(0); // the file layer then reads into a buffer of the file's size
    EXPECT_NE(Load("a.uva", HandBlock(1)), nullptr);
    // Load writes the file first, so this name exists with zero bytes in it, and that too must
    // give null.
    EXPECT_EQ(Load("missing.uva", std::string()), nullptr);
}

TEST_F(UvAnimCacheTest, SameNameInAnyCaseIsSharedUntilTheLastRelease) {
    const UvAnimHandle first = Load("Smoke.uva", HandBlock(1));
    // Only Smoke.uva was written. The equal handle and the count of 2 show that the name matched
    // the loaded descriptor despite the different case.
    const UvAnimHandle second = LoadUvAnimation(cache, EnginePath(dir, "SMOKE.UVA"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(cache.GetDescriptor(first)->m_RefCount, 2u);
    cache.Release(first);
    EXPECT_EQ(cache.GetDescriptor(first)->m_RefCount, 1u);
    cache.Release(first);
    EXPECT_EQ(cache.GetDescriptor(first), nullptr);
    EXPECT_EQ(cache.GetCount(), 0u);
    cache.Release(first); // no longer a node of the cache: ignored
    UvAnimCache other;
    EXPECT_EQ(other.GetDescriptor(first), nullptr);
}

TEST_F(UvAnimCacheTest, CategoriesAreStampedAndReleasedTogether) {
    const UvAnimHandle plain = Load("a.uva", HandBlock(1));
    // SetCategory returns the previous category and stamps only later loads, so the descriptor
    // loaded before it keeps -1 and survives ReleaseCategory(2).
    EXPECT_EQ(UvAnimCache::SetCategory(2), -1);
    const UvAnimHandle b = Load("b.uva", HandBlock(1));
    const UvAnimHandle c = Load("c.uva", HandBlock(1));
    EXPECT_EQ(UvAnimCache::SetCategory(-1), 2);
    EXPECT_EQ(cache.GetDescriptor(b)->m_Category, 2);
    cache.ReleaseCategory(2);
    EXPECT_EQ(cache.GetDescriptor(b), nullptr);
    EXPECT_EQ(cache.GetDescriptor(c), nullptr);
    EXPECT_NE(cache.GetDescriptor(plain), nullptr);
    cache.ReleaseAll();
    EXPECT_EQ(cache.GetCount(), 0u);
}

// The game's name hooks: a known name is answered by the hook and counts a reference, and the
// descriptor goes, with the hook told, only when the last user releases it.
namespace hooks {
// One slot stands in for a whole name table. Find ignores the name it is given, so after a Store
// every lookup is a hit, and a test using these hooks has to keep to one name.
void* g_pKnown = nullptr;
int g_Stored = 0;
int g_Removed = 0;
void* Find(const K_String&) {
    return g_pKnown;
}
int Store(const K_String&, void* pHandle) {
    g_pKnown = pHandle;
    ++g_Stored;
    return 1;
}
void Remove(void* pHandle) {
    if (pHandle == g_pKnown) g_pKnown = nullptr;
    ++g_Removed;
}
} // namespace hooks

TEST_F(UvAnimCacheTest, HookHitsCountAsReferences) {
    struct NameHooks {
        void* (*m_pfnFind)(const K_String&);
        int (*m_pfnStore)(const K_String&, void*);
        void (*m_pfnRemove)(void*);
    };
    const NameHooks table = {hooks::Find, hooks::Store, hooks::Remove};
    UvAnimCache::InstallNameHooks(&table);
    // The slot is still empty, so this lookup misses, the file is read and Store is called. The
    // next load is answered by Find, which is why g_Stored stays at 1.
    const UvAnimHandle first = Load("a.uva", HandBlock(1));
    const UvAnimHandle second = LoadUvAnimation(cache, EnginePath(dir, "a.uva"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(hooks::g_Stored, 1);
    EXPECT_EQ(cache.GetDescriptor(first)->m_RefCount, 2u);
    cache.Release(first);
    EXPECT_NE(cache.GetDescriptor(first), nullptr); // the second user still holds it
    EXPECT_EQ(hooks::g_Removed, 0);
    cache.Release(first);
    EXPECT_EQ(cache.GetDescriptor(first), nullptr);
    EXPECT_EQ(hooks::g_Removed, 1);
    EXPECT_EQ(hooks::g_pKnown, nullptr);
    // The type has to be spelled out because a bare nullptr gives the template nothing to deduce
    // it from.
    UvAnimCache::InstallNameHooks<NameHooks>(nullptr);
}

// Corners in slot order 0-3 of a 4-column grid of 0.25 by 0.5 cells, gaps 0.05 and 0.1, origin
// (0, 0): frame 5 lies in row 1, column 1, so left 0.25, top 0.5, right 0.45, bottom 0.9.
TEST(UvAnimDescTest, FrameCornersFollowGridRotationAndTriangles) {
    struct Case {
        uint32_t columns;
        uint32_t triangles;
        uint32_t rotation;
        uint32_t frame;
        UvCorner expected[4]; // {9, 9} = left untouched
    };
    // The gap comes off the right and bottom edges only: 0.25 + 0.25 - 0.05 = 0.45 and 0.5 + 0.5 -
    // 0.1 = 0.9.
    const float l = 0.25f, t = 0.5f, r = 0.25f + 0.2f, b = 0.5f + 0.4f;
    // Rotations 0 to 3 start slot 0 at left bottom, right bottom, right top and left top in turn;
    // 7 writes slot 0 alone. With triangles a row of 4 cells holds 8 frames, so frame 9 is 8 + 1,
    // in row 1. Triangle frames leave slot 3 alone, and the case with rotation 2 expects unrotated
    // corners.
    const Case cases[] = {
        {4, 0, 0, 5, {{l, b}, {r, b}, {l, t}, {r, t}}},
        {4, 0, 1, 5, {{r, b}, {r, t}, {l, b}, {l, t}}},
        {4, 0, 2, 5, {{r, t}, {l, t}, {r, b}, {l, b}}},
        {4, 0, 3, 5, {{l, t}, {l, b}, {r, t}, {r, b}}},
        {4, 0, 7, 5, {{r, t}, {9, 9}, {9, 9}, {9, 9}}},
        // Triangles: frame 1 is the first triangle of row 0's cell 1, frame 5 its second one,
        // frame 9 the first triangle of row 1's cell 1.
        {4, 1, 2, 1, {{0.25f, 0.4f}, {0.45f, 0.4f}, {0.25f, 0.0f}, {9, 9}}},
        {4, 1, 0, 5, {{0.45f, 0.0f}, {0.25f, 0.0f}, {0.45f, 0.4f}, {9, 9}}},
        {4, 1, 0, 9, {{l, b}, {r, b}, {l, t}, {9, 9}}},
        // No columns reads as one: frame 1 is row 1, column 0.
        {0, 0, 0, 1, {{0.0f, b}, {0.2f, b}, {0.0f, t}, {0.2f, t}}},
    };
    for (const Case& c : cases) {
        UvAnimDesc d;
        d.m_Columns = c.columns;
        d.m_TriangleFrames = c.triangles;
        d.m_Rotation = c.rotation;
        d.m_CellWidth = 0.25f;
        d.m_CellHeight = 0.5f;
        d.m_UGap = 0.05f;
        d.m_VGap = 0.1f;
        // 9 lies outside every expected coordinate, so a slot that GetFrameUVs did not write stays
        // recognisable.
        UvCorner corners[4] = {{9, 9}, {9, 9}, {9, 9}, {9, 9}};
        d.GetFrameUVs(c.frame, corners);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(corners[i].u, c.expected[i].u) << c.frame << " rot " << c.rotation;
            EXPECT_FLOAT_EQ(corners[i].v, c.expected[i].v) << c.frame << " rot " << c.rotation;
        }
    }
}

// The arguments reach the command line as given, so callers quote their own paths and may add a
// redirection.
int Kdata(const std::string& arguments, std::string* out = nullptr) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' uva " + arguments, out);
}

TEST(KdataUvaTest, BuildDumpBuildGivesTheSameBytes) {
    TempDir dir;
    for (uint32_t version = 1; version <= 3; ++version) {
        UvaSource s;
        s.version = version;
        s.frameCount = 16;
        s.columns = 4;
        // A third has no exact binary form, so the text must carry enough digits to give back the
        // same bits.
        s.uGap = 1.0f / 3.0f;
        s.playMode = 4;
        // A nonzero padding byte has to survive the text form too, or the rebuilt file would
        // differ.
        s.padding[1] = 7;
        s.triangleFrames = 1;
        s.secondsPerFrame = 0.05f;
        // Negative zero equals zero as a number but differs in its sign bit, which the byte
        // comparison notices.
        s.vOrigin = -0.0f;
        s.cellHeight = 0.1f;
        s.startMode = 9;
        // Texture and rotation are set for every version, though version 1 stores neither. Its
        // dump must then not mention a texture, which the last check of the loop tests in both
        // directions.
        s.texture = "smoke.tga";
        s.rotation = 3;
        const std::vector<uint8_t> bytes = UvaWriter::Build(s);
        dir.WriteFile("a.uva", std::string(bytes.begin(), bytes.end()));
        std::string text;
        ASSERT_EQ(Kdata("dump '" + dir.Native("a.uva") + "'", &text), 0);
        dir.WriteFile("a.txt", text);
        ASSERT_EQ(Kdata("build '" + dir.Native("a.txt") + "' '" + dir.Native("b.uva") + "'"), 0);
        EXPECT_EQ(dir.ReadFile("b.uva"), std::string(bytes.begin(), bytes.end())) << text;
        EXPECT_EQ(text.find("texture") != std::string::npos, version >= 2) << text;
    }
    // The writer's bytes are those laid out by hand.
    UvaSource hand;
    // The round trip alone would still pass if writer and reader shared a mistake, so this source
    // repeats the values of HandBlock and is compared with bytes made without the writer.
    hand.version = 3;
    hand.frameCount = 6;
    hand.columns = 3;
    hand.uGap = 0.25f;
    hand.vGap = 0.5f;
    hand.playMode = 2;
    hand.padding[0] = 0xAA, hand.padding[1] = 0xBB, hand.padding[2] = 0xCC;
    hand.secondsPerFrame = 0.1f;
    hand.uOrigin = 0.125f;
    hand.vOrigin = 0.375f;
    hand.cellWidth = 0.25f;
    hand.cellHeight = 0.5f;
    hand.startMode = 3;
    hand.texture = "a.tga";
    hand.rotation = 1;
    const std::vector<uint8_t> built = UvaWriter::Build(hand);
    EXPECT_EQ(std::string(built.begin(), built.end()),
              HandBlock(3) + HandString("a.tga") + std::string("\x01\0\0\0", 4));
}

TEST(KdataUvaTest, DumpNamesTheFirstFailedCheck) {
    TempDir dir;
    // 30 bytes hold the version and 26 of the block's 48, so the block is the first read to fail.
    dir.WriteFile("short.uva", HandBlock(3).substr(0, 30));
    std::string out;
    // The redirection puts error output into the captured text as well, so the message is found on
    // either stream.
    EXPECT_EQ(Kdata("dump '" + dir.Native("short.uva") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("animation block runs past the end of the file (offset 4)"),
              std::string::npos)
        << out;
}

} // namespace uva_test
