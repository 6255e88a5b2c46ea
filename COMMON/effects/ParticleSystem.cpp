/*
 * Runs one effect from start to finish. InitFromDefinition copies the settings and rebuilds the
 * particle array, Start puts copies of the starting emitters on the running list, and Update then
 * advances the transform, the emitters and the bounds and hands live particles to the renderer's
 * queue. Particles leave the free list through TakeFreeParticle and come back through
 * ReleaseParticle. Emitters started along the way wait in m_Pending until the end of an update.
 * Once nothing runs or waits, Update sets m_Finished and stops the system.
 */
#include "effects/ParticleSystem.h"

#include "effects/DebugShapes.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleRenderer.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_MathFunctions.h"

#include <algorithm>
#include <cmath>

namespace particle_cycles {

// Depth-first over names, as the definitions name their links: a name met again while it is
// still on the current path closes a cycle; a name whose walk has ended found none and is not
// walked again, so a diamond (two ways to one type) is no cycle and costs one walk.
enum State : uint8_t { kOnPath = 1, kDone = 2 };

// Names and states run in parallel: one index serves both. Only pointers to the names are kept, so
// the named objects must outlive the walk.
struct Seen {
    std::vector<const K_String*> names;
    std::vector<uint8_t> states;
    uint8_t* Find(const K_String& name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i]->IsEqual(name)) return &states[i];
        return nullptr;
    }
    uint8_t* Add(const K_String& name) {
        names.push_back(&name);
        states.push_back(kOnPath);
        return &states.back();
    }
};

// Emitters and types are remembered apart, so an emitter and a type that share a name are not
// taken for one another.
struct Walk {
    Seen emitters;
    Seen types;
    int FromType(const ParticleType& type);
    int FromEmitter(const ParticleEmitter& emitter) {
        if (uint8_t* pState = emitters.Find(emitter.m_Name)) return *pState == kOnPath;
        emitters.Add(emitter.m_Name);
        // The index is kept rather than the pointer from Add: the recursion below can add names
        // and move the array.
        const size_t at = emitters.states.size() - 1;
        const int cycle = emitter.m_pType && FromType(*emitter.m_pType);
        emitters.states[at] = kDone;
        return cycle;
    }
};

int Walk::FromType(const ParticleType& type) {
    if (uint8_t* pState = types.Find(type.m_Name)) return *pState == kOnPath;
    types.Add(type.m_Name);
    const size_t at = types.states.size() - 1;
    int cycle = 0;
    // Only links the end action uses are followed: transforms for 1 and 2, triggered emitters for
    // 3 and 4. With any other action the type is a leaf, whatever its lists hold. If A turns into
    // B and B into A, the second visit to A finds it on the path and gives 1.
    const int32_t action = type.m_Block.m_EndAction;
    if (action == 1 || action == 2) {
        for (const ParticleTransformRef& ref : type.m_Transforms)
            if (!cycle && ref.m_pTarget) cycle = FromType(*ref.m_pTarget);
    } else if (action == 3 || action == 4) {
        for (const ParticleEmitterRef& ref : type.m_TriggeredEmitters)
            if (!cycle && ref.m_pTarget) cycle = FromEmitter(*ref.m_pTarget);
    }
    types.states[at] = kDone;
    return cycle;
}

} // namespace particle_cycles

// The settings come first because they bring the capacity; SetCapacity then empties the lists and
// clears m_Emitting, without which the next Start would return at once.
int ParticleSystem::InitFromDefinition(const ParticleSystem* pDefinition) {
    if (!pDefinition) return 0;
    ParticleSystemSettings::operator=(*pDefinition);
    m_UseCount = 0;
    SetCapacity(pDefinition->m_Capacity);
    m_Position = m_PreviousPosition = m_Velocity = K_Vector3();
    m_LastTime = m_PreviousTime = 0;
    m_SpinAngle = 0.0f;
    m_SuppressEndActions = 0;
    m_ppOwnerSlot = nullptr;
    // Counts as visible from the beginning, so the pool's first pass updates it instead of
    // treating it as back in view, which would stop a finite effect.
    m_WasVisible = 1;
    BuildMatrices();
    m_BoundsCentre = m_Position;
    m_BoundsSize = K_Vector3();
    return 1;
}

