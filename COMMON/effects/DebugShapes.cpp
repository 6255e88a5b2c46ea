/*
 * Draws debug lines, boxes, axes, spheres and bones through the rasterizer table, skipping any
 * table entry that is null. The line and bone objects keep their vertices between draws, while the
 * free functions build a shape and draw it in one call. Shapes in space are placed by the world
 * matrix in force; spheres, bones and joints replace it while drawing and then put it back. Line
 * shapes in space also turn lighting off first and restore it afterwards.
 */
#include "effects/DebugShapes.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"

#include <cmath>

namespace debug_shapes {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

// The named material applied when the cache has one: 1 when the texture stages must be reset
// after drawing.
int ApplyNamed(const char* name) {
    K_String text;
    text.SetNarrow(name);
    K_Material* pMaterial = MaterialCache::GetMaterial(MaterialCache::FindOrLoad(text, nullptr, 0));
    // Without a material the stages stay as they are, so there is nothing to undo; ApplyOrReset
    // resets them in that case.
    if (!pMaterial || !RasterizerFuncTable.ApplyMaterial) return 0;
    RasterizerFuncTable.ApplyMaterial(pMaterial);
    return 1;
}

void ResetStagesIf(int applied) {
    if (applied && RasterizerFuncTable.ResetTextureStages) RasterizerFuncTable.ResetTextureStages();
}

// The material or, without one, the stages reset (what the kept objects do).
void ApplyOrReset(MaterialHandle handle) {
    K_Material* pMaterial = MaterialCache::GetMaterial(handle);
    if (pMaterial && RasterizerFuncTable.ApplyMaterial)
        RasterizerFuncTable.ApplyMaterial(pMaterial);
    else if (RasterizerFuncTable.ResetTextureStages)
        RasterizerFuncTable.ResetTextureStages();
}

// Returns the earlier setting, which the caller must hand to RestoreLighting after drawing.
int LightingOff() {
    return RasterizerFuncTable.SetLighting ? RasterizerFuncTable.SetLighting(0, 0) : 0;
}
void RestoreLighting(int previous) {
    if (RasterizerFuncTable.SetLighting) RasterizerFuncTable.SetLighting(previous, 0);
}

// Counts lines, not vertices: each line reads two vertices.
void Lines(const DebugLineVertex* pVertices, uint32_t lineCount) {
    if (RasterizerFuncTable.DrawLineList)
        RasterizerFuncTable.DrawLineList(pVertices, lineCount, kDebugLineFvf);
}

// Through the front end, so that its record of the world matrix stays the one drawn with.
void SetWorld(const K_Matrix& matrix) {
    Rasterizer::SetWorldMatrix(&matrix);
}

// Rows 0 to 2 hold a frame's axes and row 3 its position.
K_Vector3 Row(const K_Matrix& m, int row) {
    return K_Vector3(m.m[row][0], m.m[row][1], m.m[row][2]);
}

} // namespace debug_shapes

DebugLine2D::DebugLine2D() {
    SetPoints(0.0f, 0.0f, 0.0f, 0.0f);
}

// Takes the colour held in m_Color; SetColor also recolours vertices already placed, so the two
// may be called in either order.
void DebugLine2D::SetPoints(float x0, float y0, float x1, float y1) {
    m_Vertices[0] = Vertex{x0, y0, 0.0001f, 1.000001f, m_Color.packed};
    m_Vertices[1] = Vertex{x1, y1, 0.0001f, 1.000001f, m_Color.packed};
}

void DebugLine2D::SetColor(const K_Color& color) {
    m_Color = color;
    m_Vertices[0].color = m_Vertices[1].color = color.packed;
}

void DebugLine2D::Draw() const {
    RasterizerSlots& table = RasterizerFuncTable;
    // The draw has to come between this and the call that puts the earlier clipping back.
    const int clip = table.SetClipping ? table.SetClipping(int(m_Clip)) : 0;
    debug_shapes::ApplyOrReset(m_Material);
    if (table.DrawLineList) table.DrawLineList(m_Vertices, 1, kFvf);
    if (table.SetClipping) table.SetClipping(clip);
}

void DrawDebug2DLine(float x0, float y0, float x1, float y1, const K_Color& color, int clip) {
    RasterizerSlots& table = RasterizerFuncTable;
    DebugLine2D line;
    line.SetColor(color);
    line.SetPoints(x0, y0, x1, y1);
    const int previous = table.SetClipping ? table.SetClipping(clip) : 0;
    const int applied = debug_shapes::ApplyNamed("K_RUT2DLine");
    // The vertices are drawn directly, not through Draw, which would apply the line's own
    // m_Material in place of the named one.
    if (table.DrawLineList) table.DrawLineList(line.m_Vertices, 1, DebugLine2D::kFvf);
    debug_shapes::ResetStagesIf(applied);
    if (table.SetClipping) table.SetClipping(previous);
}

