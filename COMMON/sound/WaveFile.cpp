#include "sound/WaveFile.h"

#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "sound/WaveFormat.h"

#include <cstring>

namespace wave_file {

constexpr uint32_t kChunkHeaderSize = 8;
constexpr uint32_t kCuePointSize = 24;
// The record and the most extra data its 16-bit extra size can state. A longer "fmt " chunk is
// no format record, and refusing it keeps a crafted file from making us copy gigabytes.
constexpr uint32_t kMaxFormatSize = kWaveFormatExSize + 0xFFFF;

bool IsId(const uint8_t* bytes, const char* id) {
    return std::memcmp(bytes, id, 4) == 0;
}

} // namespace wave_file

int WaveFile::OpenMemory(const void* pBlock, uint32_t size) {
    Close();
    if (!pBlock) return kOpenFailed;
    m_SourceKind = kMemory;
    m_pMemoryBase = static_cast<const uint8_t*>(pBlock);
    m_MemoryCursor = 0;
    const int result = ReadContainer(size);
    if (result != kOk) Close();
    return result;
}

int WaveFile::OpenFile(const K_String& name, K_ArchiveNode* pArchive) {
    Close();
    const char16_t* path = name.GetWide();
    if (!path) return kOpenFailed;
    const int opened = pArchive ? m_File.OpenIn(path, pArchive) : m_File.Open(path);
    uint32_t size = 0;
    if (!opened || !m_File.GetSize32(size)) {
        m_File.Close();
        return kOpenFailed;
    }
    m_SourceKind = kFile;
    m_Name = name;
    const int result = ReadContainer(size);
    if (result != kOk) Close();
    return result;
}

void WaveFile::Close() {
    K_Free(m_pFormatCopy);
    K_Free(m_pCueCopy);
    m_pFormatCopy = nullptr;
    m_pCueCopy = nullptr;
    m_Labels.Free();
    m_CueList.Free();
    m_File.Close();
    m_Name.Clear();
    m_RiffSize = m_DataOffset = m_DataSize = m_Consumed = 0;
    m_FormatOffset = m_FormatSize = 0;
    m_pFormat = nullptr;
    m_SamplesPerBlock = 0;
    m_ListOffset = m_ListSize = 0;
    m_CueOffset = m_CueSize = m_CueCount = 0;
    m_pCueTable = nullptr;
    m_FactOffset = m_FactSize = m_FactCount = 0;
    m_pMemoryBase = nullptr;
    m_MemoryCursor = 0;
    m_SourceSize = 0;
    m_SourceKind = kClosed;
}

int WaveFile::Rewind() {
    return SeekData(0);
}

int WaveFile::SeekData(uint32_t offset) {
    if (m_SourceKind == kClosed) return kReadFailed;
    if (offset > m_DataSize) return 1;
    if (m_SourceKind == kMemory) {
        m_MemoryCursor = m_DataOffset + offset;
    } else if (offset < m_DataSize) {
        // At the data's end there is nothing left to read, and a disk file refuses a position
        // at its own end, which is where a file's data often stops.
        if (!m_File.Seek(int64_t(m_DataOffset) + offset)) return kReadFailed;
    }
    m_Consumed = offset;
    return kOk;
}

const uint8_t* WaveFile::Take(uint32_t n) {
    if (m_SourceKind != kMemory || n > m_DataSize - m_Consumed) return nullptr;
    const uint8_t* p = m_pMemoryBase + m_MemoryCursor;
    m_MemoryCursor += n;
    m_Consumed += n;
    return p;
}

int WaveFile::Read(void* buffer, uint32_t n) {
    if (m_SourceKind != kFile || n > m_DataSize - m_Consumed) return kReadFailed;
    if (!m_File.Read(buffer, 1, n)) return kReadFailed;
    m_Consumed += n;
    return kOk;
}

