/*
 * Owns the block of ten players and their game statistics, and sets both up for a level from
 * either set-up slots or player records. Init checks the records, then calls Begin, which frees
 * the previous game and constructs blank players; AddPlayer gives a player its identity and puts
 * it in the list that Update walks. Lookups by index go through GetPlayer, so an index without a
 * player mostly reads as 0. Relations are kept one-sided in each player and combined here. The
 * rest counts statistics, writes the post-game set-up file and picks the damage factor.
 */
#include "buildings/PlayerManager.h"

#include "buildings/SetupFile.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "world/LevelRecords.h"

#include <new>

namespace playermanager_internal {
// The service and presentation pointers start at these two objects and return to them on reset, so
// this code calls through gPlayerServices without a null test.
PlayerServices gNoServices;
PlayerPresentation gNoPresentation;
} // namespace playermanager_internal

PlayerServices* gPlayerServices = &playermanager_internal::gNoServices;
PlayerPresentation* gpPlayerPresentation = &playermanager_internal::gNoPresentation;
PlayerManager gPlayerManager;

// Only the pointer changes: an object installed before is not deleted, so whoever installed it
// still owns it.
void ResetPlayerServices() {
    gPlayerServices = &playermanager_internal::gNoServices;
}

void ResetPlayerPresentation() {
    gpPlayerPresentation = &playermanager_internal::gNoPresentation;
}

void PlayerManager::Begin() {
    // Releasing first lets Begin run again for a new game without leaking the old block.
    Release();
    m_pPlayers = static_cast<Player*>(K_Alloc(sizeof(Player) * kMaxPlayers));
    // K_Alloc gives raw memory, so each player is constructed in place; Release pairs this with
    // explicit destructor calls before K_Free. The players exist from here on, but with m_Id at -1
    // GetPlayer still hides them until AddPlayer.
    for (int i = 0; i < kMaxPlayers; ++i) new (&m_pPlayers[i]) Player();
    m_pStats = static_cast<PlayerGameStats*>(K_AllocZeroed(kMaxPlayers, sizeof(PlayerGameStats)));
    m_ListCount = 0;
    // Limits go back to 0 here, so a level's unit limits have to be set after Begin or Init, not
    // before.
    for (uint32_t& limit : m_UnitLimits) limit = 0;
    m_Initialised = 1;
}

void PlayerManager::Release() {
    if (m_pPlayers) {
        for (int i = 0; i < kMaxPlayers; ++i) m_pPlayers[i].~Player();
        K_Free(m_pPlayers);
        m_pPlayers = nullptr;
    }
    K_Free(m_pStats);
    m_pStats = nullptr;
    // The list points into the block just freed, so its entries must not outlive it.
    for (Player*& p : m_List) p = nullptr;
    m_ListCount = 0;
    m_Initialised = 0;
}

// An index that is already listed is initialised again in its place, never listed twice.
void PlayerManager::AddPlayer(int32_t index, const K_String& name, int32_t clan) {
    if (!m_pPlayers || index < 0 || index >= kMaxPlayers) return;
    Player& player = m_pPlayers[index];
    player.Init(index, name, clan);
    for (int32_t k = 0; k < m_ListCount; ++k)
        if (m_List[k] == &player) return;
    m_List[m_ListCount++] = &player;
}

// Reaches just the players listed so far; a new Player starts with exposure state 1, so this
// belongs after the players are added.
void PlayerManager::DisableExposure() {
    for (int32_t k = 0; k < m_ListCount; ++k) m_List[k]->SetExposureState(0);
}

// The one gate for an index: null before Begin, outside 0..9, or for a player that was constructed
// but never added.
Player* PlayerManager::GetPlayer(int32_t i) const {
    if (!m_pPlayers || i < 0 || i >= kMaxPlayers || m_pPlayers[i].GetId() < 0) return nullptr;
    return &m_pPlayers[i];
}

// k is the position in order of adding, not a player index: if the first record names player 3,
// GetListed(0) is player 3.
Player* PlayerManager::GetListed(int32_t k) const {
    return (k >= 0 && k < m_ListCount) ? m_List[k] : nullptr;
}

int PlayerManager::IsPlayerActive(int32_t i) const {
    const Player* p = GetPlayer(i);
    return p ? p->IsInGame() : 0;
}

Player* PlayerManager::SetPlayerActive(int32_t i, int flag) {
    Player* p = GetPlayer(i);
    if (p) p->SetInGame(flag);
    return p;
}

