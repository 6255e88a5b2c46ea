// Frames of 2,000 textured, lit triangles drawn 500 times (1,000,000 triangles a frame) at
// 1024 x 768 on Mesa, drawn by the engine through the rasterizer's function table on the OpenGL
// back end, against the same triangles drawn by a minimal direct OpenGL loop (one static
// buffer, one hand-written shader doing the same lighting and texturing). The ratio of their
// frame times is what the table layer and the back end cost. Also: the cost of a state change
// through the table (render state, material switch) per change.
#include "BenchGl.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/VertexBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using bench_gl::kHeight;
using bench_gl::kWidth;
// The benchmark names and the printed summary spell out 2000, 500 and 1M as plain text, so a
// change to either count needs those strings changed as well.
constexpr int kTriangles = 2000;
constexpr int kRepeats = 500;
constexpr int kTextureSide = 64;

// Eight packed floats, 32 bytes: normal at byte 12, texture coordinates at byte 24. The direct
// loop hard-codes those offsets and Fill copies the structs byte for byte, so a new or moved field
// has to be carried into both paths.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// The vertex format handed to VertexBuffer::Create; it has to describe Vertex exactly, because the
// buffer is filled with raw copies of that struct.
constexpr uint32_t kFvf = 274;

// Small triangles scattered over the ground plane z = 0 in engine space (the camera looks
// down on it), each about 20 pixels on screen.
std::vector<Vertex> MakeTriangles() {
    // The fixed seed gives both scenes the same triangles, although each calls this function for
    // itself.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-7.5f, 7.5f), tilt(-0.3f, 0.3f);
    std::vector<Vertex> out;
    for (int i = 0; i < kTriangles; ++i) {
        // Scaling y by 0.75 fits the 4:3 picture: x spans ±7.5 and y ±5.625. At distance 10 the
        // cameras see about ±9.3 by ±7.0, so no triangle is clipped.
        const float x = place(rng), y = place(rng) * 0.75f;
        const float nx = tilt(rng), ny = tilt(rng);
        // Normals are made unit length here because the direct shader uses them as they come,
        // without normalizing.
        const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
        // A leg of 0.12 is about 6.6 pixels at this distance, so half of its square is about 22
        // pixels.
        const float s = 0.12f;
        // The corners run counter-clockwise seen from +z, where the camera is, so back-face
        // culling keeps every triangle.
        out.push_back({x, y, 0, nx / length, ny / length, 1 / length, 0, 0});
        out.push_back({x + s, y, 0, nx / length, ny / length, 1 / length, 1, 0});
        out.push_back({x, y + s, 0, nx / length, ny / length, 1 / length, 0, 1});
    }
    return out;
}

std::vector<uint32_t> MakeTexels() {
    std::vector<uint32_t> texels(kTextureSide * kTextureSide);
    // A checkerboard of 8-texel squares: (8, 0) gives 1 ^ 0 = 1 and the first colour, (8, 8) gives
    // 1 ^ 1 = 0 and the second.
    for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x)
            texels[y * kTextureSide + x] = ((x / 8) ^ (y / 8)) & 1 ? 0xC0A060FFu : 0x406080FFu;
    return texels;
}

// --- through the function table ---

struct TableScene {
    // The fill callbacks read these two vectors through the `this` passed as their user pointer,
    // so they must be filled before the constructor creates the buffer and the textures.
    std::vector<Vertex> triangles = MakeTriangles();
    std::vector<uint32_t> texels = MakeTexels();
    bench_gl::EngineDevice device;
    VertexBufferHandle buffer = nullptr;
    K_TextureHandle texture = nullptr, texture2 = nullptr;
    K_Material* material = nullptr;
    K_Material* material2 = nullptr;
    // Stays 0 when the constructor returns early; callers must test it before drawing, since the
    // handles may then be null.
    int ready = 0;

