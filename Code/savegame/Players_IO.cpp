// The players' part of a saved game (the record: PlayersSavedPart.h): version 102, the local
// player and the resource-checks flag, the record of every listed player but the creatures'
// player 9, then the ten statistics records.
// A player record is its version word (top bit in expansion games) and six blocks, each opening
// with a marker: identity, creation counters, state, resources, points and the hut centre,
// techniques and camera positions. The load reads the whole part into records of its own first;
// a short read, a wrong marker or version, or a value the player cannot hold refuses the part and
// leaves every player as it was.
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "savegame/SavedGame.h"
#include "savegame/PlayerSavedRecord.h"
#include "savegame/PlayersSavedPart.h"
#include "savegame/SavedGameParts.h"
#include "world/Path.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Capture stamps this into both the player records and the statistics block, while
// PlayersSavedPart writes its own kVersion as the part's version. On load the statistics block
// takes its layout from the part's version, so the two constants have to change together.
constexpr int32_t kPlayersPartVersion = 102;
// Combined with the version word on writing and masked off before the version is compared: version
// 102 with the bit set is stored as 0x80000066.
constexpr uint32_t kExpansionBit = 0x80000000u;
constexpr int32_t kSummonCounters = 5;
constexpr int32_t kCreationWords = PlayerSavedRecord::kCreationWords;
constexpr int32_t kRingWords = PlayerSavedRecord::kRingWords;

// Stops at the first NaN or infinity. The readers call it on floats taken straight from the file,
// before anything is copied to a player.
int Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return 0;
    return 1;
}

} // namespace

// out must have room for kPlayerGameStatCount words. Without a statistics array the result is all
// zeros, so callers get defined values either way. player is used as an index unchecked and must
// be below kMaxPlayers.
void PlayerSavedRecord::GetStats(int32_t player, uint32_t out[kPlayerGameStatCount]) {
    const PlayerManager& m = gPlayerManager;
    if (m.m_pStats)
        std::memcpy(out, m.m_pStats[player].m_Values, 4 * kPlayerGameStatCount);
    else
        std::memset(out, 0, 4 * kPlayerGameStatCount);
}

// Replaces the player's whole row, so the caller must pass a complete set of values; the load
// merges into a copy of the old row for that reason. Without a statistics array the call does
// nothing.
void PlayerSavedRecord::SetStats(int32_t player, const uint32_t in[kPlayerGameStatCount]) {
    PlayerManager& m = gPlayerManager;
    if (m.m_pStats) std::memcpy(m.m_pStats[player].m_Values, in, 4 * kPlayerGameStatCount);
}

