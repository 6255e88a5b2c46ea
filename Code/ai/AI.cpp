#include "ai/AI.h"

#include "ai/AIManager.h"
#include "ai/AISnapshot.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/EconomyManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/SectorMap.h"

#include <cstring>

namespace {
using ai_snapshot::PutF32;
using ai_snapshot::PutU32;


// A player that can still be chosen as an enemy: active and not defeated.
int IsLivePlayer(int32_t i) {
    const Player* p = gPlayerManager.GetPlayer(i);
    return p && gPlayerManager.IsPlayerActive(i) && !p->IsDead();
}

float DistanceSquaredXY(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

void AISectorInfo::ClearTallies() {
    m_EnemyStrength = m_EnemySupport = m_AllyStrength = m_AllySupport = 0.0f;
    for (float& v : m_EnemyValues) v = 0.0f;
    for (float& v : m_AllyValues) v = 0.0f;
    for (float& v : m_EnemyWeaponValues) v = 0.0f;
    m_AllyClass1Count = m_EnemyClass1Count = 0;
    m_EnemyUnitCount = m_AllyUnitCount = 0;
    m_EnemyBuildingCount = m_AllyBuildingCount = 0;
}

AI::AI() {
    m_pEconomy = new EconomyManager();
    Reset();
    m_LaunchInterval = 10000;
    m_GearInterval = 5000;
    m_TowerInterval = 5000;
    m_PurchaseInterval = 30000;
    for (int32_t& m : m_Mission) m = -1;
}

AI::~AI() {
    // The parties end with the game: nothing is reported back to a computer player going away.
    for (AIWarParty& w : m_WarParties) w.SetLaunched(0);
    m_HomeParty.SetLaunched(0);
    delete m_pEconomy;
}

void AI::Reset() {
    for (AIWarParty& w : m_WarParties) w.Reset();
    m_HomeParty.Reset();
    m_RiziruReports.clear();
    m_PlayerId = -1;
    m_Sectors.clear();
    m_pSectorGroups.reset();
    m_GroupCount = 0;
    m_IdleArmy.clear();
    m_FreeFighters.clear();
    m_IdleListsValid = 0;
    m_TargetSector = m_PrevTargetSector = m_ForcedTargetSector = m_HomeSector = kAINoSector;
    m_LastLaunch = m_LaunchInterval = m_LastGearCheck = m_GearInterval = 0;
    m_LastTowerCheck = m_TowerInterval = m_LastPurchase = m_PurchaseInterval = 0;
    m_ProfileIndex = 0;
    m_EnemyPlayer = -1;
    m_PartiesLaunched = m_LastHarassTime = m_LaunchesSinceAttacked = 0;
    m_AllOut = m_FightingEnabled = m_PeasantsFight = 0;
    for (int32_t& m : m_Mission) m = 0;
    for (float& w : m_MissionWeights) w = 1.0f;
    m_NumUnitTypes = kAIUnitTypeCount;
    for (int32_t& a : m_UnitTypeAllowed) a = 1;
    for (uint32_t& c : m_Counters) c = 0;
    m_GroupCursor = 0;
    m_SnapshotTuning[0] = m_SnapshotTuning[1] = 0.0f;
}

SectorMap* AI::GetSectorMap(int32_t category) const {
    return m_pLevel ? m_pLevel->GetSectorMap(category) : nullptr;
}

void AI::BuildSectorRecords() {
    m_Sectors.clear();
    m_pSectorGroups.reset();
    m_GroupCount = 0;
    SectorMap* pMap = GetSectorMap(0);
    if (!pMap) return;
    const uint32_t count = pMap->GetSectorCount();
    m_Sectors.resize(count);
    const uint32_t groups = (count + kAISectorGroupSize - 1) / kAISectorGroupSize;
    m_pSectorGroups.reset(new K_List<AISectorInfo*>[groups]);
    m_GroupCount = groups;
    for (uint32_t g = 0; g < groups; ++g) {
        m_pSectorGroups[g].Init(kAISectorGroupSize, 5);
        const uint32_t end = count < kAISectorGroupSize * g + kAISectorGroupSize
                                 ? count
                                 : kAISectorGroupSize * g + kAISectorGroupSize;
        for (uint32_t i = kAISectorGroupSize * g; i < end; ++i) {
            AISectorInfo& s = m_Sectors[i];
            const PathSector* pSector = pMap->GetSector(i);
            s.m_SectorId = int32_t(i);
            if (pSector) {
                s.m_SectorFlag = int32_t(pSector->m_Word);
                s.m_Centre = pSector->m_Centre;
                s.m_FirstColumn = int32_t(pSector->m_FirstColumn);
                s.m_FirstRow = int32_t(pSector->m_FirstRow);
                s.m_EndColumn = int32_t(pSector->m_EndColumn);
                s.m_EndRow = int32_t(pSector->m_EndRow);
                // A portal that names no sector of this map leads nowhere and is not copied.
                for (uint32_t k = 0; k < pSector->m_PortalCount; ++k) {
                    const uint32_t n = pSector->m_pPortals[k].m_Neighbour;
                    if (n < count) s.m_Neighbours.push_back(n);
                }
            }
            m_pSectorGroups[g].AddTail(&s);
        }
    }
}

void AI::SetUp(int32_t player, LevelMap* pLevel) {
    m_PlayerId = player;
    m_pLevel = pLevel;
    m_pEconomy->SetUp(player, this);
    BuildSectorRecords();
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    SectorMap* pMap = GetSectorMap(0);
    m_HomeSector = kAINoSector;
    if (pPlayer && pMap) {
        const K_Vector3& start = pPlayer->GetStartPosition();
        const uint32_t s = pMap->FindSector(start.x, start.y);
        if (s < m_Sectors.size()) m_HomeSector = s;
    }
    m_SnapshotTuning[0] = m_SnapshotTuning[1] = 0.1f;
    m_TargetSector = m_PrevTargetSector = m_ForcedTargetSector = kAINoSector;
    m_EnemyPlayer = -1;
    m_Mission[0] = m_Mission[2] = -1;
    m_Mission[1] = m_Mission[3] = 0;
    m_Mission[4] = m_Mission[5] = m_Mission[6] = int32_t(kAINoSector);
    m_PartiesLaunched = m_LastHarassTime = m_LaunchesSinceAttacked = 0;
    m_AllOut = 0;
    m_FightingEnabled = 1;
    m_PeasantsFight = 0;
    SetProfile(0);
    const uint32_t now = gGameTimer.GetGameTime();
    m_LastLaunch = m_LastGearCheck = m_LastTowerCheck = m_LastPurchase = now;
    const float x = 3.0f - GetProfileValue(kAIAttentionSpan) / 50.0f;
    m_LaunchInterval = uint32_t(10000.0f * x);
    m_GearInterval = uint32_t(5000.0f * x);
    m_TowerInterval = uint32_t(5000.0f * x);
    m_PurchaseInterval = uint32_t(30000.0f * x);
    for (float& w : m_MissionWeights) w = 1.0f;
    m_HomeParty.SetUp(player, this, kHomePartyIndex);
    m_HomeParty.SetMission(kMissionDefend, 35, -1, -1, kAINoSector, m_HomeSector, m_HomeSector);
    m_RiziruReports.clear();
}

void AI::SetProfile(uint32_t index) {
    if (index < gAIPlayerProfileManager.GetCount()) m_ProfileIndex = index;
}

float AI::GetProfileValue(int value) const {
    return gAIPlayerProfileManager.GetValue(m_ProfileIndex, value);
}

AISectorInfo* AI::GetSector(uint32_t sectorId) {
    return sectorId < m_Sectors.size() ? &m_Sectors[sectorId] : nullptr;
}

int AI::IsExcludedType(int32_t t) {
    return t == 36 || t == 79 || t == 81 || t == 82;
}

void AI::SetUnitTypeAllowed(int32_t t, int value) {
    if (t < 0 || uint32_t(t) >= m_NumUnitTypes) return;
    if (t == 5 || t == 24 || t == 40 || t == 51) return; // peasants stay allowed
    m_UnitTypeAllowed[t] = value;
}

int AI::IsUnitTypeAllowed(int32_t t) const {
    return t >= 0 && uint32_t(t) < m_NumUnitTypes && m_UnitTypeAllowed[t] != 0;
}

void AI::ClearSectorTallies() {
    for (AISectorInfo& s : m_Sectors) s.ClearTallies();
}

int AI::IsSectorThreatened(uint32_t sectorId) {
    const AISectorInfo* s = GetSector(sectorId);
    if (!s) return 0;
    if (s->m_EnemyUnitCount > 0) return 1;
    for (uint32_t n : s->m_Neighbours)
        if (m_Sectors[n].m_EnemyUnitCount > 0) return 1;
    return 0;
}

namespace {
void RemoveHandle(std::vector<uint16_t>& list, uint16_t h) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == h) {
            list.erase(list.begin() + long(i));
            return;
        }
}
} // namespace

