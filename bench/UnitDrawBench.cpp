// 500 animated units of the demo game at 1024 x 768 on Mesa through the frame's unit passes
// (UnitDrawing: the frame update that poses every model, then the opaque and see-through
// passes, through the rasterizer's function table on the OpenGL back end), against the same
// posed meshes drawn by a minimal direct OpenGL loop in the same run: the meshes one frame
// drew, captured at the table, written into one stream buffer each frame and drawn with one
// hand-written lit, textured shader (placeholder textures of the same sizes; a second stage's
// texture modulates the first's, as the table's materials do). Printed: the frame
// times, their ratio (goal under 1.3), the pixels each drew, and beside them the passes' CPU
// cost on the null back end and what the direct loop pays for changing programs where the
// passes change them. Needs the demo game folder (scripts/build-demo.sh).
#include "BenchGl.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/RasterTypes.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "frame/GlobalObjects.h"
#include "units/GameModelFiles.h"
#include "frame/TerrainPresentation.h"
#include "frame/WorldRenderWiring.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Random.h"
#include "models/ModelSystem.h"
#include "render/TeamColors.h"
#include "render/UnitDrawing.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/FOW.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using bench_gl::kHeight;
using bench_gl::kWidth;
using bench_gl::MedianMilliseconds;
using bench_gl::ViewProjection;

constexpr int kUnits = 500;
constexpr int kColumns = 25; // 25 x 20 units, 1.6 apart
constexpr float kSpacing = 1.6f;
constexpr int kFrames = 31;
// Each frame moves the animation on by this fixed step, however long the drawing took, so poses do
// not depend on the machine's speed.
constexpr uint32_t kFrameMs = 33;
// DirectScene::Frame clears to the same 0x20, 0x30, 0x40. The pixel counts of both sides are taken
// against this colour, so the two must stay equal.
constexpr uint32_t kBackground = 0xFF203040u;
// Demo unit types tried in turn along the grid (the ones the demo data has are kept).
constexpr int32_t kTypes[] = {1, 2, 52, 53, 0, 3};
// The way the light travels, downwards. It is not of unit length (about 1.158), so the direct loop
// divides by the length and negates it for its shader.
const K_Vector3 kSunDirection(0.3f, 0.5f, -1.0f);

// One captured mesh draw: its posed vertices as position, normal and texture coordinates,
// 32-bit indices into the frame's vertex array, the world matrix and the material's colours.
struct DirectVertex {
    // Eight floats, 32 bytes, with the normal at offset 12 and the texture coordinates at 24.
    // Record copies whole groups starting at x, nx and u, and the attribute pointers use the
    // offsets, so the order must hold.
    float x, y, z, nx, ny, nz, u, v;
};
// Everything the direct loop needs to repeat one draw without asking the engine. The matrix and
// the colours have no initial value; Record fills them before the draw is stored.
struct CapturedDraw {
    uint32_t firstIndex = 0, indexCount = 0;
    float world[16];
    float diffuse[4], ambient[4], emissive[4];
    uint32_t textureSide = 0; // 0: untextured
    uint32_t secondSide = 0;  // the second stage's texture, modulating the first's; 0: none
    int blend = 0;
};
// One frame's meshes joined into a single vertex array and a single index array, with the draws in
// the order the passes made them. That order matters for the see-through ones.
struct Capture {
    std::vector<DirectVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<CapturedDraw> draws;
    uint32_t skipped = 0; // draws of a vertex layout the direct loop does not read
    // The last material applied, kept because a draw call does not carry its material. It counts
    // only while `haveMaterial` is set.
    K_Material material;
    int haveMaterial = 0;
    // The functions that were in the table before the capture. The hooks pass their calls on
    // through it, so the captured frame is still drawn as usual.
    RasterizerSlots original;
};
// The table's slots are plain functions with no room for a context, so the hooks reach the capture
// through this global. They don't check it, so it must be set for as long as they are in the
// table.
Capture* g_pCapture = nullptr;

