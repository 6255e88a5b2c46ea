/*
 * Runs a fixed stock of 400 beam segments that move between a free and an active list, and gives
 * them colour and width by age. Extend links new segments to older ones as chains; Update ages
 * whole chains from tail to head, then retires the dead through End. Init must come first, since
 * it builds the stock and the type table that AddBeam draws on. Cull follows Update, because the
 * visible list can name retired segments until it is rebuilt.
 */
#include "effects/BeamPool.h"

#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Memory.h"

#include <cstring>
#include <new>

namespace beam_pool {

// With blueFirst set, values 1 and 2 change places: {1, 0.2, 0.6, 1, 3} gives green 0.6 and blue
// 0.2.
BeamLook FromStage(const float* stage, int blueFirst) {
    BeamLook look;
    look.r = stage[0];
    look.g = blueFirst ? stage[2] : stage[1];
    look.b = blueFirst ? stage[1] : stage[2];
    look.a = stage[3];
    look.width = stage[4];
    return look;
}

BeamLook Mix(const BeamLook& from, const BeamLook& to, float t) {
    BeamLook out;
    out.r = from.r + (to.r - from.r) * t;
    out.g = from.g + (to.g - from.g) * t;
    out.b = from.b + (to.b - from.b) * t;
    out.a = from.a + (to.a - from.a) * t;
    out.width = from.width + (to.width - from.width) * t;
    return out;
}

void RemoveValue(K_List<Beam*>& list, Beam* pBeam) {
    for (auto* node = list.GetHeadNode(); node; node = node->m_pNext) {
        // The search ends with the removal, as the loop step would read the node just removed.
        if (node->m_Data == pBeam) {
            list.Remove(node);
            return;
        }
    }
}

} // namespace beam_pool

// Call it on the head, as m_pNewer is overwritten. After AddBeam at P0, Extend(P1) only moves this
// segment's A; Extend(P2) then adds a segment from P1 to P2 and returns it, so the caller must
// keep the result.
Beam* Beam::Extend(const K_Vector3& point, uint32_t value) {
    if (!m_pPool || !m_pType) return this; // ended: nothing left to extend
    // A dead segment that still has its type is not lengthened: a separate chain starts at the
    // point, with no link to the old one.
    if (m_State != kAlive) {
        Beam* pNew = m_pPool->AddBeam(m_TypeIndex, point, m_pfnEnd, m_pUserData, value, 0.0f);
        return pNew ? pNew : this;
    }
    if (!(m_A.x == m_B.x && m_A.y == m_B.y && m_A.z == m_B.z)) {
        Beam* pNew = m_pPool->AddBeam(m_TypeIndex, m_A, m_pfnEnd, m_pUserData, value, 0.0f);
        if (!pNew) {
            // A full pool: the old head stretches to the new point instead.
            m_A = point;
            m_Value = value;
            return this;
        }
        pNew->m_pOlder = this;
        m_pNewer = pNew;
        pNew->m_A = point;
        return pNew;
    }
    m_A = point;
    m_Value = value;
    return this;
}

void Beam::GetCentre(K_Vector3& out) const {
    if (m_Kind == 1) {
        out = K_Vector3((m_A.x + m_B.x + m_StripA.x + m_StripB.x) / 4.0f,
                        (m_A.y + m_B.y + m_StripA.y + m_StripB.y) / 4.0f,
                        (m_A.z + m_B.z + m_StripA.z + m_StripB.z) / 4.0f);
        return;
    }
    out = K_Vector3((m_A.x + m_B.x) / 2.0f, (m_A.y + m_B.y) / 2.0f, (m_A.z + m_B.z) / 2.0f);
}

// Climbs to the head before counting, so every segment of a chain gives the same number, at least
// 1.
uint32_t Beam::GetChainLength() const {
    const Beam* pHead = this;
    while (pHead->m_pNewer) pHead = pHead->m_pNewer;
    uint32_t n = 0;
    for (const Beam* p = pHead; p; p = p->m_pOlder) ++n;
    return n;
}

BeamPool::BeamPool() = default;

BeamPool::~BeamPool() {
    Free();
}

int BeamPool::Init(const BeamType* pTypes, uint32_t count) {
    Free();
    m_pBeams = static_cast<Beam*>(K_Alloc(sizeof(Beam) * kBeamCount));
    for (uint32_t i = 0; i < kBeamCount; ++i) {
        new (&m_pBeams[i]) Beam;
        m_pBeams[i].m_pPool = this;
        m_Free.AddTail(&m_pBeams[i]);
    }
    m_pVertices = static_cast<uint8_t*>(K_AllocZeroed(kVertexCount, 20));
    m_pIndices = static_cast<uint16_t*>(K_AllocZeroed(kIndexCount, sizeof(uint16_t)));
    if (count && pTypes) {
        m_pTypes = static_cast<BeamType*>(K_Alloc(sizeof(BeamType) * count));
        // Beams point into this copy, so the caller's array need not outlive the call.
        std::memcpy(static_cast<void*>(m_pTypes), pTypes, sizeof(BeamType) * count);
        m_TypeCount = count;
    }
    return 1;
}

