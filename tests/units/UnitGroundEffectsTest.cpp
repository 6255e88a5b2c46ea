// What a unit asks the presentation to show each turn: the ground and wake slots' effects by
// the ground under it, its gait and its type, the looping movement sound, the summoned decay on
// turns without a ground effect, and the animals' fades in and out.
#include "UnitTestWorld.h"

#include "database/Data_World.h"

namespace unit_groundeffects_test {

using namespace unit_test_world;

// Bands of the map by x: ground type 0 below 20, ground type 6 to 40, water to 60, ground type
// 1 to 80, ground type 5 beyond.
class BandedGround : public MoveTerrainSeam {
public:
    // The water band is half open: 40 is wet and 60 is dry, the same edges at which GetGroundType
    // turns to 2 and to 1, so depth and ground type agree for every x.
    float GetWaterDepth(float x, float) override { return x >= 40.0f && x < 60.0f ? 1.5f : 0.0f; }
    int32_t GetGroundType(float x, float) override {
        return x < 20.0f ? 0 : x < 40.0f ? 6 : x < 60.0f ? 2 : x < 80.0f ? 1 : 5;
    }
};
// Each constant lies at least ten units from the edges of its band, so small shifts of a unit
// cannot change the ground under it. By GetGroundType, kSnow is ground type 6, kLoam 1 and kSand
// 5.
constexpr float kPlain = 10.0f, kSnow = 30.0f, kWater = 50.0f, kLoam = 70.0f, kSand = 90.0f;

struct SlotCall {
    int32_t slot, effect, placement;
};
struct SoundCall {
    int32_t previous, sound;
};

// Keeps the calls in the order they arrive and drops the unit, so a test that has several units
// must tell them apart by the values recorded.
class RecordingPresentation : public UnitPresentation {
public:
    void ShowSlotEffect(Unit*, int32_t slot, int32_t effect, int32_t placement) override {
        m_Slots.push_back({slot, effect, placement});
    }
    void UpdateMoveSound(Unit*, int32_t previous, int32_t sound) override {
        m_Sounds.push_back({previous, sound});
    }
    std::vector<SlotCall> m_Slots;
    std::vector<SoundCall> m_Sounds;
};

class UnitGroundEffects : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        // Saved only after the base set-up, so that TearDown puts back the terrain in force at
        // that point. Without that, the global seam would go on pointing at m_Ground after the
        // fixture is destroyed.
        m_pPreviousTerrain = gMoveSeams.m_pTerrain;
        gMoveSeams.m_pTerrain = &m_Ground;
        gUnitSeams.m_pPresentation = &m_Shown;
    }
    void TearDown() override {
        gMoveSeams.m_pTerrain = m_pPreviousTerrain;
        UnitWorld::TearDown();
    }
    // Type 1 has no wake columns, type 24 refuses water; type 56's ambient row flies, 55's
    // walks; 129 is the hunting animal.
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        units.push_back(UnitRow(129, 1, 0, 100));
        units.push_back(UnitRow(56, 1, 0, 100));
        // The loop also adjusts rows that were in the list before this call: 1 and 24 are not
        // among the two added above.
        for (Data_Units& r : units) {
            if (r.m_Id == 1) r.m_WalkWakeEffect = r.m_RunWakeEffect = -1;
            if (r.m_Id == 24) r.m_NoWaterEffects = 1;
        }
        std::vector<Data_Creatures> creatures = {Data_Creatures{12, 1}, Data_Creatures{13, 2}};
        writer.SetTableRows(kDat_Creatures, creatures);
        std::vector<Data_AmbientLife> life(3);
        for (int32_t row = 0; row < 3; ++row) {
            life[size_t(row)] = Data_AmbientLife{};
            life[size_t(row)].m_Id = row;
        }
        // The three ambient rows differ only in their id and this field, so a difference between
        // types 55 and 56 over water comes down to flying or walking.
        life[2].m_Open11 = 1; // flies
        writer.SetTableRows(kDat_AmbientLife, life);
    }

    BandedGround m_Ground;
    MoveTerrainSeam* m_pPreviousTerrain = nullptr;
    RecordingPresentation m_Shown;
};

