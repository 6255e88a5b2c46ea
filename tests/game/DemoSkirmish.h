// What every test of the started demo skirmish does alike, however its game is driven: the game
// folder built once per suite with the Skirmish set-up record in it, the set-up started, the
// passes played and their sync values gathered, and the orders a test gives as a player would.
// The simulation's fixture (SkirmishFixture.h here) plays it headless; the frame's fixture
// plays it through the application's passes and adds presentation.
#pragma once

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "savegame/SavedGame.h"
#include "game/DemoSetup.h"
#include "support/DemoGame.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/GameLevel.h"
#include "world/LevelMap.h"
#include "world/Path.h"
#include "world/PathingGroup.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace skirmish_test {

using testing_support::RunCommand;
using testing_support::TempDir;

inline std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// The built data tool, quoted for a command line.
inline std::string KdataCommand() {
    return Quote(std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata");
}

// The lines of one part of a `kdata save dump` ("Part NAME ..." up to the next part, the bytes
// after the walk, or where the walk stopped); empty when the dump has no such part.
inline std::string DumpPartOf(const std::string& text, const std::string& name) {
    const size_t at = text.find("\nPart " + name + " ");
    if (at == std::string::npos) return std::string();
    size_t end = text.size();
    for (const char* next : {"\nPart ", "\nPartBytes ", "\n# "}) end = std::min(end, text.find(next, at + 1));
    return text.substr(at + 1, end == text.size() ? std::string::npos : end - at);
}

// What one run of a computer player leaves: the sync value of every turn, the computer players'
// draws, their snapshot at the end and the build orders its peasants hold.
struct ComputerRun {
    std::vector<uint32_t> m_SyncValues;
    uint32_t m_Draws = 0;
    std::vector<uint8_t> m_Snapshot;
    int32_t m_BuildOrders = 0;
    uint32_t m_Launches = 0;     // war parties the computer player launched
    uint32_t m_AttackOrders = 0; // 50-turn slices that ended with a party member attacking
};

// A complete building of player 0 `dx`, `dy` from its start.
inline Building* MakeCompleteBuilding(int32_t type, float dx, float dy) {
    const K_Vector3 start = gPlayerManager.GetPlayer(0)->GetStartPosition();
    Building* b = gBuildingManager.CreateBuilding(type, 0, -1, kBuildingUnderConstruction);
    if (!b) return nullptr;
    const float x = start.x + dx, y = start.y + dy;
    b->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
    b->AddConstructionWork(IntToFixed(b->GetMaxHitPoints()));
    return b->IsComplete() ? b : nullptr;
}

// Player 0's peasants, a second one made beside the first when the army brings only one.
inline std::vector<Unit*> PlayerPeasants(int count) {
    std::vector<Unit*> peasants;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
        if (p->IsPeasant() && !p->IsDeadOrDying()) peasants.push_back(p);
    while (!peasants.empty() && int(peasants.size()) < count) {
        const K_Vector3 at = peasants[0]->m_Position;
        Unit* p = gUnitManager.CreateUnit(peasants[0]->m_Type, 0, K_Vector3(at.x, at.y + 1.5f, at.z), K_Quaternion(), -1);
        if (!p) break;
        peasants.push_back(p);
    }
    return peasants;
}

// The demo game folder built once per suite, with the Skirmish set-up record in it: what every
// fixture on the started demo game shares, whatever else it brings up.
class DemoGameFolder : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pGame = new TempDir();
        const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
        std::string out;
        s_Built = testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, s_pGame->Path(), &out) &&
                  RunCommand("cd " + Quote(KAIDOMAR_SOURCE_DIR) + " && " + Quote(kdata) +
                                 " record build gamesetup content/demo/setups/Skirmish.txt " +
                                 Quote(s_pGame->Native("Skirmish")) + " 2>&1",
                             &out) == 0;
        if (!s_Built) std::fprintf(stderr, "the demo game folder was not built:\n%s\n", out.c_str());
    }
    static void TearDownTestSuite() {
        delete s_pGame;
        s_pGame = nullptr;
    }

    static TempDir* s_pGame;
    static bool s_Built;
};

inline TempDir* DemoGameFolder::s_pGame = nullptr;
inline bool DemoGameFolder::s_Built = false;

