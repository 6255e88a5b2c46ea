#pragma once
// Everything the in-game menus (the message dialog, the console menu and its sub-screens) call in
// other parts of the game goes through this one plain list. Each call does nothing (or answers
// "none") until the frame installs the game's answers; tests install fakes.
//   sounds       the clan-independent interface sounds (the dialog's button)
//   texts        front-end texts by id, the level's display name
//   files        the saved-games folder, write, load and delete of a saved game, the name rule
//   application  the application state (6 restart, 7 leave the game), leaving the session
//   screens      the help pages (from the menu), the chat line sender
#include "k_standard/K_String.h"

#include <cstdint>

class InGameMenuSeams {
public:
    virtual ~InGameMenuSeams();

    // Sounds: kind of the clan-independent row (12 a dialog button).
    virtual void PlayGeneralSound(int32_t /*kind*/) {}

    // Texts. 0 (and empty) when there is no such text.
    virtual int GetFrontEndText(int32_t /*id*/, K_String& out) {
        out.Clear();
        return 0;
    }
    virtual void GetLevelName(K_String& out) { out.Clear(); }
    virtual int32_t GetGameType() { return -1; }

    // Saved games. The folder is a path with its trailing backslash; names are plain names
    // without a folder (the saved game adds ".km1"). The defaults are the saved-game calls.
    virtual void GetSavedGamesFolder(K_String& out);
    virtual int WriteSavedGame(const K_String& name);
    virtual int LoadSavedGame(const K_String& name);
    virtual int DeleteSavedGame(const K_String& name);
    // Removes what a file name may not hold and cuts it to 50 characters; the count removed.
    virtual int MakeValidFileName(K_String& /*name*/) { return 0; }

    // Application.
    virtual void SetAppState(int32_t /*state*/) {}
    virtual void LeaveSession() {}

    // Screens.
    virtual void OpenHelpPages(int fromMenu); // the console's help pages
    virtual void SendChatLine(const K_String& /*text*/) {}
};

void SetInGameMenuSeams(InGameMenuSeams* pSeams); // null restores the default
InGameMenuSeams& GetInGameMenuSeams();
