// A town at work (the starting towns of game type 1: player 0's peasants sent into its training
// hall one after another, a rally point set on the hall) played again with what only this
// machine sees changed around it: the hall selected here, sound off, the window inactive (no
// frames at all), the model detail at 0 and at 4, one frame a turn, frames at random lengths.
// Every game turn's sync value, the trained count and the draws of the building and start-up
// streams stay the same.
#include "SkirmishFixture.h"

#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "units/SelectionManager.h"

namespace skirmish_test {

namespace {

struct TownRun {
    std::vector<uint32_t> m_Values;
    uint32_t m_Trained = 0;
    uint32_t m_BuildingDraws = 0, m_InitDraws = 0;
};

struct TownVariant {
    const char* m_Name;
    std::vector<int> m_Steps;
    int m_SelectHall = 0, m_SoundOff = 0, m_Inactive = 0;
    int m_Detail = -1;
};

} // namespace

class SkirmishTownVariants : public Skirmish {
protected:
    // The first complete building of player 0 that trains its peasants.
    static Building* TrainingHall(int32_t peasantType) {
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b; b = gBuildingManager.GetNextPlayerBuilding(0, at))
            if (b->IsComplete() && b->GetTrainingResult(peasantType) != -1) return b;
        return nullptr;
    }
    static void SendIntoHall(Unit* pPeasant, Building* pHall) {
        gNetCommands.WriteDeselectBuilding();
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectUnit(pPeasant->GetHandle());
        gNetCommands.WriteBuildingTargetCommand(0, pHall, pHall->m_Position.x, pHall->m_Position.y, 0);
    }
    TownRun PlayTown(const TownVariant& v) {
        const uint32_t kTurns = 700;
        TownRun run;
        StartSkirmish(1);
        Player* pPlayer = gPlayerManager.GetPlayer(0);
        EXPECT_NE(pPlayer, nullptr);
        if (!pPlayer) return run;
        pPlayer->RaiseRiceLimit(3000);
        pPlayer->RaiseWaterLimit(3000);
        pPlayer->SetRice(3000);
        pPlayer->SetWater(3000);
        std::vector<Unit*> peasants;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
            if (p->IsPeasant() && !p->IsDeadOrDying()) peasants.push_back(p);
        EXPECT_GE(peasants.size(), 3u);
        if (peasants.size() < 3) return run;
        Building* pHall = TrainingHall(peasants[0]->m_Type);
        EXPECT_NE(pHall, nullptr) << "player 0's town has no training hall";
        if (!pHall) return run;
        std::vector<uint32_t> handles;
        for (Unit* p : peasants) handles.push_back(p->GetHandle());
        const uint32_t hall = pHall->GetHandle();
        const K_Vector3 start = pPlayer->GetStartPosition();

        const uint32_t detail = gGameOptions.GetModelLOD(), sound = gGameOptions.GetSoundLevel();
        const uint32_t mapSounds = gGameOptions.GetMapSoundsEnabled();
        if (v.m_Detail >= 0) gGameOptions.SetModelDetail(uint32_t(v.m_Detail));
        if (v.m_SoundOff) {
            gGameOptions.SetSoundLevel(0);
            gGameOptions.SetMapSoundsEnabled(0);
        }
        if (v.m_SelectHall) gSelectionManager.SelectBuilding(hall);
        if (v.m_Inactive) platform::SendWindowMessage(m_pWindow, {platform::kWindowActivateApp, 0, 0});
        const uint32_t buildingDraws = gBuildingRand.GetDrawCount(), initDraws = gInitRand.GetDrawCount();
        const uint32_t trained = gPlayerManager.GetStat(0, kStatUnitsTrained);

        // The hall's rally point beside the start, then a peasant into the hall every 200 turns.
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectBuilding(hall);
        gNetCommands.WriteMoveCommand(0, start.x + 6.0f, start.y + 6.0f);
        for (uint32_t t = 0; t < kTurns; t += 10) {
            if (t % 200 == 0) {
                Unit* p = GetUnitByHandle(handles[(t / 200) % 3], 0);
                Building* b = gBuildingManager.GetBuildingByHandle(hall, 0);
                if (p && b && !p->IsDeadOrDying()) SendIntoHall(p, b);
            }
            run.m_Values = Play(t + 10, v.m_Steps, run.m_Values);
        }
        run.m_Trained = gPlayerManager.GetStat(0, kStatUnitsTrained) - trained;
        run.m_BuildingDraws = gBuildingRand.GetDrawCount() - buildingDraws;
        run.m_InitDraws = gInitRand.GetDrawCount() - initDraws;
        if (v.m_Inactive) platform::SendWindowMessage(m_pWindow, {platform::kWindowActivateApp, 1, 0});
        gGameOptions.SetSoundLevel(sound);
        gGameOptions.SetMapSoundsEnabled(mapSounds);
        gGameOptions.SetModelDetail(detail);
        EndGame();
        return run;
    }
};

TEST_F(SkirmishTownVariants, ATownTrainsAlikeWhateverThisMachineSees) {
    const TownRun reference = PlayTown({"reference", {100}});
    ASSERT_EQ(reference.m_Values.size(), 700u);
    EXPECT_GE(reference.m_Trained, 2u) << "the hall trained the peasants sent in";
    const TownVariant variants[] = {
        {"the hall selected here", {100}, 1},
        {"sound off", {100}, 0, 1},
        {"window inactive", {100}, 0, 0, 1},
        {"model detail 0", {100}, 0, 0, 0, 0},
        {"model detail 4", {100}, 0, 0, 0, 4},
        {"frames every 20 ms", {20}},
        {"frames at random lengths", {1, 37, 120, 3, 64, 99, 16, 250, 7, 100}},
    };
    for (const TownVariant& v : variants) {
        SCOPED_TRACE(v.m_Name);
        const TownRun run = PlayTown(v);
        EXPECT_EQ(run.m_Trained, reference.m_Trained);
        EXPECT_EQ(run.m_BuildingDraws, reference.m_BuildingDraws);
        EXPECT_EQ(run.m_InitDraws, reference.m_InitDraws);
        ASSERT_EQ(run.m_Values.size(), reference.m_Values.size());
        for (size_t t = 0; t < run.m_Values.size(); ++t)
            ASSERT_EQ(run.m_Values[t], reference.m_Values[t]) << "the first turn the games part: " << t + 1;
    }
}

} // namespace skirmish_test
