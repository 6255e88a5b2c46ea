// A set-up record the data tool built into a test's game folder, put in gGameSetup as the game's
// set-up screens would: ready to be changed before the game starts. Call it inside
// ASSERT_NO_FATAL_FAILURE: a record that does not read stops the test.
#pragma once

#include "buildings/GameSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace skirmish_test {

inline void ApplyDemoSetup(const testing_support::TempDir& game, const char* name) {
    K_File file;
    ASSERT_EQ(file.Open(game.Engine(name).c_str()), 1) << name;
    GameSetupHeader header;
    ASSERT_EQ(ReadGameSetupHeader(file, 14, header), 1) << name;
    gGameSetup.Reset();
    ASSERT_EQ(ApplyGameSetupHeader(header, 14, K_String(name), gGameSetup), 1) << name;
}

} // namespace skirmish_test
