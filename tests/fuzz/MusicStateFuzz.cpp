// Arbitrary bytes as the music player's part of a saved game, loaded into the running player on
// the device's null output (two tracks with files, in two themes), then driven by the bytes after
// the part: updates as the clock moves, next and previous tracks, theme changes at once and
// deferred, enable, shuffle and playlist edits. The walk and the load agree; a refused part says
// why and leaves the player's saved state as it was; an accepted one saves back to a part that
// reads and saves to the same bytes; nothing may read or write out of bounds, and once the
// music is faded out no slot plays.
#include "FuzzScratchFile.h"
#include "audio/Music.h"
#include "audio/SoundRows.h"
#include "formats/WavWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "support/MusicTableRows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace music_state_fuzz {

using Rows = testing_support::MusicTableRows;

struct Setup {
    FuzzScratchFile in{"musicstatefuzz-in"};
    FuzzScratchFile once{"musicstatefuzz-once"};
    FuzzScratchFile twice{"musicstatefuzz-twice"};
    std::filesystem::path folder;
    platform::ManualClock clock;
    NullSoundOutput output;
    Rows rows;

    // Track files under a folder of their own, the program's folder while the target runs:
    // T0 in themes Battle and Calm, T1 in Calm, the others without files.
    Setup() {
        char pattern[] = "/tmp/musicstatefuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        folder = made;
        std::filesystem::create_directories(folder / "Sound" / "Music");
        std::vector<int16_t> samples(8820);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 29) % 12000);
        const std::vector<uint8_t> wav = WavWriter::Pcm16File(2, 44100, samples);
        for (const char* name : {"T0_Battle.wav", "T0_Calm.wav", "T1_Calm.wav"}) {
            FILE* file = std::fopen((folder / "Sound" / "Music" / name).c_str(), "wb");
            if (!file || std::fwrite(wav.data(), 1, wav.size(), file) != wav.size()) std::abort();
            std::fclose(file);
        }
        const char* themes[3] = {"Battle", "Alert", "Calm"};
        for (int t = 0; t < Music::kThemeCount; ++t) {
            rows.themes[t].m_Id = t;
            rows.themes[t].m_Name.Format("%s", themes[t]);
        }
        for (int t = 0; t < Music::kTrackCount; ++t) {
            rows.tracks[t].m_Id = t;
            rows.tracks[t].m_Name.Format("T%d", t);
            for (int& key : rows.tracks[t].m_PlaylistKey) key = -1;
            rows.tracks[t].m_DefaultPlaylist = t < 3;
        }
        if (chdir(folder.c_str()) != 0) std::abort();
        RefreshProgramDirectory();
        platform::SetClockSource(&clock);
        clock.SetMilliseconds(100000);
        if (SoundSystem::Init(&output, 40, 5, 0, 4, 0, 0, 0) != 0) std::abort();
        Music::SetRows(&rows);
        Music::SetAllowed(1);
        if (Music::Start() != 0) std::abort();
        std::atexit([] { std::filesystem::remove_all(Get().folder); });
    }
    static Setup& Get() {
        static Setup s_Setup;
        return s_Setup;
    }
};

// The player's saved state as it would be written now.
std::string Saved(const FuzzScratchFile& scratch) {
    K_File file;
    if (!file.Create(scratch.EnginePathWide()) || !Music::SaveState(file) || !file.Close())
        std::abort();
    return scratch.Read();
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t U8() { return at < size ? data[at++] : 0; }
};

} // namespace music_state_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace music_state_fuzz;
    Setup& setup = Setup::Get();
    Music::FadeOutAll(0.0f);
    Music::BuildDefaultPlaylist();
    const std::string before = Saved(setup.once);

    setup.in.Write(data, size);
    K_File file;
    if (!file.Open(setup.in.EnginePathWide())) std::abort();
    K_ClearLastRefusal();
    const int walked = Music::WalkState(file);
    if (!walked && K_GetLastRefusal().empty()) std::abort(); // refused without saying why
    const int64_t end = file.Tell();
    if (Saved(setup.once) != before) std::abort(); // the walk changed the player
    if (!file.Seek(0) && size) std::abort();
    const int loaded = Music::LoadState(file);
    file.Close();
    if (loaded != walked) std::abort();
    if (!loaded) {
        if (Saved(setup.once) != before) std::abort(); // a refused part changed the player
        return 0;
    }
    // What the load took saves to a part that reads and saves the same.
    const std::string once = Saved(setup.once);
    {
        K_File again;
        if (!again.Open(setup.once.EnginePathWide()) || !Music::LoadState(again)) std::abort();
    }
    if (Saved(setup.twice) != once) std::abort();

    Reader ops{data, size, size_t(end)};
    int track = 0, theme = 0;
    while (ops.at < ops.size) {
        const uint8_t op = ops.U8();
        switch (op % 8) {
        case 0:
            Music::PlayNextTrack(track, theme);
            break;
        case 1:
            Music::PlayPreviousTrack(track, theme);
            break;
        case 2:
            Music::ChangeTheme(int(ops.U8() % 5) - 1, ops.U8() & 1);
            break;
        case 3:
            Music::Enable(ops.U8() & 1);
            break;
        case 4:
            Music::SetShuffle(ops.U8() & 1);
            break;
        case 5:
            Music::AddToPlaylist(int(ops.U8() % 30) - 3);
            break;
        case 6:
            Music::SetThemeVolume(int(ops.U8() % 5) - 1, float(ops.U8()) / 64.0f);
            break;
        default:
            setup.clock.Advance(uint32_t(ops.U8()) * 100u);
            SoundSystem::Tick();
            Music::Update();
            break;
        }
    }
    Music::Enable(1);
    Music::FadeOutAll(0.0f);
    SoundSystem::Tick();
    if (Music::IsPlaying()) std::abort();
    return 0;
}
