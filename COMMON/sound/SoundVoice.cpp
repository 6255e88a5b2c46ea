/*
 * Streams one sound at a time from a wave source through a decoder into a ring that the sound
 * buffer plays round and round. Open derives the byte figures from the format record, Seek may
 * then move the starting point, and each Update starts a ready request, refills a playing one and
 * steps its fade. Refill measures progress by the play cursor and hands the free room to
 * DecodeAndWrite, LoopWrap or WriteSilence. m_Written and m_Played are running byte counts within
 * the sound, while m_WriteCursor and m_LastPlayCursor are places in the ring. An ending passes
 * through StopNow, which leaves the voice finished until the next Update frees it.
 */
#include "sound/SoundVoice.h"

#include <cmath>
#include <cstring>

namespace sound_voice {

// 10^(v / 3986.3137): 12 dB for every halving of a linear volume. Worked in single precision:
// in double, 3986.3137 x log10(0.5) lies just above -1200 and would truncate to -1199.
constexpr float kDecibelScale = 3986.3137f;

struct DestinationFormats {
    uint8_t mono[kWaveFormatExSize];
    uint8_t mono22[kWaveFormatExSize];
    uint8_t stereo[kWaveFormatExSize];
    DestinationFormats() {
        WaveMakePcm16Format(mono, 1, 44100);
        WaveMakePcm16Format(mono22, 1, 22050);
        WaveMakePcm16Format(stereo, 2, 44100);
    }
};

// Built on the first call and kept for the life of the program, so the pointer a voice keeps in
// m_pDestinationFormat stays valid.
const DestinationFormats& Destinations() {
    static const DestinationFormats formats;
    return formats;
}

// Compares in double before the cast, because casting an out-of-range value or an infinity to
// int32_t is undefined.
int32_t Clamp(double value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : int32_t(value);
}

} // namespace sound_voice

// Both outputs are filled in even for a group out of range, so callers must go by the return
// value.
int SoundVoice::GetGroupFormat(int group, uint32_t& channels, uint32_t& samplesPerSec) {
    channels = group == SOUNDGROUP_STEREO ? 2 : 1;
    samplesPerSec = group == SOUNDGROUP_MONO22 ? 22050 : 44100;
    return group >= SOUNDGROUP_MONO && group <= SOUNDGROUP_MONO22 ? 0 : 1;
}

int32_t SoundVoice::ConvertVolume(float volume) {
    // Written as a negated test so that NaN lands on the minimum together with zero and negative
    // volumes.
    if (!(volume > 0.0f)) return SoundBuffer::kVolumeMin;
    if (volume >= 1.0f) return 0;
    // A volume of 0.1 gives about -3986.3, which is cut towards zero to -3986.
    const float product = sound_voice::kDecibelScale * std::log10(volume);
    return sound_voice::Clamp(std::trunc(double(product)), SoundBuffer::kVolumeMin, 0);
}

// The sign says which side is favoured and the size how far the other one is lowered: 0.5 gives
// 1200 and -0.5 gives -1200. The two ends return early because the logarithm of 0 is minus
// infinity.
int32_t SoundVoice::ConvertPan(float pan) {
    if (pan <= -1.0f) return SoundBuffer::kPanLeft;
    if (pan >= 1.0f) return SoundBuffer::kPanRight;
    const float product = pan < 0.0f ? sound_voice::kDecibelScale * std::log10(1.0f + pan)
                                     : -sound_voice::kDecibelScale * std::log10(1.0f - pan);
    return sound_voice::Clamp(std::trunc(double(product)), SoundBuffer::kPanLeft,
                              SoundBuffer::kPanRight);
}

int SoundVoice::SetGroup(int group, SoundVoiceShared* pShared) {
    m_Group = group;
    m_pShared = pShared;
    Reset();
    m_Handle = 0;
    m_State = SOUNDVOICE_FREE;
    uint32_t channels = 0, samplesPerSec = 0;
    if (GetGroupFormat(group, channels, samplesPerSec) != 0) return 0;
    return m_Buffer.Create(channels, samplesPerSec) == 0 ? 0 : 2;
}

