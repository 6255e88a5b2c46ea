// The cinematic text, dialogue, music, sound, weather, effect and countdown members of the
// script interface: each forwards to the interface's command object and does nothing (reads 0)
// before Init or after a clear.
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"
#include "script/ScriptPresentation.h"

#ifndef KSCRIPT_FORWARD
// The do/while (0) makes the expansion one statement, so a use followed by a semicolon also fits
// under an unbraced if/else. The arguments stand inside the guarded call, so they are not
// evaluated when m_pCommands is null: put no needed side effect in them.
#define KSCRIPT_FORWARD(call) \
    do {                      \
        if (m_pCommands) m_pCommands->call; \
    } while (0)
#endif

namespace kscriptpresentiface_internal {
// The Text and Title members call the same Text* functions of the command object and differ in
// this first argument. A member that passes the wrong selector still compiles but changes the
// other list.
constexpr int kText = ScriptPresentation::kTextLists;
constexpr int kTitle = ScriptPresentation::kTitleList;
} // namespace kscriptpresentiface_internal

using namespace kscriptpresentiface_internal;
using RSIP = RiziruScriptInterface;

void RSIP::CinematicTextClear() { KSCRIPT_FORWARD(TextClear(kText)); }
void RSIP::CinematicTextAddLine(const K_String& t, unsigned int time) { KSCRIPT_FORWARD(TextAddLine(kText, t, time)); }
// on is passed through as the script gave it, not reduced to 0 or 1, so any reading of other
// values is left to the command object.
void RSIP::CinematicTextSetAutoClear(int on) { KSCRIPT_FORWARD(TextSetAutoClear(kText, on)); }
void RSIP::CinematicTextSetColor(float r, float g, float b, float a) { KSCRIPT_FORWARD(TextSetColor(kText, r, g, b, a)); }
void RSIP::CinematicTextSetFade(unsigned int in, unsigned int out) { KSCRIPT_FORWARD(TextSetFade(kText, in, out)); }
void RSIP::CinematicTitleClear() { KSCRIPT_FORWARD(TextClear(kTitle)); }
void RSIP::CinematicTitleAddLine(const K_String& t, unsigned int time) { KSCRIPT_FORWARD(TextAddLine(kTitle, t, time)); }
void RSIP::CinematicTitleSetAutoClear(int on) { KSCRIPT_FORWARD(TextSetAutoClear(kTitle, on)); }
void RSIP::CinematicTitleSetColor(float r, float g, float b, float a) { KSCRIPT_FORWARD(TextSetColor(kTitle, r, g, b, a)); }
void RSIP::CinematicTitleSetFade(unsigned int in, unsigned int out) { KSCRIPT_FORWARD(TextSetFade(kTitle, in, out)); }

void RSIP::DialogueInit() {}
void RSIP::DialogueKill() {}
// Enable and disable pairs share one command that takes a flag, 1 for enable and 0 for disable.
// The music switches below follow the same pattern.
void RSIP::DialogueEnableSpeech() { KSCRIPT_FORWARD(DialogueSetSpeech(1)); }
void RSIP::DialogueDisableSpeech() { KSCRIPT_FORWARD(DialogueSetSpeech(0)); }
void RSIP::DialogueEnableSubtitles() { KSCRIPT_FORWARD(DialogueSetSubtitles(1)); }
void RSIP::DialogueDisableSubtitles() { KSCRIPT_FORWARD(DialogueSetSubtitles(0)); }
// Loading and unloading are one command; the trailing 1 loads and the 0 in DialogueUnloadActor
// unloads.
void RSIP::DialogueLoadActor(unsigned int actor) { KSCRIPT_FORWARD(DialogueLoadActor(actor, 1)); }
void RSIP::DialogueUnloadActor(unsigned int actor) { KSCRIPT_FORWARD(DialogueLoadActor(actor, 0)); }
// The form without a camera. Both overloads end in the same ten-argument command, so a change to
// its parameter list has to be made in both.
void RSIP::DialoguePlayLine(unsigned int actor, unsigned int speaker, unsigned int line, unsigned int delay,
                            int wait, int animation, int variant) {
    // The 0 after delay marks the call as having no camera; 0xFFFFFFFF and 0.0f merely fill the
    // camera unit and seconds so that wait, animation and variant keep their positions.
    KSCRIPT_FORWARD(DialoguePlayLine(actor, speaker, line, delay, 0, 0xFFFFFFFFu, 0.0f, wait, animation, variant));
}
// The camera form: cameraUnit and cameraSeconds sit between delay and wait here too, and the flag
// becomes 1 so that the command can tell a real unit from the filler of the other overload.
void RSIP::DialoguePlayLine(unsigned int actor, unsigned int speaker, unsigned int line, unsigned int delay,
                            unsigned int cameraUnit, float cameraSeconds, int wait, int animation,
                            int variant) {
    KSCRIPT_FORWARD(DialoguePlayLine(actor, speaker, line, delay, 1, cameraUnit, cameraSeconds, wait,
                                     animation, variant));
}

