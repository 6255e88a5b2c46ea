#include "ai/EconomyManager.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AISnapshot.h"
#include "ai/AIPlayerProfileManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingModel.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "k_standard/K_List.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Vector.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/PlacementGrid.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
using ai_snapshot::PutF32;
using ai_snapshot::PutU32;

constexpr uint32_t kNoHandleWord = 0xFFFF;
constexpr int32_t kJobIdle = 0, kJobWater = 4, kJobRice = 5, kJobWatering = 6;

int ClanIndex(int32_t clan) {
    return clan == 0 ? 0 : clan == 2 ? 1 : clan == 3 ? 2 : clan == 5 ? 3 : -1;
}
int32_t ByClan(int32_t clan, const int32_t (&types)[4]) {
    const int i = ClanIndex(clan);
    return i < 0 ? -1 : types[i];
}


float DistanceSquaredXY(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return dx * dx + dy * dy;
}

int IsHutType(int32_t t) {
    return t == 6 || t == 32 || t == 46 || t == 59;
}
int IsTowerType(int32_t t) {
    return t == 13 || t == 39 || t == 53 || t == 66;
}
int IsWellType(int32_t t) {
    return t == 14 || t == 40 || t == 54 || t == 67;
}

// A building's footprint: the width and depth of its placement box; 9 across without one.
void BuildingFootprint(const Building& b, float& width, float& depth) {
    K_OrientedBox box;
    if (b.GetAttachPoint(kAttachCube, 0, box) && box.m_HalfExtents.x > 0.0f && box.m_HalfExtents.y > 0.0f) {
        width = 2.0f * box.m_HalfExtents.x;
        depth = 2.0f * box.m_HalfExtents.y;
        return;
    }
    width = depth = 9.0f;
}

// A world object's footprint from its box (rice fields, water sources).
void ObjectFootprint(const WorldObject& o, float& width, float& depth) {
    width = 2.0f * o.m_HalfExtents.x;
    depth = 2.0f * o.m_HalfExtents.y;
}

AIPlacementSeam sDefaultPlacement;
AIPlacementSeam* sPlacement = &sDefaultPlacement;

Player* PlayerOf(int32_t player) {
    return gPlayerManager.GetPlayer(player);
}

} // namespace

int32_t AIHutType(int32_t clan) {
    return ByClan(clan, {6, 46, 32, 59});
}
int32_t AIWellType(int32_t clan) {
    return ByClan(clan, {14, 54, 40, 67});
}
int32_t AITowerType(int32_t clan) {
    return ByClan(clan, {13, 53, 39, 66});
}
int32_t AIStorageType(int32_t clan) {
    return ByClan(clan, {12, 50, 38, 64});
}
int32_t AIBasicPeasantType(int32_t clan) {
    return ByClan(clan, {5, 40, 24, 51});
}

void SetAIPlacementSeam(AIPlacementSeam* pSeam) {
    sPlacement = pSeam ? pSeam : &sDefaultPlacement;
}

// The computer's placement test on the player's view of the map: the placement grid's computer
// rules (passable, dry, open cells; no building, object, static object or foreign unit in the
// footprint). The grid only keeps scratch state between calls, so one serves every player.
PlacementGrid sComputerGrid;

int AIPlacementSeam::CanPlace(int32_t player, float x, float y, float width, float depth) {
    return sComputerGrid.IsClearForComputer(x, y, 0.0f, width, depth, int(player));
}

// The grid's ring search, from the point outward in rings 2 apart, testing a square of side
// `size` at each position.
int AIPlacementSeam::FindFreeSpot(int32_t player, float x, float y, float size, float radius,
                                  float& outX, float& outY) {
    K_Vector3 at;
    if (!FindPlacementNear(sComputerGrid, K_Vector3(x, y, 0.0f), size * 0.5f, at, int(player), nullptr, radius))
        return 0;
    outX = at.x;
    outY = at.y;
    return 1;
}

// 2r + 1, r the larger half-extent of the model's placement box.
float AIPlacementSeam::GetBuildingSize(int32_t buildingType) {
    float width = 0.0f, depth = 0.0f;
    if (!Building::GetPlacementFootprint(buildingType, width, depth)) return 9.0f;
    const float r = 0.5f * (width > depth ? width : depth);
    return 2.0f * r + 1.0f;
}

EconomyManager::EconomyManager() = default;

void EconomyManager::SetUp(int32_t player, AI* pAI) {
    m_PlayerId = player;
    m_pAI = pAI;
    m_RequestedUnitTypes.Resize(kAIUnitTypeCount);
    m_UnitTypesOnPath.Resize(kAIUnitTypeCount);
    m_BuiltThisPass.Resize(111);
    m_NumRequestNodes = 10; // so that the pool is cleared
    ClearRequests();
    m_GatherEnabled = m_BuildEnabled = m_TrainEnabled = 1;
    m_ClanBuildingsDone = 0;
    m_PlannedRice = m_PlannedWater = 0;
    m_NoWaterIncome = 0;
    m_BasePosition = m_FrontPosition = m_NearestRivalStart = K_Vector3();
    m_LastReplan = 0;
}

int EconomyManager::GameType() const {
    return int(gGameSetup.m_GameType);
}

void EconomyManager::Update() {
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (!pSelf) return;
    const uint32_t now = gGameTimer.GetGameTime();
    if (m_BasePosition.x == 0.0f && m_BasePosition.y == 0.0f && m_BasePosition.z == 0.0f) {
        m_BasePosition = ChooseBasePosition(pSelf->GetStartPosition());
        m_NearestRivalStart = FindNearestRivalStart();
        m_FrontPosition = ChooseFrontPosition(m_BasePosition, m_NearestRivalStart);
        m_LastReplan = now;
    }
    if (now - m_LastReplan > 10000) {
        CheckBase();
        m_LastReplan = now;
    }
    m_BuildingsStarted = 0;
    EstimateSpending();
    PlanClanBuildings();
    Research();
    m_RequestedUnitTypes.ClearAll();
    PlanSpending();
    FightFires();
    ProcessTrainingRequests();
    ProcessGearRequests();
    ProcessBuildingRequests();
    AssignPeasants();
    m_PlannedRice = m_PlannedWater = 0;
    // The garrisons ask for their guards after the queues are emptied, so that the request is
    // carried out in the next pass like those of the war parties between passes (asked before,
    // it was thrown away at once and no tower ever got a guard trained).
    ClearRequests();
    GarrisonTowers();
    if (!m_ClanBuildingsDone && AreClanBuildingsDone()) m_ClanBuildingsDone = 1;
}

// The mean of the rice fields within 64 of the start; else the centre of the nearest cluster of
// fields; else the start itself.
K_Vector3 EconomyManager::ChooseBasePosition(const K_Vector3& start) {
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    uint32_t n = 0;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(cursor); p; p = gObjectManager.NextObject(cursor)) {
        if (!p->IsRiceField() || p->IsDead()) continue;
        if (std::fabs(p->m_Position.x - start.x) > 64.0f || std::fabs(p->m_Position.y - start.y) > 64.0f)
            continue;
        sx += p->m_Position.x;
        sy += p->m_Position.y;
        sz += p->m_Position.z;
        ++n;
    }
    if (n != 0) return K_Vector3(sx / float(n), sy / float(n), sz / float(n));
    // No field near the start: the nearest cluster of fields, first on ties.
    const K_Vector3* pNearest = nullptr;
    float nearest = 0.0f;
    const K_List<K_Vector3>& centres = gPeasantManager.GetClusterCentres();
    for (const K_List<K_Vector3>::Node* c = centres.GetHeadNode(); c; c = c->m_pNext) {
        const float d = DistanceSquaredXY(c->m_Data.x, c->m_Data.y, start.x, start.y);
        if (!pNearest || d < nearest) {
            pNearest = &c->m_Data;
            nearest = d;
        }
    }
    return pNearest ? *pNearest : start;
}