// The wild player answers 0 even when its record set the computer flag.
int PlayerManager::IsComputerPlayer(int32_t i) const {
    const Player* p = GetPlayer(i);
    return (p && i != kWildPlayer) ? p->IsComputer() : 0;
}

int PlayerManager::HadBuilding(int32_t i) const {
    const Player* p = GetPlayer(i);
    return p ? p->m_HadBuilding : 0;
}

int PlayerManager::HasBuilding(int32_t i) const {
    const Player* p = GetPlayer(i);
    return p ? p->m_HasBuilding : 0;
}

void PlayerManager::SetHadBuilding(int32_t i) {
    if (Player* p = GetPlayer(i)) p->m_HadBuilding = 1;
}

void PlayerManager::SetHasBuilding(int32_t i) {
    if (Player* p = GetPlayer(i)) p->m_HasBuilding = 1;
}

void PlayerManager::SetHadPeasantHut(int32_t i) {
    if (Player* p = GetPlayer(i)) p->m_HadPeasantHut = 1;
}

void PlayerManager::SetHasPeasantHut(int32_t i) {
    if (Player* p = GetPlayer(i)) p->m_HasPeasantHut = 1;
}

void PlayerManager::SetLivingUnitFlag(int32_t i) {
    if (Player* p = GetPlayer(i)) p->m_HasUnit = 1;
}

// Lowers the present-tense flag of every added player so that it can be raised again by
// SetHasBuilding. m_HadBuilding is left alone, which keeps the memory of having owned one.
void PlayerManager::ClearHasBuilding() {
    for (int i = 0; i < kMaxPlayers; ++i)
        if (Player* p = GetPlayer(i)) p->m_HasBuilding = 0;
}

void PlayerManager::ClearHasPeasantHut() {
    for (int i = 0; i < kMaxPlayers; ++i)
        if (Player* p = GetPlayer(i)) p->m_HasPeasantHut = 0;
}

void PlayerManager::ClearLivingUnitFlags() {
    for (int i = 0; i < kMaxPlayers; ++i)
        if (Player* p = GetPlayer(i)) p->m_HasUnit = 0;
}

// Both sides must have set the alliance; a one-sided one gives 0. An index is its own ally even if
// no player has it.
int PlayerManager::AreAllies(int32_t a, int32_t b) const {
    if (a == b) return 1;
    const Player* pa = GetPlayer(a);
    const Player* pb = GetPlayer(b);
    return pa && pb && pa->IsAlly(b) && pb->IsAlly(a);
}

// The death test is on a alone, so the order of the arguments matters.
int PlayerManager::AreLivingAllies(int32_t a, int32_t b) const {
    if (a == b) return 1;
    const Player* pa = GetPlayer(a);
    const Player* pb = GetPlayer(b);
    if (!pa || !pb || pa->IsDead()) return 0;
    return pa->IsAlly(b) && pb->IsAlly(a);
}

// The wild player is nobody's enemy here. For the others, hostility is the default: it ends only
// when an alliance or a cease-fire is set on both sides, and an index without a player counts as
// hostile.
int PlayerManager::AreEnemies(int32_t a, int32_t b) const {
    if (a == b || a == kWildPlayer || b == kWildPlayer) return 0;
    const Player* pa = GetPlayer(a);
    const Player* pb = GetPlayer(b);
    const int allied = pa && pb && pa->IsAlly(b) && pb->IsAlly(a);
    const int ceaseFire = pa && pb && pa->HasCeaseFire(b) && pb->HasCeaseFire(a);
    return !allied && !ceaseFire;
}

// A player already dead or absent is left alone: the end-of-game check may remove it again.
void PlayerManager::RemovePlayer(int32_t i) {
    Player* player = GetPlayer(i);
    if (!player || player->IsDead()) return;
    gPlayerServices->KillPlayerUnits(i);
    gPlayerServices->KillPlayerBuildings(i);
    gPlayerServices->RemovePlayerMagicObjects(i);
    // Marked dead before the end-of-game check, so that a nested call for the same player returns
    // at the top instead of recursing.
    player->SetDead(1);
    gPlayerServices->CheckForEndGame();
    // Runs after the end-of-game check, which therefore still sees the old relations. Both
    // directions are set because AreAllies and AreEnemies need both; the wild player is left out.
    for (int32_t other = 0; other < kWildPlayer; ++other) {
        Player* p = GetPlayer(other);
        if (!p || other == i) continue;
        p->SetCeaseFire(i);
        p->SetAlly(i);
        player->SetCeaseFire(other);
        player->SetAlly(other);
    }
}

