#pragma once
// What game commands and the game-turn driver ask of the subsystems around them, each operation
// declared once under its owner's name. Until an owner installs its implementation (tests install
// recording fakes) a seam answers as if nothing were there: no session, no units, updates that
// do nothing, no frame.
//
// Still seams (their owners replace them):
//   GameSessionSeam   the game session (GameSession): started and in-game flags, pump, turn
//                     receive and send, net turns, the slowest peer's lag, the lobby refresh
//                     and the ping lobby message
//   CommandUnitSeam   what a writer checks on a unit: its type's category value
//   TurnUpdateSeam    the managers a game turn updates, in their fixed order, and the unit and
//                     building checksums
//   TurnFrameSeam     the application frame and game set-up (application state, speed, network
//                     game, start net turn, first-turn flag, ping slots), the end-of-game checks,
//                     and presentation hooks a headless game leaves empty (mouse pointer,
//                     minimap, front-end frame, online lobby, matchmaking, window messages)
#include <cstdint>

class WorldObject;

class GameSessionSeam {
public:
    virtual ~GameSessionSeam();
    virtual int IsStarted(); // set by a successful GameSession::Start, cleared by Close
    // 1 while game commands may be written and sync values are stored (the in-game flag).
    virtual int IsInGame();
    virtual void Pump();       // GameSession::Pump: non-blocking network work
    virtual int ReceiveTurn(); // 1 when the current net turn was complete and dispatched
    // GameSession::SendTurn: sends the command buffer as the next net turn's packet and empties
    // the buffer (a refused packet is kept by the session and sent again, so the buffer is empty
    // either way); 1 when sent.
    virtual int SendTurn();
    virtual int GetNetTurn();     // the next net turn to dispatch, -1 outside a session
    virtual int GetSentNetTurn(); // the last net turn sent, -1 outside a session
    virtual int GetSlowestLag();  // 0 alone
    virtual int IsPlayerInSession(int slot);
    virtual void RefreshLobby();    // the host's lobby refresh, once per net turn
    virtual int SendPing(int slot); // NetCommands::SendPing: 1 when sent
};

class CommandUnitSeam {
public:
    virtual ~CommandUnitSeam();
    // The category value of the unit's type (Data_Units), 0 without units.
    virtual int GetUnitTypeCategory(WorldObject* pUnit);
};

// The game turn's updates, called in this order with the game time t after the turn.
class TurnUpdateSeam {
public:
    virtual ~TurnUpdateSeam();
    virtual void UpdateFOW();
    virtual void UpdateMagicObjects(uint32_t t);
    virtual void UpdateMagicAbilities(uint32_t t);
    virtual void UpdateRiziruGear(uint32_t t);
    virtual void UpdatePathingGroups();
    virtual void UpdateUnits(uint32_t t); // UnitManager::UpdateAll
    virtual void UpdateBuildings(uint32_t t);
    virtual void UpdateStaticObjects(uint32_t t);
    virtual void UpdateObjects(uint32_t t);
    virtual void UpdatePeasants(uint32_t t);
    virtual void UpdateKeeps(uint32_t t);
    virtual void UpdateCryps(uint32_t t);
    virtual void UpdateSerpents(uint32_t t);
    virtual void UpdateDocking(uint32_t t);
    virtual void UpdateMapSpawner(uint32_t t);
    virtual void UpdateProjectiles(uint32_t t);
    virtual void UpdateScripts(); // RiziruScriptManager::Update
    virtual void UpdateBeams(uint32_t t);
    virtual void UpdateLightning(uint32_t t);
    virtual void UpdateWeather();
    virtual void UpdateTerrain(uint32_t t);
    virtual void UpdateAI(uint32_t t);
    virtual void UpdateSelections();
    virtual void UpdatePlayers(uint32_t t);
    virtual uint32_t ComputeUnitChecksum();     // UnitManager::ComputeChecksum(0)
    virtual uint32_t ComputeBuildingChecksum(); // BuildingManager::ComputeChecksum(0)
};

class TurnFrameSeam {
public:
    virtual ~TurnFrameSeam();
    // The application state (1 game running, 2 in-game menu, 8 leaving the game).
    virtual int GetApplicationState();
    virtual void SetApplicationState(int state);
    // Game set-up.
    virtual uint32_t GetSetupSpeed();
    virtual int IsNetworkGame();
    virtual int GetStartNetTurn();
    virtual int IsWaitingForFirstTurn();
    virtual void ClearWaitingForFirstTurn();
    virtual int IsPingSlot(int slot); // the slot is in use and in slot state 3
    // Turns::CheckDefeats, then Turns::CheckVictory.
    virtual void RunEndChecks();
    // Presentation and the platform: nothing here changes simulation state.
    virtual void CentreMousePointer();
    virtual void RefreshMiniMap();
    virtual void UpdateFrontEnd(uint32_t now); // mouse interface, sounds, marker, screens, cursor
    virtual int IsOnlineLobbyUp();
    virtual int GetOnlineLobbyPageMode(); // the session mode of a shown lobby page, else 0
    virtual void RefreshOnlineLobbyPage();
    virtual void ThinkMatchmaking();
    // Window messages, pumped while a send waits for the peers: 0 when a close or a leave of
    // the game was asked for, which ends the wait.
    virtual int PumpMessages();
};
