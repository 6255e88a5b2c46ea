// The demo level's magic objects as the game sets them up: each takes its box from its model's
// bounds (the mending shrine's block gives half size 1; the lantern's model has none and keeps
// the 5.0 box), and each object's effect is asked for through the world's presentation hook. A
// loaded game's: frame/SkirmishMagicObjectLoadTest.cpp.
#include "SkirmishFixture.h"

#include "MagicObjectEffects.h"
#include "database/Data_Economy.h"

namespace skirmish_test {

using namespace magic_object_effects;

TEST_F(Skirmish, AMagicObjectTakesItsBoxFromItsModelAndStartsItsEffect) {
    EffectRequests effects;
    effects.m_pNext = gWorldSeams.m_pWorldRender;
    gWorldSeams.m_pWorldRender = &effects;

    StartSkirmish();
    const std::vector<MagicObject*> objects = ObjectsByTypeThenPlayer();
    ASSERT_EQ(objects.size(), 3u);
    // The lanterns' model has no bounds; the shrine's block has bounds of half size 1 centred 1
    // above its origin.
    const float kHalf[3] = {5.0f, 5.0f, 1.0f};
    const float kLift[3] = {0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < objects.size(); ++i) {
        const MagicObject& o = *objects[i];
        EXPECT_NE(o.m_pModel, nullptr) << i;
        EXPECT_EQ(o.m_BaseHalfExtents, K_Vector3(kHalf[i], kHalf[i], kHalf[i])) << i;
        EXPECT_EQ(o.m_HalfExtents, o.m_BaseHalfExtents) << i;
        K_Vector3 centre, half;
        o.GetBoundingBox(centre, half);
        EXPECT_EQ(centre, o.m_Position + K_Vector3(0.0f, 0.0f, kLift[i])) << i;
    }
    // Each type names effect 0 (-1 would be none), asked for once an object.
    std::vector<int32_t> expected;
    for (const MagicObject* p : objects) expected.push_back(p->m_pRecord->m_Effect);
    EXPECT_EQ(effects.m_Ids, expected);
    EXPECT_EQ(expected, (std::vector<int32_t>{0, 0, 0}));

    EndGame();
    EXPECT_EQ(gMagicObjectManager.GetActiveList().GetHeadNode(), nullptr);
    gWorldSeams.m_pWorldRender = effects.m_pNext;
}

} // namespace skirmish_test
