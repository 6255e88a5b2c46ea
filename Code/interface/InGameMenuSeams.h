#pragma once
// Everything the in-game menus and the end-of-game screens (the message dialog, the console menu
// and its sub-screens, the mission-end menu, the statistics) call in other parts of the game goes
// through this one plain list. Each call does nothing (or answers "none") until the frame
// installs the game's answers; tests install fakes.
//   sounds       the clan-independent interface sounds (the dialog's button, clan sound kind 12),
//                sound events (start, stop), the default music playlist, fading the music,
//                the music player's playlist and shuffle
//   profile      the local player's profile's playlist block (read, store)
//   texts        front-end texts by id, the level's display name
//   files        the saved-games folder, write, load and delete of a saved game, the name rule,
//                the quick save's load
//   application  the application state (6 restart, 7 leave the game), leaving the session
//   screens      the help pages (from the menu), the chat line sender
//   front end    returning to the front end, its main-menu entry, the return flag, the online
//                lobby page, the direct-IP screen, the load screen (from the mission-end menu),
//                starting a tutorial
//   lobby        resetting the multiplayer staging and game-setup screens
//   game         resetting the game set-up after a game, the scripts' campaign globals, the
//                in-game layer's fade, the game camera's updates
//   clock        the tick count the end-of-game screens run on (ms)
//   dialog       whether the message dialog is locked; showing it with a front-end text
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

    // Sounds of the end-of-game screens.
    virtual uint32_t PlaySoundEvent(int32_t /*event*/) { return 0; } // a handle, 0 none
    virtual void StopSound(uint32_t /*handle*/) {}
    virtual void PlayClickSound() {} // clan sound kind 12 of the clan-independent row
    virtual void BuildDefaultPlaylist() {}
    virtual void FadeOutAllMusic(float /*seconds*/) {}
    // The music player's playlist, for the in-game playlist screen.
    virtual void ClearMusicPlaylist() {}
    virtual void AddMusicTrack(int32_t /*track*/) {}
    virtual int IsTrackInMusicPlaylist(int32_t /*track*/) { return 0; }
    virtual int GetMusicShuffle() { return 0; }
    virtual void SetMusicShuffle(int /*shuffle*/) {}
    // The local player's profile: whether it is the default profile, a copy of its saved
    // playlist block (200 ints; 0 without a profile) and storing a block into it (0 failed).
    virtual int IsDefaultProfile() { return 1; }
    virtual int GetProfilePlaylists(int32_t* /*block*/) { return 0; }
    virtual int SaveProfilePlaylists(const int32_t* /*block*/) { return 0; }

    // Front end and lobby.
    virtual void ReturnToFrontEnd() {}
    virtual void ClearFrontEndReturnFlag() {}
    virtual void SelectMainMenuEntry(int32_t /*entry*/) {}
    virtual void ShowOnlineLobby(int32_t /*page*/) {}
    virtual void ShowDirectIpScreen() {}
    virtual void ResetMultiplayerScreens() {}
    virtual void SetLoadScreenFromMissionEnd() {}
    virtual void ShowLoadGameScreen() {}
    // Tutorial 0..3 (the tutorial menu's restart and next).
    virtual void StartTutorial(int32_t /*index*/) {}

    // Game.
    virtual void ResetGameSetup();
    virtual void ClearCampaignGlobals() {}
    virtual void FadeOutGameLayer(float /*seconds*/) {}
    virtual void SetGameCameraEnabled(int /*enabled*/) {}
    virtual int LoadQuickSave() { return 0; } // 1 when the load started
    virtual uint32_t GetTick();

    // The message dialog with a button layout, its depth flag and a front-end text, no callback.
    virtual int IsMessageDialogLocked() { return 0; }
    virtual void ShowMessage(int32_t /*layout*/, int /*depthByOrder*/, int32_t /*frontEndText*/) {}
};

void SetInGameMenuSeams(InGameMenuSeams* pSeams); // null restores the default
InGameMenuSeams& GetInGameMenuSeams();
