// Script commands that give a level its presentation: cinematic text and titles, dialogue with
// speaker animations, music, sound events, weather and lightning, free-standing effects and the
// visual countdown. The speaker's order and animation, the weather, the strike's ability and the
// countdown are simulation; what is heard and drawn goes through ScriptPresentation.
#include "k_standard/K_Random.h"
#include "buildings/PlayerManager.h"
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptPresentation.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/Weather.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <cstring>

namespace kscriptpresent_internal {

// Checks and converts what a script asks for, then sends it to the presentation or to the
// simulation object that owns it, such as the weather, the ability manager or the script manager's
// countdown. Numbers that are not finite are mostly refused before they get that far, and times
// given in seconds become whole milliseconds where the receiver counts in them. Some sounds and
// lines are dropped while the script manager reports that a scene is being skipped. Effects are
// used through the handle that EffectPlay gives out, which the later effect commands take back.
int PresentFinite(float a) { return std::isfinite(a) ? 1 : 0; }

// Seconds as whole milliseconds; 0 when they do not fit (negative, too large, not a number).
int SecondsToMs(float seconds, uint32_t& ms) {
    // Worked out in double because a float cannot hold large millisecond counts exactly.
    const double v = double(seconds) * 1000.0;
    // The range must be tested before the cast, since converting a value that does not fit into an
    // unsigned integer is undefined in C++. On failure ms is left untouched.
    if (!std::isfinite(v) || v < 0.0 || v > 4294967295.0) return 0;
    // The fraction is cut off, not rounded: 1.5 seconds gives 1500, and 0.0005 seconds gives 0.
    ms = uint32_t(v);
    return 1;
}

// With no terrain the ground counts as height 0, so callers need no check of their own.
float PresentHeightAt(float x, float y) {
    return gWorldSeams.m_pTerrain ? gWorldSeams.m_pTerrain->GetHeight(x, y) : 0.0f;
}

} // namespace kscriptpresent_internal

using namespace kscriptpresent_internal;

// ---- Cinematic text and titles.

void RiziruScriptCommands::TextClear(int list) { GetScriptPresentation().TextClear(list); }

void RiziruScriptCommands::TextAddLine(int list, const K_String& text, uint32_t time) {
    GetScriptPresentation().TextAddLine(list, text, time);
}

void RiziruScriptCommands::TextSetAutoClear(int list, int on) { GetScriptPresentation().TextSetAutoClear(list, on); }

void RiziruScriptCommands::TextSetColor(int list, float red, float green, float blue, float alpha) {
    if (!PresentFinite(red) || !PresentFinite(green) || !PresentFinite(blue) || !PresentFinite(alpha))
        return Refuse();
    GetScriptPresentation().TextSetColor(list, K_Color(red, green, blue, alpha));
}

void RiziruScriptCommands::TextSetFade(int list, uint32_t fadeIn, uint32_t fadeOut) {
    GetScriptPresentation().TextSetFade(list, fadeIn, fadeOut);
}

// ---- Dialogue.

void RiziruScriptCommands::DialogueSetSpeech(int on) { GetScriptPresentation().DialogueSetSpeech(on ? 1 : 0); }

void RiziruScriptCommands::DialogueSetSubtitles(int on) { GetScriptPresentation().DialogueSetSubtitles(on ? 1 : 0); }

void RiziruScriptCommands::DialogueLoadActor(uint32_t actor, int load) {
    if (load) GetScriptPresentation().DialogueLoadActor(actor);
    else GetScriptPresentation().DialogueUnloadActor(actor);
}

void RiziruScriptCommands::DialoguePlayLine(uint32_t actor, uint32_t speaker, uint32_t line, uint32_t delay,
                                            int camera, uint32_t cameraUnit, float cameraSeconds, int wait,
                                            int animation, int variant) {
    // During a skip a line without a camera is dropped whole, including its animation and wait.
    // One with a camera goes on.
    if (!camera && gRiziruScriptManager.GetSkipState()) return;
    Unit* u = ResolveLiveUnit(speaker);
    // The camera unit only decides whether the camera moves at all; the lock itself goes to the
    // speaker.
    if (camera && ResolveUnit(cameraUnit)) {
        // This refusal leaves the whole command, so neither the animation nor the voice line is
        // started.
        if (!PresentFinite(cameraSeconds)) return Refuse();
        // The camera looks at the speaker, or lets go when the speaker is gone.
        GetScriptPresentation().CameraLockOn(u, cameraSeconds);
    }
    // A negative animation number means that the speaker keeps its present order while the line
    // plays.
    if (u && animation >= 0) {
        UnitOrder order;
        // The order is a plain local with unset fields; zeroing it keeps stray values out of those
        // not filled in below.
        std::memset(&order, 0, sizeof order);
        order.m_Type = UnitOrders_Animate;
        order.m_Commanded = 1;
        // The order comes before the animation, so that the unit is already in its animate order
        // when PlayAnimation is called.
        u->SetOrder(&order);
        u->PlayAnimation(animation, variant, 1);
        if (m_pInterface) m_pInterface->RegisterAnimationComplete(speaker);
    }
    const uint32_t length = GetScriptPresentation().DialoguePlayLine(actor, line, delay);
    // The view returns the line's length in milliseconds and the wait takes seconds, so 2500
    // becomes 2.5.
    if (wait) WaitSystemTime(float(double(length) * 0.001));
}

