// Target choice: which mission the computer player's next war party carries out, drawn with
// weights that the sector map, the profile and the outcomes of earlier parties shape, and the
// free war party that takes it.
#include "ai/AI.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/AIWarParty.h"
#include "buildings/GameSetup.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/SectorMap.h"

#include <cmath>
#include <functional>

namespace {

constexpr uint32_t kHarassmentPause = 480000; // ms of game time between harassment missions

} // namespace

int AI::IsValuedSector(uint32_t sector) const {
    return m_pLevel && m_pLevel->GetSectorValue(sector) >= 1.0f;
}

int AI::IsVantageSector(uint32_t sector) const {
    return m_pLevel && m_pLevel->CountFlaggedSectorCells(sector) >= 10.0f;
}

// Tests each cell of the sector on map 3 and returns 1 at the first whose area is the home
// centre's area or connected to it. A home centre that lies in no area makes every sector
// unapproachable.
int AI::IsSectorApproachable(uint32_t sector) {
    SectorMap* pMap0 = GetSectorMap(0);
    SectorMap* pMap3 = GetSectorMap(3);
    const AISectorInfo* pHome = GetSector(m_HomeSector);
    const AISectorInfo* s = GetSector(sector);
    if (!pMap0 || !pMap3 || !pHome || !s) return 0;
    const uint32_t homeArea = pMap3->GetArea(pMap3->FindSector(pHome->m_Centre.x, pHome->m_Centre.y));
    if (homeArea == kNoArea) return 0;
    for (int32_t row = s->m_FirstRow; row < s->m_EndRow; ++row)
        for (int32_t column = s->m_FirstColumn; column < s->m_EndColumn; ++column) {
            const float x = 2.0f * float(column), y = 2.0f * float(row);
            // The row and column bounds form a rectangle that may also cover cells of neighbouring
            // sectors, so a cell counts only if map 0 assigns it to this sector. Cells are 2 world
            // units wide.
            if (pMap0->FindSector(x, y) != sector) continue;
            const uint32_t area = pMap3->GetArea(pMap3->FindSector(x, y));
            if (area != kNoArea && (area == homeArea || pMap3->AreasConnected(area, homeArea))) return 1;
        }
    return 0;
}

// Depth first through the neighbours up to `depth` portal steps, entering approachable sectors
// only; the candidate with the strictly highest measure at least `margin` above the start wins.
uint32_t AI::FindBetterNeighbour(uint32_t start, int depth, float margin, int vantage) {
    const AISectorInfo* pStart = GetSector(start);
    if (!pStart || !m_pLevel) return kAINoSector;
    auto measure = [&](uint32_t s) {
        return vantage ? m_pLevel->CountFlaggedSectorCells(s) : m_pLevel->GetSectorValue(s);
    };
    // The floor is relative to the start: a start worth 0.5 with a margin of 0.4 accepts
    // neighbours from 0.9 up.
    const float floor = measure(start) + margin;
    uint32_t best = kAINoSector;
    float bestValue = 0.0f;
    // No visited set is kept; the step count alone ends the recursion. The walk may come back to
    // the start, which cannot win as long as the margin is positive.
    std::function<void(uint32_t, int)> visit = [&](uint32_t s, int left) {
        if (left == 0) return;
        const AISectorInfo* p = GetSector(s);
        if (!p) return;
        for (uint32_t n : p->m_Neighbours) {
            // An unapproachable sector is neither a candidate nor a way through to the sectors
            // behind it.
            if (!IsSectorApproachable(n)) continue;
            const float v = measure(n);
            if (v >= floor && (best == kAINoSector || v > bestValue)) {
                best = n;
                bestValue = v;
            }
            visit(n, left - 1);
        }
    };
    visit(start, depth);
    return best;
}

uint32_t AI::FindValuedSector(uint32_t sector) {
    return FindBetterNeighbour(sector, 3, 0.4f, 0);
}

uint32_t AI::FindVantageSector(uint32_t sector) {
    return FindBetterNeighbour(sector, 2, 10.0f, 1);
}

