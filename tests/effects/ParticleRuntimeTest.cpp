// Running particle systems: each emitter kind, spawn shapes, paths, forces, collisions through a
// stand-in hook, transformations, local and world space, orientations and the system's own
// rules (time steps, alpha, direction), against values worked out by hand; and that running
// effects draws only from the particle module's generator, never the game's streams.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "effects/BeamPool.h"
#include "effects/DebugShapes.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleRenderer.h"
#include "effects/ParticleSystem.h"
#include "effects/UvAnimation.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace particle_runtime_test {

// One starting emitter of one particle type, no forces, launched along +Y at speed 0.
struct ParticleRuntimeTest : ::testing::Test {
    // The definition points at the emitter and type members, so a test sets them up before its
    // first Run. To try another setting, a test replaces system and zeroes started and now, which
    // makes the next Run begin from the definition again.
    ParticleRuntimeTest() {
        ParticleModule::Init();
        type.m_Name = "Dot";
        type.m_Block.m_Lifetime = 5.0f;
        emitter.m_Name = "Source";
        emitter.m_Block.m_Speed = 0.0f;
        emitter.m_Block.m_MaxParticles = 100;
        emitter.m_pType = &type;
        definition.m_Name = "Test";
        definition.m_Capacity = 100;
        definition.m_StartingEmitters = {&emitter};
        definition.m_Types = {&type};
    }
    ~ParticleRuntimeTest() override {
        // The hooks are global, so they are taken out here; otherwise a hook set by one test would
        // be called in the next, perhaps after the data it writes to is gone.
        ParticleHooks::SetCollisionHook(nullptr);
        ParticleHooks::SetEventHook(nullptr);
        ParticleHooks::SetSystemHook(nullptr);
        ParticleRenderer::ClearQueue();
        ParticleModule::Shutdown();
    }
    // Starts at 0 ms and updates every stepMs up to untilMs.
    void Run(uint32_t untilMs, uint32_t stepMs = 100) {
        if (!started) {
            // An ASSERT returns from this helper alone, not from the test that called it. After a
            // failed start, started stays 0 and the test goes on with a system that has not run.
            ASSERT_EQ(system.InitFromDefinition(&definition), 1);
            system.Start(0);
            started = 1;
        }
        // Time carries over between calls: Run(500) after Run(100) takes four more steps of 100. A
        // step that would pass untilMs is not taken, so Run(2000, 33) ends at 1980.
        for (; now + stepMs <= untilMs; ) {
            now += stepMs;
            system.Update(camera, now);
            // An update queues the visible particles for drawing, and these tests don't draw.
            // Without this the queue would grow step by step and keep pointers to particles that
            // have since died.
            ParticleRenderer::ClearQueue();
        }
    }
    std::vector<Particle*> Live() {
        std::vector<Particle*> out;
        // Collects the live particles of the running emitters, in list order. The pointers are
        // good until the next update or until the system is replaced, since particles return to
        // the free list when they die.
        for (auto* pNode = system.m_Running.GetHeadNode(); pNode; pNode = pNode->m_pNext)
            for (Particle* p = pNode->m_Data.GetFirstLive(); p; p = p->m_pNext) out.push_back(p);
        return out;
    }
    Particle& Only() {
        std::vector<Particle*> live = Live();
        EXPECT_EQ(live.size(), 1u);
        // Gives the caller something to read when no particle is alive, so that a wrong count is
        // reported as a failed expectation rather than ending in a bad access. With several alive
        // the first is returned.
        static Particle s_None;
        return live.empty() ? s_None : *live[0];
    }
    ParticleType type;
    ParticleEmitter emitter;
    ParticleSystem definition;
    ParticleSystem system;
    K_Vector3 camera{0.0f, -10.0f, 0.0f};
    uint32_t now = 0;
    int started = 0;
};

TEST_F(ParticleRuntimeTest, EachEmitterKindBearsWhatItShould) {
    struct Case {
        const char* what;
        uint32_t kind;
        float rate;
        uint32_t max;
        uint32_t capacity;
        float lifetime;
        float startDelay;
        uint32_t untilMs;
        uint32_t stepMs;
        uint32_t live;
    };
    // The expected count is births less deaths, held by the emitter's maximum and by the free
    // particles. Rate 10 gives 10 after one second; after three it would be 30 but stops at 20. A
    // burst of 30 with a capacity of 10 gives 10.
    const Case cases[] = {
        // Rate 10: one a tenth of a second, up to the maximum, then one only as one dies.
        {"continuous after 1 s", 0, 10.0f, 20, 100, 5.0f, 0.0f, 1000, 100, 10},
        {"continuous held at its maximum", 0, 10.0f, 20, 100, 5.0f, 0.0f, 3000, 100, 20},
        {"continuous, lifetime 2.5: a death a place", 0, 10.0f, 20, 100, 2.5f, 0.0f, 3000, 100, 20},
        {"burst of 30", 3, 1.0f, 30, 100, 5.0f, 0.0f, 100, 100, 30},
        {"burst of 30 with 10 free", 3, 1.0f, 30, 10, 5.0f, 0.0f, 100, 100, 10},
        // Born 2 s back into a step with a lifetime of 1: none.
        {"burst whose offset passes the lifetime", 3, 1.0f, 30, 100, 1.0f, 0.0f, 2000, 2000, 0},
        {"fill of 20 with 10 free", 4, 1.0f, 20, 10, 5.0f, 0.0f, 100, 100, 10},
        {"fill of 20", 4, 1.0f, 20, 100, 5.0f, 0.0f, 100, 100, 20},
        // Timed for 2 s at rate 4 (a quarter second, exact in binary): the check looks a step
        // ahead of the age, so the seventh step (age 1.75 + 0.25) no longer emits.
        {"timed", 1, 4.0f, 100, 100, 9.0f, 0.0f, 4000, 250, 6},
        // A start delay of 1 s: an update of 1.5 s emits for 0.5 s.
        {"delayed", 0, 4.0f, 100, 100, 9.0f, 1.0f, 1500, 1500, 2},
        {"not delayed", 0, 4.0f, 100, 100, 9.0f, 0.0f, 1500, 1500, 6},
        // Rate 1000 is 500 a second: 0.1 s gives 50.
        {"rate above the limit", 0, 1000.0f, 100, 100, 9.0f, 0.0f, 100, 100, 50},
    };
    for (const Case& c : cases) {
        // Reseeded per case, so a case's result doesn't depend on how many numbers the cases
        // before it drew.
        ParticleModule::GetRandom().Seed(0);
        emitter.m_Block.m_Kind = c.kind;
        emitter.m_Block.m_Rate = c.rate;
        emitter.m_Block.m_MaxParticles = c.max;
        emitter.m_StartDelay = c.startDelay;
        definition.m_Capacity = c.capacity;
        type.m_Block.m_Lifetime = c.lifetime;
        system = ParticleSystem();
        ParticleSystem fresh;
        started = 0;
        now = 0;
        Run(c.untilMs, c.stepMs);
        EXPECT_EQ(system.GetLiveCount(), c.live) << c.what;
        // A particle is either live or free. A sum below the capacity would mean one was lost, a
        // sum above it that one sits in two lists.
        EXPECT_EQ(system.GetLiveCount() + system.GetFreeCount(), c.capacity) << c.what;
    }
}

