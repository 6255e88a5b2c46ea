// 50,000 live particles (100 systems of 500) updated, sorted and drawn every frame at
// 1024 x 768 on Mesa through the engine (the pool's update, the render queue's sort and the
// batched dynamic vertex buffer on the OpenGL back end), against the same number of quads drawn
// by a minimal direct OpenGL loop (the quads written into one stream buffer each frame, one
// hand-written shader, additive blending). Printed: particles per second of each and the ratio
// of their frame times (goal under 2), and beside it the update alone on the null back end.
#include "BenchGl.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/ParticleRenderer.h"
#include "effects/ParticleSystemPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using bench_gl::kHeight;
using bench_gl::kWidth;
constexpr uint32_t kSystems = 100;
constexpr uint32_t kPerSystem = 500;
// Both sides take their amount of work from this product: 100 systems of 500 give 50,000 quads,
// hence 200,000 vertices and 300,000 indices on the direct side.
constexpr uint32_t kParticles = kSystems * kPerSystem;
constexpr float kSide = 0.08f;

// Where system i stands: a 10 x 10 grid in the plane z = 0, seen from (0, 0, 30).
void GridPlace(uint32_t i, float& x, float& y) {
    // The ones digit of i picks the column and the tens digit the row: i = 37 stands at x = -13.5
    // + 21 = 7.5, y = -10 + 6.6 = -3.4. Both scenes use this, so they cover the same part of the
    // picture.
    x = -13.5f + 3.0f * float(i % 10);
    y = -10.0f + 2.2f * float(i / 10);
}

// A fill emitter keeping 500 long-lived, slowly drifting particles in a unit box.
struct Effect {
    ParticleType type;
    ParticleEmitter emitter;
    ParticleSystem definition;
    // The emitter points at type, and the definition at both, inside this same object. A copied or
    // moved Effect would still point into the old one, so it has to stay where it was built.
    Effect() {
        type.m_Block.m_Width = type.m_Block.m_Height = kSide;
        // The end size and colour equal the start ones, so a quad's size does not depend on the
        // particle's age and matches the fixed quads of the direct side.
        type.m_Block.m_EndWidth = type.m_Block.m_EndHeight = kSide;
        type.m_Block.m_Lifetime = 1000.0f;
        type.m_Block.m_SourceBlend = 5;
        type.m_Block.m_DestBlend = 2;
        type.m_Block.m_StartColor = 0xFFFF8020u;
        type.m_Block.m_EndColor = 0xFFFF8020u;
        emitter.m_Block.m_Kind = 4;
        emitter.m_Block.m_MaxParticles = kPerSystem;
        emitter.m_Block.m_SpawnShape = 2;
        emitter.m_Block.m_ShapeSize[0] = emitter.m_Block.m_ShapeSize[1] = 2.0f;
        emitter.m_Block.m_ShapeSize[2] = 0.5f;
        emitter.m_Block.m_Speed = 0.05f;
        emitter.m_Block.m_YawVariance = 360.0f;
        emitter.m_pType = &type;
        definition.m_Capacity = kPerSystem;
        definition.m_CullRadius = 2.0f;
        definition.m_StartingEmitters = {&emitter};
        definition.m_Types = {&type};
    }
};

// The engine's side: the pool, its update, the queue's sort and the draw.
struct EngineScene {
    bench_gl::EngineDevice device; // shut down after the pool is freed
    Effect effect;
    ParticleSystemPool pool;
    uint32_t now = 1;
    // Stays 0 when the device does not open or the pool hands out no system; callers test it
    // before they step or count.
    int ready = 0;

    explicit EngineScene(int draw) {
        if (!device.Open(draw)) return;
        // Only receives what the two calls write; nothing here reads it.
        K_Matrix out;
        const K_Vector3 eye(0, 0, 30), target(0, 0, 0), up(0, 1, 0);
        Rasterizer::SetCameraLookAt(&out, &eye, &target, &up);
        // The angle, aspect and depth range are repeated by hand in DirectScene's matrix (0.75
        // there is half of 1.5), so a change here needs the same change there.
        Rasterizer::SetPerspective(&out, 1.5f, float(kWidth) / float(kHeight), 1.0f, 100.0f);
        Rasterizer::UpdateViewVolume();
        ParticleModule::Init();
        pool.SetCapacity(kSystems);
        for (uint32_t i = 0; i < kSystems; ++i) {
            ParticleSystem* pSystem = pool.Get(&effect.definition, nullptr);
            if (!pSystem) return;
            float x, y;
            GridPlace(i, x, y);
            pSystem->SetPosition(K_Vector3(x, y, 0));
        }
        Step(0); // the first update only notes the time
        Step(0); // every system fills to 500
        ready = 1;
    }
    ~EngineScene() {
        // The queue is emptied before the pool frees its systems, and the module shuts down last.
        // The members go after this body in reverse order, so the definition outlives the pool and
        // the device outlives both.
        ParticleRenderer::ClearQueue();
        pool.Free();
        ParticleModule::Shutdown();
    }
    void Step(int draw) {
        // Simulated time moves by a fixed 33 per step whatever the real frame took, so a slow
        // machine simulates the same frames as a fast one.
        now += 33;
        pool.Update(now);
        if (!draw) {
            // With no drawing wanted the queue is dropped here, so nothing is left over for a
            // later step that draws.
            ParticleRenderer::ClearQueue();
            return;
        }
        const K_Color clear(0xFF101018u);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.BeginScene();
        RenderParticleSystems();
        RasterizerFuncTable.EndScene();
        // The null back end has no device to wait for. With OpenGL the step ends in Finish, as the
        // direct side's does, so both timings run to the same point.
        if (!device.Get()) return;
        benchmark::DoNotOptimize(device.Finish());
    }
    uint32_t Live() const {
        uint32_t live = 0;
        // Counts over kSystems slots, which the constructor has filled only when ready is 1.
        for (uint32_t i = 0; i < kSystems; ++i)
            live += const_cast<ParticleSystemPool&>(pool).GetSystem(i)->GetLiveCount();
        return live;
    }
};