// Runs no end callbacks, unlike RemoveAll. With the type count at 0, AddBeam refuses every index
// until the next Init.
void BeamPool::Free() {
    m_Active.RemoveAll();
    m_Free.RemoveAll();
    m_Visible.RemoveAll();
    K_Free(m_pBeams);
    K_Free(m_pVertices);
    K_Free(m_pIndices);
    K_Free(m_pTypes);
    m_pBeams = nullptr;
    m_pVertices = nullptr;
    m_pIndices = nullptr;
    m_pTypes = nullptr;
    m_TypeCount = 0;
    m_PendingVertices = 0;
    m_PendingIndices = 0;
}

Beam* BeamPool::AddBeam(uint32_t typeIndex, const K_Vector3& point, BeamEndCallback pfnEnd,
                        void* pUserData, uint32_t value, float lifetime) {
    if (typeIndex >= m_TypeCount) return nullptr;
    Beam* pBeam = nullptr;
    if (!m_Free.RemoveHead(&pBeam)) return nullptr;
    const BeamType& type = m_pTypes[typeIndex];
    *pBeam = Beam();
    // The fresh Beam assigned above wiped the pool pointer along with the last use.
    pBeam->m_pPool = this;
    pBeam->m_pType = &type;
    pBeam->m_TypeIndex = typeIndex;
    pBeam->m_Kind = type.m_Kind;
    pBeam->m_State = Beam::kAlive;
    pBeam->m_Value = value;
    pBeam->m_LookA = beam_pool::FromStage(type.m_Start, 1);
    pBeam->m_LookB = beam_pool::FromStage(type.m_End, 0);
    pBeam->m_pfnEnd = pfnEnd;
    pBeam->m_pUserData = pUserData;
    // A lifetime of 0 is taken as given; a negative one stands for the type's own. 1.5 becomes
    // 1500.
    pBeam->m_LifetimeMs = K_FloatToUnsigned((lifetime >= 0.0f ? lifetime : type.m_Lifetime) * 1000.0f);
    // Equal ends mark a segment not yet extended, which Extend tests for.
    pBeam->m_A = pBeam->m_B = point;
    m_Active.AddTail(pBeam);
    return pBeam;
}

// Puts the stages in a row of keys and mixes the two around the age. With stage A at 2, no stage B
// and n = 10, age 6 mixes A and the end stage at (6 - 2) / 8 = 0.5.
BeamLook BeamPool::LookAt(const BeamType& type, float age, uint32_t n) {
    struct Key {
        float age;
        BeamLook look;
    };
    Key keys[4];
    int count = 0;
    keys[count++] = {0.0f, beam_pool::FromStage(type.m_Start, 1)};
    if (type.m_AgeA >= 0)
        keys[count++] = {float(type.m_AgeA), beam_pool::FromStage(type.m_StageA, 0)};
    if (type.m_AgeB >= 0)
        keys[count++] = {float(type.m_AgeB), beam_pool::FromStage(type.m_StageB, 0)};
    keys[count++] = {float(n), beam_pool::FromStage(type.m_End, 0)};
    if (age <= keys[0].age) return keys[0].look;
    for (int i = 0; i + 1 < count; ++i) {
        if (age > keys[i + 1].age) continue;
        const float span = keys[i + 1].age - keys[i].age;
        // Coinciding stage ages make no span: the stage's own values, no division.
        if (!(span > 0.0f)) return keys[i + 1].look;
        return beam_pool::Mix(keys[i].look, keys[i + 1].look, (age - keys[i].age) / span);
    }
    // Past the last key the end stage's look holds.
    return keys[count - 1].look;
}