void ParticleSystem::Start(uint32_t now) {
    if (m_Emitting) return;
    m_Emitting = 1;
    m_SuppressEndActions = 0;
    m_Finished = 0;
    m_SpinAngle = 0.0f;
    // The clock starts here, so the first step covers only the time since Start; likewise a move
    // made before Start yields no velocity.
    m_LastTime = m_PreviousTime = now;
    m_PreviousPosition = m_Position;
    BuildMatrices();
    for (ParticleEmitter* pDefinition : m_StartingEmitters) {
        // The settings below go to the list's own copy; the registered emitter, which other
        // systems may also start, stays unchanged.
        ParticleEmitter& running = m_Running.AddTail(*pDefinition)->m_Data;
        running.m_pOwner = this;
        running.m_Emitting = 0;
        running.m_LocalPosition = K_Vector3();
        running.Start();
    }
}

// Must follow every change of orientation or spin. SetPosition does not call it, so
// m_EmitterOrigin catches up at the next update. The world matrix holds rotation only, hence the
// scale is applied to the offset by hand, and the inverse leaves the spin out.
void ParticleSystem::BuildMatrices() {
    m_World = K_Matrix(m_Orientation);
    if (m_SpinAngle != 0.0f)
        m_World.Multiply(particle_math::AxisAngleDeg(m_SpinAxis, m_SpinAngle));
    K_Quaternion inverse = m_Orientation;
    inverse.Conjugate();
    m_InverseRotation = K_Matrix(inverse);
    m_EmitterOrigin = m_Position + particle_math::Rotate(m_EmitterOffset * m_Scale, m_World);
}

