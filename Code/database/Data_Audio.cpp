#include "database/Data_Audio.h"

namespace {

// Shares of 100 from the counted weights, as running totals. Returns 0 when the weights had to
// be mended (see BuildSoundEventChoices).
int BuildChoices(const int32_t* ids, const int32_t* weights, int count, DatChoiceTable& table) {
    int sound = 1;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        if (weights[i] < 0)
            sound = 0;
        else
            sum += weights[i];
    }
    table.m_Count = 0;
    for (int i = 0; i < kDatEventChoices; ++i) {
        table.m_Ids[i] = -1;
        table.m_Totals[i] = 0;
    }
    if (count == 0) return sound;
    if (sum == 0) return 0; // nothing to divide by: the event stays silent

    const float scale = 100.0f / static_cast<float>(sum);
    int32_t total = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t weight = weights[i] < 0 ? 0 : weights[i];
        // weight <= sum, so the share stays within 0..100 and the cast is defined.
        total += static_cast<int32_t>(static_cast<float>(weight) * scale);
        table.m_Ids[i] = ids[i];
        table.m_Totals[i] = total;
    }
    // Rounding down never leaves a draw without a choice.
    table.m_Totals[count - 1] = 100;
    table.m_Count = count;
    return sound;
}

} // namespace

int DatChoiceTable::Pick(int draw) const {
    for (int i = 0; i < m_Count; ++i) {
        if (m_Totals[i] >= draw) return i;
    }
    return -1;
}

int BuildSoundEventChoices(const Data_SoundEvents& row, DatChoiceTable& table) {
    int32_t ids[kDatEventChoices];
    int32_t weights[kDatEventChoices];
    int count = 0;
    for (; count < kDatEventChoices; ++count) {
        const Data_SoundEvents::SoundChoice& choice = row.m_Choices[count];
        if (choice.m_Sound == -1 && choice.m_Weight == 0) break;
        ids[count] = choice.m_Sound;
        weights[count] = choice.m_Weight;
    }
    return BuildChoices(ids, weights, count, table);
}

int BuildSpeechFXEventChoices(const Data_SpeechFXEvents& row, DatChoiceTable& table) {
    int32_t ids[kDatEventChoices];
    int32_t weights[kDatEventChoices];
    int count = 0;
    for (; count < kDatEventChoices; ++count) {
        const Data_SpeechFXEvents::SpeechChoice& choice = row.m_Choices[count];
        if (choice.m_Speech == -1) break;
        ids[count] = choice.m_Speech;
        weights[count] = choice.m_Weight;
    }
    return BuildChoices(ids, weights, count, table);
}