void AI::AddIdleUnit(Unit* pUnit) {
    if (!pUnit || pUnit->IsDeadOrDying() || pUnit->m_Garrisoned) return;
    const UnitOrder* pOrder = pUnit->GetCurrentOrder();
    if (pOrder && pOrder->m_Held) return;
    const uint16_t h = uint16_t(pUnit->GetHandle());
    for (uint16_t e : m_IdleArmy)
        if (e == h) return;
    m_IdleArmy.push_back(h);
    m_IdleListsValid = 0;
}

void AI::RemoveIdleUnit(Unit* pUnit) {
    if (!pUnit) return;
    RemoveHandle(m_IdleArmy, uint16_t(pUnit->GetHandle()));
    m_IdleListsValid = 0;
}

void AI::ForgetUnit(Unit* pUnit) {
    if (!pUnit) return;
    RemoveHandle(m_IdleArmy, uint16_t(pUnit->GetHandle()));
    RemoveHandle(m_FreeFighters, uint16_t(pUnit->GetHandle()));
    m_IdleListsValid = 0;
}

void AI::Update(uint32_t arg) {
    if (m_EnemyPlayer == -1) {
        m_EnemyPlayer = ChooseNearestEnemy(1);
        if (m_EnemyPlayer == -1) m_EnemyPlayer = ChooseNearestEnemy(0);
    }
    if (m_EnemyPlayer != -1) ConfirmEnemy();
    m_pEconomy->Update();
    if (m_EnemyPlayer == -1) return;
    // Without category-0 sectors there is no threat map to score.
    if (m_GroupCount != 0) {
        m_GroupCursor = (m_GroupCursor + 1) % m_GroupCount;
        ScoreSectorGroup();
        m_pSectorGroups[m_GroupCursor].Sort(0, &AISectorInfo::m_SmoothedThreat);
        PickTargetSector();
    }
    CollectIdleUnits();
    m_pEconomy->ClearRequestMarks();
    int anyActive = 0;
    for (const AIWarParty& w : m_WarParties) anyActive |= w.IsActive();
    if (!anyActive) ChooseMission();
    StepWarParties(arg);
    HorseStep();
    const uint32_t now = gGameTimer.GetGameTime();
    const float x = 3.0f - GetProfileValue(kAIAttentionSpan) / 50.0f;
    if (now - m_LastGearCheck > m_GearInterval) {
        m_LastGearCheck = now;
        m_GearInterval = uint32_t(float(10000u - gAIRand.NextBelow(5000)) * x);
        GearStep();
    }
    if (now - m_LastTowerCheck > m_TowerInterval) {
        m_LastTowerCheck = now;
        m_TowerInterval = uint32_t(5000.0f * x);
        TowerStep();
    }
    LaunchReadyParties();
    RefreshPeasantStamina();
}