void CopyColor(const K_Color& c, float out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Appends the draw's vertices and indices in the direct loop's form.
void Record(const uint8_t* vertices, uint32_t vertexCount, uint32_t fvf, const uint16_t* indices,
            uint32_t indexCount) {
    // Called by the two draw hooks before they pass the draw on, so the matrix, material and
    // blending it reads are those of this draw.
    Capture& c = *g_pCapture;
    // Only layouts with a plain three-float position are read. Others, and draws without vertices
    // or indices, are counted so that the summary shows what the direct loop leaves out.
    if ((fvf & RasterFvf::kPositionMask) != RasterFvf::kXyz || !vertices || !indices) {
        ++c.skipped;
        return;
    }
    // Walks the format's fields in their fixed order to find the offsets. Zero can mean "absent"
    // because the position takes offset 0. A position, a normal and one two-float texture set give
    // normal 12, tex 24 and stride 32.
    uint32_t stride = 12, normal = 0, tex = 0;
    if (fvf & RasterFvf::kNormal) normal = stride, stride += 12;
    if (fvf & RasterFvf::kDiffuse) stride += 4;
    if (fvf & RasterFvf::kSpecular) stride += 4;
    const uint32_t sets = (fvf & RasterFvf::kTexCountMask) >> RasterFvf::kTexCountShift;
    if (sets) tex = stride;
    for (uint32_t i = 0; i < sets; ++i) {
        // Each texture set has a two-bit size code, and the codes do not run in order: 0 is two
        // floats, 1 is three, 2 is four and 3 is one. Later sets are not copied but still count
        // towards the stride.
        const uint32_t code = (fvf >> (RasterFvf::kTexCoordSizeShift + 2 * i)) & 3;
        stride += code == 0 ? 8 : code == 1 ? 12 : code == 2 ? 16 : 4;
    }
    // The draw's 16-bit indices count from its own first vertex, so they are shifted into the
    // joined array. With 1,000 vertices already there, index 5 becomes 1005; 32 bits are needed
    // because a frame can pass 65,535 vertices.
    const uint32_t base = uint32_t(c.vertices.size());
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const uint8_t* p = vertices + size_t(i) * stride;
        DirectVertex v{};
        std::memcpy(&v.x, p, 12);
        // A mesh without normals gets one along z, so the shader still has a direction to light.
        if (normal)
            std::memcpy(&v.nx, p + normal, 12);
        else
            v.nz = 1.0f;
        if (tex) std::memcpy(&v.u, p + tex, 8);
        c.vertices.push_back(v);
    }
    CapturedDraw draw;
    draw.firstIndex = uint32_t(c.indices.size());
    draw.indexCount = indexCount;
    for (uint32_t i = 0; i < indexCount; ++i) c.indices.push_back(base + indices[i]);
    // The matrix is copied now because later draws replace it. The rows go out in order and are
    // uploaded untransposed, so the engine's rows become GLSL's columns, which suits the shader's
    // matrix-times-vector form.
    const K_Matrix& world = Rasterizer::GetWorldMatrix();
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) draw.world[r * 4 + col] = world.m[r][col];
    const K_Material& m = c.material;
    // Without a material the draw counts as white, with no emission and no textures.
    CopyColor(c.haveMaterial ? m.m_Diffuse : K_Color(1, 1, 1, 1), draw.diffuse);
    CopyColor(c.haveMaterial ? m.m_Ambient : K_Color(1, 1, 1, 1), draw.ambient);
    CopyColor(c.haveMaterial ? m.m_Emissive : K_Color(0, 0, 0, 0), draw.emissive);
    draw.textureSide = c.haveMaterial ? bench_gl::StageTextureSide(&m) : 0;
    draw.secondSide = c.haveMaterial ? bench_gl::StageTextureSide(&m, 1) : 0;
    // The blending state is asked of the table's own function, and a back end without that slot
    // counts as not blending.
    draw.blend = c.original.GetAlphaBlend ? c.original.GetAlphaBlend() : 0;
    c.draws.push_back(draw);
}