DebugLine::DebugLine() {
    Set(K_Vector3(0.0f, 0.0f, 0.0f), K_Vector3(1.0f, 1.0f, 1.0f), m_Color);
}

void DebugLine::Set(const K_Vector3& from, const K_Vector3& to, const K_Color& color) {
    m_Color = color;
    m_Vertices[0] = DebugLineVertex{from.x, from.y, from.z, color.packed};
    m_Vertices[1] = DebugLineVertex{to.x, to.y, to.z, color.packed};
}

void DebugLine::Draw() const {
    const int lighting = debug_shapes::LightingOff();
    debug_shapes::ApplyOrReset(m_Material);
    debug_shapes::Lines(m_Vertices, 1);
    debug_shapes::RestoreLighting(lighting);
}

void DrawDebugLine(const K_Vector3& from, const K_Vector3& to, const K_Color& color) {
    // One line object serves every call; material, ends and colour are all replaced before it is
    // drawn, so nothing carries over.
    static DebugLine s_Line;
    // Looked up each time: the cache may have been emptied since (a display-mode change).
    K_String name;
    name.SetNarrow("K_RUTLine");
    s_Line.m_Material = MaterialCache::FindOrLoad(name, nullptr, 0);
    s_Line.Set(from, to, color);
    s_Line.Draw();
}

