// The game camera takes the player's input in a running game: the key map's scroll keys move it
// by the frame rate (Shift a tenth as far), the wheel zooms it through the interface, and a
// middle-button drag glides it from where the drag began while the interface sees the turn.
#include "InterfaceReplayFixture.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "frame/GameOptions.h"
#include "frame/SoundWiring.h"
#include "frame/WorldRenderWiring.h"
#include "interface/InterfaceSeams.h"
#include "savegame/SavedGame.h"
#include "script/ScriptPresentation.h"
#include "interface/KeyMap.h"
#include "interface/KeyCommands.h"
#include "interface/Console.h"
#include "interface/Interface2D.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "screens/K_Font.h"
#include "screens/ScreenControlSet.h"
#include "units/SelectionManager.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "models/ModelInstance.h"
#include "render/UnitDrawing.h"
#include "world/ObjectHandle.h"
#include "world/LevelMap.h"

#include <cmath>

namespace interface_replay_test {

class CameraInput : public InterfaceReplay {
protected:
    // The game option the scroll steps are scaled by, away from 1 so that the scaling shows.
    void SetUp() override {
        InterfaceReplay::SetUp();
        m_Speed = gGameOptions.GetScrollSpeed();
        gGameOptions.SetScrollSpeed(1.25f);
    }
    void TearDown() override {
        gGameOptions.SetScrollSpeed(m_Speed);
        InterfaceReplay::TearDown();
    }
    float m_Speed = 0.0f;
    // The target's move over one frame pass, and the step the camera should have taken.
    struct Move {
        float dx, dy, step;
    };
    Move Frame() {
        const float x = gGameCamera.GetTargetX(), y = gGameCamera.GetTargetY();
        Step(20);
        GameCameraSeam& seam = GetGameCameraSeam();
        const float rate = seam.GetFrameRate();
        return {gGameCamera.GetTargetX() - x, gGameCamera.GetTargetY() - y,
                rate != 0.0f ? 30.0f * 1.25f / rate : 30.0f};
    }
    void Centre() {
        const Terrain* pTerrain = gGameCamera.GetTerrain();
        ASSERT_NE(pTerrain, nullptr);
        gGameCamera.SetTarget(float(pTerrain->GetWorldWidth()) / 2.0f, float(pTerrain->GetWorldHeight()) / 2.0f);
        Step(20);
    }
};

TEST_F(CameraInput, KeysWheelAndMiddleDragSteerTheGameCamera) {
    StartSkirmish();
    PlayTo(2);
    gInterfaceMouse.Start();
    for (int i = 0; i < 60; ++i) Step(20); // the frame-rate meter settles
    ASSERT_EQ(gKeyMap.GetKey(85) >= 0 && gKeyMap.GetKey(86) >= 0, true);

    // Scroll keys by SDL scancode (right 79, up 82, left shift 225), alone and with Shift.
    struct KeyCase {
        const char* name;
        int scancode, shift;
        float x, y; // direction of the move
    };
    const KeyCase keys[] = {{"right", 79, 0, 1.0f, 0.0f}, {"up", 82, 0, 0.0f, 1.0f}, {"Shift+right", 79, 1, 0.1f, 0.0f}};
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.name);
        Centre();
        if (c.shift) platform::ScriptKey(225, 1);
        platform::ScriptKey(c.scancode, 1);
        for (int i = 0; i < 5; ++i) {
            const Move m = Frame();
            ASSERT_GT(m.step, 0.0f);
            EXPECT_NEAR(m.dx, c.x * m.step, 1e-4f);
            EXPECT_NEAR(m.dy, c.y * m.step, 1e-4f);
        }
        platform::ScriptKey(c.scancode, 0);
        if (c.shift) platform::ScriptKey(225, 0);
        const Move still = Frame();
        EXPECT_EQ(still.dx, 0.0f);
        EXPECT_EQ(still.dy, 0.0f);
    }

    // One wheel notch from the defaults: tilt 45, view size 25.5.
    ASSERT_EQ(gGameCamera.GetTilt(), 40.0f);
    platform::ScriptMouseMotion(400, 200);
    platform::ScriptMouseWheel(1.0f);
    Step(20);
    EXPECT_EQ(gGameCamera.GetTilt(), 45.0f);
    EXPECT_EQ(gGameCamera.GetViewSize(), 25.5f);

    // A middle-button drag: the press starts the turn where the pointer is, the pointer held
    // 40 pixels right and 20 down glides the target right and back, farther every frame it is
    // held (each frame's step reaches the target at the next update); the release ends it.
    Centre();
    const float x0 = gGameCamera.GetTargetX(), y0 = gGameCamera.GetTargetY();
    platform::ScriptMouseButton(1, 1, 1, 400, 200);
    Step(20);
    EXPECT_TRUE(gGameCamera.IsDragActive());
    EXPECT_EQ(GetInterfaceSeams().IsCameraMouseTurning(), 1);
    EXPECT_EQ(gGameCamera.GetTargetX(), x0);
    platform::ScriptMouseMotion(440, 220);
    float glide = 0.0f;
    for (int i = 1; i <= 3; ++i) {
        const Move m = Frame();
        EXPECT_NEAR(gGameCamera.GetTargetX() - x0, glide, 1e-3f);
        EXPECT_NEAR(gGameCamera.GetTargetY() - y0, -glide / 2.0f, 1e-3f);
        glide += 20.0f * m.step / 30.0f; // 40 x 0.5 pixels a frame, scaled
    }
    EXPECT_GT(glide, 0.0f);
    platform::ScriptMouseButton(1, 0, 1, 440, 220);
    Step(20);
    EXPECT_FALSE(gGameCamera.IsDragActive());
    EXPECT_EQ(GetInterfaceSeams().IsCameraMouseTurning(), 0);
}

