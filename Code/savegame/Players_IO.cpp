// The players' part of a saved game: version 102, the local player and the resource-checks flag,
// the record of every listed player but the creatures' player 9, then the ten statistics records.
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
#include "savegame/SavedGameParts.h"
#include "world/Path.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kPlayersPartVersion = 102;
constexpr uint32_t kExpansionBit = 0x80000000u;
constexpr int32_t kCreationWords = 27; // 108 bytes
constexpr int32_t kSummonCounters = 5;
constexpr int32_t kRingWords = kIncomeRingSize * 2;

int Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return 0;
    return 1;
}

} // namespace

// One player's record as the file holds it; Apply gives it to the player.
struct PlayerSavedRecord {
    int32_t m_Index = -1, m_Clan = -1;
    K_String m_Name;
    uint32_t m_Creation[kCreationWords] = {};
    int32_t m_CeaseFire = 0, m_Alliance = 0, m_Team = 0, m_InGame = 0, m_Computer = 0, m_Dead = 0;
    float m_Start[3] = {};
    int32_t m_Exposure = 0;
    uint32_t m_Countdown = 0;
    int32_t m_Presence = 0, m_Colour = 0;
    uint32_t m_Rice = 0, m_Water = 0, m_RiceLimit = 0, m_WaterLimit = 0;
    uint32_t m_RiceRing[kRingWords] = {}, m_WaterRing[kRingWords] = {};
    uint32_t m_RingState[8] = {};
    uint32_t m_Yin = 0, m_Yang = 0, m_Invested = 0;
    float m_PointProgress = 0.0f, m_PointCost = 0.0f;
    int32_t m_ClanMultiplier = 0;
    float m_HutCentre[3] = {};
    uint32_t m_HutCount = 0;
    K_BitArray m_Learned, m_InProgress;
    float m_Cameras[kCameraPositionCount * 3] = {};

    static int Write(const Player& p, K_File& file, int expansion, uint32_t& counter);
    // 1 read and every value fits; 0 refused (a refusal line names the check and offset).
    int Read(K_File& file, uint32_t& counter, int& expansion);
    void Apply(Player& p) const;

    static void GetStats(int32_t player, uint32_t out[kPlayerGameStatCount]);
    static void SetStats(int32_t player, const uint32_t in[kPlayerGameStatCount]);
};

