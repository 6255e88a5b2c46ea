/*
 * Writes the records held in the in-memory Log to a binary file, reads such files back with
 * checks, and finds the first place where two of them differ. A file is a 12-byte head (marker,
 * version, record count) followed by the records, each with its kind, its length and its bytes.
 * SaveGameLog writes the whole Log at once, while GameLogWriter appends to a file flush by flush
 * and empties the Log each time. Reading goes through ReadGameLog, which hands records to a sink:
 * LoadGameLog's sink puts them back into the Log, FindGameLogDifference's collects them for
 * comparison.
 */
#include "net/GameLogFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_String.h"
#include "buildings/BuildingManager.h"
#include "buildings/PeasantManager.h"
#include "units/ProjectileManager.h"
#include "units/UnitManager.h"
#include "world/ObjectManager.h"
#include "world/GameLog.h"
#include "world/RecordRefusal.h"

#include <cstdio>
#include <vector>

namespace gamelogfile_internal {

constexpr uint8_t kMagic[4] = {'G', 'L', 'O', 'G'};
// The kind and the length before a record's bytes, 4 bytes each.
constexpr uint32_t kRecordHeadSize = 8;

struct KindLength {
    uint32_t kind;
    uint32_t length; // 0: any, up to the maximum
};
// A kind missing here, such as 5, makes ReadGameLog refuse the file, so a new kind of record needs
// its entry before its logs can be read. A fixed length must change together with the layout of
// its record.
constexpr KindLength kKinds[] = {{0, 1108}, {1, 0}, {2, 132}, {3, 192}, {4, 76}, {8, 200}, {9, 0}};

// The low byte goes first whatever the machine's own byte order, so 0x01020304 is stored as 04 03
// 02 01; ReadU32 must mirror this.
int WriteU32(K_File& file, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    return file.Write(bytes, 4, 1) == 1;
}

// On failure value keeps what it held; what names the field for ReadRecordField.
int ReadU32(K_File& file, uint32_t& value, const char* what) {
    uint8_t bytes[4];
    if (!ReadRecordField(file, bytes, 4, what)) return 0;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
            uint32_t(bytes[3]) << 24;
    return 1;
}

// The sink of LoadGameLog. It needs no context and never stops the reading.
int AppendToLog(void*, uint32_t kind, const uint8_t* pBytes, uint32_t length) {
    Log::WriteDataRecord(kind, pBytes, length);
    return 1;
}

} // namespace gamelogfile_internal

// Returns 0 for an unknown kind and leaves *pLength alone. A returned 1 with a length of 0 means
// the length varies, not that the record is empty.
int GetGameLogRecordLength(uint32_t kind, uint32_t* pLength) {
    for (const gamelogfile_internal::KindLength& k : gamelogfile_internal::kKinds) {
        if (k.kind != kind) continue;
        *pLength = k.length;
        return 1;
    }
    return 0;
}

// The Log is only read here, not cleared. A failure part way returns 0 and leaves in the file what
// was already written.
int SaveGameLog(K_File& file) {
    using namespace gamelogfile_internal;
    const uint32_t count = Log::GetRecordCount();
    if (file.Write(kMagic, 4, 1) != 1 || !WriteU32(file, kGameLogFileVersion) ||
        !WriteU32(file, count))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind = 0, length = 0;
        const uint8_t* pBytes = Log::GetRecord(i, &kind, &length);
        if (!pBytes || !WriteU32(file, kind) || !WriteU32(file, length)) return 0;
        if (length && file.Write(pBytes, length, 1) != 1) return 0;
    }
    return 1;
}

namespace gamelogfile_internal {
// Writers whose file is open. They share the one Log, so recording is switched off only when the
// last of them closes or fails.
int s_OpenWriters = 0;
} // namespace gamelogfile_internal

// Starts a file with a count of 0, which Flush later overwrites. It leaves s_OpenWriters alone
// because Flush also calls it to change files within one open writer; counting belongs to Open. If
// the head cannot be written the file is closed again, so a failure never leaves it open.
int GameLogWriter::Create(const char16_t* path) {
    using namespace gamelogfile_internal;
    m_Count = 0;
    if (!m_File.Create(path)) return 0;
    if (m_File.Write(kMagic, 4, 1) == 1 && WriteU32(m_File, kGameLogFileVersion) && WriteU32(m_File, 0))
        return 1;
    m_File.Close();
    return 0;
}

