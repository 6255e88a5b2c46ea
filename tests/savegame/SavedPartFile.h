#pragma once
// One saved-game part written and read through the step table, at a chosen marker number, in a
// folder of the test's own; hand-laid bytes are built with PartBytes.
#include "k_standard/K_File.h"
#include "savegame/SavedGame.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace saved_part_file {

struct PartBytes {
    std::string b;
    PartBytes& I32(int32_t v) { return Raw(&v, 4); }
    PartBytes& F32(float v) { return Raw(&v, 4); }
    PartBytes& Marker(uint8_t number) {
        const char m[5] = {'G', 'O', 'O', 'D', char(number)};
        return Raw(m, 5);
    }
    PartBytes& Raw(const void* p, size_t n) {
        b.append(static_cast<const char*>(p), n);
        return *this;
    }
};

inline std::string WithWord(std::string bytes, size_t at, int32_t v) {
    std::memcpy(&bytes[at], &v, 4);
    return bytes;
}

class PartFile {
public:
    // The part's bytes; empty when the step failed.
    std::string Save(int step, uint32_t counter = 0) {
        K_File file;
        const std::u16string path = m_Dir.Engine("part");
        EXPECT_TRUE(file.Create(path.c_str()));
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = counter;
        const int ok = RunSavedGameSaveStep(step);
        gSavedGame.m_pFile = nullptr;
        file.Close();
        return ok ? m_Dir.ReadFile("part") : std::string();
    }
    // The step's result, with the marker counter after it in `counter`.
    int Load(int step, const std::string& bytes, uint32_t counter = 0) {
        m_Dir.WriteFile("load", bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("load");
        if (!file.Open(path.c_str())) return -1;
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = counter;
        const int ok = RunSavedGameLoadStep(step);
        m_EndCounter = gSavedGame.m_MarkerCounter;
        m_Left = file.GetSize() - file.Tell();
        gSavedGame.m_pFile = nullptr;
        return ok;
    }
    uint32_t m_EndCounter = 0;
    int64_t m_Left = 0; // bytes the load left unread
    testing_support::TempDir m_Dir;
};

} // namespace saved_part_file