// ---- Music.

void RiziruScriptCommands::MusicEnable(int on) { GetScriptPresentation().MusicEnable(on ? 1 : 0); }

void RiziruScriptCommands::MusicSetAutoThemeSwitching(int on) {
    GetScriptPresentation().MusicSetAutoThemeSwitching(on ? 1 : 0);
}

void RiziruScriptCommands::MusicClearPlaylist() { GetScriptPresentation().MusicClearPlaylist(); }

void RiziruScriptCommands::MusicAddToPlaylist(int track) { GetScriptPresentation().MusicAddToPlaylist(track); }

void RiziruScriptCommands::SetMusicPlayList(int shuffle, const uint32_t tracks[10]) {
    ScriptPresentation& sound = GetScriptPresentation();
    sound.MusicClearPlaylist();
    // The first track is added as it is; the player's own track check refuses a bad one.
    sound.MusicAddToPlaylist(int(tracks[0]));
    // The value 0xFFFFFFFF marks an unused slot. It is skipped and does not end the list, so a
    // track in slot 4 is still added when slot 3 is empty.
    for (int i = 1; i < 10; ++i)
        if (tracks[i] != 0xFFFFFFFFu) sound.MusicAddToPlaylist(int(tracks[i]));
    sound.MusicSetShuffle(shuffle);
}

void RiziruScriptCommands::MusicChangeTheme(int theme, int atOnce) {
    GetScriptPresentation().MusicChangeTheme(theme, atOnce);
}

void RiziruScriptCommands::MusicPause(float seconds, int pause) {
    if (!PresentFinite(seconds)) return Refuse();
    if (pause) GetScriptPresentation().MusicPause(seconds);
    else GetScriptPresentation().MusicUnpause(seconds);
}

void RiziruScriptCommands::MusicSetVolume(float factor, float seconds) {
    if (!PresentFinite(factor) || !PresentFinite(seconds)) return Refuse();
    GetScriptPresentation().MusicSetPlayingVolume(factor, seconds);
}

// Corrects a bad factor where MusicSetVolume would refuse it: 1.5 becomes 1 and -0.2 becomes 0. A
// NaN fails the first comparison and so ends at 0 as well.
void RiziruScriptCommands::MusicSetThemeVolume(int theme, float factor) {
    // Not >= 0 (a NaN too) becomes 0; above 1 becomes 1.
    const float v = factor >= 0.0f ? (factor > 1.0f ? 1.0f : factor) : 0.0f;
    GetScriptPresentation().MusicSetThemeVolume(theme, v);
}

void RiziruScriptCommands::MusicPlayMusic(int track, int theme, float volume, float seconds) {
    if (!PresentFinite(volume) || !PresentFinite(seconds)) return Refuse();
    ScriptPresentation& sound = GetScriptPresentation();
    sound.MusicClearPlaylist();
    // The fade must come before the new track starts, or it would take that track down too. Both
    // use the same time, so the old music goes out as the new comes in.
    sound.MusicFadeOutAll(seconds);
    sound.MusicPlayTrack(track, theme, volume, seconds);
}

// ---- Sound.

uint32_t RiziruScriptCommands::SoundPlaySound(int event, float a, float b) {
    if (gRiziruScriptManager.GetSkipState()) return 0;
    return GetScriptPresentation().SoundPlayEvent(event, a, b);
}

void RiziruScriptCommands::SoundStopSound(uint32_t handle, float seconds) {
    if (!PresentFinite(seconds)) return Refuse();
    if (handle != 0) GetScriptPresentation().SoundStop(handle, seconds);
}

