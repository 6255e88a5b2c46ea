/*
 * Wraps SDL's clipboard calls, turning their results into 1 or 0 and returning 0 while SDL's video
 * subsystem is not running.
 */
#include "platform/Clipboard.h"

#include <SDL.h>

namespace platform {

int SetClipboardText(const char* utf8) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    return SDL_SetClipboardText(utf8 ? utf8 : "") == 0;
}

int GetClipboardText(std::string* out) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return 0;
    char* text = SDL_GetClipboardText();
    if (!text) return 0;
    // Empty text counts as none; SDL's copy is freed either way.
    const int any = text[0] != 0;
    if (any) *out = text;
    SDL_free(text);
    return any;
}

} // namespace platform
