// The peasant manager's part of a saved game: version 100, the player count (10), then per
// player the next free peasant's game time, the creation switch, the peasant limit, the
// population when the schedule was last set and the time of the last free peasant. No markers.
// The load reads every entry before any changes, so a refused part leaves the manager as it was.
#include "buildings/PeasantManager.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cstdint>

namespace {

constexpr int32_t kPeasantPartVersion = 100;
constexpr int32_t kPeasantEntryWords = 5;

} // namespace

struct PeasantManagerSavedPart {
    static int Save(const PeasantManager& m, K_File& file) {
        const int32_t head[2] = {kPeasantPartVersion, kPeasantPlayers};
        if (!file.Write(head, 4, 2)) return 0;
        for (int32_t p = 0; p < kPeasantPlayers; ++p) {
            const uint32_t entry[kPeasantEntryWords] = {
                m.m_pNextPeasantTime ? m.m_pNextPeasantTime[p] : 0u,
                uint32_t(m.m_GenerationEnabled[p]), m.m_PeasantCap[p], m.m_LastPopulation[p],
                m.m_LastPeasantTime[p]};
            if (!file.Write(entry, 4, kPeasantEntryWords)) return 0;
        }
        return 1;
    }

    static int Load(PeasantManager& m, K_File& file) {
        int64_t at = file.Tell();
        auto refuse = [&](const char* check) {
            K_ReportRefusal(file, check, at);
            return 0;
        };
        int32_t version = 0, n = 0;
        if (!file.Read(&version, 4, 1)) return refuse("peasant manager part truncated");
        if (version != kPeasantPartVersion)
            return refuse("PeasantManager load failed: bad version number");
        at = file.Tell();
        if (!file.Read(&n, 4, 1)) return refuse("peasant manager part truncated");
        // The manager holds exactly ten players: a larger count would write past them.
        if (n < 0 || n > kPeasantPlayers)
            return refuse("peasant manager player count outside 0..10");
        uint32_t entries[kPeasantPlayers][kPeasantEntryWords] = {};
        at = file.Tell();
        if (n && !file.Read(entries, 4, uint32_t(n * kPeasantEntryWords)))
            return refuse("peasant manager part truncated");
        if (IsSavedGameWalk()) return 1;
        if (!m.m_pNextPeasantTime) return refuse("peasant manager not started");
        for (int32_t p = 0; p < n; ++p) {
            m.m_pNextPeasantTime[p] = entries[p][0];
            m.m_GenerationEnabled[p] = entries[p][1] ? 1 : 0;
            m.m_PeasantCap[p] = entries[p][2];
            m.m_LastPopulation[p] = entries[p][3];
            m.m_LastPeasantTime[p] = entries[p][4];
        }
        return 1;
    }
};

int PeasantManager::RestartSchedules() {
    const uint32_t now = gGameTimer.GetGameTime();
    // The creatures' player 9 never gets free peasants.
    for (int32_t p = 0; p < kPeasantPlayers - 1; ++p)
        if (gPlayerManager.IsPlayerActive(p)) ScheduleNextPeasant(p, now, 1, 0);
    return 1;
}

int SavePeasantManagerPart(K_File& file) {
    return PeasantManagerSavedPart::Save(gPeasantManager, file);
}

int LoadPeasantManagerPart(K_File& file) {
    return PeasantManagerSavedPart::Load(gPeasantManager, file);
}
