#pragma once
// The game commands of the local player and their buffer. Nothing a player does changes the
// simulation directly: every action that must happen on all machines is written here as a
// command record, travels in this player's next turn packet, and is executed on every machine,
// for its sender, when that net turn is dispatched. One object per process; main thread only.
//
// A command record is little-endian with no padding: a u16 command word (bits 0-14 the id 0..51,
// bit 15 the variant flag), then a payload whose size is fixed by the id (the sizes are part of
// the protocol: a receiver splits off exactly that many bytes).
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "world/ObjectHandle.h"

#include <cstdint>

class GameSessionSeam;
class CommandUnitSeam;
class K_String;
class LobbySeam;
class LobbySessionSeam;
class WorldObject;

constexpr uint32_t kNetCommandCount = 52; // ids 0..51
constexpr uint32_t kNetCommandVariantFlag = 0x8000;
constexpr uint32_t kNetCommandIdMask = 0x7FFF;

// A turn packet is one session message of a type byte, the 22 bytes of the turn packet around
// the command area, and the area itself; the session's largest message is 256 bytes on every
// connection (loopback included). A fuller buffer could never be sent, so the buffer holds 233.
constexpr uint32_t kSessionMessageMaxSize = 256;
constexpr uint32_t kSessionMessageTypeSize = 1;
constexpr uint32_t kTurnPacketFrameSize = 22;
constexpr uint32_t kCommandBufferSize = 233;
static_assert(kSessionMessageTypeSize + kTurnPacketFrameSize + kCommandBufferSize ==
                  kSessionMessageMaxSize,
              "a full command buffer must fit one session message");

// The record size of an id (0 for id 33 and ids above 51, which no machine executes).
uint32_t GetNetCommandSize(uint32_t id);

// What a received record fails on before it reaches its executor: null when the record is sound,
// else the check (a static text). Ids and sizes are the splitter's; these are the payload's
// values that no honest writer sends: non-finite floats, minimap fractions outside 0..1, indexes
// outside their tables or ranges.
const char* CheckNetCommandRecord(uint32_t id, const uint8_t* pRecord);

// An executor applies one received record for the sender: 1 done (also when it ignored the
// command), 0 failed (the sender is dropped).
using NetCommandExecutor = int (*)(const uint8_t* pRecord, int sender);

// Lobby messages: the command area of the packets sent before the game's start net turn. A
// message is a u16 id 0..30 and its fields, little-endian; texts are UTF-16 with their zero,
// cut to the field's maximum with the zero included.
constexpr uint32_t kLobbyMessageCount = 31;
constexpr uint32_t kLobbyChatMax = 100; // lobby chat and direct chat
constexpr uint32_t kLobbyNameMax = 20;
constexpr uint32_t kLobbyLevelMax = 40; // level file, game name, computer profile name
constexpr uint32_t kLobbyPasswordMax = 80;
constexpr uint32_t kLobbyProfileValues = 11;
constexpr uint32_t kDirectMessageMaxRead = 1024;
// What a received lobby message fails on: null when it is sound (its size in *pSize), else the
// check (a static text). Only the bytes themselves: sender rights are the reader's.
const char* CheckLobbyMessage(const uint8_t* pMessage, uint32_t remaining, uint32_t* pSize);

class NetCommands {
public:
    NetCommands(); // sender -1, empty buffer
    ~NetCommands();
    NetCommands(const NetCommands&) = delete;
    NetCommands& operator=(const NetCommands&) = delete;

    // The session seam answers the in-game flag and sends a full buffer; the unit seam answers
    // what writers check on a unit. Null restores the empty seams.
    void SetSession(GameSessionSeam* pSession);
    GameSessionSeam* GetSession() const { return m_pSession; }
    void SetUnitSeam(CommandUnitSeam* pUnits);
    CommandUnitSeam& GetUnitSeam() const { return *m_pUnits; }
    void SetLobbySession(LobbySessionSeam* pSession);
    void SetLobby(LobbySeam* pLobby);
    LobbySeam& GetLobby() { return *m_pLobby; }

