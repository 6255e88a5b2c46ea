/*
 * Picks which track plays next and in which theme, and hands it to the sound system as a streamed
 * voice. Update is the regular driver: it carries out a waiting theme change, then starts the next
 * playlist entry when no slot is in use. Every play goes through PlayTrack, which claims one of
 * the two slots; the finished callback gives the slot back, so a fading track still counts as
 * playing. Readers of the slots copy them under the sound lock and call the device after letting
 * it go. SetRows and SetAllowed must come before Start, which uses both.
 */
#include "audio/Music.h"

#include "audio/AudioSeams.h"
#include "audio/SoundRows.h"
#include "k_standard/K_Archive.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_Time.h"
#include "savegame/MusicSavedRecord.h"
#include "sound/SoundSystem.h"
#include "sound/SoundVoice.h"
#include "world/GameGlobals.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace music_internal {

// Belongs to the main thread, except m_Slots, which the device's callback also writes and which
// therefore needs the sound lock.
struct MusicState {
    int m_Allowed = 0;
    int m_Started = 0;
    int m_Enabled = 1;
    float m_Volume = 1.0f;
    // The volume to return to after a mute. While muted, SetVolume writes here and m_Volume stays
    // 0.
    float m_Remembered = 1.0f;
    int m_Muted = 0;
    int m_CurrentTheme = 2;
    // -1 when no theme change waits.
    int m_PendingTheme = -1;
    uint32_t m_LastThemeChange = 0;
    Music::Slot m_Slots[Music::kSlotCount];
    K_String m_TrackNames[Music::kTrackCount];
    K_String m_ThemeNames[Music::kThemeCount];
    float m_ThemeFactors[Music::kThemeCount] = {1.0f, 1.0f, 0.75f};
    // Track numbers in playing order; the first m_PlaylistCount entries count.
    int m_Playlist[Music::kTrackCount] = {};
    // Indexed by track number, not by playlist position. It keeps duplicates out and is what
    // Reshuffle draws from.
    int m_InPlaylist[Music::kTrackCount] = {};
    int m_Shuffle = 0;
    int m_PlaylistCount = 0;
    // An index into m_Playlist for NextTrack, but PlayStepped moves it as a track number, so
    // NextTrack checks it against the count before use.
    int m_Position = 0;
    K_ArchiveNode* m_pArchive = nullptr;
    K_ArchiveNode* m_pSecondArchive = nullptr;
    const SoundRows* m_pRows = nullptr;
};

MusicState& Tunes() {
    // Built on the first call, so no other static initialiser can reach it before it is
    // constructed.
    static MusicState state;
    return state;
}

bool ValidTrack(int track) {
    return track >= 0 && track < Music::kTrackCount;
}

bool ValidTheme(int theme) {
    return theme >= 0 && theme < Music::kThemeCount;
}

void ClearSlot(Music::Slot& slot) {
    slot = Music::Slot();
}

// Device thread, sound lock held.
void OnTrackFinished(uintptr_t value) {
    // The value is the slot index that PlayTrack gave the device; the bound keeps other values off
    // the array.
    if (value < uintptr_t(Music::kSlotCount)) ClearSlot(Tunes().m_Slots[value]);
}

// A copy of the slots taken under the sound lock.
void ReadSlots(Music::Slot (&slots)[Music::kSlotCount]) {
    SoundSystem::Lock();
    for (int i = 0; i < Music::kSlotCount; ++i) slots[i] = Tunes().m_Slots[i];
    SoundSystem::Unlock();
}

int CanPlay() {
    // A volume of 0 also stops new plays, so Update leaves the playlist where it stands until
    // there is something to hear.
    const MusicState& g = Tunes();
    return g.m_Allowed && g.m_Started && g.m_Enabled && !g.m_Muted && g.m_Volume > 0.0f;
}

