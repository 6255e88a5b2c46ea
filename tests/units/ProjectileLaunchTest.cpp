// The launch commands of the attack animations: an archer's command 18 fires its bow's
// projectile at its target, which the flight then hurts; 23 fires a given type; the same
// battle runs the same way twice, and a battle of archers, splitting shots, gear and auras on
// both sides the same way under any local state.
#include "UnitCombatWorld.h"

#include "support/QuietAbilityRow.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "world/GameLog.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace unit_combat_world;

constexpr int32_t kArrowType = 7;
constexpr int32_t kSeekingGear = 3;    // the archer's gear: its ability waits for the shots
constexpr int32_t kSeekingAbility = 8; // 3.0 damage of kind 1 on the enemy the shot hit
constexpr int32_t kHasteAura = 9;      // allies within 6 walk a quarter faster
constexpr int32_t kSplitterType = 12;  // a shell that bursts into two or three arrows

class LevelGround : public ProjectileWorldSeam {
public:
    float GetMapWidth() override { return 100.0f; }
    float GetMapHeight() override { return 100.0f; }
    // Height depends on x alone: 0 at x = 10 and 1.5 at x = 25.
    float GetGroundHeight(float x, float) override { return x / 10.0f - 1.0f; } // under the slope
};

class Launches : public CombatWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        CombatWorld::AddData(writer, units);
        Data_Weapons bow = WeaponRow(kBow, 5.0f, 3.0f, 20.0f, 1);
        // Ties the bow to the arrow, while the arrow's m_Weapon points back to the bow. Command 18
        // follows the first link, and the 5.0 damage expected by the tests is the bow's.
        bow.m_Projectile = kArrowType;
        std::vector<Data_Weapons> weapons = {WeaponRow(kSword, 10.0f, 0.0f, 1.0f, 0), bow};
        writer.SetTableRows(kDat_Weapons, weapons);
        // The row starts zeroed, and 0 could be read as a real id, so each reference the arrow
        // does not use is set to -1 below.
        Data_Projectiles arrow{};
        arrow.m_Id = kArrowType;
        arrow.m_Weapon = kBow;
        arrow.m_Speed = 20.0f;
        arrow.m_FlightModel = 4;
        arrow.m_Lifetime = 3.0f;
        for (int32_t& action : arrow.m_ImpactAction) action = -1; // every impact ends it
        arrow.m_Pierce = 1;
        for (int32_t& e : arrow.m_ImpactEffect) e = -1;
        for (int32_t& s : arrow.m_ImpactSound) s = -1;
        arrow.m_LaunchEffect = arrow.m_LaunchSound = arrow.m_MissEffect = arrow.m_MissSound = -1;
        arrow.m_TrailEffect = arrow.m_TrailBeam = arrow.m_SecondaryProjectile = arrow.m_SpawnedProjectile = -1;
        arrow.m_ImpactDecal = -1;
        std::vector<Data_Projectiles> projectiles = {arrow};
        writer.SetTableRows(kDat_Projectiles, projectiles);
        Data_Abilities seeking{};
        seeking.m_Id = kSeekingAbility;
        seeking.m_AbilityKind = 11;
        seeking.m_Targeting = seeking.m_TypeFilter0 = seeking.m_Duration = -1;
        seeking.m_MagicObjectLimit = seeking.m_Effect = seeking.m_TargetEffect = -1;
        seeking.m_OwnerAnimation = seeking.m_HorseAnimation = -1;
        seeking.m_StanceReplacement = seeking.m_AttackReplacement = seeking.m_GroupOff = -1;
        seeking.m_GivesGearKind = seeking.m_GrantsAbility = seeking.m_MagicObjectType = -1;
        seeking.m_Weapon = seeking.m_SummonType = seeking.m_MaterialSet = -1;
        // At 100 percent the ability cannot fail by chance, so the tests can expect an exact
        // damage sum.
        seeking.m_ChancePercent = 100;
        seeking.m_AffectsEnemies = 1;
        seeking.m_StrikeDamageKind1Flag = 1;
        seeking.m_StrikeDamageKind1 = 3.0f;
        // Starts from the quiet row and switches on just what the aura needs, here a speed factor
        // of 1.25 for allied units within 6.
        Data_Abilities haste = testing_support::QuietAbilityRow(kHasteAura);
        haste.m_StaysOn = 1;
        haste.m_GathersTargets = 1;
        haste.m_Radius = 6;
        haste.m_StaysWithoutTargets = 1;
        haste.m_AffectsUnits = 1;
        haste.m_AffectsAllies = 1;
        haste.m_SpeedFlag = 1;
        haste.m_SpeedFactor = 1.25f;
        std::vector<Data_Abilities> abilities = {seeking, haste};
        writer.SetTableRows(kDat_Abilities, abilities);
        Data_RiziruGear gear{};
        gear.m_Id = kSeekingGear;
        gear.m_Ability = kSeekingAbility;
        gear.m_UnitType = 30;
        std::vector<Data_RiziruGear> gearRows = {gear};
        writer.SetTableRows(kDat_RiziruGear, gearRows);
        // Changes the caller's rows in place. Unit type 30, the archer, must list the gear in a
        // slot, matching the m_UnitType of the gear row.
        for (Data_Units& u : units)
            if (u.m_Id == 30) u.m_RiziruGear[0] = kSeekingGear;
    }
    void SetUp() override {
        CombatWorld::SetUp();
        // The seam is global and points into this fixture, so TearDown resets it before the
        // fixture goes away.
        gProjectileSeams.m_pWorld = &m_Ground;
        ASSERT_EQ(gProjectileManager.Init(), 1);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the manager stops while its seam and the combat world still
        // exist.
        gProjectileManager.Shutdown();
        ResetProjectileSeams();
        CombatWorld::TearDown();
    }
    // Packs the words into a script record, low byte first, so 18 becomes 12 00 00 00 in hex.
    // Command 18 is followed by launch mode and bone, command 23 by projectile type, mode and
    // bone; 0xFFFFFFFF stands for no bone.
    static int Command(Unit* pUnit, std::vector<uint32_t> words) {
        std::vector<uint8_t> bytes;
        for (uint32_t w : words)
            for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(w >> (8 * b)));
        return ToolScript::Execute(bytes.data(), uint32_t(bytes.size()), pUnit);
    }
    void Aim(Unit* pArcher, Unit* pTarget) {
        pArcher->m_AttackTargetKind = 0;
        // Stores a handle, not a pointer, so the target is looked up again when the command runs.
        pArcher->m_AttackTarget = HandleOf(pTarget);
    }
    // The projectiles move after the units and are given the time as it stands after the turn.
    // Tests that need a flight must use this, since Turn alone does not call the projectile
    // manager here.
    void Step() {
        Turn();
        gProjectileManager.UpdateTurn(gGameTimer.GetGameTime());
    }
    // Three volleys of command 18 a second apart; the target's health after each turn.
    std::vector<int32_t> Battle(uint32_t seed) {
        SeedRandomStreams(seed);
        Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
        Unit* pTarget = Create(1, 1, 28.0f, 12.0f);
        Aim(pArcher, pTarget);
        std::vector<int32_t> health;
        for (int turn = 0; turn < 30; ++turn) {
            if (turn % 10 == 0) Command(pArcher, {18, 0, 0xFFFFFFFF});
            Step();
            health.push_back(pTarget->m_Health);
        }
        // The draw count rides along as the 31st element, so two battles with equal health but a
        // different number of random draws still compare unequal.
        health.push_back(int32_t(gProjectileRand.GetDrawCount()));
        // Leaves a clean field for the next battle: both units are killed, 30 turns pass for them
        // to go, and projectiles still in flight are dropped.
        pArcher->KillOutright();
        pTarget->KillOutright();
        for (int i = 0; i < 30; ++i) Step();
        gProjectileManager.Reset();
        return health;
    }
    LevelGround m_Ground;
};