void PlayerManager::AddStat(int32_t p, int32_t stat, uint32_t n) {
    if (!m_pStats || p < 0 || p >= kMaxPlayers || stat < 0 || stat >= kPlayerGameStatCount)
        return;
    m_pStats[p].m_Values[stat] += n;
}

uint32_t PlayerManager::GetStat(int32_t p, int32_t stat) const {
    if (!m_pStats || p < 0 || p >= kMaxPlayers || stat < 0 || stat >= kPlayerGameStatCount)
        return 0;
    return m_pStats[p].m_Values[stat];
}

void PlayerManager::CountUnitKilled(int32_t killer, int32_t victim) {
    AddStat(killer, kStatUnitsKilled);
    // The losses are split by killer in consecutive counters: killer 3 adds to kStatUnitsLostTo +
    // 3. The range check is needed here because a killer of -1 could still give a valid index, and
    // AddStat would then raise a neighbouring counter.
    if (killer >= 0 && killer < kMaxPlayers) AddStat(victim, kStatUnitsLostTo + killer);
}

void PlayerManager::CountBuildingDestroyed(int32_t destroyer, int32_t victim) {
    AddStat(destroyer, kStatBuildingsDestroyed);
    if (destroyer >= 0 && destroyer < kMaxPlayers)
        AddStat(victim, kStatBuildingsLostTo + destroyer);
}

uint32_t PlayerManager::GetPlayerNumHerosSummoned(int32_t p) const {
    uint32_t sum = 0;
    for (int32_t slot = 0; slot < 5; ++slot) sum += GetStat(p, kStatHeroesSummoned + slot);
    return sum;
}

// The strict comparison keeps the lowest slot on a tie: counts 2, 5, 5, 0, 1 give slot 1. With
// nothing summoned the answer is slot 0.
int32_t PlayerManager::GetPlayerFavoriteHero(int32_t p) const {
    int32_t best = 0;
    for (int32_t slot = 1; slot < 5; ++slot)
        if (GetStat(p, kStatHeroesSummoned + slot) > GetStat(p, kStatHeroesSummoned + best))
            best = slot;
    return best;
}

float PlayerManager::GetPlayerEfficiency(int32_t p) const {
    const uint32_t killed = GetStat(p, kStatUnitsKilled), lost = GetStat(p, kStatUnitsLost);
    // 12 killed and 4 lost give 3.0; with no losses the kills themselves are the result, so 12 and
    // 0 give 12.0.
    return lost ? float(killed) / float(lost) : float(killed);
}

void PlayerManager::ClearStatistics() {
    if (!m_pStats) return;
    for (int i = 0; i < kMaxPlayers; ++i) m_pStats[i] = PlayerGameStats();
}

void PlayerManager::Update(uint32_t now) {
    for (int32_t k = 0; k < m_ListCount; ++k) m_List[k]->UpdateExposure(now);
}

int PlayerManager::WriteDefaultSetupFile() {
    SetupFile setup;
    MakeDefaultSetupFile(setup);
    const K_String path = GetSetupFilePath();
    return SaveSetupFile(path.GetWide(), setup);
}

namespace playermanager_internal {

// The order the start positions are handed out in: in index order in session modes 0 and 1;
// else index 0 first, and each next index after the entry holding a drawn earlier index, or at
// the head on a draw of 0 (always at the head when teams are grouped, without a draw).
void ShuffleStartPositions(uint32_t* list, uint32_t count, int32_t sessionMode, int32_t grouping,
                           K_Random& initRand) {
    if (count == 0) return;
    if (sessionMode == 0 || sessionMode == 1) {
        for (uint32_t i = 0; i < count; ++i) list[i] = i;
        return;
    }
    list[0] = 0;
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t at = 0; // insertion position
        if (!grouping) {
            // One draw per index from 1 on, and none in the other modes; changing that shifts what
            // later users of initRand receive. A draw r above 0 means "after the entry holding r -
            // 1", which is already in the list. With list {1, 0}, i = 2 and r = 2, the value 1 is
            // at position 0, so 2 goes to position 1: {1, 2, 0}.
            const uint32_t r = initRand.NextBelow(i + 1);
            if (r != 0) {
                uint32_t k = 0;
                while (k < i && list[k] != r - 1) ++k;
                at = k + 1;
            }
        }
        // Shifts from the back so that no entry is overwritten before it has moved. With grouping,
        // at stays 0 and four starts come out as {3, 2, 1, 0}.
        for (uint32_t k = i; k > at; --k) list[k] = list[k - 1];
        list[at] = i;
    }
}

} // namespace playermanager_internal