// Sets every field of the record, with zeros where the player has no counterpart, so nothing from
// an earlier use of the record reaches the file.
void PlayerSavedRecord::Capture(const Player& p, int expansion) {
    m_Version = uint32_t(kPlayersPartVersion);
    m_Expansion = expansion ? 1 : 0;
    // Read expects the two words in any version 102 record, expansion game or not, so a captured
    // record must always write them.
    m_HasExpansionWords = 1;
    m_Index = p.m_Id;
    m_FirstClan = m_Clan = p.m_Clan;
    m_FirstName = p.m_Name;
    m_Name = p.m_Name;
    // Only words 0, 12, 24 and 25 of the 27 have a counterpart in the player. The rest are written
    // as zeros to keep the block's length.
    std::memset(m_Creation, 0, sizeof m_Creation);
    m_Creation[0] = p.m_Stats.m_BuildingsCreated;
    m_Creation[12] = p.m_Stats.m_UnitsCreated;
    m_Creation[24] = p.m_Stats.m_RiceGathered;
    m_Creation[25] = p.m_Stats.m_WaterGathered;
    m_CeaseFire = int32_t(p.m_CeaseFireMask);
    m_Alliance = int32_t(p.m_AllianceMask);
    m_Team = p.m_Team;
    m_InGame = p.m_InGame;
    m_Computer = p.m_Computer;
    m_Dead = p.m_Dead;
    m_Start[0] = p.m_StartPosition.x;
    m_Start[1] = p.m_StartPosition.y;
    m_Start[2] = p.m_StartPosition.z;
    m_Exposure = p.m_ExposureState;
    m_Countdown = p.m_CountdownStart;
    // The expansion words: this build's players hold none, so they are always 0.
    m_ExpansionWords[0] = m_ExpansionWords[1] = 0;
    // Five flags share one word, and Apply tests the same bits. A player who now has a building, a
    // peasant hut and a unit but has neither "had" flag set gives 4 + 8 + 16 = 28.
    m_Presence = (p.m_HadBuilding ? 1 : 0) | (p.m_HadPeasantHut ? 2 : 0) | (p.m_HasBuilding ? 4 : 0) |
                 (p.m_HasPeasantHut ? 8 : 0) | (p.m_HasUnit ? 16 : 0);
    m_Colour = p.m_Colour;
    m_NewWords[0] = m_NewWords[1] = 0;
    m_Rice = p.m_Rice;
    m_Water = p.m_Water;
    m_RiceLimit = p.m_RiceLimit;
    m_WaterLimit = p.m_WaterLimit;
    // Both rings go through the same loop, rice as r = 0 and water as r = 1; rings and stored must
    // list them in the same order.
    const Player::IncomeRing* rings[2] = {&p.m_RiceRing, &p.m_WaterRing};
    uint32_t* stored[2] = {m_RiceRing, m_WaterRing};
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < kIncomeRingSize; ++i) {
            // Amount and time alternate in the file: ring entry 3 goes to words 6 and 7.
            stored[r][2 * i] = rings[r]->m_Amount[i];
            stored[r][2 * i + 1] = rings[r]->m_Time[i];
        }
        // Each ring has four state words, rice in 0..3 and water in 4..7. Read checks the first
        // three of each group by these positions, so their order is part of the format.
        m_RingState[4 * r] = rings[r]->m_Newest;
        m_RingState[4 * r + 1] = rings[r]->m_Oldest;
        m_RingState[4 * r + 2] = rings[r]->m_Count;
        m_RingState[4 * r + 3] = rings[r]->m_Sum;
    }
    m_Yin = p.m_Yin;
    m_Yang = p.m_Yang;
    m_Invested = p.m_InvestedPoints;
    m_PointProgress = p.m_PointProgress;
    m_PointCost = p.m_PointCost;
    m_ClanMultiplier = p.m_ClanPointMultiplier;
    m_HutCentre[0] = p.m_HutCentre[0];
    m_HutCentre[1] = p.m_HutCentre[1];
    // The player keeps two coordinates of the hut centre, but the file has room for three. The
    // third is stored as 0 and Apply does not take it back.
    m_HutCentre[2] = 0.0f;
    m_HutCount = p.m_HutCount;
    m_CentreSpare = 0;
    m_Learned.CopyFrom(p.m_Learned);
    m_InProgress.CopyFrom(p.m_InProgress);
    for (int i = 0; i < kCameraPositionCount; ++i) {
        m_Cameras[3 * i] = p.m_CameraPositions[i].x;
        m_Cameras[3 * i + 1] = p.m_CameraPositions[i].y;
        m_Cameras[3 * i + 2] = p.m_CameraPositions[i].z;
    }
}

