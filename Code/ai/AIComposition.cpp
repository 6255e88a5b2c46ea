// War-party composition: the wish list of a new war party, one entry per recruit, drawn from the
// clan's unit-and-gear kinds by what the mission asks of each kind, what the target's enemies
// are weak to and what the recruit costs to make; with the cost estimates and availability
// tests the economy's planning shares.
#include "ai/AI.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "k_standard/K_List.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"

#include <vector>

namespace {

using warparty_internal::MissionEffectiveness;

// These size the on-path marks of the recursive walks below, one mark per type id. The building
// walks and the unit cost walk treat an id at or past the limit as unknown, so new types need the
// limits raised.
constexpr int32_t kUnitTypes = 155, kBuildingTypes = 111;

// A candidate kind and its score, in the layout the list sort keys on.
struct KindScore {
    int32_t m_Id;
    float m_Key;
};

// These types end the training chains: the availability walk accepts them without looking for a
// producer, and the cost walk charges nothing for one used as training input.
int IsBasicPeasantType(int32_t u) {
    return u == 5 || u == 24 || u == 40 || u == 51;
}

// The building type whose tech-tree row HasKeepPrerequisites reads; -1 for a clan not listed.
int32_t KeepOfClan(int32_t clan) {
    return clan == 0 ? 5 : clan == 2 ? 45 : clan == 3 ? 29 : clan == 5 ? 58 : -1;
}

// The clan's candidate kinds: [lo, hi) in a base game; [lo, hi] and [xlo, xhi) with the
// expansion.
struct KindRange {
    int32_t m_Lo, m_Hi, m_XLo, m_XHi;
};

// On a 0 return r is left unset, so the caller has to test the result before reading it.
int KindRangeOfClan(int32_t clan, KindRange& r) {
    switch (clan) {
    case 0: r = {0, 34, 192, 199}; return 1;
    case 2: r = {65, 96, 208, 211}; return 1;
    case 3: r = {35, 64, 200, 207}; return 1;
    case 5: r = {97, 126, 212, 217}; return 1;
    default: return 0;
    }
}

template <class F> void ForEachCandidate(int32_t clan, F f) {
    KindRange r;
    if (!KindRangeOfClan(clan, r)) return;
    const int expansion = gGameSetup.m_bExpansion != 0;
    // The upper bound itself counts only with the expansion: clan 0 offers kinds 0 to 33 in a base
    // game, and 0 to 34 followed by 192 to 198 with it.
    for (int32_t id = r.m_Lo; expansion ? id <= r.m_Hi : id < r.m_Hi; ++id) f(id);
    if (expansion)
        for (int32_t id = r.m_XLo; id < r.m_XHi; ++id) f(id);
}

// The six make-up categories in the row's weight order.
constexpr int kCategoryOfWeight[6] = {2, 3, 0, 5, 7, 1};

// Leads from a unit type to the kind id that recruits and cost estimates work with; -1 when the
// type has no row.
int32_t PlainKindOfType(int32_t u) {
    const Data_UnitToUnitAndRiziruGear* pRow = gDatLoader.FindUnitToUnitAndRiziruGearRecord(u);
    return pRow ? pRow->m_Open2 : -1;
}

// The strength-record value of a weapon kind, as an index into the enemy weapon tallies.
int WeaponTallyIndex(int32_t kind) {
    // Kind and tally index agree only for 0 and 1. Kind 3, for example, reads index 5, so a weapon
    // kind must not be used as the index directly.
    switch (kind) {
    case 0: return 0;
    case 1: return 1;
    case 4: return 2;
    case 2: return 3;
    case 5: return 4;
    case 3: return 5;
    default: return -1;
    }
}

} // namespace

// Categories can overlap: 7 and 0 are judged by other fields than m_AICategory, so one kind may
// answer yes to several. A kind without a kind row or unit row belongs to none.
int AI::IsInCategory(int32_t kind, int category) const {
    const Data_UnitAndRiziruGear* pKind = gDatLoader.FindUnitAndRiziruGearRecord(kind);
    const Data_Units* pUnit = pKind ? gDatLoader.FindUnitsRecord(pKind->m_UnitType) : nullptr;
    if (!pUnit) return 0;
    if (category == 7) return pKind->m_Open4 != 0;
    if (category == 0) {
        const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
        // For clan 5 a unit that can have followers counts as category 0 as well, even with no
        // horse to ride.
        return pUnit->m_RideableHorseType != -1 ||
               (pSelf && pSelf->GetClan() == 5 && pUnit->m_FollowerCapacity != 0);
    }
    return pUnit->m_AICategory == category;
}

