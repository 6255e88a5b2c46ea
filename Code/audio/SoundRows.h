#pragma once
// The rows the game's sound reads: sound events, sounds, speech effects and speech events. The game
// reads them from the game database through its checked lookups; tests hand in rows of their own.
// Every lookup is null for an id without a row.
#include "database/Data_Audio.h"

class DatLoader;

class SoundRows {
public:
    virtual ~SoundRows() = default;
    virtual const Data_SoundEvents* FindEvent(int id) const = 0;
    virtual const Data_Sounds* FindSound(int id) const = 0;
    virtual const Data_SpeechFX* FindSpeech(int id) const = 0;
    virtual const Data_SpeechFXEvents* FindSpeechEvent(int id) const = 0;
    virtual const Data_DialogueResources* FindDialogueActor(int) const { return nullptr; }
    virtual const Data_Music* FindTrack(int) const { return nullptr; }
    virtual const Data_Themes* FindTheme(int) const { return nullptr; }
    virtual const Data_ClanSFX* FindClanSounds(int) const { return nullptr; }
};

class DatSoundRows : public SoundRows {
public:
    explicit DatSoundRows(const DatLoader& loader) : m_Loader(loader) {}
    const Data_SoundEvents* FindEvent(int id) const override;
    const Data_Sounds* FindSound(int id) const override;
    const Data_SpeechFX* FindSpeech(int id) const override;
    const Data_SpeechFXEvents* FindSpeechEvent(int id) const override;
    const Data_DialogueResources* FindDialogueActor(int id) const override;
    const Data_Music* FindTrack(int id) const override;
    const Data_Themes* FindTheme(int id) const override;
    const Data_ClanSFX* FindClanSounds(int id) const override;

private:
    const DatLoader& m_Loader;
};