// One chain, tail to head: each segment's older end takes the look one turn older than its age,
// its newer end the look of its age; then it grows one turn older.
void BeamPool::AgeChain(Beam* pAny) {
    // Strips are not aged: they keep the looks AddBeam gave them and do not die here.
    if (pAny->m_Kind == 1 || !pAny->m_pType) return;
    Beam* pTail = pAny;
    while (pTail->m_pOlder) pTail = pTail->m_pOlder;
    uint32_t n = pTail->GetChainLength();
    const BeamType& type = *pAny->m_pType;
    // An overlong chain loses one tail segment a turn. With 11 segments and m_MaxAge 10 the tail
    // dies, and the end stage sits at age 10.
    if (n > type.m_MaxAge) {
        pTail->m_State = Beam::kDead;
        n = type.m_MaxAge;
    }
    for (Beam* p = pTail; p; p = p->m_pNewer) {
        // Both looks use the age before it grows. A head of age 0 takes the looks at 0 and 1, the
        // next segment, of age 1, those at 1 and 2, so the point they share has one look.
        p->m_LookB = LookAt(type, float(p->m_Age) + 1.0f, n);
        p->m_LookA = LookAt(type, float(p->m_Age), n);
        // With m_MaxAge 10, ages 0 to 10 pass and the segment dies on its twelfth turn.
        if (p->m_Age > type.m_MaxAge) p->m_State = Beam::kDead;
        ++p->m_Age;
        p->m_Updated = 1;
    }
}

void BeamPool::Update(uint32_t) {
    // All marks are cleared before any chain is aged, because ageing from one segment marks the
    // rest of its chain.
    for (auto* node = m_Active.GetHeadNode(); node; node = node->m_pNext)
        node->m_Data->m_Updated = 0;
    for (auto* node = m_Active.GetHeadNode(); node; node = node->m_pNext)
        if (!node->m_Data->m_Updated) AgeChain(node->m_Data);
    auto* node = m_Active.GetHeadNode();
    while (node) {
        auto* next = node->m_pNext;
        Beam* pBeam = node->m_Data;
        if (pBeam->m_State == Beam::kDead) {
            m_Active.Remove(node);
            // The segment is in neither list while its end callback runs, so AddBeam cannot hand
            // it out again there.
            End(pBeam);
            m_Free.AddTail(pBeam);
        }
        node = next;
    }
}

// Joins the two neighbours, so a chain stays whole when a middle segment goes. The callback still
// sees type and value; the null type set afterwards is what tells Release and Extend that the
// segment is free.
void BeamPool::End(Beam* pBeam) {
    if (pBeam->m_pNewer) pBeam->m_pNewer->m_pOlder = pBeam->m_pOlder;
    if (pBeam->m_pOlder) pBeam->m_pOlder->m_pNewer = pBeam->m_pNewer;
    pBeam->m_pNewer = pBeam->m_pOlder = nullptr;
    pBeam->m_State = Beam::kDead;
    if (pBeam->m_pfnEnd) pBeam->m_pfnEnd(pBeam->m_pUserData, pBeam);
    pBeam->m_pType = nullptr;
    pBeam->m_Value = 0;
    pBeam->m_pfnEnd = nullptr;
}

void BeamPool::Cull() {
    m_Visible.RemoveAll();
    for (auto* node = m_Active.GetHeadNode(); node; node = node->m_pNext) {
        Beam* pBeam = node->m_Data;
        if (pBeam->m_State != Beam::kAlive) continue;
        K_Vector3 centre;
        pBeam->GetCentre(centre);
        float radius = 0.0f;
        const K_Vector3* points[4] = {&pBeam->m_A, &pBeam->m_B, &pBeam->m_StripA, &pBeam->m_StripB};
        // For a ribbon or tube the centre is the midpoint, so the distance to A alone is the
        // radius: ends at 0 and 4 give centre 2, radius 2.
        const int count = pBeam->m_Kind == 1 ? 4 : 1;
        for (int i = 0; i < count; ++i) {
            const K_Vector3 d(points[i]->x - centre.x, points[i]->y - centre.y,
                              points[i]->z - centre.z);
            const float length = d.Length();
            if (length > radius) radius = length;
        }
        float inside = 0.0f;
        if (Rasterizer::TestSphere(&centre, radius, &inside)) m_Visible.AddTail(pBeam);
    }
}

void BeamPool::Release(Beam* pBeam) {
    if (!pBeam || pBeam->m_pPool != this || !pBeam->m_pType) return; // not ours or already free
    beam_pool::RemoveValue(m_Active, pBeam);
    beam_pool::RemoveValue(m_Visible, pBeam);
    End(pBeam);
    m_Free.AddTail(pBeam);
}

void BeamPool::RemoveAll() {
    // The head is read afresh each time, so a beam added by an end callback is ended too.
    while (auto* node = m_Active.GetHeadNode()) {
        Beam* pBeam = node->m_Data;
        m_Active.Remove(node);
        End(pBeam);
        m_Free.AddTail(pBeam);
    }
    m_Visible.RemoveAll();
    m_PendingVertices = 0;
    m_PendingIndices = 0;
}

Beam* BeamPool::FirstVisible() {
    return m_Visible.GetFirst();
}

Beam* BeamPool::NextVisible() {
    return m_Visible.GetNext();
}
