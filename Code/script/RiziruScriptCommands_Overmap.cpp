// The campaign overmap's script members: the map shown and left with its input context, the
// province table, the colours and the player's pick. The map itself is presentation
// (ScriptPresentation); provinces outside 0..46 and clans outside the colour tables are
// refused here, before anything is asked of it.
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"
#include "script/ScriptEvent.h"
#include "script/ScriptPresentation.h"

#include <cmath>

namespace kscriptovermap_internal {

// Passes the script's overmap calls on in two layers. The interface members hand a call to
// m_pCommands when there is one, and the command members check the arguments, refuse bad ones and
// pass the rest to the ScriptPresentation. No map data is kept here: owners, tooltips, colours and
// the pick are asked of the view when a script reads them. Entering pushes kOvermapContext and
// leaving pops it, so the two calls belong in pairs. A script that wants a pick starts the
// selection, waits for its event and then reads the result.
constexpr int kOvermapTypes = 5;
constexpr int kOvermapProvinces = 47;
constexpr int kOvermapClans = 5;
// The first argument of the view's OvermapSetColor and OvermapGetColor, choosing which colour is
// meant. The first two kinds go with a clan number, the last two are single colours and are sent
// with 0 in its place.
enum : int { kOvermapClanColour = 0, kOvermapClanHighlight = 1, kOvermapMainHighlight = 2, kOvermapBorderHighlight = 3 };

// The number is signed, so the lower bound needs its own test: 46 passes, while 47 and -1 fail.
int IsOvermapProvince(int province) {
    return province >= 0 && province < kOvermapProvinces;
}
// Accepts 0..4. The same test guards both the clan colours and the owner given to a province.
int IsOvermapClan(int clan) {
    return clan >= 0 && clan < kOvermapClans;
}
// One NaN or infinity in a channel fails the whole colour. The size of a channel is not tested, so
// 2.0 or -1.0 passes.
int IsFiniteOvermapColour(const K_Color& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

} // namespace kscriptovermap_internal

using namespace kscriptovermap_internal;

#ifndef KSCRIPT_FORWARD
// The do/while wrapper makes the macro one statement that takes a semicolon, so it stays whole
// under an if without braces. It yields no value, so the members that return something test
// m_pCommands themselves and name their own fallback.
#define KSCRIPT_FORWARD(call) \
    do {                      \
        if (m_pCommands) m_pCommands->call; \
    } while (0)
#endif

// ---- The interface's members.

void RiziruScriptInterface::OvermapEnter(int type) { KSCRIPT_FORWARD(OvermapEnter(type)); }
void RiziruScriptInterface::OvermapExit() { KSCRIPT_FORWARD(OvermapExit()); }
void RiziruScriptInterface::OvermapUpdateProvinces() { KSCRIPT_FORWARD(OvermapUpdateProvinces()); }
void RiziruScriptInterface::OvermapSetProvinceOwner(int province, int clan) {
    KSCRIPT_FORWARD(OvermapSetProvinceOwner(province, clan));
}
// With no command object the answer is -1, the same value the command gives for a refused
// province, so a script cannot tell the two apart.
int RiziruScriptInterface::OvermapGetProvinceOwner(int province) {
    return m_pCommands ? m_pCommands->OvermapGetProvinceOwner(province) : -1;
}
void RiziruScriptInterface::OvermapSetProvinceTooltip(int province, int text) {
    KSCRIPT_FORWARD(OvermapSetProvinceTooltip(province, text));
}
int RiziruScriptInterface::OvermapGetProvinceTooltip(int province) {
    return m_pCommands ? m_pCommands->OvermapGetProvinceTooltip(province) : -1;
}
void RiziruScriptInterface::OvermapEnableProvince(int province) { KSCRIPT_FORWARD(OvermapEnableProvince(province)); }
void RiziruScriptInterface::OvermapDisableProvince(int province) { KSCRIPT_FORWARD(OvermapDisableProvince(province)); }
// Without a command object a province reads as not enabled.
int RiziruScriptInterface::OvermapIsProvinceEnabled(int province) {
    return m_pCommands ? m_pCommands->OvermapIsProvinceEnabled(province) : 0;
}
void RiziruScriptInterface::OvermapEnableAllProvinces() { KSCRIPT_FORWARD(OvermapEnableAllProvinces()); }
void RiziruScriptInterface::OvermapDisableAllProvinces() { KSCRIPT_FORWARD(OvermapDisableAllProvinces()); }
void RiziruScriptInterface::OvermapHighlightProvince(int province) {
    KSCRIPT_FORWARD(OvermapHighlightProvince(province));
}
void RiziruScriptInterface::OvermapUnhighlightProvince(int province) {
    KSCRIPT_FORWARD(OvermapUnhighlightProvince(province));
}
void RiziruScriptInterface::OvermapSetClanColor(int clan, K_Color& colour) {
    KSCRIPT_FORWARD(OvermapSetClanColor(clan, colour));
}
void RiziruScriptInterface::OvermapSetClanHighlightColor(int clan, K_Color& colour) {
    KSCRIPT_FORWARD(OvermapSetClanHighlightColor(clan, colour));
}
// The colour comes back through the reference. With no command object it is left as the caller
// passed it, so give it a value first; the other three colour getters behave the same way.
void RiziruScriptInterface::OvermapGetClanColor(int clan, K_Color& colour) {
    KSCRIPT_FORWARD(OvermapGetClanColor(clan, colour));
}
void RiziruScriptInterface::OvermapGetClanHighlightColor(int clan, K_Color& colour) {
    KSCRIPT_FORWARD(OvermapGetClanHighlightColor(clan, colour));
}
void RiziruScriptInterface::OvermapSetHighlightColorMain(const K_Color& colour) {
    KSCRIPT_FORWARD(OvermapSetHighlightColorMain(colour));
}
void RiziruScriptInterface::OvermapSetHighlightColorBorder(const K_Color& colour) {
    KSCRIPT_FORWARD(OvermapSetHighlightColorBorder(colour));
}
void RiziruScriptInterface::OvermapGetHighlightColorMain(K_Color& colour) {
    KSCRIPT_FORWARD(OvermapGetHighlightColorMain(colour));
}
void RiziruScriptInterface::OvermapGetHighlightColorBorder(K_Color& colour) {
    KSCRIPT_FORWARD(OvermapGetHighlightColorBorder(colour));
}
void RiziruScriptInterface::OvermapStartSelection(int wait) { KSCRIPT_FORWARD(OvermapStartSelection(wait)); }
int RiziruScriptInterface::OvermapGetSelection() {
    return m_pCommands ? m_pCommands->OvermapGetSelection() : 0;
}

// ---- The commands.

void RiziruScriptCommands::OvermapEnter(int type) {
    // Tested before the push, so a refused type leaves the input context as it was.
    if (type < 0 || type >= kOvermapTypes) return Refuse("a map type outside 0..4");
    ScriptPresentation& view = GetScriptPresentation();
    // The context goes on before the view is asked to show the map, so a failure has to undo it.
    // The pop also checks that the overmap's context is still on top; without that it could take
    // off one pushed in the meantime.
    view.PushInputContext(kOvermapContext);
    // A map that does not show gives the input back at once.
    if (!view.OvermapEnter(type) && view.GetInputContext() == kOvermapContext) view.PopInputContext();
}

void RiziruScriptCommands::OvermapExit() {
    ScriptPresentation& view = GetScriptPresentation();
    // Only the overmap's context: any other on top is the game's own.
    if (view.GetInputContext() == kOvermapContext) view.PopInputContext();
    // Called whether or not a context was popped, so the map is left even when something else
    // holds the input.
    view.OvermapExit();
}

void RiziruScriptCommands::OvermapUpdateProvinces() { GetScriptPresentation().OvermapUpdateProvinces(); }

// Both numbers must pass before the view is touched. An owner has to be one of the clans 0..4, so
// -1 cannot be used here to leave a province without one.
void RiziruScriptCommands::OvermapSetProvinceOwner(int province, int clan) {
    if (!IsOvermapProvince(province)) return Refuse("a province outside 0..46");
    if (!IsOvermapClan(clan)) return Refuse("a clan outside the colour tables");
    GetScriptPresentation().OvermapSetProvinceOwner(province, clan);
}

int RiziruScriptCommands::OvermapGetProvinceOwner(int province) {
    if (!IsOvermapProvince(province)) {
        // Refuse gives no value, which is why the void commands can return it directly while this
        // one needs a separate return for its answer.
        Refuse("a province outside 0..46");
        return -1;
    }
    return GetScriptPresentation().OvermapGetProvinceOwner(province);
}

// Only the province is checked here; the text number goes to the view as it is.
void RiziruScriptCommands::OvermapSetProvinceTooltip(int province, int text) {
    if (!IsOvermapProvince(province)) return Refuse("a province outside 0..46");
    GetScriptPresentation().OvermapSetProvinceTooltip(province, text);
}

int RiziruScriptCommands::OvermapGetProvinceTooltip(int province) {
    if (!IsOvermapProvince(province)) {
        Refuse("a province outside 0..46");
        return -1;
    }
    return GetScriptPresentation().OvermapGetProvinceTooltip(province);
}

// Enabling and disabling share one view call and differ in the last argument, 1 here and 0 in
// OvermapDisableProvince.
void RiziruScriptCommands::OvermapEnableProvince(int province) {
    if (!IsOvermapProvince(province)) return Refuse("a province outside 0..46");
    GetScriptPresentation().OvermapEnableProvince(province, 1);
}

void RiziruScriptCommands::OvermapDisableProvince(int province) {
    if (!IsOvermapProvince(province)) return Refuse("a province outside 0..46");
    GetScriptPresentation().OvermapEnableProvince(province, 0);
}

// A refused province answers 0, which a script reads the same as a disabled one.
int RiziruScriptCommands::OvermapIsProvinceEnabled(int province) {
    if (!IsOvermapProvince(province)) {
        Refuse("a province outside 0..46");
        return 0;
    }
    return GetScriptPresentation().OvermapIsProvinceEnabled(province);
}

void RiziruScriptCommands::OvermapEnableAllProvinces() { GetScriptPresentation().OvermapEnableAllProvinces(1); }
void RiziruScriptCommands::OvermapDisableAllProvinces() { GetScriptPresentation().OvermapEnableAllProvinces(0); }

// Works as a pair with OvermapUnhighlightProvince through one view call, with 1 to set the
// highlight and 0 to remove it.
void RiziruScriptCommands::OvermapHighlightProvince(int province) {
    if (!IsOvermapProvince(province)) return Refuse("a province outside 0..46");
    GetScriptPresentation().OvermapHighlightProvince(province, 1);
}

void RiziruScriptCommands::OvermapUnhighlightProvince(int province) {
    if (!IsOvermapProvince(province)) return Refuse("a province outside 0..46");
    GetScriptPresentation().OvermapHighlightProvince(province, 0);
}

// The clan is tested before the colour, so a call with both wrong is refused once, for the clan.
void RiziruScriptCommands::OvermapSetClanColor(int clan, K_Color& colour) {
    if (!IsOvermapClan(clan)) return Refuse("a clan outside the colour tables");
    if (!IsFiniteOvermapColour(colour)) return Refuse("a colour that is not finite");
    GetScriptPresentation().OvermapSetColor(kOvermapClanColour, clan, colour);
}

void RiziruScriptCommands::OvermapSetClanHighlightColor(int clan, K_Color& colour) {
    if (!IsOvermapClan(clan)) return Refuse("a clan outside the colour tables");
    if (!IsFiniteOvermapColour(colour)) return Refuse("a colour that is not finite");
    GetScriptPresentation().OvermapSetColor(kOvermapClanHighlight, clan, colour);
}

// A refused clan returns before the view is asked, so the caller's colour keeps its old value.
void RiziruScriptCommands::OvermapGetClanColor(int clan, K_Color& colour) {
    if (!IsOvermapClan(clan)) return Refuse("a clan outside the colour tables");
    GetScriptPresentation().OvermapGetColor(kOvermapClanColour, clan, colour);
}

void RiziruScriptCommands::OvermapGetClanHighlightColor(int clan, K_Color& colour) {
    if (!IsOvermapClan(clan)) return Refuse("a clan outside the colour tables");
    GetScriptPresentation().OvermapGetColor(kOvermapClanHighlight, clan, colour);
}

// This colour belongs to no clan, so there is no index to check and only the channels can cause a
// refusal.
void RiziruScriptCommands::OvermapSetHighlightColorMain(const K_Color& colour) {
    if (!IsFiniteOvermapColour(colour)) return Refuse("a colour that is not finite");
    GetScriptPresentation().OvermapSetColor(kOvermapMainHighlight, 0, colour);
}

void RiziruScriptCommands::OvermapSetHighlightColorBorder(const K_Color& colour) {
    if (!IsFiniteOvermapColour(colour)) return Refuse("a colour that is not finite");
    GetScriptPresentation().OvermapSetColor(kOvermapBorderHighlight, 0, colour);
}

void RiziruScriptCommands::OvermapGetHighlightColorMain(K_Color& colour) {
    GetScriptPresentation().OvermapGetColor(kOvermapMainHighlight, 0, colour);
}

void RiziruScriptCommands::OvermapGetHighlightColorBorder(K_Color& colour) {
    GetScriptPresentation().OvermapGetColor(kOvermapBorderHighlight, 0, colour);
}

void RiziruScriptCommands::OvermapStartSelection(int wait) {
    // A zero wait returns before the view is asked, so no selection begins.
    if (!wait) return;
    GetScriptPresentation().OvermapStartSelection();
    // The selection is started first, then the script is put to wait on the event. The pick is
    // read afterwards with OvermapGetSelection.
    Wait(BSE_OVERMAP_SELECTION, nullptr, 0);
}

// Neither waits nor checks that a selection was started; it hands back what the view holds at that
// moment.
int RiziruScriptCommands::OvermapGetSelection() { return GetScriptPresentation().OvermapGetSelection(); }