const char* const kVertexShader = R"(#version 330 core
in vec3 aPosition;
in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    vColor = aColor;
}
)";
const char* const kFragmentShader = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Sixteen bytes without padding: the attribute set-up relies on this size as its stride and on the
// colour starting at byte 12.
struct DirectVertex {
    float x, y, z;
    uint32_t color;
};

// The direct side: the same number of quads, written into a stream buffer every frame.
struct DirectScene {
    bench_gl::DirectGl direct;
    GLuint program = 0, vertexArray = 0, buffer = 0, indices = 0;
    // Three floats per quad, written once by the constructor; Step only reads them.
    std::vector<float> centres;
    std::vector<DirectVertex> vertices;
    int ready = 0;

    DirectScene() {
        if (!direct.Open(0)) return;
        // The names are listed in the order of attributes 0 and 1, which are enabled and described
        // below.
        program = direct.Program(kVertexShader, kFragmentShader, {"aPosition", "aColor"});
        const float h = 1.0f / std::tan(0.75f);
        const float aspect = float(kWidth) / float(kHeight);
        const float n = 1.0f, f = 100.0f;
        // Column by column, as OpenGL reads it with GL_FALSE: the projection with the camera's
        // move to z = 30 multiplied in. A point at z = 0 gets w = 30 and a clip z of about 28.59,
        // so its depth is about 0.953. At that distance the view reaches about 28 to either side
        // and 21 up and down, which holds the whole grid.
        const float viewProjection[16] = {h, 0, 0, 0, 0, h * aspect, 0, 0, 0, 0,
                                          -(f + n) / (f - n), -1, 0, 0,
                                          -2 * f * n / (f - n) + (f + n) / (f - n) * 30, 30};
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "uViewProjection"), 1, GL_FALSE,
                            viewProjection);
        gl.GenVertexArrays(1, &vertexArray);
        // The vertex array and both buffers stay bound from here on; Step binds nothing itself and
        // depends on that.
        gl.BindVertexArray(vertexArray);
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DirectVertex), nullptr);
        // GL_TRUE scales the four bytes from 0..255 to 0..1 for the shader's vec4.
        gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DirectVertex),
                               reinterpret_cast<const void*>(12));
        std::vector<uint32_t> quadIndices;
        quadIndices.reserve(size_t(kParticles) * 6);
        // Two triangles share the edge between corners 1 and 2: quad 2 gets 8, 9, 10 and 9, 11,
        // 10. The indices never change, so they are uploaded once, and they need 32 bits because
        // 200,000 vertices exceed a 16-bit index.
        for (uint32_t q = 0; q < kParticles; ++q)
            for (uint32_t k : {0u, 1u, 2u, 1u, 3u, 2u}) quadIndices.push_back(q * 4 + k);
        gl.GenBuffers(1, &indices);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quadIndices.size() * 4),
                      quadIndices.data(), GL_STATIC_DRAW);
        // A fixed seed gives the same places in every run. The offsets span 2 x 2 x 0.5, the same
        // box as the emitter's shape size.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> box(-1.0f, 1.0f);
        for (uint32_t i = 0; i < kSystems; ++i) {
            float x, y;
            GridPlace(i, x, y);
            for (uint32_t k = 0; k < kPerSystem; ++k)
                centres.insert(centres.end(), {x + box(rng), y + box(rng), 0.25f * box(rng)});
        }
        vertices.resize(size_t(kParticles) * 4);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
        ready = 1;
    }
    ~DirectScene() {
        // Without a context there is nothing to delete and no OpenGL to call.
        if (!direct.IsCreated()) return;
        gl.DeleteBuffers(1, &indices);
        gl.DeleteBuffers(1, &buffer);
        gl.DeleteVertexArrays(1, &vertexArray);
    }
    void Step() {
        const float s = kSide / 2;
        for (uint32_t q = 0; q < kParticles; ++q) {
            const float* c = &centres[size_t(q) * 3];
            const uint32_t argb = 0xFFFF8020u;
            // Swaps red and blue so that the bytes lie in memory as R, G, B, A on a little-endian
            // machine: 0xFFFF8020 becomes 0xFF2080FF, stored as FF 80 20 FF.
            const uint32_t rgba = (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16 |
                                  (argb & 0xFF000000u);
            DirectVertex* v = &vertices[size_t(q) * 4];
            // Corner order is lower left, lower right, upper left, upper right, which the index
            // pattern expects. The camera looks straight along z, so quads flat in x and y face it
            // without any turning.
            v[0] = {c[0] - s, c[1] - s, c[2], rgba};
            v[1] = {c[0] + s, c[1] - s, c[2], rgba};
            v[2] = {c[0] - s, c[1] + s, c[2], rgba};
            v[3] = {c[0] + s, c[1] + s, c[2], rgba};
        }
        gl.ClearColor(0x10 / 255.0f, 0x10 / 255.0f, 0x18 / 255.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // Passing the full 3.2 MB to BufferData replaces the whole store, so the driver can hand
        // out fresh memory instead of waiting for the previous frame's draw.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(DirectVertex)),
                      vertices.data(), GL_STREAM_DRAW);
        gl.DrawElements(GL_TRIANGLES, GLsizei(kParticles * 6), GL_UNSIGNED_INT, nullptr);
        benchmark::DoNotOptimize(direct.Finish());
    }
};

