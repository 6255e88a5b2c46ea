/*
 * Births particles over time for a running emitter, moves the emitter itself, and keeps the list
 * of its live particles. Start resets the clocks and the motion; until it has run, Update returns
 * at once because nothing is emitting or alive. Update then works in a fixed order: delay, events,
 * clearing by kind, motion, live particles, births. Each birth goes through Emit, which takes a
 * particle from the owner's free list, places it with SpawnOffset and steps it to the end of the
 * current step. m_PreviousMotion and m_Motion hold both ends of the step, so that Move can find
 * where the emitter stood at a birth in between.
 */
#include "effects/ParticleEmitter.h"

#include "effects/Particle.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleSystem.h"
#include "k_standard/K_Constants.h"
#include "k_standard/K_MathFunctions.h"

#include <cmath>

namespace particle_emitter {

// Angles held to 0..360 in one step, so that no rate or step keeps a loop going.
float WrapDegrees(float degrees) {
    if (degrees >= 0.0f && degrees <= 360.0f) return degrees;
    // The remainder keeps the sign of its input, so 750 gives 30 while -30 stays -30 and becomes
    // 330 on the next line.
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    // NaN is the one value unequal to itself. An infinite or NaN angle arrives here as NaN and
    // becomes 0, so it can't stick in the motion state carried from step to step.
    return wrapped == wrapped ? wrapped : 0.0f;
}

K_Vector3 Vec(const float (&v)[3]) {
    return K_Vector3(v[0], v[1], v[2]);
}

// A pulsed emitter whose accumulator ran far ahead (a step of hours) stops counting intervals
// here; what is left of the step is dropped.
constexpr uint32_t kMaxIntervalsPerUpdate = 100000;

// The smaller of an emitter's maximum and the system's capacity, as a bound for the loops that try
// births.
uint32_t Tries(uint32_t max, const ParticleSystem& owner) {
    return max < owner.m_Capacity ? max : owner.m_Capacity;
}

} // namespace particle_emitter

void ParticleEmitter::SetRate(float perSecond) {
    // Written as a negated comparison so that NaN also falls to kMinRate. The limits keep the
    // division below finite: intervals run from 0.002 to 1000 seconds.
    if (!(perSecond >= kMinRate)) perSecond = kMinRate;
    if (perSecond > kMaxRate) perSecond = kMaxRate;
    m_Block.m_Rate = perSecond;
    m_EmissionInterval = 1.0f / perSecond;
    m_Block.m_Interval = m_EmissionInterval;
}

K_Matrix ParticleEmitter::InitialRotation() const {
    return particle_math::AxisAngleDeg(particle_emitter::Vec(m_Block.m_RotationAxis),
                                       m_Block.m_RotationAngle);
}

void ParticleEmitter::Start() {
    // A second Start while emitting changes nothing; to restart, emission must first have ended.
    // Particles still alive from an earlier run stay in the list.
    if (m_Emitting) return;
    m_Emitting = 1;
    SetRate(m_Block.m_Rate);
    m_DelayElapsed = 0.0f;
    m_Age = 0.0f;
    m_Accumulator = 0.0f;
    m_PauseTimer = 0.0f;
    m_Paused = 0;
    m_SequentialPosition = 0.0f;
    m_FrameCounter = 0;
    // One flag an event, sized here; Update checks both sizes, so events added after Start do not
    // fire until the next one.
    m_EventFired.assign(m_Events.size(), 0);
    if (m_pOwner) {
        // A step of zero from a default state gives the starting place and rotation. Both ends of
        // the step are set to it, so that a birth before the first Update has a valid motion to
        // start from.
        Move(EmitterMotion(), 0.0f, m_Motion);
        m_PreviousMotion = m_Motion;
    }
}

// The particle must be in this emitter's list: a missing neighbour is taken to mean that it is the
// head or the tail. It is unlinked before the owner gets it back, and callers may not follow its
// links afterwards.
void ParticleEmitter::ReleaseLive(Particle* pParticle) {
    if (pParticle->m_pPrev)
        pParticle->m_pPrev->m_pNext = pParticle->m_pNext;
    else
        m_pLiveHead = pParticle->m_pNext;
    if (pParticle->m_pNext)
        pParticle->m_pNext->m_pPrev = pParticle->m_pPrev;
    else
        m_pLiveTail = pParticle->m_pPrev;
    --m_LiveCount;
    m_pOwner->ReleaseParticle(pParticle);
}

