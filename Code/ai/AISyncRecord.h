#pragma once
// The computer players' sync snapshot (AIManager::FillSyncSnapshot) as a record with named
// fields: its layout, the check of a stored snapshot, the name of the field at a byte (for
// reports of snapshots that differ between runs or peers) and a "Name value" text form that
// the data tool prints and builds.
#include <cstdint>
#include <string>
#include <vector>

struct K_RefusalReason;

// The three part kinds after the 12-byte header: one computer player, one economy, and one of
// the player's eight war parties.
enum AISyncPartKind { kAISyncPartAI = 0, kAISyncPartEconomy = 1, kAISyncPartWarParty = 2 };

struct AISyncField {
    const char* m_Name;
    uint32_t m_Count; // 4-byte values on the line
    int m_Float;      // 1: floats, 0: 32-bit integers
};

// The fields of a part kind in their stored order; the part's bytes after them are zero.
const AISyncField* GetAISyncFields(int kind, uint32_t& count);
uint32_t GetAISyncPartBytes(int kind);
// The byte offset of a part in the snapshot; party is 0..7 for war parties, else ignored.
uint32_t GetAISyncPartOffset(int kind, int slot, int party);

// 1 when the bytes can be a snapshot: exactly 16536 of them, a round-robin index 0..7, and
// every part's bytes after its fields zero; else 0 with the check and the offset.
int CheckAISyncRecord(const uint8_t* pBytes, size_t size, K_RefusalReason& why);

// "RoundRobinIndex", "AI 2 Counters[3]", "WarParty 5 1 Waypoint[0]", "Economy 0 (unused)".
std::string DescribeAISyncOffset(uint32_t offset);

// The text form: the header's three lines, then for every slot 0..8 a section per part that
// holds anything but zeros ("AI 2", "Economy 2", "WarParty 2 0"), each followed by all its
// fields, one line each with its values. Integers print signed, floats as nine digits (bits,
// 0xXXXXXXXX, when not a number). The bytes must pass CheckAISyncRecord.
std::string AISyncRecordToText(const uint8_t* pBytes);
// The snapshot from text in that form: "#" lines and blank lines are skipped; a field or
// section left out is zero; a name given twice, an unknown name, a section out of range or a
// value that does not fit is refused with its line number. 1 built, 0 with the error.
int AISyncRecordFromText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);
