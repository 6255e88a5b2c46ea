#include "sound/AcmStream.h"

#include "k_standard/K_Memory.h"
#include "sound/WaveFormat.h"

#include <cstring>
#include <initializer_list>

// The codec manager's stream calls, as far as a voice uses them: the same calls, results and
// header life cycle (prepare, convert, unprepare), with the two decoders built in.
namespace acm {

using MMRESULT = uint32_t;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
constexpr MMRESULT ACMERR_BUSY = 513;
constexpr MMRESULT ACMERR_UNPREPARED = 514;

constexpr uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x04;
constexpr uint32_t ACM_STREAMCONVERTF_START = 0x10;
constexpr uint32_t ACM_STREAMCONVERTF_END = 0x20;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

struct StreamHeader {
    uint32_t fdwStatus;
    const uint8_t* pbSrc;
    uint32_t cbSrcLength;
    uint32_t cbSrcLengthUsed;
    uint8_t* pbDst;
    uint32_t cbDstLength;
    uint32_t cbDstLengthUsed;
};

struct Stream {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t blockAlign;          // source bytes of one block
    uint32_t framesPerBlock;      // sample frames one whole block decodes to
    const uint8_t* pCoefficients; // MS ADPCM: pairs of signed 16-bit values, in the source record
    uint32_t coefficientCount;
    uint32_t busy;
    uint32_t failedAt; // source bytes before the block the last conversion failed on
};

constexpr uint32_t kAdpcmHeaderPerChannel = 7; // predictor, delta, two samples
// How the step size follows each 4-bit code.
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};
// Keeps the step and every product of it inside 32 bits. Streams from real encoders stay far
// below it (a step near 4096 already spans the whole sample range); only corrupt data gets here.
constexpr int64_t kMaxDelta = 0x7FFFFFFF / 768;

// Frames of an MS ADPCM block of the given bytes: the two header samples, then one 4-bit code
// per sample and channel.
uint32_t AdpcmFrames(uint32_t bytes, uint32_t channels) {
    const uint32_t header = kAdpcmHeaderPerChannel * channels;
    return bytes < header ? 0 : 2 + (bytes - header) * 2 / channels;
}

// Decodes one block, or the first bytes of one, into frames x channels 16-bit samples.
// The prediction rounds down (an arithmetic shift), as common decoders do.
bool DecodeAdpcm(const Stream& stream, const uint8_t* pIn, uint32_t frames, uint8_t* pOut) {
    const uint32_t channels = stream.channels;
    int64_t coefficient1[2] = {}, coefficient2[2] = {}, delta[2] = {};
    int64_t sample1[2] = {}, sample2[2] = {};
    for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t predictor = pIn[c];
        if (predictor >= stream.coefficientCount) return false;
        coefficient1[c] = WaveReadS16(stream.pCoefficients + 4 * predictor);
        coefficient2[c] = WaveReadS16(stream.pCoefficients + 4 * predictor + 2);
        delta[c] = WaveReadS16(pIn + channels + 2 * c);
        sample1[c] = WaveReadS16(pIn + 3 * channels + 2 * c);
        sample2[c] = WaveReadS16(pIn + 5 * channels + 2 * c);
    }
    auto put = [&pOut](int64_t value) {
        pOut[0] = uint8_t(value);
        pOut[1] = uint8_t(uint16_t(value) >> 8);
        pOut += 2;
    };
    // The older header sample is the block's first.
    for (uint32_t f = 0; f < frames && f < 2; ++f)
        for (uint32_t c = 0; c < channels; ++c) put(f == 0 ? sample2[c] : sample1[c]);

    const uint8_t* pCodes = pIn + kAdpcmHeaderPerChannel * channels;
    uint32_t code = 0; // codes run high nibble first, channels interleaved
    for (uint32_t f = 2; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c, ++code) {
            const uint8_t byte = pCodes[code / 2];
            const int32_t nibble = code & 1 ? byte & 0x0F : byte >> 4;
            const int64_t signedNibble = nibble >= 8 ? nibble - 16 : nibble;
            int64_t value = ((sample1[c] * coefficient1[c] + sample2[c] * coefficient2[c]) >> 8) +
                            signedNibble * delta[c];
            value = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
            sample2[c] = sample1[c];
            sample1[c] = value;
            int64_t next = (kAdaptation[nibble] * delta[c]) >> 8;
            delta[c] = next < 16 ? 16 : next > kMaxDelta ? kMaxDelta : next;
            put(value);
        }
    }
    return true;
}