void ParticleEmitter::RemoveParticles() {
    while (m_pLiveHead) ReleaseLive(m_pLiveHead);
}

int ParticleEmitter::IsWorkOver(float step) {
    const uint32_t kind = m_Block.m_Kind;
    // Kind 3 has done its work as soon as it is asked; kind 1 once the coming step would reach its
    // duration. Asking also stops emission, so this is not a plain query. The other kinds never
    // report an end here.
    if (kind == 3 || (kind == 1 && m_Age + step >= m_Block.m_Duration)) {
        m_Emitting = 0;
        return 1;
    }
    return 0;
}

float ParticleEmitter::PathLength() const {
    const size_t n = m_PathPoints.size();
    if (n < 2) return 0.0f;
    float total = 0.0f;
    for (size_t k = 0; k + 1 < n; ++k) total += (m_PathPoints[k + 1] - m_PathPoints[k]).Length();
    // Mode 2 is a closed loop, so the way from the last point back to the first counts too. Points
    // (0,0,0), (3,0,0) and (3,4,0) give 7 when open and 7 + 5 = 12 when closed.
    if (m_Block.m_PathMode == 2) total += (m_PathPoints[0] - m_PathPoints[n - 1]).Length();
    return total;
}

// The point at a distance along the path: the segment holding it, or past the end the last
// segment carried on (its direction is the one the last node keeps).
void ParticleEmitter::PathPosition(float distance, uint32_t reversed, K_Vector3& position,
                                   K_Vector3& velocity) const {
    // Needs at least two points, which Move checks: with none, n - 1 would wrap round to a huge
    // count.
    const size_t n = m_PathPoints.size();
    const size_t segments = m_Block.m_PathMode == 2 ? n : n - 1;
    float start = 0.0f;
    K_Vector3 direction;
    for (size_t k = 0; k < segments; ++k) {
        const K_Vector3& a = m_PathPoints[k];
        const K_Vector3 step = m_PathPoints[(k + 1) % n] - a;
        const float length = step.Length();
        // Two equal points make a segment without a direction; the previous one is kept instead of
        // dividing by zero.
        if (length > 0.0f) direction = step / length;
        if (distance <= start + length || k + 1 == segments) {
            // With the points (0,0,0), (3,0,0) and (3,4,0), distance 5 passes the first segment
            // and lands 2 into the second, at (3,2,0). On the last segment the distance may exceed
            // its length, which carries the point on in a straight line.
            position = a + direction * (distance - start);
            velocity = direction * (reversed ? -m_Block.m_PathSpeed : m_Block.m_PathSpeed);
            return;
        }
        start += length;
    }
}

