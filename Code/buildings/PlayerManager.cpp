#include "buildings/PlayerManager.h"

#include "buildings/SetupFile.h"
#include "k_standard/K_Memory.h"

namespace playermanager_internal {
PlayerServices gNoServices;
} // namespace playermanager_internal

PlayerServices* gPlayerServices = &playermanager_internal::gNoServices;
PlayerManager gPlayerManager;

void ResetPlayerServices() {
    gPlayerServices = &playermanager_internal::gNoServices;
}

void PlayerManager::Begin() {
    Release();
    m_pPlayers = new (K_Alloc(sizeof(Player) * kMaxPlayers)) Player[kMaxPlayers];
    m_pStats = static_cast<PlayerGameStats*>(K_AllocZeroed(kMaxPlayers, sizeof(PlayerGameStats)));
    m_ListCount = 0;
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

void PlayerManager::DisableExposure() {
    for (int32_t k = 0; k < m_ListCount; ++k) m_List[k]->SetExposureState(0);
}

Player* PlayerManager::GetPlayer(int32_t i) const {
    if (!m_pPlayers || i < 0 || i >= kMaxPlayers || m_pPlayers[i].GetId() < 0) return nullptr;
    return &m_pPlayers[i];
}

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

int PlayerManager::AreAllies(int32_t a, int32_t b) const {
    if (a == b) return 1;
    const Player* pa = GetPlayer(a);
    const Player* pb = GetPlayer(b);
    return pa && pb && pa->IsAlly(b) && pb->IsAlly(a);
}

int PlayerManager::AreLivingAllies(int32_t a, int32_t b) const {
    if (a == b) return 1;
    const Player* pa = GetPlayer(a);
    const Player* pb = GetPlayer(b);
    if (!pa || !pb || pa->IsDead()) return 0;
    return pa->IsAlly(b) && pb->IsAlly(a);
}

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
    player->SetDead(1);
    gPlayerServices->CheckForEndGame();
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

int32_t PlayerManager::GetPlayerFavoriteHero(int32_t p) const {
    int32_t best = 0;
    for (int32_t slot = 1; slot < 5; ++slot)
        if (GetStat(p, kStatHeroesSummoned + slot) > GetStat(p, kStatHeroesSummoned + best))
            best = slot;
    return best;
}

float PlayerManager::GetPlayerEfficiency(int32_t p) const {
    const uint32_t killed = GetStat(p, kStatUnitsKilled), lost = GetStat(p, kStatUnitsLost);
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
