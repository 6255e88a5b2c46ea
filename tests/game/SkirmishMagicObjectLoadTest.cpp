// A loaded game builds each magic object's model again: the box is the model's, as it was when
// saved, and the effect is asked for again (the game saved and loaded headless, through the
// simulation's own saved-game parts).
#include "SkirmishFixture.h"

#include "game/MagicObjectEffects.h"
#include "platform/UserData.h"

namespace skirmish_test {

using namespace magic_object_effects;

TEST_F(Skirmish, ALoadedMagicObjectKeepsItsModelsBoxAndStartsItsEffectAgain) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    ASSERT_EQ(Play(10, {20}).size(), 10u);
    ASSERT_EQ(WriteSavedGame(K_String(u"Shrine")), 1) << K_GetLastRefusal();
    EndGame();

    EffectRequests effects;
    effects.m_pNext = gWorldSeams.m_pWorldRender;
    gWorldSeams.m_pWorldRender = &effects;
    ASSERT_EQ(LoadSavedGame(K_String(u"Shrine")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartGame(), 1) << K_GetLastRefusal();
    const std::vector<MagicObject*> objects = ObjectsByTypeThenPlayer();
    ASSERT_EQ(objects.size(), 3u);
    const float kHalf[3] = {5.0f, 5.0f, 1.0f};
    for (size_t i = 0; i < objects.size(); ++i) {
        const MagicObject& o = *objects[i];
        EXPECT_NE(o.m_pModel, nullptr) << i;
        EXPECT_EQ(o.m_BaseHalfExtents, K_Vector3(kHalf[i], kHalf[i], kHalf[i])) << i;
        EXPECT_EQ(o.m_HalfExtents, o.m_BaseHalfExtents) << i;
        EXPECT_TRUE(o.IsInGridTree()) << i;
        EXPECT_TRUE(o.IsInSweepIndex()) << i;
    }
    EXPECT_EQ(effects.m_Ids, (std::vector<int32_t>{0, 0, 0}));
    EndGame();
    gWorldSeams.m_pWorldRender = effects.m_pNext;
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}

} // namespace skirmish_test
