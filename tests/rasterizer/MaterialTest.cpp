// K_Material: the .mat versions as stored, the defaults that stand for anything unreadable, and
// the standard stage set-ups. Files are made by the format's writer; expected words are worked
// out by hand from the stage-word layout.
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "RasterizerTestReset.h"
#include "formats/MatWriter.h"
#include "formats/TgaWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

// Loads the bytes from a file into a material that held something else before.
int LoadBytes(const TempDir& dir, const std::vector<uint8_t>& bytes, K_Material& material) {
    // The same file name is written on each call, so a test that loops over cases needs one
    // directory, and Load sees the bytes of the current case.
    dir.WriteFile("m.mat", std::string(bytes.begin(), bytes.end()));
    // These values differ from the defaults, so a load that forgets to set or reset one of them
    // shows up in the checks that follow. Without them a material that Load left alone would pass
    // for one that was reset.
    material.m_Name.SetNarrow("previous");
    material.m_Diffuse = 0x12345678u;
    material.m_Stages[2].wordA = 0;
    material.m_StageMask = 0x10;
    material.m_Power = 3.0f;
    K_String path;
    path.SetWide(dir.Engine("m.mat").c_str());
    return material.Load(path);
}

// The values are written out in full instead of compared with another K_Material, because the
// failure tests further down use a default-constructed material as their yardstick and would
// follow a wrong default without noticing.
TEST(MaterialTest, DefaultsAreTheDocumentedOnes) {
    K_Material m;
    EXPECT_EQ(m.m_AmbientSource, 1);
    EXPECT_EQ(m.m_DiffuseSource, 1);
    EXPECT_EQ(m.m_EmissiveSource, 0);
    EXPECT_EQ(m.m_SpecularSource, 2);
    EXPECT_EQ(m.m_Diffuse.packed, 0xFFFFFFFFu);
    EXPECT_EQ(m.m_Ambient.packed, 0xFFFFFFFFu);
    EXPECT_EQ(m.m_Specular.packed, 0x00000000u);
    EXPECT_EQ(m.m_Emissive.packed, 0xFF000000u);
    EXPECT_EQ(m.m_TextureFactor.packed, 0xFFFFFFFFu);
    EXPECT_EQ(m.m_Power, 0.0f);
    EXPECT_EQ(m.m_StageMask, 0u);
    // A new material counts as changed. Applying it and drawing with it brings the flag down to 0,
    // which RenderStateTest checks.
    EXPECT_EQ(m.m_Changed, 1);
    EXPECT_TRUE(m.m_Name.IsEmpty());
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(m.m_Stages[i].texture, nullptr);
        // Read from the low end, 0x36810044 is colour operation 4 (modulate) in bits 0-4, alpha
        // operation 2 (select argument 1) in bits 5-9, colour arguments 0 (diffuse) and 1
        // (current) in bits 10-15 and 16-21, then two bits each for minify 2, magnify 2 and mip 1,
        // and addressing 3 from bit 28.
        EXPECT_EQ(m.m_Stages[i].wordA, 0x36810044u) << i;
        // Word B holds the first alpha argument in its lowest bits and the second from bit 5, so
        // 32 means diffuse and current. The texture coordinate index starts at bit 12 and equals
        // the stage number: stage 3 gives 32 + 3 * 4096 = 12320.
        EXPECT_EQ(m.m_Stages[i].wordB, 32u + i * 4096u) << i;
    }
}