// Each case sets the unit's state by hand and calls UpdateGroundEffects once, without running a
// turn, so nothing but the listed inputs decides the two effects.
TEST_F(UnitGroundEffects, TheSlotsFollowGroundGaitAndType) {
    enum Gait { kStill, kWalk, kRun };
    struct Case {
        const char* what;
        int32_t type;
        float x;
        Gait gait;
        int burning;
        int32_t claimedClan; // a claimed wild horse's clan value; -1 not claimed
        // An effect of -1 means none. The placement is compared only when a ground effect is
        // expected, so the F in rows with ground -1 is a filler.
        int32_t ground, placement, wake;
    };
    const int32_t F = kEffectFollowing, P = kEffectAtPosition, H = kEffectAtHead;
    // The rows also fix which effect wins the ground slot. Water beats burning (513, not 475), a
    // running horse's own effect beats burning (149), and a claimed wild horse's clan mark beats
    // the running effect (197, not 149). Clan value 4 has no mark and falls back to 149. The wake
    // slot is decided separately: the horse marked 199 still leaves wake 621.
    const Case cases[] = {
        {"soldier standing", 1, kPlain, kStill, 0, -1, -1, F, -1},
        {"peasant running on ground 6", 5, kSnow, kRun, 0, -1, -1, F, 621},
        {"peasant walking on ground 6", 5, kSnow, kWalk, 0, -1, -1, F, 622},
        {"peasant standing on ground 6", 5, kSnow, kStill, 0, -1, -1, F, -1},
        {"peasant walking on ground 0", 5, kPlain, kWalk, 0, -1, -1, F, -1},
        {"soldier without wake columns on ground 6", 1, kSnow, kRun, 0, -1, -1, F, -1},
        {"peasant running in water", 5, kWater, kRun, 0, -1, 516, P, -1},
        {"peasant walking in water", 5, kWater, kWalk, 0, -1, 513, P, -1},
        {"soldier standing in water", 1, kWater, kStill, 0, -1, 513, P, -1},
        {"type refusing water", 24, kWater, kRun, 0, -1, -1, F, -1},
        {"walking creature in water", 55, kWater, kWalk, 0, -1, 513, P, -1},
        {"flying creature over water", 56, kWater, kWalk, 0, -1, -1, F, -1},
        {"running horse on ground 0", 81, kPlain, kRun, 0, -1, 149, F, -1},
        {"running horse on ground 1", 79, kLoam, kRun, 0, -1, 150, F, -1},
        {"running horse on ground 5", 81, kSand, kRun, 0, -1, 152, F, -1},
        {"running horse on ground 6", 79, kSnow, kRun, 0, -1, 620, F, 621},
        {"walking horse", 79, kPlain, kWalk, 0, -1, -1, F, -1},
        {"running horse in water", 81, kWater, kRun, 0, -1, 516, P, -1},
        {"burning soldier", 1, kPlain, kStill, 1, -1, 475, F, -1},
        {"burning soldier in water", 1, kWater, kStill, 1, -1, 513, P, -1},
        {"burning running horse", 81, kPlain, kRun, 1, -1, 149, F, -1},
        {"wild horse claimed by clan 0", 81, kPlain, kRun, 0, 0, 197, H, -1},
        {"wild horse claimed by clan 3", 81, kPlain, kStill, 0, 3, 197, H, -1},
        {"wild horse claimed by clan 2", 81, kPlain, kStill, 0, 2, 198, H, -1},
        {"wild horse claimed by clan 5", 81, kSnow, kRun, 0, 5, 199, H, 621},
        {"wild horse claimed, no clan mark", 81, kPlain, kRun, 0, 4, 149, F, -1},
        {"tame horse claimed by clan 2", 79, kPlain, kStill, 0, 2, -1, F, -1},
    };
    // One claimer serves all cases and stands apart from the units under test. Only the horse's
    // side of the claim is set below.
    Unit* pClaimer = Create(5, 0, 5.0f, 5.0f);
    ASSERT_NE(pClaimer, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* pUnit = Create(c.type, 9, c.x, 50.0f);
        ASSERT_NE(pUnit, nullptr);
        pUnit->m_AnimationState = c.gait == kRun ? 20 : c.gait == kWalk ? 28 : 10;
        pUnit->m_Burning = c.burning;
        // Clan value 0 is a real case with its own mark, so the test is for -1 and not for zero.
        if (c.claimedClan >= 0) {
            pUnit->m_pClaimer = pClaimer;
            pUnit->m_ClanLook = c.claimedClan;
        }
        // Drops what earlier steps recorded, so the count of two below belongs to this one call.
        m_Shown.m_Slots.clear();
        pUnit->UpdateGroundEffects();
        // Both slots are reported even when they show nothing, the wake slot first. The assertion
        // also guards the indexing that follows.
        ASSERT_EQ(m_Shown.m_Slots.size(), 2u);
        EXPECT_EQ(m_Shown.m_Slots[0].slot, kUnitWakeSlot);
        EXPECT_EQ(m_Shown.m_Slots[0].effect, c.wake);
        EXPECT_EQ(m_Shown.m_Slots[1].slot, kUnitGroundSlot);
        EXPECT_EQ(m_Shown.m_Slots[1].effect, c.ground);
        if (c.ground != -1) {
            EXPECT_EQ(m_Shown.m_Slots[1].placement, c.placement);
        }
        // The claim made by hand is taken back before the unit is freed, because pClaimer holds no
        // matching link to undo.
        pUnit->m_pClaimer = nullptr;
        pUnit->m_Burning = 0;
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitGroundEffects, TheMoveLoopFollowsGaitAndWater) {
    enum Gait { kStill, kWalk, kRun };
    struct Case {
        const char* what;
        int32_t type;
        float x;
        Gait gait;
        int32_t sound;
    };
    // Horses sound on land and in water with four ids, and type 129 keeps 750 in both. The other
    // types listed sound only in water. The 620 and 621 here are sound ids, unrelated to the
    // effects with the same numbers in the slot test.
    const Case cases[] = {
        {"horse running on land", 79, kPlain, kRun, 314},
        {"horse running in water", 81, kWater, kRun, 315},
        {"horse walking on land", 81, kSnow, kWalk, 316},
        {"horse walking in water", 79, kWater, kWalk, 317},
        {"horse standing", 79, kPlain, kStill, -1},
        {"hunting animal walking", 129, kPlain, kWalk, 750},
        {"hunting animal running in water", 129, kWater, kRun, 750},
        {"hunting animal standing", 129, kPlain, kStill, -1},
        {"peasant running in water", 5, kWater, kRun, 620},
        {"peasant walking in water", 5, kWater, kWalk, 621},
        {"peasant walking on land", 5, kPlain, kWalk, -1},
        {"type refusing water", 24, kWater, kWalk, -1},
        {"walking creature in water", 55, kWater, kWalk, 621},
        {"flying creature over water", 56, kWater, kWalk, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* pUnit = Create(c.type, 9, c.x, 50.0f);
        ASSERT_NE(pUnit, nullptr);
        pUnit->m_AnimationState = c.gait == kRun ? 20 : c.gait == kWalk ? 28 : 10;
        EXPECT_EQ(pUnit->GetMoveSoundRequest(), c.sound);
        gUnitManager.FreeUnit(pUnit);
    }

    // A rider is silent (its horse sounds); the id the unit keeps is the one it asked for, told
    // with the one before.
    Unit* pRider = Create(1, 0, kWater, 50.0f);
    Unit* pHorse = Create(79, 0, kWater, 50.0f);
    // Running in water gives a peasant on foot sound 620; the rider in the same state must ask for
    // none.
    pRider->m_AnimationState = 20;
    pRider->m_pMount = pHorse;
    pRider->m_Riding = 1;
    EXPECT_EQ(pRider->GetMoveSoundRequest(), -1);
    pRider->m_pMount = nullptr;
    pRider->m_Riding = 0;
    m_Shown.m_Sounds.clear();
    pHorse->m_AnimationState = 28;
    // The second call changes nothing on purpose: an unchanged sound is still reported, as the
    // pair 317, 317, so the presentation hears from every update.
    pHorse->UpdateMoveSound();
    pHorse->UpdateMoveSound();
    pHorse->m_AnimationState = 20;
    pHorse->UpdateMoveSound();
    pHorse->m_AnimationState = 10;
    pHorse->UpdateMoveSound();
    ASSERT_EQ(m_Shown.m_Sounds.size(), 4u);
    // Walking in water asks for 317, running for 315 and standing for -1. Each previous value is
    // the sound of the entry before it, and the first is -1 because the horse had none.
    const SoundCall expected[] = {{-1, 317}, {317, 317}, {317, 315}, {315, -1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_Shown.m_Sounds[i].previous, expected[i].previous) << i;
        EXPECT_EQ(m_Shown.m_Sounds[i].sound, expected[i].sound) << i;
    }
    EXPECT_EQ(pHorse->m_LoopingSoundId, -1);
}

// A summoned unit wears away only on turns that show no ground effect and do not burn.
TEST_F(UnitGroundEffects, SummonedUnitsWearAwayOnlyWithoutAGroundEffect) {
    Unit* pDry = Create(1, 0, kPlain, 50.0f);
    Unit* pWading = Create(1, 0, kWater, 50.0f);
    for (Unit* p : {pDry, pWading}) p->m_Summoned = 1;
    const int32_t full = pDry->m_Health;
    ASSERT_EQ(pWading->m_Health, full);
    // Ten turns take about 0.833 health from the dry unit. The tolerance of 1e-3 is about 65 steps
    // of 1/65536, room for the rounding of ten fixed-point subtractions.
    for (int turn = 0; turn < 10; ++turn) Turn();
    // max health 100: 100 / 120 x 0.1 in 16.16 each turn.
    EXPECT_NEAR(double(full - pDry->m_Health) / 65536.0, 10 * 100.0 / 120.0 * 0.1, 1e-3);
    EXPECT_EQ(pWading->m_Health, full);
    // The recorder does not say whose call it was, but only pWading stands in water, so 513 must
    // be its effect. The first match ends the test, so a check added below the loop would run only
    // on failure.
    for (const SlotCall& call : m_Shown.m_Slots)
        if (call.slot == kUnitGroundSlot && call.effect == 513) return;
    ADD_FAILURE() << "the wading unit showed no water effect";
}

TEST_F(UnitGroundEffects, AnimalsFadeInAndOutOverTheirLength) {
    Unit* pHorse = Create(81, 9, kPlain, 50.0f);
    Unit* pCreature = Create(55, 9, kPlain, 60.0f);
    Unit* pSoldier = Create(1, 0, kPlain, 70.0f);
    // No turn runs between this reading and the fades' start, so offsets from it are also times
    // into each fade.
    const uint32_t start = gGameTimer.GetGameTime();
    pHorse->StartFadeIn(2000);
    pCreature->StartFadeOut(1000);
    pSoldier->StartFadeIn(2000);
    EXPECT_EQ(pHorse->m_Alpha, 0.0f);
    struct Step {
        uint32_t at;
        float horse, creature;
    };
    // Both fades are linear and hold their end value. At 250 ms the horse is at 250 / 2000 = 0.125
    // and the creature at 1 - 250 / 1000 = 0.75.
    const Step steps[] = {{0, 0.0f, 1.0f},    {250, 0.125f, 0.75f}, {500, 0.25f, 0.5f},
                          {1000, 0.5f, 0.0f}, {1500, 0.75f, 0.0f}, {2000, 1.0f, 0.0f},
                          {5000, 1.0f, 0.0f}};
    // The level is worked out from the time passed in, so the whole curve can be sampled while the
    // game clock stands still.
    for (const Step& s : steps) {
        EXPECT_NEAR(pHorse->GetVisibilityLevel(start + s.at), s.horse, 1e-5f) << s.at;
        EXPECT_NEAR(pCreature->GetVisibilityLevel(start + s.at), s.creature, 1e-5f) << s.at;
        EXPECT_EQ(pSoldier->GetVisibilityLevel(start + s.at), 1.0f) << "not an animal";
    }
    EXPECT_TRUE(pHorse->IsFading(start + 1000));
    EXPECT_FALSE(pSoldier->IsFading(start + 1000));

    // The motion step ends each fade once its time has passed and keeps the level it left.
    for (int turn = 0; turn < 12; ++turn) Turn(); // 1200 ms
    // After 1200 ms the creature's 1000 ms fade is over, while the horse's 2000 ms fade is not.
    // Direction 0 means no fade is running.
    EXPECT_EQ(pCreature->m_AnimalFadeDirection, 0);
    EXPECT_EQ(pCreature->GetVisibilityLevel(start + 9000), 0.0f) << "faded out stays hidden";
    EXPECT_EQ(pHorse->m_AnimalFadeDirection, 1) << "still fading in";
    // Nine more turns make 2100 ms in all, one turn beyond the horse's fade, so a motion step has
    // run after its end.
    for (int turn = 0; turn < 9; ++turn) Turn();
    EXPECT_EQ(pHorse->m_AnimalFadeDirection, 0);
    EXPECT_EQ(pHorse->m_VisibilityLevel, 1.0f);
    EXPECT_FALSE(pHorse->IsFading(gGameTimer.GetGameTime()));
}

} // namespace unit_groundeffects_test
