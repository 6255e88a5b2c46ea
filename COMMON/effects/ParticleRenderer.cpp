#include "effects/ParticleRenderer.h"

#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "effects/Particle.h"
#include "effects/ParticleType.h"

#include <utility>
#include <vector>

namespace particle_renderer {

static_assert(sizeof(ParticleVertex) == 24);

// A queued particle with its depth as the sort key.
struct QueueEntry {
    Particle* m_pParticle;
    float m_Key;
};

struct State {
    State() { m_Queue.reserve(500); }
    // One array, its room kept from frame to frame: appending, sorting and walking it touch
    // neighbouring memory only.
    std::vector<QueueEntry> m_Queue;
    uint32_t m_LastQueueLength = 0;
    VertexBufferHandle m_Buffer = nullptr;
    MaterialHandle m_Material = nullptr;
    uint16_t m_Indices[ParticleRenderer::kIndexCount] = {};
};

State& GetState() {
    static State s_State;
    return s_State;
}

// The queue's sort, farthest first. These are the steps of K_List::Sort on a list of the same
// entries (quicksort swapping entries around the median of the first, second and last of a range
// of more than 16, the smaller part first; ranges of 16 or fewer finished by insertion that puts
// an entry before the first one not farther than it), so particles at equal depths are drawn in
// the order the list would draw them. lo .. hi inclusive.
void SortRange(QueueEntry* a, uint32_t lo, uint32_t hi) {
    auto nearer = [](const QueueEntry& x, const QueueEntry& y) { return x.m_Key < y.m_Key; };
    auto farther = [](const QueueEntry& x, const QueueEntry& y) { return x.m_Key > y.m_Key; };
    using std::swap;
    while (hi - lo + 1 > 16) {
        const uint32_t second = lo + 1, pivot = hi - 1;
        if (nearer(a[lo], a[second])) swap(a[lo], a[second]);
        if (nearer(a[lo], a[hi])) swap(a[lo], a[hi]);
        if (nearer(a[second], a[hi])) swap(a[second], a[hi]);
        swap(a[second], a[pivot]);
        const QueueEntry key = a[pivot];
        // The first entry (not nearer than the pivot) and the pivot stop both cursors.
        uint32_t j = lo, i = pivot;
        for (;;) {
            do ++j;
            while (farther(a[j], key));
            do --i;
            while (nearer(a[i], key));
            if (j >= i) break;
            swap(a[j], a[i]);
        }
        swap(a[j], a[pivot]);
        if (j - lo <= hi - j) {
            SortRange(a, lo, j - 1);
            lo = j + 1;
        } else {
            SortRange(a, j + 1, hi);
            hi = j - 1;
        }
    }
    for (uint32_t e = lo; e != hi;) {
        if (!nearer(a[e], a[e + 1])) {
            ++e;
            continue;
        }
        const QueueEntry later = a[e + 1];
        uint32_t at = lo;
        while (at != e && farther(a[at], later)) ++at;
        for (uint32_t k = e + 1; k > at; --k) a[k] = a[k - 1];
        a[at] = later;
        ++e; // the entry that was before the moved one, now one further on
    }
}

K_TextureHandle TextureOf(const Particle& p) {
    return p.m_pType && p.m_pType->m_pUvAnim ? p.m_pType->m_pUvAnim->m_Texture : nullptr;
}

K_Vector3 Row(const K_Matrix& m, int r) {
    return K_Vector3(m.m[r][0], m.m[r][1], m.m[r][2]);
}

// A unit vector across a, preferring the one across b; another when a runs along b.
K_Vector3 Across(const K_Vector3& a, const K_Vector3& b) {
    K_Vector3 r;
    r.Cross(a, b);
    if (r.LengthSquared() < 1e-12f) r.Cross(a, K_Vector3(0.0f, 0.0f, 1.0f));
    if (r.LengthSquared() < 1e-12f) r.Cross(a, K_Vector3(1.0f, 0.0f, 0.0f));
    r.Normalize();
    return r;
}

// Entries between the particle being written and the one being fetched.
constexpr uint32_t kPrefetchDistance = 12;

// Asks for the cache lines of a particle that the draw loop reads: its type, and the fields
// from its render position to its blend pair.
inline void Prefetch(const Particle* p) {
    const char* pFirst = reinterpret_cast<const char*>(p);
    const char* pFrom = reinterpret_cast<const char*>(&p->m_RenderPosition);
    const char* pTo = reinterpret_cast<const char*>(&p->m_DestBlend);
    __builtin_prefetch(pFirst);
    for (const char* pLine = pFrom; pLine <= pTo + 63; pLine += 64) __builtin_prefetch(pLine);
}

// The sprite's frame: rows of the plane's x, y and normal, and its origin.
struct Frame {
    K_Vector3 x, y;
    K_Vector3 origin;
};

} // namespace particle_renderer

