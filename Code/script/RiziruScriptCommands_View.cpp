// Script commands that switch the interface, the world view and small game rules: the player's
// controls and skip key, the console and cursor, goals and messages, fog of war, sky, model
// detail, screen fades, silhouettes, tree fading and rice growth. What is drawn or local goes
// through ScriptPresentation; the switches the simulation reads are set here.
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptPresentation.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

#include <cmath>
#include <string>

namespace kscriptview_internal {

constexpr uint32_t kLastConsoleType = 4;
// Both limits are inclusive: types 0 to 4 and techniques 0 to 81 go through, while 5 and 82 are
// refused.
constexpr int kLastConsoleTechnique = 81;

// A texture name that is only a file name: no folder, no "..", no control characters.
int IsBareFileName(const K_String& name) {
    const char* text = name.GetNarrow();
    if (!text || !*text) return 0;
    const std::string s(text);
    // Read as unsigned so that bytes above 0x7F, as in accented letters, do not turn negative;
    // where char is signed they would fall below 0x20 and the name would be refused.
    for (unsigned char c : s)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return 0;
    // Two dots in a row refuse the name wherever they stand, so "sky..dds" fails and "sky.dds"
    // passes.
    return s.find("..") == std::string::npos;
}

int ViewFinite(float a) { return std::isfinite(a) ? 1 : 0; }

} // namespace kscriptview_internal

using namespace kscriptview_internal;

// ---- Controls and interface.

void RiziruScriptCommands::DisableUserControl() {
    ScriptPresentation& view = GetScriptPresentation();
    // Pushing only when the context is not on top keeps repeated calls from stacking it, so a
    // single EnableUserControl takes it off again.
    if (view.GetInputContext() != kCutSceneContext) view.PushInputContext(kCutSceneContext);
    view.SetMouseEnabled(0);
}

// The mouse comes back even when the cut-scene context is not on top and nothing is popped.
void RiziruScriptCommands::EnableUserControl() {
    ScriptPresentation& view = GetScriptPresentation();
    // Only the cut-scene context: any other on top is the game's own.
    if (view.GetInputContext() == kCutSceneContext) view.PopInputContext();
    view.SetMouseEnabled(1);
}

void RiziruScriptCommands::SetUserSkip(int on) { gRiziruScriptManager.SetUserSkipAllowed(on); }

void RiziruScriptCommands::SetInterfaceShown(int on) { GetScriptPresentation().SetInterfaceShown(on ? 1 : 0); }

void RiziruScriptCommands::HideCursor() {
    ScriptPresentation& view = GetScriptPresentation();
    if (view.GetCursorImage() != kHiddenCursorImage) view.SetCursorImage(kHiddenCursorImage);
    view.SetCursorHidden(1);
}

void RiziruScriptCommands::ShowCursor() { GetScriptPresentation().SetCursorHidden(0); }

void RiziruScriptCommands::FadeConsole(float seconds, int in) {
    if (!ViewFinite(seconds)) return Refuse();
    ScriptPresentation& view = GetScriptPresentation();
    if (in) {
        // The console comes in and the cursor shows.
        view.FadeInGameLayer(seconds);
        view.SetCursorHidden(0);
    } else {
        view.FadeOutGameLayer(seconds);
    }
    view.UpdateInterface();
}

void RiziruScriptCommands::SetGameViewPort(int on) { GetScriptPresentation().SetGameViewPort(on); }

void RiziruScriptCommands::SetZoomedOutInterface(int on) { GetScriptPresentation().SetZoomedOutInterface(on); }

void RiziruScriptCommands::SetConsole(uint32_t type) {
    // The type is unsigned, so a negative number from a script arrives as a large one, -1 as
    // 4294967295, and this single test refuses it too.
    if (type > kLastConsoleType) return Refuse();
    GetScriptPresentation().SetConsole(int(type));
}

void RiziruScriptCommands::InitFirstMissionConsole() {
    // The console goes to type 2 first and ends on type 1; swapping the two calls would leave type
    // 2 standing.
    GetScriptPresentation().SetConsole(2);
    GetScriptPresentation().SetConsole(1);
}

void RiziruScriptCommands::ShowTutorialCompleteMenu() { GetScriptPresentation().OpenConsoleSubScreen(7, 1); }

void RiziruScriptCommands::EnableDemolish(int on) { GetScriptPresentation().SetDemolishAllowed(on ? 1 : 0); }

void RiziruScriptCommands::EnableTechnique(int technique, int on) {
    if (technique < 0 || technique > kLastConsoleTechnique) return Refuse();
    GetScriptPresentation().EnableConsoleTechnique(technique, on);
}

void RiziruScriptCommands::EnableSaveLoad(int on, int alsoConsole) {
    GetScriptPresentation().SetSaveLoadAllowed(on);
    // With alsoConsole at zero the console's own switch keeps what it had.
    if (alsoConsole) GetScriptPresentation().EnableConsoleSaveLoad(on);
}

