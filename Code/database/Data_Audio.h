#pragma once
// Row layouts of the sound, speech, music and dialogue tables of "Kaidomar.Dat", and the choice
// tables the sound system builds from the weighted choices of sound and speech events. Fields
// stand in stored order, which level scripts rely on; "Open" fields are carried exactly as read.
// Id fields hold -1 for none.
#include "database/DataTable.h"

#include <cstdint>

// Data_SoundEvents: ids 0 to 764, every one present: every sound game code plays is named by an
// event id.
struct Data_SoundEvents {
    int32_t m_Id; // sound event id
    K_String m_Open2;
    int32_t m_Looped; // non-zero: the event loops
    int32_t m_Open4;
    int32_t m_Open5; // read by the sound effects when the event plays
    struct SoundChoice {
        int32_t m_Sound; // Data_Sounds id
        int32_t m_Weight;
    };
    // weighted choices; the first with sound -1 and weight 0 ends the list
    SoundChoice m_Choices[10];

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Open2", m_Open2);
        v.Int32("Looped", m_Looped);
        v.Int32("Open4", m_Open4);
        v.Int32("Open5", m_Open5);
        for (int i = 0; i < 10; ++i) {
            v.Int32("ChoiceSound", m_Choices[i].m_Sound, i);
            v.Int32("ChoiceWeight", m_Choices[i].m_Weight, i);
        }
    }
};

// Data_Sounds: ids 0 to 1186.
struct Data_Sounds {
    int32_t m_Id;        // sound id
    K_String m_FileName; // loaded through the sample cache
    int32_t m_Open3;
    // with every slot busy, takes the busy slot whose rank is highest and above its own
    int32_t m_PriorityRank;
    float m_Volume; // 0 to 1, used when the caller gives none

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("FileName", m_FileName);
        v.Int32("Open3", m_Open3);
        v.Int32("PriorityRank", m_PriorityRank);
        v.Float("Volume", m_Volume);
    }
};

// Data_SpeechFXEvents: unit speech events, ids 0 to 813, every one present.
struct Data_SpeechFXEvents {
    int32_t m_Id; // speech event id
    int32_t m_Open2;
    // non-zero: does not start while the previous unit speech still plays
    int32_t m_WaitsForSpeech;
    int32_t m_ChancePercent; // chance that the event speaks at all
    struct SpeechChoice {
        int32_t m_Speech; // Data_SpeechFX id
        int32_t m_Weight;
    };
    // weighted choices; the first with speech -1 ends the list
    SpeechChoice m_Choices[10];

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32("Open2", m_Open2);
        v.Int32("WaitsForSpeech", m_WaitsForSpeech);
        v.Int32("ChancePercent", m_ChancePercent);
        for (int i = 0; i < 10; ++i) {
            v.Int32("ChoiceSpeech", m_Choices[i].m_Speech, i);
            v.Int32("ChoiceWeight", m_Choices[i].m_Weight, i);
        }
    }
};

// Data_SpeechFX: ids 0 to 2926.
struct Data_SpeechFX {
    int32_t m_Id; // speech effect id
    K_String m_FileName;
    int32_t m_Open3; // handed on when the speech plays
    float m_MinVolume;
    float m_MaxVolume; // when it differs from MinVolume the volume is drawn between the two

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("FileName", m_FileName);
        v.Int32("Open3", m_Open3);
        v.Float("MinVolume", m_MinVolume);
        v.Float("MaxVolume", m_MaxVolume);
    }
};

// Data_ClanSFX: ids 0 to 5; rows 0, 2, 3 and 5 for the clans.
struct Data_ClanSFX {
    int32_t m_Id; // clan id
    // the clan's sound per interface sound kind: a Data_SoundEvents id, or for four kinds a
    // Data_SpeechFX id
    int32_t m_Sound[24];

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.Int32s("Sound", m_Sound);
    }
};

// Data_Music: ids 0 to 23, the music tracks, every one present.
struct Data_Music {
    int32_t m_Id;              // track id
    K_String m_Name;           // taken into the music player's track list
    int32_t m_PlaylistKey[4];  // the track is listed under these keys (-1 = none)
    int32_t m_DefaultPlaylist; // non-zero: in the default playlist

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Name", m_Name);
        v.Int32s("PlaylistKey", m_PlaylistKey);
        v.Int32("DefaultPlaylist", m_DefaultPlaylist);
    }
};

// Data_Themes: ids 0 to 2, every one present.
struct Data_Themes {
    int32_t m_Id;    // theme id
    K_String m_Name; // taken into the music player's theme list

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Name", m_Name);
    }
};

// Data_DialogueResources: one row per dialogue actor, ids 0 to 64.
struct Data_DialogueResources {
    int32_t m_Id; // dialogue actor id
    // also the actor's text table and the stem of its speech files; empty: no dialogue
    K_String m_Name;
    K_String m_Archive;  // archive of the actor's speech in the folder "Sound\Dialogue"
    float m_SubtitleRed; // 0 to 1
    float m_SubtitleGreen;
    float m_SubtitleBlue;

    template <class V> void VisitFields(V& v) {
        v.Int32("Id", m_Id);
        v.String("Name", m_Name);
        v.String("Archive", m_Archive);
        v.Float("SubtitleRed", m_SubtitleRed);
        v.Float("SubtitleGreen", m_SubtitleGreen);
        v.Float("SubtitleBlue", m_SubtitleBlue);
    }
};

constexpr int kDatEventChoices = 10;

// The weighted choices of one sound or speech event as running totals of shares of 100, built
// for every event when the sound system starts. A draw r from 0 to 99 picks the first choice
// whose running total is at least r; the last total is 100, so every draw finds one.
struct DatChoiceTable {
    int32_t m_Count;                    // choices counted; 0: the event is silent
    int32_t m_Ids[kDatEventChoices];    // Data_Sounds or Data_SpeechFX ids
    int32_t m_Totals[kDatEventChoices]; // running totals of the shares

    int Pick(int draw) const; // index into m_Ids, -1 for a silent event
};

// Build the table of one event. Choices are counted up to the end marker (sound events: sound -1
// with weight 0; speech events: speech -1) or the 10th; each share is weight x (100 / sum), cut
// to a whole number. Returns 1, or 0 for a row the table had to mend, which the data tool warns
// about: a negative weight counts as 0, and choices whose weights sum to 0 leave the event
// silent instead of dividing by zero.
int BuildSoundEventChoices(const Data_SoundEvents& row, DatChoiceTable& table);
int BuildSpeechFXEventChoices(const Data_SpeechFXEvents& row, DatChoiceTable& table);
