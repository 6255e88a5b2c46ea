// The computer players' part of a saved game: the manager's four words, then one record per
// computer player 0..8 in ascending order, each with its economy planner, its home party and
// its eight war parties. Every record opens with a marker and its version word 100 (the player
// record's with the top bit in an expansion game, which adds the unit-type table).
//
// The stored layout names its words by position only; this build keeps them as follows.
//   Player record list, one 17-word entry per category-0 sector in the order of the sector
//   groups' lists (the threat sort reorders them): word 0 the sector id, word 15 its threat,
//   word 16 the smoothed threat, word 1 the tally turn, the vector its centre (derived from the
//   level; read, checked and left), ten ints: ally and enemy class-1 counts, enemy and ally
//   unit counts, enemy and ally building counts, the sector word, three zeros.
//   Twelve-word table: the mission weights. Expansion table: the unit types allowed.
//   Sixteen-word block: profile index, previous, current and forced target sector, last launch
//   and its interval, last gear check and its interval, last tower check and its interval, last
//   purchase and its interval, home sector, the group cursor, the two tuning values.
//   Six words: enemy player, last harassment time, parties launched, launches since attacked,
//   fighting switch (the one war parties copy), peasants-fight switch.
//   Seven-word block: the mission block (mission, parameter, second mission, its parameter,
//   sectors A, B, C).
//   Economy planner's 21 ints: buildings started this pass, planned rice and water, the
//   no-water-income flag, the training budget, the nearest rival start (three floats), the last
//   replan time; the rice and water spend rates and their previous values (floats), the clan
//   buildings done, 0; the gather and build switches; the train switch and three zeros. Its two
//   vectors: the base and the front position.
//   War party seven-word block: phase, second mission, its phase, stage, auxiliary and target
//   sector, the party's index. First and second flag: launched, in contact. First position: the
//   waypoint; second: the leg's end; third: the contact point of its report; third flag: the
//   fighting switch. Mission table: 0..3 the mission timers, 4 parent and 5 child party, 6 the
//   lent pathing group, 7 the path-planned flag, 8 succeeded, 9 engaged, 10 0, 11 damage dealt
//   and 12 launch strength (floats), 13 0, 14 active, 15 and 16 0, 17 gather start, 18 gather
//   time, 19 never stored, 20..22 0, 23 and 24 horse-search counters 14 and 15. Second table:
//   hits by player 0..5, entry 6 never stored, hits by player 6..9 at 7..10, horse-search
//   counters 0..13 at 11..24. Slots: the unit, in use, unit kind, role, wants a horse.
//
// Loading reads and checks the whole part into records before the computer players are made;
// references to units that did not come back are dropped.
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/AIWarParty.h"
#include "ai/EconomyManager.h"
#include "buildings/GameSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Vector.h"
#include "savegame/AISavedRecord.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "units/Unit.h"
#include "world/LevelMap.h"
#include "world/ObjectHandle.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace ai_io;