// A group key's camera jump: the group's building when it has one (a unit followed stays
// followed), else its highest-ranking unit (following ends); an empty group moves nothing.
TEST_F(CameraInput, AGroupsBuildingComesBeforeItsUnits) {
    StartSkirmish();
    PlayTo(2);
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    // This set-up starts without a town: a hut of the local player's, away from the army.
    Building* pBuilding = gBuildingManager.CreateBuilding(6, local, -1, kBuildingUnderConstruction);
    ASSERT_NE(pBuilding, nullptr);
    const K_Vector3 start = gPlayerManager.GetPlayer(local)->GetStartPosition();
    pBuilding->SetPosition(start.x - 12.0f, start.y, GetGameLevelMap().GetTerrain()->GetHeight(start.x - 12.0f, start.y));
    std::vector<Unit*> units;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature()) units.push_back(p);
    ASSERT_GE(units.size(), 2u);
    Unit* pLeader = units[0];
    for (Unit* p : units)
        if (p->OutranksUnit(*pLeader)) pLeader = p;
    for (Unit* p : units) p->m_LocalGroup = 4;

    gGameCamera.Follow(units[0]);
    gGameCamera.JumpToGroup(4);
    Step(20);
    EXPECT_EQ(gGameCamera.GetTargetX(), pLeader->m_Position.x);
    EXPECT_EQ(gGameCamera.GetTargetY(), pLeader->m_Position.y);
    EXPECT_FALSE(gGameCamera.IsFollowing());

    pBuilding->m_LocalGroup = 4;
    gGameCamera.Follow(units[0]);
    gGameCamera.JumpToGroup(4);
    Step(20);
    EXPECT_EQ(gGameCamera.GetTargetX(), pBuilding->m_Position.x);
    EXPECT_EQ(gGameCamera.GetTargetY(), pBuilding->m_Position.y);
    EXPECT_TRUE(gGameCamera.IsFollowing());

    gGameCamera.StopFollowing();
    Step(20);
    const float x = gGameCamera.GetTargetX(), y = gGameCamera.GetTargetY();
    gGameCamera.JumpToGroup(7);
    Step(20);
    EXPECT_EQ(gGameCamera.GetTargetX(), x);
    EXPECT_EQ(gGameCamera.GetTargetY(), y);
}

