/*
 * Turns the visible beams into triangles in the pool's shared vertex and index buffers and draws
 * them in batches. Render finds each chain's head, hands it to the tube, ribbon or strip writer,
 * and marks the chain so that its other segments do not draw it again. Writers append at the
 * pending counts, and the two flush methods draw what is pending and set the counts back to 0.
 * Tubes and ribbons go first, one pass for each blend mode, then the strips; changed render states
 * are put back after the last flush.
 */
#include "effects/BeamPool.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_Quaternion.h"

namespace beam_render {

// The buffer is allocated at 20 bytes a vertex and read through a BeamVertex pointer, so the two
// sizes must agree.
static_assert(sizeof(BeamVertex) == 20);

// A cosine, so the limit is about 2.3 degrees.
constexpr float kStraight = 0.9992f; // segments this close to one direction share a ring

uint32_t Byte(float value) {
    const float scaled = value * 255.0f;
    // Written as a negation so that NaN also gives 0; converting it, or a negative value, to
    // unsigned would be undefined. 0.5 gives 127.5 and so 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint32_t(scaled);
}

K_Vector3 Unit(const K_Vector3& v) {
    K_Vector3 out = v;
    out.Normalize();
    return out;
}

// A unit vector across a, preferring a x b; another when a runs along b.
K_Vector3 Across(const K_Vector3& a, const K_Vector3& b) {
    K_Vector3 r;
    r.Cross(a, b);
    // The limit is on the squared length, so a cross product shorter than a millionth counts as
    // none. If a and b both run along z, the x axis is tried; if a runs along x, that fails too
    // and the y axis serves.
    if (r.LengthSquared() < 1e-12f) r.Cross(a, K_Vector3(1.0f, 0.0f, 0.0f));
    if (r.LengthSquared() < 1e-12f) r.Cross(a, K_Vector3(0.0f, 1.0f, 0.0f));
    r.Normalize();
    return r;
}

Beam* HeadOf(Beam* pBeam) {
    while (pBeam->m_pNewer) pBeam = pBeam->m_pNewer;
    return pBeam;
}

// A chain is written once, from its head: what the writer left out (a faded ribbon's rest, a
// tube past the batch) is not taken up again from another of its segments.
void MarkChain(Beam* pHead) {
    for (Beam* p = pHead; p; p = p->m_pOlder) p->m_Drawn = 1;
}

// From pFirst on through older segments while they run on in the first one's direction; a
// ribbon's run also ends at a segment of a stage's age. Every segment taken is marked drawn.
Beam* Run(Beam* pFirst, int stopAtStages) {
    const K_Vector3 direction = Unit(pFirst->m_A - pFirst->m_B);
    Beam* pLast = pFirst;
    pFirst->m_Drawn = 1;
    const BeamType& type = *pFirst->m_pType;
    // AgeChain raises m_Age after setting the looks, so a segment whose age equals a stage's
    // carries that stage's look at its B end. Ending the run there puts vertices where the colour
    // changes course, which one long quad would blend straight across.
    auto atStage = [&](const Beam* p) {
        return stopAtStages && ((type.m_AgeA >= 0 && p->m_Age == uint32_t(type.m_AgeA)) ||
                                (type.m_AgeB >= 0 && p->m_Age == uint32_t(type.m_AgeB)));
    };
    if (atStage(pFirst)) return pLast;
    for (Beam* p = pFirst->m_pOlder; p; p = p->m_pOlder) {
        // Measured from the first segment's A to this one's B, not from neighbour to neighbour, so
        // a slow curve cannot drift far within one run.
        if (DotProduct(Unit(pFirst->m_A - p->m_B), direction) < kStraight) break;
        pLast = p;
        p->m_Drawn = 1;
        if (atStage(p)) break;
    }
    return pLast;
}

} // namespace beam_render

// Fade scales alpha only. Red 1, green 0.5, blue 0, alpha 1 at fade 0.5 pack to 0x7FFF7F00.
uint32_t BeamPool::Pack(const BeamLook& look, float fade) {
    using beam_render::Byte;
    return Byte(look.a * fade) << 24 | Byte(look.r) << 16 | Byte(look.g) << 8 | Byte(look.b);
}

