// The computer players' picture of the map: every 2000 ms each living unit's strength is put
// into the sector it stands in, and every turn each standing building's value; the threat map of
// the update is scored from these tallies.
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/SectorMap.h"

namespace {

// The cost value of a unit type: what the type costs to make, rice and water together.
float TypeCostValue(int32_t type) {
    // Never returns 0, because EvaluateUnit divides by it. A free type or one without a record
    // counts as 0.01.
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    const float cost = pRow ? float(pRow->m_RiceCost + pRow->m_WaterCost) : 0.0f;
    return cost != 0.0f ? cost : 0.01f;
}

} // namespace

// Rates one unit without regard to who looks at it. A null, dead or dying unit, a horse of either
// kind or a type without a record leaves the record in its freshly reset state. Value 0 is
// strength, 1 is support, 2 to 7 hold the damage by kind and 8 to 13 the defence side.
void AIManager::EvaluateUnit(Unit* pUnit, AIStrengthRecord& r) {
    r = AIStrengthRecord();
    if (!pUnit || pUnit->IsDeadOrDying() || pUnit->m_Type == kUnitTypeHorse ||
        pUnit->m_Type == kUnitTypeWildHorse)
        return;
    const Data_Units* pRow = pUnit->GetTypeRecord();
    if (!pRow) return;
    // Health is stored in 65536ths: 6553600 becomes 100.0.
    const float h = float(pUnit->m_Health) / 65536.0f;
    const int ranged = !pUnit->IsMeleeAttacker();
    const float damage = pUnit->GetWeaponDamage(ranged, pUnit);
    float interval = ranged ? gUnitManager.GetState0Rate(pUnit) : gUnitManager.GetState2Rate(pUnit);
    // Avoids dividing by zero and makes the unit count as a very slow attacker: damage 10 gives 5
    // * 10 / 100 = 0.5.
    if (interval == 0.0f) interval = 100.0f;
    const float cost = TypeCostValue(pUnit->m_Type);
    r.m_Values[0] = 5.0f * damage / interval;
    r.m_Values[1] = h / cost;
    static const int kValueOfDamageKind[6] = {2, 3, 5, 7, 4, 6};
    // One of the values 2 to 7 gets the damage; kind 2 goes to value 5. A kind outside 0..5 leaves
    // all six untouched.
    const int32_t kind = pUnit->GetWeaponDamageKind(ranged, pUnit);
    if (kind >= 0 && kind < 6) r.m_Values[kValueOfDamageKind[kind]] = damage;
    // The row's six multipliers in row order, with the damage kind each stands for.
    const float row[6] = {pRow->m_DamageMultiplierKind1, pRow->m_DamageMultiplierKind5,
                          pRow->m_DamageMultiplierKind0, pRow->m_DamageMultiplierKind3,
                          pRow->m_DamageMultiplierKind2, pRow->m_DamageMultiplierKind4};
    static const int32_t kKindOfColumn[6] = {1, 5, 0, 3, 2, 4};
    auto w = [&](int i) {
        return row[i] != 0.0f ? pUnit->GetDefense(pUnit, kKindOfColumn[i]) * h : 100.0f * h;
    };
    r.m_Values[8] = row[2] + w(2);
    r.m_Values[9] = row[5] + w(0);
    r.m_Values[10] = row[3] + w(5);
    r.m_Values[11] = row[1] + w(4);
    r.m_Values[12] = row[4] + w(1);
    r.m_Values[13] = cost + w(3);
}

// Goes before a round of ConsiderUnit calls, since AddUnitToTally only adds and does not clear.
void AIManager::BeginUnitTally() {
    for (AI* p : m_pAIs)
        if (p) p->ClearSectorTallies();
}

// The unit is rated once and the same record goes to each computer player, which decides for
// itself whether the unit is friend or enemy.
void AIManager::ConsiderUnit(Unit* pUnit) {
    AIStrengthRecord r;
    EvaluateUnit(pUnit, r);
    for (AI* p : m_pAIs)
        if (p) p->AddUnitToTally(pUnit, r);
}

void AIManager::ConsiderBuilding(Building* pBuilding) {
    for (AI* p : m_pAIs)
        if (p) p->AddBuildingToTally(pBuilding);
}

// Every building of every player, each turn, in the players' list order.
void AIManager::TallyBuildings() {
    if (m_Count == 0) return;
    // This includes player 9, whose units AddUnitToTally leaves out; its buildings are tallied
    // like those of other owners.
    for (int32_t player = 0; player < 10; ++player) {
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, cursor); b;
             b = gBuildingManager.GetNextPlayerBuilding(player, cursor))
            ConsiderBuilding(b);
    }
}