void RiziruScriptCommands::SoundStopAllSounds(float seconds) {
    if (!PresentFinite(seconds)) return Refuse();
    GetScriptPresentation().SoundStopAll(seconds);
}

// ---- Weather and lightning.

void RiziruScriptCommands::WeatherSetHumidity(uint32_t humidity) { gWeather.SetHumidity(float(humidity)); }

void RiziruScriptCommands::WeatherGetHumidity(uint32_t& out) {
    const float h = gWeather.m_Humidity;
    // A negative float cannot be converted to an unsigned number, so it becomes 0, and a NaN does
    // too. A humidity of 42.9 reads as 42.
    out = h > 0.0f ? uint32_t(h) : 0u;
}

void RiziruScriptCommands::WeatherSetHumidityRange(uint32_t h, int maximum) {
    if (!maximum) {
        gWeather.m_HumidityMin = h;
        return;
    }
    // The maximum is held at or above the minimum: with a minimum of 40, asking for 30 stores 40.
    // Set the minimum first when changing both.
    gWeather.m_HumidityMax = h < gWeather.m_HumidityMin ? gWeather.m_HumidityMin : h;
}

void RiziruScriptCommands::WeatherSetDesiredHumidity(uint32_t h, float seconds) {
    // Whole seconds: the fraction is dropped.
    if (!PresentFinite(seconds) || seconds < 0.0f || seconds >= 4294967.0f) return Refuse();
    // Stored before the target is set, so that the new interval is in place when SetTargetHumidity
    // runs.
    gWeather.m_TargetInterval = uint32_t(seconds) * 1000u;
    gWeather.SetTargetHumidity(h, 0);
}

void RiziruScriptCommands::WeatherFlashLightning() { gWeather.FlashLightning(0, nullptr); }

void RiziruScriptCommands::WeatherLightningStrike(float x, float y) {
    if (!PresentFinite(x) || !PresentFinite(y)) return Refuse();
    const K_Vector3 point(x, y, PresentHeightAt(x, y));
    // Drawn straight down from 30 above the ground: with the ground at 12 the bolt runs from 42 to
    // 12.
    GetScriptPresentation().AddLightningBolt(x, y, point.z + 30.0f, x, y, point.z);
    // The strike itself is an ability in the simulation, apart from the bolt drawn above. Creation
    // may give null, and then the picture and the flash still follow. The pointer is released once
    // it is active and is not used after that.
    if (gMagicAbilityManager.IsInitialised())
        if (MagicAbility* strike = gMagicAbilityManager.CreateAtPosition(kStrikeAbility, kStrikePlayer, point, -1)) {
            strike->SetActive(1);
            gMagicAbilityManager.Release(strike);
        }
    // The scorch mark is drawn only where this machine's player sees; its choice comes from the
    // general stream, which the game's sync does not count.
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    // A negative id means there is no local player, and the fog is then not asked.
    if (local >= 0 && gFOW.IsPointVisible(local, x, y))
        GetScriptPresentation().CreateScorchDecal(3 + gRand.NextInRange(0, 2), x, y);
    gWeather.FlashLightning(1, &point);
}

void RiziruScriptCommands::WeatherEnableWeather(int on) { gWeather.SetEnabled(on); }

// ---- Effects.

void RiziruScriptCommands::EffectPlay(uint32_t type, uint32_t& outEffect) {
    // Set before the type is checked, so a refused call still leaves the script a defined handle.
    outEffect = kNoHandle;
    if (type > 0x7FFFFFFFu) return Refuse();
    outEffect = GetScriptPresentation().EffectCreate(type);
}

void RiziruScriptCommands::EffectSetPositionVector(uint32_t effect, uint32_t vector) {
    // An effect handle above 0xFFFF is passed over without a refusal, while a bad vector number
    // below is refused. The other effect commands treat such handles the same way.
    if (effect > 0xFFFFu || !m_pInterface) return;
    if (vector >= m_pInterface->GetVectorCount()) return Refuse();
    float x, y, z;
    m_pInterface->GetVector(vector, x, y, z);
    GetScriptPresentation().EffectSetPosition(effect, x, y, z);
}

void RiziruScriptCommands::EffectSetPositionWaypoint(uint32_t effect, uint32_t waypoint) {
    if (effect > 0xFFFFu || !m_pInterface) return;
    if (waypoint >= m_pInterface->GetWaypointCount()) return Refuse();
    float x, y;
    m_pInterface->GetWaypoint(waypoint, x, y);
    // A waypoint gives only x and y, so the height is taken from the terrain there.
    GetScriptPresentation().EffectSetPosition(effect, x, y, PresentHeightAt(x, y));
}