    void Clear(); // used 0, free 233
    const uint8_t* GetContents(uint32_t* pUsed) const;
    uint32_t GetUsed() const { return m_Used; }
    uint32_t GetFree() const { return m_Free; }
    void SetSender(int sender) { m_Sender = sender; }
    int GetSender() const { return m_Sender; }

    // The executor of an id (null: the id is consumed and does nothing).
    void SetExecutor(uint32_t id, NetCommandExecutor executor);

    // Splits a received command area of the current sender into records and runs each one's
    // executor in order. 1 when the area was used up; 0 when it was malformed (an unknown id, a
    // record cut short, a refused payload, an executor's 0): the rest is not run, and a refusal
    // names `source`, the check and the offset (areaOffset + the record's offset in the area).
    int ExecuteCommandArea(const uint8_t* pArea, uint32_t length, const char* source,
                           int64_t areaOffset);

    // Writers, one per command id that a player writes; nothing is written while the session's
    // in-game flag is off or when the writer's own condition fails. A command that does not fit
    // sends the buffer first (the net turn's packet leaves early), so a command is never lost.
    // `modifiers`: the sender's modifier keys (bits 0-1 Ctrl, 2-3 Shift, 4-5 Alt).
    void WriteSelectUnit(ObjectHandle unit);                           // 0
    void WriteDeselectUnit(ObjectHandle unit);                         // 1
    void WriteClearUnitSelection();                                    // 2
    void WriteSelectBuilding(ObjectHandle building);                   // 3
    void WriteDeselectBuilding();                                      // 4
    void WriteDestroyBuilding(ObjectHandle building, uint32_t refund); // 5
    // 6: the footprint's corners are centre -/+ half extents; z is the centre's.
    void WritePlaceBuilding(uint16_t type, const K_Vector3& centre, float halfX, float halfY,
                            const K_Quaternion& rotation, int variant, uint16_t modifiers);
    void WriteDismount(int variant);                                         // 9
    void WriteGuardTargetCommand(uint16_t modifiers, WorldObject* pTarget);  // 11
    void WriteGuardPositionCommand(uint16_t modifiers, float x, float y);    // 12
    void WriteHoldCommand();                                                 // 13
    void WriteStopCommand();                                                 // 14
    void WriteResearchTechnique(uint16_t technique, WorldObject* pBuilding); // 16
    void WriteToggleRiziruGear(WorldObject* pUnit);                          // 17
    void WriteCancelTraining(uint16_t value, WorldObject* pBuilding);        // 19
    void WriteCancelResearch(uint16_t value, WorldObject* pBuilding);        // 20
    void WriteDefineGroup(int group);                                        // 21
    void WriteAddToGroup(int group);                                         // 22
    void WriteSelectGroup(int group);                                        // 23
    void WriteEvacuateTower(WorldObject* pBuilding);                         // 24
    void WriteTogglePeasantHut(WorldObject* pBuilding);                      // 25
    void WriteKeepProduction(int unitType, WorldObject* pBuilding);          // 26
    void WriteSpecialUnitRequest(uint16_t kind);                             // 27
    void WriteUpgradeKeep();                                                 // 28
    void WriteBuildingAbility(WorldObject* pBuilding);                       // 30
    void WriteDockingTarget(WorldObject* pBuilding, float x, float y);       // 31
    void WriteTowerAbility(WorldObject* pBuilding);                          // 32
    void WriteDockingRequest(uint16_t value);                                // 34
    // 35: only the handle of the target's kind (0 unit, 1 world object, 2 building, 3 point) is
    // filled, the others are 0xFFFF; x and y only for a point.
    void WriteUseRiziruGear(WorldObject* pUnit, WorldObject* pTargetUnit, uint32_t targetKind,
                            WorldObject* pTargetBuilding, WorldObject* pTargetObject, float x,
                            float y);
    void WriteTransferFollower(WorldObject* pUnit); // 36
    // 37: any point, the map's x = 0 and y = 0 edges included (a caller without a point does not
    // call it).
    void WriteMoveCommand(uint16_t modifiers, float x, float y);
    // 38 (and 42, 43, 48, 51 below): the target's handle and its current position.
    void WriteUnitTargetCommand(uint16_t modifiers, WorldObject* pTarget);
    // 39 and 40: `targetMode` is the interface's target-mode flag (1 in target mode 2 for a
    // building, 3 for a world object), which the interface passes in.
    void WriteBuildingTargetCommand(uint16_t modifiers, WorldObject* pBuilding, float x, float y,
                                    uint16_t targetMode);
    void WriteObjectTargetCommand(uint16_t modifiers, WorldObject* pObject, uint16_t targetMode);
    void WriteFetchWaterCommand(uint16_t modifiers, uint16_t resourceKind, float x, float y); // 41
    void WriteAttackObjectCommand(uint16_t modifiers, WorldObject* pObject);                  // 42
    void WriteAttackStaticObjectCommand(uint16_t modifiers, WorldObject* pObject);            // 43
    void WriteAttackPositionCommand(uint16_t modifiers, float x, float y);                    // 44
    void WriteOrder5Command();                                                                // 45
    void WriteLookHereSignal(float x, float y);                                               // 46
    void WriteFightHereSignal(float x, float y);                                              // 47
    void WriteAbilityOnUnitCommand(uint16_t modifiers, WorldObject* pUnit);                   // 48
    void WriteStartTransformation(WorldObject* pBuilding);                                    // 49
    void WriteCancelTransformation(WorldObject* pBuilding);                                   // 50
    void WriteMagicObjectTargetCommand(uint16_t modifiers, WorldObject* pObject);             // 51

