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
//                     pause, the player manager)
//   CommandPlayerSeam    what the command executors ask of the players and game set-up:
//                        records, alliances, defeat, slots, clans, spending and refunds,
//                        research, the rice-watering option, expansion games
//   CommandBuildingSeam  what they ask of and do to buildings: facts, owner, rally point,
//                        training results, bones, images, damage, training and research,
//                        peasant huts, area abilities, tower power, transformations
//   CommandMoveSeam      the units' move and attack operations and the pathing groups, which
//                        the movement and combat orders build, and the unit checks they own
//   CommandObjectSeam    world, static and magic objects, and the peasants' water sources
//   CommandGearSeam      battle gear
//   CommandDockingSeam   docking, and the fog's visibility of a point
//   CommandKeepSeam      the keep: hero slots, productions, the upgrade
//   CommandCrypSeam      the special-unit requests
//   CommandSignalSeam    the computer players' signals and the minimap marker (presentation)
//   LobbySessionSeam     what the lobby and direct messages ask of the game session
//   LobbySeam            the multiplayer front end, profiles, matchmaking and the chat sound
//                        as the lobby messages see them (see its own list below)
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
    // 1 when the packet the command buffer fills now is read as the game's, not the lobby's:
    // its net turn reaches the start net turn (lobby messages stay out of it).
    virtual int IsNextPacketInGame();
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
    // This peer's game log: 1 while its game turns' sync dumps go to a file (a network game's),
    // and the flush that writes a turn's dump there.
    virtual int IsWritingGameLog();
    virtual void FlushGameLog();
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
    // The records behind a game turn's sync value into the game log (WriteSimulationSyncDump).
    virtual void WriteSyncDump(uint32_t turnRemainder);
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
    // (byName 1), or by the player-number text and the number.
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
    virtual int GetConnectionType();                 // the set-up's (3 local network, 5 online)
    virtual int GetJoinAddress(NetAddress* pAddress); // 0 when the set-up names none
    // The next listed server the online lobby page wants pinged; 0 when it has none.
    virtual int GetNextServerPingAddress(NetAddress* pAddress);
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
    virtual int AreAllied(int a, int b);  // a player is allied with itself
    virtual int IsDefeated(int player);
    virtual int IsActive(int player);
    virtual int GetSlotState(int player); // the game set-up's slot state (5, 6: vacant)
    virtual int GetClan(int player);
    virtual int CanAffordBuilding(int player, int32_t buildingType);
    virtual void AddRice(int player, int32_t amount);
    virtual void AddWater(int player, int32_t amount);
    virtual void ResearchTechnique(int player, int32_t technique, uint32_t building);
    // Whether the player owns a completed building of the type (its clan's stable).
    virtual int OwnsCompletedBuilding(int player, int32_t buildingType);
    virtual int IsRiceWateringOn(); // the game set-up's option
    virtual int IsExpansionGame();
};

// What an executor reads of a building in one go (GetBuilding fills it).
struct CommandBuildingFacts {
    int32_t m_Type = -1;
    int32_t m_Owner = -1;
    int32_t m_Complete = 0;  // 0: under construction
    int32_t m_Destroyed = 0;
    int32_t m_Burning = 0;   // its fire value is above 0
    int32_t m_Damaged = 0;
    int32_t m_Watchtower = 0;
    int32_t m_PeasantHut = 0;
    int32_t m_Stable = 0;
    uint32_t m_Occupant = 0xFFFF; // the unit in a watchtower
    int32_t m_HeldUnits = 0;      // units (horses) a stable holds
    int32_t m_Full = 0;
    int32_t m_EquipsUnit = 0;     // a gear building already equips a unit
    int32_t m_KindValue = 0;      // Data_Buildings kind value
    int32_t m_EnteringUnitType = -1; // the unit type it takes in to dock (Data_Buildings)
    int32_t m_TypeEnabled = 0;    // the type is enabled in the building manager's flag set
    int32_t m_TypeRiceCost = 0;   // the type's Data_Buildings costs and hit points
    int32_t m_TypeWaterCost = 0;
    int32_t m_TypeHitPoints = 0;
    float m_X = 0.0f;
    float m_Y = 0.0f;
};

