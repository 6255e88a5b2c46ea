// A full screen of interface text (4,000 glyphs in 50 lines) through UiText::Draw and
// DrawTextQuads, and 2,000 sprites through QueueSprite and DrawSprites, every frame at
// 1024 x 768 on Mesa, each against the same number of textured quads drawn by a minimal direct
// OpenGL loop (the quads written into one stream buffer each frame, one texture, one
// hand-written shader, alpha blending). Printed: the ratio of the frame times (goal under 1.5).
#include "BenchGl.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/UvAnimCache.h"
#include "formats/FontWriter.h"
#include "formats/TgaWriter.h"
#include "formats/UvaWriter.h"
#include "screens/K_Font.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenSprite.h"
#include "screens/UiText.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench_gl::kHeight;
using bench_gl::kWidth;
constexpr uint32_t kLines = 50, kPerLine = 80, kGlyphs = kLines * kPerLine;
constexpr uint32_t kSprites = 2000;
constexpr float kGlyphWidth = 8.0f, kGlyphHeight = 16.0f, kSpriteSide = 16.0f;

// Turns each forward slash into a backslash, in the temporary folder's own part of the path too,
// before the text goes to the engine's loaders.
K_String EnginePath(const std::filesystem::path& path) {
    std::string text = path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    K_String out;
    out.SetNarrow(text.c_str());
    return out;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before a loader opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               std::streamsize(bytes.size()));
}

// A 256 x 256 page whose glyph 'A' is a white 8 x 16 block, and a 16 x 16 sprite picture.
struct Files {
    std::filesystem::path folder;
    Files() {
        // The clock's tick count makes the folder name differ from scene to scene, so one scene's
        // removal of its folder does not touch another's files.
        folder = std::filesystem::temp_directory_path() / ("UiBench." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        TgaImage page;
        page.width = page.height = 256;
        page.descriptor = 0x08;
        // The page is white outside the glyph as well, with only the alpha at zero, so filtering
        // at the glyph's edge fades it without mixing in a dark colour.
        page.rgba.assign(256 * 256, 0xFFFFFF00u);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) page.rgba[size_t(y) * 256 + size_t(x)] = 0xFFFFFFFFu;
        WriteBytes(folder / "Bench16_0.tga", TgaWriter::Build(page));
        FontSource source;
        FontSourceFont font;
        font.pixelHeight = 16;
        // Texture sizes are fractions of the page: 16 / 256 = 0.0625 high here and 8 / 256 =
        // 0.03125 wide in the glyph below. Both must match the white block painted at the page's
        // corner.
        font.glyphTextureHeight = 16.0f / 256.0f;
        font.pageNames.push_back(FontWriter::StoredName("Bench16_0.tga"));
        font.glyphs = {{0, 'A', 8, 8.0f / 256.0f, 0, 0}};
        source.fonts.push_back(font);
        WriteBytes(folder / "bench.kfr", FontWriter::Build(source));
        TgaImage picture;
        picture.width = picture.height = 16;
        picture.descriptor = 0x08;
        picture.rgba.assign(16 * 16, 0x40A0E0FFu);
        WriteBytes(folder / "Sprite.tga", TgaWriter::Build(picture));
        UvaSource uva;
        uva.version = 2;
        // The animation names its picture without a folder; both files are written side by side.
        uva.texture = "Sprite.tga";
        WriteBytes(folder / "Sprite.uva", UvaWriter::Build(uva));
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

// Owns the engine side of both comparisons. `files` and `device` are declared first and so are
// destroyed last, after the destructor's body has released the text, the sprites and the fonts.
struct EngineScene {
    Files files;
    bench_gl::EngineDevice device;
    std::vector<UiText> lines;
    std::vector<ScreenSprite> sprites;
    int ready = 0;

    // Each failed step returns early and leaves `ready` at 0, which callers check before drawing.
    // The device must be open before the interface starts, and the interface before the font and
    // the animation load.
    EngineScene() {
        if (!device.Open()) return;
        if (!InitUi(EnginePath(files.folder / "Models/"))) return;
        FontSetHandle font = LoadFontSet(EnginePath(files.folder / "bench.kfr"));
        UvAnimHandle picture = LoadUvAnimation(*GetInterfaceUvAnimCache(), EnginePath(files.folder / "Sprite.uva"));
        if (!font || !picture) return;
        K_String text;
        text.SetNarrow(std::string(kPerLine, 'A').c_str());
        lines.resize(kLines);
        for (uint32_t i = 0; i < kLines; ++i) {
            UiText& line = lines[i];
            line.SetFont(font);
            line.SetHeight(kGlyphHeight / float(kHeight));
            line.SetColor(K_Color(0xFFE0E0E0u));
            line.SetHorizontalAlign(UiText::kLeftOrTop);
            line.SetVerticalAlign(UiText::kLeftOrTop);
            line.SetPosition(0.0f, float(i) * 15.0f / float(kHeight));
            line.SetText(text);
        }
        sprites.resize(kSprites);
        for (uint32_t i = 0; i < kSprites; ++i) {
            ScreenSprite& sprite = sprites[i];
            sprite.SetAnimation(picture);
            // Sprites fill rows of 64, which is 64 * 16 = 1024 pixels. Sprite 65 lands in column 1
            // of row 1, at (16, 16); the 2,000 take 31 full rows and 16 sprites of a 32nd.
            sprite.m_X = float(i % 64) * kSpriteSide;
            sprite.m_Y = float(i / 64) * kSpriteSide;
            sprite.m_Width = sprite.m_Height = kSpriteSide;
            sprite.m_Blend = 1;
        }
        ready = 1;
    }
    // The lines and sprites use the font and the animation, so they go before the font sets and
    // the interface. This also runs after an early return from the constructor.
    ~EngineScene() {
        lines.clear();
        sprites.clear();
        ClearFontSets();
        ShutdownUi();
    }
    void Begin() {
        // The same background as the direct side's ClearColor: 0x10, 0x10, 0x18.
        const K_Color clear(0xFF101018u);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.BeginScene();
    }
    void End() {
        RasterizerFuncTable.EndScene();
        // The frame closes with Finish, as DirectScene::Step does, so both sides' times include
        // that step.
        benchmark::DoNotOptimize(device.Finish());
    }
    void Text() {
        Begin();
        // The lines are handed over one by one and DrawTextQuads follows once for the whole
        // screen, so the time covers both the layout calls and the drawing.
        for (UiText& line : lines) line.Draw();
        DrawTextQuads();
        End();
    }
    void Sprites() {
        Begin();
        for (ScreenSprite& sprite : sprites) QueueSprite(&sprite);
        DrawSprites();
        End();
    }
};

// Maps pixels with y downwards to clip space: x 0 and 1024 become -1 and 1, y 0 and 768 become 1
// and -1. The divisors 512 and 384 are half the screen size, so they must change if the size does.
const char* const kVertexShader = R"(#version 330 core
in vec2 aPosition;
in vec4 aColor;
in vec2 aUv;
out vec4 vColor;
out vec2 vUv;
void main() {
    gl_Position = vec4(aPosition.x / 512.0 - 1.0, 1.0 - aPosition.y / 384.0, 0.5, 1.0);
    vColor = aColor;
    vUv = aUv;
}
)";
const char* const kFragmentShader = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

// 20 bytes without padding. The colour's offset 8 and the texture coordinates' offset 12 are
// written out in the constructor's attribute pointers, so a change of field order or size must be
// made there too.
struct DirectVertex {
    float x, y;
    uint32_t color;
    float u, v;
};

// The direct side: textured quads of one size on a grid, written into a stream buffer each frame.
struct DirectScene {
    bench_gl::DirectGl direct;
    GLuint texture = 0, program = 0, vertexArray = 0, buffer = 0, indices = 0;
    std::vector<DirectVertex> vertices;
    int ready = 0;

