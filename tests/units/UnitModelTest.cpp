#include "units/UnitModel.h"

#include "UnitTestWorld.h"
#include "k_standard/K_Random.h"

#include <vector>

namespace unit_model_test {

using unit_test_world::SoldierModel;

class UnitModels : public ::testing::Test {
protected:
    void SetUp() override {
        UnitModel::ClearDefinitions();
        ASSERT_EQ(UnitModel::AddDefinition(SoldierModel("Soldier")), 1);
        ASSERT_EQ(m_Model.Init("SOLDIER"), 1); // names compare without case
    }
    void TearDown() override { UnitModel::ClearDefinitions(); }
    UnitModel m_Model;
};

TEST_F(UnitModels, UnknownNamesLoadNothing) {
    UnitModel other;
    EXPECT_EQ(other.Init("Horse"), 0);
    EXPECT_FALSE(other.IsLoaded());
    EXPECT_EQ(other.FindFirstAnimation(), -1);
    EXPECT_EQ(other.GetBoneCount(), 0u);
}

// Idle has weights 3 and 1: a draw below 3 of the four picks variant 0, 3 picks variant 1.
// One draw per start whenever there is a choice; none for a single variant.
TEST_F(UnitModels, VariantsAreDrawnByWeight) {
    K_Random stream, reference;
    stream.Seed(77);
    reference.Seed(77);
    for (int i = 0; i < 40; ++i) {
        const uint32_t pick = reference.NextBelow(4);
        m_Model.PlayAnimation(10, 0, -1, stream);
        EXPECT_EQ(m_Model.GetAnimationVariant(), pick < 3 ? 0u : 1u);
    }
    m_Model.PlayAnimation(28, 0, -1, stream);
    EXPECT_EQ(stream.GetDrawCount(), reference.GetDrawCount());
}

TEST_F(UnitModels, OneShotsFireEventsOnceAndReachTheirEnd) {
    m_Model.SetAnimation(0, 0, 1000, -1);
    struct Step {
        uint32_t time;
        std::vector<uint32_t> events; // indices of the events fired
        int end;
    };
    const Step kSteps[] = {{1400, {}, 0}, {1500, {0}, 0}, {1900, {}, 0}, {2000, {}, 1}, {2600, {}, 1}};
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.time);
        m_Model.UpdateAnimation(s.time);
        EXPECT_EQ(m_Model.GetFiredEvents(), s.events);
        EXPECT_EQ(m_Model.HasReachedAnimationEnd(), s.end);
    }
    EXPECT_EQ(m_Model.GetAnimationPosition(), 1.0f);
}

TEST_F(UnitModels, LoopsWrapAndCarryTheirRootMotion) {
    m_Model.SetAnimation(28, 0, 0, -1);
    m_Model.UpdateAnimation(700);
    EXPECT_EQ(m_Model.HasAnimationLooped(), 0);
    EXPECT_NEAR(m_Model.GetRootMotion().y, 1.4f, 1e-5f);
    m_Model.UpdateAnimation(1500);
    EXPECT_EQ(m_Model.HasAnimationLooped(), 1);
    EXPECT_NEAR(m_Model.GetRootMotion().y, 1.6f, 1e-5f);
    EXPECT_NEAR(m_Model.GetAnimationPosition(), 0.5f, 1e-5f);
    m_Model.SetSpeedFactor(2.0f);
    K_Vector3 cycle;
    ASSERT_EQ(m_Model.GetRootDisplacement(28, 0, cycle), 1);
    EXPECT_EQ(cycle.y, 2.0f);
    EXPECT_EQ(m_Model.GetRootDisplacement(28, 1, cycle), 0);
}

// A negative playback rate runs a loop backwards: its position wraps into the cycle, the
// boundary crossed counts as a loop, and the root motion goes back.
TEST_F(UnitModels, ALoopPlayedBackwardsWrapsIntoItsCycle) {
    m_Model.SetAnimation(28, 0, 0, -1);
    m_Model.SetSpeedFactor(-1.0f);
    m_Model.UpdateAnimation(700);
    EXPECT_EQ(m_Model.HasAnimationLooped(), 1);
    EXPECT_NEAR(m_Model.GetAnimationPosition(), 0.3f, 1e-5f);
    EXPECT_NEAR(m_Model.GetRootMotion().y, -1.4f, 1e-5f);
    m_Model.UpdateAnimation(900);
    EXPECT_EQ(m_Model.HasAnimationLooped(), 0);
    EXPECT_NEAR(m_Model.GetAnimationPosition(), 0.1f, 1e-5f);
    m_Model.SetLooping(0); // holds the position, the start now lying ahead of the clock
    EXPECT_NEAR(m_Model.GetAnimationPosition(), 0.1f, 1e-5f);
}

// Frames read the logic layer and never move it: any number of display updates between two
// turns leaves the turn's position, events and root motion as they were.
TEST_F(UnitModels, TheDisplayLayerNeverWritesTheLogicLayer) {
    UnitModel quiet;
    ASSERT_EQ(quiet.Init("Soldier"), 1);
    m_Model.SetAnimation(0, 0, 0, -1);
    quiet.SetAnimation(0, 0, 0, -1);
    for (uint32_t frame = 10; frame < 500; frame += 17) m_Model.UpdateDisplay(frame);
    EXPECT_NEAR(m_Model.GetDisplayPosition(), 0.486f, 1e-5f);
    m_Model.UpdateAnimation(600);
    quiet.UpdateAnimation(600);
    EXPECT_EQ(m_Model.GetAnimationPosition(), quiet.GetAnimationPosition());
    EXPECT_EQ(m_Model.GetFiredEvents(), quiet.GetFiredEvents());
    EXPECT_EQ(m_Model.GetFiredEvents(), std::vector<uint32_t>{0});
}

TEST_F(UnitModels, BonesAndHitBoxes) {
    EXPECT_EQ(m_Model.FindBoneWithFlag(kBoneFlagPelvis), 0);
    EXPECT_EQ(m_Model.FindBoneWithFlag(kBoneFlagRider), 1);
    EXPECT_EQ(m_Model.FindBoneWithFlag(1), 1);
    EXPECT_EQ(m_Model.FindBoneWithFlag(0x40), -1);
    EXPECT_EQ(m_Model.GetBoneFlags(5), 0u);
    EXPECT_EQ(m_Model.GetAttachPointCount(kAttachKindHitBox), 1u);
    EXPECT_EQ(m_Model.GetAttachPointCount(6), 0u);
    AttachBox box;
    ASSERT_EQ(m_Model.GetAttachPoint(kAttachKindHitBox, 0, box), 1);
    EXPECT_EQ(box.m_HalfExtents.x, 0.4f);
    EXPECT_EQ(m_Model.GetAttachPoint(kAttachKindHitBox, 1, box), 0);
}

} // namespace unit_model_test