// Versions 1, 2 and 4: the specular term is dropped, the filters (and from version 2 the
// addressing) go into all eight stages, version 4 adds the sources (stored diffuse, ambient,
// specular, emissive).
struct SingleTextureCase {
    uint32_t version;
    uint32_t minFilter, magFilter, addressing;
    uint32_t wordA; // of every stage
    // This order follows the checks in the test, not the file, which stores diffuse before ambient
    // and specular before emissive. A new row has to be filled in with that in mind.
    int sources[4]; // ambient, diffuse, emissive, specular
};
// Each word is the default with its upper fields replaced. In the first row both filters go from 2
// to 1, which turns 0x3681 into 0x3541 in the upper half. In the last row minify 6 keeps its low
// two bits (2), magnify 5 becomes 1 and addressing 9 becomes 1, so no value spills into the field
// beside it.
const SingleTextureCase kSingleTextureCases[] = {
    {1, 1, 1, 4, 0x35410044, {1, 1, 0, 2}}, // filters point, no mip; addressing not stored
    {2, 1, 1, 1, 0x15410044, {1, 1, 0, 2}}, // and wrap
    {4, 2, 1, 2, 0x25810044, {0, 2, 2, 1}}, // linear/point, mirror, the stored sources
    {2, 6, 5, 9, 0x15810044, {1, 1, 0, 2}}, // values wider than their fields are cut to them
};

// Each case writes every field of the source, also those its version does not store, so the test
// shows both what is taken over and what must stay at the default. The four source values match
// the version 4 row; the other rows expect the defaults 1, 1, 0, 2 in spite of them.
TEST(MaterialTest, SingleTextureVersionsDropSpecularAndSetFiltersEverywhere) {
    TempDir dir;
    for (const SingleTextureCase& c : kSingleTextureCases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " min " << c.minFilter);
        MatSource source;
        source.version = c.version;
        source.name = "Stone.mat";
        source.diffuse = 0x80402010;
        source.ambient = 0x11223344;
        // Full white and a power of 12.5 are as far from the expected zeros as the test needs:
        // were the specular term taken over, the checks on the colour and on the power would both
        // fail.
        source.specular = 0xFFFFFFFF;
        source.emissive = 0x01020304;
        source.power = 12.5f;
        source.minFilter = c.minFilter;
        source.magFilter = c.magFilter;
        source.addressing = c.addressing;
        source.diffuseSource = 2;
        source.ambientSource = 0;
        source.specularSource = 1;
        source.emissiveSource = 2;
        K_Material m;
        ASSERT_EQ(LoadBytes(dir, MatWriter::Build(source), m), 1);
        EXPECT_STREQ(m.m_Name.GetNarrow(), "Stone.mat");
        EXPECT_EQ(m.m_Diffuse.packed, 0x80402010u);
        // Setting a colour from a packed ARGB word also has to fill the float channels. 0x80402010
        // splits into alpha 0x80 = 128, red 0x40 = 64 and blue 0x10 = 16, each divided by 255.
        EXPECT_FLOAT_EQ(m.m_Diffuse.a, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(m.m_Diffuse.r, 64.0f / 255.0f);
        EXPECT_FLOAT_EQ(m.m_Diffuse.b, 16.0f / 255.0f);
        EXPECT_EQ(m.m_Ambient.packed, 0x11223344u);
        EXPECT_EQ(m.m_Emissive.packed, 0x01020304u);
        EXPECT_EQ(m.m_Specular.packed, 0u);
        EXPECT_EQ(m.m_Specular.r + m.m_Specular.g + m.m_Specular.b + m.m_Specular.a, 0.0f);
        EXPECT_EQ(m.m_Power, 0.0f);
        EXPECT_EQ(m.m_AmbientSource, c.sources[0]);
        EXPECT_EQ(m.m_DiffuseSource, c.sources[1]);
        EXPECT_EQ(m.m_EmissiveSource, c.sources[2]);
        EXPECT_EQ(m.m_SpecularSource, c.sources[3]);
        EXPECT_EQ(m.m_StageMask, 0u);
        EXPECT_EQ(m.m_Changed, 1);
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(m.m_Stages[i].wordA, c.wordA) << i;
            EXPECT_EQ(m.m_Stages[i].wordB, 32u + i * 4096u) << i;
        }
    }
}