void ParticleSystem::Update(const K_Vector3& camera, uint32_t now) {
    m_PreviousTime = m_LastTime;
    m_LastTime = now;
    // A clock that went back gives a step of zero; the unsigned difference would otherwise wrap to
    // a huge one. Normally 1000 to 1016 at time scale 0.5 gives 0.008 seconds.
    if (now < m_PreviousTime) m_PreviousTime = now;
    const float dt = float(now - m_PreviousTime) * 0.001f * m_TimeScale;
    // With no time passed there is nothing to divide by: the old velocity stays, and so does the
    // previous position, so the move is counted in the next real step.
    if (dt != 0.0f) {
        m_Velocity = (m_Position - m_PreviousPosition) / dt;
        m_PreviousPosition = m_Position;
    }
    m_SpinAngle += dt * m_SpinRate;
    // Whole turns at once: a huge rate or step cannot keep a subtraction loop going.
    if (m_SpinAngle > 360.0f || m_SpinAngle < 0.0f) {
        // 725 becomes 5, and -30 stays -30 until the next line makes it 330. An infinite angle
        // gives NaN, which is unequal to itself and so ends as 0.
        m_SpinAngle = std::fmod(m_SpinAngle, 360.0f);
        if (m_SpinAngle < 0.0f) m_SpinAngle += 360.0f;
        if (!(m_SpinAngle == m_SpinAngle)) m_SpinAngle = 0.0f;
    }
    BuildMatrices();

    // Assumed finished until an emitter that still emits or has live particles, or a pending one,
    // says otherwise.
    m_Finished = 1;
    if (ParticleSystemHook pfnHook = ParticleHooks::GetSystemHook()) pfnHook(*this);

    K_Vector3 lo(10000.0f, 10000.0f, 10000.0f);
    K_Vector3 hi(-10000.0f, -10000.0f, -10000.0f);
    int grown = 0;
    K_List<ParticleEmitter>::Node* pNode = m_Running.GetHeadNode();
    while (pNode) {
        // Read before the node can be removed below.
        K_List<ParticleEmitter>::Node* pNext = pNode->m_pNext;
        ParticleEmitter& emitter = pNode->m_Data;
        emitter.Update(camera, dt);
        if (emitter.m_Emitting || emitter.GetLiveCount()) {
            // At alpha 0 nothing is queued or measured, but the emitters still run and keep the
            // system unfinished.
            if (m_Alpha != 0.0f) {
                for (Particle* p = emitter.GetFirstLive(); p; p = p->m_pNext) {
                    ParticleRenderer::Queue(p);
                    // Half the longer side reaches out along each axis: at x 5 with width 2 and
                    // height 4 the box spans x 3 to 7.
                    const float half = 0.5f * (p->m_Width > p->m_Height ? p->m_Width : p->m_Height);
                    const K_Vector3& at = p->m_Position;
                    lo.Set(at.x - half < lo.x ? at.x - half : lo.x,
                           at.y - half < lo.y ? at.y - half : lo.y,
                           at.z - half < lo.z ? at.z - half : lo.z);
                    hi.Set(at.x + half > hi.x ? at.x + half : hi.x,
                           at.y + half > hi.y ? at.y + half : hi.y,
                           at.z + half > hi.z ? at.z + half : hi.z);
                    grown = 1;
                }
            }
            m_Finished = 0;
        } else {
            // This emitter itself: a live copy of the same name may run beside it.
            m_Running.Remove(pNode);
        }
        pNode = pNext;
    }

    // Moved over after the loop, so a new emitter gets its first update in the next step; clearing
    // m_Finished keeps the system alive until then.
    if (m_Pending.GetCount()) {
        m_Finished = 0;
        for (auto* pPending = m_Pending.GetHeadNode(); pPending; pPending = pPending->m_pNext) {
            ParticleEmitter& running = m_Running.AddTail(pPending->m_Data)->m_Data;
            running.m_pOwner = this;
            running.Start();
        }
        m_Pending.RemoveAll();
    }

    if (grown) {
        m_BoundsCentre = (lo + hi) * 0.5f;
        m_BoundsSize = hi - lo;
    } else {
        m_BoundsCentre = m_Position;
        m_BoundsSize = K_Vector3();
    }
    // Clears m_Emitting as well, and a culling pool releases a system on its next pass when both
    // flags agree.
    if (m_Finished) StopEmitting();
    if (const uint32_t debug = ParticleModule::GetDebugDraw()) DrawDebug(debug);
}