// The counts return to 0 even when nothing could be drawn, so the next writer starts at the front
// of the buffers.
void BeamPool::FlushList() {
    if (m_PendingVertices && m_PendingIndices && RasterizerFuncTable.DrawIndexedTriangleList)
        RasterizerFuncTable.DrawIndexedTriangleList(m_pVertices, m_PendingVertices, kVertexFormat,
                                                    m_pIndices, m_PendingIndices);
    m_PendingVertices = 0;
    m_PendingIndices = 0;
}

void BeamPool::FlushStrip() {
    if (m_PendingVertices && RasterizerFuncTable.DrawTriangleStrip)
        RasterizerFuncTable.DrawTriangleStrip(m_pVertices, m_PendingVertices, kVertexFormat);
    m_PendingVertices = 0;
    m_PendingIndices = 0;
}

void BeamPool::WriteTube(Beam* pHead) {
    using namespace beam_render;
    const uint32_t sides = pHead->m_pType->m_Sides;
    // Room for two rings and their sides at least, or the beam is not drawn at all.
    if (sides * 2 > kVertexCount || sides * 12 > kIndexCount) return;
    if (m_PendingVertices + sides > kVertexCount || m_PendingIndices + 6 * sides > kIndexCount)
        FlushList();
    // The head's axis sets the plane of every ring in the chain. Rings do not turn at bends, and
    // corner i of one ring always matches corner i of the next.
    const K_Vector3 axis = Unit(pHead->m_A - pHead->m_B);
    const K_Vector3 first = Across(axis, K_Vector3(0.0f, 0.0f, 1.0f));
    K_Quaternion step;
    step.SetAxisAngleDeg(axis, 360.0f / float(sides));
    auto ring = [&](const K_Vector3& at, const BeamLook& look, float fade) {
        const uint32_t colour = Pack(look, fade);
        K_Vector3 p = first;
        for (uint32_t i = 0; i < sides; ++i) {
            // Width is the full thickness, hence the half as radius.
            const K_Vector3 v = at + p * (look.width * 0.5f);
            *Vertex(m_PendingVertices++) = {v.x, v.y, v.z, colour, colour};
            step.RotateVector(p);
        }
    };
    uint32_t previous = m_PendingVertices;
    ring(pHead->m_A, pHead->m_LookA, pHead->m_Fade);
    Beam* pCurrent = pHead;
    // Goes on only while another ring and its sides fit; the rest of the chain is left out. With 8
    // sides it stops at 1992 vertices or 3952 indices. The size check at the top keeps these
    // unsigned differences from wrapping.
    while (pCurrent && m_PendingVertices < kVertexCount - sides &&
           m_PendingIndices < kIndexCount - 6 * sides) {
        Beam* pLast = Run(pCurrent, 0);
        const uint32_t next = m_PendingVertices;
        ring(pLast->m_B, pLast->m_LookB, pLast->m_Fade);
        for (uint32_t i = 0; i < sides; ++i) {
            // The last side wraps to corner 0 and closes the tube. With 3 sides, previous 0 and
            // next 3, side 2 gives the triangles (2, 5, 0) and (0, 5, 3).
            const uint32_t j = (i + 1) % sides;
            const uint16_t tri[6] = {uint16_t(previous + i), uint16_t(next + i),
                                     uint16_t(previous + j), uint16_t(previous + j),
                                     uint16_t(next + i),     uint16_t(next + j)};
            for (uint16_t index : tri) m_pIndices[m_PendingIndices++] = index;
        }
        previous = next;
        pCurrent = pLast->m_pOlder;
    }
}

