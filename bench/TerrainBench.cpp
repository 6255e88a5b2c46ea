// The terrain's ground and water passes at 1024 x 768 on Mesa through the rasterizer's function
// table on the OpenGL back end (the demo level, and a generated 256 x 256-cell terrain of hills
// and lakes), against the same triangles drawn by a direct OpenGL loop in the same run. The
// direct loop draws what one table frame drew, captured at the table: the ground's texture runs
// (texture times vertex colour, doubled), the black apron under the near edge, then the water
// blended without depth writes, from static buffers with hand-written shaders and placeholder
// textures of the same sizes; both pictures must cover the same pixels. Culling is timed apart:
// the table's frame is the two passes over an already culled view. Frame times are medians, so
// that a busy machine's stalls count less. Needs the demo game folder (scripts/build-demo.sh).
#include "BenchGl.h"
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "formats/LevelWriter.h"
#include "frame/TerrainPresentation.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "render/GameCamera.h"
#include "render/TerrainRender.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"
#include "world/TerrainPatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench_gl::kHeight;
using bench_gl::kWidth;
using bench_gl::MillisecondsPerCall;
using bench_gl::ViewProjection;
constexpr int kFrames = 31;
// Opaque ARGB. DirectScene::Frame spells out the same red, green and blue as 0x20, 0x30 and 0x40
// in its clear colour. Change both together, because the covered pixels of both pictures are
// counted against this one value.
constexpr uint32_t kBackground = 0xFF203040u;

// A 256 x 256-cell terrain: rolling hills with lakes in the hollows, the demo's tile names.
std::vector<uint8_t> GeneratedLevel() {
    LevelSource s;
    TerrainSource& t = s.terrain;
    // 256 cells need 257 vertices a side, so the loops below add 257 x 257 = 66,049 vertices, row
    // by row.
    t.verticesX = t.verticesY = 257;
    for (const char16_t* name : {u"grass00.tga", u"dirt00.tga", u"rock00.tga", u"sand00.tga",
                                 u"rice00.tga", u"forest00.tga", u"lakebed00.tga"})
        t.tileNames.push_back(name);
    t.hasTextureSet = true;
    t.textureSetName = u"Demo";
    t.hasWaterLevels = true;
    // Region 1 with its water at height 1.0. The vertex loop relies on both numbers: ground below
    // 1.0 is put into region 1.
    t.waterLevels = {{1, 1.0f}};
    t.waterPatternIndex = 7;
    for (uint32_t row = 0; row < 257; ++row)
        for (uint32_t col = 0; col < 257; ++col) {
            TerrainVertexSource v;
            // The two waves and the offset keep the height between -3.0 and 6.0, so the water
            // level of 1.0 falls inside the range and leaves both hills and lakes.
            const float h = 3.0f * std::sin(col * 0.11f) * std::cos(row * 0.07f) +
                            1.5f * std::sin((col + 2 * row) * 0.05f) + 1.5f;
            v.height = h;
            v.color = 0xFFFFFF;
            // Patches 6 columns wide and 5 rows high, cycling through tile names 0 to 5. Column
            // 13, row 7 gives (2 * 3 + 1) % 6 = 1, dirt00. The modulus stops short of index 6, the
            // lakebed, which is set only under water.
            v.tileNameIndex = int32_t(((col / 6) * 3 + (row / 5)) % 6);
            if (h < 1.0f) {
                v.waterRegion = 1;
                v.flags |= kTerrainSubmerged;
                v.tileNameIndex = 6;
            }
            t.vertices.push_back(v);
        }
    return BuildLevelFile(s);
}