    static void Fill(VertexBufferHandle handle, void* user, int) {
        auto* scene = static_cast<TableScene*>(user);
        void* data = nullptr;
        uint32_t size = 0;
        if (VertexBuffer::Lock(&handle->m_Data, 0, &data, &size) != kRasterOk) return;
        // The copy is capped at the locked size; the whole set is 6,000 vertices of 32 bytes,
        // 192,000 bytes.
        std::memcpy(data, scene->triangles.data(),
                    std::min<size_t>(size, scene->triangles.size() * sizeof(Vertex)));
        VertexBuffer::Unlock(&handle->m_Data);
    }
    static int FillTexture(TextureDesc* desc, void* user) {
        auto* scene = static_cast<TableScene*>(user);
        desc->m_Width = kTextureSide;
        desc->m_Height = kTextureSide;
        desc->m_Format = 2;
        desc->m_BitDepth = 32;
        // Hands over a pointer into the scene's own vector, not a copy made here.
        desc->m_pPixels = scene->texels.data();
        return 1;
    }

    TableScene() {
        if (!device.Open()) return;
        buffer = VertexBuffer::Create(K_String("bench"), kFvf, kTriangles * 3, 0, Fill, this, 0);
        // Both textures get the same texels, so switching between the materials changes which
        // texture is bound but not the picture.
        texture = K_TextureMgr::Create(K_String("bench_a"), FillTexture, this, 0);
        texture2 = K_TextureMgr::Create(K_String("bench_b"), FillTexture, this, 0);
        material =
            MaterialCache::GetMaterial(MaterialCache::FindOrLoad(K_String("bench_a"), nullptr, 1));
        material2 =
            MaterialCache::GetMaterial(MaterialCache::FindOrLoad(K_String("bench_b"), nullptr, 1));
        if (!buffer || !texture || !texture2 || !material || !material2) return;
        material->SetTexture(texture);
        // The same factors as vec3(0.9, 0.8, 0.7) in the direct loop's vertex shader; change them
        // together.
        material->m_Diffuse = K_Color(0.9f, 0.8f, 0.7f, 1.0f);
        material->m_DiffuseSource = 0;
        *material2 = *material;
        // Set after the copy above, which would otherwise overwrite it; the texture is the only
        // thing set differently on the second material.
        material2->SetTexture(texture2);

        K_Matrix out;
        const K_Vector3 eye(0, 0, 10), target(0, 0, 0), up(0, 1, 0);
        Rasterizer::SetCameraLookAt(&out, &eye, &target, &up);
        // The angle, near and far planes match the direct loop's matrix, which uses tan(0.75),
        // half of 1.5, across the width.
        Rasterizer::SetPerspective(&out, 1.5f, float(kWidth) / float(kHeight), 1.0f, 100.0f);
        K_Matrix identity;
        identity.SetIdentity();
        Rasterizer::SetWorldMatrix(&identity);
        LightHandle sun = K_LightMgr::CreateLight();
        K_Light* light = K_LightMgr::GetLight(sun);
        const K_Color white(1.0f, 1.0f, 1.0f, 1.0f);
        // This is the way the light travels; the direct shader gets the opposite, normalized
        // vector, pointing towards the light.
        const K_Vector3 down(0.3f, 0.2f, -1.0f);
        light->SetDirectional(&white, &down);
        K_LightMgr::EnableLight(sun, 1);
        // The ambient term, the same as vec3(0.2) in the direct shader.
        const K_Color grey(0.2f, 0.2f, 0.2f, 1.0f);
        RasterizerFuncTable.SetAmbient(&grey);
        RasterizerFuncTable.SetCullMode(2); // the engine's default: both loops cull the back faces
        RasterizerFuncTable.ApplyMaterial(material);
        ready = 1;
    }
    // Pixels the frame covered (not the clear colour): both loops must draw the same picture.
    size_t Covered() { return device.Covered(0x203040u); }
    void Finish() { benchmark::DoNotOptimize(device.Finish()); }
    void Frame() {
        // The low 24 bits must equal the colour given to Covered, or the background would be
        // counted as drawn pixels.
        const K_Color clear(0xFF203040u);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.BeginScene();
        for (int i = 0; i < kRepeats; ++i)
            RasterizerFuncTable.DrawTriangleListVB(&buffer->m_Data, 0, kTriangles * 3);
        RasterizerFuncTable.EndScene();
        Finish();
    }
    // `draws` small draws, with a state change before each when `change` is set.
    void StateChanges(int draws, int kind) {
        // Kind 0 draws without changes and is the baseline. For the others i & 1 alternates the
        // state, so from the second draw on each call asks for something different from the last.
        for (int i = 0; i < draws; ++i) {
            if (kind == 1)
                RasterizerFuncTable.SetAlphaBlend(i & 1, 5, 6);
            else if (kind == 2)
                RasterizerFuncTable.ApplyMaterial((i & 1) ? material2 : material);
            RasterizerFuncTable.DrawTriangleListVB(&buffer->m_Data, 0, 3);
        }
        // An even count ends on the odd state (blending on, or material2), so both are put back
        // for the next run. This happens for kind 0 too, so its cost cancels out in the
        // subtraction.
        RasterizerFuncTable.SetAlphaBlend(0, 5, 6);
        RasterizerFuncTable.ApplyMaterial(material);
        Finish();
    }
};