class DemoSkirmish : public DemoGameFolder {
protected:
    // How the fixture drives its game: the set-up in gGameSetup started (1) or not (0); the
    // clock moved on `ms` and the turns then due run; the game ended, its managers reset.
    virtual int StartGame() = 0;
    virtual void RunPass(uint32_t ms) = 0;
    virtual void EndGame() = 0;
    // The game was decided and its end turn has run.
    virtual bool GameOver() = 0;

    // gameType >= 0 replaces the set-up's game type (1 gives every side its starting town).
    // placements >= 0 replaces the level-placements flag (1: the level's own units and buildings).
    void StartSkirmish(int gameType = -1, int placements = -1, int timeLimit = -1) {
        ASSERT_NO_FATAL_FAILURE(ApplyDemoSetup(*s_pGame, "Skirmish"));
        if (gameType >= 0) gGameSetup.m_GameType = uint32_t(gameType);
        if (placements >= 0) gGameSetup.m_bCampaign = uint32_t(placements);
        if (timeLimit >= 0) gGameSetup.m_TimeLimit = uint32_t(timeLimit);
        ASSERT_EQ(StartGame(), 1);
    }
    // The sync value of each game turn up to `turns`, with the passes as many ms apart as the
    // list `steps` gives them, in turn, going on from the values already played. A game
    // that has ended (its turns run to its end turn) gives no more: the passes stop there.
    std::vector<uint32_t> Play(uint32_t turns, const std::vector<int>& steps, std::vector<uint32_t> values = {}) {
        size_t i = 0;
        for (int pass = 0; pass < 20000 && values.size() < turns && !GameOver(); ++pass) {
            RunPass(uint32_t(steps[i++ % steps.size()]));
            const uint32_t last = gSyncChecksumRing.GetLastTurn();
            while (values.size() < turns && values.size() + 1 <= last)
                values.push_back(gSyncChecksumRing.Get(uint32_t(values.size() + 1)));
        }
        return values;
    }

