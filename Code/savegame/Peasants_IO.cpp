// The peasant manager's part of a saved game (the record: PeasantSavedPart.h): version 100, the
// player count (10), then per player the next free peasant's game time, the creation switch, the peasant limit, the
// population when the schedule was last set and the time of the last free peasant. No markers.
// The load reads every entry before any changes, so a refused part leaves the manager as it was.
#include "buildings/PeasantManager.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/PeasantSavedPart.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cstdint>

int PeasantSavedPart::Read(K_File& file, uint32_t&) {
    int64_t at = file.Tell();
    auto refuse = [&](const char* check) {
        K_ReportRefusal(file, check, at);
        return 0;
    };
    if (!file.Read(&m_Version, 4, 1)) return refuse("peasant manager part truncated");
    if (m_Version != kVersion) return refuse("PeasantManager load failed: bad version number");
    at = file.Tell();
    if (!file.Read(&m_Count, 4, 1)) return refuse("peasant manager part truncated");
    // The manager holds exactly ten players: a larger count would write past them.
    if (m_Count < 0 || m_Count > kPeasantPlayers) return refuse("peasant manager player count outside 0..10");
    at = file.Tell();
    if (m_Count && !file.Read(m_Entries, 4, uint32_t(m_Count * kEntryWords)))
        return refuse("peasant manager part truncated");
    return 1;
}

int PeasantSavedPart::Write(K_File& file, uint32_t&) const {
    if (m_Count < 0 || m_Count > kPeasantPlayers) return 0;
    const int32_t head[2] = {m_Version, m_Count};
    return file.Write(head, 4, 2) && (!m_Count || file.Write(m_Entries, 4, uint32_t(m_Count * kEntryWords)));
}

// Friend of the manager: copies its saved members to and from the record.
struct PeasantManagerSavedPart {
    static void Capture(const PeasantManager& m, PeasantSavedPart& part) {
        part.m_Version = PeasantSavedPart::kVersion;
        part.m_Count = kPeasantPlayers;
        for (int32_t p = 0; p < kPeasantPlayers; ++p) {
            const uint32_t entry[PeasantSavedPart::kEntryWords] = {
                m.m_pNextPeasantTime ? m.m_pNextPeasantTime[p] : 0u, uint32_t(m.m_GenerationEnabled[p]),
                m.m_PeasantCap[p], m.m_LastPopulation[p], m.m_LastPeasantTime[p]};
            for (int32_t w = 0; w < PeasantSavedPart::kEntryWords; ++w) part.m_Entries[p][w] = entry[w];
        }
    }

    static void Apply(const PeasantSavedPart& part, PeasantManager& m) {
        for (int32_t p = 0; p < part.m_Count; ++p) {
            const uint32_t* entry = part.m_Entries[p];
            m.m_pNextPeasantTime[p] = entry[0];
            m.m_GenerationEnabled[p] = entry[1] ? 1 : 0;
            m.m_PeasantCap[p] = entry[2];
            m.m_LastPopulation[p] = entry[3];
            m.m_LastPeasantTime[p] = entry[4];
        }
    }

    static int Save(const PeasantManager& m, K_File& file) {
        PeasantSavedPart part;
        Capture(m, part);
        return part.Write(file, gSavedGame.m_MarkerCounter);
    }

    static int Load(PeasantManager& m, K_File& file) {
        PeasantSavedPart part;
        const int64_t entries = file.Tell() + 8; // after the version and the count
        if (!part.Read(file, gSavedGame.m_MarkerCounter)) return 0;
        if (IsSavedGameWalk()) return 1;
        if (!m.m_pNextPeasantTime) {
            K_ReportRefusal(file, "peasant manager not started", entries);
            return 0;
        }
        Apply(part, m);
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