    // Lobby writers, one per lobby message; they write whatever the in-game flag says.
    void WriteLobbyChat(const K_String& line);                          // 0
    void WriteSlotName(int slot, const K_String& name);                 // 1
    void WriteSlotTeam(int slot, uint32_t team);                        // 2
    void WriteSlotClan(int slot, uint32_t clan, uint32_t clanValue);    // 3
    void WriteLevel(uint32_t fileSize, const K_String& levelFile);      // 4
    void WriteStartGame();                                              // 5 (the host's)
    void WriteSlotType(int slot, uint32_t type);                        // 6
    void WriteSlotState(int slot, uint32_t state);                      // 7
    void WriteSlotColour(int slot, uint32_t colour);                    // 9
    void WriteOptionInteger(uint32_t value);                            // 10
    void WriteGameName(const K_String& name);                           // 11
    void WriteUsedSlotCount(uint32_t count);                            // 12
    void WriteOption206(uint32_t value);                                // 13
    void WriteOption208(uint32_t value);                                // 14 (army size)
    void WriteOption210(uint32_t value);                                // 15 (town size)
    void WriteOption212(uint32_t value);                                // 16 (resources)
    void WriteOption214(uint32_t value);                                // 17 (horses)
    void WriteOption216(uint32_t value);                                // 18 (peasant cap)
    void WriteOption218(uint32_t value);                                // 19 (rice regrowth)
    void WriteOption220(uint32_t value);                                // 20 (yin-yang)
    void WriteTeamOption(uint32_t on);                                  // 21
    void WriteSecondOption(uint32_t on);                                // 22
    void WriteGameSpeed(uint32_t speed);                                // 23
    void WriteSlotKind(int slot, uint32_t kind);                        // 24
    void WriteIntroduceRequest(int player);                             // 25
    // 26: eleven profile values (float bit patterns) and the computer value.
    void WriteComputerSlot(int slot, const float values[11], uint32_t computerValue,
                           const K_String& profileName);
    void WriteKickPlayer(int player);           // 27
    void WriteSlotCheckOptionA(uint32_t on);    // 28
    void WriteSlotCheckOptionB(uint32_t on);    // 29
    void WriteExpansionFlag(uint32_t flag);     // 30