// Leaves the handle, state, group, shared pointer and ring alone; callers set the state
// themselves, and StopNow relies on its finished state surviving this call.
void SoundVoice::Reset() {
    CloseSource();
    m_Name.Clear();
    m_pArchive = nullptr;
    m_pData = nullptr;
    m_Size = 0;
    m_pFinishedCallback = nullptr;
    m_UserValue = 0;
    m_Priority = 0;
    m_Pan = 0.0f;
    m_Volume = 1.0f;
    m_Loop = 0;
    m_PauseTime = 0;
    m_Ready = 0;
    m_pDestinationFormat = nullptr;
    m_SourceBlockSize = m_DecodedBytesPerBlock = m_DataSize = m_TotalDecodedBytes = 0;
    m_ExpansionRatio = m_DecodedBytesPerFrame = m_SamplesPerBlock = m_ExactBytesPerBlock = 0;
    m_BlockCount = m_TotalFrames = 0;
    m_RingSize = kRingSize;
    m_EndReached = 0;
    m_EndPosition = 0;
    m_Written = m_Played = 0;
    m_LastPlayCursor = m_WriteCursor = 0;
    ClearFade();
    m_Started = 0;
    m_SourceFailed = 0;
}

// The streaming figures come from the file's format record. Besides the formats the decoder
// refuses, the ring's byte accounting needs 16-bit output at the group's own rate and channel
// count (a source of another rate or channel count would be played at the wrong speed), and one
// decoded block must fit the ring; every product is checked against 32 bits.
int SoundVoice::Open() {
    const int opened = m_Name.IsEmpty() ? m_Reader.OpenMemory(m_pData, m_Size)
                                        : m_Reader.OpenFile(m_Name, m_pArchive);
    // Nothing to undo here, since the reader closes itself when an open fails.
    if (opened != 0) return opened;

    const uint8_t* pFormat = m_Reader.GetFormat();
    const uint16_t tag = WaveReadU16(pFormat + kWaveFormatTag);
    const uint32_t channels = WaveReadU16(pFormat + kWaveFormatChannels);
    const uint32_t samplesPerSec = WaveReadU32(pFormat + kWaveFormatSamplesPerSec);
    const uint32_t blockAlign = WaveReadU16(pFormat + kWaveFormatBlockAlign);
    const uint32_t bits = WaveReadU16(pFormat + kWaveFormatBitsPerSample);
    // Stays 0 for a format that neither branch accepts, which the check below turns into a
    // refusal.
    uint32_t bytesPerSample = 0;
    if (tag == WAVE_FORMAT_PCM && bits == 16) {
        bytesPerSample = bits / 8;
        m_ExpansionRatio = 1;
        m_SamplesPerBlock = 1;
    } else if (tag == WAVE_FORMAT_ADPCM && bits == 4) {
        // Counts decoded bytes: a 4-bit sample comes out as 16 bits, so 8 / 4 gives 2, and the
        // data grows fourfold.
        bytesPerSample = 8 / bits;
        m_ExpansionRatio = 4;
        m_SamplesPerBlock = m_Reader.GetSamplesPerBlock();
    }
    uint32_t groupChannels = 0, groupRate = 0;
    // A voice outside the groups has no ring to match, so a rate or channel count that differs
    // from the groups' is no reason to refuse it.
    const int grouped = GetGroupFormat(m_Group, groupChannels, groupRate) == 0;
    if (bytesPerSample == 0 || channels == 0 || channels > 2 || samplesPerSec == 0 ||
        blockAlign == 0 || m_SamplesPerBlock == 0 ||
        (grouped && (channels != groupChannels || samplesPerSec != groupRate))) {
        m_Reader.Close();
        return 6;
    }

    m_SourceBlockSize = blockAlign;
    m_DataSize = m_Reader.GetDataSize();
    m_DecodedBytesPerFrame = bytesPerSample * channels;
    // Two sizes for one decoded block. A mono ADPCM block of 1024 bytes holding 2036 samples has
    // an upper bound of 4 x 1024 = 4096 bytes but decodes to 2 x 2036 = 4072. Refill plans room
    // with the first, Seek counts position with the second; for 16-bit PCM they are equal.
    const uint64_t upperBound = uint64_t(m_ExpansionRatio) * blockAlign;
    const uint64_t exact = uint64_t(m_DecodedBytesPerFrame) * m_SamplesPerBlock;
    // An incomplete block at the end of the data is not counted in the length.
    m_BlockCount = m_DataSize / blockAlign;
    uint64_t total = exact * m_BlockCount;
    uint64_t frames = uint64_t(m_SamplesPerBlock) * m_BlockCount;
    // The fact count can only shorten the sound, cutting the padding of the last block. Ten blocks
    // of 2036 samples hold 20360 frames; a count of 20000 makes the mono total 40000 bytes instead
    // of 40720. A count larger than the data is ignored.
    if (m_Reader.GetFactSize() != 0 &&
        uint64_t(m_Reader.GetFactCount()) * m_DecodedBytesPerFrame < total) {
        total = uint64_t(m_Reader.GetFactCount()) * m_DecodedBytesPerFrame;
        frames = m_Reader.GetFactCount();
    }
    if (upperBound > m_RingSize || exact > m_RingSize || total > 0xFFFFFFFFu) {
        m_Reader.Close();
        return 6;
    }
    m_DecodedBytesPerBlock = uint32_t(upperBound);
    m_ExactBytesPerBlock = uint32_t(exact);
    m_TotalDecodedBytes = uint32_t(total);
    m_TotalFrames = uint32_t(frames);
    m_EndReached = 0;
    m_EndPosition = 0;
    m_Written = m_Played = 0;
    m_LastPlayCursor = m_WriteCursor = 0;
    return 0;
}

