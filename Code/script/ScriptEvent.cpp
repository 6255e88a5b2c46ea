/*
 * Tests the conditions that level scripts wait for or register events on, and keeps each as a
 * record of a kind code and a packed block of 32-bit words. The words are gathered in the shared
 * gScriptEventArgs, then copied into a record, which empties the buffer; one record must therefore
 * be finished before the next is begun. Test unpacks the words, asks the unit, building and player
 * managers or the installed hooks, and calls the script's interface through Fire when an event
 * holds. Save and Load store the same kind and words, and Load then renews the object handles
 * among them.
 */
#include "script/ScriptEvent.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Time.h"
#include "script/RiziruScriptInterface.h"
#include "units/MagicObject.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <cstring>

ScriptEventArgs gScriptEventArgs;

namespace kscriptevent_internal {

// A hook may be null, and each kind has its own answer for that: a cinematic transition or camera
// path counts as finished, a building as not selected, while the type selection, overmap and
// on-screen kinds do not hold.
ScriptEventHooks sHooks;

// Stored words per code; -1 for the codes nothing registers.
const int8_t kWordCounts[73] = {
    3, 2, 2, 4, 1, 1, 1, 2, 2, 1,  // 0..9
    1, 1, 1, 2, 2, 0, 0, 2, 2, 1,  // 10..19
    1, 1, 1, 3, 2, 3, 3, 4, 4, 4,  // 20..29
    4, 2, 2, 3, 3, 2, 1, 1, 3, 4,  // 30..39
    -1, 5, 4, 2, -1, 3, 2, 2, 3, 2, // 40..49
    2, 1, 2, 2, 1, 2, 2, 2, 3, 2,  // 50..59
    1, 0, 1, 1, 2, 2, 2, 2, 2, 2,  // 60..69
    1, 2, -1,                      // 70..72
};

// Limits for values that scripts supply. They are checked before a player or type is passed on to
// a manager or hook.
constexpr uint32_t kEventPlayers = 10;
constexpr uint32_t kEventUnitTypes = 155;
constexpr uint32_t kEventBuildingTypes = 111;

// Script ids are 16-bit handles; the lookups compare only 16 bits, so a wider id names nothing.
Unit* FindUnit(uint32_t id, int anyGeneration) {
    // Without the width test, 0x10005 would match the object whose 16-bit handle is 5.
    if (id > 0xFFFFu || !gUnitManager.IsInitialised()) return nullptr;
    return GetUnitByHandle(id, anyGeneration);
}
Building* FindBuilding(uint32_t id, int anyGeneration) {
    return id > 0xFFFFu ? nullptr : gBuildingManager.GetBuildingByHandle(id, anyGeneration);
}
Object* FindObject(uint32_t id, int anyGeneration) {
    return id > 0xFFFFu ? nullptr : GetObjectByHandle(id, anyGeneration);
}
MagicObject* FindMagicObject(uint32_t id, int anyGeneration) {
    return id > 0xFFFFu ? nullptr
                        : static_cast<MagicObject*>(GetMagicObjectByHandle(id, anyGeneration));
}

Player* FindPlayer(uint32_t player) {
    // The parameter is unsigned, so a script's -1 arrives as 0xFFFFFFFF and fails the bound
    // instead of becoming a negative index.
    return player < kEventPlayers ? gPlayerManager.GetPlayer(int32_t(player)) : nullptr;
}
int IsActivePlayer(uint32_t player) {
    return player < kEventPlayers && gPlayerManager.IsPlayerActive(int32_t(player));
}

// Turns a whole number into 16.16 fixed point, the form health and hit points are kept in: 50
// becomes 3276800. The cast before the shift keeps negative input well defined.
uint32_t Fixed(int32_t whole) { return uint32_t(whole) << 16; }

// The value is 16.16 fixed point and the maximum a whole number: 3276800 of 200 is 50/200, or
// 0.25. A maximum of zero or less gives 0, which avoids the division.
float UnitRatio(int32_t value, int32_t maximum) {
    if (maximum <= 0) return 0.0f;
    return (float(value) * (1.0f / 65536.0f)) / float(maximum);
}

// Units that overlap the square of half-side r around the owning script's waypoint.
template <typename Visit> void ForUnitsNear(RiziruScriptInterface* pInterface, uint32_t waypoint,
                                           uint32_t radius, Visit visit) {
    float x = 0.0f, y = 0.0f;
    if (pInterface) pInterface->GetWaypoint(waypoint, x, y);
    float r = float(radius);
    for (auto* node = gUnitManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
        Unit* unit = node->m_Data;
        if (!unit || unit->IsFree()) continue;
        const K_Vector3& p = unit->m_Position;
        const K_Vector3& h = unit->m_HalfExtents;
        // Compares the unit's box with the square in x and y; height plays no part, and touching
        // edges count. With the waypoint at x 100 and r 10, a unit at 112 with half-extent 3
        // reaches down to 109 and is in, while one at 114 reaches 111 and is out.
        if (p.x + h.x < x - r || p.x - h.x > x + r || p.y + h.y < y - r || p.y - h.y > y + r)
            continue;
        // The visitor returns 0 to end the walk, which lets callers stop at the first match or
        // once they have counted enough.
        if (!visit(unit)) return;
    }
}

// A building still under construction counts as standing, since just the destroyed ones are passed
// over.
int OwnsStandingBuilding(uint32_t player) {
    for (auto* node = gBuildingManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
        Building* b = node->m_Data;
        if (b && !b->IsDestroyed() && b->GetOwner() == int32_t(player)) return 1;
    }
    return 0;
}

// Adds the units of the type to the standing buildings that have that type inside, one per
// building: 4 units and 2 such buildings give 6.
int32_t CountOnSide(uint32_t player, int32_t type) {
    int32_t n = gUnitManager.CountUnitsOfType(int32_t(player), type);
    for (auto* node = gBuildingManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
        Building* b = node->m_Data;
        if (b && !b->IsDestroyed() && b->GetOwner() == int32_t(player) &&
            b->GetUnitInsideType() == type)
            ++n;
    }
    return n;
}

// One standing building that is a peasant hut or has a unit inside keeps the player going, and so
// does one living unit outside the types listed below. A player left with just those listed types
// counts as disabled.
int IsPlayerDisabled(uint32_t player) {
    for (auto* node = gBuildingManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
        Building* b = node->m_Data;
        if (!b || b->IsDestroyed() || b->GetOwner() != int32_t(player)) continue;
        if (b->IsPeasantHut(1) || b->HasUnitInside()) return 0;
    }
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(int32_t(player), cursor); u;
         u = gUnitManager.GetNextPlayerUnit(int32_t(player), cursor)) {
        if (u->IsDeadOrDying()) continue;
        switch (u->m_Type) {
        case 79: case 81: case 82: case 129: case 133: case 134: continue;
        default: return 0;
        }
    }
    return 1;
}

} // namespace kscriptevent_internal