int PlayerManager::Init(const PlayerInitSource& source, K_Random& initRand) {
    using namespace playermanager_internal;
    const K_String where("level players");
    // All records are checked before Begin, so a refused set-up returns 0 with the current players
    // still in place.
    if (!source.m_FromSlots) {
        if (source.m_RecordCount > uint32_t(kMaxPlayers)) {
            // The position reported is 720, where an eleventh record of 72 bytes would begin.
            K_ReportRefusal(where, "more than ten player records", int64_t(kMaxPlayers) * 72);
            return 0;
        }
        int32_t seen[kMaxPlayers] = {};
        for (uint32_t n = 0; n < source.m_RecordCount; ++n) {
            const PlayerSetupRecord& r = source.m_pRecords[n];
            const int64_t at = int64_t(n) * PlayerSetupRecord::kSize;
            // Has to come before the index is used on seen; the clan check below likewise tests
            // the range before reading m_ClanRules.
            if (r.m_PlayerIndex >= uint32_t(kMaxPlayers)) {
                K_ReportRefusal(where, "player index outside 0..9", at + 12);
                return 0;
            }
            // The first sight of an index reads 0 and passes, the second reads 1 and is refused.
            // Otherwise AddPlayer would initialise the same player again over the earlier record.
            if (seen[r.m_PlayerIndex]++) {
                K_ReportRefusal(where, "player index given twice", at + 12);
                return 0;
            }
            if (r.m_ClanId >= 6u || !m_ClanRules[r.m_ClanId].m_Valid) {
                K_ReportRefusal(where, "clan without a Data_Clans row", at + 16);
                return 0;
            }
        }
    }
    Begin();
    // The extra element keeps the allocation from being empty when the level has no start
    // positions.
    uint32_t* list = static_cast<uint32_t*>(K_Alloc(sizeof(uint32_t) * (source.m_StartCount + 1)));
    ShuffleStartPositions(list, source.m_StartCount, m_SessionMode, source.m_TeamGrouping,
                          initRand);
    uint32_t next = 0;
    // Start positions are used up in list order, one per call. Once they run out, players are
    // spread along a diagonal by n: n = 3 gives (6, 6, 0).
    auto takeStart = [&](Player& player, uint32_t n) {
        if (next < source.m_StartCount)
            player.SetStartPosition(source.m_pStarts[list[next++]].m_Position);
        else
            player.SetStartPosition(K_Vector3(2.0f * float(n), 2.0f * float(n), 0.0f));
    };
    auto makeAsSlot = [&](int32_t m) -> Player& {
        AddPlayer(m, K_String("Player_") + m, 0);
        Player& player = m_pPlayers[m];
        player.SetInGame(1);
        player.SetColour(0);
        player.SetComputer(0);
        // Each slot player holds a cease-fire toward all ten, so any two of them have it on both
        // sides and AreEnemies gives 0.
        for (int32_t l = 0; l < kMaxPlayers; ++l) player.SetCeaseFire(l);
        return player;
    };
    if (source.m_FromSlots) {
        for (int32_t m = 0; m < kMaxPlayers; ++m) {
            Player& player = makeAsSlot(m);
            // An empty seat would otherwise sit in the game with nothing: eliminated at the first
            // check, it becomes everyone's ally and sees every player's ground.
            if (source.m_SlotEmpty[m] && m != kWildPlayer) {
                player.SetInGame(0);
                // Skipping takeStart leaves the start position for the next occupied seat. The
                // empty seat is still a listed player, just not in the game.
                continue;
            }
            if (!source.m_SlotVacant[m]) takeStart(player, uint32_t(m));
        }
    } else {
        for (uint32_t n = 0; n < source.m_RecordCount; ++n) {
            const PlayerSetupRecord& r = source.m_pRecords[n];
            const int32_t index = int32_t(r.m_PlayerIndex);
            AddPlayer(index, K_String("Player_") + index, int32_t(r.m_ClanId));
            Player& player = m_pPlayers[index];
            player.SetInGame(1);
            player.SetColour(int32_t(r.m_Value));
            player.SetComputer(r.m_Flag != 0);
            // Relation 0 sets alliance and cease-fire, 2 the cease-fire alone, other values
            // neither. This fills only this player's side; the other record has to agree before
            // AreAllies gives 1.
            for (int32_t l = 0; l < kMaxPlayers; ++l) {
                if (r.m_Relations[l] == 0) {
                    player.SetAlly(l);
                    player.SetCeaseFire(l);
                } else if (r.m_Relations[l] == 2) {
                    player.SetCeaseFire(l);
                }
            }
            takeStart(player, n);
        }
        // Records may leave out the wild player; it is then made like a slot, without taking a
        // start position, as the lines below rely on it.
        if (!GetPlayer(kWildPlayer)) makeAsSlot(kWildPlayer);
    }
    K_Free(list);
    for (int32_t m = 0; m < kMaxPlayers; ++m) m_pPlayers[m].m_HadBuilding = 0;
    m_pPlayers[kWildPlayer].SetInGame(1);
    m_pPlayers[kWildPlayer].SetColour(0);
    ClearStatistics();
    m_Initialised = 1;
    return 1;
}