// Reports 1 and 0 seconds until Open has succeeded, and also for a sound without a single whole
// frame.
int SoundVoice::GetLength(float& seconds) const {
    seconds = 0.0f;
    const uint8_t* pFormat = m_Reader.GetFormat();
    if (m_TotalFrames == 0 || !pFormat) return 1;
    seconds = float(m_TotalFrames) / float(WaveReadU32(pFormat + kWaveFormatSamplesPerSec));
    return 0;
}

// Meant for the time between Open and the start: it leaves m_WriteCursor where Open put it, and
// Start plays from the beginning of the ring. The negated comparison also refuses NaN.
int SoundVoice::Seek(float offset) {
    const uint8_t* pFormat = m_Reader.GetFormat();
    if (!pFormat || m_SamplesPerBlock == 0 || !(offset >= 0.0f)) return 1;
    const double frames =
        std::trunc(double(WaveReadU32(pFormat + kWaveFormatSamplesPerSec)) * double(offset));
    // Keeps the cast below within 32 bits, and catches an infinite offset too.
    if (frames >= 4294967296.0) return 1;
    // Rounds down to a block start, since an ADPCM block can only be decoded from its header. One
    // second at 44100 Hz with 2036 samples per block gives block 21, which is frame 42756, or
    // about 0.97 seconds.
    const uint32_t blocks = uint32_t(frames) / m_SamplesPerBlock;
    const uint64_t sourceOffset = uint64_t(blocks) * m_SourceBlockSize;
    if (sourceOffset >= m_DataSize) return 1;
    const int result = m_Reader.SeekData(uint32_t(sourceOffset));
    if (result != 0) return result;
    m_LastPlayCursor = 0;
    // Equal counts mean nothing is waiting to be played, so the first refill sees the whole ring
    // as free.
    m_Written = m_Played = int64_t(blocks) * m_ExactBytesPerBlock;
    return 0;
}

