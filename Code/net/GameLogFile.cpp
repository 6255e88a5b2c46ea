#include "net/GameLogFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"
#include "world/GameLog.h"
#include "world/RecordRefusal.h"

namespace gamelogfile_internal {

constexpr uint8_t kMagic[4] = {'G', 'L', 'O', 'G'};
constexpr uint32_t kRecordHeadSize = 8;

struct KindLength {
    uint32_t kind;
    uint32_t length; // 0: any, up to the maximum
};
constexpr KindLength kKinds[] = {{0, 1108}, {1, 0}, {2, 132}, {3, 192}, {4, 76}, {8, 200}, {9, 0}};

int WriteU32(K_File& file, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    return file.Write(bytes, 4, 1) == 1;
}

int ReadU32(K_File& file, uint32_t& value, const char* what) {
    uint8_t bytes[4];
    if (!ReadRecordField(file, bytes, 4, what)) return 0;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
            uint32_t(bytes[3]) << 24;
    return 1;
}

int AppendToLog(void*, uint32_t kind, const uint8_t* pBytes, uint32_t length) {
    Log::WriteDataRecord(kind, pBytes, length);
    return 1;
}

} // namespace gamelogfile_internal

int GetGameLogRecordLength(uint32_t kind, uint32_t* pLength) {
    for (const gamelogfile_internal::KindLength& k : gamelogfile_internal::kKinds) {
        if (k.kind != kind) continue;
        *pLength = k.length;
        return 1;
    }
    return 0;
}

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
        if (fixed ? length != fixed : length > kGameLogMaxRecordLength) {
            ReportRecordRefusal(file, "game log record length wrong for its kind", at + 4);
            ok = 0;
            break;
        }
        if (length > capacity) {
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

int LoadGameLog(K_File& file) {
    const int recording = Log::IsRecording();
    Log::Clear();
    Log::SetRecording(1);
    const int ok = ReadGameLog(file, gamelogfile_internal::AppendToLog, nullptr);
    Log::SetRecording(recording);
    if (!ok) Log::Clear();
    return ok;
}
