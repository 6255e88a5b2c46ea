#pragma once
// A program folder with the front-end texts (the default profile is "T254", new profiles
// "T220"), a player data folder and a settings folder of the test's own, music rows naming clans
// for the default playlists, and bytes of profile files written by hand.
#include "FrontEndFixture.h"
#include "database/Data_Audio.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/PlayerProfile.h"
#include "frontend/PlayerProfileList.h"
#include "k_standard/K_Registry.h"
#include "platform/Settings.h"
#include "platform/UserData.h"

#include <dirent.h>

#include <string>
#include <vector>

namespace profile_test {

// Tracks 0..23: track 1 names clan 0; track 3 clans 2 and 5; track 7 clan 3 (twice); track 22
// clan 0; the rest none.
class MusicSeams : public FrontEndSeams {
public:
    MusicSeams() {
        for (int32_t i = 0; i < 24; ++i) m_Rows[i] = {i, K_String(), {-1, -1, -1, -1}, 0};
        m_Rows[1].m_PlaylistKey[2] = 0;
        m_Rows[3].m_PlaylistKey[0] = 2;
        m_Rows[3].m_PlaylistKey[3] = 5;
        m_Rows[7].m_PlaylistKey[1] = 3;
        m_Rows[7].m_PlaylistKey[2] = 3;
        m_Rows[22].m_PlaylistKey[0] = 0;
    }
    const Data_Music* FindMusicTrack(int32_t id) override {
        return id >= 0 && id < 24 ? &m_Rows[id] : nullptr;
    }
    int32_t GetGameSpeedOption() override { return 6; }
    Data_Music m_Rows[24];
};

// Little-endian bytes written field by field, as the file's table lists them.
struct Bytes {
    std::vector<uint8_t> m_Data;
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_Data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& Text(const std::string& ascii) { // form 0, units with the terminator, UTF-16
        m_Data.push_back(0);
        if (ascii.empty()) return U32(0);
        U32(uint32_t(ascii.size() + 1));
        for (char c : ascii) m_Data.insert(m_Data.end(), {uint8_t(c), 0});
        m_Data.insert(m_Data.end(), {0, 0});
        return *this;
    }
};

class ProfileFolder : public frontend_test::ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        m_OldData = platform::SetUserDataFolder(m_Dir.Native("data"));
        m_OldSettings = platform::SetSettingsFolder(m_Dir.Native("config"));
        K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
        m_pOldSeams = SetFrontEndSeams(&m_Seams);
    }
    void TearDown() override {
        PlayerProfile::SetWriteLimitForTests(-1);
        PlayerProfileList::SaveAll();
        K_CloseRegistryKey();
        SetFrontEndSeams(m_pOldSeams);
        platform::SetSettingsFolder(m_OldSettings);
        platform::SetUserDataFolder(m_OldData);
        ProgramFolder::TearDown();
    }

    static std::string Relative(const std::string& name) { return "data/PlayerProfiles/" + name + ".kmp"; }
    K_String EnginePath(const std::string& name) const {
        return K_String(testing_support::ToEnginePath(m_Dir.Native(Relative(name))).c_str());
    }
    void WriteProfile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        m_Dir.WriteFile(Relative(name), std::string(bytes.begin(), bytes.end()));
    }
    std::string ReadProfile(const std::string& name) const { return m_Dir.ReadFile(Relative(name)); }
    // Every entry of the profile folder, temporary files included.
    std::vector<std::string> ProfileFiles() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(m_Dir.Native("data/PlayerProfiles").c_str())) {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.' || entry->d_name[1] > '.') names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    MusicSeams m_Seams;
    FrontEndSeams* m_pOldSeams = nullptr;
    std::string m_OldData, m_OldSettings;
};

} // namespace profile_test
