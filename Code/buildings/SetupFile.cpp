/*
 * Converts the setup record to and from its byte layout. Parsing moves a bounds-checked Cursor
 * forward and stops at the first broken rule, which Refuse reports with its offset; writing emits
 * the same fields in the same order, so ParseSetupFile and WriteSetupFileTo must change together.
 * SaveSetupFile joins both directions: it reads any file already at the path and goes on to write
 * only if that parse succeeds.
 */
#include "buildings/SetupFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"

// Entry i names m_Stats[i], so reordering the names would relabel values without changing the
// bytes. A missing name would leave a null pointer at the end.
const char* const kSetupStatNames[kSetupFileStats] = {
    "UnitsKilled",        "UnitsLost",      "BuildingsDestroyed", "BuildingsLost",
    "YinYangAcquired",    "RiceCollected",  "WaterCollected",     "TechniquesLearned",
    "GearAcquired",       "PeasantsGenerated", "UnitsTrained",    "HorsesCollected",
    "HeroesSummoned",     "HeroesKilled",
};

namespace setupfile_internal {

// Larger than ten records with names of tens of thousands of characters: no hand-off file.
constexpr uint32_t kLargestReadFile = 1u << 20;

struct Cursor {
    const uint8_t* m_pData;
    uint32_t m_Size;
    uint32_t m_Offset;

    // Since m_Offset never passes m_Size, the subtraction cannot wrap, while adding 4 to the
    // offset could. A failed read leaves the offset in place, which lets callers report it. Bytes
    // 2C 01 00 00 give 300.
    int Word(uint32_t& out) {
        if (m_Size - m_Offset < 4) return 0;
        const uint8_t* p = m_pData + m_Offset;
        out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_Offset += 4;
        return 1;
    }
};

// Always returns 0, so a parser can report and fail in one statement.
int Refuse(const K_String& source, const char* check, uint32_t offset) {
    K_ReportRefusal(source, check, int64_t(offset));
    return 0;
}

// Splits the value by shifts, so the file is little-endian on any host. A team of -1 goes out as
// four FF bytes and is cast back to -1 by the parser.
int WriteWord(K_File& file, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    return file.Write(bytes, 4, 1);
}

} // namespace setupfile_internal

// Each record takes 94 bytes when written: 4 present, 4 name size, 18 for the eight characters and
// their zero, 12 result words and 56 of statistics. Ten of them plus the first word make 944.
void MakeDefaultSetupFile(SetupFile& out) {
    out.m_LocalPlayer = 8;
    for (int i = 0; i < kSetupFilePlayers; ++i) {
        SetupFileRecord& r = out.m_Records[i];
        r = SetupFileRecord();
        r.m_Present = 1;
        r.m_Name = K_String("Player ") + i;
    }
}

// Fills out as it reads, so after a 0 it may hold some new records and some old ones; use it only
// when the result is 1. Null data counts as size 0 and fails at the first word.
int ParseSetupFile(const uint8_t* data, uint32_t size, const K_String& source, SetupFile& out) {
    using namespace setupfile_internal;
    Cursor c{data, data ? size : 0, 0};
    uint32_t word = 0;
    if (!c.Word(word)) return Refuse(source, "local player index missing", c.m_Offset);
    out.m_LocalPlayer = int32_t(word);
    for (int i = 0; i < kSetupFilePlayers; ++i) {
        SetupFileRecord& r = out.m_Records[i];
        // Clears what the caller's record held before, so an absent player ends up with the
        // defaults.
        r = SetupFileRecord();
        const uint32_t at = c.m_Offset;
        if (!c.Word(word)) return Refuse(source, "player record missing", at);
        if (word > 1) return Refuse(source, "present word is neither 0 nor 1", at);
        r.m_Present = int32_t(word);
        if (!r.m_Present) continue;
        uint32_t chars = 0;
        if (!c.Word(chars)) return Refuse(source, "name size missing", c.m_Offset);
        if (chars == 0) return Refuse(source, "name size 0 leaves no terminating zero", at + 4);
        // Halving the bytes left avoids doubling chars, which could wrap: 0x80000001 * 2 is 2 in
        // 32 bits. It also bounds the allocation below by the file's size.
        if ((c.m_Size - c.m_Offset) / 2 < chars)
            return Refuse(source, "name runs past the end of the file", c.m_Offset);
        char16_t* text = static_cast<char16_t*>(K_Alloc(size_t(chars) * 2));
        for (uint32_t k = 0; k < chars; ++k) {
            const uint8_t* p = c.m_pData + c.m_Offset + 2 * k;
            text[k] = char16_t(p[0] | p[1] << 8);
        }
        uint32_t zero = 0;
        while (zero < chars && text[zero]) ++zero;
        const uint32_t nameAt = c.m_Offset;
        // The first zero must be the last character. With a size of 4 and the text "Bo" followed
        // by two zeros, zero is 2 and 3 != 4, so the name is refused at its third character.
        if (zero + 1 != chars) {
            K_Free(text);
            return Refuse(source,
                          zero == chars ? "name has no terminating zero"
                                        : "name has a zero before its end",
                          nameAt + 2 * (zero == chars ? chars - 1 : zero));
        }
        r.m_Name.SetWide(text);
        K_Free(text);
        c.m_Offset += chars * 2;
        uint32_t known = 0, team = 0, won = 0;
        // Kept because the cursor moves on: the won word is the third of the three, hence knownAt
        // + 8 in its refusal.
        const uint32_t knownAt = c.m_Offset;
        if (!c.Word(known) || !c.Word(team) || !c.Word(won))
            return Refuse(source, "result words missing", knownAt);
        if (known > 1) return Refuse(source, "result-known word is neither 0 nor 1", knownAt);
        if (won > 1) return Refuse(source, "won word is neither 0 nor 1", knownAt + 8);
        r.m_ResultKnown = int32_t(known);
        r.m_Team = int32_t(team);
        r.m_Won = int32_t(won);
        for (int s = 0; s < kSetupFileStats; ++s)
            if (!c.Word(r.m_Stats[s])) return Refuse(source, "statistics missing", c.m_Offset);
    }
    if (c.m_Offset != c.m_Size)
        return Refuse(source, "bytes after the tenth player record", c.m_Offset);
    return 1;
}

