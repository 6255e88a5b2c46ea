#include "platform/SdlAudio.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace platform {

namespace sdl_audio {

// ALSA writes each failure of its device search to stderr itself (a machine without a sound
// card gets a screenful); its messages are caught here instead, and the first one kept as the
// reason the game gives once for running silent.
std::string g_FirstAlsaMessage;

extern "C" void CatchAlsaMessage(const char*, int, const char*, int, const char* format, ...) {
    if (!g_FirstAlsaMessage.empty() || !format) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_FirstAlsaMessage = text;
}

void CatchAlsaMessages() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    static void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!library) return;
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(CatchAlsaMessage);
}

// Said once per run, on stderr: no device opened and the game goes on without sound.
void SaySilent(const char* why) {
    static bool said = false;
    if (said) return;
    said = true;
    std::string reason = why && *why ? why : "no sound device";
    if (!g_FirstAlsaMessage.empty()) reason += " (ALSA: " + g_FirstAlsaMessage + ")";
    std::fprintf(stderr, "Sound: no sound device could be opened: %s. The game runs silent.\n", reason.c_str());
    std::fflush(stderr);
}

SDL_AudioDeviceID OpenDevice(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained) {
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
}

} // namespace sdl_audio

int SdlAudio::Open(AudioMixFunction mix, void* user, uint32_t framesPerCallback) {
    Close();
    if (!mix) return 0;
    m_Mix = mix;
    m_pUser = user;
    sdl_audio::CatchAlsaMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        // No usable driver at all: the dummy driver always starts.
        const std::string why = SDL_GetError();
        if (SDL_AudioInit("dummy") != 0) return 0;
        sdl_audio::SaySilent(why.c_str());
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
    if (device == 0) {
        const std::string why = SDL_GetError();
        if (SDL_AudioInit("dummy") == 0) device = sdl_audio::OpenDevice(wanted, obtained);
        if (device != 0) sdl_audio::SaySilent(why.c_str());
    }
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