TEST_F(ParticleRuntimeTest, RatesAreHeldToTheirLimits) {
    ParticleEmitter e;
    e.SetRate(1000.0f);
    EXPECT_EQ(e.m_Block.m_Rate, 500.0f);
    // The interval is the reciprocal of the rate after limiting: 1 / 500 = 0.002. The lower limit
    // of 0.001 likewise keeps zero and negative rates from giving an infinite or negative
    // interval.
    EXPECT_FLOAT_EQ(e.m_EmissionInterval, 0.002f);
    e.SetRate(0.0f);
    EXPECT_EQ(e.m_Block.m_Rate, 0.001f);
    e.SetRate(-5.0f);
    EXPECT_EQ(e.m_Block.m_Rate, 0.001f);
}

TEST_F(ParticleRuntimeTest, ABurstSystemFinishesWhenItsParticlesAreDead) {
    emitter.m_Block.m_Kind = 3;
    emitter.m_Block.m_MaxParticles = 5;
    type.m_Block.m_Lifetime = 1.0f;
    // The burst is born at the start of the first step and ages through it, so a lifetime of 1 s
    // has 0.1 s left at 900 ms. The next check comes at 1100 ms, clear of the exact moment of
    // death.
    Run(900);
    EXPECT_EQ(system.GetLiveCount(), 5u);
    EXPECT_EQ(system.m_Finished, 0u);
    Run(1100);
    EXPECT_EQ(system.GetLiveCount(), 0u);
    EXPECT_EQ(system.m_Finished, 1u);
    EXPECT_EQ(system.m_Emitting, 0u);
    // Finishing takes more than the last death: the spent emitter must have left the running list,
    // and its particles must be back in the free list for the full 100.
    EXPECT_EQ(system.m_Running.GetCount(), 0u);
    EXPECT_EQ(system.GetFreeCount(), 100u);
}

// Two running emitters of one name: when the second is spent, it goes, not the first.
TEST_F(ParticleRuntimeTest, ASpentEmitterGoesItselfNotItsNamesake) {
    ParticleType brief = type;
    brief.m_Block.m_Lifetime = 0.3f;
    // The copy keeps the name "Source", which is the point of the test: a removal that looked the
    // emitter up by name would find the first one and take its living particles away.
    ParticleEmitter twin = emitter;
    twin.m_pType = &brief;
    emitter.m_Block.m_Kind = 3;
    emitter.m_Block.m_MaxParticles = 2;
    twin.m_Block.m_Kind = 3;
    twin.m_Block.m_MaxParticles = 3;
    definition.m_StartingEmitters = {&emitter, &twin};
    definition.m_Types = {&type, &brief};
    Run(100);
    EXPECT_EQ(system.m_Running.GetCount(), 2u);
    Run(500);
    ASSERT_EQ(system.m_Running.GetCount(), 1u);
    const ParticleEmitter& left = system.m_Running.GetHeadNode()->m_Data;
    // At 500 ms the twin's three particles, with a lifetime of 0.3 s, are dead. The survivor is
    // told apart by its type and its count of 2, since the name says nothing.
    EXPECT_EQ(left.m_pType, &type);
    EXPECT_EQ(left.GetLiveCount(), 2u);
}

TEST_F(ParticleRuntimeTest, TimeGoesByTheSystemsClock) {
    emitter.m_Block.m_Kind = 3;
    emitter.m_Block.m_MaxParticles = 1;
    Run(100); // born 0.1 s into the step: 4.9 s left
    EXPECT_FLOAT_EQ(Only().m_Remaining, 4.9f);
    system.Update(camera, 50); // earlier than the last update: a step of 0
    EXPECT_FLOAT_EQ(Only().m_Remaining, 4.9f);
    system.m_TimeScale = 2.0f;
    // The clock followed the update back to 50 ms, so this step is 1000 ms, doubled to 2 s: 4.9 -
    // 2 = 2.9. Had it stayed at 100 ms, the step would be 1.9 s and 3.0 would remain.
    system.Update(camera, 1050); // one second at double speed
    EXPECT_NEAR(Only().m_Remaining, 2.9f, 1e-5f);
}