// The pointer at a screen edge scrolls the camera through the console, as the scroll keys do:
// at the right edge right, in the top-left corner up and left, nowhere away from the edges and
// not during a mouse camera turn, which shows the arrow.
TEST_F(CameraInput, ThePointerAtAnEdgeScrollsTheCameraThroughTheConsole) {
    K_ArchiveNode* pInterface = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface.V2E").c_str(), 1, 0);
    ASSERT_NE(pInterface, nullptr);
    ScreenControlTypes* pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
    StartSkirmish();
    PlayTo(2);
    ASSERT_NE(Console::GetScreen(), nullptr);
    gInterfaceMouse.Start();
    for (int i = 0; i < 60; ++i) Step(20); // the frame-rate meter settles
    struct EdgeCase {
        const char* name;
        int32_t x, y;
        float dx, dy; // direction of the move
        int32_t cursor;
    };
    const EdgeCase edges[] = {{"right", 799, 300, 1.0f, 0.0f, 39},
                              {"top-left", 0, 0, -1.0f, 1.0f, 41},
                              {"bottom", 400, 599, 0.0f, -1.0f, 35},
                              {"inside", 400, 200, 0.0f, 0.0f, -1}};
    for (const EdgeCase& c : edges) {
        SCOPED_TRACE(c.name);
        Centre();
        platform::ScriptMouseMotion(c.x, c.y);
        Step(20);
        for (int i = 0; i < 3; ++i) {
            const Move m = Frame();
            EXPECT_NEAR(m.dx, c.dx * m.step, 1e-4f);
            EXPECT_NEAR(m.dy, c.dy * m.step, 1e-4f);
        }
        if (c.cursor >= 0) {
            EXPECT_EQ(gInterface2D.m_Cursor, c.cursor);
        }
    }
    // A middle-button turn begun at the right edge: the arrow, and only the turn's own glide
    // (none while the pointer stays where the turn began).
    Centre();
    platform::ScriptMouseMotion(799, 300);
    platform::ScriptMouseButton(1, 1, 1, 799, 300);
    Step(20);
    ASSERT_TRUE(gGameCamera.IsDragActive());
    for (int i = 0; i < 3; ++i) {
        const Move m = Frame();
        EXPECT_EQ(m.dx, 0.0f);
        EXPECT_EQ(m.dy, 0.0f);
    }
    EXPECT_EQ(gInterface2D.m_Cursor, 27);
    platform::ScriptMouseButton(1, 0, 1, 799, 300);
    platform::ScriptMouseMotion(400, 200);
    Step(20);
    EndGame();
    ClearFontSets(); // the font sets the console's layout loaded
    SetScreenControlTypes(pPreviousTypes);
    K_ArchiveRegistry::Release(pInterface);
}

// The group keys: 1 selects group 0 and, pressed again with the group still the selection,
// centres the camera on it instead; Alt+1 centres and selects at once.
TEST_F(CameraInput, AGroupKeyPressedTwiceAndAltGroupKeysCentreTheCamera) {
    StartSkirmish();
    PlayTo(2);
    gInterfaceMouse.Start();
    KeyCommands::SelectArmy();
    ASSERT_GE(gSelectionManager.GetSelectionCount(), 2u);
    K_List<Unit*>::Node* node = nullptr;
    Unit* pLeader = gSelectionManager.GetFirstLocalSelected(node);
    for (Unit* p = pLeader; p; p = gSelectionManager.GetNextLocalSelected(node))
        if (p->OutranksUnit(*pLeader)) pLeader = p;
    KeyCommands::Run(9, 0); // Ctrl+1
    ASSERT_EQ(gSelectionManager.GetSelectionGroup(), 0);
    const uint32_t selected = gSelectionManager.GetSelectionCount();
    auto commandIds = [] {
        std::vector<uint32_t> ids;
        uint32_t used = 0;
        const uint8_t* p = gNetCommands.GetContents(&used);
        for (uint32_t at = 0; at + 2 <= used;) {
            const uint32_t id = uint32_t(p[at] | p[at + 1] << 8) & 0x7FFF;
            ids.push_back(id);
            if (!GetNetCommandSize(id)) break;
            at += GetNetCommandSize(id);
        }
        return ids;
    };
    const float awayX = pLeader->m_Position.x + 20.0f, awayY = pLeader->m_Position.y + 20.0f;
    auto moveAway = [&] {
        gGameCamera.SetTarget(awayX, awayY);
        Step(20);
        gNetCommands.Clear();
    };

    // 1 with group 0 selected already: the camera goes to its highest-ranking unit, nothing is
    // selected again.
    moveAway();
    KeyCommands::Run(99, 0);
    Step(20);
    EXPECT_EQ(gGameCamera.GetTargetX(), pLeader->m_Position.x);
    EXPECT_EQ(gGameCamera.GetTargetY(), pLeader->m_Position.y);
    EXPECT_TRUE(commandIds().empty());

    // With nothing selected the first press selects, and the camera stays.
    gSelectionManager.DeselectAllUnits();
    moveAway();
    KeyCommands::Run(99, 0);
    Step(20);
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), selected);
    EXPECT_EQ(gGameCamera.GetTargetX(), awayX);
    EXPECT_EQ(commandIds(), std::vector<uint32_t>{23u});

    // Alt+1: both at once.
    gSelectionManager.DeselectAllUnits();
    moveAway();
    KeyCommands::Run(90, 0);
    Step(20);
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), selected);
    EXPECT_EQ(gGameCamera.GetTargetX(), pLeader->m_Position.x);
    EXPECT_EQ(gGameCamera.GetTargetY(), pLeader->m_Position.y);
    EXPECT_EQ(commandIds(), std::vector<uint32_t>{23u});
}

