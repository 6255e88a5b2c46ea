// The terrain's ground and water passes at 1024 x 768 on Mesa through the rasterizer's function
// table on the OpenGL back end (the demo level, and a generated 256 x 256-cell terrain of hills
// and lakes), against the same triangles drawn by a direct OpenGL loop in the same run: one
// static buffer of the visible tiles' vertices drawn per texture run, then the water triangles
// blended, with hand-written shaders doing the same texturing. Culling is timed apart: the
// table's frame is the two passes over an already culled view. Needs the demo game folder
// (scripts/build-demo.sh).
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlContext.h"
#include "K_Rasterizer/gl/GlFunctions.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/LevelWriter.h"
#include "frame/TerrainPresentation.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "render/GameCamera.h"
#include "render/TerrainRender.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"
#include "world/TerrainPatch.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr uint32_t kResolutionIndex = 14; // 1024 x 768
constexpr int kFrames = 20;
constexpr uint32_t kBackground = 0xFF203040u;

// A 256 x 256-cell terrain: rolling hills with lakes in the hollows, the demo's tile names.
std::vector<uint8_t> GeneratedLevel() {
    LevelSource s;
    TerrainSource& t = s.terrain;
    t.verticesX = t.verticesY = 257;
    for (const char16_t* name : {u"grass00.tga", u"dirt00.tga", u"rock00.tga", u"sand00.tga",
                                 u"rice00.tga", u"forest00.tga", u"lakebed00.tga"})
        t.tileNames.push_back(name);
    t.hasTextureSet = true;
    t.textureSetName = u"Demo";
    t.hasWaterLevels = true;
    t.waterLevels = {{1, 1.0f}};
    t.waterPatternIndex = 7;
    for (uint32_t row = 0; row < 257; ++row)
        for (uint32_t col = 0; col < 257; ++col) {
            TerrainVertexSource v;
            const float h = 3.0f * std::sin(col * 0.11f) * std::cos(row * 0.07f) +
                            1.5f * std::sin((col + 2 * row) * 0.05f) + 1.5f;
            v.height = h;
            v.color = 0xFFFFFF;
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

// What the table drew, for the direct loop: the visible tiles' vertices in drawing order with
// their texture runs, and the visible water triangles.
struct Capture {
    struct Run {
        uint32_t firstIndex, indexCount, textureSide;
    };
    std::vector<TerrainGroundVertex> ground;
    std::vector<uint32_t> indices;
    std::vector<Run> runs;
    std::vector<TerrainWaterVertex> water;
    uint32_t waterTextureSide = 0;
};

constexpr uint16_t kTileIndices[24] = {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4,
                                       3, 4, 6, 4, 7, 6, 4, 5, 7, 5, 8, 7};

uint32_t TextureSide(const K_Texture* texture) {
    const TextureRecord* record =
        K_TextureMgr::GetTexture(reinterpret_cast<K_TextureHandle>(const_cast<K_Texture*>(texture)));
    return record ? record->m_Width : 16;
}

struct TableScene {
    RasterDevice* device = nullptr;
    LevelMap map;
    Terrain* terrain = nullptr;
    GameCamera camera;
    int ready = 0;

    explicit TableScene(const K_String& level) {
        device = CreateGlRasterDevice();
        SetRasterDevice(device);
        DisplayModeSettings settings;
        settings.resolutionIndex = kResolutionIndex;
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            std::fprintf(stderr, "no OpenGL device: %s\n", GetGlRasterDeviceError(device));
            return;
        }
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
        terrain = map.GetTerrain();
        camera.Init(terrain);
        camera.SetUseReducedViewport(0);
        camera.Enable();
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
        Rasterizer::Shutdown();
        SetRasterDevice(nullptr);
        DestroyGlRasterDevice(device);
    }
    void Cull() { terrain->CullPatches(); }
    uint32_t Frame() {
        const K_Color clear(kBackground);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
        RasterizerFuncTable.BeginScene();
        const uint32_t triangles = terrain->RenderGround() + terrain->RenderWater() / 3;
        RasterizerFuncTable.EndScene();
        uint32_t pixel = 0;
        device->ReadBackBuffer({0, 0, 1, 1}, &pixel); // waits for the frame
        return triangles;
    }
    size_t Covered() {
        std::vector<uint32_t> image(kWidth * kHeight);
        device->ReadBackBuffer({0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data());
        size_t count = 0;
        for (uint32_t p : image) count += (p & 0xFFFFFFu) != (kBackground & 0xFFFFFFu);
        return count;
    }
    Capture Take() {
        Capture c;
        const K_Texture* run = nullptr;
        for (uint32_t i = 0; i < terrain->GetVisibleTileCount(); ++i) {
            const TerrainTile& tile = *terrain->GetVisibleTile(i);
            if (c.runs.empty() || tile.m_pTexture != run) {
                run = tile.m_pTexture;
                c.runs.push_back({uint32_t(c.indices.size()), 0, TextureSide(run)});
            }
            const uint32_t base = uint32_t(c.ground.size());
            for (uint32_t k = 0; k < 9; ++k) {
                TerrainGroundVertex v = tile.m_pPatch->m_pVertices[tile.m_Indices[k]];
                v.u1 = float(k % 3) / 2.0f;
                v.v1 = 1.0f - float(k / 3) / 2.0f;
                c.ground.push_back(v);
            }
            for (uint16_t index : kTileIndices) c.indices.push_back(base + index);
            c.runs.back().indexCount += 24;
        }
        for (uint32_t p = 0; p < terrain->GetVisiblePatchCount(); ++p) {
            const TerrainPatch& patch = *terrain->GetVisiblePatch(p);
            const WaterGroup* last = nullptr;
            for (uint32_t g = 0; g < patch.GetVisibleWaterGroupCount(); ++g) {
                const WaterGroup* group = patch.GetVisibleWaterGroup(g);
                if (group == last) continue;
                last = group;
                c.water.insert(c.water.end(), patch.m_pWaterVertices + group->m_FirstVertex,
                               patch.m_pWaterVertices + group->m_FirstVertex +
                                   group->m_VertexCount);
            }
        }
        c.waterTextureSide = 256;
        return c;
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
const char* const kFragmentShader = R"(#version 330 core
in vec4 vColor;
in vec2 vTex;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vTex) * vColor; }
)";

struct DirectScene {
    GlContext context;
    GLuint framebuffer = 0, color = 0, depth = 0, program = 0;
    GLuint groundArray = 0, groundBuffer = 0, indexBuffer = 0, waterArray = 0, waterBuffer = 0;
    std::vector<GLuint> textures;
    GLuint waterTexture = 0;
    Capture capture;
    int ready = 0;

    GLuint MakeTexture(uint32_t side) {
        std::vector<uint32_t> texels(size_t(side) * side);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                texels[y * side + x] = ((x / 4) ^ (y / 4)) & 1 ? 0xC0A060FFu : 0x406080FFu;
        GLuint texture = 0;
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(side), GLsizei(side), 0, GL_RGBA,
                      GL_UNSIGNED_INT_8_8_8_8, texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return texture;
    }

    template <class Vertex> void Layout(GLuint* array, GLuint* buffer, const std::vector<Vertex>& v,
                                        size_t colorOffset, size_t texOffset) {
        gl.GenVertexArrays(1, array);
        gl.BindVertexArray(*array);
        gl.GenBuffers(1, buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, *buffer);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(),
                      GL_STATIC_DRAW);
        for (GLuint i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                               reinterpret_cast<const void*>(colorOffset));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                               reinterpret_cast<const void*>(texOffset));
    }

    DirectScene(Capture taken, const float viewProjection[16]) : capture(std::move(taken)) {
        if (!context.CreateOffscreen()) {
            std::fprintf(stderr, "no OpenGL context: %s\n", context.GetError());
            return;
        }
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.GenTextures(1, &color);
        gl.BindTexture(GL_TEXTURE_2D, color);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                      nullptr);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        gl.GenRenderbuffers(1, &depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);

        GLuint shaders[2] = {gl.CreateShader(GL_VERTEX_SHADER),
                             gl.CreateShader(GL_FRAGMENT_SHADER)};
        const char* sources[2] = {kVertexShader, kFragmentShader};
        program = gl.CreateProgram();
        for (int i = 0; i < 2; ++i) {
            gl.ShaderSource(shaders[i], 1, &sources[i], nullptr);
            gl.CompileShader(shaders[i]);
            gl.AttachShader(program, shaders[i]);
        }
        gl.BindAttribLocation(program, 0, "aPosition");
        gl.BindAttribLocation(program, 1, "aColor");
        gl.BindAttribLocation(program, 2, "aTex");
        gl.LinkProgram(program);
        gl.DeleteShader(shaders[0]);
        gl.DeleteShader(shaders[1]);
        gl.UseProgram(program);
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "uViewProjection"), 1, GL_FALSE,
                            viewProjection);
        gl.Uniform1i(gl.GetUniformLocation(program, "uTexture"), 0);

        Layout(&groundArray, &groundBuffer, capture.ground, offsetof(TerrainGroundVertex, diffuse),
               offsetof(TerrainGroundVertex, u1));
        gl.GenBuffers(1, &indexBuffer);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(capture.indices.size() * 4),
                      capture.indices.data(), GL_STATIC_DRAW);
        Layout(&waterArray, &waterBuffer, capture.water, offsetof(TerrainWaterVertex, diffuse),
               offsetof(TerrainWaterVertex, u1));
        gl.ActiveTexture(GL_TEXTURE0);
        for (const Capture::Run& run : capture.runs) textures.push_back(MakeTexture(run.textureSide));
        waterTexture = MakeTexture(capture.waterTextureSide);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.DepthFunc(GL_LEQUAL);
        gl.Viewport(0, 0, kWidth, kHeight);
        ready = 1;
    }
    ~DirectScene() {
        if (!context.IsCreated()) return;
        gl.DeleteTextures(GLsizei(textures.size()), textures.data());
        gl.DeleteTextures(1, &waterTexture);
        gl.DeleteBuffers(1, &groundBuffer);
        gl.DeleteBuffers(1, &indexBuffer);
        gl.DeleteBuffers(1, &waterBuffer);
        gl.DeleteVertexArrays(1, &groundArray);
        gl.DeleteVertexArrays(1, &waterArray);
        gl.DeleteProgram(program);
        gl.DeleteRenderbuffers(1, &depth);
        gl.DeleteTextures(1, &color);
        gl.DeleteFramebuffers(1, &framebuffer);
        context.Destroy();
    }
    void Frame() {
        gl.ClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.Disable(GL_BLEND);
        gl.BindVertexArray(groundArray);
        for (size_t i = 0; i < capture.runs.size(); ++i) {
            gl.BindTexture(GL_TEXTURE_2D, textures[i]);
            gl.DrawElements(GL_TRIANGLES, GLsizei(capture.runs[i].indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(size_t(capture.runs[i].firstIndex) * 4));
        }
        gl.BindVertexArray(waterArray);
        gl.BindTexture(GL_TEXTURE_2D, waterTexture);
        gl.Enable(GL_BLEND);
        gl.DepthMask(GL_FALSE);
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(capture.water.size()));
        uint32_t pixel = 0;
        gl.ReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
    }
    size_t Covered() {
        std::vector<uint32_t> image(kWidth * kHeight);
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.data());
        size_t count = 0;
        for (uint32_t p : image) count += (p & 0xFFFFFFu) != (kBackground & 0xFFFFFFu);
        return count;
    }
};