// Draws a party size for the mission and divides it among the categories by the row's weights. The
// counts are indexed by category, not by weight position, and total comes back as their sum. A
// negative mission yields zeros, which lets ComposeWarParty pass an unset second mission.
void AI::SplitPartySize(int32_t mission, int32_t& total, int32_t (&counts)[8]) {
    total = 0;
    for (int32_t& c : counts) c = 0;
    if (mission < 0) return;
    const Data_AIWarPartyMakeUps* pRow = gDatLoader.FindAIWarPartyMakeUpsRecord(mission);
    int32_t least = pRow ? pRow->m_MinSize : 0;
    int32_t most = pRow ? pRow->m_MaxSize : 0;
    // All-out play replaces only the size limits; the row's weights still divide the party, so a
    // mission without a row gets nobody here too.
    if (m_AllOut == 1) {
        least = gAIRand.NextInRange(12, 15);
        most = gAIRand.NextInRange(16, 18);
    }
    // Early parties stay near the minimum: the share of the size range open to the draw is 0.1
    // before any launch, 0.5 after two and 1 from four on. With sizes 6 to 14 and two launches,
    // the draw adds 0 to 4.
    float e = float(m_PartiesLaunched) / 4.0f;
    e = e < 0.1f ? 0.1f : (e > 1.0f ? 1.0f : e);
    total = least + int32_t(gAIRand.NextFloat(0.0f, float(most - least) * e));
    if (total < least) total = least;
    float w[6] = {};
    float sum = 0.0f;
    for (int i = 0; i < 6; ++i) {
        w[i] = pRow ? pRow->m_Weight[i] : 0.0f;
        // The profile can only raise these two weights, for values from 0 to 100: a horse usage of
        // 100 multiplies the weight by 1.5, a usage of 0 leaves it as it is.
        if (kCategoryOfWeight[i] == 0) w[i] *= 1.0f + GetProfileValue(kAIHorseUsage) / 200.0f;
        if (kCategoryOfWeight[i] == 1) w[i] *= 1.0f + GetProfileValue(kAIHealerUsage) / 200.0f;
        sum += w[i];
    }
    // Weights that add up to nothing ask for nobody.
    if (!(sum > 0.0f)) {
        total = 0;
        return;
    }
    int32_t given = 0;
    for (int i = 0; i < 6; ++i) {
        // Rounds each share to the nearest whole, so the shares may miss the total either way: 10
        // over three equal weights gives 3 each, 9 in all, while 5 over two equal weights gives 3
        // each, 6 in all.
        counts[kCategoryOfWeight[i]] = int32_t(float(total) * w[i] / sum + 0.5f);
        given += counts[kCategoryOfWeight[i]];
    }
    // A shortfall is made up by one recruit at most. It goes to the first weighted category that
    // rounding left empty, with category 1 left out of the search because it is the fallback,
    // whatever its weight.
    if (given < total) {
        int added = 0;
        for (int i = 0; i < 5 && !added; ++i)
            if (counts[kCategoryOfWeight[i]] == 0 && w[i] != 0.0f) {
                ++counts[kCategoryOfWeight[i]];
                added = 1;
            }
        if (!added) ++counts[1];
    }
    // Recounted because rounding and the extra recruit can move the sum away from the drawn size.
    total = 0;
    for (int32_t c : counts) total += c;
}

