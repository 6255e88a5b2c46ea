/*
 * Checks UI image files from raw bytes to drawn sprite, without a graphics device. ImageBytes
 * builds a file in memory, the fixture writes it to a temporary directory, and the loader turns it
 * into a handle that a sprite is given. Stub functions in the global rasterizer table fix the
 * screen at 800 x 600 and count draws, so placement and drawing order can be checked as numbers.
 * Damaged copies of the same bytes test the reader's refusals, and the last test passes such files
 * through the command-line tool in both directions.
 */
#include "screens/UiImage.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "formats/UvaWriter.h"
#include "k_standard/K_Refusal.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

namespace ui_image_test {

using testing_support::TempDir;

// Byte offsets, on which the damaged cases below depend: a zero word at 0, width at 4, height at
// 8, hot spot x at 12 and y at 16, the form byte at 20, the name's size at 21 and the name from
// 25. Words are written low byte first.
std::vector<uint8_t> ImageBytes(float w, float h, float hx, float hy, const std::string& uva) {
    std::vector<uint8_t> out;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    word(0);
    for (float f : {w, h, hx, hy}) word(std::bit_cast<uint32_t>(f));
    out.push_back(1); // narrow form
    word(uint32_t(uva.size()));
    out.insert(out.end(), uva.begin(), uva.end());
    return out;
}

// Global because the table holds plain function pointers, which cannot carry a fixture; SetUp
// zeroes it for each test.
int g_Draws = 0;
RasterResult CountDraw(const void*, uint32_t, uint32_t, const uint16_t*, uint32_t) {
    ++g_Draws;
    return kRasterOk;
}
// One stub serves both the blend and the alpha test getter.
int GetState() { return 0; }
int SetBlend(int, uint32_t, uint32_t) { return 0; }
int SetTest(int, float) { return 0; }
void ScreenSize(uint32_t* w, uint32_t* h) {
    *w = 800;
    *h = 600;
}

class UiImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole table is copied before any slot changes, so TearDown can put everything back
        // in one assignment.
        m_Saved = RasterizerFuncTable;
        RasterizerFuncTable.GetScreenSize = ScreenSize;
        RasterizerFuncTable.GetAlphaBlend = GetState;
        RasterizerFuncTable.GetAlphaTest = GetState;
        RasterizerFuncTable.SetAlphaBlend = SetBlend;
        RasterizerFuncTable.SetAlphaTest = SetTest;
        RasterizerFuncTable.DrawIndexedTriangleList = CountDraw;
        // Emptied so that a function set by other code cannot be called through these two slots.
        RasterizerFuncTable.ApplyMaterial = nullptr;
        RasterizerFuncTable.ResetTextureStages = nullptr;
        // Global state now points at a member of this fixture, so TearDown has to set it to null
        // before the fixture is destroyed.
        SetScreenMaterial(&m_Material);
        g_Draws = 0;
    }
    void TearDown() override {
        ClearUiImages();
        SetScreenMaterial(nullptr);
        RasterizerFuncTable = m_Saved;
    }
    K_String Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // Built from a range and not from a C string, since the bytes contain zeros that would end
        // the text early.
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine(name).c_str());
        return path;
    }

    TempDir m_Dir;
    RasterizerSlots m_Saved{};
    K_Material m_Material;
};