// A log this writer still has open is flushed and closed first, even if the new path then fails.
// Records already in the Log are dropped on success, so the file starts with what is recorded from
// now on. A limit of 0 keeps everything in one file.
int GameLogWriter::Open(const char16_t* path, uint32_t limitBytes) {
    using namespace gamelogfile_internal;
    Close();
    if (!path || !Create(path)) return 0;
    m_Path = path;
    m_Limit = limitBytes;
    m_Second = 0;
    ++s_OpenWriters;
    Log::Clear();
    Log::SetRecording(1);
    return 1;
}

// Moves the Log's records to the end of the file. Returns 1 with nothing done when no file is
// open, which is also the state after an earlier failure.
int GameLogWriter::Flush() {
    using namespace gamelogfile_internal;
    if (!m_File.IsOpen()) return 1;
    const uint32_t count = Log::GetRecordCount();
    int ok = 1;
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t kind = 0, length = 0;
        const uint8_t* pBytes = Log::GetRecord(i, &kind, &length);
        ok = pBytes && WriteU32(m_File, kind) && WriteU32(m_File, length) &&
             (!length || m_File.Write(pBytes, length, 1) == 1);
    }
    // Cleared even when a write failed; on success this keeps the next flush from writing the same
    // records twice.
    Log::Clear();
    if (ok && count) {
        // The head's count, then back to the end for the next records.
        m_Count += count;
        const int64_t end = m_File.Tell();
        // The count sits at byte 8, after the 4-byte marker and the 4-byte version. Without the
        // seek back to the end, the next flush would write over the first record.
        ok = m_File.Seek(8) && WriteU32(m_File, m_Count) && m_File.Seek(end);
        // Checked only after a whole flush, so a file can pass the limit by what that flush wrote,
        // and no record is split between files. With a limit of 1000 an end at 1000 stays and 1001
        // switches: first to the path with ".1", next time back to the plain path, and so on in
        // turn.
        if (ok && m_Limit && uint64_t(end) > m_Limit) {
            m_File.Close();
            m_Second = !m_Second;
            const std::u16string next = m_Second ? m_Path + u".1" : m_Path;
            ok = Create(next.c_str());
        }
    }
    if (!ok) {
        // The log ends here: what it wrote reads, later turns are not recorded by it.
        if (m_File.IsOpen()) m_File.Close();
        // This writer stops counting here, so Close must not count it down again.
        if (--s_OpenWriters == 0) Log::SetRecording(0);
    }
    return ok;
}

// Returns the result of the last flush, or 1 if nothing was open, so calling it twice does no
// harm.
int GameLogWriter::Close() {
    using namespace gamelogfile_internal;
    if (!m_File.IsOpen()) return 1;
    const int flushed = Flush();
    if (!m_File.IsOpen()) return flushed; // a failed flush closed it
    m_File.Close();
    if (--s_OpenWriters == 0) {
        Log::SetRecording(0);
        Log::Clear();
    }
    return flushed;
}

// Spreads the dump over turns by remainder: 0 writes the units, 1 the buildings and peasants, and
// every other value the projectiles and objects.
void WriteSimulationSyncDump(uint32_t turnRemainder) {
    switch (turnRemainder) {
    case 0:
        if (gUnitManager.IsInitialised()) gUnitManager.ComputeSyncValue(1);
        break;
    case 1:
        if (gBuildingManager.IsInitialised()) gBuildingManager.ComputeSyncChecksum(1);
        gPeasantManager.SyncChecksum(1);
        break;
    default:
        gProjectileManager.WriteSyncDump(); // the active lists: empty before a game
        gObjectManager.WriteStates(1);
        break;
    }
}