// Scores the clan's kinds in the category, adjusts the scores for stock, cost, enemy weapons and
// availability, then makes n random draws among the three at the head of the sorted list. The same
// kind may be drawn repeatedly.
void AI::AddRecruitsOfCategory(AIWarParty& party, int32_t mission, int32_t clan, int category, int32_t n) {
    if (n <= 0) return;
    K_List<KindScore> scores;
    scores.Init(16, 8);
    // Gear usage 0 gives -10, 50 gives 0 and 100 gives +10; the cast drops any fraction.
    const float gearBonus = float(int32_t(GetProfileValue(kAIRiziruGearUsage) / 100.0f * 20.0f - 10.0f));
    for (;;) {
        ForEachCandidate(clan, [&](int32_t id) {
            if (!IsInCategory(id, category)) return;
            const Data_UnitAndRiziruGear* pKind = gDatLoader.FindUnitAndRiziruGearRecord(id);
            // An assault rates every kind alike at 10, leaving gear, cost and the enemy's weapons
            // to tell them apart.
            float score =
                mission == kMissionAssault ? 10.0f : float(MissionEffectiveness(id, mission));
            if (pKind->m_RiziruGear != -1) score += gearBonus;
            scores.AddTail(KindScore{id, score});
        });
        // Category 2 is the last fallback, so the loop must stop there even with an empty list, or
        // it would go round between 5 and 2 without end.
        if (scores.GetCount() != 0 || category == 2) break;
        // Nobody of this kind in the clan: horsemen, healers, the others and the gear-carriers
        // fall back to category 5, which falls back to 2.
        category = category == 5 ? 2 : 5;
    }
    if (scores.GetCount() == 0) return;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    // Stock is measured in units of 1000 rice and 500 water. With 2000 rice and 1000 water both
    // come to 2, and the factor f is 2 * 45 + 5 = 95, the same for each candidate of this call.
    float rice = pSelf ? float(pSelf->GetRice()) / 1000.0f : 0.0f;
    float water = pSelf ? float(pSelf->GetWater()) / 500.0f : 0.0f;
    rice = rice < 0.0f ? 0.0f : (rice > 1000.0f ? 1000.0f : rice);
    water = water < 0.0f ? 0.0f : (water > 500.0f ? 500.0f : water);
    const float f = (rice + water) / 2.0f * 45.0f + 5.0f;
    const AISectorInfo* pTarget = GetSector(m_TargetSector);
    for (K_List<KindScore>::Node* p = scores.GetHeadNode(); p; p = p->m_pNext) {
        KindScore& s = p->m_Data;
        const Data_UnitAndRiziruGear* pKind = gDatLoader.FindUnitAndRiziruGearRecord(s.m_Id);
        const int32_t u = pKind->m_UnitType;
        s.m_Key *= f;
        int32_t cost[3];
        EstimateCost(s.m_Id, cost);
        const int32_t c = cost[0] + cost[1] + cost[2];
        // Dearer kinds score lower: a score of 950 at a summed cost of 200 becomes 4.75. Rice,
        // water and time weigh equally in the sum, and a kind that costs nothing keeps its score
        // undivided.
        if (c != 0) s.m_Key /= float(c);
        if (const Data_Units* pUnit = gDatLoader.FindUnitsRecord(u)) {
            const int32_t weapon = pUnit->m_FightsAtRange ? pUnit->m_RangedWeapon : pUnit->m_CloseCombatWeapon;
            const Data_Weapons* pWeapon = weapon >= 0 ? gDatLoader.FindWeaponsRecord(weapon) : nullptr;
            const int at = pWeapon ? WeaponTallyIndex(pWeapon->m_WeaponKind) : -1;
            if (at >= 0 && pTarget && pTarget->m_EnemyUnitCount != 0) {
                // The tally is averaged over the sector's enemies so that their number doesn't
                // inflate the score. An average of 0 is passed over, since multiplying by it would
                // rule the kind out.
                const float g = pTarget->m_EnemyWeaponValues[at] / float(pTarget->m_EnemyUnitCount);
                if (g != 0.0f) s.m_Key *= g;
            }
        }
        // A kind that can't be had stays in the list with a score of 0, and the draw below refuses
        // such scores.
        if (!CanTrainType(u) || IsExcludedType(u) || !IsUnitTypeAvailable(u)) s.m_Key = 0.0f;
    }
    scores.Sort(0);
    float best[3] = {};
    int32_t ids[3] = {-1, -1, -1};
    int have = 0;
    for (K_List<KindScore>::Node* p = scores.GetHeadNode(); p && have < 3; p = p->m_pNext, ++have) {
        ids[have] = p->m_Data.m_Id;
        best[have] = p->m_Data.m_Key;
    }
    float t = best[0] + best[1] + best[2];
    // With no positive score the range becomes 1 just to keep the draw valid; the tests for a
    // score above 0 then leave chosen at -1 and nobody is added.
    if (t <= 0.0f) t = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        // The chance of each kind is its part of the three scores. With 6, 3 and 1 the range is
        // 10: a draw of 7 passes 6 but not 9 and takes the second kind, a draw of 9.5 takes the
        // third.
        const float d = gAIRand.NextFloat(0.0f, t);
        int32_t chosen = -1;
        if (d <= best[0] && best[0] > 0.0f)
            chosen = ids[0];
        else if (have >= 2 && d <= best[0] + best[1] && best[1] > 0.0f)
            chosen = ids[1];
        else if (have == 3 && best[2] > 0.0f)
            chosen = ids[2];
        // This reads the category after any fallback, so a request for category 0 that was filled
        // from category 5 passes 0.
        if (chosen != -1) party.AddRecruit(chosen, mission, category == 0 ? 1 : 0);
    }
}

