// What the tests of saved games check on a written file: every pool the file fills whole, the
// file as the data tool's fields, where a save written again differs from the first (the turn, the
// manager's part and the field), and where each part lies by the load's walk.
#pragma once

#include "DemoSkirmish.h"

#include "savegame/SavedGame.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "world/ObjectManager.h"

#include <sstream>
#include <string>
#include <vector>

namespace skirmish_test {

// Free plus active is the capacity for every pool the saved game fills; a pool that differs is
// named with its counts.
// Paths and pathing groups exist only while a game runs: without one, they are not looked at.
inline void ExpectEveryPoolWhole(const std::string& when, int gameRunning = 1) {
    struct Pool {
        const char* m_Name;
        uint32_t m_Active, m_Free, m_Capacity;
    };
    uint32_t activePaths = 0;
    for (Path* p = GetFirstActivePath(); p; p = GetNextActivePath(p)) ++activePaths;
    const Pool pools[] = {
        {"units", gUnitManager.GetActiveList().GetCount(), gUnitManager.GetFreeList().GetCount(), kUnitPoolSize},
        {"buildings", gBuildingManager.GetActiveList().GetCount(), gBuildingManager.GetFreeList().GetCount(),
         kBuildingPoolSize},
        {"projectiles", gProjectileManager.GetActiveCount(), gProjectileManager.GetFreeCount(), kProjectilePoolSize},
        {"abilities", gMagicAbilityManager.GetActiveList().GetCount(), gMagicAbilityManager.GetFreeCount(),
         kMagicAbilityPoolSize},
        {"magic objects", gMagicObjectManager.GetActiveList().GetCount(),
         gMagicObjectManager.GetFreeList().GetCount(), kMagicObjectPoolSize},
        {"world objects", gObjectManager.m_ActiveList.GetCount(), gObjectManager.m_FreeList.GetCount(), kMaxObjects},
        {"gear", gRiziruGearManager.GetActiveList().GetCount(), gRiziruGearManager.GetFreeList().GetCount(),
         kRiziruGearPoolSize},
        {"paths", activePaths, GetFreePathCount(), kPathPoolSize},
        {"pathing groups", gPathingGroupManager.GetActiveCount(), gPathingGroupManager.GetFreeCount(),
         kPathingGroupPoolSize},
    };
    for (const Pool& pool : pools) {
        if (!gameRunning && (pool.m_Capacity == kPathPoolSize || pool.m_Capacity == kPathingGroupPoolSize) &&
            pool.m_Active + pool.m_Free == 0)
            continue;
        EXPECT_EQ(pool.m_Active + pool.m_Free, pool.m_Capacity)
            << when << ": the " << pool.m_Name << " pool (" << pool.m_Active << " active, " << pool.m_Free
            << " free)";
    }
}

constexpr size_t kSetupFlagAt = 12 + 5 + 3084; // the header word a completed load clears

// A saved game in the game folder as the data tool's text, part by part and field by field (the
// folder's data file checks the type rows as the load does); empty when the tool fails.
inline std::string FieldLines(testing_support::TempDir& game, const std::string& name) {
    const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
    std::string out;
    if (RunCommand(Quote(kdata) + " save dump " + Quote(game.Native(name)) + " " + Quote(game.Native("Kaidomar.Dat")) +
                       " 2>/dev/null",
                   &out) != 0)
        return std::string();
    return out;
}

// The first field in which two such texts differ: "the NAME part, field F" or "the header, field
// F"; empty when they differ in bytes only (a part without fields of its own, or where the walk
// of one stopped).
inline std::string FirstDifferentField(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string lineA, lineB, part;
    for (;;) {
        const bool moreA = bool(std::getline(x, lineA)), moreB = bool(std::getline(y, lineB));
        if (!moreA && !moreB) return std::string();
        if (moreA && moreB && lineA == lineB) {
            if (lineA.rfind("Part ", 0) == 0) part = lineA.substr(5, lineA.find(' ', 5) - 5);
            continue;
        }
        // A part one text gives as bytes (its fields did not build back) is compared by bytes.
        auto byBytes = [](const std::string& line) {
            const std::string field = line.substr(0, line.find(' '));
            return field == "Bytes" || field == "Part" || field == "PartBytes" || field.empty() || field[0] == '#';
        };
        if ((moreA && byBytes(lineA)) || (moreB && byBytes(lineB))) return std::string();
        const std::string& line = moreA ? lineA : lineB;
        const std::string field = line.substr(0, line.find(' '));
        return part.empty() ? "the header, field " + field : "the " + part + " part, field " + field;
    }
}

// Where a save written again differs from the first (for the failure message): the game's turn,
// the manager's part and the field, compared field by field through the data tool; in a part
// given as bytes, the first differing byte of the part.
inline std::string WhereTheyDiffer(testing_support::TempDir& game, const std::string& first, const std::string& again) {
    if (first == again) return std::string();
    game.WriteFile("Saved Games/DiffFirst.km1", first);
    game.WriteFile("Saved Games/DiffAgain.km1", again);
    const std::string turn = "turn " + std::to_string(gSyncChecksumRing.GetLastTurn()) + ": ";
    const std::string field = FirstDifferentField(FieldLines(game, "Saved Games/DiffFirst.km1"),
                                                  FieldLines(game, "Saved Games/DiffAgain.km1"));
    if (!field.empty()) return turn + field;
    return turn + FindSavedGameDifference(K_String(game.Engine("Saved Games/DiffFirst.km1").c_str()),
                                          K_String(game.Engine("Saved Games/DiffAgain.km1").c_str()));
}

// Where each part of a saved game lies, by the load's walk.
inline std::vector<SavedPartSpan> PartSpans(testing_support::TempDir& game, const std::string& name) {
    std::vector<SavedPartSpan> spans;
    K_File file;
    const K_String path(game.Engine(name).c_str());
    SavedGameHead head;
    GameSetupHeader header;
    uint32_t counter = 0;
    GameSetup trial;
    trial.Reset();
    if (file.OpenInMemory(path.GetWide(), nullptr, 0) && WalkSavedGameHead(file, head, header, counter) &&
        ApplyGameSetupHeader(header, head.m_Version, path, trial))
        WalkSavedGameParts(file, head.m_Version, int(trial.m_bExpansion), counter, &spans);
    return spans;
}

} // namespace skirmish_test
