// The demo skirmish as the frame shows it: effects, decals, beams, drawing and sound change no
// sync value of the same game played without them; a hurt selected unit's meter, the model
// commands of animation events, the player colours and the remembered buildings reach what the
// screen draws; a decided game, and one called off at its time limit, are left for the end screen
// by the application.
#include "SkirmishFixture.h"
#include "NullGameSound.h"
#include "ai/AI.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "frame/SoundWiring.h"
#include "frame/ToolScriptWiring.h"
#include "models/ModelInstance.h"
#include "script/ToolScript.h"
#include "world/ObjectHandle.h"
#include "sound/SoundOutput.h"
#include "ai/AIManager.h"
#include "ai/AIWarParty.h"
#include "k_standard/K_BitArray.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/MapSpawner.h"
#include "buildings/PeasantManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Tables.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "k_standard/K_Fixed.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"
#include "frame/MainWindow.h"
#include "units/GameModelFiles.h"
#include "frame/WorldRenderWiring.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "models/ModelSystem.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "net/SyncChecksumRing.h"
#include "rasterizer/RasterizerTestReset.h"
#include "database/Data_Graphics.h"
#include "k_standard/K_Color.h"
#include "render/TeamColors.h"
#include "render/TerrainRender.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "platform/UserData.h"
#include "support/DemoGame.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "savegame/SavedGame.h"
#include "units/UnitSyncImage.h"
#include "world/Path.h"
#include "world/PathingGroup.h"
#include "k_standard/K_Refusal.h"
#include "units/OrderManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/MagicAbilityManager.h"
#include "units/ProjectileManager.h"
#include "units/PlayerSelections.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "effects/ParticleModule.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectHooks.h"
#include "render/EffectManager.h"
#include "render/GameCamera.h"
#include "render/StatusMeters.h"
#include "world/WorldSeams.h"
#include "world/Weather.h"
#include "world/GameTimer.h"
#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace skirmish_test {

// Effects, decals and beams only draw (the units' ground and wake effects among them): with the
// presentation managers started and their hooks installed, the same game gives the same sync
// value every turn.
TEST_F(Skirmish, EffectsDecalsAndBeamsChangeNoSyncValue) {
    const uint32_t kTurns = 60;
    StartSkirmish();
    OrderAttack();
    const std::vector<uint32_t> plain = Play(kTurns, {20});
    EndGame();

    ParticleModule::Init();
    gEffectManager.SetDatabase(&gDatLoader);
    gDecalManager.SetDatabase(&gDatLoader);
    gBeamManager.SetDatabase(&gDatLoader);
    ASSERT_EQ(gEffectManager.Init(), 1);
    ASSERT_EQ(gDecalManager.Init(), 1);
    ASSERT_EQ(gBeamManager.Init(), 1);
    InstallEffectHooks();
    StartSkirmish();
    OrderAttack();
    const std::vector<uint32_t> shown = Play(kTurns, {20});
    EndGame();
    RemoveEffectHooks();
    gBeamManager.Shutdown();
    gDecalManager.Shutdown();
    gEffectManager.Shutdown();
    ParticleModule::Shutdown();
    ASSERT_EQ(plain.size(), size_t(kTurns));
    EXPECT_EQ(shown, plain);
}

