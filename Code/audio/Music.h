#pragma once
// The music: 24 tracks, each in three themes (moods of the same piece), played one after another
// from a playlist of up to 24 entries, in order or shuffled, each streamed as a stereo voice with
// a 1-second fade-in. A theme change cross-fades to the same track in the new theme at the same
// relative position; changes asked while music plays wait their turn, at most one every 10 s.
// Own volume and mute with 1-second fades. Main thread only, except the device's track-finished
// callback, which clears its slot under the sound lock; the main thread fills a slot under the
// same lock before the play, so a track that ends at once cannot leave its slot in use.
// Results: 0 success, 1 nothing done, 12 device not started, 16 already started; others are
// the device's.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_String.h"
#include "savegame/MusicSavedRecord.h"

#include <cstdint>

class K_File;
class SoundRows;

class Music {
public:
    static constexpr int kTrackCount = music_io::kMusicTracks;
    static constexpr int kThemeCount = music_io::kMusicThemes;
    static constexpr int kSlotCount = 2;
    static constexpr uint32_t kThemeChangeSpacing = 10000; // ms

    struct Slot {
        int m_Track = -1;
        int m_Theme = -1;
        int m_InUse = 0;
        uint32_t m_Handle = 0;
        float m_Factor = 0.0f;
    };

    static void SetRows(const SoundRows* pRows); // kept, not owned
    static void SetAllowed(int allowed);
    static int Start();
    static int Shutdown(float fade);
    static int IsStarted();
    static void Update();
    static void Enable(int enabled);
    static int IsEnabled();
    static int SetVolume(float volume, float fade);
    static float GetVolume();
    static float GetRememberedVolume();
    static int SetMute(int mute);
    static int IsMuted();
    static void SaveSettings();
    static void ClearPlaylist();
    static int AddToPlaylist(int track);
    static void BuildDefaultPlaylist();
    static void BuildPlaylistForKey(int key);
    static int IsInPlaylist(int track);
    static void SetShuffle(int shuffle);
    static int GetShuffle();
    static int PlayTrack(int track, int theme, uint32_t* pHandle, float factor, float offset);
    static int ChangeTheme(int theme, int atOnce);
    static int PlayNextTrack(int& track, int& theme);
    static int PlayPreviousTrack(int& track, int& theme);
    static void SetPlayingVolume(float factor, float fade);
    static void SetThemeVolume(int theme, float factor);
    static int IsPlaying();
    static void Pause(float fade);
    static void Unpause(float fade);
    static void FadeOutAll(float fade);
    static int FindPlaying(int& track, int& theme, uint32_t& handle);

    // For tests and the saved game: the state as it stands.
    static int GetCurrentTheme();
    static int GetPendingTheme();
    static float GetThemeFactor(int theme);
    static int GetPlaylistCount();
    static int GetPlaylistEntry(int index);
    static int GetPlaylistPosition();
    static Slot GetSlot(int index);
    // The file of a track in a theme, as the device is asked for it.
    static K_String TrackFile(int track, int theme);
    // The saved game's part: version 100, the enabled flag, the current and pending themes, the
    // themes' volume factors, the playlist with its in-playlist flags, the shuffle flag, the
    // entries in use and the position. Load takes the counts from the file (at most 3 themes and
    // 24 slots), refuses a track, theme or factor the player cannot hold, and changes nothing
    // unless the whole part was accepted; the next update plays from the restored state.
    static int SaveState(K_File& file);
    static int LoadState(K_File& file);
    // Reads and checks the part as LoadState does, changing nothing (a saved game's first walk).
    static int WalkState(K_File& file);
};
