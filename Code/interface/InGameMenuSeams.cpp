/*
 * Holds the one pointer through which the in-game menus reach other parts of the game, together
 * with the default answers that are more than empty stubs. These defaults forward to the
 * saved-game calls, the help pages, the game set-up and the clock.
 */
#include "interface/InGameMenuSeams.h"

#include "buildings/GameSetup.h"
#include "interface/HelpPages.h"
#include "k_standard/K_Time.h"
#include "k_standard/K_String.h"
#include "savegame/SavedGame.h"

namespace ingame_menu_seams {

InGameMenuSeams sDefault;
InGameMenuSeams* sSeams = &sDefault;

} // namespace ingame_menu_seams

InGameMenuSeams::~InGameMenuSeams() = default;

// The leading :: selects the free function; without it the method would call itself.
void InGameMenuSeams::GetSavedGamesFolder(K_String& out) {
    ::GetSavedGamesFolder(out);
}

int InGameMenuSeams::WriteSavedGame(const K_String& name) {
    return ::WriteSavedGame(name);
}

int InGameMenuSeams::LoadSavedGame(const K_String& name) {
    return ::LoadSavedGame(name);
}

int InGameMenuSeams::DeleteSavedGame(const K_String& name) {
    return ::DeleteSavedGame(name);
}

void InGameMenuSeams::OpenHelpPages(int fromMenu) {
    HelpPages::Open(fromMenu);
}

void InGameMenuSeams::ResetGameSetup() {
    gGameSetup.Reset();
}

uint32_t InGameMenuSeams::GetTick() {
    return K_GetTickCount();
}

void SetInGameMenuSeams(InGameMenuSeams* pSeams) {
    // Only the pointer is stored, so an installed object must outlive its use here.
    ingame_menu_seams::sSeams = pSeams ? pSeams : &ingame_menu_seams::sDefault;
}

InGameMenuSeams& GetInGameMenuSeams() {
    return *ingame_menu_seams::sSeams;
}