TEST_F(ParticleRuntimeTest, AlphaHoldsThenFades) {
    emitter.m_Block.m_Kind = 3;
    emitter.m_Block.m_MaxParticles = 1;
    type.m_Block.m_Lifetime = 2.0f;
    type.m_Block.m_StartColor = 0xFFFFFFFF;
    type.m_Block.m_EndColor = 0x00FFFFFF;
    type.m_Block.m_AlphaHold = 0.75f; // fading over the last 0.5 s
    struct Step {
        uint32_t ms;
        float alpha;
    };
    // The fade starts at 0.75 x 2 s = 1.5 s. At 1750 ms half of the fading 0.5 s is left, giving
    // 0.5; at 1900 ms 0.1 s is left, giving 0.1 / 0.5 = 0.2.
    const Step steps[] = {{100, 1.0f}, {1000, 1.0f}, {1500, 1.0f}, {1750, 0.5f}, {1900, 0.2f}};
    for (const Step& s : steps) {
        Run(s.ms, 50);
        EXPECT_NEAR(Only().m_Color.a, s.alpha, 1e-4f) << s.ms;
    }
    Run(2050, 50);
    EXPECT_EQ(system.GetLiveCount(), 0u);
}

TEST_F(ParticleRuntimeTest, SystemAlphaAndDirection) {
    emitter.m_Block.m_Kind = 3;
    emitter.m_Block.m_MaxParticles = 3;
    Run(100);
    system.SetAlpha(1.5f);
    EXPECT_EQ(system.m_Alpha, 1.0f);
    system.SetPosition(K_Vector3(5.0f, 6.0f, 7.0f));
    system.SetAlpha(0.0f);
    // Updated directly rather than through Run, which would empty the queue and make the length
    // checks meaningless.
    system.Update(camera, 200);
    EXPECT_EQ(ParticleRenderer::GetQueueLength(), 0u); // still updated, but not drawn
    EXPECT_EQ(system.GetLiveCount(), 3u);
    // With nothing drawn the bounds shrink to a point at the system's new position, instead of
    // keeping the box from before the move.
    EXPECT_EQ(system.m_BoundsCentre, K_Vector3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(system.m_BoundsSize, K_Vector3());
    system.SetAlpha(1.0f);
    system.Update(camera, 300);
    EXPECT_EQ(ParticleRenderer::GetQueueLength(), 3u);

    const K_Quaternion before = system.m_Orientation;
    // A zero vector has no direction to turn to, so the orientation must stay exactly as it was.
    system.SetDirection(K_Vector3());
    EXPECT_EQ(system.m_Orientation, before);
    struct Case {
        K_Vector3 direction;
        K_Vector3 up; // where +Y goes
    };
    // The length of the direction doesn't matter, as (0, 0, 5) shows. The last two are the special
    // cases of a turn away from +Y: straight down, where the turning axis is not determined, and
    // +Y itself, which needs no turn.
    const Case cases[] = {{{0, 0, 1}, {0, 0, 1}}, {{0, 0, 5}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 0}},
                          {{0, -1, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 1, 0}}};
    for (const Case& c : cases) {
        system.SetDirection(c.direction);
        const K_Vector3 y = particle_math::Rotate(K_Vector3(0, 1, 0), system.GetWorldMatrix());
        EXPECT_NEAR(y.x, c.up.x, 1e-5f);
        EXPECT_NEAR(y.y, c.up.y, 1e-5f);
        EXPECT_NEAR(y.z, c.up.z, 1e-5f);
    }
}

TEST_F(ParticleRuntimeTest, PathModes) {
    // (0,0,0) -> (10,0,0) -> (10,10,0): 20 long open, 34.14 closed. 25 units along:
    emitter.m_PathPoints = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    emitter.m_Block.m_PathSpeed = 1.0f;
    struct Case {
        uint32_t mode;
        K_Vector3 at;
    };
    // The closing segment runs from (10, 10) back to (0, 0). Five units along this diagonal take 5
    // / sqrt(2) = 3.54 off both coordinates, which leaves 6.46.
    const float back = 10.0f - 5.0f / std::sqrt(2.0f);
    // The open path is 20 long, so 25 units overshoot by 5. Mode 1 adds them to y and reaches 15;
    // mode 3 takes them back from the end and reaches y = 5.
    const Case cases[] = {{0, {10, 10, 0}},  // held at the last point
                          {1, {10, 15, 0}},  // carried on along the last direction
                          {2, {back, back, 0}}, // on the closing segment, 5 along
                          {3, {10, 5, 0}}};     // turned back 5 from the end
    for (const Case& c : cases) {
        ParticleSystem owner;
        ASSERT_EQ(owner.InitFromDefinition(&definition), 1);
        // A fresh copy per mode, so the distance travelled in one case doesn't carry into the
        // next.
        ParticleEmitter e = emitter;
        e.m_Block.m_PathMode = c.mode;
        e.m_pOwner = &owner;
        EmitterMotion out;
        // At a path speed of 1 a single step of 25 s covers the 25 units, passing two corners or
        // more at once.
        e.Move(EmitterMotion(), 25.0f, out);
        EXPECT_NEAR(out.m_WorldPosition.x, c.at.x, 1e-4f) << c.mode;
        EXPECT_NEAR(out.m_WorldPosition.y, c.at.y, 1e-4f) << c.mode;
        EXPECT_EQ(out.m_WorldPosition.z, 0.0f);
        if (c.mode == 0) {
            // An emitter held at the end of its path no longer moves, so it must report no path
            // velocity, although it did travel during this step.
            EXPECT_EQ(out.m_PathVelocity, K_Vector3());
        }
        if (c.mode == 3) {
            EXPECT_EQ(out.m_PathReversed, 1u);
        }
    }
}

