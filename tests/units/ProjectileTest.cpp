// Shots worked by hand: the launch solutions, the flight of each mode step by step, hits on
// units through their own damage, piercing, allies, resting after bounces, and the manager's
// pool, lists and sync record.
#include "UnitCombatWorld.h"

#include "k_standard/K_SineTable.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "units/ProjectileManager.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace unit_combat_world;

// A flat map of 100 x 100 at a height a test sets, with or without water over it.
class FlatWorld : public ProjectileWorldSeam {
public:
    float GetMapWidth() override { return 100.0f; }
    float GetMapHeight() override { return 100.0f; }
    // The ground has the same height at each point, so where a shot meets it follows from the
    // flight alone.
    float GetGroundHeight(float, float) override { return m_Ground; }
    // The level is written whether or not there is water; the return value tells the caller if it
    // counts.
    int GetWaterLevel(float, float, float& level) override {
        level = m_Water;
        return m_HasWater;
    }
    float m_Ground = 0.0f;
    float m_Water = 0.0f;
    int m_HasWater = 0;
};

// Stands in for sound and beam output. It keeps ids in call order and drops positions and
// projectile pointers, so a test can compare a whole list and catch an extra call as well as a
// lacking one.
class Recorder : public ProjectilePresentation {
public:
    void PlaySound(int32_t id, const K_Vector3&) override { m_Sounds.push_back(id); }
    void StartBeam(Projectile*, int32_t type) override { m_Started.push_back(type); }
    void KeepBeam(Projectile*, int32_t type) override { m_Kept.push_back(type); }
    std::vector<int32_t> m_Sounds, m_Started, m_Kept;
};

// Replaces the splash of CombatFake with a count, so a splash in these tests hurts nobody and
// leaves unit health to direct hits.
class SplashCounter : public CombatFake {
public:
    void ApplySplashDamage(const K_Vector3&, WorldObject*, Unit*, int32_t, int32_t) override {
        ++m_Splashes;
    }
    int m_Splashes = 0;
};

// The base row that the tests alter. At speed 20 and a turn of 0.1 s the shot covers 2 units a
// turn, which the turn limits of the loops below build on.
ProjectileType Arrow() {
    ProjectileType t;
    t.m_WeaponId = kBow;
    t.m_Speed = 20.0f;
    t.m_FlightMode = 4;
    t.m_Pierce = 1;
    return t;
}

class Projectiles : public CombatWorld {
protected:
    // The seams are set after the base set-up, so that the fixture's own objects are in place
    // whatever the base installs, and before any projectile is made.
    void SetUp() override {
        CombatWorld::SetUp();
        gCombatSeams.m_pCombat = &m_Splash;
        gProjectileSeams.m_pWorld = &m_World;
        gProjectileSeams.m_pPresentation = &m_Shown;
        ASSERT_EQ(gProjectileManager.Init(), 1);
    }
    // The manager shuts down while the seams still point at live members of the fixture; the seams
    // are then reset before those members are destroyed.
    void TearDown() override {
        gProjectileManager.Shutdown();
        ResetProjectileSeams();
        CombatWorld::TearDown();
    }
    // Writes the row under the id first, because creation looks the type up by id. A second call
    // with the same id replaces the row. The defaults, handle 0xFFFF with kind -1, make a shot
    // without a firer.
    Projectile* Make(const ProjectileType& type, int player = 0, uint32_t firer = 0xFFFF,
                     int32_t firerKind = -1, int32_t id = 7) {
        gProjectileManager.SetType(id, &type);
        return gProjectileManager.CreateProjectile(id, player, firer, firerKind, 0.0f);
    }
    // A game turn: the units, then the projectiles, at the new time.
    void Step() {
        // The time is read after the units' turn, so the projectiles are stepped to the same
        // moment that a test then reads from gGameTimer.
        Turn();
        gProjectileManager.UpdateTurn(gGameTimer.GetGameTime());
    }

    FlatWorld m_World;
    Recorder m_Shown;
    SplashCounter m_Splash;
};

