/*
 * Starts the sound device and the parts that play through it, ticks them each frame and stops them
 * at exit. SetRows and the settings come before Start, which reads them as it brings up the
 * device, effects, event tables, dialogue and music. At exit FadeOutForExit begins the fades,
 * WaitUntilSilent waits for them and Shutdown closes the device. PlayClanSound maps a kind number
 * through a fixed table to an event or a speech file. One shared state holds the settings and the
 * alert times.
 */
#include "audio/SoundManager.h"

#include "audio/AudioSeams.h"
#include "audio/DialoguePlayer.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundRows.h"
#include "audio/SpeechEventTable.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_String.h"
#include "sound/SoundSystem.h"
#include "sound/SoundVoice.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace sound_manager_internal {

struct ManagerState {
    int m_Enabled = 1;
    int m_Started = 0;
    int m_EffectChannels = 16;
    int m_TimerPeriod = 40;
    int m_TimerResolution = 5;
    int m_AutoThemes = 1;
    uint32_t m_LastAlerts[3] = {}; // kinds 18, 17 and 16
    // Tells a slot that has never sounded from one that sounded at time 0; without it the first
    // alert would be held back while the game time is below kAlertSpacing.
    int m_AlertPlayed[3] = {};
    const SoundRows* m_pRows = nullptr;
};

ManagerState& Manager() {
    static ManagerState state;
    return state;
}

// What a clan-sound kind plays: the row's byte offset (-1: the fixed event), the fixed event,
// whether it is a speech effect, whether the interface must show alerts, and its alert slot
// (-1: no spacing).
struct ClanKind {
    int m_Offset;
    int m_Event;
    int m_Speech;
    int m_Interface;
    int m_Alert;
};

// Indexed by kind, so the order of the entries matters. Kind 0 reads offset 4, kinds 14 and 15
// play the fixed events 4 and 3, and kinds 20 to 23 are speech. Kind 18 reads the same offset as
// kind 0 but needs alerts shown and keeps the spacing of slot 0.
constexpr ClanKind kClanKinds[SoundManager::kClanSoundKinds] = {
    {4, -1, 0, 0, -1},  {20, -1, 0, 0, -1}, {24, -1, 0, 0, -1}, {28, -1, 0, 0, -1},
    {32, -1, 0, 0, -1}, {36, -1, 0, 0, -1}, {40, -1, 0, 0, -1}, {44, -1, 0, 0, -1},
    {48, -1, 0, 0, -1}, {52, -1, 0, 0, -1}, {56, -1, 0, 1, -1}, {60, -1, 0, 1, -1},
    {64, -1, 0, 0, -1}, {68, -1, 0, 0, -1}, {-1, 4, 0, 0, -1},  {-1, 3, 0, 0, -1},
    {12, -1, 0, 1, 2},  {8, -1, 0, 1, 1},   {4, -1, 0, 1, 0},   {16, -1, 0, 0, -1},
    {84, -1, 1, 0, -1}, {88, -1, 1, 0, -1}, {72, -1, 1, 0, -1}, {76, -1, 1, 0, -1},
    {96, -1, 0, 0, -1},
};

// Limits a volume to 0..1: 1.7 becomes 1 and -0.2 becomes 0. The negated test also turns NaN into
// 0, which a plain "volume < 0" would let through.
float StoredVolume(float volume) {
    if (!(volume >= 0.0f)) return 0.0f;
    return volume > 1.0f ? 1.0f : volume;
}

// Between one and three engaged units the theme is left alone, so a fight near the limit does not
// flip the music. Five units ask for theme 0, a drop to two changes nothing, and zero units ask
// for theme 2.
void ChooseTheme() {
    const AudioSeams& seams = gAudioSeams;
    int player = -1, clan = -1;
    if (!seams.m_pGetLocalPlayer || !seams.m_pGetLocalPlayer(player, clan)) return;
    const int engaged = seams.m_pCountEngagedUnits ? seams.m_pCountEngagedUnits(4) : 0;
    if (engaged >= 4)
        Music::ChangeTheme(0, 0);
    else if (engaged <= 0)
        Music::ChangeTheme(2, 0);
}

