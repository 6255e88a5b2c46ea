// A headless game saves and loads with the simulation's own saved-game answers and parts (the
// paths and roadblocks of its level; the music, visual buildings and interface written as a new
// game has them): the demo skirmish started by the simulation alone, saved, played on, then
// loaded and played again with what a load leaves out handed back, has the same units and
// buildings as the sync check sees them every turn. The same file loads in the game that shows
// it, whose parts read the neutral ones, and plays the same turns.
#include "game/SaveCarryOver.h"
#include "SkirmishFixture.h"

#include "frame/SavedGameWiring.h"
#include "net/SimulationGame.h"
#include "net/SyncChecksumRing.h"
#include "platform/UserData.h"
#include "savegame/SavedGame.h"
#include "savegame/SimulationSavedGame.h"
#include "units/SelectionManager.h"

#include <string>
#include <utility>
#include <vector>

namespace save_headless_test {

using save_carry_over::CarryOver;
using skirmish_test::Skirmish;

// Every turn's units and buildings as the sync check sees them (the ring adds each turn's value
// to what its slot held, so a loaded game's ring starts afresh).
using TurnValues = std::vector<std::pair<uint32_t, uint32_t>>;

TurnValues::value_type TakeTurn() {
    return {gUnitManager.ComputeSyncValue(0), gBuildingManager.ComputeSyncChecksum(0)};
}

class SaveHeadless : public Skirmish {
protected:
    void SetUp() override {
        Skirmish::SetUp();
        m_PreviousFolder = platform::SetUserDataFolder(s_pGame->Path());
        // Only the simulation's: the parts and answers of the game that shows it out.
        ResetSavedGameParts();
        InstallSimulationSavedGame();
    }
    void TearDown() override {
        if (gInGameMarker.IsSet()) EndSimulationGame(m_Hooks);
        InstallSavedGameWiring();
        platform::SetUserDataFolder(m_PreviousFolder);
        Skirmish::TearDown();
    }
    void ReadSetup() {
        K_File file;
        ASSERT_EQ(file.Open(s_pGame->Engine("Skirmish").c_str()), 1);
        GameSetupHeader header;
        ASSERT_EQ(ReadGameSetupHeader(file, 14, header), 1);
        gGameSetup.Reset();
        ASSERT_EQ(ApplyGameSetupHeader(header, 14, K_String("Skirmish"), gGameSetup), 1);
    }
    // `turns` more game turns, run by the simulation alone (headless) or by the application.
    TurnValues PlayOn(uint32_t turns, int headless) {
        TurnValues values;
        // A loaded game's ring starts again at 0.
        uint32_t last = gSyncChecksumRing.GetLastTurn();
        int first = 1;
        for (int pass = 0; pass < 40000 && values.size() < turns && gInGameMarker.IsSet(); ++pass) {
            m_Clock.Advance(20);
            if (headless)
                RunSimulationTurns(uint32_t(gRealTimeClock.GetTime()));
            else
                gAppStateDispatcher.Run();
            if (gSyncChecksumRing.GetLastTurn() == last) continue;
            EXPECT_TRUE(first || gSyncChecksumRing.GetLastTurn() == last + 1) << "one game turn a pass";
            first = 0;
            last = gSyncChecksumRing.GetLastTurn();
            values.push_back(TakeTurn());
        }
        return values;
    }
    static std::string FirstDifference(const TurnValues& unsaved, const TurnValues& loaded, uint32_t saveTurn) {
        if (unsaved.size() != loaded.size())
            return "the games ran " + std::to_string(unsaved.size()) + " and " + std::to_string(loaded.size()) + " turns";
        for (size_t i = 0; i < unsaved.size(); ++i)
            if (unsaved[i] != loaded[i])
                return "turn " + std::to_string(saveTurn + 1 + i) + (unsaved[i].first != loaded[i].first ? ": units" : ": buildings");
        return std::string();
    }

    SimulationGameHooks m_Hooks; // a headless game's
    std::string m_PreviousFolder;
};

TEST_F(SaveHeadless, ALoadedGameGoesOnAsTheUnsavedOneHeadlessAndShown) {
    const uint32_t saveTurn = 1000, span = 300;
    ReadSetup();
    ASSERT_EQ(StartSimulationGame(m_Hooks), 1) << GetSimulationGameFailure().m_Message;
    OrderAttack();
    ASSERT_EQ(PlayOn(saveTurn, 1).size(), size_t(saveTurn));
    // The players' selections are no part of a saved game: a loaded game starts without them
    // (and without the mark a unit dropped from a selection keeps).
    for (int player = 0; player < kUnitPlayerCount; ++player)
        gSelectionManager.GetPlayerSelections().ClearPlayerSelection(player);
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) p->m_Data->m_InPlayerSelection = 0;
    ASSERT_EQ(WriteSavedGame(K_String(u"Headless")), 1) << K_GetLastRefusal();
    const CarryOver kept = CarryOver::Take();
    const TurnValues unsaved = PlayOn(span, 1);
    ASSERT_EQ(unsaved.size(), size_t(span)) << "the unsaved game ended early";
    EndSimulationGame(m_Hooks);

    ASSERT_EQ(LoadSavedGame(K_String(u"Headless")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartSimulationGame(m_Hooks), 1) << GetSimulationGameFailure().m_Message;
    kept.Give();
    EXPECT_EQ(FirstDifference(unsaved, PlayOn(span, 1), saveTurn), "") << "headless";
    EndSimulationGame(m_Hooks);

    // The game that shows it: its music, visual buildings and interface parts read the neutral
    // records.
    InstallSavedGameWiring();
    ASSERT_EQ(LoadSavedGame(K_String(u"Headless")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartGame(), 1) << K_GetLastRefusal();
    kept.Give();
    EXPECT_EQ(FirstDifference(unsaved, PlayOn(span, 0), saveTurn), "") << "shown";
    EndGame();
}

} // namespace save_headless_test
