// The keep manager's part of a saved game (version 101; 100 read, whose none is 0 where 101 has
// -1): each player's keep, five per-player tables (the monk-ninja choice, switch, limit and
// count, and a fifth this build keeps none of) and the six hero slots of every player with their
// five values. Read whole and checked before the manager changes; the console's keep buttons are
// refreshed afterwards. The record itself: KeepSavedPart.h.
#include "savegame/KeepSavedPart.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/KeepManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"

#include <cstdint>

// Fills the fields in file order and stops at the first word that is missing or wrong, so a
// refusal can leave the part half filled; only a part that returned 1 is fit for Apply.
int KeepSavedPart::Read(K_File& file, uint32_t& counter) {
    SavedPartReader in(file, counter, "keep part truncated");
    m_Expansion = 0;
    if (!in.Version(m_Version, m_Expansion)) return 0;
    if (m_Version != 100 && m_Version != 101) return in.Refuse("keep part version is not 100 or 101");
    int32_t players = 0, slots = 0;
    if (!in.Word(players)) return 0;
    if (players != kKeepPlayers) return in.Refuse("keep player count is not 10");
    // The file repeats the player count ahead of each table, so players is read again and tested
    // before the words that follow are taken.
    if (!in.Words(m_Keep, kKeepPlayers) || !in.Word(players)) return 0;
    if (players != kKeepPlayers) return in.Refuse("keep player count is not 10");
    if (!in.Words(m_Tables, 5 * kKeepPlayers) || !in.Word(players) || !in.Word(slots)) return 0;
    if (players != kKeepPlayers || slots != kHeroSlots) return in.Refuse("keep hero table is not 10 x 6");
    // One flat run in row order: 10 x 6 slots of 5 values make 300 words.
    return in.Words(m_Slots, kSlotTotal * kSlotValues);
}

int KeepSavedPart::Write(K_File& file, uint32_t& counter) const {
    SavedPartWriter out(file, counter);
    // Read splits the expansion bit off the version word; it is put back here, so a part that was
    // read writes the same word again.
    return out.Word(m_Version | (m_Expansion ? kSavedExpansionBit : 0u)) && out.Word(kKeepPlayers) &&
           out.Words(m_Keep, kKeepPlayers) && out.Word(kKeepPlayers) && out.Words(m_Tables, 5 * kKeepPlayers) &&
           out.Word(kKeepPlayers) && out.Word(kHeroSlots) && out.Words(m_Slots, kSlotTotal * kSlotValues);
}

void KeepSavedPart::Capture() {
    KeepManager& m = gKeepManager;
    // Capturing also changes the manager: its version becomes the one being saved, even after a
    // version 100 load.
    m.m_PartVersion = kKeepPartVersion;
    m_Version = uint32_t(kKeepPartVersion);
    m_Expansion = 0;
    for (int32_t p = 0; p < kKeepPlayers; ++p) {
        // The stored handle is looked up again, so a keep that is gone or destroyed is saved as
        // none.
        Building* pKeep = m.m_Keep[p] ? gBuildingManager.GetBuildingByHandle(m.m_Keep[p], 0) : nullptr;
        m_Keep[p] = pKeep && !pKeep->IsDestroyed() ? uint32_t(pKeep->GetHandle()) : kNone;
        m_Tables[0][p] = m.m_MonkNinjaChoice[p];
        m_Tables[1][p] = m.m_MonkNinjaActive[p];
        m_Tables[2][p] = m.m_MonkNinjaLimit[p];
        m_Tables[3][p] = int32_t(m.m_MonkNinjaCount[p]);
        m_Tables[4][p] = 0; // this build's keeps hold none
    }
    for (int32_t i = 0; i < kSlotTotal; ++i) {
        // The order is the file's, and Apply takes the values back by the same indexes 0 to 4.
        const int32_t values[kSlotValues] = {m.m_HeroType[i], m.m_HeroSummoned[i], m.m_HeroRequested[i],
                                             int32_t(m.m_HeroDeathTime[i]), m.m_HeroReady[i]};
        for (int32_t v = 0; v < kSlotValues; ++v) m_Slots[i][v] = values[v];
    }
}

// Looks the keeps up by handle, so the buildings must be back first. The fifth table is read but
// not applied.
void KeepSavedPart::Apply() const {
    KeepManager& m = gKeepManager;
    const uint32_t none = m_Version == 100 ? 0u : kNone;
    for (int32_t p = 0; p < kKeepPlayers; ++p) {
        // kNone is tested in both versions and before the mask: 0xFFFFFFFF & 0xFFFF would give
        // 0xFFFF and be looked up as a handle.
        Building* pKeep = m_Keep[p] == none || m_Keep[p] == kNone
                              ? nullptr
                              : gBuildingManager.GetBuildingByHandle(m_Keep[p] & 0xFFFF, 1);
        // In memory no keep is 0, which Capture turns into kNone; a handle that finds no building
        // also ends as 0.
        m.m_Keep[p] = pKeep ? uint32_t(pKeep->GetHandle()) : 0u;
        m.m_MonkNinjaChoice[p] = m_Tables[0][p];
        m.m_MonkNinjaActive[p] = m_Tables[1][p];
        m.m_MonkNinjaLimit[p] = m_Tables[2][p];
        m.m_MonkNinjaCount[p] = uint32_t(m_Tables[3][p]);
    }
    for (int32_t i = 0; i < kSlotTotal; ++i) {
        m.m_HeroType[i] = m_Slots[i][0];
        m.m_HeroSummoned[i] = m_Slots[i][1];
        m.m_HeroRequested[i] = m_Slots[i][2];
        m.m_HeroDeathTime[i] = uint32_t(m_Slots[i][3]);
        m.m_HeroReady[i] = m_Slots[i][4];
    }
    gpKeepPresentation->UpdateKeepButtons();
}

int SaveKeepManagerPart(K_File& file) {
    KeepSavedPart part;
    part.Capture();
    return part.Write(file, gSavedGame.m_MarkerCounter);
}

int LoadKeepManagerPart(K_File& file) {
    return LoadWholePart<KeepSavedPart>(file, gSavedGame.m_MarkerCounter);
}