RasterResult CaptureApply(K_Material* pMaterial) {
    // The material is copied by value, so the caller may change or reuse its own before the draw
    // comes. A null one leaves the last copy in force and is still passed on.
    if (pMaterial) {
        g_pCapture->material = *pMaterial;
        g_pCapture->haveMaterial = 1;
    }
    return g_pCapture->original.ApplyMaterial(pMaterial);
}
RasterResult CaptureDefault() {
    // Draws from here on are recorded as untextured white until the next material is applied.
    g_pCapture->haveMaterial = 0;
    return g_pCapture->original.ApplyDefaultMaterial();
}
RasterResult CaptureDraw(const void* vertices, uint32_t vertexCount, uint32_t fvf,
                         const uint16_t* indices, uint32_t indexCount) {
    Record(static_cast<const uint8_t*>(vertices), vertexCount, fvf, indices, indexCount);
    return g_pCapture->original.DrawIndexedTriangleList(vertices, vertexCount, fvf, indices,
                                                        indexCount);
}
RasterResult CaptureDrawVB(VertexBufferObject* buffer, uint32_t startVertex, uint32_t vertexCount,
                           const uint16_t* indices, uint32_t indexCount) {
    uint32_t stride = 0;
    // A vertex buffer's contents must be found before they can be recorded. When they are not, the
    // draw is counted as skipped but still passed on. Record works out the stride from the format,
    // so the one returned here goes unused.
    if (const uint8_t* vertices =
            bench_gl::HeldVertices(buffer, startVertex, vertexCount, &stride)) {
        Record(vertices, vertexCount, buffer->record->m_VertexFormat, indices, indexCount);
    } else {
        ++g_pCapture->skipped;
    }
    return g_pCapture->original.DrawIndexedTriangleListVB(buffer, startVertex, vertexCount, indices,
                                                          indexCount);
}

// The camera above the grid's near edge looking at its middle; the view volume follows.
void LookAtGrid() {
    // The grid is 25 * 1.6 = 40 wide and 500 / 25 * 1.6 = 32 deep. The eye is then at (20, -14.4,
    // 26) and looks at (20, 16, 0).
    const float w = kColumns * kSpacing, h = (kUnits / kColumns) * kSpacing;
    K_Matrix out;
    const K_Vector3 eye(w / 2, -h * 0.45f, 26.0f), target(w / 2, h / 2, 0.0f), up(0, 0, 1);
    Rasterizer::SetCameraLookAt(&out, &eye, &target, &up);
    Rasterizer::SetPerspective(&out, 1.0f, float(kWidth) / float(kHeight), 1.0f, 500.0f);
    // The view volume is worked out from the camera and the projection, so it must come after
    // both.
    Rasterizer::UpdateViewVolume();
}

// The demo game's data, models and unit managers, the unit passes installed, and 500 units of
// four players standing on a grid, each playing its type's standing animation.
struct UnitScene {
    bench_gl::EngineDevice device;
    K_ArchiveNode* archive = nullptr;
    K_List<K_ArchiveNode*> archives;
    K_Random first, second;
    ModelSystem models;
    LightHandle sun = nullptr;
    uint32_t now = 5000; // past every unit's fade-in
    // These record how far the constructor came. The destructor undoes only the stages that were
    // begun, and callers draw only when `ready` is set.
    int constructed = 0, installed = 0, ready = 0;
    std::vector<int32_t> types;
    std::vector<double> updates; // processor time of each frame's update (every model posed)