TEST_F(Launches, CommandEighteenFiresTheBowAndTheArrowHurts) {
    Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 25.0f, 10.0f);
    Aim(pArcher, pTarget);
    const int32_t before = pTarget->m_Health;
    EXPECT_EQ(Command(pArcher, {18, 0, 0xFFFFFFFF}), 1);
    ASSERT_EQ(gProjectileManager.GetActiveCount(), 1u);
    const Projectile* p = gProjectileManager.GetActive(0);
    EXPECT_EQ(p->m_TypeId, kArrowType);
    EXPECT_EQ(p->m_FirerHandle, HandleOf(pArcher));
    EXPECT_EQ(p->m_Player, 0);
    // Stops as soon as the arrow has ended; 15 turns is the limit if it never does.
    for (int i = 0; i < 15 && gProjectileManager.GetActiveCount(); ++i) Step();
    // Health is fixed point with 65536 to the point, so 5 points are 327680.
    EXPECT_EQ(before - pTarget->m_Health, 5 * 65536);
}

// The archer's switched-on gear takes the arrow as its pending shot and fires at the unit it
// hits when it ends: the arrow's 5.0 and the gear's 3.0.
TEST_F(Launches, AGearWaitingForTheShotFiresAtWhatItHits) {
    // The ability manager comes up before the gear manager and goes down after it, because a gear
    // holds a pointer to its ability.
    magic_ability_globals::BuildMagicAbilityManager();
    ASSERT_EQ(gMagicAbilityManager.Init(), 1);
    riziru_gear_globals::BuildRiziruGearManager();
    ASSERT_EQ(gRiziruGearManager.Init(), 1);
    Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 25.0f, 10.0f);
    pArcher->EquipRiziruGear(kSeekingGear);
    ASSERT_NE(pArcher->m_pRiziruGear, nullptr);
    pArcher->m_pRiziruGear->Activate();
    pArcher->SetRiziruGearOn(1);
    MagicAbility* pAbility = pArcher->m_pRiziruGear->m_pAbility;
    ASSERT_EQ(pAbility->IsActive(), 1);
    Aim(pArcher, pTarget);
    const int32_t before = pTarget->m_Health;
    EXPECT_EQ(Command(pArcher, {18, 0, 0xFFFFFFFF}), 1);
    ASSERT_EQ(gProjectileManager.GetActiveCount(), 1u);
    // The ability remembers the arrow by handle from the moment of launch. The link is expected
    // back at -1 once the arrow has ended.
    EXPECT_EQ(pAbility->m_TrackedProjectile, int32_t(gProjectileManager.GetActive(0)->GetHandle()));
    for (int i = 0; i < 15 && gProjectileManager.GetActiveCount(); ++i) Step();
    EXPECT_EQ(before - pTarget->m_Health, 8 * 65536);
    EXPECT_EQ(pAbility->m_TrackedProjectile, -1);
    // The units go first, while the managers of the gear and ability that the archer points to are
    // still running.
    gUnitManager.Reset();
    gRiziruGearManager.Shutdown();
    riziru_gear_globals::DestroyRiziruGearManager();
    gMagicAbilityManager.Shutdown();
    magic_ability_globals::DestroyMagicAbilityManager();
    ResetAbilitySeams();
}