void RiziruScriptCommands::EnableMiniMapInput(int on) { GetScriptPresentation().EnableMiniMapInput(on); }

void RiziruScriptCommands::PlaceHere(float x, float y, int fight) {
    if (!ViewFinite(x) || !ViewFinite(y)) return Refuse();
    ScriptPresentation& view = GetScriptPresentation();
    int32_t sx = 0, sy = 0;
    // A point that the minimap cannot turn into screen coordinates ends the command without a
    // refusal. The marks below take those screen coordinates, not the world ones.
    if (!view.MiniMapWorldToScreen(x, y, sx, sy)) return;
    if (fight) view.PlaceFightHere(sx, sy);
    else view.PlaceLookHere(sx, sy);
}

void RiziruScriptCommands::TextMessage(const K_String& text) { GetScriptPresentation().AddScriptMessage(text); }

void RiziruScriptCommands::ShowGoals() {
    GetScriptPresentation().RequestGoals();
    GetScriptPresentation().OpenConsoleSubScreen(4, 1);
}

void RiziruScriptCommands::SetGoal(uint32_t goal) { GetScriptPresentation().SetGoal(goal); }

void RiziruScriptCommands::ClearGoal() { GetScriptPresentation().ClearGoal(); }

// ---- The world view.

void RiziruScriptCommands::SetFogOfWar(int on) { gFOW.SetEnabled(on ? 1 : 0); }

void RiziruScriptCommands::LockFogOfWarData(int locked) { gFOW.SetLocked(locked); }

void RiziruScriptCommands::HideFOWBuildings() { GetScriptPresentation().ForgetUnseenBuildings(); }

void RiziruScriptCommands::SetSky(int on) { GetScriptPresentation().SetSkyEnabled(on ? 1 : 0); }

void RiziruScriptCommands::SetSkyTexture(const K_String& name) {
    // The name picks a file in the textures folder and nothing else.
    if (!IsBareFileName(name)) return Refuse();
    std::string folder = gRiziruScriptManager.GetProgramFolder();
    // Adds the slash only where it is missing: "game" and "game/" both give "game/Textures", and
    // an empty program folder gives the relative "Textures".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    K_String textures;
    textures.SetNarrow((folder + "Textures").c_str());
    // The folder is set before the texture, because the name that follows carries no path of its
    // own.
    GetScriptPresentation().SetTextureSearchFolder(textures);
    GetScriptPresentation().SetSkyTexture(name);
}

void RiziruScriptCommands::SetSkyColor(float red, float green, float blue) {
    if (!ViewFinite(red) || !ViewFinite(green) || !ViewFinite(blue)) return Refuse();
    GetScriptPresentation().SetSkyColor(K_Color(red, green, blue, 1.0f));
}

void RiziruScriptCommands::SetSilhouettes(int on) {
    // Before the unit manager is initialised the call does nothing, and the setting is not kept
    // for later.
    if (gUnitManager.IsInitialised()) gUnitManager.m_SilhouettesEnabled = on ? 1 : 0;
}

void RiziruScriptCommands::SetTreeFade(int on) { gStaticObjectManager.m_TreeFadeEnabled = on ? 1 : 0; }

void RiziruScriptCommands::IncreaseModelLOD() {
    ScriptPresentation& view = GetScriptPresentation();
    // Level 1 goes to 2 and 2 goes to 0, where the steps end: two calls from 1 reach 0 and a third
    // stays there. Any other level is set again unchanged.
    int level = view.GetModelDetail();
    if (level == 1) level = 2;
    else if (level == 2) level = 0;
    view.SetModelDetail(level);
}

void RiziruScriptCommands::RestoreModelLOD() { GetScriptPresentation().ReapplyModelDetail(); }

void RiziruScriptCommands::HideBoulders() { GetScriptPresentation().MarkBouldersUnseen(); }

void RiziruScriptCommands::FadeScreen(float red, float green, float blue, float alpha, float seconds) {
    // Worked out in double, because a float cannot hold 4294967295, the largest uint32_t, exactly,
    // and a huge float times 1000 could overflow. Times below zero or past that limit are refused
    // before the cast, which has no defined result for a value too large. 1.5 seconds give 1500,
    // and a fraction of a millisecond is cut off.
    const double ms = double(seconds) * 1000.0;
    if (!ViewFinite(red) || !ViewFinite(green) || !ViewFinite(blue) || !ViewFinite(alpha) || !std::isfinite(ms) ||
        ms < 0.0 || ms > 4294967295.0)
        return Refuse();
    GetScriptPresentation().FadeScreen(K_Color(red, green, blue, alpha), uint32_t(ms));
}

// Any non-zero argument counts as on and is passed as 1.
void RiziruScriptCommands::EnableRiceGrowth(int on) { gObjectManager.SetRiceGrowthEnabled(on ? 1 : 0); }
