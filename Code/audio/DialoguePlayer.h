#pragma once
// Scripted dialogue: up to 65 actors, each with its own speech archive and subtitle text table,
// whose numbered lines play through the sound device with their subtitles in the actor's
// colour. A line's duration (the delay plus the file's length) goes back to the script whatever
// plays, so scripts keep their timing with speech off or no device. The device's finished
// callback (timer thread or the stopping thread) touches only the playing lines, under the
// dialogue lock, which the main thread never holds while it calls the device.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_String.h"

#include <cstdint>

class SoundRows;

class DialoguePlayer {
public:
    static constexpr int kActorCount = 65;
    static constexpr int kLineRecords = 64; // lines playing at once

    static void SetRows(const SoundRows* pRows); // kept, not owned
    // The folder that holds "Sound\Dialogue"; empty (the start value): the program's folder.
    static void SetFolder(const K_String& folder);
    static void Init();
    static void Shutdown();
    static int IsInitialised();
    static int LoadActor(int actor);
    static void UnloadActor(int actor);
    static void UnloadAll();
    static void EnableSpeech();
    static void DisableSpeech();
    static void EnableSubtitles();
    static void DisableSubtitles();
    static int PlayLine(int actor, int line, uint32_t delay, uint32_t& duration);
    static int IsPlaying();
    static float GetVolume();
    static float GetRememberedVolume();
    static void SetVolume(float volume);
    static void SetMute(int mute);
    static int IsMuted();
    static void SaveSettings();

    // For tests: an actor's load count, its lines playing.
    static int GetReferenceCount(int actor);
    static int GetPlayingCount(int actor);
};