// Every particle a shape bears lies inside it (or on its surface or edge when asked).
TEST_F(ParticleRuntimeTest, SpawnShapes) {
    struct Case {
        const char* what;
        uint32_t shape;
        uint32_t surface;
        // A plain function pointer accepts only lambdas without captures. The comparison helper is
        // therefore also kept in a static variable, which such a lambda may use without capturing
        // it.
        bool (*inside)(const K_Vector3& p);
    };
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-4f; };
    static auto s_Near = near;
    const Case cases[] = {
        {"point", 0, 0, [](const K_Vector3& p) { return p == K_Vector3(); }},
        {"line", 1, 0,
         [](const K_Vector3& p) { return p.x >= 0 && p.x <= 4 && p.y == 0 && p.z == 0; }},
        {"box", 2, 0,
         [](const K_Vector3& p) {
             return std::fabs(p.x) <= 1 && std::fabs(p.y) <= 2 && std::fabs(p.z) <= 3;
         }},
        {"box surface", 2, 1,
         [](const K_Vector3& p) {
             return std::fabs(p.x) <= 1 && std::fabs(p.y) <= 2 && std::fabs(p.z) <= 3 &&
                    (s_Near(std::fabs(p.x), 1) || s_Near(std::fabs(p.y), 2) ||
                     s_Near(std::fabs(p.z), 3));
         }},
        // Radius 1.5 and height 2 about z, turned to stand along y.
        {"cylinder", 3, 0,
         [](const K_Vector3& p) {
             return p.x * p.x + p.z * p.z <= 2.25f + 1e-4f && std::fabs(p.y) <= 1;
         }},
        {"cylinder surface", 3, 1,
         [](const K_Vector3& p) {
             return s_Near(p.x * p.x + p.z * p.z, 2.25f) && std::fabs(p.y) <= 1;
         }},
        {"sphere", 4, 0, [](const K_Vector3& p) { return p.Length() <= 1.5f + 1e-5f; }},
        {"sphere surface", 4, 1, [](const K_Vector3& p) { return s_Near(p.Length(), 1.5f); }},
        {"rectangle", 5, 0,
         [](const K_Vector3& p) { return std::fabs(p.x) <= 1 && std::fabs(p.y) <= 2 && p.z == 0; }},
        {"rectangle edge", 5, 1,
         [](const K_Vector3& p) {
             return p.z == 0 && ((s_Near(std::fabs(p.x), 1) && std::fabs(p.y) <= 2) ||
                                 (s_Near(std::fabs(p.y), 2) && std::fabs(p.x) <= 1));
         }},
        {"disc", 6, 0,
         [](const K_Vector3& p) { return p.z == 0 && p.Length() <= 1.5f + 1e-5f; }},
        {"disc edge", 6, 1, [](const K_Vector3& p) { return p.z == 0 && s_Near(p.Length(), 1.5f); }},
    };
    for (const Case& c : cases) {
        emitter.m_Block.m_Kind = 3;
        emitter.m_Block.m_MaxParticles = 60;
        emitter.m_Block.m_SpawnShape = c.shape;
        emitter.m_Block.m_SurfaceOnly = c.surface;
        // These are full extents around the centre, so 2, 4 and 6 give the limits 1, 2 and 3 in
        // the checks above.
        emitter.m_Block.m_ShapeSize[0] = 2.0f;
        emitter.m_Block.m_ShapeSize[1] = 4.0f;
        emitter.m_Block.m_ShapeSize[2] = 6.0f;
        // For the line the size is its end point from the origin, not an extent about the centre:
        // (4, 0, 0) gives x from 0 to 4 with y and z exactly 0.
        if (c.shape == 1) emitter.m_Block.m_ShapeSize[1] = emitter.m_Block.m_ShapeSize[2] = 0.0f;
        if (c.shape == 1) emitter.m_Block.m_ShapeSize[0] = 4.0f;
        emitter.m_Block.m_ShapeRadius = 1.5f;
        emitter.m_Block.m_ShapeHeight = 2.0f;
        system = ParticleSystem();
        started = 0;
        now = 0;
        // The fixture's emitter has speed 0 and the type no forces, so after the first step the
        // particles still lie where they were born and m_Position is the spawn point.
        Run(100);
        std::vector<Particle*> live = Live();
        ASSERT_EQ(live.size(), 60u) << c.what;
        // A shape that put its particles in one valid place would pass the inside check, so at
        // least one must differ from the first. The point shape is exempt.
        int spread = 0;
        for (Particle* p : live) {
            EXPECT_TRUE(c.inside(p->m_Position))
                << c.what << " " << p->m_Position.x << " " << p->m_Position.y << " "
                << p->m_Position.z;
            if (p->m_Position != live[0]->m_Position) spread = 1;
        }
        if (c.shape != 0) {
            EXPECT_TRUE(spread) << c.what; // drawn, not one place
        }
    }
    (void)near;
}

// The ground: a hit where the segment crosses z = 0, normal up, key from the test.
uint32_t g_Key = 0;
int g_Hits = 0;
int Ground(const K_Vector3& from, const K_Vector3& to, K_Vector3& hit, K_Vector3& normal,
           uint32_t& key, Particle&) {
    // A hit needs a start on or above the plane and an end strictly below it. A segment that
    // merely touches z = 0, or comes up from below, is no hit.
    if (!(from.z >= 0.0f && to.z < 0.0f)) return 0;
    // The condition above makes the divisor positive. From z = 1 to z = -3, f is 1 / 4, a quarter
    // of the way along.
    const float f = from.z / (from.z - to.z);
    hit = from + (to - from) * f;
    // Written as an exact zero, since the interpolation may leave a rounding error and the tests
    // compare the resting height without a tolerance.
    hit.z = 0.0f;
    normal.Set(0.0f, 0.0f, 1.0f);
    key = g_Key;
    ++g_Hits;
    return 1;
}

