#pragma once
// The order record every unit and building carries out, and the rules about order types that
// the queues, the units and every place where an order enters from outside (saved games, level
// scripts, game commands) share. A record is copied by value; a zeroed record is the start of
// every new order.
#include <cstdint>
#include <cstring>

enum UnitOrderType : int32_t {
    UnitOrders_Animate = 0,
    UnitOrders_Idle = 1,
    UnitOrders_Move = 2,
    UnitOrders_Attack = 3,
    UnitOrders_Guard = 4,
    UnitOrders_Stop = 5,
    UnitOrders_Mount = 6,
    UnitOrders_Dismount = 7,
    UnitOrders_ForcedDismount = 8,
    UnitOrders_ExtinguishFire = 9,
    UnitOrders_Die = 10,
    UnitOrders_HarvestRice = 11,
    UnitOrders_PeasantAI_GatherWater = 12,
    UnitOrders_LeadHorse = 13,
    // 14, 15 and 16 have no handler and are never issued.
    UnitOrders_Repair = 17,
    UnitOrders_PlaceBuilding = 18,
    UnitOrders_HelpBuild = 19,
    UnitOrders_HorseLife = 20,
    UnitOrders_StoreRice = 21,
    UnitOrders_StoreWater = 22,
    UnitOrders_EnterStable = 23,
    UnitOrders_PeasantAI_WaterRice = 24,
    UnitOrders_PushBoulder = 25,
    UnitOrders_FinishSwing = 26,
    UnitOrders_EnterToTrain = 27,
    UnitOrders_Train = 28,
    UnitOrders_RiziruGear = 29,
    UnitOrders_PickUpLoad = 30,
    UnitOrders_CastSpell = 31,
    UnitOrders_Remove = 32,
    // 33 is invalid: a unit carrying it stops the program with "Invalid Order.".
    UnitOrders_EnterWatchtower = 34,
    UnitOrders_LeaveWatchtower = 35,
    UnitOrders_InWatchtower = 36,
    UnitOrders_TeleportWatchtower = 37,
    UnitOrders_FallFromWatchtower = 38,
    UnitOrders_DieInWatchtower = 39,
    UnitOrders_Rear = 40,
    UnitOrders_AnimalLife = 41,
    UnitOrders_CreatureLife = 42,
    UnitOrders_AbsorbUnit = 43,
    UnitOrders_AbsorbCorpse = 44,
    UnitOrders_EnterToDock = 45,
    UnitOrders_Face = 46,
    UnitOrders_DieMounted = 47,
    UnitOrders_Captive = 48,
    UnitOrders_FreeCaptive = 49,
    UnitOrders_Freed = 50,
};

constexpr int32_t kUnitOrderTypeCount = 51;
constexpr int32_t kInvalidUnitOrderType = 33;
constexpr int32_t kNoUnitOrder = -1; // the type word of a record that holds no order
constexpr uint32_t kUnitOrderWords = 19;
constexpr uint32_t kUnitOrderBytes = 76;
constexpr uint32_t kUnitOrderParams = 14;

// Stances (the mode word).
constexpr int32_t kOrderModeNormal = 1;
constexpr int32_t kOrderModePassive = 2;
constexpr int32_t kOrderModeGuard = 3;
constexpr int32_t kOrderModeStandGuard = 4;

struct UnitOrder {
    int32_t m_Type;         // UnitOrderType, kNoUnitOrder for none
    int32_t m_Mode;         // the stance: 1 normal, 2 passive, 3 guard, 4 stand guard
    int32_t m_Commanded;    // given by a player, a script or a computer player: no own targets
    int32_t m_CommandValue; // the command's modifier word
    int32_t m_Held;         // computer players and the peasant assignment leave it alone
    int32_t m_Params[kUnitOrderParams]; // P0 .. P13, laid out by each order type

    // Parameter words that hold floats (target points, distances) keep their bit pattern.
    float GetParamFloat(uint32_t i) const {
        float value;
        std::memcpy(&value, &m_Params[i], 4);
        return value;
    }
    void SetParamFloat(uint32_t i, float value) { std::memcpy(&m_Params[i], &value, 4); }
};
static_assert(sizeof(UnitOrder) == kUnitOrderBytes, "the order record is nineteen 32-bit words");

// The one check of an order type that comes from outside (saved game, script, game command):
// 0..50 without the invalid 33. Orders made inside the program are trusted; a unit that still
// meets an invalid type stops with "Invalid Order." as a check of the program itself.
inline int IsValidOrderType(int32_t type) {
    return type >= 0 && type < kUnitOrderTypeCount && type != kInvalidUnitOrderType;
}

// Base-only types may only sit at the bottom of a queue (1, 20, 41, 42, 48). Pushing refuses 42
// no more than any other type: creatures get it pushed as their first order.
inline int IsBaseOnlyOrderType(int32_t type) {
    return type == UnitOrders_Idle || type == UnitOrders_HorseLife ||
           type == UnitOrders_AnimalLife || type == UnitOrders_CreatureLife ||
           type == UnitOrders_Captive;
}
inline int IsPushRefusedOrderType(int32_t type) {
    return type == UnitOrders_Idle || type == UnitOrders_HorseLife ||
           type == UnitOrders_AnimalLife || type == UnitOrders_Captive;
}
// Finish-first types keep running when a new order is set; the new one runs after them.
inline int IsFinishFirstOrderType(int32_t type) {
    return type == UnitOrders_Mount || type == UnitOrders_Dismount ||
           type == UnitOrders_ForcedDismount || type == UnitOrders_RiziruGear ||
           type == UnitOrders_TeleportWatchtower || type == UnitOrders_Rear;
}
// Forcing types break through finish-first and uninterruptible orders: dying, removal, a
// forced dismount.
inline int IsForcingOrderType(int32_t type) {
    return type == UnitOrders_ForcedDismount || type == UnitOrders_Die ||
           type == UnitOrders_Remove || type == UnitOrders_DieInWatchtower ||
           type == UnitOrders_DieMounted;
}

// A move order's arrival test. In memory P7 holds the test's slot in the OrderManager's registry
// plus one (0: none), so a zeroed move has no test and no address ever sits in the record; P8
// holds the test's 32-bit context (a handle). P9 is the stored form's slot word.
constexpr uint32_t kMoveArrivalParam = 7;
constexpr uint32_t kMoveContextParam = 8;
constexpr uint32_t kMoveStoredSlotParam = 9;
constexpr int32_t kArrivalCallbackCount = 7;
// The registry's slots. Saved games store a move's test by these numbers.
constexpr int32_t kPlaceBuildingArrivalSlot = 0;
constexpr int32_t kHarvestArrivalSlot = 1;
constexpr int32_t kWaterRiceArrivalSlot = 2;
constexpr int32_t kNearEntranceArrivalSlot = 3;
constexpr int32_t kLoadGoneArrivalSlot = 4;
constexpr int32_t kHorseApproachArrivalSlot = 5;
constexpr int32_t kCatchHorseArrivalSlot = 6;

inline int32_t GetMoveArrivalSlot(const UnitOrder& order) { // -1 for none
    const int32_t word = order.m_Params[kMoveArrivalParam];
    return word >= 1 && word <= kArrivalCallbackCount ? word - 1 : -1;
}
inline void SetMoveArrivalSlot(UnitOrder& order, int32_t slot) { // -1 for none
    order.m_Params[kMoveArrivalParam] = slot >= 0 && slot < kArrivalCallbackCount ? slot + 1 : 0;
}