int32_t AI::ChooseNearestEnemy(int reachableOnly) {
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    SectorMap* pReach = GetSectorMap(3);
    if (!pSelf) return -1;
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < kAISlotCount; ++i) {
        if (!IsLivePlayer(i) || gPlayerManager.AreAllies(m_PlayerId, i)) continue;
        const Player* p = gPlayerManager.GetPlayer(i);
        const float d = DistanceSquaredXY(pSelf->GetStartPosition(), p->GetStartPosition());
        const int reachable =
            pReach && pReach->CanReach(pSelf->GetStartPosition(), p->GetStartPosition());
        if (reachableOnly && !reachable) continue;
        if (best == -1 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void AI::ConfirmEnemy() {
    if (!IsLivePlayer(m_EnemyPlayer)) {
        int32_t list[kAISlotCount];
        int n = 0;
        for (int32_t i = 0; i < kAISlotCount; ++i)
            if (gPlayerManager.IsPlayerActive(i) && i != m_PlayerId &&
                gPlayerManager.AreEnemies(m_PlayerId, i))
                list[n++] = i;
        if (n > 0) {
            const int b = gAIRand.NextInRange(0, n);
            m_EnemyPlayer = list[b - 1 < 0 || b - 1 > n - 1 ? n - 1 : b - 1];
        }
    }
    if (m_EnemyPlayer == -1) return;
    SectorMap* pReach = GetSectorMap(3);
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    const Player* pEnemy = gPlayerManager.GetPlayer(m_EnemyPlayer);
    if (!pReach || !pSelf || !pEnemy) return;
    const K_Vector3& a = pSelf->GetStartPosition();
    const K_Vector3& b = pEnemy->GetStartPosition();
    const uint32_t areaA = pReach->GetArea(pReach->FindSector(a.x, a.y));
    const uint32_t areaB = pReach->GetArea(pReach->FindSector(b.x, b.y));
    if (areaA == kNoArea || areaB == kNoArea || pReach->AreasConnected(areaA, areaB)) return;
    const int32_t other = ChooseNearestEnemy(1);
    if (other != -1) m_EnemyPlayer = other;
}

void AI::ScoreSectorGroup() {
    const uint32_t count = uint32_t(m_Sectors.size());
    const uint32_t first = kAISectorGroupSize * m_GroupCursor;
    const uint32_t end = count < first + kAISectorGroupSize ? count : first + kAISectorGroupSize;
    const AISectorInfo* pHome = GetSector(m_HomeSector);
    // The sector of every battle report that met the enemy somewhere (the origin is no place).
    std::vector<uint32_t> reportSectors;
    for (const AIBattleReport& r : m_RiziruReports) {
        const K_Vector3& at = r.m_ContactPoint;
        if (at.x == 0.0f && at.y == 0.0f && at.z == 0.0f) continue;
        reportSectors.push_back(FindTallySector(at));
    }
    for (uint32_t i = first; i < end; ++i) {
        AISectorInfo& s = m_Sectors[i];
        float c = s.m_EnemyStrength + s.m_EnemySupport;
        if (s.m_EnemyClass1Count != 0) c *= 1.2f;
        if (pHome) {
            const float d = DistanceSquaredXY(s.m_Centre, pHome->m_Centre);
            if (d < 10000.0f) c *= (10000.0f - d) / 5000.0f + 1.0f;
        }
        for (uint32_t reported : reportSectors)
            if (reported == i) c *= 1.4f;
        c = c - s.m_AllyStrength - s.m_AllySupport;
        if (i == m_TargetSector) c *= 1.4f;
        s.m_Threat = int32_t(c);
    }
    for (uint32_t i = first; i < end; ++i) {
        AISectorInfo& s = m_Sectors[i];
        int32_t smoothed = s.m_Threat;
        for (uint32_t n : s.m_Neighbours) smoothed += int32_t(float(m_Sectors[n].m_Threat) * 0.5f);
        s.m_SmoothedThreat = smoothed;
    }
}

void AI::PickTargetSector() {
    const AISectorInfo* pBest = nullptr;
    for (uint32_t g = 0; g < m_GroupCount; ++g) {
        K_List<AISectorInfo*>& group = m_pSectorGroups[g];
        K_List<AISectorInfo*>::Node* pHead = group.GetHeadNode();
        if (!pHead) continue;
        if (!pBest || pHead->m_Data->m_SmoothedThreat > pBest->m_SmoothedThreat) pBest = pHead->m_Data;
    }
    if (!pBest) return;
    m_TargetSector = uint32_t(pBest->m_SectorId);
    if (m_ForcedTargetSector != kAINoSector) m_TargetSector = m_ForcedTargetSector;
    if (m_TargetSector == m_PrevTargetSector) return;
    ++m_Counters[kCounterRetargets];
    Retarget();
}

namespace {
int gIdleListCheck = 0;
uint32_t gIdleListsKept = 0;
uint32_t gIdleListsWrong = 0;
uint32_t gIdleListsWalked = 0;
} // namespace

void AI::SetIdleListCheck(int on) {
    gIdleListCheck = on;
    gIdleListsKept = gIdleListsWrong = gIdleListsWalked = 0;
}

uint32_t AI::GetIdleListsKept() {
    return gIdleListsKept;
}

uint32_t AI::GetIdleListsWrong() {
    return gIdleListsWrong;
}

uint32_t AI::GetIdleListsWalked() {
    return gIdleListsWalked;
}

void AI::CollectIdleUnits() {
    uint32_t parties = 0;
    for (int i = 0; i < kWarPartyCount; ++i)
        parties |= uint32_t(m_WarParties[i].IsActive() != 0) << (2 * i) |
                   uint32_t(m_WarParties[i].IsLaunched() != 0) << (2 * i + 1);
    parties |= uint32_t(m_HomeParty.IsActive() != 0) << 16 | uint32_t(m_HomeParty.IsLaunched() != 0) << 17;
    const uint32_t units = GetUnitStateChangeCount();
    if (m_IdleListsValid && units == m_IdleListsUnitMark && parties == m_IdleListsPartyMark) {
        if (gIdleListCheck) {
            ++gIdleListsKept;
            std::vector<uint16_t> idle, free;
            ScanIdleUnits(idle, free);
            if (idle != m_IdleArmy || free != m_FreeFighters) ++gIdleListsWrong;
        }
        return;
    }
    if (gIdleListCheck) ++gIdleListsWalked;
    ScanIdleUnits(m_IdleArmy, m_FreeFighters);
    m_IdleListsValid = 1;
    m_IdleListsUnitMark = units;
    m_IdleListsPartyMark = parties;
}

void AI::ScanIdleUnits(std::vector<uint16_t>& idleArmy, std::vector<uint16_t>& freeFighters) const {
    idleArmy.clear();
    freeFighters.clear();
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(m_PlayerId, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(m_PlayerId, cursor)) {
        if (p->IsFree() || p->IsDeadOrDying() || p->IsPeasant()) continue;
        if (p->m_Garrisoned) continue;
        const UnitOrder* pOrder = p->GetCurrentOrder();
        if (p->m_WarParty < 0) {
            if (!pOrder || pOrder->m_Held) continue;
            const int idle = pOrder->m_Type == UnitOrders_Idle ||
                             (pOrder->m_Type == UnitOrders_Move && p->GetOrderCount() == 2);
            if (!idle) continue;
            idleArmy.push_back(uint16_t(p->GetHandle()));
            if (!IsExcludedType(p->m_Type)) freeFighters.push_back(uint16_t(p->GetHandle()));
            continue;
        }
        // A member of a party still gathering can be taken for another one unless it is off
        // for a horse or under a forced order.
        const AIWarParty* pParty = GetWarParty(p->m_WarParty);
        if (!pParty || !pParty->IsActive() || pParty->IsLaunched()) continue;
        if (p->HasOrderType(UnitOrders_EnterStable, 1) || p->HasOrderType(UnitOrders_LeadHorse, 1) ||
            p->HasOrderType(UnitOrders_Mount, 1))
            continue;
        if ((pOrder && pOrder->m_Held) || IsExcludedType(p->m_Type)) continue;
        freeFighters.push_back(uint16_t(p->GetHandle()));
    }
}

void AI::RefreshPeasantStamina() {
    if (!gAIManager.IsPurchaseGateOpen()) return;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf) return;
    const int32_t type = AIBasicPeasantType(pSelf->GetClan());
    for (Unit* p = gUnitManager.GetFirstUnitOfType(m_PlayerId, type); p; p = p->GetNextInTypeList()) {
        const int32_t most = p->GetMaxStamina();
        if (p->m_Stamina >= (most << 16) / 2) continue;
        int seen = 0;
        for (int32_t i = 0; i < kAISlotCount && !seen; ++i)
            if (i != m_PlayerId && IsLivePlayer(i) && gFOW.IsUnitVisible(i, p)) seen = 1;
        if (!seen) p->m_Stamina = most << 16;
    }
}

void AI::GetStateSnapshot(uint8_t* pOut) const {
    std::memset(pOut, 0, kAIStateSnapshotBytes);
    uint8_t* p = pOut;
    auto u = [&](uint32_t v) { PutU32(p, v); p += 4; };
    auto f = [&](float v) { PutF32(p, v); p += 4; };
    u(uint32_t(m_PlayerId));
    u(uint32_t(m_Sectors.size()));
    for (float w : m_MissionWeights) f(w);
    u(m_GroupCursor);
    u(m_GroupCount);
    u(m_PrevTargetSector);
    u(m_TargetSector);
    u(m_ForcedTargetSector);
    u(m_LastLaunch);
    u(m_LaunchInterval);
    u(m_LastGearCheck);
    u(m_GearInterval);
    u(m_LastTowerCheck);
    u(m_TowerInterval);
    u(m_LastPurchase);
    u(m_PurchaseInterval);
    u(m_HomeSector);
    f(m_SnapshotTuning[0]);
    f(m_SnapshotTuning[1]);
    for (int32_t m : m_Mission) u(uint32_t(m));
    u(uint32_t(m_EnemyPlayer));
    for (uint32_t c : m_Counters) u(c);
}