    // A `draw` of 1 opens the device that draws and 0 the null back end. Each failure prints its
    // reason and returns, with the stage flags already set for the destructor.
    explicit UnitScene(int draw) {
        if (!device.Open(draw)) return;
        MaterialCache::Folder.SetNarrow("Models");
        InstallTerrainPresentation(4);
        ConstructGlobalObjects();
        constructed = 1;
        if (gDatLoader.Load(K_String("Kaidomar.Dat")) != 1) {
            std::fprintf(stderr, "Kaidomar.Dat does not load\n");
            return;
        }
        archive = K_ArchiveRegistry::Open(u"models\\Models.V2E", 1, 0);
        if (!archive) {
            std::fprintf(stderr, "the models archive does not open\n");
            return;
        }
        archives.Init(1, 1);
        archives.AddTail(archive);
        // Set before the managers start, so a failure anywhere in the chain below runs the full
        // set of shutdown calls.
        installed = 1;
        // The chain stops at the first failure. Its order matters: the models come up first, then
        // the game's models are registered in their directory, then the managers start, and the
        // unit drawing is installed last.
        if (models.Init(&first, &second, K_String("Models"), 0) != 1 ||
            RegisterGameModels(gDatLoader, models.GetModelDirectory(), &archives).m_Failed || !gOrderManager.Init() ||
            !gUnitManager.Init() || !gBuildingManager.Init() ||
            InstallUnitDrawing(models, &archives) != 1) {
            std::fprintf(stderr, "the models or the unit managers do not start\n");
            return;
        }
        gFOW.SetEnabled(0); // no game runs: every spot is in sight
        // Players 0 to 3 are added before the units, which are shared out among them by `created %
        // 4`.
        for (int32_t player = 0; player < 4; ++player)
            gPlayerManager.AddPlayer(player, K_String("Bench"), 0);
        K_Quaternion facing;
        facing.SetIdentity();
        int created = 0;
        // The type follows the attempts and the place follows the successes, so a type the data
        // lacks leaves no gap in the grid. The limit of 2,000 attempts ends the loop: with one
        // type of the six present, only about 333 units are made and the scene fails.
        for (int i = 0; created < kUnits && i < kUnits * 4; ++i) {
            const int32_t type = kTypes[i % (sizeof(kTypes) / sizeof(kTypes[0]))];
            // Each unit stands in the middle of its cell. Unit 27 is in column 2 of row 1, at (2 *
            // 1.6 + 0.8, 1.6 + 0.8) = (4.0, 2.4).
            const K_Vector3 at(float(created % kColumns) * kSpacing + kSpacing / 2,
                               float(created / kColumns) * kSpacing + kSpacing / 2, 0.0f);
            Unit* pUnit = gUnitManager.CreateUnit(type, created % 4, at, facing, -1);
            if (!pUnit) continue;
            // Set again after creation, so that the unit stands on its grid place whatever
            // creation did with the position.
            pUnit->m_Position = at;
            if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
            ++created;
        }
        if (created < kUnits) {
            std::fprintf(stderr, "only %d units were made\n", created);
            return;
        }
        LookAtGrid();
        sun = K_LightMgr::CreateLight();
        if (K_Light* pLight = K_LightMgr::GetLight(sun)) {
            const K_Color white(1.0f, 1.0f, 1.0f, 1.0f);
            pLight->SetDirectional(&white, &kSunDirection);
            K_LightMgr::EnableLight(sun, 1);
        }
        // The direct vertex shader has the same 0.35 written into it, so a change here must be
        // made there as well.
        const K_Color grey(0.35f, 0.35f, 0.35f, 1.0f);
        if (RasterizerFuncTable.SetAmbient) RasterizerFuncTable.SetAmbient(&grey);
        ready = 1;
    }
    ~UnitScene() {
        // The unit drawing is removed before the managers and models it was installed over, and
        // the archive is released only after the models have shut down and the list has let go of
        // it.
        if (installed) {
            gTeamColors.Release();
            gPlayerManager.Release();
            RemoveUnitDrawing();
            gBuildingManager.Shutdown();
            gUnitManager.Shutdown();
            gOrderManager.Shutdown();
            models.Shutdown();
            archives.Release();
            K_ArchiveRegistry::Release(archive);
            UnitModel::ClearDefinitions();
            BuildingModel::ClearDefinitions();
            gDatLoader.Clear();
        }
        if (sun) K_LightMgr::DestroyLight(sun);
        // Reached after a device that did not open, when neither the global objects nor the
        // terrain presentation exist.
        if (!constructed) return;
        DestroyGlobalObjects();
        RemoveTerrainPresentation();
    }
    // The frame's unit steps: every model posed for the frame's time, then the two passes.
    UnitDrawCounts Frame() {
        now += kFrameMs;
        const K_Color clear(kBackground);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
        RasterizerFuncTable.BeginScene();
        // The counts add up until they are cleared, so clearing them here makes the returned ones
        // this frame's alone.
        gUnitDrawing.ClearCounts();
        // Only the posing is timed here, in this thread's processor time. The drawing below is
        // part of the whole frame's time, which the callers measure.
        const double start = bench_gl::ThreadMilliseconds();
        gUnitDrawing.UpdateFrame(now, now);
        updates.push_back(bench_gl::ThreadMilliseconds() - start);
        // Opaque units go first, so that the see-through ones blend over a finished picture and
        // are hidden by the depth already written.
        gUnitDrawing.DrawUnits();
        gUnitDrawing.DrawDeferredUnits();
        RasterizerFuncTable.EndScene();
        device.Finish();
        return gUnitDrawing.GetCounts();
    }
    // One frame drawn with its meshes captured for the direct loop.
    Capture Take() {
        // Draws a real frame with four of the table's functions replaced by the hooks. Time moves
        // on as in any frame, so the captured poses are those of one step later than the frame
        // before.
        return bench_gl::CaptureFrame(
            g_pCapture,
            [](RasterizerSlots& table) {
                table.ApplyMaterial = CaptureApply;
                table.ApplyDefaultMaterial = CaptureDefault;
                table.DrawIndexedTriangleList = CaptureDraw;
                table.DrawIndexedTriangleListVB = CaptureDrawVB;
            },
            [this] { Frame(); });
    }
};