TEST_F(Launches, NothingIsFiredWithoutAProjectileOrALaunchPoint) {
    Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 25.0f, 10.0f);
    Aim(pArcher, pTarget);
    struct Case {
        std::vector<uint32_t> record;
    };
    // 19 uses the sword, which has no projectile; mode 2 has no launch point; mode 1 needs an
    // existing bone; 23 of a type outside the table.
    const Case cases[] = {{{19, 0, 0xFFFFFFFF}}, {{18, 2, 0xFFFFFFFF}}, {{18, 1, 40}},
                          {{23, 200, 0, 0xFFFFFFFF}}};
    for (const Case& c : cases) {
        // The command reports 1 even when nothing is launched, so only the projectile count tells
        // the cases apart.
        EXPECT_EQ(Command(pArcher, c.record), 1);
        EXPECT_EQ(gProjectileManager.GetActiveCount(), 0u) << c.record[0];
    }
    // The counterpart to the last case: the same command with a type from the table does launch,
    // so the zeros above are not due to the archer or its aim.
    EXPECT_EQ(Command(pArcher, {23, uint32_t(kArrowType), 0, 0xFFFFFFFF}), 1);
    EXPECT_EQ(gProjectileManager.GetActiveCount(), 1u);
}

// Command 18's aim draws round the set-up's spin: at a ground point the point's offset first
// (x, y, each within 0.5), then the spin, then the spread (x, y, within 0.5 again); at a standing
// unit only the spread, which a unit's spread of 0 leaves where it was.
TEST_F(Launches, AimOffsetsAreDrawnBeforeAndAfterTheSpin) {
    Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
    Unit* pTarget = Create(1, 1, 22.0f, 14.0f);
    struct Case {
        const char* name;
        bool atGround;
    };
    for (const Case& c : {Case{"ground point", true}, Case{"standing unit", false}}) {
        // The height matches the ground there: 20 / 10 - 1 = 1.
        const K_Vector3 ground(20.0f, 12.0f, 1.0f);
        if (c.atGround) {
            pArcher->m_AttackTargetKind = 0;
            // With no target handle the shot has to use m_AttackTargetPoint.
            pArcher->m_AttackTarget = kNoHandle;
            pArcher->m_AttackTargetPoint = ground;
        } else {
            Aim(pArcher, pTarget);
        }
        // A copy of the generator, taken before the command, foretells the same numbers without
        // advancing the real stream.
        K_Random reference = gProjectileRand;
        K_Vector3 point = c.atGround ? ground : pTarget->m_Position;
        const float spread = c.atGround ? 0.5f : 0.0f;
        if (c.atGround) {
            // Offset and spread add up, so at the ground point x ends between 19 and 21.
            point.x += reference.NextFloat(-0.5f, 0.5f);
            point.y += reference.NextFloat(-0.5f, 0.5f);
        }
        for (int i = 0; i < 4; ++i) reference.NextFloat(-0.5f, 0.5f); // the spin
        // The spread is drawn even when it is 0. The ground case therefore makes 2 + 4 + 2 = 8
        // draws and the unit case 4 + 2 = 6, and skipping the idle pair would shift each later
        // draw.
        point.x += reference.NextFloat(-spread, spread);
        point.y += reference.NextFloat(-spread, spread);

        ASSERT_EQ(Command(pArcher, {18, 0, 0xFFFFFFFF}), 1) << c.name;
        ASSERT_EQ(gProjectileManager.GetActiveCount(), 1u) << c.name;
        const Projectile* p = gProjectileManager.GetActive(0);
        // Exact equality is intended: the same draws added in the same order give the same floats.
        EXPECT_EQ(p->m_TargetPoint.x, point.x) << c.name;
        EXPECT_EQ(p->m_TargetPoint.y, point.y) << c.name;
        EXPECT_EQ(gProjectileRand.GetDrawCount(), reference.GetDrawCount()) << c.name;
        gProjectileManager.Reset();
    }
}

