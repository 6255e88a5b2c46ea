// Cube maps on the OpenGL device: a room of coloured walls rendered into the six faces, each
// face read back where the GL cube lookup samples a direction and compared with the wall that
// direction meets; again after a display-mode change with no new render; and the camera,
// projection, world matrix, viewport and render target as they were before.
#include "GlTestSupport.h"

#include "K_Rasterizer/CubeMap.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "k_standard/K_Color.h"
#include "rasterizer/RasterizerTestReset.h"

#include <cmath>
#include <vector>

using namespace gltest;

namespace gl_cube_map_test {

constexpr float kHalfRoom = 10.0f;

// Wall w (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) is split into four quarters by the signs of its
// two other axes (in cyclic order after its own): each quarter has a colour of its own.
uint32_t QuarterColor(int wall, int positiveU, int positiveV) {
    return Argb(0xFF, 30 + 30 * wall, 20 + 60 * (positiveU * 2 + positiveV), 128);
}

struct RoomVertex {
    float x, y, z;
    uint32_t diffuse;
};
constexpr uint32_t kRoomFvf = 0x002 | 0x040;

struct Room {
    K_Vector3 centre;
    int draws = 0;
};

void DrawRoom(void* userData) {
    Room* room = static_cast<Room*>(userData);
    ++room->draws;
    RasterDevice* device = GetRasterDevice();
    device->SetRenderState(RasterState::Lighting, 0);
    device->SetRenderState(RasterState::CullMode, 1);
    device->SetRenderState(RasterState::ZEnable, 1);
    device->SetRenderState(RasterState::AlphaBlendEnable, 0);
    device->SetStageState(0, RasterStageState::ColorOp, 2);
    device->SetStageState(0, RasterStageState::ColorArg1, 0);
    device->SetStageState(0, RasterStageState::AlphaOp, 2);
    device->SetStageState(0, RasterStageState::AlphaArg1, 0);
    device->SetStageState(1, RasterStageState::ColorOp, 1);
    device->SetStageState(1, RasterStageState::AlphaOp, 1);
    std::vector<RoomVertex> vertices;
    const float c[3] = {room->centre.x, room->centre.y, room->centre.z};
    for (int wall = 0; wall < 6; ++wall) {
        const int axis = wall / 2, u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float plane = c[axis] + (wall % 2 ? -kHalfRoom : kHalfRoom);
        for (int pu = 0; pu < 2; ++pu)
            for (int pv = 0; pv < 2; ++pv) {
                const float u0 = c[u], u1 = c[u] + (pu ? kHalfRoom : -kHalfRoom);
                const float v0 = c[v], v1 = c[v] + (pv ? kHalfRoom : -kHalfRoom);
                const float corners[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
                const int order[6] = {0, 1, 2, 0, 2, 3};
                for (int i : order) {
                    float p[3];
                    p[axis] = plane;
                    p[u] = corners[i][0];
                    p[v] = corners[i][1];
                    vertices.push_back({p[0], p[1], p[2], QuarterColor(wall, pu, pv)});
                }
            }
    }
    device->Draw(RasterPrimitive::TriangleList, kRoomFvf, vertices.data(),
                 uint32_t(vertices.size()));
}

// Where the GL cube lookup reads direction d: face (GL order +x, -x, +y, -y, +z, -z) and s, t.
void CubeLookup(const float d[3], int* face, float* s, float* t) {
    const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    float sc, tc, ma;
    if (ax >= ay && ax >= az) {
        *face = d[0] > 0 ? 0 : 1;
        sc = d[0] > 0 ? -d[2] : d[2];
        tc = -d[1];
        ma = ax;
    } else if (ay >= az) {
        *face = d[1] > 0 ? 2 : 3;
        sc = d[0];
        tc = d[1] > 0 ? d[2] : -d[2];
        ma = ay;
    } else {
        *face = d[2] > 0 ? 4 : 5;
        sc = d[2] > 0 ? d[0] : -d[0];
        tc = -d[1];
        ma = az;
    }
    *s = (sc / ma + 1.0f) / 2.0f;
    *t = (tc / ma + 1.0f) / 2.0f;
}

// The quarter colour the ray from the room's centre along d meets.
uint32_t WallSeen(const float d[3]) {
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(d[i]) > std::fabs(d[axis])) axis = i;
    const int wall = axis * 2 + (d[axis] < 0);
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    return QuarterColor(wall, d[u] > 0, d[v] > 0);
}

class GlCubeMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        device = CreateGlRasterDevice();
        SetRasterDevice(device);
        settings.resolutionIndex = 1; // 320 x 200: smaller than a face
        settings.colorDepth = 32;
        const int result = Rasterizer::Init(1, &settings, nullptr);
        KAIDOMAR_NEED_FIXTURE(result == 0,
                              "no OpenGL 3.3 context: " << GetGlRasterDeviceError(device));
    }
    void TearDown() override {
        ResetRasterizerForTest();
        DestroyGlRasterDevice(device);
    }

    std::vector<uint32_t> Face(K_TextureHandle cube, int face) {
        const TextureRecord* record = K_TextureMgr::GetTexture(cube);
        std::vector<uint32_t> pixels(kCubeMapSide * kCubeMapSide);
        if (!record) return pixels;
        const RasterSurfaceId surface = face ? record->m_CubeFaces[face - 1] : record->m_Surface;
        EXPECT_EQ(device->SetRenderTarget(surface), kRasterOk);
        EXPECT_EQ(device->ReadBackBuffer({0, 0, int(kCubeMapSide), int(kCubeMapSide)},
                                         pixels.data()),
                  kRasterOk);
        EXPECT_EQ(device->SetRenderTarget(0), kRasterOk);
        return pixels;
    }

    // Every face, in each of its quarters: what the lookup reads is the wall the direction meets.
    void ExpectWallsWhereTheLookupReads(K_TextureHandle cube) {
        std::vector<uint32_t> faces[6];
        for (int face = 0; face < 6; ++face) faces[face] = Face(cube, face);
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {1.0f, -1.0f})
                for (float a : {0.5f, -0.5f})
                    for (float b : {0.4f, -0.6f}) {
                        float d[3];
                        d[axis] = sign;
                        d[(axis + 1) % 3] = a;
                        d[(axis + 2) % 3] = b;
                        int face;
                        float s, t;
                        CubeLookup(d, &face, &s, &t);
                        // Rows are read back top first; the face's row 0 (t = 0) is the last.
                        const uint32_t x = uint32_t(s * kCubeMapSide);
                        const uint32_t row = kCubeMapSide - 1 - uint32_t(t * kCubeMapSide);
                        EXPECT_TRUE(ColorNear(faces[face][row * kCubeMapSide + x], WallSeen(d)))
                            << "direction " << d[0] << ", " << d[1] << ", " << d[2];
                    }
    }

    RasterDevice* device = nullptr;
    DisplayModeSettings settings;
};

