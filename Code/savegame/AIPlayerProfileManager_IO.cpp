// The computer-player profiles' part of a saved game.
#include "ai/AIPlayerProfileManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kProfilePartVersion = 100;
// The least a stored profile takes: two empty strings (form byte and size) and the values.
constexpr int64_t kSmallestProfile = 2 * 5 + 4 * kAIProfileValueCount;

} // namespace

int AIPlayerProfileManager::Save(K_File& file) const {
    const int32_t head[3] = {kProfilePartVersion, m_DifficultyWord, int32_t(m_Profiles.size())};
    if (!StoreValidate() || !file.Write(head, 4, 3)) return 0;
    for (const AIPlayerProfile& p : m_Profiles)
        if (!p.m_DisplayName.Write(file) || !p.m_FileName.Write(file) ||
            !file.Write(p.m_Values, 4, kAIProfileValueCount))
            return 0;
    return 1;
}

int AIPlayerProfileManager::Load(K_File& file) {
    const int64_t start = file.Tell();
    if (!LoadValidate()) {
        K_ReportRefusal(file, "bad marker before the computer-player profiles", start);
        return 0;
    }
    int32_t head[3];
    if (!file.Read(head, 4, 3)) {
        K_ReportRefusal(file, "computer-player profiles truncated", start + 5);
        return 0;
    }
    if (head[0] != kProfilePartVersion) {
        K_ReportRefusal(file, "AIPlayerProfileManager load failed: bad version number", start + 5);
        return 0;
    }
    const int64_t left = file.GetSize() - file.Tell();
    if (head[2] < 0 || int64_t(head[2]) * kSmallestProfile > left) {
        K_ReportRefusal(file, "computer-player profile count above the bytes left", start + 13);
        return 0;
    }
    std::vector<AIPlayerProfile> profiles(static_cast<size_t>(head[2]));
    for (AIPlayerProfile& p : profiles) {
        const int64_t at = file.Tell();
        K_RefusalReason why;
        if (!p.m_DisplayName.Read(file, &why) || !p.m_FileName.Read(file, &why)) {
            K_ReportRefusal(file, why.m_Check ? why.m_Check : "profile name truncated",
                            why.m_Offset >= 0 ? why.m_Offset : at);
            return 0;
        }
        if (!file.Read(p.m_Values, 4, kAIProfileValueCount)) {
            K_ReportRefusal(file, "profile values truncated", file.Tell());
            return 0;
        }
        for (float& v : p.m_Values) v = ClampAIProfileValue(v);
    }
    m_DifficultyWord = head[1];
    m_Profiles = std::move(profiles);
    return 1;
}

void AIPlayerProfileManager::AddStoredProfile(const K_String& fileName, const K_String& displayName,
                                              const float values[kAIProfileValueCount]) {
    AIPlayerProfile profile;
    profile.m_FileName = fileName;
    profile.m_DisplayName = displayName;
    for (int k = 0; k < kAIProfileValueCount; ++k) profile.m_Values[k] = values[k];
    m_Profiles.push_back(profile);
}