// --- the direct loop ---

const char* const kVertexShader = R"(#version 330 core
in vec3 aPosition;
in vec3 aNormal;
in vec2 aTex;
uniform mat4 uViewProjection;
uniform mat4 uWorld;
uniform vec4 uLight;
uniform vec4 uDiffuse;
uniform vec4 uAmbient;
uniform vec4 uEmissive;
out vec4 vColor;
out vec2 vTex;
void main() {
    gl_Position = uViewProjection * (uWorld * vec4(aPosition, 1.0));
    vec3 n = mat3(uWorld) * aNormal;
    if (dot(n, n) > 0.0) n = normalize(n);
    float d = max(dot(n, uLight.xyz), 0.0);
    vColor = vec4(clamp(uEmissive.rgb + uAmbient.rgb * 0.35 + uDiffuse.rgb * d, 0.0, 1.0),
                  uDiffuse.a);
    vTex = aTex;
}
)";
// Both textures are read in each draw. A missing one is replaced by plain white, which multiplies
// by 1, so one shader serves untextured, single and two-stage materials.
const char* const kFragmentShader = R"(#version 330 core
in vec4 vColor;
in vec2 vTex;
uniform sampler2D uTexture;
uniform sampler2D uSecond;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vTex) * texture(uSecond, vTex) * vColor; }
)";

struct DirectScene {
    bench_gl::DirectGl direct;
    GLuint program = 0, twin = 0, vertexArray = 0, buffer = 0, indexBuffer = 0, white = 0;
    GLint world = -1, diffuse = -1, ambient = -1, emissive = -1;
    // While `switching`, the untextured draws use `twin`, a second program of the same code:
    // the loop then changes programs where the passes change them (between a body's textured
    // material and an untextured part's default one, which need two generated programs);
    // `switches` counts a frame's changes.
    int switching = 0, switches = 0;
    // Both lists run parallel to `capture.draws`. Several entries may hold the same texture, which
    // the destructor has to allow for.
    std::vector<GLuint> textures, seconds; // per draw (one per distinct side)
    Capture capture;
    int ready = 0;