// Picks one of the types in the player's six hero slots, by the same weighted draw among the
// leading three as for ordinary recruits, but without weighing cost or enemy weapons.
void AI::AddHeroRecruit(AIWarParty& party, int32_t mission, int32_t) {
    K_List<KindScore> scores;
    scores.Init(8, 4);
    for (int32_t slot = 0; slot < 6; ++slot) {
        const int32_t type = gKeepManager.GetHeroType(m_PlayerId, slot);
        // Without the expansion, a hero type from the expansion's id range is passed over along
        // with empty slots.
        if (type == -1 || (!gGameSetup.m_bExpansion && type >= kUnitTypeFirstExpansion &&
                           type < kUnitTypeRowCount))
            continue;
        const int32_t id = PlainKindOfType(type);
        if (id == -1 || !IsUnitTypeAvailable(type)) continue;
        scores.AddTail(KindScore{
            id, mission == kMissionAssault ? 10.0f : float(MissionEffectiveness(id, mission))});
    }
    scores.Sort(0);
    float best[3] = {};
    int32_t ids[3] = {-1, -1, -1};
    int have = 0;
    for (K_List<KindScore>::Node* p = scores.GetHeadNode(); p && have < 3; p = p->m_pNext, ++have) {
        ids[have] = p->m_Data.m_Id;
        best[have] = p->m_Data.m_Key;
    }
    float t = best[0] + best[1] + best[2];
    // Keeps the draw's range above zero when no hero qualified; the ids are then still -1, so no
    // recruit is added.
    if (t == 0.0f) t = 1.0f;
    const float d = gAIRand.NextFloat(0.0f, t);
    int32_t chosen = -1;
    if (d <= best[0])
        chosen = ids[0];
    else if (have >= 2 && d <= best[0] + best[1])
        chosen = ids[1];
    else if (have == 3)
        chosen = ids[2];
    if (chosen != -1) party.AddRecruit(chosen, mission, 0);
}

void AI::AddSpecialRecruit(AIWarParty& party, int32_t mission, int32_t clan) {
    const Data_Clans* pClan = gDatLoader.FindClansRecord(clan);
    const int first = pClan && pClan->m_Open2 != 0;
    // Type and kind id go in pairs, 66 with 182 and 68 with 186: availability is asked by type,
    // while the recruit is entered by kind. Change both together.
    const int32_t type = first ? 66 : 68;
    const int32_t id = first ? 182 : 186;
    if (!IsUnitTypeAvailable(type)) return;
    party.AddRecruit(id, mission, gAIRand.NextInRange(0, 1));
}

// Tests the buildings the clan's keep depends on, not the keep itself; one missing prerequisite is
// enough for a no. No player or no tech-tree row also means no.
int AI::HasKeepPrerequisites() const {
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    const Data_BuildingTechTree* pTree =
        pSelf ? gDatLoader.FindBuildingTechTreeRecord(KeepOfClan(pSelf->GetClan())) : nullptr;
    if (!pTree) return 0;
    for (int32_t p : pTree->m_Prerequisite)
        if (p != -1 && !gBuildingManager.HasBuildingOfTypeOrTransform(m_PlayerId, p)) return 0;
    return 1;
}