TEST_F(Projectiles, LaunchSolutionsByModeAndGravity) {
    struct Case {
        int32_t mode;
        float gravity, speed;
        K_Vector3 point;
        K_Vector3 velocity;
    };
    // From (10, 10, 0). Gravity measures the distance on the ground, without it in 3-D; modes
    // 1 and 3 add 4.9 x gravity x t to the climb, mode 5 climbs nothing, other modes set nothing.
    const Case cases[] = {
        {3, 1.0f, 49.0f, K_Vector3(59.0f, 10.0f, 0.0f), K_Vector3(49.0f, 0.0f, 4.9f)},
        {1, 1.0f, 5.0f, K_Vector3(13.0f, 14.0f, 2.0f), K_Vector3(3.0f, 4.0f, 2.0f + 4.9f)},
        {3, 0.0f, 5.0f, K_Vector3(10.0f, 10.0f, 10.0f), K_Vector3(0.0f, 0.0f, 5.0f)},
        {4, 0.0f, 10.0f, K_Vector3(13.0f, 14.0f, 0.0f), K_Vector3(6.0f, 8.0f, 0.0f)},
        {5, 1.0f, 5.0f, K_Vector3(13.0f, 14.0f, 7.0f), K_Vector3(3.0f, 4.0f, 0.0f)},
        {7, 1.0f, 5.0f, K_Vector3(13.0f, 14.0f, 7.0f), K_Vector3(0.0f, 0.0f, 0.0f)},
    };
    // Time is distance over speed, and the velocity is the offset divided by it. Case one: 49 / 49
    // = 1 s, climb 0 / 1 + 4.9. Case three: 10 up at speed 5 takes 2 s, so climb 5. Case four:
    // offset (3, 4) has length 5, at speed 10 that is 0.5 s, so (6, 8).
    for (const Case& c : cases) {
        ProjectileType t = Arrow();
        t.m_WeaponId = -1;
        t.m_FlightMode = c.mode;
        t.m_Gravity = c.gravity;
        t.m_Speed = c.speed;
        Projectile* p = Make(t);
        ASSERT_NE(p, nullptr);
        // The target must be set before the launch, which solves for the velocity from the given
        // start to this point.
        p->SetTargetPosition(c.point);
        p->LaunchAtTarget(K_Vector3(10.0f, 10.0f, 0.0f));
        // The state is flying even for mode 7, which gets no velocity: an unhandled mode is not
        // treated as a launch without a solution.
        EXPECT_EQ(p->m_State, kProjectileFlying) << c.mode;
        EXPECT_FLOAT_EQ(p->m_Motion.x, c.velocity.x) << c.mode;
        EXPECT_FLOAT_EQ(p->m_Motion.y, c.velocity.y) << c.mode;
        EXPECT_FLOAT_EQ(p->m_Motion.z, c.velocity.z) << c.mode;
    }
}

TEST_F(Projectiles, NoSolutionImpactsAtOnce) {
    struct Case {
        float speed, gravity;
        K_Vector3 point;
    };
    // Straight above with gravity (no distance on the ground), the point itself, no speed.
    const Case cases[] = {{10.0f, 1.0f, K_Vector3(10.0f, 10.0f, 8.0f)},
                          {10.0f, 0.0f, K_Vector3(10.0f, 10.0f, 0.0f)},
                          {0.0f, 0.0f, K_Vector3(20.0f, 10.0f, 0.0f)}};
    // Each case makes the flight time unusable: the first two have a distance of 0, the third
    // divides 10 by a speed of 0.
    for (const Case& c : cases) {
        ProjectileType t = Arrow();
        t.m_FlightMode = 3;
        t.m_Speed = c.speed;
        t.m_Gravity = c.gravity;
        t.m_GroundAction[0] = -1;
        // The sound serves as the sign of an impact: no turn is stepped here, so hearing 44
        // exactly once shows that the launch call itself ran the impact and ended the shot.
        t.m_GroundSound[0] = 44;
        Projectile* p = Make(t);
        ASSERT_NE(p, nullptr);
        p->SetTargetPosition(c.point);
        m_Shown.m_Sounds.clear();
        p->LaunchAtTarget(K_Vector3(10.0f, 10.0f, 0.0f));
        EXPECT_EQ(p->IsEnded(), 1);
        EXPECT_EQ(m_Shown.m_Sounds, std::vector<int32_t>({44}));
    }
}

TEST_F(Projectiles, TheFortyNineUnitShotLandsAtTheEndOfTheTenthTurn) {
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    t.m_FlightMode = 3;
    t.m_Gravity = 1.0f;
    t.m_Speed = 49.0f;
    t.m_GroundAction[0] = 0; // sticks
    // With ground at 0 the tenth turn would end about level with it, and rounding would decide the
    // landing. The shot starts a hair below this raised ground, but the first turn lifts it to
    // (4.9 + 3.92) / 2 x 0.1 = 0.441.
    m_World.m_Ground = 0.001f; // the arc crosses it in the tenth turn only
    Projectile* p = Make(t);
    p->SetTargetPosition(K_Vector3(59.0f, 10.0f, 0.0f));
    p->LaunchAtTarget(K_Vector3(10.0f, 10.0f, 0.0f));
    // The reference: the trapezoid step of 0.1 s in the order of the flight step.
    float x = 10.0f, z = 0.0f, vx = 49.0f, vz = 0.0f / 1.0f + 4.9f * 1.0f * 1.0f;
    for (int turn = 1; turn <= 10; ++turn) {
        Step();
        const float dt = 0.1f;
        // The old climb is kept because the height moves by the mean of the speeds before and
        // after gravity; using the new speed alone would give 0.392 in the first turn instead of
        // 0.441.
        const float oldVz = vz;
        vz = vz - 9.8f * 1.0f * dt;
        x = x + vx * dt;
        z = z + (oldVz + vz) * 0.5f * dt;
        // The tenth turn is left out, as the impact decides the position then and the free-flight
        // reference no longer applies.
        if (turn < 10) {
            ASSERT_EQ(p->m_State, kProjectileFlying) << turn;
            // Compared exactly, not within a tolerance: regrouping the float arithmetic of the
            // flight step can change the last bits and fail here.
            EXPECT_EQ(p->m_Position.x, x) << turn;
            EXPECT_EQ(p->m_Position.z, z) << turn;
        }
    }
    EXPECT_EQ(p->m_State, kProjectileStuck);
    // The last turn drops about 0.441 over 4.9 units of x, so the arc crosses 0.001 roughly 0.011
    // short of 59, inside the tolerance.
    EXPECT_NEAR(p->m_HitPoint.x, 59.0f, 0.02f);
    EXPECT_EQ(p->m_GroundHits, 1);
}