void BeamPool::WriteRibbon(Beam* pHead, const K_Vector3& eye) {
    using namespace beam_render;
    if (m_PendingVertices + 2 > kVertexCount) FlushList();
    // Writes the two edge vertices at one point of the ribbon, set apart across both the run's
    // direction and the line from its middle to the eye, so the flat side faces the viewer.
    auto pair = [&](const K_Vector3& from, const K_Vector3& to, const K_Vector3& at,
                    const BeamLook& look, float fade) {
        const K_Vector3 direction = Unit(from - to);
        const K_Vector3 toEye = Unit(eye - (from + to) * 0.5f);
        const K_Vector3 side = Across(direction, toEye) * (look.width * 0.5f);
        const uint32_t colour = Pack(look, fade);
        const uint32_t specular = colour & 0x00FFFFFFu;
        const K_Vector3 left = at - side, right = at + side;
        *Vertex(m_PendingVertices++) = {left.x, left.y, left.z, colour, specular};
        *Vertex(m_PendingVertices++) = {right.x, right.y, right.z, colour, specular};
    };
    uint32_t previous = m_PendingVertices;
    pair(pHead->m_A, pHead->m_B, pHead->m_A, pHead->m_LookA, pHead->m_Fade);
    Beam* pCurrent = pHead;
    // Each turn adds 2 vertices and 6 indices, so the limits leave room for a whole turn.
    while (pCurrent && m_PendingVertices < kVertexCount - 2 && m_PendingIndices < kIndexCount - 12) {
        // A fully faded segment ends the ribbon, and the older ones behind it are not written.
        if (pCurrent->m_Fade == 0.0f) break;
        Beam* pLast = Run(pCurrent, 1);
        const uint32_t next = m_PendingVertices;
        pair(pCurrent->m_A, pLast->m_B, pLast->m_B, pLast->m_LookB, pLast->m_Fade);
        // Wound toward the eye: the quad's normal is turned to face it.
        const BeamVertex& p0 = *Vertex(previous);
        const BeamVertex& p1 = *Vertex(previous + 1);
        const BeamVertex& n0 = *Vertex(next);
        K_Vector3 normal;
        normal.Cross(K_Vector3(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z),
                     K_Vector3(n0.x - p0.x, n0.y - p0.y, n0.z - p0.z));
        // The normal belongs to triangle a, b, c. A negative product means it points away from the
        // eye, so the back order, which reverses both triangles, is used.
        const int flip = DotProduct(normal, eye - K_Vector3(p0.x, p0.y, p0.z)) < 0.0f;
        const uint16_t a = uint16_t(previous), b = uint16_t(previous + 1);
        const uint16_t c = uint16_t(next), d = uint16_t(next + 1);
        const uint16_t front[6] = {a, b, c, b, d, c};
        const uint16_t back[6] = {a, c, b, b, c, d};
        for (uint16_t index : flip ? back : front) m_pIndices[m_PendingIndices++] = index;
        previous = next;
        pCurrent = pLast->m_pOlder;
    }
}

void BeamPool::WriteStrip(Beam* pHead) {
    auto put = [&](const K_Vector3& v, const BeamLook& look, float fade) {
        const uint32_t colour = Pack(look, fade);
        *Vertex(m_PendingVertices++) = {v.x, v.y, v.z, colour, colour};
    };
    // The first point is written twice and the last vertex is doubled at the end. Triangles
    // between two chains in the same strip then have repeated corners and no area, so nothing
    // shows between them.
    put(pHead->m_A, pHead->m_LookA, pHead->m_Fade);
    put(pHead->m_A, pHead->m_LookA, pHead->m_Fade);
    put(pHead->m_StripA, pHead->m_LookA, pHead->m_Fade);
    // Stopping above 1996 leaves room for the closing vertex. A whole chain takes 3 + 2 a segment
    // + 1: 3 segments make 10 vertices, the sum Render checks beforehand.
    for (Beam* p = pHead; p && m_PendingVertices <= kVertexCount - 4; p = p->m_pOlder) {
        put(p->m_B, p->m_LookB, p->m_Fade);
        put(p->m_StripB, p->m_LookB, p->m_Fade);
        p->m_Drawn = 1;
        if (m_PendingVertices > kVertexCount - 4) break; // more than 1996 pending
    }
    *Vertex(m_PendingVertices) = *Vertex(m_PendingVertices - 1);
    ++m_PendingVertices;
}

