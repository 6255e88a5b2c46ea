// Arbitrary bytes read as a WAV file, from a memory block and from a disk file: a file that
// opens is decoded to 16-bit PCM in pieces as a voice feeds its decoder, the last piece flagged
// last. Anything may be refused; nothing may read or write out of bounds, leak, or hang, and the
// two sources must agree. The same bytes go through `kdata wav dump`'s text: any file with a
// RIFF WAVE header (every file that opens has one) dumps, and the dump builds the same bytes.
#include "FuzzScratchFile.h"
#include "formats/WavSource.h"
#include "k_standard/K_String.h"
#include "sound/AcmStream.h"
#include "sound/WaveFile.h"
#include "sound/WaveFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("wavefuzz");
    return s_Scratch;
}

// The decoded bytes, or the first error; the data is handed out in pieces of a few blocks.
std::vector<uint8_t> Decode(WaveFile& reader, int& result) {
    std::vector<uint8_t> out;
    const uint8_t* pFormat = reader.GetFormat();
    const uint16_t channels = WaveReadU16(pFormat + kWaveFormatChannels);
    uint8_t destination[kWaveFormatExSize];
    WaveMakePcm16Format(destination, channels, WaveReadU32(pFormat + kWaveFormatSamplesPerSec));
    AcmStream decoder;
    result = decoder.Open(pFormat, destination);
    if (result != 0) return out;
    const uint32_t blockAlign = WaveReadU16(pFormat + kWaveFormatBlockAlign);
    const uint32_t piece = blockAlign * (blockAlign < 1024 ? 4096 / blockAlign : 3);
    std::vector<uint8_t> source(piece);
    std::vector<uint8_t> decoded(size_t(piece) * 4 + 64);
    const uint32_t size = reader.GetDataSize();
    while (reader.GetConsumed() < size) {
        const uint32_t n =
            size - reader.GetConsumed() < piece ? size - reader.GetConsumed() : piece;
        const uint8_t* pIn = source.data();
        if (reader.GetSourceKind() == WaveFile::kMemory) {
            pIn = reader.Take(n);
            if (!pIn) std::abort(); // inside the data by construction
        } else if ((result = reader.Read(source.data(), n)) != 0) {
            std::abort(); // the data chunk lies inside the file
        }
        uint32_t produced = 0;
        result = decoder.Convert(pIn, n, decoded.data(), uint32_t(decoded.size()), produced,
                                 reader.GetConsumed() == size);
        if (result != 0) return out;
        if (produced > decoded.size()) std::abort();
        out.insert(out.end(), decoded.begin(), decoded.begin() + produced);
    }
    return out;
}

void DumpAndBuildBack(const uint8_t* data, size_t size, bool opened) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::string text, error;
    if (!WavSource::Dump(bytes, text)) {
        if (opened || !text.empty()) std::abort();
        return;
    }
    std::vector<uint8_t> built;
    if (!WavSource::IsRaw(text) || !WavSource::Render(text, built, error) || built != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const uint8_t none = 0;
    WaveFile memory;
    const int memoryResult = memory.OpenMemory(size ? data : &none, uint32_t(size));

    const K_String& path = Scratch().EnginePath();
    Scratch().Write(data, size);
    WaveFile disk;
    const int diskResult = disk.OpenFile(path, nullptr);
    if (memoryResult != diskResult) std::abort();
    DumpAndBuildBack(size ? data : &none, size, memoryResult == 0);
    if (memoryResult != 0) return 0;
    if (memory.GetDataOffset() + uint64_t(memory.GetDataSize()) > size) std::abort();
    if (memory.GetFormatSize() != disk.GetFormatSize() ||
        memory.GetDataSize() != disk.GetDataSize())
        std::abort();

    int memoryDecode = 0, diskDecode = 0;
    const std::vector<uint8_t> fromMemory = Decode(memory, memoryDecode);
    const std::vector<uint8_t> fromDisk = Decode(disk, diskDecode);
    if (memoryDecode != diskDecode || fromMemory != fromDisk) std::abort();

    memory.Rewind();
    disk.SeekData(disk.GetDataSize() / 2);
    return 0;
}
