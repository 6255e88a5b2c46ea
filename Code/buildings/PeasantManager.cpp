/*
 * Gives each player new peasants at their huts on a timer that slows as the population nears its
 * cap, and finds the nearest load, field, well, water source, building or horse for a unit to work
 * with. Init has to run before Update, since it allocates the timer array that Update needs.
 * Update then decides who is due, GeneratePeasant places the unit and ScheduleNextPeasant computes
 * the next wait. The searches pack their conditions into a small struct, hand it with a callback
 * to a sweep index and turn the returned key back into a pointer. Player, option and building
 * facts are asked through gPeasantServices, so replacing that pointer changes what the timers see.
 */
#include "buildings/PeasantManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "buildings/BuildingSeams.h"
#include "database/Data_World.h"
#include "world/GameGlobals.h"
#include "world/GameLog.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/SweepIndex.h"
#include "world/SyncChecksum.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <cmath>
#include <cstring>

namespace peasant_manager_internal {

// One row per clan that has peasants. A clan without a row gets null from FindPeasantClanTypes,
// and the callers take that as no huts, no cap and no peasants.
const PeasantClanTypes kClanTypes[] = {
    {0, 5, 6, 14, 12, 84},
    {2, 40, 46, 54, 50, 86},
    {3, 24, 32, 40, 38, 85},
    {5, 51, 59, 67, 64, 87},
};

// The clan behind each slot of m_pClanRows. Init fills the slots in this order and ClanRow finds
// them by the same index, so clan 3 is slot 2 in both; the order may change only for both
// together.
const int32_t kRowClans[4] = {5, 2, 3, 0};

PeasantServices gDefaultServices;

// Reinterprets the stored bits instead of converting the number: a plain cast would turn the bit
// pattern 0x3F000000 into about 1.06 billion, while the copy gives 0.5.
float BitsToFloat(int32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Zero and negative seconds become 0 before the cast, because a negative number cast to unsigned
// would turn into a wait of many days.
uint32_t MsOfSeconds(int32_t seconds) {
    return seconds <= 0 ? 0u : uint32_t(seconds) * 1000u;
}

// The kinds of object search.
enum ObjectSearchKind {
    // Shared by two walks that do not take the same kinds: AcceptObject knows no
    // kSearchFieldToWater, and IsAcceptedObject knows no kSearchFieldWithRice. A kind a walk does
    // not know matches nothing there.
    kSearchWaterLoad,
    kSearchRiceLoad,
    kSearchFieldWithRice,
    kSearchRipeField,
    kSearchFieldToWater,
};

constexpr int32_t kWalkerCategory = 3;

// Travels through the index as a void pointer. The position is the searcher's, from which the
// reach test starts.
struct ObjectSearch {
    int32_t m_Kind;
    int32_t m_Category;
    float m_X, m_Y;
};

// An object's amount against a share (percent) of its type's most, both 16.16.
int HoldsMoreThan(const Object& object, int64_t percent, int orEqual) {
    // Compares by cross-multiplying, so nothing is lost to division. With a most of 200 and 33
    // percent, an amount of 66.0 gives 4325376 * 100 = 432537600 against 13107200 * 33 =
    // 432537600, which passes only with orEqual. The products need 64 bits. Without a type record
    // the most is 0, so orEqual passes an amount of 0 and the strict form does not.
    const int64_t most = object.m_pTypeRecord ? int64_t(object.m_pTypeRecord->m_MaxAmount) << 16 : 0;
    const int64_t held = int64_t(object.GetAmount()) * 100;
    return orEqual ? held >= most * percent : held > most * percent;
}

// Callback of FindNearest: nonzero takes the object. Free, removed and claimed objects are refused
// first, so two peasants are not sent to one that is already claimed. The reach test comes last
// and is asked only for objects of the right kind.
int AcceptObject(uint32_t key, void* pUser) {
    const ObjectSearch& search = *static_cast<const ObjectSearch*>(pUser);
    Object* pObject = gObjectManager.GetObjectBySlot(key);
    if (!pObject || pObject->IsFree() || pObject->m_Removed || pObject->IsClaimed()) return 0;
    switch (search.m_Kind) {
    case kSearchWaterLoad:
        if (!pObject->IsWaterLoad()) return 0;
        break;
    case kSearchRiceLoad:
        if (!pObject->IsRiceLoad()) return 0;
        break;
    case kSearchFieldWithRice:
        if (!pObject->IsRiceField() || !HoldsMoreThan(*pObject, 5, 0)) return 0;
        break;
    case kSearchRipeField:
        if (!pObject->IsRiceField() || !HoldsMoreThan(*pObject, 33, 1)) return 0;
        break;
    default:
        return 0;
    }
    return gBuildingSeams.m_pReach->CanReach(search.m_Category, search.m_X, search.m_Y,
                                             pObject->m_Position.x, pObject->m_Position.y);
}

enum BuildingSearchKind {
    kSearchHut,
    kSearchWell,
    kSearchConstruction,
    kSearchStable,
    kSearchBurning,
};

// The building counterpart of ObjectSearch, with the owner added because buildings are matched by
// player while loads and fields are not.
struct BuildingSearch {
    int32_t m_Kind;
    int32_t m_Owner;
    int32_t m_Category;
    float m_X, m_Y;
};

// Looks through the rows of all clans and not just the owner's, so a player's hut or well counts
// whichever clan its type belongs to.
int IsHutOrWellType(int32_t type, int well) {
    for (const PeasantClanTypes& t : kClanTypes)
        if (type == (well ? t.m_WellType : t.m_HutType)) return 1;
    return 0;
}

// Callback of FindNearest for buildings. Owner and destruction are checked for every kind; the
// state that matters differs, so completeness is asked only for huts and wells, and a site must be
// exactly in the construction state.
int AcceptBuilding(uint32_t key, void* pUser) {
    const BuildingSearch& search = *static_cast<const BuildingSearch*>(pUser);
    Building* p = gBuildingManager.GetBuildingAt(key);
    if (!p || p->IsDestroyed() || p->GetOwner() != search.m_Owner) return 0;
    switch (search.m_Kind) {
    case kSearchHut:
    case kSearchWell:
        if (!p->IsComplete() || !IsHutOrWellType(p->GetType(), search.m_Kind == kSearchWell))
            return 0;
        break;
    case kSearchConstruction:
        if (p->m_State != kBuildingUnderConstruction) return 0;
        break;
    case kSearchStable:
        if (!p->IsStable(1) || p->IsStableFull()) return 0;
        break;
    case kSearchBurning:
        // Written as a negated comparison so that a fire amount that is not a number is refused
        // too.
        if (!(p->m_FireAmount > 0.0f)) return 0;
        break;
    default:
        return 0;
    }
    return gBuildingSeams.m_pReach->CanReach(search.m_Category, search.m_X, search.m_Y,
                                             p->m_Position.x, p->m_Position.y);
}

// The list is shared with BuildRiceFieldClusters, which must not add or remove nodes while a query
// is running.
struct ClusterQuery {
    K_List<PeasantManager::RiceField>* m_pFields;
    int32_t m_Cluster;
};

// Does its work by marking list nodes. A field joins only while its cluster is still -1, so the
// first cluster to reach it keeps it. Matching goes by handle, and a field that is not in the list
// is passed over.
int JoinCluster(uint32_t key, void* pUser) {
    ClusterQuery& query = *static_cast<ClusterQuery*>(pUser);
    const Object* pObject = gObjectManager.GetObjectBySlot(key);
    if (!pObject || pObject->IsFree() || !pObject->IsRiceField()) return 0;
    for (auto* n = query.m_pFields->GetHeadNode(); n; n = n->m_pNext)
        if (n->m_Data.m_Handle == pObject->GetHandle() && n->m_Data.m_Cluster == -1)
            n->m_Data.m_Cluster = query.m_Cluster;
    return 0;
}

// Keeps a coordinate within 0 and size - 1: on a map 256 wide, 260 becomes 255 and -4 becomes 0.
float ClampToMap(float value, float size) {
    if (value < 0.0f) return 0.0f;
    return value > size - 1.0f ? size - 1.0f : value;
}

} // namespace peasant_manager_internal

// Starts at the default object, so the pointer can be used without any set-up.
// ResetPeasantServices restores it after a replacement.
PeasantServices* gPeasantServices = &peasant_manager_internal::gDefaultServices;

void ResetPeasantServices() {
    gPeasantServices = &peasant_manager_internal::gDefaultServices;
}

int PeasantServices::IsPlayerInGame(int32_t player) {
    return gPlayerManager.IsPlayerActive(player);
}

int32_t PeasantServices::GetPlayerClan(int32_t player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? p->GetClan() : -1;
}

int PeasantServices::IsComputerPlayer(int32_t player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? p->IsComputer() : 0;
}

float PeasantServices::GetComputerIntelligence(int32_t player) {
    return gPlayerServices->GetComputerIntelligence(player);
}

int32_t PeasantServices::GetPopulationForCap(int32_t player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? p->GetPopulationForCap() : 0;
}

int32_t PeasantServices::CountCompletedBuildings(int32_t player, int32_t type) {
    return gBuildingManager.GetBuildingCount(player, type);
}

// Returns 1 only when a unit was really made. The hut goes to the end of its type list after a
// successful spawn; a failed one leaves the order as it was, so the same hut can be tried again.
int PeasantServices::SpawnAtFlaggedHut(int32_t player, int32_t hutType, int32_t unitType) {
    Building* pHut = gBuildingManager.FindHutWithFirstFlag(player, hutType);
    if (!pHut || pHut->IsDestroyed()) return 0;
    if (!pHut->SpawnUnit(unitType, player)) return 0;
    gBuildingManager.MoveToEndOfTypeList(pHut);
    return 1;
}

int32_t PeasantServices::CountFlaggedHuts(int32_t player, int32_t hutType) {
    return gBuildingManager.CountHutsWithFirstFlag(player, hutType);
}

uint32_t PeasantServices::GetRiceLimit(int32_t player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? p->GetRiceLimit() : 0;
}

uint32_t PeasantServices::GetWaterLimit(int32_t player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p ? p->GetWaterLimit() : 0;
}

void PeasantServices::CountUnitCreated(int32_t player) {
    if (Player* p = gPlayerManager.GetPlayer(player)) ++p->m_Stats.m_UnitsCreated;
}

uint32_t PeasantServices::GetPeasantCapOption() {
    return gGameSetup.m_PeasantCap;
}

uint32_t PeasantServices::GetGameType() {
    return gGameSetup.m_GameType;
}

int32_t PeasantServices::GetLocalPlayer() {
    return gPlayerManager.GetLocalPlayerId();
}

int PeasantServices::IsExpansionGame() {
    return gGameSetup.m_bExpansion != 0;
}

// Null stands for a clan without peasants and has to be tested before the row is used.
const PeasantClanTypes* FindPeasantClanTypes(int32_t clan) {
    for (const PeasantClanTypes& t : peasant_manager_internal::kClanTypes)
        if (t.m_Clan == clan) return &t;
    return nullptr;
}

// Writes each word lowest byte first whatever the machine's own order, so 0x01020304 becomes 04 03
// 02 01 and peers can compare the bytes.
void PeasantManagerSyncRecord::Write(uint8_t* pOut) const {
    for (uint32_t i = 0; i < 50; ++i) {
        const uint32_t w = m_Words[i];
        pOut[4 * i] = uint8_t(w);
        pOut[4 * i + 1] = uint8_t(w >> 8);
        pOut[4 * i + 2] = uint8_t(w >> 16);
        pOut[4 * i + 3] = uint8_t(w >> 24);
    }
}

int PeasantManagerSyncRecord::Read(const uint8_t* p, uint32_t length, const char* pSource) {
    if (length != kPeasantSyncRecordSize) {
        // Reports the smaller of the two lengths: 120 for a record of 120 bytes, 200 for one that
        // is too long. The words keep their old values on refusal.
        K_ReportRefusal(pSource, "peasant manager record is not 200 bytes",
                        int64_t(length < kPeasantSyncRecordSize ? length : kPeasantSyncRecordSize));
        return 0;
    }
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign.
    for (uint32_t i = 0; i < 50; ++i)
        m_Words[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                     uint32_t(p[4 * i + 3]) << 24;
    return 1;
}

PeasantManager gPeasantManager;

PeasantManager::PeasantManager() {}

PeasantManager::~PeasantManager() {
    Release();
}

// Can be called again at any time because the freed pointers are cleared. The clan rows are only
// forgotten, not freed here. With the timer array gone, Update does nothing until the next Init.
void PeasantManager::Release() {
    K_Free(m_pNextPeasantTime);
    m_pNextPeasantTime = nullptr;
    for (const Data_Clans*& p : m_pClanRows) p = nullptr;
    K_Free(m_pWaterBodies);
    m_pWaterBodies = nullptr;
    m_WaterBodyCount = 0;
    m_RiceFields.Reset();
    m_ClusterCentres.Reset();
}

void PeasantManager::Init() {
    using namespace peasant_manager_internal;
    Release();
    // Zeroed on purpose: a time of 0 means the timer has not started, so the first Update begins a
    // wait instead of placing a peasant.
    m_pNextPeasantTime = static_cast<uint32_t*>(K_AllocZeroed(kPeasantPlayers, sizeof(uint32_t)));
    m_ScratchHandle = 0xFFFF;
    // Must come before the player loop, since ClanRow reads these slots when the caps are looked
    // up.
    for (int i = 0; i < 4; ++i) m_pClanRows[i] = gDatLoader.FindClansRecord(kRowClans[i]);
    const uint32_t option = gPeasantServices->GetPeasantCapOption();
    for (int32_t p = 0; p < kPeasantPlayers; ++p) {
        m_GenerationEnabled[p] = 1;
        m_LastPeasantTime[p] = 0;
        m_LastPopulation[p] = 0;
        m_PeasantCap[p] = 0;
        const int32_t clan = gPeasantServices->GetPlayerClan(p);
        const Data_Clans* pRow = FindPeasantClanTypes(clan) ? ClanRow(clan) : nullptr;
        // A player without a clan row keeps the cap of 0 set above, which leaves Update no room to
        // create anyone.
        if (!pRow) continue;
        const int32_t caps[3] = {pRow->m_PeasantCap1, pRow->m_PeasantCap2, pRow->m_PeasantCap3};
        // The option picks one of the three caps; option 3 or more leaves the cap at 0. A negative
        // cap in the record also becomes 0, where a bare cast would make it practically unlimited.
        if (option < 3) m_PeasantCap[p] = caps[option] < 0 ? 0u : uint32_t(caps[option]);
    }
    m_ShownPlayer = gPeasantServices->GetLocalPlayer();
}

const Data_Clans* PeasantManager::ClanRow(int32_t clan) const {
    using namespace peasant_manager_internal;
    for (int i = 0; i < 4; ++i)
        if (kRowClans[i] == clan) return m_pClanRows[i];
    return nullptr;
}

// A negative player stands for all players; a number past the last one matches nobody and changes
// nothing.
void PeasantManager::EnablePeasantCreation(int32_t player) {
    for (int32_t p = 0; p < kPeasantPlayers; ++p)
        if (player < 0 || p == player) m_GenerationEnabled[p] = 1;
}

void PeasantManager::DisablePeasantCreation(int32_t player) {
    for (int32_t p = 0; p < kPeasantPlayers; ++p)
        if (player < 0 || p == player) m_GenerationEnabled[p] = 0;
}

// With a negative player the question becomes whether creation is on for at least one of them.
int PeasantManager::IsPeasantCreationEnabled(int32_t player) const {
    if (player < 0) {
        for (int32_t p = 0; p < kPeasantPlayers; ++p)
            if (m_GenerationEnabled[p]) return 1;
        return 0;
    }
    return IsPlayer(player) ? m_GenerationEnabled[player] : 0;
}

uint32_t PeasantManager::GetNextPeasantTime(int32_t player) const {
    return IsPlayer(player) && m_pNextPeasantTime ? m_pNextPeasantTime[player] : 0;
}

// Strictly earlier, the same comparison as in Update. A timer that has not started holds 0 and
// therefore also answers yes once now is above 0.
int PeasantManager::IsPeasantDue(int32_t player, uint32_t now) const {
    return IsPlayer(player) && m_pNextPeasantTime && m_pNextPeasantTime[player] < now;
}

uint32_t PeasantManager::GetPeasantCap(int32_t player) const {
    return IsPlayer(player) ? m_PeasantCap[player] : 0;
}

int32_t PeasantManager::CountPeasantHuts(int32_t player) {
    const PeasantClanTypes* t = FindPeasantClanTypes(gPeasantServices->GetPlayerClan(player));
    return t && IsPlayer(player) ? gPeasantServices->CountCompletedBuildings(player, t->m_HutType) : 0;
}

int32_t PeasantManager::CountYinYangBuildings(int32_t player) {
    const PeasantClanTypes* t = FindPeasantClanTypes(gPeasantServices->GetPlayerClan(player));
    return t && IsPlayer(player) ? gPeasantServices->CountCompletedBuildings(player, t->m_YinYangType)
                                 : 0;
}

// Outside an expansion game the answer is 0 without looking at the buildings, so IsLimitAtExpected
// can add it in unconditionally.
int32_t PeasantManager::CountExpansionYinYangBuildings(int32_t player) {
    const PeasantClanTypes* t = FindPeasantClanTypes(gPeasantServices->GetPlayerClan(player));
    if (!t || !IsPlayer(player) || !gPeasantServices->IsExpansionGame()) return 0;
    return gPeasantServices->CountCompletedBuildings(player, t->m_ExpansionYinYangType);
}

int32_t PeasantManager::CountFlaggedPeasantHuts(int32_t player) {
    const PeasantClanTypes* t = FindPeasantClanTypes(gPeasantServices->GetPlayerClan(player));
    return t && IsPlayer(player) ? gPeasantServices->CountFlaggedHuts(player, t->m_HutType) : 0;
}

// Tells whether the player's storage limit has reached what their buildings should give. The rice
// and water forms share the formula and differ only in the columns read. A player without a clan
// row gets 0.
int PeasantManager::IsLimitAtExpected(int32_t player, int water) {
    const int32_t clan = gPeasantServices->GetPlayerClan(player);
    const Data_Clans* pRow = IsPlayer(player) && FindPeasantClanTypes(clan) ? ClanRow(clan) : nullptr;
    if (!pRow) return 0;
    const int64_t base = water ? pRow->m_WaterStorage : pRow->m_RiceStorage;
    const int64_t perHut = water ? pRow->m_WaterStoragePerBuilding : pRow->m_RiceStoragePerBuilding;
    const int64_t perYinYang =
        water ? pRow->m_WaterStoragePerOtherBuilding : pRow->m_RiceStoragePerOtherBuilding;
    const int64_t yinYang =
        int64_t(CountYinYangBuildings(player)) + CountExpansionYinYangBuildings(player);
    // The base already covers the first hut, hence the minus one. With a base of 100, 20 per hut,
    // 10 per other building, 3 huts and 2 others, 100 + 40 + 20 = 160 is expected. With no hut at
    // all one share is taken off the base, which is why the sum is signed.
    const int64_t expected = base + perHut * (int64_t(CountPeasantHuts(player)) - 1) +
                             perYinYang * yinYang;
    const uint32_t limit =
        water ? gPeasantServices->GetWaterLimit(player) : gPeasantServices->GetRiceLimit(player);
    return int64_t(limit) >= expected;
}

int PeasantManager::IsRiceLimitAtExpected(int32_t player) {
    return IsLimitAtExpected(player, 0);
}

int PeasantManager::IsWaterLimitAtExpected(int32_t player) {
    return IsLimitAtExpected(player, 1);
}

int PeasantManager::GeneratePeasant(int32_t player) {
    if (!IsPlayer(player)) return 0;
    const PeasantClanTypes* t = FindPeasantClanTypes(gPeasantServices->GetPlayerClan(player));
    // Players of other clans have no huts of these types, so they never get this far.
    if (!t || CountPeasantHuts(player) <= 0) return 0;
    // Having a hut is not enough: the spawn can still fail, for example when no hut has its first
    // flag. The 0 is passed on so that Update keeps the peasant due.
    if (!gPeasantServices->SpawnAtFlaggedHut(player, t->m_HutType, t->m_PeasantType)) return 0;
    if (player == gPeasantServices->GetLocalPlayer()) gPeasantServices->PingHut(player);
    return 1;
}

// Works out the wait in milliseconds between the clan's shortest and longest interval, by how full
// the population is. The new time counts from the last peasant and not from now, so calling it
// again midway does not restart the wait. With queryOnly the stored time is left alone; without a
// clan row or a hut it returns 0 and stores nothing.
uint32_t PeasantManager::ScheduleNextPeasant(int32_t player, uint32_t now, int show,
                                             int queryOnly) {
    using namespace peasant_manager_internal;
    (void)now;
    if (!IsPlayer(player)) return 0;
    const int32_t clan = gPeasantServices->GetPlayerClan(player);
    const Data_Clans* pRow = FindPeasantClanTypes(clan) ? ClanRow(clan) : nullptr;
    if (!pRow) return 0;
    uint32_t lo = MsOfSeconds(pRow->m_PeasantIntervalMin);
    uint32_t hi = MsOfSeconds(pRow->m_PeasantIntervalMax);
    if (gPeasantServices->IsPlayerInGame(player) && gPeasantServices->IsComputerPlayer(player) &&
        player != 9) {
        // A cleverer computer player waits less: an intelligence of 100 gives 1 - 100/400 = 0.75,
        // so 20000 ms becomes 15000. Player 9 keeps the plain interval even when run by the
        // computer.
        const float f = 1.0f - gPeasantServices->GetComputerIntelligence(player) / 400.0f;
        lo = uint32_t(float(lo) * f);
        hi = uint32_t(float(hi) * f);
    }
    const uint32_t cap = m_PeasantCap[player];
    const int32_t pop = gPeasantServices->GetPopulationForCap(player);
    // Subtracted in 64 signed bits: a cap of 30 with a population of 32 gives -2, where unsigned
    // arithmetic would wrap to a huge room.
    const float room = float(int64_t(cap) - pop);
    const int32_t huts = CountPeasantHuts(player);
    if (huts <= 0) return 0;
    float spread = 0.0f;
    // Each further hut closes a tenth of what is left to 1: 0 for one hut, 0.1 for two, 0.19 for
    // three, 0.271 for four. It is the weight of the gentler curve below.
    for (int32_t i = 1; i < huts; ++i) spread = spread + (1.0f - spread) / 10.0f;
    // The share is stored as float bits in an integer field. A cap of 40 with a share of 0.5 gives
    // 20 - 1 = 19, so slowing starts at a population of 20.
    const int64_t threshold = int64_t(float(cap) * BitsToFloat(pRow->m_PeasantCapShare)) - 1;
    float u = 0.0f;
    if (pop > threshold) {
        // The slowing runs from the threshold to the cap; a cap at or under the threshold is
        // slow at once.
        const int64_t span = int64_t(cap) - threshold;
        float w = span <= 0 ? 1.0f : float(pop - threshold) / float(span);
        if (w > 1.0f) w = 1.0f;
        float v = w * w * w;
        if (room == 0.0f) w = v = 1.0f;
        // Blends a straight line with its cube, which is lower between 0 and 1, so more huts mean
        // a shorter wait. With cap 40, threshold 19 and population 30, w = 11/21 = 0.524 and v =
        // 0.144; three huts give 0.524 * 0.81 + 0.144 * 0.19 = 0.452. Between 20 and 60 seconds
        // that is a wait of about 38 seconds.
        u = w * (1.0f - spread) + v * spread;
    }
    uint32_t interval = lo;
    // At exactly the cap, or when the longest interval is not above the shortest, the wait stays
    // at the shortest and u has no effect.
    if (room != 0.0f && hi > lo) interval = lo + uint32_t(float(hi - lo) * u);
    // In game type 3 no peasant ever falls due: a number plus its complement is 0xFFFFFFFF, and no
    // time is later than that. For a last time of 5000, 5000 + 4294962295 = 4294967295.
    if (gPeasantServices->GetGameType() == 3) interval = ~m_LastPeasantTime[player];
    if (show && player == m_ShownPlayer) gPeasantServices->ShowPeasantInterval(interval);
    if (!queryOnly && m_pNextPeasantTime)
        m_pNextPeasantTime[player] = m_LastPeasantTime[player] + interval;
    return interval;
}

// Runs each player's timer, where 0 means not started. A started timer that has run out places a
// peasant and starts again; one that has not started only begins its wait. Players who are out of
// the game or switched off are skipped, and their times stay as they were.
void PeasantManager::Update(uint32_t now) {
    if (!m_pNextPeasantTime) return;
    for (int32_t p = 0; p < kPeasantPlayers; ++p) {
        if (!gPeasantServices->IsPlayerInGame(p) || !m_GenerationEnabled[p]) continue;
        if (CountPeasantHuts(p) <= 0) {
            // Without huts the timer is cleared, so a hut finished later starts a full wait
            // instead of giving a peasant at once for the time gone by.
            m_pNextPeasantTime[p] = 0;
            continue;
        }
        const int32_t pop = gPeasantServices->GetPopulationForCap(p);
        const int64_t room = int64_t(m_PeasantCap[p]) - pop;
        // A full population clears the timer too. The branch below then restarts it on each pass
        // without placing anyone, so the wait counts from the last pass at which the player was
        // full.
        if (room <= 0) m_pNextPeasantTime[p] = 0;
        if (m_pNextPeasantTime[p] < now) {
            if (m_pNextPeasantTime[p] != 0) {
                if (room < 1) continue;
                // After a failed spawn the time stays in the past, so the next Update tries again,
                // and nothing is counted.
                if (!GeneratePeasant(p)) continue;
                gPeasantServices->CountUnitCreated(p);
            }
            // Has to be set before the call below, which adds the interval to this time.
            m_LastPeasantTime[p] = now;
            ScheduleNextPeasant(p, now, 1, 0);
        } else if (uint32_t(pop) != m_LastPopulation[p]) {
            // The population changed during a wait, so the wait is measured again from the same
            // starting point. With a last peasant at 10000, an interval growing from 20000 to
            // 26000 moves the next one from 30000 to 36000.
            m_LastPopulation[p] = uint32_t(pop);
            ScheduleNextPeasant(p, now, 1, 0);
        }
    }
}

// Five blocks of ten words, one word per player in each. The order is part of the checksum, so
// changing it on one peer alone would look like a difference in the game.
void PeasantManager::BuildSyncRecord(PeasantManagerSyncRecord& record) const {
    for (int32_t p = 0; p < kPeasantPlayers; ++p) {
        record.m_Words[p] = m_pNextPeasantTime ? m_pNextPeasantTime[p] : 0;
        record.m_Words[10 + p] = uint32_t(m_GenerationEnabled[p]);
        record.m_Words[20 + p] = m_PeasantCap[p];
        record.m_Words[30 + p] = m_LastPopulation[p];
        record.m_Words[40 + p] = m_LastPeasantTime[p];
    }
}

// Sums the written bytes and not the members in memory, so the result does not depend on byte
// order or padding. The log receives exactly the bytes that were summed.
uint32_t PeasantManager::SyncChecksum(int writeToLog) const {
    PeasantManagerSyncRecord record;
    BuildSyncRecord(record);
    uint8_t bytes[kPeasantSyncRecordSize];
    record.Write(bytes);
    if (writeToLog) Log::WriteDataRecord(kPeasantSyncLogKind, bytes, kPeasantSyncRecordSize);
    return ComputeSyncChecksum(bytes, kPeasantSyncRecordSize, 0);
}

// Common end of the building searches. A maxDistance of 0 or less means no limit, passed on as a
// null pointer; otherwise a local copy is handed over, because the index takes the limit by
// address. Returns null when nothing is accepted.
Building* PeasantManager::FindNearestBuilding(int32_t kind, int32_t owner, float x, float y,
                                              float maxDistance, int32_t category) {
    using namespace peasant_manager_internal;
    BuildingSearch search = {kind, owner, category, x, y};
    float distance = maxDistance;
    const uint32_t key = gSweepIndexes[kSweepBuildings].FindNearest(
        AcceptBuilding, &search, x, y, maxDistance > 0.0f ? &distance : nullptr);
    return key == kSweepNoKey ? nullptr : gBuildingManager.GetBuildingAt(key);
}

Building* PeasantManager::FindNearestPeasantHut(int32_t owner, float x, float y, int32_t category) {
    return FindNearestBuilding(peasant_manager_internal::kSearchHut, owner, x, y, 0.0f, category);
}

Building* PeasantManager::FindNearestWell(int32_t owner, float x, float y, int32_t category) {
    return FindNearestBuilding(peasant_manager_internal::kSearchWell, owner, x, y, 0.0f, category);
}

Building* PeasantManager::FindBuildingUnderConstruction(int32_t owner, float x, float y,
                                                        float maxDistance, int32_t category) {
    return FindNearestBuilding(peasant_manager_internal::kSearchConstruction, owner, x, y,
                               maxDistance, category);
}

namespace peasant_manager_internal {
// Holds only the keys of the rectangle; the units are examined after the walk. The array has room
// for the whole unit pool and CollectHorse stops adding when it is full.
struct HorseSearch {
    uint32_t m_Keys[kUnitPoolSize];
    uint32_t m_Count = 0;
};

int CollectHorse(uint32_t key, void* pUser) {
    HorseSearch& search = *static_cast<HorseSearch*>(pUser);
    if (search.m_Count < kUnitPoolSize) search.m_Keys[search.m_Count++] = key;
    return 1;
}

// A free horse of the type: alive, nobody on it or leading it, not held, not attached, not
// going back to a stable (P1 21), and its own category connects it with (x, y). In the index's
// order, a later one only when strictly nearer.
Unit* NearestFreeHorse(int32_t type, float x, float y, float radius) {
    // The negated comparison also refuses a radius that is not a number, which would otherwise
    // spoil the rectangle.
    if (!gSweepIndexes[kSweepUnits].GetQuantum() || !(radius >= 0.0f)) return nullptr;
    HorseSearch search;
    TerrainSeam& terrain = GetTerrainSeam();
    const float w = terrain.GetWorldWidth() - 1.0f, h = terrain.GetWorldHeight() - 1.0f;
    auto clamp = [](float v, float hi) { return v < 0.0f ? 0.0f : (v > hi ? hi : v); };
    // The area is a square and no distance is tested afterwards, so the radius is not a strict
    // limit: with a radius of 10, a horse 9 away on both axes, about 12.7 in all, can still be
    // chosen.
    const SweepRect rect{clamp(x - radius, w), clamp(y - radius, h), clamp(x + radius, w), clamp(y + radius, h)};
    gSweepIndexes[kSweepUnits].QueryRect(CollectHorse, &search, rect);
    Unit* pBest = nullptr;
    float best = 0.0f;
    for (uint32_t i = 0; i < search.m_Count; ++i) {
        Unit* p = gUnitManager.GetUnitByIndex(search.m_Keys[i]);
        if (!p || p->m_Type != type || p->IsDeadOrDying() || p->GetRider() || p->GetClaimer() ||
            p->m_Hold || p->m_Attachment.m_Mode != AttachmentRecord::kNone)
            continue;
        const UnitOrder* pOrder = p->GetCurrentOrder();
        if (pOrder && pOrder->m_Params[1] == 21) continue;
        if (!gBuildingSeams.m_pReach->CanReach(p->GetPathingCategory(), p->m_Position.x, p->m_Position.y, x, y))
            continue;
        const float dx = p->m_Position.x - x, dy = p->m_Position.y - y;
        const float d = dx * dx + dy * dy;
        if (!pBest || d < best) pBest = p, best = d;
    }
    return pBest;
}
} // namespace peasant_manager_internal

// Differs from FindNearestHorse only in the unit type, 81 against 79; the conditions for a free
// horse are shared.
Unit* PeasantManager::FindNearestWildHorse(float x, float y, float radius) {
    return peasant_manager_internal::NearestFreeHorse(81, x, y, radius);
}

Unit* PeasantManager::FindNearestHorse(float x, float y, float radius) {
    return peasant_manager_internal::NearestFreeHorse(79, x, y, radius);
}

Building* PeasantManager::FindStableWithRoom(int32_t owner, float x, float y, int32_t category) {
    return FindNearestBuilding(peasant_manager_internal::kSearchStable, owner, x, y, 0.0f, category);
}

Building* PeasantManager::FindNearestBurningBuilding(int32_t owner, float x, float y, int32_t category) {
    return FindNearestBuilding(peasant_manager_internal::kSearchBurning, owner, x, y, 0.0f, category);
}

// Object counterpart of FindNearestBuilding, with the same rule that a maxDistance of 0 or less
// lifts the limit.
Object* PeasantManager::FindNearestObject(int32_t kind, float x, float y, float maxDistance,
                                          int32_t category) {
    using namespace peasant_manager_internal;
    ObjectSearch search = {kind, category, x, y};
    float distance = maxDistance;
    const uint32_t key = gSweepIndexes[kSweepObjects].FindNearest(
        AcceptObject, &search, x, y, maxDistance > 0.0f ? &distance : nullptr);
    return key == kSweepNoKey ? nullptr : gObjectManager.GetObjectBySlot(key);
}

// The owner goes unnamed here and in the other load and field searches because it is not used: an
// unclaimed load serves whoever can reach it.
Object* PeasantManager::FindNearestWaterLoad(int32_t, float x, float y, float maxDistance,
                                             int32_t category) {
    return FindNearestObject(peasant_manager_internal::kSearchWaterLoad, x, y, maxDistance, category);
}

Object* PeasantManager::FindNearestRiceLoad(int32_t, float x, float y, float maxDistance,
                                            int32_t category) {
    return FindNearestObject(peasant_manager_internal::kSearchRiceLoad, x, y, maxDistance, category);
}

Object* PeasantManager::FindRiceFieldWithRiceAnywhere(int32_t owner, float x, float y,
                                                      int32_t category) {
    return FindRiceFieldWithRice(owner, x, y, 0.0f, category);
}

// Wants strictly more than 5 percent of the field's most, so a field with a most of 100 is refused
// at 5.0 and taken just above it.
Object* PeasantManager::FindRiceFieldWithRice(int32_t, float x, float y, float maxDistance,
                                              int32_t category) {
    return FindNearestObject(peasant_manager_internal::kSearchFieldWithRice, x, y, maxDistance,
                             category);
}

// Ripe means at least 33 percent, and here the limit itself counts: 33.0 out of 100 is enough.
Object* PeasantManager::FindRipeRiceField(int32_t, float x, float y, float maxDistance,
                                          int32_t category) {
    return FindNearestObject(peasant_manager_internal::kSearchRipeField, x, y, maxDistance, category);
}

// Groups the fields greedily: the first field without a cluster opens one and takes the free
// fields in the square 20 to each side. Joined fields do not extend it. In a row at 100, 115 and
// 130, the first takes the second, and the third opens its own cluster although it is only 15 from
// its neighbour. The grouping thus depends on the object manager's order.
void PeasantManager::BuildRiceFieldClusters() {
    using namespace peasant_manager_internal;
    m_RiceFields.RemoveAll();
    m_ClusterCentres.RemoveAll();
    K_List<Object*>::Node* pCursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(pCursor); p; p = gObjectManager.NextObject(pCursor))
        if (p->IsRiceField()) m_RiceFields.AddTail(RiceField{p->GetHandle(), -1, p->m_Position});
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth(), height = terrain.GetWorldHeight();
    int32_t clusters = 0;
    for (auto* n = m_RiceFields.GetHeadNode(); n; n = n->m_pNext) {
        if (n->m_Data.m_Cluster != -1) continue;
        // The opening field is marked before the query, so each cluster has at least one member
        // whatever the index returns, and the averages below never divide by 0.
        n->m_Data.m_Cluster = clusters;
        const K_Vector3& at = n->m_Data.m_Position;
        const SweepRect rect = {ClampToMap(at.x - 20.0f, width), ClampToMap(at.y - 20.0f, height),
                                ClampToMap(at.x + 20.0f, width), ClampToMap(at.y + 20.0f, height)};
        ClusterQuery query = {&m_RiceFields, clusters};
        gSweepIndexes[kSweepObjects].QueryRect(JoinCluster, &query, rect);
        ++clusters;
    }
    // Centres are added in cluster order, so the position in m_ClusterCentres is the cluster
    // number stored in the fields.
    for (int32_t c = 0; c < clusters; ++c) {
        K_Vector3 sum(0.0f, 0.0f, 0.0f);
        uint32_t count = 0;
        for (auto* n = m_RiceFields.GetHeadNode(); n; n = n->m_pNext)
            if (n->m_Data.m_Cluster == c) {
                sum = sum + n->m_Data.m_Position;
                ++count;
            }
        m_ClusterCentres.AddTail(
            K_Vector3(sum.x / float(count), sum.y / float(count), sum.z / float(count)));
    }
}

namespace peasant_manager_internal {

// Left squared because most callers only compare distances; FindHarvestTarget takes the root where
// it needs real units.
float DistanceSquared(const WorldObject& o, float x, float y) {
    const float dx = o.m_Position.x - x, dy = o.m_Position.y - y;
    return dx * dx + dy * dy;
}

// A walk over a rectangle of the object index keeping the nearest accepted object (a later
// one only when strictly nearer), or for watering the emptiest field.
struct AreaSearch {
    int32_t m_Kind;
    int32_t m_Category;
    float m_X, m_Y;
    Object* m_pBest;
    // Squared, and meaningful only once m_pBest is set; until then the 0 it starts with is not a
    // distance.
    float m_BestDistance;
};

int IsAcceptedObject(const Object& o, int32_t kind) {
    switch (kind) {
    case kSearchWaterLoad:
        return o.IsWaterLoad();
    case kSearchRiceLoad:
        return o.IsRiceLoad();
    case kSearchRipeField:
        return o.IsRiceField() && HoldsMoreThan(o, 33, 1);
    // Any field will do, full or empty; KeepNearestInArea does the ranking by amount.
    case kSearchFieldToWater:
        return o.IsRiceField();
    default:
        return 0;
    }
}

// Visits the whole rectangle and keeps its result in the search struct, so the return value
// carries nothing.
int KeepNearestInArea(uint32_t key, void* pUser) {
    AreaSearch& search = *static_cast<AreaSearch*>(pUser);
    Object* p = gObjectManager.GetObjectBySlot(key);
    if (!p || p->IsFree() || p->m_Removed || p->IsClaimed() || !IsAcceptedObject(*p, search.m_Kind))
        return 0;
    const float d = DistanceSquared(*p, search.m_X, search.m_Y);
    if (search.m_pBest) {
        if (search.m_Kind == kSearchFieldToWater) {
            // The emptier field wins whatever its distance, and distance decides only between
            // equal amounts. A field holding 200 far away replaces one holding 300 close by, while
            // another with 200 at the same distance does not.
            const int32_t kept = search.m_pBest->GetAmount(), amount = p->GetAmount();
            if (amount > kept || (amount == kept && !(d < search.m_BestDistance))) return 0;
        } else if (!(d < search.m_BestDistance)) {
            return 0;
        }
    }
    // Asked only for a candidate that would win, and before it is stored, so an unreachable object
    // cannot push out a reachable one.
    if (!gBuildingSeams.m_pReach->CanReach(search.m_Category, search.m_X, search.m_Y,
                                           p->m_Position.x, p->m_Position.y))
        return 0;
    search.m_pBest = p;
    search.m_BestDistance = d;
    return 0;
}

Object* NearestInRect(int32_t kind, int32_t category, float x, float y, const SweepRect& rect) {
    AreaSearch search = {kind, category, x, y, nullptr, 0.0f};
    gSweepIndexes[kSweepObjects].QueryRect(KeepNearestInArea, &search, rect);
    return search.m_pBest;
}

SweepRect SquareOnMap(float x, float y, float half) {
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth(), height = terrain.GetWorldHeight();
    return SweepRect{ClampToMap(x - half, width), ClampToMap(y - half, height),
                     ClampToMap(x + half, width), ClampToMap(y + half, height)};
}

// Natural water sources in the static index: any, or those of one water body; reachable from
// (x, y) unless the category is negative.
struct SourceSearch {
    int32_t m_Body; // -1 any
    int32_t m_Category;
    float m_X, m_Y;
    float m_NearX, m_NearY; // the walk's second point
    StaticObject* m_pBest;
    float m_BestDistance;
};

// Turns a key into a usable source or null: the slot must be occupied, be a water source and,
// unless the body is -1, belong to that body.
StaticObject* SourceOfKey(uint32_t key, const SourceSearch& search) {
    StaticObject* p = gStaticObjectManager.GetObjectBySlot(int32_t(key));
    if (!p || p->IsFree() || !p->IsWaterSource()) return nullptr;
    if (search.m_Body != -1 && p->m_WaterRegion != search.m_Body) return nullptr;
    return p;
}

int IsReachableSource(const StaticObject& o, const SourceSearch& search) {
    return search.m_Category < 0 ||
           gBuildingSeams.m_pReach->CanReach(search.m_Category, search.m_X, search.m_Y,
                                             o.m_Position.x, o.m_Position.y);
}

int AcceptSource(uint32_t key, void* pUser) {
    const SourceSearch& search = *static_cast<const SourceSearch*>(pUser);
    const StaticObject* p = SourceOfKey(key, search);
    return p && IsReachableSource(*p, search);
}

// Ranks by distance to the second point but tests reach from the first: the walker starts at one
// place and wants water near another.
int KeepSourceNearSecondPoint(uint32_t key, void* pUser) {
    SourceSearch& search = *static_cast<SourceSearch*>(pUser);
    StaticObject* p = SourceOfKey(key, search);
    if (!p) return 0;
    const float d = DistanceSquared(*p, search.m_NearX, search.m_NearY);
    if (search.m_pBest && !(d < search.m_BestDistance)) return 0;
    if (!IsReachableSource(*p, search)) return 0;
    search.m_pBest = p;
    search.m_BestDistance = d;
    return 0;
}

// Searches without a distance limit. An index that is not built yet gives null, the same answer as
// a map without sources. The second point is only filled in here; AcceptSource does not read it.
StaticObject* NearestSource(int32_t body, int32_t category, float x, float y) {
    if (!gStaticSweepIndex.IsBuilt()) return nullptr;
    SourceSearch search = {body, category, x, y, x, y, nullptr, 0.0f};
    const uint32_t key = gStaticSweepIndex.FindNearest(AcceptSource, &search, x, y, nullptr);
    return key == kSweepNoKey ? nullptr : gStaticObjectManager.GetObjectBySlot(int32_t(key));
}

} // namespace peasant_manager_internal

// Width and height are full sizes centred on the point, so a width of 10 reaches 5 to each side.
// The square searches take a half size instead, where 10 reaches 10 to each side.
Object* PeasantManager::FindWaterLoadInArea(int32_t, float x, float y, float width, float height,
                                            int32_t category) {
    using namespace peasant_manager_internal;
    const SweepRect rect = {x - 0.5f * width, y - 0.5f * height, x + 0.5f * width,
                            y + 0.5f * height};
    return NearestInRect(kSearchWaterLoad, category, x, y, rect);
}

Object* PeasantManager::FindRiceLoadInArea(int32_t, float x, float y, float width, float height,
                                           int32_t category) {
    using namespace peasant_manager_internal;
    const SweepRect rect = {x - 0.5f * width, y - 0.5f * height, x + 0.5f * width,
                            y + 0.5f * height};
    return NearestInRect(kSearchRiceLoad, category, x, y, rect);
}

Object* PeasantManager::FindRipeRiceFieldInSquare(int32_t, float x, float y, float halfSize,
                                                  int32_t category) {
    using namespace peasant_manager_internal;
    return NearestInRect(kSearchRipeField, category, x, y, SquareOnMap(x, y, halfSize));
}

// Chooses between a ripe field and a rice load by distance, and a tie goes to the load. The field
// search applies maxDistance itself, while the load is searched without a limit and measured at
// the end.
Object* PeasantManager::FindHarvestTarget(int32_t owner, float x, float y, float maxDistance,
                                          int32_t category) {
    using namespace peasant_manager_internal;
    Object* pField = FindRipeRiceField(owner, x, y, maxDistance, category);
    Object* pLoad = FindNearestRiceLoad(owner, x, y, 0.0f, category);
    if (pField && (!pLoad || DistanceSquared(*pField, x, y) < DistanceSquared(*pLoad, x, y)))
        return pField;
    if (!pLoad) return nullptr;
    // Rounded half up: at most maxDistance when the distance is below maxDistance's integer
    // part plus one half.
    const float distance = std::sqrt(DistanceSquared(*pLoad, x, y));
    // With a maxDistance of 20, a load at 20.4 rounds to 20 and is taken, and one at 20.5 rounds
    // to 21 and is refused.
    return std::floor(distance + 0.5f) <= maxDistance ? pLoad : nullptr;
}

// Watering is planned for walkers whatever the caller's category: sector connectivity of the
// walkers' map.
Object* PeasantManager::FindRiceFieldToWater(int32_t, float x, float y, float halfSize, int32_t) {
    using namespace peasant_manager_internal;
    return NearestInRect(kSearchFieldToWater, kWalkerCategory, x, y, SquareOnMap(x, y, halfSize));
}

// A negative category becomes 0, because further down a negative one would switch the reach test
// off.
StaticObject* PeasantManager::FindNearestNaturalWaterSource(float x, float y, int32_t category) {
    return peasant_manager_internal::NearestSource(-1, category < 0 ? 0 : category, x, y);
}

// A negative body is refused here, since -1 would mean any body to the search.
StaticObject* PeasantManager::FindNearestSourceOfWaterBody(float x, float y, int32_t body,
                                                           int32_t category) {
    if (body < 0) return nullptr;
    return peasant_manager_internal::NearestSource(body, category < 0 ? 0 : category, x, y);
}

// The unit stands at (x, y) and wants the source of the body closest to (dx, dy). As the second
// point may be far from the first, the whole map is walked instead of a neighbourhood.
StaticObject* PeasantManager::FindSourceOfWaterBodyNear(float x, float y, float dx, float dy,
                                                        int32_t body, int32_t category) {
    using namespace peasant_manager_internal;
    if (body < 0 || !gStaticSweepIndex.IsBuilt()) return nullptr;
    TerrainSeam& terrain = GetTerrainSeam();
    const SweepRect all = {0.0f, 0.0f, terrain.GetWorldWidth(), terrain.GetWorldHeight()};
    SourceSearch search = {body, category < 0 ? 0 : category, x, y, dx, dy, nullptr, 0.0f};
    gStaticSweepIndex.QueryRect(KeepSourceNearSecondPoint, &search, all);
    return search.m_pBest;
}

// The source must be strictly nearer to win, so at equal distance the well is returned. Null only
// when neither is found.
WorldObject* PeasantManager::FindNearestWellOrWaterSource(int32_t owner, float x, float y,
                                                          int32_t category) {
    using namespace peasant_manager_internal;
    Building* pWell = FindNearestWell(owner, x, y, category);
    StaticObject* pSource = FindNearestNaturalWaterSource(x, y, category);
    if (pSource && (!pWell || DistanceSquared(*pSource, x, y) < DistanceSquared(*pWell, x, y)))
        return pSource;
    return pWell;
}

// Weighs a water load, a well and a natural source in that order; a later one must be strictly
// nearer, so a tie keeps the earlier. With a load at squared distance 100, a well at 81 and a
// source at 81, the well is returned.
WorldObject* PeasantManager::FindNearestWaterSource(int32_t owner, float x, float y,
                                                    int32_t category) {
    using namespace peasant_manager_internal;
    WorldObject* pBest = FindNearestWaterLoad(owner, x, y, 0.0f, category);
    float best = pBest ? DistanceSquared(*pBest, x, y) : 0.0f;
    const PeasantClanTypes* t = FindPeasantClanTypes(gPeasantServices->GetPlayerClan(owner));
    // The well search runs only when the owner has a completed well of their own clan's type,
    // which spares the walk for players without one.
    if (t && IsPlayer(owner) && gPeasantServices->CountCompletedBuildings(owner, t->m_WellType) > 0)
        if (Building* pWell = FindNearestWell(owner, x, y, category)) {
            const float d = DistanceSquared(*pWell, x, y);
            if (!pBest || d < best) {
                pBest = pWell;
                best = d;
            }
        }
    if (StaticObject* pSource = FindNearestNaturalWaterSource(x, y, category))
        if (!pBest || DistanceSquared(*pSource, x, y) < best) pBest = pSource;
    return pBest;
}

// Rebuilds the table of water bodies and notes which have a natural source. The static index must
// be built first, otherwise each body is recorded as having none. A map without water bodies
// leaves the table null and the count 0.
void PeasantManager::FindWaterBodiesWithSources() {
    using namespace peasant_manager_internal;
    K_Free(m_pWaterBodies);
    m_pWaterBodies = nullptr;
    m_WaterBodyCount = 0;
    TerrainSeam& terrain = GetTerrainSeam();
    const int32_t count = terrain.GetWaterBodyCount();
    if (count <= 0) return;
    m_pWaterBodies = static_cast<WaterBody*>(K_AllocZeroed(size_t(count), sizeof(WaterBody)));
    m_WaterBodyCount = count;
    // The map's centre is just a starting point: without a distance limit or reach test, the yes
    // or no is the same from anywhere.
    const float cx = 0.5f * terrain.GetWorldWidth(), cy = 0.5f * terrain.GetWorldHeight();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = terrain.GetWaterBodyId(i);
        m_pWaterBodies[i].m_Id = id;
        // Anywhere on the map: no reach test.
        m_pWaterBodies[i].m_HasSource = NearestSource(id, -1, cx, cy) != nullptr;
    }
}

// A body that is not in the table answers 0, as does any body while the table is empty.
int PeasantManager::WaterBodyHasSource(int32_t body) const {
    for (int32_t i = 0; i < m_WaterBodyCount; ++i)
        if (m_pWaterBodies[i].m_Id == body) return m_pWaterBodies[i].m_HasSource;
    return 0;
}