void RSIP::MusicStartMusic() { KSCRIPT_FORWARD(MusicEnable(1)); }
void RSIP::MusicStopMusic() { KSCRIPT_FORWARD(MusicEnable(0)); }
void RSIP::MusicEnableAutoThemeSwitching() { KSCRIPT_FORWARD(MusicSetAutoThemeSwitching(1)); }
void RSIP::MusicDisableAutoThemeSwitching() { KSCRIPT_FORWARD(MusicSetAutoThemeSwitching(0)); }
void RSIP::MusicClearPlaylist() { KSCRIPT_FORWARD(MusicClearPlaylist()); }
void RSIP::MusicAddToPlaylist(int track) { KSCRIPT_FORWARD(MusicAddToPlaylist(track)); }
// Collects the ten separate arguments into one array in the order given, so t1 is tracks[0] and
// t10 is tracks[9]. No count goes with it and no slot is filtered here, so the command gets ten
// entries whatever they hold.
void RSIP::SetMusicPlayList(int shuffle, unsigned int t1, unsigned int t2, unsigned int t3, unsigned int t4,
                            unsigned int t5, unsigned int t6, unsigned int t7, unsigned int t8,
                            unsigned int t9, unsigned int t10) {
    // This array lives on the stack until the member returns; a command that needs the tracks
    // later has to copy them.
    const uint32_t tracks[10] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10};
    KSCRIPT_FORWARD(SetMusicPlayList(shuffle, tracks));
}
void RSIP::MusicChangeTheme(int theme, int atOnce) { KSCRIPT_FORWARD(MusicChangeTheme(theme, atOnce)); }
// The flag follows the seconds here: MusicPauseMusic(2.0f) arrives as MusicPause(2.0f, 1), and
// unpausing with the same time as MusicPause(2.0f, 0).
void RSIP::MusicPauseMusic(float s) { KSCRIPT_FORWARD(MusicPause(s, 1)); }
void RSIP::MusicUnpauseMusic(float s) { KSCRIPT_FORWARD(MusicPause(s, 0)); }
void RSIP::MusicSetVolume(float factor, float s) { KSCRIPT_FORWARD(MusicSetVolume(factor, s)); }
void RSIP::MusicSetThemeVolume(int theme, float factor) { KSCRIPT_FORWARD(MusicSetThemeVolume(theme, factor)); }
void RSIP::MusicPlayMusic(int track, int theme, float volume, float s) {
    KSCRIPT_FORWARD(MusicPlayMusic(track, theme, volume, s));
}

// Written out instead of using the macro, which is a statement and cannot yield a value. Without a
// command object the handle is 0.
unsigned int RSIP::SoundPlaySound(int event, float a, float b) {
    return m_pCommands ? m_pCommands->SoundPlaySound(event, a, b) : 0u;
}
void RSIP::SoundStopSound(unsigned int handle, float s) { KSCRIPT_FORWARD(SoundStopSound(handle, s)); }
void RSIP::SoundStopAllSounds(float s) { KSCRIPT_FORWARD(SoundStopAllSounds(s)); }