TEST_F(GlCubeMapTest, EachFaceShowsItsWallWhereTheLookupReadsItAlsoAfterANewDevice) {
    K_TextureHandle cube = nullptr;
    ASSERT_EQ(CubeMapTable.Create(&cube, K_String("room_cube")), 1);
    Room room;
    room.centre.Set(3.0f, -2.0f, 1.5f);
    CubeMapTable.Render(cube, &room.centre, DrawRoom, &room, kCubeMapSide, kCubeMapSide);
    EXPECT_EQ(room.draws, 6);
    ExpectWallsWhereTheLookupReads(cube);

    // A new device: the faces are made again and drawn from the kept request.
    ASSERT_EQ(RasterizerFuncTable.SetDisplayMode(&settings, nullptr), 0);
    EXPECT_EQ(room.draws, 12);
    ExpectWallsWhereTheLookupReads(cube);
    EXPECT_EQ(CubeMapTable.Release(cube), 1);
}

TEST_F(GlCubeMapTest, RenderLeavesCameraProjectionWorldViewportAndTargetAsTheyWere) {
    K_Matrix out;
    const K_Vector3 eye(1, 2, 30), target(0, 0, 0), up(0, 0, 1);
    Rasterizer::SetCameraLookAt(&out, &eye, &target, &up);
    Rasterizer::SetPerspective(&out, 1.1f, 4.0f / 3.0f, 2.0f, 400.0f);
    K_Matrix world;
    world.SetTranslation(5.0f, 6.0f, 7.0f);
    Rasterizer::SetWorldMatrix(&world);
    uint32_t width = 0, height = 0;
    D3D7Device::GetScreenSize(&width, &height);
    const RasterViewport viewport = {0, 40, width, height - 40, 0.0f, 1.0f};
    Rasterizer::SetViewport(&viewport);
    const K_Matrix view = Rasterizer::GetViewMatrix();
    const K_Matrix projection = Rasterizer::GetProjectionMatrix();

    K_TextureHandle cube = nullptr;
    ASSERT_EQ(CubeMap::Create(&cube, K_String("restore_cube")), 1);
    Room room;
    CubeMap::Render(cube, &room.centre, DrawRoom, &room, 128, 128);
    EXPECT_EQ(room.draws, 6);

    auto same = [](const K_Matrix& a, const K_Matrix& b) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (a.m[r][c] != b.m[r][c]) return false;
        return true;
    };
    EXPECT_TRUE(same(Rasterizer::GetViewMatrix(), view));
    EXPECT_TRUE(same(Rasterizer::GetProjectionMatrix(), projection));
    EXPECT_TRUE(same(Rasterizer::GetWorldMatrix(), world));
    EXPECT_EQ(Rasterizer::GetEye().z, 30.0f);
    RasterViewport now{};
    Rasterizer::GetViewport(&now);
    EXPECT_EQ(now.y, 40u);
    EXPECT_EQ(now.height, height - 40);
    RasterViewport deviceViewport{};
    device->GetViewport(deviceViewport);
    EXPECT_EQ(deviceViewport.height, height - 40);

    // A 128 x 128 viewport from the face's corner: the room fills the picture's top-left
    // quarter, the rest keeps the faces' clear colour.
    const std::vector<uint32_t> face = Face(cube, 0);
    EXPECT_FALSE(ColorNear(face[10 * kCubeMapSide + 10], 0xFF0000FFu, 0, false));
    EXPECT_TRUE(ColorNear(face[250 * kCubeMapSide + 10], 0xFF0000FFu, 0, false));
    EXPECT_TRUE(ColorNear(face[10 * kCubeMapSide + 250], 0xFF0000FFu, 0, false));

    // Clears reach the back buffer again.
    const K_Color green(0xFF00FF00u);
    RasterizerFuncTable.Clear(1, &green);
    uint32_t pixel = 0;
    ASSERT_EQ(device->ReadBackBuffer({10, 10, 11, 11}, &pixel), kRasterOk);
    EXPECT_TRUE(ColorNear(pixel, 0xFF00FF00u, 0, false));
    CubeMap::Release(cube);
}

} // namespace gl_cube_map_test
