// Arbitrary bytes as a computer-player profile file, and arbitrary floats as a profile from a
// peer: every value the game keeps is a finite number from 0 to 100, the name fits the reader's
// buffer, and a peer's profile is reused rather than added again.
#include "FuzzScratchFile.h"
#include "ai/AIPlayerProfileManager.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckValues(const float* values) {
    for (int k = 0; k < kAIProfileValueCount; ++k)
        Check(std::isfinite(values[k]) && values[k] >= 0.0f && values[k] <= 100.0f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzScratchFile file("AIProfileFuzz");
    file.Write(data, size);
    AIPlayerProfile profile;
    ReadAIProfileFile(file.NativePath(), profile);
    CheckValues(profile.m_Values);
    Check(profile.m_DisplayName.GetLength() <= 255);

    float values[kAIProfileValueCount] = {};
    const size_t n = size < sizeof values ? size : sizeof values;
    std::memcpy(values, data, n);
    // Index 0 stands for the built-in default, which a peer's profile never replaces.
    AIPlayerProfileManager manager;
    const float defaults[kAIProfileValueCount] = {};
    manager.AddProfile(K_String("Default"), defaults);
    const uint32_t index = manager.AddProfile(profile.m_DisplayName, values);
    Check(index < manager.GetCount());
    CheckValues(manager.GetProfile(index)->m_Values);
    Check(manager.AddProfile(profile.m_DisplayName, values) == index);
    for (int key = -1; key <= kAIProfileValueCount + 1; ++key) manager.SetValue(index, key, values[0]);
    CheckValues(manager.GetProfile(index)->m_Values);
    return 0;
}
