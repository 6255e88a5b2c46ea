#pragma once
// The game-setup hand-off file: after a network game, the local player's index and, per player
// index 0..9, its name, how the game ended for it and fourteen statistics, for a program outside
// the engine to pick up. The file lies at "Scripts\Serpent 5E_F.dll" in the program directory,
// a name that a level script's library could also have; so an existing file is replaced only
// when it reads exactly as a hand-off file, and a new one is written beside it and renamed over,
// never left half written.
//
// Layout, little-endian 32-bit words, names UTF-16LE:
//   0   local player index
//   4   ten records in index order: present (1, or 0 and the record ends), name size n in
//       characters with the terminating zero, the name (2n bytes), result known, team (-1 for
//       none), won, then the fourteen statistics of kSetupStatNames
#include "k_standard/K_String.h"

#include <cstdint>

class K_File;

constexpr int kSetupFilePlayers = 10;
constexpr int kSetupFileStats = 14;
constexpr uint32_t kDefaultSetupFileSize = 944; // local index 8, ten "Player i" rows of zeros

// The statistics in file order (also the kdata dump's keys).
extern const char* const kSetupStatNames[kSetupFileStats];

struct SetupFileRecord {
    int32_t m_Present = 0;
    K_String m_Name; // without its terminating zero
    int32_t m_ResultKnown = 0;
    int32_t m_Team = -1;
    int32_t m_Won = 0;
    uint32_t m_Stats[kSetupFileStats] = {};
};

struct SetupFile {
    int32_t m_LocalPlayer = 8;
    SetupFileRecord m_Records[kSetupFilePlayers];
};

// The file start-up writes: local index 8, every index present as "Player " + index.
void MakeDefaultSetupFile(SetupFile& out);

// 1 when the bytes are exactly one hand-off file (every present, result and won word 0 or 1, a
// name size of at least 1 whose last character alone is zero, nothing left over). Else 0 and a
// refusal line naming source, the check and the offset.
int ParseSetupFile(const uint8_t* data, uint32_t size, const K_String& source, SetupFile& out);
// Reads a whole disk file and parses it; 0 (with a refusal line) when it cannot be read.
int ReadSetupFile(const char16_t* path, SetupFile& out);

// The file's bytes; 1 when every write succeeded.
int WriteSetupFileTo(K_File& file, const SetupFile& setup);
// Writes the file at path through a temporary file renamed over the old one. An existing file
// that is not a hand-off file is left as it is: refusal line, 0. Missing folders are made.
int SaveSetupFile(const char16_t* path, const SetupFile& setup);

// The program directory + "\Scripts\Serpent 5E_F.dll".
K_String GetSetupFilePath();