void WriteParticleVertices(const Particle& p, ParticleVertex* pOut, const K_Vector3& eye,
                           const K_Matrix& billboard) {
    using namespace particle_renderer;
    const int32_t mode = p.m_pType ? p.m_pType->m_Block.m_OrientationMode : 0;
    const int reverse = p.m_pType && p.m_pType->m_Extension.m_ReverseDirection;
    const int local = p.IsLocal();
    const int triangle = p.IsTriangle();
    const K_Vector3& at = p.m_RenderPosition;
    const K_Vector3 shift(-p.m_Width / 4.0f, -p.m_Height / 4.0f, 0.0f);

    Frame frame;
    frame.origin = at;
    K_Vector3 axis;
    int aligned = 0;
    if (mode == 1) {
        axis = p.m_Heading;
        aligned = 1;
    } else if (mode == 2 && local) {
        const K_Matrix& r = p.EmitterRotation();
        axis.Set(r.m[0][1], r.m[1][1], r.m[2][1]);
        aligned = 2;
    } else if (mode == 5) {
        axis = at - p.EmitterPosition();
        aligned = 1;
    }
    if (aligned == 1) {
        if (reverse) axis.Negate();
        if (local) axis = particle_math::Rotate(axis, p.EmitterRotation());
    }
    if (aligned && axis.LengthSquared() < 1e-12f) aligned = 0; // no direction yet: a billboard

    if (p.m_Lying || (mode >= 8 && mode <= 12)) {
        const K_Vector3& n = p.m_Normal;
        const K_Vector3 q = Across(n, K_Vector3(1.0f, 0.0f, 0.0f));
        K_Vector3 s;
        s.Cross(q, n);
        s.Normalize();
        K_Matrix spin;
        spin.SetRotationZDeg(p.m_Angle);
        // The plane's axes turned by the angle about its normal.
        frame.x = s * spin.m[0][0] + q * spin.m[0][1];
        frame.y = s * spin.m[1][0] + q * spin.m[1][1];
        if (triangle) frame.origin += shift;
    } else if (aligned) {
        K_Vector3 toEye = eye - at;
        toEye.Normalize();
        K_Vector3 a = axis;
        a.Normalize();
        frame.x = Across(a, toEye);
        frame.y = a;
        if (triangle) frame.origin += shift;
    } else {
        K_Matrix m = billboard;
        if (p.m_Angle != 0.0f) {
            K_Matrix turn;
            turn.SetRotationXDeg(p.m_Angle);
            turn.Multiply(billboard);
            m = turn;
            if (triangle) frame.origin += shift;
        }
        frame.x = Row(m, 1);
        frame.y = Row(m, 2);
    }
    const uint32_t count = triangle ? 3 : 4;
    for (uint32_t i = 0; i < count; ++i) {
        const ParticleCorner& c = p.m_Corners[i];
        const K_Vector3 v = frame.origin + frame.x * c.x + frame.y * c.y;
        pOut[i] = {v.x, v.y, v.z, p.m_Color.packed, c.u, c.v};
    }
}

