#pragma once
// The game-turn driver (one object per process). Real time is cut into net turns of 200 ms: each
// net turn every peer sends its commands and waits for everyone's; each net turn received credits
// as many game turns as 200 ms hold at the game speed, and each game turn advances the game clock
// by exactly 100 ms of game time and updates every manager in one fixed order. The speed only
// decides how long a game turn takes in real time. Also paces this machine against the slowest
// peer, pings the other players in turn and decides when a frame may be drawn between turns.
// Real times are readings of the real-time clock given at construction (`now`), and their
// differences follow its wrap rule. Main thread only.
#include "k_standard/K_TextTable.h"
#include "world/GameTimer.h"

#include <cstdint>

class EndCheckSeam;
class GameSessionSeam;
class K_Clock;
class K_File;
class SyncChecksumRing;
class TurnFrameSeam;
class TurnUpdateSeam;

constexpr uint32_t kGameSpeedCount = 11; // speed indexes 0 (fastest) .. 10
constexpr uint32_t kNetTurnMilliseconds = 200;
constexpr uint32_t kTurnsPartVersion = 100;
constexpr uint32_t kTurnsSavedSize = 154;

// The saved part of Turns, field by field in the stored order (all little-endian).
struct TurnsSavedPart {
    uint32_t m_Version = kTurnsPartVersion;
    uint32_t m_Count = kGameSpeedCount;
    uint32_t m_RealTurnLengths[kGameSpeedCount] = {};
    float m_GameTurnsPerNetTurn[kGameSpeedCount] = {};
    uint32_t m_GameSpeed = 0;
    uint32_t m_RequestedSpeed = 0;
    float m_Drift = 0.0f;
    uint32_t m_TurnLength = 0;
    uint16_t m_Reserved16 = 0;
    uint32_t m_GameTurn = 0;
    float m_PendingGameTurns = 0.0f;
    uint32_t m_FramesSinceTurn = 0;
    uint32_t m_GameTimeAtTurn = 0;
    uint32_t m_EndTurn = 0;
    uint32_t m_NetTurn = 0;
    uint32_t m_Lead = 0;
    uint32_t m_ConfiguredLead = 0;
    uint32_t m_Reserved = 0;
    uint32_t m_EndChecksEnabled = 0;
};

// The stored form: 154 bytes. Read takes every field and checks the part as a running game
// holds it (version 100, 11 speeds, speeds and lengths of the speed tables, finite floats in
// their ranges, lead 1 to 3); 1, or 0 with a refusal line ("Turns load failed: ...", the field's
// offset) and `part` unspecified.
int WriteTurnsSavedPart(K_File& file, const TurnsSavedPart& part);
int ReadTurnsSavedPart(K_File& file, TurnsSavedPart& part);

// The floating-point state every game turn runs in, on every peer alike: SSE round to nearest,
// every exception masked, flush-to-zero and denormals-are-zero off (a fast-math library may have
// set them).
void SetSimulationFloatState();
uint32_t GetFloatControlState(); // MXCSR; 0 off x86

class Turns {
public:
    static constexpr uint32_t kTurnMilliseconds = 100;
    static constexpr uint32_t kTurnSecondsFixed = GameTimer::kTurnSecondsFixed; // 100 x 66 / 65536 s

    Turns(K_Clock& realTimeClock, GameTimer& gameTimer, SyncChecksumRing& ring);
    ~Turns();
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    // Null restores the empty seam.
    void SetSession(GameSessionSeam* pSession);
    void SetUpdates(TurnUpdateSeam* pUpdates);
    void SetFrame(TurnFrameSeam* pFrame);
    GameSessionSeam* GetSession() const { return m_pSession; }
    TurnFrameSeam* GetFrame() const { return m_pFrame; }

    void SetSpeedTables(int singlePlayer);
    void Clear();
    void StartGame();
    void SetGameSpeed(uint32_t speed) { m_RequestedSpeed = speed < 10 ? speed : 10; }
    uint32_t GetGameSpeed() const { return m_GameSpeed; }
    int PumpNetTurn(uint32_t now);
    int IsGameTurnDue(uint32_t now);
    int RunGameTurn(uint32_t now);
    int ShouldDrawFrame(uint32_t now);
    int UpdateFrontEndFrame(uint32_t now);
    void PingPlayer(int slot);
    void ClearPingOutstanding(int slot); // the ping reply's reader
    uint32_t GetGameTurn() const { return m_GameTurn; }
    uint32_t GetTurnMilliseconds() const { return kTurnMilliseconds; }
    uint32_t GetTurnSecondsFixed() const { return kTurnSecondsFixed; }

    void SetEndTurn(uint32_t turn) { m_EndTurn = turn; }
    void SetEndChecksEnabled(uint32_t enabled) { m_EndChecksEnabled = enabled; }
    void SetGameWon(uint32_t won) { m_GameWon = won; }

    // The saved part; Load changes nothing unless the whole part was read and accepted.
    void GetSavedPart(TurnsSavedPart& part) const;
    int Save(K_File& file) const;
    int Load(K_File& file);
    void ApplySavedPart(const TurnsSavedPart& part);

