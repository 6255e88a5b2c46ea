#pragma once
// The one entry through which the application frame starts and stops the game's sound, and
// through which the interface plays the local player's clan sounds. It holds the sound settings
// read from the INI file, starts the device on the output it is given, then the effects, the
// two event tables, the dialogue and the music, drives their per-frame update (with the theme
// that follows the local player's fighting) and shuts them down in the reverse order.
#include <cstdint>

class SoundOutput;
class SoundRows;

class SoundManager {
public:
    static constexpr int kClanSoundKinds = 25;
    static constexpr uint32_t kAlertSpacing = 20000; // game-time ms between two alerts of a kind

    static void SetRows(const SoundRows* pRows); // kept, not owned; handed to every part
    static void SetEnabled(int enabled);
    static int IsEnabled();
    static int IsStarted();
    static void SetTimerPeriod(int milliseconds);
    static void SetTimerResolution(int milliseconds);
    static void SetEffectChannels(int channels);
    static int GetTimerPeriod();
    static int GetTimerResolution();
    // runTimer 0: no timer thread (the owner ticks the device).
    static int Start(SoundOutput* pOutput, int runTimer = 1);
    static int Shutdown();
    static void Update();
    static void SetAutoThemeSwitching(int on);
    static void FadeOutForExit();
    static void WaitUntilSilent();
    // Registry "MasterMute" and "MasterVolume" (the remembered volume while muted).
    static void SaveMasterSettings();
    static void PlayClanSound(int player, int kind, int anyPlayer);
    static void PlayTestSound(int sound, float volume);
    static void PlayTestSpeech(int speech, float volume);
};