// From version 5 on the file carries the stage words themselves, so nothing is derived from
// filters or dropped: specular colour and power arrive, and both words of each stage come back bit
// for bit.
TEST(MaterialTest, StageVersionsKeepEverythingAsStored) {
    TempDir dir;
    for (uint32_t version : {5u, 6u}) {
        SCOPED_TRACE(version);
        MatSource source;
        source.version = version;
        source.name = "water.mat";
        source.textureFactor = 0x80FF8040;
        source.diffuse = 0xFF102030;
        source.ambient = 0x40506070;
        source.specular = 0x8090A0B0;
        source.emissive = 0x00C0D0E0;
        source.power = 7.5f;
        source.diffuseSource = 0;
        source.ambientSource = 2;
        source.specularSource = 1;
        source.emissiveSource = 2;
        for (uint32_t i = 0; i < 8; ++i) {
            // Adding the stage number gives each stage its own words, so stages read in the wrong
            // order or one stage copied over the others would fail the comparison.
            source.stages[i].wordA = 0x92345670u + i; // reserved bit 31 kept
            source.stages[i].wordB = 0xABCD0000u + i; // reserved bits 16-31 kept
        }
        K_Material m;
        ASSERT_EQ(LoadBytes(dir, MatWriter::Build(source), m), 1);
        EXPECT_STREQ(m.m_Name.GetNarrow(), "water.mat");
        // The texture factor is the one field that separates the two versions here. Version 5 does
        // not store it, so the value set in the source is lost and the default white stays.
        EXPECT_EQ(m.m_TextureFactor.packed, version == 6 ? 0x80FF8040u : 0xFFFFFFFFu);
        EXPECT_EQ(m.m_Diffuse.packed, 0xFF102030u);
        EXPECT_EQ(m.m_Ambient.packed, 0x40506070u);
        EXPECT_EQ(m.m_Specular.packed, 0x8090A0B0u);
        EXPECT_EQ(m.m_Emissive.packed, 0x00C0D0E0u);
        EXPECT_EQ(m.m_Power, 7.5f);
        EXPECT_EQ(m.m_DiffuseSource, 0);
        EXPECT_EQ(m.m_AmbientSource, 2);
        EXPECT_EQ(m.m_SpecularSource, 1);
        EXPECT_EQ(m.m_EmissiveSource, 2);
        EXPECT_EQ(m.m_StageMask, 0u);
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(m.m_Stages[i].wordA, 0x92345670u + i);
            EXPECT_EQ(m.m_Stages[i].wordB, 0xABCD0000u + i);
            EXPECT_EQ(m.m_Stages[i].texture, nullptr);
        }
    }
}