int AI::ChooseMission() {
    if (!gAIPlayerProfileManager.GetProfile(m_ProfileIndex) || m_AllOut) return 0;
    AISectorInfo* pTarget = GetSector(m_TargetSector);
    AISectorInfo* pHome = GetSector(m_HomeSector);
    if (m_TargetSector == kAINoSector || !GetSectorMap(0) || !pTarget || !pHome) return 0;
    // Only harassment above 50 counts here, clamped to 0..50: a profile value of 80 gives p = 30.
    float p = GetProfileValue(kAIHarassment) - 50.0f;
    p = p < 0.0f ? 0.0f : (p > 50.0f ? 50.0f : p);
    const int gameType = int(gGameSetup.m_GameType);
    // p raises the number of launches needed before the all-out attack: p = 0 needs 3, p = 30
    // gives 4.8, cut to 4. Game type 3 takes this branch regardless of the count.
    if (m_LaunchesSinceAttacked >= uint32_t(3.0f + 0.06f * p) || gameType == 3) {
        for (AIWarParty& w : m_WarParties)
            if (w.IsActive() && w.GetMission() == kMissionDefend) w.Disband();
        m_LaunchesSinceAttacked = 0;
        const int32_t block[7] = {2, 0, -1, -1, int32_t(m_TargetSector), int32_t(kAINoSector),
                                  int32_t(m_TargetSector)};
        for (int i = 0; i < 7; ++i) m_Mission[i] = block[i];
        // This flag makes later calls return 0 at the top, so the all-out attack is composed once
        // while it stays set.
        m_AllOut = 1;
        return ComposeWarParty();
    }
    const uint32_t g = FindValuedSector(m_TargetSector);
    const uint32_t v = FindVantageSector(m_TargetSector);
    const int h = IsValuedSector(m_TargetSector);
    const int w = IsVantageSector(m_TargetSector);
    m_Mission[0] = -1;
    m_Mission[2] = -1;
    m_Mission[4] = m_Mission[5] = int32_t(kAINoSector);
    m_Mission[6] = int32_t(m_TargetSector);
    float W2 = 0.4f, W4 = 0.1f, W5 = 0.25f, W6 = 0.05f;
    // A mission without a suitable sector gets weight 0. The later factors only multiply, so its
    // share of the draw stays empty.
    float W1 = g != kAINoSector ? 0.2f : 0.0f;
    float W0 = v != kAINoSector ? 0.2f : 0.0f;
    // A valued target with no better neighbour in reach is worth holding, so defence doubles from
    // 0.1 to 0.2. A target within 100 units of home doubles it again below.
    if (h && g == kAINoSector) W4 = 0.2f;
    if (w) W6 = 0.1f;
    if (pTarget->m_EnemyBuildingCount != 0) W5 = 0.5f;
    const float dx = pTarget->m_Centre.x - pHome->m_Centre.x, dy = pTarget->m_Centre.y - pHome->m_Centre.y,
                dz = pTarget->m_Centre.z - pHome->m_Centre.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < 100.0f) W4 *= 2.0f;
    const uint32_t now = gGameTimer.GetGameTime();
    if (now - m_LastHarassTime < kHarassmentPause) W6 = 0.0f;
    W2 *= m_MissionWeights[2];
    W4 *= m_MissionWeights[4];
    W5 *= m_MissionWeights[5];
    W6 *= m_MissionWeights[6];
    W1 *= m_MissionWeights[1];
    W0 *= m_MissionWeights[0];
    const float A = GetProfileValue(kAIAggressiveness) / 100.0f;
    const float E = GetProfileValue(kAIExploration) / 100.0f;
    const float H = GetProfileValue(kAIHarassment) / 100.0f;
    // Aggressiveness pulls attack and defence in opposite directions. F is 0.5 at A = 0, 1 at A =
    // 0.5 and 3 at A = 1, while the defence factor below runs 3, 1, 0.5 at the same points.
    const float F = 3.0f * A * A - 0.5f * A + 0.5f;
    W2 *= F;
    W5 *= F;
    W4 *= 3.0f * A * A - 5.5f * A + 3.0f;
    W1 *= 2.0f * A * A + A + 1.0f;
    W0 *= 2.0f * A * A + A + 1.0f;
    W6 *= 2.0f * E * E + E + 1.0f;
    W5 *= 2.0f * H * H + H + 1.0f;
    for (float* pW : {&W2, &W4, &W5, &W6, &W1, &W0}) *pW *= 1.0f + gAIRand.NextFloat(-0.03f, 0.03f);
    // The weights are laid end to end and r picks the stretch it falls in. With plain weights 0.4,
    // 0.1, 0.25 and 0.05 and the other two at 0, r = 0.45 lies between 0.4 and 0.5 and gives
    // defence. What lies beyond the last test is W0's share, mission 0.
    const float r = gAIRand.NextFloat(0.0f, W0 + W1 + W6 + W5 + W4 + W2);
    int32_t mission = 0;
    if (r < W2)
        mission = kMissionAttack;
    else if (r < W2 + W4)
        mission = kMissionDefend;
    else if (r < W2 + W4 + W5)
        mission = kMissionRaid;
    else if (r < W2 + W4 + W5 + W6)
        mission = kMissionHarass;
    else if (r < W2 + W4 + W5 + W6 + W1)
        mission = kMissionHighGround;
    // Indexed by mission. The entry for mission 4, 35, is the phase UpdateDefend begins with.
    static const int32_t kParameter[7] = {29, 23, 0, 0, 35, 6, 45};
    m_Mission[0] = mission;
    m_Mission[1] = kParameter[mission];
    m_Mission[4] =
        int32_t(mission == kMissionAmbush
                    ? v
                    : (mission == kMissionHighGround
                           ? g
                           : (mission == kMissionDefend ? m_HomeSector : m_TargetSector)));
    if (mission == kMissionDefend) {
        int count = 0;
        for (const AIWarParty& wp : m_WarParties)
            if (wp.IsActive() && wp.GetAuxTarget() == m_HomeSector) ++count;
        // With p = 0 the limit is 5: a fifth party still gets the home sector, a sixth does not. A
        // negative limit counts as no limit.
        const int limit = int(5.0f - p / 0.2f);
        m_Mission[5] = int32_t(limit < 0 || count < limit ? m_HomeSector : kAINoSector);
    }
    if (mission == kMissionHarass) m_LastHarassTime = now;
    // Must follow the draw, because it switches on the mission just stored, and precede the
    // composing that uses the whole block.
    ChooseSecondMission();
    return ComposeWarParty();
}