// --- the direct loop ---

const char* const kVertexShader = R"(#version 330 core
in vec3 aPosition;
in vec3 aNormal;
in vec2 aTex;
uniform mat4 uViewProjection;
uniform vec4 uLight;
out vec3 vColor;
out vec2 vTex;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    float d = max(dot(aNormal, uLight.xyz), 0.0);
    vColor = clamp(vec3(0.2) + d * vec3(0.9, 0.8, 0.7), 0.0, 1.0);
    vTex = aTex;
}
)";
const char* const kFragmentShader = R"(#version 330 core
in vec3 vColor;
in vec2 vTex;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uTexture, vTex).rgb * vColor, 1.0); }
)";

struct DirectScene {
    bench_gl::DirectGl direct;
    GLuint program = 0, vertexArray = 0, buffer = 0, texture = 0;
    int ready = 0;

    DirectScene() {
        if (!direct.Open(1)) return;
        // The names are listed in the order of attribute indices 0, 1 and 2 used below. The
        // uniform calls act on the program in use, and this class never selects one itself, so it
        // relies on this call to leave it current.
        program = direct.Program(kVertexShader, kFragmentShader, {"aPosition", "aNormal", "aTex"});
        // Looking down from (0, 0, 10): the same picture as the table's camera.
        const float h = 1.0f / std::tan(0.75f);
        const float aspect = float(kWidth) / float(kHeight);
        const float n = 1.0f, f = 100.0f;
        // Projection times view, in column-major order. For a point at height z, w is 10 - z; on
        // the plane z = 0 it is 10, and x = 7.5 lands at 7.5 * 1.073 / 10, about 0.81 of the half
        // width.
        const float viewProjection[16] = {h,
                                          0,
                                          0,
                                          0,
                                          0,
                                          h * aspect,
                                          0,
                                          0,
                                          0,
                                          0,
                                          -(f + n) / (f - n),
                                          -1,
                                          0,
                                          0,
                                          -2 * f * n / (f - n) + (f + n) / (f - n) * 10,
                                          10};
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "uViewProjection"), 1, GL_FALSE,
                            viewProjection);
        // About 1.063. An untilted normal then gives d = 0.941, so green is 0.2 + 0.941 * 0.8 =
        // 0.95, while red reaches 1.05 and is clamped to 1.
        const float length = std::sqrt(0.3f * 0.3f + 0.2f * 0.2f + 1.0f);
        gl.Uniform1i(gl.GetUniformLocation(program, "uTexture"), 0);
        gl.Uniform4f(gl.GetUniformLocation(program, "uLight"), -0.3f / length, -0.2f / length,
                     1.0f / length, 0.0f);
        std::vector<Vertex> triangles = MakeTriangles();
        gl.GenVertexArrays(1, &vertexArray);
        gl.BindVertexArray(vertexArray);
        gl.GenBuffers(1, &buffer);
        // The buffer and the vertex array must be bound before the attribute pointers are set, as
        // each pointer records the buffer bound at that moment.
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(triangles.size() * sizeof(Vertex)),
                      triangles.data(), GL_STATIC_DRAW);
        for (GLuint i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                               reinterpret_cast<const void*>(12));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                               reinterpret_cast<const void*>(24));
        const std::vector<uint32_t> texels = MakeTexels();
        gl.GenTextures(1, &texture);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        // The packed type puts red in the highest byte: 0xC0A060FF is red C0, green A0, blue 60,
        // alpha FF, whatever the machine's byte order.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSide, kTextureSide, 0, GL_RGBA,
                      GL_UNSIGNED_INT_8_8_8_8, texels.data());
        // Only level 0 is uploaded, while OpenGL's default minifying filter expects mipmaps; a
        // plain linear filter keeps the texture complete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.Enable(GL_DEPTH_TEST);
        // The repeats lie at exactly the same depth. With GL_LESS, draws 2 to 500 would fail the
        // depth test and the fragment work would nearly vanish.
        gl.DepthFunc(GL_LEQUAL);
        gl.Enable(GL_CULL_FACE);
        ready = 1;
    }
    ~DirectScene() {
        // Without a context there is nothing to delete and no valid target for these calls. The
        // destructor's body runs before `direct` is destroyed, so the context is still there.
        if (!direct.IsCreated()) return;
        gl.DeleteTextures(1, &texture);
        gl.DeleteBuffers(1, &buffer);
        gl.DeleteVertexArrays(1, &vertexArray);
    }
    void Frame() {
        gl.ClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Nothing is bound per draw: the program, vertex array and texture stay as the constructor
        // left them.
        for (int i = 0; i < kRepeats; ++i) gl.DrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
        benchmark::DoNotOptimize(direct.Finish());
    }
    size_t Covered() { return direct.Covered(0x203040u); }
};