void ParticleEmitter::Move(const EmitterMotion& from, float t, EmitterMotion& out) const {
    using particle_emitter::Vec;
    using particle_emitter::WrapDegrees;
    out = from;
    K_Vector3 orbit;
    if (m_Block.m_OrbitOn && m_Block.m_OrbitRadius > 0.0f) {
        out.m_OrbitAngle = WrapDegrees(t * m_Block.m_OrbitRate + from.m_OrbitAngle);
        // The arm starts along +Y and is turned about the orbit axis, so an axis along Y leaves
        // the emitter standing still on its orbit.
        orbit = particle_math::Rotate(
            K_Vector3(0.0f, m_Block.m_OrbitRadius, 0.0f),
            particle_math::AxisAngleDeg(Vec(m_Block.m_OrbitAxis), out.m_OrbitAngle));
    }

    K_Vector3 path;
    out.m_PathVelocity = K_Vector3();
    const float total = PathLength();
    if (m_PathPoints.size() >= 2 && total > 0.0f) {
        const float speed = m_Block.m_PathSpeed;
        float d = from.m_PathDistance + t * (from.m_PathReversed ? -speed : speed);
        if (!(d == d)) d = 0.0f;
        int held = 0;
        switch (m_Block.m_PathMode) {
        case 0:
            // Mode 0 stops at the end of the path. The held flag clears the path velocity below,
            // so that particles born there don't inherit a movement that has ended.
            if (d >= total) d = total, held = 1;
            if (d < 0.0f) d = 0.0f;
            break;
        case 2:
            if (d >= total || d < 0.0f) {
                // The loop wraps both ways: on a length of 12, distance 14 becomes 2 and -3
                // becomes 9.
                d = std::fmod(d, total);
                if (d < 0.0f) d += total;
            }
            break;
        case 3:
            // Mode 3 runs back and forth by mirroring at each end. On a length of 10, distance 12
            // becomes 8 going back, and -3 becomes 3 going forward; 25 becomes -5 and then 5,
            // forward again.
            if (d > total) d = total + total - d, out.m_PathReversed = 1;
            if (d < 0.0f) d = -d, out.m_PathReversed = 0;
            if (d > total || d < 0.0f) d = d < 0.0f ? 0.0f : total; // beyond a whole way back
            break;
        // Other modes let the distance grow without end, and PathPosition carries the last segment
        // on.
        default:
            break;
        }
        out.m_PathDistance = d;
        PathPosition(d, out.m_PathReversed, path, out.m_PathVelocity);
        if (held) out.m_PathVelocity = K_Vector3();
    } else if (!m_PathPoints.empty()) {
        path = m_PathPoints[0];
    }

    const K_Vector3 origin = m_pOwner ? m_pOwner->GetEmitterOrigin() : K_Vector3();
    const K_Matrix ownerRotation = m_pOwner ? m_pOwner->GetWorldMatrix() : K_Matrix();
    // Only the orbit and path offsets are turned by the owner's matrix; m_LocalPosition is added
    // as it is.
    out.m_WorldPosition = origin + m_LocalPosition + particle_math::Rotate(orbit + path, ownerRotation);

    out.m_SpinAngle = WrapDegrees(t * m_Block.m_SpinRate + from.m_SpinAngle);
    // Built afresh from the stored angle on each call, with the whole spin angle applied once, so
    // rounding errors don't pile up in the matrix. The order is initial turn, spin, then the
    // owner's rotation.
    out.m_Rotation = InitialRotation();
    if (out.m_SpinAngle != 0.0f)
        out.m_Rotation.Multiply(particle_math::AxisAngleDeg(Vec(m_Block.m_SpinAxis), out.m_SpinAngle));
    if (m_Block.m_FollowRotation) out.m_Rotation.Multiply(ownerRotation);
    // The owner's world matrix may carry a translation; clearing it keeps m_Rotation a pure
    // rotation.
    for (int i = 0; i < 3; ++i) out.m_Rotation.m[3][i] = out.m_Rotation.m[i][3] = 0.0f;
}