// A beam starts at the launch and is kept up through every turn in the air (the presentation
// starts it again when it has ended); the turn that lands, and a type without a beam, ask nothing.
TEST_F(Projectiles, TheBeamIsKeptUpWhileInFlight) {
    for (int32_t beam : {4, -1}) {
        SCOPED_TRACE(beam);
        m_Shown.m_Started.clear();
        m_Shown.m_Kept.clear();
        ProjectileType t = Arrow();
        t.m_WeaponId = -1;
        t.m_FlightMode = 3;
        t.m_Gravity = 1.0f;
        t.m_Speed = 49.0f;
        t.m_GroundAction[0] = 0;
        t.m_Beam = beam;
        m_World.m_Ground = 0.001f; // lands in the tenth turn
        Projectile* p = Make(t);
        p->SetTargetPosition(K_Vector3(59.0f, 10.0f, 0.0f));
        p->LaunchAtTarget(K_Vector3(10.0f, 10.0f, 0.0f));
        for (int turn = 1; turn <= 10; ++turn) Step();
        ASSERT_EQ(p->m_State, kProjectileStuck);
        // Used as a vector length: one start and nine keeps (turns 1 to 9 in the air) with a beam,
        // and empty lists for type -1.
        const size_t asked = beam >= 0 ? 1 : 0;
        EXPECT_EQ(m_Shown.m_Started, std::vector<int32_t>(asked, beam));
        EXPECT_EQ(m_Shown.m_Kept, std::vector<int32_t>(9 * asked, beam));
        // A stuck projectile stays active, so it is ended and one turn is run to free it before
        // the next case.
        p->End();
        Step();
    }
}

TEST_F(Projectiles, AnArrowHurtsItsTargetThroughTakeDamage) {
    Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 30.0f, 10.0f);
    ASSERT_NE(pArcher, nullptr);
    ASSERT_NE(pTarget, nullptr);
    const int32_t before = pTarget->m_Health;
    ProjectileType t = Arrow();
    t.m_UnitSound[0] = 12;
    t.m_UnitAction[0] = 3;
    // The firer goes in as a handle with its kind, not as a pointer; the damage values checked
    // next come from the weapon row, since the type sets none.
    Projectile* p = Make(t, 0, HandleOf(pArcher), kObjectKindUnit);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->m_Attack.m_Damage, 5.0f); // the bow's
    EXPECT_EQ(p->m_Attack.m_DamageKind, 1);
    // The units stand on the slope (height x / 10); the shot flies level through the target.
    p->SetTargetPosition(K_Vector3(30.0f, 10.0f, 4.0f));
    p->LaunchAtTarget(K_Vector3(10.0f, 10.0f, 4.0f));
    // The target is 20 units away at 2 a turn, about ten turns. The limit of 15 makes a miss fail
    // the checks instead of looping forever. The pointer is still read after the slot is freed,
    // which works while no new projectile takes that slot.
    for (int i = 0; i < 15 && !p->IsEnded(); ++i) Step();
    // Health is held in 65536ths of a point, so damage 5.0 takes 5 x 65536.
    EXPECT_EQ(before - pTarget->m_Health, 5 * 65536);
    EXPECT_EQ(m_Shown.m_Sounds, std::vector<int32_t>({12}));
    // Ending on the hit also frees the slot within the same manager turn; no further step is
    // needed.
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 0u);
}

