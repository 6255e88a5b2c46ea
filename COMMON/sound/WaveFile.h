#pragma once
// The RIFF WAVE reader of one voice: reads the container from a whole file held in memory or
// from a file on disk or in a data archive, then hands out the "data" chunk's bytes a piece at a
// time (in place for memory, copied for a file). Owned by its voice, used under the sound lock.
// Results are the sound device's codes: 0 ok, 4 open failed, 5 read failed, 6 not a WAVE file.
#include "k_standard/K_Array.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include <cstdint>

// Kept for the container's label and cue records; nothing fills or reads them yet.
struct WaveLabel {
    uint32_t m_CueId = 0;
    K_String m_Text;
};

struct WaveCue {
    uint32_t m_Position = 0;
    K_String m_Name;
};

class WaveFile {
public:
    enum SourceKind : int { kClosed = -1, kMemory = 0, kFile = 1 };

    static constexpr int kOk = 0;
    static constexpr int kOpenFailed = 4;
    static constexpr int kReadFailed = 5;
    static constexpr int kNotWave = 6;

    WaveFile() = default;
    ~WaveFile() { Close(); }
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    // Both close what was open first and leave the reader closed when they fail. The block of a
    // memory source is not copied: it must outlive the reader.
    int OpenMemory(const void* pBlock, uint32_t size);
    // With an archive only that archive is asked; without one the disk, then every mounted
    // archive.
    int OpenFile(const K_String& name, K_ArchiveNode* pArchive);
    void Close();

    int Rewind();
    // offset: bytes into the data; past the data's end is refused with 1.
    int SeekData(uint32_t offset);
    // Memory source: the next n data bytes in place; null past the data's end or for a file.
    const uint8_t* Take(uint32_t n);
    // File source: the next n data bytes; 5 past the data's end, on a short read or for memory.
    int Read(void* buffer, uint32_t n);

    int GetSourceKind() const { return m_SourceKind; }
    uint32_t GetRiffSize() const { return m_RiffSize; }
    uint32_t GetDataOffset() const { return m_DataOffset; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint32_t GetConsumed() const { return m_Consumed; }
    // The "fmt " chunk's bytes: a WAVEFORMATEX record whose extra data, when it states any,
    // lies inside the chunk (see WaveFormat.h for its fields).
    const uint8_t* GetFormat() const { return m_pFormat; }
    uint32_t GetFormatSize() const { return m_FormatSize; }
    // For the decoder's caller: reports that the format record cannot be decoded, naming this
    // file and the record's offset.
    void RefuseFormat() const;
    // The same for a data block the decoder refused; dataPosition counts from the data's start.
    void RefuseBlock(uint64_t dataPosition) const;
    uint16_t GetSamplesPerBlock() const { return m_SamplesPerBlock; }
    uint32_t GetListOffset() const { return m_ListOffset; }
    uint32_t GetListSize() const { return m_ListSize; }
    uint32_t GetCueCount() const { return m_CueCount; }
    uint32_t GetFactSize() const { return m_FactSize; } // 0 when the file has no "fact" chunk
    uint32_t GetFactCount() const { return m_FactCount; }

private:
    int ReadContainer(uint32_t fileSize);
    int ReadAt(uint32_t offset, void* buffer, uint32_t n);
    // The chunk's bytes in place (memory) or in a new heap block (file); null on a failed read.
    const uint8_t* HoldChunk(uint32_t offset, uint32_t size, uint8_t*& pHeapCopy);
    int CheckFormat();
    // Reports why the container is refused, naming the file (or the memory block); returns
    // result.
    int Refuse(int result, const char* check, uint64_t offset) const;

    uint32_t m_RiffSize = 0;
    uint32_t m_DataOffset = 0;
    uint32_t m_DataSize = 0;
    uint32_t m_Consumed = 0;
    uint32_t m_FormatOffset = 0;
    uint32_t m_FormatSize = 0;
    const uint8_t* m_pFormat = nullptr;
    uint16_t m_SamplesPerBlock = 0;
    uint32_t m_ListOffset = 0;
    uint32_t m_ListSize = 0;
    K_Array<WaveLabel> m_Labels;
    K_Array<WaveCue> m_CueList;
    uint32_t m_CueOffset = 0;
    uint32_t m_CueSize = 0;
    uint32_t m_CueCount = 0;
    const uint8_t* m_pCueTable = nullptr;
    uint32_t m_FactOffset = 0;
    uint32_t m_FactSize = 0;
    uint32_t m_FactCount = 0;
    int m_SourceKind = kClosed;
    K_String m_Name;
    K_File m_File;
    const uint8_t* m_pMemoryBase = nullptr;
    uint32_t m_MemoryCursor = 0;

    // Of our own: the source's size (every offset is checked against it) and the heap copies a
    // file source owns (the fields above only point at them).
    uint32_t m_SourceSize = 0;
    uint8_t* m_pFormatCopy = nullptr;
    uint8_t* m_pCueCopy = nullptr;
};