K_Vector3 EconomyManager::FindNearestRivalStart() {
    const Player* pSelf = PlayerOf(m_PlayerId);
    K_Vector3 best;
    float bestDistance = -1.0f;
    if (!pSelf) return best;
    const K_Vector3& s = pSelf->GetStartPosition();
    for (int32_t i = 0; i < 9; ++i) {
        const Player* p = PlayerOf(i);
        if (i == m_PlayerId || !p) continue;
        const K_Vector3& o = p->GetStartPosition();
        const float d = DistanceSquaredXY(s.x, s.y, o.x, o.y);
        if (bestDistance < 0.0f || d < bestDistance) {
            bestDistance = d;
            best = o;
        }
    }
    return best;
}

K_Vector3 EconomyManager::ChooseFrontPosition(const K_Vector3& base, const K_Vector3& rival) {
    const Object* pBest = nullptr;
    float bestDistance = 0.0f;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(cursor); p; p = gObjectManager.NextObject(cursor)) {
        if (!p->IsRiceField() || p->IsDead()) continue;
        if (std::fabs(p->m_Position.x - base.x) > 10.0f || std::fabs(p->m_Position.y - base.y) > 10.0f)
            continue;
        const float d = DistanceSquaredXY(p->m_Position.x, p->m_Position.y, rival.x, rival.y);
        if (!pBest || d < bestDistance) {
            pBest = p;
            bestDistance = d;
        }
    }
    if (pBest) return pBest->m_Position;
    const Player* pSelf = PlayerOf(m_PlayerId);
    return pSelf ? pSelf->GetStartPosition() : K_Vector3();
}

// ---- Requests ----

int EconomyManager::TakeRequestNode() {
    if (m_NumRequestNodes >= kEconomyRequestNodes) return -1;
    const int i = m_NumRequestNodes++;
    m_RequestPool[i] = EconomyRequest();
    return i;
}

// Highest value at the head; a new node goes in front of the first node whose value is not
// higher, so equal values keep their order of arrival toward the tail... walked from the tail,
// the earlier of two equal requests comes first.
void EconomyManager::InsertByValue(int kind, int node) {
    EconomyRequest& n = m_RequestPool[node];
    int at = m_QueueHead[kind];
    while (at >= 0 && m_RequestPool[at].m_Value > n.m_Value) at = m_RequestPool[at].m_Next;
    // `at` is the first node whose value is not higher: the new node goes before it (toward the
    // head), so among equal values the newest sits nearest the head and the oldest is walked first.
    if (at < 0) {
        n.m_Prev = m_QueueTail[kind];
        n.m_Next = -1;
        if (m_QueueTail[kind] >= 0) m_RequestPool[m_QueueTail[kind]].m_Next = node;
        m_QueueTail[kind] = node;
        if (m_QueueHead[kind] < 0) m_QueueHead[kind] = node;
        return;
    }
    EconomyRequest& a = m_RequestPool[at];
    n.m_Next = at;
    n.m_Prev = a.m_Prev;
    if (a.m_Prev >= 0)
        m_RequestPool[a.m_Prev].m_Next = node;
    else
        m_QueueHead[kind] = node;
    a.m_Prev = node;
}

void EconomyManager::RemoveRequest(int node, int kind) {
    EconomyRequest& n = m_RequestPool[node];
    if (n.m_Prev >= 0)
        m_RequestPool[n.m_Prev].m_Next = n.m_Next;
    else
        m_QueueHead[kind] = n.m_Next;
    if (n.m_Next >= 0)
        m_RequestPool[n.m_Next].m_Prev = n.m_Prev;
    else
        m_QueueTail[kind] = n.m_Prev;
    n.m_Next = n.m_Prev = -1;
}

void EconomyManager::ClearRequests() {
    if (m_NumRequestNodes > 0)
        for (EconomyRequest& r : m_RequestPool) r = EconomyRequest();
    m_NumRequestNodes = 0;
    for (int k = 0; k < 3; ++k) m_QueueHead[k] = m_QueueTail[k] = -1;
}

int EconomyManager::GetQueue(int kind, int32_t* pOut, int max) const {
    int n = 0;
    for (int at = m_QueueTail[kind]; at >= 0 && n < max; at = m_RequestPool[at].m_Prev) pOut[n++] = at;
    return n;
}

int EconomyManager::GetQueueCount(int kind) const {
    int32_t nodes[kEconomyRequestNodes];
    return GetQueue(kind, nodes, kEconomyRequestNodes);
}

int EconomyManager::FindBuildingRequest(int32_t b) const {
    for (int at = m_QueueHead[0]; at >= 0; at = m_RequestPool[at].m_Next)
        if (m_RequestPool[at].m_BuildingType == b) return at;
    return -1;
}

// The base value and the profile's adjustment; a result outside 0..100 becomes 100.
int EconomyManager::ComputeBuildingRequestValue(int32_t b) {
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(b);
    if (!pRow) return 100;
    const float a = m_pAI ? m_pAI->GetProfileValue(kAIAggressiveness) : kAIProfileDefaultValue;
    const float g = m_pAI ? m_pAI->GetProfileValue(kAIRiziruGearUsage) : kAIProfileDefaultValue;
    int v = pRow->m_AIPriority;
    switch (pRow->m_AIPriorityAdjust) {
    case 0: v += int(a / 10.0f - 5.0f); break;
    case 1: v += int(a / 25.0f); break;
    case 2: v += int(5.0f - a / 10.0f); break;
    case 4: v += -int(g / 10.0f - 5.0f) - int(a / 25.0f - 2.0f); break;
    default: break;
    }
    if (v > 100 || v < 0) v = 100;
    return v;
}

int EconomyManager::RequestBuilding(int32_t b) {
    if (!gDatLoader.FindBuildingsRecord(b)) return 0;
    if (gBuildingManager.HasBuildingUnderConstruction(m_PlayerId, b)) return 0;
    if (FindBuildingRequest(b) >= 0) return 1;
    int v = ComputeBuildingRequestValue(b);
    if (!IsHutType(b)) {
        v += 10 * gBuildingManager.GetBuildingCount(m_PlayerId, b);
        if (gBuildingManager.HasBuildingUnderConstruction(m_PlayerId, b)) v += 10;
    }
    const int node = TakeRequestNode();
    if (node < 0) return 0;
    m_RequestPool[node].m_Kind = 0;
    m_RequestPool[node].m_Value = v;
    m_RequestPool[node].m_BuildingType = b;
    InsertByValue(0, node);
    return 1;
}

int EconomyManager::CanBuild(int32_t b) {
    if (!gDatLoader.FindBuildingsRecord(b)) return 0;
    if (!gBuildingManager.CanBuildAnother(m_PlayerId, b)) return 0;
    const Data_BuildingTechTree* pTree = gDatLoader.FindBuildingTechTreeRecord(b);
    if (!pTree) return 1;
    for (int32_t p : pTree->m_Prerequisite)
        if (p != -1 && !gBuildingManager.HasBuildingOfTypeOrTransform(m_PlayerId, p)) return 0;
    return 1;
}

int EconomyManager::CanAfford(int32_t b) {
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(b);
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (!pRow || !pSelf) return 0;
    return int64_t(pSelf->GetRice()) >= pRow->m_RiceCost && int64_t(pSelf->GetWater()) >= pRow->m_WaterCost;
}

