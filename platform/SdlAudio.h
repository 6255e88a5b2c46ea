#pragma once
// The sound card through SDL2 audio: stereo 16-bit 44100 Hz, filled by a mixing function on
// SDL's audio thread. When no device opens (no sound server, a headless machine) SDL's dummy
// driver takes its place, so the rest of the engine runs the same either way.
#include <cstdint>

namespace platform {

using AudioMixFunction = void (*)(void* user, int16_t* stereo, uint32_t frames);

class SdlAudio {
public:
    SdlAudio() = default;
    ~SdlAudio() { Close(); }
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // 1 when a device (a real one or the dummy driver's) runs and calls mix; 0 otherwise.
    int Open(AudioMixFunction mix, void* user, uint32_t framesPerCallback);
    // Stops the callbacks and waits for a running one to end; call it without holding any lock
    // the mixing function takes.
    void Close();
    int IsOpen() const { return m_Device != 0; }
    const char* GetDriverName() const; // "" when closed

private:
    static void Callback(void* self, uint8_t* stream, int length);

    uint32_t m_Device = 0;
    int m_SubsystemStarted = 0;
    AudioMixFunction m_Mix = nullptr;
    void* m_pUser = nullptr;
};

} // namespace platform