namespace ParticleRenderer {

int Init() {
    using namespace particle_renderer;
    State& s = GetState();
    Shutdown();
    s.m_Buffer = VertexBuffer::Create(K_String("ParticleVertexBuffer"), kVertexFormat,
                                      kVertexCount, 0, nullptr, nullptr, 0);
    s.m_Material = MaterialCache::FindOrLoad(K_String("Particle_System_Material"), nullptr, 0);
    return s.m_Buffer && s.m_Material;
}

void Shutdown() {
    using namespace particle_renderer;
    State& s = GetState();
    if (s.m_Buffer) VertexBuffer::Release(s.m_Buffer);
    s.m_Buffer = nullptr;
    s.m_Material = nullptr;
    s.m_Queue.clear();
}

void Queue(Particle* pParticle) {
    particle_renderer::GetState().m_Queue.push_back({pParticle, pParticle->m_Depth});
}

uint32_t GetQueueLength() {
    return uint32_t(particle_renderer::GetState().m_Queue.size());
}

void SortQueue() {
    std::vector<particle_renderer::QueueEntry>& queue = particle_renderer::GetState().m_Queue;
    if (!queue.empty()) particle_renderer::SortRange(queue.data(), 0, uint32_t(queue.size() - 1));
}

Particle* GetQueued(uint32_t i) {
    const std::vector<particle_renderer::QueueEntry>& queue = particle_renderer::GetState().m_Queue;
    return i < queue.size() ? queue[i].m_pParticle : nullptr;
}

uint32_t GetLastQueueLength() {
    return particle_renderer::GetState().m_LastQueueLength;
}

void ClearQueue() {
    particle_renderer::GetState().m_Queue.clear();
}

RasterResult DrawQueue(const K_Vector3& eye, const K_Matrix& view) {
    using namespace particle_renderer;
    State& s = GetState();
    K_Material* pMaterial = MaterialCache::GetMaterial(s.m_Material);
    if (!s.m_Buffer || !pMaterial) return kRasterFail;
    if (s.m_Queue.empty()) return 0;
    VertexBufferObject* pBuffer = &s.m_Buffer->m_Data;
    const K_Matrix identity;
    Rasterizer::SetWorldMatrix(&identity);
    Rasterizer::UpdateBillboardMatrix(&view);
    const K_Matrix& billboard = Rasterizer::GetBillboardMatrix();

    void* pData = nullptr;
    uint32_t size = 0;
    VertexBuffer::Lock(pBuffer, kDiscard, &pData, &size);
    uint32_t v = 0, i = 0, n = 0;
    RasterResult result = kRasterOk;
    auto draw = [&]() {
        VertexBuffer::Unlock(pBuffer);
        if (RasterizerFuncTable.DrawIndexedTriangleListVB)
            result = RasterizerFuncTable.DrawIndexedTriangleListVB(pBuffer, 0, v, s.m_Indices, i);
        pData = nullptr;
        VertexBuffer::Lock(pBuffer, kDiscard, &pData, &size);
        v = i = n = 0;
    };
    auto applyMaterial = [&]() {
        if (RasterizerFuncTable.ApplyMaterial) RasterizerFuncTable.ApplyMaterial(pMaterial);
    };
    auto setBlend = [](uint32_t source, uint32_t dest) {
        if (RasterizerFuncTable.SetAlphaBlend) RasterizerFuncTable.SetAlphaBlend(1, source, dest);
    };

    const Particle& first = *s.m_Queue.front().m_pParticle;
    K_TextureHandle texture = TextureOf(first);
    uint32_t source = first.m_SourceBlend, dest = first.m_DestBlend;
    pMaterial->SetTexture(texture);
    applyMaterial();
    setBlend(source, dest);
    // The sorted queue visits the particles out of their memory order: each is fetched a few
    // entries before it is written.
    const size_t count = s.m_Queue.size();
    for (size_t k = 0; k < count && k < kPrefetchDistance; ++k) Prefetch(s.m_Queue[k].m_pParticle);
    for (size_t k = 0; k < count; ++k) {
        if (k + kPrefetchDistance < count) Prefetch(s.m_Queue[k + kPrefetchDistance].m_pParticle);
        const Particle& p = *s.m_Queue[k].m_pParticle;
        if (n > kBatchParticles - 1) draw();
        if (TextureOf(p) != texture) {
            if (n) draw();
            texture = TextureOf(p);
            pMaterial->SetTexture(texture);
            applyMaterial();
        }
        if (p.m_SourceBlend != source || p.m_DestBlend != dest) {
            if (n) draw();
            source = p.m_SourceBlend;
            dest = p.m_DestBlend;
            setBlend(source, dest);
        }
        // A buffer the device could not lock takes nothing; the count stays for the draw.
        const int triangle = p.IsTriangle();
        if (pData && (v + 4) * sizeof(ParticleVertex) <= size)
            WriteParticleVertices(p, static_cast<ParticleVertex*>(pData) + v, eye, billboard);
        const uint16_t base = uint16_t(v);
        if (triangle) {
            const uint16_t tri[3] = {base, uint16_t(base + 1), uint16_t(base + 2)};
            for (uint16_t index : tri) s.m_Indices[i++] = index;
            v += 3;
        } else {
            const uint16_t quad[6] = {base,           uint16_t(base + 1), uint16_t(base + 2),
                                      uint16_t(base + 1), uint16_t(base + 3), uint16_t(base + 2)};
            for (uint16_t index : quad) s.m_Indices[i++] = index;
            v += 4;
        }
        ++n;
    }
    VertexBuffer::Unlock(pBuffer);
    if (n && RasterizerFuncTable.DrawIndexedTriangleListVB)
        result = RasterizerFuncTable.DrawIndexedTriangleListVB(pBuffer, 0, v, s.m_Indices, i);
    return result;
}

} // namespace ParticleRenderer

RasterResult RenderParticleSystems() {
    using namespace particle_renderer;
    State& s = GetState();
    s.m_LastQueueLength = uint32_t(s.m_Queue.size());
    if (!s.m_LastQueueLength) return 0;
    ParticleRenderer::SortQueue();
    const RasterizerSlots& t = RasterizerFuncTable;
    uint32_t previousSource = 5, previousDest = 6;
    const int previousBlend =
        t.SetAlphaBlendEx ? t.SetAlphaBlendEx(1, &previousSource, &previousDest, 5, 6) : 0;
    const int previousZWrite = t.SetZWrite ? t.SetZWrite(0) : 1;
    const int previousLighting = t.SetLighting ? t.SetLighting(0, 1) : 0;
    const RasterResult result =
        ParticleRenderer::DrawQueue(Rasterizer::GetEye(), Rasterizer::GetViewMatrix());
    s.m_Queue.clear();
    if (t.SetLighting) t.SetLighting(previousLighting, 1);
    if (t.SetZWrite) t.SetZWrite(previousZWrite);
    if (t.SetAlphaBlend) t.SetAlphaBlend(previousBlend, previousSource, previousDest);
    return result;
}