void RiziruScriptCommands::EffectSetRotation(uint32_t effect, float degrees) {
    if (effect > 0xFFFFu) return;
    if (!PresentFinite(degrees)) return Refuse();
    GetScriptPresentation().EffectSetRotation(effect, degrees);
}

void RiziruScriptCommands::EffectMove(uint32_t effect, uint32_t fromVector, uint32_t toVector, float seconds) {
    if (effect > 0xFFFFu || !m_pInterface) return;
    uint32_t ms = 0;
    const uint32_t count = m_pInterface->GetVectorCount();
    // The two vector numbers are checked before either is read. The time is converted last, and ms
    // is used only when that succeeded; 0 seconds is accepted and gives 0.
    if (fromVector >= count || toVector >= count || !SecondsToMs(seconds, ms)) return Refuse();
    float from[3], to[3];
    m_pInterface->GetVector(fromVector, from[0], from[1], from[2]);
    m_pInterface->GetVector(toVector, to[0], to[1], to[2]);
    GetScriptPresentation().EffectMoveBetween(effect, from, to, ms);
}

void RiziruScriptCommands::EffectFollowUnit(uint32_t effect, uint32_t unit) {
    Unit* u = ResolveUnit(unit);
    // The unit may be gone by the time the script asks, so a null is ignored and not refused.
    if (effect > 0xFFFFu || !u) return;
    GetScriptPresentation().EffectAttachToUnit(effect, u);
}

void RiziruScriptCommands::EffectKillEffect(uint32_t effect) {
    if (effect <= 0xFFFFu) GetScriptPresentation().EffectStopEmitting(effect);
}

// ---- The visual countdown.

void RiziruScriptCommands::TimerStartVisualCountdown(float seconds, const K_String* pText, uint32_t textId) {
    uint32_t ms = 0;
    // Written as a negated comparison so that a NaN is caught too. Zero, negative and NaN times do
    // nothing here, while infinity gets past and is refused below.
    if (!(seconds > 0.0f)) return;
    if (!SecondsToMs(seconds, ms)) return Refuse();
    // A text given directly wins; the text number is used only when the pointer is null.
    if (pText) gRiziruScriptManager.StartCountdown(ms, *pText);
    else gRiziruScriptManager.StartCountdownTip(ms, textId);
}

void RiziruScriptCommands::TimerKillVisualCountdown() { gRiziruScriptManager.StopCountdown(); }

void RiziruScriptCommands::TimerPauseVisualCountdown(int pause) {
    if (pause) gRiziruScriptManager.PauseCountdown();
    else gRiziruScriptManager.UnpauseCountdown();
}

void RiziruScriptCommands::TimerSetVisualCountdownLength(float seconds) {
    uint32_t ms = 0;
    // Here a time that is not above zero, a NaN included, ends the countdown, unlike in
    // TimerStartVisualCountdown, where it is ignored.
    if (!(seconds > 0.0f)) return gRiziruScriptManager.StopCountdown();
    if (!SecondsToMs(seconds, ms)) return Refuse();
    gRiziruScriptManager.SetCountdownRemaining(ms);
}

float RiziruScriptCommands::TimerGetVisualCountdownLength() {
    return float(gRiziruScriptManager.GetCountdownRemaining()) / 1000.0f;
}

void RiziruScriptCommands::TimerAddVisualCountdownLength(float seconds, int subtract) {
    const int state = gRiziruScriptManager.GetCountdownState();
    // In other states there is no time to change, so the call is dropped without a refusal.
    if (state != 1 && state != 2) return;
    // The sign comes from both arguments: 5 with subtract gives -5000, and -5 with subtract gives
    // +5000.
    const double d = double(seconds) * 1000.0 * (subtract ? -1.0 : 1.0);
    if (!std::isfinite(d)) return Refuse();
    const uint32_t remaining = gRiziruScriptManager.GetCountdownRemaining();
    if (subtract && remaining == 0) return;
    // The countdown never wraps: a change that would leave less than nothing stops it.
    const double left = double(remaining) + d;
    if (left < 0.0) return gRiziruScriptManager.StopCountdown();
    // A sum too large for the counter is held at its highest value, since the cast would not be
    // defined for it.
    gRiziruScriptManager.SetCountdownRemaining(left > 4294967295.0 ? 0xFFFFFFFFu : uint32_t(left));
}