// The order of fields, the markers and the two optional groups must match Read word for word,
// because nothing in the file gives a field's position. The first failed write ends the call with
// 0, and what was written before it stays in the file.
int PlayerSavedRecord::Write(K_File& file, uint32_t& counter) const {
    auto ints = [&](const void* v, uint32_t n) { return file.Write(v, 4, n); };
    auto marker = [&]() { return WriteSavedGameMarker(file, counter); };
    const uint32_t version = m_Version | (m_Expansion ? kExpansionBit : 0u);
    const int32_t identity[2] = {m_Index, m_FirstClan};
    if (!ints(&version, 1) || !marker() || !ints(identity, 2) || !m_FirstName.Write(file)) return 0;
    if (!marker() || !ints(m_Creation, kCreationWords)) return 0;
    // The index goes out a second time here; Read refuses a record whose two copies differ.
    const int32_t state[7] = {m_Index, m_CeaseFire, m_Alliance, m_Team, m_InGame, m_Computer, m_Dead};
    if (!marker() || !ints(state, 7) || !m_Name.Write(file) || !ints(&m_Clan, 1) || !ints(m_Start, 3) ||
        !ints(&m_Exposure, 1) || !ints(&m_Countdown, 1))
        return 0;
    // Follows what was read, not the version: a version 100 record read in an expansion game has
    // these words, and writing it back has to include them to give the same bytes.
    if (m_HasExpansionWords && !ints(m_ExpansionWords, 2)) return 0;
    if (!ints(&m_Presence, 1) || !ints(&m_Colour, 1)) return 0;
    if (m_Version == 102 && !ints(m_NewWords, 2)) return 0;
    const uint32_t stocks[4] = {m_Rice, m_Water, m_RiceLimit, m_WaterLimit};
    if (!marker() || !ints(stocks, 4) || !ints(m_RiceRing, kRingWords) || !ints(m_WaterRing, kRingWords) ||
        !ints(m_RingState, 8))
        return 0;
    const uint32_t points[3] = {m_Yin, m_Yang, m_Invested};
    const float costs[2] = {m_PointProgress, m_PointCost};
    if (!marker() || !ints(points, 3) || !ints(costs, 2) || !ints(&m_ClanMultiplier, 1) ||
        !ints(m_HutCentre, 3) || !ints(&m_HutCount, 1) || !ints(&m_CentreSpare, 1))
        return 0;
    return marker() && m_Learned.Write(file) && m_InProgress.Write(file) && ints(m_Cameras, kCameraWords);
}