// Bone 1 sits 0.25 to the unit's left and 1.5 up in the model; an archer turned a quarter to
// the left launches from 0.25 behind its position on x, whichever command fires.
TEST_F(Launches, ABoneLaunchPointTurnsWithTheArcher) {
    const std::vector<uint32_t> records[] = {{18, 1, 1}, {23, uint32_t(kArrowType), 1, 1}};
    for (const std::vector<uint32_t>& record : records) {
        Unit* pArcher = Create(30, 0, 10.0f, 10.0f);
        Unit* pTarget = Create(1, 1, 25.0f, 10.0f);
        pArcher->m_Orientation.SetIdentity();
        // Before the turn the bone lies at (0, 0.25) from the unit. A quarter turn about z moves
        // that to (-0.25, 0), so x = 10 launches from 9.75 and y stays. An offset left unturned
        // would fail both checks.
        pArcher->m_Orientation.RotateAxisAngleDeg(0.0f, 0.0f, 1.0f, 90.0f);
        Aim(pArcher, pTarget);
        EXPECT_EQ(Command(pArcher, record), 1);
        ASSERT_EQ(gProjectileManager.GetActiveCount(), 1u) << record[0];
        const Projectile* p = gProjectileManager.GetActive(0);
        EXPECT_NEAR(p->m_Position.x, pArcher->m_Position.x - 0.25f, 1e-4f) << record[0];
        EXPECT_NEAR(p->m_Position.y, pArcher->m_Position.y, 1e-4f) << record[0];
        gProjectileManager.Reset();
        pArcher->KillOutright();
        pTarget->KillOutright();
    }
}

TEST_F(Launches, TheSameVolleysHurtTheSameWayTwice) {
    const std::vector<int32_t> first = Battle(77);
    const std::vector<int32_t> second = Battle(77);
    EXPECT_EQ(first, second);
    // The third volley leaves at turn 20, so index 29 gives it ten steps to land. Element 30 is
    // the draw count, not a health value.
    EXPECT_EQ(first[29], (100 - 3 * 5) * 65536); // three arrows of the bow's 5
}