// What one table frame drew, for the direct loop: the ground's and the apron's vertices as the
// ground buffer held them with indices into them, each run's texture size, and the water's
// vertices as its buffer held them.
struct Capture {
    struct Run {
        uint32_t firstIndex, indexCount, textureSide; // side 0: untextured (the apron)
    };
    // Tiles and apron share this array and the index array below; the runs, kept in drawing order,
    // tell them apart.
    std::vector<TerrainGroundVertex> ground;
    std::vector<uint32_t> indices;
    std::vector<Run> runs;
    std::vector<TerrainWaterVertex> water;
    uint32_t waterTextureSide = 0;
    uint32_t skipped = 0; // draws the direct loop does not know
    // The material applied last. Draw calls do not name their material, so the hooks look here for
    // the texture size.
    K_Material* material = nullptr;
    // The table's own entries, to which every hook forwards its call, so that a captured frame is
    // still drawn.
    RasterizerSlots original;
};
// The hooks are plain functions with the table's signatures and have no parameter for a context,
// so they find their capture here. It must be set whenever a hook can be called.
Capture* g_pCapture = nullptr;

template <class Vertex>
const Vertex* Held(VertexBufferObject* buffer, uint32_t start, uint32_t count) {
    uint32_t stride = sizeof(Vertex);
    return reinterpret_cast<const Vertex*>(bench_gl::HeldVertices(buffer, start, count, &stride));
}

RasterResult CaptureApply(K_Material* material) {
    g_pCapture->material = material;
    return g_pCapture->original.ApplyMaterial(material);
}
// Appends one tile draw as one run. The indices count from `start`, as does v, so adding the
// number of vertices already captured makes them valid in the merged array: with 300 vertices
// held, index 5 becomes 305. They are widened to 32 bits because the merged array can outgrow 16.
RasterResult CaptureTiles(VertexBufferObject* buffer, uint32_t start, uint32_t count,
                          const uint16_t* indices, uint32_t indexCount) {
    Capture& c = *g_pCapture;
    if (const TerrainGroundVertex* v = Held<TerrainGroundVertex>(buffer, start, count)) {
        const uint32_t base = uint32_t(c.ground.size());
        c.ground.insert(c.ground.end(), v, v + count);
        c.runs.push_back(
            {uint32_t(c.indices.size()), indexCount, bench_gl::StageTextureSide(c.material)});
        for (uint32_t i = 0; i < indexCount; ++i) c.indices.push_back(base + indices[i]);
    } else {
        ++c.skipped;
    }
    return c.original.DrawIndexedTriangleListVB(buffer, start, count, indices, indexCount);
}
// Turns the strip into a triangle list so that the apron can share the ground's index buffer. Five
// vertices give 0 1 2, 1 2 3, 2 3 4: nine indices. Every second triangle keeps the strip's
// reversed winding, which would matter if the direct loop culled faces.
RasterResult CaptureApron(VertexBufferObject* buffer, uint32_t start, uint32_t count) {
    Capture& c = *g_pCapture;
    if (const TerrainGroundVertex* v = Held<TerrainGroundVertex>(buffer, start, count)) {
        const uint32_t base = uint32_t(c.ground.size());
        c.ground.insert(c.ground.end(), v, v + count);
        // Pushed with a count of 0 because the number of indices is known only after the loop.
        // Texture side 0 is what later selects the apron's program.
        c.runs.push_back({uint32_t(c.indices.size()), 0, 0});
        // Written as i + 2 < count, since count - 2 would wrap round for a strip of fewer than two
        // vertices.
        for (uint32_t i = 0; i + 2 < count; ++i)
            for (uint32_t k : {i, i + 1, i + 2}) c.indices.push_back(base + k);
        c.runs.back().indexCount = uint32_t(c.indices.size()) - c.runs.back().firstIndex;
    } else {
        ++c.skipped;
    }
    return c.original.DrawTriangleStripVB(buffer, start, count);
}
// Water is a plain triangle list, so its vertices are appended without indices. Only one texture
// size is kept: with several water draws the last one decides it for all.
RasterResult CaptureWater(VertexBufferObject* buffer, uint32_t start, uint32_t count) {
    Capture& c = *g_pCapture;
    if (const TerrainWaterVertex* v = Held<TerrainWaterVertex>(buffer, start, count)) {
        c.water.insert(c.water.end(), v, v + count);
        c.waterTextureSide = bench_gl::StageTextureSide(c.material);
    } else {
        ++c.skipped;
    }
    return c.original.DrawTriangleListVB(buffer, start, count);
}