// Fills the record as it goes, so after a refusal it holds a mix of new and old values and must
// not be applied. The counter may have been passed to several marker checks by then, which is why
// the load hands in a copy.
int PlayerSavedRecord::Read(K_File& file, uint32_t& counter, int& expansion) {
    int64_t at = file.Tell();
    const char* why = nullptr;
    // The helpers note the offset before they read, so a refusal points at the start of the group
    // that failed, and a value check made right after a read points at that same group. They leave
    // the text in why for the caller to report.
    auto ints = [&](void* v, uint32_t n) {
        at = file.Tell();
        if (file.Read(v, 4, n)) return 1;
        why = "player record truncated";
        return 0;
    };
    auto marker = [&]() {
        at = file.Tell();
        if (CheckSavedGameMarker(file, counter)) return 1;
        why = "player record marker is wrong";
        return 0;
    };
    auto text = [&](K_String& s) {
        at = file.Tell();
        if (s.Read(file)) return 1;
        why = "player name unreadable";
        return 0;
    };
    auto refuse = [&](const char* check) {
        K_ReportRefusal(file, check, at);
        return 0;
    };

    uint32_t version = 0;
    if (!ints(&version, 1)) return refuse(why);
    m_Expansion = (version & kExpansionBit) ? 1 : 0;
    // The flag is only ever raised. PlayersSavedPart passes the same variable to each record, so
    // once one record has the bit, a later version 100 record without it is also read with the two
    // expansion words.
    if (m_Expansion) expansion = 1;
    version &= ~kExpansionBit;
    // A part of version 101 is accepted, but a record's own version has no 101: the two numbers
    // are checked separately.
    if (version != 100 && version != 102) return refuse("player record version is not 100 or 102");
    m_Version = version;

    if (!marker() || !ints(&m_Index, 1)) return refuse(why);
    // Besides keeping out the creatures' player, this range lets PlayersSavedPart::Read use the
    // index as a shift count when it looks for duplicates.
    if (m_Index < 0 || m_Index >= kWildPlayer) return refuse("player index outside 0..8");
    if (!ints(&m_FirstClan, 1) || !text(m_FirstName)) return refuse(why);
    if (!marker() || !ints(m_Creation, kCreationWords)) return refuse(why);

    int32_t state[7];
    if (!marker() || !ints(state, 7)) return refuse(why);
    // A mismatch means the blocks do not belong together or the reading has slipped, so the rest
    // of the record cannot be relied on.
    if (state[0] != m_Index) return refuse("player index differs between its blocks");
    m_CeaseFire = state[1];
    m_Alliance = state[2];
    m_Team = state[3];
    m_InGame = state[4];
    m_Computer = state[5];
    m_Dead = state[6];
    if (!text(m_Name) || !ints(&m_Clan, 1)) return refuse(why);
    // This second clan is the one the load hands to AddPlayer, so the range check is here; the
    // first copy is kept just for writing back.
    if (m_Clan < 0 || m_Clan >= 6) return refuse("player clan outside 0..5");
    if (!ints(m_Start, 3)) return refuse(why);
    if (!Finite(m_Start, 3)) return refuse("player start position not finite");
    if (!ints(&m_Exposure, 1) || !ints(&m_Countdown, 1)) return refuse(why);
    // The expansion words are read when the record or the game is an expansion one; this build's
    // players hold none and drop them.
    m_HasExpansionWords = version == 102 || expansion;
    if (m_HasExpansionWords && !ints(m_ExpansionWords, 2)) return refuse(why);
    if (!ints(&m_Presence, 1) || !ints(&m_Colour, 1)) return refuse(why);
    // Depends on the record's own version: a version 100 record is 8 bytes shorter here, even
    // inside a part of version 102.
    if (version == 102 && !ints(m_NewWords, 2)) return refuse(why);

    uint32_t stocks[4];
    if (!marker() || !ints(stocks, 4) || !ints(m_RiceRing, kRingWords) ||
        !ints(m_WaterRing, kRingWords) || !ints(m_RingState, 8))
        return refuse(why);
    m_Rice = stocks[0];
    m_Water = stocks[1];
    m_RiceLimit = stocks[2];
    m_WaterLimit = stocks[3];
    for (int r = 0; r < 2; ++r) {
        const uint32_t* s = m_RingState + 4 * r;
        // The newest and oldest positions are indexes, so 29 is the highest allowed. The count may
        // be 30, which is a full ring.
        if (s[0] >= uint32_t(kIncomeRingSize) || s[1] >= uint32_t(kIncomeRingSize) ||
            s[2] > uint32_t(kIncomeRingSize))
            return refuse("income ring position or count outside its 30 entries");
    }

    uint32_t points[3];
    float costs[2];
    if (!marker() || !ints(points, 3) || !ints(costs, 2) || !ints(&m_ClanMultiplier, 1) ||
        !ints(m_HutCentre, 3) || !ints(&m_HutCount, 1) || !ints(&m_CentreSpare, 1))
        return refuse(why);
    if (!Finite(costs, 2) || !Finite(m_HutCentre, 3))
        return refuse("player point or hut-centre value not finite");
    m_Yin = points[0];
    m_Yang = points[1];
    m_Invested = points[2];
    m_PointProgress = costs[0];
    m_PointCost = costs[1];

    if (!marker()) return refuse(why);
    // The bit arrays read themselves from the file without the helpers above, so the offset has to
    // be noted by hand for each set.
    for (K_BitArray* bits : {&m_Learned, &m_InProgress}) {
        at = file.Tell();
        K_RefusalReason reason;
        if (!bits->Read(file, &reason)) return refuse("player technique set unreadable");
        // The size comes from the file. It must equal kTechniqueCount, or Apply would give the
        // player a set of another length than its techniques.
        if (bits->GetBitCount() != uint32_t(kTechniqueCount))
            return refuse("player technique set is not 82 bits");
    }
    if (!ints(m_Cameras, kCameraWords)) return refuse(why);
    if (!Finite(m_Cameras, kCameraWords)) return refuse("player camera position not finite");
    return 1;
}