// Fills a free party's wish list for the main mission and then the second one, and sets its
// mission without launching it. Returns the party's index, or -1 when the profile is missing or no
// party is free.
int AI::ComposeWarParty() {
    if (!gAIPlayerProfileManager.GetProfile(m_ProfileIndex)) return -1;
    const int32_t index = FindFreeWarParty();
    if (index == -1) return -1;
    AIWarParty& party = m_WarParties[index];
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    const int32_t clan = pSelf ? pSelf->GetClan() : -1;
    int32_t total = 0, second = 0;
    // Left unset here because SplitPartySize clears the counts before any return.
    int32_t counts[8], secondCounts[8];
    SplitPartySize(m_Mission[0], total, counts);
    SplitPartySize(m_Mission[2], second, secondCounts);
    // The main mission enters its category 0 recruits first; the second mission below follows the
    // weight order instead.
    for (int k : {0, 2, 3, 5, 7, 1}) AddRecruitsOfCategory(party, m_Mission[0], clan, k, counts[k]);
    for (int k : {2, 3, 0, 5, 7, 1}) AddRecruitsOfCategory(party, m_Mission[2], clan, k, secondCounts[k]);
    // Heroes and special recruits wait until three parties have been launched and the keep's
    // prerequisites stand.
    if (m_PartiesLaunched >= 3 && HasKeepPrerequisites()) {
        const float heroes = GetProfileValue(kAIHeroUsage);
        // The profile value acts as a percentage: at 30, a draw from 0 to 100 falls below it about
        // three times in ten. The special recruits below get a draw of their own.
        if (gAIRand.NextFloat(0.0f, 100.0f) < heroes) AddHeroRecruit(party, m_Mission[0], clan);
        const int allOutGame = gGameSetup.m_GameType == 3;
        // Game type 3 takes four special recruits whatever the draw says; other games take one,
        // and only when the draw succeeds.
        if (gAIRand.NextFloat(0.0f, 100.0f) < heroes || allOutGame)
            for (int i = 0; i < (allOutGame ? 4 : 1); ++i) AddSpecialRecruit(party, m_Mission[0], clan);
    }
    party.SetMission(m_Mission[0], m_Mission[1], m_Mission[2], m_Mission[3], uint32_t(m_Mission[4]),
                     uint32_t(m_Mission[5]), uint32_t(m_Mission[6]));
    return index;
}

// ---- Cost estimates ----

void AI::EstimateBuildingCost(int32_t b, int32_t (&out)[3]) {
    // The marks start empty for each estimate. The three results are rice, water and build time,
    // in that order, and cover the building together with its missing prerequisites.
    std::vector<char> onPath(kBuildingTypes, 0);
    out[0] = out[1] = out[2] = 0;
    BuildingCostWalk(b, out, onPath);
}

// A type already on the current walk (a cycle in the tech tree) adds nothing more.
void AI::BuildingCostWalk(int32_t b, int32_t (&out)[3], std::vector<char>& onPath) {
    if (b < 0 || b >= kBuildingTypes || onPath[size_t(b)]) return;
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(b);
    // A building the player already has costs nothing, and its own prerequisites aren't looked at,
    // so the walk prices only what is still to be built.
    if (!pRow || gBuildingManager.HasBuildingOfType(m_PlayerId, b)) return;
    out[0] += pRow->m_RiceCost;
    out[1] += pRow->m_WaterCost;
    out[2] += int32_t(pRow->m_BuildTime);
    const Data_BuildingTechTree* pTree = gDatLoader.FindBuildingTechTreeRecord(b);
    if (!pTree) return;
    onPath[size_t(b)] = 1;
    for (int32_t p : pTree->m_Prerequisite) BuildingCostWalk(p, out, onPath);
    // Lifting the mark on the way out makes it a guard against cycles only: a prerequisite reached
    // through two separate branches is added for both.
    onPath[size_t(b)] = 0;
}