TEST_F(UiImageTest, LoadsOnceAndPlacesByTheHotSpot) {
    UvaSource uva;
    uva.version = 1;
    uva.frameCount = 2;
    uva.columns = 2;
    uva.cellWidth = 0.5f;
    const std::vector<uint8_t> uvaBytes = UvaWriter::Build(uva);
    // The animation must be on disk before the image is loaded, because the loaded image is
    // expected to hold it already.
    Write("Pointer.uva", uvaBytes);
    const K_String path = Write("Pointer.kui", ImageBytes(0.1f, 0.1f, 0.5f, 0.5f, "Pointer.uva"));
    UiImageHandle handle = LoadUiImage(path);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(LoadUiImage(path), handle);
    const UiImage* image = GetUiImage(handle);
    ASSERT_NE(image, nullptr);
    // Still 1 after two loads of the same path: a repeated load returns the same handle without
    // raising the count.
    EXPECT_EQ(image->m_ReferenceCount, 1u);
    EXPECT_NE(image->m_Animation, nullptr);
    EXPECT_EQ(FindUiImage(path), handle);

    UiImageSprite sprite;
    EXPECT_EQ(sprite.m_Depth, 0.00005f);
    EXPECT_EQ(sprite.m_Blend, 1u);
    EXPECT_EQ(sprite.m_Hidden, 1u);
    ASSERT_EQ(sprite.SetUiImage(handle), &sprite);
    // The stored size is a fraction of the screen: 0.1 of 800 is 80 pixels, and 0.1 of 600 is 60.
    EXPECT_FLOAT_EQ(sprite.m_Width, 80.0f);
    EXPECT_FLOAT_EQ(sprite.m_Height, 60.0f);
    EXPECT_NE(sprite.m_Animation.m_pDesc, nullptr);
    // The hot spot is a fraction of the picture: 0.5 - 0.5 * 0.1 = 0.45, which is 360 pixels
    // across and 270 down.
    sprite.SetPosition(0.5f, 0.5f); // top-left at (0.45, 0.45)
    EXPECT_FLOAT_EQ(sprite.m_X, 0.45f * 800.0f);
    EXPECT_FLOAT_EQ(sprite.m_Y, 0.45f * 600.0f);
    // Pixels are turned back into screen fractions: 400 / 800 and 300 / 600 are both 0.5.
    sprite.SetPositionPixels(400, 300);
    EXPECT_FLOAT_EQ(sprite.m_HotX, 0.5f);
    EXPECT_FLOAT_EQ(sprite.m_HotY, 0.5f);

    // Hidden: neither queued nor drawn, and the queue is not flushed.
    ScreenSprite other;
    // A waiting sprite makes a flush visible, as the queue count drops and the draw count rises by
    // one more.
    QueueSprite(&other);
    sprite.Draw();
    EXPECT_EQ(g_Draws, 0);
    EXPECT_EQ(GetQueuedSpriteCount(), 1u);
    sprite.m_Hidden = 0;
    sprite.Draw(); // the queued sprite, then the blended picture over it
    EXPECT_EQ(g_Draws, 2);
    EXPECT_EQ(GetQueuedSpriteCount(), 0u);

    // A null image clears; a later position is only stored.
    EXPECT_EQ(sprite.SetUiImage(nullptr), nullptr);
    EXPECT_EQ(sprite.m_pImage, nullptr);
    sprite.SetPosition(0.2f, 0.3f);
    EXPECT_FLOAT_EQ(sprite.m_HotX, 0.2f);
    // Still 360 from the earlier placement, as there is no image to give a hot spot.
    EXPECT_FLOAT_EQ(sprite.m_X, 0.45f * 800.0f);

    ClearUiImages();
    // An old handle may still be passed in after clearing; the lookup and the sprite both answer
    // null.
    EXPECT_EQ(GetUiImage(handle), nullptr);
    EXPECT_EQ(sprite.SetUiImage(handle), nullptr);
}

