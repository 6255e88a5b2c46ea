// The texture-stage cascade of the old device: the operations and arguments the material files
// select, processing up to the first disabled stage, stages without a texture reading white.
#include "GlTestSupport.h"

#include <cstring>

using namespace gltest;

namespace gl_stage_test {

// The scene: vertex diffuse D, texture T on stage 0, texture factor F, vertex specular S.
constexpr uint32_t kD = Argb(0x80, 0x80, 0x40, 0xC0);
constexpr uint32_t kT = Argb(0x40, 0x20, 0x80, 0xFF);
constexpr uint32_t kF = Argb(0xC0, 0x10, 0x20, 0x30);
constexpr uint32_t kS = Argb(0xFF, 0x30, 0x60, 0x90);

// Extracts the byte at the given shift and scales it to 0..1, so expected colours can be written
// as the blend formulas themselves. U(kT, 16) is 0x20 / 255, about 0.125.
double U(uint32_t color, int shift) {
    return ((color >> shift) & 0xFF) / 255.0;
}
double A(uint32_t c) {
    return U(c, 24);
}
double R(uint32_t c) {
    return U(c, 16);
}
double G(uint32_t c) {
    return U(c, 8);
}
double B(uint32_t c) {
    return U(c, 0);
}

// Values for the stage argument settings. They are plain numbers rather than bits, so exactly one
// of them goes into an argument.
constexpr uint32_t kDiffuse = 0, kCurrent = 1, kTexture = 2, kFactor = 3, kSpecular = 4;
// Modifier bits that lie above the selectors and are or-ed onto one: kFactor | kComplement |
// kReplicate is 0x33 and reads as one minus the factor's alpha in every channel.
constexpr uint32_t kComplement = 0x10, kReplicate = 0x20;

// One stage's colour and alpha halves, each an operation with two arguments. The cases fill it by
// position, so the field order must not change. Among the operation numbers used below, 1
// disables, 2 selects argument 1, 3 selects argument 2 and 4 modulates.
struct StageSetting {
    uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};

struct CascadeCase {
    const char* name;
    std::vector<StageSetting> stages; // stage i; a stage after the list gets colour op `tail`
    uint32_t expected;
    int textureOnStage1; // also bind T on stage 1
};

class GlStageTest : public GlDeviceTest {
protected:
    // Sets up the listed stages, draws one quad and checks one pixel. It does not clear the target
    // or undo any state, so a test that calls it repeatedly has to clear in between and mind what
    // the earlier call left set.
    void Run(const CascadeCase& c) {
        const RasterSurfaceId texture = SolidTexture(kT);
        device->SetTexture(0, texture);
        // Nothing here unbinds stage 1 again, so a case that needs it without a texture has to run
        // before one that sets this flag.
        if (c.textureOnStage1) device->SetTexture(1, texture);
        State(RasterState::TextureFactor, kF);
        // Stages past the end of the list are not written and keep their earlier settings; the
        // cascade test relies on this for its stage 3.
        for (uint32_t i = 0; i < c.stages.size(); ++i) {
            const StageSetting& s = c.stages[i];
            Stage(i, RasterStageState::ColorOp, s.colorOp);
            Stage(i, RasterStageState::ColorArg1, s.colorArg1);
            Stage(i, RasterStageState::ColorArg2, s.colorArg2);
            Stage(i, RasterStageState::AlphaOp, s.alphaOp);
            Stage(i, RasterStageState::AlphaArg1, s.alphaArg1);
            Stage(i, RasterStageState::AlphaArg2, s.alphaArg2);
        }
        // Texture, diffuse and specular are each a single colour, so any pixel inside the quad can
        // stand for the whole result.
        DrawScreenQuad(kD, kS);
        EXPECT_TRUE(ColorNear(Pixel(20, 20), c.expected)) << c.name;
    }
};

TEST_F(GlStageTest, SingleStageOperationsAndArguments) {
    // Expected values are left unclamped in the formulas. Modulate 2x gives green 2 * 0.502 *
    // 0.251, about 0.25, but blue 2 * 1.0 * 0.753, about 1.5, which is past the top of the range;
    // subtract gives red 0.125 - 0.502, which is below zero. The colour and alpha operations
    // mostly differ within a row, so mixing up the two halves shows.
    const CascadeCase cases[] = {
        {"modulate 2x, alpha select texture",
         {{5, kTexture, kDiffuse, 2, kTexture, kDiffuse}},
         ArgbFromUnit(A(kT), 2 * R(kT) * R(kD), 2 * G(kT) * G(kD), 2 * B(kT) * B(kD)),
         0},
        {"modulate 4x, alpha modulate",
         {{6, kTexture, kDiffuse, 4, kTexture, kDiffuse}},
         ArgbFromUnit(A(kT) * A(kD), 4 * R(kT) * R(kD), 4 * G(kT) * G(kD), 4 * B(kT) * B(kD)),
         0},
        {"add, alpha add",
         {{7, kTexture, kDiffuse, 7, kTexture, kDiffuse}},
         ArgbFromUnit(A(kT) + A(kD), R(kT) + R(kD), G(kT) + G(kD), B(kT) + B(kD)),
         0},
        {"add signed, alpha select diffuse",
         {{8, kDiffuse, kTexture, 2, kDiffuse, kTexture}},
         ArgbFromUnit(A(kD), R(kD) + R(kT) - 0.5, G(kD) + G(kT) - 0.5, B(kD) + B(kT) - 0.5),
         0},
        {"subtract, alpha select argument 2",
         {{10, kTexture, kDiffuse, 3, kTexture, kFactor}},
         ArgbFromUnit(A(kF), R(kT) - R(kD), G(kT) - G(kD), B(kT) - B(kD)),
         0},
        {"blend texture alpha between diffuse and factor",
         {{13, kDiffuse, kFactor, 13, kDiffuse, kFactor}},
         ArgbFromUnit(A(kD) * A(kT) + A(kF) * (1 - A(kT)), R(kD) * A(kT) + R(kF) * (1 - A(kT)),
                      G(kD) * A(kT) + G(kF) * (1 - A(kT)), B(kD) * A(kT) + B(kF) * (1 - A(kT))),
         0},
        {"blend diffuse alpha between texture and factor",
         {{12, kTexture, kFactor, 2, kFactor, kDiffuse}},
         ArgbFromUnit(A(kF), R(kT) * A(kD) + R(kF) * (1 - A(kD)),
                      G(kT) * A(kD) + G(kF) * (1 - A(kD)), B(kT) * A(kD) + B(kF) * (1 - A(kD))),
         0},
        {"select complemented texture, alpha complemented",
         {{2, kTexture | kComplement, kDiffuse, 2, kTexture | kComplement, kDiffuse}},
         ArgbFromUnit(1 - A(kT), 1 - R(kT), 1 - G(kT), 1 - B(kT)),
         0},
        {"select texture alpha replicated",
         {{2, kTexture | kReplicate, kDiffuse, 2, kDiffuse, kDiffuse}},
         ArgbFromUnit(A(kD), A(kT), A(kT), A(kT)),
         0},
        {"modulate by complemented replicated factor alpha",
         {{4, kDiffuse, kFactor | kComplement | kReplicate, 2, kDiffuse, kDiffuse}},
         ArgbFromUnit(A(kD), R(kD) * (1 - A(kF)), G(kD) * (1 - A(kF)), B(kD) * (1 - A(kF))),
         0},
        {"select specular",
         {{2, kSpecular, kDiffuse, 2, kSpecular, kDiffuse}},
         ArgbFromUnit(A(kS), R(kS), G(kS), B(kS)),
         0},
        {"add smooth",
         {{11, kTexture, kDiffuse, 2, kDiffuse, kDiffuse}},
         ArgbFromUnit(A(kD), R(kT) + R(kD) - R(kT) * R(kD), G(kT) + G(kD) - G(kT) * G(kD),
                      B(kT) + B(kD) - B(kT) * B(kD)),
         0},
        {"modulate alpha add colour",
         {{18, kTexture, kDiffuse, 2, kDiffuse, kDiffuse}},
         ArgbFromUnit(A(kD), R(kT) + A(kT) * R(kD), G(kT) + A(kT) * G(kD), B(kT) + A(kT) * B(kD)),
         0},
        {"modulate inverse colour add alpha",
         {{21, kTexture, kDiffuse, 2, kDiffuse, kDiffuse}},
         ArgbFromUnit(A(kD), (1 - R(kT)) * R(kD) + A(kT), (1 - G(kT)) * G(kD) + A(kT),
                      (1 - B(kT)) * B(kD) + A(kT)),
         0},
    };
    // Each case writes all six settings of stage 0, so no case depends on the operation or
    // arguments of the one before.
    for (const CascadeCase& c : cases) {
        // Without the clear, a draw that produced nothing could be judged on the pixels of the
        // previous case.
        device->Clear(kRasterClearTarget, 0, 1.0f, 0);
        Run(c);
    }
}

TEST_F(GlStageTest, CascadeStopsAtTheFirstDisabledStage) {
    // Stage 0 modulates texture and diffuse, stage 1 adds the factor, stage 2 is disabled, so
    // stage 3's "select the factor" must not run.
    Stage(3, RasterStageState::ColorOp, 2);
    Stage(3, RasterStageState::ColorArg1, kFactor);
    Stage(3, RasterStageState::AlphaOp, 2);
    Stage(3, RasterStageState::AlphaArg1, kFactor);
    // Red shows the difference: 0.125 * 0.502 + 0.063 is about 0.126, or 0x20, while a stage 3
    // that ran would leave the factor's 0x10. Alpha would likewise be 0xC0 instead of about 0x20.
    Run({"modulate, add factor, disabled, select factor",
         {{4, kTexture, kDiffuse, 4, kTexture, kDiffuse},
          {7, kCurrent, kFactor, 2, kCurrent, kFactor},
          {1, kCurrent, kCurrent, 1, kCurrent, kCurrent}},
         ArgbFromUnit(A(kT) * A(kD), R(kT) * R(kD) + R(kF), G(kT) * G(kD) + G(kF),
                      B(kT) * B(kD) + B(kF)),
         0});
}

TEST_F(GlStageTest, DisabledFirstStageLeavesTheDiffuseColour) {
    // The arguments still name the texture, so only operation 1 keeps it out of the result. Alpha
    // must also stay at the diffuse 0x80.
    Run({"stage 0 disabled with a texture bound",
         {{1, kTexture, kDiffuse, 1, kTexture, kDiffuse}},
         kD,
         0});
}

// The order of the three runs matters: the first two need stage 1 without a texture, and the last
// one binds it. In the first run alpha selects the missing texture, so it must rise from stage 0's
// 0x40 to 0xFF.
TEST_F(GlStageTest, StageWithoutTextureStillRunsReadingWhite) {
    // Stage 1 has no texture: "texture" reads opaque white, so its complement is black, and a
    // modulation by it leaves the current colour.
    Run({"complement of the missing texture",
         {{2, kTexture, kDiffuse, 2, kTexture, kDiffuse},
          {2, kTexture | kComplement, kCurrent, 2, kTexture, kCurrent}},
         Argb(0xFF, 0, 0, 0),
         0});
    device->Clear(kRasterClearTarget, 0, 1.0f, 0);
    Run({"modulate by the missing texture",
         {{2, kTexture, kDiffuse, 2, kTexture, kDiffuse},
          {4, kTexture, kCurrent, 4, kTexture, kCurrent}},
         kT,
         0});
    // With the texture bound on stage 1 as well, the same stage modulates by it.
    device->Clear(kRasterClearTarget, 0, 1.0f, 0);
    // Red drops from 0x20 to about 0x04 and alpha from 0x40 to about 0x10, so a stage still
    // reading white would be noticed. Blue is 0xFF and cannot tell the two apart.
    Run({"modulate by the bound texture",
         {{2, kTexture, kDiffuse, 2, kTexture, kDiffuse},
          {4, kTexture, kCurrent, 4, kTexture, kCurrent}},
         ArgbFromUnit(A(kT) * A(kT), R(kT) * R(kT), G(kT) * G(kT), B(kT) * B(kT)),
         1});
}

TEST_F(GlStageTest, SixteenBitTextureFormatsKeepTheirChannels) {
    // 4-4-4-4: A 0xC, R 0x3, G 0x6, B 0x9 -> each nibble times 17.
    const RasterPixelFormat argb4444 = {16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0};
    // The masks run red, green, blue, alpha; a zero alpha mask means the format stores no alpha.
    const RasterPixelFormat rgb565 = {16, 0xF800, 0x07E0, 0x001F, 0, 0};
    const RasterPixelFormat argb1555 = {16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0};
    struct FormatCase {
        RasterPixelFormat format;
        uint16_t texel;
        uint32_t expected;
    } cases[] = {
        {argb4444, 0xC369, Argb(0xCC, 0x33, 0x66, 0x99)},
        // 5-6-5: R 31, G 0, B 16 -> (255, 0, 132); no alpha: opaque.
        {rgb565, static_cast<uint16_t>((31 << 11) | 16), Argb(0xFF, 0xFF, 0x00, 0x84)},
        // 1-5-5-5 with alpha 0: R 0, G 31, B 0.
        {argb1555, static_cast<uint16_t>(31 << 5), Argb(0x00, 0x00, 0xFF, 0x00)},
    };
    // Set once for all formats: both halves select the texture, so the pixel is the converted
    // texel and the quad's diffuse colour plays no part.
    Stage(0, RasterStageState::ColorOp, 2);
    Stage(0, RasterStageState::ColorArg1, kTexture);
    Stage(0, RasterStageState::AlphaOp, 2);
    Stage(0, RasterStageState::AlphaArg1, kTexture);
    for (const FormatCase& c : cases) {
        const RasterSurfaceId id = device->CreateTexture(2, 2, c.format, 0);
        ASSERT_NE(id, 0u);
        void* data = nullptr;
        uint32_t pitch = 0;
        ASSERT_EQ(device->LockTexture(id, &data, &pitch), kRasterOk);
        // A row holds two 2-byte texels, so a smaller pitch would make the rows overlap.
        ASSERT_GE(pitch, 4u);
        // Rows are stepped by the returned pitch, which may exceed 4 bytes. All four texels are
        // equal, so filtering cannot change the colour.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                std::memcpy(static_cast<uint8_t*>(data) + y * pitch + x * 2, &c.texel, 2);
        ASSERT_EQ(device->UnlockTexture(id), kRasterOk);
        device->SetTexture(0, id);
        DrawScreenQuad(kD);
        // No clear is needed between formats because the three expected colours are far apart. The
        // tolerance of 3 still separates 5-bit 16 scaled to 132 from a bare shift to 128.
        EXPECT_TRUE(ColorNear(Pixel(30, 30), c.expected, 3));
        // Released only after the pixel has been read back, when the draw no longer needs the
        // texture.
        device->ReleaseTexture(id);
    }
}

} // namespace gl_stage_test