// The engine's side of the comparison: device, level and camera. The constructor returns early
// when a step fails and leaves `ready` at 0, which the caller must test before using anything
// else.
struct TableScene {
    // Declared first and therefore destroyed last, after the destructor's body has released the
    // terrain buffers and the map has gone.
    bench_gl::EngineDevice device;
    LevelMap map;
    Terrain* terrain = nullptr;
    GameCamera camera;
    int ready = 0;

    explicit TableScene(const K_String& level) {
        if (!device.Open()) return;
        MaterialCache::Folder.SetNarrow("Models");
        InstallTerrainPresentation(4);
        if (map.Load(level) != 1) {
            std::fprintf(stderr, "the level does not load\n");
            return;
        }
        if (!TerrainRender::Init()) {
            std::fprintf(stderr, "no terrain vertex buffers\n");
            return;
        }
        // Borrowed from the map, so it must not be used after map.Clear.
        terrain = map.GetTerrain();
        camera.Init(terrain);
        camera.SetUseReducedViewport(0);
        camera.Enable();
        // Aims at the terrain's far corner: the last vertex is one less than the vertex count on
        // each axis.
        camera.SetTarget(float(terrain->GetVerticesX() - 1), float(terrain->GetVerticesY() - 1));
        camera.Update();
        camera.SetFullViewport();
        Rasterizer::UpdateViewVolume();
        ready = 1;
    }
    ~TableScene() {
        TerrainRender::Shutdown();
        map.Clear();
        RemoveTerrainPresentation();
    }
    // Must run before the first Frame, which does no culling of its own.
    void Cull() { terrain->CullPatches(); }
    uint32_t Frame() {
        const K_Color clear(kBackground);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
        RasterizerFuncTable.BeginScene();
        // RenderGround's result is used as a triangle count, RenderWater's as a vertex count,
        // hence the division by three.
        const uint32_t triangles = terrain->RenderGround() + terrain->RenderWater() / 3;
        RasterizerFuncTable.EndScene();
        // Part of the timed frame, as direct.Finish is in the direct loop, so both sides bear the
        // cost of finishing.
        device.Finish();
        return triangles;
    }
    // One frame drawn with its draws captured.
    Capture Take() {
        return bench_gl::CaptureFrame(
            g_pCapture,
            [](RasterizerSlots& table) {
                // Only these four entries are replaced. A draw through another entry would be
                // missing from the capture and would not show in `skipped` either.
                table.ApplyMaterial = CaptureApply;
                table.DrawIndexedTriangleListVB = CaptureTiles;
                table.DrawTriangleStripVB = CaptureApron;
                table.DrawTriangleListVB = CaptureWater;
            },
            [this] { Frame(); });
    }
};

// --- the direct loop ---

const char* const kVertexShader = R"(#version 330 core
in vec3 aPosition;
in vec4 aColor;
in vec2 aTex;
uniform mat4 uViewProjection;
out vec4 vColor;
out vec2 vTex;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    vColor = aColor;
    vTex = aTex;
}
)";
// The ground: texture times vertex colour, doubled.
const char* const kGroundShader = R"(#version 330 core
in vec4 vColor;
in vec2 vTex;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTexture, vTex);
    fragColor = clamp(vec4(t.rgb * vColor.rgb * 2.0, t.a * vColor.a), 0.0, 1.0);
}
)";
// The apron: the vertex colour.
const char* const kApronShader = R"(#version 330 core
in vec4 vColor;
in vec2 vTex;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";
// The water: texture times vertex colour, blended by its alpha.
const char* const kWaterShader = R"(#version 330 core
in vec4 vColor;
in vec2 vTex;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vTex) * vColor; }
)";

// Replays a Capture with plain OpenGL. Buffers, textures and uniforms are all set up once in the
// constructor, so Frame only changes state and draws.
struct DirectScene {
    bench_gl::DirectGl direct;
    GLuint ground = 0, apron = 0, waterProgram = 0;
    GLuint groundArray = 0, groundBuffer = 0, indexBuffer = 0, waterArray = 0, waterBuffer = 0;
    // Runs parallel to capture.runs: entry i belongs to run i.
    std::vector<GLuint> textures; // per run; 0 for the apron
    GLuint waterTexture = 0;
    Capture capture;
    int ready = 0;

