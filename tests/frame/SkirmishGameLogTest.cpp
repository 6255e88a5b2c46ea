// The game log of a single-player game: the started demo skirmish runs through its own session,
// which writes the log beside its protocol logs as a network game's peers do. The log holds what
// the turns' sync values cover, reads whole while the game runs, and two plays of one game write
// the same records.
#include "SkirmishFixture.h"

#include "net/GameLogFile.h"

#include <filesystem>
#include <map>

namespace skirmish_game_log_test {

using skirmish_test::Skirmish;

class SkirmishGameLog : public Skirmish {
protected:
    // The game logs in the game folder (the program's folder, where the protocol logs go).
    static std::vector<std::string> GameLogs() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(s_pGame->Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("gamelog", 0) == 0 && entry.path().extension() == ".glog") names.push_back(name);
        }
        return names;
    }
    static int CountRecord(void* pContext, uint32_t kind, const uint8_t*, uint32_t) {
        ++(*static_cast<std::map<uint32_t, uint32_t>*>(pContext))[kind];
        return 1;
    }
    static std::map<uint32_t, uint32_t> ReadKinds(const std::string& name) {
        std::map<uint32_t, uint32_t> kinds;
        K_File file;
        EXPECT_EQ(file.Open(s_pGame->Engine(name).c_str()), 1) << name;
        EXPECT_EQ(ReadGameLog(file, CountRecord, &kinds), 1) << name << ": " << K_GetLastRefusal();
        return kinds;
    }
};

TEST_F(SkirmishGameLog, ASinglePlayerGameWritesItsLogAndTwoPlaysOfItWriteTheSame) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        StartSkirmish(1); // every side with its starting town
        Play(90, {100});
        const std::vector<std::string> logs = GameLogs();
        ASSERT_EQ(logs.size(), 1u) << "one log for the game";
        // Read while the game runs: the units with their orders, the buildings with the peasant
        // manager, and the level's objects, turn by turn.
        std::map<uint32_t, uint32_t> kinds = ReadKinds(logs[0]);
        for (uint32_t kind : {0u, 4u, 1u, 8u, 2u}) EXPECT_GT(kinds[kind], 0u) << "kind " << kind;
        EXPECT_EQ(kinds[8], 30u) << "the peasant manager once every third turn";
        EndGame();
        const std::string kept = "run" + std::to_string(run) + ".glog";
        std::filesystem::rename(s_pGame->Path() + "/" + logs[0], s_pGame->Path() + "/" + kept);
        if (run == 0) first = kept;
        else EXPECT_EQ(FindGameLogDifference(K_String(s_pGame->Engine(first).c_str()),
                                             K_String(s_pGame->Engine(kept).c_str())), "");
    }
}

} // namespace skirmish_game_log_test
