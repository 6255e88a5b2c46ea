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
//                     game, start net turn, player count and names, first-turn flag, ping
//                     slots), the end-of-game checks, and presentation hooks a headless game
//                     leaves empty (mouse pointer, minimap, front-end frame, online lobby,
//                     matchmaking, window messages, game messages)
//   TurnExchangeSeam  the peer-to-peer session's turn data (SessionPTP: send, the current net
//                     turn's packets, players in the turn and in the session, drop, stall
//                     interval), the player manager's players, and the lobby messages' reader
//   SessionGameSeam   what the game session's event handlers ask of the game set-up, the
//                     front end and the players (network role, connection type, join address,
//                     saved game, game name, texts, the message dialog, the left player's
//                     set-up slot, game messages, return to the front end, the game clock's
//                     pause, the player manager, the lobby and direct messages' readers)
//   CommandPlayerSeam    what the command executors ask of the players: whether a player record
//                        exists
//   CommandBuildingSeam  what they ask of and do to buildings: owner, rally point
//   CommandMoveSeam      the units' move and attack operations and the pathing groups, which
//                        the movement and combat orders build
#include <cstdint>

class NetAddress;
class Unit;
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
    virtual int GetStartNetTurn(); // 0 until announced
    virtual int GetPlayerCount();  // the set-up's player count (0: none given)
    virtual int HasPlayerName(int slot);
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
    // A line of the game messages: the text of `textId` followed by the player's name
    // (byName 1) or number.
    virtual void ShowGameMessage(uint32_t textId, int player, int byName);
};

class TurnExchangeSeam {
public:
    virtual ~TurnExchangeSeam();
    // SessionPTP::SendTurnData: sends this player's packet for its next net turn to every player
    // and advances the sent net turn; 0 when not possible now (nothing changes).
    virtual int SendTurnData(const uint8_t* pPacket, uint32_t length);
    virtual int GetSentNetTurn(); // -1 before the first
    virtual int GetNetTurn();     // the net turn to dispatch next
    // 1 when the current net turn's packets of every player taking part are there; the session
    // then hands them out and moves to the next net turn. 0: nothing happens.
    virtual int TakeTurn(int playerCount);
    virtual int IsPlayerInTurn(int slot);
    // The taken turn's packet of a player (1), or 0 when the session handed out none.
    virtual int GetTurnData(int slot, const uint8_t** ppPacket, uint32_t* pLength);
    virtual int IsPlayerInSession(int slot);
    virtual void DropPlayer(int slot, int reason); // reason 0 sync failure, 1 malformed data
    virtual void SetStallInterval(uint32_t milliseconds);
    virtual void Pump();
    virtual int PlayerExists(int slot); // PlayerManager
    // The lobby messages of a packet written before the game (the lobby's reader): 1 read to the
    // end, 0 malformed.
    virtual int ReadLobbyMessages(int sender, const uint8_t* pArea, uint32_t length);
};

// What the session description shows of the game set-up (GameSessionSeam's host).
struct SessionDescriptionFields {
    int m_ConnectionType = 0;
    const char* m_VersionText = ""; // the front end's, "W" appended in expansion games
    const char* m_GameName = "";
    const char* m_LevelName = "";
    int m_Option200 = 0;
    int m_OptionWords[8] = {}; // 208, 210, 212, 214, 216, 218, 206, 220
    int m_GameSpeed = 0;
    int m_PasswordFlag = 0;
    int m_PlayingPlayers = 0;   // slots of type 1 or 3
    int m_Capacity = 8;         // 8 minus slots of type 2
    int m_UsedPlaying = 0;      // playing among the used slots
    int m_UsedPlayingOpen = 0;  // playing plus open among the used slots
    int m_UnusedOpen = 0;       // open among the unused slots (0 when more than 7 are used)
};