// Overwrites out with the rice, water and time of giving this gear to unit type u, including the
// building it comes from where that is missing. A gear kind with no branch here leaves zeros.
void AI::EstimateGearCost(int32_t u, int32_t gear, int32_t (&out)[3]) {
    out[0] = out[1] = out[2] = 0;
    const Data_RiziruGear* pGear = gear >= 0 ? gDatLoader.FindRiziruGearRecord(gear) : nullptr;
    if (!pGear) return;
    const int32_t kind = pGear->m_GearKind;
    int32_t building = -1;
    switch (kind) {
    case 0: building = 4; break;
    case 1: building = 9; break;
    case 12: building = 30; break;
    case 13: building = 37; break;
    case 14: building = 56; break;
    case 16: building = 63; break;
    case 8: case 9: case 10: case 11:
        // For these gear kinds the building depends on the wearer. Any type other than 35, 37 and
        // 42 leaves -1, fails the test below and is charged nothing.
        building = u == 35 ? 42 : u == 37 ? 51 : u == 42 ? 44 : -1;
        break;
    default: break;
    }
    if ((kind >= 0 && kind <= 1) || (kind >= 12 && kind <= 14) || kind == 16 ||
        (kind >= 8 && kind <= 11 && building != -1)) {
        out[0] += pGear->m_RiceCost;
        out[1] += pGear->m_WaterCost;
        int32_t b[3];
        // EstimateBuildingCost clears its output, so it needs an array of its own; writing into
        // out would lose the gear's price.
        EstimateBuildingCost(building, b);
        for (int i = 0; i < 3; ++i) out[i] += b[i];
        return;
    }
    if (kind >= 2 && kind <= 5) {
        // Kinds 2 to 5 charge rice and water for the building only while the player has none, and
        // add a flat 30 of time in either case.
        if (!gBuildingManager.HasBuildingOfType(m_PlayerId, kBuildingTypeCryp))
            if (const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(43)) {
                out[0] += pRow->m_RiceCost;
                out[1] += pRow->m_WaterCost;
            }
        out[2] += 30;
        return;
    }
    // Kind 6 would add the wait for a peasant when none is free; the peasants keep no such
    // value, so it adds nothing.
    if (kind == 15) {
        int32_t c[3];
        // Charges about a third of kind 106, cut to whole numbers: 100 becomes 33. EstimateCost
        // starts with fresh marks, so the cycle guard of a walk in progress doesn't reach through
        // this call, and kind 106 must not itself carry gear of kind 15.
        EstimateCost(106, c);
        for (int i = 0; i < 3; ++i) out[i] += int32_t(float(c[i]) * 0.3333f);
    }
}

// Overwrites out with the rice, water and time to make one recruit of this kind: the unit at its
// chosen producer, any missing buildings, the unit it is trained from and its gear.
void AI::EstimateCost(int32_t id, int32_t (&out)[3]) {
    std::vector<char> onPath(kUnitTypes, 0);
    out[0] = out[1] = out[2] = 0;
    UnitCostWalk(id, out, onPath);
}

// A unit type already on the current walk (a cycle in the training data) costs nothing more.
void AI::UnitCostWalk(int32_t id, int32_t (&out)[3], std::vector<char>& onPath) {
    const Data_UnitAndRiziruGear* pKind = id >= 0 ? gDatLoader.FindUnitAndRiziruGearRecord(id) : nullptr;
    const int32_t u = pKind ? pKind->m_UnitType : -1;
    const Data_Units* pUnit = u >= 0 && u < kUnitTypes ? gDatLoader.FindUnitsRecord(u) : nullptr;
    if (!pUnit || onPath[size_t(u)]) return;
    onPath[size_t(u)] = 1;
    int32_t best[3] = {};
    for (int32_t b : pUnit->m_ProducerBuilding) {
        const Data_Buildings* pRow = b >= 0 ? gDatLoader.FindBuildingsRecord(b) : nullptr;
        if (!pRow) continue;
        // Each producer is priced as a separate option: the unit's price there, its training time,
        // the building if missing and the input unit.
        int32_t option[3] = {gUnitManager.GetRiceCost(m_PlayerId, u, b), gUnitManager.GetWaterCost(m_PlayerId, u, b), 0};
        int32_t input = -1;
        for (const Data_Buildings::TrainingPair& pair : pRow->m_Training)
            if (pair.m_UnitOut == u) {
                option[2] += pair.m_Time;
                input = pair.m_UnitIn;
                break;
            }
        int32_t site[3];
        EstimateBuildingCost(b, site);
        for (int i = 0; i < 3; ++i) option[i] += site[i];
        const int32_t inputKind = input == -1 || IsBasicPeasantType(input) ? -1 : PlainKindOfType(input);
        // An idle unit of the input kind saves its cost. Otherwise the walk adds the input's full
        // cost to this option, sharing the marks so that a training cycle ends.
        if (inputKind != -1 && !FindIdleUnitForGear(inputKind)) UnitCostWalk(inputKind, option, onPath);
        const int32_t sum = option[0] + option[1] + option[2];
        const int32_t current = best[0] + best[1] + best[2];
        // The first producer sets the mark to beat and a later one wins only with a smaller sum,
        // say 120 against 150. A sum of 0 counts as nothing chosen yet.
        if (b == pUnit->m_ProducerBuilding[0] || sum < current || current == 0)
            for (int i = 0; i < 3; ++i) best[i] = option[i];
    }
    onPath[size_t(u)] = 0;
    // Added rather than assigned, because in a nested call out is the caller's option and already
    // holds its costs.
    for (int i = 0; i < 3; ++i) out[i] += best[i];
    if (pKind->m_RiziruGear != -1) {
        int32_t g[3];
        EstimateGearCost(u, pKind->m_RiziruGear, g);
        for (int i = 0; i < 3; ++i) out[i] += g[i];
    }
}

