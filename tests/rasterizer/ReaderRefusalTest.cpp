// The rasterizer's file readers, checked against files laid out by hand from the formats' field
// lists (not by our writers, so a layout fault shared by writer and reader shows), and the one
// line each refusal reports: the file, the check that failed and the byte offset.
#include "K_Rasterizer/DdsFile.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/TgaFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rasterrefusal_test {

using Bytes = std::vector<uint8_t>;
using testing_support::ScratchFile;

void U32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

void F32(Bytes& bytes, float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    U32(bytes, word);
}

// A string in the core library's file form: form byte 0 (wide), the unit count with the
// terminator, then the UTF-16 units.
void WideString(Bytes& bytes, const char* text) {
    const size_t length = std::strlen(text);
    bytes.push_back(0);
    U32(bytes, uint32_t(length + 1));
    for (size_t i = 0; i <= length; ++i) {
        bytes.push_back(uint8_t(text[i]));
        bytes.push_back(0);
    }
}

std::string Narrow(const char16_t* path) {
    K_String text;
    text.SetWide(path);
    return text.GetNarrow();
}

std::string Line(const char16_t* path, const char* check, int64_t offset) {
    return testing_support::ShownPath(Narrow(path)) + ": " + check + " (offset " +
           std::to_string(offset) + ")";
}

// Version 6, field by field: u32 version; name; u32 texture factor; u32 diffuse, ambient,
// specular, emissive (ARGB); f32 power; u32 diffuse, ambient, specular, emissive sources; u32
// stage mask; 8 x (u32 word A, u32 word B), with no stage texture since the mask is 0.
Bytes MaterialVersion6() {
    Bytes bytes;
    U32(bytes, 6);
    WideString(bytes, "rock.mat");
    U32(bytes, 0x80402010); // texture factor
    U32(bytes, 0xFF112233); // diffuse
    U32(bytes, 0xFE445566); // ambient
    U32(bytes, 0xFD778899); // specular
    U32(bytes, 0xFCAABBCC); // emissive
    F32(bytes, 12.5f);
    U32(bytes, 0); // diffuse source
    U32(bytes, 1); // ambient source
    U32(bytes, 2); // specular source
    U32(bytes, 3); // emissive source
    U32(bytes, 0); // stage mask
    for (uint32_t stage = 0; stage < 8; ++stage) {
        U32(bytes, 0xA0000000 + stage);
        U32(bytes, 0xB0000000 + stage);
    }
    return bytes;
}

TEST(RasterReaderLayout, MaterialVersion6LaidOutByHandReadsFieldByField) {
    ScratchFile scratch("rock.mat");
    scratch.WriteBytes(MaterialVersion6());
    K_String path;
    path.SetWide(scratch.Path());
    K_Material m;
    ASSERT_EQ(m.Load(path), 1);
    EXPECT_EQ(std::string(m.m_Name.GetNarrow()), "rock.mat");
    EXPECT_EQ(m.m_TextureFactor.packed, 0x80402010u);
    EXPECT_EQ(m.m_Diffuse.packed, 0xFF112233u);
    EXPECT_EQ(m.m_Ambient.packed, 0xFE445566u);
    EXPECT_EQ(m.m_Specular.packed, 0xFD778899u); // kept in the stage versions
    EXPECT_EQ(m.m_Emissive.packed, 0xFCAABBCCu);
    EXPECT_EQ(m.m_Power, 12.5f);
    EXPECT_EQ(m.m_DiffuseSource, 0);
    EXPECT_EQ(m.m_AmbientSource, 1);
    EXPECT_EQ(m.m_SpecularSource, 2);
    EXPECT_EQ(m.m_EmissiveSource, 3);
    EXPECT_EQ(m.m_StageMask, 0u);
    for (uint32_t stage = 0; stage < 8; ++stage) {
        EXPECT_EQ(m.m_Stages[stage].wordA, 0xA0000000 + stage) << stage;
        EXPECT_EQ(m.m_Stages[stage].wordB, 0xB0000000 + stage) << stage;
    }
    // The colour split: ARGB 0xFF112233 is red 0x11, green 0x22, blue 0x33, alpha 0xFF over 255.
    EXPECT_FLOAT_EQ(m.m_Diffuse.r, 0x11 / 255.0f);
    EXPECT_FLOAT_EQ(m.m_Diffuse.g, 0x22 / 255.0f);
    EXPECT_FLOAT_EQ(m.m_Diffuse.b, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(m.m_Diffuse.a, 1.0f);
}

// Offsets in the version 6 layout: version 0, name 4 (5 + 9 * 2 bytes), factor 27, colours 31,
// power 47, sources 51, mask 67, stage words 71 (8 bytes a stage).
TEST(RasterReaderRefusal, MaterialNamesFileCheckAndOffset) {
    const Bytes whole = MaterialVersion6();
    ASSERT_EQ(whole.size(), 71u + 64u);
    Bytes longName = whole;
    longName[5] = 0xF0; // the name's unit count
    struct Case {
        const char* what;
        Bytes bytes;
        const char* check;
        int64_t offset;
    };
    const Case cases[] = {
        {"empty", Bytes(), "material runs past the end of the file", 0},
        {"cut in the name", Bytes(whole.begin(), whole.begin() + 12),
         "text runs past the end of the file", 4},
        {"name past the end", longName, "text runs past the end of the file", 4},
        {"cut in stage 3's word B", Bytes(whole.begin(), whole.begin() + 71 + 3 * 8 + 6),
         "material runs past the end of the file", 71 + 3 * 8 + 4},
    };
    for (const Case& c : cases) {
        ScratchFile scratch("cut.mat");
        scratch.WriteBytes(c.bytes);
        K_String path;
        path.SetWide(scratch.Path());
        K_ClearLastRefusal();
        K_Material m;
        EXPECT_EQ(m.Load(path), 0) << c.what;
        EXPECT_EQ(K_GetLastRefusal(), Line(scratch.Path(), c.check, c.offset)) << c.what;
    }
}

// The 18-byte TGA header: id length, colour-map type, image type, colour-map fields (5 bytes),
// x and y origin, width (12), height (14), bits per pixel (16), descriptor (17).
Bytes TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bits) {
    Bytes bytes(18, 0);
    bytes[2] = type;
    bytes[12] = uint8_t(width);
    bytes[13] = uint8_t(width >> 8);
    bytes[14] = uint8_t(height);
    bytes[15] = uint8_t(height >> 8);
    bytes[16] = bits;
    return bytes;
}