// The size test keeps the callers from indexing past m_Sectors, and turns whatever index does not
// fit into kAINoSector.
uint32_t AI::FindTallySector(const K_Vector3& at) const {
    SectorMap* pMap = GetSectorMap(0);
    if (!pMap) return kAINoSector;
    const uint32_t s = pMap->FindSector(at.x, at.y);
    return s < m_Sectors.size() ? s : kAINoSector;
}

void AI::AddUnitToTally(Unit* pUnit, const AIStrengthRecord& e) {
    if (!pUnit || pUnit->IsDeadOrDying() || pUnit->m_Type == kUnitTypeHorse ||
        pUnit->m_Type == kUnitTypeWildHorse || pUnit->m_Player == 9)
        return;
    const uint32_t sector = FindTallySector(pUnit->m_Position);
    if (sector == kAINoSector) return;
    AISectorInfo& s = m_Sectors[sector];
    const Data_Units* pRow = pUnit->GetTypeRecord();
    const int classOne = pRow && pRow->m_AICategory == 1;
    // The player's own units and those of allies share one tally, so the ally counts include its
    // own forces.
    if (pUnit->m_Player == m_PlayerId || gPlayerManager.AreAllies(m_PlayerId, pUnit->m_Player)) {
        ++s.m_AllyUnitCount;
        s.m_AllySupport += e.m_Values[1];
        // Values 2 to 13 of the record land in entries 0 to 11.
        for (int k = 0; k < 12; ++k) s.m_AllyValues[k] += e.m_Values[k + 2];
        s.m_AllyStrength += e.m_Values[0];
        if (classOne) ++s.m_AllyClass1Count;
        ++m_Counters[kCounterAllyUnits];
        return;
    }
    ++s.m_EnemyUnitCount;
    s.m_EnemySupport += e.m_Values[1];
    for (int k = 0; k < 12; ++k) s.m_EnemyValues[k] += e.m_Values[k + 2];
    for (int k = 0; k < 6; ++k) s.m_EnemyWeaponValues[k] += e.m_Values[k + 14];
    s.m_EnemyStrength += e.m_Values[0];
    s.m_EnemyStrength += e.m_Values[0] * (pUnit->m_Player == m_EnemyPlayer ? 2.5f : 1.0f);
    if (classOne) ++s.m_EnemyClass1Count;
    ++m_Counters[kCounterEnemyUnits];
}

void AI::AddBuildingToTally(Building* pBuilding) {
    if (!pBuilding || pBuilding->IsFree() || pBuilding->IsDestroyed()) return;
    const uint32_t sector = FindTallySector(pBuilding->m_Position);
    if (sector == kAINoSector) return;
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(pBuilding->GetType());
    // A building without a record still raises the building count, but adds no strength or
    // support.
    float a = pRow ? pRow->m_AIValue : 0.0f;
    float d = pRow ? float(pRow->m_AISupport) : 0.0f;
    // In this game type a finished keep weighs three times as much, for friend and enemy alike;
    // one still being built counts plainly.
    if (gGameSetup.m_GameType == 2 && IsKeepType(pBuilding->GetType()) && pBuilding->IsComplete()) {
        a *= 3.0f;
        d *= 3.0f;
    }
    AISectorInfo& s = m_Sectors[sector];
    const int32_t turn = int32_t(gGameTimer.GetGameTime() / 100);
    // The first building met in a sector each turn clears the tallies, and later ones in that turn
    // add to them. Without the stamp every building would wipe out the one before. Time 2350 is
    // turn 23.
    if (s.m_TallyTurn != turn) {
        s.m_TallyTurn = turn;
        s.ClearTallies();
    }
    const int32_t owner = pBuilding->m_Owner;
    if (owner == m_PlayerId || gPlayerManager.AreAllies(m_PlayerId, owner)) {
        ++s.m_AllyBuildingCount;
        s.m_AllySupport += d;
        s.m_AllyStrength += a;
        ++m_Counters[kCounterAllyBuildings];
        return;
    }
    ++s.m_EnemyBuildingCount;
    s.m_EnemySupport += d;
    // Strength of the chosen enemy player is weighted up, so a value of 10 counts as 25. Support
    // is not weighted.
    s.m_EnemyStrength += a * (owner == m_EnemyPlayer ? 2.5f : 1.0f);
    ++m_Counters[kCounterEnemyBuildings];
}
