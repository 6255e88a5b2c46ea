#pragma once
// The music player's part of a saved game as the file holds it (version 100, no markers): the
// enabled flag, the current and pending themes (pending -1: none), the number of theme volume
// factors and the factors, the number of playlist slots, the slots' tracks, the slots'
// in-playlist flags, then the shuffle flag, the slots in use and the position. The player holds
// 3 themes and 24 slots; the counts the file gives may be smaller. The record keeps what was
// read; the player applies it (audio/Music.cpp); the data tool dumps and builds it through the
// same reader and writer.
#include "k_standard/K_File.h"
#include "savegame/SavedPartReader.h"

#include <cmath>
#include <cstdint>

namespace music_io {

constexpr int32_t kMusicPartVersion = 100;
// The saved game owns the part's sizes; the player (audio/Music.h) takes its own from them.
constexpr int32_t kMusicThemes = 3;
constexpr int32_t kMusicTracks = 24;

inline int IsMusicTheme(int32_t theme) {
    return theme >= 0 && theme < kMusicThemes;
}
inline int IsMusicTrack(int32_t track) {
    return track >= 0 && track < kMusicTracks;
}

struct MusicSavedRecord {
    int32_t m_Version = kMusicPartVersion;
    int32_t m_Enabled = 0;
    int32_t m_CurrentTheme = 0;
    int32_t m_PendingTheme = -1;
    int32_t m_ThemeCount = kMusicThemes;
    float m_ThemeFactors[kMusicThemes] = {};
    int32_t m_TrackCount = kMusicTracks;
    int32_t m_Playlist[kMusicTracks] = {};
    int32_t m_InPlaylist[kMusicTracks] = {};
    int32_t m_Shuffle = 0;
    int32_t m_PlaylistCount = 0;
    int32_t m_Position = 0;

    int Write(K_File& file, uint32_t& counter) const {
        if (m_ThemeCount < 0 || m_ThemeCount > kMusicThemes || m_TrackCount < 0 || m_TrackCount > kMusicTracks)
            return 0;
        SavedPartWriter out(file, counter);
        const int32_t head[5] = {m_Version, m_Enabled, m_CurrentTheme, m_PendingTheme, m_ThemeCount};
        const int32_t tail[3] = {m_Shuffle, m_PlaylistCount, m_Position};
        return out.Words(head, 5) && (!m_ThemeCount || out.Words(m_ThemeFactors, uint32_t(m_ThemeCount))) &&
               out.Word(m_TrackCount) &&
               (!m_TrackCount ||
                (out.Words(m_Playlist, uint32_t(m_TrackCount)) && out.Words(m_InPlaylist, uint32_t(m_TrackCount)))) &&
               out.Words(tail, 3);
    }

    // 1 read and every value one the player can hold; 0 refused with the refusal line (file,
    // check, offset of the word at fault).
    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "music part truncated");
        if (!in.Word(m_Version)) return 0;
        if (m_Version != kMusicPartVersion) return in.Refuse("music part version is not 100");
        if (!in.Word(m_Enabled) || !in.Word(m_CurrentTheme)) return 0;
        if (!IsMusicTheme(m_CurrentTheme)) return in.Refuse("music theme is not 0 to 2");
        if (!in.Word(m_PendingTheme)) return 0;
        if (m_PendingTheme != -1 && !IsMusicTheme(m_PendingTheme)) return in.Refuse("music theme is not 0 to 2");
        if (!in.Word(m_ThemeCount)) return 0;
        if (m_ThemeCount < 0 || m_ThemeCount > kMusicThemes) return in.Refuse("music theme count above 3");
        for (int32_t t = 0; t < m_ThemeCount; ++t) {
            if (!in.Word(m_ThemeFactors[t])) return 0;
            if (!std::isfinite(m_ThemeFactors[t])) return in.Refuse("music volume factor not finite");
        }
        if (!in.Word(m_TrackCount)) return 0;
        if (m_TrackCount < 0 || m_TrackCount > kMusicTracks) return in.Refuse("music playlist size above 24");
        for (int32_t t = 0; t < m_TrackCount; ++t) {
            if (!in.Word(m_Playlist[t])) return 0;
            if (!IsMusicTrack(m_Playlist[t])) return in.Refuse("music track is not 0 to 23");
        }
        if (m_TrackCount && !in.Words(m_InPlaylist, uint32_t(m_TrackCount))) return 0;
        if (!in.Word(m_Shuffle) || !in.Word(m_PlaylistCount)) return 0;
        if (m_PlaylistCount < 0 || m_PlaylistCount > m_TrackCount)
            return in.Refuse("music playlist count or position out of range");
        if (!in.Word(m_Position)) return 0;
        if (m_Position < 0 || m_Position > kMusicTracks)
            return in.Refuse("music playlist count or position out of range");
        return 1;
    }
};

} // namespace music_io