int ReadSetupFile(const char16_t* path, SetupFile& out) {
    using namespace setupfile_internal;
    K_String source;
    source.SetWide(path ? path : u"");
    uint32_t size = 0;
    if (!path || !K_GetFileSize32(path, size)) return Refuse(source, "cannot be read", 0);
    if (size > kLargestReadFile) return Refuse(source, "larger than a hand-off file", 0);
    // An empty file still gets a one-byte buffer and goes to the parser, which refuses it for the
    // missing first word.
    uint8_t* bytes = static_cast<uint8_t*>(K_AllocBuffer(size ? size : 1));
    const uint32_t got = size ? K_ReadWholeFile(path, bytes, size) : 0;
    int result = 0;
    if (got != size)
        Refuse(source, "cannot be read", 0);
    else
        result = ParseSetupFile(bytes, size, source, out);
    K_Free(bytes);
    return result;
}

int WriteSetupFileTo(K_File& file, const SetupFile& setup) {
    using setupfile_internal::WriteWord;
    if (!WriteWord(file, uint32_t(setup.m_LocalPlayer))) return 0;
    for (const SetupFileRecord& r : setup.m_Records) {
        // Flags are reduced to 0 or 1 here and below, since the parser refuses any other value.
        if (!WriteWord(file, r.m_Present ? 1u : 0u)) return 0;
        if (!r.m_Present) continue;
        const uint32_t length = r.m_Name.GetLength();
        const char16_t* text = r.m_Name.GetWide();
        if (!WriteWord(file, length + 1)) return 0;
        // Runs one step past the length to write the terminating zero: "Player 3" has length 8, so
        // the size word is 9 and 18 bytes follow.
        for (uint32_t k = 0; k <= length; ++k) {
            const char16_t ch = (k < length && text) ? text[k] : u'\0';
            const uint8_t bytes[2] = {uint8_t(ch), uint8_t(ch >> 8)};
            if (!file.Write(bytes, 2, 1)) return 0;
        }
        if (!WriteWord(file, r.m_ResultKnown ? 1u : 0u) || !WriteWord(file, uint32_t(r.m_Team)) ||
            !WriteWord(file, r.m_Won ? 1u : 0u))
            return 0;
        for (uint32_t stat : r.m_Stats)
            if (!WriteWord(file, stat)) return 0;
    }
    return 1;
}

int SaveSetupFile(const char16_t* path, const SetupFile& setup) {
    if (!path) return 0;
    if (K_FileExists(path)) {
        // Its refusal line is the one report that the file was left alone.
        SetupFile old;
        if (!ReadSetupFile(path, old)) return 0;
    }
    K_SafeFileWriter writer;
    if (!writer.Open(path)) return 0;
    // A failure part-way discards the new file, so the one at path keeps its contents. Success is
    // reported only by Commit, after all bytes are written.
    if (!WriteSetupFileTo(writer.GetFile(), setup)) {
        writer.Discard();
        return 0;
    }
    return writer.Commit();
}

K_String GetSetupFilePath() {
    K_String path;
    path.SetToProgramDirectory();
    path += u"\\Scripts\\Serpent 5E_F.dll";
    return path;
}