// Fills slots 2 and 3 with a second mission and its first phase. When no case or draw applies,
// slot 2 keeps the -1 that ChooseMission put there.
void AI::ChooseSecondMission() {
    const float C = GetProfileValue(kAICleverness) / 100.0f;
    const float A = GetProfileValue(kAIAggressiveness) / 100.0f;
    auto set = [&](int32_t m, int32_t phase) {
        m_Mission[2] = m;
        m_Mission[3] = phase;
    };
    switch (m_Mission[0]) {
    case kMissionAmbush:
    case kMissionHighGround:
        set(kMissionScreen, 18);
        break;
    case kMissionAttack: {
        const float r = gAIRand.NextFloat(0.0f, 100.0f);
        // The product is a chance in percent: cleverness 70 with a weight of 40 gives (0.7 + 0.3)
        // * 40 = 40.
        if (r < (C + 0.3f) * m_MissionWeights[10]) set(kMissionFlank, 12);
        break;
    }
    case 4: {
        const float r = gAIRand.NextFloat(0.0f, 100.0f);
        const float w = A < 0.4f ? 0.45f : 0.3f;
        if (r < w * m_MissionWeights[11]) set(11, 41);
        break;
    }
    case 5: {
        const float r = gAIRand.NextFloat(0.0f, 100.0f);
        const int clever = C > 0.5f;
        const float a = (clever ? 0.21f : 0.15f) * m_MissionWeights[10];
        const float b = (clever ? 0.21f : 0.15f) * m_MissionWeights[7];
        const float c = (clever ? 0.42f : 0.3f) * m_MissionWeights[9];
        // Three shares of a 0..100 draw, the rest meaning no second mission. With all three
        // weights at 100 a clever player gets 21, 21 and 42, leaving 16; others get 15, 15 and 30,
        // leaving 40.
        if (r < a)
            set(10, 12);
        else if (r < a + b)
            set(7, 15);
        else if (r < a + b + c)
            set(9, 21);
        break;
    }
    default:
        break;
    }
}