TEST_F(Projectiles, PiercingHitsThreeOfFiveOneATurnAndSparesAllies) {
    struct Case {
        int player;      // the shot's player
        int lineOwner;   // the player of the five in the line
        int hitsExpected;
    };
    // An enemy line is pierced three times; an allied one never, but by player 9, whose shots
    // spare only their firer.
    const Case cases[] = {{0, 1, 3}, {0, 0, 0}, {9, 9, 3}};
    for (const Case& c : cases) {
        std::vector<Unit*> line;
        // The five stand at x = 20, 25, 30, 35 and 40. A gap of 5 against 2 units of flight a turn
        // keeps the shot from meeting two of them in one turn.
        for (int i = 0; i < 5; ++i) line.push_back(Create(1, c.lineOwner, 20.0f + 5.0f * float(i), 50.0f));
        std::vector<int32_t> health;
        for (Unit* u : line) health.push_back(u->m_Health);
        ProjectileType t = Arrow();
        t.m_Pierce = 3;
        t.m_WeaponId = 3; // no such weapon row: nothing but the hits themselves
        t.m_UnitAction[0] = 1; // flies on
        t.m_Speed = 20.0f;
        Projectile* p = Make(t, c.player);
        ASSERT_NE(p, nullptr);
        // Launched with a given velocity, so no target is needed. Twenty turns carry the shot from
        // 12 to 52, past the last unit at 40, unless it ends sooner.
        p->Launch(K_Vector3(12.0f, 50.0f, 3.5f), K_Vector3(20.0f, 0.0f, 0.0f));
        uint32_t lastCount = 0;
        for (int i = 0; i < 20 && !p->IsEnded(); ++i) {
            Step();
            // The count may rise by one at most in a turn. It is stored after each step, including
            // the one in which the shot ends.
            EXPECT_LE(p->m_HitCount, lastCount + 1);
            lastCount = p->m_HitCount;
        }
        EXPECT_EQ(int(lastCount), c.hitsExpected) << c.player << " " << c.lineOwner;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(health[size_t(i)], line[size_t(i)]->m_Health); // no damage without weapon row
        }
        // The shot that spared its allies is still in flight here, so the pool is cleared before
        // the next case.
        gProjectileManager.Reset();
        // The next line is created on the same spots; the dead are given 30 turns to go first.
        for (Unit* u : line) u->KillOutright();
        for (int i = 0; i < 30; ++i) Turn();
    }
}

TEST_F(Projectiles, TheThirdGroundHitLaysItToRest) {
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    t.m_FlightMode = 3;
    t.m_Gravity = 1.0f;
    t.m_BottomOffset = 0.5f;
    t.m_RestAfter = 3;
    t.m_Restitution = 0.6f;
    t.m_GroundAction[0] = 1;
    t.m_GroundSound[0] = 45;
    Projectile* p = Make(t);
    p->Launch(K_Vector3(50.0f, 50.0f, 5.0f), K_Vector3(2.0f, 0.0f, -20.0f));
    // The limit guards against a shot that bounces without end; it must come to rest well inside
    // 200 turns.
    for (int i = 0; i < 200 && !p->m_AtRest; ++i) Step();
    EXPECT_EQ(p->m_AtRest, 1);
    EXPECT_EQ(p->m_GroundHits, 3);
    // The resting height is ground plus bottom offset plus 0.01, here 0.51. The sum is written in
    // that order because the comparison is exact.
    EXPECT_EQ(p->m_Position.z, 0.0f + 0.5f + 0.01f);
    // Rest is a flag beside the state: a projectile that lies still counts as flying, so code that
    // tests the state alone does not see the difference.
    EXPECT_EQ(p->m_State, kProjectileFlying);
    // The ground sound plays only while fewer than two ground hits were counted.
    EXPECT_EQ(m_Shown.m_Sounds, std::vector<int32_t>({45}));
    const K_Vector3 lying = p->m_Position;
    // One more turn must not move it, although it was launched with a sideways speed of 2.
    Step();
    EXPECT_EQ(p->m_Position.x, lying.x);
}

TEST_F(Projectiles, WaterHasNoSplashAndSoundsOnEveryImpact) {
    m_World.m_HasWater = 1;
    m_World.m_Water = 1.0f;
    ProjectileType t = Arrow();
    t.m_WeaponId = 3;
    t.m_FlightMode = 3;
    t.m_Gravity = 1.0f;
    t.m_WaterAction = 6; // floats
    t.m_WaterSound = 48;
    Projectile* p = Make(t);
    // Set by hand on the finished projectile, because weapon 3 has no row to supply a radius.
    // Without a radius, a splash count of 0 would prove nothing.
    p->m_Attack.m_SplashRadius = 4.0f;
    // By the flight step the height is 1.059 after three turns and would be 0.216 after four:
    // under the water at 1 but above the ground at 0, so the water is what stops it.
    p->Launch(K_Vector3(50.0f, 50.0f, 3.0f), K_Vector3(1.0f, 0.0f, -5.0f));
    for (int i = 0; i < 20 && p->m_State == kProjectileFlying; ++i) Step();
    EXPECT_EQ(p->m_State, kProjectileFloating);
    EXPECT_EQ(m_Splash.m_Splashes, 0);
    EXPECT_EQ(m_Shown.m_Sounds, std::vector<int32_t>({48}));
    // The vertical speed is cleared on coming to float, so gravity does not go on pulling the
    // projectile down.
    EXPECT_EQ(p->m_Motion.z, 0.0f);
}

