// The interface, view and rule-switch members of the script interface: each forwards to the
// interface's command object and does nothing before Init or after a clear.
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"

#ifndef KSCRIPT_FORWARD
// The same text as in RiziruScriptInterface_Presentation.cpp. The guard keeps whichever definition
// comes first when both are compiled as one unit, so a change to one has to be made in the other.
#define KSCRIPT_FORWARD(call) \
    do {                      \
        if (m_pCommands) m_pCommands->call; \
    } while (0)
#endif

// User control has a separate command for each direction, unlike user skip below, which is one
// command with a flag.
void RiziruScriptInterface::DisableUserControl() { KSCRIPT_FORWARD(DisableUserControl()); }
void RiziruScriptInterface::EnableUserControl() { KSCRIPT_FORWARD(EnableUserControl()); }
// In the flagged pairs 1 enables and 0 disables. The flag is fixed here, so scripts calling these
// members cannot pass another value.
void RiziruScriptInterface::EnableUserSkip() { KSCRIPT_FORWARD(SetUserSkip(1)); }
void RiziruScriptInterface::DisableUserSkip() { KSCRIPT_FORWARD(SetUserSkip(0)); }
void RiziruScriptInterface::EnableInterface() { KSCRIPT_FORWARD(SetInterfaceShown(1)); }
void RiziruScriptInterface::DisableInterface() { KSCRIPT_FORWARD(SetInterfaceShown(0)); }
void RiziruScriptInterface::HideCursor() { KSCRIPT_FORWARD(HideCursor()); }
void RiziruScriptInterface::ShowCursor() { KSCRIPT_FORWARD(ShowCursor()); }
// Fading in and out are one command: a two-second fade in arrives as FadeConsole(2.0f, 1), the
// fade out as FadeConsole(2.0f, 0).
void RiziruScriptInterface::FadeConsoleIn(float seconds) { KSCRIPT_FORWARD(FadeConsole(seconds, 1)); }
void RiziruScriptInterface::FadeConsoleOut(float seconds) { KSCRIPT_FORWARD(FadeConsole(seconds, 0)); }
// Members that take on hand it over unchanged; a value other than 0 or 1 reaches the command as it
// is.
void RiziruScriptInterface::EnableGameViewPort(int on) { KSCRIPT_FORWARD(SetGameViewPort(on)); }
void RiziruScriptInterface::EnableZOutInterface(int on) { KSCRIPT_FORWARD(SetZoomedOutInterface(on)); }
void RiziruScriptInterface::SetConsole(unsigned int type) { KSCRIPT_FORWARD(SetConsole(type)); }
void RiziruScriptInterface::InitFirstMissionConsole() { KSCRIPT_FORWARD(InitFirstMissionConsole()); }
void RiziruScriptInterface::ShowTutorialCompleteMenu() { KSCRIPT_FORWARD(ShowTutorialCompleteMenu()); }
void RiziruScriptInterface::EnableDemolish(int on) { KSCRIPT_FORWARD(EnableDemolish(on)); }
void RiziruScriptInterface::EnableTechnique(int technique, int on) {
    KSCRIPT_FORWARD(EnableTechnique(technique, on));
}
// The two switches travel separately: alsoConsole is forwarded even when on is 0, and how they
// combine is decided in the command.
void RiziruScriptInterface::EnableSaveLoad(int on, int alsoConsole) {
    KSCRIPT_FORWARD(EnableSaveLoad(on, alsoConsole));
}
void RiziruScriptInterface::EnableMiniMapInput(int on) { KSCRIPT_FORWARD(EnableMiniMapInput(on)); }
// Look and fight markers share PlaceHere and differ in the last argument, 0 for look and 1 for
// fight.
void RiziruScriptInterface::PlaceLookHere(float x, float y) { KSCRIPT_FORWARD(PlaceHere(x, y, 0)); }
void RiziruScriptInterface::PlaceFightHere(float x, float y) { KSCRIPT_FORWARD(PlaceHere(x, y, 1)); }
void RiziruScriptInterface::TextMessage(const K_String& text) { KSCRIPT_FORWARD(TextMessage(text)); }
void RiziruScriptInterface::ShowGoals() { KSCRIPT_FORWARD(ShowGoals()); }
void RiziruScriptInterface::SetGoal(unsigned int goal) { KSCRIPT_FORWARD(SetGoal(goal)); }
void RiziruScriptInterface::ClearGoal() { KSCRIPT_FORWARD(ClearGoal()); }
void RiziruScriptInterface::EnableFogOfWar() { KSCRIPT_FORWARD(SetFogOfWar(1)); }
void RiziruScriptInterface::DisableFogOfWar() { KSCRIPT_FORWARD(SetFogOfWar(0)); }
// Locking the data is a different command from switching the fog, so neither pair changes the flag
// sent by the other.
void RiziruScriptInterface::LockFogOfWarData() { KSCRIPT_FORWARD(LockFogOfWarData(1)); }
void RiziruScriptInterface::UnlockFogOfWarData() { KSCRIPT_FORWARD(LockFogOfWarData(0)); }
void RiziruScriptInterface::HideFOWBuildings() { KSCRIPT_FORWARD(HideFOWBuildings()); }
void RiziruScriptInterface::EnableSky() { KSCRIPT_FORWARD(SetSky(1)); }
void RiziruScriptInterface::DisableSky() { KSCRIPT_FORWARD(SetSky(0)); }
void RiziruScriptInterface::SetSkyTexture(const K_String& name) { KSCRIPT_FORWARD(SetSkyTexture(name)); }
void RiziruScriptInterface::SetSkyColor(float red, float green, float blue) {
    KSCRIPT_FORWARD(SetSkyColor(red, green, blue));
}
void RiziruScriptInterface::EnableSilhouettes() { KSCRIPT_FORWARD(SetSilhouettes(1)); }
void RiziruScriptInterface::DisableSilhouettes() { KSCRIPT_FORWARD(SetSilhouettes(0)); }
void RiziruScriptInterface::SetTreeFade(int on) { KSCRIPT_FORWARD(SetTreeFade(on)); }
// Increase and restore carry no level or flag, so any value to return to must be kept on the
// command side.
void RiziruScriptInterface::IncreaseModelLOD() { KSCRIPT_FORWARD(IncreaseModelLOD()); }
void RiziruScriptInterface::RestoreModelLOD() { KSCRIPT_FORWARD(RestoreModelLOD()); }
void RiziruScriptInterface::HideBoulders() { KSCRIPT_FORWARD(HideBoulders()); }
// The float form passes four channels and then the seconds; the K_Color form below ends in this
// same command.
void RiziruScriptInterface::FadeScreen(float red, float green, float blue, float alpha, float seconds) {
    KSCRIPT_FORWARD(FadeScreen(red, green, blue, alpha, seconds));
}
// Unpacks the colour in the order red, green, blue, alpha that the command expects. The channels
// are not scaled or clamped, so both overloads need values in the same range.
void RiziruScriptInterface::FadeScreen(K_Color colour, float seconds) {
    KSCRIPT_FORWARD(FadeScreen(colour.r, colour.g, colour.b, colour.a, seconds));
}
void RiziruScriptInterface::EnableRiceGrowth(int on) { KSCRIPT_FORWARD(EnableRiceGrowth(on)); }
