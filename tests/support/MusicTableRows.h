#pragma once
// Sound rows holding only the music tables: every track and theme id the player knows, no sound
// events, sounds or speech. Tests and fuzz targets fill the tracks and themes they need.
#include "audio/Music.h"
#include "audio/SoundRows.h"

namespace testing_support {

struct MusicTableRows : SoundRows {
    Data_Music tracks[Music::kTrackCount] = {};
    Data_Themes themes[Music::kThemeCount] = {};
    const Data_SoundEvents* FindEvent(int) const override { return nullptr; }
    const Data_Sounds* FindSound(int) const override { return nullptr; }
    const Data_SpeechFX* FindSpeech(int) const override { return nullptr; }
    const Data_SpeechFXEvents* FindSpeechEvent(int) const override { return nullptr; }
    const Data_Music* FindTrack(int id) const override {
        return id >= 0 && id < Music::kTrackCount ? &tracks[id] : nullptr;
    }
    const Data_Themes* FindTheme(int id) const override {
        return id >= 0 && id < Music::kThemeCount ? &themes[id] : nullptr;
    }
};

} // namespace testing_support