TEST_F(ParticleRuntimeTest, TheEighthBounceSticksWhereItHit) {
    ParticleHooks::SetCollisionHook(Ground);
    g_Hits = 0;
    g_Key = 0;
    emitter.m_Block.m_Kind = 3;
    emitter.m_Block.m_MaxParticles = 1;
    emitter.m_Block.m_Speed = 2.0f;
    emitter.m_Block.m_Pitch = 45.0f; // up and along +Y
    type.m_Block.m_Gravity = 1;
    type.m_Block.m_Bounce = 0.9f;
    type.m_Block.m_CollisionMode = 2;
    type.m_Block.m_Lifetime = 60.0f;
    Run(100, 100);
    Particle& p = Only();
    // One step of 10 ms per pass, for at most 20 s, which is well within the lifetime of 60 s. The
    // reference p thus stays on the same living particle, and a particle that doesn't stick fails
    // the check below instead of looping forever.
    for (int i = 0; i < 2000 && !p.m_Stuck; ++i) Run(now + 10, 10);
    ASSERT_EQ(p.m_Stuck, 1u);
    EXPECT_EQ(p.m_BounceCount, 8u);
    // The hook's own count must agree with the particle's, so no hit is counted twice and none is
    // missed.
    EXPECT_EQ(g_Hits, 8);
    EXPECT_EQ(p.m_Position.z, 0.0f);
    const K_Vector3 rest = p.m_Position;
    EXPECT_GT(rest.y, 0.0f);
    // Another second with gravity still on: a particle that was stopped but not held would start
    // falling here and call the hook again.
    Run(now + 1000, 10);
    EXPECT_EQ(p.m_Position, rest);
    EXPECT_EQ(p.m_Velocity, K_Vector3());
    EXPECT_EQ(g_Hits, 8); // a resting particle is not tested again
}

