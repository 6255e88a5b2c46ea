// A point kept in a unit's frame: it follows the unit's moves and turns, or a bone of its model.
#include "UnitTestWorld.h"
#include "units/AttachmentRecord.h"

namespace {

using unit_test_world::UnitWorld;
using AttachmentRecordTest = UnitWorld;

void ExpectNear(const K_Vector3& a, const K_Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(AttachmentRecordTest, RiderStaysToTheRightWhenTheHorseTurns) {
    Unit* pHorse = Create(79, 0, 10.0f, 10.0f);
    pHorse->m_Position = K_Vector3(10.0f, 10.0f, 0.0f);
    pHorse->m_Orientation.SetIdentity(); // facing along x: its right side is -y
    AttachmentRecord record;
    record.Attach(K_Vector3(10.0f, 9.0f, 0.0f), pHorse);
    EXPECT_EQ(record.m_Mode, AttachmentRecord::kUnit);
    EXPECT_EQ(record.m_pUnit, pHorse);
    ExpectNear(record.m_Offset, K_Vector3(0.0f, -1.0f, 0.0f));

    // A quarter turn to the left and a move: facing along y, its right side is +x.
    pHorse->m_Orientation.SetAxisAngleDeg(0.0f, 0.0f, 1.0f, 90.0f);
    pHorse->m_Position = K_Vector3(20.0f, 30.0f, 1.0f);
    K_Vector3 point;
    record.GetPoint(point);
    ExpectNear(point, K_Vector3(21.0f, 30.0f, 1.0f));
}

TEST_F(AttachmentRecordTest, ResetRecordWritesNothingAndKeepsItsLastWord) {
    Unit* pHorse = Create(79, 0);
    AttachmentRecord record;
    EXPECT_EQ(record.m_Word, 100);
    record.Attach(K_Vector3(1.0f, 2.0f, 3.0f), pHorse);
    record.m_Word = 7;
    record.Reset();
    EXPECT_EQ(record.m_Mode, AttachmentRecord::kNone);
    EXPECT_EQ(record.m_pUnit, nullptr);
    EXPECT_EQ(record.m_Word, 7);
    K_Vector3 point(-5.0f, 6.0f, 7.5f);
    record.GetPoint(point);
    EXPECT_EQ(point.x, -5.0f);
    EXPECT_EQ(point.y, 6.0f);
    EXPECT_EQ(point.z, 7.5f);
}

TEST_F(AttachmentRecordTest, ModeTwoFollowsABoneOfTheModel) {
    // The test soldier's bone 1 sits at (0, 0.25, 1.5) in its model.
    Unit* pUnit = Create(1, 0);
    pUnit->m_Position = K_Vector3(40.0f, 50.0f, 2.0f);
    pUnit->m_Orientation.SetAxisAngleDeg(0.0f, 0.0f, 1.0f, 90.0f);
    AttachmentRecord record;
    record.m_Mode = AttachmentRecord::kBone;
    record.m_pUnit = pUnit;
    record.m_Bone = 1;
    record.m_Offset = K_Vector3(0.0f, 0.0f, 0.5f);
    K_Vector3 point;
    record.GetPoint(point);
    // (0, 0.25, 2.0) turned a quarter to the left is (-0.25, 0, 2.0).
    ExpectNear(point, K_Vector3(39.75f, 50.0f, 4.0f));
}

} // namespace
