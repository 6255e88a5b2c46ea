/*
 * Answers each row lookup by passing the id to the matching DatLoader finder, so the sound code
 * depends on the SoundRows interface and not on the database.
 */
#include "audio/SoundRows.h"

#include "audio/AudioSeams.h"
#include "database/DatLoader.h"

// The one shared set of hooks. SoundManager and SoundEventTable test a hook for null before
// calling it, so one may stay unset.
AudioSeams gAudioSeams;

const Data_SoundEvents* DatSoundRows::FindEvent(int id) const {
    return m_Loader.FindSoundEventsRecord(id);
}

const Data_Sounds* DatSoundRows::FindSound(int id) const {
    return m_Loader.FindSoundsRecord(id);
}

const Data_SpeechFX* DatSoundRows::FindSpeech(int id) const {
    return m_Loader.FindSpeechFXRecord(id);
}

const Data_SpeechFXEvents* DatSoundRows::FindSpeechEvent(int id) const {
    return m_Loader.FindSpeechFXEventsRecord(id);
}

const Data_DialogueResources* DatSoundRows::FindDialogueActor(int id) const {
    return m_Loader.FindDialogueResourcesRecord(id);
}

const Data_Music* DatSoundRows::FindTrack(int id) const {
    return m_Loader.FindMusicRecord(id);
}

const Data_Themes* DatSoundRows::FindTheme(int id) const {
    return m_Loader.FindThemesRecord(id);
}

const Data_ClanSFX* DatSoundRows::FindClanSounds(int id) const {
    return m_Loader.FindClanSFXRecord(id);
}