    // Sets up the state once and leaves the texture, the vertex array and the buffers bound,
    // because Step binds nothing itself. Anything that changes those bindings between frames would
    // break Step.
    DirectScene() {
        if (!direct.Open(0)) return;
        std::vector<uint32_t> texels(256 * 256, 0x00FFFFFFu);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) texels[size_t(y) * 256 + size_t(x)] = 0xFFFFFFFFu;
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                      texels.data());
        // Only level 0 is uploaded. The default minifying filter reads mipmaps, and with it the
        // texture would be incomplete and sample as black.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        program = direct.Program(kVertexShader, kFragmentShader, {"aPosition", "aColor", "aUv"});
        gl.Uniform1i(gl.GetUniformLocation(program, "uTexture"), 0);
        gl.GenVertexArrays(1, &vertexArray);
        // The vertex array must be bound before the attribute pointers and the index buffer, since
        // it records both.
        gl.BindVertexArray(vertexArray);
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        for (GLuint i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(DirectVertex), nullptr);
        // The four colour bytes are normalised to 0..1, so 0xE0 arrives in the shader as about
        // 0.88.
        gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DirectVertex),
                               reinterpret_cast<const void*>(8));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(DirectVertex),
                               reinterpret_cast<const void*>(12));
        std::vector<uint32_t> quadIndices;
        quadIndices.reserve(size_t(kGlyphs) * 6);
        // Two triangles a quad over its four vertices: quad 1 gives 4, 5, 6, 5, 7, 6. The indices
        // are made for 4,000 quads, and the sprite run uses the first half of them.
        for (uint32_t q = 0; q < kGlyphs; ++q)
            for (uint32_t k : {0u, 1u, 2u, 1u, 3u, 2u}) quadIndices.push_back(q * 4 + k);
        gl.GenBuffers(1, &indices);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quadIndices.size() * 4),
                      quadIndices.data(), GL_STATIC_DRAW);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ready = 1;
    }
    ~DirectScene() {
        // Without a context there is nothing to delete and the GL calls must not be made.
        if (!direct.IsCreated()) return;
        gl.DeleteBuffers(1, &indices);
        gl.DeleteBuffers(1, &buffer);
        gl.DeleteVertexArrays(1, &vertexArray);
        gl.DeleteTextures(1, &texture);
    }
    // count quads of w x h on a grid of columns, rows spaced by step.
    void Step(uint32_t count, uint32_t columns, float w, float h, float step) {
        // The count may not exceed kGlyphs, the number of quads the fixed index buffer holds.
        // After the first frame the resize keeps the same memory.
        vertices.resize(size_t(count) * 4);
        const float u1 = 8.0f / 256.0f, v1 = 16.0f / 256.0f;
        for (uint32_t q = 0; q < count; ++q) {
            // For text, quad 81 falls in column 1 of row 1, at x = 8 and y = 15.
            const float x = float(q % columns) * w, y = float(q / columns) * step;
            DirectVertex* v = &vertices[size_t(q) * 4];
            v[0] = {x, y + h, 0xFFE0E0E0u, 0.0f, v1};
            v[1] = {x + w, y + h, 0xFFE0E0E0u, u1, v1};
            v[2] = {x, y, 0xFFE0E0E0u, 0.0f, 0.0f};
            v[3] = {x + w, y, 0xFFE0E0E0u, u1, 0.0f};
        }
        gl.ClearColor(0x10 / 255.0f, 0x10 / 255.0f, 0x18 / 255.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // The whole store is given anew each frame, so the driver can hand out fresh memory
        // instead of waiting for the last frame's draw.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(DirectVertex)),
                      vertices.data(), GL_STREAM_DRAW);
        gl.DrawElements(GL_TRIANGLES, GLsizei(count * 6), GL_UNSIGNED_INT, nullptr);
        benchmark::DoNotOptimize(direct.Finish());
    }
    // Rows are 15 pixels apart but 16 high, so neighbours overlap by one pixel, as the engine's
    // lines do.
    void Text() { Step(kGlyphs, kPerLine, kGlyphWidth, kGlyphHeight, 15.0f); }
    void Sprites() { Step(kSprites, 64, kSpriteSide, kSpriteSide, kSpriteSide); }
};