// Waits while the test holds, ticking the effects, up to the limit; 1 when it ended in time.
template <class Still> int WaitWhile(Still still, float seconds) {
    // The steady clock is used because a change of the system time must not stretch or cut the
    // wait. A limit of 2.0 becomes 2000 ms.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000.0f));
    while (still()) {
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        // This loop blocks the caller, so the effects would get no Update from this thread if it
        // were not called here.
        SoundEffects::Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 1;
}

} // namespace sound_manager_internal

using sound_manager_internal::Manager;
using sound_manager_internal::ManagerState;

// Must run before Start, because the event tables are built there from these rows. The rows must
// stay alive as long as any part may look one up.
void SoundManager::SetRows(const SoundRows* pRows) {
    Manager().m_pRows = pRows;
    SoundEffects::SetRows(pRows);
    SoundEventTable::SetRows(pRows);
    SpeechEventTable::SetRows(pRows);
    DialoguePlayer::SetRows(pRows);
    Music::SetRows(pRows);
}

// Only passes the switch on; it neither opens nor closes the device. The dialogue player is left
// out because it runs without sound as well.
void SoundManager::SetEnabled(int enabled) {
    Manager().m_Enabled = enabled;
    SoundEffects::SetEnabled(enabled);
    Music::SetAllowed(enabled);
    SoundEventTable::SetEnabled(enabled);
    SpeechEventTable::SetEnabled(enabled);
}

int SoundManager::IsEnabled() {
    return Manager().m_Enabled;
}

int SoundManager::IsStarted() {
    return Manager().m_Started;
}

void SoundManager::SetTimerPeriod(int milliseconds) {
    // Out-of-range periods are pulled to the nearest limit, so 10 gives 30 and 100 gives 60. Start
    // passes the value to the device, so a change made later waits for the next Start.
    Manager().m_TimerPeriod = milliseconds < 30 ? 30 : (milliseconds > 60 ? 60 : milliseconds);
}

void SoundManager::SetTimerResolution(int milliseconds) {
    // Unlike the period, a resolution outside 1..10 is ignored and the earlier value stays.
    if (milliseconds >= 1 && milliseconds <= 10) Manager().m_TimerResolution = milliseconds;
}

void SoundManager::SetEffectChannels(int channels) {
    Manager().m_EffectChannels = channels;
}

int SoundManager::GetTimerPeriod() {
    return Manager().m_TimerPeriod;
}

int SoundManager::GetTimerResolution() {
    return Manager().m_TimerResolution;
}

// Returns 0 on success and also when sound is disabled, so IsStarted is what tells the two apart.
// Any other value is the code of the part that failed.
int SoundManager::Start(SoundOutput* pOutput, int runTimer) {
    ManagerState& g = Manager();
    // Scripts play dialogue lines whether or not there is sound: without a device a line counts
    // as spoken and keeps its length, so the dialogue player starts in every case.
    if (!g.m_Enabled) {
        DialoguePlayer::Init();
        return 0;
    }
    // With no channels the device, dialogue and music still start; only the effects and the two
    // event tables are switched off further down.
    const int channels = g.m_EffectChannels > 0 ? g.m_EffectChannels : 0;
    int result = SoundSystem::Init(pOutput, uint32_t(g.m_TimerPeriod),
                                   uint32_t(g.m_TimerResolution), channels, 2, 0, 0, runTimer);
    if (result != 0) {
        // Switches every part off before returning, so later Update and play calls do nothing on a
        // device that did not open.
        SetEnabled(0);
        DialoguePlayer::Init();
        return result;
    }
    SoundSystem::SetDefaultMinDistance(20.0f);
    SoundSystem::SetDefaultMaxDistance(40.0f);
    SoundSystem::SetRolloffFactor(10.0f);
    // What is not stored starts at full volume, not muted: a start never keeps the master
    // settings of a device started before it.
    float volume = 1.0f;
    if (!K_RegistryReadFloat(K_String("MasterVolume"), volume)) volume = 1.0f;
    SoundSystem::SetMasterVolume(sound_manager_internal::StoredVolume(volume), 0.0f);
    int mute = 0;
    if (!K_RegistryReadDword(K_String("MasterMute"), mute)) mute = 0;
    SoundSystem::SetMasterMute(mute);
    if (channels <= 0) {
        SoundEffects::SetEnabled(0);
        SoundEventTable::SetEnabled(0);
        SpeechEventTable::SetEnabled(0);
    } else {
        result = SoundEffects::Start(SoundEffects::kGameInstances);
        if (result != 0) return result;
        SoundEventTable::Build();
        SpeechEventTable::Build();
    }
    // Forgets the last alerts, so the first one after a new start is not held back by times from
    // an earlier game.
    for (int i = 0; i < 3; ++i) g.m_LastAlerts[i] = g.m_AlertPlayed[i] = 0;
    DialoguePlayer::Init();
    result = Music::Start();
    if (result != 0) return result;
    g.m_Started = 1;
    return 0;
}