    // Reads a packet's lobby messages for the current sender: 1 read to the end, 0 malformed
    // (the caller drops the sender); a message the sender may not send (another player's slot,
    // a host's message) is refused alone and the rest is read. A refusal names `source`, the
    // check and the offset.
    int ExecuteLobbyArea(const uint8_t* pArea, uint32_t length, const char* source,
                         int64_t areaOffset);
    // One direct message (a session player message) of `sender`: 0 malformed.
    int ReadDirectMessage(int sender, const uint8_t* pData, uint32_t length);

    // Direct messages.
    int SendPing(int player, uint16_t sequence); // 0
    void SendChatToAll(const K_String& text);    // 2
    void SendChatToAllies(const K_String& text);
    void SendChatToPlayer(int player, const K_String& text);
    void SendChatToPlayerByName(const K_String& name, const K_String& text);
    void SendPasswordRequest(int player); // 3, the host's
    void RequestLevelFile(const K_String& levelFile); // 5, to the host

    // The wanted colour when no other used slot of 0..7 has it, else the smallest colour no
    // other used slot has (0 when all are taken).
    static uint16_t PickFreeColour(int wanted, int slot);
    // The slot check of a used slot against the used-slot count and the two slot-check options.
    void CheckSlot(int slot);
    // The missing-level dialog's buttons: 0 asks the host for the file, 1 leaves.
    void OnLevelDialogButton(int button);
    // The level this player lacks and asked the host for ("" and 0 when none).
    const char* GetRequestedLevel() const { return m_RequestedLevel; }
    uint64_t GetRequestedLevelSize() const { return m_RequestedLevelSize; }
    // The set-up slot becomes a computer player: reset, in use, named by the computer text and
    // its number, clan 0, a free colour.
    void MakeComputerSlot(int slot);
    void ClearRequestedLevel() {
        m_RequestedLevel[0] = 0;
        m_RequestedLevelSize = 0;
    }
    // The host's answer to a player becoming active, and the player's own answer to message 25.
    void IntroduceLocalSlot();

private:
    void Write(const uint8_t* pRecord, uint32_t size);
    void WriteLobby(const uint8_t* pMessage, uint32_t size);
    void WriteSlotWord(uint32_t id, int slot, uint32_t value);
    void WriteLobbyU16(uint32_t id, uint32_t value);
    void WriteLobbyU32(uint32_t id, uint32_t value);
    void WriteLobbyText(uint32_t id, const uint8_t* pFixed, uint32_t fixedSize,
                        const K_String& text, uint32_t maxUnits);
    int ReadLobbyMessage(uint32_t id, const uint8_t* pMessage, uint32_t size, const char** pWhy);
    // Why the current sender may not send this well-formed message; null when it may.
    const char* CheckLobbySender(uint32_t id, const uint8_t* pMessage) const;
    int IsOwnSlotMessage(uint32_t id, const uint8_t* pMessage) const;
    void ReadLevel(const uint8_t* pMessage, uint32_t size);
    void ReadSlotKind(int slot, uint32_t kind);
    void RemoveSlotPlayer(int slot, uint32_t kind);
    void ReadFileRequest(int sender, const uint8_t* pText, uint32_t length);
    int SendDirectChat(int player, const K_String& text);
    void WriteTargetAt(uint32_t id, uint16_t modifiers, WorldObject* pTarget);
    void WriteHandleOnly(uint32_t id, WorldObject* pObject);
    void WriteValueAndBuilding(uint32_t id, uint16_t value, WorldObject* pBuilding);

    int m_Sender;
    uint32_t m_Used;
    uint32_t m_Free;
    uint8_t m_Buffer[kCommandBufferSize];
    GameSessionSeam* m_pSession;
    CommandUnitSeam* m_pUnits;
    LobbySessionSeam* m_pLobbySession;
    LobbySeam* m_pLobby;
    char m_RequestedLevel[128]; // the level the missing-level dialog asks for
    uint64_t m_RequestedLevelSize = 0; // its size, as the host's level message gave it
    NetCommandExecutor m_Executors[kNetCommandCount];
};
