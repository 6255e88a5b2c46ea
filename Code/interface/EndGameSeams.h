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
};
void SetEndGameSeams(EndGameSeams* pSeams); // null restores the default
EndGameSeams& GetEndGameSeams();
