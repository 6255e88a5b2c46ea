// The computer-player profiles' part of a saved game (the record: AIProfilesSavedPart.h).
#include "ai/AIPlayerProfileManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/AIProfilesSavedPart.h"
#include "savegame/SavedGame.h"
#include "world/Path.h" // the saved game's markers

#include <cstdint>
#include <utility>
#include <vector>

// The order here must stay in step with Read. A failed write returns 0 at once, leaving what was
// already written in the file.
int AIProfilesSavedPart::Write(K_File& file, uint32_t& counter) const {
    const int32_t head[3] = {m_Version, m_Difficulty, int32_t(m_Profiles.size())};
    if (!WriteSavedGameMarker(file, counter) || !file.Write(head, 4, 3)) return 0;
    for (const AIPlayerProfile& p : m_Profiles)
        if (!p.m_DisplayName.Write(file) || !p.m_FileName.Write(file) ||
            !file.Write(p.m_Values, 4, kAIProfileValueCount))
            return 0;
    return 1;
}

int AIProfilesSavedPart::Read(K_File& file, uint32_t& counter) {
    // The marker takes 5 bytes, so the three head words stand at start + 5, + 9 and + 13; the
    // refusals below use these offsets to point at the word at fault.
    const int64_t start = file.Tell();
    if (!CheckSavedGameMarker(file, counter)) {
        K_ReportRefusal(file, "bad marker before the computer-player profiles", start);
        return 0;
    }
    int32_t head[3];
    if (!file.Read(head, 4, 3)) {
        K_ReportRefusal(file, "computer-player profiles truncated", start + 5);
        return 0;
    }
    if (head[0] != kVersion) {
        K_ReportRefusal(file, "AIPlayerProfileManager load failed: bad version number", start + 5);
        return 0;
    }
    const int64_t left = file.GetSize() - file.Tell();
    // Checked before the list is sized, so a damaged count cannot ask for huge memory. With eleven
    // values a profile takes at least 10 + 44 = 54 bytes: with 100 bytes left, a count of 1 passes
    // and 2 (108) is refused.
    if (head[2] < 0 || int64_t(head[2]) * kSmallestProfile > left) {
        K_ReportRefusal(file, "computer-player profile count above the bytes left", start + 13);
        return 0;
    }
    m_Version = head[0];
    m_Difficulty = head[1];
    m_Profiles.assign(static_cast<size_t>(head[2]), AIPlayerProfile());
    for (AIPlayerProfile& p : m_Profiles) {
        const int64_t at = file.Tell();
        K_RefusalReason why;
        if (!p.m_DisplayName.Read(file, &why) || !p.m_FileName.Read(file, &why)) {
            // The string reader's own reason and offset are preferred; without them the report
            // falls back to the profile's start.
            K_ReportRefusal(file, why.m_Check ? why.m_Check : "profile name truncated",
                            why.m_Offset >= 0 ? why.m_Offset : at);
            return 0;
        }
        if (!file.Read(p.m_Values, 4, kAIProfileValueCount)) {
            K_ReportRefusal(file, "profile values truncated", file.Tell());
            return 0;
        }
    }
    return 1;
}

int AIPlayerProfileManager::Save(K_File& file) const {
    AIProfilesSavedPart part;
    // m_Version keeps its default, kVersion, the one value Read accepts.
    part.m_Difficulty = m_DifficultyWord;
    part.m_Profiles = m_Profiles;
    return part.Write(file, gSavedGame.m_MarkerCounter);
}

// Reads into a local record and takes it over only once all of it was read, so a refused part
// leaves the difficulty and profiles as they were.
int AIPlayerProfileManager::Load(K_File& file) {
    AIProfilesSavedPart part;
    if (!part.Read(file, gSavedGame.m_MarkerCounter)) return 0;
    for (AIPlayerProfile& p : part.m_Profiles)
        for (float& v : p.m_Values) v = ClampAIProfileValue(v);
    m_DifficultyWord = part.m_Difficulty;
    m_Profiles = std::move(part.m_Profiles);
    return 1;
}

// Appends the values as given, without the clamping Load does, and does not look for an existing
// profile of the same name.
void AIPlayerProfileManager::AddStoredProfile(const K_String& fileName, const K_String& displayName,
                                              const float values[kAIProfileValueCount]) {
    AIPlayerProfile profile;
    profile.m_FileName = fileName;
    profile.m_DisplayName = displayName;
    for (int k = 0; k < kAIProfileValueCount; ++k) profile.m_Values[k] = values[k];
    m_Profiles.push_back(profile);
}