namespace {

// The computer player a record belongs to while the load's walk runs: the players are not read
// yet, so a war party's owner is checked against it only by the load itself.
constexpr int32_t kPlayerNotKnownYet = -2;

int32_t FloatBits(float v) {
    int32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}
float BitsFloat(int32_t w) {
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

int32_t SectorCountOfLevel() {
    LevelMap* pLevel = gAIManager.GetLevel();
    SectorMap* pMap = pLevel ? pLevel->GetSectorMap(0) : nullptr;
    return pMap ? int32_t(pMap->GetSectorCount()) : 0;
}

int32_t UnitReference(uint32_t handle) {
    if (!handle) return kNoUnit;
    const Unit* pUnit = GetUnitByHandle(handle, 0);
    if (!pUnit || pUnit->IsDeadOrDying()) return kNoUnit;
    return int32_t(uint32_t(pUnit->GetHandle()));
}

// The handle of the unit now in a stored reference's slot (any generation); 0 for none. 0 with
// `bad` set for a word that is no unit handle at all.
uint32_t ResolveUnit(int32_t stored, int& bad) {
    if (stored == kNoUnit) return 0;
    if (stored < 0 || stored > 0xFFFF || GetHandleSlot(uint32_t(stored)) >= kUnitPoolSize) {
        bad = 1;
        return 0;
    }
    const Unit* pUnit = GetUnitByHandle(uint32_t(stored), 1);
    return pUnit && !pUnit->IsFree() ? uint32_t(pUnit->GetHandle()) : 0u;
}

void PutVector(float* out, const K_Vector3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
K_Vector3 GetVector(const float* v) {
    return K_Vector3(v[0], v[1], v[2]);
}

} // namespace

// Friend of the computer players' classes: copies their saved members to and from the records.
struct AISavedPart {
    static void Capture(const AIWarParty& p, WarPartyRecord& w) {
        w = WarPartyRecord();
        w.m_Mission = p.m_Mission;
        if (!p.m_Active) return;
        w.m_Owner = p.m_Player;
        const int32_t block[7] = {p.m_Phase, p.m_SubMission, p.m_SubPhase, int32_t(p.m_StageSector),
                                  int32_t(p.m_AuxTarget), int32_t(p.m_TargetSector), p.m_Index};
        std::memcpy(w.m_Block, block, sizeof block);
        w.m_Leader = UnitReference(p.m_Leader);
        w.m_Flags[0] = p.m_Launched;
        w.m_Flags[1] = p.m_InContact;
        w.m_Flags[2] = p.m_FightingEnabled;
        PutVector(w.m_First, p.m_Waypoint);
        PutVector(w.m_Second, p.m_LegEnd);
        PutVector(w.m_Third, p.m_Outcome.m_ContactPoint);
        int32_t* t = w.m_MissionTable;
        for (int i = 0; i < 4; ++i) t[i] = p.m_MissionTimers[i];
        t[4] = p.m_ParentParty;
        t[5] = p.m_ChildParty;
        t[6] = p.m_PathingGroup;
        t[7] = p.m_PathPlanned;
        t[8] = p.m_Outcome.m_Succeeded;
        t[9] = p.m_Outcome.m_Engaged;
        t[11] = FloatBits(p.m_Outcome.m_DamageDealt);
        t[12] = FloatBits(p.m_Outcome.m_LaunchStrength);
        t[14] = p.m_Active;
        t[17] = int32_t(p.m_GatherStart);
        t[18] = int32_t(p.m_GatherTime);
        t[23] = int32_t(p.m_HorseSearchCounts[14]);
        t[24] = int32_t(p.m_HorseSearchCounts[15]);
        for (int i = 0; i < 9; ++i) PutVector(w.m_Points[i], p.m_Points[i]);
        for (const AIPointList::Node* n = p.m_Path.GetHeadNode(); n; n = n->m_pNext)
            w.m_Route.push_back(n->m_Data);
        int32_t* s = w.m_SecondTable;
        for (int i = 0; i < 6; ++i) s[i] = p.m_Outcome.m_HitsByPlayer[i];
        for (int i = 6; i < 10; ++i) s[i + 1] = p.m_Outcome.m_HitsByPlayer[i];
        for (int i = 0; i < 14; ++i) s[11 + i] = int32_t(p.m_HorseSearchCounts[i]);
        w.m_MemberCount = int32_t(p.m_Count);
        for (int i = 0; i < kWarPartySlots; ++i) {
            const AIWarPartySlot& slot = p.m_Slots[i];
            const int32_t words[5] = {UnitReference(slot.m_Unit), slot.m_InUse, slot.m_UnitKind,
                                      slot.m_Role, slot.m_WantsHorse};
            std::memcpy(w.m_Slots[i], words, sizeof words);
        }
    }

    static int Check(const WarPartyRecord& w, int32_t player, int32_t index, const char*& why) {
        if (w.m_Owner == -1) return 1;
        if (player != kPlayerNotKnownYet && w.m_Owner != player)
            return (why = "war party owner is not its computer player"), 0;
        if (w.m_Block[6] != index) return (why = "war party index is not its place"), 0;
        const int32_t parent = w.m_MissionTable[4], child = w.m_MissionTable[5];
        if (parent < -1 || parent >= kWarPartyCount || child < -1 || child >= kWarPartyCount)
            return (why = "war party family outside -1..7"), 0;
        if (w.m_MissionTable[6] < 0 || w.m_MissionTable[6] > int32_t(kPathingGroupPoolSize))
            return (why = "war party pathing group outside the pool"), 0;
        if (!std::isfinite(BitsFloat(w.m_MissionTable[11])) || !std::isfinite(BitsFloat(w.m_MissionTable[12])))
            return (why = "war party report value not finite"), 0;
        int bad = 0;
        ResolveUnit(w.m_Leader, bad);
        for (const auto& slot : w.m_Slots) ResolveUnit(slot[0], bad);
        if (bad) return (why = "war party unit reference is no unit handle"), 0;
        return 1;
    }

    static void Apply(const WarPartyRecord& w, AI* pAI, AIWarParty& p) {
        p.Reset();
        if (w.m_Owner == -1) {
            p.m_Mission = w.m_Mission;
            return;
        }
        p.SetUp(w.m_Owner, pAI, w.m_Block[6]);
        int bad = 0;
        p.m_Mission = w.m_Mission;
        p.m_Phase = w.m_Block[0];
        p.m_SubMission = w.m_Block[1];
        p.m_SubPhase = w.m_Block[2];
        p.m_StageSector = uint32_t(w.m_Block[3]);
        p.m_AuxTarget = uint32_t(w.m_Block[4]);
        p.m_TargetSector = uint32_t(w.m_Block[5]);
        p.m_Leader = ResolveUnit(w.m_Leader, bad);
        p.m_Launched = w.m_Flags[0];
        p.m_InContact = w.m_Flags[1];
        p.m_FightingEnabled = w.m_Flags[2];
        p.m_Waypoint = GetVector(w.m_First);
        p.m_LegEnd = GetVector(w.m_Second);
        p.m_Outcome.m_ContactPoint = GetVector(w.m_Third);
        const int32_t* t = w.m_MissionTable;
        for (int i = 0; i < 4; ++i) p.m_MissionTimers[i] = t[i];
        p.m_ParentParty = t[4];
        p.m_ChildParty = t[5];
        p.m_PathingGroup = t[6];
        p.m_PathPlanned = t[7];
        p.m_Outcome.m_Succeeded = t[8];
        p.m_Outcome.m_Engaged = t[9];
        p.m_Outcome.m_DamageDealt = BitsFloat(t[11]);
        p.m_Outcome.m_LaunchStrength = BitsFloat(t[12]);
        p.m_Active = t[14] ? 1 : 0;
        p.m_GatherStart = uint32_t(t[17]);
        p.m_GatherTime = uint32_t(t[18]);
        p.m_HorseSearchCounts[14] = uint32_t(t[23]);
        p.m_HorseSearchCounts[15] = uint32_t(t[24]);
        for (int i = 0; i < 9; ++i) p.m_Points[i] = GetVector(w.m_Points[i]);
        p.m_Path.RemoveAll();
        for (const K_Vector3& v : w.m_Route) p.m_Path.AddTail(v);
        const int32_t* s = w.m_SecondTable;
        for (int i = 0; i < 6; ++i) p.m_Outcome.m_HitsByPlayer[i] = s[i];
        for (int i = 6; i < 10; ++i) p.m_Outcome.m_HitsByPlayer[i] = s[i + 1];
        for (int i = 0; i < 14; ++i) p.m_HorseSearchCounts[i] = uint32_t(s[11 + i]);
        p.m_Count = uint32_t(w.m_MemberCount);
        for (int i = 0; i < kWarPartySlots; ++i) {
            AIWarPartySlot& slot = p.m_Slots[i];
            slot.m_Unit = ResolveUnit(w.m_Slots[i][0], bad);
            slot.m_InUse = w.m_Slots[i][1];
            slot.m_UnitKind = w.m_Slots[i][2];
            slot.m_Role = w.m_Slots[i][3];
            slot.m_WantsHorse = w.m_Slots[i][4];
        }
    }

    static void Capture(const EconomyManager& e, EconomyRecord& r) {
        const int32_t words[21] = {
            e.m_BuildingsStarted, e.m_PlannedRice, e.m_PlannedWater, e.m_NoWaterIncome,
            e.m_TrainBudget, FloatBits(e.m_NearestRivalStart.x), FloatBits(e.m_NearestRivalStart.y),
            FloatBits(e.m_NearestRivalStart.z), int32_t(e.m_LastReplan),
            FloatBits(e.m_RiceSpendRate), FloatBits(e.m_WaterSpendRate),
            FloatBits(e.m_PrevRiceSpendRate), FloatBits(e.m_PrevWaterSpendRate),
            e.m_ClanBuildingsDone, 0, e.m_GatherEnabled, e.m_BuildEnabled, e.m_TrainEnabled, 0, 0, 0};
        std::memcpy(r.m_Words, words, sizeof words);
        PutVector(r.m_First, e.m_BasePosition);
        PutVector(r.m_Second, e.m_FrontPosition);
    }

    static void Apply(const EconomyRecord& r, EconomyManager& e) {
        const int32_t* w = r.m_Words;
        e.m_BuildingsStarted = w[0];
        e.m_PlannedRice = w[1];
        e.m_PlannedWater = w[2];
        e.m_NoWaterIncome = w[3];
        e.m_TrainBudget = w[4];
        e.m_NearestRivalStart = K_Vector3(BitsFloat(w[5]), BitsFloat(w[6]), BitsFloat(w[7]));
        e.m_LastReplan = uint32_t(w[8]);
        e.m_RiceSpendRate = BitsFloat(w[9]);
        e.m_WaterSpendRate = BitsFloat(w[10]);
        e.m_PrevRiceSpendRate = BitsFloat(w[11]);
        e.m_PrevWaterSpendRate = BitsFloat(w[12]);
        e.m_ClanBuildingsDone = w[13];
        e.m_GatherEnabled = w[15] ? 1 : 0;
        e.m_BuildEnabled = w[16] ? 1 : 0;
        e.m_TrainEnabled = w[17] ? 1 : 0;
        e.m_BasePosition = GetVector(r.m_First);
        e.m_FrontPosition = GetVector(r.m_Second);
    }

    static int CheckEconomy(const EconomyRecord& r) {
        for (int i : {5, 6, 7, 9, 10, 11, 12})
            if (!std::isfinite(BitsFloat(r.m_Words[i]))) return 0;
        return 1;
    }

    static void Capture(const AI& ai, AIRecord& r) {
        r = AIRecord();
        r.m_Player = ai.m_PlayerId;
        r.m_Expansion = gGameSetup.m_bExpansion ? 1 : 0;
        for (uint32_t g = 0; g < ai.m_GroupCount; ++g)
            for (const K_List<AISectorInfo*>::Node* n = ai.m_pSectorGroups[g].GetHeadNode(); n; n = n->m_pNext) {
                const AISectorInfo& s = *n->m_Data;
                SectorEntry e;
                e.m_Words[0] = s.m_SectorId;
                e.m_Words[1] = s.m_Threat;
                e.m_Words[2] = s.m_SmoothedThreat;
                e.m_Words[3] = s.m_TallyTurn;
                PutVector(e.m_Centre, s.m_Centre);
                const int32_t ints[10] = {s.m_AllyClass1Count,    s.m_EnemyClass1Count,
                                          s.m_EnemyUnitCount,     s.m_AllyUnitCount,
                                          s.m_EnemyBuildingCount, s.m_AllyBuildingCount,
                                          s.m_SectorFlag,         0, 0, 0};
                std::memcpy(e.m_Ints, ints, sizeof ints);
                r.m_Sectors.push_back(e);
            }
        for (int i = 0; i < 12; ++i) r.m_Table[i] = FloatBits(ai.m_MissionWeights[i]);
        if (r.m_Expansion) r.m_Expanded.assign(ai.m_UnitTypeAllowed, ai.m_UnitTypeAllowed + ai.m_NumUnitTypes);
        const int32_t block[16] = {
            int32_t(ai.m_ProfileIndex),   int32_t(ai.m_PrevTargetSector), int32_t(ai.m_TargetSector),
            int32_t(ai.m_ForcedTargetSector), int32_t(ai.m_LastLaunch),   int32_t(ai.m_LaunchInterval),
            int32_t(ai.m_LastGearCheck),  int32_t(ai.m_GearInterval),     int32_t(ai.m_LastTowerCheck),
            int32_t(ai.m_TowerInterval),  int32_t(ai.m_LastPurchase),     int32_t(ai.m_PurchaseInterval),
            int32_t(ai.m_HomeSector),     int32_t(ai.m_GroupCursor),      FloatBits(ai.m_SnapshotTuning[0]),
            FloatBits(ai.m_SnapshotTuning[1])};
        std::memcpy(r.m_Block16, block, sizeof block);
        const int32_t six[6] = {ai.m_EnemyPlayer,          int32_t(ai.m_LastHarassTime),
                                int32_t(ai.m_PartiesLaunched), int32_t(ai.m_LaunchesSinceAttacked),
                                ai.m_FightingEnabled,      ai.m_PeasantsFight};
        std::memcpy(r.m_Six, six, sizeof six);
        std::memcpy(r.m_Seven, ai.m_Mission, sizeof r.m_Seven);
        Capture(*ai.m_pEconomy, r.m_Economy);
        Capture(ai.m_HomeParty, r.m_Home);
        for (int i = 0; i < kWarPartyCount; ++i) Capture(ai.m_WarParties[i], r.m_Parties[i]);
    }

    // Everything that a record's values must meet before any computer player changes.
    static int Check(const AIRecord& r, const char*& why) {
        const int32_t count = int32_t(r.m_Sectors.size());
        const uint32_t groups = (uint32_t(count) + kAISectorGroupSize - 1) / kAISectorGroupSize;
        std::vector<uint8_t> seen(size_t(count), 0);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = r.m_Sectors[size_t(i)].m_Words[0];
            // Each group's list holds its own 25 sectors, in any order.
            const int32_t group = i / int32_t(kAISectorGroupSize);
            if (id < group * int32_t(kAISectorGroupSize) || id >= count ||
                id >= (group + 1) * int32_t(kAISectorGroupSize) || seen[size_t(id)])
                return (why = "computer-player sector entry out of its group or named twice"), 0;
            seen[size_t(id)] = 1;
            if (!SavedFinite(r.m_Sectors[size_t(i)].m_Centre, 3))
                return (why = "computer-player position not finite"), 0;
        }
        for (int32_t w : r.m_Table)
            if (!std::isfinite(BitsFloat(w))) return (why = "computer-player mission weight not finite"), 0;
        // The profile list is the file's own (an earlier part) once loaded: the walk, which
        // runs before it is, and the data tool, which has none, leave this to the load.
        if (r.m_Player != kPlayerNotKnownYet && uint32_t(r.m_Block16[0]) >= gAIPlayerProfileManager.GetCount() &&
            r.m_Block16[0] != 0)
            return (why = "computer-player profile outside the profile list"), 0;
        if (groups && uint32_t(r.m_Block16[13]) >= groups)
            return (why = "computer-player group cursor outside the sector groups"), 0;
        if (!std::isfinite(BitsFloat(r.m_Block16[14])) || !std::isfinite(BitsFloat(r.m_Block16[15])))
            return (why = "computer-player tuning value not finite"), 0;
        if (r.m_Six[0] < -1 || r.m_Six[0] > kSavedGameMaxPlayer)
            return (why = "computer-player enemy outside -1..9"), 0;
        if (!CheckEconomy(r.m_Economy)) return (why = "economy planner value not finite"), 0;
        if (!Check(r.m_Home, r.m_Player, kHomePartyIndex, why)) return 0;
        for (int i = 0; i < kWarPartyCount; ++i)
            if (!Check(r.m_Parties[i], r.m_Player, i, why)) return 0;
        return 1;
    }

    static void Apply(const AIRecord& r, AI& ai) {
        // The groups' lists in the stored order.
        for (uint32_t g = 0; g < ai.m_GroupCount; ++g) ai.m_pSectorGroups[g].RemoveAll();
        for (size_t i = 0; i < r.m_Sectors.size(); ++i) {
            const SectorEntry& e = r.m_Sectors[i];
            AISectorInfo& s = ai.m_Sectors[size_t(e.m_Words[0])];
            s.m_Threat = e.m_Words[1];
            s.m_SmoothedThreat = e.m_Words[2];
            s.m_TallyTurn = e.m_Words[3];
            s.m_AllyClass1Count = e.m_Ints[0];
            s.m_EnemyClass1Count = e.m_Ints[1];
            s.m_EnemyUnitCount = e.m_Ints[2];
            s.m_AllyUnitCount = e.m_Ints[3];
            s.m_EnemyBuildingCount = e.m_Ints[4];
            s.m_AllyBuildingCount = e.m_Ints[5];
            s.m_SectorFlag = e.m_Ints[6];
            ai.m_pSectorGroups[i / kAISectorGroupSize].AddTail(&s);
        }
        for (int i = 0; i < 12; ++i) ai.m_MissionWeights[i] = BitsFloat(r.m_Table[i]);
        if (r.m_Expansion) {
            // An expansion record's table: all allowed, then the stored words over its start.
            for (int32_t& a : ai.m_UnitTypeAllowed) a = 1;
            for (size_t i = 0; i < r.m_Expanded.size(); ++i) ai.m_UnitTypeAllowed[i] = r.m_Expanded[i];
        }
        const int32_t* b = r.m_Block16;
        ai.m_ProfileIndex = uint32_t(b[0]);
        ai.m_PrevTargetSector = uint32_t(b[1]);
        ai.m_TargetSector = uint32_t(b[2]);
        ai.m_ForcedTargetSector = uint32_t(b[3]);
        ai.m_LastLaunch = uint32_t(b[4]);
        ai.m_LaunchInterval = uint32_t(b[5]);
        ai.m_LastGearCheck = uint32_t(b[6]);
        ai.m_GearInterval = uint32_t(b[7]);
        ai.m_LastTowerCheck = uint32_t(b[8]);
        ai.m_TowerInterval = uint32_t(b[9]);
        ai.m_LastPurchase = uint32_t(b[10]);
        ai.m_PurchaseInterval = uint32_t(b[11]);
        ai.m_HomeSector = uint32_t(b[12]);
        ai.m_GroupCursor = uint32_t(b[13]);
        ai.m_SnapshotTuning[0] = BitsFloat(b[14]);
        ai.m_SnapshotTuning[1] = BitsFloat(b[15]);
        ai.m_EnemyPlayer = r.m_Six[0];
        ai.m_LastHarassTime = uint32_t(r.m_Six[1]);
        ai.m_PartiesLaunched = uint32_t(r.m_Six[2]);
        ai.m_LaunchesSinceAttacked = uint32_t(r.m_Six[3]);
        ai.m_FightingEnabled = r.m_Six[4] ? 1 : 0;
        ai.m_PeasantsFight = r.m_Six[5] ? 1 : 0;
        std::memcpy(ai.m_Mission, r.m_Seven, sizeof r.m_Seven);
        Apply(r.m_Economy, *ai.m_pEconomy);
        Apply(r.m_Home, &ai, ai.m_HomeParty);
        for (int i = 0; i < kWarPartyCount; ++i) Apply(r.m_Parties[i], &ai, ai.m_WarParties[i]);
        // The working lists are not stored: the next turns fill them again.
        ai.m_IdleArmy.clear();
        ai.m_FreeFighters.clear();
        ai.m_IdleListsValid = 0;
        ai.m_RiziruReports.clear();
    }

    static int Save(K_File& file) {
        AIManager& m = gAIManager;
        AIManagerRecord rec;
        rec.m_RoundRobin = int32_t(m.m_RoundRobinIndex);
        rec.m_LastStep = m.m_RoundRobinReference;
        rec.m_StartTime = m.m_StartTime;
        for (int slot = 0; slot < kAISlotCount; ++slot) {
            if (!AIManager::IsComputerSlot(slot)) continue;
            rec.m_AIs.emplace_back();
            AIRecord& r = rec.m_AIs.back();
            if (const AI* pAI = m.m_pAIs[slot]) {
                Capture(*pAI, r);
            } else {
                // A computer slot whose player was never started: written as a new one.
                AI fresh;
                fresh.SetUp(slot, m.m_pLevel);
                Capture(fresh, r);
            }
        }
        PartWriter out(file, gSavedGame.m_MarkerCounter);
        return WalkAIManager(out, rec, -1, 0, [](AIRecord&, int32_t) { return 1; });
    }

    static int Load(K_File& file) {
        PartReader in(file, gSavedGame.m_MarkerCounter);
        AIManagerRecord rec;
        if (IsSavedGameWalk()) {
            // The load's walk knows neither the players nor the level yet: it reads the count of
            // records the file gives, of any sector count; the load checks them against both.
            // Every check of a record that needs neither is made here, so that a file the load
            // would refuse is refused before the running game is ended.
            auto check = [&](AIRecord& r, int32_t) {
                r.m_Player = kPlayerNotKnownYet;
                const char* why = nullptr;
                return Check(r, why) ? 1 : in.Refuse(why);
            };
            if (!WalkAIManager(in, rec, -1, -1, check)) return 0;
            for (const AIRecord& r : rec.m_AIs)
                if (r.m_Expansion) gGameSetup.m_bExpansion = 1;
            return 1;
        }
        // The players' part made the computer players' set: the file must hold the same.
        int32_t slots[kAISlotCount] = {}, computers = 0;
        for (int slot = 0; slot < kAISlotCount; ++slot)
            if (AIManager::IsComputerSlot(slot)) slots[computers++] = slot;
        int expansion = 0;
        auto check = [&](AIRecord& r, int32_t i) {
            r.m_Player = slots[i];
            const char* why = nullptr;
            if (!Check(r, why)) return in.Refuse(why);
            expansion |= r.m_Expansion;
            return 1;
        };
        if (!WalkAIManager(in, rec, computers, SectorCountOfLevel(), check)) return 0;
        AIManager& m = gAIManager;
        m.Start();
        for (const AIRecord& r : rec.m_AIs)
            if (AI* pAI = m.m_pAIs[r.m_Player]) Apply(r, *pAI);
        m.m_Count = uint32_t(rec.m_Count);
        m.m_RoundRobinIndex = uint32_t(rec.m_RoundRobin);
        m.m_RoundRobinReference = rec.m_LastStep;
        m.m_StartTime = rec.m_StartTime;
        if (expansion) gGameSetup.m_bExpansion = 1;
        return 1;
    }
};

int SaveAIPart(K_File& file) {
    return AISavedPart::Save(file);
}

int LoadAIPart(K_File& file) {
    return AISavedPart::Load(file);
}