// Expects a record that Read accepted or Capture filled, since it checks nothing itself. It does
// not set the id, name or clan; the load gives those to AddPlayer first. Words without a
// counterpart in the player simply stay in the record.
void PlayerSavedRecord::Apply(Player& p) const {
    p.m_Stats.m_BuildingsCreated = m_Creation[0];
    p.m_Stats.m_UnitsCreated = m_Creation[12];
    p.m_Stats.m_RiceGathered = m_Creation[24];
    p.m_Stats.m_WaterGathered = m_Creation[25];
    p.m_CeaseFireMask = uint32_t(m_CeaseFire);
    p.m_AllianceMask = uint32_t(m_Alliance);
    p.m_Team = m_Team;
    // Any nonzero word becomes 1 in the player. The record keeps the word as read, so a stored 7
    // is still written back as 7.
    p.m_InGame = m_InGame ? 1 : 0;
    p.m_Computer = m_Computer ? 1 : 0;
    p.m_Dead = m_Dead ? 1 : 0;
    p.m_StartPosition = K_Vector3(m_Start[0], m_Start[1], m_Start[2]);
    p.m_ExposureState = m_Exposure;
    p.m_CountdownStart = m_Countdown;
    // Undoes the packing in Capture: a word of 5 (1 + 4) sets m_HadBuilding and m_HasBuilding and
    // clears the other three. Higher bits are ignored.
    p.m_HadBuilding = (m_Presence & 1) ? 1 : 0;
    p.m_HadPeasantHut = (m_Presence & 2) ? 1 : 0;
    p.m_HasBuilding = (m_Presence & 4) ? 1 : 0;
    p.m_HasPeasantHut = (m_Presence & 8) ? 1 : 0;
    p.m_HasUnit = (m_Presence & 16) ? 1 : 0;
    p.m_Colour = m_Colour;
    p.m_Rice = m_Rice;
    p.m_Water = m_Water;
    p.m_RiceLimit = m_RiceLimit;
    p.m_WaterLimit = m_WaterLimit;
    Player::IncomeRing* rings[2] = {&p.m_RiceRing, &p.m_WaterRing};
    const uint32_t* stored[2] = {m_RiceRing, m_WaterRing};
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < kIncomeRingSize; ++i) {
            // The reverse of the interleaving in Capture: even words are amounts, odd words are
            // times.
            rings[r]->m_Amount[i] = stored[r][2 * i];
            rings[r]->m_Time[i] = stored[r][2 * i + 1];
        }
        rings[r]->m_Newest = m_RingState[4 * r];
        rings[r]->m_Oldest = m_RingState[4 * r + 1];
        rings[r]->m_Count = m_RingState[4 * r + 2];
        rings[r]->m_Sum = m_RingState[4 * r + 3];
    }
    p.m_Yin = m_Yin;
    p.m_Yang = m_Yang;
    p.m_InvestedPoints = m_Invested;
    p.m_PointProgress = m_PointProgress;
    p.m_PointCost = m_PointCost;
    p.m_ClanPointMultiplier = m_ClanMultiplier;
    p.m_HutCentre[0] = m_HutCentre[0];
    p.m_HutCentre[1] = m_HutCentre[1];
    p.m_HutCount = m_HutCount;
    p.m_Learned.CopyFrom(m_Learned);
    p.m_InProgress.CopyFrom(m_InProgress);
    for (int i = 0; i < kCameraPositionCount; ++i)
        p.m_CameraPositions[i] =
            K_Vector3(m_Cameras[3 * i], m_Cameras[3 * i + 1], m_Cameras[3 * i + 2]);
}