// Reads from the file's current position, but the log must run to the end of the file. Each record
// reaches the sink as soon as it is read, so a refusal further on comes after earlier records were
// handed over, and the caller must discard them. The bytes passed are valid only during the call,
// and can be null when the length is 0. A sink returning 0 stops the reading and makes the result
// 0.
int ReadGameLog(K_File& file, GameLogRecordSink onRecord, void* pContext) {
    using namespace gamelogfile_internal;
    const int64_t size = file.GetSize();
    const int64_t start = file.Tell();
    uint8_t magic[4];
    if (!ReadRecordField(file, magic, 4, "game log marker")) return 0;
    for (int i = 0; i < 4; ++i)
        if (magic[i] != kMagic[i]) {
            ReportRecordRefusal(file, "not a game log (no \"GLOG\" marker)", start);
            return 0;
        }
    uint32_t version = 0, count = 0;
    if (!ReadU32(file, version, "game log version")) return 0;
    if (version != kGameLogFileVersion) {
        ReportRecordRefusal(file, "game log version is not 1", start + 4);
        return 0;
    }
    if (!ReadU32(file, count, "game log record count")) return 0;
    // Every record takes at least its head: a count the file cannot hold is refused first.
    if (size >= 0 && uint64_t(count) * kRecordHeadSize > uint64_t(size - file.Tell())) {
        ReportRecordRefusal(file, "game log record count larger than the file", start + 8);
        return 0;
    }
    // One block, grown to the longest record so far (lengths are checked first).
    uint8_t* pBytes = nullptr;
    uint32_t capacity = 0;
    int ok = 1;
    for (uint32_t i = 0; ok && i < count; ++i) {
        const int64_t at = file.Tell();
        uint32_t kind = 0, length = 0, fixed = 0;
        if (!ReadU32(file, kind, "game log record kind") ||
            !ReadU32(file, length, "game log record length")) {
            ok = 0;
            break;
        }
        if (!GetGameLogRecordLength(kind, &fixed)) {
            ReportRecordRefusal(file, "game log record of an unknown kind", at);
            ok = 0;
            break;
        }
        // Kind 2 must be exactly 132 bytes long; kind 1 may have any length from 0 up to the
        // maximum.
        if (fixed ? length != fixed : length > kGameLogMaxRecordLength) {
            ReportRecordRefusal(file, "game log record length wrong for its kind", at + 4);
            ok = 0;
            break;
        }
        if (length > capacity) {
            // The old bytes need no copying, as the sink has already had them.
            K_Free(pBytes);
            pBytes = static_cast<uint8_t*>(K_Alloc(length));
            capacity = length;
        }
        if (length && !ReadRecordField(file, pBytes, length, "game log record bytes")) ok = 0;
        if (ok && !onRecord(pContext, kind, pBytes, length)) ok = 0;
    }
    K_Free(pBytes);
    if (ok && size >= 0 && file.Tell() != size) {
        ReportRecordRefusal(file, "bytes left after the game log's records", file.Tell());
        ok = 0;
    }
    return ok;
}

// Replaces the Log's contents: the old records go even if the file is refused, and a refused file
// leaves the Log empty rather than half filled. The recording state is put back either way.
int LoadGameLog(K_File& file) {
    const int recording = Log::IsRecording();
    Log::Clear();
    Log::SetRecording(1);
    const int ok = ReadGameLog(file, gamelogfile_internal::AppendToLog, nullptr);
    Log::SetRecording(recording);
    if (!ok) Log::Clear();
    return ok;
}

// Names a kind for the texts of FindGameLogDifference; an unknown kind gives an empty string,
// never null.
const char* GetGameLogKindOwner(uint32_t kind) {
    switch (kind) {
    case 0:
        return "unit manager's unit images";
    case 1:
        return "building manager's buildings";
    case 2:
        return "object manager's objects";
    case 3:
        return "projectile manager's projectiles";
    case 4:
        return "units' orders";
    case 8:
        return "peasant manager";
    case 9:
        return "computer players";
    default:
        return "";
    }
}