TEST_F(ParticleRuntimeTest, CollisionModesAndTransformationKeys) {
    ParticleType first, second, third;
    first.m_Name = "First";
    second.m_Name = "Second";
    third.m_Name = "Third";
    third.m_Block.m_Lifetime = 7.0f;
    // The keys name the surface. Key 2 picks its own entry; key 5 has none and falls back to the
    // entry of key 0, as the third case expects.
    type.m_Transforms = {{0, "First", &first}, {2, "Second", &second}};
    type.m_StopOnTransform = 1; // so that a turned particle rests where it hit
    struct Case {
        const char* what;
        int32_t mode;
        int32_t endAction;
        uint32_t key;
        const ParticleType* after; // null: died
        float z;
    };
    const Case cases[] = {
        {"die", 1, 0, 0, nullptr, 0.0f},
        {"die, turning by key 2", 1, 2, 2, &second, 0.0f},
        {"die, key 5 takes key 0's", 1, 2, 5, &first, 0.0f},
        {"stick", 3, 0, 0, &type, 0.0f},
        {"stick, then turn by key 2", 3, 2, 2, &second, 0.0f},
        {"ground", 4, 0, 0, &type, 0.01f},
    };
    for (const Case& c : cases) {
        ParticleHooks::SetCollisionHook(Ground);
        g_Key = c.key;
        type.m_Block.m_CollisionMode = c.mode;
        type.m_Block.m_EndAction = c.endAction;
        type.m_Block.m_Gravity = 1;
        emitter.m_Block.m_Kind = 3;
        emitter.m_Block.m_MaxParticles = 1;
        system = ParticleSystem();
        started = 0;
        now = 0;
        // Ground mode tests straight down from above: start the particle below the ground.
        definition.m_EmitterOffset = K_Vector3(0, 0, c.mode == 4 ? -1.0f : 1.0f);
        Run(100);
        Run(1000, 100);
        std::vector<Particle*> live = Live();
        // A null type marks the cases in which the particle must be gone; there is then nothing
        // left to compare, so the loop moves on.
        if (!c.after) {
            EXPECT_TRUE(live.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(live.size(), 1u) << c.what;
        EXPECT_EQ(live[0]->m_pType, c.after) << c.what;
        // The sticking cases rest at exactly the height the hook returned, while ground mode keeps
        // the particle 0.01 above it.
        EXPECT_NEAR(live[0]->m_Position.z, c.z, 1e-6f) << c.what;
    }
    definition.m_EmitterOffset = K_Vector3();
}

TEST_F(ParticleRuntimeTest, EndOfLife) {
    ParticleType next;
    next.m_Name = "Next";
    // Ten seconds outlast the run of 1.5 s, so whatever the dying particle turned into or started
    // is still there to be counted.
    next.m_Block.m_Lifetime = 10.0f;
    next.m_Block.m_StartColor = 0xFF102030;
    ParticleEmitter spawned;
    spawned.m_Name = "Spawned";
    spawned.m_Block.m_Kind = 3;
    spawned.m_Block.m_MaxParticles = 2;
    spawned.m_pType = &next;
    definition.m_TriggeredEmitters = {&spawned};
    definition.m_Types = {&type, &next};
    struct Case {
        const char* what;
        int32_t action;
        int transformTarget;
        uint32_t live;
    };
    const Case cases[] = {
        {"no action", 0, 0, 0},
        {"turn with no target", 1, 0, 0},
        {"turn", 1, 1, 1},
        {"start an emitter", 3, 0, 2},
    };
    for (const Case& c : cases) {
        type.m_Block.m_EndAction = c.action;
        type.m_Block.m_Lifetime = 1.0f;
        type.m_Transforms.clear();
        if (c.transformTarget) type.m_Transforms = {{0, "Next", &next}};
        // Set in all four cases, although only action 3 should use it. The other counts would come
        // out wrong if an end of life started the emitter regardless of its action.
        type.m_TriggeredEmitters = {{0, "Spawned", &spawned}};
        emitter.m_Block.m_Kind = 3;
        emitter.m_Block.m_MaxParticles = 1;
        system = ParticleSystem();
        started = 0;
        now = 0;
        Run(1500);
        // The first particle dies at 1 s. Turning keeps one particle under the new type, while the
        // started emitter bursts two of its own; without a usable action or target none is left.
        EXPECT_EQ(system.GetLiveCount(), c.live) << c.what;
        for (Particle* p : Live()) EXPECT_EQ(p->m_pType, &next) << c.what;
    }
}

// Particles that start at their death an emitter of their own kind, bursts of a huge maximum:
// the chain stays within the system's particles instead of multiplying every frame.
TEST_F(ParticleRuntimeTest, ChainsOfEmittersStayWithinTheSystem) {
    ParticleEmitter again;
    again.m_Name = "Again";
    again.m_Block.m_Kind = 3;
    // Fits an unsigned 32-bit count but not a signed one, and is far above the capacity, so the
    // burst has to be limited by the free particles.
    again.m_Block.m_MaxParticles = 4000000000u;
    again.m_pType = &type;
    definition.m_TriggeredEmitters = {&again};
    definition.m_Capacity = 50;
    // Shorter than the 100 ms step, so particles die within the update after their birth at the
    // latest and the chain is set off again and again.
    type.m_Block.m_Lifetime = 0.05f;
    type.m_Block.m_EndAction = 3;
    type.m_TriggeredEmitters = {{0, "Again", &again}};
    emitter.m_Block.m_Kind = 0;
    emitter.m_Block.m_Rate = 500.0f;
    for (uint32_t t = 100; t <= 3000; t += 100) {
        Run(t);
        // At most one emitter per particle of the capacity of 50, plus the starting one. Pending
        // emitters count too, or a growing backlog would go unnoticed.
        EXPECT_LE(system.m_Running.GetCount() + system.m_Pending.GetCount(), 51u) << t;
        EXPECT_EQ(system.GetLiveCount() + system.GetFreeCount(), 50u) << t;
    }
}

TEST_F(ParticleRuntimeTest, LocalParticlesFollowTheirSystem) {
    emitter.m_Block.m_Kind = 3;
    emitter.m_Block.m_MaxParticles = 1;
    emitter.m_Block.m_Speed = 1.0f; // along +Y
    for (uint32_t local = 0; local < 2; ++local) {
        type.m_Block.m_LocalSpace = local;
        system = ParticleSystem();
        started = 0;
        now = 0;
        Run(100);
        const K_Vector3 before = Only().m_Position;
        // Moved between two updates. A world-space particle keeps its x, while a local one is
        // carried along by 10; both advance by speed 1 x 0.1 s along y.
        system.SetPosition(K_Vector3(10.0f, 0.0f, 0.0f));
        Run(200);
        const K_Vector3 after = Only().m_Position;
        EXPECT_NEAR(after.x - before.x, local ? 10.0f : 0.0f, 1e-5f) << local;
        EXPECT_NEAR(after.y - before.y, 0.1f, 1e-5f) << local;
    }
}

TEST_F(ParticleRuntimeTest, OrientationsFollowMotion) {
    emitter.m_Block.m_Kind = 3;
    emitter.m_Block.m_MaxParticles = 1;
    emitter.m_Block.m_Speed = 1.0f;
    emitter.m_Block.m_Yaw = -90.0f; // +Y turned to +X
    struct Case {
        int32_t mode;
        uint32_t reverse;
        float angle;
    };
    // The motion is along +X, a turn of -90 degrees from +Y. Reversing the direction adds half a
    // turn and gives 90.
    const Case cases[] = {{12, 0, -90.0f}, {12, 1, 90.0f}, {11, 0, -90.0f}, {11, 1, 90.0f}};
    for (const Case& c : cases) {
        type.m_Block.m_OrientationMode = c.mode;
        type.m_Extension.m_ReverseDirection = c.reverse;
        system = ParticleSystem();
        started = 0;
        now = 0;
        Run(300);
        EXPECT_NEAR(Only().m_Angle, c.angle, 1e-3f) << c.mode << " " << c.reverse;
    }
    // Mode 12 with no motion ever: the angle stays as it was born, a number.
    emitter.m_Block.m_Speed = 0.0f;
    type.m_Block.m_OrientationMode = 12;
    system = ParticleSystem();
    started = 0;
    now = 0;
    Run(300);
    EXPECT_EQ(Only().m_Angle, 0.0f);
}

std::vector<std::string>* g_pEvents = nullptr;
void RecordEvent(const uint8_t* pData, uint32_t size, ParticleSystem&) {
    // The data is bytes with a size and no terminator, so the string is built from both.
    g_pEvents->push_back(std::string(reinterpret_cast<const char*>(pData), size));
}

TEST_F(ParticleRuntimeTest, EventsFireOnceAtTheirTime) {
    std::vector<std::string> events;
    g_pEvents = &events;
    ParticleHooks::SetEventHook(RecordEvent);
    static const uint8_t kData[] = {'a', 'b', 'c', 'd'};
    definition.m_pEventData = kData;
    definition.m_EventDataSize = 4;
    // The fields are time, offset, size and name: the first event takes 2 bytes from offset 1,
    // "bc", and the second all 4 from the start, "abcd".
    emitter.m_Events = {{0.25f, 1, 2, "Early"}, {1.0f, 0, 4, "Late"}};
    Run(200);
    EXPECT_TRUE(events.empty());
    // The step from 200 to 300 ms passes 0.25 s without landing on it, so the event must fire on
    // being passed rather than on an exact match.
    Run(300);
    EXPECT_EQ(events, std::vector<std::string>{"bc"});
    // Seventeen more updates follow with the first event's time long past; "bc" appearing once
    // shows that a fired event is not repeated.
    Run(2000);
    EXPECT_EQ(events, (std::vector<std::string>{"bc", "abcd"}));
    definition.m_pEventData = nullptr;
    g_pEvents = nullptr;
}

TEST_F(ParticleRuntimeTest, TheSameSeedGivesTheSameEffect) {
    emitter.m_Block.m_Kind = 0;
    emitter.m_Block.m_Rate = 50.0f;
    emitter.m_Block.m_SpawnShape = 4;
    emitter.m_Block.m_ShapeRadius = 1.0f;
    emitter.m_Block.m_Speed = 2.0f;
    emitter.m_Block.m_SpeedVariance = 1.0f;
    emitter.m_Block.m_YawVariance = 360.0f;
    type.m_Block.m_LifetimeVariance = 1.0f;
    std::vector<float> first;
    for (int run = 0; run < 2; ++run) {
        // The generator belongs to the module and outlives the system, so replacing the system is
        // not enough: without the same seed the second run would continue where the first stopped.
        ParticleModule::GetRandom().Seed(0);
        system = ParticleSystem();
        started = 0;
        now = 0;
        Run(2000, 33);
        std::vector<float> values;
        for (Particle* p : Live())
            values.insert(values.end(), {p->m_Position.x, p->m_Position.y, p->m_Remaining});
        // The first run is compared with itself and passes trivially; the second is the real
        // check. Exact equality is meant, since the same numbers must go through the same
        // arithmetic.
        if (run == 0) first = values;
        EXPECT_EQ(values, first);
    }
    // Guards against two equal but empty runs. Three values are kept per particle, and 1.98 s at
    // rate 50 gives about 99 births, none of which reaches its end of life by then.
    EXPECT_GT(first.size(), 90u);
}

// Effects are presentation: running and drawing them (particles, UV animations starting on a
// random frame, beams, debug shapes) leaves every game stream where it was.
TEST_F(ParticleRuntimeTest, EffectsNeverDrawFromTheGamesStreams) {
    // The fixture starts the particle module without a rasterizer, but beams and debug shapes are
    // culled and drawn here, so this test sets one up with a camera and takes it down itself.
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    Rasterizer::SetPerspective(nullptr, 1.2f, 4.0f / 3.0f, 1.0f, 1000.0f);
    const K_Vector3 eye(0, -10, 0), target(0, 0, 0), up(0, 0, 1);
    Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
    Rasterizer::UpdateViewVolume();
    BeamType beamType;
    beamType.m_Sides = 5;
    BeamPool beams;
    ASSERT_EQ(beams.Init(&beamType, 1), 1);
    Beam* pBeam = beams.AddBeam(0, K_Vector3(), nullptr, nullptr, 0, -1.0f);
    game_globals::BuildRand();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    // Seeding comes before the counts are read, so that it can't be mistaken for a draw made by
    // the effects.
    SeedRandomStreams(77);
    K_Random* streams[] = {&gRand,          &gInitRand,   &gAIRand,         &gBuildingRand,
                           &gMiscRand,      &gHorseRand,  &gObjectRand,     &gProjectileRand,
                           &gUnitRand,      &gWeatherRand, &gMagicRand,     &gModelRand,
                           &gModelDisplayRand};
    uint32_t counts[13];
    // Comparing the number of draws catches a draw whose result was thrown away, and needs no
    // knowledge of the values.
    for (int s = 0; s < 13; ++s) counts[s] = streams[s]->GetDrawCount();

    emitter.m_Block.m_Rate = 100.0f;
    emitter.m_Block.m_SpawnShape = 2;
    emitter.m_Block.m_YawVariance = 90.0f;
    emitter.m_Block.m_Speed = 1.0f;
    type.m_Block.m_OrientationMode = 3;
    type.m_Block.m_Gravity = 1;
    UvAnimDesc desc;
    desc.m_FrameCount = 4;
    desc.m_SecondsPerFrame = 0.1f;
    desc.m_StartMode = 1; // a random first frame
    type.m_pUvAnim = &desc;
    UvAnimation picture;
    picture.m_pDesc = &desc;
    ParticleHooks::SetCollisionHook(Ground);
    type.m_Block.m_CollisionMode = 2;
    // Irregular frame times for a minute.
    uint32_t t = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        // Steps run from 7 to 47 ms, because the added remainder lies between 0 and 40. They vary
        // from frame to frame but are the same in every run.
        t += 7 + uint32_t(frame * 13 % 41);
        // The step is the whole distance from the last time, so Run makes exactly one update per
        // frame.
        Run(t, t - now);
        // Restarting the picture is what draws a random first frame; with 2000 frames this happens
        // 40 times.
        if (frame % 50 == 0) picture.Start(t);
        picture.Update(t);
        if (frame % 3 == 0) {
            // Extend returns the new head, and the next segment must be added to that one, so the
            // pointer is replaced.
            pBeam = pBeam->Extend(K_Vector3(float(frame % 7), float(frame % 5), 0), uint32_t(frame));
            beams.Update(t);
        }
        beams.Cull();
        beams.Render();
        DrawDebugBox(1.0f, 2.0f, 3.0f, K_Color(1.0f, 0.0f, 0.0f, 1.0f));
        DrawDebugSphere(1.0f, K_Color(0.0f, 1.0f, 0.0f, 1.0f), 4, 5);
    }
    // Shows that the effects did use random numbers. Without these two checks, unchanged game
    // streams would prove nothing if the effects had drawn none at all.
    EXPECT_GT(UvAnimation::GetRandom().GetDrawCount(), 0u);
    EXPECT_GT(ParticleModule::GetRandom().GetDrawCount(), 1000u);
    for (int s = 0; s < 13; ++s) EXPECT_EQ(streams[s]->GetDrawCount(), counts[s]) << s;
    // The description is local to this test, while the type lives on in the fixture until its
    // destructor has run.
    type.m_pUvAnim = nullptr;
    // The logged streams go in the reverse of their building order, before the plain ones that
    // were built first. The beams and the queue are then cleared while the rasterizer is still up.
    for (int s = kLoggedRandomStreamCount - 1; s >= 0; --s) game_globals::DestroyLoggedRand(s);
    game_globals::DestroyRand();
    beams.Free();
    ParticleRenderer::ClearQueue();
    Rasterizer::Shutdown();
}

} // namespace particle_runtime_test