void BeamPool::Render() {
    using namespace beam_render;
    if (!m_pVertices || !m_pIndices) return;
    for (auto* node = m_Visible.GetHeadNode(); node; node = node->m_pNext) node->m_Data->m_Drawn = 0;
    const K_Vector3 eye = Rasterizer::GetEye();
    const RasterizerSlots& t = RasterizerFuncTable;
    const int previousLighting = t.SetLighting ? t.SetLighting(0, 1) : 0;
    const int cullMode = t.GetCullMode ? t.GetCullMode() : 1;
    // The alpha blending pair the first pass draws with, also preset here as the pair to put back
    // if SetAlphaBlendEx is missing.
    uint32_t previousSource = 5, previousDest = 6;
    if (t.SetAlphaBlendEx) t.SetAlphaBlendEx(1, &previousSource, &previousDest, 5, 6);
    const int previousColorVertex = t.SetColorVertex ? t.SetColorVertex(1) : 0;
    const int previousSpecular = t.SetSpecular ? t.SetSpecular(0) : 0;

    // Beam vertices are already in world space and carry no texture coordinates, hence the
    // identity matrix and the reset stages.
    auto prepare = [&]() {
        const K_Matrix identity;
        Rasterizer::SetWorldMatrix(&identity);
        if (t.ResetTextureStages) t.ResetTextureStages();
    };
    for (uint32_t blend = 0; blend < 2; ++blend) {
        if (blend == 1 && t.SetAlphaBlend) t.SetAlphaBlend(1, 2, 2);
        for (auto* node = m_Visible.GetHeadNode(); node; node = node->m_pNext) {
            Beam* pBeam = node->m_Data;
            if (pBeam->m_Drawn || pBeam->m_Kind != 0 || !pBeam->m_pType ||
                pBeam->m_pType->m_BlendMode != blend)
                continue;
            Beam* pHead = HeadOf(pBeam);
            if (pHead->m_Drawn) continue;
            const BeamType& type = *pHead->m_pType;
            const uint32_t segments = type.m_MaxAge;
            const int tube = type.m_Sides > 2;
            // Reckoned from the type's greatest length, not the chain's own: 6 sides and 10
            // segments ask for 120 vertices and 360 indices. The products are 64-bit so that large
            // table values do not wrap. A type too big for an empty buffer is cut short by its
            // writer.
            const uint64_t needVertices = tube ? uint64_t(type.m_Sides) * segments * 2 : segments * 4ull;
            const uint64_t needIndices = tube ? uint64_t(type.m_Sides) * segments * 6 : segments * 6ull;
            if (m_PendingVertices + needVertices > kVertexCount - 1 ||
                m_PendingIndices + needIndices > kIndexCount - 1)
                FlushList();
            prepare();
            if (tube)
                WriteTube(pHead);
            else
                WriteRibbon(pHead, eye);
            MarkChain(pHead);
        }
        // Pending triangles must go out before the blend mode changes, or they would be drawn in
        // the next pass's mode.
        FlushList();
    }

    const int replacedCull = t.SetCullMode ? t.SetCullMode(1) : cullMode;
    for (auto* node = m_Visible.GetHeadNode(); node; node = node->m_pNext) {
        Beam* pBeam = node->m_Data;
        // The additive blending set in the second pass is still on, so strips of another mode are
        // passed over.
        if (pBeam->m_Drawn || pBeam->m_Kind != 1 || !pBeam->m_pType ||
            pBeam->m_pType->m_BlendMode != 1)
            continue;
        Beam* pHead = HeadOf(pBeam);
        if (pHead->m_Drawn) continue;
        // A strip cannot be split by the writer, so the buffer is emptied first if the whole chain
        // might not fit.
        if (m_PendingVertices + 2 * uint64_t(pHead->GetChainLength()) + 4 > kVertexCount - 1)
            FlushStrip();
        prepare();
        WriteStrip(pHead);
        MarkChain(pHead);
    }
    FlushStrip();

    // Kept below the last flush, as a batch is drawn with the states in force when it is flushed.
    if (t.SetCullMode) t.SetCullMode(replacedCull);
    if (t.SetAlphaBlend) t.SetAlphaBlend(1, previousSource, previousDest);
    if (t.SetLighting) t.SetLighting(previousLighting, 1);
    if (t.SetCullMode) t.SetCullMode(cullMode);
    if (t.SetColorVertex) t.SetColorVertex(previousColorVertex);
    if (t.SetSpecular) t.SetSpecular(previousSpecular);
}