TEST_F(Projectiles, SpinDrawsComeInTheOrderZYXThenRate) {
    ProjectileType t = Arrow();
    t.m_SpinBase[0] = 1.0f;
    t.m_SpinRange[0] = 1.0f;
    t.m_SpinRange[1] = 2.0f;
    t.m_SpinRange[2] = 4.0f;
    t.m_SpinRate = 90.0f;
    t.m_SpinRateRange = 10.0f;
    // A copy of the generator taken before the projectile is made; from the same state it yields
    // the same draws, so both sides can be compared value by value.
    K_Random reference = gProjectileRand;
    // The three calls stand in separate statements to fix their order. Swapping z and x would hand
    // each axis the other's number and, between two machines, give different spins.
    const float rz = reference.NextFloat(-0.5f, 0.5f);
    const float ry = reference.NextFloat(-0.5f, 0.5f);
    const float rx = reference.NextFloat(-0.5f, 0.5f);
    const float rate = 90.0f + reference.NextFloat(-0.5f, 0.5f) * 10.0f;
    Projectile* p = Make(t);
    // Each part is base plus draw times range; a base is set for x alone. The sum is then
    // normalised, so the ranges shape the direction of the axis and not its length.
    K_Vector3 axis(1.0f + rx * 1.0f, ry * 2.0f, rz * 4.0f);
    axis.Normalize();
    EXPECT_EQ(p->m_SpinAxis.x, axis.x);
    EXPECT_EQ(p->m_SpinAxis.y, axis.y);
    EXPECT_EQ(p->m_SpinAxis.z, axis.z);
    EXPECT_EQ(p->m_SpinRate, rate);
    // Equal next values show that the set-up drew four numbers, no more and no fewer.
    EXPECT_EQ(gProjectileRand.NextUInt32(), reference.NextUInt32());
}

// A projectile that comes to float draws its bob phase after its spin, and bobs by it: 0.25
// about 0.1 under the water level, one swing every 1.8 seconds.
TEST_F(Projectiles, TheBobPhaseIsDrawnOnTheWaterAndSetsTheHeight) {
    m_World.m_HasWater = 1;
    m_World.m_Water = 1.0f;
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    t.m_FlightMode = 3;
    t.m_Gravity = 1.0f;
    t.m_WaterAction = 6;
    t.m_ImpactFadeEnd = 100.0f;
    K_Random reference = gProjectileRand;
    // The spin is drawn even though this type sets no spin values, so the reference must pass over
    // four draws before the phase.
    for (int i = 0; i < 4; ++i) reference.NextFloat(-0.5f, 0.5f); // the spin
    Projectile* p = Make(t);
    p->Launch(K_Vector3(50.0f, 50.0f, 3.0f), K_Vector3(1.0f, 0.0f, -5.0f));
    for (int i = 0; i < 20 && p->m_State == kProjectileFlying; ++i) Step();
    ASSERT_EQ(p->m_State, kProjectileFloating);
    const int32_t phase = reference.NextInRange(0, 1800);
    EXPECT_EQ(p->m_BobPhase, phase);
    EXPECT_EQ(p->m_BobStart, gGameTimer.GetGameTime());
    EXPECT_EQ(gProjectileRand.GetDrawCount(), reference.GetDrawCount());
    for (int turn = 0; turn < 3; ++turn) {
        Step();
        const uint32_t now = gGameTimer.GetGameTime();
        // The subtraction may wrap below 0 in unsigned arithmetic; adding the present time wraps
        // it back. Doubling turns 1800 ms into 3600 tenths of a degree. With phase 600, 300 ms
        // after the start: 900 x 2 = 1800, half a swing, sine 0, height 1 - 0.1 = 0.9.
        const uint32_t at = (uint32_t(phase) - p->m_BobStart + now) % 1800;
        EXPECT_EQ(p->m_Position.z, 1.0f + 0.25f * SinTenthDegrees(int(at * 2)) - 0.1f) << "turn " << turn;
    }
    EXPECT_EQ(gProjectileRand.NextUInt32(), reference.NextUInt32()) << "bobbing drew again";
}