class SessionGameSeam {
public:
    virtual ~SessionGameSeam();
    virtual int GetNetworkRole();      // the set-up's: 0 single player, 1 host, 2 join
    virtual int IsLoadingSavedGame();  // the set-up names a saved game
    virtual const char* GetGameName(); // the set-up's game name, "" for none
    virtual const char* GetText(uint32_t id); // a front-end text, "" when missing
    virtual int IsGameRunning();              // application state 1 or 2
    // The front end is told: the local player id, a player accepted, lost or becoming active.
    virtual void TellLocalPlayer(int id);
    virtual void TellPlayerAccepted(int id);
    virtual void TellPlayerLost(int id);
    virtual void TellPlayerActive(int id);
    // The set-up slot of a player that left, reset keeping its kind (a kind-1 slot becomes a
    // computer player); returns that kind, 0..3.
    virtual int ResetLeftSlot(int player);
    // "name left": in a game the game message and the player manager's gone mark, in the front
    // end the lobby line and row.
    virtual void ShowPlayerLeft(int player, int slotKind);
    virtual void ReturnToFrontEnd();
    virtual int PlayerExists(int slot); // PlayerManager
    virtual int ReadLobbyMessages(int sender, const uint8_t* pArea, uint32_t length);
    // A direct message (player message) of `sender`; 0: malformed, the sender is dropped.
    virtual int ReadDirectMessage(int sender, const uint8_t* pData, uint32_t length);
    virtual int GetConnectionType();                 // the set-up's (3 local network, 5 online)
    virtual int GetJoinAddress(NetAddress* pAddress); // 0 when the set-up names none
    virtual int IsGameClockPaused();
    // The message dialog (MessageDialog): shown with a button layout and a text, its text
    // rewritten, closed. The join dialog's cancel button calls GameSession::CancelJoin; the
    // late dialog's leave button GameSession::LeaveLateGame.
    virtual void ShowDialog(int layout, const char* text);
    virtual void SetDialogText(const char* text);
    virtual void CloseDialog();
    virtual int IsDialogFree(); // no other dialog of the front end is up
    virtual const char* GetPlayerName(int player); // "" when it has none
    // The level this player lacks and waits for: the set-up's level name (also the file the
    // session expects) and the size the host's level message gave; "" and 0 when none.
    virtual const char* GetExpectedLevel();
    virtual uint64_t GetExpectedLevelSize();
    virtual void TellLevelOffered(); // the front end is told; the set-up's level name cleared
    virtual void ResendLevelName();  // the host's level-name lobby message, written again
    virtual void TellLevelCancelled(uint32_t fileId); // the missing-level dialog comes back
    // 0 when the set-up has nothing to describe yet.
    virtual int GetDescriptionFields(SessionDescriptionFields* pFields);
};

class CommandPlayerSeam {
public:
    virtual ~CommandPlayerSeam();
    virtual int PlayerExists(int player); // PlayerManager: 0 without players
};

class CommandBuildingSeam {
public:
    virtual ~CommandBuildingSeam();
    virtual int GetBuildingOwner(uint32_t building); // -1 for none or a destroyed building
    virtual void SetRallyPoint(uint32_t building, float x, float y, int ctrl, int alt);
    // The building's position: 0 (nothing written) when the handle resolves to no building.
    virtual int GetBuildingPosition(uint32_t building, float* pX, float* pY);
};

// How a move or an attack is given: added behind the queue, given now, or kept as the pending
// order of a unit in an uninterruptible action.
enum class CommandIssue { Queue, Order, Pending };

class CommandMoveSeam {
public:
    virtual ~CommandMoveSeam();
    // PathingGroupManager::CreateForMove.
    virtual void CreatePathingGroupForMove(int player, int queued, float x, float y);
    // Unit::OrderMove, QueueMoveOrder, SetPendingMove: mode 1, the unit's radius as the distance,
    // no callback.
    virtual void Move(CommandIssue issue, Unit* pUnit, float x, float y, int commanded,
                      int commandValue);
    // Unit::OrderAttackPoint, QueueAttackPoint, SetPendingAttackPoint (commanded 1, mode 1).
    virtual void AttackPoint(CommandIssue issue, Unit* pUnit, float x, float y, int commandValue);
    // UnitData::GetMeleeWeapon: -1 without a close-combat weapon.
    virtual int GetMeleeWeapon(Unit* pUnit);
};