// What differs between peers or runs without being simulation state.
struct LocalState {
    const char* name;
    int framesPerTurn; // -1: 0..7 frames at random times of the turn
    int localPlayer;
    // Nonzero makes each frame flip units' m_Selected at random, so it has an effect only in runs
    // that draw frames.
    int localSelection;
};

// Checksums, projectile bytes and draw counts are compared between runs. The three totals are
// tested on the reference run only, as proof that enough happened for the comparison to mean
// something.
struct BattleRecord {
    std::vector<uint32_t> checksums;     // the units' sync value after each turn
    std::vector<std::string> projectiles; // the kind-3 records of each turn, bytes joined
    uint64_t projectileDraws = 0, magicDraws = 0;
    uint32_t hits = 0; // health the units lost, in points, to show that the battle fought
    uint32_t held = 0; // units under an aura, summed over the turns
    uint32_t shells = 0; // splitting shells in flight, summed over the turns
};

class LocalPlayers : public unit_test_world::TestPlayers {
public:
    int GetLocalPlayer() override { return m_Local; }
    int m_Local = 0;
};

class BattleDeterminism : public Launches {
protected:
    void SetUp() override {
        Launches::SetUp();
        magic_ability_globals::BuildMagicAbilityManager();
        ASSERT_EQ(gMagicAbilityManager.Init(), 1);
        riziru_gear_globals::BuildRiziruGearManager();
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
    }
    void TearDown() override {
        // Units are released before the gear and ability managers, since they hold gear and
        // carried abilities.
        gUnitManager.Reset();
        gRiziruGearManager.Shutdown();
        riziru_gear_globals::DestroyRiziruGearManager();
        gMagicAbilityManager.Shutdown();
        magic_ability_globals::DestroyMagicAbilityManager();
        ResetAbilitySeams();
        // Play returns early when a unit, gear or aura cannot be made, and then the global still
        // points to m_Local, a member of this fixture. Restoring it here covers that path.
        gWorldSeams.m_pPlayers = &m_Players;
        Launches::TearDown();
    }

