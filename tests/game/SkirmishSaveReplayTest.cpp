// A game loaded from a save goes on as the unsaved game does, turn by turn and unit by unit,
// once it is handed what the file leaves out on purpose: the random streams' positions (a load
// seeds them again), the weather's timers and target (a load picks a new target) and the map
// spawner's timers (a load starts them at its own time, which moves the wild creatures' reaction
// passes) and where each player's idle-peasant search stands in its round (a load starts it at
// the list's head, so a computer player takes another idle peasant). A unit word a load loses
// shows as the first turn, unit and image word that differ (game/SaveTurnImage.h).
#include "game/SaveCarryOver.h"
#include "game/SaveTurnImage.h"
#include "SkirmishFixture.h"

#include "ai/AIPlayerProfileManager.h"
#include "buildings/GameSetup.h"
#include "buildings/MapSpawner.h"
#include "platform/UserData.h"
#include "world/GameGlobals.h"
#include "world/Weather.h"

using namespace save_turn_image;
using namespace skirmish_test;

// (A peasant's harvest clock was such a word: turn 1001 showed the rice it carried.)
TEST_F(Skirmish, ALoadedGameGoesOnTurnByTurnAsTheUnsavedOne) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    gAIPlayerProfileManager.Load();
    const uint32_t saveTurn = 1000, span = 1000;
    StartSkirmish(0);
    std::vector<uint32_t> values = Play(saveTurn, {20});
    ASSERT_EQ(WriteSavedGame(K_String(u"Replay")), 1) << K_GetLastRefusal();
    const save_carry_over::CarryOver kept = save_carry_over::CarryOver::Take();
    std::vector<TurnImage> unsaved;
    for (uint32_t t = saveTurn + 1; t <= saveTurn + span && gInGameMarker.IsSet(); ++t) {
        values = Play(t, {20}, values);
        unsaved.push_back(CaptureTurn());
    }
    ASSERT_EQ(unsaved.size(), size_t(span)) << "the unsaved game ended early";
    if (gInGameMarker.IsSet()) EndGame();
    ASSERT_EQ(LoadSavedGame(K_String(u"Replay")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartGame(), 1) << K_GetLastRefusal();
    kept.Give();
    std::vector<uint32_t> after(saveTurn, 0);
    for (size_t i = 0; i < unsaved.size(); ++i) {
        after = Play(saveTurn + 1 + uint32_t(i), {20}, after);
        const std::string d = Differ(unsaved[i], CaptureTurn());
        ASSERT_TRUE(d.empty()) << "turn " << saveTurn + 1 + i << ": " << d.substr(0, 3000);
    }
    if (gInGameMarker.IsSet()) EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}