using namespace kscriptevent_internal;

void SetScriptEventHooks(const ScriptEventHooks& hooks) { sHooks = hooks; }

// The comparison is unsigned, so a stored -1 is the largest value. An unknown operator gives 0 and
// its condition does not hold.
int CompareScriptValues(uint32_t left, int32_t op, uint32_t right) {
    switch (op) {
    case BSE_EQUAL: return left == right;
    case BSE_LESS: return left < right;
    case BSE_LESS_EQUAL: return left <= right;
    case BSE_GREATER: return left > right;
    case BSE_GREATER_EQUAL: return left >= right;
    default: return 0;
    }
}

void ScriptEventArgs::Append(uint32_t word) {
    // A word that does not fit is dropped whole and without a report, and the size stays as it
    // was.
    if (m_Size + 4 > kBufferBytes) return;
    std::memcpy(m_Buffer + m_Size, &word, 4);
    m_Size += 4;
}

// Stores the bit pattern, not a rounded number: 1.0f goes in as 0x3F800000. Test copies the same
// bits back into its float array.
void ScriptEventArgs::AppendFloat(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    Append(word);
}

// The caller owns the new array and must free it with delete[], as ScriptEvent::Clear does. An
// empty buffer gives null, so a record without arguments has no block.
uint8_t* ScriptEventArgs::CopyOut() const {
    if (!m_Size) return nullptr;
    auto* block = new uint8_t[m_Size];
    std::memcpy(block, m_Buffer, m_Size);
    return block;
}

void ScriptEventArgs::SetFrom(const uint8_t* pBytes, uint32_t size) {
    m_Size = size < kBufferBytes ? size : kBufferBytes;
    if (m_Size) std::memcpy(m_Buffer, pBytes, m_Size);
}

// Reads straight from the given block without copying it, so the block must stay alive until the
// reading is done. The words being gathered in m_Buffer are not touched.
void ScriptEventArgs::BeginRead(const uint8_t* pBlock, uint32_t size) {
    m_pRead = pBlock;
    m_ReadSize = pBlock ? size : 0;
    m_ReadAt = 0;
}

uint32_t ScriptEventArgs::ReadU32() {
    uint32_t word = 0;
    // Past the end the result is 0 and the position does not move, so a caller cannot tell a
    // missing word from a stored 0 except by HasMore.
    if (!HasMore()) return 0;
    std::memcpy(&word, m_pRead + m_ReadAt, 4);
    m_ReadAt += 4;
    return word;
}