void Reshuffle() {
    MusicState& g = Tunes();
    // Draws tracks one at a time from those flagged in m_InPlaylist and writes them as the new
    // order, so the old order has no influence.
    int remaining[Music::kTrackCount];
    int left = 0;
    for (int t = 0; t < Music::kTrackCount; ++t)
        if (g.m_InPlaylist[t]) remaining[left++] = t;
    int count = 0;
    while (left > 0 && count < Music::kTrackCount) {
        // The range below 100 is cut into equal steps, one per remaining track. With 3 left the
        // step is 33: a draw of 0 to 33 takes the first, 34 to 66 the second, 67 to 99 the third.
        // With 24 left the step is 4 and the thresholds end at 96, so 97 to 99 fall to the last
        // track, which chosen holds from the start.
        const int r = int(gRand.NextBelow(100));
        const int step = 100 / left;
        int chosen = left - 1;
        int threshold = step;
        for (int i = 0; i < left; ++i, threshold += step) {
            if (threshold >= r) {
                chosen = i;
                break;
            }
        }
        g.m_Playlist[count++] = remaining[chosen];
        // Closing the gap takes the drawn track out of the list, so it comes up once per round.
        for (int i = chosen; i + 1 < left; ++i) remaining[i] = remaining[i + 1];
        --left;
    }
    g.m_PlaylistCount = count;
    g.m_Position = 0;
}

int NextTrack() {
    MusicState& g = Tunes();
    if (g.m_PlaylistCount <= 0) return -1;
    if (g.m_Shuffle) {
        // In shuffle the position is that of the entry last played, so it moves before the read;
        // at the end of the order a new one is drawn and begins at 0. Played in order, the
        // position is that of the next entry and moves after the read.
        if (++g.m_Position >= g.m_PlaylistCount) Reshuffle();
        return g.m_PlaylistCount > 0 ? g.m_Playlist[g.m_Position] : -1;
    }
    // A track number left by PlayStepped can lie beyond the count: with 5 entries, position 17
    // starts again at 0.
    if (g.m_Position < 0 || g.m_Position >= g.m_PlaylistCount) g.m_Position = 0;
    const int track = g.m_Playlist[g.m_Position];
    if (++g.m_Position >= g.m_PlaylistCount) g.m_Position = 0;
    return track;
}