int SoundVoice::Update() {
    int result = 0;
    switch (m_State) {
    // A finished voice keeps its handle until this tick, then becomes free for another request.
    case SOUNDVOICE_FINISHED:
        m_Handle = 0;
        m_State = SOUNDVOICE_FREE;
        return 0;
    case SOUNDVOICE_FREE:
        return 0;
    case SOUNDVOICE_REQUESTED:
        if (!m_Ready) return 0;
        result = Start();
        if (result != 0) {
            // Copied first because Reset wipes both. The voice is already free when the callback
            // runs, and its members are not touched afterwards.
            const SoundFinishedCallback pCallback = m_pFinishedCallback;
            const uintptr_t userValue = m_UserValue;
            Reset();
            m_Handle = 0;
            m_State = SOUNDVOICE_FREE;
            if (pCallback) pCallback(userValue);
            return result;
        }
        break;
    case SOUNDVOICE_PLAYING:
        result = Refill();
        break;
    default:
        break;
    }
    // Tested after the switch because Start may just have made the voice playing, and Refill may
    // just have ended it.
    if (m_State == SOUNDVOICE_PLAYING && m_Fading) FadeStep();
    return result;
}

int SoundVoice::Start() {
    const uint8_t* pFormat = m_Reader.GetFormat();
    if (!pFormat) return 1;
    const sound_voice::DestinationFormats& formats = sound_voice::Destinations();
    if (WaveReadU16(pFormat + kWaveFormatChannels) < 2)
        m_pDestinationFormat = m_Group == SOUNDGROUP_MONO22 ? formats.mono22 : formats.mono;
    else
        m_pDestinationFormat = formats.stereo;
    int result = m_Decoder.Open(pFormat, m_pDestinationFormat);
    // Has to be reported while the reader is still open, as closing it drops the name and offset
    // that the report uses.
    if (result == 6) m_Reader.RefuseFormat();
    if (result == 0) {
        if (m_Fading) {
            result = ApplyFactor(0.0f);
            // A fade-in counts from the real start, not from the request.
            m_FadeStart = Now();
        } else {
            result = ApplyFactor(1.0f);
        }
    }
    // Matches the zero cursors left by Open; the ring is filled before Play so that old contents
    // are not heard.
    if (result == 0 && m_Buffer.SetCurrentPosition(0) != 0) result = 2;
    if (result == 0) result = Refill();
    if (result == 0 && m_Buffer.Play(1) != 0) result = 2;
    if (result != 0) {
        CloseSource();
        return result;
    }
    m_State = SOUNDVOICE_PLAYING;
    m_Started = 1;
    return 0;
}