void PlayerManager::MakeSetupFile(const PostGameRow* rows, uint32_t rowCount,
                                  int32_t winningTeam, int32_t winningPlayer,
                                  SetupFile& out) const {
    out.m_LocalPlayer = m_LocalPlayer;
    // A winning team of 0 means no team, and a negative winning player means none; with neither,
    // the result is marked unknown.
    const int32_t known = winningTeam != 0 || winningPlayer >= 0;
    for (int32_t i = 0; i < kSetupFilePlayers; ++i) {
        SetupFileRecord& record = out.m_Records[i];
        record = SetupFileRecord();
        const PostGameRow* row = nullptr;
        // The first row for a player wins; a player without a row keeps the blank record.
        for (uint32_t k = 0; rows && k < rowCount && !row; ++k)
            if (rows[k].m_Player == i) row = &rows[k];
        if (!row) continue;
        record.m_Present = 1;
        record.m_Name.Copy(row->m_Name);
        record.m_ResultKnown = known;
        record.m_Team = row->m_Team ? row->m_Team : -1;
        // The test for team 0 keeps teamless players from all matching a winningTeam of 0; they
        // can win only as winningPlayer.
        record.m_Won = (row->m_Team != 0 && row->m_Team == winningTeam) || i == winningPlayer;
        for (int s = 0; s < kSetupFileStats; ++s) record.m_Stats[s] = row->m_Stats[s];
    }
}

int PlayerManager::WriteSetupFile(const PostGameRow* rows, uint32_t rowCount,
                                  int32_t winningTeam, int32_t winningPlayer) const {
    SetupFile setup;
    MakeSetupFile(rows, rowCount, winningTeam, winningPlayer, setup);
    const K_String path = GetSetupFilePath();
    return SaveSetupFile(path.GetWide(), setup);
}

// Not a pure query: in session modes 0 and 1 it copies the options' difficulty into the local
// player's word and switches the difficulty option on, and both stay set. A difficulty outside
// 0..2 leaves the word as it was. In other modes the factor is 1.0 unless the option is on.
// GetPlayer's range check also covers the indexing by player below.
float PlayerManager::GetDamageFactor(int32_t player) {
    if (!GetPlayer(player)) return 1.0f;
    PlayerGameSettings& settings = m_Settings;
    if (m_SessionMode == 0 || m_SessionMode == 1) {
        const int32_t difficulty = settings.m_OptionsDifficulty;
        if (m_LocalPlayer >= 0 && m_LocalPlayer < kMaxPlayers && difficulty >= 0 && difficulty <= 2)
            settings.m_DifficultyWords[m_LocalPlayer] = difficulty;
        settings.m_DifficultyOption = 1;
    } else if (!settings.m_DifficultyOption) {
        return 1.0f;
    }
    switch (settings.m_DifficultyWords[player]) {
    case 0:
    case 1:
    case 2: return m_WorldRules.m_DifficultyFactors[settings.m_DifficultyWords[player]];
    case 3: return 1.25f;
    case 4: return m_WorldRules.m_Difficulty4Factor;
    default: return 1.0f;
    }
}