// The parts that play through the device stop before the device itself closes. m_Started is not
// tested, so this also runs after a Start that ended early, and the flag is cleared whatever the
// device returns.
int SoundManager::Shutdown() {
    ManagerState& g = Manager();
    Music::Shutdown(1.0f);
    DialoguePlayer::Shutdown();
    SoundEventTable::Clear();
    SpeechEventTable::Clear();
    if (SoundEffects::IsStarted()) {
        SoundEffects::StopAll(0.0f);
        SoundEffects::Shutdown(0.0f);
    }
    const int result = SoundSystem::Shutdown();
    g.m_Started = 0;
    return result;
}

void SoundManager::Update() {
    ManagerState& g = Manager();
    if (!g.m_Enabled) return;
    SoundEffects::Update();
    // Runs before Music::Update, so a theme chosen in this frame is already set when the music is
    // ticked.
    if (g.m_AutoThemes) sound_manager_internal::ChooseTheme();
    Music::Update();
}

// Ignored while sound is disabled; the earlier setting then stays.
void SoundManager::SetAutoThemeSwitching(int on) {
    if (Manager().m_Enabled) Manager().m_AutoThemes = on ? 1 : 0;
}

// Only begins the one-second fades and returns at once.
void SoundManager::FadeOutForExit() {
    Music::FadeOutAll(1.0f);
    SoundEffects::StopAll(1.0f);
}

void SoundManager::SaveMasterSettings() {
    const int muted = SoundSystem::IsMasterMuted();
    float volume = 0.0f;
    if (muted)
        SoundSystem::GetRememberedMasterVolume(volume);
    else
        SoundSystem::GetMasterVolume(volume);
    uint32_t bits = 0;
    // Copies the float's bits unchanged into the 32-bit registry value, so 1.0 is written as
    // 0x3F800000. A cast to an integer would lose the fraction.
    std::memcpy(&bits, &volume, sizeof bits);
    K_RegistryWriteDword(K_String("MasterMute"), uint32_t(muted));
    K_RegistryWriteDword(K_String("MasterVolume"), bits);
}

// Begins no fade itself, so call FadeOutForExit first. Music and effects are waited for one after
// the other, which blocks the caller for about four seconds at most.
void SoundManager::WaitUntilSilent() {
    // Each wait ends by the fade and a second more; what still plays then is stopped at once,
    // so a device that stopped ticking cannot hold the exit.
    if (!sound_manager_internal::WaitWhile([] { return Music::IsPlaying(); }, 2.0f))
        Music::FadeOutAll(0.0f);
    auto effectsPlay = [] {
        int playing = 0;
        SoundEffects::IsPlaying(playing);
        return playing;
    };
    if (!sound_manager_internal::WaitWhile(effectsPlay, 2.0f)) {
        SoundEffects::StopAll(0.0f);
        // StopAll goes through the effect player; voices that still have a handle are then stopped
        // directly at the device, and one last Update lets the player deal with them.
        for (int i = 0; i < SoundEffects::GetInstanceCount(); ++i) {
            const SoundEffectInstance* pInstance = SoundEffects::GetInstance(i);
            if (pInstance->m_VoiceHandle) SoundSystem::Stop(pInstance->m_VoiceHandle, 0.0f);
        }
        SoundEffects::Update();
    }
}