int SoundVoice::Refill() {
    uint32_t cursor = 0;
    // A block size of 0 means that Open has not succeeded, and it would be a divisor below.
    if (m_DecodedBytesPerBlock == 0 || m_Buffer.GetCurrentPosition(cursor) != 0) {
        FailSource();
        return 2;
    }
    // Adds the distance played since the last tick, across the ring's end if need be: in a ring of
    // 65536 bytes, going from 60000 to 500 is 5536 + 500 = 6036. Ticks must come more often than
    // once per turn of the ring, because a full turn cannot be seen from the cursor.
    m_Played += cursor >= m_LastPlayCursor ? cursor - m_LastPlayCursor
                                           : m_RingSize - m_LastPlayCursor + cursor;
    if (m_EndReached && !m_Loop && m_Played >= int64_t(m_EndPosition)) {
        // StopNow resets every streaming figure, so the method must return without storing the
        // cursor.
        StopNow();
        return 0;
    }

    int result = 0;
    // A looping sound shorter than what the ring has room for is joined to itself as often as
    // the room allows, so a short loop never leaves stale bytes in front of the play cursor.
    for (uint32_t pass = 0; pass <= m_RingSize / m_DecodedBytesPerBlock; ++pass) {
        // Bytes written but not yet played. It goes negative when a late tick let the play cursor
        // overtake the writing, and the whole ring then counts as free.
        int64_t ahead = m_Written - m_Played;
        ahead = ahead < 0 ? 0 : ahead > m_RingSize ? m_RingSize : ahead;
        // Whole blocks only. With 40000 bytes ahead in a ring of 65536, the 25536 free bytes hold
        // six blocks of 4096, so 24576 is wanted, or 6144 source bytes at a ratio of 4.
        const uint32_t want =
            (m_RingSize - uint32_t(ahead)) / m_DecodedBytesPerBlock * m_DecodedBytesPerBlock;
        uint32_t sourceBytes = want / m_ExpansionRatio;
        if (!m_SourceFailed) {
            const uint32_t consumed = m_Reader.GetConsumed();
            // Reaching the end exactly counts as the end. On later ticks of a sound that does not
            // loop, the remainder is 0 and only silence follows.
            if (uint64_t(consumed) + sourceBytes >= m_DataSize) {
                m_EndReached = 1;
                m_EndPosition = m_TotalDecodedBytes;
                sourceBytes = m_DataSize - consumed;
            }
        } else {
            // The reader is closed after a failure; FailSource has already set the end and
            // switched looping off, so only silence is added.
            sourceBytes = 0;
        }

        if (m_EndReached && m_Loop) {
            // Without room for the tail and at least one block of the beginning, the tail waits
            // for a later tick, so that both can go out as one piece.
            if (want - sourceBytes * m_ExpansionRatio < m_DecodedBytesPerBlock) break;
            result = LoopWrap(want);
            if (result != 0) break;
            m_EndReached = 0;
            m_EndPosition = 0;
            // Both counts move back by one length, which leaves the distance between them
            // unchanged. With a length of 40000, written 50000 and played 30000 become 10000 and
            // -10000.
            m_Written -= m_TotalDecodedBytes;
            m_Played -= m_TotalDecodedBytes;
            continue;
        }
        if (m_EndReached) {
            // Covers the room that the last source bytes will not use, so old sound is not
            // replayed before a tick notices the end. With 40000 ahead in a ring of 65536 and 2048
            // source bytes at a ratio of 4, it is 65536 - 8192 - 40000 = 17344.
            const int64_t silence =
                int64_t(m_RingSize) - int64_t(sourceBytes) * m_ExpansionRatio - ahead;
            if (want > 0 && sourceBytes > 0) result = DecodeAndWrite(sourceBytes, want);
            if (result == 0 && silence > 0) result = WriteSilence(uint32_t(silence));
        } else if (want > 0) {
            result = DecodeAndWrite(sourceBytes, want);
        }
        break;
    }
    m_LastPlayCursor = cursor;
    return result;
}

// Data in memory is handed out in place, while file data is read into the scratch buffer. Either
// way the reader's consumed count moves on by n, and null means the bytes could not be had.
const uint8_t* SoundVoice::TakeSource(uint32_t n, uint8_t* pScratch) {
    if (m_Reader.GetSourceKind() == WaveFile::kMemory) return m_Reader.Take(n);
    if (n > SoundVoiceShared::kScratchSize || m_Reader.Read(pScratch, n) != 0) return nullptr;
    return pScratch;
}

int SoundVoice::DecodeAndWrite(uint32_t sourceBytes, uint32_t want) {
    const uint8_t* pSource = TakeSource(sourceBytes, m_pShared->m_ReadScratch);
    if (!pSource) {
        FailSource();
        return 5;
    }
    uint32_t produced = 0;
    int result = m_Decoder.Convert(pSource, sourceBytes, m_pShared->m_DecodeScratch, want, produced,
                                   m_EndReached);
    // The consumed count already includes this piece, so its size is taken off to find where it
    // began. This must come before FailSource, which closes the reader.
    if (result == 7)
        m_Reader.RefuseBlock(m_Reader.GetConsumed() - sourceBytes +
                             m_Decoder.GetFailedSourceOffset());
    if (result == 0 && produced > 0) result = WriteRing(m_pShared->m_DecodeScratch, produced);
    if (result != 0) FailSource();
    return result;
}