// Refusal has to leave a complete default material, not the old contents. LoadBytes spoils the
// material first, and the missing-file part below does the same by setting the diffuse colour to
// 0.
TEST(MaterialTest, Version3UnknownVersionsAndMissingFilesGiveExactlyTheDefaults) {
    TempDir dir;
    const K_Material defaults;
    // 3 lies in the gap between known versions, 0 and 7 sit just outside the range, and 0xFFFFFFFF
    // would be -1 if the version were compared as a signed number.
    for (uint32_t version : {3u, 0u, 7u, 300u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        MatSource source;
        source.version = version;
        std::vector<uint8_t> bytes = MatWriter::Build(source);
        // Whatever follows the version word of these versions is not read.
        MatWriter::AppendString(bytes, "ignored.mat");
        MatWriter::AppendU32(bytes, 0x11111111);
        K_Material m;
        LoadBytes(dir, bytes, m);
        // The power and the diffuse colour are checked again by value below, so the result does
        // not rest on Equals alone.
        EXPECT_TRUE(m.Equals(defaults));
        EXPECT_EQ(m.m_Power, 0.0f);
        EXPECT_EQ(m.m_Diffuse.packed, 0xFFFFFFFFu);
    }
    K_Material m;
    m.m_Diffuse = 0u;
    K_String missing;
    missing.SetWide(dir.Engine("none.mat").c_str());
    EXPECT_EQ(m.Load(missing), 0);
    EXPECT_TRUE(m.Equals(defaults));
    // An empty path takes the same way out as a file that does not exist: result 0 and a default
    // material.
    EXPECT_EQ(m.Load(K_String()), 0);
    EXPECT_TRUE(m.Equals(defaults));
}

// Every strict prefix of a file of each version, and a name whose stored size runs past the
// file: nothing half-read survives, and no texture is asked for.
TEST(MaterialTest, ShortOrDamagedFilesOfEveryVersionGiveTheDefaults) {
    TempDir dir;
    const K_Material defaults;
    for (uint32_t version : {1u, 2u, 4u, 5u, 6u}) {
        MatSource source;
        source.version = version;
        source.name = "grass.mat";
        source.diffuse = 0xFF00FF00;
        source.flags = 1;
        source.texture = "grass.tga";
        source.stageMask = 0x81;
        source.stages[0].texture = "grass.tga";
        source.stages[7].texture = "detail.tga";
        const std::vector<uint8_t> bytes = MatWriter::Build(source);
        // Size 0 is the empty file and the last round lacks just the final byte, so each field of
        // the layout gets cut at each of its bytes. The full size is left out because that file is
        // not short.
        for (size_t size = 0; size < bytes.size(); ++size) {
            SCOPED_TRACE(testing::Message() << "version " << version << " size " << size);
            K_Material m;
            EXPECT_EQ(LoadBytes(dir, std::vector<uint8_t>(bytes.begin(), bytes.begin() + size), m),
                      0);
            EXPECT_TRUE(m.Equals(defaults));
            EXPECT_EQ(m.m_Power, 0.0f);
        }
        std::vector<uint8_t> damaged = bytes;
        // The version takes bytes 0-3 and the string's form byte is byte 4, so the stored size
        // lies in bytes 5-8. Setting all four to 0xFF asks for far more text than the file holds.
        for (size_t i = 5; i < 9; ++i) damaged[i] = 0xFF; // the name's stored size
        K_Material m;
        EXPECT_EQ(LoadBytes(dir, damaged, m), 0);
        EXPECT_TRUE(m.Equals(defaults));
    }
}

// Two different outcomes share this test: a stage number of 8 or more is refused with 0, while a
// null handle for a valid stage is accepted with 1 and still alters nothing.
TEST(MaterialTest, StageOutsideTheEightOrNullHandleChangesNothing) {
    K_Material m;
    m.m_Changed = 0;
    const K_Material before = m;
    // The handle is never looked at for a stage outside 0-7.
    auto notATexture = reinterpret_cast<K_TextureHandle>(uintptr_t(0x1000));
    EXPECT_EQ(m.SetStageTexture(8, notATexture), 0);
    EXPECT_EQ(m.SetStageTexture(0xFFFFFFFFu, nullptr), 0);
    EXPECT_EQ(m.SetStageTexture(3, nullptr), 1);
    EXPECT_TRUE(m.Equals(before));
    // Equals leaves the changed flag out, so the flag needs a check of its own. It was cleared at
    // the top so that a needless set would show.
    EXPECT_EQ(m.m_Changed, 0);
    EXPECT_EQ(m.GetStageTexture(8), nullptr);
}

TEST(MaterialTest, EqualsComparesNamesWithoutCaseAndEveryOtherField) {
    K_Material a;
    a.m_Name.SetNarrow("Lava.mat");
    K_Material b = a;
    b.m_Name.SetNarrow("LAVA.MAT");
    b.m_Changed = 0; // not part of the comparison
    EXPECT_TRUE(a.Equals(b));
    // Bit 16 of word B is one of the reserved bits. Flipping it must still make the materials
    // differ, so the words have to be compared whole, not field by field.
    b.m_Stages[7].wordB ^= 0x10000;
    EXPECT_FALSE(a.Equals(b));
    // Each round starts again from a full copy, so exactly one compared field differs and a
    // failure points to that field.
    b = a;
    b.m_Power = 1.0f;
    EXPECT_FALSE(a.Equals(b));
    b = a;
    b.m_TextureFactor = 0xFFFFFFFEu;
    EXPECT_FALSE(a.Equals(b));
    b = a;
    b.m_SpecularSource = 0;
    EXPECT_FALSE(a.Equals(b));
}

// On the null device with real textures: a.tga and b.tga exist, nothing else does.
class MaterialTextureTest : public ::testing::Test {
protected:
    void SetUp() override { StartRasterizer(0); }
    void TearDown() override { ResetRasterizerForTest(); }

    // Starts everything from nothing for one kind of adapter, and tests call it again in the
    // middle to switch. The argument has to be exactly 0 or 1, as it is compared with the result
    // of IsVoodooAdapter.
    void StartRasterizer(int flagged) {
        ResetRasterizerForTest();
        if (flagged) {
            // The ids go in after the reset, which restores the null device's defaults, and before
            // Init, so that the adapter check already sees them.
            GetNullRasterDevice()->vendorId = 0x121A;
            GetNullRasterDevice()->deviceId = 2;
        }
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        ASSERT_EQ(Rasterizer::IsVoodooAdapter(), flagged);
        TgaImage image;
        image.width = 2;
        image.height = 2;
        image.rgba = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
        for (const char* name : {"a.tga", "b.tga"})
            ASSERT_TRUE(TgaWriter::WriteFile(m_Dir.Native(name), TgaWriter::Build(image)));
        // Texture names are looked up in this folder, so it must be set before the two loads
        // below.
        K_TextureMgr::Folder.SetWide(m_Dir.Engine().c_str());
        // Both handles are fetched anew after each restart. A test that restarts the rasterizer
        // has to read m_A and m_B afterwards and not keep earlier copies.
        m_A = Texture("a.tga");
        m_B = Texture("b.tga");
        ASSERT_NE(m_A, nullptr);
        ASSERT_NE(m_B, nullptr);
    }
    static K_TextureHandle Texture(const char* name) {
        K_String text;
        text.SetNarrow(name);
        return K_TextureMgr::Load(text, 1024);
    }

    TempDir m_Dir;
    K_TextureHandle m_A = nullptr;
    K_TextureHandle m_B = nullptr;
};

// A missing texture does not fail the load. Mask 0x49 names stages 0, 3 and 6; the file for stage
// 3 does not exist, so its bit 0x08 goes and 0x41 remains, while its two words stay as stored.
TEST_F(MaterialTextureTest, StageVersionClearsTheBitOfAMissingTextureAndKeepsItsWords) {
    MatSource source;
    source.version = 5;
    source.stageMask = 0x49;
    source.stages[0].texture = "a.tga";
    source.stages[3].texture = "missing.tga";
    // The file was written as b.tga. Getting the handle m_B back shows that the lookup ignores
    // case and does not create a second texture.
    source.stages[6].texture = "B.TGA";
    for (uint32_t i = 0; i < 8; ++i) {
        // Adding to bit 10 and up changes the first colour argument from stage to stage, from 2 in
        // stage 0 to 9 in stage 7, so the words differ and can be told apart.
        source.stages[i].wordA = 0x16810885u + (i << 10);
        source.stages[i].wordB = 34u + i * 4096u;
    }
    K_Material m;
    ASSERT_EQ(LoadBytes(m_Dir, MatWriter::Build(source), m), 1);
    EXPECT_EQ(m.m_StageMask, 0x41u);
    EXPECT_EQ(m.GetStageTexture(0), m_A);
    EXPECT_EQ(m.GetStageTexture(3), nullptr);
    EXPECT_EQ(m.GetStageTexture(6), m_B);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(m.m_Stages[i].wordA, 0x16810885u + (i << 10)) << i;
        EXPECT_EQ(m.m_Stages[i].wordB, 34u + i * 4096u) << i;
    }
}