    // Eight archers and four walking soldiers a side, 30 cells apart; on each side two archers
    // carry the seeking gear switched on and a soldier carries the haste aura. Every archer
    // shoots its bow every second at an enemy in turn, and every 2.5 s a splitting shell.
    BattleRecord Play(const LocalState& local) {
        // Each run must start from the same empty state, so all four managers are reset before
        // anything is created.
        gUnitManager.Reset();
        gProjectileManager.Reset();
        gRiziruGearManager.Reset();
        gMagicAbilityManager.Reset();
        // Copies the arrow's row and changes the copy, so the shell keeps any property not set
        // below. It is registered straight with the manager under its own id and has no row in the
        // data.
        ProjectileType splitter = ProjectileType::FromRow(*gDatLoader.FindProjectilesRecord(kArrowType));
        splitter.m_WeaponId = kBow;
        splitter.m_Speed = 12.0f;
        splitter.m_FlightMode = 3;
        splitter.m_Gravity = 1.0f;
        splitter.m_SpawnedType = kArrowType;
        splitter.m_SpawnCountMin = 2;
        splitter.m_SpawnCountMax = 3;
        splitter.m_SpawnSpread = 30;
        splitter.m_SpawnSpeedMin = 4.0f;
        splitter.m_SpawnSpeedMax = 8.0f;
        for (int32_t& a : splitter.m_GroundAction) a = 5;
        for (int32_t& a : splitter.m_UnitAction) a = 5;
        gProjectileManager.SetType(kSplitterType, &splitter);
        // The seed is the same for every run, and the clock restarts at 0 below, so runs can
        // differ only through the local state passed in.
        SeedRandomStreams(2027);
        m_Now = 0;
        gGameTimer.Start(0, GameTimer::kTurnStep);
        Log::Clear();
        Log::SetRecording(1);
        m_Local.m_Local = local.localPlayer;
        gWorldSeams.m_pPlayers = &m_Local;

        // Handles are kept because units can die and be freed during the 80 turns; a stored
        // pointer could then dangle.
        std::vector<uint32_t> archers[2], everyone;
        for (int player = 0; player < 2; ++player) {
            const float x = player == 0 ? 20.0f : 50.0f;
            for (int i = 0; i < 12; ++i) {
                // Each side forms a column with y from 20 to 64 in steps of 4, staggered over
                // three x values. Type 30 is the archer, so indices 0 to 7 shoot and 8 to 11 walk.
                Unit* pUnit = Create(i < 8 ? 30 : 1, player, x + float(i % 3), 20.0f + 4.0f * float(i));
                if (!pUnit) return {};
                everyone.push_back(HandleOf(pUnit));
                if (i < 8) archers[player].push_back(HandleOf(pUnit));
                if (i < 2) {
                    pUnit->EquipRiziruGear(kSeekingGear);
                    if (!pUnit->m_pRiziruGear) return {};
                    pUnit->m_pRiziruGear->Activate();
                    pUnit->SetRiziruGearOn(1);
                }
                if (i >= 8) {
                    pUnit->FaceDirection(K_Vector3(player == 0 ? 1.0f : -1.0f, 0.3f, 0.0f), 0);
                    pUnit->m_Model.SetAnimation(28, 0, gGameTimer.GetGameTime(), -1);
                }
                if (i == 8) {
                    // The carrier is placed at x offset 2, y = 52. Units 7 and 9, about 4.1 and
                    // 4.5 cells away, begin inside the radius of 6; units 6 and 10, just over 8
                    // away, begin outside.
                    MagicAbility* pAura = gMagicAbilityManager.CreateOnUnit(kHasteAura, player, pUnit, -1);
                    if (!pAura) return {};
                    pUnit->m_CarriedAbilities.AddTail(pAura);
                    pAura->SetActive(1);
                }
            }
        }

        // A generator of its own, so local noise takes no number from the simulation streams. The
        // fixed seed makes a failing run repeatable.
        std::mt19937 localRandom(99); // frames, their times, selections: local noise only
        BattleRecord record;
        for (int turn = 0; turn < 80; ++turn) {
            const int frames = local.framesPerTurn >= 0 ? local.framesPerTurn : int(localRandom() % 8);
            for (int f = 1; f <= frames; ++f) {
                // Regular frames divide the 100 ms turn evenly: one frame falls at 50, six at 14,
                // 28, 42, 57, 71 and 85. Irregular ones fall anywhere from 0 to 99 and may even
                // run backwards.
                const uint32_t step = local.framesPerTurn >= 0 ? uint32_t(f * 100 / (frames + 1))
                                                               : uint32_t(localRandom() % 100);
                const uint32_t frameTime = gGameTimer.GetGameTime() + step;
                gProjectileManager.UpdateFrame(frameTime);
                for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
                    // These calls do what drawing a frame does to a unit. They may change display
                    // state, but nothing that enters the checksum.
                    p->m_Data->m_Model.UpdateDisplay(frameTime);
                    p->m_Data->m_Displacement.TakeForDrawing(frameTime);
                    if (local.localSelection) p->m_Data->m_Selected = int(localRandom() % 2);
                }
            }
            for (int player = 0; player < 2; ++player)
                for (size_t i = 0; i < archers[player].size(); ++i) {
                    Unit* pArcher = GetUnitByHandle(archers[player][i], 0);
                    // The target moves on by one every ten turns: archer 3 aims at enemy 3 in
                    // turns 0 to 9 and at enemy 5 in turns 20 to 29.
                    Unit* pTarget = GetUnitByHandle(archers[1 - player][(i + size_t(turn) / 10) % 8], 0);
                    if (!pArcher || !pTarget || pArcher->m_Health <= 0 || pTarget->m_Health <= 0) continue;
                    Aim(pArcher, pTarget);
                    // Adding the index staggers the volleys: archer 0 shoots at turns 0, 10, 20
                    // and archer 3 at 7, 17, 27.
                    if ((turn + int(i)) % 10 == 0) Command(pArcher, {18, 0, 0xFFFFFFFF});
                    // Shells are staggered the same way: archer 0 fires at turns 3, 28, 53 and 78,
                    // archer 5 at 23, 48 and 73.
                    if ((turn + int(i)) % 25 == 3)
                        Command(pArcher, {23, uint32_t(kSplitterType), 0, 0xFFFFFFFF});
                }
            Step();
            gMagicAbilityManager.UpdateTurn(gGameTimer.GetGameTime());
            gRiziruGearManager.UpdateTurn(gGameTimer.GetGameTime());
            // Taken after units, projectiles, abilities and gear have all had their turn, so
            // effects of any of them on the units show up in the same turn.
            record.checksums.push_back(gUnitManager.ComputeSyncValue(0));
            for (auto* p = gMagicAbilityManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
                if (p->m_Data->GetRow() && p->m_Data->GetRow()->m_Id == kHasteAura)
                    record.held += p->m_Data->m_AffectedUnits.GetCount();
            for (uint32_t i = 0; i < gProjectileManager.GetActiveCount(); ++i)
                record.shells += gProjectileManager.GetActive(i)->m_TypeId == kSplitterType;
            // The log keeps growing during the run, so just the records added by this dump are
            // read, and of those only the projectile kind.
            const uint32_t before = Log::GetRecordCount();
            gProjectileManager.WriteSyncDump();
            std::string bytes;
            for (uint32_t r = before; r < Log::GetRecordCount(); ++r) {
                uint32_t kind = 0, length = 0;
                const uint8_t* p = Log::GetRecord(r, &kind, &length);
                if (kind == kProjectileLogKind) bytes.append(reinterpret_cast<const char*>(p), length);
            }
            // Pushed even when nothing is in flight, so that index t means the same turn here as
            // in checksums.
            record.projectiles.push_back(bytes);
        }
        record.projectileDraws = gProjectileRand.GetDrawCount();
        record.magicDraws = gMagicRand.GetDrawCount();
        // A unit at 85 points adds (100 - 85) = 15. Units whose handle no longer resolves add
        // nothing, so the total can be lower than the damage really dealt.
        for (uint32_t handle : everyone)
            if (Unit* pUnit = GetUnitByHandle(handle, 0))
                record.hits += uint32_t(100 * 65536 - pUnit->m_Health) / 65536;
        Log::SetRecording(0);
        gWorldSeams.m_pPlayers = &m_Players;
        return record;
    }

