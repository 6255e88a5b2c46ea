// Arbitrary bytes read as a player profile file (.kmp). Anything may be refused, but nothing may
// read out of bounds, leak or hang; bytes that read are written back to bytes that read to the
// same bytes again, a refusal names a check and an offset inside the file, and a profile that
// loads is written and loads again with the same values, playlists, keys and level.
#include "frontend/PlayerProfile.h"
#include "frontend/PlayerProfileFile.h"
#include "k_standard/K_Refusal.h"
#include "platform/UserData.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The player data folder of this process, emptied after every input (an upgrade moves a
// profile to the file of its stored name).
struct DataFolder {
    DataFolder() {
        const char* tmp = std::getenv("TMPDIR");
        m_Path = std::string(tmp && *tmp ? tmp : "/tmp") + "/profilefuzz-XXXXXX";
        if (!mkdtemp(m_Path.data())) std::abort();
        platform::SetUserDataFolder(m_Path);
        m_Profiles = m_Path + "/PlayerProfiles";
        mkdir(m_Profiles.c_str(), 0700);
    }
    ~DataFolder() {
        Empty();
        rmdir(m_Profiles.c_str());
        rmdir(m_Path.c_str());
    }
    void Empty() const {
        if (DIR* dir = opendir(m_Profiles.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
                    std::remove((m_Profiles + "/" + entry->d_name).c_str());
            closedir(dir);
        }
    }
    std::string m_Path, m_Profiles;
};

void Check(const PlayerProfile& a, const PlayerProfile& b) {
    const size_t values = size_t(reinterpret_cast<const char*>(&a.m_FixedStarts + 1) -
                                 reinterpret_cast<const char*>(&a.m_Difficulty));
    if (std::memcmp(&a.m_Difficulty, &b.m_Difficulty, values)) std::abort();
    if (std::memcmp(a.m_Playlists, b.m_Playlists, sizeof a.m_Playlists)) std::abort();
    // An empty level file is written as no text at all.
    const int bothEmpty = a.m_LevelFile.GetLength() == 0 && b.m_LevelFile.GetLength() == 0;
    if ((!bothEmpty && a.m_LevelFile != b.m_LevelFile) || a.m_Name != b.m_Name) std::abort();
    // Reading a key block drops duplicate bindings, which the defaults may hold.
    KeyMap written = a.m_KeyMap;
    written.RemoveDuplicates();
    for (int32_t slot = 0; slot < kHotKeyCount; ++slot) {
        const KeyBinding* x = written.GetSlotBinding(slot);
        const KeyBinding* y = b.m_KeyMap.GetSlotBinding(slot);
        if (x->m_Key != y->m_Key || x->m_Modifiers != y->m_Modifiers || x->m_OnPress != y->m_OnPress) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    K_SetRefusalSink(nullptr);
    PlayerProfileFile file;
    K_RefusalReason why;
    if (file.Read(data, size, &why)) {
        // Texts are written in their wide form, so the first rewrite may differ from the input
        // (a narrow text, the form byte of an empty one); from then on the bytes stay the same.
        const std::vector<uint8_t> rebuilt = file.Write();
        PlayerProfileFile again;
        if (!again.Read(rebuilt.data(), rebuilt.size(), &why) || again.Write() != rebuilt) std::abort();
    } else if (!why.m_Check || why.m_Offset < 0 || uint64_t(why.m_Offset) > size) {
        std::abort();
    }

    static const DataFolder s_Folder;
    const std::string native = s_Folder.m_Profiles + "/fuzz.kmp";
    if (FILE* out = std::fopen(native.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    std::string engine = native;
    for (char& c : engine)
        if (c == '/') c = '\\';
    K_String path;
    path.SetNarrow(engine.c_str());
    PlayerProfile loaded;
    if (loaded.Load(path)) {
        loaded.m_Modified = 1;
        K_String again;
        if (!loaded.Save() || !PlayerProfile::GetProfilePath(loaded.m_Name, again)) std::abort();
        PlayerProfile reread;
        if (!reread.Load(again)) std::abort();
        Check(loaded, reread);
    }
    s_Folder.Empty();
    return 0;
}
