#pragma once
// A player profile file (".kmp") as bytes, in every version the game reads (1 to 7): the fields
// exactly as stored, their checks and a text form. PlayerProfile loads through it and writes
// version 7 with it; the data tool dumps and builds it. Needs only the core library.
#include "interface/KeyFile.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kProfileSignature = 0xABCDEFFF;
constexpr uint32_t kProfileVersion = 7;
constexpr int32_t kProfileValueCount = 19;    // the record's ints, difficulty .. fixed starts
constexpr int32_t kPlaylistTracks = 24;       // Data_Music ids 0..23, and positions per playlist
constexpr int32_t kPlaylistTableCount = 8;    // four flag tables, then four order tables
constexpr int32_t kPlaylistBlockSize = 200;   // the tables, four counts, four shuffle switches
constexpr int32_t kOldPlaylistTracks = 21;    // versions 3 to 6
constexpr uint32_t kProfileNameLength = 19;   // longer names are cut when loaded
extern const char16_t* const kProfileProduct; // "Kaidomar"

struct PlayerProfileFile {
    uint32_t m_Version = kProfileVersion;
    K_String m_Product;
    // Versions 1 to 5 store the id and the name; later ones take the name from the file's.
    int32_t m_Id = 0;
    K_String m_Name;
    // Version 1: clan, colour, side, then the eight options (army size .. option word B);
    // 2 to 5: difficulty first; 6 and later: the 19 ints in record order.
    std::vector<int32_t> m_Values;
    uint32_t m_TableLength = kPlaylistTracks; // stored from version 7; 21 in versions 3 to 6
    std::vector<int32_t> m_Tables;            // 8 x table length from version 3
    int32_t m_Ignored = 0;                    // versions 4 and 5
    int32_t m_Shuffle[4] = {};                // from version 4
    uint32_t m_KeyCount = 0;                  // the key block, from version 5
    std::vector<KeyFileRecord> m_Keys;
    K_String m_LevelFile; // from version 6
    std::vector<uint8_t> m_Trailing;

    // Where Read found the first value and the key block (-1 when the version has none).
    int64_t m_ValuesOffset = -1;
    int64_t m_KeyBlockOffset = -1;

    // Every field of the version there; the signature, a version other than 0, the product name
    // "Kaidomar" (any case), a table length of at most 24, flags and shuffle switches 0 or 1,
    // track ids 0..23, a bare level file name and, before version 6, a bare stored name. The
    // values themselves are the record's to check. 0 with the first failed check and its offset.
    int Read(const uint8_t* data, size_t size, K_RefusalReason* pWhy);
    std::vector<uint8_t> Write() const;

    // The text form: one "keyword values" line per field, in file order.
    std::string ToSource() const;
    int FromSource(const std::string& text, std::string* pError);

    // How many values the version stores.
    static size_t GetValueCount(uint32_t version);
};

// A name that can be a file name in one folder: not empty, no leading '.', no '\', '/', ':' or
// control character, no "..".
int IsBareProfileName(const K_String& name);
