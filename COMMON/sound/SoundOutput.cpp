/*
 * Delivers mixed sound to a WAV file or to the sound card. For the file, Open writes a header with
 * an empty data chunk; each Render then pulls frames from the mixing function in chunks, appends
 * them and patches the two sizes in the header. Render fails before a successful Open and after
 * Close. The sound-card class hands the mixing function to the SDL audio object it owns.
 */
#include "sound/SoundOutput.h"

#include "k_standard/K_Memory.h"
#include "platform/SdlAudio.h"
#include "sound/SoundMixer.h"

namespace sound_output {

// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header; Open must fill exactly
// this many.
constexpr uint32_t kHeaderSize = 44;
constexpr uint32_t kFrameBytes = 4;
constexpr uint32_t kRenderChunk = 1024;
// The data chunk's size must stay a 32-bit count.
constexpr uint32_t kMaxFrames = (0xFFFFFFFFu - kHeaderSize) / kFrameBytes;

void Put16(uint8_t*& p, uint32_t value) {
    *p++ = uint8_t(value);
    *p++ = uint8_t(value >> 8);
}

void Put32(uint8_t*& p, uint32_t value) {
    Put16(p, value & 0xFFFF);
    Put16(p, value >> 16);
}

void PutId(uint8_t*& p, const char* id) {
    for (int i = 0; i < 4; ++i) *p++ = uint8_t(id[i]);
}

} // namespace sound_output

int FileSoundOutput::Open(SoundMixFunction mix, void* user) {
    using namespace sound_output;
    Close();
    if (!mix || !m_File.Create(m_Path.GetWide()) || !m_File.CanWrite()) {
        m_File.Close();
        return 0;
    }
    m_Mix = mix;
    m_pUser = user;
    m_Frames = 0;
    uint8_t header[kHeaderSize];
    uint8_t* p = header;
    PutId(p, "RIFF");
    Put32(p, kHeaderSize - 8);
    PutId(p, "WAVE");
    PutId(p, "fmt ");
    Put32(p, 16);
    Put16(p, 1);
    Put16(p, SoundMixer::kOutputChannels);
    Put32(p, SoundMixer::kOutputRate);
    Put32(p, SoundMixer::kOutputRate * kFrameBytes);
    Put16(p, kFrameBytes);
    Put16(p, 16);
    PutId(p, "data");
    Put32(p, 0);
    if (!m_File.Write(header, 1, kHeaderSize)) {
        Close();
        return 0;
    }
    return 1;
}

// m_Frames is kept, so GetFramesWritten still answers after closing.
void FileSoundOutput::Close() {
    m_File.Close();
    m_Mix = nullptr;
    m_pUser = nullptr;
}

int FileSoundOutput::Render(uint32_t frames) {
    using namespace sound_output;
    // m_Frames never exceeds kMaxFrames, so this subtraction cannot wrap, while adding the two
    // counts could.
    if (!m_Mix || !m_File.IsOpen() || frames > kMaxFrames - m_Frames) return 0;
    int16_t samples[kRenderChunk * 2];
    uint8_t bytes[kRenderChunk * kFrameBytes];
    while (frames > 0) {
        const uint32_t chunk = frames < kRenderChunk ? frames : kRenderChunk;
        m_Mix(m_pUser, samples, chunk);
        uint8_t* p = bytes;
        for (uint32_t i = 0; i < chunk * 2; ++i) Put16(p, uint16_t(samples[i]));
        // WriteSizes leaves the file position inside the header, hence the seek. m_Frames grows
        // only after a successful write, so a later render overwrites a failed chunk.
        if (!m_File.Seek(int64_t(kHeaderSize) + int64_t(m_Frames) * kFrameBytes) ||
            !m_File.Write(bytes, 1, chunk * kFrameBytes))
            return 0;
        m_Frames += chunk;
        frames -= chunk;
    }
    return WriteSizes();
}

int FileSoundOutput::WriteSizes() {
    using namespace sound_output;
    const uint32_t dataBytes = m_Frames * kFrameBytes;
    uint8_t size[4];
    uint8_t* p = size;
    // The RIFF size excludes the file's first 8 bytes: 1024 frames give 4096 data bytes and a RIFF
    // size of 4132.
    Put32(p, kHeaderSize - 8 + dataBytes);
    if (!m_File.Seek(4) || !m_File.Write(size, 1, 4)) return 0;
    p = size;
    Put32(p, dataBytes);
    return m_File.Seek(kHeaderSize - 4) && m_File.Write(size, 1, 4, 1);
}

SdlSoundOutput::SdlSoundOutput() : m_pAudio(K_New<platform::SdlAudio>()) {}

SdlSoundOutput::~SdlSoundOutput() {
    K_Delete(m_pAudio);
}

int SdlSoundOutput::Open(SoundMixFunction mix, void* user) {
    // 1024 frames (23 ms) per callback: well inside the rings' 139 ms at the 40 ms refill.
    return m_pAudio->Open(mix, user, 1024);
}

void SdlSoundOutput::Close() {
    m_pAudio->Close();
}

const char* SdlSoundOutput::GetDriverName() const {
    return m_pAudio->GetDriverName();
}