    // The capture is taken by value so that callers can move it in. A context that does not open
    // leaves `ready` at 0 and the GL objects unmade.
    DirectScene(Capture taken, const float viewProjection[16]) : capture(std::move(taken)) {
        if (!direct.Open(1)) return;
        const float length =
            std::sqrt(kSunDirection.x * kSunDirection.x + kSunDirection.y * kSunDirection.y +
                      kSunDirection.z * kSunDirection.z);
        // Both programs link the same code, so their uniforms have the same locations.
        for (GLuint* made : {&twin, &program}) {
            *made =
                direct.Program(kVertexShader, kFragmentShader, {"aPosition", "aNormal", "aTex"});
            // Uniform calls act on the program in use, so these rely on Program leaving its new
            // one in use. `twin` is made first so that `program` is the one in use afterwards,
            // which is what Frame starts from.
            gl.UniformMatrix4fv(gl.GetUniformLocation(*made, "uViewProjection"), 1, GL_FALSE,
                                viewProjection);
            gl.Uniform1i(gl.GetUniformLocation(*made, "uTexture"), 0);
            gl.Uniform1i(gl.GetUniformLocation(*made, "uSecond"), 1);
            // The shader wants the direction towards the light, so the sun's is negated and
            // brought to unit length: about (-0.26, -0.43, 0.86).
            gl.Uniform4f(gl.GetUniformLocation(*made, "uLight"), -kSunDirection.x / length,
                         -kSunDirection.y / length, -kSunDirection.z / length, 0.0f);
        }
        world = gl.GetUniformLocation(program, "uWorld");
        diffuse = gl.GetUniformLocation(program, "uDiffuse");
        ambient = gl.GetUniformLocation(program, "uAmbient");
        emissive = gl.GetUniformLocation(program, "uEmissive");
        gl.GenVertexArrays(1, &vertexArray);
        // The vertex array records the attribute pointers and the index buffer's binding. Frame
        // uploads and draws without binding either again.
        gl.BindVertexArray(vertexArray);
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        for (GLuint i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DirectVertex), nullptr);
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(DirectVertex),
                               reinterpret_cast<const void*>(12));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(DirectVertex),
                               reinterpret_cast<const void*>(24));
        gl.GenBuffers(1, &indexBuffer);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        // Frame binds each draw's first texture without choosing a unit, so unit 0 must be the
        // active one whenever it starts.
        gl.ActiveTexture(GL_TEXTURE0);
        white = bench_gl::CheckerTexture(1, 0xFFFFFFFFu, 0xFFFFFFFFu);
        std::vector<std::pair<uint32_t, GLuint>> bySide;
        // Gives white for side 0 and otherwise makes one texture for each distinct size, so draws
        // of equal size share it. Only the size is kept from the engine's textures, not the
        // picture.
        auto ofSide = [&](uint32_t side) {
            if (!side) return white;
            auto found = std::find_if(bySide.begin(), bySide.end(),
                                      [&](const auto& e) { return e.first == side; });
            if (found != bySide.end()) return found->second;
            bySide.emplace_back(side, bench_gl::CheckerTexture(side));
            return bySide.back().second;
        };
        for (const CapturedDraw& draw : capture.draws) {
            textures.push_back(ofSide(draw.textureSide));
            seconds.push_back(ofSide(draw.secondSide));
        }
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Equal depth passes, so a mesh drawn again at the same place is not rejected by its own
        // first draw.
        gl.DepthFunc(GL_LEQUAL);
        gl.Enable(GL_DEPTH_TEST);
        gl.Enable(GL_CULL_FACE); // the table's cull mode 1 culls no faces: see Frame
        ready = 1;
    }
    ~DirectScene() {
        if (!direct.IsCreated()) return;
        // The lists name a shared texture once for each draw that uses it. Each name is gathered
        // once before deleting.
        std::vector<GLuint> distinct;
        for (const std::vector<GLuint>* list : {&textures, &seconds})
            for (GLuint t : *list)
                if (std::find(distinct.begin(), distinct.end(), t) == distinct.end())
                    distinct.push_back(t);
        // White is missing from the lists when no draw needed it, yet it was still made.
        if (std::find(distinct.begin(), distinct.end(), white) == distinct.end())
            distinct.push_back(white);
        gl.DeleteTextures(GLsizei(distinct.size()), distinct.data());
        gl.DeleteBuffers(1, &buffer);
        gl.DeleteBuffers(1, &indexBuffer);
        gl.DeleteVertexArrays(1, &vertexArray);
    }
    // The posed meshes go up again every frame, as the engine's do.
    void Frame() {
        gl.ClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f);
        // Clearing the depth buffer obeys the depth mask, and a last frame that ended on a
        // see-through draw left the mask off. Without this line the old depths would stay and hide
        // the new frame.
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Disable(GL_CULL_FACE);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(capture.vertices.size() * sizeof(DirectVertex)),
                      capture.vertices.data(), GL_STREAM_DRAW);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(capture.indices.size() * 4),
                      capture.indices.data(), GL_STREAM_DRAW);
        // -1 equals neither blending state, so the first draw sets the blending and the depth mask
        // whatever the last frame left behind. The zero in `second` does the same for the second
        // texture.
        int blending = -1;
        GLuint second = 0, used = program;
        switches = 0;
        for (size_t i = 0; i < capture.draws.size(); ++i) {
            const CapturedDraw& draw = capture.draws[i];
            // The draws U, T, T, U (U untextured, T textured) with `switching` on go twin,
            // program, twin: three changes. With it off, `program` serves every draw and the count
            // stays 0.
            const GLuint wanted = switching && !draw.textureSide ? twin : program;
            if (wanted != used) {
                used = wanted;
                gl.UseProgram(used);
                ++switches;
            }
            if (draw.blend != blending) {
                blending = draw.blend;
                if (blending) {
                    gl.Enable(GL_BLEND);
                    // See-through draws are still tested against the depth but don't write it, so
                    // they do not hide one another.
                    gl.DepthMask(GL_FALSE);
                } else {
                    gl.Disable(GL_BLEND);
                    gl.DepthMask(GL_TRUE);
                }
            }
            if (seconds[i] != second) {
                second = seconds[i];
                gl.ActiveTexture(GL_TEXTURE1);
                gl.BindTexture(GL_TEXTURE_2D, second);
                // Back to unit 0, or the bind below would replace the second texture instead of
                // the first.
                gl.ActiveTexture(GL_TEXTURE0);
            }
            gl.BindTexture(GL_TEXTURE_2D, textures[i]);
            // Uniform values belong to a program, so they are sent for every draw and a change of
            // program needs no catching up. The locations come from `program` but hold for `twin`
            // too.
            gl.UniformMatrix4fv(world, 1, GL_FALSE, draw.world);
            gl.Uniform4fv(diffuse, 1, draw.diffuse);
            gl.Uniform4fv(ambient, 1, draw.ambient);
            gl.Uniform4fv(emissive, 1, draw.emissive);
            // The offset into the index buffer is in bytes: a draw starting at index 300 starts at
            // byte 1200.
            gl.DrawElements(GL_TRIANGLES, GLsizei(draw.indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(size_t(draw.firstIndex) * 4));
        }
        // Puts back the program that the next frame assumes is in use. This change is not counted
        // in `switches`.
        if (used != program) gl.UseProgram(program);
        direct.Finish();
    }
};