template <class Scene> void RunFrames(benchmark::State& state) {
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // One untimed frame first, so that first-use costs stay out of the measured ones.
    scene.Frame();
    for (auto _ : state) scene.Frame();
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles/s"] = benchmark::Counter(
        double(state.iterations()) * kTriangles * kRepeats, benchmark::Counter::kIsRate);
}

template <class Scene> double FramesPerSecond(int frames, size_t* covered) {
    Scene scene;
    // On failure *covered is left alone; main starts both counts at 0.
    if (!scene.ready) return 0.0;
    scene.Frame();
    *covered = scene.Covered();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) scene.Frame();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return frames / spent.count();
}

// Microseconds per change: draws with a change before each, less the same draws without.
double StateChangeCost(int kind) {
    TableScene scene;
    if (!scene.ready) return 0.0;
    const int draws = 20000;
    // Runs the same work twice and times only the second pass, after the first has warmed up the
    // states involved.
    auto time = [&](int k) {
        scene.StateChanges(draws, k);
        const auto start = std::chrono::steady_clock::now();
        scene.StateChanges(draws, k);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        return spent.count();
    };
    const double plain = time(0);
    const double changed = time(kind);
    // Seconds to microseconds per draw: 20 ms extra over 20,000 draws is 1 us. Noise can make a
    // very cheap change come out negative.
    return (changed - plain) / draws * 1e6;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Table/1M triangles", RunFrames<TableScene>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseRealTime();
    benchmark::RegisterBenchmark("DirectGL/1M triangles", RunFrames<DirectScene>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    size_t tableCovered = 0, directCovered = 0;
    // Measured afresh, apart from the registered benchmarks, so the summary appears even when a
    // command-line filter skips them.
    const double table = FramesPerSecond<TableScene>(10, &tableCovered);
    const double direct = FramesPerSecond<DirectScene>(10, &directCovered);
    // The two counts are only printed; it is for the reader to see that they agree before trusting
    // the ratio.
    std::printf("pixels drawn: table %zu, direct %zu\n", tableCovered, directCovered);
    // Frame time is the inverse of fps, so the ratio is direct / table: 100 fps through the table
    // against 115 direct gives 1.15.
    std::printf("2000 textured lit triangles x 500 at %u x %u: table %.2f fps, direct OpenGL "
                "%.2f fps, table / direct frame time %.3f (goal < 1.2)\n",
                kWidth, kHeight, table, direct, table > 0.0 ? direct / table : 0.0);
    std::printf("state change through the table: alpha blend toggle %.2f us, material switch "
                "(texture and stage states) %.2f us\n",
                StateChangeCost(1), StateChangeCost(2));
    benchmark::Shutdown();
    return 0;
}