// Lines are given in world space under an identity matrix, while the box and sphere are placed by
// their own; the caller's matrix is put back at the end.
void ParticleSystem::DrawDebug(uint32_t switches) const {
    const K_Matrix saved = Rasterizer::GetWorldMatrix();
    const K_Matrix identity;
    Rasterizer::SetWorldMatrix(&identity);
    const K_Color red(1.0f, 0.0f, 0.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f),
        blue(0.0f, 0.0f, 1.0f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);
    const K_Color axisColours[3] = {red, green, blue};
    const K_Vector3 axes[3] = {K_Vector3(1, 0, 0), K_Vector3(0, 1, 0), K_Vector3(0, 0, 1)};
    if (switches & ParticleModule::kDebugAxes) {
        const float length = std::max(1.0f, m_CullRadius);
        for (int a = 0; a < 3; ++a)
            DrawDebugLine(m_Position, m_Position + particle_math::Rotate(axes[a] * length, m_World),
                          axisColours[a]);
    }
    if (switches & ParticleModule::kDebugPaths) {
        const float lengths[3] = {0.5f, 1.0f, 0.5f};
        for (auto* pNode = m_Running.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
            const ParticleEmitter& emitter = pNode->m_Data;
            const K_Vector3& at = emitter.m_Motion.m_WorldPosition;
            for (int a = 0; a < 3; ++a) {
                const K_Vector3 local = particle_math::Rotate(axes[a] * lengths[a],
                                                              emitter.m_Motion.m_Rotation);
                DrawDebugLine(at, at + particle_math::Rotate(local, m_World), axisColours[a]);
            }
            const std::vector<K_Vector3>& points = emitter.m_PathPoints;
            const K_Vector3 base = m_EmitterOrigin + emitter.m_LocalPosition;
            const size_t n = points.size();
            // Path mode 2 closes the loop: four points give four segments, the last joining point
            // 3 to point 0 through the modulo, against three otherwise. Testing for fewer than two
            // points first keeps n - 1 from wrapping at zero.
            const size_t segments = n < 2 ? 0 : emitter.m_Block.m_PathMode == 2 ? n : n - 1;
            for (size_t k = 0; k < segments; ++k)
                DrawDebugLine(base + particle_math::Rotate(points[k], m_World),
                              base + particle_math::Rotate(points[(k + 1) % n], m_World), white);
        }
    }
    if (switches & ParticleModule::kDebugBounds) {
        K_Matrix box;
        box.m[3][0] = m_BoundsCentre.x, box.m[3][1] = m_BoundsCentre.y, box.m[3][2] = m_BoundsCentre.z;
        Rasterizer::SetWorldMatrix(&box);
        DrawDebugBox(m_BoundsSize.x, m_BoundsSize.y, m_BoundsSize.z, green);
    }
    if (switches & ParticleModule::kDebugAxes) {
        K_Matrix at = m_World;
        at.m[3][0] = m_Position.x, at.m[3][1] = m_Position.y, at.m[3][2] = m_Position.z;
        Rasterizer::SetWorldMatrix(&at);
        DrawDebugSphere(0.5f, white, 4, 5);
    }
    Rasterizer::SetWorldMatrix(&saved);
}