// The direct loop in turns with itself, changing programs where the passes do (A) and not (B):
// what the changes cost, with the pixels drawn alike. The engine's context is current again on
// return.
bench_gl::TurnTimes SwitchCost(Capture capture, const float viewProjection[16], int* switches) {
    // Made before the direct scene opens its own context, so it is the engine's that is kept and
    // restored at the end.
    const bench_gl::CurrentContext engine;
    bench_gl::TurnTimes times;
    {
        DirectScene scene(std::move(capture), viewProjection);
        if (scene.ready) {
            std::vector<double> wall[2], thread[2];
            // 186 frames, odd ones changing programs and even ones not, 93 of each. Taking turns
            // spreads any drift in the machine's speed over both sides.
            for (int i = 0; i < 6 * kFrames; ++i) {
                scene.switching = i & 1;
                const double start = bench_gl::ThreadMilliseconds();
                wall[i & 1].push_back(bench_gl::MillisecondsPerCall(1, [&] { scene.Frame(); }));
                thread[i & 1].push_back(bench_gl::ThreadMilliseconds() - start);
            }
            *switches = scene.switches;
            // Side A is the odd, changing frames. The count read above is from the last frame,
            // number 185, which is an odd one; an even last frame would have reset it to 0.
            times = {bench_gl::Median(wall[1]), bench_gl::Median(wall[0]),
                     bench_gl::Median(thread[1]), bench_gl::Median(thread[0])};
        }
        // The scene's destructor deletes its GL objects at the end of this block, so its own
        // context must be current then.
        scene.direct.MakeCurrent();
    }
    engine.MakeCurrent();
    return times;
}

struct Game {
    K_String folder;
    int Enter(const char* game) {
        // The data is opened by relative paths, so the folder must be entered before a UnitScene
        // is made.
        if (chdir(game) != 0) {
            std::fprintf(stderr, "no demo game folder at %s (scripts/build-demo.sh)\n", game);
            return 0;
        }
        // The program directory is taken again after the move, so that it is not left at the
        // starting folder.
        RefreshProgramDirectory();
        return 1;
    }
};

} // namespace