// One untimed step comes first, so that first-use work stays out of the figure. Twenty frames in
// 0.5 s give 40.
template <class Scene, class Step> double FramesPerSecond(Scene& scene, int frames, Step step) {
    step(scene);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) step(scene);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return frames / spent.count();
}

// The frame method is a template argument, so each instance is a plain function that can be
// registered. The scene is built for each run, and one frame is drawn before timing starts.
template <class Scene, void (Scene::*Frame)()> void Frames(benchmark::State& state) {
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    (scene.*Frame)();
    for (auto _ : state) (scene.*Frame)();
}

} // namespace

int main(int argc, char** argv) {
    // Twenty iterations are fixed for each benchmark, and real time is used because drawing may go
    // on outside the calling thread, where processor time would miss it.
    benchmark::RegisterBenchmark("Engine/4000 glyphs", Frames<EngineScene, &EngineScene::Text>)
        ->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
    benchmark::RegisterBenchmark("DirectGL/4000 quads", Frames<DirectScene, &DirectScene::Text>)
        ->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
    benchmark::RegisterBenchmark("Engine/2000 sprites", Frames<EngineScene, &EngineScene::Sprites>)
        ->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
    benchmark::RegisterBenchmark("DirectGL/2000 quads", Frames<DirectScene, &DirectScene::Sprites>)
        ->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double engineText = 0, engineSprites = 0, directText = 0, directSprites = 0;
    {
        // The block destroys the engine's scene before the direct one opens its context. If a
        // scene is not ready, its rates stay 0.
        EngineScene scene;
        if (scene.ready) {
            engineText = FramesPerSecond(scene, 20, [](EngineScene& s) { s.Text(); });
            engineSprites = FramesPerSecond(scene, 20, [](EngineScene& s) { s.Sprites(); });
        }
    }
    {
        DirectScene scene;
        if (scene.ready) {
            directText = FramesPerSecond(scene, 20, [](DirectScene& s) { s.Text(); });
            directSprites = FramesPerSecond(scene, 20, [](DirectScene& s) { s.Sprites(); });
        }
    }
    // Frame times are the inverse of rates, so the ratio is direct over engine: 60 fps against 50
    // gives 1.20. A zero engine rate prints 0.00 instead of dividing by it.
    std::printf("%u glyphs at %u x %u: engine %.1f fps, direct OpenGL %.1f fps, engine / direct "
                "frame time %.2f (goal < 1.5)\n",
                kGlyphs, kWidth, kHeight, engineText, directText,
                engineText > 0 ? directText / engineText : 0.0);
    std::printf("%u sprites at %u x %u: engine %.1f fps, direct OpenGL %.1f fps, engine / direct "
                "frame time %.2f (goal < 1.5)\n",
                kSprites, kWidth, kHeight, engineSprites, directSprites,
                engineSprites > 0 ? directSprites / engineSprites : 0.0);
    benchmark::Shutdown();
    return 0;
}