// Spawning on impact draws the count first, then for each new projectile its spin (as every
// set-up does), its speed, the turn of the axis it leans about and its spread, in that order.
TEST_F(Projectiles, SpawnDrawsTheCountThenEachProjectilesSpinSpeedTurnAndSpread) {
    ProjectileType child = Arrow();
    child.m_WeaponId = -1;
    // The spawned type needs its row before the impact, since the parent names it by id.
    gProjectileManager.SetType(9, &child);
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    t.m_GroundAction[0] = 5;
    t.m_SpawnedType = 9;
    t.m_SpawnCountMin = 1;
    t.m_SpawnCountMax = 4;
    t.m_SpawnSpeedMin = 5.0f;
    t.m_SpawnSpeedMax = 10.0f;
    t.m_SpawnSpread = 40;
    K_Random reference = gProjectileRand;
    for (int i = 0; i < 4; ++i) reference.NextFloat(-0.5f, 0.5f);
    Projectile* p = Make(t);
    // The shot starts 0.5 above the ground and falls at 10 a second, a full unit a turn, so it
    // strikes in the first step.
    p->Launch(K_Vector3(50.0f, 50.0f, 0.5f), K_Vector3(0.0f, 0.0f, -10.0f));
    const int32_t count = reference.NextInRange(1, 4);
    std::vector<float> speeds;
    // The draws of one projectile are finished before those of the next begin. Drawing all speeds
    // first, for example, would leave the count of draws equal but the speeds wrong.
    for (int32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) reference.NextFloat(-0.5f, 0.5f);
        speeds.push_back(reference.NextFloat(5.0f, 10.0f));
        // Initialisers in one declaration run from left to right, so the turn is drawn before the
        // spread. Both ranges include their upper end.
        const int32_t turn = reference.NextInRange(0, 360), spread = reference.NextInRange(0, 40);
        EXPECT_TRUE(turn >= 0 && turn <= 360 && spread >= 0 && spread <= 40);
    }
    Step();
    // The parent has left the list within the same turn, so the active projectiles are exactly the
    // spawned ones, in the order they were made.
    ASSERT_EQ(gProjectileManager.GetActiveCount(), uint32_t(count));
    for (uint32_t i = 0; i < uint32_t(count); ++i)
        EXPECT_NEAR(gProjectileManager.GetActive(i)->m_Motion.Length(), speeds[i], 1e-4f) << "projectile " << i;
    EXPECT_EQ(gProjectileRand.GetDrawCount(), reference.GetDrawCount());
    EXPECT_EQ(gProjectileRand.NextUInt32(), reference.NextUInt32());
}

TEST_F(Projectiles, LeavingTheMapEndsInTheSameTurnAndFreesBeforeTheNext) {
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    Projectile* p = Make(t);
    p->Launch(K_Vector3(1.0f, 50.0f, 5.0f), K_Vector3(-10.0f, 0.0f, 0.0f));
    // Taken while the projectile lives, to show afterwards that an old handle finds nothing once
    // the slot is freed.
    const uint32_t handle = p->GetHandle();
    EXPECT_EQ(gProjectileManager.GetProjectileByHandle(handle, 0), p);
    Step(); // x reaches 0 exactly: outside
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 0u);
    EXPECT_EQ(gProjectileManager.GetProjectileByHandle(handle, 0), nullptr);
}

TEST_F(Projectiles, PlayerListsAndThePoolRefuseWhenFull) {
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    gProjectileManager.SetType(7, &t);
    // One player may hold 100 projectiles; the next call is refused although the pool still has
    // 900 free slots, and another player is still served.
    for (int i = 0; i < 100; ++i) ASSERT_NE(gProjectileManager.CreateProjectile(7, 3, 0xFFFF, -1, 0.0f), nullptr);
    EXPECT_EQ(gProjectileManager.CreateProjectile(7, 3, 0xFFFF, -1, 0.0f), nullptr);
    EXPECT_NE(gProjectileManager.CreateProjectile(7, 4, 0xFFFF, -1, 0.0f), nullptr);
    for (int player : {0, 1, 2, 4, 5, 6, 7, 8, 9}) {
        // Player 4 already has one from the check above. Ten players with 100 each then fill the
        // pool of 1000.
        const int more = player == 4 ? 99 : 100;
        for (int i = 0; i < more; ++i)
            ASSERT_NE(gProjectileManager.CreateProjectile(7, player, 0xFFFF, -1, 0.0f), nullptr);
    }
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 1000u);
    EXPECT_EQ(gProjectileManager.CreateProjectile(7, 0, 0xFFFF, -1, 0.0f), nullptr);
    // No such type, or a player outside 0..9: none.
    gProjectileManager.Reset();
    EXPECT_EQ(gProjectileManager.CreateProjectile(8, 0, 0xFFFF, -1, 0.0f), nullptr);
    EXPECT_EQ(gProjectileManager.CreateProjectile(7, 10, 0xFFFF, -1, 0.0f), nullptr);
    EXPECT_EQ(gProjectileManager.CreateProjectile(7, -1, 0xFFFF, -1, 0.0f), nullptr);
}

TEST_F(Projectiles, EndedSlotsGoBehindTheFreeOnesAndResetRestartsInSlotOrder) {
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    gProjectileManager.SetType(7, &t);
    Projectile* a = gProjectileManager.CreateProjectile(7, 0, 0xFFFF, -1, 0.0f);
    Projectile* b = gProjectileManager.CreateProjectile(7, 0, 0xFFFF, -1, 0.0f);
    EXPECT_EQ(a, gProjectileManager.GetSlot(0));
    EXPECT_EQ(b, gProjectileManager.GetSlot(1));
    a->Launch(K_Vector3(50.0f, 50.0f, 5.0f), K_Vector3(1.0f, 0.0f, 0.0f));
    b->Launch(K_Vector3(50.0f, 50.0f, 5.0f), K_Vector3(1.0f, 0.0f, 0.0f));
    const uint32_t handleA = a->GetHandle();
    // End marks the projectile; the manager's next turn takes it off the active list and returns
    // its slot.
    a->End();
    Step();
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 1u);
    // Slots 0 and 1 were taken, so 2 was next. A freed slot put at the front would show 0 here.
    EXPECT_EQ(gProjectileManager.GetFreeFront(), 2u); // slot 0 went to the back
    gProjectileManager.Reset();
    EXPECT_EQ(gProjectileManager.GetFreeFront(), 0u);
    EXPECT_EQ(gProjectileManager.GetProjectileByHandle(handleA, 0), nullptr);
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 0u);
}

