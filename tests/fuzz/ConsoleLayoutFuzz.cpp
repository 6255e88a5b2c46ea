// Arbitrary bytes read as a console layout, built into each of the four clan consoles on the
// null rasterizer and driven for frames of clicks, presses and card pages taken from the same
// bytes. The layout may be refused (no console then); nothing may read or write out of bounds,
// leak or hang, whatever controls the layout holds or lacks and whatever their types.
#include "FuzzScratchFile.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/BuildingManager.h"
#include "interface/Console.h"
#include "interface/Cursors.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "k_standard/K_Refusal.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenManager.h"
#include "units/SelectionManager.h"
#include "world/GameGlobals.h"

#include <cstdint>
#include <cstdlib>

namespace console_layout_fuzz {

// Every clan's layout is the input.
class FuzzLayouts : public ConsoleSeams {
public:
    ScreenHandle LoadLayout(int32_t) override { return LoadScreen(m_File.EnginePath()); }
    FuzzScratchFile m_File{"ConsoleLayoutFuzz"};
};

FuzzLayouts* sLayouts = nullptr;

void Start() {
    static bool s_Started = false;
    if (s_Started) return;
    s_Started = true;
    DisplayModeSettings settings{};
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    Rasterizer::Init(0, &settings, nullptr);
    SetScreenControlTypes(&GetScreenControlSet());
    game_globals::BuildDatLoader();
    game_globals::BuildGameTimer();
    building_manager_globals::BuildBuildingManager();
    selection_manager_globals::BuildSelectionManager();
    gSelectionManager.Init();
    net_globals::BuildNetCommands();
    interface2d_globals::BuildInterface2D();
    cursor_globals::BuildCursors();
    interface_mouse_globals::BuildInterfaceMouse();
    input_command_maps_globals::BuildInputCommandMaps();
    sLayouts = new FuzzLayouts();
    SetConsoleSeams(sLayouts);
}

} // namespace console_layout_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace console_layout_fuzz;
    if (size > (1u << 16)) return 0;
    K_SetRefusalSink(nullptr);
    Start();
    sLayouts->m_File.Write(data, size);
    for (int32_t type = 1; type <= 4; ++type) {
        Console::Reset();
        Console::SetGame(size & 1 ? 2 : 0, (size >> 1) & 1);
        if (!Console::Build(type, 1)) continue;
        K_Screen* pScreen = Console::GetScreen();
        if (!pScreen) std::abort();
        // Frames: each byte picks an event, the next two a point over the bottom of the screen.
        uint32_t time = 0;
        for (size_t at = 0; at + 3 <= size && at < 96; at += 3) {
            const float x = float(data[at + 1]) / 255.0f;
            const float y = 0.7f + 0.3f * float(data[at + 2]) / 255.0f;
            switch (data[at] % 8) {
            case 0: pScreen->OnLeftDown(x, y, 0); break;
            case 1: pScreen->OnLeftUp(x, y, 0); break;
            case 2: pScreen->OnRightDown(x, y, data[at] >> 3); break;
            case 3: pScreen->OnRightDoubleClick(x, y, 0); break;
            case 4: pScreen->TrackMouseAt(x, y, 0); break;
            case 5: Console::SetCommandCard(int32_t(data[at + 1] % 6)); break;
            case 6: Console::OnButtonClicked(pScreen->ControlAt(x, y)); break;
            default: Console::AddMinimapPing(x * 100.0f, y * 100.0f); break;
            }
            time += 40;
            Console::Update(time);
            pScreen->Update(time, 0);
        }
    }
    Console::Reset();
    gNetCommands.Clear();
    return 0;
}
