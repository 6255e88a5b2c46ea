// The keep manager's part of a saved game (version 101; 100 read, whose none is 0 where 101 has
// -1): each player's keep, five per-player tables (the monk-ninja choice, switch, limit and
// count, and a fifth this build keeps none of) and the six hero slots of every player with their
// five values. Read whole and checked before the manager changes; the console's keep buttons are
// refreshed afterwards.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/KeepManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"

#include <cstdint>

namespace {

constexpr uint32_t kKeepNone = 0xFFFFFFFFu;
constexpr int32_t kKeepSlotValues = 5;
constexpr int32_t kHeroSlotTotal = kKeepPlayers * kHeroSlots;

struct KeepSavedPart {
    uint32_t m_Version = 0;
    uint32_t m_Keep[kKeepPlayers] = {};
    int32_t m_Tables[5][kKeepPlayers] = {};
    int32_t m_Slots[kHeroSlotTotal][kKeepSlotValues] = {};

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "keep part truncated");
        int expansion = 0;
        if (!in.Version(m_Version, expansion)) return 0;
        if (m_Version != 100 && m_Version != 101) return in.Refuse("keep part version is not 100 or 101");
        int32_t players = 0, slots = 0;
        if (!in.Word(players)) return 0;
        if (players != kKeepPlayers) return in.Refuse("keep player count is not 10");
        if (!in.Words(m_Keep, kKeepPlayers) || !in.Word(players)) return 0;
        if (players != kKeepPlayers) return in.Refuse("keep player count is not 10");
        if (!in.Words(m_Tables, 5 * kKeepPlayers) || !in.Word(players) || !in.Word(slots)) return 0;
        if (players != kKeepPlayers || slots != kHeroSlots) return in.Refuse("keep hero table is not 10 x 6");
        return in.Words(m_Slots, kHeroSlotTotal * kKeepSlotValues);
    }

    void Apply() const {
        KeepManager& m = gKeepManager;
        const uint32_t none = m_Version == 100 ? 0u : kKeepNone;
        for (int32_t p = 0; p < kKeepPlayers; ++p) {
            Building* pKeep = m_Keep[p] == none || m_Keep[p] == kKeepNone
                                  ? nullptr
                                  : gBuildingManager.GetBuildingByHandle(m_Keep[p] & 0xFFFF, 1);
            m.m_Keep[p] = pKeep ? uint32_t(pKeep->GetHandle()) : 0u;
            m.m_MonkNinjaChoice[p] = m_Tables[0][p];
            m.m_MonkNinjaActive[p] = m_Tables[1][p];
            m.m_MonkNinjaLimit[p] = m_Tables[2][p];
            m.m_MonkNinjaCount[p] = uint32_t(m_Tables[3][p]);
        }
        for (int32_t i = 0; i < kHeroSlotTotal; ++i) {
            m.m_HeroType[i] = m_Slots[i][0];
            m.m_HeroSummoned[i] = m_Slots[i][1];
            m.m_HeroRequested[i] = m_Slots[i][2];
            m.m_HeroDeathTime[i] = uint32_t(m_Slots[i][3]);
            m.m_HeroReady[i] = m_Slots[i][4];
        }
        gKeepServices->UpdateKeepButtons();
    }
};

} // namespace

int SaveKeepManagerPart(K_File& file) {
    KeepManager& m = gKeepManager;
    SavedPartWriter out(file, gSavedGame.m_MarkerCounter);
    m.m_PartVersion = kKeepPartVersion;
    if (!out.Word(m.m_PartVersion) || !out.Word(kKeepPlayers)) return 0;
    for (int32_t p = 0; p < kKeepPlayers; ++p) {
        Building* pKeep = m.m_Keep[p] ? gBuildingManager.GetBuildingByHandle(m.m_Keep[p], 0) : nullptr;
        if (!out.Word(pKeep && !pKeep->IsDestroyed() ? uint32_t(pKeep->GetHandle()) : kKeepNone)) return 0;
    }
    if (!out.Word(kKeepPlayers) || !out.Words(m.m_MonkNinjaChoice, kKeepPlayers) ||
        !out.Words(m.m_MonkNinjaActive, kKeepPlayers) || !out.Words(m.m_MonkNinjaLimit, kKeepPlayers) ||
        !out.Words(m.m_MonkNinjaCount, kKeepPlayers))
        return 0;
    // The fifth per-player table: this build's keeps hold none.
    for (int32_t p = 0; p < kKeepPlayers; ++p)
        if (!out.Word(0)) return 0;
    if (!out.Word(kKeepPlayers) || !out.Word(kHeroSlots)) return 0;
    for (int32_t i = 0; i < kHeroSlotTotal; ++i) {
        const int32_t values[kKeepSlotValues] = {m.m_HeroType[i], m.m_HeroSummoned[i], m.m_HeroRequested[i],
                                                 int32_t(m.m_HeroDeathTime[i]), m.m_HeroReady[i]};
        if (!out.Words(values, kKeepSlotValues)) return 0;
    }
    return 1;
}

int LoadKeepManagerPart(K_File& file) {
    return LoadWholePart<KeepSavedPart>(file, gSavedGame.m_MarkerCounter);
}