TEST_F(Projectiles, ImpactSpawnsAreSteppedInTheSameWalk) {
    ProjectileType child = Arrow();
    child.m_WeaponId = -1;
    gProjectileManager.SetType(9, &child);
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    t.m_FlightMode = 4;
    t.m_GroundAction[0] = 5;
    t.m_SpawnedType = 9;
    // Equal limits fix the count at two and the speed at 10, so the checks do not depend on the
    // draws.
    t.m_SpawnCountMin = t.m_SpawnCountMax = 2;
    t.m_SpawnSpeedMin = t.m_SpawnSpeedMax = 10.0f;
    t.m_SpawnSpread = 30;
    Projectile* p = Make(t);
    p->Launch(K_Vector3(50.0f, 50.0f, 0.5f), K_Vector3(0.0f, 0.0f, -10.0f));
    Step();
    ASSERT_EQ(gProjectileManager.GetActiveCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const Projectile* c = gProjectileManager.GetActive(i);
        EXPECT_EQ(c->m_TypeId, 9);
        // The spawned ones join the list while the manager walks it and are reached before the
        // walk ends, so they carry this turn's time.
        EXPECT_EQ(c->m_TurnTime, gGameTimer.GetGameTime()); // already stepped
        EXPECT_NEAR(c->m_Motion.Length(), 10.0f, 1e-4f);
    }
}

TEST_F(Projectiles, TheSyncRecordAgainstHandLaidBytes) {
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    Projectile* p = Make(t, 2, 0x4005, 0);
    p->m_Position = K_Vector3(1.0f, 2.0f, 3.0f);
    p->m_Motion = K_Vector3(-1.0f, 0.5f, 0.0f);
    p->m_State = 3;
    // Four different bytes show the byte order: the record holds 04 03 02 01, lowest first.
    p->m_StateTime = 0x01020304;
    p->m_GroundHits = 2;
    p->m_Attack.m_Damage = 2.0f;
    p->m_Attack.m_DamageKind = 4;
    p->m_BobPhase = 1799;
    uint8_t r[kProjectileSyncRecordSize];
    FillProjectileSyncRecord(*p, r);
    const uint8_t head[24] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
                              0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(r, head, 24), 0);
    const uint8_t zero[16] = {};
    // Bytes 24 to 39 hold no member and must be 0, so that no stray memory gets into the record.
    EXPECT_EQ(std::memcmp(r + 24, zero, 16), 0);
    // From offset 40: type, state, state time, player, firer handle 0x4005 and firer kind, four
    // bytes each.
    const uint8_t words[24] = {7, 0, 0, 0, 3, 0, 0, 0, 0x04, 0x03, 0x02, 0x01,
                               2, 0, 0, 0, 0x05, 0x40, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r + 40, words, 24), 0);
    EXPECT_EQ(r[72], 2);
    EXPECT_EQ(std::memcmp(r + 120, zero, 12), 0);
    const uint8_t tail[20] = {0x07, 0x07, 0, 0, 0x00, 0x00, 0x00, 0x40, 4, 0, 0, 0,
                              0, 0, 0, 0, 1, 0, 0, 0};
    // From offset 168: bob phase 1799 = 0x0707, damage 2.0, damage kind, splash radius, then the
    // two splash flags, the first of which is 1 by default. These 24 bytes end the record at 192.
    EXPECT_EQ(std::memcmp(r + 168, tail, 20), 0);
    // Stuck and floating projectiles stay out of the dump; flying ones are written as kind 3.
    Log::SetRecording(1);
    gProjectileManager.WriteSyncDump();
    EXPECT_EQ(Log::GetRecordCount(), 0u);
    p->m_State = kProjectileFlying;
    gProjectileManager.WriteSyncDump();
    ASSERT_EQ(Log::GetRecordCount(), 1u);
    uint32_t kind = 0, length = 0;
    const uint8_t* pBytes = Log::GetRecord(0, &kind, &length);
    EXPECT_EQ(kind, 3u);
    ASSERT_EQ(length, 192u);
    // Offset 44 is the state, 2 for flying.
    EXPECT_EQ(pBytes[44], 2);
}