int PlayerSavedRecord::Write(const Player& p, K_File& file, int expansion, uint32_t& counter) {
    auto ints = [&](const void* v, uint32_t n) { return file.Write(v, 4, n); };
    auto marker = [&]() { return WriteSavedGameMarker(file, counter); };
    const uint32_t version = uint32_t(kPlayersPartVersion) | (expansion ? kExpansionBit : 0u);
    if (!ints(&version, 1) || !marker()) return 0;
    const int32_t identity[2] = {p.m_Id, p.m_Clan};
    if (!ints(identity, 2) || !p.m_Name.Write(file)) return 0;

    uint32_t creation[kCreationWords] = {};
    creation[0] = p.m_Stats.m_BuildingsCreated;
    creation[12] = p.m_Stats.m_UnitsCreated;
    creation[24] = p.m_Stats.m_RiceGathered;
    creation[25] = p.m_Stats.m_WaterGathered;
    if (!marker() || !ints(creation, kCreationWords)) return 0;

    const int32_t state[7] = {p.m_Id,
                              int32_t(p.m_CeaseFireMask),
                              int32_t(p.m_AllianceMask),
                              p.m_Team,
                              p.m_InGame,
                              p.m_Computer,
                              p.m_Dead};
    if (!marker() || !ints(state, 7) || !p.m_Name.Write(file) || !ints(&p.m_Clan, 1)) return 0;
    const int32_t presence = (p.m_HadBuilding ? 1 : 0) | (p.m_HadPeasantHut ? 2 : 0) |
                             (p.m_HasBuilding ? 4 : 0) | (p.m_HasPeasantHut ? 8 : 0) |
                             (p.m_HasUnit ? 16 : 0);
    // The two expansion words: this build's players hold none, so they are always 0.
    const int32_t stateTail[8] = {
        p.m_ExposureState, int32_t(p.m_CountdownStart), 0, 0, presence, p.m_Colour, 0, 0};
    if (!ints(&p.m_StartPosition.x, 1) || !ints(&p.m_StartPosition.y, 1) ||
        !ints(&p.m_StartPosition.z, 1) || !ints(stateTail, 8))
        return 0;

    const uint32_t stocks[4] = {p.m_Rice, p.m_Water, p.m_RiceLimit, p.m_WaterLimit};
    if (!marker() || !ints(stocks, 4)) return 0;
    for (const Player::IncomeRing* r : {&p.m_RiceRing, &p.m_WaterRing})
        for (int i = 0; i < kIncomeRingSize; ++i)
            if (!ints(&r->m_Amount[i], 1) || !ints(&r->m_Time[i], 1)) return 0;
    const uint32_t ringState[8] = {
        p.m_RiceRing.m_Newest,  p.m_RiceRing.m_Oldest,  p.m_RiceRing.m_Count,  p.m_RiceRing.m_Sum,
        p.m_WaterRing.m_Newest, p.m_WaterRing.m_Oldest, p.m_WaterRing.m_Count, p.m_WaterRing.m_Sum};
    if (!ints(ringState, 8)) return 0;

    if (!marker() || !ints(&p.m_Yin, 1) || !ints(&p.m_Yang, 1) || !ints(&p.m_InvestedPoints, 1) ||
        !ints(&p.m_PointProgress, 1) || !ints(&p.m_PointCost, 1) ||
        !ints(&p.m_ClanPointMultiplier, 1))
        return 0;
    const float centre[3] = {p.m_HutCentre[0], p.m_HutCentre[1], 0.0f};
    const uint32_t centreTail[2] = {p.m_HutCount, 0};
    if (!ints(centre, 3) || !ints(centreTail, 2)) return 0;

    if (!marker() || !p.m_Learned.Write(file) || !p.m_InProgress.Write(file)) return 0;
    for (const K_Vector3& c : p.m_CameraPositions)
        if (!ints(&c.x, 1) || !ints(&c.y, 1) || !ints(&c.z, 1)) return 0;
    return 1;
}

int PlayerSavedRecord::Read(K_File& file, uint32_t& counter, int& expansion) {
    int64_t at = file.Tell();
    const char* why = nullptr;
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
    if (version & kExpansionBit) expansion = 1;
    version &= ~kExpansionBit;
    if (version != 100 && version != 102) return refuse("player record version is not 100 or 102");

    if (!marker() || !ints(&m_Index, 1)) return refuse(why);
    if (m_Index < 0 || m_Index >= kWildPlayer) return refuse("player index outside 0..8");
    if (!ints(&m_Clan, 1) || !text(m_Name)) return refuse(why);
    if (!marker() || !ints(m_Creation, kCreationWords)) return refuse(why);

    int32_t state[7];
    if (!marker() || !ints(state, 7)) return refuse(why);
    if (state[0] != m_Index) return refuse("player index differs between its blocks");
    m_CeaseFire = state[1];
    m_Alliance = state[2];
    m_Team = state[3];
    m_InGame = state[4] ? 1 : 0;
    m_Computer = state[5] ? 1 : 0;
    m_Dead = state[6] ? 1 : 0;
    // The second copies of the name and clan are the ones that stay.
    if (!text(m_Name) || !ints(&m_Clan, 1)) return refuse(why);
    if (m_Clan < 0 || m_Clan >= 6) return refuse("player clan outside 0..5");
    if (!ints(m_Start, 3)) return refuse(why);
    if (!Finite(m_Start, 3)) return refuse("player start position not finite");
    int32_t words[2];
    if (!ints(words, 2)) return refuse(why);
    m_Exposure = words[0];
    m_Countdown = uint32_t(words[1]);
    // The expansion words are read when the record or the game is an expansion one; this build's
    // players hold none and drop them.
    if ((version == 102 || expansion) && !ints(words, 2)) return refuse(why);
    if (!ints(&m_Presence, 1) || !ints(&m_Colour, 1)) return refuse(why);
    if (version == 102 && !ints(words, 2)) return refuse(why);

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
        if (s[0] >= uint32_t(kIncomeRingSize) || s[1] >= uint32_t(kIncomeRingSize) ||
            s[2] > uint32_t(kIncomeRingSize))
            return refuse("income ring position or count outside its 30 entries");
    }

    uint32_t points[3];
    float costs[2];
    if (!marker() || !ints(points, 3) || !ints(costs, 2) || !ints(&m_ClanMultiplier, 1) ||
        !ints(m_HutCentre, 3) || !ints(&m_HutCount, 1) || !ints(words, 1))
        return refuse(why);
    if (!Finite(costs, 2) || !Finite(m_HutCentre, 3))
        return refuse("player point or hut-centre value not finite");
    m_Yin = points[0];
    m_Yang = points[1];
    m_Invested = points[2];
    m_PointProgress = costs[0];
    m_PointCost = costs[1];

    if (!marker()) return refuse(why);
    for (K_BitArray* bits : {&m_Learned, &m_InProgress}) {
        at = file.Tell();
        K_RefusalReason reason;
        if (!bits->Read(file, &reason)) return refuse("player technique set unreadable");
        if (bits->GetBitCount() != uint32_t(kTechniqueCount))
            return refuse("player technique set is not 82 bits");
    }
    if (!ints(m_Cameras, kCameraPositionCount * 3)) return refuse(why);
    if (!Finite(m_Cameras, kCameraPositionCount * 3))
        return refuse("player camera position not finite");
    return 1;
}

