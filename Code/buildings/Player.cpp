/*
 * Holds one player's stocks, point economy, techniques and exposure countdown, working on the
 * rules and settings in gPlayerManager and asking gPlayerServices about buildings, research and
 * time. Deliveries pass through Add, which fills the stock up to its limit and feeds a 30-second
 * income ring. Combat earnings end in AddToScore, where fractional progress turns into whole yin
 * or yang points at a cost that depends on the points already held or invested. Techniques move
 * points from held to invested while research runs. Init reads the manager's settings and clan
 * rules, so those must be in place first, and the income getters are only as fresh as the last
 * Expire call.
 */
#include "buildings/Player.h"

#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "units/EconomyLedger.h"
#include "world/GameGlobals.h"

namespace player_internal {

// The share of the way from the lowest to the highest point cost for 0..9 points held.
constexpr float kPointCostTable[10] = {0.0f, 0.1f, 0.25f, 0.45f, 0.6f,
                                       0.7f, 0.78f, 0.88f, 0.94f, 1.0f};
// GetRiceIncome and GetWaterIncome divide by a literal 30, which is this window in seconds, so the
// three must change together.
constexpr uint32_t kIncomeWindow = 30000; // ms
// ClanRules returns this by reference for an unknown clan, so it has to outlive every caller.
const PlayerClanRules kNoClan;

uint32_t Min(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// Only clans 0, 2, 3 and 5 have such a building. Others get -1, which callers must test before
// asking about ownership.
int32_t YinYangBuilding(int32_t clan, int expansion) {
    switch (clan) {
    case 0: return expansion ? 84 : 12;
    case 2: return expansion ? 86 : 50;
    case 3: return expansion ? 85 : 38;
    case 5: return expansion ? 87 : 64;
    default: return -1;
    }
}

int32_t BaseYinYangBuilding(int32_t clan) {
    return YinYangBuilding(clan, 0);
}

} // namespace player_internal

// Both sets get their full size here, so the technique queries have bits to test even before Init
// runs.
Player::Player() {
    m_Learned.Resize(kTechniqueCount);
    m_InProgress.Resize(kTechniqueCount);
}

Player::~Player() {
    Clear();
}

// Clans outside 0..5, including the -1 that Clear leaves, get the default rules, so callers need
// no null check.
const PlayerClanRules& Player::ClanRules() const {
    if (m_Clan < 0 || m_Clan >= 6) return player_internal::kNoClan;
    return gPlayerManager.m_ClanRules[m_Clan];
}

void Player::Init(int32_t index, const K_String& name, int32_t clan) {
    m_Id = index;
    m_Name.Copy(name);
    const PlayerGameSettings& settings = gPlayerManager.m_Settings;
    // Only ten team slots are read; an index outside 0..9 gets team -1.
    m_Team = (index >= 0 && index < 10) ? settings.m_Teams[index] : -1;
    m_PartVersion = 102;
    SetCeaseFire(index);
    SetAlly(index);
    SetClan(clan);
    // The zero cost marks it as not yet computed: AddToScore works it out on the first gain.
    m_PointProgress = 0.0f;
    m_PointCost = 0.0f;
    m_RiceRing.Reset();
    m_WaterRing.Reset();
    m_Dead = 0;
    m_Yin = m_Yang = m_InvestedPoints = 0;
    m_ExposureState = 1;
    m_CountdownStart = 0;
    m_Learned.Resize(kTechniqueCount);
    m_InProgress.Resize(kTechniqueCount);
    m_HadBuilding = m_HadPeasantHut = m_HasBuilding = m_HasPeasantHut = m_HasUnit = 0;
    m_Stats = PlayerStats();
    for (K_Vector3& p : m_CameraPositions) p = K_Vector3();
}

// Overwrites the storage limits with the clan's base values, so limit raises made before a call
// are lost. An unlisted resource setting leaves rice and water as they were.
void Player::SetClan(int32_t clan) {
    m_Clan = clan;
    const PlayerClanRules& rules = ClanRules();
    m_RiceLimit = rules.m_RiceBase;
    m_WaterLimit = rules.m_WaterBase;
    switch (gPlayerManager.m_Settings.m_ResourceSetting) {
    case 0:
        // The start here is the price of one hut. Without valid rules the stocks keep their
        // earlier values.
        if (rules.m_Valid) {
            m_Rice = rules.m_HutRiceCost;
            m_Water = rules.m_HutWaterCost;
        }
        break;
    case 1:
        m_Rice = uint32_t(int32_t(rules.m_StartingRice) / 2);
        m_Water = uint32_t(int32_t(rules.m_StartingWater) / 2);
        break;
    case 2:
        m_Rice = rules.m_StartingRice;
        m_Water = rules.m_StartingWater;
        break;
    case 3:
        m_Rice = rules.m_StartingRice * 2;
        m_Water = rules.m_StartingWater * 2;
        break;
    default:
        break;
    }
    if (gPlayerManager.m_Settings.m_GameType == 3) {
        m_Rice *= 10;
        m_Water *= 10;
        // The tenfold stock may exceed the base limit, and the next Add or Spend would cut it
        // back, so the limit rises to meet it.
        if (m_RiceLimit < m_Rice) m_RiceLimit = m_Rice;
        if (m_WaterLimit < m_Water) m_WaterLimit = m_Water;
    }
    // 16.16 fixed point, rounded to nearest: 1.25 becomes 81920. AddToScore divides by 65536
    // again.
    m_ClanPointMultiplier = int32_t(rules.m_PointMultiplier * 65536.0f + 0.5f);
}

// Points, income rings and statistics stay as they are; Init resets those.
void Player::Clear() {
    m_Id = -1;
    m_CeaseFireMask = m_AllianceMask = 0;
    m_InGame = 0;
    m_Name = K_String();
    m_Clan = -1;
    m_Rice = m_Water = m_RiceLimit = m_WaterLimit = 0;
    for (K_Vector3& p : m_CameraPositions) p = K_Vector3();
}

void Player::SetDead(int flag) {
    m_Dead = flag;
    // A cleared player has id -1, which the first test keeps from matching a local id of -1.
    if (flag && m_Id >= 0 && m_Id == gPlayerManager.GetLocalPlayerId())
        gpPlayerPresentation->LocalPlayerDied();
}

void Player::IncomeRing::Push(uint32_t amount, uint32_t now) {
    m_Sum += amount;
    if (m_Count < kIncomeRingSize) {
        // Expire leaves m_Oldest on the last slot it emptied, so an empty ring restarts there and
        // both ends meet on the new entry.
        const uint32_t at = m_Count == 0 ? m_Oldest : (m_Newest + 1) % kIncomeRingSize;
        m_Amount[at] = amount;
        m_Time[at] = now;
        m_Newest = at;
        ++m_Count;
        return;
    }
    // In a full ring the oldest entry gives up its slot even if it is younger than 30 seconds. Its
    // amount must leave the sum before being overwritten.
    m_Sum -= m_Amount[m_Oldest];
    m_Amount[m_Oldest] = amount;
    m_Time[m_Oldest] = now;
    m_Newest = m_Oldest;
    m_Oldest = (m_Oldest + 1) % kIncomeRingSize;
}

void Player::IncomeRing::Expire(uint32_t now) {
    // An entry exactly 30000 ms old still counts; it goes at 30001.
    while (m_Count > 0 && now - m_Time[m_Oldest] > player_internal::kIncomeWindow) {
        m_Sum -= m_Amount[m_Oldest];
        m_Amount[m_Oldest] = 0;
        --m_Count;
        if (m_Count > 0) m_Oldest = (m_Oldest + 1) % kIncomeRingSize;
    }
}

// Shared by rice and water. With stock 90, limit 100, 20 handed in and computer intelligence 50,
// the amount grows to 30, 10 are stored and 20 do not fit. The ledger then hears 20 handed, 10
// bonus and 20 lost.
void Player::Add(uint32_t& stock, uint32_t limit, uint32_t& gathered, IncomeRing& ring,
                 uint32_t amount, int countAsCollected, int water) {
    const uint32_t handed = amount;
    uint32_t stored = 0;
    if (stock < limit) {
        // The bonus sits inside the room check, so a computer player with a full stock gets none
        // and the ledger shows only the handed amount as lost.
        if (m_InGame && m_Computer && m_Id != kWildPlayer) {
            const float bonus = 1.0f + gPlayerServices->GetComputerIntelligence(m_Id) / 100.0f;
            amount = uint32_t(float(amount) * bonus);
        }
        // The subtraction cannot wrap, because this branch requires stock below limit.
        stored = player_internal::Min(amount, limit - stock);
        stock += stored;
        gathered += stored;
        if (countAsCollected)
            gPlayerManager.AddStat(m_Id, water ? kStatWaterCollected : kStatRiceCollected, stored);
    }
    if (countAsCollected && gEconomyLedgerTap)
        gEconomyLedgerTap->Stored(m_Id, !water, handed, int64_t(amount) - int64_t(handed), amount - stored);
    if (stock > limit) stock = limit;
    // The ring takes the whole amount, stored or not, so income measures deliveries and does not
    // drop when storage is full.
    ring.Push(amount, gPlayerServices->GetGameTime());
}

void Player::AddRice(uint32_t amount, int countAsCollected) {
    Add(m_Rice, m_RiceLimit, m_Stats.m_RiceGathered, m_RiceRing, amount, countAsCollected, 0);
}

void Player::AddWater(uint32_t amount, int countAsCollected) {
    Add(m_Water, m_WaterLimit, m_Stats.m_WaterGathered, m_WaterRing, amount, countAsCollected, 1);
}

// Spending more than is held empties the stock and reports nothing, so affordability has to be
// checked beforehand.
void Player::SpendRice(uint32_t amount) {
    m_Rice -= player_internal::Min(m_Rice, amount);
    if (m_Rice > m_RiceLimit) m_Rice = m_RiceLimit;
}

void Player::SpendWater(uint32_t amount) {
    m_Water -= player_internal::Min(m_Water, amount);
    if (m_Water > m_WaterLimit) m_Water = m_WaterLimit;
}

// The result is held between the clan's base and maximum, so a raise near the maximum may add less
// than delta.
void Player::RaiseRiceLimit(uint32_t delta) {
    const PlayerClanRules& rules = ClanRules();
    m_RiceLimit += delta;
    if (m_RiceLimit < rules.m_RiceBase) m_RiceLimit = rules.m_RiceBase;
    if (m_RiceLimit > rules.m_RiceMaximum) m_RiceLimit = rules.m_RiceMaximum;
}

void Player::RaiseWaterLimit(uint32_t delta) {
    const PlayerClanRules& rules = ClanRules();
    m_WaterLimit += delta;
    if (m_WaterLimit < rules.m_WaterBase) m_WaterLimit = rules.m_WaterBase;
    if (m_WaterLimit > rules.m_WaterMaximum) m_WaterLimit = rules.m_WaterMaximum;
}

// The floor here is zero, not the clan's base. Stock above the new limit is lost at once.
void Player::LowerRiceLimit(uint32_t delta) {
    m_RiceLimit -= player_internal::Min(m_RiceLimit, delta);
    if (m_Rice > m_RiceLimit) m_Rice = m_RiceLimit;
}

void Player::LowerWaterLimit(uint32_t delta) {
    m_WaterLimit -= player_internal::Min(m_WaterLimit, delta);
    if (m_Water > m_WaterLimit) m_Water = m_WaterLimit;
}

// The sum over 30 s as units per second in 16.16; shifted in 64 bits, so sums of 65536 units
// and more do not wrap before the division.
int32_t Player::GetRiceIncome() const {
    // A sum of 300 gives 655360, which is 10.0 per second. The divisor is fixed, so a single
    // delivery of 60 reads as 2 per second until it expires.
    return int32_t(uint32_t((uint64_t(m_RiceRing.m_Sum) << 16) / 30u));
}

int32_t Player::GetWaterIncome() const {
    return int32_t(uint32_t((uint64_t(m_WaterRing.m_Sum) << 16) / 30u));
}

void Player::ExpireRiceIncome(uint32_t now) {
    m_RiceRing.Expire(now);
}

void Player::ExpireWaterIncome(uint32_t now) {
    m_WaterRing.Expire(now);
}

// Only the clan's own kind of point counts, plus the invested ones. With low 10, high 20 and four
// points the cost is 10 + 10 x 0.6 = 16; from nine points on it is the high cost.
void Player::RecomputePointCost() {
    const PlayerWorldRules& world = gPlayerManager.m_WorldRules;
    const uint32_t n = (ClanRules().m_EarnsYang ? m_Yang : m_Yin) + m_InvestedPoints;
    const float low = float(world.m_LowPointCost), high = float(world.m_HighPointCost);
    m_PointCost = n < 10 ? low + (high - low) * player_internal::kPointCostTable[n] : high;
}

void Player::AddPoints(uint32_t& points, uint32_t n) {
    if (!gPlayerManager.m_Settings.m_YinYangEnabled) return;
    // Summed in 64 bits so that a huge n reaches the cap instead of wrapping to a small number.
    const uint64_t sum = uint64_t(points) + n;
    points = sum < kMaxYinYangPoints ? uint32_t(sum) : kMaxYinYangPoints;
    RecomputePointCost();
}

// All or nothing: removing 5 from 3 leaves 3. RemoveInvestedPoints instead stops at zero.
void Player::RemoveYinPoints(uint32_t n) {
    if (m_Yin >= n) m_Yin -= n;
    RecomputePointCost();
}

void Player::RemoveYangPoints(uint32_t n) {
    if (m_Yang >= n) m_Yang -= n;
    RecomputePointCost();
}

void Player::AddInvestedPoints(uint32_t n) {
    m_InvestedPoints += n;
    RecomputePointCost();
}

void Player::RemoveInvestedPoints(uint32_t n) {
    m_InvestedPoints -= player_internal::Min(m_InvestedPoints, n);
    RecomputePointCost();
}

// A cost not above 0 or a gain that is no finite number earns nothing: progress would never fall
// below 1 again.
void Player::AddToScore(float x, int yang) {
    const PlayerGameSettings& settings = gPlayerManager.m_Settings;
    if (!settings.m_YinYangEnabled) return;
    if (m_PointCost == 0.0f) RecomputePointCost();
    if (!(m_PointCost > 0.0f) || !(x - x == 0.0f)) return;
    const int32_t base = player_internal::BaseYinYangBuilding(m_Clan);
    const int32_t expansion = player_internal::YinYangBuilding(m_Clan, 1);
    // Either building is enough and owning both does not multiply twice. The expansion one counts
    // only with the expansion setting on.
    if (base >= 0 && (gPlayerServices->OwnsCompletedBuildingOfType(m_Id, base) ||
                      (settings.m_Expansion &&
                       gPlayerServices->OwnsCompletedBuildingOfType(m_Id, expansion))))
        x *= float(m_ClanPointMultiplier) * (1.0f / 65536.0f);
    // Yin and yang gains share this one progress value; the yang flag only decides which total
    // receives the finished points.
    m_PointProgress += x / m_PointCost;
    uint32_t& points = yang ? m_Yang : m_Yin;
    int earned = 0;
    // With progress 0.5, cost 10 and a gain of 18, progress becomes 2.3: two points are earned and
    // 0.3 carries over. The carried part is not rescaled when the cost changes.
    while (m_PointProgress >= 1.0f) {
        ++points;
        gPlayerManager.AddStat(m_Id, kStatYinYang);
        m_PointProgress -= 1.0f;
        RecomputePointCost();
        earned = 1;
        if (!(m_PointCost > 0.0f)) break;
    }
    if (earned && m_Id == gPlayerManager.GetLocalPlayerId()) gpPlayerPresentation->LocalPointsEarned(yang);
    if (points > kMaxYinYangPoints) points = kMaxYinYangPoints;
}

void Player::EarnPoints(float points) {
    if (ClanRules().m_EarnsYang)
        AddYangToScore(points);
    else
        AddYinToScore(points);
}

// Damage is 16.16 fixed point. The factor runs linearly from near at distance 0 to far at the
// radius: with near 1, far 0.5 and radius 20, distance 10 gives 0.75.
void Player::EarnForDamage(int32_t damage, float distance) {
    const PlayerWorldRules& world = gPlayerManager.m_WorldRules;
    const float d = float(damage) / 65536.0f * world.m_DamagePointFactor;
    const float r = float(world.m_DistanceRadius);
    // Testing this first also keeps a zero radius away from the division below.
    if (distance >= r)
        EarnPoints(d * world.m_FarFactor);
    else
        EarnPoints(d * (world.m_NearFactor +
                        (world.m_FarFactor - world.m_NearFactor) * distance / r));
}

// Uses a fixed falloff instead of the world's: full value at distance 0, 0.7 at 40, and a quarter
// from 100 on.
void Player::EarnForPeasantDamage(int32_t damage, float distance) {
    const float d = float(damage) / 65536.0f * gPlayerManager.m_WorldRules.m_DamagePointFactor;
    EarnPoints(distance >= 100.0f ? d * 0.25f : d * (1.0f - distance / 100.0f * 0.75f));
}

void Player::EarnForKill(int32_t damage) {
    const PlayerWorldRules& world = gPlayerManager.m_WorldRules;
    EarnPoints(float(damage) / 65536.0f * world.m_DamagePointFactor * world.m_KillPointFactor);
}

void Player::EarnForUnitKill(int32_t unitType) {
    const Data_Units* pRow = unitType >= 0 ? gDatLoader.FindUnitsRecord(unitType) : nullptr;
    // Written as a negated comparison so that a NaN is rejected along with zero and negative
    // values.
    if (!pRow || !(pRow->m_Open93 > 0.0f)) return;
    EarnPoints(pRow->m_Open93);
}

int Player::HasTechnique(int32_t t) const {
    return t >= 0 && t < kTechniqueCount && m_Learned.Test(uint32_t(t));
}

int Player::IsTechniqueInProgress(int32_t t) const {
    return t >= 0 && t < kTechniqueCount && m_InProgress.Test(uint32_t(t));
}

void Player::MarkTechniqueInProgress(int32_t t, int flag) {
    if (t < 0 || t >= kTechniqueCount) return;
    if (flag)
        m_InProgress.Set(uint32_t(t));
    else
        m_InProgress.Clear(uint32_t(t));
}

// The technique's rule picks the currency, whatever kind of point the clan earns.
int Player::CanAffordTechnique(int32_t t) const {
    if (t < 0 || t >= kTechniqueCount) return 0;
    const PlayerTechniqueRule& rule = gPlayerManager.m_Techniques[t];
    return (rule.m_PaidInYang ? m_Yang : m_Yin) >= rule.m_Cost;
}

// Its cost leaves the invested points only when it was being researched: a technique given
// outright was never paid for.
int Player::LearnTechnique(int32_t t) {
    if (t < 0 || t >= kTechniqueCount || m_Learned.Test(uint32_t(t))) return 0;
    m_Learned.Set(uint32_t(t));
    if (m_InProgress.Test(uint32_t(t))) {
        m_InProgress.Clear(uint32_t(t));
        RemoveInvestedPoints(gPlayerManager.m_Techniques[t].m_Cost);
    }
    // Called once the bits are settled, so HasTechnique already answers yes for this technique.
    gPlayerServices->ApplyLearnedTechniques(m_Id);
    return 1;
}

// Running mean: one hut at 10 plus a new one at 20 gives (10 x 1 + 20) / 2 = 15. For the first hut
// the old centre is weighted by zero.
void Player::AddHutToCentre(float x, float y) {
    const float old = float(m_HutCount);
    ++m_HutCount;
    m_HutCentre[0] = (m_HutCentre[0] * old + x) / float(m_HutCount);
    m_HutCentre[1] = (m_HutCentre[1] * old + y) / float(m_HutCount);
}

void Player::SetHutCentre(float x, float y, uint32_t count) {
    m_HutCount = count;
    // With count 0 the old coordinates stay, but GetDistanceToHutCentre ignores them and the next
    // AddHutToCentre gives them no weight.
    if (count > 0) {
        m_HutCentre[0] = x;
        m_HutCentre[1] = y;
    }
}

// Height is ignored. The answer 0 also stands for a player without huts.
float Player::GetDistanceToHutCentre(const K_Vector3& point) const {
    if (m_HutCount == 0) return 0.0f;
    return K_Vector3(point.x - m_HutCentre[0], point.y - m_HutCentre[1], 0.0f).Length();
}

void Player::SetCameraPosition(int32_t i, const K_Vector3& p) {
    if (i >= 0 && i < kCameraPositionCount) m_CameraPositions[i] = p;
}

K_Vector3 Player::GetCameraPosition(int32_t i) const {
    return (i >= 0 && i < kCameraPositionCount) ? m_CameraPositions[i] : K_Vector3();
}

// State 1 is covered, 2 counting down, 3 exposed, and 0 switches the mechanism off. A player who
// has never had a peasant hut is left alone, so the countdown cannot start before the first one.
// Each call moves at most one step.
void Player::UpdateExposure(uint32_t now) {
    const int32_t type = gPlayerManager.m_Settings.m_GameType;
    if (m_ExposureState == 0 || m_Id == kWildPlayer || type == 1 || type == 2 || !m_HadPeasantHut)
        return;
    // A regained hut, or death, cancels the countdown, and a later loss starts a full new one.
    if (m_HasPeasantHut || m_Dead) {
        if (m_ExposureState == 3) gPlayerServices->InvalidateAllSight();
        m_CountdownStart = 0;
        m_ExposureState = 1;
        return;
    }
    if (m_ExposureState == 2) {
        // A countdown begun at 1000 with a delay of 500 ends on the first call with now at 1500 or
        // later.
        if (now >= m_CountdownStart + gPlayerManager.m_WorldRules.m_ExposureDelay)
            m_ExposureState = 3;
    } else if (m_ExposureState != 3) {
        m_ExposureState = 2;
        m_CountdownStart = now;
        gPlayerServices->InvalidateAllSight();
    }
}

// A building that refuses the research gives the points back: the player would otherwise pay
// for nothing.
int Player::StartTechnique(int32_t t, uint32_t building) {
    if (t < 0 || t >= kTechniqueCount || m_Learned.Test(uint32_t(t)) ||
        m_InProgress.Test(uint32_t(t)) || !gPlayerServices->IsBuildingFreeForResearch(building))
        return 0;
    const PlayerTechniqueRule& rule = gPlayerManager.m_Techniques[t];
    uint32_t& points = rule.m_PaidInYang ? m_Yang : m_Yin;
    if (points < rule.m_Cost) return 0;
    points -= rule.m_Cost;
    // Moving the cost to invested keeps the total that RecomputePointCost uses when the technique
    // is paid in the clan's own kind of point, so starting research does not make the next point
    // cheaper.
    AddInvestedPoints(rule.m_Cost);
    if (!gPlayerServices->StartResearch(building, t)) {
        // The points go back first, because RemoveInvestedPoints recomputes the point cost from
        // them.
        points += rule.m_Cost;
        RemoveInvestedPoints(rule.m_Cost);
        return 0;
    }
    // Set only after the building accepts, so a refusal leaves no mark to undo.
    m_InProgress.Set(uint32_t(t));
    return 1;
}

// Does nothing unless the technique is being researched and not yet learned. The mark is cleared
// before the building is told, so IsTechniqueInProgress already answers no during CancelResearch.
void Player::CancelTechnique(int32_t t, uint32_t building) {
    if (!IsTechniqueInProgress(t) || HasTechnique(t)) return;
    m_InProgress.Clear(uint32_t(t));
    gPlayerServices->CancelResearch(building);
}