// Cuts each player's flat row of statistics into the groups the file stores. MergeInto puts the
// groups back at the same kStat positions, so both must be changed together.
void PlayerStatisticsSaved::Capture() {
    m_Version = uint32_t(kPlayersPartVersion);
    m_Count = kMaxPlayers;
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        uint32_t v[kPlayerGameStatCount];
        PlayerSavedRecord::GetStats(i, v);
        Entry& e = m_Entries[i];
        // The counters are the first 13 values of the row, 52 bytes; this holds as long as those
        // statistics stay at the front of the row.
        std::memcpy(e.m_Counters, v, sizeof e.m_Counters);
        e.m_SummonCount = kSummons;
        // Copies five consecutive values beginning at kStatHeroesSummoned, so the summon
        // statistics must stay next to each other in the row.
        std::memcpy(e.m_Summons, v + kStatHeroesSummoned, sizeof e.m_Summons);
        e.m_RiceWatered = v[kStatRiceWatered];
        std::memcpy(e.m_BuildingsLostTo, v + kStatBuildingsLostTo, sizeof e.m_BuildingsLostTo);
        std::memcpy(e.m_UnitsLostTo, v + kStatUnitsLostTo, sizeof e.m_UnitsLostTo);
    }
}

// Expects the counts that Capture sets or Read has checked, since they decide how much of the
// fixed arrays is written.
int PlayerStatisticsSaved::Write(K_File& file, uint32_t& counter) const {
    if (!WriteSavedGameMarker(file, counter) || !file.Write(&m_Count, 4, 1)) return 0;
    for (int32_t i = 0; i < m_Count; ++i) {
        const Entry& e = m_Entries[i];
        // The summon count goes out before its counters, because the reader needs it to know how
        // many follow. With a count of 0 the write is skipped, so its result cannot fail the save.
        if (!file.Write(e.m_Counters, 4, kCounters) || !file.Write(&e.m_SummonCount, 4, 1) ||
            (e.m_SummonCount && !file.Write(e.m_Summons, 4, uint32_t(e.m_SummonCount))) ||
            !file.Write(&e.m_RiceWatered, 4, 1))
            return 0;
        // Each loss table has one word per stored record, not always ten: with 4 records, every
        // entry has 4 + 4 words, 32 bytes.
        if (m_Version == 102 && m_Count &&
            (!file.Write(e.m_BuildingsLostTo, 4, uint32_t(m_Count)) ||
             !file.Write(e.m_UnitsLostTo, 4, uint32_t(m_Count))))
            return 0;
    }
    return WriteSavedGameMarker(file, counter);
}

// The block has no version word of its own, so the caller must set m_Version from the part before
// this call; it decides whether the loss tables are expected.
int PlayerStatisticsSaved::Read(K_File& file, uint32_t& counter) {
    int64_t at = file.Tell();
    auto refuse = [&](const char* check) {
        K_ReportRefusal(file, check, at);
        return 0;
    };
    if (!CheckSavedGameMarker(file, counter)) return refuse("players part marker is wrong");
    at = file.Tell();
    if (!file.Read(&m_Count, 4, 1)) return refuse("players part truncated");
    // Checked before the loop because the count both indexes m_Entries and sets the length of each
    // entry's loss tables.
    if (m_Count < 0 || m_Count > kMaxPlayers) return refuse("statistics record count outside 0..10");
    for (int32_t i = 0; i < m_Count; ++i) {
        Entry& e = m_Entries[i];
        at = file.Tell();
        if (!file.Read(e.m_Counters, 4, kCounters) || !file.Read(&e.m_SummonCount, 4, 1))
            return refuse("statistics record truncated");
        // Has to come before the next read, which puts this many words into an array of five.
        if (e.m_SummonCount < 0 || e.m_SummonCount > kSummons)
            return refuse("summon counter count outside 0..5");
        at = file.Tell();
        if ((e.m_SummonCount && !file.Read(e.m_Summons, 4, uint32_t(e.m_SummonCount))) ||
            !file.Read(&e.m_RiceWatered, 4, 1))
            return refuse("statistics record truncated");
        // For version 101 the tables are not in the file and the entry's arrays keep their earlier
        // contents; MergeInto leaves them out for that version too.
        if (m_Version == 102 && m_Count &&
            (!file.Read(e.m_BuildingsLostTo, 4, uint32_t(m_Count)) ||
             !file.Read(e.m_UnitsLostTo, 4, uint32_t(m_Count))))
            return refuse("statistics record truncated");
    }
    at = file.Tell();
    if (!CheckSavedGameMarker(file, counter)) return refuse("players part marker is wrong");
    return 1;
}