// The 3-D view's share of the screen: above the console (600 x 0.8) until a level script gives
// it the whole screen; the next game starts above the console again.
TEST_F(CameraInput, AScriptsWholeScreenViewLastsForItsGameOnly) {
    InstallScriptSoundWiring();
    uint32_t width = 0, height = 0;
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        StartSkirmish();
        PlayTo(2);
        gGameCamera.GetViewportSize(&width, &height);
        EXPECT_EQ(width, 800u);
        EXPECT_EQ(height, 480u);
        GetScriptPresentation().SetGameViewPort(0);
        gGameCamera.GetViewportSize(&width, &height);
        EXPECT_EQ(height, 600u);
        EndGame();
    }
    RemoveScriptSoundWiring();
}

// A loaded camera record: the target comes back, the zoom returns to the defaults, and the view
// counts as changed in every frame until the player first scrolls.
TEST_F(CameraInput, ALoadedCameraRedrawsItsViewUntilThePlayerScrolls) {
    StartSkirmish();
    PlayTo(2);
    for (int i = 0; i < 30; ++i) Step(20);
    Step(20);
    EXPECT_EQ(gGameCamera.ConsumeViewChanged(), 0) << "a still camera counts as changed";
    const float record[5] = {30.0f, 40.0f, 80.0f, 55.0f, 24.5f};
    ASSERT_EQ(GetSavedGameSeam().LoadGameCamera(record), 1);
    for (int i = 0; i < 3; ++i) {
        Step(20);
        EXPECT_EQ(gGameCamera.ConsumeViewChanged(), 1);
    }
    EXPECT_EQ(gGameCamera.GetTargetX(), 30.0f);
    EXPECT_EQ(gGameCamera.GetTargetY(), 40.0f);
    EXPECT_EQ(gGameCamera.GetDistance(), 60.0f);
    EXPECT_EQ(gGameCamera.GetTilt(), 40.0f);
    EXPECT_EQ(gGameCamera.GetViewSize(), 26.0f);
    platform::ScriptKey(79, 1);
    Step(20);
    platform::ScriptKey(79, 0);
    Step(20);
    Step(20);
    EXPECT_EQ(gGameCamera.ConsumeViewChanged(), 0);
}

// Following a standing unit settles the target on its model's root joint as drawn (the root at
// the start of its running variant, turned and placed with the unit).
TEST_F(CameraInput, FollowingSettlesOnTheDrawnRootJoint) {
    ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
    StartSkirmish();
    PlayTo(2);
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    Unit* pUnit = nullptr;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p && !pUnit; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature() && !p->IsPeasant()) pUnit = p;
    ASSERT_NE(pUnit, nullptr);
    gGameCamera.SetTarget(pUnit->m_Position.x, pUnit->m_Position.y);
    for (int i = 0; i < 3; ++i) Step(20);
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
    ASSERT_TRUE(pState && pState->m_pModel) << "the unit is not drawn";
    gGameCamera.Follow(pUnit);
    ASSERT_TRUE(gGameCamera.IsFollowing());
    for (int i = 0; i < 8; ++i) Step(20);
    ASSERT_TRUE(gGameCamera.IsFollowing());
    const ModelInstance& model = *pState->m_pModel;
    K_Vector3 root = model.GetRootPositionAt(model.GetAnimation(), model.GetAnimationVariant(), 0.0f);
    pUnit->m_DrawnRotation.RotateVector(root);
    root = root + pUnit->m_DrawnPosition;
    EXPECT_NEAR(gGameCamera.GetTargetX(), root.x, 1e-3f);
    EXPECT_NEAR(gGameCamera.GetTargetY(), root.y, 1e-3f);
    gGameCamera.StopFollowing();
    EndGame();
    RemoveUnitDrawing();
}

} // namespace interface_replay_test