// A type already on the way down (a cycle in the tech tree) answers no: the walk ends.
int EconomyManager::RequestWithPrerequisites(int32_t b, int depth) {
    if (b == -1 || CanBuild(b)) return 1;
    if (depth > 16) return 0;
    const Data_BuildingTechTree* pTree = gDatLoader.FindBuildingTechTreeRecord(b);
    if (!pTree) return 0;
    const int ownsHut = gBuildingManager.HasBuildingOfType(m_PlayerId, AIHutType(PlayerOf(m_PlayerId)->GetClan()));
    for (int32_t p : pTree->m_Prerequisite) {
        if (p == -1 || p == b || gBuildingManager.HasBuildingUnderConstruction(m_PlayerId, p)) continue;
        if (IsHutType(p) && ownsHut) continue;
        if (RequestWithPrerequisites(p, depth + 1)) RequestBuilding(p);
    }
    return 0;
}

// The game data's required flag of a building row is not among the named fields yet: until it is,
// no clan set counts as complete, and the one-of-each rule of the building step holds.
int EconomyManager::AreClanBuildingsDone() {
    return 0;
}

// Two or more buildings of other players meeting the square of half-size 30 around the base (the
// square clamped into the map) crowd it: the base moves to the rice-field cluster nearest the
// start that lies 20 or more from this base and from every other computer player's, outside
// threatened ground.
void EconomyManager::CheckBase() {
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (!pSelf) return;
    float lo[2] = {m_BasePosition.x - 30.0f, m_BasePosition.y - 30.0f};
    float hi[2] = {m_BasePosition.x + 30.0f, m_BasePosition.y + 30.0f};
    const LevelMap* pLevel = m_pAI ? m_pAI->GetLevel() : nullptr;
    const Terrain* pTerrain = pLevel ? pLevel->GetTerrain() : nullptr;
    if (pTerrain) {
        const float size[2] = {float(pTerrain->GetWorldWidth()), float(pTerrain->GetWorldHeight())};
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::clamp(lo[k], 0.0f, size[k] - 1.0f);
            hi[k] = std::clamp(hi[k], 0.0f, size[k] - 1.0f);
        }
    }
    int32_t foreign = 0;
    for (int32_t i = 0; i < 10 && foreign < 2; ++i) {
        if (i == m_PlayerId) continue;
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(i, cursor); b && foreign < 2;
             b = gBuildingManager.GetNextPlayerBuilding(i, cursor)) {
            if (b->IsDestroyed()) continue;
            float w = 0.0f, d = 0.0f;
            BuildingFootprint(*b, w, d);
            if (b->m_Position.x + w * 0.5f >= lo[0] && b->m_Position.x - w * 0.5f <= hi[0] &&
                b->m_Position.y + d * 0.5f >= lo[1] && b->m_Position.y - d * 0.5f <= hi[1])
                ++foreign;
        }
    }
    if (foreign < 2) return;
    const SectorMap* pMap = m_pAI ? m_pAI->GetSectorMap(0) : nullptr;
    const K_Vector3& start = pSelf->GetStartPosition();
    const K_Vector3* pBest = nullptr;
    float best = 0.0f;
    const K_List<K_Vector3>& centres = gPeasantManager.GetClusterCentres();
    for (const K_List<K_Vector3>::Node* n = centres.GetHeadNode(); n; n = n->m_pNext) {
        const K_Vector3& c = n->m_Data;
        if (DistanceSquaredXY(c.x, c.y, m_BasePosition.x, m_BasePosition.y) < 20.0f * 20.0f) continue;
        if (pMap && m_pAI->IsSectorThreatened(pMap->FindSector(c.x, c.y))) continue;
        int crowded = 0;
        for (int32_t i = 0; i < 9 && !crowded; ++i) {
            const Player* pPlayer = PlayerOf(i);
            if (i == m_PlayerId || !gPlayerManager.IsPlayerActive(i) || !pPlayer || pPlayer->IsDead())
                continue;
            const AI* pOther = gAIManager.GetAI(i);
            const EconomyManager* pPlanner = pOther ? pOther->GetEconomy() : nullptr;
            if (!pPlanner) continue;
            const K_Vector3& other = pPlanner->GetBasePosition();
            crowded = DistanceSquaredXY(c.x, c.y, other.x, other.y) < 20.0f * 20.0f;
        }
        if (crowded) continue;
        const float d = DistanceSquaredXY(c.x, c.y, start.x, start.y);
        if (!pBest || d < best) {
            pBest = &c;
            best = d;
        }
    }
    if (!pBest) return;
    m_BasePosition = *pBest;
    m_FrontPosition = ChooseFrontPosition(m_BasePosition, m_NearestRivalStart);
    RequestBuilding(AIHutType(pSelf->GetClan()));
}

// ---- Clan buildings ----

void EconomyManager::PlanClanBuildings() {
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (!pSelf) return;
    const int32_t clan = pSelf->GetClan();
    const int32_t W = AIWellType(clan), H = AIHutType(clan), S = AIStorageType(clan), T = AITowerType(clan);
    if (W < 0) return;
    const int type3 = GameType() == 3;
    auto plan = [&](int32_t b) {
        if (RequestWithPrerequisites(b, 0)) RequestBuilding(b);
    };
    BuildingManager& bm = gBuildingManager;
    if (bm.GetBuildingCount(m_PlayerId, W) == 0 && !bm.HasBuildingUnderConstruction(m_PlayerId, W) && !type3)
        plan(W);
    if (bm.GetBuildingCount(m_PlayerId, H) < 2 && !bm.HasBuildingUnderConstruction(m_PlayerId, H)) plan(H);
    const uint32_t limit = pSelf->GetRiceLimit();
    if (limit > 0 && !type3) {
        const uint32_t room = pSelf->GetRiceRoom();
        const int64_t fraction = (int64_t(room) << 16) / int64_t(limit);
        if (fraction < 6554 && !bm.HasBuildingOfType(m_PlayerId, S) &&
            !bm.HasBuildingOfType(m_PlayerId, AIStorageFollowUpType(clan)) &&
            !bm.HasBuildingUnderConstruction(m_PlayerId, S))
            plan(S);
    }
    PlanStorageFollowUp();
    const int32_t all = bm.GetPlayerBuildingCount(m_PlayerId);
    const int32_t h = bm.GetBuildingCount(m_PlayerId, H);
    if (h < int32_t((all - h) / 3.0f + 2.0f) && !bm.HasBuildingUnderConstruction(m_PlayerId, H) && !type3)
        plan(H);
    const int32_t t = bm.GetBuildingCount(m_PlayerId, T);
    if (all - t >= 2 * t + 3 && !bm.HasBuildingUnderConstruction(m_PlayerId, T) && !type3 && t <= 3) {
        if (clan != 0)
            plan(T);
        else if (CanBuild(13))
            RequestBuilding(13);
    }
    if (clan == 0) PlanDockingBuilding();
}

// ---- Construction ----