// v must already hold the player's current values, as only the stored groups are overwritten. With
// a summon count of 3, the first three summon values are replaced and the last two stay as they
// were.
void PlayerStatisticsSaved::MergeInto(int32_t i, uint32_t v[kPlayerGameStatCount]) const {
    const Entry& e = m_Entries[i];
    std::memcpy(v, e.m_Counters, sizeof e.m_Counters);
    std::memcpy(v + kStatHeroesSummoned, e.m_Summons, 4 * size_t(e.m_SummonCount));
    v[kStatRiceWatered] = e.m_RiceWatered;
    if (m_Version != 102) return;
    // Copies one value per stored record: with 8 records, the losses to players 8 and 9 keep what
    // v held.
    std::memcpy(v + kStatBuildingsLostTo, e.m_BuildingsLostTo, 4 * size_t(m_Count));
    std::memcpy(v + kStatUnitsLostTo, e.m_UnitsLostTo, 4 * size_t(m_Count));
}

void PlayersSavedPart::Capture(int expansion) {
    PlayerManager& manager = gPlayerManager;
    m_Version = kVersion;
    m_Local = manager.GetLocalPlayerId();
    m_ResourceChecks = 1; // resources are always checked in this build; the flag is stored as set
    m_Expansion = expansion ? 1 : 0;
    m_Count = 0;
    for (int32_t k = 0; k < manager.GetListCount(); ++k) {
        const Player* p = manager.GetListed(k);
        // The limit is the size of m_Records, which has one place for each of the players 0..8.
        // Skipped players leave no gap, since m_Count advances just for stored ones.
        if (p->GetId() == kWildPlayer || m_Count >= kWildPlayer) continue;
        m_Records[size_t(m_Count++)].Capture(*p, expansion);
    }
    // Unlike the player records, the statistics cover all ten rows, including the creatures'
    // player and players not in the list.
    m_Stats.Capture();
}

int PlayersSavedPart::Write(K_File& file, uint32_t& counter) const {
    if (m_Count < 0 || m_Count > kWildPlayer) return 0;
    const int32_t head[2] = {m_Local, m_ResourceChecks};
    if (!file.Write(&m_Version, 4, 1) || !WriteSavedGameMarker(file, counter) || !file.Write(head, 4, 2) ||
        !WriteSavedGameMarker(file, counter) || !file.Write(&m_Count, 4, 1))
        return 0;
    for (int32_t k = 0; k < m_Count; ++k)
        if (!m_Records[size_t(k)].Write(file, counter)) return 0;
    // A version 100 part ends after its player records, so there is nothing more to write and the
    // result is success.
    return m_Version < 101 || m_Stats.Write(file, counter);
}

int PlayersSavedPart::Read(K_File& file, uint32_t& counter) {
    return Read(file, counter, gGameSetup.m_bExpansion ? 1 : 0);
}