// Does not fail the source itself; DecodeAndWrite and LoopWrap do that for it.
int SoundVoice::WriteRing(const uint8_t* pBytes, uint32_t n) {
    uint8_t* pPart1 = nullptr;
    uint8_t* pPart2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    if (m_Buffer.Lock(m_WriteCursor, n, pPart1, size1, pPart2, size2, 0) != 0) return 1;
    // The locked range may come in two parts at the ring's end: 8192 bytes at 60000 in a ring of
    // 65536 split into 5536 and 2656.
    std::memcpy(pPart1, pBytes, size1);
    if (pPart2) std::memcpy(pPart2, pBytes + size1, size2);
    if (m_Buffer.Unlock() != 0) return 1;
    m_Written += n;
    m_WriteCursor = (m_WriteCursor + n) % m_RingSize;
    return 0;
}

int SoundVoice::WriteSilence(uint32_t n) {
    uint8_t* pPart1 = nullptr;
    uint8_t* pPart2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    if (m_Buffer.Lock(m_WriteCursor, n, pPart1, size1, pPart2, size2, 0) != 0) {
        FailSource();
        return 1;
    }
    std::memset(pPart1, 0, size1);
    if (pPart2) std::memset(pPart2, 0, size2);
    // Silence counts as written too, so the next refill does not take its room for free.
    m_Written += size1 + size2;
    m_WriteCursor = (m_WriteCursor + size1 + size2) % m_RingSize;
    m_Buffer.Unlock();
    return 0;
}

// The tail of the data, cut so that the loop point falls exactly on the sound's length, then the
// start of the data again, written as one piece.
int SoundVoice::LoopWrap(uint32_t want) {
    const uint32_t tail = m_DataSize - m_Reader.GetConsumed();
    // Refill calls this only when there is room for a block beyond the tail, so the subtraction
    // for the head cannot go below 0.
    const uint32_t totalSource = want / m_ExpansionRatio;
    uint8_t* pOut = m_pShared->m_LoopScratch;
    int result = 0;
    uint32_t tailOut = 0;
    if (tail > 0) {
        const uint8_t* pTail = TakeSource(tail, m_pShared->m_LoopReadScratch);
        result = pTail ? m_Decoder.Convert(pTail, tail, pOut, want, tailOut, 1) : 5;
        if (result == 7)
            m_Reader.RefuseBlock(m_Reader.GetConsumed() - tail + m_Decoder.GetFailedSourceOffset());
    }
    if (result == 0) {
        // Drops decoded padding past the stated length. With 36648 bytes written of 40000, a last
        // block of 4072 is cut to 3352.
        if (m_Written + tailOut > int64_t(m_TotalDecodedBytes))
            tailOut = m_Written < int64_t(m_TotalDecodedBytes)
                          ? uint32_t(int64_t(m_TotalDecodedBytes) - m_Written)
                          : 0;
        // Comes after the tail has been taken, because it sets the consumed count back to 0 for
        // the new pass.
        result = m_Reader.Rewind();
    }
    uint32_t headOut = 0;
    if (result == 0) {
        // Whole blocks, and never past the data: a sound shorter than the room is joined to
        // itself again on the next pass.
        uint32_t head = (totalSource - tail) / m_SourceBlockSize * m_SourceBlockSize;
        if (head > m_DataSize) head = m_DataSize;
        if (head > 0) {
            // The read scratch can be reused, as the tail is already decoded. The head is decoded
            // right behind the trimmed tail, over whatever was cut off.
            const uint8_t* pHead = TakeSource(head, m_pShared->m_LoopReadScratch);
            result =
                pHead ? m_Decoder.Convert(pHead, head, pOut + tailOut, want - tailOut, headOut, 1)
                      : 5;
            if (result == 7)
                m_Reader.RefuseBlock(m_Reader.GetConsumed() - head +
                                     m_Decoder.GetFailedSourceOffset());
        }
    }
    if (result == 0 && tailOut + headOut > 0) result = WriteRing(pOut, tailOut + headOut);
    if (result != 0) FailSource();
    return result;
}