float ScriptEventArgs::ReadFloat() {
    uint32_t word = ReadU32();
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

// Codes from 73 up get the same -1 as unregistered ones, so Test and Load refuse both with one
// check. Test fills arrays of kMaxWords by this count, so no table entry may exceed kMaxWords. A
// new code past the end needs both the table and this bound extended.
int32_t ScriptEvent::GetWordCount(uint32_t kind) { return kind < 73 ? kWordCounts[kind] : -1; }

// The record owns its block, and this is where it is freed. SetArguments and Load call it before
// refilling, so a record can be reused without leaking the old block.
void ScriptEvent::Clear() {
    delete[] m_pArguments;
    m_pArguments = nullptr;
    m_Kind = BSE_NONE;
    m_ArgumentSize = 0;
    m_pInterface = nullptr;
}

// Takes over whatever words have been appended so far: after three appends m_ArgumentSize is 12.
// The reset at the end leaves the shared buffer empty for the next record.
void ScriptEvent::SetArguments(uint32_t kind) {
    Clear();
    m_Kind = kind;
    m_pArguments = gScriptEventArgs.CopyOut();
    m_ArgumentSize = gScriptEventArgs.GetSize();
    gScriptEventArgs.Reset();
}

void ScriptEvent::Set(uint32_t kind, const uint32_t* pWords, uint32_t count) {
    // Drops words left over from an unfinished record, which would otherwise come before these and
    // shift each index.
    gScriptEventArgs.Reset();
    for (uint32_t i = 0; i < count && i < kMaxWords; ++i) gScriptEventArgs.Append(pWords[i]);
    SetArguments(kind);
}

uint32_t ScriptEvent::GetWord(uint32_t index) const {
    uint32_t word = 0;
    // With 8 bytes stored, index 1 ends at 8 and is read, while index 2 would end at 12 and gives
    // 0.
    if (!m_pArguments || (index + 1) * 4 > m_ArgumentSize) return 0;
    std::memcpy(&word, m_pArguments + index * 4, 4);
    return word;
}

// A plain wait is tested without an interface, so nothing is called for it; Test still returns 1
// and the wait ends.
void ScriptEvent::Fire(uint32_t code, uint32_t a, uint32_t b) {
    if (m_pInterface) m_pInterface->CallEvent(BSEvent(code), a, b);
}

// Returns 1 when the condition holds and 0 to be asked again. Some cases return 1 without firing,
// mostly because the object they watch is gone: the record is then done, but the script gets no
// event.
int ScriptEvent::Test(RiziruScriptInterface* pInterface, int skipping) {
    m_pInterface = pInterface;
    int32_t count = GetWordCount(m_Kind);
    if (count < 0) return 0;
    // The same words seen as integers and as floats; each case picks the view that fits how the
    // word was stored. Words the record lacks stay 0.
    uint32_t w[kMaxWords] = {};
    float f[kMaxWords] = {};
    gScriptEventArgs.BeginRead(m_pArguments, m_ArgumentSize);
    for (int32_t i = 0; i < count && gScriptEventArgs.HasMore(); ++i) {
        w[i] = gScriptEventArgs.ReadU32();
        std::memcpy(&f[i], &w[i], 4);
    }
    // A record of kind 23 stored with two values counts its third as 1.
    if (m_Kind == BSE_UNIT_IN_LOS && m_ArgumentSize < 12) w[2] = 1;

    // While a scene is skipped, waits on time, idling, camera or overmap are over at once and fire
    // nothing. Kinds not listed here go on to their normal test.
    if (skipping) {
        switch (m_Kind) {
        case BSE_COUNTDOWN_SYSTEM_TIMER:
        case BSE_COUNTDOWN_GAME_TIMER:
        case BSE_UNIT_IDLE:
        case BSE_CINEMATIC_TRANSITION:
        case BSE_OVERMAP_SELECTION:
        case BSE_CAMERA_PATH_COMPLETED: return 1;
        case BSE_UNIT_ARRIVED:
            // The unit is put at its destination at once, at terrain height, so the script goes on
            // as if the walk had finished. Coordinates that are not finite leave it where it is.
            if (Unit* unit = FindUnit(w[0], 0)) {
                float z = gWorldSeams.m_pTerrain ? gWorldSeams.m_pTerrain->GetHeight(f[1], f[2]) : 0.0f;
                if (std::isfinite(f[1]) && std::isfinite(f[2])) unit->SetPositionExact(f[1], f[2], z);
            }
            return 1;
        default: break;
        }
    }

    // Returns 1 so that a case can fire and report success in one return statement.
    auto fire = [this](uint32_t a, uint32_t b) {
        Fire(m_Kind, a, b);
        return 1;
    };

    switch (m_Kind) {
    case BSE_SCRIPT_GLOBAL:
        if (pInterface && pInterface->PeekScriptGlobal(w[1]) == w[2]) return fire(w[1], w[2]);
        return 0;
    case BSE_COUNTDOWN_SYSTEM_TIMER:
        // w[1] is the clock reading at which the countdown ends, not a length; w[0] is just handed
        // back to the script. The next case does the same with the game timer.
        if (uint32_t(gRealTimeClock.GetTime()) >= w[1]) return fire(w[0], w[1]);
        return 0;
    case BSE_COUNTDOWN_GAME_TIMER:
        if (gGameTimer.GetGameTime() >= w[1]) return fire(w[0], w[1]);
        return 0;
    case BSE_UNIT_ARRIVED: {
        Unit* unit = FindUnit(w[0], 0);
        if (!unit) return 0;
        // Arrival means that the current order is no longer a move, wherever the unit stands. The
        // event therefore carries the distance left in thousandths: 3 off in x and 4 in y is 5,
        // passed as 5000.
        if (unit->GetCurrentOrderType() == UnitOrders_Move) return 0;
        float dx = unit->m_Position.x - f[1], dy = unit->m_Position.y - f[2];
        return fire(w[0], uint32_t(int64_t(std::sqrt(dx * dx + dy * dy) * 1000.0f)));
    }
    case BSE_UNIT_SELECTED:
    case BSE_UNIT_DESELECTED: {
        Unit* unit = FindUnit(w[0], 0);
        if (!unit) return 0;
        int selected = unit->m_Selected != 0;
        // One comparison serves both kinds: the unit's state, as 0 or 1, must equal whether the
        // kind asks for a selected unit.
        if (selected == (m_Kind == BSE_UNIT_SELECTED)) return fire(w[0], 0);
        return 0;
    }
    case BSE_UNIT_KILLED: {
        Unit* unit = FindUnit(w[0], 0);
        // A unit that no longer exists ends the record without an event, while one found dead or
        // dying fires. BSE_BUILDING_KILLED differs: it fires for a missing building too.
        if (!unit) return 1;
        return unit->IsDeadOrDying() ? fire(w[0], 0) : 0;
    }
    case BSE_UNIT_HEALTH_ABOVE:
    case BSE_UNIT_HEALTH_BELOW: {
        Unit* unit = FindUnit(w[0], 0);
        if (!unit) return 0;
        int32_t limit = int32_t(Fixed(int32_t(w[1])));
        // Both comparisons are strict, so a unit at exactly the limit satisfies neither kind.
        int holds = m_Kind == BSE_UNIT_HEALTH_ABOVE ? unit->m_Health > limit : unit->m_Health < limit;
        return holds ? fire(w[0], w[1]) : 0;
    }
    case BSE_UNIT_IDLE: {
        Unit* unit = FindUnit(w[0], 0);
        // A missing unit counts as idle, so a script waiting on a unit that has died is not held
        // up forever.
        if (!unit || unit->IsIdle()) return fire(w[0], 0);
        return 0;
    }
    case BSE_BUILDING_SELECTED:
    case BSE_BUILDING_DESELECTED: {
        if (!FindBuilding(w[0], 0)) return 0;
        int selected = sHooks.m_IsBuildingSelected ? sHooks.m_IsBuildingSelected(w[0]) != 0 : 0;
        if (selected == (m_Kind == BSE_BUILDING_SELECTED)) return fire(w[0], 0);
        return 0;
    }
    case BSE_BUILDING_KILLED: {
        Building* b = FindBuilding(w[0], 0);
        if (!b || b->IsDestroyed()) return fire(w[0], 0);
        return 0;
    }
    case BSE_BUILDING_HEALTH_ABOVE:
    case BSE_BUILDING_HEALTH_BELOW: {
        Building* b = FindBuilding(w[0], 0);
        if (!b) return 0;
        int32_t limit = int32_t(Fixed(int32_t(w[1])));
        int holds = m_Kind == BSE_BUILDING_HEALTH_ABOVE ? b->m_HitPoints > limit : b->m_HitPoints < limit;
        return holds ? fire(w[0], w[1]) : 0;
    }
    case BSE_CINEMATIC_TRANSITION:
        if (!sHooks.m_IsCinematicTransitionOver || sHooks.m_IsCinematicTransitionOver()) return fire(0, 0);
        return 0;
    case BSE_OVERMAP_SELECTION:
        if (sHooks.m_GetOvermapSelection && sHooks.m_GetOvermapSelection()) return fire(0, 0);
        return 0;
    case BSE_UNIT_TYPE_SELECTED:
        if (w[0] < kEventUnitTypes && w[1] < kEventPlayers && sHooks.m_IsUnitTypeSelected &&
            sHooks.m_IsUnitTypeSelected(w[0], w[1]))
            return fire(w[0], w[1]);
        return 0;
    case BSE_BUILDING_TYPE_SELECTED:
        if (w[0] < kEventBuildingTypes && w[1] < kEventPlayers && sHooks.m_IsBuildingTypeSelected &&
            sHooks.m_IsBuildingTypeSelected(w[0], w[1]))
            return fire(w[0], w[1]);
        return 0;
    case BSE_BUILDING_DONE_TRAINING:
    case BSE_BUILDING_IS_EMPTY: {
        Building* b = FindBuilding(w[0], 0);
        // A building that is gone counts as empty and ends that record without an event, but it
        // cannot finish training. For a building that exists, both kinds hold as soon as no unit
        // is inside.
        if (!b) return m_Kind == BSE_BUILDING_IS_EMPTY ? 1 : 0;
        return b->HasUnitInside() ? 0 : fire(w[0], 0);
    }
    case BSE_ALL_BUILDINGS_DEAD:
        // The HadBuilding test keeps a player who has had no building from counting as one who
        // lost them.
        if (w[0] < kEventPlayers && gPlayerManager.HadBuilding(int32_t(w[0])) && !OwnsStandingBuilding(w[0]))
            return fire(w[0], 0);
        return 0;
    case BSE_ALL_UNITS_DEAD:
        if (w[0] < kEventPlayers && gUnitManager.GetPopulation(int32_t(w[0])) == 0) return fire(w[0], 0);
        return 0;
    case BSE_EVERYTHING_DEAD:
        if (w[0] < kEventPlayers && gUnitManager.GetPopulation(int32_t(w[0])) == 0 && !OwnsStandingBuilding(w[0]))
            return fire(w[0], 0);
        return 0;
    case BSE_UNIT_IN_LOS: {
        Unit* unit = FindUnit(w[0], 0);
        if (!unit || w[1] >= kEventPlayers) return 0;
        if (gFOW.IsPointVisible(int(w[1]), unit->m_Position.x, unit->m_Position.y)) return fire(w[0], w[1]);
        return 0;
    }
    case BSE_BUILDING_IN_LOS: {
        Building* b = FindBuilding(w[0], 0);
        if (!b || w[1] >= kEventPlayers) return 0;
        if (gFOW.IsPointVisible(int(w[1]), b->m_Position.x, b->m_Position.y)) return fire(w[0], w[1]);
        return 0;
    }
    case BSE_NUM_BUILDINGS_BUILT: {
        if (w[0] >= kEventPlayers) return 0;
        int32_t type = int32_t(w[2]);
        int32_t n;
        // Type -1 counts buildings of any type; other values must lie in 0 to 110. The n >= 0 test
        // below matters because a negative count would turn into a huge unsigned one and pass.
        if (type == -1) n = gBuildingManager.GetPlayerBuildingCount(int32_t(w[0]));
        else if (type >= 0 && type < int32_t(kEventBuildingTypes)) n = gBuildingManager.GetBuildingCount(int32_t(w[0]), type);
        else return 0;
        return n >= 0 && uint32_t(n) >= w[1] ? fire(w[0], w[2]) : 0;
    }
    case BSE_PLAYER_NEAR_WAYPOINT: {
        int found = 0;
        // `found` is overwritten for each unit visited, so the walk has to stop at the first
        // match, or the next unit would reset it.
        ForUnitsNear(pInterface, w[1], w[2], [&](Unit* u) {
            found = u->m_Player == int32_t(w[0]);
            return !found;
        });
        return found ? fire(w[0], w[1]) : 0;
    }
    case BSE_NUM_UNITS_LOST:
    case BSE_NUM_UNITS_LOST_AP:
    case BSE_NUM_BUILDINGS_LOST:
    case BSE_NUM_BUILDINGS_LOST_AP: {
        if (w[0] >= kEventPlayers) return 0;
        // Only the totals are kept per player; a count by category never holds.
        if (int32_t(w[3]) >= 0) return 0;
        int units = m_Kind == BSE_NUM_UNITS_LOST || m_Kind == BSE_NUM_UNITS_LOST_AP;
        uint32_t lost = gPlayerManager.GetStat(int32_t(w[0]), units ? kStatUnitsLost : kStatBuildingsLost);
        // The player's total is on the left of the operator: 7 lost with BSE_GREATER_EQUAL and 5
        // holds. The AP kinds differ just in what they hand back, w[3] instead of the count.
        if (!CompareScriptValues(lost, int32_t(w[2]), w[1])) return 0;
        int ap = m_Kind == BSE_NUM_UNITS_LOST_AP || m_Kind == BSE_NUM_BUILDINGS_LOST_AP;
        return fire(w[0], ap ? w[3] : w[1]);
    }
    case BSE_TOTAL_RICE_STORED:
    case BSE_TOTAL_WATER_STORED: {
        Player* p = FindPlayer(w[0]);
        if (!p) return 0;
        uint32_t stock = m_Kind == BSE_TOTAL_RICE_STORED ? p->GetRice() : p->GetWater();
        return stock >= w[1] ? fire(w[0], w[1]) : 0;
    }
    case BSE_RICE_COLLECTED:
    case BSE_WATER_COLLECTED: {
        if (w[0] >= kEventPlayers) return 0;
        uint32_t now = gPlayerManager.GetStat(int32_t(w[0]), m_Kind == BSE_RICE_COLLECTED ? kStatRiceCollected : kStatWaterCollected);
        // w[2] is the starting total that is taken off: 1200 collected with a start of 1000 is
        // 200, which meets a goal of 150. The subtraction is unsigned, so the start must not
        // exceed the current total.
        return now - w[2] >= w[1] ? fire(w[0], w[1]) : 0;
    }
    case BSE_UNIT_ENTERED_BUILDING:
    case BSE_UNIT_TYPE_ENTERED_BUILDING_TYPE: {
        int entered = m_Kind == BSE_UNIT_ENTERED_BUILDING;
        // The building type is the second word for one kind and the third for the other, whose
        // second word is the unit type. The first kind wants a complete building and hands back
        // its handle; the second matches the type of the unit inside.
        uint32_t player = w[0], buildingType = entered ? w[1] : w[2];
        if (player >= kEventPlayers || buildingType >= kEventBuildingTypes) return 0;
        for (auto* node = gBuildingManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
            Building* b = node->m_Data;
            if (!b || b->IsDestroyed() || b->GetOwner() != int32_t(player) ||
                b->GetType() != int32_t(buildingType) || !b->HasUnitInside())
                continue;
            if (entered) {
                if (b->IsComplete()) return fire(b->GetHandle(), buildingType);
            } else if (b->GetUnitInsideType() == int32_t(w[1])) {
                return fire(w[1], w[2]);
            }
        }
        return 0;
    }
    case BSE_ANIMATION_COMPLETE: {
        Unit* unit = FindUnit(w[0], 0);
        if (!unit) return 1;
        if (!unit->IsAnimationFinished()) return 0;
        // Testing has a side effect here: once the animation has finished, animation 10 is
        // started. Do not call Test on this kind just to look.
        unit->PlayAnimation(10, 0, 1);
        return 1;
    }
    case BSE_UNIT_NEAR_WAYPOINT: {
        int found = 0;
        ForUnitsNear(pInterface, w[1], w[2], [&](Unit* u) {
            found = u->GetHandle() == w[0];
            return !found;
        });
        return found ? fire(w[0], w[1]) : 0;
    }
    case BSE_UNIT_TYPE_NEAR_WAYPOINT: {
        uint32_t n = 0;
        ForUnitsNear(pInterface, w[2], w[3], [&](Unit* u) {
            if (u->m_Type == int32_t(w[0])) ++n;
            // Stops once enough units are counted. With w[1] at 0 the condition holds even when no
            // unit is near.
            return n < w[1];
        });
        return n >= w[1] ? fire(w[0], w[2]) : 0;
    }
    case BSE_NUM_UNITS_ON_SIDE: {
        uint32_t player = w[0], count = w[1];
        int32_t type = int32_t(w[3]), op = int32_t(w[4]);
        if (player >= kEventPlayers) return 0;
        // A negative type means units of any type, counted through the population; otherwise the
        // count comes from CountOnSide, which includes units inside buildings.
        if (type <= -1) {
            uint32_t population = uint32_t(gUnitManager.GetPopulation(int32_t(player)));
            if (!CompareScriptValues(population, op, count)) return 0;
            uint32_t alive = 0;
            K_List<Unit*>::Node* cursor = nullptr;
            for (Unit* u = gUnitManager.GetFirstPlayerUnit(int32_t(player), cursor); u;
                 u = gUnitManager.GetNextPlayerUnit(int32_t(player), cursor))
                if (!u->IsDeadOrDying()) ++alive;
            if (alive < count) return 0;
        } else {
            if (type >= int32_t(kEventUnitTypes)) return 0;
            if (!CompareScriptValues(uint32_t(CountOnSide(player, type)), op, count)) return 0;
        }
        return fire(player, w[2]);
    }
    case BSE_LOCATION_ON_SCREEN: {
        if (!sHooks.m_IsSphereVisible) return 0;
        // The script gives x, y and a radius; the height comes from the terrain, or is 0 without
        // one. w[3] is passed back with the event and has no part in the test.
        float z = gWorldSeams.m_pTerrain ? gWorldSeams.m_pTerrain->GetHeight(f[0], f[1]) : 0.0f;
        return sHooks.m_IsSphereVisible(f[0], f[1], z, f[2]) ? fire(w[3], 0) : 0;
    }
    case BSE_RICE_WATERED:
        if (IsActivePlayer(w[0]) && gPlayerManager.GetStat(int32_t(w[0]), kStatRiceWatered) >= w[1])
            return fire(w[0], w[1]);
        return 0;
    case BSE_RIZIRU_GEAR_USED: {
        if (w[0] >= kEventPlayers) return 0;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(int32_t(w[0]), cursor); u;
             u = gUnitManager.GetNextPlayerUnit(int32_t(w[0]), cursor)) {
            for (int ofMount = 0; ofMount < 2; ++ofMount) {
                RiziruGear* gear = u->GetRiziruGear(ofMount);
                if (gear && gear->m_Active && gear->m_GearType == int32_t(w[1])) return fire(w[0], w[1]);
            }
        }
        return 0;
    }
    case BSE_NUM_HORSES_CAPTURED:
        if (w[0] < kEventPlayers && gPlayerManager.GetStat(int32_t(w[0]), kStatHorses) >= w[1]) return fire(w[0], w[1]);
        return 0;
    case BSE_BOULDER_ROLLED: {
        Object* o = FindObject(w[0], 0);
        if (!o || !o->IsBoulder()) return 0;
        float dx = o->m_Position.x - f[1], dy = o->m_Position.y - f[2];
        // Compares the squared distance from the stored position, which saves the root: 1 in x and
        // 0.5 in y give 1.25 and hold, 0.5 in both gives 0.5 and does not.
        return dx * dx + dy * dy >= 1.0f ? fire(w[0], 0) : 0;
    }
    case BSE_BUILDING_FIRE_ABOVE:
    case BSE_BUILDING_FIRE_BELOW: {
        Building* b = FindBuilding(w[0], 0);
        if (!b) return 0;
        // The amount becomes a whole percentage with the fraction cut off: 0.375 gives 37. Both
        // limits are inclusive, so a level equal to the limit satisfies either kind, and the event
        // carries the level, not the limit.
        uint32_t level = uint32_t(int32_t(b->m_FireAmount * 100.0f));
        int holds = m_Kind == BSE_BUILDING_FIRE_ABOVE ? level >= w[1] : level <= w[1];
        return holds ? fire(w[0], level) : 0;
    }
    case BSE_HORSE_BEFRIENDED: {
        if (w[0] >= kEventPlayers) return 0;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(int32_t(w[0]), cursor); u;
             u = gUnitManager.GetNextPlayerUnit(int32_t(w[0]), cursor)) {
            Unit* horse = u->IsPeasant() ? u->GetClaimedHorse() : nullptr;
            if (!horse) continue;
            int32_t index = horse->FindOrderIndex(UnitOrders_HorseLife, 1);
            UnitOrder* order = index >= 0 ? horse->GetOrderByIndex(uint32_t(index)) : nullptr;
            // Claiming a horse is not enough: its HorseLife order must also have 19 in its second
            // parameter.
            if (order && order->m_Params[1] == 19) return fire(w[0], 0);
        }
        return 0;
    }
    case BSE_TECHNIQUE_LEARNED: {
        Player* p = FindPlayer(w[0]);
        return p && p->HasTechnique(int32_t(w[1])) ? fire(w[0], w[1]) : 0;
    }
    case BSE_TECHNIQUE_STARTED: {
        if (w[0] >= kEventPlayers) return 0;
        for (auto* node = gBuildingManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
            Building* b = node->m_Data;
            if (b && !b->IsDestroyed() && b->GetOwner() == int32_t(w[0]) &&
                b->GetResearchItem() == int32_t(w[1]))
                return fire(w[0], w[1]);
        }
        return 0;
    }
    case BSE_UNIT_MOUNTED: {
        Unit* unit = FindUnit(w[0], 0);
        return unit && unit->m_Riding ? fire(w[0], 0) : 0;
    }
    case BSE_UNIT_STAMINA_BELOW:
    case BSE_UNIT_STAMINA_ABOVE: {
        Unit* unit = FindUnit(w[0], 0);
        if (!unit) return 0;
        // The limit is a float between 0 and 1, compared strictly. A missing unit keeps this kind
        // waiting, whereas the percentage kinds further down end for one.
        float r = UnitRatio(unit->m_Stamina, unit->GetMaxStamina(unit));
        int holds = m_Kind == BSE_UNIT_STAMINA_BELOW ? r < f[1] : r > f[1];
        return holds ? fire(w[0], 0) : 0;
    }
    case BSE_UNIT_TYPE_ENTERED_WATCH_TOWER: {
        Player* p = FindPlayer(w[0]);
        if (!p || !IsActivePlayer(w[0]) || w[1] >= kEventUnitTypes) return 0;
        int32_t towerType;
        // Each of these clans has its own tower type. For other clans the condition does not hold.
        switch (p->GetClan()) {
        case 0: towerType = 13; break;
        case 2: towerType = 53; break;
        case 3: towerType = 39; break;
        case 5: towerType = 66; break;
        default: return 0;
        }
        for (auto* node = gBuildingManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
            Building* b = node->m_Data;
            if (!b || !b->IsComplete() || b->GetOwner() != int32_t(w[0]) || b->GetType() != towerType) continue;
            // Being inside is not enough; the occupant must be fighting before its type is
            // compared.
            if (!b->IsOccupantFighting()) continue;
            Unit* occupant = FindUnit(b->m_UnitInside, 0);
            if (occupant && occupant->m_Type == int32_t(w[1])) return fire(w[0], w[1]);
        }
        return 0;
    }
    case BSE_BUILDING_PLACEMENT:
        if (IsActivePlayer(w[0]) && w[1] < kEventBuildingTypes &&
            uint32_t(gBuildingManager.GetBuildingCount(int32_t(w[0]), int32_t(w[1]))) > w[2])
            return fire(w[0], w[1]);
        return 0;
    case BSE_BUILDING_TYPE_IS_CONSTRUCTING:
        if (IsActivePlayer(w[0]) && w[1] < kEventBuildingTypes &&
            gBuildingManager.HasBuildingUnderConstruction(int32_t(w[0]), int32_t(w[1])))
            return fire(w[0], w[1]);
        return 0;
    case BSE_PLAYER_DISABLED:
        if (w[0] < kEventPlayers && IsPlayerDisabled(w[0])) return fire(w[0], 0);
        return 0;
    case BSE_CAMERA_PATH_COMPLETED:
        if (!sHooks.m_IsCameraPathRunning || !sHooks.m_IsCameraPathRunning()) return fire(0, 0);
        return 0;
    case BSE_FOREST_ALERT_TRIGGERED: {
        Object* o = FindObject(w[0], 1);
        // An object that is gone or is not of type 6 ends the record without an event.
        if (!o || o->m_Type != 6) return 1;
        return o->m_AlertParameter ? fire(w[0], 0) : 0;
    }
    case BSE_SLAVE_FREED: {
        Unit* unit = FindUnit(w[0], 1);
        if (!unit) return 1;
        return unit->IsSlave() ? 0 : fire(w[0], 0);
    }
    case BSE_UNIT_HEALTH_ABOVE_PERCENTAGE:
    case BSE_UNIT_HEALTH_BELOW_PERCENTAGE:
    case BSE_UNIT_STAMINA_ABOVE_PERCENTAGE:
    case BSE_UNIT_STAMINA_BELOW_PERCENTAGE: {
        Unit* unit = FindUnit(w[0], 1);
        if (!unit || unit->IsDeadOrDying()) return 1;
        int health = m_Kind == BSE_UNIT_HEALTH_ABOVE_PERCENTAGE || m_Kind == BSE_UNIT_HEALTH_BELOW_PERCENTAGE;
        float r = health ? UnitRatio(unit->m_Health, unit->GetMaxHealth(unit))
                         : UnitRatio(unit->m_Stamina, unit->GetMaxStamina(unit));
        int above = m_Kind == BSE_UNIT_HEALTH_ABOVE_PERCENTAGE || m_Kind == BSE_UNIT_STAMINA_ABOVE_PERCENTAGE;
        // Despite the kinds' names the limit is a fraction, so a quarter is 0.25 and not 25. Both
        // directions include the limit itself. A dead or missing unit was already answered above,
        // without an event.
        return (above ? r >= f[1] : r <= f[1]) ? fire(w[0], 0) : 0;
    }
    case BSE_BUILDING_HEALTH_ABOVE_PERCENTAGE:
    case BSE_BUILDING_HEALTH_BELOW_PERCENTAGE: {
        Building* b = FindBuilding(w[0], 1);
        if (!b || b->IsDestroyed()) return 1;
        float r = UnitRatio(b->m_HitPoints, b->GetMaxHitPoints());
        int above = m_Kind == BSE_BUILDING_HEALTH_ABOVE_PERCENTAGE;
        return (above ? r >= f[1] : r <= f[1]) ? fire(w[0], 0) : 0;
    }
    case BSE_MAGIC_OBJECT_DESTROYED: {
        MagicObject* m = FindMagicObject(w[0], 1);
        // Missing, free and destroyed are treated alike, and each of them fires the event.
        if (!m || m->IsFree() || m->IsDestroyed()) return fire(w[0], 0);
        return 0;
    }
    case BSE_UNIT_TYPE_ENTERED_SPECIFIC_BUILDING: {
        Building* b = FindBuilding(w[1], 1);
        if (!b || b->IsDestroyed()) return 1;
        // Here the unit type comes first and the building handle second, which is why RenewIds has
        // a separate case for code 71.
        return b->HasUnitInside() && b->GetUnitInsideType() == int32_t(w[0]) ? fire(w[0], w[1]) : 0;
    }
    default: return 0;
    }
}