void PlayerSavedRecord::Apply(Player& p) const {
    p.m_Stats.m_BuildingsCreated = m_Creation[0];
    p.m_Stats.m_UnitsCreated = m_Creation[12];
    p.m_Stats.m_RiceGathered = m_Creation[24];
    p.m_Stats.m_WaterGathered = m_Creation[25];
    p.m_CeaseFireMask = uint32_t(m_CeaseFire);
    p.m_AllianceMask = uint32_t(m_Alliance);
    p.m_Team = m_Team;
    p.m_InGame = m_InGame;
    p.m_Computer = m_Computer;
    p.m_Dead = m_Dead;
    p.m_StartPosition = K_Vector3(m_Start[0], m_Start[1], m_Start[2]);
    p.m_ExposureState = m_Exposure;
    p.m_CountdownStart = m_Countdown;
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

void PlayerSavedRecord::GetStats(int32_t player, uint32_t out[kPlayerGameStatCount]) {
    const PlayerManager& m = gPlayerManager;
    if (m.m_pStats)
        std::memcpy(out, m.m_pStats[player].m_Values, 4 * kPlayerGameStatCount);
    else
        std::memset(out, 0, 4 * kPlayerGameStatCount);
}

void PlayerSavedRecord::SetStats(int32_t player, const uint32_t in[kPlayerGameStatCount]) {
    PlayerManager& m = gPlayerManager;
    if (m.m_pStats) std::memcpy(m.m_pStats[player].m_Values, in, 4 * kPlayerGameStatCount);
}

int SavePlayersPart(K_File& file) {
    PlayerManager& manager = gPlayerManager;
    uint32_t& counter = gSavedGame.m_MarkerCounter;
    const int expansion = gGameSetup.m_bExpansion ? 1 : 0;
    // Resources are always checked in this build; the flag is stored as set.
    const int32_t head[3] = {kPlayersPartVersion, manager.GetLocalPlayerId(), 1};
    if (!file.Write(&head[0], 4, 1) || !WriteSavedGameMarker(file, counter) ||
        !file.Write(&head[1], 4, 2) || !WriteSavedGameMarker(file, counter))
        return 0;
    int32_t n = 0;
    for (int32_t k = 0; k < manager.GetListCount(); ++k)
        if (manager.GetListed(k)->GetId() != kWildPlayer) ++n;
    if (!file.Write(&n, 4, 1)) return 0;
    for (int32_t k = 0; k < manager.GetListCount(); ++k) {
        const Player* p = manager.GetListed(k);
        if (p->GetId() != kWildPlayer && !PlayerSavedRecord::Write(*p, file, expansion, counter))
            return 0;
    }
    const int32_t s = kMaxPlayers;
    if (!WriteSavedGameMarker(file, counter) || !file.Write(&s, 4, 1)) return 0;
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        uint32_t v[kPlayerGameStatCount];
        PlayerSavedRecord::GetStats(i, v);
        // Thirteen counters, the summon counters with their count, rice watered, then the two
        // per-player arrays, the second first.
        const uint32_t c = kSummonCounters;
        if (!file.Write(v, 4, 13) || !file.Write(&c, 4, 1) || !file.Write(v + 13, 4, 6) ||
            !file.Write(v + kStatBuildingsLostTo, 4, 10) ||
            !file.Write(v + kStatUnitsLostTo, 4, 10))
            return 0;
    }
    return WriteSavedGameMarker(file, counter);
}