// ---- Availability ----

int AI::CanTrainType(int32_t u) {
    if (IsBasicPeasantType(u)) return 1;
    const Data_Units* pUnit = u >= 0 ? gDatLoader.FindUnitsRecord(u) : nullptr;
    if (!pUnit) return 0;
    for (int32_t b : pUnit->m_ProducerBuilding)
        if (b != -1 && IsBuildingAllowed(b)) return 1;
    return 0;
}

int AI::IsBuildingAllowed(int32_t b) {
    std::vector<char> onPath(kBuildingTypes, 0);
    return BuildingAllowedWalk(b, onPath);
}

// A type already on the current walk answers no.
int AI::BuildingAllowedWalk(int32_t b, std::vector<char>& onPath) {
    if (b < 0 || b >= kBuildingTypes || onPath[size_t(b)]) return 0;
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(b);
    if (!pRow) return 0;
    // A player id outside the setup slots counts as level 0, which passes only buildings that
    // require nothing.
    const int32_t level = m_PlayerId >= 0 && m_PlayerId < int32_t(kGameSetupSlotCount)
                              ? int32_t(gGameSetup.m_PlayerValues[m_PlayerId])
                              : 0;
    // The expansion has its own column of required levels. At level 3, a building that asks for 4
    // is refused whatever its prerequisites.
    const int32_t required = gGameSetup.m_bExpansion ? pRow->m_AIRequiredCountExpansion : pRow->m_AIRequiredCount;
    if (level < required) return 0;
    const Data_BuildingTechTree* pTree = gDatLoader.FindBuildingTechTreeRecord(b);
    if (!pTree) return 1;
    onPath[size_t(b)] = 1;
    int allowed = 1;
    // Each prerequisite must be allowed in turn, unlike producers, where one is enough. The loop
    // runs on after a refusal instead of returning, so the mark below is still lifted.
    for (int32_t p : pTree->m_Prerequisite)
        if (p != -1 && !BuildingAllowedWalk(p, onPath)) allowed = 0;
    onPath[size_t(b)] = 0;
    return allowed;
}

// Follows the training chain from the type down to a basic peasant or a step that needs no input
// unit, checking the player's allowed types along the way.
int AI::IsUnitTypeAvailable(int32_t t) {
    std::vector<char> onPath(kUnitTypes, 0);
    return UnitAvailableWalk(t, onPath);
}

// A type already on the current walk (a cycle in the training data) answers no.
int AI::UnitAvailableWalk(int32_t t, std::vector<char>& onPath) {
    // The allowed flag is tested before the peasant shortcut, so a forbidden peasant type also
    // blocks whatever is trained from it.
    if (t < 0 || uint32_t(t) >= m_NumUnitTypes || !m_UnitTypeAllowed[t]) return 0;
    if (IsBasicPeasantType(t)) return 1;
    if (onPath[size_t(t)]) return 0;
    const Data_Units* pUnit = gDatLoader.FindUnitsRecord(t);
    if (!pUnit) return 0;
    onPath[size_t(t)] = 1;
    int available = 0;
    for (int32_t b : pUnit->m_ProducerBuilding) {
        // One working producer is enough; the remaining ones are skipped rather than returned
        // past, so that the mark is cleared below.
        if (b == -1 || available) continue;
        const int32_t input = m_pEconomy->GetTrainingInput(t, b, -1);
        // An input of -1 counts as needing no unit to train from; otherwise the input type must be
        // available by the same rules.
        available = input == -1 || UnitAvailableWalk(input, onPath);
    }
    onPath[size_t(t)] = 0;
    return available;
}
