#pragma once
// What the end-of-game screens call in parts of the game that sit above the interface or have
// not landed yet, through one seam; each call does nothing (or answers "none") until its owner
// installs the real one:
//   audio        sound events (start, stop), the default music playlist
//   front end    returning to the front end, its main-menu entry, the return flag, the online
//                lobby page and the direct-IP screen
//   lobby        resetting the multiplayer staging and game-setup screens
//   game set-up  resetting the game set-up after a game
//   clock        the tick count the counting runs on (ms)
//   mission end  the in-game layer's fade, the game camera's updates, the application state,
//                the quick save's load, the message dialog, the front end's load screen and the
//                scripts' campaign globals
#include <cstdint>

class EndGameSeams {
public:
    virtual ~EndGameSeams();
    virtual uint32_t PlaySoundEvent(int32_t /*event*/) { return 0; } // a handle, 0 none
    virtual void StopSound(uint32_t /*handle*/) {}
    virtual void PlayClickSound() {} // clan sound kind 12 of the clan-independent row
    virtual void BuildDefaultPlaylist() {}
    virtual void ReturnToFrontEnd() {}
    virtual void ClearFrontEndReturnFlag() {}
    virtual void SelectMainMenuEntry(int32_t /*entry*/) {}
    virtual void ShowOnlineLobby(int32_t /*page*/) {}
    virtual void ShowDirectIpScreen() {}
    virtual void ResetMultiplayerScreens() {}
    virtual void ResetGameSetup();
    virtual uint32_t GetTick();
    virtual void FadeOutGameLayer(float /*seconds*/) {}
    virtual void SetGameCameraEnabled(int /*enabled*/) {}
    virtual void SetApplicationState(int32_t /*state*/) {}
    virtual int LoadQuickSave() { return 0; } // 1 when the load started
    virtual int IsMessageDialogLocked() { return 0; }
    // The message dialog with a button layout, its depth flag and a front-end text, no callback.
    virtual void ShowMessage(int32_t /*layout*/, int /*depthByOrder*/, int32_t /*frontEndText*/) {}
    virtual void SetLoadScreenFromMissionEnd() {}
    virtual void ShowLoadGameScreen() {}
    virtual void ClearCampaignGlobals() {}
    virtual void FadeOutAllMusic(float /*seconds*/) {}
};
void SetEndGameSeams(EndGameSeams* pSeams); // null restores the default
EndGameSeams& GetEndGameSeams();