int main(int argc, char** argv) {
    Game game;
    if (!game.Enter(argc > 1 ? argv[1] : KAIDOMAR_DEMO_GAME_DIR)) return 1;
    // The results live outside the scenes' blocks, so the summary is printed after both scenes
    // have been torn down.
    bench_gl::TurnTimes times;
    size_t tableCovered = 0, directCovered = 0, draws = 0, triangles = 0, vertices = 0;
    uint32_t skipped = 0;
    UnitDrawCounts counts;
    std::vector<int32_t> types;
    double update = 0.0;
    bench_gl::TurnTimes switchTimes;
    int switches = 0;
    {
        UnitScene scene(1);
        if (!scene.ready) return 1;
        types = scene.types;
        counts = scene.Frame();
        // The pixels are counted straight after the plain frame, while its picture is still the
        // last one drawn.
        tableCovered = scene.device.Covered(kBackground);
        Capture capture = scene.Take();
        float viewProjection[16];
        // Read while the engine's camera is set, so that the direct loop looks at the grid from
        // the same place.
        ViewProjection(viewProjection);
        draws = capture.draws.size();
        triangles = capture.indices.size() / 3;
        vertices = capture.vertices.size();
        skipped = capture.skipped;
        // The function that makes the direct scene below moves `capture` away, so the
        // program-change measurement needs its own copy. For the same reason that function can
        // give a filled scene only once.
        Capture again = capture;
        times = bench_gl::EngineAgainstDirect(
            kFrames, [&] { scene.Frame(); },
            [&] { return std::make_unique<DirectScene>(std::move(capture), viewProjection); },
            kBackground, &directCovered);
        // No direct time means that there is nothing to compare, and the ratio printed below would
        // divide by it.
        if (times.wallB <= 0.0) return 1;
        switchTimes = SwitchCost(std::move(again), viewProjection, &switches);
        update = bench_gl::Median(scene.updates);
    }
    double cpu = 0.0;
    {
        // The second scene uses the same global managers as the first, so it is made only after
        // that one's block has ended. If it does not start, the CPU cost is printed as 0.
        UnitScene scene(0);
        if (scene.ready) {
            // One frame outside the measurement takes the first-use work.
            scene.Frame();
            cpu = MedianMilliseconds(kFrames, [&] { scene.Frame(); });
        }
    }
    std::printf("%d animated units of types", kUnits);
    for (int32_t type : types) std::printf(" %d", type);
    std::printf(" at %u x %u: %u drawn opaque, %u see-through; %zu mesh draws, %zu triangles, "
                "%zu posed vertices a frame (%u draws not captured)\n",
                kWidth, kHeight, counts.m_Opaque, counts.m_Deferred, draws, triangles, vertices,
                skipped);
    std::printf("  pixels drawn: passes %zu, direct %zu\n", tableCovered, directCovered);
    std::printf("  frames in turns: unit passes %.3f ms, direct OpenGL %.3f ms, ratio %.3f (goal < "
                "1.3)\n",
                times.wallA, times.wallB, times.wallA / times.wallB);
    std::printf("  submitting thread's processor time a frame: unit passes %.3f ms, direct %.3f "
                "ms (of the passes' time, the frame update posing every model: %.3f ms)\n",
                times.threadA, times.threadB, update);
    std::printf("  the passes' CPU cost on the null back end: %.3f ms a frame\n", cpu);
    // The difference in milliseconds becomes microseconds for each change: 0.5 ms over 100 changes
    // is 5 us. With no changes it is 0 instead of a division by zero.
    const double each = switches ? (switchTimes.wallA - switchTimes.wallB) * 1e3 / switches : 0.0;
    std::printf("  the direct loop changing programs as the passes do (%d changes a frame): %.3f "
                "ms against %.3f ms, %.2f us a change (submitting thread %.3f against %.3f ms)\n",
                switches, switchTimes.wallA, switchTimes.wallB, each, switchTimes.threadA,
                switchTimes.threadB);
    return 0;
}
