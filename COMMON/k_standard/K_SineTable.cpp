#include "k_standard/K_SineTable.h"

#include "k_standard/K_Constants.h"
#include "k_standard/K_MathFunctions.h"

namespace {

constexpr int kSineEntries = 4500;

struct SineTable {
    float m_Entries[kSineEntries] = {};

    SineTable() {
        // The angle is a float advanced by 0.1 and rounded each time, so entries drift slightly
        // from exact tenths (entry 900 is at about 89.9992 degrees): stored results depend on
        // it. The loop gives exactly 4500 entries; the count check only guards the array.
        float degrees = 0.0f;
        for (int i = 0; degrees < 450.0f && i < kSineEntries; ++i) {
            m_Entries[i] = static_cast<float>(
                K_Sin(static_cast<double>(K_DEG_TO_RAD) * static_cast<double>(degrees)));
            degrees = degrees + 0.1f;
        }
    }
};

// Made on the first call from whichever thread comes first; the others wait for it.
const SineTable& Table() {
    static const SineTable table;
    return table;
}

int SineTableIndex(int tenths) {
    int index = tenths % 3600;
    return index < 0 ? index + 3600 : index;
}

} // namespace

void InitSineTable() {
    Table();
}

float SinTenthDegrees(int tenths) {
    return Table().m_Entries[SineTableIndex(tenths)];
}

float CosTenthDegrees(int tenths) {
    return Table().m_Entries[SineTableIndex(tenths) + 900];
}
