#pragma once
// Where the device's mixed sound goes: stereo 16-bit 44100 Hz, pulled through one mixing
// function. Three outputs: none (tests move the play cursors by hand), a WAV file (its owner
// renders into it, for listening and comparisons) and the sound card through SDL2 audio.
// The device opens and closes its output outside the sound lock.
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include <cstdint>

namespace platform {
class SdlAudio;
}

using SoundMixFunction = void (*)(void* user, int16_t* stereo, uint32_t frames);

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual int Open(SoundMixFunction mix, void* user) = 0; // 1 ok, 0 failed
    virtual void Close() = 0;
};

class NullSoundOutput : public SoundOutput {
public:
    int Open(SoundMixFunction, void*) override { return 1; }
    void Close() override {}
};

// Appends the mixed sound to a 16-bit stereo 44100 Hz WAV file; the RIFF and data sizes are
// brought up to date after every render, so the file is complete whenever it is read.
class FileSoundOutput : public SoundOutput {
public:
    explicit FileSoundOutput(const K_String& path) : m_Path(path) {}
    ~FileSoundOutput() override { Close(); }

    int Open(SoundMixFunction mix, void* user) override;
    void Close() override;
    int Render(uint32_t frames); // 1 when the frames were mixed and written
    uint32_t GetFramesWritten() const { return m_Frames; }

private:
    int WriteSizes();

    K_String m_Path;
    K_File m_File;
    SoundMixFunction m_Mix = nullptr;
    void* m_pUser = nullptr;
    uint32_t m_Frames = 0;
};

class SdlSoundOutput : public SoundOutput {
public:
    SdlSoundOutput();
    ~SdlSoundOutput() override;

    int Open(SoundMixFunction mix, void* user) override;
    void Close() override;
    const char* GetDriverName() const;

private:
    platform::SdlAudio* m_pAudio;
};
