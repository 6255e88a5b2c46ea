#pragma once
// One conversion stream from a voice's source format to the 16-bit PCM the voice plays. The
// conversions are our own stand-in for the system's audio codec manager: 16-bit PCM to the same
// PCM, and MS ADPCM (4-bit) to 16-bit PCM of the same rate and channel count. Anything else is
// "not possible". Owned by its voice, used under the sound lock. Results are the sound device's
// codes: 0 ok, 2 other codec failure, 6 conversion not possible, 7 bad handle, flag or parameter,
// no memory, busy or unprepared stream.
#include <cstdint>

namespace acm {
struct Stream;
}

class AcmStream {
public:
    AcmStream() = default;
    ~AcmStream() { Close(); }
    AcmStream(const AcmStream&) = delete;
    AcmStream& operator=(const AcmStream&) = delete;

    // Formats are stored WAVEFORMATEX records (WaveFormat.h) whose stated extra data can be read;
    // the stream keeps the pointers, so both records must outlive it.
    int Open(const uint8_t* pSourceFormat, const uint8_t* pDestinationFormat);
    int Close(); // 0 when nothing is open
    // Converts whole source blocks while they and their output fit; with last set, a trailing
    // part of a block is converted too (as far as its bytes hold whole samples). produced: the
    // destination bytes written (0 on failure).
    int Convert(const uint8_t* pSource, uint32_t sourceBytes, uint8_t* pDestination,
                uint32_t destinationRoom, uint32_t& produced, int last);

    int IsOpen() const { return m_pStream != nullptr; }
    // After a conversion refused its source (7): the offset, within that source, of the block
    // that could not be decoded.
    uint32_t GetFailedSourceOffset() const;
    const uint8_t* GetSourceFormat() const { return m_pSourceFormat; }
    const uint8_t* GetDestinationFormat() const { return m_pDestinationFormat; }

private:
    const uint8_t* m_pSourceFormat = nullptr;
    const uint8_t* m_pDestinationFormat = nullptr;
    acm::Stream* m_pStream = nullptr;
};
