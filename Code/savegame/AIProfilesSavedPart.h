#pragma once
// The computer-player profiles' part of a saved game as a record: a marker, version 100, the
// difficulty word, the count of profiles, then each profile's display name, file name and eleven
// values. The record keeps the values as stored; the manager clamps them when it takes the
// list (AIPlayerProfileManager_IO.cpp). The data tool dumps and builds the part through the same
// reader and writer.
#include "ai/AIPlayerProfileManager.h"

#include <cstdint>
#include <vector>

class K_File;

struct AIProfilesSavedPart {
    static constexpr int32_t kVersion = 100;
    // The least a stored profile takes: two empty strings (form byte and size) and the values.
    static constexpr int64_t kSmallestProfile = 2 * 5 + 4 * kAIProfileValueCount;

    int32_t m_Version = kVersion;
    int32_t m_Difficulty = 1;
    std::vector<AIPlayerProfile> m_Profiles;

    // 1 read; 0 refused with the refusal line (file, check, offset).
    int Read(K_File& file, uint32_t& counter);
    int Write(K_File& file, uint32_t& counter) const;
};