// `kdata record dump|build projectile` as a modder runs it on a record the manager wrote: the
// lines name the members, a non-round float keeps nine digits and a NaN its bits, and the lines
// build the same 192 bytes back. Bytes the record keeps 0, and other sizes, are refused with
// the check's line.
TEST_F(Projectiles, KdataDumpsTheSyncRecordAndBuildsItBack) {
    ProjectileType t = Arrow();
    t.m_WeaponId = -1;
    Projectile* p = Make(t, 9, 0x4005, 0);
    ASSERT_NE(p, nullptr);
    p->m_Position = K_Vector3(1.0f, 2.5f, -3.0f);
    p->m_Motion = K_Vector3(0.1f, 0.0f, -9.75f);
    p->m_State = kProjectileFlying;
    p->m_StateTime = 4200;
    p->m_GroundHits = 2;
    p->m_TargetPoint = K_Vector3(40.0f, 41.0f, 0.5f);
    p->m_TurnTime = 4300;
    p->m_SpinAxis = K_Vector3(0.0f, 0.6f, 0.8f);
    p->m_Spin.w = 1.0f;
    const uint32_t nanBits = 0x7FC00001;
    // The bits are copied instead of assigned as a float, so the NaN keeps its exact payload for
    // the comparison with the hex text.
    std::memcpy(&p->m_SpinRate, &nanBits, 4);
    p->m_Attack.m_Damage = 2.0f;
    p->m_Attack.m_DamageKind = -1;
    uint8_t r[kProjectileSyncRecordSize];
    FillProjectileSyncRecord(*p, r);
    EXPECT_EQ(CheckProjectileSyncRecord(r, kProjectileSyncRecordSize, "test"), 1);
    // The length is given, since the record is full of zero bytes that would end a C string early.
    const std::string bytes(reinterpret_cast<const char*>(r), sizeof r);
    const std::string text = "Position 1 2.5 -3\n"
                             "Motion 0.100000001 0 -9.75\n"
                             "TypeId 7\n"
                             "State 2\n"
                             "StateTime 4200\n"
                             "Player 9\n"
                             "FirerHandle 16389\n"
                             "FirerKind 0\n"
                             "GroundContactTurns 0\n"
                             "ReversalCount 0\n"
                             "GroundHits 2\n"
                             "TargetPoint 40 41 0.5\n"
                             "HitOffset 0 0 0\n"
                             "HitPoint 0 0 0\n"
                             "TurnTime 4300\n"
                             "Scale 1\n"
                             "SpinAxis 0 0.600000024 0.800000012\n"
                             "Spin 1 0 0 0\n"
                             "SpinRate 0x7FC00001\n"
                             "AtRest 0\n"
                             "BobPhase 0\n"
                             "Damage 2\n"
                             "DamageKind -1\n"
                             "SplashRadius 0\n"
                             "SplashHurtsAllies 1\n"
                             "SplashNoFalloff 0\n";
    testing_support::TempDir dir;
    const std::string kdata = std::string("'") + KDATA_PATH + "' record ";
    dir.WriteFile("p.bin", bytes);
    std::string out;
    ASSERT_EQ(testing_support::RunCommand(kdata + "dump projectile '" + dir.Native("p.bin") + "'", &out), 0);
    EXPECT_EQ(out, text);
    dir.WriteFile("p.txt", text);
    ASSERT_EQ(testing_support::RunCommand(kdata + "build projectile '" + dir.Native("p.txt") + "' '" +
                                              dir.Native("back.bin") + "'",
                                          nullptr),
              0);
    EXPECT_EQ(dir.ReadFile("back.bin"), bytes);

    // One byte is set in each of the two unused stretches, 24 to 39 and 120 to 131, and the check
    // must name its offset.
    std::string gap = bytes, tail = bytes;
    gap[30] = 1;
    tail[125] = char(0x80);
    const struct {
        std::string bytes;
        const char* line;
    } kRefused[] = {{bytes + "x", "projectile record is not 192 bytes (offset 192)"},
                    {bytes.substr(0, 100), "projectile record is not 192 bytes (offset 100)"},
                    {gap, "byte the projectile record keeps 0 is not 0 (offset 30)"},
                    {tail, "byte the projectile record keeps 0 is not 0 (offset 125)"}};
    for (const auto& c : kRefused) {
        dir.WriteFile("bad.bin", c.bytes);
        // Error output is joined to the captured text, because the refusal line is searched for
        // there.
        EXPECT_EQ(testing_support::RunCommand(kdata + "dump projectile '" + dir.Native("bad.bin") + "' 2>&1", &out), 1);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    std::string missing = text;
    // Eight characters are the whole line with its newline, so the text lacks one field and is
    // otherwise well formed.
    missing.erase(missing.find("Scale 1\n"), 8);
    dir.WriteFile("missing.txt", missing);
    EXPECT_EQ(testing_support::RunCommand(kdata + "build projectile '" + dir.Native("missing.txt") + "' '" +
                                              dir.Native("x.bin") + "' 2>&1",
                                          &out),
              1);
    EXPECT_NE(out.find("missing field Scale"), std::string::npos) << out;
}

} // namespace