TEST_F(MaterialTextureTest, SingleTextureVersionSetsUpStageZero) {
    // The table sits inside the test body because it uses m_A, which has a value only once SetUp
    // has run.
    struct Case {
        const char* texture;
        K_TextureHandle expected;
        uint32_t mask, wordA, wordB;
    };
    // Filters point/point/no mip on top of the texture set-up (modulate texture by diffuse) or,
    // when the texture is missing, of the default one.
    const Case kCases[] = {{"a.tga", m_A, 1, 0x35400884, 2},
                           {"gone.tga", nullptr, 0, 0x35410044, 32}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.texture);
        MatSource source;
        source.version = 1;
        source.minFilter = 1;
        source.magFilter = 1;
        source.flags = 1;
        source.texture = c.texture;
        K_Material m;
        // The load succeeds in both cases; a texture that cannot be found costs the material its
        // stage 0 set-up, not its other contents.
        ASSERT_EQ(LoadBytes(m_Dir, MatWriter::Build(source), m), 1);
        EXPECT_EQ(m.GetStageTexture(0), c.expected);
        EXPECT_EQ(m.m_StageMask, c.mask);
        EXPECT_EQ(m.m_Stages[0].wordA, c.wordA);
        EXPECT_EQ(m.m_Stages[0].wordB, c.wordB);
        // The texture set-up belongs to stage 0 alone. Stage 1 has the default combination with
        // point filters whether or not the texture was found.
        EXPECT_EQ(m.m_Stages[1].wordA, 0x35410044u);
    }
}

