// Arbitrary bytes as a localised text table: written to a file and loaded the way the game loads
// one (the whole file read into a memory K_File, then the entries read from it). A load may fail
// or keep fewer entries than the file declares, but never read out of bounds, allocate for a
// count or size the file cannot hold, or hang; what it keeps must be consistent.
#include "k_standard/K_TextTable.h"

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

struct Fixture {
    std::filesystem::path folder;
    std::u16string name; // the engine path without extension
};

const Fixture& GetFixture() {
    static const Fixture fixture = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/texttable_fuzz_XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr);
        Fixture made;
        made.folder = pattern;
        for (char c : (made.folder / "Fuzz").string()) made.name += c == '/' ? u'\\' : char16_t(c);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(GetFixture().folder, error);
        });
        K_SetTextTableLanguage(u'e');
        return made;
    }();
    return fixture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Fixture& fixture = GetFixture();
    const std::string path = (fixture.folder / "Fuzz.kte").string();
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(data, 1, size, file) == size);
    Check(std::fclose(file) == 0);

    K_TextTableHandle handle = K_LoadTextTable(fixture.name.c_str());
    if (!handle) return 0;
    K_TextTable* pTable = K_GetTextTable(handle);
    Check(pTable != nullptr && pTable->m_RefCount == 1);
    Check(K_LoadTextTable(fixture.name.c_str()) == handle && pTable->m_RefCount == 2);

    // Every entry takes at least nine bytes after the eight of the header.
    Check(size >= 8 && pTable->GetCount() <= (size - 8) / 9);
    uint32_t id = 0;
    K_String text, found;
    uint64_t units = 0;
    for (uint32_t n = 0; pTable->GetEntry(n, id, text); ++n) {
        units += text.GetLength();
        Check(pTable->GetText(found, id) == 1);
        Check(pTable->FindEntry(id) != nullptr);
    }
    Check(units <= size);

    K_ReleaseTextTable(handle);
    K_ReleaseTextTable(handle);
    Check(K_GetTextTable(handle) == nullptr);
    return 0;
}