// The units and buildings drawn on the null back end every frame from above the whole map: the
// game keeps the sync values of the same game played without drawing, and both are drawn.
TEST_F(Skirmish, DrawingChangesNoSyncValue) {
    const uint32_t kTurns = 45;
    // A complete hall, and a second building at a fifth of its hit points, still being built.
    auto build = [] {
        Building* pHall = gBuildingManager.CreateBuilding(5, 0, -1, 1);
        Building* pSite = gBuildingManager.CreateBuilding(6, 0, -1, 0);
        ASSERT_TRUE(pHall && pSite);
        pHall->SetPosition(16, 52, 0); // where the game camera looks: copies out of view are not drawn
        pSite->SetPosition(28, 52, 0);
        pSite->m_HitPoints = pSite->GetMaxHitPoints() * 65536 / 5;
    };
    StartSkirmish();
    build();
    OrderAttack();
    const std::vector<uint32_t> plain = Play(kTurns, {20});
    EndGame();

    ResetRasterizerForTest();
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    ASSERT_TRUE(Rasterizer::IsReady());
    ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
    gUnitDrawing.ClearCounts();
    gVisualBuildingManager.ClearCounts();
    StartSkirmish();
    build();
    OrderAttack();
    K_Matrix out;
    const K_Vector3 eye(70, 40, 260), target(70, 70, 0), up(0, 0, 1);
    ASSERT_EQ(0, Rasterizer::SetCameraLookAt(&out, &eye, &target, &up));
    ASSERT_EQ(0, Rasterizer::SetPerspective(&out, 1.2f, 1.6f, 1.0f, 1000.0f));
    Rasterizer::UpdateViewVolume();
    const std::vector<uint32_t> drawn = Play(kTurns, {7, 33, 1, 95, 16});
    const UnitDrawCounts counts = gUnitDrawing.GetCounts();
    const VisualBuildingCounts buildings = gVisualBuildingManager.GetCounts();
    const uint32_t copies = gVisualBuildingManager.GetActiveCount();
    // The site's copy: opacity 0.43 at a fifth of its hit points.
    const VisualBuilding* pSiteCopy = gVisualBuildingManager.GetBySlot(1);
    const float siteAlpha = pSiteCopy ? pSiteCopy->m_Alpha : -1.0f;
    EndGame();
    RemoveUnitDrawing();
    TerrainRender::Shutdown();
    ResetRasterizerForTest();

    ASSERT_EQ(drawn.size(), plain.size());
    for (uint32_t t = 0; t < kTurns; ++t) EXPECT_EQ(drawn[t], plain[t]) << "turn " << t + 1;
    EXPECT_GT(counts.m_Opaque, 100u);
    EXPECT_GE(copies, 2u); // the hall, the site, and what the computer player has begun
    EXPECT_GT(buildings.m_Opaque, 100u);
    EXPECT_GT(buildings.m_Blended, 100u);
    EXPECT_NEAR(siteAlpha, 0.3f / 0.7f, 1e-4f);
}

// A selected unit at a fifth of its health gets its meter over it every frame: the batch's
// health fill carries the low colour.
TEST_F(Skirmish, AHurtSelectedUnitShowsItsHealthBar) {
    ResetRasterizerForTest();
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
    StartSkirmish();
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pOwn = gUnitManager.GetFirstPlayerUnit(0, cursor);
    ASSERT_NE(pOwn, nullptr);
    pOwn->m_Health = pOwn->GetMaxHealth() * 65536 / 5;
    gSelectionManager.SelectUnit(pOwn);
    ASSERT_EQ(pOwn->m_Selected, 1);
    gUnitDrawing.ClearCounts();
    gGameCamera.SetTarget(pOwn->m_Position.x, pOwn->m_Position.y);
    gGameCamera.ForceViewChanged();
    Play(3, {20});
    const uint32_t meters = gUnitDrawing.GetCounts().m_Meters;
    const uint32_t draws = gStatusMeters.GetFlushCount();
    const uint32_t fill = gStatusMeters.GetVertices()[4].colour;
    const uint32_t low = gStatusMeters.ThresholdColour(0.2f);
    EndGame();
    RemoveUnitDrawing();
    TerrainRender::Shutdown();
    ResetRasterizerForTest();

    EXPECT_GE(meters, 5u);
    EXPECT_EQ(draws, 1u);
    EXPECT_EQ(fill, low);
}