template <class Scene> double StepsPerSecond(Scene& scene, int steps, auto step) {
    // One untimed step first, so that first-use costs stay out of the rate. The result is a mean:
    // 10 steps in 0.5 s return 20. steps must be above 0.
    step(scene);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) step(scene);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return steps / spent.count();
}

void EngineFrames(benchmark::State& state) {
    EngineScene scene(1);
    if (!scene.ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The first drawn frame is kept outside the timed loop, as is building the scene.
    scene.Step(1);
    for (auto _ : state) scene.Step(1);
    // kIsRate divides the total by the measured time: 10 iterations count 500,000 particles.
    state.counters["particles/s"] =
        benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate);
}

void DirectFrames(benchmark::State& state) {
    DirectScene scene;
    if (!scene.ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    scene.Step();
    for (auto _ : state) scene.Step();
    state.counters["particles/s"] =
        benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv) {
    // Wall time is used because drawing may go on outside the calling thread, whose processor time
    // alone would miss it.
    benchmark::RegisterBenchmark("Engine/50000 particles", EngineFrames)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseRealTime();
    benchmark::RegisterBenchmark("DirectGL/50000 quads", DirectFrames)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A scene that is not ready leaves its rate at 0, and the report still prints.
    double engine = 0.0, direct = 0.0, update = 0.0, nullDraw = 0.0;
    uint32_t live = 0;
    {
        // Each scene lives in its own block, so its device is closed before the next one opens.
        EngineScene scene(1);
        if (scene.ready) {
            live = scene.Live();
            engine = StepsPerSecond(scene, 10, [](EngineScene& s) { s.Step(1); });
        }
    }
    {
        DirectScene scene;
        if (scene.ready) direct = StepsPerSecond(scene, 10, [](DirectScene& s) { s.Step(); });
    }
    {
        EngineScene scene(0);
        if (scene.ready) {
            update = StepsPerSecond(scene, 20, [](EngineScene& s) { s.Step(0); });
            // Runs on the scene the line above has already stepped; the gap between the two rates
            // is the cost of sorting and writing vertices.
            nullDraw = StepsPerSecond(scene, 20, [](EngineScene& s) { s.Step(1); });
        }
    }
    std::printf("live particles %u\n", live);
    // Frame time is the inverse of the rate, so engine time over direct time is direct / engine:
    // 30 fps against 45 fps gives 1.50. An engine rate of 0 prints 0 instead of dividing by it.
    std::printf("%u particles at %u x %u: engine %.3g particles/s (%.2f fps), direct OpenGL "
                "%.3g quads/s (%.2f fps), engine / direct frame time %.2f (goal < 2)\n",
                kParticles, kWidth, kHeight, engine * kParticles, engine, direct * kParticles,
                direct, engine > 0.0 ? direct / engine : 0.0);
    std::printf("on the null back end: update alone %.3g particles/s (%.2f updates/s), update, "
                "sort and vertex writing %.3g particles/s (%.2f frames/s)\n",
                update * kParticles, update, nullDraw * kParticles, nullDraw);
    benchmark::Shutdown();
    return 0;
}