void ParticleEmitter::Update(const K_Vector3& camera, float dt) {
    if (!m_pOwner || (!m_Emitting && !m_LiveCount)) return;
    if (m_DelayElapsed < m_StartDelay) {
        m_DelayElapsed += dt;
        if (m_DelayElapsed < m_StartDelay) return;
        // Only the part of the step after the delay counts. With a delay of 1.0, 0.9 elapsed and a
        // step of 0.25, the emitter goes on with 0.15. Until then neither its age nor its events
        // advance.
        dt = m_DelayElapsed - m_StartDelay;
    }
    m_Age += dt;

    if (ParticleEventHook pfnHook = ParticleHooks::GetEventHook()) {
        for (size_t i = 0; i < m_Events.size() && i < m_EventFired.size(); ++i) {
            const ParticleEvent& event = m_Events[i];
            if (m_EventFired[i] || !(event.m_Time <= m_Age)) continue;
            // Marked before the range check and the call, so an event is handled at most once per
            // Start, even when its data range is refused.
            m_EventFired[i] = 1;
            // Checked when the file was read; the owner may come from another definition.
            if (uint64_t(event.m_DataOffset) + event.m_DataSize > m_pOwner->m_EventDataSize)
                continue;
            pfnHook(m_pOwner->m_pEventData + event.m_DataOffset, event.m_DataSize, *m_pOwner);
        }
    }

    const uint32_t kind = m_Block.m_Kind;
    const float limit = m_Block.m_AccumulatorLimit;
    if (kind == 0) {
        if (!m_Emitting && dt + m_Accumulator >= m_Block.m_Duration) {
            RemoveParticles();
            return;
        }
        // The accumulator still holds what the previous step left over. Past the limit, kinds 0
        // and 2 drop their particles and go on from the limit, while kind 1 starts from zero and
        // skips the rest of the step.
        if (m_Accumulator > limit) RemoveParticles(), m_Accumulator = limit;
    } else if (kind == 1) {
        if (dt + m_Age >= m_Block.m_Duration) m_Emitting = 0;
        if (m_Accumulator > limit) {
            RemoveParticles();
            m_Accumulator = 0.0f;
            return;
        }
    } else if (kind == 2) {
        if (m_Accumulator > limit) RemoveParticles(), m_Accumulator = limit;
    }

    // Saved before Move overwrites m_Motion: Emit needs the state at the start of the step to
    // place births inside it.
    m_PreviousMotion = m_Motion;
    m_InheritedVelocity = m_pOwner->m_Velocity;
    Move(m_PreviousMotion, dt, m_Motion);

    if (kind == 3) {
        if (m_Emitting) {
            // Tries are held to what the system can hold: particles that die at birth go back
            // to the free list, and a huge maximum would otherwise keep this loop going.
            const uint32_t tries = particle_emitter::Tries(m_Block.m_MaxParticles, *m_pOwner);
            for (uint32_t i = 0; i < tries; ++i)
                if (!Emit(camera, dt)) break;
            m_Emitting = 0;
            // The new particles have already lived the whole step inside Emit, so the update loop
            // below must not step them again.
            return;
        }
        if (m_Accumulator > limit) {
            RemoveParticles();
            m_Accumulator = 0.0f;
            return;
        }
    }

    for (Particle* p = m_pLiveHead; p;) {
        // Read first, because ReleaseLive hands the particle back and its links no longer belong
        // to this list.
        Particle* pNext = p->m_pNext;
        p->Update(camera, dt);
        if (!p->IsAlive()) ReleaseLive(p);
        p = pNext;
    }

    // Births come after the loop over the live particles, so a newborn is stepped once, by Emit,
    // for just its share of the step. Without emission, the accumulator stands still.
    if (!m_Emitting) return;
    m_Accumulator += dt;
    const float interval = m_EmissionInterval;
    const uint32_t max = m_Block.m_MaxParticles;
    if (kind == 4) {
        // At most one try per place: a particle that dies at birth must not keep this going.
        const uint32_t tries = particle_emitter::Tries(max, *m_pOwner);
        for (uint32_t i = 0; i < tries && m_LiveCount < max && m_pOwner->HasFreeParticle(); ++i)
            if (!Emit(camera, 0.0f)) break;
    } else if (kind == 2) {
        uint32_t intervals = 0;
        while (m_Accumulator >= interval) {
            if (++intervals > particle_emitter::kMaxIntervalsPerUpdate) {
                m_Accumulator = 0.0f;
                break;
            }
            m_Accumulator -= interval;
            if (m_Age >= m_Block.m_Duration) {
                // Zero marks a pause not yet begun. It opens with the time already overshot plus a
                // random shift, then grows by one interval a pass. With duration 2, off time 1,
                // interval 0.5, no jitter and age 2.1, the timer goes 0.1, 0.6, 1.1; the last ends
                // the pause and sets the age back to 0.1.
                if (m_PauseTimer == 0.0f)
                    m_PauseTimer = (particle_math::Random01() - 0.5f) * m_Block.m_PulseJitter +
                                   (m_Age - m_Block.m_Duration);
                else
                    m_PauseTimer += interval;
                if (m_PauseTimer >= m_Block.m_OffTime) {
                    m_Paused = 0;
                    m_Age = m_PauseTimer - m_Block.m_OffTime;
                    m_PauseTimer = 0.0f;
                } else {
                    m_Paused = 1;
                }
            }
            m_Age += interval;
            if (!m_Paused && m_LiveCount < max) Emit(camera, m_Accumulator);
        }
    } else {
        // What remains after each subtraction is the newborn's age at the end of the step. With an
        // interval of 0.04 and 0.1 accumulated, births get 0.06 and 0.02, and the last 0.02 is
        // carried to the next step. A birth refused as too old doesn't stop the loop, since later
        // ones are younger.
        while (m_Accumulator >= interval) {
            m_Accumulator -= interval;
            // Nothing dies inside this loop: once full, the rest of the step only counts down.
            if (m_LiveCount >= max || !m_pOwner->HasFreeParticle()) {
                m_Accumulator = std::fmod(m_Accumulator, interval);
                break;
            }
            Emit(camera, m_Accumulator);
        }
    }
}