uint64_t SoundVoice::Now() {
    return m_pShared ? m_pShared->m_Clock.GetTime() : 0;
}

// Clamped because a fade can be past its duration before FadeStep gets to end it. Fading from 1 to
// 0 over 2 seconds gives 0.75 after 500 ms.
float SoundVoice::GetCurrentFactor() {
    if (!m_Fading) return 1.0f;
    if (!(m_FadeDuration > 0.0f)) return m_FadeTo;
    const float elapsed = float(Now() - m_FadeStart) / 1000.0f;
    const float factor = m_FadeFrom + (elapsed / m_FadeDuration) * (m_FadeTo - m_FadeFrom);
    return factor < 0.0f ? 0.0f : factor > 1.0f ? 1.0f : factor;
}

// Replaces a running fade. Callers must set their follow-up flag after this call, since it clears
// all three.
void SoundVoice::StartFade(float from, float to, float duration) {
    m_Fading = 1;
    m_FadeStart = Now();
    m_FadeDuration = duration;
    m_FadeFrom = from;
    m_FadeTo = to;
    m_StopAfterFade = m_PauseAfterFade = m_SetVolumeAfterFade = 0;
}

void SoundVoice::ClearFade() {
    m_Fading = 0;
    m_FadeStart = 0;
    m_FadeDuration = m_FadeFrom = m_FadeTo = 0.0f;
    m_StopAfterFade = m_PauseAfterFade = m_SetVolumeAfterFade = 0;
    m_PendingVolume = 0.0f;
}

void SoundVoice::FadeStep() {
    const float elapsed = float(Now() - m_FadeStart) / 1000.0f;
    if (elapsed > m_FadeDuration) {
        // Copied out before ClearFade wipes them; the fade has to be over before its follow-up
        // acts.
        const int stop = m_StopAfterFade;
        const int pause = m_PauseAfterFade;
        const int setVolume = m_SetVolumeAfterFade;
        const float pending = m_PendingVolume;
        ClearFade();
        if (stop) {
            StopNow();
            return;
        }
        if (pause) PauseNow();
        if (setVolume) m_Volume = pending;
        // The factor returns to 1 after a pause has been asked for or the pending volume taken
        // over, so m_Volume alone carries the level again.
        ApplyFactor(1.0f);
        return;
    }
    float factor = m_FadeFrom + (m_FadeTo - m_FadeFrom) * elapsed / m_FadeDuration;
    factor = factor < 0.0f ? 0.0f : factor > 1.0f ? 1.0f : factor;
    ApplyFactor(factor);
}

int SoundVoice::Stop(float fade) {
    // Fades do not advance while a voice is paused, so a paused voice is stopped at once.
    if (fade > 0.0f && m_State != SOUNDVOICE_PAUSED) {
        StartFade(GetCurrentFactor(), 0.0f, fade);
        m_StopAfterFade = 1;
        return 0;
    }
    StopNow();
    return 0;
}

void SoundVoice::StopNow() {
    m_Buffer.Stop();
    m_State = SOUNDVOICE_FINISHED;
    const SoundFinishedCallback pCallback = m_pFinishedCallback;
    const uintptr_t userValue = m_UserValue;
    // The request is forgotten before the callback runs, so the callback cannot come twice.
    Reset();
    if (pCallback) pCallback(userValue);
}

int SoundVoice::Pause(float fade) {
    if (fade > 0.0f) {
        StartFade(GetCurrentFactor(), 0.0f, fade);
        m_PauseAfterFade = 1;
        return 0;
    }
    return PauseNow();
}

// Keeps the source, the counts and the ring contents, so Resume can continue from the same place.
// If the buffer refuses to stop, the state is unchanged.
int SoundVoice::PauseNow() {
    if (m_Buffer.Stop() != 0) return 2;
    m_PauseTime = Now();
    m_State = SOUNDVOICE_PAUSED;
    return 0;
}