float Limit01(float value) {
    // Written as a negation so that NaN also becomes 0.
    if (!(value >= 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Steps the position as a track number until a track in the playlist; then plays it.
int PlayStepped(int direction, int& track, int& theme) {
    MusicState& g = Tunes();
    track = -1;
    theme = -1;
    if (!g.m_Allowed) return 1;
    int playingTrack = -1, playingTheme = -1;
    uint32_t handle = 0;
    // A zero handle asks for any playing track. Stepping needs one, because the new track takes
    // over its theme.
    if (Music::FindPlaying(playingTrack, playingTheme, handle) != 0) return 1;
    int position = g.m_Position;
    int found = -1;
    for (int n = 0; n < Music::kTrackCount && found < 0; ++n) {
        // Adding the track count keeps a step back in range: from 0 it gives (0 - 1 + 24) % 24 =
        // 23. The 24th step is back at the start, so a playlist of one track finds that same track
        // again.
        position = (position + direction + Music::kTrackCount) % Music::kTrackCount;
        g.m_Position = position;
        if (g.m_InPlaylist[position]) found = position;
    }
    if (found < 0) return 1;
    // The outgoing track keeps its slot until its fade ends, and the new one needs the other slot.
    Music::FadeOutAll(1.0f);
    track = found;
    theme = playingTheme;
    return Music::PlayTrack(found, playingTheme, nullptr, 1.0f, 0.0f);
}

} // namespace music_internal

using music_internal::MusicState;
using music_internal::Tunes;

void Music::SetRows(const SoundRows* pRows) {
    Tunes().m_pRows = pRows;
}

void Music::SetAllowed(int allowed) {
    Tunes().m_Allowed = allowed;
}

// Returns 0 without starting when music is not allowed; IsStarted tells the two cases apart.
int Music::Start() {
    MusicState& g = Tunes();
    if (!g.m_Allowed) return 0;
    if (!SoundSystem::IsStarted()) return 12;
    if (g.m_Started) return 16;
    for (Slot& slot : g.m_Slots) music_internal::ClearSlot(slot);
    for (int t = 0; t < kThemeCount; ++t) {
        // A missing row leaves an empty name and does not fail the start.
        const Data_Themes* pRow = g.m_pRows ? g.m_pRows->FindTheme(t) : nullptr;
        g.m_ThemeNames[t] = pRow ? pRow->m_Name : K_String();
    }
    g.m_ThemeFactors[0] = g.m_ThemeFactors[1] = 1.0f;
    g.m_ThemeFactors[2] = 0.75f;
    g.m_CurrentTheme = 2;
    g.m_PendingTheme = -1;
    g.m_pArchive = K_ArchiveRegistry::Open(u"Sound\\Music.V2E", 1, 0);
    g.m_pSecondArchive = K_ArchiveRegistry::Open(u"Sound\\Music2.V2E", 1, 0);
    // The second archive's tracks are found before the first's own.
    if (K_Archive* pMusic = K_ArchiveRegistry::GetArchive(g.m_pArchive))
        pMusic->OpenOverlay(u"Sound\\Music2.V2E");
    for (int t = 0; t < kTrackCount; ++t) {
        const Data_Music* pRow = g.m_pRows ? g.m_pRows->FindTrack(t) : nullptr;
        g.m_TrackNames[t] = pRow ? pRow->m_Name : K_String();
        // Until a playlist is built, each track is in it once, in number order.
        g.m_Playlist[t] = t;
        g.m_InPlaylist[t] = 1;
    }
    g.m_PlaylistCount = kTrackCount;
    g.m_Position = 0;
    g.m_Started = 1;
    g.m_Muted = 0;
    g.m_Volume = g.m_Remembered = 1.0f;
    float volume = 1.0f;
    // The volume is restored before the mute, because SetMute keeps the current volume as the
    // remembered one: a stored 0.6 with mute on ends as volume 0 and remembered 0.6.
    if (K_RegistryReadFloat(K_String("MusicVolume"), volume))
        SetVolume(music_internal::Limit01(volume), 0.0f);
    int mute = 0;
    if (K_RegistryReadDword(K_String("MusicMute"), mute)) SetMute(mute);
    g.m_Shuffle = 0;
    // The first waiting theme change counts its 10 seconds from here.
    g.m_LastThemeChange = K_GetTickCount();
    return 0;
}

int Music::Shutdown(float fade) {
    MusicState& g = Tunes();
    if (!g.m_Started) return 0;
    // A negative, infinite or NaN fade becomes an immediate stop.
    fade = std::isfinite(fade) && fade > 0.0f ? fade : 0.0f;
    FadeOutAll(fade);
    if (fade > 0.0f) {
        // A device that stopped ticking never ends the fade: past it and a second more the
        // tracks are stopped at once.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(int64_t(fade * 1000.0f) + 1000);
        // The callback clears the slots as the tracks end, so polling them shows when the fade is
        // over. A 2-second fade waits at most about 2000 + 1000 ms.
        while (IsPlaying() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FadeOutAll(0.0f);
    SoundSystem::Lock();
    for (Slot& slot : g.m_Slots) music_internal::ClearSlot(slot);
    SoundSystem::Unlock();
    g.m_Volume = 0.0f;
    for (K_String& name : g.m_TrackNames) name.Clear();
    for (K_String& name : g.m_ThemeNames) name.Clear();
    for (int& flag : g.m_InPlaylist) flag = 0;
    // The overlay added in Start comes off before the node that leads to the archive is released.
    if (K_Archive* pMusic = K_ArchiveRegistry::GetArchive(g.m_pArchive)) pMusic->CloseOverlay();
    K_ArchiveRegistry::Release(g.m_pArchive);
    K_ArchiveRegistry::Release(g.m_pSecondArchive);
    g.m_pArchive = g.m_pSecondArchive = nullptr;
    g.m_Started = 0;
    return 0;
}

int Music::IsStarted() {
    return Tunes().m_Started;
}

void Music::Update() {
    MusicState& g = Tunes();
    if (!music_internal::CanPlay() || g.m_PlaylistCount <= 0) return;
    // The added 1 lets the change through from 9999 ms on. ChangeTheme clears the pending theme
    // and sets the current one even when nothing plays, so the play below already uses the new
    // theme.
    if (g.m_PendingTheme >= 0 &&
        K_TickDelta(g.m_LastThemeChange, K_GetTickCount()) + 1 >= kThemeChangeSpacing) {
        ChangeTheme(g.m_PendingTheme, 1);
        g.m_LastThemeChange = K_GetTickCount();
    }
    // A paused or fading track keeps its slot, so nothing new starts over it.
    if (!IsPlaying()) {
        const int track = music_internal::NextTrack();
        if (track >= 0) PlayTrack(track, g.m_CurrentTheme, nullptr, 1.0f, 0.0f);
    }
}

void Music::Enable(int enabled) {
    // Turning music on starts nothing here; the next Update does.
    if (!enabled) FadeOutAll(1.0f);
    Tunes().m_Enabled = enabled ? 1 : 0;
}

int Music::IsEnabled() {
    return Tunes().m_Enabled;
}

int Music::SetVolume(float volume, float fade) {
    MusicState& g = Tunes();
    if (!g.m_Allowed || !std::isfinite(volume)) return 1;
    volume = music_internal::Limit01(volume);
    fade = std::isfinite(fade) && fade > 0.0f ? fade : 0.0f;
    // The playing voices are left silent, and the new value is heard after the unmute.
    if (g.m_Muted) {
        g.m_Remembered = volume;
        return 0;
    }
    g.m_Volume = volume;
    Slot slots[kSlotCount];
    music_internal::ReadSlots(slots);
    // A voice's volume is the music volume times its slot's factor: 0.8 with a factor of 0.75
    // sends 0.6.
    for (const Slot& slot : slots)
        if (slot.m_InUse) SoundSystem::SetVolume(slot.m_Handle, volume * slot.m_Factor, fade);
    return 0;
}

float Music::GetVolume() {
    return Tunes().m_Volume;
}

float Music::GetRememberedVolume() {
    return Tunes().m_Remembered;
}

int Music::SetMute(int mute) {
    MusicState& g = Tunes();
    if (!g.m_Allowed) return 0;
    mute = mute ? 1 : 0;
    if (mute == g.m_Muted) return 0;
    if (mute) {
        // SetVolume has to run while m_Muted is still 0, since under a mute it changes only
        // m_Remembered. Unmuting clears the flag first for the same reason.
        const float volume = g.m_Volume;
        SetVolume(0.0f, 1.0f);
        g.m_Remembered = volume;
        g.m_Muted = 1;
    } else {
        g.m_Muted = 0;
        SetVolume(g.m_Remembered, 1.0f);
    }
    return 0;
}

int Music::IsMuted() {
    return Tunes().m_Muted;
}

void Music::SaveSettings() {
    const MusicState& g = Tunes();
    if (!g.m_Allowed) return;
    const float volume = g.m_Muted ? g.m_Remembered : g.m_Volume;
    // The float's bits are stored as they are, not converted to a whole number: 0.5 is written as
    // 0x3F000000.
    uint32_t bits = 0;
    std::memcpy(&bits, &volume, sizeof bits);
    K_RegistryWriteDword(K_String("MusicMute"), uint32_t(g.m_Muted));
    K_RegistryWriteDword(K_String("MusicVolume"), bits);
}

void Music::ClearPlaylist() {
    MusicState& g = Tunes();
    if (!g.m_Allowed) return;
    // Shuffling ends too, so a playlist built after the clear plays in order from its first entry.
    g.m_Shuffle = 0;
    g.m_PlaylistCount = 0;
    g.m_Position = 0;
    for (int t = 0; t < kTrackCount; ++t) g.m_Playlist[t] = g.m_InPlaylist[t] = 0;
}

int Music::AddToPlaylist(int track) {
    MusicState& g = Tunes();
    if (!g.m_Allowed || !music_internal::ValidTrack(track)) return 1;
    // A track already in the playlist counts as success. Without this check one track could take
    // several of the 24 entries.
    if (g.m_InPlaylist[track]) return 0;
    g.m_InPlaylist[track] = 1;
    if (g.m_PlaylistCount < kTrackCount) g.m_Playlist[g.m_PlaylistCount++] = track;
    return 0;
}

void Music::BuildDefaultPlaylist() {
    MusicState& g = Tunes();
    if (!g.m_Allowed) return;
    ClearPlaylist();
    for (int t = 0; t < kTrackCount; ++t) {
        const Data_Music* pRow = g.m_pRows ? g.m_pRows->FindTrack(t) : nullptr;
        if (pRow && pRow->m_DefaultPlaylist) AddToPlaylist(t);
    }
}

void Music::BuildPlaylistForKey(int key) {
    MusicState& g = Tunes();
    if (!g.m_Allowed) return;
    ClearPlaylist();
    for (int t = 0; t < kTrackCount; ++t) {
        const Data_Music* pRow = g.m_pRows ? g.m_pRows->FindTrack(t) : nullptr;
        if (!pRow) continue;
        // A row carries four keys; the first match adds the track and ends the search.
        for (int k = 0; k < 4; ++k)
            if (pRow->m_PlaylistKey[k] == key) {
                AddToPlaylist(t);
                break;
            }
    }
}

int Music::IsInPlaylist(int track) {
    return music_internal::ValidTrack(track) ? Tunes().m_InPlaylist[track] : 0;
}

void Music::SetShuffle(int shuffle) {
    MusicState& g = Tunes();
    if (!g.m_Allowed) return;
    g.m_Shuffle = shuffle ? 1 : 0;
    // Shuffling rewrites the playlist and restarts it at position 0. Turning it off keeps the
    // order last drawn.
    if (g.m_Shuffle) music_internal::Reshuffle();
}

int Music::GetShuffle() {
    return Tunes().m_Shuffle;
}

K_String Music::TrackFile(int track, int theme) {
    const MusicState& g = Tunes();
    K_String file;
    if (!music_internal::ValidTrack(track) || !music_internal::ValidTheme(theme)) return file;
    // Null pointers are replaced by empty text below, because a null for %s is undefined. Inside
    // the archive the bare file name is enough; without one the loose file's folder goes in front.
    const char* pTrack = g.m_TrackNames[track].GetNarrow();
    const char* pTheme = g.m_ThemeNames[theme].GetNarrow();
    if (g.m_pArchive)
        file.Format("%s_%s.wav", pTrack ? pTrack : "", pTheme ? pTheme : "");
    else
        file.Format("Sound\\Music\\%s_%s.wav", pTrack ? pTrack : "", pTheme ? pTheme : "");
    return file;
}

// Claims a slot, starts the voice, then completes the slot with the voice's handle. Returns 1 when
// music cannot play, an argument is unusable or both slots are taken.
int Music::PlayTrack(int track, int theme, uint32_t* pHandle, float factor, float offset) {
    MusicState& g = Tunes();
    if (pHandle) *pHandle = 0;
    if (!music_internal::CanPlay()) return 1;
    if (!music_internal::ValidTrack(track) || !music_internal::ValidTheme(theme)) return 1;
    if (!std::isfinite(factor) || !std::isfinite(offset)) return 1;
    factor = music_internal::Limit01(factor);
    if (offset < 0.0f) offset = 0.0f;
    // Theme 2 is lowered outside the front end: a factor of 1.0 becomes 0.75 by default. With no
    // front-end hook set, the game counts as outside it. The other themes' factors are not applied
    // here.
    if (theme == 2 && !(gAudioSeams.m_pInFrontEnd && gAudioSeams.m_pInFrontEnd()))
        factor *= g.m_ThemeFactors[2];
    // The slot is filled before the play: the track may end on the timer thread at once.
    SoundSystem::Lock();
    int index = -1;
    for (int i = 0; i < kSlotCount && index < 0; ++i)
        if (!g.m_Slots[i].m_InUse) index = i;
    if (index >= 0) {
        Slot& slot = g.m_Slots[index];
        slot.m_Track = track;
        slot.m_Theme = theme;
        slot.m_InUse = 1;
        slot.m_Handle = 0;
        slot.m_Factor = factor;
    }
    SoundSystem::Unlock();
    if (index < 0) return 1;
    uint32_t handle = 0;
    // The slot index travels as the callback's value. The lock is not held during the play, so the
    // slot may already be cleared again when it returns.
    const int result =
        SoundSystem::Play(TrackFile(track, theme), g.m_pArchive, nullptr, 0,
                          &music_internal::OnTrackFinished, uintptr_t(index), SOUNDGROUP_STEREO,
                          &handle, 0, 0, g.m_Volume * factor, 0.0f, 1.0f, offset);
    SoundSystem::Lock();
    Slot& slot = g.m_Slots[index];
    // After a failed play the slot is given back. If the callback has already cleared it, the
    // handle is not written, so a finished track leaves no handle behind.
    if (result != 0)
        music_internal::ClearSlot(slot);
    else if (slot.m_InUse && slot.m_Track == track)
        slot.m_Handle = handle;
    SoundSystem::Unlock();
    if (pHandle) *pHandle = result == 0 ? handle : 0;
    return result;
}

// Without atOnce the change is only noted, and Update carries it out later. Asking for the current
// theme cancels a waiting change; asking for a different one replaces it.
int Music::ChangeTheme(int theme, int atOnce) {
    MusicState& g = Tunes();
    if (!music_internal::CanPlay() || !music_internal::ValidTheme(theme)) return 1;
    if (g.m_PendingTheme >= 0) {
        if (theme == g.m_CurrentTheme) {
            g.m_PendingTheme = -1;
            return 0;
        }
        if (theme == g.m_PendingTheme && !atOnce) return 0;
        if (!atOnce) {
            g.m_PendingTheme = theme;
            return 0;
        }
    } else {
        if (theme == g.m_CurrentTheme) return 0;
        if (!atOnce) {
            g.m_PendingTheme = theme;
            return 0;
        }
    }
    g.m_PendingTheme = -1;
    // Set before the search for a playing track. With none playing, or when the new theme's file
    // has no length to read, the next track still starts in the new theme.
    g.m_CurrentTheme = theme;
    int track = -1, playingTheme = -1;
    uint32_t handle = 0;
    if (FindPlaying(track, playingTheme, handle) != 0) return 1;
    const K_String file = TrackFile(track, theme);
    float newLength = 0.0f;
    if (SoundSystem::GetFileLength(file, g.m_pArchive, newLength) != 0) return 0;
    float position = 0.0f, length = 0.0f, relative = 0.0f;
    // The new file starts at the same fraction of its length: 30 s into 120 s is 0.25, which in a
    // file of 100 s gives an offset of 25 s. If either value cannot be read, the track starts from
    // its beginning.
    if (SoundSystem::GetPosition(handle, position) == 0 &&
        SoundSystem::GetLength(handle, length) == 0 && length > 0.0f)
        relative = position / length;
    FadeOutAll(2.0f);
    float offset = relative * newLength;
    if (!std::isfinite(offset) || offset < 0.0f) offset = 0.0f;
    return PlayTrack(track, theme, nullptr, 1.0f, offset);
}

int Music::PlayNextTrack(int& track, int& theme) {
    return music_internal::PlayStepped(1, track, theme);
}

int Music::PlayPreviousTrack(int& track, int& theme) {
    return music_internal::PlayStepped(-1, track, theme);
}

void Music::SetPlayingVolume(float factor, float fade) {
    MusicState& g = Tunes();
    if (!g.m_Allowed || !std::isfinite(factor)) return;
    factor = music_internal::Limit01(factor);
    fade = std::isfinite(fade) && fade > 0.0f ? fade : 0.0f;
    // Factors are changed and copied under one lock, so the callback cannot clear a slot between
    // the two. The new factor replaces the one set at the play, including the lowering for theme
    // 2.
    SoundSystem::Lock();
    Slot slots[kSlotCount];
    for (int i = 0; i < kSlotCount; ++i) {
        if (g.m_Slots[i].m_InUse) g.m_Slots[i].m_Factor = factor;
        slots[i] = g.m_Slots[i];
    }
    SoundSystem::Unlock();
    for (const Slot& slot : slots)
        if (slot.m_InUse) SoundSystem::SetVolume(slot.m_Handle, g.m_Volume * factor, fade);
}

void Music::SetThemeVolume(int theme, float factor) {
    MusicState& g = Tunes();
    if (!g.m_Allowed || !music_internal::ValidTheme(theme)) return;
    // Negative, NaN and infinite factors fall back to the theme's default. Values above 1 are
    // kept. A track already playing keeps the factor it started with.
    if (!(factor >= 0.0f) || !std::isfinite(factor)) factor = theme == 2 ? 0.75f : 1.0f;
    g.m_ThemeFactors[theme] = factor;
}

int Music::IsPlaying() {
    Slot slots[kSlotCount];
    music_internal::ReadSlots(slots);
    for (const Slot& slot : slots)
        if (slot.m_InUse) return 1;
    return 0;
}

void Music::Pause(float fade) {
    if (!Tunes().m_Allowed) return;
    Slot slots[kSlotCount];
    music_internal::ReadSlots(slots);
    for (const Slot& slot : slots)
        if (slot.m_InUse) SoundSystem::Pause(slot.m_Handle, std::isfinite(fade) ? fade : 0.0f);
}

void Music::Unpause(float fade) {
    if (!Tunes().m_Allowed) return;
    Slot slots[kSlotCount];
    music_internal::ReadSlots(slots);
    for (const Slot& slot : slots)
        if (slot.m_InUse) SoundSystem::Resume(slot.m_Handle, std::isfinite(fade) ? fade : 0.0f);
}

void Music::FadeOutAll(float fade) {
    Slot slots[kSlotCount];
    music_internal::ReadSlots(slots);
    // The slots are not cleared here; the finished callback does that when the voice has ended. A
    // slot without a handle has no voice to stop.
    for (const Slot& slot : slots)
        if (slot.m_InUse && slot.m_Handle)
            SoundSystem::Stop(slot.m_Handle, std::isfinite(fade) && fade > 0.0f ? fade : 0.0f);
}

int Music::FindPlaying(int& track, int& theme, uint32_t& handle) {
    track = theme = -1;
    Slot slots[kSlotCount];
    music_internal::ReadSlots(slots);
    for (const Slot& slot : slots) {
        // A nonzero handle on entry limits the search to that voice, so callers that want any
        // track must pass 0. During a cross-fade the lower slot is the one reported.
        if (!slot.m_InUse || (handle && slot.m_Handle != handle)) continue;
        track = slot.m_Track;
        theme = slot.m_Theme;
        handle = slot.m_Handle;
        return 0;
    }
    return 1;
}

int Music::GetCurrentTheme() {
    return Tunes().m_CurrentTheme;
}

int Music::GetPendingTheme() {
    return Tunes().m_PendingTheme;
}

float Music::GetThemeFactor(int theme) {
    return music_internal::ValidTheme(theme) ? Tunes().m_ThemeFactors[theme] : 0.0f;
}

int Music::GetPlaylistCount() {
    return Tunes().m_PlaylistCount;
}

int Music::GetPlaylistEntry(int index) {
    const MusicState& g = Tunes();
    return index >= 0 && index < g.m_PlaylistCount ? g.m_Playlist[index] : -1;
}

int Music::GetPlaylistPosition() {
    return Tunes().m_Position;
}

Music::Slot Music::GetSlot(int index) {
    Slot slot;
    // An index out of range gives an empty slot, not an error.
    if (index < 0 || index >= kSlotCount) return slot;
    SoundSystem::Lock();
    slot = Tunes().m_Slots[index];
    SoundSystem::Unlock();
    return slot;
}

int Music::SaveState(K_File& file) {
    const MusicState& g = Tunes();
    // The playing slots, the volume and the mute are not part of the record.
    music_io::MusicSavedRecord r;
    r.m_Enabled = g.m_Enabled;
    r.m_CurrentTheme = g.m_CurrentTheme;
    r.m_PendingTheme = g.m_PendingTheme;
    std::memcpy(r.m_ThemeFactors, g.m_ThemeFactors, sizeof r.m_ThemeFactors);
    std::memcpy(r.m_Playlist, g.m_Playlist, sizeof r.m_Playlist);
    std::memcpy(r.m_InPlaylist, g.m_InPlaylist, sizeof r.m_InPlaylist);
    r.m_Shuffle = g.m_Shuffle;
    r.m_PlaylistCount = g.m_PlaylistCount;
    r.m_Position = g.m_Position;
    uint32_t noMarkers = 0;
    return r.Write(file, noMarkers);
}

namespace {

// The part read whole into its record (MusicSavedRecord.h); applied only when accepted. Themes
// and slots the file leaves out keep their factors and clear their slots.
int ReadMusicState(K_File& file, int apply) {
    // Reading into a local record first leaves the player untouched when the file is refused. Here
    // 1 means accepted and 0 refused, the reverse of the play calls.
    music_io::MusicSavedRecord r;
    uint32_t noMarkers = 0;
    if (!r.Read(file, noMarkers)) return 0;
    if (!apply) return 1;
    MusicState& g = Tunes();
    g.m_Enabled = r.m_Enabled ? 1 : 0;
    g.m_CurrentTheme = r.m_CurrentTheme;
    g.m_PendingTheme = r.m_PendingTheme;
    for (int t = 0; t < r.m_ThemeCount; ++t) g.m_ThemeFactors[t] = r.m_ThemeFactors[t];
    for (int t = 0; t < Music::kTrackCount; ++t) {
        const int stored = t < r.m_TrackCount;
        g.m_Playlist[t] = stored ? r.m_Playlist[t] : 0;
        g.m_InPlaylist[t] = stored && r.m_InPlaylist[t] ? 1 : 0;
    }
    g.m_Shuffle = r.m_Shuffle ? 1 : 0;
    g.m_PlaylistCount = r.m_PlaylistCount;
    g.m_Position = r.m_Position;
    return 1;
}

} // namespace

int Music::LoadState(K_File& file) {
    return ReadMusicState(file, 1);
}

int Music::WalkState(K_File& file) {
    return ReadMusicState(file, 0);
}