// Taking the texture away does more than edit the material: the device gets its stage states
// within the call, without a draw.
TEST_F(MaterialTextureTest, SetTextureWithoutATextureResetsTheDeviceStagesAtOnce) {
    K_Material m;
    m.SetTexture(m_A);
    EXPECT_EQ(m.m_StageMask, 1u);
    EXPECT_EQ(m.m_Stages[0].wordA, 0x36800884u);
    EXPECT_EQ(m.m_Stages[0].wordB, 2u);
    NullRasterDevice& device = *GetNullRasterDevice();
    // The log is emptied after the first SetTexture, so what is counted below comes from the null
    // call alone. Stage 7 stands as the witness that the reset reaches the last stage.
    device.ClearLog();
    m.SetTexture(nullptr);
    EXPECT_EQ(m.m_StageMask, 0u);
    EXPECT_EQ(m.GetStageTexture(0), nullptr);
    EXPECT_EQ(m.m_Stages[0].wordA, 0x36810044u);
    EXPECT_EQ(m.m_Stages[0].wordB, 32u);
    EXPECT_EQ(device.CountStageState(7, RasterStageState::ColorOp), 1u);
}

// Starting from words whose every bit is set: the filter, addressing, generation and reserved
// bits must survive the two-texture set-up.
struct TwoTextureCase {
    int flagged;
    uint32_t mask;
    uint32_t wordA[3], wordB[3];
};
// Traced for 0xFFC00864: bits 0-4 give 4 (modulate), bits 5-9 give 3 (select argument 2), bits
// 10-15 give 2 (texture) and bits 16-21 give 0 (diffuse). Bits 22-31 keep the ones they started
// with, which is the leading 0xFFC. In word B, 0xC00 and the upper half survive in the same way.
const TwoTextureCase kTwoTextureCases[] = {
    // stage 0 modulate(texture, diffuse) / select arg 2; stage 1 modulate(texture, current)
    {0, 0x03, {0xFFC00864, 0xFFC10884, 0xFFFFFFFF}, {0xFFFF0C02, 0xFFFF0C22, 0xFFFFFFFF}},
    // stage 0 select arg 1 / disable; stage 1 as above; stage 2 modulate(current, diffuse)
    {1, 0x07, {0xFFC00822, 0xFFC10884, 0xFFC00484}, {0xFFFF0C22, 0xFFFF0C22, 0xFFFF0C01}},
};

