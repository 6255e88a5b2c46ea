#pragma once
// What the set-up screens need of the multiplayer front end: the catalogue of playable levels
// (display texts "<players> - <name>" sorted without case, with the level file of each), the
// rule whether the set-up's slots may start a game, and the facts about a computer slot's
// profile shown as its tooltip. The lobby pages themselves come with the lobby. Main thread only.
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

class K_Archive;
class LobbySeam;
class ScreenControl;
class ScreenListBox;
class GameSetup;
class GameSettingsPage;
class StagingPage;

namespace OnlineLobby {

// The archives whose members are levels (null: none); the frame sets them at start-up. The
// expansion's are scanned only for an expansion set-up.
void SetLevelArchives(K_Archive* base, K_Archive* expansion);

// Empties the catalogue and fills it from the program folder's "Levels" folder (".rnw", and
// ".kme" when the set-up's expansion flag is set) and then the level archives. A file is taken
// when its extension fits and its header reads. The current directory is never changed.
void ScanLevels();
// Adds one level file (a path the level reader resolves); 1 when it was taken.
int AddLevel(const K_String& levelFile, int expansion);
void Release(); // empties the catalogue and lets the network set-up pages go

uint32_t GetLevelCount();
void FillLevelList(ScreenListBox* list);
// 0 with the name untouched for an index outside the catalogue.
int GetLevelFile(int32_t index, K_String& out);
int GetLevelText(int32_t index, K_String& out);
// The index of the level file (compared without case), -1 when it is not listed.
int32_t FindLevelFile(const K_String& levelFile);
// Removes the entry and refills the list; nothing for an index outside or without a list.
void RemoveLevel(int32_t index, ScreenListBox* list);

// 1 when the set-up's slots 0..7 in use are all ready, at least two of them play (team not 5 or
// 6) and they do not all share one team other than 0.
int CanStartGame(const GameSetup& setup);

// A computer slot with a fixed profile: the profile's name and eleven values, one line each
// ("<text 369> = name", "<text 370..380> = value"); the lines go to the control's tooltip.
// 0 (tooltip off, no lines) for a slot outside 0..7, no control, another kind of slot, a random
// profile or a missing text.
int GetComputerPlayerInfo(const GameSetup& setup, int32_t slot, ScreenControl* control);
const std::vector<K_String>& GetComputerPlayerInfoLines(int32_t slot);

// ---------------------------------------------------------------------------------------------
// The network set-up pages: the host's and the joiner's staging page and the game settings page,
// built by Init, one staging page (and for the host the settings page) current while a session
// is being set up. The game session as these pages use it is a seam, so that tests run the pages
// without sockets.

class SessionControl {
public:
    virtual ~SessionControl() = default;
    virtual int Start();       // GameSession::Start on the default port: 1, or 0
    virtual int Host();        // hosting, or for a join its start: 1, or 0
    virtual int IsWaiting();   // the join has not completed yet
    virtual void Leave();      // the polite leave
    virtual void Close();      // at once
    virtual int GetLocalPlayerIndex();
    virtual int GetNetTurn();  // -1 outside a session
    virtual int GetLead();     // net turns sent ahead (3 in multiplayer)
    virtual int CountTransfers(); // level transfers running, either way
    virtual void RefreshAdvertisement();
};
SessionControl* SetSessionControl(SessionControl* control); // null: the game session's
SessionControl& GetSessionControl();

// Builds the pages once (each loads its layout and wires its hooks) and scans the levels.
void Init();
void ReleasePages();
int IsInitialised();
// 0: the host's staging page and the settings page; 1: the joiner's staging page and no settings
// page; any other: none.
void SelectSetupMode(int32_t mode);
int32_t GetSetupMode();
StagingPage* GetStagingPage();       // the current one, null when none
GameSettingsPage* GetSettingsPage(); // the current one, null when none
StagingPage* GetHostStagingPage();
StagingPage* GetJoinStagingPage();
GameSettingsPage* GetGameSettingsPage();

// Starts and hosts (or joins) the session the set-up describes: 1 when the local player is in;
// 0 when it failed (the session left and closed, the set-up reset) or when a join still waits.
int StartSession();

// The free colours for the current staging page's colour pickers: every in-use slot's picker gets
// its own colour first, then the colours no slot that is not closed holds.
void FillColourCombos();
// After the map or the non-playing teams changed: every row's team and kind lists rebuilt; on
// the host's page the rows the map leaves open are opened, the rest closed.
void RefreshSlotControls();

// The lobby messages' view of the front end: slot rows, colours, options, chat, the start.
LobbySeam& GetLobbySeam();
// Shows the staging screen of the current page (the direct-IP screen, the lobby pages): 1 when it
// was pushed.
int ShowStagingPage();

} // namespace OnlineLobby
