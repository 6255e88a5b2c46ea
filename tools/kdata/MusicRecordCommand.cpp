// kdata record dump|build music: the music player's saved part as text and back, read and written
// by the engine's own reader and writer (savegame/MusicSavedRecord.h).
//   kdata record dump music FILE
//   kdata record build music SRC FILE
// Lines in file order: "Version 100", "Enabled", "CurrentTheme" (0..2), "PendingTheme" (-1 or
// 0..2), "ThemeFactors" (one float per theme the part holds, at most 3), "Playlist" (one track
// per slot the part holds, at most 24), "InPlaylist" (as many flags as slots), "Shuffle",
// "PlaylistCount", "Position". Build, dump and build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "savegame/MusicSavedRecord.h"

#include <cstdio>
#include <string>
#include <type_traits>

namespace kdata_music {

using music_io::MusicSavedRecord;

const auto kVisit = [](MusicSavedRecord& r, auto& v) {
    v.Word("Version", r.m_Version);
    v.Word("Enabled", r.m_Enabled);
    v.Word("CurrentTheme", r.m_CurrentTheme);
    v.Word("PendingTheme", r.m_PendingTheme);
    // The counts are the lines' lengths: the printer prints as many as the record holds.
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, kdata_lines::Builder>) {
        r.m_ThemeCount = v.Count("ThemeFactors") < 0 ? 0 : v.Count("ThemeFactors");
        r.m_TrackCount = v.Count("Playlist") < 0 ? 0 : v.Count("Playlist");
        v.Range("ThemeFactors", r.m_ThemeCount, 0, music_io::kMusicThemes);
        v.Range("Playlist", r.m_TrackCount, 0, music_io::kMusicTracks);
    }
    const int fits = r.m_ThemeCount >= 0 && r.m_ThemeCount <= music_io::kMusicThemes && r.m_TrackCount >= 0 &&
                     r.m_TrackCount <= music_io::kMusicTracks;
    v.Floats("ThemeFactors", r.m_ThemeFactors, fits ? r.m_ThemeCount : 0);
    v.Words("Playlist", r.m_Playlist, fits ? r.m_TrackCount : 0);
    v.Words("InPlaylist", r.m_InPlaylist, fits ? r.m_TrackCount : 0);
    v.Word("Shuffle", r.m_Shuffle);
    v.Word("PlaylistCount", r.m_PlaylistCount);
    v.Word("Position", r.m_Position);
};

} // namespace kdata_music

kdata_lines::PartText kdata_lines::MusicPartText() {
    return MakePartText<music_io::MusicSavedRecord>(kdata_music::kVisit);
}

int RunMusicRecordCommand(const std::string& command, int argc, char** argv) {
    using music_io::MusicSavedRecord;
    if (command == "dump" && argc == 1)
        return kdata_lines::DumpRecordFile<MusicSavedRecord>(argv[0], kdata_music::kVisit);
    if (command == "build" && argc == 2)
        return kdata_lines::BuildRecordFile<MusicSavedRecord>(argv[0], argv[1], kdata_music::kVisit);
    std::fprintf(stderr, "usage: kdata record dump music FILE | kdata record build music SRC FILE\n");
    return 2;
}
