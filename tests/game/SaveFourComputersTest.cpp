// The four-computer game saved at turn 3,000 and loaded headless goes on as the unsaved game for
// 99 turns, unit by unit and building by building, once it is handed what the file leaves out on
// purpose (SaveCarryOver.h). Among what it must keep: every player's lists of completed buildings
// by type in the order they had reached (the peasant huts take turns making peasants by moving to
// the end of theirs, and the first of each list is in the sync check), each player's unit lists by
// type and job in their order (the computer players take units from them in order), the free unit
// slots in the order the game would reuse them (a new unit's handle is in the sync check), and a
// training building's entrance held by the unit inside.
#include "SaveCarryOver.h"
#include "SaveTurnImage.h"
#include "SkirmishFixture.h"

#include "net/SimulationGame.h"
#include "net/SyncChecksumRing.h"
#include "platform/UserData.h"
#include "savegame/SavedGame.h"
#include "savegame/SimulationSavedGame.h"

#include <string>
#include <vector>

namespace skirmish_test {

using save_carry_over::CarryOver;
using save_turn_image::TurnImage;

// Each (player, type) list of completed buildings as handles, in list order.
// Each player's unit lists by type and by peasant job as handles, in list order.
std::vector<std::vector<uint32_t>> UnitLists() {
    std::vector<std::vector<uint32_t>> lists;
    auto add = [&](const UnitListHead* pHead) {
        lists.emplace_back();
        for (const Unit* u = pHead ? pHead->m_pFirst : nullptr; u; u = u->m_pTypeNext) lists.back().push_back(u->GetHandle());
    };
    for (int32_t player = 0; player < kUnitPlayerCount; ++player) {
        for (int32_t type = 0; type < kUnitTypeCount; ++type) add(gUnitManager.GetTypeListHead(player, type));
        for (int32_t job = 0; job < kPeasantJobCount; ++job) add(gUnitManager.GetJobListHead(player, job));
    }
    return lists;
}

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
    // Each turn's image when asked, else an empty one.
    std::vector<TurnImage> PlayOn(uint32_t turns, bool images = true) {
        std::vector<TurnImage> values;
        uint32_t last = gSyncChecksumRing.GetLastTurn(); // a loaded game's ring starts again at 0
        for (int pass = 0; pass < 400000 && values.size() < turns && gInGameMarker.IsSet(); ++pass) {
            m_Clock.Advance(20);
            RunSimulationTurns(uint32_t(gRealTimeClock.GetTime()));
            if (gSyncChecksumRing.GetLastTurn() == last) continue;
            last = gSyncChecksumRing.GetLastTurn();
            values.push_back(images ? save_turn_image::CaptureTurn() : TurnImage());
        }
        return values;
    }
    SimulationGameHooks m_Hooks; // a headless game's
    std::string m_PreviousFolder;
};

TEST_F(SaveFourComputers, ALoadedGameGoesOnTurnByTurnAsTheUnsavedOne) {
    const uint32_t saveTurn = 3000, span = 99;
    gAIPlayerProfileManager.Load();
    ASSERT_NO_FATAL_FAILURE(ApplyDemoSetup(*s_pGame, "FourComputers"));
    gGameSetup.m_GameType = 1;
    ASSERT_EQ(StartSimulationGame(m_Hooks), 1) << GetSimulationGameFailure().m_Message;
    ASSERT_EQ(PlayOn(saveTurn, false).size(), size_t(saveTurn));
    // Selections are no part of a saved game.
    for (int player = 0; player < kUnitPlayerCount; ++player)
        gSelectionManager.GetPlayerSelections().ClearPlayerSelection(player);
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) p->m_Data->m_InPlayerSelection = 0;
    ASSERT_EQ(WriteSavedGame(K_String(u"FourComputers")), 1) << K_GetLastRefusal();
    const CarryOver kept = CarryOver::Take();
    AIUnsavedState ai;
    ai.Take();
    const auto saved = CompletedLists();
    const auto savedUnits = UnitLists();
    const std::vector<TurnImage> unsaved = PlayOn(span);
    ASSERT_EQ(unsaved.size(), size_t(span)) << "the unsaved game ended early";
    EndSimulationGame(m_Hooks);

    ASSERT_EQ(LoadSavedGame(K_String(u"FourComputers")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartSimulationGame(m_Hooks), 1) << GetSimulationGameFailure().m_Message;
    kept.Give();
    ASSERT_NO_FATAL_FAILURE(ai.Give());
    EXPECT_TRUE(CompletedLists() == saved);
    EXPECT_TRUE(UnitLists() == savedUnits);
    const std::vector<TurnImage> loaded = PlayOn(span);
    ASSERT_EQ(loaded.size(), unsaved.size());
    for (size_t t = 0; t < unsaved.size(); ++t) {
        const std::string d = save_turn_image::Differ(unsaved[t], loaded[t]);
        ASSERT_TRUE(d.empty()) << "turn " << saveTurn + 1 + t << ": " << d.substr(0, 3000);
    }
    EndSimulationGame(m_Hooks);
    gAIPlayerProfileManager.Reset();
}

} // namespace skirmish_test