void EconomyManager::ProcessBuildingRequests() {
    m_BuiltThisPass.ClearAll();
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (!pSelf) return;
    const int32_t hut = AIHutType(pSelf->GetClan());
    if (hut < 0) return;
    if (!gBuildingManager.HasBuildingOfType(m_PlayerId, hut) &&
        !gBuildingManager.HasBuildingUnderConstruction(m_PlayerId, hut)) {
        BuildBuilding(hut);
        return;
    }
    int32_t nodes[kEconomyRequestNodes];
    const int n = GetQueue(0, nodes, kEconomyRequestNodes);
    if (n == 0) return;
    const int f = m_RequestPool[nodes[0]].m_Value;
    for (int i = 0; i < n; ++i) {
        const EconomyRequest& r = m_RequestPool[nodes[i]];
        if (r.m_Value >= f + 10 || r.m_BuildingType < 0 || r.m_BuildingType > kBuildingTypeLast)
            continue;
        if (m_BuiltThisPass.Test(uint32_t(r.m_BuildingType))) continue;
        if (BuildBuilding(r.m_BuildingType)) {
            m_BuiltThisPass.Set(uint32_t(r.m_BuildingType));
            ++m_BuildingsStarted;
            RemoveRequest(nodes[i], 0);
        }
    }
}

int EconomyManager::BuildBuilding(int32_t b) {
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (!pSelf || !CanAfford(b)) return 0;
    Unit* pPeasant = FindIdlePeasant(0, 1);
    if (!pPeasant) return 0;
    if (!gBuildingManager.CanBuildAnother(m_PlayerId, b)) return 1;
    if (!IsHutType(b) && !IsTowerType(b) && !m_ClanBuildingsDone &&
        (gBuildingManager.HasBuildingOfType(m_PlayerId, b) ||
         gBuildingManager.HasBuildingUnderConstruction(m_PlayerId, b)))
        return 1;
    const float size = sPlacement->GetBuildingSize(b);
    // Both facing draws come before the spot search.
    float r = gAIRand.NextFloat(15.0f, 75.0f);
    if (gAIRand.NextFloat(0.0f, 100.0f) < 50.0f) r = -r;
    const float radians = r * 3.14159265f / 180.0f;
    K_Vector3 facing(K_SinF(radians), -K_CosF(radians), 0.0f);
    const K_Vector3& start = pSelf->GetStartPosition();
    K_Vector3 reference = start;
    float score = 1.0f;
    K_Vector3 spot;
    int found = 0;
    int faceReference = 0; // toward the reference point instead of the random turn
    if (IsHutType(b)) {
        found = PlaceHut(size, reference, score, spot);
        if (!found) {
            reference = m_BasePosition;
            found = PlaceNearBuildings(b, size, reference, score, spot);
        }
        faceReference = 1;
    } else if (IsTowerType(b)) {
        m_NearestRivalStart = FindNearestRivalStart();
        reference = m_NearestRivalStart;
        if (!PlaceTower(size, reference, score, spot)) return 0;
        faceReference = 1;
        found = 1;
    } else if (IsWellType(b)) {
        found = PlaceNearHuts(size, reference, score, spot);
        if (found) facing = K_Vector3(0.0f, -1.0f, 0.0f);
        else found = PlaceNearBuildings(b, size, reference, score, spot);
    } else {
        found = PlaceNearBuildings(b, size, reference, score, spot);
    }
    if (!found) {
        if (sPlacement->CanPlace(m_PlayerId, start.x, start.y, size, size)) {
            spot = start;
            found = 1;
        } else {
            found = FindFreeSpotNear(start.x, start.y, size, score, spot);
        }
        faceReference = faceReference || found;
    }
    if (!found) return 0;
    if (faceReference) {
        const K_Vector3 toward(reference.x - spot.x, reference.y - spot.y, 0.0f);
        if (toward.x != 0.0f || toward.y != 0.0f) facing = toward;
    }
    return OrderBuild(pPeasant, b, spot.x, spot.y, facing, size);
}


// The 16 points of the outer ring of a 5 x 5 grid of offsets around (x, y), x outer and y inner;
// the first placeable one ends the search and is kept when it is nearer the reference than the
// result's spot so far.
int EconomyManager::TryRingAround(float x, float y, float size, float fw, float fd,
                                  const K_Vector3& reference, float& score, K_Vector3& spot) {
    const float ox[5] = {-(fw / 2 + size / 2), -(fw / 4 + size / 4), 0.0f, fw / 4 + size / 4, fw / 2 + size / 2};
    const float oy[5] = {-(fd / 2 + size / 2), -(fd / 4 + size / 4), 0.0f, fd / 4 + size / 4, fd / 2 + size / 2};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            if (i != 0 && i != 4 && j != 0 && j != 4) continue; // the outer ring only
            const float cx = x + ox[i], cy = y + oy[j];
            if (!sPlacement->CanPlace(m_PlayerId, cx, cy, size, size)) continue;
            const float s = -std::sqrt(DistanceSquaredXY(cx, cy, reference.x, reference.y));
            if (score > 0.0f || s > score) {
                score = s;
                spot = K_Vector3(cx, cy, 0.0f);
            }
            return 1;
        }
    return 0;
}

int EconomyManager::PlaceNearBuildings(int32_t b, float size, const K_Vector3& reference,
                                       float& score, K_Vector3& spot) {
    int found = 0;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* p = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); p;
         p = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
        if (p->IsDestroyed()) continue;
        float fw = 0.0f, fd = 0.0f;
        BuildingFootprint(*p, fw, fd);
        if (TryRingAround(p->m_Position.x, p->m_Position.y, size, fw, fd, reference, score, spot)) {
            found = 1;
            if (IsWellType(b) && IsHutType(p->GetType())) score *= 0.5f;
        }
    }
    return found;
}

// Around each completed, standing peasant hut, each hut being the reference of its own ring.
int EconomyManager::PlaceNearHuts(float size, K_Vector3& reference, float& score, K_Vector3& spot) {
    int found = 0;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* p = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); p;
         p = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
        if (!IsHutType(p->GetType()) || !p->IsComplete() || p->IsDestroyed()) continue;
        float fw = 0.0f, fd = 0.0f;
        BuildingFootprint(*p, fw, fd);
        if (TryRingAround(p->m_Position.x, p->m_Position.y, size, fw, fd, p->m_Position, score, spot)) {
            reference = p->m_Position;
            found = 1;
        }
    }
    return found;
}

// The placement map's ring search with a square of side s + 4 (radius s/2 + 2) up to 40 away.
int EconomyManager::FindFreeSpotNear(float x, float y, float size, float& score, K_Vector3& spot) {
    float fx = 0.0f, fy = 0.0f;
    if (!sPlacement->FindFreeSpot(m_PlayerId, x, y, size + 4.0f, 40.0f, fx, fy)) return 0;
    const float d = std::sqrt(DistanceSquaredXY(x, y, fx, fy));
    if (d > 40.0f) return 0;
    score = -d;
    spot = K_Vector3(fx, fy, 0.0f);
    return 1;
}