class CommandBuildingSeam {
public:
    virtual ~CommandBuildingSeam();
    virtual int GetBuildingOwner(uint32_t building); // -1 for none or a destroyed building
    virtual void SetRallyPoint(uint32_t building, float x, float y, int ctrl, int alt);
    // The building's position: 0 (nothing written) when the handle resolves to no building.
    virtual int GetBuildingPosition(uint32_t building, float* pX, float* pY);
    // 0 (nothing written) when the handle resolves to no building.
    virtual int GetBuilding(uint32_t building, CommandBuildingFacts* pOut);
    // Building::GetTrainingResult: the type the building trains the unit type into, -1 none.
    virtual int32_t GetTrainingResult(uint32_t building, int32_t unitType);
    virtual int AcceptsUnit(uint32_t building, Unit* pUnit);
    // Building::GetBonePositionXY: 0 when the model has no such bone.
    virtual int GetBonePositionXY(uint32_t building, int32_t bone, float* pX, float* pY);
    virtual void RefreshImage(uint32_t building); // the remembered image of the fog
    virtual void ApplyDamage(uint32_t building, int32_t amount); // 16.16, negative hurts
    virtual void CancelTraining(uint32_t building);
    virtual void CancelResearch(uint32_t building);
    virtual void FlipPeasantProduction(uint32_t building);
    virtual void KeepOneHutOn(int player, int32_t buildingType); // BuildingManager
    virtual void UseAreaAbility(uint32_t building);
    virtual void UseTowerPower(uint32_t building);
    virtual void StartTransformation(uint32_t building);
    virtual void CancelTransformation(uint32_t building);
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
    // Unit::OrderAttack, QueueAttack, SetPendingAttack on a target of an object kind (0 unit,
    // 1 building, 2 world object, 3 static object, 11 magic object) (commanded 1, mode 1).
    virtual void Attack(CommandIssue issue, Unit* pUnit, int32_t kind, uint32_t target,
                        int commandValue);
    virtual int CanAttackTarget(Unit* pUnit, int32_t kind, uint32_t target);
    virtual int CanMountHorse(Unit* pUnit, Unit* pHorse);
    virtual int CanFreeCaptives(Unit* pUnit);
    // The unit manager's per-type test of a queued absorb order.
    virtual int AcceptsQueuedAbsorb(int32_t unitType);
    // The unit's mark that the horse it leads is a wild one.
    virtual void SetLeadsWildHorse(Unit* pUnit, int on);
    virtual int32_t GetAttachedCount(Unit* pUnit);
    virtual int32_t GetAttachedLimit(Unit* pUnit);
    virtual void TransferFollower(Unit* pFrom, Unit* pTo); // Unit::TransferFollower
};

// What executors read of world objects (kind 2), static objects (3) and magic objects (11).
struct CommandObjectFacts {
    int32_t m_Type = -1;
    int32_t m_Owner = -1;
    int32_t m_RiceField = 0;
    int32_t m_Boulder = 0;
    float m_Speed = 0.0f;     // length of its velocity
    int32_t m_Load = 0;       // a water or rice load
    int32_t m_Attackable = 0; // a magic object whose row's two attack values are set
    float m_X = 0.0f;
    float m_Y = 0.0f;
};

class CommandObjectSeam {
public:
    virtual ~CommandObjectSeam();
    // 0 (nothing written) when the handle resolves to no object of the kind.
    virtual int GetObject(int32_t kind, uint32_t handle, CommandObjectFacts* pOut);
    // PeasantManager::FindNearestSourceFrom and FindNearestSource: a world object, else 0xFFFF.
    virtual uint32_t FindNearestSourceFrom(float fromX, float fromY, float x, float y,
                                           int32_t kind, int32_t limit);
    virtual uint32_t FindNearestSource(float x, float y, int32_t kind, int32_t category);
};

class CommandGearSeam {
public:
    virtual ~CommandGearSeam();
    virtual int CanToggle(Unit* pUnit);              // Unit::CanToggleRiziruGear
    virtual void SetRequest(Unit* pUnit, int value); // Unit::SetRiziruGearRequest
    virtual void Toggle(Unit* pUnit); // Unit::ToggleRiziruGear by command; here: SetRequest (1)
    virtual int HasGear(Unit* pUnit);
    // 2: the unit can take gear at the building type now, 1: it may later, 0: never.
    virtual int CanGetGearAt(Unit* pUnit, int32_t buildingType);
    virtual void UseOnUnit(Unit* pUnit, Unit* pTarget);
    virtual void UseOnObject(Unit* pUnit, uint32_t object);
    virtual void UseOnBuilding(Unit* pUnit, uint32_t building);
    virtual void UseAtPosition(Unit* pUnit, float x, float y);
};

class CommandDockingSeam {
public:
    virtual ~CommandDockingSeam();
    virtual int AcceptsBuilding(uint32_t building);
    virtual void DockingAction(uint32_t building, float x, float y, float z);
    virtual void DockingRequest(uint32_t building, uint32_t value);
    virtual int IsPointVisible(int player, float x, float y); // FOW::IsPointVisible
};

class CommandKeepSeam {
public:
    virtual ~CommandKeepSeam();
    virtual int IsHeroSlot(int player, int32_t unitType); // one of the player's hero slots
    virtual void StartProduction(int player, int32_t unitType, uint32_t building);
    virtual void UpgradeKeep(int player);
};

class CommandCrypSeam {
public:
    virtual ~CommandCrypSeam();
    virtual void RequestUnit(int player, int32_t kind); // CrypManager::RequestUnit
};

