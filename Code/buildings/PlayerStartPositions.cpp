// Team start positions: with teams grouped, each team is placed together on the level's start
// positions, team mates on the free positions nearest by path to their first member.
#include "buildings/PlayerManager.h"
#include "k_standard/K_Random.h"
#include "world/LevelRecords.h"

#include <cfloat>
#include <cmath>

namespace player_start_internal {

constexpr int kMaxPositions = 64;

struct Group {
    int32_t m_Team;
    int32_t m_Members[kMaxPlayers];
    int32_t m_Count;
};

float DistanceXY(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Stable insertion sort of the free list by a key: equal keys keep their order.
template <class Key> void SortFree(uint32_t* pFree, uint32_t count, Key key) {
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t v = pFree[i];
        const float k = key(v);
        uint32_t j = i;
        while (j > 0 && key(pFree[j - 1]) > k) {
            pFree[j] = pFree[j - 1];
            --j;
        }
        pFree[j] = v;
    }
}

class Placer {
public:
    Placer(PlayerManager& manager, const StartPositionRecord* pStarts, uint32_t count, K_Random& random)
        : m_Manager(manager), m_pStarts(pStarts), m_FreeCount(count), m_Random(random) {
        for (uint32_t i = 0; i < count; ++i) m_Free[i] = i;
    }

    const K_Vector3& At(uint32_t index) const { return m_pStarts[index].m_Position; }
    uint32_t FreeCount() const { return m_FreeCount; }
    uint32_t Free(uint32_t i) const { return m_Free[i]; }

    uint32_t Take(uint32_t entry) {
        const uint32_t index = m_Free[entry];
        for (uint32_t i = entry + 1; i < m_FreeCount; ++i) m_Free[i - 1] = m_Free[i];
        --m_FreeCount;
        return index;
    }

    // The free list sorted by path length from the point; the first entry is the nearest.
    void SortByPathFrom(const K_Vector3& point) {
        SortFree(m_Free, m_FreeCount, [&](uint32_t i) { return gPlayerServices->GetPathLength(point, At(i)); });
    }

    void PlaceGroupAt(const Group& g, uint32_t entry) {
        const uint32_t first = Take(entry);
        Set(g.m_Members[0], first);
        for (int32_t m = 1; m < g.m_Count && m_FreeCount; ++m) {
            SortByPathFrom(At(first));
            Set(g.m_Members[m], Take(0));
        }
    }

    // Never the last free entry: the draw is below the free count less one.
    void PlaceGroupAtRandom(const Group& g) {
        if (!m_FreeCount) return;
        const uint32_t entry = m_FreeCount > 1 ? m_Random.NextBelow(m_FreeCount - 1) : 0;
        PlaceGroupAt(g, entry);
    }

    uint32_t m_Free[kMaxPositions];

private:
    void Set(int32_t player, uint32_t index) {
        if (Player* p = m_Manager.GetPlayer(player)) p->SetStartPosition(At(index));
    }
    PlayerManager& m_Manager;
    const StartPositionRecord* m_pStarts;
    uint32_t m_FreeCount;
    K_Random& m_Random;
};

} // namespace player_start_internal

void PlayerManager::AssignTeamStartPositions(const PlayerInitSource& source, K_Random& initRand) {
    using namespace player_start_internal;
    if (!source.m_TeamGrouping || !source.m_pStarts || !source.m_StartCount) return;
    const uint32_t count = source.m_StartCount < uint32_t(kMaxPositions) ? source.m_StartCount : uint32_t(kMaxPositions);

    // Groups in slot order; a player alone (team 0) gets a team of its own, 69 upwards.
    Group groups[kMaxPlayers] = {};
    int32_t groupCount = 0, players = 0, alone = 69;
    for (int32_t m = 0; m < kMaxPlayers - 1; ++m) {
        if (!GetPlayer(m) || source.m_SlotVacant[m] || source.m_SlotEmpty[m]) continue;
        int32_t team = source.m_SlotTeams[m];
        if (team == 0) team = alone++;
        int32_t g = 0;
        while (g < groupCount && groups[g].m_Team != team) ++g;
        if (g == groupCount) groups[groupCount++] = Group{team, {}, 0};
        groups[g].m_Members[groups[g].m_Count++] = m;
        ++players;
    }
    // Largest first; equal sizes keep slot order.
    for (int32_t i = 1; i < groupCount; ++i) {
        const Group g = groups[i];
        int32_t j = i;
        while (j > 0 && groups[j - 1].m_Count < g.m_Count) {
            groups[j] = groups[j - 1];
            --j;
        }
        groups[j] = g;
    }
    if (!groupCount) return;

    Placer placer(*this, source.m_pStarts, count, initRand);
    if (int32_t(count) - players < 2) {
        placer.PlaceGroupAtRandom(groups[0]);
        for (int32_t g = 1; g < groupCount && placer.FreeCount(); ++g) {
            // The free position closest to another free one (the first such in list order).
            uint32_t best = 0;
            float bestDistance = FLT_MAX;
            for (uint32_t i = 0; i < placer.FreeCount() && placer.FreeCount() > 1; ++i)
                for (uint32_t j = 0; j < placer.FreeCount(); ++j) {
                    if (i == j) continue;
                    const float d = DistanceXY(placer.At(placer.Free(i)), placer.At(placer.Free(j)));
                    if (d < bestDistance) bestDistance = d, best = i;
                }
            placer.PlaceGroupAt(groups[g], best);
        }
        return;
    }
    for (int32_t g = 0; g + 1 < groupCount; ++g) placer.PlaceGroupAtRandom(groups[g]);
    // The last group where its members would stand closest together.
    const Group& last = groups[groupCount - 1];
    float scores[kMaxPositions] = {};
    uint32_t order[kMaxPositions];
    const uint32_t freeCount = placer.FreeCount();
    for (uint32_t i = 0; i < freeCount; ++i) {
        order[i] = placer.Free(i);
        const K_Vector3 from = placer.At(order[i]);
        uint32_t others[kMaxPositions];
        uint32_t n = 0;
        for (uint32_t j = 0; j < freeCount; ++j)
            if (j != i) others[n++] = placer.Free(j);
        SortFree(others, n, [&](uint32_t k) { return gPlayerServices->GetPathLength(from, placer.At(k)); });
        for (uint32_t k = 0; k + 1 < uint32_t(last.m_Count) && k < n; ++k) scores[order[i]] += DistanceXY(from, placer.At(others[k]));
    }
    SortFree(order, freeCount, [&](uint32_t k) { return scores[k]; });
    uint32_t ties = 1;
    while (ties < freeCount && scores[order[ties]] == scores[order[0]]) ++ties;
    const uint32_t chosen = order[uint32_t(initRand.NextInRange(0, int(ties) - 1))];
    uint32_t entry = 0;
    while (placer.Free(entry) != chosen) ++entry;
    placer.PlaceGroupAt(last, entry);
}