// Beside a rice field with rice near the base that no hut serves yet; else beside the nearest
// water with no hut near it. The reference becomes what the hut should face. A field or water in
// the enemy's ground is no place for a hut: its builders and gatherers would walk to their deaths.
int EconomyManager::PlaceHut(float size, K_Vector3& reference, float& score, K_Vector3& spot) {
    Object* pField = gPeasantManager.FindRipeRiceField(m_PlayerId, m_BasePosition.x, m_BasePosition.y, 30.0f, 3);
    if (!pField) pField = gPeasantManager.FindRiceFieldWithRiceAnywhere(m_PlayerId, m_BasePosition.x, m_BasePosition.y, 3);
    if (pField && IsHeldByEnemy(pField->m_Position)) pField = nullptr;
    if (pField) {
        const K_Vector3 f = pField->m_Position;
        float fw = 0.0f, fd = 0.0f;
        ObjectFootprint(*pField, fw, fd);
        const float m = 1.5f * (fw + size > fd + size ? fw + size : fd + size);
        Building* pHut = gPeasantManager.FindNearestPeasantHut(m_PlayerId, f.x, f.y, 3);
        if (!pHut || DistanceSquaredXY(pHut->m_Position.x, pHut->m_Position.y, f.x, f.y) > m * m) {
            reference = m_BasePosition;
            if (TryRingAround(f.x, f.y, size, fw, fd, reference, score, spot)) return 1;
            if (FindFreeSpotNear(f.x, f.y, size, score, spot)) {
                reference = f;
                return 1;
            }
            return 0;
        }
    }
    WorldObject* pWater = gPeasantManager.FindNearestWellOrWaterSource(m_PlayerId, m_BasePosition.x, m_BasePosition.y, 3);
    if (!pWater || IsHeldByEnemy(pWater->m_Position)) return 0;
    const K_Vector3 w = pWater->m_Position;
    float ww = 0.0f, wd = 0.0f;
    ObjectFootprint(*pWater, ww, wd);
    const float m = 1.5f * (ww + size > wd + size ? ww + size : wd + size);
    Building* pHut = gPeasantManager.FindNearestPeasantHut(m_PlayerId, w.x, w.y, 3);
    if (pHut && DistanceSquaredXY(pHut->m_Position.x, pHut->m_Position.y, w.x, w.y) <= m * m) return 0;
    reference = m_BasePosition;
    if (TryRingAround(w.x, w.y, size, ww, wd, reference, score, spot)) return 1;
    return FindFreeSpotNear(w.x, w.y, size, score, spot);
}

// By a rice field near the front with no tower of the player within 20 (a ring three times the
// field's size), facing the base; else beside any building with no tower of its own within 20,
// facing the start. The reference becomes the point to face.
int EconomyManager::PlaceTower(float size, K_Vector3& reference, float& score, K_Vector3& spot) {
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (!pSelf) return 0;
    const int32_t tower = AITowerType(pSelf->GetClan());
    auto towerWithin20 = [&](float x, float y) {
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* p = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); p;
             p = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor))
            if (p->GetType() == tower && !p->IsDestroyed() &&
                DistanceSquaredXY(p->m_Position.x, p->m_Position.y, x, y) <= 20.0f * 20.0f)
                return 1;
        return 0;
    };
    Object* pField = gPeasantManager.FindRiceFieldWithRice(m_PlayerId, m_FrontPosition.x, m_FrontPosition.y, 0.0f, 3);
    if (pField && !towerWithin20(pField->m_Position.x, pField->m_Position.y)) {
        float fw = 0.0f, fd = 0.0f;
        ObjectFootprint(*pField, fw, fd);
        if (TryRingAround(pField->m_Position.x, pField->m_Position.y, size, 3.0f * fw, 3.0f * fd, reference,
                          score, spot)) {
            reference = m_BasePosition;
            return 1;
        }
    }
    int found = 0;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* p = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); p;
         p = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
        if (p->IsDestroyed() || p->GetType() == tower || towerWithin20(p->m_Position.x, p->m_Position.y)) continue;
        float fw = 0.0f, fd = 0.0f;
        BuildingFootprint(*p, fw, fd);
        if (TryRingAround(p->m_Position.x, p->m_Position.y, size, fw, fd, reference, score, spot)) found = 1;
    }
    if (found) reference = pSelf->GetStartPosition();
    return found;
}

int EconomyManager::IsFarPathThreatened(const K_Vector3& from, const K_Vector3& to) {
    constexpr int32_t kThreatenedPathLimit = 20; // the smoothed threat a peasant walks past
    if (!m_pAI || DistanceSquaredXY(to.x, to.y, m_BasePosition.x, m_BasePosition.y) <= 30.0f * 30.0f) return 0;
    return m_pAI->IsPathThreatened(from, to, 3, kThreatenedPathLimit);
}

int EconomyManager::IsHeldByEnemy(const K_Vector3& at) const {
    if (!m_pAI || DistanceSquaredXY(at.x, at.y, m_BasePosition.x, m_BasePosition.y) <= 30.0f * 30.0f) return 0;
    const uint32_t sector = m_pAI->FindTallySector(at);
    const AISectorInfo* pInfo = sector == kAINoSector ? nullptr : m_pAI->GetSector(sector);
    if (!pInfo) return 0;
    auto isNear = [&](const K_Vector3& p) {
        const uint32_t s = m_pAI->FindTallySector(p);
        if (s == kAINoSector) return 0;
        if (s == sector) return 1;
        for (uint32_t n : pInfo->m_Neighbours)
            if (n == s) return 1;
        return 0;
    };
    for (int32_t i = 0; i < 9; ++i) {
        if (i == m_PlayerId || !gPlayerManager.IsPlayerActive(i) || gPlayerManager.AreAllies(m_PlayerId, i)) continue;
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(i, cursor); b;
             b = gBuildingManager.GetNextPlayerBuilding(i, cursor))
            if (!b->IsDestroyed() && isNear(b->m_Position)) return 1;
        K_List<Unit*>::Node* unitCursor = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(i, unitCursor); u; u = gUnitManager.GetNextPlayerUnit(i, unitCursor))
            if (!u->IsDeadOrDying() && isNear(u->m_Position)) return 1;
    }
    return 0;
}

int EconomyManager::IsReachable(const K_Vector3& from, const K_Vector3& to) const {
    const SectorMap* pMap = m_pAI ? m_pAI->GetSectorMap(3) : nullptr;
    return !pMap || pMap->CanReach(from, to);
}

int EconomyManager::OrderBuild(Unit* p, int32_t b, float x, float y, const K_Vector3& facing, float size) {
    if (!m_BuildEnabled || !p || p->IsDeadOrDying() || p->m_Type == kUnitTypeCalledPeasant)
        return 0;
    const UnitOrder* pCurrent = p->GetCurrentOrder();
    if ((pCurrent && pCurrent->m_Held) || p->HasOrderType(UnitOrders_PlaceBuilding, 0)) return 0;
    const K_Vector3 spot(x, y, 0.0f);
    if (!IsReachable(p->m_Position, spot)) return 0;
    if (gGameTimer.GetGameTime() > 600000 && m_pAI) {
        const SectorMap* pMap = m_pAI->GetSectorMap(0);
        if (pMap && m_pAI->IsSectorThreatened(pMap->FindSector(x, y))) return 0;
    }
    // A turn about the vertical axis that takes (0, -1) to the facing.
    const float angle = K_Atan2F(facing.x, -facing.y);
    const float half = angle * 0.5f;
    LevelMap* pLevel = m_pAI ? m_pAI->GetLevel() : nullptr;
    const float z = pLevel && pLevel->GetTerrain() ? pLevel->GetTerrain()->GetHeight(x, y) : 0.0f;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_PlaceBuilding;
    order.m_Params[0] = b;
    order.m_Params[3] = int32_t(kNoHandleWord);
    order.m_Params[4] = int32_t(kNoHandleWord);
    const float h = size * 0.5f;
    // The rotation is written w, x, y, z: a turn about the vertical (z) axis.
    const float values[9] = {x - h, y - h, x + h, y + h, z, K_CosF(half), 0.0f, 0.0f, K_SinF(half)};
    for (uint32_t i = 0; i < 9; ++i) order.SetParamFloat(5 + i, values[i]);
    return p->PushOrder(&order, 0);
}

// ---- Peasants ----

