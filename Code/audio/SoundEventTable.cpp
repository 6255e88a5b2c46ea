/*
 * Turns a sound-event number into one playing effect. Build makes a weighted choice table from
 * each event's row; the play calls then draw a number, let the table pick a sound, look up that
 * sound's row and hand it to SoundEffects. One shared state holds the switch, the built flag, the
 * generator and the tables. Rows must be set and the table enabled before Build, and Build must
 * run before an event can play.
 */
#include "audio/SoundEventTable.h"

#include "audio/AudioSeams.h"
#include "audio/SoundEffects.h"
#include "audio/SoundRows.h"
#include "k_standard/K_Time.h"

namespace sound_events_internal {

struct EventsState {
    int m_Enabled = 1;
    int m_Built = 0;
    K_Random m_Random;
    DatChoiceTable m_Events[SoundEventTable::kEventCount] = {};
    const SoundRows* m_pRows = nullptr;
    void (*m_pWatcher)(int, const float*) = nullptr;
};

// A function-local static is made on first use, so a call during another file's static
// initialisation still finds a ready state.
EventsState& Events() {
    static EventsState state;
    return state;
}

// The picked sound's row, or null when the event plays nothing.
const Data_Sounds* Pick(int event, int& sound) {
    EventsState& g = Events();
    sound = -1;
    if (!g.m_Enabled || !g.m_Built || !g.m_pRows) return nullptr;
    if (event < 0 || event >= SoundEventTable::kEventCount) return nullptr;
    if (g.m_Events[event].m_Count == 0) return nullptr;
    // The draw is taken only after every check above has passed, so an event that is refused there
    // does not advance the generator.
    sound = SoundEventTable::PickSound(event, int(g.m_Random.NextBelow(100)));
    return sound < 0 ? nullptr : g.m_pRows->FindSound(sound);
}

} // namespace sound_events_internal

using namespace sound_events_internal;

void SoundEventTable::SetRows(const SoundRows* pRows) {
    Events().m_pRows = pRows;
}

void SoundEventTable::SetEnabled(int enabled) {
    Events().m_Enabled = enabled;
}

int SoundEventTable::IsEnabled() {
    return Events().m_Enabled;
}

void SoundEventTable::Build() {
    EventsState& g = Events();
    // While disabled, the tables, the seed and the built flag all stay as they were.
    if (!g.m_Enabled) return;
    g.m_Random.Seed(K_GetTickCount());
    for (int e = 0; e < kEventCount; ++e) {
        DatChoiceTable& table = g.m_Events[e];
        // Emptied first, so an event that has lost its row does not keep the choices of an earlier
        // Build.
        table = DatChoiceTable{};
        const Data_SoundEvents* pRow = g.m_pRows ? g.m_pRows->FindEvent(e) : nullptr;
        if (pRow) BuildSoundEventChoices(*pRow, table);
    }
    g.m_Built = 1;
}

// Rows, switch and generator are kept, so a later Build needs no new SetRows.
void SoundEventTable::Clear() {
    EventsState& g = Events();
    for (DatChoiceTable& table : g.m_Events) table = DatChoiceTable{};
    g.m_Built = 0;
}

int SoundEventTable::IsBuilt() {
    return Events().m_Built;
}

// Tests neither the switch nor the built flag, only the tables, so the same draw on the same
// tables gives the same sound.
int SoundEventTable::PickSound(int event, int draw) {
    const EventsState& g = Events();
    if (event < 0 || event >= kEventCount) return -1;
    const DatChoiceTable& table = g.m_Events[event];
    const int slot = table.Pick(draw);
    if (slot < 0) return -1;
    const int sound = table.m_Ids[slot];
    // Ids run from 0 to 1186; an id of 1187 in the table is answered with -1.
    return sound < 0 || sound >= kSoundCount ? -1 : sound;
}

uint32_t SoundEventTable::PlayEvent(int event, float volume, float fadeIn) {
    int sound = -1;
    const Data_Sounds* pSound = Pick(event, sound);
    if (!pSound) return 0;
    if (volume < 0.0f) volume = pSound->m_Volume;
    uint32_t handle = 0;
    SoundEffects::Play2DEvent(sound, &handle, 0, uint32_t(pSound->m_PriorityRank),
                              IsEventLooped(event), volume, 0.0f, fadeIn);
    return handle;
}

uint32_t SoundEventTable::PlayEventAt(int event, const float* pPosition, float fadeIn, int fogCheck,
                                      float volume, float minDistance, float maxDistance) {
    // Called before Pick tests the range, so the watcher can receive an event number outside the
    // table.
    if (Events().m_pWatcher) Events().m_pWatcher(event, pPosition);
    int sound = -1;
    const Data_Sounds* pSound = Pick(event, sound);
    if (!pSound) return 0;
    if (volume < 0.0f) volume = pSound->m_Volume;
    uint32_t handle = 0;
    SoundEffects::Play3D(sound, event, &handle, 0, uint32_t(pSound->m_PriorityRank),
                         IsEventLooped(event), volume, pPosition, minDistance, maxDistance, fadeIn,
                         fogCheck);
    return handle;
}

void SoundEventTable::SetWatcher(void (*pWatcher)(int event, const float* pPosition)) {
    Events().m_pWatcher = pWatcher;
}

int SoundEventTable::StopSound(uint32_t handle, float fade) {
    // While disabled the answer is 1 and the effect player is not called.
    return Events().m_Enabled ? SoundEffects::Stop(handle, fade) : 1;
}

int SoundEventTable::SetSoundPosition(uint32_t handle, const float* pPosition) {
    return Events().m_Enabled ? SoundEffects::SetPosition(handle, pPosition) : 1;
}

// Reads the event's row directly and not the choice tables, so it answers before Build too.
int SoundEventTable::IsEventLooped(int event) {
    const EventsState& g = Events();
    if (!g.m_Enabled || !g.m_pRows || event < 0 || event >= kEventCount) return 0;
    const Data_SoundEvents* pRow = g.m_pRows->FindEvent(event);
    return pRow && pRow->m_Looped ? 1 : 0;
}

int SoundEventTable::PlayMapSounds() {
    const AudioSeams& seams = gAudioSeams;
    if (!Events().m_Enabled || !seams.m_pMapSoundsEnabled || !seams.m_pMapSoundsEnabled()) return 0;
    if (!seams.m_pGetPlacedSoundCount || !seams.m_pGetPlacedSound) return 0;
    const int count = seams.m_pGetPlacedSoundCount();
    int started = 0;
    for (int i = 0; i < count; ++i) {
        PlacedSound sound;
        // A placed sound that cannot be fetched is skipped, and the rest still start.
        if (!seams.m_pGetPlacedSound(i, sound)) continue;
        started += PlayEventAt(sound.m_Event, sound.m_Position, 1.0f, 0, sound.m_Volume,
                               sound.m_MinDistance, sound.m_MaxDistance) != 0;
    }
    return started;
}

K_Random& SoundEventTable::GetRandom() {
    return Events().m_Random;
}