template <class F> double MillisecondsPerCall(int calls, F f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

// The device view times the projection (the terrain's world matrix is the identity) as one
// column-major matrix for the direct loop: row vectors times m are GL's m-transposed columns,
// so m's rows are stored as they are; the device's depth 0..w becomes GL's -w..w.
void ViewProjection(float out[16]) {
    K_Matrix m = Rasterizer::GetDeviceViewMatrix();
    m.Multiply(Rasterizer::GetProjectionMatrix());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.m[r][c];
    for (int r = 0; r < 4; ++r) out[r * 4 + 2] = 2.0f * out[r * 4 + 2] - out[r * 4 + 3];
}

void Measure(const char* name, const K_String& level) {
    Capture capture;
    double cull = 0.0, table = 0.0;
    size_t tableCovered = 0;
    uint32_t triangles = 0;
    float viewProjection[16];
    {
        TableScene scene(level);
        if (!scene.ready) return;
        scene.Cull();
        triangles = scene.Frame();
        tableCovered = scene.Covered();
        cull = MillisecondsPerCall(kFrames, [&] { scene.Cull(); });
        table = MillisecondsPerCall(kFrames, [&] { scene.Frame(); });
        capture = scene.Take();
        ViewProjection(viewProjection);
    }
    const size_t groundTriangles = capture.indices.size() / 3, waterTriangles = capture.water.size() / 3;
    const size_t runs = capture.runs.size();
    DirectScene direct(std::move(capture), viewProjection);
    if (!direct.ready) return;
    direct.Frame();
    const size_t directCovered = direct.Covered();
    const double directTime = MillisecondsPerCall(kFrames, [&] { direct.Frame(); });
    std::printf("%s at %u x %u: %zu ground triangles in %zu texture runs, %zu water triangles "
                "(table counted %u)\n",
                name, kWidth, kHeight, groundTriangles, runs, waterTriangles, triangles);
    std::printf("  pixels drawn: table %zu, direct %zu\n", tableCovered, directCovered);
    std::printf("  cull %.3f ms; ground and water passes: table %.3f ms, direct OpenGL %.3f ms, "
                "ratio %.3f (goal < 1.5)\n",
                cull, table, directTime, directTime > 0.0 ? table / directTime : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    const char* game = argc > 1 ? argv[1] : KAIDOMAR_DEMO_GAME_DIR;
    if (chdir(game) != 0) {
        std::fprintf(stderr, "no demo game folder at %s (scripts/build-demo.sh)\n", game);
        return 1;
    }
    RefreshProgramDirectory();
    char16_t folder[K_MaxPathUnits];
    if (!K_GetCurrentDirectory(folder, K_MaxPathUnits)) return 1;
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
        std::ofstream out(generated, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Measure("a generated 256 x 256-cell terrain", inFolder("\\TerrainBench.rnw"));
    std::remove(generated);
    return 0;
}