void SoundManager::PlayClanSound(int player, int kind, int anyPlayer) {
    ManagerState& g = Manager();
    if (kind < 0 || kind >= kClanSoundKinds || !g.m_pRows) return;
    const AudioSeams& seams = gAudioSeams;
    // Stays 0 when anyPlayer is set, so the row of clan 0 is then used and the local player is not
    // asked for.
    int clan = 0;
    if (!anyPlayer) {
        int local = -1;
        if (!seams.m_pGetLocalPlayer || !seams.m_pGetLocalPlayer(local, clan)) return;
        if (player != local) return;
    }
    const Data_ClanSFX* pRow = g.m_pRows->FindClanSounds(clan);
    if (!pRow) return;
    const sound_manager_internal::ClanKind& entry = sound_manager_internal::kClanKinds[kind];
    if (entry.m_Interface && !(seams.m_pAlertsShown && seams.m_pAlertsShown())) return;
    if (entry.m_Alert >= 0) {
        const uint32_t now = seams.m_pGetGameTime ? seams.m_pGetGameTime() : 0;
        const int slot = entry.m_Alert;
        // The unsigned difference stays right when the game time wraps. With the last alert at
        // 10000, one at 25000 is dropped (15000 < 20000) and one at 30000 plays. A dropped alert
        // does not move the stored time.
        if (g.m_AlertPlayed[slot] && now - g.m_LastAlerts[slot] < kAlertSpacing) return;
        g.m_AlertPlayed[slot] = 1;
        g.m_LastAlerts[slot] = now;
    }
    // Turns a byte offset in the row into an index of four-byte ids that begin at offset 4: offset
    // 4 gives 0, 84 gives 20 and 96 gives 23.
    const int id = entry.m_Offset < 0 ? entry.m_Event : pRow->m_Sound[(entry.m_Offset - 4) / 4];
    if (!entry.m_Speech) {
        SoundEventTable::PlayEvent(id, -1.0f, 0.0f);
        return;
    }
    // Goes straight to the speech row and not through SpeechEventTable, so no chance, dialogue
    // check or repeat rule applies here.
    const Data_SpeechFX* pSpeech = g.m_pRows->FindSpeech(id);
    if (!pSpeech) return;
    uint32_t handle = 0;
    SoundEffects::PlayFile(pSpeech->m_FileName, &handle, nullptr, SOUNDGROUP_MONO, 25, 0, 1.0f,
                           0.0f, 0.0f);
}

// Plays the row's file directly, without an event or its weights, at exactly the volume given. The
// handle is dropped, so the caller cannot stop this one sound.
void SoundManager::PlayTestSound(int sound, float volume) {
    const Data_Sounds* pRow = Manager().m_pRows ? Manager().m_pRows->FindSound(sound) : nullptr;
    if (!pRow) return;
    uint32_t handle = 0;
    SoundEffects::PlayFile(pRow->m_FileName, &handle, nullptr, SOUNDGROUP_MONO, 0, 0, volume, 0.0f,
                           0.0f);
}

// The volume is the caller's; the phrase's own volume range is not used.
void SoundManager::PlayTestSpeech(int speech, float volume) {
    const Data_SpeechFX* pRow = Manager().m_pRows ? Manager().m_pRows->FindSpeech(speech) : nullptr;
    if (!pRow) return;
    uint32_t handle = 0;
    SoundEffects::PlayFile(pRow->m_FileName, &handle, nullptr, SOUNDGROUP_MONO, 0, 0, volume, 0.0f,
                           0.0f);
}
