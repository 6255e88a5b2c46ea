// kdata wav: decodes a game sound as the engine plays it, and dumps a sound file as the raw text
// `kdata wav build` reads back to the same bytes. Both go through the engine's own WAV reader
// and codec stream first, and refuse what a voice refuses. The decoded output is cut where a
// voice ends the sound: after the whole blocks of the data, or earlier at the "fact" chunk's
// sample count.
#include "formats/WavSource.h"
#include "formats/WavWriter.h"
#include "k_standard/K_String.h"
#include "kdata/KdataCommands.h"
#include "sound/AcmStream.h"
#include "sound/WaveFile.h"
#include "sound/WaveFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

const char* const kWavUsage =
    "  kdata wav decode FILE OUT.wav   decodes a PCM or MS ADPCM sound through the engine's "
    "reader\n"
    "                                  and decoder into a 16-bit PCM WAV file\n"
    "  kdata wav dump FILE             a PCM or MS ADPCM sound's chunks and fields as raw source\n"
    "                                  text, or the reader's refusal (check and offset)\n"
    "  kdata wav build SRC OUT.wav     renders a sound source (tones, sweeps, noise, silences)\n"
    "                                  or writes a raw one (the dump's form) byte for byte\n";

// Named, so that unity builds cannot mix these up with the other commands' helpers.
namespace kdata_wav {
namespace {

// The codes come from the reader's OpenFile and Read, from OpenWaveDecoder and from the decoder's
// Convert, so one table serves both subcommands. A code without its own case gets the general
// decoder text.
const char* DescribeError(int code) {
    switch (code) {
    case 4:
        return "cannot be opened";
    case 5:
        return "a chunk cannot be read (truncated or corrupt)";
    case 6:
        return "not a RIFF WAVE file of 16-bit PCM or MS ADPCM";
    case 7:
        return "the decoder refused the data";
    default:
        return "the decoder failed";
    }
}

int FailWith(const std::string& file, int code) {
    return KdataFail("wav",
                     file + ": " + DescribeError(code) + " (error " + std::to_string(code) + ")");
}

// Opens the reader, then the decoder, and works out the final length before converting anything.
// The data then goes through in pieces of whole blocks, and the output is written only once every
// needed piece has decoded, so a failure partway leaves no new file.
int Decode(const std::string& input, const std::string& output) {
    WaveFile reader;
    AcmStream decoder;
    int result = reader.OpenFile(KdataEnginePath(input), nullptr);
    if (result == 0) result = OpenWaveDecoder(reader, decoder);
    if (result != 0) return FailWith(input, result);

    const uint8_t* pFormat = reader.GetFormat();
    const uint16_t tag = WaveReadU16(pFormat + kWaveFormatTag);
    const uint16_t channels = WaveReadU16(pFormat + kWaveFormatChannels);
    const uint32_t rate = WaveReadU32(pFormat + kWaveFormatSamplesPerSec);
    const uint32_t blockAlign = WaveReadU16(pFormat + kWaveFormatBlockAlign);

    // The sound's length as a voice works it out: whole blocks, shortened by a "fact" count.
    const uint64_t frameBytes = 2u * channels;
    // A PCM block holds one frame. An ADPCM block unpacks to many, so the count has to come from
    // the reader.
    const uint64_t framesPerBlock = tag == WAVE_FORMAT_PCM ? 1 : reader.GetSamplesPerBlock();
    // The division drops a partial block at the end: 10,000 bytes in blocks of 1,024 give 9
    // blocks, and the last 784 bytes are never read.
    const uint64_t blocks = reader.GetDataSize() / blockAlign;
    uint64_t totalBytes = frameBytes * framesPerBlock * blocks;
    // The count can only shorten the sound. With 9 mono blocks of 1,012 frames the total is 18,216
    // bytes; a count of 9,000 cuts it to 18,000, while 10,000 changes nothing.
    if (reader.GetFactSize() && uint64_t(reader.GetFactCount()) * frameBytes < totalBytes)
        totalBytes = uint64_t(reader.GetFactCount()) * frameBytes;
    // The RIFF size field is 32 bits wide and counts 36 header bytes besides the samples, so the
    // samples must leave room for those.
    if (totalBytes > 0xFFFFFFFFu - 36) {
        std::fprintf(stderr, "kdata wav: %s: too long for a WAV file once decoded\n",
                     input.c_str());
        return 1;
    }

    // About 64 KB at a time, rounded down to whole blocks so that none is split between two
    // Convert calls: a block size of 1,000 gives 65 blocks, or 65,000 bytes.
    const uint64_t blocksPerPiece = std::max<uint64_t>(1, 65536 / blockAlign);
    std::vector<uint8_t> source(blocksPerPiece * blockAlign);
    std::vector<uint8_t> decoded(blocksPerPiece * framesPerBlock * frameBytes);
    std::vector<uint8_t> pcm;
    uint64_t blocksLeft = blocks;
    // Stops as soon as the "fact" length is reached, so blocks beyond it are neither read nor
    // decoded.
    while (blocksLeft && pcm.size() < totalBytes) {
        const uint64_t pieceBlocks = std::min(blocksLeft, blocksPerPiece);
        const uint32_t pieceBytes = uint32_t(pieceBlocks * blockAlign);
        result = reader.Read(source.data(), pieceBytes);
        if (result != 0) return FailWith(input, result);
        blocksLeft -= pieceBlocks;
        uint32_t produced = 0;
        result = decoder.Convert(source.data(), pieceBytes, decoded.data(),
                                 uint32_t(decoded.size()), produced, blocksLeft == 0);
        // The decoder counts its offset from the start of this piece, and GetConsumed already
        // includes the piece. With 131,072 bytes consumed, a piece of 65,536 and a failure at
        // 2,048, the reader is told 67,584.
        if (result == 7)
            reader.RefuseBlock(reader.GetConsumed() - pieceBytes + decoder.GetFailedSourceOffset());
        if (result != 0) return FailWith(input, result);
        pcm.insert(pcm.end(), decoded.begin(), decoded.begin() + produced);
    }
    // Whole blocks can overshoot a "fact" length that ends inside one.
    if (pcm.size() > totalBytes) pcm.resize(totalBytes);

    std::vector<int16_t> samples(pcm.size() / 2);
    // Samples are little-endian: the bytes 34 12 become 0x1234, and FF FF becomes -1.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8);
    std::string error;
    if (!WavWriter::WriteFile(output, WavWriter::Pcm16File(channels, rate, samples), &error)) {
        std::fprintf(stderr, "kdata wav: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %s, %u channel%s, %u Hz, %zu frames\n", input.c_str(),
                tag == WAVE_FORMAT_PCM ? "16-bit PCM" : "MS ADPCM", unsigned(channels),
                channels == 1 ? "" : "s", unsigned(rate), samples.size() / channels);
    return 0;
}

// The whole file as text, once the engine's reader and decoder take it.
int Dump(const std::string& input) {
    WaveFile reader;
    AcmStream decoder;
    int result = reader.OpenFile(KdataEnginePath(input), nullptr);
    if (result == 0) result = OpenWaveDecoder(reader, decoder);
    if (result != 0) return FailWith(input, result);
    // The reader is only a check here. The text has to come from the file's exact bytes, so the
    // file is opened a second time as a plain stream.
    reader.Close();
    std::ifstream file(input, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    std::string text;
    if (!file || !WavSource::Dump(bytes, text))
        return KdataFail("wav", input + ": cannot be read again");
    // Printed only when the whole text is ready, so a refusal leaves nothing on standard output.
    std::fputs(text.c_str(), stdout);
    return 0;
}

} // namespace
} // namespace kdata_wav

// Used by decode, dump and build alike, so all three accept the same formats. The reader must
// already be open. The decoder's target keeps the source's channels and rate, and only the sample
// coding becomes 16-bit PCM.
int OpenWaveDecoder(WaveFile& reader, AcmStream& decoder) {
    const uint8_t* pFormat = reader.GetFormat();
    const uint16_t tag = WaveReadU16(pFormat + kWaveFormatTag);
    const uint16_t channels = WaveReadU16(pFormat + kWaveFormatChannels);
    // Zero channels must stop here: Decode later divides by the channel count.
    if ((tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_ADPCM) || channels == 0) {
        reader.RefuseFormat();
        return 6;
    }
    uint8_t destination[kWaveFormatExSize];
    WaveMakePcm16Format(destination, channels, WaveReadU32(pFormat + kWaveFormatSamplesPerSec));
    const int result = decoder.Open(pFormat, destination);
    if (result == 6) reader.RefuseFormat();
    return result;
}

// argv[0] is the subcommand, and argc must match exactly. Anything else prints the usage and
// returns 2.
int RunWavCommand(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[0], "decode")) return kdata_wav::Decode(argv[1], argv[2]);
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_wav::Dump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return RunWavBuild(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kWavUsage);
    return 2;
}