// A source this stand-in can decode, into exactly 16-bit PCM of the same rate and channel
// count; anything else (other tags, 8-bit PCM, a change of rate or channels) is not possible.
// The voices time a sound by its stated samples per block, so an MS ADPCM record whose word
// disagrees with its block size is refused too.
MMRESULT acmStreamOpen(Stream** ppStream, const uint8_t* pSource, const uint8_t* pDestination,
                       uint32_t flags) {
    if (!ppStream || !pSource || !pDestination) return MMSYSERR_INVALPARAM;
    *ppStream = nullptr;
    if (flags) return MMSYSERR_INVALFLAG;

    const uint16_t channels = WaveReadU16(pSource + kWaveFormatChannels);
    const uint32_t rate = WaveReadU32(pSource + kWaveFormatSamplesPerSec);
    const uint32_t blockAlign = WaveReadU16(pSource + kWaveFormatBlockAlign);
    const uint16_t bits = WaveReadU16(pSource + kWaveFormatBitsPerSample);
    if (WaveReadU16(pDestination + kWaveFormatTag) != WAVE_FORMAT_PCM ||
        WaveReadU16(pDestination + kWaveFormatBitsPerSample) != 16 ||
        WaveReadU16(pDestination + kWaveFormatChannels) != channels ||
        WaveReadU32(pDestination + kWaveFormatSamplesPerSec) != rate ||
        WaveReadU16(pDestination + kWaveFormatBlockAlign) != 2u * channels || channels == 0 ||
        rate == 0)
        return ACMERR_NOTPOSSIBLE;

    Stream stream = {};
    stream.formatTag = WaveReadU16(pSource + kWaveFormatTag);
    stream.channels = channels;
    stream.blockAlign = blockAlign;
    if (stream.formatTag == WAVE_FORMAT_PCM) {
        if (bits != 16 || blockAlign != 2u * channels) return ACMERR_NOTPOSSIBLE;
        stream.framesPerBlock = 1;
    } else if (stream.formatTag == WAVE_FORMAT_ADPCM) {
        const uint32_t extraSize = WaveReadU16(pSource + kWaveFormatExtraSize);
        if (bits != 4 || channels > 2 || extraSize < 4) return ACMERR_NOTPOSSIBLE;
        stream.coefficientCount = WaveReadU16(pSource + kWaveFormatCoefficientCount);
        stream.pCoefficients = pSource + kWaveFormatCoefficients;
        stream.framesPerBlock = AdpcmFrames(blockAlign, channels);
        if (stream.coefficientCount == 0 || 4 + 4 * stream.coefficientCount > extraSize ||
            blockAlign < kAdpcmHeaderPerChannel * channels ||
            WaveReadU16(pSource + kWaveFormatSamplesPerBlock) != stream.framesPerBlock)
            return ACMERR_NOTPOSSIBLE;
    } else {
        return ACMERR_NOTPOSSIBLE;
    }
    *ppStream = K_New<Stream>(stream);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(Stream* pStream, uint32_t flags) {
    if (!pStream) return MMSYSERR_INVALHANDLE;
    if (flags) return MMSYSERR_INVALFLAG;
    if (pStream->busy) return ACMERR_BUSY;
    K_Delete(pStream);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(Stream* pStream, StreamHeader* pHeader, uint32_t flags) {
    if (!pStream) return MMSYSERR_INVALHANDLE;
    if (flags) return MMSYSERR_INVALFLAG;
    if (!pHeader || (!pHeader->pbSrc && pHeader->cbSrcLength) ||
        (!pHeader->pbDst && pHeader->cbDstLength))
        return MMSYSERR_INVALPARAM;
    pHeader->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    pHeader->cbSrcLengthUsed = 0;
    pHeader->cbDstLengthUsed = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(Stream* pStream, StreamHeader* pHeader, uint32_t flags) {
    if (!pStream) return MMSYSERR_INVALHANDLE;
    if (flags) return MMSYSERR_INVALFLAG;
    if (!pHeader) return MMSYSERR_INVALPARAM;
    if (!(pHeader->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    if (pStream->busy) return ACMERR_BUSY;
    pHeader->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

// Whole blocks while both they and their output fit. Without block alignment a trailing part
// of a block follows, as far as it holds whole samples.
MMRESULT acmStreamConvert(Stream* pStream, StreamHeader* pHeader, uint32_t flags) {
    if (!pStream) return MMSYSERR_INVALHANDLE;
    if (flags &
        ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END))
        return MMSYSERR_INVALFLAG;
    if (!pHeader) return MMSYSERR_INVALPARAM;
    if (!(pHeader->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;

    const Stream& stream = *pStream;
    const uint32_t frameBytes = 2u * stream.channels;
    const uint32_t outputPerBlock = stream.framesPerBlock * frameBytes;
    uint32_t sourceUsed = 0;
    uint32_t destinationUsed = 0;
    auto decode = [&](uint32_t sourceBytes, uint32_t frames) {
        const uint8_t* pIn = pHeader->pbSrc + sourceUsed;
        uint8_t* pOut = pHeader->pbDst + destinationUsed;
        if (stream.formatTag == WAVE_FORMAT_PCM)
            std::memcpy(pOut, pIn, size_t(frames) * frameBytes);
        else if (!DecodeAdpcm(stream, pIn, frames, pOut))
            return false;
        sourceUsed += sourceBytes;
        destinationUsed += frames * frameBytes;
        return true;
    };

    while (pHeader->cbSrcLength - sourceUsed >= stream.blockAlign &&
           pHeader->cbDstLength - destinationUsed >= outputPerBlock) {
        if (!decode(stream.blockAlign, stream.framesPerBlock)) {
            pStream->failedAt = sourceUsed;
            return ACMERR_NOTPOSSIBLE;
        }
    }

    const uint32_t rest = pHeader->cbSrcLength - sourceUsed;
    if (!(flags & ACM_STREAMCONVERTF_BLOCKALIGN) && rest > 0 && rest < stream.blockAlign &&
        stream.formatTag == WAVE_FORMAT_ADPCM) {
        const uint32_t frames = AdpcmFrames(rest, stream.channels);
        if (frames && pHeader->cbDstLength - destinationUsed >= frames * frameBytes &&
            !decode(rest, frames)) {
            pStream->failedAt = sourceUsed;
            return ACMERR_NOTPOSSIBLE;
        }
    }
    pHeader->cbSrcLengthUsed = sourceUsed;
    pHeader->cbDstLengthUsed = destinationUsed;
    pHeader->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

} // namespace acm

namespace acm_errors {

using namespace acm;

bool IsOneOf(MMRESULT result, std::initializer_list<MMRESULT> codes) {
    for (MMRESULT code : codes)
        if (result == code) return true;
    return false;
}

} // namespace acm_errors

int AcmStream::Open(const uint8_t* pSourceFormat, const uint8_t* pDestinationFormat) {
    using namespace acm;
    Close();
    const MMRESULT result = acmStreamOpen(&m_pStream, pSourceFormat, pDestinationFormat, 0);
    if (result == MMSYSERR_NOERROR) {
        m_pSourceFormat = pSourceFormat;
        m_pDestinationFormat = pDestinationFormat;
        return 0;
    }
    m_pStream = nullptr;
    if (acm_errors::IsOneOf(result, {MMSYSERR_INVALHANDLE, MMSYSERR_NOMEM, MMSYSERR_INVALFLAG,
                                     MMSYSERR_INVALPARAM}))
        return 7;
    return result == ACMERR_NOTPOSSIBLE ? 6 : 2;
}

uint32_t AcmStream::GetFailedSourceOffset() const {
    return m_pStream ? m_pStream->failedAt : 0;
}

int AcmStream::Close() {
    using namespace acm;
    if (!m_pStream) return 0;
    const MMRESULT result = acmStreamClose(m_pStream, 0);
    if (result == MMSYSERR_NOERROR) {
        m_pStream = nullptr;
        m_pSourceFormat = nullptr;
        m_pDestinationFormat = nullptr;
        return 0;
    }
    return acm_errors::IsOneOf(result, {MMSYSERR_INVALHANDLE, MMSYSERR_INVALFLAG, ACMERR_BUSY}) ? 7
                                                                                                : 2;
}

int AcmStream::Convert(const uint8_t* pSource, uint32_t sourceBytes, uint8_t* pDestination,
                       uint32_t destinationRoom, uint32_t& produced, int last) {
    using namespace acm;
    produced = 0;
    StreamHeader header = {};
    header.pbSrc = pSource;
    header.cbSrcLength = sourceBytes;
    header.pbDst = pDestination;
    header.cbDstLength = destinationRoom;

    MMRESULT result = acmStreamPrepareHeader(m_pStream, &header, 0);
    if (result != MMSYSERR_NOERROR)
        return acm_errors::IsOneOf(result, {MMSYSERR_INVALHANDLE, MMSYSERR_NOMEM,
                                            MMSYSERR_INVALFLAG, MMSYSERR_INVALPARAM})
                   ? 7
                   : 2;

    result = acmStreamConvert(m_pStream, &header, last ? 0 : ACM_STREAMCONVERTF_BLOCKALIGN);
    if (result != MMSYSERR_NOERROR) {
        if (result != ACMERR_UNPREPARED) acmStreamUnprepareHeader(m_pStream, &header, 0);
        return acm_errors::IsOneOf(result,
                                   {MMSYSERR_INVALHANDLE, MMSYSERR_INVALFLAG, MMSYSERR_INVALPARAM,
                                    ACMERR_NOTPOSSIBLE, ACMERR_BUSY, ACMERR_UNPREPARED})
                   ? 7
                   : 2;
    }
    const uint32_t used = header.cbDstLengthUsed;

    result = acmStreamUnprepareHeader(m_pStream, &header, 0);
    if (result != MMSYSERR_NOERROR)
        return acm_errors::IsOneOf(result, {MMSYSERR_INVALHANDLE, MMSYSERR_INVALFLAG,
                                            MMSYSERR_INVALPARAM, ACMERR_BUSY, ACMERR_UNPREPARED})
                   ? 7
                   : 2;
    produced = used;
    return 0;
}