    template <class Vertex>
    void Layout(GLuint* array, GLuint* buffer, const std::vector<Vertex>& v, size_t colorOffset,
                size_t texOffset) {
        gl.GenVertexArrays(1, array);
        gl.BindVertexArray(*array);
        gl.GenBuffers(1, buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, *buffer);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(),
                      GL_STATIC_DRAW);
        for (GLuint i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        // The diffuse colour is a 32-bit ARGB value, which lies in memory as blue, green, red,
        // alpha on a little-endian machine. GL_BGRA puts the channels back in order, and
        // normalising maps 0..255 to 0..1.
        gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                               reinterpret_cast<const void*>(colorOffset));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                               reinterpret_cast<const void*>(texOffset));
    }

    GLuint Program(const char* fragmentShader, const float viewProjection[16]) {
        const GLuint program =
            direct.Program(kVertexShader, fragmentShader, {"aPosition", "aColor", "aTex"});
        // Uniform calls act on the program in use, so this relies on direct.Program leaving the
        // new one current. The matrix is set only here: a moving camera would need it set again.
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "uViewProjection"), 1, GL_FALSE,
                            viewProjection);
        const GLint sampler = gl.GetUniformLocation(program, "uTexture");
        // The apron's shader has no sampler, so its location is -1 and the call is skipped.
        if (sampler >= 0) gl.Uniform1i(sampler, 0);
        return program;
    }

    DirectScene(Capture taken, const float viewProjection[16]) : capture(std::move(taken)) {
        if (!direct.Open(1)) return;
        ground = Program(kGroundShader, viewProjection);
        apron = Program(kApronShader, viewProjection);
        waterProgram = Program(kWaterShader, viewProjection);
        Layout(&groundArray, &groundBuffer, capture.ground, offsetof(TerrainGroundVertex, diffuse),
               offsetof(TerrainGroundVertex, u1));
        gl.GenBuffers(1, &indexBuffer);
        // The bound vertex array remembers the index buffer, so this must stay after the ground's
        // Layout and before the water's, which binds another array.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(capture.indices.size() * 4),
                      capture.indices.data(), GL_STATIC_DRAW);
        Layout(&waterArray, &waterBuffer, capture.water, offsetof(TerrainWaterVertex, diffuse),
               offsetof(TerrainWaterVertex, u1));
        gl.ActiveTexture(GL_TEXTURE0);
        for (const Capture::Run& run : capture.runs)
            textures.push_back(run.textureSide ? bench_gl::CheckerTexture(run.textureSide) : 0);
        // A capture without water has side 0; 256 then stands in so that the texture can still be
        // created.
        waterTexture =
            bench_gl::CheckerTexture(capture.waterTextureSide ? capture.waterTextureSide : 256);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // OpenGL's default is GL_LESS, which would reject a later triangle at exactly the depth
        // already stored.
        gl.DepthFunc(GL_LEQUAL);
        ready = 1;
    }
    ~DirectScene() {
        // Without a context no OpenGL call may be made, and nothing was created.
        if (!direct.IsCreated()) return;
        for (GLuint texture : textures)
            if (texture) gl.DeleteTextures(1, &texture);
        gl.DeleteTextures(1, &waterTexture);
        gl.DeleteBuffers(1, &groundBuffer);
        gl.DeleteBuffers(1, &indexBuffer);
        gl.DeleteBuffers(1, &waterBuffer);
        gl.DeleteVertexArrays(1, &groundArray);
        gl.DeleteVertexArrays(1, &waterArray);
    }
    void Frame() {
        gl.ClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f);
        // Must come before the clear: glClear obeys the depth mask, and the water pass of the
        // previous frame left it off, so the old depths would otherwise remain.
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.Disable(GL_BLEND);
        gl.BindVertexArray(groundArray);
        // No program has the name 0, so the first run always selects one; after that a switch
        // happens only between textured and untextured runs.
        GLuint current = 0;
        for (size_t i = 0; i < capture.runs.size(); ++i) {
            const GLuint program = textures[i] ? ground : apron;
            if (program != current) gl.UseProgram(current = program);
            if (textures[i]) gl.BindTexture(GL_TEXTURE_2D, textures[i]);
            // The offset is in bytes, four to an index: a run that starts at index 300 begins at
            // byte 1200.
            gl.DrawElements(GL_TRIANGLES, GLsizei(capture.runs[i].indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(size_t(capture.runs[i].firstIndex) * 4));
        }
        // Drawn after all the ground, so that the water blends over finished colours and the depth
        // test hides what lies behind hills.
        if (!capture.water.empty()) {
            gl.UseProgram(waterProgram);
            gl.BindVertexArray(waterArray);
            gl.BindTexture(GL_TEXTURE_2D, waterTexture);
            gl.Enable(GL_BLEND);
            gl.DepthMask(GL_FALSE);
            gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(capture.water.size()));
        }
        direct.Finish();
    }
};