namespace {

constexpr int32_t kHarvestFirstState = 0, kHarvestDeliverState = 3, kIdleCarryingRice = 61;
constexpr int32_t kWaterSearchState = 5, kWaterDeliverState = 10, kIdleCarryingWater = 65;

// Between trips: the gathering order in its first state, or standing with its load at a full
// store; and either idle or carrying nothing.
int IsBetweenTrips(const Unit* p, const Player& self, int rice) {
    const UnitOrder* o = p->GetCurrentOrder();
    if (!o) return 0;
    const int32_t state = o->m_Params[2];
    const int waits = rice ? p->m_AnimationState == kIdleCarryingRice && state == kHarvestDeliverState &&
                                 self.IsRiceStorageFull()
                           : p->m_AnimationState == kIdleCarryingWater && state == kWaterDeliverState &&
                                 self.IsWaterStorageFull();
    const int between = rice ? o->m_Type == UnitOrders_HarvestRice && (state == kHarvestFirstState || waits)
                             : o->m_Type == UnitOrders_PeasantAI_GatherWater && (state == kWaterSearchState || waits);
    return between && (p->IsIdle() || (p->GetRice() == 0 && p->GetWater() == 0));
}

} // namespace

// First the player's next idle peasant in turn (the job-0 list's round robin); then a rice
// gatherer (kinds 0, 1), then a water carrier (kinds 0, 2), between trips unless `anyState`.
Unit* EconomyManager::FindIdlePeasant(int kind, int anyState) {
    // asked for a peasant type, the unit manager walks job 0
    constexpr int32_t kAnyPeasantType = kUnitTypePeasant;
    if (Unit* p = gUnitManager.FindNextIdleUnit(m_PlayerId, kAnyPeasantType))
        if (p->m_WarParty < 0 && p->m_Type != kUnitTypeCalledPeasant) return p;
    if (kind == 3) return nullptr;
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (!pSelf) return nullptr;
    const int type3 = GameType() == 3;
    auto pick = [&](int32_t job, int rice) -> Unit* {
        for (Unit* p = gUnitManager.GetFirstUnitOfJob(m_PlayerId, job); p; p = p->GetNextInTypeList()) {
            if (p->IsDeadOrDying() || p->m_Engaged || p->m_Type == kUnitTypeCalledPeasant ||
                (type3 && p->m_WarParty >= 0))
                continue;
            const UnitOrder* o = p->GetCurrentOrder();
            if (o && o->m_Held) continue;
            if (anyState || IsBetweenTrips(p, *pSelf, rice)) return p;
        }
        return nullptr;
    };
    if (kind == 0 || kind == 1)
        if (Unit* p = pick(kJobRice, 1)) return p;
    if (kind == 0 || kind == 2)
        if (Unit* p = pick(kJobWater, 0)) return p;
    return nullptr;
}

namespace {
int IsRefused(const Unit* p) {
    if (!p || p->IsDeadOrDying() || p->m_Type == kUnitTypeCalledPeasant) return 1;
    const UnitOrder* o = p->GetCurrentOrder();
    return o && o->m_Held;
}
} // namespace

int EconomyManager::SendToGatherRice(Unit* p, int worker) {
    const Player* pSelf = PlayerOf(m_PlayerId);
    if ((worker ? !p || p->IsDeadOrDying() || (p->GetCurrentOrder() && p->GetCurrentOrder()->m_Held) : IsRefused(p)) || GameType() == 3 || !m_GatherEnabled || !pSelf || pSelf->IsRiceStorageFull()) return 0;
    const int32_t hutType = AIHutType(pSelf->GetClan());
    Object* pBest = nullptr;
    float bestDistance = 0.0f;
    for (int pass = 0; pass < 2 && !pBest; ++pass) {
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* h = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); h;
             h = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
            if (h->GetType() != hutType || !h->IsComplete() || !IsReachable(p->m_Position, h->m_Position)) continue;
            Object* f = gPeasantManager.FindRipeRiceField(m_PlayerId, h->m_Position.x, h->m_Position.y,
                                                          pass == 0 ? 100.0f : 0.0f, 3);
            if (!f) continue;
            const float d = DistanceSquaredXY(f->m_Position.x, f->m_Position.y, h->m_Position.x, h->m_Position.y);
            if (!pBest || d < bestDistance) {
                pBest = f;
                bestDistance = d;
            }
        }
        if (!pBest && pass == 0) {
            Object* f = gPeasantManager.FindRiceFieldWithRice(m_PlayerId, p->m_Position.x, p->m_Position.y, 50.0f, 3);
            if (f) return SendToWaterRice(p, f);
        }
    }
    // A far field at the end of a path through threatened ground is refused: the gatherer would
    // not come back.
    if (!pBest || IsFarPathThreatened(p->m_Position, pBest->m_Position)) return 0;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_HarvestRice;
    order.m_Mode = kOrderModeNormal;
    order.m_Params[0] = int32_t(pBest->GetHandle());
    order.m_Params[1] = int32_t(kNoHandleWord);
    return p->SetOrder(&order) ? 1 : 0;
}

int EconomyManager::SendToGatherWater(Unit* p) {
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (IsRefused(p) || !m_GatherEnabled || !pSelf || pSelf->IsWaterStorageFull()) return 0;
    const int32_t hutType = AIHutType(pSelf->GetClan());
    WorldObject* pBest = nullptr;
    float bestDistance = 0.0f;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* h = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); h;
         h = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
        if (h->GetType() != hutType || !h->IsComplete() || !IsReachable(p->m_Position, h->m_Position)) continue;
        WorldObject* w = gPeasantManager.FindNearestWellOrWaterSource(m_PlayerId, h->m_Position.x, h->m_Position.y, 3);
        if (!w || !IsReachable(p->m_Position, w->m_Position)) continue;
        const float d = DistanceSquaredXY(w->m_Position.x, w->m_Position.y, h->m_Position.x, h->m_Position.y);
        if (!pBest || d < bestDistance) {
            pBest = w;
            bestDistance = d;
        }
    }
    if (!pBest) return 0;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_PeasantAI_GatherWater;
    order.m_Mode = kOrderModeNormal;
    order.m_Params[0] = int32_t(pBest->GetHandle());
    order.m_Params[1] = int32_t(kNoHandleWord);
    order.m_Params[2] = pBest->GetKind() == kObjectKindBuilding ? 6 : 7;
    return p->SetOrder(&order) ? 1 : 0;
}

int EconomyManager::SendToWaterRice(Unit* p, WorldObject* pField) {
    if (IsRefused(p) || GameType() == 3 || !m_GatherEnabled || !pField) return 0;
    WorldObject* w = gPeasantManager.FindNearestWellOrWaterSource(m_PlayerId, p->m_Position.x, p->m_Position.y, 3);
    if (!w || DistanceSquaredXY(w->m_Position.x, w->m_Position.y, p->m_Position.x, p->m_Position.y) > 100.0f * 100.0f)
        return 0;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_PeasantAI_WaterRice;
    order.m_Mode = kOrderModeNormal;
    order.m_Params[0] = int32_t(pField->GetHandle());
    order.m_Params[1] = int32_t(kNoHandleWord);
    order.m_Params[2] = 40;
    return p->SetOrder(&order) ? 1 : 0;
}

int32_t AIGathererShift(int32_t R, int32_t W, int32_t dR, int32_t dW, float r, float w, int32_t riceLoad,
                        int32_t waterLoad, int type3) {
    const float T = float(dR) * w + float(dW) * r;
    if (T == 0.0f) return 0;
    // A load of 0 or less from the data counts as 1.
    riceLoad = std::max(1, riceLoad);
    waterLoad = std::max(1, waterLoad);
    // The carriers wanted: the share of all gatherers that water's deficit takes of both, each
    // weighed by the other side's rate.
    const int32_t H = int32_t(float(dW) * r * float(W + R) / T);
    if (W < H) return std::min(H - W, std::max(0, dW / waterLoad - W));
    return -std::min(type3 ? 0 : W - H, std::max(0, dR / riceLoad - R));
}