// Chunks are walked as the stored files were written: each header is followed by exactly its
// size in bytes, with no pad byte after an odd size. The walk stops at the RIFF size or where
// the file has no room left for another chunk header; a chunk that claims more bytes than the
// file holds is a truncated file.
int WaveFile::ReadContainer(uint32_t fileSize) {
    using namespace wave_file;
    m_SourceSize = fileSize;
    uint8_t header[12];
    if (ReadAt(0, header, sizeof header) != kOk)
        return Refuse(kNotWave, "RIFF header runs past the end of the file", 0);
    if (!IsId(header, "RIFF") || !IsId(header + 8, "WAVE"))
        return Refuse(kNotWave, "not a RIFF WAVE file", 0);
    m_RiffSize = WaveReadU32(header + 4);

    bool haveData = false;
    uint64_t offset = 12;
    while (offset <= m_RiffSize) {
        if (offset + kChunkHeaderSize > fileSize) break;
        uint8_t chunk[kChunkHeaderSize];
        if (ReadAt(uint32_t(offset), chunk, sizeof chunk) != kOk)
            return Refuse(kReadFailed, "chunk header cannot be read", offset);
        const uint64_t chunkAt = offset;
        offset += kChunkHeaderSize;
        const uint32_t at = uint32_t(offset);
        const uint32_t size = WaveReadU32(chunk + 4);
        if (size > fileSize - at)
            return Refuse(kReadFailed, "chunk runs past the end of the file", chunkAt);

        if (IsId(chunk, "fmt ")) {
            if (size < kWaveFormatPcmSize || size > kMaxFormatSize)
                return Refuse(kReadFailed, "format chunk size is not that of a format record",
                              chunkAt);
            K_Free(m_pFormatCopy);
            m_pFormatCopy = nullptr;
            m_pFormat = HoldChunk(at, size, m_pFormatCopy);
            if (!m_pFormat) return Refuse(kReadFailed, "format chunk cannot be read", at);
            m_FormatOffset = at;
            m_FormatSize = size;
        } else if (IsId(chunk, "fact")) {
            m_FactOffset = at;
            m_FactSize = size;
            uint8_t count[4];
            if (size != 4 || ReadAt(at, count, 4) != kOk)
                return Refuse(kReadFailed, "fact chunk is not 4 bytes", chunkAt);
            m_FactCount = WaveReadU32(count);
        } else if (IsId(chunk, "data")) {
            m_DataOffset = at;
            m_DataSize = size;
            haveData = true;
        } else if (IsId(chunk, "cue ")) {
            m_CueOffset = at;
            m_CueSize = size;
            uint8_t count[4];
            if (size < 4 || ReadAt(at, count, 4) != kOk)
                return Refuse(kReadFailed, "cue chunk has no count", chunkAt);
            const uint32_t cues = WaveReadU32(count);
            if (cues > (size - 4) / kCuePointSize)
                return Refuse(kReadFailed, "cue points run past the end of the cue chunk", at);
            K_Free(m_pCueCopy);
            m_pCueCopy = nullptr;
            m_pCueTable = nullptr;
            m_CueCount = cues;
            if (cues) {
                m_pCueTable = HoldChunk(at + 4, cues * kCuePointSize, m_pCueCopy);
                if (!m_pCueTable) return Refuse(kReadFailed, "cue points cannot be read", at + 4);
            }
        } else if (IsId(chunk, "LIST")) {
            m_ListOffset = at;
            m_ListSize = size;
        }
        offset += size;
    }

    // Without a format or a data chunk there is nothing to play.
    if (!m_pFormat) return Refuse(kNotWave, "no format chunk", 12);
    if (!haveData) return Refuse(kNotWave, "no data chunk", 12);
    const int result = CheckFormat();
    if (result != kOk) return result;
    return Rewind();
}

void WaveFile::RefuseFormat() const {
    Refuse(0, "format cannot be decoded (16-bit PCM or 4-bit MS ADPCM only)", m_FormatOffset);
}

void WaveFile::RefuseBlock(uint64_t dataPosition) const {
    Refuse(0, "ADPCM block names a predictor beyond the coefficient table",
           uint64_t(m_DataOffset) + dataPosition);
}

int WaveFile::Refuse(int result, const char* check, uint64_t offset) const {
    if (m_SourceKind == kMemory)
        K_ReportRefusal("wave data in memory", check, int64_t(offset));
    else
        K_ReportRefusal(m_Name, check, int64_t(offset));
    return result;
}

int WaveFile::ReadAt(uint32_t offset, void* buffer, uint32_t n) {
    if (offset > m_SourceSize || n > m_SourceSize - offset) return kReadFailed;
    if (m_SourceKind == kMemory) {
        std::memcpy(buffer, m_pMemoryBase + offset, n);
        m_MemoryCursor = offset + n;
        return kOk;
    }
    if (!m_File.Seek(offset) || !m_File.Read(buffer, 1, n)) return kReadFailed;
    return kOk;
}

const uint8_t* WaveFile::HoldChunk(uint32_t offset, uint32_t size, uint8_t*& pHeapCopy) {
    if (m_SourceKind == kMemory) {
        if (offset > m_SourceSize || size > m_SourceSize - offset) return nullptr;
        return m_pMemoryBase + offset;
    }
    pHeapCopy = static_cast<uint8_t*>(K_Alloc(size ? size : 1));
    if (ReadAt(offset, pHeapCopy, size) != kOk) return nullptr;
    return pHeapCopy;
}

// The record must hold what it states: its extra data, and for MS ADPCM the coefficient table,
// inside the chunk, so that the decoder can read both without knowing the chunk.
int WaveFile::CheckFormat() {
    const uint8_t* pFormat = m_pFormat;
    if (m_FormatSize >= kWaveFormatExSize &&
        kWaveFormatExSize + WaveReadU16(pFormat + kWaveFormatExtraSize) > m_FormatSize)
        return Refuse(kReadFailed, "format record's extra data runs past its chunk",
                      uint64_t(m_FormatOffset) + kWaveFormatExtraSize);
    if (WaveReadU16(pFormat + kWaveFormatTag) == WAVE_FORMAT_ADPCM) {
        if (m_FormatSize < kWaveFormatCoefficients)
            return Refuse(kReadFailed, "ADPCM format record is too short", m_FormatOffset);
        const uint32_t count = WaveReadU16(pFormat + kWaveFormatCoefficientCount);
        if (kWaveFormatCoefficients + 4 * count > m_FormatSize)
            return Refuse(kReadFailed, "ADPCM coefficients run past the format chunk",
                          uint64_t(m_FormatOffset) + kWaveFormatCoefficientCount);
    }
    // A 16-byte PCM record has no such word: 0 then, rather than whatever follows the chunk.
    m_SamplesPerBlock = m_FormatSize >= kWaveFormatSamplesPerBlock + 2
                            ? WaveReadU16(pFormat + kWaveFormatSamplesPerBlock)
                            : 0;
    return kOk;
}