// Reports one level. The order matters: cull, draw and count the table's pixels, time the culling,
// capture a frame, and only then hand that capture to the direct scene.
void Measure(const char* name, const K_String& level) {
    TableScene scene(level);
    if (!scene.ready) return;
    scene.Cull();
    const uint32_t triangles = scene.Frame();
    const size_t tableCovered = scene.device.Covered(kBackground);
    const double cull = MillisecondsPerCall(kFrames, [&] { scene.Cull(); });
    Capture capture = scene.Take();
    float viewProjection[16];
    ViewProjection(viewProjection);
    // These counts are taken now because the capture is moved into DirectScene below and can no
    // longer be read when the results are printed.
    const size_t groundTriangles = capture.indices.size() / 3,
                 waterTriangles = capture.water.size() / 3;
    const size_t runs = capture.runs.size();
    const uint32_t skipped = capture.skipped;
    size_t directCovered = 0;
    const bench_gl::TurnTimes times = bench_gl::EngineAgainstDirect(
        kFrames, [&] { scene.Frame(); },
        [&] { return std::make_unique<DirectScene>(std::move(capture), viewProjection); },
        kBackground, &directCovered);
    // No time for the direct side means there is nothing to compare; returning also keeps the
    // ratio from dividing by zero.
    if (times.wallB <= 0.0) return;
    std::printf("%s at %u x %u: %zu ground and apron triangles in %zu draws, %zu water triangles "
                "(table counted %u; %u draws not captured)\n",
                name, kWidth, kHeight, groundTriangles, runs, waterTriangles, triangles, skipped);
    std::printf("  pixels drawn: table %zu, direct %zu\n", tableCovered, directCovered);
    std::printf("  cull %.3f ms; ground and water passes, frames in turns: table %.3f ms, direct "
                "OpenGL %.3f ms, ratio %.3f (goal < 1.5)\n",
                cull, times.wallA, times.wallB, times.wallA / times.wallB);
    std::printf("  submitting thread's processor time a frame: table %.3f ms, direct %.3f ms\n",
                times.threadA, times.threadB);
}

} // namespace

int main(int argc, char** argv) {
    const char* game = argc > 1 ? argv[1] : KAIDOMAR_DEMO_GAME_DIR;
    // Done before anything else because the paths that follow, such as the Models folder and the
    // generated level, are relative to the game folder.
    if (chdir(game) != 0) {
        std::fprintf(stderr, "no demo game folder at %s (scripts/build-demo.sh)\n", game);
        return 1;
    }
    RefreshProgramDirectory();
    char16_t folder[K_MaxPathUnits];
    if (!K_GetCurrentDirectory(folder, K_MaxPathUnits)) return 1;
    // Appends to the current folder's full path; the names bring their own leading separator.
    auto inFolder = [&](const char* name) {
        K_String path;
        path.SetWide(folder);
        path += name;
        return path;
    };
    Measure("the demo level", inFolder("\\Levels\\Demo.rnw"));
    const std::vector<uint8_t> bytes = GeneratedLevel();
    const char* generated = "TerrainBench.rnw";
    {
        // The braces close the stream, and so flush the file, before Measure loads it.
        std::ofstream out(generated, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Measure("a generated 256 x 256-cell terrain", inFolder("\\TerrainBench.rnw"));
    std::remove(generated);
    return 0;
}