int LoadPlayersPart(K_File& file) {
    PlayerManager& manager = gPlayerManager;
    uint32_t counter = gSavedGame.m_MarkerCounter;
    int expansion = gGameSetup.m_bExpansion ? 1 : 0;
    int64_t at = file.Tell();
    auto refuse = [&](const char* check) {
        K_ReportRefusal(file, check, at);
        return 0;
    };
    int32_t version = 0, local = 0, checks = 0, n = 0;
    if (!file.Read(&version, 4, 1)) return refuse("players part truncated");
    if (version < 100 || version > 102) return refuse("players part version outside 100..102");
    at = file.Tell();
    if (!CheckSavedGameMarker(file, counter)) return refuse("players part marker is wrong");
    at = file.Tell();
    if (!file.Read(&local, 4, 1) || !file.Read(&checks, 4, 1))
        return refuse("players part truncated");
    if (local < 0 || local >= kMaxPlayers) return refuse("local player outside 0..9");
    at = file.Tell();
    if (!CheckSavedGameMarker(file, counter)) return refuse("players part marker is wrong");
    at = file.Tell();
    if (!file.Read(&n, 4, 1)) return refuse("players part truncated");
    if (n < 0 || n > kWildPlayer) return refuse("player count outside 0..9");

    std::unique_ptr<PlayerSavedRecord[]> records(new PlayerSavedRecord[size_t(kWildPlayer)]);
    int32_t seen = 0;
    for (int32_t k = 0; k < n; ++k) {
        at = file.Tell();
        if (!records[size_t(k)].Read(file, counter, expansion)) return 0;
        const int32_t bit = 1 << records[size_t(k)].m_Index;
        if (seen & bit) return refuse("player record named twice");
        seen |= bit;
    }

    int32_t s = 0;
    uint32_t stats[kMaxPlayers][kPlayerGameStatCount] = {};
    if (version >= 101) {
        at = file.Tell();
        if (!CheckSavedGameMarker(file, counter)) return refuse("players part marker is wrong");
        at = file.Tell();
        if (!file.Read(&s, 4, 1)) return refuse("players part truncated");
        if (s < 0 || s > kMaxPlayers) return refuse("statistics record count outside 0..10");
        for (int32_t i = 0; i < s; ++i) {
            uint32_t* v = stats[i];
            PlayerSavedRecord::GetStats(i, v);
            int32_t c = 0;
            at = file.Tell();
            if (!file.Read(v, 4, 13) || !file.Read(&c, 4, 1))
                return refuse("statistics record truncated");
            if (c < 0 || c > kSummonCounters) return refuse("summon counter count outside 0..5");
            at = file.Tell();
            if ((c && !file.Read(v + 13, 4, uint32_t(c))) || !file.Read(v + kStatRiceWatered, 4, 1))
                return refuse("statistics record truncated");
            if (version == 102 && s &&
                (!file.Read(v + kStatBuildingsLostTo, 4, uint32_t(s)) ||
                 !file.Read(v + kStatUnitsLostTo, 4, uint32_t(s))))
                return refuse("statistics record truncated");
        }
        at = file.Tell();
        if (!CheckSavedGameMarker(file, counter)) return refuse("players part marker is wrong");
    }

    // The whole part is read: now it becomes the game's.
    gSavedGame.m_MarkerCounter = counter;
    if (expansion) gGameSetup.m_bExpansion = 1;
    if (IsSavedGameWalk()) return 1;
    manager.SetLocalPlayerId(local);
    for (int32_t k = 0; k < n; ++k) {
        const PlayerSavedRecord& r = records[size_t(k)];
        manager.AddPlayer(r.m_Index, r.m_Name, r.m_Clan);
        if (Player* p = manager.GetPlayer(r.m_Index)) r.Apply(*p);
    }
    for (int32_t i = 0; i < s; ++i) PlayerSavedRecord::SetStats(i, stats[i]);
    return 1;
}
