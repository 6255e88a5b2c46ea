#include "interface/Interface2D_IO.h"

#include "interface/Console.h"
#include "interface/GoalsScreen.h"
#include "interface/Interface2D.h"
#include "k_standard/K_File.h"
#include "render/GameCamera.h"
#include "savegame/InterfaceSavedRecord.h"
#include "savegame/SavedGame.h"

#include <cstdint>

namespace {

using interface_io::InterfaceSavedRecord;
static_assert(interface_io::kInterfaceTechniqueBits == Console::kTechniqueCount,
              "the saved technique set holds the console's techniques");

// Display modes: 1 the in-game layer hidden over a full-screen view, 2 shown over the reduced
// view, 0 decided by the flag that follows (set: as 1).
constexpr int32_t kModeHidden = 1;
constexpr int32_t kModeShown = 2;

} // namespace

int SaveInterfaceState(K_File& file) {
    InterfaceSavedRecord r;
    r.m_Mode = gInterface2D.GetLayer(0).IsHidden() ? kModeHidden : kModeShown;
    r.m_Flag = 0;
    r.m_Goal = GoalsScreen::GetCurrentGoal();
    Console::SaveTechniqueMask(r.m_Techniques);
    r.m_Demolish = Console::GetState().m_bDemolishEnabled;
    uint32_t noMarkers = 0;
    return r.Write(file, noMarkers);
}

int LoadInterfaceState(K_File& file) {
    InterfaceSavedRecord r;
    uint32_t noMarkers = 0;
    if (!r.Read(file, noMarkers)) return 0;
    if (IsSavedGameWalk()) return 1;

    // The whole part is read: now it becomes the interface's. Other modes change nothing, as a
    // file from another build may hold them.
    int32_t mode = r.m_Mode;
    if (mode == 0) mode = r.m_Flag ? kModeHidden : kModeShown;
    ScreenLayer& layer = gInterface2D.GetLayer(0);
    if (mode == kModeHidden) {
        layer.FadeOut(0.0f);
        gGameCamera.SetUseReducedViewport(0);
        gGameCamera.SetFullViewport();
    } else if (mode == kModeShown) {
        layer.FadeIn(0.0f);
        gGameCamera.ApplyViewport();
    }
    if (r.m_Goal != -1) GoalsScreen::SetGoal(r.m_Goal);
    if (r.m_Version >= 102) {
        Console::LoadTechniqueMask(r.m_Techniques);
        Console::EnableDemolish(r.m_Demolish);
    }
    return 1;
}