// The 128-byte DDS header: "DDS ", size 124, flags, height (12), width (16), pitch or linear
// size (20), ..., pixel format at 76: size, flags (80), FourCC (84), bit count (88), masks.
Bytes DdsHeader(uint32_t fourCC, uint32_t side) {
    Bytes bytes;
    U32(bytes, 0x20534444);
    U32(bytes, 124);
    U32(bytes, 0x1007);
    U32(bytes, side);
    U32(bytes, side);
    bytes.resize(76, 0);
    U32(bytes, 32);
    U32(bytes, kDdsPixelFourCC);
    U32(bytes, fourCC);
    bytes.resize(128, 0);
    return bytes;
}

TEST(RasterReaderRefusal, TgaAndDdsNameFileCheckAndOffset) {
    const uint32_t kDxt1 = 0x31545844, kDxt9 = 0x39545844;
    Bytes badMark = DdsHeader(kDxt1, 4);
    badMark[3] = 'X';
    Bytes cutPixels = TgaHeader(2, 2, 2, 24);
    cutPixels.resize(18 + 11); // 12 pixel bytes needed
    struct Case {
        const char* what;
        bool dds;
        Bytes bytes;
        const char* check;
        int64_t offset;
    };
    const Case cases[] = {
        {"TGA header cut", false, Bytes(10, 0), "TGA header runs past the end of the file", 0},
        {"TGA run-length", false, TgaHeader(10, 2, 2, 24),
         "TGA image type is not 2 (uncompressed true colour)", 2},
        {"TGA 8 bits", false, TgaHeader(2, 2, 2, 8), "TGA bits per pixel are not 16, 24 or 32", 16},
        {"TGA width 0", false, TgaHeader(2, 0, 2, 32), "TGA width is 0 or too large", 12},
        {"TGA height 5000", false, TgaHeader(2, 2, 5000, 32), "TGA height is 0 or too large", 14},
        {"TGA pixels cut", false, cutPixels, "TGA pixels run past the end of the file", 18},
        {"DDS mark", true, badMark, "not a DDS file (no \"DDS \" mark)", 0},
        {"DDS FourCC", true, DdsHeader(kDxt9, 4), "DDS FourCC is not DXT1 to DXT5", 84},
        {"DDS no blocks", true, DdsHeader(kDxt1, 4), "DDS top level runs past the end of the file",
         128},
    };
    for (const Case& c : cases) {
        ScratchFile scratch(c.dds ? "picture.dds" : "picture.tga");
        scratch.WriteBytes(c.bytes);
        K_File file;
        ASSERT_EQ(file.Open(scratch.Path()), 1) << c.what;
        K_ClearLastRefusal();
        if (c.dds) {
            DdsInfo info;
            EXPECT_EQ(DdsFile::ReadHeader(file, info), 0) << c.what;
        } else {
            TgaInfo info;
            EXPECT_EQ(TgaFile::ReadHeader(file, info), 0) << c.what;
        }
        EXPECT_EQ(K_GetLastRefusal(), Line(scratch.Path(), c.check, c.offset)) << c.what;
    }
}

} // namespace rasterrefusal_test
