// The four-computer game saved at turn 3,000 and loaded headless: every player's lists of completed
// buildings by type come back in the order they had reached (the peasant huts take turns making
// peasants by moving to the end of theirs, and the first of each list is in the sync check), and
// the first turn after the load has the same buildings as the unsaved game's.
#include "SaveCarryOver.h"
#include "SkirmishFixture.h"

#include "net/SimulationGame.h"
#include "net/SyncChecksumRing.h"
#include "platform/UserData.h"
#include "savegame/SavedGame.h"
#include "savegame/SimulationSavedGame.h"

#include <string>
#include <utility>
#include <vector>

namespace skirmish_test {

using save_carry_over::CarryOver;
using TurnValues = std::vector<std::pair<uint32_t, uint32_t>>;

// Each (player, type) list of completed buildings as handles, in list order.
std::vector<std::vector<uint32_t>> CompletedLists() {
    std::vector<std::vector<uint32_t>> lists;
    for (int32_t player = 0; player < kBuildingPlayerCount; ++player)
        for (int32_t type = 0; type < kBuildingTypeCount; ++type) {
            lists.emplace_back();
            for (const Building* b = gBuildingManager.GetFirstBuildingOfType(player, type); b; b = b->m_pNextOfType)
                lists.back().push_back(uint32_t(b->GetHandle()));
        }
    return lists;
}

class SaveFourComputers : public FourComputers {
protected:
    void SetUp() override {
        FourComputers::SetUp();
        m_PreviousFolder = platform::SetUserDataFolder(s_pGame->Path());
        ResetSavedGameParts();
        InstallSimulationSavedGame();
    }
    void TearDown() override {
        if (gInGameMarker.IsSet()) EndSimulationGame(m_Hooks);
        ResetSavedGameParts();
        platform::SetUserDataFolder(m_PreviousFolder);
        FourComputers::TearDown();
    }
    TurnValues PlayOn(uint32_t turns) {
        TurnValues values;
        uint32_t last = gSyncChecksumRing.GetLastTurn(); // a loaded game's ring starts again at 0
        for (int pass = 0; pass < 400000 && values.size() < turns && gInGameMarker.IsSet(); ++pass) {
            m_Clock.Advance(20);
            RunSimulationTurns(uint32_t(gRealTimeClock.GetTime()));
            if (gSyncChecksumRing.GetLastTurn() == last) continue;
            last = gSyncChecksumRing.GetLastTurn();
            values.emplace_back(gUnitManager.ComputeSyncValue(0), gBuildingManager.ComputeSyncChecksum(0));
        }
        return values;
    }
    SimulationGameHooks m_Hooks; // a headless game's
    std::string m_PreviousFolder;
};

TEST_F(SaveFourComputers, CompletedListsComeBackInTheirOrder) {
    const uint32_t saveTurn = 3000, span = 1;
    gAIPlayerProfileManager.Load();
    ASSERT_NO_FATAL_FAILURE(ApplyDemoSetup(*s_pGame, "FourComputers"));
    gGameSetup.m_GameType = 1;
    ASSERT_EQ(StartSimulationGame(m_Hooks), 1) << GetSimulationGameFailure().m_Message;
    ASSERT_EQ(PlayOn(saveTurn).size(), size_t(saveTurn));
    // Selections are no part of a saved game.
    for (int player = 0; player < kUnitPlayerCount; ++player)
        gSelectionManager.GetPlayerSelections().ClearPlayerSelection(player);
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) p->m_Data->m_InPlayerSelection = 0;
    ASSERT_EQ(WriteSavedGame(K_String(u"FourComputers")), 1) << K_GetLastRefusal();
    const CarryOver kept = CarryOver::Take();
    const auto saved = CompletedLists();
    const TurnValues unsaved = PlayOn(span);
    ASSERT_EQ(unsaved.size(), size_t(span)) << "the unsaved game ended early";
    EndSimulationGame(m_Hooks);

    ASSERT_EQ(LoadSavedGame(K_String(u"FourComputers")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartSimulationGame(m_Hooks), 1) << GetSimulationGameFailure().m_Message;
    kept.Give();
    EXPECT_TRUE(CompletedLists() == saved);
    const TurnValues loaded = PlayOn(span);
    ASSERT_EQ(loaded.size(), unsaved.size());
    for (size_t t = 0; t < unsaved.size(); ++t) {
        EXPECT_EQ(unsaved[t].first, loaded[t].first) << "units, turn " << saveTurn + 1 + t;
        ASSERT_EQ(unsaved[t].second, loaded[t].second) << "buildings, turn " << saveTurn + 1 + t;
    }
    EndSimulationGame(m_Hooks);
    gAIPlayerProfileManager.Reset();
}

} // namespace skirmish_test