    LocalPlayers m_Local;
};

TEST_F(BattleDeterminism, ArchersSplittersGearAndAurasFightAlikeUnderAnyLocalState) {
    const BattleRecord reference = Play({"no frames", 0, 0, 0});
    // Also catches a Play that gave up during set-up, since it returns an empty record.
    ASSERT_EQ(reference.checksums.size(), 80u);
    // Two battles in which nothing happens would agree as well, so these minimums make sure that
    // damage, auras, shells and arrows all took part.
    EXPECT_GT(reference.hits, 100u);
    EXPECT_GT(reference.held, 80u);
    EXPECT_GT(reference.shells, 10u);
    size_t flying = 0;
    for (const std::string& turn : reference.projectiles) flying += turn.size() / kProjectileSyncRecordSize;
    EXPECT_GT(flying, 200u);
    EXPECT_GT(reference.projectileDraws, 0u);
    // The first entry repeats the reference settings and so exposes state left over from an
    // earlier run. The last differs from the one before it in the local player alone.
    const LocalState kOthers[] = {
        {"again", 0, 0, 0},
        {"10 frames a second", 1, 0, 0},
        {"60 frames a second", 6, 0, 0},
        {"frames at irregular times, a local selection", -1, 0, 1},
        {"another local player", -1, 1, 1},
    };
    for (const LocalState& local : kOthers) {
        SCOPED_TRACE(local.name);
        const BattleRecord run = Play(local);
        // Must stop the test on a mismatch, because the loop below indexes both records by the
        // same turn.
        ASSERT_EQ(run.checksums.size(), reference.checksums.size());
        for (size_t t = 0; t < run.checksums.size(); ++t) {
            EXPECT_EQ(run.checksums[t], reference.checksums[t]) << "turn " << t + 1;
            EXPECT_EQ(run.projectiles[t], reference.projectiles[t]) << "turn " << t + 1;
        }
        // Draw counts catch a stray random draw in a local path even when it has not yet changed
        // any unit or projectile.
        EXPECT_EQ(run.projectileDraws, reference.projectileDraws);
        EXPECT_EQ(run.magicDraws, reference.magicDraws);
    }
}

} // namespace