K_Vector3 ParticleEmitter::SpawnOffset(float scale) {
    using particle_math::Random01;
    using particle_math::Rotate;
    const ParticleEmitterBlock& b = m_Block;
    const int local = m_pType && m_pType->IsLocal();
    const int surface = b.m_SurfaceOnly != 0;
    const K_Matrix& rotation = m_Motion.m_Rotation;
    K_Matrix turn;
    turn.SetRotationXDeg(90.0f);
    K_Vector3 offset;
    switch (b.m_SpawnShape) {
    case 1: {
        float t;
        if (m_Sequential) {
            // Keeps the fraction of the position, with negative ones brought back into 0..1: 1.25
            // gives 0.25 and -0.25 gives 0.75.
            t = m_SequentialPosition - float(int(m_SequentialPosition));
            if (t < 0.0f) t += 1.0f;
            m_SequentialPosition = t + m_SequentialStep;
        } else {
            t = Random01();
        }
        offset = Rotate(particle_emitter::Vec(b.m_ShapeSize) * t, rotation);
        break;
    }
    case 2: {
        float c[3];
        for (float& v : c) v = Random01() - 0.5f;
        if (surface) {
            const uint32_t face = ParticleModule::GetRandom().NextBelow(6);
            // Pins one coordinate to a side of the box: face 4 sets c[1] to +0.5. Each face is as
            // likely as the others, whatever its area.
            c[face % 3] = face < 3 ? -0.5f : 0.5f;
        }
        offset.Set(c[0] * b.m_ShapeSize[0], c[1] * b.m_ShapeSize[1], c[2] * b.m_ShapeSize[2]);
        break;
    }
    case 3: {
        const float theta = Random01() * K_TWO_PI;
        // Surface births lie on the side wall only, not on the end caps. The plain random factor
        // for the others makes them denser near the axis.
        const float r = surface ? b.m_ShapeRadius : b.m_ShapeRadius * Random01();
        const float h = (Random01() - 0.5f) * b.m_ShapeHeight;
        offset.Set(K_CosF(theta) * r, K_SinF(theta) * r, h);
        if (!local) offset = Rotate(offset, rotation);
        // The cylinder is built along z; this quarter turn about x lays its height along the Y
        // axis when the emitter has no rotation. Local types skip the emitter's rotation but not
        // this turn.
        offset = Rotate(offset, turn);
        break;
    }
    case 4: {
        offset.Set(Random01() * 2.0f - 1.0f, Random01() * 2.0f - 1.0f, Random01() * 2.0f - 1.0f);
        offset.Normalize();
        const float r = surface ? b.m_ShapeRadius : Random01() * b.m_ShapeRadius;
        offset *= b.m_ShapeRadius > 0.0f ? r : 0.0f;
        break;
    }
    case 5:
    case 6: {
        if (b.m_SpawnShape == 5) {
            float a = Random01() - 0.5f;
            float c = Random01() - 0.5f;
            if (surface) {
                const uint32_t edge = ParticleModule::GetRandom().NextBelow(4);
                // Even edges pin the first coordinate and odd ones the second; edges 0 and 1 take
                // the negative side, 2 and 3 the positive.
                if (edge % 2 == 0)
                    a = edge < 2 ? -0.5f : 0.5f;
                else
                    c = edge < 2 ? -0.5f : 0.5f;
            }
            offset.Set(a * b.m_ShapeSize[0], c * b.m_ShapeSize[1], 0.0f);
        } else {
            K_Vector3 direction;
            if (m_Sequential) {
                // The position counts whole turns from +Y: a step of 0.25 places births at 0, 90,
                // 180 and 270 degrees.
                direction = Rotate(K_Vector3(0.0f, 1.0f, 0.0f),
                                   particle_math::AxisAngleDeg(K_Vector3(0.0f, 0.0f, 1.0f),
                                                               m_SequentialPosition * 360.0f));
                m_SequentialPosition += m_SequentialStep;
            } else {
                direction.Set(Random01() * 2.0f - 1.0f, Random01() * 2.0f - 1.0f, 0.0f);
                direction.Normalize();
            }
            const float r = surface ? b.m_ShapeRadius : Random01() * b.m_ShapeRadius;
            offset = direction * r;
        }
        if (!local) offset = Rotate(offset, rotation);
        // With no emitter rotation, the flat shape stays in the XY plane when the flag is set and
        // is turned into the XZ plane when it is zero.
        if (!m_KeepHorizontal) offset = Rotate(offset, turn);
        break;
    }
    default:
        break;
    }
    return offset * scale;
}

