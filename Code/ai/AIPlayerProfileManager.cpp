/*
 * Builds and serves the list of computer player profiles. Load puts the default profile at index
 * 0, then lets the folder walk call AddProfileFile, which parses each file and appends the result.
 * Profiles from peers are appended later by AddProfile. Numbers from files, peers and setters pass
 * through the same clamp, so readers get values from 0 to 100. An index stays good until the list
 * is emptied.
 */
#include "ai/AIPlayerProfileManager.h"

#include "k_standard/K_File.h"
#include "platform/Profile.h"

#include <cmath>
#include <cstring>

const char* const kAIProfileKeys[kAIProfileValueCount] = {
    "Aggressiveness", "Cleverness",  "Exploration", "Harassment", "Intelligence", "Attention_Span",
    "Riziru_Gear_Usage", "Memory", "Horse_Usage", "Hero_Usage", "Healer_Usage"};
const char* const kAIProfileSection = "AIPlayerSettings";

AIPlayerProfileManager gAIPlayerProfileManager;

// Both infinities and NaN give 0 here, since an ordinary comparison would let NaN through.
float ClampAIProfileValue(float value) {
    if (!std::isfinite(value)) return 0.0f;
    if (value < 0.0f) return 0.0f;
    if (value > 100.0f) return 100.0f;
    return value;
}

// The leading decimal number, read without any locale; a number too large for a float ("1e40")
// is simply large, and clamps to 100.
float ReadAIProfileNumber(const char* text) {
    if (!text) return 0.0f;
    K_String s;
    s.SetNarrow(text);
    const float value = s.ToFloat();
    if (std::isnan(value)) return 0.0f;
    // Infinity has to be caught before the clamp, which would turn it into 0 instead of 100.
    if (std::isinf(value)) return value > 0.0f ? 100.0f : 0.0f;
    return ClampAIProfileValue(value);
}

void ReadAIProfileFile(const std::string& nativePath, AIPlayerProfile& out) {
    char name[256];
    platform::GetProfileString(kAIProfileSection, "Name", "Bad Filename", name, sizeof name,
                               nativePath);
    out.m_FileName.Clear();
    out.m_DisplayName.SetNarrow(name);
    for (int k = 0; k < kAIProfileValueCount; ++k) {
        char text[32];
        platform::GetProfileString(kAIProfileSection, kAIProfileKeys[k], "50", text, sizeof text,
                                   nativePath);
        out.m_Values[k] = ReadAIProfileNumber(text);
    }
}

namespace {

// Turns the engine's wide path into a narrow one with forward slashes, for the profile reader. A
// path that has no narrow form becomes an empty string.
std::string NativePath(const char16_t* enginePath) {
    K_String path;
    path.SetWide(enginePath);
    const char* narrow = path.GetNarrow();
    std::string native = narrow ? narrow : "";
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

// The file name after the last backslash.
K_String FileNameOf(const char16_t* enginePath) {
    // Starting at the beginning makes a path without separators its own file name, and one that
    // ends in a separator gives an empty name.
    const char16_t* name = enginePath;
    for (const char16_t* p = enginePath; *p; ++p)
        if (*p == u'\\' || *p == u'/') name = p + 1;
    K_String out;
    out.SetWide(name);
    return out;
}

void AddProfileFile(const char16_t* path, void* user, int isDirectory) {
    if (isDirectory) return;
    auto* pList = static_cast<std::vector<AIPlayerProfile>*>(user);
    AIPlayerProfile profile;
    ReadAIProfileFile(NativePath(path), profile);
    // Set after the read, because ReadAIProfileFile clears the file name.
    profile.m_FileName = FileNameOf(path);
    pList->push_back(profile);
}

} // namespace

// Must run on an empty list, since SetDefaultValue and SetDifficulty address the default profile
// as index 0.
void AIPlayerProfileManager::AddDefaultProfile() {
    AIPlayerProfile profile;
    profile.m_FileName = "No FileName";
    profile.m_DisplayName = m_DefaultName;
    for (float& v : profile.m_Values) v = kAIProfileDefaultValue;
    m_Profiles.push_back(profile);
}

// The folder is read by its path under the program folder; the current directory is left alone.
int AIPlayerProfileManager::Load() {
    m_Profiles.clear();
    AddDefaultProfile();
    K_String folder;
    folder.SetToProgramDirectory();
    folder += "\\AIProfiles";
    K_ForEachFileIn(u"*", folder.GetWide(), AddProfileFile, &m_Profiles,
                    K_FOREACH_FILES | K_FOREACH_ABSOLUTE);
    return 1;
}

// The pointer goes into the vector, so it must not be kept across a call that adds profiles or
// empties the list.
const AIPlayerProfile* AIPlayerProfileManager::GetProfile(uint32_t index) const {
    return index < m_Profiles.size() ? &m_Profiles[index] : nullptr;
}

void AIPlayerProfileManager::GetProfileName(uint32_t index, K_String& out) const {
    const AIPlayerProfile* p = GetProfile(index);
    if (p)
        out = p->m_DisplayName;
    else
        out = "No Name";
}

// Keys count from 1 but the array from 0, so key 5 writes m_Values[4], the intelligence. A bad key
// or index is ignored.
void AIPlayerProfileManager::SetValue(uint32_t index, int key, float value) {
    if (key < 1 || key > kAIProfileValueCount || index >= m_Profiles.size()) return;
    m_Profiles[index].m_Values[key - 1] = ClampAIProfileValue(value);
}

void AIPlayerProfileManager::SetDifficulty(int difficulty) {
    if (difficulty < 0 || difficulty > 2) return;
    // Difficulty 0, 1 and 2 give the default profile an intelligence of 15, 30 and 45. Adding 1
    // turns the enum value into a key.
    SetDefaultValue(kAIIntelligence + 1, 15.0f * float(difficulty + 1));
}

uint32_t AIPlayerProfileManager::AddProfile(const K_String& displayName,
                                            const float values[kAIProfileValueCount]) {
    AIPlayerProfile profile;
    profile.m_DisplayName = displayName;
    // Clamping comes before the comparison, so a peer that sends 150 again matches the 100 stored
    // the first time.
    for (int k = 0; k < kAIProfileValueCount; ++k) profile.m_Values[k] = ClampAIProfileValue(values[k]);
    for (uint32_t i = 1; i < m_Profiles.size(); ++i) {
        const AIPlayerProfile& p = m_Profiles[i];
        // Entries with a file name are passed over, so a received profile never shares an entry
        // with a loaded file, even when name and values agree.
        if (!p.m_FileName.IsEmpty() || p.m_DisplayName != displayName) continue;
        if (std::memcmp(p.m_Values, profile.m_Values, sizeof profile.m_Values) == 0) return i;
    }
    m_Profiles.push_back(profile);
    return uint32_t(m_Profiles.size() - 1);
}

// The value index counts from 0 here, unlike the key of SetValue.
float AIPlayerProfileManager::GetValue(uint32_t index, int value) const {
    const AIPlayerProfile* p = GetProfile(index);
    if (!p || value < 0 || value >= kAIProfileValueCount) return kAIProfileDefaultValue;
    return p->m_Values[value];
}
