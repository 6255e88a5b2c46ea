#pragma once
// The key file (".key") and the key block of a player profile as bytes: a u32 count, then that
// many 12-byte bindings (key, modifier mask, on-press flag; little-endian i32 each). KeyFile keeps
// the records exactly as stored, for the data tool and for tests; the key map (KeyMap.h) reads
// the same block into its slots. Key names are the scan-code names of the key table below.
#include "k_standard/K_Refusal.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct KeyFileRecord {
    int32_t m_Key;
    int32_t m_Modifiers;
    int32_t m_OnPress;
};

// What a stored record may hold: a key -1..255, a mask of the six modifier bits, a flag 0 or 1.
// The name of the first failed check, or null for a sound record.
const char* CheckKeyRecord(const KeyFileRecord& record);

struct KeyFile {
    uint32_t m_Count = 0;
    std::vector<KeyFileRecord> m_Records; // m_Count of them
    std::vector<uint8_t> m_Trailing;      // bytes after the block (a profile's later fields)

    // 1 when the count and every record are there and every record passes CheckKeyRecord;
    // else 0 with the first failed check and its offset.
    int Read(const uint8_t* data, size_t size, K_RefusalReason* pWhy);
    std::vector<uint8_t> Write() const;

    // The text form: "count N", one "key NAME MASK PRESS" line per record, "trailing HEX".
    std::string ToSource() const;
    int FromSource(const std::string& text, std::string* pError);
};

// The scan code's name ("ESCAPE", "A", "NUMPAD1", ...), or null for a code without one.
const char* GetScanCodeName(int32_t code);
// A name, or a code in hex ("0x54") or -1; -1 when neither.
int32_t ParseScanCode(const std::string& text);

// Text-form lines shared by the key file and the profile file's key block:
// "key NAME MASK PRESS" (a code without a name in hex, so it never reads as a digit key), and
// "trailing HEX" for bytes kept after a block (nothing when there are none).
void WriteKeySourceLine(std::ostream& out, const KeyFileRecord& record);
void WriteTrailingSourceLine(std::ostream& out, const std::vector<uint8_t>& bytes);
// Appends the hex pairs of a "trailing" line's value; 0 with the reason on odd or bad digits.
int ReadTrailingSourceHex(const std::string& hex, std::vector<uint8_t>& into, std::string* pWhy);