TEST_F(UiImageTest, MissingPartsAndRefusals) {
    // A .uva that does not load leaves the image without animation.
    const K_String path = Write("a.kui", ImageBytes(0.1f, 0.1f, 0, 0, "none.uva"));
    UiImageHandle handle = LoadUiImage(path);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetUiImage(handle)->m_Animation, nullptr);
    K_String missing;
    missing.SetWide(m_Dir.Engine("missing.kui").c_str());
    // Unlike a missing animation, a missing image file gives no handle at all.
    EXPECT_EQ(LoadUiImage(missing), nullptr);

    std::vector<uint8_t> good = ImageBytes(0.1f, 0.2f, 0.5f, 0.5f, "x.uva");
    std::vector<uint8_t> notFinite = good;
    const uint32_t nan = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
    // Bytes 12 to 15 are the hot spot's x, so the refusal must name offset 12.
    for (int i = 0; i < 4; ++i) notFinite[12 + i] = uint8_t(nan >> (8 * i));
    std::vector<uint8_t> longName = good;
    // The low byte of the name's size: it now claims 6 bytes where "x.uva" has 5.
    longName[21] = 6;
    // Nineteen bytes are one short of the 20-byte fixed block. Twenty-two leave 2 of the 5 bytes
    // for form and size. Name errors are reported at 20, where the form byte starts, even when the
    // bad size is at 21.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* check;
        int64_t offset;
    } cases[] = {
        {"short block", std::vector<uint8_t>(good.begin(), good.begin() + 19),
         "the fixed block is cut short", 0},
        {"no name", std::vector<uint8_t>(good.begin(), good.begin() + 22),
         "the animation name's form and size are cut short", 20},
        {"long name", longName, "the animation name is longer than the bytes left", 20},
        {"not finite", notFinite, "a stored float is not finite", 12},
    };
    for (const auto& c : cases) {
        UiImageFile file;
        K_RefusalReason why;
        EXPECT_EQ(file.Read(c.bytes.data(), c.bytes.size(), &why), 0) << c.name;
        EXPECT_STREQ(why.m_Check, c.check) << c.name;
        EXPECT_EQ(why.m_Offset, c.offset) << c.name;
    }
    // Cleared first, so the text found below can only come from this load.
    K_ClearLastRefusal();
    EXPECT_EQ(LoadUiImage(Write("bad.kui", longName)), nullptr);
    EXPECT_NE(K_GetLastRefusal().find("longer than the bytes left (offset 20)"), std::string::npos)
        << K_GetLastRefusal();
}

// Uses no fixture, since the work is done by a separate program and needs no rasterizer table.
TEST(KdataUiImageTest, DumpAndBuildRoundTrip) {
    TempDir dir;
    std::vector<uint8_t> bytes = ImageBytes(0.05f, 0.0666666701f, 0.25f, 0.75f, "Pointer.uva");
    // An extra byte after the name, which must survive the dump and the build as well.
    bytes.push_back(9);
    dir.WriteFile("p.kui", std::string(bytes.begin(), bytes.end()));
    const std::string kdata = KDATA_PATH;
    std::string dump, output;
    ASSERT_EQ(testing_support::RunCommand(kdata + " uiimage dump " + dir.Native("p.kui"), &dump), 0);
    EXPECT_NE(dump.find("hotspot 0.25 0.75\n"), std::string::npos) << dump;
    dir.WriteFile("p.txt", dump);
    ASSERT_EQ(testing_support::RunCommand(kdata + " uiimage build " + dir.Native("p.txt") + " " +
                                              dir.Native("q.kui") + " 2>&1",
                                          &output),
              0)
        << output;
    // Compares every byte, so the dumped text must carry enough digits to restore each float
    // exactly, and must keep the name in its narrow form.
    EXPECT_EQ(dir.ReadFile("q.kui"), std::string(bytes.begin(), bytes.end()));
    // A quoted name is stored wide.
    dir.WriteFile("w.txt", "reserved 0\nsize 0.1 0.1\nhotspot 0 0\nanimation \"A.uva\"\n");
    ASSERT_EQ(testing_support::RunCommand(kdata + " uiimage build " + dir.Native("w.txt") + " " +
                                              dir.Native("w.kui") + " 2>&1",
                                          &output),
              0)
        << output;
    const std::string wide = dir.ReadFile("w.kui");
    // The fixed block, then form and size, then the five characters of A.uva at two bytes each,
    // with no terminator.
    ASSERT_EQ(wide.size(), 20u + 5u + 10u);
    // Form 0 marks a wide name, where ImageBytes writes 1 for a narrow one.
    EXPECT_EQ(wide[20], 0);
    // The length is given because the literal contains zeros, and the string would otherwise stop
    // after the A.
    EXPECT_EQ(wide.substr(25, 4), std::string("A\0.\0", 4));
}

} // namespace ui_image_test