// The signals on the minimap: the computer players are told; the marker is presentation, which
// a headless game leaves empty.
class CommandSignalSeam {
public:
    virtual ~CommandSignalSeam();
    virtual void TellComputerPlayer(int player, int fight, float x, float y, float z);
    virtual int GetLocalPlayer(); // -1 headless
    virtual void PlaceMarker(int fight, float x, float y, float z);
};

// What the lobby and direct messages' readers ask of the game session (GameSession answers;
// the empty seam is a lone player outside any session).
class LobbySessionSeam {
public:
    virtual ~LobbySessionSeam();
    virtual int IsHost();         // network role 1
    virtual int GetHostPlayer();  // the session's host player id, -1 without a session
    virtual int GetLocalPlayer(); // -1 before the session gave one
    virtual int GetMaxPlayers();  // the session's player slots
    virtual int IsPlayerInSession(int slot);
    virtual void DropPlayer(int player); // GameSession::DropPlayer
    // Leave, close the session, back to the front end, and the front end shows the text.
    virtual void LeaveToFrontEnd(uint32_t textId);
    virtual void UpdateDescription(); // the host's
    virtual void OpenSessionSlot(int slot);
    virtual void CloseSessionSlot(int slot);
    virtual void StopJoining(int advertisedToo); // closes joining (and stops advertising)
    // SessionPTP::ForEachReceivingFile: a download whose name after the last backslash is this.
    virtual int IsReceivingFile(const char* name);
    virtual int OfferFile(int player, const char16_t* path); // SessionPTP::OfferFile
    // A direct message to one player, reliably; 1 when the session took it.
    virtual int SendDirect(int player, const uint8_t* pData, uint32_t length);
    // The turn driver's ping-pending mark cleared, the sequence's timing entry freed.
    virtual void TellPingAnswered(int player, uint16_t sequence);
    virtual uint32_t GetLead();                // net turns sent ahead
    virtual uint32_t GetGameTime();            // the game clock, for the start seed
    virtual void SchedulePasswordKick(int player, int cancel);
    // A player's own message about its slot (name, team, clan, type, state, colour) was read.
    virtual void TellOwnSlotMessage(int slot);
};

// The front end, the computer players' profiles and the chat sound as the lobby messages see
// them. A headless game leaves them empty; each one is a seam of a later subsystem:
//   lobby chat, slot rows, colours, options, level, start, dialogs   MultiplayerFrontEnd
//   local profile                                                  PlayerProfileList
//   computer profiles                                              AIPlayerProfileManager::AddProfile
//   matchmaking update and stop                                    MatchmakingReport
//   chat list, ignore marks                                        MessageList, the console
//   chat sound                                                     sound event 19
struct LobbyProfile {
    const char* m_Name = ""; // UTF-8; "" for none
    uint32_t m_Team = 2;
    uint32_t m_Clan = 0;
    uint32_t m_ClanValue = 0;
    int m_RandomClan = 0;
    uint32_t m_Colour = 0;
};

using LobbyDialogHandler = void (*)(int button, void* context);

class LobbySeam {
public:
    virtual ~LobbySeam();
    virtual const char* GetText(uint32_t id); // a front-end text, UTF-8, "" when missing
    virtual void ShowLobbyChat(int player, const char* line);
    virtual void RefreshSlotRow(int slot);
    virtual void RedrawColours();
    virtual void Redraw();
    virtual void ShowOption(uint32_t id, uint32_t value); // lobby message id and the value
    virtual void TellSlotKind(int slot, uint32_t kind);
    virtual int IsReadyToStart(); // the set-up screen agrees to start
    virtual void TellStartFailed();
    virtual void StartGame(uint32_t startNetTurn); // pops the top screen, asks for the game start
    virtual void UpdateMatchmaking();
    virtual void StopMatchmaking();
    virtual int IsDialogFree(); // no front-end dialog is up
    virtual void CloseDialog();
    virtual void ShowDialog(int layout, const char* text, LobbyDialogHandler handler,
                            void* context);
    // The local player's profile: 0 without one.
    virtual int GetLocalProfile(LobbyProfile* pOut);
    virtual uint32_t GetFrontEndSlotType(); // the front end's slot type for message 6
    virtual const char* GetLevelDisplayName(const char* levelFile); // "" when none
    virtual int GetLevelPlayerCount(const char* levelFile);         // 0 unreadable
    virtual const char* GetProgramFolder(); // "" when levels cannot be measured
    // AIPlayerProfileManager::AddProfile: the profile's index for these values and name.
    virtual uint32_t AddComputerProfile(const float values[11], const char* name);
    // The profile of a slot as message 26 carries it: 0 when the slot has none.
    virtual int GetComputerProfile(uint32_t index, float values[11], const char** ppName);
    virtual int IsIgnored(int player);  // the console's player list
    virtual int IsDefeated(int player); // PlayerManager
    virtual int AreAllied(int a, int b);
    virtual void ShowChat(const char* line); // the chat list
    virtual int IsChatSoundOn();
    virtual void PlayChatSound();
};