// The box is centred on the origin of the world matrix in force: a width of 4 runs from x = -2 to
// 2.
void DrawDebugBox(float width, float height, float depth, const K_Color& color) {
    const float x = width / 2.0f, y = height / 2.0f, z = depth / 2.0f;
    // The corners by sign; the edges as pairs of corners.
    static const int8_t kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                          {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    // Four edges at the lower z, four at the upper z, then the four joining them.
    static const uint8_t kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    DebugLineVertex vertices[24];
    for (int e = 0; e < 12; ++e) {
        for (int k = 0; k < 2; ++k) {
            const int8_t* c = kCorners[kEdges[e][k]];
            // Edge e fills places 2e and 2e + 1. Edge 8 joins corners 0 and 4, so vertices 16 and
            // 17 run along z at (-x, -y).
            vertices[2 * e + k] = DebugLineVertex{x * c[0], y * c[1], z * c[2], color.packed};
        }
    }
    const int lighting = debug_shapes::LightingOff();
    const int applied = debug_shapes::ApplyNamed("K_RUTBox");
    debug_shapes::Lines(vertices, 12);
    debug_shapes::ResetStagesIf(applied);
    debug_shapes::RestoreLighting(lighting);
}

void DrawDebugAxis(float length, float alpha) {
    const uint32_t red = K_Color(1.0f, 0.0f, 0.0f, alpha).packed;
    const uint32_t green = K_Color(0.0f, 1.0f, 0.0f, alpha).packed;
    const uint32_t blue = K_Color(0.0f, 0.0f, 1.0f, alpha).packed;
    // Three lines from the origin, x red, y green and z blue, all sharing the given alpha.
    const DebugLineVertex vertices[6] = {
        {0, 0, 0, red},        {length, 0, 0, red}, {0, 0, 0, green},
        {0, length, 0, green}, {0, 0, 0, blue},     {0, 0, length, blue},
    };
    const int lighting = debug_shapes::LightingOff();
    const int applied = debug_shapes::ApplyNamed("K_RUTAxis");
    debug_shapes::Lines(vertices, 3);
    debug_shapes::ResetStagesIf(applied);
    debug_shapes::RestoreLighting(lighting);
}

// Draws level rings around the z axis, then full circles through both poles. The circles reuse one
// strip and are turned by changing the world matrix, which is why that matrix is saved first.
void DrawDebugSphere(float radius, const K_Color& color, uint32_t meridianCount,
                     uint32_t ringCount) {
    using debug_shapes::kDegrees;
    RasterizerSlots& table = RasterizerFuncTable;
    const K_Matrix world = Rasterizer::GetWorldMatrix();
    const int lighting = debug_shapes::LightingOff();
    const int applied = debug_shapes::ApplyNamed("K_RUTSphere");
    // 18 steps of 20 degrees plus a last point at 360 that closes the circle.
    DebugLineVertex strip[19];
    // The extra 1 keeps rings off the poles: 5 rings give a step of 30 degrees and stand at 30,
    // 60, 90, 120 and 150. With 0 rings the step is 180 and the loop draws none.
    const float ringStep = 180.0f / float(ringCount + 1);
    for (uint32_t k = 1; float(k) * ringStep < 180.0f; ++k) {
        // The angle down from +z. At 30 degrees with radius 2 the ring has radius 1 and lies at z
        // = 1.73.
        const float phi = float(k) * ringStep * kDegrees;
        for (int i = 0; i < 19; ++i) {
            const float theta = float(20 * i) * kDegrees;
            strip[i] = DebugLineVertex{radius * std::sin(phi) * std::cos(theta),
                                       radius * std::sin(phi) * std::sin(theta),
                                       radius * std::cos(phi), color.packed};
        }
        if (table.DrawLineStrip) table.DrawLineStrip(strip, 19, kDebugLineFvf);
    }
    // A circle in the xz plane, passing through both poles; the loop below turns it about z.
    for (int i = 0; i < 19; ++i) {
        const float theta = float(20 * i) * kDegrees;
        strip[i] =
            DebugLineVertex{radius * std::cos(theta), 0.0f, radius * std::sin(theta), color.packed};
    }
    // No meridians asked for draws none (rather than dividing by zero).
    const float meridianStep = meridianCount ? 180.0f / float(meridianCount) : 180.0f;
    // Half a turn is enough, since each circle covers two opposite sides: 4 meridians stand at 0,
    // 45, 90 and 135 degrees.
    for (uint32_t k = 0; meridianCount && float(k) * meridianStep < 180.0f; ++k) {
        K_Matrix turned;
        turned.SetRotationZDeg(float(k) * meridianStep);
        // The turn comes before the world matrix, so it is about the sphere's own z axis and not
        // the world's.
        turned.Multiply(world);
        debug_shapes::SetWorld(turned);
        if (table.DrawLineStrip) table.DrawLineStrip(strip, 19, kDebugLineFvf);
    }
    debug_shapes::ResetStagesIf(applied);
    debug_shapes::RestoreLighting(lighting);
    debug_shapes::SetWorld(world);
}

// Eight triangles: the first four meet at the tip, vertex 0, and the last four at the back point,
// vertex 1. Vertices 2 to 5 are the corners between them.
const uint16_t DebugBone::kSolidIndices[24] = {0, 5, 2, 0, 2, 4, 0, 4, 3, 0, 3, 5,
                                               3, 1, 5, 5, 1, 2, 2, 1, 4, 4, 1, 3};

// Set m_Width and m_Color first, as both are written into the vertices here. Width 2 and length 5
// put the tip at z = 5, the back point at z = -1 and the four side corners 1 from the axis.
void DebugBone::Build(float length) {
    const float w = m_Width / 2.0f;
    const uint32_t c = m_Color.packed;
    // The tip never comes nearer than half the width, so length 0 gives an even eight-sided body,
    // the shape used for joints.
    const float tip = w > length ? w : length;
    m_Solid[0] = SolidVertex{0, 0, tip, 0, 0, 1, c};
    m_Solid[1] = SolidVertex{0, 0, -w, 0, 0, -1, c};
    m_Solid[2] = SolidVertex{w, 0, 0, 1, 0, 0, c};
    m_Solid[3] = SolidVertex{-w, 0, 0, -1, 0, 0, c};
    m_Solid[4] = SolidVertex{0, w, 0, 0, 1, 0, c};
    m_Solid[5] = SolidVertex{0, -w, 0, 0, -1, 0, c};
    static const uint8_t kSegments[12][2] = {{2, 0}, {4, 0}, {3, 0}, {5, 0}, {2, 4}, {4, 3},
                                             {3, 5}, {5, 2}, {2, 1}, {4, 1}, {3, 1}, {5, 1}};
    // The wire takes its positions from the solid vertices, so those must be filled first: four
    // edges to the tip, four around the middle, four to the back point.
    for (int s = 0; s < 12; ++s) {
        for (int k = 0; k < 2; ++k) {
            const SolidVertex& v = m_Solid[kSegments[s][k]];
            m_Wire[2 * s + k] = DebugLineVertex{v.x, v.y, v.z, c};
        }
    }
}

// Leaves lighting as it finds it, since these vertices carry normals; DrawWire turns it off.
void DebugBone::DrawSolid() const {
    RasterizerSlots& table = RasterizerFuncTable;
    K_Material* pMaterial = MaterialCache::GetMaterial(m_Material);
    if (pMaterial && table.ApplyMaterial)
        table.ApplyMaterial(pMaterial);
    else if (table.ApplyDefaultMaterial)
        table.ApplyDefaultMaterial();
    if (table.DrawIndexedTriangleList)
        table.DrawIndexedTriangleList(m_Solid, 6, kSolidFvf, kSolidIndices, 24);
}

void DebugBone::DrawWire() const {
    if (RasterizerFuncTable.ApplyDefaultMaterial) RasterizerFuncTable.ApplyDefaultMaterial();
    const int lighting = debug_shapes::LightingOff();
    debug_shapes::Lines(m_Wire, 12);
    debug_shapes::RestoreLighting(lighting);
}

// Gives a frame at a's position whose third axis points at b, and writes the distance to length on
// every path. With a the identity and b at (5, 0, 0), length is 5, the third axis (1, 0, 0), the
// first (0, 0, -1), and the second stays (0, 1, 0).
K_Matrix DebugBoneMatrix(const K_Matrix& a, const K_Matrix& b, float& length) {
    using debug_shapes::Row;
    K_Vector3 d(b.m[3][0] - a.m[3][0], b.m[3][1] - a.m[3][1], b.m[3][2] - a.m[3][2]);
    length = d.Length();
    // A bone of no length has no direction: it stands in its start frame.
    if (length == 0.0f) return a;
    d.Normalize();
    const K_Vector3 third = Row(a, 2);
    // The frame already points at b, so it is returned whole, with its own first two axes.
    if (third.x == d.x && third.y == d.y && third.z == d.z) return a;
    K_Vector3 x;
    x.Cross(Row(a, 1), d);
    // Along the frame's second axis the cross product vanishes: its first axis gives the side.
    if (x.LengthSquared() == 0.0f) x.Cross(Row(a, 0), d);
    x.Normalize();
    K_Vector3 y;
    // Crossing two unit vectors at right angles gives the third axis, so the frame stays square
    // whatever a's own axes were.
    y.Cross(d, x);
    y.Normalize();
    K_Matrix out;
    out.SetIdentity();
    const K_Vector3 rows[3] = {x, y, d};
    for (int r = 0; r < 3; ++r) {
        out.m[r][0] = rows[r].x;
        out.m[r][1] = rows[r].y;
        out.m[r][2] = rows[r].z;
    }
    out.SetTranslation(a.m[3][0], a.m[3][1], a.m[3][2]);
    return out;
}

namespace debug_shapes {

// Both frames are first carried into world space, so the length includes any scale of the world
// matrix. The bone's matrix is then already a world matrix and is set as it stands, without
// multiplying again.
void DrawBone(const K_Matrix& start, const K_Matrix& end, float width, const K_Color& color,
              int solid) {
    const K_Matrix world = Rasterizer::GetWorldMatrix();
    K_Matrix a = start;
    a.Multiply(world);
    K_Matrix b = end;
    b.Multiply(world);
    float length = 0.0f;
    const K_Matrix matrix = DebugBoneMatrix(a, b, length);
    SetWorld(matrix);
    DebugBone bone;
    bone.m_Width = width;
    bone.m_Color = color;
    bone.Build(length);
    if (solid)
        bone.DrawSolid();
    else
        bone.DrawWire();
    SetWorld(world);
}

// Keeps the frame's own axes, as there is no second point to aim at. Any scale in the frame or the
// world matrix therefore also sizes the shape.
void DrawJoint(const K_Matrix& frame, float width, const K_Color& color, int solid) {
    const K_Matrix world = Rasterizer::GetWorldMatrix();
    K_Matrix at = frame;
    at.Multiply(world);
    SetWorld(at);
    DebugBone bone;
    bone.m_Width = width;
    bone.m_Color = color;
    // Built after width and colour are set. With width 2 all six corners lie 1 from the frame's
    // origin, before the matrix is applied.
    bone.Build(0.0f);
    if (solid)
        bone.DrawSolid();
    else
        bone.DrawWire();
    SetWorld(world);
}

} // namespace debug_shapes

// Only the position of end matters; its rotation has no effect on the bone, whose roll comes from
// start.
void DrawDebugBoneSolid(const K_Matrix& start, const K_Matrix& end, float width,
                        const K_Color& color) {
    debug_shapes::DrawBone(start, end, width, color, 1);
}
void DrawDebugBoneWire(const K_Matrix& start, const K_Matrix& end, float width,
                       const K_Color& color) {
    debug_shapes::DrawBone(start, end, width, color, 0);
}
void DrawDebugJointSolid(const K_Matrix& frame, float width, const K_Color& color) {
    debug_shapes::DrawJoint(frame, width, color, 1);
}
void DrawDebugJointWire(const K_Matrix& frame, float width, const K_Color& color) {
    debug_shapes::DrawJoint(frame, width, color, 0);
}