// Stopped emitters stay on the running list until Update finds them without live particles. End
// actions are suppressed only when the links form a cycle, since a chain without one comes to an
// end by itself.
int ParticleSystem::StopEmitting() {
    m_Emitting = 0;
    for (auto* pNode = m_Running.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        pNode->m_Data.Stop();
    const int cycle = HasReferenceCycle();
    if (cycle) m_SuppressEndActions = 1;
    return cycle;
}

// Measures from the last Update without moving the clock, so repeated calls on a hidden system see
// a growing step: last updated at 1000, asked at 3000, scale 1 gives 2 seconds. A finite system
// with no running emitter counts as over.
int ParticleSystem::TryFinish(uint32_t now) {
    if (!m_Finite) return 0;
    const float step = now < m_LastTime ? 0.0f : float(now - m_LastTime) * 0.001f * m_TimeScale;
    int over = 1;
    for (auto* pNode = m_Running.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (!pNode->m_Data.IsWorkOver(step)) over = 0;
    if (!over) return 0;
    StopEmitting();
    return 1;
}

void ParticleSystem::Reset() {
    for (auto* pNode = m_Running.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        pNode->m_Data.RemoveParticles();
        pNode->m_Data.Stop();
    }
    m_Running.RemoveAll();
    m_Pending.RemoveAll();
    m_Emitting = 0;
    m_Finished = 1;
}

void ParticleSystem::SetCapacity(uint32_t count) {
    // The running emitters' particles live in the array replaced below, so they must be gone
    // first.
    Reset();
    m_Capacity = count ? count : 1;
    m_Particles.assign(m_Capacity, Particle());
    m_pFreeHead = m_pFreeTail = nullptr;
    m_FreeCount = 0;
    for (Particle& particle : m_Particles) {
        particle.m_pOwner = this;
        ReleaseParticle(&particle);
    }
}

void ParticleSystem::SetOrientation(const K_Quaternion& orientation) {
    m_Orientation = orientation;
    BuildMatrices();
}

// Turns +Y onto the direction; +X, for instance, gives cosine 0 and a quarter turn. A zero
// direction keeps the present orientation.
void ParticleSystem::SetDirection(const K_Vector3& direction) {
    K_Vector3 d = direction;
    d.Normalize();
    if (d == K_Vector3()) return;
    const K_Vector3 up(0.0f, 1.0f, 0.0f);
    K_Vector3 axis;
    axis.Cross(up, d);
    float cosine = DotProduct(up, d);
    // Rounding can push the cosine just past 1, where the arc cosine has no value.
    if (cosine > 1.0f) cosine = 1.0f;
    if (cosine < -1.0f) cosine = -1.0f;
    // Straight down +Y has no axis from the cross product: half a turn about z.
    if (axis.LengthSquared() < 1e-12f) axis.Set(0.0f, 0.0f, 1.0f);
    K_Quaternion q;
    q.SetAxisAngle(axis, K_AcosF(cosine));
    SetOrientation(q);
}

void ParticleSystem::SetAlpha(float alpha) {
    if (!m_AlphaEnabled) {
        m_Alpha = 1.0f;
        return;
    }
    // Written as a negation so that NaN becomes 0 too.
    if (!(alpha > 0.0f)) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    if (alpha == m_Alpha) return;
    m_Alpha = alpha;
    for (auto* pNode = m_Running.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        for (Particle* p = pNode->m_Data.GetFirstLive(); p; p = p->m_pNext) p->m_AlphaFactor = alpha;
}

// Joins at the tail, so the particle free for longest is reused first. It must already be out of
// its emitter's list, whose links are wiped here, and not yet free, or the list would link into
// itself.
void ParticleSystem::ReleaseParticle(Particle* pParticle) {
    pParticle->m_pNextFree = nullptr;
    pParticle->m_pNext = pParticle->m_pPrev = nullptr;
    pParticle->m_Remaining = 0.0f;
    if (m_pFreeTail)
        m_pFreeTail->m_pNextFree = pParticle;
    else
        m_pFreeHead = pParticle;
    m_pFreeTail = pParticle;
    ++m_FreeCount;
}

Particle* ParticleSystem::TakeFreeParticle() {
    Particle* pParticle = m_pFreeHead;
    if (!pParticle) return nullptr;
    m_pFreeHead = pParticle->m_pNextFree;
    // The last free particle was also the tail; a stale tail would make the next release link onto
    // a particle in use.
    if (!m_pFreeHead) m_pFreeTail = nullptr;
    pParticle->m_pNextFree = nullptr;
    --m_FreeCount;
    return pParticle;
}

uint32_t ParticleSystem::GetLiveCount() const {
    uint32_t count = 0;
    for (auto* pNode = m_Running.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        count += pNode->m_Data.GetLiveCount();
    return count;
}

// The caller may adjust the returned copy until the next Update moves it to the running list,
// after which the pointer is dead. With capacity 32 and two starting emitters the limit is 34.
ParticleEmitter* ParticleSystem::AddPending(const ParticleEmitter& emitter) {
    // An emitter has nothing to give without a particle: a system keeps no more emitters than
    // its particles and starting emitters, so that chains of particles starting emitters cannot
    // multiply without end.
    if (m_Running.GetCount() + m_Pending.GetCount() >= m_Capacity + m_StartingEmitters.size())
        return nullptr;
    ParticleEmitter& pending = m_Pending.AddTail(emitter)->m_Data;
    pending.m_pOwner = this;
    pending.m_Emitting = 0;
    return &pending;
}

int ParticleSystem::HasReferenceCycle() const {
    // One walk serves both loops, so what the emitters already led to is not walked again.
    particle_cycles::Walk walk;
    for (const ParticleEmitter* pEmitter : m_TriggeredEmitters)
        if (walk.FromEmitter(*pEmitter)) return 1;
    for (const ParticleType* pType : m_Types)
        if (walk.FromType(*pType)) return 1;
    return 0;
}