// The model commands of animation events act on the model the screen draws for their owner:
// a unit's drawn instance, a building's copy; headless nothing answers and they do nothing.
TEST_F(Skirmish, ModelCommandsReachTheDrawnModelOfTheirOwner) {
    const uint8_t showAll[4] = {12, 0, 0, 0};
    auto firstUnit = [] {
        K_List<Unit*>::Node* cursor = nullptr;
        return gUnitManager.GetFirstPlayerUnit(0, cursor);
    };
    StartSkirmish();
    Play(2, {20});
    ASSERT_NE(firstUnit(), nullptr);
    EXPECT_EQ(0, ToolScript::Execute(showAll, 4, firstUnit()));
    EndGame();

    ResetRasterizerForTest();
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
    StartSkirmish();
    Building* pHall = gBuildingManager.CreateBuilding(5, 0, -1, 1);
    ASSERT_NE(pHall, nullptr);
    pHall->SetPosition(60, 60, 0);
    Play(2, {20});
    Unit* pUnit = firstUnit();
    ASSERT_NE(pUnit, nullptr);
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
    ModelInstance* pUnitModel = FindDrawnOwnerModel(pUnit);
    ModelInstance* pDrawnUnit = pState ? pState->m_pModel.get() : nullptr;
    const VisualBuilding* pCopy = gVisualBuildingManager.FindByBuilding(pHall);
    ModelInstance* pHallModel = FindDrawnOwnerModel(pHall);
    ModelInstance* pDrawnHall = pCopy ? pCopy->m_pModel.get() : nullptr;
    const int unitRun = ToolScript::Execute(showAll, 4, pUnit);
    const int hallRun = ToolScript::Execute(showAll, 4, pHall);
    EndGame();
    RemoveUnitDrawing();
    TerrainRender::Shutdown();
    ResetRasterizerForTest();

    EXPECT_NE(pUnitModel, nullptr);
    EXPECT_EQ(pUnitModel, pDrawnUnit);
    EXPECT_NE(pHallModel, nullptr);
    EXPECT_EQ(pHallModel, pDrawnHall);
    EXPECT_EQ(1, unitRun);
    EXPECT_EQ(1, hallRun);
    EXPECT_EQ(nullptr, FindDrawnOwnerModel(nullptr));
}
// The world set-up readies the player colours (the minimap and the units' team textures read
// them); the end of the game drops them.
TEST_F(Skirmish, TheWorldSetUpReadiesThePlayerColours) {
    StartSkirmish();
    const Data_TeamColors* pRow = gDatLoader.FindTeamColorsRecord(1);
    ASSERT_NE(pRow, nullptr);
    const uint32_t colour = gTeamColors.GetColor(1)->GetRGBA();
    EndGame();
    EXPECT_EQ(colour, K_Color(pRow->m_Red, pRow->m_Green, pRow->m_Blue, 1.0f).GetRGBA());
    EXPECT_NE(colour, K_Color::Black.GetRGBA());
    EXPECT_EQ(gTeamColors.GetColor(1), &K_Color::Black);
}

// The game's sound only listens: the same fight played with the sound off, and with the sound
// on (the null output, one voice for 64 instances, the listener far off the map) and its hooks
// installed, gives the same sync value every turn and the same draws of every logged stream,
// while the blows and arrows do ask for their sounds.
TEST_F(Skirmish, SoundChangesNoSyncValue) {
    const uint32_t kTurns = 900; // the armies meet after about 600
    K_Random* const streams[] = {&gInitRand,       &gAIRand,   &gBuildingRand, &gMiscRand,
                                 &gHorseRand,      &gObjectRand, &gProjectileRand, &gUnitRand,
                                 &gWeatherRand,    &gMagicRand, &gModelRand, &gModelDisplayRand};
    auto fight = [&](std::vector<uint32_t>& draws) {
        StartSkirmish();
        for (K_Random* pStream : streams) draws.push_back(pStream->GetDrawCount());
        AttackFirstStanding();
        std::vector<uint32_t> values = Play(kTurns, {100});
        for (size_t i = 0; i < draws.size(); ++i) draws[i] = streams[i]->GetDrawCount() - draws[i];
        EndGame();
        return values;
    };
    std::vector<uint32_t> quietDraws, heardDraws;
    const std::vector<uint32_t> quiet = fight(quietDraws);

    NullGameSound sound;
    ASSERT_EQ(sound.Start(), 1);
    const float far[3] = {-5000.0f, -5000.0f, 0.0f};
    SoundEffects::SetListenerPosition(far);
    const uint32_t picks = SoundEventTable::GetRandom().GetDrawCount();
    const std::vector<uint32_t> heard = fight(heardDraws);
    const uint32_t asked = SoundEventTable::GetRandom().GetDrawCount() - picks;
    sound.Stop();

    // The game may end before the last turn once a side has fallen; the armies meet first.
    ASSERT_GT(quiet.size(), size_t(600));
    EXPECT_EQ(heard, quiet);
    EXPECT_EQ(heardDraws, quietDraws);
    EXPECT_GT(asked, 0u) << "no blow or arrow asked for its sound";
}