namespace particle_runtime_test {

struct DebugLines {
    std::vector<std::vector<DebugLineVertex>> lists; // one per line-list call
    uint32_t strips = 0;
};
DebugLines* g_Lines = nullptr;

RasterResult RecordDebugLines(const void* vertices, uint32_t count, uint32_t) {
    const auto* p = static_cast<const DebugLineVertex*>(vertices);
    // The count is of lines, so there are twice as many vertices. They are copied, because the
    // drawing code need not keep its buffer after the call.
    g_Lines->lists.emplace_back(p, p + 2 * count);
    return kRasterOk;
}
RasterResult RecordDebugStrip(const void*, uint32_t, uint32_t) {
    // The number of strips in a sphere depends on how finely it is drawn, so the tests ask only
    // whether there were some.
    ++g_Lines->strips;
    return kRasterOk;
}

// The module's switches draw, per updated system, its axes and marker sphere, each emitter's
// axes and path (closed when it loops), and the particles' box; off, nothing is drawn.
TEST_F(ParticleRuntimeTest, DebugDrawingFollowsTheModulesSwitches) {
    // The whole table is saved, since both line slots are replaced and put back together at the
    // end.
    const RasterizerSlots saved = RasterizerFuncTable;
    DebugLines lines;
    g_Lines = &lines;
    RasterizerFuncTable.DrawLineList = RecordDebugLines;
    RasterizerFuncTable.DrawLineStrip = RecordDebugStrip;
    // Mode 2 closes the path, so three points give three segments instead of two.
    emitter.m_Block.m_PathMode = 2;
    emitter.m_PathPoints = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
    definition.m_CullRadius = 3.0f;
    Run(0); // started, not yet updated
    system.SetPosition(K_Vector3(1, 2, 3));
    struct Case {
        uint32_t switches;
        size_t lineCalls;
        bool sphere;
    };
    // The switches add up independently: 3 calls for the system's axes, 6 for the emitter's axes
    // and path, 1 for the box, so 10 together. The marker sphere comes with the axes switch and
    // arrives as strips.
    const Case cases[] = {
        {0, 0, false},
        {ParticleModule::kDebugAxes, 3, true},
        {ParticleModule::kDebugPaths, 3 + 3, false}, // three axes, a closed three-point path
        {ParticleModule::kDebugBounds, 1, false},
        {ParticleModule::kDebugAxes | ParticleModule::kDebugPaths | ParticleModule::kDebugBounds,
         3 + 6 + 1, true},
    };
    for (const Case& c : cases) {
        ParticleModule::SetDebugDraw(c.switches);
        lines = DebugLines();
        // Exactly one update per case, into an emptied record, so the counts are those of a single
        // drawing of the one system.
        Run(now + 100);
        EXPECT_EQ(lines.lists.size(), c.lineCalls) << c.switches;
        EXPECT_EQ(lines.strips != 0, c.sphere) << c.switches;
    }
    // The system's first axis: red, from its position, culling radius long.
    ParticleModule::SetDebugDraw(ParticleModule::kDebugAxes);
    lines = DebugLines();
    Run(now + 100);
    ASSERT_EQ(lines.lists.size(), 3u);
    const std::vector<DebugLineVertex>& x = lines.lists[0];
    ASSERT_EQ(x.size(), 2u);
    EXPECT_FLOAT_EQ(x[0].x, 1.0f);
    // The system stands at x = 1 and the culling radius is 3, so the axis ends at 4. The z of 3 is
    // the system's own and must not change along this axis.
    EXPECT_FLOAT_EQ(x[1].x, 4.0f);
    EXPECT_FLOAT_EQ(x[1].z, 3.0f);
    EXPECT_EQ(x[0].color, K_Color(1.0f, 0.0f, 0.0f, 1.0f).packed);
    // A looping path's last segment comes back to its first point.
    ParticleModule::SetDebugDraw(ParticleModule::kDebugPaths);
    lines = DebugLines();
    Run(now + 100);
    ASSERT_EQ(lines.lists.size(), 6u);
    // The first three lists are the emitter's axes, so the path's segments are lists 3 to 5: the
    // end of the last must meet the start of the first.
    EXPECT_FLOAT_EQ(lines.lists[5][1].x, lines.lists[3][0].x);
    EXPECT_FLOAT_EQ(lines.lists[5][1].y, lines.lists[3][0].y);
    // The switches belong to the module rather than the system, so they are turned off before the
    // recorders and their target go away; a later update would otherwise still try to draw.
    ParticleModule::SetDebugDraw(0);
    RasterizerFuncTable = saved;
    g_Lines = nullptr;
}

} // namespace particle_runtime_test