    // Read-only views for the frame, the sync logs and tests.
    uint32_t GetRealTurnLength(uint32_t speed) const { return m_RealTurnLengths[speed]; }
    float GetGameTurnsPerNetTurn(uint32_t speed) const { return m_GameTurnsPerNetTurn[speed]; }
    uint32_t GetRequestedSpeed() const { return m_RequestedSpeed; }
    float GetDrift() const { return m_Drift; }
    float GetTimeFactor() const { return m_TimeFactor; }
    float GetPendingGameTurns() const { return m_PendingGameTurns; }
    uint32_t GetFramesSinceTurn() const { return m_FramesSinceTurn; }
    uint32_t GetGameTimeAtTurn() const { return m_GameTimeAtTurn; }
    uint32_t GetLastTurnRealTime() const { return m_LastTurnRealTime; }
    uint32_t GetNetTurnBaseTime() const { return m_NetTurnBaseTime; }
    uint32_t GetLead() const { return m_Lead; }
    const GameTimer& GetGameTimer() const { return m_GameTimer; }
    uint32_t IsBackToBack() const { return m_BackToBack; }
    uint32_t IsNetTurnLate() const { return m_NetTurnLate; }
    uint32_t GetPingIndex() const { return m_PingIndex; }
    uint32_t IsPingOutstanding(int slot) const { return m_PingOutstanding[slot]; }
    uint32_t GetDriftRepeatCount() const { return m_DriftRepeatCount; }
    uint32_t IsGameWon() const { return m_GameWon; }
    uint32_t AreEndChecksEnabled() const { return m_EndChecksEnabled; }
    uint32_t GetEndTurn() const { return m_EndTurn; }

    // The end of a skirmish or network game (Turns_Victory.cpp), run after each received net
    // turn: players with nothing left that keeps them in the game under the victory mode are
    // eliminated, and the game is decided by the time limit or by every remaining player being
    // allied. Players and the set-up are gPlayerManager's and gGameSetup's; buildings, units,
    // docking, texts and presentation go through the seam (null restores the empty one). The
    // in-game message table is loaded on first use unless one was given.
    void SetEndChecks(EndCheckSeam* pEndChecks);
    void SetMessageTable(K_TextTableHandle table) {
        m_MessageTable = table;
        m_MessageTableTried = 1;
    }
    void CheckDefeats();
    void CheckVictory();

private:
    uint32_t Delta(uint32_t earlier, uint32_t later) const;
    uint32_t DueLength() const; // the real length of a game turn now, rounded toward zero
    int IsGameRunning();        // application state 1 or 2
    void SendAhead(int netTurn);
    void StoreSyncValue();

    uint32_t m_RealTurnLengths[kGameSpeedCount];
    float m_GameTurnsPerNetTurn[kGameSpeedCount];
    uint32_t m_GameSpeed;
    uint32_t m_RequestedSpeed;
    float m_Drift;
    uint32_t m_TurnLength;
    float m_TimeFactor;
    uint16_t m_Reserved16;
    uint32_t m_GameTurn;
    uint32_t m_LastTurnRealTime;
    float m_PendingGameTurns;
    uint32_t m_FramesSinceTurn;
    uint32_t m_GameTimeAtTurn;
    uint32_t m_EndTurn;
    uint32_t m_NetTurn;
    uint32_t m_NetTurnBaseTime;
    uint32_t m_Lead;
    uint32_t m_ConfiguredLead;
    uint32_t m_Reserved;
    uint32_t m_LastFrontEndUpdate;
    uint32_t m_BackToBack;
    uint32_t m_NetTurnLate;
    uint16_t m_PingIndex;
    uint32_t m_LastPingRealTime;
    uint32_t m_PingOutstanding[10];
    int32_t m_LastDriftValue;
    uint32_t m_DriftRepeatCount;
    uint32_t m_EndChecksEnabled;
    uint32_t m_GameWon;

    K_Clock& m_RealTimeClock;
    GameTimer& m_GameTimer;
    SyncChecksumRing& m_Ring;
    GameSessionSeam* m_pSession;
    TurnUpdateSeam* m_pUpdates;
    TurnFrameSeam* m_pFrame;

    // The end checks' (Turns_Victory.cpp).
    int CanCheckEnd();
    int GetMessageText(uint32_t id, K_String& out);
    EndCheckSeam* m_pEndChecks = nullptr;
    K_TextTableHandle m_MessageTable = nullptr;
    int m_MessageTableTried = 0; // a missing table is looked for once
};

// What the end checks ask of the buildings, units and docking of a player, and the
// presentation they report to (hooks a headless game leaves empty). Until installed the seam
// answers as a game without a level on screen: no camera, nothing owned, no texts.
struct EndCheckBuilding {
    int32_t m_Destroyed = 0;
    int32_t m_Finished = 0;
    int32_t m_PeasantHut = 0;
    int32_t m_Keep = 0;
    int32_t m_Training = 0;    // a unit inside is being trained or equipped
    int32_t m_HoldsDocked = 0; // units are docked at it
};
using EndCheckBuildingVisitor = int (*)(const EndCheckBuilding& building, void* user); // 0 stops
using EndCheckUnitVisitor = int (*)(int32_t type, int deadOrDying, void* user);        // 0 stops

class EndCheckSeam {
public:
    virtual ~EndCheckSeam();
    virtual int IsGameCameraActive(); // a level is on screen
    // The player's building list and unit list in their own order.
    virtual void WalkPlayerBuildings(int player, EndCheckBuildingVisitor visit, void* user);
    virtual void WalkPlayerUnits(int player, EndCheckUnitVisitor visit, void* user);
    virtual int CountBuildingsWithUnitInside(int player); // training or equipping
    virtual int CountDockedForPlayer(int player);
    virtual int GetFrontEndText(uint32_t id, K_String& out); // 1 when the table has it
    // Presentation.
    virtual void AddEventMessage(const K_String& text);
    virtual void AddGameMessage(const K_String& text);
    virtual void PlayClanSound(int clan, int kind);
    virtual void SetGameWinner(int team, int player); // for the end-of-game screens
};
