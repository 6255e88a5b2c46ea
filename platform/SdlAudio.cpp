#include "platform/SdlAudio.h"

#include <SDL.h>

namespace platform {

namespace sdl_audio {

SDL_AudioDeviceID OpenDevice(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained) {
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
}

} // namespace sdl_audio

int SdlAudio::Open(AudioMixFunction mix, void* user, uint32_t framesPerCallback) {
    Close();
    if (!mix) return 0;
    m_Mix = mix;
    m_pUser = user;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        // No usable driver at all: the dummy driver always starts.
        if (SDL_AudioInit("dummy") != 0) return 0;
    }
    m_SubsystemStarted = 1;

    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = Uint16(framesPerCallback ? framesPerCallback : 1024);
    wanted.callback = &SdlAudio::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // Changes of format are refused (flags 0): SDL converts to the card for us.
    SDL_AudioDeviceID device = sdl_audio::OpenDevice(wanted, obtained);
    if (device == 0 && SDL_AudioInit("dummy") == 0)
        device = sdl_audio::OpenDevice(wanted, obtained);
    if (device == 0) {
        Close();
        return 0;
    }
    m_Device = device;
    SDL_PauseAudioDevice(device, 0);
    return 1;
}

void SdlAudio::Close() {
    if (m_Device != 0) {
        SDL_CloseAudioDevice(m_Device);
        m_Device = 0;
    }
    if (m_SubsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_SubsystemStarted = 0;
    }
}

const char* SdlAudio::GetDriverName() const {
    const char* name = m_Device != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

void SdlAudio::Callback(void* self, uint8_t* stream, int length) {
    SdlAudio* pAudio = static_cast<SdlAudio*>(self);
    const uint32_t frames = uint32_t(length) / 4;
    pAudio->m_Mix(pAudio->m_pUser, reinterpret_cast<int16_t*>(stream), frames);
}

} // namespace platform
