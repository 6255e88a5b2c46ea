// An effect that follows a unit stands where the frame draws the unit, running on with it
// between turns, and lets go of the unit once it is freed.
#include "units/UnitTestWorld.h"

#include "effects/ParticleModule.h"
#include "formats/ParticleWriter.h"
#include "k_standard/K_File.h"
#include "render/EffectManager.h"

namespace effect_following_unit_test {

using namespace unit_test_world;

// Checks that an attached effect is placed where the frame shows a moving unit, not at the unit's
// stored position. The fixture adds an effect row and a matching particle file to the unit world,
// then brings up the particle module and the effect manager. Order steps are replaced by an empty
// one, so no order moves the unit and the displacement alone accounts for the offset.
class NoOrderSteps : public OrderStepSeam {
public:
    void RunCurrentOrder(Unit*, uint32_t) override {}
};

class EffectFollowingUnit : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gUnitSeams.m_pOrders = &m_NoSteps;
        // The current directory belongs to the whole process, so the old one is kept for TearDown
        // to put back; the program directory is refreshed after both changes.
        K_GetCurrentDirectory(m_OldDirectory, K_MaxPathUnits);
        K_SetCurrentDirectory(m_Dir.Engine().c_str());
        RefreshProgramDirectory();
        const std::vector<uint8_t> bytes = ParticleWriter::Build(ParticleSource());
        m_Dir.WriteFile("Effects/Dust.kps", std::string(bytes.begin(), bytes.end()));
        ParticleModule::Init();
        effect_manager_globals::BuildEffectManager();
        gEffectManager.SetDatabase(&gDatLoader);
        ASSERT_EQ(gEffectManager.Init(), 1);
    }
    void TearDown() override {
        effect_manager_globals::DestroyEffectManager();
        ParticleModule::Shutdown();
        K_SetCurrentDirectory(m_OldDirectory);
        RefreshProgramDirectory();
        UnitWorld::TearDown();
    }
    void AddData(DatWriter& writer, std::vector<Data_Units>&) override {
        std::vector<Data_Effects> effects(1);
        effects[0] = Data_Effects{};
        effects[0].m_Id = 9;
        effects[0].m_FileName.SetNarrow("Dust.kps");
        writer.SetTableRows(kDat_Effects, effects);
    }
    NoOrderSteps m_NoSteps;
    char16_t m_OldDirectory[K_MaxPathUnits] = {};
};

TEST_F(EffectFollowingUnit, FollowsTheDrawnUnitAndLetsGoOfAFreedOne) {
    Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
    ASSERT_NE(pUnit, nullptr);
    Turn();
    const uint32_t t = gGameTimer.GetGameTime();
    // The move covers 2 units in 200 ms, so 50 ms after t it has covered 2 * 50 / 200 = 0.5, the
    // offset expected below.
    pUnit->StartDisplacement(K_Vector3(0.0f, 2.0f, 0.0f), t, 200, 0);
    Effect* pEffect = gEffectManager.CreateEffect(9, nullptr);
    ASSERT_NE(pEffect, nullptr);
    pEffect->AttachToUnit(pUnit);
    // Half a turn on, the frame shows the unit half a unit further: so does the effect.
    gGameTimer.GetInterpolatedTime(m_Now + 50);
    ASSERT_EQ(gGameTimer.GetFrameTime(), t + 50) << "the frame clock runs on from the turn";
    pEffect->UpdateAttachment();
    EXPECT_NEAR(pEffect->m_Position.x, pUnit->m_Position.x, 1e-4f);
    EXPECT_NEAR(pEffect->m_Position.y, pUnit->m_Position.y + 0.5f, 1e-4f);
    // The effect holds the unit's handle, not its address, and 0xFFFF stands for no unit.
    EXPECT_EQ(pEffect->m_FollowedUnit, pUnit->GetHandle());

    gUnitManager.FreeUnit(pUnit);
    // The position is copied before the update, so the check shows that letting go leaves the
    // effect where it last stood.
    const K_Vector3 left = pEffect->m_Position;
    pEffect->UpdateAttachment();
    EXPECT_EQ(pEffect->m_FollowedUnit, 0xFFFFu) << "detached";
    EXPECT_EQ(pEffect->m_Position.y, left.y);
    gEffectManager.ReleaseEffect(pEffect);
}

} // namespace effect_following_unit_test