int ParticleEmitter::Emit(const K_Vector3& camera, float x) {
    using particle_math::Random01;
    // A type-less emitter has nothing to give its particles: it bears none.
    if (!m_pType || !m_pOwner) return 0;
    const ParticleType& type = *m_pType;
    // Such a particle would be over before the step ends. This and the next test come before a
    // particle is taken, so a refusal leaves nothing to give back.
    if (x >= type.m_Block.m_Lifetime) return 0;
    if (m_LiveCount >= m_Block.m_MaxParticles) return 0;
    Particle* p = m_pOwner->TakeFreeParticle();
    if (!p) return 0;
    // Added at the tail, which keeps the list in order of birth. It is linked before it is set up,
    // so that ReleaseLive can take it out again if it dies below.
    p->m_pPrev = m_pLiveTail;
    p->m_pNext = nullptr;
    if (m_pLiveTail)
        m_pLiveTail->m_pNext = p;
    else
        m_pLiveHead = p;
    m_pLiveTail = p;
    ++m_LiveCount;
    if (x < 0.0001f) x = 0.0001f;

    const ParticleSystem& owner = *m_pOwner;
    const float scale = owner.m_Scale;
    const K_Vector3 offset = SpawnOffset(scale);
    const int local = type.IsLocal();

    K_Vector3 direction;
    if (m_DirectionMode == 1 || m_DirectionMode == 2) {
        direction = m_DirectionMode == 1 ? m_LocalPosition - offset : offset - m_LocalPosition;
        if (!local) direction = particle_math::Rotate(direction, m_Motion.m_Rotation);
        direction.Normalize();
    } else {
        const float yaw =
            (m_Block.m_Yaw + (Random01() - 0.5f) * m_Block.m_YawVariance) * K_DEG_TO_RAD;
        const float pitch =
            (m_Block.m_Pitch + (Random01() - 0.5f) * m_Block.m_PitchVariance) * K_DEG_TO_RAD;
        // +Y turned about z by the yaw, then about the turned x axis by the pitch.
        const float cp = K_CosF(pitch);
        // Yaw and pitch 0 give (0,1,0); a yaw of 90 gives (-1,0,0), and a pitch of 90 gives
        // (0,0,1). A variance is the full width of the spread: yaw 10 with variance 20 covers 0 to
        // 20 degrees.
        direction.Set(-K_SinF(yaw) * cp, K_CosF(yaw) * cp, K_SinF(pitch));
    }
    // The system's scale acts on the base speed but not on the variance: scale 2, speed 3 and
    // variance 1 give 5.5 to 6.5.
    const float speed = scale * m_Block.m_Speed + (Random01() - 0.5f) * m_Block.m_SpeedVariance;
    K_Vector3 velocity = direction * speed;

    // Seconds from the start of the step to the birth, with the owner's times in milliseconds: a
    // step from 1000 to 1100 and x = 0.06 give 0.04. Moving the emitter there spreads births along
    // its way instead of bunching them at its final place.
    const float birth = float(owner.m_LastTime - owner.m_PreviousTime) * 0.001f - x;
    EmitterMotion born;
    Move(m_PreviousMotion, birth, born);
    p->m_pOwner = m_pOwner;
    p->m_pEmitter = this;
    p->m_Position = born.m_WorldPosition + offset;
    p->m_LocalPosition = offset;
    // Local types keep their velocity unrotated and inherit none. A speed of exactly 0 skips this
    // block too, so such particles don't take on the emitter's movement.
    if (!local && speed != 0.0f) {
        velocity = particle_math::Rotate(velocity, born.m_Rotation);
        if (type.m_Block.m_InheritVelocity) velocity += born.m_PathVelocity + m_InheritedVelocity;
    }
    p->m_Velocity = velocity;
    p->m_SizeFactor = scale;
    p->m_AlphaFactor = owner.m_Alpha;
    if (type.m_pUvAnim && type.m_pUvAnim->m_StartMode == 2) {
        // Successive births get successive frames, shared through the emitter's counter: with 4
        // frames they run 0, 1, 2, 3, 0.
        p->m_Uv.m_PresetFrame = m_FrameCounter;
        if (++m_FrameCounter >= type.m_pUvAnim->m_FrameCount) m_FrameCounter = 0;
    }
    p->Init(&type);
    p->m_RenderPosition = p->m_Position;
    p->Update(camera, x);
    if (!p->IsAlive()) ReleaseLive(p);
    // Also returned when the particle died in its first update, so callers that loop until a
    // refusal need a bound of their own.
    return 1;
}
