/*
 * Decides whether a unit's speech event sounds, and which phrase it says. Build makes a weighted
 * choice table from each event's row; PlayEvent then runs its refusals, draws the chance, the
 * phrase and the volume, and hands the phrase to SoundEffects. The shared state keeps the last
 * slot of each event and the last exclusive handle, and Build resets both. Rows must be set and
 * the table enabled before Build.
 */
#include "audio/SpeechEventTable.h"

#include "audio/SoundEffects.h"
#include "audio/SoundRows.h"
#include "k_standard/K_Time.h"

namespace speech_events_internal {

struct SpeechRecord {
    DatChoiceTable m_Choices;
    // A slot in m_Choices, not a speech id.
    int m_LastPicked;
};

struct SpeechState {
    int m_Enabled = 1;
    int m_Built = 0;
    K_Random m_Random;
    SpeechRecord m_Events[SpeechEventTable::kEventCount] = {};
    // One handle for the whole table, so an exclusive phrase holds back the exclusive phrases of
    // all other events too.
    uint32_t m_LastExclusive = 0;
    const SoundRows* m_pRows = nullptr;
    int (*m_pIsDialoguePlaying)() = nullptr;
};

SpeechState& Speech() {
    static SpeechState state;
    return state;
}

} // namespace speech_events_internal

using speech_events_internal::Speech;
using speech_events_internal::SpeechState;

void SpeechEventTable::SetRows(const SoundRows* pRows) {
    Speech().m_pRows = pRows;
}

void SpeechEventTable::SetEnabled(int enabled) {
    Speech().m_Enabled = enabled;
}

int SpeechEventTable::IsEnabled() {
    return Speech().m_Enabled;
}

void SpeechEventTable::SetDialogueCheck(int (*pIsDialoguePlaying)()) {
    Speech().m_pIsDialoguePlaying = pIsDialoguePlaying;
}

void SpeechEventTable::Build() {
    SpeechState& g = Speech();
    if (!g.m_Enabled) return;
    g.m_Random.Seed(K_GetTickCount());
    for (int e = 0; e < kEventCount; ++e) {
        // Clears the choices and the last slot together, since a slot number means nothing in a
        // newly built table.
        g.m_Events[e] = {};
        const Data_SpeechFXEvents* pRow = g.m_pRows ? g.m_pRows->FindSpeechEvent(e) : nullptr;
        if (pRow) BuildSpeechFXEventChoices(*pRow, g.m_Events[e].m_Choices);
    }
    g.m_LastExclusive = 0;
    g.m_Built = 1;
}

void SpeechEventTable::Clear() {
    SpeechState& g = Speech();
    for (auto& record : g.m_Events) record = {};
    g.m_Built = 0;
}

int SpeechEventTable::IsBuilt() {
    return Speech().m_Built;
}

uint32_t SpeechEventTable::PlayEvent(int event, const float* pPosition, int positioned) {
    SpeechState& g = Speech();
    if (!g.m_Enabled || !g.m_Built || !g.m_pRows) return 0;
    // Tested before any draw, so an event refused for dialogue leaves the generator where it was.
    if (g.m_pIsDialoguePlaying && g.m_pIsDialoguePlaying()) return 0;
    if (event < 0 || event >= kEventCount) return 0;
    auto& record = g.m_Events[event];
    const int count = record.m_Choices.m_Count;
    if (count == 0) return 0;
    const Data_SpeechFXEvents* pEvent = g.m_pRows->FindSpeechEvent(event);
    if (!pEvent) return 0;
    const int exclusive = pEvent->m_WaitsForSpeech != 0;
    if (exclusive && SoundEffects::IsSoundActive(g.m_LastExclusive)) return 0;
    // The draw is 0..99, so a chance of 100 passes each time.
    if (pEvent->m_ChancePercent < int(g.m_Random.NextBelow(100))) return 0;

    int slot = record.m_Choices.Pick(int(g.m_Random.NextBelow(100)));
    if (slot < 0) return 0;
    // Moves on from a repeated slot to the next, wrapping at the end: with three phrases, last 2
    // and pick 2, the slot becomes 3 and then 0. An event with a single phrase wraps back to it
    // and repeats.
    if (slot == record.m_LastPicked) {
        ++slot;
        if (slot >= count) slot = 0;
    }
    record.m_LastPicked = slot;
    const int speech = record.m_Choices.m_Ids[slot];
    const Data_SpeechFX* pSpeech = g.m_pRows->FindSpeech(speech);
    if (!pSpeech) return 0;
    float volume = pSpeech->m_MinVolume;
    // A phrase with equal limits takes no draw and uses that volume as it is.
    if (pSpeech->m_MinVolume != pSpeech->m_MaxVolume)
        volume = g.m_Random.NextFloat(pSpeech->m_MinVolume, pSpeech->m_MaxVolume);

    uint32_t handle = 0;
    // A positioned call without a position falls back to the 2D path.
    if (positioned && pPosition)
        SoundEffects::PlaySpeech3D(speech, &handle, uint32_t(pSpeech->m_Open3), volume, pPosition,
                                   kMinDistance, kMaxDistance);
    else
        SoundEffects::PlaySpeech2D(speech, &handle, 0, volume, 0.0f);
    // Other phrases do not touch the stored handle, so they cannot end the wait of an exclusive
    // one.
    if (exclusive) g.m_LastExclusive = handle;
    return handle;
}

K_Random& SpeechEventTable::GetRandom() {
    return Speech().m_Random;
}