void RSIP::WeatherSetHumidity(unsigned int h) { KSCRIPT_FORWARD(WeatherSetHumidity(h)); }
// The result comes back through out, which this member does not set itself: with no command object
// the caller's variable keeps its old value.
void RSIP::WeatherGetHumidity(unsigned int& out) { KSCRIPT_FORWARD(WeatherGetHumidity(out)); }
// Both limits go through one command; the second argument picks the end of the range, 0 for the
// minimum and 1 for the maximum.
void RSIP::WeatherSetMinHumidity(unsigned int h) { KSCRIPT_FORWARD(WeatherSetHumidityRange(h, 0)); }
void RSIP::WeatherSetMaxHumidity(unsigned int h) { KSCRIPT_FORWARD(WeatherSetHumidityRange(h, 1)); }
void RSIP::WeatherSetDesiredHumidity(unsigned int h, float s) { KSCRIPT_FORWARD(WeatherSetDesiredHumidity(h, s)); }
void RSIP::WeatherFlashLightning() { KSCRIPT_FORWARD(WeatherFlashLightning()); }
void RSIP::WeatherLightningStrike(float x, float y) { KSCRIPT_FORWARD(WeatherLightningStrike(x, y)); }
void RSIP::WeatherEnableWeather(int on) { KSCRIPT_FORWARD(WeatherEnableWeather(on)); }

void RSIP::EffectPlay(unsigned int type, unsigned int& outEffect) {
    // Set before the forward, because the macro may skip the call: the script then still gets a
    // defined value, 0xFFFF, instead of whatever its variable held.
    outEffect = 0xFFFFu;
    KSCRIPT_FORWARD(EffectPlay(type, outEffect));
}
void RSIP::EffectSetPositionVector(unsigned int e, unsigned int v) { KSCRIPT_FORWARD(EffectSetPositionVector(e, v)); }
void RSIP::EffectSetPositionWaypoint(unsigned int e, unsigned int w) { KSCRIPT_FORWARD(EffectSetPositionWaypoint(e, w)); }
void RSIP::EffectSetRotation(unsigned int e, float degrees) { KSCRIPT_FORWARD(EffectSetRotation(e, degrees)); }
void RSIP::EffectMove(unsigned int e, unsigned int from, unsigned int to, float s) {
    KSCRIPT_FORWARD(EffectMove(e, from, to, s));
}
void RSIP::EffectFollowUnit(unsigned int e, unsigned int unit) { KSCRIPT_FORWARD(EffectFollowUnit(e, unit)); }
void RSIP::EffectKillEffect(unsigned int e) { KSCRIPT_FORWARD(EffectKillEffect(e)); }

// Text given directly: the command receives the string's address and a text id of 0. The pointer
// is never null here, which is what sets this form apart from the next one.
void RSIP::TimerStartVisualCountdown(float s, K_String& text) {
    KSCRIPT_FORWARD(TimerStartVisualCountdown(s, &text, 0));
}
// Text given by id: the null pointer says that no string came along, so an id of 0 passed here is
// still distinct from the string form.
void RSIP::TimerStartVisualCountdown(float s, unsigned int textId) {
    KSCRIPT_FORWARD(TimerStartVisualCountdown(s, nullptr, textId));
}
void RSIP::TimerKillVisualCountdown() { KSCRIPT_FORWARD(TimerKillVisualCountdown()); }
void RSIP::TimerPauseVisualCountdown() { KSCRIPT_FORWARD(TimerPauseVisualCountdown(1)); }
void RSIP::TimerUnpauseVisualCountdown() { KSCRIPT_FORWARD(TimerPauseVisualCountdown(0)); }
void RSIP::TimerSetVisualCountdownLength(float s) { KSCRIPT_FORWARD(TimerSetVisualCountdownLength(s)); }
// Returns a value, so it tests m_pCommands itself; 0.0f stands for no command object as well as
// for a length of zero.
float RSIP::TimerGetVisualCountdownLength() {
    return m_pCommands ? m_pCommands->TimerGetVisualCountdownLength() : 0.0f;
}
// Adding and subtracting share a command, and the direction is in the flag, not in the sign:
// subtracting 5 seconds arrives as (5.0f, 1), adding them as (5.0f, 0).
void RSIP::TimerAddVisualCountdownLength(float s) { KSCRIPT_FORWARD(TimerAddVisualCountdownLength(s, 0)); }
void RSIP::TimerSubtractVisualCountdownLength(float s) { KSCRIPT_FORWARD(TimerAddVisualCountdownLength(s, 1)); }