    // The human side selects its army and sends it at the first unit of the other side, as a
    // player would.
    static void OrderAttack() {
        K_List<Unit*>::Node* cursor = nullptr;
        Unit* pTarget = gUnitManager.GetFirstPlayerUnit(1, cursor);
        ASSERT_NE(pTarget, nullptr);
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
            gNetCommands.WriteSelectUnit(p->GetHandle());
        gNetCommands.WriteUnitTargetCommand(0, pTarget);
    }
    // The soldiers alone: the peasants that start with them are taken off the map.
    static void RemoveStartingPeasants() {
        std::vector<Unit*> peasants;
        for (int32_t player = 0; player < 2; ++player) {
            K_List<Unit*>::Node* cursor = nullptr;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
                 p = gUnitManager.GetNextPlayerUnit(player, cursor))
                if (p->IsPeasant()) peasants.push_back(p);
        }
        for (Unit* p : peasants) gUnitManager.FreeUnit(p);
    }
    // A completed peasant hut beside the player's start, and peasants made by it at once.
    static void GiveHutAndPeasants(int32_t player, int count) {
        const Player* pPlayer = gPlayerManager.GetPlayer(player);
        ASSERT_NE(pPlayer, nullptr);
        const int32_t clan = pPlayer->GetClan();
        Building* pHut = gBuildingManager.CreateBuilding(AIHutType(clan), player, -1, kBuildingUnderConstruction);
        ASSERT_NE(pHut, nullptr);
        const K_Vector3 start = pPlayer->GetStartPosition();
        const float x = start.x + 10.0f, y = start.y;
        pHut->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
        pHut->AddConstructionWork(IntToFixed(pHut->GetMaxHitPoints()));
        ASSERT_TRUE(pHut->IsComplete());
        // They stand where they were made, idle, instead of walking to the rally point.
        for (int i = 0; i < count; ++i) {
            Unit* pPeasant = pHut->SpawnUnit(AIBasicPeasantType(clan), player);
            ASSERT_NE(pPeasant, nullptr);
            pPeasant->ClearOrders();
        }
    }
    // The human side's living units sent at the other side's first unit still standing.
    static void AttackFirstStanding() {
        K_List<Unit*>::Node* cursor = nullptr;
        Unit* pTarget = gUnitManager.GetFirstPlayerUnit(1, cursor);
        while (pTarget && pTarget->IsDeadOrDying()) pTarget = gUnitManager.GetNextPlayerUnit(1, cursor);
        if (!pTarget) return;
        gNetCommands.WriteClearUnitSelection();
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
            if (!p->IsDeadOrDying()) gNetCommands.WriteSelectUnit(p->GetHandle());
        gNetCommands.WriteUnitTargetCommand(0, pTarget);
    }
    ComputerRun RunComputerPlayer(uint32_t turns, const std::vector<int>& frames) {
        ComputerRun run;
        gAIPlayerProfileManager.Load(); // the game folder's profiles, as start-up reads them
        StartSkirmish(0);
        GiveHutAndPeasants(1, 6);
        Player* pPlayer = gPlayerManager.GetPlayer(1);
        pPlayer->RaiseRiceLimit(2000);
        pPlayer->RaiseWaterLimit(2000);
        pPlayer->SetRice(2000);
        pPlayer->SetWater(2000);
        const uint32_t draws = gAIRand.GetDrawCount();
        // Played in slices so the party members' attack orders can be seen as they come.
        for (uint32_t t = 0; t < turns; t += 50) {
            const std::vector<uint32_t> slice = Play(t + 50 < turns ? t + 50 : turns, frames, run.m_SyncValues);
            run.m_SyncValues = slice;
            // Read as they come: a decided game frees its computer players.
            if (const AI* pAI = gAIManager.GetAI(1)) run.m_Launches = pAI->GetPartiesLaunched();
            K_List<Unit*>::Node* at = nullptr;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(1, at); p; p = gUnitManager.GetNextPlayerUnit(1, at))
                if (!p->IsDeadOrDying() && p->m_WarParty >= 0 && p->HasOrderType(UnitOrders_Attack, 0)) {
                    ++run.m_AttackOrders;
                    break;
                }
            // Build orders seen as they come: placing, then building what was placed.
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(1, at); p; p = gUnitManager.GetNextPlayerUnit(1, at))
                if (p->HasOrderType(UnitOrders_PlaceBuilding, 0) || p->HasOrderType(UnitOrders_HelpBuild, 0))
                    ++run.m_BuildOrders;
        }
        run.m_Draws = gAIRand.GetDrawCount() - draws;
        run.m_Snapshot.resize(kAISyncSnapshotBytes);
        gAIManager.FillSyncSnapshot(run.m_Snapshot.data());
        EndGame();
        gAIPlayerProfileManager.Reset();
        return run;
    }

    // The path list, the units part and the parts of what the units carry or hold (gear items,
    // ability objects, and the magic objects that hold abilities too) saved to the game folder's
    // file `name`: its bytes.
    static std::string SaveUnitsPart(const char* name) {
        K_File file;
        EXPECT_TRUE(file.Create(s_pGame->Engine(name).c_str()));
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = 0;
        EXPECT_TRUE(SavePathList(file, gSavedGame.m_MarkerCounter));
        for (int step : {kStepUnits, kStepRiziruGear, kStepMagicAbilities, kStepMagicObjects})
            EXPECT_TRUE(RunSavedGameSaveStep(step)) << step;
        gSavedGame.m_pFile = nullptr;
        file.Close();
        return s_pGame->ReadFile(name);
    }
    // The magic objects, the gear, the ability objects and the units emptied, then what
    // SaveUnitsPart wrote loaded back from `name`.
    static void LoadUnitsPart(const char* name) {
        gMagicObjectManager.Reset();
        gRiziruGearManager.Reset();
        gMagicAbilityManager.Reset();
        gUnitManager.Reset();
        K_File file;
        ASSERT_TRUE(file.Open(s_pGame->Engine(name).c_str()));
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = 0;
        EXPECT_TRUE(LoadPathList(file, gSavedGame.m_MarkerCounter, GetPathingWorld().m_pWalkerFinder));
        for (int step : {kStepUnits, kStepRiziruGear, kStepMagicAbilities, kStepMagicObjects})
            EXPECT_TRUE(RunSavedGameLoadStep(step)) << step << ": " << K_GetLastRefusal();
        gSavedGame.m_pFile = nullptr;
        file.Close();
    }
};

} // namespace skirmish_test