void EconomyManager::AssignPeasants() {
    const Player* pSelf = PlayerOf(m_PlayerId);
    if (!pSelf) return;
    const int type3 = GameType() == 3;
    const int32_t R = gUnitManager.CountUnitsOfJob(m_PlayerId, kJobRice);
    const int32_t W = gUnitManager.CountUnitsOfJob(m_PlayerId, kJobWater);
    // The incomes are already units per second over the last 30 s, in 16.16.
    float w = W > 0 ? float(pSelf->GetWaterIncome()) / 65536.0f / float(W) : 0.0f;
    if (w == 0.0f) {
        m_NoWaterIncome = 1;
        w = 0.3333f;
    }
    float r = R > 0 ? float(pSelf->GetRiceIncome()) / 65536.0f / float(R) : 0.0f;
    if (r == 0.0f) r = 0.3333f;
    // The gatherers the planned costs still need; the rest are spare for other work.
    const int32_t dR = std::max(0, m_PlannedRice - int32_t(pSelf->GetRice()));
    const int32_t dW = std::max(0, m_PlannedWater - int32_t(pSelf->GetWater()));
    int32_t sW = W - int32_t(0.5f * float(dW) / w);
    int32_t sR = R - int32_t(0.5f * float(dR) / r);
    if (sR + sW + gUnitManager.CountUnitsOfJob(m_PlayerId, kJobIdle) != 0) {
        sW = std::max(0, sW);
        sR = std::max(0, sR);
        // Spare peasants are sent to be trained first.
        TrainPeasants(sW, sR);
    }
    if (sW + sR + gUnitManager.CountUnitsOfJob(m_PlayerId, kJobIdle) != 0) RepairOne(sW, sR);
    if (sW + sR + gUnitManager.CountUnitsOfJob(m_PlayerId, kJobIdle) != 0) HelpBuild(sW, sR);
    m_NoWaterIncome = 0;
    // The idle peasants as they stood before this walk, first to last. An idle peasant's work is
    // over: a field or load it still holds is given up, or no other peasant could ever take it.
    constexpr int kMostIdle = 256;
    Unit* idle[kMostIdle];
    int n = 0;
    for (Unit* p = gUnitManager.GetFirstUnitOfJob(m_PlayerId, kJobIdle); p && n < kMostIdle; p = p->GetNextInTypeList()) {
        idle[n++] = p;
        if (p->m_HeldObject == kNoHandle || !p->IsIdle() || p->GetCurrentOrderType() != UnitOrders_Idle) continue;
        uint16_t claimer = 0;
        Object* pHeld = GetObjectByHandle(p->m_HeldObject, 0);
        if (pHeld && !pHeld->IsFree() && pHeld->GetClaimer(claimer) && claimer == uint16_t(p->GetHandle()))
            pHeld->Claim(0, kNoClaimer);
        p->ClearHeldObject();
    }
    // The peasants this walk sends to water fields, at most one for each idle peasant: their
    // orders have not started yet, and the watering balance below must not end them at once
    // (with no rice ripe there are no gatherers, and nobody would ever water again).
    Unit* sentToWater[kMostIdle];
    int watering = 0;
    for (int i = 0; i < n; ++i) {
        Unit* p = idle[i];
        if (p->IsDeadOrDying() || p->m_Garrisoned || !p->IsIdle()) continue;
        if (type3 && p->m_WarParty >= 0) continue;
        int sent = 0;
        if (gUnitManager.CountUnitsOfJob(m_PlayerId, kJobWater) == 0) sent = SendToGatherWater(p);
        if (!sent) sent = SendToGatherRice(p);
        if (!sent && !type3) {
            Object* f = gPeasantManager.FindRiceFieldWithRice(m_PlayerId, p->m_Position.x, p->m_Position.y, 50.0f, 3);
            if (f) sent = SendToWaterRice(p, f);
        }
        if (sent && p->GetCurrentOrderType() == UnitOrders_PeasantAI_WaterRice) sentToWater[watering++] = p;
    }
    // Gatherers move between rice and water by what the plan still lacks of each.
    const Data_Clans* pClan = gDatLoader.FindClansRecord(pSelf->GetClan());
    const int32_t shift = AIGathererShift(R, W, dR, dW, r, w, pClan ? pClan->m_UnitTimerCap1 : 1,
                                          pClan ? pClan->m_UnitTimerCap2 : 1, type3);
    for (int32_t i = 0; i < shift; ++i) {
        Unit* p = FindIdlePeasant(1, 0);
        if (!p || !SendToGatherWater(p)) break;
    }
    for (int32_t i = 0; i < -shift; ++i) {
        Unit* p = FindIdlePeasant(2, 0);
        if (!p || !SendToGatherRice(p)) break;
    }
    BalanceWatering(sentToWater, watering);
    // Full stores: the gatherers of the full resource stop.
    const int32_t basic = AIBasicPeasantType(pSelf->GetClan());
    for (Unit* p = gUnitManager.GetFirstUnitOfType(m_PlayerId, basic); p; p = p->GetNextInTypeList()) {
        if (p->IsDeadOrDying()) continue;
        const int32_t t = p->GetCurrentOrderType();
        if ((t == UnitOrders_HarvestRice && pSelf->IsRiceStorageFull()) ||
            (t == UnitOrders_PeasantAI_GatherWater && pSelf->IsWaterStorageFull()))
            p->PopOrder();
    }
    // The special workers go back to the fields unless they are on their own errands. Asked for
    // type 36 the unit manager answers every peasant, so the walk checks the type itself.
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(m_PlayerId, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(m_PlayerId, cursor)) {
        if (p->m_Type != kUnitTypeCalledPeasant || p->IsDeadOrDying()) continue;
        const int32_t t = p->GetCurrentOrderType();
        if (t == 3 || t == UnitOrders_HarvestRice || t == 21 || t == 30) continue;
        p->ClearOrders();
        SendToGatherRice(p, 1);
    }
}

// One watering peasant for every 7 rice gatherers: the extra ones between trips stop watering,
// missing ones come from the rice gatherers and water the ripe field within 50. The `keepCount`
// peasants of `pKeep` were sent to water in this pass and keep their orders.
void EconomyManager::BalanceWatering(Unit* const* pKeep, int keepCount) {
    constexpr int32_t kWateringState = 40;
    int32_t k = gUnitManager.CountUnitsOfJob(m_PlayerId, kJobRice) / 7 -
                gUnitManager.CountUnitsOfJob(m_PlayerId, kJobWatering);
    if (k < 0) {
        // The list as it stands: ending an order moves the peasant to another job's list.
        Unit* watering[256];
        int n = 0;
        for (Unit* p = gUnitManager.GetFirstUnitOfJob(m_PlayerId, kJobWatering); p && n < 256; p = p->GetNextInTypeList())
            watering[n++] = p;
        for (int i = 0; i < n && k < 0; ++i) {
            Unit* p = watering[i];
            const UnitOrder* o = p->GetCurrentOrder();
            if (p->IsDeadOrDying() || !o || o->m_Type != UnitOrders_PeasantAI_WaterRice ||
                o->m_Params[2] != kWateringState || std::find(pKeep, pKeep + keepCount, p) != pKeep + keepCount)
                continue;
            p->PopOrder();
            ++k;
        }
        return;
    }
    for (; k > 0; --k) {
        Unit* p = FindIdlePeasant(1, 0);
        if (!p) return;
        Object* f = gPeasantManager.FindRipeRiceField(m_PlayerId, p->m_Position.x, p->m_Position.y, 50.0f, 3);
        if (!f || !SendToWaterRice(p, f)) return;
    }
}

