#include "interface/InGameMenuSeams.h"

#include "interface/HelpPages.h"
#include "k_standard/K_String.h"
#include "savegame/SavedGame.h"

namespace ingame_menu_seams {

InGameMenuSeams sDefault;
InGameMenuSeams* sSeams = &sDefault;

} // namespace ingame_menu_seams

InGameMenuSeams::~InGameMenuSeams() = default;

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

void SetInGameMenuSeams(InGameMenuSeams* pSeams) {
    ingame_menu_seams::sSeams = pSeams ? pSeams : &ingame_menu_seams::sDefault;
}

InGameMenuSeams& GetInGameMenuSeams() {
    return *ingame_menu_seams::sSeams;
}
