#include "interface/Interface2D_IO.h"

#include "interface/Console.h"
#include "interface/GoalsScreen.h"
#include "interface/Interface2D.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "render/GameCamera.h"
#include "savegame/SavedGame.h"

#include <cstdint>

namespace {

constexpr int32_t kInterfacePartVersion = 102;
// Display modes: 1 the in-game layer hidden over a full-screen view, 2 shown over the reduced
// view, 0 decided by the flag that follows (set: as 1).
constexpr int32_t kModeHidden = 1;
constexpr int32_t kModeShown = 2;

int Refuse(K_File& file, const char* check, int64_t at) {
    K_ReportRefusal(file, check, at);
    return 0;
}

} // namespace

int SaveInterfaceState(K_File& file) {
    const int32_t mode = gInterface2D.GetLayer(0).IsHidden() ? kModeHidden : kModeShown;
    const int32_t head[4] = {kInterfacePartVersion, mode, 0, GoalsScreen::GetCurrentGoal()};
    if (!file.Write(head, 4, 4)) return 0;
    K_BitArray techniques;
    Console::SaveTechniqueMask(techniques);
    const int32_t demolish = Console::GetState().m_bDemolishEnabled;
    return techniques.Write(file) && file.Write(&demolish, 4, 1);
}

int LoadInterfaceState(K_File& file) {
    int64_t at = file.Tell();
    int32_t version = 0, mode = 0, flag = 0, goal = -1, demolish = 1;
    if (!file.Read(&version, 4, 1)) return Refuse(file, "interface part truncated", at);
    if (version < 100 || version > kInterfacePartVersion)
        return Refuse(file, "interface part version outside 100..102", at);
    at = file.Tell();
    if (!file.Read(&mode, 4, 1) || !file.Read(&flag, 4, 1) || (version >= 101 && !file.Read(&goal, 4, 1)))
        return Refuse(file, "interface part truncated", at);
    K_BitArray techniques;
    if (version >= 102) {
        at = file.Tell();
        K_RefusalReason why;
        if (!techniques.Read(file, &why))
            return Refuse(file, why.m_Check ? why.m_Check : "interface technique set unreadable",
                          why.m_Offset >= 0 ? why.m_Offset : at);
        if (techniques.GetBitCount() > Console::kTechniqueCount)
            return Refuse(file, "interface technique set above 82 bits", at);
        at = file.Tell();
        if (!file.Read(&demolish, 4, 1)) return Refuse(file, "interface part truncated", at);
    }

    if (IsSavedGameWalk()) return 1;
    // Other modes change nothing, as a file from another build may hold them.
    if (mode == 0) mode = flag ? kModeHidden : kModeShown;
    ScreenLayer& layer = gInterface2D.GetLayer(0);
    if (mode == kModeHidden) {
        layer.FadeOut(0.0f);
        gGameCamera.SetUseReducedViewport(0);
        gGameCamera.SetFullViewport();
    } else if (mode == kModeShown) {
        layer.FadeIn(0.0f);
        gGameCamera.ApplyViewport();
    }
    if (goal != -1) GoalsScreen::SetGoal(goal);
    if (version >= 102) {
        Console::LoadTechniqueMask(techniques);
        Console::EnableDemolish(demolish);
    }
    return 1;
}
