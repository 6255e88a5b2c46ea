// Arbitrary bytes as level files under arbitrary names in a program folder's "Levels" folder,
// through the level catalogue's scan, the display names, the selection and removal the skirmish
// set-up makes: the catalogue stays sorted, lists only ".rnw" (and with the expansion ".kme")
// files whose header reads, and its texts and file names stay paired.
#include "buildings/GameSetup.h"
#include "frontend/OnlineLobby.h"
#include "frontend/SetupText.h"
#include "k_standard/K_String.h"
#include "screens/ScreenListBox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string& Folder() {
    static std::string s_Folder;
    if (s_Folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/LevelCatalogueFuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        s_Folder = pattern;
        if (chdir(s_Folder.c_str()) != 0) std::abort();
        RefreshProgramDirectory();
        std::atexit([] { std::filesystem::remove_all(Folder()); });
    }
    return s_Folder;
}

// A file name of the input's bytes: no folder separators, never "." or "..", and one of the
// level extensions or another for the bytes' last choice.
std::string MakeName(const uint8_t* data, size_t size, uint8_t choice) {
    std::string name = "L";
    for (size_t i = 0; i < size; ++i) {
        const char c = char(data[i]);
        name += (c == '/' || c == '\\' || c == 0) ? '_' : c;
    }
    static const char* const kExtensions[] = {".rnw", ".kme", ".RNW", ".txt", ""};
    return name + kExtensions[choice % 5];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string levels = Folder() + "/Levels";
    std::filesystem::remove_all(levels);
    std::filesystem::create_directories(levels);
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const uint32_t files = 1 + (data[1] & 3);
    size_t at = 2;
    for (uint32_t f = 0; f < files && at < size; ++f) {
        const size_t nameSize = std::min<size_t>(data[at] & 15, size - at - 1);
        const uint8_t choice = data[at];
        ++at;
        const std::string name = MakeName(data + at, nameSize, uint8_t(choice >> 4));
        at += nameSize;
        size_t bodySize = size - at;
        if (f + 1 < files && at + 2 <= size) {
            bodySize = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
            at += 2;
        }
        FILE* file = std::fopen((levels + "/" + name).c_str(), "wb");
        if (!file) continue;
        if (bodySize) std::fwrite(data + at, 1, bodySize, file);
        std::fclose(file);
        at += bodySize;
    }

    gGameSetup.m_bExpansion = flags & 1;
    OnlineLobby::ScanLevels();
    const uint32_t count = OnlineLobby::GetLevelCount();
    Check(count <= files);
    K_String previous, text, file, name, extension;
    for (uint32_t i = 0; i < count; ++i) {
        Check(OnlineLobby::GetLevelText(int32_t(i), text) && OnlineLobby::GetLevelFile(int32_t(i), file));
        if (i) Check(previous.Compare(text) <= 0);
        previous = text;
        file.GetExtension(extension);
        Check(extension == K_String("rnw") || (gGameSetup.m_bExpansion && extension == K_String("kme")));
        Check(SetupText::GetLevelDisplayName(file, name) == 1);
        Check(OnlineLobby::FindLevelFile(file) >= 0);
    }
    // The skirmish's selection and removal of a level that no longer reads.
    ScreenListBox list;
    OnlineLobby::FillLevelList(&list);
    Check(list.GetItemCount() == count);
    const int32_t pick = int32_t(flags >> 1) % int32_t(count + 2) - 1;
    OnlineLobby::RemoveLevel(pick, &list);
    const uint32_t left = OnlineLobby::GetLevelCount();
    Check(left == (pick >= 0 && uint32_t(pick) < count ? count - 1 : count));
    Check(list.GetItemCount() == left);
    OnlineLobby::Release();
    return 0;
}
