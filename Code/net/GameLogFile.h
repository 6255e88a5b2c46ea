#pragma once
// The game log as a file: the tagged data records the simulation wrote while a game was
// recorded (Log), kept on disk so that two runs of one game can be compared record by record
// after the process ends.
//
// Stored form (little-endian): "GLOG", u32 version 1, u32 record count, then each record as
// u32 kind, u32 length and its bytes, in the order written. Kinds and their lengths: 0 unit
// images (1108 bytes), 1 building images, 2 objects (132), 3 projectiles (192), 4 orders (76),
// 8 the peasant manager (200), 9 computer players.
#include "k_standard/K_File.h"

#include <cstdint>
#include <string>

class K_String;

constexpr uint32_t kGameLogFileVersion = 1;
constexpr uint32_t kGameLogMaxRecordLength = 65536; // kinds without a fixed length

// The fixed length of a kind (0 for a kind of any length up to the maximum); 1 with it when the
// kind is one the simulation writes.
int GetGameLogRecordLength(uint32_t kind, uint32_t* pLength);

// Writes every record of the game log. 1 ok, 0 at the first failed write.
int SaveGameLog(K_File& file);

// A game log written to its file while the game runs: Open creates the file (an empty log) and
// starts recording; each Flush appends the records written since, keeps the head's count true
// and forgets them from memory, so the file reads whole after every flush (also when the game
// ends without closing it) and memory holds one turn's records at most; Close flushes, closes
// and stops recording once no other writer is open. Every write goes on the main thread.
// With a limit, a flush that leaves the file past it goes on in a fresh log in the other of two
// files (the path, and the path with ".1" added), so the disk holds at most about twice the
// limit and always the latest records: peers that agree change files at the same record.
class GameLogWriter {
public:
    GameLogWriter() = default;
    GameLogWriter(const GameLogWriter&) = delete;
    GameLogWriter& operator=(const GameLogWriter&) = delete;
    ~GameLogWriter() { Close(); }

    int Open(const char16_t* path, uint32_t limitBytes = 0); // 1 when the file was created
    int Flush(); // 1 ok (or not open), 0 when a write failed (then closed)
    int Close(); // the last flush's result
    int IsOpen() const { return m_File.IsOpen(); }

private:
    int Create(const char16_t* path);

    K_File m_File;
    uint32_t m_Count = 0;
    uint32_t m_Limit = 0;
    int m_Second = 0; // writing the ".1" file
    std::u16string m_Path;
};

// The simulation's sync dump into the game log: what the sync value of a game turn with this
// remainder of three covers (0 the units with their orders, 1 the buildings and the peasant
// manager, 2 the projectiles and the level's objects), record by record. Managers not started
// write nothing; nothing is kept unless a game log is recording.
void WriteSimulationSyncDump(uint32_t turnRemainder);

// Reads a game-log file record by record, handing each to `onRecord` (which returns 1 to go
// on). 1 when the whole file was read; 0 at the first refused field, with a refusal line (file,
// check, offset). Counts and lengths are checked against the bytes left before anything is read.
using GameLogRecordSink = int (*)(void* pContext, uint32_t kind, const uint8_t* pBytes,
                                  uint32_t length);
int ReadGameLog(K_File& file, GameLogRecordSink onRecord, void* pContext);

// Replaces the in-memory game log with the file's records (the recording flag is kept). On a
// refused file the log is left empty.
int LoadGameLog(K_File& file);

// Where two game logs first differ (two peers' records of one game, or two runs'), for
// determinism reports as a saved game's mismatch is named: empty when their records are alike,
// else the record's number, the manager that wrote it, the field (by name where the record's
// layout names its fields, else the word) and the byte's offset in the record and in the first
// file. A log that is refused is named with its refusal line. Paths are engine paths.
std::string FindGameLogDifference(const K_String& pathA, const K_String& pathB);
// The manager that writes a kind's records ("" for a kind no manager writes).
const char* GetGameLogKindOwner(uint32_t kind);