int SoundVoice::Resume(float fade) {
    if (m_State != SOUNDVOICE_PAUSED) return 0;
    const uint64_t pausedFor = Now() - m_PauseTime;
    int moved = 0;
    // A voice paused before its start has nothing in the ring and goes back to being a request;
    // Start then restarts the clock of its fade.
    if (m_Started) {
        if (m_Buffer.Play(1) != 0) return 2;
        if (m_Fading) {
            // Moves the fade past the pause: begun at 1000, paused at 1500 and resumed at 4500, it
            // now begins at 4000 and is still 500 ms in. This fade goes on in place of the one
            // asked for.
            m_FadeStart += pausedFor;
            moved = 1;
        }
        m_State = SOUNDVOICE_PLAYING;
    } else {
        m_State = SOUNDVOICE_REQUESTED;
    }
    if (!moved && fade > 0.0f) StartFade(0.0f, 1.0f, fade);
    m_PauseTime = 0;
    return 0;
}

int SoundVoice::SetVolume(float volume, float fade) {
    if (fade > 0.0f) {
        const float current = m_Volume * GetCurrentFactor();
        // The factor stays within 0 to 1, so the two directions differ. From 0.8 down to 0.2,
        // m_Volume stays and the factor falls to 0.25, with 0.2 stored at the end. From 0.2 up to
        // 0.8, m_Volume becomes 0.8 at once and the factor rises from 0.25.
        if (current > volume) {
            StartFade(1.0f, volume / current, fade);
            m_SetVolumeAfterFade = 1;
            m_PendingVolume = volume;
        } else {
            m_Volume = volume;
            StartFade(volume > 0.0f ? current / volume : 0.0f, 1.0f, fade);
        }
        return 0;
    }
    // During a fade an immediate change is ignored, and the call still returns 0.
    if (m_Fading) return 0;
    m_Volume = volume;
    const float master = m_pShared ? m_pShared->m_MasterVolume : 1.0f;
    return m_Buffer.SetVolume(ConvertVolume(volume * master)) == 0 ? 0 : 2;
}

int SoundVoice::SetPan(float pan) {
    m_Pan = pan;
    return m_Buffer.SetPan(ConvertPan(pan)) == 0 ? 0 : 2;
}

int SoundVoice::GetPosition(float& seconds) const {
    seconds = 0.0f;
    const uint8_t* pFormat = m_Reader.GetFormat();
    if (m_Played >= int64_t(m_TotalDecodedBytes) || !pFormat || m_DecodedBytesPerFrame == 0)
        return 1;
    // Below 0 while the cursor is still in a pass before the loop point last written.
    int64_t played = m_Played;
    // The remainder keeps the sign of a negative count, hence the added length: with 40000 in
    // total, -10000 becomes 30000.
    if (played < 0)
        played = m_TotalDecodedBytes
                     ? (played % m_TotalDecodedBytes + m_TotalDecodedBytes) % m_TotalDecodedBytes
                     : 0;
    seconds = float(uint64_t(played) / m_DecodedBytesPerFrame) /
              float(WaveReadU32(pFormat + kWaveFormatSamplesPerSec));
    return 0;
}

int SoundVoice::ApplyFactor(float factor) {
    const float master = m_pShared ? m_pShared->m_MasterVolume : 1.0f;
    return m_Buffer.SetVolume(ConvertVolume(master * m_Volume * factor)) == 0 ? 0 : 2;
}

void SoundVoice::CloseSource() {
    m_Decoder.Close();
    m_Reader.Close();
}

// Lets the voice play out what the ring already holds: the end is set to the bytes written so far,
// and with looping off Refill stops the voice there, which also runs the finished callback.
void SoundVoice::FailSource() {
    CloseSource();
    m_SourceFailed = 1;
    m_EndReached = 1;
    m_EndPosition = m_Written > 0 ? uint32_t(m_Written) : 0;
    m_Loop = 0;
}
