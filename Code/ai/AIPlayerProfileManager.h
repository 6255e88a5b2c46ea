#pragma once
// The computer players' personalities: a built-in default profile followed by one profile per
// file of the "AIProfiles" folder, and the profiles a network game's host sends. One global list;
// a profile's index is its place in it, 0 being the default.
#include "k_standard/K_String.h"

class K_File;

#include <cstdint>
#include <string>
#include <vector>

constexpr int kAIProfileValueCount = 11;
constexpr float kAIProfileDefaultValue = 50.0f;

// Value keys 1..11, in this order.
enum AIProfileValue : int {
    kAIAggressiveness = 0,
    kAICleverness = 1,
    kAIExploration = 2,
    kAIHarassment = 3,
    kAIIntelligence = 4,
    kAIAttentionSpan = 5,
    kAIRiziruGearUsage = 6,
    kAIMemory = 7,
    kAIHorseUsage = 8,
    kAIHeroUsage = 9,
    kAIHealerUsage = 10,
};

extern const char* const kAIProfileKeys[kAIProfileValueCount];
extern const char* const kAIProfileSection; // "AIPlayerSettings"

struct AIPlayerProfile {
    K_String m_FileName;
    K_String m_DisplayName;
    float m_Values[kAIProfileValueCount];
};

// 0..100; text that is not a number, and any non-finite value, reads as 0.
float ClampAIProfileValue(float value);
float ReadAIProfileNumber(const char* text);

// Reads one profile file (native path) as the game does: the "Name" key (at most 255 characters,
// "Bad Filename" when missing) and the eleven values (at most 31 characters each, "50" when
// missing), clamped. A missing section gives those defaults. The file name is left empty.
void ReadAIProfileFile(const std::string& nativePath, AIPlayerProfile& out);

class AIPlayerProfileManager {
public:
    AIPlayerProfileManager() = default;

    // The default profile's display name (front-end text 276), set by the frame before Load.
    void SetDefaultName(const K_String& name) { m_DefaultName = name; }
    // Empties the list, adds the default profile and one profile per file of the program
    // folder's "AIProfiles", sorted by name. Always 1.
    int Load();
    void Reset() { m_Profiles.clear(); }

    const AIPlayerProfile* GetProfile(uint32_t index) const;
    uint32_t GetCount() const { return uint32_t(m_Profiles.size()); }
    void GetProfileName(uint32_t index, K_String& out) const;
    void SetValue(uint32_t index, int key, float value); // key 1..11
    void SetDefaultValue(int key, float value) { SetValue(0, key, value); }
    void SetDifficulty(int difficulty);
    // A profile from a peer: clamped like a file's values, and a profile equal to one already
    // received (same name and values, no file) is reused, so repeated set-up messages do not grow
    // the list.
    uint32_t AddProfile(const K_String& displayName, const float values[kAIProfileValueCount]);
    // The value of a profile, or the default value when there is no such profile.
    float GetValue(uint32_t index, int value) const;

    // The saved game's part: marker, version 100, the difficulty word, the profiles in list
    // order (display name, file name, the eleven values). Load replaces the list only when the
    // whole part was read; values come back clamped to 0..100. 1 ok, 0 with a refusal line.
    int Save(K_File& file) const;
    int Load(K_File& file);
    // A profile as a saved part holds it (values as given), appended to the list.
    void AddStoredProfile(const K_String& fileName, const K_String& displayName,
                          const float values[kAIProfileValueCount]);
    int32_t m_DifficultyWord = 1;

private:
    void AddDefaultProfile();

    K_String m_DefaultName;
    std::vector<AIPlayerProfile> m_Profiles;
};

extern AIPlayerProfileManager gAIPlayerProfileManager;