// ---- Repairs and builders ----

namespace {

constexpr int32_t kJobRepair = 7;

} // namespace

// The player's live units building b: an order 19 on it, current or under the walk to it.
int32_t AICountBuilders(int32_t player, const Building& b) {
    const auto buildsIt = [&b](const UnitOrder* o) {
        return o && o->m_Type == UnitOrders_HelpBuild && uint32_t(o->m_Params[0]) == uint32_t(b.GetHandle());
    };
    int32_t n = 0;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor)) {
        if (p->IsDeadOrDying()) continue;
        const UnitOrder* o = p->GetCurrentOrder();
        if (buildsIt(o) || (o && o->m_Type == UnitOrders_Move && buildsIt(p->GetOrderBelowCurrent()))) ++n;
    }
    return n;
}

namespace {

float HitPointFraction(const Building& b) {
    const int32_t most = b.GetMaxHitPoints();
    return most > 0 ? float(b.m_HitPoints) / 65536.0f / float(most) : 1.0f;
}

} // namespace

int EconomyManager::IsInThreatenedSector(const K_Vector3& at) const {
    const SectorMap* pMap = m_pAI ? m_pAI->GetSectorMap(0) : nullptr;
    return pMap && m_pAI->IsSectorThreatened(pMap->FindSector(at.x, at.y));
}

// A spare peasant from the larger spare group (rice gatherers on a tie), else from the other
// while it has spares; taking one that had a job lowers its group's count.
Unit* EconomyManager::PickSparePeasant(int32_t& sW, int32_t& sR) {
    Unit* p = nullptr;
    if (sR >= sW) {
        if (sR == 0) return nullptr;
        p = FindIdlePeasant(1, 0);
        if (!p && sW != 0) p = FindIdlePeasant(2, 0);
    } else {
        p = FindIdlePeasant(2, 0);
        if (!p && sR != 0) p = FindIdlePeasant(1, 0);
    }
    if (p && p->m_Job == kJobWater) --sW;
    else if (p && p->m_Job == kJobRice) --sR;
    return p;
}

int EconomyManager::SendToRepair(Unit* p, Building* b) {
    if (!m_BuildEnabled || IsRefused(p) || !b) return 0;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_Repair;
    order.m_Mode = p->GetOrderMode();
    order.m_Params[0] = int32_t(uint32_t(b->GetHandle()));
    return p->PushOrder(&order, 0);
}

int EconomyManager::SendToFire(Unit* p, Building* b) {
    if (!p || p->IsDeadOrDying() || !p->IsPeasant() || !b) return 0;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_ExtinguishFire;
    order.m_Mode = kOrderModePassive;
    order.m_Params[0] = int32_t(uint32_t(b->GetHandle()));
    return p->PushOrder(&order, 0);
}

void EconomyManager::FightFires() {
    constexpr int32_t kJobFire = 9;
    Building* pWorst = nullptr;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
        if (b->IsDestroyed() || b->m_FireAmount <= 0.0f || IsInThreatenedSector(b->m_Position)) continue;
        if (!pWorst || b->m_FireAmount > pWorst->m_FireAmount) pWorst = b;
    }
    if (!pWorst || gUnitManager.CountUnitsOfJob(m_PlayerId, kJobFire) > 4) return;
    Unit* p = FindIdlePeasant(2, 1);
    if (!p) p = FindIdlePeasant(1, 1);
    if (p) SendToFire(p, pWorst);
}

int EconomyManager::SendToHelpBuild(Unit* p, Building* b) {
    if (!m_BuildEnabled || IsRefused(p) || !b) return 0;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_HelpBuild;
    order.m_Mode = p->GetOrderMode();
    order.m_Params[0] = int32_t(uint32_t(b->GetHandle()));
    return p->PushOrder(&order, 0);
}

// The damaged building with the lowest hit-point fraction (not burning, not threatened) gets one
// repairer, unless a peasant already repairs.
void EconomyManager::RepairOne(int32_t& sW, int32_t& sR) {
    Building* pWorst = nullptr;
    float worst = 0.0f;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
        if (b->IsDestroyed() || !b->IsDamaged() || b->m_FireAmount > 0.0f || IsInThreatenedSector(b->m_Position))
            continue;
        const float f = HitPointFraction(*b);
        if (!pWorst || f < worst) {
            pWorst = b;
            worst = f;
        }
    }
    if (!pWorst || gUnitManager.CountUnitsOfJob(m_PlayerId, kJobRepair) > 0) return;
    Unit* p = FindIdlePeasant(sR >= sW ? 1 : 2, 0);
    if (!p) return;
    if (p->m_Job == kJobWater) --sW;
    else if (p->m_Job == kJobRice) --sR;
    SendToRepair(p, pWorst);
}

// Up to three passes over the buildings under construction with fewer than 3 builders: pass j
// gives each one with fewer than j builders another, while spares last, some building is still
// short of builders and at most 2 were sent.
void EconomyManager::HelpBuild(int32_t& sW, int32_t& sR) {
    const int late = gGameTimer.GetGameTime() > 600000;
    int available = 1, needed = 1, sent = 0;
    for (int32_t j = 1; j <= 3; ++j) {
        if (sW + sR + gUnitManager.CountUnitsOfJob(m_PlayerId, kJobIdle) == 0 || !available || !needed ||
            sent > 2)
            break;
        needed = 0;
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); b && available;
             b = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
            if (b->IsDestroyed() || !b->IsUnderConstruction()) continue;
            if (late && IsInThreatenedSector(b->m_Position)) continue;
            const int32_t builders = AICountBuilders(m_PlayerId, *b);
            if (builders >= 3) continue;
            needed = 1; // still short of builders: the next pass may give it more
            if (builders >= j) continue;
            Unit* p = PickSparePeasant(sW, sR);
            if (!p) {
                available = 0;
                break;
            }
            if (SendToHelpBuild(p, b)) ++sent;
        }
    }
}

void EconomyManager::GetStateSnapshot(uint8_t* pOut) const {
    std::memset(pOut, 0, kEconomySnapshotBytes);
    uint8_t* p = pOut;
    auto u = [&](uint32_t v) { PutU32(p, v); p += 4; };
    auto f = [&](float v) { PutF32(p, v); p += 4; };
    u(uint32_t(m_PlayerId));
    u(uint32_t(m_BuildingsStarted));
    f(m_RiceSpendRate);
    f(m_WaterSpendRate);
    f(m_PrevRiceSpendRate);
    f(m_PrevWaterSpendRate);
    u(uint32_t(m_PlannedRice));
    u(uint32_t(m_PlannedWater));
    u(uint32_t(m_NoWaterIncome));
    u(uint32_t(m_TrainBudget));
    f(m_BasePosition.x);
    f(m_BasePosition.y);
    f(m_BasePosition.z);
    f(m_FrontPosition.x);
    f(m_FrontPosition.y);
    f(m_FrontPosition.z);
    f(m_NearestRivalStart.x);
    f(m_NearestRivalStart.y);
    f(m_NearestRivalStart.z);
    u(uint32_t(m_ClanBuildingsDone));
    u(m_LastReplan);
    u(uint32_t(m_GatherEnabled));
    u(uint32_t(m_BuildEnabled));
    u(uint32_t(m_TrainEnabled));
}
