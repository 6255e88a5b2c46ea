#pragma once
// Immediate-mode shapes for looking inside the engine: screen lines, world lines, wire boxes,
// axes, wire spheres and skeleton bones, each drawn at once through the rasterizer table under
// the current world matrix with a material of its own name from the material cache. Presentation
// only; the particle systems, model skeletons, oriented boxes and screen controls call these.
#include "K_Rasterizer/MaterialCache.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

struct DebugLineVertex { // XYZ, DIFFUSE: 16 bytes
    float x, y, z;
    uint32_t color;
};
constexpr uint32_t kDebugLineFvf = 0x002 | 0x040;

class DebugLine2D {
public:
    struct Vertex { // XYZRHW, DIFFUSE: 20 bytes, in pixels
        float x, y, z, rhw;
        uint32_t color;
    };
    static constexpr uint32_t kFvf = 0x004 | 0x040;

    DebugLine2D();
    void SetPoints(float x0, float y0, float x1, float y1);
    void SetColor(const K_Color& color);
    void Draw() const;

    Vertex m_Vertices[2];
    K_Color m_Color;
    uint32_t m_Clip = 0;
    MaterialHandle m_Material = nullptr;
};

class DebugLine {
public:
    DebugLine();
    void Set(const K_Vector3& from, const K_Vector3& to, const K_Color& color);
    void Draw() const;

    DebugLineVertex m_Vertices[2];
    K_Color m_Color{0.0f, 1.0f, 0.0f, 1.0f};
    MaterialHandle m_Material = nullptr;
};

// One bone's shape along +z: an octahedron stretched to the bone's length, solid or wire.
class DebugBone {
public:
    struct SolidVertex { // XYZ, NORMAL, DIFFUSE: 28 bytes
        float x, y, z;
        float nx, ny, nz;
        uint32_t color;
    };
    static constexpr uint32_t kSolidFvf = 0x002 | 0x010 | 0x040;
    static const uint16_t kSolidIndices[24];

    void Build(float length); // with the current width and colour
    void DrawSolid() const;
    void DrawWire() const;

    SolidVertex m_Solid[6];
    DebugLineVertex m_Wire[24];
    float m_Width = 0.25f;
    K_Color m_Color{1.0f, 1.0f, 0.0f, 1.0f};
    MaterialHandle m_Material = nullptr;
};

void DrawDebug2DLine(float x0, float y0, float x1, float y1, const K_Color& color, int clip);
void DrawDebugLine(const K_Vector3& from, const K_Vector3& to, const K_Color& color);
void DrawDebugBox(float width, float height, float depth, const K_Color& color);
void DrawDebugAxis(float length, float alpha);
void DrawDebugSphere(float radius, const K_Color& color, uint32_t meridianCount,
                     uint32_t ringCount);
void DrawDebugBoneSolid(const K_Matrix& start, const K_Matrix& end, float width,
                        const K_Color& color);
void DrawDebugBoneWire(const K_Matrix& start, const K_Matrix& end, float width,
                       const K_Color& color);
void DrawDebugJointSolid(const K_Matrix& frame, float width, const K_Color& color);
void DrawDebugJointWire(const K_Matrix& frame, float width, const K_Color& color);
// The world matrix a bone from start to end is drawn with (both frames already in world
// space), and its length. Its z axis points from the start to the end.
K_Matrix DebugBoneMatrix(const K_Matrix& start, const K_Matrix& end, float& length);