// The remembered copies of the buildings go back as they were saved, in their list's order,
// each with its model made again; a copy whose building is gone comes back on its own.
TEST_F(Skirmish, TheRememberedBuildingsComeBackFromTheirPart) {
    ResetRasterizerForTest();
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
    StartSkirmish();
    Building* pHall = gBuildingManager.CreateBuilding(5, 0, -1, 1);
    Building* pSite = gBuildingManager.CreateBuilding(6, 0, -1, 0);
    ASSERT_TRUE(pHall && pSite);
    pHall->SetPosition(60, 60, 0);
    pSite->SetPosition(80, 60, 0);
    Play(20, {20});
    gVisualBuildingManager.ForgetBuilding(pSite);
    auto copies = [] {
        std::vector<std::vector<float>> out;
        for (uint32_t slot = 0; slot < kVisualBuildingPoolSize; ++slot) {
            const VisualBuilding* c = gVisualBuildingManager.GetBySlot(slot);
            if (!c->IsActive()) continue;
            out.push_back({float(c->m_BuildingType), float(c->m_State), float(c->m_Owner),
                           c->m_Position.x, c->m_Position.y, c->m_AnimationPosition,
                           float(c->m_pBuilding ? c->m_pBuilding->GetHandle() : 0u),
                           float(c->m_pModel != nullptr || c->m_State < 0)});
        }
        return out;
    };
    auto save = [&](const char* name) {
        K_File file;
        EXPECT_TRUE(file.Create(s_pGame->Engine(name).c_str()));
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = 0;
        EXPECT_TRUE(RunSavedGameSaveStep(kStepVisualBuildings));
        gSavedGame.m_pFile = nullptr;
        file.Close();
        return s_pGame->ReadFile(name);
    };
    const std::vector<std::vector<float>> before = copies();
    ASSERT_GE(before.size(), 2u);
    const std::string bytes = save("copies");
    gVisualBuildingManager.Reset();
    K_File file;
    ASSERT_TRUE(file.Open(s_pGame->Engine("copies").c_str()));
    gSavedGame.m_pFile = &file;
    gSavedGame.m_MarkerCounter = 0;
    EXPECT_TRUE(RunSavedGameLoadStep(kStepVisualBuildings)) << K_GetLastRefusal();
    gSavedGame.m_pFile = nullptr;
    file.Close();
    std::vector<std::vector<float>> after = copies();
    std::sort(after.begin(), after.end());
    std::vector<std::vector<float>> sorted = before;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(after == sorted);
    EXPECT_TRUE(save("again") == bytes);
    EndGame();
    RemoveUnitDrawing();
    TerrainRender::Shutdown();
    ResetRasterizerForTest();
}