int PlayersSavedPart::Read(K_File& file, uint32_t& counter, int expansion) {
    int64_t at = file.Tell();
    auto refuse = [&](const char* check) {
        K_ReportRefusal(file, check, at);
        return 0;
    };
    // Starts as the caller's flag and is passed to each record by reference, so afterwards it also
    // tells whether any record had the expansion bit.
    m_Expansion = expansion ? 1 : 0;
    if (!file.Read(&m_Version, 4, 1)) return refuse("players part truncated");
    if (m_Version < 100 || m_Version > 102) return refuse("players part version outside 100..102");
    at = file.Tell();
    if (!CheckSavedGameMarker(file, counter)) return refuse("players part marker is wrong");
    at = file.Tell();
    if (!file.Read(&m_Local, 4, 1) || !file.Read(&m_ResourceChecks, 4, 1)) return refuse("players part truncated");
    if (m_Local < 0 || m_Local >= kMaxPlayers) return refuse("local player outside 0..9");
    at = file.Tell();
    if (!CheckSavedGameMarker(file, counter)) return refuse("players part marker is wrong");
    at = file.Tell();
    if (!file.Read(&m_Count, 4, 1)) return refuse("players part truncated");
    if (m_Count < 0 || m_Count > kWildPlayer) return refuse("player count outside 0..9");
    // One bit per player index: a record for player 3 sets bit value 8, and a second one for
    // player 3 finds it set. Without this, two records would be applied to the same player and the
    // later would win.
    int32_t seen = 0;
    for (int32_t k = 0; k < m_Count; ++k) {
        at = file.Tell();
        // The record has already reported its own refusal with a more exact offset, so this
        // returns without a second line.
        if (!m_Records[size_t(k)].Read(file, counter, m_Expansion)) return 0;
        const int32_t bit = 1 << m_Records[size_t(k)].m_Index;
        if (seen & bit) return refuse("player record named twice");
        seen |= bit;
    }
    m_Stats.m_Version = uint32_t(m_Version);
    // A new block starts with a count of ten and zeroed entries. Clearing the count makes a
    // version 100 part, which has no statistics, merge nothing instead of writing zeros over the
    // game's values.
    m_Stats.m_Count = 0;
    return m_Version < 101 || m_Stats.Read(file, counter);
}

int SavePlayersPart(K_File& file) {
    PlayersSavedPart part;
    part.Capture(gGameSetup.m_bExpansion ? 1 : 0);
    // Passes the saved game's own counter by reference, so the marker numbering is shared with the
    // caller's save and not started anew for this part.
    return part.Write(file, gSavedGame.m_MarkerCounter);
}

int LoadPlayersPart(K_File& file) {
    PlayerManager& manager = gPlayerManager;
    // A copy, so that a refused part leaves the saved game's marker counter where it was.
    uint32_t counter = gSavedGame.m_MarkerCounter;
    PlayersSavedPart part;
    if (!part.Read(file, counter)) return 0;

    // The whole part is read: now it becomes the game's.
    gSavedGame.m_MarkerCounter = counter;
    // Done before the walk returns, so code that runs after this part sees the flag in a walk as
    // well as in a real load. The flag is raised here but not cleared when the part has no
    // expansion bit.
    if (part.m_Expansion) gGameSetup.m_bExpansion = 1;
    // A walk only needs to know that the part reads and fits; from here on players and statistics
    // would change.
    if (IsSavedGameWalk()) return 1;
    const PlayerStatisticsSaved& stats = part.m_Stats;
    // Each statistics record over the values the game held before the players came back.
    uint32_t merged[kMaxPlayers][kPlayerGameStatCount] = {};
    for (int32_t i = 0; i < stats.m_Count; ++i) {
        // Taken before AddPlayer runs, so the values a record leaves out come from the game as it
        // was, whatever adding the players does to the statistics.
        PlayerSavedRecord::GetStats(i, merged[i]);
        stats.MergeInto(i, merged[i]);
    }
    manager.SetLocalPlayerId(part.m_Local);
    for (int32_t k = 0; k < part.m_Count; ++k) {
        const PlayerSavedRecord& r = part.m_Records[size_t(k)];
        // The player has to exist before the record can be applied. If GetPlayer finds none
        // afterwards, the record is passed over and the load goes on.
        manager.AddPlayer(r.m_Index, r.m_Name, r.m_Clan);
        if (Player* p = manager.GetPlayer(r.m_Index)) r.Apply(*p);
    }
    // Comes last so the merged rows stand over anything the steps above did to the statistics.
    // Rows from m_Count upwards are not touched.
    for (int32_t i = 0; i < stats.m_Count; ++i) PlayerSavedRecord::SetStats(i, merged[i]);
    return 1;
}