// Writes the kind, the size in bytes and then the raw words: a record with two words takes 16
// bytes. The interface is not stored; Load gets it from its caller.
int ScriptEvent::Save(K_File& file) const {
    uint32_t head[2] = {m_Kind, m_ArgumentSize};
    if (!file.Write(head, 4, 2)) return 0;
    if (m_ArgumentSize && !file.Write(m_pArguments, 1, m_ArgumentSize)) return 0;
    return 1;
}

int ScriptEvent::Load(K_File& file, RiziruScriptInterface* pInterface) {
    Clear();
    uint32_t head[2] = {};
    if (!file.Read(head, 4, 2)) return 0;
    uint32_t kind = head[0], size = head[1];
    // Saved data is untrusted: whole words, at most the kind's count (kind 72 stores none).
    int32_t words = kind == BSE_NONE ? 0 : GetWordCount(kind);
    // Checked before the allocation, so a damaged size cannot ask for a large block. Fewer words
    // than the table gives are accepted, and Test reads the missing ones as 0. A size of 10 is
    // refused as not whole words.
    if (words < 0 || size % 4 != 0 || size / 4 > uint32_t(words)) return 0;
    uint8_t* block = size ? new uint8_t[size] : nullptr;
    if (size && !file.Read(block, 1, size)) {
        // The members are not set until the block is complete, so on a short read the record stays
        // as Clear left it.
        delete[] block;
        return 0;
    }
    m_Kind = kind;
    m_pArguments = block;
    m_ArgumentSize = size;
    m_pInterface = pInterface;
    // Must come after the members are set, as it reads the kind and patches the new block in
    // place.
    RenewIds();
    return 1;
}