// The human side sends its soldiers at the other side's first unit once; after that kill both sides'
// units take the next enemy in sight by themselves. Blows and arrows land, units die on both sides, and when the
// last of one side falls the victory check names the other side the winner and the game ends
// 25 net turns later by leaving for the end screen.
TEST_F(Skirmish, TheArmiesFightUntilOneSideFallsAndTheOtherWins) {
    // The same game twice in one process: the same decision, end turn, survivors and health.
    uint32_t firstEnd = 0;
    int32_t firstHealth = 0;
    int firstLeft = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        StartSkirmish();
        RemoveStartingPeasants();
        auto countUnits = [](int player, int32_t& health) {
            int n = 0;
            health = 0;
            K_List<Unit*>::Node* cursor = nullptr;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
                 p = gUnitManager.GetNextPlayerUnit(player, cursor))
                if (!p->IsDeadOrDying()) {
                    ++n;
                    health += p->m_Health;
                }
            return n;
        };
        int32_t health0 = 0, health1 = 0;
        const int start0 = countUnits(0, health0), start1 = countUnits(1, health1);
        ASSERT_EQ(start0, 4);
        ASSERT_EQ(start1, 4);
        const int32_t fullHealth0 = health0, fullHealth1 = health1;

        uint32_t turns = 0, decidedAt = 0, endTurn = 0;
        int left0 = start0, left1 = start1, dead0 = 0, dead1 = 0;
        while (turns < 6000 && gInGameMarker.IsSet()) {
            if (turns == 0) AttackFirstStanding();
            turns += 10;
            Play(turns, {100});
            if (!decidedAt && gTurns.IsGameWon()) {
                decidedAt = turns;
                endTurn = gTurns.GetEndTurn();
                left0 = countUnits(0, health0);
                left1 = countUnits(1, health1);
                dead0 = gPlayerManager.GetPlayer(0)->IsDead();
                dead1 = gPlayerManager.GetPlayer(1)->IsDead();
            }
        }
        ASSERT_NE(decidedAt, 0u) << "no side won in " << turns << " turns";
        EXPECT_LT(health0, fullHealth0) << "no blow landed on the human side";
        EXPECT_LT(health1, fullHealth1) << "no blow landed on the other side";
        EXPECT_TRUE(left0 == 0 || left1 == 0) << left0 << " against " << left1;
        EXPECT_EQ(dead0, left0 == 0);
        EXPECT_EQ(dead1, left1 == 0);
        EXPECT_NE(dead0, dead1) << "one side won";
        // The game turns stop at the end turn, a few net turns after the decision, and the game is
        // left for the end screen.
        EXPECT_GT(endTurn, decidedAt - 10);
        EXPECT_LE(endTurn, decidedAt + 60);
        EXPECT_FALSE(gInGameMarker.IsSet());
        EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), endTurn);
        if (run == 0) {
            firstEnd = endTurn;
            firstHealth = health0 + health1;
            firstLeft = left0 * 10 + left1;
        } else {
            EXPECT_EQ(endTurn, firstEnd);
            EXPECT_EQ(health0 + health1, firstHealth);
            EXPECT_EQ(left0 * 10 + left1, firstLeft);
        }
    }
}

// A town game (victory mode 1) with a time limit of 1 (ten minutes of game time) and no units is
// called off at the first end check after game turn 6000 (6,001 x 100 ms is past 600,000 ms; the
// checks run once a net turn): nobody wins, the turns stop 25 net turns on and the game is left.
// Twice alike.
TEST_F(Skirmish, ATimeLimitOfOneEndsTheGameAfterTurn6000) {
    std::vector<uint32_t> ends;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        StartSkirmish(1, -1, 1);
        // The towns alone: nobody seeks a fight, and each side is kept by its buildings.
        std::vector<Unit*> units;
        for (int32_t player = 0; player < 2; ++player) {
            K_List<Unit*>::Node* cursor = nullptr;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
                units.push_back(p);
        }
        for (Unit* p : units) gUnitManager.FreeUnit(p);
        uint32_t turn = 0, endSetAt = 0;
        while (turn < 6200 && gInGameMarker.IsSet()) {
            Play(++turn, {100});
            if (!endSetAt && gTurns.GetEndTurn()) endSetAt = turn;
        }
        EXPECT_GT(endSetAt, 6000u);
        EXPECT_LE(endSetAt, 6003u) << "the end was set at the first check past the limit";
        EXPECT_FALSE(gTurns.IsGameWon());
        EXPECT_FALSE(gInGameMarker.IsSet());
        EXPECT_GT(gTurns.GetEndTurn(), endSetAt);
        EXPECT_LE(gTurns.GetEndTurn(), endSetAt + 60u);
        EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), gTurns.GetEndTurn());
        ends.push_back(gTurns.GetEndTurn());
    }
    EXPECT_EQ(ends[0], ends[1]);
}

} // namespace skirmish_test