TEST_F(MaterialTextureTest, SetTexturesCombinesTwoTexturesPerAdapter) {
    for (const TwoTextureCase& c : kTwoTextureCases) {
        SCOPED_TRACE(c.flagged);
        StartRasterizer(c.flagged);
        K_Material m;
        for (TextureStageRecord& stage : m.m_Stages) stage.wordA = stage.wordB = 0xFFFFFFFF;
        m.m_TextureFactor = 0x80808080u;
        m.m_Changed = 0;
        m.SetTextures(m_A, m_B);
        EXPECT_EQ(m.m_Changed, 1);
        // The order is reversed on purpose of the set-up: the second argument lands in stage 0 and
        // the first in stage 1, which multiplies onto the result of stage 0.
        EXPECT_EQ(m.GetStageTexture(0), m_B);
        EXPECT_EQ(m.GetStageTexture(1), m_A);
        EXPECT_EQ(m.GetStageTexture(2), nullptr);
        // Mask 0x07 includes stage 2 although it has no texture. A mask bit says that the stage
        // takes part, and here stage 2 brings in the diffuse colour that stage 0 left out.
        EXPECT_EQ(m.m_StageMask, c.mask);
        for (int i = 0; i < 3; ++i) {
            // Stage 0's second colour argument means nothing to select-argument-1.
            const uint32_t unused = c.flagged && i == 0 ? 0x003F0000u : 0u;
            EXPECT_EQ(m.m_Stages[i].wordA & ~unused, c.wordA[i] & ~unused) << i;
            EXPECT_EQ(m.m_Stages[i].wordB, c.wordB[i]) << i;
        }
        EXPECT_EQ(m.m_TextureFactor.packed, 0x80808080u);

        // With one texture only the texture factor is reset, and the first one goes into stage
        // 0 as it is.
        K_Material one;
        one.m_Stages[0].wordA = 0x12345678;
        one.m_TextureFactor = 0x80808080u;
        // A null first texture is not replaced by the second: stage 0 ends up empty and the mask
        // is 0.
        one.SetTextures(nullptr, m_B);
        EXPECT_EQ(one.m_TextureFactor.packed, 0xFFFFFFFFu);
        EXPECT_EQ(one.GetStageTexture(0), nullptr);
        EXPECT_EQ(one.m_StageMask, 0u);
        // The factor is spoiled again because the call before has just reset it; otherwise the
        // next check could not fail.
        one.m_TextureFactor = 0x80808080u;
        one.SetTextures(m_A, nullptr);
        EXPECT_EQ(one.m_TextureFactor.packed, 0xFFFFFFFFu);
        EXPECT_EQ(one.GetStageTexture(0), m_A);
        EXPECT_EQ(one.m_StageMask, 1u);
        EXPECT_EQ(one.m_Stages[0].wordA, 0x12345678u);
    }
}

// Stage 5 is used so that the mask (1 << 5 = 0x20) and the coordinate index in word B depend on
// the stage number. Word B is 34 + 5 * 4096 = 0x5022: texture and current as alpha arguments,
// coordinate index 5.
TEST_F(MaterialTextureTest, SetStageTextureUsesTheAdapterSetUp) {
    for (int flagged : {0, 1}) {
        StartRasterizer(flagged);
        K_Material m;
        EXPECT_EQ(m.SetStageTexture(5, m_A), 1);
        EXPECT_EQ(m.GetStageTexture(5), m_A);
        EXPECT_EQ(m.m_StageMask, 0x20u);
        // modulate 2x (or modulate on that adapter) of texture and current, wrap
        EXPECT_EQ(m.m_Stages[5].wordA, flagged ? 0x16810884u : 0x16810885u);
        EXPECT_EQ(m.m_Stages[5].wordB, 34u + 5u * 4096u);
    }
}

} // namespace
