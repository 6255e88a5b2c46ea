// The mouse interface's frame step on the demo level, headless: InterfaceMouse::Update with 90
// units of the local player selected and the pointer over each kind of target (the ground at the
// map's centre, an enemy unit, an enemy building, an own building, a world object), beside the
// PathFinder::CanReach calls of those 90 units to the same point alone, in the same run. The
// summary reports each target's Update time, its ratio to the 90 reach tests, and its share of
// the 100 ms game turn (the aim: under 1 % a frame).
#include "DemoGameBench.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "platform/Input.h"
#include "render/GameCamera.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "world/Object.h"
#include "world/PathFinder.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kUpdates = 2000;
constexpr uint32_t kSelected = 90;

double CpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

void Pass(demo_game_bench::DemoGame& game) {
    game.m_Clock.Advance(20);
    PumpPendingMessages();
    gAppStateDispatcher.Run();
}

} // namespace

int main(int argc, char** argv) {
    demo_game_bench::DemoGame game;
    if (!game.Start("InterfaceMouseBench", argc > 1 ? argv[1] : nullptr)) return 1;
    if (!game.ApplySetup()) return !game.Fail("the set-up does not apply");
    DisplayModeSettings settings; // 800 x 600 on the null back end: picks and projections
    if (Rasterizer::Init(0, &settings, nullptr) < 0) return !game.Fail("no rasterizer");
    gGameSetup.m_GameType = 1; // every side with its starting town: buildings to point at
    if (StartGame() != 1) return !game.Fail("the skirmish did not start");
    if (InitInput(nullptr, GetGameWindow(), 50) != 1) return !game.Fail("no input");
    for (int i = 0; i < 10; ++i) Pass(game);
    const int32_t local = gPlayerManager.GetLocalPlayerId();

    // 90 soldiers of the local player around its first unit, all selected.
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pFirst = gUnitManager.GetFirstPlayerUnit(local, cursor);
    if (!pFirst) return !game.Fail("the local player has no unit");
    const K_Vector3 home = pFirst->m_Position;
    K_Quaternion facing;
    facing.SetIdentity();
    for (uint32_t i = 0; i < kSelected; ++i) {
        const K_Vector3 at(home.x + float(i % 10) - 4.5f, home.y + float(i / 10) - 4.5f, home.z);
        Unit* p = gUnitManager.CreateUnit(pFirst->m_Type, local, at, facing, -1);
        if (!p) return !game.Fail("the units could not be made");
        gSelectionManager.SelectUnit(p);
    }
    if (gSelectionManager.GetSelectionCount() != kSelected) return !game.Fail("the units are not selected");

    // Each target the first of its kind that the camera can bring into the game view (the
    // camera stops at the map's edges).
    auto aim = [&](const K_Vector3& at, int* pX, int* pY) {
        gGameCamera.SetTarget(at.x, at.y);
        gGameCamera.ForceViewChanged();
        for (int i = 0; i < 3; ++i) Pass(game);
        K_Vector3 point = at;
        return Rasterizer::WorldToScreen(&point, pX, pY) && *pX > 8 && *pX < 792 && *pY > 8 &&
               !gInterface2D.IsPixelOverConsole(*pX, *pY);
    };
    struct Aimed {
        const char* m_Name;
        K_Vector3 m_At;
        int m_X, m_Y;
    };
    std::vector<Aimed> targets;
    int x = 0, y = 0;
    const float width = gWorldSeams.m_pTerrain->GetWorldWidth(), height = gWorldSeams.m_pTerrain->GetWorldHeight();
    const K_Vector3 ground(width / 2, height / 2, gWorldSeams.m_pTerrain->GetHeight(width / 2, height / 2));
    if (aim(ground, &x, &y)) targets.push_back({"open ground", ground, x, y});
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        if (!p->m_Data->IsDeadOrDying() && !p->m_Data->IsCreature() && gPlayerManager.AreEnemies(p->m_Data->m_Player, local) &&
            aim(p->m_Data->m_Position, &x, &y)) {
            targets.push_back({"enemy unit", p->m_Data->m_Position, x, y});
            break;
        }
    for (int own = 0; own < 2; ++own)
        for (auto* p = gBuildingManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
            if ((own ? p->m_Data->GetOwner() == local : gPlayerManager.AreEnemies(p->m_Data->GetOwner(), local)) &&
                aim(p->m_Data->m_Position, &x, &y)) {
                targets.push_back({own ? "own building" : "enemy building", p->m_Data->m_Position, x, y});
                break;
            }
    for (uint32_t slot = 0; slot < kMaxObjects; ++slot)
        if (const Object* p = gObjectManager.GetObjectBySlot(slot); p && aim(p->m_Position, &x, &y)) {
            targets.push_back({"world object", p->m_Position, x, y});
            break;
        }

    gInterfaceMouse.Start();
    gInterface2D.m_bConsoleActive = 1; // the game's input, as with the console up
    std::printf("\nInterfaceMouse::Update with %u units selected on the demo level (%d updates a target)\n",
                kSelected, kUpdates);
    std::printf("  %-15s %12s %12s %8s %10s  %s\n", "target", "Update ms", "90 reach ms", "ratio",
                "% of turn", "cursor");
    uint32_t time = 100000;
    int worst = 0;
    for (const Aimed& t : targets) {
        // The camera over the target, the pointer on its pixel.
        aim(t.m_At, &x, &y);
        platform::ScriptMouseMotion(x, y);
        PumpPendingMessages();
        UpdateInput();

        double start = CpuMs();
        for (int i = 0; i < kUpdates; ++i) gInterfaceMouse.Update(time += 16);
        const double updateMs = (CpuMs() - start) / kUpdates;

        const K_Vector3 point = gGameCamera.GetGroundPoint(x, y);
        uint32_t reached = 0;
        start = CpuMs();
        for (int i = 0; i < kUpdates; ++i) {
            K_List<Unit*>::Node* node = nullptr;
            for (Unit* p = gSelectionManager.GetFirstLocalSelected(node); p; p = gSelectionManager.GetNextLocalSelected(node)) {
                PathFinder* pFinder = p->GetCategoryFinder();
                K_Vector3 from;
                p->GetPosition(from);
                reached += pFinder && pFinder->CanReach(from, point);
            }
        }
        const double reachMs = (CpuMs() - start) / kUpdates;
        const double share = updateMs / 100.0 * 100.0;
        worst = worst || share >= 1.0;
        std::printf("  %-15s %12.5f %12.5f %8.3f %9.4f%%  %d (%u reach)\n", t.m_Name, updateMs, reachMs,
                    reachMs > 0 ? updateMs / reachMs : 0.0, share, gInterfaceMouse.m_HoverCursor,
                    reached / kUpdates);
    }
    std::printf("  aim: under 1 %% of the turn a frame: %s\n", worst ? "missed" : "met");
    gInterfaceMouse.Reset();
    ShutdownInput();
    EndGame();
    Rasterizer::Shutdown();
    game.Stop();
    return 0;
}