// Replaces a saved handle with the one the object has now. The lookup passes 1 for anyGeneration,
// while many cases in Test pass 0 and would miss an object by its old handle. A new kind that
// stores a handle needs its code in this switch, with the word's index and the sort of object.
void ScriptEvent::RenewIds() {
    int index = -1, kindOfId = -1; // 0 unit, 1 building, 2 object, 3 magic object
    switch (m_Kind) {
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 23: case 37: case 38:
    case 54: case 55: case 56: case 63: case 64: case 65: case 66: case 67:
        index = 0, kindOfId = 0;
        break;
    case 10: case 11: case 12: case 13: case 14: case 19: case 24: case 36: case 49: case 50:
    case 68: case 69:
        index = 0, kindOfId = 1;
        break;
    case 71: index = 1, kindOfId = 1; break;
    case 48: case 62: index = 0, kindOfId = 2; break;
    case 70: index = 0, kindOfId = 3; break;
    default: return;
    }
    // A record too short to hold the handle is left alone; the copy at the end would otherwise
    // write outside its block.
    if (uint32_t(index + 1) * 4 > m_ArgumentSize) return;
    uint32_t id = GetWord(uint32_t(index));
    WorldObject* found = nullptr;
    switch (kindOfId) {
    case 0: found = FindUnit(id, 1); break;
    case 1: found = FindBuilding(id, 1); break;
    case 2: found = FindObject(id, 1); break;
    default: found = FindMagicObject(id, 1); break;
    }
    // The old id stays in place when nothing is found, and Test then treats the object as missing
    // in the way its kind does.
    if (!found) return;
    uint32_t handle = found->GetHandle();
    std::memcpy(m_pArguments + index * 4, &handle, 4);
}