namespace gamelogfile_internal {

struct LoggedRecord {
    uint32_t m_Kind;
    std::vector<uint8_t> m_Bytes;
    int64_t m_Offset; // of its bytes in the file
};

int CollectRecord(void* pContext, uint32_t kind, const uint8_t* pBytes, uint32_t length) {
    auto& records = *static_cast<std::vector<LoggedRecord>*>(pContext);
    // The first record's bytes start at 20, after the file's head of 12 and its own of 8. If it
    // holds 132 bytes, the next record's start at 20 + 132 + 8 = 160. This counts on the log
    // starting at the beginning of the file.
    const int64_t offset =
        records.empty() ? 12 + 8
                        : records.back().m_Offset + int64_t(records.back().m_Bytes.size()) + 8;
    records.push_back(LoggedRecord{kind, std::vector<uint8_t>(pBytes, pBytes + length), offset});
    return 1;
}

// The field of a record that holds byte `at`: named where the layout names its fields, else
// the word (unit images number their words from 1, as their layout does).
std::string FieldAt(uint32_t kind, uint32_t at) {
    char text[96];
    if (kind == 3) {
        for (const ProjectileSyncField& f : kProjectileSyncFields) {
            // A field covers 4 bytes per word. In a field at offset 16 with 3 words, byte 25 lies
            // in (25 - 16) / 4 = 2, shown as name[2].
            if (at < f.m_Offset || at >= f.m_Offset + 4 * f.m_Words) continue;
            if (f.m_Words == 1) return f.m_Name;
            std::snprintf(text, sizeof text, "%s[%u]", f.m_Name, (at - f.m_Offset) / 4);
            return text;
        }
    }
    // Byte 9 is in word 2, or word 3 for a unit image.
    std::snprintf(text, sizeof text, "word %u", kind == 0 ? at / 4 + 1 : at / 4);
    return text;
}

} // namespace gamelogfile_internal

// Returns an empty string when both logs hold the same records, otherwise a text on the first
// difference or on the log that could not be read. Only the first difference is told.
std::string FindGameLogDifference(const K_String& pathA, const K_String& pathB) {
    using namespace gamelogfile_internal;
    std::vector<LoggedRecord> a, b;
    {
        K_File file;
        if (!file.Open(pathA.GetWide()) || !ReadGameLog(file, CollectRecord, &a))
            return "the first log is refused";
    }
    {
        K_File file;
        if (!file.Open(pathB.GetWide()) || !ReadGameLog(file, CollectRecord, &b))
            return "the second log is refused";
    }
    char text[256];
    const size_t both = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < both; ++i) {
        const LoggedRecord& x = a[i];
        const LoggedRecord& y = b[i];
        if (x.m_Kind != y.m_Kind) {
            std::snprintf(
                text, sizeof text,
                "record %zu: the first log has the %s (kind %u), the second the %s (kind %u)", i,
                GetGameLogKindOwner(x.m_Kind), x.m_Kind, GetGameLogKindOwner(y.m_Kind), y.m_Kind);
            return text;
        }
        const size_t length =
            x.m_Bytes.size() < y.m_Bytes.size() ? x.m_Bytes.size() : y.m_Bytes.size();
        size_t at = 0;
        while (at < length && x.m_Bytes[at] == y.m_Bytes[at]) ++at;
        // When one record is merely the start of the other, at stops at the shorter length, and
        // the text points to the first byte that only the longer one has.
        if (at == length && x.m_Bytes.size() == y.m_Bytes.size()) continue;
        std::snprintf(text, sizeof text,
                      "record %zu, the %s (kind %u): field %s, byte %zu of it (file offset %lld)",
                      i, GetGameLogKindOwner(x.m_Kind), x.m_Kind,
                      FieldAt(x.m_Kind, uint32_t(at)).c_str(), at,
                      static_cast<long long>(x.m_Offset + int64_t(at)));
        return text;
    }
    if (a.size() == b.size()) return std::string();
    // All the shared records matched, so the first extra one has index both in the longer log.
    const std::vector<LoggedRecord>& longer = a.size() > b.size() ? a : b;
    std::snprintf(text, sizeof text, "record %zu, the %s (kind %u): only the %s log holds it", both,
                  GetGameLogKindOwner(longer[both].m_Kind), longer[both].m_Kind,
                  a.size() > b.size() ? "first" : "second");
    return text;
}
